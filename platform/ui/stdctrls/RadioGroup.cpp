/*
 * Keeps a column layout of radio buttons in step with a string list and turns their checks into
 * one index. A change to the list runs UpdateButtons, which adds or frees buttons at the end, sets
 * captions and checks again, and lays them out. A button that becomes checked calls ButtonClick,
 * which stores its position and clicks the group. While the buttons are being rebuilt, m_updating
 * keeps those checks from reaching the group as clicks.
 */
#include "platform/ui/stdctrls/RadioGroup.h"

#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

// One button of a radio group: it tells the group of its check and passes
// its keys on.
class TGroupButton : public TRadioButton {
    KW_CLASS(TGroupButton, TRadioButton)
public:
    TCustomRadioGroup* Group = nullptr;

protected:
    void KeyDown(WORD& key, TShiftState shift) override
    {
        inherited::KeyDown(key, shift);
        // A key set to 0 was used up by the button's own handlers, so the group does not see it.
        if (key != 0 && Group)
            Group->KeyDown(key, shift);
    }
    void KeyPress(char& key) override
    {
        inherited::KeyPress(key);
        if (key != 0 && Group) {
            Group->KeyPress(key);
            // Space and Backspace are swallowed here when the choice may not change. The group's
            // key handler has already seen them.
            if ((key == '\b' || key == ' ') && !Group->CanModify())
                key = 0;
        }
    }
    void UserClick() override
    {
        if (!Group || Group->CanModify())
            inherited::UserClick();
    }
};

void TCustomRadioGroup::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_items = New<TStringList>();
    m_items->OnChange = MakeEvent(this, &TCustomRadioGroup::ItemsChanged);
}

void TCustomRadioGroup::Destroy()
{
    // Unhooked first, so that nothing done to the list during teardown can rebuild the buttons.
    m_items->OnChange = nullptr;
    for (TRadioButton* b : m_buttons)
        b->Free();
    m_buttons.clear();
    FreeAndNil(m_items);
    inherited::Destroy();
}

TStrings* TCustomRadioGroup::Items() const
{
    return m_items;
}

void TCustomRadioGroup::SetItems(TStrings* items)
{
    // m_items stays the same object, so its OnChange goes on driving the buttons.
    m_items->Assign(items);
}

TRadioButton* TCustomRadioGroup::Buttons(int index) const
{
    if (index < 0 || index >= ButtonCount())
        throw EListError(Format(SListIndexError, {index}));
    return m_buttons[static_cast<std::size_t>(index)];
}

void TCustomRadioGroup::SetItemIndex(int index)
{
    // With three buttons 7 becomes 2 and -5 becomes -1; with no buttons the result is -1.
    index = std::clamp(index, -1, ButtonCount() - 1);
    if (index == m_itemIndex)
        return;
    if (m_itemIndex >= 0)
        m_buttons[static_cast<std::size_t>(m_itemIndex)]->SetChecked(false);
    // Stored before the new button is checked, because index -1 checks no button and so brings no
    // ButtonClick to store it.
    m_itemIndex = index;
    // Checking the button clicks it, and so the group.
    if (index >= 0)
        m_buttons[static_cast<std::size_t>(index)]->SetChecked(true);
}

void TCustomRadioGroup::SetColumns(int value)
{
    // At least 1, since ArrangeButtons divides by it.
    value = std::clamp(value, 1, 16);
    if (value == m_columns)
        return;
    m_columns = value;
    ArrangeButtons();
    Invalidate();
}

void TCustomRadioGroup::ButtonClick(TObject* sender)
{
    if (m_updating)
        return;
    auto it = std::find(m_buttons.begin(), m_buttons.end(), sender);
    if (it == m_buttons.end() || !(*it)->Checked())
        return;
    m_itemIndex = static_cast<int>(it - m_buttons.begin());
    Click();
}

void TCustomRadioGroup::ItemsChanged(TObject*)
{
    UpdateButtons();
}

void TCustomRadioGroup::UpdateButtons()
{
    TRestore updating(m_updating, true);
    int count = m_items->Count();
    while (ButtonCount() > count) {
        m_buttons.back()->Free();
        m_buttons.pop_back();
    }
    while (ButtonCount() < count) {
        auto* b = New<TGroupButton>(this);
        b->Group = this;
        b->OnClick = MakeEvent(this, &TCustomRadioGroup::ButtonClick);
        b->SetParent(this);
        m_buttons.push_back(b);
    }
    for (int i = 0; i < count; ++i)
        m_buttons[static_cast<std::size_t>(i)]->SetCaption(m_items->Strings(i));
    // The index is a position, not tied to an item: with index 2 of three items, deleting one
    // leaves no choice, while index 1 stays 1 and may now mean another item.
    if (m_itemIndex >= count)
        m_itemIndex = -1;
    for (int i = 0; i < count; ++i)
        m_buttons[static_cast<std::size_t>(i)]->SetChecked(i == m_itemIndex);
    ArrangeButtons();
    Invalidate();
}

void TCustomRadioGroup::ArrangeButtons()
{
    int count = ButtonCount();
    if (count == 0)
        return;
    TCanvas* c = Canvas();
    c->SetFont(Font());
    int h = c->TextHeight("0");
    // Rounded up, so three buttons in two columns give (3 + 1) / 2 = 2 rows.
    int perColumn = (count + m_columns - 1) / m_columns;
    int width = (Width() - 10) / m_columns;
    int room = Height() - h - 5;
    int height = room / perColumn;
    // Pixels left over from the division are split, half of them going above the first row.
    int top = h + 1 + (room % perColumn) / 2;
    for (int i = 0; i < count; ++i)
        m_buttons[static_cast<std::size_t>(i)]->SetBounds(
            (i / perColumn) * width + 8, (i % perColumn) * height + top, width, height);
}

void TCustomRadioGroup::BoundsChanged(int oldWidth, int oldHeight)
{
    inherited::BoundsChanged(oldWidth, oldHeight);
    // A mere move needs no layout, as the buttons' bounds are relative to the group.
    if (oldWidth != Width() || oldHeight != Height())
        ArrangeButtons();
}

void TRadioGroup::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TRadioGroup>()
        .Integer("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns).Default(1)
        .Integer("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex).Default(-1)
        .Class("Items", &TRadioGroup::Items, &TRadioGroup::SetItems);
}
