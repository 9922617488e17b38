/*
 * Drives the spreadsheet objects as a late-bound caller does, through CreateOleObject and member
 * names, and checks what comes back. The fixture gives each of its tests a new application with
 * one workbook of one sheet; the last test does without it and registers its own factory to look
 * inside the application. Some tests read values back through the same objects, some compare a
 * text dump of the saved file, and the failure tests look at the exceptions and at what is left on
 * disk.
 */
#include "platform/sheet/ExcelServer.h"

#include "platform/sheet/SheetTesting_test.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using testing_sheet::FilesIn;
using testing_sheet::Joined;
using testing_sheet::ReadBack;

// Texts are written here as UTF-8 and passed in code page 936, so the tests also cover the
// widening from that code page to Unicode.
AnsiString GB(const char* utf8)
{
    return Utf8ToAnsi(utf8, 936);
}

class ExcelServerTest : public ::testing::Test {
protected:
    // The order matters: the ProgID must be registered before the object is created, and the sheet
    // count must be set before Add reads it. The folder is there for the tests that save.
    void SetUp() override
    {
        std::filesystem::create_directories(drives.C() / "Out");
        RegisterSpreadsheetServer();
        excel = CreateOleObject("Excel.Application");
        excel.OlePropertySet("SheetsInNewWorkbook", 1);
        // The capital B differs from the member table's spelling, so this also relies on names
        // matching without regard to case.
        book = excel.OlePropertyGet("WorkBooks").OleFunction("Add");
        sheet = book.OlePropertyGet("ActiveSheet");
    }
    Variant Cell(int row, int col) { return sheet.OlePropertyGet("Cells", row, col); }
    // The font as a document's field font is put on a cell.
    void PutFont(int row, int col, const char* name, const char* style, bool underline, bool strike, int size)
    {
        Variant font = Cell(row, col).OlePropertyGet("Font");
        font.OlePropertySet("Name", GB(name));
        if (style)
            font.OlePropertySet("FontStyle", style);
        // The numbers are the single and none underline constants, passed raw as a late-bound
        // caller would.
        font.OlePropertySet("Underline", underline ? 2 : -4142);
        font.OlePropertySet("Strikethrough", strike);
        font.OlePropertySet("Size", size);
    }

    // Paths on C: in the tests land under drives.C(). Declared before the Variants, it is
    // destroyed after them.
    testing_rtl::TPinnedDrives drives;
    Variant excel, book, sheet;
};

TEST_F(ExcelServerTest, AnExportsCallsMakeAWorkbookAReaderSees)
{
    KW_NEED_SPREADSHEET_READER();
    sheet.OlePropertySet("Name", "KWAT27");
    // A header cell as text in a bold font.
    Cell(1, 1).OleProcedure("Select");
    Cell(1, 1).OlePropertySet("NumberFormatLocal", "@");
    PutFont(1, 1, "宋体", "Bold", false, false, 10);
    sheet.OlePropertySet("Cells", 1, 1, GB("检验单号"));
    // A code that looks like a number stays text in a text cell.
    Cell(2, 1).OlePropertySet("NumberFormatLocal", "@");
    // Without the "@" set just before, this would be stored as the number 123.
    sheet.OlePropertySet("Cells", 2, 1, "00123");
    // An integer with its format.
    Cell(2, 2).OlePropertySet("NumberFormatLocal", "0_ ");
    sheet.OlePropertySet("Cells", 2, 2, 42);
    // A negative amount: red, italic, underlined, struck through.
    Cell(2, 3).OlePropertySet("NumberFormatLocal", "#,##0.00_ ");
    // 255 is 0x0000FF, pure red with red in the low byte. PutFont sets no colour, so the red
    // survives the next call.
    Cell(2, 3).OlePropertyGet("Font").OlePropertySet("color", 255);
    PutFont(2, 3, "Arial", "Bold Italic", true, true, 9);
    sheet.OlePropertySet("Cells", 2, 3, -1234.5);
    // A float without format, and a cell that failed.
    sheet.OlePropertySet("Cells", 2, 4, 0.125);
    // Index 3 is the same red, so this cell and the one above both show colour=10 in the dump.
    Cell(2, 5).OlePropertyGet("Font").OlePropertySet("ColorIndex", 3);
    sheet.OlePropertySet("Cells", 2, 5, "Error!");
    book.OleProcedure("SaveAs", "C:\\Out\\KWAT27_20261217090503.xls");

    // The dump counts rows and columns from 0, so Cells(2, 3) appears as 1,2. Cells without font
    // calls show the default 宋体 12 and the automatic colour, 32767.
    EXPECT_EQ(Joined(ReadBack(drives.C() / "Out" / "KWAT27_20261217090503.xls")),
              "sheet KWAT27\n"
              "0,0 text 检验单号 | @ | 宋体 10 bold colour=32767\n"
              "1,0 text 00123 | @ | 宋体 12 colour=32767\n"
              "1,1 number 42.0 | 0_  | 宋体 12 colour=32767\n"
              "1,2 number -1234.5 | #,##0.00_  | Arial 9 bold italic underline=1 strike colour=10\n"
              "1,3 number 0.125 | General | 宋体 12 colour=32767\n"
              "1,4 text Error! | General | 宋体 12 colour=10\n");
}

