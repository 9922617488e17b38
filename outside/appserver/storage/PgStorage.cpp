#include "outside/appserver/storage/PgStorage.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace appserver {

namespace {

// Type OIDs of the catalogue that the result cares about.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

SqlType TypeOfOid(Oid oid)
{
    switch (oid) {
    case kBool:
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid: return SqlType::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric: return SqlType::Real;
    case kBytea: return SqlType::Blob;
    default: return SqlType::Text;
    }
}

SqlErrorKind KindOfState(const char* state)
{
    if (!state)
        return SqlErrorKind::Connection;
    if (std::strncmp(state, "23", 2) == 0)
        return SqlErrorKind::Constraint;
    if (std::strncmp(state, "42", 2) == 0)
        return SqlErrorKind::Syntax;
    if (std::strncmp(state, "08", 2) == 0)
        return SqlErrorKind::Connection;
    if (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0 || std::strcmp(state, "55P03") == 0)
        return SqlErrorKind::Busy;
    // query_canceled: the statement ran past statement_timeout.
    if (std::strcmp(state, "57014") == 0)
        return SqlErrorKind::Timeout;
    return SqlErrorKind::Other;
}

std::string DollarPlaceholder(int index)
{
    return "$" + std::to_string(index);
}

std::string TrimMessage(const char* m)
{
    std::string s = m ? m : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

bool HasUpper(const std::string& s)
{
    for (char c : s)
        if (std::isupper(static_cast<unsigned char>(c)))
            return true;
    return false;
}

} // namespace

std::unique_ptr<PgStorage> PgStorage::Open(const std::string& connectionString)
{
    std::unique_ptr<PgStorage> s(new PgStorage());
    s->m_conn = PQconnectdb(connectionString.c_str());
    if (!s->m_conn || PQstatus(s->m_conn) != CONNECTION_OK) {
        std::string msg = s->m_conn ? TrimMessage(PQerrorMessage(s->m_conn)) : "out of memory";
        s->Fail("Cannot connect to the database server: " + msg, SqlErrorKind::Connection);
    }
    PQsetClientEncoding(s->m_conn, "UTF8");
    // Warnings of the server (NOTICE lines) are not the caller's business.
    PQsetNoticeProcessor(s->m_conn, [](void*, const char*) {}, nullptr);
    s->ExecuteScript("SET client_min_messages TO WARNING");
    // The statements prepared here look rows up by their keys, whose plan
    // does not depend on the values: one plan serves every run, instead of
    // a plan made anew at each run.
    if (PQserverVersion(s->m_conn) >= 120000)
        s->ExecuteScript("SET plan_cache_mode TO force_generic_plan");
    s->ApplyStatementTimeout();
    s->m_cancel = PQgetCancel(s->m_conn);
    return s;
}

void PgStorage::ApplyStatementTimeout()
{
    // The server stops a statement past it itself, cancelling the work
    // where it is (a statement of a transaction fails the transaction,
    // which its guard rolls back).
    ExecuteScript("SET statement_timeout = " + std::to_string(StatementTimeoutMs()));
}

PgStorage::~PgStorage()
{
    if (m_cancel)
        PQfreeCancel(m_cancel);
    if (m_conn)
        PQfinish(m_conn);
}

void PgStorage::Cancel(const std::string& reason)
{
    Storage::Cancel(reason);
    m_cancelled = true;
    char failure[256];
    if (m_cancel)
        PQcancel(m_cancel, failure, sizeof failure);
}

std::int64_t PgStorage::Execute(std::string_view sql, const SqlParams& params)
{
    std::int64_t changes = 0;
    Run(sql, params, &changes);
    return changes;
}

SqlResult PgStorage::Query(std::string_view sql, const SqlParams& params)
{
    return Run(sql, params, nullptr);
}

void PgStorage::ExecuteScript(std::string_view sql)
{
    std::string text(sql);
    PGresult* r = PQexec(m_conn, text.c_str());
    CheckResult(r);
    PQclear(r);
    ClearError();
}

void PgStorage::CheckResult(PGresult* r)
{
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::string msg = TrimMessage(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn));
        SqlErrorKind kind = KindOfState(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr);
        PQclear(r);
        Fail(msg, kind);
    }
}

std::string PgStorage::PreparedKey(const std::string& sql, const std::vector<Oid>& types)
{
    std::string key = sql;
    key += '\0';
    for (Oid t : types)
        key += t == 0 ? '.' : 'b';
    return key;
}

