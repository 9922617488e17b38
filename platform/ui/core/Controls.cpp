/*
 * Implements what visual controls share: geometry, look, mouse handling, messages and painting.
 * Setters store a value and then Perform a CM_ message, which WndProc turns into a repaint or into
 * an update of values taken from the parent. Mouse messages pass through WndProc to MouseMessage,
 * which keeps the press state and calls the event methods. Two file-wide pointers, the capture
 * control and the control under the mouse, are shared by all controls and must be cleared or moved
 * on when a control is destroyed. Painting sends WM_PAINT with the canvas in WParam, and the
 * graphic and custom controls answer it with Paint.
 */
#include "platform/ui/core/Controls.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/MessageQueue_p.h"

#include <vector>

namespace {

// Neither pointer owns its control; TControl::Destroy keeps them from dangling.
TControl* g_capture = nullptr;
TControl* g_mouseControl = nullptr;

// The control and its parents, innermost first, up to (not with) stop.
std::vector<TControl*> ChainUpTo(TControl* control, const TControl* stop)
{
    std::vector<TControl*> chain;
    for (TControl* c = control; c && c != stop; c = c->Parent())
        chain.push_back(c);
    return chain;
}

// The innermost control that is both a or one of its parents and b or one
// of its parents.
TControl* CommonParent(TControl* a, TControl* b)
{
    // Walking outward from a makes the first match the innermost one. If b lies inside a, the
    // answer is a itself; if either is null or they share no root, it is null.
    for (TControl* x = a; x; x = x->Parent())
        for (TControl* y = b; y; y = y->Parent())
            if (x == y)
                return x;
    return nullptr;
}

} // namespace

namespace {

struct CursorName {
    TCursor cursor;
    const char* name;
};

constexpr CursorName kCursorNames[] = {
    {crDefault, "crDefault"}, {crNone, "crNone"}, {crArrow, "crArrow"}, {crCross, "crCross"},
    {crIBeam, "crIBeam"}, {crSizeNESW, "crSizeNESW"}, {crSizeNS, "crSizeNS"}, {crSizeNWSE, "crSizeNWSE"},
    {crSizeWE, "crSizeWE"}, {crUpArrow, "crUpArrow"}, {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"}, {crHSplit, "crHSplit"}, {crVSplit, "crVSplit"}, {crMultiDrag, "crMultiDrag"},
    {crSQLWait, "crSQLWait"}, {crNo, "crNo"}, {crAppStart, "crAppStart"}, {crHelp, "crHelp"},
    {crHandPoint, "crHandPoint"}, {crSizeAll, "crSizeAll"},
};

} // namespace

bool IdentToCursor(const AnsiString& ident, TCursor& cursor)
{
    // SameText ignores case, so "crarrow" is found too. When nothing matches, cursor keeps the
    // caller's value.
    for (const CursorName& c : kCursorNames)
        if (SameText(ident, c.name)) {
            cursor = c.cursor;
            return true;
        }
    return false;
}

bool CursorToIdent(TCursor cursor, AnsiString& ident)
{
    // A cursor number outside the table gives false and leaves ident alone, so the caller has to
    // write the number itself.
    for (const CursorName& c : kCursorNames)
        if (c.cursor == cursor) {
            ident = c.name;
            return true;
        }
    return false;
}

const TTypeInfo* TypeInfoTAlign()
{
    static const TTypeInfo* t = MakeEnumTypeInfo("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"});
    return t;
}

const TTypeInfo* TypeInfoTCursor()
{
    return TypeInfoInteger();
}

// Helpers

TCustomForm* GetParentForm(const TControl* control)
{
    const TControl* c = control;
    // Only the outermost control is tested, so for a form placed inside another form the outer one
    // is returned. A null control, or a root that is not a form, gives nullptr.
    while (c && c->Parent())
        c = c->Parent();
    if (c && c->InheritsFrom(TCustomForm::StaticClass()))
        return static_cast<TCustomForm*>(const_cast<TControl*>(c));
    return nullptr;
}

