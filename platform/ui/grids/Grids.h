#pragma once
// Grids: the grid base (TCustomGrid), its cell editor (TInplaceEdit), the
// owner-drawn grid (TDrawGrid) and the grid of texts (TStringGrid).
//
// A grid is ColCount x RowCount cells. The first FixedCols columns and
// FixedRows rows stay in place (titles); the others scroll, LeftCol and
// TopRow being the first scrolling column and row shown. Col and Row are
// the current cell, Selection the selected block (the current cell alone
// unless goRangeSelect lets the user stretch it). Each visible cell is drawn
// by DrawCell, which a data grid or an owner-drawn grid overrides; with
// goEditing, F2, Enter or typing opens the cell editor over the current
// cell, Enter or leaving the cell commits it (SetEditText), Escape cancels.
//
//   auto* sg = New<TStringGrid>(form);
//   sg->SetParent(form);
//   sg->SetColCount(4);  sg->SetRowCount(2);
//   sg->SetOptions(sg->Options() + TGridOptions{goEditing, goTabs});
//   sg->SetCells(0, 0, GB("查询字段"));
//
// Scroll bars: with ScrollBars (both by default) a bar shows along an axis
// whose cells do not all fit, and the client area is that much smaller; the
// bar scrolls by a line (its arrows), a page (its track) or to where its box
// is dragged (at once with goThumbTracking, else when it is let go). An arrow
// or the track held down goes on scrolling, as the platform's bars do: again
// after a quarter of a second, then every 50 ms while the pointer stays on
// it (on the track, until the box reaches the pointer).
//
// Geometry: each column is ColWidths(i) wide plus the width of its vertical
// line (GridLineWidth with goVertLine for scrolling columns, goFixedVertLine
// for fixed ones), each row RowHeights(i) high plus its horizontal line;
// the line lies right of (below) its cell. A column or row of size 0 is
// hidden: it has no line either. Column and row indexes count the
// fixed ones, so the first scrolling cell is (FixedCols, FixedRows).

#include "platform/rtl/StringList.h"
#include "platform/ui/core/Controls.h"
#include "platform/ui/stdctrls/Mask.h"
#include "platform/ui/stdctrls/ScrollBox.h"

#include <vector>

class TCustomGrid;
namespace detail {
struct TScrollBarParts;
}

KW_DECLARE_EXCEPTION(EInvalidGridOperation, Exception);

// ---------------------------------------------------------------------------
// Types

enum TGridOption {
    goFixedVertLine,     // lines between the fixed columns
    goFixedHorzLine,     // lines between the fixed rows
    goVertLine,          // lines between the scrolling columns
    goHorzLine,          // lines between the scrolling rows
    goRangeSelect,       // Shift with the arrows or a mouse drag selects a block
    goDrawFocusSelected, // the current cell is drawn selected, not only framed
    goRowSizing,         // rows can be made higher by dragging their line in the fixed columns
    goColSizing,         // columns can be widened by dragging their line in the fixed rows
    goRowMoving,         // a row can be dragged by its fixed cell to another place
    goColMoving,         // a column can be dragged by its title to another place
    goEditing,           // cells can be edited in place
    goTabs,              // Tab and Shift+Tab move between the cells instead of the controls
    goRowSelect,         // the whole current row is selected, never a single cell
    goAlwaysShowEditor,  // the editor stays open while the grid has the focus
    goThumbTracking,     // scrolling follows a dragged scroll box at once (kept, nothing to do headless)
};
using TGridOptions = TSet<TGridOption>;

// How a cell is to be drawn.
enum TGridDrawStateItem {
    gdSelected, // inside the selection (the current cell only with goDrawFocusSelected or goRowSelect)
    gdFocused,  // the current cell while the grid has the focus
    gdFixed,    // a cell of the fixed columns or rows
};
using TGridDrawState = TSet<TGridDrawStateItem>;

