/*
 * Runs a copy dialog in two steps on a page control: first the keys of the source document, then
 * those of the destination. Next on the first page has the owner load the source through
 * TCopySourceOwner, and only if that works does the second page open and the same button become
 * the one that closes with mrOk. FormCloseQuery then checks the destination keys, which are edited
 * directly in the data source. ShowCopyDialog runs the whole sequence and passes the loaded values
 * out at the end.
 */
#include "framework/QvCopy.h"

#include "framework/RadicalCF.h"

#include "controls/F2Button.h"

#include "platform/db/DB.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/dbctrls/DBCtrls.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <span>
#include <string>
#include <vector>

namespace {

// The key edits' background.
constexpr TColor KeyEditColor = static_cast<TColor>(13158400);

// Owner decides how long the control lives, Parent where it appears; Left and Top count from the
// parent's corner.
template <class T>
T* NewChild(TComponent* Owner, TWinControl* Parent, const std::string& Name, int Left, int Top, int Width,
    int Height)
{
    auto* c = New<T>(Owner);
    c->SetName(Name.c_str());
    c->SetParent(Parent);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

TBitBtn* NewButton(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption, int Left)
{
    auto* b = NewChild<TBitBtn>(Owner, Parent, Name, Left, 8, 90, 25);
    b->SetCaption(GB(Caption));
    return b;
}

// The items of a comma list, blanks around each trimmed.
std::vector<AnsiString> KeyItems(const AnsiString& KeyList)
{
    // The names must come out without blanks, because SetupKeyFields looks up the dataset's fields
    // by them.
    std::vector<AnsiString> items;
    TOwned<TStringList> list = MakeOwned<TStringList>();
    list->SetCommaText(KeyList);
    for (int i = 0; i < list->Count(); ++i)
        items.push_back(Trim(list->Strings(i)));
    return items;
}

} // namespace

void TfrmCopy::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmCopy");
    SetCaption(GB("复制"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    // The form has to see keys before the focused edit does; the handling of the arrows, Enter and
    // F2 below depends on it.
    SetKeyPreview(true);
    SetClientWidth(360);
    SetClientHeight(330);

    PageControl1 = NewChild<TPageControl>(this, this, "PageControl1", 0, 0, 360, 285);
    tbsSource = New<TTabSheet>(this);
    tbsSource->SetName("tbsSource");
    tbsSource->SetPageControl(PageControl1);
    // With both tabs hidden the user cannot change pages by hand, so the destination page is
    // reached only through BBOKClick, after the source has been loaded.
    tbsSource->SetTabVisible(false);
    tbsDest = New<TTabSheet>(this);
    tbsDest->SetName("tbsDest");
    tbsDest->SetPageControl(PageControl1);
    tbsDest->SetTabVisible(false);

    gbSource = NewChild<TGroupBox>(this, tbsSource, "gbSource", 8, 4, 340, 270);
    gbSource->SetCaption(GB("来源"));
    gbDest = NewChild<TGroupBox>(this, tbsDest, "gbDest", 8, 4, 340, 270);
    gbDest->SetCaption(GB("目的"));
    // Arrays count from 0 but component names from 1, so edSource[0] is edSource1. Rows are 30
    // pixels apart: index 2 has its edit at 80 and its label at 84.
    for (int i = 0; i < MaxKeys; ++i) {
        const std::string n = std::to_string(i + 1);
        const int top = 20 + i * 30;
        lblSource[i] = NewChild<TLabel>(this, gbSource, "lblSource" + n, 12, top + 4, 90, 13);
        edSource[i] = NewChild<TEdit>(this, gbSource, "edSource" + n, 110, top, 180, 21);
        lblDest[i] = NewChild<TLabel>(this, gbDest, "lblDest" + n, 12, top + 4, 90, 13);
        edDest[i] = NewChild<TDBEdit>(this, gbDest, "edDest" + n, 110, top, 180, 21);
        btnDest[i] = NewChild<TF2Button>(this, gbDest, "btnDest" + n, 292, top, 21, 21);
        // Pairs the button with the edit of its own row, so the look-up works on that key.
        btnDest[i]->SetF2Control(edDest[i]);
        lblSource[i]->SetFocusControl(edSource[i]);
        lblDest[i]->SetFocusControl(edDest[i]);
        edSource[i]->SetColor(KeyEditColor);
        edDest[i]->SetColor(KeyEditColor);
        // Only the first row is laid out; the others appear as keys are set up.
        const bool shown = i == 0;
        lblSource[i]->SetVisible(shown);
        edSource[i]->SetVisible(shown);
        lblDest[i]->SetVisible(shown);
        edDest[i]->SetVisible(shown);
        btnDest[i]->SetVisible(shown);
    }

    pnlBottom = NewChild<TPanel>(this, this, "pnlBottom", 0, 285, 360, 45);
    pnlBottom->SetCaption("");
    BBPrior = NewButton(this, pnlBottom, "BBPrior", "上一步(&P)", 60);
    BBPrior->SetVisible(false);
    BBOK = NewButton(this, pnlBottom, "BBOK", "下一步(&N)", 160);
    // The button starts without a modal result, so on the first page a click runs the handler and
    // leaves the dialog open.
    BBOK->OnClick = MakeEvent(this, &TfrmCopy::BBOKClick);
    BBCancel = NewButton(this, pnlBottom, "BBCancel", "取消(&C)", 260);
    BBCancel->SetCancel(true);
    BBCancel->SetModalResult(mrCancel);

    OnCreate = MakeEvent(this, &TfrmCopy::FormCreate);
    OnCloseQuery = MakeEvent(this, &TfrmCopy::FormCloseQuery);
    OnKeyDown = MakeEvent(this, &TfrmCopy::FormKeyDown);
    OnKeyPress = MakeEvent(this, &TfrmCopy::FormKeyPress);
}

// ---------------------------------------------------------------------------
// Event handlers

void TfrmCopy::FormCreate(TObject* Sender)
{
    // The root form's creation only: the dialog keeps its own caption and
    // needs none of the dialog base's date settings.
    TQVForm::FormCreate(Sender);
    // With an owner of another class FBrokers stays as it was, and F2 does nothing either.
    if (auto* form = dynamic_cast<TfrmRadical*>(Owner()))
        FBrokers = form->Brokers;
    PageControl1->SetActivePage(tbsSource);
}

void TfrmCopy::BBOKClick(TObject*)
{
    if (PageControl1->ActivePage() != tbsSource)
        return; // the destination page closes through the modal result
    const Variant keys = GetSourceKeys();
    // An empty result means a key was blank. GetSourceKeys has already shown the message and moved
    // the focus.
    if (VarIsEmpty(keys))
        return;
    // If the owner cannot load sources, or the loading fails, the dialog stays on the source page
    // and the user can change the keys and try again.
    auto* loader = dynamic_cast<TCopySourceOwner*>(Owner());
    if (!loader || !loader->LoadCopySource(this, keys, FHeadValues, FBodyRows, FBodyDetails))
        return;
    PageControl1->SetActivePage(tbsDest);
    // From here on the same button closes the dialog, subject to the check in FormCloseQuery.
    BBOK->SetModalResult(mrOk);
    if (edDest[0]->CanFocus())
        edDest[0]->SetFocus();
}

void TfrmCopy::FormCloseQuery(TObject*, bool& CanClose)
{
    // Only OK is checked; Cancel closes even with blank keys. Refusing here keeps the dialog open
    // with its contents.
    if (ModalResult() == mrOk)
        CanClose = CheckDestination();
}

void TfrmCopy::FormKeyDown(TObject*, WORD& Key, TShiftState)
{
    switch (Key) {
    case VK_UP:
        // Setting the key to 0 keeps the edit from acting on it as well. In WM_NEXTDLGCTL a first
        // argument of 1 moves to the previous control and 0 to the next.
        Key = 0;
        Perform(WM_NEXTDLGCTL, 1, 0);
        break;
    case VK_DOWN:
        Key = 0;
        Perform(WM_NEXTDLGCTL, 0, 0);
        break;
    case VK_F2:
        F2KeyDown(Key, ActiveControl());
        break;
    default:
        break;
    }
}

void TfrmCopy::FormKeyPress(TObject*, char& Key)
{
    if (Key != '\r')
        return;
    // Swallows Enter so that it only moves to the next control and is not passed on to the edit.
    Key = 0;
    Perform(WM_NEXTDLGCTL, 0, 0);
}

// Hands the key on by reference, so the owner form's look-up can change it for the caller too.
void TfrmCopy::F2KeyDown(WORD& Key, TWinControl* Control)
{
    if (auto* form = dynamic_cast<TfrmRadical*>(Owner()))
        form->LookupKeyDown(Key, Control);
}

// ---------------------------------------------------------------------------
// Keys

bool TfrmCopy::SetupKeyFields(TDataSet* DataSet, TDataSource* DataSource, const AnsiString& KeyList)
{
    const std::vector<AnsiString> keys = KeyItems(KeyList);
    const int count = static_cast<int>(keys.size());
    for (int i = 0; i < count; ++i) {
        // There are rows for eight keys only; a longer list cannot be copied
        // by its whole key, and a copy by part of it would be wrong.
        TField* field = i < MaxKeys && DataSet ? DataSet->FindField(keys[i]) : nullptr;
        // A missing dataset, an unknown field and a ninth key all end here. Rows before the
        // failing one are already set up by then, but ShowCopyDialog gives up the dialog on false
        // without showing it.
        if (!field) {
            MessageDlg("Error happend in QvCopy", mtError, {mbOK});
            return false;
        }
        // The destination edit is bound to the field, so typing there changes the record itself.
        // The source edit below only receives a copy of the current value as text.
        edDest[i]->SetDataSource(DataSource);
        edDest[i]->SetDataField(keys[i]);
        // The document's data module gives its fields labels in the
        // interface's code page already; the value is the stored one.
        lblSource[i]->SetCaption(field->DisplayLabel());
        lblDest[i]->SetCaption(field->DisplayLabel());
        edSource[i]->SetText(QvConverter->ToUI(Variant(field->AsString())).AsString());
        lblSource[i]->SetVisible(true);
        edSource[i]->SetVisible(true);
        lblDest[i]->SetVisible(true);
        edDest[i]->SetVisible(true);
        // The last key gets no look-up button unless it is the only one: three keys show buttons
        // on rows 0 and 1, a single key on row 0.
        btnDest[i]->SetVisible(i < count - 1 || count == 1);
    }
    return true;
}

void TfrmCopy::ShowBlankError(const AnsiString& Text)
{
    // Text is the interface's already; the words after it are converted.
    MessageDlg(Text + QvConverter->ToUI(Variant(GB(" 不可空白 !"))).AsString(), mtError, {mbOK});
}

// Stops at the first blank key, focuses it and returns an empty Variant as the sign of failure.
// FAllowBlank has no say here: source keys must be filled in even when destination keys may stay
// blank.
Variant TfrmCopy::GetSourceKeys()
{
    std::vector<Variant> texts;
    for (int i = 0; i < MaxKeys; ++i) {
        TEdit* edit = edSource[i];
        // Hidden rows belong to no key, so they are neither checked nor sent.
        if (!edit->Visible())
            continue;
        if (edit->Text().IsEmpty()) {
            ShowBlankError(lblSource[i]->Caption());
            if (edit->CanFocus())
                edit->SetFocus();
            return Variant();
        }
        // Undoes the conversion SetupKeyFields made for display, so the owner gets the keys in the
        // stored code page.
        texts.push_back(QvConverter->FromUI(Variant(edit->Text())));
    }
    // The owner reads the keys as one more element than there are keys.
    texts.push_back(Variant(AnsiString()));
    // Two visible keys give an array of three elements, the last an empty string.
    return VarArrayOf(std::span<const Variant>(texts));
}

// With FAllowBlank set every row is skipped and the result is true. Otherwise the first row with a
// blank source or destination stops the check, and the message and the focus go to the destination
// side in both cases.
bool TfrmCopy::CheckDestination()
{
    for (int i = 0; i < MaxKeys; ++i) {
        if (!edSource[i]->Visible() || !edDest[i]->Visible() || FAllowBlank)
            continue;
        if (edSource[i]->Text().IsEmpty() || edDest[i]->Text().IsEmpty()) {
            ShowBlankError(lblDest[i]->Caption());
            if (edDest[i]->CanFocus())
                edDest[i]->SetFocus();
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

bool ShowCopyDialog(TComponent* Owner, TDataSet* DataSet, TDataSource* DataSource, const AnsiString& KeyList,
    Variant& HeadValues, Variant& BodyRows, Variant& BodyDetails, bool AllowBlank)
{
    // The holder frees the dialog on every way out, so the loaded values are copied to the caller
    // before the function returns.
    TOwned<TfrmCopy> dlg = MakeOwned<TfrmCopy>(Owner);
    if (dlg->WindowState() == wsMinimized)
        dlg->SetWindowState(wsNormal);
    dlg->SetBorderStyle(bsDialog);
    dlg->FAllowBlank = AllowBlank;
    // The conversion has to come before SetupKeyFields, which puts in labels and values that are
    // in the interface's code page already and would otherwise be converted twice.
    dlg->ConvertCodePage();
    if (!dlg->SetupKeyFields(DataSet, DataSource, KeyList))
        return false;
    // On Cancel, as after a failed setup, the three output values are left as the caller passed
    // them.
    if (dlg->ShowModal() != mrOk)
        return false;
    HeadValues = dlg->FHeadValues;
    BodyRows = dlg->FBodyRows;
    BodyDetails = dlg->FBodyDetails;
    return true;
}
