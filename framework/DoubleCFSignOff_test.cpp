// The master-detail form's sign-off and message-centre link over the demo
// database, in-process and through the daemon: a document sent for sign-off
// (with its images), its status and the commands it locks, the status grid
// and the opinion page, and the link the message centre receives.

#include "framework/BaseCF.h"
#include "framework/DoubleCF.h"
#include "framework/KnlBase.h"
#include "framework/FMLInfo.h"
#include "framework/QVConfirmDate.h"
#include "framework/SetMLINFO.h"

#include "framework/HostedFormTesting_test.h"
#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/txmanager/TxnManager.h"
#include "outside/workcenter/MessageCentre.h"
#include "outside/workcenter/ReportProgram.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/StdDlgs.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/grids/Grids.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::WayOf;

// As wide as the inspection form, so that its tool bar holds the sign-off
// button in its one row.
class TfrmSignOffDouble : public framework_testing::TFormUnderTest<"TfrmSignOffDouble", TfrmDouble, void, TfrmSignOffDouble, 820, 600> {
public:
    using inherited = TFormUnderTest;
    void SetupForm() override
    {
        SetConfirmField("TA014");
        SetSignOffStatusField("TA021");
        SetConfirmDateField("TA004");
        inherited::SetupForm();
    }
};

class SignOffFormTest : public framework_testing::HostedFormTest {
protected:
    void SetUp() override
    {
        HostedFormTest::SetUp();
        if (IsSkipped())
            return;
        txmanager::RegisterTransactionManager();
        Execute("UPDATE SVRSYSVAL SET VALUE = 'Y' WHERE COMPANY_ID = 'DEMO' AND NAME = 'SYS060'");
        // Not sent yet ("N" is a document outside sign-off).
        Execute("UPDATE QMSTA SET TA021 = '0' WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    }
    void TearDown() override
    {
        HostedFormTest::TearDown();
        if (form)
            form->Free();
        if (menu)
            menu->Free();
        workcenter::UnregisterWorkProgram("KWAR63");
        SetShellBrowserHandler({});
    }
    // The form on document 20240002 (not confirmed, not under sign-off).
    void Start(const char* user = "admin", const char* number = "20240002")
    {
        centers.push_back(framework_testing::LoggedInWorkCenter(world, user));
        form = framework_testing::NewHostedForm<TfrmSignOffDouble>(centers.back());
        ASSERT_TRUE(form->Initialize(framework_testing::DemoStartParam(user)));
        form->Show();
        // The demo program record has no sign-off items and no report program.
        form->Brokers->ProgramFlags = "N";
        form->Brokers->ProgramItem6 = "N";
        form->ReportID = "KWAR63";
        form->SetupSignOff();
        ASSERT_TRUE(form->SetCondition(Head(), "QMSTA.TA002 = " + QuotedStr(GB(number)), ""));
        ASSERT_EQ(Head()->RecordCount(), 1);
        form->UpdateCommands();
    }
    TClientDataSet* Head() const { return form->DoubleModule()->cdsMain; }
    void Execute(const std::string& sql) { world.Db()->Execute(sql); }
    // The document as stored with that sign-off status and confirm code,
    // found again.
    void Find(const char* status, const char* code)
    {
        world.Db()->Execute("UPDATE QMSTA SET TA021 = ?, TA014 = ? WHERE COMPANY = 'DEMO' AND TA002 = '20240002'",
            {status, code});
        ASSERT_TRUE(form->SetCondition(Head(), "QMSTA.TA002 = '20240002'", ""));
    }
    std::string Value(const std::string& sql)
    {
        appserver::SqlResult r = world.Db()->Query(sql);
        return r.Empty() ? std::string() : r.Rows[0][0].AsText();
    }
    std::string Status() { return Value("SELECT TA021 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'"); }
    // The workflow's recipient decides the step waiting for them.
    void Decide(const std::string& user, const char* decision, const char* next)
    {
        auto client = world.Reach(WayOf(GetParam()), world.TokenFor(user));
        Variant server = client.Server;
        ASSERT_EQ(server.OleFunction("Connect", VarArrayOf({"KWAT27", user.c_str(), "DEMO", "DEMO", "True", "False"}))
                      .AsInteger(),
            0);
        Variant n("RecordMLApprove"), p(VarArrayOf({"KWAT27", "3401||20240002||0001||0001||0001", decision, next})),
            extra(VarArrayOf({"DEMO", "DEMO"}));
        server.OleFunctionRef("GETCOUNTER", {&n, &p, &extra});
    }

    std::vector<std::shared_ptr<workcenter::TWorkCenterManager>> centers;
    TfrmSignOffDouble* form = nullptr;
    workcenter::TfrmMainMenu* menu = nullptr;
    ui_testing::TUser user;
};

TEST_P(SignOffFormTest, ADocumentSentForSignOffShowsItsStatusAndIsLockedUntilTheFlowEnds)
{
    // The report program writes two pages; an image of another document
    // whose keys merely start with these is left alone.
    AnsiString written;
    workcenter::RegisterWorkProgram("KWAR63", [&](const workcenter::TWorkLaunch& launch, Variant&) {
        const Variant mode = launch.Mode;
        const Variant args = mode[VarArrayLowBound(mode, 1) + 2];
        written = VarToStr(args[VarArrayLowBound(args, 1) + 2]);
        std::ofstream(LocalPath(written + ".GIF"), std::ios::binary) << "abc";
        std::ofstream(LocalPath(written + "_2.GIF"), std::ios::binary) << "de";
        std::ofstream(LocalPath(written + "0.GIF"), std::ios::binary) << "other";
        return 0;
    });
    Start();
    ASSERT_TRUE(form->btnMarlith->Visible());
    ASSERT_TRUE(form->miGoConfirm->Enabled());
    EXPECT_FALSE(form->miGoUnConfirm->Enabled());
    EXPECT_TRUE(form->miGoInvalid->Enabled());

    ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* dlg) { ScriptedUser().Click(dlg->btnOK); });
    ScriptedUser().ActOnForm<TfrmSetMLINFO>([this](TfrmSetMLINFO* dlg) {
        EXPECT_EQ(user.TextOf("ed02"), "admin");
        // The second urgency, chosen from the dropped list.
        user.Click("cbo01");
        user.Press(VK_HOME);
        user.Press(VK_DOWN);
        user.Press(VK_RETURN);
        EXPECT_EQ(dlg->cbo01->ItemIndex(), 1);
        user.TypeOver("ed02", "viewer");
        user.Click("btnOK");
    });
    ScriptedUser().AnswerMessage(mbOK);
    // The button sends for confirm while that is allowed.
    ASSERT_TRUE(user.Click("btnMarlith"));

