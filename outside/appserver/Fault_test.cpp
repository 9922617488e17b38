// Faults between the client and the daemon, with the daemon as a real child
// process (the testing build of brennixd, whose hook can stop it in the
// middle of an apply) killed without warning, on SQLite and on PostgreSQL:
// nothing of a document whose apply was cut off stays, and a client whose
// connection dropped keeps its change log and applies it once reconnected.

#include "outside/appserver/ChildDaemonTesting_test.h"
#include "outside/appserver/ServerTesting_test.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace appserver;
using namespace appserver::testing;

constexpr const char* kNewDocument = "20249999";
constexpr int kItems = 200;

// cdsMain with its items nested, over a socket connection of its own, as
// the inspection data module holds them.
struct Client {
    TSocketConnection* Connection = New<TSocketConnection>(nullptr);
    TClientDataSet* Main = New<TClientDataSet>(nullptr);
    TClientDataSet* Body = New<TClientDataSet>(nullptr);

    explicit Client(std::string token)
    {
        Connection->SetSessionToken(std::move(token));
        Main->SetRemoteServer(Connection);
        Main->SetProviderName("pvdMain");
    }
    ~Client()
    {
        Body->Free();
        Main->Free();
        Connection->Free();
    }

    // (Re)connects to the daemon on port and signs in to the program.
    void Reach(int port)
    {
        Connection->Close();
        Connection->SetAddress("127.0.0.1");
        Connection->SetPort(port);
        Connection->Open();
        ASSERT_EQ(Connection->AppServer()
                      .OleFunction("Connect", VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"}))
                      .AsInteger(),
            0);
    }
    void Open(const char* where)
    {
        Main->DataRequest(VarArrayOf({WideString::FromUtf8(where), ""}));
        Main->Open();
        Body->SetDataSetField(static_cast<TDataSetField*>(Main->FieldByName("qryBody")));
        Body->Open();
    }
    // A new document of kItems items in the change log.
    void AddDocument()
    {
        Main->Append();
        for (auto [field, value] : {std::pair{"TA001", "3401"}, {"TA002", kNewDocument}, {"TA003", "0001"},
                 {"TAC04", "0001"}, {"TA026", "0001"}, {"TA011", "2"}, {"TA014", "N"}})
            Main->FieldByName(field)->SetAsString(value);
        Main->FieldByName("FLAG")->SetAsFloat(1);
        for (int i = 1; i <= kItems; ++i) {
            Body->Append();
            for (auto [field, value] : {std::pair{"TB001", "3401"}, {"TB002", kNewDocument}, {"TB003", "0001"},
                     {"TBC01", "0001"}, {"TB014", "0001"}})
                Body->FieldByName(field)->SetAsString(value);
            Body->FieldByName("TB004")->SetAsString(AnsiString("K" + std::to_string(i)));
            Body->FieldByName("FLAG")->SetAsFloat(1);
            Body->Post();
        }
        Main->Post();
    }
};

// The message of the ESocketError the call raises, or "" when it raises none.
template<typename F>
std::string SocketFailure(F&& call)
{
    try {
        call();
    } catch (const ESocketError& e) {
        return e.Message().str();
    }
    return {};
}

class DaemonFaults : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        KW_SKIP_UNLESS_WORLD(world);
        // The child daemon keeps the real time, so the tokens must too.
        ResetClock();
    }

    std::string Count(const std::string& sql)
    {
        return world.Open()->Query(sql, {kNewDocument}).Rows.at(0).at(0).AsText();
    }

    ServerWorld world{GetParam()};
};

