/*
 * Exercises a string grid on a shown form: alignment, colour, font, control and edit mask settings
 * are given to cells, columns or rows, then checked through getters, the drawing log or simulated
 * keys and clicks. ShowGrid builds and focuses the form and returns the grid with the shared Trace
 * string emptied. Event handlers append to Trace, and a test compares the whole string, so an
 * extra or missing call shows up too. TearDown frees the form. The expected pixel positions follow
 * from the column widths set in the form's Create.
 */
#include "platform/ui/grids/StringAlignGrid.h"

#include "platform/ui/core/Backend.h"
#include "platform/ui/core/PaintLogTesting_test.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

#include <string>

using testdoubles::Add;
using testdoubles::Trace;

namespace {

std::string S(const AnsiString& s) { return s.str(); }

// A form holding a condition grid laid out as the query form's (four
// columns 131, 88, 187 and 32 wide, one title row and two data rows, the
// editor always shown, Tab moving between the cells) and an edit after it.
class TAlignGridForm : public TForm {
    KW_CLASS(TAlignGridForm, TForm)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetBorderStyle(bsNone);
        SetBounds(0, 0, 500, 300);
        grid = Add<TStringAlignGrid>(this, "sg1", 0, 0, 450, 100);
        grid->SetColCount(4);
        grid->SetRowCount(3);
        grid->SetFixedCols(0);
        int widths[] = {131, 88, 187, 32};
        // A one-pixel line follows each column, so the next one starts at 131 + 1 = 132, then at
        // 132 + 88 + 1 = 221 and at 221 + 187 + 1 = 409.
        for (int c = 0; c < 4; ++c)
            grid->SetColWidths(c, widths[c]);
        grid->SetOptions(grid->Options() + TGridOptions{goEditing, goAlwaysShowEditor, goTabs});
        edit = Add<testdoubles::TTestEdit>(this, "edit", 0, 150);
    }
    TStringAlignGrid* grid = nullptr;
    testdoubles::TTestEdit* edit = nullptr;
};

class TStringAlignGridTest : public testdoubles::UiTest {
protected:
    // The form is shown before the grid takes the focus, since a hidden window cannot be focused.
    // Trace is emptied last, so nothing logged while showing and focusing gets into a test's
    // comparison.
    TStringAlignGrid* ShowGrid()
    {
        m_form = New<TAlignGridForm>(nullptr);
        m_form->Show();
        m_form->grid->SetFocus();
        Trace().clear();
        return m_form->grid;
    }
    void TearDown() override
    {
        if (m_form)
            m_form->Free();
        UiTest::TearDown();
    }
    void Key(WORD key, TShiftState shift = {}) { ScriptedUser().PressKey(key, shift); }
    void Type(const char* text) { ScriptedUser().TypeText(text); }
    // Takes coordinates of the form. They serve as grid coordinates too, because the grid sits at
    // 0,0 in the form.
    void Click(int x, int y)
    {
        WindowInput::MouseDown(m_form, mbLeft, {}, x, y);
        WindowInput::MouseUp(m_form, mbLeft, {}, x, y);
    }
    // The recording canvas's last line that starts with prefix (empty when
    // none): what finally shows there.
    static std::string LineStarting(const std::string& log, const std::string& prefix)
    {
        // A later match replaces an earlier one, since later drawing covers earlier drawing: a
        // cell filled twice is judged by its second colour.
        std::string found;
        for (std::size_t at = 0; at < log.size();) {
            std::size_t end = log.find('\n', at);
            std::string line = log.substr(at, end - at);
            if (line.rfind(prefix, 0) == 0)
                found = line;
            at = end == std::string::npos ? log.size() : end + 1;
        }
        return found;
    }

    TAlignGridForm* m_form = nullptr;
};

// Alignment

