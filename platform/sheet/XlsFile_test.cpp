#include "platform/sheet/XlsFile.h"

#include "platform/sheet/SheetTesting_test.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using testing_sheet::FilesIn;
using testing_sheet::Joined;
using testing_sheet::ReadBack;

class XlsFileTest : public ::testing::Test {
protected:
    std::filesystem::path Saved(const TXlsWorkbook& book, const char* name = "book.xls")
    {
        book.SaveToFile(AnsiString("C:\\Out\\") + name);
        return drives.C() / "Out" / name;
    }
    void SetUp() override { std::filesystem::create_directories(drives.C() / "Out"); }

    testing_rtl::TPinnedDrives drives;
};

TEST_F(XlsFileTest, CellsReadBackWithTheirKindsFormatsAndFonts)
{
    KW_NEED_SPREADSHEET_READER();
    TXlsWorkbook book;
    TXlsSheet& first = book.AddSheet(u"KWAT27");
    first.Cell(0, 0).SetText(u"\u68C0\u9A8C\u5355\u53F7"); // 检验单号
    first.Cell(0, 1).SetText(u"two\nlines");
    first.Cell(1, 0).SetNumber(-1234.5);
    first.Cell(1, 0).Format = u"#,##0.00_ ";
    first.Cell(1, 1).SetNumber(42);
    first.Cell(1, 1).Format = u"0_ ";
    first.Cell(1, 2).SetBoolean(true);
    TXlsCell& styled = first.Cell(2, 3);
    styled.SetText(u"00123");
    styled.Format = u"@";
    styled.Font.Name = u"Arial";
    styled.Font.Size = 9.5;
    styled.Font.Bold = styled.Font.Italic = styled.Font.Strikeout = true;
    styled.Font.Underline = TXlsFont::ulSingle;
    styled.Font.Color = 10;
    first.Cell(3, 0).Format = u"0.00"; // formatted, no value
    first.Cell(4, 4);                  // only looked at: no cell
    TXlsSheet& second = book.AddSheet(u"\u7B2C\u4E8C"); // 第二
    second.Cell(0, 0).SetNumber(0.1);
    second.Cell(0, 0).Font.Color = 12;

    EXPECT_EQ(Joined(ReadBack(Saved(book))),
              "sheet KWAT27\n"
              "0,0 text \u68C0\u9A8C\u5355\u53F7 | General | \u5B8B\u4F53 12 colour=32767\n"
              "0,1 text two\\nlines | General | \u5B8B\u4F53 12 colour=32767\n"
              "1,0 number -1234.5 | #,##0.00_  | \u5B8B\u4F53 12 colour=32767\n"
              "1,1 number 42.0 | 0_  | \u5B8B\u4F53 12 colour=32767\n"
              "1,2 boolean TRUE | General | \u5B8B\u4F53 12 colour=32767\n"
              "2,3 text 00123 | @ | Arial 9.5 bold italic underline=1 strike colour=10\n"
              "3,0 blank  | 0.00 | \u5B8B\u4F53 12 colour=32767\n"
              "sheet \u7B2C\u4E8C\n"
              "0,0 number 0.1 | General | \u5B8B\u4F53 12 colour=12\n");
}

TEST_F(XlsFileTest, ManyAndLongTextsSpanSeveralRecords)
{
    KW_NEED_SPREADSHEET_READER();
    // More shared text than one record holds, a text longer than a record,
    // narrow and wide characters mixed, and texts used twice.
    TXlsWorkbook book;
    TXlsSheet& sheet = book.AddSheet(u"Sheet1");
    std::string expected = "sheet Sheet1\n";
    const std::u16string longest(kXlsMaxTextLength, u'\u4E2D');
    sheet.Cell(0, 0).SetText(longest);
    expected += "0,0 text " + AnsiToUtf8(AnsiString(WideString(longest)), 936) + " | General | \u5B8B\u4F53 12 colour=32767\n";
    for (int i = 0; i < 3000; ++i) {
        const std::string ascii = "text" + std::to_string(i % 2500) + std::string(i % 13, 'x');
        std::u16string text(ascii.begin(), ascii.end());
        if (i % 3 == 0)
            text += static_cast<char16_t>(0x4E00 + i % 2500);
        sheet.Cell(1 + i / 100, i % 100).SetText(text);
        expected += std::to_string(1 + i / 100) + "," + std::to_string(i % 100) + " text " +
                    AnsiToUtf8(AnsiString(WideString(text)), 936) + " | General | \u5B8B\u4F53 12 colour=32767\n";
    }
    EXPECT_EQ(Joined(ReadBack(Saved(book))), expected);
}

