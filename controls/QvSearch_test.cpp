/*
 * Tests the find dialog on a six-record client data set shown in a grid. Some tests call
 * FindInGrid directly and read the outcome from its result and the data set's record number. The
 * others run Execute, which is modal, so the scripted user's actions on the window are queued
 * beforehand and must end by closing it. The data set's cursor is the state they share: a search
 * starts from it and leaves its answer in it. The last test fills the texts component from
 * language XML without opening the window.
 */
#include "controls/QvSearch.h"

#include "controls/QVCheckBox.h"
#include "controls/QvRadioButton.h"

#include "controls/ControlsTesting_test.h"

#include "host/HostTesting_test.h"
#include "host/LanguageController.h"

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace controlstest {
namespace {

// A grid over six names; NAME shows its text as stored, so the cells are
// exactly these (an empty one last).
class SearchTest : public ControlsTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the components below are created on its form.
        ControlsTest::SetUp();
        names = New<TClientDataSet>(form);
        names->FieldDefs()->Add("NAME", ftString, 10);
        names->FieldDefs()->Add("CODE", ftString, 4);
        names->FieldDefs()->Add("NOTE", ftString, 4);
        names->CreateDataSet();
        // Each row serves a matching rule for "abc": record 2 holds it inside the cell in another
        // case, record 3 has trailing blanks, record 4 a leading one, and record 6 is empty. The
        // cases below name records by these positions, so reordering the rows changes every
        // expected number.
        const char* rows[] = {"abc", "xABCx", "ABC  ", " abc", "zzz", ""};
        int code = 1;
        for (const char* row : rows)
            names->AppendRecord({row, AnsiString("C") + IntToStr(code++), "n"});
        names->FieldByName("NAME")->SetDisplayLabel("Name");
        names->FieldByName("CODE")->SetDisplayLabel("Code");
        // A hidden column must stay out of the dialog's field list, which is why the lists
        // expected below name two fields and not three.
        names->FieldByName("NOTE")->SetVisible(false);
        names->First();
        auto* source = New<TDataSource>(form);
        source->SetDataSet(names);
        grid = Place<TwwDBGrid>("gdHead", 0, 0, 400, 200);
        grid->SetDataSource(source);
        search = New<TqvSearchDialog>(form);
        search->SetSearchGrid(grid);
        Show();
    }
    TClientDataSet* names = nullptr;
    TwwDBGrid* grid = nullptr;
    TqvSearchDialog* search = nullptr;
};

