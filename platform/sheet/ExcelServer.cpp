/*
 * Answers late-bound automation calls on a spreadsheet by editing a workbook held in memory. A
 * call enters through Invoke, which refuses it once the shared session is marked as quit, and then
 * goes through the member table of the object's class. The objects create one another downwards
 * from the application with Make, which passes on the session and the ProgID. Ranges and fonts
 * hold a workbook pointer and zero-based coordinates instead of a copy of the cell, so a change
 * made through one object shows through the others.
 */
#include "platform/sheet/ExcelServer.h"

#include "platform/rtl/Exceptions.h"

#include <cmath>
#include <string>

namespace {

const char* const kObjectError = "Application-defined or object-defined error.";

[[noreturn]] void Fail(const AnsiString& message, const AnsiString& source)
{
    throw EOleException(message, XL_E_FAILED, source);
}

// Builds the application's wording, for example "Unable to set the Size property of the Font
// class". It does not return, so a catch block that ends in it never goes on with an unset value.
[[noreturn]] void CannotSet(const char* property, const char* objectClass, const AnsiString& source)
{
    Fail(AnsiString("Unable to set the ") + property + " property of the " + objectClass + " class", source);
}

// A number argument, or nothing when it does not convert.
bool NumberOf(const Variant& v, double& out)
{
    try {
        out = v.AsDouble();
        // Infinities and NaN count as no number. NaN would otherwise slip past range checks such
        // as n < 1 || n > 255, since both comparisons are false for it.
        return std::isfinite(out);
    } catch (const EVariantError&) {
        return false;
    }
}

// A text that reads as a plain number, the way a typed entry turns into one.
bool ReadsAsNumber(std::u16string_view text, double& out)
{
    std::string s;
    // One character above 0x7F, such as a full-width digit, is enough to keep the whole entry a
    // text.
    for (char16_t c : text) {
        if (c > 0x7F)
            return false;
        s += static_cast<char>(c);
    }
    return XlsReadNumber(s, out);
}

// Checks a one-based row or column and returns it still one-based; callers subtract 1 for the
// workbook. With a limit of 256, both 1 and 256 pass, while 0, 257 and 1.5 are refused.
int CellIndex(const Variant& v, int limit, const AnsiString& source)
{
    double d = 0;
    if (!NumberOf(v, d) || d < 1 || d > limit || d != std::floor(d))
        Fail(kObjectError, source);
    return static_cast<int>(d);
}

} // namespace

// TExcelObject

Variant TExcelObject::Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args)
{
    // Checked before the name is looked up, so after Quit even an unknown member answers with the
    // disconnect code. The flag sits in the shared session, so sheets and fonts handed out earlier
    // stop answering too.
    if (m_session->Quit)
        throw EOleException("The object invoked has disconnected from its clients.", RPC_E_DISCONNECTED, ProgID());
    return TAutoObject::Invoke(name, kind, args);
}

// TExcelApplication

const TAutoMemberTable& TExcelApplication::ClassMembers()
{
    // Built on the first call and then reused, starting from the base class's table. The other
    // ClassMembers functions follow the same pattern.
    static const TAutoMemberTable table = TAutoMembers<TExcelApplication>(TAutoObject::ClassMembers())
        .Property("SheetsInNewWorkbook", &TExcelApplication::GetSheetsInNewWorkbook,
                  &TExcelApplication::SetSheetsInNewWorkbook)
        .ReadOnly("Workbooks", &TExcelApplication::GetWorkbooks)
        .Property("Visible", &TExcelApplication::GetVisible, &TExcelApplication::SetVisible)
        .Method("Quit", &TExcelApplication::Quit);
    return table;
}

// Stores the count for later Add calls; workbooks already open keep their sheets. A fraction is
// dropped after the check, so 2.9 gives 2, while 0.5 and 255.5 are refused. The minimum of 1 also
// ensures that ActiveSheet finds a first sheet.
void TExcelApplication::SetSheetsInNewWorkbook(const Variant& count)
{
    double n = 0;
    if (!NumberOf(count, n) || n < 1 || n > 255)
        CannotSet("SheetsInNewWorkbook", "Application", ProgID());
    m_session->SheetsInNewWorkbook = static_cast<int>(n);
}

Variant TExcelApplication::GetWorkbooks()
{
    return Make<TExcelWorkbooks>();
}

// A workbook still held by a caller's object stays in memory until that object goes, but Invoke no
// longer lets calls reach it. The flag is set inside this call, so Quit itself completes and a
// second Quit is refused.
void TExcelApplication::Quit()
{
    m_session->Workbooks.clear();
    m_session->Visible = false;
    m_session->Quit = true;
}

