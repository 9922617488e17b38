#include "framework/DoubleCF.h"

#include "framework/KnlBase.h"
#include "framework/KnlDouble.h"
#include "framework/QVConfirmDate.h"
#include "framework/knlRadical.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/stdctrls/ExtCtrls.h"

namespace {

// The stamps are drawn when they are loaded: a ring in the stamp's colour
// with the word in it, as the printed stamps look.
void DrawStamp(TBitmap* b, TColor colour)
{
    b->SetSize(49, 48);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, 49, 48));
    c->Pen()->SetColor(colour);
    c->Pen()->SetWidth(3);
    c->Brush()->SetStyle(bsClear);
    c->Ellipse(2, 2, 47, 46);
}

const TResourceRegistration kStampResources([] {
    for (const char* suffix : {"", "_ENG"}) {
        RegisterBitmapResource(AnsiString("CONFIRM") + suffix, [](TBitmap* b) { DrawStamp(b, clRed); });
        RegisterBitmapResource(AnsiString("INVALID") + suffix, [](TBitmap* b) { DrawStamp(b, clGray); });
        RegisterBitmapResource(AnsiString("NOGOOD") + suffix, [](TBitmap* b) { DrawStamp(b, clBlue); });
    }
});

} // namespace

// ---------------------------------------------------------------------------
// Creation

void TfrmDouble::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetCaption("frmDouble");
    BuildDoubleLayout();
    OnCreate = MakeEvent(this, &TfrmDouble::FormCreate);
    OnShow = MakeEvent(this, &TfrmDouble::FormShow);
    OnDestroy = MakeEvent(this, &TfrmDouble::FormDestroy);
    OnKeyDown = MakeEvent(this, &TfrmDouble::FormKeyDown);
    OnKeyPress = MakeEvent(this, &TfrmDouble::FormKeyPress);
}

void TfrmDouble::Destroy() { inherited::Destroy(); }

TMenuItem* TfrmDouble::AddDoubleItem(TMenuItem* parent, const char* name, const char* caption, TShortCut shortCut,
    void (TfrmDouble::*click)(TObject*))
{
    auto* item = New<TMenuItem>(this);
    item->SetName(name);
    item->SetCaption(GB(caption));
    item->SetShortCut(shortCut);
    if (click)
        item->OnClick = MakeEvent(this, click);
    parent->Add(item);
    return item;
}

