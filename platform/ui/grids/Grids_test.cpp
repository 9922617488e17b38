/*
 * Drives a string grid on a form with scripted keys and mouse input, then checks the current cell,
 * selection, scroll position, stored texts, editor and painting. ShowGrid builds and focuses the
 * form and empties the trace, so a test sees only what its own steps cause; TearDown frees the
 * form. The traced grid and some handlers append to that one shared string, so comparing it also
 * checks the order of calls. Expected pixels rest on cells of 64 x 24 with one-pixel lines, which
 * puts column c at 65c and row r at 25r while nothing is scrolled.
 */
#include "platform/ui/grids/Grids.h"

#include "platform/ui/core/Backend.h"
#include "platform/ui/core/PaintLogTesting_test.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testdoubles::Add;
using testdoubles::Trace;

namespace {

std::string S(const AnsiString& s) { return s.str(); }

// A string grid that traces what the grid asks of it.
class TTracedGrid : public TStringGrid {
    KW_CLASS(TTracedGrid, TStringGrid)
public:
    // What CanEditModify answers; a test clears it to make the grid refuse changes.
    bool AllowModify = true;
    using TCustomGrid::DeleteRow;
    using TCustomGrid::MoveColumn;

protected:
    bool CanEditModify() override
    {
        // Traced before answering, so refused requests show up as well.
        Trace() += "modify?;";
        return AllowModify;
    }
    void SetEditText(int col, int row, const AnsiString& value) override
    {
        // Traced on the way in, before the cell is written.
        Trace() += "set " + std::to_string(col) + "," + std::to_string(row) + "=" + value.str() + ";";
        inherited::SetEditText(col, row, value);
    }
    void TopLeftChanged() override
    {
        Trace() += "topleft " + std::to_string(LeftCol()) + "," + std::to_string(TopRow()) + ";";
        inherited::TopLeftChanged();
    }
};

// A form holding a 6 x 10 grid whose client area is 200 x 100 pixels within
// its scroll bars (two scrolling columns and three scrolling rows show
// whole) and an edit after it.
const int BarSize = GetSystemMetrics(SM_CXVSCROLL);

class TGridForm : public TForm {
    KW_CLASS(TGridForm, TForm)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetBorderStyle(bsNone);
        SetBounds(0, 0, 400, 300);
        // The bar thickness is added so that the client area stays 200 x 100 whatever size the
        // system gives its bars.
        grid = Add<TTracedGrid>(this, "grid", 0, 0, 200 + BarSize, 100 + BarSize);
        grid->SetColCount(6);
        grid->SetRowCount(10);
        // Each text names its origin as column.row, so "2.1" still tells where a cell came from
        // after columns or rows have moved.
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 10; ++r)
                grid->SetCells(c, r, AnsiString(std::to_string(c) + "." + std::to_string(r)));
        // Gives the focus somewhere to go when it leaves the grid.
        edit = Add<testdoubles::TTestEdit>(this, "edit", 0, 150);
    }
    TTracedGrid* grid = nullptr;
    testdoubles::TTestEdit* edit = nullptr;
};

class TGridsTest : public testdoubles::UiTest {
protected:
    TGridForm* ShowGrid(TGridOptions extra = {})
    {
        m_form = New<TGridForm>(nullptr);
        // The extra options are added to the grid's own, so range selection, for one, is on
        // without being asked for.
        m_form->grid->SetOptions(m_form->grid->Options() + extra);
        m_form->Show();
        m_form->grid->SetFocus();
        // Cleared last, so that showing and focusing leave nothing in the expected traces.
        Trace().clear();
        return m_form;
    }
    void TearDown() override
    {
        // Null when a test has already freed its form.
        if (m_form)
            m_form->Free();
        UiTest::TearDown();
    }
    void Key(WORD key, TShiftState shift = {}) { ScriptedUser().PressKey(key, shift); }
    void Type(const char* text) { ScriptedUser().TypeText(text); }
    // The mouse helpers speak to the form. The grid lies at its corner 0,0, so form and grid
    // coordinates are the same.
    void Down(int x, int y, TShiftState shift = {}) { WindowInput::MouseDown(m_form, mbLeft, shift, x, y); }
    // The left button is reported as held, which makes this a drag.
    void Move(int x, int y) { WindowInput::MouseMove(m_form, {ssLeft}, x, y); }
    void Up(int x, int y) { WindowInput::MouseUp(m_form, mbLeft, {}, x, y); }
    void Click(int x, int y, TShiftState shift = {})
    {
        Down(x, y, shift);
        Up(x, y);
    }
    static std::string At(TCustomGrid* g) { return std::to_string(g->Col()) + "," + std::to_string(g->Row()); }
    // Both corners are included, so a single cell reads "2,3-2,3".
    static std::string Sel(TCustomGrid* g)
    {
        TGridRect r = g->Selection();
        return std::to_string(r.Left) + "," + std::to_string(r.Top) + "-" + std::to_string(r.Right) + ","
            + std::to_string(r.Bottom);
    }