TEST_F(TStringAlignGridTest, EachCellIsPaintedWithTheAlignmentInForceThere)
{
    auto* g = ShowGrid();
    g->SetAlignRow(1, taCenter);
    g->SetAlignCol(1, taRightJustify);
    g->SetAlignCell(3, 1, taLeftJustify);
    g->SetCol(2);
    g->SetRow(2); // the editor away from the cells looked at
    for (int c = 0; c < 4; ++c) {
        g->SetCells(c, 0, "T");
        g->SetCells(c, 1, "ab");
    }
    std::string log = testdoubles::PaintLog(g);
    // Columns start at 0, 132, 221 and 409; "ab" is 12 pixels wide.
    struct Case {
        int col, row;
        TAlignment align;
        // The x is worked out from the column: centred in column 0, (131 - 12) / 2 = 59; at the
        // right of column 1, 132 + 88 - 12 - 2 = 206, with a margin of 2; centred in column 2, 221
        // + (187 - 12) / 2 = 308. Row 1 starts at 25, so its text is at 27.
        const char* text;
    } cases[] = {
        {0, 1, taCenter, "Text 59,27 \"ab\""},        // the row's
        {1, 1, taRightJustify, "Text 206,27 \"ab\""}, // the column's before the row's
        {2, 1, taCenter, "Text 308,27 \"ab\""},
        {3, 1, taLeftJustify, "Text 411,27 \"ab\""}, // the cell's before all
        {0, 0, taLeftJustify, "Text 2,2 \"T\""},      // the grid's
        {1, 0, taRightJustify, "Text 212,2 \"T\""},   // a column's reaches its title
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
        EXPECT_EQ(g->AlignCell(c.col, c.row), c.align);
        EXPECT_NE(log.find(c.text), std::string::npos) << log;
    }
}

TEST_F(TStringAlignGridTest, SettingsMoveWithTheirRowsAndAResetDropsACellsOwn)
{
    auto* g = ShowGrid();
    g->SetAlignCell(2, 1, taRightJustify);
    g->SetHintCell(2, 1, "h");
    g->SetEditMaskCell(2, 1, "!9999/99/99;1;_");
    g->SetAlignRow(1, taCenter);
    // The new row takes index 1 and pushes the old row 1 to index 2, together with its row setting
    // and its cells' settings.
    g->InsertRow(1);
    EXPECT_EQ(g->RowCount(), 4);
    EXPECT_EQ(g->AlignCell(2, 1), taLeftJustify) << "an inserted row has nothing of its own";
    EXPECT_EQ(g->AlignCell(2, 2), taRightJustify);
    EXPECT_EQ(g->AlignCell(0, 2), taCenter);
    EXPECT_EQ(S(g->HintCell(2, 2)), "h");
    g->RemoveRow(1);
    EXPECT_EQ(S(g->EditMaskCell(2, 1)), "!9999/99/99;1;_");
    g->ResetCellSettings(2, 1);
    EXPECT_EQ(g->AlignCell(2, 1), taCenter) << "the row's is in force again";
    EXPECT_EQ(S(g->HintCell(2, 1)), "");
    EXPECT_EQ(S(g->EditMaskCell(2, 1)), "");
    g->SetRowCount(2);
    g->SetRowCount(3);
    EXPECT_EQ(g->AlignRow(2), taLeftJustify) << "settings of dropped rows are gone";
    EXPECT_THROW(g->SetAlignCell(4, 0, taCenter), EInvalidGridOperation);
}

// Colours and fonts

