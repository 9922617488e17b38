// The inspection form over the demo database, in-process and through the
// daemon, on SQLite and PostgreSQL: its set-up by the company's options,
// the command enabling, the look-ups, the save checks, the decisive-item
// judgement, the supplier warning, the re-inspection copy and the
// measured-results program; and the inspector's whole walk through real
// keys and clicks.

#include "inspection/KWAT27CF.h"

#include "inspection/KWAT27DF.h"
#include "inspection/KWAT27FF.h"
#include "inspection/KWAT27Walk.h"

#include "inspection/InspectionProgramTesting_test.h"

#include "framework/HostedFormTesting_test.h"
#include "framework/QVConfirmDate.h"
#include "framework/QvQBE.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/FDbChkBox.h"
#include "controls/QvzEdit.h"

#include "host/Brokers.h"
#include "host/HostTesting_test.h"
#include "host/LibVCLs.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/txmanager/TxnManager.h"
#include "outside/workcenter/LookupWindow.h"
#include "outside/workcenter/MeasuredResultsProgram.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/display/Display.h"
#include "platform/display/PictureTesting_test.h"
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

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// fontconfig keeps a cache for the life of the process (the pictures load
// fonts) that the leak checker would report; it is the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::WayOf;
using workcenter::TfrmLookup;

