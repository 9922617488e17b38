#include "outside/appserver/storage/SqliteStorage.h"

#include "platform/rtl/ScopeGuards.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace appserver {

namespace {

SqlErrorKind KindOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT: return SqlErrorKind::Constraint;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return SqlErrorKind::Busy;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB: return SqlErrorKind::Connection;
    default: return SqlErrorKind::Other;
    }
}

SqlType TypeOfDeclared(const char* decl)
{
    if (!decl)
        return SqlType::Null;
    const std::string d = Upper(decl);
    // SQLite's own affinity rules, in its order.
    if (d.find("INT") != std::string::npos)
        return SqlType::Integer;
    if (d.find("CHAR") != std::string::npos || d.find("CLOB") != std::string::npos || d.find("TEXT") != std::string::npos)
        return SqlType::Text;
    if (d.find("BLOB") != std::string::npos)
        return SqlType::Blob;
    return SqlType::Real;
}

// The number of UTF-8 characters of s and the byte offset of character n.
std::size_t Utf8Offset(const unsigned char* s, std::size_t bytes, std::size_t chars, std::size_t* count)
{
    std::size_t i = 0, c = 0;
    while (i < bytes && c < chars) {
        ++i;
        while (i < bytes && (s[i] & 0xC0) == 0x80)
            ++i;
        ++c;
    }
    *count = c;
    return i;
}

void RpadFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = sqlite3_value_text(argv[0]);
    std::size_t bytes = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    sqlite3_int64 width = sqlite3_value_int64(argv[1]);
    if (width < 0)
        width = 0;
    // A width from a statement is no way to make the server build huge texts.
    if (width > kMaxPadWidth) {
        sqlite3_result_error(ctx, "RPAD: the width is larger than any column", -1);
        return;
    }
    std::string fill = " ";
    if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        fill.assign(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])),
            static_cast<std::size_t>(sqlite3_value_bytes(argv[2])));
    }
    std::size_t have = 0;
    std::size_t cut = Utf8Offset(text, bytes, static_cast<std::size_t>(width), &have);
    std::string out(reinterpret_cast<const char*>(text), cut);
    // Only whole fill characters are appended; an empty fill pads nothing.
    for (std::size_t k = 0; have < static_cast<std::size_t>(width) && !fill.empty(); ++have) {
        std::size_t one = 1;
        while (k + one < fill.size() && (static_cast<unsigned char>(fill[k + one]) & 0xC0) == 0x80)
            ++one;
        out.append(fill, k, one);
        k = (k + one) % fill.size();
    }
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

} // namespace

namespace {

// How many virtual-machine steps a statement takes between looks at the
// clock: a few microseconds of work, so a statement stops within a
// millisecond of its time.
constexpr int kDeadlineSteps = 10000;

// SQLite counts the memory it uses under one lock for the whole process,
// which every allocation of every connection takes: with the daemon's
// sessions reading side by side, they queue on it. Nothing here reads the
// count, so it is switched off before the library starts.
void StartSqlite()
{
    static const bool started = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); // refused once the library has started: it then keeps counting
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)started;
}

} // namespace

// SQLite lets one connection write at a time; the others find the file
// locked and, in its busy handler, try again after a pause. With many
// sessions saving at once, each waiting writer woke every millisecond to
// try, and those thousands of wake-ups a second took the processors from
// the sessions that were only reading. So the connections of this process
// to one file take turns here first: a writer sleeps until the one before
// has committed or rolled back, and is woken once, when its turn comes.
// Writers of other processes still meet at SQLite's lock, through the busy
// handler, as before.
class SqliteStorage::WriterTurns {
public:
    // The turns of the file at path, shared by every connection of this
    // process to it (however the path is spelt); null when it is no file.
    static std::shared_ptr<WriterTurns> Of(const std::string& path)
    {
        struct stat st {};
        if (path.empty() || path == ":memory:" || ::stat(path.c_str(), &st) != 0)
            return nullptr;
        static std::mutex lock;
        static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<WriterTurns>> files;
        std::lock_guard hold(lock);
        for (auto it = files.begin(); it != files.end();)
            it = it->second.expired() ? files.erase(it) : std::next(it);
        std::weak_ptr<WriterTurns>& known = files[{st.st_dev, st.st_ino}];
        std::shared_ptr<WriterTurns> turns = known.lock();
        if (!turns)
            known = turns = std::make_shared<WriterTurns>();
        return turns;
    }

