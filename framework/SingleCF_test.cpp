// The single-table document form over the demo database, in-process and
// through the daemon: adding, numbering, saving, editing, deleting and
// querying documents; carried values and keep-on-add; a second writer's
// reconcile report; the host's launch modes; page keys, Enter and the
// calculator; the head's title sort.

#include "framework/QvQBE.h"
#include "framework/SingleCF.h"
#include "framework/OptionsCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/QvzEdit.h"

#include "host/Brokers.h"
#include "framework/HostedFormTesting_test.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/Pickers.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Graphics.h"
#include "controls/BtChkBox.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/dbctrls/DBCtrls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::Way;
using appserver::testing::WayOf;

// A head-only document over the inspection head with two of the program
// form's head pages and four of its edits on them, as it lays them out:
// remark and deduction note on the first page, destroyed and kept package
// quantities on the second, whose last edit is the form's last head
// control.
class TfrmTestSingle : public framework_testing::TFormUnderTest<"TfrmTestSingle", TfrmSingle, void, TfrmTestSingle, 640, 400> {
public:
    using inherited = TFormUnderTest;
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        tbsHead2 = New<TTabSheet>(this);
        tbsHead2->SetName("tbsHead2");
        tbsHead2->SetPageControl(pgHead);
        tbsHead2->SetPageIndex(1);
        // The document's keys but its serial, which the program numbers,
        // to the right of the page's other edits and before them in the
        // tab order.
        int order = 0;
        for (const char* name : {"edTA001", "edTA002", "edTA003", "edTAC04"}) {
            keyEdits.push_back(Edit<TQvDBEdit>(name, tbsHead1, order));
            keyEdits.back()->SetBounds(300, 8 + 30 * order++, 120, 22);
        }
        edTA015 = Edit<TQvBtnDBEdit>("edTA015", tbsHead1, 0);
        edTA010 = Edit<TQvBtnDBEdit>("edTA010", tbsHead1, 1);
        edTA015->SetTabOrder(order++);
        edTA010->SetTabOrder(order);
        edTA007 = Edit<TQvDBEdit>("edTA007", tbsHead2, 0);
        edTA033 = Edit<TQvDBEdit>("edTA033", tbsHead2, 1);
    }
    template<class TEdit>
    TEdit* Edit(const char* name, TWinControl* parent, int order)
    {
        auto* e = AddControl<TEdit>(name, parent, 88, 8 + 30 * order, 120, 22);
        e->SetTabOrder(order);
        return e;
    }
    void SetupForm() override
    {
        std::vector<TDBEdit*> edits{edTA015, edTA010, edTA007, edTA033};
        edits.insert(edits.end(), keyEdits.begin(), keyEdits.end());
        for (TDBEdit* e : edits) {
            e->SetDataSource(SingleModule()->dsMain);
            e->SetDataField(e->Name().SubString(3, 5));
        }
        inherited::SetupForm();
    }
    TTabSheet* tbsHead2 = nullptr;
    TQvBtnDBEdit* edTA015 = nullptr;
    TQvBtnDBEdit* edTA010 = nullptr;
    TQvDBEdit* edTA007 = nullptr;
    TQvDBEdit* edTA033 = nullptr;
    std::vector<TDBEdit*> keyEdits;
};