class InspectionFormTest : public inspection_testing::InspectionProgramTest {
public:
    InspectionFormTest() { now = EncodeDate(2024, 1, 20); }
    TField* H(const char* name) { return head->FieldByName(name); }
    TField* B(const char* name) { return body->FieldByName(name); }

protected:
    void ReinspectionMode(const char* mode) { world.Db()->Execute("UPDATE QMSMA SET MA011 = ?", {mode}); }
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
        ScriptedUser().ActOnForm<TfrmLookup>([this, filter](TfrmLookup*) {
            ASSERT_TRUE(user.TypeOver("edFilter", filter));
            user.Press(VK_RETURN);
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
    // A click on the tab of the head page that holds the control.
    void ShowPageOf(TControl* control)
    {
        auto* page = dynamic_cast<TTabSheet*>(control->Parent());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(user.ClickTab("pgHead", ui_testing::detail::Shown(page->Caption())));
        ASSERT_EQ(form->pgHead->ActivePage(), page);
    }
    // Escape leaves the adding or the change; OK answers the question
    // whether what was typed is thrown away, when there is something.
    void CancelEdits(bool typed = true)
    {
        if (typed)
            user.Answer(mbOK);
        user.Press(VK_ESCAPE);
        EXPECT_EQ(form->FFormState, 0);
    }
    // Types Text into the selected cell and leaves it with Enter.
    void TypeInCell(const char* text)
    {
        ScriptedUser().TypeText(text);
        ScriptedUser().PressKey(VK_RETURN);
    }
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

// Without managed locations a warehouse takes the placeholder location,
// which is checked against the warehouse's locations like any code.
TEST_P(InspectionFormTest, WithoutManagedLocationsAWarehouseNeedsItsPlaceholderLocation)
{
    SysValue("SYS093", "N");
    // The default retained-sample warehouse has the placeholder; W02 not yet.
    world.Db()->Execute("INSERT INTO CMSNI (NI001, NI002, NI003) VALUES ('W09', '##########', '')");
    Start();
    form->Show();
    form->FIsKeepOnAdd = false;
    AddFromArrival("P1001");
    ASSERT_EQ(H("TA003")->AsString(), "0001");
    EXPECT_EQ(H("TA036")->AsString(), "W09");
    EXPECT_EQ(H("TA037")->AsString(), "##########");
    EXPECT_FALSE(form->edTA037->Visible());
    auto typeWarehouse = [&](const char* code) {
        ShowPageOf(form->edTA036);
        ASSERT_TRUE(user.Click("edTA036"));
        ScriptedUser().PressKey(VK_HOME);
        ScriptedUser().PressKey(VK_END, {ssShift});
        ScriptedUser().TypeText(code);
        ScriptedUser().PressKey(VK_TAB);
    };
    ScriptedUser().Reset();
    ScriptedUser().AnswerMessage(mbOK);
    typeWarehouse("W02");
    EXPECT_TRUE(ScriptedUser().Done());
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u) << ScriptedUser().Trace();
    EXPECT_NE(LastMessage().find(GB("留样库位：代码不存在").str()), std::string::npos) << LastMessage();
    EXPECT_EQ(H("TA036")->AsString(), "W09");
    EXPECT_EQ(H("TA037")->AsString(), "##########");

    world.Db()->Execute("INSERT INTO CMSNI (NI001, NI002, NI003) VALUES ('W02', '##########', '')");
    ScriptedUser().Reset();
    typeWarehouse("W02");
    EXPECT_EQ(ScriptedUser().Trace(), "");
    EXPECT_EQ(H("TA036")->AsString(), "W02");
    EXPECT_EQ(H("TA037")->AsString(), "##########");
    CancelEdits();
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
    // Nothing was typed: Escape asks nothing.
    CancelEdits(false);
    EXPECT_FALSE(form->btnCopy->Enabled());
}

// Each refused save shows its one message, applies nothing and leaves the
// head in edit for the user to correct.
TEST_P(InspectionFormTest, ASaveIsRefusedWithTheMessageOfTheFirstCheckThatFails)
{
    using Prepare = std::function<void(InspectionFormTest&)>;
    auto set = [](const char* name, const char* value) {
        return [name, value](InspectionFormTest& t) { SetFieldTextNoValidate(t.H(name), GB(value)); };
    };
    auto both = [](Prepare a, Prepare b) { return [a, b](InspectionFormTest& t) { a(t); b(t); }; };
    struct Case {
        const char* what;
        const char* line; // arrival type, number, line
        Prepare prepare;
        const char* message; // a piece of the message's text
    } cases[] = {
        {"a second count of a confirmed batch with other quantities", "3401/20240001/0001",
            both(set("TAC04", "0001"), both(set("TA026", "0002"), set("TAC01", "900"))),
            "到货单同一检验批次(验退+报废+破坏+抽样)数量及包装数量需相等"},
        // Still the key check after a refusal that had posted the head.
        {"the key of a stored inspection", "3401/20240001/0001",
            both(set("TAC04", "0001"), set("TA026", "0001")), "此检验单已存在"},
        {"a document date before the arrival's", "3403/20240002/0001", set("TA019", "20240117"),
            "单据日期不可小于到货单单据日期"},
        {"a sampling date before the arrival's", "3403/20240002/0001", set("TA029", "20240101"),
            "取样日期不可小于到货单单据日期"},
        {"no deadline", "3403/20240002/0001", set("TA005", ""), "检验期限：不可空白"},
        {"more than arrived", "3403/20240002/0001", set("TAC01", "1300"), "超过到货数量"},
        {"a retained sample without warehouse", "3403/20240003/0001", both(set("TA032", "5"), set("TA036", "")),
            "留样仓库：不可空白"},
        {"a retained sample without location", "3403/20240003/0001",
            both(set("TA032", "5"), both(set("TA036", "W01"), set("TA037", ""))), "留样库位：不可空白"},
        {"a retained sample at no location", "3403/20240003/0001",
            both(set("TA032", "5"), both(set("TA036", "W01"), set("TA037", "**********"))), "请选择留样库位"},
    };
    Start();
    form->Show();
    form->FIsKeepOnAdd = false;
    const std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
    AnsiString line;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (line != c.line && (head->State() == dsInsert || head->State() == dsEdit))
            CancelEdits();
        ScriptedUser().Reset();
        if (line != c.line) {
            // A new document on the case's arrival line.
            line = c.line;
            ScriptedUser().PressKey(VK_F5);
            H("TA001")->SetAsString(line.SubString(1, 4));
            H("TA002")->SetAsString(line.SubString(6, 8));
            H("TA003")->SetAsString(line.SubString(15, 4));
        }
        std::vector<AnsiString> before;
        for (int i = 0; i < head->FieldCount(); ++i)
            before.push_back(head->Fields().Fields(i)->AsString());
        c.prepare(*this);
        ScriptedUser().AnswerMessage(mbOK);
        ScriptedUser().PressKey(VK_F12);
        EXPECT_TRUE(ScriptedUser().Done());
        ASSERT_EQ(ScriptedUser().Shown().size(), 1u) << ScriptedUser().Trace();
        EXPECT_NE(LastMessage().find(GB(c.message).str()), std::string::npos) << ScriptedUser().Trace();
        EXPECT_TRUE(head->State() == dsInsert || head->State() == dsEdit);
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored);
        // The user corrects what the case changed.
        if (head->State() != dsInsert && head->State() != dsEdit)
            head->Edit();
        for (int i = 0; i < head->FieldCount(); ++i)
            if (head->Fields().Fields(i)->AsString() != before[static_cast<std::size_t>(i)])
                SetFieldTextNoValidate(head->Fields().Fields(i), before[static_cast<std::size_t>(i)]);
    }
    // The last document, corrected, is saved.
    ScriptedUser().Reset();
    ScriptedUser().PressKey(VK_F12);
    EXPECT_EQ(ScriptedUser().Trace(), "");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored + 1);
}

