#pragma once
// TSet: a set of the values of an enumeration, as the original's "set of".
//
//   TShiftState shift{ssCtrl};
//   if (shift.Contains(ssCtrl)) ...
//   style << fsBold;  style >> fsItalic;

#include <cstdint>
#include <initializer_list>

template<typename E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items)
    {
        for (E e : items)
            m_bits |= Bit(e);
    }
    static constexpr TSet FromBits(std::uint64_t bits)
    {
        TSet s;
        s.m_bits = bits;
        return s;
    }

    constexpr bool Contains(E e) const { return (m_bits & Bit(e)) != 0; }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr std::uint64_t Bits() const { return m_bits; }

    constexpr TSet& operator<<(E e)
    {
        m_bits |= Bit(e);
        return *this;
    }
    constexpr TSet& operator>>(E e)
    {
        m_bits &= ~Bit(e);
        return *this;
    }
    constexpr TSet& Include(E e) { return *this << e; }
    constexpr TSet& Exclude(E e) { return *this >> e; }

    friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.m_bits | b.m_bits); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.m_bits & ~b.m_bits); }
    friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.m_bits & b.m_bits); }
    friend constexpr bool operator==(TSet a, TSet b) { return a.m_bits == b.m_bits; }
    // Every member of a is in b.
    friend constexpr bool operator<=(TSet a, TSet b) { return (a.m_bits & ~b.m_bits) == 0; }

private:
    static constexpr std::uint64_t Bit(E e) { return std::uint64_t(1) << static_cast<unsigned>(e); }
    std::uint64_t m_bits = 0;
};