class SingleFormTest : public framework_testing::HostedFormTest {
protected:
    void TearDown() override
    {
        HostedFormTest::TearDown();
        for (TfrmTestSingle* f : {form, second})
            if (f)
                f->Free();
    }
    // The form as the host starts it; RunMode, ModeData and StartParam are
    // set before it is shown.
    TfrmTestSingle* Start(const char* user = "admin")
    {
        centers.push_back(framework_testing::LoggedInWorkCenter(world, user));
        auto* f = framework_testing::NewHostedForm<TfrmTestSingle>(centers.back());
        EXPECT_TRUE(f->Initialize(framework_testing::DemoStartParam(user)));
        return f;
    }
    TClientDataSet* Head(TfrmTestSingle* f = nullptr) const { return (f ? f : form)->SingleModule()->cdsMain; }
    std::int64_t Rows(const std::string& sql) { return world.Db()->Query(sql).Rows[0][0].AsInt(); }
    // Types the keys of a new document but its serial TA026, the last key,
    // into their edits on the form in front.
    void FillNewKeys(const AnsiString (&keys)[4])
    {
        ASSERT_TRUE(user.ClickTab("pgHead", "详细字段"));
        const char* names[] = {"edTA001", "edTA002", "edTA003", "edTAC04"};
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(user.TypeOver(names[i], keys[i].str()));
        user.Press(VK_TAB);
    }
    // Frees a form that closed itself (it freed on close).
    void ProcessRelease(TfrmTestSingle*& f)
    {
        f = nullptr;
        Application->ProcessMessages();
    }

    // The title the head list shows over a field's column.
    static std::string TitleOf(TClientDataSet* h, const char* field)
    {
        return WideString(h->FieldByName(field)->DisplayLabel()).ToUtf8();
    }

    ui_testing::TUser user;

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
    user.Press(VK_F5);
    ASSERT_EQ(form->FFormState, 2);
    EXPECT_EQ(form->pgHead->ActivePageIndex(), 0);
    EXPECT_FALSE(form->tbsBrowse->TabVisible());
    EXPECT_TRUE(form->btnOK->Enabled());
    FillNewKeys(keys);
    // The program numbers the document: one past the stored one of its keys.
    AnsiString number;
    form->GetNewDocNo(number);
    ASSERT_EQ(number, "0002");
    h->FieldByName("TA026")->SetAsString(number);
    ASSERT_TRUE(user.TypeOver("edTA015", "single-1"));
    user.Press(VK_F12);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_FALSE(form->FLastSaveFailed);
    EXPECT_TRUE(form->tbsBrowse->TabVisible());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), before + 1);
    const std::string where = " FROM QMSTA WHERE TA026 = '" + number.str() + "' AND TA001 = '" + keys[0].str()
        + "' AND TA002 = '" + keys[1].str() + "' AND TA003 = '" + keys[2].str() + "' AND TAC04 = '" + keys[3].str() + "'";
    EXPECT_EQ(Rows("SELECT COUNT(*)" + where + " AND TA015 = 'single-1'"), 1);
    // The next number follows the saved one; Escape drops the new
    // document once the user agrees.
    user.Press(VK_F5);
    FillNewKeys(keys);
    AnsiString next;
    form->GetNewDocNo(next);
    EXPECT_EQ(next, "0003");
    user.Answer(mbOK);
    user.Press(VK_ESCAPE);
    EXPECT_EQ(form->FFormState, 0);

    // Query it back, edit it, save.
    ASSERT_TRUE(form->SetCondition(h, "QMSTA.TA026 = '" + number + "' AND QMSTA.TA001 = '" + keys[0] + "' AND QMSTA.TA002 = '" + keys[1] + "' AND QMSTA.TAC04 = '" + keys[3] + "'", ""));
    ASSERT_EQ(h->RecordCount(), 1);
    user.Press(VK_F7);
    EXPECT_EQ(form->FFormState, 1);
    ASSERT_TRUE(user.TypeOver("edTA015", "single-2"));
    user.Press(VK_F12);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Rows("SELECT COUNT(*)" + where + " AND TA015 = 'single-2'"), 1);

    // Delete it.
    user.Answer(mbOK);
    user.Press(VK_F8);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), before);
}

