#pragma once
// TfrmDocuCondition: the name dialog of a saved query scheme of the query
// dialog TQBEForm, its owner.

#include "framework/QVForm.h"

class TBitBtn;
class TEdit;
class TLabel;
class TQBEForm;

// The name dialog of a scheme. It asks before it replaces a scheme of the
// same name (Replace then True).
class TfrmDocuCondition : public TQVForm {
    KW_CLASS(TfrmDocuCondition, TQVForm)
public:
    void Create(TComponent* owner) override;
    void btnOkClick(TObject* Sender);
    // Enter moves on to the next control (and from the last to the first).
    void FormKeyPress(TObject* Sender, char& Key);

    TLabel* lblCondition = nullptr;
    TEdit* edConName = nullptr;
    TBitBtn* btnOk = nullptr;
    TBitBtn* btnCancel = nullptr;
    bool Replace = false;
};

// [name as typed, replace] when confirmed, [""] when cancelled.
Variant ShowDocuConditionDialog(TQBEForm* Owner);
