#pragma once
// ZIVAZAzevuroziU: the exception report, its daily log file, and the text
// scrambler of the host's server configuration file.
//
// The report log is one file a day, <root>\Log\Alert_ZIVAZAzevurozi_<YYYYMMDD>.log,
// whose lines read "[<short date> <long time>] text". The root is the
// host's client path, else its server path, else the temporary folder.
//
//   try { ... } catch (const Exception& e) { ReportException(&e, "LoadConfig", "config unreadable"); }
//
// The scrambler is the file format of the passwords that HalvernS.ini holds:
// a keyless bit rotation written as hexadecimal. It hides nothing from anyone
// who has this code, so it is no protection; this module reads no password
// through it (see HalvernINI.h).

#include "platform/rtl/AnsiString.h"

#include <cstdint>

class Exception;

// What UnscrambleText answers for a scrambled text that is no hexadecimal.
extern const char* const PasswordErrorMarker;

// Appends one line to today's report log; False when it could not be
// written. Never raises.
bool AppendAlertLine(const AnsiString& text);
// The root folder of the report log.
AnsiString GetLogRoot();
// Writes a report of the exception (which may be absent): a header naming
// where it happened, the exception's class and message, and the programmer's
// message when there is one.
void ReportException(const Exception* e, const AnsiString& where, const AnsiString& programmerMessage);

// Two lower-case hexadecimal digits per byte, each byte rotated right by its
// 1-based position mod 8; an empty text is scrambled as a fixed marker.
AnsiString ScrambleText(const AnsiString& text);
// The inverse; a trailing odd digit is ignored. A text that is no hexadecimal
// answers PasswordErrorMarker and writes an exception report.
AnsiString UnscrambleText(const AnsiString& hex);

// The eight bits of value rotated by count mod 8.
std::uint8_t RotateLeft8(std::uint8_t value, int count);
std::uint8_t RotateRight8(std::uint8_t value, int count);
