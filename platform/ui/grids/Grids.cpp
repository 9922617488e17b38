// TCustomGrid: geometry, scrolling, selection, keys, mouse, the cell editor
// and painting.

#include "platform/ui/grids/Grids.h"

#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/stdctrls/StdCtrls_p.h"

#include <algorithm>
#include <cstdint>

// The set type is built once, on the first call, and shared afterwards; DeclareProperties hands it
// to the Options property. The names carry no numbers of their own, so their order here has to
// stay that of the enumerators.
const TTypeInfo* TypeInfoTGridOptions()
{
    static const TTypeInfo* set = MakeSetTypeInfo("TGridOptions",
        MakeEnumTypeInfo("TGridOption", {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine",
            "goRangeSelect", "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving",
            "goEditing", "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"}));
    return set;
}

namespace {

// How near a line the mouse must be to size a column or row.
constexpr int SizingSlack = 2;

// A held scroll arrow or track: the timer, the wait before the first repeat
// and the time between repeats (the platform's bars: five times the
// interval, then the interval of 50 ms).
constexpr unsigned ScrollRepeatTimer = 1;
constexpr int ScrollRepeatInterval = 50;
constexpr int ScrollRepeatDelay = 5 * ScrollRepeatInterval;

// Moves one item and shifts those between by one place, keeping their order. With {a, b, c, d},
// moving 1 to 3 gives {a, c, d, b}, and moving 3 to 1 gives {a, d, b, c}. Both indexes must be
// valid; MoveColumn and MoveRow check them first.
template<typename T>
void MoveItem(std::vector<T>& items, int from, int to)
{
    auto f = items.begin() + from;
    auto t = items.begin() + to;
    if (from < to)
        std::rotate(f, f + 1, t + 1);
    else
        std::rotate(t, f, f + 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and size

void TCustomGrid::Create(TComponent* owner)
{
    inherited::Create(owner);
    // The size lists are filled before SetBounds, because a change of bounds runs through
    // MaxFirst, which reads the size of the last line. The five here matches the defaults given
    // for ColCount and RowCount in DeclareProperties.
    m_colWidths.assign(5, m_defaultColWidth);
    m_rowHeights.assign(5, m_defaultRowHeight);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque, csDoubleClicks});
    SetBounds(Left(), Top(), 320, 120);
}

void TCustomGrid::Destroy()
{
    // The repeat timer is registered for this object, so it has to be stopped while the object
    // still exists.
    StopScrollRepeat();
    inherited::Destroy();
}

// Accepts fixed cells as well as scrolling ones; it guards the bounds of the grid, not whether a
// cell may become current.
void TCustomGrid::CheckCell(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        throw EInvalidGridOperation("Grid index out of range");
}

void TCustomGrid::SetColCount(int count) { SetCount(Axis::Cols, count); }
void TCustomGrid::SetRowCount(int count) { SetCount(Axis::Rows, count); }

// Resizes one axis and then pulls back everything that points into it: the fixed count, the
// current cell, the anchor and the first scrolling line. At least one line remains, so asking for
// 0 or less gives 1.
void TCustomGrid::SetCount(Axis a, int count)
{
    count = std::max(count, 1);
    if (count == Count(a))
        return;
    int oldCols = ColCount();
    int oldRows = RowCount();
    // A reference into the grid, so the assignment below changes the real fixed count. One
    // scrolling line is kept: with 3 fixed columns, a new count of 2 leaves 1 fixed.
    int& fixed = Fixed(a);
    if (fixed >= count)
        fixed = count - 1;
    // An editor whose cell is about to vanish is closed while its column and row are still valid
    // indexes.
    if (EditorMode() && Pick(m_editCell, a) >= count)
        HideEditor();
    // Lines that stay keep their own sizes; added ones get the default size.
    Sizes(a).resize(static_cast<std::size_t>(count), a == Axis::Cols ? m_defaultColWidth : m_defaultRowHeight);
    Pick(m_current, a) = std::clamp(Pick(m_current, a), fixed, count - 1);
    Pick(m_anchor, a) = std::clamp(Pick(m_anchor, a), fixed, count - 1);
    // MaxFirst reads the size list and the fixed count, so this clamp has to follow the changes to
    // both.
    Pick(m_topLeft, a) = std::clamp(Pick(m_topLeft, a), fixed, MaxFirst(a));
    // The hook runs with the new counts already in place and gets the old ones as arguments, so an
    // override can compare the two.
    SizeChanged(oldCols, oldRows);
    Invalidate();
}

// Unlike SetColCount, which adjusts a bad value, this throws on one. At least one column must be
// left to scroll, so with 5 columns 4 is the largest count accepted.
void TCustomGrid::SetFixedCols(int count)
{
    if (count < 0 || count >= ColCount())
        throw EInvalidGridOperation("Fixed column count must be less than column count");
    SetFixed(Axis::Cols, count);
}

void TCustomGrid::SetFixedRows(int count)
{
    if (count < 0 || count >= RowCount())
        throw EInvalidGridOperation("Fixed row count must be less than row count");
    SetFixed(Axis::Rows, count);
}

// The callers have checked that count is below the number of lines. Current cell, anchor and first
// line are pushed out of the newly fixed area, since the rest of the class takes them to be at or
// after the fixed lines.
void TCustomGrid::SetFixed(Axis a, int count)
{
    if (Fixed(a) == count)
        return;
    Fixed(a) = count;
    Pick(m_current, a) = std::max(Pick(m_current, a), count);
    Pick(m_anchor, a) = std::max(Pick(m_anchor, a), count);
    // MaxFirst never returns less than the fixed count, so the bounds of this clamp are in order
    // once the new count is stored.
    Pick(m_topLeft, a) = std::clamp(Pick(m_topLeft, a), count, MaxFirst(a));
    Invalidate();
}

int TCustomGrid::ColWidths(int index) const
{
    if (index < 0 || index >= ColCount())
        throw EInvalidGridOperation("Grid index out of range");
    return m_colWidths[static_cast<std::size_t>(index)];
}

// The getter does the range check and throws on a bad index. A negative width is stored as 0,
// which hides the column together with its grid line, as LineOf then gives 0.
void TCustomGrid::SetColWidths(int index, int width)
{
    if (ColWidths(index) == width)
        return;
    m_colWidths[static_cast<std::size_t>(index)] = std::max(width, 0);
    ColWidthsChanged();
}

int TCustomGrid::RowHeights(int index) const
{
    if (index < 0 || index >= RowCount())
        throw EInvalidGridOperation("Grid index out of range");
    return m_rowHeights[static_cast<std::size_t>(index)];
}

void TCustomGrid::SetRowHeights(int index, int height)
{
    if (RowHeights(index) == height)
        return;
    m_rowHeights[static_cast<std::size_t>(index)] = std::max(height, 0);
    RowHeightsChanged();
}

// Overwrites the width of each existing column, including those set one by one before. Individual
// widths therefore have to be set after the default.
void TCustomGrid::SetDefaultColWidth(int width)
{
    m_defaultColWidth = width;
    m_colWidths.assign(m_colWidths.size(), width);
    ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(int height)
{
    m_defaultRowHeight = height;
    m_rowHeights.assign(m_rowHeights.size(), height);
    RowHeightsChanged();
}

void TCustomGrid::SetGridLineWidth(int width)
{
    if (width == m_gridLineWidth)
        return;
    m_gridLineWidth = std::max(width, 0);
    // The line width adds to both axes, so both hooks are told.
    ColWidthsChanged();
    RowHeightsChanged();
}

// Row selection and a permanent editor exclude each other, and row selection wins. The option is
// taken out before the comparison, so setting the same pair again counts as no change.
void TCustomGrid::SetOptions(TGridOptions options)
{
    if (options.Contains(goRowSelect))
        options >> goAlwaysShowEditor;
    if (options == m_options)
        return;
    m_options = options;
    // CanEditShow reads m_options, so the new set has to be stored before the editor is closed or
    // opened to match it.
    if (!CanEditShow())
        HideEditor();
    else if (m_options.Contains(goAlwaysShowEditor) && ContainsFocus())
        ShowEditor();
    Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle value)
{
    if (value == m_scrollBars)
        return;
    m_scrollBars = value;
    // Passing the present position is not idle: the client area has just changed size, and
    // SetTopLeft clamps to the limits that now hold.
    SetTopLeft(LeftCol(), TopRow());
    Invalidate();
}

// The area left for cells once the bars that show are taken off. The one system metric serves as
// the thickness of both bars. A grid smaller than a bar gives an extent of 0, never a negative
// one.
TRect TCustomGrid::ClientRect() const
{
    bool horz = false;
    bool vert = false;
    ShownBars(horz, vert);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    return Rect(0, 0, std::max(Width() - (vert ? bar : 0), 0), std::max(Height() - (horz ? bar : 0), 0));
}

void TCustomGrid::SetFixedColor(TColor color)
{
    if (color != m_fixedColor) {
        m_fixedColor = color;
        Invalidate();
    }
}

void TCustomGrid::SetDefaultDrawing(bool value)
{
    if (value != m_defaultDrawing) {
        m_defaultDrawing = value;
        Invalidate();
    }
}

// ---------------------------------------------------------------------------
// Geometry

int TCustomGrid::LineOf(Axis a, int index) const
{
    if (SizeOf(a, index) == 0)
        return 0;
    bool line = a == Axis::Cols ? (index < m_fixedCols ? m_options.Contains(goFixedVertLine) : m_options.Contains(goVertLine))
                                : (index < m_fixedRows ? m_options.Contains(goFixedHorzLine) : m_options.Contains(goHorzLine));
    return line ? m_gridLineWidth : 0;
}

// Has no range check, unlike ColWidths and RowHeights; the geometry code calls it with indexes it
// has already bounded.
int TCustomGrid::SizeOf(Axis a, int index) const
{
    return Sizes(a)[static_cast<std::size_t>(index)];
}

int TCustomGrid::FixedExtent(Axis a) const
{
    int extent = 0;
    for (int i = 0; i < Fixed(a); ++i)
        extent += SizeOf(a, i) + LineOf(a, i);
    return extent;
}

// The pixel position where a line begins, or -1 if it does not show. Fixed lines count from the
// edge; scrolling ones follow the fixed extent, starting at the first one shown. With 64 wide
// columns, 1 pixel lines, one fixed column and LeftCol 3, column 4 begins at 65 + 65 = 130 and
// column 2 gives -1.
int TCustomGrid::Start(Axis a, int index) const
{
    if (index < 0 || index >= Count(a))
        return -1;
    int pos = 0;
    if (index < Fixed(a)) {
        for (int i = 0; i < index; ++i)
            pos += SizeOf(a, i) + LineOf(a, i);
        return pos;
    }
    int first = Pick(m_topLeft, a);
    if (index < first)
        return -1;
    pos = FixedExtent(a);
    for (int i = first; i < index; ++i)
        pos += SizeOf(a, i) + LineOf(a, i);
    return pos < ClientExtent(a) ? pos : -1;
}

// Counts the lines from first on that show whole within extent. The grid line after the last one
// may fall outside: rows of 24 with 1 pixel lines fit 4 times into 99, since 3 * 25 + 24 = 99. The
// result is 0 when even the first is too large, so callers that need a page raise it to 1.
int TCustomGrid::Fit(Axis a, int first, int extent) const
{
    int n = 0;
    int pos = 0;
    for (int i = first; i < Count(a); ++i) {
        if (pos + SizeOf(a, i) > extent)
            break;
        pos += SizeOf(a, i) + LineOf(a, i);
        ++n;
    }
    return n;
}

// The largest useful first line; scrolling further would only leave empty space. With 10 rows of
// 24, 1 pixel lines and an extent of 100, the sum runs 24, 49, 74, 99 and then 124, so row 6 is
// the answer. A last line too large for the extent is still returned, and the result is never
// below the fixed count.
int TCustomGrid::MaxFirst(Axis a) const
{
    // The first scrolling line from which every line to the end fits: the
    // lines are added from the end backwards until the next one would not
    // fit (the last line's own grid line is not counted). One pass, as the
    // grid asks for it on every change of its data.
    const int extent = ClientExtent(a) - FixedExtent(a);
    const int last = Count(a) - 1;
    int first = last;
    if (first <= Fixed(a))
        return std::max(first, Fixed(a));
    // The wide type keeps the sum from overflowing when a grid has a great many or very large
    // lines.
    long long used = SizeOf(a, last);
    for (int i = last - 1; i >= Fixed(a); --i) {
        used += SizeOf(a, i) + LineOf(a, i);
        if (used > extent)
            break;
        first = i;
    }
    return first;
}

// The first line that brings index into view with the least scrolling: unchanged if index shows
// whole already, index itself if it lies before the view. A line larger than the view counts as
// shown when it is the first, which is what the 1 in the max is for.
int TCustomGrid::FirstToShow(Axis a, int index) const
{
    int first = Pick(m_topLeft, a);
    if (index < first)
        return index;
    if (index < first + std::max(Fit(a, first, ClientExtent(a) - FixedExtent(a)), 1))
        return first;
    // The index becomes the last one shown whole.
    int extent = ClientExtent(a) - FixedExtent(a);
    first = index;
    // From first - 1 to index there are index - first + 2 lines, and all of them must fit for
    // another step back. With rows of 25 pixels including the line, an extent of 100 and index 7,
    // first goes 7, 6, 5, 4 and stops, as rows 3 to 7 would be five.
    while (first > Fixed(a) && Fit(a, first - 1, extent) >= index - first + 2)
        --first;
    return first;
}

// The line under a pixel position, or -1 past the last one. The edge is carried from the fixed
// lines into the scrolling ones, because the first line shown follows the fixed area directly. A
// line of size 0 does not move the edge, so it is never hit.
int TCustomGrid::IndexAt(Axis a, int pos) const
{
    // A cell reaches to the end of its line.
    int edge = 0;
    for (int i = 0; i < Fixed(a); ++i)
        if (pos < (edge += SizeOf(a, i) + LineOf(a, i)))
            return i;
    for (int i = Pick(m_topLeft, a); i < Count(a); ++i)
        if (pos < (edge += SizeOf(a, i) + LineOf(a, i)))
            return i;
    return -1;
}

// Finds the line whose far edge is near pos, for dragging that edge. A 64 wide column starting at
// 65 with a 1 pixel line is caught from 127 to 132. Where two ranges overlap, the lower index
// wins; lines scrolled out of view are passed over.
int TCustomGrid::SizingLine(Axis a, int pos) const
{
    for (int i = 0; i < Count(a); ++i) {
        int start = Start(a, i);
        if (start < 0)
            continue;
        int end = start + SizeOf(a, i);
        if (pos >= end - SizingSlack && pos <= end + LineOf(a, i) + SizingSlack)
            return i;
    }
    return -1;
}

int TCustomGrid::ColLineWidth(int col) const { return LineOf(Axis::Cols, col); }
int TCustomGrid::RowLineHeight(int row) const { return LineOf(Axis::Rows, row); }
int TCustomGrid::FixedColsWidth() const { return FixedExtent(Axis::Cols); }
int TCustomGrid::FixedRowsHeight() const { return FixedExtent(Axis::Rows); }
int TCustomGrid::ColLeft(int col) const { return Start(Axis::Cols, col); }
int TCustomGrid::RowTop(int row) const { return Start(Axis::Rows, row); }

// Counts the scrolling columns that show whole; fixed ones and one cut off at the right edge are
// left out.
int TCustomGrid::VisibleColCount() const
{
    return Fit(Axis::Cols, LeftCol(), ClientWidth() - FixedColsWidth());
}

int TCustomGrid::VisibleRowCount() const
{
    return Fit(Axis::Rows, TopRow(), ClientHeight() - FixedRowsHeight());
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const
{
    TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

// A point beside the cells in either direction gives the default coordinate instead of half an
// answer, so MouseDown and MouseUp can test a single index to learn whether a cell was hit.
TGridCoord TCustomGrid::MouseCoord(int x, int y) const
{
    TGridCoord cell;
    if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight())
        return cell;
    cell.X = IndexAt(Axis::Cols, x);
    cell.Y = IndexAt(Axis::Rows, y);
    if (cell.X < 0 || cell.Y < 0)
        return {};
    return cell;
}

// The part of the cell inside the client area, without its grid lines. A cell scrolled out of view
// gives an empty rectangle, which SetTopLeft takes as the sign to close the editor.
TRect TCustomGrid::CellRect(int col, int row) const
{
    int left = ColLeft(col);
    int top = RowTop(row);
    if (left < 0 || top < 0)
        return {};
    TRect r;
    IntersectRect(r, Bounds(left, top, ColWidths(col), RowHeights(row)), ClientRect());
    return r;
}

// ---------------------------------------------------------------------------
// Current cell, selection and scrolling

void TCustomGrid::SetCol(int col)
{
    CheckCell(col, Row());
    if (col != Col())
        FocusCell(col, Row(), true);
}

void TCustomGrid::SetRow(int row)
{
    CheckCell(Col(), row);
    if (row != Row())
        FocusCell(Col(), row, true);
}

// The range is not stored but derived from the anchor and the current cell, which may lie in
// either order: anchor (3, 5) and current (1, 2) give columns 1 to 3 and rows 2 to 5. With row
// selection the columns are replaced by all scrolling ones.
TGridRect TCustomGrid::Selection() const
{
    TGridRect r{std::min(m_anchor.X, m_current.X), std::min(m_anchor.Y, m_current.Y),
        std::max(m_anchor.X, m_current.X), std::max(m_anchor.Y, m_current.Y)};
    if (m_options.Contains(goRowSelect)) {
        r.Left = m_fixedCols;
        r.Right = ColCount() - 1;
    }
    return r;
}

// The top left corner becomes the anchor and the bottom right one the current cell. SelectCell is
// not asked here, in contrast to FocusCell.
void TCustomGrid::SetSelection(const TGridRect& selection)
{
    CheckCell(selection.Left, selection.Top);
    CheckCell(selection.Right, selection.Bottom);
    TGridCoord current = selection.BottomRight();
    // A pending edit is committed before anything changes, so an edit refused by an exception
    // leaves the old selection in place.
    if (!(current == m_current))
        UpdateText();
    m_anchor = selection.TopLeft();
    m_current = current;
    ClampInView();
    Invalidate();
}

// The common path for keys, mouse, wheel, SetCol and SetRow. Targets outside the scrolling cells
// are clamped, so callers may pass a row of -3 or one past the end. It returns false if SelectCell
// refuses, and then nothing has moved. With moveAnchor false the anchor stays, which extends the
// range.
bool TCustomGrid::FocusCell(int col, int row, bool moveAnchor, bool show)
{
    col = std::clamp(col, m_fixedCols, ColCount() - 1);
    row = std::clamp(row, m_fixedRows, RowCount() - 1);
    TGridCoord cell{col, row};
    bool moving = !(cell == m_current);
    if (moving) {
        // The edit is committed before the cell is left; a refused edit
        // raises and keeps the cell.
        UpdateText();
        if (!SelectCell(col, row))
            return false;
        if (EditorMode())
            HideEditor();
    }
    // Runs even when the cell is the same, because the anchor may still have to be drawn in to end
    // a range.
    SetCurrent(cell, moveAnchor);
    if (show)
        ClampInView();
    // The old editor was closed above, so the permanent editor is opened again, now over the new
    // cell.
    if (moving && m_options.Contains(goAlwaysShowEditor) && ContainsFocus())
        ShowEditor();
    return true;
}

// Without range selection the anchor follows the cell whatever the caller asked, so Selection
// stays a single cell or row.
void TCustomGrid::SetCurrent(TGridCoord cell, bool moveAnchor)
{
    m_current = cell;
    if (moveAnchor || !m_options.Contains(goRangeSelect))
        m_anchor = cell;
    Invalidate();
}

void TCustomGrid::ClampInView()
{
    SetTopLeft(FirstToShow(Axis::Cols, m_current.X), FirstToShow(Axis::Rows, m_current.Y));
}

void TCustomGrid::SetLeftCol(int col)
{
    SetTopLeft(col, TopRow());
}

void TCustomGrid::SetTopRow(int row)
{
    SetTopLeft(LeftCol(), row);
}

// All scrolling ends here: bars, keys, the setters and resizing. Both values are clamped, so
// callers can pass rough ones such as LeftCol() - 1 or the last line. TopLeftChanged is called for
// a real change only.
void TCustomGrid::SetTopLeft(int col, int row)
{
    col = std::clamp(col, m_fixedCols, std::max(MaxFirst(Axis::Cols), m_fixedCols));
    row = std::clamp(row, m_fixedRows, std::max(MaxFirst(Axis::Rows), m_fixedRows));
    if (col == m_topLeft.X && row == m_topLeft.Y)
        return;
    // Stored before the editor is placed, since CellRect works from the new first lines.
    m_topLeft = {col, row};
    if (EditorMode()) {
        TRect r = CellRect(m_editCell.X, m_editCell.Y);
        // The edited cell has scrolled out of view, so its text is committed and the editor
        // closed; otherwise the editor is carried along with its cell.
        if (r.IsEmpty()) {
            UpdateText();
            HideEditor();
        } else {
            m_editor->Move(r);
        }
    }
    Invalidate();
    TopLeftChanged();
}

// ---------------------------------------------------------------------------
// Override points

void TCustomGrid::DrawCell(int, int, const TRect&, TGridDrawState) {}
bool TCustomGrid::SelectCell(int, int) { return true; }

// The rule for whether an editor may open now; ShowEditor, SetOptions and the key handlers ask it.
// Row selection rules editing out, and the current cell must be a scrolling one.
bool TCustomGrid::CanEditShow()
{
    return m_options.Contains(goEditing) && !m_options.Contains(goRowSelect) && m_current.X >= m_fixedCols
        && m_current.Y >= m_fixedRows;
}

bool TCustomGrid::CanEditModify() { return true; }
bool TCustomGrid::CanEditAcceptKey(char) { return true; }
AnsiString TCustomGrid::GetEditText(int, int) { return {}; }
void TCustomGrid::SetEditText(int, int, const AnsiString&) {}
AnsiString TCustomGrid::GetEditMask(int, int) { return {}; }
TInplaceEdit* TCustomGrid::CreateEditor() { return New<TInplaceEdit>(this); }
bool TCustomGrid::CanSizeLine(TGridState, int) { return true; }
void TCustomGrid::ColumnMoved(int, int) {}
void TCustomGrid::RowMoved(int, int) {}

// Keeps an open editor over its cell when widths change. An override has to call this one, or the
// editor stays at its old place and the grid is not repainted.
void TCustomGrid::ColWidthsChanged()
{
    if (EditorMode())
        m_editor->Move(CellRect(m_editCell.X, m_editCell.Y));
    Invalidate();
}

void TCustomGrid::RowHeightsChanged()
{
    if (EditorMode())
        m_editor->Move(CellRect(m_editCell.X, m_editCell.Y));
    Invalidate();
}

void TCustomGrid::TopLeftChanged() {}
void TCustomGrid::SizeChanged(int, int) {}

// The wheel moves the current cell by one row rather than the view, which follows through
// FocusCell. It reports the message as handled even on the last row.
bool TCustomGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    if (!inherited::DoMouseWheelDown(shift, mousePos) && Row() < RowCount() - 1)
        FocusCell(Col(), Row() + 1, true);
    return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    if (!inherited::DoMouseWheelUp(shift, mousePos) && Row() > m_fixedRows)
        FocusCell(Col(), Row() - 1, true);
    return true;
}

// This and the two below repaint the whole grid; the indexes are not used.
void TCustomGrid::InvalidateCell(int, int) { Invalidate(); }
void TCustomGrid::InvalidateRow(int) { Invalidate(); }
void TCustomGrid::InvalidateCol(int) { Invalidate(); }

void TCustomGrid::InvalidateEditor()
{
    if (EditorMode())
        m_editor->Invalidate();
}

// ---------------------------------------------------------------------------
// Editor

void TCustomGrid::SetEditorMode(bool value)
{
    if (value)
        ShowEditor();
    else {
        UpdateText();
        HideEditor();
    }
}

// Opens the editor over the current cell, or does nothing if one is open or CanEditShow says no.
// The editor is created at the first need and reused after that; its cell, mask and text are
// loaded anew at each opening.
void TCustomGrid::ShowEditor()
{
    if (!CanEditShow() || EditorMode())
        return;
    if (!m_editor) {
        m_editor = CreateEditor();
        m_editor->SetGrid(this, {});
        m_editor->SetParent(this);
    }
    // The cell is remembered on its own, because a commit has to reach the cell that was opened
    // even if the current cell has changed since.
    m_editCell = m_current;
    // Kept so that CancelEdit can put back the text the cell had.
    m_editOriginal = GetEditText(m_editCell.X, m_editCell.Y);
    m_editModifyAsked = false;
    m_editor->SetEditMask(GetEditMask(m_editCell.X, m_editCell.Y));
    m_editor->SetText(m_editOriginal);
    m_editor->SelectAll();
    // Scrolling comes before placing the editor, as CellRect is empty for a cell out of view.
    ClampInView();
    m_editor->Move(CellRect(m_editCell.X, m_editCell.Y));
    KW_ASSERT(EditorMode(), "a shown editor puts the grid in editor mode");
    // While DoEnter runs, the focus is not taken; KeyPress hands it to the editor at the first
    // character.
    if (!m_entering && ContainsFocus() && m_editor->CanFocus())
        m_editor->SetFocus();
}

// Closes the editor without calling UpdateText. Callers that want to keep the text commit it
// first, as FocusCell, SetEditorMode and MoveColumn do.
void TCustomGrid::HideEditor()
{
    if (!EditorMode())
        return;
    // The focus goes back to the grid before the editor disappears.
    if (m_editor->Focused() && CanFocus())
        SetFocus();
    m_editor->Hide();
    KW_ASSERT(!EditorMode(), "a hidden editor takes the grid out of editor mode");
    InvalidateCell(m_editCell.X, m_editCell.Y);
}

// Commits the editor's text through SetEditText if the user changed it. Calling it at any time is
// harmless: with no editor, an unmodified one or a commit already under way it returns at once.
void TCustomGrid::UpdateText()
{
    if (!EditorMode() || m_inUpdateText || !m_editor->Modified())
        return;
    // SetEditText may run code that leads back here, for example by moving the current cell; the
    // flag stops a second commit of the same text.
    TRestore updating(m_inUpdateText, true);
    AnsiString text = m_editor->Text();
    SetEditText(m_editCell.X, m_editCell.Y, text);
    // Reached only if SetEditText did not throw. After a refusal the text still counts as modified
    // and can be corrected and committed again.
    m_editor->SetModified(false);
    m_editOriginal = text;
    m_editModifyAsked = false;
    InvalidateCell(m_editCell.X, m_editCell.Y);
}

// Puts back the text from the opening of the editor or from the last commit, whichever came later.
// A permanent editor stays open with its text selected.
void TCustomGrid::CancelEdit()
{
    if (!EditorMode())
        return;
    m_editor->SetText(m_editOriginal);
    m_editModifyAsked = false;
    if (m_options.Contains(goAlwaysShowEditor))
        m_editor->SelectAll();
    else
        HideEditor();
}

// CanEditModify is asked until it agrees, and the yes then holds until the edit is committed,
// cancelled or opened anew. A no is not remembered, so the next try asks again.
bool TCustomGrid::EditorCanModify()
{
    if (m_editModifyAsked)
        return true;
    m_editModifyAsked = CanEditModify();
    return m_editModifyAsked;
}

// ---------------------------------------------------------------------------
// Moving cells

void TCustomGrid::MoveColumn(int fromIndex, int toIndex)
{
    CheckCell(fromIndex, 0);
    CheckCell(toIndex, 0);
    if (fromIndex == toIndex)
        return;
    // The editor remembers its cell by index, which would name another column after the move. So
    // the text is committed and the editor closed first, and a refused edit stops the move before
    // anything changes.
    UpdateText();
    HideEditor();
    // The widths move before the hook is called, so ColumnMoved already sees the new order.
    MoveItem(m_colWidths, fromIndex, toIndex);
    ColumnMoved(fromIndex, toIndex);
    Invalidate();
}

void TCustomGrid::MoveRow(int fromIndex, int toIndex)
{
    CheckCell(0, fromIndex);
    CheckCell(0, toIndex);
    if (fromIndex == toIndex)
        return;
    UpdateText();
    HideEditor();
    MoveItem(m_rowHeights, fromIndex, toIndex);
    RowMoved(fromIndex, toIndex);
    Invalidate();
}

// Takes the column to the end and cuts the end off, so widths, and whatever an override of
// ColumnMoved keeps, shift along. Deleting column 1 of 5 moves it to 4 and sets the count to 4. In
// a grid of one column nothing happens, since SetColCount does not go below 1.
void TCustomGrid::DeleteColumn(int col)
{
    MoveColumn(col, ColCount() - 1);
    SetColCount(ColCount() - 1);
}

void TCustomGrid::DeleteRow(int row)
{
    MoveRow(row, RowCount() - 1);
    SetRowCount(RowCount() - 1);
}

// ---------------------------------------------------------------------------
// Keys

unsigned TCustomGrid::DialogCode()
{
    unsigned code = DLGC_WANTARROWS;
    if (m_options.Contains(goTabs))
        code |= DLGC_WANTTAB;
    if (m_options.Contains(goEditing))
        code |= DLGC_WANTCHARS;
    return code;
}

void TCustomGrid::KeyDown(WORD& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    // A key set to 0 counts as handled: the inherited handler may have used it up, and this method
    // does the same with the keys it takes.
    if (key == 0)
        return;
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
        KeyMove(key, shift);
        key = 0;
        break;
    case VK_TAB:
        // Tab with Ctrl or Alt is left untouched for others to handle; Shift is let through, as it
        // means going backwards.
        if (m_options.Contains(goTabs) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
            KeyMove(key, shift);
            key = 0;
        }
        break;
    case VK_F2:
        if (!EditorMode() && CanEditShow()) {
            ShowEditor();
            // F2 puts the caret after the text instead of selecting it.
            if (EditorMode()) {
                // ShowEditor has selected the whole text, so typing would replace it; this clears
                // that selection.
                m_editor->SetSelStart(m_editor->Text().Length());
                m_editor->SetSelLength(0);
            }
            key = 0;
        }
        break;
    default:
        break;
    }
}

// Works out a target cell and leaves the limits to FocusCell, so steps past an edge need no check
// here. Shift extends the range for the arrow, page, Home and End keys if range selection is on.
void TCustomGrid::KeyMove(WORD key, TShiftState shift)
{
    bool ctrl = shift.Contains(ssCtrl);
    bool rowSelect = m_options.Contains(goRowSelect);
    int col = m_current.X;
    int row = m_current.Y;
    int page = std::max(VisibleRowCount(), 1);
    switch (key) {
    case VK_UP: --row; break;
    case VK_DOWN: ++row; break;
    case VK_LEFT:
        // With whole rows selected, a column step would show no change, so the arrow scrolls
        // sideways instead.
        if (rowSelect) {
            SetLeftCol(LeftCol() - 1);
            return;
        }
        --col;
        break;
    case VK_RIGHT:
        if (rowSelect) {
            SetLeftCol(LeftCol() + 1);
            return;
        }
        ++col;
        break;
    case VK_PRIOR:
        row -= page;
        // The view moves by the same page as the cell, which keeps the cell's place on the screen.
        // With a page of 4, top row 5 and row 7, Page Up gives top row 1 and row 3.
        SetTopRow(TopRow() - page);
        break;
    case VK_NEXT:
        row += page;
        SetTopRow(TopRow() + page);
        break;
    case VK_HOME:
        col = m_fixedCols;
        if (ctrl || rowSelect)
            row = m_fixedRows;
        break;
    case VK_END:
        col = ColCount() - 1;
        if (ctrl || rowSelect)
            row = RowCount() - 1;
        break;
    case VK_TAB:
        // Along the row, on to the next (previous) row at its end; the last
        // cell (the first) stays.
        if (rowSelect) {
            row += shift.Contains(ssShift) ? -1 : 1;
            break;
        }
        if (shift.Contains(ssShift)) {
            if (--col < m_fixedCols) {
                if (row <= m_fixedRows)
                    return;
                col = ColCount() - 1;
                --row;
            }
        } else if (++col >= ColCount()) {
            if (row >= RowCount() - 1)
                return;
            col = m_fixedCols;
            ++row;
        }
        // Tab passes true for the anchor and skips the common ending, because Shift means
        // backwards here and must not extend the range.
        FocusCell(col, row, true);
        return;
    default:
        return;
    }
    bool extend = shift.Contains(ssShift) && m_options.Contains(goRangeSelect);
    FocusCell(col, row, !extend);
}

// Works in editable grids only. Enter opens the editor, or commits and closes it; with a permanent
// editor it does neither, yet is still used up.
void TCustomGrid::KeyPress(char& key)
{
    inherited::KeyPress(key);
    if (key == 0 || !m_options.Contains(goEditing))
        return;
    // A plain char may be signed, and characters from 128 up would then be negative and fail the
    // comparison with the space below.
    unsigned char c = static_cast<unsigned char>(key);
    if (c == VK_RETURN) {
        if (!m_options.Contains(goAlwaysShowEditor)) {
            if (EditorMode()) {
                UpdateText();
                HideEditor();
            } else {
                ShowEditor();
            }
        }
        key = 0;
        return;
    }
    // Typing opens the editor, and the character replaces the text. An
    // editor opened while the grid took the focus gets it now.
    if (c >= ' ' && CanEditShow() && CanEditAcceptKey(key)) {
        ShowEditor();
        if (EditorMode()) {
            if (!m_editor->Focused() && m_editor->CanFocus())
                m_editor->SetFocus();
            // The text is selected at this point after a fresh opening, so the first character
            // takes its place and the next ones follow it.
            m_editor->Type(key, {});
            key = 0;
        }
    }
}

void TCustomGrid::DoEnter()
{
    inherited::DoEnter();
    // The focus is still on its way here, so the editor opens without it;
    // the first key typed gives it the focus.
    if (m_options.Contains(goAlwaysShowEditor)) {
        TRestore entering(m_entering, true);
        ShowEditor();
    }
    Invalidate();
}

void TCustomGrid::DoExit()
{
    // Leaving the grid commits the edit; the editor stays open over its cell.
    UpdateText();
    inherited::DoExit();
    Invalidate();
}

// ---------------------------------------------------------------------------
// Mouse

void TCustomGrid::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The bars are no part of the client area: the cells hear nothing
        // of a press on them.
        TWMMouse mouse(m);
        if (ScrollBarPress(mouse.XPos(), mouse.YPos())) {
            // The capture keeps moves and the release coming when the mouse leaves the grid, so a
            // drag or repeat cannot be left hanging.
            if (m_thumbDragging || m_repeating)
                SetCaptureControl(this);
            return;
        }
        // Noted before the inherited handling, which may bring the focus here. MouseDown needs to
        // know whether the grid had it before the click.
        m_hadFocus = ContainsFocus();
        break;
    }
    case WM_MOUSEMOVE:
        if (m_repeating) {
            TWMMouse mouse(m);
            // Only the place is recorded; ScrollBarRepeat looks at it on the next tick of the
            // timer.
            m_repeatAt = {mouse.XPos(), mouse.YPos()};
            return;
        }
        if (m_thumbDragging) {
            TWMMouse mouse(m);
            ScrollBarDrag(mouse.XPos(), mouse.YPos());
            return;
        }
        break;
    case WM_LBUTTONUP:
        if (m_repeating) {
            StopScrollRepeat();
            if (GetCaptureControl() == this)
                SetCaptureControl(nullptr);
            return;
        }
        if (m_thumbDragging) {
            if (GetCaptureControl() == this)
                SetCaptureControl(nullptr);
            ScrollBarRelease();
            return;
        }
        break;
    // Drops whatever the mouse had begun. A thumb drag ends without its final scroll, and a column
    // or row being moved stays where it was.
    case WM_CANCELMODE:
        m_gridState = gsNormal;
        m_thumbDragging = false;
        StopScrollRepeat();
        break;
    case WM_TIMER:
        if (m.WParam == ScrollRepeatTimer) {
            ScrollBarRepeat();
            return;
        }
        break;
    case WM_PAINT:
        // The cells are painted first and the bars over them, as cells at the edge are drawn in
        // full width and would otherwise cover the bars.
        inherited::WndProc(m);
        if (auto* canvas = reinterpret_cast<TCanvas*>(m.WParam))
            PaintScrollBars(canvas);
        return;
    default:
        break;
    }
    inherited::WndProc(m);
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && Enabled()) {
        // Sizing is tried before the cell under the mouse, since the zone around a line lies
        // partly over cells. Columns are sized from the fixed rows, rows from the fixed columns.
        int colLine = m_options.Contains(goColSizing) && y < FixedRowsHeight() ? SizingLine(Axis::Cols, x) : -1;
        int rowLine = m_options.Contains(goRowSizing) && x < FixedColsWidth() ? SizingLine(Axis::Rows, y) : -1;
        if (colLine >= 0 && CanSizeLine(gsColSizing, colLine)) {
            m_gridState = gsColSizing;
            m_sizingIndex = colLine;
            // The left edge stays put during the drag, so MouseMove gets the width as x less this
            // value: start 65 and x 165 make 100.
            m_sizingStart = ColLeft(m_sizingIndex);
        } else if (rowLine >= 0 && CanSizeLine(gsRowSizing, rowLine)) {
            m_gridState = gsRowSizing;
            m_sizingIndex = rowLine;
            m_sizingStart = RowTop(m_sizingIndex);
        } else if (TGridCoord cell = MouseCoord(x, y); cell.X >= 0) {
            bool fixedRow = cell.Y < m_fixedRows;
            bool fixedCol = cell.X < m_fixedCols;
            if (fixedRow && !fixedCol && m_options.Contains(goColMoving)) {
                m_gridState = gsColMoving;
                // The same field that holds the sized line holds the line being moved; m_gridState
                // tells which is meant.
                m_sizingIndex = cell.X;
            } else if (fixedCol && !fixedRow && m_options.Contains(goRowMoving)) {
                m_gridState = gsRowMoving;
                m_sizingIndex = cell.Y;
            } else if (!fixedRow && !fixedCol) {
                // Has to be worked out before FocusCell, which makes the clicked cell the current
                // one. The second press of a double click does not count as clicking again.
                bool again = cell == m_current && m_hadFocus && !shift.Contains(ssDouble);
                bool extend = shift.Contains(ssShift) && m_options.Contains(goRangeSelect);
                if (FocusCell(cell.X, cell.Y, !extend)) {
                    m_gridState = gsSelecting;
                    // A click on the current cell of a focused grid opens the editor.
                    if (again && m_options.Contains(goEditing))
                        ShowEditor();
                }
            }
        }
    }
    inherited::MouseDown(button, shift, x, y);
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y)
{
    switch (m_gridState) {
    case gsSelecting:
        if (m_options.Contains(goRangeSelect)) {
            TGridCoord cell = MouseCoord(x, y);
            // Extends the range with the anchor held. Outside the scrolling cells the range stays
            // as it was, and repeated moves within one cell do no work.
            if (cell.X >= m_fixedCols && cell.Y >= m_fixedRows && !(cell == m_current))
                FocusCell(cell.X, cell.Y, false);
        }
        break;
    case gsColSizing:
        // The lower limit of 1 means that dragging cannot hide a column; a width of 0 can come
        // only from code.
        SetColWidths(m_sizingIndex, std::max(x - m_sizingStart, 1));
        break;
    case gsRowSizing:
        SetRowHeights(m_sizingIndex, std::max(y - m_sizingStart, 1));
        break;
    default:
        break;
    }
    inherited::MouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TGridState state = m_gridState;
    // Reset before any move is made, so that an exception from committing an edit does not leave
    // the grid in a dragging state.
    m_gridState = gsNormal;
    if (button == mbLeft) {
        TGridCoord cell = MouseCoord(x, y);
        if (state == gsColMoving) {
            // A column dropped past the right edge goes to the end. Other places without a cell
            // give -1, which, like a fixed column, fails the test below and cancels the move.
            int to = cell.X >= 0 ? cell.X : (x >= ClientWidth() ? ColCount() - 1 : -1);
            if (to >= m_fixedCols)
                MoveColumn(m_sizingIndex, to);
        } else if (state == gsRowMoving) {
            int to = cell.Y >= 0 ? cell.Y : (y >= ClientHeight() ? RowCount() - 1 : -1);
            if (to >= m_fixedRows)
                MoveRow(m_sizingIndex, to);
        }
    }
    inherited::MouseUp(button, shift, x, y);
}

