// The single-table form's services over the demo database, in-process and
// through the daemon: attachments by the exact key text, links to another
// program, voucher formats with the workstation's default, saved query
// conditions, the colour filter and batch print.

#include "framework/QvQBE.h"
#include "framework/SingleCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"

#include "framework/HostedFormTesting_test.h"
#include "host/Brokers.h"
#include "host/HostTesting_test.h"
#include "host/UserDefINI.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/attachments/Attachments.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/Messages.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/dbctrls/DBCtrls.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::WayOf;

// Runs the form's services as a user would, against a demo database, once for each way of reaching
// the server. The small form adds an edit and a combo on fields of the head table and replaces
// printing with a record of what would have been printed. The fixture logs in a work center,
// builds the form on it and lets a scripted user click, point and answer. Test data has to be in
// the tables before Start when the form reads it during set-up, as with links and colour rules;
// later changes need an explicit reload.
class TfrmServicesSingle : public framework_testing::TFormUnderTest<"TfrmServicesSingle", TfrmSingle, void, TfrmServicesSingle, 640, 400> {
public:
    using inherited = TFormUnderTest;
    void Create(TComponent* owner) override
    {
        // The inherited Create comes first, because the tab page used as parent and the
        // framework's cboUDF01 exist only after it.
        inherited::Create(owner);
        edTA015 = AddControl<TDBEdit>("edTA015", tbsHead1, 8, 8, 120, 22);
        cboTA016 = Combo("cboTA016", 40);
        // The framework's own, shown as a descendant may show it.
        cboUDF01 = dynamic_cast<TwwDBComboBox*>(FindComponent("cboUDF01"));
        // Made visible so that the required-field test proves the combo is left out for its name
        // and not for being hidden.
        cboUDF01->SetVisible(true);
    }
    TwwDBComboBox* Combo(const char* name, int top)
    {
        return AddControl<TwwDBComboBox>(name, tbsHead1, 8, top, 120, 22);
    }
    void SetupForm() override
    {
        // The controls are bound before the inherited set-up because a combo without a data source
        // is passed over when required fields are collected.
        edTA015->SetDataSource(SingleModule()->dsMain);
        edTA015->SetDataField("TA015");
        cboTA016->SetDataSource(SingleModule()->dsMain);
        cboTA016->SetDataField("TA016");
        cboUDF01->SetDataSource(SingleModule()->dsMain);
        cboUDF01->SetDataField("UDF01");
        inherited::SetupForm();
    }
    // Notes the number of the current record and reports success. The batch therefore counts each
    // document as printed, and the list shows which records it moved to.
    bool DoPrint() override
    {
        Printed.push_back(SingleModule()->cdsMain->FieldByName("TA002")->AsString().str());
        return true;
    }
    TDBEdit* edTA015 = nullptr;
    TwwDBComboBox* cboTA016 = nullptr;
    TwwDBComboBox* cboUDF01 = nullptr;
    std::vector<std::string> Printed;
};

class SingleServicesTest : public framework_testing::HostedFormTest {
protected:
    void SetUp() override
    {
        HostedFormTest::SetUp();
        // A skipped base set-up leaves no world to work with, so the rest of the preparation is
        // left out.
        if (IsSkipped())
            return;
        attachments::RegisterAttachmentManager();
    }
    void TearDown() override
    {
        HostedFormTest::TearDown();
        // The form is null when a test ended before Start assigned it.
        if (form)
            form->Free();
        // Runs after every test, so the program one of them registers does not stay behind for the
        // others.
        workcenter::UnregisterWorkProgram("KWAT99");
    }
    // Makes a complete session: log in, create the form, initialize it with the demo parameters
    // and show it. A test may call it again after freeing the first form.
    TfrmServicesSingle* Start(const char* user = "admin")
    {
        // The fixture holds the work center, which has to outlive this call because the form
        // returned is hosted in it.
        centers.push_back(framework_testing::LoggedInWorkCenter(world, user));
        auto* f = framework_testing::NewHostedForm<TfrmServicesSingle>(centers.back());
        EXPECT_TRUE(f->Initialize(framework_testing::DemoStartParam(user)));
        f->Show();
        return f;
    }
    TClientDataSet* Head() const { return form->SingleModule()->cdsMain; }
    // Gives the first column of the first row as a number, so it suits queries that return at
    // least one row, such as COUNT.
    std::int64_t Rows(const std::string& sql) { return world.Db()->Query(sql).Rows[0][0].AsInt(); }
    void Execute(const std::string& sql) { world.Db()->Execute(sql); }
    TMenuItem* Item(TMenuItem* menu, const AnsiString& caption)
    {
        for (int i = 0; i < menu->Count(); ++i)
            if (menu->Items(i)->Caption() == caption)
                return menu->Items(i);
        return nullptr;
    }

