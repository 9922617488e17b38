// The master-detail form: its creation and layout, the descendants'
// settings, start-up, the pages and the status bar, the form's state and
// commands and its menus. The keys, the body grid, saving, sign-off, the
// message centre, copying, confirming, exporting, colours and user-defined
// fields have files of their own.

#include "framework/DoubleCF.h"

#include "framework/KnlBase.h"
#include "framework/KnlDouble.h"
#include "framework/QVConfirmDate.h"
#include "framework/QvQBE.h"
#include "framework/knlRadical.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"
#include "host/MT_Doc.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/stdctrls/ExtCtrls.h"

namespace {

// The stamps are drawn when they are loaded: a ring in the stamp's colour
// with the word in it, as the printed stamps look, the word drawn by the
// canvas in bold type of the stamp's colour.
void DrawStamp(TBitmap* b, TColor colour, const AnsiString& word)
{
    // The bitmap has the same 49 by 48 size as ImgConfirm in BuildDoubleLayout, so a stamp fills
    // the image without scaling. The ring is inset by 2 pixels because its pen is 3 wide and would
    // otherwise be cut off at the edge.
    b->SetSize(49, 48);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, 49, 48));
    c->Pen()->SetColor(colour);
    c->Pen()->SetWidth(3);
    // The white background has to be painted before the brush is cleared. With the clear brush the
    // ellipse leaves its inside alone and the word gets no filled box behind it.
    c->Brush()->SetStyle(bsClear);
    c->Ellipse(2, 2, 47, 46);
    c->Font()->SetName(GB("宋体"));
    c->Font()->SetSize(9);
    c->Font()->SetStyle(TFontStyles{fsBold});
    c->Font()->SetColor(colour);
    TRect inside(5, 5, 44, 43);
    c->DrawText(word, inside, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

// Registers two bitmaps for each stamp, the plain name with the Chinese word and the name plus
// "_ENG" with the English one. FormCreate builds the same names when it loads them, so a renamed
// stamp must be changed in both places.
const TResourceRegistration kStampResources([] {
    struct Stamp {
        const char* name;
        TColor colour;
        const char* word;
        const char* english;
    };
    static const Stamp stamps[] = {
        {"CONFIRM", clRed, "已审核", "OK"}, {"INVALID", clGray, "作废", "VOID"}, {"NOGOOD", clBlue, "不良", "NG"}};
    for (const Stamp& s : stamps) {
        // The stamp is captured by value, so each drawing routine carries its own colour and word.
        // The Chinese word goes through GB() while the English one below is plain ASCII and needs
        // no conversion.
        RegisterBitmapResource(AnsiString(s.name), [s](TBitmap* b) { DrawStamp(b, s.colour, GB(s.word)); });
        RegisterBitmapResource(
            AnsiString(s.name) + "_ENG", [s](TBitmap* b) { DrawStamp(b, s.colour, AnsiString(s.english)); });
    }
});

} // namespace

// ---------------------------------------------------------------------------
// Creation

void TfrmDouble::Create(TComponent* owner)
{
    // The inherited creation comes first because BuildDoubleLayout hangs its buttons, menu items
    // and events on controls it does not create itself, such as Status, ToolBar1, pgHead and
    // miExport.
    inherited::Create(owner);
    SetCaption("frmDouble");
    BuildDoubleLayout();
    OnCreate = MakeEvent(this, &TfrmDouble::FormCreate);
    OnShow = MakeEvent(this, &TfrmDouble::FormShow);
    OnDestroy = MakeEvent(this, &TfrmDouble::FormDestroy);
    OnKeyDown = MakeEvent(this, &TfrmDouble::FormKeyDown);
    OnKeyPress = MakeEvent(this, &TfrmDouble::FormKeyPress);
}

// Nothing is released here; the stamps and the sign-off lists are freed in FormDestroy.
void TfrmDouble::Destroy() { inherited::Destroy(); }

