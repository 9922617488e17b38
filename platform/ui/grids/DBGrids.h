#pragma once
// The data grid: one row per record of a data set, one column per field.
//
// The grid shows a window of rows through its data link (BufferCount rows,
// FirstRecord on top). To paint a row it points the link's ActiveRecord at
// it, so the fields read that row while its cells are drawn, and puts the
// cursor back afterwards. Selecting a cell moves the data set; typing in a
// cell puts the data set into edit and the cell editor's text is written
// into the field when the row is left, the cell is left or the record is
// posted.
//
//   auto* grid = New<TDBGrid>(form);
//   grid->SetParent(form);
//   grid->SetDataSource(dsBody1);              // columns from the visible fields
//   grid->OnDrawColumnCell = MakeEvent(form, &TfrmX::gridDrawColumnCell);
//
// Geometry is the grid base's: grid column 0 is the indicator (dgIndicator,
// IndicatorWidth wide), the data columns follow (a hidden one is 0 wide);
// grid row 0 is the title row (dgTitles), then one grid row per data row of
// the window, each DefaultRowHeight high plus one grid line (dgRowLines).
// The indicator and the first FixedCols data columns stay in place while the
// others scroll from LeftCol (a grid column). The base's current cell
// follows the data set: Row is TitleOffset + ActiveRow, Col is
// IndicatorOffset + SelectedIndex.

#include "platform/db/DB.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/grids/DBGridColumns.h"
#include "platform/ui/grids/DBGridEditor.h"
#include "platform/ui/grids/Grids.h"

#include <vector>

// ---------------------------------------------------------------------------
// Types

enum TDBGridOption {
    dgEditing,             // cells can be edited
    dgAlwaysShowEditor,    // the cell editor stays shown while the grid has the focus
    dgTitles,              // a title row above the data rows
    dgIndicator,           // a narrow column left of the data that marks the current row
    dgColumnResize,        // columns can be widened by dragging their title edge
    dgColLines,            // lines between the columns
    dgRowLines,            // lines between the rows
    dgTabs,                // Tab and Shift+Tab move between the columns
    dgRowSelect,           // the whole current row is selected, never a single cell
    dgAlwaysShowSelection, // the selection shows also without the focus
    dgConfirmDelete,       // Ctrl+Delete asks before it deletes
    dgCancelOnExit,        // leaving the grid cancels an appended row nobody changed
    dgMultiSelect,         // rows can be selected (Ctrl+click, Shift+arrows) into SelectedRows
};
using TDBGridOptions = TSet<TDBGridOption>;

using TDrawColumnCellEvent =
    TEvent<void(TObject* Sender, const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)>;
using TDrawDataCellEvent = TEvent<void(TObject* Sender, const TRect& Rect, TField* Field, TGridDrawState State)>;
using TDBGridClickEvent = TEvent<void(TObject* Sender, TColumn* Column)>;

// ---------------------------------------------------------------------------
// TCustomDBGrid

// The link of a grid: passes the data set's notices on to it.
class TGridDataLink : public TDataLink {
    KW_CLASS(TGridDataLink, TDataLink)
public:
    TCustomDBGrid* Grid = nullptr;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void EditingChanged() override;
    void FocusControl(TField** field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;
};

class TCustomDBGrid : public TCustomGrid {
    KW_CLASS(TCustomDBGrid, TCustomGrid)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Data
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TGridDataLink* DataLink() const { return m_dataLink; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);
    TDBGridOptions Options() const { return m_options; }
    virtual void SetOptions(TDBGridOptions v);
    TDBGridColumns* Columns() const { return m_columns; }

    // The current cell
    // Index of the current column among Columns.
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int v);
    TField* SelectedField() const;
    void SetSelectedField(TField* field);
    // Data row of the current record within the shown window (0-based).
    int ActiveRow() const;
    TBookmarkList* SelectedRows() { return &m_selectedRows; }

