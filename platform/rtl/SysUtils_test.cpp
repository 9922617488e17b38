#include "platform/rtl/SysUtils.h"

#include "platform/rtl/CodePage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

template<typename F>
std::string ErrorOf(F f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message().str();
    }
    return "no error";
}

TEST(SysUtils, IntegerTexts)
{
    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
    struct Case {
        const char* text;
        bool ok;
        std::int64_t value;
    };
    const Case cases[] = {
        {"42", true, 42},      {"  -7", true, -7},        {"+5", true, 5},         {"$1F", true, 31},
        {"0x10", true, 16},    {"2147483647", true, INT32_MAX}, {"2147483648", false, 0}, {"12 ", false, 0},
        {"", false, 0},        {"1.5", false, 0},         {"abc", false, 0},       {"-", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
        EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99);
    }
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);
    EXPECT_EQ(ErrorOf([] { StrToInt("abc"); }), "'abc' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { StrToInt64("9223372036854775808"); }),
              "'9223372036854775808' is not a valid integer value");
}

TEST(SysUtils, FloatTextsRead)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"12.5", true, 12.5}, {"  -0.25  ", true, -0.25}, {"1e3", true, 1000}, {"1.5E-2", true, 0.015},
        {".5", true, 0.5},    {"5.", true, 5},            {"", false, 0},      {"1,5", false, 0},
        {"1.2.3", false, 0},  {"e5", false, 0},           {"1e", false, 0},    {"abc", false, 0},
        {"1 000", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    EXPECT_EQ(ErrorOf([] { StrToFloat("x"); }), "'x' is not a valid floating point value");
    EXPECT_DOUBLE_EQ(StrToFloatDef("x", 1.5), 1.5);
    TFormatSettings comma = FormatSettings;
    comma.DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(StrToFloat("1,5", comma), 1.5);
    double v = 0;
    EXPECT_FALSE(TryStrToFloat("1.5", v, comma));
}

TEST(SysUtils, FloatTextsWritten)
{
    struct Case {
        double value;
        TFloatFormat format;
        int precision, digits;
        const char* expected;
    };
    const Case cases[] = {
        {0.1 + 0.2, ffGeneral, 15, 0, "0.3"},
        {1.0 / 3, ffGeneral, 15, 0, "0.333333333333333"},
        {100, ffGeneral, 15, 0, "100"},
        {-2.5, ffGeneral, 15, 0, "-2.5"},
        {1e15, ffGeneral, 15, 0, "1E15"},
        {1.5e20, ffGeneral, 15, 0, "1.5E20"},
        {0.0001, ffGeneral, 15, 0, "0.0001"},
        {0.00001, ffGeneral, 15, 0, "1E-5"},
        {0, ffGeneral, 15, 0, "0"},
        {2.675, ffFixed, 15, 2, "2.68"},
        {-2.675, ffFixed, 15, 2, "-2.68"},
        {-0.001, ffFixed, 15, 2, "0.00"},
        {0.5, ffFixed, 15, 0, "1"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {-999.995, ffNumber, 15, 2, "-1,000.00"},
        {1234.5, ffExponent, 4, 2, "1.235E+03"},
        {0.00012, ffExponent, 3, 0, "1.20E-4"},
        {1234.5, ffCurrency, 15, 2, "\xa3\xa4" "1,234.50"},
        {-3, ffCurrency, 15, 2, "\xa3\xa4-3.00"},
        {NAN, ffGeneral, 15, 0, "NAN"},
        {-INFINITY, ffFixed, 15, 2, "-INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected);
    }
    EXPECT_EQ(FloatToStr(123.456), "123.456");
}

TEST(SysUtils, FormatFloatPictures)
{
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {"0.00", 3.14159, "3.14"},
        {"0.00", 2.675, "2.68"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"#,##0.###", 1234567.8915, "1,234,567.892"},
        {"#,##0.###", 1234, "1,234"},
        {"#,##0.00", 0.5, "0.50"},
        {"#.##", 0.5, ".5"},
        {"000", 7, "007"},
        {"0.0##", 1.5, "1.5"},
        {"0.0##", 1.23456, "1.235"},
        {"00", 12345, "12345"},
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.0E-0", 0.00012, "1.2E-4"},
        {"0.00E+00", 9.999, "1.00E+01"},
        {"\"USD \"0.00", 5, "USD 5.00"},
        {"0.0 'kg'", 2.25, "2.3 kg"},
        {"0.00;(0.00)", -1.5, "(1.50)"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);'zero'", 0.001, "zero"},
        {"0.00;;'zero'", -1.5, "-1.50"},
        {"0.00", -0.001, "0.00"},
        {"0%", 0.25, "0%"},
        {"", 1.5, "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected);
    }
}

TEST(SysUtils, CurrencyTexts)
{
    EXPECT_EQ(CurrToStr(Currency(12.5)), "12.5");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(-1)), "-0.0001");
    EXPECT_EQ(CurrToStr(Currency(100)), "100");
    EXPECT_EQ(StrToCurr(" 1.23456 "), Currency::FromRaw(12346));
    EXPECT_EQ(ErrorOf([] { StrToCurr("1.2x"); }), "'1.2x' is not a valid floating point value");
    EXPECT_EQ(StrToCurrDef("", Currency(7)), Currency(7));
    // Sums of prices do not drift.
    Currency total;
    for (int i = 0; i < 10; ++i)
        total += Currency(0.1);
    EXPECT_EQ(total, Currency(1));
    EXPECT_EQ(Currency(10) / Currency(3), Currency::FromRaw(33333));
    EXPECT_EQ(Currency(12.35).Raw(), 123500);
    // Products round to four decimals, halves to even.
    EXPECT_EQ(Currency::FromRaw(5) * Currency::FromRaw(1000), Currency::FromRaw(0));
    EXPECT_EQ(Currency::FromRaw(15) * Currency::FromRaw(1000), Currency::FromRaw(2));
    EXPECT_THROW(Currency(1) / Currency(0), EZeroDivide);
    EXPECT_THROW(Currency(1e16), EOverflow);
}

