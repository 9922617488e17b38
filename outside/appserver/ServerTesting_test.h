#pragma once
// Test support for the server core: a fresh demo database of its own (the
// daemon's sessions each open their own connection to it), tokens for the
// demo users, and the server reached either way, in-process as
// BRENNIX.Class1 or through the daemon over loopback.
//
//   ServerWorld world;                       // SQLite, in a file of its own
//   ServerWorld::Client c = world.Reach(Way::Daemon, world.TokenFor("admin"));
//   c.Server.OleFunction("Connect", ...);
//
// On "postgresql" the world is a database of its own on the server KW_PG_DSN
// names, copied from a demo template made once a process, dropped again at
// the end; without KW_PG_DSN the world is Skipped(). A suite runs
// on both back ends and both ways with
//
//   class T : public ::testing::TestWithParam<ServerParam> { ServerWorld world{Backend(GetParam())}; ... };
//   INSTANTIATE_TEST_SUITE_P(All, T, ServerParams(), ServerParamName);

#include "outside/appserver/Daemon.h"
#include "outside/appserver/storage/Database.h"
#include "outside/appserver/storage/PgStorage.h"
#include "outside/appserver/Server.h"
#include "outside/appserver/storage/SqliteStorage.h"

#include "platform/db/SocketConnection.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace appserver::testing {

enum class Way { Local, Daemon };

inline std::string WayName(const ::testing::TestParamInfo<Way>& info)
{
    return info.param == Way::Local ? "Local" : "Daemon";
}

// The back ends a server world runs on, by name.
inline std::vector<std::string> ServerBackends() { return {"sqlite", "postgresql"}; }
inline std::string BackendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

// A way of reaching the server on a back end.
using ServerParam = std::tuple<Way, std::string>;
inline Way WayOf(const ServerParam& p) { return std::get<0>(p); }
inline const std::string& Backend(const ServerParam& p) { return std::get<1>(p); }
inline auto ServerParams()
{
    return ::testing::Combine(::testing::Values(Way::Local, Way::Daemon), ::testing::ValuesIn(ServerBackends()));
}
inline std::string ServerParamName(const ::testing::TestParamInfo<ServerParam>& info)
{
    return (WayOf(info.param) == Way::Local ? "Local_" : "Daemon_") + Backend(info.param);
}

// A socket listening on a free port of the loopback interface, and the port.
inline int LoopbackListener(int& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        ADD_FAILURE() << "cannot listen on the loopback interface";
    port = ntohs(a.sin_port);
    return listener;
}

// Whether done() comes to hold within limit, asked every few milliseconds:
// for what another thread or process brings about in its own time. The
// limit is one a loaded machine meets; a test waits only as long as done()
// takes.
inline bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The message of the failure a call raises, or "" when it does not raise.
template<typename F>
std::string Failure(F&& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.Message().str();
    }
    return {};
}

inline std::string DemoPassword(const std::string& user)
{
    for (const auto* accounts : {&DemoAccounts(), &SecondDemoAccounts()})
        for (const auto& a : *accounts)
            if (a.UserID == user)
                return a.Password;
    return {};
}

// A sign-off job of the inspection program as the gateway packs it for
// "INSERTMLJOB" (the form without images): the job array inside the
// argument array.
struct SignOffJobItems {
    const char* Company = kDemoCompany;
    const char* User = "admin";
    std::string Keys = {};
    const char* Flow = "";
    std::string Values = {};
    std::string Fields = {};
    const char* Contact = "";
    const char* Action = "0";
};

inline Variant SignOffJob(const SignOffJobItems& j)
{
    Variant inner = VarArrayOf({j.User, j.Company, "KWAT27", "", j.Values.c_str(), j.Flow, j.Action, "KWAR63", "N",
        j.Keys.c_str(), "", "", 1, j.Contact, "", "QMSTA;TA001,TA002,TA003,TAC04,TA026||QMSTB;TB001,TB002,TB003,TBC01,TB014,TB004",
        j.Fields.c_str()});
    return VarArrayOf({VarArrayOf({j.Company, "KWAT27", j.Keys.c_str(), j.User, inner, "N", "", Null(), Null(), "", "936", "SP7"})});
}