TEST_P(SingleFormTest, TheSecondWriterOfADocumentGetsAReconcileReportAndKeepsItsInput)
{
    // Edited here as an unconfirmed document: a confirmed one takes no change.
    world.Db()->Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
    form = Start();
    second = Start();
    TClientDataSet* mine = Head();
    TClientDataSet* theirs = Head(second);
    ASSERT_FALSE(mine->IsEmpty());
    ASSERT_TRUE(theirs->Locate("TA001;TA002;TA003;TAC04;TA026",
        VarArrayOf({mine->FieldByName("TA001")->Value(), mine->FieldByName("TA002")->Value(),
            mine->FieldByName("TA003")->Value(), mine->FieldByName("TAC04")->Value(),
            mine->FieldByName("TA026")->Value()}),
        {}));
    const std::string where = " FROM QMSTA WHERE TA001 = '" + mine->FieldByName("TA001")->AsString().str()
        + "' AND TA002 = '" + mine->FieldByName("TA002")->AsString().str() + "' AND TA003 = '"
        + mine->FieldByName("TA003")->AsString().str() + "' AND TAC04 = '"
        + mine->FieldByName("TAC04")->AsString().str() + "' AND TA026 = '"
        + mine->FieldByName("TA026")->AsString().str() + "'";
    // Both windows put the document into edit; each is brought to the
    // front as its user clicks on it.
    form->Show();
    user.Press(VK_F7);
    ASSERT_EQ(form->FFormState, 1);
    second->Show();
    user.Press(VK_F7);
    ASSERT_EQ(second->FFormState, 1);
    form->Show();
    ASSERT_TRUE(user.TypeOver("edTA015", "first"));
    user.Press(VK_F12);
    ASSERT_EQ(form->FFormState, 0);
    ASSERT_FALSE(form->FLastSaveFailed);
    second->Show();
    ASSERT_TRUE(user.TypeOver("edTA015", "second"));
    ASSERT_TRUE(user.TypeOver("edTA010", "sec2"));
    // The second save is refused: the reconcile report, then the failed
    // save; the second user's input stays in edit for another try.
    user.Answer(mbOK);
    user.Answer(mbOK);
    user.Press(VK_F12);
    ASSERT_EQ(ScriptedUser().Shown().size(), 2u) << user.Trace();
    EXPECT_EQ(ScriptedUser().Shown()[0].Kind, "MessageDlg");
    EXPECT_EQ(ScriptedUser().Shown()[0].Type, mtError);
    EXPECT_TRUE(second->FLastSaveFailed);
    EXPECT_EQ(second->FFormState, 1);
    EXPECT_EQ(theirs->State(), dsEdit);
    EXPECT_EQ(user.TextOf("edTA015"), "second");
    EXPECT_EQ(user.TextOf("edTA010"), "sec2");
    EXPECT_EQ(theirs->FieldByName("TA015")->AsString(), "second");
    EXPECT_EQ(theirs->FieldByName("TA010")->AsString(), "sec2");
    // Nothing of the refused save reached the database.
    EXPECT_EQ(Rows("SELECT COUNT(*)" + where + " AND TA015 = 'first'"), 1);
    EXPECT_EQ(Rows("SELECT COUNT(*)" + where + " AND TA010 = 'sec2'"), 0);
    // Dropping the edit and reading again shows the first writer's document.
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(second->FFormState, 0);
    user.OnDialog("TQBEForm", [&] { user.Click("BBOK"); });
    user.Press(VK_F6);
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    ASSERT_TRUE(theirs->Locate("TA001;TA002;TA003;TAC04;TA026",
        VarArrayOf({mine->FieldByName("TA001")->Value(), mine->FieldByName("TA002")->Value(),
            mine->FieldByName("TA003")->Value(), mine->FieldByName("TAC04")->Value(),
            mine->FieldByName("TA026")->Value()}),
        {}));
    EXPECT_EQ(Trim(theirs->FieldByName("TA015")->AsString()), "first");
}