void TfrmDouble::BuildDoubleLayout()
{
    Status->Panels()->Items(0)->SetText(GB("浏览"));
    Status->Panels()->Items(0)->SetWidth(40);
    Status->Panels()->Items(1)->SetWidth(280);
    Status->Panels()->Items(2)->SetText(GB("单据笔数"));
    Status->Panels()->Items(2)->SetWidth(60);
    Status->Panels()->Items(3)->SetText("0/0");
    Status->Panels()->Items(3)->SetWidth(50);
    Status->Panels()->Items(4)->SetWidth(60);

    DropDownPopupMenu = New<TPopupMenu>(this);
    DropDownPopupMenu->SetName("DropDownPopupMenu");
    QVPager = AddDoubleItem(DropDownPopupMenu->Items(), "QVPager", "消息中心", scNone, &TfrmDouble::QVPagerClick);
    Attach = AddDoubleItem(DropDownPopupMenu->Items(), "Attach", "附件", scNone, &TfrmDouble::AttachClick);
    Attach->SetVisible(false);
    mnuCopy = AddDoubleItem(DropDownPopupMenu->Items(), "mnuCopy", "复制单据", scNone, &TfrmDouble::mnuCopyClick);

    popMarlith = New<TPopupMenu>(this);
    popMarlith->SetName("popMarlith");
    TMenuItem* m = popMarlith->Items();
    miGoConfirm = AddDoubleItem(m, "miGoConfirm", "送签-审核", scNone, nullptr);
    miGoUnConfirm = AddDoubleItem(m, "miGoUnConfirm", "送签-取消审核", scNone, nullptr);
    miGoInvalid = AddDoubleItem(m, "miGoInvalid", "送签-作废", scNone, nullptr);
    AddDoubleItem(m, "", "-", scNone, nullptr);
    miViewMarlith = AddDoubleItem(m, "miViewMarlith", "查看Marlith签核状况", scNone, nullptr);
    AddDoubleItem(m, "", "-", scNone, nullptr);
    mConfirmErp = AddDoubleItem(m, "mConfirmErp", "审核'已核准'单据", scNone, nullptr);
    mUpdateConfirm = AddDoubleItem(m, "mUpdateConfirm", "修改'已核准'单据", scNone, nullptr);

    auto button = [this](const char* name, const char* hint, int image, void (TfrmDouble::*click)(TObject*)) {
        auto* b = New<TToolButton>(this);
        b->SetName(name);
        b->SetParent(ToolBar1);
        b->SetHint(GB(hint));
        b->SetImageIndex(image);
        if (click)
            b->OnClick = MakeEvent(this, click);
        return b;
    };
    btnConfirm = button("btnConfirm", "审核", 12, &TfrmDouble::miConfirmClick);
    btnUnConfirm = button("btnUnConfirm", "撤销审核", 13, &TfrmDouble::miUnConfirmClick);
    btnInvalid = button("btnInvalid", "作废", 14, &TfrmDouble::miInvalidClick);
    btnFlow = button("btnFlow", "", 15, nullptr);
    btnFlow->SetStyle(tbsDropDown);
    btnFlow->SetDropdownMenu(DropDownPopupMenu);
    btnAttach = button("btnAttach", "附件", 16, &TfrmDouble::btnAttachClick);
    btnSepMarlith = button("btnSepMarlith", "", -1, nullptr);
    btnSepMarlith->SetStyle(tbsSeparator);
    btnMarlith = button("btnMarlith", "", 18, &TfrmDouble::MarlithClick);
    btnMarlith->SetStyle(tbsDropDown);
    btnMarlith->SetDropdownMenu(popMarlith);
    btnReFresh->OnClick = MakeEvent(this, &TfrmDouble::btnReFreshClick);
    ArrangeToolButtons(ToolBar1);

    miConfirm = AddDoubleItem(MenuItem11, "miConfirm", "单据审核", scNone, &TfrmDouble::miConfirmClick);
    miConfirm->SetImageIndex(12);
    miUnConfirm = AddDoubleItem(MenuItem11, "miUnConfirm", "撤销审核", scNone, &TfrmDouble::miUnConfirmClick);
    miUnConfirm->SetImageIndex(13);
    miInvalid = AddDoubleItem(MenuItem11, "miInvalid", "单据作废", scNone, &TfrmDouble::miInvalidClick);
    miInvalid->SetImageIndex(14);
    miBodyToExcel = AddDoubleItem(miExport, "miBodyToExcel", "单身资料转Excel（含格式）", ShortCut(VK_F3, {ssCtrl}),
        &TfrmDouble::miBodyToExcelClick);
    miBodyToExcel->SetVisible(false);
    miBodyToExcel2 = AddDoubleItem(miExport, "miBodyToExcel2", "单身资料转Excel（不含格式）",
        ShortCut(VK_F4, {ssCtrl}), &TfrmDouble::miBodyToExcel2Click);
    miBodyToExcel2->SetVisible(false);
    miBBConfirm = AddDoubleItem(P1, "miBBConfirm", "整批审核", scNone, &TfrmDouble::miBBConfirmClick);
    miBBCancelConfirm =
        AddDoubleItem(P1, "miBBCancelConfirm", "整批撤销审核", scNone, &TfrmDouble::miBBCancelConfirmClick);
    miBBSelectAll->OnClick = MakeEvent(this, &TfrmDouble::miBBSelectAllClick);

    sprBody = New<TSplitter>(this);
    sprBody->SetName("sprBody");
    sprBody->SetParent(this);
    sprBody->SetAlign(alTop);
    sprBody->SetHeight(1);

    pgBody = New<TPageControl>(this);
    pgBody->SetName("pgBody");
    pgBody->SetParent(this);
    pgBody->SetAlign(alClient);
    pgBody->SetTabHeight(20);
    pgBody->SetTabWidth(80);
    pgBody->SetTabStop(false);
    pgBody->OnEnter = MakeEvent(this, &TfrmDouble::pgBodyEnter);
    tbsBody1 = New<TTabSheet>(this);
    tbsBody1->SetName("tbsBody1");
    tbsBody1->SetPageControl(pgBody);
    tbsBody1->SetTabVisible(false);

    gdBody1 = New<TFDBGrid>(this);
    gdBody1->SetName("gdBody1");
    gdBody1->SetParent(tbsBody1);
    gdBody1->SetAlign(alClient);
    gdBody1->SetColor(TColor(0x00ECFFFB));
    gdBody1->SetTitleButtons(true);
    gdBody1->SetKeyOptions({dgEnterToTab});
    gdBody1->SetOptions(gdBody1->Options() << dgEditing << dgTitles << dgIndicator << dgColumnResize << dgColLines
        << dgRowLines << dgTabs << dgAlwaysShowSelection << dgConfirmDelete << dgCancelOnExit);
    gdBody1->OnEnter = MakeEvent(this, &TfrmDouble::gdBody1Enter);
    gdBody1->OnExit = MakeEvent(this, &TfrmDouble::gdBody1Exit);
    gdBody1->OnKeyDown = MakeEvent(this, &TfrmDouble::gdBody1KeyDown);
    gdBody1->OnDblClick = MakeEvent(this, &TfrmDouble::gdBody1DblClick);
    gdBody1->OnColEnter = MakeEvent(this, &TfrmDouble::gdBody1ColEnter);
    gdBody1->OnTitleButtonClick = MakeEvent(this, &TfrmDouble::gdBody1TitleButtonClick);
    gdBody1->OnCalcTitleImage = MakeEvent(this, &TfrmDouble::gdBody1CalcTitleImage);
    gdBody1->OnCalcTitleAttributes = MakeEvent(this, &TfrmDouble::gdBody1CalcTitleAttributes);
    gdBody1->OnCalcCellColors = MakeEvent(this, &TfrmDouble::gdBody1CalcCellColors);

    pnlFoot = New<TPanel>(this);
    pnlFoot->SetName("pnlFoot");
    pnlFoot->SetParent(this);
    pnlFoot->SetAlign(alBottom);
    pnlFoot->SetHeight(25);
    pnlFoot->SetVisible(false);

    ImgConfirm = New<TImage>(this);
    ImgConfirm->SetName("ImgConfirm");
    ImgConfirm->SetParent(tbsHead1);
    ImgConfirm->SetBounds(0, 0, 49, 48);
    ImgConfirm->SetTransparent(true);

    pgHead->OnResize = MakeEvent(this, &TfrmDouble::pgHeadResize);
    pnlHead->OnResize = MakeEvent(this, &TfrmDouble::pnlHeadResize);
    gdHead->OnDblClick = MakeEvent(this, &TfrmDouble::gdHeadDblClick);
}