namespace detail {

// The demo database every world starts from, made once a process and
// copied for each world: a file copy on SQLite, a database made from it as
// its template on PostgreSQL. Making the demo data costs far more than
// copying it; every world still gets a database of its own.
class DemoTemplates {
public:
    static DemoTemplates& Get()
    {
        static DemoTemplates templates;
        return templates;
    }
    const std::string& SqliteFile()
    {
        std::call_once(m_sqliteMade, [this] {
            char pattern[] = "/tmp/kw-demo-XXXXXX";
            m_dir = ::mkdtemp(pattern);
            const std::string path = (m_dir / "demo.db").string();
            auto db = OpenOrCreate(path, Options());
            EnsureSessionTable(*db);
            db.reset(); // the last connection closes the log into the file
            m_sqlite = path;
            m_owner = ::getpid();
        });
        return m_sqlite;
    }
    // The name of the template database on the server the DSN names.
    const std::string& PostgresDatabase(const std::string& dsn)
    {
        std::call_once(m_postgresMade, [this, &dsn] {
            const std::string name = "kwdemo_" + std::to_string(::getpid());
            auto admin = PgStorage::Open(dsn);
            admin->ExecuteScript("DROP DATABASE IF EXISTS " + name);
            admin->ExecuteScript("CREATE DATABASE " + name + " TEMPLATE template0");
            {
                auto db = OpenOrCreatePostgres(dsn + " dbname=" + name, Options());
                EnsureSessionTable(*db);
            }
            m_postgresDsn = dsn;
            m_postgres = name;
            m_owner = ::getpid();
        });
        return m_postgres;
    }
    // Drops the PostgreSQL template (while the process's libraries are all
    // still there: at the end of the test program, not at its exit).
    void DropPostgres()
    {
        if (m_postgres.empty() || m_owner != ::getpid())
            return;
        try {
            PgStorage::Open(m_postgresDsn)->ExecuteScript("DROP DATABASE IF EXISTS " + m_postgres + " WITH (FORCE)");
        } catch (...) {
        }
        m_postgres.clear();
    }
    ~DemoTemplates()
    {
        std::error_code ec;
        if (!m_dir.empty() && m_owner == ::getpid())
            std::filesystem::remove_all(m_dir, ec);
    }

private:
    DemoTemplates() = default;
    static DemoOptions Options()
    {
        DemoOptions options;
        options.PasswordIterations = 1000;
        options.SecondCompany = true;
        return options;
    }
    std::once_flag m_sqliteMade, m_postgresMade;
    std::filesystem::path m_dir;
    std::string m_sqlite, m_postgres, m_postgresDsn;
    pid_t m_owner = 0;
};

// Drops the templates when the test program ends.
class DemoTemplatesCleanup : public ::testing::Environment {
public:
    void TearDown() override { DemoTemplates::Get().DropPostgres(); }
};
inline const bool kDemoTemplatesCleanupRegistered =
    (::testing::AddGlobalTestEnvironment(new DemoTemplatesCleanup), true);

} // namespace detail

