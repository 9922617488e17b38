// TdmRadical: the field text handlers the data modules bind to their fields
// (edit masks, display and input texts, validations), the code checks
// against the validator and the key conditions built from field values.

#include "framework/RadicalCD.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <charconv>
#include <cmath>

namespace {

// Translates between the compact values that fields store and the text a user sees and types, then
// checks codes and builds key conditions from those values. For the main field kinds a GetText
// handler formats the stored value, a SetText handler parses the entry and stores it, and a
// Validate handler tests the stored result while the record is being edited. DateType and
// DateSeparator are shared by masks, display and parsing, so a change to one layout has to be made
// in all three. Bad entries mostly leave through Refuse, and code lookups and checks go through
// Brokers.
bool Editing(TField* field)
{
    // False for a field without a data set, so code that has passed this test can use DataSet()
    // without a null check.
    TDataSet* ds = field->DataSet();
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

bool IsDateKind(TField* field)
{
    const TFieldType t = field->DataType();
    return t == ftDate || t == ftDateTime || t == ftTime;
}

// An entry that holds nothing but blanks and the mask's literals.
bool IsBlankEntry(const AnsiString& text, const AnsiString& literals)
{
    // AnsiString counts from 1. An empty text runs through no turn of the loop and counts as
    // blank.
    for (int i = 1; i <= text.Length(); ++i)
        if (text[i] != ' ' && literals.Pos(AnsiString(text[i])) == 0)
            return false;
    return true;
}

// A whole number, blanks around it allowed; a blank text counts as
// BlankValue when that is not negative.
bool ReadNumber(const AnsiString& text, int& value, int blankValue = -1)
{
    const AnsiString t = Trim(text);
    // With the default of -1 a blank text is refused. The time handlers pass 0 instead, so ":30"
    // reads as half past midnight, while the month-day handler refuses "12/" with its day left
    // out.
    if (t.IsEmpty()) {
        value = blankValue;
        return blankValue >= 0;
    }
    return TryStrToInt(t, value);
}

// Pads with zeros, so 7 becomes "07". The stored texts depend on this width, because they are read
// back by character position.
AnsiString Two(int n) { return IntToZeroStr(2, n); }

// The year part of the edit masks of the date layouts.
AnsiString YearMask(int dateType)
{
    switch (dateType) {
    case 1:
    case 2:
    case 3: return "9999";
    case 4: return "99";
    case 5: return "999";
    default: return {};
    }
}

// A year as the layout shows it: four digits, or counted from 1912 for the
// Republic of China (type 4 without leading zeros, type 5 with three digits).
AnsiString ShownYear(int dateType, int year)
{
    switch (dateType) {
    // The year 2005 shows as "94" in type 4 and as "094" in type 5; the SetText handlers add the
    // 1911 back.
    case 4: return IntToStr(year - 1911);
    case 5: return IntToZeroStr(3, year - 1911);
    default: return IntToZeroStr(4, year);
    }
}

// A number written as an SQL literal whatever the locale: no thousands
// separators, "." as the decimal point.
AnsiString InvariantNumber(double value)
{
    char buffer[64];
    // Gives the shortest digits that read back as the same double. The buffer is not
    // zero-terminated, so the end has to come from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return AnsiString(std::string(buffer, result.ptr));
}

// The stored value of Field as an SQL literal.
AnsiString KeyLiteral(TField* field)
{
    // Numbers go out bare and dates as quoted digits, so 3 May 2024 in an ftDate field gives
    // '20240503'. Everything else passes through QuotedStr, which doubles the quotes inside a text
    // and so keeps it one literal.
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return IntToStr(field->AsLargeInt());
    case ftFloat:
    case ftCurrency:
    case ftBCD: return InvariantNumber(field->AsFloat());
    case ftDate: return QuotedStr(FormatDateTime("yyyymmdd", field->AsDateTime()));
    case ftTime: return QuotedStr(FormatDateTime("hhnnss", field->AsDateTime()));
    case ftDateTime: return QuotedStr(FormatDateTime("yyyymmddhhnnss", field->AsDateTime()));
    default: return QuotedStr(field->AsString());
    }
}

// The name after a "table." in front, or the whole name.
AnsiString WithoutQualifier(const AnsiString& name)
{
    // Pos counts from 1 and gives 0 when there is no dot. "A.CODE" has its dot at 2, so the name
    // is taken from position 3 on.
    const int dot = name.Pos(".");
    return dot == 0 ? name : name.SubString(dot + 1, name.Length());
}

} // namespace

// ---------------------------------------------------------------------------
// Refusing an entry

namespace {

// Shows the coded message (or, without a gateway, raises it) and aborts
// silently, so the field keeps its value.
[[noreturn]] void Refuse(TBrokers* brokers, const AnsiString& kind, const AnsiString& code)
{
    // Both ways out are exceptions, and callers count on that: the lines after a Refuse call store
    // or use the value as if it had passed.
    if (!brokers)
        throw EConvertError(kind + " " + code);
    brokers->ShowCodedMessage(kind, code, {AnsiString()});
    Abort();
}

} // namespace

