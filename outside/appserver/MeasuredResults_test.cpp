/*
 * Checks the condition parser alone, and then listing and writing against a demo database. The
 * second test inserts one document with a single item, uses it as an admin, and then tries refused
 * targets, a refused value and users with fewer rights. Its steps build on one another: the value
 * written early on is what the last check expects to find unchanged.
 */
#include "outside/appserver/MeasuredResults.h"

#include "outside/appserver/ServerTesting_test.h"

#include <gtest/gtest.h>

#include <cmath>

namespace appserver {
namespace {

TEST(MeasuredCondition, ReadsEachFieldOnceWithItsQuotedLiteral)
{
    // As the inspection form writes it, and in another order and case.
    EXPECT_EQ(ParseMeasuredCondition(" TZ001C = '3401' and  TZ002C = '20240001' and  TZ003C = '0001' and  "
                                     "TZ005C = '0001' and  TZ013C = 'Q''02' and  TZC01C = '0001' "),
        (std::vector<std::string>{"3401", "20240001", "0001", "0001", "Q'02", "0001"}));
    // The values are numbered by the field order of the parser, so an answer in the order of the
    // text would read 6, 5, 4, 3, 2, 1.
    EXPECT_EQ(ParseMeasuredCondition("tzc01c='6' AND tz013c='5' and TZ005C='4' and TZ003C='3' and TZ002C='2' and TZ001C='1'"),
        (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));

    // Quotes within a value are only the value's.
    EXPECT_EQ(ParseMeasuredCondition("TZ001C = '1'' or ''1''=''1' and TZ002C = '2' and TZ003C = '3' and TZ005C = '4' "
                                     "and TZ013C = '5' and TZC01C = '6'")[0],
        "1' or '1'='1");

    // Begins with " and " so that it can follow a first comparison. The case with the open quote
    // drops those five characters with substr(5) and puts TZ001C last, which leaves the missing
    // quote as its one flaw.
    const std::string rest = " and TZ002C = '2' and TZ003C = '3' and TZ005C = '4' and TZ013C = '5' and TZC01C = '6'";
    for (const std::string& bad : std::vector<std::string>{
             "",
             "TZ001C = '1'",                                     // fields missing
             "TZ001C = '1' and TZ001C = '1'" + rest,             // a field twice
             "TZ001C = 1" + rest,                                // no literal
             "TZ001C = '1' or 1 = 1" + rest,                     // another connective
             rest.substr(5) + " and TZ001C = '1",                // a quote left open
             "TZ001C <> '1'" + rest,                             // another comparison
             "TB001 = '1'" + rest,                               // another field
             "TZ001C = '1'" + rest + "; delete from QMSTB",      // anything after
         }) {
        // Names the text that failed; the assertion alone would show the same line for each case.
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseMeasuredCondition(bad), EServerRefused);
    }
}

// The rows, the write-back targets and the rights, on the demo database.
TEST(MeasuredResults, OnlyTheMeasuredValueOfTheItemsIsWrittenWithTheUsersRights)
{
    testing::ServerWorld world;
    auto db = world.Open();
    // TA014 is 'N', so the confirm code does not stand in the way of the writes below.
    db->Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA014) VALUES "
                "('DEMO', '3401', '20240009', '0001', '0001', '0001', 'N')");
    // The item repeats the head's key values, with TBC01 against TAC04 and TB014 against TA026,
    // and starts with a measured value of 0.
    db->Execute("INSERT INTO QMSTB (COMPANY, TB001, TB002, TB003, TBC01, TB014, TB004, TB017) VALUES "
                "('DEMO', '3401', '20240009', '0001', '0001', '0001', 'Q002', 0)");
    const std::string condition = "TZ001C = '3401' and TZ002C = '20240009' and TZ003C = '0001' and TZ005C = '0001' and "
                                  "TZ013C = 'Q002' and TZC01C = '0001'";
    const MeasuredTarget target{"QMSTB", "TB017", {"TB001", "TB002", "TB003", "TB014", "TB004", "TBC01"}};
    MeasuredResults admin(*db, {"admin", kDemoCompany, ""});

    SqlResult rows = admin.Rows(condition, target);
    ASSERT_EQ(rows.Rows.size(), 1u);
    // Column 6 of the listing is ME002, the item's name from the joined table.
    EXPECT_EQ(rows.Rows[0][6].AsText(), "长度");
    EXPECT_EQ(admin.Write(condition, target, 8.04), 1);
    EXPECT_DOUBLE_EQ(db->Query("SELECT TB017 FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240009'").Rows[0][0].AsDouble(),
        8.04);
    // A document without this item, or no document at all: nothing written.
    EXPECT_EQ(admin.Write("TZ001C = '3401' and TZ002C = '20240009' and TZ003C = '0001' and TZ005C = '0001' and "
                          "TZ013C = 'Q001' and TZC01C = '0001'",
                  target, 1),
        0);

    // Each entry departs from the accepted target in one respect. The last three still have six
    // keys, so the count alone would let them pass: TB004 is named twice, COMPANY takes the place
    // of TB001, and TB017 is a column outside the key.
    const MeasuredTarget others[] = {
        {"QMSTA", "TA014", target.Keys},                                         // another table
        {"QMSTB", "TB007", target.Keys},                                         // another field
        {"QMSTB", "TB017", {"TB001", "TB002", "TB003", "TB014", "TB004"}},       // a key missing
        {"QMSTB", "TB017", {"TB001", "TB002", "TB003", "TB014", "TB004", "TB004"}},
        {"QMSTB", "TB017", {"COMPANY", "TB002", "TB003", "TB014", "TB004", "TBC01"}},
        {"QMSTB", "TB017", {"TB001", "TB002", "TB003", "TB014", "TB004", "TB017"}},
    };
    for (const MeasuredTarget& t : others) {
        SCOPED_TRACE(t.Table + "." + t.Field + " " + t.Keys.back());
        EXPECT_THROW(admin.Write(condition, t, 1), EServerRefused);
    }
    EXPECT_THROW(admin.Write(condition, target, std::nan("")), EServerRefused);

    // The viewer looks only; the guest has no right in the program at all.
    MeasuredResults viewer(*db, {"viewer", kDemoCompany, ""});
    // The same user lists the row and is refused the write, which shows that the two rights are
    // judged separately.
    EXPECT_EQ(viewer.Rows(condition, target).Rows.size(), 1u);
    EXPECT_THROW(viewer.Write(condition, target, 1), EServerRefused);
    EXPECT_THROW(MeasuredResults(*db, {"guest", kDemoCompany, ""}).Rows(condition, target), EServerRefused);
    // Read again after the refused writes, and after the one for item Q001 that answered 0: the
    // 8.04 is still there.
    EXPECT_DOUBLE_EQ(db->Query("SELECT TB017 FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240009'").Rows[0][0].AsDouble(),
        8.04);
}

} // namespace
} // namespace appserver
