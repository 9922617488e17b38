// The inspection form's two small windows over the demo database,
// in-process and through the daemon, on SQLite and PostgreSQL: the
// defect-reason window over a new document's items (keys, the count's
// default, a reason once per item, its look-ups, the key sync of the save)
// and the re-inspection source dialog (its look-up, the order of its
// checks, the source it accepts and what it hands the form).

#include "inspection/KWAT27DF.h"
#include "inspection/KWAT27FF.h"

#include "inspection/KWAT27CD.h"
#include "inspection/InspectionTesting_test.h"

#include "framework/HostedFormTesting_test.h"
#include "framework/SingleCF.h"

#include "controls/FDBGrid.h"
#include "controls/QvzEdit.h"
#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/LookupWindow.h"
#include "outside/workcenter/Pickers.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::WayOf;
using workcenter::TfrmLookup;
using workcenter::TfrmPhrase;

// The inspection form as far as its two windows see it: it makes them
// after its start, hands the save's key sync to the defect window and holds
// the copy source.
class TfrmWindowsOwner : public framework_testing::TFormUnderTest<"TfrmWindowsOwner", TfrmSingle, TdmKWAT27, TfrmWindowsOwner>, public IInspectionFormView, public TReinspectSourceOwner {
public:
    using inherited = TFormUnderTest;
    bool Initialize(const OleVariant& Param) override
    {
        const bool started = inherited::Initialize(Param);
        if (started) {
            CopyDialog = CreateFrmKWAT27DF(this);
            DefectForm = CreateFrmKWAT27FF(this);
        }
        return started;
    }
    // Batches and counts are numbered.
    AnsiString ReinspectMode() override { return "2"; }
    bool SyncDefectKeys() override
    {
        DefectForm->SyncDetailKeys();
        return true;
    }
    TfrmKWAT27DF* CopyDialog = nullptr;
    TfrmKWAT27FF* DefectForm = nullptr;
};

class InspectionWindowsTest : public inspection_testing::InspectionFormTest<TfrmWindowsOwner> {
protected:
    void SetUp() override
    {
        InspectionFormTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        defects = form->DefectForm;
        dialog = form->CopyDialog;
    }
    void TearDown() override
    {
        InspectionFormTest::TearDown();
        EXPECT_EQ(frmKWAT27FF, nullptr) << "the window went with its form";
    }
    // A new document on the second arrival's first line, with its three
    // generated items (Q001, Q006, Q003).
    void NewDocument()
    {
        form->FIsKeepOnAdd = false;
        form->Show();
        user.Press(VK_F5);
        ASSERT_EQ(form->FFormState, 2);
        // The module's view takes the arrival line's keys.
        head->FieldByName("TA001")->SetAsString("3403");
        head->FieldByName("TA002")->SetAsString("20240002");
        head->FieldByName("TA003")->SetAsString("0001");
        dm->GenerateInspectItems();
        ASSERT_EQ(body->RecordCount(), 3);
    }
    void ToItem(const char* code)
    {
        body->SetFiltered(false);
        ASSERT_TRUE(body->Locate("TB004", code, {}));
    }
    // A reason typed into the reason cell of the window's row, Enter to
    // take it.
    void TypeReason(int row, const char* code)
    {
        ASSERT_TRUE(user.ClickCell("DBGrid", row, "不良原因编号"));
        user.Type(code);
        user.Press(VK_RETURN);
    }
    // The next message box must hold Code's text; OK closes it.
    void ExpectMessage(const AnsiString& Text) { ScriptedUser().AnswerMessage(mbOK, Text); }

    TfrmKWAT27FF* defects = nullptr;
    TfrmKWAT27DF* dialog = nullptr;
    ui_testing::TUser user;
};

// ---------------------------------------------------------------------------
// The defect-reason window

