/*
 * Builds a modal dialog that asks for the five key values of an existing inspection document and
 * hands them to the form that owns it. Create lays out the edits and hooks the events; typing or
 * the F2 lookup fills them. Closing is where the work happens: FormCloseQuery refuses empty or
 * unsuitable keys and keeps the dialog open, and on success writes the texts into the owner's
 * CopySource. The edits, their specs and CopySource share one index order, 0 to 4.
 */
#include "inspection/KWAT27DF.h"

#include "framework/RadicalCF.h"

#include "controls/QvzEdit.h"
#include "host/Brokers.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace {

// The colour of a value the dialog cannot do without.
constexpr TColor kRequiredColor = RGB(255, 255, 175);

struct TEditSpec {
    const char* Name;
    const char* Caption;
    int MaxLength;
};
// The position is the key position: entry i describes the control that Edits(i) returns and the
// value stored in CopySource[i], so reordering here means reordering there too.
const TEditSpec kEdits[] = {
    {"ed001", "到货单别", 4},
    {"ed002", "到货单号", 11},
    {"ed003", "到货序号", 4},
    {"ed004", "检验批次", 4},
    {"ed005", "次数", 4},
};

// The largest count a batch can have (the count is four digits).
constexpr int kLastPossibleCount = 9999;

} // namespace

