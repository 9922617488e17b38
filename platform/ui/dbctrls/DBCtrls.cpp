/*
 * Keeps edit, memo, label, check box and combo box controls in step with one field of a dataset,
 * and drives the dataset itself from a row of navigator buttons. In the field controls DataChange
 * brings the field's value in, and UpdateData carries the control's value back. A change by the
 * user first asks the data link for Edit(), then marks the link with Modified(), and the value is
 * written through UpdateRecord() when the control is left. Escape drops a marked change with
 * Reset(). The navigator has a link of its own, whose notices only switch its buttons on and off.
 */
#include "platform/ui/dbctrls/DBCtrls.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/stdctrls/Mask.h"

#include <algorithm>

namespace {
// The kinds of field whose Size TDBEdit takes as its typing limit; other kinds, and no field,
// leave MaxLength alone.
bool IsTextField(const TField* f)
{
    return f && (f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString);
}

// The items of a ";"-separated list, trimmed.
std::vector<AnsiString> ValueItems(const AnsiString& list)
{
    // The result has at least one item, so front() is valid even on an empty list. "Yes; Y" splits
    // at position 4 into "Yes" and " Y", which is trimmed to "Y".
    std::vector<AnsiString> items;
    AnsiString rest = list;
    for (;;) {
        int p = rest.Pos(";");
        if (p == 0) {
            items.push_back(Trim(rest));
            return items;
        }
        items.push_back(Trim(rest.SubString(1, p - 1)));
        rest = rest.SubString(p + 1, rest.Length() - p);
    }
}

// Writes the control's value when it is left; a failure keeps the focus
// there and goes on.
template<typename C>
void UpdateOnExit(C* control, TFieldDataLink* link)
{
    // Runs only when UpdateRecord() raises, since Dismiss() is then never reached. The exception
    // still goes on to the caller, so the rest of its DoExit() is skipped as well.
    TScopeExit keepFocus([control] {
        if (control->CanFocus())
            control->SetFocus();
    });
    link->UpdateRecord();
    keepFocus.Dismiss();
}
} // namespace

// ---------------------------------------------------------------------------
// TDBEdit

void TDBEdit::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Calls the inherited setter because the class's own one sets the link's flag. The edit box
    // stays locked until EditingChange() sees the link in edit.
    inherited::SetReadOnly(true);
}

void TDBEdit::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TDBEdit>()
        .Class("DataSource", &TDBEdit::DataSource, &TDBEdit::SetDataSource)
        .String("DataField", &TDBEdit::DataField, &TDBEdit::SetDataField)
        .Boolean("ReadOnly", &TDBEdit::ReadOnly, &TDBEdit::SetReadOnly).Default(0)
        .Integer("MaxLength", &TDBEdit::MaxLength, &TDBEdit::SetMaxLength);
}

// The published property is the link's permission to edit; the box's own read-only state follows
// Editing() and must not be set from here.
void TDBEdit::SetReadOnly(bool v) { DataLink()->SetReadOnly(v); }

void TDBEdit::DataChange(TObject*)
{
    TField* f = Field();
    if (!f) {
        SetText(AnsiString());
        return;
    }
    if (IsTextField(f)) {
        // A masked field's text is as long as its mask, literals and all
        // ("2024/01/20" of an eight-character date), which its own text
        // setter takes off again: the mask bounds the typing, not the size.
        TEditMaskRule mask;
        mask.SetMask(f->EditMask());
        SetMaxLength(mask.IsMasked() ? mask.Length() : f->Size());
    }
    // The plain text is shown only while the user is in the control and may change it; otherwise
    // the formatted one. DoEnter() and DoExit() call this method again to switch between the two.
    AnsiString text = m_focused && DataLink()->CanModify() ? f->Text() : f->DisplayText();
    // The same text again (the record going into edit) leaves the caret alone.
    if (text != Text())
        SetText(text);
}

void TDBEdit::EditingChange(TObject*) { inherited::SetReadOnly(!DataLink()->Editing()); }

