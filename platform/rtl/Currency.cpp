#include "platform/rtl/Currency.h"

#include "platform/rtl/Exceptions.h"

#include <cmath>
#include <limits>

namespace {

// n / d rounded to the nearest integer, halves to even.
std::int64_t DivideRounded(__int128 n, __int128 d)
{
    if (d == 0)
        throw EZeroDivide("Division by zero");
    if (d < 0) {
        n = -n;
        d = -d;
    }
    __int128 q = n / d;
    __int128 r = n % d;
    if (r < 0) {
        r += d;
        --q;
    }
    if (2 * r > d || (2 * r == d && (q & 1) != 0))
        ++q;
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
        throw EOverflow("Floating point overflow");
    return static_cast<std::int64_t>(q);
}

std::int64_t Checked(__int128 v)
{
    if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
        throw EOverflow("Floating point overflow");
    return static_cast<std::int64_t>(v);
}

} // namespace

Currency::Currency(double v)
{
    double scaled = std::nearbyint(v * Scale);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18)
        throw EOverflow("Floating point overflow");
    m_raw = static_cast<std::int64_t>(scaled);
}

Currency& Currency::operator+=(Currency o)
{
    m_raw = Checked(static_cast<__int128>(m_raw) + o.m_raw);
    return *this;
}

Currency& Currency::operator-=(Currency o)
{
    m_raw = Checked(static_cast<__int128>(m_raw) - o.m_raw);
    return *this;
}

Currency& Currency::operator*=(Currency o)
{
    m_raw = DivideRounded(static_cast<__int128>(m_raw) * o.m_raw, Scale);
    return *this;
}

Currency& Currency::operator/=(Currency o)
{
    m_raw = DivideRounded(static_cast<__int128>(m_raw) * Scale, o.m_raw);
    return *this;
}
