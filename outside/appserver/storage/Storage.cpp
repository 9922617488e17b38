/*
 * Holds what the database back ends share, leaving the running of statements to them. Loosely
 * typed values convert here between numbers, text and blobs. By default a row-by-row read goes
 * from QueryEachCells through QueryEach to Query, so a back end that overrides one step also
 * serves those above it. Begin, Commit and Rollback keep one flag around the overridable
 * transaction hooks, and TransactionGuard ties them to a scope. A failure raised through Fail
 * gives way to the reason Cancel stored. The rest builds SQL text for the two dialects and
 * rewrites placeholders.
 */
#include "outside/appserver/storage/Storage.h"

#include "platform/rtl/CodePage.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace appserver {

std::int64_t SqlValue::AsInt() const
{
    // Type() is the variant's index, so each std::get fits its case only while SqlType lists the
    // kinds in the order of the variant's alternatives.
    switch (Type()) {
    case SqlType::Integer: return std::get<std::int64_t>(m_value);
    case SqlType::Real: return static_cast<std::int64_t>(std::get<double>(m_value));
    // Text goes by way of a double and is cut toward zero: "12.7" reads as 12, "1e3" as 1000.
    case SqlType::Text: return static_cast<std::int64_t>(std::strtod(std::get<std::string>(m_value).c_str(), nullptr));
    default: return 0;
    }
}

double SqlValue::AsDouble() const
{
    switch (Type()) {
    case SqlType::Integer: return static_cast<double>(std::get<std::int64_t>(m_value));
    case SqlType::Real: return std::get<double>(m_value);
    case SqlType::Text: return std::strtod(std::get<std::string>(m_value).c_str(), nullptr);
    default: return 0;
    }
}

std::string SqlValue::AsText() const
{
    switch (Type()) {
    case SqlType::Integer: return std::to_string(std::get<std::int64_t>(m_value));
    case SqlType::Real: {
        char buf[32];
        // Without a precision, to_chars writes the shortest digits that read back as the same
        // double (0.1 gives "0.1"), at most 24 characters. It adds no terminating zero, hence the
        // string built up to r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(m_value));
        return std::string(buf, r.ptr);
    }
    case SqlType::Text: return std::get<std::string>(m_value);
    case SqlType::Blob: {
        const auto& b = std::get<SqlBlob>(m_value);
        return std::string(b.begin(), b.end());
    }
    default: return {};
    }
}

