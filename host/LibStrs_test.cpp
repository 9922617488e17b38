/*
 * Checks the text, date, rounding, duration, conversion and alert log functions, mostly by looping
 * over a table of inputs and expected results, where SCOPED_TRACE names the row that failed.
 * Conditions the functions depend on, such as the code page, the host's registry key, the
 * separators or the executable name, are set up before the call that reads them. The log tests
 * build a THostFixture first and then look for the written files through it. Their expected names
 * and lines hold 2026-12-17 09:05:03:007, so they pass only while the clock the log reads stands
 * at that instant.
 */
#include "host/LibStrs.h"

#include "host/HostTesting_test.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

using host_testing::THostFixture;

// Empty pieces count as pieces: "a,b," has three, the last one empty. GetToken gives '' for that
// third piece and also for a fourth that does not exist, so TokenCount is what tells the two
// apart.
TEST(LibStrs, TokensSplitAtEverySeparator)
{
    struct Case {
        const char* text;
        const char* separator;
        int n;
        const char* token;
    };
    const Case cases[] = {
        {"a,,b", ",", 1, "a"}, {"a,,b", ",", 2, ""},  {"a,,b", ",", 3, "b"}, {"a,b,", ",", 3, ""},
        {"a,b,", ",", 4, ""},  {"a,b", ",", 3, ""},   {"a,b", ",", 0, ""},   {"", ",", 1, ""},
        {"x||y||z", "||", 2, "y"}, {"x||y||z", "||", 3, "z"}, {"abc", ",", 1, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.n));
        EXPECT_EQ(GetToken(c.text, c.separator, c.n), c.token);
    }
    EXPECT_EQ(TokenCount("", ","), 0);
    EXPECT_EQ(TokenCount("a", ","), 1);
    EXPECT_EQ(TokenCount("a,b,", ","), 3);
    EXPECT_EQ(TokenCount("a||b||c", "||"), 3);

    // CutToken changes its argument, hence the named variables. Further separators stay in the
    // remainder, and cutting the last piece leaves an empty text, which a caller's loop can use as
    // its end.
    AnsiString text = "head;tail;more";
    EXPECT_EQ(CutToken(text, ";"), "head");
    EXPECT_EQ(text, "tail;more");
    AnsiString single = "whole";
    EXPECT_EQ(CutToken(single, ";"), "whole");
    EXPECT_EQ(single, "");
}

TEST(LibStrs, TokensNeverSplitADoubleByteCharacter)
{
    // The code page must be set before the calls, because it decides which bytes are lead bytes.
    // Under a single-byte page the 0x7C in the character would be an ordinary '|'.
    SetACP(936);
    // 0x81 0x7C is one character of code page 936 whose trail byte is '|'.
    const AnsiString wide("\x81\x7C", 2);
    // The bytes are 81 7C 7C 62 7C 81 7C. Four of them are 7C but just two are separators, so
    // three tokens are right, where a bytewise search would count five.
    const AnsiString text = wide + "|b|" + wide;
    EXPECT_EQ(TokenCount(text, "|"), 3);
    EXPECT_EQ(GetToken(text, "|", 1), wide);
    EXPECT_EQ(GetToken(text, "|", 2), "b");
    EXPECT_EQ(GetToken(text, "|", 3), wide);
    AnsiString rest = text;
    EXPECT_EQ(CutToken(rest, "|"), wide);
}

// The width is a minimum, never a limit. The last PadRight case is the boundary where length
// equals width and no pad character is added.
TEST(LibStrs, PaddingNeverCuts)
{
    EXPECT_EQ(PadLeft("7", 3, '0'), "007");
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadLeft("abcd", 2), "abcd");
    EXPECT_EQ(PadRight("abcd", 4, '*'), "abcd");
    EXPECT_EQ(IntToZeroStr(4, 42), "0042");
    // The value is beyond the 32-bit range, so this also fails if the parameter is ever narrowed
    // to int.
    EXPECT_EQ(IntToZeroStr(2, 12345678901LL), "12345678901");
}

