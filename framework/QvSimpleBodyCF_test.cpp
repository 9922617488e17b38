// The nested detail editor over the defect rows of the demo inspection
// documents, in-process and through the daemon: its binding and the events
// it takes over, the edit mode, new rows with their keys, placeholders and
// stamps, the required keys, the keys of the window and its grid, and the
// key sync of a new document.

#include "framework/QvSimpleBodyCF.h"

#include "framework/DoubleCD.h"
#include "framework/HostedFormTesting_test.h"
#include "framework/KnlDouble.h"
#include "framework/SingleCF.h"

#include "controls/FDBGrid.h"
#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::WayOf;

// The document's module with the defect rows under the items, as the
// inspection module has them.
class TdmBodyDocument : public TdmDouble {
    KW_CLASS(TdmBodyDocument, TdmDouble)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        cdsFoot = New<TClientDataSet>(this);
        cdsFoot->SetName("cdsFoot");
        dsFoot = New<TDataSource>(this);
        dsFoot->SetName("dsFoot");
        dsFoot->SetDataSet(cdsFoot);
        // The module's own handlers, which the editor must keep calling.
        cdsFoot->BeforePost = MakeEvent<void(TDataSet*)>([this](TDataSet*) { Trace += "module BeforePost;"; });
        cdsFoot->AfterPost = MakeEvent<void(TDataSet*)>([this](TDataSet*) { Trace += "module AfterPost;"; });
        cdsFoot->OnNewRecord = MakeEvent<void(TDataSet*)>([this](TDataSet* d) {
            Trace += "module NewRecord(" + d->FieldByName("TC001")->AsString().str() + ");";
        });
    }
    bool OpenData() override
    {
        const bool opened = inherited::OpenData();
        cdsFoot->SetDataSetField(static_cast<TDataSetField*>(cdsBody1->FieldByName("qryFoot")));
        cdsFoot->Open();
        return opened;
    }
    TClientDataSet* cdsFoot = nullptr;
    TDataSource* dsFoot = nullptr;
    std::string Trace;
};

using TfrmBodyDocument = framework_testing::TFormUnderTest<"TfrmBodyDocument", TfrmSingle, TdmBodyDocument>;

// A descendant as the program makes one: its grid shows the module's
// defect rows before the base creation binds it.
class TfrmDefectRows : public TfrmSimpleBody {
    KW_CLASS(TfrmDefectRows, TfrmSimpleBody)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        OnCreate = MakeEvent(this, &TfrmDefectRows::FormCreate);
    }
    void FormCreate(TObject* Sender)
    {
        auto* document = static_cast<TfrmRadical*>(Owner());
        if (!LeaveGridUnbound)
            DBGrid->SetDataSource(static_cast<TDataSource*>(document->DataModule->FindComponent("dsFoot")));
        TfrmSimpleBody::FormCreate(Sender);
    }
    void AfterDetailPost() override { Trace += "AfterDetailPost;"; }
    static inline bool LeaveGridUnbound = false;
    std::string Trace;
};