// ---------------------------------------------------------------------------
// Edit masks and number formats

void TdmRadical::TimeFieldEditMask(TField* Sender) { Sender->SetEditMask("99:99;1; "); }
// In these masks the "1" keeps the literals in the entered text and the blank stands for positions
// not filled in. That is why the SetText handlers cut at the separators, trim the parts and test
// for blank entries.
void TdmRadical::DayFieldEditMask(TField* Sender) { Sender->SetEditMask("99;1; "); }
void TdmRadical::MonthFieldEditMask(TField* Sender) { Sender->SetEditMask("99;1; "); }

void TdmRadical::DateFieldEditMask(TField* Sender)
{
    // Types 2 and 3 put the year last, the others first. With "/" as separator, type 1 gives
    // "9999/99/99;1; " and type 2 gives "99/99/9999;1; ".
    const AnsiString y = YearMask(DateType);
    const AnsiString& sep = DateSeparator;
    Sender->SetEditMask((DateType == 2 || DateType == 3 ? "99" + sep + "99" + sep + y : y + sep + "99" + sep + "99")
        + ";1; ");
}

void TdmRadical::YMFieldEditMask(TField* Sender)
{
    const AnsiString y = YearMask(DateType);
    // Follows the same year-first or year-last choice as the full date, and YMFieldSetText splits
    // the entry by that rule too.
    Sender->SetEditMask((DateType == 2 || DateType == 3 ? "99" + DateSeparator + y : y + DateSeparator + "99") + ";1; ");
}

void TdmRadical::YearFieldEditMask(TField* Sender) { Sender->SetEditMask(YearMask(DateType) + ";1; "); }
void TdmRadical::MDFieldEditMask(TField* Sender) { Sender->SetEditMask("99" + DateSeparator + "99;1; "); }
// The percent sign stays in the entered text, and PercentFieldSetText cuts the number off in front
// of it.
void TdmRadical::PercentFieldEditMask(TField* Sender) { Sender->SetEditMask("###.##%;1; "); }
// Four digits for the hours match the limit of 9999 that SecondFldSetText enforces.
void TdmRadical::SecondFieldEditMask(TField* Sender) { Sender->SetEditMask("9999:99:99;1; "); }

AnsiString TdmRadical::NumberFieldDisplayFormat(int Decimals)
{
    // Zero or less asks for no fixed number of decimals: up to seven are shown as needed. A
    // positive count shows exactly that many, so 2 gives "#,##0.00", with 11 as the ceiling.
    if (Decimals <= 0)
        return "#,##0.#######";
    return "#,##0." + AnsiString(std::string(static_cast<std::size_t>(std::min(Decimals, 11)), '0'));
}

AnsiString TdmRadical::NumberFieldEditFormat() { return "##0.#######"; }

// ---------------------------------------------------------------------------
// Times of day

void TdmRadical::TimeFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    // The stored form is four digits without a colon: "0930" is shown as "09:30".
    const AnsiString s = Sender->AsString();
    Text = s.IsEmpty() ? AnsiString() : s.SubString(1, 2) + ":" + s.SubString(3, s.Length());
}

void TdmRadical::TimeFieldSetText(TField* Sender, const AnsiString& Text)
{
    if (IsBlankEntry(Text, ":")) {
        Sender->SetAsString("");
        return;
    }
    AnsiString rest = Text;
    const AnsiString hours = CutToken(rest, ":");
    int h = 0, m = 0;
    // A part left blank counts as 0, so "9:" is stored as "0900". Ranges are not tested here:
    // "25:70" becomes "2570", which TimeFieldValidate refuses.
    if (!ReadNumber(hours, h, 0) || !ReadNumber(rest, m, 0))
        Refuse(Brokers, "E", "100187");
    Sender->SetAsString(Two(h) + Two(m));
}

void TdmRadical::TimeFieldValidate(TField* Sender)
{
    const AnsiString s = Sender->AsString();
    if (!Editing(Sender) || s.IsEmpty())
        return;
    int h = -1, m = -1;
    // TryStrToInt alone would let signs through, as in "+1-2". Passing the digits as the literals
    // of IsBlankEntry refuses every character that is neither a digit nor a blank.
    const bool digits = s.Length() == 4 && TryStrToInt(s.SubString(1, 2), h) && TryStrToInt(s.SubString(3, 2), m)
        && IsBlankEntry(s, "0123456789");
    if (!digits || h < 0 || h > 23 || m < 0 || m > 59)
        Refuse(Brokers, "E", "100187");
}

// ---------------------------------------------------------------------------
// Days and months

