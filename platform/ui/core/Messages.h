#pragma once
// Window messages: handles, message numbers, key codes, shift states and
// the message records the control tree dispatches.
//
// Messages never leave this process. Perform and SendMessage deliver them
// synchronously to a control's WndProc; PostMessage queues them until the
// message loop runs (TApplication::ProcessMessages, a modal loop). A handle
// is a number the control tree hands out; it is never reused, so a message
// posted to a control that is gone is dropped, never delivered elsewhere.
//
//   LRESULT r = SendMessage(form->Handle(), WM_USER + 10, 0, reinterpret_cast<LPARAM>(edit));
//   TComponent* asker = ComponentFromLParam(msg.LParam);   // nullptr unless live

#include "platform/rtl/Set.h"

#include <cstdint>

class TComponent;

using HWND = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WORD = std::uint16_t;
using TShortCut = std::uint16_t;

// ---------------------------------------------------------------------------
// Message numbers

enum : unsigned {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SHOWWINDOW = 0x0018,
    WM_SETCURSOR = 0x0020,
    WM_CANCELMODE = 0x001F,
    WM_NEXTDLGCTL = 0x0028,
    WM_COPYDATA = 0x004A,    // LParam: a COPYDATASTRUCT; WParam: the sender's window
    WM_CONTEXTMENU = 0x007B, // LParam: the screen point of the right click
    WM_GETDLGCODE = 0x0087,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_COMMAND = 0x0111,
    WM_TIMER = 0x0113,
    // A combo box's dropped list: its least width in WParam (the list is
    // never narrower than the box); both answer the list's width, or CB_ERR
    // for a box without a dropped list (csSimple).
    CB_GETDROPPEDWIDTH = 0x015F,
    CB_SETDROPPEDWIDTH = 0x0160,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_CAPTURECHANGED = 0x0215,
    // The first number free for a program's own messages. The look-up
    // request of the look-up controls is WM_USER + 10 (F2) to + 13 (F11).
    WM_USER = 0x0400,
};

inline constexpr LRESULT CB_ERR = -1;

// The control tree's own notifications (never sent by a window system).
enum : unsigned {
    CM_BASE = 0xB000,
    CM_ACTIVATE = CM_BASE + 0,
    CM_DEACTIVATE = CM_BASE + 1,
    CM_ENABLEDCHANGED = CM_BASE + 3,
    CM_COLORCHANGED = CM_BASE + 4,
    CM_FONTCHANGED = CM_BASE + 5,
    CM_PARENTFONTCHANGED = CM_BASE + 8,
    CM_PARENTCOLORCHANGED = CM_BASE + 9,
    CM_VISIBLECHANGED = CM_BASE + 11,
    CM_MOUSEENTER = CM_BASE + 12, // the mouse came over the control (or one of its children)
    CM_MOUSELEAVE = CM_BASE + 13, // the mouse left the control and its children
    CM_TEXTCHANGED = CM_BASE + 18,
    CM_ENTER = CM_BASE + 19,
    CM_EXIT = CM_BASE + 20,
    CM_DIALOGKEY = CM_BASE + 21, // WParam: key; Result 1 when a control took it
    CM_DIALOGCHAR = CM_BASE + 22, // WParam: character; Result 1 when an accelerator took it
    CM_SHOWINGCHANGED = CM_BASE + 23,
    CM_WANTSPECIALKEY = CM_BASE + 26,
    CM_SHOWHINTCHANGED = CM_BASE + 27,
    CM_PARENTSHOWHINTCHANGED = CM_BASE + 28,
    CM_CURSORCHANGED = CM_BASE + 31,
    CM_CONTROLLISTCHANGE = CM_BASE + 34,
    CM_RELEASE = CM_BASE + 33,   // posted by TCustomForm::Release
    CM_TABSTOPCHANGED = CM_BASE + 37,
    CM_MOUSEWHEEL = CM_BASE + 67, // WM_MOUSEWHEEL on its way from the focused control up to the form
};

// WM_GETDLGCODE answers: which of the dialog keys a control handles itself
// instead of letting the form use them for navigation and default buttons.
enum : unsigned {
    DLGC_WANTARROWS = 0x0001,
    DLGC_WANTTAB = 0x0002,
    DLGC_WANTALLKEYS = 0x0004, // Enter and Escape
    DLGC_WANTCHARS = 0x0080,   // plain characters are typed, not accelerators
};

// WM_SIZE kinds.
enum : unsigned { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// Mouse message WParam flags. MK_ALT is this layer's own: the state of the
// Alt key travels with the message instead of being asked of the keyboard.
enum : unsigned {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
    MK_ALT = 0x1000,
    MK_DOUBLE = 0x2000,
};

// ---------------------------------------------------------------------------
// Keys

enum : WORD {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_CANCEL = 0x03,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12, // Alt
    VK_PAUSE = 0x13,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_EXECUTE = 0x2B,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F5 = 0x74,
    VK_F6 = 0x75,
    VK_F7 = 0x76,
    VK_F8 = 0x77,
    VK_F9 = 0x78,
    VK_F10 = 0x79,
    VK_F11 = 0x7A,
    VK_F12 = 0x7B,
    // Letters and digits are their ASCII upper-case codes ('A', '0').
};

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Shortcuts: a key code with Shift, Ctrl and Alt bits, as menu items keep them.
enum : TShortCut { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0 };
TShortCut ShortCut(WORD key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift);

// The character a key gives with a shift state: letters (upper case with
// Shift), digits, space, Enter (13), Escape (27), Tab (9), Backspace (8);
// Ctrl with a letter gives the control character (Ctrl+A = 1). 0 when the
// key gives none.
char KeyToChar(WORD key, TShiftState shift);

// True when caption marks `ch` as its accelerator: "&x" with x equal to ch
// ignoring letter case ("&&" is a literal "&").
bool IsAccel(WORD ch, const char* caption);

// ---------------------------------------------------------------------------
// Message records

// A message as it travels: number, two parameters and the answer.
struct TMessage {
    unsigned Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// Typed views of a message for the handlers. They refer to the message, so
// a handler sets the answer (and a key handler may swallow the key) through
// the view.

// WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYS*, CM_DIALOGKEY, CM_DIALOGCHAR. The
// shift state travels in the upper bits of LParam (this layer's layout), so
// handlers never ask the keyboard.
struct TWMKey final {
    explicit TWMKey(TMessage& m) : Message(m) {}
    TMessage& Message;