    // False when the turn did not come by then, or the wait was cancelled
    // (looked at every few milliseconds).
    bool Take(std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancelled)
    {
        std::unique_lock hold(m_lock);
        for (;;) {
            const auto slice = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
            if (m_free.wait_until(hold, slice, [&] { return !m_taken || cancelled; }) && !cancelled)
                break;
            if (cancelled || std::chrono::steady_clock::now() >= until)
                return false;
        }
        m_taken = true;
        return true;
    }

    void Give()
    {
        {
            std::lock_guard hold(m_lock);
            m_taken = false;
        }
        m_free.notify_one();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_free;
    bool m_taken = false;
};

std::unique_ptr<SqliteStorage> SqliteStorage::Open(const std::string& path, int busyTimeoutMs)
{
    StartSqlite();
    std::unique_ptr<SqliteStorage> s(new SqliteStorage());
    s->m_path = path;
    // A connection is used by one thread at a time (a session's), so SQLite
    // need not lock it around every call.
    int rc = sqlite3_open_v2(path.c_str(), &s->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
        nullptr);
    if (rc != SQLITE_OK)
        s->FailFromDb("Cannot open database \"" + path + "\"");
    sqlite3_extended_result_codes(s->m_db, 1);
    s->m_busyTimeoutMs = busyTimeoutMs;
    sqlite3_busy_handler(s->m_db, &SqliteStorage::WaitWhileBusy, s.get());
    sqlite3_progress_handler(s->m_db, kDeadlineSteps, &SqliteStorage::CheckDeadline, s.get());
    sqlite3_create_function(s->m_db, "rpad", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, RpadFunction, nullptr, nullptr);
    sqlite3_create_function(s->m_db, "rpad", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, RpadFunction, nullptr, nullptr);
    if (path != ":memory:" && !path.empty()) {
        // Connections opening a new file at the same moment may find it
        // locked while one of them writes its first header, without the busy
        // handler being asked; they try again within the busy timeout.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
        for (;;) {
            try {
                s->ExecuteScript("PRAGMA journal_mode=WAL");
                break;
            } catch (const EStorageError& e) {
                if (e.Kind() != SqlErrorKind::Busy || std::chrono::steady_clock::now() >= until)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    s->ExecuteScript("PRAGMA foreign_keys=ON");
    s->m_turns = WriterTurns::Of(path);
    if (s->m_turns)
        sqlite3_wal_hook(s->m_db, &SqliteStorage::Committed, s.get());
    return s;
}

namespace {

// As SQLite's own automatic checkpoint: once the write-ahead log holds this
// many pages, the commit that made it so copies them into the database.
constexpr int kCheckpointPages = 1000;

} // namespace

// In place of SQLite's automatic checkpoint, which runs inside the COMMIT
// and so, here, before the next writer's turn: the pages are copied once the
// turn has been given on, while the next writer goes ahead (a passive
// checkpoint waits for no one).
int SqliteStorage::Committed(void* self, sqlite3*, const char*, int pages)
{
    auto* s = static_cast<SqliteStorage*>(self);
    s->m_logPages = pages;
    if (!s->m_inTurn)
        s->Checkpoint();
    return SQLITE_OK;
}

void SqliteStorage::Checkpoint()
{
    if (m_logPages < kCheckpointPages)
        return;
    m_logPages = 0;
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void SqliteStorage::BeginTransaction()
{
    const auto asked = std::chrono::steady_clock::now();
    if (m_turns && !m_turns->Take(asked + std::chrono::milliseconds(m_busyTimeoutMs), m_cancelled))
        Fail(m_cancelled ? "the work was cancelled while waiting for the database" : "database is locked",
            SqlErrorKind::Busy);
    m_turnAskedAt = asked;
    m_inTurn = m_turns != nullptr;
    try {
        Storage::BeginTransaction();
    } catch (...) {
        m_turnAskedAt = {};
        GiveTurn();
        throw;
    }
    m_turnAskedAt = {};
}

void SqliteStorage::EndTransaction(std::string_view sql)
{
    TScopeExit next([&] {
        GiveTurn();
        Checkpoint();
    });
    // A write stopped for its time inside a transaction takes the whole
    // transaction back with it: there is nothing left to roll back.
    if (sql == "ROLLBACK" && sqlite3_get_autocommit(m_db))
        return;
    Storage::EndTransaction(sql);
}

void SqliteStorage::GiveTurn()
{
    if (!m_inTurn)
        return;
    m_inTurn = false;
    m_turns->Give();
}

// A connection that finds the database locked (by another process's
// writer, or while its file is being set up) tries again every millisecond
// until its timeout: the lock is mostly held for a few milliseconds, and
// SQLite's own waits, which grow to 100 ms, would keep a session waiting
// long after it was free.
int SqliteStorage::WaitWhileBusy(void* self, int attempts)
{
    auto* s = static_cast<SqliteStorage*>(self);
    using Clock = std::chrono::steady_clock;
    if (attempts == 0)
        s->m_busySince = s->m_turnAskedAt != Clock::time_point{} ? s->m_turnAskedAt : Clock::now();
    if (s->m_cancelled || Clock::now() - s->m_busySince >= std::chrono::milliseconds(s->m_busyTimeoutMs))
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

void SqliteStorage::Cancel(const std::string& reason)
{
    Storage::Cancel(reason);
    m_cancelled = true;
    sqlite3_interrupt(m_db);
}

SqliteStorage::~SqliteStorage()
{
    for (auto& [sql, stmt] : m_prepared)
        sqlite3_finalize(stmt);
    if (m_db)
        sqlite3_close_v2(m_db);
}

namespace {

// Statements kept ready per connection; beyond it they are all let go (the
// texts of a session repeat, so the set refills with the ones in use).
constexpr std::size_t kMaxPrepared = 64;

} // namespace

int SqliteStorage::CheckDeadline(void* self)
{
    auto* s = static_cast<SqliteStorage*>(self);
    if (s->m_deadline == std::chrono::steady_clock::time_point::max() || std::chrono::steady_clock::now() < s->m_deadline)
        return 0;
    s->m_timedOut = true;
    return 1;
}

std::size_t SqliteStorage::TextHash::operator()(std::string_view s) const noexcept
{
    constexpr std::size_t kEnd = 256;
    const std::hash<std::string_view> hash;
    if (s.size() <= 2 * kEnd)
        return hash(s);
    return hash(s.substr(0, kEnd)) ^ (hash(s.substr(s.size() - kEnd)) * 31) ^ (s.size() * 0x9E3779B97F4A7C15ull);
}

SqliteStorage::Prepared SqliteStorage::Prepare(std::string_view sql)
{
    if (auto it = m_prepared.find(sql); it != m_prepared.end()) {
        Prepared p{m_prepared.extract(it)};
        p.Stmt = p.Kept.mapped();
        return p;
    }
    Prepared p;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &p.Stmt, &tail);
    if (rc != SQLITE_OK)
        FailFromDb("");
    if (!p.Stmt)
        Fail("Empty statement", SqlErrorKind::Syntax);
    // One statement per call: a second one behind a ';' is refused, not
    // silently dropped.
    for (const char* c = tail; c && *c; ++c) {
        if (!std::isspace(static_cast<unsigned char>(*c)) && *c != ';') {
            sqlite3_finalize(p.Stmt);
            Fail("Only one statement may be run at a time", SqlErrorKind::Syntax);
        }
    }
    return p;
}

void SqliteStorage::Keep(std::string_view sql, Prepared& p)
{
    // Reset, the statement holds no lock and no snapshot of the database;
    // unbound, no pointer into the values Run bound in place.
    sqlite3_reset(p.Stmt);
    sqlite3_clear_bindings(p.Stmt);
    if (m_prepared.size() >= kMaxPrepared) {
        for (auto& [text, kept] : m_prepared)
            sqlite3_finalize(kept);
        m_prepared.clear();
    }
    // (A statement of the same text kept meanwhile, by a statement run
    // while this one ran, stays; this one goes.)
    const bool kept = p.Kept ? m_prepared.insert(std::move(p.Kept)).inserted : m_prepared.emplace(std::string(sql), p.Stmt).second;
    if (!kept)
        sqlite3_finalize(p.Stmt);
}

void SqliteStorage::FailFromDb(const std::string& context)
{
    int code = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_CANTOPEN;
    std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    Fail(context.empty() ? msg : context + ": " + msg, KindOf(code));
}

std::int64_t SqliteStorage::Execute(std::string_view sql, const SqlParams& params)
{
    std::int64_t changes = 0;
    Run(sql, params, false, &changes);
    return changes;
}

SqlResult SqliteStorage::Query(std::string_view sql, const SqlParams& params)
{
    return Run(sql, params, true, nullptr);
}

void SqliteStorage::QueryEach(std::string_view sql, const SqlParams& params, const std::function<void(const SqlRow&)>& each)
{
    Run(sql, params, false, nullptr, &each);
}

void SqliteStorage::QueryEachCells(std::string_view sql, const SqlParams& params, const std::function<void(SqlCells)>& each)
{
    Run(sql, params, false, nullptr, nullptr, &each);
}

void SqliteStorage::ExecuteScript(std::string_view sql)
{
    std::string text(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(m_db);
        sqlite3_free(err);
        Fail(msg, KindOf(sqlite3_extended_errcode(m_db)));
    }
    ClearError();
}

SqlResult SqliteStorage::Run(std::string_view sql, const SqlParams& params, bool wantRows, std::int64_t* changes,
    const std::function<void(const SqlRow&)>* each, const std::function<void(SqlCells)>* cells)
{
    Prepared prepared = Prepare(sql);
    sqlite3_stmt* stmt = prepared.Stmt;
    struct Keeper {
        SqliteStorage* self;
        std::string_view sql;
        Prepared& p;
        ~Keeper() { self->Keep(sql, p); }
    } guard{this, sql, prepared};
    int rc = SQLITE_OK;
    int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != static_cast<int>(params.size())) {
        Fail("The statement takes " + std::to_string(expected) + " parameters, " + std::to_string(params.size()) + " given",
            SqlErrorKind::Syntax);
    }
    for (int i = 0; i < expected; ++i) {
        const SqlValue& v = params[static_cast<std::size_t>(i)];
        switch (v.Type()) {
        case SqlType::Null: rc = sqlite3_bind_null(stmt, i + 1); break;
        case SqlType::Integer: rc = sqlite3_bind_int64(stmt, i + 1, v.AsInt()); break;
        case SqlType::Real: rc = sqlite3_bind_double(stmt, i + 1, v.AsDouble()); break;
        // Texts and blobs are read where they are: params outlive the run,
        // and Keep unbinds them. A text without a NUL within goes as the
        // NUL-terminated text it is, which SQLite then need not copy to end
        // it (its length checks read it as a C string).
        case SqlType::Text: {
            const std::string& t = *v.TextIf();
            const int n = std::memchr(t.data(), 0, t.size()) ? static_cast<int>(t.size()) : -1;
            rc = sqlite3_bind_text(stmt, i + 1, t.c_str(), n, SQLITE_STATIC);
            break;
        }
        case SqlType::Blob: {
            const SqlBlob& b = v.AsBlob();
            rc = sqlite3_bind_blob(stmt, i + 1, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
            break;
        }
        }
        if (rc != SQLITE_OK)
            FailFromDb("");
    }

    SqlResult result;
    // The statement's time starts here; one run from a row handler of
    // another has a limit of its own and gives the outer one's back.
    struct Limit {
        SqliteStorage* self;
        std::chrono::steady_clock::time_point outer;
        ~Limit() { self->m_deadline = outer; }
    } limit{this, m_deadline};
    m_timedOut = false;
    m_deadline = StatementTimeoutMs() > 0
        ? std::chrono::steady_clock::now() + std::chrono::milliseconds(StatementTimeoutMs())
        : std::chrono::steady_clock::time_point::max();
    // A statement kept prepared is prepared again by its first step when
    // the schema changed since, so its columns are read after that step.
    rc = sqlite3_step(stmt);
    int ncol = sqlite3_column_count(stmt);
    for (int c = 0; c < ncol; ++c)
        result.Columns.push_back({sqlite3_column_name(stmt, c), TypeOfDeclared(sqlite3_column_decltype(stmt, c))});
    // Handed row by row, one row is filled again for each, its texts in the
    // room the last row's took.
    SqlRow reused(each ? static_cast<std::size_t>(ncol) : 0);
    // Handed as cells, a row's texts are read where SQLite holds them.
    std::vector<SqlCell> current(cells ? static_cast<std::size_t>(ncol) : 0);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
        if (cells) {
            for (int c = 0; c < ncol; ++c) {
                SqlCell& cell = current[static_cast<std::size_t>(c)];
                cell.Bytes = {};
                // One look-up of the column's value, then its kind and
                // content read from it: each sqlite3_column_* call finds the
                // column again and checks the statement's state around it.
                // The connection is opened without its mutex (one thread at
                // a time), where SQLite makes no difference between the
                // unprotected value this is and a protected one.
                sqlite3_value* v = sqlite3_column_value(stmt, c);
                switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER:
                    cell.Type = SqlType::Integer;
                    cell.Int = sqlite3_value_int64(v);
                    break;
                case SQLITE_FLOAT:
                    cell.Type = SqlType::Real;
                    cell.Real = sqlite3_value_double(v);
                    break;
                case SQLITE_TEXT: {
                    cell.Type = SqlType::Text;
                    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
                    cell.Bytes = std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v)));
                    break;
                }
                case SQLITE_BLOB: {
                    cell.Type = SqlType::Blob;
                    const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
                    const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
                    cell.Bytes = n ? std::string_view(p, n) : std::string_view();
                    break;
                }
                default: cell.Type = SqlType::Null; break;
                }
            }
            (*cells)(current);
            continue;
        }
        if (!wantRows && !each)
            continue;
        SqlRow fresh(each ? 0 : static_cast<std::size_t>(ncol));
        SqlRow& row = each ? reused : fresh;
        for (int c = 0; c < ncol; ++c) {
            SqlValue& value = row[static_cast<std::size_t>(c)];
            sqlite3_value* v = sqlite3_column_value(stmt, c); // as the cells read it
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER: value = static_cast<std::int64_t>(sqlite3_value_int64(v)); break;
            case SQLITE_FLOAT: value = sqlite3_value_double(v); break;
            case SQLITE_TEXT:
                value.SetText(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                    static_cast<std::size_t>(sqlite3_value_bytes(v))));
                break;
            case SQLITE_BLOB: {
                const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(v));
                value = SqlBlob(p, p + sqlite3_value_bytes(v));
                break;
            }
            default: value = SqlValue(); break;
            }
        }
        if (each)
            (*each)(row);
        else
            result.Rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        if ((rc & 0xff) == SQLITE_INTERRUPT && m_timedOut)
            Fail("The statement ran longer than " + std::to_string(StatementTimeoutMs()) + " ms and was stopped",
                SqlErrorKind::Timeout);
        FailFromDb("");
    }
    // Expression columns take the kind of their first value.
    for (int c = 0; c < ncol; ++c) {
        auto& col = result.Columns[static_cast<std::size_t>(c)];
        if (col.Type != SqlType::Null)
            continue;
        col.Type = SqlType::Text;
        for (const auto& row : result.Rows) {
            if (!row[static_cast<std::size_t>(c)].IsNull()) {
                col.Type = row[static_cast<std::size_t>(c)].Type();
                break;
            }
        }
    }
    if (changes)
        *changes = sqlite3_changes(m_db);
    ClearError();
    return result;
}

} // namespace appserver