    TGridForm* m_form = nullptr;
};

// Geometry

TEST_F(TGridsTest, CellsLieSideBySideWithTheirLinesAndScrollOutOfView)
{
    auto* g = ShowGrid()->grid;
    EXPECT_EQ(g->VisibleColCount(), 2);
    EXPECT_EQ(g->VisibleRowCount(), 3);
    // Right and bottom are exclusive and leave out the line: column 0 ends at 64 and column 1
    // starts at 65.
    EXPECT_EQ(g->CellRect(0, 0), Rect(0, 0, 64, 24));
    EXPECT_EQ(g->CellRect(2, 1), Rect(130, 25, 194, 49));
    // Column 3 would run from 195 to 259, but the client area ends at 200.
    EXPECT_EQ(g->CellRect(3, 1), Rect(195, 25, 200, 49)) << "cut at the client area";
    EXPECT_TRUE(g->CellRect(4, 1).IsEmpty());
    // Column 3 now takes the first scrolling place at 65, and columns 1 and 2 have no rectangle.
    g->SetLeftCol(3);
    EXPECT_TRUE(g->CellRect(1, 1).IsEmpty());
    EXPECT_EQ(g->CellRect(3, 1), Rect(65, 25, 129, 49));
    EXPECT_EQ(g->CellRect(0, 1), Rect(0, 25, 64, 49)) << "fixed columns stay";

    // Looked up with LeftCol at 3. A line belongs to the cell before it, so pixel 64,24 is still
    // cell 0,0, while 200 lies past the client area and gives -1.
    struct Case {
        int x, y, col, row;
    } cases[] = {
        {0, 0, 0, 0}, {64, 24, 0, 0}, {65, 25, 3, 1}, {130, 99, 4, 3}, {199, 50, 5, 2}, {200, 50, -1, -1}, {-1, 5, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        TGridCoord cell = g->MouseCoord(c.x, c.y);
        EXPECT_EQ(cell.X, c.col);
        EXPECT_EQ(cell.Y, c.row);
    }
}

TEST_F(TGridsTest, LinesFollowTheOptions)
{
    auto* g = ShowGrid()->grid;
    // The fixed column keeps its line but column 1 loses its own: 64 + 1 + 64 = 129. The fixed row
    // has none below it, so row 1 starts at 24.
    g->SetOptions(g->Options() - TGridOptions{goVertLine, goFixedHorzLine});
    EXPECT_EQ(g->CellRect(2, 1), Rect(129, 24, 193, 48));
    // Only the fixed column's line widens in this sum: 64 + 2 + 64 = 130.
    g->SetGridLineWidth(2);
    EXPECT_EQ(g->CellRect(2, 1), Rect(130, 24, 194, 48));
}

TEST_F(TGridsTest, FixedCountsMustStayBelowTheCounts)
{
    auto* g = ShowGrid()->grid;
    // With six columns at most five can be fixed.
    EXPECT_THROW(g->SetFixedCols(6), EInvalidGridOperation);
    g->SetFixedRows(2);
    EXPECT_EQ(g->Row(), 2) << "the current cell leaves the fixed rows";
    EXPECT_EQ(g->TopRow(), 2);
    // Two rows with two fixed would leave none to select, so one fixed row is given up.
    g->SetRowCount(2);
    EXPECT_EQ(g->FixedRows(), 1) << "fewer rows take fixed ones away";
    EXPECT_EQ(g->Row(), 1);
    EXPECT_THROW(g->SetCol(6), EInvalidGridOperation);
}

// Keys

TEST_F(TGridsTest, KeysMoveTheCurrentCellAndScrollItIntoView)
{
    // Each case gives a start cell and a key, then the cell and scroll position expected. Three
    // rows and two columns fit, so Ctrl+End at 5,9 shows columns 4 and 5 and rows 7 to 9.
    struct Case {
        const char* name;
        int col, row;
        WORD key;
        TShiftState shift;
        const char* at;
        int leftCol, topRow;
    } cases[] = {
        {"down", 1, 1, VK_DOWN, {}, "1,2", 1, 1},
        {"up stops at the fixed row", 1, 1, VK_UP, {}, "1,1", 1, 1},
        {"left stops at the fixed column", 1, 1, VK_LEFT, {}, "1,1", 1, 1},
        {"right scrolls", 2, 1, VK_RIGHT, {}, "3,1", 2, 1},
        {"down scrolls", 1, 3, VK_DOWN, {}, "1,4", 1, 2},
        {"end", 2, 3, VK_END, {}, "5,3", 4, 1},
        {"home", 5, 3, VK_HOME, {}, "1,3", 1, 1},
        {"ctrl+end", 1, 1, VK_END, {ssCtrl}, "5,9", 4, 7},
        {"ctrl+home", 5, 9, VK_HOME, {ssCtrl}, "1,1", 1, 1},
        {"page down", 1, 1, VK_NEXT, {}, "1,4", 1, 4},
        {"page up", 1, 9, VK_PRIOR, {}, "1,6", 1, 4},
    };
    auto* g = ShowGrid()->grid;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The grid is reused, so each case sets everything. The scroll position comes after the
        // cell, because selecting a cell scrolls it into view; some cases thus start with their
        // cell out of sight.
        g->SetCol(c.col);
        g->SetRow(c.row);
        g->SetLeftCol(1);
        g->SetTopRow(1);
        Key(c.key, c.shift);
        EXPECT_EQ(At(g), c.at);
        EXPECT_EQ(g->LeftCol(), c.leftCol);
        EXPECT_EQ(g->TopRow(), c.topRow);
        EXPECT_TRUE(g->Focused());
    }
}

