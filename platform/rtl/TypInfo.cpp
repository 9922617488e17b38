#include "platform/rtl/TypInfo.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

#include <deque>
#include <map>
#include <mutex>

namespace {

// Type records made at run time live as long as the process; a deque keeps
// their addresses stable.
std::mutex g_typeMutex;
std::deque<TTypeInfo>& TypeStore()
{
    static std::deque<TTypeInfo> store;
    return store;
}

const TTypeInfo* MakeSimple(TTypeKind kind, const char* name)
{
    std::lock_guard lock(g_typeMutex);
    TypeStore().push_back(TTypeInfo{kind, name, {}, nullptr, nullptr});
    return &TypeStore().back();
}

const TPropInfo& Require(TObject* obj, const AnsiString& name)
{
    const TPropInfo* p = GetPropInfo(obj, name);
    if (!p)
        throw EPropertyError("Unknown property: '" + name + "'");
    return *p;
}

[[noreturn]] void ReadOnlyError(const TPropInfo& p)
{
    throw EPropertyError("Property " + p.Name + " is read-only");
}

[[noreturn]] void KindError(const TPropInfo& p)
{
    throw EPropertyConvertError("Invalid property type: " + (p.PropType ? p.PropType->Name : AnsiString("?")));
}

} // namespace

int TTypeInfo::EnumValue(const AnsiString& name) const
{
    for (std::size_t i = 0; i < EnumNames.size(); ++i)
        if (SameText(EnumNames[i], name))
            return static_cast<int>(i);
    return -1;
}

AnsiString TTypeInfo::EnumName(int value) const
{
    if (value < 0 || static_cast<std::size_t>(value) >= EnumNames.size())
        return AnsiString(std::to_string(value));
    return EnumNames[static_cast<std::size_t>(value)];
}

const TTypeInfo* TypeInfoInteger()
{
    static const TTypeInfo* t = MakeSimple(tkInteger, "Integer");
    return t;
}

const TTypeInfo* TypeInfoInt64()
{
    static const TTypeInfo* t = MakeSimple(tkInt64, "Int64");
    return t;
}

const TTypeInfo* TypeInfoBoolean()
{
    static const TTypeInfo* t = MakeEnumTypeInfo("Boolean", {"False", "True"});
    return t;
}

const TTypeInfo* TypeInfoChar()
{
    static const TTypeInfo* t = MakeSimple(tkChar, "Char");
    return t;
}

const TTypeInfo* TypeInfoDouble()
{
    static const TTypeInfo* t = MakeSimple(tkFloat, "Double");
    return t;
}

const TTypeInfo* TypeInfoAnsiString()
{
    static const TTypeInfo* t = MakeSimple(tkLString, "String");
    return t;
}

const TTypeInfo* TypeInfoWideString()
{
    static const TTypeInfo* t = MakeSimple(tkWString, "WideString");
    return t;
}

const TTypeInfo* TypeInfoVariant()
{
    static const TTypeInfo* t = MakeSimple(tkVariant, "Variant");
    return t;
}

const TTypeInfo* TypeInfoMethod(const char* name)
{
    // One record per event type name would need the event's type; the
    // property's own name is as good for messages.
    return MakeSimple(tkMethod, name);
}

const TTypeInfo* MakeEnumTypeInfo(const char* name, std::initializer_list<const char*> names)
{
    std::lock_guard lock(g_typeMutex);
    for (const TTypeInfo& t : TypeStore())
        if (t.Kind == tkEnumeration && t.Name == name)
            return &t;
    TTypeInfo t{tkEnumeration, name, {}, nullptr, nullptr};
    for (const char* n : names)
        t.EnumNames.emplace_back(n);
    TypeStore().push_back(std::move(t));
    return &TypeStore().back();
}

const TTypeInfo* MakeSetTypeInfo(const char* name, const TTypeInfo* element)
{
    std::lock_guard lock(g_typeMutex);
    for (const TTypeInfo& t : TypeStore())
        if (t.Kind == tkSet && t.Name == name)
            return &t;
    TypeStore().push_back(TTypeInfo{tkSet, name, element ? element->EnumNames : std::vector<AnsiString>{}, nullptr, element});
    return &TypeStore().back();
}

const TTypeInfo* ClassTypeInfo(TClass cls)
{
    std::lock_guard lock(g_typeMutex);
    static std::map<TClass, const TTypeInfo*> byClass;
    auto it = byClass.find(cls);
    if (it != byClass.end())
        return it->second;
    TypeStore().push_back(TTypeInfo{tkClass, cls->ClassName(), {}, cls, nullptr});
    return byClass[cls] = &TypeStore().back();
}

bool TPropInfo::IsWritable() const
{
    return SetOrd || SetFloat || SetStr || SetWStr || SetObj || SetMethod || SetVar;
}

