#pragma once
// StringAlignGrid: the string grid of the grid kit whose cells, columns and
// rows each carry settings of their own (TStringAlignGrid), and what edits a
// cell besides typing (TCellControl).
//
// Every setting can be given to a cell, a column or a row; the most
// specific one is in force: the cell's, then its column's, then its row's,
// then the grid's. Fonts distinguish the fixed cells: a column's fixed font
// is that of its titles, a row's fixed font that of the cells of the fixed
// columns in it. The query-by-example form marks a numeric value cell by
// aligning it to the right and edits its operator column with a drop-down
// list:
//
//   sg->SetAlignCell(2, row, taRightJustify);
//   sg->SetControlCol(1, ccPickList, GB("等于\t=\r\n大于\t>"));
//   sg->OnCalcCellColors = MakeEvent(form, &TQBEForm::sg1CalcCellColors);
//
// Settings move with their cells when rows or columns are moved, inserted or
// removed. Cell hints are kept with the cells for the program to read; this
// layer shows no hint window.

#include "platform/rtl/TypInfo.h"
#include "platform/ui/grids/Grids.h"

#include <optional>
#include <vector>

class TStringAlignGrid;

// ---------------------------------------------------------------------------
// Cell controls

// How a cell is edited besides typing.
enum TCellControlKind {
    ccNone,     // the text editor alone
    ccPickList, // the text editor with a drop-down list of Items to pick from
    ccCheckBox, // a check box: no text editor; a click or Space toggles the text
};

// The control description of a cell, column or row. A pick list's items are
// "display text" or "display text<Tab>code": the list and the cell show the
// display text, the program maps it to the code. A check box's items are
// its checked text and its unchecked text; the cell shows it checked while
// its text is the checked one (ignoring case).
class TCellControl : public TPersistent {
    KW_CLASS(TCellControl, TPersistent)
public:
    void Create();
    void Destroy() override;
    void Assign(TPersistent* source) override;

    TCellControlKind Kind() const { return m_kind; }
    void SetKind(TCellControlKind kind) { m_kind = kind; }
    TStrings* Items() const { return m_items; }

    AnsiString CheckedValue() const;
    AnsiString UncheckedValue() const;
    // The display text of a pick-list item (the part before its Tab).
    static AnsiString DisplayText(const AnsiString& item);

private:
    TCellControlKind m_kind = ccNone;
    TStringList* m_items = nullptr;
};

// Where Enter after an edit in a row's last cell takes the current cell
// when the grid moves on after edits (AutoMoveAfterEdit).
enum TRowEndMove {
    rmFirstCell, // back to the row's first scrolling cell
    rmNewRow,    // to the first cell of a row appended below the last
};
KW_ENUM_TYPEINFO(TRowEndMove, rmFirstCell, rmNewRow)

using TCalcGridCellColorsEvent = TEvent<void(
    TObject* Sender, int ACol, int ARow, TGridDrawState State, TBrush* ABrush, TFont* AFont)>;
using TGridCellEvent = TEvent<void(TObject* Sender, int ACol, int ARow)>;
using TValidateEditEvent = TEvent<void(TObject* Sender, int ACol, int ARow, AnsiString& Value, bool& Accept)>;

// ---------------------------------------------------------------------------
// The cell editor

// The aligned grid's cell editor: a pick-list cell gets a button at the
// right and a list that drops down below the cell (Alt+Down, F4 or the
// button; Up and Down choose, Enter picks, Escape closes). A pick commits
// the cell at once and fires the grid's OnPickListClick.
class TAlignGridInplaceEdit : public TInplaceEdit {
    KW_CLASS(TAlignGridInplaceEdit, TInplaceEdit)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // The display texts of the current cell's pick list; empty when the
    // cell has none.
    TStrings* PickList() const { return m_pickList; }
    bool HasPickList() const { return m_hasPickList; }
    bool ListVisible() const { return m_listVisible; }
    int ListIndex() const { return m_listIndex; }
    void DropDown();
    void CloseUp(bool accept);
    // The user picks item index of the list.
    void SelectFromList(int index);
    // The drop-down button; empty without a pick list.
    TRect ButtonRect() const;

protected:
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DoExit() override;
    void Paint() override;

private:
    friend class TStringAlignGrid;
    // Takes the pick list of the control in force on the edited cell.
    void Prepare(const TCellControl* control);

    TStringAlignGrid* m_alignGrid = nullptr;
    TStringList* m_pickList = nullptr;
    bool m_hasPickList = false;
    bool m_listVisible = false;
    int m_listIndex = -1;
};

// ---------------------------------------------------------------------------
// TStringAlignGrid

class TStringAlignGrid : public TStringGrid {
    KW_CLASS(TStringAlignGrid, TStringGrid)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Alignment. The getters answer the alignment in force there.
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    TAlignment AlignCell(int col, int row) const;
    void SetAlignCell(int col, int row, TAlignment alignment);
    TAlignment AlignCol(int col) const;
    void SetAlignCol(int col, TAlignment alignment);
    TAlignment AlignRow(int row) const;
    void SetAlignRow(int row, TAlignment alignment);

    // Colours of the scrolling cells: the cell's, else its column's, else
    // the grid's Color. The getters answer the colour in force.
    TColor ColorCell(int col, int row) const;
    void SetColorCell(int col, int row, TColor color);
    TColor ColorCol(int col) const;
    void SetColorCol(int col, TColor color);