class ServerWorld {
public:
    explicit ServerWorld(const std::string& backend = "sqlite")
    {
        char pattern[] = "/tmp/kw-server-XXXXXX";
        m_dir = ::mkdtemp(pattern);
        m_path = (m_dir / "kw.db").string();
        if (backend == "postgresql") {
            const char* dsn = std::getenv("KW_PG_DSN");
            if (!dsn || !*dsn) {
                m_skip = "KW_PG_DSN is not set (scripts/pg-test-server.sh starts a test server)";
                return;
            }
            static std::atomic<int> counter{0};
            m_database = "kwserver_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
            PgStorage::Open(dsn)->ExecuteScript(
                "CREATE DATABASE " + m_database + " TEMPLATE " + detail::DemoTemplates::Get().PostgresDatabase(dsn));
            // Every connection of the world, the daemon's too, reaches its
            // database through the connection string (the last dbname wins).
            m_pgDsn = std::string(dsn) + " dbname=" + m_database;
        } else {
            std::filesystem::copy_file(detail::DemoTemplates::Get().SqliteFile(), m_path);
        }
        SetLocalServerDatabase([this] { return Open(); });
        RegisterLocalServerClasses();
        SetClock([] { return EncodeDateTime(2024, 3, 15, 9, 30, 0, 0); });
    }
    ServerWorld(const ServerWorld&) = delete;
    ServerWorld& operator=(const ServerWorld&) = delete;
    ~ServerWorld()
    {
        for (auto& d : m_more)
            d->Stop();
        if (m_daemon)
            m_daemon->Stop();
        SetLocalSessionToken("");
        SetLocalServerDatabase({});
        ResetClock();
        m_db.reset();
        if (!m_database.empty()) {
            try {
                PgStorage::Open(std::getenv("KW_PG_DSN"))
                    ->ExecuteScript("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
            } catch (...) {
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // No back end to run on (PostgreSQL without KW_PG_DSN); nothing else
    // of the world may be used then.
    bool Skipped() const { return !m_skip.empty(); }
    const std::string& SkipReason() const { return m_skip; }

    // A new connection to the world's database.
    std::shared_ptr<Storage> Open() const
    {
        if (!m_pgDsn.empty())
            return PgStorage::Open(m_pgDsn);
        return SqliteStorage::Open(m_path, kBusyTimeoutMs);
    }
    // The world's one connection for what a test reads and writes itself,
    // made on first use and kept (a connection costs more than most reads).
    // The server, the daemon and anything that needs a session of its own
    // use Open.
    Storage* Db() const
    {
        if (!m_db)
            m_db = Open();
        return m_db.get();
    }
    // The world's own folder, removed with it.
    const std::filesystem::path& Folder() const { return m_dir; }

    std::string TokenFor(const std::string& user, const std::string& company = kDemoCompany)
    {
        auto db = Open();
        return SessionTokens(*db).Login(user, DemoPassword(user), company);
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

    // The ports of n daemons over the world's database, as a site runs
    // several behind one address: the first is RunningDaemon, the others
    // start here with the same options, one after the other.
    std::vector<int> DaemonPorts(std::size_t n, DaemonOptions options = {})
    {
        std::vector<int> ports{RunningDaemon(options).Port()};
        while (m_more.size() + 1 < n) {
            options.Port = 0;
            m_more.push_back(std::make_unique<Daemon>(options, [this] { return Open(); }));
            m_more.back()->Start();
        }
        for (std::size_t i = 0; i + 1 < n; ++i)
            ports.push_back(m_more[i]->Port());
        return ports;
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
        return ReachPort(RunningDaemon().Port(), token);
    }

    // A client of the daemon on port.
    static Client ReachPort(int port, const std::string& token)
    {
        Client c;
        c.Connection.reset(New<TSocketConnection>(nullptr));
        c.Connection->SetAddress("127.0.0.1");
        c.Connection->SetPort(port);
        c.Connection->SetSessionToken(token);
        c.Connection->Open();
        c.Server = c.Connection->AppServer();
        return c;
    }

    // The connection string of the world's PostgreSQL database; empty on
    // SQLite.
    const std::string& PostgresDsn() const { return m_pgDsn; }
    // The SQLite file; unused on PostgreSQL.
    const std::string& SqlitePath() const { return m_path; }

private:
    std::filesystem::path m_dir;
    std::string m_path;
    // How long a writer of the world's file waits for the writers before it.
    // The server's 5 s is a user's patience; a machine running the whole
    // suite can keep six sessions' saves queued longer than that, and a
    // refusal then would be the machine's, not the code's.
    static constexpr int kBusyTimeoutMs = 120000;
    std::string m_pgDsn;
    std::string m_database;
    std::string m_skip;
    mutable std::shared_ptr<Storage> m_db;
    std::unique_ptr<Daemon> m_daemon;
    std::vector<std::unique_ptr<Daemon>> m_more;
};

} // namespace appserver::testing

// Skips the current test when its world has no back end to run on.
#define KW_SKIP_UNLESS_WORLD(world)                         \
    if ((world).Skipped())                                  \
    GTEST_SKIP() << (world).SkipReason()
