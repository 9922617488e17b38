#include "platform/ui/core/WindowInput.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Menus.h"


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
    // A started drag takes the moves and the release: the control under
    // the mouse hears of the drag, not of the mouse.
    if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) {
        TPoint over = p;
        TControl* under = HitTest(form, over);
        if (msg == WM_MOUSEMOVE ? detail::DragMouseMove(under, over) : detail::DragMouseUp(under, over)) {
            if (msg == WM_LBUTTONUP)
                SetCaptureControl(nullptr);
            return;
        }
    }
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
    AnsiString bytes = WideToAnsi(text, InterfaceCodePage().AnsiCodePage());
    for (int i = 1; i <= bytes.Length(); ++i)
        KeyPress(form, bytes[i]);
}

void WindowInput::MouseDown(TCustomForm* form, TMouseButton button, TShiftState shift, int x, int y)
{
    // A press beside the shown menus closes them, and that is all it does.
    if (form && IsLiveComponent(form) && DismissMenusFor(form))
        return;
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
