/*
 * Draws and drives a data grid whose cells can be check boxes or be edited by another control, as
 * told by text lines that name a field and its type. A type is looked up in the grid's own lines
 * and then in a list kept by a component the data set owns; drawing, cell text, Space and clicks
 * go through that lookup. While Paint runs, the answers come from caches that are dropped when it
 * ends. Changes to the list of selected fields rebuild the columns through the list's OnChange.
 */
#include "platform/ui/gridkit/wwdbgrid.h"

#include "platform/ui/gridkit/wwdbcomb.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// The control-type lines a data set carries; owned by the data set, so
// they go with it.
class TwwDataSetControlType : public TComponent {
    KW_CLASS(TwwDataSetControlType, TComponent)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        Lines = New<TStringList>();
    }
    // The list is not a component and has no owner, so it is freed here. Pointers to it that were
    // handed out are dead once the data set is gone.
    void Destroy() override
    {
        Lines->Free();
        inherited::Destroy();
    }
    TStringList* Lines = nullptr;
};

// The parts of a "FIELD;Type;Param1;Param2" line.
struct TControlTypeLine {
    AnsiString Field, Type, Param1, Param2;
};

// Missing parts stay empty: "FLAG;CheckBox" fills Field and Type and stops. The fourth part takes
// whatever is left, further semicolons included, so "A;B;C;D;E" gives Param2 "D;E".
TControlTypeLine SplitControlType(const AnsiString& line)
{
    TControlTypeLine parts;
    AnsiString* out[] = {&parts.Field, &parts.Type, &parts.Param1, &parts.Param2};
    AnsiString rest = line;
    for (int i = 0; i < 4; ++i) {
        int sep = i < 3 ? rest.Pos(";") : 0;
        *out[i] = sep > 0 ? rest.SubString(1, sep - 1) : rest;
        if (sep == 0)
            break;
        rest = rest.SubString(sep + 1, rest.Length());
    }
    return parts;
}

// The first line naming the field wins, without regard to case. A null list counts as no match,
// and found is left as it was when nothing matches.
bool FindControlType(TStrings* lines, const AnsiString& fieldName, TControlTypeLine& found)
{
    if (!lines)
        return false;
    for (int i = 0; i < lines->Count(); ++i) {
        TControlTypeLine parts = SplitControlType(lines->Strings(i));
        if (SameText(parts.Field, fieldName)) {
            found = parts;
            return true;
        }
    }
    return false;
}

} // namespace

// The holder is found again by its class among the data set's components, so later calls return
// the same list. Just asking creates it. A null data set gives null, which a caller has to check
// before adding lines.
TStrings* wwDataSetControlType(TDataSet* dataSet)
{
    if (!dataSet)
        return nullptr;
    for (int i = 0; i < dataSet->ComponentCount(); ++i)
        if (auto* holder = dynamic_cast<TwwDataSetControlType*>(dataSet->Components(i)))
            return holder->Lines;
    return New<TwwDataSetControlType>(dataSet)->Lines;
}

// ---------------------------------------------------------------------------
// Creation and properties

void TwwDBGrid::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_controlType = New<TStringList>();
    m_selected = New<TStringList>();
    m_selected->OnChange = MakeEvent(this, &TwwDBGrid::SelectedChanged);
}

void TwwDBGrid::Destroy()
{
    // Unhooked before the list is freed, so that no change event can reach SelectedChanged while
    // the grid is being torn down.
    m_selected->OnChange = {};
    m_selected->Free();
    m_controlType->Free();
    inherited::Destroy();
}

void TwwDBGrid::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TwwDBGrid>()
        .Class("ControlType", &TwwDBGrid::ControlType)
        .Class("Selected", &TwwDBGrid::Selected)
        .Boolean("TitleButtons", &TwwDBGrid::TitleButtons, &TwwDBGrid::SetTitleButtons).Default(0)
        .Class("TitleImageList", &TwwDBGrid::TitleImageList, &TwwDBGrid::SetTitleImageList)
        .Integer("TitleColor", &TwwDBGrid::TitleColor, &TwwDBGrid::SetTitleColor)
        .Event("OnCalcCellColors", &TwwDBGrid::OnCalcCellColors)
        .Event("OnCalcTitleAttributes", &TwwDBGrid::OnCalcTitleAttributes)
        .Event("OnCalcTitleImage", &TwwDBGrid::OnCalcTitleImage)
        .Event("OnTitleButtonClick", &TwwDBGrid::OnTitleButtonClick);
}

