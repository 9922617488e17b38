#pragma once
// The seam between the headless visual layer and a display.
//
// The layer runs without any display: forms are shown, focused, painted and
// closed as plain objects. A display back end (platform/display) registers a
// TWindowBackend at run time to mirror the shown top-level forms as real
// windows. The layer tells it what changed; every method does nothing by
// default, so a back end overrides only what it needs. The back end feeds
// the real mouse and keyboard back through the functions of namespace
// WindowInput, and paints a form with TWinControl::PaintTo(canvas).
//
//   class TQtWindows : public TWindowBackend { ... };
//   static TQtWindows windows;
//   SetWindowBackend(&windows);          // nullptr puts the headless one back
//   for (TCustomForm* f : ShownForms()) f->PaintTo(rasterCanvas);
//   WindowInput::KeyDown(form, VK_F2, {});

#include "platform/ui/core/Messages.h"

#include <vector>

class TCustomForm;
class TControl;
class WideString;
struct TPoint;

class TWindowBackend {
public:
    virtual ~TWindowBackend() = default;

    // A top-level form became visible (after OnShow), was hidden, or is
    // being freed, shown or not (its pointer is invalid afterwards: nothing
    // may paint it or send it input any more).
    virtual void FormShown(TCustomForm* /*form*/) {}
    virtual void FormHidden(TCustomForm* /*form*/) {}
    virtual void FormDestroying(TCustomForm* /*form*/) {}
    // Something on the form needs painting again: a control was invalidated,
    // moved, shown or hidden. Repaint the whole client area.
    virtual void FormInvalidated(TCustomForm* /*form*/) {}
    // The form's caption, position, size or window state changed.
    virtual void FormChanged(TCustomForm* /*form*/) {}
    // The form became the active one (it takes the keyboard).
    virtual void FormActivated(TCustomForm* /*form*/) {}
    // Screen->Cursor or the cursor of the control under the mouse changed.
    virtual void CursorChanged(int /*cursor*/) {}

    // True when a real user can answer: dialogs and modal forms nobody
    // scripted are then shown as windows and run by the modal loop.
    virtual bool Interactive() const { return false; }
    // Delivers pending real input through WindowInput. With wait, blocks
    // until something arrives. False when no input can ever come (the modal
    // loop then stops instead of hanging).
    virtual bool ProcessEvents(bool /*wait*/) { return false; }
};

// The registered back end (never null: a do-nothing one when none is set).
TWindowBackend& WindowBackend();
// Registers the back end (not owned); nullptr puts the do-nothing one back.
void SetWindowBackend(TWindowBackend* backend);

// The shown top-level forms, bottom-most first (the active one is last).
std::vector<TCustomForm*> ShownForms();

// Entry points for real input. Coordinates are the form's client
// coordinates. Input to a form that a modal form disables is ignored.
// Exceptions raised by the handlers go to Application->HandleException, as
// they would from a window procedure.
namespace WindowInput {
// A key went down. Answers true when the key was used up as a shortcut or a
// dialog key (Tab, arrows, Enter, Escape), so no character follows it.
bool KeyDown(TCustomForm* form, WORD key, TShiftState shift);
void KeyUp(TCustomForm* form, WORD key, TShiftState shift);
// A character typed (one byte of the system code page; a double-byte
// character comes as its two bytes). With ssAlt in shift it is a menu
// character: it goes to the accelerators ("&x" captions).
void KeyPress(TCustomForm* form, char ch, TShiftState shift = {});
// Text from an input method: converted to the system code page and typed
// byte by byte.
void Text(TCustomForm* form, const WideString& text);
void MouseDown(TCustomForm* form, TMouseButton button, TShiftState shift, int x, int y);
void MouseMove(TCustomForm* form, TShiftState shift, int x, int y);
// The mouse left the window: the controls it was over get CM_MOUSELEAVE.
void MouseLeave(TCustomForm* form);
void MouseUp(TCustomForm* form, TMouseButton button, TShiftState shift, int x, int y);
// The second press of a double click (it comes between a down/up pair and
// the last up, as on the platform).
void DblClick(TCustomForm* form, TMouseButton button, TShiftState shift, int x, int y);
// The wheel turned by wheelDelta (WHEEL_DELTA per notch, positive away from
// the user) with the pointer at point. It goes to the focused control and,
// while no control uses it, on to its parents up to the form.
void MouseWheel(TCustomForm* form, int wheelDelta, TShiftState shift, TPoint point);
// The window's close box or the window manager asked the form to close.
void CloseRequest(TCustomForm* form);
// The user made the window active, or resized it (new client size: one
// change of the bounds, so OnResize runs once).
void Activate(TCustomForm* form);
void Resize(TCustomForm* form, int clientWidth, int clientHeight);
// The window manager moved the window: its client area's corner is now at
// the screen point. The form's bounds follow and it gets WM_MOVE with that
// point in LParam (x in the low half, y in the high half).
void Move(TCustomForm* form, int clientLeft, int clientTop);
} // namespace WindowInput
