#pragma once
// The control tree: TControl, TWinControl, TGraphicControl, TCustomControl.
//
// Owner and parent are two separate trees. The owner frees a control (the
// TComponent tree); the parent shows it: its bounds are relative to the
// parent's client area, it is painted by the parent, it gets the mouse
// there. A label owned by an edit sits on the edit's parent.
//
//   auto* panel = New<TPanel>(form);   // owned by the form ...
//   panel->SetParent(form);            // ... and shown on it
//   panel->SetBounds(8, 8, 200, 40);
//   panel->SetAlign(alTop);
//
// Windowed controls (TWinControl) have a handle, take the focus, get keys
// and hold other controls; graphic controls (TGraphicControl) only paint and
// get the mouse. Every message goes through the virtual WndProc, which each
// class extends with one switch of typed handlers. Painting is headless:
// PaintTo draws a control and its children into any TCanvas.

#include "platform/rtl/Classes.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/Messages.h"

#include <vector>

class TWinControl;
class TCustomForm;
class TPopupMenu;
struct TTypeInfo;

// ---------------------------------------------------------------------------
// Types

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;

// What a control class is like (set by the class, rarely changed).
enum TControlStyleItem {
    csAcceptsControls, // other controls may sit on it
    csCaptureMouse,    // keeps the mouse while a button is held on it
    csDesignInteractive,
    csClickEvents,     // a press and release on it is a Click
    csFramed,
    csSetCaption,      // its Name becomes its Caption while the caption is unset
    csOpaque,          // paints all of itself, nothing shows through
    csDoubleClicks,    // a double click is a DblClick (else a second press)
    csFixedWidth,
    csFixedHeight,
    csNoDesignVisible,
    csReplicatable,
    csNoStdEvents,     // mouse and key events are not passed to the On* handlers
    csDisplayDragImage,
    csReflector,
    csActionClient,
    csMenuEvents,
};
using TControlStyle = TSet<TControlStyleItem>;

// What a control is doing now.
enum TControlStateItem {
    csLButtonDown, // the left button went down on it and is still held
    csClicked,     // ... and a release on it will be a Click
    csPalette,
    csReadingState,
    csAlignmentNeeded, // a realignment was asked for while alignment was off
    csFocusing,        // its form is moving the focus to it
    csCreating,
    csPaintCopy,
    csCustomPaint,
    csDestroyingHandle,
    csDocking,
};
using TControlState = TSet<TControlStateItem>;

using TCursor = int;
enum : TCursor {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crDrag = -12,
    crNoDrop = -13,
    crHSplit = -14,
    crVSplit = -15,
    crMultiDrag = -16,
    crSQLWait = -17,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};

// Cursor names ("crHourGlass", letter case ignored) and back, as stored forms
// and language files write them.
bool IdentToCursor(const AnsiString& ident, TCursor& cursor);
bool CursorToIdent(TCursor cursor, AnsiString& ident);

// The answer of a modal form or dialog.
using TModalResult = int;
enum : TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// The 3D look changed (CM_CTL3DCHANGED), and a control that follows its
// parent's look takes it over (CM_PARENTCTL3DCHANGED).
enum : unsigned {
    CM_CTL3DCHANGED = CM_BASE + 15,
    CM_PARENTCTL3DCHANGED = CM_BASE + 16,
};

using TMouseEvent = TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TEvent<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = TEvent<void(TObject* Sender, char& Key)>;
// The wheel: the whole turn (MousePos on the screen), or one notch down or up.
using TMouseWheelEvent = TEvent<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent = TEvent<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;

// Dragging. A control with DragMode dmAutomatic starts a drag at a left
// press; DragKind dkDock makes the drag a dock, which fires the dock events
// in place of the drag ones. While the mouse is dragged over a control it
// hears DragEnter, DragMove and DragLeave and says whether it takes a drop.
enum TDragMode { dmManual, dmAutomatic };
enum TDragKind { dkDrag, dkDock };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
using TDragOverEvent =
    TEvent<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = TEvent<void(TObject* Sender, TObject* Source, int X, int Y)>;
