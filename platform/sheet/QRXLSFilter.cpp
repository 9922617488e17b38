/*
 * Gathers report cells in a page map keyed by row and column, moves them into the workbook's first
 * sheet and writes the workbook out at the end. Cells pass from WriteData through m_page and
 * StorePage to the sheet; CloseStream then builds the bytes in memory and hands them to the
 * stream. CreateStream has to come first, since writing and closing both raise while the stream is
 * not open.
 */
#include "platform/sheet/QRXLSFilter.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <string>

void TQRXLSFilter::Create(const AnsiString& fileName)
{
    m_fileName = fileName;
    m_book.AddSheet(u"Sheet1");
}

void TQRXLSFilter::Destroy()
{
    m_stream.Discard();
    inherited::Destroy();
}

void TQRXLSFilter::CreateStream(const AnsiString& fileName)
{
    m_fileName = fileName;
    m_page.clear();
    m_stream.Open(fileName);
}

void TQRXLSFilter::WriteData(int kind, int row, const AnsiString& text, int col)
{
    if (!m_stream.IsOpen())
        throw EInvalidOperation("Cannot write a cell: the XLS stream is not open");
    const AnsiString where = "(" + AnsiString(std::to_string(row) + ", " + std::to_string(col)) + ")";
    if (row < 0 || row >= kXlsMaxRows || col < 0 || col >= kXlsMaxCols)
        throw ERangeError("Cell " + where + " lies outside the sheet");
    TXlsCell cell;
    if (kind == kXlsNumberCell) {
        if (text.IsEmpty()) {
            // Also drops a value written to this cell earlier on the same page; one that StorePage
            // has already moved to the sheet stays.
            m_page.erase({row, col});
            return;
        }
        double number = 0;
        if (!XlsReadNumber(text.view(), number))
            throw EConvertError("'" + text + "' is not a valid number for cell " + where);
        cell.SetNumber(number);
    } else if (kind == kXlsTextCell) {
        std::u16string chars = AnsiToWide(text, TextCodePage).str();
        if (chars.size() > static_cast<std::size_t>(kXlsMaxTextLength))
            throw EConvertError("Text too long for cell " + where);
        cell.SetText(std::move(chars));
    } else {
        throw EConvertError("Unknown cell kind " + AnsiString(std::to_string(kind)) + " for cell " + where);
    }
    m_page[{row, col}] = std::move(cell);
}

void TQRXLSFilter::StorePage()
{
    TXlsSheet& sheet = m_book.Sheets().front();
    for (auto& [at, cell] : m_page)
        sheet.Cells[at] = std::move(cell);
    m_page.clear();
}

void TQRXLSFilter::CloseStream()
{
    if (!m_stream.IsOpen())
        throw EInvalidOperation("Cannot close the XLS stream: it is not open");
    StorePage();
    std::string bytes;
    try {
        bytes = m_book.Bytes();
    } catch (const Exception& e) {
        // A workbook that cannot be built leaves the stream open, so its temporary file is removed
        // here rather than when the filter is freed.
        m_stream.Discard();
        throw EWriteError("Cannot write file \"" + m_fileName + "\". " + e.Message());
    }
    m_stream.Commit(bytes);
}