TPropInfo& TPropertyRegistrar::Add(const char* name, const TTypeInfo* type)
{
    TPropInfo p;
    p.Name = name;
    p.PropType = type;
    p.Owner = m_class;
    m_out.push_back(std::move(p));
    return m_out.back();
}

const TPropInfo* GetPropInfo(const TObject* obj, const AnsiString& name)
{
    if (!obj || name.IsEmpty())
        return nullptr;
    return obj->ClassType()->FindProperty(name);
}

const TPropInfo* GetPropInfo(TClass cls, const AnsiString& name)
{
    if (!cls || name.IsEmpty())
        return nullptr;
    return cls->FindProperty(name);
}

bool IsPublishedProp(const TObject* obj, const AnsiString& name)
{
    return GetPropInfo(obj, name) != nullptr;
}

std::vector<const TPropInfo*> GetPropList(const TObject* obj)
{
    if (!obj)
        return {};
    return obj->ClassType()->Properties();
}

TTypeKind PropType(const TObject* obj, const AnsiString& name)
{
    const TPropInfo* p = GetPropInfo(obj, name);
    return p ? p->Kind() : tkUnknown;
}

std::int64_t GetOrdProp(TObject* obj, const AnsiString& name)
{
    const TPropInfo& p = Require(obj, name);
    if (!p.GetOrd)
        KindError(p);
    return p.GetOrd(obj);
}

void SetOrdProp(TObject* obj, const AnsiString& name, std::int64_t value)
{
    const TPropInfo& p = Require(obj, name);
    if (!p.GetOrd)
        KindError(p);
    if (!p.SetOrd)
        ReadOnlyError(p);
    p.SetOrd(obj, value);
}

AnsiString GetEnumProp(TObject* obj, const AnsiString& name)
{
    const TPropInfo& p = Require(obj, name);
    if (p.Kind() != tkEnumeration)
        KindError(p);
    return p.PropType->EnumName(static_cast<int>(p.GetOrd(obj)));
}

void SetEnumProp(TObject* obj, const AnsiString& name, const AnsiString& valueName)
{
    const TPropInfo& p = Require(obj, name);
    if (p.Kind() != tkEnumeration)
        KindError(p);
    int v = p.PropType->EnumValue(valueName);
    if (v < 0)
        throw EPropertyConvertError("Invalid property element: " + valueName);
    if (!p.SetOrd)
        ReadOnlyError(p);
    p.SetOrd(obj, v);
}

AnsiString GetSetProp(TObject* obj, const AnsiString& name)
{
    const TPropInfo& p = Require(obj, name);
    if (p.Kind() != tkSet)
        KindError(p);
    auto bits = static_cast<std::uint64_t>(p.GetOrd(obj));
    AnsiString out;
    for (std::size_t i = 0; i < p.PropType->EnumNames.size() && i < 64; ++i) {
        if (bits & (std::uint64_t(1) << i)) {
            if (!out.IsEmpty())
                out += ",";
            out += p.PropType->EnumNames[i];
        }
    }
    return out;
}

void SetSetProp(TObject* obj, const AnsiString& name, const AnsiString& value)
{
    const TPropInfo& p = Require(obj, name);
    if (p.Kind() != tkSet)
        KindError(p);
    std::uint64_t bits = 0;
    AnsiString rest = value;
    // Accepts "a,b" and "[a, b]".
    std::string text = rest.str();
    std::string item;
    auto flush = [&] {
        AnsiString n = AnsiString(item).Trim();
        item.clear();
        if (n.IsEmpty())
            return;
        int v = p.PropType->EnumValue(n);
        if (v < 0)
            throw EPropertyConvertError("Invalid property element: " + n);
        bits |= std::uint64_t(1) << v;
    };
    for (char c : text) {
        if (c == '[' || c == ']')
            continue;
        if (c == ',')
            flush();
        else
            item += c;
    }
    flush();
    if (!p.SetOrd)
        ReadOnlyError(p);
    p.SetOrd(obj, static_cast<std::int64_t>(bits));
}

double GetFloatProp(TObject* obj, const AnsiString& name)
{
    const TPropInfo& p = Require(obj, name);
    if (!p.GetFloat)
        KindError(p);
    return p.GetFloat(obj);
}

void SetFloatProp(TObject* obj, const AnsiString& name, double value)
{
    const TPropInfo& p = Require(obj, name);
    if (!p.GetFloat)
        KindError(p);
    if (!p.SetFloat)
        ReadOnlyError(p);
    p.SetFloat(obj, value);
}

AnsiString GetStrProp(TObject* obj, const AnsiString& name)
{
    const TPropInfo& p = Require(obj, name);
    if (p.GetStr)
        return p.GetStr(obj);
    if (p.GetWStr)
        return WideToAnsi(p.GetWStr(obj));
    KindError(p);
}

