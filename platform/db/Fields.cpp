/*
 * Gives data set fields their typed reads and writes, their texts and their conversions. A read
 * goes through AsVariant to the value under validation or to the data set, and the typed getters
 * convert the result, most taking a blank as zero, false or empty text; a write goes through
 * SetAsVariant to the data set's WriteField. Each class's ConvertValue brings a value into the
 * form its type holds or raises an error, and GetDefaultText makes the text when no OnGetText
 * handler does. Fields are built from definitions by CreateField and listed in TFields, which
 * finds them by name. Reading or writing needs a data set; without one NoDataSetError is raised.
 */
#include "platform/db/DB.h"

#include "platform/db/DBClient.h"
#include "platform/db/DBClient_p.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <limits>

[[noreturn]] void DatabaseError(const AnsiString& message, TComponent* component)
{
    // The component's name goes in front of the message when it has one, so that the error tells
    // which data set failed.
    if (component && !component->Name().IsEmpty())
        throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}

namespace {

bool IsBlank(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// Null, Empty and a blank text all clear a number or date field.
bool IsBlankInput(const Variant& v) { return IsBlank(v) || (VarIsStr(v) && v.AsString().Trim().IsEmpty()); }

AnsiString Quoted(const AnsiString& name) { return "'" + name + "'"; }

// Text to a whole number as the fields read it: blanks around are fine.
std::int64_t TextToInt64(const AnsiString& s)
{
    std::int64_t v = 0;
    // The error quotes the text as it was given, with its blanks, though the trimmed text is what
    // gets parsed.
    if (!TryStrToInt64(s.Trim(), v))
        throw EConvertError(Quoted(s) + " is not a valid integer value");
    return v;
}

double TextToFloat(const AnsiString& s)
{
    double v = 0;
    if (!TryStrToFloat(s.Trim(), v))
        throw EConvertError(Quoted(s) + " is not a valid floating point value");
    return v;
}

double VariantToFloat(const Variant& v)
{
    return VarIsStr(v) ? TextToFloat(v.AsString()) : v.AsDouble();
}

// A fraction becomes a whole number as Round makes it: halves go to the
// even neighbour (2.5 to 2, 3.5 to 4).
std::int64_t RoundHalfEven(double d) { return static_cast<std::int64_t>(std::nearbyint(d)); }

std::int64_t VariantToInt64(const Variant& v)
{
    // Text must already be a whole number: "2.5" is an error here, while the double 2.5 is rounded
    // to 2 below.
    if (VarIsStr(v))
        return TextToInt64(v.AsString());
    // The mask strips the array and by-reference flags, leaving the bare type to compare. The
    // types listed can carry a fraction and are rounded by RoundHalfEven; the rest are read as
    // integers directly.
    TVarType t = v.VarType() & varTypeMask;
    if (t == varSingle || t == varDouble || t == varCurrency || t == varDate)
        return RoundHalfEven(v.AsDouble());
    return v.AsInt64();
}

// A value written into a number field: text that is no number is the
// field's error, naming it, as a bad value for any other field is.
std::int64_t FieldInt64(const TField& f, const Variant& v)
{
    // Values that are not text take the same path as typed reads, so a double is rounded here as
    // well.
    if (!VarIsStr(v))
        return VariantToInt64(v);
    std::int64_t n = 0;
    if (!TryStrToInt64(v.AsString().Trim(), n))
        DatabaseError(Quoted(v.AsString()) + " is not a valid integer value for field " + Quoted(f.DisplayName()));
    return n;
}

double FieldFloat(const TField& f, const Variant& v)
{
    if (!VarIsStr(v))
        return v.AsDouble();
    double d = 0;
    if (!TryStrToFloat(v.AsString().Trim(), d))
        DatabaseError(Quoted(v.AsString()) + " is not a valid floating point value for field " +
                      Quoted(f.DisplayName()));
    return d;
}

} // namespace

// ---------------------------------------------------------------------------
// TField

void TField::Create(TComponent* owner)
{
    inherited::Create(owner);
}

void TField::Destroy()
{
    // The data set must drop its pointer to this field before the field is gone.
    if (m_dataSet)
        m_dataSet->RemoveField(this);
    inherited::Destroy();
}

void TField::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TField>();
    p.Enum("Alignment", TypeInfoTAlignment(), &TField::Alignment, &TField::SetAlignment);
    p.String("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel);
    p.Integer("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth);
    p.String("EditMask", &TField::EditMask, &TField::SetEditMask);
    p.String("FieldName", &TField::FieldName, &TField::SetFieldName);
    p.Enum("FieldKind", TypeInfoTFieldKind(), &TField::FieldKind, &TField::SetFieldKind);
    p.Integer("Index", &TField::Index, &TField::SetIndex);
    p.String("Origin", &TField::Origin, &TField::SetOrigin);
    p.Boolean("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly);
    p.Boolean("Required", &TField::Required, &TField::SetRequired);
    p.Boolean("Visible", &TField::Visible, &TField::SetVisible).Default(1);
    p.Integer("Size", &TField::Size, &TField::SetSize);
    p.String("ConstraintErrorMessage", &TField::ConstraintErrorMessage, &TField::SetConstraintErrorMessage);
    p.String("DefaultExpression", &TField::DefaultExpression, &TField::SetDefaultExpression);
    p.Event("OnChange", &TField::OnChange);
    p.Event("OnGetText", &TField::OnGetText);
    p.Event("OnSetText", &TField::OnSetText);
    p.Event("OnValidate", &TField::OnValidate);
}

void TField::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    // A field belongs to one data set at a time, so it leaves the old one before it joins the new.
    // Passing null just detaches it. This method does not write m_dataSet itself; RemoveField and
    // AddField do the work.
    if (m_dataSet)
        m_dataSet->RemoveField(this);
    if (dataSet)
        dataSet->AddField(this);
}

int TField::DataSize() const { return 0; }

int TField::Index() const { return m_dataSet ? m_dataSet->Fields().IndexOf(this) : -1; }

void TField::SetIndex(int v)
{
    if (!m_dataSet)
        return;
    int cur = Index();
    int last = m_dataSet->Fields().Count() - 1;
    // Out-of-range positions are clamped to the ends: among five fields, 9 becomes 4 and -2
    // becomes 0. A field without a data set ignores the call, and Index gives -1 for it.
    v = v < 0 ? 0 : v > last ? last : v;
    if (cur != v) {
        m_dataSet->Fields().Move(cur, v);
        PropertyChanged(true);
    }
}

void TField::NoDataSetError() const { DatabaseError("Field " + Quoted(DisplayName()) + " has no dataset"); }

// The reads AsVariant does not do inline. A stored field of a client data
// set's browsed row whose record lapsed (the first read after a move) goes
// to the data set, which takes the record anew for the reads after it.
Variant TField::GetAsVariant() const
{
    // Validate sets m_validating while OnValidate runs, so the handler sees the proposed value and
    // not the stored one. This comes before the data set check because that value needs no data
    // set.
    if (m_validating)
        return *m_validating;
    if (!m_dataSet) [[unlikely]]
        NoDataSetError();
    return m_dataSet->GetFieldValue(this);
}

void TField::SetAsVariant(const Variant& v)
{
    if (!m_dataSet)
        NoDataSetError();
    m_dataSet->WriteField(this, v);
}

// Blanks come out as empty text here, so a caller that must tell null from an empty string has to
// ask IsNull.
AnsiString TField::AsString() const { return VarToStr(AsVariant()); }
void TField::SetAsString(const AnsiString& v) { SetAsVariant(v); }
WideString TField::AsWideString() const { return VarToWideStr(AsVariant()); }
void TField::SetAsWideString(const WideString& v) { SetAsVariant(v); }

int TField::AsInteger() const
{
    // The value is read at 64 bits first so that one too big for int raises an error instead of
    // wrapping: 3000000000 is refused, while AsLargeInt returns it.
    std::int64_t v = AsLargeInt();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(IntToStr(v) + " is not a valid integer value");
    return static_cast<int>(v);
}
void TField::SetAsInteger(int v) { SetAsVariant(v); }

std::int64_t TField::AsLargeInt() const
{
    Variant v = AsVariant();
    // A blank reads as 0, the same as a stored zero; IsNull tells them apart.
    return IsBlank(v) ? 0 : VariantToInt64(v);
}
void TField::SetAsLargeInt(std::int64_t v) { SetAsVariant(static_cast<long long>(v)); }

double TField::AsFloat() const
{
    Variant v = AsVariant();
    return IsBlank(v) ? 0.0 : VariantToFloat(v);
}
void TField::SetAsFloat(double v) { SetAsVariant(v); }

Currency TField::AsCurrency() const
{
    Variant v = AsVariant();
    if (IsBlank(v))
        return Currency();
    // Text is parsed straight to Currency without a detour through double, which could not hold
    // every decimal fraction exactly.
    return VarIsStr(v) ? StrToCurr(v.AsString().Trim()) : v.AsCurrency();
}
void TField::SetAsCurrency(Currency v) { SetAsVariant(v); }

bool TField::AsBoolean() const
{
    Variant v = AsVariant();
    return IsBlank(v) ? false : v.AsBoolean();
}
void TField::SetAsBoolean(bool v) { SetAsVariant(v); }

TDateTime TField::AsDateTime() const
{
    Variant v = AsVariant();
    return IsBlank(v) ? TDateTime() : VarToDateTime(v);
}
void TField::SetAsDateTime(TDateTime v) { SetAsVariant(v); }

bool TField::IsNull() const { return IsBlank(AsVariant()); }

Variant TField::OldValue() const
{
    if (!m_dataSet)
        NoDataSetError();
    return m_dataSet->GetOldFieldValue(this);
}

void TField::SetText(const AnsiString& v)
{
    // A handler takes over completely: SetDefaultText is not called after it, so the handler must
    // write the value itself if it is to be stored.
    if (OnSetText)
        OnSetText(this, v);
    else
        SetDefaultText(v);
}

AnsiString TField::GetTextOf(bool displayText) const
{
    if (OnGetText) {
        AnsiString text;
        // The text starts empty and is returned as the handler leaves it, so a handler that sets
        // nothing shows an empty field; the default text is not filled in. The const_cast is there
        // because the handler takes the sender as a plain pointer while reading text is const.
        OnGetText(const_cast<TField*>(this), text, displayText);
        return text;
    }
    return GetDefaultText(displayText);
}

AnsiString TField::GetDefaultText(bool) const { return AsString(); }

void TField::SetDisplayLabel(const AnsiString& v)
{
    // A label equal to the field name is stored as empty, which means no label of its own.
    m_displayLabel = v == m_fieldName ? AnsiString() : v;
    PropertyChanged(true);
}

// Zero or less means that no width was set, and the class's default width applies.
int TField::DisplayWidth() const { return m_displayWidth > 0 ? m_displayWidth : DefaultDisplayWidth(); }

void TField::SetDisplayWidth(int v)
{
    m_displayWidth = v;
    PropertyChanged(true);
}

void TField::SetVisible(bool v)
{
    if (m_visible != v) {
        m_visible = v;
        PropertyChanged(true);
    }
}

void TField::SetReadOnly(bool v)
{
    if (m_readOnly != v) {
        m_readOnly = v;
        PropertyChanged(false);
    }
}

void TField::SetAlignment(TAlignment v)
{
    m_alignment = v;
    PropertyChanged(false);
}

bool TField::CanModify() const
{
    if (m_readOnly || !m_dataSet)
        return false;
    // Calculated, lookup and aggregate fields are not editable whatever the data set says; a
    // stored or internally calculated one follows the data set's own answer.
    return m_fieldKind == fkData || m_fieldKind == fkInternalCalc ? m_dataSet->CanModify() : false;
}

void TField::FocusControl()
{
    // The field travels as an integer in the event's argument, so a receiver of deFocusControl has
    // to cast it back to TField*.
    if (m_dataSet)
        m_dataSet->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(this));
}

void TField::Validate(const Variant& value)
{
    if (!OnValidate)
        return;
    // While OnValidate runs, the field reads the value it is given rather
    // than the browsed row's record: its inline read is off until then
    // (unless the handler closed, rebound or removed the field meanwhile).
    const detail::TBrowsedRecord* browsed = BrowsedBy;
    BrowsedBy = nullptr;
    // The guard also runs when the handler throws, which is how a handler refuses a value. It puts
    // the old pointer back only if nobody bound a new one and the field is still a stored field of
    // a data set; otherwise the old record may no longer apply.
    TScopeExit restore([&] {
        if (!BrowsedBy && m_dataSet && m_fieldKind == fkData && StorageIndex >= 0)
            BrowsedBy = browsed;
    });
    // The previous pointer is restored rather than null, so a validation started from inside a
    // handler gives the outer one its value back.
    TRestore<const Variant*> validating(m_validating, &value);
    DoValidate();
}

void TField::DoValidate() { OnValidate(this); }

void TField::Change() { DoChange(); }

void TField::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TField::AccessError(const char* typeName) const
{
    DatabaseError("Invalid value for field " + Quoted(DisplayName()) + ": cannot convert to " + typeName);
}

void TField::PropertyChanged(bool layoutAffected)
{
    // Nothing is sent while the data set is closed or missing, so properties can be set up
    // beforehand without causing events. Callers pass true for what changes the columns, such as
    // visibility, width, label or order, and false for what changes just their contents or look.
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange);
}

