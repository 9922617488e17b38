// The cell editor of the grids.

#include "platform/ui/grids/Grids.h"

void TInplaceEdit::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_grid = dynamic_cast<TCustomGrid*>(owner);
    SetVisible(false);
    SetTabStop(false);
    SetBorderStyle(bsNone);
    SetParentColor(false);
    SetColor(clWindow);
}

void TInplaceEdit::Move(const TRect& rect)
{
    SetBoundsRect(rect);
    Show();
}

unsigned TInplaceEdit::DialogCode()
{
    unsigned code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
    if (m_grid && m_grid->Options().Contains(goTabs))
        code |= DLGC_WANTTAB;
    return code;
}

bool TInplaceEdit::EditCanModify()
{
    return !m_grid || m_grid->EditorCanModify();
}

void TInplaceEdit::KeyDown(WORD& key, TShiftState shift)
{
    if (!m_grid) {
        inherited::KeyDown(key, shift);
        return;
    }
    // Keys that move between cells belong to the grid, with its OnKeyDown.
    bool atStart = SelLength() == 0 && SelStart() == 0;
    bool atEnd = SelLength() == 0 && SelStart() == Text().Length();
    bool toGrid = false;
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        toGrid = true;
        break;
    case VK_TAB:
        toGrid = m_grid->Options().Contains(goTabs) && !shift.Contains(ssAlt) && !shift.Contains(ssCtrl);
        break;
    case VK_LEFT:
        toGrid = atStart && !shift.Contains(ssShift);
        break;
    case VK_RIGHT:
        toGrid = atEnd && !shift.Contains(ssShift);
        break;
    case VK_HOME:
    case VK_END:
        toGrid = shift.Contains(ssCtrl);
        break;
    default:
        break;
    }
    if (toGrid) {
        m_grid->KeyDown(key, shift);
        key = 0;
        return;
    }
    // The grid's handler sees the other keys too (Ctrl+Delete on a row).
    m_grid->TWinControl::KeyDown(key, shift);
    switch (key) {
    case 0:
        return;
    case VK_ESCAPE:
        m_grid->CancelEdit();
        key = 0;
        return;
    case VK_DELETE:
    case VK_INSERT:
        // Delete, Shift+Delete (cut) and Shift+Insert (paste) change the text.
        if ((key == VK_DELETE || shift.Contains(ssShift)) && !ReadOnly() && !EditCanModify()) {
            key = 0;
            return;
        }
        break;
    default:
        break;
    }
    // The edit's own handling (its own OnKeyDown is never assigned).
    if (key != 0)
        inherited::KeyDown(key, shift);
}

void TInplaceEdit::KeyPress(char& key)
{
    if (!m_grid) {
        inherited::KeyPress(key);
        return;
    }
    m_grid->TWinControl::KeyPress(key); // the grid's OnKeyPress filters what is typed
    auto c = static_cast<unsigned char>(key);
    if (c == VK_RETURN) {
        // Enter commits (its character follows the key, as for the grid).
        m_grid->UpdateText();
        if (m_grid->Options().Contains(goAlwaysShowEditor))
            SelectAll();
        else
            m_grid->HideEditor();
    }
    if (c == 0 || c == VK_RETURN || c == VK_ESCAPE || c == VK_TAB) {
        key = 0;
        return;
    }
    TypeKey(key);
    key = 0;
}

void TInplaceEdit::TypeKey(char key)
{
    auto c = static_cast<unsigned char>(key);
    // Typing, Backspace, Ctrl+X and Ctrl+V change the text; Ctrl+C does not.
    bool changes = c >= ' ' || c == VK_BACK || c == 24 || c == 22;
    if (changes && !ReadOnly() && ((c >= ' ' && m_grid && !m_grid->CanEditAcceptKey(key)) || !EditCanModify()))
        return;
    inherited::KeyPress(key);
}