    // Queued with the urgency, the contact and the document's own images;
    // the document shows "in transmission" and locks its commands.
    const std::string payload =
        Value("SELECT ML006 FROM MLJOBQUE WHERE ML001 = 'DEMO' AND ML003 = '3401||20240002||0001||0001||0001'");
    EXPECT_NE(payload.find("Urgency=2\n"), std::string::npos) << payload;
    EXPECT_NE(payload.find("Contact=viewer\n"), std::string::npos) << payload;
    EXPECT_NE(payload.find("ImageSizes=3;2\n"), std::string::npos) << payload;
    EXPECT_NE(payload.find("Values=DocType,C,3401;Remark,C,"), std::string::npos) << payload;
    EXPECT_FALSE(FileExists(written + ".GIF"));
    EXPECT_TRUE(FileExists(written + "0.GIF"));
    EXPECT_EQ(Status(), "S");
    EXPECT_EQ(Head()->FieldByName("TA021")->AsString(), "S");
    for (TMenuItem* item : {form->miEdit, form->miDelete, form->miGoConfirm, form->miGoInvalid})
        EXPECT_FALSE(item->Enabled()) << item->Name().str();
    EXPECT_FALSE(form->btnEdit->Enabled());
    // The edit key does nothing; the edit itself refuses it too (for a
    // caller other than the greyed command), and so does the server.
    user.Press(VK_F7);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Head()->State(), dsBrowse);
    EXPECT_FALSE(form->DoEdit());
    EXPECT_EQ(form->FFormState, 0);

    // Nothing to show while the job waits; the button now offers its menu,
    // whose send is greyed, and the send behind it refuses a second one.
    user.Answer(mbOK, "无签核信息");
    ASSERT_TRUE(user.ChooseFromTool("btnMarlith", "查看Marlith签核状况"));
    ScriptedUser().AnswerMessage(mbOK, GB("签核队列"));
    EXPECT_FALSE(form->SendForSignOff(3));

    // The contact approves and names the next approver: in the workflow,
    // still locked, and the status grid lists the steps.
    Decide("viewer", "Y", "admin");
    EXPECT_EQ(Status(), "1");
    ASSERT_TRUE(form->SetCondition(Head(), "QMSTA.TA002 = '20240002'", ""));
    form->UpdateCommands();
    EXPECT_FALSE(form->miEdit->Enabled());
    int steps = 0;
    AnsiString recipient;
    ScriptedUser().ActOnForm<TfrmMLInfo>([&](TfrmMLInfo* dlg) {
        steps = dlg->StringGrid1->RowCount() - 1;
        recipient = dlg->StringGrid1->Cells(7, 1);
        EXPECT_EQ(dlg->StringGrid1->Cells(0, 1), "1");
        ScriptedUser().Click(dlg->btnOK);
    });
    ASSERT_TRUE(user.ChooseFromTool("btnMarlith", "查看Marlith签核状况"));
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(recipient, "viewer");
}

