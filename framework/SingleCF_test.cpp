// The single-table document form over the demo database, in-process and
// through the daemon: adding, numbering, saving, editing, deleting and
// querying documents; carried values and keep-on-add; a second writer's
// reconcile report; the host's launch modes; page keys, Enter and the
// calculator; the head's title sort.

#include "framework/SingleCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTestSupport.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/dbctrls/DBCtrls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::Way;
using appserver::testing::WayOf;

// A head-only document over the inspection head: two pages of edits, the
// last edit of the second page is the form's last head control.
class TfrmTestSingle : public TfrmSingle {
    KW_CLASS(TfrmTestSingle, TfrmSingle)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetName("frmTestSingle");
        SetClientWidth(640);
        SetClientHeight(400);
        DataModule = DataModuleClass().Create(this);
        tbsHead2 = New<TTabSheet>(this);
        tbsHead2->SetName("tbsHead2");
        tbsHead2->SetPageControl(pgHead);
        tbsHead2->SetPageIndex(1);
        edTA015 = Edit("edTA015", tbsHead1, 0);
        edTA016 = Edit("edTA016", tbsHead1, 1);
        edTA009 = Edit("edTA009", tbsHead2, 0);
        edTA017 = Edit("edTA017", tbsHead2, 1);
    }
    TDBEdit* Edit(const char* name, TWinControl* parent, int order)
    {
        auto* e = New<TDBEdit>(this);
        e->SetName(name);
        e->SetParent(parent);
        e->SetBounds(8, 8 + 30 * order, 120, 22);
        e->SetTabOrder(order);
        return e;
    }
    void SetupForm() override
    {
        for (TDBEdit* e : {edTA015, edTA016, edTA009, edTA017}) {
            e->SetDataSource(SingleModule()->dsMain);
            e->SetDataField(e->Name().SubString(3, 5));
        }
        inherited::SetupForm();
    }
    TTabSheet* tbsHead2 = nullptr;
    TDBEdit* edTA015 = nullptr;
    TDBEdit* edTA016 = nullptr;
    TDBEdit* edTA009 = nullptr;
    TDBEdit* edTA017 = nullptr;
};

class SingleFormTest : public ::testing::TestWithParam<ServerParam> {
protected:
    void SetUp() override
    {
        if (world.Skipped())
            GTEST_SKIP() << world.SkipReason();
        host.SetHostKey("C:\\Varnel", "C:\\VarnelS");
        std::string address = "127.0.0.1";
        int port = 211;
        if (WayOf(GetParam()) == Way::Daemon) {
            address = "localhost";
            port = world.RunningDaemon().Port();
        }
        host.WriteFile("C:\\Varnel\\HalvernC.ini", "[Server Information]\r\nComputerName=" + address
                + "\r\nServerPort=" + std::to_string(port) + "\r\n[CodePage]\r\nUICodePage=936\r\n");
        ScriptedUser().Reset();
    }
    void TearDown() override
    {
        EXPECT_TRUE(ScriptedUser().Done());
        ScriptedUser().Reset();
        for (TfrmTestSingle* f : {form, second})
            if (f)
                f->Free();
    }
    // The form as the host starts it; RunMode, ModeData and StartParam are
    // set before it is shown.
    TfrmTestSingle* Start(const char* user = "admin")
    {
        workcenter::TWorkCenterSettings s;
        s.OpenDatabase = [this] { return world.Open(); };
        s.Login.UserID = user;
        s.Login.Password = appserver::testing::DemoPassword(user);
        s.Login.CompanyID = "DEMO";
        s.Login.Database = "DEMO";
        centers.push_back(workcenter::CreateWorkCenter(s));
        auto* f = New<TfrmTestSingle>(nullptr);
        f->SetModulePath("/opt/varnel/libKWAT27C.so");
        f->Brokers->HostObject = Variant(centers.back());
        EXPECT_TRUE(f->Initialize(VarArrayOf({user, "DEMO", "DEMO", 0, ""})));
        return f;
    }
    TClientDataSet* Head(TfrmTestSingle* f = nullptr) const { return (f ? f : form)->SingleModule()->cdsMain; }
    std::int64_t Rows(const std::string& sql) { return world.Open()->Query(sql).Rows[0][0].AsInt(); }
    // Fills the keys of a new document but its serial TA026, the last key.
    void FillNewKeys(TfrmTestSingle* f, const AnsiString (&keys)[4])
    {
        TClientDataSet* h = Head(f);
        const char* names[] = {"TA001", "TA002", "TA003", "TAC04"};
        for (int i = 0; i < 4; ++i)
            h->FieldByName(names[i])->SetAsString(keys[i]);
    }
    // Frees a form that closed itself (it freed on close).
    void ProcessRelease(TfrmTestSingle*& f)
    {
        f = nullptr;
        Application->ProcessMessages();
    }