TEST_F(TStringAlignGridTest, CellColoursComeFromTheCellOrColumnAndThenFromTheCallback)
{
    auto* g = ShowGrid();
    g->SetRow(2);
    g->SetCol(3);
    g->SetColorCol(1, clYellow);
    g->SetColorCell(1, 1, clRed);
    std::string seen;
    // The query form's colouring: odd and even data rows, black text.
    g->OnCalcCellColors = decltype(g->OnCalcCellColors)::Bind(
        [&seen](TObject*, int col, int row, TGridDrawState state, TBrush* brush, TFont* font) {
            // Recorded before the handler changes anything: the cell's or column's colour is
            // already in the brush on entry, so the handler has the last word.
            if (row == 1)
                seen += std::to_string(col) + ":" + std::to_string(brush->Color()) + ";";
            if (state.Contains(gdFixed) || col == 1)
                return;
            brush->SetColor(row % 2 ? TColor(0xECFFFB) : TColor(0xE7F9CE));
            font->SetColor(clBlack);
        });
    std::string log = testdoubles::PaintLog(g);
    EXPECT_EQ(seen, "0:" + std::to_string(clWindow) + ";1:" + std::to_string(clRed) + ";2:"
            + std::to_string(clWindow) + ";3:" + std::to_string(clWindow) + ";");
    EXPECT_EQ(LineStarting(log, "FillRect 132,25,220,49"), "FillRect 132,25,220,49 #FF0000");
    EXPECT_EQ(LineStarting(log, "FillRect 132,50,220,74"), "FillRect 132,50,220,74 #FFFF00");
    // A TColor holds blue, green and red from the high byte down, while the log writes red first:
    // 0xECFFFB comes out as #FBFFEC.
    EXPECT_EQ(LineStarting(log, "FillRect 0,25,131,49"), "FillRect 0,25,131,49 #FBFFEC");
    EXPECT_EQ(LineStarting(log, "FillRect 0,50,131,74"), "FillRect 0,50,131,74 #CEF9E7");
    EXPECT_EQ(g->ColorCell(1, 2), clYellow);
    // The getter knows the settings and the grid's colour, not what the callback painted: cell (2,
    // 2) was filled with 0xE7F9CE.
    EXPECT_EQ(g->ColorCell(2, 2), g->Color());
}

