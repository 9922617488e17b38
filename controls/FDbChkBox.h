#pragma once
// TFDbCheckBox: the bitmap check box bound to a field, typically a
// one-character "Y"/"N" flag of a document.
//
//   chk->SetDataSource(dsMain);
//   chk->SetDataField("TA020");
//   chk->SetValueChecked("Y;1;T");   // any of these reads as checked; "Y" is written
//
// The field's text is compared, ignoring letter case, with the items of
// ValueChecked and then of ValueUnchecked; any other text shows the box
// grayed, a null field unchecked; a Boolean field is read as itself. A user
// toggle puts the record into edit (when the data set allows it) and the
// field is written when the record is posted or the box is left; a write
// that fails on leaving keeps the focus in the box.

#include "controls/BtChkBox.h"

#include "platform/ui/dbctrls/DBCtrls.h"

class TFDbCheckBox : public TDataAware<TBitCheckBox> {
    KW_CLASS(TFDbCheckBox, TDataAware<TBitCheckBox>)
public:
    void Create(TComponent* owner) override;

    bool ReadOnly() const { return DataLink()->ReadOnly(); }
    void SetReadOnly(bool value) { DataLink()->SetReadOnly(value); }
    const AnsiString& ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const AnsiString& value);
    const AnsiString& ValueUnchecked() const { return m_valueUnchecked; }
    void SetValueUnchecked(const AnsiString& value);
    // Setting it True while there is a field takes the field's display label
    // as the caption.
    bool AutoCaption() const { return m_autoCaption; }
    void SetAutoCaption(bool value);

    // Only when the record can be put into edit.
    void Toggle() override;

    // The link's handlers
    void DataChange(TObject* sender) override;
    void UpdateData(TObject* sender) override;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void KeyPress(char& key) override;
    void DoExit() override;

private:
    AnsiString m_valueChecked = "Y";
    AnsiString m_valueUnchecked = "N";
    bool m_autoCaption = true;
};
