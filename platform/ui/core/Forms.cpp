#include "platform/ui/core/Forms.h"

#include "platform/rtl/Assert.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/core/MessageQueue_p.h"
#include "platform/ui/core/DialogService.h"

#include <algorithm>

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

// The globals exist from load time and live as long as the process.
struct TGlobals {
    TGlobals()
    {
        Application = New<TApplication>(nullptr);
        Screen = New<TScreen>(nullptr);
    }
} g_globals;

} // namespace

const TTypeInfo* TypeInfoTFormBorderStyle()
{
    return MakeEnumTypeInfo("TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
}

const TTypeInfo* TypeInfoTPosition()
{
    return MakeEnumTypeInfo("TPosition", {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                             "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"});
}

const TTypeInfo* TypeInfoTFormStyle()
{
    return MakeEnumTypeInfo("TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"});
}

const TTypeInfo* TypeInfoTWindowState()
{
    return MakeEnumTypeInfo("TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"});
}

// ---------------------------------------------------------------------------
// TCustomForm: creation and destruction

void TCustomForm::Create(TComponent* owner)
{
    inherited::Create(owner);
    // The layout is built by the Create chain of the form's classes, which
    // counts as loading it; AfterConstruction ends that.
    BeginLoading();
    m_formState << fsCreating;
    SetVisible(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
    Screen->AddForm(this);
}

void TCustomForm::AfterConstruction()
{
    inherited::AfterConstruction();
    EndLoading();
    m_formState >> fsCreating;
    DoCreate();
}

void TCustomForm::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // What the layout adds while the form is loading is loading too.
    if (operation == opInsert && component && component->Owner() == this && ComponentState().Contains(csLoading))
        component->BeginLoading();
}

void TCustomForm::BeforeDestruction()
{
    inherited::BeforeDestruction();
    DoDestroy();
}

void TCustomForm::Destroy()
{
    // Hidden or not: a back end may keep the window of a hidden form (a
    // dialog whose loop is over) and must drop it before the form is gone.
    WindowBackend().FormDestroying(this);
    m_activeControl = nullptr;
    m_focusedControl = nullptr;
    Screen->RemoveForm(this);
    if (Application->MainForm() == this)
        Application->SetMainForm(nullptr);
    m_canvas.Free();
    inherited::Destroy();
}

void TCustomForm::DoCreate()
{
    // A failing OnCreate is reported, and the form lives on.
    if (OnCreate) {
        try {
            OnCreate(this);
        } catch (...) {
            Application->HandleException(this);
        }
    }
}

void TCustomForm::DoDestroy()
{
    if (OnDestroy) {
        try {
            OnDestroy(this);
        } catch (...) {
            Application->HandleException(this);
        }
    }
}

// ---------------------------------------------------------------------------
// Showing and closing

void TCustomForm::Show()
{
    SetVisible(true);
    if (Screen->ActiveForm() != this && !m_disabledByModal)
        Screen->SetActiveForm(this);
}

void TCustomForm::Hide()
{
    SetVisible(false);
}

void TCustomForm::SetVisible(bool visible)
{
    if (visible == Visible() || ComponentState().Contains(csDestroying)) {
        inherited::SetVisible(visible);
        return;
    }
    if (visible) {
        PlaceOnShow();
        inherited::SetVisible(true);
        m_formState << fsVisible;
        DoShow();
        Screen->Shown(this);
        WindowBackend().FormShown(this);
    } else {
        DoHide();
        inherited::SetVisible(false);
        m_formState >> fsVisible;
        WindowBackend().FormHidden(this);
        Screen->Hidden(this);
    }
}

void TCustomForm::DoShow()
{
    if (OnShow) {
        try {
            OnShow(this);
        } catch (...) {
            Application->HandleException(this);
        }
    }
}

void TCustomForm::DoHide()
{
    if (OnHide) {
        try {
            OnHide(this);
        } catch (...) {
            Application->HandleException(this);
        }
    }
}

