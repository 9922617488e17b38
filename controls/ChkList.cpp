/*
 * Draws a symbol-font mark before an item's text and lets a mouse click or the space bar flip it.
 * The state lives in a TCheck object hung on the item. Both inputs go through Toggle to
 * SetChecked, which stores the flag, has DrawItem paint it and then calls DoCheck. MarkRect serves
 * both DrawItem and MouseDown, so the clickable area is the painted box.
 */
#include "controls/ChkList.h"

#include "platform/rtl/StringList.h"

void TFCheckListBox::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetStyle(lbOwnerDrawFixed);
    SetItemHeight(24);
    Font()->SetName(GB("宋体"));
    Font()->SetSize(11);
}

void TFCheckListBox::Destroy()
{
    for (TCheck* check : m_checks)
        check->Free();
    m_checks.clear();
    inherited::Destroy();
}

// The item's object slot belongs to this class: if it is empty or holds another type of object, a
// new unchecked flag takes its place. Painting an item with marks is enough to create its flag.
TCheck* TFCheckListBox::CheckOf(int index)
{
    TStrings* items = Items();
    if (auto* check = dynamic_cast<TCheck*>(items->Objects(index)))
        return check;
    auto* check = New<TCheck>();
    m_checks.push_back(check);
    items->SetObjects(index, check);
    return check;
}

bool TFCheckListBox::GetChecked(int index) { return CheckOf(index)->Checked; }

void TFCheckListBox::SetChecked(int index, bool value)
{
    TCheck* check = CheckOf(index);
    if (check->Checked != value)
        check->Checked = value;
    // The flag must be stored by now, because the redraw reads it back through GetChecked.
    RedrawItem(index);
    DoCheck(index);
}

void TFCheckListBox::DoCheck(int index)
{
    if (OnCheck)
        OnCheck(this, index);
}

void TFCheckListBox::SetCheckStyle(int value)
{
    if (value == m_checkStyle)
        return;
    m_checkStyle = value;
    Invalidate();
}

void TFCheckListBox::SetBoxSize(int value)
{
    // Without the cap MarkRect would start above the row: in a row of 24, a box of 30 would get
    // the offset -3.
    m_boxSize = value < ItemHeight() ? value : ItemHeight();
    Invalidate();
}

void TFCheckListBox::SetBarColor(TColor value)
{
    if (value == m_barColor)
        return;
    m_barColor = value;
    Invalidate();
}

TRect TFCheckListBox::MarkRect(const TRect& item) const
{
    // A box of 18 in a row of 24 starts 3 pixels down, so it spans x 4 to 21 and y 3 to 20 of the
    // row.
    const int top = item.Top + (item.Height() - m_boxSize) / 2;
    return Rect(4, top, m_boxSize + 4, top + m_boxSize);
}

void TFCheckListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state)
{
    TCanvas* c = Canvas();
    const bool selected = state.Contains(odSelected);
    if (selected)
        c->Brush()->SetColor(m_barColor);
    c->FillRect(rect);
    const AnsiString text = Items()->Strings(index);
    // A negative font height is the character height, so adding it centres the text: in a row of
    // 24, a height of -15 puts it 4 pixels down.
    const int y = rect.Top + (rect.Height() + c->Font()->Height()) / 2;
    if (m_checkStyle <= 0) {
        c->TextOut(rect.Left + 8, y, text);
    } else {
        struct Mark {
            unsigned char code;
            TColor color;
        };
        // The row is the style minus 1; the first column is the checked mark, the second the
        // unchecked one.
        static const Mark marks[4][2] = {
            {{0xFE, clRed}, {0xA8, clBlack}},
            {{0xA8, clBlack}, {0xFE, clRed}},
            {{0xE9, clRed}, {0xEA, clBlack}},
            {{0xEA, clBlack}, {0xE9, clRed}},
        };
        if (m_checkStyle <= 4) {
            const Mark& mark = marks[m_checkStyle - 1][GetChecked(index) ? 0 : 1];
            const TRect r = MarkRect(rect);
            c->Font()->SetName("WingDings");
            c->Font()->SetCharset(DEFAULT_CHARSET);
            c->Font()->SetHeight(-m_boxSize);
            c->Font()->SetColor(selected && mark.color == clBlack ? clHighlightText : mark.color);
            c->Brush()->SetStyle(bsClear);
            c->TextOut(r.Left, r.Top, AnsiString(static_cast<char>(mark.code)));
            c->Font()->Assign(Font());
        }
        if (selected)
            c->Font()->SetColor(clHighlightText);
        c->TextOut(rect.Left + m_boxSize + 8, y, text);
    }
    c->Brush()->SetColor(Color());
    c->Font()->SetColor(Font()->Color());
}

void TFCheckListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    inherited::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    const int index = ItemAtPos(Point(x, y), true);
    if (index < 0)
        return;
    const TRect mark = MarkRect(ItemRect(index));
    if (x >= mark.Left && x < mark.Right && y >= mark.Top && y < mark.Bottom)
        Toggle(index);
}

void TFCheckListBox::KeyDown(WORD& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    // Tested after the inherited call, so that a key handler run there can consume the space by
    // setting the key to 0.
    if (key == VK_SPACE && ItemIndex() >= 0)
        Toggle(ItemIndex());
}

void TFCheckListBox::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TFCheckListBox>()
        .Integer("CheckStyle", &TFCheckListBox::CheckStyle, &TFCheckListBox::SetCheckStyle).Default(1)
        .Integer("BoxSize", &TFCheckListBox::BoxSize, &TFCheckListBox::SetBoxSize).Default(18)
        .Integer("BarColor", &TFCheckListBox::BarColor, &TFCheckListBox::SetBarColor)
        .Class("Items", &TFCheckListBox::Items, &TFCheckListBox::SetItems)
        .Integer("ItemHeight", &TFCheckListBox::ItemHeight, &TFCheckListBox::SetItemHeight)
        .Boolean("Sorted", &TFCheckListBox::Sorted, &TFCheckListBox::SetSorted)
        .Event("OnCheck", &TFCheckListBox::OnCheck);
}
