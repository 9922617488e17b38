/*
 * Runs a data grid on a shown form over a small client data set and checks what it paints, how it
 * moves the data set and when typed text reaches a field. The fixture builds form, data, source
 * and grid anew for each test. The tests then act as a user would, with scripted keys and with
 * mouse input sent to the form, or move the data set directly. They compare the grid's state with
 * the data set's, since the current row, the edit state and the selection have to agree on both
 * sides. Small subclasses of the grid replace its column class or its cell editor to reach paths
 * the plain grid does not take.
 */
#include "platform/ui/grids/DBGrids.h"

#include "platform/db/DBClient.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/grids/GridTesting_test.h"
#include "platform/ui/core/UiTesting_test.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using testdoubles::UiTest;

// A borderless form with a grid of three visible data rows (rows 19 pixels
// apart: 18 plus the line) over five records.
class GridTest : public UiTest {
protected:
    // The data set is filled and its fields set up before the grid is attached, so the default
    // columns are made from finished fields. The focus comes last because a control can take it
    // only once its form is shown.
    void SetUp() override
    {
        UiTest::SetUp();
        form = New<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 400, 300);
        cds = New<TClientDataSet>(form);
        cds->FieldDefs()->Add("ID", ftInteger);
        // The size of six is what later tests measure: it gives the column its width in characters
        // and limits what the cell editor accepts.
        cds->FieldDefs()->Add("NAME", ftString, 6);
        cds->FieldDefs()->Add("SECRET", ftString, 4);
        cds->CreateDataSet();
        // Record i holds i, "n" followed by i, and "x", so a name read back tells which record it
        // came from.
        for (int i = 1; i <= 5; ++i)
            cds->AppendRecord({i, AnsiString("n") + AnsiString(std::to_string(i).c_str()), "x"});
        // The hidden field still gets a column, so the grid has three columns of which two are
        // painted and can be reached with the keys.
        cds->FieldByName("SECRET")->SetVisible(false);
        cds->FieldByName("NAME")->SetDisplayLabel("Name");
        // Appending leaves the cursor on the last record. From the first one, the window starts
        // with records 1 to 3.
        cds->First();
        src = New<TDataSource>(form);
        src->SetDataSet(cds);
        grid = New<TDBGrid>(form);
        grid->SetName("grid");
        grid->SetParent(form);
        // 76 pixels hold the title row and three data rows of 19 pixels, fewer than the five
        // records, so the window has to scroll.
        grid->SetBounds(0, 0, 300, 4 * 19);
        grid->SetDataSource(src);
        form->Show();
        grid->SetFocus();
    }
    void TearDown() override
    {
        // The form owns the data set, the source and the grid, so freeing it releases them too. It
        // has to go before the base fixture takes down what the form runs on.
        form->Free();
        UiTest::TearDown();
    }

    // The centre of data cell (column, data row).
    TPoint CellCentre(int dataCol, int dataRow)
    {
        // Data cells are shifted by the indicator column and the title row: data cell (1, 2) is
        // grid cell (2, 3). CellRect answers in the grid's own coordinates.
        TRect r = grid->CellRect(dataCol + grid->IndicatorOffset(), dataRow + grid->TitleOffset());
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    void ClickCell(int dataCol, int dataRow, TShiftState shift = {})
    {
        TPoint p = CellCentre(dataCol, dataRow);
        // The point is in grid coordinates but goes to the form. That works because the form has
        // no border and the grid sits at its origin; a grid placed elsewhere would need the point
        // converted.
        WindowInput::MouseDown(form, mbLeft, shift, p.X, p.Y);
        WindowInput::MouseUp(form, mbLeft, shift, p.X, p.Y);
    }
    std::string Paint()
    {
        std::string out;
        // Keeps the lines that begin with "Text " and cuts each at the first space after the
        // closing quote, so position and text stay and further drawing details go. A line with
        // nothing after the quote stays whole. A quote inside the painted text would move the cut.
        for (const std::string& line : gridtest::PaintLines(grid))
            if (line.rfind("Text ", 0) == 0)
                out += line.substr(0, line.find(' ', line.find('"', line.find('"') + 1))) + "\n";
        return out;
    }
    // Reads the current record, so it also shows where the data set's cursor stands.
    AnsiString Name() { return cds->FieldByName("NAME")->AsString(); }

    TForm* form = nullptr;
    TClientDataSet* cds = nullptr;
    TDataSource* src = nullptr;
    TDBGrid* grid = nullptr;
};