TCustomForm* ValidParentForm(const TControl* control)
{
    TCustomForm* form = GetParentForm(control);
    if (!form)
        throw EInvalidOperation("Control '" + (control ? control->Name() : AnsiString()) + "' has no parent window");
    return form;
}

namespace detail {
namespace {
TMenuHooks& Hooks()
{
    // Being a local static, the hooks are built on first use, so they can be set during static
    // initialization of any unit.
    static TMenuHooks hooks;
    return hooks;
}
} // namespace

void SetMenuHooks(const TMenuHooks& hooks) { Hooks() = hooks; }
const TMenuHooks& MenuHooks() { return Hooks(); }
} // namespace detail

TControl* GetCaptureControl()
{
    return g_capture;
}

void SetCaptureControl(TControl* control)
{
    g_capture = control;
}

TControl* GetMouseControl()
{
    return g_mouseControl;
}

void SetMouseControl(TControl* control)
{
    TControl* old = g_mouseControl;
    if (old == control)
        return;
    // Both chains are taken before any handler runs: a handler may move or
    // free controls, and those freed meanwhile get nothing.
    TControl* common = CommonParent(old, control);
    std::vector<TControl*> leaving = ChainUpTo(old, common);
    std::vector<TControl*> entering = ChainUpTo(control, common);
    // Set before the handlers run, so a handler that asks for the mouse control sees the new one,
    // and a nested SetMouseControl starts from there.
    g_mouseControl = control;
    // Leaving goes from the inside out, entering from the outside in. Going from a panel onto a
    // button inside it, the panel is the common parent: only the button hears CM_MOUSEENTER, and
    // the panel hears no leave.
    for (TControl* c : leaving)
        if (IsLiveComponent(c))
            c->Perform(CM_MOUSELEAVE);
    for (auto it = entering.rbegin(); it != entering.rend(); ++it)
        if (IsLiveComponent(*it))
            (*it)->Perform(CM_MOUSEENTER);
}

// detail::TControlCanvas

TCanvas* detail::TControlCanvas::Get() const
{
    // While a paint is running, drawing goes to the borrowed target. Otherwise a private canvas is
    // made on first demand, so code that asks for the canvas between paints still gets one.
    if (m_target)
        return m_target;
    if (!m_own)
        m_own = New<TCanvas>();
    return m_own;
}

void detail::TControlCanvas::Begin(TCanvas* target, const TControl* control)
{
    m_target = target;
    // Every paint starts from the control's own font and a solid brush in its colour, whatever the
    // previous user left on the target.
    target->SetFont(control->Font());
    target->Brush()->SetColor(control->Color());
    target->Brush()->SetStyle(bsSolid);
}

void detail::TControlCanvas::Free()
{
    // Only the private canvas is owned; the target belongs to whoever asked for the paint and is
    // just forgotten.
    FreeAndNil(m_own);
    m_target = nullptr;
}

// TControl

void TControl::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_font = New<TFont>();
    // The font object reports its own changes, so altering a property of Font() reaches
    // FontChanged just as SetFont would.
    m_font->OnChange = MakeEvent(this, &TControl::FontChanged);
    detail::RegisterLive(static_cast<TComponent*>(this), this);
}

