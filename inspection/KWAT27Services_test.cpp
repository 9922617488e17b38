// The form services on the inspection form over the demo database, in-process
// and through the daemon: attachments through the attachment button, the
// colour rules painting the grids (by the raster back end's pixels) and the
// colour filter through the colour button, a user-defined body field
// computed as its input changes, a document sent for sign-off and locked,
// and the message centre's link with the document's escaped key values.

#include "inspection/KWAT27CF.h"

#include "framework/QVConfirmDate.h"
#include "framework/QvColorQBE.h"
#include "framework/SetMLINFO.h"
#include "framework/libColormanage.h"

#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"

#include "inspection/InspectionProgramTesting_test.h"

#include "framework/HostedFormTesting_test.h"
#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/attachments/Attachments.h"
#include "outside/txmanager/TxnManager.h"
#include "outside/workcenter/MessageCentre.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/display/Display.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::WayOf;

class InspectionServicesTest : public inspection_testing::InspectionProgramTest {
public:
    InspectionServicesTest() { now = EncodeDate(2024, 1, 20); }

protected:
    void SetUp() override
    {
        InspectionProgramTest::SetUp();
        if (IsSkipped())
            return;
        attachments::RegisterAttachmentManager();
    }
    void TearDown() override
    {
        InspectionProgramTest::TearDown();
        form = nullptr;
        if (menu)
            menu->Free();
        workcenter::UnregisterWorkProgram("KWAR63");
    }
    void Execute(const std::string& sql) { world.Db()->Execute(sql); }
    std::string Value(const std::string& sql)
    {
        appserver::SqlResult r = world.Db()->Query(sql);
        return r.Empty() ? std::string() : r.Rows[0][0].AsText();
    }
    // The user's colour rule option, before the form starts.
    void ColourRulesOn()
    {
        world.Db()->Execute("INSERT INTO SVRUSERDEF (COMPANY_ID, USER_ID, SCOPE, SECTION, CONTENT) VALUES (?, ?, ?, ?, ?)",
            {"DEMO", "admin", appserver::kAllPrograms, "InputSettings003",
                "<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>"});
    }
    void GoTo(const char* number)
    {
        ASSERT_TRUE(form->SetCondition(head, "QMSTA.TA002 = " + QuotedStr(GB(number)), ""));
        ASSERT_EQ(head->RecordCount(), 1);
        form->UpdateCommands();
    }

    workcenter::TfrmMainMenu* menu = nullptr;
};

TEST_P(InspectionServicesTest, TheAttachmentButtonOpensTheManagerAndItsImageFollowsTheDocumentsFiles)
{
    Start();
    form->Show();
    GoTo("20240002");
    EXPECT_EQ(form->btnAttach->ImageIndex(), 16);
    ASSERT_TRUE(form->btnAttach->Enabled());
    AnsiString keys;
    form->JoinKeyValues("||", keys);
    // The manager opens for this document; a file is attached meanwhile.
    ScriptedUser().ActOnForm<attachments::TfrmAttachments>([&](attachments::TfrmAttachments*) {
        EXPECT_TRUE(user.Enabled("btnAdd"));
        Execute("INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo, FileName) VALUES ('KWAT27', 'DEMO', '"
            + keys.str() + "', 1, 'report.txt')");
        user.Click("btnClose");
    });
    ASSERT_TRUE(user.Click("btnAttach"));
    EXPECT_EQ(form->btnAttach->ImageIndex(), 17);
    // Another document has none.
    GoTo("20240001");
    EXPECT_EQ(form->btnAttach->ImageIndex(), 16);
}

TEST_P(InspectionServicesTest, AViewerOpensTheAttachmentsWithoutAddingOrDeleting)
{
    Start("viewer");
    form->Show();
    GoTo("20240002");
    bool opened = false;
    ScriptedUser().ActOnForm<attachments::TfrmAttachments>([&](attachments::TfrmAttachments*) {
        opened = true;
        EXPECT_FALSE(user.Enabled("btnAdd"));
        EXPECT_FALSE(user.Enabled("btnDelete"));
        user.Click("btnClose");
    });
    ASSERT_TRUE(user.Click("btnAttach"));
    EXPECT_TRUE(opened);
}