TEST_F(GridTest, ColumnsComeFromTheFields)
{
    ASSERT_EQ(grid->Columns()->Count(), 3);
    EXPECT_EQ(grid->Columns()->State(), csDefault);
    EXPECT_EQ(grid->Columns()->Items(1)->Title()->Caption(), "Name");
    EXPECT_EQ(grid->Columns()->Items(0)->Title()->Caption(), "ID");
    EXPECT_FALSE(grid->Columns()->Items(2)->Visible());
    // Six characters of "0" plus four.
    EXPECT_EQ(grid->Columns()->Items(1)->Width(), 6 * grid->Canvas()->TextWidth("0") + 4);
    // A column the program adds replaces the default ones.
    TColumn* c = grid->Columns()->Add();
    c->SetFieldName("NAME");
    // One column, not four: the default columns go as soon as the program adds its own.
    EXPECT_EQ(grid->Columns()->Count(), 1);
    EXPECT_EQ(grid->Columns()->State(), csCustomized);
    // The selected index is still 0, but column 0 is now NAME instead of ID.
    EXPECT_EQ(grid->SelectedField(), cds->FieldByName("NAME"));
}

// A column's own width follows what it is measured from: the field's
// display width, the grid's font and, after the data set is made again, the
// new field of the column's name.
TEST_F(GridTest, AColumnsWidthFollowsItsFieldAndTheFont)
{
    TColumn* name = grid->Columns()->Add();
    name->SetFieldName("NAME");
    ASSERT_EQ(grid->Columns()->State(), csCustomized);
    // Works out the width separately from the grid: the characters at the width of "0" plus 4
    // pixels, but at least the title plus 4. Font and caption are read at each call, so the same
    // lambda serves after either has changed.
    auto expected = [&](int chars) {
        TCanvas* c = grid->Canvas();
        c->Font()->Assign(grid->Font());
        return std::max(chars * c->TextWidth("0") + 4, c->TextWidth(name->Title()->Caption()) + 4);
    };
    EXPECT_EQ(name->Width(), expected(6));
    cds->FieldByName("NAME")->SetDisplayWidth(40);
    const int narrow = name->Width();
    EXPECT_EQ(narrow, expected(40));
    // Multiplying keeps the sign of the height, so the font grows whichever way its height is
    // expressed.
    grid->Font()->SetHeight(grid->Font()->Height() * 3);
    EXPECT_EQ(name->Width(), expected(40));

    cds->Close();
    // Without clearing, the old definitions would remain and NAME would be defined twice.
    cds->FieldDefs()->Clear();
    cds->FieldDefs()->Add("NAME", ftString, 60);
    cds->CreateDataSet();
    // The data set now has a new field object, so the column must have found it again by name; one
    // that kept the old field would fail here before its width is looked at.
    ASSERT_EQ(name->Field(), cds->FieldByName("NAME"));
    EXPECT_EQ(name->Width(), expected(60));
}

// A column that cannot be made while Refuse holds.
class TRefusedColumn : public TColumn {
    KW_CLASS(TRefusedColumn, TColumn)
public:
    // Shared by all columns of the class and not reset by the fixture, so a test that turns it on
    // must turn it off again.
    static inline bool Refuse = false;
    // Throws after the inherited creation has run, so the failure comes in the middle of building
    // the columns, not before it.
    void Create(TCollection* collection) override
    {
        inherited::Create(collection);
        if (Refuse)
            throw EInvalidOperation("No room for a column");
    }
};

class TRefusedColumnsGrid : public TDBGrid {
    KW_CLASS(TRefusedColumnsGrid, TDBGrid)
protected:
    // The collection makes its items from the class passed here, so the grid's default columns are
    // of the refusing class too.
    TDBGridColumns* CreateColumns() override { return New<TDBGridColumns>(this, TRefusedColumn::StaticClass()); }
};

