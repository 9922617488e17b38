// The SimpleSql grammar: the statements the module sends run against the
// demo database on each back end; anything that would write, run a second statement or read
// secrets is refused.

#include "outside/appserver/ServerSelect.h"

#include "outside/appserver/storage/Database.h"
#include "outside/appserver/storage/StorageTesting_test.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace appserver;

// The demo database on each back end.
class SimpleSelect : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        m_storage = std::make_unique<appserver::testing::TestStorage>(GetParam());
        if (m_storage->Skipped())
            GTEST_SKIP() << m_storage->SkipReason();
        DemoOptions options;
        options.PasswordIterations = 1000;
        InitializeIfEmpty(Db(), options);
    }

    Storage& Db() const { return m_storage->Db(); }
    CompiledSql Compile(const std::string& text) const { return CompileSimpleSelect(text, Db().Dialect(), kDemoCompany); }
    SqlResult Run(const std::string& text)
    {
        CompiledSql s = Compile(text);
        return Db().Query(s.Sql, s.Params);
    }

    std::unique_ptr<appserver::testing::TestStorage> m_storage;
};

TEST_P(SimpleSelect, TheModulesStatementsRun)
{
    struct Case {
        std::string sql;
        std::size_t rows;
        std::string first; // column 0 of row 0
    } cases[] = {
        {"SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='KWAT27'", 1, "进货检验"},
        {"select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where MF001 = 'RMB'", 1, "RMB"},
        {"SELECT NT001, NT002 FROM WARRANT WHERE UPPER(NT001) LIKE '%KWAR63%' ORDER BY NT002", 1, "KWAR63"},
        {"select MA068,MA069 FROM $$GMPMA AS GMPMA ", 1, "N"},
        {"SELECT TOP 1 1 REC FROM MLJOBQUE (NOLOCK) WHERE ML001='DEMO' AND ML002='KWAT27' AND ML003='a||b'", 0, ""},
        {" SELECT MC002, MC006, '' AAA, '' MD003, 'N' CCC  FROM $$MLSMC  WHERE MC001 = 'KWAT27' ORDER BY MC002 ", 1, "****"},
        {"SELECT TL006,TL013,TL012 FROM $$ADMTK ADMTK LEFT JOIN $$ADMTL ADMTL ON TK001 = TL001 AND TL010 = 'Y' "
         "WHERE TK003 = 'Y' AND TL005 = 'Z01' AND TL003 = 'KWAT27' ORDER BY TL011",
            1, "UDF01"},
        {"SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent='KWAT27' AND CompanyID='DEMO'", 0, ""},
        {"SELECT A.TA001, A.TAC04, A.TA026, A.TA041+A.TAC03+A.TA042+A.TA031+A.TA033 AS QTYP FROM $$QMSTA A "
         "WHERE A.TA001='3401' AND A.TA002='20240001' AND A.TA003='0001' AND A.TA014='Y' AND A.TA026 = "
         "(SELECT MAX(B.TA026) FROM $$QMSTA B WHERE B.TA001=A.TA001 AND B.TA002=A.TA002 AND B.TA003=A.TA003 "
         "AND B.TAC04=A.TAC04 AND B.TA014='Y') ORDER BY A.TAC04 DESC",
            1, "3401"},
        {"SELECT TA001+'-'+TA002 K FROM DEMO..QMSTA WHERE TA002 IN ('20240001','x') AND TA007 BETWEEN 0 AND 10 "
         "AND NOT TA010 IS NULL AND SUBSTRING(CREATE_DATE,1,8) >= '2024' AND EXISTS (SELECT 1 FROM QMSTB WHERE TB001=TA001)",
            1, "3401-20240001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        SqlResult r = Run(c.sql);
        ASSERT_EQ(r.Rows.size(), c.rows);
        if (c.rows) {
            EXPECT_EQ(r.Rows[0][0].AsText(), c.first);
        }
    }
}

TEST_P(SimpleSelect, LiteralsAreBoundNotSpliced)
{
    CompiledSql s = Compile("SELECT MB002 FROM ADMMB WHERE MB001 = 'x'' OR ''1''=''1'");
    EXPECT_EQ(s.Sql.find("OR '"), std::string::npos);
    ASSERT_EQ(s.Params.size(), 1u);
    EXPECT_EQ(s.Params[0].AsText(), "x' OR '1'='1");
    EXPECT_TRUE(Db().Query(s.Sql, s.Params).Empty());
}

TEST_P(SimpleSelect, AnythingElseIsRefused)
{
    const char* refused[] = {
        "DELETE FROM QMSTA",
        "UPDATE QMSTA SET TA014='Y'",
        "INSERT INTO QMSTA (TA001) VALUES ('x')",
        "SELECT MB002 FROM ADMMB; DELETE FROM QMSTA",
        "SELECT MB002 FROM ADMMB;",
        "SELECT MB002 FROM ADMMB -- comment",
        "SELECT MB002 FROM ADMMB /* x */",
        "SELECT MB002 FROM ADMMB UNION SELECT MA005 FROM QVZMA",
        "SELECT MA001, MA005 FROM QVZMA",
        "SELECT * FROM SVRSESSION",
        "SELECT POWER_DATA FROM SVRPOWER",
        "SELECT MB002 INTO X FROM ADMMB",
        "SELECT MB002 FROM NOSUCHTABLE",
        "SELECT NOSUCH FROM ADMMB",
        "SELECT MB002 FROM ADMMB WHERE MB001 = LOAD_EXTENSION('x')",
        "SELECT \"MB002\" FROM ADMMB",
        "SELECT MB002 FROM ADMMB WHERE MB001 = 'open",
        "SELECT MB002",
        "SELECT MB002 FROM ADMMB X, QVZMA X",
        "PRAGMA table_info(QVZMA)",
        // Aliases neither database takes unquoted.
        "SELECT MB002 AS A@B FROM ADMMB",
        "SELECT MB002 X#1 FROM ADMMB",
        "SELECT A#.MB002 FROM ADMMB A#",
        "SELECT MB002 FROM ADMMB AS @T",
        "SELECT MB002 FROM ADMMB LEFT JOIN ADMTK #K ON 1 = 1",
    };
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(Compile(sql), EGrammarError);
    }
    EXPECT_THROW(Compile(std::string(200, '(') + "1" + std::string(200, ')')), EGrammarError);
}