void TCustomGrid::BoundsChanged(int oldWidth, int oldHeight)
{
    inherited::BoundsChanged(oldWidth, oldHeight);
    // A larger grid may show more from the left or top.
    SetTopLeft(std::min(LeftCol(), MaxFirst(Axis::Cols)), std::min(TopRow(), MaxFirst(Axis::Rows)));
}

// ---------------------------------------------------------------------------
// Scroll bars

TCustomGrid::TScrollInfo TCustomGrid::GetScrollInfo(TScrollBarKind kind) const
{
    const Axis a = kind == sbHorizontal ? Axis::Cols : Axis::Rows;
    const int first = Pick(m_topLeft, a);
    TScrollInfo info;
    info.Count = Count(a) - Fixed(a);
    info.Position = first - Fixed(a);
    info.Page = std::max(Fit(a, first, ClientExtent(a) - FixedExtent(a)), 1);
    return info;
}

bool TCustomGrid::NeedsScrollBar(TScrollBarKind kind, int extent) const
{
    // As MaxFirst counts: the last line's own grid line may fall outside.
    const Axis a = kind == sbHorizontal ? Axis::Cols : Axis::Rows;
    const int count = Count(a);
    // Starts below zero by the last grid line, which cancels out when that line is added. Five
    // rows of 24 with 1 pixel lines come to 124 and need no bar in an extent of 124.
    long long total = count > 0 ? -LineOf(a, count - 1) : 0;
    // Catches an extent below zero, which arises when the other bar is thicker than the grid is
    // large.
    if (total > extent)
        return true;
    // Asked at every look at the client area: the sizes only add up, so
    // the first that passes the extent answers.
    for (int i = 0; i < count; ++i) {
        total += SizeOf(a, i) + LineOf(a, i);
        if (total > extent)
            return true;
    }
    return false;
}

