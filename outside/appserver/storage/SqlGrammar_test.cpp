// The shared grammar: each refusal names its real cause with its code, `*`
// stands for the readable columns, company tables are limited in every FROM
// and join, and no input, however mangled, ends in anything but a result or
// the grammar's own refusal.

#include "outside/appserver/storage/Condition.h"
#include "outside/appserver/storage/SqlGrammar.h"

#include <gtest/gtest.h>

#include <random>

namespace appserver {
namespace {

// The scope behind the condition and order tests: QMSTA is the main table, under its own name as
// alias, and QMSTB may be read only inside a count sub-query. QVZMA is in neither list, which is
// why counting its rows must give Unreadable in the refusal cases.
ConditionScope HeadScope()
{
    ConditionScope scope;
    scope.AddTable(*FindTable("QMSTA"), "QMSTA");
    scope.AllowInSubquery(*FindTable("QMSTB"));
    return scope;
}

// Options for SELECT tests with one table (QVZMA) and one column (ADMMB.MB013) withheld, so that
// both kinds of Unreadable can be provoked. Readable and ColumnReadable are plain function
// pointers, so these lambdas must stay without captures.
GrammarOptions Selects(std::string company = {})
{
    GrammarOptions o = SelectGrammar();
    o.Readable = [](const TableDef& t) { return !SameText(t.Name, "QVZMA"); };
    o.ColumnReadable = [](const TableDef& t, const ColumnDef& c) {
        return !(SameText(t.Name, "ADMMB") && SameText(c.Name, "MB013"));
    };
    // An empty company adds no row limit and no parameter; with "DEMO" the limit's value is bound
    // too.
    o.Company = std::move(company);
    return o;
}

// The code of the refusal, and its message, or nothing when the text is taken.
std::optional<std::pair<GrammarCode, std::string>> Refusal(const std::function<void()>& parse)
{
    // Only the grammar's own refusal is turned into a value. Any other exception passes through
    // and fails the test that called.
    try {
        parse();
    } catch (const EGrammarError& e) {
        // The message is copied out because the exception object ends with this handler.
        return std::make_pair(e.Code(), e.Message().str());
    }
    return std::nullopt;
}

TEST(SqlGrammar, RefusalsNameTheirRealCause)
{
    struct Case {
        const char* text;
        bool select;
        GrammarCode code;
        const char* says; // part of the message
    };
    // The code and part of the message are both checked, since a right code with a misleading
    // message would still send a user to the wrong place. The first two texts put the bad column
    // inside brackets, where a parser that gives up early would blame the bracket instead.
    const Case cases[] = {
        {"(QMSTA.TA001 = 'x' and NOSUCH = 1)", false, GrammarCode::UnknownColumn, "unknown column NOSUCH"},
        {"((QMSTA.TA001 = 'x') or (QMSTA.NOSUCH = 1))", false, GrammarCode::UnknownColumn, "QMSTA.NOSUCH"},
        {"(NOSUCH.TA001 = 'x')", false, GrammarCode::UnknownTable, "NOSUCH"},
        {"(UPPER(QMSTA.TA001) = 'A')", false, GrammarCode::Function, "UPPER"},
        {"(QMSTA.TA007 + 'a' = 'b')", false, GrammarCode::Types, "mixes"},
        {"(QMSTA.TA001 = 'a'", false, GrammarCode::Syntax, "expected \")\" at the end"},
        {"QMSTA.TA001", false, GrammarCode::Syntax, "expected a comparison"},
        {"QMSTA.TA001 = 'a'; DROP TABLE QMSTA", false, GrammarCode::SecondStatement, "\";\""},
        {"QMSTA.TA001 = 'a' -- x", false, GrammarCode::Comment, "comments"},
        {"QMSTA.TA001 = \"a\"", false, GrammarCode::QuotedName, "quoted"},
        {"QMSTA.TA001 = 'open", false, GrammarCode::BadCharacter, "not closed"},
        {"(select count(*) from QVZMA) > 0", false, GrammarCode::Unreadable, "QVZMA"},
        {"(select MA005 from QVZMA) = 'x'", false, GrammarCode::Syntax, "COUNT"},
        {"SELECT MB002 FROM ADMMB WHERE (MB001 = 'x' AND NOSUCH = 1)", true, GrammarCode::UnknownColumn, "NOSUCH"},
        {"SELECT MA005 FROM QVZMA", true, GrammarCode::Unreadable, "QVZMA"},
        {"SELECT MB013 FROM ADMMB", true, GrammarCode::Unreadable, "MB013"},
        {"SELECT MB002 FROM NOSUCH", true, GrammarCode::UnknownTable, "NOSUCH"},
        {"SELECT LOAD_EXTENSION('x') FROM ADMMB", true, GrammarCode::Function, "LOAD_EXTENSION"},
        {"SELECT UPPER(MB002, MB003) FROM ADMMB", true, GrammarCode::Arguments, "UPPER"},
        {"SELECT X.MB002 FROM ADMMB X, CMSMF X", true, GrammarCode::DuplicateAlias, "X"},
        {"SELECT MB002 FROM ADMMB UNION SELECT MB002 FROM ADMMB", true, GrammarCode::Syntax, "UNION"},
        {"SELECT MB002", true, GrammarCode::Syntax, "FROM"},
        {"DELETE FROM ADMMB", true, GrammarCode::Syntax, "SELECT"},
    };
    const ConditionScope scope = HeadScope();
    const GrammarOptions selects = Selects();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto refusal = Refusal([&] {
            if (c.select)
                ParseSelect(c.text, selects, SqlDialect::SQLite);
            else
                CompileWhere(c.text, scope, SqlDialect::SQLite, "DEMO");
        });
        // Stops the test here when the text was accepted, as the lines below read the optional's
        // value.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->first, c.code);
        EXPECT_NE(refusal->second.find(c.says), std::string::npos) << refusal->second;
    }
    // One depth limit for every kind of nesting.
    auto times = [](const char* piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += piece;
        return out;
    };
    // 101 levels, one more than the limit.
    const int over = kMaxGrammarDepth + 1;
    // One text each for brackets, signs, NOT, function calls and sub-queries. The minus signs are
    // kept apart by spaces because "--" would be refused as a comment first. The EXISTS chain
    // reads one table per level, so it passes the limit of 4 nested queries before that of 8
    // tables, and TooDeep is expected, not TooManyTables.
    for (const std::string& deep : {"SELECT " + times("(", over) + "1" + times(")", over) + " FROM ADMMB",
             "SELECT " + times("- ", over) + "1 FROM ADMMB", "SELECT MB002 FROM ADMMB WHERE " + times("NOT ", over) + "1 = 1",
             "SELECT " + times("UPPER(", over) + "MB002" + times(")", over) + " FROM ADMMB",
             "SELECT MB002 FROM ADMMB WHERE " + times("EXISTS (SELECT 1 FROM ADMMB WHERE ", over) + "1 = 1" +
                 times(")", over)}) {
        SCOPED_TRACE(deep.substr(0, 60));
        auto refusal = Refusal([&] { ParseSelect(deep, selects, SqlDialect::SQLite); });
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->first, GrammarCode::TooDeep);
    }
    // Fifty brackets, half the limit, must still parse; the exact boundary is not pinned down
    // here.
    const int under = kMaxGrammarDepth / 2;
    EXPECT_NO_THROW(ParseSelect("SELECT " + times("(", under) + "1" + times(")", under) + " FROM ADMMB", selects, SqlDialect::SQLite));
    // The refusal has to come while the brackets are being read: a parser that recursed through
    // all 5000 first could exhaust the stack. The text is 10,017 bytes long, and the code must
    // still be TooDeep, not TooLong.
    auto deepCondition = Refusal([&] { CompileWhere(std::string(5000, '(') + "QMSTA.TA001 = 'a'" + std::string(5000, ')'), scope,
                                        SqlDialect::SQLite, "DEMO"); });
    ASSERT_TRUE(deepCondition.has_value());
    EXPECT_EQ(deepCondition->first, GrammarCode::TooDeep);
}

