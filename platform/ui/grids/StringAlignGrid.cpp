// TStringAlignGrid, its cell controls and its cell editor.

#include "platform/ui/grids/StringAlignGrid.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>

namespace {

// Puts the item at index from where index to will be once the move is done. With A, B, C, D,
// moving 0 to 2 erases A to leave B, C, D, then inserts it at 2: B, C, A, D. Because the item is
// taken out first, to needs no correction for the gap.
template<typename T>
void MoveItem(std::vector<T>& items, int from, int to)
{
    // For Settings the move copies the raw pointers, and the erased element frees nothing since
    // Settings has no destructor. One element therefore still refers to each font and control
    // afterwards.
    T moved = std::move(items[static_cast<std::size_t>(from)]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(moved));
}

} // namespace

// ---------------------------------------------------------------------------
// TCellControl

void TCellControl::Create()
{
    // The list lives until Destroy, which is why the other methods use m_items without a null
    // test.
    m_items = New<TStringList>();
}

void TCellControl::Destroy()
{
    FreeAndNil(m_items);
    inherited::Destroy();
}

// Copies kind and item texts into this object's own list, so the two controls stay independent. A
// source of another class, or nullptr, fails the cast and goes to the inherited Assign.
void TCellControl::Assign(TPersistent* source)
{
    if (auto* other = dynamic_cast<TCellControl*>(source)) {
        m_kind = other->m_kind;
        m_items->Assign(other->m_items);
        return;
    }
    inherited::Assign(source);
}

// Item 0 is the checked text and item 1 the unchecked one. A missing item answers an empty string
// instead of indexing past the end of the list.
AnsiString TCellControl::CheckedValue() const
{
    return m_items->Count() > 0 ? m_items->Strings(0) : AnsiString();
}

AnsiString TCellControl::UncheckedValue() const
{
    return m_items->Count() > 1 ? m_items->Strings(1) : AnsiString();
}

AnsiString TCellControl::DisplayText(const AnsiString& item)
{
    // Pos counts from 1 and answers 0 when there is no Tab. For "Equal<Tab>=" it answers 6, so
    // SubString(1, 5) gives "Equal"; an item without a Tab is returned whole.
    int tab = item.Pos("\t");
    return tab > 0 ? item.SubString(1, tab - 1) : item;
}

// ---------------------------------------------------------------------------
// TAlignGridInplaceEdit

void TAlignGridInplaceEdit::Create(TComponent* owner)
{
    inherited::Create(owner);
    // An owner of another class leaves m_alignGrid null; CloseUp and KeyPress test for that before
    // they call the grid.
    m_alignGrid = dynamic_cast<TStringAlignGrid*>(owner);
    m_pickList = New<TStringList>();
}

void TAlignGridInplaceEdit::Destroy()
{
    FreeAndNil(m_pickList);
    inherited::Destroy();
}

// Drops the state of the previously edited cell: an open list is closed without picking and the
// choice is forgotten. The grid calls this when it shows the editor and when the settings of the
// edited cell change. A null control, or one of another kind, leaves the editor a plain text
// editor.
void TAlignGridInplaceEdit::Prepare(const TCellControl* control)
{
    m_listVisible = false;
    m_listIndex = -1;
    m_pickList->Clear();
    m_hasPickList = control && control->Kind() == ccPickList;
    if (m_hasPickList)
        for (int i = 0; i < control->Items()->Count(); ++i)
            m_pickList->Add(TCellControl::DisplayText(control->Items()->Strings(i)));
    Invalidate();
}

// The button takes 16 pixels at the right, or the whole width of a narrower editor: at width 100
// it spans 84 to 100, at width 10 it spans 0 to 10.
TRect TAlignGridInplaceEdit::ButtonRect() const
{
    if (!m_hasPickList)
        return {};
    int w = std::min(16, Width());
    return Rect(Width() - w, 0, Width(), Height());
}