// Builds what the master-detail form adds to the inherited one. Order matters in places: a popup
// menu must exist before the tool button that drops it down, and the toolbar is arranged once its
// buttons have been added.
void TfrmDouble::BuildDoubleLayout()
{
    // Panels 2 and 3 hold only starting texts here; ShowRecordCounters rewrites both with the
    // label and the counter of the page in view. Five panels must already exist, since they are
    // reached by index.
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
    QVPager = AddMenuItem(this, DropDownPopupMenu->Items(), "QVPager", "消息中心", scNone, &TfrmDouble::QVPagerClick);
    Attach = AddMenuItem(this, DropDownPopupMenu->Items(), "Attach", "附件", scNone, &TfrmDouble::AttachClick);
    // Hidden, as attachments are opened from the toolbar button btnAttach.
    Attach->SetVisible(false);
    mnuCopy = AddMenuItem(this, DropDownPopupMenu->Items(), "mnuCopy", "复制单据", scNone, &TfrmDouble::mnuCopyClick);

    popMarlith = New<TPopupMenu>(this);
    popMarlith->SetName("popMarlith");
    TMenuItem* m = popMarlith->Items();
    // The items of this menu are created without a click handler. Apart from miViewMarlith,
    // ShowConfirmState switches them on and off from the document's confirm code and sign-off
    // status.
    miGoConfirm = AddMenuItem(this, m, "miGoConfirm", "送签-审核", scNone, nullptr);
    miGoUnConfirm = AddMenuItem(this, m, "miGoUnConfirm", "送签-取消审核", scNone, nullptr);
    miGoInvalid = AddMenuItem(this, m, "miGoInvalid", "送签-作废", scNone, nullptr);
    AddMenuItem(this, m, "", "-", scNone, nullptr);
    miViewMarlith = AddMenuItem(this, m, "miViewMarlith", "查看Marlith签核状况", scNone, nullptr);
    AddMenuItem(this, m, "", "-", scNone, nullptr);
    mConfirmErp = AddMenuItem(this, m, "mConfirmErp", "审核'已核准'单据", scNone, nullptr);
    mUpdateConfirm = AddMenuItem(this, m, "mUpdateConfirm", "修改'已核准'单据", scNone, nullptr);

    btnConfirm = AddToolButton(this, ToolBar1, "btnConfirm", "审核", 12, &TfrmDouble::miConfirmClick);
    btnUnConfirm = AddToolButton(this, ToolBar1, "btnUnConfirm", "撤销审核", 13, &TfrmDouble::miUnConfirmClick);
    btnInvalid = AddToolButton(this, ToolBar1, "btnInvalid", "作废", 14, &TfrmDouble::miInvalidClick);
    btnFlow = AddToolButton(this, ToolBar1, "btnFlow", "", 15, nullptr);
    btnFlow->SetStyle(tbsDropDown);
    btnFlow->SetDropdownMenu(DropDownPopupMenu);
    // Image 16 stands for a document without attachments and 17 for one with them; the code that
    // refreshes this button picks between the two through HasAttachment.
    btnAttach = AddToolButton(this, ToolBar1, "btnAttach", "附件", 16, &TfrmDouble::btnAttachClick);
    btnSepMarlith = AddToolButton(this, ToolBar1, "btnSepMarlith", "", -1, nullptr);
    btnSepMarlith->SetStyle(tbsSeparator);
    btnMarlith = AddToolButton(this, ToolBar1, "btnMarlith", "", 18, &TfrmDouble::MarlithClick);
    btnMarlith->SetStyle(tbsDropDown);
    btnMarlith->SetDropdownMenu(popMarlith);
    btnReFresh->OnClick = MakeEvent(this, &TfrmDouble::btnReFreshClick);
    // Runs after the last button has been added, so that the new buttons are arranged together
    // with the inherited ones.
    ArrangeToolButtons(ToolBar1);

    miConfirm = AddMenuItem(this, MenuItem11, "miConfirm", "单据审核", scNone, &TfrmDouble::miConfirmClick);
    miConfirm->SetImageIndex(12);
    miUnConfirm = AddMenuItem(this, MenuItem11, "miUnConfirm", "撤销审核", scNone, &TfrmDouble::miUnConfirmClick);
    miUnConfirm->SetImageIndex(13);
    miInvalid = AddMenuItem(this, MenuItem11, "miInvalid", "单据作废", scNone, &TfrmDouble::miInvalidClick);
    miInvalid->SetImageIndex(14);
    miBodyToExcel = AddMenuItem(this, miExport, "miBodyToExcel", "单身资料转Excel（含格式）", ShortCut(VK_F3, {ssCtrl}),
        &TfrmDouble::miBodyToExcelClick);
    // Both body exports start hidden. UpdateCommands only enables or disables them, so showing
    // them takes a separate SetVisible.
    miBodyToExcel->SetVisible(false);
    miBodyToExcel2 = AddMenuItem(this, miExport, "miBodyToExcel2", "单身资料转Excel（不含格式）",
        ShortCut(VK_F4, {ssCtrl}), &TfrmDouble::miBodyToExcel2Click);
    miBodyToExcel2->SetVisible(false);
    miBBConfirm = AddMenuItem(this, P1, "miBBConfirm", "整批审核", scNone, &TfrmDouble::miBBConfirmClick);
    miBBCancelConfirm =
        AddMenuItem(this, P1, "miBBCancelConfirm", "整批撤销审核", scNone, &TfrmDouble::miBBCancelConfirmClick);
    miBBSelectAll->OnClick = MakeEvent(this, &TfrmDouble::miBBSelectAllClick);

    // The head pages stand above the body; a descendant sizes them in its
    // layout, and their height is kept while the browse page hides the body.
    pgHead->SetAlign(alTop);
    // A starting height only. FormCreate, ApplyUserSettings and pgHeadResize record the height
    // actually in force in FHeadPageHeight.
    pgHead->SetHeight(180);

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
    // With its single tab hidden the page control looks like a plain area holding the grid.
    tbsBody1->SetTabVisible(false);
    // The body's one page is the page shown.
    pgBody->SetActivePage(tbsBody1);

    gdBody1 = New<TFDBGrid>(this);
    gdBody1->SetName("gdBody1");
    gdBody1->SetParent(tbsBody1);
    gdBody1->SetAlign(alClient);
    gdBody1->SetColor(TColor(0x00ECFFFB));
    gdBody1->SetTitleButtons(true);
    // The grid starts without dgAllowInsert and dgAllowDelete. DoAdd and DoEdit add the two
    // options when a document is opened for change, and DoCancel takes them away again.
    gdBody1->SetKeyOptions({dgEnterToTab});
    gdBody1->SetOptions(gdBody1->Options() << dgEditing << dgTitles << dgIndicator << dgColumnResize << dgColLines
        << dgRowLines << dgTabs << dgAlwaysShowSelection << dgConfirmDelete << dgCancelOnExit);
    gdBody1->OnEnter = MakeEvent(this, &TfrmDouble::gdBody1Enter);
    gdBody1->OnExit = MakeEvent(this, &TfrmDouble::gdBody1Exit);
    gdBody1->OnKeyDown = MakeEvent(this, &TfrmDouble::gdBody1KeyDown);
    gdBody1->OnCanAppendRecord = MakeEvent(this, &TfrmDouble::gdBody1CanAppendRecord);
    gdBody1->OnKeyUp = MakeEvent(this, &TfrmDouble::gdBody1KeyUp);
    gdBody1->OnMouseMove = MakeEvent(this, &TfrmDouble::gdBody1MouseMove);
    gdBody1->OnMouseDown = MakeEvent(this, &TfrmDouble::gdBody1MouseDown);
    gdBody1->OnMouseUp = MakeEvent(this, &TfrmDouble::gdBody1MouseUp);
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
    // Only a first parent: PlaceConfirmImage moves the image to pnlHead as soon as that panel is
    // visible.
    ImgConfirm->SetParent(tbsHead1);
    ImgConfirm->SetBounds(0, 0, 49, 48);
    ImgConfirm->SetTransparent(true);

    pgHead->OnResize = MakeEvent(this, &TfrmDouble::pgHeadResize);
    pnlHead->OnResize = MakeEvent(this, &TfrmDouble::pnlHeadResize);
    gdHead->OnDblClick = MakeEvent(this, &TfrmDouble::gdHeadDblClick);
}

