/*
 * Checks the byte rotations, the text scrambling built on position-dependent rotations, and the
 * alert log that failures are reported to. Scrambled text is hex, and decoding text that is not
 * hex yields a marker and also writes a report, so the scrambling and reporting tests meet in the
 * same log file. Tests that read a report first build a THostFixture and set the paths that decide
 * the log root, then compare the whole file text. Line order, stamps and line ends are therefore
 * all part of what is checked.
 */
#include "host/ZIVAZAzevuroziU.h"

#include "host/HostTesting_test.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using host_testing::THostFixture;

// The digits are the same day as in the expected stamps, so this name and the stamps have to
// change together.
const char* const kReportFile = "Alert_ZIVAZAzevurozi_20261217.log";

TEST(ZIVAZAzevuroziU, RotationsCountModEight)
{
    EXPECT_EQ(RotateRight8(1, 1), 128);
    // 9 mod 8 is 1, so the top bit of 128 moves one place left and wraps round to bit 0.
    EXPECT_EQ(RotateLeft8(128, 9), 1);
    EXPECT_EQ(RotateLeft8(0x81, 0), 0x81);
    EXPECT_EQ(RotateLeft8(0x81, 8), 0x81);
    EXPECT_EQ(RotateRight8(0x0F, 4), 0xF0);
    EXPECT_EQ(RotateLeft8(RotateRight8(0xA7, 3), 3), 0xA7);
}

TEST(ZIVAZAzevuroziU, ScrambledTextsRoundTrip)
{
    THostFixture fx;
    EXPECT_EQ(ScrambleText("").Length(), 72);
    EXPECT_EQ(UnscrambleText(ScrambleText("")), "");
    // a (61h) at position 1 rotated right once is B0h; b (62h) at 2 twice is 98h.
    EXPECT_EQ(ScrambleText("ab"), "b098");
    // The samples include bytes from 80h up, and a ninth character, which lies past position eight
    // where rotation counts begin to repeat.
    const AnsiString samples[] = {"abc", "p@ss word!", GB("口令"), AnsiString("\x80\xFF\x01", 3), "123456789"};
    for (const AnsiString& s : samples) {
        SCOPED_TRACE(s.str());
        const AnsiString hex = ScrambleText(s);
        // Two digits stand for one byte, not one character: the three-byte sample gives six
        // digits.
        EXPECT_EQ(hex.Length(), 2 * s.Length());
        EXPECT_EQ(hex, LowerCase(hex));
        EXPECT_EQ(UnscrambleText(hex), s);
        EXPECT_EQ(UnscrambleText(UpperCase(hex)), s);
    }
    EXPECT_EQ(UnscrambleText(ScrambleText("abc") + "7"), "abc") << "a trailing odd digit is ignored";
    // A single digit makes no pair, so nothing is decoded and no error arises.
    EXPECT_EQ(UnscrambleText("7"), "");
    EXPECT_EQ(UnscrambleText(""), "");
    EXPECT_TRUE(fx.FilesUnder("C:\\").empty()) << "no report for readable texts";
}

TEST(ZIVAZAzevuroziU, UnreadableScrambledTextGivesTheMarkerAndAReport)
{
    THostFixture fx;
    fx.SetHostKey("C:\\Halvern\\Client", "");
    // The valid pair b0 before the bad zz is not returned as a partial result; the marker replaces
    // the whole text.
    EXPECT_EQ(UnscrambleText("b0zz98"), PasswordErrorMarker);
    EXPECT_EQ(AnsiString(PasswordErrorMarker).Length(), 21);
    const std::string report = fx.ReadLog(kReportFile, "C:\\Halvern\\Client\\Log");
    // The report carries its location in scrambled form: 11 characters become 22 digits.
    const AnsiString location = ScrambleText("DecodeSQLSa");
    EXPECT_EQ(location.Length(), 22);
    const std::string stamp = "[2026-12-17 9:05:03] ";
    // The exception's class and message form one entry with a line break inside, so the "Message
    // 01" line has no stamp of its own.
    EXPECT_EQ(report, stamp + std::string(34, '-') + " on " + location.str() + " " + std::string(34, '-') + "\r\n" +
                          stamp + GB("讯息信息:").str() + "\r\n" +
                          stamp + "Exception is EConvertError\r\nMessage 01: 'zz' is not a valid hexadecimal number\r\n" +
                          stamp + "ErrorMessage Count: 1\r\n" +
                          stamp + "Programer Message: " + GB("解析 Sa 时发生错误!").str() + "\r\n");
}