    host_testing::THostFixture host;
    ServerWorld world{Backend(GetParam())};
    std::vector<std::shared_ptr<workcenter::TWorkCenterManager>> centers;
    TfrmTestSingle* form = nullptr;
    TfrmTestSingle* second = nullptr;
};

TEST_P(SingleFormTest, AddNumberSaveEditDeleteAndQueryADocument)
{
    form = Start();
    form->Show();
    TdmSingle* dm = form->SingleModule();
    TClientDataSet* h = Head();
    ASSERT_FALSE(h->IsEmpty());
    // The selection column stands first, hidden, beside the layout's fields.
    ASSERT_NE(dm->MultiSelectField(), nullptr);
    EXPECT_EQ(h->Fields().Fields(0)->FieldName(), "MultiSelected");
    EXPECT_FALSE(dm->MultiSelectField()->Visible());
    EXPECT_EQ(dm->MultiSelectField()->DisplayText(), "N");
    AnsiString keys[4];
    const char* names[] = {"TA001", "TA002", "TA003", "TAC04"};
    for (int i = 0; i < 4; ++i)
        keys[i] = h->FieldByName(names[i])->AsString();
    const std::int64_t before = Rows("SELECT COUNT(*) FROM QMSTA");

    form->FIsKeepOnAdd = false;
    ASSERT_TRUE(form->DoAdd(true));
    EXPECT_EQ(form->FFormState, 2);
    EXPECT_EQ(form->pgHead->ActivePageIndex(), 0);
    EXPECT_FALSE(form->tbsBrowse->TabVisible());
    EXPECT_TRUE(form->btnOK->Enabled());
    FillNewKeys(form, keys);
    AnsiString number;
    form->GetNewDocNo(number);
    ASSERT_NE(number, "unknown");
    ASSERT_FALSE(number.IsEmpty());
    h->FieldByName("TA026")->SetAsString(number);
    h->FieldByName("TA015")->SetAsString("single-1");
    ASSERT_TRUE(form->DoSave());
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_FALSE(form->FLastSaveFailed);
    EXPECT_TRUE(form->tbsBrowse->TabVisible());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), before + 1);
    const std::string where = " FROM QMSTA WHERE TA026 = '" + number.str() + "' AND TA001 = '" + keys[0].str()
        + "' AND TA002 = '" + keys[1].str() + "' AND TA003 = '" + keys[2].str() + "' AND TAC04 = '" + keys[3].str() + "'";
    EXPECT_EQ(Rows("SELECT COUNT(*)" + where + " AND TA015 = 'single-1'"), 1);
    // The next number follows the saved one.
    ASSERT_TRUE(form->DoAdd(true));
    FillNewKeys(form, keys);
    AnsiString next;
    form->GetNewDocNo(next);
    EXPECT_EQ(StrToInt(next), StrToInt(number) + 1);
    EXPECT_TRUE(form->DoCancel(false));

    // Query it back, edit it, save.
    ASSERT_TRUE(form->SetCondition(h, "QMSTA.TA026 = '" + number + "' AND QMSTA.TA001 = '" + keys[0] + "' AND QMSTA.TA002 = '" + keys[1] + "' AND QMSTA.TAC04 = '" + keys[3] + "'", ""));
    ASSERT_EQ(h->RecordCount(), 1);
    ASSERT_TRUE(form->DoEdit());
    EXPECT_EQ(form->FFormState, 1);
    h->FieldByName("TA015")->SetAsString("single-2");
    ASSERT_TRUE(form->DoSave());
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Rows("SELECT COUNT(*)" + where + " AND TA015 = 'single-2'"), 1);

    // Delete it.
    ScriptedUser().AnswerMessage(mbOK);
    ASSERT_TRUE(form->DoDelete(true));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, SingleFormTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

} // namespace
