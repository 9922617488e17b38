/*
 * Gives dialogs their shared behaviour: settings taken from the owning form, Enter as a step to
 * the next control, date entry help, look-ups and code checks. Create wires the handlers, and
 * FormCreate copies the broker, date kind and separator that the later methods rely on. Look-ups
 * and code checks go through FBrokers, pass the answer through QvConverter and spread a row over a
 * list of controls. Without a broker they do nothing, and CheckCode then answers true.
 */
#include "framework/QVDialogCF.h"

#include "framework/RadicalCF.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"

#include "platform/db/DB.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/grids/Grids.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace {

// The parent is tested too because a grid's in-place editor, not the grid, has the focus while a
// cell is edited. A null control answers false.
bool IsGridOrInGrid(TWinControl* Control)
{
    return Control
        && (dynamic_cast<TCustomGrid*>(Control) || dynamic_cast<TCustomGrid*>(Control->Parent()));
}

// Writes Value into Control as the user would see it: an edit's text or a
// label's caption; other controls take nothing.
void PutText(TControl* Control, const AnsiString& Value)
{
    // A null entry matches neither cast, so a caller can leave a gap in its list to skip a column.
    if (auto* edit = dynamic_cast<TCustomEdit*>(Control))
        edit->SetText(Value);
    else if (auto* label = dynamic_cast<TCustomLabel*>(Control))
        label->SetCaption(Value);
}

// Column i of Row (from its low bound) into Controls[First + i], for as many
// controls as there are from First on.
void FillFromRow(const std::vector<TControl*>& Controls, std::size_t First, const Variant& Row)
{
    if (!VarIsArray(Row))
        return;
    const int low = VarArrayLowBound(Row, 1);
    const int high = VarArrayHighBound(Row, 1);
    // Stops at the shorter of the two. With First 1 and a low bound of 0, Controls[1] gets Row[0]
    // and Controls[2] gets Row[1]; controls beyond the row keep their contents.
    for (std::size_t i = First; i < Controls.size() && low + static_cast<int>(i - First) <= high; ++i)
        PutText(Controls[i], VarToStr(Row[low + static_cast<int>(i - First)]));
}

// Labels, buttons, check boxes, panels and the like show a caption of their
// own; the value controls (edits, combos, lists, grids) have none, even if
// the control layer lets every control carry one.
bool HasOwnCaption(TControl* Control)
{
    // Must come before the property test, which could find a Caption on these controls too.
    if (dynamic_cast<TCustomEdit*>(Control) || dynamic_cast<TCustomComboBox*>(Control)
        || dynamic_cast<TCustomListBox*>(Control) || dynamic_cast<TCustomGrid*>(Control))
        return false;
    return IsPublishedProp(Control, "Caption");
}

} // namespace

void TfrmQVDialog::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmQVDialog");
    SetBorderStyle(bsDialog);
    SetClientWidth(394);
    SetClientHeight(322);
    // Lets the form see keys before the focused control, which FormKeyDown and FormKeyPress depend
    // on.
    SetKeyPreview(true);
    OnCreate = MakeEvent(this, &TfrmQVDialog::FormCreate);
    OnKeyDown = MakeEvent(this, &TfrmQVDialog::FormKeyDown);
    OnKeyPress = MakeEvent(this, &TfrmQVDialog::FormKeyPress);
    OnShow = MakeEvent(this, &TfrmQVDialog::FormShow);
}

// ---------------------------------------------------------------------------
// Event handlers

void TfrmQVDialog::FormCreate(TObject* Sender)
{
    TQVForm::FormCreate(Sender);
    // With another kind of owner these fields are not set here, so the methods below test FBrokers
    // before using it.
    if (auto* form = dynamic_cast<TfrmRadical*>(Owner())) {
        FBrokers = form->Brokers;
        FDateKind = form->DateType;
        FDateSeparator = form->DateSeparator;
    }
    ConvertCodePage();
    // Any form as owner lends its caption, not just the kind that supplies the settings above.
    if (auto* form = dynamic_cast<TCustomForm*>(Owner()))
        SetCaption(form->Caption());
}

