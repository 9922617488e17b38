/*
 * Shows a data set as rows of cells and edits it in place. Keys, clicks and the scroll bar move
 * the data set rather than the grid's own cell; TGridDataLink then passes the data set's notices
 * to the grid, whose UpdateLayout and SyncCurrent bring counts, widths and the current cell into
 * line. Typed text is pending in the editor until UpdateData writes it, which has to happen while
 * the old record and column are still current. The Busy marks stop these steps from setting each
 * other off again.
 */
#include "platform/ui/grids/DBGrids.h"

#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Forms.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// The two states with a record not yet posted: Escape cancels them, and CanAppend accepts them
// even when the data source does not edit by itself.
bool IsEditState(TDataSetState s) { return s == dsEdit || s == dsInsert; }

} // namespace

const TTypeInfo* TypeInfoTDBGridOption()
{
    // Built on the first call and shared by the later ones.
    static const TTypeInfo* set = MakeSetTypeInfo("TDBGridOptions",
        MakeEnumTypeInfo("TDBGridOption", {"dgEditing", "dgAlwaysShowEditor", "dgTitles", "dgIndicator",
            "dgColumnResize", "dgColLines", "dgRowLines", "dgTabs", "dgRowSelect", "dgAlwaysShowSelection",
            "dgConfirmDelete", "dgCancelOnExit", "dgMultiSelect"}));
    return set;
}

// ---------------------------------------------------------------------------
// TGridDataLink

void TGridDataLink::ActiveChanged()
{
    if (Grid)
        Grid->LinkActive(Active());
}

void TGridDataLink::DataSetChanged()
{
    if (Grid)
        Grid->DataChanged();
}

void TGridDataLink::DataSetScrolled(int distance)
{
    if (Grid)
        Grid->Scroll(distance);
}

void TGridDataLink::EditingChanged()
{
    if (Grid)
        Grid->EditingChanged();
}

void TGridDataLink::FocusControl(TField** field)
{
    if (!Grid || !field || !*field)
        return;
    for (int i = 0; i < Grid->Columns()->Count(); ++i) {
        // Setting the caller's pointer to null reports the request as served: a link that is
        // handed the same pointer afterwards returns at the first test. When no column shows the
        // field, the pointer is left as it was.
        if (Grid->Columns()->Items(i)->Field() == *field) {
            Grid->SetSelectedIndex(i);
            if (Grid->CanFocus())
                Grid->SetFocus();
            *field = nullptr;
            return;
        }
    }
}

void TGridDataLink::LayoutChanged()
{
    if (Grid)
        Grid->LayoutChanged();
}

void TGridDataLink::RecordChanged(TField* field)
{
    if (Grid)
        Grid->RecordChanged(field);
}

void TGridDataLink::UpdateData()
{
    if (Grid)
        Grid->UpdateData();
}

// ---------------------------------------------------------------------------
// TCustomDBGrid: creation and properties

void TCustomDBGrid::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_dataLink = New<TGridDataLink>();
    m_dataLink->Grid = this;
    // Until the columns exist UpdateLayout returns at once, so layout requests that come earlier
    // in the creation do nothing.
    m_columns = CreateColumns();
    SetDefaultRowHeight(18);
    UpdateLayout();
}

TDBGridColumns* TCustomDBGrid::CreateColumns()
{
    return New<TDBGridColumns>(this);
}

void TCustomDBGrid::Destroy()
{
    // Cut first, so that notices sent while the link is being freed no longer reach a grid that is
    // going away. Both pointers are then nulled because the base may still ask for scroll bars and
    // layout during its own Destroy.
    m_dataLink->Grid = nullptr;
    m_dataLink->Free();
    m_dataLink = nullptr;
    m_columns->Free();
    m_columns = nullptr;
    inherited::Destroy();
}

void TCustomDBGrid::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TCustomDBGrid>()
        .Class("DataSource", &TCustomDBGrid::DataSource, &TCustomDBGrid::SetDataSource)
        .Boolean("ReadOnly", &TCustomDBGrid::ReadOnly, &TCustomDBGrid::SetReadOnly).Default(0)
        .Set("Options", TypeInfoTDBGridOption(), &TCustomDBGrid::Options, &TCustomDBGrid::SetOptions)
        .Class("Columns", &TCustomDBGrid::Columns)
        .Integer("SelectedIndex", &TCustomDBGrid::SelectedIndex, &TCustomDBGrid::SetSelectedIndex)
        .Event("OnDrawColumnCell", &TCustomDBGrid::OnDrawColumnCell)
        .Event("OnDrawDataCell", &TCustomDBGrid::OnDrawDataCell)
        .Event("OnCellClick", &TCustomDBGrid::OnCellClick)
        .Event("OnTitleClick", &TCustomDBGrid::OnTitleClick)
        .Event("OnColEnter", &TCustomDBGrid::OnColEnter)
        .Event("OnColExit", &TCustomDBGrid::OnColExit)
        .Event("OnEditButtonClick", &TCustomDBGrid::OnEditButtonClick);
}

TDataSource* TCustomDBGrid::DataSource() const { return m_dataLink->DataSource(); }

void TCustomDBGrid::SetDataSource(TDataSource* source)
{
    if (source == DataSource())
        return;
    if (DataSource())
        DataSource()->RemoveFreeNotification(this);
    // The editor and the bookmarks belong to the old data set, so they go before the link is
    // switched.
    HideEditor();
    m_selectedRows.Clear();
    m_dataLink->SetDataSource(source);
    if (source)
        source->FreeNotification(this);
    LayoutChanged();
}

void TCustomDBGrid::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation != opRemove)
        return;
    // The link is tested first because DataSource reads through it and it is already null late in
    // the grid's destruction.
    if (m_dataLink && component == DataSource())
        SetDataSource(nullptr);
    if (component == m_customEditor)
        m_customEditor = nullptr;
}

void TCustomDBGrid::SetReadOnly(bool v)
{
    m_readOnly = v;
    if (v)
        HideEditor();
    Invalidate();
}

void TCustomDBGrid::SetOptions(TDBGridOptions v)
{
    // A selected row excludes an editor in a cell.
    if (v.Contains(dgRowSelect))
        v = v - TDBGridOptions{dgEditing, dgAlwaysShowEditor};
    // Stored before the calls below, since UpdateLayout derives the base grid's options, counts
    // and line widths from it.
    m_options = v;
    if (!v.Contains(dgMultiSelect))
        m_selectedRows.Clear();
    if (!v.Contains(dgEditing))
        HideEditor();
    UpdateLayout();
    PlaceEditor();
    Invalidate();
}

void TCustomDBGrid::SetFixedCols(int v)
{
    // Counts data columns only; UpdateLayout adds the indicator column when it passes the number
    // to the base.
    m_fixedCols = std::max(0, v);
    UpdateLayout();
}

// ---------------------------------------------------------------------------
// Geometry

