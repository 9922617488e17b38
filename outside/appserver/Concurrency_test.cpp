// Writers of one database side by side, each over its own connection, both
// ways on both back ends: they wait their turn instead of failing.

#include "outside/appserver/ServerTesting_test.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace appserver;
using namespace appserver::testing;

class Concurrency : public ::testing::TestWithParam<ServerParam> {
protected:
    void SetUp() override { KW_SKIP_UNLESS_WORLD(world); }
    ServerWorld world{Backend(GetParam())};
};

TEST_P(Concurrency, JobInsertsAndSchemeRenamesOfTwoSessionsNeverFindTheDatabaseLocked)
{
    constexpr int kRounds = 40;
    world.Open()->Execute("INSERT INTO ADMMQ (MQ001, MQ002, MQ003) VALUES ('KWAT27', '3401', 'Y')");
    ServerWorld::Client clients[] = {world.Reach(WayOf(GetParam()), world.TokenFor("admin")),
        world.Reach(WayOf(GetParam()), world.TokenFor("admin"))};
    std::string failures[2];
    std::thread writers[2];
    for (int w = 0; w < 2; ++w) {
        Variant s = clients[w].Server;
        ASSERT_EQ(s.OleFunction("Connect", VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"})).AsInteger(), 0);
        const std::string a = "scheme" + std::to_string(w) + "a", b = "scheme" + std::to_string(w) + "b";
        ASSERT_EQ(VarToStr(s.OleFunction("InsertConTable", VarArrayOf({a.c_str(), "admin", "20240315", "KWAT27", "x", 0, false}))), "");
        // The documents the jobs are for: a job is queued only for a stored one.
        {
            auto db = world.Open();
            SqlResult r = db->Query("SELECT * FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
            std::string names, marks;
            for (std::size_t c = 0; c < r.Columns.size(); ++c) {
                names += (c ? "," : "") + r.Columns[c].Name;
                marks += c ? ",?" : "?";
            }
            for (int i = 0; i < kRounds; ++i) {
                SqlParams values;
                for (std::size_t c = 0; c < r.Columns.size(); ++c)
                    values.push_back(SameText(r.Columns[c].Name, "TA002")
                            ? SqlValue("W" + std::to_string(w) + "_" + std::to_string(i))
                            : r.Rows[0][c]);
                db->Execute("INSERT INTO QMSTA (" + names + ") VALUES (" + marks + ")", values);
            }
        }
        writers[w] = std::thread([&, w, s, a, b]() mutable {
            try {
                for (int i = 0; i < kRounds; ++i) {
                    const std::string keys = "3401||W" + std::to_string(w) + "_" + std::to_string(i) + "||0001||0001||0001";
                    Variant n("INSERTMLJOB"),
                        p(SignOffJob({.Keys = keys})),
                        extra(VarArrayOf({kDemoCompany, "DEMO"}));
                    if (s.OleFunctionRef("GETCOUNTER", {&n, &p, &extra}).AsInteger() != 0)
                        throw Exception("job " + keys + " not queued");
                    const std::string& from = i % 2 ? b : a;
                    const std::string& to = i % 2 ? a : b;
                    AnsiString said = VarToStr(s.OleFunction("ChangeConName", VarArrayOf({from.c_str(), "admin", "KWAT27"}),
                        VarArrayOf({to.c_str(), "admin", "KWAT27"})));
                    if (!said.IsEmpty())
                        throw Exception(said);
                }
            } catch (const Exception& e) {
                failures[w] = e.Message().str();
            }
        });
    }
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    EXPECT_EQ(world.Open()->Query("SELECT COUNT(*) FROM MLJOBQUE").Rows[0][0].AsInt(), 2 * kRounds);
}

INSTANTIATE_TEST_SUITE_P(BothWays, Concurrency, ServerParams(), ServerParamName);

} // namespace
