/*
 * Drives the data-aware controls with scripted keys and clicks over an in-memory data set of three
 * rows, and compares what a control shows with what the field holds. The fixture builds the form,
 * the data set, the data source and one unbound edit; a test then binds its controls, shows the
 * form and acts on it. Typing puts the record into edit but leaves the field alone, so tests move
 * the focus to the unbound edit, or post, to have the value written. The rows and the cursor are
 * shared by the controls of a test and are built afresh for the next one.
 */
#include "platform/ui/dbctrls/DBCtrls.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/UiTesting_test.h"
#include "platform/ui/gridkit/wwdbcomb.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::UiTest;

// A form over a data set of three rows: a code, a Y/N flag and a level.
class DataControlTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        form = New<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 400, 300);
        // The form is the owner of the data set, the data source and the controls, so freeing it
        // in TearDown frees them too.
        cds = New<TClientDataSet>(form);
        // The sizes matter: an edit bound to CODE takes its MaxLength of 4 from here.
        cds->FieldDefs()->Add("CODE", ftString, 4);
        cds->FieldDefs()->Add("FLAG", ftString, 1);
        cds->FieldDefs()->Add("LEVEL", ftString, 2);
        cds->CreateDataSet();
        cds->AppendRecord({"A1", "Y", "MA"});
        cds->AppendRecord({"B2", "n", "CR"});
        cds->AppendRecord({"C3", "X", "MI"});
        // Appending leaves the cursor on the last row; the tests start from A1.
        cds->First();
        src = New<TDataSource>(form);
        src->SetDataSet(cds);
        // Bound to nothing, it only takes the focus away from the control under test, which makes
        // that control write its value.
        other = testdoubles::Add<testdoubles::TTestEdit>(form, "edOther", 10, 250);
    }
    void TearDown() override
    {
        // The form goes before the base class takes down the environment its windows live in.
        form->Free();
        UiTest::TearDown();
    }
    // Works for a control with both a data source and a data field; the navigator has no field, so
    // its tests set it up by hand.
    template<typename T>
    T* Bound(const char* name, const char* field, int top)
    {
        T* c = New<T>(form);
        c->SetName(name);
        c->SetParent(form);
        c->SetBounds(10, top, 120, 21);
        c->SetDataSource(src);
        c->SetDataField(field);
        return c;
    }
    void Show()
    {
        form->Show();
        // No bound control starts with the focus, so an edit first shows its display text, and a
        // later SetFocus on it is a real entry.
        other->SetFocus();
    }

    TForm* form = nullptr;
    TClientDataSet* cds = nullptr;
    TDataSource* src = nullptr;
    testdoubles::TTestEdit* other = nullptr;
};

TEST_F(DataControlTest, EditFollowsTheScrollAndWritesBackOnExit)
{
    auto* ed = Bound<TDBEdit>("edCode", "CODE", 10);
    Show();
    EXPECT_EQ(ed->Text(), "A1");
    EXPECT_EQ(ed->MaxLength(), 4);
    cds->Next();
    EXPECT_EQ(ed->Text(), "B2");
    ed->SetFocus();
    // End puts the caret behind the text and drops a selection, so the 9 is appended: B2 becomes
    // B29.
    ScriptedUser().PressKey(VK_END);
    ScriptedUser().TypeText("9");
    EXPECT_EQ(cds->State(), dsEdit);
    // The record is in edit, yet the field keeps its old value until the focus leaves the edit.
    EXPECT_EQ(cds->FieldByName("CODE")->AsString(), "B2");
    other->SetFocus();
    EXPECT_EQ(cds->FieldByName("CODE")->AsString(), "B29");
    // Escape throws the typing away and shows the field again.
    ed->SetFocus();
    ScriptedUser().TypeText("Z");
    ScriptedUser().PressKey(VK_ESCAPE);
    EXPECT_EQ(ed->Text(), "B29");
}