int TCustomDBGrid::RowHeightWithLine() const
{
    return DefaultRowHeight() + (m_options.Contains(dgRowLines) ? GridLineWidth() : 0);
}

int TCustomDBGrid::ColumnWidthWithLine(int width) const
{
    return width + (m_options.Contains(dgColLines) ? GridLineWidth() : 0);
}

int TCustomDBGrid::VisibleRowCount() const
{
    // Only whole rows count, and at least one. With a client height of 200, nothing reserved at
    // the bottom, one title row and 19 pixels a row with its line, 200 - 19 = 181 leaves 9 rows
    // and 10 pixels over.
    int h = ClientHeight() - ReservedBottom() - TitleOffset() * RowHeightWithLine();
    return std::max(1, h / RowHeightWithLine());
}

void TCustomDBGrid::UpdateBufferCount()
{
    // A new count makes the link refill its rows and repaint the grid.
    if (m_dataLink && m_dataLink->BufferCount() != VisibleRowCount())
        m_dataLink->SetBufferCount(VisibleRowCount());
}

void TCustomDBGrid::BoundsChanged(int oldWidth, int oldHeight)
{
    inherited::BoundsChanged(oldWidth, oldHeight);
    UpdateLayout();
    PlaceEditor();
}

void TCustomDBGrid::UpdateLayout()
{
    if (!m_columns || Busy(TBusy::InLayout))
        return;
    // Setting counts and widths calls back into the grid; with the mark set, a nested UpdateLayout
    // returns, and ColWidthsChanged does not take the new widths for the user's.
    auto busy = MarkBusy(TBusy::InLayout);
    // Comes before the row count is worked out, because ShownRowCount depends on the records the
    // link holds.
    UpdateBufferCount();
    int io = IndicatorOffset();
    int to = TitleOffset();
    int n = m_columns->Count();
    TGridOptions go;
    if (m_options.Contains(dgColLines))
        go = go + TGridOptions{goFixedVertLine, goVertLine};
    if (m_options.Contains(dgRowLines))
        go = go + TGridOptions{goFixedHorzLine, goHorzLine};
    if (m_options.Contains(dgColumnResize))
        go << goColSizing;
    if (m_options.Contains(dgRowSelect))
        go << goRowSelect;
    if (m_options.Contains(dgTabs))
        go << goTabs;
    if (m_options.Contains(dgEditing))
        go << goEditing;
    if (m_options.Contains(dgAlwaysShowEditor))
        go << goAlwaysShowEditor;
    TCustomGrid::SetOptions(go);
    // Counts first, so the fixed ones always stay below them.
    SetColCount(io + std::max(n, 1));
    // At least one data row and one data column exist even with nothing to show: with an indicator
    // and no columns the base gets 2 columns.
    SetRowCount(to + std::max(ShownRowCount(), 1));
    // One column is kept free of freezing. With an indicator, 3 columns and m_fixedCols at 5, the
    // wish is 1 + 3 = 4 but the limit is 4 - 1 = 3, so the last column still scrolls.
    TCustomGrid::SetFixedCols(std::min(io + std::min(m_fixedCols, n), ColCount() - 1));
    SetFixedRows(to);
    if (io)
        SetColWidths(0, m_indicatorWidth);
    for (int i = 0; i < n; ++i) {
        TColumn* c = m_columns->Items(i);
        // A hidden column keeps its place with width 0, so a grid column and its data column
        // always differ by the indicator offset alone.
        SetColWidths(io + i, c->Visible() ? c->Width() : 0);
    }
    if (n == 0)
        SetColWidths(io, DefaultColWidth());
    SyncCurrent(false);
}

void TCustomDBGrid::SyncCurrent(bool showColumn)
{
    // Turns the data position into a cell of the base grid: with indicator and titles shown,
    // column index 2 and active row 4 give cell (3, 5). The result is held within the counts and
    // then outside the fixed cells. While a frozen column is selected the base's cell therefore
    // stands elsewhere, which is why painting and PlaceEditor go by m_selectedIndex.
    int col = std::min(IndicatorOffset() + m_selectedIndex, ColCount() - 1);
    int row = std::min(TitleOffset() + ActiveRow(), RowCount() - 1);
    col = std::max(col, TCustomGrid::FixedCols());
    row = std::max(row, FixedRows());
    if (col == Col() && row == Row())
        return;
    auto busy = MarkBusy(TBusy::Syncing);
    // The edit belongs to the cell it was typed into: it was written or
    // thrown away before the data set or the column moved.
    if (TDBInplaceEdit* ed = InplaceEditor())
        ed->SetModified(false);
    // Moving the cell can close the editor, so it is opened again over the new one. ShowEditor
    // calls back here, finds the cell already in place and returns, so the two do not loop.
    bool editing = EditorMode();
    FocusCell(col, row, true, showColumn || col != Col());
    if (editing && !EditorMode())
        ShowEditor();
}

// Refuses the base's own moves between cells; only SyncCurrent, which sets the mark, gets through.
// Without this the cell could leave the data set's current record.
bool TCustomDBGrid::SelectCell(int, int) { return Busy(TBusy::Syncing); }

bool TCustomDBGrid::CanSizeLine(TGridState state, int index)
{
    // The indicator column cannot be resized by dragging.
    return !(state == gsColSizing && index < IndicatorOffset());
}

TCustomGrid::TScrollInfo TCustomDBGrid::GetScrollInfo(TScrollBarKind kind) const
{
    TDataSet* ds = m_dataLink ? m_dataLink->DataSet() : nullptr;
    if (kind == sbHorizontal || !ds || !m_dataLink->Active())
        return inherited::GetScrollInfo(kind);
    // The vertical bar stands for the whole data set, not just the rows the link holds. Records
    // count from 1 and positions from 0, so a window starting at record 1 is at position 0.
    TScrollInfo info;
    info.Count = ds->RecordCount();
    info.Page = VisibleRowCount();
    info.Position = m_dataLink->FirstRecord() - 1;
    return info;
}

bool TCustomDBGrid::NeedsScrollBar(TScrollBarKind kind, int extent) const
{
    // Asked while the grid is made and freed too, without its link.
    TDataSet* ds = m_dataLink ? m_dataLink->DataSet() : nullptr;
    if (kind == sbHorizontal)
        return inherited::NeedsScrollBar(kind, extent);
    if (!ds || !m_dataLink->Active())
        return false;
    // The same sum as in VisibleRowCount, but for the extent being asked about, which need not be
    // the present client height.
    const int rows = std::max(1, (extent - ReservedBottom() - TitleOffset() * RowHeightWithLine()) / RowHeightWithLine());
    return ds->RecordCount() > rows;
}

