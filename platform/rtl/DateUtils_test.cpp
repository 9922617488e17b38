#include "platform/rtl/DateUtils.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Pins the clock and the format settings for one test.
class DateUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFormatSettings();
        SetClock([] { return EncodeDateTime(2024, 5, 1, 14, 30, 15, 250); });
    }
    void TearDown() override
    {
        ResetClock();
        ResetFormatSettings();
    }
};

TEST_F(DateUtilsTest, EncodesAndDecodesTheWholeRange)
{
    struct Case {
        int y, m, d;
        double serial;
    };
    const Case cases[] = {
        {1899, 12, 30, 0},  {1899, 12, 29, -1},   {1900, 1, 1, 2},       {2000, 2, 29, 36585},
        {2024, 1, 5, 45296}, {1753, 1, 1, -53688}, {9999, 12, 31, 2958465}, {1, 1, 1, -693593},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        TDateTime d = EncodeDate(c.y, c.m, c.d);
        EXPECT_EQ(d.Val, c.serial);
        int y, m, day;
        DecodeDate(d, y, m, day);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(day, c.d);
    }
    TDateTime out;
    for (auto [y, m, d] : {std::tuple{2023, 2, 29}, {1900, 2, 29}, {2024, 13, 1}, {0, 1, 1}, {10000, 1, 1},
                           {2024, 4, 31}, {2024, 1, 0}}) {
        SCOPED_TRACE(y * 10000 + m * 100 + d);
        EXPECT_FALSE(TryEncodeDate(y, m, d, out));
    }
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, out));
    try {
        EncodeDate(2023, 2, 29);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
}

TEST_F(DateUtilsTest, LeapYearsAndMonthLengths)
{
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2100, 2), 28);
    EXPECT_EQ(MonthDays[1][1], 29);
    EXPECT_EQ(MonthDays[0][11], 31);
}

TEST_F(DateUtilsTest, TimesAndNegativeDates)
{
    TDateTime t = EncodeTime(6, 0, 0, 0);
    EXPECT_DOUBLE_EQ(t.Val, 0.25);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);
    int h, n, s, ms;
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
    // Before 1899-12-30 the fraction still counts forward: -1.25 is 29 Dec, 06:00.
    TDateTime before = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    EXPECT_DOUBLE_EQ(before.Val, -1.25);
    DecodeTime(before, h, n, s, ms);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", before), "1899-12-29 06:00");
    // A time a hair before midnight carries into the next day, never 24:00.
    TDateTime almost(EncodeDate(2024, 1, 1).Val + 0.99999999999);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", almost), "2024-01-02 00:00:00.000");
    TTimeStamp ts = DateTimeToTimeStamp(EncodeDateTime(1, 1, 1, 0, 0, 1, 0));
    EXPECT_EQ(ts.Date, 1);
    EXPECT_EQ(ts.Time, 1000);
    EXPECT_EQ(TimeStampToDateTime(ts), EncodeDateTime(1, 1, 1, 0, 0, 1, 0));
}

TEST_F(DateUtilsTest, ArithmeticAndIncMonth)
{
    TDateTime d = EncodeDate(2024, 2, 28);
    EXPECT_EQ(d + 1, EncodeDate(2024, 2, 29));
    EXPECT_EQ(d + 2, EncodeDate(2024, 3, 1));
    EXPECT_EQ(EncodeDate(2024, 3, 1) - d, 2.0);
    struct Case {
        TDateTime from;
        int months;
        TDateTime to;
    };
    const Case cases[] = {
        {EncodeDate(2024, 1, 31), 1, EncodeDate(2024, 2, 29)},
        {EncodeDate(2023, 1, 31), 1, EncodeDate(2023, 2, 28)},
        {EncodeDate(2024, 3, 31), -1, EncodeDate(2024, 2, 29)},
        {EncodeDate(2024, 12, 15), 1, EncodeDate(2025, 1, 15)},
        {EncodeDate(2024, 1, 15), -13, EncodeDate(2022, 12, 15)},
        {EncodeDate(2024, 2, 29), 12, EncodeDate(2025, 2, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatDateTime("yyyymmdd", c.from).str() + " " + std::to_string(c.months));
        EXPECT_EQ(IncMonth(c.from, c.months), c.to);
    }
    TDateTime withTime = EncodeDateTime(2024, 1, 31, 8, 0, 0, 0);
    EXPECT_EQ(IncMonth(withTime), EncodeDateTime(2024, 2, 29, 8, 0, 0, 0));
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}

TEST_F(DateUtilsTest, DayOfWeekStartsOnSunday)
{
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 5, 5)), 1);  // Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 5, 1)), 4);  // Wednesday
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7); // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);      // Monday
    EXPECT_EQ(DayOfWeek(EncodeDate(1753, 1, 1)), 2);
}