// Target is nullptr when the drag ended without a drop.
using TEndDragEvent = TEvent<void(TObject* Sender, TObject* Target, int X, int Y)>;
// A handler may hand over an object of its own that stands for the drag.
using TStartDragEvent = TEvent<void(TObject* Sender, TObject*& DragObject)>;

// ---------------------------------------------------------------------------
// TControl

class TControl : public TComponent {
    KW_CLASS(TControl, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // The tree
    TWinControl* Parent() const { return m_parent; }
    virtual void SetParent(TWinControl* parent);

    // Bounds, relative to the parent's client area
    int Left() const { return m_left; }
    void SetLeft(int v) { SetBounds(v, m_top, m_width, m_height); }
    int Top() const { return m_top; }
    void SetTop(int v) { SetBounds(m_left, v, m_width, m_height); }
    int Width() const { return m_width; }
    void SetWidth(int v) { SetBounds(m_left, m_top, v, m_height); }
    int Height() const { return m_height; }
    void SetHeight(int v) { SetBounds(m_left, m_top, m_width, v); }
    // Every change of position or size comes here.
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(m_left, m_top, m_width, m_height); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    // The client area in the control's own coordinates (0, 0 at its corner).
    virtual TRect ClientRect() const { return Rect(0, 0, m_width, m_height); }
    int ClientWidth() const { return ClientRect().Width(); }
    void SetClientWidth(int v);
    int ClientHeight() const { return ClientRect().Height(); }
    void SetClientHeight(int v);
    // Where the client area's corner is on the screen.
    virtual TPoint ClientOrigin() const;
    TPoint ClientToScreen(TPoint p) const;
    TPoint ScreenToClient(TPoint p) const;

    TAlign Align() const { return m_align; }
    void SetAlign(TAlign align);
    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(TAnchors anchors);

    // State
    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, and every parent up to a shown form visible too.
    virtual bool Showing() const;
    bool Enabled() const { return m_enabled; }
    virtual void SetEnabled(bool enabled);
    // The mouse is over the control or one of its children (between the
    // CM_MOUSEENTER and CM_MOUSELEAVE it got).
    bool MouseInClient() const { return m_mouseInClient; }

    // Text: Caption and Text are the same value.
    virtual AnsiString GetText() const { return m_text; }
    virtual void SetText(const AnsiString& text);
    AnsiString Text() const { return GetText(); }
    AnsiString Caption() const { return GetText(); }
    void SetCaption(const AnsiString& caption) { SetText(caption); }

    // Appearance. The colour and font follow the parent's while ParentColor
    // and ParentFont are set; setting either one clears the flag.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool value);
    TFont* Font() const { return m_font; }
    void SetFont(TFont* font) { m_font->Assign(font); }
    bool ParentFont() const { return m_parentFont; }
    void SetParentFont(bool value);
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);
    const AnsiString& Hint() const { return m_hint; }
    void SetHint(const AnsiString& hint) { m_hint = hint; }
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool value);
    bool ParentShowHint() const { return m_parentShowHint; }
    void SetParentShowHint(bool value);
    // The sunken 3D look (else flat); follows the parent's while
    // ParentCtl3D is set, and setting it clears the flag.
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool value);
    bool ParentCtl3D() const { return m_parentCtl3D; }
    void SetParentCtl3D(bool value);
    // A pointer only; cleared when the menu is freed.
    TPopupMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TPopupMenu* menu);

    TControlStyle ControlStyle() const { return m_controlStyle; }
    void SetControlStyle(TControlStyle style) { m_controlStyle = style; }
    TControlState ControlState() const { return m_controlState; }
    // A control that still shows its name as its caption follows a rename.
    void SetName(const AnsiString& name) override;
    void SetControlState(TControlState state) { m_controlState = state; }

    // Z-order among the siblings of the same kind (windowed controls always
    // lie above graphic ones).
    void BringToFront();
    void SendToBack();

    // Painting. Invalidate asks for a repaint (a shown form tells the window
    // back end); Update paints what is pending, which headless is nothing.
    virtual void Invalidate();
    virtual void Update() {}
    void Repaint();
    void Refresh() { Repaint(); }
    // Paints the control (and, for a windowed one, its children) into the
    // canvas with the control's top-left corner at the canvas origin.
    virtual void PaintTo(TCanvas* canvas);

    // Messages
    LRESULT Perform(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual void WndProc(TMessage& message);
    // What a message nobody handled gets; does nothing.
    virtual void DefaultHandler(TMessage& message);

    // Actions a user could do with the mouse.
    virtual void Click();
    virtual void DblClick();

    // Dragging: at once, or once the mouse moved Threshold pixels (5 when
    // negative) with the button held. EndDrag drops on the control under
    // the mouse (when Drop and it accepts) or cancels.
    void BeginDrag(bool Immediate, int Threshold = -1);
    void EndDrag(bool Drop);
    bool Dragging() const;
    TDragMode DragMode() const { return m_dragMode; }
    void SetDragMode(TDragMode v) { m_dragMode = v; }
    TDragKind DragKind() const { return m_dragKind; }
    void SetDragKind(TDragKind v) { m_dragKind = v; }

    // The form this control finally sits on (nullptr when none).
    TCustomForm* ParentForm() const;

    // Events
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    // The wheel turned while the control, or a child that did not use the
    // turn, had the focus. Setting Handled keeps the turn from the
    // notch events and from the parent.
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TNotifyEvent OnResize;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;
    TStartDragEvent OnStartDrag;
    TDragOverEvent OnDockOver;
    TDragDropEvent OnDockDrop;
    TEndDragEvent OnEndDock;
    TStartDragEvent OnStartDock;

    // The drag's steps, as the drag in progress calls them (by the source's
    // DragKind, the drag or the dock event). DragOver answers whether the
    // control takes the drop: only with a handler, which decides.
    virtual void DoStartDrag(TObject*& DragObject);
    virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
    virtual void DragDrop(TObject* Source, int X, int Y);
    virtual void DoEndDrag(TObject* Target, int X, int Y);

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // The wheel turned (mousePos on the screen): OnMouseWheel, then for each
    // whole notch DoMouseWheelDown or DoMouseWheelUp (a part of a notch is
    // kept for the next turn). True when the turn was used; otherwise it
    // goes on to the parent.
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
    // One notch: the handler decides; the default scrolls nothing.
    virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
    virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
    virtual void Resize();
    // The parent's font or colour is taken over (ParentFont/ParentColor).
    virtual void ParentFontChanged();
    virtual void ParentColorChanged();
    void Notification(TComponent* component, TOperation operation) override;

    // Asks the parent to realign its children.
    void RequestAlign();
    // Called after the position or size changed; the default runs Resize
    // when the size did.
    virtual void BoundsChanged(int oldWidth, int oldHeight);

    void FontChanged(TObject* sender);

private:
    friend class TWinControl;
    void MouseMessage(TMessage& m);
    void CMMouseWheel(TMessage& m);
    void SetParentFlag(bool& flag, bool value, unsigned notification);

    TWinControl* m_parent = nullptr;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    TAlign m_align = alNone;
    TAnchors m_anchors{akLeft, akTop};
    bool m_visible = true;
    bool m_enabled = true;
    bool m_mouseInClient = false;
    AnsiString m_text;
    TColor m_color = clWindow;
    bool m_parentColor = true;
    TFont* m_font = nullptr;
    bool m_parentFont = true;
    bool m_fontSync = false; // the font is being copied from the parent
    TCursor m_cursor = crDefault;
    TDragMode m_dragMode = dmManual;
    TDragKind m_dragKind = dkDrag;
    AnsiString m_hint;
    bool m_showHint = false;
    bool m_parentShowHint = true;
    bool m_ctl3D = true;
    bool m_parentCtl3D = true;
    TPopupMenu* m_popupMenu = nullptr;
    TControlStyle m_controlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    TControlState m_controlState;
    // The part of a wheel notch turned so far.
    int m_wheelAccumulator = 0;
};

