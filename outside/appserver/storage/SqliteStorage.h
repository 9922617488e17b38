#pragma once
// The SQLite back end of Storage: one database file, opened in WAL mode with
// a busy timeout (so readers and the one writer of the daemon do not refuse
// each other) and foreign keys enforced.
//
//   auto db = SqliteStorage::Open("/var/lib/kw/kw.db");
//
// It also provides RPAD(text, n), which the condition texts of the clients use
// and SQLite lacks: the text cut or padded with blanks to n characters.

#include "outside/appserver/storage/Storage.h"

#include <chrono>

struct sqlite3;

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
    void ExecuteScript(std::string_view sql) override;

    const std::string& Path() const { return m_path; }

private:
    SqliteStorage() = default;
    SqlResult Run(std::string_view sql, const SqlParams& params, bool wantRows, std::int64_t* changes);
    [[noreturn]] void FailFromDb(const std::string& context);
    static int WaitWhileBusy(void* self, int attempts);

    sqlite3* m_db = nullptr;
    std::string m_path;
    int m_busyTimeoutMs = 5000;
    std::chrono::steady_clock::time_point m_busySince;
};

} // namespace appserver