void TAlignGridInplaceEdit::DropDown()
{
    // A list that is already open returns here too, so a second call does not reset the choice
    // made with the arrow keys.
    if (!m_hasPickList || m_listVisible)
        return;
    m_listVisible = true;
    // The pick list holds display texts, the same form a pick writes into the cell, so the current
    // text can be found directly. If it is not in the list the index is -1 and nothing is
    // highlighted.
    m_listIndex = m_pickList->IndexOf(Text());
    Invalidate();
}

// Closes the list and, when accept is true, commits the chosen item. The list closes even if
// nothing can be picked, be it for an index outside the list or an editor that may not be
// modified.
void TAlignGridInplaceEdit::CloseUp(bool accept)
{
    if (!m_listVisible)
        return;
    // Cleared before the commit, so that a further CloseUp during it, for example from DoExit,
    // returns at once and cannot pick twice.
    m_listVisible = false;
    Invalidate();
    if (!accept || m_listIndex < 0 || m_listIndex >= m_pickList->Count() || !EditCanModify())
        return;
    // The editor must hold the new text before PickListPicked runs, because the grid commits what
    // the editor contains.
    SetText(m_pickList->Strings(m_listIndex));
    SelectAll();
    SetModified(true);
    if (m_alignGrid)
        m_alignGrid->PickListPicked();
}

// Takes the same path as a pick by the user. DropDown comes first because CloseUp does nothing
// while the list is closed, and because it sets m_listIndex itself, which would overwrite an index
// stored earlier. An index outside the list closes it without a pick.
void TAlignGridInplaceEdit::SelectFromList(int index)
{
    DropDown();
    m_listIndex = index;
    CloseUp(true);
}

// An open list gets the keys first, and a key that is used up is set to 0. While the list is open,
// Alt+Down therefore counts as plain Down and moves the choice; of the two opening keys only F4
// gets through to close the list.
void TAlignGridInplaceEdit::KeyDown(WORD& key, TShiftState shift)
{
    if (m_listVisible) {
        switch (key) {
        case VK_UP:
        case VK_DOWN:
            m_listIndex = std::clamp(m_listIndex + (key == VK_DOWN ? 1 : -1), 0, m_pickList->Count() - 1);
            Invalidate();
            key = 0;
            return;
        case VK_RETURN:
        case VK_ESCAPE:
        {
            // The answer is kept and the key cleared before CloseUp, since the commit can leave by
            // exception when the edit is refused. The key then still counts as handled.
            bool accept = key == VK_RETURN;
            key = 0;
            CloseUp(accept);
            return;
        }
        default:
            break;
        }
    }
    if (m_hasPickList && ((key == VK_DOWN && shift.Contains(ssAlt)) || key == VK_F4)) {
        key = 0;
        if (m_listVisible)
            CloseUp(false);
        else
            DropDown();
        return;
    }
    inherited::KeyDown(key, shift);
}

// Enter goes to the grid, which decides on the commit and the next cell. Without an aligned grid
// as owner it is handled like any other character.
void TAlignGridInplaceEdit::KeyPress(char& key)
{
    if (key == '\r' && m_alignGrid) {
        m_alignGrid->EditorEnter(key);
        return;
    }
    inherited::KeyPress(key);
}

// A click on the button only opens or closes the list and does not reach the text editor, so the
// caret and selection stay as they were. Closing this way picks nothing.
void TAlignGridInplaceEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && m_hasPickList && ButtonRect().Contains(Point(x, y))) {
        if (m_listVisible)
            CloseUp(false);
        else
            DropDown();
        return;
    }
    inherited::MouseDown(button, shift, x, y);
}

void TAlignGridInplaceEdit::DoExit()
{
    // Leaving the editor discards the choice in an open list; the text in the editor is not
    // touched.
    CloseUp(false);
    inherited::DoExit();
}

