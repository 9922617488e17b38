/*
 * Turns a workbook held in memory into the bytes of an .xls file and puts them on disk in one
 * step. Bytes writes each sheet into its own buffer, which fills the shared style and string
 * tables, then writes the globals from those tables, patches in the sheet offsets and appends the
 * sheets. CompoundFileWithWorkbook wraps the result in 512-byte sectors with a directory and an
 * allocation table. TAtomicFile writes under a temporary name and renames it over the target, so
 * Open must come before Commit, and an unfinished file is removed by Discard.
 */
#include "platform/sheet/XlsFile.h"
#include "platform/rtl/ScopeGuards.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// The standard palette, indexes 8 to 63.
constexpr std::uint32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, //
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, //
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, //
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, //
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, //
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, //
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333, //
};

// Serves the error messages only; the file itself is written from the wide characters.
AnsiString Narrow(std::u16string_view s)
{
    return AnsiString(WideString(s));
}

// Folds a to z alone, which is enough to make "Sheet1" and "SHEET1" clash; other letters are
// compared as they are.
std::u16string Upper(std::u16string_view s)
{
    std::u16string r(s);
    for (char16_t& c : r)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return r;
}

// The length counts UTF-16 units, so a character above U+FFFF uses up two places.
void CheckSheetName(std::u16string_view name)
{
    if (name.empty() || name.size() > static_cast<std::size_t>(kXlsMaxSheetName) ||
        name.find_first_of(u":\\/?*[]") != std::u16string_view::npos)
        throw EConvertError("'" + Narrow(name) + "' is not a valid sheet name");
}

// Record writing

class TBytes {
public:
    // The wider writes all come down to this one, low byte first, so the output is little-endian
    // on every machine: U16(0x0809) gives 09 08.
    void U8(std::uint8_t v) { m_s.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }
    void U64(std::uint64_t v)
    {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void Zeros(std::size_t n) { m_s.append(n, '\0'); }
    void Raw(std::string_view b) { m_s.append(b); }
    // The characters of a text, one byte each when none is above U+00FF,
    // else two (the flag byte before them says which).
    void Chars(std::u16string_view s, bool compressed)
    {
        for (char16_t c : s) {
            if (compressed)
                U8(static_cast<std::uint8_t>(c));
            else
                U16(c);
        }
    }
    std::size_t Size() const { return m_s.size(); }
    const std::string& Str() const { return m_s; }
    std::string& Str() { return m_s; }
    // Overwrites four bytes in place, low byte first, and leaves the size alone. The bytes must
    // have been written already, as the position is not checked.
    void Patch32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    }

private:
    std::string m_s;
};

// An empty text counts as compressible and is written with flag 0 and no characters.
bool Compressible(std::u16string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 0xFF; });
}

// A text with a one-byte (fonts, sheet names) or two-byte length.
void UnicodeString(TBytes& b, std::u16string_view s, bool shortLength)
{
    // The length counts UTF-16 units and is cut to the width of its field, so for the short form
    // the caller has to keep the text within 255.
    if (shortLength)
        b.U8(static_cast<std::uint8_t>(s.size()));
    else
        b.U16(static_cast<std::uint16_t>(s.size()));
    const bool compressed = Compressible(s);
    b.U8(compressed ? 0x00 : 0x01);
    b.Chars(s, compressed);
}

// Record ids.
constexpr std::uint16_t rtDIMENSIONS = 0x0200, rtBLANK = 0x0201, rtNUMBER = 0x0203, rtBOOLERR = 0x0205,
                        rtEOF = 0x000A, rtDATEMODE = 0x0022, rtFONT = 0x0031, rtCONTINUE = 0x003C,
                        rtWINDOW1 = 0x003D, rtCODEPAGE = 0x0042, rtBOUNDSHEET = 0x0085, rtXF = 0x00E0,
                        rtSST = 0x00FC, rtLABELSST = 0x00FD, rtEXTSST = 0x00FF, rtWINDOW2 = 0x023E,
                        rtSTYLE = 0x0293, rtFORMAT = 0x041E, rtBOF = 0x0809;
// The most a record's body may hold.
constexpr std::size_t kMaxRecord = 8224;

