#pragma once
// QRXLSFilter: the report kit's XLS export filter, which writes a .xls file
// without any spreadsheet program.
//
// The caller opens the stream on a file name, writes cells one by one with
// their kind, row, text and column, stores the page and closes the stream.
// Rows and columns count from 0. A number cell's text is read without regard
// to the locale ("." is the decimal point, as FloatToStr writes with the
// invariant format settings), so a file written on one machine means the same
// on every other. Nothing shows under the file name until CloseStream has
// written the whole workbook: the stream is a new file beside it, renamed
// over it at the end, and a filter freed before CloseStream leaves no file.
// Every failure raises; none is left for the caller to find in the file.
//
//   TQRXLSFilter* xls = New<TQRXLSFilter>(fileName);
//   xls->CreateStream(fileName);              // EFCreateError when it cannot
//   xls->WriteData(kXlsTextCell, 0, "Qty", 0);
//   xls->WriteData(kXlsNumberCell, 1, "12.5", 0);
//   xls->StorePage();
//   xls->CloseStream();                        // the file is there now
//   xls->Free();

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/sheet/XlsFile.h"

// The cell kinds WriteData takes.
inline constexpr int kXlsNumberCell = 2;
inline constexpr int kXlsTextCell = 3;

class TQRXLSFilter : public TObject {
    KW_CLASS(TQRXLSFilter, TObject)
public:
    // The file the filter is made for (a Windows-style name).
    virtual void Create(const AnsiString& fileName);
    void Destroy() override;
    const AnsiString& FileName() const { return m_fileName; }

    // One cell of the current page. Raises EInvalidOperation when the stream
    // is not open, ERangeError for a row or column outside the sheet,
    // EConvertError for an unknown kind, a number text that is no number or
    // a text too long for a cell. An empty number text leaves the cell empty.
    void WriteData(int kind, int row, const AnsiString& text, int col);
    // The code page the texts handed to WriteData are in (0: the system's).
    int TextCodePage = 0;
    // Puts the current page's cells into the sheet.
    void StorePage();

    // Override points
    // Opens the stream: a new file beside fileName. Raises EFCreateError
    // "Cannot create file "name". <reason>" when it cannot be made.
    virtual void CreateStream(const AnsiString& fileName);
    // Stores a page still open, writes the workbook and puts it under the
    // file name. Raises EWriteError (EInvalidOperation when the stream is not
    // open); the file name then shows what it showed before.
    virtual void CloseStream();

private:
    AnsiString m_fileName;
    detail::TAtomicFile m_stream;
    TXlsWorkbook m_book;
    // The cells written since the last StorePage.
    std::map<std::pair<int, int>, TXlsCell> m_page;
};
