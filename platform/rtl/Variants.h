#pragma once
// Variant (and OleVariant): the self-describing value the system passes
// between data sets, automation objects and the application server.
//
// A Variant holds one of the platform's kinds (VarType() answers the varXxx
// code): Empty (nothing assigned), Null (a blank field), integers of several
// widths, Single/Double, Currency, Date, Boolean, ANSI (varString) and wide
// (varOleStr) text, an automation object (varDispatch) or an array with
// bounds. Conversions between kinds follow the platform: numbers become text
// as FloatToStr writes them, text becomes a number as StrToFloat reads it,
// True is -1 as a number, Empty converts to 0 / '' / False and Null converts
// to nothing (EVariantError) except through VarToStr.
//
//   Variant v = VarArrayOf({"A001", 3, 2.5});
//   int qty = v[1].AsInteger();
//   Variant packet = VarArrayFromBytes(bytes);        // a data packet
//   Variant r = server.OleFunction("CheckValue", "ADMMB", "06", keys);
//
// Arrays have value semantics: copying a Variant copies its array, cheaply,
// since copies share storage until one of them is written.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class Variant;
using OleVariant = Variant;
using TVarType = std::uint16_t;

// The kind codes.
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

// How an automation member is reached.
enum class DispatchKind { Method, PropertyGet, PropertyPut };

// The seam to automation objects (implemented in platform/ole and by the
// outside servers' stand-ins).
class IDispatch {
public:
    virtual ~IDispatch() = default;
    // Calls a member by name (case-insensitive); by-reference arguments are
    // written back into args. For PropertyPut the value is the last argument.
    virtual Variant Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args) = 0;
};

namespace detail {
struct VarArrayData;
}

// One dimension of an array: its low and high index.
struct TVarArrayBound {
    int LowBound = 0;
    int HighBound = -1;
    int ElementCount() const { return HighBound - LowBound + 1; }
};

class Variant {
public:
    // Creation
    Variant() = default; // Empty
    Variant(bool v);
    Variant(char v); // a text of one character
    Variant(signed char v);
    Variant(unsigned char v);
    Variant(short v);
    Variant(unsigned short v);
    Variant(int v);
    Variant(unsigned int v);
    Variant(long v);
    Variant(unsigned long v);
    Variant(long long v);
    Variant(unsigned long long v);
    Variant(float v);
    Variant(double v);
    Variant(Currency v);
    Variant(TDateTime v);
    Variant(const char* v);
    Variant(const std::string& v);
    Variant(std::string_view v);
    Variant(const AnsiString& v);
    Variant(AnsiString&& v);
    Variant(const char16_t* v);
    Variant(const WideString& v);
    // An automation object; a null pointer gives a dispatch of nothing.
    Variant(std::shared_ptr<IDispatch> v);
    template<typename T>
        requires std::is_base_of_v<IDispatch, T>
    Variant(std::shared_ptr<T> v) : Variant(std::shared_ptr<IDispatch>(std::move(v)))
    {
    }
    // A copy of an array shares its storage until either side writes (a
    // locked array is copied at once).
    Variant(const Variant& other);
    // A moved-from Variant is Empty.
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant() = default;

    // varError with a status code (EmptyParam is one).
    static Variant FromError(std::int32_t code);
    // A Variant of a kind held in 8 bytes, from those bytes: an integer kind
    // (sign-extended), Boolean (0 or 1), Currency (its raw value), Single,
    // Double or Date (a double's bits). For readers that know the kind of
    // what they read and make many values of mixed kinds without a jump on
    // each kind.
    static Variant FromBits(TVarType type, std::uint64_t bits) noexcept
    {
        Variant v;
        v.m_type = type;
        std::memcpy(&v.m_int, &bits, sizeof bits);
        return v;
    }

    // Kind
    TVarType VarType() const { return m_type; }
    bool IsEmpty() const { return m_type == varEmpty; }
    bool IsNull() const { return m_type == varNull; }
    bool IsArray() const { return (m_type & varArray) != 0; }
    void Clear();

    // Conversions. Each raises EVariantError when the value cannot become the
    // kind ("Could not convert variant of type (Null) into type (Integer)").
    int AsInteger() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    AnsiString AsString() const;
    WideString AsWideString() const;
    std::shared_ptr<IDispatch> AsDispatch() const;
    std::int32_t AsError() const;
    explicit operator int() const { return AsInteger(); }
    explicit operator std::int64_t() const { return AsInt64(); }
    explicit operator double() const { return AsDouble(); }
    explicit operator Currency() const { return AsCurrency(); }
    explicit operator bool() const { return AsBoolean(); }
    explicit operator TDateTime() const { return AsDateTime(); }
    explicit operator AnsiString() const { return AsString(); }
    explicit operator WideString() const { return AsWideString(); }

