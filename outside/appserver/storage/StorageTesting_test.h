#pragma once
// Test support: a fresh, empty database on a named back end, so that one
// suite runs on SQLite and on PostgreSQL alike.
//
//   class MyTest : public ::testing::TestWithParam<std::string> {};
//   TEST_P(MyTest, X) { TestStorage t(GetParam()); if (t.Skipped()) GTEST_SKIP() << t.SkipReason(); ... }
//   INSTANTIATE_TEST_SUITE_P(Backends, MyTest, ::testing::ValuesIn(TestStorage::Backends()), TestStorage::Name);
//
// SQLite databases are private in-memory ones. PostgreSQL runs only when the
// environment names a server in KW_PG_DSN (scripts/pg-test-server.sh starts
// one); each test then gets its own schema, dropped again at the end.

#include "outside/appserver/storage/PgStorage.h"
#include "outside/appserver/storage/SqliteStorage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace appserver::testing {

class TestStorage {
public:
    explicit TestStorage(const std::string& backend)
    {
        if (backend == "sqlite") {
            m_db = SqliteStorage::Open(":memory:");
            return;
        }
        const char* dsn = std::getenv("KW_PG_DSN");
        if (!dsn || !*dsn) {
            m_skip = "KW_PG_DSN is not set (scripts/pg-test-server.sh starts a test server)";
            return;
        }
        static std::atomic<int> counter{0};
        m_schema = "kwtest_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        auto pg = PgStorage::Open(dsn);
        pg->ExecuteScript("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE");
        pg->ExecuteScript("CREATE SCHEMA " + m_schema);
        pg->ExecuteScript("SET search_path TO " + m_schema);
        m_db = std::move(pg);
    }
    ~TestStorage()
    {
        if (m_db && !m_schema.empty()) {
            try {
                m_db->Rollback();
                m_db->ExecuteScript("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE");
            } catch (...) {
            }
        }
    }

    bool Skipped() const { return !m_skip.empty(); }
    const std::string& SkipReason() const { return m_skip; }
    Storage& operator*() const { return *m_db; }
    Storage* operator->() const { return m_db.get(); }
    Storage& Db() const { return *m_db; }

    static std::vector<std::string> Backends() { return {"sqlite", "postgresql"}; }
    static std::string Name(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

private:
    std::unique_ptr<Storage> m_db;
    std::string m_schema;
    std::string m_skip;
};

} // namespace appserver::testing

// Opens the named back end for the current test or skips it.
#define KW_OPEN_TEST_STORAGE(var, backend)                 \
    ::appserver::testing::TestStorage var(backend);        \
    if (var.Skipped())                                     \
    GTEST_SKIP() << var.SkipReason()