    std::vector<std::shared_ptr<workcenter::TWorkCenterManager>> centers;
    TfrmServicesSingle* form = nullptr;
    ui_testing::TUser user;
};

// Checks the key text from three sides: how it is built, that lookup needs an exact match, and
// that deleting a document removes its rows and nothing else.
TEST_P(SingleServicesTest, AttachmentsAreFoundByTheExactKeyTextAndGoWithTheDeletedDocument)
{
    form = Start();
    TClientDataSet* h = Head();
    // The document that is not confirmed yet, so it may be deleted.
    ASSERT_TRUE(form->SetCondition(h, "QMSTA.TA002 = '20240002'", ""));
    AnsiString keys;
    form->JoinKeyValues("||", keys);
    // The demo program has five key fields, joined in the order of its key list. Comparing with
    // Text matches what JoinKeyValues reads.
    EXPECT_EQ(keys, h->FieldByName("TA001")->Text() + "||" + h->FieldByName("TA002")->Text() + "||"
            + h->FieldByName("TA003")->Text() + "||" + h->FieldByName("TAC04")->Text() + "||"
            + h->FieldByName("TA026")->Text());
    EXPECT_FALSE(form->HasAttachment());
    // A key text that merely starts with this one belongs to another document.
    Execute("INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo, FileName) VALUES ('KWAT27', 'DEMO', '"
        + keys.str() + "0', 1, 'other.txt')");
    // The rows were written directly to the database, so the form learns of them only through this
    // reload.
    form->LoadAttachmentKeys();
    EXPECT_FALSE(form->HasAttachment());
    Execute("INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo, FileName) VALUES ('KWAT27', 'DEMO', '"
        + keys.str() + "', 1, 'mine.txt')");
    form->LoadAttachmentKeys();
    EXPECT_TRUE(form->HasAttachment());

    // (The manager opens for the document from the program form's button:
    // the inspection program's services cases.)
    // Deleting the document deletes its attachment rows, no one else's.
    user.Answer(mbOK);
    // The answer is queued before the click because the confirmation appears while the click is
    // still being handled.
    ASSERT_TRUE(user.ClickTool("删除"));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE TA002 = '20240002'"), 0);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM ATTACH WHERE KeyValues = '" + keys.str() + "'"), 0);
    // The row whose key has an extra 0 at the end must survive, which shows that the delete
    // compares the whole key too.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM ATTACH WHERE KeyValues = '" + keys.str() + "0'"), 1);
    int at = 0;
    // The form's own list has to lose the key as well, without a reload.
    EXPECT_FALSE(form->FAttachmentKeys->Find(keys, at));
}