// ---------------------------------------------------------------------------
// TWinControl

// A control with a window handle: it can hold other controls, take the
// focus and get keys.
class TWinControl : public TControl {
    KW_CLASS(TWinControl, TControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Children. Controls(i) lists the graphic children first, then the
    // windowed ones, each in z-order from the bottom.
    int ControlCount() const { return static_cast<int>(m_graphics.size() + m_wins.size()); }
    TControl* Controls(int index) const;
    bool ContainsControl(const TControl* control) const;
    // The top-most visible child at a client point; disabled children only
    // with allowDisabled, windowed children only with allowWinControls.
    TControl* ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls = false) const;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    // The handle: a number given out on first use, never reused.
    HWND Handle();
    // The name of the window's class, by which FindWindow finds it: the
    // control's class name unless a control registers a name of its own.
    virtual AnsiString WindowClassName() const { return ClassName(); }
    bool HandleAllocated() const { return m_handle != 0; }

    // Alignment of the children. Disable/EnableAlign nest; realignment
    // asked for meanwhile runs at the last EnableAlign.
    void DisableAlign();
    void EnableAlign();
    void Realign();

    // Focus
    bool CanFocus() const;
    bool Focused() const;
    // Moves the focus here at once: the old control's exit handlers run
    // first (up to the common container), then the enter handlers down to
    // this control. An exit handler that raises keeps the focus where it
    // was and the exception goes on. Raises EInvalidOperation when the
    // control cannot take the focus.
    virtual void SetFocus();
    // Child, grandchild or this control has the focus.
    bool ContainsFocus() const;