// The inspector's walk through real keys and clicks, in re-inspection
// mode: an arrival line chosen with F2, the items generated on entering the
// body, entries on the three body pages, a defect reason, the save, the
// confirm, a re-inspection copy saved and both read back. The walk is the
// one the host's scripted run plays; each step is checked as it ends.
TEST_P(InspectionFormTest, TheInspectorsWholeWalkFromAnArrivalToItsReinspection)
{
    ReinspectionMode("2");
    Start();
    form->Show();
    // The items a body page lists, as its grid shows them.
    auto pageItems = [this](const char* page) {
        std::string items;
        if (!user.ClickTab("TabSet1", page))
            return items;
        for (const std::string& item : user.ColumnTexts("gdBody1", "检验编号"))
            items += item + ";";
        return items;
    };
    const std::string doc = " WHERE TA001 = '3403' AND TA002 = '20240001' AND TA003 = '0001' AND TAC04 = '0001'";
    std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
    std::vector<std::string> steps;
    auto check = [&](const std::string& step, const std::string& failure) {
        steps.push_back(step);
        EXPECT_EQ(failure, "") << step << "\n" << ScriptedUser().Trace();
        if (step == "new document from an arrival") {
            EXPECT_EQ(user.TextOf("edTA002"), "20240001");
            EXPECT_EQ(user.TextOf("edTA001"), "3403");
            EXPECT_EQ(user.TextOf("edTA003"), "0001");
            EXPECT_EQ(user.Focused(), "edTA019");
        } else if (step == "items made on entering the body") {
            EXPECT_EQ(ScriptedUser().Shown().size(), 1u) << "only the arrival line's look-up";
            EXPECT_EQ(pageItems("计数"), "Q001;Q003;");
            EXPECT_EQ(pageItems("计量-数值"), "Q007;");
            EXPECT_EQ(pageItems("计量-文字"), "Q008;");
        } else if (step == "results on the three pages") {
            // The count item's defects, the numeric item's value (out of
            // its limits: the decisive item sends the document to
            // re-inspection), the text item's result from its allowed texts.
            EXPECT_EQ(B("TB018")->AsString(), GB("不一致"));
            EXPECT_EQ(B("TB010")->AsString(), "N");
            form->TabSet1->SetTabIndex(1);
            ASSERT_TRUE(body->Locate("TB004", "Q007", {}));
            EXPECT_EQ(B("TB010")->AsString(), "N");
            form->TabSet1->SetTabIndex(0);
            ASSERT_TRUE(body->Locate("TB004", "Q003", {}));
            EXPECT_DOUBLE_EQ(B("TB009")->AsFloat(), 2);
        } else if (step == "defect reasons") {
            EXPECT_EQ(dm->cdsFoot->RecordCount(), 1);
            EXPECT_EQ(dm->cdsFoot->FieldByName("TC005")->AsString(), "D02");
        } else if (step == "saved") {
            // Saved whole; the failed decisive item sent the document to
            // re-inspection.
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored + 1);
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA" + doc + " AND TA026 = '0001' AND TA011 = '5'"), 1);
            EXPECT_EQ(
                Rows("SELECT COUNT(*) FROM QMSTB WHERE TB001 = '3403' AND TB002 = '20240001' AND TB003 = '0001'"), 4);
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTC WHERE TC001 = '3403' AND TC002 = '20240001' AND TC004 = 'Q003' "
                           "AND TC005 = 'D02' AND TC006 = 2"), 1);
        } else if (step == "confirmed") {
            // With the inspection date as the confirm date.
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA" + doc + " AND TA026 = '0001' AND TA014 = 'Y'"), 1);
            EXPECT_EQ(H("TA014")->AsString(), "Y");
        } else if (step == "re-inspection copy saved") {
            // A new document from the confirmed source, its count one more,
            // its items the source's.
            EXPECT_EQ(H("TA026")->AsString(), "0002");
            EXPECT_EQ(H("TA011")->AsString(), "2");
            EXPECT_EQ(H("TA014")->AsString(), "N");
            body->SetFiltered(false);
            EXPECT_EQ(body->RecordCount(), 4);
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA" + doc + " AND TA026 = '0002' AND TA014 = 'N'"), 1);
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB WHERE TB001 = '3403' AND TB002 = '20240001' AND TB014 = '0002' "
                           "AND TB011 = 'N'"), 4);
        } else if (step == "queried back") {
            // Both counts of the batch are there.
            EXPECT_TRUE(head->Locate("TA002;TA026", VarArrayOf({"20240001", "0002"}), {}));
            EXPECT_TRUE(head->Locate("TA002;TA026", VarArrayOf({"20240001", "0001"}), {}));
        }
    };
    EXPECT_TRUE(PlayInspectorWalk(form, check));
    EXPECT_EQ(steps, (std::vector<std::string>{"new document from an arrival", "items made on entering the body",
                         "results on the three pages", "defect reasons", "saved", "confirmed",
                         "re-inspection copy saved", "queried back"}));

    // Closed without a question: nothing is pending.
    form->Close();
    Application->ProcessMessages();
    form = nullptr;
    EXPECT_TRUE(ScriptedUser().Done());
}