// TExcelWorkbooks

const TAutoMemberTable& TExcelWorkbooks::ClassMembers()
{
    static const TAutoMemberTable table =
        TAutoMembers<TExcelWorkbooks>(TAutoObject::ClassMembers()).Method("Add", &TExcelWorkbooks::Add);
    return table;
}

Variant TExcelWorkbooks::Add()
{
    auto book = std::make_shared<detail::TExcelBook>();
    for (int i = 1; i <= m_session->SheetsInNewWorkbook; ++i) {
        const std::string name = "Sheet" + std::to_string(i);
        book->Book.AddSheet(std::u16string(name.begin(), name.end()));
    }
    // The session copies the pointer first, because the next line moves book away.
    m_session->Workbooks.push_back(book);
    return Make<TExcelWorkbook>(std::move(book));
}

// TExcelWorkbook

const TAutoMemberTable& TExcelWorkbook::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TExcelWorkbook>(TAutoObject::ClassMembers())
        .ReadOnly("ActiveSheet", &TExcelWorkbook::ActiveSheet)
        .Method("SaveAs", &TExcelWorkbook::SaveAs);
    return table;
}

Variant TExcelWorkbook::ActiveSheet()
{
    // This aliasing shared_ptr points at the inner Book but shares ownership of the whole
    // TExcelBook, so a sheet object keeps its workbook alive after the workbook object is
    // released. The active sheet is always index 0.
    return Make<TExcelWorksheet>(std::shared_ptr<TXlsWorkbook>(m_book, &m_book->Book), std::size_t{0});
}

void TExcelWorkbook::SaveAs(const AnsiString& fileName)
{
    try {
        m_book->Book.SaveToFile(fileName);
    } catch (const Exception& e) {
        Fail("Cannot save the workbook as '" + fileName + "': " + e.Message(), ProgID());
    }
    // Reached only after a successful write, so a failed save keeps the earlier name.
    m_book->FullName = fileName;
}

// TExcelWorksheet

const TAutoMemberTable& TExcelWorksheet::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TExcelWorksheet>(TAutoObject::ClassMembers())
        .Property("Name", &TExcelWorksheet::GetName, &TExcelWorksheet::SetName)
        .Property("Cells", &TExcelWorksheet::GetCells, &TExcelWorksheet::SetCells);
    return table;
}

void TExcelWorksheet::SetName(const Variant& name)
{
    // A value that does not convert and a name the workbook refuses end in the same message; the
    // caught exception's own text is dropped.
    try {
        m_book->RenameSheet(m_index, name.AsWideString().str());
    } catch (const Exception&) {
        CannotSet("Name", "Worksheet", ProgID());
    }
}

Variant TExcelWorksheet::GetCells(const Variant& row, const Variant& col)
{
    // Cells(1, 1) becomes row 0, column 0. The range looks the cell up again on each use.
    return Make<TExcelRange>(m_book, m_index, CellIndex(row, kXlsMaxRows, ProgID()) - 1,
                             CellIndex(col, kXlsMaxCols, ProgID()) - 1);
}

void TExcelWorksheet::SetCells(const Variant& row, const Variant& col, const Variant& value)
{
    TXlsCell& cell =
        Sheet().Cell(CellIndex(row, kXlsMaxRows, ProgID()) - 1, CellIndex(col, kXlsMaxCols, ProgID()) - 1);
    TExcelRange::PutValue(cell, value, ProgID());
}

// TExcelRange

const TAutoMemberTable& TExcelRange::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TExcelRange>(TAutoObject::ClassMembers())
        .Method("Select", &TExcelRange::Select)
        .Property("NumberFormatLocal", &TExcelRange::GetNumberFormatLocal, &TExcelRange::SetNumberFormatLocal)
        .Property("Value", &TExcelRange::GetValue, &TExcelRange::SetValue)
        .ReadOnly("Font", &TExcelRange::Font);
    return table;
}