    // Arrays. Indexes outside the bounds raise EVariantError ("Variant or
    // safe array index out of bounds"); a Variant that is no array raises
    // "Variant is not an array".
    class ElementRef;
    Variant operator[](int index) const;
    ElementRef operator[](int index);
    Variant GetElement(std::initializer_list<int> indices) const;
    Variant GetElement(std::span<const int> indices) const;
    // Stores value, converted to the array's element kind.
    void PutElement(const Variant& value, std::initializer_list<int> indices);
    void PutElement(const Variant& value, std::span<const int> indices);
    // The bytes of a varArray|varByte array (EVariantError for other kinds).
    // MutableBytes makes this Variant's array its own first.
    std::span<const std::uint8_t> Bytes() const;
    std::span<std::uint8_t> MutableBytes();

    // Late-bound calls on an automation object. Each argument becomes a
    // Variant; calling on anything but a dispatch raises EVariantError
    // ("Variant does not reference an automation object").
    template<typename... A>
    Variant OleFunction(const AnsiString& name, A&&... args) const
    {
        Variant list[] = {Variant(std::forward<A>(args))..., Variant()};
        return Dispatch(name, DispatchKind::Method, std::span<Variant>(list, sizeof...(A)));
    }
    template<typename... A>
    void OleProcedure(const AnsiString& name, A&&... args) const
    {
        Variant list[] = {Variant(std::forward<A>(args))..., Variant()};
        Dispatch(name, DispatchKind::Method, std::span<Variant>(list, sizeof...(A)));
    }
    template<typename... A>
    Variant OlePropertyGet(const AnsiString& name, A&&... args) const
    {
        Variant list[] = {Variant(std::forward<A>(args))..., Variant()};
        return Dispatch(name, DispatchKind::PropertyGet, std::span<Variant>(list, sizeof...(A)));
    }
    // The last argument is the value; those before it are the property's
    // indexes.
    template<typename... A>
    void OlePropertySet(const AnsiString& name, A&&... args) const
    {
        static_assert(sizeof...(A) >= 1, "OlePropertySet needs the value");
        Variant list[] = {Variant(std::forward<A>(args))...};
        Dispatch(name, DispatchKind::PropertyPut, std::span<Variant>(list, sizeof...(A)));
    }
    // The by-reference forms: what the object writes into an argument comes
    // back into the caller's Variant.
    Variant OleFunctionRef(const AnsiString& name, std::initializer_list<Variant*> args) const;
    void OleProcedureRef(const AnsiString& name, std::initializer_list<Variant*> args) const;
    // The call itself, for callers that hold their arguments in a list.
    Variant Dispatch(const AnsiString& name, DispatchKind kind, std::span<Variant> args) const;

    // Comparison: numbers numerically, texts byte by byte, a text against a
    // number as a number; Null equals only Null and orders before every other
    // value; Empty converts to 0 or ''.
    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator<(const Variant& a, const Variant& b);
    friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }
    friend bool operator>(const Variant& a, const Variant& b) { return b < a; }
    friend bool operator<=(const Variant& a, const Variant& b) { return !(b < a); }
    friend bool operator>=(const Variant& a, const Variant& b) { return !(a < b); }

    // Arithmetic. Null in, Null out; + on two texts joins them; integers stay
    // integers (widening to Int64 rather than overflowing), / always gives a
    // Double and raises EZeroDivide on zero; Date plus a number is a Date.
    friend Variant operator+(const Variant& a, const Variant& b);
    friend Variant operator-(const Variant& a, const Variant& b);
    friend Variant operator*(const Variant& a, const Variant& b);
    friend Variant operator/(const Variant& a, const Variant& b);
    Variant operator-() const;
    Variant& operator+=(const Variant& b) { return *this = *this + b; }
    Variant& operator-=(const Variant& b) { return *this = *this - b; }

    friend std::ostream& operator<<(std::ostream& os, const Variant& v);

private:
    friend struct detail::VarArrayData;
    friend Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType);
    friend Variant VarArrayCreate(std::span<const int> bounds, TVarType elementType);
    friend Variant VarArrayFromBytes(std::vector<std::uint8_t>&& bytes);
    friend std::vector<std::uint8_t> VarArrayTakeBytes(Variant&& v);
    friend Variant VarArrayOf(std::span<const Variant> values);
    friend int VarArrayDimCount(const Variant& v);
    friend int VarArrayLowBound(const Variant& v, int dim);
    friend int VarArrayHighBound(const Variant& v, int dim);
    friend void VarArrayRedim(Variant& v, int highBound);
    friend void* VarArrayLock(Variant& v);
    friend void VarArrayUnlock(Variant& v);

    friend Variant Null();
    friend Variant VarAsType(const Variant& v, TVarType type);

    // The integer value; errors name target as the kind asked for.
    std::int64_t ToInteger(TVarType target) const;
    const detail::VarArrayData& ArrayData() const;
    detail::VarArrayData& MutableArrayData();
    Variant& ElementSlot(int index);

    using Payload = std::variant<std::monostate, AnsiString, WideString, std::shared_ptr<IDispatch>,
                                 std::shared_ptr<detail::VarArrayData>>;

    TVarType m_type = varEmpty;
    union {
        std::int64_t m_int = 0; // every integer kind, Boolean (0/1), Currency (raw), varError
        double m_double;        // Single, Double, Date
    };
    // Text, the automation object or the array (shared until written).
    Payload m_ref;
};

