/*
 * Converts between text and numbers, lays values out by format and picture strings, and compares,
 * edits, quotes and splits byte strings and paths. Floating output shares one decimal form:
 * ToDecimal turns a double into digits, RoundDecimal rounds those digits, and FloatToStrF or
 * FormatFloat places them with the separators of the TFormatSettings passed in. Format reads its
 * directives with a Formatter, which hands floating arguments to FloatToStrF. Parsing rests on Try
 * functions that report failure by returning false; the plain StrTo forms turn that into
 * EConvertError and the Def forms into a default.
 */
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/CodePage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void InvalidInteger(const AnsiString& s)
{
    throw EConvertError("'" + s + "' is not a valid integer value");
}

[[noreturn]] void InvalidFloat(const AnsiString& s)
{
    throw EConvertError("'" + s + "' is not a valid floating point value");
}

bool IsBlank(char c)
{
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise compare as
    // negative and be trimmed as a blank. Control characters count as blanks too.
    return static_cast<unsigned char>(c) <= ' ';
}

char ToUpperAscii(char c)
{
    // Bytes outside a to z come back unchanged, so bytes above 127 are left as they are.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char ToLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A number as decimal digits: value = 0.d1d2d3... x 10^Exponent. Digits has
// no trailing zeros; zero has no digits.
struct Decimal {
    bool Negative = false;
    std::string Digits;
    // Counts the digits before the point: 123.45 is "12345" with Exponent 3, and 0.05 is "5" with
    // Exponent -1.
    int Exponent = 0;
    bool IsZero() const { return Digits.empty(); }
};

// Restores the form the other helpers rely on after digits were added or cut. A value left without
// digits becomes plain zero, with Exponent 0 and no sign, so a negative number rounded away does
// not keep its minus.
void StripTrailingZeros(Decimal& d)
{
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Digits.empty()) {
        d.Exponent = 0;
        d.Negative = false;
    }
}

void RoundDecimal(Decimal& d, int decimals);

// The value rounded to precision significant digits. The digits are first
// taken exactly to 17 places and then rounded as decimal digits, halves away
// from zero, so 2.675 (held as 2.67499999999999982) shows as 2.675 at 15
// digits and then 2.68 at two decimals, as the platform writes it.
Decimal ToDecimal(double v, int precision)
{
    // With 17 or 18 nothing more is rounded, since only 17 digits are read from the double.
    precision = std::clamp(precision, 1, 18);
    Decimal d;
    char buf[64];
    // One digit before the point and 16 after it make 17 significant digits. 2.675 comes out as
    // 2.6749999999999998e+00, whose sixteenth digit is a 9, so rounding to 15 carries up to 2675.
    std::snprintf(buf, sizeof buf, "%.16e", v);
    const char* p = buf;
    if (*p == '-') {
        d.Negative = true;
        ++p;
    }
    // Keeps the digits alone. Whatever character stands as the decimal point is skipped, so the C
    // locale in force does not matter.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.Digits += *p;
    // The printed exponent belongs to d.ddd, while Exponent belongs to 0.dddd, hence one more:
    // 2.5e+00 is "25" with Exponent 1.
    if (*p == 'e')
        d.Exponent = std::atoi(p + 1) + 1;
    StripTrailingZeros(d);
    // RoundDecimal adds Exponent back to its argument, so exactly precision digits are kept
    // wherever the point stands.
    RoundDecimal(d, precision - d.Exponent);
    return d;
}

// Rounds to the given number of decimals, halves away from zero.
void RoundDecimal(Decimal& d, int decimals)
{
    if (d.IsZero())
        return;
    // The number of leading digits that survive. 123.456 has Exponent 3, so two decimals keep 5
    // digits; 0.004 has Exponent -2, so two decimals keep none and its 4 decides the rounding.
    int keep = d.Exponent + decimals;
    if (keep >= static_cast<int>(d.Digits.size()))
        return;
    // The first digit lies more than one place beyond the last one kept, so the value is below a
    // tenth of a unit there and rounds to zero.
    if (keep < 0) {
        d.Digits.clear();
        StripTrailingZeros(d);
        return;
    }
    bool up = d.Digits[static_cast<std::size_t>(keep)] >= '5';
    d.Digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        // Carries the extra unit leftwards: each 9 turns into 0 and the first digit that is not 9
        // takes it.
        int i = keep - 1;
        for (; i >= 0; --i) {
            char& c = d.Digits[static_cast<std::size_t>(i)];
            if (c == '9') {
                c = '0';
            } else {
                ++c;
                break;
            }
        }
        // The carry ran out of digits, or none were kept. 9.99 at one decimal goes from "99" to
        // "00" and then "100" with Exponent 2, which is 10; 0.5 at no decimals goes from "" to "1"
        // with Exponent 1.
        if (i < 0) {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    StripTrailingZeros(d);
}

// The digits before the decimal point ("" for a value below 1).
std::string IntegerDigits(const Decimal& d)
{
    if (d.Exponent <= 0)
        return {};
    std::string s = d.Digits.substr(0, std::min<std::size_t>(d.Digits.size(), static_cast<std::size_t>(d.Exponent)));
    // Puts back the zeros that stripping removed: "15" with Exponent 4 gives "1500".
    s.resize(static_cast<std::size_t>(d.Exponent), '0');
    return s;
}

// The digits after the decimal point, exactly count of them.
std::string FractionDigits(const Decimal& d, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        // Position of this decimal within Digits. It is negative for the zeros right after the
        // point, so 0.05 ("5", Exponent -1) gives "05" for two decimals; past the last digit it
        // gives zeros as well.
        int at = d.Exponent + i;
        s += at >= 0 && at < static_cast<int>(d.Digits.size()) ? d.Digits[static_cast<std::size_t>(at)] : '0';
    }
    return s;
}