void TwwDBGrid::SetTitleAlignment(TAlignment v)
{
    m_titleAlignment = v;
    Invalidate();
}

// The grid does not own the image list. It registers for the list's destruction so that
// Notification can clear the pointer; the old list is deregistered first, which also leaves the
// registration in place when the same list is set again.
void TwwDBGrid::SetTitleImageList(TCustomImageList* v)
{
    if (m_titleImageList)
        m_titleImageList->RemoveFreeNotification(this);
    m_titleImageList = v;
    if (v)
        v->FreeNotification(this);
    Invalidate();
}

void TwwDBGrid::SetTitleColor(TColor v)
{
    m_titleColor = v;
    Invalidate();
}

void TwwDBGrid::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation == opRemove && component == m_titleImageList)
        m_titleImageList = nullptr;
}

// ---------------------------------------------------------------------------
// Control types and columns

AnsiString TwwDBGrid::GetControlType(const AnsiString& fieldName, AnsiString* param1, AnsiString* param2) const
{
    // A grid line hides the data set's line for that field completely, whatever type either has.
    // With no line in either place the result is empty and the callers' parameters are left
    // untouched. During a paint the same order is followed by PaintedType, from its caches.
    TControlTypeLine found;
    if (m_painting) {
        const TPaintedType& t = PaintedType(fieldName);
        if (!t.Found)
            return {};
        found = {fieldName, t.Type, t.Param1, t.Param2};
    } else if (!FindControlType(m_controlType, fieldName, found)) {
        TDataSet* ds = DataLink()->DataSet();
        if (!ds || !FindControlType(wwDataSetControlType(ds), fieldName, found))
            return {};
    }
    if (param1)
        *param1 = found.Param1;
    if (param2)
        *param2 = found.Param2;
    return found.Type;
}

// The returned reference stays valid while more fields are added, because an unordered_map does
// not move its elements, so CustomEditorOf can store the editor in it. It ends when Paint clears
// the map.
TwwDBGrid::TPaintedType& TwwDBGrid::PaintedType(const AnsiString& fieldName) const
{
    // By the name as asked (the lines match it without regard to case).
    const std::string& key = fieldName.str();
    if (auto it = m_paintedTypes.find(key); it != m_paintedTypes.end())
        return it->second;
    // The entry is made before the search, so a field without a control type is remembered too,
    // with Found false, and is not searched for again in this paint.
    TPaintedType& t = m_paintedTypes[key];
    const std::string upper = fieldName.UpperCase().str();
    // The grid's own lines first; the data set's (made for it when it has
    // none yet) only for a field they do not name.
    for (int source = 0; source < 2 && !t.Found; ++source) {
        auto& lines = m_paintedLines[source];
        // A flag of its own is needed, since an empty map may also mean that the source was read
        // and has no lines.
        if (!m_paintedLinesRead[source]) {
            m_paintedLinesRead[source] = true;
            TDataSet* ds = DataLink()->DataSet();
            TStrings* from = source == 0 ? m_controlType : ds ? wwDataSetControlType(ds) : nullptr;
            for (int i = 0; from && i < from->Count(); ++i) {
                TControlTypeLine parts = SplitControlType(from->Strings(i));
                TPaintedType line;
                line.Found = true;
                line.Type = parts.Type;
                line.Param1 = parts.Param1;
                line.Param2 = parts.Param2;
                // emplace keeps the entry already there, so the first line of a repeated name
                // wins, just as in FindControlType.
                lines.emplace(parts.Field.UpperCase().str(), std::move(line));
            }
        }
        if (auto it = lines.find(upper); it != lines.end())
            t = it->second;
    }
    return t;
}