// The header is the id and the body's length, two bytes each, which is why offsets elsewhere add
// 4. Nothing is split here: the caller keeps the body within kMaxRecord.
void Record(TBytes& out, std::uint16_t id, const TBytes& body)
{
    out.U16(id);
    out.U16(static_cast<std::uint16_t>(body.Size()));
    out.Raw(body.Str());
}

// The kind is 0x0005 for the workbook's globals and 0x0010 for a worksheet.
void Bof(TBytes& out, std::uint16_t kind)
{
    TBytes b;
    b.U16(0x0600); // BIFF8
    b.U16(kind);
    b.U16(0x0DBB); // build and year of the writer the readers expect
    b.U16(0x07CC);
    b.U32(0x00000000);
    b.U32(0x00000006);
    Record(out, rtBOF, b);
}

// Formats every reader knows by number; any other is written out, from 164.
struct TBuiltinFormat {
    // Compared character by character with a cell's format, so "0.00" finds number 2 while "0.000"
    // is treated as a custom format.
    std::u16string_view Text;
    std::uint16_t Index;
};
constexpr TBuiltinFormat kBuiltinFormats[] = {
    {u"General", 0}, {u"0", 1},      {u"0.00", 2},      {u"#,##0", 3}, {u"#,##0.00", 4},
    {u"0%", 9},      {u"0.00%", 10}, {u"0.00E+00", 11}, {u"@", 49},
};
constexpr std::uint16_t kFirstCustomFormat = 164;

// The tables of fonts, formats and cell formats that the cells use.
class TStyles {
public:
    // The cell format (XF) index of a cell.
    std::uint16_t CellXF(const TXlsCell& cell)
    {
        // Font and format are turned into numbers first, so cells that look alike share one XF.
        // Indexes 0 to 14 are the style formats and 15 the default, so the first new pair gets 16
        // and the next 17.
        const std::uint16_t font = FontIndex(cell.Font);
        const std::uint16_t format = FormatIndex(cell.Format);
        if (font == 0 && format == 0)
            return kDefaultCellXF;
        const auto key = std::make_pair(font, format);
        auto it = std::find(m_xfs.begin(), m_xfs.end(), key);
        if (it == m_xfs.end()) {
            // The check comes before the pair is added, so the highest index given out is 3999.
            if (kDefaultCellXF + 1 + m_xfs.size() >= 4000)
                throw EConvertError("Too many different cell formats for one workbook");
            m_xfs.push_back(key);
            it = m_xfs.end() - 1;
        }
        return static_cast<std::uint16_t>(kDefaultCellXF + 1 + (it - m_xfs.begin()));
    }

    // Records refer to each other by position, so the tables go out in the order they were filled,
    // and only after the last CellXF call.
    void Write(TBytes& out) const
    {
        // Index 4 does not exist in the file format, so the default is
        // written four times and the other fonts count from 5.
        for (int i = 0; i < 4; ++i)
            Font(out, TXlsFont());
        for (const TXlsFont& f : m_fonts)
            Font(out, f);
        for (std::size_t i = 0; i < m_formats.size(); ++i) {
            TBytes b;
            b.U16(static_cast<std::uint16_t>(kFirstCustomFormat + i));
            UnicodeString(b, m_formats[i], false);
            Record(out, rtFORMAT, b);
        }
        // Fifteen style formats (Normal and the built-in styles' slots), the
        // default cell format, then the cells' own.
        for (int i = 0; i < 15; ++i)
            XF(out, 0, 0, true, i == 0 ? 0x00 : 0xF4);
        XF(out, 0, 0, false, 0x00);
        // The last argument tells which attributes differ from the parent style: 0x04 for the
        // number format, 0x08 for the font. A bold cell in General format gets 0x08.
        for (auto [font, format] : m_xfs)
            XF(out, font, format, false, static_cast<std::uint8_t>((format ? 0x04 : 0) | (font ? 0x08 : 0)));
        TBytes style; // the built-in style Normal on format 0
        style.U16(0x8000);
        style.U8(0x00);
        style.U8(0xFF);
        Record(out, rtSTYLE, style);
    }

private:
    static constexpr std::uint16_t kDefaultCellXF = 15;

