#pragma once
// The grid kit's data-aware combo box and combo dialog.
//
// TwwDBComboBox with MapList set holds items made of a display text, a tab
// and the stored value ("MA:主要\tMA"): it shows the display text of the item
// whose value the field holds, and a choice writes that item's value.
//
//   cbo->Items()->Add(GB("CR:严重") + "\t" + "CR");
//   cbo->SetMapList(true);
//   cbo->SetDataSource(dsBody1);
//   cbo->SetDataField("TB006");
//
// The field's edit mask shapes the edit field as a mask edit's: the user
// types over the positions from the caret, the literals skipped, and the
// text never grows beyond the mask (a date typed over a date replaces it).
//
// TwwDBComboDlg is a data-aware edit with a button at its right that fires
// OnCustomDlg (as Ctrl+Enter does); forms open their look-up windows there.
//
// Put over a cell of a data grid (the grid's column editor), either hands
// Tab and Enter to the grid, which leaves the cell as it does from its own
// editor: the text is written into the field and the next cell is taken.

#include "platform/ui/dbctrls/DBCtrls.h"
#include "platform/ui/stdctrls/Mask.h"

class TwwDBComboBox : public TDBComboBox {
    KW_CLASS(TwwDBComboBox, TDBComboBox)
public:
    static void DeclareProperties(TPropertyRegistrar& r);

    bool MapList() const { return m_mapList; }
    void SetMapList(bool v);
    // With MapList, the display part of the chosen item.
    AnsiString GetText() const override;
    void SetText(const AnsiString& text) override;
    // The mask in force: the field's, taken when its data changes and when
    // the box is entered.
    const AnsiString& EditMask() const { return m_mask.Mask(); }
    // The stored value of the item with that display text, and the display
    // text of the item with that value (the text itself when none matches).
    AnsiString GetComboValue(const AnsiString& display) const;
    AnsiString GetComboDisplay(const AnsiString& value) const;

    void WndProc(TMessage& message) override;
    void DataChange(TObject* sender) override;

protected:
    AnsiString TextOfField(TField* field) const override;
    void WriteField(TField* field) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoEnter() override;

private:
    bool Masked() const { return m_mask.IsMasked() && HasEdit(); }
    // Takes the field's edit mask when it is not the one in force.
    void TakeFieldMask();

    bool m_mapList = false;
    TEditMaskRule m_mask;
};

using TCustomDlgEvent = TNotifyEvent;

class TwwDBComboDlg : public TDBEdit {
    KW_CLASS(TwwDBComboDlg, TDBEdit)
public:
    static void DeclareProperties(TPropertyRegistrar& r);

    // The button at the right of the edit.
    TRect ButtonRect() const;
    // What a press of the button does: OnCustomDlg.
    virtual void DoCustomDlg();

    TCustomDlgEvent OnCustomDlg;

    void WndProc(TMessage& message) override;

protected:
    void KeyDown(WORD& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void Paint() override;
};