// Turns a bar action into a new first line; pos matters only for scTrack and scPosition and counts
// from the first scrolling line. Results out of range are left to SetTopLeft, so scBottom can
// simply name the last line.
void TCustomGrid::ModifyScrollBar(TScrollBarKind kind, TScrollCode code, int pos)
{
    const Axis a = kind == sbHorizontal ? Axis::Cols : Axis::Rows;
    const TScrollInfo info = GetScrollInfo(kind);
    int first = Pick(m_topLeft, a);
    switch (code) {
    case scLineUp: --first; break;
    case scLineDown: ++first; break;
    case scPageUp: first -= info.Page; break;
    case scPageDown: first += info.Page; break;
    case scTop: first = Fixed(a); break;
    case scBottom: first = Count(a) - 1; break;
    case scTrack:
        // Without this option the view stays still during the drag, and scPosition moves it on
        // release.
        if (!m_options.Contains(goThumbTracking))
            return;
        first = Fixed(a) + pos;
        break;
    case scPosition: first = Fixed(a) + pos; break;
    case scEndScroll: return;
    }
    if (kind == sbHorizontal)
        SetLeftCol(first);
    else
        SetTopRow(first);
}

// Decides which bars show. It must use Width and Height, not the client size, because ClientRect
// calls it in turn.
void TCustomGrid::ShownBars(bool& horz, bool& vert) const
{
    const bool mayHorz = m_scrollBars == ssHorizontal || m_scrollBars == ssBoth;
    const bool mayVert = m_scrollBars == ssVertical || m_scrollBars == ssBoth;
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // A bar that shows narrows the other axis, which may need its bar then.
    horz = vert = false;
    // The second pass catches the knock-on effect. Say rows need 110 of a height of 120 and the
    // columns are too wide: the first pass shows the horizontal bar alone. With a bar of 16, 104
    // remain for the rows, so the second pass adds the vertical one.
    for (int pass = 0; pass < 2; ++pass) {
        vert = mayVert && NeedsScrollBar(sbVertical, Height() - (horz ? bar : 0));
        horz = mayHorz && NeedsScrollBar(sbHorizontal, Width() - (vert ? bar : 0));
    }
}

