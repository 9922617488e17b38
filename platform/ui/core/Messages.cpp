/*
 * Routes window messages to controls and converts keys, shift states and mouse flags to and from
 * their packed forms. Three process-wide tables carry the state: handle to control, address to
 * live component, and the queue of posted messages. SendMessage looks up the handle and calls the
 * control at once, while PostMessage only appends to the queue, which TakePostedMessage empties
 * from the front. The tables have no lock, so they must be used from one thread.
 */
#include "platform/ui/core/Messages.h"

#include "platform/ui/core/Controls.h"
#include "platform/ui/core/MessageQueue_p.h"

#include <deque>
#include <unordered_map>

namespace {

// Built on first use, so a control registered during static initialization already finds the
// table.
std::unordered_map<HWND, TWinControl*>& Handles()
{
    static std::unordered_map<HWND, TWinControl*> handles;
    return handles;
}

std::unordered_map<const void*, TComponent*>& LiveComponents()
{
    static std::unordered_map<const void*, TComponent*> live;
    return live;
}

std::deque<detail::TPostedMessage>& Queue()
{
    static std::deque<detail::TPostedMessage> queue;
    return queue;
}

// Stays 0 until the first handle is given out, which leaves 0 free to mean "no window".
HWND g_lastHandle = 0;

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

} // namespace

// Shortcuts and characters

TShortCut ShortCut(WORD key, TShiftState shift)
{
    // The modifiers live in the high byte, so a key reaching into it would be misread: 0x4041
    // would look like Ctrl+A.
    if (key & 0xFF00)
        return scNone;
    TShortCut sc = key;
    if (shift.Contains(ssShift))
        sc |= scShift;
    if (shift.Contains(ssCtrl))
        sc |= scCtrl;
    if (shift.Contains(ssAlt))
        sc |= scAlt;
    return sc;
}

// Undoes ShortCut: 0x4046 gives 'F' and Ctrl.
void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift)
{
    key = shortCut & 0x00FF;
    shift = {};
    if (shortCut & scShift)
        shift << ssShift;
    if (shortCut & scCtrl)
        shift << ssCtrl;
    if (shortCut & scAlt)
        shift << ssAlt;
}

char KeyToChar(WORD key, TShiftState shift)
{
    if (key >= 'A' && key <= 'Z') {
        // Ctrl+F gives 6. With Alt held as well, the key counts as a plain letter.
        if (shift.Contains(ssCtrl) && !shift.Contains(ssAlt))
            return static_cast<char>(key - 'A' + 1);
        return static_cast<char>(shift.Contains(ssShift) ? key : key + 32);
    }
    // Comes after the letters, so Ctrl silences the digits and the keys below but not Ctrl+letter.
    if (shift.Contains(ssCtrl))
        return 0;
    if (key >= '0' && key <= '9')
        return static_cast<char>(key);
    switch (key) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 27;
    case VK_TAB: return '\t';
    case VK_BACK: return 8;
    default: return 0;
    }
}

bool IsAccel(WORD ch, const char* caption)
{
    if (!caption)
        return false;
    for (const char* p = caption; *p; ++p) {
        if (*p != '&')
            continue;
        // Steps onto the character after the "&". For "&&" the loop then moves past both, so in
        // "A&&B&C" the accelerator is C.
        ++p;
        if (*p == '&')
            continue; // "&&" is a literal ampersand
        // A trailing "&" has to stop here, or the loop's own increment would step past the
        // terminator.
        if (!*p)
            return false;
        // The first real marker decides; later ones are not looked at.
        return Upper(*p) == Upper(static_cast<char>(ch));
    }
    return false;
}

TShiftState TWMMouse::Shift() const
{
    TShiftState s;
    unsigned k = Keys();
    if (k & MK_SHIFT)
        s << ssShift;
    if (k & MK_CONTROL)
        s << ssCtrl;
    if (k & MK_ALT)
        s << ssAlt;
    if (k & MK_LBUTTON)
        s << ssLeft;
    if (k & MK_RBUTTON)
        s << ssRight;
    if (k & MK_MBUTTON)
        s << ssMiddle;
    if (k & MK_DOUBLE)
        s << ssDouble;
    return s;
}

