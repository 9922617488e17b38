#pragma once
// Test support for the server core: a fresh demo database in a file of its
// own (the daemon's sessions each open their own connection to it), tokens
// for the demo users, and the server reached either way, in-process as
// BRENNIX.Class1 or through the daemon over loopback.
//
//   ServerWorld world;
//   ServerWorld::Client c = world.Reach(Way::Daemon, world.TokenFor("admin"));
//   c.Server.OleFunction("Connect", ...);

#include "outside/appserver/Daemon.h"
#include "outside/appserver/Database.h"
#include "outside/appserver/Server.h"
#include "outside/appserver/SqliteStorage.h"

#include "platform/db/SocketConnection.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace appserver::testing {

enum class Way { Local, Daemon };

inline std::string WayName(const ::testing::TestParamInfo<Way>& info)
{
    return info.param == Way::Local ? "Local" : "Daemon";
}

inline std::string DemoPassword(const std::string& user)
{
    for (const auto& a : DemoAccounts())
        if (a.UserID == user)
            return a.Password;
    return {};
}

class ServerWorld {
public:
    ServerWorld()
    {
        char pattern[] = "/tmp/kw-server-XXXXXX";
        m_dir = ::mkdtemp(pattern);
        m_path = (m_dir / "kw.db").string();
        DemoOptions options;
        options.PasswordIterations = 1000;
        auto db = OpenOrCreate(m_path, options);
        EnsureSessionTable(*db);
        SetLocalServerDatabase([path = m_path] { return std::shared_ptr<Storage>(SqliteStorage::Open(path)); });
        RegisterLocalServerClasses();
        SetClock([] { return EncodeDateTime(2024, 3, 15, 9, 30, 0, 0); });
    }
    ~ServerWorld()
    {
        if (m_daemon)
            m_daemon->Stop();
        SetLocalSessionToken("");
        SetLocalServerDatabase({});
        ResetClock();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::shared_ptr<Storage> Open() const { return SqliteStorage::Open(m_path); }
    // The world's own folder, removed with it.
    const std::filesystem::path& Folder() const { return m_dir; }

    std::string TokenFor(const std::string& user)
    {
        auto db = Open();
        return SessionTokens(*db).Login(user, DemoPassword(user), kDemoCompany);
    }

    Daemon& RunningDaemon(DaemonOptions options = {})
    {
        if (!m_daemon) {
            options.Port = 0;
            m_daemon = std::make_unique<Daemon>(options, [this] { return Open(); });
            m_daemon->Start();
        }
        return *m_daemon;
    }

    // A client of the server: the dispatch Variant, and for the daemon the
    // connection component behind it.
    struct Client {
        Variant Server;
        std::unique_ptr<TSocketConnection, void (*)(TSocketConnection*)> Connection{nullptr, [](TSocketConnection* c) { c->Free(); }};
    };

    Client Reach(Way way, const std::string& token)
    {
        Client c;
        if (way == Way::Local) {
            SetLocalSessionToken(token);
            c.Server = CreateOleObject("BRENNIX.Class1");
            SetLocalSessionToken("");
            return c;
        }
        c.Connection.reset(New<TSocketConnection>(nullptr));
        c.Connection->SetAddress("127.0.0.1");
        c.Connection->SetPort(RunningDaemon().Port());
        c.Connection->SetSessionToken(token);
        c.Connection->Open();
        c.Server = c.Connection->AppServer();
        return c;
    }

private:
    std::filesystem::path m_dir;
    std::string m_path;
    std::unique_ptr<Daemon> m_daemon;
};

} // namespace appserver::testing
