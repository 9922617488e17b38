/*
 * Converts text between GB and BIG5 bytes with two tables read from a mapping file, and goes
 * through Unicode and the system's code pages for characters the tables do not give. The tables
 * are one shared state: a conversion that finds its table empty loads both, and clearing them
 * makes the next conversion load again. Each conversion walks the text, computes a table index
 * from a character's lead and trail bytes and writes the word found there. The index functions and
 * the order of lines in the mapping file must therefore agree.
 */
#include "host/Language_Convert.h"

#include "host/HalvernINI.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"

#include <vector>

namespace {

struct TLanguageTables {
    Variant BIG5;
    Variant GB;
    int BIG5Count = 0;
    int GBCount = 0;
    AnsiString Folder; // where the mapping file was found
};

TLanguageTables& Tables()
{
    static TLanguageTables tables;
    return tables;
}

// The value of a mapping line: after the first "=", up to a further "=".
AnsiString MappingValue(const AnsiString& line)
{
    // Without any "=", Pos gives 0 and the whole line is taken as the value.
    AnsiString value = line.SubString(line.Pos("=") + 1, line.Length());
    const int end = value.Pos("=");
    return end > 0 ? value.SubString(1, end - 1) : value;
}

// An entry's index is its line's place in the range, not anything in the line's key, so moving a
// line in the file changes which character it maps.
Variant MakeTable(const std::vector<AnsiString>& lines, size_t first, size_t count)
{
    Variant table = VarArrayCreate({0, static_cast<int>(count) - 1}, varInteger);
    for (size_t k = 0; k < count; ++k)
        table.PutElement(Variant(static_cast<int>(HexText4ToWord(MappingValue(lines[first + k])))),
                         {static_cast<int>(k)});
    return table;
}

int Entry(const Variant& table, int index) { return table.GetElement({index}).AsInteger(); }

// Unsigned, so that comparisons with 0x80 and above hold even where char is signed. Indexes start
// at 1.
unsigned char Byte(const AnsiString& s, int index) { return s.ByteAt(index); }

} // namespace

const Variant& BIG5Table() { return Tables().BIG5; }
const Variant& GBTable() { return Tables().GB; }

void ClearLanguageTables() { Tables() = TLanguageTables(); }

void LoadLanguageTables()
{
    AnsiString folder;
    {
        TOwned<THalvernIniC> ini = MakeOwned<THalvernIniC>();
        folder = ini->ClientPath;
    }
    AnsiString file = folder + "Language";
    if (!FileExists(file)) {
        folder = IncludeTrailingPathDelimiter(ExtractFilePath(ExeName()));
        file = folder + "Language";
        if (!FileExists(file)) {
            // The tables stay as they were. If they are empty, conversions still work through the
            // code pages, and each one tries to load the file again.
            ShowMessage("Can't find file Language !!");
            return;
        }
    }

    std::vector<AnsiString> lines;
    size_t big5Count = 0, gbCount = 0;
    {
        TOwned<TStringList> text = MakeOwned<TStringList>();
        text->LoadFromFile(file);
        for (int i = 0; i < text->Count(); ++i) {
            const AnsiString line = text->Strings(i);
            // Section headers and blank lines take no index.
            if (line.SubString(1, 1) == "[" || line.Trim().IsEmpty())
                continue;
            lines.push_back(line);
            if (line.SubString(1, 4) == "BIG5")
                ++big5Count;
            else if (line.SubString(1, 2) == "GB")
                ++gbCount;
        }
    }
    // Both tables are made before either is kept, so a bad value leaves no
    // half-loaded table behind.
    TLanguageTables loaded;
    // The split is by position: with 2 BIG5 and 3 GB lines, entries 0 and 1 go to BIG5 and 2 to 4
    // to GB. The file must hold all BIG5 lines first, then the GB lines, with any other lines
    // after them.
    loaded.BIG5 = MakeTable(lines, 0, big5Count);
    loaded.GB = MakeTable(lines, big5Count, std::min(gbCount, lines.size() - big5Count));
    loaded.BIG5Count = static_cast<int>(big5Count);
    loaded.GBCount = VarArrayHighBound(loaded.GB, 1) + 1;
    loaded.Folder = folder;
    Tables() = std::move(loaded);
}

// Numbers the pairs in four consecutive blocks, starting at 0, 8178, 14290 and 22535, and gives -1
// outside them. B9 AB lies in the first: 24 * 94 + 10 = 2266. The first block ends at F7 FE, 86 *
// 94 + 93 = 8177, just before the second begins. Leads AA to AF leave a gap in it, which the
// mapping file has to fill to keep later entries in place.
int GBIndex(const AnsiString& pair)
{
    if (pair.Length() < 2)
        return -1;
    const int l = Byte(pair, 1), t = Byte(pair, 2);
    if (((l >= 0xA1 && l <= 0xA9) || (l >= 0xB0 && l <= 0xF7)) && t >= 0xA1 && t <= 0xFE)
        return (l - 0xA1) * 94 + (t - 0xA1);
    if (l >= 0x81 && l <= 0xA0 && t >= 0x40 && t <= 0xFE)
        return 8178 + (l - 0x81) * 191 + (t - 0x40);
    if (l >= 0xAA && l <= 0xFE && t >= 0x40 && t <= 0xA0)
        return 14290 + (l - 0xAA) * 97 + (t - 0x40);
    if (l >= 0xA8 && l <= 0xA9 && t >= 0x40 && t <= 0xA0)
        return 22535 + (l - 0xA8) * 97 + (t - 0x40);
    return -1;
}