// A cell: X the column, Y the row; -1 outside every cell.
struct TGridCoord {
    int X = -1;
    int Y = -1;
    friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// A block of cells, both corners included.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    TGridCoord TopLeft() const { return {Left, Top}; }
    TGridCoord BottomRight() const { return {Right, Bottom}; }
    bool Contains(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

// What the mouse is doing in the grid.
enum TGridState {
    gsNormal,
    gsSelecting, // a button is held on a cell: moving it stretches the selection
    gsRowSizing, // dragging the line below a row
    gsColSizing, // dragging the line right of a column
    gsRowMoving, // dragging a row by its fixed cell
    gsColMoving, // dragging a column by its title
};

using TDrawCellEvent = TEvent<void(TObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>;
using TSelectCellEvent = TEvent<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TGetEditEvent = TEvent<void(TObject* Sender, int ACol, int ARow, AnsiString& Value)>;
using TSetEditEvent = TEvent<void(TObject* Sender, int ACol, int ARow, const AnsiString& Value)>;
using TMovedEvent = TEvent<void(TObject* Sender, int FromIndex, int ToIndex)>;

// ---------------------------------------------------------------------------
// The cell editor

// The edit the grid puts over the current cell. It belongs to the grid
// (child and owned) and edits a copy of the cell's text: the grid writes
// it back through SetEditText when the edit is committed. Keys that move
// between cells (Up, Down, PgUp, PgDn, Tab with goTabs, Left/Right at the
// ends of the text, Ctrl+Home/End) go to the grid; Enter commits, Escape
// cancels. The grid's OnKeyDown and OnKeyPress see the keys typed here.
// The cell's edit mask (GetEditMask) shapes what is typed.
// What the grid alone may do to its edit (join it, type into it): only the
// grid can make the key these calls ask for.
class TInplaceEditKey {
    friend class TCustomGrid;
    TInplaceEditKey() = default;
};

class TInplaceEdit : public TCustomMaskEdit {
    KW_CLASS(TInplaceEdit, TCustomMaskEdit)
public:
    void Create(TComponent* owner) override;

    TCustomGrid* Grid() const { return m_grid; }
    // The grid that made the edit joins it.
    void SetGrid(TCustomGrid* grid, TInplaceEditKey) { m_grid = grid; }
    // A character typed into the edit, once the grid's handlers let it by.
    void Type(char key, TInplaceEditKey) { TypeKey(key); }

    // Puts the edit over rect (grid client coordinates) and shows it.
    void Move(const TRect& rect);

protected:
    // Asked before each change the user makes: the grid's CanEditModify at
    // the first change of an edit.
    virtual bool EditCanModify();
    unsigned DialogCode() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;

private:
    void TypeKey(char key);

    TCustomGrid* m_grid = nullptr;
};

// ---------------------------------------------------------------------------
// TCustomGrid

class TCustomGrid : public TCustomControl {
    KW_CLASS(TCustomGrid, TCustomControl)
public:
    void Create(TComponent* owner) override;

    // Size. Fixed counts must stay below the counts (EInvalidGridOperation).
    int ColCount() const { return static_cast<int>(m_colWidths.size()); }
    void SetColCount(int count);
    int RowCount() const { return static_cast<int>(m_rowHeights.size()); }
    void SetRowCount(int count);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int count);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int count);

    // Cell sizes in pixels, without the grid lines. Setting a default size
    // gives it to every column (row) again.
    int ColWidths(int index) const;
    void SetColWidths(int index, int width);
    int RowHeights(int index) const;
    void SetRowHeights(int index, int height);
    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int height);
    int GridLineWidth() const { return m_gridLineWidth; }
    void SetGridLineWidth(int width);