void TCustomDBGrid::ModifyScrollBar(TScrollBarKind kind, TScrollCode code, int pos)
{
    TDataSet* ds = m_dataLink ? m_dataLink->DataSet() : nullptr;
    if (kind == sbHorizontal || !ds || !m_dataLink->Active()) {
        inherited::ModifyScrollBar(kind, code, pos);
        return;
    }
    switch (code) {
    // Aims at the record just above the window, so the view moves and not only the current row:
    // from active row 3 it goes back 4.
    case scLineUp: MoveBy(-ActiveRow() - 1); break;
    // Aims at the row just below the window: with 10 rows shown and active row 3 it goes 7 on, to
    // row index 10, while the last shown is 9.
    case scLineDown: MoveBy(ShownRowCount() - ActiveRow()); break;
    case scPageUp: MoveBy(-VisibleRowCount()); break;
    case scPageDown: MoveBy(VisibleRowCount()); break;
    case scTop:
        // First and Last go straight to the data set, so the pending cell must be written here;
        // MoveBy does that by itself.
        UpdateData();
        ds->First();
        break;
    case scBottom:
        UpdateData();
        ds->Last();
        break;
    // The position is turned into a record number and then into a distance: position 49 means
    // record 50, which from record 20 is a move of 30.
    case scPosition:
        // The record the box was let go at becomes the current one.
        MoveBy(std::clamp(pos + 1, 1, std::max(ds->RecordCount(), 1)) - ds->RecNo());
        break;
    // Nothing moves while the box is being dragged; the move comes with scPosition.
    case scTrack:
    case scEndScroll: break;
    }
}

void TCustomDBGrid::ColWidthsChanged()
{
    if (!Busy(TBusy::InLayout)) {
        // The user dragged a column's line: the column keeps the width. The
        // widths are all read before any is stored, since a column that
        // changes lays the grid out again from the columns' widths.
        int io = IndicatorOffset();
        std::vector<std::pair<TColumn*, int>> changed;
        for (int i = 0; i < m_columns->Count() && io + i < ColCount(); ++i) {
            TColumn* c = m_columns->Items(i);
            // Hidden columns are left out, since their grid width of 0 would be stored as their
            // own. Columns whose width did not change are left out too and keep following their
            // field.
            if (c->Visible() && ColWidths(io + i) != c->Width())
                changed.emplace_back(c, ColWidths(io + i));
        }
        // Each SetWidth reports a change that ends in UpdateLayout; the mark makes that call
        // return.
        auto busy = MarkBusy(TBusy::InLayout);
        for (auto [c, width] : changed)
            c->SetWidth(width);
    }
    inherited::ColWidthsChanged();
    PlaceEditor();
}

void TCustomDBGrid::RowHeightsChanged()
{
    inherited::RowHeightsChanged();
    // A new row height changes how many records fit, so the link's buffer and the row count are
    // worked out again.
    UpdateLayout();
    PlaceEditor();
}

int TCustomDBGrid::ColumnAt(int col) const
{
    // Gives -1 for the indicator and for the filler column of a grid without columns.
    int i = col - IndicatorOffset();
    return i >= 0 && i < m_columns->Count() ? i : -1;
}

bool TCustomDBGrid::Inserting() const
{
    TDataSet* ds = m_dataLink->DataSet();
    return ds && ds->State() == dsInsert;
}

bool TCustomDBGrid::AtLastRecord() const
{
    TDataSet* ds = m_dataLink->DataSet();
    return ds && ds->Eof();
}

namespace {
// Where the row being inserted stands among the stored rows (1-based), and
// the top of the window that shows it.
struct TInsertPlace {
    int At;
    int Top;
};
// Places the new row before the record that was last current, or after all records when appending
// or when none was current. The window shifts only as far as needed to show it. With 20 records,
// 10 rows and a window from 5, an insert at 8 leaves the top at 5, while an append stands at 21
// and moves the top to 21 - 10 + 1 = 12.
TInsertPlace InsertPlace(TDataSet* ds, int firstRecord, int lastRecNo, int rows)
{
    int n = ds->RecordCount();
    int at = ds->Appending() || lastRecNo < 1 ? n + 1 : std::min(lastRecNo, n + 1);
    int top = firstRecord;
    if (at < top)
        top = at;
    else if (at >= top + rows)
        top = at - rows + 1;
    return {at, std::max(1, top)};
}
} // namespace

// Returns the 1-based record shown in a data row, 0 for the row being inserted, or -1 for none;
// callers must tell 0 from -1. With an insert at 8 and the top at 5, row 2 is record 7, row 3 is
// the new row, and row 4 is record 8, since stored records after the gap stand one row lower.
int TCustomDBGrid::RecordAtRow(int dataRow) const
{
    TDataSet* ds = m_dataLink->DataSet();
    if (!ds || !m_dataLink->Active())
        return -1;
    int n = ds->RecordCount();
    if (Inserting()) {
        TInsertPlace p = InsertPlace(ds, m_dataLink->FirstRecord(), m_lastRecNo, VisibleRowCount());
        int pos = p.Top + dataRow;
        if (pos == p.At)
            return 0;
        int rec = pos < p.At ? pos : pos - 1;
        return rec >= 1 && rec <= n ? rec : -1;
    }
    int rec = m_dataLink->FirstRecord() + dataRow;
    return dataRow < m_dataLink->RecordCount() && rec <= n ? rec : -1;
}

int TCustomDBGrid::ShownRowCount() const
{
    int rows = 0;
    // The row being inserted counts as shown, because its 0 passes the test.
    while (rows < VisibleRowCount() && RecordAtRow(rows) >= 0)
        ++rows;
    return rows;
}

int TCustomDBGrid::ActiveRow() const
{
    TDataSet* ds = m_dataLink->DataSet();
    if (!ds || !m_dataLink->Active())
        return 0;
    // While a row is being inserted its place comes from InsertPlace, the same source RecordAtRow
    // uses, so both agree on which row is the current one.
    if (Inserting()) {
        TInsertPlace p = InsertPlace(ds, m_dataLink->FirstRecord(), m_lastRecNo, VisibleRowCount());
        return p.At - p.Top;
    }
    int cur = ds->RecNo();
    // With no current record the first data row stands in.
    return cur < 1 ? 0 : cur - m_dataLink->FirstRecord();
}

int TCustomDBGrid::PaintedRecNo() const
{
    // During painting this is the row being drawn, which need not be the current one. The row
    // being inserted has no number yet and is reported as -1, both here and outside painting.
    if (Busy(TBusy::Painting))
        return m_paintedRecNo == 0 ? -1 : m_paintedRecNo;
    TDataSet* ds = m_dataLink->DataSet();
    if (!ds || !m_dataLink->Active())
        return -1;
    return ds->State() == dsInsert ? -1 : ds->RecNo();
}

int TCustomDBGrid::RowsHeight() const
{
    int h = TitleOffset() * RowHeightWithLine() + ShownRowCount() * RowHeightWithLine();
    // The line below the last row is not counted: a title and 3 rows of 18 with lines of 1 make 4
    // * 19 - 1 = 75.
    if (m_options.Contains(dgRowLines) && h > 0)
        h -= GridLineWidth();
    return h;
}

