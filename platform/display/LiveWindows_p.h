#pragma once
// The live windows behind EnableLiveWindows, visible to this folder's tests:
// the window of a form and the translation of Qt's keyboard and mouse
// state into the platform's.

#include "platform/ui/core/Forms.h"

#include <Qt>

class QWindow;

namespace detail {

// The real window that mirrors a shown form; nullptr when it has none.
QWindow* LiveWindowOf(const TCustomForm* form);

// The virtual key of a Qt key (0 when the platform has none for it). Keys of
// the numeric keypad, with Qt::KeypadModifier, are the VK_NUMPAD keys.
WORD VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// The shift state of modifiers and held mouse buttons.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

} // namespace detail
