#pragma once
// Forms, the screen and the application.
//
// A form is a top-level windowed control. It starts hidden; Show makes it
// visible and active (it takes the keyboard, and the focus goes to its
// ActiveControl or the first control in tab order); ShowModal also runs the
// layer's own message loop until ModalResult is set or the form closes.
// Every modal form goes through the dialog service (DialogService.h); in
// tests the scripted user plays the user inside that loop.
//
//   auto* dlg = New<TfrmOptions>(owner);    // OnCreate runs when Create is done
//   if (dlg->ShowModal() == mrOk) ...
//   dlg->Free();
//
// A form owns its focus: which of its controls is active, the enter and exit
// notifications when that changes, tab navigation, dialog keys and
// accelerators. The globals Screen (Screen.h) and Application
// (Application.h) know every form and which one is active.

#include "platform/ui/core/Application.h"
#include "platform/ui/core/Controls.h"
#include "platform/ui/core/Screen.h"

#include <functional>
#include <vector>

class TDialogService;
class TMainMenu;
struct TTypeInfo;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
// Where Show places the form.
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter,
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
// What happens to a form that closes: nothing (it stays open), hidden,
// freed (through Release) or minimised.
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStateItem {
    fsCreating,
    fsVisible,
    fsShowing,
    fsModal,     // ShowModal is running for it
    fsActivated,
};
using TFormState = TSet<TFormStateItem>;

using TCloseEvent = TEvent<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TEvent<void(TObject* Sender, bool& CanClose)>;
using TShortCutEvent = TEvent<void(TWMKey& Msg, bool& Handled)>;

// Only the dialog service may run a modal loop (so every modal form passes
// through it).
class TModalKey {
    friend class TDialogService;
    TModalKey() = default;
};

class TCustomForm : public TWinControl {
    KW_CLASS(TCustomForm, TWinControl)
public:
    // Builds the form. Until Create is done the form and what it owns are
    // loading (csLoading): a layout is being built; then Loaded runs on
    // each, and OnCreate.
    void Create(TComponent* owner) override;
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void Destroy() override;

    // Showing
    void Show();
    void Hide();
    // Shows the form modally and answers its ModalResult; raises
    // EInvalidOperation for a form that is visible, disabled or modal.
    virtual int ShowModal();
    // Asks the form to close: OnCloseQuery may refuse, OnClose chooses the
    // action. A modal form only gets ModalResult mrCancel; its loop closes it.
    void Close();
    // Asks OnCloseQuery; true when the form may close.
    virtual bool CloseQuery();
    // Frees the form from the message loop, once the current handlers are
    // done (safe to call from the form's own event handlers).
    void Release();

    TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(TModalResult result) { m_modalResult = result; }
    TFormState FormState() const { return m_formState; }
    // True while this form is the one that takes the keyboard.
    bool Active() const { return m_active; }
    // True while a modal form above it takes all input.
    bool DisabledByModal() const { return m_disabledByModal; }

    // Focus
    TWinControl* ActiveControl() const { return m_activeControl; }
    // Makes control the active one; on an active form the focus moves at
    // once (with the exit and enter notifications). Raises
    // EInvalidOperation when the control cannot take the focus.
    void SetActiveControl(TWinControl* control);
    // Activates the form (when needed) and focuses the control.
    void FocusControl(TWinControl* control);
    // The windowed control that has the focus now: ActiveControl, or the
    // form itself when none.
    TWinControl* FocusedControl() const { return m_focusedControl; }
    void SetFocus() override;
    // The core of every focus change; answers false when a handler moved
    // the focus elsewhere meanwhile.
    bool SetFocusedControl(TWinControl* control);
    // Takes the focus off control and its children (it is being hidden,
    // disabled or freed); the focus goes to the form.
    void DefocusControl(TWinControl* control, bool removing);

    // Keys: OnShortCut, then the form's menus get every key first.
    virtual bool IsShortCut(TWMKey& message);
    // The main menu whose shortcuts the form serves. A main menu made with
    // the form as its owner becomes it while the form has none; a pointer
    // only, which the menu clears when it is freed.
    TMainMenu* Menu() const { return m_menu; }
    void SetMenu(TMainMenu* menu) { m_menu = menu; }
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool value) { m_keyPreview = value; }

    // Appearance and placement
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return m_borderIcons; }
    void SetBorderIcons(TBorderIcons icons) { m_borderIcons = icons; }
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition position) { m_position = position; }
    TFormStyle FormStyle() const { return m_formStyle; }
    void SetFormStyle(TFormStyle style) { m_formStyle = style; }
    TWindowState WindowState() const { return m_windowState; }
    void SetWindowState(TWindowState state);
    bool Scaled() const { return m_scaled; }
    void SetScaled(bool value) { m_scaled = value; }
    int PixelsPerInch() const { return m_pixelsPerInch; }
    void SetPixelsPerInch(int value) { m_pixelsPerInch = value; }
    // The client area lies inside the frame and below the caption bar.
    TRect ClientRect() const override;
    TPoint ClientOrigin() const override;
    // Frame width and caption height of the border style.
    int FrameWidth() const;
    int CaptionHeight() const;

    // The canvas OnPaint draws on (see TCustomControl::Canvas).
    TCanvas* Canvas() const { return m_canvas.Get(); }

    void SetVisible(bool visible) override;
    bool Showing() const override { return Visible(); }
    void SetText(const AnsiString& text) override;
    void SetBounds(int left, int top, int width, int height) override;
    void Invalidate() override;
    void WndProc(TMessage& message) override;

    // Called by the dialog service only: shows the form, runs act (the
    // script, or nothing) inside the modal loop and loops until the form
    // has a modal result. When no input can ever arrive, the service's
    // ModalLoopStalled decides instead of the loop hanging.
    int RunModalLoop(TModalKey, const std::function<void(TCustomForm*)>& act);

    // Events
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnPaint;
    TShortCutEvent OnShortCut;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void Activate();
    virtual void Deactivate();
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TScreen;
    friend class TWinControl;
    void DoActivation(bool active);
    void SetWindowFocus();
    void CloseModal();
    void PlaceOnShow();
    void CMDialogKey(TWMKey& key);

    TWinControl* m_activeControl = nullptr;
    TWinControl* m_focusedControl = nullptr;
    TMainMenu* m_menu = nullptr;
    bool m_active = false;
    bool m_keyPreview = false;
    TModalResult m_modalResult = mrNone;
    TFormBorderStyle m_borderStyle = bsSizeable;
    TBorderIcons m_borderIcons{biSystemMenu, biMinimize, biMaximize};
    TPosition m_position = poDesigned;
    TFormStyle m_formStyle = fsNormal;
    TWindowState m_windowState = wsNormal;
    bool m_scaled = true;
    int m_pixelsPerInch = ScreenPixelsPerInch;
    TFormState m_formState;
    // A modal form above this one takes all input.
    bool m_disabledByModal = false;
    // Counts focus changes, so a change can tell that a handler made another.
    int m_focusCount = 0;
    detail::TControlCanvas m_canvas;
};

class TForm : public TCustomForm {
    KW_CLASS(TForm, TCustomForm)
};


const TTypeInfo* TypeInfoTFormBorderStyle();
const TTypeInfo* TypeInfoTPosition();
const TTypeInfo* TypeInfoTFormStyle();
const TTypeInfo* TypeInfoTWindowState();