std::string Group(const std::string& digits, char separator)
{
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[static_cast<std::size_t>(i)];
        // Groups are counted from the right end, so the separator follows a digit when a multiple
        // of three remain: 1234567 breaks after the 1 and after the 4. A zero separator turns
        // grouping off.
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0 && separator)
            out += separator;
    }
    return out;
}

std::string ExponentText(int exponent, bool plus, int minDigits)
{
    // The minimum width applies to the digits without the sign: 5 with plus and three digits gives
    // "+005". A longer exponent is never cut.
    std::string digits = std::to_string(std::abs(exponent));
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    return (exponent < 0 ? "-" : plus ? "+" : "") + digits;
}

std::string Scientific(const Decimal& d, int mantissaDigits, bool trim, bool plus, int expDigits, char decimalSep)
{
    std::string m = d.Digits.empty() ? "0" : d.Digits;
    // Without trim the mantissa is filled with zeros up to mantissaDigits. It is not shortened
    // here, so the digits must already be rounded to that count.
    if (!trim && static_cast<int>(m.size()) < mantissaDigits)
        m.resize(static_cast<std::size_t>(mantissaDigits), '0');
    std::string out = d.Negative ? "-" : "";
    out += m[0];
    if (m.size() > 1) {
        out += decimalSep;
        out += m.substr(1);
    }
    out += 'E';
    // Exponent belongs to 0.ddd and the text shows d.dd, hence one less. Zero is written with
    // exponent 0.
    out += ExponentText(d.IsZero() ? 0 : d.Exponent - 1, plus, expDigits);
    return out;
}

std::string NonFinite(double v)
{
    if (std::isnan(v))
        return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// A fixed-point text of the magnitude of d, digits decimals, optionally grouped.
std::string FixedMagnitude(Decimal d, int digits, char thousands, char decimalSep)
{
    // Works on its own copy of d, so the caller's digits stay unrounded. The sign is left to the
    // caller, because currency layouts may place it after the amount or write parentheses.
    RoundDecimal(d, digits);
    std::string intPart = IntegerDigits(d);
    // A value below 1 has no integer digits but is still written with a leading zero, as in 0.50.
    if (intPart.empty())
        intPart = "0";
    std::string out = thousands ? Group(intPart, thousands) : intPart;
    if (digits > 0) {
        out += decimalSep;
        out += FractionDigits(d, digits);
    }
    return out;
}

// Joins the unsigned amount text with the currency symbol. The two settings number the
// arrangements separately for positive and negative amounts; a number without a case of its own
// uses the default.
std::string CurrencyLayout(const std::string& amount, bool negative, const TFormatSettings& fs)
{
    const std::string& c = fs.CurrencyString.str();
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 1: return amount + c;
        case 2: return c + " " + amount;
        case 3: return amount + " " + c;
        default: return c + amount;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0: return "(" + c + amount + ")";
    case 1: return "-" + c + amount;
    case 3: return c + amount + "-";
    case 4: return "(" + amount + c + ")";
    case 5: return "-" + amount + c;
    case 6: return amount + "-" + c;
    case 7: return amount + c + "-";
    case 8: return "-" + amount + " " + c;
    case 9: return "-" + c + " " + amount;
    case 10: return amount + " " + c + "-";
    case 11: return c + " " + amount + "-";
    case 12: return c + " -" + amount;
    case 13: return amount + "- " + c;
    case 14: return "(" + c + " " + amount + ")";
    case 15: return "(" + amount + " " + c + ")";
    default: return c + "-" + amount;
    }
}

// Shared parser of the integer functions: leading spaces, an optional sign, then decimal digits or
// hexadecimal after $ or 0x. The whole remaining text must be digits, so trailing blanks fail, and
// value is written only on success.
bool ParseInt64(const AnsiString& text, std::int64_t& value)
{
    const std::string& s = text.str();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Nothing after the sign or prefix, as in "-" or "$", is not a number.
    if (i >= s.size())
        return false;
    std::uint64_t magnitude = 0;
    // Reading into an unsigned type makes from_chars refuse a second minus sign, so "--5" and
    // "$-5" fail. It also reports digits that do not fit in 64 bits.
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    if (base == 16) {
        // Hexadecimal spells the bits, so $FFFFFFFFFFFFFFFF is -1.
        value = static_cast<std::int64_t>(magnitude);
        if (negative)
            value = -value;
        return true;
    }
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative range reaches one further than the positive, so -9223372036854775808 passes
    // while 9223372036854775808 does not.
    if (magnitude > limit + (negative ? 1 : 0))
        return false;
    // The negation is done in unsigned arithmetic, because the magnitude of the lowest value has
    // no positive Int64 counterpart.
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

} // namespace

// Integers

AnsiString IntToStr(std::int64_t value)
{
    return AnsiString(std::to_string(value));
}

AnsiString IntToHex(std::int64_t value, int digits)
{
    char buf[32];
    // Negative values show their two's complement bits, so -1 gives sixteen F digits. The digits
    // argument is only a minimum: 255 with 4 gives "00FF".
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
    std::string s = buf;
    if (static_cast<int>(s.size()) < digits)
        s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
    return AnsiString(std::move(s));
}

bool TryStrToInt64(const AnsiString& s, std::int64_t& value)
{
    return ParseInt64(s, value);
}

bool TryStrToInt(const AnsiString& s, int& value)
{
    std::int64_t v = 0;
    if (!ParseInt64(s, v))
        return false;
    // Hexadecimal of eight digits spells the bits of an Integer.
    bool hex = s.str().find_first_of("$xX") != std::string::npos;
    // $FFFFFFFF is read as 4294967295 and becomes -1 here. The same number written in decimal
    // skips this step and fails the range check below.
    if (hex && v >= 0 && v <= 0xFFFFFFFFLL)
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    // The caller's variable is written only once all checks have passed, so a failed conversion
    // leaves it untouched.
    value = static_cast<int>(v);
    return true;
}