    TGridOptions Options() const { return m_options; }
    virtual void SetOptions(TGridOptions options);
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle value);
    // The control less the scroll bars that show.
    TRect ClientRect() const override;
    TColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(TColor color);
    // The grid fills each cell and draws the texts itself before OnDrawCell.
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool value);

    // The current cell and the selection. Setting Col or Row selects the
    // cell as the user would (SelectCell may refuse; the editor commits) and
    // scrolls it into view; out of range raises EInvalidGridOperation.
    int Col() const { return m_current.X; }
    void SetCol(int col);
    int Row() const { return m_current.Y; }
    void SetRow(int row);
    TGridRect Selection() const;
    void SetSelection(const TGridRect& selection);

    // Scrolling
    int LeftCol() const { return m_topLeft.X; }
    void SetLeftCol(int col);
    int TopRow() const { return m_topLeft.Y; }
    void SetTopRow(int row);
    // Scrolling columns (rows) shown whole from LeftCol (TopRow).
    int VisibleColCount() const;
    int VisibleRowCount() const;

    // Hit testing. Client coordinates; -1 outside every cell.
    void MouseToCell(int x, int y, int& col, int& row) const;
    TGridCoord MouseCoord(int x, int y) const;
    // The cell's rectangle in client coordinates, cut to the client area;
    // empty when the cell is not shown.
    TRect CellRect(int col, int row) const;

    // Editing
    bool EditorMode() const { return m_editor && m_editor->Visible(); }
    void SetEditorMode(bool value);
    TInplaceEdit* InplaceEditor() const { return m_editor; }

    TGridState GridState() const { return m_gridState; }

    void Destroy() override;
    void WndProc(TMessage& message) override;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    // Draws one cell. The canvas is set up with the cell's colours (and, with
    // DefaultDrawing, the cell already filled); the default draws nothing.
    virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
    // Asked before a cell becomes current; false keeps the current one.
    virtual bool SelectCell(int col, int row);
    // The editor may open on the current cell: goEditing, no row select, not
    // a fixed cell.
    virtual bool CanEditShow();
    // The user may change the text (asked at the first change of each edit).
    virtual bool CanEditModify();
    // A typed character may go into the editor.
    virtual bool CanEditAcceptKey(char key);
    virtual AnsiString GetEditText(int col, int row);
    virtual void SetEditText(int col, int row, const AnsiString& value);
    virtual AnsiString GetEditMask(int col, int row);
    // Makes the cell editor (once, at its first use).
    virtual TInplaceEdit* CreateEditor();
    // Told after a column or row was moved (MoveColumn/MoveRow, a drag).
    virtual void ColumnMoved(int fromIndex, int toIndex);
    virtual void RowMoved(int fromIndex, int toIndex);
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    // LeftCol or TopRow changed.
    virtual void TopLeftChanged();
    // ColCount or RowCount changed.
    virtual void SizeChanged(int oldColCount, int oldRowCount);
    // Scroll bars. A bar's range, the part of it shown and where that part
    // starts, in lines (a data grid counts records down).
    struct TScrollInfo {
        int Count = 0;
        int Page = 1;
        int Position = 0;
    };
    virtual TScrollInfo GetScrollInfo(TScrollBarKind kind) const;
    // The lines along kind do not all fit into extent pixels.
    virtual bool NeedsScrollBar(TScrollBarKind kind, int extent) const;
    // The user worked the bar: scrolls by lines or pages, or to pos.
    virtual void ModifyScrollBar(TScrollBarKind kind, TScrollCode code, int pos);
    // A press on the line after column (row) index may drag it wider; the
    // default lets every line be dragged.
    virtual bool CanSizeLine(TGridState state, int index);
    // The wheel: unless a handler took it, the current row moves by one.
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;

    // Repainting
    void InvalidateCell(int col, int row);
    void InvalidateRow(int row);
    void InvalidateCol(int col);
    void InvalidateEditor();

    // Editor. A grid that edits some cells with other controls (the data
    // grid's custom editors) takes over showing and hiding.
    virtual void ShowEditor();
    virtual void HideEditor();
    // Writes the editor's text into its cell when the user changed it.
    void UpdateText();
    // Throws the editor's changes away and shows the cell's text again.
    void CancelEdit();

    // Moving cells about (the data of a string grid moves with them).
    void MoveColumn(int fromIndex, int toIndex);
    void MoveRow(int fromIndex, int toIndex);
    void DeleteColumn(int col);
    void DeleteRow(int row);

    // Makes (col, row) current: SelectCell first; moveAnchor starts a new
    // selection there (else the block stretches from its anchor); show
    // scrolls it into view. Answers whether the cell became current.
    bool FocusCell(int col, int row, bool moveAnchor, bool show = true);
    // Scrolls so the current cell is shown whole.
    void ClampInView();

    void Paint() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    unsigned DialogCode() override;
    void DoEnter() override;
    void DoExit() override;
    void BoundsChanged(int oldWidth, int oldHeight) override;

    // Geometry helpers for subclasses
    // Width of the vertical line right of column col (height of the
    // horizontal line below row row).
    int ColLineWidth(int col) const;
    int RowLineHeight(int row) const;
    // Pixels the fixed columns (rows) take with their lines.
    int FixedColsWidth() const;
    int FixedRowsHeight() const;
    // Left (top) edge of a shown column (row) in client coordinates; -1
    // when it is scrolled out of view.
    int ColLeft(int col) const;
    int RowTop(int row) const;

