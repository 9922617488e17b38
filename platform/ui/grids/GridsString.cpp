// TDrawGrid and TStringGrid.

#include "platform/ui/grids/Grids.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TDrawGrid

void TDrawGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    // Without a handler TDrawGrid adds nothing of its own to the cell.
    if (OnDrawCell)
        OnDrawCell(this, col, row, rect, state);
}

bool TDrawGrid::SelectCell(int col, int row)
{
    // The answer starts as true, so a grid without a handler lets the cell be selected; a handler
    // refuses by clearing the flag it gets by reference.
    bool can = true;
    if (OnSelectCell)
        OnSelectCell(this, col, row, can);
    return can;
}

AnsiString TDrawGrid::GetEditText(int col, int row)
{
    AnsiString value;
    if (OnGetEditText)
        OnGetEditText(this, col, row, value);
    return value;
}

AnsiString TDrawGrid::GetEditMask(int col, int row)
{
    AnsiString value;
    if (OnGetEditMask)
        OnGetEditMask(this, col, row, value);
    return value;
}

void TDrawGrid::SetEditText(int col, int row, const AnsiString& value)
{
    if (OnSetEditText)
        OnSetEditText(this, col, row, value);
}

void TDrawGrid::TopLeftChanged()
{
    inherited::TopLeftChanged();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

void TDrawGrid::ColumnMoved(int fromIndex, int toIndex)
{
    // The base class goes first, so the handler runs once the base has dealt with the move.
    inherited::ColumnMoved(fromIndex, toIndex);
    if (OnColumnMoved)
        OnColumnMoved(this, fromIndex, toIndex);
}

void TDrawGrid::RowMoved(int fromIndex, int toIndex)
{
    inherited::RowMoved(fromIndex, toIndex);
    if (OnRowMoved)
        OnRowMoved(this, fromIndex, toIndex);
}

void TDrawGrid::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TDrawGrid>()
        .Event("OnDrawCell", &TDrawGrid::OnDrawCell)
        .Event("OnSelectCell", &TDrawGrid::OnSelectCell)
        .Event("OnGetEditText", &TDrawGrid::OnGetEditText)
        .Event("OnGetEditMask", &TDrawGrid::OnGetEditMask)
        .Event("OnSetEditText", &TDrawGrid::OnSetEditText)
        .Event("OnTopLeftChanged", &TDrawGrid::OnTopLeftChanged)
        .Event("OnColumnMoved", &TDrawGrid::OnColumnMoved)
        .Event("OnRowMoved", &TDrawGrid::OnRowMoved);
}

// ---------------------------------------------------------------------------
// The lines of a column or row

namespace detail {

// The list holds no text itself, only the grid and a fixed position in it. After a column move,
// the list for column 1 therefore reads whatever column now stands at 1.
void TStringGridStrings::Create(TStringGrid* grid, bool column, int index)
{
    inherited::Create();
    m_grid = grid;
    m_column = column;
    m_index = index;
}

int TStringGridStrings::Count() const
{
    // A column has one line per row and a row one per column, so the count follows the grid's
    // size.
    return m_column ? m_grid->RowCount() : m_grid->ColCount();
}

AnsiString TStringGridStrings::Get(int index) const
{
    // The line is checked here, so a bad index reaches the list's IndexError before the grid's own
    // range check in At.
    if (index < 0 || index >= Count())
        IndexError(index);
    return m_column ? m_grid->Cells(m_index, index) : m_grid->Cells(index, m_index);
}

void TStringGridStrings::Put(int index, const AnsiString& s)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    if (m_column)
        m_grid->SetCells(m_index, index, s);
    else
        m_grid->SetCells(index, m_index, s);
}

TObject* TStringGridStrings::GetObject(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return m_column ? m_grid->Objects(m_index, index) : m_grid->Objects(index, m_index);
}

void TStringGridStrings::PutObject(int index, TObject* object)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    if (m_column)
        m_grid->SetObjects(m_index, index, object);
    else
        m_grid->SetObjects(index, m_index, object);
}

void TStringGridStrings::Insert(int, const AnsiString&)
{
    // The number of lines is the grid's row or column count, which a single list cannot change.
    throw EInvalidGridOperation("Cannot insert or delete rows from grid");
}

void TStringGridStrings::Delete(int)
{
    throw EInvalidGridOperation("Cannot insert or delete rows from grid");
}

void TStringGridStrings::Clear()
{
    for (int i = 0; i < Count(); ++i) {
        Put(i, AnsiString());
        PutObject(i, nullptr);
    }
    m_added = 0;
}

// Fills existing lines from the top instead of appending. In a column of 10 rows, ten calls after
// a Clear return 0 to 9 and the next returns -1 and writes nothing. Put does not move m_added.
int TStringGridStrings::Add(const AnsiString& s)
{
    if (m_added >= Count())
        return -1;
    Put(m_added, s);
    return m_added++;
}

void TStringGridStrings::Assign(TPersistent* source)
{
    auto* strings = dynamic_cast<TStrings*>(source);
    if (!strings) {
        inherited::Assign(source);
        return;
    }
    // Clearing first leaves the lines beyond a shorter source empty; a longer source is cut at
    // Count().
    Clear();
    for (int i = 0; i < strings->Count() && i < Count(); ++i)
        AddObject(strings->Strings(i), strings->Objects(i));
}

} // namespace detail