void TControl::Destroy()
{
    // A capture left pointing here would send the next mouse message to freed memory.
    if (g_capture == this)
        g_capture = nullptr;
    // The mouse is still over the parent, which is told when it leaves.
    if (g_mouseControl == this)
        g_mouseControl = m_parent;
    // The parent has to drop its pointer while this object is still whole.
    if (m_parent)
        m_parent->RemoveControl(this);
    detail::UnregisterLive(static_cast<TComponent*>(this));
    FreeAndNil(m_font);
    inherited::Destroy();
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == m_parent)
        return;
    // Both checks come before any change, so a refused parent leaves the control where it was. A
    // cycle would make the walks up the parents, such as GetParentForm and ClientOrigin, run
    // forever.
    if (parent == this)
        throw EInvalidOperation("A control cannot have itself as its parent");
    if (parent && this->InheritsFrom(TWinControl::StaticClass())
        && static_cast<TWinControl*>(this)->ContainsControl(parent))
        throw EInvalidOperation("A control cannot be the parent of its own parent");
    if (m_parent)
        m_parent->RemoveControl(this);
    if (parent) {
        parent->InsertControl(this);
        // Sent after the insertion because the handler reads the look from the new parent.
        Perform(CM_PARENTCTL3DCHANGED);
    }
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (left == m_left && top == m_top && width == m_width && height == m_height)
        return;
    Invalidate();
    // The old size is kept for BoundsChanged, which compares it with the fields once alignment has
    // been requested.
    int oldWidth = m_width;
    int oldHeight = m_height;
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    Invalidate();
    RequestAlign();
    BoundsChanged(oldWidth, oldHeight);
}