// Prepares the state this class owns around the inherited start. The two lists are created before
// TfrmSingle::FormCreate so that they already exist for whatever that call sets going.
void TfrmDouble::FormCreate(TObject* Sender)
{
    FAutoConfirmAfterSave = 2;
    FSignOffDocTypes = New<TStringList>();
    FSignOffRows = New<TStringList>();
    TfrmSingle::FormCreate(Sender);
    // Until this height is positive pgHeadChange leaves the layout alone, so the pages are not
    // rearranged with a height that was never measured.
    FHeadPageHeight = pgHead->Height();
    const bool english = UICodePage() == TCodePage::English;
    auto load = [english](const char* name) {
        // The bitmap is created without an owner, so the form has to free it itself in
        // FormDestroy. With an English interface "CONFIRM" becomes "CONFIRM_ENG", the name
        // registered at the top.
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
    // Each pointer is tested and then cleared, so a stamp that was never loaded is skipped and
    // running this again would free nothing twice.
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
    // An unchanged name returns without a new lookup, so calling this again does not refresh a
    // stale field pointer; ConnectData and SetupForm do that. Without a module, or with a name the
    // head does not have, the field stays null and ShowConfirmState enables no confirm command.
    if (FieldName == FConfirmFieldName)
        return;
    FConfirmFieldName = FieldName;
    TdmDouble* dm = DoubleModule();
    FConfirmField = dm ? dm->cdsMain->FindField(FieldName) : nullptr;
}

// Only the name is kept. Unlike SetConfirmField, no field is looked up here.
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

// Works like SetConfirmField. A null status field means the document has no sign-off status, and
// ShowConfirmState then leaves mConfirmErp and mUpdateConfirm as they are.
void TfrmDouble::SetSignOffStatusField(const AnsiString& FieldName)
{
    if (FieldName == FSignOffStatusFieldName)
        return;
    FSignOffStatusFieldName = FieldName;
    TdmDouble* dm = DoubleModule();
    FSignOffStatusField = dm ? dm->cdsMain->FindField(FieldName) : nullptr;
}

// ---------------------------------------------------------------------------
// Start-up

void TfrmDouble::ConnectData()
{
    TfrmSingle::ConnectData();
    if (TdmDouble* dm = DoubleModule()) {
        // The descendant's field settings may have been given before the
        // head was open.
        FConfirmField = dm->cdsMain->FindField(FConfirmFieldName);
        FSignOffStatusField = dm->cdsMain->FindField(FSignOffStatusFieldName);
    }
}

// Sets the defaults of the master-detail form after the inherited ones. FBodyTitleSort reaches the
// data module only in SetupForm, so a value changed between the two calls still takes effect.
void TfrmDouble::InitSettings()
{
    TfrmSingle::InitSettings();
    FAttachmentsEnabled = true;
    FAutoSendMode = "N";
    FBodyTitleSort = true;
    FBatchRunning = false;
    if (TdmDouble* dm = DoubleModule())
        dm->SetMultiSelectVisible(true);
}

void TfrmDouble::SetupForm()
{
    // The inherited set-up goes first; the body grid is then tied to its data source and the two
    // status fields are looked up again, because the pointers found earlier may belong to a head
    // that has since been opened anew.
    TfrmSingle::SetupForm();
    TdmDouble* dm = DoubleModule();
    FRefreshFromCurrent = true;
    if (dm) {
        gdBody1->SetDataSource(dm->dsBody1);
        dm->FBodyTitleSort = FBodyTitleSort;
        FConfirmField = dm->cdsMain->FindField(FConfirmFieldName);
        FSignOffStatusField = dm->cdsMain->FindField(FSignOffStatusFieldName);
    }
    BindKeyDisplay();
    PlaceConfirmImage();
    // The query form is usually built on demand by DoQuery, which calls AfterQBESetup itself. This
    // call covers a query form that already exists by now.
    if (FQBEForm)
        AfterQBESetup();
    // The keys must be loaded before HasAttachment is asked, or the button would show the wrong
    // image.
    LoadAttachmentKeys();
    btnAttach->SetImageIndex(HasAttachment() ? 17 : 16);
    // The sign-off button's visibility, the settings and the sign-off menu.
    SetupSignOff();
    FEmptyBodyRule = Brokers->SignOffKind;
}

void TfrmDouble::FormShow(TObject* Sender)
{
    TfrmSingle::FormShow(Sender);
    if (!DoubleModule())
        return;
    // These steps need the data module, which is why the method stops above when there is none.
    BindBodyDateExits();
    ShowConfirmState();
    UpdateSignOffCommands();
}

// Walks the grid's ControlType lines, whose parts are field, kind and control, as in
// "ODATE;CustomEdit;cmbDate". Only CustomEdit lines count, and the callback gets the form's
// component of that name with the matching body field. A line whose component or field cannot be
// found is passed over, so the callback never receives a null. Without a module nothing is called.
void TfrmDouble::ForEachBodyCellEditor(const std::function<void(TComponent*, TField*)>& each)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    TStrings* lines = gdBody1->ControlType();
    for (int i = 0; i < lines->Count(); ++i) {
        const AnsiString line = lines->Strings(i);
        if (!SameText(GetToken(line, ";", 2), "CustomEdit"))
            continue;
        TComponent* control = FindComponent(GetToken(line, ";", 3));
        TField* f = dm->cdsBody1->FindField(GetToken(line, ";", 1));
        if (control && f)
            each(control, f);
    }
}