// ---------------------------------------------------------------------------
// Text fields

void TStringField::Create(TComponent* owner)
{
    // The inherited Create runs first so that the type and size set after it stand. The
    // constructors below depend on the same order.
    inherited::Create(owner);
    m_dataType = ftString;
    m_size = 20;
}

void TStringField::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TStringField>();
    p.Boolean("FixedChar", &TStringField::FixedChar, &TStringField::SetFixedChar);
}

// A text reads as true when it starts with T or Y, in either case.
bool TStringField::AsBoolean() const
{
    AnsiString text = AsString();
    const std::string& s = text.str();
    return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

Variant TStringField::ConvertValue(const Variant& v) const
{
    // Null stays null, but an empty text is kept as an empty text, unlike in number and date
    // fields, where it clears the value.
    if (IsBlank(v))
        return Null();
    AnsiString s = VarToStr(v);
    // Too long a text is cut without an error. The limit is in bytes, and a size of 0 means no
    // limit.
    if (m_size > 0 && s.Length() > m_size)
        s = TruncateToBytes(s, m_size);
    return s;
}

void TWideStringField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftWideString;
}

Variant TWideStringField::ConvertValue(const Variant& v) const
{
    if (IsBlank(v))
        return Null();
    WideString w = VarToWideStr(v);
    // Here the size counts wide characters, not bytes, and SubString counts from 1.
    if (m_size > 0 && w.Length() > m_size)
        w = w.SubString(1, m_size);
    return w;
}

