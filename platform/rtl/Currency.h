#pragma once
// Currency: a fixed-point amount with four decimal places, stored as a 64-bit
// integer scaled by 10000, as the platform keeps money so that sums of prices
// do not drift the way doubles do.
//
//   Currency price = 12.35;                 // held as 123500
//   Currency total = price * 3;             // 37.05 exactly
//
// Conversions from double and results of * and / round to the nearest
// 1/10000, halves to even (the platform's rounding). Text conversions are
// CurrToStr/StrToCurr in SysUtils.h.

#include <compare>
#include <cstdint>

class Currency {
public:
    constexpr Currency() = default;
    constexpr Currency(int v) : m_raw(static_cast<std::int64_t>(v) * Scale) {}
    constexpr Currency(long v) : m_raw(static_cast<std::int64_t>(v) * Scale) {}
    constexpr Currency(long long v) : m_raw(static_cast<std::int64_t>(v) * Scale) {}
    // Raises EOverflow when the value does not fit.
    Currency(double v);

    static constexpr std::int64_t Scale = 10000;
    // The scaled integer itself: FromRaw(123500) is 12.35.
    static constexpr Currency FromRaw(std::int64_t raw)
    {
        Currency c;
        c.m_raw = raw;
        return c;
    }
    constexpr std::int64_t Raw() const { return m_raw; }

    double ToDouble() const { return static_cast<double>(m_raw) / Scale; }
    explicit operator double() const { return ToDouble(); }
    // The whole part, cut toward zero.
    constexpr std::int64_t Trunc() const { return m_raw / Scale; }

    Currency& operator+=(Currency o);
    Currency& operator-=(Currency o);
    Currency& operator*=(Currency o);
    // Division by zero raises EZeroDivide.
    Currency& operator/=(Currency o);
    friend Currency operator+(Currency a, Currency b) { return a += b; }
    friend Currency operator-(Currency a, Currency b) { return a -= b; }
    friend Currency operator*(Currency a, Currency b) { return a *= b; }
    friend Currency operator/(Currency a, Currency b) { return a /= b; }
    Currency operator-() const { return FromRaw(-m_raw); }

    friend constexpr bool operator==(Currency a, Currency b) = default;
    friend constexpr auto operator<=>(Currency a, Currency b) = default;

private:
    std::int64_t m_raw = 0;
};
