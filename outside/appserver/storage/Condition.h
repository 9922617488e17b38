#pragma once
// The condition and order grammar: reads the WHERE and ORDER BY texts that
// the client framework sends with a data request and writes them again as
// SQL for this server's database, every literal bound as a parameter.
//
// The client's texts are written for the original database's dialect
// (SUBSTRING, "+" joining texts, "<db>.." and "$$" table prefixes) or for
// the other one (RPAD and "||"). Only that grammar is accepted: comparisons,
// LIKE, IN, BETWEEN, IS NULL, AND/OR/NOT, parentheses, literals, the known
// columns of the provider's tables, SUBSTRING and RPAD, and the one
// sub-query form "(select count(*) from <table> [joins] where ...) > 0",
// whose tables give the rows of the caller's company only. Anything else
// (an unknown column or table, another function, a second statement, a
// comment, UNION, ...) is refused with EGrammarError (SqlGrammar.h), an
// EDatabaseError.
//
//   ConditionScope scope;
//   scope.AddTable(*FindTable("QMSTA"), "QMSTA");
//   scope.AllowInSubquery(*FindTable("QMSTB"));
//   CompiledSql where = CompileWhere("QMSTA.TA001 = 'A1' and TA002 like '2024%'", scope, db.Dialect(), "DEMO");
//   db.Query("SELECT ... FROM QMSTA QMSTA WHERE " + where.Sql, where.Params);

#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/SqlGrammar.h"
#include "outside/appserver/storage/Storage.h"

#include <string>
#include <string_view>
#include <vector>

namespace appserver {

// The tables a condition may name: those of the provider's own SELECT, each
// under its alias, and those a body sub-query may read.
class ConditionScope {
public:
    // The first table added is the main table: an unqualified column that
    // several tables have belongs to it.
    void AddTable(const TableDef& table, std::string alias);
    void AllowInSubquery(const TableDef& table);

    struct Entry {
        const TableDef* Table;
        std::string Alias;
    };
    const std::vector<Entry>& Tables() const { return m_tables; }
    const std::vector<const TableDef*>& SubqueryTables() const { return m_subquery; }

private:
    std::vector<Entry> m_tables;
    std::vector<const TableDef*> m_subquery;
};

// A WHERE text (without the word WHERE). Blank text gives an empty result.
// The company's rows are the only ones its sub-queries count; an empty
// company is for scopes that allow no sub-query tables.
CompiledSql CompileWhere(std::string_view text, const ConditionScope& scope, SqlDialect dialect, std::string_view company);

// An ORDER BY list: "TA001,TA002" or "QMSTA.TA001 asc,QMSTA.TA002 desc".
CompiledSql CompileOrder(std::string_view text, const ConditionScope& scope, SqlDialect dialect);

} // namespace appserver