class SimpleBodyTest : public framework_testing::HostedFormTest {
protected:
    void SetUp() override
    {
        HostedFormTest::SetUp();
        if (IsSkipped())
            return;
        center = framework_testing::LoggedInWorkCenter(world, "admin");
        doc = framework_testing::NewHostedForm<TfrmBodyDocument>(center);
        ASSERT_TRUE(doc->Initialize(framework_testing::DemoStartParam()));
        dm = doc->Dm();
        head = dm->cdsMain;
        body = dm->cdsBody1;
        foot = dm->cdsFoot;
        ASSERT_FALSE(head->IsEmpty());
        TfrmDefectRows::LeaveGridUnbound = false;
        form = CreateSimpleBodyForm<TfrmDefectRows>(doc);
    }
    void TearDown() override
    {
        HostedFormTest::TearDown();
        if (doc)
            doc->Free();
    }
    // The body row of the demo's first document that has a defect row.
    void GoToItemWithDefects()
    {
        ASSERT_TRUE(body->Locate("TB004", "Q001", {}));
        ASSERT_FALSE(foot->IsEmpty());
    }
    // The document in front of the user, put into edit with F7 on that row.
    void EditTheItemWithDefects()
    {
        doc->Show();
        GoToItemWithDefects();
        user.Press(VK_F7);
        ASSERT_EQ(doc->FFormState, 1);
    }
    // Escape on the document drops its edit or its new document, once the
    // user agrees to lose the changes.
    void DropTheDocument()
    {
        framework_testing::DropWithEscape(user);
        EXPECT_EQ(doc->FFormState, 0) << user.Trace();
    }
    // The frame of a case in the editor's edit mode: the document in edit
    // on the item with defects, the editor shown and F7 pressed; Act (given
    // the rows the item had) plays the user, then Escape closes the editor,
    // the item holds Added rows more and the document's edit is dropped.
    void InTheEditMode(int Added, std::function<void(TfrmDefectRows*, int)> Act)
    {
        EditTheItemWithDefects();
        const int rows = foot->RecordCount();
        ShowEditor([&](TfrmDefectRows* f) {
            user.Press(VK_F7);
            ASSERT_TRUE(f->EditMode());
            Act(f, rows);
            user.Press(VK_ESCAPE);
        });
        EXPECT_EQ(foot->RecordCount(), rows + Added);
        DropTheDocument();
    }
    // Starts a new document with F5 and the current head's keys and a new
    // count.
    void AddDocument()
    {
        AnsiString keys[4];
        for (int i = 0; i < 4; ++i)
            keys[i] = head->FieldByName(kHeadKeys[i])->AsString();
        doc->FIsKeepOnAdd = false;
        doc->Show();
        user.Press(VK_F5);
        ASSERT_EQ(doc->FFormState, 2);
        for (int i = 0; i < 4; ++i)
            head->FieldByName(kHeadKeys[i])->SetAsString(keys[i]);
        AnsiString number;
        doc->GetNewDocNo(number);
        head->FieldByName("TA026")->SetAsString(number);
    }
    void AddItem(const char* note)
    {
        body->Append();
        body->FieldByName("TB012")->SetAsString(note);
        body->Post();
    }
    void AddDefect(const char* reason)
    {
        foot->Append();
        foot->FieldByName("TC005")->SetAsString(reason);
        foot->Post();
    }
    // A new document: item "first" with defects D01 and D02, item "second"
    // with D03.
    void AddTwoItemsWithDefects()
    {
        AddDocument();
        AddItem("first");
        AddDefect("D01");
        AddDefect("D02");
        AddItem("second");
        AddDefect("D03");
    }
    // Shows the editor modally; Act plays the user inside its loop.
    TModalResult ShowEditor(std::function<void(TfrmDefectRows*)> Act)
    {
        ScriptedUser().ActOnForm<TfrmDefectRows>(std::move(Act));
        return static_cast<TModalResult>(form->ShowModal());
    }
    std::string Panel(int i) const { return form->Status->Panels()->Items(i)->Text().str(); }
    // In the editor's edit mode: the reason (D02) typed into the new row after the
    // first `rows`, Enter pressed or not, then F7 leaves the mode; the row is
    // posted and shown.
    void TypeAReasonAndLeaveTheEditMode(TfrmDefectRows* f, int rows, bool enter, const char* reason = "D02")
    {
        ASSERT_TRUE(user.ClickCell("DBGrid", rows + 1, kReason));
        user.Type(reason);
        if (enter)
            user.Press(VK_RETURN);
        user.Press(VK_F7);
        EXPECT_FALSE(f->EditMode());
        EXPECT_EQ(user.ShownRows("DBGrid"), rows + 1);
        EXPECT_EQ(user.Cell("DBGrid", rows + 1, kReason), reason);
    }

    static constexpr const char* kHeadKeys[] = {"TA001", "TA002", "TA003", "TAC04"};
    // The editor's column title of the reason (the field has no label of
    // its own here).
    static constexpr const char* kReason = "TC005";
    ui_testing::TUser user;
    std::shared_ptr<workcenter::TWorkCenterManager> center;
    TfrmBodyDocument* doc = nullptr;
    TfrmDefectRows* form = nullptr;
    TdmBodyDocument* dm = nullptr;
    TClientDataSet* head = nullptr;
    TClientDataSet* body = nullptr;
    TClientDataSet* foot = nullptr;
};