// ---------------------------------------------------------------------------
// The current cell

TField* TCustomDBGrid::SelectedField() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_columns->Count())
        return nullptr;
    return m_columns->Items(m_selectedIndex)->Field();
}

void TCustomDBGrid::SetSelectedField(TField* field)
{
    if (!field)
        return;
    for (int i = 0; i < m_columns->Count(); ++i)
        if (m_columns->Items(i)->Field() == field) {
            SetSelectedIndex(i);
            return;
        }
}

void TCustomDBGrid::SetSelectedIndex(int v)
{
    // Without columns the index rests at 0, so code that uses it as a subscript has to check the
    // count first.
    if (m_columns->Count() == 0) {
        m_selectedIndex = 0;
        return;
    }
    SelectColumn(std::clamp(v, 0, m_columns->Count() - 1));
}

int TCustomDBGrid::NextVisibleColumn(int from, int step) const
{
    // The column at from is not tested itself, so from may lie one place outside: -1 with step 1
    // finds the first visible column, and Count() with step -1 the last. The result is -1 when
    // there is none.
    for (int i = from + step; i >= 0 && i < m_columns->Count(); i += step)
        if (m_columns->Items(i)->Visible())
            return i;
    return -1;
}

void TCustomDBGrid::FirstVisibleColumn()
{
    if (m_selectedIndex >= 0 && m_selectedIndex < m_columns->Count() &&
        m_columns->Items(m_selectedIndex)->Visible())
        return;
    int first = NextVisibleColumn(-1, 1);
    // Written directly, without ColExit and ColEnter: this corrects the index after the columns
    // changed and is not a move by the user.
    m_selectedIndex = first < 0 ? 0 : first;
}

void TCustomDBGrid::SelectColumn(int index)
{
    if (index == m_selectedIndex) {
        Invalidate();
        return;
    }
    bool wasEditing = EditorMode();
    // Must run while m_selectedIndex still names the old column, because the text goes to
    // SelectedField. If the field throws, the column is not left. OnColExit likewise sees the old
    // column and OnColEnter the new one.
    UpdateData();
    ColExit();
    HideEditor();
    m_selectedIndex = index;
    // The base scrolls the chosen column into view.
    SyncCurrent();
    ColEnter();
    if (wasEditing || m_options.Contains(dgAlwaysShowEditor))
        ShowEditor();
    Invalidate();
}

void TCustomDBGrid::MoveBy(int distance)
{
    TDataSet* ds = m_dataLink->DataSet();
    if (!ds || !ds->Active() || distance == 0)
        return;
    // The pending text belongs to the record being left; if writing it throws, the data set does
    // not move.
    UpdateData();
    ds->MoveBy(distance);
}

bool TCustomDBGrid::CanAppend() const
{
    TDataSet* ds = m_dataLink->DataSet();
    // When the data source does not edit by itself, a new row may be started only from a record
    // already in edit or insert.
    return ds && ds->Active() && m_options.Contains(dgEditing) && !m_readOnly && !m_dataLink->ReadOnly() &&
           ds->CanModify() && (!DataSource() || DataSource()->AutoEdit() || IsEditState(ds->State()));
}

bool TCustomDBGrid::CanEditModify()
{
    if (m_readOnly || !m_options.Contains(dgEditing) || !m_dataLink->Active() || m_dataLink->ReadOnly())
        return false;
    if (m_selectedIndex < 0 || m_selectedIndex >= m_columns->Count())
        return false;
    TColumn* column = m_columns->Items(m_selectedIndex);
    TField* f = column->Field();
    if (column->ReadOnly() || !f || !f->CanModify())
        return false;
    // This question has an effect: after the plain refusals above it asks for edit mode, and the
    // answer is whether that worked. Ask it only when a change is about to be made.
    m_dataLink->Edit();
    return m_dataLink->Editing();
}

// ---------------------------------------------------------------------------
// The cell editor

TColumnButtonStyle TCustomDBGrid::EditStyleOf(TColumn* column) const
{
    if (!column)
        return cbsNone;
    if (column->ButtonStyle() == cbsEllipsis)
        return cbsEllipsis;
    // An automatic column with an empty pick list gets plain text, so an open list has at least
    // one item.
    if (column->ButtonStyle() == cbsAuto && column->PickList()->Count() > 0)
        return cbsAuto;
    return cbsNone;
}

AnsiString TCustomDBGrid::EditText() const
{
    TField* f = SelectedField();
    return f ? f->Text() : AnsiString();
}

void TCustomDBGrid::SetEditText(const AnsiString& text)
{
    if (TField* f = SelectedField())
        f->SetText(text);
}

AnsiString TCustomDBGrid::GetEditText(int, int) { return EditText(); }

// Calls that arrive while UpdateData is writing are dropped, since the text is already on its way
// to the field. The cell arguments are not needed: the target is the selected field.
void TCustomDBGrid::SetEditText(int, int, const AnsiString& value)
{
    // The base commits a pending edit as the cell is left: the field gets it.
    if (!Busy(TBusy::UpdatingData))
        SetEditText(value);
}

// InplaceEditor casts to TDBInplaceEdit without a check, so an override has to create that class
// or a descendant.
TInplaceEdit* TCustomDBGrid::CreateEditor() { return New<TDBInplaceEdit>(this); }

TDBInplaceEdit* TCustomDBGrid::InplaceEditor() const
{
    return static_cast<TDBInplaceEdit*>(TCustomGrid::InplaceEditor());
}

bool TCustomDBGrid::EditorModified() const
{
    TDBInplaceEdit* ed = InplaceEditor();
    return ed && ed->Modified();
}

bool TCustomDBGrid::CanEditShow()
{
    if (!m_options.Contains(dgEditing) || m_readOnly || !m_dataLink->Active() || m_columns->Count() == 0)
        return false;
    // Frozen data columns edit too, so the base's rule (no fixed cell) does
    // not apply.
    return m_columns->Items(m_selectedIndex)->Field() != nullptr && !m_options.Contains(dgRowSelect);
}

// The first typed key already asks for edit mode, so where the record cannot be changed the key is
// refused.
bool TCustomDBGrid::CanEditAcceptKey(char) { return CanEditModify(); }