// A walk whose save is refused (another desktop stored the same document
// first) stops there and drops its half-done document, so that closing the
// form asks nothing: a question nobody answers would end the host.
TEST_P(InspectionFormTest, AWalkWhoseSaveIsRefusedStopsThereAndDropsItsDocument)
{
    Start();
    form->Show();
    std::vector<std::string> steps;
    std::string refusal;
    const std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
    auto check = [&](const std::string& step, const std::string& failure) {
        steps.push_back(step);
        if (step == "defect reasons") {
            world.Db()->Execute("CREATE TEMPORARY TABLE OTHERDESK AS SELECT * FROM QMSTA "
                                "WHERE COMPANY = 'DEMO' AND TA001 = '3401' AND TA002 = '20240002'");
            world.Db()->Execute("UPDATE OTHERDESK SET TA001 = ?, TA002 = ?, TA003 = ?, TAC04 = ?, TA026 = ?",
                {H("TA001")->AsString().str(), H("TA002")->AsString().str(), H("TA003")->AsString().str(),
                    H("TAC04")->AsString().str(), H("TA026")->AsString().str()});
            world.Db()->Execute("INSERT INTO QMSTA SELECT * FROM OTHERDESK");
        } else if (!failure.empty()) {
            refusal = failure;
        }
    };
    EXPECT_FALSE(PlayInspectorWalk(form, check));
    EXPECT_EQ(steps.back(), "saved");
    EXPECT_NE(refusal, "");
    EXPECT_EQ(head->State(), dsBrowse);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored + 1) << "only the other desktop's";

    form->Close();
    Application->ProcessMessages();
    form = nullptr;
    EXPECT_EQ(ScriptedUser().Trace(), "");
}

TEST(MeasuredResultsCondition, NamesTheBodyRowWithQuotedValues)
{
    TClientDataSet* row = New<TClientDataSet>(nullptr);
    for (const char* name : {"TB001", "TB002", "TB003", "TB014", "TB004", "TBC01"})
        row->FieldDefs()->Add(name, ftString, 11);
    row->CreateDataSet();
    row->AppendRecord({"3401", "O'X", "0001", "0002", "Q002", "0001"});
    EXPECT_EQ(MeasuredResultsCondition(row), " TZ001C = '3401' and  TZ002C = 'O''X' and  TZ003C = '0001' and "
                                             " TZ005C = '0002' and  TZ013C = 'Q002' and  TZC01C = '0001' ");
    EXPECT_EQ(MeasuredDocumentCondition(row),
        "TA001='3401' and   TA002='O''X'  and TA003='0001'  and TA026='0002'  and TAC04='0001'");
    row->Free();
}

// The measured-results button on a numeric measured item: the program
// lists the item's rows, may change them only while the document may be
// changed, and the list shows that document alone afterwards.
TEST_P(InspectionFormTest, TheMeasuredResultsProgramWritesOnlyWhileTheDocumentMayChange)
{
    struct Case {
        const char* user;
        const char* confirmed;
        bool editable;
        double stored;
    } cases[] = {{"admin", "Y", false, 8.02}, {"viewer", "N", false, 8.02}, {"admin", "N", true, 8.05}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + c.confirmed);
        world.Db()->Execute("UPDATE QMSTA SET TA014 = ? WHERE TA002 = '20240001'", {c.confirmed});
        Start(c.user);
        form->Show();
        ASSERT_TRUE(head->Locate("TA001;TA002", VarArrayOf({"3401", "20240001"}), {}));
        form->TabSet1->SetTabIndex(1);
        ASSERT_TRUE(body->Locate("TB004", "Q002", {}));
        ASSERT_TRUE(form->btnKWAT25->Enabled());
        ScriptedUser().ActOnForm<workcenter::TfrmKWAT25>([&c](workcenter::TfrmKWAT25* dlg) {
            ASSERT_EQ(dlg->grdRows->RowCount(), 1);
            EXPECT_EQ(dlg->grdRows->Cells(0)[0].str(), "Q002");
            EXPECT_EQ(dlg->edValue->Enabled(), c.editable);
            if (c.editable) {
                ScriptedUser().TypeText("8.05");
                ScriptedUser().PressKey(VK_RETURN);
            } else {
                ScriptedUser().PressKey(VK_ESCAPE);
            }
        });
        ScriptedUser().Click(form->btnKWAT25);
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
        EXPECT_EQ(head->RecordCount(), 1);
        EXPECT_EQ(H("TA002")->AsString(), "20240001");
        body->SetFiltered(false);
        ASSERT_TRUE(body->Locate("TB004", "Q002", {}));
        EXPECT_DOUBLE_EQ(B("TB017")->AsFloat(), c.stored);
        form->Free();
        form = nullptr;
    }
}