TEST_P(InspectionWindowsTest, TheDefectWindowShowsTheItemsDefectRowsWithItsEditors)
{
    ASSERT_NE(defects, nullptr);
    EXPECT_EQ(frmKWAT27FF, defects);
    EXPECT_EQ(defects->Detail(), foot);
    EXPECT_EQ(defects->Master(), body);
    EXPECT_EQ(defects->RootMaster(), head);
    EXPECT_EQ(defects->DBGrid->DataSource(), dm->dsFoot);
    EXPECT_EQ(defects->DBGrid->GetControlType("TC005"), "CustomEdit");
    EXPECT_EQ(defects->cboTC005G->DataField(), "TC005");
    EXPECT_EQ(defects->cboTC007G->DataField(), "TC007");
    EXPECT_EQ(defects->cboTC005G->Hint(), GB(" [F2]不良原因查询"));
    EXPECT_EQ(defects->cboTC007G->Hint(), GB("[F2]常用语查询"));
}

TEST_P(InspectionWindowsTest, AFactoryThatCannotMakeItsWindowRaisesAndLeavesNone)
{
    const int forms = Screen->FormCount();
    EXPECT_THROW(CreateFrmKWAT27FF(nullptr), Exception);
    EXPECT_THROW(CreateFrmKWAT27DF(nullptr), Exception);
    TOwned<TComponent> stranger = MakeOwned<TComponent>(nullptr);
    EXPECT_THROW(CreateFrmKWAT27DF(stranger.get()), Exception);
    EXPECT_EQ(Screen->FormCount(), forms);
    EXPECT_EQ(frmKWAT27FF, defects) << "a failed window is not the last one made";
}

TEST_P(InspectionWindowsTest, AReasonIsUsedOncePerItemAndTheSaveGivesEveryItemsRowsTheirKeys)
{
    NewDocument();
    ToItem("Q001");
    ScriptedUser().ActOnForm<TfrmKWAT27FF>([&](TfrmKWAT27FF* f) {
        ASSERT_TRUE(f->EditMode()) << "a new document's item without rows opens editing";
        ASSERT_EQ(foot->State(), dsInsert) << "an item without defects starts with a row";
        EXPECT_EQ(foot->FieldByName("TC006")->AsString(), "0");
        EXPECT_EQ(foot->FieldByName("TC004")->AsString(), "Q001");
        TypeReason(1, "D01");
        // The same reason again in this item (Down past the last row adds
        // one): refused as editing ends, and the row stays.
        user.Press(VK_DOWN);
        ASSERT_EQ(foot->State(), dsInsert);
        TypeReason(2, "D01");
        user.Answer(mbOK, "不良原因编号");
        user.Press(VK_F7);
        EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
        EXPECT_EQ(foot->State(), dsInsert);
        TypeReason(2, "D02");
        user.Press(VK_F7);
        EXPECT_FALSE(f->EditMode());
        EXPECT_EQ(user.ShownRows("DBGrid"), 2) << "the row was posted as editing ended";
        user.Press(VK_ESCAPE);
    });
    EXPECT_EQ(defects->ShowModal(), mrCancel);

    // In another item the reason is free.
    ToItem("Q003");
    ScriptedUser().ActOnForm<TfrmKWAT27FF>([&](TfrmKWAT27FF* f) {
        ASSERT_TRUE(f->EditMode());
        ASSERT_EQ(foot->State(), dsInsert);
        TypeReason(1, "D01");
        user.Press(VK_F7);
        EXPECT_EQ(foot->State(), dsBrowse);
        user.Press(VK_ESCAPE);
    });
    EXPECT_EQ(defects->ShowModal(), mrCancel);
    EXPECT_EQ(ScriptedUser().Shown().size(), 3u) << "the refusal and the window twice";

    // Saved whole: the window's sync gives each item's rows that item's keys.
    user.Press(VK_F12);
    ASSERT_EQ(form->FFormState, 0) << user.Trace();
    const std::string doc = "TC001 = '3403' AND TC002 = '20240002' AND TC003 = '0001' AND TCC01 = '0001' AND TC008 = '0001'";
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTC WHERE " + doc + " AND TC004 = 'Q001'"), 2);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTC WHERE " + doc + " AND TC004 = 'Q003' AND TC005 = 'D01'"), 1);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTC WHERE TC001 LIKE '~%' OR TC002 LIKE '~%'"), 0);
}