TEST_F(TGridsTest, TabMovesAlongTheRowsOnlyWithGoTabs)
{
    auto* f = ShowGrid();
    auto* g = f->grid;
    // Column 5 is the last, where a Tab inside the grid would have to change rows.
    g->SetCol(5);
    Key(VK_TAB);
    EXPECT_TRUE(f->edit->Focused()) << "without goTabs Tab leaves the grid";

    g->SetOptions(g->Options() + TGridOptions{goTabs});
    g->SetFocus();
    // Wraps from 5,1 to 1,2, since column 0 is fixed.
    Key(VK_TAB);
    EXPECT_EQ(At(g), "1,2") << "past the last column to the next row";
    Key(VK_TAB, {ssShift});
    EXPECT_EQ(At(g), "5,1");
    g->SetCol(1);
    Key(VK_TAB, {ssShift});
    EXPECT_EQ(At(g), "1,1") << "the first cell stays";
    g->SetCol(5);
    g->SetRow(9);
    Key(VK_TAB);
    EXPECT_EQ(At(g), "5,9") << "the last cell stays";
    EXPECT_TRUE(g->Focused());
}

TEST_F(TGridsTest, ShiftStretchesTheSelectionOnlyWithRangeSelect)
{
    auto* g = ShowGrid()->grid;
    // The anchor stays at 1,1 while the current cell goes to 2,1 and then 2,2.
    Key(VK_RIGHT, {ssShift});
    Key(VK_DOWN, {ssShift});
    EXPECT_EQ(Sel(g), "1,1-2,2");
    // Without Shift the range collapses to the new current cell.
    Key(VK_DOWN);
    EXPECT_EQ(Sel(g), "2,3-2,3");
    // With range selection off, Shift+Down is a plain move from row 3 to 4, and the row covers
    // columns 1 to 5 without the fixed one.
    g->SetOptions(g->Options() - TGridOptions{goRangeSelect} + TGridOptions{goRowSelect});
    Key(VK_DOWN, {ssShift});
    EXPECT_EQ(Sel(g), "1,4-5,4") << "a row select takes the whole row";
}

TEST_F(TGridsTest, SelectCellMayRefuseTheMove)
{
    auto* g = ShowGrid()->grid;
    // Refuses row 2 and allows the rest, tracing each question.
    g->OnSelectCell = decltype(g->OnSelectCell)::Bind([](TObject*, int col, int row, bool& can) {
        Trace() += "select " + std::to_string(col) + "," + std::to_string(row) + ";";
        can = row != 2;
    });
    Key(VK_DOWN);
    EXPECT_EQ(At(g), "1,1");
    // The refused move left the cell at 1,1, so Right asks for 2,1 and not 2,2.
    Key(VK_RIGHT);
    EXPECT_EQ(At(g), "2,1");
    EXPECT_EQ(Trace(), "select 1,2;select 2,1;");
}