// The report program itself draws the document's pages; the send carries
// them.
TEST_P(SignOffFormTest, TheSendCarriesThePicturesTheReportProgramDrew)
{
    workcenter::RegisterReportProgram();
    Start();
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* dlg) { ScriptedUser().Click(dlg->btnOK); });
    ScriptedUser().ActOnForm<TfrmSetMLINFO>([this](TfrmSetMLINFO*) {
        user.TypeOver("ed02", "viewer");
        user.Click("btnOK");
    });
    ScriptedUser().AnswerMessage(mbOK);
    ASSERT_TRUE(user.Click("btnMarlith"));
    const std::string payload =
        Value("SELECT ML006 FROM MLJOBQUE WHERE ML001 = 'DEMO' AND ML003 = '3401||20240002||0001||0001||0001'");
    const std::size_t at = payload.find("ImageSizes=");
    ASSERT_NE(at, std::string::npos) << payload;
    // One page of a few kilobytes at least: a drawn page, not an empty file.
    const std::string sizes = payload.substr(at + 11, payload.find('\n', at) - at - 11);
    EXPECT_EQ(sizes.find(';'), std::string::npos) << sizes;
    EXPECT_GT(std::stol(sizes), 1000) << sizes;
    EXPECT_EQ(Status(), "S");
}

// An un-confirm sent for sign-off locks the confirmed document on the
// server in the step that queues it: the form shows the stored lock with
// nothing left to save, and a second session cannot un-confirm it while
// the job waits.
TEST_P(SignOffFormTest, AnUnconfirmSentForSignOffIsLockedOnTheServerAgainstASecondSession)
{
    Execute("UPDATE QMSTA SET TA021 = '0' WHERE COMPANY = 'DEMO' AND TA002 = '20240001'");
    workcenter::RegisterWorkProgram("KWAR63", [&](const workcenter::TWorkLaunch& launch, Variant&) {
        const Variant mode = launch.Mode;
        const Variant args = mode[VarArrayLowBound(mode, 1) + 2];
        std::ofstream(LocalPath(VarToStr(args[VarArrayLowBound(args, 1) + 2]) + ".GIF"), std::ios::binary) << "abc";
        return 0;
    });
    Start("admin", "20240001");
    ASSERT_EQ(Head()->FieldByName("TA014")->AsString(), "Y");
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* dlg) { ScriptedUser().Click(dlg->btnOK); });
    ScriptedUser().ActOnForm<TfrmSetMLINFO>([](TfrmSetMLINFO* dlg) { ScriptedUser().Click(dlg->btnOK); });
    ScriptedUser().AnswerMessage(mbOK);
    ASSERT_TRUE(user.ChooseFromTool("btnMarlith", "送签-取消审核"));
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();

    const std::string stored =
        Value("SELECT TA021 || '|' || CAST(FLAG AS INTEGER) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240001'");
    EXPECT_EQ(stored.substr(0, 2), "S|");
    EXPECT_EQ(Head()->FieldByName("TA021")->AsString() + "|" + Head()->FieldByName("FLAG")->AsString(), stored.c_str());
    EXPECT_EQ(Head()->ChangeCount(), 0);

    auto other = world.Reach(WayOf(GetParam()), world.TokenFor("admin"));
    const Variant answer = other.Server.OleFunction(
        "ConfirmDocument", AnsiString("DO"), VarArrayOf({"KWAT27", "UNDO", VarArrayOf({"3401", "20240001", "0001", "0001", "0001"}), ""}));
    EXPECT_FALSE(answer[0].AsBoolean());
    EXPECT_EQ(VarToStr(answer[1]), "SIGNOFF");
    EXPECT_EQ(Value("SELECT TA014 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240001'"), "Y");
}