// Types a cell cannot hold are refused first. Booleans must be picked out before the numeric
// fallback at the end, which would try to turn them into numbers.
void TExcelRange::PutValue(TXlsCell& cell, const Variant& value, const AnsiString& source)
{
    const TVarType type = value.VarType();
    if (value.IsArray() || type == varDispatch || type == varUnknown || type == varError)
        throw EOleException("Type mismatch.", DISP_E_TYPEMISMATCH, source);
    if (type == varEmpty || type == varNull) {
        cell.Clear();
        return;
    }
    if (type == varBoolean) {
        cell.SetBoolean(value.AsBoolean());
        return;
    }
    if (type == varString || type == varOleStr) {
        std::u16string text = value.AsWideString().str();
        if (text.size() > static_cast<std::size_t>(kXlsMaxTextLength))
            Fail(kObjectError, source);
        double number = 0;
        // The cell's format at this moment decides: "00123" becomes 123 in a general cell and
        // stays "00123" under "@". A caller who wants text must therefore set the format before
        // the value.
        if (cell.Format != u"@" && ReadsAsNumber(text, number))
            cell.SetNumber(number);
        else
            cell.SetText(std::move(text));
        return;
    }
    double number = 0;
    if (!NumberOf(value, number))
        throw EOleException("Type mismatch.", DISP_E_TYPEMISMATCH, source);
    cell.SetNumber(number);
}

bool TExcelRange::Select()
{
    // Every range handed out lies on the active sheet, so it can always be
    // selected; nothing here depends on the selection.
    return true;
}

void TExcelRange::SetNumberFormatLocal(const Variant& format)
{
    std::u16string text;
    try {
        text = format.AsWideString().str();
    } catch (const EVariantError&) {
        CannotSet("NumberFormatLocal", "Range", ProgID());
    }
    if (text.empty() || text.size() > 255)
        CannotSet("NumberFormatLocal", "Range", ProgID());
    // The local name of the general format.
    if (text == u"G/\u901A\u7528\u683C\u5F0F")
        text = kXlsGeneralFormat;
    // Only the format changes. A number already made from "00123" stays 123 even if "@" is set
    // afterwards.
    Cell().Format = std::move(text);
}

Variant TExcelRange::GetValue()
{
    const TXlsCell& cell = Cell();
    // Numbers come back as doubles, so an integer 7 reads as 7.0. A blank cell leaves the switch
    // and gives an Empty Variant.
    switch (cell.Kind) {
    case TXlsCell::TKind::Number:
        return cell.Number;
    case TXlsCell::TKind::Text:
        return WideString(cell.Text);
    case TXlsCell::TKind::Boolean:
        return cell.Boolean;
    case TXlsCell::TKind::Blank:
        break;
    }
    return Variant();
}

Variant TExcelRange::Font()
{
    return Make<TExcelFont>(m_book, m_sheet, m_row, m_col);
}

// TExcelFont

const TAutoMemberTable& TExcelFont::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TExcelFont>(TAutoObject::ClassMembers())
        .Property("Name", &TExcelFont::GetName, &TExcelFont::SetName)
        .Property("FontStyle", &TExcelFont::GetFontStyle, &TExcelFont::SetFontStyle)
        .Property("Underline", &TExcelFont::GetUnderline, &TExcelFont::SetUnderline)
        .Property("Strikethrough", &TExcelFont::GetStrikethrough, &TExcelFont::SetStrikethrough)
        .Property("Size", &TExcelFont::GetSize, &TExcelFont::SetSize)
        .Property("Color", &TExcelFont::GetColor, &TExcelFont::SetColor)
        .Property("ColorIndex", &TExcelFont::GetColorIndex, &TExcelFont::SetColorIndex);
    return table;
}

void TExcelFont::SetName(const Variant& name)
{
    std::u16string text;
    try {
        text = name.AsWideString().str();
    } catch (const EVariantError&) {
        CannotSet("Name", "Font", ProgID());
    }
    if (text.empty() || text.size() > 255)
        CannotSet("Name", "Font", ProgID());
    Font().Name = std::move(text);
}

WideString TExcelFont::GetFontStyle()
{
    const TXlsFont& f = Font();
    if (f.Bold && f.Italic)
        return WideString(u"Bold Italic");
    if (f.Bold)
        return WideString(u"Bold");
    if (f.Italic)
        return WideString(u"Italic");
    return WideString(u"Regular");
}

void TExcelFont::SetFontStyle(const Variant& style)
{
    // Words the application does not know leave the font as it is.
    AnsiString text;
    try {
        text = style.AsString().UpperCase();
    } catch (const EVariantError&) {
        CannotSet("FontStyle", "Font", ProgID());
    }
    // Collected in locals and written after the loop, so "Bold Heavy" changes nothing instead of
    // being half applied. An empty text skips the loop and gives the regular style.
    bool bold = false, italic = false;
    for (std::size_t at = 0; at < text.str().size();) {
        // For the last word find answers npos, which min turns into the end of the text. "BOLD
        // ITALIC" gives the words at 0 to 4 and 5 to 11, then at becomes 12 and the loop ends.
        // Double spaces yield empty words, which are passed over.
        const std::size_t end = std::min(text.str().find(' ', at), text.str().size());
        const std::string word = text.str().substr(at, end - at);
        if (word == "BOLD")
            bold = true;
        else if (word == "ITALIC")
            italic = true;
        else if (!word.empty() && word != "REGULAR")
            return;
        at = end + 1;
    }
    Font().Bold = bold;
    Font().Italic = italic;
}

