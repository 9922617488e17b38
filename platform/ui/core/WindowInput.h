#pragma once
// Real input: what a display back end (Backend.h) feeds into the layer from
// the real mouse and keyboard, one call per event, as a window procedure
// would get it.
//
//   WindowInput::KeyDown(form, VK_F2, {});
//   WindowInput::MouseDown(form, mbLeft, {}, 40, 12);

#include "platform/ui/core/Messages.h"

class TCustomForm;
class WideString;
struct TPoint;

// Entry points for real input. Coordinates are the form's client
// coordinates. Input to a form that a modal form disables is ignored.
// Exceptions raised by the handlers go to Application->HandleException, as
// they would from a window procedure.
namespace WindowInput {
// A key went down. Answers true when the key was used up as a shortcut or a
// dialog key (Tab, arrows, Enter, Escape), so no character follows it.
bool KeyDown(TCustomForm* form, WORD key, TShiftState shift);
void KeyUp(TCustomForm* form, WORD key, TShiftState shift);
// A character typed (one byte of the interface's code page; a double-byte
// character comes as its two bytes). With ssAlt in shift it is a menu
// character: it goes to the accelerators ("&x" captions).
void KeyPress(TCustomForm* form, char ch, TShiftState shift = {});
// Text from the display (an input method, a key's character): converted to
// the interface's code page (InterfaceCodePage) and typed byte by byte.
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
