#include "outside/appserver/storage/Database.h"

#include "outside/appserver/storage/LookupCatalogue.h"
#include "outside/appserver/storage/Password.h"
#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/TestStorage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace appserver {
namespace {

const DemoOptions kFastHashes{1000};

class DemoDatabase : public ::testing::TestWithParam<std::string> {};

// Runs a catalogued look-up on a demo database and answers its rows.
std::vector<SqlRow> Look(Storage& db, const char* table, const char* query, LookupRoute route,
    std::vector<std::string> keys)
{
    return RunLookup(db, table, query, route, keys, kDemoCompany).Rows;
}

TEST_P(DemoDatabase, EveryCataloguedLookupRunsAndAnswersItsListedColumns)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    ASSERT_TRUE(InitializeIfEmpty(*db, kFastHashes));
    EXPECT_FALSE(InitializeIfEmpty(*db, kFastHashes));
    for (const auto& e : StandardLookups()) {
        SCOPED_TRACE(e.TableCode + "/" + e.QueryNo + " " + static_cast<char>(e.Route));
        SqlResult r = RunLookup(*db, e.TableCode, e.QueryNo, e.Route, std::vector<std::string>(14, "x"), kDemoCompany);
        std::size_t listed = 1;
        for (char c : e.Columns)
            listed += c == ',';
        EXPECT_EQ(r.Columns.size(), listed);
    }
    EXPECT_THROW(RunLookup(*db, "NOSUCH", "01", LookupRoute::Check, {}, kDemoCompany), EDatabaseError);
}

TEST_P(DemoDatabase, LookupsAnswerInThePositionsTheRulesRead)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    InitializeIfEmpty(*db, kFastHashes);
    const auto C = LookupRoute::Check, W = LookupRoute::Window;

    // The arrival line: 44 columns, totals from the confirmed inspections.
    auto line = Look(*db, "C", "30", C, {"3401", "20240001", "0001", "Y"});
    ASSERT_EQ(line.size(), 1u);
    ASSERT_EQ(line[0].size(), 44u);
    EXPECT_EQ(line[0][0].AsText(), "P1001");
    EXPECT_EQ(line[0][4].AsDouble(), 1000);
    EXPECT_EQ(line[0][11].AsDouble(), 1000); // accepted by the confirmed demo document
    EXPECT_EQ(line[0][6].AsText() + "-" + line[0][7].AsText() + "-" + line[0][8].AsText(), "3301-20231201-0001");
    EXPECT_EQ(line[0][29].AsText(), "S001");
    EXPECT_EQ(line[0][35].AsText(), "华东五金");
    EXPECT_EQ(line[0][36].AsText(), "精工制造");
    EXPECT_EQ(line[0][34].AsInt(), 3);
    EXPECT_EQ(line[0][43].AsText(), "N");
    auto open = Look(*db, "C", "30", C, {"3401", "20240002", "0001", "Y"});
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0][12].AsDouble(), 0); // the rejection is not confirmed yet
    EXPECT_TRUE(Look(*db, "C", "30", C, {"3401", "20240002", "0002", "Y"}).empty());

    // Document types by user right; employees by route.
    EXPECT_EQ(Look(*db, "CMSMQ", "04", C, {"3401", "37", "viewer"}).at(0).at(0).AsText(), "进货单");
    EXPECT_EQ(Look(*db, "CMSMQ", "04", C, {"3401", "37", "viewer"}).at(0).at(7).AsText(), "Y");
    EXPECT_TRUE(Look(*db, "CMSMQ", "04", C, {"3402", "37", "viewer"}).empty());
    EXPECT_EQ(Look(*db, "CMSMQ", "04", C, {"3402", "37", "admin"}).size(), 1u);
    EXPECT_EQ(Look(*db, "CMSMK", "01", C, {"E001", "A", "", "", ""}).at(0).at(0).AsText(), "张三");
    EXPECT_TRUE(Look(*db, "CMSMK", "01", C, {"E003", "A", "", "", ""}).empty());
    EXPECT_EQ(Look(*db, "CMSMK", "01", W, {"A", ""}).size(), 2u);
    EXPECT_EQ(Look(*db, "C", "32", W, {"viewer", ""}).size(), 3u);

    // Method: the supplier's item method wins over the generic one.
    EXPECT_EQ(Look(*db, "PURMD", "01", C, {"S001", "P1001", "****"}).at(0).at(0).AsText(), "1");
    EXPECT_EQ(Look(*db, "PURMD", "01", C, {"S002", "P1001", "****"}).at(0).at(0).AsText(), "3");
    auto item = Look(*db, "INVMB", "02", C, {"P1001"});
    ASSERT_EQ(item.at(0).size(), 21u);
    EXPECT_EQ(item[0][12].AsText(), "2");
    EXPECT_EQ(item[0][19].AsText(), "Y");
    EXPECT_EQ(item[0][20].AsText(), "A1");
    EXPECT_EQ(Look(*db, "INVMC", "01", C, {"P1001", "W09"}).at(0).at(12).AsText(), "R-01");
    EXPECT_EQ(Look(*db, "PURMA", "01", C, {"S002"}).at(0).at(12).AsText(), "3");

    // Batch and count numbering: the last numbers, or no row at all.
    EXPECT_EQ(Look(*db, "C", "68", C, {"3401", "20240001", "0001"}).at(0).at(0).AsText(), "0001");
    EXPECT_TRUE(Look(*db, "C", "68", C, {"3401", "20240001", "0002"}).empty());
    EXPECT_EQ(Look(*db, "C", "69", C, {"3401", "20240001", "0001", "0001"}).at(0).at(0).AsText(), "0001");
    EXPECT_EQ(Look(*db, "C", "93", C, {"3401", "20240001", "0001", "0001", "0001", ""}).size(), 1u);

    // An item's own inspection items hide the generic ones of the same code.
    auto own = Look(*db, "QMSMG", "01", W, {"1", "P1001", "****", "3", "1", "P1001", "3"});
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0][0].AsText() + own[1][0].AsText(), "Q001Q003");
    EXPECT_EQ(own[0][2].AsText(), "MA");
    auto generic = Look(*db, "QMSMG", "01", W, {"2", "P1001", "****", "3", "2", "P1001", "3"});
    ASSERT_EQ(generic.size(), 1u);
    EXPECT_EQ(generic[0][10].AsDouble(), 5);
    auto item3 = Look(*db, "QMSME", "03", C, {"Q002", "2"});
    EXPECT_EQ(item3.at(0).at(0).AsText(), "长度");
    EXPECT_EQ(item3[0][6].AsDouble(), 8.1);
    EXPECT_EQ(Look(*db, "QMSMI", "01", W, {"P1002", "****", "P1002", "P1002", "****", "P1002", "Q004"}).size(), 3u);
    EXPECT_EQ(Look(*db, "QMSMH", "01", C, {"D03"}).at(0).at(0).AsText(), "尺寸超差");
    EXPECT_EQ(Look(*db, "QMSMA", "01", C, {"3401"}).at(0).size(), 11u);
    EXPECT_EQ(Look(*db, "ADMMB", "06", C, {"KWAT27", "DEMO"}).at(0).at(0).AsText(), "进货检验");
    EXPECT_EQ(Look(*db, "C", "89", C, {"3401", "20240001", "0001", "0001", "0001"}).size(), 2u);
}