TEST_F(GridTest, ALayoutChangeThatFailsLeavesTheDefaultColumnsToBeRemadeNextTime)
{
    auto* g = New<TRefusedColumnsGrid>(form);
    g->SetParent(form);
    g->SetDataSource(src);
    ASSERT_EQ(g->Columns()->Count(), 3);
    // Detaching the source makes the next attach build the default columns anew, which is where
    // the refusal strikes.
    g->SetDataSource(nullptr);
    TRefusedColumn::Refuse = true;
    EXPECT_THROW(g->SetDataSource(src), EInvalidOperation);
    TRefusedColumn::Refuse = false;
    // Detached again so that the following attach is a real change of source, whatever the failed
    // one left set.
    g->SetDataSource(nullptr);
    g->SetDataSource(src);
    EXPECT_EQ(g->Columns()->Count(), 3);
    // The state must still be default: columns taken for the program's own after the failure would
    // not be rebuilt from the fields.
    EXPECT_EQ(g->Columns()->State(), csDefault);
}

TEST_F(GridTest, PaintsTheRowsOfTheWindowAndPutsTheCursorBack)
{
    // Text sits 2 pixels inside its cell. The data rows start at 19, 38 and 57, so their texts are
    // at 21, 40 and 59. The first column starts at 12, after the 11 pixel indicator and its line,
    // which puts its title at 14.
    cds->SetRecNo(4);
    // The window follows the cursor: records 2 to 4 are shown.
    // Titles, then each row 19 pixels lower; numbers right-aligned.
    EXPECT_EQ(Paint(), "Text 14,2 \"ID\"\nText 79,2 \"Name\"\n"
                       "Text 68,21 \"2\"\nText 79,21 \"n2\"\n"
                       "Text 68,40 \"3\"\nText 79,40 \"n3\"\n"
                       "Text 68,59 \"4\"\nText 79,59 \"n4\"\n");
    // Painting points the data set at each row in turn. If the cursor were not put back, the name
    // would be that of another row.
    EXPECT_EQ(Name(), "n4");
    EXPECT_EQ(cds->ActiveRecordOverride(), 0);
}

TEST_F(GridTest, DrawHandlersSeeThePaintedRowAndItsState)
{
    std::string trace;
    grid->OnDrawColumnCell = MakeEvent<void(TObject*, const TRect&, int, TColumn*, TGridDrawState)>(
        [&](TObject*, const TRect&, int dataCol, TColumn* column, TGridDrawState state) {
            // Looking at the NAME column alone gives one entry in the trace for each painted row.
            if (dataCol != 1)
                return;
            trace += column->Field()->AsString().str();
            if (state.Contains(gdSelected))
                trace += "+sel";
            if (state.Contains(gdFocused))
                trace += "+foc";
            trace += ";";
        });
    // The selected state belongs to the current cell, not the row. With column 0 current, the NAME
    // cells would show no selection.
    grid->SetSelectedIndex(1);
    cds->SetRecNo(2);
    Paint();
    EXPECT_EQ(trace, "n1;n2+sel+foc;n3;");
    // Without the focus the selection shows only with dgAlwaysShowSelection.
    trace.clear();
    form->SetActiveControl(nullptr);
    Paint();
    EXPECT_EQ(trace, "n1;n2;n3;");
    grid->SetOptions(grid->Options() + TDBGridOptions{dgAlwaysShowSelection});
    // Cleared after the options are set, so that anything drawn by that change does not count.
    trace.clear();
    Paint();
    EXPECT_EQ(trace, "n1;n2+sel;n3;");
}

TEST_F(GridTest, MouseCoordAndAClickMoveTheDataSet)
{
    // The point (5, 5) lies within the 11 pixel indicator and the 18 pixel title row, hence the
    // corner cell.
    EXPECT_EQ(grid->MouseCoord(5, 5), (TGridCoord{0, 0}));
    TPoint p = CellCentre(1, 2);
    EXPECT_EQ(grid->MouseCoord(p.X, p.Y), (TGridCoord{2, 3}));
    // 299 is far below the grid's 76 pixels, so there is no cell and the default coordinate comes
    // back.
    EXPECT_EQ(grid->MouseCoord(p.X, 299), (TGridCoord{}));
    std::string clicked;
    grid->OnCellClick = MakeEvent<void(TObject*, TColumn*)>(
        [&](TObject*, TColumn* c) { clicked += c->FieldName().str() + ";"; });
    ClickCell(1, 2);
    EXPECT_EQ(cds->RecNo(), 3);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "NAME");
    EXPECT_EQ(clicked, "NAME;");
    // A title click reports its column.
    std::string titles;
    grid->OnTitleClick = MakeEvent<void(TObject*, TColumn*)>(
        [&](TObject*, TColumn* c) { titles += c->FieldName().str(); });
    // The click goes 3 pixels inside the title's corner, clear of the line at its right edge,
    // where a press would start a resize.
    TRect t = grid->CellRect(1 + grid->IndicatorOffset(), 0);
    WindowInput::MouseDown(form, mbLeft, {}, t.Left + 3, t.Top + 3);
    WindowInput::MouseUp(form, mbLeft, {}, t.Left + 3, t.Top + 3);
    EXPECT_EQ(titles, "NAME");
    EXPECT_EQ(cds->RecNo(), 3);
}

