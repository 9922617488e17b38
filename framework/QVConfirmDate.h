#pragma once
// TQVConfirmDateForm: the confirm-date dialog of a document form's confirm
// command. The user keys a date into an edit that always holds the full
// template of the dialog's date layout (digits over blanks, the separators
// skipped) or picks it with F2 or the button; the dialog answers it as
// YYYYMMDD.
//
//   TQVConfirmDateForm* dlg = New<TQVConfirmDateForm>(documentForm);   // kept for later uses
//   dlg->Setup(sys025, cdsMain->FieldByName("TA004")->AsString(), field->DisplayLabel());
//   if (dlg->ShowModal() == mrOk)
//       date = dlg->ConfirmDate;

#include "framework/QVDialogCF.h"

class TBitBtn;
class TEdit;
class TF2Button;
class TLabel;
class TPanel;

class TQVConfirmDateForm : public TfrmQVDialog {
    KW_CLASS(TQVConfirmDateForm, TfrmQVDialog)
public:
    void Create(TComponent* owner) override;

    // Mode "1": the edit starts on today, else on DocDate (YYYYMMDD). The
    // label reads "审核" followed by Label, or "审核日期" when Label already
    // holds the first word (both texts from the dialog's language file).
    void Setup(const AnsiString& Mode, const AnsiString& DocDate, const AnsiString& Label);

    // Event handlers
    void edDate01KeyPress(TObject* Sender, char& Key);
    void edDate01Exit(TObject* Sender);
    void btnOKClick(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    // Delete is dropped in a date edit (it would break the template).
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

    // F2 on the date edit is the date picker.
    void F2KeyDown(WORD& Key, TWinControl* Control) override;

    // The edit's text as YYYYMMDD, "0" when it holds no valid date.
    AnsiString EditedDate() const;

    // Published components
    TPanel* Panel1 = nullptr;
    TLabel* lbl01 = nullptr;
    TEdit* edDate01 = nullptr;
    TF2Button* btn01 = nullptr;
    TPanel* Panel2 = nullptr;
    TBitBtn* btnOK = nullptr;
    TBitBtn* btnCancel = nullptr;

    // Fields
    // The chosen date as YYYYMMDD, "0" when the edit holds no valid date.
    AnsiString ConfirmDate;
};