private:
    friend class TInplaceEdit;
    void CheckCell(int col, int row) const;
    void SetCurrent(TGridCoord cell, bool moveAnchor);
    void SetTopLeft(int col, int row);

    // Columns and rows are laid out alike; these serve either axis.
    enum class Axis { Cols, Rows };
    std::vector<int>& Sizes(Axis a) { return a == Axis::Cols ? m_colWidths : m_rowHeights; }
    const std::vector<int>& Sizes(Axis a) const { return a == Axis::Cols ? m_colWidths : m_rowHeights; }
    int Count(Axis a) const { return static_cast<int>(Sizes(a).size()); }
    int& Fixed(Axis a) { return a == Axis::Cols ? m_fixedCols : m_fixedRows; }
    int Fixed(Axis a) const { return a == Axis::Cols ? m_fixedCols : m_fixedRows; }
    static int& Pick(TGridCoord& c, Axis a) { return a == Axis::Cols ? c.X : c.Y; }
    static int Pick(const TGridCoord& c, Axis a) { return a == Axis::Cols ? c.X : c.Y; }
    int ClientExtent(Axis a) const { return a == Axis::Cols ? ClientWidth() : ClientHeight(); }
    void SetCount(Axis a, int count);
    void SetFixed(Axis a, int count);
    int SizeOf(Axis a, int index) const;
    int LineOf(Axis a, int index) const;
    int FixedExtent(Axis a) const;
    // Where a shown cell starts; -1 when it is scrolled out of view.
    int Start(Axis a, int index) const;
    // Cells that fit whole from `first` within extent pixels.
    int Fit(Axis a, int first, int extent) const;
    // The greatest first scrolling index that still fills the client area.
    int MaxFirst(Axis a) const;
    // The first scrolling index that shows `index` whole (the current one
    // when it does already).
    int FirstToShow(Axis a, int index) const;
    // The cell under a client coordinate; -1 past the last.
    int IndexAt(Axis a, int pos) const;
    // The cell whose end line is near a client coordinate; -1 when none.
    int SizingLine(Axis a, int pos) const;
    // Which bars show: each takes room from the other axis.
    void ShownBars(bool& horz, bool& vert) const;
    // A shown bar's rectangle in control coordinates; empty when hidden.
    TRect BarRect(TScrollBarKind kind) const;
    // Where the arrows, the track and the box of a bar lie along it, the
    // box where the user drags it.
    detail::TScrollBarParts BarParts(TScrollBarKind kind) const;
    // The part of a shown bar under (x, y): false when none; code is the
    // scroll a press there asks for (scTrack on the box).
    bool BarPartAt(int x, int y, TScrollBarKind& kind, TScrollCode& code) const;
    // The press at (x, y) fell on a bar: serves it.
    bool ScrollBarPress(int x, int y);
    // The held arrow or track: scrolls again while the pointer stays on it.
    void ScrollBarRepeat();
    void StopScrollRepeat();
    void ScrollBarDrag(int x, int y);
    // The position the dragged box stands for.
    int ThumbPosition() const;
    void ScrollBarRelease();
    void PaintScrollBars(TCanvas* canvas);
    TGridDrawState CellState(int col, int row) const;
    void PaintCell(int col, int row, const TRect& rect);
    void PaintLines(int col, int row, const TRect& rect);
    void KeyMove(WORD key, TShiftState shift);
    // The editor was asked for a change (first user change of an edit).
    bool EditorCanModify();

    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    int m_gridLineWidth = 1;
    TGridOptions m_options{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    TColor m_fixedColor = clBtnFace;
    bool m_defaultDrawing = true;
    TGridCoord m_current{1, 1};
    TGridCoord m_anchor{1, 1};
    TGridCoord m_topLeft{1, 1};
    TInplaceEdit* m_editor = nullptr;
    TGridCoord m_editCell;     // the cell the open editor edits
    AnsiString m_editOriginal; // its text when the editor opened
    bool m_editModifyAsked = false;
    TGridState m_gridState = gsNormal;
    int m_sizingIndex = -1; // the column or row being sized or moved
    int m_sizingStart = 0;  // where its cell begins (sizing)
    bool m_inUpdateText = false;
    bool m_hadFocus = false; // the grid had the focus before the press
    bool m_entering = false; // DoEnter runs: the focus is being moved here
    TScrollStyle m_scrollBars = ssBoth;
    // The bar whose box is dragged; the box's start along the track while
    // it is, and where in the box the mouse holds it.
    bool m_thumbDragging = false;
    TScrollBarKind m_thumbKind = sbHorizontal;
    int m_thumbAt = 0;
    int m_thumbGrip = 0;
    // An arrow or the track held down: what it scrolls, and where the
    // pointer is.
    bool m_repeating = false;
    TScrollBarKind m_repeatKind = sbHorizontal;
    TScrollCode m_repeatCode = scLineUp;
    TPoint m_repeatAt;
};