void TDBEdit::UpdateData(TObject*)
{
    if (TField* f = Field())
        f->SetText(Text());
}

void TDBEdit::Change()
{
    // Only the user's changes count; the field's own text coming in does not.
    if (Modified())
        DataLink()->Modified();
    inherited::Change();
}

void TDBEdit::KeyDown(WORD& key, TShiftState shift)
{
    // The inherited handler goes first, so a key it sets to 0 neither starts an edit nor resets
    // the record.
    inherited::KeyDown(key, shift);
    // Delete and Shift+Insert alter the text without a printable character reaching KeyPress(), so
    // the edit is requested here. If it is refused, the key is swallowed.
    if ((key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) && !DataLink()->Edit())
        key = 0;
    // Escape is used up only when there is a change to drop; otherwise it keeps its value for
    // whoever handles it next.
    if (key == VK_ESCAPE && DataLink()->IsModified()) {
        DataLink()->Reset();
        SelectAll();
        key = 0;
    }
}

void TDBEdit::KeyPress(char& key)
{
    // The cast matters for bytes above 127: 0xE9 in a signed char is -23, which would pass for a
    // control character and skip the request to edit.
    if ((static_cast<unsigned char>(key) >= ' ' || key == '\b') && !DataLink()->Edit())
        key = 0;
    inherited::KeyPress(key);
}

void TDBEdit::DoEnter()
{
    // Must be set before DataChange(), which reads it to pick the form of the text. Text already
    // changed but not yet written is not reloaded, or the user's typing would be lost.
    m_focused = true;
    if (Field() && !DataLink()->IsModified())
        DataChange(this);
    inherited::DoEnter();
}

void TDBEdit::DoExit()
{
    // The write comes first: if it raises, m_focused stays true and the typed text stays as it is.
    // Only after a successful write is the flag cleared and the display form loaded.
    UpdateOnExit(this, DataLink());
    m_focused = false;
    if (Field() && !DataLink()->IsModified())
        DataChange(this);
    inherited::DoExit();
}

// ---------------------------------------------------------------------------
// TDBMemo

void TDBMemo::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Locked through the inherited setter, as in TDBEdit, until the link goes into edit.
    inherited::SetReadOnly(true);
}

void TDBMemo::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TDBMemo>()
        .Class("DataSource", &TDBMemo::DataSource, &TDBMemo::SetDataSource)
        .String("DataField", &TDBMemo::DataField, &TDBMemo::SetDataField)
        .Boolean("ReadOnly", &TDBMemo::ReadOnly, &TDBMemo::SetReadOnly).Default(0);
}

void TDBMemo::SetReadOnly(bool v) { DataLink()->SetReadOnly(v); }

void TDBMemo::DataChange(TObject*)
{
    TField* f = Field();
    // The memo shows the same full string whether focused or not, so it needs no reload on
    // entering or leaving.
    SetText(f ? f->AsString() : AnsiString());
}

void TDBMemo::EditingChange(TObject*) { inherited::SetReadOnly(!DataLink()->Editing()); }

void TDBMemo::UpdateData(TObject*)
{
    if (TField* f = Field())
        f->SetAsString(Text());
}

void TDBMemo::Change()
{
    // Text loaded by DataChange() must not count as an edit; only a change the control itself
    // flags as the user's is passed on.
    if (Modified())
        DataLink()->Modified();
    inherited::Change();
}

void TDBMemo::KeyDown(WORD& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    if (key == VK_DELETE && !DataLink()->Edit())
        key = 0;
    if (key == VK_ESCAPE && DataLink()->IsModified()) {
        DataLink()->Reset();
        key = 0;
    }
}

void TDBMemo::KeyPress(char& key)
{
    // Enter is below the space character but adds a line break here, so it needs the record in
    // edit just as typing does.
    if ((static_cast<unsigned char>(key) >= ' ' || key == '\b' || key == '\r') && !DataLink()->Edit())
        key = 0;
    inherited::KeyPress(key);
}

