// The master-detail form's body grid: entering it puts the document in
// edit, and the rows it appends by itself follow the document's rights.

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
// The body grid

void TfrmDouble::gdBody1Enter(TObject*)
{
    // Browsing (state 0) and a read-only grid leave the document as it is; in other states, focus
    // in the grid is what puts the head in edit.
    TdmDouble* dm = DoubleModule();
    if (!dm || FFormState == 0 || gdBody1->ReadOnly())
        return;
    TClientDataSet* h = dm->cdsMain;
    TClientDataSet* b = dm->cdsBody1;
    // A body row already being edited or inserted means an earlier entry did this work, so the
    // head must not be posted again under it.
    if (b->State() == dsEdit || b->State() == dsInsert)
        return;
    // The head's own edit ends before the body's begins, so the head's
    // checks run once, on the head's values.
    const int at = b->Active() ? b->RecNo() : 0;
    if (h->State() == dsEdit || h->State() == dsInsert)
        h->Post();
    // The head goes back into edit after its post, so a change of the body alone still counts as a
    // change of the document. The dsBrowse test leaves out a closed head.
    if (h->State() == dsBrowse)
        h->Edit();
    if (!b->Active())
        return;
    // An empty body gets a first row to type in. Otherwise the row number taken before the head's
    // post is restored; if it was 5 and only 3 rows remain, the cursor stays where it is.
    if (b->IsEmpty())
        b->Insert();
    else if (at > 0 && at <= b->RecordCount())
        b->SetRecNo(at);
}

// A body row the grid appends by itself (a click below the rows, Down on
// the last one) is a change of the document: it needs the state's right and
// a document that no confirm, void or sign-off locks.
void TfrmDouble::gdBody1CanAppendRecord(TObject*, bool& Allow)
{
    // The caller's Allow can only be narrowed here, never widened. State 2 asks for the 'A' right,
    // other states for 'E'.
    Allow = Allow && FFormState != 0 && !IsConfirmedOrVoid() && !IsSignOffLocked()
        && CommandAllowed(FFormState == 2 ? 'A' : 'E');
}

void TfrmDouble::gdBody1Exit(TObject*)
{
    // A pending row is posted when focus leaves the grid, so commands elsewhere on the form do not
    // find it half entered.
    TdmDouble* dm = DoubleModule();
    if (dm && (dm->cdsBody1->State() == dsEdit || dm->cdsBody1->State() == dsInsert))
        dm->cdsBody1->Post();
}

void TfrmDouble::gdBody1KeyDown(TObject*, WORD& Key, TShiftState Shift)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    // The hint serves as the mark of a link cell: gdBody1MouseMove fills it over one and empties
    // it elsewhere. Only the cursor changes here; arming the link is left to the mouse move.
    if (FFormState == 0 && Shift.Contains(ssCtrl))
        gdBody1->SetCursor(gdBody1->Hint().IsEmpty() ? crDefault : crHandPoint);
    if (Key == VK_DELETE && Shift.Contains(ssCtrl)) {
        TClientDataSet* b = dm->cdsBody1;
        // The key is consumed before the checks, so the grid does not act on Ctrl+Delete by itself
        // even when the delete is refused.
        Key = 0;
        // The question comes last in the condition, so the user is asked only when there is a row
        // that may be deleted.
        if (FFormState != 0 && !b->ReadOnly() && !gdBody1->ReadOnly() && b->Active() && !b->IsEmpty()
            && Brokers->ShowCodedMessage("C", "000005") == mrOk)
            CascadeDelete(b, false, true);
    }
}

void TfrmDouble::gdBody1TitleButtonClick(TObject*, const AnsiString& AFieldName)
{
    if (TdmDouble* dm = DoubleModule())
        SortBodyByField(dm, AFieldName);
}

void TfrmDouble::gdBody1CalcTitleImage(TObject*, TField* Field, TwwTitleImageAttributes& Attributes)
{
    TdmDouble* dm = DoubleModule();
    // Image 0 marks ascending and 1 descending, on the column the body is sorted by.
    if (dm && Field && Field == dm->BodySortField())
        Attributes.ImageIndex = dm->IsIndexAscending(dm->cdsBody1) ? 0 : 1;
}

