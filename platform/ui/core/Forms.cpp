/*
 * Carries a form through its life: creation, showing, modal loop, closing, focus, keys, frame and
 * messages. SetVisible keeps the events, the Screen and the window back end in step, while
 * ShowModal goes to the dialog service and RunModalLoop handles messages until m_modalResult is
 * set and CloseModal lets it stand. m_activeControl is the control that has, or will get, the
 * focus; m_focusedControl is how far the enter and exit messages have come. Release frees a form
 * through a posted message, so handlers still running on it can finish.
 */
#include "platform/ui/core/Forms.h"

#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/core/DialogService.h"
#include "platform/ui/core/MessageQueue_p.h"

#include <algorithm>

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
    // From here the Screen knows the form; Destroy takes it out again.
    Screen->AddForm(this);
}

void TCustomForm::AfterConstruction()
{
    inherited::AfterConstruction();
    // Loading ends before OnCreate runs, so the handler works under the normal rules:
    // SetActiveControl, for one, then refuses a control that cannot take the focus.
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
    // OnDestroy runs here, before Destroy starts taking the form apart, so the handler still finds
    // its controls.
    DoDestroy();
}

void TCustomForm::Destroy()
{
    // Hidden or not: a back end may keep the window of a hidden form (a
    // dialog whose loop is over) and must drop it before the form is gone.
    WindowBackend().FormDestroying(this);
    // Cleared before the inherited Destroy frees the children, so that neither pointer outlives
    // its control.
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
    // A form disabled by a modal one is shown but not activated, so it cannot take the activation
    // from the dialog.
    if (Screen->ActiveForm() != this && !m_disabledByModal)
        Screen->SetActiveForm(this);
}

void TCustomForm::Hide()
{
    SetVisible(false);
}

