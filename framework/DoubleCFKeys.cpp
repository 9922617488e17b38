// The master-detail form's keys: the key fields of the body shown in the
// status bar, and the keys on the head and the body.

#include "framework/DoubleCF.h"

#include "framework/KnlBase.h"
#include "framework/KnlDouble.h"
#include "framework/QVConfirmDate.h"
#include "framework/QvQBE.h"
#include "framework/knlRadical.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"
#include "host/MT_Doc.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/stdctrls/ExtCtrls.h"

// ---------------------------------------------------------------------------
// Key display

void TfrmDouble::BindKeyDisplay()
{
    // Slots are cleared first, so a key without a custom edit stays null and ShowKeyInStatus reads
    // its field instead.
    FKeyDisplay.fill(nullptr);
    if (!DoubleModule())
        return;
    // Only the first five names get a slot; the tokens count from 1, the slots from 0.
    const int n = std::min(5, TokenCount(FKeyDisplayFieldNames, ","));
    for (int i = 0; i < n; ++i) {
        const AnsiString name = Trim(GetToken(FKeyDisplayFieldNames, ",", i + 1));
        AnsiString control;
        if (SameText(gdBody1->GetControlType(name, &control), "CustomEdit") && !control.IsEmpty())
            FKeyDisplay[static_cast<std::size_t>(i)] = dynamic_cast<TControl*>(FindComponent(control));
    }
}

// Joins the key texts, in the order of FKeyDisplayFieldNames, into the second status panel. The
// slots filled by BindKeyDisplay are matched to the names by position, so both methods must split
// the list alike.
void TfrmDouble::ShowKeyInStatus()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || !Status || Status->Panels()->Count() < 2)
        return;
    AnsiString text;
    const int n = std::min(5, TokenCount(FKeyDisplayFieldNames, ","));
    for (int i = 0; i < n; ++i) {
        // A bound edit wins over the field, so the text in the control is what shows. A key with
        // neither an edit nor a field in the open body is left out.
        AnsiString part;
        if (auto* edit = dynamic_cast<TCustomEdit*>(FKeyDisplay[static_cast<std::size_t>(i)]))
            part = edit->Text();
        else if (TField* field = dm->cdsBody1->Active()
                     ? dm->cdsBody1->FindField(Trim(GetToken(FKeyDisplayFieldNames, ",", i + 1)))
                     : nullptr)
            part = field->Text();
        else
            continue;
        text += Trim(part) + " ";
    }
    // Each part brought a blank after it; the last one is cut, so "A 01 " (5 characters) becomes
    // "A 01".
    if (!text.IsEmpty())
        text = text.SubString(1, text.Length() - 1);
    Status->Panels()->Items(1)->SetText(text);
}

// ---------------------------------------------------------------------------
// Keys

void TfrmDouble::ShowBodyPage()
{
    if (pgHead->ActivePage() == tbsBrowse) {
        pgHead->SetActivePageIndex(0);
        pgHeadChange(pgHead);
    }
    pgBody->SetActivePageIndex(0);
    pgHeadChange(pgHead);
    if (gdBody1->CanFocus())
        gdBody1->SetFocus();
}

void TfrmDouble::FormKeyPress(TObject* Sender, char& Key)
{
    TdmDouble* dm = DoubleModule();
    TWinControl* active = ActiveControl();
    if (Key == '\r' && dm && active) {
        // The walk up the parents also catches a control sitting inside a grid, such as a cell's
        // editor.
        for (TWinControl* c = active; c; c = c->Parent())
            if (dynamic_cast<TCustomDBGrid*>(c)) {
                Key = 0;
                return;
            }
        // Enter on the last head control, while the head is not just browsed, moves on to the
        // body's first column. A memo is excepted and its Enter goes to the inherited handler.
        if (dm->cdsMain->State() != dsBrowse && !dynamic_cast<TCustomMemo*>(active) && active == LastHeadControl()) {
            Key = 0;
            ShowBodyPage();
            gdBody1->SetSelectedIndex(0);
            return;
        }
    }
    TfrmSingle::FormKeyPress(Sender, Key);
}

void TfrmDouble::FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift)
{
    if (DoubleModule()) {
        // Swallowed here, these keys never reach the inherited handler while the read-only body
        // grid itself has the focus.
        if ((Key == VK_F2 || Key == VK_F3 || Key == VK_F4) && ActiveControl() == gdBody1 && gdBody1->ReadOnly()) {
            Key = 0;
            return;
        }
        if (Key == VK_DOWN && Shift.Contains(ssCtrl)) {
            Key = 0;
            ShowBodyPage();
            return;
        }
    }
    TfrmSingle::FormKeyDown(Sender, Key, Shift);
}

// The inherited handling runs first; afterwards the body row is put into edit if the key came from
// the body grid or a control inside it.
void TfrmDouble::F2KeyDown(WORD& Key, TWinControl* Control)
{
    TfrmSingle::F2KeyDown(Key, Control);
    TdmDouble* dm = DoubleModule();
    if (!dm || !Control)
        return;
    bool inBody = false;
    for (TWinControl* c = Control; c && !inBody; c = c->Parent())
        inBody = c == gdBody1;
    if (!inBody)
        return;
    TClientDataSet* b = dm->cdsBody1;
    // A closed dataset is in neither edit state, so Active() must be tested as well before Edit().
    if (b->Active() && b->State() != dsEdit && b->State() != dsInsert && FFormState != 0)
        b->Edit();
}
