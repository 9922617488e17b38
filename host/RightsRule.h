#pragma once
// The one reading of a user's rights in a program: the server's POWER_DATA
// text turned into the numbered rights 0 to 59, one bit each (bit n is
// right n).
//
// The client form and the application server read POWER_DATA the same way,
// so this header needs nothing but the standard library:
//
//   std::uint64_t rights = rights_rule::RightsFromPowerData("x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY");
//   if (!rights_rule::HasRight(rights, rights_rule::rtEdit)) ... // no edit command
//
// POWER_DATA is a comma-separated list, its items counted from [0]: [0] is
// not read; [1] and [2] ("Y" or "y") give rights 30 and 31; [3] holds twelve
// flag characters whose first is not read; [4] and [5] seven characters each
// (group and others' rights 46-52 and 53-59). Characters count from 1 and
// are compared exactly; missing items and characters grant nothing.

#include <cstdint>
#include <string_view>

namespace rights_rule {

// The rights the document commands test.
enum : int {
    rtUser1 = 30,       // item [1]
    rtByCreator = 31,   // item [2]: edit, delete, confirm, un-confirm and void follow the record's creator
    rtPriceWrite = 32,  // first field group writable
    rtAmountWrite = 33, // second field group writable
    rtPriceRead = 34,   // first field group read-only
    rtAmountRead = 35,  // second field group read-only
    rtAdd = 36,
    rtQuery = 37,
    rtEdit = 38,
    rtDelete = 39,
    rtConfirm = 40,
    rtUnconfirm = 41,
    rtPrint = 42,
    rtSignOff = 43,
    rtRight44 = 44,
    rtVoid = 45,
};

constexpr std::uint64_t Bit(int n) { return std::uint64_t(1) << n; }

constexpr std::uint64_t Range(int first, int last)
{
    std::uint64_t bits = 0;
    for (int n = first; n <= last; ++n)
        bits |= Bit(n);
    return bits;
}

constexpr bool HasRight(std::uint64_t rights, int n) { return n >= 0 && n < 64 && (rights >> n) & 1u; }

// The rights of a user whose POWER_DATA is empty: the page bars 15 to 29
// only, so no command is granted.
inline constexpr std::uint64_t NoPowerDataRights = Range(15, 29);

namespace detail {

// Item Index of the comma list (counted from 0), empty when missing.
constexpr std::string_view Item(std::string_view list, int index)
{
    for (int i = 0; i < index; ++i) {
        const auto comma = list.find(',');
        if (comma == std::string_view::npos)
            return {};
        list.remove_prefix(comma + 1);
    }
    return list.substr(0, list.find(','));
}

// Character Position (counted from 1) of Text, or 0 when missing.
constexpr char At(std::string_view text, int position)
{
    return position >= 1 && static_cast<std::size_t>(position) <= text.size() ? text[position - 1] : '\0';
}

constexpr bool IsYes(std::string_view item) { return item == "Y" || item == "y"; }

} // namespace detail

// The rights POWER_DATA grants; NoPowerDataRights for an empty text.
constexpr std::uint64_t RightsFromPowerData(std::string_view powerData)
{
    using detail::At;
    using detail::Item;
    if (powerData.empty())
        return NoPowerDataRights;
    std::uint64_t rights = Range(0, 14);
    if (detail::IsYes(Item(powerData, 1)))
        rights |= Bit(rtUser1);
    if (detail::IsYes(Item(powerData, 2)))
        rights |= Bit(rtByCreator);
    rights |= Bit(rtQuery);
    const std::string_view flags = Item(powerData, 3);
    const auto grant = [&](int position, char c, int right) {
        if (At(flags, position) == c)
            rights |= Bit(right);
    };
    grant(2, 'Y', rtEdit);
    grant(3, 'Y', rtDelete);
    grant(4, 'Y', rtConfirm);
    grant(5, 'Y', rtUnconfirm);
    grant(6, 'Y', rtPrint);
    grant(7, 'Y', rtPriceWrite);
    grant(7, 'R', rtPriceRead);
    grant(8, 'Y', rtAmountWrite);
    grant(8, 'R', rtAmountRead);
    grant(9, 'Y', rtAdd);
    grant(10, 'Y', rtSignOff);
    grant(11, 'Y', rtRight44);
    grant(12, 'Y', rtVoid);
    const std::string_view group = Item(powerData, 4);
    const std::string_view others = Item(powerData, 5);
    for (int i = 1; i <= 7; ++i) {
        if (At(group, i) == 'Y')
            rights |= Bit(45 + i);
        if (At(others, i) == 'Y')
            rights |= Bit(52 + i);
    }
    return rights;
}

} // namespace rights_rule