    // Geometry (DefaultRowHeight, GridLineWidth, FixedColor, LeftCol,
    // CellRect and MouseCoord are the base's, in grid coordinates).
    int IndicatorWidth() const { return m_indicatorWidth; }
    // Frozen data columns left of the scrolling ones.
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int v);
    // Rows of data that fit in the client area (at least 1).
    int VisibleRowCount() const;
    // Rows of titles (0 or 1) and the indicator column (0 or 1).
    int TitleOffset() const { return m_options.Contains(dgTitles) ? 1 : 0; }
    int IndicatorOffset() const { return m_options.Contains(dgIndicator) ? 1 : 0; }
    // The data column (index into Columns) shown at grid column col; -1 for
    // the indicator or a column out of range.
    int ColumnAt(int col) const;
    // Pixels the rows in use take from the top: the title row and the data
    // rows shown, each with its line.
    int RowsHeight() const;
    // Pixels at the bottom the grid keeps for itself (none; a scroll bar
    // would live there).
    virtual int ReservedBottom() const { return 0; }

    // Editing
    void SetEditorMode(bool v);
    void ShowEditor() override;
    void HideEditor() override;
    // The cell editor; nullptr until it was first shown.
    TDBInplaceEdit* InplaceEditor() const;
    // Writes the cell editor's pending text into the field now.
    void UpdateData();
    // The data set can take a new row from the grid: editing allowed, grid
    // and data set writable.
    virtual bool CanAppend() const;
    // The current row's field may be typed into; puts the data set into edit.
    bool CanEditModify() override;

    // The record number of the row being painted (the current record's
    // outside painting); -1 for a row being inserted and not yet posted.
    int PaintedRecNo() const;

    // Drawing for handlers: the field's text in the rectangle as the grid
    // draws it.
    void DefaultDrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state);
    void DefaultDrawDataCell(const TRect& rect, TField* field, TGridDrawState state);

    void WndProc(TMessage& message) override;

    // Events
    TDrawColumnCellEvent OnDrawColumnCell;
    TDrawDataCellEvent OnDrawDataCell;
    TDBGridClickEvent OnCellClick;
    TDBGridClickEvent OnTitleClick;
    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;
    TNotifyEvent OnEditButtonClick;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    void Paint() override;
    // Draws one cell of the grid: titles, indicator and data cells, each
    // data cell with the data set pointed at its row and with the colours of
    // its state (then CalcCellColors).
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
    virtual void DrawTitleCell(int dataCol, TColumn* column, const TRect& rect, TGridDrawState state);
    virtual void DrawIndicatorCell(int row, const TRect& rect);
    // The data cell's colours are set on the canvas before the drawing; a
    // subclass may change them here.
    virtual void CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush);
    virtual void DrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state);
    virtual void DrawDataCell(const TRect& rect, TField* field, TGridDrawState state);
    // A title was clicked.
    virtual void TitleClick(TColumn* column);
    virtual void CellClick(TColumn* column);
    virtual void ColEnter();
    virtual void ColExit();
    virtual void EditButtonClick();
    // What kind of editor the column's cells get.
    virtual TColumnButtonStyle EditStyleOf(TColumn* column) const;
    // A custom control that edits the column instead of the cell editor
    // (nullptr for the grid's own editor).
    virtual TWinControl* CustomEditorOf(TColumn* column) const { (void)column; return nullptr; }
    // The text a cell of the column shows (its field's display text).
    virtual AnsiString CellText(TColumn* column) const;
    // The text the cell editor starts with.
    virtual AnsiString EditText() const;
    // Writes the cell editor's text into the field.
    virtual void SetEditText(const AnsiString& text);

    // The grid base's override points
    // The base's cell moves are refused: the data set and the column choice
    // move the current cell, and the grid follows them.
    bool SelectCell(int col, int row) override;
    bool CanEditShow() override;
    bool CanEditAcceptKey(char key) override;
    AnsiString GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const AnsiString& value) override;
    TInplaceEdit* CreateEditor() override;
    // The indicator keeps its width.
    bool CanSizeLine(TGridState state, int index) override;
    // The vertical bar counts records: it shows when they do not all fit,
    // its box stands for the rows shown, and it moves the current record.
    TScrollInfo GetScrollInfo(TScrollBarKind kind) const override;
    bool NeedsScrollBar(TScrollBarKind kind, int extent) const override;
    void ModifyScrollBar(TScrollBarKind kind, TScrollCode code, int pos) override;
    // A dragged column line gives the column its width.
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;

    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DoExit() override;
    unsigned DialogCode() override;
    void BoundsChanged(int oldWidth, int oldHeight) override;
    void Notification(TComponent* component, TOperation operation) override;

    // Notices of the data link
    virtual void LinkActive(bool active);
    virtual void DataChanged();
    virtual void EditingChanged();
    virtual void LayoutChanged();
    virtual void RecordChanged(TField* field);
    virtual void Scroll(int distance);

    // Moves the data set by distance rows (posting the row left).
    void MoveBy(int distance);
    // Moves to another column, running OnColExit/OnColEnter and committing
    // the cell editor.
    void SelectColumn(int index);
    // The data row (0-based in the shown window) that row r of the grid
    // paints, and the record number there (0 for the row being inserted).
    int RecordAtRow(int dataRow) const;
    // Rows of data the window holds now.
    int ShownRowCount() const;
    bool Inserting() const;
    bool AtLastRecord() const;
    void UpdateBufferCount();
    void ToggleCurrentRowSelection();
    // Gives the grid base the columns, rows, widths and options of the data
    // grid, and puts its current cell on the current record and column.
    void UpdateLayout();
    // Puts the base's current cell on the current record and column; a cell
    // whose column is chosen (or changed by the layout) is scrolled into
    // view, one only the data moved to another row is not: the columns stay
    // where the user scrolled them.
    void SyncCurrent(bool showColumn = true);
    int RowHeightWithLine() const;
    int ColumnWidthWithLine(int width) const;
    // The editor over the current cell, placed again.
    void PlaceEditor();
    // Makes the grid's columns (a subclass may use its own column class).
    virtual TDBGridColumns* CreateColumns();
    // The shown custom editor, when the current column has one.
    TWinControl* ActiveCustomEditor() const { return m_customEditor; }