// Where a bar lies in the grid, or an empty rectangle if it does not show. When both show, each
// stops short of the corner they would share.
TRect TCustomGrid::BarRect(TScrollBarKind kind) const
{
    bool horz = false;
    bool vert = false;
    ShownBars(horz, vert);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    if (kind == sbHorizontal)
        return horz ? Rect(0, Height() - bar, Width() - (vert ? bar : 0), Height()) : TRect{};
    return vert ? Rect(Width() - bar, 0, Width(), Height() - (horz ? bar : 0)) : TRect{};
}

detail::TScrollBarParts TCustomGrid::BarParts(TScrollBarKind kind) const
{
    const TScrollInfo info = GetScrollInfo(kind);
    detail::TScrollBarParts p = detail::ScrollBarParts(BarRect(kind), kind, info.Position, info.Page, info.Count);
    // During a drag the thumb follows the mouse pixel by pixel instead of jumping between the
    // positions of whole lines, and the clamp holds it between the arrows.
    if (m_thumbDragging && m_thumbKind == kind)
        p.ThumbStart = std::clamp(m_thumbAt, p.Arrow, p.Arrow + p.Track - p.ThumbLength);
    return p;
}

// Finds the bar and part under a point and gives the part as a scroll code, with scTrack standing
// for the thumb. If it returns false, kind and code are left as they were.
bool TCustomGrid::BarPartAt(int x, int y, TScrollBarKind& kind, TScrollCode& code) const
{
    for (TScrollBarKind k : {sbHorizontal, sbVertical}) {
        const TRect r = BarRect(k);
        if (!r.Contains({x, y}))
            continue;
        kind = k;
        // The parts are measured along the bar from its own start, so the point is made relative
        // to it.
        switch (detail::ScrollBarPartAt(BarParts(k), k == sbHorizontal ? x - r.Left : y - r.Top)) {
        case detail::TScrollBarPart::LineUp: code = scLineUp; break;
        case detail::TScrollBarPart::LineDown: code = scLineDown; break;
        case detail::TScrollBarPart::PageUp: code = scPageUp; break;
        case detail::TScrollBarPart::PageDown: code = scPageDown; break;
        case detail::TScrollBarPart::Thumb: code = scTrack; break;
        }
        return true;
    }
    return false;
}