TEST(SysUtils, FormatDirectives)
{
    struct Case {
        const char* format;
        std::vector<Variant> args;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"%s-%d", {"A", 5}, "A-5"},
        {"%.4d%s%.2d%s%.2d", {2024, "/", 1, "/", 5}, "2024/01/05"},
        {"%.3d", {-5}, "-005"},
        {"%.*d", {6, 42}, "000042"},
        {"[%5s][%-5s]", {"ab", "cd"}, "[   ab][cd   ]"},
        {"[%*d]", {4, 7}, "[   7]"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%u", {-1}, "4294967295"},
        {"%x %.4x", {255, 10}, "FF 000A"},
        {"%f", {1.0}, "1.00"},
        {"%.2f", {2.675}, "2.68"},
        {"%10.*f", {3, 3.14159}, "     3.142"},
        {"%3.2f%%", {25.0}, "25.00%"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%g", {0.5}, "0.5"},
        {"%n", {1234567.5}, "1,234,567.50"},
        {"%m", {Currency(-3)}, "\xa3\xa4-3.00"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%s", {12.5}, "12.5"},
        {"%s|%s", {Null(), Variant()}, "|"},
        {"100%%", {}, "100%"},
        {"%s", {"a", "extra"}, "a"},
        {"%d", {std::int64_t(1) << 40}, "1099511627776"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Format(c.format, std::span<const Variant>(c.args)), c.expected);
    }
    EXPECT_EQ(Format("%s-%d", {AnsiString("x"), 3}), "x-3");
}

TEST(SysUtils, FormatErrors)
{
    EXPECT_EQ(ErrorOf([] { Format("%s %s", {"a"}); }), "No argument for format '%s'");
    EXPECT_EQ(ErrorOf([] { Format("%d", {1.5}); }), "Format '%d' invalid or incompatible with argument");
    EXPECT_EQ(ErrorOf([] { Format("%.2f", {1}); }), "Format '%.2f' invalid or incompatible with argument");
    EXPECT_EQ(ErrorOf([] { Format("%d", {"1"}); }), "Format '%d' invalid or incompatible with argument");
    EXPECT_EQ(ErrorOf([] { Format("%q", {1}); }), "Format '%q' invalid or incompatible with argument");
    EXPECT_EQ(ErrorOf([] { Format("abc %", {1}); }), "Format '%' invalid or incompatible with argument");
    EXPECT_EQ(ErrorOf([] { Format("%s", {VarArrayOf({1})}); }), "Format '%s' invalid or incompatible with argument");
}

TEST(SysUtils, TrimAndCase)
{
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(UpperCase("abc-xyz"), "ABC-XYZ");
    EXPECT_EQ(LowerCase("ABC"), "abc");
    // B1 61 is one double-byte character (盿) of code page 936 whose trail
    // byte reads as 'a'; it must stay as it is.
    AnsiString upper = AnsiUpperCase(GB("a") + AnsiString("\xb1\x61", 2) + GB("b"));
    EXPECT_EQ(upper, AnsiString("A\xb1\x61" "B", 4));
    EXPECT_EQ(UpperCase(AnsiString("\xb1\x61", 2)), AnsiString("\xb1\x41", 2));
    EXPECT_EQ(AnsiLowerCase(AnsiString("\xb1\x41Z", 3)), AnsiString("\xb1\x41z", 3));
}

TEST(SysUtils, Comparisons)
{
    EXPECT_LT(CompareStr("B", "a"), 0);
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    EXPECT_TRUE(SameText("Yes", "yES"));
    EXPECT_LT(AnsiCompareStr("a", "B"), 0);
    EXPECT_LT(AnsiCompareStr("a", "A"), 0);
    EXPECT_EQ(AnsiCompareText("a", "A"), 0);
    EXPECT_TRUE(AnsiSameText(GB("检验a"), GB("检验A")));
    EXPECT_FALSE(AnsiSameStr("a", "A"));
    // Code page 936 orders the common characters by pinyin: 啊 (a) before 吧 (ba).
    EXPECT_LT(AnsiCompareStr(GB("啊"), GB("吧")), 0);
}

TEST(SysUtils, EditingIsOneBased)
{
    EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Copy("abc", 0, 2), "ab");
    EXPECT_EQ(Copy("abc", 3, 10), "c");
    EXPECT_EQ(Copy("abc", 5, 1), "");
    EXPECT_EQ(Pos("cd", "abcdcd"), 3);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    AnsiString s = "abcdef";
    Delete(s, 2, 2);
    EXPECT_EQ(s, "adef");
    Insert("XY", s, 2);
    EXPECT_EQ(s, "aXYdef");
    Insert("!", s, 100);
    EXPECT_EQ(s, "aXYdef!");
    EXPECT_EQ(StringOfChar('-', 3), "---");
    EXPECT_EQ(StringOfChar('-', -1), "");
    EXPECT_EQ(Length(GB("检验")), 4);
}

TEST(SysUtils, AnsiPosNeverMatchesOnATrailByte)
{
    // 院 is D4 BA and 涸 is BA D4: the bytes BA BA of "院涸" straddle the
    // two characters and are no match for AnsiPos.
    AnsiString text = GB("院涸");
    AnsiString sub = GB("涸");
    EXPECT_EQ(AnsiPos(sub, text), 3);
    AnsiString straddling("\xba\xba", 2); // trail of 院 + lead of 涸
    EXPECT_EQ(Pos(straddling, text), 2);
    EXPECT_EQ(AnsiPos(straddling, text), 0);
    EXPECT_EQ(AnsiPos(AnsiString("a"), AnsiString("\xb1" "a" "a", 3)), 3);
}

TEST(SysUtils, StringReplace)
{
    EXPECT_EQ(StringReplace("a,b,c", ",", ";", {rfReplaceAll}), "a;b;c");
    EXPECT_EQ(StringReplace("a,b,c", ",", ";", {}), "a;b,c");
    EXPECT_EQ(StringReplace("aBc abc", "B", "x", {rfReplaceAll, rfIgnoreCase}), "axc axc");
    EXPECT_EQ(StringReplace("aaa", "aa", "a", {rfReplaceAll}), "aa");
    EXPECT_EQ(StringReplace("abc", "", "x", {rfReplaceAll}), "abc");
    AnsiString text("\xb1" "a" "a", 3); // a double-byte character then "a"
    EXPECT_EQ(StringReplace(text, "a", "b", {rfReplaceAll}), AnsiString("\xb1" "a" "b", 3));
}

TEST(SysUtils, Quoting)
{
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr("' or '1'='1"), "''' or ''1''=''1'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");
    const char* p = "'a''b' rest";
    EXPECT_EQ(AnsiExtractQuotedStr(p, '\''), "a'b");
    EXPECT_STREQ(p, " rest");
    const char* q = "plain";
    EXPECT_EQ(AnsiExtractQuotedStr(q, '\''), "");
    EXPECT_STREQ(q, "plain");
    EXPECT_EQ(AnsiDequotedStr("'x''y'", '\''), "x'y");
    EXPECT_EQ(AnsiDequotedStr("xy", '\''), "xy");
    AnsiString chinese = GB("检验");
    EXPECT_EQ(AnsiDequotedStr(QuotedStr(chinese), '\''), chinese);
}