TEST_F(TStringAlignGridTest, FontsOfCellsColumnsAndRowsTellFixedFromScrollingCells)
{
    auto* g = ShowGrid();
    g->SetFixedCols(1);
    auto* font = New<TFont>();
    // One font object is renamed for each setting and freed before the checks, so they hold only
    // if the setters copy the font instead of keeping the pointer.
    auto fontNamed = [&](const char* name) {
        font->SetName(name);
        return font;
    };
    g->SetFontCol(2, fontNamed("Col"));
    g->SetFontFixedCol(2, fontNamed("FixedCol"));
    g->SetFontRow(1, fontNamed("Row"));
    g->SetFontFixedRow(1, fontNamed("FixedRow"));
    g->SetFontCell(3, 2, fontNamed("Cell"));
    font->Free();
    // Cell (2, 1) has both a column and a row font and takes the column's. Cells (2, 0) and (0, 1)
    // are fixed and take the fixed variants. Cell (1, 2) has no setting and keeps the default
    // font.
    struct Case {
        int col, row;
        const char* font;
    } cases[] = {
        {2, 1, "Col"}, {2, 0, "FixedCol"}, {1, 1, "Row"}, {0, 1, "FixedRow"}, {3, 2, "Cell"}, {1, 2, "MS Sans Serif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
        EXPECT_EQ(S(g->FontInForce(c.col, c.row)->Name()), c.font);
    }
    g->SetRow(2);
    g->SetCells(2, 1, "x");
    // FontCol gives the stored font itself, so a change made through it shows in the next
    // painting.
    g->FontCol(2)->SetColor(clRed);
    EXPECT_EQ(LineStarting(testdoubles::PaintLog(g), "Text 223,27"), "Text 223,27 \"x\" Col/-11/#FF0000 clip 221,25,408,49");
    g->SetFontCol(2, nullptr);
    EXPECT_EQ(g->FontCol(2), nullptr);
    EXPECT_EQ(S(g->FontInForce(2, 1)->Name()), "Row");
}

// Cell controls

TEST_F(TStringAlignGridTest, APickListCellDropsItsDisplayTextsAndAPickCommitsTheCell)
{
    auto* g = ShowGrid();
    // A line holds a display text, a tab and a value. The list shows the part before the tab, and
    // a pick puts that part into the cell, not the sign after the tab.
    g->SetControlCol(1, ccPickList, GB("等于\t=\r\n大于\t>\r\n"));
    // The handler reads the cell back from the grid, so the trace also proves that the pick was
    // stored before the event fired.
    g->OnPickListClick = decltype(g->OnPickListClick)::Bind([g](TObject*, int col, int row) {
        Trace() += "pick " + std::to_string(col) + "," + std::to_string(row) + "=" + g->Cells(col, row).str() + ";";
    });
    g->SetCol(0);
    TAlignGridInplaceEdit* editor = g->AlignEditor();
    ASSERT_TRUE(editor && editor->Visible());
    EXPECT_FALSE(editor->HasPickList()) << "column 0 has no list";
    Key(VK_TAB);
    ASSERT_EQ(g->Col(), 1);
    ASSERT_TRUE(editor->HasPickList());
    EXPECT_EQ(S(editor->PickList()->Text()), S(GB("等于\r\n大于\r\n")));
    Key(VK_DOWN, {ssAlt});
    EXPECT_TRUE(editor->ListVisible());
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(editor->ListIndex(), 1);
    Key(VK_RETURN);
    EXPECT_FALSE(editor->ListVisible());
    EXPECT_EQ(Trace(), "pick 1,1=" + S(GB("大于")) + ";");
    EXPECT_EQ(S(editor->Text()), S(GB("大于")));
    // Escape closes the list without a pick; the button opens it again.
    Key(VK_F4);
    Key(VK_ESCAPE);
    EXPECT_FALSE(editor->ListVisible());
    TRect button = editor->ButtonRect();
    Click(editor->Left() + button.Left + 2, editor->Top() + 2);
    EXPECT_TRUE(editor->ListVisible());
    editor->SelectFromList(0);
    EXPECT_EQ(S(g->Cells(1, 1)), S(GB("等于")));
    // Typing stays free, for lists of values.
    Key(VK_TAB);
    // Leaving the cell and coming back lets the typed text replace the picked one instead of being
    // added to it.
    Key(VK_TAB, {ssShift});
    Type("A1, B2");
    Key(VK_TAB);
    EXPECT_EQ(S(g->Cells(1, 1)), "A1, B2");
}

TEST_F(TStringAlignGridTest, ACheckBoxCellHasNoEditorAndTogglesBetweenItsValues)
{
    auto* g = ShowGrid();
    g->SetControlCell(2, 1, ccCheckBox, "Y\r\nN");
    g->SetCells(2, 1, "N");
    g->SetCol(2);
    EXPECT_FALSE(g->EditorMode());
    EXPECT_TRUE(g->Focused());
    Key(VK_SPACE);
    EXPECT_EQ(S(g->Cells(2, 1)), "Y");
    std::string log = testdoubles::PaintLog(g);
    // The box is 13 pixels wide and centred in the cell: 221 + (187 - 13) / 2 = 308 across and 25
    // + (24 - 13) / 2 = 30 down.
    EXPECT_EQ(LineStarting(log, "Rectangle 308,30"), "Rectangle 308,30,321,43 pen #000000/1 brush #FFFFFF");
    EXPECT_NE(LineStarting(log, "Polyline 311,36"), "") << "ticked";
    // At x = 300 the click is inside the cell but left of the box, which starts at 308, so a click
    // beside the box toggles it too.
    Click(300, 30);
    EXPECT_EQ(S(g->Cells(2, 1)), "N");
    EXPECT_EQ(LineStarting(testdoubles::PaintLog(g), "Polyline 311,36"), "");
    // Taken away while current, the cell gets its editor back on the next visit.
    g->SetControlCell(2, 1, ccNone);
    g->SetCol(1);
    g->SetCol(2);
    EXPECT_TRUE(g->EditorMode());
}

TEST_F(TStringAlignGridTest, ACellsEditMaskShapesItsEditor)
{
    auto* g = ShowGrid();
    g->SetEditMaskCell(2, 1, "!9999/99/99;1;_");
    // The editor takes the mask on when the cell becomes current and must lose it in the next
    // cell, which has none.
    g->SetCol(2);
    ASSERT_TRUE(g->EditorMode());
    EXPECT_EQ(S(g->InplaceEditor()->EditMask()), "!9999/99/99;1;_");
    g->SetCol(1);
    EXPECT_EQ(S(g->InplaceEditor()->EditMask()), "");
}

TEST_F(TStringAlignGridTest, EnterAfterAnEditMovesOnAsTheFormDecidesInTheLastColumn)
{
    auto* g = ShowGrid();
    g->SetAutoMoveAfterEdit(true);
    // The query form's preview: in the last column Enter appends a row
    // while the last row is filled, else it goes back to the first cell.
    m_form->SetKeyPreview(true);
    // With the key preview on, the form sees Enter before the focused editor does, so the rule for
    // the row's end is set in time for that same key.
    m_form->OnKeyPress = decltype(m_form->OnKeyPress)::Bind([g](TObject*, char& key) {
        if (key == '\r' && g->Col() == g->ColCount() - 1)
            g->SetRowEndMove(g->Cells(0, g->Row()).IsEmpty() ? rmFirstCell : rmNewRow);
    });
    g->SetCol(2);
    Type("5\r");
    EXPECT_EQ(S(g->Cells(2, 1)), "5");
    EXPECT_EQ(g->Col(), 3);
    // Cell (0, 1) is still empty here, so the handler chooses rmFirstCell.
    Type("AND\r");
    EXPECT_EQ(g->Col(), 0) << "back to the first cell of the row";
    EXPECT_EQ(g->Row(), 1);
    Type("F\r");
    g->SetCol(3);
    // Cell (0, 1) now holds F, so the handler chooses rmNewRow. The current row is 1, yet the new
    // row goes to the end: the count becomes 4 and the current row 3.
    Type("\r");
    EXPECT_EQ(g->RowCount(), 4);
    EXPECT_EQ(g->Row(), 3);
    EXPECT_EQ(g->Col(), 0);
    EXPECT_TRUE(g->InplaceEditor()->Focused());
}

// Validation

TEST_F(TStringAlignGridTest, AValidationHandlerMayChangeOrRefuseTheValue)
{
    auto* g = ShowGrid();
    g->OnValidateEdit = decltype(g->OnValidateEdit)::Bind(
        [](TObject*, int col, int row, AnsiString& value, bool& accept) {
            Trace() += "validate " + std::to_string(col) + "," + std::to_string(row) + "=" + value.str() + ";";
            if (value == "bad")
                accept = false;
            else if (value == "x")
                value = "";
        });
    g->SetCol(2);
    Type("bad");
    Key(VK_TAB);
    // One call in all: leaving the untouched column 0 did not validate, and the refused Tab did so
    // once.
    EXPECT_EQ(Trace(), "validate 2,1=bad;");
    EXPECT_EQ(g->Col(), 2) << "refused: the cell stays current";
    EXPECT_EQ(S(g->Cells(2, 1)), "");
    EXPECT_EQ(S(g->InplaceEditor()->Text()), "bad");
    // Moving the focus out has to commit the edit first. The value is refused again, and EAbort
    // breaks the move off.
    EXPECT_THROW(m_form->edit->SetFocus(), EAbort);
    EXPECT_TRUE(g->ContainsFocus()) << "the focus stays in the grid";
    // Three presses remove the three letters of the refused text, which is still in the editor, so
    // the next value is x alone.
    Key(VK_BACK);
    Key(VK_BACK);
    Key(VK_BACK);
    Type("x");
    Key(VK_TAB);
    EXPECT_EQ(g->Col(), 3);
    EXPECT_EQ(S(g->Cells(2, 1)), "") << "cleared by the handler";
    Type("ok");
    m_form->edit->SetFocus();
    EXPECT_EQ(S(g->Cells(3, 1)), "ok");
}

} // namespace