int StrToInt(const AnsiString& s)
{
    int v = 0;
    if (!TryStrToInt(s, v))
        InvalidInteger(s);
    return v;
}

std::int64_t StrToInt64(const AnsiString& s)
{
    std::int64_t v = 0;
    if (!TryStrToInt64(s, v))
        InvalidInteger(s);
    return v;
}

int StrToIntDef(const AnsiString& s, int def)
{
    int v = 0;
    return TryStrToInt(s, v) ? v : def;
}

std::int64_t StrToInt64Def(const AnsiString& s, std::int64_t def)
{
    std::int64_t v = 0;
    return TryStrToInt64(s, v) ? v : def;
}

// Floating point

bool TryStrToFloat(const AnsiString& text, double& value, const TFormatSettings& fs)
{
    const std::string& s = text.str();
    std::size_t i = 0, n = s.size();
    // Blanks are dropped at both ends, unlike in the integer parser, which skips only leading
    // spaces.
    while (i < n && IsBlank(s[i]))
        ++i;
    while (n > i && IsBlank(s[n - 1]))
        --n;
    // Built up because from_chars knows only '.' as the decimal point, whatever
    // fs.DecimalSeparator is. With a comma as the separator "1,5" becomes "1.5", while "1.5" is
    // refused at the check for leftover characters.
    std::string c; // the number in the C locale's spelling
    if (i < n && (s[i] == '-' || s[i] == '+'))
        c += s[i++];
    bool digits = false;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        c += s[i++];
        digits = true;
    }
    if (i < n && s[i] == fs.DecimalSeparator) {
        c += '.';
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            c += s[i++];
            digits = true;
        }
    }
    // One digit on either side of the separator is enough, so "5." and ".5" pass but a lone
    // separator or sign does not.
    if (!digits)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        c += 'e';
        ++i;
        if (i < n && (s[i] == '-' || s[i] == '+'))
            c += s[i++];
        bool expDigits = false;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            c += s[i++];
            expDigits = true;
        }
        if (!expDigits)
            return false;
    }
    if (i != n)
        return false;
    const char* first = c.data();
    // from_chars accepts a leading minus but not a leading plus, so the plus is stepped over. A
    // plus within the exponent is fine.
    if (*first == '+')
        ++first;
    double v = 0;
    auto [end, ec] = std::from_chars(first, c.data() + c.size(), v);
    // Numbers outside the range of a double are reported as failure instead of becoming infinity
    // or zero, and value keeps its old content.
    if (ec != std::errc() || end != c.data() + c.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double StrToFloat(const AnsiString& s, const TFormatSettings& fs)
{
    double v = 0;
    if (!TryStrToFloat(s, v, fs))
        InvalidFloat(s);
    return v;
}

double StrToFloatDef(const AnsiString& s, double def, const TFormatSettings& fs)
{
    double v = 0;
    return TryStrToFloat(s, v, fs) ? v : def;
}

AnsiString FloatToStr(double value, const TFormatSettings& fs)
{
    // At most fifteen significant digits, so 0.1 shows as 0.1 and not with the tail of its binary
    // form.
    return FloatToStrF(value, ffGeneral, 15, 0, fs);
}

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs)
{
    // Infinity and NaN have no digits to lay out, so ToDecimal must not see them.
    if (!std::isfinite(value))
        return AnsiString(NonFinite(value));
    precision = std::clamp(precision, 1, 18);
    Decimal d = ToDecimal(value, precision);
    const char sep = fs.DecimalSeparator;
    // The general form, also the fallback of the fixed forms for numbers too
    // large for their precision. Scientific below 0.0001.
    auto general = [&] {
        if (d.IsZero())
            return std::string("0");
        // The digits argument serves here as the least number of exponent digits. 0.0001 has
        // Exponent -3 and is still written out; 0.00001 has -4 and becomes 1E-5.
        if (d.Exponent > precision || d.Exponent < -3)
            return Scientific(d, 1, true, false, std::clamp(digits, 0, 4), sep);
        std::string out = d.Negative ? "-" : "";
        std::string intPart = IntegerDigits(d);
        out += intPart.empty() ? "0" : intPart;
        // More digits than integer places means there are decimals. With a negative Exponent the
        // subtraction also counts the zeros after the point: 0.05 needs 1 - (-1) = 2.
        if (static_cast<int>(d.Digits.size()) > d.Exponent) {
            out += sep;
            out += FractionDigits(d, static_cast<int>(d.Digits.size()) - d.Exponent);
        }
        return out;
    };
    switch (format) {
    case ffGeneral:
        return AnsiString(general());
    case ffExponent:
        return AnsiString(Scientific(d, precision, false, true, std::clamp(digits, 0, 4), sep));
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        // More integer places than known digits would have to be filled with invented zeros, so
        // the scientific form is used instead.
        if (d.Exponent > precision)
            return AnsiString(general());
        digits = std::clamp(digits, 0, 18);
        bool negative = d.Negative;
        Decimal rounded = d;
        RoundDecimal(rounded, digits);
        // The sign is settled after rounding, so -0.001 at two decimals shows as 0.00 and a
        // currency amount does not get the negative layout for nothing.
        negative = negative && !rounded.IsZero();
        std::string amount = FixedMagnitude(d, digits, format == ffFixed ? '\0' : fs.ThousandSeparator, sep);
        if (format == ffCurrency)
            return AnsiString(CurrencyLayout(amount, negative, fs));
        return AnsiString((negative ? "-" : "") + amount);
    }
    }
    return AnsiString(general());
}