// ---------------------------------------------------------------------------
// Numbers

void TNumericField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_alignment = taRightJustify;
}

void TNumericField::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TNumericField>();
    p.String("DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat);
    p.String("EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat);
}

void TNumericField::SetDisplayFormat(const AnsiString& v)
{
    m_displayFormat = v;
    PropertyChanged(false);
}

void TNumericField::SetEditFormat(const AnsiString& v)
{
    m_editFormat = v;
    PropertyChanged(false);
}

namespace {

// A number field's text: the edit format for Text (the display format when
// there is none), the display format for DisplayText.
AnsiString NumberText(const TNumericField& f, bool displayText, double value, const AnsiString& plain)
{
    // Editing falls back to the display format when there is no edit format, but display never
    // falls back to the edit format. With neither, the caller's plain text is returned unchanged.
    const AnsiString& fmt = displayText || f.EditFormat().IsEmpty() ? f.DisplayFormat() : f.EditFormat();
    return fmt.IsEmpty() ? plain : FormatFloat(fmt, value);
}

} // namespace

void TIntegerField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftInteger;
}

void TIntegerField::CheckRange(std::int64_t v, std::int64_t lo, std::int64_t hi) const
{
    // Both limits at 0 mean that none were set and the type's own range applies. Once either is
    // set, the two replace that range as a pair: with 1 and 100, the value 150 is refused even
    // though it fits the type.
    if (MinValue != 0 || MaxValue != 0) {
        lo = MinValue;
        hi = MaxValue;
    }
    if (v < lo || v > hi)
        DatabaseError(IntToStr(v) + " is not a valid value for field " + Quoted(DisplayName()) +
                      ". The allowed range is " + IntToStr(lo) + " to " + IntToStr(hi));
}