// A date kept as eight digits is shown and typed with its separators: its
// mask, not its size, bounds what the edit takes.
TEST_F(DataControlTest, AMaskedFieldTakesTheWholeTextOfItsMask)
{
    TField* code = cds->FieldByName("CODE");
    // The mask has five positions, the slash included, while the field holds four characters; a
    // limit taken from the field's size would cut off the last digit.
    code->SetEditMask("99/99;1; ");
    // Takes the literal out before storing, so that 12/34 goes into the field as 1234 and fits its
    // size.
    code->OnSetText = MakeEvent<void(TField*, const AnsiString&)>(
        [](TField* f, const AnsiString& text) { f->SetAsString(StringReplace(text, "/", "", {rfReplaceAll})); });
    auto* ed = Bound<TDBEdit>("edCode", "CODE", 10);
    Show();
    EXPECT_EQ(ed->MaxLength(), 5);
    ed->SetFocus();
    ScriptedUser().PressKey(VK_END);
    // Selects the whole text from the end back to the start, so that the typing replaces it from
    // the first position.
    ScriptedUser().PressKey(VK_HOME, {ssShift});
    ScriptedUser().TypeText("12/34");
    EXPECT_EQ(ed->Text(), "12/34");
    other->SetFocus();
    EXPECT_EQ(code->AsString(), "1234");
}

TEST_F(DataControlTest, AFailedWriteOnExitKeepsTheFocus)
{
    auto* ed = Bound<TDBEdit>("edCode", "CODE", 10);
    Show();
    // The validator refuses every value, so the write made on leaving the edit must fail.
    cds->FieldByName("CODE")->OnValidate =
        MakeEvent<void(TField*)>([](TField*) { throw EDatabaseError("bad code"); });
    ed->SetFocus();
    ScriptedUser().TypeText("Q");
    // The exception comes out of the SetFocus call itself, because the edit being left writes its
    // field within that call.
    EXPECT_THROW(other->SetFocus(), EDatabaseError);
    EXPECT_TRUE(ed->Focused());
    // The pending Q is dropped with the validator gone, so no refused value is left to be written
    // when the form is torn down.
    cds->FieldByName("CODE")->OnValidate = nullptr;
    cds->Cancel();
}

TEST_F(DataControlTest, ReadOnlyDataTakesNoTyping)
{
    auto* ed = Bound<TDBEdit>("edCode", "CODE", 10);
    Show();
    cds->SetReadOnly(true);
    ed->SetFocus();
    ScriptedUser().TypeText("Q");
    EXPECT_EQ(ed->Text(), "A1");
    EXPECT_EQ(cds->State(), dsBrowse);
    // The data can be edited again, so the second refusal comes from AutoEdit alone.
    cds->SetReadOnly(false);
    src->SetAutoEdit(false);
    ScriptedUser().TypeText("Q");
    EXPECT_EQ(ed->Text(), "A1");
}

// A read-only field takes no typing even while another control has the row
// in edit.
TEST_F(DataControlTest, ReadOnlyFieldTakesNoTypingWhileTheRowIsEdited)
{
    auto* code = Bound<TDBEdit>("edCode", "CODE", 10);
    auto* level = Bound<TDBEdit>("edLevel", "LEVEL", 40);
    Show();
    cds->FieldByName("CODE")->SetReadOnly(true);
    level->SetFocus();
    // Puts the row into edit through the other control; the refusal below can then come only from
    // the field's own flag, not from the data set's state.
    ScriptedUser().TypeText("X");
    ASSERT_EQ(cds->State(), dsEdit);
    code->SetFocus();
    ScriptedUser().TypeText("Q");
    // Delete arrives as a key press without a character, a different path from the typed Q, and
    // must be refused as well.
    ScriptedUser().PressKey(VK_DELETE);
    EXPECT_EQ(code->Text(), "A1");
    other->SetFocus();
    cds->Post();
    EXPECT_EQ(cds->FieldByName("CODE")->AsString(), "A1");
    // Checks only that LEVEL changed, since what remains beside the X depends on the selection
    // made on entry.
    EXPECT_NE(cds->FieldByName("LEVEL")->AsString(), "MA");
}

