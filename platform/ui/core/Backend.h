#pragma once
// The seam between the headless visual layer and a display.
//
// The layer runs without any display: forms are shown, focused, painted and
// closed as plain objects. A display back end (platform/display) registers a
// TWindowBackend at run time to mirror the shown top-level forms as real
// windows. The layer tells it what changed; every method does nothing by
// default, so a back end overrides only what it needs. The back end feeds
// the real mouse and keyboard back through the functions of namespace
// WindowInput (WindowInput.h), and paints a form with TWinControl::PaintTo(canvas).
//
//   class TQtWindows : public TWindowBackend { ... };
//   static TQtWindows windows;
//   SetWindowBackend(&windows);          // nullptr puts the headless one back
//   for (TCustomForm* f : ShownForms()) f->PaintTo(rasterCanvas);
//   WindowInput::KeyDown(form, VK_F2, {});

#include "platform/ui/core/Messages.h"
#include "platform/ui/core/WindowInput.h"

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
    // The platform's timers: after milliseconds, and again every as many
    // until stopped, control hears WM_TIMER with the id in WParam. Starting
    // a running timer restarts it with the new time. A control stops its
    // timers before it goes. The headless back end has no clock: its
    // timers never fire.
    virtual void StartTimer(TControl* /*control*/, unsigned /*id*/, int /*milliseconds*/) {}
    virtual void StopTimer(TControl* /*control*/, unsigned /*id*/) {}
};

// The registered back end (never null: a do-nothing one when none is set).
TWindowBackend& WindowBackend();
// Registers the back end (not owned); nullptr puts the do-nothing one back.
void SetWindowBackend(TWindowBackend* backend);

// The shown top-level forms, bottom-most first (the active one is last).
std::vector<TCustomForm*> ShownForms();
