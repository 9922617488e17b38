#pragma once
// Published properties: properties a class registers by name, with their
// type, so code that knows an object only by its class can read and set
// them (screen settings, language files, code-page conversion of captions,
// the property helpers).
//
// A class declares its published properties in one block in its .cpp:
//
//   void TEdit::DeclareProperties(TPropertyRegistrar& r)
//   {
//       auto p = r.For<TEdit>();
//       p.String("Text", &TEdit::Text, &TEdit::SetText);
//       p.Boolean("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly);
//       p.Enum("CharCase", TypeInfoTEditCharCase(), &TEdit::CharCase, &TEdit::SetCharCase);
//       p.Class("Font", &TEdit::Font, &TEdit::SetFont);
//       p.Event("OnChange", &TEdit::OnChange);
//   }
//
// and GetStrProp(edit, "text"), SetOrdProp(edit, "ReadOnly", 1) and
// GetMethodProp(edit, "OnChange") reach them; names ignore letter case.
// A property without a setter is read-only (setting it raises
// EPropertyError).

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration, // also Boolean (names "False", "True")
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,     // AnsiString properties report this kind
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
};

// The type of a published property: its kind and name, the names of an
// enumeration's values (or of a set's elements), the class of a class-typed
// property.
struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    AnsiString Name;
    std::vector<AnsiString> EnumNames;
    TClass ClassType = nullptr;
    const TTypeInfo* ElementType = nullptr; // for sets

    // The value's index for an enumeration name (letter case ignored), -1 when none.
    int EnumValue(const AnsiString& name) const;
    AnsiString EnumName(int value) const;
};

// Standard types.
const TTypeInfo* TypeInfoInteger();
const TTypeInfo* TypeInfoInt64();
const TTypeInfo* TypeInfoBoolean();
const TTypeInfo* TypeInfoChar();
const TTypeInfo* TypeInfoDouble();
const TTypeInfo* TypeInfoAnsiString();
const TTypeInfo* TypeInfoWideString();
const TTypeInfo* TypeInfoVariant();
const TTypeInfo* TypeInfoMethod(const char* name);
// Makes (once, kept for the life of the process) the type of an enumeration
// or a set of one.
const TTypeInfo* MakeEnumTypeInfo(const char* name, std::initializer_list<const char*> names);
const TTypeInfo* MakeSetTypeInfo(const char* name, const TTypeInfo* element);
const TTypeInfo* ClassTypeInfo(TClass cls);

// Declares a function returning the type of an enumeration:
//   KW_ENUM_TYPEINFO(TAlign, alNone, alTop, alBottom) -> TypeInfoTAlign()
#define KW_ENUM_TYPEINFO(Type, ...) \
    inline const TTypeInfo* TypeInfo##Type() { return MakeEnumTypeInfo(#Type, {KW_ENUM_NAMES(__VA_ARGS__)}); }
#define KW_ENUM_NAME_1(a) #a
#define KW_ENUM_NAMES(...) KW_ENUM_STRINGIFY_EACH(__VA_ARGS__)
#define KW_ENUM_STRINGIFY_EACH(...) KW_FOR_EACH(KW_ENUM_NAME_1, __VA_ARGS__)
#define KW_PARENS ()
#define KW_EXPAND(...) KW_EXPAND4(KW_EXPAND4(KW_EXPAND4(KW_EXPAND4(__VA_ARGS__))))
#define KW_EXPAND4(...) KW_EXPAND3(KW_EXPAND3(KW_EXPAND3(KW_EXPAND3(__VA_ARGS__))))
#define KW_EXPAND3(...) KW_EXPAND2(KW_EXPAND2(KW_EXPAND2(KW_EXPAND2(__VA_ARGS__))))
#define KW_EXPAND2(...) __VA_ARGS__
#define KW_FOR_EACH(macro, ...) __VA_OPT__(KW_EXPAND(KW_FOR_EACH_HELPER(macro, __VA_ARGS__)))
#define KW_FOR_EACH_HELPER(macro, a1, ...) macro(a1) __VA_OPT__(, KW_FOR_EACH_AGAIN KW_PARENS(macro, __VA_ARGS__))
#define KW_FOR_EACH_AGAIN() KW_FOR_EACH_HELPER

// The class library's own enumerations that published properties take.
KW_ENUM_TYPEINFO(TAlignment, taLeftJustify, taRightJustify, taCenter)

// One published property. The accessors work on the object as TObject*;
// only those of the property's kind are set.
struct TPropInfo {
    AnsiString Name;
    const TTypeInfo* PropType = nullptr;
    TClass Owner = nullptr;       // the class that declared it
    bool HasDefault = false;      // the stored-default rule of the layout
    std::int64_t Default = 0;