// Follows a link from the ADMMR row to the launched program, using a value with a quote in it to
// show that the literal is doubled on the way.
TEST_P(SingleServicesTest, ACtrlClickOnALinkColumnOpensTheTargetProgramWithItsValue)
{
    Variant launched;
    // Registered in place of a real program: it keeps the launch parameter, which is the condition
    // text the link produced.
    workcenter::RegisterWorkProgram("KWAT99", [&](const workcenter::TWorkLaunch& launch, Variant&) {
        launched = launch.Param;
        return 0;
    });
    Execute("UPDATE QMSTA SET TA015 = 'O''Neil' WHERE COMPANY = 'DEMO'");
    // MR003 is blank, so no selector field is involved and the first row is used. Sources and
    // targets are each the same name twice, the simplest shape of condition.
    Execute("INSERT INTO ADMMR (MR001, MR002, MR003, MR004, MR005, MR006, MR007, MR008, MR009, MR010, MR011) VALUES "
            "('KWAT27', '', '', 'TA015', 'TA015', 'KWAT99', 'TA040', 'TA040', '', '', 1)");
    form = Start();
    // TA015 stands in both source columns of the row but is listed once.
    EXPECT_EQ(form->FLinkFields, "TA015");
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    // The scripted user addresses grid cells by column title, so the title is taken from the field
    // and converted to UTF-8.
    const std::string remark = WideString(Head()->FieldByName("TA015")->DisplayLabel()).ToUtf8();
    // Without Ctrl the link only shows its hint, and a click follows nothing.
    ASSERT_TRUE(user.PointAtCell("gdHead", 1, remark));
    EXPECT_EQ(user.HintOf("gdHead"), "按住CTRL并单击鼠标以跟踪链接");
    EXPECT_EQ(form->gdHead->Cursor(), crDefault);
    ASSERT_TRUE(user.ClickCell("gdHead", 1, remark));
    // The earlier move came without Ctrl, so the link was not armed and the click launched
    // nothing.
    EXPECT_TRUE(launched.IsEmpty());
    // This move arms the link; the click below depends on it.
    ASSERT_TRUE(user.PointAtCell("gdHead", 1, remark, {ssCtrl}));
    EXPECT_EQ(form->gdHead->Cursor(), crHandPoint);
    ASSERT_TRUE(user.ClickCell("gdHead", 1, remark, {ssCtrl}));
    EXPECT_FALSE(form->FLinkArmed);
    // The record holds O'Neil; the condition for TA040 carries it with the quote doubled.
    EXPECT_EQ(VarToStr(launched), "TA040='O''Neil'");
}

// Calls LinkCondition directly with each combination of same and different sources and targets,
// with and without a separator, for both ways of joining text.
TEST_P(SingleServicesTest, LinkConditionsTakeEveryShapeOfDefinition)
{
    // The document found holds these values; its TA016 nothing.
    Execute("UPDATE QMSTA SET TA015 = 'AB-12345678901234567', TA040 = 'it''s', TA016 = NULL WHERE COMPANY = 'DEMO'");
    form = Start();
    TClientDataSet* h = Head();
    // Splitting AB-12345678901234567 at the dash gives parts of 2 and 17 characters, hence the
    // SUBSTRING lengths in the fourth case. Without a separator the first 15 characters remain:
    // AB-123456789012.
    struct TCase {
        const char* A;
        const char* B;
        const char* X;
        const char* Y;
        const char* Sep;
        int SQLType;
        const char* Expected;
    } cases[] = {
        {"TA040", "TA040", "TB001", "TB001", "", 0, "TB001='it''s'"},
        {"TA015", "TA040", "TB001", "TB002", "", 0, "TB001='AB-12345678901234567' and TB002='it''s'"},
        {"TA015", "TA040", "TB001", "TB001", "/", 0, "TB001='AB-12345678901234567/it''s'"},
        {"TA015", "TA015", "TB001", "TB002", "-", 0, "SUBSTRING(TB001,1,2)+'-'+SUBSTRING(TB002,1,17)='AB-12345678901234567'"},
        {"TA015", "TA015", "TB001", "TB002", "-", 1, "TB001||'-'||TB002='AB-12345678901234567'"},
        {"TA015", "TA015", "TB001", "TB002", "", 0, "TB001+TB002='AB-123456789012'"},
        {"TA015", "TA015", "TB001", "TB002", "", 1, "TB001||TB002='AB-123456789012'"},
        // A separator holding a quote stays a literal.
        {"TA040", "TA040", "TB001", "TB002", "'", 1, "TB001||''''||TB002='it''s'"},
        // Nothing to follow.
        {"TA016", "TA016", "TB001", "TB001", "", 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.A) + "/" + c.B + " -> " + c.X + "/" + c.Y + " sep '" + c.Sep + "' type "
            + std::to_string(c.SQLType));
        form->SQLType = c.SQLType;
        // The order is that of FollowLink's row. The program name in third place is a filler, as
        // LinkCondition does not read it.
        const AnsiString row[6] = {c.A, c.B, "KWAT99", c.X, c.Y, c.Sep};
        EXPECT_EQ(form->LinkCondition(h, row).str(), c.Expected);
    }
    // The cases change the form's SQLType, so it is set back before the form is taken down.
    form->SQLType = 0;
}

