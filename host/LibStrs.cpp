#include "host/LibStrs.h"

#include "host/Host_p.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstdio>

// Padding and tokens

AnsiString PadLeft(const AnsiString& text, int width, char pad)
{
    return text.Length() >= width ? text : StringOfChar(pad, width - text.Length()) + text;
}

AnsiString PadRight(const AnsiString& text, int width, char pad)
{
    return text.Length() >= width ? text : text + StringOfChar(pad, width - text.Length());
}

AnsiString CutToken(AnsiString& text, const AnsiString& separator)
{
    const int at = AnsiPos(separator, text);
    AnsiString head;
    if (at == 0) {
        head = text;
        text = AnsiString();
    } else {
        head = text.SubString(1, at - 1);
        text.Delete(1, at - 1 + separator.Length());
    }
    return head;
}

AnsiString GetToken(const AnsiString& text, const AnsiString& separator, int n)
{
    if (n < 1)
        return {};
    AnsiString rest = text;
    for (int index = 1; index < n; ++index) {
        if (AnsiPos(separator, rest) == 0)
            return {};
        CutToken(rest, separator);
    }
    return CutToken(rest, separator);
}

int TokenCount(const AnsiString& text, const AnsiString& separator)
{
    if (text.IsEmpty())
        return 0;
    int count = 1;
    for (AnsiString rest = text; AnsiPos(separator, rest) > 0; CutToken(rest, separator))
        ++count;
    return count;
}

AnsiString IntToZeroStr(int width, std::int64_t value)
{
    return Format("%.*d", {width, value});
}

// Dates

