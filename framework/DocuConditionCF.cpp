/*
 * Asks for the name under which a query scheme is saved and hands the answer back as a Variant
 * array. ShowDocuConditionDialog builds the form, runs it modally and reads its fields afterwards.
 * Only btnOkClick sets mrOk, after the name has passed the blank check and, where the name exists,
 * the user has agreed to replace it. Replace carries that agreement from the click handler to the
 * returned array.
 */
#include "framework/DocuConditionCF.h"

#include "framework/QvQBE.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/StdCtrls.h"

void TfrmDocuCondition::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmDocuCondition");
    SetBorderStyle(bsDialog);
    // Without the preview, Enter typed in the edit would not reach FormKeyPress first.
    SetKeyPreview(true);
    SetClientWidth(260);
    SetClientHeight(90);
    if (auto* f = dynamic_cast<TCustomForm*>(owner))
        SetCaption(f->Caption());
    lblCondition = New<TLabel>(this);
    lblCondition->SetName("lblCondition");
    lblCondition->SetParent(this);
    lblCondition->SetBounds(8, 12, 50, 17);
    lblCondition->SetCaption(GB("方案名"));
    edConName = New<TEdit>(this);
    edConName->SetName("edConName");
    edConName->SetParent(this);
    edConName->SetBounds(60, 8, 190, 21);
    edConName->SetMaxLength(20);
    btnOk = New<TBitBtn>(this);
    btnOk->SetName("btnOk");
    btnOk->SetParent(this);
    btnOk->SetBounds(90, 50, 75, 26);
    btnOk->SetCaption(GB("确定"));
    btnOk->SetHint(GB("确定"));
    btnOk->SetDefault(true);
    btnOk->OnClick = MakeEvent(this, &TfrmDocuCondition::btnOkClick);
    btnCancel = New<TBitBtn>(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetBounds(175, 50, 75, 26);
    btnCancel->SetCaption(GB("取消"));
    btnCancel->SetHint(GB("取消"));
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    lblCondition->SetFocusControl(edConName);
    edConName->SetColor(static_cast<TColor>(0xAFFFFF));
    OnKeyPress = MakeEvent(this, &TfrmDocuCondition::FormKeyPress);
    // The dialog's own texts in the interface code page.
    QvConverter->ConvertFormByList(this, VarArrayOf({}), true);
    Replace = false;
}

void TfrmDocuCondition::FormKeyPress(TObject*, char& Key)
{
    if (Key != '\r')
        return;
    // Zeroing the key swallows the Enter, so the focused control does not handle it as well.
    Key = 0;
    Perform(WM_NEXTDLGCTL, 0, 0);
}

void TfrmDocuCondition::btnOkClick(TObject*)
{
    AnsiString text;
    if (Trim(edConName->Text()).IsEmpty()) {
        GetLangMsg("TfrmDocuCondition", "sProjNameEmpty", GB("方案名不可空白!"), true, text);
        MessageDlg(text, mtError, {mbOK});
        edConName->SetFocus();
        return;
    }
    // An owner of another class gives null here, and the name is then accepted without the lookup.
    // The text is passed untrimmed, just as it is returned.
    auto* qbe = dynamic_cast<TQBEForm*>(Owner());
    if (qbe && qbe->SchemeExists(edConName->Text())) {
        GetLangMsg("TfrmDocuCondition", "sReplaceProj", GB("此方案名已存在！是否将原来的方案替换为此方案?"), true, text);
        if (MessageDlg(text, mtConfirmation, {mbOK, mbCancel}) != mrOk) {
            edConName->SetFocus();
            return;
        }
        Replace = true;
    }
    SetModalResult(mrOk);
}

Variant ShowDocuConditionDialog(TQBEForm* Owner)
{
    auto* dlg = New<TfrmDocuCondition>(Owner);
    // The returned array is built before this guard runs, so the edit's text is read while the
    // dialog still exists.
    TScopeExit freeDialog([dlg] { dlg->Free(); });
    if (dlg->ShowModal() != mrOk)
        return VarArrayOf({AnsiString()});
    return VarArrayOf({dlg->edConName->Text(), dlg->Replace});
}