    // The default font is index 0 and is not kept in m_fonts. Others get 5 plus their place there:
    // the first is 5, the third 7.
    std::uint16_t FontIndex(const TXlsFont& font)
    {
        if (font == TXlsFont())
            return 0;
        auto it = std::find(m_fonts.begin(), m_fonts.end(), font);
        if (it == m_fonts.end()) {
            if (m_fonts.size() >= 500)
                throw EConvertError("Too many different fonts for one workbook");
            m_fonts.push_back(font);
            it = m_fonts.end() - 1;
        }
        return static_cast<std::uint16_t>(5 + (it - m_fonts.begin()));
    }

    // A built-in text returns its fixed number and needs no FORMAT record. Others get 164 plus
    // their place in m_formats, so the second custom format is 165.
    std::uint16_t FormatIndex(const std::u16string& format)
    {
        for (const TBuiltinFormat& b : kBuiltinFormats)
            if (b.Text == format)
                return b.Index;
        if (format.size() > 255)
            throw EConvertError("Number format too long: " + Narrow(format));
        auto it = std::find(m_formats.begin(), m_formats.end(), format);
        if (it == m_formats.end()) {
            m_formats.push_back(format);
            it = m_formats.end() - 1;
        }
        return static_cast<std::uint16_t>(kFirstCustomFormat + (it - m_formats.begin()));
    }

    static void Font(TBytes& out, const TXlsFont& f)
    {
        TBytes b;
        // The height is stored in twentieths of a point: 12 points give 240, 10.5 give 210.
        b.U16(static_cast<std::uint16_t>(std::lround(f.Size * 20)));
        // Bold is the weight; its old flag bit is set as well, as readers still look at it.
        b.U16(static_cast<std::uint16_t>((f.Bold ? 0x01 : 0) | (f.Italic ? 0x02 : 0) | (f.Strikeout ? 0x08 : 0)));
        b.U16(f.Color);
        b.U16(f.Bold ? 700 : 400);
        b.U16(0); // neither superscript nor subscript
        b.U8(f.Underline);
        b.U8(0); // family: not known
        // A single character above U+00FF in the font's name, as in 宋体, is enough to select 134.
        b.U8(Compressible(f.Name) ? 0 : 134); // character set: ANSI, else GB2312
        b.U8(0);
        // 255 is the most the one-byte length in front of the name can express.
        UnicodeString(b, f.Name.substr(0, 255), true);
        Record(out, rtFONT, b);
    }

    static void XF(TBytes& out, std::uint16_t font, std::uint16_t format, bool style, std::uint8_t used)
    {
        TBytes b;
        b.U16(font);
        b.U16(format);
        b.U16(style ? 0xFFF5 : 0x0001); // locked; a style has no parent, a cell has Normal
        b.U8(0x20);                     // aligned at the bottom
        b.U8(0);
        b.U8(0);
        b.U8(used);
        b.U32(0); // no borders
        b.U32(0);
        b.U16(0x20C0); // pattern colours: window text and window background
        Record(out, rtXF, b);
    }

    std::vector<TXlsFont> m_fonts;
    std::vector<std::u16string> m_formats;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> m_xfs;
};

// The shared strings: each distinct text once, referred to by number from
// the cells.
class TSharedStrings {
public:
    // Counts every use but keeps each text once: adding "a", "b" and "a" returns 0, 1 and 0 and
    // leaves a total of 3 for 2 texts.
    std::uint32_t Add(const std::u16string& s)
    {
        ++m_total;
        auto [it, added] = m_index.try_emplace(s, static_cast<std::uint32_t>(m_strings.size()));
        // The pointer goes to the key inside the map, which std::map keeps at the same address
        // when more texts are added.
        if (added)
            m_strings.push_back(&it->first);
        return it->second;
    }