TEST_P(SimpleBodyTest, ItBindsToTheGridsDetailItsMasterAndTheRootWithTheOwnersGateway)
{
    EXPECT_EQ(form->Detail(), foot);
    EXPECT_EQ(form->Master(), body);
    EXPECT_EQ(form->RootMaster(), head);
    EXPECT_EQ(form->DataModule, dm);
    EXPECT_EQ(form->Brokers, doc->Brokers);
    EXPECT_EQ(form->QvConverter, doc->QvConverter);
    EXPECT_EQ(form->MasterKeys(), "TB001,TB002,TB003,TBC01,TB014,TB004");
    EXPECT_EQ(form->DetailKeys(), "TC001,TC002,TC003,TCC01,TC008,TC004,TC005");
    EXPECT_EQ(form->Caption(), doc->Brokers->GetProgramName() + "[" + doc->Brokers->GetSysValue("QVZ002") + "]");
    EXPECT_TRUE(form->FCanAdd);
    EXPECT_FALSE(form->FCanDelete);
    EXPECT_EQ(form->DetailClone()->Fields().Count(), foot->Fields().Count() - 0) << "the clone has the detail's layout";
    EXPECT_FALSE(form->btnAdd->Visible());
    EXPECT_EQ(form->btnRedact->Style(), tbsCheck);
    EXPECT_EQ(form->miRedact->ShortCut(), ShortCut(VK_F7, {}));
}

TEST_P(SimpleBodyTest, AGridWithoutDataRaisesAndLeavesNoWindow)
{
    TfrmDefectRows::LeaveGridUnbound = true;
    const int forms = Screen->FormCount();
    try {
        CreateSimpleBodyForm<TfrmDefectRows>(doc);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "DBGrid's DataSource or DataSet is nil");
    }
    EXPECT_EQ(Screen->FormCount(), forms);
    TfrmDefectRows::LeaveGridUnbound = false;
}

