#include "host/RightsRule.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using namespace rights_rule;

std::uint64_t Rights(std::initializer_list<int> numbers)
{
    std::uint64_t bits = 0;
    for (int n : numbers)
        bits |= Bit(n);
    return bits;
}

TEST(RightsRule, PowerDataGrantsTheRightsOfItsItemsAndCharacters)
{
    const std::uint64_t pages = Range(0, 14);
    struct Case {
        const char* powerData;
        std::uint64_t rights;
    };
    const Case cases[] = {
        // Characters 2-12 of item [3] in turn, "R" for the field groups.
        {"x,Y,N,NYYNNNYRYNNY,YYYYYYY,NNNNNNN", pages | Rights({30, 37, 38, 39, 32, 35, 36, 45}) | Range(46, 52)},
        {"x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY", pages | Range(32, 33) | Range(36, 45) | Range(46, 59)},
        // Only three items: the query right and those of items [1] and [2].
        {"x,y,Y", pages | Rights({30, 31, 37})},
        // Lower case counts in items [1] and [2] only; the first character
        // of item [3] is not read.
        {"x,N,y,Yyyyyyyyyyyy,yyyyyyy,yyyyyyy", pages | Rights({31, 37})},
        {"x,N,N,NNNNNNRRNNNN,NNNNNNN,NNNNNNY", pages | Rights({34, 35, 37, 59})},
        {"", NoPowerDataRights},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.powerData);
        EXPECT_EQ(RightsFromPowerData(c.powerData), c.rights);
    }
    EXPECT_FALSE(HasRight(RightsFromPowerData(""), rtQuery));
    EXPECT_TRUE(HasRight(NoPowerDataRights, 15));
}

} // namespace