// Compares the whole SQL and its parameters, so a change in spacing, brackets or numbering shows
// up here too.
TEST(SqlGrammar, StarIsTheReadableColumnsAndCompanyTablesAreLimitedEverywhere)
{
    struct Case {
        const char* text;
        const char* sql;
        const char* params;
    };
    // The company is bound first, as ?1, though its condition is written last; 'x' and 'y' then
    // become ?2 and ?3. The caller's WHERE gets brackets of its own because AND binds tighter than
    // OR: without them, rows with 'x' would come from every company. For a LEFT JOIN the limit
    // belongs in ON, since in WHERE it would drop the rows that found no partner. The star list
    // ends at MB012 because MB013 is withheld.
    const Case cases[] = {
        {"SELECT * FROM ADMMB", "SELECT ADMMB.MB001, ADMMB.MB002, ADMMB.MB003, ADMMB.MB004, ADMMB.MB005, ADMMB.MB006, "
                                "ADMMB.MB007, ADMMB.MB008, ADMMB.MB009, ADMMB.MB010, ADMMB.MB011, ADMMB.MB012 FROM ADMMB ADMMB",
            ""},
        {"SELECT F.*, NT002 FROM CMSMF F, WARRANT", "SELECT F.MF001, F.MF002, F.MF003, F.MF004, F.MF005, F.MF006, "
                                                    "WARRANT.NT002 AS NT002 FROM CMSMF F, WARRANT WARRANT",
            ""},
        {"SELECT TA001 FROM QMSTA", "SELECT QMSTA.TA001 AS TA001 FROM QMSTA QMSTA WHERE QMSTA.COMPANY = ?1", "DEMO"},
        {"SELECT A.TA001 FROM $$QMSTA A WHERE A.TA002 = 'x' OR A.TA002 = 'y'",
            "SELECT A.TA001 AS TA001 FROM QMSTA A WHERE (((A.TA002 = ?2) OR (A.TA002 = ?3))) AND A.COMPANY = ?1",
            "DEMO|x|y"},
        {"SELECT E.ME001 FROM QMSME E LEFT JOIN QMSTB B ON B.TB004 = E.ME001",
            "SELECT E.ME001 AS ME001 FROM QMSME E LEFT JOIN QMSTB B ON ((B.TB004 = E.ME001)) AND B.COMPANY = ?1", "DEMO"},
        {"SELECT MB002 FROM ADMMB WHERE EXISTS (SELECT 1 FROM QMSTB WHERE TB004 = MB001)",
            "SELECT ADMMB.MB002 AS MB002 FROM ADMMB ADMMB WHERE EXISTS (SELECT 1 FROM QMSTB QMSTB WHERE "
            "((QMSTB.TB004 = ADMMB.MB001)) AND QMSTB.COMPANY = ?1)",
            "DEMO"},
        {"SELECT ML003 FROM MLJOBQUE", "SELECT MLJOBQUE.ML003 AS ML003 FROM MLJOBQUE MLJOBQUE WHERE MLJOBQUE.ML001 = ?1",
            "DEMO"},
    };
    const GrammarOptions o = Selects("DEMO");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CompiledSql out = ParseSelect(c.text, o, SqlDialect::SQLite);
        EXPECT_EQ(out.Sql, c.sql);
        std::string params;
        // Joins the values in binding order, such as "DEMO|x|y", so a value bound under the wrong
        // number is noticed.
        for (const auto& p : out.Params)
            params += (params.empty() ? "" : "|") + p.AsText();
        EXPECT_EQ(params, c.params);
    }
}