void TCustomDBGrid::PlaceEditor()
{
    // A control of the form's own comes before the cell editor, as only one of the two may be
    // visible.
    TWinControl* ed = m_customEditor ? m_customEditor : InplaceEditor();
    if (!ed || !ed->Visible())
        return;
    TRect r = CellRect(m_selectedIndex + IndicatorOffset(), TitleOffset() + ActiveRow());
    // A current cell that is scrolled out of view or hidden has an empty rectangle, and the editor
    // goes with it.
    if (r.IsEmpty()) {
        HideEditor();
        return;
    }
    ed->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TCustomDBGrid::ShowEditor()
{
    if (!m_options.Contains(dgEditing) || m_readOnly || !m_dataLink->Active() || m_columns->Count() == 0 ||
        Busy(TBusy::HidingEditor))
        return;
    TColumn* column = m_columns->Items(m_selectedIndex);
    if (!column->Field())
        return;
    // The base shows its editor at its own current cell, so that cell is brought to the selected
    // column and active row first.
    SyncCurrent();
    if (TWinControl* custom = CustomEditorOf(column)) {
        // The form's own control edits this column: it is put over the cell.
        m_customEditor = custom;
        // If the form frees the control, Notification clears m_customEditor and no dangling
        // pointer remains.
        custom->FreeNotification(this);
        if (custom->Parent() != this)
            custom->SetParent(this);
        custom->Show();
        PlaceEditor();
        if (custom->CanFocus())
            custom->SetFocus();
        KW_ASSERT(!EditorMode(), "a column's own control and the cell editor never show at once");
        return;
    }
    inherited::ShowEditor();
    TDBInplaceEdit* ed = InplaceEditor();
    // The base may have refused to show the editor; the rest is only for one that is up.
    if (!ed || !ed->Visible())
        return;
    KW_ASSERT(!m_customEditor, "a column's own control and the cell editor never show at once");
    TField* f = column->Field();
    ed->SetEditStyle(EditStyleOf(column));
    ed->PickList()->Assign(column->PickList());
    // Only text fields limit the length; 0 means no limit.
    ed->SetMaxLength(f->DataType() == ftString || f->DataType() == ftFixedChar ? f->Size() : 0);
    ed->SetReadOnly(column->ReadOnly() || !f->CanModify());
    PlaceEditor();
    // The focus moves only when the grid itself has it, so an editor shown after a data notice
    // does not take it from another control.
    if (Focused() && ed->CanFocus())
        ed->SetFocus();
}

void TCustomDBGrid::HideEditor()
{
    if (m_customEditor) {
        // The member is cleared before the control is hidden, so calls set off by the focus change
        // no longer find it.
        TWinControl* custom = m_customEditor;
        m_customEditor = nullptr;
        // The focus comes back to the grid, whose entry would show the
        // column's control again over a column the grid is leaving.
        auto busy = MarkBusy(TBusy::HidingEditor);
        // Read before Hide, since a hidden control can no longer be relied on to have the focus.
        bool hadFocus = custom->ContainsFocus();
        custom->Hide();
        if (hadFocus && CanFocus())
            SetFocus();
    }
    if (!EditorMode())
        return;
    // An open list is closed first and without a pick, so its highlighted item does not become the
    // cell's text.
    InplaceEditor()->CloseUp(false);
    inherited::HideEditor();
}

void TCustomDBGrid::SetEditorMode(bool v)
{
    if (v)
        ShowEditor();
    else {
        // Turning the editor off this way commits the text first, while KeyEscape calls HideEditor
        // without that step.
        UpdateData();
        HideEditor();
    }
}

void TCustomDBGrid::UpdateData()
{
    TDBInplaceEdit* ed = InplaceEditor();
    if (!ed || !ed->Modified() || Busy(TBusy::UpdatingData))
        return;
    auto busy = MarkBusy(TBusy::UpdatingData);
    // A field that refuses the text leaves it pending in the editor.
    TScopeExit keepPending([ed] { ed->SetModified(true); });
    // Cleared before the write, so that a RecordChanged set off by it finds nothing pending and
    // may show the field's own form of the text. If the field throws, the scope guard sets the
    // mark again; Dismiss is reached only on success.
    ed->SetModified(false);
    SetEditText(ed->Text());
    keepPending.Dismiss();
}

// ---------------------------------------------------------------------------
// Data link notices

void TCustomDBGrid::LinkActive(bool active)
{
    // The bookmarks and the edited cell have no meaning once the data set is closed.
    if (!active) {
        HideEditor();
        m_selectedRows.Clear();
    }
    LayoutChanged();
}

void TCustomDBGrid::LayoutChanged()
{
    if (!m_columns)
        return;
    if (m_columns->State() == csDefault && !m_columns->m_rebuilding) {
        // The selection is kept by position, not by field: index 5 becomes 3 when only 4 columns
        // are left. It is saved first because the rebuild's own notice can change it.
        int keep = m_selectedIndex;
        m_columns->RebuildColumns();
        m_selectedIndex = std::min(keep, std::max(0, m_columns->Count() - 1));
    }
    ColumnsChanged();
}

void TCustomDBGrid::ColumnsChanged()
{
    // The index is brought into range before anything else uses it, then moved to a visible
    // column, and only then are the cell and the editor placed by it.
    m_selectedIndex = std::clamp(m_selectedIndex, 0, std::max(0, m_columns->Count() - 1));
    FirstVisibleColumn();
    UpdateLayout();
    PlaceEditor();
    Invalidate();
}

void TCustomDBGrid::DataChanged()
{
    TDataSet* ds = m_dataLink->DataSet();
    // Remembers the last stored record for InsertPlace, which needs it once the data set stands on
    // a new row.
    if (ds && ds->RecNo() > 0)
        m_lastRecNo = ds->RecNo();
    UpdateLayout();
    // An editor with pending text is left alone, so a data notice does not overwrite what the user
    // is typing.
    if (EditorMode() && !EditorModified()) {
        InplaceEditor()->SetText(EditText());
        InplaceEditor()->SelectAll();
    }
    PlaceEditor();
    Invalidate();
}

void TCustomDBGrid::Scroll(int distance)
{
    (void)distance;
    if (!m_options.Contains(dgAlwaysShowEditor))
        HideEditor();
    // MoveBy has already written pending text. What is still marked here would belong to the
    // record just left, so the mark is dropped before DataChanged, which then loads the new
    // record's text.
    if (TDBInplaceEdit* ed = InplaceEditor())
        ed->SetModified(false);
    DataChanged();
    if (m_options.Contains(dgAlwaysShowEditor) && ContainsFocus())
        ShowEditor();
}

void TCustomDBGrid::EditingChanged()
{
    // After a post or a cancel nothing typed is pending any more, and a mark left up would write
    // the old text later.
    if (!m_dataLink->Editing())
        if (TDBInplaceEdit* ed = InplaceEditor())
            ed->SetModified(false);
    UpdateLayout();
    Invalidate();
}

void TCustomDBGrid::RecordChanged(TField* field)
{
    // A null field means that the record as a whole may have changed.
    if (EditorMode() && !EditorModified() && (!field || field == SelectedField())) {
        InplaceEditor()->SetText(EditText());
        InplaceEditor()->SelectAll();
    }
    Invalidate();
}

// ---------------------------------------------------------------------------
// Events

void TCustomDBGrid::TitleClick(TColumn* column)
{
    if (OnTitleClick)
        OnTitleClick(this, column);
}

void TCustomDBGrid::CellClick(TColumn* column)
{
    if (OnCellClick)
        OnCellClick(this, column);
}

void TCustomDBGrid::ColEnter()
{
    if (OnColEnter)
        OnColEnter(this);
}

void TCustomDBGrid::ColExit()
{
    if (OnColExit)
        OnColExit(this);
}

void TCustomDBGrid::EditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

// ---------------------------------------------------------------------------
// Keys and mouse

unsigned TCustomDBGrid::DialogCode()
{
    unsigned code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (m_options.Contains(dgTabs))
        code |= DLGC_WANTTAB;
    return code;
}

void TCustomDBGrid::ToggleCurrentRowSelection()
{
    m_selectedRows.SetCurrentRowSelected(!m_selectedRows.CurrentRowSelected());
}

void TCustomDBGrid::KeyDown(WORD& key, TShiftState shift)
{
    // The handler's OnKeyDown, without the base's moves between cells: here
    // the keys move the data set.
    TCustomControl::KeyDown(key, shift);
    // OnKeyDown may set the key to 0 to keep it from the grid.
    if (key == 0)
        return;
    TDataSet* ds = m_dataLink->DataSet();
    if (!ds || !m_dataLink->Active())
        return;
    bool used = false;
    switch (key) {
    case VK_UP: used = KeyUpArrow(*ds, shift); break;
    case VK_DOWN: used = KeyDownArrow(*ds, shift); break;
    case VK_PRIOR: used = KeyPageUp(); break;
    case VK_NEXT: used = KeyPageDown(); break;
    case VK_HOME: used = KeyHome(*ds, shift); break;
    case VK_END: used = KeyEnd(*ds, shift); break;
    case VK_LEFT: used = KeyLeftArrow(); break;
    case VK_RIGHT: used = KeyRightArrow(); break;
    case VK_TAB: used = KeyTab(*ds, shift); break;
    case VK_RETURN: used = KeyReturn(); break;
    case VK_ESCAPE: used = KeyEscape(*ds); break;
    case VK_F2: used = KeyF2(); break;
    case VK_INSERT: used = KeyInsert(*ds, shift); break;
    case VK_DELETE: used = KeyDelete(*ds, shift); break;
    default: break;
    }
    // A key nobody used keeps its value, so the caller can still act on it, as with Tab when
    // dgTabs is off.
    if (used)
        key = 0;
}

// ---------------------------------------------------------------------------
// The keys, one each: true when the key was used.

void TCustomDBGrid::ExtendSelection(TShiftState shift)
{
    // Shift marks the current row, no modifier clears the selection, and Ctrl alone leaves it as
    // it is. The arrow keys call this before and after the move, so Shift+Down from row 4 marks
    // both 4 and 5.
    if (!m_options.Contains(dgMultiSelect))
        return;
    if (shift.Contains(ssShift))
        m_selectedRows.SetCurrentRowSelected(true);
    else if (!shift.Contains(ssCtrl))
        m_selectedRows.Clear();
}

bool TCustomDBGrid::StepColumn(int step)
{
    int next = NextVisibleColumn(m_selectedIndex, step);
    if (next < 0)
        return false;
    SelectColumn(next);
    return true;
}

bool TCustomDBGrid::UntouchedAppendedRow(TDataSet& ds) const
{
    // Both places a change can sit are checked: the record's buffer and text still pending in the
    // editor.
    return Inserting() && !ds.Modified() && !EditorModified() && AtLastRecord();
}

bool TCustomDBGrid::KeyUpArrow(TDataSet& ds, TShiftState shift)
{
    // Up from a new last row nobody typed into takes it back.
    if (UntouchedAppendedRow(ds)) {
        HideEditor();
        ds.Cancel();
        return true;
    }
    ExtendSelection(shift);
    MoveBy(-1);
    ExtendSelection(shift);
    return true;
}

bool TCustomDBGrid::KeyDownArrow(TDataSet& ds, TShiftState shift)
{
    // Down on an untouched new row is taken but does nothing; otherwise holding the key would add
    // one empty row after another.
    if (UntouchedAppendedRow(ds))
        return true;
    ExtendSelection(shift);
    MoveBy(1);
    // Past the last row a new one is appended, when the grid may do it.
    if (ds.Eof() && CanAppend())
        ds.Append();
    ExtendSelection(shift);
    return true;
}

bool TCustomDBGrid::KeyPageUp()
{
    MoveBy(-VisibleRowCount());
    return true;
}

bool TCustomDBGrid::KeyPageDown()
{
    MoveBy(VisibleRowCount());
    return true;
}

bool TCustomDBGrid::KeyHome(TDataSet& ds, TShiftState shift)
{
    if (shift.Contains(ssCtrl)) {
        UpdateData();
        ds.First();
    } else if (!m_options.Contains(dgRowSelect)) {
        // With no visible column the search gives -1, and column 0 is taken instead.
        SelectColumn(std::max(0, NextVisibleColumn(-1, 1)));
    }
    return true;
}

bool TCustomDBGrid::KeyEnd(TDataSet& ds, TShiftState shift)
{
    if (shift.Contains(ssCtrl)) {
        UpdateData();
        ds.Last();
    } else if (!m_options.Contains(dgRowSelect)) {
        SelectColumn(std::max(0, NextVisibleColumn(m_columns->Count(), -1)));
    }
    return true;
}

bool TCustomDBGrid::KeyLeftArrow()
{
    // At the first column nothing moves, yet the key still counts as used.
    if (!m_options.Contains(dgRowSelect))
        StepColumn(-1);
    return true;
}

bool TCustomDBGrid::KeyRightArrow()
{
    if (!m_options.Contains(dgRowSelect))
        StepColumn(1);
    return true;
}

bool TCustomDBGrid::KeyTab(TDataSet& ds, TShiftState shift)
{
    // Without dgTabs, Tab leaves the grid.
    if (!m_options.Contains(dgTabs))
        return false;
    if (shift.Contains(ssShift)) {
        // From the first visible column it goes on to the last one of the record before, and stops
        // at the start of the data set.
        if (!StepColumn(-1) && !ds.Bof()) {
            MoveBy(-1);
            SelectColumn(std::max(0, NextVisibleColumn(m_columns->Count(), -1)));
        }
    } else if (!StepColumn(1)) {
        // Past the last visible column it goes on to the first one of the next record: with 3
        // columns, Tab on column 2 of record 7 leads to column 0 of record 8. At the end a new row
        // is appended where the grid may do so.
        MoveBy(1);
        if (ds.Eof() && CanAppend())
            ds.Append();
        SelectColumn(std::max(0, NextVisibleColumn(-1, 1)));
    }
    return true;
}

bool TCustomDBGrid::KeyReturn()
{
    // Enter commits the cell; a second Enter opens the editor again.
    if (EditorMode())
        SetEditorMode(false);
    else
        ShowEditor();
    // With the editor always shown, the commit above has closed it, so it is opened again.
    if (m_options.Contains(dgAlwaysShowEditor))
        ShowEditor();
    return true;
}

bool TCustomDBGrid::KeyEscape(TDataSet& ds)
{
    // Escape takes back the cell's typing first, then the row's edit.
    if (EditorModified()) {
        InplaceEditor()->SetText(EditText());
        InplaceEditor()->SelectAll();
    } else if (IsEditState(ds.State())) {
        HideEditor();
        ds.Cancel();
    } else {
        HideEditor();
    }
    return true;
}

bool TCustomDBGrid::KeyF2()
{
    ShowEditor();
    return true;
}

bool TCustomDBGrid::KeyInsert(TDataSet& ds, TShiftState shift)
{
    // Ctrl+Insert starts no new row, though the key still counts as used. The pending cell is
    // written first because Insert leaves the present record.
    if (!shift.Contains(ssCtrl) && CanAppend()) {
        UpdateData();
        ds.Insert();
    }
    return true;
}

bool TCustomDBGrid::KeyDelete(TDataSet& ds, TShiftState shift)
{
    // Ctrl+Delete deletes the row (or the selected rows); a plain Delete is
    // the editor's.
    if (!shift.Contains(ssCtrl) || ds.IsEmpty() || m_readOnly || !ds.CanModify())
        return false;
    // Without marked rows, Ctrl+Delete works on the current record even with dgMultiSelect.
    bool selection = m_options.Contains(dgMultiSelect) && m_selectedRows.Count() > 0;
    // Any answer but OK deletes nothing, but the key has been used.
    if (m_options.Contains(dgConfirmDelete)
        && MessageDlg(selection ? "Delete all selected records?" : "Delete record?", mtConfirmation,
               {mbOK, mbCancel}, 0) != mrOk)
        return true;
    HideEditor();
    if (selection)
        m_selectedRows.Delete();
    else
        ds.Delete();
    return true;
}

void TCustomDBGrid::KeyPress(char& key)
{
    // Control characters (Enter, Escape) were handled as keys; the base
    // would open the editor on Enter again.
    if (static_cast<unsigned char>(key) < ' ') {
        TCustomControl::KeyPress(key);
        return;
    }
    // Typing starts the editor with the character in place of the text.
    inherited::KeyPress(key);
    // A column edited by a control of the form's own takes the key that
    // showed it, as the cell editor takes its first key: it is not lost.
    if (key != 0 && m_customEditor && m_customEditor->Visible() && m_customEditor->Focused()) {
        m_customEditor->Perform(WM_CHAR, static_cast<unsigned char>(key), 0);
        key = 0;
    }
}

void TCustomDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (!ContainsFocus() && CanFocus())
        SetFocus();
    // The base starts a drag of a column line (and fires OnMouseDown); its
    // moves between cells are refused, the clicks are served here.
    inherited::MouseDown(button, shift, x, y);
    // A press that starts a column drag is not a click on a title or a cell.
    if (button != mbLeft || GridState() == gsColSizing)
        return;
    TGridCoord cell = MouseCoord(x, y);
    if (cell.X < 0 || cell.Y < 0)
        return;
    int dataCol = ColumnAt(cell.X);
    if (cell.Y < TitleOffset()) {
        if (dataCol >= 0)
            TitleClick(m_columns->Items(dataCol));
        return;
    }
    TDataSet* ds = m_dataLink->DataSet();
    if (!ds || !m_dataLink->Active())
        return;
    int dataRow = cell.Y - TitleOffset();
    // Worked out before the data set moves, as ActiveRow changes with it. The editor opens only on
    // a click on the cell that was already current; a first click just goes there.
    bool sameCell = dataRow == ActiveRow() && dataCol == m_selectedIndex;
    if (dataRow != ActiveRow()) {
        HideEditor();
        MoveBy(dataRow - ActiveRow());
    }
    // Comes after the move, so Ctrl and Shift act on the row that was clicked and not on the one
    // left.
    if (m_options.Contains(dgMultiSelect)) {
        if (shift.Contains(ssCtrl))
            ToggleCurrentRowSelection();
        else if (!shift.Contains(ssShift))
            m_selectedRows.Clear();
        else
            m_selectedRows.SetCurrentRowSelected(true);
    }
    if (dataCol >= 0) {
        // With dgRowSelect the selected column stays where it is, but OnCellClick still gets the
        // column that was clicked.
        if (dataCol != m_selectedIndex && !m_options.Contains(dgRowSelect))
            SelectColumn(dataCol);
        else if (sameCell && !EditorMode())
            ShowEditor();
        CellClick(m_columns->Items(dataCol));
    }
}

