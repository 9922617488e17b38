/*
 * Checks the sampling functions against fixed table entries, from the code letter of a lot size,
 * through the arrows of the master table, to the plan of a lot. The first two tests run lists of
 * cases under SCOPED_TRACE, so that a failure names the lot size, or the letter and AQL, it came
 * from. The last test goes through NormalSinglePlan, which chains the letter look-up and the
 * master table and then compares the sample with the lot.
 */
#include "outside/appserver/storage/Sampling.h"

#include <gtest/gtest.h>

namespace appserver {
namespace {

TEST(Sampling, CodeLettersFollowLotSizeAndLevel)
{
    struct Case {
        double lot;
        InspectionLevel level;
        char letter;
    };
    // An upper bound belongs to its own row: at level II a lot of 1200 still gives J, and 1201 is
    // the first that gives K.
    const Case cases[] = {
        {1000, InspectionLevel::II, 'J'}, {1200, InspectionLevel::II, 'J'}, {1201, InspectionLevel::II, 'K'},
        {2, InspectionLevel::I, 'A'}, {8, InspectionLevel::III, 'B'}, {50, InspectionLevel::S4, 'C'},
        {500, InspectionLevel::S1, 'B'}, {10000, InspectionLevel::III, 'M'}, {500001, InspectionLevel::II, 'Q'},
        {1e9, InspectionLevel::III, 'R'}, {3200, InspectionLevel::S3, 'E'}, {150000, InspectionLevel::I, 'L'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lot);
        EXPECT_EQ(SampleSizeCodeLetter(c.lot, c.level), c.letter);
    }
    EXPECT_EQ(SampleSizeOfLetter('J'), 80);
    EXPECT_EQ(SampleSizeOfLetter('R'), 2000);
    EXPECT_EQ(SampleSizeOfLetter('I'), 0);
    EXPECT_EQ(ParseInspectionLevel("S-3"), InspectionLevel::S3);
    EXPECT_EQ(ParseInspectionLevel("ii"), InspectionLevel::II);
    EXPECT_FALSE(ParseInspectionLevel("IV"));
}

TEST(Sampling, MasterTableFollowsItsArrows)
{
    struct Case {
        char letter;
        double aql;
        char planLetter;
        int n, ac, re;
    };
    // J at 0.065 goes down two letters to L, and J at 0.25 goes up one to H. A at 10 and R at
    // 0.015 have no letter further on, so they move one AQL column instead, to Ac 0 and Ac 1.
    const Case cases[] = {
        {'J', 1.0, 'J', 80, 2, 3},     {'J', 0.65, 'J', 80, 1, 2},    {'J', 6.5, 'J', 80, 10, 11},
        {'J', 15, 'J', 80, 21, 22},    {'J', 0.15, 'J', 80, 0, 1},    {'J', 0.065, 'L', 200, 0, 1},
        {'J', 0.25, 'H', 50, 0, 1},    {'J', 0.40, 'K', 125, 1, 2},   {'K', 15, 'J', 80, 21, 22},
        {'A', 6.5, 'A', 2, 0, 1},      {'A', 1000, 'A', 2, 30, 31},   {'B', 1000, 'B', 3, 44, 45},
        {'A', 15, 'B', 3, 1, 2},       {'A', 0.010, 'Q', 1250, 0, 1}, {'Q', 1.0, 'Q', 1250, 21, 22},
        {'R', 0.025, 'R', 2000, 1, 2}, {'C', 400, 'B', 3, 21, 22},    {'A', 10, 'A', 2, 0, 1},
        {'R', 0.015, 'R', 2000, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " " + std::to_string(c.aql));
        auto plan = MasterTablePlan(c.letter, c.aql);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->Letter, c.planLetter);
        EXPECT_EQ(plan->SampleSize, c.n);
        EXPECT_EQ(plan->Ac, c.ac);
        EXPECT_EQ(plan->Re, c.re);
    }
    EXPECT_FALSE(MasterTablePlan('J', 0.5));
    EXPECT_FALSE(MasterTablePlan('O', 1.0));
}

TEST(Sampling, SmallLotsAreInspectedInFull)
{
    auto plan = NormalSinglePlan(1000, InspectionLevel::II, 1.0);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->SampleSize, 80);
    EXPECT_FALSE(plan->FullInspection);
    // Lot 50 at level II is letter D (8), but AQL 0.10 leads down to K (125).
    plan = NormalSinglePlan(50, InspectionLevel::II, 0.10);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->FullInspection);
    EXPECT_EQ(plan->SampleSize, 50);
    EXPECT_EQ(plan->Ac, 0);
    EXPECT_EQ(plan->Re, 1);
    plan = NormalSinglePlan(20, InspectionLevel::II, 0.65); // letter C leads down to F: 20, the whole lot
    ASSERT_TRUE(plan);
    // A sample of exactly the lot size already counts as full inspection.
    EXPECT_TRUE(plan->FullInspection);
    EXPECT_FALSE(NormalSinglePlan(0, InspectionLevel::II, 1.0));
}

} // namespace
} // namespace appserver