void TdmRadical::DayFieldSetText(TField* Sender, const AnsiString& Text)
{
    // Stores two digits, "5" as "05", or an empty text for a blank entry. Whether the number can
    // be a day is left to DayFieldValidate.
    int n = 0;
    if (Trim(Text).IsEmpty())
        Sender->SetAsString("");
    else if (ReadNumber(Text, n))
        Sender->SetAsString(Two(n));
    else
        Refuse(Brokers, "E", "000005");
}

void TdmRadical::MonthFieldSetText(TField* Sender, const AnsiString& Text)
{
    // Works as the day handler does but with the month's message code; the range from 1 to 12 is
    // tested in MonthFieldValidate.
    int n = 0;
    if (Trim(Text).IsEmpty())
        Sender->SetAsString("");
    else if (ReadNumber(Text, n))
        Sender->SetAsString(Two(n));
    else
        Refuse(Brokers, "E", "100002");
}

void TdmRadical::DayFieldValidate(TField* Sender)
{
    if (!Editing(Sender) || Sender->AsString().IsEmpty())
        return;
    // A text that is no number reads as 0 and so fails the range test. The day is judged without
    // its month, so 31 passes whatever month it goes with.
    const int n = StrToIntDef(Trim(Sender->AsString()), 0);
    if (n < 1 || n > 31)
        Refuse(Brokers, "E", "000005");
}

void TdmRadical::MonthFieldValidate(TField* Sender)
{
    // Values set while the data set is not in edit or insert state are not checked, and an empty
    // month is allowed.
    if (!Editing(Sender) || Sender->AsString().IsEmpty())
        return;
    const int n = StrToIntDef(Trim(Sender->AsString()), 0);
    if (n < 1 || n > 12)
        Refuse(Brokers, "E", "100002");
}

// ---------------------------------------------------------------------------
// Dates

void TdmRadical::DateFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    Text = {};
    if (Sender->IsNull())
        return;
    if (IsDateKind(Sender)) {
        Text = DateToStrStyle(DateType, DateSeparator, Sender->AsDateTime());
        return;
    }
    const AnsiString s = Sender->AsString();
    // Text that is not a valid eight-digit date is shown as stored, so a bad value stays visible
    // instead of looking empty.
    Text = s.Length() == 8 && IsValidYYYYMMDD(s) ? DateToStrStyle(DateType, DateSeparator, YYYYMMDDToDate(s)) : s;
}

void TdmRadical::DateFieldSetText(TField* Sender, const AnsiString& Text)
{
    if (IsBlankEntry(Text, DateSeparator)) {
        // A real date field becomes null, while a text field holding digits becomes an empty
        // string.
        if (IsDateKind(Sender))
            Sender->Clear();
        else
            Sender->SetAsString("");
        return;
    }
    // A typing error is refused, not taken for an empty date.
    const AnsiString ymd = DateTextToYYYYMMDD(Trim(Text), DateType, DateSeparator);
    // The result is tested before either branch below stores it, so YYYYMMDDToDate sees valid
    // digits only.
    if (ymd.Length() != 8 || !IsValidYYYYMMDD(ymd))
        Refuse(Brokers, "E", "000005");
    if (IsDateKind(Sender))
        Sender->SetAsDateTime(YYYYMMDDToDate(ymd));
    else
        Sender->SetAsString(ymd);
}

void TdmRadical::DateFieldValidate(TField* Sender)
{
    if (!Editing(Sender) || Sender->IsNull() || Sender->AsString().IsEmpty())
        return;
    // Real dates are turned into the same eight digits that text fields hold, so that one test
    // serves both.
    const AnsiString s = IsDateKind(Sender) ? FormatDateTime("yyyymmdd", Sender->AsDateTime()) : Sender->AsString();
    if (s.Length() != 8 || !IsValidYYYYMMDD(s))
        Refuse(Brokers, "E", "000005");
}

// ---------------------------------------------------------------------------
// Month-days

void TdmRadical::MDFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    const AnsiString s = Sender->AsString();
    if (s.IsEmpty()) {
        Text = {};
        return;
    }
    const AnsiString month = s.SubString(1, 2), day = s.SubString(3, 2);
    // Stored as month then day. Type 3 alone swaps them for display: "1231" shows as "31/12" there
    // and as "12/31" in the other layouts, type 2 included.
    Text = DateType == 3 ? day + DateSeparator + month : month + DateSeparator + day;
}

void TdmRadical::MDFieldSetText(TField* Sender, const AnsiString& Text)
{
    if (IsBlankEntry(Text, DateSeparator)) {
        Sender->SetAsString("");
        return;
    }
    AnsiString rest = Text;
    const AnsiString first = CutToken(rest, DateSeparator);
    int a = 0, b = 0;
    // No blank value is passed, so both parts have to be filled in; a half-typed entry is refused.
    if (!ReadNumber(first, a) || !ReadNumber(rest, b))
        Refuse(Brokers, "E", "000005");
    // Undoes the swap made for display, so that the stored order stays month then day whatever the
    // layout. Whether the two numbers form a day is left to MDFieldValidate.
    Sender->SetAsString(DateType == 3 ? Two(b) + Two(a) : Two(a) + Two(b));
}