namespace {

// One section of a picture format, as FormatFloat reads it.
struct Picture {
    int IntPlaces = 0;  // 0 and # before the decimal point
    int MinInt = 0;     // places from the first 0 on
    int Decimals = 0;   // 0 and # after the point
    int MinDecimals = 0; // up to the last 0 after the point
    bool Thousands = false;
    bool Scientific = false;
    bool ExpPlus = false;
    int ExpDigits = 0;
};

// Splits at semicolons outside quotes. The quote marks stay in the sections, because Analyse and
// ApplyPicture track them again. At least one section comes back, even for an empty format.
std::vector<std::string> SplitSections(const std::string& format)
{
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : format) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// Reads the places of a section in advance, since ApplyPicture must know the totals before it
// writes the first digit. "#,##0.0#" gives IntPlaces 4, MinInt 1, Decimals 2, MinDecimals 1 and
// Thousands.
Picture Analyse(const std::string& section)
{
    Picture p;
    bool afterPoint = false;
    int firstZero = -1;
    char quote = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        // Stops once the exponent mark is found, so that its zeros are not counted as places of
        // the number.
        if (p.Scientific)
            break;
        switch (c) {
        case '"':
        case '\'':
            quote = c;
            break;
        case '0':
        case '#':
            if (afterPoint) {
                ++p.Decimals;
                if (c == '0')
                    p.MinDecimals = p.Decimals;
            } else {
                if (c == '0' && firstZero < 0)
                    firstZero = p.IntPlaces;
                ++p.IntPlaces;
            }
            break;
        case '.':
            afterPoint = true;
            break;
        case ',':
            p.Thousands = true;
            break;
        case 'E':
        case 'e':
            // E is an exponent mark only with a sign after it; otherwise it is literal text, and
            // ApplyPicture makes the same test.
            if (i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-')) {
                p.Scientific = true;
                p.ExpPlus = section[i + 1] == '+';
                for (std::size_t j = i + 2; j < section.size() && section[j] == '0'; ++j)
                    ++p.ExpDigits;
            }
            break;
        default:
            break;
        }
    }
    // Each place from the first 0 to the point must show a digit, even where it is written as #:
    // "#0#" needs two.
    p.MinInt = firstZero < 0 ? 0 : p.IntPlaces - firstZero;
    return p;
}

// Writes the magnitude of d through the section's picture.
std::string ApplyPicture(const std::string& section, const Picture& p, const Decimal& value, const TFormatSettings& fs)
{
    Decimal d = value;
    int exponent = 0;
    if (p.Scientific && !d.IsZero()) {
        int intPlaces = std::max(p.IntPlaces, 1);
        // Moves the point so that the mantissa fills the integer places. 1234.5 in "0.00E+00" has
        // Exponent 4 and one place, so exponent is 3, the mantissa 1.2345, and the text 1.23E+03.
        exponent = d.Exponent - intPlaces;
        d.Exponent = intPlaces;
    }
    RoundDecimal(d, p.Decimals);
    if (p.Scientific && d.Exponent > std::max(p.IntPlaces, 1)) {
        // Rounding carried into a new digit (9.99E+0 -> 1.00E+1).
        ++exponent;
        --d.Exponent;
    }
    // Stays empty for a value below 1 unless the picture holds a 0: 0.5 gives ".5" in "#.##" and
    // "0.5" in "0.##".
    std::string intDigits = IntegerDigits(d);
    if (static_cast<int>(intDigits.size()) < p.MinInt)
        intDigits.insert(0, static_cast<std::size_t>(p.MinInt - static_cast<int>(intDigits.size())), '0');
    std::string frac = FractionDigits(d, p.Decimals);
    int fracLen = static_cast<int>(frac.size());
    // Drops trailing zeros that stand at # places only: 1.5 in "0.0#" has the decimals "50" and
    // shows "5".
    while (fracLen > p.MinDecimals && frac[static_cast<std::size_t>(fracLen - 1)] == '0')
        --fracLen;

    std::string out;
    const int total = static_cast<int>(intDigits.size());
    int placesSeen = 0, emitted = 0, decimalsSeen = 0;
    bool afterPoint = false;
    auto emitDigit = [&](int index) {
        out += intDigits[static_cast<std::size_t>(index)];
        int left = total - 1 - index;
        // The separator depends on how many digits remain, not on where the comma stands in the
        // picture.
        if (p.Thousands && left > 0 && left % 3 == 0)
            out += fs.ThousandSeparator;
    };
    char quote = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        switch (c) {
        case '"':
        case '\'':
            quote = c;
            break;
        case '0':
        case '#':
            if (!afterPoint) {
                ++placesSeen;
                // The first place takes every digit the picture has no room for.
                int upTo = total - (p.IntPlaces - placesSeen);
                while (emitted < upTo)
                    emitDigit(emitted++);
            } else {
                if (decimalsSeen < fracLen)
                    out += frac[static_cast<std::size_t>(decimalsSeen)];
                ++decimalsSeen;
            }
            break;
        case '.':
            if (!afterPoint) {
                afterPoint = true;
                // A picture such as ".00" has no integer places, so the integer digits are written
                // here, ahead of the separator.
                while (emitted < total)
                    emitDigit(emitted++);
                // The separator disappears along with the decimals: 5 in "0.##" is "5".
                if (fracLen > 0)
                    out += fs.DecimalSeparator;
            }
            break;
        case ',':
            break;
        case 'E':
        case 'e':
            if (p.Scientific && i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-')) {
                while (emitted < total)
                    emitDigit(emitted++);
                out += c;
                out += ExponentText(exponent, p.ExpPlus, p.ExpDigits);
                // Steps over the sign and the zeros of the exponent; the loop's own increment
                // passes the E.
                i += 1 + static_cast<std::size_t>(p.ExpDigits);
                break;
            }
            out += c;
            break;
        default:
            out += c;
            break;
        }
    }
    // Digits that no place or point has taken follow the literal text.
    while (emitted < total)
        emitDigit(emitted++);
    return out;
}

} // namespace

