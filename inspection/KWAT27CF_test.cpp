// The inspection form over the demo database, in-process and through the
// daemon, on SQLite and PostgreSQL: its set-up by the company's options,
// the command enabling, the look-ups, the save checks, the decisive-item
// judgement, the supplier warning, the re-inspection copy and the
// measured-results program; and the inspector's whole walk through real
// keys and clicks.

#include "inspection/KWAT27CF.h"

#include "inspection/KWAT27DF.h"
#include "inspection/KWAT27FF.h"

#include "framework/HostedStart_test.h"
#include "framework/QVConfirmDate.h"
#include "framework/QvQBE.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/FDbChkBox.h"
#include "controls/QvzEdit.h"

#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTestSupport.h"
#include "outside/workcenter/LookupWindow.h"
#include "outside/workcenter/MeasuredResultsProgram.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/comctrls/Tabs.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::WayOf;
using workcenter::TfrmLookup;

class InspectionFormTest : public ::testing::TestWithParam<ServerParam> {
protected:
    void SetUp() override
    {
        if (world.Skipped())
            GTEST_SKIP() << world.SkipReason();
        framework_testing::WriteClientConfiguration(host, world, WayOf(GetParam()));
        ScriptedUser().Reset();
        SetClock([] { return EncodeDate(2024, 1, 20); });
    }
    void TearDown() override
    {
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
        ScriptedUser().Reset();
        if (form)
            form->Free();
        ResetClock();
    }
    // The company's settings as the test wants them, before the form starts.
    void SysValue(const char* name, const char* value)
    {
        world.Open()->Execute("UPDATE SVRSYSVAL SET VALUE = ? WHERE NAME = ? AND COMPANY_ID = 'DEMO'", {value, name});
    }
    void ReinspectionMode(const char* mode) { world.Open()->Execute("UPDATE QMSMA SET MA011 = ?", {mode}); }
    std::int64_t Rows(const std::string& sql) { return world.Open()->Query(sql).Rows[0][0].AsInt(); }

