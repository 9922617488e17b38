#pragma once
// The one kind of SQL text the server takes from a client: a single
// read-only SELECT, as the named server function "SimpleSql" receives it.
//
// The text is read by a strict grammar and written again for this server's
// database, every literal bound as a parameter, so no client text can change
// what the statement does. Accepted: SELECT [DISTINCT] [TOP n] with columns,
// literals, arithmetic, "+" (joining texts when both sides are texts, as the
// original database does), "||", the functions UPPER, LOWER, LTRIM, RTRIM,
// TRIM, SUBSTRING, LEFT, LEN, ISNULL/COALESCE, ABS, ROUND, COUNT, SUM, AVG,
// MIN, MAX; FROM tables of the schema, written plain, with the database
// prefix "$$TABLE" or "<db>..TABLE", with an alias and with the no-lock hint
// "(NOLOCK)" / "WITH (NOLOCK)", which is dropped; comma joins and [LEFT |
// INNER] JOIN ... ON; WHERE with comparisons, LIKE, IN, BETWEEN, IS NULL,
// EXISTS, AND/OR/NOT and sub-queries; GROUP BY, HAVING and ORDER BY ...
// ASC/DESC. `*` and `alias.*` stand for the columns a query may read. The
// rows of a table with a company column (CompanyColumn) are the caller's
// company's only, in every FROM and join; the documents of a program only
// for a caller with the right to read them there. Statements nest at most
// kMaxQueryNesting queries deep and read at most kMaxGrammarTables tables.
// Refused with EGrammarError (an
// EDatabaseError): anything else, among it a second statement (";"),
// comments, quoted identifiers, unknown tables or columns, other functions,
// UNION, INTO, and the server's own tables (sessions, users and their
// password hashes, rights, settings, query schemes; the SVR... tables). Of
// the sign-off job queue only the company, program and key columns are
// read, the check the module makes after queueing a document.
//
//   CompiledSql s = CompileSimpleSelect("select MA007 FROM $$GMPMA AS GMPMA ", db.Dialect(), "DEMO");
//   SqlResult r = db.Query(s.Sql, s.Params);

#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/SqlGrammar.h"
#include "outside/appserver/storage/Storage.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace appserver {

// Longest statement text accepted, in bytes.
inline constexpr std::size_t kMaxSimpleSelectLength = 64 * 1024;

// withheld, when given, names (in upper case) the document tables the
// caller's rights do not let it read (WithheldDocumentTables).
CompiledSql CompileSimpleSelect(std::string_view text, SqlDialect dialect, std::string_view company,
    std::set<std::string> withheld = {});

// The document tables userID may not read: a program's documents are the
// tables its server data names (M11_TABLE, D11_TABLE, F11_TABLE,
// H11_TABLE), read under its query right as its providers read them; a
// table stays readable while one program whose documents it is grants the
// right.
std::set<std::string> WithheldDocumentTables(Storage& db, const std::string& userID);

// Whether a query may read the table at all.
bool SimpleSqlReadable(const TableDef& table);

// The one statement that changes data a client may send (through the named
// server function "TransactionSQL"): DELETE FROM [$$|<db>..]TABLE WHERE
// COLUMN = 'text' [AND COLUMN = 'text']... The caller decides whether the
// table and columns are acceptable and runs it with bound values.
struct DeleteByKey {
    const TableDef* Table = nullptr;
    // The column names as the schema spells them, with their values.
    std::vector<std::pair<std::string, std::string>> Equalities;
};
DeleteByKey ParseDeleteByKey(std::string_view text);

} // namespace appserver