// Scrolling

TEST_F(TGridsTest, ScrollingStopsWhereTheLastCellsFillTheGrid)
{
    auto* g = ShowGrid()->grid;
    // Out of range values are clamped: of 10 rows the last three show from 7, and of 6 columns the
    // last two from 4.
    g->SetTopRow(100);
    g->SetLeftCol(100);
    EXPECT_EQ(g->TopRow(), 7);
    EXPECT_EQ(g->LeftCol(), 4);
    g->SetTopRow(0);
    EXPECT_EQ(g->TopRow(), 1);
    // One entry per change, already with the clamped values.
    EXPECT_EQ(Trace(), "topleft 1,7;topleft 4,7;topleft 4,1;");
    EXPECT_EQ(At(g), "1,1") << "scrolling leaves the current cell";
    // Six columns take 390 pixels and ten rows 250, so everything fits.
    g->SetBounds(0, 0, 400, 300);
    EXPECT_EQ(g->LeftCol(), 1) << "a grid that shows everything scrolls back";
}

TEST_F(TGridsTest, ScrollBarsShowOnlyWhereTheCellsDoNotFit)
{
    auto* g = ShowGrid()->grid;
    EXPECT_EQ(g->ClientRect(), Rect(0, 0, 200, 100));
    // Three rows need 75 pixels. The columns still do not fit, so the horizontal bar stays and
    // only the width grows.
    g->SetRowCount(3);
    EXPECT_EQ(g->ClientRect(), Rect(0, 0, 200 + BarSize, 100)) << "the rows fit: no vertical bar";
    g->SetScrollBars(ssNone);
    EXPECT_EQ(g->ClientRect(), Rect(0, 0, 200 + BarSize, 100 + BarSize));
    // Two columns take 130 pixels and three rows 75, so ssBoth allows bars that are not needed.
    g->SetColCount(2);
    g->SetScrollBars(ssBoth);
    EXPECT_EQ(g->ClientRect(), Rect(0, 0, 200 + BarSize, 100 + BarSize)) << "everything fits";
}

TEST_F(TGridsTest, ClicksOnTheBarsScrollByALineOrAPage)
{
    // The horizontal bar lies along y 100..116, its arrows at x 0..16 and
    // 184..200; the box (two of five columns) starts at the track's start.
    // The vertical bar lies along x 200..216, its arrows at y 0..16, 84..100.
    struct Case {
        int x, y;
        int leftCol, topRow;
    } cases[] = {
        {190, 108, 2, 1}, // right arrow: a column
        {150, 108, 3, 1}, // the track right of the box: a page of two
        {5, 108, 1, 1},   // left arrow at the start: nothing further
        {208, 90, 1, 2},  // down arrow: a row
        {208, 70, 1, 4},  // the track below the box: a page of three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // A new form for each case, so that every click starts from column 1 and row 1.
        auto* g = ShowGrid()->grid;
        Click(c.x, c.y);
        EXPECT_EQ(g->LeftCol(), c.leftCol);
        EXPECT_EQ(g->TopRow(), c.topRow);
        EXPECT_EQ(At(g), "1,1") << "the bars leave the current cell";
        m_form->Free();
        // Keeps TearDown from freeing the form a second time.
        m_form = nullptr;
    }
}

TEST_F(TGridsTest, DraggingABarsBoxScrollsWhereItIsLetGo)
{
    auto* g = ShowGrid()->grid;
    Down(40, 108);
    Move(141, 108);
    EXPECT_EQ(g->LeftCol(), 1) << "without thumb tracking the grid waits for the release";
    // Dragged past the end of the bar, which clamps to the last position.
    Move(300, 108);
    Up(300, 108);
    EXPECT_EQ(g->LeftCol(), 4) << "the box at the end shows the last columns";
    g->SetOptions(g->Options() + TGridOptions{goThumbTracking});
    // The 23 pixels carry the box three rows on, from 1 to 4.
    Down(205, 20);
    Move(205, 43);
    EXPECT_EQ(g->TopRow(), 4) << "with thumb tracking the rows follow the box";
    // The release must not scroll once more.
    Up(205, 43);
    EXPECT_EQ(g->TopRow(), 4);
    EXPECT_EQ(At(g), "1,1");
}