    // SST and its CONTINUE records, then EXTSST, which tells readers where
    // every n-th text starts. `at` is where the records start in the stream.
    void Write(TBytes& out) const
    {
        // A bucket covers at least 8 texts and grows so that there are at most 1000 buckets: 5000
        // texts give 8, 20000 give 20. With 8 bytes per bucket, EXTSST stays within 8002 bytes and
        // needs no CONTINUE.
        const std::size_t perBucket = std::max<std::size_t>(8, (m_strings.size() + 999) / 1000);
        std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets; // stream offset, offset in its record

        TBytes body;
        body.U32(m_total);
        body.U32(static_cast<std::uint32_t>(m_strings.size()));
        std::uint16_t recordId = rtSST;
        // The first call writes the SST record; each later one writes a CONTINUE.
        auto flush = [&] {
            Record(out, recordId, body);
            body = TBytes();
            recordId = rtCONTINUE;
        };
        for (std::size_t i = 0; i < m_strings.size(); ++i) {
            const std::u16string& s = *m_strings[i];
            const bool compressed = Compressible(s);
            const std::size_t charSize = compressed ? 1 : 2;
            // The length and flags stay with the first character.
            if (body.Size() + 3 + charSize > kMaxRecord)
                flush();
            // Taken after the flush above, so it points into the record that really holds the
            // text's start. The body is not yet in out, so its header will begin at out.Size() and
            // takes 4 bytes; the first text lies at 4 + 8 = 12 in its record.
            if (i % perBucket == 0)
                buckets.emplace_back(static_cast<std::uint32_t>(out.Size() + 4 + body.Size()),
                                     static_cast<std::uint16_t>(4 + body.Size()));
            body.U16(static_cast<std::uint16_t>(s.size()));
            body.U8(compressed ? 0x00 : 0x01);
            std::u16string_view rest(s);
            while (true) {
                // Rounding down keeps a two-byte character from being split between records. A
                // first text of 10000 one-byte characters finds 11 bytes used, so 8213 fit here
                // and 1787 go on in the next record.
                const std::size_t room = (kMaxRecord - body.Size()) / charSize;
                const std::size_t n = std::min(room, rest.size());
                body.Chars(rest.substr(0, n), compressed);
                rest.remove_prefix(n);
                // Tested after writing, so an empty text takes one pass and adds nothing beyond
                // its length and flag.
                if (rest.empty())
                    break;
                // The rest goes on in a CONTINUE record that starts with the
                // flags of its characters.
                flush();
                body.U8(compressed ? 0x00 : 0x01);
            }
        }
        // Writes the last record, or the bare SST header with two zero counts when the workbook
        // has no texts.
        flush();

        TBytes ext;
        ext.U16(static_cast<std::uint16_t>(perBucket));
        for (auto [offset, inRecord] : buckets) {
            ext.U32(offset);
            ext.U16(inRecord);
            ext.U16(0);
        }
        Record(out, rtEXTSST, ext);
    }

private:
    // Owns the texts; m_strings points into it and keeps them in the order of their numbers.
    std::map<std::u16string, std::uint32_t> m_index;
    std::vector<const std::u16string*> m_strings;
    std::uint32_t m_total = 0;
};

// SetNumber and SetText take any value, so the limits are enforced here while the sheet is
// written. The position in the message counts from 1, unlike row and col.
void CheckCell(const TXlsCell& cell, int row, int col)
{
    auto where = [&] { return AnsiString(std::to_string(row + 1) + "," + std::to_string(col + 1)); };
    if (cell.Kind == TXlsCell::TKind::Text && cell.Text.size() > static_cast<std::size_t>(kXlsMaxTextLength))
        throw EConvertError("Text too long for a cell (" + where() + ")");
    if (cell.Kind == TXlsCell::TKind::Number && !std::isfinite(cell.Number))
        throw EConvertError("Not a finite number in cell (" + where() + ")");
}

// A cell that was only looked at holds nothing worth a record.
bool IsUntouched(const TXlsCell& cell)
{
    // A blank cell with a font or format of its own still gets a BLANK record, or its look would
    // be lost.
    return cell.Kind == TXlsCell::TKind::Blank && cell.Format == kXlsGeneralFormat && cell.Font == TXlsFont();
}