AnsiString FormatFloat(const AnsiString& format, double value, const TFormatSettings& fs)
{
    if (!std::isfinite(value))
        return AnsiString(NonFinite(value));
    std::vector<std::string> sections = SplitSections(format.str());
    if (format.IsEmpty() || sections[0].empty())
        return FloatToStr(value, fs);
    Decimal d = ToDecimal(value, 15);
    Picture positive = Analyse(sections[0]);
    // From 10^18 on the picture is dropped for the general form.
    if (!positive.Scientific && d.Exponent > 18)
        return FloatToStr(value, fs);

    // The value as the positive section would round it decides the section.
    Decimal rounded = d;
    // A scientific section rounds its mantissa and not the value itself, so the same shift of the
    // point as in ApplyPicture is made before rounding.
    if (positive.Scientific)
        rounded.Exponent = std::max(positive.IntPlaces, 1);
    RoundDecimal(rounded, positive.Decimals);
    const bool zero = d.IsZero() || rounded.IsZero();
    // The sign is shown by the negative section, or by the "-" put in front of the first section
    // when there is none.
    d.Negative = false;
    // In "0.00;(0.00);none" a value of -0.001 rounds to zero and takes this section, while -1.5
    // gives (1.50). A missing or empty third section leaves zero to the first.
    if (zero && sections.size() >= 3 && !sections[2].empty())
        return AnsiString(ApplyPicture(sections[2], Analyse(sections[2]), Decimal{}, fs));
    if (value < 0 && !zero) {
        if (sections.size() >= 2 && !sections[1].empty())
            return AnsiString(ApplyPicture(sections[1], Analyse(sections[1]), d, fs));
        return AnsiString("-" + ApplyPicture(sections[0], positive, d, fs));
    }
    return AnsiString(ApplyPicture(sections[0], positive, zero ? Decimal{} : d, fs));
}

// Currency

