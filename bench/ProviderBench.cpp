// The inspection provider against plain SQL on the same database, in one run:
//
//   Open/Provider   1,000 documents of 20 items and 3 defects each, as the
//                   one nested packet pvdMain hands out (AS_GetRecords, all rows)
//   Open/Tcp        the same packet asked for through TSocketConnection, over
//                   loopback TCP to the daemon and the session it serves
//   Open/PlainRead  the baseline of both opens: the same head, item and
//                   defect rows of the session's company by three plain
//                   SELECTs straight on SQLite, prepared once, each in the
//                   order the provider reads them (the table's key, COMPANY
//                   first, which SQLite walks in its index without a sort),
//                   every column of every row copied into one flat buffer
//                   as a packet writer would
//   Apply/Provider  one new document of 200 items applied as a delta
//   Apply/PlainInserts the baseline of the apply: the same 201 rows by plain
//                   INSERTs in one transaction, one prepared statement per
//                   table, prepared once and reused for every row (SQLite
//                   directly, bound in place, stepped and reset)
//   Apply/Largest   the largest delta one apply takes (kMaxDeltaRows rows),
//                   which holds the write lock while it runs
//
//   Ratios          all of them in turns, as ratios of the medians
//                   (open_x, open_tcp_x, apply_x)
//
// Targets: opening within 1.5x of the plain read locally and 2x over TCP,
// applying within 1.5x of the plain inserts, and the largest apply well
// within the busy timeout other savers wait (5 s): under 1 s. The database
// is SQLite in memory, made from the schema and the demo data. The process
// sets its allocator up as the daemon's own process does, since it serves
// the daemon's connections.

#include "outside/appserver/Daemon.h"
#include "outside/appserver/storage/Database.h"
#include "outside/appserver/providers/ProviderServer.h"
#include "outside/appserver/providers/Resolver.h"
#include "outside/appserver/Session.h"
#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/SqliteStorage.h"

#include "bench/Ratio.h"

#include "platform/db/SocketConnection.h"
#include "platform/rtl/AnsiString.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

using namespace appserver;