// The guards undo in reverse order: the caches are emptied first, then m_painting gets its former
// value back. This also happens when the inherited paint throws, so lines changed between two
// paints are seen by the next one.
void TwwDBGrid::Paint()
{
    TRestore painting(m_painting, true);
    TScopeExit forget([this] {
        m_paintedTypes.clear();
        for (int source = 0; source < 2; ++source) {
            m_paintedLines[source].clear();
            m_paintedLinesRead[source] = false;
        }
    });
    inherited::Paint();
}

// The two values are filled from whatever type the field has, so for a "CustomEdit" line they hold
// that line's parameters. They mean checked and unchecked only when the result is true.
bool TwwDBGrid::IsCheckBox(TField* field, AnsiString* checked, AnsiString* unchecked) const
{
    return field && SameText(GetControlType(field->FieldName(), checked, unchecked), "CheckBox");
}

// The editor is searched for by name among the components of the grid's owner, so both need the
// same owner. A name that is not found, or that belongs to something other than a window control,
// gives null.
TWinControl* TwwDBGrid::CustomEditorOf(TColumn* column) const
{
    if (column && m_painting) {
        TPaintedType& t = PaintedType(column->FieldName());
        // EditorKnown tells an editor that was looked up and not found from one not looked up yet;
        // a null Editor alone could be either.
        if (!t.EditorKnown) {
            TComponent* owner = Owner();
            t.Editor = t.Found && SameText(t.Type, "CustomEdit") && !t.Param1.IsEmpty() && owner
                ? dynamic_cast<TWinControl*>(owner->FindComponent(t.Param1))
                : nullptr;
            t.EditorKnown = true;
        }
        return t.Editor;
    }
    AnsiString name;
    if (!column || !SameText(GetControlType(column->FieldName(), &name), "CustomEdit") || name.IsEmpty())
        return nullptr;
    TComponent* owner = Owner();
    return owner ? dynamic_cast<TWinControl*>(owner->FindComponent(name)) : nullptr;
}

AnsiString TwwDBGrid::CellText(TColumn* column) const
{
    // A coded column shows the text its combo box maps the stored code to,
    // as the combo box itself does while it edits the cell.
    auto* combo = dynamic_cast<TwwDBComboBox*>(CustomEditorOf(column));
    // Other kinds of editor, a combo without a map list and a column without a field keep the
    // inherited text.
    if (combo && combo->MapList() && column->Field())
        return combo->GetComboDisplay(column->Field()->Text());
    return inherited::CellText(column);
}

bool TwwDBGrid::CanEditShow()
{
    // A check box is toggled, never typed into.
    return !IsCheckBox(SelectedField()) && inherited::CanEditShow();
}

// Rebuilds the whole column set on each change of the list, so widths or titles set directly on
// the earlier columns are lost. A line "LEVEL<tab>5<tab>Level" with digits 7 pixels wide gives a
// column of 5 * 7 + 4 = 39 pixels titled "Level".
void TwwDBGrid::SelectedChanged(TObject*)
{
    // Keeps a change made to the list during the rebuild from starting another rebuild inside it.
    if (m_applyingSelected)
        return;
    TRestore applying(m_applyingSelected, true);
    if (m_selected->Count() == 0) {
        Columns()->SetState(csDefault);
        return;
    }
    Columns()->Clear();
    // The canvas may still hold the font of the last thing drawn, so the grid's font is set before
    // the digit is measured.
    Canvas()->Font()->Assign(Font());
    int charWidth = Canvas()->TextWidth("0");
    for (int i = 0; i < m_selected->Count(); ++i) {
        AnsiString line = m_selected->Strings(i);
        AnsiString parts[3];
        for (int p = 0; p < 3; ++p) {
            int tab = p < 2 ? line.Pos("\t") : 0;
            parts[p] = tab > 0 ? line.SubString(1, tab - 1) : line;
            if (tab == 0)
                break;
            line = line.SubString(tab + 1, line.Length());
        }
        if (parts[0].IsEmpty())
            continue;
        TColumn* c = Columns()->Add();
        c->SetFieldName(parts[0]);
        // A width that is missing, not a number or not above zero leaves the column its default
        // width.
        if (int chars = StrToIntDef(parts[1], 0); chars > 0)
            c->SetWidth(chars * charWidth + 4);
        if (!parts[2].IsEmpty())
            c->Title()->SetCaption(parts[2]);
        c->SetVisible(true);
    }
}

