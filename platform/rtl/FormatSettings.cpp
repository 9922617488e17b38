#include "platform/rtl/FormatSettings.h"

// The Chinese texts below are written as their code page 936 bytes because
// FormatSettings is made during static initialisation, before the code-page
// converter (GB()) can be relied on. The tests compare them with GB() of the
// UTF-8 text shown beside each.
namespace {

const char* const MonthNames[12] = {
    "\xd2\xbb\xd4\xc2",         // 一月
    "\xb6\xfe\xd4\xc2",         // 二月
    "\xc8\xfd\xd4\xc2",         // 三月
    "\xcb\xc4\xd4\xc2",         // 四月
    "\xce\xe5\xd4\xc2",         // 五月
    "\xc1\xf9\xd4\xc2",         // 六月
    "\xc6\xdf\xd4\xc2",         // 七月
    "\xb0\xcb\xd4\xc2",         // 八月
    "\xbe\xc5\xd4\xc2",         // 九月
    "\xca\xae\xd4\xc2",         // 十月
    "\xca\xae\xd2\xbb\xd4\xc2", // 十一月
    "\xca\xae\xb6\xfe\xd4\xc2", // 十二月
};

// 日 一 二 三 四 五 六; the long names put 星期 before them.
const char* const DayNames[7] = {"\xc8\xd5", "\xd2\xbb", "\xb6\xfe", "\xc8\xfd", "\xcb\xc4", "\xce\xe5", "\xc1\xf9"};
const char* const Week = "\xd0\xc7\xc6\xda"; // 星期

} // namespace

TFormatSettings TFormatSettings::ChineseDefaults()
{
    TFormatSettings fs;
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.LongDateFormat = "yyyy'\xc4\xea'm'\xd4\xc2'd'\xc8\xd5'"; // yyyy'年'm'月'd'日'
    fs.ShortTimeFormat = "h:mm";
    fs.LongTimeFormat = "h:mm:ss";
    fs.TimeAMString = "\xc9\xcf\xce\xe7"; // 上午
    fs.TimePMString = "\xcf\xc2\xce\xe7"; // 下午
    fs.CurrencyString = "\xa3\xa4";       // ￥
    for (std::size_t i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = MonthNames[i];
        fs.LongMonthNames[i] = MonthNames[i];
    }
    for (std::size_t i = 0; i < 7; ++i) {
        fs.ShortDayNames[i] = DayNames[i];
        fs.LongDayNames[i] = AnsiString(Week) + DayNames[i];
    }
    return fs;
}

TFormatSettings FormatSettings = TFormatSettings::ChineseDefaults();

void ResetFormatSettings()
{
    FormatSettings = TFormatSettings::ChineseDefaults();
}
