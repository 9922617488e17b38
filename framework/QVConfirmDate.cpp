/*
 * Lets the user enter one date and hands it back as YYYYMMDD in ConfirmDate. Create builds the
 * controls and wires the handlers; Setup then sets the start date and texts and must run before
 * each showing. Key presses are turned into edits of a fixed template, leaving the edit refuses a
 * wrong date, and closing with OK refuses a missing one. Date layout, separator and FBrokers come
 * from the base dialog, whose key handling and date picker are used too.
 */
#include "framework/QVConfirmDate.h"

#include "controls/F2Button.h"
#include "host/Brokers.h"
#include "host/LibStrs.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace {

// The date edit's background.
constexpr TColor DateEditColor = static_cast<TColor>(11534335);

const char* const LanguagePackage = "TQVConfirmDateForm";

// Text without its separator characters and blanks.
AnsiString Stripped(const AnsiString& Text, const AnsiString& Separator)
{
    // "2024/01/05" becomes "20240105", and the blank template "    /  /  " becomes empty, which is
    // how edDate01Exit tells an untouched date.
    std::string out;
    for (char c : Text.str())
        if (c != ' ' && (Separator.IsEmpty() || c != Separator[1]))
            out += c;
    return AnsiString(out);
}

} // namespace

void TQVConfirmDateForm::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("QVConfirmDateForm");
    SetCaption(GB("审核"));
    SetWidth(281);
    SetHeight(183);

    Panel1 = New<TPanel>(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetBounds(0, 0, 273, 105);
    Panel1->SetCaption("");
    lbl01 = New<TLabel>(this);
    lbl01->SetName("lbl01");
    lbl01->SetParent(Panel1);
    lbl01->SetBounds(24, 44, 24, 13);
    lbl01->SetCaption(GB("审核"));
    edDate01 = New<TEdit>(this);
    edDate01->SetName("edDate01");
    edDate01->SetParent(Panel1);
    edDate01->SetBounds(53, 41, 110, 21);
    edDate01->SetHint(GB("[F2]日期快手"));
    edDate01->SetShowHint(true);
    edDate01->SetColor(DateEditColor);
    edDate01->OnKeyPress = MakeEvent(this, &TQVConfirmDateForm::edDate01KeyPress);
    edDate01->OnExit = MakeEvent(this, &TQVConfirmDateForm::edDate01Exit);
    // Besides the label's accelerator, this link is what the base dialog's FindCaption follows to
    // name an edit in a message.
    lbl01->SetFocusControl(edDate01);
    btn01 = New<TF2Button>(this);
    btn01->SetName("btn01");
    btn01->SetParent(Panel1);
    btn01->SetF2Control(edDate01);
    btn01->SetHint(GB("日期快手"));
    btn01->SetShowHint(true);

    Panel2 = New<TPanel>(this);
    Panel2->SetName("Panel2");
    Panel2->SetParent(this);
    Panel2->SetBounds(0, 105, 273, 44);
    Panel2->SetCaption("");
    btnOK = New<TBitBtn>(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(Panel2);
    btnOK->SetBounds(56, 10, 75, 25);
    btnOK->SetCaption(GB("确定"));
    // The button sets the form's ModalResult, and that is what FormCloseQuery looks at to tell OK
    // from Cancel.
    btnOK->SetModalResult(mrOk);
    btnOK->OnClick = MakeEvent(this, &TQVConfirmDateForm::btnOKClick);
    btnCancel = New<TBitBtn>(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(Panel2);
    btnCancel->SetBounds(144, 10, 75, 25);
    btnCancel->SetCaption(GB("取消"));
    // Makes Escape act as this button.
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);

    // Replaces the handler the inherited Create assigned, so it must come after that call, and
    // FormKeyDown has to call the base version itself.
    OnKeyDown = MakeEvent(this, &TQVConfirmDateForm::FormKeyDown);
    OnCloseQuery = MakeEvent(this, &TQVConfirmDateForm::FormCloseQuery);
}

void TQVConfirmDateForm::Setup(const AnsiString& Mode, const AnsiString& DocDate, const AnsiString& Label)
{
    // Any mode but "1" takes DocDate. An empty DocDate leaves the edit empty; the blank template
    // appears with the first key.
    const TDateTime date = Mode == "1" ? Date() : YYYYMMDDToDate(DocDate);
    edDate01->SetText(DateToStrStyle(FDateKind, FDateSeparator, date));

    AnsiString confirm;
    GetLangMsg(LanguagePackage, "sConfirm", GB("审核"), true, confirm);
    // Pos answers 0 when the word is absent: "检验日期" gives "审核检验日期", while "再审核" already holds the
    // word and gives "审核日期".
    if (Label.Pos(confirm) == 0) {
        lbl01->SetCaption(confirm + Label);
    } else {
        AnsiString text;
        GetLangMsg(LanguagePackage, "sConfirmDate", GB("审核日期"), true, text);
        lbl01->SetCaption(text);
    }

    // Done after the caption is set, because the label's width depends on it; the button in turn
    // needs the edit's new place.
    edDate01->SetLeft(lbl01->Left() + lbl01->Width() + 5);
    edDate01->SetTop(lbl01->Top() - 3);
    btn01->SetLeft(edDate01->Left() + edDate01->Width() + 2);
    btn01->SetTop(edDate01->Top());

    AnsiString text;
    GetLangMsg(LanguagePackage, "btnOK", GB("确定"), true, text);
    btnOK->SetCaption(text);
    GetLangMsg(LanguagePackage, "btnCancel", GB("取消"), true, text);
    btnCancel->SetCaption(text);
}

AnsiString TQVConfirmDateForm::EditedDate() const
{
    return DateTextToYYYYMMDD(edDate01->Text(), FDateKind, FDateSeparator);
}

// ---------------------------------------------------------------------------
// Event handlers

void TQVConfirmDateForm::edDate01KeyPress(TObject*, char& Key)
{
    const char key = Key;
    // Every key but a digit typed without a separator works on the template.
    const bool haveSeparator = !FDateSeparator.IsEmpty();
    if (key >= '0' && key <= '9' && !haveSeparator)
        return;
    // The key is taken from the edit before any early return, so a key that changes nothing is not
    // inserted by the control either.
    Key = 0;
    const char separator = haveSeparator ? FDateSeparator[1] : '\0';

    AnsiString text = edDate01->Text();
    // Fills the local copy only; the edit itself stays empty if the key is then refused.
    if (Trim(text).IsEmpty())
        GetBlankDate(text);
    const int caret = edDate01->SelStart();
    const int length = text.Length();

    if (key == '$') {
        edDate01->SetText(DateToStrStyle(FDateKind, FDateSeparator, Date()));
        return;
    }
    // The characters are text[caret] left of the caret and text[caret + 1]
    // right of it; a key that would reach past either end of the template
    // changes nothing.
    int newCaret = -1;
    if (key == '\b') {
        if (caret < 1 || caret > length)
            return;
        // A separator stays and just the caret moves. With "2024/01/05" and the caret at 6, the
        // digit before it is blanked, giving "2024/ 1/05" and caret 5.
        if (text[caret] != separator)
            text[caret] = ' ';
        newCaret = caret - 1;
    } else if (key >= '0' && key <= '9') {
        if (caret < 0 || caret >= length)
            return;
        // Typing overwrites: caret 2 and '3' turn "2024/01/05" into "2034/01/05" with caret 3.
        if (text[caret + 1] != separator) {
            text[caret + 1] = key;
            newCaret = caret + 1;
        } else {
            // The digit would go behind the separator, so that position must exist. Caret 4 and
            // '1' give "2024/11/05" and caret 6; "12/" with caret 2 has no fourth character and
            // stays.
            if (caret + 2 > length)
                return;
            text[caret + 2] = key;
            newCaret = caret + 2;
        }
    } else {
        return;
    }
    edDate01->SetText(text);
    // Set after the text, since replacing the text moves the caret.
    edDate01->SetSelStart(newCaret);
}

void TQVConfirmDateForm::edDate01Exit(TObject*)
{
    // Leaving for Cancel needs no valid date.
    if (ActiveControl() == btnCancel)
        return;
    // An empty date may be left; FormCloseQuery catches it if the user goes on with OK.
    if (Stripped(edDate01->Text(), FDateSeparator).IsEmpty())
        return;
    const AnsiString date = EditedDate();
    if (date != "0" && IsValidYYYYMMDD(date))
        return;
    if (FBrokers)
        FBrokers->ShowCodedMessage("E", "000005");
    // A refused exit keeps the focus in the edit.
    Abort();
}

void TQVConfirmDateForm::btnOKClick(TObject*) { ConfirmDate = EditedDate(); }

void TQVConfirmDateForm::FormCloseQuery(TObject*, bool& CanClose)
{
    // Other results close without a check and leave ConfirmDate as it was.
    if (ModalResult() != mrOk)
        return;
    ConfirmDate = EditedDate();
    if (ConfirmDate == "0") {
        if (FBrokers)
            FBrokers->ShowCodedMessage("E", "000003", {Variant(lbl01->Caption())});
        // Outside the broker test, so the close is refused even when no message can be shown.
        CanClose = false;
    }
}

void TQVConfirmDateForm::FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift)
{
    // Matches by component name, here "edDate01", so a further edit with "Date" in its name is
    // covered as well.
    if (Key == VK_DELETE && ActiveControl() && ActiveControl()->Name().Pos("Date") > 0) {
        Key = 0;
        return;
    }
    TfrmQVDialog::FormKeyDown(Sender, Key, Shift);
}

void TQVConfirmDateForm::F2KeyDown(WORD& Key, TWinControl* Control)
{
    inherited::F2KeyDown(Key, Control);
    if (Control == edDate01)
        PickDate(edDate01);
}