// Writes one worksheet from BOF to EOF. Each written cell also registers its look and its text in
// the shared tables, so the globals can be written only after all sheets have been through here.
void Sheet(TBytes& out, const TXlsSheet& sheet, bool active, TStyles& styles, TSharedStrings& strings)
{
    Bof(out, 0x0010);
    TBytes dim;
    // The start values lie beyond both ends, so the first cell sets all four bounds; a lastRow
    // still at -1 means that there is nothing to write.
    int firstRow = kXlsMaxRows, lastRow = -1, firstCol = kXlsMaxCols, lastCol = -1;
    for (const auto& [at, cell] : sheet.Cells) {
        if (IsUntouched(cell))
            continue;
        firstRow = std::min(firstRow, at.first);
        lastRow = std::max(lastRow, at.first);
        firstCol = std::min(firstCol, at.second);
        lastCol = std::max(lastCol, at.second);
    }
    if (lastRow < 0) {
        dim.Zeros(14);
    } else {
        // The ends are stored one past the last used row and column: cells in rows 0 to 3 and
        // columns 0 to 4 give 0, 4, 0 and 5.
        dim.U32(static_cast<std::uint32_t>(firstRow));
        dim.U32(static_cast<std::uint32_t>(lastRow + 1));
        dim.U16(static_cast<std::uint16_t>(firstCol));
        dim.U16(static_cast<std::uint16_t>(lastCol + 1));
        dim.U16(0);
    }
    Record(out, rtDIMENSIONS, dim);

    for (const auto& [at, cell] : sheet.Cells) {
        if (IsUntouched(cell))
            continue;
        CheckCell(cell, at.first, at.second);
        TBytes b;
        b.U16(static_cast<std::uint16_t>(at.first));
        b.U16(static_cast<std::uint16_t>(at.second));
        b.U16(styles.CellXF(cell));
        switch (cell.Kind) {
        case TXlsCell::TKind::Blank:
            Record(out, rtBLANK, b);
            break;
        case TXlsCell::TKind::Number:
            b.F64(cell.Number);
            Record(out, rtNUMBER, b);
            break;
        case TXlsCell::TKind::Text:
            b.U32(strings.Add(cell.Text));
            Record(out, rtLABELSST, b);
            break;
        case TXlsCell::TKind::Boolean:
            b.U8(cell.Boolean ? 1 : 0);
            // Zero marks the byte before it as a truth value rather than an error code.
            b.U8(0);
            Record(out, rtBOOLERR, b);
            break;
        }
    }

    TBytes w;
    w.U16(active ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; the active sheet is selected
    w.U16(0);
    w.U16(0);
    w.U32(64); // grid lines in the window text colour
    w.U16(0);
    w.U16(0);
    w.U32(0);
    Record(out, rtWINDOW2, w);
    Record(out, rtEOF, TBytes());
}

} // namespace

// Reads one number regardless of locale, with spaces around it and one sign allowed: " -3 " gives
// -3, while "+-3" and "1 2" fail. Use out only when the answer is true, since a failed read may
// have changed it.
bool XlsReadNumber(std::string_view text, double& out)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    bool negative = false;
    // from_chars accepts no plus sign, so the sign is taken off here and applied at the end.
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars also reads "inf" and "nan", which are no numbers here.
    if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.'))
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out, std::chars_format::general);
    // "12,5" stops at the comma, short of the end, and "1e999" reports that it is out of range;
    // both are refused.
    if (ec != std::errc() || ptr != end || !std::isfinite(out))
        return false;
    if (negative)
        out = -out;
    return true;
}

// An index outside the palette gives black instead of an error.
std::uint32_t XlsPaletteColor(std::uint16_t index)
{
    if (index < kXlsFirstPaletteColor || index > kXlsLastPaletteColor)
        return 0x000000;
    return kPalette[index - kXlsFirstPaletteColor];
}

