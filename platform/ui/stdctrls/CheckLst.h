#pragma once
// TCheckListBox: a list box with a check box in front of each item.
//
//   lst->Items()->Add(GB("品号"));
//   lst->SetChecked(0, true);            // the program's change fires nothing
//   lst->OnClickCheck = MakeEvent(this, &TfrmMain::lstClickCheck);
//
// The user toggles an item by a click on its check box or by the space bar
// on the current item; each toggle fires OnClickCheck. A disabled item
// (ItemEnabled false) is drawn grey and cannot be toggled.

#include "platform/ui/stdctrls/StdCtrls.h"

class TCheckListBox : public TCustomListBox {
    KW_CLASS(TCheckListBox, TCustomListBox)
public:
    bool Checked(int index) const { return State(index) == cbChecked; }
    void SetChecked(int index, bool value) { SetState(index, value ? cbChecked : cbUnchecked); }
    TCheckBoxState State(int index) const;
    void SetState(int index, TCheckBoxState state);
    bool ItemEnabled(int index) const;
    void SetItemEnabled(int index, bool value);
    // The user's toggling passes through grayed.
    bool AllowGrayed() const { return m_allowGrayed; }
    void SetAllowGrayed(bool value) { m_allowGrayed = value; }
    // The width of the check box area in front of each item.
    int CheckWidth() const { return 15; }

    TNotifyEvent OnClickCheck;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    // A toggle of the user happened; fires OnClickCheck.
    virtual void ClickCheck();
    void PaintItemContent(int index, const TRect& rect, TOwnerDrawState state) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyPress(char& key) override;

private:
    // The state after one toggle of the user, then ClickCheck.
    void ToggleClickCheck(int index);

    bool m_allowGrayed = false;
};
