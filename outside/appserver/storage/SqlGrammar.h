#pragma once
// The one grammar for the SQL texts clients send: the WHERE and ORDER BY
// texts of data requests and the read-only SELECT of the named function
// "SimpleSql". One lexer and one expression parser read every text in a
// single pass and write it again as SQL for this server's database, every
// text literal bound as a parameter. What a text may contain (functions,
// sub-queries, `*`, arithmetic, the tables and columns it may name) and how
// its SQL is written come from GrammarOptions, so each caller takes exactly
// its own subset and nothing else.
//
// A refusal is an EGrammarError whose Code() says why, with a message that
// names the real cause and where it is (an unknown column inside brackets is
// "unknown column", not a missing bracket).
//
//   GrammarOptions o = SelectGrammar();
//   o.Readable = [](const TableDef& t) { return t.Name != "SECRETS"; };
//   o.Company = "DEMO";   // rows of tables with a company column: this company's only
//   CompiledSql s = ParseSelect("select MA007 FROM $$GMPMA AS GMPMA", o, db.Dialect());
//   db.Query(s.Sql, s.Params);

#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/Storage.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace appserver {

enum class GrammarCode {
    BadCharacter,    // a character outside the grammar, a malformed number, an open text literal
    Comment,         // "--" or "/*"
    SecondStatement, // ";"
    QuotedName,      // "name", [name] or `name`
    TooLong,
    TooDeep,
    TooManyTables,
    Syntax,          // a word or symbol where the grammar expects another
    UnknownTable,
    UnknownColumn,
    Unreadable,      // a table or column the caller may not read
    Function,        // a function the caller may not use
    Arguments,       // a function with the wrong number of arguments
    Types,           // a text where a number is needed, or the reverse
    DuplicateAlias,
    NotHere,         // a construct the caller does not take (a sub-query, `*`)
};

class EGrammarError : public EDatabaseError {
public:
    EGrammarError(GrammarCode code, const std::string& message) : EDatabaseError(AnsiString(message)), m_code(code) {}
    const char* ClassName() const override { return "EGrammarError"; }
    GrammarCode Code() const { return m_code; }

private:
    GrammarCode m_code;
};

struct CompiledSql {
    std::string Sql; // empty for an empty condition or order
    SqlParams Params;
};

// A table a text may name, under the alias its SQL uses.
struct GrammarTable {
    const TableDef* Table = nullptr;
    std::string Alias;
};

// Nesting (brackets, sub-queries, NOT and sign chains, function calls)
// stops here, so no text can exhaust the stack.
inline constexpr int kMaxGrammarDepth = 100;
// A statement and the sub-queries within each other, and the tables a text
// reads in all its FROMs, joins and sub-queries: each further level or
// table can multiply what the database does, so texts stop here (the
// clients' own use one sub-query level and two tables).
inline constexpr int kMaxQueryNesting = 4;
inline constexpr int kMaxGrammarTables = 8;

struct GrammarOptions {
    // Leads every refusal's message: which grammar refused.
    std::string Refusal;

    // What a text may contain.
    enum class FunctionSet { Condition, Select };
    FunctionSet Functions = FunctionSet::Condition; // Condition: SUBSTRING, RPAD; Select: see SelectGrammar()
    bool Selects = false;          // sub-selects, EXISTS and IN (SELECT ...)
    bool CountSubqueries = false;  // "(select count(*) from T [joins] where ...)" over SubqueryTables
    bool Star = false;             // `*` and `alias.*` in select lists
    bool Arithmetic = false;       // - * / % and signs on any value
    bool ExtendedNames = false;    // '#' and '@' in names, N'...' literals
    std::size_t MaxLength = 0;     // longest text in bytes; 0 for no limit

    // The tables: a condition's own (the first is the main table; an
    // unqualified column several have belongs to it), those its count
    // sub-queries may read, and for SELECT statements the schema's tables
    // Readable allows (none without it) with the columns ColumnReadable
    // allows (all without it).
    std::vector<GrammarTable> Tables;
    std::vector<const TableDef*> SubqueryTables;
    bool (*Readable)(const TableDef&) = nullptr;
    bool (*ColumnReadable)(const TableDef&, const ColumnDef&) = nullptr;
    // Set: the tables it answers true for are the documents of programs in
    // which the caller holds no right to read, and are refused as such.
    std::function<bool(const TableDef&)> Withheld;
    // Not empty: every table a FROM reads that has a company column
    // (CompanyColumn) gives this company's rows only.
    std::string Company;

    // How the SQL is written.
    bool StrictTypes = false;      // values and conditions never mix; "+" never mixes a number and a text
    bool PadTextJoins = false;     // "+" joins a bare text column at its full size (RPAD)
    bool BindNumbers = false;      // number literals are bound too
    bool NumberedParameters = false; // ?1, ?2... instead of ?
    bool GroupOperators = false;   // every operator's result in brackets
    bool UpperNames = false;       // aliases written upper-cased
};

// The options of the condition and order texts of data requests, and of
// the SimpleSql SELECT; callers add the tables and the company.
GrammarOptions ConditionGrammar();
GrammarOptions SelectGrammar();

// The column that says which company a row belongs to: COMPANY on the
// document tables, or the company key of the tables that have one under
// another name; nullptr for shared tables.
const ColumnDef* CompanyColumn(const TableDef& table);

// A condition (WHERE without the word), an order list ("TA001, QMSTA.TA002
// desc") and a SELECT statement. Blank conditions and orders give an empty
// result.
CompiledSql ParseCondition(std::string_view text, const GrammarOptions& options, SqlDialect dialect);
CompiledSql ParseOrder(std::string_view text, const GrammarOptions& options, SqlDialect dialect);
CompiledSql ParseSelect(std::string_view text, const GrammarOptions& options, SqlDialect dialect);

// The lexer, for the other statement forms a caller reads itself.
struct SqlToken {
    enum Kind { End, Name, Text, Number, Symbol };
    Kind Type = End;
    std::string Value; // the name as written, the literal's value, the number or the symbol
    std::string Word;  // a name upper-cased
    std::size_t Pos = 0;
};
// The tokens of a text, ending with an End token.
std::vector<SqlToken> LexSql(std::string_view text, const GrammarOptions& options);

} // namespace appserver
