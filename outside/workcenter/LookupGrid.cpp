#include "outside/workcenter/LookupGrid.h"

#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/Messages.h"

#include <algorithm>

namespace workcenter {

namespace {
// A column is as wide as its widest text, within these bounds.
constexpr int kMinColumn = 40;
constexpr int kMaxColumn = 240;
constexpr int kCellPadding = 3;
} // namespace

void TLookupGrid::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 320, 200);
}

void TLookupGrid::SetColumns(std::vector<AnsiString> titles)
{
    m_titles = std::move(titles);
    Invalidate();
}

void TLookupGrid::SetRows(std::vector<std::vector<AnsiString>> rows)
{
    m_rows = std::move(rows);
    m_marked.assign(m_rows.size(), false);
    m_topRow = 0;
    m_row = m_rows.empty() ? -1 : 0;
    Invalidate();
}

void TLookupGrid::SetRow(int row)
{
    if (m_rows.empty())
        return;
    row = std::clamp(row, 0, RowCount() - 1);
    if (row == m_row)
        return;
    m_row = row;
    ScrollIntoView();
    Invalidate();
}

void TLookupGrid::ToggleMark(int row)
{
    m_marked.at(row) = !m_marked.at(row);
    Invalidate();
}

std::vector<int> TLookupGrid::Chosen() const
{
    std::vector<int> chosen;
    for (int i = 0; i < RowCount(); ++i)
        if (m_marked[i])
            chosen.push_back(i);
    if (chosen.empty() && m_row >= 0)
        chosen.push_back(m_row);
    return chosen;
}

int TLookupGrid::VisibleRows() const { return std::max(1, ClientHeight() / kRowHeight - 1); }

int TLookupGrid::RowAt(int y) const
{
    if (y < kRowHeight)
        return -1;
    int row = m_topRow + (y - kRowHeight) / kRowHeight;
    return row < RowCount() ? row : -1;
}

void TLookupGrid::ScrollIntoView()
{
    if (m_row < m_topRow)
        m_topRow = m_row;
    else if (m_row >= m_topRow + VisibleRows())
        m_topRow = m_row - VisibleRows() + 1;
}

int TLookupGrid::ColumnWidth(std::size_t column)
{
    TCanvas* c = Canvas();
    int width = c->TextWidth(column < m_titles.size() ? m_titles[column] : AnsiString());
    for (const auto& row : m_rows)
        if (column < row.size())
            width = std::max(width, c->TextWidth(row[column]));
    return std::clamp(width + 2 * kCellPadding, kMinColumn, kMaxColumn);
}

int TLookupGrid::ColumnsWidth()
{
    Canvas()->Font()->Assign(Font());
    std::size_t columns = m_titles.size();
    for (const auto& row : m_rows)
        columns = std::max(columns, row.size());
    int width = kIndicatorWidth;
    for (std::size_t i = 0; i < columns; ++i)
        width += ColumnWidth(i);
    return width;
}

void TLookupGrid::Paint()
{
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    const int width = ClientWidth();
    std::size_t columns = m_titles.size();
    for (const auto& row : m_rows)
        columns = std::max(columns, row.size());
    std::vector<int> widths;
    for (std::size_t i = 0; i < columns; ++i)
        widths.push_back(ColumnWidth(i));

    auto drawRow = [&](int top, const std::vector<AnsiString>& texts, const AnsiString& indicator, TColor back,
                       TColor fore) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(back);
        c->FillRect(Rect(0, top, width, top + kRowHeight));
        c->Font()->SetColor(fore);
        c->Brush()->SetStyle(bsClear);
        c->TextOut(kCellPadding, top + 2, indicator);
        int x = kIndicatorWidth;
        c->Pen()->SetColor(clBtnShadow);
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const AnsiString text = i < texts.size() ? texts[i] : AnsiString();
            c->TextRect(Rect(x, top, x + widths[i], top + kRowHeight), x + kCellPadding, top + 2, text);
            x += widths[i];
            c->MoveTo(x - 1, top);
            c->LineTo(x - 1, top + kRowHeight);
        }
        c->MoveTo(0, top + kRowHeight - 1);
        c->LineTo(width, top + kRowHeight - 1);
    };

    drawRow(0, m_titles, "", clBtnFace, clWindowText);
    int top = kRowHeight;
    for (int r = m_topRow; r < RowCount() && top < ClientHeight(); ++r, top += kRowHeight) {
        const bool selected = r == m_row;
        drawRow(top, m_rows[r], m_marked[r] ? AnsiString("*") : AnsiString(), selected ? clHighlight : clWindow,
            selected ? clHighlightText : clWindowText);
    }
    if (Focused() && m_row >= m_topRow && m_row < m_topRow + VisibleRows())
        c->DrawFocusRect(Rect(0, kRowHeight * (m_row - m_topRow + 1), width, kRowHeight * (m_row - m_topRow + 2)));
}

unsigned TLookupGrid::DialogCode() { return DLGC_WANTARROWS; }

bool TLookupGrid::Navigate(WORD key)
{
    switch (key) {
    case VK_UP: SetRow(m_row - 1); return true;
    case VK_DOWN: SetRow(m_row + 1); return true;
    case VK_PRIOR: SetRow(m_row - VisibleRows()); return true;
    case VK_NEXT: SetRow(m_row + VisibleRows()); return true;
    case VK_HOME: SetRow(0); return true;
    case VK_END: SetRow(RowCount() - 1); return true;
    default: return false;
    }
}

void TLookupGrid::KeyDown(WORD& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    if (Navigate(key)) {
        key = 0;
    } else if (key == VK_SPACE && m_row >= 0) {
        ToggleMark(m_row);
        key = 0;
    }
}

void TLookupGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    inherited::MouseDown(button, shift, x, y);
    if (CanFocus())
        SetFocus();
    if (int row = RowAt(y); row >= 0)
        SetRow(row);
}

void TLookupGrid::DblClick()
{
    inherited::DblClick();
    if (m_row >= 0)
        DoPick();
}

void TLookupGrid::DoPick()
{
    if (OnPick)
        OnPick(this);
}

} // namespace workcenter