// The grid scrolled sideways to a column the current cell is not in; the
// data set then moves to another record by itself (a post or a refresh as
// the grid takes the focus): the columns stay where they were scrolled, so
// a click lands on the cell the user sees.
TEST_F(GridTest, ARowMovedByTheDataKeepsTheColumnsWhereTheUserScrolledThem)
{
    // Room for one column beside the indicator, not for both.
    const int id = grid->IndicatorOffset(), name = id + 1;
    // The client area gets the indicator, the wider of the two columns and 4 spare pixels. The
    // difference between width and client width is added because the vertical bar takes its room
    // from the grid's width.
    grid->SetWidth(grid->CellRect(id, 0).Left + std::max(grid->ColWidths(id), grid->ColWidths(name)) + 4 + grid->Width()
        - grid->ClientWidth());
    ASSERT_EQ(grid->SelectedIndex(), 0);
    grid->SetLeftCol(name);
    ASSERT_EQ(grid->LeftCol(), name);
    ASSERT_FALSE(grid->CellRect(name, 0).IsEmpty());
    // Moves the row without choosing a column. The current column, ID, is out of view, and
    // scrolling to it here would undo the user's scrolling.
    cds->Next();
    EXPECT_EQ(grid->LeftCol(), name);
    // Moving to record 2 did not scroll the window, so its top row is still record 1.
    ClickCell(1, 0);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_EQ(Name(), "n1");
}

TEST_F(GridTest, TypingEditsTheCellAndLeavingTheRowPostsIt)
{
    grid->SetSelectedIndex(1);
    // The first key opens the editor and replaces the old text: the result is "ab", not "n1ab".
    ScriptedUser().TypeText("ab");
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->Text(), "ab");
    EXPECT_EQ(Name(), "n1"); // not written before the cell is left
    // Leaving the row writes the editor's text into the field, posts the record and then moves on
    // to record 2.
    ScriptedUser().PressKey(VK_DOWN);
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->RecNo(), 2);
    cds->First();
    EXPECT_EQ(Name(), "ab");
}

TEST_F(GridTest, EnterCommitsTheEditorAndEscapeCancelsTheRow)
{
    grid->SetSelectedIndex(1);
    ScriptedUser().TypeText("zz");
    ScriptedUser().PressKey(VK_RETURN);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(Name(), "zz");
    // Enter writes the field but does not post, so the record stays in edit and Escape can still
    // bring back "n1".
    EXPECT_EQ(cds->State(), dsEdit);
    ScriptedUser().PressKey(VK_ESCAPE);
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(Name(), "n1");
}

TEST_F(GridTest, TheEditorKeepsToTheFieldSize)
{
    grid->SetSelectedIndex(1);
    ScriptedUser().TypeText("abcdefgh");
    EXPECT_EQ(grid->InplaceEditor()->Text(), "abcdef");
}