bool TCustomGrid::ScrollBarPress(int x, int y)
{
    TScrollBarKind kind = sbHorizontal;
    TScrollCode code = scTrack;
    if (!BarPartAt(x, y, kind, code))
        return false;
    if (code == scTrack) {
        const TRect r = BarRect(kind);
        // Read before m_thumbDragging is set; from then on BarParts takes the start from
        // m_thumbAt, which still holds the value of an earlier drag.
        const int start = BarParts(kind).ThumbStart;
        m_thumbDragging = true;
        m_thumbKind = kind;
        m_thumbAt = start;
        // The distance from the thumb's start to the mouse. A press at 46 on a thumb starting at
        // 40 gives 6, so a move to 60 puts the start at 54 and the thumb does not jump.
        m_thumbGrip = (kind == sbHorizontal ? x - r.Left : y - r.Top) - start;
    } else {
        // The first step is made at once; the timer then waits the longer delay before repeating
        // it.
        ModifyScrollBar(kind, code, 0);
        m_repeating = true;
        m_repeatKind = kind;
        m_repeatCode = code;
        m_repeatAt = {x, y};
        WindowBackend().StartTimer(this, ScrollRepeatTimer, ScrollRepeatDelay);
    }
    Invalidate();
    return true;
}

void TCustomGrid::ScrollBarRepeat()
{
    if (!m_repeating)
        return;
    // From the first repeat on, at the shorter interval.
    WindowBackend().StartTimer(this, ScrollRepeatTimer, ScrollRepeatInterval);
    TScrollBarKind kind = sbHorizontal;
    TScrollCode code = scTrack;
    // Scrolls only while the mouse is over the part that was pressed. Paging therefore stops when
    // the thumb arrives under the mouse. The timer runs on, so scrolling resumes if the mouse
    // comes back to the part.
    if (!BarPartAt(m_repeatAt.X, m_repeatAt.Y, kind, code) || kind != m_repeatKind || code != m_repeatCode)
        return;
    ModifyScrollBar(kind, code, 0);
    Invalidate();
}