    std::function<std::int64_t(TObject*)> GetOrd;  // integer, char, enumeration, Boolean, set bits
    std::function<void(TObject*, std::int64_t)> SetOrd;
    std::function<double(TObject*)> GetFloat;
    std::function<void(TObject*, double)> SetFloat;
    std::function<AnsiString(TObject*)> GetStr;
    std::function<void(TObject*, const AnsiString&)> SetStr;
    std::function<WideString(TObject*)> GetWStr;
    std::function<void(TObject*, const WideString&)> SetWStr;
    std::function<TObject*(TObject*)> GetObj;
    std::function<void(TObject*, TObject*)> SetObj;
    std::function<TMethod(TObject*)> GetMethod;
    std::function<void(TObject*, const TMethod&)> SetMethod;
    std::function<Variant(TObject*)> GetVar;
    std::function<void(TObject*, const Variant&)> SetVar;

    bool IsWritable() const;
    TTypeKind Kind() const { return PropType ? PropType->Kind : tkUnknown; }
};

// Collects the published properties of one class.
class TPropertyRegistrar {
public:
    explicit TPropertyRegistrar(TClass cls, std::vector<TPropInfo>& out) : m_class(cls), m_out(out) {}

    template<typename C>
    class For_ {
    public:
        explicit For_(TPropertyRegistrar& r) : m_r(r) {}

        template<typename G, typename S = std::nullptr_t>
        For_& Integer(const char* name, G get, S set = nullptr)
        {
            return Ordinal(name, TypeInfoInteger(), get, set);
        }
        template<typename G, typename S = std::nullptr_t>
        For_& Boolean(const char* name, G get, S set = nullptr)
        {
            return Ordinal(name, TypeInfoBoolean(), get, set);
        }
        template<typename G, typename S = std::nullptr_t>
        For_& Enum(const char* name, const TTypeInfo* type, G get, S set = nullptr)
        {
            return Ordinal(name, type, get, set);
        }
        // A set property given as its TSet type.
        template<typename G, typename S = std::nullptr_t>
        For_& Set(const char* name, const TTypeInfo* type, G get, S set = nullptr)
        {
            TPropInfo& p = m_r.Add(name, type);
            p.GetOrd = [get](TObject* o) { return static_cast<std::int64_t>((static_cast<C*>(o)->*get)().Bits()); };
            if constexpr (!std::is_null_pointer_v<S>) {
                using SetT = std::decay_t<decltype((std::declval<C*>()->*get)())>;
                p.SetOrd = [set](TObject* o, std::int64_t v) {
                    (static_cast<C*>(o)->*set)(SetT::FromBits(static_cast<std::uint64_t>(v)));
                };
            }
            return *this;
        }
        template<typename G, typename S = std::nullptr_t>
        For_& Ordinal(const char* name, const TTypeInfo* type, G get, S set = nullptr)
        {
            TPropInfo& p = m_r.Add(name, type);
            p.GetOrd = [get](TObject* o) { return static_cast<std::int64_t>((static_cast<C*>(o)->*get)()); };
            if constexpr (!std::is_null_pointer_v<S>) {
                using T = std::decay_t<decltype((std::declval<C*>()->*get)())>;
                p.SetOrd = [set](TObject* o, std::int64_t v) { (static_cast<C*>(o)->*set)(static_cast<T>(v)); };
            }
            return *this;
        }
        template<typename G, typename S = std::nullptr_t>
        For_& Float(const char* name, G get, S set = nullptr)
        {
            TPropInfo& p = m_r.Add(name, TypeInfoDouble());
            p.GetFloat = [get](TObject* o) { return static_cast<double>((static_cast<C*>(o)->*get)()); };
            if constexpr (!std::is_null_pointer_v<S>)
                p.SetFloat = [set](TObject* o, double v) { (static_cast<C*>(o)->*set)(v); };
            return *this;
        }
        template<typename G, typename S = std::nullptr_t>
        For_& String(const char* name, G get, S set = nullptr)
        {
            TPropInfo& p = m_r.Add(name, TypeInfoAnsiString());
            p.GetStr = [get](TObject* o) { return AnsiString((static_cast<C*>(o)->*get)()); };
            if constexpr (!std::is_null_pointer_v<S>)
                p.SetStr = [set](TObject* o, const AnsiString& v) { (static_cast<C*>(o)->*set)(v); };
            return *this;
        }
        template<typename G, typename S = std::nullptr_t>
        For_& Wide(const char* name, G get, S set = nullptr)
        {
            TPropInfo& p = m_r.Add(name, TypeInfoWideString());
            p.GetWStr = [get](TObject* o) { return WideString((static_cast<C*>(o)->*get)()); };
            if constexpr (!std::is_null_pointer_v<S>)
                p.SetWStr = [set](TObject* o, const WideString& v) { (static_cast<C*>(o)->*set)(v); };
            return *this;
        }
        // A property holding an object (TFont, TStrings, a data source...).
        // The class for its type is taken from the getter's return type.
        template<typename G, typename S = std::nullptr_t>
        For_& Class(const char* name, G get, S set = nullptr)
        {
            using P = std::remove_pointer_t<std::decay_t<decltype((std::declval<C*>()->*get)())>>;
            TPropInfo& p = m_r.Add(name, ClassTypeInfo(P::StaticClass()));
            p.GetObj = [get](TObject* o) -> TObject* { return (static_cast<C*>(o)->*get)(); };
            if constexpr (!std::is_null_pointer_v<S>) {
                p.SetObj = [set](TObject* o, TObject* v) {
                    if (v && !v->InheritsFrom(P::StaticClass()))
                        throw EPropertyConvertError("Invalid property value");
                    (static_cast<C*>(o)->*set)(static_cast<P*>(v));
                };
            }
            return *this;
        }
        // An event held in a public TEvent<...> member.
        template<typename E>
        For_& Event(const char* name, E C::*member)
        {
            TPropInfo& p = m_r.Add(name, TypeInfoMethod(name));
            p.GetMethod = [member](TObject* o) { return (static_cast<C*>(o)->*member).Method(); };
            p.SetMethod = [member](TObject* o, const TMethod& m) { static_cast<C*>(o)->*member = E(m); };
            return *this;
        }
        // A property whose value is a Variant.
        template<typename G, typename S = std::nullptr_t>
        For_& VariantProp(const char* name, G get, S set = nullptr)
        {
            TPropInfo& p = m_r.Add(name, TypeInfoVariant());
            p.GetVar = [get](TObject* o) { return Variant((static_cast<C*>(o)->*get)()); };
            if constexpr (!std::is_null_pointer_v<S>)
                p.SetVar = [set](TObject* o, const Variant& v) { (static_cast<C*>(o)->*set)(v); };
            return *this;
        }

