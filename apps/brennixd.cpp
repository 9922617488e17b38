// The application-server daemon: serves BRENNIX.Class1 sessions over TCP to
// the clients whose configured address is not the local server. It keeps the
// documents in a SQLite file (created with its schema and demo data on first
// start) or in a PostgreSQL database, and stops cleanly on SIGINT or SIGTERM.

#include "outside/appserver/Daemon.h"
#include "outside/appserver/storage/Database.h"
#include "outside/appserver/storage/PgStorage.h"
#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/SqliteStorage.h"

#include "apps/CommandLine.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"

#ifdef KW_BRENNIXD_TESTING
#include "apps/BrennixdTesting_p.h"
#endif

#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

namespace {

// Exit codes, as the usage lists them.
enum ExitCode { kStopped = 0, kNoDatabase = 1, kBadUsage = 2, kCannotListen = 3 };

// The stream is a parameter because the text serves two outcomes: --help sends it to standard
// output and ends with 0, BadUsage sends it to standard error after the complaint.
void Usage(std::ostream& out)
{
    out << "usage: brennixd [--database FILE | --postgres CONNINFO] [--address ADDR] [--port N]\n"
           "                [--tls-certificate FILE --tls-key FILE] [--max-connections N]\n"
           "       brennixd --help | --version\n"
           "\n"
           "Serves the inspection documents to the clients until SIGINT or SIGTERM.\n"
           "\n"
           "  --database FILE         the SQLite database (default: kwat27.db in the data folder,\n"
           "                          $KW_DATA_FOLDER, else $XDG_DATA_HOME/kwat27, else\n"
           "                          ~/.local/share/kwat27); made with its demo data when missing\n"
           "  --postgres CONNINFO     a PostgreSQL database instead, e.g. \"host=db1 dbname=kw\";\n"
           "                          several daemons may serve one database together\n"
           "  --address ADDR          the address to listen on (default 127.0.0.1); any address\n"
           "                          but loopback needs the TLS certificate and key\n"
           "  --port N                the TCP port, 0 to 65535 (default 211; 0: any free port)\n"
           "  --tls-certificate FILE  the server's certificate (PEM, then its chain), shown to\n"
           "                          clients that connect from off the loopback interface\n"
           "  --tls-key FILE          the private key of that certificate (PEM)\n"
           "  --max-connections N     the most connections served at once, 1 to 100000 (default\n"
           "                          64); a desktop holds three or four\n"
           "  --help                  print this and stop\n"
           "  --version               print the version and stop\n"
           "\n"
           "A database of an earlier version is upgraded at the start, keeping its documents.\n"
           "On SIGINT or SIGTERM it takes no new requests, answers those under way (after\n"
           "10 seconds they are cancelled and rolled back, and their clients told), then ends.\n"
           "\n"
           "Exit codes: 0 stopped by a signal, 1 the database cannot be opened, 2 bad usage,\n"
           "3 the address and port cannot be listened on.\n";
}

// Returns the exit code instead of exiting, so main must write "return BadUsage(...)"; calling it
// without the return would let the daemon start anyway.
int BadUsage(const std::string& what)
{
    std::cerr << "brennixd: " << what << "\n\n";
    Usage(std::cerr);
    return kBadUsage;
}

} // namespace