// Planning the document's head query, a join of a dozen tables, costs the
// server many times what running it does; a statement a connection runs
// again is prepared on the server at its second run and planned once, so
// each statement text of a session is parsed and planned once rather than
// at every call. Texts seen only once (a client's own query) are not kept,
// and the number kept is bounded.
const std::string* PgStorage::Prepared(const std::string& sql, const std::vector<Oid>& types)
{
    std::string key = PreparedKey(sql, types);
    if (auto it = m_prepared.find(key); it != m_prepared.end())
        return &it->second;
    if (m_prepared.size() >= kMaxPrepared)
        return nullptr;
    if (m_seenOnce.insert(key).second) {
        if (m_seenOnce.size() > kMaxSeenOnce)
            m_seenOnce.clear();
        return nullptr;
    }
    m_seenOnce.erase(key);
    std::string name = "kw_" + std::to_string(++m_statements);
    PGresult* r = PQprepare(m_conn, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    // A text the server cannot prepare runs as before, and fails with its
    // own error there.
    if (!ok)
        return nullptr;
    return &m_prepared.emplace(std::move(key), std::move(name)).first->second;
}

SqlResult PgStorage::Run(std::string_view sql, const SqlParams& params, std::int64_t* changes)
{
    if (m_cancelled)
        Fail("the work was cancelled", SqlErrorKind::Other);
    detail::PlaceholderScan scan = detail::RewritePlaceholders(sql, &DollarPlaceholder);
    if (scan.Count != static_cast<int>(params.size())) {
        Fail("The statement takes " + std::to_string(scan.Count) + " parameters, " + std::to_string(params.size()) +
                " given",
            SqlErrorKind::Syntax);
    }
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    std::vector<Oid> types(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const SqlValue& v = params[i];
        if (v.IsNull()) {
            values[i] = nullptr;
            continue;
        }
        if (v.Type() == SqlType::Blob) {
            const SqlBlob& b = v.AsBlob();
            values[i] = reinterpret_cast<const char*>(b.data());
            lengths[i] = static_cast<int>(b.size());
            formats[i] = 1;
            types[i] = kBytea;
            continue;
        }
        texts[i] = v.AsText();
        values[i] = texts[i].c_str();
    }
    const int count = static_cast<int>(params.size());
    const std::string* statement = Prepared(scan.Sql, types);
    PGresult* r = statement ? PQexecPrepared(m_conn, statement->c_str(), count, values.data(), lengths.data(), formats.data(), 0)
                            : PQexecParams(m_conn, scan.Sql.c_str(), count, types.data(), values.data(), lengths.data(),
                                  formats.data(), 0);
    if (statement && PQresultStatus(r) == PGRES_FATAL_ERROR) {
        // A table made anew under the statement, with other columns or
        // types than those it was prepared for: it is prepared again at its
        // next use, and outside a transaction (which the failure has ended)
        // runs again at once as it would have unprepared.
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        if (state && (std::strcmp(state, "0A000") == 0 || std::strncmp(state, "42", 2) == 0)) {
            m_prepared.erase(PreparedKey(scan.Sql, types));
            if (!InTransaction()) {
                PQclear(r);
                r = PQexecParams(m_conn, scan.Sql.c_str(), count, types.data(), values.data(), lengths.data(), formats.data(), 0);
            }
        }
    }
    CheckResult(r);
    struct Clear {
        PGresult* r;
        ~Clear() { PQclear(r); }
    } guard{r};

    SqlResult result;
    int ncol = PQnfields(r);
    std::vector<Oid> oids(static_cast<std::size_t>(ncol));
    for (int c = 0; c < ncol; ++c) {
        std::string name = PQfname(r, c);
        oids[static_cast<std::size_t>(c)] = PQftype(r, c);
        result.Columns.push_back({HasUpper(name) ? name : Upper(name), TypeOfOid(PQftype(r, c))});
    }
    int nrow = PQntuples(r);
    result.Rows.reserve(static_cast<std::size_t>(nrow));
    for (int row = 0; row < nrow; ++row) {
        SqlRow out;
        out.reserve(static_cast<std::size_t>(ncol));
        for (int c = 0; c < ncol; ++c) {
            if (PQgetisnull(r, row, c)) {
                out.emplace_back();
                continue;
            }
            const char* text = PQgetvalue(r, row, c);
            Oid oid = oids[static_cast<std::size_t>(c)];
            switch (TypeOfOid(oid)) {
            case SqlType::Integer:
                out.emplace_back(oid == kBool ? static_cast<std::int64_t>(text[0] == 't') : static_cast<std::int64_t>(std::strtoll(text, nullptr, 10)));
                break;
            case SqlType::Real: out.emplace_back(std::strtod(text, nullptr)); break;
            case SqlType::Blob: {
                std::size_t len = 0;
                unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &len);
                out.emplace_back(SqlBlob(raw, raw + len));
                PQfreemem(raw);
                break;
            }
            default: out.emplace_back(std::string(text, static_cast<std::size_t>(PQgetlength(r, row, c)))); break;
            }
        }
        result.Rows.push_back(std::move(out));
    }
    if (changes) {
        const char* n = PQcmdTuples(r);
        *changes = n && *n ? std::strtoll(n, nullptr, 10) : 0;
    }
    ClearError();
    return result;
}

} // namespace appserver
