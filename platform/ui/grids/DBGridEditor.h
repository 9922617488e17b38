#pragma once
// The data grid's cell editor (DBGrids.h).

#include "platform/ui/grids/DBGridColumns.h"
#include "platform/ui/grids/Grids.h"

class TCustomDBGrid;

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
