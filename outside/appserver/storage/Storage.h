#pragma once
// The application server's database seam: one connection to the database
// that keeps the inspection documents and their look-up tables.
//
// Storage is deliberately narrow. It runs one statement at a time with bound
// parameters, answers rows with their column names and types, and keeps
// transactions. Text goes in and comes out as UTF-8; the data-packet boundary
// converts to and from the client's code page. Values never become part of
// the SQL text: every statement uses placeholders, "?" for the next value or
// "?N" for the N-th (1-based), on every back end.
//
//   auto db = OpenSqliteStorage("/var/lib/kw/kw.db");
//   TransactionGuard tx(*db);
//   db->Execute("UPDATE QMSTA SET TA014 = ? WHERE TA001 = ? AND TA002 = ?", {"Y", "A1", "0001"});
//   tx.Commit();
//
// Failures raise EStorageError (an EDatabaseError) with the database's own
// message; LastError() keeps that message until the next statement succeeds.

#include "platform/rtl/Exceptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace appserver {

enum class SqlType { Null, Integer, Real, Text, Blob };

using SqlBlob = std::vector<std::uint8_t>;

// One value bound to a placeholder or read from a row.
class SqlValue {
public:
    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(int v) : m_value(static_cast<std::int64_t>(v)) {}
    SqlValue(std::int64_t v) : m_value(v) {}
    SqlValue(double v) : m_value(v) {}
    SqlValue(const char* v) : m_value(std::string(v ? v : "")) {}
    SqlValue(std::string v) : m_value(std::move(v)) {}
    SqlValue(std::string_view v) : m_value(std::string(v)) {}
    SqlValue(SqlBlob v) : m_value(std::move(v)) {}

    SqlType Type() const { return static_cast<SqlType>(m_value.index()); }
    bool IsNull() const { return Type() == SqlType::Null; }

    // Conversions as a reader of a loosely typed row wants them: null reads
    // as 0 or "", numbers print in their shortest exact form, and text that
    // is not a number reads as 0.
    std::int64_t AsInt() const;
    double AsDouble() const;
    std::string AsText() const;
    const SqlBlob& AsBlob() const;
    // Makes the value this text, in the room of the text it held if any.
    void SetText(std::string_view v)
    {
        if (std::string* held = std::get_if<std::string>(&m_value))
            held->assign(v);
        else
            m_value = std::string(v);
    }
    // The text held, without a copy; null unless the value is a text.
    const std::string* TextIf() const { return std::get_if<std::string>(&m_value); }

    friend bool operator==(const SqlValue&, const SqlValue&) = default;

private:
    std::variant<std::monostate, std::int64_t, double, std::string, SqlBlob> m_value;
};

// Table and column names compare without regard to ASCII case; Upper gives
// a name in the case the schema and the clients use.
bool SameText(std::string_view a, std::string_view b);
std::string Upper(std::string_view s);

using SqlParams = std::vector<SqlValue>;
using SqlRow = std::vector<SqlValue>;

// One value of a row as the database holds it while the row is current:
// a text's or blob's bytes are the database's own, valid until the next row
// comes. Readers that copy each row elsewhere read it so with no copy of
// their own in between.
struct SqlCell {
    SqlType Type = SqlType::Null;
    std::int64_t Int = 0;
    double Real = 0;
    std::string_view Bytes; // a text's or blob's
};
using SqlCells = std::span<const SqlCell>;
// The cell as a value of its own (its bytes copied).
SqlValue ToValue(const SqlCell& cell);
// The cells of a row of values, pointing into it.
void CellsOf(const SqlRow& row, std::vector<SqlCell>& out);

struct SqlColumn {
    std::string Name;
    // The declared kind of the column; for an expression, the kind of its
    // first non-null value (Text when every value is null).
    SqlType Type = SqlType::Text;
};

struct SqlResult {
    std::vector<SqlColumn> Columns;
    std::vector<SqlRow> Rows;

    // Index of the column, compared without regard to case; -1 when absent.
    int ColumnIndex(std::string_view name) const;
    bool Empty() const { return Rows.empty(); }
};

enum class SqlDialect { SQLite, PostgreSQL };

// The widest text RPAD makes: wider than any column, far below what could
// strain the server.
inline constexpr int kMaxPadWidth = 4000;

// Why a statement failed, as far as a caller needs to tell the cases apart
// (a delta that collides with a stored key is refused row by row, a busy
// database may be tried again). Timeout: the statement ran past the
// connection's time limit. Cancelled: the work was cancelled from outside
// (Storage::Cancel); the message is the canceller's reason.
enum class SqlErrorKind { Other, Constraint, Busy, Connection, Syntax, Timeout, Cancelled };

// The longest one statement runs before the database stops it (Timeout),
// unless the connection is told otherwise: a query no index serves, or one
// a client wrote to join or nest without end, then holds neither its
// connection nor the database's processors for long.
inline constexpr int kDefaultStatementTimeoutMs = 10000;

