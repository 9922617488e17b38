/*
 * Implements a list box whose items live in an owned strings object that calls back on changes, so
 * that focus, anchor, top index and row heights stay in step with the list. Mouse and keyboard
 * input is turned into an item index and mostly goes through UserSelect, which applies the
 * selection mode and tells whether the selection changed. Selection flags are stored with the
 * items, while m_itemIndex is the focused item; in single-choice mode the two move together.
 * Scrolling goes by whole items: painting and hit testing walk the row heights downwards from
 * m_topIndex.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/stdctrls/StdCtrls_p.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TCustomListBox

void TCustomListBox::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetTabStop(true);
    // Text boxes keep their window colour whatever their parent's is.
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 97);
    m_items = New<detail::TControlStrings>();
    // The hooks capture this control, so the strings object must not outlive it; Destroy frees it
    // first.
    m_items->Hooks.Sorted = [this] { return m_sorted; };
    m_items->Hooks.Inserted = [this](int i) { ItemInserted(i); };
    m_items->Hooks.Deleted = [this](int i) { ItemDeleted(i); };
    m_items->Hooks.Changed = [this] { ItemsChanged(); };
}

void TCustomListBox::Destroy()
{
    FreeAndNil(m_items);
    m_canvas.Free();
    inherited::Destroy();
}

TStrings* TCustomListBox::Items() const
{
    return m_items;
}

void TCustomListBox::SetItems(TStrings* items)
{
    // The contents are copied into the list box's own strings object, which keeps its hooks.
    m_items->Assign(items);
}

void TCustomListBox::Clear()
{
    m_items->Clear();
}

void TCustomListBox::ItemInserted(int index)
{
    detail::TListItem& item = m_items->Item(index);
    // The default height is filled in before the measure event, so a handler that leaves it alone
    // gets that value.
    item.Height = m_itemHeight;
    if (m_style == lbOwnerDrawVariable)
        MeasureItem(index, item.Height);
    // Items from the insertion point on move down by one, and the indexes follow them: focus 2
    // becomes 3 after an insert at 1. An index of -1 stays, since the insertion point is not
    // negative.
    if (m_itemIndex >= index)
        ++m_itemIndex;
    if (m_anchorIndex >= index)
        ++m_anchorIndex;
    Invalidate();
}

void TCustomListBox::ItemDeleted(int index)
{
    // Deleting the focused item leaves none focused; a focus further down moves up with its item.
    if (m_itemIndex == index)
        m_itemIndex = -1;
    else if (m_itemIndex > index)
        --m_itemIndex;
    // Unlike the focus, an anchor on the deleted item moves to the one before it, and from item 0
    // to -1, which means no anchor.
    if (m_anchorIndex >= index)
        --m_anchorIndex;
    m_topIndex = std::clamp(m_topIndex, 0, std::max(0, m_items->Count() - 1));
    Invalidate();
}

void TCustomListBox::ItemsChanged()
{
    int count = m_items->Count();
    if (m_itemIndex >= count)
        m_itemIndex = -1;
    if (m_anchorIndex >= count)
        m_anchorIndex = -1;
    m_topIndex = std::clamp(m_topIndex, 0, std::max(0, count - 1));
    for (int i = 0; i < count; ++i) {
        detail::TListItem& item = m_items->Item(i);
        // A height of 0 is taken as not yet measured; other items keep the height they have.
        if (item.Height == 0) {
            item.Height = m_itemHeight;
            if (m_style == lbOwnerDrawVariable)
                MeasureItem(i, item.Height);
        }
    }
    Invalidate();
}

void TCustomListBox::SetItemIndex(int index)
{
    // An index out of range means no item and raises no error: 7 in a list of 5 becomes -1.
    if (index < -1 || index >= m_items->Count())
        index = -1;
    if (index == m_itemIndex)
        return;
    // In a single-choice list the flag moves along with the focus. With multiple selection the
    // flags are left alone and just the focus moves.
    if (!m_multiSelect) {
        if (m_itemIndex >= 0)
            m_items->Item(m_itemIndex).Selected = false;
        if (index >= 0)
            m_items->Item(index).Selected = true;
    }
    m_itemIndex = index;
    m_anchorIndex = index;
    if (index >= 0)
        MakeVisible(index);
    Invalidate();
}

bool TCustomListBox::Selected(int index) const
{
    return m_items->Item(index).Selected;
}

void TCustomListBox::SetSelected(int index, bool value)
{
    // Fetching the item first checks the index in both modes, before anything is altered.
    detail::TListItem& item = m_items->Item(index);
    if (!m_multiSelect) {
        // In a single-choice list selecting goes through the focus. Clearing an item that is not
        // the focused one has no effect.
        if (value)
            SetItemIndex(index);
        else if (index == m_itemIndex)
            SetItemIndex(-1);
        return;
    }
    if (item.Selected != value) {
        item.Selected = value;
        RedrawItem(index);
    }
}

int TCustomListBox::SelCount() const
{
    // A single-choice list answers -1 rather than a count.
    if (!m_multiSelect)
        return -1;
    int n = 0;
    for (const auto& item : m_items->List)
        n += item.Selected ? 1 : 0;
    return n;
}

void TCustomListBox::SetMultiSelect(bool value)
{
    if (value == m_multiSelect)
        return;
    m_multiSelect = value;
    // Switching to multiple selection clears the flags; switching back keeps just the focused item
    // selected.
    for (int i = 0; i < m_items->Count(); ++i)
        m_items->Item(i).Selected = !value && i == m_itemIndex;
    Invalidate();
}

void TCustomListBox::SetSorted(bool value)
{
    if (value == m_sorted)
        return;
    m_sorted = value;
    if (value) {
        // Sort returns the place the focused item moved to, so the focus stays on the same item.
        // Switching sorting off leaves the order as it is.
        m_itemIndex = m_items->Sort(m_itemIndex);
        m_anchorIndex = m_itemIndex;
        Invalidate();
    }
}

void TCustomListBox::SetStyle(TListBoxStyle value)
{
    if (value == m_style)
        return;
    // The new style is stored before the loop because the loop tests it to decide on measuring.
    m_style = value;
    for (int i = 0; i < m_items->Count(); ++i) {
        detail::TListItem& item = m_items->Item(i);
        item.Height = m_itemHeight;
        if (m_style == lbOwnerDrawVariable)
            MeasureItem(i, item.Height);
    }
    Invalidate();
}

int TCustomListBox::ItemHeight()
{
    if (m_style != lbStandard)
        return m_itemHeight;
    // Standard rows follow the font, so a text height of 13 gives rows of 15, whatever
    // m_itemHeight says.
    Canvas()->SetFont(Font());
    return Canvas()->TextHeight("Wg") + 2;
}

void TCustomListBox::SetItemHeight(int value)
{
    if (value <= 0 || value == m_itemHeight)
        return;
    m_itemHeight = value;
    // Items in the variable style keep their measured heights; the new value serves as the
    // starting height for later measuring.
    if (m_style == lbOwnerDrawFixed)
        for (auto& item : m_items->List)
            item.Height = value;
    Invalidate();
}

int TCustomListBox::ItemHeightOf(int index)
{
    // Row geometry should take heights from here, since the stored height counts in the variable
    // style alone.
    if (m_style == lbOwnerDrawVariable)
        return m_items->Item(index).Height;
    return ItemHeight();
}

void TCustomListBox::SetTopIndex(int index)
{
    // Here even the last item may be put at the top; ScrollBy sets the tighter limit of
    // LastTopIndex.
    index = std::clamp(index, 0, std::max(0, m_items->Count() - 1));
    if (index == m_topIndex)
        return;
    m_topIndex = index;
    Invalidate();
}

void TCustomListBox::SetTabWidth(int value)
{
    m_tabWidth = value < 0 ? 0 : value;
    Invalidate();
}

void TCustomListBox::SetBorderStyle(TBorderStyle value)
{
    if (value == m_borderStyle)
        return;
    m_borderStyle = value;
    Invalidate();
}

TRect TCustomListBox::InnerRect() const
{
    TRect r = ClientRect();
    if (m_borderStyle == bsSingle)
        InflateRect(r, -2, -2);
    return r;
}

TRect TCustomListBox::ScrollBarRect()
{
    TRect inner = InnerRect();
    // Adds up heights until they exceed the area, so a long list is not walked to its end. In an
    // inner height of 93 with rows of 15, six items (90) need no bar and seven (105) do. An empty
    // rectangle means no bar.
    int height = 0;
    for (int i = 0; i < m_items->Count() && height <= inner.Height(); ++i)
        height += ItemHeightOf(i);
    if (height <= inner.Height())
        return {};
    return Rect(std::max(inner.Left, inner.Right - GetSystemMetrics(SM_CXVSCROLL)), inner.Top, inner.Right, inner.Bottom);
}

TRect TCustomListBox::ItemsRect()
{
    TRect r = InnerRect();
    // The bar takes width but no height, which is why counting rows elsewhere can use InnerRect.
    TRect bar = ScrollBarRect();
    if (!bar.IsEmpty())
        r.Right = bar.Left;
    return r;
}

int TCustomListBox::LastTopIndex()
{
    int height = InnerRect().Height();
    // Walks up from the end while whole items still fit. Ten items of 15 in a height of 93 give 4,
    // with items 4 to 9 in view. If even the last item is too tall, the result is that item; for
    // an empty list it is 0.
    int top = m_items->Count();
    while (top > 0 && height - ItemHeightOf(top - 1) >= 0)
        height -= ItemHeightOf(--top);
    return std::min(top, std::max(0, m_items->Count() - 1));
}

void TCustomListBox::ScrollBy(int lines)
{
    SetTopIndex(std::clamp(m_topIndex + lines, 0, LastTopIndex()));
}

bool TCustomListBox::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    // The list scrolls when the inherited handling has not dealt with the wheel, and reports the
    // message as handled either way.
    if (!inherited::DoMouseWheelDown(shift, mousePos))
        ScrollBy(detail::WheelScrollLines);
    return true;
}

bool TCustomListBox::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    if (!inherited::DoMouseWheelUp(shift, mousePos))
        ScrollBy(-detail::WheelScrollLines);
    return true;
}

TRect TCustomListBox::ItemRect(int index)
{
    TRect inner = ItemsRect();
    int top = inner.Top;
    // An item above the first visible one gets a rectangle above the area, by subtracting the
    // heights between.
    if (index >= m_topIndex)
        for (int i = m_topIndex; i < index; ++i)
            top += ItemHeightOf(i);
    else
        for (int i = index; i < m_topIndex; ++i)
            top -= ItemHeightOf(i);
    int height = index >= 0 && index < m_items->Count() ? ItemHeightOf(index) : ItemHeight();
    return Rect(inner.Left, top, inner.Right, top + height);
}

int TCustomListBox::ItemAtPos(TPoint pos, bool existing)
{
    TRect inner = ItemsRect();
    if (inner.Contains(pos)) {
        int count = m_items->Count();
        int top = inner.Top;
        for (int i = m_topIndex; i < count && top < inner.Bottom; ++i) {
            int bottom = top + ItemHeightOf(i);
            if (pos.Y >= top && pos.Y < bottom)
                return i;
            top = bottom;
        }
        // Blank space below the last item counts as the position after it, unless an existing item
        // is asked for. Outside the rows' area the result is -1.
        if (!existing)
            return count;
    }
    return -1;
}

int TCustomListBox::VisibleCount(int from)
{
    int height = InnerRect().Height();
    int n = 0;
    for (int i = from; i < m_items->Count(); ++i) {
        height -= ItemHeightOf(i);
        if (height < 0)
            break;
        ++n;
    }
    // At least one item counts as visible even if it does not fit, so paging and scrolling can
    // move on.
    return std::max(1, n);
}

void TCustomListBox::MakeVisible(int index)
{
    // An item above the view becomes the top one. For one below, the top moves down step by step,
    // since heights may differ: with six rows in view from 0, item 8 gives top 3. The last
    // condition stops the loop at the item itself. Repainting is left to the caller.
    if (index < m_topIndex)
        m_topIndex = index;
    else
        while (index >= m_topIndex + VisibleCount(m_topIndex) && m_topIndex < index)
            ++m_topIndex;
}

bool TCustomListBox::UserSelect(int index, TShiftState shift, bool fromMouse)
{
    int count = m_items->Count();
    if (count == 0)
        return false;
    index = std::clamp(index, 0, count - 1);
    if (!m_multiSelect) {
        // Compared before SetItemIndex runs, because that call overwrites the old index.
        bool changed = index != m_itemIndex;
        SetItemIndex(index);
        return changed;
    }
    bool changed = false;
    // Records a change just where a flag really flips, so selecting the same items again does not
    // count as one.
    auto set = [&](int i, bool v) {
        detail::TListItem& item = m_items->Item(i);
        if (item.Selected != v) {
            item.Selected = v;
            changed = true;
        }
    };
    if (!m_extendedSelect) {
        // Each click toggles its item; the keys only move the focus.
        if (fromMouse)
            set(index, !m_items->Item(index).Selected);
    } else if (shift.Contains(ssShift) && m_anchorIndex >= 0) {
        // The range from the anchor to the item is selected and the rest cleared; with Ctrl held
        // too, items outside keep their state. The anchor stays, so Shift to 5 from anchor 2
        // selects 2 to 5, and Shift to 3 then shrinks that to 2 to 3.
        int lo = std::min(m_anchorIndex, index);
        int hi = std::max(m_anchorIndex, index);
        for (int i = 0; i < count; ++i)
            if (!shift.Contains(ssCtrl) || (i >= lo && i <= hi))
                set(i, i >= lo && i <= hi);
    } else if (shift.Contains(ssCtrl)) {
        // With Ctrl a click toggles the item while a key just moves the focus; both set a new
        // anchor.
        if (fromMouse)
            set(index, !m_items->Item(index).Selected);
        m_anchorIndex = index;
    } else {
        for (int i = 0; i < count; ++i)
            set(i, i == index);
        m_anchorIndex = index;
    }
    m_itemIndex = index;
    MakeVisible(index);
    Invalidate();
    return changed;
}

void TCustomListBox::KeyDown(WORD& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    int count = m_items->Count();
    if (key == 0 || count == 0)
        return;
    // Without a focused item, Up and Down both go to the first item, and paging counts from there.
    int current = std::max(m_itemIndex, 0);
    // A page is one row less than fits, so one row stays in view as a link: six visible rows give
    // steps of five.
    int page = std::max(1, VisibleCount(m_topIndex) - 1);
    int target;
    switch (key) {
    case VK_UP: target = m_itemIndex < 0 ? 0 : current - 1; break;
    case VK_DOWN: target = m_itemIndex < 0 ? 0 : current + 1; break;
    case VK_PRIOR: target = current - page; break;
    case VK_NEXT: target = current + page; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    case VK_SPACE:
        // With extended selection the space bar toggles only together with Ctrl; with simple
        // multiple selection it works alone.
        if (m_multiSelect && m_itemIndex >= 0 && (!m_extendedSelect || shift.Contains(ssCtrl))) {
            SetSelected(m_itemIndex, !Selected(m_itemIndex));
            Click();
        }
        return;
    default: return;
    }
    target = std::clamp(target, 0, count - 1);
    if (UserSelect(target, shift, false))
        Click();
    else
        Invalidate();
}

void TCustomListBox::KeyPress(char& key)
{
    inherited::KeyPress(key);
    auto c = static_cast<unsigned char>(key);
    int count = m_items->Count();
    // Blanks and control characters are skipped, as is a key the inherited handling set to zero.
    // The unsigned type keeps characters above 127 from counting as negative.
    if (c <= ' ' || count == 0 || m_multiSelect)
        return;
    // The next item that starts with the character, from the one after the
    // current, wrapping round.
    AnsiString typed = AnsiUpperCase(AnsiString(key));
    for (int step = 1; step <= count; ++step) {
        // Adding count keeps the sum from going negative when no item is focused. From item 3 of 5
        // the order is 4, 0, 1, 2, 3, so the current item is tried last; if it is the sole match,
        // nothing changes and no Click is raised.
        int i = (m_itemIndex + step + count) % count;
        if (AnsiUpperCase(m_items->Get(i).SubString(1, 1)) == typed) {
            if (UserSelect(i, {}, false))
                Click();
            return;
        }
    }
}

void TCustomListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // Reset on each press and set when an item is hit; WndProc reads it on release to decide
    // whether the press counts as a click.
    m_pressOnItem = false;
    TRect bar = ScrollBarRect();
    if (button == mbLeft && bar.Contains({x, y})) {
        // Pages by the same step as the keyboard. Scrolling by the bar leaves focus and selection
        // alone.
        const int page = std::max(1, VisibleCount(m_topIndex) - 1);
        switch (detail::VerticalScrollBarPart(bar, m_topIndex, VisibleCount(m_topIndex), m_items->Count(), y)) {
        case detail::TScrollBarPart::LineUp: ScrollBy(-1); break;
        case detail::TScrollBarPart::LineDown: ScrollBy(1); break;
        case detail::TScrollBarPart::PageUp: ScrollBy(-page); break;
        case detail::TScrollBarPart::PageDown: ScrollBy(page); break;
        case detail::TScrollBarPart::Thumb: break;
        }
    } else if (button == mbLeft) {
        int index = ItemAtPos({x, y}, true);
        if (index >= 0) {
            m_pressOnItem = true;
            UserSelect(index, shift, true);
        }
    }
    inherited::MouseDown(button, shift, x, y);
}

void TCustomListBox::MouseMove(TShiftState shift, int x, int y)
{
    // Dragging with the button held moves the selection of a single-choice
    // list along.
    if (ControlState().Contains(csLButtonDown) && !m_multiSelect) {
        int index = ItemAtPos({x, y}, true);
        // Outside the rows the index is -1, and the selection stays on the last item reached.
        if (index >= 0)
            UserSelect(index, shift, true);
    }
    inherited::MouseMove(shift, x, y);
}

void TCustomListBox::WndProc(TMessage& m)
{
    if (m_canvas.Handle(m, this, [this] { Paint(); }))
        return;
    // A click is a choice of an item: one outside the items is none.
    if (m.Msg == WM_LBUTTONUP && !m_pressOnItem)
        SetControlState(ControlState() - TControlState{csClicked});
    inherited::WndProc(m);
}

void TCustomListBox::MeasureItem(int index, int& height)
{
    if (OnMeasureItem)
        OnMeasureItem(this, index, height);
}

void TCustomListBox::DrawItemText(int index, TRect rect)
{
    TCanvas* c = Canvas();
    // The fill uses the brush the caller has set, and comes before the index check so that a row
    // without an item is still blanked.
    c->FillRect(rect);
    if (index < 0 || index >= m_items->Count())
        return;
    rect.Left += 2;
    unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (m_tabWidth > 0 ? unsigned(DT_EXPANDTABS) : 0u);
    // A clear brush lets the text be drawn over the filled row without a background of its own;
    // the solid style is put back for later fills.
    c->Brush()->SetStyle(bsClear);
    c->DrawText(m_items->Get(index), rect, flags);
    c->Brush()->SetStyle(bsSolid);
}

void TCustomListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state)
{
    // A handler replaces the default drawing altogether.
    if (OnDrawItem)
        OnDrawItem(this, index, rect, state);
    else
        DrawItemText(index, rect);
}

void TCustomListBox::PaintItem(TCanvas* c, int index, const TRect& rect)
{
    TOwnerDrawState state;
    bool selected = m_items->Item(index).Selected;
    if (selected)
        state << odSelected;
    if (!Enabled())
        state << odDisabled;
    bool focused = Focused() && index == m_itemIndex;
    if (focused)
        state << odFocused;
    // Font and brush are set afresh for each row, so the highlight colours of one do not carry
    // over to the next. They are in place before the content is painted, so an owner-draw handler
    // starts with them.
    c->SetFont(Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    if (selected) {
        c->Brush()->SetColor(clHighlight);
        c->Font()->SetColor(clHighlightText);
    }
    PaintItemContent(index, rect, state);
    // The focus frame comes last, or the content's fill would cover it.
    if (focused)
        c->DrawFocusRect(rect);
}

void TCustomListBox::PaintItemContent(int index, const TRect& rect, TOwnerDrawState state)
{
    // The standard style does not raise the draw event, even when a handler is assigned.
    if (m_style == lbStandard)
        DrawItemText(index, rect);
    else
        DrawItem(index, rect, state);
}

void TCustomListBox::RedrawItem(int index)
{
    // Headless there is no screen to draw on at once: the form is asked to
    // paint again, which draws the item anew.
    (void)index;
    Invalidate();
}

void TCustomListBox::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    if (m_borderStyle == bsSingle)
        detail::DrawSunkenFrame(c, r);
    // The bar is painted before the clip is narrowed to the rows, which would otherwise cut it
    // off.
    TRect bar = ScrollBarRect();
    if (!bar.IsEmpty())
        detail::DrawVerticalScrollBar(c, bar, m_topIndex, VisibleCount(m_topIndex), m_items->Count());
    TRect inner = ItemsRect();
    TCanvasSaver saver(c);
    c->IntersectClipRect(inner);
    int top = inner.Top;
    // The last row may reach below the area; it is painted in full and the clip trims it.
    for (int i = m_topIndex; i < m_items->Count() && top < inner.Bottom; ++i) {
        int h = ItemHeightOf(i);
        PaintItem(c, i, Rect(inner.Left, top, inner.Right, top + h));
        top += h;
    }
}

void TListBox::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TListBox>();
    detail::PublishListBox(p);
}