// Can be called at any time, as WM_CANCELMODE and Destroy do; the timer is touched only if a
// repeat is running.
void TCustomGrid::StopScrollRepeat()
{
    if (!m_repeating)
        return;
    m_repeating = false;
    WindowBackend().StopTimer(this, ScrollRepeatTimer);
}

void TCustomGrid::ScrollBarDrag(int x, int y)
{
    const TRect r = BarRect(m_thumbKind);
    // Set before ThumbPosition is asked, which reads it through BarParts. The value may lie
    // outside the track, as BarParts clamps it.
    m_thumbAt = (m_thumbKind == sbHorizontal ? x - r.Left : y - r.Top) - m_thumbGrip;
    ModifyScrollBar(m_thumbKind, scTrack, ThumbPosition());
    Invalidate();
}

// Turns the thumb's place into a line position, rounded to the nearest. With 60 pixels of room, 9
// lines and a page of 4 there are 5 steps, so a thumb 30 pixels along gives (30 * 5 + 30) / 60 =
// 3. The room is at least 1, which avoids a division by zero when the thumb fills the track.
int TCustomGrid::ThumbPosition() const
{
    const detail::TScrollBarParts p = BarParts(m_thumbKind);
    const TScrollInfo info = GetScrollInfo(m_thumbKind);
    const int room = std::max(p.Track - p.ThumbLength, 1);
    return ((p.ThumbStart - p.Arrow) * std::max(info.Count - info.Page, 0) + room / 2) / room;
}