// Each lead byte has 157 places: 63 for trails 40 to 7E, then 94 for A1 to FE. A4 40 gives 3 * 157
// = 471 and A4 A1 gives 471 + 63 = 534. A lead below A1 gives a negative index, so callers must
// test for more than -1.
int BIG5Index(const AnsiString& pair)
{
    if (pair.Length() < 2)
        return -1;
    const int l = Byte(pair, 1), t = Byte(pair, 2);
    if (t >= 0x40 && t <= 0x7E)
        return (l - 0xA1) * 157 + (t - 0x40);
    if (t >= 0xA1 && t <= 0xFE)
        return (l - 0xA1) * 157 + 63 + (t - 0xA1);
    return -1;
}

// Wider than what GBIndex covers: a trail below 40 passes here, gets index -1 and is left to the
// code page conversion.
bool IsGBPair(const AnsiString& text) { return text.Length() >= 2 && Byte(text, 1) >= 0x81 && Byte(text, 2) != 0x7F; }

bool IsBIG5Pair(const AnsiString& text)
{
    if (text.Length() < 2 || Byte(text, 1) < 0x80)
        return false;
    const int t = Byte(text, 2);
    return (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE);
}

std::uint16_t HexText4ToWord(const AnsiString& value)
{
    // The first character of the value is skipped and the next four are the digits; anything after
    // them is ignored. Lower-case or missing digits raise EConvertError.
    const AnsiString digits = value.SubString(2, 4);
    std::uint16_t code = 0;
    for (int i = 1; i <= 4; ++i) {
        const char c = i <= digits.Length() ? digits[i] : '\0';
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            throw EConvertError(Format("'%s' is not a valid hexadecimal code", {digits}));
        code = static_cast<std::uint16_t>(code << 4 | d);
    }
    return code;
}

AnsiString WordToDBCS(std::uint16_t code)
{
    AnsiString s;
    s += static_cast<char>(code >> 8);
    s += static_cast<char>(code & 0xFF);
    return s;
}

char16_t CharFromCodePage(int codePage, const AnsiString& text)
{
    const WideString w = AnsiToWide(text, codePage);
    // Only the first UTF-16 unit is used; 0 stands for no character, and CharToCodePage turns it
    // into an empty string.
    return w.IsEmpty() ? u'\0' : w[1];
}

AnsiString CharToCodePage(int codePage, char16_t ch)
{
    if (ch == 0)
        return {};
    return WideToAnsi(WideString(std::u16string(1, ch)), codePage).SubString(1, 2);
}

AnsiString GBToBIG5Text(const AnsiString& text)
{
    if (GBTable().IsEmpty())
        LoadLanguageTables();
    const TLanguageTables& tables = Tables();
    AnsiString result;
    int i = 1;
    while (i <= text.Length()) {
        // A single byte of 80 has a two-byte counterpart in BIG5, so it is handled before pairs
        // are looked at; BIG5ToGBText maps it back.
        if (Byte(text, i) == 0x80) {
            result += "\xA3\xE1";
            ++i;
            continue;
        }
        const AnsiString pair = text.SubString(i, 2);
        if (!IsGBPair(pair)) {
            // Single-byte characters, and a lead byte left alone at the end of the text, are
            // copied unchanged.
            result += pair.SubString(1, 1);
            ++i;
            continue;
        }
        AnsiString candidate;
        const int index = GBIndex(pair);
        if (index >= 0 && index < tables.GBCount)
            candidate = WordToDBCS(static_cast<std::uint16_t>(Entry(tables.GB, index)));
        // An entry of 0000 becomes two zero bytes, which Trim removes, so it counts as unmapped
        // just like an index outside the table.
        if (candidate.Trim().IsEmpty())
            candidate = CharToCodePage(CodePages::BIG5, CharFromCodePage(CodePages::GB, pair));
        result += candidate;
        i += 2;
    }
    return result;
}

AnsiString BIG5ToGBText(const AnsiString& text)
{
    if (BIG5Table().IsEmpty())
        LoadLanguageTables();
    const TLanguageTables& tables = Tables();
    AnsiString result;
    int i = 1;
    while (i <= text.Length()) {
        const AnsiString pair = text.SubString(i, 2);
        if (!IsBIG5Pair(pair)) {
            result += pair.SubString(1, 1);
            ++i;
            continue;
        }
        AnsiString candidate;
        // Can be negative for leads 80 to A0, which IsBIG5Pair accepts; the check below sends
        // those to the code page conversion.
        const int index = BIG5Index(pair);
        if (index >= 0 && index < tables.BIG5Count)
            candidate = pair == "\xA3\xE1" ? AnsiString("\x80")
                                           : WordToDBCS(static_cast<std::uint16_t>(Entry(tables.BIG5, index)));
        if (candidate.Trim().IsEmpty())
            candidate = CharToCodePage(CodePages::GB, CharFromCodePage(CodePages::BIG5, pair));
        result += candidate;
        i += 2;
    }
    return result;
}