void TControl::BoundsChanged(int oldWidth, int oldHeight)
{
    // A plain move raises no OnResize, and neither does a size set while the component is loading.
    if ((oldWidth != m_width || oldHeight != m_height) && !ComponentState().Contains(csLoading))
        Resize();
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TControl::SetClientWidth(int v)
{
    // The difference between outer and client width is the frame, which is kept: with width 104
    // and client width 100, asking for 200 sets the width to 204.
    SetWidth(m_width - ClientWidth() + v);
}

void TControl::SetClientHeight(int v)
{
    SetHeight(m_height - ClientHeight() + v);
}

TPoint TControl::ClientOrigin() const
{
    // Without a parent the control's own position is taken as a screen position. Otherwise offsets
    // add up along the parents: a control at 10, 5 in a parent whose origin is 100, 100 gives 110,
    // 105.
    if (!m_parent)
        return {m_left, m_top};
    TPoint p = m_parent->ClientOrigin();
    return {p.X + m_left, p.Y + m_top};
}

TPoint TControl::ClientToScreen(TPoint p) const
{
    TPoint o = ClientOrigin();
    return {p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const
{
    TPoint o = ClientOrigin();
    return {p.X - o.X, p.Y - o.Y};
}

void TControl::SetAlign(TAlign align)
{
    if (align == m_align)
        return;
    TAlign old = m_align;
    m_align = align;
    if (old != alNone || align != alNone)
        RequestAlign();
}

void TControl::SetAnchors(TAnchors anchors)
{
    m_anchors = anchors;
}

void TControl::RequestAlign()
{
    // A control with alNone or without a parent has no place in the alignment, so its changes do
    // not make the parent lay out its children.
    if (m_parent && m_align != alNone)
        m_parent->AlignChildren(this);
}

void TControl::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    // Invalidate works only while the control is showing. When hiding, this first call is the one
    // that counts; when showing, it is the one at the end.
    Invalidate();
    m_visible = visible;
    Perform(CM_VISIBLECHANGED, visible ? 1 : 0);
    RequestAlign();
    Invalidate();
}

bool TControl::Showing() const
{
    // One hidden ancestor hides everything below it, and a control without a parent counts as not
    // showing here.
    return m_visible && m_parent && m_parent->Showing();
}

void TControl::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // A window that is disabled gives up the mouse, as the system cancels
    // its mode: its own button-up is no longer delivered to end the press,
    // and a capture it kept would swallow every later click of the form.
    if (!enabled && g_capture == this) {
        SetCaptureControl(nullptr);
        // With csClicked gone, a button-up that arrives after the control is enabled again raises
        // no Click.
        m_controlState >> csClicked >> csLButtonDown;
    }
    Perform(CM_ENABLEDCHANGED);
}

void TControl::SetText(const AnsiString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Perform(CM_TEXTCHANGED);
}

void TControl::SetName(const AnsiString& name)
{
    // A control that still shows its name as its caption follows a rename.
    bool follow = m_controlStyle.Contains(csSetCaption) && !ComponentState().Contains(csLoading) && Name() == GetText();
    // The comparison needs the old name, so it is made before the inherited call replaces it. A
    // caption the user has changed to something else is left alone.
    inherited::SetName(name);
    if (follow)
        SetText(name);
}

void TControl::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    // A colour of its own ends following the parent. Setting the colour it already has returns
    // earlier and leaves the flag as it was.
    m_parentColor = false;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentFlag(bool& flag, bool value, unsigned notification)
{
    if (value == flag)
        return;
    // The flag refers to the caller's own field and is stored before the message goes out, because
    // the handlers act only when it is already set. Switching it off keeps the current value.
    flag = value;
    // Switched back on, the parent's value is taken over at once.
    if (value && m_parent)
        Perform(notification);
}

void TControl::SetParentColor(bool value)
{
    SetParentFlag(m_parentColor, value, CM_PARENTCOLORCHANGED);
}

void TControl::ParentColorChanged()
{
    if (m_parentColor && m_parent) {
        SetColor(m_parent->Color());
        // SetColor has just cleared the flag as if the colour were the control's own; without this
        // line the control would follow its parent only once.
        m_parentColor = true;
    }
}

void TControl::FontChanged(TObject*)
{
    // m_fontSync is set while ParentFontChanged copies the parent's font. Any other change means
    // the control has a font of its own and stops following.
    if (!m_fontSync)
        m_parentFont = false;
    Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool value)
{
    SetParentFlag(m_parentFont, value, CM_PARENTFONTCHANGED);
}

void TControl::ParentFontChanged()
{
    if (m_parentFont && m_parent) {
        // Assign triggers FontChanged through the font's OnChange; the flag, held for this scope,
        // tells it that the change came from the parent.
        TRestore syncing(m_fontSync, true);
        m_font->Assign(m_parent->Font());
    }
}

void TControl::SetCursor(TCursor cursor)
{
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    Perform(CM_CURSORCHANGED);
}

void TControl::SetShowHint(bool value)
{
    // Cleared before the comparison, so setting the value it already has also detaches the control
    // from its parent. SetCtl3D does the same.
    m_parentShowHint = false;
    if (value == m_showHint)
        return;
    m_showHint = value;
    Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool value)
{
    SetParentFlag(m_parentShowHint, value, CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetCtl3D(bool value)
{
    m_parentCtl3D = false;
    if (value == m_ctl3D)
        return;
    m_ctl3D = value;
    Perform(CM_CTL3DCHANGED);
}

void TControl::SetParentCtl3D(bool value)
{
    SetParentFlag(m_parentCtl3D, value, CM_PARENTCTL3DCHANGED);
}

void TControl::SetPopupMenu(TPopupMenu* menu)
{
    // A menu is a component; only its address is needed here, so the
    // menus' header is not.
    m_popupMenu = menu;
    // Asks to be told when the menu is freed; Notification then clears the pointer.
    if (menu)
        FreeNotification(reinterpret_cast<TComponent*>(menu));
}

void TControl::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // Only the addresses are compared, since the menu's type is incomplete here.
    if (operation == opRemove && reinterpret_cast<void*>(component) == static_cast<void*>(m_popupMenu))
        m_popupMenu = nullptr;
}

void TControl::BringToFront()
{
    if (!m_parent)
        return;
    // The parent keeps windowed and graphic children in separate lists, so a control changes place
    // only among its own kind. The last entry is the front; the others keep their order.
    auto move = [this](auto& list) {
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end()) {
            auto* self = *it;
            list.erase(it);
            list.push_back(self);
        }
    };
    if (InheritsFrom(TWinControl::StaticClass()))
        move(m_parent->m_wins);
    else
        move(m_parent->m_graphics);
    Invalidate();
}

void TControl::SendToBack()
{
    if (!m_parent)
        return;
    // The mirror of BringToFront: the first entry of the list is the back.
    auto move = [this](auto& list) {
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end()) {
            auto* self = *it;
            list.erase(it);
            list.insert(list.begin(), self);
        }
    };
    if (InheritsFrom(TWinControl::StaticClass()))
        move(m_parent->m_wins);
    else
        move(m_parent->m_graphics);
    Invalidate();
}