// A back end whose one timer the test runs by hand.
class TClockBackend : public TWindowBackend {
public:
    // Remembers only the latest timer, with every interval requested, so a test can check the
    // whole sequence.
    void StartTimer(TControl* control, unsigned id, int milliseconds) override
    {
        Control = control;
        Id = id;
        Started.push_back(milliseconds);
        Running = true;
    }
    void StopTimer(TControl*, unsigned) override { Running = false; }
    void Tick()
    {
        // A stopped timer sends nothing, as a real one would.
        if (Running)
            Control->Perform(WM_TIMER, Id, 0);
    }
    TControl* Control = nullptr;
    unsigned Id = 0;
    std::vector<int> Started;
    bool Running = false;
};

TEST_F(TGridsTest, AHeldArrowGoesOnScrollingWhileThePointerStaysOnIt)
{
    TClockBackend clock;
    // The back end is a local of this test, so it has to be taken out again at the end.
    SetWindowBackend(&clock);
    auto* g = ShowGrid()->grid;
    // The press moves row 1 to 2 and the two ticks go on to 4.
    Down(208, 90); // the down arrow
    EXPECT_EQ(g->TopRow(), 2) << "the press scrolls at once";
    clock.Tick();
    clock.Tick();
    EXPECT_EQ(g->TopRow(), 4);
    // Off the arrow a tick scrolls nothing but still starts the next interval, so moving back
    // resumes the scrolling.
    Move(150, 50);
    clock.Tick();
    EXPECT_EQ(g->TopRow(), 4) << "off the arrow it waits";
    Move(208, 92);
    clock.Tick();
    EXPECT_EQ(g->TopRow(), 5);
    Up(208, 92);
    EXPECT_FALSE(clock.Running) << "the release stops it";
    // One start for the press and one for each of the four ticks, including the one that did not
    // scroll.
    EXPECT_EQ(clock.Started, (std::vector<int>{250, 50, 50, 50, 50})) << "a quarter second, then every 50 ms";
    EXPECT_EQ(At(g), "1,1");

    // The track held under the box pages until the box reaches the pointer.
    g->SetTopRow(1);
    // The press below the box pages from 1 to 4, which brings the box to the pointer, so the tick
    // finds nothing left to page.
    Down(208, 50);
    EXPECT_EQ(g->TopRow(), 4);
    clock.Tick();
    EXPECT_EQ(g->TopRow(), 4) << "the box is under the pointer";
    Up(208, 50);
    // Taken out before the clock goes out of scope and before TearDown frees the form.
    SetWindowBackend(nullptr);
}

TEST_F(TGridsTest, TheWheelMovesTheRowUnlessAHandlerTakesIt)
{
    auto* g = ShowGrid()->grid;
    auto wheel = [g](int delta) {
        // The delta travels in the high word. Going through 16 bits turns -120 into 0xFF88 and so
        // 0xFF880000, with no sign bits spilling further up.
        return g->Perform(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16, 0);
    };
    EXPECT_EQ(wheel(-120), 1);
    EXPECT_EQ(At(g), "1,2");
    wheel(120);
    EXPECT_EQ(At(g), "1,1");
    // Marking the event as handled keeps the grid from moving the row.
    g->OnMouseWheelDown = decltype(g->OnMouseWheelDown)::Bind([](TObject*, TShiftState, TPoint, bool& handled) { handled = true; });
    wheel(-120);
    EXPECT_EQ(At(g), "1,1");
}

// Editing

TEST_F(TGridsTest, TypingOpensTheEditorAndEnterCommits)
{
    auto* g = ShowGrid({goEditing})->grid;
    // The first character reaches the grid and opens the editor, which then has the focus and
    // takes the second.
    Type("ab");
    ASSERT_TRUE(g->EditorMode());
    EXPECT_TRUE(g->InplaceEditor()->Focused());
    EXPECT_EQ(g->InplaceEditor()->BoundsRect(), g->CellRect(1, 1));
    EXPECT_EQ(S(g->InplaceEditor()->Text()), "ab") << "the first character replaces the text";
    EXPECT_EQ(S(g->Cells(1, 1)), "1.1") << "nothing is written before the commit";
    Key(VK_RETURN);
    EXPECT_FALSE(g->EditorMode());
    EXPECT_TRUE(g->Focused());
    EXPECT_EQ(S(g->Cells(1, 1)), "ab");
    // The grid is asked once for both characters, and the write comes only with Enter.
    EXPECT_EQ(Trace(), "modify?;set 1,1=ab;");
}

