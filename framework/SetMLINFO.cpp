/*
 * Builds and runs a small modal dialog that asks for an urgency and a contact person. Create lays
 * out the controls, FormShow sets the starting values at each showing, and F2KeyDown opens the
 * user lookup for the contact edit. Closing goes through FormCloseQuery, which refuses an OK until
 * the contact passes both checks and then packs the answer into Info. A caller should therefore
 * read Info only after ShowModal has returned mrOk.
 */
#include "framework/SetMLINFO.h"

#include "controls/F2Button.h"
#include "host/Brokers.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

void TfrmSetMLINFO::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmSetMLINFO");
    SetCaption(GB("传送表单信息"));
    SetBorderIcons({});
    SetClientWidth(260);
    SetClientHeight(130);

    Panel1 = New<TPanel>(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetBounds(0, 0, 260, 85);
    Panel1->SetCaption("");
    lbl01 = New<TLabel>(this);
    lbl01->SetName("lbl01");
    lbl01->SetParent(Panel1);
    lbl01->SetBounds(20, 17, 60, 13);
    lbl01->SetCaption(GB("急件"));
    cbo01 = New<TComboBox>(this);
    cbo01->SetName("cbo01");
    cbo01->SetParent(Panel1);
    cbo01->SetBounds(90, 13, 120, 21);
    cbo01->SetStyle(csDropDownList);
    for (const char* item : {"1.一般", "2.急件", " "})
        cbo01->Items()->Add(GB(item));
    lbl01->SetFocusControl(cbo01);
    lbl02 = New<TLabel>(this);
    lbl02->SetName("lbl02");
    lbl02->SetParent(Panel1);
    lbl02->SetBounds(20, 50, 60, 13);
    lbl02->SetCaption(GB("表单关系人"));
    ed02 = New<TEdit>(this);
    ed02->SetName("ed02");
    ed02->SetParent(Panel1);
    ed02->SetBounds(90, 46, 100, 21);
    ed02->SetMaxLength(10);
    ed02->SetHint(GB("[F2]人员信息查询"));
    ed02->SetShowHint(true);
    lbl02->SetFocusControl(ed02);
    F2Button1 = New<TF2Button>(this);
    F2Button1->SetName("F2Button1");
    F2Button1->SetParent(Panel1);
    F2Button1->SetF2Control(ed02);
    F2Button1->SetHint(GB("人员信息查询"));
    F2Button1->SetShowHint(true);

    btnOK = New<TBitBtn>(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(this);
    btnOK->SetBounds(45, 95, 75, 25);
    btnOK->SetCaption(GB("审核"));
    btnOK->SetDefault(true);
    btnOK->SetModalResult(mrOk);
    btnCancel = New<TBitBtn>(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetBounds(140, 95, 75, 25);
    btnCancel->SetCaption(GB("取消"));
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);

    OnShow = MakeEvent(this, &TfrmSetMLINFO::FormShow);
    OnCloseQuery = MakeEvent(this, &TfrmSetMLINFO::FormCloseQuery);
}

void TfrmSetMLINFO::FormShow(TObject* Sender)
{
    TfrmQVDialog::FormShow(Sender);
    // Runs at every showing, so a reused dialog forgets its last answers: the first urgency is
    // selected again and the contact falls back to the signed-in user, or to blank without a
    // broker.
    cbo01->SetItemIndex(0);
    ed02->SetText(FBrokers ? FBrokers->UserID : AnsiString());
}

void TfrmSetMLINFO::F2KeyDown(WORD& Key, TWinControl* Control)
{
    TfrmQVDialog::F2KeyDown(Key, Control);
    if (Control == ed02)
        OpenLookupWindow(ed02, "QVZMA", VarArrayOf({ed02->Text()}), "01");
}

void TfrmSetMLINFO::FormCloseQuery(TObject*, bool& CanClose)
{
    // Any other way of closing skips the checks and leaves Info as it was, possibly from an
    // earlier OK.
    if (ModalResult() != mrOk)
        return;
    if (Trim(ed02->Text()).IsEmpty()) {
        if (FBrokers)
            FBrokers->ShowCodedMessage("E", "000003", {Variant(lbl02->Caption())});
        CanClose = false;
        if (ed02->CanFocus())
            ed02->SetFocus();
        return;
    }
    // Reached only with a non-blank contact, tested against the same QVZMA / 01 lookup that F2
    // opens. A refusal keeps the dialog open with the cursor in the edit.
    if (!CheckCode({ed02}, "E", Variant(), "QVZMA", "01")) {
        CanClose = false;
        if (ed02->CanFocus())
            ed02->SetFocus();
        return;
    }
    // The second urgency (index 1) with " U01 " typed gives [2, "U01"].
    Info = VarArrayOf({cbo01->ItemIndex() + 1, Trim(ed02->Text())});
}
