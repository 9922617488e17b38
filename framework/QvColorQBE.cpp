/*
 * Builds and runs a dialog with a switch and one check box per colour condition.
 * CreateColorQBEForm names the boxes chkColor0, chkColor1 and so on, and that index is what ties a
 * box to its condition afterwards, so Execute expects the conditions in the same order. The dialog
 * works on its own copy: OK moves the boxes' states into the copy, and Execute then hands the copy
 * to the caller. After Cancel the caller's conditions are as before.
 */
#include "framework/QvColorQBE.h"

#include "framework/OptionsCF.h"
#include "framework/libColormanage.h"

#include "controls/BtChkBox.h"

#include "host/Brokers.h"
#include "host/HostedForm.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/ScrollBox.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace {

// Gives nullptr when there is no box of that index, for instance when Execute receives more
// conditions than the dialog was created with. The callers test for it, and such a condition keeps
// its Checked value.
TCheckBox* ConditionBox(TColorQBEForm* dlg, int index)
{
    return dynamic_cast<TCheckBox*>(dlg->FindComponent("chkColor" + IntToStr(index)));
}

} // namespace

void TColorQBEForm::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("ColorQBEForm");
    SetCaption(GB("颜色筛选"));
    SetClientWidth(300);
    SetClientHeight(260);
    SetPosition(poOwnerFormCenter);
    SetBorderStyle(bsDialog);

    pnlHead = New<TPanel>(this);
    pnlHead->SetName("pnlHead");
    pnlHead->SetParent(this);
    pnlHead->SetAlign(alTop);
    pnlHead->SetHeight(30);
    pnlHead->SetCaption("");
    pnlHead->SetVisible(false);
    chkColorManage = New<TBitCheckBox>(this);
    chkColorManage->SetName("chkColorManage");
    chkColorManage->SetParent(pnlHead);
    chkColorManage->SetBounds(12, 6, 200, 18);
    chkColorManage->SetCaption(GB("启用颜色管理"));
    chkColorManage->OnClick = MakeEvent(this, &TColorQBEForm::chkColorManageClick);

    pnlFoot = New<TPanel>(this);
    pnlFoot->SetName("pnlFoot");
    pnlFoot->SetParent(this);
    pnlFoot->SetAlign(alBottom);
    pnlFoot->SetHeight(40);
    pnlFoot->SetCaption("");
    BBOK = New<TBitBtn>(this);
    BBOK->SetName("BBOK");
    BBOK->SetParent(pnlFoot);
    BBOK->SetBounds(120, 8, 80, 25);
    BBOK->SetCaption(GB("确定(&O)"));
    BBOK->SetDefault(true);
    // OK has no modal result of its own, because BBOKClick must first take over the boxes' states
    // and then close the dialog.
    BBOK->OnClick = MakeEvent(this, &TColorQBEForm::BBOKClick);
    BBCancel = New<TBitBtn>(this);
    BBCancel->SetName("BBCancel");
    BBCancel->SetParent(pnlFoot);
    BBCancel->SetBounds(208, 8, 80, 25);
    BBCancel->SetCaption(GB("取消(&C)"));
    BBCancel->SetCancel(true);
    BBCancel->SetModalResult(mrCancel);

    pnlMain = New<TPanel>(this);
    pnlMain->SetName("pnlMain");
    pnlMain->SetParent(this);
    pnlMain->SetAlign(alClient);
    pnlMain->SetCaption("");
    boxMain = New<TScrollBox>(this);
    boxMain->SetName("boxMain");
    boxMain->SetParent(pnlMain);
    boxMain->SetAlign(alClient);

    chkColorManage->SetChecked(ReadUserOption(OwnerBrokers(), uoColorManage));
    FConditions = New<TColorConditions>();
}

void TColorQBEForm::Destroy()
{
    // The copy is made last in Create, hence the test. The pointer is cleared so that the
    // inherited part cannot reach a freed object.
    if (FConditions)
        FConditions->Free();
    FConditions = nullptr;
    inherited::Destroy();
}

TBrokers* TColorQBEForm::OwnerBrokers() const
{
    auto* form = dynamic_cast<THostedForm*>(Owner());
    return form ? form->Brokers : nullptr;
}

TColorQBEForm* CreateColorQBEForm(TComponent* Owner, TColorConditions* Conditions)
{
    auto* dlg = New<TColorQBEForm>(Owner);
    dlg->FConditions->Assign(Conditions);
    for (int i = 0; i < dlg->FConditions->Count(); ++i) {
        TColorCondition* c = dlg->FConditions->Items(i);
        auto* box = New<TCheckBox>(dlg);
        box->SetName("chkColor" + IntToStr(i));
        box->SetParent(dlg->boxMain);
        box->SetCaption(c->Msg);
        box->SetLeft(20);
        // Rows are 20 pixels apart: box 0 sits at 5, box 3 at 65. The width adds three digits and
        // 4 pixels to the text as room for the check square.
        box->SetTop(20 * i + 5);
        box->SetWidth(dlg->Canvas()->TextWidth(c->Msg) + 3 * dlg->Canvas()->TextWidth("0") + 4);
        // A colour that does not read leaves the box in its own.
        try {
            // An empty colour is skipped. Both colours share one try block, so a background that
            // does not read also leaves the text colour unset.
            if (!c->BkColor.IsEmpty())
                box->SetColor(StrToInt(c->BkColor));
            if (!c->ColorX.IsEmpty())
                box->Font()->SetColor(StrToInt(c->ColorX));
        } catch (const EConvertError&) {
        }
    }
    return dlg;
}

bool TColorQBEForm::Execute(bool Enabled, TColorConditions* Conditions)
{
    // The switch comes before the boxes: its click handler clears them when it is off, and the
    // conditions' own states, set in the loop below, must have the last word.
    chkColorManage->SetChecked(Enabled);
    FInitialColorManage = Enabled;
    boxMain->SetEnabled(chkColorManage->Checked());
    FConditions->Assign(Conditions);
    for (int i = 0; i < FConditions->Count(); ++i)
        if (TCheckBox* box = ConditionBox(this, i))
            box->SetChecked(FConditions->Items(i)->Checked);
    // Converting only now includes the check boxes, which are created after Create has run.
    ConvertCodePage();
    if (ShowModal() != mrOk)
        return false;
    Conditions->Assign(FConditions);
    return true;
}

bool TColorQBEForm::IsColorManage() const { return chkColorManage->Checked(); }

// Turning the switch off clears the boxes, and turning it on again does not bring the checks back.
// The copied conditions do not change until OK.
void TColorQBEForm::chkColorManageClick(TObject*)
{
    boxMain->SetEnabled(chkColorManage->Checked());
    if (!chkColorManage->Checked())
        for (int i = 0; i < FConditions->Count(); ++i)
            if (TCheckBox* box = ConditionBox(this, i))
                box->SetChecked(false);
}

void TColorQBEForm::BBOKClick(TObject*)
{
    for (int i = 0; i < FConditions->Count(); ++i)
        if (TCheckBox* box = ConditionBox(this, i))
            FConditions->Items(i)->Checked = box->Checked();
    if (chkColorManage->Checked() != FInitialColorManage)
        // The switch holds for every program; a failure to store it only
        // means it is asked again next time.
        SetUserDefine(OwnerBrokers(), UserOptionsAllPrograms, "InputSettings003/IsColorManage",
            chkColorManage->Checked() ? "True" : "False");
    SetModalResult(mrOk);
}
