// Several daemons over one database, as a site runs them, with many clients
// at once: nothing a user did not cause is refused.

#include "outside/appserver/ChildDaemonTesting_test.h"
#include "outside/appserver/ServerTesting_test.h"

#include "platform/db/Packet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace appserver;
using namespace appserver::testing;

class Site : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { KW_SKIP_UNLESS_WORLD(world); }
    ServerWorld world{GetParam()};
};

int Col(const std::vector<TPacketColumn>& columns, const char* name)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Name == name)
            return static_cast<int>(i);
    throw Exception(AnsiString("no column ") + name);
}

Variant ConnectItems(const char* user = "admin") { return VarArrayOf({"KWAT27", user, kDemoCompany, "DEMO", "True", "False"}); }

// The documents a condition selects, as the client reads them.
TDataPacket Read(IAppServer& s, const std::string& where)
{
    s.AS_DataRequest("pvdMain", VarArrayOf({WideString::FromUtf8(where), ""}));
    int recs = 0;
    Variant params, owner;
    return DecodePacket(s.AS_GetRecords("pvdMain", -1, recs, grMetaData | grReset, WideString(), params, owner));
}

// A copy of the first document read, with its items, as a new document the
// server numbers.
TDataPacket NewCopy(const TDataPacket& read)
{
    TDataPacket d;
    d.Kind = pkDelta;
    d.Columns = read.Columns;
    const auto& body = d.Columns[static_cast<std::size_t>(Col(d.Columns, "qryBody"))].Children;
    TPacketRow head;
    head.Status = usInserted;
    head.Values = read.Rows.at(0).Values;
    head.Values[static_cast<std::size_t>(Col(d.Columns, "TA026"))] = AnsiString("");
    head.Nested.resize(read.Rows[0].Nested.size());
    for (const TPacketRow& readItem : read.Rows[0].Nested.at(0)) {
        TPacketRow item;
        item.Status = usInserted;
        item.Values = readItem.Values;
        item.Values[static_cast<std::size_t>(Col(body, "TB014"))] = AnsiString("");
        item.Nested.resize(readItem.Nested.size());
        head.Nested[0].push_back(std::move(item));
    }
    d.Rows.push_back(std::move(head));
    return d;
}

// The messages of the rows an apply refused.
std::vector<std::string> Apply(IAppServer& s, const TDataPacket& delta)
{
    int errors = 0;
    Variant owner;
    Variant r = s.AS_ApplyUpdates("pvdMain", EncodePacket(delta), -1, errors, owner);
    std::vector<std::string> refused;
    if (!r.IsNull())
        for (const TPacketError& e : DecodeApplyResult(r).Errors)
            refused.push_back(AnsiToUtf8(e.Message, 936));
    return refused;
}

TEST_P(Site, NewDocumentsSavedAtOnceThroughThreeDaemonsAreAllNumberedAndStored)
{
    constexpr int kClients = 6, kAdds = 8;
    const std::vector<int> ports = world.DaemonPorts(3);
    std::vector<ServerWorld::Client> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back(ServerWorld::ReachPort(ports[static_cast<std::size_t>(c) % ports.size()], world.TokenFor("admin")));
        ASSERT_EQ(clients.back().Server.OleFunction("Connect", ConnectItems()).AsInteger(), 0);
        clients.back().Server.OleFunction("SetIsSeq", true);
    }
    const TDataPacket read = Read(*clients[0].Connection->GetServer(), "QMSTA.TA002 = '20240001'");
    ASSERT_EQ(read.Rows.size(), 1u);
    auto count = [&](const char* sql) { return world.Open()->Query(sql).Rows[0][0].AsInt(); };
    const char* heads = "SELECT COUNT(*) FROM QMSTA";
    const char* items = "SELECT COUNT(*) FROM QMSTB";
    const std::int64_t headsBefore = count(heads), itemsBefore = count(items);
    std::vector<std::string> refused[kClients];
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            IAppServer& s = *clients[static_cast<std::size_t>(c)].Connection->GetServer();
            try {
                for (int i = 0; i < kAdds; ++i)
                    for (std::string& message : Apply(s, NewCopy(read)))
                        refused[c].push_back(std::move(message));
            } catch (const Exception& e) {
                // A call that raised is a refusal too, and must not end the
                // process from this thread.
                refused[c].push_back(e.Message().str());
            }
        });
    for (auto& t : threads)
        t.join();
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(refused[c], std::vector<std::string>()) << "client " << c;
    EXPECT_EQ(count(heads), headsBefore + kClients * kAdds);
    EXPECT_EQ(count(items), itemsBefore + static_cast<std::int64_t>(kClients * kAdds * read.Rows[0].Nested[0].size()));
}

