// No statement runs without end, on SQLite and on PostgreSQL: the grammar
// of the clients' texts bounds how deep queries nest and how many tables
// they read, and every statement runs under a time limit whose end the
// caller is told of, the connection going on as before.

#include "outside/appserver/ServerTesting_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace appserver;
using namespace appserver::testing;
using Clock = std::chrono::steady_clock;

std::string Repeated(const std::string& piece, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// FROM with n copies of a table, each under an alias of its own.
std::string CrossJoin(const char* table, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? ", " : "") + std::string(table) + " T" + std::to_string(i);
    return out;
}

// The statements below would run for many minutes unless stopped: ended well
// within this, however busy the machine, they were stopped by the limit.
constexpr double kStoppedWithin = 30.0;

class StatementLimits : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { KW_SKIP_UNLESS_WORLD(world); }

    ServerWorld world{GetParam()};
};

TEST_P(StatementLimits, AStatementPastItsTimeFailsAndLeavesTheConnectionAsItWas)
{
    auto db = world.Open();
    db->SetStatementTimeout(200);
    const std::string counting = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 1000000000) ";
    const std::string endless = counting + "SELECT COUNT(*) FROM c";
    auto ran = [&](const std::function<void()>& call) {
        const auto start = Clock::now();
        try {
            call();
        } catch (const EStorageError& e) {
            EXPECT_EQ(e.Kind(), SqlErrorKind::Timeout) << e.Utf8Message();
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    EXPECT_LT(ran([&] { db->Query(endless); }), kStoppedWithin);
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM ADMMB").Rows[0][0].AsInt(), 3);
    // Inside a transaction: it is rolled back, and nothing it wrote stays.
    EXPECT_LT(ran([&] {
        TransactionGuard tx(*db);
        db->Execute("DELETE FROM WARRANT");
        db->Execute(counting + "INSERT INTO WARRANT (NT001, NT002) SELECT 'X' || CAST(n AS VARCHAR(12)), 'x' FROM c");
        tx.Commit();
    }),
        kStoppedWithin);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM WARRANT").Rows[0][0].AsInt(), 1);
}

TEST_P(StatementLimits, DeepAndCrossJoinedSelectsEndWithinTheLimitWithAClearError)
{
    DaemonOptions options;
    options.StatementTimeoutMs = 300;
    world.RunningDaemon(options);
    // Enough employees that six copies of them joined are more rows than
    // any database counts in a few seconds.
    for (int i = 0; i < 40; ++i)
        world.Db()->Execute("INSERT INTO CMSMK (MK001, MK002, MK003, MK004) VALUES (?, 'x', 'QC', 'A')", {"L" + std::to_string(i)});
    auto client = world.Reach(Way::Daemon, world.TokenFor("admin"));
    auto simpleSql = [&](const std::string& text) {
        return client.Server.OleFunction("WorkCenterCall", "SimpleSql", VarArrayOf({AnsiString(text), ""}));
    };
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"seventy nested IN sub-queries",
            "SELECT MB001 FROM ADMMB WHERE MB001 IN " + Repeated("(SELECT MB001 FROM ADMMB WHERE MB001 IN ", 70) +
                "('KWAT27')" + Repeated(")", 70),
            "nested more than"},
        {"ten tables cross-joined", "SELECT COUNT(*) FROM " + CrossJoin("CMSMK", 10), "more than 8 tables"},
        {"six tables cross-joined", "SELECT COUNT(*) FROM " + CrossJoin("CMSMK", 6), "ran longer than the server allows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = Clock::now();
        const std::string failure = Failure([&] { simpleSql(c.text); });
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kStoppedWithin);
        EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
        // The session goes on at once.
        EXPECT_EQ(AnsiToUtf8(VarToStr(simpleSql("SELECT MB002 FROM ADMMB WHERE MB001 = 'KWAT27'")[0][0]), 936), "进货检验");
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StatementLimits, ::testing::ValuesIn(ServerBackends()), BackendName);

} // namespace