// Picks the entry with the smallest sum of squared differences in red, green and blue. Only a
// smaller distance replaces the best so far, so a tie keeps the lower index: 0x0000FF stands in
// the palette at 12 and at 39 and gives 12.
std::uint16_t XlsNearestPaletteColor(std::uint32_t rgb)
{
    auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    std::uint16_t best = kXlsFirstPaletteColor;
    // A negative value means that no entry has been compared yet.
    long bestDistance = -1;
    for (std::uint16_t i = kXlsFirstPaletteColor; i <= kXlsLastPaletteColor; ++i) {
        long d = 0;
        for (int shift : {16, 8, 0}) {
            const long delta = channel(rgb, shift) - channel(XlsPaletteColor(i), shift);
            d += delta * delta;
        }
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// TXlsCell

void TXlsCell::SetNumber(double value)
{
    Clear();
    Kind = TKind::Number;
    Number = value;
}

void TXlsCell::SetText(std::u16string value)
{
    Clear();
    Kind = TKind::Text;
    Text = std::move(value);
}

void TXlsCell::SetBoolean(bool value)
{
    Clear();
    Kind = TKind::Boolean;
    Boolean = value;
}

// Empties the value and leaves Font and Format alone. The setters call it first, so a cell changed
// from text to number does not keep its old text.
void TXlsCell::Clear()
{
    Kind = TKind::Blank;
    Number = 0;
    Text.clear();
    Boolean = false;
}

// TXlsSheet

TXlsCell& TXlsSheet::Cell(int row, int col)
{
    if (row < 0 || row >= kXlsMaxRows || col < 0 || col >= kXlsMaxCols)
        throw ERangeError("Cell (" + AnsiString(std::to_string(row) + "," + std::to_string(col)) +
                          ") lies outside the sheet");
    // Creates a blank cell where there is none, so merely looking adds an entry; IsUntouched later
    // keeps such cells out of the file.
    return Cells[{row, col}];
}

// Adds nothing to the sheet and checks no range: a position outside it is simply not found and
// gives null.
const TXlsCell* TXlsSheet::Find(int row, int col) const
{
    auto it = Cells.find({row, col});
    return it == Cells.end() ? nullptr : &it->second;
}

// TXlsWorkbook

TXlsSheet& TXlsWorkbook::AddSheet(std::u16string name)
{
    m_sheets.emplace_back();
    // Set up only once the new sheet is in the list, so the guard removes that one and no other.
    // If RenameSheet refuses the name, the workbook is as it was before.
    TScopeExit dropOnFailure([this] { m_sheets.pop_back(); });
    RenameSheet(m_sheets.size() - 1, std::move(name));
    dropOnFailure.Dismiss();
    return m_sheets.back();
}

void TXlsWorkbook::RenameSheet(std::size_t index, std::u16string name)
{
    CheckSheetName(name);
    // The sheet being renamed is left out of the comparison, so "Data" may become "DATA".
    for (std::size_t i = 0; i < m_sheets.size(); ++i)
        if (i != index && Upper(m_sheets[i].Name) == Upper(name))
            throw EConvertError("Another sheet is named '" + Narrow(name) + "' already");
    m_sheets.at(index).Name = std::move(name);
}

std::string TXlsWorkbook::Bytes() const
{
    // The sheets first, since the shared strings and the formats in the
    // globals come from their cells.
    if (m_sheets.empty())
        throw EConvertError("A workbook needs at least one sheet");
    TStyles styles;
    TSharedStrings strings;
    std::vector<TBytes> sheets(m_sheets.size());
    // The first sheet is marked active, in line with the WINDOW1 record written below.
    for (std::size_t i = 0; i < m_sheets.size(); ++i)
        Sheet(sheets[i], m_sheets[i], i == 0, styles, strings);

    TBytes g;
    Bof(g, 0x0005);
    TBytes codePage;
    codePage.U16(1200); // texts are UTF-16
    Record(g, rtCODEPAGE, codePage);
    TBytes window;
    window.U16(0);
    window.U16(0);
    window.U16(0x3000);
    window.U16(0x2000);
    window.U16(0x0038); // horizontal and vertical scroll bars, sheet tabs
    window.U16(0);      // the first sheet is active and shown first
    window.U16(0);
    window.U16(1);
    window.U16(0x0258);
    Record(g, rtWINDOW1, window);
    TBytes dateMode;
    dateMode.U16(0); // dates count from 1900
    Record(g, rtDATEMODE, dateMode);
    styles.Write(g);
    std::vector<std::size_t> positions;
    for (const TXlsSheet& sheet : m_sheets) {
        TBytes b;
        // The offset field will lie 4 bytes after the end of what is written so far, behind the
        // record's id and length.
        positions.push_back(g.Size() + 4);
        b.U32(0); // where the sheet starts, known below
        b.U16(0); // a visible worksheet
        UnicodeString(b, sheet.Name, true);
        Record(g, rtBOUNDSHEET, b);
    }
    // EXTSST takes its offsets from the size of g, so g has to hold the stream from its very first
    // byte.
    strings.Write(g);
    Record(g, rtEOF, TBytes());

    // The sheets follow the globals directly: with 2000 bytes of globals and sheets of 300 and 500
    // bytes, the offsets are 2000 and 2300. Patching leaves the size alone, so positions noted
    // earlier still hold.
    std::size_t at = g.Size();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        g.Patch32(positions[i], static_cast<std::uint32_t>(at));
        at += sheets[i].Size();
    }
    for (const TBytes& s : sheets)
        g.Raw(s.Str());
    return detail::CompoundFileWithWorkbook(g.Str());
}

// The bytes are built before the file is opened, so a workbook that cannot be written creates no
// temporary file.
void TXlsWorkbook::SaveToFile(const AnsiString& fileName) const
{
    const std::string bytes = Bytes();
    detail::TAtomicFile file;
    file.Open(fileName);
    file.Commit(bytes);
}

// The compound file

std::string detail::CompoundFileWithWorkbook(std::string_view workbook)
{
    // After the header come the data sectors, the directory, the allocation table and, for large
    // files, the sectors that list further table sectors. Sector numbers leave out the header, so
    // sector n starts at byte (n + 1) * 512.
    constexpr std::size_t kSector = 512;
    constexpr std::uint32_t kFree = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD,
                            kDifatSector = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
    // A stream below 4096 bytes would belong in the mini stream; a workbook
    // padded up to that size after its last record needs none.
    std::string data(workbook);
    // Rounds up to whole sectors, with eight as the least: 5000 bytes become 5120, 300 become
    // 4096.
    data.resize(std::max<std::size_t>(4096, (data.size() + kSector - 1) / kSector * kSector), '\0');
    const std::uint32_t dataSectors = static_cast<std::uint32_t>(data.size() / kSector);
    const std::uint32_t dirSectors = 1;
    // The allocation table also has to cover its own sectors, so its size is found by repetition.
    // With 128 data sectors the total is 130, which needs 2 table sectors; that makes 131, which
    // still needs 2, and the loop ends.
    std::uint32_t fatSectors = 1, difatSectors = 0;
    while (true) {
        const std::uint32_t total = dataSectors + dirSectors + fatSectors + difatSectors;
        const std::uint32_t needFat = (total + 127) / 128;
        // The header has room for 109 table sectors, and each extra sector lists 127 more and a
        // link: 110 need one, 237 need two.
        const std::uint32_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        // The counts can only grow, which keeps the loop from swinging between two sizes.
        fatSectors = std::max(fatSectors, needFat);
        difatSectors = std::max(difatSectors, needDifat);
    }
    const std::uint32_t dirStart = dataSectors;
    const std::uint32_t fatStart = dirStart + dirSectors;
    const std::uint32_t difatStart = fatStart + fatSectors;

    TBytes out;
    // Header
    out.Raw("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    out.Zeros(16);
    out.U16(0x003E);
    out.U16(0x0003);
    out.U16(0xFFFE);
    out.U16(9); // 512-byte sectors
    out.U16(6); // 64-byte mini sectors
    out.Zeros(6);
    out.U32(0);
    out.U32(fatSectors);
    out.U32(dirStart);
    out.U32(0);
    out.U32(4096);
    out.U32(kEndOfChain); // no mini stream
    out.U32(0);
    out.U32(difatSectors ? difatStart : kEndOfChain);
    out.U32(difatSectors);
    for (std::uint32_t i = 0; i < 109; ++i)
        out.U32(i < fatSectors ? fatStart + i : kFree);

    out.Raw(data);

    // Directory: the root, the workbook stream and two unused entries.
    auto entry = [&](std::u16string_view name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                     std::uint32_t size) {
        out.Chars(name, false);
        // The name field is always 64 bytes. With the fields after it an entry takes 128 bytes, so
        // four of them fill the one directory sector.
        out.Zeros(64 - name.size() * 2);
        // The length is in bytes and includes the closing zero: "Workbook" gives (8 + 1) * 2 = 18.
        out.U16(name.empty() ? 0 : static_cast<std::uint16_t>((name.size() + 1) * 2));
        out.U8(type);
        out.U8(type ? 1 : 0); // black in the red-black tree
        out.U32(kNoStream);
        out.U32(kNoStream);
        out.U32(child);
        out.Zeros(16 + 4 + 8 + 8);
        out.U32(start);
        out.U32(size);
        out.U32(0);
    };
    // Child 1 is the number of the next entry, which is how a reader gets from the root to the
    // workbook stream.
    entry(u"Root Entry", 5, 1, kEndOfChain, 0);
    entry(u"Workbook", 2, kNoStream, 0, static_cast<std::uint32_t>(data.size()));
    entry(u"", 0, kNoStream, 0, 0);
    entry(u"", 0, kNoStream, 0, 0);

    // The sector allocation table.
    std::vector<std::uint32_t> fat(static_cast<std::size_t>(fatSectors) * 128, kFree);
    // Each data sector names the one after it: with eight sectors, entries 0 to 6 hold 1 to 7 and
    // entry 7 holds the end mark.
    for (std::uint32_t i = 0; i < dataSectors; ++i)
        fat[i] = i + 1 < dataSectors ? i + 1 : kEndOfChain;
    fat[dirStart] = kEndOfChain;
    // The table's own sectors are marked by kind instead of being chained, as readers find them
    // through the header's list.
    for (std::uint32_t i = 0; i < fatSectors; ++i)
        fat[fatStart + i] = kFatSector;
    for (std::uint32_t i = 0; i < difatSectors; ++i)
        fat[difatStart + i] = kDifatSector;
    for (std::uint32_t v : fat)
        out.U32(v);

    // Where the allocation table's sectors beyond the header's 109 lie.
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        for (std::uint32_t i = 0; i < 127; ++i) {
            // Carries on after the header's 109 places: the first of these sectors lists table
            // sectors 109 to 235, the second starts at 236.
            const std::uint32_t n = 109 + d * 127 + i;
            out.U32(n < fatSectors ? fatStart + n : kFree);
        }
        // The last four bytes link to the next sector of this kind and fill the 512.
        out.U32(d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }
    return std::move(out.Str());
}

// TAtomicFile

namespace {

AnsiString Reason(int error)
{
    return AnsiString(std::strerror(error));
}

} // namespace

// Removes a file that was opened but not committed, also when an exception passes through. After a
// successful Commit there is nothing left to do.
detail::TAtomicFile::~TAtomicFile()
{
    Discard();
}

void detail::TAtomicFile::Open(const AnsiString& fileName)
{
    // Opening again gives up a file still in progress, so neither its descriptor nor its temporary
    // file is left behind.
    Discard();
    m_fileName = fileName;
    m_target = LocalPath(fileName).string();
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    // O_EXCL refuses a name that exists, and then another counter value and random number are
    // tried. Any other error would come back on each attempt, so it ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name extends the target's own path, so both lie in the same folder and the rename
        // need not cross file systems.
        m_temp = m_target + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                 std::to_string(random() % 100000);
        // The new file takes the permissions any new file gets here.
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return;
        if (errno != EEXIST)
            break;
    }
    // Saved at once, because the calls that follow may change errno.
    const int error = errno;
    // With the name cleared, Discard cannot delete a file that this object did not create.
    m_temp.clear();
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + Reason(error));
}

void detail::TAtomicFile::Commit(std::string_view bytes)
{
    if (m_fd < 0)
        throw EWriteError("Cannot write file \"" + m_fileName + "\": it is not open");
    int error = 0;
    // write may take fewer bytes than offered, so the loop goes on with the rest; a call
    // interrupted by a signal is repeated.
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // The data has to reach the disk before the rename, or a crash could leave the target name on
    // an incomplete file.
    if (!error && ::fsync(m_fd) != 0)
        error = errno;
    // close can report a late write error as well, but an earlier error is kept as the cause. The
    // descriptor is given up either way, so that Discard does not close it twice.
    if (::close(m_fd) != 0 && !error)
        error = errno;
    m_fd = -1;
    // rename replaces an existing file in one step, so others see either the old content or the
    // whole new one.
    if (!error && std::rename(m_temp.c_str(), m_target.c_str()) != 0)
        error = errno;
    if (error) {
        Discard();
        throw EWriteError("Cannot write file \"" + m_fileName + "\". " + Reason(error));
    }
    m_temp.clear();
}

// May be called at any time and more than once. The two halves are separate because Commit closes
// the descriptor before it renames, so after a failed rename only the temporary file is left.
void detail::TAtomicFile::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}