void TDBMemo::DoExit()
{
    UpdateOnExit(this, DataLink());
    inherited::DoExit();
}

// ---------------------------------------------------------------------------
// TDBText

void TDBText::Create(TComponent* owner)
{
    inherited::Create(owner);
    // The caption belongs to the field, so the control's name must not be copied into it. With
    // automatic sizing off, the label keeps its bounds as records with longer or shorter text go
    // by.
    SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
    SetAutoSize(false);
}

void TDBText::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TDBText>()
        .Class("DataSource", &TDBText::DataSource, &TDBText::SetDataSource)
        .String("DataField", &TDBText::DataField, &TDBText::SetDataField);
}

void TDBText::DataChange(TObject*)
{
    TField* f = Field();
    SetCaption(f ? f->DisplayText() : AnsiString());
}

// ---------------------------------------------------------------------------
// TDBCheckBox

void TDBCheckBox::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TDBCheckBox>()
        .Class("DataSource", &TDBCheckBox::DataSource, &TDBCheckBox::SetDataSource)
        .String("DataField", &TDBCheckBox::DataField, &TDBCheckBox::SetDataField)
        .Boolean("ReadOnly", &TDBCheckBox::ReadOnly, &TDBCheckBox::SetReadOnly).Default(0)
        .String("ValueChecked", &TDBCheckBox::ValueChecked, &TDBCheckBox::SetValueChecked)
        .String("ValueUnchecked", &TDBCheckBox::ValueUnchecked, &TDBCheckBox::SetValueUnchecked);
}

void TDBCheckBox::SetValueChecked(const AnsiString& v)
{
    m_valueChecked = v;
    // The state depends on the value lists, so a new list is applied to the current record at
    // once.
    DataChange(this);
}

void TDBCheckBox::SetValueUnchecked(const AnsiString& v)
{
    m_valueUnchecked = v;
    DataChange(this);
}

// Boolean fields ignore the value lists. For others the checked list is searched first and wins if
// a value is in both, without regard to case: with "Yes;Y" the text "y" is checked. Text found in
// neither list is grayed, even when AllowGrayed() is false; that setting only decides how a null
// or absent field looks.
TCheckBoxState TDBCheckBox::FieldState() const
{
    TField* f = Field();
    if (!f || f->IsNull())
        return AllowGrayed() ? cbGrayed : cbUnchecked;
    if (f->DataType() == ftBoolean)
        return f->AsBoolean() ? cbChecked : cbUnchecked;
    AnsiString text = f->Text();
    for (const AnsiString& item : ValueItems(m_valueChecked))
        if (AnsiCompareText(text, item) == 0)
            return cbChecked;
    for (const AnsiString& item : ValueItems(m_valueUnchecked))
        if (AnsiCompareText(text, item) == 0)
            return cbUnchecked;
    return cbGrayed;
}

void TDBCheckBox::DataChange(TObject*)
{
    // Showing the field is not the user's click: no change is marked.
    TRestore reading(m_reading, true);
    SetState(FieldState());
}

void TDBCheckBox::UpdateData(TObject*)
{
    TField* f = Field();
    if (!f)
        return;
    // Grayed is stored as null. For a field that is not boolean the first item of the list is
    // written, so with "Yes;Y" a checked box stores "Yes", even where the record held "Y" before.
    if (State() == cbGrayed)
        f->Clear();
    else if (f->DataType() == ftBoolean)
        f->SetAsBoolean(Checked());
    else
        f->SetText(ValueItems(Checked() ? m_valueChecked : m_valueUnchecked).front());
}

void TDBCheckBox::Toggle()
{
    // Edit() has to succeed before the state flips; if it is refused, the box stays as it was and
    // nothing is marked.
    if (!DataLink()->Edit())
        return;
    inherited::Toggle();
    DataLink()->Modified();
}