// Draws the button over the inherited editor, then the open list. An editor 100 wide and 20 high
// has its button from 84 to 100, which puts the arrow's centre at (92, 10) and its corners at (89,
// 9), (95, 9) and (92, 12).
void TAlignGridInplaceEdit::Paint()
{
    inherited::Paint();
    if (!m_hasPickList)
        return;
    TCanvas* c = Canvas();
    TRect b = ButtonRect();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(b);
    c->Pen()->SetColor(clBtnText);
    c->Brush()->SetColor(clBtnText);
    int cx = (b.Left + b.Right) / 2;
    int cy = (b.Top + b.Bottom) / 2;
    c->Polygon({Point(cx - 3, cy - 1), Point(cx + 3, cy - 1), Point(cx, cy + 2)});
    if (!m_listVisible)
        return;
    // The open list lies below the cell, one item a line.
    for (int i = 0; i < m_pickList->Count(); ++i) {
        // Lines are as high as the editor: at height 20, item 0 covers 20 to 40 and item 1 covers
        // 40 to 60.
        TRect r = Rect(0, Height() * (i + 1), Width(), Height() * (i + 2));
        bool chosen = i == m_listIndex;
        c->Brush()->SetColor(chosen ? clHighlight : clWindow);
        c->FillRect(r);
        c->Font()->SetColor(chosen ? clHighlightText : clWindowText);
        c->TextRect(r, r.Left + 2, r.Top + 1, m_pickList->Strings(i));
    }
}

// ---------------------------------------------------------------------------
// TStringAlignGrid: creation and settings storage

void TStringAlignGrid::Create(TComponent* owner)
{
    // The settings follow the size from the first SizeChanged on.
    inherited::Create(owner);
}

// Settings holds plain pointers without a destructor, so clearing the vectors alone would leak the
// fonts and controls. Each element is released first.
void TStringAlignGrid::Destroy()
{
    for (auto& row : m_cellSettings)
        for (auto& s : row)
            Release(s);
    for (auto& s : m_colSettings)
        Release(s);
    for (auto& s : m_rowSettings)
        Release(s);
    m_cellSettings.clear();
    m_colSettings.clear();
    m_rowSettings.clear();
    inherited::Destroy();
}

// Frees what the element owns and puts it back to its initial state, with no setting of its own.
// The pointers end up null, so releasing an element again does no harm. Settings must be moved or
// released, not duplicated, or two elements would free the same objects.
void TStringAlignGrid::Release(Settings& s)
{
    FreeAndNil(s.Font);
    FreeAndNil(s.FixedFont);
    FreeAndNil(s.Control);
    s = Settings();
}