TEST_P(InspectionServicesTest, TheColourRulesPaintTheRejectedRowsAndTheFailedItemsRowWithLinksUnderThem)
{
    InitDisplay();
    ColourRulesOn();
    // The body's item links to another program.
    Execute("INSERT INTO ADMMR (MR001, MR002, MR003, MR004, MR005, MR006, MR007, MR008, MR009, MR010, MR011) VALUES "
            "('KWAT27', '', '', 'TB004', 'TB004', 'KWAT99', 'MQ001', 'MQ001', '', '', 1)");
    Start();
    form->Show();
    ASSERT_TRUE(form->FColorComponents);
    const TColor rejected = 0x00C0C0FF, failedItem = 0x00C0FFFF;
    form->pgHead->SetActivePage(form->tbsBrowse);
    TOwned<TBitmap> picture = MakeOwned<TBitmap>();
    RenderToBitmap(form->gdHead, picture.get());
    const int col = framework_testing::GridColumnOf(form->gdHead, "TA002");
    int painted = 0;
    for (int row = 1; row <= head->RecordCount(); ++row) {
        head->SetRecNo(row);
        SCOPED_TRACE(head->FieldByName("TA002")->AsString().str());
        const TColor cell = framework_testing::GridCellPixel(picture.get(), form->gdHead, col, row);
        if (head->FieldByName("TA011")->AsString() == "3") {
            EXPECT_EQ(cell, rejected);
            ++painted;
        } else {
            EXPECT_NE(cell, rejected);
        }
    }
    EXPECT_GT(painted, 0);

    // The body of the rejected document: its failed item's row.
    GoTo("20240002");
    ASSERT_TRUE(body->Locate("TB010", "N", {}));
    const int failedRow = body->RecNo();
    RenderToBitmap(form->gdBody1, picture.get());
    const int item = framework_testing::GridColumnOf(form->gdBody1, "TB004");
    for (int row = 1; row <= body->RecordCount(); ++row) {
        body->SetRecNo(row);
        const TColor cell = framework_testing::GridCellPixel(picture.get(), form->gdBody1, item, row);
        if (row == failedRow)
            EXPECT_EQ(cell, failedItem);
        else
            EXPECT_NE(cell, failedItem);
    }

    // A link field of the body is drawn blue and underlined, and the rule
    // still gives its row's background.
    const ui_testing::TPaintedCell link = user.PaintedCell("gdBody1", failedRow, "检验编号");
    EXPECT_EQ(link.Text, "Q005");
    EXPECT_EQ(link.TextColor, clBlue);
    EXPECT_TRUE(link.TextStyle.Contains(fsUnderline));
    EXPECT_EQ(link.Background, failedItem);
}

TEST_P(InspectionServicesTest, TheColourButtonFiltersByTheConditionsChosenInItsDialogAndCanSwitchTheRulesOff)
{
    ColourRulesOn();
    Start();
    form->Show();
    ASSERT_TRUE(form->FColorQBEForm);
    ASSERT_TRUE(form->FColorButton->Visible());
    const std::int64_t all = head->RecordCount();
    user.OnDialog("TColorQBEForm", [&] {
        user.Click("chkColor0");
        user.Click("BBOK");
    });
    ASSERT_TRUE(user.ClickTool("颜色筛选"));
    ASSERT_FALSE(head->IsEmpty());
    EXPECT_LT(head->RecordCount(), all);
    for (head->First(); !head->Eof(); head->Next())
        EXPECT_EQ(head->FieldByName("TA011")->AsString(), "3");
    EXPECT_TRUE(form->FColorFilterConditions[0].Checked);
    EXPECT_EQ(form->pgHead->ActivePage(), form->tbsBrowse);

    // Cancel changes nothing; the rules switched off in the options end
    // the rules, and the next query is no longer filtered.
    user.OnDialog("TColorQBEForm", [&] { user.Click("BBCancel"); });
    ASSERT_TRUE(user.ClickTool("颜色筛选"));
    EXPECT_TRUE(form->FColorManage);
    EXPECT_TRUE(user.Showing("btnColorQuery"));
    user.OnDialog("TfrmOptions", [&] {
        user.Click("chkColorManage");
        user.Click("btnOK");
    });
    ASSERT_TRUE(user.ChooseMenu("工具(T)|选项(O)"));
    EXPECT_FALSE(form->FColorManage);
    EXPECT_FALSE(user.Showing("btnColorQuery"));
    user.OnDialog("TQBEForm", [&] { user.Click("BBOK"); });
    ASSERT_TRUE(user.ClickTool("查询"));
    EXPECT_EQ(head->RecordCount(), all);
}

TEST_P(InspectionServicesTest, AUserDefinedBodyFieldComputesFromItsInput)
{
    Start();
    form->Show();
    // A query opens the body again with new field objects: the definitions
    // follow them.
    GoTo("20240002");
    user.Press(VK_F7);
    ASSERT_EQ(user.StatusPanel("Status", 0), "更改") << user.Trace();
    ASSERT_TRUE(user.ClickTab("TabSet1", "计数"));
    ASSERT_EQ(user.Cell("gdBody1", 1, "检验编号"), "Q005");
    ASSERT_TRUE(user.ClickCell("gdBody1", 1, "不良数量"));
    user.Type("7");
    // Leaving the grid hands the typed count to the row, still being
    // edited; the field is not one of the grid's columns.
    ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
    ASSERT_TRUE(user.Click("edTA015"));
    EXPECT_EQ(body->State(), dsEdit);
    EXPECT_EQ(body->FieldByName("UDF51")->AsString(), "43");
    // The row is posted by the save while the body grid does not hold the
    // focus: the save's checks focus the grid, whose entry must not post the
    // row again from inside its own post.
    // The demo document inspects more than its arrival holds, so the save
    // stops at that check, after the row was posted.
    user.Answer(mbOK, "检验数量（含留样）超过到货数量");
    user.Press(VK_F12);
    EXPECT_EQ(user.StatusPanel("Status", 0), "更改") << user.Trace();
    EXPECT_EQ(body->State(), dsBrowse);
    EXPECT_EQ(body->FieldByName("UDF51")->AsString(), "43");
    EXPECT_EQ(user.Cell("gdBody1", 1, "不良数量"), "7.000");
    user.Answer(mbOK, "是否放弃修改");
    ASSERT_TRUE(user.ClickTool("取消"));
    EXPECT_EQ(user.StatusPanel("Status", 0), "浏览") << user.Trace();
}

