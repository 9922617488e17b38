/*
 * Drives the export filter from CreateStream to the closed file, inside the Out folder of the
 * fixture's drives. Two tests read the finished file back with the external reader and compare the
 * lines it prints, and they are skipped where python is missing. The others look at the folder's
 * contents and at the exceptions raised, so they run without a reader.
 */
#include "platform/sheet/QRXLSFilter.h"

#include "platform/sheet/SheetTesting_test.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuards.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_sheet::FilesIn;
using testing_sheet::Joined;
using testing_sheet::ReadBack;

const char* const kFile = "C:\\Out\\KWAT27_20261217090503.xls";

class QRXLSFilterTest : public ::testing::Test {
protected:
    // The stream's temporary file is made beside the target, so the folder has to exist before a
    // filter opens it.
    void SetUp() override { std::filesystem::create_directories(Out()); }
    // The first test changes the global decimal separator, which would otherwise carry over into
    // later tests.
    void TearDown() override { ResetFormatSettings(); }
    std::filesystem::path Out() const { return drives.C() / "Out"; }
    TOwned<TQRXLSFilter> Opened(const AnsiString& fileName = kFile)
    {
        TOwned<TQRXLSFilter> xls = MakeOwned<TQRXLSFilter>(fileName);
        xls->CreateStream(fileName);
        return xls;
    }

    testing_rtl::TPinnedDrives drives;
};

TEST_F(QRXLSFilterTest, WritesTextAndNumberCellsAReaderSees)
{
    KW_NEED_SPREADSHEET_READER();
    // Numbers mean the same whatever the machine's decimal separator.
    FormatSettings.DecimalSeparator = ',';
    TOwned<TQRXLSFilter> xls = Opened();
    xls->WriteData(kXlsTextCell, 0, Utf8ToAnsi("检验单号", 936), 0);
    xls->WriteData(kXlsTextCell, 0, "Qty", 1);
    xls->WriteData(kXlsTextCell, 1, "00123", 0);
    xls->WriteData(kXlsNumberCell, 1, "12.5", 1);
    xls->WriteData(kXlsNumberCell, 1, "-3", 2);
    xls->WriteData(kXlsNumberCell, 1, "1.5E-5", 3);
    xls->WriteData(kXlsNumberCell, 1, "", 4); // a number without value stays empty
    xls->WriteData(kXlsTextCell, 2, "Y", 0);
    xls->StorePage();
    // The second page adds row 3 to the same sheet; the expected lines below still hold the rows
    // of the first.
    xls->WriteData(kXlsTextCell, 3, "second page", 0);
    xls->StorePage();
    xls->CloseStream();

    EXPECT_EQ(Joined(ReadBack(Out() / "KWAT27_20261217090503.xls")),
              "sheet Sheet1\n"
              "0,0 text 检验单号 | General | 宋体 12 colour=32767\n"
              "0,1 text Qty | General | 宋体 12 colour=32767\n"
              "1,0 text 00123 | General | 宋体 12 colour=32767\n"
              "1,1 number 12.5 | General | 宋体 12 colour=32767\n"
              "1,2 number -3.0 | General | 宋体 12 colour=32767\n"
              "1,3 number 1.5e-05 | General | 宋体 12 colour=32767\n"
              "2,0 text Y | General | 宋体 12 colour=32767\n"
              "3,0 text second page | General | 宋体 12 colour=32767\n");
}

TEST_F(QRXLSFilterTest, TheFileAppearsOnlyOnceClosed)
{
    {
        TOwned<TQRXLSFilter> xls = Opened();
        xls->WriteData(kXlsTextCell, 0, "a", 0);
        xls->StorePage();
        // StorePage moves cells in memory only. The target name comes into being with the rename
        // inside CloseStream.
        EXPECT_FALSE(FileExists(kFile));
    }
    // Freed before CloseStream: nothing at all is left.
    EXPECT_TRUE(FilesIn(Out()).empty());

    TOwned<TQRXLSFilter> xls = Opened();
    xls->WriteData(kXlsTextCell, 0, "a", 0);
    xls->CloseStream(); // stores the page still open
    EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"KWAT27_20261217090503.xls"});
    // One cell gives far less than 4096 bytes of records, but the stream is padded to that size,
    // and header, directory and allocation table add 512 bytes each: 5632 in all.
    EXPECT_GT(std::filesystem::file_size(Out() / "KWAT27_20261217090503.xls"), 4096u);
    EXPECT_THROW(xls->WriteData(kXlsTextCell, 0, "late", 0), EInvalidOperation);
    EXPECT_THROW(xls->CloseStream(), EInvalidOperation);
}