void TfrmDouble::FormCreate(TObject* Sender)
{
    FAutoConfirmAfterSave = 2;
    FSignOffDocTypes = New<TStringList>();
    FSignOffRows = New<TStringList>();
    TfrmSingle::FormCreate(Sender);
    FHeadPageHeight = pgHead->Height();
    const bool english = UICodePage() == "437";
    auto load = [english](const char* name) {
        TBitmap* b = New<TBitmap>();
        b->LoadFromResourceName(HInstance, AnsiString(name) + (english ? "_ENG" : ""));
        return b;
    };
    FStampConfirm = load("CONFIRM");
    FStampInvalid = load("INVALID");
    FStampNoGood = load("NOGOOD");
    FClosingDateCheck = false;
    FCopyUDFGroup = "F01";
}

void TfrmDouble::FormDestroy(TObject* Sender)
{
    TfrmSingle::FormDestroy(Sender);
    for (TBitmap** stamp : {&FStampConfirm, &FStampInvalid, &FStampNoGood})
        if (*stamp) {
            (*stamp)->Free();
            *stamp = nullptr;
        }
    for (TStringList** list : {&FSignOffDocTypes, &FSignOffRows})
        if (*list) {
            (*list)->Free();
            *list = nullptr;
        }
}

// ---------------------------------------------------------------------------
// Descendants' settings

void TfrmDouble::SetConfirmField(const AnsiString& FieldName)
{
    if (FieldName == FConfirmFieldName)
        return;
    FConfirmFieldName = FieldName;
    TdmDouble* dm = DoubleModule();
    FConfirmField = dm ? dm->cdsMain->FindField(FieldName) : nullptr;
}

void TfrmDouble::SetBodyConfirmField(const AnsiString& FieldName)
{
    if (FieldName != FBodyConfirmFieldName)
        FBodyConfirmFieldName = FieldName;
}

void TfrmDouble::SetConfirmDateField(const AnsiString& FieldName)
{
    if (FieldName != FConfirmDateFieldName)
        FConfirmDateFieldName = FieldName;
}

void TfrmDouble::SetSignOffStatusField(const AnsiString& FieldName)
{
    if (FieldName == FSignOffStatusFieldName)
        return;
    FSignOffStatusFieldName = FieldName;
    TdmDouble* dm = DoubleModule();
    FSignOffStatusField = dm ? dm->cdsMain->FindField(FieldName) : nullptr;
}
