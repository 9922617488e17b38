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
// accelerators. The globals Screen and Application know every form and which
// one is active.

#include "platform/ui/core/Controls.h"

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
using TExceptionEvent = TEvent<void(TObject* Sender, Exception* E)>;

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

// What is on the screen: the forms, the active one, the cursor and the
// system fonts.
class TScreen : public TComponent {
    KW_CLASS(TScreen, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    int FormCount() const { return static_cast<int>(m_forms.size()); }
    TCustomForm* Forms(int index) const;
    // The active form and its focused control (nullptr when none).
    TCustomForm* ActiveForm() const { return m_activeForm; }
    TCustomForm* ActiveCustomForm() const { return m_activeForm; }
    TWinControl* ActiveControl() const;
    // Shown forms from the bottom up.
    const std::vector<TCustomForm*>& ZOrder() const { return m_zorder; }

    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);
    TFont* IconFont() const { return m_iconFont; }
    TFont* HintFont() const { return m_hintFont; }
    TFont* MenuFont() const { return m_menuFont; }
    int Width() const;
    int Height() const;
    int PixelsPerInch() const { return ScreenPixelsPerInch; }

private:
    friend class TCustomForm;
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    void SetActiveForm(TCustomForm* form);
    void Shown(TCustomForm* form);
    void Hidden(TCustomForm* form);
    // The shown, enabled form that should take over when `leaving` goes.
    TCustomForm* NextActiveForm(TCustomForm* leaving) const;

    std::vector<TCustomForm*> m_forms;
    std::vector<TCustomForm*> m_zorder;
    TCustomForm* m_activeForm = nullptr;
    TCursor m_cursor = crDefault;
    TFont* m_iconFont = nullptr;
    TFont* m_hintFont = nullptr;
    TFont* m_menuFont = nullptr;
};

// The message boxes' flags and answers.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_APPLMODAL = 0x0,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The running program: its main form, message loop and error reporting.
class TApplication : public TComponent {
    KW_CLASS(TApplication, TComponent)
public:
    void Create(TComponent* owner) override;

    // Makes a form owned by the application; the first one made this way
    // becomes the main form.
    template<typename T>
    void CreateForm(T*& reference)
    {
        reference = New<T>(this);
        if (!m_mainForm)
            m_mainForm = reference;
    }
    TCustomForm* MainForm() const { return m_mainForm; }
    void SetMainForm(TCustomForm* form) { m_mainForm = form; }

    // The message loop. ProcessMessages handles everything queued (and the
    // real input a display has); HandleMessage handles one message, waiting
    // for real input when there is none and a display can give some. Run
    // shows the main form and loops until Terminate or until nothing can
    // happen any more.
    void ProcessMessages();
    void HandleMessage();
    void Run();
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }
    // Handles one queued message; false when the queue is empty.
    bool ProcessMessage();
    // Messages waiting in the queue.
    int PendingMessages() const;

    // Called inside a catch block: OnException gets the exception when it
    // is assigned; otherwise its message is shown (ShowException). The
    // silent EAbort shows nothing.
    void HandleException(TObject* sender);
    void ShowException(const Exception* e);
    // A message box with the flags above; answers IDOK, IDYES, ...
    int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags = MB_OK);

    // The caption of message boxes; the executable's name without folder
    // and extension unless set.
    AnsiString Title() const;
    void SetTitle(const AnsiString& title) { m_title = title; }
    AnsiString ExeName() const;
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool value) { m_showHint = value; }
    // The application's own window handle (a number; nothing answers it).
    HWND Handle() const { return m_handle; }

    TExceptionEvent OnException;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TCustomForm* m_mainForm = nullptr;
    AnsiString m_title;
    bool m_terminated = false;
    bool m_showHint = true;
    HWND m_handle = 0;
};

extern TApplication* Application;
extern TScreen* Screen;

const TTypeInfo* TypeInfoTFormBorderStyle();
const TTypeInfo* TypeInfoTPosition();
const TTypeInfo* TypeInfoTFormStyle();
const TTypeInfo* TypeInfoTWindowState();