// Gives the date cell editors of the body grid the common date check on leaving. The lambda uses
// the module without testing it, which holds because ForEachBodyCellEditor calls nothing when
// there is no module.
void TfrmDouble::BindBodyDateExits()
{
    TdmDouble* dm = DoubleModule();
    ForEachBodyCellEditor([&](TComponent* control, TField* f) {
        auto* combo = dynamic_cast<TwwDBComboDlg*>(control);
        if (!combo)
            return;
        const AnsiString mask = f->EditMask();
        // A field is recognised as a date by trying: the module sets the date mask on it, and if
        // the mask is the same as before, the field already had it. The old mask is then put back,
        // so fields that are not dates keep theirs.
        dm->DateFieldEditMask(f);
        const bool isDate = f->EditMask() == mask;
        f->SetEditMask(mask);
        // An empty mask that stayed empty would also compare equal, so it must not count as a
        // date.
        if (isDate && !mask.IsEmpty())
            combo->OnExit = MakeEvent(static_cast<TfrmBase*>(this), &TfrmBase::DateFieldDBComboDlgExit);
    });
}

void TfrmDouble::ApplyUserSettings()
{
    TfrmSingle::ApplyUserSettings();
    // Picks the body columns marked as required in the settings document and appends them to the
    // form's list under the body's prefix. A marked column QTY, for example, adds ";cdsBody1:QTY";
    // without the prefix it could not be told from a head field.
    const AnsiString required = GetMTDoc()->GetIdList("gdBody1/*[Required='-1']");
    if (!required.IsEmpty())
        SetRequiredFields(FRequiredFields + ";cdsBody1:" + required);
    // Read again now that the settings have been applied, so that pgHeadChange restores the height
    // they left.
    FHeadPageHeight = pgHead->Height();
}

std::vector<TCustomDBGrid*> TfrmDouble::SettingsGrids()
{
    // The body grid is added behind the ancestor's grids, whose places in the list stay the same.
    std::vector<TCustomDBGrid*> grids = TfrmSingle::SettingsGrids();
    grids.push_back(gdBody1);
    return grids;
}

// Adds the body table, its keys and its join to the head to the query form. It reads FQBEForm, so
// that member must be assigned before the call, as DoQuery does.
void TfrmDouble::AfterQBESetup()
{
    TfrmSingle::AfterQBESetup();
    auto* qbe = dynamic_cast<TQBEForm*>(FQBEForm);
    TdmDouble* dm = DoubleModule();
    if (!qbe || !dm)
        return;
    qbe->SetupBody(dm->cdsBody1, Brokers->ServerData->Values("D11_TABLE"), dm->BodyKeyFields(), "", dm->FDetailJoin);
}

// The head is asked first. The body is searched only if the head gave nothing and the table name
// matches D11_TABLE, ignoring case; for another table, or an unknown field, the result is null.
TField* TfrmDouble::GetTableField(const AnsiString& TableName, const AnsiString& FieldName)
{
    TField* f = TfrmSingle::GetTableField(TableName, FieldName);
    TdmDouble* dm = DoubleModule();
    if (!f && dm && SameText(TableName, Brokers->ServerData->Values("D11_TABLE")))
        f = dm->cdsBody1->FindField(FieldName);
    return f;
}

// ---------------------------------------------------------------------------
// Pages and the status bar

void TfrmDouble::pgHeadChange(TObject* Sender)
{
    TfrmSingle::pgHeadChange(Sender);
    if (FHeadPageHeight <= 0 || !DoubleModule())
        return;
    // On the browse page the head pages take the whole form, and the splitter and the body are
    // hidden. The stretched height is not recorded, because pgHeadResize ignores this page.
    if (pgHead->ActivePage() == tbsBrowse) {
        sprBody->SetVisible(false);
        pgHead->SetAlign(alClient);
        pgBody->SetVisible(false);
    } else {
        pgHead->SetAlign(alTop);
        sprBody->SetVisible(true);
        // Controls aligned to the top are stacked by their Top, so the splitter is put below the
        // head pages before the height is restored; otherwise it could end up above them.
        sprBody->SetTop(pgHead->Top() + pgHead->Height());
        pgHead->SetHeight(FHeadPageHeight);
        pgBody->SetVisible(true);
    }
    // Comes last because the counters depend on the active page and on whether the body is
    // visible.
    ShowRecordCounters();
}

// Shows the position and count for the page in view: the head's on the browse page, the body's
// otherwise. With neither in view the panels keep their text. The guard asks for four panels
// because panels 2 and 3 are written.
void TfrmDouble::ShowRecordCounters()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || !Status || Status->Panels()->Count() < 4)
        return;
    AnsiString label, counter;
    if (pgHead->ActivePage() == tbsBrowse) {
        GetLangMsg("TfrmDouble", "sHeadRecCount", GB("单头笔数"), true, label);
        const int n = dm->cdsMain->Active() ? dm->cdsMain->RecNo() : 0;
        // The total is the module's FRecCount, not the dataset's own count. On record 3 of 120 the
        // panel shows "3/120"; with the head closed or at no record it shows just "120".
        const int total = dm->FRecCount;
        counter = n > 0 ? IntToStr(n) + "/" + IntToStr(total) : IntToStr(total);
    } else if (pgBody->Visible()) {
        GetLangMsg("TfrmDouble", "sBodyRecCount", GB("单身笔数"), true, label);
        TClientDataSet* b = dm->cdsBody1;
        const int n = b->Active() ? b->RecNo() : 0;
        const int count = b->Active() ? b->RecordCount() : 0;
        // A closed or empty body gives "0/0"; on the second of five lines it gives "2/5".
        counter = n != 0 && count != 0 ? IntToStr(n) + "/" + IntToStr(count) : AnsiString("0/0");
    } else {
        return;
    }
    Status->Panels()->Items(2)->SetText(label);
    Status->Panels()->Items(3)->SetText(counter);
}

void TfrmDouble::pgHeadResize(TObject*)
{
    // Keeps a height changed with the splitter. The browse page is left out because the head pages
    // are stretched there, and storing that height would leave no room for the body afterwards.
    if (RunMode == 10 && pgHead->ActivePage() != tbsBrowse)
        FHeadPageHeight = pgHead->Height();
}