// The judgement a failed decisive item forces, by re-inspection mode, and
// the acceptance number that may not pass the rejection number.
TEST_P(InspectionFormTest, AFailedDecisiveItemRejectsTheDocumentAndAcMayNotExceedRe)
{
    // Mode "2" re-inspects (the whole walk); "1" rejects, and so does a
    // company without a mode: a failed decisive item never leaves the
    // document accepted.
    for (const char* mode : {"", "1"}) {
        SCOPED_TRACE(mode);
        if (form) {
            CancelEdits();
            form->Free();
            form = nullptr;
        }
        ReinspectionMode(mode);
        Start();
        form->Show();
        form->FIsKeepOnAdd = false;
        AddFromArrival("P2002");
        ScriptedUser().Click(form->gdBody1);
        form->TabSet1->SetTabIndex(1);
        ASSERT_TRUE(ToCell("Q007", "TB017"));
        TypeInCell("120");
        body->Post();
        EXPECT_EQ(H("TA011")->AsString(), "3");
    }

    form->TabSet1->SetTabIndex(0);
    ASSERT_TRUE(ToCell("Q003", "TB007"));
    body->Edit();
    SetFieldTextNoValidate(B("TB007"), "5");
    SetFieldTextNoValidate(B("TB008"), "4");
    ScriptedUser().AnswerMessage(mbOK);
    EXPECT_THROW(body->Post(), EAbort);
    EXPECT_NE(LastMessage().find(GB("RE不可小于AC").str()), std::string::npos) << ScriptedUser().Trace();
    SetFieldTextNoValidate(B("TB008"), "5");
    body->Post();
    CancelEdits();
}

// Confirming a document of a supplier whose trade is suspended warns;
// declining stops the confirm.
TEST_P(InspectionFormTest, ConfirmingASuspendedSuppliersDocumentWarnsAndDecliningStopsIt)
{
    Start();
    form->Show();
    ASSERT_TRUE(head->Locate("TA001;TA002", VarArrayOf({"3401", "20240002"}), {}));
    ASSERT_EQ(H("CC005C")->AsString(), "S002");
    ScriptedUser().AnswerMessage(mbCancel, GB("供应商已暂停交易"));
    ScriptedUser().Click(form->btnConfirm);
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE TA002 = '20240002' AND TA014 = 'Y'"), 0);

    ScriptedUser().AnswerMessage(mbOK, GB("供应商已暂停交易"));
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* d) { ScriptedUser().Click(d->btnOK); });
    ScriptedUser().Click(form->btnConfirm);
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE TA002 = '20240002' AND TA014 = 'Y'"), 1);
}

// Deleting a document shows every item while the rows go, and the count
// page afterwards.
TEST_P(InspectionFormTest, ADeleteReturnsToTheCountPage)
{
    Start();
    form->Show();
    ASSERT_TRUE(head->Locate("TA001;TA002", VarArrayOf({"3401", "20240002"}), {}));
    form->TabSet1->SetTabIndex(1);
    ScriptedUser().AnswerMessage(mbOK, GB("是否删除此单据"));
    ScriptedUser().PressKey(VK_F8);
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'"), 0);
    EXPECT_EQ(form->TabSet1->TabIndex(), 0);
    EXPECT_TRUE(body->Filtered());
    EXPECT_EQ(body->Filter(), "TB015=1");
    EXPECT_FALSE(body->ControlsDisabled());
}

