#pragma once
// TLookupGrid: the rows of a look-up window, a title row over columns of
// texts, one row selected and any rows marked.
//
// The user moves the selection with the arrow, page, Home and End keys or
// the mouse, marks rows with Space (several rows can be chosen at once), and
// picks with a double click (OnPick). The window above it decides what
// picking means.
//
//   grid->SetColumns({"MK001", "MK002"});
//   grid->SetRows({{"E001", GB("张三")}, {"E002", GB("李四")}});
//   grid->OnPick = MakeEvent(this, &TfrmLookup::grdRowsPick);

#include "platform/ui/core/Controls.h"

#include <vector>

namespace workcenter {

class TLookupGrid : public TCustomControl {
    KW_CLASS(TLookupGrid, TCustomControl)
public:
    void Create(TComponent* owner) override;

    void SetColumns(std::vector<AnsiString> titles);
    const std::vector<AnsiString>& Titles() const { return m_titles; }
    // Replaces the rows; the first row is selected, nothing is marked.
    void SetRows(std::vector<std::vector<AnsiString>> rows);
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const std::vector<AnsiString>& Cells(int row) const { return m_rows.at(row); }

    // The selected row, -1 when there are no rows.
    int Row() const { return m_row; }
    void SetRow(int row);
    bool Marked(int row) const { return m_marked.at(row); }
    void ToggleMark(int row);
    // The marked rows in order, or the selected one when none is marked.
    std::vector<int> Chosen() const;

    // Moves the selection for a navigation key (arrows, pages, Home, End);
    // false for any other key.
    bool Navigate(WORD key);

    // The row under a point of the client area, -1 for none.
    int RowAt(int y) const;
    int TopRow() const { return m_topRow; }
    int VisibleRows() const;
    // The pixels the indicator and every column take, each column as wide
    // as its widest text (within bounds).
    int ColumnsWidth();

    static constexpr int kRowHeight = 18;
    static constexpr int kIndicatorWidth = 16;

    // Events
    TNotifyEvent OnPick;

protected:
    void Paint() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    unsigned DialogCode() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;
    virtual void DoPick();

private:
    void ScrollIntoView();
    int ColumnWidth(std::size_t column);

    std::vector<AnsiString> m_titles;
    std::vector<std::vector<AnsiString>> m_rows;
    std::vector<bool> m_marked;
    int m_row = -1;
    int m_topRow = 0;
};

} // namespace workcenter
