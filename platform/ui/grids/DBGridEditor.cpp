/*
 * Edits the current cell of a data grid in place, with a drop-down list or an ellipsis button when
 * the column asks for one. The grid sets the style and fills the list each time it shows the
 * editor. Keys are then offered to the open list, to the button, to the data grid when they act on
 * the record, and last to the base editor. A picked item replaces the text only after the grid has
 * allowed the edit, and stays marked as modified until the grid writes it to the field.
 */
#include "platform/ui/grids/DBGridEditor.h"

#include "platform/ui/grids/DBGrids.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TDBInplaceEdit

void TDBInplaceEdit::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Stays null when the owner is not a data grid; the editor then works without one and lets
    // every change through.
    m_dbGrid = dynamic_cast<TCustomDBGrid*>(owner);
    m_pickList = New<TStringList>();
    SetAutoSelect(true);
}

void TDBInplaceEdit::Destroy()
{
    m_pickList->Free();
    inherited::Destroy();
}

bool TDBInplaceEdit::EditCanModify() { return !m_dbGrid || m_dbGrid->CanEditModify(); }

bool TDBInplaceEdit::HasButton() const { return m_editStyle != cbsNone; }

TRect TDBInplaceEdit::ButtonRect() const
{
    if (!HasButton())
        return {};
    // The button takes 16 pixels at the right, or the whole cell if that is narrower: a width of
    // 100 gives 84 to 100, a width of 10 gives 0 to 10.
    int w = std::min(16, Width());
    return Rect(Width() - w, 0, Width(), Height());
}

void TDBInplaceEdit::DropDown()
{
    if (m_editStyle != cbsAuto || m_listVisible)
        return;
    m_listVisible = true;
    // The index is -1 when the text is not in the list; accepting without moving then changes
    // nothing, and the first Down goes to item 0.
    m_listIndex = m_pickList->IndexOf(Text());
    Invalidate();
}

void TDBInplaceEdit::CloseUp(bool accept)
{
    if (!m_listVisible)
        return;
    m_listVisible = false;
    // The range test covers both an index of -1 and whatever index SelectFromList was given.
    if (accept && m_listIndex >= 0 && m_listIndex < m_pickList->Count()) {
        AnsiString picked = m_pickList->Strings(m_listIndex);
        // Picking the text already there is no change. EditCanModify is asked last because it puts
        // the data set into edit.
        if (picked != Text() && EditCanModify()) {
            SetText(picked);
            SelectAll();
            // A pick is the user's change, pending like typed text.
            SetModified(true);
        }
    }
    Invalidate();
}

void TDBInplaceEdit::SelectFromList(int index)
{
    if (!m_listVisible)
        DropDown();
    m_listIndex = index;
    // In a style without a list DropDown opened nothing, and this call returns at once.
    CloseUp(true);
}

void TDBInplaceEdit::ButtonClick()
{
    if (m_editStyle == cbsEllipsis) {
        if (m_dbGrid)
            m_dbGrid->EditButtonClick();
    } else if (m_editStyle == cbsAuto) {
        if (m_listVisible)
            CloseUp(false);
        else
            DropDown();
    }
}

void TDBInplaceEdit::KeyDown(WORD& key, TShiftState shift)
{
    if (m_listVisible) {
        switch (key) {
        case VK_UP:
        case VK_DOWN:
            // Stops at either end instead of wrapping: with 3 items, Down on index 2 stays at 2.
            // The list must have at least one item; the grid chooses cbsAuto only for a column
            // whose pick list has some.
            m_listIndex = std::clamp(m_listIndex + (key == VK_DOWN ? 1 : -1), 0, m_pickList->Count() - 1);
            key = 0;
            Invalidate();
            return;
        case VK_RETURN:
            CloseUp(true);
            key = 0;
            return;
        case VK_ESCAPE:
            CloseUp(false);
            key = 0;
            return;
        default:
            break;
        }
    }
    if ((key == VK_DOWN && shift.Contains(ssAlt)) || key == VK_F4) {
        if (m_editStyle == cbsAuto) {
            // The same key opens and closes, and closing this way picks nothing.
            m_listVisible ? CloseUp(false) : DropDown();
            key = 0;
            return;
        }
    }
    if (key == VK_RETURN && shift.Contains(ssCtrl) && m_editStyle == cbsEllipsis) {
        ButtonClick();
        key = 0;
        return;
    }
    // Keys that act on the record belong to the data grid; the others go
    // the cell editor's way (moves to the grid, the rest typed here).
    bool toGrid = false;
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_INSERT:
        // With Shift held, Enter, Escape and Insert stay with the editor, while Shift+Tab still
        // goes to the grid, which steps back a column.
        toGrid = !shift.Contains(ssShift) || key == VK_TAB;
        break;
    case VK_DELETE:
        toGrid = shift.Contains(ssCtrl);
        break;
    default:
        break;
    }
    if (toGrid && m_dbGrid) {
        // The key is cleared even when the grid had no use for it, so the base editor does not act
        // on it as well.
        m_dbGrid->KeyDown(key, shift);
        key = 0;
        return;
    }
    inherited::KeyDown(key, shift);
}

void TDBInplaceEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && HasButton() && ButtonRect().Contains(Point(x, y))) {
        ButtonClick();
        return;
    }
    inherited::MouseDown(button, shift, x, y);
}

void TDBInplaceEdit::DoExit()
{
    // Leaving the editor closes an open list without taking the highlighted item.
    CloseUp(false);
    inherited::DoExit();
}

void TDBInplaceEdit::Paint()
{
    inherited::Paint();
    if (!HasButton())
        return;
    TCanvas* c = Canvas();
    TRect b = ButtonRect();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(b);
    c->Pen()->SetColor(clBtnShadow);
    c->MoveTo(b.Left, b.Top);
    c->LineTo(b.Left, b.Bottom);
    c->Font()->SetColor(clBtnText);
    c->Brush()->SetStyle(bsClear);
    // An arrow for the list, three dots for the ellipsis.
    int cx = (b.Left + b.Right) / 2;
    int cy = (b.Top + b.Bottom) / 2;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBtnText);
    c->Pen()->SetColor(clBtnText);
    if (m_editStyle == cbsAuto)
        c->Polygon({Point(cx - 3, cy - 1), Point(cx + 3, cy - 1), Point(cx, cy + 2)});
    else
        for (int dx : {-4, 0, 4})
            c->FillRect(Rect(cx + dx - 1, cy, cx + dx + 1, cy + 2));
    if (!m_listVisible)
        return;
    // The list lies below the cell; headless it is drawn within the
    // editor's canvas, one item a line, the chosen one highlighted.
    int h = Height();
    for (int i = 0; i < m_pickList->Count(); ++i) {
        // Items start one editor height down: with a height of 18, item 0 covers 18 to 36 and item
        // 1 covers 36 to 54.
        TRect r = Rect(0, h * (i + 1), Width(), h * (i + 2));
        c->Brush()->SetColor(i == m_listIndex ? clHighlight : clWindow);
        c->FillRect(r);
        c->Font()->SetColor(i == m_listIndex ? clHighlightText : clWindowText);
        c->TextRect(r, r.Left + 2, r.Top + 1, m_pickList->Strings(i));
    }
}