INSTANTIATE_TEST_SUITE_P(Backends, SimpleSelect, ::testing::ValuesIn(appserver::testing::TestStorage::Backends()),
    appserver::testing::TestStorage::Name);

TEST(DeleteByKey, ReadsOnlyEqualitiesOfTextValues)
{
    DeleteByKey d = ParseDeleteByKey("DELETE FROM $$ATTACH WHERE Parent='KWAT27' AND CompanyID='DEMO' AND KeyValues='a||b'");
    ASSERT_EQ(d.Equalities.size(), 3u);
    EXPECT_EQ(d.Equalities[2], (std::pair<std::string, std::string>{"KeyValues", "a||b"}));
    for (const char* bad : {"DELETE FROM ATTACH", "DELETE FROM ATTACH WHERE Parent LIKE '%'",
             "DELETE FROM ATTACH WHERE Parent='x' OR 1=1", "DELETE FROM ATTACH WHERE Parent='x'; DROP TABLE QMSTA"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseDeleteByKey(bad), EGrammarError);
    }
    // Cut or mangled anywhere, the statement gives its key or the grammar's
    // refusal, nothing else.
    const std::string whole = "DELETE FROM $$ATTACH WHERE Parent='KWAT27' AND CompanyID='DEMO' AND KeyValues='a||b'";
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string text = whole.substr(0, random() % (whole.size() + 1));
        text.insert(random() % (text.size() + 1), 1, "'.=;$ \0xA"[random() % 10]);
        try {
            ParseDeleteByKey(text);
        } catch (const EGrammarError&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "\"" << text << "\": " << e.what();
        }
    }
}

} // namespace