void TfrmDouble::pnlHeadResize(TObject*) { PlaceConfirmImage(); }

// Keeps the stamp 5 pixels from the panel's top and right edges. With a panel 800 wide and an
// image 49 wide the left is 800 - 49 - 5 = 746, so it has to be worked out again whenever the
// panel is resized. While the panel is hidden the image stays where it is.
void TfrmDouble::PlaceConfirmImage()
{
    if (!pnlHead->Visible())
        return;
    ImgConfirm->SetParent(pnlHead);
    ImgConfirm->SetTop(5);
    ImgConfirm->SetLeft(pnlHead->Width() - ImgConfirm->Width() - 5);
}

void TfrmDouble::gdHeadDblClick(TObject* Sender)
{
    TfrmSingle::gdHeadDblClick(Sender);
    // The double click may have led to another page, so the layout is brought in line with the
    // page now active.
    pgHeadChange(pgHead);
}

void TfrmDouble::miBBSelectAllClick(TObject* Sender)
{
    miSelectAllClick(Sender);
    pgHead->SetActivePage(tbsBrowse);
    // The page was just set from code, so the layout is made to follow it by an explicit call.
    pgHeadChange(pgHead);
}

void TfrmDouble::cdsMainAfterScroll(TDataSet*)
{
    // Refreshed for the body view as well, since moving to another document changes the lines
    // being counted.
    if (pgHead->ActivePage() == tbsBrowse || pgBody->Visible())
        ShowRecordCounters();
}

void TfrmDouble::cdsBody1AfterScroll(TDataSet*)
{
    // On the browse page the panel shows the head's counter, which a move in the body does not
    // affect.
    if (pgBody->Visible() && pgHead->ActivePage() != tbsBrowse)
        ShowRecordCounters();
}

// Starts behind the fixed columns and steps over hidden ones. With one fixed column and columns 1
// and 2 hidden out of six, column 3 is selected. The loop stops at the last column even if that is
// hidden too, which keeps the index in range.
void TfrmDouble::SelectFirstBodyColumn()
{
    TDBGridColumns* columns = gdBody1->Columns();
    int at = gdBody1->FixedCols();
    while (at < columns->Count() - 1 && !columns->Items(at)->Visible())
        ++at;
    gdBody1->SetSelectedIndex(at);
}

// Lets a caller report a move without a dataset at hand; null can be passed because both handlers
// ignore their argument.
void TfrmDouble::RecordMoved(bool Head)
{
    if (Head)
        cdsMainAfterScroll(nullptr);
    else
        cdsBody1AfterScroll(nullptr);
}

void TfrmDouble::InheritFromLastLine()
{
    if (TdmDouble* dm = DoubleModule())
        dm->InheritFromLastLine();
}

// Both arguments are ignored, so the key display is refreshed for a changed value as well as for a
// move to another line.
void TfrmDouble::dsBody1DataChange(TObject*, TField*) { ShowKeyInStatus(); }

// ---------------------------------------------------------------------------
// Form state and commands

void TfrmDouble::ShowFormState(std::uint8_t State)
{
    TfrmSingle::ShowFormState(State);
    // The state may be shown before the layout has been built, when there is no body grid yet.
    if (!gdBody1)
        return;
    gdBody1->SetReadOnly(State == 1);
    pnlFoot->SetEnabled(State != 1);
    // Disabling the panel already blocks input to its controls, but they would not look disabled.
    // Setting each direct child makes it visible.
    for (int i = 0; i < pnlFoot->ControlCount(); ++i)
        pnlFoot->Controls(i)->SetEnabled(State != 1);
}

// The button and the menu item need the form's own right and the host's bit in HostRights. The
// sign-off item needs the host's bit and FCanSignOff instead, so a user without the direct right
// may still send the document for sign-off. SignOffItem may be null.
void TfrmDouble::EnableConfirmCommand(TToolButton* Button, TMenuItem* Item, TMenuItem* SignOffItem, bool Right, int Mask)
{
    const bool masked = (HostRights & Mask) != 0;
    Button->SetEnabled(Right && masked);
    Item->SetEnabled(Right && masked);
    if (SignOffItem)
        SignOffItem->SetEnabled(FCanSignOff && masked);
}

