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

#include <algorithm>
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
    // The screen row of the body grid's page that shows the item (0 when
    // the page shows none).
    int ItemRow(const char* item)
    {
        const std::vector<std::string> items = user.ColumnTexts("gdBody1", "检验编号");
        const auto at = std::find(items.begin(), items.end(), item);
        return at == items.end() ? 0 : static_cast<int>(at - items.begin()) + 1;
    }
    // A click on the body grid's cell of the item under the title.
    bool ClickItemCell(const char* item, const char* caption)
    {
        const int row = ItemRow(item);
        if (row == 0)
            return ADD_FAILURE() << "the body page shows no item " << item, false;
        return user.ClickCell("gdBody1", row, caption);
    }
    // What the body grid's cell of the item shows under the title.
    std::string ItemCell(const char* item, const char* caption)
    {
        const int row = ItemRow(item);
        return row == 0 ? std::string("(no item ") + item + ")" : user.Cell("gdBody1", row, caption);
    }
    // A click on the tab of the head page that holds the control (none for
    // a control above the pages).
    void ShowPageOf(TControl* control)
    {
        TControl* p = control ? control->Parent() : nullptr;
        while (p && !dynamic_cast<TTabSheet*>(p))
            p = p->Parent();
        if (!p)
            return;
        auto* page = static_cast<TTabSheet*>(p);
        ASSERT_TRUE(user.ClickTab("pgHead", ui_testing::detail::Shown(page->Caption())));
        ASSERT_EQ(form->pgHead->ActivePage(), page);
    }
    // The text typed over the named head edit, on its page, and Tab to
    // leave it.
    void TypeIn(const char* edit, const char* text)
    {
        ShowPageOf(user.Find(edit));
        ASSERT_TRUE(user.TypeOver(edit, text));
        user.Press(VK_TAB);
    }
    // F5 and the arrival line's keys typed in their edits.
    void NewDocumentOn(const char* type, const char* number, const char* line)
    {
        user.Press(VK_F5);
        ASSERT_EQ(user.Focused(), "edTA001");
        TypeIn("edTA001", type);
        TypeIn("edTA002", number);
        TypeIn("edTA003", line);
        ASSERT_EQ(user.TextOf("edTA003"), line);
    }
    // The copy button on the document being added, the source dialog
    // answered with the keys of the first arrival's batch 0001 at the count;
    // the copy's refusal, when it has one, answered with OK.
    void CopyFrom(const char* count, const char* refusal = nullptr)
    {
        user.OnDialog("TfrmKWAT27DF", [this, count] {
            const char* keys[] = {"3401", "20240001", "0001", "0001", count};
            for (int i = 0; i < 5; ++i)
                user.TypeOver("ed00" + std::to_string(i + 1), keys[i]);
            user.Click("btnOK");
        });
        if (refusal)
            user.Answer(mbOK, refusal);
        ASSERT_TRUE(user.Click("btnCopy"));
    }
    // The document of the browse list's row with that arrival number,
    // clicked, and the inspection page brought back.
    void OpenDocument(const char* number)
    {
        ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
        const std::vector<std::string> numbers = user.ColumnTexts("gdHead", "到货单号");
        const auto at = std::find(numbers.begin(), numbers.end(), number);
        ASSERT_NE(at, numbers.end()) << number;
        ASSERT_TRUE(user.ClickCell("gdHead", static_cast<int>(at - numbers.begin()) + 1, "到货单号"));
        ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
        ASSERT_EQ(user.TextOf("edTA002"), number);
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
    // Text typed into the selected cell, left with Enter.
    void TypeInCell(const char* text)
    {
        user.Type(text);
        user.Press(VK_RETURN);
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

// Each refused save shows its one message, applies nothing and leaves the
// document being added for the user to correct, which she does by typing
// back what the edits showed.
TEST_P(InspectionFormTest, ASaveIsRefusedWithTheMessageOfTheFirstCheckThatFails)
{
    // The first arrival's confirmed inspection is judged for re-inspection:
    // the copy makes its second count.
    const std::string source = "COMPANY = 'DEMO' AND TA001 = '3401' AND TA002 = '20240001' AND TA003 = '0001'";
    world.Db()->Execute("UPDATE QMSTA SET TA011 = '5' WHERE " + source);
    ReinspectionMode("2");
    const char* copy = "copy of 3401/20240001/0001/0001/0001";
    using Typed = std::vector<std::pair<const char*, const char*>>;
    struct Case {
        const char* what;
        const char* line; // arrival type, number, line; or the copy
        Typed typed;      // edit, text
        const char* message; // a piece of the message's text
        bool storedMeanwhile = false; // another desktop stores the same document first
    } cases[] = {
        {"a second count of a confirmed batch with other quantities", copy, {{"edTAC01", "900"}},
            "到货单同一检验批次(验退+报废+破坏+抽样)数量及包装数量需相等"},
        // Still the key check after a refusal that had posted the head.
        {"the key of a stored inspection", copy, {}, "此检验单已存在", true},
        {"a document date before the arrival's", "3403/20240002/0001", {{"edTA019", "2024/01/17"}},
            "单据日期不可小于到货单单据日期"},
        {"a sampling date before the arrival's", "3403/20240002/0001", {{"edTA029", "2024/01/01"}},
            "取样日期不可小于到货单单据日期"},
        {"no deadline", "3403/20240002/0001", {{"edTA005", ""}}, "检验期限：不可空白"},
        {"more than arrived", "3403/20240002/0001", {{"edTAC01", "1300"}}, "超过到货数量"},
        {"a retained sample without warehouse", "3403/20240003/0001", {{"edTA032", "5"}, {"edTA036", ""}},
            "留样仓库：不可空白"},
        {"a retained sample without location", "3403/20240003/0001",
            {{"edTA032", "5"}, {"edTA036", "W01"}, {"edTA037", ""}}, "留样库位：不可空白"},
        {"a retained sample at no location", "3403/20240003/0001",
            {{"edTA032", "5"}, {"edTA036", "W01"}, {"edTA037", "**********"}}, "请选择留样库位"},
    };
    Start();
    form->Show();
    form->FIsKeepOnAdd = false;
    const std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
    std::int64_t storedMeanwhile = 0;
    std::string line;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (line != c.line && !line.empty())
            CancelEdits();
        ScriptedUser().Reset();
        if (line != c.line) {
            line = c.line;
            if (line == copy) {
                // F5, and the re-inspection copy of the source's keys.
                user.Press(VK_F5);
                CopyFrom("0001");
                ASSERT_TRUE(ScriptedUser().Done()) << user.Trace();
                ASSERT_EQ(user.TextOf("edTAC04"), "0001");
                ASSERT_EQ(user.TextOf("edTA026"), "0002");
                ScriptedUser().Reset();
            } else {
                // A new document on the case's arrival line.
                ASSERT_NO_FATAL_FAILURE(
                    NewDocumentOn(line.substr(0, 4).c_str(), line.substr(5, 8).c_str(), line.substr(14, 4).c_str()));
            }
        }
        std::vector<std::string> before;
        for (const auto& [edit, text] : c.typed) {
            before.push_back(user.TextOf(edit));
            TypeIn(edit, text);
        }
        if (c.storedMeanwhile) {
            CopyRow(*world.Db(), "QMSTA", source, {{"TA026", "0002"}});
            storedMeanwhile = 1;
        }
        ASSERT_TRUE(ScriptedUser().Done()) << "typing was taken: " << user.Trace();
        user.Answer(mbOK, c.message);
        user.Press(VK_F12);
        EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
        ASSERT_EQ(user.Messages().size(), 1u) << user.Trace();
        EXPECT_EQ(user.StatusPanel("Status", 0), "新增");
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored + storedMeanwhile);
        // The user types back what the edits showed.
        ScriptedUser().Reset();
        for (std::size_t i = c.typed.size(); i-- > 0;) {
            TypeIn(c.typed[i].first, before[i].c_str());
        }
    }
    // The last document, corrected, is saved.
    ScriptedUser().Reset();
    user.Press(VK_F12);
    EXPECT_EQ(user.Trace(), "");
    EXPECT_EQ(user.StatusPanel("Status", 0), "浏览");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored + storedMeanwhile + 1);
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
            // (The result's own editor is taken off its cell first.)
            ASSERT_TRUE(ClickItemCell("Q008", "检验编号"));
            EXPECT_EQ(ItemCell("Q008", "文字型检验结果"), "不一致");
            EXPECT_EQ(ItemCell("Q008", "判定"), "N:拒收");
            ASSERT_TRUE(user.ClickTab("TabSet1", "计量-数值"));
            EXPECT_EQ(ItemCell("Q007", "判定"), "N:拒收");
            ASSERT_TRUE(user.ClickTab("TabSet1", "计数"));
            EXPECT_EQ(ItemCell("Q003", "不良数量"), "2.000");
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
            EXPECT_TRUE(user.Enabled("btnUnConfirm"));
            EXPECT_FALSE(user.Enabled("btnConfirm"));
        } else if (step == "re-inspection copy saved") {
            // A new document from the confirmed source, its count one more,
            // its items the source's.
            EXPECT_EQ(user.TextOf("edTA026"), "0002");
            EXPECT_EQ(user.TextOf("cboTA011"), "2:允收");
            EXPECT_TRUE(user.Enabled("btnConfirm")) << "not confirmed";
            EXPECT_EQ(pageItems("计数"), "Q001;Q003;");
            EXPECT_EQ(pageItems("计量-数值"), "Q007;");
            EXPECT_EQ(pageItems("计量-文字"), "Q008;");
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA" + doc + " AND TA026 = '0002' AND TA014 = 'N'"), 1);
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB WHERE TB001 = '3403' AND TB002 = '20240001' AND TB014 = '0002' "
                           "AND TB011 = 'N'"), 4);
        } else if (step == "queried back") {
            // Both counts of the batch are there.
            ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
            std::vector<std::string> counts;
            const std::vector<std::string> numbers = user.ColumnTexts("gdHead", "到货单号");
            const std::vector<std::string> types = user.ColumnTexts("gdHead", "到货单别");
            const std::vector<std::string> shown = user.ColumnTexts("gdHead", "次数");
            for (std::size_t i = 0; i < numbers.size() && i < shown.size() && i < types.size(); ++i)
                if (types[i] == "3403" && numbers[i] == "20240001")
                    counts.push_back(shown[i]);
            std::sort(counts.begin(), counts.end());
            EXPECT_EQ(counts, (std::vector<std::string>{"0001", "0002"}));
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
        const char* stored; // the item's result as the grid shows it
    } cases[] = {{"admin", "Y", false, "8.02"}, {"viewer", "N", false, "8.02"}, {"admin", "N", true, "8.05"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + c.confirmed);
        world.Db()->Execute("UPDATE QMSTA SET TA014 = ? WHERE TA002 = '20240001'", {c.confirmed});
        StartShown(c.user);
        ASSERT_NO_FATAL_FAILURE(OpenDocument("20240001"));
        ASSERT_TRUE(user.ClickTab("TabSet1", "计量-数值"));
        ASSERT_TRUE(ClickItemCell("Q002", "数值型检验结果"));
        ASSERT_TRUE(user.Enabled("btnKWAT25"));
        ScriptedUser().ActOnForm<workcenter::TfrmKWAT25>([&](workcenter::TfrmKWAT25* dlg) {
            ASSERT_EQ(dlg->grdRows->RowCount(), 1);
            EXPECT_EQ(dlg->grdRows->Cells(0)[0].str(), "Q002");
            EXPECT_EQ(user.Enabled("edValue"), c.editable);
            if (c.editable) {
                user.Type("8.05");
                user.Press(VK_RETURN);
            } else {
                user.Press(VK_ESCAPE);
            }
        });
        ASSERT_TRUE(user.Click("btnKWAT25"));
        EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
        EXPECT_EQ(user.TextOf("edTA002"), "20240001");
        ASSERT_TRUE(user.ClickTab("TabSet1", "计量-数值"));
        EXPECT_EQ(ItemCell("Q002", "数值型检验结果"), c.stored);
        ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
        EXPECT_EQ(user.ColumnTexts("gdHead", "到货单号"), (std::vector<std::string>{"20240001"}));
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
        ASSERT_TRUE(user.Click("gdBody1")) << "entering the body makes the items";
        ASSERT_TRUE(user.ClickTab("TabSet1", "计量-数值"));
        ASSERT_TRUE(ClickItemCell("Q007", "数值型检验结果"));
        TypeInCell("120");
        // Up leaves the row, which stores it.
        user.Press(VK_UP);
        EXPECT_EQ(ItemCell("Q007", "判定"), "N:拒收");
        EXPECT_EQ(user.TextOf("cboTA011"), "3:拒收");
    }

    ASSERT_TRUE(user.ClickTab("TabSet1", "计数"));
    ASSERT_TRUE(ClickItemCell("Q003", "AC"));
    TypeInCell("5");
    ASSERT_EQ(user.CurrentColumn("gdBody1"), "RE") << "Enter goes on to the next cell";
    TypeInCell("4");
    ScriptedUser().Reset();
    user.Answer(mbOK, "RE不可小于AC");
    user.Press(VK_UP);
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    EXPECT_EQ(user.Messages().size(), 1u) << user.Trace();
    EXPECT_EQ(ItemCell("Q003", "RE"), "4.000") << "the row stays as typed for the user to correct";
    ASSERT_TRUE(ClickItemCell("Q003", "RE"));
    TypeInCell("5");
    user.Press(VK_UP);
    EXPECT_EQ(user.Messages().size(), 1u) << user.Trace();
    EXPECT_EQ(ItemCell("Q003", "AC"), "5.000");
    EXPECT_EQ(ItemCell("Q003", "RE"), "5.000");
    CancelEdits();
}