void TdmRadical::MDFieldValidate(TField* Sender)
{
    if (!Editing(Sender) || Sender->AsString().IsEmpty())
        return;
    // The current year is put in front to make a full date that can be tested, so "0229" depends
    // on whether this is a leap year.
    const AnsiString s = FormatDateTime("yyyy", Date()) + Sender->AsString();
    if (s.Length() != 8 || !IsValidYYYYMMDD(s))
        Refuse(Brokers, "E", "000005");
}

// ---------------------------------------------------------------------------
// Year-months and years

void TdmRadical::YMFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    Text = {};
    const AnsiString s = Trim(Sender->AsString());
    if (s.IsEmpty())
        return;
    const AnsiString year = s.SubString(1, 4), month = s.SubString(5, 2);
    int y = 0;
    // This compares text, not numbers. A missing part is empty and sorts below "0", so a stored
    // "2024" without its month shows as nothing.
    if (year <= "0" || month <= "0" || !TryStrToInt(year, y))
        return;
    switch (DateType) {
    case 1: Text = IntToZeroStr(4, y) + DateSeparator + month; break;
    case 2:
    case 3: Text = month + DateSeparator + IntToZeroStr(4, y); break;
    case 4:
    // The stored year is of the common era: "202405" shows as "113/05" in type 4 when the
    // separator is "/".
    case 5: Text = ShownYear(DateType, y) + DateSeparator + month; break;
    default: break;
    }
}

void TdmRadical::YMFieldSetText(TField* Sender, const AnsiString& Text)
{
    if (IsBlankEntry(Text, DateSeparator)) {
        Sender->SetAsString("");
        return;
    }
    AnsiString rest = Text;
    const AnsiString first = Trim(CutToken(rest, DateSeparator));
    const AnsiString second = Trim(rest);
    // Unlike the month-day handler, this one takes an entry with one part missing as empty and
    // clears the field instead of refusing it.
    if (first <= "0" || second <= "0") {
        Sender->SetAsString("");
        return;
    }
    // Has to agree with YMFieldEditMask; otherwise month and year would be read the wrong way
    // round.
    const bool monthFirst = DateType == 2 || DateType == 3;
    int year = 0, month = 0;
    if (!TryStrToInt(monthFirst ? second : first, year) || !TryStrToInt(monthFirst ? first : second, month))
        Refuse(Brokers, "E", "100002");
    // A Republic-of-China year past any calendar year is refused before it
    // could overflow on the way to the common era.
    if (year > 9999 || year < 0)
        Refuse(Brokers, "E", "200820");
    if (DateType == 4 || DateType == 5)
        year += 1911;
    // For "113/5" in type 4 the year becomes 2024 and the stored text "202405". A month such as 13
    // is stored as well and left for YMFieldValidate to refuse.
    Sender->SetAsString(IntToZeroStr(4, year) + Two(month));
}

void TdmRadical::YMFieldValidate(TField* Sender)
{
    const AnsiString s = Sender->AsString();
    if (!Editing(Sender) || s.IsEmpty())
        return;
    if (s.Length() < 6)
        Refuse(Brokers, "E", "100002");
    const int year = StrToIntDef(s.SubString(1, 4), 0);
    // The limits apply to the common-era year as stored, after YMFieldSetText has added the 1911
    // in types 4 and 5.
    if (year < 1753 || year > 9999)
        Refuse(Brokers, "E", "200820");
    const int month = StrToIntDef(s.SubString(5, 2), 0);
    if (month < 1 || month > 12)
        Refuse(Brokers, "E", "100002");
}

void TdmRadical::YearFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    int y = 0;
    // Outside the layouts 1 to 5, or when the stored text is no number, the field shows as empty.
    Text = DateType >= 1 && DateType <= 5 && TryStrToInt(Trim(Sender->AsString()), y) ? ShownYear(DateType, y)
                                                                                        : AnsiString();
}

void TdmRadical::YearFieldSetText(TField* Sender, const AnsiString& Text)
{
    if (Trim(Text).IsEmpty() || DateType < 1 || DateType > 5) {
        Sender->SetAsString("");
        return;
    }
    int y = 0;
    // The range is tested on the number as typed, before 1911 is added to it below.
    if (!TryStrToInt(Trim(Text), y) || y > 9999 || y < 0)
        Refuse(Brokers, "E", "200820");
    // Means types 4 and 5 only, because anything above 5 has already returned.
    if (DateType >= 4)
        y += 1911;
    Sender->SetAsString(IntToZeroStr(4, y));
}

// ---------------------------------------------------------------------------
// Percentages and time spans

void TdmRadical::PercentFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    // The field holds a fraction: 0.125 shows as "12.50%". PercentFieldSetText divides by 100 to
    // match.
    Text = Sender->IsNull() ? AnsiString() : Format("%3.2f%%", {Sender->AsFloat() * 100});
}