int TExcelFont::GetUnderline()
{
    switch (Font().Underline) {
    case TXlsFont::ulSingle:
        return xlUnderlineStyleSingle;
    case TXlsFont::ulDouble:
        return xlUnderlineStyleDouble;
    case TXlsFont::ulSingleAccounting:
        return xlUnderlineStyleSingleAccounting;
    case TXlsFont::ulDoubleAccounting:
        return xlUnderlineStyleDoubleAccounting;
    default:
        return xlUnderlineStyleNone;
    }
}

void TExcelFont::SetUnderline(const Variant& underline)
{
    double n = 0;
    if (!NumberOf(underline, n))
        CannotSet("Underline", "Font", ProgID());
    switch (static_cast<int>(n)) {
    case xlUnderlineStyleNone:
        Font().Underline = TXlsFont::ulNone;
        break;
    case xlUnderlineStyleSingle:
        Font().Underline = TXlsFont::ulSingle;
        break;
    case xlUnderlineStyleDouble:
        Font().Underline = TXlsFont::ulDouble;
        break;
    case xlUnderlineStyleSingleAccounting:
        Font().Underline = TXlsFont::ulSingleAccounting;
        break;
    case xlUnderlineStyleDoubleAccounting:
        Font().Underline = TXlsFont::ulDoubleAccounting;
        break;
    default:
        CannotSet("Underline", "Font", ProgID());
    }
}

void TExcelFont::SetSize(const Variant& size)
{
    double points = 0;
    // The limits are whole numbers, so rounding to halves cannot leave them. A size of 10.3
    // doubles to 20.6, rounds to 21 and is stored as 10.5.
    if (!NumberOf(size, points) || points < 1 || points > 409)
        CannotSet("Size", "Font", ProgID());
    // The application keeps half points.
    Font().Size = std::round(points * 2) / 2;
}

int TExcelFont::GetColor()
{
    // As the application answers it: red in the low byte.
    const std::uint32_t rgb = XlsPaletteColor(Font().Color);
    // The palette colour has red in the high byte, so the outer bytes swap and green stays: blue,
    // 0x0000FF, is answered as 0xFF0000.
    return static_cast<int>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

void TExcelFont::SetColor(const Variant& color)
{
    double n = 0;
    if (!NumberOf(color, n) || n < 0 || n > 0xFFFFFF)
        CannotSet("Color", "Font", ProgID());
    const std::uint32_t bgr = static_cast<std::uint32_t>(n);
    // The same swap turns the caller's order back into the palette's, so 0x0000F0 becomes
    // 0xF00000. The nearest palette entry is what gets stored, so Color may read back a different
    // value.
    Font().Color = XlsNearestPaletteColor(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}

int TExcelFont::GetColorIndex()
{
    const std::uint16_t color = Font().Color;
    // Colours outside the palette range have no index and answer as automatic. With a first
    // palette value of 8, a stored 10 answers 3.
    if (color < kXlsFirstPaletteColor || color > kXlsLastPaletteColor)
        return xlColorIndexAutomatic;
    return color - kXlsFirstPaletteColor + 1;
}

void TExcelFont::SetColorIndex(const Variant& index)
{
    double n = 0;
    if (!NumberOf(index, n))
        CannotSet("ColorIndex", "Font", ProgID());
    const int i = static_cast<int>(n);
    // Both constants store the automatic colour, so setting xlColorIndexNone reads back as
    // xlColorIndexAutomatic.
    if (i == xlColorIndexAutomatic || i == xlColorIndexNone)
        Font().Color = kXlsAutoColor;
    else if (i >= 1 && i <= 56)
        Font().Color = static_cast<std::uint16_t>(kXlsFirstPaletteColor + i - 1);
    else
        CannotSet("ColorIndex", "Font", ProgID());
}

// Only the application class is registered, as the other objects are reached through it. Each
// TExcelApplication starts a session of its own.
void RegisterSpreadsheetServer()
{
    RegisterOleClass<TExcelApplication>("Excel.Application");
}