// Valid texts of both grammars, the seeds of the mutations below.
const char* const kConditionSeeds[] = {
    "QMSTA.TA001 = 'A1' and (QMSTA.TA002 > 5 or QMSTA.TA007 between 1.5 and -2)",
    "QMSTA.TA001+QMSTA.TA002>='3401 20240001' and not QMSTA.TA014 not in ('V','W')",
    "(SUBSTRING(QMSTA.CREATE_DATE ,1,8 ) = '20240106') and RPAD(QMSTA.TA001,4)||'x' like '%y'",
    "(select count(*) from DEMO..QMSTB B left join QMSTB C on C.TB001 = B.TB001 where B.TB001 = TA001) > 0",
    "$$QMSTA.TA020 is null or QMSTA.TA027 IS NOT NULL",
};
const char* const kSelectSeeds[] = {
    "SELECT TOP 1 A.TA001, A.TA041+A.TAC03 AS QTYP, '' AAA FROM $$QMSTA A (NOLOCK) WHERE A.TA026 = (SELECT MAX(B.TA026) "
    "FROM QMSTA B WHERE B.TA001 = A.TA001) ORDER BY A.TAC04 DESC",
    "SELECT DISTINCT COUNT(*), SUM(MF003) * 2 % 3 FROM CMSMF F LEFT JOIN WARRANT W ON W.NT001 = F.MF001 "
    "WHERE UPPER(NT001) LIKE '%X%' AND MF001 IN (SELECT MF001 FROM CMSMF) GROUP BY MF001 HAVING COUNT(*) > 1",
    "SELECT * FROM ADMMB WHERE NOT EXISTS (SELECT 1 FROM QMSTB WHERE TB004 = MB001) AND -MB009 = N'x'",
};
// The last fragment, read as a C string, has length zero; Mutate puts in a real NUL byte for it.
// The one before it is a UTF-8 character cut short.
const char* const kFragments[] = {"(", ")", "'", "''", ",", ".", "..", "$$", "*", "+", "-", "||", "=", "<>", " and ",
    " or ", " not ", " in ", " like ", " between ", " is null", " select ", " from ", " where ", " count(*) ",
    "QMSTA.", "TA001", "NOSUCH", "QVZMA", "MA005", "1", "1.5", "--", "/*", ";", "\"", "\xE5\x8F", "\0"};

