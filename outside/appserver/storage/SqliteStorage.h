#pragma once
// The SQLite back end of Storage: one database file, opened in WAL mode with
// a busy timeout (so readers and the one writer of the daemon do not refuse
// each other) and foreign keys enforced. A connection serves one thread at
// a time. The transactions of one process's connections to a file wait
// for each other's end asleep, in the process, before they ask SQLite for
// its write lock.
//
//   auto db = SqliteStorage::Open("/var/lib/kw/kw.db");
//
// It also provides RPAD(text, n), which the condition texts of the clients use
// and SQLite lacks: the text cut or padded with blanks to n characters. Each
// statement runs under the connection's time limit, which a progress
// handler keeps (the schema scripts run without one).

#include "outside/appserver/storage/Storage.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <atomic>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver {

class SqliteStorage final : public Storage {
public:
    // Opens (and creates when missing) the file; ":memory:" gives a private
    // in-memory database.
    static std::unique_ptr<SqliteStorage> Open(const std::string& path, int busyTimeoutMs = 5000);
    ~SqliteStorage() override;

    SqlDialect Dialect() const override { return SqlDialect::SQLite; }
    std::int64_t Execute(std::string_view sql, const SqlParams& params = {}) override;
    SqlResult Query(std::string_view sql, const SqlParams& params = {}) override;
    void QueryEach(std::string_view sql, const SqlParams& params, const std::function<void(const SqlRow&)>& each) override;
    void QueryEachCells(std::string_view sql, const SqlParams& params, const std::function<void(SqlCells)>& each) override;
    void ExecuteScript(std::string_view sql) override;
    void Cancel(const std::string& reason) override;

    const std::string& Path() const { return m_path; }
    // The connection itself, for code that measures this class against
    // SQLite driven directly.
    sqlite3* Handle() const { return m_db; }

protected:
    void BeginTransaction() override;
    void EndTransaction(std::string_view sql) override;

private:
    class WriterTurns;
    SqliteStorage() = default;
    // Each row to each (or its cells to cells) when it is given, else into
    // the result when wantRows.
    SqlResult Run(std::string_view sql, const SqlParams& params, bool wantRows, std::int64_t* changes,
        const std::function<void(const SqlRow&)>* each = nullptr, const std::function<void(SqlCells)>* cells = nullptr);
    [[noreturn]] void FailFromDb(const std::string& context);
    static int WaitWhileBusy(void* self, int attempts);
    // Asked by SQLite every few thousand steps of a statement: stops the
    // statement once its time is up.
    static int CheckDeadline(void* self);
    static int Committed(void* self, sqlite3*, const char*, int pages);
    void Checkpoint();
    void GiveTurn();

    // Statement texts are hashed on their length and their ends: a batch of
    // inserts runs one text of many kilobytes, which a full hash would read
    // at every run; texts that differ only within meet in one bucket and are
    // told apart by comparing them.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept;
    };
    using Statements = std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>>;
    // A statement for the text, from the ones prepared before when it is
    // there (taken out of them, with its text, until Keep puts it back).
    struct Prepared {
        Statements::node_type Kept;
        sqlite3_stmt* Stmt = nullptr;
    };
    Prepared Prepare(std::string_view sql);
    void Keep(std::string_view sql, Prepared& p);

    sqlite3* m_db = nullptr;
    // Statements run before, by their text, ready to be bound again: a
    // session runs the same few statements over and over (an apply one
    // INSERT for every row), and preparing one costs more than running it.
    Statements m_prepared;
    std::string m_path;
    int m_busyTimeoutMs = 5000;
    std::chrono::steady_clock::time_point m_busySince;
    // The turns of this process's writers to the file (null for a private
    // in-memory database), and while a transaction is being opened, when it
    // began waiting for its turn: the busy timeout counts from there.
    std::shared_ptr<WriterTurns> m_turns;
    std::chrono::steady_clock::time_point m_turnAskedAt;
    bool m_inTurn = false;
    // Set by Cancel: waits for the file's lock or a writer's turn give up.
    std::atomic<bool> m_cancelled{false};
    // The pages in the write-ahead log after this connection's last commit.
    int m_logPages = 0;
    // When the running statement's time is up (none: no limit), and
    // whether SQLite was told to stop it for that.
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    bool m_timedOut = false;
};

} // namespace appserver