void TControl::Invalidate()
{
    TCustomForm* form = GetParentForm(this);
    // The whole form is repainted, not just this control's area. The test against this keeps a
    // form that gets here from calling itself without end.
    if (form && form != this && Showing())
        form->Invalidate();
}

void TControl::Repaint()
{
    Invalidate();
    Update();
}

void TControl::PaintTo(TCanvas* canvas)
{
    TCanvasSaver saver(canvas);
    // The canvas travels as a pointer in WParam and is used only during this call; the saver is
    // there to give it back to the caller in its former state.
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(canvas));
}

TCustomForm* TControl::ParentForm() const
{
    return GetParentForm(this);
}

LRESULT TControl::Perform(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // The message is handled before Perform returns, without a queue. Result starts at 0, so that
    // is the answer to a message nobody handles.
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& m)
{
    // The range covers moves, presses, releases and double clicks of all three buttons. A disabled
    // control drops them here, before any override of MouseMessage's event methods. The wheel
    // message lies just past the range, so it still gets through and can reach the parent.
    if (m.Msg >= WM_MOUSEMOVE && m.Msg <= WM_MBUTTONDBLCLK) {
        if (!m_enabled)
            return;
        MouseMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_MOUSEWHEEL:
    case CM_MOUSEWHEEL:
        CMMouseWheel(m);
        break;
    case WM_CONTEXTMENU: {
        TWMMouse at(m);
        // The position is handed on as screen coordinates. Without a registered popup hook, or if
        // the hook shows nothing, Result stays 0.
        if (m_enabled && detail::MenuHooks().Popup && detail::MenuHooks().Popup(this, {at.XPos(), at.YPos()}))
            m.Result = 1;
        break;
    }
    case CM_ENABLEDCHANGED:
    case CM_VISIBLECHANGED:
    case CM_TEXTCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
        Invalidate();
        break;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        // A control may look different under the mouse (flat buttons).
        m_mouseInClient = m.Msg == CM_MOUSEENTER;
        Invalidate();
        break;
    case CM_PARENTFONTCHANGED:
        ParentFontChanged();
        break;
    case CM_PARENTCOLORCHANGED:
        ParentColorChanged();
        break;
    case CM_CTL3DCHANGED:
        Invalidate();
        // The children that follow this control's look take it over.
        if (InheritsFrom(TWinControl::StaticClass())) {
            auto* win = static_cast<TWinControl*>(this);
            // Each child that takes the value over performs CM_CTL3DCHANGED in turn, so the change
            // runs down the tree and stops at children that do not follow or already agree.
            for (int i = 0; i < win->ControlCount(); ++i)
                win->Controls(i)->Perform(CM_PARENTCTL3DCHANGED);
        }
        break;
    case CM_PARENTCTL3DCHANGED:
        if (m_parentCtl3D && m_parent && m_ctl3D != m_parent->Ctl3D()) {
            // Written straight to the field because SetCtl3D would clear m_parentCtl3D and end the
            // following. The hint case below does the same for its own flag.
            m_ctl3D = m_parent->Ctl3D();
            Perform(CM_CTL3DCHANGED);
        }
        break;
    case CM_PARENTSHOWHINTCHANGED:
        if (m_parentShowHint && m_parent && m_showHint != m_parent->ShowHint()) {
            m_showHint = m_parent->ShowHint();
            Perform(CM_SHOWHINTCHANGED);
        }
        break;
    default:
        DefaultHandler(m);
        break;
    }
}

void TControl::DefaultHandler(TMessage&)
{
}