TEST_F(DateUtilsTest, ThePinnedClock)
{
    EXPECT_EQ(Date(), EncodeDate(2024, 5, 1));
    EXPECT_EQ(Time(), EncodeTime(14, 30, 15, 250));
    EXPECT_EQ(Now(), EncodeDateTime(2024, 5, 1, 14, 30, 15, 250));
    ResetClock();
    EXPECT_GT(YearOf(Now()), 2020);
}

TEST_F(DateUtilsTest, FormatCodes)
{
    const TDateTime d = EncodeDateTime(2024, 1, 5, 9, 7, 3, 45);
    const TDateTime pm = EncodeDateTime(2024, 11, 25, 15, 30, 0, 0);
    struct Case {
        const char* format;
        TDateTime value;
        AnsiString expected;
    };
    const Case cases[] = {
        {"yyyy-mm-dd", d, "2024-01-05"},
        {"yy/m/d", d, "24-1-5"},
        {"y", d, "24"},
        {"h:n:s", d, "9:7:3"},
        {"hh:nn:ss", d, "09:07:03"},
        {"hh:mm", d, "09:07"},
        {"h m", d, "9 7"},
        {"mm", d, "01"},
        {"z zzz", d, "45 045"},
        {"YYYY/MM/DD hh:nn:ss:zzz", d, "2024-01-05 09:07:03:045"},
        {"yyyymmddhhnnsszzz", d, "20240105090703045"},
        {"c", d, "2024-01-05 9:07:03"},
        {"c", EncodeDate(2024, 1, 5), "2024-01-05"},
        {"ddddd", d, "2024-01-05"},
        {"dddddd", d, GB("2024年1月5日")},
        {"ddd dddd", d, GB("五 星期五")},
        {"mmm mmmm", pm, GB("十一月 十一月")},
        {"t", d, "9:07"},
        {"tt", d, "9:07:03"},
        {"h:nn am/pm", pm, "3:30 pm"},
        {"h:nn AM/PM", d, "9:07 AM"},
        {"hh a/p", pm, "03 p"},
        {"h ampm", pm, GB("3 下午")},
        {"h ampm", EncodeTime(0, 30, 0, 0), GB("12 上午")},
        {"'yyyy' \"mm\" yyyy", d, "yyyy mm 2024"},
        {"", d, "2024-01-05 9:07:03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatDateTime(c.format, c.value), c.expected);
    }
    EXPECT_EQ(DateToStr(d), "2024-01-05");
    EXPECT_EQ(TimeToStr(d), "9:07:03");
    EXPECT_EQ(DateTimeToStr(d), "2024-01-05 9:07:03");
    FormatSettings.DateSeparator = '/';
    FormatSettings.TimeSeparator = '.';
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", d), "2024/01/05 09.07");
}

TEST_F(DateUtilsTest, ParsesInTheShortDateOrder)
{
    struct Case {
        const char* format;
        char separator;
        const char* text;
        bool ok;
        TDateTime value;
    };
    const Case cases[] = {
        {"yyyy-mm-dd", '-', "2024-02-29", true, EncodeDate(2024, 2, 29)},
        {"yyyy-mm-dd", '-', " 2024-2-9 ", true, EncodeDate(2024, 2, 9)},
        {"yyyy-mm-dd", '-', "2-9", true, EncodeDate(2024, 2, 9)},
        {"yyyy-mm-dd", '-', "24-2-9", true, EncodeDate(2024, 2, 9)},
        {"yyyy-mm-dd", '-', "90-2-9", true, EncodeDate(2090, 2, 9)},
        {"yyyy-mm-dd", '-', "2023-02-29", false, {}},
        {"yyyy-mm-dd", '-', "2024/02/09", false, {}},
        {"yyyy-mm-dd", '-', "2024-02-09x", false, {}},
        {"yyyy-mm-dd", '-', "", false, {}},
        {"mm/dd/yyyy", '/', "1/5/2024", true, EncodeDate(2024, 1, 5)},
        {"dd.mm.yyyy", '.', "5.1.2024", true, EncodeDate(2024, 1, 5)},
        {"dd.mm.yyyy", '.', "5.1", true, EncodeDate(2024, 1, 5)},
        {"yyyy-mm-dd", '-', "1753-01-01", true, EncodeDate(1753, 1, 1)},
        {"yyyy-mm-dd", '-', "9999-12-31", true, EncodeDate(9999, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TFormatSettings fs = FormatSettings;
        fs.ShortDateFormat = c.format;
        fs.DateSeparator = c.separator;
        TDateTime out;
        EXPECT_EQ(TryStrToDate(c.text, out, fs), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.value);
        }
    }
    try {
        StrToDate("x");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid date");
    }
    EXPECT_EQ(StrToDateDef("x", TDateTime(7.0)), TDateTime(7.0));
}

TEST_F(DateUtilsTest, TwoDigitYearsFollowTheCenturyWindow)
{
    SetClock([] { return EncodeDate(2024, 5, 1); });
    EXPECT_EQ(StrToDate("73-1-1"), EncodeDate(2073, 1, 1)); // 2073 >= 2024 - 50
    EXPECT_EQ(StrToDate("74-1-1"), EncodeDate(2074, 1, 1));
    SetClock([] { return EncodeDate(2080, 5, 1); });
    EXPECT_EQ(StrToDate("29-1-1"), EncodeDate(2129, 1, 1)); // 2029 is below 2080 - 50
    EXPECT_EQ(StrToDate("31-1-1"), EncodeDate(2031, 1, 1));
}

TEST_F(DateUtilsTest, ParsesTimesAndDateTimes)
{
    EXPECT_EQ(StrToTime("9:07"), EncodeTime(9, 7, 0, 0));
    EXPECT_EQ(StrToTime(" 09:07:03 "), EncodeTime(9, 7, 3, 0));
    EXPECT_EQ(StrToTime("09:07:03.5"), EncodeTime(9, 7, 3, 5));
    EXPECT_EQ(StrToTime("3:30 PM"), EncodeTime(15, 30, 0, 0));
    EXPECT_EQ(StrToTime("12:30 am"), EncodeTime(0, 30, 0, 0));
    EXPECT_EQ(StrToTime(GB("下午 3:30")), EncodeTime(15, 30, 0, 0));
    TDateTime out;
    for (const char* bad : {"9", "25:00", "9:60", "13:00 PM", "9:07x", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TryStrToTime(bad, out));
    }
    EXPECT_EQ(StrToDateTime("2024-01-05 9:07:03"), EncodeDateTime(2024, 1, 5, 9, 7, 3, 0));
    EXPECT_EQ(StrToDateTime("2024-01-05"), EncodeDate(2024, 1, 5));
    EXPECT_EQ(StrToDateTime("9:07"), EncodeTime(9, 7, 0, 0));
    EXPECT_EQ(StrToDateTime("1899-12-29 06:00"), TDateTime(-1.25));
    try {
        StrToDateTime("2024-01-05 x");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'2024-01-05 x' is not a valid date and time");
    }
    EXPECT_EQ(StrToDateTime(DateTimeToStr(EncodeDateTime(2024, 1, 5, 23, 59, 59, 0))),
              EncodeDateTime(2024, 1, 5, 23, 59, 59, 0));
}

TEST(FormatSettings, ChineseDefaults)
{
    ResetFormatSettings();
    const TFormatSettings& fs = FormatSettings;
    EXPECT_EQ(fs.DateSeparator, '-');
    EXPECT_EQ(fs.TimeSeparator, ':');
    EXPECT_EQ(fs.DecimalSeparator, '.');
    EXPECT_EQ(fs.ThousandSeparator, ',');
    EXPECT_EQ(fs.ShortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(fs.LongDateFormat, GB("yyyy'年'm'月'd'日'"));
    EXPECT_EQ(fs.ShortTimeFormat, "h:mm");
    EXPECT_EQ(fs.LongTimeFormat, "h:mm:ss");
    EXPECT_EQ(fs.TimeAMString, GB("上午"));
    EXPECT_EQ(fs.TimePMString, GB("下午"));
    EXPECT_EQ(fs.CurrencyString, GB("￥"));
    EXPECT_EQ(fs.CurrencyFormat, 0);
    EXPECT_EQ(fs.NegCurrFormat, 2);
    EXPECT_EQ(fs.CurrencyDecimals, 2);
    EXPECT_EQ(fs.TwoDigitYearCenturyWindow, 50);
    const char* months[] = {"一月", "二月", "三月", "四月", "五月", "六月",
                            "七月", "八月", "九月", "十月", "十一月", "十二月"};
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(fs.ShortMonthNames[i], GB(months[i]));
        EXPECT_EQ(fs.LongMonthNames[i], GB(months[i]));
    }
    const char* days[] = {"日", "一", "二", "三", "四", "五", "六"};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(fs.ShortDayNames[i], GB(days[i]));
        EXPECT_EQ(fs.LongDayNames[i], GB("星期") + GB(days[i]));
    }
    FormatSettings.DecimalSeparator = ',';
    ResetFormatSettings();
    EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
}

} // namespace
