#include "platform/rtl/Variants.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

namespace detail {

// The storage of an array: its element kind, bounds and elements, the first
// index running fastest (so the last dimension can grow in place). Byte
// arrays keep their bytes contiguous; every other kind keeps Variants.
struct VarArrayData {
    VarArrayData() = default;
    // A copy is never locked.
    VarArrayData(const VarArrayData& o) : ElementType(o.ElementType), Bounds(o.Bounds), Elements(o.Elements), Bytes(o.Bytes) {}
    VarArrayData& operator=(const VarArrayData&) = delete;

    bool IsBytes() const { return ElementType == varByte; }
    std::size_t Count() const { return IsBytes() ? Bytes.size() : Elements.size(); }

    std::size_t Offset(std::span<const int> indices) const
    {
        if (indices.size() != Bounds.size())
            throw EVariantError("Variant or safe array index out of bounds");
        std::size_t offset = 0, stride = 1;
        for (std::size_t k = 0; k < Bounds.size(); ++k) {
            const TVarArrayBound& b = Bounds[k];
            if (indices[k] < b.LowBound || indices[k] > b.HighBound)
                throw EVariantError("Variant or safe array index out of bounds");
            offset += static_cast<std::size_t>(indices[k] - b.LowBound) * stride;
            stride *= static_cast<std::size_t>(b.ElementCount());
        }
        return offset;
    }

    TVarType ElementType = varVariant;
    std::vector<TVarArrayBound> Bounds;
    std::vector<Variant> Elements;
    std::vector<std::uint8_t> Bytes;
    int LockCount = 0;
};

} // namespace detail

using detail::VarArrayData;