// The settings are stored by row first, although the arguments come column first. The check uses
// the grid's counts, not the vector sizes, and so relies on SizeChanged keeping the two equal.
TStringAlignGrid::Settings& TStringAlignGrid::CellAt(int col, int row)
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        throw EInvalidGridOperation("Grid index out of range");
    return m_cellSettings[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

const TStringAlignGrid::Settings& TStringAlignGrid::CellAt(int col, int row) const
{
    // Casting const away is harmless here, since the other overload only checks the indexes and
    // looks up the element.
    return const_cast<TStringAlignGrid*>(this)->CellAt(col, row);
}

TStringAlignGrid::Settings& TStringAlignGrid::ColAt(int col)
{
    if (col < 0 || col >= ColCount())
        throw EInvalidGridOperation("Grid index out of range");
    return m_colSettings[static_cast<std::size_t>(col)];
}

const TStringAlignGrid::Settings& TStringAlignGrid::ColAt(int col) const
{
    return const_cast<TStringAlignGrid*>(this)->ColAt(col);
}

TStringAlignGrid::Settings& TStringAlignGrid::RowAt(int row)
{
    if (row < 0 || row >= RowCount())
        throw EInvalidGridOperation("Grid index out of range");
    return m_rowSettings[static_cast<std::size_t>(row)];
}

const TStringAlignGrid::Settings& TStringAlignGrid::RowAt(int row) const
{
    return const_cast<TStringAlignGrid*>(this)->RowAt(row);
}

// Fits all three stores to the counts now in force; the old counts are only passed on. Elements
// that fall away are released before they are popped, because the vector would not free their
// fonts and controls. New elements start without settings.
void TStringAlignGrid::SizeChanged(int oldColCount, int oldRowCount)
{
    auto resize = [](std::vector<Settings>& list, int count) {
        while (list.size() > static_cast<std::size_t>(count)) {
            Release(list.back());
            list.pop_back();
        }
        list.resize(static_cast<std::size_t>(count));
    };
    while (m_cellSettings.size() > static_cast<std::size_t>(RowCount())) {
        for (auto& s : m_cellSettings.back())
            Release(s);
        m_cellSettings.pop_back();
    }
    m_cellSettings.resize(static_cast<std::size_t>(RowCount()));
    // Runs over every row, so rows just added, still empty vectors, also get one element for each
    // column.
    for (auto& row : m_cellSettings)
        resize(row, ColCount());
    resize(m_colSettings, ColCount());
    resize(m_rowSettings, RowCount());
    // Comes last, so that whatever the inherited method sets off finds settings for every cell of
    // the new size.
    inherited::SizeChanged(oldColCount, oldRowCount);
}

// A column's cells are spread over all rows, so the same move is made in each row and then in the
// column settings. All of this precedes the inherited call, which then sees settings that match
// the new order.
void TStringAlignGrid::ColumnMoved(int fromIndex, int toIndex)
{
    for (auto& row : m_cellSettings)
        MoveItem(row, fromIndex, toIndex);
    MoveItem(m_colSettings, fromIndex, toIndex);
    inherited::ColumnMoved(fromIndex, toIndex);
}

void TStringAlignGrid::RowMoved(int fromIndex, int toIndex)
{
    // One move takes the whole row of cell settings along, as the outer vector is indexed by row.
    MoveItem(m_cellSettings, fromIndex, toIndex);
    MoveItem(m_rowSettings, fromIndex, toIndex);
    inherited::RowMoved(fromIndex, toIndex);
}

// Appends a row and moves it into place. With 5 rows, InsertRow(2) makes 6 and moves row 5 to 2,
// so the former rows 2 to 4 become 3 to 5. A row equal to RowCount() is allowed and adds at the
// end.
void TStringAlignGrid::InsertRow(int row)
{
    if (row < 0 || row > RowCount())
        throw EInvalidGridOperation("Grid index out of range");
    SetRowCount(RowCount() + 1);
    MoveRow(RowCount() - 1, row);
}

void TStringAlignGrid::RemoveRow(int row)
{
    // Called only for its range check, which throws before anything is deleted.
    RowAt(row);
    DeleteRow(row);
}

// ---------------------------------------------------------------------------
// Alignment, colours, fonts, hints and masks

void TStringAlignGrid::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    Invalidate();
}

// Looks at the cell, then the column, and leaves the row and the grid's default to AlignRow. With
// a right-aligned column and a centred row, their common cell is right-aligned. The tests ask
// whether a value is present, so a left alignment set on a cell does override its column.
TAlignment TStringAlignGrid::AlignCell(int col, int row) const
{
    if (const auto& own = CellAt(col, row).Align)
        return *own;
    if (const auto& column = ColAt(col).Align)
        return *column;
    return AlignRow(row);
}

// Stores the value even if it equals the one inherited from column or row, so later changes there
// no longer affect this cell. ResetCellSettings removes it again.
void TStringAlignGrid::SetAlignCell(int col, int row, TAlignment alignment)
{
    CellAt(col, row).Align = alignment;
    InvalidateCell(col, row);
}

TAlignment TStringAlignGrid::AlignCol(int col) const
{
    return ColAt(col).Align.value_or(m_alignment);
}

void TStringAlignGrid::SetAlignCol(int col, TAlignment alignment)
{
    ColAt(col).Align = alignment;
    InvalidateCol(col);
}

TAlignment TStringAlignGrid::AlignRow(int row) const
{
    return RowAt(row).Align.value_or(m_alignment);
}

void TStringAlignGrid::SetAlignRow(int row, TAlignment alignment)
{
    RowAt(row).Align = alignment;
    InvalidateRow(row);
}

// Row settings are not consulted: after the cell come its column and then the grid's Color.
TColor TStringAlignGrid::ColorCell(int col, int row) const
{
    if (const auto& own = CellAt(col, row).Color)
        return *own;
    return ColorCol(col);
}

void TStringAlignGrid::SetColorCell(int col, int row, TColor color)
{
    CellAt(col, row).Color = color;
    InvalidateCell(col, row);
}