void TDBCheckBox::KeyDown(WORD& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    if (key == VK_ESCAPE && DataLink()->IsModified()) {
        DataLink()->Reset();
        key = 0;
    }
}

void TDBCheckBox::DoExit()
{
    UpdateOnExit(this, DataLink());
    inherited::DoExit();
}

// ---------------------------------------------------------------------------
// TDBComboBox

void TDBComboBox::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TDBComboBox>()
        .Class("DataSource", &TDBComboBox::DataSource, &TDBComboBox::SetDataSource)
        .String("DataField", &TDBComboBox::DataField, &TDBComboBox::SetDataField)
        .Boolean("ReadOnly", &TDBComboBox::ReadOnly, &TDBComboBox::SetReadOnly).Default(0)
        .Class("Items", &TDBComboBox::Items, &TDBComboBox::SetItems);
}

// DataChange() and UpdateData() reach the field's value only through TextOfField() and
// WriteField(), so the two must stay a matching pair.
AnsiString TDBComboBox::TextOfField(TField* field) const { return field->Text(); }

void TDBComboBox::WriteField(TField* field) { field->SetText(Text()); }

void TDBComboBox::DataChange(TObject*)
{
    // The record going into edit for the user's own choice must not take
    // that choice back.
    if (DroppedDown() || m_choosing)
        return;
    // While this is set, Change() and Select() leave the link alone, so text arriving from the
    // field does not put the record into edit.
    TRestore reading(m_reading, true);
    TField* f = Field();
    SetText(f ? TextOfField(f) : AnsiString());
}

void TDBComboBox::UpdateData(TObject*)
{
    if (TField* f = Field())
        WriteField(f);
}

bool TDBComboBox::EditForChoice()
{
    // Covers just the Edit() call: a DataChange() raised by it returns early and the new choice
    // survives. The flag goes back on return, also when Edit() raises.
    TRestore choosing(m_choosing, true);
    return DataLink()->Edit();
}

void TDBComboBox::Change()
{
    // When the edit is refused the link stays unmarked, but the inherited handler still runs.
    if (!m_reading && EditForChoice())
        DataLink()->Modified();
    inherited::Change();
}

void TDBComboBox::Select()
{
    if (!m_reading) {
        if (EditForChoice())
            DataLink()->Modified();
        else
            DataChange(this); // a choice that cannot be stored is taken back
    }
    inherited::Select();
}

void TDBComboBox::KeyDown(WORD& key, TShiftState shift)
{
    // Keys that would change the choice need the record in edit first.
    bool changes = key == VK_DELETE || key == VK_BACK ||
                   (!DroppedDown() && (key == VK_UP || key == VK_DOWN) && !shift.Contains(ssAlt));
    // Asked before the inherited handler, unlike in TDBEdit, because that handler may already act
    // on the key. Up and Down count as changes only with the list closed and without Alt, as
    // Alt+Down is the usual key to open it.
    if (changes && !DataLink()->Edit()) {
        key = 0;
        return;
    }
    inherited::KeyDown(key, shift);
    if (key == VK_ESCAPE && DataLink()->IsModified()) {
        DataLink()->Reset();
        key = 0;
    }
}

void TDBComboBox::KeyPress(char& key)
{
    // Backspace is not tested here, since KeyDown() has already asked for the edit on VK_BACK.
    if (static_cast<unsigned char>(key) >= ' ' && !DataLink()->Edit())
        key = 0;
    inherited::KeyPress(key);
}

void TDBComboBox::DoExit()
{
    UpdateOnExit(this, DataLink());
    inherited::DoExit();
}

// ---------------------------------------------------------------------------
// TDBNavigator