    WORD CharCode() const { return static_cast<WORD>(Message.WParam); }
    void SetCharCode(WORD key) const { Message.WParam = key; }
    TShiftState Shift() const { return TShiftState::FromBits(static_cast<std::uint64_t>(Message.LParam) >> 16 & 0x7F); }
    void SetResult(LRESULT r) const { Message.Result = r; }

    static LPARAM MakeKeyData(TShiftState shift) { return static_cast<LPARAM>(shift.Bits() << 16); }
};

// Mouse messages: button flags in WParam, client coordinates in LParam as
// two signed 16-bit halves.
struct TWMMouse final {
    explicit TWMMouse(TMessage& m) : Message(m) {}
    TMessage& Message;

    unsigned Keys() const { return static_cast<unsigned>(Message.WParam); }
    int XPos() const { return static_cast<std::int16_t>(Message.LParam & 0xFFFF); }
    int YPos() const { return static_cast<std::int16_t>(Message.LParam >> 16 & 0xFFFF); }
    TShiftState Shift() const;
    void SetResult(LRESULT r) const { Message.Result = r; }

    static LPARAM MakePos(int x, int y)
    {
        return static_cast<LPARAM>(static_cast<std::uint16_t>(x) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16);
    }
    static WPARAM MakeKeys(TShiftState shift);
};

// WM_MOUSEWHEEL, CM_MOUSEWHEEL: the button flags in the low half of WParam,
// the turn in its high half (signed: WHEEL_DELTA per notch, positive when
// the wheel turns away from the user), the pointer's screen position in
// LParam. Result 1 when a control used the turn.
inline constexpr int WHEEL_DELTA = 120;

struct TWMMouseWheel final {
    explicit TWMMouseWheel(TMessage& m) : Message(m) {}
    TMessage& Message;

    unsigned Keys() const { return static_cast<unsigned>(Message.WParam & 0xFFFF); }
    int WheelDelta() const { return static_cast<std::int16_t>(Message.WParam >> 16 & 0xFFFF); }
    int XPos() const { return static_cast<std::int16_t>(Message.LParam & 0xFFFF); }
    int YPos() const { return static_cast<std::int16_t>(Message.LParam >> 16 & 0xFFFF); }
    TShiftState Shift() const;
    void SetResult(LRESULT r) const { Message.Result = r; }

    static WPARAM MakeWParam(TShiftState shift, int wheelDelta);
};

// WM_SIZE: the kind in WParam, the new client width and height in LParam.
struct TWMSize final {
    explicit TWMSize(TMessage& m) : Message(m) {}
    TMessage& Message;

    unsigned SizeType() const { return static_cast<unsigned>(Message.WParam); }
    int Width() const { return static_cast<int>(Message.LParam & 0xFFFF); }
    int Height() const { return static_cast<int>(Message.LParam >> 16 & 0xFFFF); }
};

// WM_NEXTDLGCTL: with LParam 0, WParam 0 asks for the next control and 1
// for the previous one; with LParam 1, WParam is the handle to focus.
struct TWMNextDlgCtl final {
    explicit TWMNextDlgCtl(TMessage& m) : Message(m) {}
    TMessage& Message;

    bool Previous() const { return Message.LParam == 0 && Message.WParam != 0; }
    bool ByHandle() const { return Message.LParam != 0; }
    HWND Handle() const { return static_cast<HWND>(Message.WParam); }
};

// WM_COPYDATA's record: a number of the sender's choosing and a block of
// bytes, valid only while the message is delivered.
struct COPYDATASTRUCT {
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;
};

// ---------------------------------------------------------------------------
// Delivery

// Synchronous delivery to the control behind the handle; 0 for a handle
// that is not (or no longer) a control's.
LRESULT SendMessage(HWND handle, unsigned msg, WPARAM wParam, LPARAM lParam);
// The top-level window whose window class (TWinControl::WindowClassName)
// is className and, unless windowName is nullptr, whose caption is
// windowName; the oldest such window, 0 when there is none. Only this
// process's windows exist to be found.
HWND FindWindow(const char* className, const char* windowName);
// Queues the message for the message loop; false for an unknown handle.
bool PostMessage(HWND handle, unsigned msg, WPARAM wParam, LPARAM lParam);
// Paints what is invalid in the window behind the handle now, without
// waiting for the message loop (the control's Update); false for an unknown
// handle.
bool UpdateWindow(HWND handle);

// The component a WM_USER-based message carries in LParam, when LParam is
// the address of a live component of this process; nullptr for any other
// value. The value is compared against the registry of live components and
// never dereferenced before that.
TComponent* ComponentFromLParam(LPARAM lParam);

// Components other than controls (which register themselves) that may
// travel in a message, such as menus, register here for their lifetime.
void RegisterLiveComponent(TComponent* component);
void UnregisterLiveComponent(TComponent* component);
bool IsLiveComponent(const void* address);
