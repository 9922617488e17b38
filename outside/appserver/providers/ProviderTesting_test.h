#pragma once
// Test support for the providers: the demo database on a named back end and
// one provider server per session over it.
//
//   ProviderFixture f(GetParam());
//   if (f.Skipped()) GTEST_SKIP() << f.SkipReason();
//   auto server = f.NewServer("admin");

#include "outside/appserver/storage/Database.h"
#include "outside/appserver/providers/ProviderServer.h"
#include "outside/appserver/storage/StorageTesting_test.h"

#include "platform/rtl/DateUtils.h"

#include <memory>
#include <string>
#include <string_view>

namespace appserver::testing {

class ProviderFixture {
public:
    explicit ProviderFixture(const std::string& backend) : m_storage(backend)
    {
        SetClock([] { return EncodeDate(2024, 5, 1); });
        if (!m_storage.Skipped())
            InitializeIfEmpty(m_storage.Db(), DemoOptions{1000});
    }
    ~ProviderFixture() { ResetClock(); }

    bool Skipped() const { return m_storage.Skipped(); }
    const std::string& SkipReason() const { return m_storage.SkipReason(); }
    Storage& Db() const { return m_storage.Db(); }

    std::shared_ptr<TProviderServer> NewServer(const std::string& user = "admin", const std::string& group = "G01")
    {
        auto session = std::make_shared<ProviderSession>();
        session->Db = &m_storage.Db();
        session->UserID = user;
        session->CompanyID = kDemoCompany;
        session->UserGroup = group;
        session->ProgramID = kDemoProgram;
        // The user's rights in the program, as Connect reads them.
        SqlResult power = Db().Query("SELECT POWER_DATA, GROUP_LIST FROM SVRPOWER WHERE USER_ID = ? AND PROGRAM_ID = ?",
            {user, std::string(kDemoProgram)});
        session->Rights = PowerDataRights(power.Empty() ? std::string() : power.Rows[0][0].AsText());
        session->GroupList = power.Empty() ? std::string() : power.Rows[0][1].AsText();
        return std::make_shared<TProviderServer>(session);
    }

    // One text value of the database, for checks.
    std::string Text(const std::string& sql, const SqlParams& params = {}) const
    {
        SqlResult r = Db().Query(sql, params);
        return r.Rows.empty() ? "<none>" : r.Rows[0][0].AsText();
    }

private:
    TestStorage m_storage;
};

// The statements a session runs, counted by a word they hold.
class CountingStorage : public Storage {
public:
    CountingStorage(Storage& inner, std::string word) : m_inner(inner), m_word(std::move(word)) {}
    SqlDialect Dialect() const override { return m_inner.Dialect(); }
    std::int64_t Execute(std::string_view sql, const SqlParams& params) override
    {
        Count(sql);
        return m_inner.Execute(sql, params);
    }
    SqlResult Query(std::string_view sql, const SqlParams& params) override
    {
        Count(sql);
        return m_inner.Query(sql, params);
    }
    void ExecuteScript(std::string_view sql) override { m_inner.ExecuteScript(sql); }
    int Seen = 0;

private:
    void Count(std::string_view sql) { Seen += sql.find(m_word) != std::string_view::npos; }
    Storage& m_inner;
    std::string m_word;
};

} // namespace appserver::testing

#define KW_PROVIDER_FIXTURE(var, backend)                       \
    ::appserver::testing::ProviderFixture var(backend);         \
    if (var.Skipped())                                          \
    GTEST_SKIP() << var.SkipReason()