namespace {

// The separator as the date layouts write it: its first character or none.
AnsiString DisplaySeparator(const AnsiString& separator)
{
    return separator.IsEmpty() ? AnsiString() : separator.SubString(1, 1);
}

// The year as the layout writes it and the format of the date part.
bool LayoutFormat(int layout, int& year, const char*& format)
{
    switch (layout) {
    case 1: format = "%.4d%s%.2d%s%.2d"; return true;
    case 2:
    case 3: format = "%.2d%s%.2d%s%.4d"; return true;
    case 4: year -= 1911; format = "%.2d%s%.2d%s%.2d"; return true;
    case 5: year -= 1911; format = "%.3d%s%.2d%s%.2d"; return true;
    default: return false;
    }
}

// The date part of a date-time in the layout; '' for 0 or an unknown layout.
AnsiString DatePartText(int layout, const AnsiString& separator, TDateTime date)
{
    if (date.Val == 0)
        return {};
    int year, month, day;
    DecodeDate(date, year, month, day);
    const char* format = nullptr;
    if (!LayoutFormat(layout, year, format))
        return {};
    const AnsiString s = DisplaySeparator(separator);
    switch (layout) {
    case 2: return Format(format, {month, s, day, s, year});
    case 3: return Format(format, {day, s, month, s, year});
    default: return Format(format, {year, s, month, s, day});
    }
}

// Year, month and day of the three parts of a date shown in the layout.
void OrderParts(int layout, int p1, int p2, int p3, int& year, int& month, int& day)
{
    switch (layout) {
    case 2: year = p3; month = p1; day = p2; break;
    case 3: year = p3; month = p2; day = p1; break;
    case 4:
    // A year of the Republic of China past any calendar year reads as none,
    // rather than overflowing on the way to the common era.
    case 5: year = p1 > 9999 ? 0 : p1 + 1911; month = p2; day = p3; break;
    default: year = p1; month = p2; day = p3; break;
    }
}

int ReadPart(const AnsiString& part, int notANumber)
{
    return StrToIntDef(Trim(part), notANumber);
}

// Columns of a fixed-width text, read as an integer (not a number: 0).
int Column(const AnsiString& text, int index, int count)
{
    return StrToIntDef(text.SubString(index, count), 0);
}

bool AllDigits(const AnsiString& text)
{
    for (char c : text.str())
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

AnsiString DateToStrStyle(int layout, const AnsiString& separator, TDateTime date)
{
    return DatePartText(layout, separator, date);
}

AnsiString DateTimeToStrStyle(int layout, const AnsiString& separator, TDateTime dateTime)
{
    AnsiString datePart = DatePartText(layout, separator, dateTime);
    if (datePart.IsEmpty())
        return {};
    int hour, minute, second, msec;
    DecodeTime(dateTime, hour, minute, second, msec);
    return datePart + Format(" %.2d:%.2d:%.2d:%.3d", {hour, minute, second, msec});
}

TDateTime StrToDateStyle(const AnsiString& text, int layout, const AnsiString& separator)
{
    AnsiString rest = Trim(text);
    if (rest.IsEmpty())
        return 0;
    const int p1 = ReadPart(CutToken(rest, separator), -1);
    const int p2 = ReadPart(CutToken(rest, separator), -1);
    const int p3 = ReadPart(CutToken(rest, separator), -1);
    if (p1 <= 0 || p2 <= 0 || p3 <= 0 || layout < 1 || layout > 5)
        return 0;
    int year, month, day;
    OrderParts(layout, p1, p2, p3, year, month, day);
    // A day past the month's end is no date (30 February must not become
    // 1 March).
    TDateTime result;
    return TryEncodeDate(year, month, day, result) ? result : TDateTime(0);
}

AnsiString DateTextToYYYYMMDD(const AnsiString& text, int layout, const AnsiString& separator)
{
    AnsiString rest = Trim(text);
    if (rest.IsEmpty())
        return "0";
    int p1, p2, p3;
    if (separator.IsEmpty()) {
        p1 = ReadPart(rest.SubString(1, 4), 0);
        p2 = ReadPart(rest.SubString(5, 2), 0);
        p3 = ReadPart(rest.SubString(7, 2), 0);
    } else {
        p1 = ReadPart(CutToken(rest, separator), 0);
        p2 = ReadPart(CutToken(rest, separator), 0);
        p3 = ReadPart(CutToken(rest, separator), 0);
    }
    if (p1 <= 0 || p2 <= 0 || p3 <= 0)
        return "0";
    int year, month, day;
    OrderParts(layout, p1, p2, p3, year, month, day);
    // The text is stored as a date, so it has to be one (no month 13).
    TDateTime checked;
    if (!TryEncodeDate(year, month, day, checked))
        return "0";
    return Format("%.4d%.2d%.2d", {year, month, day});
}

TDateTime YYYYMMDDToDate(const AnsiString& text)
{
    if (text.Length() != 8 || !AllDigits(text))
        return 0;
    const int year = Column(text, 1, 4), month = Column(text, 5, 2), day = Column(text, 7, 2);
    TDateTime result;
    if (year == 0 || month == 0 || day == 0 || !TryEncodeDate(year, month, day, result))
        return 0;
    return result;
}

bool IsValidYYYYMMDD(const AnsiString& text)
{
    if (text.IsEmpty())
        return true;
    // Exactly eight digits: a ninth character or a sign ("2024+1+5") would
    // otherwise pass the range comparison below.
    if (text.Length() != 8 || !AllDigits(text))
        return false;
    TDateTime date;
    if (!TryEncodeDate(Column(text, 1, 4), Column(text, 5, 2), Column(text, 7, 2), date))
        return false;
    return text >= AnsiString("17530101") && text <= AnsiString("99991231");
}

TDateTime StrToDateTime17(const AnsiString& text)
{
    const int year = Column(text, 1, 4), month = Column(text, 5, 2), day = Column(text, 7, 2);
    const int hour = Column(text, 9, 2), minute = Column(text, 11, 2), second = Column(text, 13, 2);
    const int msec = Column(text, 15, 3);
    TDateTime time;
    if (!TryEncodeTime(hour, minute, second, msec, time))
        return 0;
    if (year == 0 || month == 0 || day == 0)
        return time;
    TDateTime date;
    if (!TryEncodeDate(year, month, day, date))
        return 0;
    return EncodeDateTime(year, month, day, hour, minute, second, msec);
}

// Floats

namespace {

// The value as its 15-digit decimal text reads back.
double Normalised(double value)
{
    return StrToFloat(FloatToStr(value));
}

} // namespace

double RoundTo(double value, int decimals)
{
    double x = Normalised(value);
    x += x > 0 ? 1e-12 : -1e-12;
    return StrToFloat(Format("%.*f", {decimals, x}));
}

int CompareFloat(double a, double b)
{
    const double x = Normalised(a), y = Normalised(b);
    if (std::fabs(x - y) < 1e-10)
        return 0;
    return x > y ? 1 : -1;
}

// Durations

namespace {

// Hours, minutes and seconds of an "h:mm:ss" text in seconds; false when the
// text is not one.
bool ReadHMS(const AnsiString& text, std::int64_t& seconds)
{
    AnsiString rest = Trim(text);
    if (rest.Length() < 8)
        return false;
    int colons = 0;
    for (char c : rest.str()) {
        if (c == ':')
            ++colons;
        else if (c < '0' || c > '9')
            return false;
    }
    if (colons != 2)
        return false;
    int parts[3];
    for (int& part : parts)
        if (!TryStrToInt(CutToken(rest, ":"), part))
            return false;
    seconds = std::int64_t(parts[0]) * 3600 + std::int64_t(parts[1]) * 60 + parts[2];
    return true;
}

} // namespace

Variant AddHMS(const AnsiString& a, const AnsiString& b, int sign)
{
    std::int64_t sa = 0, sb = 0;
    if (!ReadHMS(a, sa) || !ReadHMS(b, sb) || (sign != 1 && sign != -1))
        return VarArrayOf({0, "000:00:00"});
    // 64-bit, so that long durations cannot wrap around into nonsense.
    const std::int64_t total = sa + sign * sb;
    return VarArrayOf({total, SecondsToHMS(total)});
}

AnsiString SecondsToHMS(std::int64_t seconds)
{
    if (seconds == 0)
        return "0000:00:00";
    const std::uint64_t s = seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    AnsiString text = Format("%.4d:%.2d:%.2d", {std::int64_t(s / 3600), int(s / 60 % 60), int(s % 60)});
    return seconds < 0 ? "-" + text : text;
}

// Small helpers

Variant IIF(bool condition, const Variant& a, const Variant& b)
{
    return condition ? a : b;
}

bool VarIsEmptyOrNull(const Variant& v)
{
    return v.IsEmpty() || v.IsNull();
}

AnsiString StripSortWords(const AnsiString& item)
{
    AnsiString s = UpperCase(item);
    s = StringReplace(s, " ASC", "", {rfReplaceAll});
    s = StringReplace(s, " DESC", "", {rfReplaceAll});
    s = StringReplace(s, " ", "", {rfReplaceAll});
    return Trim(s);
}

AnsiString ReplaceAll(const AnsiString& text, const AnsiString& oldText, const AnsiString& newText, bool trim)
{
    AnsiString s = text;
    if (!oldText.IsEmpty() && !AnsiSameText(oldText, newText)) {
        // One pass over the original: a new text that holds the old one would
        // otherwise be found again in every replacement.
        const AnsiString onePass = StringReplace(text, oldText, newText, {rfReplaceAll});
        if (AnsiPos(oldText, newText) > 0) {
            s = onePass;
        } else {
            // A replacement can make a new occurrence where the new text meets
            // its neighbours ("a    b" with two blanks for one), so the search
            // starts again from the beginning until none is left. A shorter new
            // text always ends; a longer or equal one can keep making the old
            // text again ("ab" for "bbaa" in "aab"), so past four replacements
            // per byte of the text the rewrite counts as one that does not end
            // and the one-pass result stands.
            const bool shrinks = newText.Length() < oldText.Length();
            const long long budget = 4LL * (text.Length() + 1);
            long long done = 0;
            for (int at = AnsiPos(oldText, s); at > 0; at = AnsiPos(oldText, s)) {
                if (!shrinks && ++done > budget) {
                    s = onePass;
                    break;
                }
                s = s.SubString(1, at - 1) + newText + s.SubString(at + oldText.Length(), s.Length());
            }
        }
    }
    return trim ? Trim(s) : s;
}

bool IsLoopback(const AnsiString& address)
{
    return address == "127.0.0.1";
}

// Wide and ANSI text

namespace LibStrs {

namespace {

int UsableCodePage(int codePage)
{
    return codePage == 0 || IsValidCodePage(codePage) ? codePage : 0;
}

} // namespace

AnsiString WideToAnsi(const WideString& text, int codePage)
{
    const std::u16string& w = text.str();
    const WideString upToNul(std::u16string_view(w).substr(0, w.find(u'\0')));
    AnsiString a = ::WideToAnsi(upToNul, UsableCodePage(codePage));
    std::size_t nul = a.str().find('\0');
    if (nul != std::string::npos)
        a.SetLength(static_cast<int>(nul));
    return a;
}

WideString AnsiToWide(const AnsiString& text, int codePage)
{
    WideString w = ::AnsiToWide(text, UsableCodePage(codePage));
    std::size_t nul = w.str().find(u'\0');
    if (nul != std::u16string::npos)
        w.str().resize(nul);
    return w;
}

} // namespace LibStrs

namespace {

enum class TDirection { WideToAnsi, AnsiToWide };

Variant ConvertText(const Variant& v, TDirection direction, int codePage)
{
    if (direction == TDirection::WideToAnsi)
        return LibStrs::WideToAnsi(v.AsWideString(), codePage);
    return LibStrs::AnsiToWide(v.AsString(), codePage);
}

Variant ConvertValue(const Variant& v, TDirection direction, int codePage);

// Converts an element of an array in place when it is a wide string or (in a
// one-dimensional array) itself an array; false when it stays as it is.
bool ConvertElement(Variant& element, TDirection direction, int codePage, bool intoArrays)
{
    if (intoArrays && element.IsArray())
        element = ConvertValue(element, direction, codePage);
    else if (element.VarType() == varOleStr)
        element = ConvertText(element, direction, codePage);
    else
        return false;
    return true;
}

Variant ConvertValue(const Variant& v, TDirection direction, int codePage)
{
    if (VarIsEmptyOrNull(v))
        return v;
    if (VarIsStr(v))
        return ConvertText(v, direction, codePage);
    Variant result = v;
    switch (VarArrayDimCount(v)) {
    case 1:
        for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
            if (Variant element = v.GetElement({i}); ConvertElement(element, direction, codePage, true))
                result.PutElement(element, {i});
        break;
    case 2:
        for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
            for (int j = VarArrayLowBound(v, 2); j <= VarArrayHighBound(v, 2); ++j)
                if (Variant element = v.GetElement({i, j}); ConvertElement(element, direction, codePage, false))
                    result.PutElement(element, {i, j});
        break;
    default: break;
    }
    return result;
}

Variant ConvertLogged(const Variant& v, TDirection direction, int codePage, const char* line)
{
    try {
        return ConvertValue(v, direction, codePage);
    } catch (const Exception& e) {
        WriteAlertLog("libstrs", AnsiString(line) + e.Message(), "D");
    } catch (const std::exception& e) {
        WriteAlertLog("libstrs", AnsiString(line) + e.what(), "D");
    }
    return v;
}

} // namespace

Variant VarWideToAnsi(const Variant& v, int codePage)
{
    return ConvertLogged(v, TDirection::WideToAnsi, codePage, "LINE[2735] ");
}

Variant VarAnsiToWide(const Variant& v, int codePage)
{
    return ConvertLogged(v, TDirection::AnsiToWide, codePage, "LINE[115] ");
}

AnsiString TranslateButtonCaption(const AnsiString& name)
{
    static const struct {
        const char* name;
        const char* caption;
    } captions[] = {
        {"Yes", "是(&Y)"},       {"No", "否(&N)"},       {"OK", "确定"},         {"Cancel", "取消"},
        {"Abort", "中断(&A)"},   {"Retry", "重试(&R)"},  {"Ignore", "忽略(&I)"}, {"All", "全部(&A)"},
        {"NoToAll", "全否(&o)"}, {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"},
    };
    for (const auto& c : captions)
        if (name == c.name)
            return GB(c.caption);
    return name;
}

// The alert log

namespace detail {

bool ReadHostKey(THostKeyValues& values)
{
    values = {};
    try {
        TOwned<TRegistry> reg = MakeOwned<TRegistry>();
        reg->SetRootKey(HKEY_LOCAL_MACHINE);
        const bool opened = reg->OpenKeyReadOnly(HostRegistryKey);
        if (opened) {
            values.ClientPath = reg->ReadString("ClientPath");
            values.ServerPath = reg->ReadString("ServerPath");
            values.ProfileType = reg->ReadString("ProfileType");
            reg->CloseKey();
        }
        return opened;
    } catch (const ERegistryException&) {
        values = {};
        return false;
    }
}

bool AppendLogLine(const AnsiString& root, const AnsiString& fileName, const AnsiString& line)
{
    try {
        const AnsiString folder = root + "\\Log";
        if (!DirectoryExists(folder))
            ForceDirectories(folder);
        std::FILE* f = std::fopen(LocalPath(folder + "\\" + fileName).c_str(), "ab");
        if (!f)
            return false;
        const std::string text = line.str() + "\r\n";
        bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fclose(f) == 0 && ok;
        return ok;
    } catch (...) {
        return false;
    }
}

} // namespace detail

namespace {

// The tag as part of a file name: a folder separator or drive colon in it
// would put the file outside the Log folder, so those (and the characters no
// file name may hold) become '_'. Double-byte characters stay whole.
AnsiString FileNameTag(const AnsiString& tag)
{
    AnsiString safe;
    for (int i = 1; i <= tag.Length();) {
        int n = CharLength(tag, i);
        const char c = tag[i];
        if (n == 1 && (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos))
            safe += '_';
        else
            safe += tag.SubString(i, n);
        i += n;
    }
    return safe;
}

} // namespace

AnsiString GetHostRootPath()
{
    detail::THostKeyValues key;
    if (!detail::ReadHostKey(key))
        return {};
    return key.ClientPath.IsEmpty() ? key.ServerPath : key.ClientPath;
}

bool WriteAlertLog(const AnsiString& tag, const AnsiString& message, const AnsiString& period)
{
    try {
        AnsiString root = GetHostRootPath();
        if (root.IsEmpty())
            root = ExtractFileDir(ExeName());
        const TDateTime now = Now();
        const char* datePattern = period == "M" ? "yyyymm" : period == "Y" ? "yyyy" : "yyyymmdd";
        AnsiString fileName = "Alert_" + FileNameTag(tag) + "_" + FormatDateTime(datePattern, now);
        if (tag.Pos(".") == 0)
            fileName += ".log";
        return detail::AppendLogLine(root, fileName, "[" + FormatDateTime("yyyy/mm/dd hh:nn:ss:zzz", now) + "] " + message);
    } catch (...) {
        return false;
    }
}