Variant TIntegerField::ConvertValue(const Variant& v) const
{
    if (IsBlankInput(v))
        return Null();
    std::int64_t n = FieldInt64(*this, v);
    // The range is checked at 64 bits, before the value is narrowed to int.
    CheckRange(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return static_cast<int>(n);
}

AnsiString TIntegerField::GetDefaultText(bool displayText) const
{
    Variant v = AsVariant();
    if (IsBlank(v))
        return AnsiString();
    std::int64_t n = VariantToInt64(v);
    // With no format the text comes from the integer itself; the double serves the format pattern
    // alone.
    return NumberText(*this, displayText, static_cast<double>(n), IntToStr(n));
}

void TSmallintField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftSmallint;
}

Variant TSmallintField::ConvertValue(const Variant& v) const
{
    if (IsBlankInput(v))
        return Null();
    std::int64_t n = FieldInt64(*this, v);
    // Without limits of its own the field refuses 40000 here; the cast to short below would turn
    // it into -25536.
    CheckRange(n, -32768, 32767);
    return static_cast<short>(n);
}

void TWordField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftWord;
}

Variant TWordField::ConvertValue(const Variant& v) const
{
    if (IsBlankInput(v))
        return Null();
    std::int64_t n = FieldInt64(*this, v);
    CheckRange(n, 0, 65535);
    // An int is returned because the upper half of the range, 32768 to 65535, does not fit a
    // signed short.
    return static_cast<int>(n);
}

void TAutoIncField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftAutoInc;
}

void TLargeintField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftLargeint;
}

Variant TLargeintField::ConvertValue(const Variant& v) const
{
    if (IsBlankInput(v))
        return Null();
    // No CheckRange call is made: the whole 64-bit range is allowed, and text beyond it already
    // fails to parse in FieldInt64.
    return static_cast<long long>(FieldInt64(*this, v));
}