TEST_F(GridTest, DownBelowTheLastRowAppendsOnlyWhenAllowed)
{
    struct Case {
        const char* name;
        bool gridReadOnly;
        bool dataReadOnly;
        bool editing;
        bool appends;
    };
    // Appending needs the grid writable, the data set writable and dgEditing on. Each case after
    // the first fails just one of these, so each condition is shown to matter alone.
    for (const Case& c : {Case{"allowed", false, false, true, true}, Case{"grid read-only", true, false, true, false},
             Case{"data read-only", false, true, true, false}, Case{"no dgEditing", false, false, false, false}}) {
        SCOPED_TRACE(c.name);
        grid->SetReadOnly(c.gridReadOnly);
        cds->SetReadOnly(c.dataReadOnly);
        TDBGridOptions o = grid->Options();
        grid->SetOptions(c.editing ? o + TDBGridOptions{dgEditing} : o - TDBGridOptions{dgEditing});
        // Down appends only from the last record; from an earlier one it would just move.
        cds->Last();
        ScriptedUser().PressKey(VK_DOWN);
        EXPECT_EQ(cds->State() == dsInsert, c.appends);
        if (cds->State() == dsInsert) {
            // The new row shows as the last one, the window moved to it.
            EXPECT_EQ(grid->ActiveRow(), 2);
            // The window holds n4, n5 and the new row. The row at 59 has "*" in the indicator and
            // no name.
            EXPECT_NE(Paint().find("Text 79,40 \"n5\"\nText 1,59 \"*\""), std::string::npos) << Paint();
            // A second Down on the untouched row does nothing; Up cancels it.
            ScriptedUser().PressKey(VK_DOWN);
            EXPECT_EQ(cds->State(), dsInsert);
            ScriptedUser().PressKey(VK_UP);
            EXPECT_EQ(cds->State(), dsBrowse);
            EXPECT_EQ(cds->RecordCount(), 5);
        }
        // Holds for both outcomes: a refused Down stays on record 5, and the cancelled append
        // returns to it.
        EXPECT_EQ(cds->RecNo(), 5);
        grid->SetReadOnly(false);
        cds->SetReadOnly(false);
    }
}

TEST_F(GridTest, AnAppendedRowTypedIntoIsPostedByTheNextDown)
{
    grid->SetSelectedIndex(1);
    cds->Last();
    ScriptedUser().PressKey(VK_DOWN);
    ASSERT_EQ(cds->State(), dsInsert);
    ScriptedUser().TypeText("new");
    // The typed row is posted, making six records, and another is begun at once. That one is not
    // counted until it is posted.
    ScriptedUser().PressKey(VK_DOWN);
    EXPECT_EQ(cds->RecordCount(), 6);
    EXPECT_EQ(cds->State(), dsInsert); // the next new row
    // Cancels the second new row, which is untouched, so that the last record is the one typed
    // into.
    ScriptedUser().PressKey(VK_UP);
    cds->Last();
    EXPECT_EQ(Name(), "new");
}

TEST_F(GridTest, LeavingTheGridCancelsAnUntouchedAppendedRow)
{
    auto* other = testdoubles::Add<testdoubles::TTestEdit>(form, "edOther", 10, 200);
    cds->Last();
    ScriptedUser().PressKey(VK_DOWN);
    ASSERT_EQ(cds->State(), dsInsert);
    // Moving the focus makes the grid run its exit handling. dgCancelOnExit is among the default
    // options, so it need not be set here.
    other->SetFocus();
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->RecordCount(), 5);
}

TEST_F(GridTest, PickListAndEllipsisEditors)
{
    // Adding columns drops the default ones, so ID is column 0 and NAME column 1.
    TColumn* id = grid->Columns()->Add();
    id->SetFieldName("ID");
    TColumn* name = grid->Columns()->Add();
    name->SetFieldName("NAME");
    name->PickList()->Add("CR");
    name->PickList()->Add("MA");
    id->SetButtonStyle(cbsEllipsis);
    int buttons = 0;
    grid->OnEditButtonClick = MakeEvent<void(TObject*)>([&](TObject*) { ++buttons; });

    grid->SetSelectedIndex(1);
    ScriptedUser().PressKey(VK_F2);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->EditStyle(), cbsAuto);
    // Alt+Down opens the list. While it is open, plain Down moves within the list and not to the
    // next record.
    ScriptedUser().PressKey(VK_DOWN, {ssAlt});
    EXPECT_TRUE(grid->InplaceEditor()->ListVisible());
    ScriptedUser().PressKey(VK_DOWN);
    ScriptedUser().PressKey(VK_DOWN);
    // The current value "n1" is not in the list, so the first Down reaches "CR" and the second
    // "MA". This Enter only takes the entry into the editor; the next one writes it to the field.
    ScriptedUser().PressKey(VK_RETURN);
    EXPECT_FALSE(grid->InplaceEditor()->ListVisible());
    EXPECT_EQ(grid->InplaceEditor()->Text(), "MA");
    EXPECT_EQ(cds->State(), dsEdit);
    ScriptedUser().PressKey(VK_RETURN);
    EXPECT_EQ(Name(), "MA");

    grid->SetSelectedIndex(0);
    ScriptedUser().PressKey(VK_F2);
    EXPECT_EQ(grid->InplaceEditor()->EditStyle(), cbsEllipsis);
    ScriptedUser().PressKey(VK_RETURN, {ssCtrl});
    // The button's rectangle is in the editor's coordinates, while the mouse input expects the
    // form's, so the point is converted by way of the screen.
    TRect b = grid->InplaceEditor()->ButtonRect();
    TPoint at = grid->InplaceEditor()->ClientToScreen(Point(b.Left + 2, b.Top + 2));
    at = form->ScreenToClient(at);
    WindowInput::MouseDown(form, mbLeft, {}, at.X, at.Y);
    WindowInput::MouseUp(form, mbLeft, {}, at.X, at.Y);
    // One call comes from Ctrl+Enter, the other from the click on the button.
    EXPECT_EQ(buttons, 2);
}