TEST_P(SingleFormTest, CarriedValuesFollowKeepOnAddAndAreClearedByTheAddCommand)
{
    // Edited here as an unconfirmed document: a confirmed one takes no change.
    world.Db()->Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
    form = Start();
    TdmSingle* dm = form->SingleModule();
    TClientDataSet* h = Head();
    AnsiString keys[4];
    const char* names[] = {"TA001", "TA002", "TA003", "TAC04"};
    for (int i = 0; i < 4; ++i)
        keys[i] = h->FieldByName(names[i])->AsString();
    dm->SetCarryFields(" TA015 , TA016");
    form->FIsKeepOnAdd = true;
    form->Show();
    user.Press(VK_F5);
    FillNewKeys(keys);
    AnsiString number;
    form->GetNewDocNo(number);
    h->FieldByName("TA026")->SetAsString(number);
    ASSERT_TRUE(user.TypeOver("edTA015", "kept"));
    h->FieldByName("TA016")->Clear();
    user.Press(VK_F12);
    // Keep-on-add: the next new document at once, with the carried texts.
    EXPECT_EQ(form->FFormState, 2);
    EXPECT_EQ(h->State(), dsInsert);
    EXPECT_EQ(h->FieldByName("TA015")->AsString(), "kept");
    EXPECT_EQ(h->FieldByName("TA016")->AsString(), "");
    EXPECT_EQ(dm->CarryFields()->Values("TA016"), " ");
    EXPECT_EQ(user.TextOf("edTA015"), "kept");
    user.Press(VK_ESCAPE);
    // The add command clears them.
    user.Press(VK_F5);
    EXPECT_EQ(h->FieldByName("TA015")->AsString(), "");
    EXPECT_EQ(user.TextOf("edTA015"), "");
    user.Press(VK_ESCAPE);
    EXPECT_EQ(form->FFormState, 0);
    // A changed stored document goes back to browse after its save.
    user.OnDialog("TQBEForm", [&] { user.Click("BBOK"); });
    user.Press(VK_F6);
    user.Press(VK_F7);
    ASSERT_TRUE(user.TypeOver("edTA015", "x"));
    user.Press(VK_F12);
    EXPECT_EQ(form->FFormState, 0);
}