AnsiString TLargeintField::GetDefaultText(bool displayText) const
{
    Variant v = AsVariant();
    if (IsBlank(v))
        return AnsiString();
    std::int64_t n = VariantToInt64(v);
    return NumberText(*this, displayText, static_cast<double>(n), IntToStr(n));
}

void TFloatField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftFloat;
}

void TFloatField::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TFloatField>();
    p.Boolean("Currency", &TFloatField::Currency, &TFloatField::SetCurrency);
    p.Integer("Precision", &TFloatField::Precision, &TFloatField::SetPrecision);
}

Variant TFloatField::ConvertValue(const Variant& v) const
{
    if (IsBlankInput(v))
        return Null();
    double d = FieldFloat(*this, v);
    // Infinity and not-a-number are refused on the way in, as they have no sensible text or order
    // among stored values.
    if (!std::isfinite(d))
        DatabaseError("Invalid value for field " + Quoted(DisplayName()));
    return d;
}

AnsiString TFloatField::GetDefaultText(bool displayText) const
{
    Variant v = AsVariant();
    if (IsBlank(v))
        return AnsiString();
    double d = VariantToFloat(v);
    // The formats are chosen as in NumberText, but the default text is built after this test,
    // since it depends on the currency setting and the precision.
    const AnsiString& fmt = displayText || m_editFormat.IsEmpty() ? m_displayFormat : m_editFormat;
    if (!fmt.IsEmpty())
        return FormatFloat(fmt, d);
    // Display uses the currency layout with its sign and separators; text for editing uses plain
    // fixed decimals, which can be typed over and parsed again. Both take the number of decimals
    // from the global format settings.
    if (m_currency)
        return FloatToStrF(d, displayText ? ffCurrency : ffFixed, m_precision, FormatSettings.CurrencyDecimals);
    return FloatToStrF(d, ffGeneral, m_precision, 0);
}

void TCurrencyField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftCurrency;
    m_currency = true;
}

void TBCDField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftBCD;
    m_size = 4;
}

Variant TBCDField::ConvertValue(const Variant& v) const
{
    if (IsBlankInput(v))
        return Null();
    // Text goes directly to Currency, so a decimal such as 0.1 does not pass through binary
    // floating point on its way in.
    if (VarIsStr(v))
        return StrToCurr(v.AsString().Trim());
    return v.AsCurrency();
}

AnsiString TBCDField::GetDefaultText(bool displayText) const
{
    Variant v = AsVariant();
    if (IsBlank(v))
        return AnsiString();
    ::Currency c = v.AsCurrency();
    // The conversion to double is for layout alone. Without the currency setting and without a
    // format, CurrToStr writes the Currency value as it is.
    AnsiString plain = m_currency ? FloatToStrF(c.ToDouble(), displayText ? ffCurrency : ffFixed, 18,
                                                FormatSettings.CurrencyDecimals)
                                  : CurrToStr(c);
    return NumberText(*this, displayText, c.ToDouble(), plain);
}

// ---------------------------------------------------------------------------
// Boolean, dates

void TBooleanField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftBoolean;
}

void TBooleanField::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TBooleanField>();
    p.String("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues);
}

namespace {
void SplitDisplayValues(const AnsiString& values, AnsiString& t, AnsiString& f)
{
    // No display values means the words True and False, so the later matching and display need no
    // special case.
    if (values.IsEmpty()) {
        t = "True";
        f = "False";
        return;
    }
    // For "Yes;No" the separator is at 4, which gives "Yes" for true and "No" for false. Without a
    // separator the whole text is the true value and the false one is empty, so a false field
    // shows as blank.
    int p = values.Pos(";");
    t = p ? values.SubString(1, p - 1) : values;
    f = p ? values.SubString(p + 1, values.Length()) : AnsiString();
}
} // namespace