TEST_F(DataControlTest, CheckBoxReadsAndWritesItsValueLists)
{
    auto* chk = Bound<TDBCheckBox>("chkFlag", "FLAG", 40);
    chk->SetValueChecked("Y;1;T");
    chk->SetValueUnchecked("N");
    Show();
    struct Row {
        const char* text;
        TCheckBoxState state;
    };
    // "n" matches without regard to case; "X" is in neither list.
    for (Row r : {Row{"Y", cbChecked}, Row{"n", cbUnchecked}, Row{"X", cbGrayed}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(chk->State(), r.state);
        cds->Next();
    }
    cds->First();
    chk->SetFocus();
    // Space toggles Y, which is checked, to unchecked; the first item of that list, N, is what
    // gets stored.
    ScriptedUser().PressKey(VK_SPACE);
    EXPECT_EQ(chk->State(), cbUnchecked);
    EXPECT_EQ(cds->State(), dsEdit);
    // Posting collects the control's value through the link, so the check box need not lose the
    // focus first.
    cds->Post();
    EXPECT_EQ(cds->FieldByName("FLAG")->AsString(), "N");
    cds->Edit();
    // 1 is the second item of the checked list. Two toggles go to unchecked and back to checked,
    // and the field then holds Y, not the 1 it started from.
    cds->FieldByName("FLAG")->SetAsString("1");
    EXPECT_EQ(chk->State(), cbChecked);
    ScriptedUser().PressKey(VK_SPACE);
    ScriptedUser().PressKey(VK_SPACE);
    cds->Post();
    EXPECT_EQ(cds->FieldByName("FLAG")->AsString(), "Y"); // the first item is written
}

TEST_F(DataControlTest, MappedComboShowsTheTextAndStoresTheValue)
{
    auto* cbo = Bound<TwwDBComboBox>("cboLevel", "LEVEL", 70);
    cbo->SetStyle(csDropDownList);
    for (const char* item : {"CR:严重\tCR", "MA:主要\tMA", "MI:次要\tMI"})
        cbo->Items()->Add(Utf8ToAnsi(item));
    // The combo was bound before it had items; switching MapList on reads the field again and now
    // finds the item for MA.
    cbo->SetMapList(true);
    Show();
    EXPECT_EQ(cbo->Text(), Utf8ToAnsi("MA:主要"));
    cds->Next();
    EXPECT_EQ(cbo->Text(), Utf8ToAnsi("CR:严重"));
    EXPECT_EQ(cbo->GetComboValue(Utf8ToAnsi("MI:次要")), "MI");
    EXPECT_EQ(cbo->GetComboDisplay("MA"), Utf8ToAnsi("MA:主要"));
    cbo->SetFocus();
    // Index 2 is the MI item. The choice puts the record into edit at once, while the field gets
    // MI only when the combo is left.
    cbo->SelectFromList(2);
    EXPECT_EQ(cds->State(), dsEdit);
    other->SetFocus();
    EXPECT_EQ(cds->FieldByName("LEVEL")->AsString(), "MI");
    // Without MapList the whole text is the value.
    cbo->SetStyle(csDropDown);
    // Switching the mapping off reads the field again, so the stored value appears in place of the
    // display part.
    cbo->SetMapList(false);
    EXPECT_EQ(cbo->Text(), "MI");
}

TEST_F(DataControlTest, ComboDialogButtonFiresOnCustomDlg)
{
    auto* dlg = Bound<TwwDBComboDlg>("cboCodeG", "CODE", 100);
    int calls = 0;
    dlg->OnCustomDlg = MakeEvent<void(TObject*)>([&](TObject* s) {
        EXPECT_EQ(s, dlg);
        ++calls;
    });
    Show();
    dlg->SetFocus();
    ScriptedUser().PressKey(VK_RETURN, {ssCtrl});
    EXPECT_EQ(calls, 1);
    // The key combination is used up by the dialog event and leaves the text as it was.
    EXPECT_EQ(dlg->Text(), "A1");
}

TEST_F(DataControlTest, TextShowsTheDisplayTextAndPublishesItsBinding)
{
    auto* txt = Bound<TDBText>("txtCode", "CODE", 130);
    Show();
    EXPECT_EQ(txt->Caption(), "A1");
    cds->Last();
    EXPECT_EQ(txt->Caption(), "C3");
    // Attached labels find the field through these published names.
    EXPECT_EQ(GetObjectProp(txt, "DataSource"), src);
    EXPECT_EQ(GetStrProp(txt, "DataField"), "CODE");
}

TEST_F(DataControlTest, NavigatorButtonsFollowTheStateAndAct)
{
    auto* nav = New<TDBNavigator>(form);
    nav->SetParent(form);
    nav->SetDataSource(src);
    Show();
    // The cursor stands at the beginning after First, so moving back makes no sense; Post is off
    // because nothing is being edited.
    EXPECT_FALSE(nav->Buttons(nbFirst)->Enabled());
    EXPECT_TRUE(nav->Buttons(nbNext)->Enabled());
    EXPECT_FALSE(nav->Buttons(nbPost)->Enabled());
    std::string trace;
    nav->BeforeAction = MakeEvent<void(TObject*, TNavigateBtn)>(
        [&](TObject*, TNavigateBtn b) { trace += "before " + std::to_string(b) + ";"; });
    nav->OnClick = MakeEvent<void(TObject*, TNavigateBtn)>(
        [&](TObject*, TNavigateBtn b) { trace += "click " + std::to_string(b) + ";"; });
    ScriptedUser().Click(nav->Buttons(nbLast));
    EXPECT_EQ(cds->RecNo(), 3);
    EXPECT_FALSE(nav->Buttons(nbNext)->Enabled());
    // The buttons appear as their enum values, nbLast being 3; the order shows that BeforeAction
    // runs ahead of OnClick.
    EXPECT_EQ(trace, "before 3;click 3;");
    nav->BtnClick(nbEdit);
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_TRUE(nav->Buttons(nbCancel)->Enabled());
    EXPECT_FALSE(nav->Buttons(nbEdit)->Enabled());
    nav->BtnClick(nbCancel);
    // The answer is set up beforehand because the question is asked and answered inside BtnClick.
    ScriptedUser().AnswerMessage(mbOK, "Delete record?");
    nav->BtnClick(nbDelete);
    EXPECT_EQ(cds->RecordCount(), 2);
    // BeforeAction may stop the action.
    nav->BeforeAction = MakeEvent<void(TObject*, TNavigateBtn)>([](TObject*, TNavigateBtn) { Abort(); });
    EXPECT_THROW(nav->BtnClick(nbFirst), EAbort);
    // Deleting the third of three rows left the cursor on row 2; it is still there, so the aborted
    // First never moved it.
    EXPECT_EQ(cds->RecNo(), 2);
    nav->SetVisibleButtons({nbFirst, nbLast});
    EXPECT_FALSE(nav->Buttons(nbNext)->Visible());
    // Two visible buttons share the width, and an odd pixel goes to the left one: at a width of
    // 241 the right one starts at 121.
    EXPECT_EQ(nav->Buttons(nbLast)->Left(), nav->Width() - nav->Width() / 2);
}

TEST_F(DataControlTest, AnEditShowsTheNewDataAfterItWasReplacedWithControlsDisabled)
{
    auto* ed = Bound<TDBEdit>("edCode", "CODE", 10);
    Show();
    Variant data = cds->Data();
    // From here the edit hears of no change until EnableControls, which must make its link look up
    // the new field object.
    cds->DisableControls();
    cds->Close(); // frees the fields the edit's link held
    cds->SetData(data);
    cds->Next();
    cds->EnableControls();
    EXPECT_EQ(ed->Field(), cds->FieldByName("CODE"));
    EXPECT_EQ(ed->Text(), "B2");
}

TEST_F(DataControlTest, NavigatorDisablesNextOnceNextFromTheLastRowFindsTheEnd)
{
    auto* nav = New<TDBNavigator>(form);
    nav->SetParent(form);
    nav->SetDataSource(src);
    Show();
    // Going to row 3 by number does not mark the end of the data; only a Next that finds no
    // further row does, and the buttons follow that mark.
    cds->SetRecNo(3);
    EXPECT_TRUE(nav->Buttons(nbNext)->Enabled());
    cds->Next();
    EXPECT_FALSE(nav->Buttons(nbNext)->Enabled());
    EXPECT_FALSE(nav->Buttons(nbLast)->Enabled());
}

} // namespace
