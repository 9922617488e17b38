#pragma once
// The inspection program's form started over the demo database the way the
// host starts it (in-process or through the daemon, SQLite or PostgreSQL),
// for the tests of its exports, its import mode and its copy command.

#include "inspection/KWAT27CF.h"

#include "framework/HostedStart_test.h"

#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTestSupport.h"
#include "outside/txmanager/TxnManager.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace inspection_testing {

class InspectionProgramTest : public ::testing::TestWithParam<appserver::testing::ServerParam> {
protected:
    void SetUp() override
    {
        if (world.Skipped())
            GTEST_SKIP() << world.SkipReason();
        framework_testing::WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()));
        ScriptedUser().Reset();
        SetClock([] { return EncodeDateTime(2024, 1, 20, 9, 5, 3, 0); });
        txmanager::RegisterTransactionManager();
    }
    void TearDown() override
    {
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
        ScriptedUser().Reset();
        if (form)
            form->Free();
        ResetClock();
    }
    // The program form as the host's controller makes it.
    TfrmKWAT27* Start(const char* user = "admin")
    {
        if (!center)
            center = framework_testing::LoggedInWorkCenter(world, user);
        form = New<TfrmKWAT27>(nullptr);
        form->SetModulePath("/opt/varnel/libKWAT27C.so");
        form->Brokers->HostObject = Variant(center);
        EXPECT_TRUE(form->Initialize(VarArrayOf({user, "DEMO", "DEMO", 0, ""})));
        dm = form->Dm();
        head = dm->cdsMain;
        body = dm->cdsBody1;
        return form;
    }
    std::int64_t Rows(const std::string& sql) { return world.Open()->Query(sql).Rows[0][0].AsInt(); }
    std::string Stored(const std::string& sql) { return world.Open()->Query(sql).Rows.at(0).at(0).AsText(); }
    TField* H(const char* name) { return head->FieldByName(name); }

    host_testing::THostFixture host;
    appserver::testing::ServerWorld world{appserver::testing::Backend(GetParam())};
    std::shared_ptr<workcenter::TWorkCenterManager> center;
    TfrmKWAT27* form = nullptr;
    TdmKWAT27* dm = nullptr;
    TClientDataSet* head = nullptr;
    TClientDataSet* body = nullptr;
};

} // namespace inspection_testing