private:
    friend class TDBInplaceEdit;
    friend class TGridDataLink;
    friend class TDBGridColumns;
    void FirstVisibleColumn();
    // The keys KeyDown handles, one each; true when the key was used.
    bool KeyUpArrow(TDataSet& ds, TShiftState shift);
    bool KeyDownArrow(TDataSet& ds, TShiftState shift);
    bool KeyPageUp();
    bool KeyPageDown();
    bool KeyHome(TDataSet& ds, TShiftState shift);
    bool KeyEnd(TDataSet& ds, TShiftState shift);
    bool KeyLeftArrow();
    bool KeyRightArrow();
    bool KeyTab(TDataSet& ds, TShiftState shift);
    bool KeyReturn();
    bool KeyEscape(TDataSet& ds);
    bool KeyF2();
    bool KeyInsert(TDataSet& ds, TShiftState shift);
    bool KeyDelete(TDataSet& ds, TShiftState shift);
    // With dgMultiSelect, a move with Shift selects the rows it crosses and
    // one without Shift or Ctrl drops the selection.
    void ExtendSelection(TShiftState shift);
    // To the next visible column that way; false at the end.
    bool StepColumn(int step);
    // The new last row was appended and nothing was typed into it.
    bool UntouchedAppendedRow(TDataSet& ds) const;
    // A column was added, removed or changed.
    void ColumnsChanged();
    int NextVisibleColumn(int from, int step) const;
    // The state of a data cell as this grid draws it.
    TGridDrawState DataCellState(int dataRow, int dataCol, bool rowSelected);
    bool EditorModified() const;

    TGridDataLink* m_dataLink = nullptr;
    TDBGridColumns* m_columns = nullptr;
    TWinControl* m_customEditor = nullptr;
    TBookmarkList m_selectedRows{this};
    TDBGridOptions m_options{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
        dgConfirmDelete, dgCancelOnExit};
    bool m_readOnly = false;
    int m_selectedIndex = 0;
    int m_indicatorWidth = 11;
    int m_fixedCols = 0;
    int m_lastRecNo = 0;   // the current record before an insert began
    int m_paintedRecNo = 0; // while a row paints: its record number, 0 for the inserted row
    // What the grid is in the middle of: a call that comes back into the
    // grid meanwhile must not start the same work again.
    enum class TBusy {
        Painting,     // rows paint, each with the data set pointed at it
        UpdatingData, // the cell editor's text goes into the field
        Syncing,      // the grid moves the base's current cell itself
        InLayout,     // the grid sets the base's counts and widths itself
        HidingEditor, // the editor goes: the focus it hands back shows none
    };
    using TBusyFlags = TSet<TBusy>;
    bool Busy(TBusy what) const { return m_busy.Contains(what); }
    // Marks the grid busy with what until the guard ends (the flags as they
    // were come back, on an exception too).
    TRestore<TBusyFlags> MarkBusy(TBusy what) { return TRestore<TBusyFlags>(m_busy, m_busy + TBusyFlags{what}); }
    TBusyFlags m_busy;
};

// The data grid as forms place it.
class TDBGrid : public TCustomDBGrid {
    KW_CLASS(TDBGrid, TCustomDBGrid)
};

// The type of the Options set.
const TTypeInfo* TypeInfoTDBGridOption();