// Empty when there is no data set, it is closed or it lacks the field. A field that no column
// shows falls back on its own display text.
AnsiString TwwDBGrid::GetFieldDisplayText(const AnsiString& fieldName) const
{
    TDataSet* ds = DataLink()->DataSet();
    TField* f = ds && ds->Active() ? ds->FindField(fieldName) : nullptr;
    if (!f)
        return AnsiString();
    // What the field's column paints: a coded column its combo's text.
    for (int i = 0; i < Columns()->Count(); ++i)
        if (TColumn* column = Columns()->Items(i); column->Field() == f)
            return CellText(column);
    return f->DisplayText();
}

bool TwwDBGrid::CanAppend() const
{
    return m_keyOptions.Contains(dgAllowInsert) && inherited::CanAppend();
}

// ---------------------------------------------------------------------------
// Colours and drawing

void TwwDBGrid::CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush)
{
    // The inherited colours are set first, so that the event handler sees them and has the last
    // word.
    inherited::CalcCellColors(field, state, highlight, font, brush);
    DoCalcCellColors(field, state, highlight, font, brush);
}

void TwwDBGrid::DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush)
{
    if (OnCalcCellColors)
        OnCalcCellColors(this, field, state, highlight, font, brush);
}

void TwwDBGrid::DoCalcTitleAttributes(const AnsiString& fieldName, TFont* font, TBrush* brush, TAlignment& alignment)
{
    if (OnCalcTitleAttributes)
        OnCalcTitleAttributes(this, fieldName, font, brush, alignment);
}

void TwwDBGrid::DoCalcTitleImage(TField* field, TwwTitleImageAttributes& attributes)
{
    if (OnCalcTitleImage)
        OnCalcTitleImage(this, field, attributes);
}

void TwwDBGrid::DrawTitleCell(int, TColumn* column, const TRect& rect, TGridDrawState)
{
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(m_titleColor);
    TAlignment alignment = m_titleAlignment;
    // The handler runs before the fill, so that its brush colour covers the title and its font is
    // the one the text is measured with.
    DoCalcTitleAttributes(column->FieldName(), c->Font(), c->Brush(), alignment);
    c->FillRect(rect);
    TRect textRect = rect;
    TwwTitleImageAttributes image;
    DoCalcTitleImage(column->Field(), image);
    // An index outside the list draws nothing and leaves the text the full width. With a title
    // from 0 to 100 and a 16-pixel image on the right, the image starts at 82 and the text area
    // ends at 82; a right-aligned text 30 wide then starts at 50.
    if (m_titleImageList && image.ImageIndex >= 0 && image.ImageIndex < m_titleImageList->Count()) {
        int w = m_titleImageList->Width();
        // Any alignment but left puts the image on the right, centred included.
        int x = image.Alignment == taLeftJustify ? rect.Left + 2 : rect.Right - w - 2;
        m_titleImageList->Draw(c, x, rect.Top + (rect.Height() - m_titleImageList->Height()) / 2, image.ImageIndex);
        if (image.Alignment == taLeftJustify)
            textRect.Left += w + 2;
        else
            textRect.Right -= w + 2;
    }
    AnsiString text = column->Title()->Caption();
    int x = textRect.Left + 2;
    if (alignment == taRightJustify)
        x = textRect.Right - c->TextWidth(text) - 2;
    else if (alignment == taCenter)
        x = textRect.Left + (textRect.Width() - c->TextWidth(text)) / 2;
    c->TextRect(textRect, x, rect.Top + 2, text);
}

void TwwDBGrid::DrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state)
{
    AnsiString checked;
    TField* f = column ? column->Field() : nullptr;
    if (IsCheckBox(f, &checked))
        DrawCheckBox(rect, f, SameText(f->AsString(), checked), state);
    // Called after the box is drawn, so whatever it draws lies on top.
    inherited::DrawColumnCell(rect, dataCol, column, state);
}