const SqlBlob& SqlValue::AsBlob() const
{
    // Static, because the caller gets a reference that must outlive this call even when the value
    // is no blob.
    static const SqlBlob empty;
    return Type() == SqlType::Blob ? std::get<SqlBlob>(m_value) : empty;
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Names are ASCII, and the program keeps the "C" locale, where toupper
    // folds a to z alone; folding them here spares a library call a byte
    // on every look-up of a column by its name.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

std::string Upper(std::string_view s)
{
    std::string out(s);
    // toupper is undefined for negative values, which bytes above 127 become where char is signed.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// When several columns share a name, as in a join, the first one answers.
int SqlResult::ColumnIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < Columns.size(); ++i)
        if (SameText(Columns[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

EStorageError::EStorageError(const std::string& utf8Message, SqlErrorKind kind)
    : EDatabaseError(Utf8ToAnsi(utf8Message)), m_utf8(utf8Message), m_kind(kind)
{
}

void Storage::Fail(const std::string& message, SqlErrorKind kind)
{
    {
        std::lock_guard guard(m_cancelLock);
        // Once a reason is stored it replaces the message and kind of each later failure, since
        // nothing here clears it. An empty reason counts as not cancelled.
        if (!m_cancelReason.empty()) {
            m_lastError = m_cancelReason;
            throw EStorageError(m_lastError, SqlErrorKind::Cancelled);
        }
    }
    m_lastError = message;
    throw EStorageError(message, kind);
}

// Stores the reason under the lock Fail reads it with, as the two run on different threads. It
// does not itself interrupt a statement.
void Storage::Cancel(const std::string& reason)
{
    std::lock_guard guard(m_cancelLock);
    m_cancelReason = reason;
}

void Storage::QueryEach(std::string_view sql, const SqlParams& params, const std::function<void(const SqlRow&)>& each)
{
    // The loop's reference to Rows keeps the whole temporary result alive until the loop ends. All
    // rows are in memory before the first call.
    for (const SqlRow& row : Query(sql, params).Rows)
        each(row);
}

SqlValue ToValue(const SqlCell& cell)
{
    switch (cell.Type) {
    case SqlType::Integer: return cell.Int;
    case SqlType::Real: return cell.Real;
    case SqlType::Text: return cell.Bytes;
    case SqlType::Blob: {
        const auto* p = reinterpret_cast<const std::uint8_t*>(cell.Bytes.data());
        return SqlBlob(p, p + cell.Bytes.size());
    }
    default: return SqlValue();
    }
}

void CellsOf(const SqlRow& row, std::vector<SqlCell>& out)
{
    out.resize(row.size());
    for (std::size_t c = 0; c < row.size(); ++c) {
        const SqlValue& v = row[c];
        SqlCell& cell = out[c];
        cell.Type = v.Type();
        // The cells are reused from row to row, so a null or a number must not keep a view of an
        // earlier row's bytes. Int and Real may still hold old values; Type tells which member
        // counts.
        cell.Bytes = {};
        switch (cell.Type) {
        case SqlType::Integer: cell.Int = v.AsInt(); break;
        case SqlType::Real: cell.Real = v.AsDouble(); break;
        case SqlType::Text: cell.Bytes = *v.TextIf(); break;
        case SqlType::Blob: {
            // Must stay a reference: the cell's view points into the row's own blob, and a copy
            // would be gone at the end of this case.
            const SqlBlob& b = v.AsBlob();
            cell.Bytes = std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
            break;
        }
        default: break;
        }
    }
}

void Storage::QueryEachCells(std::string_view sql, const SqlParams& params, const std::function<void(SqlCells)>& each)
{
    // One vector serves all rows, so the cells handed out are overwritten by the next row.
    std::vector<SqlCell> cells;
    QueryEach(sql, params, [&](const SqlRow& row) {
        CellsOf(row, cells);
        each(cells);
    });
}

void Storage::SetStatementTimeout(int ms)
{
    // Stored before the hook runs, so that the hook can read the new limit from
    // StatementTimeoutMs().
    m_statementTimeoutMs = ms < 0 ? 0 : ms;
    ApplyStatementTimeout();
}

void Storage::Begin()
{
    if (m_inTransaction)
        Fail("A transaction is already active", SqlErrorKind::Other);
    // The flag is set only after this returns: if opening throws, the connection counts as outside
    // a transaction and a later Rollback does nothing.
    BeginTransaction();
    m_inTransaction = true;
}

void Storage::BeginTransaction()
{
    // Every transaction of the server writes. On SQLite it takes the write
    // lock up front: a transaction that read first and wanted to write
    // later would be refused at once ("database is locked") when another
    // writer came between, where waiting its turn under the busy timeout
    // succeeds.
    ExecuteScript(Dialect() == SqlDialect::SQLite ? "BEGIN IMMEDIATE" : "BEGIN");
}

void Storage::Commit()
{
    if (!m_inTransaction)
        Fail("No transaction is active", SqlErrorKind::Other);
    // A failed commit leaves nothing to roll back on either back end.
    m_inTransaction = false;
    EndTransaction("COMMIT");
}

void Storage::Rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    EndTransaction("ROLLBACK");
}

std::string Storage::QuoteIdentifier(std::string_view name) const
{
    // An inner quote is doubled so that it cannot end the identifier: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Storage::LimitClause(std::int64_t n) const
{
    // A negative n asks for no rows, not for all of them.
    return " LIMIT " + std::to_string(n < 0 ? 0 : n);
}

std::string Storage::Concat(const std::vector<std::string>& parts) const
{
    // Both back ends take the standard operator; a null part yields null.
    std::string out;
    // The parts are SQL expressions, pasted in as they are. A and B give (A || B), the brackets
    // keeping it whole inside a larger expression; no parts give the empty text ''.
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? " || " : "") + parts[i];
    return out.empty() ? "''" : "(" + out + ")";
}

// For table T, columns K and V and key K the result is INSERT INTO T (K, V) VALUES (?, ?) ON
// CONFLICT (K) DO UPDATE SET V = excluded.V. The database accepts the conflict target only if a
// unique index or primary key covers those columns.
std::string Storage::UpsertStatement(std::string_view table, const std::vector<std::string>& columns,
    const std::vector<std::string>& keyColumns) const
{
    std::string sql = "INSERT INTO " + std::string(table) + " (";
    std::string values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + columns[i];
        values += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + values + ") ON CONFLICT (";
    for (std::size_t i = 0; i < keyColumns.size(); ++i)
        sql += (i ? ", " : "") + keyColumns[i];
    sql += ")";
    std::string sets;
    for (const auto& c : columns) {
        bool isKey = false;
        // Compared exactly, unlike SameText, so key names must be spelled as they are in columns.
        for (const auto& k : keyColumns)
            isKey = isKey || k == c;
        if (!isKey)
            sets += (sets.empty() ? "" : ", ") + c + " = excluded." + c;
    }
    // With nothing but key columns there is nothing to update, and an empty SET list would be a
    // syntax error.
    return sql + (sets.empty() ? " DO NOTHING" : " DO UPDATE SET " + sets);
}

std::string Storage::Like(std::string_view operand, std::string_view pattern, bool negated) const
{
    return LikeSql(Dialect(), operand, pattern, negated);
}

// Operand and pattern are SQL text, so a bound pattern is passed as its placeholder: N, ? and
// negated give N NOT ILIKE ? ESCAPE '' on PostgreSQL.
std::string LikeSql(SqlDialect dialect, std::string_view operand, std::string_view pattern, bool negated)
{
    // SQLite's LIKE already ignores the case of Latin letters and has no
    // escape character; PostgreSQL needs ILIKE and an explicitly empty escape.
    std::string out(operand);
    out += negated ? " NOT" : "";
    if (dialect == SqlDialect::PostgreSQL)
        return out + " ILIKE " + std::string(pattern) + " ESCAPE ''";
    return out + " LIKE " + std::string(pattern);
}

TransactionGuard::TransactionGuard(Storage& storage) : m_storage(storage)
{
    // If this throws, the destructor does not run, so a transaction that was already open is not
    // rolled back by the failed guard.
    m_storage.Begin();
}

TransactionGuard::~TransactionGuard()
{
    if (!m_done) {
        // An exception leaving a destructor ends the program, and this one may run while another
        // exception unwinds.
        try {
            m_storage.Rollback();
        } catch (...) {
            // A failed rollback leaves the connection to report on its next use.
        }
    }
}

void TransactionGuard::Commit()
{
    // Set first, so that a commit that throws is not followed by a rollback; Storage::Commit has
    // by then dropped its own flag too.
    m_done = true;
    m_storage.Commit();
}

namespace detail {

// Copies the text piece by piece and renders only the placeholders outside quotes and comments. A
// bare ? takes the number after the highest so far: in '?', ?, ?3, ? the quoted one stays, the
// others become 1, 3 and 4, and Count ends at 4.
PlaceholderScan RewritePlaceholders(std::string_view sql, std::string (*render)(int index))
{
    PlaceholderScan out;
    out.Sql.reserve(sql.size() + 16);
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // Quoted text or identifier; a doubled quote stays inside.
            std::size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Quoted text left open runs to the end of the statement and is copied unchanged.
            std::size_t end = j < n ? j + 1 : n;
            out.Sql.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            std::size_t j = sql.find('\n', i);
            // The line break is left for the next pass, which copies it as a plain character.
            std::size_t end = j == std::string_view::npos ? n : j;
            out.Sql.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            std::size_t j = sql.find("*/", i + 2);
            std::size_t end = j == std::string_view::npos ? n : j + 2;
            out.Sql.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '?') {
            std::size_t j = i + 1;
            int index = 0;
            while (j < n && std::isdigit(static_cast<unsigned char>(sql[j])))
                index = index * 10 + (sql[j++] - '0');
            // No digits followed, so this is a bare ?.
            if (j == i + 1)
                index = out.Count + 1;
            if (index > out.Count)
                out.Count = index;
            out.Sql += render(index);
            i = j;
        } else {
            out.Sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace detail

} // namespace appserver
