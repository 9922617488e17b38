#include "platform/rtl/DateUtils.h"

#include "platform/rtl/Exceptions.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <ostream>
#include <string>

namespace {

constexpr std::int64_t MSecsPerDay = 86400000;
// Days from 0001-01-01 (day 1) to 1899-12-30.
constexpr int DateDelta = 693594;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// 1899-12-30 as days since 1970-01-01.
const std::int64_t EpochOffset = DaysFromCivil(1899, 12, 30);

// A date part and a time of day made into one value, the time counting
// forward from midnight also before 1899-12-30.
TDateTime Combine(double datePart, double timeOfDay)
{
    timeOfDay = std::fabs(timeOfDay);
    return TDateTime(datePart >= 0 ? datePart + timeOfDay : datePart - timeOfDay);
}

std::mutex g_clockMutex;
std::function<TDateTime()> g_clock;

TDateTime SystemNow()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, ms);
}

} // namespace

const int MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                              {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Both parts come from the value rounded to the millisecond, so they agree
// with DecodeDate/DecodeTime and the time carries no rounding noise of the
// day count.
TDateTime TDateTime::DatePart() const
{
    return TDateTime(static_cast<double>(DateTimeToTimeStamp(*this).Date - DateDelta));
}

TDateTime TDateTime::TimePart() const
{
    return TDateTime(static_cast<double>(DateTimeToTimeStamp(*this).Time) / MSecsPerDay);
}

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    return MonthDays[IsLeapYear(year)][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    result = TDateTime(static_cast<double>(DaysFromCivil(year, month, day) - EpochOffset));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d))
        throw EConvertError("Invalid argument to date encode");
    return d;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    result = TDateTime(static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t))
        throw EConvertError("Invalid argument to time encode");
    return t;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    return Combine(EncodeDate(year, month, day).Val, EncodeTime(hour, min, sec, msec).Val);
}

TTimeStamp DateTimeToTimeStamp(TDateTime d)
{
    // Rounded to the millisecond as a whole, so 23:59:59.9996 carries into
    // the next day rather than showing 24:00.
    const std::int64_t total = std::llround(d.Val * MSecsPerDay);
    TTimeStamp ts;
    ts.Date = static_cast<int>(DateDelta + total / MSecsPerDay);
    ts.Time = static_cast<int>(std::llabs(total) % MSecsPerDay);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts)
{
    return Combine(ts.Date - DateDelta, static_cast<double>(ts.Time) / MSecsPerDay);
}

void DecodeDate(TDateTime d, int& year, int& month, int& day)
{
    TTimeStamp ts = DateTimeToTimeStamp(d);
    if (ts.Date <= 0) {
        year = month = day = 0;
        return;
    }
    CivilFromDays(ts.Date - DateDelta + EpochOffset, year, month, day);
}

void DecodeTime(TDateTime d, int& hour, int& min, int& sec, int& msec)
{
    TTimeStamp ts = DateTimeToTimeStamp(d);
    int t = ts.Time;
    msec = t % 1000;
    t /= 1000;
    sec = t % 60;
    t /= 60;
    min = t % 60;
    hour = t / 60;
}

void DecodeDateTime(TDateTime d, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec)
{
    DecodeDate(d, year, month, day);
    DecodeTime(d, hour, min, sec, msec);
}

int YearOf(TDateTime d)
{
    int y, m, day;
    DecodeDate(d, y, m, day);
    return y;
}

int MonthOf(TDateTime d)
{
    int y, m, day;
    DecodeDate(d, y, m, day);
    return m;
}

int DayOf(TDateTime d)
{
    int y, m, day;
    DecodeDate(d, y, m, day);
    return day;
}

int DayOfWeek(TDateTime d)
{
    // 0001-01-01 (time stamp day 1) was a Monday.
    int days = DateTimeToTimeStamp(d).Date;
    return ((days % 7) + 7) % 7 + 1;
}

TDateTime IncMonth(TDateTime d, int months)
{
    int y, m, day;
    DecodeDate(d, y, m, day);
    int total = y * 12 + (m - 1) + months;
    y = total / 12;
    m = total % 12 + 1;
    day = std::min(day, DaysInAMonth(y, m));
    return Combine(EncodeDate(y, m, day).Val, d.TimePart().Val);
}

TDateTime IncDay(TDateTime d, int days)
{
    return Combine(d.DatePart().Val + days, d.TimePart().Val);
}

// The clock