// A text is read against the display values, the false one first; it may
// be the start of one. An empty text is the value whose text is empty, or
// null when both have one.
Variant TBooleanField::ConvertValue(const Variant& v) const
{
    if (IsBlank(v))
        return Null();
    if (!VarIsStr(v))
        return v.AsBoolean();
    AnsiString s = v.AsString().Trim();
    AnsiString t, f;
    SplitDisplayValues(m_displayValues, t, f);
    if (s.IsEmpty()) {
        // With "Yes" alone as display value the false text is empty, so an empty input means
        // false; with ";No" it means true. With both words present, empty input clears the field.
        // Two empty words, as in ";", give false, since that test comes first.
        if (f.IsEmpty())
            return false;
        if (t.IsEmpty())
            return true;
        return Null();
    }
    auto starts = [&](const AnsiString& word) {
        // The input is compared with as many leading characters of the word, ignoring case: with
        // "Yes;No", "y" and "YE" match "Yes". "Yess" does not, since the word has just three
        // characters to offer. An empty word must be ruled out, as it stands for blank input,
        // which was dealt with above.
        return !word.IsEmpty() && CompareText(s, word.SubString(1, s.Length())) == 0;
    };
    // The words False and True are accepted beside the display values, so text written by code
    // still works when the field shows "Yes;No". When an input could begin both display words,
    // false wins because it is tested first.
    if (starts(f) || SameText(s, "False"))
        return false;
    if (starts(t) || SameText(s, "True"))
        return true;
    DatabaseError(Quoted(s) + " is not a valid boolean value for field " + Quoted(DisplayName()));
}

AnsiString TBooleanField::GetDefaultText(bool) const
{
    Variant v = AsVariant();
    if (IsBlank(v))
        return AnsiString();
    AnsiString t, f;
    SplitDisplayValues(m_displayValues, t, f);
    return v.AsBoolean() ? t : f;
}

// The text is handed on unparsed; matching it against the display values is ConvertValue's part.
void TBooleanField::SetDefaultText(const AnsiString& v) { SetAsVariant(v); }

void TDateTimeField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftDateTime;
}

void TDateTimeField::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TDateTimeField>();
    p.String("DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat);
}

Variant TDateTimeField::ConvertValue(const Variant& v) const
{
    if (IsBlankInput(v))
        return Null();
    TDateTime d;
    if (VarIsStr(v)) {
        AnsiString s = v.AsString().Trim();
        // One class serves dates, times and both together, so m_dataType picks the parser. A date
        // field thus expects a date text, not a full date and time.
        bool ok = m_dataType == ftDate ? TryStrToDate(s, d) : m_dataType == ftTime ? TryStrToTime(s, d)
                                                                                   : TryStrToDateTime(s, d);
        if (!ok)
            throw EConvertError(Quoted(s) + " is not a valid date and time");
    } else {
        d = v.AsDateTime();
    }
    // A date field drops the time of day and a time field drops the date, also when the value came
    // as a full date and time. Otherwise two values that look alike on screen could differ in the
    // hidden part.
    if (m_dataType == ftDate)
        d = d.DatePart();
    else if (m_dataType == ftTime)
        d = d.TimePart();
    return d;
}

AnsiString TDateTimeField::GetDefaultText(bool displayText) const
{
    Variant v = AsVariant();
    if (IsBlank(v))
        return AnsiString();
    TDateTime d = v.AsDateTime();
    // The display format is left out of the text for editing, which uses the standard form of the
    // field's type, the kind that ConvertValue's parsers read.
    if (displayText && !m_displayFormat.IsEmpty())
        return FormatDateTime(m_displayFormat, d);
    if (m_dataType == ftDate)
        return DateToStr(d);
    if (m_dataType == ftTime)
        return TimeToStr(d);
    return DateTimeToStr(d);
}

void TDateTimeField::SetDefaultText(const AnsiString& v) { SetAsVariant(v); }

void TDateField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftDate;
}

void TTimeField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftTime;
}

// ---------------------------------------------------------------------------
// Binary and large objects

void TBinaryField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftBytes;
    m_size = 16;
}

// Byte arrays stay byte arrays; texts become their bytes.
Variant TBinaryField::ConvertValue(const Variant& v) const
{
    if (IsBlank(v))
        return Null();
    // An array is rebuilt from its bytes, so whatever array comes in, the result is one made by
    // VarArrayFromBytes.
    if (VarIsArray(v))
        return VarArrayFromBytes(VarArrayToByteString(v));
    return VarArrayFromBytes(std::string_view(VarToStr(v).str()));
}

AnsiString TBinaryField::AsString() const
{
    Variant v = AsVariant();
    if (IsBlank(v))
        return AnsiString();
    // The bytes are taken over as characters one for one, the reverse of SetAsString, which stores
    // the text's bytes as an array.
    return VarIsArray(v) ? AnsiString(VarArrayToByteString(v)) : VarToStr(v);
}

void TBinaryField::SetAsString(const AnsiString& v) { SetAsVariant(VarArrayFromBytes(std::string_view(v.str()))); }

void TBytesField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftBytes;
}

void TVarBytesField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftVarBytes;
}

void TBlobField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftBlob;
    m_size = 0;
}

AnsiString TBlobField::GetDefaultText(bool displayText) const
{
    if (!displayText)
        return AsString();
    // Display shows a marker instead of the contents: small letters for an empty field, capitals
    // for one that holds data. Text for editing is the contents themselves. Memo fields do the
    // same with their own word.
    return IsNull() ? "(blob)" : "(BLOB)";
}