AnsiString CurrToStr(Currency value, const TFormatSettings& fs)
{
    std::int64_t raw = value.Raw();
    // Works on the integer of ten-thousandths, so no binary rounding enters. Negating in unsigned
    // arithmetic also covers the lowest Int64.
    std::uint64_t magnitude = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::string out = raw < 0 ? "-" : "";
    out += std::to_string(magnitude / 10000);
    std::string frac = std::to_string(magnitude % 10000);
    // Without the leading zeros a raw value of 50 would read as 0.5; padded to "0050" and trimmed
    // it gives 0.005.
    frac.insert(0, 4 - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (!frac.empty()) {
        out += fs.DecimalSeparator;
        out += frac;
    }
    return AnsiString(std::move(out));
}

bool TryStrToCurr(const AnsiString& s, Currency& value, const TFormatSettings& fs)
{
    double d = 0;
    // The amount is held as an Int64 of ten-thousandths, whose top is 922337203685477.5807. The
    // test runs before Currency is built, so an amount too large for it is refused.
    if (!TryStrToFloat(s, d, fs) || std::fabs(d) >= 922337203685477.0)
        return false;
    value = Currency(d);
    return true;
}

Currency StrToCurr(const AnsiString& s, const TFormatSettings& fs)
{
    Currency c;
    if (!TryStrToCurr(s, c, fs))
        InvalidFloat(s);
    return c;
}

Currency StrToCurrDef(const AnsiString& s, Currency def, const TFormatSettings& fs)
{
    Currency c;
    return TryStrToCurr(s, c, fs) ? c : def;
}

// Format

namespace {

// Format takes integers (not Booleans) for d, u and x, and floating values,
// Currency and dates for e, f, g, n and m, as the platform's typed arguments do.
bool IsIntegerArg(const Variant& v)
{
    return VarIsOrdinal(v) && v.VarType() != varBoolean;
}

bool IsFloatArg(const Variant& v)
{
    return VarIsFloat(v) || v.VarType() == varDate;
}

// Walks a format string once, taking arguments as the directives ask for them. It keeps references
// to the format and settings and a view of the arguments, so these must outlive it; Format uses it
// as a temporary within a single expression.
class Formatter {
public:
    Formatter(const std::string& format, std::span<const Variant> args, const TFormatSettings& fs)
        : m_format(format), m_args(args), m_fs(fs)
    {
    }

    std::string Run()
    {
        std::string out;
        while (m_pos < m_format.size()) {
            char c = m_format[m_pos++];
            if (c != '%') {
                out += c;
                continue;
            }
            if (m_pos < m_format.size() && m_format[m_pos] == '%') {
                out += '%';
                ++m_pos;
                continue;
            }
            // Passes the position of the '%' itself, from which error messages quote the
            // directive.
            out += Directive(m_pos - 1);
        }
        return out;
    }

private:
    [[noreturn]] void Invalid(std::size_t start) const
    {
        throw EConvertError("Format '" + AnsiString(Directive(start, m_pos)) + "' invalid or incompatible with argument");
    }

    std::string Directive(std::size_t start, std::size_t end) const
    {
        // The character at end is included, so the message shows the one being read when the
        // directive failed; at the end of the format the range is cut.
        return m_format.substr(start, std::min(end + 1, m_format.size()) - start);
    }

    const Variant& NextArg(std::size_t start)
    {
        if (m_arg >= m_args.size())
            throw EConvertError("No argument for format '" + AnsiString(Directive(start, m_pos)) + "'");
        // The argument is consumed at once, so values for '*' must come before the value they
        // format: "%*.*f" with 8, 2 and 3.14159 gives 3.14 padded to eight characters.
        return m_args[m_arg++];
    }

    // A number or '*' (the next argument); false when neither is there.
    bool ReadNumber(std::size_t start, int& value)
    {
        if (m_pos < m_format.size() && m_format[m_pos] == '*') {
            ++m_pos;
            const Variant& a = NextArg(start);
            if (!IsIntegerArg(a))
                Invalid(start);
            value = a.AsInteger();
            return true;
        }
        if (m_pos >= m_format.size() || m_format[m_pos] < '0' || m_format[m_pos] > '9')
            return false;
        value = 0;
        while (m_pos < m_format.size() && m_format[m_pos] >= '0' && m_format[m_pos] <= '9')
            value = value * 10 + (m_format[m_pos++] - '0');
        return true;
    }

    // Reads index, '-', width, precision and type in that order, all but the type being optional.
    // m_pos starts just after the '%' and ends after the type letter.
    std::string Directive(std::size_t start)
    {
        int n = 0;
        bool have = ReadNumber(start, n);
        // Only the colon tells that the number was an index and not a width. The index counts from
        // 0, and later directives go on from there: after "%1:s" a plain "%s" takes argument 2.
        if (have && m_pos < m_format.size() && m_format[m_pos] == ':') {
            ++m_pos;
            m_arg = static_cast<std::size_t>(std::max(n, 0));
            have = false;
        }
        bool left = false;
        if (!have && m_pos < m_format.size() && m_format[m_pos] == '-') {
            left = true;
            ++m_pos;
        }
        // -1 stands for no width, which never exceeds the length of the text and so never pads.
        int width = -1;
        if (have)
            width = n;
        else if (!ReadNumber(start, width))
            width = -1;
        int precision = -1;
        if (m_pos < m_format.size() && m_format[m_pos] == '.') {
            ++m_pos;
            // A point without a number means precision 0, which differs from the -1 of no point at
            // all.
            if (!ReadNumber(start, precision))
                precision = 0;
        }
        if (m_pos >= m_format.size())
            Invalid(start);
        char type = ToUpperAscii(m_format[m_pos]);
        const Variant& a = NextArg(start);
        std::string text = Convert(start, type, a, precision);
        // Moved on only after Convert, so that Invalid still finds the type letter at m_pos.
        ++m_pos;
        if (width > static_cast<int>(text.size())) {
            std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    std::string Convert(std::size_t start, char type, const Variant& a, int precision)
    {
        const TVarType t = a.VarType();
        switch (type) {
        case 'D':
        case 'U':
        case 'X': {
            if (!IsIntegerArg(a))
                Invalid(start);
            std::int64_t v = a.AsInt64();
            std::string digits;
            bool negative = false;
            if (type == 'D') {
                negative = v < 0;
                // The sign is kept apart so that zero padding goes between it and the digits:
                // "%.3d" of -5 gives -005. The unsigned negation also covers the lowest Int64.
                digits = std::to_string(negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
            } else {
                // Integers below Int64 show their 32 bits as unsigned.
                std::uint64_t u = t == varInt64 ? static_cast<std::uint64_t>(v)
                                                : static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
                digits = type == 'U' ? std::to_string(u) : IntToHex(static_cast<std::int64_t>(u), 0).str();
            }
            if (precision > static_cast<int>(digits.size()))
                digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
            return negative ? "-" + digits : digits;
        }
        case 'E':
        case 'F':
        case 'G':
        case 'N':
        case 'M': {
            if (!IsFloatArg(a))
                Invalid(start);
            double v = a.AsDouble();
            // The fixed forms turn to scientific when a value has more integer places than
            // significant digits. Values from 1e15 on are given 18, so they stay in fixed form
            // below 1e18.
            int significant = std::fabs(v) < 1e15 ? 15 : 18;
            switch (type) {
            case 'E': return FloatToStrF(v, ffExponent, precision < 0 ? 15 : precision, 3, m_fs).str();
            case 'F': return FloatToStrF(v, ffFixed, significant, precision < 0 ? 2 : precision, m_fs).str();
            case 'G': return FloatToStrF(v, ffGeneral, precision < 0 ? 15 : precision, 0, m_fs).str();
            case 'N': return FloatToStrF(v, ffNumber, significant, precision < 0 ? 2 : precision, m_fs).str();
            default:
                return FloatToStrF(v, ffCurrency, significant, precision < 0 ? m_fs.CurrencyDecimals : precision, m_fs)
                    .str();
            }
        }
        case 'S': {
            // Arrays and dispatch objects are refused before VarToStr is called; other kinds of
            // value are accepted, whatever their type.
            if (a.IsArray() || t == varDispatch)
                Invalid(start);
            std::string s = VarToStr(a).str();
            // For strings the precision is an upper limit, counted in bytes.
            if (precision >= 0 && precision < static_cast<int>(s.size()))
                s.resize(static_cast<std::size_t>(precision));
            return s;
        }
        default:
            Invalid(start);
        }
    }

    const std::string& m_format;
    std::span<const Variant> m_args;
    const TFormatSettings& m_fs;
    std::size_t m_pos = 0;
    std::size_t m_arg = 0;
};

} // namespace

AnsiString Format(const AnsiString& format, std::span<const Variant> args, const TFormatSettings& fs)
{
    return AnsiString(Formatter(format.str(), args, fs).Run());
}

AnsiString Format(const AnsiString& format, std::initializer_list<Variant> args, const TFormatSettings& fs)
{
    // The span points into the initializer list's array, which lives until this call has returned.
    return Format(format, std::span<const Variant>(args.begin(), args.size()), fs);
}

// Trimming and case

AnsiString Trim(const AnsiString& s)
{
    return s.Trim();
}

AnsiString TrimLeft(const AnsiString& s)
{
    return s.TrimLeft();
}

AnsiString TrimRight(const AnsiString& s)
{
    return s.TrimRight();
}

AnsiString UpperCase(const AnsiString& s)
{
    return s.UpperCase();
}

AnsiString LowerCase(const AnsiString& s)
{
    return s.LowerCase();
}

namespace {

// Applies map to single-byte characters only. The second byte of a double-byte character can have
// the value of an ASCII letter, and changing it would yield another character. The length never
// changes, and StringReplace relies on that.
template<typename F>
AnsiString MapSingleBytes(const AnsiString& s, F map)
{
    std::string out = s.str();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < out.size())
            ++i;
        else
            out[i] = map(out[i]);
    }
    return AnsiString(std::move(out));
}

int Sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

} // namespace

AnsiString AnsiUpperCase(const AnsiString& s)
{
    return MapSingleBytes(s, ToUpperAscii);
}

AnsiString AnsiLowerCase(const AnsiString& s)
{
    return MapSingleBytes(s, ToLowerAscii);
}

// Comparison

int CompareStr(const AnsiString& a, const AnsiString& b)
{
    // The sign of compare is all that the library promises, so it is brought to -1, 0 or 1. Bytes
    // compare as unsigned, which puts those above 127 after ASCII.
    return Sign(a.str().compare(b.str()));
}

namespace {

unsigned char AsciiUpper(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

} // namespace

// Byte by byte with ASCII letters in upper case, as CompareStr of both upper
// cased would, without making the upper-cased copies: names are compared so
// in every search of a field, a column or a property.
int CompareText(const AnsiString& a, const AnsiString& b)
{
    const std::string& x = a.str();
    const std::string& y = b.str();
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char p = AsciiUpper(x[i]), q = AsciiUpper(y[i]);
        if (p != q)
            return p < q ? -1 : 1;
    }
    // One text is the beginning of the other, or they are equal; the shorter one sorts first.
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

bool SameText(const AnsiString& a, const AnsiString& b)
{
    // Texts that match but for case have the same length, so comparing lengths first spares most
    // scans of unequal names.
    return a.Length() == b.Length() && CompareText(a, b) == 0;
}

int AnsiCompareText(const AnsiString& a, const AnsiString& b)
{
    // Upper-casing before the comparison places characters between Z and a, such as the
    // underscore, after the letters.
    return CompareStr(AnsiUpperCase(a), AnsiUpperCase(b));
}

int AnsiCompareStr(const AnsiString& a, const AnsiString& b)
{
    int c = AnsiCompareText(a, b);
    if (c != 0)
        return c;
    // Alike but for case: the first letter that differs decides, lower case first.
    const std::string& x = a.str();
    const std::string& y = b.str();
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        // At this point both texts have the same length and differ at most in the case of ASCII
        // letters. Lower case has the higher codes, so the greater byte goes first: "a" sorts
        // before "A".
        if (x[i] != y[i])
            return x[i] > y[i] ? -1 : 1;
    }
    return 0;
}

bool AnsiSameText(const AnsiString& a, const AnsiString& b)
{
    return AnsiCompareText(a, b) == 0;
}

bool AnsiSameStr(const AnsiString& a, const AnsiString& b)
{
    return a == b;
}

// Editing

int Length(const AnsiString& s)
{
    return s.Length();
}

int Length(const WideString& s)
{
    return s.Length();
}

AnsiString Copy(const AnsiString& s, int index, int count)
{
    return s.SubString(index, count);
}

WideString Copy(const WideString& s, int index, int count)
{
    return s.SubString(index, count);
}

int Pos(const AnsiString& sub, const AnsiString& s)
{
    return s.Pos(sub);
}

int Pos(const WideString& sub, const WideString& s)
{
    return s.Pos(sub);
}

namespace {

// The 0-based start of the first match of sub in s at or after from that
// begins on a character boundary, or npos.
std::size_t FindOnBoundary(const std::string& s, const std::string& sub, std::size_t from)
{
    // An empty pattern would match everywhere; it counts as not found, which AnsiPos reports as 0.
    if (sub.empty())
        return std::string::npos;
    for (std::size_t i = from; i + sub.size() <= s.size();) {
        if (s.compare(i, sub.size(), sub) == 0)
            return i;
        // Steps by whole characters, so a trail byte that equals the start of sub is not taken for
        // a match. The starting offset must itself be on a boundary, or the steps run out of
        // phase.
        i += IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    }
    return std::string::npos;
}

} // namespace

int AnsiPos(const AnsiString& sub, const AnsiString& s)
{
    std::size_t at = FindOnBoundary(s.str(), sub.str(), 0);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

void Delete(AnsiString& s, int index, int count)
{
    s.Delete(index, count);
}

void Delete(WideString& s, int index, int count)
{
    std::u16string& w = s.str();
    // An index outside the text or a count that is not positive leaves the string alone. A count
    // running past the end is cut there by erase.
    if (index < 1 || static_cast<std::size_t>(index) > w.size() || count <= 0)
        return;
    w.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

void Insert(const AnsiString& source, AnsiString& s, int index)
{
    s.Insert(source, index);
}

AnsiString StringOfChar(char c, int count)
{
    // A negative count would turn into a huge size in the cast, so it is raised to 0 first.
    return AnsiString(std::string(static_cast<std::size_t>(std::max(count, 0)), c));
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags)
{
    if (oldPattern.IsEmpty())
        return s;
    const bool ignoreCase = flags.Contains(rfIgnoreCase);
    // The search runs on upper-cased copies while the output is taken from the original. This
    // works because AnsiUpperCase keeps every byte at its offset.
    const std::string text = ignoreCase ? AnsiUpperCase(s).str() : s.str();
    const std::string pattern = ignoreCase ? AnsiUpperCase(oldPattern).str() : oldPattern.str();
    const std::string& original = s.str();
    std::string out;
    std::size_t from = 0;
    while (true) {
        std::size_t at = FindOnBoundary(text, pattern, from);
        if (at == std::string::npos)
            break;
        out.append(original, from, at - from);
        out += newPattern.str();
        // Goes on behind the match in the source text, so inserted text is never searched and a
        // new pattern containing the old one cannot loop. Replacing x by y in "aXbx" without
        // regard to case gives "ayby", or "aybx" without rfReplaceAll.
        from = at + pattern.size();
        if (!flags.Contains(rfReplaceAll))
            break;
    }
    out.append(original, from, std::string::npos);
    return AnsiString(std::move(out));
}

// Quoting

AnsiString AnsiQuotedStr(const AnsiString& s, char quote)
{
    std::string out(1, quote);
    for (char c : s.str()) {
        out += c;
        // A quote inside the text is doubled, so it's becomes 'it''s' and AnsiExtractQuotedStr can
        // tell it from the closing one.
        if (c == quote)
            out += quote;
    }
    out += quote;
    return AnsiString(std::move(out));
}

AnsiString QuotedStr(const AnsiString& s)
{
    return AnsiQuotedStr(s, '\'');
}

AnsiString AnsiExtractQuotedStr(const char*& src, char quote)
{
    // Returns an empty string and leaves src in place when no quoted text starts here;
    // AnsiDequotedStr uses the unmoved pointer to tell this from an empty quoted text.
    if (!src || *src != quote)
        return {};
    const char* p = src + 1;
    std::string out;
    while (*p) {
        // Both bytes are copied together, since the second may have the value of the quote.
        // Testing p[1] keeps the pointer from passing the terminator.
        if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            out += *p++;
            out += *p++;
            continue;
        }
        if (*p == quote) {
            // Two quotes in a row stand for one in the text; a single one closes it.
            if (p[1] == quote) {
                out += quote;
                p += 2;
                continue;
            }
            ++p;
            break;
        }
        out += *p++;
    }
    // Leaves src just after the closing quote, or on the terminator when there is none, so a
    // caller can go on reading from there.
    src = p;
    return AnsiString(std::move(out));
}

AnsiString AnsiDequotedStr(const AnsiString& s, char quote)
{
    const char* p = s.c_str();
    AnsiString out = AnsiExtractQuotedStr(p, quote);
    // A pointer that has not moved means s did not start with the quote, and s is returned as it
    // is. Otherwise anything behind the closing quote is dropped.
    return p == s.c_str() ? s : out;
}

// Delimiters and byte types

TMbcsByteType StrByteType(const char* str, unsigned index)
{
    // A byte alone does not tell whether it is a trail byte, so the characters are walked from the
    // start of the string. Both offsets count from 0, and index must lie within the string.
    unsigned i = 0;
    while (i < index && str[i]) {
        if (IsLeadByte(static_cast<unsigned char>(str[i])) && str[i + 1])
            i += 2;
        else
            ++i;
    }
    // The last step jumped from the byte before index to the one after it, so index is the second
    // half of a pair.
    if (i > index)
        return mbTrailByte;
    return IsLeadByte(static_cast<unsigned char>(str[index])) ? mbLeadByte : mbSingleByte;
}

TMbcsByteType ByteType(const AnsiString& s, int index)
{
    // Takes a position from 1 and answers mbSingleByte for one outside the text, so StrByteType
    // gets only valid offsets.
    if (index < 1 || index > s.Length())
        return mbSingleByte;
    return StrByteType(s.c_str(), static_cast<unsigned>(index - 1));
}

bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, int index)
{
    // Half of a double-byte character is never a delimiter, even where its trail byte has the
    // value of a backslash.
    if (index < 1 || index > s.Length() || ByteType(s, index) != mbSingleByte)
        return false;
    return delimiters.str().find(s[index]) != std::string::npos;
}

// Returns the position from 1 of the last delimiter, or 0 when there is none. It scans forwards,
// because pairs of bytes can be recognised only from the start.
int LastDelimiter(const AnsiString& delimiters, const AnsiString& s)
{
    const std::string& t = s.str();
    int last = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size()) {
            ++i;
            continue;
        }
        if (delimiters.str().find(t[i]) != std::string::npos)
            last = static_cast<int>(i) + 1;
    }
    return last;
}

