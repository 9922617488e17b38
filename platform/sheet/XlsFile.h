#pragma once
// XlsFile: a workbook held in memory and its .xls form.
//
// Both ways this system makes spreadsheet files without a spreadsheet
// program (the automation stand-in's SaveAs and the report XLS filter) fill
// a TXlsWorkbook and save it here. The file is what spreadsheet programs of
// the 97-2003 generation write: BIFF8 records (a workbook globals stream with
// fonts, number formats, cell formats, the sheet list and the shared strings,
// then one stream part per sheet) inside an OLE compound file, stream
// "Workbook". Every cell keeps its kind (text, number, Boolean or a blank that
// only carries formatting), its number format and its font.
//
//   TXlsWorkbook book;
//   TXlsSheet& sheet = book.AddSheet(u"KWAT27");
//   sheet.Cell(0, 0).SetText(u"Qty");
//   sheet.Cell(1, 0).SetNumber(12.5);
//   book.SaveToFile("C:\\Export\\KWAT27.xls");   // raises when it cannot
//
// Rows and columns here count from 0.

#include "platform/rtl/AnsiString.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a BIFF8 sheet and cell can hold.
inline constexpr int kXlsMaxRows = 65536;
inline constexpr int kXlsMaxCols = 256;
inline constexpr int kXlsMaxTextLength = 32767;
// Sheet names: 1 to 31 characters, none of : \ / ? * [ ].
inline constexpr int kXlsMaxSheetName = 31;

// The palette index that means "the window text colour".
inline constexpr std::uint16_t kXlsAutoColor = 0x7FFF;
// The first and last index of the 56 colours of the standard palette.
inline constexpr std::uint16_t kXlsFirstPaletteColor = 8;
inline constexpr std::uint16_t kXlsLastPaletteColor = 63;

// The 0xRRGGBB colour of a standard palette index (8 to 63); black for the
// automatic colour.
std::uint32_t XlsPaletteColor(std::uint16_t index);
// The palette index whose colour lies nearest to 0xRRGGBB (as the 97-2003
// file format keeps font colours only as palette indexes).
std::uint16_t XlsNearestPaletteColor(std::uint32_t rgb);

// Reads a plain number written without regard to the locale: blanks around
// it, a sign, digits with "." as the decimal point, an exponent ("-12.5",
// "1.5E+20"). False for anything else, and for a number that is not finite.
bool XlsReadNumber(std::string_view text, double& out);

struct TXlsFont {
    // The default font of a new workbook: 宋体, 12 points.
    std::u16string Name = u"\u5B8B\u4F53";
    // Points; the file keeps twentieths of a point.
    double Size = 12;
    bool Bold = false;
    bool Italic = false;
    bool Strikeout = false;
    // The file's underline kinds.
    enum TUnderline : std::uint8_t {
        ulNone = 0x00,
        ulSingle = 0x01,
        ulDouble = 0x02,
        ulSingleAccounting = 0x21,
        ulDoubleAccounting = 0x22,
    };
    std::uint8_t Underline = ulNone;
    // A palette index (kXlsFirstPaletteColor..kXlsLastPaletteColor) or
    // kXlsAutoColor.
    std::uint16_t Color = kXlsAutoColor;

    bool operator==(const TXlsFont&) const = default;
};

// The number format every cell starts with.
inline constexpr std::u16string_view kXlsGeneralFormat = u"General";

struct TXlsCell {
    enum class TKind { Blank, Number, Text, Boolean };

    TKind Kind = TKind::Blank;
    double Number = 0;
    std::u16string Text;
    bool Boolean = false;
    std::u16string Format{kXlsGeneralFormat};
    TXlsFont Font;

    void SetNumber(double value);
    void SetText(std::u16string value);
    void SetBoolean(bool value);
    // Takes the value away; the formatting stays.
    void Clear();
};

struct TXlsSheet {
    std::u16string Name;
    // By row, then column.
    std::map<std::pair<int, int>, TXlsCell> Cells;

    // The cell, made blank when it was not there. Raises ERangeError outside
    // the sheet.
    TXlsCell& Cell(int row, int col);
    // nullptr when the cell was never touched.
    const TXlsCell* Find(int row, int col) const;
};

class TXlsWorkbook {
public:
    // Raises EConvertError when the name is no valid sheet name or another
    // sheet has it already (letter case ignored).
    TXlsSheet& AddSheet(std::u16string name);
    // Raises as AddSheet; a sheet may keep its own name.
    void RenameSheet(std::size_t index, std::u16string name);
    std::vector<TXlsSheet>& Sheets() { return m_sheets; }
    const std::vector<TXlsSheet>& Sheets() const { return m_sheets; }

    // The file's bytes. Raises EConvertError for a value the format cannot
    // hold (a text longer than kXlsMaxTextLength, a number that is not
    // finite).
    std::string Bytes() const;
    // Writes the file under its Windows-style name: to a new file beside it,
    // renamed over it only once every byte is on the disk, so the name never
    // shows a part of a workbook. Raises EFCreateError when the file cannot
    // be made and EWriteError when it cannot be written.
    void SaveToFile(const AnsiString& fileName) const;

private:
    std::vector<TXlsSheet> m_sheets;
};

namespace detail {

// The bytes of an OLE compound file with one stream, "Workbook".
std::string CompoundFileWithWorkbook(std::string_view workbook);

// A file written whole or not at all: Open makes a new file beside the
// target (so a missing folder or a barred one fails there), Commit writes the
// bytes, flushes them and renames the new file over the target; a file never
// committed is removed.
class TAtomicFile {
public:
    TAtomicFile() = default;
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    ~TAtomicFile();

    // Raises EFCreateError "Cannot create file "name". <reason>".
    void Open(const AnsiString& fileName);
    bool IsOpen() const { return m_fd >= 0; }
    // Raises EWriteError naming the file and the reason; the target is then
    // as it was.
    void Commit(std::string_view bytes);
    // Removes the new file; the target stays as it was.
    void Discard();

private:
    AnsiString m_fileName;
    std::string m_target; // local paths
    std::string m_temp;
    int m_fd = -1;
};

} // namespace detail