TEST_P(InspectionServicesTest, ADocumentSentForSignOffShowsItsStatusAndCannotBeEditedWhileLocked)
{
    Execute("UPDATE SVRSYSVAL SET VALUE = 'Y' WHERE COMPANY_ID = 'DEMO' AND NAME = 'SYS060'");
    Execute("UPDATE QMSTA SET TA021 = '0' WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    workcenter::RegisterWorkProgram("KWAR63", [&](const workcenter::TWorkLaunch& launch, Variant&) {
        const Variant mode = launch.Mode;
        const Variant args = mode[VarArrayLowBound(mode, 1) + 2];
        const AnsiString written = VarToStr(args[VarArrayLowBound(args, 1) + 2]);
        std::ofstream(LocalPath(written + ".GIF"), std::ios::binary) << "abc";
        return 0;
    });
    Start();
    form->Show();
    form->Brokers->ProgramFlags = "N";
    form->Brokers->ProgramItem6 = "N";
    form->ReportID = "KWAR63";
    form->SetupSignOff();
    GoTo("20240002");
    ASSERT_TRUE(form->btnMarlith->Visible());
    ASSERT_TRUE(form->btnMarlith->Enabled());
    // The inspection form's own check before a confirm: the document's
    // supplier is suspended, and the inspector goes on.
    user.Answer(mbOK, "供应商已暂停交易");
    user.OnDialog("TQVConfirmDateForm", [&] { user.Click("btnOK"); });
    user.OnDialog("TfrmSetMLINFO", [&] {
        ASSERT_TRUE(user.TypeOver("ed02", "viewer"));
        user.Click("btnOK");
    });
    user.Answer(mbOK);
    ASSERT_TRUE(user.Click("btnMarlith"));
    EXPECT_EQ(Value("SELECT TA021 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'"), "S");
    EXPECT_EQ(head->FieldByName("TA021")->AsString(), "S");
    for (TMenuItem* item : {form->miEdit, form->miDelete, form->miGoConfirm})
        EXPECT_FALSE(item->Enabled()) << item->Name().str();
    EXPECT_FALSE(form->btnEdit->Enabled());
    // The edit key does nothing, and the edit behind it refuses too.
    user.Press(VK_F7);
    EXPECT_EQ(user.StatusPanel("Status", 0), "浏览");
    EXPECT_FALSE(form->DoEdit());
    EXPECT_EQ(form->FFormState, 0);
}

TEST_P(InspectionServicesTest, TheMessageCentreGetsTheDocumentByItsKeyCondition)
{
    Execute("DELETE FROM QMSTC WHERE TC002 = '20240002'");
    Execute("DELETE FROM QMSTB WHERE TB002 = '20240002'");
    Execute("UPDATE QMSTA SET TA002 = 'X&<''' WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    Start();
    form->Show();
    GoTo("X&<'");
    menu = New<workcenter::TfrmMainMenu>(nullptr);
    ASSERT_TRUE(user.ChooseFromTool("btnFlow", "消息中心"));
    ASSERT_EQ(menu->Links().size(), 1u);
    const workcenter::TMessageLink& link = menu->Links()[0];
    EXPECT_EQ(link.ProgramID, "KWAT27");
    EXPECT_EQ(link.KeyValues, (std::vector<AnsiString>{"3401", "X&<'", "0001", "0001", "0001"}));
    // What a host reads: the condition in the link, the keys' names and
    // values in nested paragraphs, escaped only where HTML needs it.
    EXPECT_EQ(AnsiToUtf8(link.Html, 936),
        "<font size=\"2\"><p>&nbsp</p> <A href=\"pxtl://Korvel/DEMO/KWAT27/query/QMSTA.TA001 = '3401' and "
        "QMSTA.TA002 = 'X&amp;<''' and QMSTA.TA003 = '0001' and QMSTA.TAC04 = '0001' and QMSTA.TA026 = '0001'\">"
        "<p><p><p><p><p>到货单别 : 3401</p>到货单号 : X&amp;&lt;'</p>到货序号 : 0001</p>到货检验批次 : 0001</p>次数 : 0001</p>"
        "</font></A>");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, InspectionServicesTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

} // namespace