// Confirming a document of a supplier whose trade is suspended warns;
// declining stops the confirm.
TEST_P(InspectionFormTest, ConfirmingASuspendedSuppliersDocumentWarnsAndDecliningStopsIt)
{
    StartShown();
    ASSERT_NO_FATAL_FAILURE(OpenDocument("20240002"));
    ASSERT_EQ(user.TextOf("edCC005C"), "S002");
    user.Answer(mbCancel, "供应商已暂停交易");
    ASSERT_TRUE(user.Click("btnConfirm"));
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE TA002 = '20240002' AND TA014 = 'Y'"), 0);

    user.Answer(mbOK, "供应商已暂停交易");
    user.OnDialog("TQVConfirmDateForm", [&] { user.Click("btnOK"); });
    ASSERT_TRUE(user.Click("btnConfirm"));
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE TA002 = '20240002' AND TA014 = 'Y'"), 1);
}

// Deleting a document shows every item while the rows go, and the count
// page afterwards, with the count items of the document shown next.
TEST_P(InspectionFormTest, ADeleteReturnsToTheCountPage)
{
    StartShown();
    ASSERT_NO_FATAL_FAILURE(OpenDocument("20240002"));
    ASSERT_TRUE(user.ClickTab("TabSet1", "计量-数值"));
    user.Answer(mbOK, "是否删除此单据");
    user.Press(VK_F8);
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'"), 0);
    EXPECT_EQ(user.SelectedTab("TabSet1"), "计数");
    EXPECT_EQ(user.TextOf("edTA002"), "20240001");
    std::vector<std::string> countItems;
    for (const auto& row : StoredRows("SELECT TB004 FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240001' "
                                      "AND TB015 = '1' ORDER BY TB004"))
        countItems.push_back(row.at(0));
    ASSERT_FALSE(countItems.empty());
    EXPECT_EQ(user.ColumnTexts("gdBody1", "检验编号"), countItems);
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
    user.Press(VK_F5);
    CopyFrom("0009", "检验编号：代码不存在");
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    EXPECT_EQ(user.TextOf("edTA026"), "0010");
    EXPECT_EQ(user.TextOf("edTA019"), "2024/01/20");
    EXPECT_EQ(user.TextOf("edTA027"), "允收");
    // The items copied before the stop: the coded one, on the count page.
    EXPECT_EQ(user.ColumnTexts("gdBody1", "检验编号"), (std::vector<std::string>{"Q001"}));
    for (const char* page : {"计量-数值", "计量-文字"}) {
        ASSERT_TRUE(user.ClickTab("TabSet1", page));
        EXPECT_EQ(user.ShownRows("gdBody1"), 0) << page;
    }
    ASSERT_TRUE(user.ClickTab("TabSet1", "计数"));
    // Saved with the quantities of the batch's confirmed count, as a
    // re-inspection keeps them: the tenth count with its item, unconfirmed.
    const std::vector<std::string> quantities =
        StoredRows("SELECT TAC01, TA008, TA025, TA007, TA032 FROM QMSTA WHERE " + source + " AND TA026 = '0009'").at(0);
    const char* quantityEdits[] = {"edTAC01", "edTA008", "edTA025", "edTA007", "edTA032"};
    for (std::size_t i = 0; i < quantities.size(); ++i)
        if (quantities[i] != "0" && quantities[i] != "0.0")
            TypeIn(quantityEdits[i], quantities[i].c_str());
    user.Press(VK_F12);
    EXPECT_EQ(user.StatusPanel("Status", 0), "浏览") << user.Trace();
    EXPECT_EQ(StoredRows("SELECT TB004, TB011 FROM QMSTB WHERE COMPANY = 'DEMO' AND TB001 = '3401' AND "
                         "TB002 = '20240001' AND TB014 = '0010'"),
        (std::vector<std::vector<std::string>>{{"Q001", "N"}}));
    // A new document still makes its items on entering the body.
    AddFromArrival("P2002");
    ASSERT_TRUE(user.Click("gdBody1"));
    EXPECT_GT(ItemRow("Q001"), 0);
    EXPECT_GT(ItemRow("Q003"), 0);
    CancelEdits();
}

