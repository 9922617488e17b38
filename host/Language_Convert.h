#pragma once
// Language_Convert: GB (code page 936) <-> BIG5 (code page 950) conversion of
// texts from the mapping file "Language" that comes with the host, for the
// texts of coded messages and the captions of their buttons.
//
// The file is found in the host's client folder, else in the executable's
// folder, and read on the first conversion; its two tables then serve until
// the library is unloaded. Characters the tables do not cover go through
// Unicode with the two code pages (the code-page-950 extension applies).
// A missing file shows "Can't find file Language !!" and leaves the tables
// empty, so every conversion looks (and tells) again.
//
//   AnsiString big5 = GBToBIG5Text(GB("是否继续?"));
//
// The file is lines "BIG5...=xHHHH" (all of them first, in BIG5-index order)
// and then "GB...=xHHHH" (in GB-index order); "[" lines and blank lines are
// skipped, and only a line's position gives its index.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Variants.h"

#include <cstdint>

AnsiString GBToBIG5Text(const AnsiString& text);
AnsiString BIG5ToGBText(const AnsiString& text);

// Finds and reads the mapping file into both tables. A value whose
// characters 2 to 5 are not four upper-case hexadecimal digits raises
// EConvertError and leaves the tables as they were.
void LoadLanguageTables();
// Empties both tables (the library's unload does this).
void ClearLanguageTables();
// The tables: arrays indexed from 0, Empty until loaded. BIG5Table entry i is
// the GB code of the BIG5 character of index i; GBTable entry i the BIG5 code
// of the GB character of index i; 0 means no mapping.
const Variant& BIG5Table();
const Variant& GBTable();

// The index of the character that starts the text (two bytes); -1 for a
// shorter text or a pair outside the code page's table layout.
int GBIndex(const AnsiString& pair);
int BIG5Index(const AnsiString& pair);
// At least two bytes, lead 81h or higher, trail not 7Fh.
bool IsGBPair(const AnsiString& text);
// At least two bytes, lead 80h or higher, trail in 40h-7Eh or A1h-FEh.
bool IsBIG5Pair(const AnsiString& text);

// Characters 2 to 5 of a mapping value as a 16-bit code (upper-case hex).
std::uint16_t HexText4ToWord(const AnsiString& value);
// The code as two bytes, high byte first.
AnsiString WordToDBCS(std::uint16_t code);
// The first character of the text decoded in the code page; 0 when nothing
// decodes.
char16_t CharFromCodePage(int codePage, const AnsiString& text);
// The bytes (at most two) the character encodes to in the code page; '' for 0.
AnsiString CharToCodePage(int codePage, char16_t ch);
