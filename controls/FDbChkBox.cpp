/*
 * Binds a check box to a data field in both directions. DataChange turns the field's value into a
 * box state, and UpdateData turns the state back into a field value. A toggle first asks the link
 * for edit mode and then marks the change, which is written when the link updates the record, at
 * the latest on leaving the box.
 */
#include "controls/FDbChkBox.h"
#include "platform/rtl/ScopeGuards.h"

#include "platform/rtl/SysUtils.h"

namespace {

// The items of a ";"-list, each trimmed of blanks.
std::vector<AnsiString> Items(const AnsiString& list)
{
    // The result has at least one item, an empty one for an empty list, so callers may take
    // front() unchecked. "Y; 1" gives "Y" and "1".
    std::vector<AnsiString> items;
    AnsiString rest = list;
    for (;;) {
        const int at = rest.Pos(";");
        if (at == 0) {
            items.push_back(Trim(rest));
            return items;
        }
        items.push_back(Trim(rest.SubString(1, at - 1)));
        rest = rest.SubString(at + 1, rest.Length());
    }
}

// Only the items are trimmed, not the text, so a field text with outer blanks does not match.
bool Listed(const AnsiString& text, const AnsiString& list)
{
    for (const AnsiString& item : Items(list))
        if (SameText(item, text))
            return true;
    return false;
}

} // namespace

void TFDbCheckBox::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
    SetState(cbUnchecked);
}

void TFDbCheckBox::SetValueChecked(const AnsiString& value)
{
    // The current field text may mean another state under the new list, so the box is read again
    // at once.
    m_valueChecked = value;
    DataChange(this);
}

void TFDbCheckBox::SetValueUnchecked(const AnsiString& value)
{
    m_valueUnchecked = value;
    DataChange(this);
}

void TFDbCheckBox::SetAutoCaption(bool value)
{
    m_autoCaption = value;
    if (value && Field())
        SetCaption(Field()->DisplayLabel());
}

void TFDbCheckBox::Toggle()
{
    // Asked before the state flips, so a refused edit leaves the box showing the field's value.
    if (!DataLink()->Edit())
        return;
    inherited::Toggle();
    DataLink()->Modified();
}

void TFDbCheckBox::DataChange(TObject*)
{
    // The order decides: null comes before the lists, and a text found in both lists counts as
    // checked.
    TField* field = Field();
    if (!field || field->IsNull())
        SetState(cbUnchecked);
    else if (field->DataType() == ftBoolean)
        SetState(field->AsBoolean() ? cbChecked : cbUnchecked);
    else if (Listed(field->Text(), m_valueChecked))
        SetState(cbChecked);
    else if (Listed(field->Text(), m_valueUnchecked))
        SetState(cbUnchecked);
    else
        SetState(cbGrayed);
}

void TFDbCheckBox::UpdateData(TObject*)
{
    TField* field = Field();
    if (!field)
        return;
    // A grayed box writes null, which DataChange later reads as unchecked. Otherwise the first
    // item is written: "Y;1;T" stores "Y", even if the field held "1" before.
    if (State() == cbGrayed)
        field->Clear();
    else if (field->DataType() == ftBoolean)
        field->SetAsBoolean(Checked());
    else
        field->SetText(Items(Checked() ? m_valueChecked : m_valueUnchecked).front());
}

void TFDbCheckBox::KeyPress(char& key)
{
    inherited::KeyPress(key);
    switch (key) {
    case '\b':
    case ' ':
        DataLink()->Edit();
        break;
    case '\x1b':
        // Escape drops the pending change instead of writing it.
        DataLink()->Reset();
        break;
    default:
        break;
    }
}

void TFDbCheckBox::DoExit()
{
    // A write that fails keeps the user in the box.
    TScopeExit keepFocus([this] {
        // Runs when UpdateRecord throws; the inherited exit is then skipped. After a successful
        // write the guard is dismissed first, so an error in the inherited exit does not pull the
        // focus back.
        if (CanFocus())
            SetFocus();
    });
    DataLink()->UpdateRecord();
    keepFocus.Dismiss();
    inherited::DoExit();
}

void TFDbCheckBox::DeclareProperties(TPropertyRegistrar& r)
{
    // The defaults must agree with the members' initial values, such as 1 for AutoCaption, which
    // starts true.
    r.For<TFDbCheckBox>()
        .Class("DataSource", &TFDbCheckBox::DataSource, &TFDbCheckBox::SetDataSource)
        .String("DataField", &TFDbCheckBox::DataField, &TFDbCheckBox::SetDataField)
        .Boolean("ReadOnly", &TFDbCheckBox::ReadOnly, &TFDbCheckBox::SetReadOnly).Default(0)
        .String("ValueChecked", &TFDbCheckBox::ValueChecked, &TFDbCheckBox::SetValueChecked)
        .String("ValueUnchecked", &TFDbCheckBox::ValueUnchecked, &TFDbCheckBox::SetValueUnchecked)
        .Boolean("AutoCaption", &TFDbCheckBox::AutoCaption, &TFDbCheckBox::SetAutoCaption).Default(1);
}