TEST_P(SingleFormTest, EachLaunchModeOpensTheFormAsTheHostAsks)
{
    // Edited here as an unconfirmed document: a confirmed one takes no change.
    world.Db()->Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
    struct Case {
        const char* what;
        std::uint8_t mode;
        bool withCondition;
        std::uint8_t state;
        bool rowsFiltered;
    };
    const Case cases[] = {
        {"browse", 0, true, 0, true},
        {"add", 1, false, 2, false},
        {"edit", 3, true, 1, true},
        {"print", 5, false, 0, false},
        {"add with values", 7, false, 2, false},
        {"edit with values", 8, true, 1, true},
        {"an import with nothing to import stays open", 11, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form = Start();
        TClientDataSet* h = Head();
        const int all = h->RecordCount();
        const AnsiString first = h->FieldByName("TA001")->AsString();
        form->RunMode = c.mode;
        if (c.withCondition)
            form->StartParam = "QMSTA.TA001 = '" + first + "'";
        if (c.mode == 7 || c.mode == 8) {
            Variant values = VarArrayCreate({0, 1, 0, 3}, varVariant);
            values.PutElement(Variant("TA015"), {0, 0});
            values.PutElement(Variant("from the host"), {1, 0});
            values.PutElement(Variant("NOSUCH"), {0, 1});
            values.PutElement(Variant("skipped"), {1, 1});
            values.PutElement(Variant("CREATOR"), {0, 2});
            values.PutElement(Variant("intruder"), {1, 2});
            values.PutElement(Variant("MultiSelected"), {0, 3});
            values.PutElement(Variant("Y"), {1, 3});
            form->ModeData = values;
        }
        form->Show();
        EXPECT_TRUE(form->StartParam.IsEmpty());
        EXPECT_EQ(form->FFormState, c.state);
        if (c.rowsFiltered) {
            EXPECT_LE(h->RecordCount(), all);
            EXPECT_EQ(h->FieldByName("TA001")->AsString(), first);
        }
        if (c.mode == 7 || c.mode == 8) {
            EXPECT_TRUE(form->FCloseAfterSave);
            EXPECT_EQ(h->FieldByName("TA015")->AsString(), "from the host");
            // Every field named is written but a read-only one.
            EXPECT_EQ(h->FieldByName("CREATOR")->AsString(), "intruder");
            EXPECT_NE(h->FieldByName("MultiSelected")->AsString(), "Y");
        }
        if (c.mode == 8) {
            user.Press(VK_F12);
            EXPECT_FALSE(form->FLastSaveFailed) << user.Trace();
            EXPECT_EQ(form->ResultCode, 1);
            // The server keeps the audit fields its own, whatever the host sent.
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE CREATOR = 'intruder'"), 0);
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE TA015 = 'from the host'"), 1);
            ProcessRelease(form);
            continue;
        }
        // Escape drops what was started (once the user agrees to lose the
        // changes), a second one closes the form.
        if (form->FFormState != 0) {
            if (h->Modified())
                user.Answer(mbOK, "是否放弃");
            user.Press(VK_ESCAPE);
            EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
            EXPECT_EQ(form->FFormState, 0);
        }
        user.Press(VK_ESCAPE);
        EXPECT_EQ(form->ResultCode, c.mode == 7 ? 1 : 2);
        ProcessRelease(form);
    }
}

TEST_P(SingleFormTest, PageKeysEnterAndTheCalculatorWhileEditing)
{
    // Edited here as an unconfirmed document: a confirmed one takes no change.
    world.Db()->Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
    form = Start();
    form->Show();
    ASSERT_EQ(form->PageLastControls()->Count(), 2);
    EXPECT_EQ(form->PageLastControls()->Strings(0), "edTA010");
    EXPECT_EQ(form->LastHeadControl(), form->edTA033);
    user.Press(VK_F7);
    EXPECT_FALSE(form->tbsBrowse->TabVisible());
    ASSERT_EQ(form->pgHead->ActivePage(), form->tbsHead1);
    // Ctrl+Tab from the last head page wraps to the first without the
    // browse page; Ctrl+Shift+Tab on the first goes to the last head page.
    user.Press(VK_TAB, {ssCtrl});
    ASSERT_EQ(form->pgHead->ActivePage(), form->tbsHead2);
    user.Press(VK_TAB, {ssCtrl});
    EXPECT_EQ(form->pgHead->ActivePage(), form->tbsHead1);
    user.Press(VK_TAB, {ssCtrl, ssShift});
    EXPECT_EQ(form->pgHead->ActivePage(), form->tbsHead2);
    user.Press(VK_NEXT, {ssCtrl});
    EXPECT_EQ(form->pgHead->ActivePage(), form->tbsHead1);

    // Enter on a page's last control goes to the next page.
    ASSERT_TRUE(user.Click("edTA010"));
    user.Press(VK_RETURN);
    EXPECT_EQ(form->pgHead->ActivePage(), form->tbsHead2);

    // "+" in a number field runs the calculator and is not typed.
    TField* amount = Head()->FieldByName("TA007");
    ASSERT_TRUE(user.Click("edTA007"));
    user.OnDialog("TfrmCalculator", [&] {
        user.TypeOver("edExpr", "2+3");
        user.Click("btnOK");
    });
    user.Type("+");
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 5);
    EXPECT_EQ(user.TextOf("edTA007"), "5");
    // In a text field "+" is typed.
    user.Press(VK_TAB, {ssCtrl});
    ASSERT_TRUE(user.TypeOver("edTA015", "+"));
    EXPECT_EQ(user.TextOf("edTA015"), "+");

    // Enter on the last control of the last head page saves.
    user.Press(VK_TAB, {ssCtrl});
    ASSERT_TRUE(user.Click("edTA033"));
    user.Press(VK_RETURN);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Head()->ChangeCount(), 0);
}