// Turns the confirm code into enabled commands and a stamp. The direct commands are switched off
// first and the branch for the code then enables what it allows, so a code matching no branch
// leaves them off and shows no stamp.
void TfrmDouble::ShowConfirmState()
{
    if (!btnConfirm)
        return;
    for (TToolButton* b : {btnConfirm, btnUnConfirm, btnInvalid})
        b->SetEnabled(false);
    for (TMenuItem* m : {miConfirm, miUnConfirm, miInvalid, miGoInvalid})
        m->SetEnabled(false);
    btnInvalid->SetDown(false);
    miInvalid->SetChecked(false);
    miGoInvalid->SetChecked(false);
    TBitmap* stamp = nullptr;
    // Runs on every way out, including the early return below. It holds the stamp by reference and
    // so paints whatever was chosen by then; if nothing was, null clears the stamp of the previous
    // document.
    TScopeExit paint([&] {
        ImgConfirm->Picture()->SetGraphic(stamp);
        ImgConfirm->Invalidate();
    });
    TdmDouble* dm = DoubleModule();
    // Without a document there is nothing to confirm, un-confirm or void.
    if (!dm || !dm->cdsMain->Active() || dm->cdsMain->State() != dsBrowse || dm->cdsMain->IsEmpty() || !FConfirmField)
        return;
    const AnsiString status = FSignOffStatusField ? Trim(FSignOffStatusField->AsString()) : AnsiString();
    const AnsiString code = Trim(FConfirmField->AsString());
    if (FSignOffStatusField) {
        mConfirmErp->SetEnabled(false);
        mUpdateConfirm->SetEnabled(false);
        // One item serves both directions: with code "Y" its caption offers to take the confirm
        // back, with other codes it offers to confirm.
        mConfirmErp->SetCaption(VarToStr(ToUI(GB(code != "Y" ? "审核'已核准'单据" : "取消审核'未处理'单据"))));
    }
    const bool confirmRight = FCanConfirm && (HostRights & hrConfirm);
    const bool unconfirmRight = FCanUnconfirm && (HostRights & hrUnconfirm);
    // A null, blank or "N" code all mean not confirmed yet: the document can be confirmed or
    // voided, and has no stamp. The sign-off items ask for status "3" as well.
    if (FConfirmField->IsNull() || code == "N" || code.IsEmpty()) {
        EnableConfirmCommand(btnConfirm, miConfirm, miGoConfirm, FCanConfirm, hrConfirm);
        EnableConfirmCommand(btnInvalid, miInvalid, miGoInvalid, FCanVoid, hrVoid);
        if (FSignOffStatusField) {
            mConfirmErp->SetEnabled(status == "3" && confirmRight);
            mUpdateConfirm->SetEnabled(status == "3");
        }
    } else if (code == "U") {
        // Code "U" can be confirmed or un-confirmed but not voided, and carries the third stamp.
        stamp = FStampNoGood;
        EnableConfirmCommand(btnConfirm, miConfirm, miGoConfirm, FCanConfirm, hrConfirm);
        EnableConfirmCommand(btnUnConfirm, miUnConfirm, miGoUnConfirm, FCanUnconfirm, hrUnconfirm);
        if (FSignOffStatusField) {
            mUpdateConfirm->SetEnabled(status != "0");
            mConfirmErp->SetEnabled(btnConfirm->Enabled());
        }
    } else if (code == "Y") {
        stamp = FStampConfirm;
        EnableConfirmCommand(btnUnConfirm, miUnConfirm, miGoUnConfirm, FCanUnconfirm, hrUnconfirm);
        // Its click takes the confirm back: it needs the un-confirm right.
        if (FSignOffStatusField)
            mConfirmErp->SetEnabled(status == "0" && unconfirmRight);
    } else if (code == "V") {
        // A voided document only gets its stamp; none of the commands switched off above comes
        // back.
        stamp = FStampInvalid;
    }
}

void TfrmDouble::UpdateCommands()
{
    TfrmSingle::UpdateCommands();
    TdmDouble* dm = DoubleModule();
    if (!dm || !btnConfirm)
        return;
    // The inherited call has already decided the four commands below. Combining its result with
    // the lock can only take a command away, never give one back, so that call must stay first.
    const bool locked = IsConfirmedOrVoid() || IsSignOffLocked();
    btnEdit->SetEnabled(btnEdit->Enabled() && !locked);
    miEdit->SetEnabled(miEdit->Enabled() && !locked);
    btnDelete->SetEnabled(btnDelete->Enabled() && !locked);
    miDelete->SetEnabled(miDelete->Enabled() && !locked);
    mnuCopy->SetVisible(false);
    mnuCopy->SetEnabled(btnFirst->Enabled());
    ShowConfirmState();
    // Attachments need a document: either there are records to move through or the form is in a
    // state other than 0.
    btnAttach->SetEnabled(FAttachmentsEnabled && (miLast->Enabled() || FFormState != 0));
    btnAttach->SetImageIndex(HasAttachment() ? 17 : 16);
    miBodyToExcel->SetEnabled(miTable2Excel->Enabled());
    miBodyToExcel2->SetEnabled(miTable2Excel2->Enabled());
    UpdateSignOffCommands();
}

// Works in two steps. The batch commands are first set without regard to the selection, because
// selecting all must be possible before any row is selected. With the confirm right and no rows
// chosen, Select All is therefore enabled while batch confirm ends up disabled.
void TfrmDouble::UpdateBatchCommands()
{
    TfrmSingle::UpdateBatchCommands();
    TdmDouble* dm = DoubleModule();
    if (!dm || !miBBConfirm)
        return;
    const bool browsing = FFormState == 0 && dm->cdsMain->Active() && dm->cdsMain->State() == dsBrowse;
    const bool selected = gdHead->SelectedRows()->Count() > 0;
    miBBConfirm->SetEnabled(FCanConfirm && browsing && FConfirmField);
    miBBCancelConfirm->SetEnabled(FCanUnconfirm && browsing && FConfirmField);
    miBBSelectAll->SetEnabled(miBBConfirm->Enabled() || miBBCancelConfirm->Enabled() || miBBPrint->Enabled());
    miBBUnSelectAll->SetEnabled(miBBSelectAll->Enabled());
    // The selection marks in the head are shown only while a batch command could use them.
    dm->SetMultiSelectVisible(miBBSelectAll->Enabled());
    // The second step: the commands themselves also need at least one selected row.
    for (TMenuItem* item : {miBBConfirm, miBBCancelConfirm, miBBPrint})
        item->SetEnabled(item->Enabled() && selected);
}

// Refuses in two ways. A document outside the closing date gets a message and Abort, which throws
// and so ends the caller's operation too; a confirmed, voided or locked one just gives false.
// Callers must be ready for both.
bool TfrmDouble::DocumentMayChange()
{
    if (!IsAfterClosingDate()) {
        Brokers->ShowCodedMessage("E", "000009");
        Abort();
    }
    // The commands are disabled for such a document; the operation refuses
    // it as well, whoever calls it.
    return !IsConfirmedOrVoid() && !IsSignOffLocked();
}