// A grid whose ID column is edited by a control of the form's own.
class TOwnEditorGrid : public TDBGrid {
    KW_CLASS(TOwnEditorGrid, TDBGrid)
public:
    TEdit* IdEditor = nullptr;
protected:
    TWinControl* CustomEditorOf(TColumn* column) const override
    {
        // For other columns, or while no control has been assigned, the result is null and the
        // grid uses its own cell editor.
        return column && column->FieldName() == "ID" ? IdEditor : nullptr;
    }
};

// Such a grid over the fixture's rows, in place of the fixture's grid, with
// the focus, on the ID column.
TOwnEditorGrid* ShowOwnEditorGrid(TForm* form, TDataSource* src, TDBGrid* grid, TDBGridOptions options)
{
    auto* own = New<TOwnEditorGrid>(form);
    own->SetParent(form);
    own->SetBounds(0, 0, 300, 4 * 19);
    own->IdEditor = New<TEdit>(form);
    own->IdEditor->SetParent(form);
    // Starts hidden, so when a test finds it visible, the grid has shown it.
    own->IdEditor->Hide();
    own->SetOptions(own->Options() + options);
    own->SetDataSource(src);
    grid->Hide();
    own->SetFocus();
    // The column is chosen after the grid has the focus; with dgAlwaysShowEditor the control then
    // appears without a key being pressed.
    own->SetSelectedField(src->DataSet()->FieldByName("ID"));
    return own;
}

TEST_F(GridTest, MovingFromAColumnsOwnControlToAPlainColumnShowsOnlyTheCellEditor)
{
    // The own control has the focus when the grid leaves its column; hiding
    // it gives the focus back to the grid, which must not bring it back.
    auto* own = ShowOwnEditorGrid(form, src, grid, {dgEditing, dgAlwaysShowEditor});
    ASSERT_TRUE(own->IdEditor->Visible());
    EXPECT_TRUE(own->IdEditor->Focused());

    own->SetSelectedField(cds->FieldByName("NAME"));
    EXPECT_FALSE(own->IdEditor->Visible());
    // EditorMode speaks for the grid's own cell editor: it is true here and false again once the
    // ID column's control takes over.
    EXPECT_TRUE(own->EditorMode());
    EXPECT_EQ(own->SelectedField(), cds->FieldByName("NAME"));

    own->SetSelectedField(cds->FieldByName("ID"));
    EXPECT_TRUE(own->IdEditor->Visible());
    EXPECT_FALSE(own->EditorMode());
}

TEST_F(GridTest, TypingIntoAColumnWithItsOwnControlTypesEveryCharacterThere)
{
    auto* own = ShowOwnEditorGrid(form, src, grid, {dgEditing});
    ASSERT_FALSE(own->IdEditor->Visible());
    // The first key shows the control and is its first character.
    ScriptedUser().TypeText("42");
    EXPECT_TRUE(own->IdEditor->Visible());
    // If the key that brings up the control were lost, the text would be "2".
    EXPECT_EQ(own->IdEditor->Text(), "42");
}

TEST_F(GridTest, MultiSelectKeepsBookmarksOfTheChosenRows)
{
    grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
    ClickCell(0, 0, {ssCtrl});
    ClickCell(0, 2, {ssCtrl});
    EXPECT_EQ(grid->SelectedRows()->Count(), 2);
    // The last Ctrl+click also moved the cursor to record 3, which is one of the two selected.
    EXPECT_TRUE(grid->SelectedRows()->CurrentRowSelected());
    // A click without Ctrl drops the selection as well as moving the row.
    ClickCell(0, 1);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    ClickCell(0, 0, {ssCtrl});
    ClickCell(0, 1, {ssCtrl});
    // The answer is set before the key is pressed, because the question appears while the key is
    // being handled.
    ScriptedUser().AnswerMessage(mbOK, "Delete all selected records?");
    ScriptedUser().PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(cds->RecordCount(), 3);
    cds->First();
    // Records 1 and 2 were selected and deleted, so n3 is now the first of the remaining three.
    EXPECT_EQ(Name(), "n3");
}