TEST_P(SingleFormTest, TitleClicksSortTheHeadUpDownAndUpAndNotWhileEditing)
{
    form = Start();
    form->Show();
    TdmSingle* dm = form->SingleModule();
    dm->SetMultiSelectVisible(true);
    TClientDataSet* h = Head();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    const std::string remark = TitleOf(h, "TA015"), other = TitleOf(h, "TA016");
    ASSERT_TRUE(user.ClickTitle("gdHead", remark));
    EXPECT_EQ(h->IndexFieldNames(), "TA015");
    EXPECT_TRUE(dm->IsIndexAscending(h));
    std::vector<std::string> up = user.ColumnTexts("gdHead", remark);
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
    ASSERT_TRUE(user.ClickTitle("gdHead", remark));
    EXPECT_EQ(h->IndexName(), "TA015");
    EXPECT_FALSE(dm->IsIndexAscending(h));
    std::vector<std::string> down = user.ColumnTexts("gdHead", remark);
    EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
    EXPECT_EQ(down.size(), up.size());
    ASSERT_TRUE(user.ClickTitle("gdHead", remark));
    EXPECT_EQ(h->IndexFieldNames(), "TA015");
    // The selection column does not sort; another column starts ascending.
    ASSERT_TRUE(user.ClickTitle("gdHead", "选定"));
    EXPECT_EQ(h->IndexFieldNames(), "TA015");
    ASSERT_TRUE(user.ClickTitle("gdHead", other));
    EXPECT_EQ(h->IndexFieldNames(), "TA016");
    // While the head is edited the list is out of sight; a title click that
    // still arrived would not sort.
    user.Press(VK_F7);
    EXPECT_FALSE(form->tbsBrowse->TabVisible());
    form->gdHeadTitleButtonClick(form->gdHead, "TA015");
    EXPECT_EQ(h->IndexFieldNames(), "TA016");
    user.Answer(mbOK); // C 000002: the edit's stamps are changes
    user.Press(VK_ESCAPE);
    EXPECT_EQ(form->FFormState, 0);
    // An empty request returns to the query's order: no index.
    dm->SortByField("");
    EXPECT_EQ(h->IndexFieldNames(), "");
    EXPECT_EQ(h->IndexName(), "");
    EXPECT_EQ(dm->SortField(), nullptr);
}

