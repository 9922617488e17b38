// The application-server daemon: serves BRENNIX.Class1 sessions over TCP to
// the clients whose configured address is not the local server. It keeps the
// documents in a SQLite file (created with its schema and demo data on first
// start) or in a PostgreSQL database, and stops cleanly on SIGINT or SIGTERM.

#include "outside/appserver/Daemon.h"
#include "outside/appserver/storage/Database.h"
#include "outside/appserver/storage/PgStorage.h"
#include "outside/appserver/storage/SqliteStorage.h"

#ifdef KW_BRENNIXD_TESTING
#include "apps/BrennixdTesting_p.h"
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

namespace {

std::filesystem::path DefaultDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "kwat27";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "kwat27";
    return std::filesystem::temp_directory_path() / "kwat27";
}

void Usage()
{
    std::cout << "usage: brennixd [--database FILE | --postgres CONNINFO] [--address ADDR] [--port N]\n"
                 "                [--tls-certificate FILE --tls-key FILE] [--max-connections N]\n"
                 "  --database FILE         the SQLite database (default: $XDG_DATA_HOME/kwat27/kwat27.db)\n"
                 "  --postgres CONNINFO     a PostgreSQL database instead, e.g. \"host=db1 dbname=kw\"\n"
                 "  --address ADDR          the address to listen on (default 127.0.0.1); any address\n"
                 "                          but loopback needs the TLS certificate and key\n"
                 "  --port N                the TCP port (default 211)\n"
                 "  --tls-certificate FILE  the server's certificate (PEM, then its chain), shown to\n"
                 "                          clients that connect from off the loopback interface\n"
                 "  --tls-key FILE          the private key of that certificate (PEM)\n";
}

} // namespace

int main(int argc, char** argv)
{
    std::string database = (DefaultDataFolder() / "kwat27.db").string();
    std::string postgres;
    appserver::DaemonOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "brennixd: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        try {
            if (arg == "--database")
                database = value();
            else if (arg == "--postgres")
                postgres = value();
            else if (arg == "--address")
                options.Address = value();
            else if (arg == "--port")
                options.Port = std::stoi(value());
            else if (arg == "--tls-certificate")
                options.TlsCertificateFile = value();
            else if (arg == "--tls-key")
                options.TlsKeyFile = value();
            else if (arg == "--max-connections")
                options.MaxConnections = static_cast<std::size_t>(std::stoul(value()));
            else if (arg == "--help" || arg == "-h") {
                Usage();
                return 0;
            } else {
                std::cerr << "brennixd: unknown argument " << arg << "\n";
                Usage();
                return 2;
            }
        } catch (const std::logic_error&) {
            std::cerr << "brennixd: " << arg << " needs a number\n";
            return 2;
        }
    }

    std::mutex logLock;
    options.Log = [&logLock](const std::string& line) {
        std::lock_guard guard(logLock);
        std::cerr << "brennixd: " << line << std::endl;
    };

    // SIGINT and SIGTERM are taken by sigwait below, in this thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        appserver::Daemon::DatabaseOpener open;
        if (!postgres.empty()) {
            appserver::OpenOrCreatePostgres(postgres);
            open = [postgres] { return std::shared_ptr<appserver::Storage>(appserver::PgStorage::Open(postgres)); };
        } else {
            std::filesystem::create_directories(std::filesystem::path(database).parent_path());
            appserver::OpenOrCreate(database);
            open = [database] { return std::shared_ptr<appserver::Storage>(appserver::SqliteStorage::Open(database)); };
        }
#ifdef KW_BRENNIXD_TESTING
        open = brennixd_testing::WithPauseHook(std::move(open));
#endif
        appserver::Daemon daemon(options, open);
        daemon.Start();
        int signal = 0;
        sigwait(&stopSignals, &signal);
        options.Log("stopping");
        daemon.Stop();
    } catch (const std::exception& e) {
        std::cerr << "brennixd: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