// A copy of the row of Table that Where selects, with some columns changed.
void CopyRow(appserver::Storage& db, const std::string& table, const std::string& where,
    const std::vector<std::pair<std::string, appserver::SqlValue>>& changes)
{
    appserver::SqlResult r = db.Query("SELECT * FROM " + table + " WHERE " + where);
    ASSERT_EQ(r.Rows.size(), 1u) << where;
    std::string names, marks;
    appserver::SqlParams values;
    for (std::size_t i = 0; i < r.Columns.size(); ++i) {
        names += (i ? "," : "") + r.Columns[i].Name;
        marks += i ? ",?" : "?";
        appserver::SqlValue v = r.Rows[0][i];
        for (const auto& [name, value] : changes)
            if (appserver::SameText(name, r.Columns[i].Name))
                v = value;
        values.push_back(v);
    }
    db.Execute("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", values);
}

// The re-inspection copy of a ninth count: the tenth, with the source's
// items but one without a code, stopped at an item the item table lacks.
TEST_P(InspectionFormTest, ACopyTakesTheNextCountAndStopsAtAMissingItem)
{
    auto db = world.Open();
    const std::string source = "COMPANY = 'DEMO' AND TA001 = '3401' AND TA002 = '20240001' AND TA003 = '0001'";
    CopyRow(*db, "QMSTA", source, {{"TA026", "0009"}, {"TA011", "5"}});
    const std::string item = "COMPANY = 'DEMO' AND TB001 = '3401' AND TB002 = '20240001' AND TB014 = '0001' AND TB004 = ";
    CopyRow(*db, "QMSTB", item + "'Q001'", {{"TB014", "0009"}});
    CopyRow(*db, "QMSTB", item + "'Q001'", {{"TB014", "0009"}, {"TB004", ""}});
    CopyRow(*db, "QMSTB", item + "'Q002'", {{"TB014", "0009"}, {"TB004", "Q999"}});
    ReinspectionMode("2");
    Start();
    form->Show();
    form->FIsKeepOnAdd = false;
    ScriptedUser().PressKey(VK_F5);
    const char* key[] = {"3401", "20240001", "0001", "0001", "0009"};
    for (int i = 0; i < 5; ++i)
        form->CopySource.PutElement(AnsiString(key[i]), {i});
    ScriptedUser().AnswerMessage(mbOK);
    EXPECT_THROW(form->CopyInspection(), EAbort);
    EXPECT_NE(LastMessage().find(GB("检验编号：代码不存在").str()), std::string::npos) << ScriptedUser().Trace();
    EXPECT_EQ(H("TA026")->AsString(), "0010");
    EXPECT_EQ(H("TA019")->AsString(), "20240120");
    EXPECT_EQ(H("TA027")->AsString(), GB("允收"));
    EXPECT_TRUE(form->GenerateOnEnter);
    body->SetFiltered(false);
    ASSERT_EQ(body->RecordCount(), 1);
    body->First();
    EXPECT_EQ(B("TB004")->AsString(), "Q001");
    EXPECT_EQ(B("TB014")->AsString(), "0010");
    EXPECT_EQ(B("TB011")->AsString(), "N");
    CancelEdits();
}

// F2 and F3 open the look-up of the field or body column they are pressed
// in, with its keys; a read-only column opens nothing.
TEST_P(InspectionFormTest, TheLookUpKeysOpenTheLookUpOfTheirFieldWithItsKeys)
{
    Start();
    form->Show();
    form->FIsKeepOnAdd = false;
    ScriptedUser().PressKey(VK_F5);
    H("TA001")->SetAsString("3403");
    H("TA002")->SetAsString("20240003");
    H("TA003")->SetAsString("0001");
    SetFieldTextNoValidate(H("TA036"), "W01");
    SetFieldTextNoValidate(H("TA037"), "");
    // The generated items; the item of a new row may still be chosen.
    ScriptedUser().Click(form->gdBody1);
    ASSERT_FALSE(body->IsEmpty());
    // Rows: how many the window lists (the keys and the typed text narrow
    // them); -1 does not count.
    struct Case {
        TWinControl* control;
        const char* column; // in the body grid
        WORD key;
        const char* caption; // of the look-up window; nullptr: none opens
        int rows;
    } cases[] = {
        {form->edTA006, nullptr, VK_F2, "员工信息", -1},
        {form->edTA030, nullptr, VK_F2, "员工信息", -1},
        {form->edTA036, nullptr, VK_F2, "仓库信息", -1},
        {form->edTA037, nullptr, VK_F2, "库位信息", 2},
        {form->gdBody1, "TB004", VK_F2, "检验项目信息", 3},
        {form->gdBody1, "TB004", VK_F3, "品号检验项目", -1},
        {form->gdBody1, "TB004C", VK_F2, nullptr, 0},
        {form->gdBody1, "TB009", VK_F3, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->Name().str() + (c.column ? std::string("/") + c.column : std::string()));
        ScriptedUser().Reset();
        if (c.column) {
            form->gdBody1->SetFocus();
            if (std::string(c.column) == "TB004" && body->State() != dsInsert)
                body->Append();
            form->gdBody1->SetSelectedField(B(c.column));
        } else {
            ShowPageOf(c.control);
            ASSERT_TRUE(user.Click(c.control->Name().str()));
        }
        if (c.caption)
            ScriptedUser().ActOnForm<TfrmLookup>([&c](TfrmLookup* dlg) {
                EXPECT_EQ(dlg->Caption(), GB(c.caption));
                if (c.rows >= 0) {
                    EXPECT_EQ(static_cast<int>(dlg->Shown().size()), c.rows);
                }
                ScriptedUser().PressKey(VK_ESCAPE);
            });
        ScriptedUser().PressKey(c.key);
        EXPECT_TRUE(ScriptedUser().Done());
        EXPECT_EQ(ScriptedUser().Shown().size(), c.caption ? 1u : 0u) << ScriptedUser().Trace();
    }
    CancelEdits();
}