void TControl::MouseMessage(TMessage& m)
{
    // Without csDoubleClicks the second press of a double click is a press.
    if (!m_controlStyle.Contains(csDoubleClicks)) {
        // Each button's double-click code lies 2 above its down code, so one subtraction serves
        // all three: WM_RBUTTONDBLCLK, 0x206, becomes WM_RBUTTONDOWN, 0x204.
        if (m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK || m.Msg == WM_MBUTTONDBLCLK)
            m.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    }
    TWMMouse mouse(m);
    TShiftState shift = mouse.Shift();
    int x = mouse.XPos();
    int y = mouse.YPos();
    switch (m.Msg) {
    case WM_MOUSEMOVE:
        MouseMove(shift, x, y);
        break;
    case WM_LBUTTONDOWN:
        // With the capture the button-up comes here even if the mouse has left the control, so the
        // press can be ended properly.
        if (m_controlStyle.Contains(csCaptureMouse))
            SetCaptureControl(this);
        // Only a press that started on this control arms the click; the button-up consumes the
        // mark.
        if (m_controlStyle.Contains(csClickEvents))
            m_controlState << csClicked;
        m_controlState << csLButtonDown;
        detail::NoteMousePress(ClientToScreen({x, y}));
        MouseDown(mbLeft, shift + TShiftState{ssLeft}, x, y);
        if (m_dragMode == dmAutomatic && IsLiveComponent(this))
            BeginDrag(false);
        break;
    case WM_LBUTTONDBLCLK:
        if (m_controlStyle.Contains(csCaptureMouse))
            SetCaptureControl(this);
        // csClicked is not set here, so the release after a double click raises no second Click.
        // The order is down, click, up, double click, down with ssDouble, up.
        if (m_controlStyle.Contains(csClickEvents))
            DblClick();
        MouseDown(mbLeft, shift + TShiftState{ssLeft, ssDouble}, x, y);
        break;
    case WM_LBUTTONUP: {
        // Capture and press marks are dropped before Click runs, so a handler that opens a dialog
        // does not leave the mouse tied to this control.
        if (g_capture == this)
            SetCaptureControl(nullptr);
        bool clicked = m_controlState.Contains(csClicked);
        m_controlState >> csClicked >> csLButtonDown;
        // Releasing outside the client area cancels the click, though MouseUp is still called.
        // Click comes before MouseUp.
        if (clicked && ClientRect().Contains({x, y}))
            Click();
        MouseUp(mbLeft, shift, x, y);
        break;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        MouseDown(mbRight, shift + TShiftState{ssRight}, x, y);
        break;
    case WM_RBUTTONUP: {
        MouseUp(mbRight, shift, x, y);
        // Releasing the right button asks for the context menu there.
        TPoint p = ClientToScreen({x, y});
        // WM_CONTEXTMENU carries screen coordinates, unlike the button messages, hence the
        // conversion above.
        Perform(WM_CONTEXTMENU, 0, TWMMouse::MakePos(p.X, p.Y));
        break;
    }
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        MouseDown(mbMiddle, shift + TShiftState{ssMiddle}, x, y);
        break;
    case WM_MBUTTONUP:
        MouseUp(mbMiddle, shift, x, y);
        break;
    default:
        break;
    }
}

void TControl::CMMouseWheel(TMessage& m)
{
    TWMMouseWheel wheel(m);
    m.Result = 0;
    // A disabled control skips its own handling but still passes the wheel on. The parameters go
    // up unchanged until some parent answers 1; at the root the answer is 0.
    if (m_enabled && DoMouseWheel(wheel.Shift(), wheel.WheelDelta(), {wheel.XPos(), wheel.YPos()}))
        m.Result = 1;
    else if (m_parent)
        m.Result = m_parent->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos)
{
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    // A handler that takes the whole movement leaves the accumulator untouched, so no up or down
    // step follows.
    if (handled)
        return true;
    m_wheelAccumulator += wheelDelta;
    // Movement is gathered into full steps of WHEEL_DELTA, which is 120. Three events of 40 make
    // one step up, and one of -240 makes two steps down; a remainder waits for the next event. The
    // result is that of the last step, or false when no full step was reached.
    while (m_wheelAccumulator <= -WHEEL_DELTA || m_wheelAccumulator >= WHEEL_DELTA) {
        bool down = m_wheelAccumulator < 0;
        m_wheelAccumulator += down ? WHEEL_DELTA : -WHEEL_DELTA;
        handled = down ? DoMouseWheelDown(shift, mousePos) : DoMouseWheelUp(shift, mousePos);
    }
    return handled;
}

bool TControl::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, shift, mousePos, handled);
    return handled;
}