// A void sent for sign-off locks the open document on the server as the
// un-confirm does: the form shows what was stored, and a second session's
// confirm is refused while the flow runs.
TEST_P(SignOffFormTest, AVoidSentForSignOffIsLockedOnTheServerAgainstASecondSession)
{
    workcenter::RegisterWorkProgram("KWAR63", [&](const workcenter::TWorkLaunch& launch, Variant&) {
        const Variant mode = launch.Mode;
        const Variant args = mode[VarArrayLowBound(mode, 1) + 2];
        std::ofstream(LocalPath(VarToStr(args[VarArrayLowBound(args, 1) + 2]) + ".GIF"), std::ios::binary) << "abc";
        return 0;
    });
    Start();
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* dlg) { ScriptedUser().Click(dlg->btnOK); });
    ScriptedUser().ActOnForm<TfrmSetMLINFO>([](TfrmSetMLINFO* dlg) { ScriptedUser().Click(dlg->btnOK); });
    ScriptedUser().AnswerMessage(mbOK);
    ASSERT_TRUE(user.ChooseFromTool("btnMarlith", "送签-作废"));
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();

    const std::string stored =
        Value("SELECT TA021 || '|' || CAST(FLAG AS INTEGER) || '|' || TA014 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    EXPECT_EQ(stored.substr(0, 2), "S|");
    EXPECT_EQ(Head()->FieldByName("TA021")->AsString() + "|" + Head()->FieldByName("FLAG")->AsString() + "|N", stored.c_str());
    EXPECT_EQ(Head()->ChangeCount(), 0);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM MLJOBQUE WHERE ML001 = 'DEMO'"), "1");

    auto other = world.Reach(WayOf(GetParam()), world.TokenFor("admin"));
    const Variant answer = other.Server.OleFunction(
        "ConfirmDocument", AnsiString("DO"), VarArrayOf({"KWAT27", "DO", VarArrayOf({"3401", "20240002", "0001", "0001", "0001"}), ""}));
    EXPECT_FALSE(answer[0].AsBoolean());
    EXPECT_EQ(VarToStr(answer[1]), "SIGNOFF");
    EXPECT_EQ(Value("SELECT TA014 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'"), "N");
}

TEST_P(SignOffFormTest, NothingIsSentWithoutTheSignOffRightOrWhenTheCheckFails)
{
    Start();
    // The user may not sign off: no send, whatever the settings allow.
    form->FCanSignOff = false;
    form->UpdateCommands();
    EXPECT_FALSE(form->miGoConfirm->Enabled());
    EXPECT_FALSE(form->SendForSignOff(3));
    // The transaction manager refuses the request (a confirmed document):
    // the check's refusal ends the send before the urgency is asked.
    // Another inspector confirmed the document after the user found it
    // unconfirmed.
    form->FCanSignOff = true;
    ASSERT_EQ(Head()->FieldByName("TA002")->AsString(), "20240002");
    ASSERT_EQ(Head()->FieldByName("TA014")->AsString(), "N");
    Execute("UPDATE QMSTA SET TA014 = 'Y' WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    form->UpdateCommands();
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* dlg) { ScriptedUser().Click(dlg->btnOK); });
    ScriptedUser().AnswerMessage(mbOK);
    // The refusal ends the command silently.
    EXPECT_THROW(user.ChooseFromTool("btnMarlith", "送签-作废"), EAbort);
    EXPECT_TRUE(Value("SELECT COUNT(*) FROM MLJOBQUE WHERE ML001 = 'DEMO'") == "0");
    EXPECT_EQ(Status(), "0");
}