void TfrmKWAT27DF::Create(TComponent* owner)
{
    inherited::Create(owner);
    // The cast gives null for a null owner as well as for one of the wrong type, so both end in
    // the exception. The pointer is only borrowed from the owner.
    FSourceOwner = dynamic_cast<TReinspectSourceOwner*>(owner);
    if (!FSourceOwner || !dynamic_cast<TfrmRadical*>(owner))
        throw Exception("The re-inspection source dialog needs the inspection form as its owner");
    SetName("frmKWAT27DF");
    SetClientWidth(308);
    SetClientHeight(218);

    Panel2 = New<TPanel>(this);
    Panel2->SetName("Panel2");
    Panel2->SetParent(this);
    Panel2->SetAlign(alBottom);
    Panel2->SetHeight(41);
    Panel2->SetCaption("");
    btnOK = New<TButton>(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(Panel2);
    btnOK->SetBounds(64, 8, 75, 25);
    btnOK->SetCaption(GB("确定"));
    btnOK->SetModalResult(mrOk);
    btnOK->SetDefault(false);
    btnCancel = New<TButton>(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(Panel2);
    btnCancel->SetBounds(168, 8, 75, 25);
    btnCancel->SetCaption(GB("取消"));
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);

    Panel1 = New<TPanel>(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetAlign(alClient);
    Panel1->SetCaption("");
    ed001 = New<TQvBtnEdit>(this);
    ed001->SetHint(GB("[F2] 到货检验单信息查询"));
    ed001->SetShowHint(true);
    TQvEdit* edits[] = {ed001, nullptr, nullptr, nullptr, nullptr};
    for (int i = 1; i < 5; ++i)
        edits[i] = New<TQvEdit>(this);
    ed002 = edits[1];
    ed003 = edits[2];
    ed004 = edits[3];
    ed005 = edits[4];
    for (int i = 0; i < 5; ++i) {
        TQvEdit* edit = edits[i];
        edit->SetName(kEdits[i].Name);
        edit->SetParent(Panel1);
        // The tops run 16, 48, 80, 112, 144, so the last edit ends at 165, within the 177 pixels
        // left above the bottom panel (218 - 41).
        edit->SetBounds(112, 16 + 32 * i, i == 1 ? 110 : 60, 21);
        edit->SetCaption(GB(kEdits[i].Caption));
        // The batch comes before the count.
        edit->SetTabOrder(i);
    }
    ed001->OnChange = MakeEvent(this, &TfrmKWAT27DF::ed001Change);
    OnCreate = MakeEvent(this, &TfrmKWAT27DF::FormCreate);
    OnShow = MakeEvent(this, &TfrmKWAT27DF::FormShow);
    OnCloseQuery = MakeEvent(this, &TfrmKWAT27DF::FormCloseQuery);
}

// Gives null outside 0 to 4, and the loops here use the result unchecked, so their bounds must
// stay within that range.
TQvEdit* TfrmKWAT27DF::Edits(int Index) const
{
    switch (Index) {
    case 0: return ed001;
    case 1: return ed002;
    case 2: return ed003;
    case 3: return ed004;
    case 4: return ed005;
    default: return nullptr;
    }
}

void TfrmKWAT27DF::FormCreate(TObject* Sender)
{
    TfrmQVDialog::FormCreate(Sender);
    for (int i = 0; i < 5; ++i) {
        Edits(i)->SetMaxLength(kEdits[i].MaxLength);
        Edits(i)->SetColor(kRequiredColor);
    }
}

void TfrmKWAT27DF::FormShow(TObject* Sender)
{
    TfrmQVDialog::FormShow(Sender);
    if (ed001->CanFocus())
        ed001->SetFocus();
}

// The other four values belong to the old type, so any change of it discards them. ed001 itself is
// left alone.
void TfrmKWAT27DF::ed001Change(TObject*)
{
    for (int i = 1; i < 5; ++i)
        Edits(i)->SetText("");
}

void TfrmKWAT27DF::ClearEdits()
{
    for (int i = 0; i < 5; ++i)
        Edits(i)->SetText("");
}

void TfrmKWAT27DF::F2KeyDown(WORD& Key, TWinControl* Control)
{
    inherited::F2KeyDown(Key, Control);
    // The type first: its change empties the others before they are filled.
    if (Control == ed001)
        OpenLookupWindowEx({ed001, ed002, ed003, ed004, ed005}, VarArrayOf({""}), "C", "54");
}

// Asks the server with the first four keys, without the count, and compares the first value of the
// answer with the typed count as numbers: if the answer is "0003", both "3" and "0003" pass and
// "0002" does not.
bool TfrmKWAT27DF::IsLastCount()
{
    const int count = StrToIntDef(Trim(ed005->Text()), -1);
    // Text that is no number became -1 and is refused here; 9999 is refused because no four-digit
    // count follows it.
    if (count < 0 || count >= kLastPossibleCount || !FBrokers)
        return false;
    Variant row;
    if (!FBrokers->CheckValue("C", "69",
            VarArrayOf({ed001->Text(), ed002->Text(), ed003->Text(), ed004->Text()}), row)
        || !VarIsArray(row) || VarArrayHighBound(row, 1) < VarArrayLowBound(row, 1))
        return false;
    return StrToIntDef(Trim(VarToStr(row[VarArrayLowBound(row, 1)])), -2) == count;
}

void TfrmKWAT27DF::FormCloseQuery(TObject*, bool& CanClose)
{
    if (ModalResult() == mrCancel) {
        ClearEdits();
        CanClose = true;
        return;
    }
    // Refusal is the default, so each early return below keeps the dialog open.
    CanClose = false;
    for (TQvEdit* edit : {static_cast<TQvEdit*>(ed001), ed002, ed003, ed005, ed004}) {
        if (!Trim(edit->Text()).IsEmpty())
            continue;
        AnsiString caption;
        FindCaption(edit, edit, caption);
        if (FBrokers)
            FBrokers->ShowCodedMessage("E", "000003", {caption});
        if (edit->CanFocus())
            edit->SetFocus();
        return;
    }
    const Variant keys = VarArrayOf({ed001->Text(), ed002->Text(), ed003->Text(), ed004->Text(), ed005->Text()});
    // The source must exist and be open to re-inspection; and the copy takes
    // the next count of its batch, so an older count is refused as well:
    // its next count is taken already.
    if (!CheckCode({ed001}, "", keys, "C", "70") || !IsLastCount()) {
        // A failed key check and an outdated count end in the same message. IsLastCount is asked
        // only once CheckCode has passed.
        if (FBrokers)
            FBrokers->ShowCodedMessage("E", "200207", {AnsiString()});
        if (ed005->CanFocus())
            ed005->SetFocus();
        return;
    }
    // Must come before ClearEdits, or the owner would receive five empty strings. The texts go
    // over untrimmed.
    for (int i = 0; i < 5; ++i)
        FSourceOwner->CopySource[i] = Edits(i)->Text();
    ClearEdits();
    SetModalResult(mrOk);
    CanClose = true;
}

TfrmKWAT27DF* CreateFrmKWAT27DF(TComponent* Owner) { return New<TfrmKWAT27DF>(Owner); }