TEST_F(SearchTest, FindInGridLandsOnTheFirstMatchOrStaysWhereItWas)
{
    // start and landsOn are record numbers counted from 1. A case whose landsOn equals its start
    // expects a miss.
    struct Case {
        int start;
        const char* text;
        bool fromBeginning, backward, whole, matchCase;
        int landsOn;
    } cases[] = {
        // From the cursor the current record itself is never compared.
        {1, "abc", false, false, false, false, 2},
        // Whole cells: trailing blanks are ignored, leading ones are not.
        {1, "abc", false, false, true, false, 3},
        {1, "abc", false, false, false, true, 4},
        // Nothing after the last record: the cursor stays.
        {6, "abc", false, false, false, false, 6},
        {5, "qqq", false, false, false, false, 5},
        // From the beginning the first (backward: the last) record counts.
        {5, "abc", true, false, true, false, 1},
        {1, "zzz", true, true, false, false, 5},
        {5, "abc", false, true, true, false, 3},
        // An empty text is in no cell; as a whole cell it is the empty one.
        {1, "", false, false, false, false, 1},
        {1, "", false, false, true, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
        // The previous case may have moved the cursor, so each one sets its own start.
        names->SetRecNo(c.start);
        const bool found = TqvSearchDialog::FindInGrid(grid, "NAME", c.text, c.fromBeginning, c.backward, c.whole,
            c.matchCase);
        // The expected result is derived from movement: start 1 and landsOn 2 means found, 6 and 6
        // means not found. This holds only while no case matches on its own starting record, so a
        // search from the beginning that hits its start can't be added here.
        EXPECT_EQ(found, c.landsOn != c.start);
        EXPECT_EQ(names->RecNo(), c.landsOn);
        // Checked after hits and misses alike, since a search that left the controls disabled
        // would leave the grid no longer following the data set.
        EXPECT_FALSE(names->ControlsDisabled());
    }
    names->SetRecNo(2);
    // An unknown field gives false rather than an exception, and the cursor stays on 2 even though
    // the search was to start from the beginning.
    EXPECT_FALSE(TqvSearchDialog::FindInGrid(grid, "NOSUCH", "abc", true, false, false, false));
    EXPECT_EQ(names->RecNo(), 2);
}

TEST_F(SearchTest, FindInGridPostsAnEditFirstAndRestoresThePlaceWhenTheSearchFails)
{
    names->SetRecNo(2);
    names->Edit();
    // The edit is left pending on purpose. The search moves on to record 5, so the new code can be
    // read back on record 2 only if it was posted there.
    names->FieldByName("CODE")->SetAsString("E2");
    EXPECT_TRUE(TqvSearchDialog::FindInGrid(grid, "NAME", "zzz", false, false, false, false));
    EXPECT_EQ(names->State(), dsBrowse);
    names->SetRecNo(2);
    EXPECT_EQ(names->FieldByName("CODE")->AsString(), "E2");

    // A cell that cannot be shown ends the search with its error, back on
    // the record it started from and with the grid live again.
    names->FieldByName("NAME")->OnGetText = MakeEvent<void(TField*, AnsiString&, bool)>(
        [](TField* f, AnsiString& text, bool) {
            if (f->AsString() == "zzz")
                throw Exception("unreadable");
            text = f->AsString();
        });
    // "qqq" matches nothing, so the search runs from record 3 through 4 and meets the exception on
    // record 5.
    EXPECT_THROW(TqvSearchDialog::FindInGrid(grid, "NAME", "qqq", false, false, false, false), Exception);
    EXPECT_EQ(names->RecNo(), 2);
    EXPECT_FALSE(names->ControlsDisabled());
}

TEST_F(SearchTest, ExecuteWithoutAnActiveDataSetRaisesAndShowsNothing)
{
    names->Close();
    try {
        search->Execute();
        FAIL() << "no error";
    } catch (const ESearchError& e) {
        EXPECT_EQ(e.Message(), "DataSource does not reference an active DataSet");
    }
    EXPECT_TRUE(ScriptedUser().Shown().empty());
}

TEST_F(SearchTest, TheColumnListHoldsTheVisibleFieldsByLabelOrInFieldOrder)
{
    names->FieldByName("NAME")->SetDisplayLabel("Zname");
    // The expected text holds the labels, a bar, then the field names. Both halves must change
    // order together, because the chosen index in the label list picks the field name.
    for (auto [order, expected] : {std::pair{sfSortByFieldName, "Code,Zname|CODE,NAME"},
             std::pair{sfSortByFieldNo, "Zname,Code|NAME,CODE"}}) {
        search->SetSortFields(order);
        std::string got;
        ScriptedUser().ActOnForm<TfrmSearchDlg>([&](TfrmSearchDlg* dlg) {
            got = (dlg->cbbFields->Items()->CommaText() + "|" + dlg->FieldNames()->CommaText()).str();
            EXPECT_EQ(dlg->cbbFields->ItemIndex(), 0);
            EXPECT_EQ(dlg->SelectedFieldName(), dlg->FieldNames()->Strings(0));
            ScriptedUser().Click(dlg->btnClose);
        });
        // Execute is false because closing with the button does not give mrOk.
        EXPECT_FALSE(search->Execute());
        EXPECT_EQ(got, expected);
    }
}

TEST_F(SearchTest, NextFromTheBeginningGoesOnFromTheCursorAndReportsAMiss)
{
    search->SetOrigin(soFromBeginning);
    search->SetSearchText("abc");
    std::string trace;
    search->BeforeSearch = MakeEvent<void(TfrmSearchDlg*)>([&](TfrmSearchDlg*) { trace += "before;"; });
    search->AfterSearch = MakeEvent<void(TfrmSearchDlg*, bool&)>([&](TfrmSearchDlg*, bool& found) {
        trace += std::string("after:") + (found ? "found" : "missed") + ";";
    });
    // Record 4 itself matches and nothing after it does, so landing on 1 shows that the search
    // really began at the top.
    names->SetRecNo(4);
    ScriptedUser().ActOnForm<TfrmSearchDlg>([&](TfrmSearchDlg* dlg) {
        EXPECT_EQ(dlg->cbbText->Text(), "abc");
        dlg->cbbFields->SetItemIndex(1); // Name, after Code
        ScriptedUser().Click(dlg->btnNext);
        trace += "at:" + std::to_string(names->RecNo()) + ";";
        // After a search from the beginning the origin switches to the cursor. Otherwise the next
        // click would find record 1 again instead of going on to 2.
        EXPECT_TRUE(dlg->rbCursor->Checked());
        EXPECT_FALSE(dlg->rbBeginning->Checked());
        ScriptedUser().Click(dlg->btnNext);
        trace += "at:" + std::to_string(names->RecNo()) + ";";
        dlg->chkWholeWords->SetChecked(true);
        dlg->cbbText->SetText("xabcx");
        // The answer is queued before the click, as the message box appears during it. Record 2
        // holds "xABCx" and would match regardless of case, but it is the current record and is
        // not compared, so the search misses.
        ScriptedUser().AnswerMessage(mbOK, "Search string \"xabcx\" not found");
        ScriptedUser().Click(dlg->btnNext);
        trace += "at:" + std::to_string(names->RecNo()) + ";";
        ScriptedUser().Click(dlg->btnClose);
    });
    EXPECT_FALSE(search->Execute());
    // The first search, a hit from the beginning, is expected to raise BeforeSearch alone, while
    // the two from the cursor raise both events.
    EXPECT_EQ(trace, "before;at:1;before;after:found;at:2;before;after:missed;at:2;");
    EXPECT_EQ(search->SearchText(), "xabcx");
    EXPECT_EQ(names->RecNo(), 2);
}

TEST_F(SearchTest, TheFormsTextsAndMessagesComeFromItsUserIntl)
{
    auto* intl = New<TQvUserIntl>(form);
    intl->UserDialogInfo()->SetBtnNext(GB("下一个(&N)"));
    intl->UserDialogInfo()->SetGrpOrigin(GB("区域"));
    intl->UserMessages()->SetSearchedTextBlank(GB("查找的值不可为空。"));
    intl->DialogFont()->SetName(GB("宋体"));
    search->SetUserIntl(intl);
    search->SetCaption(GB("快速定位"));
    ScriptedUser().ActOnForm<TfrmSearchDlg>([&](TfrmSearchDlg* dlg) {
        EXPECT_EQ(dlg->Caption(), GB("快速定位"));
        EXPECT_EQ(dlg->btnNext->Caption(), GB("下一个(&N)"));
        EXPECT_EQ(dlg->grpOrigin->Caption(), GB("区域"));
        // This caption was not set on the component, so it keeps its default.
        EXPECT_EQ(dlg->btnClose->Caption(), "Cl&ose");
        EXPECT_EQ(dlg->Font()->Name(), GB("宋体"));
        EXPECT_EQ(dlg->ActiveControl(), dlg->cbbText);
        ScriptedUser().AnswerMessage(mbOK, GB("查找的值不可为空。"));
        // No search text has been set, so this click brings up the blank-text message.
        ScriptedUser().Click(dlg->btnNext);
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    search->Execute();
    // Without messages an empty text is searched like any other.
    search->SetShowMessages(false);
    ScriptedUser().ActOnForm<TfrmSearchDlg>([&](TfrmSearchDlg* dlg) {
        dlg->cbbText->SetText("");
        dlg->cbbFields->SetItemIndex(1);
        // Whole-cell matching lets the empty text match the empty name in record 6. As a partial
        // match it would be found nowhere.
        dlg->chkWholeWords->SetChecked(true);
        ScriptedUser().Click(dlg->btnNext);
        ScriptedUser().Click(dlg->btnClose);
    });
    search->Execute();
    EXPECT_EQ(names->RecNo(), 6);
}

TEST_F(SearchTest, ALanguageFileGivesTheUserIntlItsCaptionsAndMessages)
{
    host_testing::THostFixture host;
    auto* intl = New<TQvUserIntl>(form);
    // The name must equal the XML element's name. The attributes below are dotted paths into the
    // component's owned objects.
    intl->SetName("intlSearch");
    TLanguageController* lc = New<TLanguageController>(nullptr);
    lc->XMLLines()->SetText(GB("<r><intlSearch UserDialogInfo.BtnNext='下一个(&amp;N)' "
                               "UserDialogInfo.ChkCaseSentitive='区分大小写(&amp;C)' "
                               "UserMessages.SearchedTextNotFound='&quot;%s&quot;没有找到' DialogFont.Name='宋体'/></r>"));
    lc->SetActive(true);
    lc->ActiveReader()->Read(form);
    // The controller has no owner, so the test frees it. The checks that follow also show that the
    // texts stay in the component without it.
    lc->Free();
    EXPECT_EQ(intl->UserDialogInfo()->BtnNext(), GB("下一个(&N)"));
    EXPECT_EQ(intl->UserDialogInfo()->ChkCaseSentitive(), GB("区分大小写(&C)"));
    EXPECT_EQ(intl->UserMessages()->SearchedTextNotFound(), GB("\"%s\"没有找到"));
    EXPECT_EQ(intl->DialogFont()->Name(), GB("宋体"));
    // The data-set message is the program's, not the language file's.
    EXPECT_EQ(intl->UserMessages()->DataSetNotActive(), "DataSource does not reference an active DataSet");
}

} // namespace
} // namespace controlstest