void TCustomDBGrid::DoExit()
{
    // Written first, so that text typed into a new row makes the record modified and keeps it from
    // being cancelled below. With dgCancelOnExit only an untouched new row is taken back.
    UpdateData();
    TDataSet* ds = m_dataLink->DataSet();
    if (m_options.Contains(dgCancelOnExit) && ds && ds->Active() && ds->State() == dsInsert && !ds->Modified() &&
        !EditorModified()) {
        HideEditor();
        ds->Cancel();
    }
    if (!m_options.Contains(dgAlwaysShowEditor))
        HideEditor();
    inherited::DoExit();
    Invalidate();
}

void TCustomDBGrid::WndProc(TMessage& message)
{
    switch (message.Msg) {
    // The highlight depends on whether the grid holds the focus, so both ways need a repaint after
    // the base has handled the message.
    case CM_ENTER:
    case CM_EXIT:
        inherited::WndProc(message);
        Invalidate();
        break;
    case WM_ERASEBKGND:
        // Paint fills the whole client area in the grid's colour first.
        message.Result = 1;
        break;
    default:
        inherited::WndProc(message);
        break;
    }
}


bool TCustomDBGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    // A handler that sets handled replaces the move by one record. The result is true either way,
    // so the wheel message counts as dealt with.
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, shift, mousePos, handled);
    if (!handled)
        MoveBy(1);
    return true;
}