namespace {
// The navigator's link: every notice re-enables its buttons.
class TNavDataLink : public TDataLink {
    KW_CLASS(TNavDataLink, TDataLink)
public:
    // Not owned. TDBNavigator::Destroy() clears it before freeing the link, and Update() then does
    // nothing.
    TDBNavigator* Navigator = nullptr;

protected:
    void ActiveChanged() override { Update(); }
    void DataSetChanged() override { Update(); }
    void DataSetScrolled(int) override { Update(); }
    void EditingChanged() override { Update(); }

private:
    void Update()
    {
        if (Navigator)
            Navigator->UpdateButtons();
    }
};

// Indexed by TNavigateBtn, as is ButtonNames, so both must keep the order of that enumeration and
// have an entry for each button from nbFirst to nbRefresh.
const char* const DefaultHints[] = {"First record", "Prior record", "Next record", "Last record", "Insert record",
    "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"};
const char* const ButtonNames[] = {"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel",
    "Refresh"};
} // namespace

void TNavButton::Click()
{
    // The button's own click handling runs first; if it raises, the dataset is not touched.
    inherited::Click();
    if (Navigator)
        Navigator->BtnClick(Index);
}

void TNavButton::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
    DrawBevel(c, r);
    c->Font()->SetColor(Enabled() ? clBtnText : clGrayText);
    // The caption is drawn with a clear brush so that it puts no background of its own over the
    // face. A caption wider than the button gets a negative start and is cut on both sides: 38 in
    // a width of 24 begins at -7.
    c->Brush()->SetStyle(bsClear);
    AnsiString caption = ButtonNames[Index];
    c->TextOut((r.Width() - c->TextWidth(caption)) / 2, (r.Height() - c->TextHeight(caption)) / 2, caption);
}

void TDBNavigator::Create(TComponent* owner)
{
    inherited::Create(owner);
    auto* link = New<TNavDataLink>();
    link->Navigator = this;
    m_link = link;
    m_hints = New<TStringList>();
    m_hints->OnChange = MakeEvent(this, &TDBNavigator::HintsChanged);
    // The buttons must all exist before SetBounds() and UpdateButtons() below, as layout and
    // enabling use m_buttons without a null check. They are owned by the navigator, so Destroy()
    // frees only the link and the hint list itself.
    for (int i = nbFirst; i <= nbRefresh; ++i) {
        auto* b = New<TNavButton>(this);
        b->Index = static_cast<TNavigateBtn>(i);
        b->Navigator = this;
        b->SetParent(this);
        b->SetHint(DefaultHints[i]);
        m_buttons[i] = b;
    }
    SetBounds(Left(), Top(), 241, 25);
    UpdateButtons();
}

void TDBNavigator::Destroy()
{
    // The order matters: the back pointer is cleared first so that no notice from the dying link
    // reaches the buttons. Setting m_link to null then tells Notification() and UpdateButtons()
    // that the link is gone during the inherited teardown.
    static_cast<TNavDataLink*>(m_link)->Navigator = nullptr;
    m_link->Free();
    m_link = nullptr;
    m_hints->Free();
    m_hints = nullptr;
    inherited::Destroy();
}

void TDBNavigator::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TDBNavigator>()
        .Class("DataSource", &TDBNavigator::DataSource, &TDBNavigator::SetDataSource)
        .Class("Hints", &TDBNavigator::Hints)
        .Event("BeforeAction", &TDBNavigator::BeforeAction)
        .Event("OnClick", &TDBNavigator::OnClick);
}

// Moves the free notification from the old source to the new one. Without it a source owned
// elsewhere could be freed while the link still pointed at it; Notification() answers by setting
// the source to null.
void TDBNavigator::SetDataSource(TDataSource* source)
{
    if (m_link->DataSource())
        m_link->DataSource()->RemoveFreeNotification(this);
    m_link->SetDataSource(source);
    if (source)
        source->FreeNotification(this);
    UpdateButtons();
}

void TDBNavigator::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation == opRemove && m_link && component == m_link->DataSource())
        SetDataSource(nullptr);
}

void TDBNavigator::SetVisibleButtons(TButtonSet v)
{
    m_visibleButtons = v;
    for (int i = nbFirst; i <= nbRefresh; ++i)
        m_buttons[i]->SetVisible(v.Contains(static_cast<TNavigateBtn>(i)));
    // Hiding a button leaves a gap until the remaining ones share the width anew.
    LayoutButtons();
}

