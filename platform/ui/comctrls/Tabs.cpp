/*
 * Draws a row of tabs and keeps the index of the selected one. Mouse presses, SelectNext and the
 * program all go through SetTabIndex, which asks CanChange, stores the index and then calls Click.
 * Edits to the tab texts arrive at TabsChanged instead, through the list's own OnChange, and only
 * fit the index to the new count. TabRect holds the layout for both painting and hit testing.
 */
#include "platform/ui/comctrls/Tabs.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>

namespace {
// Pixels of text padding at each side of a tab, and the slant of its edges.
constexpr int TabPadding = 6;
constexpr int TabSlant = 4;
} // namespace

void TTabSet::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_tabs = New<TStringList>();
    m_tabs->OnChange = MakeEvent(this, &TTabSet::TabsChanged);
    // Choosing a tab is the click: a press on the strip itself is none.
    SetControlStyle(ControlStyle() - TControlStyle{csClickEvents});
    SetParentColor(false);
    SetColor(clBtnFace);
    SetBounds(Left(), Top(), 185, 21);
}

void TTabSet::Destroy()
{
    FreeAndNil(m_tabs);
    inherited::Destroy();
}

void TTabSet::TabsChanged(TObject*)
{
    // Sets the index directly, so neither OnChange nor OnClick runs. With the last of three tabs
    // selected, deleting one moves the index from 2 to 1; an emptied list gives -1.
    if (m_tabIndex >= m_tabs->Count())
        m_tabIndex = m_tabs->Count() - 1;
    Invalidate();
}

void TTabSet::SetTabIndex(int index)
{
    // Choosing the selected tab again asks nothing and clicks nothing.
    if (index == m_tabIndex)
        return;
    if (index < -1 || index >= m_tabs->Count())
        throw EInvalidOperation("Tab index out of bounds");
    if (!CanChange(index))
        return;
    // Stored before Click, so that an OnClick handler reads the new index.
    m_tabIndex = index;
    Invalidate();
    Click();
}

void TTabSet::SelectNext(bool goForward)
{
    int n = m_tabs->Count();
    if (n == 0)
        return;
    // Adding n keeps the remainder from staying negative: backwards from tab 0 of 3, -1 % 3 is -1,
    // and plus 3 gives tab 2. With no tab selected, both directions start at tab 0.
    int next = m_tabIndex < 0 ? 0 : ((m_tabIndex + (goForward ? 1 : -1)) % n + n) % n;
    SetTabIndex(next);
}

bool TTabSet::CanChange(int newIndex)
{
    bool allow = true;
    if (OnChange)
        OnChange(this, newIndex, allow);
    return allow;
}

void TTabSet::SetBackgroundColor(TColor color)
{
    m_backgroundColor = color;
    Invalidate();
}

void TTabSet::SetSelectedColor(TColor color)
{
    m_selectedColor = color;
    Invalidate();
}

void TTabSet::SetUnselectedColor(TColor color)
{
    m_unselectedColor = color;
    Invalidate();
}

void TTabSet::SetStartMargin(int value)
{
    m_startMargin = std::max(value, 0);
    Invalidate();
}

TRect TTabSet::TabRect(int index) const
{
    if (index < 0 || index >= m_tabs->Count())
        return {};
    int x = m_startMargin;
    // Needs no end condition, as index was checked above. With a margin of 5 and texts 20 and 30
    // pixels wide, tab 0 spans 5 to 41 and tab 1 spans 41 to 87.
    for (int i = 0;; ++i) {
        int w = Canvas()->TextWidth(m_tabs->Strings(i)) + 2 * TabPadding + TabSlant;
        if (i == index)
            return Rect(x, 0, x + w, ClientHeight());
        x += w;
    }
}

// Tests whole rectangles, so the corners cut off by the slant still belong to the tab.
int TTabSet::ItemAtPos(TPoint pos) const
{
    for (int i = 0; i < m_tabs->Count(); ++i)
        if (TabRect(i).Contains(pos))
            return i;
    return -1;
}

void TTabSet::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        int index = ItemAtPos({x, y});
        if (index >= 0)
            SetTabIndex(index);
    }
    inherited::MouseDown(button, shift, x, y);
}

void TTabSet::Paint()
{
    TCanvas* c = Canvas();
    TRect client = ClientRect();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(m_backgroundColor);
    c->FillRect(client);
    // The line the tabs hang from.
    c->Pen()->SetColor(clBtnShadow);
    c->MoveTo(0, 0);
    c->LineTo(client.Right, 0);
    // Set ahead of the loop, since TabRect measures the texts on the canvas.
    c->Font()->Assign(Font());
    for (int i = 0; i < m_tabs->Count(); ++i) {
        TRect r = TabRect(i);
        // Tabs run from left to right, so the later ones lie outside too.
        if (r.Left >= client.Right)
            break;
        bool selected = i == m_tabIndex;
        int bottom = r.Bottom - 2;
        std::vector<TPoint> shape{{r.Left, 0}, {r.Left + TabSlant, bottom}, {r.Right - TabSlant, bottom}, {r.Right, 0}};
        c->Brush()->SetColor(selected ? m_selectedColor : m_unselectedColor);
        c->Pen()->SetColor(clWindowFrame);
        c->Polygon(shape);
        if (selected) {
            // The selected tab joins what it sits under.
            c->Pen()->SetColor(m_selectedColor);
            c->MoveTo(r.Left + 1, 0);
            c->LineTo(r.Right, 0);
        }
        c->Brush()->SetStyle(bsClear);
        TRect text = Rect(r.Left + TabSlant / 2, 1, r.Right - TabSlant / 2, bottom);
        c->DrawText(m_tabs->Strings(i), text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        // Solid again for the next tab's polygon, which the clear brush would leave unfilled.
        c->Brush()->SetStyle(bsSolid);
    }
}

void TTabSet::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TTabSet>()
        .Class("Tabs", &TTabSet::Tabs, &TTabSet::SetTabs)
        .Integer("TabIndex", &TTabSet::TabIndex, &TTabSet::SetTabIndex).Default(-1)
        .Integer("BackgroundColor", &TTabSet::BackgroundColor, &TTabSet::SetBackgroundColor)
        .Integer("SelectedColor", &TTabSet::SelectedColor, &TTabSet::SetSelectedColor)
        .Integer("UnselectedColor", &TTabSet::UnselectedColor, &TTabSet::SetUnselectedColor)
        .Integer("StartMargin", &TTabSet::StartMargin, &TTabSet::SetStartMargin).Default(5)
        .Event("OnChange", &TTabSet::OnChange);
}
