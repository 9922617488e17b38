// The daemon under load: 50 clients on loopback, each over its own socket
// connection and session, opening documents and saving them for a bounded
// time (a few seconds; --load_seconds=N changes it), with a user's pause
// between one step and the next. Every client edits the head of documents
// drawn from a small shared set, so two users often change one document at
// once, and adds documents of its own.
//
// Afterwards it checks that nothing was lost or duplicated: every added
// document is stored once with all its items, and each edited document's
// save count (FLAG) grew by exactly the saves that succeeded. The only
// error allowed is the one two users editing one document must get: the
// second save of a document changed since it was read is refused as
// changed by another user (error code 1), for its client to reconcile.
//
// Throughput/Daemons (below) measures how the operations a second grow
// with one to four daemons over one database, and which side is the limit.
//
// Counters: open_alone_ms (the median open of one document with no other
// client), open_p99_ms (the 99th percentile of the opens under load, each
// session having opened one document before),
// open_p99_x (their ratio), and the numbers of opens, saves, conflicts,
// added documents and failures (target 0).
//
// The clients run in this process, so their work (building deltas,
// decoding what came) would compete with the daemon's for the CPUs: the
// daemon's threads run on the first half of the CPUs the process may use,
// the clients' on the other half (daemon_cpus, client_cpus), and the
// request_* counters time an open up to the packet's arrival, its decode
// counted apart (decode_median_ms). request_p99_x, the 99th percentile of
// the requests under load against the request alone, is the daemon's
// figure (target at most 5).

#include "bench/Ratio.h"

#include "outside/appserver/Daemon.h"
#include "outside/appserver/Session.h"
#include "outside/appserver/storage/Database.h"
#include "outside/appserver/storage/PgStorage.h"
#include "outside/appserver/storage/SqliteStorage.h"

#include "platform/db/Packet.h"
#include "platform/db/SocketConnection.h"
#include "platform/rtl/SysUtils.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include <sched.h>

extern char** environ;

using namespace appserver;

namespace {

constexpr int kClients = 50, kDocuments = 200, kItems = 20, kDefects = 3, kShared = 40, kNewItems = 5;
// The pause of a user between one open and save and the next: on average
// this many milliseconds.
constexpr unsigned kThinkMs = 100;
double g_seconds = 5;

std::string Number(const char* prefix, int n, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%0*d", prefix, width, n);
    return buf;
}

std::string DocumentNo(int d) { return Number("L", d, 7); }

// A database of the schema, the demo data and kDocuments documents: a file
// of its own, or with postgresDsn a schema of its own on that PostgreSQL
// server, dropped again at the end.
struct World {
    std::filesystem::path Folder;
    std::string Path;
    std::string Password;
    std::string PgDsn;
    std::string PgSchema;
    std::string PgServer;