// ---------------------------------------------------------------------------
// TStringGrid

void TStringGrid::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Brings m_cells to the counts the base class has set, so that At has cells to index.
    SizeChanged(0, 0);
}

void TStringGrid::Destroy()
{
    // The grid owns the lists that Lines created. Slots never asked for are null, and pointers got
    // from Cols or Rows end here.
    for (auto* list : m_cols)
        if (list)
            list->Free();
    for (auto* list : m_rows)
        if (list)
            list->Free();
    m_cols.clear();
    m_rows.clear();
    inherited::Destroy();
}

// The text and object accessors all go through this check. Storage is row first, then column, the
// reverse of the parameters. The pointer holds only until the cells are next resized or moved.
TStringGrid::Cell* TStringGrid::At(int col, int row)
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        throw EInvalidGridOperation("Grid index out of range");
    return &m_cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

const TStringGrid::Cell* TStringGrid::At(int col, int row) const
{
    return const_cast<TStringGrid*>(this)->At(col, row);
}

AnsiString TStringGrid::Cells(int col, int row) const
{
    return At(col, row)->Text;
}

void TStringGrid::SetCells(int col, int row, const AnsiString& text)
{
    // An equal text returns early, so neither the repaint nor the open editor is touched.
    Cell* cell = At(col, row);
    if (cell->Text == text)
        return;
    cell->Text = text;
    InvalidateCell(col, row);
    // The open editor of that cell shows the new text.
    if (EditorMode() && Col() == col && Row() == row && !InplaceEditor()->Modified())
        InplaceEditor()->SetText(text);
}

TObject* TStringGrid::Objects(int col, int row) const
{
    return At(col, row)->Object;
}

void TStringGrid::SetObjects(int col, int row, TObject* object)
{
    // Only the pointer is stored: the object that was there before is not freed, and nothing is
    // repainted.
    At(col, row)->Object = object;
}

detail::TStringGridStrings* TStringGrid::Lines(std::vector<detail::TStringGridStrings*>& lists, bool column, int index)
{
    if (index < 0 || index >= (column ? ColCount() : RowCount()))
        throw EInvalidGridOperation("Grid index out of range");
    // The vector grows just far enough for this index, with null for the gaps. The slot reference
    // is taken after that, because a resize may move the elements.
    if (lists.size() <= static_cast<std::size_t>(index))
        lists.resize(static_cast<std::size_t>(index) + 1, nullptr);
    auto*& list = lists[static_cast<std::size_t>(index)];
    // A list is made on the first request and kept, so later calls for the same index return the
    // same object.
    if (!list)
        list = New<detail::TStringGridStrings>(this, column, index);
    return list;
}

TStrings* TStringGrid::Cols(int index)
{
    return Lines(m_cols, true, index);
}

TStrings* TStringGrid::Rows(int index)
{
    return Lines(m_rows, false, index);
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    // The text starts 2 pixels in from the cell's corner, and before inherited calls OnDrawCell,
    // so a handler paints over it.
    if (DefaultDrawing())
        Canvas()->TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
    inherited::DrawCell(col, row, rect, state);
}

AnsiString TStringGrid::GetEditText(int col, int row)
{
    // A handler may offer another text; the cell's is the default.
    AnsiString value = Cells(col, row);
    // The event is raised here and not through inherited, which would start the handler with an
    // empty text.
    if (OnGetEditText)
        OnGetEditText(this, col, row, value);
    return value;
}

void TStringGrid::SetEditText(int col, int row, const AnsiString& value)
{
    // The cell is written before inherited raises OnSetEditText, so a handler that reads Cells
    // finds the new text.
    SetCells(col, row, value);
    inherited::SetEditText(col, row, value);
}

void TStringGrid::ColumnMoved(int fromIndex, int toIndex)
{
    for (auto& row : m_cells) {
        // toIndex is the place after the removal: moving 1 to 3 in A B C D E leaves A C D E, then
        // gives A C D B E.
        Cell moved = row[static_cast<std::size_t>(fromIndex)];
        row.erase(row.begin() + fromIndex);
        row.insert(row.begin() + toIndex, moved);
    }
    inherited::ColumnMoved(fromIndex, toIndex);
}

void TStringGrid::RowMoved(int fromIndex, int toIndex)
{
    auto moved = std::move(m_cells[static_cast<std::size_t>(fromIndex)]);
    m_cells.erase(m_cells.begin() + fromIndex);
    m_cells.insert(m_cells.begin() + toIndex, std::move(moved));
    inherited::RowMoved(fromIndex, toIndex);
}

void TStringGrid::SizeChanged(int oldColCount, int oldRowCount)
{
    // Cells inside both the old and new size keep their contents. New rows start without columns,
    // so the loop has to widen them too.
    m_cells.resize(static_cast<std::size_t>(RowCount()));
    for (auto& row : m_cells)
        row.resize(static_cast<std::size_t>(ColCount()));
    // Lists of columns or rows that are gone go with them.
    auto trim = [](std::vector<detail::TStringGridStrings*>& lists, int count) {
        // Works from the end and does nothing if fewer lists than count were ever asked for.
        while (lists.size() > static_cast<std::size_t>(count)) {
            if (lists.back())
                lists.back()->Free();
            lists.pop_back();
        }
    };
    trim(m_cols, ColCount());
    trim(m_rows, RowCount());
    inherited::SizeChanged(oldColCount, oldRowCount);
}