bool TCustomDBGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, shift, mousePos, handled);
    if (!handled)
        MoveBy(-1);
    return true;
}

// ---------------------------------------------------------------------------
// Painting

void TCustomDBGrid::CalcCellColors(TField*, TGridDrawState, bool, TFont*, TBrush*) {}

namespace {
// Gives the left edge of the text, with 2 pixels of margin at the side it leans on. In a cell from
// 0 to 100, a text 30 wide starts at 2 when left, 35 when centred and 68 when right aligned.
int AlignedX(TCanvas* c, const TRect& rect, TAlignment align, const AnsiString& text)
{
    if (align == taRightJustify)
        return rect.Right - c->TextWidth(text) - 2;
    if (align == taCenter)
        return rect.Left + (rect.Width() - c->TextWidth(text)) / 2;
    return rect.Left + 2;
}
} // namespace

void TCustomDBGrid::DefaultDrawDataCell(const TRect& rect, TField* field, TGridDrawState)
{
    TCanvas* c = Canvas();
    AnsiString text = field ? field->DisplayText() : AnsiString();
    c->TextRect(rect, AlignedX(c, rect, field ? field->Alignment() : taLeftJustify, text), rect.Top + 2, text);
}

void TCustomDBGrid::DefaultDrawColumnCell(const TRect& rect, int, TColumn* column, TGridDrawState)
{
    TCanvas* c = Canvas();
    AnsiString text = column ? CellText(column) : AnsiString();
    c->TextRect(rect, AlignedX(c, rect, column ? column->Alignment() : taLeftJustify, text), rect.Top + 2, text);
}