TEST_P(SimpleBodyTest, OverABrowsingDocumentTheWindowOnlyShowsTheRowsAndEscCloses)
{
    GoToItemWithDefects();
    const TModalResult result = ShowEditor([&](TfrmDefectRows* f) {
        EXPECT_FALSE(f->EditMode());
        EXPECT_TRUE(f->DBGrid->ReadOnly());
        EXPECT_FALSE(f->btnRedact->Enabled());
        EXPECT_FALSE(f->miRedact->Enabled());
        EXPECT_EQ(Panel(0), GB("浏览").str());
        EXPECT_EQ(Panel(3), "1/1") << "the row the window opens with is counted, with no scroll";
        // Ctrl+Del on the read-only grid does nothing.
        f->DBGrid->SetFocus();
        ScriptedUser().PressKey(VK_DELETE, {ssCtrl});
        EXPECT_FALSE(foot->IsEmpty());
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(foot->IsEmpty());
}

TEST_P(SimpleBodyTest, InTheEditModeNewRowsGetTheItemsKeysAndStampsAndTheReasonIsRequired)
{
    EditTheItemWithDefects();
    dm->Trace.clear();
    ShowEditor([&](TfrmDefectRows* f) {
        EXPECT_FALSE(f->EditMode()) << "the item has rows: the mode starts off";
        EXPECT_TRUE(f->btnRedact->Enabled());
        ScriptedUser().PressKey(VK_F7);
        ASSERT_TRUE(f->EditMode());
        EXPECT_TRUE(f->btnRedact->Down());
        EXPECT_FALSE(f->DBGrid->ReadOnly());
        EXPECT_TRUE(f->DBGrid->Options().Contains(dgAlwaysShowEditor));

        user.Press(VK_F5);
        ASSERT_EQ(foot->State(), dsInsert);
        EXPECT_EQ(Panel(0), GB("新增").str());
        const char* itemKeys[] = {"TB001", "TB002", "TB003", "TBC01", "TB014", "TB004"};
        const char* rowKeys[] = {"TC001", "TC002", "TC003", "TCC01", "TC008", "TC004"};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(foot->FieldByName(rowKeys[i])->AsString(), body->FieldByName(itemKeys[i])->AsString())
                << rowKeys[i];
        EXPECT_EQ(foot->FieldByName("CREATOR")->AsString(), "admin");
        EXPECT_EQ(foot->FieldByName("FLAG")->AsInteger(), -1);
        EXPECT_FALSE(foot->FieldByName("TC006")->IsNull()) << "null numbers are filled";
        EXPECT_EQ(dm->Trace, "module NewRecord(" + body->FieldByName("TB001")->AsString().str() + ");")
            << "the module's handler runs after the defaults";

        // Without its reason the row is refused as the mode is left, naming
        // the field.
        dm->Trace.clear();
        ASSERT_TRUE(user.ClickCell("DBGrid", 2, "TC007"));
        user.Type("no reason");
        user.Answer(mbOK, WideString(foot->FieldByName("TC005")->DisplayLabel()).ToUtf8());
        user.Press(VK_F7);
        EXPECT_TRUE(f->EditMode());
        EXPECT_EQ(foot->State(), dsInsert);
        EXPECT_EQ(dm->Trace, "") << "a refused post goes no further";
        ASSERT_TRUE(user.ClickCell("DBGrid", 2, kReason));
        user.Type("D02");
        user.Press(VK_F7);
        EXPECT_FALSE(f->EditMode());
        EXPECT_EQ(foot->State(), dsBrowse);
        EXPECT_EQ(user.Cell("DBGrid", 2, kReason), "D02");
        EXPECT_EQ(Panel(3).substr(1), "/2") << "a row kept is counted";
        EXPECT_EQ(dm->Trace, "module BeforePost;module AfterPost;");
        EXPECT_EQ(f->Trace, "AfterDetailPost;") << "the item is being edited";

        // An edited row is stamped too.
        user.Press(VK_F7);
        ASSERT_TRUE(user.ClickCell("DBGrid", 1, "TC007"));
        EXPECT_EQ(Panel(3), "1/2");
        user.Type("changed");
        user.Press(VK_F7);
        EXPECT_EQ(foot->State(), dsBrowse);
        EXPECT_EQ(foot->FieldByName("MODIFIER")->AsString(), "admin");
        EXPECT_LT(foot->FieldByName("FLAG")->AsInteger(), 0);
        EXPECT_FALSE(f->EditMode());
        EXPECT_TRUE(f->DBGrid->ReadOnly());
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(foot->RecordCount(), 2);
    DropTheDocument();
}

TEST_P(SimpleBodyTest, LeavingTheEditModePostsAChangedRowCancelsAnUntouchedOneAndStaysOnWhenRefused)
{
    InTheEditMode(1, [&](TfrmDefectRows* f, int rows) {
        // Untouched: cancelled.
        user.Press(VK_F5);
        ASSERT_EQ(foot->State(), dsInsert);
        user.Press(VK_F7);
        EXPECT_FALSE(f->EditMode());
        EXPECT_EQ(foot->State(), dsBrowse);
        EXPECT_EQ(user.ShownRows("DBGrid"), rows);
        // Changed but refused (no reason): the mode stays on, the row in insert.
        user.Press(VK_F7);
        user.Press(VK_F5);
        ASSERT_TRUE(user.ClickCell("DBGrid", rows + 1, "TC007"));
        user.Type("no reason");
        // Enter takes the text into the row and moves on to the next cell.
        user.Press(VK_RETURN);
        user.Answer(mbOK);
        user.Press(VK_F7);
        EXPECT_TRUE(f->EditMode());
        EXPECT_TRUE(f->btnRedact->Down());
        EXPECT_EQ(foot->State(), dsInsert);
        EXPECT_EQ(foot->FieldByName("TC007")->AsString(), "no reason");
        // The button's click refused the same way shows the mode still on.
        user.Answer(mbOK);
        ASSERT_TRUE(user.Click("btnRedact"));
        EXPECT_TRUE(ScriptedUser().Done()) << "the refusal was shown";
        EXPECT_TRUE(f->btnRedact->Down());
        EXPECT_TRUE(f->EditMode());
        // Changed and complete: posted.
        TypeAReasonAndLeaveTheEditMode(f, rows, true);
    });
}

TEST_P(SimpleBodyTest, TextStillInTheCellsEditorIsKeptWhenTheEditModeIsLeft)
{
    InTheEditMode(1, [&](TfrmDefectRows* f, int rows) {
        user.Press(VK_F5);
        // F7 at once, no Enter: the text is still the editor's, not the row's.
        TypeAReasonAndLeaveTheEditMode(f, rows, false);
    });
}

TEST_P(SimpleBodyTest, AnEmptyMasterKeyStopsTheAddAndPlaceholdersCountAsKeys)
{
    AddDocument();
    AddItem("first");
    // The item of a new document holds placeholders: they count as keys, and
    // the new defect row (F5 in the editor's edit mode) gets them in every
    // string key but the last.
    ShowEditor([&](TfrmDefectRows* f) {
        ASSERT_TRUE(f->EditMode()) << "an item without rows opens in the edit mode";
        user.Press(VK_F5);
        ASSERT_EQ(foot->State(), dsInsert);
        for (const char* k : {"TC001", "TC002", "TC003", "TCC01", "TC008"}) {
            TField* field = foot->FieldByName(k);
            EXPECT_EQ(field->AsString(), AnsiString("~~~~~~~~~~~~~~~~~~~~").SubString(1, field->Size())) << k;
        }
        // Leaving the edit mode drops the untouched row.
        user.Press(VK_F7);
        ASSERT_EQ(foot->State(), dsBrowse);
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(foot->IsEmpty());
    body->Edit();
    body->FieldByName("TB002")->SetAsString("");
    body->Post();
    // The editor opening on the empty item starts a row and is refused, the
    // edit mode off; so is the mode asked for again with F7.
    ScriptedUser().ActOnForm<TfrmDefectRows>([&](TfrmDefectRows* f) {
        EXPECT_FALSE(f->EditMode());
        EXPECT_EQ(foot->State(), dsBrowse);
        user.Answer(mbOK, "无法新增");
        user.Press(VK_F7);
        EXPECT_FALSE(f->EditMode());
        EXPECT_EQ(foot->State(), dsBrowse);
        EXPECT_TRUE(foot->IsEmpty());
        user.Press(VK_ESCAPE);
    });
    user.Answer(mbOK, "无法新增");
    form->ShowModal();
    EXPECT_EQ(user.Messages().size(), 2u) << user.Trace();
    DropTheDocument();
}

TEST_P(SimpleBodyTest, TheKeySyncReachesTheDefectRowsOfEveryItem)
{
    AddTwoItemsWithDefects();
    // The items take the final head keys, then the defect rows theirs.
    body->SetFilter("TB012 <> 'first'");
    body->SetFiltered(true);
    dm->CopyKeysToBody();
    form->SyncDetailKeys();
    EXPECT_TRUE(body->Filtered()) << "the page filter is given back";
    EXPECT_EQ(body->FieldByName("TB012")->AsString(), "second") << "the position is given back";
    body->SetFiltered(false);
    int defects = 0;
    for (body->First(); !body->Eof(); body->Next()) {
        SCOPED_TRACE(body->FieldByName("TB012")->AsString().str());
        for (foot->First(); !foot->Eof(); foot->Next(), ++defects) {
            EXPECT_EQ(foot->FieldByName("TC001")->AsString(), head->FieldByName("TA001")->AsString());
            EXPECT_EQ(foot->FieldByName("TC008")->AsString(), head->FieldByName("TA026")->AsString());
            EXPECT_EQ(foot->FieldByName("TC004")->AsString(), body->FieldByName("TB004")->AsString());
        }
    }
    EXPECT_EQ(defects, 3);
    DropTheDocument();
}

// A defect row that refuses its post keeps its placeholders; the sync goes
// on with the other rows and then reports how many it could not write, so
// the save that called it stops instead of storing rows of no document.
TEST_P(SimpleBodyTest, AKeySyncThatCannotWriteARowGoesOnAndReportsIt)
{
    AddTwoItemsWithDefects();
    dm->CopyKeysToBody();
    // The first key refuses the row of reason D02.
    TField* key = foot->FieldByName("TC001");
    key->OnValidate = MakeEvent<void(TField*)>([this](TField*) {
        if (foot->FieldByName("TC005")->AsString() == "D02")
            throw Exception("refused");
    });
    try {
        form->SyncDetailKeys();
        ADD_FAILURE() << "the sync reported nothing";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The keys of 1 detail row(s) could not be written");
    }
    key->OnValidate = {};
    EXPECT_EQ(body->FieldByName("TB012")->AsString(), "second") << "the position is given back";
    std::string keys;
    for (body->First(); !body->Eof(); body->Next())
        for (foot->First(); !foot->Eof(); foot->Next())
            keys += foot->FieldByName("TC005")->AsString().str() + ":" +
                (foot->FieldByName("TC001")->AsString() == head->FieldByName("TA001")->AsString() ? "keys" : "none") + ";";
    EXPECT_EQ(keys, "D01:keys;D02:none;D03:keys;");
    DropTheDocument();
}

TEST_P(SimpleBodyTest, TheWindowsKeysCloseCancelAndDelete)
{
    EditTheItemWithDefects();
    const int rows = foot->RecordCount();
    // Enter on a browsing row closes, also in the edit mode.
    EXPECT_EQ(ShowEditor([&](TfrmDefectRows* f) {
        ScriptedUser().PressKey(VK_F7);
        ASSERT_TRUE(f->EditMode());
        f->DBGrid->SetFocus();
        ScriptedUser().PressKey(VK_RETURN);
    }), mrCancel);
    // Enter on a row being added moves to the next cell. Esc on a changed
    // new row asks first; Ctrl+Del asks and deletes.
    ShowEditor([&](TfrmDefectRows* f) {
        user.Press(VK_F7);
        user.Press(VK_F5);
        const int column = f->DBGrid->SelectedIndex();
        ScriptedUser().PressKey(VK_RETURN);
        EXPECT_EQ(f->DBGrid->SelectedIndex(), column + 1);
        EXPECT_EQ(foot->State(), dsInsert);
        // Text typed and taken into the row with Enter.
        ASSERT_TRUE(user.ClickCell("DBGrid", rows + 1, "TC007"));
        user.Type("typed");
        user.Press(VK_RETURN);
        ASSERT_EQ(foot->FieldByName("TC007")->AsString(), "typed");
        ScriptedUser().AnswerMessage(mbCancel);
        ScriptedUser().PressKey(VK_ESCAPE);
        EXPECT_EQ(foot->State(), dsInsert);
        ScriptedUser().AnswerMessage(mbOK);
        ScriptedUser().PressKey(VK_ESCAPE);
        EXPECT_EQ(foot->State(), dsBrowse);
        EXPECT_EQ(foot->RecordCount(), rows);
        f->DBGrid->SetFocus();
        ScriptedUser().AnswerMessage(mbCancel);
        ScriptedUser().PressKey(VK_DELETE, {ssCtrl});
        EXPECT_EQ(foot->RecordCount(), rows);
        ScriptedUser().AnswerMessage(mbOK);
        ScriptedUser().PressKey(VK_DELETE, {ssCtrl});
        EXPECT_EQ(foot->RecordCount(), rows - 1);
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    const std::string trace = ScriptedUser().Trace();
    EXPECT_NE(trace.find("是否放弃新增的资料"), std::string::npos) << trace;
    EXPECT_NE(trace.find("是否删除此笔资料"), std::string::npos) << trace;
    DropTheDocument();
}

// Rows the grid appends itself, by a click below the rows or Down on the last
// one, need the add right as the add command does.
TEST_P(SimpleBodyTest, TheGridAppendsRowsOnlyWithTheAddRight)
{
    EditTheItemWithDefects();
    const int rows = foot->RecordCount();
    for (const bool mayAdd : {false, true}) {
        SCOPED_TRACE(mayAdd ? "with the add right" : "without it");
        form->HostRights = mayAdd ? 511 : 511 & ~1;
        ShowEditor([&](TfrmDefectRows* f) {
            user.Press(VK_F7);
            ASSERT_TRUE(f->EditMode());
            // Down on the last row.
            ASSERT_TRUE(user.ClickCell("DBGrid", rows, kReason));
            user.Press(VK_DOWN);
            EXPECT_EQ(foot->State(), mayAdd ? dsInsert : dsBrowse);
            EXPECT_EQ(user.ShownRows("DBGrid"), mayAdd ? rows + 1 : rows);
            // Leaving the edit mode drops the untouched row; F7 again.
            user.Press(VK_F7);
            user.Press(VK_F7);
            ASSERT_EQ(foot->State(), dsBrowse);
            // A click in the grid's empty part below the rows.
            const int below = f->DBGrid->RowsHeight() + 10;
            const int x = f->DBGrid->CellRect(2, 1).Left + 5;
            ASSERT_TRUE(user.ClickPart(f->DBGrid, TRect{x, below, x + 1, below + 1}));
            EXPECT_EQ(foot->State(), mayAdd ? dsInsert : dsBrowse);
            EXPECT_EQ(user.ShownRows("DBGrid"), mayAdd ? rows + 1 : rows);
            user.Press(VK_F7);
            ASSERT_EQ(foot->State(), dsBrowse);
            user.Press(VK_ESCAPE);
        });
        EXPECT_EQ(foot->RecordCount(), rows);
    }
    DropTheDocument();
}

TEST_P(SimpleBodyTest, TitleClicksSortTheRowsOutsideTheEditModeWithTheirImage)
{
    EditTheItemWithDefects();
    auto image = [&] {
        TwwTitleImageAttributes a;
        form->DBGridCalcTitleImage(form->DBGrid, foot->FieldByName("TC005"), a);
        return a.ImageIndex;
    };
    using Codes = std::vector<std::string>;
    ShowEditor([&](TfrmDefectRows* f) {
        // A second reason, D00, typed into a new row after D01.
        user.Press(VK_F7);
        user.Press(VK_F5);
        TypeAReasonAndLeaveTheEditMode(f, 1, true, "D00");
        ASSERT_EQ(user.ColumnTexts("DBGrid", kReason), (Codes{"D01", "D00"}));
        ASSERT_TRUE(user.ClickTitle("DBGrid", kReason));
        EXPECT_EQ(user.ColumnTexts("DBGrid", kReason), (Codes{"D00", "D01"}));
        EXPECT_EQ(image(), 0);
        ASSERT_TRUE(user.ClickTitle("DBGrid", kReason));
        EXPECT_EQ(user.ColumnTexts("DBGrid", kReason), (Codes{"D01", "D00"}));
        EXPECT_EQ(image(), 1);
        // In the edit mode a title click leaves the order alone.
        user.Press(VK_F7);
        ASSERT_TRUE(user.ClickTitle("DBGrid", kReason));
        EXPECT_EQ(user.ColumnTexts("DBGrid", kReason), (Codes{"D01", "D00"}));
        user.Press(VK_F7);
        user.Press(VK_ESCAPE);
    });
    DropTheDocument();
}

TEST_P(SimpleBodyTest, DetailKeyTitlesHaveTheirOwnColour)
{
    const struct {
        const char* Field;
        bool Key;
    } cases[] = {{"TC005", true}, {"TC001", true}, {"C005", true}, {"TC006", false}, {"TC00", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        TOwned<TBrush> brush = MakeOwned<TBrush>();
        brush->SetColor(clWhite);
        TAlignment alignment = taLeftJustify;
        form->DBGridCalcTitleAttributes(form->DBGrid, c.Field, nullptr, brush.get(), alignment);
        EXPECT_EQ(brush->Color(), c.Key ? static_cast<TColor>(13158400) : clWhite);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SimpleBodyTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

} // namespace