void TfrmDouble::gdBody1CalcTitleAttributes(TObject*, const AnsiString& AFieldName, TFont*, TBrush* ABrush, TAlignment&)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    // Whole names only: a name followed by "," in the key list followed by ",".
    const AnsiString keys = "," + UpperCase(StringReplace(dm->BodyKeyFields(), " ", "", {rfReplaceAll})) + ",";
    // Keys "DocNo, Line" become ",DOCNO,LINE,", so "Line" is found but "No" is not.
    if (keys.Pos("," + UpperCase(AFieldName) + ",") > 0)
        ABrush->SetColor(TColor(0x00C8C800));
}

void TfrmDouble::gdBody1CalcCellColors(TObject*, TField* Field, TGridDrawState, bool, TFont* AFont, TBrush* ABrush)
{
    // The font is reset first, so a cell that is no link carries no blue or underline.
    AFont->SetColor(clBlack);
    AFont->SetStyle({});
    if (FFormState == 0 && Field && IsLinkFieldName(Field->FieldName())) {
        AFont->SetColor(clBlue);
        AFont->SetStyle({fsUnderline});
    }
    // The rules paint over the link colours.
    ApplyBodyColorRules(Field, AFont, ABrush);
}

void TfrmDouble::gdBody1MouseMove(TObject*, TShiftState Shift, int X, int Y)
{
    TdmDouble* dm = DoubleModule();
    if (!dm || FFormState != 0)
        return;
    const bool ctrl = Shift.Contains(ssCtrl);
    if (!ctrl)
        gdBody1->SetCursor(crDefault);
    TField* f = nullptr;
    const TGridCoord cell = gdBody1->MouseCoord(X, Y);
    const int column = gdBody1->ColumnAt(cell.X);
    // A pointer outside the data columns leaves the field null and so ends in the branch that
    // disarms the link.
    if (column >= 0 && column < gdBody1->Columns()->Count())
        f = gdBody1->Columns()->Items(column)->Field();
    // Empty cells and the title rows above TitleOffset are no links.
    if (f && !f->Text().IsEmpty() && IsLinkFieldName(UpperCase(f->FieldName())) && cell.Y >= gdBody1->TitleOffset()) {
        AnsiString hint;
        GetLangMsg("TfrmSingle", "sGridHint", GB("按住CTRL并单击鼠标以跟踪链接"), true, hint);
        gdBody1->SetHint(hint);
        gdBody1->SetShowHint(true);
        gdBody1->SetCursor(ctrl ? crHandPoint : crDefault);
        // The armed flag follows Ctrl at the last mouse move; gdBody1MouseDown relies on it rather
        // than testing the cell again.
        FLinkArmed = ctrl;
    } else {
        gdBody1->SetHint("");
        gdBody1->SetShowHint(false);
        gdBody1->SetCursor(crDefault);
        FLinkArmed = false;
    }
}

void TfrmDouble::gdBody1MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    TdmDouble* dm = DoubleModule();
    if (!dm || Button != mbLeft || !FLinkArmed)
        return;
    FollowLink(gdBody1, dm->cdsBody1);
    // One arming serves one click; the next move with Ctrl held arms it again.
    FLinkArmed = false;
}

void TfrmDouble::gdBody1MouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    FLinkArmed = false;
    gdBody1->SetCursor(crDefault);
}

void TfrmDouble::gdBody1KeyUp(TObject*, WORD&, TShiftState)
{
    // Releasing a key, whichever it is, disarms the link until the mouse moves again.
    FLinkArmed = false;
    gdBody1->SetCursor(crDefault);
}

void TfrmDouble::BodyCustomDlg(TObject* Sender)
{
    LookupComboMode = 0;
    if (FFormState == 0)
        return;
    // The cell's button acts as F2 pressed in the sending control, so both ways in share one
    // lookup.
    WORD key = VK_F2;
    LookupKeyDown(key, dynamic_cast<TWinControl*>(Sender));
}
