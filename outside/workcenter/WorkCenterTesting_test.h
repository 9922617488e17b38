#pragma once
// Test support: a work center logged in as a demo user to a real
// application server over a fresh demo database, and its service objects
// reached late-bound as the module reaches them.

#include "outside/workcenter/WorkCenter.h"

#include "outside/appserver/ServerTestSupport.h"

#include "platform/rtl/CodePage.h"
#include "platform/ui/ScriptedUser.h"

#include <gtest/gtest.h>

namespace workcenter::testing {

inline AnsiString GB(const char* utf8) { return Utf8ToAnsi(utf8, 936); }
inline std::string Utf8(const Variant& v) { return AnsiToUtf8(VarToStr(v), 936); }

inline TWorkCenterSettings DemoSettings(appserver::testing::ServerWorld& world, const std::string& user = "admin")
{
    TWorkCenterSettings s;
    s.OpenDatabase = [&world] { return world.Open(); };
    s.Login = {user, appserver::testing::DemoPassword(user), "", appserver::kDemoCompany, "DEMO"};
    return s;
}

class WorkCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptedUser().Reset();
        Manager = CreateWorkCenter(DemoSettings(World));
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

    // CheckValue and QueryData as the gateway calls them.
    bool Check(const char* member, const char* table, const char* query, const Variant& keys, Variant& answer)
    {
        Variant t = table, q = query, db = "DEMO", k = keys;
        return Validator.OleFunctionRef(member, {&t, &q, &db, &k, &answer}).AsBoolean();
    }

    appserver::testing::ServerWorld World;
    std::shared_ptr<TWorkCenterManager> Manager;
    Variant WorkCenter;
    Variant Validator;
    Variant LookupServer;
    Variant Counter;
};

} // namespace workcenter::testing