void SetStrProp(TObject* obj, const AnsiString& name, const AnsiString& value)
{
    const TPropInfo& p = Require(obj, name);
    if (p.GetStr) {
        if (!p.SetStr)
            ReadOnlyError(p);
        p.SetStr(obj, value);
        return;
    }
    if (p.GetWStr) {
        if (!p.SetWStr)
            ReadOnlyError(p);
        p.SetWStr(obj, AnsiToWide(value));
        return;
    }
    KindError(p);
}

WideString GetWideStrProp(TObject* obj, const AnsiString& name)
{
    const TPropInfo& p = Require(obj, name);
    if (p.GetWStr)
        return p.GetWStr(obj);
    if (p.GetStr)
        return AnsiToWide(p.GetStr(obj));
    KindError(p);
}

void SetWideStrProp(TObject* obj, const AnsiString& name, const WideString& value)
{
    const TPropInfo& p = Require(obj, name);
    if (p.GetWStr) {
        if (!p.SetWStr)
            ReadOnlyError(p);
        p.SetWStr(obj, value);
        return;
    }
    SetStrProp(obj, name, WideToAnsi(value));
}

TObject* GetObjectProp(TObject* obj, const AnsiString& name)
{
    const TPropInfo& p = Require(obj, name);
    if (!p.GetObj)
        KindError(p);
    return p.GetObj(obj);
}

void SetObjectProp(TObject* obj, const AnsiString& name, TObject* value)
{
    const TPropInfo& p = Require(obj, name);
    if (!p.GetObj)
        KindError(p);
    if (!p.SetObj)
        ReadOnlyError(p);
    p.SetObj(obj, value);
}

TMethod GetMethodProp(TObject* obj, const AnsiString& name)
{
    const TPropInfo& p = Require(obj, name);
    if (!p.GetMethod)
        KindError(p);
    return p.GetMethod(obj);
}

void SetMethodProp(TObject* obj, const AnsiString& name, const TMethod& value)
{
    const TPropInfo& p = Require(obj, name);
    if (!p.SetMethod)
        KindError(p);
    p.SetMethod(obj, value);
}

Variant GetVariantProp(TObject* obj, const AnsiString& name)
{
    const TPropInfo& p = Require(obj, name);
    if (p.GetVar)
        return p.GetVar(obj);
    return GetPropValue(obj, name, false);
}

void SetVariantProp(TObject* obj, const AnsiString& name, const Variant& value)
{
    const TPropInfo& p = Require(obj, name);
    if (p.GetVar) {
        if (!p.SetVar)
            ReadOnlyError(p);
        p.SetVar(obj, value);
        return;
    }
    SetPropValue(obj, name, value);
}

Variant GetPropValue(TObject* obj, const AnsiString& name, bool asText)
{
    const TPropInfo& p = Require(obj, name);
    switch (p.Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
        return Variant(static_cast<int>(p.GetOrd(obj)));
    case tkInt64:
        return Variant(static_cast<long long>(p.GetOrd(obj)));
    case tkEnumeration:
        if (p.PropType == TypeInfoBoolean())
            return Variant(p.GetOrd(obj) != 0);
        if (asText)
            return Variant(p.PropType->EnumName(static_cast<int>(p.GetOrd(obj))));
        return Variant(static_cast<int>(p.GetOrd(obj)));
    case tkSet:
        if (asText)
            return Variant(GetSetProp(obj, name));
        return Variant(static_cast<long long>(p.GetOrd(obj)));
    case tkFloat:
        return Variant(p.GetFloat(obj));
    case tkString:
    case tkLString:
        return Variant(p.GetStr(obj));
    case tkWString:
        return Variant(p.GetWStr(obj));
    case tkVariant:
        return p.GetVar(obj);
    default:
        KindError(p);
    }
}

void SetPropValue(TObject* obj, const AnsiString& name, const Variant& value)
{
    const TPropInfo& p = Require(obj, name);
    switch (p.Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkInt64:
        SetOrdProp(obj, name, value.AsInt64());
        return;
    case tkEnumeration:
        if (p.PropType == TypeInfoBoolean()) {
            SetOrdProp(obj, name, value.AsBoolean() ? 1 : 0);
        } else if (VarIsStr(value)) {
            SetEnumProp(obj, name, value.AsString());
        } else {
            SetOrdProp(obj, name, value.AsInt64());
        }
        return;
    case tkSet:
        if (VarIsStr(value))
            SetSetProp(obj, name, value.AsString());
        else
            SetOrdProp(obj, name, value.AsInt64());
        return;
    case tkFloat:
        SetFloatProp(obj, name, value.AsDouble());
        return;
    case tkString:
    case tkLString:
        SetStrProp(obj, name, value.AsString());
        return;
    case tkWString:
        SetWideStrProp(obj, name, value.AsWideString());
        return;
    case tkVariant:
        if (!p.SetVar)
            ReadOnlyError(p);
        p.SetVar(obj, value);
        return;
    default:
        KindError(p);
    }
}
