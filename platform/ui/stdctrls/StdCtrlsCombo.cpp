/*
 * Implements a combo box that keeps its own state and draws itself: an edit buffer, an item list,
 * the selected index and the first visible list item. Messages enter through WndProc; the key and
 * mouse handlers turn them into edits, an opened or closed list, or a call to UserSelect, which
 * updates the state and then raises the events. SetItemIndex and SetText change the same state
 * from code without raising OnSelect or OnChange. Paint draws the box itself, while PaintList
 * draws the list on a canvas handed to it. The dropped list's size, hit test, scroll bar and
 * painting share coordinates that start at the list's own corner, so a change to one must be
 * carried to the others.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/stdctrls/StdCtrls_p.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The character of a key the dropped list took (Escape's, Enter's) and the
// box that took it: as on the platform, a key taken before it is
// translated types nothing. Compared, never followed.
const TCustomComboBox* g_keyTakenBy = nullptr;
// Has meaning only while g_keyTakenBy is set. Both are shared by all combo boxes, so a match needs
// the box as well as the character.
char g_takenChar = 0;

// The position in the edit field's text nearest to x pixels from the
// text's start.
int PositionAt(TCanvas* c, const detail::TEditBuffer& buffer, int x)
{
    const AnsiString& text = buffer.Text();
    // Position 0 starts as the best guess at distance |x|, so a point left of the text gives 0.
    // With two characters 7 pixels wide and x = 10 the distances are 10, 3 and 4, which gives the
    // position after the first. On a tie the earlier position stays.
    int best = 0;
    int bestDistance = std::abs(x);
    for (int p = 0; p < text.Length();) {
        p = buffer.NextPos(p);
        int d = std::abs(c->TextWidth(text.SubString(1, p)) - x);
        if (d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace

// ---------------------------------------------------------------------------
// TCustomComboBox

void TCustomComboBox::Create(TComponent* owner)
{
    inherited::Create(owner);
    // A choice from the list is the combo box's click, not a mouse click.
    SetControlStyle(ControlStyle() - TControlStyle{csClickEvents} + TControlStyle{csFixedHeight});
    SetTabStop(true);
    // Text boxes keep their window colour whatever their parent's is.
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(0, 0, 145, 21);
    // The hooks below capture this, so the list must not call them once the combo box is gone;
    // Destroy frees it before the inherited part.
    m_items = New<detail::TControlStrings>();
    m_items->Hooks.Sorted = [this] { return m_sorted; };
    // Reads the buffer's CharCase at the time of the call, so the items and the edit text follow
    // one setting.
    m_items->Hooks.Convert = [this](const AnsiString& s) {
        switch (m_buffer.CharCase) {
        case ecUpperCase: return AnsiUpperCase(s);
        case ecLowerCase: return AnsiLowerCase(s);
        default: return s;
        }
    };
    m_items->Hooks.Inserted = [this](int i) { ItemInserted(i); };
    m_items->Hooks.Deleted = [this](int i) { ItemDeleted(i); };
    m_items->Hooks.Changed = [this] { ItemsChanged(); };
}

void TCustomComboBox::Destroy()
{
    FreeAndNil(m_items);
    m_canvas.Free();
    inherited::Destroy();
}

TStrings* TCustomComboBox::Items() const
{
    return m_items;
}

void TCustomComboBox::SetItems(TStrings* items)
{
    m_items->Assign(items);
}

void TCustomComboBox::Clear()
{
    // The items go first, so that SetText looks up the empty text in an empty list.
    m_items->Clear();
    SetText(AnsiString());
}

void TCustomComboBox::ItemInserted(int index)
{
    detail::TListItem& item = m_items->Item(index);
    // The default height is set before measuring, so an item keeps it when no OnMeasureItem
    // handler changes it.
    item.Height = m_itemHeight;
    if (m_style == csOwnerDrawVariable)
        MeasureItem(index, item.Height);
    // Keeps the same item selected: with item 2 selected, an insertion at 2 or before makes it
    // item 3. No selection (-1) is below any index and stays.
    if (m_itemIndex >= index)
        ++m_itemIndex;
    Invalidate();
}

// Deleting the selected item leaves no selection, and deleting one above it moves the index down
// by one: 3 becomes 2 when item 1 goes. The text in the edit field is left alone.
void TCustomComboBox::ItemDeleted(int index)
{
    if (m_itemIndex == index)
        m_itemIndex = -1;
    else if (m_itemIndex > index)
        --m_itemIndex;
    Invalidate();
}

void TCustomComboBox::ItemsChanged()
{
    if (m_itemIndex >= m_items->Count())
        m_itemIndex = -1;
    // The inner max keeps the upper bound at 0 for an empty list; std::clamp must not be given an
    // upper bound below the lower one.
    m_listTop = std::clamp(m_listTop, 0, std::max(0, m_items->Count() - 1));
    for (int i = 0; i < m_items->Count(); ++i) {
        detail::TListItem& item = m_items->Item(i);
        // A height of 0 marks an item that has not been given one yet. Items that already have a
        // height are not measured again here.
        if (item.Height == 0) {
            item.Height = m_itemHeight;
            if (m_style == csOwnerDrawVariable)
                MeasureItem(i, item.Height);
        }
    }
    Invalidate();
}

void TCustomComboBox::SetItemIndex(int index)
{
    // An index out of range counts as no selection, which also empties the edit field below.
    if (index < -1 || index >= m_items->Count())
        index = -1;
    m_itemIndex = index;
    if (HasEdit())
        m_buffer.SetText(index >= 0 ? m_items->Get(index) : AnsiString());
    Invalidate();
}

AnsiString TCustomComboBox::GetText() const
{
    if (HasEdit())
        return m_buffer.Text();
    return m_itemIndex >= 0 ? m_items->Get(m_itemIndex) : AnsiString();
}

void TCustomComboBox::SetText(const AnsiString& text)
{
    if (HasEdit()) {
        m_buffer.SetText(text);
        // Looks up what the buffer now holds, not the argument, so the index agrees with the text
        // GetText returns.
        m_itemIndex = m_items->IndexOf(m_buffer.Text());
    } else {
        // Without an edit field the text is that of the selected item, so a text not in the list
        // clears the selection.
        m_itemIndex = m_items->IndexOf(text);
    }
    Perform(CM_TEXTCHANGED);
}

void TCustomComboBox::SetStyle(TComboBoxStyle value)
{
    if (value == m_style)
        return;
    // Must be read before m_style changes: GetText takes the text from the buffer or from the
    // selected item, depending on the style. This carries the selected item's text into the edit
    // field when the new style has one.
    AnsiString text = GetText();
    m_style = value;
    // The flag is cleared directly because SetDroppedDown returns at once when the style is
    // csSimple.
    if (m_droppedDown && m_style == csSimple)
        m_droppedDown = false;
    if (HasEdit())
        m_buffer.SetText(text);
    // Heights measured under the old style don't hold for the new one, so all are reset and, for
    // csOwnerDrawVariable, measured again.
    for (int i = 0; i < m_items->Count(); ++i) {
        detail::TListItem& item = m_items->Item(i);
        item.Height = m_itemHeight;
        if (m_style == csOwnerDrawVariable)
            MeasureItem(i, item.Height);
    }
    Invalidate();
}

void TCustomComboBox::SetSorted(bool value)
{
    if (value == m_sorted)
        return;
    m_sorted = value;
    if (value) {
        // Sort takes the selected index and returns where that item went, so the selection follows
        // the item. Turning sorting off leaves the present order.
        m_itemIndex = m_items->Sort(m_itemIndex);
        Invalidate();
    }
}

void TCustomComboBox::SetCharCase(TEditCharCase value)
{
    if (value == m_buffer.CharCase)
        return;
    // Must be set before the loop, since the Convert hook reads it. The items are overwritten with
    // the converted text, so a later return to ecNormal does not bring the old case back.
    m_buffer.CharCase = value;
    for (int i = 0; i < m_items->Count(); ++i)
        m_items->Item(i).Text = m_items->Hooks.Convert(m_items->Item(i).Text);
    if (HasEdit())
        m_buffer.SetText(m_buffer.Text());
    Invalidate();
}

int TCustomComboBox::ItemHeight()
{
    // Owner-drawn styles use the stored height. The others work it out from the font, so a text
    // height of 13 gives 15 whatever m_itemHeight holds.
    if (OwnerDrawn())
        return m_itemHeight;
    Canvas()->SetFont(Font());
    return Canvas()->TextHeight("Wg") + 2;
}

void TCustomComboBox::SetItemHeight(int value)
{
    if (value <= 0 || value == m_itemHeight)
        return;
    m_itemHeight = value;
    // Items of csOwnerDrawVariable keep the heights their handler measured; the new value serves
    // as the default for later measuring.
    if (m_style != csOwnerDrawVariable)
        for (auto& item : m_items->List)
            item.Height = value;
    Invalidate();
}

int TCustomComboBox::ItemHeightOf(int index)
{
    if (m_style == csOwnerDrawVariable)
        return m_items->Item(index).Height;
    return ItemHeight();
}

void TCustomComboBox::SetSelStart(int pos)
{
    m_buffer.SetSelStart(pos);
    Invalidate();
}

void TCustomComboBox::SetSelLength(int length)
{
    m_buffer.SetSelLength(length);
    Invalidate();
}

void TCustomComboBox::SelectAll()
{
    m_buffer.SelectAll();
    Invalidate();
}

void TCustomComboBox::SetDroppedDown(bool value)
{
    if (m_style == csSimple || value == m_droppedDown)
        return;
    if (value) {
        // The event comes first, so a handler can fill the list before the selection and scroll
        // position are used below.
        DropDown();
        m_droppedDown = true;
        // Scrolls just enough to show the selected item. With 8 visible rows, item 10 selected and
        // the top at 0, the bounds are 3 and 10, so the top becomes 3 and the item is the last
        // row.
        if (m_itemIndex >= 0)
            m_listTop = std::clamp(m_listTop, std::max(0, m_itemIndex - m_dropDownCount + 1), m_itemIndex);
    } else {
        // Cleared before the event, so a handler that closes the list again finds nothing to do.
        m_droppedDown = false;
        CloseUp();
    }
    Invalidate();
}

void TCustomComboBox::UserSelect(int index)
{
    // Choosing the item already selected raises no events.
    if (index < 0 || index >= m_items->Count() || index == m_itemIndex)
        return;
    m_itemIndex = index;
    if (HasEdit()) {
        m_buffer.SetText(m_items->Get(index));
        m_buffer.SelectAll();
    }
    // Moves the visible rows by the least that shows the item: with 8 rows from 0, choosing item 8
    // makes the top 1.
    if (index < m_listTop)
        m_listTop = index;
    else if (index >= m_listTop + m_dropDownCount)
        m_listTop = index - m_dropDownCount + 1;
    // Index, text and scroll position are all settled by now, so handlers see the new state. They
    // hear Click, then Select, then Change.
    Perform(CM_TEXTCHANGED);
    Click();
    Select();
    Change();
}

void TCustomComboBox::SelectFromList(int index)
{
    // The list closes first, so OnCloseUp runs while the old item is still selected. An invalid
    // index, such as -1, then closes the list without choosing anything.
    SetDroppedDown(false);
    UserSelect(index);
}

void TCustomComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomComboBox::Select()
{
    if (OnSelect)
        OnSelect(this);
}

void TCustomComboBox::DropDown()
{
    if (OnDropDown)
        OnDropDown(this);
}

void TCustomComboBox::CloseUp()
{
    if (OnCloseUp)
        OnCloseUp(this);
}

void TCustomComboBox::MeasureItem(int index, int& height)
{
    if (OnMeasureItem)
        OnMeasureItem(this, index, height);
}

void TCustomComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state)
{
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas* c = Canvas();
    c->FillRect(rect);
    if (index >= 0)
        c->TextOut(rect.Left + 2, rect.Top, m_items->Get(index));
}

unsigned TCustomComboBox::DialogCode()
{
    // While the list is down all keys are asked for, so that a dialog leaves Enter and Escape to
    // the combo box.
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (m_droppedDown ? unsigned(DLGC_WANTALLKEYS) : 0u);
}

void TCustomComboBox::KeyDown(WORD& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    // The key is passed by reference, and 0 means the inherited handling used it up.
    if (key == 0)
        return;
    bool alt = shift.Contains(ssAlt);
    // Alt+F4 is left out because the platform uses it to close the window.
    if ((key == VK_F4 && !alt) || (alt && (key == VK_DOWN || key == VK_UP))) {
        SetDroppedDown(!m_droppedDown);
        return;
    }
    if (m_droppedDown && (key == VK_RETURN || key == VK_ESCAPE)) {
        SetDroppedDown(false);
        return;
    }
    int count = m_items->Count();
    // A page is one row less than the visible rows, so one row stays in view: 8 rows give 7. A
    // closed list moves by a single item. The max below keeps a one-row list moving too.
    int page = m_droppedDown || m_style == csSimple ? m_dropDownCount - 1 : 1;
    int target = -2;
    switch (key) {
    case VK_UP: target = m_itemIndex - 1; break;
    case VK_DOWN: target = m_itemIndex + 1; break;
    case VK_PRIOR: target = m_itemIndex - std::max(1, page); break;
    case VK_NEXT: target = m_itemIndex + std::max(1, page); break;
    // With an edit field, Left, Right, Home and End belong to the caret and go on to the buffer at
    // the end.
    case VK_LEFT:
        if (!HasEdit())
            target = m_itemIndex - 1;
        break;
    case VK_RIGHT:
        if (!HasEdit())
            target = m_itemIndex + 1;
        break;
    case VK_HOME:
        if (!HasEdit())
            target = 0;
        break;
    case VK_END:
        if (!HasEdit())
            target = count - 1;
        break;
    default:
        break;
    }
    if (target != -2) {
        // Clamping stops the keys at the ends: Down on the last of 5 items gives 5, then 4 again,
        // and UserSelect ignores it. With nothing selected, Down gives 0, the first item.
        if (count > 0)
            UserSelect(std::clamp(target, 0, count - 1));
        return;
    }
    if (HasEdit())
        EditKey(m_buffer.KeyDown(key, shift, false, true));
}

void TCustomComboBox::EditKey(detail::TEditKeyResult result)
{
    if (result == detail::TEditKeyResult::Changed) {
        // Typing a text that equals an item selects that item; any other text leaves no selection.
        // This does not go through UserSelect, so OnClick and OnSelect are not raised from here.
        m_itemIndex = m_items->IndexOf(m_buffer.Text());
        Perform(CM_TEXTCHANGED);
        Change();
    } else if (result == detail::TEditKeyResult::Moved) {
        Invalidate();
    }
}

void TCustomComboBox::KeyPress(char& key)
{
    inherited::KeyPress(key);
    if (key == 0)
        return;
    if (HasEdit()) {
        EditKey(m_buffer.Char(key, false, true));
        return;
    }
    // A list style chooses the next item that starts with the character.
    auto c = static_cast<unsigned char>(key);
    int count = m_items->Count();
    // Control characters and the space choose nothing. The unsigned value keeps characters above
    // 127 from counting as negative and being dropped here.
    if (c <= ' ' || count == 0)
        return;
    AnsiString typed = AnsiUpperCase(AnsiString(key));
    for (int step = 1; step <= count; ++step) {
        // The search starts after the selected item, wraps round and ends on the selected item
        // itself, so repeated typing steps through the matches. With 3 items and no selection,
        // steps 1 to 3 give 0, 1, 2; with item 2 selected they give 0, 1, 2 as well.
        int i = (m_itemIndex + step + count) % count;
        if (AnsiUpperCase(m_items->Get(i).SubString(1, 1)) == typed) {
            UserSelect(i);
            return;
        }
    }
}

void TCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        if (m_style == csSimple) {
            TRect list = SimpleListRect();
            if (list.Contains({x, y})) {
                int top = list.Top + 1;
                // Rows can differ in height, so the row is found by adding heights from the first
                // visible item.
                for (int i = m_listTop; i < m_items->Count(); ++i) {
                    int h = ItemHeightOf(i);
                    if (y >= top && y < top + h) {
                        UserSelect(i);
                        break;
                    }
                    top += h;
                }
            }
        } else if (!HasEdit() || ButtonRect().Contains({x, y})) {
            // Without an edit field a press anywhere on the box opens or closes the list; with
            // one, only the button does.
            SetDroppedDown(!m_droppedDown);
        } else if (TRect edit = EditRect(); edit.Contains({x, y})) {
            // A press in the edit field puts the caret there (Shift: the
            // selection reaches there), where typing goes on.
            TCanvas* c = Canvas();
            // PositionAt measures with the canvas's font, so it must be set first. The 1 taken off
            // x below matches the pixel by which PaintEdit indents the text.
            c->SetFont(Font());
            m_buffer.MoveCaret(PositionAt(c, m_buffer, x - edit.Left - 1), shift.Contains(ssShift));
            Invalidate();
        }
    }
    inherited::MouseDown(button, shift, x, y);
}

void TCustomComboBox::DoExit()
{
    SetDroppedDown(false);
    inherited::DoExit();
}

void TCustomComboBox::WndProc(TMessage& m)
{
    if (m_canvas.Handle(m, this, [this] { Paint(); }))
        return;
    if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) {
        // A new key ends the wait for an earlier key's character, so an old mark can't swallow one
        // typed later.
        g_keyTakenBy = nullptr;
        WORD key = static_cast<WORD>(m.WParam);
        if (m_droppedDown && Enabled() && (key == VK_ESCAPE || key == VK_RETURN)) {
            // While the list is down these keys are the list's: it closes,
            // and neither the form's key preview nor its default and cancel
            // buttons hear of them or of the character they type.
            g_keyTakenBy = this;
            g_takenChar = key == VK_ESCAPE ? '\x1b' : '\r';
            // Called directly and followed by a return, so the key message does not reach
            // inherited::WndProc.
            KeyDown(key, TWMKey(m).Shift());
            return;
        }
    }
    // The mark is cleared on the first match, so one key press swallows one character.
    if (m.Msg == WM_CHAR && g_keyTakenBy == this && static_cast<char>(m.WParam) == g_takenChar) {
        g_keyTakenBy = nullptr;
        return;
    }
    // The caret and the highlight depend on the focus, so both changes need a repaint.
    if (m.Msg == CM_EXIT || m.Msg == CM_ENTER)
        Invalidate();
    if (m.Msg == CB_SETDROPPEDWIDTH || m.Msg == CB_GETDROPPEDWIDTH) {
        if (m_style == csSimple) {
            m.Result = CB_ERR;
            return;
        }
        if (m.Msg == CB_SETDROPPEDWIDTH)
            m_droppedWidth = static_cast<int>(m.WParam);
        // Both messages answer with the width in effect, not the one asked for: asking for 100 on
        // a box 145 wide gives 145. The csSimple style has no dropped list and answers CB_ERR.
        m.Result = DroppedListSize().cx;
        return;
    }
    inherited::WndProc(m);
}

// Painting

TRect TCustomComboBox::EditRect() const
{
    TRect r = ClientRect();
    InflateRect(r, -2, -2);
    if (m_style == csSimple) {
        TCanvas* c = Canvas();
        c->SetFont(Font());
        // In csSimple the field is one text line plus 4 pixels high and the rest is left for the
        // list; min keeps it inside a box that is too low for that.
        r.Bottom = std::min(r.Bottom, r.Top + c->TextHeight("Wg") + 4);
    } else {
        // Must take off the same width ButtonRect uses, so field and button meet without overlap.
        // In a client area 145 wide with a 17-pixel bar, the field runs from 2 to 126 and the
        // button from 126 to 143.
        r.Right -= GetSystemMetrics(SM_CXVSCROLL);
    }
    return r;
}

TRect TCustomComboBox::ButtonRect() const
{
    TRect r = ClientRect();
    InflateRect(r, -2, -2);
    r.Left = r.Right - GetSystemMetrics(SM_CXVSCROLL);
    return r;
}

TRect TCustomComboBox::SimpleListRect() const
{
    TRect r = ClientRect();
    // Paint's frame reaches 2 pixels below the field, so 3 leaves a gap of one pixel.
    r.Top = EditRect().Bottom + 3;
    return r;
}

void TCustomComboBox::PaintItem(TCanvas* c, int index, const TRect& rect, TOwnerDrawState state)
{
    c->SetFont(Font());
    // Font and brush are set anew for each item, because the one before may have left the
    // highlight colours and a clear brush behind.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    if (state.Contains(odSelected)) {
        c->Brush()->SetColor(clHighlight);
        c->Font()->SetColor(clHighlightText);
    }
    if (OwnerDrawn()) {
        // A box with no selection paints index -1. The owner's handler is not called for it; the
        // background is filled instead.
        if (index >= 0)
            DrawItem(index, rect, state);
        else
            c->FillRect(rect);
    } else {
        c->FillRect(rect);
        if (index >= 0) {
            TRect t = rect;
            t.Left += 2;
            c->Brush()->SetStyle(bsClear);
            c->DrawText(m_items->Get(index), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    }
    if (state.Contains(odFocused))
        c->DrawFocusRect(rect);
}

void TCustomComboBox::PaintItems(TCanvas* c, const TRect& area, int first)
{
    TCanvasSaver saver(c);
    c->IntersectClipRect(area);
    int top = area.Top;
    // Stops at the first item that starts below the area. One that is partly visible is still
    // drawn, and the clip cuts it off.
    for (int i = first; i < m_items->Count() && top < area.Bottom; ++i) {
        int h = ItemHeightOf(i);
        TOwnerDrawState state;
        if (i == m_itemIndex)
            state << odSelected << odFocused;
        PaintItem(c, i, Rect(area.Left, top, area.Right, top + h), state);
        top += h;
    }
}

void TCustomComboBox::PaintEdit(TCanvas* c, const TRect& r)
{
    // While the list is down the highlight shows on the list's item, so the closed part of a list
    // style drops it.
    bool focused = Focused() && !m_droppedDown;
    if (HasEdit()) {
        TCanvasSaver saver(c);
        c->IntersectClipRect(r);
        int lineHeight = c->TextHeight("Wg");
        detail::TEditLook look;
        look.ShowSelection = Focused();
        look.ShowCaret = Focused();
        look.TextColor = Enabled() ? Font()->Color() : clGrayText;
        // Centres the line: a field 17 high and a line of 13 leave 2 pixels above it. The left
        // indent of 1 must stay in step with MouseDown, or clicks put the caret in the wrong
        // place.
        detail::PaintEditText(c, m_buffer, 0, m_buffer.Text().Length(), {r.Left + 1, r.Top + (r.Height() - lineHeight) / 2},
            lineHeight, look);
        return;
    }
    TOwnerDrawState state{odComboBoxEdit};
    if (focused)
        state << odSelected << odFocused;
    if (!Enabled())
        state << odDisabled;
    PaintItem(c, m_itemIndex, r, state);
}

void TCustomComboBox::Paint()
{
    TCanvas* c = Canvas();
    TRect client = ClientRect();
    TRect edit = EditRect();
    // In csSimple the frame surrounds the edit field alone, as the list gets its own; in the other
    // styles it surrounds the whole box, button included.
    TRect frame = edit;
    InflateRect(frame, 2, 2);
    if (m_style != csSimple)
        frame = client;
    detail::DrawSunkenFrame(c, frame);
    PaintEdit(c, edit);
    if (m_style == csSimple) {
        TRect list = SimpleListRect();
        detail::DrawSunkenFrame(c, list);
        InflateRect(list, -2, -2);
        c->Brush()->SetColor(Color());
        c->FillRect(list);
        PaintItems(c, list, m_listTop);
        return;
    }
    TRect button = ButtonRect();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(button);
    if (m_droppedDown) {
        c->Brush()->SetColor(clBtnShadow);
        c->FrameRect(button);
    } else {
        detail::DrawRaisedFrame(c, button);
    }
    int cx = (button.Left + button.Right) / 2;
    int cy = (button.Top + button.Bottom) / 2;
    c->Pen()->SetColor(Enabled() ? clBtnText : clGrayText);
    c->Brush()->SetColor(Enabled() ? clBtnText : clGrayText);
    c->Polygon({{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}});
}

void TCustomComboBox::PaintList(TCanvas* canvas)
{
    TCanvasSaver saver(canvas);
    // While the list paints, Canvas() is the list's: an owner-drawn item
    // draws there, as it draws on the list's device on the platform.
    m_canvas.PaintWith(canvas, this, [&] {
        if (m_style == csSimple) {
            TRect list = SimpleListRect();
            // The canvas starts at the list's corner, so the rectangle is moved there from its
            // place in the box.
            OffsetRect(list, -list.Left, -list.Top);
            InflateRect(list, -2, -2);
            PaintItems(canvas, list, m_listTop);
            return;
        }
        TSize size = DroppedListSize();
        TRect area = Rect(0, 0, size.cx, size.cy);
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(area);
        canvas->Brush()->SetColor(clWindowFrame);
        canvas->FrameRect(area);
        InflateRect(area, -1, -1);
        TRect bar = DroppedBarRect();
        if (!bar.IsEmpty()) {
            // The items end where the bar begins, so neither paints over the other.
            area.Right = bar.Left;
            detail::DrawVerticalScrollBar(canvas, bar, m_listTop, m_dropDownCount, m_items->Count());
        }
        PaintItems(canvas, area, m_listTop);
    });
}

TRect TCustomComboBox::DroppedBarRect()
{
    // An empty rectangle means no bar: all the items fit, or the style has no dropped list.
    // PaintList and DroppedListBarPress both test for it.
    if (m_style == csSimple || m_items->Count() <= m_dropDownCount)
        return {};
    TSize size = DroppedListSize();
    // Stays inside the one-pixel border: a list of 145 by 122 with a 17-pixel bar gives 127 to 144
    // across and 1 to 121 down.
    return Rect(size.cx - 1 - GetSystemMetrics(SM_CXVSCROLL), 1, size.cx - 1, size.cy - 1);
}

bool TCustomComboBox::DroppedListBarPress(int x, int y)
{
    TRect bar = DroppedBarRect();
    if (bar.IsEmpty() || !bar.Contains({x, y}))
        return false;
    switch (detail::VerticalScrollBarPart(bar, m_listTop, m_dropDownCount, m_items->Count(), y)) {
    case detail::TScrollBarPart::LineUp: ScrollDroppedList(-1); break;
    case detail::TScrollBarPart::LineDown: ScrollDroppedList(1); break;
    case detail::TScrollBarPart::PageUp: ScrollDroppedList(-(m_dropDownCount - 1)); break;
    case detail::TScrollBarPart::PageDown: ScrollDroppedList(m_dropDownCount - 1); break;
    // A press on the thumb scrolls nothing, but the result is still true, because it tells that
    // the point was on the bar.
    case detail::TScrollBarPart::Thumb: break;
    }
    return true;
}

void TCustomComboBox::ScrollDroppedList(int lines)
{
    // The last top still fills the list: 20 items in 8 rows allow 0 to 12. With fewer items than
    // rows the bound is 0. Scrolling leaves the selection as it is.
    int top = std::clamp(m_listTop + lines, 0, std::max(m_items->Count() - m_dropDownCount, 0));
    if (top == m_listTop)
        return;
    m_listTop = top;
    Invalidate();
}

bool TCustomComboBox::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    if (inherited::DoMouseWheelDown(shift, mousePos))
        return true;
    // With the list closed the wheel is reported as unused and the selection doesn't change. With
    // it down the wheel counts as used even at the end of the list.
    if (!m_droppedDown)
        return false;
    ScrollDroppedList(detail::WheelScrollLines);
    return true;
}

bool TCustomComboBox::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    if (inherited::DoMouseWheelUp(shift, mousePos))
        return true;
    if (!m_droppedDown)
        return false;
    ScrollDroppedList(-detail::WheelScrollLines);
    return true;
}

TSize TCustomComboBox::DroppedListSize()
{
    int height = 0;
    // Adds up the rows visible from m_listTop, so with items of varying height the size can change
    // as the list scrolls. Eight rows of 15 give 120, plus 2 for the border; a short list is
    // lower, and an empty one is 2 high.
    for (int i = m_listTop; i < m_items->Count() && i < m_listTop + m_dropDownCount; ++i)
        height += ItemHeightOf(i);
    return {std::max(Width(), m_droppedWidth), height + 2};
}

int TCustomComboBox::DroppedListItemAt(int y)
{
    // Row 0 starts below the one-pixel border, as in PaintList. With rows of 15, y from 1 to 15 is
    // the first visible item and 16 the next; the border and anything outside give -1. Only y is
    // looked at, so a press on the bar must be told apart by DroppedListBarPress.
    int top = 1;
    for (int i = m_listTop; i < m_items->Count() && i < m_listTop + m_dropDownCount; ++i) {
        int h = ItemHeightOf(i);
        if (y >= top && y < top + h)
            return i;
        top += h;
    }
    return -1;
}

void TComboBox::DeclareProperties(TPropertyRegistrar& r)
{
    // Properties are set through the same setters that code uses, so their checks and side effects
    // apply here too. The event casts are needed because a pointer to an inherited member has the
    // type of the class that declares it, not of TComboBox.
    r.For<TComboBox>()
        .Enum("CharCase", TypeInfoTEditCharCase(), &TComboBox::CharCase, &TComboBox::SetCharCase).Default(ecNormal)
        .Integer("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount).Default(8)
        .Integer("ItemHeight", &TComboBox::ItemHeight, &TComboBox::SetItemHeight)
        .Integer("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex)
        .Class("Items", &TComboBox::Items, &TComboBox::SetItems)
        .Integer("MaxLength", &TComboBox::MaxLength, &TComboBox::SetMaxLength).Default(0)
        .Boolean("Sorted", &TComboBox::Sorted, &TComboBox::SetSorted).Default(0)
        .Enum("Style", TypeInfoTComboBoxStyle(), &TComboBox::Style, &TComboBox::SetStyle).Default(csDropDown)
        .Event("OnChange", static_cast<TNotifyEvent TComboBox::*>(&TComboBox::OnChange))
        .Event("OnCloseUp", static_cast<TNotifyEvent TComboBox::*>(&TComboBox::OnCloseUp))
        .Event("OnDrawItem", static_cast<TDrawItemEvent TComboBox::*>(&TComboBox::OnDrawItem))
        .Event("OnDropDown", static_cast<TNotifyEvent TComboBox::*>(&TComboBox::OnDropDown))
        .Event("OnMeasureItem", static_cast<TMeasureItemEvent TComboBox::*>(&TComboBox::OnMeasureItem))
        .Event("OnSelect", static_cast<TNotifyEvent TComboBox::*>(&TComboBox::OnSelect));
}