// Each main page of the form painted: the browse list, the three head pages,
// the three body pages and the defect window, with their Chinese captions
// in the classic colours.
TEST_P(InspectionFormTest, EveryMainPagePaintsItsControlsAndCaptions)
{
    InitDisplay();
    Start();
    form->Show();
    ASSERT_TRUE(head->Locate("TA001;TA002", VarArrayOf({"3401", "20240001"}), {}));
    const TColor face = ColorToRGB(clBtnFace);

    // The browse list: the current document in the focus colour, titles
    // written.
    auto tab = [](TTabSheet* sheet) { return ui_testing::detail::Shown(sheet->Caption()); };
    ASSERT_TRUE(user.ClickTab("pgHead", tab(form->tbsBrowse)));
    {
        ui_testing::TPicture p(form, "browse");
        TFDBGrid* grid = form->gdHead;
        const std::string second = user.ColumnCaptions("gdHead").at(1);
        EXPECT_EQ(p.CellOf(grid, 1, second).Corner(), grid->GridColors()->FocusRecColor());
        EXPECT_TRUE(p.ColumnTitle(grid, second).HasText());
        EXPECT_FALSE(form->pgBody->Visible());
        // The tool bar's buttons carry their pictures, enabled or greyed.
        for (TToolButton* b : {form->btnAdd, form->btnQuery, form->btnEdit, form->btnDelete, form->btnPrint,
                 form->btnFirst, form->btnPrior, form->btnNext, form->btnLast, form->btnReFresh, form->btnOK,
                 form->btnCancel, form->btnConfirm, form->btnUnConfirm, form->btnInvalid}) {
            SCOPED_TRACE(b->Name().str());
            EXPECT_TRUE(p.Of(b).HasInk(face));
        }
    }
    // The head pages: captions left of their edits, required fields in
    // their colour, read-only figures on the face colour.
    struct Page {
        TTabSheet* sheet;
        const char* name;
        TQvDBEdit* edit;
        TQvBtnDBEdit* lookup;
    } pages[] = {{form->tbsHead1, "head-inspection", form->edTAC01, form->edTA005},
        {form->tbsHead2, "head-sampling", form->edTA007, form->edTA029},
        {form->tbsHead3, "head-arrival", form->edCD008C, nullptr}};
    for (const Page& pg : pages) {
        SCOPED_TRACE(pg.name);
        ASSERT_TRUE(user.ClickTab("pgHead", tab(pg.sheet)));
        ui_testing::TPicture p(form, pg.name);
        EXPECT_TRUE(p.Of(pg.edit->EditLabel()).HasText());
        EXPECT_TRUE(p.Of(pg.edit).HasText());
        EXPECT_TRUE(p.Of(form->edCD005C).HasText());
        if (pg.lookup) {
            EXPECT_EQ(p.Of(pg.lookup).Corner(), TColor(0x00AFFFFF));
            EXPECT_TRUE(p.Of(pg.lookup->EditLabel()).HasText());
        } else {
            EXPECT_EQ(p.Of(pg.edit).Corner(), face);
        }
    }
    // The body pages: the selected tab, and the page's items in the grid.
    struct BodyPage {
        int tab;
        const char* name;
        const char* item;
    } bodyPages[] = {{0, "body-count", "Q001"}, {1, "body-numeric", "Q002"}, {2, "body-text", nullptr}};
    ASSERT_TRUE(user.ClickTab("pgHead", tab(form->tbsHead1)));
    for (const BodyPage& bp : bodyPages) {
        SCOPED_TRACE(bp.name);
        ASSERT_TRUE(user.ClickTab("TabSet1", ui_testing::detail::Shown(form->TabSet1->Tabs()->Strings(bp.tab))));
        body->First();
        ui_testing::TPicture p(form, bp.name);
        TFDBGrid* grid = form->gdBody1;
        EXPECT_TRUE(p.Of(form->TabSet1, form->TabSet1->TabRect(bp.tab)).HasText());
        const std::string second = user.ColumnCaptions("gdBody1").at(1);
        if (bp.item) {
            EXPECT_EQ(B("TB004")->AsString(), bp.item);
            EXPECT_TRUE(p.CellOf(grid, 1, second).HasText());
        } else {
            EXPECT_TRUE(body->IsEmpty());
            EXPECT_FALSE(p.CellOf(grid, 1, second).HasText());
        }
    }
    // The defect window of the count item.
    form->TabSet1->SetTabIndex(0);
    ASSERT_TRUE(body->Locate("TB004", "Q001", {}));
    ScriptedUser().ActOnForm<TfrmKWAT27FF>([&](TfrmKWAT27FF* f) {
        ui_testing::TPicture p(f, "defects");
        TFDBGrid* grid = f->DBGrid;
        const std::string first = user.ColumnCaptions(grid->Name().str()).at(0);
        EXPECT_TRUE(p.ColumnTitle(grid, first).HasText());
        EXPECT_TRUE(p.CellOf(grid, 1, first).HasText());
        EXPECT_EQ(dm->cdsFoot->FieldByName("TC005")->AsString(), "D01");
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    ScriptedUser().Click(form->gdBody1IButton);
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
}

// The browse list as the inspector reads it: its documents' keys under
// their titles, and a click on a row brings that document onto the head
// pages.
TEST_P(InspectionFormTest, TheBrowseListShowsTheDocumentsAndAClickedRowOpensOnTheHeadPages)
{
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    EXPECT_EQ(user.ShownRows("gdHead"), 2);
    EXPECT_EQ(user.ColumnTexts("gdHead", "到货单号"), (std::vector<std::string>{"20240001", "20240002"}));
    EXPECT_EQ(user.Cell("gdHead", 2, "检验日期"), "2024/01/11");
    const std::vector<ui_testing::TShownColumn> columns = user.Columns("gdHead");
    ASSERT_GE(columns.size(), 3u);
    EXPECT_EQ(columns[1].Caption, "到货单别");
    EXPECT_EQ(columns[2].Caption, "到货单号");
    EXPECT_TRUE(columns[2].Fits());
    EXPECT_FALSE(user.Showing("TabSet1")) << "no body under the browse list";

    ASSERT_TRUE(user.ClickCell("gdHead", 2, "到货单号"));
    ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
    EXPECT_EQ(user.TextOf("edTA002"), "20240002");
    EXPECT_EQ(user.StatusPanel("Status", 0), "浏览");
}

// The items of each document show as stored when the inspector moves to
// it in the browse list by keys, and the first one's again on the way back
// (they come from the server as each document is reached).
TEST_P(InspectionFormTest, TheItemsOfTheDocumentMovedToByKeysShowAsStored)
{
    StartShown();
    // The items of the kind the body's first page shows.
    auto stored = [&](const char* number) {
        std::vector<std::string> items;
        for (const auto& row : StoredRows(std::string("SELECT TB004 FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '") +
                 number + "' AND TB015 = '1' ORDER BY TB004"))
            items.push_back(row.at(0));
        return items;
    };
    ASSERT_NE(stored("20240001"), stored("20240002"));
    EXPECT_EQ(user.ColumnTexts("gdBody1", "检验编号"), stored("20240001"));
    struct Move {
        int from;
        WORD key;
        const char* number;
    };
    for (const Move& m : {Move{1, VK_DOWN, "20240002"}, Move{2, VK_UP, "20240001"}}) {
        SCOPED_TRACE(m.number);
        ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
        ASSERT_TRUE(user.ClickCell("gdHead", m.from, "到货单号"));
        user.Press(m.key);
        ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
        EXPECT_EQ(user.TextOf("edTA002"), m.number);
        EXPECT_EQ(user.ColumnTexts("gdBody1", "检验编号"), stored(m.number));
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Ways, InspectionFormTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);
