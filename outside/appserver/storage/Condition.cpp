#include "outside/appserver/storage/Condition.h"

namespace appserver {

void ConditionScope::AddTable(const TableDef& table, std::string alias)
{
    m_tables.push_back({&table, alias.empty() ? table.Name : std::move(alias)});
}

void ConditionScope::AllowInSubquery(const TableDef& table)
{
    m_subquery.push_back(&table);
}

namespace {

GrammarOptions OptionsFor(const ConditionScope& scope, std::string_view company)
{
    GrammarOptions o = ConditionGrammar();
    for (const auto& e : scope.Tables())
        o.Tables.push_back({e.Table, e.Alias});
    o.SubqueryTables = scope.SubqueryTables();
    o.Company = std::string(company);
    return o;
}

} // namespace

CompiledSql CompileWhere(std::string_view text, const ConditionScope& scope, SqlDialect dialect, std::string_view company)
{
    return ParseCondition(text, OptionsFor(scope, company), dialect);
}

CompiledSql CompileOrder(std::string_view text, const ConditionScope& scope, SqlDialect dialect)
{
    return ParseOrder(text, OptionsFor(scope, {}), dialect);
}

} // namespace appserver