void TCustomForm::PlaceOnShow()
{
    auto centreOn = [this](const TRect& area) {
        SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(), Height());
    };
    TCustomForm* mainForm = Application->MainForm();
    TComponent* owner = Owner();
    switch (m_position) {
    case poScreenCenter:
    case poDesktopCenter:
        centreOn(Rect(0, 0, Screen->Width(), Screen->Height()));
        break;
    case poMainFormCenter:
        if (mainForm && mainForm != this)
            centreOn(mainForm->BoundsRect());
        else
            centreOn(Rect(0, 0, Screen->Width(), Screen->Height()));
        break;
    case poOwnerFormCenter:
        if (owner && owner->InheritsFrom(TCustomForm::StaticClass()))
            centreOn(static_cast<TCustomForm*>(owner)->BoundsRect());
        else
            centreOn(Rect(0, 0, Screen->Width(), Screen->Height()));
        break;
    default:
        break;
    }
}

bool TCustomForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}

void TCustomForm::Close()
{
    if (m_formState.Contains(fsModal)) {
        m_modalResult = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = m_formStyle == fsMDIChild ? caMinimize : caHide;
    DoClose(action);
    if (action == caNone)
        return;
    if (Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

void TCustomForm::Release()
{
    PostMessage(Handle(), CM_RELEASE, 0, 0);
}

int TCustomForm::ShowModal()
{
    if (Visible() || !Enabled() || m_formState.Contains(fsModal) || m_formStyle == fsMDIChild)
        throw EInvalidOperation("Cannot make a visible window modal");
    return DialogService().ShowModal(this);
}

int TCustomForm::RunModalLoop(TModalKey, const std::function<void(TCustomForm*)>& act)
{
    SetCaptureControl(nullptr);
    // Every other shown form is disabled while this one runs.
    std::vector<TCustomForm*> disabled;
    for (TCustomForm* f : Screen->ZOrder())
        if (f != this && !f->m_disabledByModal) {
            f->m_disabledByModal = true;
            disabled.push_back(f);
        }
    TCustomForm* previous = Screen->ActiveForm();
    TCursor savedCursor = Screen->Cursor();
    Screen->SetCursor(crDefault);
    m_formState << fsModal;
    TScopeExit restore([this, &disabled, previous, savedCursor] {
        m_formState >> fsModal;
        for (TCustomForm* f : disabled)
            if (IsLiveComponent(f))
                f->m_disabledByModal = false;
        try {
            Hide();
            if (previous && previous != this && IsLiveComponent(previous) && previous->Visible())
                Screen->SetActiveForm(previous);
        } catch (...) {
            // Leaving the loop already; the first failure is the one reported.
        }
        Screen->SetCursor(savedCursor);
    });

    Show();
    m_modalResult = mrNone;
    if (act)
        act(this);
    // Set when the service was told that nothing can happen any more; a
    // second stall in a row (the form refused to close) ends the loop.
    bool stalled = false;
    for (;;) {
        KW_ASSERT(m_formState.Contains(fsModal), "a form stays modal while its loop runs");
        if (Application->Terminated())
            m_modalResult = mrCancel;
        if (m_modalResult != mrNone) {
            CloseModal();
            if (m_modalResult != mrNone)
                break;
        }
        if (Application->ProcessMessage() || (WindowBackend().Interactive() && WindowBackend().ProcessEvents(true))) {
            stalled = false;
            continue;
        }
        if (stalled) {
            m_modalResult = mrCancel;
            break;
        }
        stalled = true;
        DialogService().ModalLoopStalled(this);
    }
    return m_modalResult;
}

void TCustomForm::CloseModal()
{
    try {
        TCloseAction action = caNone;
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
        if (action == caNone)
            m_modalResult = mrNone;
        else if (action == caFree)
            Release();
    } catch (...) {
        m_modalResult = mrNone;
        Application->HandleException(this);
    }
}

// ---------------------------------------------------------------------------
// Activation and focus

void TCustomForm::DoActivation(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        m_formState << fsActivated;
        if (!m_activeControl)
            m_activeControl = FindNextControl(nullptr, true, true, false);
        Perform(CM_ACTIVATE);
        SetWindowFocus();
    } else {
        Perform(CM_DEACTIVATE);
    }
}

void TCustomForm::Activate()
{
    if (OnActivate)
        OnActivate(this);
}

void TCustomForm::Deactivate()
{
    if (OnDeactivate)
        OnDeactivate(this);
}

void TCustomForm::SetWindowFocus()
{
    SetFocusedControl(m_activeControl ? m_activeControl : this);
}

void TCustomForm::SetFocus()
{
    if (!CanFocus())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    if (!m_active && !m_disabledByModal)
        Screen->SetActiveForm(this);
}

void TCustomForm::SetActiveControl(TWinControl* control)
{
    if (control == m_activeControl)
        return;
    bool loading = ComponentState().Contains(csLoading);
    if (control && !(control != this && GetParentForm(control) == this && (loading || control->CanFocus())))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    if (!m_active || loading) {
        m_activeControl = control;
        return;
    }
    TWinControl* previous = m_activeControl;
    m_activeControl = control;
    // A focus change that fails keeps the control that was active.
    TScopeExit failed([this, control, previous] {
        if (m_activeControl == control)
            m_activeControl = previous;
    });
    SetWindowFocus();
    failed.Dismiss();
}

void TCustomForm::FocusControl(TWinControl* control)
{
    bool wasActive = m_active;
    SetActiveControl(control);
    if (!wasActive)
        SetFocus();
}

bool TCustomForm::SetFocusedControl(TWinControl* control)
{
    if (ComponentState().Contains(csDestroying) || control == m_focusedControl)
        return false;
    int count = ++m_focusCount;
    TWinControl* oldFocused = m_focusedControl;
    TWinControl* oldActive = m_activeControl;
    m_activeControl = control == this ? nullptr : control;
    // Exits from the focused control up to the container both share. An
    // exit that raises refuses the change: the focus stays where it was.
    TScopeExit refused([&] {
        if (count == m_focusCount) {
            m_focusedControl = oldFocused;
            m_activeControl = oldActive;
        }
    });
    while (m_focusedControl && !m_focusedControl->ContainsControl(control)) {
        TWinControl* leaving = m_focusedControl;
        leaving->Perform(CM_EXIT);
        if (count != m_focusCount) {
            refused.Dismiss(); // a handler moved the focus on: that stands
            return false;
        }
        m_focusedControl = leaving->Parent();
    }
    refused.Dismiss();
    // Enters from below that container down to the control. An enter that
    // raises leaves the focus on the control it reached.
    while (m_focusedControl != control) {
        TWinControl* entering = control;
        while (entering->Parent() != m_focusedControl && entering->Parent())
            entering = entering->Parent();
        KW_ASSERT(entering->Parent() == m_focusedControl, "the focus moves down one parent at a time");
        m_focusedControl = entering;
        TScopeExit stopped([&] {
            if (count == m_focusCount)
                m_activeControl = entering == this ? nullptr : entering;
        });
        entering->Perform(CM_ENTER);
        stopped.Dismiss();
        if (count != m_focusCount)
            return false;
    }
    KW_ASSERT(m_focusedControl == control, "a focus change that went through ends on its control");
    return true;
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing)
{
    if (ComponentState().Contains(csDestroying)) {
        if (control->ContainsControl(m_focusedControl))
            m_focusedControl = nullptr;
        if (control->ContainsControl(m_activeControl))
            m_activeControl = nullptr;
        return;
    }
    if (removing && control->ContainsControl(m_focusedControl))
        m_focusedControl = control->Parent();
    if (control->ContainsControl(m_activeControl))
        SetActiveControl(nullptr);
}

// ---------------------------------------------------------------------------
// Keys

bool TCustomForm::IsShortCut(TWMKey& message)
{
    bool handled = false;
    if (OnShortCut)
        OnShortCut(message, handled);
    if (!handled && detail::MenuHooks().IsShortCut)
        handled = detail::MenuHooks().IsShortCut(this, message);
    return handled;
}

void TCustomForm::CMDialogKey(TWMKey& key)
{
    TShiftState shift = key.Shift();
    if (!shift.Contains(ssAlt)) {
        switch (key.CharCode()) {
        case VK_TAB:
            if (!shift.Contains(ssCtrl)) {
                SelectNext(m_activeControl, !shift.Contains(ssShift), true);
                key.SetResult(1);
                return;
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            if (m_activeControl && m_activeControl->Parent()) {
                m_activeControl->Parent()->SelectNext(m_activeControl, key.CharCode() == VK_RIGHT || key.CharCode() == VK_DOWN, false);
                key.SetResult(1);
            }
            return;
        default:
            break;
        }
    }
    Broadcast(key.Message);
}

// ---------------------------------------------------------------------------
// Appearance

void TCustomForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == m_borderStyle)
        return;
    // The outer size stays; the client area follows the frame.
    m_borderStyle = style;
    Realign();
    Invalidate();
    if (Visible())
        WindowBackend().FormChanged(this);
}

void TCustomForm::SetWindowState(TWindowState state)
{
    if (state == m_windowState)
        return;
    m_windowState = state;
    if (Visible())
        WindowBackend().FormChanged(this);
}

int TCustomForm::FrameWidth() const
{
    switch (m_borderStyle) {
    case bsNone: return 0;
    case bsSizeable:
    case bsSizeToolWin: return 4;
    default: return 3;
    }
}

int TCustomForm::CaptionHeight() const
{
    switch (m_borderStyle) {
    case bsNone: return 0;
    case bsToolWindow:
    case bsSizeToolWin: return 16;
    default: return 19;
    }
}

TRect TCustomForm::ClientRect() const
{
    return Rect(0, 0, std::max(0, Width() - 2 * FrameWidth()), std::max(0, Height() - 2 * FrameWidth() - CaptionHeight()));
}

TPoint TCustomForm::ClientOrigin() const
{
    return {Left() + FrameWidth(), Top() + FrameWidth() + CaptionHeight()};
}

void TCustomForm::SetText(const AnsiString& text)
{
    inherited::SetText(text);
    if (Visible())
        WindowBackend().FormChanged(this);
}

void TCustomForm::SetBounds(int left, int top, int width, int height)
{
    bool changed = left != Left() || top != Top() || width != Width() || height != Height();
    inherited::SetBounds(left, top, width, height);
    if (changed && Visible())
        WindowBackend().FormChanged(this);
}

void TCustomForm::Invalidate()
{
    if (Visible())
        WindowBackend().FormInvalidated(this);
}

// ---------------------------------------------------------------------------
// Messages

void TCustomForm::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case CM_DIALOGKEY: {
        TWMKey key(m);
        CMDialogKey(key);
        return;
    }
    case WM_NEXTDLGCTL: {
        TWMNextDlgCtl next(m);
        if (next.ByHandle()) {
            if (TWinControl* c = FindControl(next.Handle()); c && GetParentForm(c) == this)
                c->SetFocus();
        } else {
            SelectNext(m_activeControl, !next.Previous(), true);
        }
        return;
    }
    case CM_RELEASE:
        if (m_formState.Contains(fsModal)) {
            // Freed once its modal loop is over.
            if (m_modalResult == mrNone)
                m_modalResult = mrCancel;
            Release();
            return;
        }
        Free();
        return;
    case CM_ACTIVATE:
        Activate();
        return;
    case CM_DEACTIVATE:
        Deactivate();
        return;
    case WM_CLOSE:
        Close();
        return;
    case WM_PAINT:
        m_canvas.PaintWith(reinterpret_cast<TCanvas*>(m.WParam), this, [this] {
            if (OnPaint)
                OnPaint(this);
        });
        return;
    default:
        break;
    }
    inherited::WndProc(m);
}

