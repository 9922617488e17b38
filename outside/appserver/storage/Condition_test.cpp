/*
 * Checks the compiler of the client's WHERE and ORDER BY texts from two sides: the SQL and bound
 * parameters it writes, and the rows that SQL finds. The first three tests need no database; they
 * share one scope and compare strings or expect EGrammarError. The ConditionBackend test fills a
 * demo database on each backend and runs compiled WHERE and ORDER BY together in one SELECT, so
 * SQL that reads well but means something else on one database shows up as wrong keys.
 */
#include "outside/appserver/storage/Condition.h"

#include "outside/appserver/storage/Database.h"
#include "outside/appserver/storage/StorageTesting_test.h"

#include <gtest/gtest.h>

namespace appserver {
namespace {

// QMSTA goes in first, which makes it the owner of unqualified names such as TA001. QMSTB and
// QMSME are open to sub-queries alone, so "QMSTB.TB001 = 'a'" must fail at the outer level.
ConditionScope HeadScope()
{
    ConditionScope scope;
    scope.AddTable(*FindTable("QMSTA"), "QMSTA");
    scope.AddTable(*FindTable("CMSMQ"), "CMSMQ");
    scope.AllowInSubquery(*FindTable("QMSTB"));
    scope.AllowInSubquery(*FindTable("QMSME"));
    return scope;
}

// Joins the values in binding order, so a case checks their order as well: 'A1' and 5 give "A1|5".
std::string Params(const SqlParams& params)
{
    std::string out;
    for (const auto& p : params)
        out += (out.empty() ? "" : "|") + p.AsText();
    return out;
}

TEST(Condition, RewritesTheClientFormsWithBoundLiterals)
{
    struct Case {
        const char* text;
        const char* sql;
        const char* params;
    };
    // A "+" between text columns becomes "||" with the columns padded, TA001 to 4 and TA002 to 11
    // characters. Those widths are written into the SQL, while the 4 and 11 of a client's own RPAD
    // are bound. Between the number columns TA007 and TA008 the "+" stays. The company's condition
    // goes into the WHERE when QMSTB is the sub-query's first table, but into the ON when it is
    // left-joined, since in the WHERE it would drop rows without a match; "DEMO" is then bound
    // before "Q1".
    const Case cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"1=2", "? = ?", "1|2"},
        {" (QMSTA.TA001 = 'A1' ) AND (QMSTA.TA002 > 5) ", "(QMSTA.TA001 = ?) AND (QMSTA.TA002 > ?)", "A1|5"},
        {"QMSTA.TA001='x' and QMSTA.TA002 = 'O''Neil'", "QMSTA.TA001 = ? AND QMSTA.TA002 = ?", "x|O'Neil"},
        {"TA001='3401' and   TA002='20240001'  and TA003='0001'  and TA026='0001'  and TAC04='0001'",
            "QMSTA.TA001 = ? AND QMSTA.TA002 = ? AND QMSTA.TA003 = ? AND QMSTA.TA026 = ? AND QMSTA.TAC04 = ?",
            "3401|20240001|0001|0001|0001"},
        {"QMSTA.TA015 like '%x%' or QMSTA.TA015 not like 'y%'", "QMSTA.TA015 LIKE ? OR QMSTA.TA015 NOT LIKE ?", "%x%|y%"},
        {"QMSTA.TA011 in ('2','3') and not QMSTA.TA014 not in ('V')",
            "QMSTA.TA011 IN (?, ?) AND NOT QMSTA.TA014 NOT IN (?)", "2|3|V"},
        {"QMSTA.TA007 between 1.5 and -2 or QMSTA.TA020 is null or QMSTA.TA027 IS NOT NULL",
            "QMSTA.TA007 BETWEEN ? AND ? OR QMSTA.TA020 IS NULL OR QMSTA.TA027 IS NOT NULL", "1.5|-2"},
        {"(SUBSTRING(QMSTA.CREATE_DATE ,1,8 ) = '20240106')", "(SUBSTR(QMSTA.CREATE_DATE, ?, ?) = ?)", "1|8|20240106"},
        {"QMSTA.TA001+QMSTA.TA002>='3401 20240001'",
            "(RPAD(QMSTA.TA001, 4) || RPAD(QMSTA.TA002, 11)) >= ?", "3401 20240001"},
        {"RPAD(QMSTA.TA001,4)||RPAD(QMSTA.TA002,11)>='x'", "(RPAD(QMSTA.TA001, ?) || RPAD(QMSTA.TA002, ?)) >= ?",
            "4|11|x"},
        {"QMSTA.TA007 + QMSTA.TA008 > 3", "(QMSTA.TA007 + QMSTA.TA008) > ?", "3"},
        {"((QMSTA.TA001 = 'a')) and ((QMSTA.TA002 + 'b') = 'c')", "((QMSTA.TA001 = ?)) AND (((RPAD(QMSTA.TA002, 11) || ?)) = ?)",
            "a|b|c"},
        {"CMSMQ.MQ002 like '进%' and MQ003 = '37'", "CMSMQ.MQ002 LIKE ? AND CMSMQ.MQ003 = ?", "进%|37"},
        {"$$QMSTA.TA001 = 'a' and DEMO..QMSTA.TA002 <> 'b' and QMSTA.TA003 != 'c'",
            "QMSTA.TA001 = ? AND QMSTA.TA002 <> ? AND QMSTA.TA003 <> ?", "a|b|c"},
        {"((QMSTA.TA001 = '3401')) and  ( select count(*) FROM DEMO..QMSTB QMSTB LEFT JOIN DEMO..QMSME QMSME ON "
         "QMSME.ME001 = QMSTB.TB004 where  (QMSTA.TA001=QMSTB.TB001) and (QMSTA.TA002=QMSTB.TB002) and  ( (QMSME.ME002 "
         "like '外%') ) ) > 0 ",
            "((QMSTA.TA001 = ?)) AND (SELECT COUNT(*) FROM QMSTB QMSTB LEFT JOIN QMSME QMSME ON QMSME.ME001 = QMSTB.TB004 "
            "WHERE ((QMSTA.TA001 = QMSTB.TB001) AND (QMSTA.TA002 = QMSTB.TB002) AND ((QMSME.ME002 LIKE ?))) AND "
            "QMSTB.COMPANY = ?) > ?",
            "3401|外%|DEMO|0"},
        {"(select count(*) from $$QMSTB B where B.TB001 = TA001 and TB004 = 'Q1') > 0",
            "(SELECT COUNT(*) FROM QMSTB B WHERE (B.TB001 = QMSTA.TA001 AND B.TB004 = ?) AND B.COMPANY = ?) > ?",
            "Q1|DEMO|0"},
        {"(select count(*) from QMSME E left join QMSTB B on B.TB004 = E.ME001 where E.ME001 = 'Q1') > 0",
            "(SELECT COUNT(*) FROM QMSME E LEFT JOIN QMSTB B ON (B.TB004 = E.ME001) AND B.COMPANY = ? WHERE E.ME001 = ?) > ?",
            "DEMO|Q1|0"},
    };
    ConditionScope scope = HeadScope();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CompiledSql out = CompileWhere(c.text, scope, SqlDialect::SQLite, "DEMO");
        EXPECT_EQ(out.Sql, c.sql);
        EXPECT_EQ(Params(out.Params), c.params);
    }
    // LIKE ignores the case of ASCII letters on SQLite but not on PostgreSQL, hence ILIKE there.
    // The empty ESCAPE makes a backslash in the pattern an ordinary character.
    EXPECT_EQ(CompileWhere("QMSTA.TA015 like 'a%'", scope, SqlDialect::PostgreSQL, "DEMO").Sql, "QMSTA.TA015 ILIKE ? ESCAPE ''");
}

