#pragma once
// The code page of a user interface as one typed value, and the interface
// code page the process keeps.
//
// A configuration names code pages as texts ("936", "950", "437"). Such a
// text is read once, by TCodePage::Parse; from then on the code page is
// handed on and compared as a value, never as a text:
//
//   TCodePage ui = TCodePage::Parse(ini->ReadString("CodePage", "UICodePage", "936"));
//   if (ui == TCodePage::BIG5) ...
//   SetInterfaceCodePage(ui);   // the host, once, before it shows a window

#include "platform/rtl/CodePage.h"

#include <optional>

class TCodePage {
public:
    static const TCodePage GB;      // 936, Simplified Chinese
    static const TCodePage BIG5;    // 950, Traditional Chinese
    static const TCodePage English; // 437

    constexpr TCodePage() = default;
    constexpr explicit TCodePage(int number) : m_number(number) {}
    // The number a text holds, blanks around it ignored; a text that is no
    // number gives the code page 0, which names no language.
    static TCodePage Parse(const AnsiString& text);
    // The system ANSI code page as a configuration takes it: itself when it
    // is 936 or 950, else 437.
    static TCodePage System();

    constexpr int Number() const { return m_number; }
    // The number as text ("950"), for what is handed on as text (a server
    // call's argument, a line of output).
    AnsiString Text() const;
    // True for 936 and 950: the program's texts can be shown in it.
    constexpr bool IsChinese() const { return m_number == CodePages::GB || m_number == CodePages::BIG5; }
    // The ANSI code page the texts of an interface in this code page are
    // in: its own for 936 and 950, else the system's.
    int AnsiCodePage() const;

    constexpr bool operator==(const TCodePage&) const = default;

private:
    int m_number = CodePages::GB;
};

inline constexpr TCodePage TCodePage::GB{CodePages::GB};
inline constexpr TCodePage TCodePage::BIG5{CodePages::BIG5};
inline constexpr TCodePage TCodePage::English{CodePages::OEM_US};

// The code page of the user interface, kept for the process as the system
// code page is. Where the program's texts meet the display (typed and pasted
// text, window titles, the platform's own dialog texts) they are in its
// AnsiCodePage. The host sets it once from its client configuration before
// it shows a window; until then, and after a reset to nothing, it is the
// system's (TCodePage::System()).
TCodePage InterfaceCodePage();
void SetInterfaceCodePage(std::optional<TCodePage> codePage);
