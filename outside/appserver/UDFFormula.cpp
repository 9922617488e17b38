/*
 * Computes a small expression in one pass from left to right, working out values while it reads
 * and building no tree. EvaluateUDFFormula makes a Parser for one call; Run enters at the loosest
 * operator and descends through Concatenation, Sum, Product and Unary to Primary, which goes back
 * to Concatenation for a bracket. They share the read position m_at, which only moves forward. A
 * value travels as text with an optional number beside it, and text becomes a number only when an
 * operator asks for one. A refusal leaves the whole descent as an EUDFFormulaError.
 */
#include "outside/appserver/UDFFormula.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace appserver {

namespace {

// Formulas are short; brackets nest no deeper than this.
constexpr int kMaxDepth = 50;

// With Number set, Run and || format the number and ignore Text; without it, Text passes through
// untouched. So the literal 1.50 alone gives 1.5, while an input holding 1.50 stays 1.50.
struct Value {
    std::string Text;
    std::optional<double> Number; // set when the value came from arithmetic or a number literal
};

// Fifteen significant digits, as a float's text shows it, so that 0.1 + 0.2
// reads 0.3; plain notation, no trailing zeros.
std::string FormatNumber(double v)
{
    // Negative zero equals 0 too, so negating a zero does not read "-0".
    if (v == 0)
        return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s = buf;
    // %.15g turns to an exponent below 1e-4: 0.00005 comes out as 5e-05, is written again as
    // 0.0000500000 and loses its zeros to read 0.00005.
    if (s.find('e') != std::string::npos && std::fabs(v) < 1e15 && std::fabs(v) >= 1e-6) {
        std::snprintf(buf, sizeof buf, "%.10f", v);
        s = buf;
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

class Parser {
public:
    Parser(std::string_view text, const std::vector<std::string>& inputs) : m_text(text), m_inputs(inputs) {}

    std::string Run()
    {
        Value v = Concatenation(0);
        Skip();
        // The descent stops at the first thing it cannot continue with; without this check "1 2"
        // would give 1 and drop the rest.
        if (m_at < m_text.size())
            Fail("unexpected '" + std::string(1, m_text[m_at]) + "'");
        return v.Number ? FormatNumber(*v.Number) : v.Text;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        // The position is where reading stands, counted from 1: "1 / 0" is refused at 6, just past
        // the divisor.
        throw EUDFFormulaError(AnsiString("UDF formula: " + what + " at position " + std::to_string(m_at + 1)));
    }
    void Skip()
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }
    // Blanks stay skipped even when the token does not match.
    bool Take(std::string_view token)
    {
        Skip();
        if (m_text.substr(m_at, token.size()) != token)
            return false;
        m_at += token.size();
        return true;
    }
    double AsNumber(const Value& v)
    {
        // The double itself is passed on, not its fifteen-digit text, so a chain of arithmetic
        // does not round between steps.
        if (v.Number)
            return *v.Number;
        std::string_view t = v.Text;
        while (!t.empty() && t.front() == ' ')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
        if (t.empty())
            return 0;
        double d = 0;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
        // The whole trimmed text must be a number: " 12 " reads 12, "12kg" is refused.
        if (ec != std::errc() || end != t.data() + t.size())
            Fail("'" + v.Text + "' is not a number");
        return d;
    }
    static Value Number(double d) { return Value{FormatNumber(d), d}; }

    Value Concatenation(int depth)
    {
        Value v = Sum(depth);
        while (Take("||")) {
            Value right = Sum(depth);
            // The result has no Number even when both sides had one: 1 || 2 is the text 12, and (1
            // || 2) + 1 reads it back and makes 13.
            v = Value{(v.Number ? FormatNumber(*v.Number) : v.Text) + (right.Number ? FormatNumber(*right.Number) : right.Text), {}};
        }
        return v;
    }
    // Folding in a loop groups from the left: 10 - 4 - 3 is 3, not 9.
    Value Sum(int depth)
    {
        Value v = Product(depth);
        for (;;) {
            Skip();
            if (m_text.substr(m_at, 2) == "||")
                return v;
            if (Take("+"))
                v = Number(AsNumber(v) + AsNumber(Product(depth)));
            else if (Take("-"))
                v = Number(AsNumber(v) - AsNumber(Product(depth)));
            else
                return v;
        }
    }
    Value Product(int depth)
    {
        Value v = Unary(depth);
        for (;;) {
            if (Take("*")) {
                v = Number(AsNumber(v) * AsNumber(Unary(depth)));
            } else if (Take("/")) {
                const double divisor = AsNumber(Unary(depth));
                // Dividing doubles by zero would give infinity or NaN instead of failing.
                if (divisor == 0)
                    Fail("division by zero");
                v = Number(AsNumber(v) / divisor);
            } else {
                return v;
            }
        }
    }
    Value Unary(int depth)
    {
        // Signs and brackets both arrive here one level deeper, so this one check bounds the
        // recursion; the 51st level is refused.
        if (depth > kMaxDepth)
            Fail("too deeply nested");
        if (Take("-"))
            return Number(-AsNumber(Unary(depth + 1)));
        if (Take("+"))
            return Number(AsNumber(Unary(depth + 1)));
        return Primary(depth);
    }
    Value Primary(int depth)
    {
        Skip();
        if (m_at >= m_text.size())
            Fail("a value is missing");
        const char c = m_text[m_at];
        if (c == '(') {
            ++m_at;
            Value v = Concatenation(depth + 1);
            if (!Take(")"))
                Fail("')' is missing");
            return v;
        }
        if (c == '{') {
            const std::size_t close = m_text.find('}', m_at);
            if (close == std::string_view::npos)
                Fail("'}' is missing");
            std::string_view digits = m_text.substr(m_at + 1, close - m_at - 1);
            std::size_t n = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            // Blanks or letters within the braces are refused, and so is 0, for which n - 1 below
            // would wrap around.
            if (ec != std::errc() || end != digits.data() + digits.size() || n == 0)
                Fail("an input is written {1}, {2}, ...");
            if (n > m_inputs.size())
                Fail("input " + std::to_string(n) + " is not given");
            m_at = close + 1;
            return Value{m_inputs[n - 1], {}};
        }
        if (c == '\'') {
            std::string text;
            ++m_at;
            for (;;) {
                if (m_at >= m_text.size())
                    Fail("a text is not closed");
                if (m_text[m_at] == '\'') {
                    // Looking one character ahead tells a doubled quote, which stands for one
                    // quote, from the closing one.
                    if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '\'') {
                        text += '\'';
                        m_at += 2;
                        continue;
                    }
                    ++m_at;
                    return Value{text, {}};
                }
                text += m_text[m_at++];
            }
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            const std::size_t from = m_at;
            // Takes digits and points greedily and leaves the judgement to from_chars: 1.2.3 is
            // malformed. An exponent is not part of a literal.
            while (m_at < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.'))
                ++m_at;
            double d = 0;
            auto [end, ec] = std::from_chars(m_text.data() + from, m_text.data() + m_at, d);
            if (ec != std::errc() || end != m_text.data() + m_at)
                Fail("malformed number");
            return Value{std::string(m_text.substr(from, m_at - from)), d};
        }
        Fail("unexpected '" + std::string(1, c) + "'");
    }

    // Both are borrowed, so the caller's text and inputs must outlive the parser.
    std::string_view m_text;
    const std::vector<std::string>& m_inputs;
    std::size_t m_at = 0;
};

} // namespace

std::string EvaluateUDFFormula(std::string_view Formula, const std::vector<std::string>& Inputs)
{
    return Parser(Formula, Inputs).Run();
}

} // namespace appserver
