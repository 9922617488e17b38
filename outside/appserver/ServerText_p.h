#pragma once
// Conversions at the server's member boundary: the client speaks code page
// 936 (ANSI texts) or UTF-16 (wide texts) inside Variants, the database
// speaks UTF-8.

#include "outside/appserver/storage/Storage.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Variants.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace appserver::detail {

// The code page of the client's texts.
inline constexpr int kClientCodePage = 936;

// A client value as UTF-8 text: wide texts as the client's code page holds
// them, everything else through its text form in that code page. Bytes the
// code page does not define, and characters it cannot hold, are refused
// (EConvertError) rather than stored as "?".
inline std::string Utf8Of(const Variant& v)
{
    if (v.VarType() == varOleStr)
        return AnsiToWideStrict(WideToAnsiStrict(v.AsWideString(), kClientCodePage), kClientCodePage).ToUtf8();
    return AnsiToWideStrict(VarToStr(v), kClientCodePage).ToUtf8();
}

inline std::string Trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

inline AnsiString ClientText(std::string_view utf8) { return Utf8ToAnsi(utf8, kClientCodePage); }

// A stored value as the client reads it. Null reads as Empty, which the
// callers take for "" or 0 as the original's columns (never null there) gave.
inline Variant ClientValue(const SqlValue& v)
{
    switch (v.Type()) {
    case SqlType::Null: return Variant();
    case SqlType::Integer: return Variant(v.AsInt());
    case SqlType::Real: return Variant(v.AsDouble());
    case SqlType::Text: return Variant(ClientText(v.AsText()));
    case SqlType::Blob: return VarArrayFromBytes(std::span<const std::uint8_t>(v.AsBlob()));
    }
    return Variant();
}

// The elements of a one-dimensional array, or the value alone when it is no
// array.
inline std::vector<Variant> Elements(const Variant& v)
{
    std::vector<Variant> out;
    if (!v.IsArray()) {
        if (!v.IsEmpty())
            out.push_back(v);
        return out;
    }
    if (VarArrayDimCount(v) != 1)
        return out;
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
        out.push_back(v[i]);
    return out;
}

inline Variant ArrayOf(const std::vector<Variant>& values) { return VarArrayOf(std::span<const Variant>(values)); }

} // namespace appserver::detail