bool TControl::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, shift, mousePos, handled);
    return handled;
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // csNoStdEvents silences only the event; an override of MouseDown still runs. Click and
    // DblClick do not look at this style.
    if (OnMouseDown && !m_controlStyle.Contains(csNoStdEvents))
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove && !m_controlStyle.Contains(csNoStdEvents))
        OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp && !m_controlStyle.Contains(csNoStdEvents))
        OnMouseUp(this, button, shift, x, y);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::DeclareProperties(TPropertyRegistrar& r)
{
    // Access goes through the ordinary setters, so a value set by name sends the same messages as
    // one set in code. A new Color, for example, also turns ParentColor off.
    r.For<TControl>()
        .Integer("Left", &TControl::Left, &TControl::SetLeft)
        .Integer("Top", &TControl::Top, &TControl::SetTop)
        .Integer("Width", &TControl::Width, &TControl::SetWidth)
        .Integer("Height", &TControl::Height, &TControl::SetHeight)
        .Enum("Align", TypeInfoTAlign(), &TControl::Align, &TControl::SetAlign).Default(alNone)
        .String("Caption", &TControl::Caption, &TControl::SetCaption)
        .String("Text", &TControl::Text, &TControl::SetText)
        .Integer("Color", &TControl::Color, &TControl::SetColor)
        .Class("Font", &TControl::Font, &TControl::SetFont)
        .Boolean("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(1)
        .Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(1)
        .Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(1)
        .Boolean("Visible", &TControl::Visible, &TControl::SetVisible).Default(1)
        .String("Hint", &TControl::Hint, &TControl::SetHint)
        .Boolean("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Default(0)
        .Boolean("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(1)
        .Boolean("Ctl3D", &TControl::Ctl3D, &TControl::SetCtl3D).Default(1)
        .Boolean("ParentCtl3D", &TControl::ParentCtl3D, &TControl::SetParentCtl3D).Default(1)
        .Integer("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault)
        .Event("OnClick", &TControl::OnClick)
        .Event("OnDblClick", &TControl::OnDblClick)
        .Event("OnMouseDown", &TControl::OnMouseDown)
        .Event("OnMouseMove", &TControl::OnMouseMove)
        .Event("OnMouseUp", &TControl::OnMouseUp)
        .Event("OnMouseWheel", &TControl::OnMouseWheel)
        .Event("OnMouseWheelDown", &TControl::OnMouseWheelDown)
        .Event("OnMouseWheelUp", &TControl::OnMouseWheelUp)
        .Event("OnResize", &TControl::OnResize);
}

// TGraphicControl

void TGraphicControl::Destroy()
{
    m_canvas.Free();
    inherited::Destroy();
}

void TGraphicControl::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_PAINT:
        // The WParam must hold a canvas, as PaintTo supplies it. The message ends here and is not
        // passed to the inherited WndProc.
        m_canvas.PaintWith(reinterpret_cast<TCanvas*>(m.WParam), this, [this] { Paint(); });
        break;
    default:
        inherited::WndProc(m);
        break;
    }
}

// TCustomControl

void TCustomControl::Destroy()
{
    // Releases the private canvas that may have been made outside painting, before the base class
    // is torn down.
    m_canvas.Free();
    inherited::Destroy();
}

void TCustomControl::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_PAINT:
        // The same scheme as in TGraphicControl: Paint runs on the caller's canvas, and all other
        // messages go to the inherited handler.
        m_canvas.PaintWith(reinterpret_cast<TCanvas*>(m.WParam), this, [this] { Paint(); });
        break;
    default:
        inherited::WndProc(m);
        break;
    }
}
