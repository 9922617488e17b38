#pragma once
// TDateTime and the date and time functions.
//
// A TDateTime is a count of days since 1899-12-30 00:00 held in a double: the
// whole part is the day, the fraction the time of day (0.5 is noon). Before
// 1899-12-30 the value is negative and the fraction still counts forward from
// midnight by its absolute value (-1.25 is 1899-12-29 06:00). Valid dates run
// from 0001-01-01 to 9999-12-31.
//
//   TDateTime due = IncMonth(EncodeDate(2024, 1, 31), 1);   // 2024-02-29
//   AnsiString s = FormatDateTime("yyyy-mm-dd hh:nn", Now());
//
// Date(), Time() and Now() read one clock that tests can pin with SetClock.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/FormatSettings.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <iosfwd>

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr TDateTime(double days) : Val(days) {}
    constexpr TDateTime(int days) : Val(days) {}

    constexpr explicit operator double() const { return Val; }
    // The date part and the time part alone.
    TDateTime DatePart() const;
    TDateTime TimePart() const;

    TDateTime& operator+=(double days) { Val += days; return *this; }
    TDateTime& operator-=(double days) { Val -= days; return *this; }
    friend TDateTime operator+(TDateTime d, double days) { return TDateTime(d.Val + days); }
    friend TDateTime operator+(double days, TDateTime d) { return TDateTime(d.Val + days); }
    friend TDateTime operator-(TDateTime d, double days) { return TDateTime(d.Val - days); }
    // The distance in days.
    friend double operator-(TDateTime a, TDateTime b) { return a.Val - b.Val; }

    friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.Val == b.Val; }
    friend constexpr auto operator<=>(TDateTime a, TDateTime b) { return a.Val <=> b.Val; }

    double Val = 0;
};

// The value and its date and time, for test messages.
std::ostream& operator<<(std::ostream& os, TDateTime d);

// 1899-12-30 minus 0001-01-01 in days, and the largest valid value.
inline constexpr double MinDateTime = -693593.0;
inline constexpr double MaxDateTime = 2958465.99999999;

// A time as the platform's time stamp: days since 0001-01-01 (day 1) and
// milliseconds since midnight.
struct TTimeStamp {
    int Time = 0;
    int Date = 0;
};

// Encoding and decoding. Encode raises EConvertError ("Invalid argument to
// date encode" / "... time encode") for a date or time that does not exist.
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
// MonthDays[IsLeapYear(y)][m - 1].
extern const int MonthDays[2][12];
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
void DecodeDate(TDateTime d, int& year, int& month, int& day);
void DecodeTime(TDateTime d, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime d, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);
int YearOf(TDateTime d);
int MonthOf(TDateTime d);
int DayOf(TDateTime d);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime d);
// The same day n months on (n may be negative), moved back to the month's last
// day when it has fewer days; the time of day is kept.
TDateTime IncMonth(TDateTime d, int months = 1);
TDateTime IncDay(TDateTime d, int days = 1);
TTimeStamp DateTimeToTimeStamp(TDateTime d);
TDateTime TimeStampToDateTime(const TTimeStamp& ts);

// The clock. Date() is today at midnight, Time() the time of day alone.
TDateTime Now();
TDateTime Date();
TDateTime Time();
// Makes Now() answer from the given function (a test pins the day with
// SetClock([]{ return EncodeDate(2024, 5, 1); })); ResetClock() goes back to
// the system clock in local time.
void SetClock(std::function<TDateTime()> clock);
void ResetClock();

// Formatting with the platform's codes:
//   c      ShortDateFormat, then LongTimeFormat unless the time is midnight
//   d dd   day without / with a leading zero; ddd dddd short / long day name
//   ddddd  ShortDateFormat; dddddd LongDateFormat
//   m mm   month (minutes right after h or hh); mmm mmmm short / long month name
//   yy yyyy  two / four digit year
//   h hh n nn s ss  hour, minute, second; z zzz milliseconds
//   t tt   ShortTimeFormat / LongTimeFormat
//   am/pm a/p  12-hour clock with that text (case kept); ampm  TimeAMString / TimePMString
//   / :    DateSeparator / TimeSeparator; 'x' "x"  literal text
AnsiString FormatDateTime(const AnsiString& format, TDateTime d, const TFormatSettings& fs = FormatSettings);
AnsiString DateToStr(TDateTime d, const TFormatSettings& fs = FormatSettings);
AnsiString TimeToStr(TDateTime d, const TFormatSettings& fs = FormatSettings);
AnsiString DateTimeToStr(TDateTime d, const TFormatSettings& fs = FormatSettings);

// Parsing, in the order of ShortDateFormat's day, month and year. Strict
// forms raise EConvertError ("'x' is not a valid date" / "time" / "date and
// time").
TDateTime StrToDate(const AnsiString& s, const TFormatSettings& fs = FormatSettings);
TDateTime StrToTime(const AnsiString& s, const TFormatSettings& fs = FormatSettings);
TDateTime StrToDateTime(const AnsiString& s, const TFormatSettings& fs = FormatSettings);
bool TryStrToDate(const AnsiString& s, TDateTime& result, const TFormatSettings& fs = FormatSettings);
bool TryStrToTime(const AnsiString& s, TDateTime& result, const TFormatSettings& fs = FormatSettings);
bool TryStrToDateTime(const AnsiString& s, TDateTime& result, const TFormatSettings& fs = FormatSettings);
TDateTime StrToDateDef(const AnsiString& s, TDateTime def, const TFormatSettings& fs = FormatSettings);