void TCustomGrid::ScrollBarRelease()
{
    // Has to be read while the drag flag is still set; without it BarParts gives the thumb's place
    // for the present scroll position, and the drag would be lost.
    const int pos = ThumbPosition();
    m_thumbDragging = false;
    ModifyScrollBar(m_thumbKind, scPosition, pos);
    Invalidate();
}

void TCustomGrid::PaintScrollBars(TCanvas* c)
{
    bool horz = false;
    bool vert = false;
    ShownBars(horz, vert);
    if (!horz && !vert)
        return;
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    c->Brush()->SetStyle(bsSolid);
    // With both bars showing, the corner belongs to neither and is filled separately.
    if (horz && vert) {
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(Rect(Width() - bar, Height() - bar, Width(), Height()));
    }
    for (TScrollBarKind kind : {sbHorizontal, sbVertical})
        if (const TRect r = BarRect(kind); !r.IsEmpty())
            detail::DrawScrollBar(c, r, kind, BarParts(kind));
}

// ---------------------------------------------------------------------------
// Painting

TGridDrawState TCustomGrid::CellState(int col, int row) const
{
    if (col < m_fixedCols || row < m_fixedRows)
        return {gdFixed};
    TGridDrawState state;
    bool rowSelect = m_options.Contains(goRowSelect);
    bool current = col == m_current.X && row == m_current.Y;
    bool focused = const_cast<TCustomGrid*>(this)->ContainsFocus();
    if (current && focused)
        state << gdFocused;
    bool selected = Selection().Contains(col, row);
    // The focused cell inside a range is left unselected so that it stands out, unless
    // goDrawFocusSelected asks otherwise or whole rows are selected.
    if (selected && !(current && focused && !rowSelect && !m_options.Contains(goDrawFocusSelected)))
        state << gdSelected;
    return state;
}

