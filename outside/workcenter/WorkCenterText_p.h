#pragma once
// Conversions between what the module passes (Variants holding code-page
// 936 or UTF-16 texts) and what the application server's session takes and
// gives (UTF-8 texts, stored values).

#include "outside/appserver/storage/Storage.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/Variants.h"

#include <string>
#include <vector>

namespace workcenter::detail {

// The module's texts are in this code page whatever the system's is.
inline constexpr int kModuleCodePage = 936;

inline std::string ToUtf8(const Variant& v)
{
    if (v.IsEmpty() || v.IsNull() || v.VarType() == varError)
        return {};
    if (v.VarType() == varOleStr)
        return AnsiToUtf8(WideToAnsi(v.AsWideString(), kModuleCodePage), kModuleCodePage);
    return AnsiToUtf8(VarToStr(v), kModuleCodePage);
}

inline AnsiString ToModuleText(std::string_view utf8) { return Utf8ToAnsi(utf8, kModuleCodePage); }

// A text of the module's (GB) as an interface in the code page shows it:
// in BIG5 on a 950 interface, else as it is.
AnsiString ToInterfaceText(const AnsiString& gb, TCodePage codePage);

// A stored value as the module reads it: texts in its code page, numbers as
// numbers, null as unassigned.
inline Variant ToModuleValue(const appserver::SqlValue& v)
{
    switch (v.Type()) {
    case appserver::SqlType::Null: return Variant();
    case appserver::SqlType::Integer: return Variant(v.AsInt());
    case appserver::SqlType::Real: return Variant(v.AsDouble());
    case appserver::SqlType::Text: return Variant(ToModuleText(v.AsText()));
    case appserver::SqlType::Blob: return VarArrayFromBytes(std::span<const std::uint8_t>(v.AsBlob()));
    }
    return Variant();
}

// The elements of a one-dimensional array; a single value stands for an
// array of itself, and unassigned for none.
inline std::vector<Variant> ItemsOf(const Variant& v)
{
    std::vector<Variant> items;
    if (!v.IsArray()) {
        if (!v.IsEmpty() && v.VarType() != varError)
            items.push_back(v);
        return items;
    }
    if (VarArrayDimCount(v) != 1)
        return items;
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
        items.push_back(v[i]);
    return items;
}

inline Variant ModuleRow(const appserver::SqlRow& row)
{
    std::vector<Variant> values;
    values.reserve(row.size());
    for (const appserver::SqlValue& v : row)
        values.push_back(ToModuleValue(v));
    return VarArrayOf(std::span<const Variant>(values));
}

inline Variant ModuleRows(const std::vector<appserver::SqlRow>& rows)
{
    std::vector<Variant> out;
    out.reserve(rows.size());
    for (const appserver::SqlRow& row : rows)
        out.push_back(ModuleRow(row));
    return VarArrayOf(std::span<const Variant>(out));
}

} // namespace workcenter::detail
