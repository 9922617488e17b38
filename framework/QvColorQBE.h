#pragma once
// TColorQBEForm: the colour filter dialog of a document form. It offers the
// conditions of the head grid's colour rule as check boxes (each in its own
// colours) and the switch that turns colour rules on or off for the user;
// the form then shows only the documents of the chosen conditions.
//
//   TColorQBEForm* dlg = CreateColorQBEForm(form, conditions);   // owned by the form
//   if (dlg->Execute(form->FColorManage, conditions) && !dlg->IsColorManage()) ...

#include "framework/QVForm.h"

class TBitBtn;
class TBitCheckBox;
class TBrokers;
class TColorConditions;
class TPanel;
class TScrollBox;

class TColorQBEForm : public TQVForm {
    KW_CLASS(TColorQBEForm, TQVForm)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Shows the dialog with the switch at Enabled and the boxes at the
    // conditions' Checked; on OK the conditions take the boxes' states.
    bool Execute(bool Enabled, TColorConditions* Conditions);
    // The state of the switch.
    bool IsColorManage() const;

    // Event handlers
    void chkColorManageClick(TObject* Sender);
    void BBOKClick(TObject* Sender);

    // Components
    TPanel* pnlHead = nullptr;
    TBitCheckBox* chkColorManage = nullptr;
    TPanel* pnlMain = nullptr;
    TScrollBox* boxMain = nullptr;
    TPanel* pnlFoot = nullptr;
    TBitBtn* BBOK = nullptr;
    TBitBtn* BBCancel = nullptr;

    // The dialog's own copy of the conditions, owned.
    TColorConditions* FConditions = nullptr;
    // The switch as Execute found it.
    bool FInitialColorManage = false;

private:
    // The owner form's server gateway, or nullptr.
    TBrokers* OwnerBrokers() const;
};

// The dialog for the conditions: one check box per condition, captioned
// with its message and shown in its colours.
TColorQBEForm* CreateColorQBEForm(TComponent* Owner, TColorConditions* Conditions);
