/*
 * Drives a late-bound spreadsheet application through Variant calls on three held objects:
 * application, workbook and sheet. SetConnected fills the first, NewWorkbook the other two, and
 * the cell writers work on the sheet, so the calls have to come in that order. Decimals, thousands
 * sign and number type are component state that PutFloat turns into a format through
 * GetNumberFormat at each formatted write, so they must be set before the cell is written.
 */
#include "framework/OleExcel.h"

#include "platform/rtl/CodePage.h"
#include "platform/ole/ComObj.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Graphics.h"

#include <cmath>

const TTypeInfo* TypeInfoTNumberType()
{
    // Built once, on the first call, and shared afterwards. The names stand in the order of the
    // enum's values, so a new value has to be added in both places.
    static const TTypeInfo* t =
        MakeEnumTypeInfo("TNumberType", {"tp_Number1", "tp_Number2", "tp_Number3", "tp_Number4", "tp_Number5"});
    return t;
}

void TOLEExcel::DeclareProperties(TPropertyRegistrar& r)
{
    // The defaults given here repeat the member initialisers in the class; change them together.
    r.For<TOLEExcel>()
        .Boolean("AutoCloseExcel", &TOLEExcel::AutoCloseExcel, &TOLEExcel::SetAutoCloseExcel).Default(1)
        .Boolean("Visible", &TOLEExcel::Visible, &TOLEExcel::SetVisible).Default(0)
        .Integer("Decimals", &TOLEExcel::Decimals, &TOLEExcel::SetDecimals).Default(0)
        .Enum("NumberType", TypeInfoTNumberType(), &TOLEExcel::NumberType, &TOLEExcel::SetNumberType)
        .Default(tp_Number4)
        .String("ThousandSign", &TOLEExcel::ThousandSign, &TOLEExcel::SetThousandSign);
}

void TOLEExcel::Destroy()
{
    // Disconnects while the members still exist; this also quits the application when
    // AutoCloseExcel is set.
    SetConnected(false);
    inherited::Destroy();
}

void TOLEExcel::SetConnected(bool Value)
{
    if (Value) {
        // The new application is made before anything held is released, so a failing creation
        // leaves the old application, workbook and sheet in place.
        Variant excel = CreateOleObject("Excel.Application");
        // A previously held application is let go without quitting: it may
        // still show the file the user chose to open.
        WorkBook = Unassigned();
        Sheet = Unassigned();
        Excel = excel;
        return;
    }
    if (!Connected())
        return;
    // The members are cleared before the quit, so Connected() is already False whether or not the
    // quit succeeds. The local copy keeps the application reachable for that last call.
    Variant excel = Excel;
    Excel = Unassigned();
    WorkBook = Unassigned();
    Sheet = Unassigned();
    if (FAutoCloseExcel) {
        try {
            excel.OleProcedure("Quit");
        } catch (const EOleException&) {
            // An application that is already gone needs no quit.
        }
    }
}

void TOLEExcel::SetVisible(bool Value)
{
    if (!Connected())
        return;
    FVisible = Value;
    Excel.OlePropertySet("Visible", Value);
}

void TOLEExcel::NewWorkbook()
{
    if (!Connected())
        return;
    // Must precede Add: it makes the new workbook start with a single sheet, which is then the
    // active one held in Sheet.
    Excel.OlePropertySet("SheetsInNewWorkbook", 1);
    WorkBook = Excel.OlePropertyGet("WorkBooks").OleFunction("Add");
    if (!VarIsEmpty(WorkBook))
        Sheet = WorkBook.OlePropertyGet("ActiveSheet");
}

void TOLEExcel::SetSheetName(const AnsiString& Name)
{
    if (!VarIsEmpty(Sheet))
        Sheet.OlePropertySet("Name", Name);
}

void TOLEExcel::SaveAs(const AnsiString& FileName)
{
    if (!VarIsEmpty(WorkBook))
        WorkBook.OleProcedure("SaveAs", FileName);
}

Variant TOLEExcel::Cell(int Row, int Col) const { return Sheet.OlePropertyGet("Cells", Row, Col); }

void TOLEExcel::SelectCell(int Row, int Col) { Cell(Row, Col).OleProcedure("Select"); }

void TOLEExcel::PutFont(const Variant& Range, TFont* Font)
{
    Variant font = Range.OlePropertyGet("Font");
    font.OlePropertySet("Name", Font->Name());
    const TFontStyles style = Font->Style();
    const bool bold = style.Contains(fsBold);
    const bool italic = style.Contains(fsItalic);
    // With neither bold nor italic nothing is written, so the cell keeps the font style it had.
    if (bold && italic)
        font.OlePropertySet("FontStyle", "Bold Italic");
    else if (bold)
        font.OlePropertySet("FontStyle", "Bold");
    else if (italic)
        font.OlePropertySet("FontStyle", "Italic");
    font.OlePropertySet("Underline", style.Contains(fsUnderline) ? 2 : -4142);
    font.OlePropertySet("Strikethrough", style.Contains(fsStrikeOut));
    font.OlePropertySet("Size", Font->Size());
}

void TOLEExcel::PutStr(int Row, int Col, const AnsiString& Value, bool AsText, TFont* Font)
{
    Variant range = Cell(Row, Col);
    // The text format goes on before the value; otherwise a text such as "00123" would be taken as
    // a number and lose its zeros.
    if (AsText)
        range.OlePropertySet("NumberFormatLocal", "@");
    if (Font)
        PutFont(range, Font);
    Sheet.OlePropertySet("Cells", Row, Col, Variant(AnsiToWide(Value, TextCodePage)));
}

void TOLEExcel::PutInt(int Row, int Col, bool Formatted, int Value)
{
    if (Formatted)
        Cell(Row, Col).OlePropertySet("NumberFormatLocal", "0_ ");
    Sheet.OlePropertySet("Cells", Row, Col, Value);
}

void TOLEExcel::PutFloat(int Row, int Col, TFont* Font, bool Formatted, double Value)
{
    Variant range = Cell(Row, Col);
    if (Formatted)
        range.OlePropertySet("NumberFormatLocal", GetNumberFormat());
    if (Font) {
        // Only a value below zero by 1e-8 or more gets the colour: -0.5 does, -0.000000001
        // compares as 0 and does not. Without a font no colour is set at all.
        if (CompareFloat(Value, 0) < 0)
            range.OlePropertyGet("Font").OlePropertySet("color", 255);
        PutFont(range, Font);
    }
    Sheet.OlePropertySet("Cells", Row, Col, Value);
}

AnsiString TOLEExcel::GetNumberFormat() const
{
    // With 2 decimals and "," the parts are f "0.00", g "#,##" and gf "#,##0.00". tp_Number1 then
    // gives "#,##0.00_);(#,##0.00)", where the part after the semicolon is for negative values.
    // With no decimals and no sign gf is just "0".
    AnsiString f = "0";
    if (FDecimals > 0)
        f = "0." + AnsiString(std::string(FDecimals, '0'));
    const AnsiString g = FThousandSign.IsEmpty() ? AnsiString() : "#" + FThousandSign + "##";
    const AnsiString gf = g + f;
    switch (FNumberType) {
    case tp_Number1:
    case tp_Number2: return gf + "_);(" + gf + ")";
    case tp_Number3: return gf + ";" + gf;
    case tp_Number4: return gf + "_ ";
    case tp_Number5: return gf + "_ ;-" + gf + " ";
    }
    return gf;
}

int TOLEExcel::CompareFloat(double A, double B)
{
    if (std::fabs(A - B) < 1e-8)
        return 0;
    return A > B ? 1 : -1;
}
