/*
 * Implements a combo box that can map display texts to stored values and follow the field's edit
 * mask, and an edit with a dialog button. When the data changes, the combo first takes over the
 * field's mask, then shows the text found for the field's value; on writing, the displayed text is
 * turned back into the value. Over a grid cell, both controls claim Tab and Enter in WndProc and
 * pass them to the grid in KeyDown.
 */
#include "platform/ui/gridkit/wwdbcomb.h"

#include "platform/ui/core/Messages.h"
#include "platform/ui/grids/DBGrids.h"

namespace {

// The grid whose cell the control edits; nullptr elsewhere.
TCustomDBGrid* CellGrid(TWinControl* editor) { return dynamic_cast<TCustomDBGrid*>(editor->Parent()); }

// Shift is let through, so Shift+Tab leaves the cell too; Ctrl is not, which keeps Ctrl+Enter for
// the dialog button.
bool LeavesCell(WORD key, TShiftState shift)
{
    return (key == VK_TAB || key == VK_RETURN) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
}

// The grid takes the key as it takes it from its own editor. Its focus
// first: leaving the control writes the control's text into the field.
void HandToGrid(TWinControl* editor, WORD& key, TShiftState shift)
{
    // The callers have checked that the parent is a grid; the result is used here without a test.
    TCustomDBGrid* grid = CellGrid(editor);
    // Clearing the key marks it as handled for the editor, so its value is kept for the grid's
    // message.
    const WORD k = key;
    key = 0;
    if (grid->CanFocus())
        grid->SetFocus();
    TMessage m{WM_KEYDOWN, k, TWMKey::MakeKeyData(shift), 0};
    grid->WndProc(m);
}

// The display part and the value part of a mapped item.
AnsiString DisplayPart(const AnsiString& item)
{
    // Positions count from 1 and 0 means no tab: in AB, tab, C the tab is at 3, the display part
    // is the first 2 characters and the value is the 1 from position 4. An item without a tab is
    // both its own display text and its value.
    int tab = item.Pos("\t");
    return tab == 0 ? item : item.SubString(1, tab - 1);
}
AnsiString ValuePart(const AnsiString& item)
{
    int tab = item.Pos("\t");
    return tab == 0 ? item : item.SubString(tab + 1, item.Length() - tab);
}
} // namespace

// ---------------------------------------------------------------------------
// TwwDBComboBox

void TwwDBComboBox::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TwwDBComboBox>().Boolean("MapList", &TwwDBComboBox::MapList, &TwwDBComboBox::SetMapList).Default(0);
}

void TwwDBComboBox::SetMapList(bool v)
{
    // Reading the field again redoes the shown text under the new setting.
    m_mapList = v;
    DataChange(this);
}

AnsiString TwwDBComboBox::GetText() const
{
    // Under a mask the text comes from the edit buffer and MapList plays no part; otherwise the
    // inherited text may be a whole item, whose value part is cut off here.
    if (Masked())
        return m_mask.TextOf(m_buffer.Text());
    AnsiString text = inherited::GetText();
    return m_mapList ? DisplayPart(text) : text;
}

void TwwDBComboBox::SetText(const AnsiString& text)
{
    inherited::SetText(Masked() ? m_mask.Format(text) : text);
}

void TwwDBComboBox::TakeFieldMask()
{
    TField* field = Field();
    AnsiString mask = field ? field->EditMask() : AnsiString();
    // With the mask unchanged, the text being typed is left alone.
    if (mask == m_mask.Mask())
        return;
    // The text must be read under the old mask, before it is replaced, and is then set again so
    // that the new mask formats it.
    AnsiString text = GetText();
    m_mask.SetMask(mask);
    m_buffer.MaxLength = m_mask.Length();
    SetText(text);
}

void TwwDBComboBox::DataChange(TObject* sender)
{
    // The mask comes first, so that the text set for the new data is formatted by the mask that
    // belongs to it.
    TakeFieldMask();
    inherited::DataChange(sender);
}

void TwwDBComboBox::DoEnter()
{
    // A field's mask may be set after its data last changed.
    TakeFieldMask();
    inherited::DoEnter();
}

AnsiString TwwDBComboBox::GetComboValue(const AnsiString& display) const
{
    // The first match wins where items share a display text, and the comparison is exact.
    for (int i = 0; i < Items()->Count(); ++i)
        if (DisplayPart(Items()->Strings(i)) == display)
            return ValuePart(Items()->Strings(i));
    return display;
}

AnsiString TwwDBComboBox::GetComboDisplay(const AnsiString& value) const
{
    for (int i = 0; i < Items()->Count(); ++i)
        if (ValuePart(Items()->Strings(i)) == value)
            return DisplayPart(Items()->Strings(i));
    return value;
}

AnsiString TwwDBComboBox::TextOfField(TField* field) const
{
    if (!m_mapList)
        return field->Text();
    // The whole item, so that the list styles choose it.
    AnsiString value = field->Text();
    for (int i = 0; i < Items()->Count(); ++i)
        if (ValuePart(Items()->Strings(i)) == value)
            return Items()->Strings(i);
    // A value that no item holds is shown as it is.
    return value;
}