WPARAM TWMMouse::MakeKeys(TShiftState shift)
{
    WPARAM k = 0;
    if (shift.Contains(ssShift))
        k |= MK_SHIFT;
    if (shift.Contains(ssCtrl))
        k |= MK_CONTROL;
    if (shift.Contains(ssAlt))
        k |= MK_ALT;
    if (shift.Contains(ssLeft))
        k |= MK_LBUTTON;
    if (shift.Contains(ssRight))
        k |= MK_RBUTTON;
    if (shift.Contains(ssMiddle))
        k |= MK_MBUTTON;
    if (shift.Contains(ssDouble))
        k |= MK_DOUBLE;
    return k;
}

TShiftState TWMMouseWheel::Shift() const
{
    // TWMMouse needs a message it can refer to, so the low half of WParam is put into a local one.
    TMessage keys{0, Keys(), 0, 0};
    return TWMMouse(keys).Shift();
}

WPARAM TWMMouseWheel::MakeWParam(TShiftState shift, int wheelDelta)
{
    // Narrowing to 16 bits first keeps a negative turn out of the bits above 31: -120 becomes
    // 0xFF88, which WheelDelta reads back as -120.
    return TWMMouse::MakeKeys(shift) | static_cast<WPARAM>(static_cast<std::uint16_t>(wheelDelta)) << 16;
}

// Handles and delivery

HWND detail::NewHandle()
{
    return ++g_lastHandle;
}

// The table does not own the control, so the handle must be unregistered before the control goes
// away.
void detail::RegisterHandle(HWND handle, TWinControl* control)
{
    Handles()[handle] = control;
}

void detail::UnregisterHandle(HWND handle)
{
    Handles().erase(handle);
}

TWinControl* FindControl(HWND handle)
{
    auto it = Handles().find(handle);
    return it == Handles().end() ? nullptr : it->second;
}

LRESULT SendMessage(HWND handle, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    TWinControl* control = FindControl(handle);
    return control ? control->Perform(msg, wParam, lParam) : 0;
}

HWND FindWindow(const char* className, const char* windowName)
{
    HWND found = 0;
    for (const auto& [handle, control] : Handles()) {
        // The map has no order, so the lowest matching handle is kept; as handles count up, that
        // is the oldest window. Controls with a parent are not top-level and are passed over.
        if (control->Parent() || (found && found < handle) || control->WindowClassName() != AnsiString(className ? className : ""))
            continue;
        if (windowName && control->Caption() != AnsiString(windowName))
            continue;
        found = handle;
    }
    return found;
}

bool UpdateWindow(HWND handle)
{
    TWinControl* control = FindControl(handle);
    if (!control)
        return false;
    control->Update();
    return true;
}

bool PostMessage(HWND handle, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    if (!FindControl(handle))
        return false;
    // Queues the handle, not the control, so a control destroyed in the meantime is simply not
    // found on a later lookup.
    Queue().push_back({handle, msg, wParam, lParam});
    return true;
}

bool detail::TakePostedMessage(TPostedMessage& out)
{
    if (Queue().empty())
        return false;
    // Copied before the pop, which destroys the front element. An empty queue leaves out
    // untouched.
    out = Queue().front();
    Queue().pop_front();
    return true;
}

int detail::PostedMessageCount()
{
    return static_cast<int>(Queue().size());
}

// Live components

void detail::RegisterLive(const void* address, TComponent* component)
{
    LiveComponents()[address] = component;
}

void detail::UnregisterLive(const void* address)
{
    LiveComponents().erase(address);
}

void RegisterLiveComponent(TComponent* component)
{
    // Skipping null keeps a zero LParam from ever matching through this path.
    if (component)
        detail::RegisterLive(component, component);
}

void UnregisterLiveComponent(TComponent* component)
{
    detail::UnregisterLive(component);
}

bool IsLiveComponent(const void* address)
{
    return address && LiveComponents().count(address) != 0;
}

TComponent* ComponentFromLParam(LPARAM lParam)
{
    // Only the address is looked up; the value is not touched unless the
    // registry knows it as a live component.
    auto it = LiveComponents().find(reinterpret_cast<const void*>(lParam));
    // Returns the pointer stored at registration, not the cast LParam, so it is right even if the
    // registered address differs from the TComponent pointer.
    return it == LiveComponents().end() ? nullptr : it->second;
}