void TfrmQVDialog::FormKeyDown(TObject*, WORD& Key, TShiftState)
{
    LookupKeyPreview(Key);
}

void TfrmQVDialog::FormKeyPress(TObject*, char& Key)
{
    if (Key != '\r')
        return;
    TWinControl* control = ActiveControl();
    // Memos and grids have their own use for Enter, so there the key goes through unchanged.
    if (dynamic_cast<TCustomMemo*>(control) || IsGridOrInGrid(control))
        return;
    // Clearing the key keeps the control from handling Enter as well; the message with both
    // parameters zero then moves the focus to the next tab stop.
    Key = 0;
    Perform(WM_NEXTDLGCTL, 0, 0);
}

void TfrmQVDialog::FormShow(TObject* Sender)
{
    TQVForm::FormShow(Sender);
    if (UIConvertMode() == 0 && DBConvertMode() == 0)
        return;
    // The conversion rewrote the combos' item lists after the data had set
    // their texts; the selected item's display part is what they must show.
    for (int i = 1; i < ComponentCount(); ++i) {
        auto* combo = dynamic_cast<TwwDBComboBox*>(Components(i));
        if (!combo)
            continue;
        try {
            // Leaves out combos that are not bound to a field or have no item selected, as there
            // is no item to show.
            if (!combo->DataSource() || !combo->DataSource()->DataSet() || combo->DataField().IsEmpty()
                || combo->ItemIndex() < 0)
                continue;
            const AnsiString item = combo->Items()->Strings(combo->ItemIndex());
            // An item can hold two parts split by a tab: for "Cash\t1" the tab is at 5 and the
            // first four characters, "Cash", are shown. An item without a tab is shown whole.
            const int tab = item.Pos("\t");
            combo->SetText(tab > 0 ? item.SubString(1, tab - 1) : item);
        } catch (const std::exception&) {
            // One combo that cannot show its item leaves the others alone.
        }
    }
}

void TfrmQVDialog::LookupKeyDown(WORD& Key, TWinControl* Control)
{
    // F11 is held back from the inherited look-up handling; other keys pass on.
    if (Key != VK_F11)
        inherited::LookupKeyDown(Key, Control);
}

// ---------------------------------------------------------------------------
// Dates

void TfrmQVDialog::GetBlankDate(AnsiString& Text)
{
    // Stays 0 for a kind not listed, which leaves the year part empty.
    int yearWidth = 0;
    switch (FDateKind) {
    case 1:
    case 2:
    case 3: yearWidth = 4; break;
    case 4: yearWidth = 2; break;
    case 5: yearWidth = 3; break;
    default: break;
    }
    const AnsiString year(std::string(static_cast<std::size_t>(yearWidth), ' '));
    const AnsiString part = "  ";
    // With "/" as separator, kinds 2 and 3 give "  /  /    " with the year last, kind 1 gives "
    // /  /  " and kind 5 "   /  /  ". The key handling of a date edit counts on these exact
    // widths.
    if (FDateKind == 2 || FDateKind == 3)
        Text = part + FDateSeparator + part + FDateSeparator + year;
    else
        Text = year + FDateSeparator + part + FDateSeparator + part;
}

void TfrmQVDialog::PickDate(TCustomEdit* Edit)
{
    if (!Edit || !FBrokers)
        return;
    // 0 stands for no date, both for an empty edit and for a text that yields none; the picker
    // then opens on today.
    TDateTime start = Trim(Edit->Text()).IsEmpty() ? 0 : StrToDateStyle(Edit->Text(), FDateKind, FDateSeparator);
    if (start == 0)
        start = Date();
    // The flag is true for kinds 4 and 5, the ones with a year shorter than four digits. The date
    // is passed as YYYYMMDD whatever the edit's layout.
    const AnsiString answer = FBrokers->ShowInputDay(FDateKind > 3, FormatDateTime("yyyymmdd", start));
    // An empty answer, or one that is no date, leaves the edit as it was.
    if (!answer.IsEmpty()) {
        const TDateTime picked = YYYYMMDDToDate(answer);
        if (picked != 0)
            Edit->SetText(DateToStrStyle(FDateKind, FDateSeparator, picked));
    }
    BringToFront();
}

