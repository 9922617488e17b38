/*
 * Tests the kit grid by sending mouse and key input to a shown form and by reading back the
 * drawing commands of a paint. The fixture builds a small client data set, a data source and the
 * grid, with the form owning them; the tests then check the records, the columns or the painted
 * lines. Control types, colour and title callbacks, the selected-field list and appending are
 * covered.
 */
#include "platform/ui/gridkit/wwdbgrid.h"

#include "platform/db/DBClient.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/grids/GridTesting_test.h"
#include "platform/ui/core/UiTesting_test.h"
#include "platform/ui/gridkit/wwdbcomb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using testdoubles::UiTest;

// A kit grid over four records (CODE, FLAG "Y"/"N", LEVEL "CR"/"MA"),
// three data rows shown.
class WwGridTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        form = New<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 400, 300);
        cds = New<TClientDataSet>(form);
        cds->FieldDefs()->Add("CODE", ftString, 4);
        cds->FieldDefs()->Add("FLAG", ftString, 1);
        cds->FieldDefs()->Add("LEVEL", ftString, 2);
        cds->CreateDataSet();
        for (const char* code : {"a", "b", "c", "d"})
            cds->AppendRecord({code, "N", "CR"});
        // Appending leaves the last record current, and the tests count from the first.
        cds->First();
        src = New<TDataSource>(form);
        src->SetDataSet(cds);
        grid = New<TwwDBGrid>(form);
        grid->SetParent(form);
        // Four rows of 19 pixels are the title and three records, so the fourth record is out of
        // view at first.
        grid->SetBounds(0, 0, 300, 4 * 19);
        grid->SetDataSource(src);
        form->Show();
        // The scripted keys need the grid to have the focus.
        grid->SetFocus();
    }
    // The form owns the data set, the source and the grid, so freeing it frees them too, before
    // the base class tears down.
    void TearDown() override
    {
        form->Free();
        UiTest::TearDown();
    }
    // Takes data coordinates from 0 and adds one for the column left of the data and one for the
    // title row: Click(1, 1) hits FLAG of the second record. The grid sits at 0,0 in the form, so
    // its cell rectangles serve as form coordinates.
    void Click(int dataCol, int dataRow)
    {
        TRect r = grid->CellRect(dataCol + 1, dataRow + 1);
        WindowInput::MouseDown(form, mbLeft, {}, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        WindowInput::MouseUp(form, mbLeft, {}, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // Paints the grid, which also runs its callbacks, and returns just the lines that start with
    // the prefix.
    std::string Paint(const char* prefix = "Text ")
    {
        std::string out;
        for (const std::string& line : gridtest::PaintLines(grid))
            if (line.rfind(prefix, 0) == 0)
                out += line + "\n";
        return out;
    }
    std::string Flag() { return cds->FieldByName("FLAG")->AsString().str(); }

    TForm* form = nullptr;
    TClientDataSet* cds = nullptr;
    TDataSource* src = nullptr;
    TwwDBGrid* grid = nullptr;
};

TEST_F(WwGridTest, CellColoursSeeThePaintedRowAndItsRecordNumber)
{
    std::string trace;
    grid->OnCalcCellColors = MakeEvent<void(TObject*, TField*, TGridDrawState, bool, TFont*, TBrush*)>(
        [&](TObject*, TField* f, TGridDrawState state, bool, TFont*, TBrush* brush) {
            // Tracing one field gives one entry for each painted row.
            if (f->FieldName() != "CODE")
                return;
            trace += f->AsString().str() + "@" + std::to_string(grid->PaintedRecNo()) +
                     (state.Contains(gdFocused) ? "+foc" : "") + ";";
            if (f->AsString() == "c")
                brush->SetColor(clRed);
        });
    cds->SetRecNo(3);
    std::string fills = Paint("FillRect");
    EXPECT_EQ(trace, "a@1;b@2;c@3+foc;");
    // The paint went through other records to show them, and must leave the data set on the third
    // one.
    EXPECT_EQ(cds->FieldByName("CODE")->AsString(), "c");
    // The handler's colour fills the cell.
    EXPECT_NE(fills.find("#FF0000"), std::string::npos) << fills;
    // A row being inserted paints as -1.
    trace.clear();
    cds->Last();
    cds->Append();
    Paint();
    // The three rows now show records 3 and 4 and the new one, whose CODE is still empty, so
    // nothing stands before its "@".
    EXPECT_EQ(trace, "c@3;d@4;@-1+foc;");
}

TEST_F(WwGridTest, ACheckBoxFieldTogglesByClickAndSpace)
{
    grid->ControlType()->Add("FLAG;CheckBox;Y;N");
    // The click goes to the second record and changes its "N" to "Y" at once; no second click is
    // needed.
    Click(1, 1);
    EXPECT_EQ(cds->RecNo(), 2);
    EXPECT_EQ(Flag(), "Y");
    EXPECT_FALSE(grid->EditorMode()) << "a check box is not typed into";
    ScriptedUser().PressKey(VK_SPACE);
    EXPECT_EQ(Flag(), "N");
    ScriptedUser().PressKey(VK_SPACE);
    // Moving off the row posts the edit, so coming back checks the stored value and not one still
    // being edited.
    ScriptedUser().PressKey(VK_DOWN);
    cds->SetRecNo(2);
    EXPECT_EQ(Flag(), "Y");
    // A read-only grid keeps the value.
    grid->SetReadOnly(true);
    ScriptedUser().PressKey(VK_SPACE);
    EXPECT_EQ(Flag(), "Y");
}

TEST_F(WwGridTest, TheDataSetsControlTypeServesFieldsTheGridDoesNotList)
{
    wwDataSetControlType(cds)->Add("FLAG;CheckBox;Y;N");
    AnsiString on, off;
    // The lower-case name checks that case does not matter.
    EXPECT_EQ(grid->GetControlType("flag", &on, &off), "CheckBox");
    EXPECT_EQ(on, "Y");
    EXPECT_EQ(off, "N");
    grid->ControlType()->Add("FLAG;CustomEdit;cboFlag;F");
    // The data set still has its check-box line, but the grid's own line now comes first.
    EXPECT_EQ(grid->GetControlType("FLAG"), "CustomEdit");
    EXPECT_EQ(grid->GetControlType("CODE"), "");
}

TEST_F(WwGridTest, AMappedComboInTheCellStoresTheValue)
{
    auto* cbo = New<TwwDBComboBox>(form);
    // The name has to match the first parameter of the control-type line below, by which the grid
    // finds the combo.
    cbo->SetName("cboLevel");
    cbo->SetStyle(csDropDownList);
    cbo->Items()->Add("Critical\tCR");
    cbo->Items()->Add("Major\tMA");
    cbo->SetMapList(true);
    cbo->SetDataSource(src);
    cbo->SetDataField("LEVEL");
    cbo->SetVisible(false);
    grid->ControlType()->Add("LEVEL;CustomEdit;cboLevel;F");
    grid->SetSelectedIndex(2);
    ScriptedUser().PressKey(VK_F2);
    ASSERT_TRUE(cbo->Visible());
    EXPECT_EQ(cbo->Parent(), grid);
    // LEVEL is data column 2, so its cell in the first record's row is 3, 1 once the left column
    // and the title are counted.
    EXPECT_EQ(cbo->BoundsRect(), grid->CellRect(3, 1));
    EXPECT_EQ(cbo->Text(), "Critical");
    // Item 1 is "Major", whose stored code is "MA".
    cbo->SelectFromList(1);
    Click(0, 1); // the next row: the combo goes and its choice is posted
    EXPECT_FALSE(cbo->Visible());
    EXPECT_EQ(cds->RecNo(), 2);
    cds->First();
    EXPECT_EQ(cds->FieldByName("LEVEL")->AsString(), "MA");
    // The cells show the texts the codes map to; a code with no item shows
    // as it is.
    cds->Next();
    cds->Edit();
    cds->FieldByName("LEVEL")->SetAsString("XX");
    cds->Post();
    // The records now hold MA, XX and CR in the visible rows, so the paint covers a changed code,
    // an unmapped one and an untouched one.
    const std::string text = Paint();
    EXPECT_NE(text.find("\"Major\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"XX\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"MA\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"CR\""), std::string::npos) << text;
}

TEST_F(WwGridTest, TitleButtonsReportTheFieldAndTitlesTakeTheirAttributes)
{
    std::string clicks;
    grid->OnTitleButtonClick = MakeEvent<void(TObject*, const AnsiString&)>(
        [&](TObject*, const AnsiString& name) { clicks += name.str() + ";"; });
    grid->OnCalcTitleAttributes = MakeEvent<void(TObject*, const AnsiString&, TFont*, TBrush*, TAlignment&)>(
        [&](TObject*, const AnsiString& name, TFont*, TBrush*, TAlignment& align) {
            if (name == "FLAG")
                align = taRightJustify;
        });
    // Row 0 is the title row, and column 2 is FLAG.
    TRect t = grid->CellRect(2, 0);
    auto clickTitle = [&] {
        WindowInput::MouseDown(form, mbLeft, {}, t.Left + 5, t.Top + 5);
        WindowInput::MouseUp(form, mbLeft, {}, t.Left + 5, t.Top + 5);
    };
    clickTitle();
    EXPECT_EQ(clicks, "") << "only with TitleButtons";
    grid->SetTitleButtons(true);
    clickTitle();
    EXPECT_EQ(clicks, "FLAG;");
    int w = grid->Canvas()->TextWidth("FLAG");
    // No image is set, so the right-aligned caption ends 2 pixels before the cell's right edge,
    // and it starts 2 below the top.
    EXPECT_NE(Paint().find("Text " + std::to_string(t.Right - w - 2) + ",2 \"FLAG\""), std::string::npos) << Paint();
}

TEST_F(WwGridTest, SelectedListsTheShownFieldsWithWidthAndTitle)
{
    grid->Selected()->Add("LEVEL\t5\tLevel");
    grid->Selected()->Add("CODE\t3\tCode");
    ASSERT_EQ(grid->Columns()->Count(), 2);
    EXPECT_EQ(grid->Columns()->Items(0)->FieldName(), "LEVEL");
    EXPECT_EQ(grid->Columns()->Items(0)->Title()->Caption(), "Level");
    // Three characters wide, plus the 4 pixels the grid adds.
    EXPECT_EQ(grid->Columns()->Items(1)->Width(), 3 * grid->Canvas()->TextWidth("0") + 4);
    grid->Selected()->Clear();
    // Without lines the grid goes back to a column for each of the three fields.
    EXPECT_EQ(grid->Columns()->Count(), 3);
    EXPECT_EQ(grid->Columns()->State(), csDefault);
}

TEST_F(WwGridTest, DownPastTheLastRowAppendsOnlyWithAllowInsert)
{
    // Inserting is allowed by default, so the options are emptied first.
    grid->SetKeyOptions({});
    cds->Last();
    ScriptedUser().PressKey(VK_DOWN);
    EXPECT_EQ(cds->State(), dsBrowse);
    grid->SetKeyOptions({dgAllowInsert});
    // The refused key left the last record current, so the same key now appends.
    ScriptedUser().PressKey(VK_DOWN);
    EXPECT_EQ(cds->State(), dsInsert);
}

} // namespace