// One mutation of a text: a cut, a doubled or dropped piece, a fragment or a
// random byte put in.
std::string Mutate(std::string s, std::mt19937& random)
{
    // One to four edits, each made on the result of the one before.
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
        // The position runs from 0 to the size itself, so pieces can also be added at the end. It
        // must not go beyond that, or erase, insert and substr would throw.
        std::size_t at = s.empty() ? 0 : random() % (s.size() + 1);
        switch (random() % 5) {
        case 0: s.resize(at); break;
        // Takes out one to eight bytes, or fewer when the text ends sooner.
        case 1: s.erase(at, 1 + random() % 8); break;
        // Doubles up to 15 bytes in place; a length of 0 changes nothing.
        case 2: s.insert(at, s.substr(at, random() % 16)); break;
        case 3: {
            std::string_view f = kFragments[random() % std::size(kFragments)];
            s.insert(at, f.empty() ? std::string(1, '\0') : std::string(f));
            break;
        }
        default: s.insert(at, 1, static_cast<char>(random() % 256)); break;
        }
    }
    return s;
}

TEST(SqlGrammar, MangledInputGivesAResultOrTheGrammarsRefusal)
{
    // A fixed seed gives the same texts on each run, so a failure can be repeated. Adding or
    // removing a call to random changes all the texts after it.
    std::mt19937 random(20240315);
    const ConditionScope scope = HeadScope();
    const GrammarOptions selects = Selects("DEMO");
    // Each text goes through all three parsers, whichever grammar its seed was written for, so a
    // SELECT is also tried as a condition and as an order list.
    auto feed = [&](const std::string& text) {
        for (int grammar = 0; grammar < 3; ++grammar) {
            try {
                if (grammar == 0)
                    CompileWhere(text, scope, SqlDialect::PostgreSQL, "DEMO");
                else if (grammar == 1)
                    CompileOrder(text, scope, SqlDialect::SQLite);
                else
                    ParseSelect(text, selects, SqlDialect::PostgreSQL);
            } catch (const EGrammarError&) {
            } catch (const std::exception& e) {
                // Does not end the test, so one run reports each text that fails this way.
                ADD_FAILURE() << "grammar " << grammar << " raised something else than its refusal for \"" << text
                              << "\": " << e.what();
            }
        }
    };
    // Odd rounds mutate a condition and even ones a SELECT, 1500 of each.
    for (int i = 0; i < 3000; ++i) {
        const char* seed = i % 2 ? kConditionSeeds[random() % std::size(kConditionSeeds)]
                                 : kSelectSeeds[random() % std::size(kSelectSeeds)];
        feed(Mutate(seed, random));
    }
    // Pure noise of 0 to 63 bytes, the empty text and NUL bytes included, which mainly tries the
    // lexer, while the mutated seeds get further into the parser.
    for (int i = 0; i < 1000; ++i) {
        std::string bytes(random() % 64, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 256);
        feed(bytes);
    }
}

} // namespace
} // namespace appserver