TColor TStringAlignGrid::ColorCol(int col) const
{
    return ColAt(col).Color.value_or(Color());
}

void TStringAlignGrid::SetColorCol(int col, TColor color)
{
    ColAt(col).Color = color;
    InvalidateCol(col);
}

// Works on the slot itself, so one routine serves the fonts of cells, columns and rows. The slot's
// font is created on first use and kept afterwards; later calls only copy into it, and pointers
// handed out by the getters stay valid until the font is dropped.
void TStringAlignGrid::StoreFont(TFont*& slot, TFont* font)
{
    if (!font) {
        FreeAndNil(slot);
    } else {
        if (!slot) {
            slot = New<TFont>();
            // Repaints the grid when the program changes a stored font through the pointer a
            // getter gave it, without calling a setter.
            slot->OnChange = MakeEvent(this, &TStringAlignGrid::CellFontChanged);
        }
        slot->Assign(font);
    }
    Invalidate();
}

void TStringAlignGrid::CellFontChanged(TObject*)
{
    Invalidate();
}

TFont* TStringAlignGrid::FontCell(int col, int row) const { return CellAt(col, row).Font; }
void TStringAlignGrid::SetFontCell(int col, int row, TFont* font) { StoreFont(CellAt(col, row).Font, font); }
TFont* TStringAlignGrid::FontCol(int col) const { return ColAt(col).Font; }
void TStringAlignGrid::SetFontCol(int col, TFont* font) { StoreFont(ColAt(col).Font, font); }
TFont* TStringAlignGrid::FontFixedCol(int col) const { return ColAt(col).FixedFont; }
void TStringAlignGrid::SetFontFixedCol(int col, TFont* font) { StoreFont(ColAt(col).FixedFont, font); }
TFont* TStringAlignGrid::FontRow(int row) const { return RowAt(row).Font; }
void TStringAlignGrid::SetFontRow(int row, TFont* font) { StoreFont(RowAt(row).Font, font); }
TFont* TStringAlignGrid::FontFixedRow(int row) const { return RowAt(row).FixedFont; }
void TStringAlignGrid::SetFontFixedRow(int row, TFont* font) { StoreFont(RowAt(row).FixedFont, font); }

// The cell's own font wins for fixed and scrolling cells alike. After that a fixed cell looks only
// at the fixed fonts: with one fixed row, cell (3, 0) tries column 3's fixed font, then row 0's,
// then the grid's Font, and passes over column 3's ordinary font. The result still belongs to the
// grid.
TFont* TStringAlignGrid::FontInForce(int col, int row) const
{
    const Settings& cell = CellAt(col, row);
    if (cell.Font)
        return cell.Font;
    bool fixed = col < FixedCols() || row < FixedRows();
    TFont* column = fixed ? ColAt(col).FixedFont : ColAt(col).Font;
    if (column)
        return column;
    TFont* line = fixed ? RowAt(row).FixedFont : RowAt(row).Font;
    return line ? line : Font();
}

AnsiString TStringAlignGrid::HintCell(int col, int row) const { return CellAt(col, row).Hint; }
void TStringAlignGrid::SetHintCell(int col, int row, const AnsiString& hint) { CellAt(col, row).Hint = hint; }

AnsiString TStringAlignGrid::EditMaskCell(int col, int row) const { return CellAt(col, row).EditMask; }

void TStringAlignGrid::SetEditMaskCell(int col, int row, const AnsiString& mask)
{
    CellAt(col, row).EditMask = mask;
    RefreshEditor(col, row);
}

// An empty mask counts as not set, so the inherited answer applies. A cell therefore cannot use an
// empty mask to override it.
AnsiString TStringAlignGrid::GetEditMask(int col, int row)
{
    const AnsiString& own = CellAt(col, row).EditMask;
    return own.IsEmpty() ? inherited::GetEditMask(col, row) : own;
}

// ---------------------------------------------------------------------------
// Cell controls

TCellControl* TStringAlignGrid::StoreControl(TCellControl*& slot, TCellControlKind kind, const AnsiString& items)
{
    if (kind == ccNone) {
        FreeAndNil(slot);
    } else {
        if (!slot)
            slot = New<TCellControl>();
        slot->SetKind(kind);
        slot->Items()->SetText(items);
    }
    Invalidate();
    return slot;
}