class EStorageError : public EDatabaseError {
public:
    EStorageError(const std::string& utf8Message, SqlErrorKind kind);
    const char* ClassName() const override { return "EStorageError"; }
    SqlErrorKind Kind() const { return m_kind; }
    // The database's message as it gave it (UTF-8); Message() is the same
    // text in the system code page.
    const std::string& Utf8Message() const { return m_utf8; }

private:
    std::string m_utf8;
    SqlErrorKind m_kind;
};

class Storage {
public:
    virtual ~Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    virtual SqlDialect Dialect() const = 0;

    // Statements
    // Runs a statement that returns no rows; answers the rows it changed.
    virtual std::int64_t Execute(std::string_view sql, const SqlParams& params = {}) = 0;
    // Runs a query and answers all its rows.
    virtual SqlResult Query(std::string_view sql, const SqlParams& params = {}) = 0;
    // Runs a query and hands each row to each as it comes, in a row that
    // the next one reuses: for readers that keep little of many rows. Here
    // by way of Query.
    virtual void QueryEach(std::string_view sql, const SqlParams& params, const std::function<void(const SqlRow&)>& each);
    // The same, each row handed as the database's cells of it, valid until
    // the next row. Here by way of QueryEach.
    virtual void QueryEachCells(std::string_view sql, const SqlParams& params, const std::function<void(SqlCells)>& each);
    // Runs several statements without parameters (schema scripts only).
    virtual void ExecuteScript(std::string_view sql) = 0;

    // Transactions. They do not nest: Begin inside a transaction raises.
    void Begin();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // The last failure's message from the database; empty after a success.
    const std::string& LastError() const { return m_lastError; }

    // The time limit of each statement from now on, in milliseconds (0: no
    // limit); a statement past it fails with SqlErrorKind::Timeout and
    // leaves the connection as it was before it (its transaction, if any,
    // to be rolled back).
    void SetStatementTimeout(int ms);
    int StatementTimeoutMs() const { return m_statementTimeoutMs; }
    // Called from another thread while this connection is at work: the
    // statement under way, or waiting for a lock, fails, and so do later
    // waits for locks, so that the work's transaction is rolled back. Every
    // failure after it is of the kind Cancelled, with reason for its
    // message. Back ends that can cancel their
    // database's work override it, calling this one first.
    virtual void Cancel(const std::string& reason);

    // Dialect differences
    // An identifier quoted for this database (aliases with mixed case).
    std::string QuoteIdentifier(std::string_view name) const;
    // The tail that caps a query at n rows.
    std::string LimitClause(std::int64_t n) const;
    // An expression joining the parts as text.
    std::string Concat(const std::vector<std::string>& parts) const;
    // INSERT ... that replaces the row with the same key: the columns are
    // bound in order, the key columns name the conflict target.
    std::string UpsertStatement(std::string_view table, const std::vector<std::string>& columns,
        const std::vector<std::string>& keyColumns) const;
    // "operand LIKE pattern" for this database: Latin letters compare
    // without regard to case and a backslash is a plain character on every
    // back end, as in the original database.
    std::string Like(std::string_view operand, std::string_view pattern, bool negated) const;

protected:
    Storage() = default;
    // Opens a transaction; Commit and Rollback end it with EndTransaction.
    // A back end whose writers take turns may queue them here.
    virtual void BeginTransaction();
    virtual void EndTransaction(std::string_view sql) { ExecuteScript(sql); }
    // Tells the database the limit SetStatementTimeout was given.
    virtual void ApplyStatementTimeout() {}
    // Records a failure and raises it.
    [[noreturn]] void Fail(const std::string& message, SqlErrorKind kind);
    void ClearError() { m_lastError.clear(); }

private:
    std::string m_lastError;
    bool m_inTransaction = false;
    int m_statementTimeoutMs = kDefaultStatementTimeoutMs;
    std::mutex m_cancelLock;
    std::string m_cancelReason;
};

// Rolls back on scope exit unless Commit() ran; so an exception between
// the begin and the commit leaves the database as it was.
class TransactionGuard {
public:
    explicit TransactionGuard(Storage& storage);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    void Commit();

private:
    Storage& m_storage;
    bool m_done = false;
};

// "operand LIKE pattern" for a dialect (what Storage::Like answers).
std::string LikeSql(SqlDialect dialect, std::string_view operand, std::string_view pattern, bool negated);

namespace detail {
// Splits "?" and "?N" placeholders out of a statement, skipping quoted
// strings, quoted identifiers and comments. Each placeholder is replaced by
// render(index) where index is 1-based; the answer is the rewritten text and
// the highest index used.
struct PlaceholderScan {
    std::string Sql;
    int Count = 0;
};
PlaceholderScan RewritePlaceholders(std::string_view sql, std::string (*render)(int index));
} // namespace detail

} // namespace appserver
