#include "outside/appserver/ServerSelect.h"

#include "platform/db/UserRights.h"

namespace appserver {

bool SimpleSqlReadable(const TableDef& t)
{
    // The server's own tables: sessions, system values, rights of every
    // user, settings of every user, the look-up catalogue (SVR...), the users
    // with their password hashes and the query schemes of every user.
    if (Upper(t.Name).rfind("SVR", 0) == 0)
        return false;
    return !SameText(t.Name, "QVZMA") && !SameText(t.Name, "DOCUS");
}

namespace {

bool ColumnReadable(const TableDef& t, const ColumnDef& c)
{
    // The sign-off job queue answers whether a document of the caller's
    // company is queued (its company, program and key); who queued it and
    // the job's data stay the server's.
    if (SameText(t.Name, "MLJOBQUE"))
        return SameText(c.Name, "ML001") || SameText(c.Name, "ML002") || SameText(c.Name, "ML003");
    // The password hashes, should their table ever become readable.
    return !(SameText(t.Name, "QVZMA") && SameText(c.Name, "MA005"));
}

GrammarOptions SimpleSqlOptions()
{
    GrammarOptions o = SelectGrammar();
    o.MaxLength = kMaxSimpleSelectLength;
    o.Readable = &SimpleSqlReadable;
    o.ColumnReadable = &ColumnReadable;
    return o;
}

} // namespace

CompiledSql CompileSimpleSelect(std::string_view text, SqlDialect dialect, std::string_view company,
    std::set<std::string> withheld)
{
    GrammarOptions o = SimpleSqlOptions();
    o.Company = std::string(company);
    if (!withheld.empty())
        o.Withheld = [withheld = std::move(withheld)](const TableDef& t) { return withheld.count(Upper(t.Name)) > 0; };
    return ParseSelect(text, o, dialect);
}

std::set<std::string> WithheldDocumentTables(Storage& db, const std::string& userID)
{
    SqlResult r = db.Query("SELECT d.VALUE, p.POWER_DATA FROM SVRPRGDATA d LEFT JOIN SVRPOWER p ON p.PROGRAM_ID = d.PROGRAM_ID "
                           "AND p.USER_ID = ? WHERE d.NAME IN ('M11_TABLE', 'D11_TABLE', 'F11_TABLE', 'H11_TABLE')",
        {userID});
    std::set<std::string> withheld, readable;
    for (const SqlRow& row : r.Rows) {
        const std::string table = Upper(row[0].AsText());
        if (table.empty())
            continue;
        (HasRight(PowerDataRights(row[1].AsText()), rightQuery) ? readable : withheld).insert(table);
    }
    for (const std::string& t : readable)
        withheld.erase(t);
    return withheld;
}

DeleteByKey ParseDeleteByKey(std::string_view text)
{
    const GrammarOptions o = SimpleSqlOptions();
    const std::vector<SqlToken> t = LexSql(text, o);
    std::size_t i = 0;
    auto at = [&](std::size_t ahead) -> const SqlToken& { return t[std::min(i + ahead, t.size() - 1)]; };
    auto word = [&](const char* w) { return at(0).Type == SqlToken::Name && at(0).Word == w; };
    auto symbol = [&](std::size_t ahead, const char* s) { return at(ahead).Type == SqlToken::Symbol && at(ahead).Value == s; };
    auto refuse = [&](GrammarCode code, const std::string& why) -> void {
        throw EGrammarError(code, o.Refusal + why + " in the DELETE statement");
    };
    // The token it expects, which it then passes.
    auto expect = [&](bool ok, const char* what) -> const SqlToken& {
        if (!ok)
            refuse(GrammarCode::Syntax, std::string("expected ") + what);
        return t[i++];
    };
    expect(word("DELETE"), "DELETE");
    expect(word("FROM"), "FROM");
    if (symbol(0, "$$"))
        ++i;
    else if (at(0).Type == SqlToken::Name && symbol(1, ".") && symbol(2, "."))
        i += 3;
    DeleteByKey out;
    const SqlToken& table = expect(at(0).Type == SqlToken::Name, "a table");
    out.Table = FindTable(table.Word);
    if (!out.Table)
        refuse(GrammarCode::UnknownTable, "unknown table " + table.Word);
    expect(word("WHERE"), "WHERE");
    for (;;) {
        const SqlToken& name = expect(at(0).Type == SqlToken::Name, "a column");
        const ColumnDef* c = out.Table->FindColumn(name.Word);
        if (!c)
            refuse(GrammarCode::UnknownColumn, "unknown column " + name.Word);
        expect(symbol(0, "="), "\"=\"");
        const SqlToken& value = expect(at(0).Type == SqlToken::Text, "a text value");
        out.Equalities.emplace_back(c->Name, value.Value);
        if (at(0).Type == SqlToken::End)
            return out;
        expect(word("AND"), "AND");
    }
}

} // namespace appserver
