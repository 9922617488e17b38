/*
 * Adds check boxes to the list box. Check state and enabled flag are kept in the list's own items
 * next to their text, so they need no second array that could get out of step. Mouse and space bar
 * both end in ToggleClickCheck, which picks the next state, stores it through SetState and then
 * fires the event; a program calling SetState directly gets only the redraw. Painting splits each
 * row into a box area and a text area and leaves the text to the base class.
 */
#include "platform/ui/stdctrls/CheckLst.h"

#include "platform/ui/stdctrls/StdCtrls_p.h"

TCheckBoxState TCheckListBox::State(int index) const
{
    return m_items->Item(index).State;
}

void TCheckListBox::SetState(int index, TCheckBoxState state)
{
    detail::TListItem& item = m_items->Item(index);
    if (item.State == state)
        return;
    item.State = state;
    RedrawItem(index);
}

bool TCheckListBox::ItemEnabled(int index) const
{
    return m_items->Item(index).Enabled;
}

void TCheckListBox::SetItemEnabled(int index, bool value)
{
    detail::TListItem& item = m_items->Item(index);
    if (item.Enabled == value)
        return;
    item.Enabled = value;
    RedrawItem(index);
}

void TCheckListBox::ClickCheck()
{
    if (OnClickCheck)
        OnClickCheck(this);
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked; without it, grayed is
// skipped. An item the program has set to grayed still moves on to checked. The event comes last,
// so a handler reads the new state.
void TCheckListBox::ToggleClickCheck(int index)
{
    // The space bar passes ItemIndex, which can be -1 when no item is current.
    if (index < 0 || index >= Items()->Count() || !ItemEnabled(index))
        return;
    switch (State(index)) {
    case cbUnchecked: SetState(index, m_allowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(index, cbUnchecked); break;
    case cbGrayed: SetState(index, cbChecked); break;
    }
    ClickCheck();
}

void TCheckListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    inherited::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    int index = ItemAtPos({x, y}, true);
    // The box area is 15 wide: 14 pixels from the item's left edge toggles, 15 does not.
    if (index >= 0 && x - ItemRect(index).Left < CheckWidth())
        ToggleClickCheck(index);
}

void TCheckListBox::KeyPress(char& key)
{
    inherited::KeyPress(key);
    // The key is passed by reference, so testing it after the base class respects a change made
    // there.
    if (key == ' ')
        ToggleClickCheck(ItemIndex());
}

void TCheckListBox::PaintItemContent(int index, const TRect& rect, TOwnerDrawState state)
{
    TCanvas* c = Canvas();
    TRect box = rect;
    box.Right = box.Left + CheckWidth();
    bool enabled = Enabled() && ItemEnabled(index);
    {
        // The check box sits on the list's own colour, not the selection's.
        TColor brush = c->Brush()->Color();
        c->Brush()->SetColor(Color());
        c->FillRect(box);
        TRect mark = detail::MarkRect(box, false);
        OffsetRect(mark, 1, 0);
        detail::DrawCheckMark(c, mark, State(index), enabled);
        // Restores the brush, so that the text area is painted with the colour chosen for the row.
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(brush);
    }
    TRect text = rect;
    text.Left += CheckWidth();
    if (!enabled)
        c->Font()->SetColor(clGrayText);
    inherited::PaintItemContent(index, text, state);
}

void TCheckListBox::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TCheckListBox>();
    detail::PublishListBox(p);
    // The declared default must match the initial value of m_allowGrayed.
    p.Boolean("AllowGrayed", &TCheckListBox::AllowGrayed, &TCheckListBox::SetAllowGrayed).Default(0)
        .Event("OnClickCheck", &TCheckListBox::OnClickCheck);
}