void TdmRadical::PercentFieldSetText(TField* Sender, const AnsiString& Text)
{
    if (IsBlankEntry(Text, ".%")) {
        Sender->Clear();
        return;
    }
    AnsiString rest = Text;
    // First the text is cut at the percent sign, then at the point, so that blanks the mask leaves
    // around either part can be trimmed. "12.5 %" yields 12 and 5, and ".5%" becomes "0.5", stored
    // as 0.005.
    AnsiString digits = CutToken(rest, "%");
    const bool trailing = !Trim(rest).IsEmpty();
    const AnsiString whole = Trim(CutToken(digits, "."));
    const AnsiString fraction = Trim(digits);
    const AnsiString number = (whole.IsEmpty() ? AnsiString("0") : whole)
        + (fraction.IsEmpty() ? AnsiString() : "." + fraction);
    double value = 0;
    // The number was put together with a point, so it is parsed with a point even where the locale
    // uses a comma. The global FormatSettings stays as it is because a copy is changed.
    TFormatSettings invariant = FormatSettings;
    invariant.DecimalSeparator = '.';
    if (trailing || !TryStrToFloat(number, value, invariant))
        throw EConvertError("'" + Trim(Text) + "' is not a valid percentage");
    Sender->SetAsFloat(value / 100);
}

void TdmRadical::SecondFldGetText(TField* Sender, AnsiString& Text, bool)
{
    // Rounded rather than cut off, so a stored 3599.6 counts as 3600 seconds.
    Text = Sender->IsNull() ? AnsiString() : SecondsToHMS(static_cast<std::int64_t>(std::llround(Sender->AsFloat())));
}

void TdmRadical::SecondFldSetText(TField* Sender, const AnsiString& Text)
{
    // A typed zero is a span of no length and is stored as 0, whereas a blank entry below clears
    // the field to null.
    if (Trim(Text) == "0") {
        Sender->SetAsInteger(0);
        return;
    }
    if (IsBlankEntry(Text, ":")) {
        Sender->Clear();
        return;
    }
    AnsiString rest = Text;
    const AnsiString hours = CutToken(rest, ":");
    const AnsiString minutes = CutToken(rest, ":");
    int h = 0, m = 0, s = 0;
    // Missing parts count as 0 and the first number is the hours, so "2:30" is two hours and
    // thirty minutes, stored as 9000.
    if (!ReadNumber(hours, h, 0) || !ReadNumber(minutes, m, 0) || !ReadNumber(rest, s, 0) || h < 0 || m < 0 || s < 0)
        Refuse(Brokers, "E", "100187");
    const AnsiString text = IntToZeroStr(4, h) + ":" + Two(m) + ":" + Two(s);
    // Ten characters are four for the hours, two each for minutes and seconds and two colons, so
    // hours above 9999 are refused. The largest span is then 35999999 seconds, which fits an int.
    if (text.Length() != 10 || m >= 60 || s >= 60)
        Refuse(Brokers, "E", "100187");
    Sender->SetAsInteger(h * 3600 + m * 60 + s);
}

void TdmRadical::DateTimeFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    Text = {};
    if (Sender->IsNull())
        return;
    if (IsDateKind(Sender)) {
        Text = DateTimeToStrStyle(DateType, DateSeparator, Sender->AsDateTime());
        return;
    }
    const AnsiString s = Trim(Sender->AsString());
    if (s.IsEmpty())
        return;
    AnsiString digits = s;
    // Shorter texts are filled up with zeros to the 17 digits the conversion takes: "20240503"
    // becomes midnight of that day. Longer ones are cut to 17.
    while (digits.Length() < 17)
        digits += "0";
    const TDateTime d = StrToDateTime17(digits.SubString(1, 17));
    // A zero result is taken as unreadable, and the stored text is shown unchanged.
    Text = d == 0 ? s : DateTimeToStrStyle(DateType, DateSeparator, d);
}

// ---------------------------------------------------------------------------
// Code-page texts

TRadicalFormLink* TdmRadical::RadicalLink() const { return dynamic_cast<TRadicalFormLink*>(Owner()); }

Variant TdmRadical::FormToUI(const Variant& Value) const
{
    // The link is the module's owner when that is a form of the right type. Otherwise there is no
    // interface code page to convert to, and the value passes through as it is.
    TRadicalFormLink* form = RadicalLink();
    return form ? form->ToUI(Value) : Value;
}

Variant TdmRadical::FormFromUI(const Variant& Value) const
{
    TRadicalFormLink* form = RadicalLink();
    return form ? form->FromUI(Value) : Value;
}

void TdmRadical::FormLangMsg(const AnsiString& Package, const AnsiString& Id, const AnsiString& Default,
    bool ConvertDefault, AnsiString& Text) const
{
    // Text is left untouched without a form, so a caller has to put its fallback there beforehand.
    if (TRadicalFormLink* form = RadicalLink())
        form->GetLangMsg(Package, Id, Default, ConvertDefault, Text);
}