void TwwDBComboBox::WndProc(TMessage& message)
{
    // A result of 1 asks for the key to be delivered to the control instead of being used for
    // moving the focus or pressing a default button. An open list keeps Enter and Tab for itself.
    if (message.Msg == CM_WANTSPECIALKEY && CellGrid(this) && !DroppedDown()
        && (message.WParam == VK_TAB || message.WParam == VK_RETURN)) {
        message.Result = 1;
        return;
    }
    inherited::WndProc(message);
}

void TwwDBComboBox::KeyDown(WORD& key, TShiftState shift)
{
    if (LeavesCell(key, shift) && !DroppedDown() && CellGrid(this)) {
        HandToGrid(this, key, shift);
        return;
    }
    if (key != VK_DELETE || !Masked()) {
        inherited::KeyDown(key, shift);
        return;
    }
    // Delete empties positions under a mask; the text keeps its length.
    TWinControl::KeyDown(key, shift);
    // A handler may have used up the key, or the record may refuse to go into edit; the buffer
    // then stays untouched.
    if (key == 0 || !DataLink()->Edit())
        return;
    if (m_mask.Delete(m_buffer))
        EditKey(detail::TEditKeyResult::Changed);
    else
        Invalidate();
}

void TwwDBComboBox::KeyPress(char& key)
{
    // A plain char may be signed, and code-page bytes from 0x80 up would then compare as less than
    // a space.
    auto u = static_cast<unsigned char>(key);
    if (!Masked() || u == 3) {
        inherited::KeyPress(key);
        return;
    }
    // The record goes into edit for a typed character, as in the plain
    // box; then the box's own key handlers, then the mask types it.
    if (u >= ' ' && !DataLink()->Edit())
        key = 0;
    TWinControl::KeyPress(key);
    if (key == 0)
        return;
    if (m_mask.Type(m_buffer, key))
        EditKey(detail::TEditKeyResult::Changed);
    else
        Invalidate();
}

void TwwDBComboBox::WriteField(TField* field)
{
    if (!m_mapList) {
        inherited::WriteField(field);
        return;
    }
    int i = ItemIndex();
    // The chosen item counts only while the text still matches it. With items A for 1 and A for 2,
    // choosing the second stores 2, where a search by text would find 1; text that matches no item
    // is stored as typed.
    if (i >= 0 && i < Items()->Count() && DisplayPart(Items()->Strings(i)) == GetText())
        field->SetText(ValuePart(Items()->Strings(i)));
    else
        field->SetText(GetComboValue(GetText()));
}

// ---------------------------------------------------------------------------
// TwwDBComboDlg

void TwwDBComboDlg::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TwwDBComboDlg>().Event("OnCustomDlg", &TwwDBComboDlg::OnCustomDlg);
}

TRect TwwDBComboDlg::ButtonRect() const
{
    // A square at the right edge, for example from 99 to 120 in a control of 120 by 21; a control
    // narrower than it is high is all button.
    int w = std::min(Height(), Width());
    return Rect(Width() - w, 0, Width(), Height());
}

void TwwDBComboDlg::DoCustomDlg()
{
    if (OnCustomDlg)
        OnCustomDlg(this);
}

void TwwDBComboDlg::WndProc(TMessage& message)
{
    if (message.Msg == CM_WANTSPECIALKEY && CellGrid(this) && (message.WParam == VK_TAB || message.WParam == VK_RETURN)) {
        message.Result = 1;
        return;
    }
    inherited::WndProc(message);
}

void TwwDBComboDlg::KeyDown(WORD& key, TShiftState shift)
{
    if (key == VK_RETURN && shift.Contains(ssCtrl)) {
        key = 0;
        DoCustomDlg();
        return;
    }
    if (LeavesCell(key, shift) && CellGrid(this)) {
        HandToGrid(this, key, shift);
        return;
    }
    inherited::KeyDown(key, shift);
}

void TwwDBComboDlg::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && ButtonRect().Contains(Point(x, y))) {
        // Taking the focus makes the control left behind write its field; if that write fails, the
        // exception ends the click before the dialog opens.
        if (CanFocus() && !Focused())
            SetFocus();
        DoCustomDlg();
        return;
    }
    inherited::MouseDown(button, shift, x, y);
}

void TwwDBComboDlg::Paint()
{
    // The button is painted over the right end of the edit, so the edit goes first.
    inherited::Paint();
    TCanvas* c = Canvas();
    TRect b = ButtonRect();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(b);
    int cx = (b.Left + b.Right) / 2;
    int cy = (b.Top + b.Bottom) / 2;
    c->Brush()->SetColor(clBtnText);
    // Three dots of 2 by 2 pixels, 4 apart; for a button from 99 to 120 the centre is 109 and they
    // start at 104, 108 and 112.
    for (int dx : {-4, 0, 4})
        c->FillRect(Rect(cx + dx - 1, cy, cx + dx + 1, cy + 2));
}
