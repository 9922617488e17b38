// A client whose idle connection the daemon closed: its next call opens a
// new one by itself, logged in as before, and what it was editing is saved;
// where the server no longer takes its session, the call says so. On SQLite
// and on PostgreSQL.

#include "outside/appserver/ServerTesting_test.h"

#include "platform/db/DBClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace appserver;
using namespace appserver::testing;

class Reconnect : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        KW_SKIP_UNLESS_WORLD(world);
        DaemonOptions options;
        options.IdleTimeoutMs = 1000;
        world.RunningDaemon(options);
    }
    // Until the daemon has closed every idle connection.
    void Idle()
    {
        EXPECT_TRUE(Eventually([this] { return world.RunningDaemon().ActiveConnections() == 0; }));
    }

    // Document 20240002 opened over the daemon as admin with its remark
    // changed and posted, not yet applied; nullptr (and a failure) when it
    // could not be opened.
    TClientDataSet* EditedRemark(const char* text)
    {
        c = world.Reach(Way::Daemon, world.TokenFor("admin"));
        const Variant connected =
            c.Server.OleFunction("Connect", VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"}));
        EXPECT_EQ(connected.AsInteger(), 0);
        TClientDataSet* main = New<TClientDataSet>(nullptr);
        main->SetRemoteServer(c.Connection.get());
        main->SetProviderName("pvdMain");
        main->DataRequest(VarArrayOf({WideString::FromUtf8("TA002 = '20240002'"), ""}));
        main->Open();
        if (connected.AsInteger() != 0 || main->RecordCount() != 1) {
            ADD_FAILURE() << "document 20240002 did not open";
            main->Free();
            return nullptr;
        }
        main->Edit();
        main->FieldByName("TA015")->SetAsString(text);
        main->Post();
        return main;
    }

    ServerWorld world{GetParam()};
    ServerWorld::Client c;
};

TEST_P(Reconnect, AClosedIdleConnectionOpensAgainAndTheEditIsSaved)
{
    TClientDataSet* main = EditedRemark("after lunch");
    ASSERT_NE(main, nullptr);

    Idle();
    // The session goes on: the server still knows the program it was opened for.
    EXPECT_EQ(AnsiToUtf8(c.Server.OleFunction("WhatIs", "TODAY").AsString(), 936), "20240315");
    Idle();
    EXPECT_EQ(main->ApplyUpdates(0), 0);
    EXPECT_EQ(world.Open()->Query("SELECT TA015 FROM QMSTA WHERE TA002 = ?", {"20240002"}).Rows.at(0).at(0).AsText(), "after lunch");
    main->Free();
}

TEST_P(Reconnect, ASessionTheServerNoLongerTakesIsReportedAndTheEditKept)
{
    TClientDataSet* main = EditedRemark("x");
    ASSERT_NE(main, nullptr);

    world.Open()->Execute("DELETE FROM SVRSESSION");
    Idle();
    try {
        main->ApplyUpdates(0);
        ADD_FAILURE() << "the apply went through without a session";
    } catch (const ESocketError& e) {
        EXPECT_NE(e.Message().str().find("logging in again"), std::string::npos) << e.Message().str();
    }
    EXPECT_EQ(main->ChangeCount(), 1);
    EXPECT_EQ(main->FieldByName("TA015")->AsString(), "x");
    EXPECT_NE(world.Open()->Query("SELECT TA015 FROM QMSTA WHERE TA002 = ?", {"20240002"}).Rows.at(0).at(0).AsText(), "x");
    main->Free();
}

INSTANTIATE_TEST_SUITE_P(Backends, Reconnect, ::testing::ValuesIn(ServerBackends()), BackendName);

// The daemon's side of an idle close that crosses a call, played by hand:
// the first connection meets the call with the idle notice and never reads
// it; the second answers it.
TEST(ReconnectRace, ACallThatCrossesTheIdleCloseGoesAgainOnANewConnection)
{
    using namespace socketwire;
    constexpr int kWaitMs = 60000;
    int port = 0;
    const int listener = LoopbackListener(port);
    std::vector<std::string> served;
    std::thread server([&] {
        std::vector<std::unique_ptr<TFramedSocket>> sockets;
        try {
            for (int n = 0; n < 2; ++n) {
                const int fd = ::accept(listener, nullptr, nullptr);
                if (fd < 0)
                    return;
                auto& s = *sockets.emplace_back(std::make_unique<TFramedSocket>(fd, TWireLimits{}));
                if (!s.Receive(kWaitMs))
                    return;
                s.Send(MakeResult(Variant(), {}));
                if (n == 0) {
                    pollfd p{fd, POLLIN, 0};
                    ::poll(&p, 1, kWaitMs);
                    s.Send(MakeIdleClose(1000));
                    s.Shutdown();
                    continue;
                }
                std::optional<Variant> request = s.Receive(kWaitMs);
                if (!request)
                    return;
                served.push_back(ParseRequest(*request).Member.str());
                s.Send(MakeResult(Variant("20240315"), {}));
                s.Receive(kWaitMs);
            }
        } catch (const ESocketError&) {
        }
    });
    auto* c = New<TSocketConnection>(nullptr);
    c->SetAddress("127.0.0.1");
    c->SetPort(port);
    try {
        c->Open();
        EXPECT_EQ(c->AppServer().OleFunction("WhatIs", "TODAY").AsString(), "20240315");
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message().str();
    }
    c->Free();
    ::shutdown(listener, SHUT_RDWR);
    server.join();
    ::close(listener);
    EXPECT_EQ(served, std::vector<std::string>{"WhatIs"});
}

} // namespace
