#pragma once
// The PostgreSQL back end of Storage, for a site that outgrows one machine.
//
//   auto db = PgStorage::Open("host=db1 port=5432 dbname=kw user=kw");
//
// Placeholders "?" and "?N" are rewritten to PostgreSQL's "$N". A statement
// text a connection runs a second time is prepared on the server, so it is
// planned once per connection rather than at every run. Values are
// sent untyped, so the server infers each one from its context exactly as it
// would a quoted literal (a number bound against a text column compares as
// text, as it does on SQLite); blobs go as binary bytea. Unquoted identifiers
// come back from PostgreSQL in lower case; the result reports them in upper
// case, the case the schema and the clients use. The connection's statement
// time limit is the server's statement_timeout.

#include "outside/appserver/storage/Storage.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace appserver {

class PgStorage final : public Storage {
public:
    // Connects with a libpq connection string taken from the configuration.
    static std::unique_ptr<PgStorage> Open(const std::string& connectionString);
    ~PgStorage() override;

    SqlDialect Dialect() const override { return SqlDialect::PostgreSQL; }
    std::int64_t Execute(std::string_view sql, const SqlParams& params = {}) override;
    SqlResult Query(std::string_view sql, const SqlParams& params = {}) override;
    void ExecuteScript(std::string_view sql) override;
    void Cancel(const std::string& reason) override;

protected:
    void ApplyStatementTimeout() override;

private:
    PgStorage() = default;
    SqlResult Run(std::string_view sql, const SqlParams& params, std::int64_t* changes);
    // Raises the server's message, freeing r, unless r is a success; a null r
    // (out of memory) takes the connection's message.
    void CheckResult(pg_result* r);
    // The name of the server's prepared statement for the text with these
    // parameter types, made at the text's second run; null while there is
    // none.
    const std::string* Prepared(const std::string& sql, const std::vector<unsigned int>& types);
    static std::string PreparedKey(const std::string& sql, const std::vector<unsigned int>& types);

    static constexpr std::size_t kMaxPrepared = 256, kMaxSeenOnce = 1024;
    pg_conn* m_conn = nullptr;
    // Made with the connection: Cancel may be called from another thread,
    // which the connection itself must not be.
    pg_cancel* m_cancel = nullptr;
    // Set by Cancel: later statements fail at once.
    std::atomic<bool> m_cancelled{false};
    std::unordered_map<std::string, std::string> m_prepared;
    std::unordered_set<std::string> m_seenOnce;
    std::uint64_t m_statements = 0;
};

} // namespace appserver
