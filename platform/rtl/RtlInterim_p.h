#pragma once
// Private to platform/rtl: stand-ins for shared text functions that are not
// in yet.
//
// FIXME: the comparisons and quoting below stand in for the shared SysUtils
// functions (AnsiCompareText, AnsiCompareStr, AnsiQuotedStr,
// AnsiExtractQuotedStr, StrToIntDef, StrToFloat, FloatToStr) until those
// are in; switch over then.
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/CodePage.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

namespace detail::interim {

inline char Fold(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares character by character, letter case ignored first; with
// caseSensitive a remaining difference in case decides, lower case first.
inline int Compare(const std::string& a, const std::string& b, bool caseSensitive)
{
    int caseOrder = 0;
    std::size_t i = 0;
    for (; i < a.size() && i < b.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(Fold(a[i]));
        unsigned char y = static_cast<unsigned char>(Fold(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
        if (caseOrder == 0 && a[i] != b[i])
            caseOrder = a[i] >= 'a' ? -1 : 1;
        if (IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size() && i + 1 < b.size()) {
            ++i;
            if (a[i] != b[i])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
        }
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return caseSensitive ? caseOrder : 0;
}

inline AnsiString Quoted(const AnsiString& s, char quote)
{
    std::string out(1, quote);
    const std::string& in = s.str();
    for (std::size_t i = 0; i < in.size(); ++i) {
        out += in[i];
        if (IsLeadByte(static_cast<unsigned char>(in[i])) && i + 1 < in.size())
            out += in[++i];
        else if (in[i] == quote)
            out += quote;
    }
    out += quote;
    return AnsiString(std::move(out));
}

// Reads a quoted text starting at s[pos] (the quote), undoubling the quotes
// inside; pos ends past the closing quote (or at the end when none).
inline AnsiString ExtractQuoted(const std::string& s, std::size_t& pos, char quote)
{
    std::string out;
    ++pos;
    while (pos < s.size()) {
        char c = s[pos];
        if (IsLeadByte(static_cast<unsigned char>(c)) && pos + 1 < s.size()) {
            out += c;
            out += s[pos + 1];
            pos += 2;
            continue;
        }
        ++pos;
        if (c == quote) {
            if (pos < s.size() && s[pos] == quote) {
                out += quote;
                ++pos;
                continue;
            }
            break;
        }
        out += c;
    }
    return AnsiString(std::move(out));
}

// A whole 32-bit integer: blanks before it, a sign, decimal digits or '$'
// and hexadecimal digits (which may use all 32 bits).
inline std::optional<int> ParseInteger(const std::string& s)
{
    std::size_t p = 0;
    while (p < s.size() && static_cast<unsigned char>(s[p]) <= ' ')
        ++p;
    bool negative = false;
    if (p < s.size() && (s[p] == '-' || s[p] == '+'))
        negative = s[p++] == '-';
    int base = 10;
    if (p < s.size() && s[p] == '$') {
        base = 16;
        ++p;
    }
    if (p >= s.size())
        return std::nullopt;
    unsigned long long v = 0;
    auto [end, ec] = std::from_chars(s.data() + p, s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    if (base == 16 ? v > 0xFFFFFFFFull : v > (negative ? 2147483648ull : 2147483647ull))
        return std::nullopt;
    long long r = base == 16 ? static_cast<long long>(static_cast<int>(static_cast<unsigned>(v))) : static_cast<long long>(v);
    return static_cast<int>(negative ? -r : r);
}

// A floating-point text with '.' as its decimal point, blanks around allowed.
inline std::optional<double> ParseFloat(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    if (b < e && s[b] == '+')
        ++b;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data() + b, s.data() + e, v);
    if (b == e || ec != std::errc() || end != s.data() + e)
        return std::nullopt;
    return v;
}

// Fifteen significant digits, an exponent only where needed ("1E20").
inline std::string FloatText(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15G", v);
    std::string out = buffer;
    std::size_t e = out.find('E');
    if (e != std::string::npos) {
        std::string mantissa = out.substr(0, e), exponent = out.substr(e + 1);
        bool negative = exponent[0] == '-';
        exponent.erase(0, exponent.find_first_not_of("+-0"));
        out = mantissa + "E" + (negative ? "-" : "") + (exponent.empty() ? "0" : exponent);
    }
    return out;
}

} // namespace detail::interim