std::optional<TCodePage> TdmRadical::FormUICodePage() const
{
    const TRadicalFormLink* form = RadicalLink();
    return form ? std::optional<TCodePage>(form->UICodePage()) : std::nullopt;
}

void TdmRadical::DOGetText(TField* Sender, AnsiString& Text, bool)
{
    // Together with DOSetText this keeps the stored text in the data's code page while the user
    // sees and types the interface's. Binding one without the other would mix the two.
    Text = VarToStr(FormToUI(Sender->AsString()));
}

void TdmRadical::DOSetText(TField* Sender, const AnsiString& Text)
{
    Sender->SetAsString(VarToStr(FormFromUI(Text)));
}

void TdmRadical::SetFieldLabel(TField* Field, const AnsiString& Label)
{
    const AnsiString shown = VarToStr(FormToUI(Label));
    // An unchanged label leaves the grids' columns as they are laid out.
    if (Field->DisplayLabel() != shown)
        Field->SetDisplayLabel(shown);
    LabelShown(Field);
}

// Remembers the label in its shown form. Call it after the label is set, because it reads back
// whatever the field has at that moment.
void TdmRadical::LabelShown(TField* Field) { FShownLabels[Field] = Field->DisplayLabel(); }

void TdmRadical::InstallCodeConversion()
{
    // Set for the overload below, which stays idle until the conversion has been installed for the
    // whole module.
    FCodeConversion = true;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* cds = dynamic_cast<TClientDataSet*>(Components(i)))
            ConvertFields(cds);
}

void TdmRadical::InstallCodeConversion(TDataSet* DataSet)
{
    auto* cds = dynamic_cast<TClientDataSet*>(DataSet);
    // Takes in a data set later on, provided this module owns it.
    if (FCodeConversion && cds && cds->Owner() == this)
        ConvertFields(cds);
}

void TdmRadical::ConvertFields(TClientDataSet* cds)
{
    TControlsDisabled controls(*cds);
    for (int f = 0; f < cds->FieldCount(); ++f) {
        TField* field = cds->Fields()[f];
        const auto shown = FShownLabels.find(field);
        // Converts a label that was not recorded or has changed since. One that still equals its
        // record is already in interface form, and converting it again could garble it.
        if (shown == FShownLabels.end() || shown->second != field->DisplayLabel())
            SetFieldLabel(field, field->DisplayLabel());
        const TFieldType t = field->DataType();
        if (t != ftString && t != ftFixedChar && t != ftWideString && t != ftMemo)
            continue;
        // A handler that is already bound, such as one for dates, is kept. The two directions are
        // tested separately, so a field may get just one of them here.
        if (!field->OnGetText)
            field->OnGetText = MakeEvent(this, &TdmRadical::DOGetText);
        if (!field->OnSetText)
            field->OnSetText = MakeEvent(this, &TdmRadical::DOSetText);
    }
}

// ---------------------------------------------------------------------------
// Code fields

namespace {

// The next query number, as wide as the one given ("63" gives "64").
AnsiString NextQuery(const AnsiString& queryID)
{
    int n = 0;
    // A query name that is no number is returned unchanged, so both lookup modes then use the same
    // query.
    if (!TryStrToInt(Trim(queryID), n))
        return queryID;
    return IntToZeroStr(queryID.Length(), n + 1);
}

// What one kind of code field needs for its lookup. SystemValue names the setting that holds the
// mode, QueryID serves the normal window and SecondQueryID mode "2". BarCode selects a stricter
// reading of the mode in LookUpCode.
struct TCodeLookup {
    const char* SystemValue;
    AnsiString Table;
    AnsiString QueryID;
    AnsiString SecondQueryID;
    Variant Keys;
    bool BarCode = false;
};

} // namespace

