#pragma once
// Private to platform/ui: the handle registry and the queue of posted
// messages behind SendMessage, PostMessage and the message loop.

#include "platform/ui/core/Messages.h"

class TWinControl;

namespace detail {

struct TPostedMessage {
    HWND Handle = 0;
    unsigned Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
};

// Handles are numbers counted up from 1 and never given out twice.
HWND NewHandle();
void RegisterHandle(HWND handle, TWinControl* control);
void UnregisterHandle(HWND handle);

// Takes the oldest posted message; false when the queue is empty.
bool TakePostedMessage(TPostedMessage& out);
int PostedMessageCount();

// Controls put themselves into the registry of live components.
void RegisterLive(const void* address, TComponent* component);
void UnregisterLive(const void* address);

} // namespace detail