// ---------------------------------------------------------------------------
// TDrawGrid

// A grid whose cells the program draws (OnDrawCell) and whose editing it
// serves through events.
class TDrawGrid : public TCustomGrid {
    KW_CLASS(TDrawGrid, TCustomGrid)
public:
    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TGetEditEvent OnGetEditText;
    TGetEditEvent OnGetEditMask;
    TSetEditEvent OnSetEditText;
    TNotifyEvent OnTopLeftChanged;
    TMovedEvent OnColumnMoved;
    TMovedEvent OnRowMoved;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
    bool SelectCell(int col, int row) override;
    AnsiString GetEditText(int col, int row) override;
    AnsiString GetEditMask(int col, int row) override;
    void SetEditText(int col, int row, const AnsiString& value) override;
    void TopLeftChanged() override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;
};

// ---------------------------------------------------------------------------
// TStringGrid

class TStringGrid;

namespace detail {
// One column or row of a string grid as a TStrings: reads and writes go
// to the cells, so Cols(1)->SetText(...) fills the column.
class TStringGridStrings : public TStrings {
    KW_CLASS(TStringGridStrings, TStrings)
public:
    void Create(TStringGrid* grid, bool column, int index);

    int Count() const override;
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    // A column or row has as many lines as the grid has cells there, so
    // lines can neither be inserted nor deleted (EInvalidGridOperation).
    // Clear empties the cells; Add fills the cell after the one added last
    // since then, and drops lines past the last cell.
    void Insert(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const AnsiString& s) override;
    void Assign(TPersistent* source) override;

private:
    TStringGrid* m_grid = nullptr;
    bool m_column = true;
    int m_index = 0;
    int m_added = 0; // lines added since the last Clear
};
} // namespace detail

// A grid of texts, each cell with an object beside it (not owned). With
// DefaultDrawing the grid draws each cell's text 2 pixels in from its
// corner; the cell editor edits the cell's text.
class TStringGrid : public TDrawGrid {
    KW_CLASS(TStringGrid, TDrawGrid)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    AnsiString Cells(int col, int row) const;
    void SetCells(int col, int row, const AnsiString& text);
    TObject* Objects(int col, int row) const;
    void SetObjects(int col, int row, TObject* object);
    // A column's (row's) cells as a list; the list belongs to the grid.
    TStrings* Cols(int index);
    void SetCols(int index, TStrings* strings) { Cols(index)->Assign(strings); }
    TStrings* Rows(int index);
    void SetRows(int index, TStrings* strings) { Rows(index)->Assign(strings); }

protected:
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
    AnsiString GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const AnsiString& value) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;
    void SizeChanged(int oldColCount, int oldRowCount) override;

private:
    struct Cell {
        AnsiString Text;
        TObject* Object = nullptr;
    };
    Cell* At(int col, int row);
    const Cell* At(int col, int row) const;
    detail::TStringGridStrings* Lines(std::vector<detail::TStringGridStrings*>& lists, bool column, int index);

    // m_cells[row][col]; rows and columns beyond the counts are dropped.
    std::vector<std::vector<Cell>> m_cells;
    std::vector<detail::TStringGridStrings*> m_cols;
    std::vector<detail::TStringGridStrings*> m_rows;
};

const TTypeInfo* TypeInfoTGridOptions();