int main(int argc, char** argv)
{
    // A process that serves connections request after request.
    appserver::KeepMemoryForTheNextRequest();
    // At most one of these two stays non-empty past the checks below. Both empty means the SQLite
    // file in the data folder.
    std::string database;
    std::string postgres;
    appserver::DaemonOptions options;
    // Starting at 256 keeps these codes above every character value, so none can be mistaken for
    // the 'h', ':' or '?' that getopt_long also returns.
    enum { kDatabase = 256, kPostgres, kAddress, kPort, kCertificate, kKey, kMaxConnections, kVersion };
    static const option longOptions[] = {
        {"database", required_argument, nullptr, kDatabase},
        {"postgres", required_argument, nullptr, kPostgres},
        {"address", required_argument, nullptr, kAddress},
        {"port", required_argument, nullptr, kPort},
        {"tls-certificate", required_argument, nullptr, kCertificate},
        {"tls-key", required_argument, nullptr, kKey},
        {"max-connections", required_argument, nullptr, kMaxConnections},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    // Silences getopt's own messages; the ':' and default cases report through BadUsage instead,
    // so each mistake is told once and in one form.
    opterr = 0;
    // The leading colon in ":h" makes getopt_long answer ':' for an option without its value.
    // Without it both that and an unknown option would come back as '?', and the two messages
    // below could not be told apart.
    for (int option = 0; (option = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1;) {
        long number = 0;
        switch (option) {
        case kDatabase: database = optarg; break;
        case kPostgres: postgres = optarg; break;
        case kAddress: options.Address = optarg; break;
        case kPort:
            // ReadNumber writes number only on success, and the range it has checked makes the
            // narrowing cast below lossless.
            if (!apps::ReadNumber(optarg, 0, 65535, number))
                return BadUsage(std::string("--port needs a number from 0 to 65535, not \"") + optarg + "\"");
            options.Port = static_cast<int>(number);
            break;
        case kCertificate: options.TlsCertificateFile = optarg; break;
        case kKey: options.TlsKeyFile = optarg; break;
        case kMaxConnections:
            // Zero is refused here, unlike for --port, where it has a meaning of its own.
            if (!apps::ReadNumber(optarg, 1, 100000, number))
                return BadUsage(std::string("--max-connections needs a number from 1 to 100000, not \"") + optarg + "\"");
            options.MaxConnections = static_cast<std::size_t>(number);
            break;
        // Takes effect as soon as it is reached: "--help --port x" prints the usage and ends with
        // 0, while "--port x --help" fails on the port first.
        case 'h': Usage(std::cout); return kStopped;
        case kVersion: std::cout << "brennixd " << apps::kVersion << ", database schema " << appserver::kSchemaVersion << "\n"; return kStopped;
        // By now optind has moved past the option, so the entry before it is the one to name: for
        // "brennixd --port", optind is 2 and argv[1] is "--port".
        case ':': return BadUsage(std::string(argv[optind - 1]) + " needs a value");
        default: return BadUsage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (optind < argc)
        return BadUsage(std::string("unexpected argument ") + argv[optind]);
    // The test is for emptiness, so an option given with an empty value counts as not given.
    if (!database.empty() && !postgres.empty())
        return BadUsage("--database and --postgres name two databases; give one");

    // The log function holds this mutex by reference, so it is declared ahead of the daemon and is
    // destroyed after it.
    std::mutex logLock;
    // The daemon's lines are in the system code page, as the messages they
    // carry; the terminal or journal takes the locale's characters.
    options.Log = [&logLock](const std::string& line) {
        // A line is written in several insertions; holding the lock over all of them keeps lines
        // logged by different threads from mixing.
        std::lock_guard guard(logLock);
        std::cerr << "brennixd: " << AnsiToLocale(AnsiString(line)) << std::endl;
    };

    // SIGINT and SIGTERM are taken by sigwait below, in this thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so this has to come before the
    // daemon starts any; otherwise a signal could be delivered to one of them and end the process
    // at once. A signal that arrives while the database is being opened stays pending until
    // sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Set in one of the two branches below, after the database has been made or upgraded there
    // once. Each call of it opens a further storage on that same database.
    appserver::Daemon::DatabaseOpener open;
    try {
        appserver::SchemaChange change;
        if (!postgres.empty()) {
            appserver::OpenOrCreatePostgres(postgres, {}, &change);
            open = [postgres] { return std::shared_ptr<appserver::Storage>(appserver::PgStorage::Open(postgres)); };
        } else {
            // The default must be filled in before the lambda below copies the path. The data
            // folder is only asked for when neither option named a database.
            if (database.empty())
                database = (EnsureUserDataFolder() / "kwat27.db").string();
            appserver::OpenOrCreate(database, {}, &change);
            open = [database] { return std::shared_ptr<appserver::Storage>(appserver::SqliteStorage::Open(database)); };
        }
        // A connection string can carry a password, so the log gets a fixed phrase in its place.
        // The file path is converted because Log expects text in the system code page.
        const std::string name = postgres.empty() ? Utf8ToAnsi(database).str() : "the PostgreSQL database";
        if (change.From == 0)
            options.Log("made " + name + " with schema version " + std::to_string(change.To) + " and the demo data");
        else if (change.Upgraded())
            options.Log("upgraded " + name + " from schema version " + std::to_string(change.From) + " to " +
                std::to_string(change.To));
    } catch (const std::exception& e) {
        std::cerr << "brennixd: " << AnsiToLocale(e.what()) << "\n";
        return kNoDatabase;
    }
#ifdef KW_BRENNIXD_TESTING
    // Wraps the opener once it is final and before the daemon is given it, so that the daemon's
    // connections go through the hook. Both calls hand back what they were given when their
    // environment variables are unset or empty.
    open = brennixd_testing::WithPauseHook(std::move(open));
    options.StopGraceMs = brennixd_testing::StopGraceMs(options.StopGraceMs);
#endif
    // Built outside the try block because the wait and the stop below still need it; options and
    // open must be complete by this point.
    appserver::Daemon daemon(options, open);
    try {
        daemon.Start();
    } catch (const std::exception& e) {
        std::cerr << "brennixd: " << AnsiToLocale(e.what()) << "\n";
        // Ports below 1024 are the administrator's on Linux.
        if (options.Port > 0 && options.Port < 1024 && ::geteuid() != 0) {
            // Follows the error itself as a hint. An ordinary user on the default port 211 gets
            // it; root, port 0 or a port such as 8211 does not.
            std::cerr << "brennixd: port " << options.Port
                      << " needs administrator rights; run it as a service with CAP_NET_BIND_SERVICE, "
                         "or choose a port from 1024 with --port (and the same ServerPort in the clients' "
                         "HalvernC.ini)\n";
        }
        return kCannotListen;
    }
    int signal = 0;
    // Sleeps here until either signal comes; which one it was makes no difference. As this is
    // ordinary code and not a signal handler, it may go on to lock the mutex, write to streams and
    // stop the daemon.
    sigwait(&stopSignals, &signal);
    options.Log("stopping");
    // Both signals are still blocked, so a second Ctrl+C does not cut the stop short. "stopped" is
    // logged only once this call has returned.
    daemon.Stop();
    options.Log("stopped");
    return kStopped;
}