    explicit World(const std::string& postgresDsn = {})
    {
        char tmpl[] = "/tmp/kw-loadbench-XXXXXX";
        if (!mkdtemp(tmpl))
            throw Exception("no folder for the benchmark's database");
        Folder = tmpl;
        Path = (Folder / "load.db").string();
        std::unique_ptr<Storage> db;
        if (!postgresDsn.empty()) {
            PgServer = postgresDsn;
            PgSchema = "kwload_" + std::to_string(::getpid());
            PgStorage::Open(PgServer)->ExecuteScript("DROP SCHEMA IF EXISTS " + PgSchema + " CASCADE; CREATE SCHEMA " + PgSchema);
            PgDsn = PgServer + " options='-c search_path=" + PgSchema + "'";
            db = OpenOrCreatePostgres(PgDsn, DemoOptions{1000});
        } else {
            db = OpenOrCreate(Path, DemoOptions{1000});
        }
        EnsureSessionTable(*db);
        for (const DemoAccount& a : DemoAccounts())
            if (a.UserID == "admin")
                Password = a.Password;
        TransactionGuard tx(*db);
        const std::string head = "INSERT INTO QMSTA (TA001, TA002, TA003, TAC04, TA026, TA004, TA006, TA011, TA014, TA015, "
                                 "COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MODIFIER, MODI_DATE, FLAG) VALUES "
                                 "('3401', ?, '0001', '0001', '0001', '20240501', 'E001', '2', 'N', 'load', ?, 'admin', "
                                 "'G01', '20240501', '', '', 1)";
        const std::string item = "INSERT INTO QMSTB (TB001, TB002, TB003, TBC01, TB014, TB004, TB005, TB015, COMPANY, CREATOR, "
                                 "USR_GROUP, CREATE_DATE, MODIFIER, MODI_DATE, FLAG) VALUES ('3401', ?, '0001', '0001', "
                                 "'0001', ?, 13, '1', ?, 'admin', 'G01', '20240501', '', '', 1)";
        const std::string defect = "INSERT INTO QMSTC (TC001, TC002, TC003, TCC01, TC008, TC004, TC005, TC006, COMPANY, "
                                   "CREATOR, USR_GROUP, CREATE_DATE, MODIFIER, MODI_DATE, FLAG) VALUES ('3401', ?, '0001', "
                                   "'0001', '0001', ?, ?, 1, ?, 'admin', 'G01', '20240501', '', '', 1)";
        for (int d = 0; d < kDocuments; ++d) {
            const std::string no = DocumentNo(d);
            db->Execute(head, {no, kDemoCompany});
            for (int i = 0; i < kItems; ++i) {
                const std::string code = Number("Q", i, 3);
                db->Execute(item, {no, code, kDemoCompany});
                for (int k = 1; k <= kDefects; ++k)
                    db->Execute(defect, {no, code, Number("D", k, 2), kDemoCompany});
            }
        }
        tx.Commit();
    }
    ~World()
    {
        if (!PgSchema.empty()) {
            try {
                PgStorage::Open(PgServer)->ExecuteScript("DROP SCHEMA IF EXISTS " + PgSchema + " CASCADE");
            } catch (const Exception&) {
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    std::shared_ptr<Storage> Open() const
    {
        if (!PgDsn.empty())
            return std::shared_ptr<Storage>(PgStorage::Open(PgDsn));
        return std::shared_ptr<Storage>(SqliteStorage::Open(Path));
    }
};

int Col(const std::vector<TPacketColumn>& columns, const char* name)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Name == name)
            return static_cast<int>(i);
    throw Exception(AnsiString("no column ") + name);
}

// One user: a socket connection to the daemon and a session of its own.
class Client {
public:
    Client(int port, const std::string& token)
    {
        m_connection = New<TSocketConnection>(nullptr);
        m_connection->SetAddress("127.0.0.1");
        m_connection->SetPort(port);
        m_connection->SetSessionToken(token);
        m_connection->Open();
        if (m_connection->AppServer().OleFunction("Connect", VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"}))
                .AsInteger() != 0)
            throw Exception("the session was refused");
    }
    ~Client() { m_connection->Free(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The document with its items and defects, as the client reads it;
    // Request, when given, the seconds until the packet came, Decode those
    // of its decoding.
    TDataPacket Open(const std::string& no, double* request = nullptr, double* decode = nullptr)
    {
        IAppServer& s = *m_connection->GetServer();
        Variant packet;
        const double asked = bench::Seconds([&] {
            s.AS_DataRequest("pvdMain", VarArrayOf({WideString::FromUtf8("QMSTA.TA002 = '" + no + "'"), ""}));
            int recs = 0;
            Variant params, owner;
            packet = s.AS_GetRecords("pvdMain", -1, recs, grMetaData | grReset, WideString(), params, owner);
        });
        TDataPacket read;
        const double decoded = bench::Seconds([&] { read = DecodePacket(packet); });
        if (request)
            *request = asked;
        if (decode)
            *decode = decoded;
        return read;
    }

    // Sends a delta; the refused rows' error codes.
    std::vector<int> Apply(const TDataPacket& delta)
    {
        int errors = 0;
        Variant owner;
        Variant r = m_connection->GetServer()->AS_ApplyUpdates("pvdMain", EncodePacket(delta), -1, errors, owner);
        std::vector<int> codes;
        if (!r.IsNull())
            for (const TPacketError& e : DecodeApplyResult(r).Errors)
                codes.push_back(e.ErrorCode);
        return codes;
    }

private:
    TSocketConnection* m_connection = nullptr;
};

// The delta of a client that changed the head's remark.
TDataPacket EditHead(const TDataPacket& read, const std::string& remark)
{
    TDataPacket d;
    d.Kind = pkDelta;
    d.Columns = read.Columns;
    TPacketRow row;
    row.Status = usModified;
    row.OldValues = read.Rows.at(0).Values;
    row.Values = row.OldValues;
    row.Values[static_cast<std::size_t>(Col(d.Columns, "TA015"))] = AnsiString(remark);
    row.Nested.resize(read.Rows[0].Nested.size());
    d.Rows.push_back(std::move(row));
    return d;
}

// The delta of a client that added a copy of read as document no, with
// kNewItems items.
TDataPacket AddCopy(const TDataPacket& read, const std::string& no)
{
    TDataPacket d;
    d.Kind = pkDelta;
    d.Columns = read.Columns;
    const auto& bodyColumns = d.Columns[static_cast<std::size_t>(Col(d.Columns, "qryBody"))].Children;
    TPacketRow head;
    head.Status = usInserted;
    head.Values = read.Rows.at(0).Values;
    head.Values[static_cast<std::size_t>(Col(d.Columns, "TA002"))] = AnsiString(no);
    head.Nested.resize(read.Rows[0].Nested.size());
    for (int i = 0; i < kNewItems; ++i) {
        TPacketRow item;
        item.Status = usInserted;
        item.Values = read.Rows[0].Nested.at(0).at(static_cast<std::size_t>(i)).Values;
        item.Values[static_cast<std::size_t>(Col(bodyColumns, "TB002"))] = AnsiString(no);
        item.Nested.resize(1);
        head.Nested[0].push_back(std::move(item));
    }
    d.Rows.push_back(std::move(head));
    return d;
}

struct Tally {
    std::mutex Lock;
    std::vector<double> Opens;
    std::vector<double> Requests, Decodes; // of the same opens, apart
    std::map<int, int> Saves; // per shared document, the saves that succeeded
    std::vector<std::string> Added;
    int Conflicts = 0;
    std::vector<std::string> Failures;
};

void Work(Client& client, int id, std::atomic<bool>& stop, Tally& tally)
{
    std::mt19937 random(static_cast<unsigned>(id) * 7919u + 1);
    std::vector<double> opens, requests, decodes;
    std::map<int, int> saves;
    std::vector<std::string> added;
    int conflicts = 0, round = 0;
    std::vector<std::string> failures;
    // Users do not all start at the same instant.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % (2 * kThinkMs)));
    while (!stop) {
        try {
            const int d = static_cast<int>(random() % kShared);
            TDataPacket read;
            double request = 0, decode = 0;
            opens.push_back(bench::Seconds([&] { read = client.Open(DocumentNo(d), &request, &decode); }));
            requests.push_back(request);
            decodes.push_back(decode);
            if (read.Rows.size() != 1 || read.Rows[0].Nested.at(0).size() != kItems)
                throw Exception("document " + DocumentNo(d) + " came incomplete");
            std::vector<int> codes = client.Apply(EditHead(read, "c" + std::to_string(id) + "-" + std::to_string(round)));
            if (codes.empty())
                ++saves[d];
            else if (codes == std::vector<int>{1})
                ++conflicts;
            else
                throw Exception("the edit of " + DocumentNo(d) + " was refused with code " + std::to_string(codes[0]));
            if (round % 4 == 0) {
                const std::string no = "N" + Number("", id, 2) + Number("", round, 4);
                codes = client.Apply(AddCopy(read, no));
                if (!codes.empty())
                    throw Exception("the new document " + no + " was refused with code " + std::to_string(codes[0]));
                added.push_back(no);
            }
        } catch (const Exception& e) {
            failures.push_back(e.Message().str());
        }
        ++round;
        // A user reads what came before the next step.
        std::this_thread::sleep_for(std::chrono::milliseconds(kThinkMs / 2 + random() % kThinkMs));
    }
    std::lock_guard<std::mutex> hold(tally.Lock);
    tally.Opens.insert(tally.Opens.end(), opens.begin(), opens.end());
    tally.Requests.insert(tally.Requests.end(), requests.begin(), requests.end());
    tally.Decodes.insert(tally.Decodes.end(), decodes.begin(), decodes.end());
    for (auto [d, n] : saves)
        tally.Saves[d] += n;
    tally.Added.insert(tally.Added.end(), added.begin(), added.end());
    tally.Conflicts += conflicts;
    tally.Failures.insert(tally.Failures.end(), failures.begin(), failures.end());
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    std::size_t at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

// The CPUs this process may run on, split in two halves: the daemon's and
// the clients'. Both are the whole set when it has fewer than two.
struct CpuHalves {
    cpu_set_t Daemon, Clients;
    std::string DaemonList, ClientList;
};

// The CPUs this process may run on, in order.
std::vector<int> UsableCpus()
{
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all))
            cpus.push_back(c);
    return cpus;
}

CpuHalves SplitCpus()
{
    CpuHalves h;
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    const std::vector<int> cpus = UsableCpus();
    h.Daemon = h.Clients = all;
    if (cpus.size() < 2)
        return h;
    CPU_ZERO(&h.Daemon);
    CPU_ZERO(&h.Clients);
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        const bool daemon = i < cpus.size() / 2;
        CPU_SET(cpus[i], daemon ? &h.Daemon : &h.Clients);
        std::string& list = daemon ? h.DaemonList : h.ClientList;
        list += (list.empty() ? "" : ",") + std::to_string(cpus[i]);
    }
    return h;
}

// Runs the calling thread, and the threads it starts from now on, on set.
void RunOn(const cpu_set_t& set) { sched_setaffinity(0, sizeof set, &set); }

void Load(benchmark::State& state)
{
    const CpuHalves cpus = SplitCpus();
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    World world;
    DaemonOptions options;
    options.Port = 0;
    options.MaxConnections = kClients + 8;
    Daemon daemon(options, [&] { return world.Open(); });
    // The daemon's threads are started from its own half, so they stay there.
    RunOn(cpus.Daemon);
    daemon.Start();
    RunOn(cpus.Clients);
    std::vector<std::unique_ptr<Client>> clients;
    {
        auto db = world.Open();
        SessionTokens tokens(*db);
        for (int c = 0; c < kClients; ++c)
            clients.push_back(std::make_unique<Client>(daemon.Port(), tokens.Login("admin", world.Password, kDemoCompany)));
    }
    std::vector<std::int64_t> flagsBefore(kShared);
    auto flagOf = [&](Storage& db, int d) {
        return db.Query("SELECT FLAG FROM QMSTA WHERE TA002 = ?", {DocumentNo(d)}).Rows.at(0).at(0).AsInt();
    };
    {
        auto db = world.Open();
        for (int d = 0; d < kShared; ++d)
            flagsBefore[static_cast<std::size_t>(d)] = flagOf(*db, d);
    }

    // A session's first statements read the schema into its connection:
    // each client opens a document once before the clock runs, as a user
    // who has been at work for a while would have.
    for (auto& c : clients)
        c->Open(DocumentNo(kShared));

    for (auto _ : state) {
        // The open alone: one client, nobody else.
        std::vector<double> alone, requestAlone;
        for (int i = 0; i < 30; ++i) {
            double request = 0;
            alone.push_back(bench::Seconds([&] { clients[0]->Open(DocumentNo(kShared + i), &request); }));
            requestAlone.push_back(request);
        }

        Tally tally;
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c)
            threads.emplace_back([&, c] { Work(*clients[static_cast<std::size_t>(c)], c, stop, tally); });
        std::this_thread::sleep_for(std::chrono::duration<double>(g_seconds));
        stop = true;
        for (auto& t : threads)
            t.join();

        // Nothing lost, nothing twice.
        auto db = world.Open();
        int lost = 0;
        for (int d = 0; d < kShared; ++d) {
            std::int64_t grew = flagOf(*db, d) - flagsBefore[static_cast<std::size_t>(d)];
            if (grew != tally.Saves[d]) {
                ++lost;
                std::fprintf(stderr, "document %s: %d saves, FLAG grew by %lld\n", DocumentNo(d).c_str(), tally.Saves[d],
                    static_cast<long long>(grew));
            }
            flagsBefore[static_cast<std::size_t>(d)] += grew;
        }
        for (const std::string& no : tally.Added) {
            std::int64_t heads = db->Query("SELECT COUNT(*) FROM QMSTA WHERE TA002 = ?", {no}).Rows[0][0].AsInt();
            std::int64_t items = db->Query("SELECT COUNT(*) FROM QMSTB WHERE TB002 = ?", {no}).Rows[0][0].AsInt();
            if (heads != 1 || items != kNewItems) {
                ++lost;
                std::fprintf(stderr, "document %s: %lld heads, %lld items\n", no.c_str(), static_cast<long long>(heads),
                    static_cast<long long>(items));
            }
        }
        std::int64_t stored = db->Query("SELECT COUNT(*) FROM QMSTA WHERE TA002 LIKE 'N%'").Rows[0][0].AsInt();
        if (stored != static_cast<std::int64_t>(tally.Added.size()))
            ++lost;
        for (const std::string& f : tally.Failures)
            std::fprintf(stderr, "failure: %s\n", f.c_str());

        int saves = 0;
        for (auto [d, n] : tally.Saves)
            saves += n;
        const double aloneMs = bench::Median(alone) * 1e3, p99Ms = Percentile(tally.Opens, 0.99) * 1e3;
        state.counters["clients"] = kClients;
        state.counters["opens"] = static_cast<double>(tally.Opens.size());
        state.counters["saves"] = saves;
        state.counters["conflicts"] = tally.Conflicts;
        state.counters["added"] = static_cast<double>(tally.Added.size());
        state.counters["lost_or_twice"] = lost;
        state.counters["failures"] = static_cast<double>(tally.Failures.size());
        state.counters["open_alone_ms"] = aloneMs;
        state.counters["open_median_ms"] = Percentile(tally.Opens, 0.5) * 1e3;
        state.counters["open_p90_ms"] = Percentile(tally.Opens, 0.90) * 1e3;
        state.counters["open_p99_ms"] = p99Ms;
        state.counters["open_p99_x"] = aloneMs > 0 ? p99Ms / aloneMs : 0;
        const double requestAloneMs = bench::Median(requestAlone) * 1e3,
                     requestP99Ms = Percentile(tally.Requests, 0.99) * 1e3;
        state.counters["request_alone_ms"] = requestAloneMs;
        state.counters["request_p99_ms"] = requestP99Ms;
        state.counters["request_p99_x"] = requestAloneMs > 0 ? requestP99Ms / requestAloneMs : 0;
        state.counters["decode_median_ms"] = Percentile(tally.Decodes, 0.5) * 1e3;
        state.SetLabel("daemon_cpus=" + cpus.DaemonList + " client_cpus=" + cpus.ClientList);
        if (lost != 0 || !tally.Failures.empty())
            state.SkipWithError("documents were lost or doubled, or a save failed");
    }
    clients.clear();
    daemon.Stop();
    RunOn(before);
}

// Throughput: how many operations a second one, two and three daemons over
// one database serve, as a site adds daemons on machines of their own behind
// one address. Each daemon is a process of its own (the brennixd program)
// on kDaemonCpus CPUs of its own, the users run in this process on CPUs of
// their own, and on PostgreSQL the database's server processes for the
// daemons' sessions are held to kDatabaseCpus CPUs: the machine is split as
// a site is. Each of kThroughputClients users works without a pause (open a
// document, save a change of it, and every fourth round add one), on
// documents of its own so that the figure is the servers' and the
// database's, not the users' conflicts; the users are spread evenly over
// the daemons. On PostgreSQL when KW_PG_DSN names a server, else on the
// SQLite file.
//
// Counters: ops_per_s (opens, saves and adds a second); daemon_cores,
// database_cores and client_cores (the CPUs each side kept busy, of the
// daemon_cpus, database_cpus and client_cpus it had); per operation the
// median and 90th percentile milliseconds, the numbers of each kind and of
// failures (target 0). The label says which side was the limit: the one
// that kept its CPUs busiest, as a share of them, or on SQLite, when no
// side was busy, the database file's one writer. The CPUs are taken from
// those this process may run on (taskset), in order: the database's, the
// clients', then each daemon's; other work on them (a shared machine) shows
// as a side that was slower than its share says.
constexpr int kThroughputClients = 24;
constexpr int kDaemonCpus = 1, kDatabaseCpus = 6, kClientCpus = 3;

double ProcessCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU seconds a process has used (user and system), 0 when it is gone.
double CpuSecondsOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    double ticks = 0;
    // Fields 3 to 15 of the line; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> f; ++i)
        if (i >= 14)
            ticks += std::atof(f.c_str());
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The CPUs from first on, count of them, of those this process may use.
struct CpuShare {
    cpu_set_t Set;
    std::string List;
    int Count = 0;
};

CpuShare TakeCpus(std::size_t first, int count)
{
    const std::vector<int> cpus = UsableCpus();
    CpuShare share;
    CPU_ZERO(&share.Set);
    for (std::size_t i = first; i < first + static_cast<std::size_t>(count); ++i) {
        const int cpu = cpus[i % cpus.size()];
        if (CPU_ISSET(cpu, &share.Set))
            continue;
        CPU_SET(cpu, &share.Set);
        share.List += (share.List.empty() ? "" : ",") + std::to_string(cpu);
        ++share.Count;
    }
    return share;
}

// A daemon as a process of its own on its CPUs, over the world's database.
class DaemonProcess {
public:
    DaemonProcess(const World& world, const CpuShare& cpus, int index)
    {
        m_log = (world.Folder / ("brennixd-" + std::to_string(index) + ".log")).string();
        std::vector<std::string> args = {KW_BRENNIXD, "--port", "0", "--max-connections",
            std::to_string(kThroughputClients + 8)};
        if (!world.PgDsn.empty())
            args.insert(args.end(), {"--postgres", world.PgDsn + " application_name=" + ApplicationName()});
        else
            args.insert(args.end(), {"--database", world.Path});
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child keeps the CPUs of the thread that starts it.
        cpu_set_t before;
        sched_getaffinity(0, sizeof before, &before);
        RunOn(cpus.Set);
        const int rc = posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), environ);
        RunOn(before);
        posix_spawn_file_actions_destroy(&files);
        if (rc != 0)
            throw Exception("cannot start " + args[0]);
        for (int i = 0; i < 1000 && m_port == 0; ++i) {
            std::ifstream in(m_log);
            std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::size_t at = log.find("listening on ");
            if (at != std::string::npos && log.find('\n', at) != std::string::npos)
                m_port = std::atoi(log.c_str() + log.rfind(':', log.find('\n', at)) + 1);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_port == 0)
            throw Exception("brennixd did not start listening; its log is " + m_log);
    }
    ~DaemonProcess()
    {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    int Port() const { return m_port; }
    double CpuSeconds() const { return CpuSecondsOf(m_pid); }
    // The name the daemons' database sessions go by, to find their server
    // processes.
    static std::string ApplicationName() { return "kwload" + std::to_string(::getpid()); }

private:
    std::string m_log;
    pid_t m_pid = -1;
    int m_port = 0;
};

// The PostgreSQL server processes of the daemons' sessions, held to cpus.
std::vector<pid_t> DatabaseProcesses(const World& world, const CpuShare& cpus)
{
    std::vector<pid_t> pids;
    if (world.PgDsn.empty())
        return pids;
    auto db = world.Open();
    for (const SqlRow& row : db->Query("SELECT pid FROM pg_stat_activity WHERE application_name = ?",
                                    {DaemonProcess::ApplicationName()})
                                 .Rows) {
        const pid_t pid = static_cast<pid_t>(row[0].AsInt());
        sched_setaffinity(pid, sizeof cpus.Set, &cpus.Set);
        pids.push_back(pid);
    }
    return pids;
}

void ThroughputWork(Client& client, int id, std::atomic<bool>& stop, Tally& tally, std::atomic<long>& operations)
{
    std::vector<double> times;
    std::vector<std::string> added, failures;
    int saves = 0;
    for (int round = 0; !stop; ++round) {
        try {
            // Its own documents: id, id + clients, ... below kDocuments.
            const int d = (id + kThroughputClients * (round % (kDocuments / kThroughputClients))) % kDocuments;
            TDataPacket read;
            times.push_back(bench::Seconds([&] { read = client.Open(DocumentNo(d)); }));
            if (read.Rows.size() != 1)
                throw Exception("document " + DocumentNo(d) + " came incomplete");
            std::vector<int> codes;
            times.push_back(bench::Seconds([&] { codes = client.Apply(EditHead(read, "t" + std::to_string(round))); }));
            if (!codes.empty())
                throw Exception("the edit of " + DocumentNo(d) + " was refused with code " + std::to_string(codes[0]));
            ++saves;
            operations += 2;
            if (round % 4 == 0) {
                const std::string no = "T" + Number("", id, 2) + Number("", round, 5);
                times.push_back(bench::Seconds([&] { codes = client.Apply(AddCopy(read, no)); }));
                if (!codes.empty())
                    throw Exception("the new document " + no + " was refused with code " + std::to_string(codes[0]));
                added.push_back(no);
                ++operations;
            }
        } catch (const Exception& e) {
            failures.push_back(e.Message().str());
        }
    }
    std::lock_guard<std::mutex> hold(tally.Lock);
    tally.Opens.insert(tally.Opens.end(), times.begin(), times.end());
    tally.Saves[0] += saves;
    tally.Added.insert(tally.Added.end(), added.begin(), added.end());
    tally.Failures.insert(tally.Failures.end(), failures.begin(), failures.end());
}

void Throughput(benchmark::State& state)
{
    const char* dsn = std::getenv("KW_PG_DSN");
    World world(dsn ? dsn : "");
    const int daemons = static_cast<int>(state.range(0));
    const CpuShare database = TakeCpus(0, kDatabaseCpus), users = TakeCpus(kDatabaseCpus, kClientCpus);
    std::vector<std::unique_ptr<DaemonProcess>> running;
    for (int i = 0; i < daemons; ++i)
        running.push_back(std::make_unique<DaemonProcess>(world,
            TakeCpus(static_cast<std::size_t>(kDatabaseCpus + kClientCpus + i * kDaemonCpus), kDaemonCpus), i));
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    RunOn(users.Set);
    std::vector<std::unique_ptr<Client>> clients;
    {
        auto db = world.Open();
        SessionTokens tokens(*db);
        for (int c = 0; c < kThroughputClients; ++c)
            clients.push_back(std::make_unique<Client>(running[static_cast<std::size_t>(c % daemons)]->Port(),
                tokens.Login("admin", world.Password, kDemoCompany)));
    }
    // Each session has run each kind of statement once (the database
    // plans a statement at its first runs on a connection) before the
    // clock starts.
    for (int c = 0; c < kThroughputClients; ++c) {
        Client& client = *clients[static_cast<std::size_t>(c)];
        const TDataPacket read = client.Open(DocumentNo(c));
        if (!client.Apply(EditHead(read, "warm")).empty() || !client.Apply(AddCopy(read, "W" + Number("", c, 2))).empty())
            throw Exception("the warm-up of a session was refused");
    }
    const std::vector<pid_t> databaseProcesses = DatabaseProcesses(world, database);
    auto daemonSeconds = [&] {
        double sum = 0;
        for (auto& d : running)
            sum += d->CpuSeconds();
        return sum;
    };
    auto databaseSeconds = [&] {
        double sum = 0;
        for (pid_t pid : databaseProcesses)
            sum += CpuSecondsOf(pid);
        return sum;
    };
    for (auto _ : state) {
        Tally tally;
        std::atomic<bool> stop{false};
        std::atomic<long> operations{0};
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        const double usersBefore = ProcessCpuSeconds(), daemonsBefore = daemonSeconds(), databaseBefore = databaseSeconds();
        for (int c = 0; c < kThroughputClients; ++c)
            threads.emplace_back([&, c] { ThroughputWork(*clients[static_cast<std::size_t>(c)], c, stop, tally, operations); });
        std::this_thread::sleep_for(std::chrono::duration<double>(g_seconds));
        stop = true;
        for (auto& t : threads)
            t.join();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double userCores = (ProcessCpuSeconds() - usersBefore) / elapsed;
        const double daemonCores = (daemonSeconds() - daemonsBefore) / elapsed;
        const double databaseCores = (databaseSeconds() - databaseBefore) / elapsed;
        for (const std::string& f : tally.Failures)
            std::fprintf(stderr, "failure: %s\n", f.c_str());
        state.counters["daemons"] = daemons;
        state.counters["clients"] = kThroughputClients;
        state.counters["ops_per_s"] = static_cast<double>(operations.load()) / elapsed;
        state.counters["daemon_cores"] = daemonCores;
        state.counters["daemon_cpus"] = daemons * kDaemonCpus;
        state.counters["database_cores"] = databaseCores;
        state.counters["database_cpus"] = dsn ? database.Count : 0;
        state.counters["client_cores"] = userCores;
        state.counters["client_cpus"] = users.Count;
        state.counters["op_median_ms"] = Percentile(tally.Opens, 0.5) * 1e3;
        state.counters["op_p90_ms"] = Percentile(tally.Opens, 0.9) * 1e3;
        state.counters["saves"] = tally.Saves[0];
        state.counters["added"] = static_cast<double>(tally.Added.size());
        state.counters["failures"] = static_cast<double>(tally.Failures.size());
        // The side that kept the largest share of its CPUs busy. On SQLite
        // the database works inside the daemons, one writer at a time.
        const double daemonShare = daemonCores / (daemons * kDaemonCpus), userShare = userCores / users.Count,
                     databaseShare = dsn ? databaseCores / database.Count : 0;
        // A side busy less than this is not what holds the others back:
        // then they wait, on SQLite for the file's one writer at a time.
        constexpr double kBusy = 0.7;
        const char* limit = std::max({databaseShare, daemonShare, userShare}) < kBusy
            ? (dsn ? "no side's CPUs (waits: locks, the network or the machine's other work)"
                   : "the database file's one writer at a time")
            : databaseShare >= daemonShare && databaseShare >= userShare ? "the database's CPUs"
            : daemonShare >= userShare                                   ? "the daemons' CPUs"
                                                                         : "the clients' CPUs";
        double load[3] = {0, 0, 0};
        ::getloadavg(load, 3);
        char label[256];
        std::snprintf(label, sizeof label, "%s, limit: %s (daemons %.0f%%, database %.0f%%, clients %.0f%% busy), load %.1f",
            dsn ? "postgresql" : "sqlite", limit, daemonShare * 100, databaseShare * 100, userShare * 100, load[0]);
        state.SetLabel(label);
        if (!tally.Failures.empty())
            state.SkipWithError("an operation failed");
    }
    clients.clear();
    running.clear();
    RunOn(before);
}

} // namespace

BENCHMARK(Throughput)->Name("Throughput/Daemons")->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Load)->Name("Load/50Clients")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    // The daemons of this process serve as the daemon's own process does.
    KeepMemoryForTheNextRequest();
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--load_seconds=", 15) == 0)
            g_seconds = std::atof(argv[i] + 15);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