void TCustomForm::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TCustomForm>()
        .Enum("BorderStyle", TypeInfoTFormBorderStyle(), &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable)
        .Enum("Position", TypeInfoTPosition(), &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned)
        .Enum("FormStyle", TypeInfoTFormStyle(), &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal)
        .Enum("WindowState", TypeInfoTWindowState(), &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal)
        .Boolean("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(0)
        .Boolean("Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled).Default(1)
        .Integer("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth)
        .Integer("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight)
        .Integer("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch)
        .Class("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl)
        .Event("OnCreate", &TCustomForm::OnCreate)
        .Event("OnDestroy", &TCustomForm::OnDestroy)
        .Event("OnShow", &TCustomForm::OnShow)
        .Event("OnHide", &TCustomForm::OnHide)
        .Event("OnActivate", &TCustomForm::OnActivate)
        .Event("OnDeactivate", &TCustomForm::OnDeactivate)
        .Event("OnClose", &TCustomForm::OnClose)
        .Event("OnCloseQuery", &TCustomForm::OnCloseQuery)
        .Event("OnPaint", &TCustomForm::OnPaint)
        .Event("OnShortCut", &TCustomForm::OnShortCut);
}

// ---------------------------------------------------------------------------
// TScreen

void TScreen::Create(TComponent* owner)
{
    inherited::Create(owner);
    auto makeFont = [] {
        TFont* f = New<TFont>();
        f->SetName(GB("宋体"));
        f->SetHeight(-12);
        f->SetCharset(GB2312_CHARSET);
        return f;
    };
    m_iconFont = makeFont();
    m_hintFont = makeFont();
    m_menuFont = makeFont();
}

void TScreen::Destroy()
{
    FreeAndNil(m_iconFont);
    FreeAndNil(m_hintFont);
    FreeAndNil(m_menuFont);
    inherited::Destroy();
}

TCustomForm* TScreen::Forms(int index) const
{
    if (index < 0 || index >= FormCount())
        throw EListError("List index out of bounds (" + AnsiString(std::to_string(index)) + ")");
    return m_forms[static_cast<std::size_t>(index)];
}

TWinControl* TScreen::ActiveControl() const
{
    if (!m_activeForm)
        return nullptr;
    return m_activeForm->ActiveControl();
}

void TScreen::SetCursor(TCursor cursor)
{
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    WindowBackend().CursorChanged(cursor);
}

int TScreen::Width() const
{
    return GetSystemMetrics(SM_CXSCREEN);
}

int TScreen::Height() const
{
    return GetSystemMetrics(SM_CYSCREEN);
}

void TScreen::AddForm(TCustomForm* form)
{
    m_forms.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form)
{
    m_forms.erase(std::remove(m_forms.begin(), m_forms.end(), form), m_forms.end());
    m_zorder.erase(std::remove(m_zorder.begin(), m_zorder.end(), form), m_zorder.end());
    if (m_activeForm == form) {
        m_activeForm = nullptr;
        if (TCustomForm* next = NextActiveForm(form))
            SetActiveForm(next);
    }
}

void TScreen::SetActiveForm(TCustomForm* form)
{
    if (form == m_activeForm)
        return;
    TCustomForm* old = m_activeForm;
    m_activeForm = form;
    if (old)
        old->DoActivation(false);
    if (form) {
        Shown(form);
        form->DoActivation(true);
        WindowBackend().FormActivated(form);
    }
}

void TScreen::Shown(TCustomForm* form)
{
    if (!form->Visible())
        return;
    m_zorder.erase(std::remove(m_zorder.begin(), m_zorder.end(), form), m_zorder.end());
    m_zorder.push_back(form);
}

void TScreen::Hidden(TCustomForm* form)
{
    m_zorder.erase(std::remove(m_zorder.begin(), m_zorder.end(), form), m_zorder.end());
    if (m_activeForm == form)
        SetActiveForm(NextActiveForm(form));
}

TCustomForm* TScreen::NextActiveForm(TCustomForm* leaving) const
{
    for (auto it = m_zorder.rbegin(); it != m_zorder.rend(); ++it)
        if (*it != leaving && (*it)->Visible() && !(*it)->m_disabledByModal)
            return *it;
    return nullptr;
}

std::vector<TCustomForm*> ShownForms()
{
    return Screen->ZOrder();
}

// ---------------------------------------------------------------------------
// TApplication

void TApplication::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_handle = detail::NewHandle();
}

void TApplication::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation == opRemove && component == m_mainForm)
        m_mainForm = nullptr;
}

bool TApplication::ProcessMessage()
{
    detail::TPostedMessage m;
    if (!detail::TakePostedMessage(m))
        return false;
    TWinControl* target = FindControl(m.Handle);
    if (!target)
        return true; // its control is gone: the message goes with it
    try {
        target->Perform(m.Msg, m.WParam, m.LParam);
    } catch (...) {
        HandleException(target);
    }
    return true;
}

int TApplication::PendingMessages() const
{
    return detail::PostedMessageCount();
}

void TApplication::ProcessMessages()
{
    WindowBackend().ProcessEvents(false);
    while (ProcessMessage()) {
    }
}

void TApplication::HandleMessage()
{
    if (!ProcessMessage() && WindowBackend().Interactive())
        WindowBackend().ProcessEvents(true);
}

void TApplication::Run()
{
    if (m_mainForm)
        m_mainForm->Show();
    while (!m_terminated) {
        if (ProcessMessage())
            continue;
        if (!WindowBackend().Interactive() || !WindowBackend().ProcessEvents(true))
            break;
    }
}

void TApplication::HandleException(TObject* sender)
{
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    } catch (const EAbort&) {
        // The silent exception shows nothing.
    } catch (Exception& e) {
        if (OnException)
            OnException(sender, &e);
        else
            ShowException(&e);
    } catch (const std::exception& e) {
        Exception wrapped(e.what());
        if (OnException)
            OnException(sender, &wrapped);
        else
            ShowException(&wrapped);
    } catch (...) {
        Exception wrapped("Unknown exception");
        if (OnException)
            OnException(sender, &wrapped);
        else
            ShowException(&wrapped);
    }
}

void TApplication::ShowException(const Exception* e)
{
    AnsiString text = e->Message();
    // A message that does not end in punctuation gets a full stop, judged
    // by its last character (a double-byte one counts by its lead byte).
    if (!text.IsEmpty()) {
        int last = text.Length();
        for (int i = 1; i <= text.Length(); i += CharLength(text, i))
            last = i;
        if (text.ByteAt(last) > '.')
            text += ".";
    }
    MessageBox(text, Title(), MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags)
{
    // The buttons in the box's own order, in which MB_DEFBUTTONn counts
    // (Retry comes before Cancel).
    std::vector<TMsgDlgBtn> row;
    switch (flags & 0xF) {
    case MB_OKCANCEL: row = {mbOK, mbCancel}; break;
    case MB_ABORTRETRYIGNORE: row = {mbAbort, mbRetry, mbIgnore}; break;
    case MB_YESNOCANCEL: row = {mbYes, mbNo, mbCancel}; break;
    case MB_YESNO: row = {mbYes, mbNo}; break;
    case MB_RETRYCANCEL: row = {mbRetry, mbCancel}; break;
    default: row = {mbOK}; break;
    }
    TMsgDlgButtons buttons;
    for (TMsgDlgBtn b : row)
        buttons << b;
    TMsgDlgType type = mtCustom;
    switch (flags & 0xF0) {
    case MB_ICONSTOP: type = mtError; break;
    case MB_ICONQUESTION: type = mtConfirmation; break;
    case MB_ICONEXCLAMATION: type = mtWarning; break;
    case MB_ICONINFORMATION: type = mtInformation; break;
    default: break;
    }
    // The default button is the first, second or third of the row.
    std::size_t defIndex = (flags & 0xF00) >> 8;
    TMsgDlgBtn def = defIndex < row.size() ? row[defIndex] : row.front();
    TModalResult r = DialogService().ShowMessageBox(
        {"MessageBox", text, caption.IsEmpty() ? AnsiString("Error") : caption, type, buttons, def, {}});
    switch (r) {
    case mrOk: return IDOK;
    case mrCancel: return IDCANCEL;
    case mrAbort: return IDABORT;
    case mrRetry: return IDRETRY;
    case mrIgnore: return IDIGNORE;
    case mrYes: return IDYES;
    case mrNo: return IDNO;
    default: return 0;
    }
}

AnsiString TApplication::Title() const
{
    if (!m_title.IsEmpty())
        return m_title;
    AnsiString name = ExeName();
    int slash = 0;
    for (int i = 1; i <= name.Length(); ++i)
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':')
            slash = i;
    name = name.SubString(slash + 1, name.Length() - slash);
    for (int i = name.Length(); i >= 1; --i)
        if (name[i] == '.')
            return name.SubString(1, i - 1);
    return name;
}

AnsiString TApplication::ExeName() const
{
    return ::ExeName();
}

// ---------------------------------------------------------------------------
// Real input

namespace {

// The deepest enabled, visible control under a client point of the form,
// and the point in its own client coordinates.
TControl* HitTest(TCustomForm* form, TPoint& p)
{
    TWinControl* parent = form;
    for (;;) {
        TControl* c = parent->ControlAtPos(p, true, true);
        if (!c || !c->Enabled())
            return parent;
        p = {p.X - c->Left(), p.Y - c->Top()};
        if (!c->InheritsFrom(TWinControl::StaticClass()))
            return c;
        parent = static_cast<TWinControl*>(c);
    }
}

// The control the mouse is over at a client point of the form: the deepest
// visible one, which may be disabled (it is not entered then); nullptr
// outside the client area (the mouse dragged beyond the window).
TControl* ControlUnderMouse(TCustomForm* form, TPoint p)
{
    if (!form->ClientRect().Contains(p))
        return nullptr;
    TControl* c = form;
    while (c->InheritsFrom(TWinControl::StaticClass()) && c->Enabled()) {
        TControl* child = static_cast<TWinControl*>(c)->ControlAtPos(p, true, true);
        if (!child)
            break;
        p = {p.X - child->Left(), p.Y - child->Top()};
        c = child;
    }
    return c;
}

bool TakesInput(TCustomForm* form)
{
    return form && IsLiveComponent(form) && form->Visible() && form->Enabled() && !form->DisabledByModal();
}

// Runs an input handler as a window procedure does: what it raises is
// reported by the application.
template<typename F>
void Guarded(TObject* sender, F&& f)
{
    try {
        f();
    } catch (...) {
        Application->HandleException(sender);
    }
}

TWinControl* KeyTarget(TCustomForm* form)
{
    return form->FocusedControl() ? form->FocusedControl() : form;
}

void SendMouse(TCustomForm* form, unsigned msg, TShiftState shift, int x, int y)
{
    // The controls the mouse left and entered hear of it before the control
    // under it gets the message.
    SetMouseControl(ControlUnderMouse(form, {x, y}));
    if (!IsLiveComponent(form))
        return;
    TPoint p{x, y};
    TControl* target = GetCaptureControl();
    if (target && GetParentForm(target) == form) {
        TPoint screen = form->ClientToScreen(p);
        p = target->ScreenToClient(screen);
    } else {
        target = HitTest(form, p);
    }
    target->Perform(msg, TWMMouse::MakeKeys(shift), TWMMouse::MakePos(p.X, p.Y));
}

unsigned ButtonMessage(TMouseButton button, unsigned left)
{
    switch (button) {
    case mbRight: return left + (WM_RBUTTONDOWN - WM_LBUTTONDOWN);
    case mbMiddle: return left + (WM_MBUTTONDOWN - WM_LBUTTONDOWN);
    default: return left;
    }
}

} // namespace

bool WindowInput::KeyDown(TCustomForm* form, WORD key, TShiftState shift)
{
    if (!TakesInput(form))
        return true;
    bool used = false;
    Guarded(form, [&] {
        TWinControl* target = KeyTarget(form);
        TMessage m{shift.Contains(ssAlt) ? unsigned(WM_SYSKEYDOWN) : unsigned(WM_KEYDOWN), key, TWMKey::MakeKeyData(shift), 0};
        TWMKey k(m);
        // Shortcuts of the form's menus come first.
        if (form->IsShortCut(k)) {
            used = true;
            return;
        }
        // Dialog keys serve the form unless the control wants them.
        unsigned mask = 0;
        switch (key) {
        case VK_TAB: mask = DLGC_WANTTAB; break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: mask = DLGC_WANTARROWS; break;
        case VK_RETURN:
        case VK_EXECUTE:
        case VK_ESCAPE:
        case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
        default: break;
        }
        if (mask && target->Perform(CM_WANTSPECIALKEY, key) == 0
            && (static_cast<unsigned>(target->Perform(WM_GETDLGCODE)) & mask) == 0
            && form->Perform(CM_DIALOGKEY, key, TWMKey::MakeKeyData(shift)) != 0) {
            used = true;
            return;
        }
        target->WndProc(m);
    });
    return used;
}

void WindowInput::KeyUp(TCustomForm* form, WORD key, TShiftState shift)
{
    if (!TakesInput(form))
        return;
    Guarded(form, [&] {
        KeyTarget(form)->Perform(shift.Contains(ssAlt) ? WM_SYSKEYUP : WM_KEYUP, key, TWMKey::MakeKeyData(shift));
    });
}

void WindowInput::KeyPress(TCustomForm* form, char ch, TShiftState shift)
{
    if (!TakesInput(form))
        return;
    Guarded(form, [&] {
        TWinControl* target = KeyTarget(form);
        WORD code = static_cast<unsigned char>(ch);
        if (code >= 'a' && code <= 'z')
            code = static_cast<WORD>(code - 32);
        // A menu character, or a character the control does not type, goes
        // to the accelerators.
        if (shift.Contains(ssAlt) || (static_cast<unsigned>(target->Perform(WM_GETDLGCODE)) & DLGC_WANTCHARS) == 0) {
            if (form->Perform(CM_DIALOGCHAR, code, TWMKey::MakeKeyData(shift)) != 0 || shift.Contains(ssAlt))
                return;
        }
        target->Perform(WM_CHAR, static_cast<unsigned char>(ch), TWMKey::MakeKeyData(shift));
    });
}

void WindowInput::Text(TCustomForm* form, const WideString& text)
{
    AnsiString bytes = WideToAnsi(text);
    for (int i = 1; i <= bytes.Length(); ++i)
        KeyPress(form, bytes[i]);
}

void WindowInput::MouseDown(TCustomForm* form, TMouseButton button, TShiftState shift, int x, int y)
{
    if (!TakesInput(form))
        return;
    Guarded(form, [&] {
        if (!form->Active())
            form->SetFocus();
        SendMouse(form, ButtonMessage(button, WM_LBUTTONDOWN), shift, x, y);
    });
}

void WindowInput::MouseMove(TCustomForm* form, TShiftState shift, int x, int y)
{
    if (!TakesInput(form))
        return;
    Guarded(form, [&] { SendMouse(form, WM_MOUSEMOVE, shift, x, y); });
}

void WindowInput::MouseLeave(TCustomForm* form)
{
    if (!form || !IsLiveComponent(form))
        return;
    TControl* over = GetMouseControl();
    if (over && GetParentForm(over) == form)
        Guarded(form, [&] { SetMouseControl(nullptr); });
}

void WindowInput::MouseUp(TCustomForm* form, TMouseButton button, TShiftState shift, int x, int y)
{
    if (!TakesInput(form))
        return;
    Guarded(form, [&] { SendMouse(form, ButtonMessage(button, WM_LBUTTONUP), shift, x, y); });
}

void WindowInput::DblClick(TCustomForm* form, TMouseButton button, TShiftState shift, int x, int y)
{
    if (!TakesInput(form))
        return;
    Guarded(form, [&] { SendMouse(form, ButtonMessage(button, WM_LBUTTONDBLCLK), shift, x, y); });
}

void WindowInput::MouseWheel(TCustomForm* form, int wheelDelta, TShiftState shift, TPoint point)
{
    if (!TakesInput(form))
        return;
    Guarded(form, [&] {
        TPoint screen = form->ClientToScreen(point);
        KeyTarget(form)->Perform(WM_MOUSEWHEEL, TWMMouseWheel::MakeWParam(shift, wheelDelta),
            TWMMouse::MakePos(screen.X, screen.Y));
    });
}

void WindowInput::CloseRequest(TCustomForm* form)
{
    if (!TakesInput(form))
        return;
    Guarded(form, [&] { form->Close(); });
}

void WindowInput::Activate(TCustomForm* form)
{
    if (!TakesInput(form))
        return;
    Guarded(form, [&] { form->SetFocus(); });
}

void WindowInput::Resize(TCustomForm* form, int clientWidth, int clientHeight)
{
    if (!form || !IsLiveComponent(form))
        return;
    // One change of both sides, so the form is told of one resize.
    Guarded(form, [&] {
        form->SetBounds(form->Left(), form->Top(), form->Width() - form->ClientWidth() + clientWidth,
            form->Height() - form->ClientHeight() + clientHeight);
    });
}

void WindowInput::Move(TCustomForm* form, int clientLeft, int clientTop)
{
    if (!form || !IsLiveComponent(form))
        return;
    Guarded(form, [&] {
        TPoint origin = form->ClientOrigin();
        if (origin.X == clientLeft && origin.Y == clientTop)
            return;
        form->SetBounds(form->Left() + clientLeft - origin.X, form->Top() + clientTop - origin.Y, form->Width(),
            form->Height());
        form->Perform(WM_MOVE, 0, TWMMouse::MakePos(clientLeft, clientTop));
    });
}