TCellControl* TStringAlignGrid::ControlCell(int col, int row) const { return CellAt(col, row).Control; }
TCellControl* TStringAlignGrid::ControlCol(int col) const { return ColAt(col).Control; }
TCellControl* TStringAlignGrid::ControlRow(int row) const { return RowAt(row).Control; }

// ccNone removes only the cell's own description; one on its column or row then comes into force.
TCellControl* TStringAlignGrid::SetControlCell(int col, int row, TCellControlKind kind, const AnsiString& items)
{
    TCellControl* control = StoreControl(CellAt(col, row).Control, kind, items);
    RefreshEditor(col, row);
    return control;
}

TCellControl* TStringAlignGrid::SetControlCol(int col, TCellControlKind kind, const AnsiString& items)
{
    TCellControl* control = StoreControl(ColAt(col).Control, kind, items);
    // A column setting can affect the open editor only in the current row, so that is the cell to
    // refresh.
    RefreshEditor(col, Row());
    return control;
}

TCellControl* TStringAlignGrid::SetControlRow(int row, TCellControlKind kind, const AnsiString& items)
{
    TCellControl* control = StoreControl(RowAt(row).Control, kind, items);
    RefreshEditor(Col(), row);
    return control;
}

// The order in the list is the precedence: cell, column, row. A description set to ccNone through
// SetKind is passed over like a missing one, and the search goes on.
const TCellControl* TStringAlignGrid::ControlInForce(int col, int row) const
{
    for (const TCellControl* c : {CellAt(col, row).Control, ColAt(col).Control, RowAt(row).Control})
        if (c && c->Kind() != ccNone)
            return c;
    return nullptr;
}

// Release also frees the cell's font and control, so pointers from FontCell or ControlCell are
// invalid afterwards. The editor is refreshed last, when the column's and row's settings already
// apply.
void TStringAlignGrid::ResetCellSettings(int col, int row)
{
    Release(CellAt(col, row));
    InvalidateCell(col, row);
    RefreshEditor(col, row);
}

bool TStringAlignGrid::IsCheckBoxCell(int col, int row) const
{
    const TCellControl* c = ControlInForce(col, row);
    return c && c->Kind() == ccCheckBox;
}

// Does nothing unless the editor is open on exactly this cell, so the setters can call it freely.
// The mask and pick list are worked out anew by precedence, because the changed setting need not
// be the one in force.
void TStringAlignGrid::RefreshEditor(int col, int row)
{
    if (!EditorMode() || col != Col() || row != Row())
        return;
    // A cell that became a check box has no text editor.
    if (IsCheckBoxCell(col, row)) {
        HideEditor();
        return;
    }
    InplaceEditor()->SetEditMask(GetEditMask(col, row));
    if (m_alignEditor)
        m_alignEditor->Prepare(ControlInForce(col, row));
}

// ---------------------------------------------------------------------------
// Editing

TInplaceEdit* TStringAlignGrid::CreateEditor()
{
    // Kept under its own type beside the base class's editor, for the calls to Prepare. It stays
    // null if a descendant creates a different editor, hence the tests before its use.
    m_alignEditor = New<TAlignGridInplaceEdit>(this);
    return m_alignEditor;
}

bool TStringAlignGrid::CanEditShow()
{
    return inherited::CanEditShow() && !IsCheckBoxCell(Col(), Row());
}

void TStringAlignGrid::ShowEditor()
{
    // The inherited method may decline to open the editor, as CanEditShow does for check boxes, so
    // EditorMode is tested only afterwards.
    inherited::ShowEditor();
    if (EditorMode() && m_alignEditor)
        m_alignEditor->Prepare(ControlInForce(Col(), Row()));
}

// Without a handler every edit is accepted. The value is passed by reference, so a change by the
// handler reaches the caller.
bool TStringAlignGrid::DoValidateEdit(int col, int row, AnsiString& value)
{
    bool accept = true;
    if (OnValidateEdit)
        OnValidateEdit(this, col, row, value, accept);
    return accept;
}