TEST_P(SingleFormTest, AFieldTakesTheDecimalsOfTheFirstGroupWhoseListHoldsItsName)
{
    form = Start();
    TdmSingle* dm = form->SingleModule();
    dm->SetDecimalGroupFields(2, "cdsMain:MAXQTY");
    dm->SetDecimalGroupFields(4, "cdsMain:QTY,PRICE");
    // A group's digits are its number.
    struct Case {
        const char* field;
        int digits;
    } cases[] = {{"QTY", 2}, {"MAXQTY", 2}, {"TY", 2}, {"PRICE", 4}, {"RIC", 4}, {"COST", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(dm->GetGroupDigits(c.field, 7), c.digits);
    }
}

TEST_P(SingleFormTest, KeyConditionsTitleColoursAndTheDetailRightsCheck)
{
    form = Start();
    TdmSingle* dm = form->SingleModule();
    TClientDataSet* h = Head();
    auto text = [&](const char* f) { return h->FieldByName(f)->AsString(); };
    AnsiString condition;
    ASSERT_TRUE(dm->GetKeyCondition(condition));
    EXPECT_EQ(condition, "QMSTA.TA001 = '" + text("TA001") + "' and QMSTA.TA002 = '" + text("TA002")
            + "' and QMSTA.TA003 = '" + text("TA003") + "' and QMSTA.TAC04 = '" + text("TAC04")
            + "' and QMSTA.TA026 = '" + text("TA026") + "'");
    // A new document's number is the one the save was given.
    dm->SetAutoNumber(true);
    EXPECT_EQ(dm->GetAutoNumberField(), "TA026");
    EXPECT_FALSE(h->FieldByName("TA026")->Required());
    form->FFormState = 2;
    form->FNewDocNo = "O'1";
    dm->FMainTable = "";
    ASSERT_TRUE(dm->GetKeyCondition(condition));
    EXPECT_NE(condition.Pos("TA026 = 'O''1'"), 0) << condition.str();
    EXPECT_EQ(condition.Pos("QMSTA."), 0);
    form->FFormState = 0;
    dm->FMainTable = "QMSTA";
    // Not while the head is being edited.
    form->Show();
    user.Press(VK_F7);
    ASSERT_EQ(form->FFormState, 1);
    EXPECT_FALSE(dm->GetKeyCondition(condition));
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(form->FFormState, 0);

    // Key titles are coloured by whole names only.
    struct Case {
        const char* field;
        bool key;
    };
    for (const Case& c : {Case{"TA001", true}, Case{"TA026", true}, Case{"A001", false}, Case{"TA00", false}}) {
        SCOPED_TRACE(c.field);
        TOwned<TBrush> brush = MakeOwned<TBrush>();
        brush->SetColor(clWhite);
        TAlignment alignment = taLeftJustify;
        form->gdHeadCalcTitleAttributes(form->gdHead, c.field, nullptr, brush.get(), alignment);
        EXPECT_EQ(brush->Color() != clWhite, c.key);
    }

    // With detail rights configured but no second-level detail, the base
    // answer stands.
    form->Brokers->ServerData->SetValues("H11_KEY", "TD001");
    EXPECT_TRUE(dm->CanModify());
}

TEST_P(SingleFormTest, ARefusedPostCountsAsAFailedSaveAndTheOptionsDialogTakesEffect)
{
    form = Start();
    form->Show();
    // A new document saved without its keys (they take no change once
    // stored): the post is refused, the document still being added.
    user.Press(VK_F5);
    ASSERT_EQ(form->FFormState, 2);
    ASSERT_TRUE(user.TypeOver("edTA015", "no keys"));
    user.Answer(mbOK);
    user.Press(VK_F12);
    EXPECT_TRUE(form->FLastSaveFailed);
    EXPECT_EQ(form->FFormState, 2);
    EXPECT_EQ(Head()->State(), dsInsert);
    user.Answer(mbOK);
    user.Press(VK_ESCAPE);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE TA015 = 'no keys'"), 0);

    const bool keep = form->FIsKeepOnAdd;
    user.OnDialog("TfrmOptions", [&] {
        user.Click("chkKeepOnAdd");
        user.Click("btnOK");
    });
    ASSERT_TRUE(user.ChooseMenu("工具(T)|选项(O)"));
    EXPECT_EQ(form->FIsKeepOnAdd, !keep);
}

TEST_P(SingleFormTest, TheSelectionColumnTogglesRowsAndADoubleClickElsewhereShowsTheFirstPage)
{
    form = Start();
    // The program prints: the batch menu selects the rows.
    form->ReportID = "KWAR63";
    form->Show();
    TdmSingle* dm = form->SingleModule();
    dm->SetMultiSelectVisible(true);
    ASSERT_TRUE(dm->MultiSelectField()->Visible());
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 1, "选定"));
    user.Press(VK_SPACE);
    EXPECT_EQ(dm->MultiSelectField()->DisplayText(), "Y");
    ASSERT_TRUE(user.DblClickCell("gdHead", 1, "选定"));
    EXPECT_EQ(dm->MultiSelectField()->DisplayText(), "N");
    EXPECT_EQ(form->pgHead->ActivePage(), form->tbsBrowse);
    // Everything selected and unselected from the batch menu.
    ASSERT_TRUE(user.ChooseMenu("整批处理(P)|全选"));
    EXPECT_EQ(form->gdHead->SelectedRows()->Count(), Head()->RecordCount());
    ASSERT_TRUE(user.ChooseMenu("整批处理(P)|全不选"));
    EXPECT_EQ(form->gdHead->SelectedRows()->Count(), 0);
    ASSERT_TRUE(user.DblClickCell("gdHead", 1, TitleOf(Head(), "TA015")));
    EXPECT_EQ(form->pgHead->ActivePageIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, SingleFormTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

} // namespace