// Prepares font and brush for the cell's state, then lets DrawCell paint. With default drawing
// off, the colours are still set, but background, bevel and focus rectangle are left to DrawCell.
void TCustomGrid::PaintCell(int col, int row, const TRect& rect)
{
    TCanvas* c = Canvas();
    TGridDrawState state = CellState(col, row);
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    if (state.Contains(gdFixed))
        c->Brush()->SetColor(m_fixedColor);
    else if (state.Contains(gdSelected)) {
        c->Brush()->SetColor(clHighlight);
        c->Font()->SetColor(clHighlightText);
    } else
        c->Brush()->SetColor(Color());
    if (m_defaultDrawing)
        c->FillRect(rect);
    DrawCell(col, row, rect, state);
    if (!m_defaultDrawing)
        return;
    // Drawn after DrawCell so that the cell's content does not cover it. The focus rectangle is
    // left out for whole rows and for the cell under the open editor.
    if (state.Contains(gdFixed)) {
        // The raised look of title cells.
        DrawBevel(c, rect);
    } else if (state.Contains(gdFocused) && !m_options.Contains(goRowSelect)
        && !(EditorMode() && m_editCell.X == col && m_editCell.Y == row)) {
        c->DrawFocusRect(rect);
    }
}

// Draws the lines to the right of and below a cell, outside rect. The vertical one reaches down
// through the corner and the horizontal one stops at the cell's edge, so the corner is filled
// once.
void TCustomGrid::PaintLines(int col, int row, const TRect& rect)
{
    TCanvas* c = Canvas();
    bool fixed = col < m_fixedCols || row < m_fixedRows;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(fixed ? clBlack : clSilver);
    int lw = ColLineWidth(col);
    int lh = RowLineHeight(row);
    if (lw > 0)
        c->FillRect(Rect(rect.Right, rect.Top, rect.Right + lw, rect.Bottom + lh));
    if (lh > 0)
        c->FillRect(Rect(rect.Left, rect.Bottom, rect.Right, rect.Bottom + lh));
}

void TCustomGrid::Paint()
{
    // Only the cells that show are drawn: the fixed ones and the scrolling
    // ones from TopRow and LeftCol to the edge of the client area.
    std::vector<int> cols;
    for (int col = 0; col < m_fixedCols; ++col)
        cols.push_back(col);
    int x = FixedColsWidth();
    // Runs while the start of a column is still inside the client area, so one cut off at the edge
    // is included, which VisibleColCount would not count.
    for (int col = LeftCol(); col < ColCount() && x < ClientWidth(); ++col) {
        cols.push_back(col);
        x += ColWidths(col) + ColLineWidth(col);
    }
    std::vector<int> rows;
    for (int row = 0; row < m_fixedRows; ++row)
        rows.push_back(row);
    int y = FixedRowsHeight();
    for (int row = TopRow(); row < RowCount() && y < ClientHeight(); ++row) {
        rows.push_back(row);
        y += RowHeights(row) + RowLineHeight(row);
    }
    int top = 0;
    for (int row : rows) {
        int left = 0;
        for (int col : cols) {
            // Positions come from adding up the listed cells alone; scrolled out ones are not in
            // the lists, so the first scrolling cell lands right after the fixed ones. Unlike
            // CellRect, this rectangle is not clipped.
            TRect rect = Bounds(left, top, ColWidths(col), RowHeights(row));
            PaintCell(col, row, rect);
            PaintLines(col, row, rect);
            left += ColWidths(col) + ColLineWidth(col);
        }
        top += RowHeights(row) + RowLineHeight(row);
    }
}

// ---------------------------------------------------------------------------
// Published properties

void TCustomGrid::DeclareProperties(TPropertyRegistrar& r)
{
    // The counts stand before the fixed counts: SetFixedCols and SetFixedRows throw unless the
    // value is below the present count, so values applied in this order are checked against the
    // right size. The defaults for both counts have to agree with what Create sets up.
    r.For<TCustomGrid>()
        .Integer("ColCount", &TCustomGrid::ColCount, &TCustomGrid::SetColCount).Default(5)
        .Integer("RowCount", &TCustomGrid::RowCount, &TCustomGrid::SetRowCount).Default(5)
        .Integer("FixedCols", &TCustomGrid::FixedCols, &TCustomGrid::SetFixedCols).Default(1)
        .Integer("FixedRows", &TCustomGrid::FixedRows, &TCustomGrid::SetFixedRows).Default(1)
        .Integer("DefaultColWidth", &TCustomGrid::DefaultColWidth, &TCustomGrid::SetDefaultColWidth).Default(64)
        .Integer("DefaultRowHeight", &TCustomGrid::DefaultRowHeight, &TCustomGrid::SetDefaultRowHeight).Default(24)
        .Integer("GridLineWidth", &TCustomGrid::GridLineWidth, &TCustomGrid::SetGridLineWidth).Default(1)
        .Set("Options", TypeInfoTGridOptions(), &TCustomGrid::Options, &TCustomGrid::SetOptions)
        .Enum("ScrollBars", TypeInfoTScrollStyle(), &TCustomGrid::ScrollBars, &TCustomGrid::SetScrollBars).Default(ssBoth)
        .Integer("FixedColor", &TCustomGrid::FixedColor, &TCustomGrid::SetFixedColor)
        .Boolean("DefaultDrawing", &TCustomGrid::DefaultDrawing, &TCustomGrid::SetDefaultDrawing).Default(1);
}
