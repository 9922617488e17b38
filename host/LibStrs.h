#pragma once
// LibStrs: the utility functions every unit of the module calls: padding and
// tokens, the date texts of the whole system, float rounding and comparison
// with fixed tolerances, hour:minute:second arithmetic, conversions between
// wide and ANSI text in a given code page, the Chinese captions of the
// standard dialog buttons, and the general alert log.
//
// Dates are stored as eight-character texts YYYYMMDD ("17530101" to
// "99991231"; an empty text means no date) and shown in one of five
// company-wide layouts (the system value SYS001) with a separator (SYS002):
//   1 yyyy/mm/dd   2 mm/dd/yyyy   3 dd/mm/yyyy
//   4 yy/mm/dd and 5 yyy/mm/dd, both with the Republic-of-China year (year - 1911)
//
//   AnsiString shown = DateToStrStyle(5, "/", EncodeDate(2024, 1, 5));  // "113/01/05"
//   AnsiString stored = DateTextToYYYYMMDD(shown, 5, "/");                // "20240105"
//   WriteAlertLog("knlBase-103", e.Message(), "D");
//
// Nothing here keeps state, shows a message or raises for bad input: what
// cannot be read gives 0, "0" or a default.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Variants.h"

#include <cstdint>

// Padding and tokens. Widths count bytes; a text at least that long is
// returned as it is (never cut).
AnsiString PadLeft(const AnsiString& text, int width, char pad = ' ');
AnsiString PadRight(const AnsiString& text, int width, char pad = ' ');
// The n-th (1-based) piece between separators; '' when n < 1 or there are
// fewer pieces. A separator never matches inside a double-byte character.
AnsiString GetToken(const AnsiString& text, const AnsiString& separator, int n);
// 0 for an empty text, else the number of separators + 1.
int TokenCount(const AnsiString& text, const AnsiString& separator);
// Answers the text before the first separator and leaves what follows it in
// text; without a separator answers the whole text and empties it.
AnsiString CutToken(AnsiString& text, const AnsiString& separator);
// At least width digits, zero-filled ("%.*d").
AnsiString IntToZeroStr(int width, std::int64_t value);

// Date texts. Only the first character of a display separator is used; an
// empty separator writes none.
// '' for the date value 0 or a layout outside 1-5.
AnsiString DateToStrStyle(int layout, const AnsiString& separator, TDateTime date);
// The same followed by " hh:nn:ss:zzz".
AnsiString DateTimeToStrStyle(int layout, const AnsiString& separator, TDateTime dateTime);
// Reads a date shown in the layout; 0 for a text that is no date.
TDateTime StrToDateStyle(const AnsiString& text, int layout, const AnsiString& separator);
// "YYYYMMDD" of a date shown in the layout, or "0" when it is no date. With
// an empty separator the text is read in the fixed columns of YYYYMMDD.
AnsiString DateTextToYYYYMMDD(const AnsiString& text, int layout, const AnsiString& separator);
// 0 unless the text is a valid YYYYMMDD date.
TDateTime YYYYMMDDToDate(const AnsiString& text);
// An empty text, or a YYYYMMDD date from 17530101 to 99991231.
bool IsValidYYYYMMDD(const AnsiString& text);
// Reads YYYYMMDDhhnnsszzz; a zero date part gives the time of day alone; 0
// when any part is invalid.
TDateTime StrToDateTime17(const AnsiString& text);

// Floats. Both go through the value's 15-digit decimal text first, so a value
// that prints as 2.675 rounds as 2.675.
// Rounds to the decimals, halves away from zero.
double RoundTo(double value, int decimals);
// 0 when the two differ by less than 1e-10, else 1 (a > b) or -1.
int CompareFloat(double a, double b);

// Durations.
// [seconds, text] of a + sign * b for two "h:mm:ss" texts (at least eight
// characters, digits and exactly two colons) and a sign of 1 or -1; anything
// else gives [0, "000:00:00"].
Variant AddHMS(const AnsiString& a, const AnsiString& b, int sign);
// "hhhh:mm:ss" with at least four hour digits, "-" in front when negative.
AnsiString SecondsToHMS(std::int64_t seconds);

// Small helpers.
Variant IIF(bool condition, const Variant& a, const Variant& b);
bool VarIsEmptyOrNull(const Variant& v);
// An order-by item reduced to its field: upper case, " ASC", " DESC" and all
// blanks removed.
AnsiString StripSortWords(const AnsiString& item);
// Replaces the first occurrence of oldText (case-sensitive, never inside a
// double-byte character) by newText and starts again, until oldText no longer
// occurs; nothing is replaced when the two are equal ignoring case. A newText
// that holds oldText, or one that keeps making it again, is put in once at
// each place of the original instead, so the call always ends. With trim the
// result is trimmed of blanks and control characters.
AnsiString ReplaceAll(const AnsiString& text, const AnsiString& oldText, const AnsiString& newText, bool trim);
// True only for exactly "127.0.0.1", the address of the in-process server.
bool IsLoopback(const AnsiString& address);

// Wide and ANSI text in a given code page (0 is the system code page). A code
// page this system cannot convert falls back to the system code page; the
// result ends at the first NUL. The runtime's own functions of these names
// raise for such a code page instead, so these live in their unit's
// namespace: LibStrs::WideToAnsi(text, 950).
namespace LibStrs {
AnsiString WideToAnsi(const WideString& text, int codePage);
WideString AnsiToWide(const AnsiString& text, int codePage);
} // namespace LibStrs
// Converts a string, or the wide-string elements of a one- or
// two-dimensional array (nested arrays of a one-dimensional array too);
// everything else is returned unchanged. A failure is written to the alert
// log and answers the input.
Variant VarWideToAnsi(const Variant& v, int codePage);
Variant VarAnsiToWide(const Variant& v, int codePage);

// The Chinese caption of a standard button name ("Yes" gives "是(&Y)"); the
// name is compared exactly, and any other name comes back unchanged.
AnsiString TranslateButtonCaption(const AnsiString& name);

// The alert log.
// Appends "[YYYY/MM/DD hh:nn:ss:zzz] message" (with the system's date and
// time separators) to <root>\Log\Alert_<tag>_<date>.log, where the root is
// GetHostRootPath() or else the executable's folder, and the date is today as
// YYYYMM for period "M", YYYY for "Y" and YYYYMMDD for any other period. A tag
// with a '.' names its own extension and gets no ".log". Characters of the tag
// that would lead out of the Log folder are written as '_'. False when the
// line could not be written; never raises.
bool WriteAlertLog(const AnsiString& tag, const AnsiString& message, const AnsiString& period);
// ClientPath of the host's registry key, else its ServerPath, else ''.
AnsiString GetHostRootPath();
