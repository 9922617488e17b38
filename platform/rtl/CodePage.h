#pragma once
// Code pages: the system ANSI code page and conversions between ANSI and wide
// text.
//
// The system ANSI code page is a process-wide setting (936 unless set), so a
// test can pin it. Conversions go through iconv. A byte sequence the code page
// does not define becomes '?' (U+003F), as the platform's conversion does by
// default; the Strict variants raise EConvertError instead.
//
// A code page may carry an extension: a table of extra byte pairs that is
// consulted before the code page itself (the system installs one for 950).

#include "platform/rtl/AnsiString.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace CodePages {
inline constexpr int GB = 936;     // Simplified Chinese
inline constexpr int BIG5 = 950;   // Traditional Chinese
inline constexpr int OEM_US = 437; // English
inline constexpr int UTF8 = 65001;
} // namespace CodePages

// The system ANSI code page (what the platform calls GetACP). 0 as a code page
// argument below means this one.
int GetACP();
void SetACP(int codePage);

// True for a code page iconv here can convert.
bool IsValidCodePage(int codePage);

// True when b starts a double-byte character in the code page.
bool IsLeadByte(unsigned char b, int codePage = 0);
// Number of bytes of the character that starts at 1-based index in s (1 or 2;
// a lead byte at the end counts as 1).
int CharLength(const AnsiString& s, int index, int codePage = 0);
// The byte length of a wide text once converted to the code page.
int ByteLength(const WideString& w, int codePage = 0);
// The largest prefix of s that fits into maxBytes without splitting a
// double-byte character.
AnsiString TruncateToBytes(const AnsiString& s, int maxBytes, int codePage = 0);

WideString AnsiToWide(const AnsiString& s, int codePage = 0);
AnsiString WideToAnsi(const WideString& w, int codePage = 0);
WideString AnsiToWideStrict(const AnsiString& s, int codePage = 0);
AnsiString WideToAnsiStrict(const WideString& w, int codePage = 0);

AnsiString Utf8ToAnsi(std::string_view utf8, int codePage = 0);
std::string AnsiToUtf8(const AnsiString& s, int codePage = 0);

// Text for the terminal or a log: in the character set of the locale the
// environment names (LC_ALL, LC_CTYPE, LANG), UTF-8 on a UTF-8 terminal; a
// character the set lacks becomes '?'.
std::string Utf8ToLocale(std::string_view utf8);
std::string AnsiToLocale(const AnsiString& s, int codePage = 0);

// True when no byte (character) lies above the ASCII range: every
// supported code page, and UTF-8, keeps such text as it is.
bool IsAscii(std::string_view bytes);
bool IsAscii(std::u16string_view chars);

// An extension of a code page's mapping between byte pairs and characters.
// Decode and Encode return false for what the extension does not define; the
// code page's own mapping then applies.
class TCodePageExtension {
public:
    virtual ~TCodePageExtension() = default;
    virtual bool Decode(unsigned char lead, unsigned char trail, char16_t& ch) const = 0;
    virtual bool Encode(char16_t ch, unsigned char& lead, unsigned char& trail) const = 0;
};

// Installs (or with nullptr removes) the extension of a code page.
void SetCodePageExtension(int codePage, std::shared_ptr<const TCodePageExtension> extension);
std::shared_ptr<const TCodePageExtension> CodePageExtension(int codePage);