void TDBNavigator::HintsChanged(TObject*)
{
    for (int i = nbFirst; i <= nbRefresh; ++i) {
        // Hints are matched to buttons by position, hidden ones included. A missing or empty line
        // falls back to the default: a list of "" and "Back" changes only the hint of Prior.
        AnsiString h = i < m_hints->Count() ? m_hints->Strings(i) : AnsiString();
        m_buttons[i]->SetHint(h.IsEmpty() ? AnsiString(DefaultHints[i]) : h);
    }
}

void TDBNavigator::BoundsChanged(int oldWidth, int oldHeight)
{
    inherited::BoundsChanged(oldWidth, oldHeight);
    LayoutButtons();
}

void TDBNavigator::LayoutButtons()
{
    int count = 0;
    for (int i = nbFirst; i <= nbRefresh; ++i)
        if (m_visibleButtons.Contains(static_cast<TNavigateBtn>(i)))
            ++count;
    // Also guards the division below against zero.
    if (count == 0)
        return;
    // The width is shared out evenly; what is left over goes to the first buttons.
    int w = Width() / count;
    int extra = Width() - w * count;
    int x = 0;
    for (int i = nbFirst; i <= nbRefresh; ++i) {
        if (!m_visibleButtons.Contains(static_cast<TNavigateBtn>(i)))
            continue;
        // With seven visible buttons in a width of 241, w is 34 and extra is 3: the first three
        // get 35 and the other four 34, which adds up to 241. Once extra is used up it just runs
        // below zero.
        int bw = w + (extra-- > 0 ? 1 : 0);
        m_buttons[i]->SetBounds(x, 0, bw, Height());
        x += bw;
    }
}

void TDBNavigator::UpdateButtons()
{
    TDataSet* ds = m_link ? m_link->DataSet() : nullptr;
    // The later tests begin with active, or with a flag built on it, so ds is not dereferenced
    // when it is null.
    bool active = m_link && m_link->Active() && ds;
    // Post and Cancel need a record in edit or insert, while Edit and Refresh need the opposite.
    // Insert stays available in both cases.
    bool editing = active && (ds->State() == dsEdit || ds->State() == dsInsert);
    bool canModify = active && ds->CanModify();
    bool upEnabled = active && !ds->Bof();
    bool downEnabled = active && !ds->Eof();
    auto set = [this](TNavigateBtn b, bool v) { m_buttons[b]->SetEnabled(v); };
    set(nbFirst, upEnabled);
    set(nbPrior, upEnabled);
    set(nbNext, downEnabled);
    set(nbLast, downEnabled);
    set(nbInsert, canModify);
    set(nbDelete, canModify && !ds->IsEmpty());
    set(nbEdit, canModify && !editing);
    set(nbPost, canModify && editing);
    set(nbCancel, canModify && editing);
    set(nbRefresh, active && !editing);
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    TDataSet* ds = m_link->DataSet();
    // The enabled state is checked here too, so a direct call obeys the same limits as a click.
    if (!ds || !m_link->Active() || !m_buttons[button]->Enabled())
        return;
    // Runs before the dataset is touched, so an exception raised in the handler prevents the
    // action.
    if (BeforeAction)
        BeforeAction(this, button);
    switch (button) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->Post(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
    case nbDelete:
        // With ConfirmDelete off the dialog is not shown at all; with it on, any answer but OK
        // leaves the record.
        if (!ConfirmDelete || MessageDlg("Delete record?", mtConfirmation, {mbOK, mbCancel}, 0) == mrOk)
            ds->Delete();
        break;
    }
    // Reached only if the action did not raise. It also follows a deletion the user declined, so a
    // handler cannot take nbDelete as proof that a record is gone.
    if (OnClick)
        OnClick(this, button);
}
