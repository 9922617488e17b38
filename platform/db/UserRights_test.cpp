#include "platform/db/UserRights.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include <string>

namespace {

// The rights as a list of numbers, for comparing whole sets.
std::string Listed(TUserRights r)
{
    std::string out;
    for (int n = 0; n < 64; ++n)
        if (HasRight(r, n))
            out += (out.empty() ? "" : ",") + std::to_string(n);
    return out;
}

TEST(UserRights, PowerDataGrantsTheRightsOfItsItems)
{
    const std::string base = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14";
    struct Case {
        const char* PowerData;
        std::string Rights;
    } cases[] = {
        {"", "15,16,17,18,19,20,21,22,23,24,25,26,27,28,29"},
        {"x,Y,N,NYYNNNYRYNNY,YYYYYYY,NNNNNNN", base + ",30,32,35,36,37,38,39,45,46,47,48,49,50,51,52"},
        {"x,y,Y", base + ",30,31,37"},
        {"x,N,N,YNNNNYRRNNNN,NNNNNNN,NNNNNNN", base + ",34,35,37,42"},
        {"x,N,N,yyyyyyyyyyyy", base + ",37"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.PowerData);
        EXPECT_EQ(Listed(PowerDataRights(c.PowerData)), c.Rights);
    }
}

TEST(UserRights, RecordsFollowTheirCreatorOnlyWithRight31)
{
    EXPECT_EQ(RecordClassOf("", "G09", "ann", "'G01'"), TRecordClass::Own);
    EXPECT_EQ(RecordClassOf("ann", "G09", "ann", "'G01'"), TRecordClass::Own);
    EXPECT_EQ(RecordClassOf("bob", "G01", "ann", "'G01','G02'"), TRecordClass::Group);
    EXPECT_EQ(RecordClassOf("bob", "G02", "ann", "\"G02\""), TRecordClass::Group);
    EXPECT_EQ(RecordClassOf("bob", "G0", "ann", "'G01'"), TRecordClass::Other);

    // Edit of own records and others', not of the group's.
    TUserRights byCreator = PowerDataRights("x,N,Y,NYNNNNNNNNNN,NNNNNNN,NYNNNNN");
    EXPECT_TRUE(MayChangeRecord(byCreator, rightEdit, TRecordClass::Own));
    EXPECT_FALSE(MayChangeRecord(byCreator, rightEdit, TRecordClass::Group));
    EXPECT_TRUE(MayChangeRecord(byCreator, rightEdit, TRecordClass::Other));
    EXPECT_FALSE(MayChangeRecord(byCreator, rightDelete, TRecordClass::Own));
    // Without right 31 the own-record right holds for every record.
    TUserRights plain = PowerDataRights("x,N,N,NYNNNNNNNNNN");
    EXPECT_TRUE(MayChangeRecord(plain, rightEdit, TRecordClass::Other));
    EXPECT_FALSE(MayChangeRecord(plain, rightDelete, TRecordClass::Own));
}

TUserRights Rights(std::initializer_list<int> numbers)
{
    TUserRights bits = 0;
    for (int n : numbers)
        bits = WithRight(bits, n);
    return bits;
}

TUserRights Range(int first, int last)
{
    TUserRights bits = 0;
    for (int n = first; n <= last; ++n)
        bits = WithRight(bits, n);
    return bits;
}

TEST(PowerDataRights, EachItemAndCharacterGrantsItsRight)
{
    const TUserRights pages = Range(0, 14);
    struct Case {
        const char* powerData;
        TUserRights rights;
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
        {"", Range(15, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.powerData);
        EXPECT_EQ(PowerDataRights(c.powerData), c.rights);
    }
    EXPECT_FALSE(HasRight(PowerDataRights(""), rightQuery));
    EXPECT_TRUE(HasRight(PowerDataRights(""), 15));
}

} // namespace