TEST_P(DemoDatabase, UsersHaveHashedPasswordsAndDifferentRights)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    InitializeIfEmpty(*db, kFastHashes);
    for (const auto& a : DemoAccounts()) {
        SCOPED_TRACE(a.UserID);
        SqlResult r = db->Query("SELECT MA005 FROM QVZMA WHERE MA001 = ?", {a.UserID});
        ASSERT_EQ(r.Rows.size(), 1u);
        std::string stored = r.Rows[0][0].AsText();
        EXPECT_EQ(stored.find(a.Password), std::string::npos);
        EXPECT_TRUE(VerifyPassword(a.Password, stored));
        EXPECT_FALSE(VerifyPassword(a.Password + "x", stored));
    }
    SqlResult rights = db->Query("SELECT USER_ID, POWER_DATA FROM SVRPOWER WHERE PROGRAM_ID = ? ORDER BY USER_ID", {"KWAT27"});
    ASSERT_EQ(rights.Rows.size(), 2u); // the guest has none
    EXPECT_EQ(rights.Rows[0][1].AsText(), "x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY");
    EXPECT_NE(rights.Rows[1][1].AsText(), rights.Rows[0][1].AsText());
    SqlResult texts = db->Query("SELECT TEXT FROM SVRMESSAGE WHERE KIND = ? AND CODE = ? AND LANG = ?", {"E", "000001", "zh-CN"});
    EXPECT_EQ(texts.Rows.at(0).at(0).AsText(), "%s：代码不存在");
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoDatabase, ::testing::ValuesIn(testing::TestStorage::Backends()),
    testing::TestStorage::Name);

TEST(Database, OpenOrCreateMakesTheFileOnceAndRefusesOtherVersions)
{
    auto dir = std::filesystem::temp_directory_path() / ("kw_db_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string path = (dir / "kw.db").string();
    {
        auto db = OpenOrCreate(path, kFastHashes);
        EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QMSTA").Rows[0][0].AsInt(), 2);
        db->Execute("DELETE FROM QMSTA WHERE TA002 = ?", {"20240002"});
    }
    {
        auto db = OpenOrCreate(path, kFastHashes);
        EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QMSTA").Rows[0][0].AsInt(), 1);
        db->Execute("UPDATE SVRVERSION SET VERSION = ?", {kSchemaVersion + 1});
    }
    EXPECT_THROW(OpenOrCreate(path, kFastHashes), EDatabaseError);
    std::filesystem::remove_all(dir);
}

TEST(Password, HashesAreSaltedSlowAndChecked)
{
    std::string a = HashPassword("geheim", 1000);
    std::string b = HashPassword("geheim", 1000);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("pbkdf2-sha256$1000$", 0), 0u);
    EXPECT_TRUE(VerifyPassword("geheim", a));
    EXPECT_FALSE(VerifyPassword("Geheim", a));
    EXPECT_FALSE(VerifyPassword("", a));
    EXPECT_TRUE(VerifyPassword("", HashPassword("", 1000)));
    EXPECT_THROW(HashPassword("x", 10), Exception);
    std::string tail = a.substr(a.find('$', 15));
    for (const std::string& bad : {std::string(), std::string("geheim"), "md5$1000" + tail, "pbkdf2-sha256$99999999999" + tail,
             "pbkdf2-sha256$100" + tail, std::string("pbkdf2-sha256$1000$$"), a + "$x", a.substr(0, a.size() - 4)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(VerifyPassword("geheim", bad));
    }
    EXPECT_TRUE(VerifyPassword("geheim", HashPassword("geheim")));
}

} // namespace
} // namespace appserver
