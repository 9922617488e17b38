#pragma once
// ExcelServer: the spreadsheet application's automation objects, behind the
// ProgID "Excel.Application", for code that drives a spreadsheet late-bound.
//
// No spreadsheet program runs here; these objects keep the workbook in
// memory (XlsFile.h) and SaveAs writes it as a real .xls file, with the
// cells' kinds, number formats, fonts and colours. They answer the members
// the module calls, with the application's own rules where a caller can
// tell: a text put into a cell that is not formatted as text ("@") and reads
// as a plain number becomes a number; font colours are kept as the nearest
// colour of the standard palette, as the .xls format keeps them; a failure
// arrives as an automation exception (EOleException) with the application's
// message and code; after Quit every object of the application answers that
// it has disconnected.
//
//   RegisterSpreadsheetServer();
//   Variant excel = CreateOleObject("Excel.Application");
//   excel.OlePropertySet("SheetsInNewWorkbook", 1);
//   Variant book = excel.OlePropertyGet("Workbooks").OleFunction("Add");
//   Variant sheet = book.OlePropertyGet("ActiveSheet");
//   sheet.OlePropertySet("Name", "KWAT27");
//   sheet.OlePropertyGet("Cells", 1, 1).OlePropertySet("NumberFormatLocal", "@");
//   sheet.OlePropertySet("Cells", 1, 1, "00123");
//   book.OleProcedure("SaveAs", "C:\\Export\\KWAT27.xls");
//   excel.OleProcedure("Quit");
//
// The members:
// - Application: SheetsInNewWorkbook (1 to 255), Workbooks, Visible, Quit;
// - Workbooks: Add;
// - Workbook: ActiveSheet, SaveAs(FileName);
// - Worksheet: Name, Cells(Row, Col) (rows 1 to 65536, columns 1 to 256; a
//   put sets the cell's value);
// - Range (one cell): Select, NumberFormatLocal, Value, Font;
// - Font: Name, FontStyle ("Regular", "Bold", "Italic", "Bold Italic"),
//   Underline (2 single, -4142 none, -4119 double, 4 single accounting, 5
//   double accounting), Strikethrough, Size (1 to 409 points), Color (an RGB
//   value, red in the low byte), ColorIndex (1 to 56 of the palette, -4105
//   automatic).
//
// A test that wants to look at the application after the code under test
// made it registers its own factory for the ProgID:
//
//   std::shared_ptr<TExcelApplication> made;
//   TOleClassRegistration reg("Excel.Application", [&] { return made = CreateAutoObject<TExcelApplication>(); });

#include "platform/ole/ComObj.h"
#include "platform/sheet/XlsFile.h"

#include <memory>
#include <vector>

// The application's status code of a failed call.
inline constexpr int XL_E_FAILED = static_cast<int>(0x800A03ECu);
// What every call answers once the application has quit.
inline constexpr int RPC_E_DISCONNECTED = static_cast<int>(0x80010108u);

// The application's constants the members take.
inline constexpr int xlUnderlineStyleNone = -4142;
inline constexpr int xlUnderlineStyleSingle = 2;
inline constexpr int xlUnderlineStyleDouble = -4119;
inline constexpr int xlUnderlineStyleSingleAccounting = 4;
inline constexpr int xlUnderlineStyleDoubleAccounting = 5;
inline constexpr int xlColorIndexAutomatic = -4105;
inline constexpr int xlColorIndexNone = -4142;

namespace detail {
// An open workbook.
struct TExcelBook {
    TXlsWorkbook Book;
    // The file it was last saved as; empty before.
    AnsiString FullName;
};
// What every object of one application shares. The objects refer to it and
// to the workbooks, never the other way round, so nothing holds itself.
struct TExcelSession {
    int SheetsInNewWorkbook = 3;
    bool Visible = false;
    bool Quit = false;
    std::vector<std::shared_ptr<TExcelBook>> Workbooks;
};
} // namespace detail

// The base of the application's objects: each belongs to one application
// and stops answering once it has quit.
class TExcelObject : public TAutoObject {
public:
    explicit TExcelObject(std::shared_ptr<detail::TExcelSession> session) : m_session(std::move(session)) {}
    Variant Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args) override;

protected:
    // A new object of this application, reporting under the same ProgID.
    template<typename T, typename... A>
    Variant Make(A&&... args) const
    {
        auto object = CreateAutoObject<T>(m_session, std::forward<A>(args)...);
        object->SetProgID(ProgID());
        return Variant(std::move(object));
    }

    std::shared_ptr<detail::TExcelSession> m_session;
};

class TExcelApplication : public TExcelObject {
    KW_AUTO_MEMBERS()
public:
    TExcelApplication() : TExcelObject(std::make_shared<detail::TExcelSession>()) {}