// Adler-32 of the bytes, as the reader's zlib reports it.
std::uint32_t Adler32(std::string_view bytes)
{
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

TEST_F(XlsFileTest, ALargeWorkbookStreamReadsBackWhole)
{
    KW_NEED_SPREADSHEET_READER();
    // Beyond 7 MB the sector table no longer fits the header's list of its
    // sectors, and the file needs the extended list.
    for (std::size_t size : {std::size_t{4096}, std::size_t{8} * 1024 * 1024 + 512}) {
        SCOPED_TRACE(size);
        std::string stream(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            stream[i] = static_cast<char>((i * 7919) >> 5);
        const std::filesystem::path file = drives.C() / "Out" / "stream.bin";
        testing_rtl::WriteLocalFile(file, detail::CompoundFileWithWorkbook(stream));
        EXPECT_EQ(Joined(ReadBack(file, "--stream")),
                  std::to_string(size) + " " + std::to_string(Adler32(stream)) + "\n");
    }
}

TEST(TXlsWorkbook, SheetNamesMustBeValidAndDistinct)
{
    TXlsWorkbook book;
    book.AddSheet(u"KWAT27");
    for (const std::u16string bad : {u"", u"a/b", u"a\\b", u"a:b", u"a?b", u"a*b", u"[a]",
                                     u"1234567890123456789012345678901234", u"kwat27"}) {
        SCOPED_TRACE(AnsiToUtf8(AnsiString(WideString(bad))));
        EXPECT_THROW(book.AddSheet(bad), EConvertError);
    }
    EXPECT_EQ(book.Sheets().size(), 1u);
    book.RenameSheet(0, u"KWAT27");
    EXPECT_NO_THROW(book.AddSheet(u"1234567890123456789012345678901"));
}

TEST(TXlsWorkbook, ValuesTheFileCannotHoldRaise)
{
    struct Case {
        const char* what;
        void (*fill)(TXlsSheet&);
    } cases[] = {
        {"text too long", [](TXlsSheet& s) { s.Cell(0, 0).SetText(std::u16string(kXlsMaxTextLength + 1, u'a')); }},
        {"not a number", [](TXlsSheet& s) { s.Cell(0, 0).SetNumber(std::nan("")); }},
        {"infinite", [](TXlsSheet& s) { s.Cell(0, 0).SetNumber(std::numeric_limits<double>::infinity()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXlsWorkbook book;
        c.fill(book.AddSheet(u"Sheet1"));
        EXPECT_THROW(book.Bytes(), EConvertError);
    }
    EXPECT_THROW(TXlsWorkbook().Bytes(), EConvertError);
    TXlsSheet sheet;
    EXPECT_THROW(sheet.Cell(kXlsMaxRows, 0), ERangeError);
    EXPECT_THROW(sheet.Cell(0, kXlsMaxCols), ERangeError);
    EXPECT_THROW(sheet.Cell(-1, 0), ERangeError);
}

TEST_F(XlsFileTest, SavingReplacesTheFileWholeOrLeavesItAlone)
{
    TXlsWorkbook book;
    book.AddSheet(u"Sheet1").Cell(0, 0).SetNumber(1);
    const std::filesystem::path file = drives.C() / "Out" / "book.xls";
    testing_rtl::WriteLocalFile(file, "old");
    book.SaveToFile("C:\\Out\\book.xls");
    EXPECT_EQ(testing_rtl::ReadLocalFile(file), book.Bytes());
    EXPECT_EQ(FilesIn(drives.C() / "Out"), std::vector<std::string>{"book.xls"});

    // A missing folder fails at once; a name taken by a folder fails at
    // the rename; neither leaves anything behind.
    EXPECT_THROW(book.SaveToFile("C:\\Missing\\book.xls"), EFCreateError);
    std::filesystem::create_directories(drives.C() / "Out" / "taken.xls");
    EXPECT_THROW(book.SaveToFile("C:\\Out\\taken.xls"), EWriteError);
    EXPECT_EQ(FilesIn(drives.C() / "Out"), (std::vector<std::string>{"book.xls", "taken.xls"}));
    EXPECT_TRUE(std::filesystem::is_directory(drives.C() / "Out" / "taken.xls"));
}

TEST(XlsFile, XlsReadNumberIgnoresTheLocale)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12.5", true, 12.5}, {" -3 ", true, -3}, {"+1e3", true, 1000}, {"1.5E+20", true, 1.5e20},
        {".5", true, 0.5},    {"7.", true, 7},    {"1,5", false, 0},    {"1 000", false, 0},
        {"inf", false, 0},    {"nan", false, 0},  {"", false, 0},       {"12a", false, 0},
        {"--1", false, 0},    {"1e999", false, 0}, {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -99;
        EXPECT_EQ(XlsReadNumber(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
}

TEST(XlsFile, NearestPaletteColour)
{
    EXPECT_EQ(XlsNearestPaletteColor(0xFF0000), 10);
    EXPECT_EQ(XlsNearestPaletteColor(0xFE0101), 10);
    EXPECT_EQ(XlsNearestPaletteColor(0x000000), 8);
    EXPECT_EQ(XlsPaletteColor(12), 0x0000FFu);
    EXPECT_EQ(XlsPaletteColor(kXlsAutoColor), 0x000000u);
}

} // namespace
