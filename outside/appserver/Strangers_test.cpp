// Connections that never log in against a real client: however busy the
// strangers keep theirs, the client's login gets through at once.

#include "outside/appserver/ServerTesting_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace appserver;
using namespace appserver::testing;
using namespace socketwire;
using Clock = std::chrono::steady_clock;

// A stranger from a loopback address of its own choosing: it says hello and
// then calls a member every 20 ms without logging in, until it is told to
// stop or the daemon closes its connection.
class Stranger {
public:
    Stranger(int port, const char* address) : m_thread([this, port, address] { Run(port, address); }) {}
    ~Stranger()
    {
        m_stop = true;
        m_thread.join();
    }
    void Stop() { m_stop = true; }
    // It has been answered or closed: it no longer waits to be accepted.
    bool Settled() const { return m_answered || m_closed; }
    bool Holding() const { return m_answered && !m_closed; }

private:
    void Run(int port, const char* address)
    {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{}, to{};
        from.sin_family = to.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &from.sin_addr);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            m_closed = true;
            return;
        }
        TFramedSocket socket(fd, TWireLimits{});
        try {
            socket.Send(MakeHello("BRENNIX.Class1", ""));
            while (!m_stop) {
                std::optional<Variant> answer;
                try {
                    answer = socket.Receive(200);
                } catch (const ESocketError&) {
                    // No answer yet (it waits to be accepted), or closed.
                    if (socket.PeerClosed())
                        break;
                    continue;
                }
                if (!answer)
                    break;
                m_answered = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                socket.Send(MakeRequest("WhatIs", DispatchKind::Method, std::vector<Variant>{Variant("TODAY")}));
            }
        } catch (const Exception&) {
            // Closed under a call: evicted.
        }
        m_closed = true;
    }

    std::atomic<bool> m_stop{false}, m_answered{false}, m_closed{false};
    std::thread m_thread;
};

TEST(Strangers, BusyConnectionsThatNeverLogInCannotStarveARealLogin)
{
    constexpr int kStrangers = 128;
    for (bool oneAddress : {false, true}) {
        SCOPED_TRACE(oneAddress ? "from one address" : "from an address each");
        ServerWorld world;
        // Strangers keep their places until their login time runs out. Made
        // long here, a login that had to wait for one of them to time out
        // could not come within half of it, however busy the machine is.
        DaemonOptions options;
        options.LoginTimeoutMs = 120000;
        const int port = world.RunningDaemon(options).Port();
        std::vector<std::string> addresses;
        for (int i = 0; i < kStrangers; ++i)
            addresses.push_back(oneAddress ? "127.0.0.1" : "127.0.1." + std::to_string(i + 1));
        std::vector<std::unique_ptr<Stranger>> strangers;
        for (const std::string& a : addresses)
            strangers.push_back(std::make_unique<Stranger>(port, a.c_str()));
        // The strangers have had their turn at the door (or a few seconds
        // of it where the daemon keeps them queued).
        const auto settle = Clock::now() + std::chrono::seconds(3);
        auto settled = [&] {
            for (auto& s : strangers)
                if (!s->Settled())
                    return false;
            return true;
        };
        while (!settled() && Clock::now() < settle)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        const auto start = Clock::now();
        auto client = ServerWorld::ReachPort(port, "");
        client.Server.OleFunction("Login", "admin", AnsiString(DemoPassword("admin")), kDemoCompany);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_LT(seconds, options.LoginTimeoutMs / 2000.0);
        EXPECT_EQ(client.Server.OleFunction("Connect", VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"}))
                      .AsInteger(),
            0);
        // The strangers still hold the places they are given.
        int holding = 0;
        for (auto& s : strangers)
            holding += s->Holding();
        EXPECT_GT(holding, 0);
        for (auto& s : strangers)
            s->Stop();
    }
}

} // namespace
