/*
 * Tests how the server's database is made, upgraded and read, and how its passwords are hashed.
 * The parameterized tests open a test database on one backend, fill it with InitializeIfEmpty or
 * first load a dump of an earlier schema version, and then query the result. Two of them run
 * servers as threads with connections of their own, to show who waits for the schema's lock and
 * who does not. The last two tests take no backend: one works on a real SQLite file, the other on
 * the hashing functions alone.
 */
#include "outside/appserver/storage/Database.h"

#include "outside/appserver/storage/LookupCatalogue.h"
#include "outside/appserver/storage/Password.h"
#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/StorageTesting_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

namespace appserver {
namespace {

// Used wherever a test here fills or upgrades a database, since the demo accounts' passwords are
// hashed anew at each creation.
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
    // The second call finds the current version and must report that it did nothing.
    EXPECT_FALSE(InitializeIfEmpty(*db, kFastHashes));
    for (const auto& e : StandardLookups()) {
        SCOPED_TRACE(e.TableCode + "/" + e.QueryNo + " " + static_cast<char>(e.Route));
        // One call serves the whole catalogue: look-ups take different numbers of keys, so the
        // surplus ones must be accepted. Only the columns are checked, and a result without rows
        // still has them.
        SqlResult r = RunLookup(*db, e.TableCode, e.QueryNo, e.Route, std::vector<std::string>(14, "x"), kDemoCompany);
        // Columns is a comma-separated list, so it names one column more than it has commas:
        // "A,B,C" has two commas and counts as 3.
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
    // The size checks are ASSERTs because the lines below index into the row; going on after a
    // wrong size would read past its end.
    ASSERT_EQ(line.size(), 1u);
    ASSERT_EQ(line[0].size(), 44u);
    EXPECT_EQ(line[0][0].AsText(), "P1001");
    EXPECT_EQ(line[0][4].AsDouble(), 1000);
    EXPECT_EQ(line[0][11].AsDouble(), 1000); // accepted by the confirmed demo document
    // Three neighbouring positions form one document key, compared in one go so that swapped
    // columns fail too.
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
    // The viewer gets no row at all for type 3402, the same answer as for a code that does not
    // exist, while the admin finds it.
    EXPECT_TRUE(Look(*db, "CMSMQ", "04", C, {"3402", "37", "viewer"}).empty());
    EXPECT_EQ(Look(*db, "CMSMQ", "04", C, {"3402", "37", "admin"}).size(), 1u);
    EXPECT_EQ(Look(*db, "CMSMK", "01", C, {"E001", "A", "", "", ""}).at(0).at(0).AsText(), "张三");
    EXPECT_TRUE(Look(*db, "CMSMK", "01", C, {"E003", "A", "", "", ""}).empty());
    EXPECT_EQ(Look(*db, "CMSMK", "01", W, {"A", ""}).size(), 2u);
    // The window leaves out the line the confirmed demo document inspected in full.
    EXPECT_EQ(Look(*db, "C", "32", W, {"viewer", ""}).size(), 2u);

    // Method: the supplier's item method wins over the generic one.
    EXPECT_EQ(Look(*db, "PURMD", "01", C, {"S001", "P1001", "****"}).at(0).at(0).AsText(), "1");
    // S002 asks for the same item as S001 above and gets another method, so the supplier key does
    // decide the answer.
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
    // The joined codes check the order of the two rows as well as their content.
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
        // The plain password must not appear anywhere in the stored text, not even as a part of
        // it.
        EXPECT_EQ(stored.find(a.Password), std::string::npos);
        EXPECT_TRUE(VerifyPassword(a.Password, stored));
        EXPECT_FALSE(VerifyPassword(a.Password + "x", stored));
    }
    SqlResult rights = db->Query("SELECT USER_ID, POWER_DATA FROM SVRPOWER WHERE PROGRAM_ID = ? ORDER BY USER_ID", {"KWAT27"});
    // The order by USER_ID fixes which account is row 0 and which is row 1 in the checks below.
    ASSERT_EQ(rights.Rows.size(), 2u); // the guest has none
    EXPECT_EQ(rights.Rows[0][1].AsText(), "x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY");
    EXPECT_NE(rights.Rows[1][1].AsText(), rights.Rows[0][1].AsText());
    SqlResult texts = db->Query("SELECT TEXT FROM SVRMESSAGE WHERE KIND = ? AND CODE = ? AND LANG = ?", {"E", "000001", "zh-CN"});
    // The text is stored with its %s unfilled, and its Chinese characters must come back unchanged
    // from both kinds of database.
    EXPECT_EQ(texts.Rows.at(0).at(0).AsText(), "%s：代码不存在");
}

// This covers the whole DemoDatabase suite, including the tests defined further down.
INSTANTIATE_TEST_SUITE_P(Backends, DemoDatabase, ::testing::ValuesIn(testing::TestStorage::Backends()),
    testing::TestStorage::Name);

// A database made by the code of an earlier version (testdata/, made by
// make-old-databases.sh), loaded into the test's own database.
void LoadOldDatabase(Storage& db, int version)
{
    const char* dialect = db.Dialect() == SqlDialect::PostgreSQL ? "pg" : "sqlite";
    std::ifstream in(std::string(KW_STORAGE_TESTDATA) + "/schema-v" + std::to_string(version) + "." + dialect + ".sql");
    // A failed ASSERT leaves only this function, not the test that called it. The Upgrade test
    // therefore checks the stored version itself right after the load.
    ASSERT_TRUE(in) << "no database of version " << version;
    std::stringstream text;
    text << in.rdbuf();
    db.ExecuteScript(text.str());
    // The SQLite dump turns the checks of references off for its load.
    if (db.Dialect() == SqlDialect::SQLite)
        db.ExecuteScript("PRAGMA foreign_keys=ON");
}

// Each table's column names, as a new database has them.
std::map<std::string, std::vector<std::string>> ColumnsOfTables(Storage& db)
{
    std::map<std::string, std::vector<std::string>> out;
    for (const TableDef& t : SchemaTables()) {
        // The condition that is never true brings the column names without reading rows. Upper
        // evens out the backends, as PostgreSQL folds unquoted names to lower case. The names stay
        // in table order, so a comparison of two maps notices a moved column too.
        for (const SqlColumn& c : db.Query("SELECT * FROM " + t.Name + " WHERE 1 = 0").Columns)
            out[t.Name].push_back(Upper(c.Name));
    }
    return out;
}

class Upgrade : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(Upgrade, AnEarlierDatabaseOpensWithItsDocumentsInTheNewShape)
{
    const auto [backend, version] = GetParam();
    KW_OPEN_TEST_STORAGE(db, backend);
    LoadOldDatabase(*db, version);
    ASSERT_EQ(StoredSchemaVersion(*db), version);
    auto count = [&](const char* table) { return db->Query(std::string("SELECT COUNT(*) FROM ") + table).Rows[0][0].AsInt(); };
    // Counted before the upgrade, as the dump decides the numbers; the checks for more than zero
    // keep "nothing lost" from passing on empty tables.
    const std::int64_t heads = count("QMSTA"), items = count("QMSTB"), reasons = count("QMSTC"), users = count("QVZMA");
    ASSERT_GT(heads, 0);
    ASSERT_GT(items, 0);