TEST_F(TGridsTest, EscapeCancelsAndLeavingTheCellCommits)
{
    auto* f = ShowGrid({goEditing});
    auto* g = f->grid;
    Key(VK_F2);
    Type("x");
    EXPECT_EQ(S(g->InplaceEditor()->Text()), "1.1x") << "F2 puts the caret after the text";
    Key(VK_ESCAPE);
    EXPECT_FALSE(g->EditorMode());
    EXPECT_EQ(S(g->Cells(1, 1)), "1.1");

    // Here the typed text replaces the old one, while after F2 it was added at the end.
    Key(VK_RETURN);
    EXPECT_TRUE(g->EditorMode()) << "Enter opens the editor";
    Type("y");
    // The editor passes Down to the grid, and leaving the cell writes the text.
    Key(VK_DOWN);
    EXPECT_EQ(S(g->Cells(1, 1)), "y");
    EXPECT_EQ(At(g), "1,2");
    EXPECT_FALSE(g->EditorMode());

    Type("z");
    f->edit->SetFocus();
    EXPECT_EQ(S(g->Cells(1, 2)), "z") << "leaving the grid commits";
    // The first question belongs to the cancelled edit, which has no write. The last write comes
    // before the other control is entered.
    EXPECT_EQ(Trace(), "modify?;modify?;set 1,1=y;modify?;set 1,2=z;enter edit;");
}

TEST_F(TGridsTest, ArrowsInsideTheTextMoveTheCaretAndAtItsEndsTheCell)
{
    auto* g = ShowGrid({goEditing})->grid;
    Key(VK_F2);
    // The caret goes from the end of "1.1" to before its last character. The first Right brings it
    // back, and only the second finds it at the end and goes to the grid.
    Key(VK_LEFT);
    EXPECT_EQ(At(g), "1,1");
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    EXPECT_EQ(At(g), "2,1");
    EXPECT_FALSE(g->EditorMode());
}

TEST_F(TGridsTest, ARefusedModifyKeepsTheText)
{
    auto* g = ShowGrid({goEditing})->grid;
    g->AllowModify = false;
    Key(VK_F2);
    Type("q");
    Key(VK_BACK);
    EXPECT_EQ(S(g->InplaceEditor()->Text()), "1.1");
    // The text was never changed, so Enter has nothing to write.
    Key(VK_RETURN);
    EXPECT_EQ(Trace(), "modify?;modify?;") << "asked again after each refusal, nothing written";
}

TEST_F(TGridsTest, TheGridsKeyHandlersSeeWhatIsTypedInTheEditor)
{
    auto* g = ShowGrid({goEditing})->grid;
    // Zeroing the key drops it, so the "a" of "1a2" never reaches the text.
    g->OnKeyPress = decltype(g->OnKeyPress)::Bind([](TObject*, char& key) {
        if (key != '\b' && (key < '0' || key > '9'))
            key = 0;
    });
    g->OnKeyDown = decltype(g->OnKeyDown)::Bind([](TObject*, WORD& key, TShiftState shift) {
        if (key == VK_DELETE && shift.Contains(ssCtrl)) {
            Trace() += "ctrl+del;";
            key = 0;
        }
    });
    Type("1a2");
    EXPECT_EQ(S(g->InplaceEditor()->Text()), "12");
    // The handler takes the key before the editor would delete anything, and the trace shows that
    // it runs only once.
    Key(VK_DELETE, {ssCtrl});
    EXPECT_EQ(S(g->InplaceEditor()->Text()), "12");
    EXPECT_EQ(Trace(), "modify?;ctrl+del;");
}

TEST_F(TGridsTest, AlwaysShowEditorReopensInEveryCell)
{
    auto* f = ShowGrid({goEditing, goAlwaysShowEditor, goTabs});
    auto* g = f->grid;
    // After the focus has left and come back, the editor has to be open without a key being
    // pressed.
    f->edit->SetFocus();
    g->SetFocus();
    ASSERT_TRUE(g->EditorMode());
    Type("k");
    // Tab commits "k", moves to 2,1 and opens the editor there with that cell's text.
    Key(VK_TAB);
    EXPECT_EQ(S(g->Cells(1, 1)), "k");
    EXPECT_TRUE(g->EditorMode());
    EXPECT_EQ(S(g->InplaceEditor()->Text()), "2.1");
    Key(VK_ESCAPE);
    EXPECT_TRUE(g->EditorMode()) << "Escape only takes the changes back";
    g->SetOptions(g->Options() + TGridOptions{goRowSelect});
    EXPECT_FALSE(g->EditorMode()) << "no editor with row select";
}