namespace {

[[noreturn]] void CantConvert(TVarType from, TVarType to)
{
    throw EVariantError("Could not convert variant of type (" + VarTypeAsText(from) + ") into type ("
                        + VarTypeAsText(to) + ")");
}

[[noreturn]] void Overflow()
{
    throw EVariantError("Variant overflow");
}

[[noreturn]] void InvalidOperation()
{
    throw EVariantError("Invalid variant operation");
}

[[noreturn]] void NotArray()
{
    throw EVariantError("Variant is not an array");
}

[[noreturn]] void CreateError()
{
    throw EVariantError("Error creating variant or safe array");
}

bool IsInteger(TVarType t)
{
    switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

bool IsStringKind(TVarType t)
{
    return t == varString || t == varOleStr;
}

// Rounds halves to even, as the platform's conversions of floats to integers do.
std::int64_t RoundToInt64(double d)
{
    double r = std::nearbyint(d);
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        Overflow();
    return static_cast<std::int64_t>(r);
}

bool TextToBoolean(const AnsiString& text, bool& value)
{
    AnsiString s = Trim(text);
    if (SameText(s, "True")) {
        value = true;
        return true;
    }
    if (SameText(s, "False")) {
        value = false;
        return true;
    }
    double d = 0;
    if (TryStrToFloat(s, d)) {
        value = d != 0;
        return true;
    }
    return false;
}

// The zero value of an element kind.
Variant ZeroOf(TVarType t)
{
    switch (t) {
    case varVariant: return Variant();
    case varOleStr: return Variant(WideString());
    case varDispatch: return Variant(std::shared_ptr<IDispatch>());
    case varError: return Variant::FromError(0);
    default: return VarAsType(Variant(0), t);
    }
}

bool CanBeElement(TVarType t)
{
    switch (t) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varOleStr:
    case varDispatch:
    case varError:
    case varBoolean:
    case varVariant:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

} // namespace

// Creation

Variant::Variant(bool v) : m_type(varBoolean), m_int(v ? 1 : 0) {}
Variant::Variant(char v) : m_type(varString), m_ref(AnsiString(v)) {}
Variant::Variant(signed char v) : m_type(varShortInt), m_int(v) {}
Variant::Variant(unsigned char v) : m_type(varByte), m_int(v) {}
Variant::Variant(short v) : m_type(varSmallint), m_int(v) {}
Variant::Variant(unsigned short v) : m_type(varWord), m_int(v) {}
Variant::Variant(int v) : m_type(varInteger), m_int(v) {}
Variant::Variant(unsigned int v) : m_type(varLongWord), m_int(v) {}
Variant::Variant(long v) : m_type(varInt64), m_int(v) {}
Variant::Variant(unsigned long v) : m_type(varInt64), m_int(static_cast<std::int64_t>(v)) {}
Variant::Variant(long long v) : m_type(varInt64), m_int(v) {}
Variant::Variant(unsigned long long v) : m_type(varInt64), m_int(static_cast<std::int64_t>(v)) {}
Variant::Variant(float v) : m_type(varSingle) { m_double = v; }
Variant::Variant(double v) : m_type(varDouble) { m_double = v; }
Variant::Variant(Currency v) : m_type(varCurrency), m_int(v.Raw()) {}
Variant::Variant(TDateTime v) : m_type(varDate) { m_double = v.Val; }
Variant::Variant(const char* v) : m_type(varString), m_ref(AnsiString(v)) {}
Variant::Variant(const std::string& v) : m_type(varString), m_ref(AnsiString(v)) {}
Variant::Variant(std::string_view v) : m_type(varString), m_ref(AnsiString(v)) {}
Variant::Variant(const AnsiString& v) : m_type(varString), m_ref(v) {}
Variant::Variant(AnsiString&& v) : m_type(varString), m_ref(std::move(v)) {}
Variant::Variant(const char16_t* v) : m_type(varOleStr), m_ref(WideString(v)) {}
Variant::Variant(const WideString& v) : m_type(varOleStr), m_ref(v) {}
Variant::Variant(std::shared_ptr<IDispatch> v) : m_type(varDispatch), m_ref(std::move(v)) {}

Variant::Variant(const Variant& other) : m_type(other.m_type), m_int(other.m_int), m_ref(other.m_ref)
{
    if (auto* a = std::get_if<std::shared_ptr<VarArrayData>>(&m_ref); a && (*a)->LockCount > 0)
        *a = std::make_shared<VarArrayData>(**a);
}

Variant::Variant(Variant&& other) noexcept : m_type(other.m_type), m_int(other.m_int), m_ref(std::move(other.m_ref))
{
    other.m_type = varEmpty;
    other.m_int = 0;
    other.m_ref = std::monostate();
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other) {
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        m_type = other.m_type;
        m_int = other.m_int;
        m_ref = std::move(other.m_ref);
        other.m_type = varEmpty;
        other.m_int = 0;
        other.m_ref = std::monostate();
    }
    return *this;
}

Variant Variant::FromError(std::int32_t code)
{
    Variant v;
    v.m_type = varError;
    v.m_int = code;
    return v;
}

void Variant::Clear()
{
    *this = Variant();
}

Variant Null()
{
    Variant v;
    v.m_type = varNull;
    return v;
}

Variant Unassigned()
{
    return Variant();
}

Variant EmptyParam()
{
    // DISP_E_PARAMNOTFOUND: the automation convention for "not given".
    return Variant::FromError(static_cast<std::int32_t>(0x80020004u));
}

// Conversions

std::int64_t Variant::AsInt64() const
{
    return ToInteger(varInt64);
}

std::int64_t Variant::ToInteger(TVarType target) const
{
    switch (m_type) {
    case varEmpty:
        return 0;
    case varBoolean:
        return m_int ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate:
        return RoundToInt64(m_double);
    case varCurrency: {
        // The raw value over 10000, halves to even.
        std::int64_t q = m_int / Currency::Scale, r = m_int % Currency::Scale;
        if (2 * std::llabs(r) > Currency::Scale || (2 * std::llabs(r) == Currency::Scale && (q & 1)))
            q += r < 0 ? -1 : 1;
        return q;
    }
    case varString:
    case varOleStr: {
        AnsiString s = Trim(AsString());
        std::int64_t i = 0;
        double d = 0;
        if (TryStrToInt64(s, i))
            return i;
        if (TryStrToFloat(s, d))
            return RoundToInt64(d);
        CantConvert(m_type, target);
    }
    default:
        if (IsInteger(m_type))
            return m_int;
        CantConvert(m_type, target);
    }
}

int Variant::AsInteger() const
{
    std::int64_t v = ToInteger(varInteger);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        Overflow();
    return static_cast<int>(v);
}

double Variant::AsDouble() const
{
    switch (m_type) {
    case varEmpty:
        return 0;
    case varBoolean:
        return m_int ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate:
        return m_double;
    case varCurrency:
        return Currency::FromRaw(m_int).ToDouble();
    case varString:
    case varOleStr: {
        double d = 0;
        if (TryStrToFloat(AsString(), d))
            return d;
        CantConvert(m_type, varDouble);
    }
    default:
        if (IsInteger(m_type))
            return static_cast<double>(m_int);
        CantConvert(m_type, varDouble);
    }
}

Currency Variant::AsCurrency() const
{
    if (m_type == varCurrency)
        return Currency::FromRaw(m_int);
    if (IsInteger(m_type) || m_type == varBoolean || m_type == varEmpty) {
        std::int64_t v = AsInt64();
        if (v > std::numeric_limits<std::int64_t>::max() / Currency::Scale
            || v < std::numeric_limits<std::int64_t>::min() / Currency::Scale)
            Overflow();
        return Currency(static_cast<long long>(v));
    }
    if (IsStringKind(m_type)) {
        Currency c;
        if (!TryStrToCurr(AsString(), c))
            CantConvert(m_type, varCurrency);
        return c;
    }
    if (m_type != varSingle && m_type != varDouble && m_type != varDate)
        CantConvert(m_type, varCurrency);
    try {
        return Currency(m_double);
    } catch (const EOverflow&) {
        Overflow();
    }
}

bool Variant::AsBoolean() const
{
    switch (m_type) {
    case varEmpty:
        return false;
    case varBoolean:
        return m_int != 0;
    case varSingle:
    case varDouble:
    case varDate:
        return m_double != 0;
    case varCurrency:
        return m_int != 0;
    case varString:
    case varOleStr: {
        bool b = false;
        if (TextToBoolean(AsString(), b))
            return b;
        CantConvert(m_type, varBoolean);
    }
    default:
        if (IsInteger(m_type))
            return m_int != 0;
        CantConvert(m_type, varBoolean);
    }
}

TDateTime Variant::AsDateTime() const
{
    switch (m_type) {
    case varEmpty:
        return TDateTime();
    case varString:
    case varOleStr: {
        TDateTime d;
        if (TryStrToDateTime(Trim(AsString()), d))
            return d;
        CantConvert(m_type, varDate);
    }
    default:
        if (IsInteger(m_type) || m_type == varBoolean || m_type == varSingle || m_type == varDouble
            || m_type == varDate || m_type == varCurrency)
            return TDateTime(AsDouble());
        CantConvert(m_type, varDate);
    }
}

AnsiString Variant::AsString() const
{
    switch (m_type) {
    case varEmpty:
        return {};
    case varString:
        return std::get<AnsiString>(m_ref);
    case varOleStr:
        return WideToAnsi(std::get<WideString>(m_ref));
    case varBoolean:
        return m_int ? "True" : "False";
    case varSingle:
        // A Single holds about seven digits; more would show noise.
        return FloatToStrF(m_double, ffGeneral, 7, 0);
    case varDouble:
        return FloatToStr(m_double);
    case varCurrency:
        return CurrToStr(Currency::FromRaw(m_int));
    case varDate:
        return DateTimeToStr(TDateTime(m_double));
    default:
        if (IsInteger(m_type))
            return IntToStr(m_int);
        CantConvert(m_type, varString);
    }
}

WideString Variant::AsWideString() const
{
    if (m_type == varOleStr)
        return std::get<WideString>(m_ref);
    try {
        return AnsiToWide(AsString());
    } catch (const EVariantError&) {
        CantConvert(m_type, varOleStr);
    }
}

std::shared_ptr<IDispatch> Variant::AsDispatch() const
{
    if (m_type == varDispatch)
        return std::get<std::shared_ptr<IDispatch>>(m_ref);
    if (m_type == varEmpty)
        return nullptr;
    CantConvert(m_type, varDispatch);
}

std::int32_t Variant::AsError() const
{
    if (m_type == varError)
        return static_cast<std::int32_t>(m_int);
    CantConvert(m_type, varError);
}

Variant VarAsType(const Variant& v, TVarType type)
{
    const TVarType from = v.VarType();
    if (from == type || type == varVariant)
        return v;
    if (type == varEmpty)
        return Variant();
    if (type == varNull)
        return Null();
    if (from == varNull || v.IsArray())
        CantConvert(from, type);
    auto ranged = [&](std::int64_t lo, std::int64_t hi) {
        std::int64_t i = v.ToInteger(type);
        if (i < lo || i > hi)
            Overflow();
        return i;
    };
    switch (type) {
    case varSmallint: return Variant(static_cast<short>(ranged(-32768, 32767)));
    case varInteger: return Variant(v.AsInteger());
    case varShortInt: return Variant(static_cast<signed char>(ranged(-128, 127)));
    case varByte: return Variant(static_cast<unsigned char>(ranged(0, 255)));
    case varWord: return Variant(static_cast<unsigned short>(ranged(0, 65535)));
    case varLongWord: return Variant(static_cast<unsigned int>(ranged(0, 4294967295LL)));
    case varInt64: return Variant(static_cast<long long>(v.AsInt64()));
    case varSingle: {
        double d = v.AsDouble();
        if (std::fabs(d) > std::numeric_limits<float>::max())
            Overflow();
        return Variant(static_cast<float>(d));
    }
    case varDouble: return Variant(v.AsDouble());
    case varCurrency: return Variant(v.AsCurrency());
    case varDate: return Variant(v.AsDateTime());
    case varBoolean: return Variant(v.AsBoolean());
    case varString: return Variant(v.AsString());
    case varOleStr: return Variant(v.AsWideString());
    case varDispatch: return Variant(v.AsDispatch());
    case varError: return Variant::FromError(v.AsError());
    default: throw EVariantError("Invalid variant type");
    }
}

// Kind tests

TVarType VarType(const Variant& v)
{
    return v.VarType();
}

bool VarIsNull(const Variant& v)
{
    return v.IsNull();
}

bool VarIsEmpty(const Variant& v)
{
    return v.IsEmpty();
}

bool VarIsClear(const Variant& v)
{
    return v.IsEmpty() || (v.VarType() == varDispatch && !v.AsDispatch());
}

bool VarIsArray(const Variant& v)
{
    return v.IsArray();
}

bool VarIsStr(const Variant& v)
{
    return IsStringKind(v.VarType());
}

bool VarIsOrdinal(const Variant& v)
{
    return IsInteger(v.VarType()) || v.VarType() == varBoolean;
}

bool VarIsFloat(const Variant& v)
{
    TVarType t = v.VarType();
    return t == varSingle || t == varDouble || t == varCurrency;
}

bool VarIsNumeric(const Variant& v)
{
    return VarIsOrdinal(v) || VarIsFloat(v);
}

AnsiString VarTypeAsText(TVarType type)
{
    AnsiString name;
    switch (type & varTypeMask) {
    case varEmpty: name = "Empty"; break;
    case varNull: name = "Null"; break;
    case varSmallint: name = "Smallint"; break;
    case varInteger: name = "Integer"; break;
    case varSingle: name = "Single"; break;
    case varDouble: name = "Double"; break;
    case varCurrency: name = "Currency"; break;
    case varDate: name = "Date"; break;
    case varOleStr: name = "OleStr"; break;
    case varDispatch: name = "Dispatch"; break;
    case varError: name = "Error"; break;
    case varBoolean: name = "Boolean"; break;
    case varVariant: name = "Variant"; break;
    case varUnknown: name = "Unknown"; break;
    case varShortInt: name = "ShortInt"; break;
    case varByte: name = "Byte"; break;
    case varWord: name = "Word"; break;
    case varLongWord: name = "LongWord"; break;
    case varInt64: name = "Int64"; break;
    case varString: name = "String"; break;
    default: name = "$" + IntToHex(type & varTypeMask, 4); break;
    }
    if (type & varArray)
        name = "Array " + name;
    if (type & varByRef)
        name = "Ref " + name;
    return name;
}

AnsiString VarToStr(const Variant& v)
{
    return v.IsNull() ? AnsiString() : v.AsString();
}

AnsiString VarToStrDef(const Variant& v, const AnsiString& def)
{
    return v.IsNull() || v.IsEmpty() ? def : v.AsString();
}

WideString VarToWideStr(const Variant& v)
{
    return v.IsNull() ? WideString() : v.AsWideString();
}

TDateTime VarToDateTime(const Variant& v)
{
    return v.AsDateTime();
}

// Comparison

namespace {

int Sign3(double a, double b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

template<typename T>
int Sign3(const T& a, const T& b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

void CheckOperand(const Variant& v)
{
    TVarType t = v.VarType();
    if (v.IsArray() || t == varDispatch || t == varError || t == varUnknown)
        InvalidOperation();
}

bool IsIntegral(TVarType t)
{
    return IsInteger(t) || t == varBoolean || t == varEmpty;
}

// Two values neither of which is Null.
int CompareValues(const Variant& a, const Variant& b)
{
    CheckOperand(a);
    CheckOperand(b);
    const TVarType ta = a.VarType(), tb = b.VarType();
    const bool sa = IsStringKind(ta), sb = IsStringKind(tb);
    if (sa && sb) {
        if (ta == varString && tb == varString)
            return Sign3(a.AsString().str(), b.AsString().str());
        return Sign3(a.AsWideString().str(), b.AsWideString().str());
    }
    if ((sa && tb == varEmpty) || (sb && ta == varEmpty))
        return Sign3(a.AsString().str(), b.AsString().str());
    if (ta == varBoolean && tb == varBoolean)
        return Sign3(a.AsBoolean() ? 1 : 0, b.AsBoolean() ? 1 : 0);
    if (ta == varDate || tb == varDate)
        return Sign3(a.AsDateTime().Val, b.AsDateTime().Val);
    if (IsIntegral(ta) && IsIntegral(tb))
        return Sign3(a.AsInt64(), b.AsInt64());
    if ((ta == varCurrency || IsIntegral(ta)) && (tb == varCurrency || IsIntegral(tb)))
        return Sign3(a.AsCurrency(), b.AsCurrency());
    return Sign3(a.AsDouble(), b.AsDouble());
}

} // namespace

bool operator==(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    return CompareValues(a, b) == 0;
}

bool operator<(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return !b.IsNull();
    return CompareValues(a, b) < 0;
}

int VarCompareValue(const Variant& a, const Variant& b)
{
    const bool blankA = a.IsNull() || a.IsEmpty(), blankB = b.IsNull() || b.IsEmpty();
    if (blankA || blankB)
        return blankA && blankB ? 0 : blankA ? -1 : 1;
    return CompareValues(a, b);
}

// Arithmetic

namespace {

enum class Op { Add, Subtract, Multiply, Divide };

Variant IntegerResult(std::int64_t v, bool wide)
{
    if (!wide && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
        return Variant(static_cast<int>(v));
    return Variant(static_cast<long long>(v));
}

double Apply(Op op, double x, double y)
{
    switch (op) {
    case Op::Add: return x + y;
    case Op::Subtract: return x - y;
    case Op::Multiply: return x * y;
    case Op::Divide:
        if (y == 0)
            throw EZeroDivide("Floating point division by zero");
        return x / y;
    }
    return 0;
}

Variant Arithmetic(Op op, const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull()) {
        CheckOperand(a);
        CheckOperand(b);
        return Null();
    }
    CheckOperand(a);
    CheckOperand(b);
    const TVarType ta = a.VarType(), tb = b.VarType();
    const bool sa = IsStringKind(ta), sb = IsStringKind(tb);
    if (op == Op::Add && (sa || ta == varEmpty) && (sb || tb == varEmpty) && (sa || sb)) {
        if (ta == varOleStr || tb == varOleStr)
            return Variant(a.AsWideString() + b.AsWideString());
        return Variant(a.AsString() + b.AsString());
    }
    if (op == Op::Divide)
        return Variant(Apply(op, a.AsDouble(), b.AsDouble()));
    if (ta == varDate || tb == varDate) {
        double r = Apply(op, a.AsDouble(), b.AsDouble());
        // A day plus or minus a count of days is a day; the distance of two
        // days, or any product, is a number.
        bool bothDates = ta == varDate && tb == varDate;
        if ((op == Op::Add || op == Op::Subtract) && !bothDates)
            return Variant(TDateTime(r));
        return Variant(r);
    }
    if (IsIntegral(ta) && IsIntegral(tb)) {
        std::int64_t x = a.AsInt64(), y = b.AsInt64(), r = 0;
        bool overflow = false;
        switch (op) {
        case Op::Add: overflow = __builtin_add_overflow(x, y, &r); break;
        case Op::Subtract: overflow = __builtin_sub_overflow(x, y, &r); break;
        default: overflow = __builtin_mul_overflow(x, y, &r); break;
        }
        if (overflow)
            Overflow();
        return IntegerResult(r, ta == varInt64 || tb == varInt64);
    }
    if ((ta == varCurrency || IsIntegral(ta)) && (tb == varCurrency || IsIntegral(tb))) {
        try {
            Currency x = a.AsCurrency(), y = b.AsCurrency();
            switch (op) {
            case Op::Add: return Variant(x + y);
            case Op::Subtract: return Variant(x - y);
            default: return Variant(x * y);
            }
        } catch (const EOverflow&) {
            Overflow();
        }
    }
    return Variant(Apply(op, a.AsDouble(), b.AsDouble()));
}

} // namespace

Variant operator+(const Variant& a, const Variant& b)
{
    return Arithmetic(Op::Add, a, b);
}

Variant operator-(const Variant& a, const Variant& b)
{
    return Arithmetic(Op::Subtract, a, b);
}

Variant operator*(const Variant& a, const Variant& b)
{
    return Arithmetic(Op::Multiply, a, b);
}

Variant operator/(const Variant& a, const Variant& b)
{
    return Arithmetic(Op::Divide, a, b);
}

Variant Variant::operator-() const
{
    CheckOperand(*this);
    switch (m_type) {
    case varNull:
        return *this;
    case varEmpty:
        return Variant(0);
    case varSingle:
        return Variant(static_cast<float>(-m_double));
    case varDouble:
        return Variant(-m_double);
    case varDate:
        return Variant(TDateTime(-m_double));
    case varCurrency:
        return Variant(-Currency::FromRaw(m_int));
    case varString:
    case varOleStr:
        return Variant(-AsDouble());
    default: {
        std::int64_t v = AsInt64();
        if (v == std::numeric_limits<std::int64_t>::min())
            Overflow();
        return IntegerResult(-v, m_type == varInt64);
    }
    }
}

// Arrays

const VarArrayData& Variant::ArrayData() const
{
    if (!IsArray())
        NotArray();
    return *std::get<std::shared_ptr<VarArrayData>>(m_ref);
}

VarArrayData& Variant::MutableArrayData()
{
    if (!IsArray())
        NotArray();
    auto& data = std::get<std::shared_ptr<VarArrayData>>(m_ref);
    if (data.use_count() > 1)
        data = std::make_shared<VarArrayData>(*data);
    return *data;
}

Variant& Variant::ElementSlot(int index)
{
    VarArrayData& data = MutableArrayData();
    if (data.IsBytes())
        NotArray();
    int idx[] = {index};
    return data.Elements[data.Offset(idx)];
}

Variant Variant::operator[](int index) const
{
    int idx[] = {index};
    return GetElement(std::span<const int>(idx));
}

Variant::ElementRef Variant::operator[](int index)
{
    return ElementRef(*this, index);
}

Variant Variant::GetElement(std::initializer_list<int> indices) const
{
    return GetElement(std::span<const int>(indices.begin(), indices.size()));
}

Variant Variant::GetElement(std::span<const int> indices) const
{
    const VarArrayData& data = ArrayData();
    std::size_t at = data.Offset(indices);
    if (data.IsBytes())
        return Variant(data.Bytes[at]);
    return data.Elements[at];
}

void Variant::PutElement(const Variant& value, std::initializer_list<int> indices)
{
    PutElement(value, std::span<const int>(indices.begin(), indices.size()));
}

void Variant::PutElement(const Variant& value, std::span<const int> indices)
{
    // Convert first: a failed conversion leaves the array as it was.
    TVarType elementType = ArrayData().ElementType;
    Variant converted = VarAsType(value, elementType);
    VarArrayData& data = MutableArrayData();
    std::size_t at = data.Offset(indices);
    if (data.IsBytes())
        data.Bytes[at] = static_cast<std::uint8_t>(converted.m_int);
    else
        data.Elements[at] = std::move(converted);
}

std::span<const std::uint8_t> Variant::Bytes() const
{
    const VarArrayData& data = ArrayData();
    if (!data.IsBytes())
        throw EVariantError("Invalid variant type");
    return data.Bytes;
}

std::span<std::uint8_t> Variant::MutableBytes()
{
    if (!ArrayData().IsBytes())
        throw EVariantError("Invalid variant type");
    return MutableArrayData().Bytes;
}

Variant Variant::ElementRef::Value() const
{
    return static_cast<const Variant&>(*m_array)[m_index];
}

Variant::ElementRef& Variant::ElementRef::operator=(const Variant& value)
{
    int idx[] = {m_index};
    m_array->PutElement(value, std::span<const int>(idx));
    return *this;
}

Variant::ElementRef Variant::ElementRef::operator[](int index)
{
    return ElementRef(m_array->ElementSlot(m_index), index);
}

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType)
{
    return VarArrayCreate(std::span<const int>(bounds.begin(), bounds.size()), elementType);
}

Variant VarArrayCreate(std::span<const int> bounds, TVarType elementType)
{
    if (bounds.empty() || bounds.size() % 2 != 0 || !CanBeElement(elementType))
        CreateError();
    auto data = std::make_shared<VarArrayData>();
    data->ElementType = elementType;
    std::size_t count = 1;
    for (std::size_t k = 0; k < bounds.size(); k += 2) {
        TVarArrayBound b{bounds[k], bounds[k + 1]};
        if (b.HighBound < b.LowBound - 1)
            CreateError();
        count *= static_cast<std::size_t>(b.ElementCount());
        if (count > (std::size_t(1) << 31))
            CreateError();
        data->Bounds.push_back(b);
    }
    if (data->IsBytes())
        data->Bytes.assign(count, 0);
    else
        data->Elements.assign(count, ZeroOf(elementType));
    Variant v;
    v.m_type = varArray | elementType;
    v.m_ref = std::move(data);
    return v;
}

Variant VarArrayOf(std::initializer_list<Variant> values)
{
    return VarArrayOf(std::span<const Variant>(values.begin(), values.size()));
}

Variant VarArrayOf(std::span<const Variant> values)
{
    Variant v = VarArrayCreate({0, static_cast<int>(values.size()) - 1}, varVariant);
    auto& data = v.MutableArrayData();
    std::copy(values.begin(), values.end(), data.Elements.begin());
    return v;
}

Variant VarArrayFromBytes(std::vector<std::uint8_t>&& bytes)
{
    auto data = std::make_shared<VarArrayData>();
    data->ElementType = varByte;
    data->Bounds.push_back({0, static_cast<int>(bytes.size()) - 1});
    data->Bytes = std::move(bytes);
    Variant v;
    v.m_type = varArray | varByte;
    v.m_ref = std::move(data);
    return v;
}

Variant VarArrayFromBytes(std::span<const std::uint8_t> bytes)
{
    return VarArrayFromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

Variant VarArrayFromBytes(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return VarArrayFromBytes(std::vector<std::uint8_t>(p, p + bytes.size()));
}

std::vector<std::uint8_t> VarArrayTakeBytes(Variant&& v)
{
    const VarArrayData& data = v.ArrayData();
    if (!data.IsBytes())
        throw EVariantError("Invalid variant type");
    auto& held = std::get<std::shared_ptr<VarArrayData>>(v.m_ref);
    std::vector<std::uint8_t> out = held.use_count() == 1 && held->LockCount == 0
        ? std::move(held->Bytes)
        : held->Bytes;
    v = Variant();
    return out;
}

std::string VarArrayToByteString(const Variant& v)
{
    auto bytes = v.Bytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

int VarArrayDimCount(const Variant& v)
{
    return v.IsArray() ? static_cast<int>(v.ArrayData().Bounds.size()) : 0;
}

namespace {

const TVarArrayBound& Dimension(const VarArrayData& data, int dim)
{
    if (dim < 1 || dim > static_cast<int>(data.Bounds.size()))
        throw EVariantError("Variant or safe array index out of bounds");
    return data.Bounds[static_cast<std::size_t>(dim - 1)];
}

} // namespace

int VarArrayLowBound(const Variant& v, int dim)
{
    return Dimension(v.ArrayData(), dim).LowBound;
}

int VarArrayHighBound(const Variant& v, int dim)
{
    return Dimension(v.ArrayData(), dim).HighBound;
}

void VarArrayRedim(Variant& v, int highBound)
{
    if (v.ArrayData().LockCount > 0)
        throw EVariantError("Variant or safe array is locked");
    VarArrayData& data = v.MutableArrayData();
    TVarArrayBound& last = data.Bounds.back();
    if (highBound < last.LowBound - 1)
        CreateError();
    std::size_t others = 1;
    for (std::size_t k = 0; k + 1 < data.Bounds.size(); ++k)
        others *= static_cast<std::size_t>(data.Bounds[k].ElementCount());
    last.HighBound = highBound;
    std::size_t count = others * static_cast<std::size_t>(last.ElementCount());
    if (count > (std::size_t(1) << 31))
        CreateError();
    if (data.IsBytes())
        data.Bytes.resize(count, 0);
    else
        data.Elements.resize(count, ZeroOf(data.ElementType));
}

void* VarArrayLock(Variant& v)
{
    VarArrayData& data = v.MutableArrayData();
    ++data.LockCount;
    return data.IsBytes() ? static_cast<void*>(data.Bytes.data()) : static_cast<void*>(data.Elements.data());
}

void VarArrayUnlock(Variant& v)
{
    VarArrayData& data = v.MutableArrayData();
    if (data.LockCount == 0)
        throw EVariantError("Variant or safe array is not locked");
    --data.LockCount;
}

// Automation

Variant Variant::Dispatch(const AnsiString& name, DispatchKind kind, std::span<Variant> args) const
{
    const auto* object = std::get_if<std::shared_ptr<IDispatch>>(&m_ref);
    if (m_type != varDispatch || !object || !*object)
        throw EVariantError("Variant does not reference an automation object");
    return (*object)->Invoke(name, kind, args);
}

Variant Variant::OleFunctionRef(const AnsiString& name, std::initializer_list<Variant*> args) const
{
    std::vector<Variant> list;
    list.reserve(args.size());
    for (Variant* a : args)
        list.push_back(*a);
    Variant result = Dispatch(name, DispatchKind::Method, list);
    std::size_t i = 0;
    for (Variant* a : args)
        *a = std::move(list[i++]);
    return result;
}

void Variant::OleProcedureRef(const AnsiString& name, std::initializer_list<Variant*> args) const
{
    OleFunctionRef(name, args);
}

// Printing, for test failure messages.

std::ostream& operator<<(std::ostream& os, const Variant& v)
{
    const TVarType t = v.VarType();
    os << VarTypeAsText(t).str();
    if (t == varEmpty || t == varNull)
        return os;
    if (v.IsArray()) {
        os << " [";
        for (int d = 1; d <= VarArrayDimCount(v); ++d)
            os << (d > 1 ? ", " : "") << VarArrayLowBound(v, d) << ".." << VarArrayHighBound(v, d);
        os << "]";
        if (VarArrayDimCount(v) == 1 && VarArrayHighBound(v, 1) - VarArrayLowBound(v, 1) < 16) {
            os << " {";
            for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
                os << (i > VarArrayLowBound(v, 1) ? ", " : "") << v[i];
            os << "}";
        }
        return os;
    }
    if (t == varDispatch)
        return os << (v.AsDispatch() ? " object" : " nil");
    if (t == varError)
        return os << " " << v.AsError();
    if (IsStringKind(t))
        return os << " \"" << AnsiToUtf8(v.AsString()) << "\"";
    return os << " " << AnsiToUtf8(v.AsString());
}