void TwwDBGrid::DrawCheckBox(const TRect& rect, TField*, bool checked, TGridDrawState)
{
    // A 13-pixel box centred in the cell, with a cross when checked.
    TCanvas* c = Canvas();
    c->FillRect(rect);
    // A cell 60 by 19 gets the full 13 pixels, 23 from the left and 3 from the top; one only 10
    // high gets a box of 8. At 2 or less just the background is filled.
    int size = std::min({13, rect.Width() - 2, rect.Height() - 2});
    if (size <= 2)
        return;
    int l = rect.Left + (rect.Width() - size) / 2;
    int t = rect.Top + (rect.Height() - size) / 2;
    // The brush still holds the cell's colour, which is put back at the end for the drawing that
    // follows.
    TColor back = c->Brush()->Color();
    c->Pen()->SetColor(clWindowText);
    c->Brush()->SetColor(clWindow);
    c->Rectangle(l, t, l + size, t + size);
    if (checked) {
        c->MoveTo(l + 3, t + 3);
        // LineTo leaves out its end point, hence the uneven offsets: in a box of 13 both strokes
        // cover the pixels 3 to 9.
        c->LineTo(l + size - 3, t + size - 3);
        c->MoveTo(l + size - 4, t + 3);
        c->LineTo(l + 2, t + size - 3);
    }
    c->Brush()->SetColor(back);
}

// ---------------------------------------------------------------------------
// Keys and mouse

void TwwDBGrid::ToggleCheckBox(TField* field)
{
    // CanEditModify comes last, so it is not asked for a field that is no check box or not the
    // selected one.
    AnsiString checked, unchecked;
    if (!IsCheckBox(field, &checked, &unchecked) || field != SelectedField() || !CanEditModify())
        return;
    // A value that is neither of the two becomes the checked one. The record is not posted here.
    field->SetAsString(SameText(field->AsString(), checked) ? unchecked : checked);
}

void TwwDBGrid::TitleClick(TColumn* column)
{
    inherited::TitleClick(column);
    if (m_titleButtons && column)
        DoTitleButtonClick(column->FieldName());
}

void TwwDBGrid::DoTitleButtonClick(const AnsiString& fieldName)
{
    if (OnTitleButtonClick)
        OnTitleButtonClick(this, fieldName);
}

void TwwDBGrid::KeyDown(WORD& key, TShiftState shift)
{
    if (key == VK_RETURN && m_keyOptions.Contains(dgEnterToTab) && !shift.Contains(ssCtrl)) {
        // Enter commits the cell and moves on as Tab does.
        UpdateData();
        // A copy carries the Tab, so the caller sees its own key as handled. The shift state goes
        // along, which makes Shift+Enter act as Shift+Tab.
        WORD tab = VK_TAB;
        inherited::KeyDown(tab, shift);
        key = 0;
        return;
    }
    if (key == VK_DELETE && shift.Contains(ssCtrl) && !m_keyOptions.Contains(dgAllowDelete)) {
        // Calls the control's handler directly, passing over the grid's own key handling, so the
        // key is seen but deletes no record.
        TCustomControl::KeyDown(key, shift);
        key = 0;
        return;
    }
    if (key == VK_SPACE && !EditorMode() && IsCheckBox(SelectedField())) {
        TCustomControl::KeyDown(key, shift);
        // The control's handler may have used up the key by setting it to 0, and then nothing is
        // toggled. Space is consumed either way.
        if (key != 0)
            ToggleCheckBox(SelectedField());
        key = 0;
        return;
    }
    inherited::KeyDown(key, shift);
}

void TwwDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // Has to run first: it moves the selection to the clicked cell, so one click both selects a
    // check box and toggles it.
    inherited::MouseDown(button, shift, x, y);
    if (button != mbLeft || GridState() == gsColSizing)
        return;
    TGridCoord cell = MouseCoord(x, y);
    // Rows above TitleOffset are titles. A click that did not end on the selected column toggles
    // nothing.
    if (cell.Y < TitleOffset() || ColumnAt(cell.X) != SelectedIndex())
        return;
    // A click on a check-box cell toggles it.
    ToggleCheckBox(SelectedField());
}