        // The layout's default for the last declared ordinal property.
        For_& Default(std::int64_t value)
        {
            m_r.Last().HasDefault = true;
            m_r.Last().Default = value;
            return *this;
        }

    private:
        TPropertyRegistrar& m_r;
    };

    template<typename C>
    For_<C> For() { return For_<C>(*this); }

    TPropInfo& Add(const char* name, const TTypeInfo* type);
    TPropInfo& Last() { return m_out.back(); }

private:
    TClass m_class;
    std::vector<TPropInfo>& m_out;
};

// Look-up by name, letter case ignored; nullptr when the object is absent or
// has no such published property.
const TPropInfo* GetPropInfo(const TObject* obj, const AnsiString& name);
const TPropInfo* GetPropInfo(TClass cls, const AnsiString& name);
bool IsPublishedProp(const TObject* obj, const AnsiString& name);
std::vector<const TPropInfo*> GetPropList(const TObject* obj);
TTypeKind PropType(const TObject* obj, const AnsiString& name);

// Typed access. A missing property raises EPropertyError ("Unknown property:
// 'X'"); setting one without a setter raises EPropertyError too; a kind that
// does not fit raises EPropertyConvertError.
std::int64_t GetOrdProp(TObject* obj, const AnsiString& name);
void SetOrdProp(TObject* obj, const AnsiString& name, std::int64_t value);
AnsiString GetEnumProp(TObject* obj, const AnsiString& name);
void SetEnumProp(TObject* obj, const AnsiString& name, const AnsiString& valueName);
AnsiString GetSetProp(TObject* obj, const AnsiString& name);   // "fsBold,fsItalic"
void SetSetProp(TObject* obj, const AnsiString& name, const AnsiString& value);
double GetFloatProp(TObject* obj, const AnsiString& name);
void SetFloatProp(TObject* obj, const AnsiString& name, double value);
AnsiString GetStrProp(TObject* obj, const AnsiString& name);
void SetStrProp(TObject* obj, const AnsiString& name, const AnsiString& value);
WideString GetWideStrProp(TObject* obj, const AnsiString& name);
void SetWideStrProp(TObject* obj, const AnsiString& name, const WideString& value);
TObject* GetObjectProp(TObject* obj, const AnsiString& name);
void SetObjectProp(TObject* obj, const AnsiString& name, TObject* value);
TMethod GetMethodProp(TObject* obj, const AnsiString& name);
void SetMethodProp(TObject* obj, const AnsiString& name, const TMethod& value);
Variant GetVariantProp(TObject* obj, const AnsiString& name);
void SetVariantProp(TObject* obj, const AnsiString& name, const Variant& value);

// Any property as a Variant: ordinals as integers (enumerations as their
// names when asText is set, Booleans as Booleans), texts as texts, floats as
// doubles. Class and method properties raise EPropertyConvertError.
Variant GetPropValue(TObject* obj, const AnsiString& name, bool asText = true);
// Sets any simple property from a Variant, converting it to the property's
// kind (an enumeration from its name or its number, a set from its text).
void SetPropValue(TObject* obj, const AnsiString& name, const Variant& value);