TEST(SysUtils, DelimitersAndByteTypes)
{
    AnsiString s = AnsiString("a\\") + AnsiString("\xd5\x5c", 2) + "b"; // D5 5C (誠) has '\' as its trail byte
    EXPECT_EQ(ByteType(s, 1), mbSingleByte);
    EXPECT_EQ(ByteType(s, 3), mbLeadByte);
    EXPECT_EQ(ByteType(s, 4), mbTrailByte);
    EXPECT_EQ(StrByteType(s.c_str(), 3), mbTrailByte);
    EXPECT_TRUE(IsDelimiter("\\", s, 2));
    EXPECT_FALSE(IsDelimiter("\\", s, 4));
    EXPECT_EQ(LastDelimiter("\\", s), 2);
    EXPECT_EQ(LastDelimiter(".", "a.b.c"), 4);
    EXPECT_EQ(LastDelimiter(".", "abc"), 0);
}

TEST(SysUtils, PathTexts)
{
    struct Case {
        const char* name;
        const char* path;
        const char* dir;
        const char* file;
        const char* ext;
    };
    const Case cases[] = {
        {"file", "C:\\Program\\Log\\Alert_x.log", "C:\\Program\\Log\\", "Alert_x.log", ".log"},
        {"slashes", "/opt/app/data.ini", "/opt/app/", "data.ini", ".ini"},
        {"no folder", "name.txt", "", "name.txt", ".txt"},
        {"no extension", "C:\\dir.x\\name", "C:\\dir.x\\", "name", ""},
        {"drive", "C:name.txt", "C:", "name.txt", ".txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFilePath(c.path), c.dir);
        EXPECT_EQ(ExtractFileName(c.path), c.file);
        EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    }
    EXPECT_EQ(ExtractFileDir("C:\\a\\b.txt"), "C:\\a");
    EXPECT_EQ(ExtractFileDir("C:\\b.txt"), "C:\\");
    EXPECT_EQ(ExtractFileDir("\\b.txt"), "\\");
    EXPECT_EQ(ChangeFileExt("a\\b.txt", ".xml"), "a\\b.xml");
    EXPECT_EQ(ChangeFileExt("a.d\\b", ".xml"), "a.d\\b.xml");
    EXPECT_EQ(ChangeFileExt("b.txt", ""), "b");
    EXPECT_EQ(IncludeTrailingBackslash("C:\\a"), "C:\\a\\");
    EXPECT_EQ(IncludeTrailingBackslash("C:\\a\\"), "C:\\a\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(ExcludeTrailingBackslash("C:\\a\\"), "C:\\a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    EXPECT_EQ(ExcludeTrailingBackslash("C:\\a"), "C:\\a");
    // A double-byte file name whose trail byte is '\' is not a folder.
    AnsiString name("\xd5\x5c.txt", 6);
    EXPECT_EQ(ExtractFileName(name), name);
    EXPECT_EQ(IncludeTrailingBackslash(AnsiString("\xd5\x5c", 2)), AnsiString("\xd5\x5c\\", 3));
}

} // namespace