TEST(Condition, RefusesWhatIsOutsideTheGrammar)
{
    // Some of these are good SQL and still refused: QVZMA, whose MA005 holds the password hashes,
    // exists but is outside the scope. The text ending in "union (select 1" would balance again
    // inside parentheses a caller sets round it, so it has to fail by itself. "QMSTA.TA007 + 'a'"
    // mixes a number column with a text.
    const char* refused[] = {
        "QMSTA.TA001 = 'a'; DROP TABLE QMSTA",
        "QMSTA.TA001 = 'a' -- x",
        "QMSTA.TA001 = 'a' /* x */",
        "QMSTA.TA001 = 'a' UNION SELECT MA005 FROM QVZMA",
        "QMSTA.TA001 = 'a' or 1=1) union (select 1",
        "QMSTA.TA001 = 'unterminated",
        "QMSTA.NOSUCH = 'a'",
        "NOSUCH = 'a'",
        "QVZMA.MA005 = 'x'",
        "QMSTB.TB001 = 'a'",
        "UPPER(QMSTA.TA001) = 'A'",
        "QMSTA.TA001 = CHAR(65)",
        "(select MA005 from QVZMA) = 'x'",
        "(select count(*) from QVZMA where MA001 = 'admin') > 0",
        "(select count(*) from QMSTB where TB001 = 'a' union select 1) > 0",
        "QMSTA.TA001 = \"a\"",
        "QMSTA.TA001 = [a]",
        "QMSTA.TA001 = 'a' and",
        "QMSTA.TA001",
        "exists (select 1 from QMSTB)",
        "QMSTA.TA001 = @p",
        "QMSTA.TA007 + 'a' = 'b'",
        "QMSTA.TA001 = 0x41",
        "QMSTA.TA001 = 'a' or QMSTA.TA001 = 'b' order by 1",
    };
    ConditionScope scope = HeadScope();
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(CompileWhere(text, scope, SqlDialect::SQLite, "DEMO"), EGrammarError);
    }
    // Depth alone must bring this refusal, as the comparison inside the parentheses is accepted on
    // its own.
    std::string deep(5000, '(');
    EXPECT_THROW(CompileWhere(deep + "QMSTA.TA001 = 'a'" + std::string(5000, ')'), scope, SqlDialect::SQLite, "DEMO"), EGrammarError);
    std::string wide = "QMSTA.TA001 = 'a'";
    // Each pass puts two more parentheses in front, 120 in the end, and a parenthesis may open a
    // condition or an operand. A reader trying both at each level would double its work every time
    // and not finish.
    for (int i = 0; i < 60; ++i)
        wide = "((" + wide + ") + 'x')";
    EXPECT_THROW(CompileWhere(wide + " = 'b'", scope, SqlDialect::SQLite, "DEMO"), EGrammarError);
}