TEST(LibStrs, DatesShownInTheFiveLayouts)
{
    const TDateTime jan5 = EncodeDate(2024, 1, 5);
    struct Case {
        int layout;
        const char* separator;
        const char* text;
    };
    // 2024 is shown as 113 (2024 - 1911) in layouts 4 and 5. The separator "/-" shows that its
    // second character is ignored, and layouts 0 and 6 lie just outside the valid range on both
    // sides.
    const Case cases[] = {
        {1, "/", "2024/01/05"}, {2, ".", "01.05.2024"}, {3, "/", "05/01/2024"}, {4, "-", "113-01-05"},
        {5, "/", "113/01/05"},  {1, "/-", "2024/01/05"}, {1, "", "20240105"},   {0, "/", ""},
        {6, "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(DateToStrStyle(c.layout, c.separator, jan5), c.text);
    }
    EXPECT_EQ(DateToStrStyle(1, "/", 0), "");
    // The Republic-of-China year keeps its minimum digits: 1915 is year 4.
    EXPECT_EQ(DateToStrStyle(4, "/", EncodeDate(1915, 3, 9)), "04/03/09");
    // Layouts 4 and 5 differ only in the least width of the year, two digits against three. A year
    // such as 113 looks the same in both, so it takes one below 100 to tell them apart.
    EXPECT_EQ(DateToStrStyle(5, "/", EncodeDate(1915, 3, 9)), "004/03/09");

    const TDateTime stamp = EncodeDateTime(2024, 1, 5, 7, 8, 9, 45);
    EXPECT_EQ(DateTimeToStrStyle(1, "/", stamp), "2024/01/05 07:08:09:045");
    EXPECT_EQ(DateTimeToStrStyle(5, "-", stamp), "113-01-05 07:08:09:045");
    // The value 0 means no date here too, so the result is wholly empty and not a lone time of
    // "00:00:00:000".
    EXPECT_EQ(DateTimeToStrStyle(1, "/", 0), "");
}

TEST(LibStrs, DatesReadInTheFiveLayouts)
{
    struct Case {
        const char* text;
        int layout;
        const char* separator;
        TDateTime date;
    };
    // Reading is looser than writing: months and days need no leading zero, and blanks around the
    // text or around a piece are ignored. Whatever cannot be a date gives 0, as do a missing piece
    // and an unknown layout.
    const Case cases[] = {
        {"2024/1/5", 1, "/", EncodeDate(2024, 1, 5)},
        {" 1/5/2024 ", 2, "/", EncodeDate(2024, 1, 5)},
        {"5.1.2024", 3, ".", EncodeDate(2024, 1, 5)},
        {"113/1/5", 4, "/", EncodeDate(2024, 1, 5)},
        {"113-01-05", 5, "-", EncodeDate(2024, 1, 5)},
        {"2024/ 2 /29", 1, "/", EncodeDate(2024, 2, 29)},
        // No rolling over into the next month: 30 February is no date.
        {"2024/02/30", 1, "/", 0},
        {"2024/0/1", 1, "/", 0},
        {"2024/13/1", 1, "/", 0},
        {"2024/x/1", 1, "/", 0},
        {"2024/1", 1, "/", 0},
        {"2024/1/5", 6, "/", 0},
        {"  ", 1, "/", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Exact comparison is sound here, because a date without a time is a whole number of days
        // and has no rounding error.
        EXPECT_EQ(StrToDateStyle(c.text, c.layout, c.separator), c.date);
    }
}

TEST(LibStrs, DateTextsBecomeYYYYMMDD)
{
    struct Case {
        const char* text;
        int layout;
        const char* separator;
        const char* stored;
    };
    // Layout 9 is read as year, month, day, whereas StrToDateStyle answers 0 for a layout outside
    // 1-5. Failure is the text "0", also for an empty input, so callers must not test the result
    // for ''.
    const Case cases[] = {
        {"1/5/2024", 2, "/", "20240105"},   {"20240105", 1, "", "20240105"}, {"5/1/2024", 3, "/", "20240105"},
        {"113/1/5", 4, "/", "20240105"},    {"113/1/5", 5, "/", "20240105"}, {"2024/1/5", 9, "/", "20240105"},
        {"2024/00/05", 1, "/", "0"},        {"", 1, "/", "0"},               {"2024/a/5", 1, "/", "0"},
        // A month 13 or a 45th day is no date to store.
        {"2024/13/45", 1, "/", "0"},        {"2024/02/30", 1, "/", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTextToYYYYMMDD(c.text, c.layout, c.separator), c.stored);
    }
}

TEST(LibStrs, StoredDateTextsAreChecked)
{
    struct Case {
        const char* text;
        bool valid;
        TDateTime date;
    };
    // The two functions disagree on purpose in two rows. The empty text is valid yet gives date 0,
    // and 17521231 is a real date that converts but lies before the accepted range. "2024+1+5" has
    // the right length, and its columns "+1" and "+5" would pass a number parser that accepts
    // signs, so the characters themselves must be digits.
    const Case cases[] = {
        {"", true, 0},
        {"20240105", true, EncodeDate(2024, 1, 5)},
        {"17530101", true, EncodeDate(1753, 1, 1)},
        {"17521231", false, EncodeDate(1752, 12, 31)},
        {"99991231", true, EncodeDate(9999, 12, 31)},
        {"20240230", false, 0},
        {"2024010", false, 0},
        {"202401051", false, 0},
        {"2024+1+5", false, 0},
        {"00000105", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidYYYYMMDD(c.text), c.valid);
        EXPECT_EQ(YYYYMMDDToDate(c.text), c.date);
    }

    // The 17 digits split as 2024 01 05 07 08 09 045, the last three being milliseconds.
    EXPECT_EQ(StrToDateTime17("20240105070809045"), EncodeDateTime(2024, 1, 5, 7, 8, 9, 45));
    EXPECT_EQ(StrToDateTime17("00000000070809045"), EncodeTime(7, 8, 9, 45));
    EXPECT_EQ(StrToDateTime17("20240230070809045"), TDateTime(0));
    // Hour 25 spoils the whole value: the valid date in front of it is not returned alone.
    EXPECT_EQ(StrToDateTime17("20240105250000000"), TDateTime(0));
    // Before day zero, 30 December 1899, the day number of a TDateTime is negative while its
    // fraction still counts forward from midnight. Noon on day -n is therefore -n.5, and simply
    // adding 0.5 would give noon of the following day.
    EXPECT_EQ(StrToDateTime17("17990105120000000"), EncodeDateTime(1799, 1, 5, 12, 0, 0, 0));
}

TEST(LibStrs, FloatsRoundAndCompareThroughTheirDecimalText)
{
    // The nearest double to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67. The 15-digit text reads 2.675 again, and the half then goes away from zero. 1.005 is
    // the same kind of case.
    EXPECT_EQ(RoundTo(2.675, 2), 2.68);
    EXPECT_EQ(RoundTo(-2.675, 2), -2.68);
    EXPECT_EQ(RoundTo(1.005, 2), 1.01);
    // Rounding halves to the even neighbour would give 2 and -2 here.
    EXPECT_EQ(RoundTo(2.5, 0), 3.0);
    EXPECT_EQ(RoundTo(-2.5, 0), -3.0);
    EXPECT_EQ(RoundTo(0, 2), 0.0);
    // 0.1 + 0.2 misses 0.3 by about 5.6e-17, far below the tolerance of 1e-10. The next cases
    // bracket that tolerance: 2e-10 counts as a difference, 5e-11 does not.
    EXPECT_EQ(CompareFloat(0.1 + 0.2, 0.3), 0);
    EXPECT_EQ(CompareFloat(1.0, 1.0 + 2e-10), -1);
    EXPECT_EQ(CompareFloat(1.0 + 2e-10, 1.0), 1);
    EXPECT_EQ(CompareFloat(1.0, 1.0 + 5e-11), 0);
}

TEST(LibStrs, DurationsAddAndSubtract)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
        std::int64_t seconds;
        const char* text;
    };
    // In seconds the first two rows are 5400 + 2710 = 8110 and 5400 - 2710 = 2690. The rejected
    // rows have seven characters, no colons, three colons and a sign of 2. Their text "000:00:00"
    // has three hour digits, while a real zero shows as "0000:00:00", so failure can be told from
    // an empty duration.
    const Case cases[] = {
        {"0001:30:00", "0000:45:10", 1, 8110, "0002:15:10"},
        {"0001:30:00", "0000:45:10", -1, 2690, "0000:44:50"},
        {"0000:00:10", "0000:01:00", -1, -50, "-0000:00:50"},
        {" 01:30:00 ", "00:00:00", 1, 5400, "0001:30:00"},
        {"1:30:00", "0000:45:10", 1, 0, "000:00:00"},
        {"0001:30:00", "0000-45-10", 1, 0, "000:00:00"},
        {"0001:30:00", "00:0:45:10", 1, 0, "000:00:00"},
        {"0001:30:00", "0000:45:10", 2, 0, "000:00:00"},
        // Sums past the 32-bit range stay right.
        {"999999999:00:00", "999999999:00:00", 1, 7199999992800LL, "1999999998:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        Variant r = AddHMS(c.a, c.b, c.sign);
        // Stops the test if the result is no array, since the element reads below would then mean
        // nothing.
        ASSERT_TRUE(r.IsArray());
        EXPECT_EQ(r[0].AsInt64(), c.seconds);
        EXPECT_EQ(r[1].AsString(), c.text);
    }
    EXPECT_EQ(SecondsToHMS(0), "0000:00:00");
    // The sign goes in front once and the parts are taken from the absolute value: 61 seconds is 1
    // minute and 1 second.
    EXPECT_EQ(SecondsToHMS(-61), "-0000:01:01");
    EXPECT_EQ(SecondsToHMS(360000000), "100000:00:00");
}

TEST(LibStrs, TextHelpers)
{
    struct Case {
        const char* text;
        const char* oldText;
        const char* newText;
        bool trim;
        const char* result;
    };
    // Five blanks shrink by one per round until a single one is left, while one pass over the
    // pairs would leave three. "aab" with "ab" to "bbaa" becomes "abbaa", which holds "ab" again
    // and would grow for ever, so the single-pass result stands. Trimming happens even when
    // nothing is replaced.
    const Case cases[] = {
        {"a,b,c", ",", ";", false, "a;b;c"},
        // Old and new equal ignoring case: the old text stays where it is.
        {"aBc", "B", "b", false, "aBc"},
        {" aBc ", "B", "b", true, "aBc"},
        {"abc", "b", "B", false, "abc"},
        {"abc", "b", "x", false, "axc"},
        // The search starts again, so what a replacement makes is replaced too.
        {"a     b", "  ", " ", false, "a b"},
        {"aaab", "ab", "b", false, "b"},
        // A new text that holds the old one is put in once at each place.
        {"a.b.c", ".", "..", false, "a..b..c"},
        // One that keeps making the old text again still ends.
        {"aab", "ab", "bbaa", false, "abbaa"},
        {"  x-y \t", "-", "+", true, "x+y"},
        {"  x ", "", "+", true, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReplaceAll(c.text, c.oldText, c.newText, c.trim), AnsiString(c.result));
    }
    // Never inside a double-byte character: the trail byte of 啊 (B0 A1 in
    // GB) followed by A1 is no match for A1 A1.
    const AnsiString gb = GB("啊") + "\xA1\xA1";
    // The bytes are B0 A1 A1 A1. A bytewise search would match at the second byte and tear the
    // first character apart.
    EXPECT_EQ(ReplaceAll(gb, "\xA1\xA1", "x", false), GB("啊") + "x");

    // The sort word is matched together with its leading blank, so it has to go before the blanks
    // do. The other order would leave "MB001ASC".
    EXPECT_EQ(StripSortWords("mb001 asc"), "MB001");
    EXPECT_EQ(StripSortWords(" TC002  DESC "), "TC002");
    EXPECT_EQ(StripSortWords("a b"), "AB");

    // The comparison is exact: no trimming and no resolving of host names.
    EXPECT_TRUE(IsLoopback("127.0.0.1"));
    EXPECT_FALSE(IsLoopback(" 127.0.0.1"));
    EXPECT_FALSE(IsLoopback("localhost"));

    // IIF is an ordinary function, so both values are evaluated whatever the condition. It cannot
    // guard an expression that must not run.
    EXPECT_EQ(IIF(true, 1, "x").AsInteger(), 1);
    EXPECT_EQ(IIF(false, 1, "x").AsString(), "x");
    EXPECT_TRUE(VarIsEmptyOrNull(Variant()));
    EXPECT_TRUE(VarIsEmptyOrNull(Null()));
    EXPECT_FALSE(VarIsEmptyOrNull(0));
}

TEST(LibStrs, ButtonCaptions)
{
    struct Case {
        const char* name;
        const char* caption;
    };
    const Case cases[] = {
        {"Yes", "是(&Y)"},      {"No", "否(&N)"},        {"OK", "确定"},          {"Cancel", "取消"},
        {"Abort", "中断(&A)"},  {"Retry", "重试(&R)"},   {"Ignore", "忽略(&I)"},  {"All", "全部(&A)"},
        {"NoToAll", "全否(&o)"}, {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"},
    };
    // The expected captions go through GB because the function answers ANSI bytes, not the
    // encoding of this source.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranslateButtonCaption(c.name), GB(c.caption));
    }
    EXPECT_EQ(TranslateButtonCaption("yes"), "yes");
    EXPECT_EQ(TranslateButtonCaption("Close"), "Close");
}

TEST(LibStrs, WideAndAnsiInACodePage)
{
    SetACP(936);
    const WideString zhong(u"中文");
    EXPECT_EQ(LibStrs::WideToAnsi(zhong, 936), GB("中文"));
    EXPECT_EQ(LibStrs::AnsiToWide(GB("中文"), 936), zhong);
    // The round trip alone would also pass if the code page were ignored in both directions. The
    // inequality after it proves that 950 really gives other bytes than 936.
    EXPECT_EQ(LibStrs::AnsiToWide(LibStrs::WideToAnsi(zhong, 950), 950), zhong);
    EXPECT_NE(LibStrs::WideToAnsi(zhong, 950), GB("中文"));
    // A code page that cannot be converted falls back to the system one.
    EXPECT_EQ(LibStrs::WideToAnsi(zhong, 12345), GB("中文"));
    EXPECT_EQ(LibStrs::AnsiToWide(GB("中文"), 12345), zhong);
    // Both end at the first NUL.
    EXPECT_EQ(LibStrs::WideToAnsi(WideString(std::u16string(u"ab\0cd", 5)), 936), "ab");
    EXPECT_EQ(LibStrs::AnsiToWide(AnsiString("ab\0cd", 5), 936), WideString(u"ab"));
}

TEST(LibStrs, VariantTextsConvertInsideArrays)
{
    THostFixture fx;
    const WideString w(u"中文");
    const AnsiString big5 = LibStrs::WideToAnsi(w, 950);

    EXPECT_EQ(VarWideToAnsi(w, 950).VarType(), varString);
    EXPECT_EQ(VarWideToAnsi(w, 950).AsString(), big5);
    EXPECT_EQ(VarAnsiToWide(big5, 950).VarType(), varOleStr);
    EXPECT_EQ(VarAnsiToWide(big5, 950).AsWideString(), w);
    EXPECT_TRUE(VarWideToAnsi(Null(), 950).IsNull());
    // Values that are not text keep their type as well as their value.
    EXPECT_EQ(VarWideToAnsi(7, 950).VarType(), varInteger);

    // One dimension: wide strings and nested arrays are converted, ANSI
    // strings and numbers stay.
    Variant oneDim = VarArrayOf({w, 5, GB("中文"), VarArrayOf({w, VarArrayOf({w})})});
    Variant r = VarWideToAnsi(oneDim, 950);
    EXPECT_EQ(r[0].AsString(), big5);
    EXPECT_EQ(r[1].AsInteger(), 5);
    // These bytes are already ANSI text, so they keep their code page 936 form although the target
    // is 950.
    EXPECT_EQ(r[2].AsString(), GB("中文"));
    EXPECT_EQ(r[3][0].AsString(), big5);
    EXPECT_EQ(r[3][1][0].AsString(), big5);
    EXPECT_EQ(oneDim[0].VarType(), varOleStr) << "the input is left alone";

    // Two dimensions: both bounds are walked, nested arrays are not entered.
    Variant twoDim = VarArrayCreate({0, 1, 1, 2}, varVariant);
    // The bounds given are 0 to 1 and 1 to 2, so {0, 1} and {1, 2} are the lowest and highest
    // corners. A loop that assumed zero-based indexes in the second dimension would miss the
    // latter.
    twoDim.PutElement(w, {0, 1});
    twoDim.PutElement(w, {1, 2});
    twoDim.PutElement(VarArrayOf({w}), {1, 1});
    Variant r2 = VarWideToAnsi(twoDim, 950);
    EXPECT_EQ(r2.GetElement({0, 1}).AsString(), big5);
    EXPECT_EQ(r2.GetElement({1, 2}).AsString(), big5);
    EXPECT_EQ(r2.GetElement({1, 1})[0].VarType(), varOleStr);

    // In an array only wide strings are taken up, read as ANSI text first.
    Variant back = VarAnsiToWide(VarArrayOf({WideString(AnsiToWide(big5, 936)), big5}), 950);
    // The element holds Big5 bytes that were widened as code page 936. It is first turned back
    // into those bytes and then read as 950, which works only while the system code page is 936.
    EXPECT_EQ(back[0].Value().AsWideString(), w);
    EXPECT_EQ(back[1].VarType(), varString);

    // A failed conversion just answers its input, so the log is the one place where it would show.
    EXPECT_FALSE(fx.LogExists("Alert_libstrs_20261217.log")) << "nothing failed, nothing logged";
}

TEST(LibStrs, AlertLogFileNames)
{
    THostFixture fx;
    fx.SetHostKey("C:\\Halvern\\Client", "");
    struct Case {
        const char* tag;
        const char* period;
        const char* file;
    };
    // Lower-case "d" and an empty period both fall to the daily form. The dots in "..\\..\\evil"
    // survive while its backslashes become '_', so that tag counts as having its own extension and
    // gets no ".log".
    const Case cases[] = {
        {"KWAT27", "D", "Alert_KWAT27_20261217.log"},  {"KWAT27", "M", "Alert_KWAT27_202612.log"},
        {"KWAT27", "Y", "Alert_KWAT27_2026.log"},      {"KWAT27", "d", "Alert_KWAT27_20261217.log"},
        {"KWAT27", "", "Alert_KWAT27_20261217.log"},   {"export.txt", "D", "Alert_export.txt_20261217"},
        {"Class RadicalCF-461", "D", "Alert_Class RadicalCF-461_20261217.log"},
        // A tag can never lead out of the Log folder.
        {"..\\..\\evil", "D", "Alert_.._.._evil_20261217"},
        {"a/b:c", "M", "Alert_a_b_c_202612.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        ASSERT_TRUE(WriteAlertLog(c.tag, "x", c.period));
        EXPECT_TRUE(fx.LogExists(c.file, "C:\\Halvern\\Client\\Log"));
    }
    // Nine rows make seven files, because three of them share the daily name of the same tag.
    EXPECT_EQ(fx.FilesUnder("C:\\Halvern\\Client\\Log").size(), 7u) << "one file per distinct name, nothing elsewhere";
    EXPECT_FALSE(fx.LogExists("evil_20261217", "C:\\Halvern"));
}

TEST(LibStrs, AlertLogLinesCarryTheSystemSeparators)
{
    THostFixture fx;
    // The trailing backslash must not change the folder: the file is still found under Client\Log.
    fx.SetHostKey("C:\\Halvern\\Client\\", "");
    // The '%' shows that the message is written as plain text and not used as a format.
    ASSERT_TRUE(WriteAlertLog("KWAT27", "first 100%", "D"));
    // Changed between two writes to show that the separators are read at each call. They affect
    // the line, also before the milliseconds, but not the file name, so both lines land in one
    // file.
    FormatSettings.DateSeparator = '.';
    FormatSettings.TimeSeparator = '-';
    ASSERT_TRUE(WriteAlertLog("KWAT27", GB("第二"), "D"));
    EXPECT_EQ(fx.ReadLog("Alert_KWAT27_20261217.log", "C:\\Halvern\\Client\\Log"),
              "[2026-12-17 09:05:03:007] first 100%\r\n"
              "[2026.12.17 09-05-03-007] " + GB("第二").str() + "\r\n");
}

TEST(LibStrs, AlertLogRootFallsBackToServerPathThenTheExecutable)
{
    THostFixture fx;
    // An empty ClientPath counts as missing, which lets ServerPath take over.
    fx.SetHostKey("", "D:\\Server");
    ASSERT_TRUE(WriteAlertLog("t", "x", "D"));
    EXPECT_TRUE(fx.LogExists("Alert_t_20261217.log", "D:\\Server\\Log"));
    EXPECT_EQ(GetHostRootPath(), "D:\\Server");

    THostFixture bare;
    SetExeName("C:\\Varnel\\Varnel.exe");
    // The executable's folder is a fallback of WriteAlertLog alone. GetHostRootPath itself answers
    // '' when the key holds no path.
    EXPECT_EQ(GetHostRootPath(), "");
    ASSERT_TRUE(WriteAlertLog("t", "x", "D"));
    EXPECT_TRUE(bare.LogExists("Alert_t_20261217.log", "C:\\Varnel\\Log"));
}

TEST(LibStrs, AlertLogThatCannotBeWrittenAnswersFalse)
{
    THostFixture fx;
    fx.SetHostKey("C:\\Halvern", "");
    // A folder where the file should be.
    ASSERT_TRUE(ForceDirectories("C:\\Halvern\\Log\\Alert_t_20261217.log"));
    EXPECT_FALSE(WriteAlertLog("t", "x", "D"));
}

} // namespace
