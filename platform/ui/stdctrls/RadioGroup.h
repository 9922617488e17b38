#pragma once
// TRadioGroup: a group box holding one radio button for each of its Items,
// laid out in Columns; ItemIndex is the checked one.
//
//   rg->Items()->SetText("AND\r\nOR");
//   rg->SetColumns(2);
//   rg->SetItemIndex(0);
//
// The buttons belong to the group: a click on one, an arrow key that moves
// the focus to one, or a new ItemIndex checks it and fires the group's
// OnClick. Keys typed on a button reach the group's key events too.

#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <vector>

class TCustomRadioGroup : public TCustomGroupBox {
    KW_CLASS(TCustomRadioGroup, TCustomGroupBox)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TStrings* Items() const;
    void SetItems(TStrings* items);
    // -1 when no button is checked.
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    int Columns() const { return m_columns; }
    // 1 to 16.
    void SetColumns(int value);
    int ButtonCount() const { return static_cast<int>(m_buttons.size()); }
    TRadioButton* Buttons(int index) const;

protected:
    // Override points
    // Whether the user may change the choice (a data-aware group asks its
    // data link).
    virtual bool CanModify() { return true; }
    void BoundsChanged(int oldWidth, int oldHeight) override;

private:
    friend class TGroupButton;
    void ItemsChanged(TObject* sender);
    void UpdateButtons();
    void ArrangeButtons();
    void ButtonClick(TObject* sender);

    TStringList* m_items = nullptr;
    std::vector<TRadioButton*> m_buttons;
    int m_itemIndex = -1;
    int m_columns = 1;
    bool m_updating = false;
};

class TRadioGroup : public TCustomRadioGroup {
    KW_CLASS(TRadioGroup, TCustomRadioGroup)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};