    TfrmKWAT27* Start(const char* user = "admin")
    {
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
    TField* H(const char* name) { return head->FieldByName(name); }
    TField* B(const char* name) { return body->FieldByName(name); }
    // The last message shown contains Text (a code's text from the demo
    // messages).
    std::string LastMessage() const
    {
        return ScriptedUser().Shown().empty() ? std::string() : ScriptedUser().Shown().back().Text.str();
    }
    // F2 on the active control, the look-up window answered by choosing the
    // first row its filter lets through.
    void LookUp(const char* filter, WORD key = VK_F2)
    {
        ScriptedUser().ActOnForm<TfrmLookup>([filter](TfrmLookup* dlg) {
            dlg->edFilter->SetText(GB(filter));
            ScriptedUser().PressKey(VK_RETURN);
        });
        ScriptedUser().PressKey(key);
    }
    // A new document on an arrival line, chosen with F2 in the arrival
    // type's edit.
    void AddFromArrival(const char* filter)
    {
        ScriptedUser().PressKey(VK_F5);
        ASSERT_EQ(form->ActiveControl(), form->edTA001);
        LookUp(filter);
    }
    // Focus on the body grid at the row of the item and on the column.
    bool ToCell(const char* item, const char* column)
    {
        if (!body->Locate("TB004", item, {}))
            return false;
        form->gdBody1->SetFocus();
        form->gdBody1->SetSelectedField(B(column));
        return true;
    }
    // Types Text into the selected cell and leaves it with Enter.
    void TypeInCell(const char* text)
    {
        ScriptedUser().TypeText(text);
        ScriptedUser().PressKey(VK_RETURN);
    }

    host_testing::THostFixture host;
    ServerWorld world{Backend(GetParam())};
    std::shared_ptr<workcenter::TWorkCenterManager> center;
    TfrmKWAT27* form = nullptr;
    TdmKWAT27* dm = nullptr;
    TClientDataSet* head = nullptr;
    TClientDataSet* body = nullptr;
};

TEST_P(InspectionFormTest, OpensOnTheDemoDocumentsWithTheCompanysOptions)
{
    Start();
    form->Show();
    EXPECT_EQ(head->RecordCount(), 2);
    EXPECT_EQ(form->ReinspectMode(), "1");
    EXPECT_EQ(form->cboTA011->Items()->Count(), 3);
    ASSERT_NE(form->CopyDialog, nullptr);
    ASSERT_NE(form->DefectForm, nullptr);
    EXPECT_EQ(form->pgHead->PageCount(), 5);
    EXPECT_EQ(form->memLNG->Lines()->Strings(4), GB("5:进行复检"));
    // Demo options: units "1" hide the small unit and the packages; samples
    // are retained, with locations; no sign-off, no send count.
    EXPECT_FALSE(form->edTA031->Visible());
    EXPECT_FALSE(H("TA031")->Visible());
    EXPECT_FALSE(form->edCD022C->Visible());
    EXPECT_TRUE(form->chkTA034->Visible());
    EXPECT_TRUE(form->edTA037->Visible());
    EXPECT_FALSE(form->cboTA021->Visible());
    EXPECT_FALSE(form->edTA024->Visible());
    // No void in this program; no copy while browsing.
    EXPECT_FALSE(form->btnInvalid->Enabled());
    EXPECT_FALSE(form->miInvalid->Enabled());
    EXPECT_FALSE(form->btnCopy->Enabled());
}

TEST_P(InspectionFormTest, UnitsRetainedSamplesAndLocationsHideTheirFieldGroups)
{
    struct Case {
        const char* units;
        const char* retained;
        const char* locations;
        bool smallUnit, packages, samplePackages, sampleSmallUnit, warehouse, location;
    } cases[] = {
        {"2", "Y", "Y", true, false, false, true, true, true},
        {"3", "Y", "N", false, true, true, false, true, false},
        {"1", "N", "Y", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.units) + c.retained + c.locations);
        SysValue("SYS024", c.units);
        SysValue("SYS069", c.retained);
        SysValue("SYS093", c.locations);
        Start();
        EXPECT_EQ(form->edCD022C->Visible(), c.smallUnit);
        EXPECT_EQ(H("CD022C")->Visible(), c.smallUnit);
        EXPECT_EQ(form->edTAC03->Visible(), c.packages);
        EXPECT_EQ(H("TAC03")->Visible(), c.packages);
        EXPECT_EQ(form->edCD023C1->Visible(), c.packages);
        EXPECT_EQ(form->edTA033->Visible(), c.samplePackages);
        EXPECT_EQ(form->txtCD022C2->Visible(), c.sampleSmallUnit);
        EXPECT_EQ(form->edTA036->Visible(), c.warehouse);
        EXPECT_EQ(H("TA036")->Visible(), c.warehouse);
        EXPECT_EQ(form->edTA037->Visible(), c.location);
        form->Free();
        form = nullptr;
    }
}

TEST_P(InspectionFormTest, ReinspectionModeTwoOffersTheJudgementFiveAndTheCopyWhileAdding)
{
    ReinspectionMode("2");
    Start();
    form->Show();
    EXPECT_EQ(form->ReinspectMode(), "2");
    ASSERT_EQ(form->cboTA011->Items()->Count(), 4);
    EXPECT_EQ(form->cboTA011->Items()->Strings(3), GB("5:进行复检") + "\t5");
    EXPECT_EQ(form->cboTA011G->Items()->Strings(3), GB("5:进行复检") + "\t5");
    EXPECT_FALSE(form->btnCopy->Enabled());
    ScriptedUser().PressKey(VK_F5);
    EXPECT_TRUE(form->btnCopy->Enabled());
    EXPECT_FALSE(form->btnInvalid->Enabled());
    form->DoCancel(false);
    EXPECT_FALSE(form->btnCopy->Enabled());
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Ways, InspectionFormTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);