TEST_P(SignOffFormTest, WhatMayBeSentFollowsTheSettingsTheStatusAndTheConfirmCode)
{
    Start();
    // The document type's own row allows only an un-confirm; the row for
    // every type allows a confirm and a void.
    const std::string sep(1, '\x03');
    auto row = [&](const char* confirm, const char* unconfirm, const char* voids, const char* cancel) {
        return AnsiString(std::string(confirm) + sep + sep + sep + sep + sep + sep + unconfirm + sep + voids + sep + cancel);
    };
    form->FSignOffDocTypes->Clear();
    form->FSignOffRows->Clear();
    form->FSignOffDocTypes->Add("****");
    form->FSignOffRows->Add(row("y", "N", "Y", "Y"));
    form->FSignOffDocTypes->Add("3401");
    form->FSignOffRows->Add(row("N", "Y", "N", "N"));
    struct TCase {
        const char* Web;
        const char* Status;
        const char* Code;
        std::uint8_t Action;
        bool Allowed;
    } cases[] = {
        {"N", "0", "N", 3, false}, // classic: the type's own row
        {"N", "3", "Y", 2, true},  {"N", "N", "Y", 2, true}, {"N", "2", "Y", 2, false},
        {"Y", "0", "N", 3, true},  // web: the row for every type
        {"Y", "2", "N", 1, true},  {"Y", "3", "N", 1, false}, {"Y", "0", "V", 0, true}, {"Y", "", "N", 3, false},
        {"Y", "S", "N", 3, false}, {"Y", "0", "Y", 3, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("web ") + c.Web + " status '" + c.Status + "' code " + c.Code + " action "
            + std::to_string(c.Action));
        form->Brokers->SetSysValue("SYS174", c.Web);
        Find(c.Status, c.Code);
        EXPECT_EQ(form->CanSendForSignOff(c.Action), c.Allowed);
    }
    // A confirm by sign-off found allowed keeps the row's mode.
    EXPECT_EQ(form->FAutoSendMode, "");
    Find("0", "N");
    EXPECT_TRUE(form->CanSendForSignOff(3));
    EXPECT_EQ(form->FAutoSendMode, "y");
    form->Brokers->SetSysValue("SYS174", "N");
}

TEST_P(SignOffFormTest, ImagesThatCannotBeMadeStopTheSendAfterASecondTry)
{
    int tries = 0;
    workcenter::RegisterWorkProgram("KWAR63", [&](const workcenter::TWorkLaunch&, Variant&) {
        ++tries;
        return 0;
    });
    Start();
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* dlg) { ScriptedUser().Click(dlg->btnOK); });
    ScriptedUser().ActOnForm<TfrmSetMLINFO>([](TfrmSetMLINFO* dlg) { ScriptedUser().Click(dlg->btnOK); });
    ScriptedUser().AnswerMessage(mbOK, GB("送签生成图片失败"));
    ASSERT_TRUE(user.Click("btnMarlith"));
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM MLJOBQUE WHERE ML001 = 'DEMO'"), "0");
    EXPECT_EQ(Status(), "0");
}