    EXPECT_TRUE(InitializeIfEmpty(*db, kFastHashes));
    EXPECT_EQ(StoredSchemaVersion(*db), kSchemaVersion);
    EXPECT_FALSE(InitializeIfEmpty(*db, kFastHashes));
    // Nothing lost, and nothing of the demo data added a second time.
    EXPECT_EQ(count("QMSTA"), heads);
    EXPECT_EQ(count("QMSTB"), items);
    EXPECT_EQ(count("QMSTC"), reasons);
    EXPECT_EQ(count("QVZMA"), users);
    SqlResult doc = db->Query("SELECT TA015 FROM QMSTA WHERE COMPANY = ? AND TA002 = ?", {kDemoCompany, "20240002"});
    ASSERT_EQ(doc.Rows.size(), 1u);
    EXPECT_EQ(doc.Rows[0][0].AsText(), "阻值偏差");

    // The tables are those of a new database.
    KW_OPEN_TEST_STORAGE(fresh, backend);
    // Only the schema is made here, without demo data, because the comparison reads column names
    // alone.
    CreateSchema(*fresh);
    EXPECT_EQ(ColumnsOfTables(*db), ColumnsOfTables(*fresh));
    // Documents are keyed within their company: another company may use the
    // same number, and the items still go with their document.
    db->Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026) "
                "SELECT 'OTHER', TA001, TA002, TA003, TAC04, TA026 FROM QMSTA WHERE COMPANY = ? AND TA002 = ?",
        {kDemoCompany, "20240002"});
    EXPECT_EQ(count("QMSTA"), heads + 1);
    db->Execute("DELETE FROM QMSTA WHERE COMPANY = ? AND TA002 = ?", {kDemoCompany, "20240002"});
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QMSTB WHERE COMPANY = ? AND TB002 = ?", {kDemoCompany, "20240002"})
                  .Rows[0][0]
                  .AsInt(),
        0);
    EXPECT_GT(count("QMSTB"), 0);
    // The look-up catalogue is the program's.
    EXPECT_EQ(count("SVRLOOKUP"), static_cast<std::int64_t>(StandardLookups().size()));
}