// Assignment to one element of an array, v[i] = x; reading converts to the
// element's Variant. Valid only within the expression that made it.
class Variant::ElementRef {
public:
    ElementRef(Variant& array, int index) : m_array(&array), m_index(index) {}
    operator Variant() const { return Value(); }
    Variant Value() const;
    ElementRef& operator=(const Variant& value);
    ElementRef& operator=(const ElementRef& other) { return *this = other.Value(); }
    // An element that is itself an array.
    ElementRef operator[](int index);

    int AsInteger() const { return Value().AsInteger(); }
    std::int64_t AsInt64() const { return Value().AsInt64(); }
    double AsDouble() const { return Value().AsDouble(); }
    bool AsBoolean() const { return Value().AsBoolean(); }
    AnsiString AsString() const { return Value().AsString(); }
    TVarType VarType() const { return Value().VarType(); }

private:
    Variant* m_array;
    int m_index;
};

// The platform's factories for the two blank values, and the "parameter not
// given" marker of automation calls.
Variant Null();
Variant Unassigned();
Variant EmptyParam();

// Kind tests
TVarType VarType(const Variant& v);
bool VarIsNull(const Variant& v);
bool VarIsEmpty(const Variant& v);
// Empty, or an automation object of nothing (Null is not clear).
bool VarIsClear(const Variant& v);
bool VarIsArray(const Variant& v);
// varString or varOleStr.
bool VarIsStr(const Variant& v);
// An integer kind, Boolean, Single, Double or Currency (not Date, not text).
bool VarIsNumeric(const Variant& v);
// An integer kind or Boolean.
bool VarIsOrdinal(const Variant& v);
// Single, Double or Currency.
bool VarIsFloat(const Variant& v);
// The kind's name as the error texts show it ("Integer", "String", "Array Variant").
AnsiString VarTypeAsText(TVarType type);

// Conversions
// v as the given kind; raises EVariantError like the As... conversions.
Variant VarAsType(const Variant& v, TVarType type);
// Null and Empty give ''.
AnsiString VarToStr(const Variant& v);
AnsiString VarToStrDef(const Variant& v, const AnsiString& def);
WideString VarToWideStr(const Variant& v);
TDateTime VarToDateTime(const Variant& v);

// -1, 0 or 1, with Null and Empty (blank values) lowest and equal to each
// other; the order data sets use for indexes and look-ups. Otherwise as the
// comparison operators.
int VarCompareValue(const Variant& a, const Variant& b);

// Arrays
// bounds holds low and high for each dimension: {0, 9} or {1, 3, 1, 4}.
// Elements start as the element kind's zero (Empty for varVariant). Raises
// EVariantError ("Error creating variant or safe array") for an odd list or
// a kind arrays cannot hold.
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType);
Variant VarArrayCreate(std::span<const int> bounds, TVarType elementType);
// A one-dimensional array of varVariant from 0.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(std::span<const Variant> values);
// A varArray|varByte array from 0 holding the bytes.
Variant VarArrayFromBytes(std::vector<std::uint8_t>&& bytes);
Variant VarArrayFromBytes(std::span<const std::uint8_t> bytes);
Variant VarArrayFromBytes(std::string_view bytes);
std::string VarArrayToByteString(const Variant& v);
// The bytes of a varArray|varByte array, v left Empty: moved out when v
// alone holds the array (and it is not locked), copied otherwise. Raises
// EVariantError for any other kind.
std::vector<std::uint8_t> VarArrayTakeBytes(Variant&& v);
int VarArrayDimCount(const Variant& v); // 0 for a non-array
// dim counts from 1.
int VarArrayLowBound(const Variant& v, int dim);
int VarArrayHighBound(const Variant& v, int dim);
// Moves the high bound of the last dimension, keeping the elements that stay.
void VarArrayRedim(Variant& v, int highBound);
// The elements in place: uint8_t* for a byte array, Variant* otherwise,
// ordered with the first index running fastest. While locked the array cannot
// be redimensioned ("Variant or safe array is locked").
void* VarArrayLock(Variant& v);
void VarArrayUnlock(Variant& v);