TEST_F(QRXLSFilterTest, StreamThatCannotBeMadeOrWrittenRaises)
{
    TOwned<TQRXLSFilter> missing = MakeOwned<TQRXLSFilter>("C:\\Missing\\a.xls");
    EXPECT_THROW(missing->CreateStream("C:\\Missing\\a.xls"), EFCreateError);
    EXPECT_THROW(missing->WriteData(kXlsTextCell, 0, "a", 0), EInvalidOperation);
    // The failed open must not create the folder on its way.
    EXPECT_FALSE(std::filesystem::exists(drives.C() / "Missing"));

    // The name is taken by a folder: the rename at the end fails, the folder
    // stays as it was and the new file goes.
    std::filesystem::create_directories(Out() / "taken.xls");
    // Opening succeeds even though the name is taken, because the temporary file has a name of its
    // own.
    TOwned<TQRXLSFilter> taken = Opened("C:\\Out\\taken.xls");
    taken->WriteData(kXlsTextCell, 0, "a", 0);
    EXPECT_THROW(taken->CloseStream(), EWriteError);
    EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"taken.xls"});
    EXPECT_TRUE(std::filesystem::is_directory(Out() / "taken.xls"));
}

TEST_F(QRXLSFilterTest, CellsItCannotWriteRaise)
{
    struct Case {
        const char* what;
        int kind;
        int row;
        std::string text;
        int col;
    } cases[] = {
        {"unknown kind", 1, 0, "a", 0},
        {"comma decimal", kXlsNumberCell, 0, "12,5", 0},
        {"no number", kXlsNumberCell, 0, "abc", 0},
        {"not finite", kXlsNumberCell, 0, "1e999", 0},
        {"row before the sheet", kXlsTextCell, -1, "a", 0},
        {"row past the sheet", kXlsTextCell, 65536, "a", 0},
        {"column past the sheet", kXlsTextCell, 0, "a", 256},
        {"text too long", kXlsTextCell, 0, std::string(32768, 'a'), 0},
    };
    // One filter serves all the cases, as WriteData raises before it touches the page and leaves
    // the stream open.
    TOwned<TQRXLSFilter> xls = Opened();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exception covers both types expected here: ERangeError for the positions, EConvertError
        // for the kind, the number texts and the length.
        EXPECT_THROW(xls->WriteData(c.kind, c.row, c.text, c.col), Exception);
    }
    // The last cell of the sheet and the longest text are fine.
    EXPECT_NO_THROW(xls->WriteData(kXlsTextCell, 65535, std::string(32767, 'a'), 255));
    // The text of 32767 characters does not fit one record: 8213 go into the first, then 8223,
    // 8223 and 8108 into three CONTINUE records.
    EXPECT_NO_THROW(xls->CloseStream());
}

TEST_F(QRXLSFilterTest, ReplacesAFileOfTheSameName)
{
    KW_NEED_SPREADSHEET_READER();
    // The old content is no workbook, so the reader's lines below can come only from the new file.
    testing_rtl::WriteLocalFile(Out() / "KWAT27_20261217090503.xls", "old");
    TOwned<TQRXLSFilter> xls = Opened();
    xls->WriteData(kXlsNumberCell, 0, "1", 0);
    xls->CloseStream();
    EXPECT_EQ(Joined(ReadBack(Out() / "KWAT27_20261217090503.xls")),
              "sheet Sheet1\n0,0 number 1.0 | General | 宋体 12 colour=32767\n");
    EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"KWAT27_20261217090503.xls"});
}

} // namespace
