#pragma once
// TfrmSetMLINFO: what a document sent for sign-off carries besides its
// data: the urgency and the contact person (a user the validator knows).
//
//   TOwned<TfrmSetMLINFO> dlg = MakeOwned<TfrmSetMLINFO>(form);
//   if (dlg->ShowModal() == mrOk) info = dlg->Info;   // [urgency 1..3, user id]

#include "framework/QVDialogCF.h"

class TBitBtn;
class TComboBox;
class TEdit;
class TF2Button;
class TLabel;
class TPanel;

class TfrmSetMLINFO : public TfrmQVDialog {
    KW_CLASS(TfrmSetMLINFO, TfrmQVDialog)
public:
    void Create(TComponent* owner) override;

    // Event handlers
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);

    // F2 in the contact edit looks up users.
    void F2KeyDown(WORD& Key, TWinControl* Control) override;

    TPanel* Panel1 = nullptr;
    TLabel* lbl01 = nullptr;
    TComboBox* cbo01 = nullptr;
    TLabel* lbl02 = nullptr;
    TEdit* ed02 = nullptr;
    TF2Button* F2Button1 = nullptr;
    TBitBtn* btnOK = nullptr;
    TBitBtn* btnCancel = nullptr;

    // [urgency item index + 1, contact person] after closing with OK.
    Variant Info;
};
