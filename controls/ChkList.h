#pragma once
// TFCheckListBox: an owner-drawn list box whose items each carry a check
// mark drawn from the WingDings symbol font (the query dialog's field
// lists).
//
//   lst->Items()->Add(GB("品号"));
//   lst->SetChecked(0, true);        // redraws the item and fires OnCheck
//
// A left click on an item's mark or the space bar on the current item
// toggles it; a click on the text only selects.

#include "platform/ui/stdctrls/StdCtrls.h"

#include <vector>

// The check flag of one item, kept as the item's associated object.
class TCheck : public TObject {
    KW_CLASS(TCheck, TObject)
public:
    void Create() {}
    bool Checked = false;
};

using TCheckEvent = TEvent<void(TObject* Sender, int Index)>;

class TFCheckListBox : public TCustomListBox {
    KW_CLASS(TFCheckListBox, TCustomListBox)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    bool GetChecked(int index);
    // Sets the flag (when it differs), draws the item again at once and
    // fires OnCheck in every case.
    void SetChecked(int index, bool value);
    void Toggle(int index) { SetChecked(index, !GetChecked(index)); }

    // 1 to 4: a pair of marks; 0 or less: no marks.
    int CheckStyle() const { return m_checkStyle; }
    void SetCheckStyle(int value);
    // Never more than the item height.
    int BoxSize() const { return m_boxSize; }
    void SetBoxSize(int value);
    TColor BarColor() const { return m_barColor; }
    void SetBarColor(TColor value);

    TCheckEvent OnCheck;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    virtual void DoCheck(int index);
    void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, TShiftState shift) override;

private:
    TRect MarkRect(const TRect& item) const;
    TCheck* CheckOf(int index);

    int m_checkStyle = 1;
    int m_boxSize = 18;
    TColor m_barColor = clActiveCaption;
    // Every flag object this list made, freed with it: items only point at
    // them, so a deleted item's flag is still freed.
    std::vector<TCheck*> m_checks;
};