    // For tests and the launcher.
    bool Visible() const { return m_session->Visible; }
    bool HasQuit() const { return m_session->Quit; }
    const std::vector<std::shared_ptr<detail::TExcelBook>>& OpenWorkbooks() const { return m_session->Workbooks; }

private:
    int GetSheetsInNewWorkbook() { return m_session->SheetsInNewWorkbook; }
    void SetSheetsInNewWorkbook(const Variant& count);
    Variant GetWorkbooks();
    bool GetVisible() { return m_session->Visible; }
    void SetVisible(bool visible) { m_session->Visible = visible; }
    // Closes every workbook without saving it.
    void Quit();
};

class TExcelWorkbooks : public TExcelObject {
    KW_AUTO_MEMBERS()
public:
    using TExcelObject::TExcelObject;

private:
    // A new workbook of SheetsInNewWorkbook sheets, "Sheet1" and on.
    Variant Add();
};

class TExcelWorkbook : public TExcelObject {
    KW_AUTO_MEMBERS()
public:
    TExcelWorkbook(std::shared_ptr<detail::TExcelSession> session, std::shared_ptr<detail::TExcelBook> book)
        : TExcelObject(std::move(session)), m_book(std::move(book))
    {
    }

private:
    Variant ActiveSheet();
    // Writes the workbook as an .xls file (a Windows-style name); a file of
    // that name is replaced.
    void SaveAs(const AnsiString& fileName);

    std::shared_ptr<detail::TExcelBook> m_book;
};

class TExcelWorksheet : public TExcelObject {
    KW_AUTO_MEMBERS()
public:
    TExcelWorksheet(std::shared_ptr<detail::TExcelSession> session, std::shared_ptr<TXlsWorkbook> book,
                    std::size_t index)
        : TExcelObject(std::move(session)), m_book(std::move(book)), m_index(index)
    {
    }

private:
    WideString GetName() { return WideString(Sheet().Name); }
    void SetName(const Variant& name);
    Variant GetCells(const Variant& row, const Variant& col);
    void SetCells(const Variant& row, const Variant& col, const Variant& value);
    TXlsSheet& Sheet() { return m_book->Sheets().at(m_index); }

    std::shared_ptr<TXlsWorkbook> m_book;
    std::size_t m_index;
};

// One cell.
class TExcelRange : public TExcelObject {
    KW_AUTO_MEMBERS()
public:
    TExcelRange(std::shared_ptr<detail::TExcelSession> session, std::shared_ptr<TXlsWorkbook> book,
                std::size_t sheet, int row, int col)
        : TExcelObject(std::move(session)), m_book(std::move(book)), m_sheet(sheet), m_row(row), m_col(col)
    {
    }

    // Puts a value the way the application takes one: Empty and Null clear
    // the cell, Booleans stay Booleans, numbers and dates become numbers,
    // texts become texts unless the cell's format is not "@" and the text
    // reads as a plain number. Failures are reported under `source`.
    static void PutValue(TXlsCell& cell, const Variant& value, const AnsiString& source);

private:
    bool Select();
    Variant GetNumberFormatLocal() { return WideString(Cell().Format); }
    void SetNumberFormatLocal(const Variant& format);
    Variant GetValue();
    void SetValue(const Variant& value) { PutValue(Cell(), value, ProgID()); }
    Variant Font();
    TXlsCell& Cell() { return m_book->Sheets().at(m_sheet).Cell(m_row, m_col); }

    std::shared_ptr<TXlsWorkbook> m_book;
    std::size_t m_sheet;
    int m_row;
    int m_col;
};

// The font of one cell.
class TExcelFont : public TExcelObject {
    KW_AUTO_MEMBERS()
public:
    TExcelFont(std::shared_ptr<detail::TExcelSession> session, std::shared_ptr<TXlsWorkbook> book,
               std::size_t sheet, int row, int col)
        : TExcelObject(std::move(session)), m_book(std::move(book)), m_sheet(sheet), m_row(row), m_col(col)
    {
    }

private:
    WideString GetName() { return WideString(Font().Name); }
    void SetName(const Variant& name);
    WideString GetFontStyle();
    void SetFontStyle(const Variant& style);
    int GetUnderline();
    void SetUnderline(const Variant& underline);
    bool GetStrikethrough() { return Font().Strikeout; }
    void SetStrikethrough(bool strike) { Font().Strikeout = strike; }
    double GetSize() { return Font().Size; }
    void SetSize(const Variant& size);
    int GetColor();
    void SetColor(const Variant& color);
    int GetColorIndex();
    void SetColorIndex(const Variant& index);
    TXlsFont& Font() { return m_book->Sheets().at(m_sheet).Cell(m_row, m_col).Font; }

    std::shared_ptr<TXlsWorkbook> m_book;
    std::size_t m_sheet;
    int m_row;
    int m_col;
};

// Registers "Excel.Application" (again harmless). The host launcher and the
// tests call it, as for the other outside servers.
void RegisterSpreadsheetServer();