    // Tab order
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool value);
    // The windowed descendants in tab order, depth first.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;
    // The control after (or before) current in tab order among the
    // descendants, wrapping around; nullptr when none qualifies.
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) const;
    // Focuses the next control (as Tab and Shift+Tab do).
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
    // Focuses the first control in tab order.
    void SelectFirst();

    // Sends the message to every child (stopping at the first that
    // answers, for dialog keys and characters).
    void Broadcast(TMessage& message);

    void PaintTo(TCanvas* canvas) override;
    void WndProc(TMessage& message) override;

    // Events
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    virtual void DoEnter();
    virtual void DoExit();
    // The form previews the key first (KeyPreview); setting Key to 0 stops
    // it before the control's own handling.
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyPress(char& key);
    virtual void KeyUp(WORD& key, TShiftState shift);
    // Which dialog keys the control handles itself (DLGC_* flags); none by
    // default, so Tab, arrows, Enter and Escape serve the form.
    virtual unsigned DialogCode() { return 0; }
    // Lays out the aligned children within rect (the client area).
    virtual void AlignControls(TControl* control, TRect& rect);
    void BoundsChanged(int oldWidth, int oldHeight) override;
    // The children's anchors follow a change of the client size.
    void AnchorChildren(int oldClientWidth, int oldClientHeight);

    // Runs the form preview and the control's own handler; true when the
    // key was swallowed.
    bool DoKeyDown(TMessage& m);
    bool DoKeyPress(TMessage& m);
    bool DoKeyUp(TMessage& m);

private:
    friend class TControl;
    friend class TCustomForm;
    void InsertTab(TWinControl* control);
    void RemoveTab(TWinControl* control);
    void AlignChildren(TControl* control);
    void ReleaseHandle();

    std::vector<TControl*> m_graphics;
    std::vector<TWinControl*> m_wins;
    std::vector<TWinControl*> m_tabList;
    HWND m_handle = 0;
    bool m_tabStop = false;
    int m_alignLevel = 0;
    bool m_aligning = false;
};