TEST_F(TGridsTest, TheCellsEditMaskShapesWhatIsTyped)
{
    auto* g = ShowGrid({goEditing})->grid;
    // Only column 2 gets a mask; for other columns the text stays empty, which means none.
    g->OnGetEditMask = decltype(g->OnGetEditMask)::Bind([](TObject*, int col, int, AnsiString& mask) {
        if (col == 2)
            mask = "99:99;1;_";
    });
    // Emptied so that the old "2.1" does not take part in the masked input.
    g->SetCells(2, 1, "");
    g->SetCol(2);
    Type("1230");
    EXPECT_EQ(S(g->InplaceEditor()->EditMask()), "99:99;1;_");
    Key(VK_RETURN);
    // The colon comes from the mask and is saved with the four digits.
    EXPECT_EQ(S(g->Cells(2, 1)), "12:30");
    Key(VK_RIGHT);
    Type("ab");
    EXPECT_EQ(S(g->InplaceEditor()->EditMask()), "") << "the next cell has none";
}

TEST_F(TGridsTest, SetCellsShowsInTheOpenEditorUntilTheUserTypes)
{
    auto* g = ShowGrid({goEditing})->grid;
    // F2 opens the editor without changing its text, so SetCells may still replace what it shows.
    Key(VK_F2);
    g->SetCells(1, 1, "new");
    EXPECT_EQ(S(g->InplaceEditor()->Text()), "new");
}

// Mouse

TEST_F(TGridsTest, ClicksSelectAndDragsStretchTheSelection)
{
    auto* g = ShowGrid({goEditing})->grid;
    // Column 2 covers x from 130 and row 2 covers y from 50. This first click only selects.
    Click(140, 60);
    EXPECT_EQ(At(g), "2,2");
    EXPECT_FALSE(g->EditorMode());
    Click(10, 60);
    EXPECT_EQ(At(g), "2,2") << "a fixed cell is not selected";
    Click(140, 60);
    EXPECT_TRUE(g->EditorMode()) << "a click on the current cell opens the editor";
    // Closes the editor so that the drag starts on plain cells.
    Key(VK_ESCAPE);

    // From cell 1,1 to cell 2,3.
    Down(70, 30);
    Move(140, 80);
    Up(140, 80);
    EXPECT_EQ(Sel(g), "1,1-2,3");
    Click(140, 30, {ssShift});
    EXPECT_EQ(Sel(g), "1,1-2,1") << "Shift+click stretches from the anchor";
}

TEST_F(TGridsTest, DraggingALineInTheTitlesSizesAColumnOrARow)
{
    auto* g = ShowGrid({goColSizing, goRowSizing})->grid;
    // Pixel 129 is the line right of column 1. Dragging it 21 pixels makes the width 64 + 21 = 85.
    Down(129, 10);
    EXPECT_EQ(g->GridState(), gsColSizing);
    Move(150, 10);
    Up(150, 10);
    EXPECT_EQ(g->ColWidths(1), 85);
    EXPECT_EQ(g->GridState(), gsNormal);
    // Pixel 49 is the line below row 1, and 11 more pixels give 24 + 11 = 35.
    Down(10, 49);
    Move(10, 60);
    Up(10, 60);
    EXPECT_EQ(g->RowHeights(1), 35);
    EXPECT_EQ(At(g), "1,1") << "sizing selects nothing";
    Click(100, 10);
    EXPECT_EQ(g->ColWidths(1), 85) << "away from a line nothing is sized";
}

TEST_F(TGridsTest, ColumnsAndRowsMoveWithTheirCells)
{
    auto* g = ShowGrid({goColMoving, goRowMoving})->grid;
    // The odd width shows that widths move along with the cells. Column 2 now starts at 116, so
    // the drop at 120 lands on it.
    g->SetColWidths(1, 50);
    g->OnColumnMoved = decltype(g->OnColumnMoved)::Bind([](TObject*, int from, int to) {
        Trace() += "moved " + std::to_string(from) + ">" + std::to_string(to) + ";";
    });
    Down(80, 10); // the title of column 1
    Up(120, 10);  // dropped on column 2
    EXPECT_EQ(S(g->Cells(1, 1)), "2.1");
    EXPECT_EQ(S(g->Cells(2, 1)), "1.1");
    EXPECT_EQ(g->ColWidths(2), 50);
    // Row 1 is dropped on row 3, so rows 2 and 3 each move up by one.
    Down(10, 30);
    Up(10, 80);
    EXPECT_EQ(S(g->Cells(0, 3)), "0.1");
    EXPECT_EQ(S(g->Cells(0, 1)), "0.2");
    // The row move leaves no entry, because only OnColumnMoved has a handler.
    EXPECT_EQ(Trace(), "moved 1>2;");

    // The rows now start 0, 2, 3, 1 by their texts, so deleting row 1 removes "0.2" and brings up
    // "0.3".
    g->DeleteRow(1);
    EXPECT_EQ(g->RowCount(), 9);
    EXPECT_EQ(S(g->Cells(0, 1)), "0.3");
    g->MoveColumn(5, 1);
    EXPECT_EQ(S(g->Cells(1, 0)), "5.0");
}