// Paths

namespace {
// The colon counts as a separator, so "C:file" divides into "C:" and "file".
const AnsiString PathDelimiters = "\\/:";
// The path separators are included so that a dot in a directory name is not taken for an
// extension: in "a.b\c" the last delimiter found is the backslash.
const AnsiString ExtDelimiters = ".\\/:";
} // namespace

AnsiString ExtractFilePath(const AnsiString& fileName)
{
    // The separator stays with the path, so path and ExtractFileName put together give the full
    // name again. With no separator the count is 0.
    return Copy(fileName, 1, LastDelimiter(PathDelimiters, fileName));
}

AnsiString ExtractFileDir(const AnsiString& fileName)
{
    int i = LastDelimiter(PathDelimiters, fileName);
    // A root ("C:\" or "\") keeps its separator.
    if (i > 1 && fileName[i] != ':' && !IsDelimiter(PathDelimiters, fileName, i - 1))
        --i;
    return Copy(fileName, 1, i);
}

AnsiString ExtractFileName(const AnsiString& fileName)
{
    return Copy(fileName, LastDelimiter(PathDelimiters, fileName) + 1, fileName.Length());
}

AnsiString ExtractFileExt(const AnsiString& fileName)
{
    int i = LastDelimiter(ExtDelimiters, fileName);
    // The dot is part of the result, and only the last extension counts: "a.tar.gz" gives ".gz".
    if (i > 0 && fileName[i] == '.')
        return Copy(fileName, i, fileName.Length());
    return {};
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension)
{
    int i = LastDelimiter(ExtDelimiters, fileName);
    // With no extension to replace, i is set one past the end, so the whole name is kept and the
    // new extension is appended. That extension must bring its own dot: "a.txt" with ".bak" gives
    // "a.bak".
    if (i == 0 || fileName[i] != '.')
        i = fileName.Length() + 1;
    return Copy(fileName, 1, i - 1) + extension;
}

AnsiString IncludeTrailingBackslash(const AnsiString& s)
{
    // A forward slash at the end is accepted as it is. An empty string fails the test and becomes
    // a single backslash.
    if (!s.IsEmpty() && IsDelimiter("\\/", s, s.Length()))
        return s;
    return s + "\\";
}

AnsiString ExcludeTrailingBackslash(const AnsiString& s)
{
    if (!s.IsEmpty() && IsDelimiter("\\/", s, s.Length()))
        return Copy(s, 1, s.Length() - 1);
    return s;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& s)
{
    return IncludeTrailingBackslash(s);
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& s)
{
    return ExcludeTrailingBackslash(s);
}