namespace {

constexpr int kDocuments = 1000, kItems = 20, kDefects = 3, kNewItems = 200;

std::string Number(const char* prefix, int n, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%0*d", prefix, width, n);
    return buf;
}

const std::string kHeadColumns = "TA001, TA002, TA003, TAC04, TA026, TA004, TA006, TA011, TA012, TA014, TA015, TA019, "
                                 "TA035, TAC01, COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MODIFIER, MODI_DATE, FLAG";
const std::string kItemColumns = "TB001, TB002, TB003, TBC01, TB014, TB004, TB005, TB006, TB007, TB008, TB009, TB010, "
                                 "TB011, TB012, TB013, TB015, TB016, COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MODIFIER, "
                                 "MODI_DATE, FLAG";
const std::string kDefectColumns = "TC001, TC002, TC003, TCC01, TC008, TC004, TC005, TC006, TC007, COMPANY, CREATOR, "
                                   "USR_GROUP, CREATE_DATE, MODIFIER, MODI_DATE, FLAG";

std::string InsertSql(const char* table, const std::string& columns)
{
    std::string marks;
    for (char c : columns + ",")
        if (c == ',')
            marks += marks.empty() ? "?" : ", ?";
    return std::string("INSERT INTO ") + table + " (" + columns + ") VALUES (" + marks + ")";
}

SqlParams HeadRow(const std::string& no)
{
    return {"3401", no, "0001", "0001", "0001", "20240501", "E001", "2", "2", "N", "外观与尺寸均合格", "20240501", "PCS",
        100.0, "DEMO", "admin", "G01", "20240501", "", "", 1};
}
SqlParams ItemRow(const std::string& no, const std::string& item)
{
    return {"3401", no, "0001", "0001", "0001", item, 13.0, "MA", 1.0, 2.0, 0.0, "Y", "N", "", "无划伤、无毛边", "1", "3",
        "DEMO", "admin", "G01", "20240501", "", "", 1};
}
SqlParams DefectRow(const std::string& no, const std::string& item, int d)
{
    return {"3401", no, "0001", "0001", "0001", item, Number("D", d, 2), 1.0, "轻微划痕", "DEMO", "admin", "G01", "20240501",
        "", "", 1};
}

struct Database {
    std::unique_ptr<SqliteStorage> Db = SqliteStorage::Open(":memory:");
    Database()
    {
        InitializeIfEmpty(*Db, DemoOptions{1000});
        TransactionGuard tx(*Db);
        Db->Execute("DELETE FROM QMSTA");
        const std::string head = InsertSql("QMSTA", kHeadColumns), item = InsertSql("QMSTB", kItemColumns),
                          defect = InsertSql("QMSTC", kDefectColumns);
        for (int d = 0; d < kDocuments; ++d) {
            std::string no = Number("B", d, 7);
            Db->Execute(head, HeadRow(no));
            for (int i = 0; i < kItems; ++i) {
                std::string code = Number("Q", i, 3);
                Db->Execute(item, ItemRow(no, code));
                for (int k = 1; k <= kDefects; ++k)
                    Db->Execute(defect, DefectRow(no, code, k));
            }
        }
        tx.Commit();
    }
    std::shared_ptr<TProviderServer> Server()
    {
        auto s = std::make_shared<ProviderSession>();
        s->Db = Db.get();
        s->UserID = "admin";
        s->CompanyID = "DEMO";
        s->UserGroup = "G01";
        s->ProgramID = "KWAT27";
        s->Rights = PowerDataRights(
            Db->Query("SELECT POWER_DATA FROM SVRPOWER WHERE USER_ID = 'admin' AND PROGRAM_ID = 'KWAT27'").Rows.at(0).at(0).AsText());
        return std::make_shared<TProviderServer>(s);
    }
};

Database& Shared()
{
    static Database db;
    return db;
}

// Opens every document through server; false when they did not all come.
// Bytes: the packet's size.
bool OpenOnce(IAppServer& server, std::size_t* bytes = nullptr)
{
    int recs = 0;
    Variant params, owner;
    Variant packet = server.AS_GetRecords("pvdMain", AllRecords, recs, grMetaData | grReset, WideString(), params, owner);
    benchmark::DoNotOptimize(packet);
    if (bytes)
        *bytes = packet.Bytes().size();
    return recs == kDocuments;
}

void OpenAll(benchmark::State& state, IAppServer& server)
{
    std::size_t bytes = 0;
    for (auto _ : state)
        if (!OpenOnce(server, &bytes))
            state.SkipWithError("wrong number of documents");
    state.counters["packet_MB"] = static_cast<double>(bytes) / 1e6;
}

void OpenProvider(benchmark::State& state) { OpenAll(state, *Shared().Server()); }

DaemonOptions LoopbackAnyPort()
{
    DaemonOptions options;
    options.Port = 0;
    return options;
}

struct TcpClient {
    Daemon Server{LoopbackAnyPort(), [] { return std::shared_ptr<Storage>(std::shared_ptr<Storage>(), Shared().Db.get()); }};
    TSocketConnection* Connection = nullptr;

    TcpClient()
    {
        Storage& db = *Shared().Db;
        EnsureSessionTable(db);
        std::string password;
        for (const DemoAccount& a : DemoAccounts())
            if (a.UserID == "admin")
                password = a.Password;
        std::string token = SessionTokens(db).Login("admin", password, kDemoCompany);
        Server.Start();
        Connection = New<TSocketConnection>(nullptr);
        Connection->SetAddress("127.0.0.1");
        Connection->SetPort(Server.Port());
        Connection->SetSessionToken(token);
        Connection->Open();
        if (Connection->AppServer().OleFunction("Connect", VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"}))
                .AsInteger() != 0)
            throw Exception("the benchmark's session was refused");
    }
    ~TcpClient()
    {
        Connection->Free();
        Server.Stop();
    }
};

void OpenTcp(benchmark::State& state)
{
    TcpClient client;
    OpenAll(state, *client.Connection->GetServer());
}

// One statement prepared once and run for many rows, straight on SQLite.
class TPrepared {
public:
    TPrepared(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw Exception(sqlite3_errmsg(db));
    }
    ~TPrepared() { sqlite3_finalize(m_stmt); }
    TPrepared(const TPrepared&) = delete;
    TPrepared& operator=(const TPrepared&) = delete;