TDateTime Now()
{
    std::function<TDateTime()> clock;
    {
        std::lock_guard lock(g_clockMutex);
        clock = g_clock;
    }
    return clock ? clock() : SystemNow();
}

TDateTime Date()
{
    return Now().DatePart();
}

TDateTime Time()
{
    return Now().TimePart();
}

void SetClock(std::function<TDateTime()> clock)
{
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

void ResetClock()
{
    SetClock(nullptr);
}

// Formatting

namespace {

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(const std::string& s, std::size_t at, const char* word)
{
    for (std::size_t i = 0; word[i]; ++i) {
        if (at + i >= s.size() || Upper(s[at + i]) != Upper(word[i]))
            return false;
    }
    return true;
}

std::string Padded(int value, int width)
{
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

class DateFormatter {
public:
    DateFormatter(TDateTime d, const TFormatSettings& fs) : m_fs(fs)
    {
        DecodeDate(d, m_year, m_month, m_day);
        DecodeTime(d, m_hour, m_min, m_sec, m_msec);
        m_dayOfWeek = DayOfWeek(d);
    }

    void Append(const std::string& format, int depth)
    {
        // Nested formats (c, ddddd, t) may not name themselves forever.
        if (depth > 2)
            return;
        char lastToken = ' ';
        std::size_t i = 0;
        const std::size_t n = format.size();
        auto run = [&](char c) {
            std::size_t count = 1;
            while (i + count < n && Upper(format[i + count]) == c)
                ++count;
            i += count;
            return static_cast<int>(count);
        };
        while (i < n) {
            const char raw = format[i];
            const char c = Upper(raw);
            bool token = c >= 'A' && c <= 'Z';
            switch (c) {
            case '"':
            case '\'': {
                std::size_t end = format.find(raw, i + 1);
                if (end == std::string::npos)
                    end = n;
                m_out.append(format, i + 1, end - i - 1);
                i = std::min(end + 1, n);
                break;
            }
            case 'A':
                if (StartsWithNoCase(format, i, "AM/PM")) {
                    m_out.append(format, i + (m_hour >= 12 ? 3 : 0), 2);
                    i += 5;
                } else if (StartsWithNoCase(format, i, "A/P")) {
                    m_out += format[i + (m_hour >= 12 ? 2 : 0)];
                    i += 3;
                } else if (StartsWithNoCase(format, i, "AMPM")) {
                    m_out += (m_hour >= 12 ? m_fs.TimePMString : m_fs.TimeAMString).str();
                    i += 4;
                } else {
                    m_out += raw;
                    ++i;
                }
                break;
            case 'C':
                run(c);
                Append(m_fs.ShortDateFormat.str(), depth + 1);
                if (m_hour != 0 || m_min != 0 || m_sec != 0) {
                    m_out += ' ';
                    Append(m_fs.LongTimeFormat.str(), depth + 1);
                }
                break;
            case 'D':
                switch (run(c)) {
                case 1: m_out += std::to_string(m_day); break;
                case 2: m_out += Padded(m_day, 2); break;
                case 3: m_out += m_fs.ShortDayNames[static_cast<std::size_t>(m_dayOfWeek - 1)].str(); break;
                case 4: m_out += m_fs.LongDayNames[static_cast<std::size_t>(m_dayOfWeek - 1)].str(); break;
                case 5: Append(m_fs.ShortDateFormat.str(), depth + 1); break;
                default: Append(m_fs.LongDateFormat.str(), depth + 1); break;
                }
                break;
            case 'M': {
                int count = run(c);
                if (lastToken == 'H' && count <= 2)
                    m_out += count == 1 ? std::to_string(m_min) : Padded(m_min, 2);
                else if (count == 1)
                    m_out += std::to_string(m_month);
                else if (count == 2)
                    m_out += Padded(m_month, 2);
                else if (count == 3)
                    m_out += m_fs.ShortMonthNames[static_cast<std::size_t>(m_month - 1)].str();
                else
                    m_out += m_fs.LongMonthNames[static_cast<std::size_t>(m_month - 1)].str();
                break;
            }
            case 'Y':
                m_out += run(c) <= 2 ? Padded(m_year % 100, 2) : Padded(m_year, 4);
                break;
            case 'H': {
                int count = run(c);
                int hour = m_hour;
                if (TwelveHour(format, i)) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                m_out += count == 1 ? std::to_string(hour) : Padded(hour, 2);
                break;
            }
            case 'N':
                m_out += run(c) == 1 ? std::to_string(m_min) : Padded(m_min, 2);
                break;
            case 'S':
                m_out += run(c) == 1 ? std::to_string(m_sec) : Padded(m_sec, 2);
                break;
            case 'Z':
                m_out += run(c) < 3 ? std::to_string(m_msec) : Padded(m_msec, 3);
                break;
            case 'T':
                Append(run(c) == 1 ? m_fs.ShortTimeFormat.str() : m_fs.LongTimeFormat.str(), depth + 1);
                break;
            case '/':
                m_out += m_fs.DateSeparator;
                ++i;
                break;
            case ':':
                m_out += m_fs.TimeSeparator;
                ++i;
                break;
            default:
                m_out += raw;
                ++i;
                token = false;
                break;
            }
            if (token)
                lastToken = c;
        }
    }

    std::string Result() const { return m_out; }

private:
    // Whether an am/pm code follows, which puts the hour on the 12-hour clock.
    static bool TwelveHour(const std::string& format, std::size_t from)
    {
        char quote = 0;
        for (std::size_t i = from; i < format.size(); ++i) {
            char c = format[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (StartsWithNoCase(format, i, "AM/PM") || StartsWithNoCase(format, i, "A/P")
                       || StartsWithNoCase(format, i, "AMPM")) {
                return true;
            }
        }
        return false;
    }

    const TFormatSettings& m_fs;
    std::string m_out;
    int m_year = 0, m_month = 0, m_day = 0, m_hour = 0, m_min = 0, m_sec = 0, m_msec = 0, m_dayOfWeek = 1;
};

} // namespace

AnsiString FormatDateTime(const AnsiString& format, TDateTime d, const TFormatSettings& fs)
{
    DateFormatter f(d, fs);
    f.Append(format.IsEmpty() ? std::string("c") : format.str(), 0);
    return AnsiString(f.Result());
}

AnsiString DateToStr(TDateTime d, const TFormatSettings& fs)
{
    return FormatDateTime("ddddd", d, fs);
}

AnsiString TimeToStr(TDateTime d, const TFormatSettings& fs)
{
    return FormatDateTime("tt", d, fs);
}

AnsiString DateTimeToStr(TDateTime d, const TFormatSettings& fs)
{
    return FormatDateTime("c", d, fs);
}

// Parsing

namespace {

class DateScanner {
public:
    DateScanner(const std::string& s, const TFormatSettings& fs) : m_s(s), m_fs(fs) {}

    bool AtEnd()
    {
        SkipBlanks();
        return m_pos >= m_s.size();
    }

    bool ScanDate(double& result)
    {
        std::size_t start = m_pos;
        int n1 = 0, n2 = 0, n3 = 0, len1 = 0, len2 = 0, len3 = 0;
        if (!ScanNumber(n1, len1) || !ScanChar(m_fs.DateSeparator) || !ScanNumber(n2, len2)) {
            m_pos = start;
            return false;
        }
        bool three = false;
        std::size_t afterTwo = m_pos;
        if (ScanChar(m_fs.DateSeparator)) {
            if (ScanNumber(n3, len3))
                three = true;
            else
                m_pos = afterTwo;
        }
        int y = 0, m = 0, d = 0, ylen = 4;
        const int currentYear = YearOf(Now());
        const char order = Order();
        if (three) {
            switch (order) {
            case 'M': m = n1; d = n2; y = n3; ylen = len3; break;
            case 'D': d = n1; m = n2; y = n3; ylen = len3; break;
            default: y = n1; m = n2; d = n3; ylen = len1; break;
            }
        } else {
            y = currentYear;
            if (order == 'D') {
                d = n1;
                m = n2;
            } else {
                m = n1;
                d = n2;
            }
        }
        if (three && ylen <= 2 && y <= 99) {
            y += currentYear / 100 * 100;
            if (m_fs.TwoDigitYearCenturyWindow > 0 && y < currentYear - m_fs.TwoDigitYearCenturyWindow)
                y += 100;
        }
        TDateTime dt;
        if (!TryEncodeDate(y, m, d, dt)) {
            m_pos = start;
            return false;
        }
        result = dt.Val;
        return true;
    }

    bool ScanTime(double& result)
    {
        std::size_t start = m_pos;
        int pm = ScanAmPm();
        int hour = 0, min = 0, sec = 0, msec = 0, len = 0;
        if (!ScanNumber(hour, len) || !ScanChar(m_fs.TimeSeparator) || !ScanNumber(min, len)) {
            m_pos = start;
            return false;
        }
        if (ScanChar(m_fs.TimeSeparator)) {
            if (!ScanNumber(sec, len)) {
                m_pos = start;
                return false;
            }
            if (ScanChar(m_fs.DecimalSeparator) && !ScanNumber(msec, len)) {
                m_pos = start;
                return false;
            }
        }
        if (pm < 0)
            pm = ScanAmPm();
        if (pm >= 0) {
            if (hour > 12 || hour == 0) {
                m_pos = start;
                return false;
            }
            if (hour == 12)
                hour = 0;
            hour += pm * 12;
        }
        TDateTime t;
        if (!TryEncodeTime(hour, min, sec, msec, t)) {
            m_pos = start;
            return false;
        }
        result = t.Val;
        return true;
    }

private:
    // 'D', 'M' or 'Y': which of day, month and year the short date format
    // names first.
    char Order() const
    {
        for (char c : m_fs.ShortDateFormat.str()) {
            char u = Upper(c);
            if (u == 'D' || u == 'M' || u == 'Y')
                return u;
        }
        return 'Y';
    }

    void SkipBlanks()
    {
        while (m_pos < m_s.size() && m_s[m_pos] == ' ')
            ++m_pos;
    }

    bool ScanNumber(int& value, int& length)
    {
        SkipBlanks();
        std::size_t start = m_pos;
        value = 0;
        while (m_pos < m_s.size() && m_s[m_pos] >= '0' && m_s[m_pos] <= '9' && m_pos - start < 9)
            value = value * 10 + (m_s[m_pos++] - '0');
        length = static_cast<int>(m_pos - start);
        return length > 0;
    }

    bool ScanChar(char c)
    {
        SkipBlanks();
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // 0 for a morning mark, 1 for an afternoon one, -1 for none.
    int ScanAmPm()
    {
        SkipBlanks();
        auto take = [&](const std::string& word) {
            if (word.empty() || !StartsWithNoCase(m_s, m_pos, word.c_str()))
                return false;
            m_pos += word.size();
            return true;
        };
        if (take(m_fs.TimeAMString.str()) || take("AM") || take("A"))
            return 0;
        if (take(m_fs.TimePMString.str()) || take("PM") || take("P"))
            return 1;
        return -1;
    }

    const std::string& m_s;
    const TFormatSettings& m_fs;
    std::size_t m_pos = 0;
};

} // namespace

bool TryStrToDate(const AnsiString& s, TDateTime& result, const TFormatSettings& fs)
{
    DateScanner scan(s.str(), fs);
    double d = 0;
    if (!scan.ScanDate(d) || !scan.AtEnd())
        return false;
    result = TDateTime(d);
    return true;
}

bool TryStrToTime(const AnsiString& s, TDateTime& result, const TFormatSettings& fs)
{
    DateScanner scan(s.str(), fs);
    double t = 0;
    if (!scan.ScanTime(t) || !scan.AtEnd())
        return false;
    result = TDateTime(t);
    return true;
}

bool TryStrToDateTime(const AnsiString& s, TDateTime& result, const TFormatSettings& fs)
{
    DateScanner scan(s.str(), fs);
    double d = 0, t = 0;
    if (scan.ScanDate(d) && (scan.AtEnd() || (scan.ScanTime(t) && scan.AtEnd()))) {
        result = Combine(d, t);
        return true;
    }
    return TryStrToTime(s, result, fs);
}

TDateTime StrToDate(const AnsiString& s, const TFormatSettings& fs)
{
    TDateTime d;
    if (!TryStrToDate(s, d, fs))
        throw EConvertError("'" + s + "' is not a valid date");
    return d;
}

TDateTime StrToTime(const AnsiString& s, const TFormatSettings& fs)
{
    TDateTime d;
    if (!TryStrToTime(s, d, fs))
        throw EConvertError("'" + s + "' is not a valid time");
    return d;
}

TDateTime StrToDateTime(const AnsiString& s, const TFormatSettings& fs)
{
    TDateTime d;
    if (!TryStrToDateTime(s, d, fs))
        throw EConvertError("'" + s + "' is not a valid date and time");
    return d;
}

TDateTime StrToDateDef(const AnsiString& s, TDateTime def, const TFormatSettings& fs)
{
    TDateTime d;
    return TryStrToDate(s, d, fs) ? d : def;
}

std::ostream& operator<<(std::ostream& os, TDateTime d)
{
    return os << d.Val << " (" << FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", d).str() << ")";
}