TEST_P(InspectionWindowsTest, TheInspectorEntersDefectsThroughKeysWithTheLookups)
{
    NewDocument();
    ToItem("Q001");
    ScriptedUser().ActOnForm<TfrmKWAT27FF>([&](TfrmKWAT27FF* f) {
        // A new document's item without rows: editing is on, a row waits.
        EXPECT_TRUE(f->EditMode());
        ASSERT_EQ(foot->State(), dsInsert);
        ASSERT_TRUE(user.ClickCell("DBGrid", 1, "不良原因编号"));
        // F2 on the reason: the reasons, starting on the typed code.
        user.OnDialog("TfrmLookup", [&] { user.Press(VK_RETURN); });
        user.Press(VK_F2);
        // F2 on the remark: the common phrases.
        ASSERT_TRUE(user.ClickCell("DBGrid", 1, "备注"));
        EXPECT_EQ(user.Cell("DBGrid", 1, "不良原因编号"), "D01");
        EXPECT_EQ(user.Cell("DBGrid", 1, "原因说明"), "划伤");
        user.OnDialog("TfrmPhrase", [&] {
            user.TypeOver("edText", "边缘");
            user.Click("btnOK");
        });
        user.Press(VK_F2);
        // The switch leaves editing with the row posted; back on, the reason
        // column is the grid's.
        ASSERT_TRUE(user.Click("btnRedact"));
        EXPECT_FALSE(f->EditMode());
        EXPECT_EQ(foot->State(), dsBrowse);
        EXPECT_EQ(user.Cell("DBGrid", 1, "备注"), "边缘");
        ASSERT_TRUE(user.Click("btnRedact"));
        EXPECT_TRUE(f->EditMode());
        EXPECT_EQ(user.CurrentColumn("DBGrid"), "不良原因编号");
        user.Press(VK_F7);
        // Enter on the grid closes the window.
        ASSERT_TRUE(user.ClickCell("DBGrid", 1, "原因说明"));
        user.Press(VK_RETURN);
    });
    EXPECT_EQ(defects->ShowModal(), mrCancel);
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    EXPECT_EQ(foot->RecordCount(), 1);
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(form->FFormState, 0);
}

// ---------------------------------------------------------------------------
// The re-inspection source dialog

class SourceDialogTest : public InspectionWindowsTest {
protected:
    void SetUp() override
    {
        InspectionWindowsTest::SetUp();
        if (IsSkipped())
            return;
        // The first document, confirmed, is judged for re-inspection.
        world.Db()->Execute("UPDATE QMSTA SET TA011 = '5' WHERE COMPANY = 'DEMO' AND TA002 = '20240001'");
    }
    // The five values typed over the dialog's edits, in their order.
    void Type(const char* const (&values)[5])
    {
        static const char* const edits[] = {"ed001", "ed002", "ed003", "ed004", "ed005"};
        for (int i = 0; i < 5; ++i)
            user.TypeOver(edits[i], values[i]);
    }
    std::string Source() const
    {
        std::string s;
        for (int i = 0; i < 5; ++i)
            s += VarToStr(form->CopySource[i]).str() + "|";
        return s;
    }
    std::string Edits() const
    {
        std::string s;
        for (int i = 0; i < 5; ++i)
            s += dialog->Edits(i)->Text().str() + "|";
        return s;
    }
    // OK on the dialog with the values typed; true when it closed. (A click
    // of the button would only end the act of a scripted modal loop before
    // the dialog's check ran, so its check is run as the loop runs it.)
    bool PressOK()
    {
        dialog->SetModalResult(mrOk);
        const bool closes = dialog->CloseQuery();
        if (!closes)
            dialog->SetModalResult(mrNone);
        return closes;
    }
};

