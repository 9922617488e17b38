#include "outside/appserver/storage/InspectItem.h"

#include "outside/appserver/storage/Database.h"
#include "outside/appserver/storage/StorageTesting_test.h"

#include <gtest/gtest.h>

namespace appserver {
namespace {

class InspectItemBackend : public ::testing::TestWithParam<std::string> {};

std::string Summary(const std::vector<SqlRow>& rows)
{
    std::string out;
    for (const auto& r : rows) {
        out += (out.empty() ? "" : ";") + r[0].AsText() + ":" + r[1].AsText() + "/" + r[3].AsText() + "/" +
            r[4].AsText();
    }
    return out;
}

TEST_P(InspectItemBackend, GeneratesTheItemsWithTheirPlans)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    InitializeIfEmpty(*db, DemoOptions{1000});
    // P1001 has its own Q001 (level II, MA 1.0) and Q002 (fixed sample 5),
    // and the generic Q003 (MI 2.5).
    EXPECT_EQ(Summary(InspectItem(*db, "P1001", 1000, "2", "****")), "Q001:80/2/3;Q002:5/0/1;Q003:80/5/6");
    // Lot 30 is letter D, whose MA 1.0 plan lies one letter down (E, 13).
    EXPECT_EQ(Summary(InspectItem(*db, "P1001", 30, "2", "****")), "Q001:13/0/1;Q002:5/0/1;Q003:5/0/1");
    EXPECT_EQ(Summary(InspectItem(*db, "P1001", 200, "4", "****")), "Q001:200/0/1;Q002:200/0/1;Q003:200/0/1");
    EXPECT_TRUE(InspectItem(*db, "P1001", 1000, "0", "****").empty());
    // An item without own rows gets the generic ones.
    EXPECT_EQ(Summary(InspectItem(*db, "P3001", 500, "2", "****")), "Q001:50/1/2;Q003:50/3/4");
    auto rows = InspectItem(*db, "P2001", 50, "2", "****");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].size(), 13u);
    EXPECT_EQ(rows[1][0].AsText(), "Q005");
    EXPECT_EQ(rows[1][2].AsText(), "CR");
    EXPECT_EQ(rows[1][8].AsText(), "Y");
    EXPECT_EQ(rows[1][12].AsText(), "Y");
}

// Every line of the demo's imported arrivals generates its items, with the plan of its lot size, through the arrival look-up's own
// item, quantity and supplier's method.
TEST_P(InspectItemBackend, TheDemoArrivalsGetTheirPlans)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    InitializeIfEmpty(*db, DemoOptions{1000});
    SqlResult lines = db->Query(
        "SELECT D.CD001, D.CD002, D.CD003, D.CD004, D.CD008, COALESCE(M.MD003, '2') FROM ARVCD D "
        "JOIN ARVCC H ON H.CC001 = D.CD001 AND H.CC002 = D.CD002 LEFT JOIN PURMD M ON M.MD001 = H.CC005 AND "
        "(M.MD002 = D.CD004 OR M.MD002 = '****') WHERE D.CD040 = 'Y' AND D.CD001 = '3403' "
        "ORDER BY D.CD001, D.CD002, D.CD003");
    std::string plans;
    for (const SqlRow& l : lines.Rows)
        plans += l[0].AsText() + "-" + l[1].AsText() + "-" + l[2].AsText() + " " +
            Summary(InspectItem(*db, l[3].AsText(), l[4].AsDouble(), l[5].AsText(), "****")) + "\n";
    // Level I at 5000 is J, whose MA 0.40 plan lies one letter down (K);
    // level II at 1200 is J, at 150 F, at 3200 K and at 90 E; the
    // resistor's decisive item keeps its special level S-3.
    EXPECT_EQ(plans,
        "3403-20240001-0001 Q001:125/1/2;Q007:125/1/2;Q008:80/2/3;Q003:80/2/3\n"
        "3403-20240001-0002 Q001:80/2/3;Q005:20/0/1;Q003:80/5/6\n"
        "3403-20240002-0001 Q001:80/1/2;Q006:80/1/2;Q003:80/3/4\n"
        "3403-20240002-0002 Q001:20/0/1;Q006:20/0/1;Q003:32/1/2\n"
        "3403-20240003-0001 Q001:125/3/4;Q002:5/0/1;Q003:125/7/8\n"
        "3403-20240003-0002 Q001:13/0/1;Q004:3/0/1;Q003:20/1/2\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, InspectItemBackend, ::testing::ValuesIn(testing::TestStorage::Backends()),
    testing::TestStorage::Name);

} // namespace
} // namespace appserver