std::vector<std::tuple<std::string, int>> EarlierVersions()
{
    // Pairs each backend with the versions from 1 up to the one before kSchemaVersion, so raising
    // the version asks for a dump of the version left behind, in both dialects if both backends
    // run.
    std::vector<std::tuple<std::string, int>> out;
    for (const std::string& backend : testing::TestStorage::Backends())
        for (int version = 1; version < kSchemaVersion; ++version)
            out.emplace_back(backend, version);
    return out;
}

// Test names may hold only letters, digits and underscores, and must differ within the suite;
// version 2 gives a name ending in "_v2".
INSTANTIATE_TEST_SUITE_P(Versions, Upgrade, ::testing::ValuesIn(EarlierVersions()),
    [](const auto& info) { return std::get<0>(info.param) + "_v" + std::to_string(std::get<1>(info.param)); });

TEST_P(DemoDatabase, AFailedUpgradeLeavesTheDatabaseAsItWas)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    LoadOldDatabase(*db, 1);
    // A row the new key cannot take stops the upgrade half-way.
    db->Execute("UPDATE QMSTA SET COMPANY = NULL WHERE TA002 = ?", {"20240001"});
    // The exception leaves InitializeIfEmpty before its Commit, so the transaction must undo the
    // steps already made: the version is still 1 and both documents are there.
    EXPECT_THROW(InitializeIfEmpty(*db, kFastHashes), EDatabaseError);
    EXPECT_EQ(StoredSchemaVersion(*db), 1);
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QMSTA").Rows[0][0].AsInt(), 2);
}

// Servers starting together on one database: one makes (or upgrades) the
// schema, the others wait for it and find it done.
TEST_P(DemoDatabase, ServersStartingAtOnceMakeTheSchemaOnce)
{
    KW_OPEN_TEST_STORAGE(first, GetParam());
    constexpr int kServers = 4;
    const auto dir = std::filesystem::temp_directory_path() / ("kw_race_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "kw.db").string();
    // Stays empty on SQLite, and the rest of the test tells the backends apart by that. The
    // servers share the file there, and on PostgreSQL the schema of `first`.
    std::string schema;
    if (first->Dialect() == SqlDialect::PostgreSQL)
        schema = first->Query("SELECT current_schema()").Rows[0][0].AsText();
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // The second round starts from a database of an earlier version.
            std::unique_ptr<Storage> db;
            if (schema.empty()) {
                std::filesystem::remove(file);
                db = SqliteStorage::Open(file);
            } else {
                // Drops what the first round made but keeps the schema's name, which the servers
                // set as their search path.
                first->ExecuteScript("DROP SCHEMA " + schema + " CASCADE; CREATE SCHEMA " + schema);
            }
            LoadOldDatabase(db ? *db : *first, 1);
        }
        std::atomic<int> made{0}, failed{0};
        std::vector<std::thread> servers;
        for (int i = 0; i < kServers; ++i) {
            // Each server opens its own connection inside its thread, as separate processes would;
            // on a shared one there would be nobody to wait for.
            servers.emplace_back([&] {
                try {
                    std::unique_ptr<Storage> db;
                    if (schema.empty()) {
                        db = SqliteStorage::Open(file);
                    } else {
                        db = PgStorage::Open(std::getenv("KW_PG_DSN"));
                        db->ExecuteScript("SET search_path TO " + schema);
                    }
                    made += InitializeIfEmpty(*db, kFastHashes) ? 1 : 0;
                } catch (const std::exception& e) {
                    // An exception that left the thread's function would end the whole test
                    // program, so it is counted and reported here.
                    ++failed;
                    ADD_FAILURE() << e.what();
                }
            });
        }
        for (auto& t : servers)
            t.join();
        // InitializeIfEmpty answers true only to the server that did the work; the three that
        // waited must get false, not an error.
        EXPECT_EQ(made, 1) << "round " << round;
        EXPECT_EQ(failed, 0);
        std::unique_ptr<Storage> db = schema.empty() ? SqliteStorage::Open(file) : nullptr;
        Storage& check = db ? *db : *first;
        EXPECT_EQ(StoredSchemaVersion(check), kSchemaVersion);
        // Two documents and one version row: a second server filling the database as well would
        // have left more, or failed on the keys.
        EXPECT_EQ(check.Query("SELECT COUNT(*) FROM QMSTA").Rows[0][0].AsInt(), 2);
        EXPECT_EQ(check.Query("SELECT COUNT(*) FROM SVRVERSION").Rows[0][0].AsInt(), 1);
    }
    std::filesystem::remove_all(dir);
}