// A user who starts the program and logs in with a password: what went
// wrong, or nothing.
std::string LogIn(int port, const char* user = "admin")
{
    try {
        ServerWorld::Client c = ServerWorld::ReachPort(port, "");
        c.Server.OleFunction("Login", user, DemoPassword(user).c_str(), kDemoCompany);
        if (int rc = c.Server.OleFunction("Connect", ConnectItems(user)).AsInteger(); rc != 0)
            return "Connect answered " + std::to_string(rc);
        return {};
    } catch (const Exception& e) {
        return e.Message().str();
    }
}

// A connection that says nothing.
int Silent(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

TEST_P(Site, UsersLoggingInAtOnceAtOneDaemonAllGetIn)
{
    constexpr int kUsers = 20;
    const int port = world.DaemonPorts(1)[0];
    std::string failures[kUsers];
    std::vector<std::thread> users;
    for (int u = 0; u < kUsers; ++u)
        users.emplace_back([&, u] { failures[u] = LogIn(port, u % 2 ? "viewer" : "admin"); });
    for (auto& t : users)
        t.join();
    for (int u = 0; u < kUsers; ++u)
        EXPECT_EQ(failures[u], "") << "user " << u;
}

// Strangers open connections at a fixed pace for a bounded time and never
// speak; real users log in among them, at two daemons.
TEST_P(Site, RealLoginsGetThroughWhileStrangersOpenConnectionAfterConnection)
{
    DaemonOptions options;
    options.MaxConnections = 400;
    const std::vector<int> ports = world.DaemonPorts(2, options);
    for (int perSecond : {50, 200}) {
        SCOPED_TRACE(perSecond);
        std::atomic<bool> stop{false};
        std::vector<int> strangers;
        std::thread flood([&] {
            const auto pause = std::chrono::microseconds(1000000 / perSecond);
            for (int i = 0; i < perSecond && !stop; ++i) {
                for (int port : ports)
                    strangers.push_back(Silent(port));
                std::this_thread::sleep_for(pause);
            }
        });
        std::string failures[10];
        std::vector<std::thread> users;
        for (int u = 0; u < 10; ++u)
            users.emplace_back([&, u] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50 * u));
                failures[u] = LogIn(ports[static_cast<std::size_t>(u) % ports.size()]);
            });
        for (auto& t : users)
            t.join();
        stop = true;
        flood.join();
        for (int fd : strangers)
            ::close(fd);
        for (int u = 0; u < 10; ++u)
            EXPECT_EQ(failures[u], "") << "user " << u;
    }
}

// A guesser that spreads its guesses over the daemons of a site (each a
// process of its own) gets no more of them than at one.
TEST_P(Site, WrongGuessesAreCountedOnceForEveryDaemonOfTheSite)
{
    ChildDaemon daemons[] = {ChildDaemon(world), ChildDaemon(world)};
    auto guess = [&](int at, const std::string& password) {
        try {
            ServerWorld::Client c = ServerWorld::ReachPort(daemons[at % 2].Port(), "");
            c.Server.OleFunction("Login", "admin", password.c_str(), kDemoCompany);
            return std::string();
        } catch (const Exception& e) {
            return e.Message().str();
        }
    };
    for (int i = 0; i < kMaxLoginFailuresPerUser; ++i)
        EXPECT_NE(guess(i, "wrong"), "");
    for (int at = 0; at < 2; ++at)
        EXPECT_NE(guess(at, DemoPassword("admin")), "") << "daemon " << at;
}

INSTANTIATE_TEST_SUITE_P(Backends, Site, ::testing::ValuesIn(ServerBackends()), BackendName);

} // namespace
