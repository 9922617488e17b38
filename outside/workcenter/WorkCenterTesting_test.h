#pragma once
// Test support: a work center logged in as a demo user to a real
// application server over a fresh demo database, and its service objects
// reached late-bound as the module reaches them. Every suite on the fixture
// runs both ways (the server in this process, and its daemon on loopback)
// on SQLite, and on PostgreSQL when KW_PG_DSN names a server.

#include "outside/workcenter/WorkCenter.h"

#include "outside/appserver/ServerTesting_test.h"

#include "platform/rtl/CodePage.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

namespace workcenter::testing {

inline AnsiString GB(const char* utf8) { return Utf8ToAnsi(utf8, 936); }
inline std::string Utf8(const Variant& v) { return AnsiToUtf8(VarToStr(v), 936); }

using appserver::testing::Way;

// The settings of a work center in this process over the world's database,
// or reaching the world's daemon by a loopback name other than the
// in-process address, without a database of its own.
inline TWorkCenterSettings DemoSettings(appserver::testing::ServerWorld& world, const std::string& user = "admin",
    Way way = Way::Local)
{
    TWorkCenterSettings s;
    if (way == Way::Local) {
        s.OpenDatabase = [&world] { return world.Open(); };
    } else {
        s.Address = "localhost";
        s.Port = world.RunningDaemon().Port();
    }
    s.Login = {user, appserver::testing::DemoPassword(user), "", appserver::kDemoCompany, "DEMO"};
    return s;
}

class WorkCenterTest : public ::testing::TestWithParam<appserver::testing::ServerParam> {
protected:
    void SetUp() override
    {
        KW_SKIP_UNLESS_WORLD(World);
        ScriptedUser().Reset();
        Manager = CreateWorkCenter(Settings());
        WorkCenter = Variant(Manager);
        Validator = WorkCenter.OlePropertyGet("Com_Validator");
        LookupServer = WorkCenter.OlePropertyGet("Com_Vovodi");
        Counter = WorkCenter.OlePropertyGet("Com_Counter");
    }
    void TearDown() override
    {
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
        ScriptedUser().Reset();
        EXPECT_EQ(Screen->FormCount(), 0);
    }

    Way TheWay() const { return appserver::testing::WayOf(GetParam()); }
    TWorkCenterSettings Settings(const std::string& user = "admin") { return DemoSettings(World, user, TheWay()); }

    // CheckValue and QueryData as the gateway calls them.
    bool Check(const char* member, const char* table, const char* query, const Variant& keys, Variant& answer)
    {
        Variant t = table, q = query, db = "DEMO", k = keys;
        return Validator.OleFunctionRef(member, {&t, &q, &db, &k, &answer}).AsBoolean();
    }

    appserver::testing::ServerWorld World{appserver::testing::Backend(GetParam())};
    std::shared_ptr<TWorkCenterManager> Manager;
    Variant WorkCenter;
    Variant Validator;
    Variant LookupServer;
    Variant Counter;
};

} // namespace workcenter::testing