TEST(ZIVAZAzevuroziU, ReportsPerExceptionKind)
{
    THostFixture fx;
    fx.SetHostKey("C:\\Halvern\\Client", "");
    // The message is written as it is: a '%' never acts as a format.
    const EInOutError io("Disk full 100%", 112);
    // A blank location counts as none, so the rule is an unbroken 68 dashes instead of 34 on each
    // side of a name.
    ReportException(&io, "  ", "");
    const EAbort abort("50% %s %d");
    ReportException(&abort, "Load", " ");
    // Without an exception the heading and the count are left out, and only the rule and the
    // programmer's message remain.
    ReportException(nullptr, "", "only this");
    const std::string stamp = "[2026-12-17 9:05:03] ";
    // The three reports are appended to one file in the order of the calls.
    EXPECT_EQ(fx.ReadLog(kReportFile, "C:\\Halvern\\Client\\Log"),
              stamp + std::string(68, '-') + "\r\n" +
              stamp + GB("讯息信息:").str() + "\r\n" +
              stamp + "EInOutError Error 01: Code: 112, Message: Disk full 100%\r\n" +
              stamp + "ErrorMessage Count: 1\r\n" +
              stamp + std::string(34, '-') + " on Load " + std::string(34, '-') + "\r\n" +
              stamp + GB("讯息信息:").str() + "\r\n" +
              stamp + "Exception is EAbort\r\nMessage 01: 50% %s %d\r\n" +
              stamp + "ErrorMessage Count: 1\r\n" +
              stamp + std::string(68, '-') + "\r\n" +
              stamp + "Programer Message: only this\r\n");
}

TEST(ZIVAZAzevuroziU, ReportsTheDatabaseEnginesErrorsAndTheSystemsOwn)
{
    const std::string stamp = "[2026-12-17 9:05:03] ";
    const std::string header = stamp + std::string(68, '-') + "\r\n" + stamp + GB("讯息信息:").str() + "\r\n";
    struct Case {
        const char* what;
        // Deferred, so that the exception is built and reported only once the loop has its fixture
        // ready.
        std::function<void()> report;
        std::string lines;
    };
    const Case cases[] = {
        {"engine errors", [] {
             const EDBEngineError e({{10024, "Key violation."}, {13059, "Table is read only: 50%"}});
             ReportException(&e, "", "");
         },
            stamp + "EDBEngineError Error 01: Code: 10024, Message: Key violation.\r\n" + stamp
                + "EDBEngineError Error 02: Code: 13059, Message: Table is read only: 50%\r\n" + stamp
                + "ErrorMessage Count: 2\r\n"},
        {"an engine error without a list", [] {
             // An empty error list still gets the heading and a count of 0, but no message line.
             const EDBEngineError e({});
             ReportException(&e, "", "");
         },
            stamp + "ErrorMessage Count: 0\r\n"},
        {"system error", [] {
             // EOSError appears in the log under the name EWin32Error.
             const EOSError e("Access is denied", 5);
             ReportException(&e, "", "");
         },
            stamp + "EWin32Error Error 01: Code: 5, Message: Access is denied\r\n" + stamp
                + "ErrorMessage Count: 1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reports append, so each case needs a fresh fixture for its log to hold one report.
        THostFixture fx;
        fx.SetHostKey("C:\\Halvern\\Client", "");
        c.report();
        EXPECT_EQ(fx.ReadLog(kReportFile, "C:\\Halvern\\Client\\Log"), header + c.lines);
    }
}

TEST(ZIVAZAzevuroziU, ReportLogRootFallsBackToTheTemporaryFolder)
{
    {
        // The inner block ends this fixture before the next one is built, so the host key set here
        // does not reach the fallback checks.
        THostFixture fx;
        fx.SetHostKey("", "D:\\Server");
        EXPECT_EQ(GetLogRoot(), "D:\\Server");
    }
    THostFixture fx;
    // This root ends in a backslash, yet the log folder below is C:\Tmp\Log with a single
    // separator.
    EXPECT_EQ(GetLogRoot(), "C:\\Tmp\\");
    // A '/' in the pattern stands for DateSeparator, so the stamp's date is written with dots,
    // while the file name stays the same.
    FormatSettings.ShortDateFormat = "yyyy/mm/dd";
    FormatSettings.DateSeparator = '.';
    ASSERT_TRUE(AppendAlertLine("line"));
    EXPECT_EQ(fx.ReadLog(kReportFile, "C:\\Tmp\\Log"), "[2026.12.17 9:05:03] line\r\n");
    // A temporary folder longer than the system hands over.
    SetTempPath("C:\\" + std::string(260, 't'));
    // The path set is 3 + 260 = 263 characters long, so the fixed folder is used instead.
    EXPECT_EQ(GetLogRoot(), "C:\\Temp");
}

} // namespace