    // Fonts. The getters answer the cell's (column's, row's) own font,
    // nullptr when it has none; setting copies the font, nullptr drops it.
    TFont* FontCell(int col, int row) const;
    void SetFontCell(int col, int row, TFont* font);
    TFont* FontCol(int col) const;
    void SetFontCol(int col, TFont* font);
    TFont* FontFixedCol(int col) const;
    void SetFontFixedCol(int col, TFont* font);
    TFont* FontRow(int row) const;
    void SetFontRow(int row, TFont* font);
    TFont* FontFixedRow(int row) const;
    void SetFontFixedRow(int row, TFont* font);
    // The font a cell is drawn with (the grid's Font when none applies).
    TFont* FontInForce(int col, int row) const;

    AnsiString HintCell(int col, int row) const;
    void SetHintCell(int col, int row, const AnsiString& hint);
    AnsiString EditMaskCell(int col, int row) const;
    void SetEditMaskCell(int col, int row, const AnsiString& mask);

    // Control descriptions. The getters answer the cell's (column's, row's)
    // own description, nullptr when it has none. Setting gives it the kind
    // and the items (lines of text) and answers it; ccNone drops it.
    TCellControl* ControlCell(int col, int row) const;
    TCellControl* SetControlCell(int col, int row, TCellControlKind kind, const AnsiString& items = {});
    TCellControl* ControlCol(int col) const;
    TCellControl* SetControlCol(int col, TCellControlKind kind, const AnsiString& items = {});
    TCellControl* ControlRow(int row) const;
    TCellControl* SetControlRow(int row, TCellControlKind kind, const AnsiString& items = {});
    // The description that edits the cell; nullptr for the text editor alone.
    const TCellControl* ControlInForce(int col, int row) const;

    // Drops everything the cell has of its own: alignment, colour, font,
    // hint, edit mask and control.
    void ResetCellSettings(int col, int row);

    // Enter that commits an edit moves on to the next cell of the row; past
    // the last one as RowEndMove says.
    bool AutoMoveAfterEdit() const { return m_autoMoveAfterEdit; }
    void SetAutoMoveAfterEdit(bool value) { m_autoMoveAfterEdit = value; }
    TRowEndMove RowEndMove() const { return m_rowEndMove; }
    void SetRowEndMove(TRowEndMove value) { m_rowEndMove = value; }

    // Rows. An inserted row is empty and has no settings of its own.
    void InsertRow(int row);
    void RemoveRow(int row);

    TAlignGridInplaceEdit* AlignEditor() const { return m_alignEditor; }

    // Events
    // Asked for each cell painted, after the grid chose its colours.
    TCalcGridCellColorsEvent OnCalcCellColors;
    // A pick-list item was picked into the cell (the cell holds it now).
    TGridCellEvent OnPickListClick;
    // An edit of the cell is about to be stored: the handler may change the
    // value or refuse it (Accept false), which keeps the editor on the cell
    // and the focus in the grid.
    TValidateEditEvent OnValidateEdit;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    virtual void DoCalcCellColors(int col, int row, TGridDrawState state, TBrush* brush, TFont* font);
    virtual void DoPickListClick(int col, int row);
    virtual bool DoValidateEdit(int col, int row, AnsiString& value);

    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
    bool CanEditShow() override;
    AnsiString GetEditMask(int col, int row) override;
    void SetEditText(int col, int row, const AnsiString& value) override;
    TInplaceEdit* CreateEditor() override;
    void ShowEditor() override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;
    void SizeChanged(int oldColCount, int oldRowCount) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    friend class TAlignGridInplaceEdit;

    // What a cell, a column or a row has of its own. Cells use neither the
    // fixed font nor (columns and rows) the hint and the mask.
    struct Settings {
        std::optional<TAlignment> Align;
        std::optional<TColor> Color;
        TFont* Font = nullptr;
        TFont* FixedFont = nullptr;
        TCellControl* Control = nullptr;
        AnsiString Hint;
        AnsiString EditMask;
    };
    static void Release(Settings& s);

    Settings& CellAt(int col, int row);
    const Settings& CellAt(int col, int row) const;
    Settings& ColAt(int col);
    const Settings& ColAt(int col) const;
    Settings& RowAt(int row);
    const Settings& RowAt(int row) const;
    void StoreFont(TFont*& slot, TFont* font);
    void CellFontChanged(TObject* sender);
    TCellControl* StoreControl(TCellControl*& slot, TCellControlKind kind, const AnsiString& items);
    bool IsCheckBoxCell(int col, int row) const;
    void Toggle(int col, int row);
    // The list picked into the editor's cell.
    void PickListPicked();
    // Enter typed in the editor: the grid's OnKeyPress sees it first, then
    // the edit is committed and the grid moves on (AutoMoveAfterEdit).
    void EditorEnter(char& key);
    // The open editor takes a change of its cell's settings.
    void RefreshEditor(int col, int row);
    void DrawCheckBox(const TRect& rect, bool checked);

    TAlignment m_alignment = taLeftJustify;
    bool m_autoMoveAfterEdit = false;
    TRowEndMove m_rowEndMove = rmFirstCell;
    // m_cellSettings[row][col], beside the cells' texts.
    std::vector<std::vector<Settings>> m_cellSettings;
    std::vector<Settings> m_colSettings;
    std::vector<Settings> m_rowSettings;
    TAlignGridInplaceEdit* m_alignEditor = nullptr;
};
