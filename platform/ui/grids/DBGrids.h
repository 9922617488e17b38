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
#include "platform/rtl/StringList.h"
#include "platform/ui/core/Collection.h"
#include "platform/ui/grids/Grids.h"

#include <vector>

class TCustomDBGrid;
class TDBGridColumns;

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

// The editor of a column's cells.
enum TColumnButtonStyle {
    cbsAuto,     // a drop-down list when the column has a pick list, else plain text
    cbsEllipsis, // a button at the right that fires OnEditButtonClick
    cbsNone,     // plain text, no list
};
KW_ENUM_TYPEINFO(TColumnButtonStyle, cbsAuto, cbsEllipsis, cbsNone)

class TColumn;
using TDrawColumnCellEvent =
    TEvent<void(TObject* Sender, const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)>;
using TDrawDataCellEvent = TEvent<void(TObject* Sender, const TRect& Rect, TField* Field, TGridDrawState State)>;
using TDBGridClickEvent = TEvent<void(TObject* Sender, TColumn* Column)>;

// ---------------------------------------------------------------------------
// Columns

// The title of a column: its text (the field's display label until set), its
// alignment and colours.
class TColumnTitle : public TPersistent {
    KW_CLASS(TColumnTitle, TPersistent)
public:
    void Create(TColumn* column);
    void Destroy() override;
    static void DeclareProperties(TPropertyRegistrar& r);

    AnsiString Caption() const;
    void SetCaption(const AnsiString& v);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v);
    TColor Color() const { return m_color; }
    void SetColor(TColor v);
    TFont* Font() const { return m_font; }
    void SetFont(TFont* v);

private:
    TColumn* m_column = nullptr;
    AnsiString m_caption;
    bool m_captionSet = false;
    TAlignment m_alignment = taLeftJustify;
    TColor m_color = clBtnFace;
    TFont* m_font = nullptr;
};

// One column: the field it shows and how. A column made from the fields
// (the default columns) follows the field's visibility, label and width.
// Columns are the items of the grid's Columns collection, so a path such as
// "Columns.Items_2.Title.Caption" reaches a column's title by name.
class TColumn : public TCollectionItem {
    KW_CLASS(TColumn, TCollectionItem)
public:
    void Create(TCollection* collection) override;
    void Destroy() override;
    static void DeclareProperties(TPropertyRegistrar& r);

    TCustomDBGrid* Grid() const;
    const AnsiString& FieldName() const { return m_fieldName; }
    void SetFieldName(const AnsiString& v);
    // The field of that name in the grid's data set (nullptr when none).
    TField* Field() const;
    void SetField(TField* field);
    // Pixels; unless set, the field's DisplayWidth characters of the grid's
    // font (its "0") plus 4.
    int Width() const;
    void SetWidth(int v);
    // A column of a hidden field is hidden too unless its visibility is set.
    bool Visible() const;
    void SetVisible(bool v);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    TAlignment Alignment() const;
    void SetAlignment(TAlignment v);
    TColor Color() const;
    void SetColor(TColor v);
    // Items of the drop-down list of the cell editor.
    TStrings* PickList() const { return m_pickList; }
    TColumnButtonStyle ButtonStyle() const { return m_buttonStyle; }
    void SetButtonStyle(TColumnButtonStyle v) { m_buttonStyle = v; }
    TColumnTitle* Title() const { return m_title; }
    // Lines of the drop-down list.
    int DropDownRows = 7;

    // Framework: the columns it belongs to; a change of the column tells
    // them, and they tell the grid.
    TDBGridColumns* Collection() const;
    void Changed();

private:
    friend class TDBGridColumns;
    AnsiString m_fieldName;
    mutable TField* m_field = nullptr;
    int m_width = 0;
    bool m_widthSet = false;
    bool m_visible = true;
    bool m_visibleSet = false;
    bool m_readOnly = false;
    TAlignment m_alignment = taLeftJustify;
    bool m_alignmentSet = false;
    TColor m_color = clWindow;
    bool m_colorSet = false;
    TStringList* m_pickList = nullptr;
    TColumnButtonStyle m_buttonStyle = cbsAuto;
    TColumnTitle* m_title = nullptr;
};