TEST_F(GridTest, DraggingATitleLineWidensTheColumnButNotTheIndicator)
{
    TColumn* name = grid->Columns()->Items(1);
    // Grid column 2 is NAME, after the indicator and ID. The rectangle is taken before the drag,
    // so its width is the old one to compare with.
    TRect t = grid->CellRect(2, 0);
    WindowInput::MouseDown(form, mbLeft, {}, t.Right, 5);
    WindowInput::MouseMove(form, {ssLeft}, t.Right + 20, 5);
    WindowInput::MouseUp(form, mbLeft, {}, t.Right + 20, 5);
    EXPECT_EQ(name->Width(), t.Width() + 20);
    EXPECT_EQ(grid->CellRect(2, 1).Width(), t.Width() + 20);
    // The press is on the line right of the indicator, at x 11. Dragging it to 40 must leave the
    // width at 11.
    WindowInput::MouseDown(form, mbLeft, {}, grid->IndicatorWidth(), 5);
    WindowInput::MouseMove(form, {ssLeft}, 40, 5);
    WindowInput::MouseUp(form, mbLeft, {}, 40, 5);
    EXPECT_EQ(grid->ColWidths(0), grid->IndicatorWidth());
    // Without dgColumnResize the line stays.
    grid->SetOptions(grid->Options() - TDBGridOptions{dgColumnResize});
    // Read again, since the first drag moved the right edge by 20 pixels.
    t = grid->CellRect(2, 0);
    WindowInput::MouseDown(form, mbLeft, {}, t.Right, 5);
    WindowInput::MouseMove(form, {ssLeft}, t.Right + 20, 5);
    WindowInput::MouseUp(form, mbLeft, {}, t.Right + 20, 5);
    EXPECT_EQ(name->Width(), t.Width());
}

TEST_F(GridTest, TheVerticalBarCountsRecordsAndMovesTheCurrentOne)
{
    // Three of the five records fit: the bar takes the right edge.
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(grid->ClientWidth(), 300 - bar);
    auto click = [&](int y) {
        WindowInput::MouseDown(form, mbLeft, {}, 300 - bar / 2, y);
        WindowInput::MouseUp(form, mbLeft, {}, 300 - bar / 2, y);
        return Name().str();
    };
    // Four pixels above the bottom is the down arrow. The window showed records 1 to 3, so one
    // step brings in record 4 and makes it current.
    EXPECT_EQ(click(4 * 19 - 4), "n4") << "the down arrow brings the record under the last row";
    EXPECT_EQ(click(4), "n1") << "the up arrow the one above the first";
    // This point is just above the down arrow, in the track below the box. A page is the three
    // rows shown, which takes record 1 to record 4.
    EXPECT_EQ(click(4 * 19 - bar - 4), "n4") << "the track below the box moves by a page";
    // The filter leaves three records, as many as there are rows, so the bar goes and the client
    // area gets its width back.
    cds->SetFilter("ID < 4");
    cds->SetFiltered(true);
    EXPECT_EQ(grid->ClientWidth(), 300) << "all records fit: no bar";
}

TEST_F(GridTest, ConfirmedDeleteAndColumnEvents)
{
    std::string trace;
    grid->OnColExit = MakeEvent<void(TObject*)>([&](TObject*) { trace += "exit;"; });
    grid->OnColEnter = MakeEvent<void(TObject*)>([&](TObject*) { trace += "enter;"; });
    ScriptedUser().PressKey(VK_RIGHT);
    // The column left is reported before the one entered.
    EXPECT_EQ(trace, "exit;enter;");
    EXPECT_EQ(grid->SelectedIndex(), 1);
    // The hidden third column is passed over.
    ScriptedUser().PressKey(VK_RIGHT);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    // dgConfirmDelete is on by default, so Ctrl+Delete asks first. Cancel must leave all five
    // records in place.
    ScriptedUser().AnswerMessage(mbCancel, "Delete record?");
    ScriptedUser().PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(cds->RecordCount(), 5);
}

} // namespace