void TCustomForm::SetVisible(bool visible)
{
    // No change, or a form being destroyed: the value is passed on without events, placing or news
    // to the back end.
    if (visible == Visible() || ComponentState().Contains(csDestroying)) {
        inherited::SetVisible(visible);
        return;
    }
    if (visible) {
        // Placed while still invisible, so the back end gets no separate report of the move.
        // OnShow runs before FormShown, so what the handler changes is in place when the window
        // appears.
        PlaceOnShow();
        inherited::SetVisible(true);
        m_formState << fsVisible;
        DoShow();
        Screen->Shown(this);
        WindowBackend().FormShown(this);
    } else {
        // OnHide runs while Visible() is still true; the back end and the Screen are told after
        // the state has changed.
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
    // Keeps the size and halves the space left over: a form of 320 by 240 on a screen of 1024 by
    // 768 goes to 352,264. A form larger than the area starts outside it.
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
        // The main form cannot be centred on itself; it uses the screen, as does a form shown
        // while there is no main form.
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
    // A modal form just gets a result here. Its loop then calls CloseModal, which asks
    // OnCloseQuery and OnClose, so they are not asked twice.
    if (m_formState.Contains(fsModal)) {
        m_modalResult = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    // This is what happens unless OnClose changes it; caNone from the handler keeps the form open.
    TCloseAction action = m_formStyle == fsMDIChild ? caMinimize : caHide;
    DoClose(action);
    if (action == caNone)
        return;
    // For the main form any action but caNone ends the application, whether the handler asked to
    // hide, minimize or free.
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
    // Posted rather than freed at once, because the caller may be an event handler of this very
    // form.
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
    KW_ASSERT(!Visible() && !m_formState.Contains(fsModal), "a modal loop starts on a hidden form that is not modal");
    // A mouse capture held from before would keep sending the mouse to a control outside the
    // dialog.
    SetCaptureControl(nullptr);
    // Every other shown form is disabled while this one runs.
    std::vector<TCustomForm*> disabled;
    // Forms that an outer modal loop has disabled already are left out. If dialog B has disabled A
    // and then opens C, C's loop records B alone, and its end enables B while A stays disabled.
    for (TCustomForm* f : Screen->ZOrder())
        if (f != this && !f->m_disabledByModal) {
            f->m_disabledByModal = true;
            disabled.push_back(f);
        }
    TCustomForm* previous = Screen->ActiveForm();
    TCursor savedCursor = Screen->Cursor();
    Screen->SetCursor(crDefault);
    m_formState << fsModal;
    // Runs however the loop is left, by an exception too. The other forms are enabled before this
    // one hides, so that one of them can become active. Any of them may have been freed meanwhile,
    // hence the checks for live components.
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
    // Clears a result left from an earlier run or set during OnShow; from here on, what act, the
    // handlers or the loop set counts.
    m_modalResult = mrNone;
    if (act)
        act(this);
    // Set when the service was told that nothing can happen any more; a
    // second stall in a row (the form refused to close) ends the loop.
    bool stalled = false;
    for (;;) {
        KW_ASSERT(m_formState.Contains(fsModal), "a form stays modal while its loop runs");
        // Checked at each pass, so a terminating application cancels its nested dialogs one after
        // the other. CloseModal still asks the form.
        if (Application->Terminated())
            m_modalResult = mrCancel;
        if (m_modalResult != mrNone) {
            CloseModal();
            // CloseModal puts mrNone back when the form refuses to close, and the loop goes on.
            if (m_modalResult != mrNone)
                break;
        }
        // Queued messages come first; the loop waits for the display once the queue is empty and a
        // user is there. Any progress clears the stall.
        if (Application->ProcessMessage() || (WindowBackend().Interactive() && WindowBackend().ProcessEvents(true))) {
            stalled = false;
            continue;
        }
        if (stalled) {
            // Leaves without CloseModal: the form had its chance after the first stall, and asking
            // it again could go on for ever.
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
        // caNone is the answer until CloseQuery agrees; then OnClose starts from caHide. With mrOk
        // chosen and OnCloseQuery refusing, the result goes back to mrNone and the dialog stays
        // open.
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
        // A handler that raises counts as a refusal: the error is reported and the form stays
        // open.
        m_modalResult = mrNone;
        Application->HandleException(this);
    }
}

// ---------------------------------------------------------------------------
// Activation and focus

void TCustomForm::DoActivation(bool active)
{
    // Keeps OnActivate and OnDeactivate to real changes.
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        m_formState << fsActivated;
        // With no control chosen, the first one in tab order becomes the active one.
        if (!m_activeControl)
            m_activeControl = FindNextControl(nullptr, true, true, false);
        // OnActivate runs before the focus moves, so it comes ahead of the CM_ENTER of the active
        // control.
        Perform(CM_ACTIVATE);
        SetWindowFocus();
    } else {
        // Neither focus pointer is touched, so the form returns to the same control later, and
        // SetFocusedControl sends no second CM_ENTER for it.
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
    // Without an active control the form itself holds the focus.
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
    // Null is allowed and means no active control. Otherwise the control has to be on this form
    // and not the form itself. While loading it need not be focusable yet, since its parents may
    // still be hidden or unfinished.
    if (control && !(control != this && GetParentForm(control) == this && (loading || control->CanFocus())))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    // The choice is just remembered; DoActivation moves the focus there when the form becomes
    // active.
    if (!m_active || loading) {
        m_activeControl = control;
        return;
    }
    TWinControl* previous = m_activeControl;
    m_activeControl = control;
    // A focus change that fails keeps the control that was active.
    TScopeExit failed([this, control, previous] {
        // Put back only if the failed control is still the active one, so a choice made by a
        // handler in between stands.
        if (m_activeControl == control)
            m_activeControl = previous;
    });
    SetWindowFocus();
    failed.Dismiss();
}

void TCustomForm::FocusControl(TWinControl* control)
{
    // Read before the change: on an inactive form SetActiveControl merely stores the control, and
    // SetFocus then activates the form, which focuses it.
    bool wasActive = m_active;
    SetActiveControl(control);
    if (!wasActive)
        SetFocus();
}

bool TCustomForm::SetFocusedControl(TWinControl* control)
{
    if (ComponentState().Contains(csDestroying) || control == m_focusedControl)
        return false;
    // Numbers this change. A CM_EXIT or CM_ENTER handler that moves the focus raises the count,
    // and the change it interrupted sees the difference and gives up without undoing the newer
    // one.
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
    // Going from an edit in panel A to one in panel B, CM_EXIT goes to the edit and then to A. It
    // stops at the form, which contains both.
    while (m_focusedControl && !m_focusedControl->ContainsControl(control)) {
        TWinControl* leaving = m_focusedControl;
        leaving->Perform(CM_EXIT);
        if (count != m_focusCount) {
            refused.Dismiss(); // a handler moved the focus on: that stands
            return false;
        }
        // Moves up after the exit has gone through, so an exit that raises has not yet given up
        // the focus.
        m_focusedControl = leaving->Parent();
    }
    refused.Dismiss();
    // Enters from below that container down to the control. An enter that
    // raises leaves the focus on the control it reached.
    while (m_focusedControl != control) {
        // Climbs from the control to the ancestor just below the focused container. With B and its
        // edit to enter from the form, this finds B in the first round and the edit in the second.
        // With nothing focused yet, it climbs to the form itself.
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
    // While the form is being destroyed the pointers are just cleared; no exit or enter messages
    // go to controls that are on their way out.
    if (ComponentState().Contains(csDestroying)) {
        if (control->ContainsControl(m_focusedControl))
            m_focusedControl = nullptr;
        if (control->ContainsControl(m_activeControl))
            m_activeControl = nullptr;
        return;
    }
    // A control being removed gets no CM_EXIT: the focus is set on its parent directly, and a
    // change that follows starts from there.
    if (removing && control->ContainsControl(m_focusedControl))
        m_focusedControl = control->Parent();
    // On an active form this moves the focus to the form, sending the exits of the containers in
    // between.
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
    // The menus are reached through a hook, which may be unset; shortcuts then end with
    // OnShortCut.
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
            // Tab goes forward and Shift+Tab back. Ctrl+Tab leaves the switch and is broadcast to
            // the controls, like keys with Alt.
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
            // Arrow keys move among the controls of the active control's parent, and the last
            // argument lets them reach controls that Tab would skip. Without an active control the
            // arrow has no effect here and is not broadcast either.
            if (m_activeControl && m_activeControl->Parent()) {
                m_activeControl->Parent()->SelectNext(m_activeControl, key.CharCode() == VK_RIGHT || key.CharCode() == VK_DOWN, false);
                key.SetResult(1);
            }
            return;
        default:
            break;
        }
    }
    // Offers the remaining keys, such as Enter and Escape, to the controls, where a button can
    // answer them.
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
    // The frame widths depend on the style just stored, so the children are laid out again even
    // though the outer bounds are the same.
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
    // A hidden form is not reported; the back end hears of it with FormShown.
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
    // A sizeable form of 320 by 240 has a client area of 312 by 213: 4 pixels of frame on each
    // side and 19 of caption. A form smaller than its frame gets an empty area, not a negative
    // one.
    return Rect(0, 0, std::max(0, Width() - 2 * FrameWidth()), std::max(0, Height() - 2 * FrameWidth() - CaptionHeight()));
}

TPoint TCustomForm::ClientOrigin() const
{
    // Goes with ClientRect: the client area of a sizeable form at 0,0 begins at 4,23 on the
    // screen.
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
    // Compared before the inherited call, which overwrites the old bounds, so setting the same
    // bounds again does not trouble the back end.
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
        // A handle names the control to focus, and one on another form is ignored. Otherwise the
        // focus goes to the next or previous control from the active one.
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
            // Posted again at each turn while the form is modal; the mrCancel set above brings the
            // loop to its end. If the form refuses to close, the next turn cancels anew.
            Release();
            return;
        }
        // The form no longer exists after this, so nothing of it may be touched before returning.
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
        // WParam carries a pointer to the canvas to paint on; OnPaint is called from inside
        // PaintWith, while the form's own canvas is in use for that painting.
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
    // Properties are registered with their setters, so a value written by name meets the same
    // rules as one set in code: ActiveControl still refuses a control of another form, and a new
    // WindowState reaches the back end of a visible form.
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