// Whether the grid's columns were made from the fields or by the program.
enum TDBGridColumnsState { csDefault, csCustomized };

// The columns of a grid, in display order: a collection of TColumn, which
// owns them.
class TDBGridColumns : public TCollection {
    KW_CLASS(TDBGridColumns, TCollection)
public:
    // Columns of columnClass (TColumn or a descendant) for the grid.
    void Create(TCustomDBGrid* grid, TClassOf<TColumn> columnClass);
    void Create(TCustomDBGrid* grid) { Create(grid, TColumn::StaticClass()); }

    TCustomDBGrid* Grid() const { return m_grid; }
    TColumn* Items(int index) const { return static_cast<TColumn*>(TCollection::Items(index)); }
    TColumn* operator[](int index) const { return Items(index); }
    // A new column at the end; the columns are now the program's.
    TColumn* Add();
    int IndexOf(const TColumn* column) const { return column && column->Collection() == this ? column->Index() : -1; }
    // Default columns are remade from the fields at every layout change;
    // setting csDefault remakes them now.
    TDBGridColumnsState State() const { return m_state; }
    void SetState(TDBGridColumnsState v);
    // Makes one default column per field of the data set.
    void RebuildColumns();
    // Tells the grid that the columns changed.
    void Changed() { TCollection::Changed(nullptr); }

protected:
    void Update(TCollectionItem* item) override;

private:
    friend class TCustomDBGrid;
    TCustomDBGrid* m_grid = nullptr;
    TDBGridColumnsState m_state = csDefault;
    bool m_rebuilding = false;
};

// The rows the user selected (dgMultiSelect), as bookmarks in the order
// they were selected.
class TBookmarkList {
public:
    explicit TBookmarkList(TCustomDBGrid* grid) : m_grid(grid) {}
    int Count() const { return static_cast<int>(m_items.size()); }
    const TBookmark& Items(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    // The current row is selected.
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool v);
    bool IndexOf(const TBookmark& b) const;
    void Clear();
    // Deletes every selected row from the data set.
    void Delete();
    // Drops bookmarks of rows that no longer exist.
    bool Refresh();

private:
    TCustomDBGrid* m_grid;
    std::vector<TBookmark> m_items;
};

// ---------------------------------------------------------------------------
// The cell editor

// The editor the grid puts over the current cell. With a pick list it drops
// a list of items below the cell; with an ellipsis button it fires the
// grid's OnEditButtonClick. Keys that move between cells go to the grid;
// Enter, Escape, Insert and Tab are the grid's too, since they act on the
// record. The edit is pending while Modified is set: the grid writes it into
// the field when the cell or the row is left.
class TDBInplaceEdit : public TInplaceEdit {
    KW_CLASS(TDBInplaceEdit, TInplaceEdit)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TCustomDBGrid* Grid() const { return m_dbGrid; }
    TColumnButtonStyle EditStyle() const { return m_editStyle; }
    // esSimple, a pick list or an ellipsis button: what the current column asks for.
    void SetEditStyle(TColumnButtonStyle style) { m_editStyle = style; Invalidate(); }
    TStrings* PickList() const { return m_pickList; }
    bool ListVisible() const { return m_listVisible; }
    // Opens or closes the drop-down list (Alt+Down or F4, a click on the button).
    void DropDown();
    void CloseUp(bool accept);
    int ListIndex() const { return m_listIndex; }
    // The user picks item index of the open list.
    void SelectFromList(int index);
    // The button at the right (pick list or ellipsis); empty when none.
    TRect ButtonRect() const;
    // A press of the button: the list, or the grid's OnEditButtonClick.
    void ButtonClick();

protected:
    // Every change asks the grid, which puts the data set into edit.
    bool EditCanModify() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DoExit() override;
    unsigned DialogCode() override { return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS; }
    void Paint() override;

private:
    bool HasButton() const;
    TCustomDBGrid* m_dbGrid = nullptr;
    TColumnButtonStyle m_editStyle = cbsNone;
    TStringList* m_pickList = nullptr;
    bool m_listVisible = false;
    int m_listIndex = -1;
};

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
    void SyncCurrent();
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