    // Runs the statement once with row's values bound in place.
    void Run(const SqlParams& row)
    {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int at = static_cast<int>(i) + 1;
            const SqlValue& v = row[i];
            if (const std::string* t = v.TextIf()) {
                sqlite3_bind_text(m_stmt, at, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
            } else if (v.Type() == SqlType::Real) {
                sqlite3_bind_double(m_stmt, at, v.AsDouble());
            } else if (v.Type() == SqlType::Integer) {
                sqlite3_bind_int64(m_stmt, at, v.AsInt());
            } else {
                sqlite3_bind_null(m_stmt, at);
            }
        }
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            throw Exception("a plain insert failed");
    }

    // Steps the statement with its one parameter bound to text, every
    // column of every row appended to out as a packet writer lays values
    // out (a kind byte; integers and reals in 8 bytes; texts and blobs as
    // their length and bytes); the rows read.
    std::size_t Read(std::string_view text, std::vector<std::uint8_t>& out)
    {
        sqlite3_bind_text(m_stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        const int columns = sqlite3_column_count(m_stmt);
        auto put = [&out](const void* p, std::size_t n) {
            const auto* bytes = static_cast<const std::uint8_t*>(p);
            out.insert(out.end(), bytes, bytes + n);
        };
        std::size_t rows = 0;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                const auto kind = static_cast<std::uint8_t>(sqlite3_column_type(m_stmt, c));
                put(&kind, 1);
                if (kind == SQLITE_INTEGER) {
                    const std::int64_t v = sqlite3_column_int64(m_stmt, c);
                    put(&v, sizeof v);
                } else if (kind == SQLITE_FLOAT) {
                    const double v = sqlite3_column_double(m_stmt, c);
                    put(&v, sizeof v);
                } else if (kind != SQLITE_NULL) {
                    const void* p = kind == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(m_stmt, c))
                                                        : sqlite3_column_blob(m_stmt, c);
                    const auto n = static_cast<std::uint32_t>(sqlite3_column_bytes(m_stmt, c));
                    put(&n, sizeof n);
                    put(p, n);
                }
            }
        }
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            throw Exception("a plain read failed");
        return rows;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// The rows of table in the order the provider reads them: its key.
std::string PlainSelect(const char* table)
{
    std::string order;
    for (const std::string& k : FindTable(table)->PrimaryKey)
        order += (order.empty() ? "" : ", ") + k;
    return std::string("SELECT * FROM ") + table + " WHERE COMPANY = ? ORDER BY " + order;
}

bool PlainReadOnce()
{
    sqlite3* db = Shared().Db->Handle();
    static TPrepared heads(db, PlainSelect("QMSTA")), items(db, PlainSelect("QMSTB")), defects(db, PlainSelect("QMSTC"));
    std::vector<std::uint8_t> out;
    const std::size_t h = heads.Read("DEMO", out), i = items.Read("DEMO", out), d = defects.Read("DEMO", out);
    benchmark::DoNotOptimize(out.data());
    return h == kDocuments && i == kDocuments * kItems && d == kDocuments * kItems * kDefects;
}

void OpenPlainRead(benchmark::State& state)
{
    for (auto _ : state)
        if (!PlainReadOnce())
            state.SkipWithError("wrong number of rows");
}

const char* kNewNo = "N0000001";

void RemoveNewDocument(Storage& db) { db.Execute("DELETE FROM QMSTA WHERE TA002 = ?", {kNewNo}); }

// The delta of a client that added one document of 200 items: built from
// the provider's own column list, as TClientDataSet would send it.
Variant NewDocumentDelta(TProviderServer& server, int items = kNewItems)
{
    int recs = 0;
    Variant params, owner;
    TDataPacket meta =
        DecodePacket(server.AS_GetRecords("pvdMain", MetaDataOnly, recs, grMetaData | grReset, WideString(), params, owner));
    auto fill = [](const std::vector<TPacketColumn>& columns, const std::string& names, const SqlParams& values) {
        std::vector<Variant> out(columns.size(), Null());
        std::size_t at = 0, start = 0;
        while (start < names.size()) {
            std::size_t end = names.find(',', start);
            std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
            while (!name.empty() && name.front() == ' ')
                name.erase(0, 1);
            for (std::size_t c = 0; c < columns.size(); ++c)
                if (columns[c].Name == name.c_str()) {
                    const SqlValue& v = values[at];
                    out[c] = v.Type() == SqlType::Text ? Variant(GB(v.AsText())) : Variant(v.AsDouble());
                }
            ++at;
            start = end == std::string::npos ? names.size() : end + 1;
        }
        return out;
    };
    TDataPacket d;
    d.Kind = pkDelta;
    d.Columns = meta.Columns;
    TPacketRow head;
    head.Status = usInserted;
    head.Values = fill(d.Columns, kHeadColumns, HeadRow(kNewNo));
    head.Nested.resize(1);
    const auto& itemColumns = d.Columns.back().Children;
    for (int i = 0; i < items; ++i) {
        TPacketRow item;
        item.Status = usInserted;
        item.Values = fill(itemColumns, kItemColumns, ItemRow(kNewNo, Number("Q", i, 4)));
        item.Nested.resize(1);
        head.Nested[0].push_back(std::move(item));
    }
    d.Rows.push_back(std::move(head));
    return EncodePacket(d);
}

// Seconds one apply of delta takes (the new document is removed after it,
// untimed); negative when the delta was refused.
double ApplyOnce(TProviderServer& server, const Variant& delta)
{
    int errors = 0;
    double t = bench::Seconds([&] {
        Variant owner;
        server.AS_ApplyUpdates("pvdMain", delta, 0, errors, owner);
    });
    RemoveNewDocument(*Shared().Db);
    return errors == 0 ? t : -1;
}

void ApplyDelta(benchmark::State& state, int items)
{
    auto server = Shared().Server();
    Variant delta = NewDocumentDelta(*server, items);
    for (auto _ : state) {
        double t = ApplyOnce(*server, delta);
        if (t < 0)
            state.SkipWithError("the delta was refused");
        state.SetIterationTime(std::max(t, 0.0));
    }
}

void ApplyProvider(benchmark::State& state) { ApplyDelta(state, kNewItems); }
void ApplyLargest(benchmark::State& state) { ApplyDelta(state, kMaxDeltaRows - 1); }

double PlainInsertsOnce()
{
    SqliteStorage& db = *Shared().Db;
    static TPrepared head(db.Handle(), InsertSql("QMSTA", kHeadColumns)), item(db.Handle(), InsertSql("QMSTB", kItemColumns));
    // The rows are made before the clock runs: the delta the provider is
    // given is made beforehand too.
    const SqlParams headRow = HeadRow(kNewNo);
    std::vector<SqlParams> itemRows;
    for (int i = 0; i < kNewItems; ++i)
        itemRows.push_back(ItemRow(kNewNo, Number("Q", i, 4)));
    double t = bench::Seconds([&] {
        TransactionGuard tx(db);
        head.Run(headRow);
        for (const SqlParams& row : itemRows)
            item.Run(row);
        tx.Commit();
    });
    RemoveNewDocument(db);
    return t;
}

void ApplyPlainInserts(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(PlainInsertsOnce());
}

// The opens and the apply against their baselines in turns, as ratios of
// the medians: what the targets are read from.
void Ratios(benchmark::State& state)
{
    TcpClient client;
    auto server = Shared().Server();
    Variant delta = NewDocumentDelta(*server);
    for (auto _ : state) {
        bench::TRatios r;
        bool complete = true;
        for (int round = 0; round < 5; ++round) {
            double plain = bench::Seconds([&] { complete = PlainReadOnce() && complete; });
            double local = bench::Seconds([&] { complete = OpenOnce(*server) && complete; });
            double tcp = bench::Seconds([&] { complete = OpenOnce(*client.Connection->GetServer()) && complete; });
            r.Add("open", local, plain);
            r.Add("open_tcp", tcp, plain);
        }
        for (int round = 0; round < 25; ++round) {
            double apply = ApplyOnce(*server, delta);
            complete = apply >= 0 && complete;
            r.Add("apply", apply, PlainInsertsOnce());
        }
        if (!complete)
            state.SkipWithError("rows were missing or the delta was refused");
        r.Report(state);
    }
}

} // namespace

BENCHMARK(OpenProvider)->Name("Open/Provider")->Unit(benchmark::kMillisecond);
// The work happens in the daemon's thread, so the time that counts is the wall clock.
BENCHMARK(OpenTcp)->Name("Open/Tcp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenPlainRead)->Name("Open/PlainRead")->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyProvider)->Name("Apply/Provider")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ApplyPlainInserts)->Name("Apply/PlainInserts")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ApplyLargest)->Name("Apply/Largest")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Ratios)->Name("Ratios")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    // The daemon of this process serves as the daemon's own process does.
    KeepMemoryForTheNextRequest();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