TEST_P(DaemonFaults, TheDaemonKilledInTheMiddleOfAnApplyLeavesNoPartOfTheDocument)
{
    std::string paused = (world.Folder() / "paused").string();
    auto daemon = std::make_unique<ChildDaemon>(world, std::to_string(kItems / 2) + " " + paused);
    Client c(world.TokenFor("admin"));
    c.Reach(daemon->Port());
    c.Open("1=2");
    c.AddDocument();

    std::future<std::string> apply =
        std::async(std::launch::async, [&] { return SocketFailure([&] { c.Main->ApplyUpdates(0); }); });
    // The daemon has inserted the head and half the items in its open
    // transaction when the hook stops it.
    for (int i = 0; i < 1000 && !std::filesystem::exists(paused); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(paused)) << daemon->Log();
    daemon->Kill();
    std::string failure = apply.get();
    EXPECT_NE(failure.find("Connection to the application server lost"), std::string::npos) << failure;

    daemon = std::make_unique<ChildDaemon>(world);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM QMSTA WHERE TA002 = ?"), "0");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM QMSTB WHERE TB002 = ?"), "0");

    // The restarted daemon takes the same document whole.
    EXPECT_GT(c.Main->ChangeCount(), 0);
    c.Reach(daemon->Port());
    EXPECT_EQ(c.Main->ApplyUpdates(0), 0);
    EXPECT_EQ(c.Main->ChangeCount(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM QMSTB WHERE TB002 = ?"), std::to_string(kItems));
}

TEST_P(DaemonFaults, ADroppedConnectionKeepsTheChangeLogAndTheSameApplySucceedsAfterReconnecting)
{
    auto daemon = std::make_unique<ChildDaemon>(world);
    Client c(world.TokenFor("admin"));
    c.Reach(daemon->Port());
    c.Open("QMSTA.TA002 = '20240002'");
    ASSERT_EQ(c.Main->RecordCount(), 1);
    c.Main->Edit();
    c.Main->FieldByName("TA027")->SetAsString("kept");
    c.Main->FieldByName("FLAG")->SetAsFloat(c.Main->FieldByName("FLAG")->AsFloat() + 1);
    c.Main->Post();
    int changes = c.Main->ChangeCount();
    ASSERT_GT(changes, 0);

    daemon->Kill();
    std::string failure = SocketFailure([&] { c.Main->ApplyUpdates(0); });
    EXPECT_NE(failure.find("Connection to the application server lost"), std::string::npos) << failure;
    EXPECT_EQ(c.Main->ChangeCount(), changes);
    EXPECT_EQ(AnsiToUtf8(c.Main->FieldByName("TA027")->AsString(), 936), "kept");

    daemon = std::make_unique<ChildDaemon>(world);
    c.Reach(daemon->Port());
    EXPECT_EQ(c.Main->ApplyUpdates(0), 0);
    EXPECT_EQ(c.Main->ChangeCount(), 0);
    EXPECT_EQ(world.Open()->Query("SELECT TA027 FROM QMSTA WHERE TA002 = '20240002'").Rows.at(0).at(0).AsText(), "kept");
}

// Another writer holds the documents' table, so that a save waits for it
// inside the daemon.
class TableLock {
public:
    explicit TableLock(const ServerWorld& world) : m_db(world.Open())
    {
        m_db->Begin();
        if (m_db->Dialect() == SqlDialect::PostgreSQL)
            m_db->Execute("LOCK TABLE QMSTA IN EXCLUSIVE MODE");
        else
            m_db->Execute("UPDATE QMSTA SET TA027 = TA027 WHERE 1 = 0");
    }
    ~TableLock() { Release(); }
    void Release()
    {
        if (m_db->InTransaction())
            m_db->Rollback();
    }

private:
    std::shared_ptr<Storage> m_db;
};

// A daemon stopped (SIGTERM) while a save waits on a lock: it takes no new
// call, and answers the save, which commits once the lock is let go within
// the stop's grace, or is cancelled and rolled back after it, the client
// told which, before it closes the connection.
TEST_P(DaemonFaults, AStoppedDaemonAnswersTheSaveUnderWayBeforeItCloses)
{
    for (bool released : {true, false}) {
        SCOPED_TRACE(released ? "released within the grace" : "held past the grace");
        world.Open()->Execute("DELETE FROM QMSTB WHERE TB002 = ?", {kNewDocument});
        world.Open()->Execute("DELETE FROM QMSTA WHERE TA002 = ?", {kNewDocument});
        const std::string begun = (world.Folder() / "begun").string();
        std::filesystem::remove(begun);
        auto daemon = std::make_unique<ChildDaemon>(world, "",
            std::vector<std::string>{"KW_BRENNIXD_MARK_BEGIN=" + begun,
                "KW_BRENNIXD_STOP_GRACE_MS=" + std::string(released ? "60000" : "1000")});
        Client c(world.TokenFor("admin")), other(world.TokenFor("admin"));
        c.Reach(daemon->Port());
        other.Reach(daemon->Port());
        other.Open("QMSTA.TA002 = '20240002'");
        c.Open("1=2");
        c.AddDocument();
        TableLock lock(world);
        std::filesystem::remove(begun);

        // What the client is told: "saved", the exception, or the refused rows' reasons.
        std::string refused;
        c.Main->OnReconcileError = MakeEvent<void(TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&)>(
            [&](TClientDataSet*, EReconcileError& e, TUpdateKind, TReconcileAction& action) {
                refused += e.Message().str() + ";";
                action = raSkip;
            });
        std::future<std::string> apply = std::async(std::launch::async, [&] {
            try {
                return c.Main->ApplyUpdates(0) == 0 ? std::string("saved") : "refused: " + refused;
            } catch (const Exception& e) {
                return std::string(e.Message().str());
            }
        });
        for (int i = 0; i < 3000 && !std::filesystem::exists(begun); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(std::filesystem::exists(begun)) << daemon->Log();
        daemon->Terminate();
        for (int i = 0; i < 3000 && daemon->Log().find("under way") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(daemon->Log().find("stopping: 1 request(s) under way"), std::string::npos) << daemon->Log();
        if (released)
            lock.Release();
        // The other client's next call is not taken.
        bool taken = true;
        try {
            other.Main->Refresh();
        } catch (const Exception&) {
            taken = false;
        }
        EXPECT_FALSE(taken);
        if (released) {
            EXPECT_EQ(apply.get(), "saved");
            EXPECT_EQ(c.Main->ChangeCount(), 0);
            EXPECT_EQ(Count("SELECT COUNT(*) FROM QMSTB WHERE TB002 = ?"), std::to_string(kItems));
        } else {
            ASSERT_EQ(apply.wait_for(std::chrono::minutes(2)), std::future_status::ready);
            lock.Release();
            const std::string answer = apply.get();
            EXPECT_NE(answer.find("The application server is stopping: the call was cancelled and rolled back, nothing "
                                  "of it was stored"),
                std::string::npos) << answer;
            EXPECT_GT(c.Main->ChangeCount(), 0);
            EXPECT_EQ(Count("SELECT COUNT(*) FROM QMSTA WHERE TA002 = ?"), "0");
            EXPECT_EQ(Count("SELECT COUNT(*) FROM QMSTB WHERE TB002 = ?"), "0");
        }
        // The daemon ends by itself, cleanly (its destructor checks).
        daemon.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DaemonFaults, ::testing::ValuesIn(ServerBackends()), BackendName);

} // namespace