// Reads the record the data set points at. During painting DrawCell has turned it to the painted
// row, so the text is that row's and not the current one's.
AnsiString TCustomDBGrid::CellText(TColumn* column) const
{
    TField* field = column->Field();
    return field ? field->DisplayText() : AnsiString();
}

void TCustomDBGrid::DrawDataCell(const TRect& rect, TField* field, TGridDrawState state)
{
    if (OnDrawDataCell)
        OnDrawDataCell(this, rect, field, state);
}

void TCustomDBGrid::DrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state)
{
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, rect, dataCol, column, state);
}

void TCustomDBGrid::DrawTitleCell(int, TColumn* column, const TRect& rect, TGridDrawState)
{
    TCanvas* c = Canvas();
    AnsiString text = column->Title()->Caption();
    c->TextRect(rect, AlignedX(c, rect, column->Title()->Alignment(), text), rect.Top + 2, text);
}

void TCustomDBGrid::DrawIndicatorCell(int row, const TRect& rect)
{
    TCanvas* c = Canvas();
    c->FillRect(rect);
    if (row != ActiveRow())
        return;
    TDataSet* ds = m_dataLink->DataSet();
    int cx = rect.Left + rect.Width() / 2;
    int cy = rect.Top + rect.Height() / 2;
    c->Font()->SetColor(clBtnText);
    if (ds && ds->State() == dsInsert)
        c->TextRect(rect, rect.Left + 1, rect.Top + 2, "*");
    else if (ds && ds->State() == dsEdit)
        c->TextRect(rect, rect.Left + 1, rect.Top + 2, "I");
    else {
        c->Brush()->SetColor(clBtnText);
        c->Pen()->SetColor(clBtnText);
        c->Polygon({Point(cx - 2, cy - 4), Point(cx + 2, cy), Point(cx - 2, cy + 4)});
    }
}

TGridDrawState TCustomDBGrid::DataCellState(int dataRow, int dataCol, bool rowSelected)
{
    TGridDrawState state;
    bool focused = ContainsFocus();
    bool cellSelected =
        dataRow == ActiveRow() && (dataCol == m_selectedIndex || m_options.Contains(dgRowSelect));
    // Without focus the current cell looks selected only with dgAlwaysShowSelection, whereas a row
    // marked in the multiple selection does so in any case. With dgRowSelect the whole row is
    // selected, but only the selected column also gets gdFocused.
    if ((cellSelected && (focused || m_options.Contains(dgAlwaysShowSelection))) || rowSelected)
        state << gdSelected;
    if (cellSelected && focused && dataCol == m_selectedIndex)
        state << gdFocused;
    return state;
}

void TCustomDBGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState)
{
    // A hidden column is 0 wide: nothing of it shows.
    if (rect.IsEmpty())
        return;
    TCanvas* c = Canvas();
    int dataCol = ColumnAt(col);
    if (row < TitleOffset()) {
        if (dataCol < 0)
            return;
        TColumn* column = m_columns->Items(dataCol);
        c->Brush()->SetColor(column->Title()->Color());
        c->FillRect(rect);
        DrawTitleCell(dataCol, column, rect, {gdFixed});
        return;
    }
    int dataRow = row - TitleOffset();
    TDataSet* ds = m_dataLink->DataSet();
    int recNo = ds && m_dataLink->Active() ? RecordAtRow(dataRow) : -1;
    if (col < IndicatorOffset()) {
        // Rows without a record get no indicator; the row being inserted has number 0 and does.
        if (recNo >= 0)
            DrawIndicatorCell(dataRow, rect);
        return;
    }
    if (dataCol < 0 || recNo < 0) {
        // A row of no record (the one row of an empty data set).
        c->Brush()->SetColor(Color());
        c->FillRect(rect);
        return;
    }
    // Point the fields at the painted row: the buffer of the row being
    // inserted, else the stored row of that number.
    ds->SetActiveRecordOverride(recNo == 0 || recNo == ds->RecNo() ? 0 : recNo);
    // Kept for PaintedRecNo, which drawing code can ask while the row is being painted.
    m_paintedRecNo = recNo;
    // Reads the bookmark only now that the data set points at the painted row; earlier it would be
    // another row's. The row being inserted, number 0, is never taken for a selected one.
    bool rowSelected = m_options.Contains(dgMultiSelect) && recNo > 0 && m_selectedRows.Count() > 0 &&
                       m_selectedRows.IndexOf(ds->GetBookmark());
    TGridDrawState state = DataCellState(dataRow, dataCol, rowSelected);
    TColumn* column = m_columns->Items(dataCol);
    // Set afresh for each cell, since an earlier cell's colours or a handler may have changed the
    // canvas.
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    // The current cell is not highlighted while the editor lies over it, unless its row is marked
    // in the multiple selection.
    bool highlight =
        state.Contains(gdSelected) && (!EditorMode() || rowSelected || dataCol != m_selectedIndex);
    if (highlight) {
        c->Brush()->SetColor(clHighlight);
        c->Font()->SetColor(clHighlightText);
    } else
        c->Brush()->SetColor(column->Color());
    // Called after the standard colours are in place and before any drawing, so an override can
    // replace them for this cell.
    CalcCellColors(column->Field(), state, highlight, c->Font(), c->Brush());
    // The default drawing's text fills the cell with the brush first.
    if (DefaultDrawing())
        DefaultDrawColumnCell(rect, dataCol, column, state);
    // Both handlers run whether or not DefaultDrawing is on, and what they draw comes on top of
    // the default text.
    DrawDataCell(rect, column->Field(), state);
    DrawColumnCell(rect, dataCol, column, state);
}

void TCustomDBGrid::Paint()
{
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    // Brings counts and widths up to date first, so the base does not paint cells by an old
    // layout.
    UpdateLayout();
    // The data rows are each painted with the data set pointed at them.
    TDataSet* ds = m_dataLink->Active() ? m_dataLink->DataSet() : nullptr;
    // Puts back the override found at the start, not simply 0, because painting can happen while
    // another one is in force. As a scope guard it also runs when a drawing handler throws;
    // otherwise the data set would be left pointing at a painted row.
    TScopeExit paintedRowBack([ds, saved = ds ? ds->ActiveRecordOverride() : 0] {
        if (ds)
            ds->SetActiveRecordOverride(saved);
    });
    auto busy = MarkBusy(TBusy::Painting);
    inherited::Paint();
}