// Painting

TEST_F(TGridsTest, PaintDrawsOnlyTheVisibleCellsWithTheirStates)
{
    auto* g = ShowGrid({goRangeSelect})->grid;
    std::string cells;
    g->OnDrawCell = decltype(g->OnDrawCell)::Bind([&cells](TObject*, int col, int row, const TRect& r, TGridDrawState st) {
        // Each cell is written as column,row, then F, S or * for its states, then its corner.
        cells += std::to_string(col) + "," + std::to_string(row);
        if (st.Contains(gdFixed))
            cells += "F";
        if (st.Contains(gdSelected))
            cells += "S";
        if (st.Contains(gdFocused))
            cells += "*";
        cells += "@" + std::to_string(r.Left) + "," + std::to_string(r.Top) + " ";
    });
    auto paint = [&] {
        cells.clear();
        testdoubles::PaintLog(g);
        return cells;
    };
    // Cells 1,1 and 1,2 are selected, but the current one shows only the focus mark while
    // goDrawFocusSelected is off.
    Key(VK_DOWN, {ssShift});
    EXPECT_EQ(paint(),
        "0,0F@0,0 1,0F@65,0 2,0F@130,0 3,0F@195,0 "
        "0,1F@0,25 1,1S@65,25 2,1@130,25 3,1@195,25 "
        "0,2F@0,50 1,2*@65,50 2,2@130,50 3,2@195,50 "
        "0,3F@0,75 1,3@65,75 2,3@130,75 3,3@195,75 ");
    g->SetOptions(g->Options() + TGridOptions{goDrawFocusSelected});
    // Both values are clamped, to 7 and 4. The selected cells are out of view, so no S or *
    // appears.
    g->SetTopRow(8);
    g->SetLeftCol(5);
    EXPECT_EQ(paint(),
        "0,0F@0,0 4,0F@65,0 5,0F@130,0 "
        "0,7F@0,25 4,7@65,25 5,7@130,25 "
        "0,8F@0,50 4,8@65,50 5,8@130,50 "
        "0,9F@0,75 4,9@65,75 5,9@130,75 ");
}

TEST_F(TGridsTest, StringCellsAreDrawnInsideTheirCells)
{
    auto* g = ShowGrid()->grid;
    g->SetCells(1, 1, GB("合格"));
    std::string log = testdoubles::PaintLog(g);
    // Cell 1,1 starts at 65,25 and the text is drawn 2 pixels further in.
    EXPECT_NE(log.find("Text 67,27 \"合格\""), std::string::npos) << log;
}

// The lists of a string grid

TEST_F(TGridsTest, ColsAndRowsReadAndWriteTheCells)
{
    auto* g = ShowGrid()->grid;
    // Two lines for ten rows: the rest are emptied, yet the count stays 10.
    g->Cols(2)->SetText("a\r\nb\r\n");
    EXPECT_EQ(S(g->Cells(2, 0)), "a");
    EXPECT_EQ(S(g->Cells(2, 1)), "b");
    EXPECT_EQ(S(g->Cells(2, 2)), "") << "the rest of the column is emptied";
    EXPECT_EQ(g->Cols(2)->Count(), 10);
    EXPECT_EQ(S(g->Rows(1)->CommaText()), "0.1,1.1,b,3.1,4.1,5.1");
    TStringList* l = New<TStringList>();
    l->SetCommaText("x,y");
    g->SetRows(3, l);
    // The source is freed before the cell is read, so the grid must hold its own copy of the text.
    l->Free();
    EXPECT_EQ(S(g->Cells(1, 3)), "y");
    EXPECT_THROW(g->Cols(2)->Insert(0, "z"), EInvalidGridOperation);
    EXPECT_THROW(g->Cols(6), EInvalidGridOperation);
    // Shrinking drops the cells of column 2, and growing again gives it new empty ones.
    g->SetColCount(2);
    g->SetColCount(3);
    EXPECT_EQ(S(g->Cells(2, 0)), "") << "cells of dropped columns are gone";
}

} // namespace