TEST_F(ExcelServerTest, ValuesKeepTheirKindsAsTheApplicationTakesThem)
{
    struct Case {
        const char* what;
        Variant value;
        const char* format;
        TVarType kind; // of the value read back
        Variant back;
    } cases[] = {
        {"number text in a general cell", Variant("00123"), nullptr, varDouble, Variant(123.0)},
        {"decimal text in a general cell", Variant(" -1.5E2 "), nullptr, varDouble, Variant(-150.0)},
        {"number text in a text cell", Variant("00123"), "@", varOleStr, Variant(u"00123")},
        {"other text", Variant("12a"), nullptr, varOleStr, Variant(u"12a")},
        {"comma decimal", Variant("1,5"), nullptr, varOleStr, Variant(u"1,5")},
        {"wide text", Variant(u"\u4E2D"), nullptr, varOleStr, Variant(u"\u4E2D")},
        {"integer", Variant(7), nullptr, varDouble, Variant(7.0)},
        {"Boolean", Variant(true), nullptr, varBoolean, Variant(true)},
        {"empty", Variant(), nullptr, varEmpty, Variant()},
        {"null", Null(), nullptr, varEmpty, Variant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A known text goes in first, so the empty and null cases prove that the old value is
        // cleared.
        Cell(1, 1).OlePropertySet("Value", "before");
        // The cases share one cell, so the format is reset each time; otherwise the "@" of one
        // case would still apply to the next. It is set before the value because PutValue looks at
        // it.
        Cell(1, 1).OlePropertySet("NumberFormatLocal", c.format ? c.format : "General");
        Cell(1, 1).OlePropertySet("Value", c.value);
        const Variant back = Cell(1, 1).OlePropertyGet("Value");
        // Compared apart from the text, because the conversion to a string below hides whether the
        // value was a number or a text.
        EXPECT_EQ(back.VarType(), c.kind);
        if (c.kind != varEmpty) {
            EXPECT_EQ(back.AsString(), c.back.AsString());
        }
    }
}

TEST_F(ExcelServerTest, FontMembersReadBackAsTheApplicationAnswersThem)
{
    // One font object is held throughout, so the reads after each put show that it works on the
    // live cell.
    Variant font = Cell(3, 3).OlePropertyGet("Font");
    EXPECT_EQ(font.OlePropertyGet("Name").AsString(), GB("宋体"));
    EXPECT_EQ(font.OlePropertyGet("Size").AsDouble(), 12);
    EXPECT_EQ(font.OlePropertyGet("ColorIndex").AsInteger(), xlColorIndexAutomatic);
    for (const char* style : {"Bold", "Italic", "Bold Italic", "Regular"}) {
        font.OlePropertySet("FontStyle", style);
        EXPECT_EQ(font.OlePropertyGet("FontStyle").AsString(), style);
    }
    font.OlePropertySet("FontStyle", "Bold");
    font.OlePropertySet("FontStyle", "Heavy"); // not known: unchanged
    EXPECT_EQ(font.OlePropertyGet("FontStyle").AsString(), "Bold");
    for (int underline : {2, -4119, 4, 5, -4142}) {
        font.OlePropertySet("Underline", underline);
        EXPECT_EQ(font.OlePropertyGet("Underline").AsInteger(), underline);
    }
    font.OlePropertySet("Size", 10.3);
    EXPECT_EQ(font.OlePropertyGet("Size").AsDouble(), 10.5);
    // Colours: red in the low byte; the nearest colour of the palette.
    font.OlePropertySet("Color", 0x0000F0);
    EXPECT_EQ(font.OlePropertyGet("Color").AsInteger(), 0x0000FF);
    EXPECT_EQ(font.OlePropertyGet("ColorIndex").AsInteger(), 3);
    // Index 5 is blue, which Color answers in the high byte.
    font.OlePropertySet("ColorIndex", 5);
    EXPECT_EQ(font.OlePropertyGet("Color").AsInteger(), 0xFF0000);
    font.OlePropertySet("ColorIndex", xlColorIndexNone);
    EXPECT_EQ(font.OlePropertyGet("ColorIndex").AsInteger(), xlColorIndexAutomatic);
}

TEST_F(ExcelServerTest, RefusedCallsRaiseAsAutomationFailures)
{
    Variant font = Cell(1, 1).OlePropertyGet("Font");
    struct Case {
        const char* what;
        // Wrapped in a function so that the call throws inside the try of the loop below and not
        // while the table is built.
        std::function<void()> call;
        int code;
    } cases[] = {
        {"row 0", [&] { Cell(0, 1); }, XL_E_FAILED},
        {"row past the sheet", [&] { Cell(65537, 1); }, XL_E_FAILED},
        {"column past the sheet", [&] { sheet.OlePropertySet("Cells", 1, 257, 1); }, XL_E_FAILED},
        {"row no number", [&] { Cell(1, 1); sheet.OlePropertyGet("Cells", "x", 1); }, XL_E_FAILED},
        {"text too long", [&] { sheet.OlePropertySet("Cells", 1, 1, std::string(32768, 'a')); }, XL_E_FAILED},
        {"array value", [&] { sheet.OlePropertySet("Cells", 1, 1, VarArrayCreate({0, 1}, varVariant)); },
         DISP_E_TYPEMISMATCH},
        {"font size 0", [&] { font.OlePropertySet("Size", 0); }, XL_E_FAILED},
        {"underline 7", [&] { font.OlePropertySet("Underline", 7); }, XL_E_FAILED},
        {"colour index 57", [&] { font.OlePropertySet("ColorIndex", 57); }, XL_E_FAILED},
        {"empty font name", [&] { font.OlePropertySet("Name", ""); }, XL_E_FAILED},
        {"no sheets", [&] { excel.OlePropertySet("SheetsInNewWorkbook", 0); }, XL_E_FAILED},
        {"sheet name with /", [&] { sheet.OlePropertySet("Name", "a/b"); }, XL_E_FAILED},
        {"sheet name too long", [&] { sheet.OlePropertySet("Name", std::string(32, 'a')); }, XL_E_FAILED},
        {"empty number format", [&] { Cell(1, 1).OlePropertySet("NumberFormatLocal", ""); }, XL_E_FAILED},
        {"member it lacks", [&] { sheet.OleProcedure("PrintOut"); }, DISP_E_UNKNOWNNAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Reached when the call returns normally. It records the failure without ending the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const EOleException& e) {
            EXPECT_EQ(e.ErrorCode, c.code) << e.Message().str();
            // Sheets, ranges and fonts report the application's ProgID because Make hands it down.
            EXPECT_EQ(e.Source, "Excel.Application");
        }
    }
}

TEST_F(ExcelServerTest, SaveAsFailureRaisesAndLeavesNoFile)
{
    sheet.OlePropertySet("Cells", 1, 1, "a");
    EXPECT_THROW(book.OleProcedure("SaveAs", "C:\\Missing\\a.xls"), EOleException);
    EXPECT_FALSE(std::filesystem::exists(drives.C() / "Missing"));
    // A directory that already has the target name makes the write fail. The checks that follow
    // show that it stays a directory and that no partly written file is left beside it.
    std::filesystem::create_directories(drives.C() / "Out" / "a.xls");
    EXPECT_THROW(book.OleProcedure("SaveAs", "C:\\Out\\a.xls"), EOleException);
    EXPECT_EQ(FilesIn(drives.C() / "Out"), std::vector<std::string>{"a.xls"});
    EXPECT_TRUE(std::filesystem::is_directory(drives.C() / "Out" / "a.xls"));
}

TEST_F(ExcelServerTest, NewWorkbooksHaveTheAskedNumberOfSheets)
{
    KW_NEED_SPREADSHEET_READER();
    // Affects later Add calls only: the fixture's workbook was made with a count of 1 and still
    // saves a single sheet below.
    excel.OlePropertySet("SheetsInNewWorkbook", 3);
    Variant three = excel.OlePropertyGet("Workbooks").OleFunction("Add");
    // Renames the first of the three sheets, which is the one ActiveSheet answers.
    three.OlePropertyGet("ActiveSheet").OlePropertySet("Name", "KWAT27");
    three.OleProcedure("SaveAs", "C:\\Out\\three.xls");
    EXPECT_EQ(Joined(ReadBack(drives.C() / "Out" / "three.xls")), "sheet KWAT27\nsheet Sheet2\nsheet Sheet3\n");
    book.OleProcedure("SaveAs", "C:\\Out\\one.xls");
    EXPECT_EQ(Joined(ReadBack(drives.C() / "Out" / "one.xls")), "sheet Sheet1\n");
}

TEST(TExcelApplication, VisibleAndQuitAsTheCallerLeftThem)
{
    std::shared_ptr<TExcelApplication> made;
    // The factory keeps a second reference in made, which gives the test the C++ object behind the
    // Variant. It must be registered before CreateOleObject runs.
    TOleClassRegistration reg("Excel.Application", [&] { return made = CreateAutoObject<TExcelApplication>(); });
    Variant excel = CreateOleObject("Excel.Application");
    // ASSERT ends the test on null, since the following lines dereference made.
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->Visible());
    excel.OlePropertySet("Visible", true);
    EXPECT_TRUE(made->Visible());
    EXPECT_TRUE(excel.OlePropertyGet("Visible").AsBoolean());
    Variant sheet = excel.OlePropertyGet("Workbooks").OleFunction("Add").OlePropertyGet("ActiveSheet");
    EXPECT_EQ(made->OpenWorkbooks().size(), 1u);

    excel.OleProcedure("Quit");
    EXPECT_TRUE(made->HasQuit());
    EXPECT_TRUE(made->OpenWorkbooks().empty());
    // The application is gone: what the caller still holds answers so.
    for (const Variant* held : {&excel, &sheet}) {
        try {
            // The application has no Name member, yet the disconnect code is expected, because
            // Invoke checks for Quit before it looks up the name.
            held->OlePropertyGet("Name");
            ADD_FAILURE() << "no failure";
        } catch (const EOleException& e) {
            EXPECT_EQ(e.ErrorCode, RPC_E_DISCONNECTED);
        }
    }
}

} // namespace