// F2 and F3 open the look-up of the field or body column they are pressed
// in, with its keys; a read-only column opens nothing.
TEST_P(InspectionFormTest, TheLookUpKeysOpenTheLookUpOfTheirFieldWithItsKeys)
{
    Start();
    form->Show();
    form->FIsKeepOnAdd = false;
    ASSERT_NO_FATAL_FAILURE(NewDocumentOn("3403", "20240003", "0001"));
    TypeIn("edTA036", "W01");
    TypeIn("edTA037", "");
    // The generated items; the item of a new row may still be chosen.
    ASSERT_TRUE(user.Click("gdBody1"));
    ASSERT_GT(user.ShownRows("gdBody1"), 0);
    // Rows: how many the window lists (the keys and the typed text narrow
    // them); -1 does not count.
    struct Case {
        TWinControl* control;
        const char* column; // the body grid's, in the last row
        WORD key;
        const char* caption; // of the look-up window; nullptr: none opens
        int rows;
    } cases[] = {
        {form->edTA006, nullptr, VK_F2, "员工信息", -1},
        {form->edTA030, nullptr, VK_F2, "员工信息", -1},
        {form->edTA036, nullptr, VK_F2, "仓库信息", -1},
        {form->edTA037, nullptr, VK_F2, "库位信息", 2},
        {form->gdBody1, "检验编号", VK_F2, "检验项目信息", 3},
        {form->gdBody1, "检验编号", VK_F3, "品号检验项目", -1},
        {form->gdBody1, "检验名称", VK_F2, nullptr, 0},
        {form->gdBody1, "不良数量", VK_F3, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->Name().str() + (c.column ? std::string("/") + c.column : std::string()));
        ASSERT_TRUE(ScriptedUser().Done()) << user.Trace();
        ScriptedUser().Reset();
        if (c.column) {
            // Down past the last row adds one, whose item is still to choose
            // (on that row, untouched, it adds none); its cell is clicked.
            if (std::string(c.column) == "检验编号") {
                ASSERT_TRUE(user.ClickCell("gdBody1", user.ShownRows("gdBody1"), c.column));
                user.Press(VK_DOWN);
            }
            ASSERT_TRUE(user.ClickCell("gdBody1", user.ShownRows("gdBody1"), c.column));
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
    StartShown();
    ASSERT_NO_FATAL_FAILURE(OpenDocument("20240001"));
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
        ui_testing::TPicture p(form, bp.name);
        TFDBGrid* grid = form->gdBody1;
        EXPECT_TRUE(p.Of(form->TabSet1, form->TabSet1->TabRect(bp.tab)).HasText());
        const std::string second = user.ColumnCaptions("gdBody1").at(1);
        if (bp.item) {
            EXPECT_EQ(user.Cell("gdBody1", 1, "检验编号"), bp.item);
            EXPECT_TRUE(p.CellOf(grid, 1, second).HasText());
        } else {
            EXPECT_EQ(user.ShownRows("gdBody1"), 0);
            EXPECT_FALSE(p.CellOf(grid, 1, second).HasText());
        }
    }
    // The defect window of the count item.
    ASSERT_TRUE(user.ClickTab("TabSet1", "计数"));
    ASSERT_TRUE(ClickItemCell("Q001", "检验编号"));
    ScriptedUser().ActOnForm<TfrmKWAT27FF>([&](TfrmKWAT27FF* f) {
        ui_testing::TPicture p(f, "defects");
        TFDBGrid* grid = f->DBGrid;
        const std::string first = user.ColumnCaptions(grid->Name().str()).at(0);
        EXPECT_TRUE(p.ColumnTitle(grid, first).HasText());
        EXPECT_TRUE(p.CellOf(grid, 1, first).HasText());
        EXPECT_EQ(user.Cell(grid->Name().str(), 1, "不良原因编号"), "D01");
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(user.Click("gdBody1IButton"));
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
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