bool TfrmDouble::DoAdd(bool ClearCarry)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    // Clearing has to come before the inherited add, otherwise the new record could still take up
    // the carried values.
    if (ClearCarry)
        dm->ClearCarryValues();
    const bool result = TfrmSingle::DoAdd(ClearCarry);
    pgHeadChange(pgHead);
    if (!dm->cdsBody1->Active())
        dm->cdsBody1->Open();
    if (result) {
        // A new document has no confirm state yet, so the stamp of the one shown before is
        // removed.
        ImgConfirm->Picture()->SetGraphic(nullptr);
        gdBody1->SetKeyOptions(gdBody1->KeyOptions() << dgAllowInsert << dgAllowDelete);
        dm->BodyEditHook();
        ApplyRights();
        pgHead->SetHeight(FHeadPageHeight);
        // An index that is already set by name is kept; only a body without one gets the default
        // order.
        if (dm->cdsBody1->IndexName().IsEmpty())
            dm->ResetBodyIndex();
    }
    // A failed clone is raised as an exception, while an add that did not go through is reported
    // by the false result.
    if (!CloneBody(dm))
        throw Exception("Copy Body Clone Error!!");
    return result;
}

bool TfrmDouble::DoEdit()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    // Asked before the inherited edit starts, so a refused document never enters the edit state.
    if (!DocumentMayChange())
        return false;
    const bool result = TfrmSingle::DoEdit();
    pgHeadChange(pgHead);
    if (!result)
        return false;
    TClientDataSet* b = dm->cdsBody1;
    gdBody1->SetKeyOptions(gdBody1->KeyOptions() << dgAllowInsert << dgAllowDelete);
    dm->BodyEditHook();
    ApplyRights();
    // Unlike in DoAdd, an order given by field names counts here too, so the user's sorting of the
    // lines survives the start of an edit.
    if (b->IndexName().IsEmpty() && b->IndexFieldNames().IsEmpty())
        dm->ResetBodyIndex();
    if (!CloneBody(dm))
        throw Exception("Copy Body Clone Error!!");
    if (b->Active() && !b->IsEmpty()) {
        // The move to the first line and back happens with the controls disabled, so the grid does
        // not flicker and the user stays on the same line.
        TControlsDisabled quiet(*b);
        const TBookmark at = b->GetBookmark();
        b->First();
        b->GotoBookmark(at);
    }
    return result;
}

// Returns true only if the document was deleted. The check stands outside the try block, so the
// Abort it may raise is not reported as a failed delete.
bool TfrmDouble::DoDelete(bool Confirm)
{
    if (!DoubleModule())
        return false;
    if (!DocumentMayChange())
        return false;
    bool result = false;
    try {
        result = TfrmSingle::DoDelete(Confirm);
        if (result)
            SetFormState(0);
    } catch (const EAbort&) {
        // An abort is a deliberate, silent stop and is passed on. This handler must come before
        // the general one, which would turn it into an error message and a false result.
        throw;
    } catch (const std::exception&) {
        Brokers->ShowCodedMessage("E", "000007");
        result = false;
    }
    ApplyRights();
    // The deleted document's attachments no longer count, so the image goes back to the one for
    // none.
    if (result)
        btnAttach->SetImageIndex(16);
    return result;
}

bool TfrmDouble::DoQuery()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    if (!FQBEForm) {
        auto* qbe = New<TQBEForm>(this);
        // The member is assigned before the set-up because AfterQBESetup reads it. The query form
        // is built on the first query and reused afterwards, with this form as its owner.
        FQBEForm = qbe;
        qbe->Setup(dm->cdsMain, dm->FMainTable, dm->FKeyFields, dm->FMainSelectList, SQLType != 0);
        AfterQBESetup();
    }
    const bool result = TfrmSingle::DoQuery();
    pgHeadChange(pgHead);
    // A cancelled query leaves the head as it was, so the body need not be read again.
    if (result)
        FollowHead();
    return result;
}

void TfrmDouble::QueryConditionClick(TObject* Sender)
{
    TfrmSingle::QueryConditionClick(Sender);
    if (!DoubleModule())
        return;
    pgHeadChange(pgHead);
    FollowHead();
}

void TfrmDouble::ApplyColorFilter()
{
    TfrmSingle::ApplyColorFilter();
    if (!DoubleModule())
        return;
    pgHeadChange(pgHead);
    FollowHead();
}

// Brings the body and the attachment image in line with a head that has been queried or filtered
// anew. The module is used without a test, so callers must have checked it, as the three in this
// file do.
void TfrmDouble::FollowHead()
{
    TdmDouble* dm = DoubleModule();
    TClientDataSet* h = dm->cdsMain;
    if (h->Active()) {
        dm->cdsBody1->Close();
        dm->cdsBody1->Open();
        if (!h->IsEmpty()) {
            const TBookmark at = h->GetBookmark();
            // First followed by Next makes the head really move even if it stood on the first
            // record, so that whatever follows its moves runs; the bookmark then returns to the
            // current document. With a single record Next has nowhere to go.
            h->First();
            h->Next();
            h->GotoBookmark(at);
        }
    }
    // Another user may have attached files or taken them off since the
    // list was last read.
    LoadAttachmentKeys();
    btnAttach->SetImageIndex(HasAttachment() ? 17 : 16);
}

bool TfrmDouble::DoCancel(bool Confirm)
{
    const bool result = TfrmSingle::DoCancel(Confirm);
    if (FCloseAfterSave && result) {
        // A form opened for one document closes on cancel, and the emptied result tells its caller
        // that nothing was saved.
        ResultValue = Variant();
        Close();
    }
    // Takes back the line options that DoAdd and DoEdit granted. A cancel that did not go through
    // leaves them, since the document is still being changed.
    if (result)
        gdBody1->SetKeyOptions(gdBody1->KeyOptions() >> dgAllowInsert >> dgAllowDelete);
    ApplyRights();
    return result;
}