// ---------------------------------------------------------------------------
// Look-ups and code checks

void TfrmQVDialog::OpenLookupWindow(TCustomEdit* Edit, const AnsiString& Table, const Variant& Keys,
    const AnsiString& QueryID)
{
    // Keys and Table change places here: the Ex form takes the keys first.
    OpenLookupWindowEx({Edit}, Keys, Table, QueryID);
}

void TfrmQVDialog::OpenLookupWindowEx(const std::vector<TControl*>& Controls, const Variant& Keys,
    const AnsiString& Table, const AnsiString& QueryID)
{
    // The first control is required because its caption is passed to the look-up window.
    if (Controls.empty() || !Controls[0] || !FBrokers)
        return;
    Variant rows;
    FBrokers->OpenLookupWindow(Table, QueryID, Keys, Controls[0]->Caption(), false, false, "", Handle(), "", "",
        "", rows);
    rows = QvConverter->ToUI(rows);
    // The answer is an array of rows and the first one is used. No array or an empty one leaves
    // the controls untouched.
    if (VarIsArray(rows) && VarArrayHighBound(rows, 1) >= VarArrayLowBound(rows, 1))
        FillFromRow(Controls, 0, rows[VarArrayLowBound(rows, 1)]);
    BringToFront();
}

void TfrmQVDialog::FindCaption(TComponent* Owner, TControl* Control, AnsiString& Caption)
{
    // Cleared first, so an empty result means that no caption was found.
    Caption = "";
    if (!Control)
        return;
    if (HasOwnCaption(Control)) {
        Caption = GetStrProp(Control, "Caption");
        return;
    }
    if (!Owner)
        return;
    // An edit has no caption of its own, so it is named by the label whose FocusControl points to
    // it; the first such label in component order wins.
    for (int i = 0; i < Owner->ComponentCount(); ++i)
        if (auto* label = dynamic_cast<TCustomLabel*>(Owner->Components(i)))
            if (label->FocusControl() == Control) {
                Caption = label->Caption();
                return;
            }
}

bool TfrmQVDialog::CheckCode(const std::vector<TControl*>& Controls, const AnsiString& Mode, const Variant& Keys,
    const AnsiString& Table, const AnsiString& QueryID)
{
    // Nothing to check counts as passed: no TEdit in first place, an empty text or no broker. A
    // caller that needs a value must test for the empty edit itself.
    auto* edit = Controls.empty() ? nullptr : dynamic_cast<TEdit*>(Controls[0]);
    if (!edit || edit->Text().IsEmpty() || !FBrokers)
        return true;
    Variant keys = Keys;
    // CheckValue is given an array in each case. Missing or blank keys become the edit's text, a
    // single key "A01" becomes a one-element array, and an array goes through as it is.
    if (VarIsEmpty(Keys) || VarIsNull(Keys) || (!VarIsArray(Keys) && Trim(VarToStr(Keys)).IsEmpty()))
        keys = VarArrayOf({edit->Text()});
    else if (!VarIsArray(Keys))
        keys = VarArrayOf({Keys});
    Variant row;
    if (!FBrokers->CheckValue(Table, QueryID, keys, row)) {
        AnsiString caption;
        FindCaption(this, edit, caption);
        // "E" reports and puts the user back into the edit, "W" just warns, and another mode is
        // silent; all three end in false.
        if (Mode == "E") {
            FBrokers->ShowCodedMessage("E", "000001", {caption});
            // Focusing a hidden or disabled control raises an exception, so this is asked first.
            if (edit->CanFocus())
                edit->SetFocus();
        } else if (Mode == "W") {
            // The answer does not change the outcome: the code was not
            // found, and the caller decides what follows.
            FBrokers->ShowCodedMessage("W", "000004", {caption}, 936, false);
        }
        return false;
    }
    // Controls[0] holds the code the user typed, so the row's first column goes to Controls[1].
    // After a failed check this is not reached and the other controls keep their former texts.
    FillFromRow(Controls, 1, QvConverter->ToUI(row));
    return true;
}