void TStringAlignGrid::SetEditText(int col, int row, const AnsiString& value)
{
    // A copy, because the handler may change the value while the original is still needed to tell
    // whether it did.
    AnsiString stored = value;
    // A refused edit keeps the editor and the current cell: the grid's
    // moves and its exit give way to the silent exception.
    if (!DoValidateEdit(col, row, stored))
        Abort();
    inherited::SetEditText(col, row, stored);
    // If the handler changed the value, an editor open on this cell still shows what was typed and
    // is given the stored text.
    if (stored != value && EditorMode() && col == Col() && row == Row())
        InplaceEditor()->SetText(stored);
}

// The cell is noted before the commit, so the event names the cell that was edited even if
// handlers move the current one. A refused edit leaves UpdateText by exception, and
// OnPickListClick is then not fired.
void TStringAlignGrid::PickListPicked()
{
    int col = Col();
    int row = Row();
    UpdateText();
    DoPickListClick(col, row);
}

// With 5 columns, one of them fixed, Enter in column 4 gives column 5, which is past the end and
// becomes 1. With rmFirstCell the row stays the same; with rmNewRow and 3 rows it becomes 3 and
// the count is raised to 4 before the focus moves there.
void TStringAlignGrid::EditorEnter(char& key)
{
    // Calls the TWinControl version directly, which skips this grid's own KeyPress. A handler that
    // sets the key to 0 cancels the commit and the move.
    TWinControl::KeyPress(key);
    if (key == 0)
        return;
    // Cleared before the commit, so Enter counts as handled even when a refused edit ends
    // UpdateText by exception.
    key = 0;
    UpdateText();
    if (m_autoMoveAfterEdit) {
        int col = Col() + 1;
        int row = Row();
        if (col >= ColCount()) {
            col = FixedCols();
            if (m_rowEndMove == rmNewRow) {
                row = RowCount();
                SetRowCount(row + 1);
            }
        }
        // If the grid does not take the new cell, control falls through and ends the edit as it
        // would without the automatic move.
        if (FocusCell(col, row, true))
            return;
    }
    if (Options().Contains(goAlwaysShowEditor))
        InplaceEditor()->SelectAll();
    else
        HideEditor();
}

void TStringAlignGrid::DoPickListClick(int col, int row)
{
    if (OnPickListClick)
        OnPickListClick(this, col, row);
}

// Needs a control in force on the cell, as c is used without a null test; both callers check
// IsCheckBoxCell first. Any text other than the checked one counts as unchecked, so toggling such
// a cell stores the checked text.
void TStringAlignGrid::Toggle(int col, int row)
{
    const TCellControl* c = ControlInForce(col, row);
    bool checked = AnsiSameText(Cells(col, row), c->CheckedValue());
    if (!Options().Contains(goEditing) || !CanEditModify())
        return;
    // Goes through SetEditText, so OnValidateEdit can change or refuse a toggle just like typed
    // text.
    SetEditText(col, row, checked ? c->UncheckedValue() : c->CheckedValue());
}

void TStringAlignGrid::KeyPress(char& key)
{
    // Runs first, so a handler that clears the key also prevents the toggle.
    inherited::KeyPress(key);
    if (key == ' ' && IsCheckBoxCell(Col(), Row())) {
        key = 0;
        Toggle(Col(), Row());
    }
}

void TStringAlignGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // Must come first: the comparison below uses the current cell as it is after the grid has
    // handled the click.
    inherited::MouseDown(button, shift, x, y);
    // A click on a check box cell toggles it once it is current.
    TGridCoord cell = MouseCoord(x, y);
    if (button == mbLeft && cell.X == Col() && cell.Y == Row() && IsCheckBoxCell(cell.X, cell.Y))
        Toggle(cell.X, cell.Y);
}

// ---------------------------------------------------------------------------
// Painting

void TStringAlignGrid::DoCalcCellColors(int col, int row, TGridDrawState state, TBrush* brush, TFont* font)
{
    // The handler gets the canvas's own brush and font, so its changes apply directly to the fill
    // and text that follow.
    if (OnCalcCellColors)
        OnCalcCellColors(this, col, row, state, brush, font);
}