namespace {

void LookUpCode(TdmRadical& dm, TField* field, const AnsiString& text, const TCodeLookup& lookup)
{
    // Without a gateway the mode is "1", which stores the typed text and returns, so the uses of
    // Brokers further down are not reached.
    const AnsiString mode = dm.Brokers ? dm.Brokers->GetSysValue(lookup.SystemValue) : AnsiString("1");
    if (lookup.BarCode ? mode == "1" : (text.IsEmpty() || mode == "1")) {
        field->SetAsString(VarToStr(dm.FormFromUI(text)));
        return;
    }
    // For bar codes, modes other than "1", "2" and "3" leave the field as it was. Other code
    // fields open the window for whatever mode is not "1".
    if (lookup.BarCode && mode != "2" && mode != "3")
        return;
    Variant keys = lookup.Keys;
    if (!VarIsArray(keys))
        keys = VarArrayOf({text});
    // Keys arrive as typed in the interface and are converted to the data's code page before they
    // are compared with stored values.
    for (int i = VarArrayLowBound(keys, 1); i <= VarArrayHighBound(keys, 1); ++i)
        keys[i] = dm.FormFromUI(keys[i]);
    Variant rows;
    dm.Brokers->OpenLookupWindow(lookup.Table, mode == "2" ? lookup.SecondQueryID : lookup.QueryID, keys, text,
        false, true, "", 0, "", "", "", rows);
    // The first column of the first chosen row becomes the field's value. When no row comes back,
    // the typed text is stored instead.
    if (VarIsArray(rows) && VarArrayHighBound(rows, 1) >= VarArrayLowBound(rows, 1)) {
        const Variant row = rows[VarArrayLowBound(rows, 1)];
        field->SetAsString(VarToStr(VarIsArray(row) ? row[VarArrayLowBound(row, 1)] : row));
    } else {
        field->SetAsString(VarToStr(dm.FormFromUI(text)));
    }
    field->FocusControl();
}

// The given keys, or [typed text] when they are no array and read as ''.
Variant KeysOrTyped(const Variant& keys, const AnsiString& text)
{
    // Keys that are not given become the typed text, and a single value is wrapped, so the lookup
    // gets an array in each case.
    if (!VarIsArray(keys) && VarToStr(keys).IsEmpty())
        return VarArrayOf({text});
    return VarIsArray(keys) ? keys : VarArrayOf({keys});
}

} // namespace

void TdmRadical::BarCodeFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& Table,
    const AnsiString& QueryID, const Variant& Keys)
{
    // The default "63" makes NextQuery supply "64" for mode "2"; a caller's own query gets its
    // successor in the same way.
    const AnsiString query = QueryID.IsEmpty() ? AnsiString("63") : QueryID;
    LookUpCode(*this, Sender, Text,
        {"SYS053", Table.IsEmpty() ? AnsiString("INVMB") : Table, query, NextQuery(query), KeysOrTyped(Keys, Text), true});
}

void TdmRadical::CostFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& Table,
    const AnsiString& QueryID, const Variant& Keys)
{
    // Defaults to queries "66" and "67". BarCode is left false, so an empty entry is stored
    // without opening the window.
    const AnsiString query = QueryID.IsEmpty() ? AnsiString("66") : QueryID;
    LookUpCode(*this, Sender, Text,
        {"SYS056", Table.IsEmpty() ? AnsiString("ACTMA") : Table, query, NextQuery(query), KeysOrTyped(Keys, Text)});
}

void TdmRadical::CustomerFieldSetText(TField* Sender, const AnsiString& Text)
{
    LookUpCode(*this, Sender, Text, {"SYS054", "COPMA", "61", "62", VarArrayOf({Text})});
}

void TdmRadical::ProviderFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& QueryID)
{
    // There is no default query here: the caller's number serves the normal mode and its successor
    // mode "2".
    LookUpCode(*this, Sender, Text, {"SYS055", "PURMA", QueryID, NextQuery(QueryID), VarArrayOf({Text})});
}

// ---------------------------------------------------------------------------
// Code checks

namespace {

// The keys a check sends: the given ones, or the field's own value when
// none are given.
Variant CheckKeys(TField* field, const Variant& keys)
{
    if (VarIsEmpty(keys) || VarIsNull(keys))
        return VarArrayOf({field->AsString()});
    if (VarIsArray(keys))
        return keys;
    // A single key of blanks counts as not given. An array is passed on untouched, even when its
    // elements are blank.
    if (Trim(VarToStr(keys)).IsEmpty())
        return VarArrayOf({field->AsString()});
    return VarArrayOf({keys});
}

} // namespace

bool TdmRadical::CheckCodeValue(TField* Field, const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys,
    Variant& Row, const AnsiString& Mode)
{
    // An empty code passes without asking the validator and leaves Row untouched, so true does not
    // mean that Row was filled.
    if (!Field || Field->AsString().IsEmpty())
        return true;
    if (Brokers->CheckValue(Table, QueryID, CheckKeys(Field, Keys), Row))
        return true;
    // Mode "E" leaves by Abort, so callers using it do not see false. "W" warns and returns false,
    // and other modes return false silently.
    if (Mode == "E") {
        Brokers->ShowCodedMessage("E", "000001", {Field->DisplayLabel()});
        Abort();
    }
    if (Mode == "W")
        Brokers->ShowCodedMessage("W", "000004", {Field->DisplayLabel()});
    return false;
}