bool TfrmDouble::SetCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order)
{
    const bool result = TfrmSingle::SetCondition(DataSet, Where, Order);
    TdmDouble* dm = DoubleModule();
    // The rest concerns the body and applies only when the condition was set on an open head.
    if (!dm || DataSet != dm->cdsMain || !DataSet->Active())
        return result;
    TClientDataSet* b = dm->cdsBody1;
    if (!b->Active())
        b->Open();
    if (b->IndexFieldNames().IsEmpty() && b->IndexName().IsEmpty()) {
        const int heads = TokenCount(dm->FKeyFields, ",");
        // A body without an order is sorted by its first key past the head's. With head key
        // "DOCNO" and body keys "DOCNO,SEQ", heads is 1 and the second token gives SEQ. The clone
        // gets the same order so that the two stay in step.
        const AnsiString next = Trim(GetToken(dm->BodyKeyFields(), ",", heads + 1));
        b->SetIndexFieldNames(next);
        if (dm->FBodyClone->Active())
            dm->FBodyClone->SetIndexFieldNames(next);
    }
    // The order is remembered only if given by field names; a named index leaves the stored one
    // untouched.
    if (!b->IndexFieldNames().IsEmpty())
        dm->FBodyIndexFields = b->IndexFieldNames();
    return result;
}

// Checks the keys of the body or the head before the inherited checks. Each list carries its
// dataset's prefix, and a failed key check returns false at once.
bool TfrmDouble::CheckRequired(TDataSet* DataSet)
{
    TdmDouble* dm = DoubleModule();
    if (dm && DataSet == dm->cdsBody1 && (FFormState == 1 || FFormState == 2)) {
        // Focusing a grid that is hidden or disabled would raise an error, hence the test.
        if (gdBody1->CanFocus())
            gdBody1->SetFocus();
        // The body keys past the head's are the line's own; those shared
        // with the head are copied from it when the document is saved.
        const int heads = TokenCount(dm->FKeyFields, ",");
        AnsiString keys;
        // With head keys "TYPE,NO", body keys "TYPE,NO,SEQ,ITEM" and SEQ as the serial field, the
        // loop runs over tokens 3 and 4 and leaves "cdsBody1:ITEM". The serial field is left out
        // of the check.
        for (int i = heads + 1; i <= TokenCount(dm->BodyKeyFields(), ","); ++i) {
            const AnsiString key = Trim(GetToken(dm->BodyKeyFields(), ",", i));
            if (!key.IsEmpty() && !SameText(key, dm->SerialField()))
                keys += (keys.IsEmpty() ? "" : ",") + key;
        }
        if (!keys.IsEmpty() && !CheckRequiredFields(DataSet, "cdsBody1:" + keys))
            return false;
    }
    if (dm && DataSet == dm->cdsMain && (DataSet->State() == dsEdit || DataSet->State() == dsInsert)) {
        // The head's keys but the one the server numbers (the module's
        // GetAutoNumberField names the body's as well).
        const AnsiString numbering = dm->TdmSingle::GetAutoNumberField();
        AnsiString keys;
        for (int i = 1; i <= TokenCount(dm->FKeyFields, ","); ++i) {
            const AnsiString key = Trim(GetToken(dm->FKeyFields, ",", i));
            if (!key.IsEmpty() && !SameText(key, numbering))
                keys += (keys.IsEmpty() ? "" : ",") + key;
        }
        if (!keys.IsEmpty() && !CheckRequiredFields(DataSet, "cdsMain:" + keys))
            return false;
        // Goes straight to the base check, passing over TfrmSingle's version, now that the head's
        // keys have been checked here.
        return TfrmBase::CheckRequired(DataSet);
    }
    return TfrmSingle::CheckRequired(DataSet);
}

// Adds the combo boxes of the body grid to the required fields, unless both the system and the
// interface use the GB code page. Fields that are hidden, read-only or already required are left
// out, as are disabled combos, since the user could not fill them in.
void TfrmDouble::AddComboRequiredFields()
{
    TfrmSingle::AddComboRequiredFields();
    TdmDouble* dm = DoubleModule();
    if (!dm || (OSCodePage() == TCodePage::GB && UICodePage() == TCodePage::GB))
        return;
    // The combo boxes that edit the body grid's cells.
    AnsiString names;
    ForEachBodyCellEditor([&](TComponent* control, TField* f) {
        auto* combo = dynamic_cast<TwwDBComboBox*>(control);
        if (!combo || !combo->Enabled() || !f->Visible() || f->ReadOnly()
            || IsRequiredField(dm->cdsBody1, f->FieldName()))
            return;
        names += (names.IsEmpty() ? AnsiString() : AnsiString(",")) + f->FieldName();
    });
    if (!names.IsEmpty())
        AddRequiredFields("cdsBody1:" + names);
}

// ---------------------------------------------------------------------------
// Menus

void TfrmDouble::miConfirmClick(TObject*) { ChangeConfirmState(3, true); }
void TfrmDouble::miUnConfirmClick(TObject*) { ChangeConfirmState(2, false); }

void TfrmDouble::miInvalidClick(TObject*)
{
    // Anything but OK leaves the document as it is.
    if (Brokers->ShowCodedMessage("C", "200002") != mrOk)
        return;
    ChangeConfirmState(miInvalid->Checked() ? 0 : 1, false);
}

void TfrmDouble::mnuCopyClick(TObject*) { CopyDocument(); }
void TfrmDouble::btnReFreshClick(TObject*) { RefreshData(); }
void TfrmDouble::btnAttachClick(TObject*)
{
    if (FAttachmentsEnabled)
        ShowAttachments();
    // Files may have been added or removed in the window just closed, so the image is chosen
    // again.
    btnAttach->SetImageIndex(HasAttachment() ? 17 : 16);
}
// The batch commands use the same codes as the single ones: 3 to confirm and 2 to take the confirm
// back.
void TfrmDouble::miBBConfirmClick(TObject*) { BatchConfirm(3); }
void TfrmDouble::miBBCancelConfirmClick(TObject*) { BatchConfirm(2); }

void TfrmDouble::cdsBody1ReconcileError(TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
    TReconcileAction& Action)
{
    // The module decides what happens to the rejected line; Action is passed by reference, so its
    // choice reaches the dataset. Without a module Action keeps the value it came with.
    if (TdmDouble* dm = DoubleModule())
        dm->cdsBody1ReconcileError(DataSet, E, UpdateKind, Action);
}