TEST_P(SourceDialogTest, ItsLayoutHasFiveRequiredEditsOfTheirLengths)
{
    EXPECT_EQ(dialog->ClientWidth(), 308);
    EXPECT_EQ(dialog->ClientHeight(), 218);
    const int lengths[] = {4, 11, 4, 4, 4};
    const char* captions[] = {"到货单别", "到货单号", "到货序号", "检验批次", "次数"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dialog->Edits(i)->MaxLength(), lengths[i]);
        EXPECT_EQ(dialog->Edits(i)->Color(), RGB(255, 255, 175));
        EXPECT_EQ(dialog->Edits(i)->Caption(), GB(captions[i]));
    }
    EXPECT_LT(dialog->ed004->TabOrder(), dialog->ed005->TabOrder());
    EXPECT_TRUE(dialog->btnCancel->Cancel());
}

TEST_P(SourceDialogTest, TheChecksRunInTheirOrderAndOnlyTheLastCountOfAnEligibleInspectionIsAccepted)
{
    const struct Case {
        const char* what;
        const char* values[5];
        const char* message; // the message's text, or nullptr: accepted
        int focus;           // the edit that takes the focus
    } cases[] = {
        {"the count is asked before the batch", {"3401", "20240001", "0001", "", ""}, "次数", 4},
        {"then the batch", {"3401", "20240001", "0001", "", "0001"}, "检验批次", 3},
        {"the type first of all", {"", "20240001", "0001", "0001", "0001"}, "到货单别", 0},
        {"an inspection that does not exist", {"3401", "20240001", "0001", "0001", "0009"}, "来源检验单不存在", 4},
        {"one not judged for re-inspection", {"3401", "20240002", "0001", "0001", "0001"}, "来源检验单不存在", 4},
        {"the eligible one", {"3401", "20240001", "0001", "0001", "0001"}, nullptr, 0},
    };
    dialog->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedUser().Reset();
        for (int i = 0; i < 5; ++i)
            form->CopySource[i] = "";
        Type(c.values);
        if (!c.message) {
            EXPECT_TRUE(PressOK());
            EXPECT_EQ(dialog->ModalResult(), mrOk);
            EXPECT_EQ(Source(), "3401|20240001|0001|0001|0001|");
            EXPECT_EQ(Edits(), "|||||") << "the dialog starts empty next time";
            continue;
        }
        ExpectMessage(GB(c.message));
        EXPECT_FALSE(PressOK());
        EXPECT_EQ(ScriptedUser().Shown().size(), 1u);
        EXPECT_EQ(user.Focused(), dialog->Edits(c.focus)->Name().str()) << "the refused edit takes the focus";
        EXPECT_EQ(Source(), "|||||");
    }
    dialog->Hide();
}

TEST_P(SourceDialogTest, AnOlderCountIsRefusedForItsNextCountIsTakenAlready)
{
    world.Db()->Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA011, TA014, FLAG) "
                          "VALUES ('DEMO', '3401', '20240001', '0001', '0001', '0002', '2', 'N', 0)");
    dialog->Show();
    Type({"3401", "20240001", "0001", "0001", "0001"});
    ExpectMessage(GB("来源检验单不存在"));
    EXPECT_FALSE(PressOK());
    EXPECT_EQ(user.Focused(), "ed005");
    EXPECT_EQ(Source(), "|||||");
    dialog->Hide();
}

TEST_P(SourceDialogTest, TheLookupFillsAllFiveTypingATypeEmptiesTheRestAndCancelLeavesNoSource)
{
    for (int i = 0; i < 5; ++i)
        form->CopySource[i] = "";
    ScriptedUser().ActOnForm<TfrmKWAT27DF>([&](TfrmKWAT27DF* d) {
        EXPECT_EQ(d->ActiveControl(), d->ed001) << "the dialog opens on the type";
        ScriptedUser().ActOnForm<TfrmLookup>([](TfrmLookup*) { ScriptedUser().PressKey(VK_RETURN); });
        ScriptedUser().PressKey(VK_F2);
        EXPECT_EQ(Edits(), "3401|20240001|0001|0001|0001|");
        user.TypeOver("ed001", "3402");
        EXPECT_EQ(Edits(), "3402|||||");
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(Source(), "|||||");
    EXPECT_EQ(Edits(), "|||||");
}

INSTANTIATE_TEST_SUITE_P(Ways, InspectionWindowsTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);
INSTANTIATE_TEST_SUITE_P(Ways, SourceDialogTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