bool TdmRadical::CheckCodeAndFill(TField* Field, const AnsiString& Table, const AnsiString& QueryID,
    const AnsiString& FieldList, const Variant& Keys, const AnsiString& Mode)
{
    Variant row;
    const bool found = CheckCodeValue(Field, Table, QueryID, Keys, row, Mode);
    if (!found || !Editing(Field))
        return found;
    TDataSet* ds = Field->DataSet();
    const int count = TokenCount(FieldList, ",");
    for (int i = 0; i < count; ++i) {
        // Names in FieldList match the columns of the row by position. A name the data set lacks
        // is skipped but still uses up its column.
        TField* target = ds->FindField(Trim(GetToken(FieldList, ",", i + 1)));
        if (!target)
            continue;
        // An emptied code passes the check above, so this point is reached and the filled-in
        // fields are cleared along with it. Fields beyond the last column keep their values.
        if (Field->AsString().IsEmpty())
            SetFieldText(target, "");
        else if (VarIsArray(row) && VarArrayLowBound(row, 1) + i <= VarArrayHighBound(row, 1))
            SetFieldText(target, VarToStr(row[VarArrayLowBound(row, 1) + i]));
    }
    return found;
}

bool TdmRadical::QueryCodeValue(TField* Field, const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys,
    Variant& Row)
{
    // "N" is neither "E" nor "W", which makes the check silent.
    return CheckCodeValue(Field, Table, QueryID, Keys, Row, "N");
}

bool TdmRadical::LookupCodeValues(TField* Field, const AnsiString& Table, const AnsiString& QueryID,
    const Variant& Keys, Variant& Result)
{
    // Element 0 holds the number of values, so [0] stands for none. A row of "A" and "B" gives [2,
    // "A", "B"]. Check this count and not just the return value, since an empty field returns
    // true.
    Result = VarArrayOf({0});
    Variant row;
    const bool found = QueryCodeValue(Field, Table, QueryID, Keys, row);
    if (VarIsArray(row)) {
        const int low = VarArrayLowBound(row, 1);
        const int n = VarArrayHighBound(row, 1) - low + 1;
        Result = VarArrayCreate({0, n}, varVariant);
        Result[0] = n;
        for (int i = 0; i < n; ++i)
            Result[i + 1] = row[low + i];
    }
    return found;
}

bool TdmRadical::CheckKeyUnique(TField* Field, const AnsiString& Table, const AnsiString& QueryID,
    const AnsiString& FieldList, const AnsiString& Mode)
{
    if (!Field || !Editing(Field) || Field->AsString().IsEmpty())
        return true;
    const AnsiString list = FieldList.IsEmpty() ? Field->FieldName() : FieldList;
    const int count = TokenCount(list, ",");
    Variant keys = VarArrayCreate({0, count}, varVariant);
    for (int i = 0; i < count; ++i) {
        TField* f = Field->DataSet()->FindField(Trim(GetToken(list, ",", i + 1)));
        // A name without a field sends an empty key, so that the later keys keep their places in
        // the query.
        keys[i] = f ? f->AsString() : AnsiString();
    }
    Variant row;
    const bool found = Brokers->CheckValue(Table, QueryID, keys, row);
    if (found && Mode == "E") {
        Brokers->ShowCodedMessage("E", "000002", {Field->DisplayLabel()});
        Abort();
    }
    if (found && Mode == "W")
        Brokers->ShowCodedMessage("W", "000005", {Field->DisplayLabel()});
    // The sense is reversed from CheckCodeValue: here a row that is found means the key is taken.
    // Mode "E" has already aborted in that case.
    return !found;
}

void TdmRadical::BuildKeyCondition(TDataSet* DataSet, const AnsiString& FieldList, const AnsiString& TargetList,
    const AnsiString& Alias, AnsiString& Condition)
{
    Condition = {};
    if (!DataSet)
        return;
    // Without targets the source names serve, qualifiers included: "A.CODE" is looked up as field
    // CODE but written as A.CODE in the condition.
    const AnsiString targets = TargetList.IsEmpty() ? FieldList : TargetList;
    const int count = TokenCount(FieldList, ",");
    for (int i = 0; i < count; ++i) {
        const AnsiString source = WithoutQualifier(Trim(GetToken(FieldList, ",", i + 1)));
        TField* field = DataSet->FindField(source);
        // A name without a field adds no term, so the condition can come out shorter than the list
        // or even empty.
        if (!field)
            continue;
        AnsiString target = Trim(GetToken(targets, ",", i + 1));
        if (target.IsEmpty())
            target = source;
        AnsiString alias = Alias;
        // A qualifier written in the target itself takes precedence over Alias.
        if (const int dot = target.Pos(".")) {
            alias = target.SubString(1, dot - 1);
            target = target.SubString(dot + 1, target.Length());
        }
        const AnsiString column = alias.IsEmpty() ? target : alias + "." + target;
        // A null in a string field is compared as an empty text, giving column='', while null in
        // the other types becomes IS NULL. With Alias "A", a text CODE of "X1" and a null NUM give
        // "A.CODE='X1' and A.NUM IS NULL".
        const AnsiString term = field->IsNull() && field->DataType() != ftString && field->DataType() != ftFixedChar
                && field->DataType() != ftWideString
            ? column + " IS NULL"
            : column + "=" + KeyLiteral(field);
        Condition += (Condition.IsEmpty() ? AnsiString() : AnsiString(" and ")) + term;
    }
}