TEST_P(SignOffFormTest, TheWebModeOpensTheOpinionPageInTheBrowser)
{
    Execute("UPDATE SVRSYSVAL SET VALUE = 'Y' WHERE COMPANY_ID = 'DEMO' AND NAME = 'SYS174'");
    Execute("UPDATE QMSTA SET TA021 = '1' WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    Execute("INSERT INTO MLSME (ME001, ME002, ME003, ME004, ME005, ME006, ME007) VALUES ('KWAT27', '3401', '20240002', "
            "'0001', '0001', '0001', '<Response><ResponseContent><ContentText><Form><TargetFormID>F&amp;1</TargetFormID>"
            "<TargetSheetNo>77</TargetSheetNo></Form></ContentText></ResponseContent></Response>')");
    std::vector<std::string> opened;
    SetShellBrowserHandler([&](const AnsiString& program, const AnsiString& argument) {
        opened.push_back(program.str() + " " + argument.str());
    });
    Start();
    ASSERT_TRUE(user.ChooseFromTool("btnMarlith", "查看Marlith签核状况"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "IExplore.EXE http://127.0.0.1/signoff/opinion?company=DEMO&form=F%261&sheet=77");
}

TEST_P(SignOffFormTest, TheMessageCentreGetsTheKeyConditionAndTheKeysOneParagraphLevelEach)
{
    // A document whose number HTML would otherwise read as markup.
    Execute("DELETE FROM QMSTC WHERE TC002 = '20240002'");
    Execute("DELETE FROM QMSTB WHERE TB002 = '20240002'");
    Execute("UPDATE QMSTA SET TA002 = 'X&<''' WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    Start("admin", "X&<'");
    // No message centre yet: said so, and the form still gets out of the way.
    ScriptedUser().AnswerMessage(mbOK, GB("目标窗口没找到"));
    ASSERT_TRUE(user.ChooseFromTool("btnFlow", "消息中心"));
    EXPECT_EQ(form->WindowState(), wsMinimized);

    form->SetWindowState(wsNormal);
    menu = New<workcenter::TfrmMainMenu>(nullptr);
    ASSERT_TRUE(user.ChooseFromTool("btnFlow", "消息中心"));
    ASSERT_EQ(menu->Links().size(), 1u);
    const workcenter::TMessageLink& link = menu->Links()[0];
    EXPECT_EQ(link.CompanyID, "DEMO");
    EXPECT_EQ(link.ProgramID, "KWAT27");
    EXPECT_EQ(link.Condition, "QMSTA.TA001 = '3401' and QMSTA.TA002 = 'X&<''' and QMSTA.TA003 = '0001' and "
                              "QMSTA.TAC04 = '0001' and QMSTA.TA026 = '0001'");
    EXPECT_EQ(link.KeyValues, (std::vector<AnsiString>{"3401", "X&<'", "0001", "0001", "0001"}));
    // In the page the condition keeps its quotes and blanks; the key text
    // wraps what came before in one more paragraph per key.
    EXPECT_GT(link.Html.Pos("/query/QMSTA.TA001 = '3401' and QMSTA.TA002 = 'X&amp;<''' and QMSTA.TA003"), 0);
    auto label = [&](const char* key) { return Head()->FieldByName(key)->DisplayLabel(); };
    const AnsiString keyText = "<p><p><p><p><p>" + label("TA001") + " : 3401</p>" + label("TA002") + " : X&amp;&lt;'</p>"
        + label("TA003") + " : 0001</p>" + label("TAC04") + " : 0001</p>" + label("TA026") + " : 0001</p>";
    EXPECT_GT(link.Html.Pos("'\">" + keyText + "</font></A>"), 0) << link.Html.str();
    EXPECT_EQ(form->WindowState(), wsMinimized);
}

INSTANTIATE_TEST_SUITE_P(Ways, SignOffFormTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

// ---------------------------------------------------------------------------
// The status answer, the grid's text file and the browser's addresses

TEST(TfrmDouble, TheStatusAnswerGivesOneRowPerStepInPassAndBranchOrder)
{
    const AnsiString answer = GB(
        "<RetVal><RetInfo><ErrNum>0</ErrNum><ErrDis/></RetInfo><ApproveInfo><PassNoInfoList>"
        "<PassNoInfo><PassNo>1</PassNo><BranchInfoList>"
        "<BranchInfo><BranchNo>1</BranchNo><FlowRole>R&amp;D</FlowRole><RecTime>t1</RecTime><ApproveTime>a1</ApproveTime>"
        "<ApproveRet>同意</ApproveRet><RecPersonId>u1</RecPersonId><RecPersonName>n1</RecPersonName>"
        "<ApprovePersonId>u1</ApprovePersonId><ApprovePersonName>n1</ApprovePersonName></BranchInfo>"
        "<BranchInfo><BranchNo>2</BranchNo><FlowRole>QA</FlowRole><RecTime>t2</RecTime>"
        "<RecPersonId>u2</RecPersonId><RecPersonName>n2</RecPersonName></BranchInfo>"
        "</BranchInfoList></PassNoInfo>"
        "<PassNoInfo><PassNo>2</PassNo><BranchInfoList><BranchInfo><BranchNo>1</BranchNo><FlowRole>M</FlowRole>"
        "<RecTime>t3</RecTime><RecPersonId>u3</RecPersonId><RecPersonName>n3</RecPersonName></BranchInfo>"
        "</BranchInfoList></PassNoInfo></PassNoInfoList></ApproveInfo></RetVal>");
    TOwned<TfrmDouble> form = MakeOwned<TfrmDouble>(nullptr);
    std::vector<TSignOffStatusRow> rows;
    ASSERT_TRUE(form->ParseApproveInfo(answer, rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][2], "R&D");
    EXPECT_EQ(rows[0][5], GB("同意"));
    // A step without a decision leaves its decision empty, not the next
    // step's.
    EXPECT_EQ(rows[1][1], "2");
    EXPECT_EQ(rows[1][4], "");
    EXPECT_EQ(rows[1][6], "u2");
    EXPECT_EQ(rows[2][0], "2");
    EXPECT_EQ(rows[2][6], "u3");

    // The grid numbers them and its text file starts with the titles.
    TOwned<TfrmMLInfo> grid = MakeOwned<TfrmMLInfo>(nullptr);
    grid->SetRows(rows);
    EXPECT_EQ(grid->StringGrid1->RowCount(), 4);
    EXPECT_EQ(grid->StringGrid1->Cells(0, 3), "3");
    const std::string text = grid->GridText().str();
    EXPECT_EQ(text.rfind(GB("序号").str(), 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);

    // An error of the workflow is shown with its number and text.
    ScriptedUser().Reset();
    ScriptedUser().AnswerMessage(mbOK, "E17");
    EXPECT_FALSE(form->ParseApproveInfo("<RetVal><RetInfo><ErrNum>E17</ErrNum><ErrDis>down</ErrDis></RetInfo></RetVal>", rows));
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(ScriptedUser().Done());
    ScriptedUser().Reset();
}

TEST(TfrmMLInfo, TheSavedGridIsOpenedOnlyAsTheTextFileJustWritten)
{
    host_testing::THostFixture host;
    ForceDirectories("C:\\Tmp");
    std::vector<std::string> opened;
    SetShellOpenHandler([&](const AnsiString& f) { opened.push_back(f.str()); });
    TOwned<TfrmMLInfo> grid = MakeOwned<TfrmMLInfo>(nullptr);
    TSignOffStatusRow row;
    row[0] = "1";
    row[3] = "t1";
    grid->SetRows({row});
    grid->Show();
    ui_testing::TUser user;
    for (const char* name : {"C:\\Tmp\\steps.txt", "C:\\Tmp\\steps.bat"}) {
        ScriptedUser().ActOnForm<TFileDialogForm>([&](TFileDialogForm*) {
            user.TypeOver("edFileName", name);
            user.Click("btnOK");
        });
        ASSERT_TRUE(user.ChooseFromPopup("StringGrid1", "存成文字档"));
        EXPECT_TRUE(FileExists(name)) << name;
    }
    EXPECT_EQ(opened, std::vector<std::string>{"C:\\Tmp\\steps.txt"});
    std::ifstream in(LocalPath("C:\\Tmp\\steps.txt"), std::ios::binary);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.rfind(GB("序号").str(), 0), 0u);
    SetShellOpenHandler({});
    EXPECT_TRUE(ScriptedUser().Done());
    ScriptedUser().Reset();
}

TEST(TfrmDouble, OnlyWebAddressesReachTheBrowser)
{
    struct TCase {
        const char* Url;
        bool Web;
    } cases[] = {{"http://127.0.0.1/signoff/opinion?x=1", true}, {"HTTPS://host/page", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false}, {"http://host/a b", false}, {"http:///nohost", false},
        {"http://host/\" -new-window", false}, {"calc.exe", false}};
    std::vector<std::string> opened;
    SetShellBrowserHandler([&](const AnsiString&, const AnsiString& argument) { opened.push_back(argument.str()); });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(IsWebAddress(c.Url), c.Web);
        ShellOpenBrowser(c.Url);
    }
    SetShellBrowserHandler({});
    EXPECT_EQ(opened.size(), 2u);
}

TEST(TfrmDouble, ImageStemsStayInTheirFolder)
{
    EXPECT_EQ(TfrmDouble::SignOffImageStem("3401||2024*1||0001"), "3401-2024 1-0001");
    EXPECT_EQ(TfrmDouble::SignOffImageStem("..\\..||a/b:c?"), "_____-a_b_c_");
}

} // namespace
