#include "outside/appserver/storage/InspectItem.h"

#include "outside/appserver/storage/Database.h"
#include "outside/appserver/storage/TestStorage.h"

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

INSTANTIATE_TEST_SUITE_P(Backends, InspectItemBackend, ::testing::ValuesIn(testing::TestStorage::Backends()),
    testing::TestStorage::Name);

} // namespace
} // namespace appserver