void TMemoField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftMemo;
}

// An empty text leaves the memo without a value.
Variant TMemoField::ConvertValue(const Variant& v) const
{
    if (IsBlank(v) || (VarIsStr(v) && v.AsString().IsEmpty()))
        return Null();
    // Memos are kept as text, so a byte array is turned into a string here, the opposite of what
    // TBinaryField does.
    return VarIsArray(v) ? Variant(AnsiString(VarArrayToByteString(v))) : Variant(VarToStr(v));
}

// Memo text is read and written as plain text, without TBinaryField's step through a byte array.
AnsiString TMemoField::AsString() const { return VarToStr(AsVariant()); }
void TMemoField::SetAsString(const AnsiString& v) { SetAsVariant(v); }

AnsiString TMemoField::GetDefaultText(bool displayText) const
{
    if (!displayText)
        return AsString();
    return IsNull() ? "(memo)" : "(MEMO)";
}

void TGraphicField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftGraphic;
}

void TObjectField::Create(TComponent* owner) { inherited::Create(owner); }
void TADTField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftADT;
}
void TArrayField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftArray;
}
void TReferenceField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftReference;
}
void TAggregateField::Create(TComponent* owner)
{
    inherited::Create(owner);
    // The kind alone makes the field read-only in effect, as CanModify refuses anything but stored
    // and internally calculated fields.
    m_fieldKind = fkAggregate;
}

void TDataSetField::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataType = ftDataSet;
    // The list is made up front, so SetChildDefs can assign into it without a test. The field owns
    // this copy and frees it in Destroy.
    m_childDefs = New<TFieldDefs>();
}

void TDataSetField::Destroy()
{
    // A nested data set still bound to this field is detached first so that it does not keep a
    // pointer to a destroyed field. One that has since been bound to another field is left alone.
    if (m_nested && m_nested->DataSetField() == this)
        m_nested->SetDataSetField(nullptr);
    FreeAndNil(m_childDefs);
    inherited::Destroy();
}

void TDataSetField::SetChildDefs(const TFieldDefs* defs)
{
    m_childDefs->Assign(const_cast<TFieldDefs*>(defs));
}

// The field has no value of its own: its rows are reached through the nested data set, so a read
// gives Null even when there are rows.
Variant TDataSetField::GetAsVariant() const { return Null(); }

TClass DefaultFieldClass(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftFixedChar: return TStringField::StaticClass();
    case ftWideString: return TWideStringField::StaticClass();
    case ftSmallint: return TSmallintField::StaticClass();
    case ftInteger: return TIntegerField::StaticClass();
    case ftWord: return TWordField::StaticClass();
    case ftAutoInc: return TAutoIncField::StaticClass();
    case ftLargeint: return TLargeintField::StaticClass();
    case ftBoolean: return TBooleanField::StaticClass();
    case ftFloat: return TFloatField::StaticClass();
    case ftCurrency: return TCurrencyField::StaticClass();
    case ftBCD: return TBCDField::StaticClass();
    case ftDate: return TDateField::StaticClass();
    case ftTime: return TTimeField::StaticClass();
    case ftDateTime: return TDateTimeField::StaticClass();
    case ftBytes: return TBytesField::StaticClass();
    case ftVarBytes: return TVarBytesField::StaticClass();
    case ftBlob: return TBlobField::StaticClass();
    case ftMemo:
    case ftFmtMemo: return TMemoField::StaticClass();
    case ftGraphic: return TGraphicField::StaticClass();
    case ftDataSet: return TDataSetField::StaticClass();
    // Null marks a type without a field class, and CreateField turns it into an error. A new field
    // type needs a case here before a definition can create it.
    default: return nullptr;
    }
}