// The order matters: font and colours are chosen, the handler may alter them, and only then is the
// background filled and the content drawn. With DefaultDrawing off, all of this is skipped and
// only the TDrawGrid step runs.
void TStringAlignGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    if (!DefaultDrawing()) {
        TDrawGrid::DrawCell(col, row, rect, state);
        return;
    }
    // The grid chose the brush (fixed, selected or plain) and the font
    // colour; the cell's own font and colour come on top, then the handler.
    TCanvas* c = Canvas();
    // Saved because assigning the font also replaces its colour. A selected cell gets the grid's
    // colour back, so its text suits the selection background; other cells keep the colour of the
    // font in force.
    TColor fontColor = c->Font()->Color();
    c->Font()->Assign(FontInForce(col, row));
    if (state.Contains(gdSelected))
        c->Font()->SetColor(fontColor);
    else if (!state.Contains(gdFixed))
        c->Brush()->SetColor(ColorCell(col, row));
    else if (const auto& own = CellAt(col, row).Color)
        c->Brush()->SetColor(*own);
    DoCalcCellColors(col, row, state, c->Brush(), c->Font());
    c->FillRect(rect);

    if (const TCellControl* control = ControlInForce(col, row); control && control->Kind() == ccCheckBox) {
        DrawCheckBox(rect, AnsiSameText(Cells(col, row), control->CheckedValue()));
    } else {
        AnsiString text = Cells(col, row);
        // Starts as the left-aligned position, 2 pixels in. In a cell from 0 to 100 with text 30
        // wide, right alignment gives 100 - 2 - 30 = 68 and centring gives (100 - 30) / 2 = 35.
        int x = rect.Left + 2;
        switch (AlignCell(col, row)) {
        case taRightJustify: x = rect.Right - 2 - c->TextWidth(text); break;
        case taCenter: x = rect.Left + (rect.Width() - c->TextWidth(text)) / 2; break;
        default: break;
        }
        c->TextRect(rect, x, rect.Top + 2, text);
    }
    // OnDrawCell draws over what the grid drew.
    TDrawGrid::DrawCell(col, row, rect, state);
}

// Centres a box of 13 by 13 in the cell: one 100 wide and 20 high, starting at (0, 0), puts it at
// (43, 3). The tick is drawn with offsets from that corner and has to be adapted if Size changes.
void TStringAlignGrid::DrawCheckBox(const TRect& rect, bool checked)
{
    TCanvas* c = Canvas();
    constexpr int Size = 13;
    int left = rect.Left + (rect.Width() - Size) / 2;
    int top = rect.Top + (rect.Height() - Size) / 2;
    c->Pen()->SetColor(clWindowText);
    c->Brush()->SetColor(clWindow);
    c->Rectangle(left, top, left + Size, top + Size);
    if (checked)
        c->Polyline({Point(left + 3, top + 6), Point(left + 5, top + 9), Point(left + 10, top + 3)});
}

// ---------------------------------------------------------------------------
// Published properties

void TStringAlignGrid::DeclareProperties(TPropertyRegistrar& r)
{
    // The defaults given here match the initial values of the members behind the properties;
    // change both together.
    r.For<TStringAlignGrid>()
        .Enum("Alignment", TypeInfoTAlignment(), &TStringAlignGrid::Alignment, &TStringAlignGrid::SetAlignment)
        .Default(taLeftJustify)
        .Boolean("AutoMoveAfterEdit", &TStringAlignGrid::AutoMoveAfterEdit, &TStringAlignGrid::SetAutoMoveAfterEdit)
        .Default(0)
        .Enum("RowEndMove", TypeInfoTRowEndMove(), &TStringAlignGrid::RowEndMove, &TStringAlignGrid::SetRowEndMove)
        .Default(rmFirstCell)
        .Event("OnCalcCellColors", &TStringAlignGrid::OnCalcCellColors)
        .Event("OnPickListClick", &TStringAlignGrid::OnPickListClick)
        .Event("OnValidateEdit", &TStringAlignGrid::OnValidateEdit);
}