TEST(Condition, ReadsOrderLists)
{
    struct Case {
        const char* text;
        const char* sql;
    };
    const Case cases[] = {
        {"", ""},
        {"TA001,TA002,TA003,TAC04,TA026", "QMSTA.TA001, QMSTA.TA002, QMSTA.TA003, QMSTA.TAC04, QMSTA.TA026"},
        {"QMSTA.TA001 asc,QMSTA.TA002 desc", "QMSTA.TA001 ASC, QMSTA.TA002 DESC"},
    };
    ConditionScope scope = HeadScope();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CompileOrder(c.text, scope, SqlDialect::SQLite).Sql, c.sql);
    }
    // A column position such as "1" is refused like an expression, and a trailing comma counts as
    // a missing column.
    for (const char* bad : {"TA001;DROP TABLE QMSTA", "TA001 desc desc", "NOSUCH", "1", "TA001,", "(select 1)"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CompileOrder(bad, scope, SqlDialect::SQLite), EGrammarError);
    }
}

class ConditionBackend : public ::testing::TestWithParam<std::string> {};

TEST_P(ConditionBackend, CompiledConditionsSelectTheRightDocuments)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    InitializeIfEmpty(*db, DemoOptions{1000});
    ConditionScope scope;
    scope.AddTable(*FindTable("QMSTA"), "QMSTA");
    scope.AllowInSubquery(*FindTable("QMSTB"));
    struct Case {
        const char* where;
        const char* keys; // TA002 of the rows found, in order
    };
    // The long literal is the padded key spelled out: 4 characters, then 8 and 3 blanks, then
    // three times 4. Document 20240001 sorts below it at the twelfth character. The two TA014
    // cases belong together: LIKE 'y' finds the stored capital letter and "=" does not, on each
    // backend.
    const Case cases[] = {
        {"", "20240001,20240002"},
        {"1=2", ""},
        {"QMSTA.TA001+QMSTA.TA002+QMSTA.TA003+QMSTA.TAC04+QMSTA.TA026>='340120240002   000100010001'", "20240002"},
        {"RPAD(QMSTA.TA001,4)||RPAD(QMSTA.TA002,11)>='340120240002'", "20240002"},
        {"(SUBSTRING(QMSTA.CREATE_DATE ,1,6 ) = '202401') and QMSTA.TA011 in ('3')", "20240002"},
        {"QMSTA.TA015 like '阻%' or QMSTA.TA014 like 'y'", "20240001,20240002"},
        {"QMSTA.TA014 = 'y'", ""},
        {"( select count(*) FROM DEMO..QMSTB QMSTB where (QMSTA.TA001=QMSTB.TB001) and (QMSTA.TA002=QMSTB.TB002) and "
         "(QMSTB.TB004 = 'Q002') ) > 0",
            "20240001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        CompiledSql where = CompileWhere(c.where, scope, db->Dialect(), "DEMO");
        // The query below gets where.Params alone, which works because a list of plain columns
        // binds nothing.
        CompiledSql order = CompileOrder("TA001,TA002", scope, db->Dialect());
        SqlResult r = db->Query("SELECT QMSTA.TA002 FROM QMSTA QMSTA" + (where.Sql.empty() ? "" : " WHERE " + where.Sql) +
                " ORDER BY " + order.Sql,
            where.Params);
        std::string keys;
        for (const auto& row : r.Rows)
            keys += (keys.empty() ? "" : ",") + row[0].AsText();
        EXPECT_EQ(keys, c.keys);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConditionBackend, ::testing::ValuesIn(testing::TestStorage::Backends()),
    testing::TestStorage::Name);

} // namespace
} // namespace appserver