TField* TFieldDef::CreateField(TComponent* Owner, TDataSet* DataSet) const
{
    // The class is settled before anything is created, so an unknown type raises its error without
    // leaving a half-made field behind.
    TClass cls = DefaultFieldClass(DataType);
    if (!cls)
        DatabaseError("Field " + Quoted(Name) + " is of an unknown type", DataSet);
    TField* f = TClassOf<TField>(cls).Create(Owner);
    f->SetFieldName(Name);
    // The size is passed on for those types alone whose size is a length or a scale; the rest keep
    // what their constructor set.
    if (DataType == ftFixedChar || DataType == ftString || DataType == ftWideString || DataType == ftBytes
        || DataType == ftVarBytes || DataType == ftBCD)
        f->SetSize(Size);
    // The cast also catches descendants of TStringField. A fixed-length text shares the class of
    // ftString, whose constructor sets ftString, so its real type has to be set again afterwards.
    if (auto* sf = dynamic_cast<TStringField*>(f))
        sf->SetFixedChar(FixedChar || DataType == ftFixedChar);
    if (DataType == ftFixedChar)
        f->SetDataType(ftFixedChar);
    // A definition that names no precision gets 18 digits, the same number that TBCDField uses for
    // its currency text.
    if (auto* bf = dynamic_cast<TBCDField*>(f))
        bf->Precision = Precision > 0 ? Precision : 18;
    f->SetRequired(Required);
    f->SetReadOnly(ReadOnly);
    f->SetOrigin(Origin);
    TProviderFlags flags = ProviderFlags;
    // Hidden has no property of its own on the field: it is folded into a copy of the provider
    // flags, and the definition keeps its own flags unchanged.
    if (Hidden)
        flags << pfHidden;
    f->SetProviderFlags(flags);
    if (InternalCalc)
        f->SetFieldKind(fkInternalCalc);
    // Without child definitions the call is skipped, because m_childDefs may still be null and
    // SetChildDefs would pass that null on to Assign.
    if (auto* dsf = dynamic_cast<TDataSetField*>(f); dsf && HasChildDefs())
        dsf->SetChildDefs(m_childDefs);
    // Joining the data set comes last, so the data set receives a field that already has its name,
    // type and size, and the setters above had no data set to send events to.
    f->SetDataSet(DataSet);
    return f;
}

// ---------------------------------------------------------------------------
// TFields

TField* TFields::Fields(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format(SListIndexError, {index}));
    return m_list[static_cast<std::size_t>(index)];
}

TField* TFields::FindField(const AnsiString& name) const
{
    // A few fields are found as fast by looking at each.
    if (m_list.size() < 8) {
        // The scan returns the first field of that name. The map agrees with it, because emplace
        // ignores a key that is already there and the fields are entered in list order.
        for (TField* f : m_list)
            if (SameText(f->FieldName(), name))
                return f;
        return nullptr;
    }
    // The map is built at the first search that needs it, with upper-case names as keys so that
    // case does not matter. Whatever changes names, order or membership must clear m_byNameValid
    // or, like Add, update the map.
    if (!m_byNameValid) {
        m_byName.clear();
        for (TField* f : m_list)
            m_byName.emplace(f->FieldName().UpperCase().str(), f);
        m_byNameValid = true;
    }
    auto it = m_byName.find(name.UpperCase().str());
    return it == m_byName.end() ? nullptr : it->second;
}

void TField::SetFieldName(const AnsiString& v)
{
    m_fieldName = v;
    // The name map is keyed by the old name, so it has to be dropped, or a search would still find
    // the field under that name and miss the new one.
    if (m_dataSet)
        m_dataSet->Fields().NamesChanged();
}

TField* TFields::FieldByName(const AnsiString& name) const
{
    TField* f = FindField(name);
    // The failing counterpart of FindField: callers get a valid field or an error that carries the
    // data set's name, so they need no null test.
    if (!f)
        DatabaseError(Format(SFieldNotFound, {name}), m_dataSet);
    return f;
}

TField* TFields::FieldByNumber(int fieldNo) const
{
    for (TField* f : m_list)
        if (f->FieldNo() == fieldNo)
            return f;
    return nullptr;
}

// Fields are compared by address, not by name, so two fields of the same name are told apart.
int TFields::IndexOf(const TField* field) const
{
    for (std::size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i] == field)
            return static_cast<int>(i);
    return -1;
}

void TFields::Add(TField* field)
{
    m_list.push_back(field);
    // A data set adds its fields one by one, each after a search for its
    // name: the map takes the new one in rather than being made again.
    if (m_byNameValid)
        m_byName.emplace(field->FieldName().UpperCase().str(), field);
}

void TFields::Remove(TField* field)
{
    int i = IndexOf(field);
    if (i >= 0)
        m_list.erase(m_list.begin() + i);
    // The map is dropped rather than edited: if two fields shared the name, the remaining one must
    // take over the entry, and a rebuild sees to that.
    m_byNameValid = false;
}

void TFields::Move(int from, int to)
{
    // Both positions must lie within the list, as nothing is checked here; TField::SetIndex clamps
    // before it calls. The target counts after the removal: moving 0 to 2 in A, B, C, D gives B,
    // C, A, D.
    TField* f = m_list[static_cast<std::size_t>(from)];
    m_list.erase(m_list.begin() + from);
    m_list.insert(m_list.begin() + to, f);
    // The order decides which of two fields with the same name is found, so the map has to be made
    // again after a move.
    m_byNameValid = false;
}