// ---------------------------------------------------------------------------
// TGraphicControl, TCustomControl

namespace detail {
// The canvas of a control that paints itself: the target canvas while it
// paints (set up with the control's font and colour), otherwise a canvas of
// its own without a device, which still measures text.
class TControlCanvas {
public:
    TCanvas* Get() const;
    void Begin(TCanvas* target, const TControl* control);
    void End() { m_target = nullptr; }
    void Free();
    // Runs paint with the target set up, and puts the own canvas back after.
    template<typename F>
    void PaintWith(TCanvas* target, const TControl* control, F&& paint)
    {
        struct Ender {
            TControlCanvas* canvas;
            ~Ender() { canvas->End(); }
        } ender{this};
        Begin(target, control);
        paint();
    }

private:
    mutable TCanvas* m_own = nullptr;
    TCanvas* m_target = nullptr;
};
} // namespace detail

// A control without a window that paints itself on its parent: a label, a
// speed button, an image.
class TGraphicControl : public TControl {
    KW_CLASS(TGraphicControl, TControl)
public:
    void Destroy() override;
    void WndProc(TMessage& message) override;

    TCanvas* Canvas() const { return m_canvas.Get(); }

protected:
    // Override point: draws the control on Canvas() in client coordinates.
    virtual void Paint() {}

private:
    detail::TControlCanvas m_canvas;
};

// A windowed control that paints itself: the base of self-drawn controls.
class TCustomControl : public TWinControl {
    KW_CLASS(TCustomControl, TWinControl)
public:
    void Destroy() override;
    void WndProc(TMessage& message) override;

    TCanvas* Canvas() const { return m_canvas.Get(); }

protected:
    // Override point: draws the control on Canvas() in client coordinates,
    // over the background its colour filled.
    virtual void Paint() {}

private:
    detail::TControlCanvas m_canvas;
};

// ---------------------------------------------------------------------------
// Helpers

// The form a control sits on; nullptr when none. ValidParentForm raises
// EInvalidOperation instead.
TCustomForm* GetParentForm(const TControl* control);
TCustomForm* ValidParentForm(const TControl* control);
// The windowed control behind a handle; nullptr for an unknown one.
TWinControl* FindControl(HWND handle);

// The control that has the mouse captured (it gets every mouse message
// until the button goes up); nullptr when none.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);

// The control the mouse is over (nullptr when it is over no form). Setting
// another one sends CM_MOUSELEAVE to the old one and its parents up to the
// parent both share (innermost first), then CM_MOUSEENTER to the parents
// below that one down to the new control (outermost first). The real input
// sets it as the mouse moves; a freed control hands it to its parent.
TControl* GetMouseControl();
void SetMouseControl(TControl* control);

// The menus' part in keys and right clicks. Forms and controls do not
// depend on the menus: the menu unit registers these when it is loaded;
// without them no key is a menu shortcut and a right click opens nothing.
namespace detail {
struct TMenuHooks {
    // The form's menus take the key (its main menu, the focused control's
    // pop-up menus); true when an item took it.
    bool (*IsShortCut)(TCustomForm* form, TWMKey& message) = nullptr;
    // Opens the pop-up menu of the control or of its nearest parent with
    // one at the screen point; true when one opened.
    bool (*Popup)(TControl* control, TPoint screenPoint) = nullptr;
};
void SetMenuHooks(const TMenuHooks& hooks);
const TMenuHooks& MenuHooks();

// The drag in progress, fed by the window input: a move over the control
// under the mouse (p in its client coordinates) and the release there.
// Each answers true when a started drag took the mouse message, which then
// goes no further.
void NoteMousePress(TPoint screen);
bool DragMouseMove(TControl* over, TPoint p);
bool DragMouseUp(TControl* over, TPoint p);
} // namespace detail

const TTypeInfo* TypeInfoTAlign();
const TTypeInfo* TypeInfoTCursor();