// One server making its company's schema holds up no server making another
// schema on the same database server.
TEST_P(DemoDatabase, TheSchemaLockHoldsUpOnlyServersOfTheSameSchema)
{
    KW_OPEN_TEST_STORAGE(holder, GetParam());
    KW_OPEN_TEST_STORAGE(other, GetParam());
    // Held in an optional so that reset() below can end the transaction, and the lock with it,
    // before the function does.
    std::optional<TransactionGuard> held(std::in_place, *holder);
    LockSchema(*holder);
    std::promise<void> made;
    std::future<void> making = made.get_future();
    std::thread server([&] {
        try {
            InitializeIfEmpty(*other, kFastHashes);
            made.set_value();
        } catch (...) {
            // Carries a failure out of the thread; making.get() throws it again in the test.
            made.set_exception(std::current_exception());
        }
    });
    // Bounded: a server held up waits until the holder lets go below.
    const bool madeMeanwhile = making.wait_for(std::chrono::seconds(90)) == std::future_status::ready;
    // Comes before the join, so that a server held up after all can finish and the test fails by
    // its check below instead of hanging on.
    held.reset();
    server.join();
    EXPECT_TRUE(madeMeanwhile) << "the other schema waited for this one's lock";
    EXPECT_NO_THROW(making.get());
    EXPECT_EQ(StoredSchemaVersion(*other), kSchemaVersion);
}

TEST(Database, OpenOrCreateMakesTheFileOnceAndRefusesOtherVersions)
{
    auto dir = std::filesystem::temp_directory_path() / ("kw_db_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string path = (dir / "kw.db").string();
    {
        auto db = OpenOrCreate(path, kFastHashes);
        EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QMSTA").Rows[0][0].AsInt(), 2);
        // The mark for the next opening: if that filled the database again, the document would be
        // back and the count 2 instead of 1.
        db->Execute("DELETE FROM QMSTA WHERE TA002 = ?", {"20240002"});
    }
    {
        auto db = OpenOrCreate(path, kFastHashes);
        EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QMSTA").Rows[0][0].AsInt(), 1);
        db->Execute("UPDATE SVRVERSION SET VERSION = ?", {kSchemaVersion + 1});
    }
    // Checked after two openings and several writes: the file still belongs to its owner alone,
    // mode 0600.
    EXPECT_EQ(std::filesystem::status(path).permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    try {
        OpenOrCreate(path, kFastHashes);
        ADD_FAILURE() << "a newer database was opened";
    } catch (const EDatabaseError& e) {
        // The message has to name the file as well as its version, so that whoever runs several
        // databases knows which one was refused.
        EXPECT_NE(std::string(e.what()).find(path + " has schema version " + std::to_string(kSchemaVersion + 1)),
            std::string::npos)
            << e.what();
    }
    std::filesystem::remove_all(dir);
}

TEST(Password, HashesAreSaltedSlowAndChecked)
{
    std::string a = HashPassword("geheim", 1000);
    std::string b = HashPassword("geheim", 1000);
    // The same password gives two different texts because each hash has its own salt, so stored
    // hashes cannot be compared with each other, only verified.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("pbkdf2-sha256$1000$", 0), 0u);
    EXPECT_TRUE(VerifyPassword("geheim", a));
    EXPECT_FALSE(VerifyPassword("Geheim", a));
    EXPECT_FALSE(VerifyPassword("", a));
    EXPECT_TRUE(VerifyPassword("", HashPassword("", 1000)));
    EXPECT_THROW(HashPassword("x", 10), Exception);
    // Cuts off the scheme and the count. The first "$" is at index 13 and "1000" takes 14 to 17,
    // so a search from 15 finds the "$" at 18, and the tail keeps that sign, the salt and the
    // hash.
    std::string tail = a.substr(a.find('$', 15));
    // Stored texts that are damaged in one way each: empty, unhashed, another scheme, a count too
    // large for 32 bits, a changed count, no salt or hash, a field too many, a hash cut short.
    // VerifyPassword must answer false to them and not throw.
    for (const std::string& bad : {std::string(), std::string("geheim"), "md5$1000" + tail, "pbkdf2-sha256$99999999999" + tail,
             "pbkdf2-sha256$100" + tail, std::string("pbkdf2-sha256$1000$$"), a + "$x", a.substr(0, a.size() - 4)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(VerifyPassword("geheim", bad));
    }
    // Without a count HashPassword uses its default, and the text it makes must verify in the same
    // way.
    EXPECT_TRUE(VerifyPassword("geheim", HashPassword("geheim")));
}

} // namespace
} // namespace appserver