// Covers which formats a report offers, and how the workstation's default is set, shown in a
// second menu and taken away again.
TEST_P(SingleServicesTest, VoucherFormatsAreThoseHoldingTheReportIdAndKeepTheWorkstationDefault)
{
    // For report KWAR63 the first two rows match, the second despite its lower case and extra
    // characters. KWAR6 is shorter than the id and so cannot contain it.
    Execute("INSERT INTO WARRANT (NT001, NT002) VALUES ('KWAR63', 'B-format'), ('xkwar630', 'C-lower case'), "
            "('KWAR6', 'D-shorter id')");
    form = Start();
    // The demo program record names no report program: the form prints
    // with the inspection report.
    form->ReportID = "KWAR63";
    form->UpdateCommands();
    TMenuItem* menu = form->miVoucherFormatsPrint;
    // Setting the default asks first; declining changes nothing.
    user.Answer(mbCancel, "B-format");
    ASSERT_TRUE(user.ChooseFromTool("打印", "凭证格式|B-format"));
    // Two inserted formats and the demo data's own one, sorted by name.
    ASSERT_EQ(menu->Count(), 3);
    EXPECT_EQ(menu->Items(0)->Caption(), "B-format");
    EXPECT_EQ(menu->Items(2)->Caption(), GB("标准格式"));
    EXPECT_FALSE(menu->Items(0)->Checked());

    // OK writes it for this workstation.
    user.Answer(mbOK, "B-format");
    ASSERT_TRUE(user.ChooseFromTool("打印", "凭证格式|B-format"));
    EXPECT_TRUE(menu->Items(0)->Checked());
    AnsiString key;
    form->GetFormatKeyValue(key);
    {
        TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
        // Read through a new settings object, so the value comes from what was stored and not from
        // the menu's mark.
        EXPECT_EQ(defs->GetFormat("KWAR63", key), "B-format");
    }
    form->LoadVoucherFormats(form->miVoucherFormats, true);
    // The second menu is filled separately and finds the mark through the stored default alone.
    EXPECT_TRUE(form->miVoucherFormats->Items(0)->Checked());
    // Declining changes nothing; OK on a marked format takes the default away.
    user.Answer(mbCancel);
    ASSERT_TRUE(user.ChooseFromTool("打印", "凭证格式|B-format"));
    EXPECT_TRUE(menu->Items(0)->Checked());
    user.Answer(mbOK);
    ASSERT_TRUE(user.ChooseFromTool("打印", "凭证格式|B-format"));
    EXPECT_FALSE(menu->Items(0)->Checked());
    {
        TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
        // Once the default is deleted, the settings answer with the constant that stands for no
        // format.
        EXPECT_EQ(defs->GetFormat("KWAR63", key), kNoVoucherFormat);
    }

    // The formats of a report: those whose NT001 holds its id, whatever
    // the case; a report without formats offers one disabled item.
    struct Case {
        const char* report;
        std::vector<std::string> formats;
    } cases[] = {
        {"KWAR63", {"B-format", "C-lower case", "标准格式"}},
        {"kwar6", {"B-format", "C-lower case", "D-shorter id", "标准格式"}},
        {"KWAR64", {"<无格式>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        form->ReportID = c.report;
        // Reload is needed here because the menu still holds the formats of the previous report.
        form->LoadVoucherFormats(menu, true);
        std::vector<std::string> shown;
        // Captions are in code page 936 and the expected texts in UTF-8, so they are converted
        // before comparing.
        for (int i = 0; i < menu->Count(); ++i)
            shown.push_back(AnsiToUtf8(menu->Items(i)->Caption(), 936));
        EXPECT_EQ(shown, c.formats);
        EXPECT_EQ(menu->Items(0)->Enabled(), c.formats[0] != "<无格式>");
    }
}

// Saves a condition in the query dialog and then runs it from the menu, which shows that saving
// alone refreshes the button.
TEST_P(SingleServicesTest, ASavedConditionRunsFromTheQueryButtonsMenu)
{
    form = Start();
    // With no saved condition the button has no menu.
    EXPECT_EQ(form->btnQuery->Style(), tbsButton);
    const std::string number = Head()->FieldByName("TA002")->AsString().str();
    // The condition typed on the query's advanced page and saved by name.
    user.OnDialog("TQBEForm", [&] {
        ASSERT_TRUE(user.ClickTab("ExtPageControl1", "高级设置"));
        ASSERT_TRUE(user.Pick("cboField", "TA002"));
        ASSERT_TRUE(user.Pick("CbOperator", "等于"));
        user.TypeOver("cboValue", number);
        user.Click("BbAssign");
        // The name dialog opens from within the Insert click, so its script has to be in place
        // before that click.
        user.OnDialog("TfrmDocuCondition", [&] {
            user.TypeOver("edConName", "mine");
            user.Click("btnOk");
        });
        user.Click("btnInsert");
        // Cancel leaves the dialog without running the query; the menu is nevertheless filled,
        // because the saved schemes changed.
        user.Click("BBCancel");
    });
    ASSERT_TRUE(user.ClickTool("查询"));
    // Confirms that each scripted dialog step was used; a leftover step would mean a dialog did
    // not appear.
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
    ASSERT_EQ(form->mnCondition->Items()->Count(), 1);
    EXPECT_EQ(form->btnQuery->Style(), tbsDropDown);
    TMenuItem* item = form->mnCondition->Items()->Items(0);
    EXPECT_EQ(item->Name(), "mnu0");
    EXPECT_EQ(item->Caption(), "mine");
    ASSERT_TRUE(user.ChooseFromTool("查询", "mine"));
    TClientDataSet* h = Head();
    ASSERT_FALSE(h->IsEmpty());
    // Every row found has the saved number, so the condition and not the earlier query decided the
    // result.
    for (h->First(); !h->Eof(); h->Next())
        EXPECT_EQ(h->FieldByName("TA002")->AsString().str(), number);
    EXPECT_EQ(form->pgHead->ActivePage(), form->tbsBrowse);
}

// The button stays hidden although the program has rules, until colour management is on and the
// filter is set up again.
TEST_P(SingleServicesTest, TheColourButtonOffersTheHeadGridsConditionsWhileColourRulesAreOn)
{
    // Rules already present for the program are removed, so the menu holds just the one condition
    // inserted here.
    Execute("DELETE FROM ADMNH WHERE NH001 = 'KWAT27'");
    Execute("INSERT INTO ADMNH (NH001, NH002, NH003) VALUES ('KWAT27', '', '<colormanager><head>"
            "<component name=\"gdHead\" enable=\"Y\"><condition value=\"QMSTA.TA001 = ''3401''\" colorx=\"255\" msg=\"A\"/>"
            "</component></head></colormanager>')");
    form = Start();
    EXPECT_FALSE(form->FColorButton->Visible());
    // Changing the flag does not by itself alter the button; SetupColorFilter has to run
    // afterwards.
    form->FColorManage = true;
    form->SetupColorFilter();
    EXPECT_TRUE(form->FColorButton->Visible());
    EXPECT_EQ(form->FColorButton->DropdownMenu(), form->pmColorCondition);
    ASSERT_EQ(form->pmColorCondition->Items()->Count(), 1);
    EXPECT_EQ(form->pmColorCondition->Items()->Items(0)->Caption(), "A");
}

// Shows that the filter is added to the user's own query, leaves that query's text alone and has
// one condition active at a time.
TEST_P(SingleServicesTest, TheColourFilterNarrowsTheUsersQueryAndSelectsOneCondition)
{
    // The user's colour rules are on, and the program's rules hold a
    // switched-off component besides the head grid's two conditions.
    world.Db()->Execute("INSERT INTO SVRUSERDEF (COMPANY_ID, USER_ID, SCOPE, SECTION, CONTENT) VALUES (?, ?, ?, ?, ?)",
        {"DEMO", "admin", appserver::kAllPrograms, "InputSettings003",
            "<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>"});
    Execute("DELETE FROM ADMNH WHERE NH001 = 'KWAT27'");
    // The rules are passed as a parameter, so the quotes inside them need no doubling as they do
    // in the test above.
    world.Db()->Execute("INSERT INTO ADMNH (NH001, NH002, NH003) VALUES ('KWAT27', '', ?)",
        {"<colormanager><head><component name=\"gdHead\" enable=\"Y\">"
         "<condition value=\"QMSTA.TA001 = '3401'\" colorx=\"255\" bkcolor=\"65535\" msg=\"type 3401\"/>"
         "<condition value=\"QMSTA.TA015 = 'a$$b'\" colorx=\"0\" msg=\"marked\"/>"
         "</component><component name=\"gdHead\" enable=\"N\"><condition value=\"1=2\"/></component></head></colormanager>"});
    form = Start();
    TClientDataSet* h = Head();
    const std::int64_t all = Rows("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA001 = '3401'");
    // More than one match is needed; otherwise the narrowed result of one row could not be told
    // from the whole.
    ASSERT_GT(all, 1);
    const AnsiString number = h->FieldByName("TA002")->AsString();
    // The rules hold three conditions, but the one under the component with enable N is not
    // offered.
    ASSERT_EQ(form->FColorFilterConditions.size(), 2u);
    ASSERT_EQ(form->pmColorCondition->Items()->Count(), 2);
    TMenuItem* first = form->pmColorCondition->Items()->Items(0);
    EXPECT_EQ(first->Name(), "mnuColor0");
    EXPECT_EQ(first->Caption(), "type 3401");

    // The user's own query holds the filter's text; the filter still
    // narrows it instead of replacing it.
    const AnsiString mine = " ( QMSTA.TA001 = '3401' ) and QMSTA.TA002 = '" + number + "'";
    ASSERT_TRUE(form->SetCondition(h, mine, ""));
    ASSERT_TRUE(user.ChooseFromTool("颜色筛选", "type 3401"));
    // The number in the user's query limits the result to one document. If the filter had replaced
    // the query, all rows of type 3401 would appear.
    EXPECT_EQ(h->RecordCount(), 1);
    // FWhere keeps the user's query without the filter, so the next filter starts from that query
    // again.
    EXPECT_EQ(form->FWhere, mine);

    // Back to a broad query: the filter shows the matching part of it.
    ASSERT_TRUE(form->SetCondition(h, "QMSTA.TA001 = '3401'", ""));
    ASSERT_TRUE(user.ChooseFromTool("颜色筛选", "type 3401"));
    EXPECT_EQ(h->RecordCount(), all);
    // A "$$" inside a literal is data: no row holds "a$$b".
    ASSERT_TRUE(user.ChooseFromTool("颜色筛选", "marked"));
    // Choosing the second condition clears the first; the two are not combined.
    EXPECT_TRUE(form->FColorFilterConditions[1].Checked);
    EXPECT_FALSE(form->FColorFilterConditions[0].Checked);
    EXPECT_TRUE(h->IsEmpty());
    EXPECT_EQ(form->FWhere, "QMSTA.TA001 = '3401'");
}

// Selects all rows through the menu and prints them as one batch, counting the calls to the form's
// own DoPrint.
TEST_P(SingleServicesTest, BatchPrintPrintsEachSelectedRowAndClearsTheSelection)
{
    form = Start();
    form->ReportID = "KWAR63";
    form->UpdateCommands();
    ASSERT_TRUE(user.ChooseMenu("整批处理(P)|全选"));
    const int n = form->gdHead->SelectedRows()->Count();
    // Select all covers the rows fetched so far, which is what RecordCount gives.
    ASSERT_EQ(n, Head()->RecordCount());
    // One summary, not a box a document.
    ScriptedUser().AnswerMessage(mbOK, Format(GB("整批打印完成：已打印 %d 张，失败 0 张"), {n}));
    ASSERT_TRUE(user.ChooseMenu("整批处理(P)|整批打印"));
    EXPECT_EQ(static_cast<int>(form->Printed.size()), n);
    // The batch clears the selection, so choosing print again does not repeat the same documents.
    EXPECT_EQ(form->gdHead->SelectedRows()->Count(), 0);
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
}

// Starts the form twice, first with the default configuration and then with code page 950, and
// compares the required fields.
TEST_P(SingleServicesTest, HeadCombosAreRequiredOutsideASimplifiedChineseInterface)
{
    form = Start();
    // Pos answers 0 for text that does not occur, so this says the combo's field is not required.
    EXPECT_EQ(form->FRequiredFields.Pos("TA016"), 0);
    form->Free();
    // Set to null so that TearDown does not free the form a second time if the test ends before
    // the next Start.
    form = nullptr;
    // The configuration has to be written before the second Start, which logs in and sets up a new
    // form under it.
    framework_testing::WriteClientConfiguration(host, world, WayOf(GetParam()), "950");
    form = Start();
    EXPECT_GT(form->FRequiredFields.Pos("cdsMain:TA016"), 0) << form->FRequiredFields.str();
    // The user-defined fields' combos keep their own rules.
    EXPECT_EQ(form->FRequiredFields.Pos("UDF01"), 0);
}

// Runs each test above once for every server parameter, so the same expectations hold in-process
// and through the daemon.
INSTANTIATE_TEST_SUITE_P(Ways, SingleServicesTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

} // namespace
