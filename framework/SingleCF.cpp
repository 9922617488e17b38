/*
 * Runs the single-record document window: one head record shown on pages of edit controls, with a
 * browse grid on the last page. Create builds menus, buttons and pages in code, then the start-up
 * methods bind them to the data module that SingleModule() returns; many methods leave early when
 * it is null. AfterShow opens the data and starts the command that RunMode asks for. Commands go
 * through the Do methods, which mostly wrap the TfrmBase version, and FFormState with the state of
 * cdsMain decides which commands and pages are enabled. Keyboard handling leans on the list of
 * last controls per page, so that list has to be computed before Enter can move between pages or
 * save.
 */
#include "framework/SingleCF.h"
#include "framework/QvQBE.h"

#include "framework/libColormanage.h"
#include "framework/libUDF.h"
#include "framework/ToolBarImages.h"

#include "framework/KnlBase.h"
#include "framework/knlRadical.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/dbctrls/DBCtrls.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/RadioGroup.h"

#include <vector>

namespace {

// TColor keeps blue in the high byte and red in the low one, the reverse of the RGB order in the
// remarks: 0x00AFFFFF is blue AF (175), green FF, red FF.
const TColor kKeyColor = TColor(0x00C8C800);      // RGB(0,200,200)
const TColor kRequiredColor = TColor(0x00AFFFFF); // RGB(255,255,175)

// Decides whether the calculator keys act on a field. A null field or a type outside the list
// gives false, and FormKeyPress then lets the character through as ordinary typing.
bool IsNumberField(TField* f)
{
    if (!f)
        return false;
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftLargeint:
        return true;
    default:
        return false;
    }
}


// Only TDBEdit and its descendants yield a field; other controls, and a null pointer, give
// nullptr, which IsNumberField accepts.
TField* DataFieldOf(TWinControl* c)
{
    if (auto* e = dynamic_cast<TDBEdit*>(c))
        return e->Field();
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

void TfrmSingle::Create(TComponent* owner)
{
    // The inherited part has to run first: BuildSingleLayout uses the status bar, tool bar, image
    // list and menus without creating them.
    inherited::Create(owner);
    SetCaption("frmSingle");
    BuildSingleLayout();
    BuildServices();
    OnCreate = MakeEvent(this, &TfrmSingle::FormCreate);
    OnShow = MakeEvent(this, &TfrmSingle::FormShow);
    OnClose = MakeEvent(this, &TfrmSingle::FormClose);
    OnDestroy = MakeEvent(this, &TfrmSingle::FormDestroy);
    OnKeyDown = MakeEvent(this, &TfrmSingle::FormKeyDown);
    OnKeyPress = MakeEvent(this, &TfrmSingle::FormKeyPress);
    OnResize = MakeEvent(this, &TfrmSingle::FormResize);
    // With key preview on, the form sees keystrokes before the focused control does. The page
    // shortcuts, the calculator keys and the Enter handling below depend on it.
    SetKeyPreview(true);
}

// Creation order matters here. Buttons take picture numbers before the pictures exist, pages take
// their index from the order they are added, and the grid needs tbsBrowse as its parent.
void TfrmSingle::BuildSingleLayout()
{
    Status->Panels()->Items(0)->SetWidth(45);
    Status->Panels()->Items(1)->SetWidth(280);
    Status->Panels()->Items(2)->SetWidth(65);
    Status->Panels()->Items(4)->SetWidth(50);
    ToolBar1->SetButtonWidth(32);

    btnPrint->OnClick = MakeEvent(this, &TfrmSingle::miPrintClick);
    btnOK = AddToolButton(this, ToolBar1, "btnOK", "保存", 10, &TfrmSingle::miOKClick);
    btnCancel = AddToolButton(this, ToolBar1, "btnCancel", "取消", 11, &TfrmSingle::miCancelClick);
    // Both new picture numbers are worked out from the count before either picture is added. With
    // 20 pictures in the list the calculator gets 20 and the colour filter 21, so the calculator
    // picture must be added first and nothing may be added in between.
    FColorButton = AddToolButton(this, ToolBar1, "btnColorQuery", "颜色筛选", ImageList1->Count() + 1, &TfrmSingle::btnColorQueryClick);
    FColorButton->SetVisible(false);
    FCalcButton = AddToolButton(this, ToolBar1, "btnCalc", "计算器", ImageList1->Count(), &TfrmSingle::btnCalcClick);
    // Their pictures follow the framework's own, as their numbers say.
    AddToolBarImage(ImageList1, tiCalculator);
    AddToolBarImage(ImageList1, tiColourFilter);
    ArrangeToolButtons(ToolBar1);

    pnlHead = New<TPanel>(this);
    pnlHead->SetName("pnlHead");
    pnlHead->SetParent(this);
    pnlHead->SetAlign(alTop);
    pnlHead->SetVisible(false);

    pgHead = New<TExtPageControl>(this);
    pgHead->SetName("pgHead");
    pgHead->SetParent(this);
    pgHead->SetAlign(alClient);
    pgHead->SetTabHeight(20);
    // Pages are numbered in the order of these calls: tbsHead1 is 0, tbsUDF 1, tbsBrowse 2.
    // ShowFormState takes the last page for the browse page, and ComputePageLastControls strips
    // the trailing pages by position, so a page added after tbsBrowse would upset both.
    auto page = [this](const char* name, const char* caption) {
        auto* p = New<TTabSheet>(this);
        p->SetName(name);
        p->SetCaption(GB(caption));
        p->SetPageControl(pgHead);
        return p;
    };
    tbsHead1 = page("tbsHead1", "详细字段");
    tbsUDF = page("tbsUDF", "自定义信息");
    tbsBrowse = page("tbsBrowse", "信息浏览");
    BuildUDFControls();
    pgHead->SetActivePage(tbsHead1);
    // The two handlers work as a pair: the changing event stores the page being left, and the
    // change event returns to it when the new page is refused.
    pgHead->OnChange = MakeEvent(this, &TfrmSingle::pgHeadChange);
    pgHead->OnChanging = MakeEvent(this, &TfrmSingle::pgHeadChanging);

    gdHead = New<TFDBGrid>(this);
    gdHead->SetName("gdHead");
    gdHead->SetParent(tbsBrowse);
    gdHead->SetAlign(alClient);
    gdHead->SetReadOnly(true);
    gdHead->SetTitleButtons(true);
    gdHead->SetOptions(gdHead->Options() << dgMultiSelect);
    gdHead->OnTitleButtonClick = MakeEvent(this, &TfrmSingle::gdHeadTitleButtonClick);
    gdHead->OnCalcTitleAttributes = MakeEvent(this, &TfrmSingle::gdHeadCalcTitleAttributes);
    gdHead->OnCalcTitleImage = MakeEvent(this, &TfrmSingle::gdHeadCalcTitleImage);
    gdHead->OnDblClick = MakeEvent(this, &TfrmSingle::gdHeadDblClick);
    gdHead->OnKeyDown = MakeEvent(this, &TfrmSingle::gdHeadKeyDown);
    SearchGrid = gdHead;

    // The item becomes the parent of the print commands, so its own click action is taken away.
    MenuItem1->OnClick = {};
    miPreview = AddMenuItem(this, MenuItem1, "miPreview", "预览(&B)", scNone, &TfrmSingle::miPreviewClick);
    miPrint = AddMenuItem(this, MenuItem1, "miPrint", "打印(&T)", scNone, &TfrmSingle::miPrintClick);
    miVoucherFormats = AddMenuItem(this, MenuItem1, "miVoucherFormats", "凭证格式", scNone, nullptr);
    miPrior->SetShortCut(ShortCut('P', {ssCtrl}));
    miNext->SetShortCut(ShortCut('N', {ssCtrl}));
    // The base's data menu has its own N1; this separator needs no name.
    AddMenuItem(this, MenuItem11, "", "-", scNone, nullptr);
    miOK = AddMenuItem(this, MenuItem11, "miOK", "确定", ShortCut(VK_F12, {}), &TfrmSingle::miOKClick);
    miCancel = AddMenuItem(this, MenuItem11, "miCancel", "取消", scNone, &TfrmSingle::miCancelClick);
    TMenuItem* root = MainMenu->Items();
    miExport = AddMenuItem(this, root, "miExport", "汇出(&E)", scNone, nullptr);
    miTable2Excel = AddMenuItem(this, 
        miExport, "miTable2Excel", "资料转Excel(含格式)", ShortCut(VK_F1, {ssCtrl}), &TfrmSingle::miTable2ExcelClick);
    miTable2Excel2 = AddMenuItem(this, miExport, "miTable2Excel2", "资料转Excel(不含格式)", ShortCut(VK_F2, {ssCtrl}),
        &TfrmSingle::miTable2Excel2Click);
    P1 = AddMenuItem(this, root, "P1", "整批处理(&P)", scNone, nullptr);
    miBBPrint = AddMenuItem(this, P1, "miBBPrint", "整批打印", scNone, nullptr);
    AddMenuItem(this, P1, "mmm", "-", scNone, nullptr);
    miBBSelectAll = AddMenuItem(this, P1, "miBBSelectAll", "全选", scNone, &TfrmSingle::miSelectAllClick);
    miBBUnSelectAll = AddMenuItem(this, P1, "miBBUnSelectAll", "全不选", scNone, &TfrmSingle::miUnSelectAllClick);
    miTools = AddMenuItem(this, root, "miTools", "工具(&T)", scNone, nullptr);
    miCacl = AddMenuItem(this, miTools, "miCacl", "计算器", scNone, &TfrmSingle::miCaclClick);
    miOptions = AddMenuItem(this, miTools, "miOptions", "选项(&O)", scNone, &TfrmSingle::miOptionsClick);

    popPrint = New<TPopupMenu>(this);
    popPrint->SetName("popPrint");
    // The popup items share their handlers with the main menu, so both routes set the preview flag
    // and reread the documents in the same way.
    miDirectPrint = AddMenuItem(this, popPrint->Items(), "miDirectPrint", "直接打印", scNone, &TfrmSingle::miPrintClick);
    miPriewPrint = AddMenuItem(this, popPrint->Items(), "miPriewPrint", "打印预览", scNone, &TfrmSingle::miPreviewClick);
    AddMenuItem(this, popPrint->Items(), "miBreak", "-", scNone, nullptr);
    miVoucherFormatsPrint = AddMenuItem(this, popPrint->Items(), "miVoucherFormatsPrint", "凭证格式", scNone, nullptr);
    pmMultiSelect = New<TPopupMenu>(this);
    pmMultiSelect->SetName("pmMultiSelect");
    miSelectAll = AddMenuItem(this, pmMultiSelect->Items(), "miSelectAll", "全选", scNone, &TfrmSingle::miSelectAllClick);
    miUnSelectAll =
        AddMenuItem(this, pmMultiSelect->Items(), "miUnSelectAll", "全不选", scNone, &TfrmSingle::miUnSelectAllClick);
}

void TfrmSingle::FormCreate(TObject* Sender)
{
    // Made before the base start-up runs. ConnectData also creates the list when it finds none, so
    // it does not matter which of the two comes first.
    FPageLastControls = New<TStringList>();
    TfrmBase::FormCreate(Sender);
}

void TfrmSingle::FormDestroy(TObject* Sender)
{
    // The base teardown goes first, while the lists still exist. Each pointer is cleared after its
    // object is freed, so a later null test does not meet a stale address.
    TfrmRadical::FormDestroy(Sender);
    if (FPageLastControls)
        FPageLastControls->Free();
    FPageLastControls = nullptr;
    if (FUDFFields)
        FUDFFields->Free();
    FUDFFields = nullptr;
    if (FColorComponents)
        FColorComponents->Free();
    FColorComponents = nullptr;
    if (FAttachmentKeys)
        FAttachmentKeys->Free();
    FAttachmentKeys = nullptr;
}

// ---------------------------------------------------------------------------
// Start-up

void TfrmSingle::InitSettings()
{
    // The base defaults are set first so that the values below override them.
    TfrmBase::InitSettings();
    FAttachmentsEnabled = false;
    FTitleSort = true;
    // The operator >> takes a member out of the option set, so the grid starts without the
    // multiple selection that BuildSingleLayout switched on.
    gdHead->SetOptions(gdHead->Options() >> dgMultiSelect);
}

void TfrmSingle::ConnectData()
{
    TfrmBase::ConnectData();
    if (!FPageLastControls)
        FPageLastControls = New<TStringList>();
    // The first page is made active before the controls are examined, so the form starts there
    // whichever page was active while it was built.
    pgHead->SetActivePageIndex(0);
    ComputePageLastControls();
    // The definitions are bound once: a second connect keeps the existing list, which FormDestroy
    // frees. Without a data module no list is made.
    if (SingleModule() && !FUDFFields)
        FUDFFields = BindUDFFields(Brokers->ProgramID, "Z01");
    SetupUDFFields();
}

// Finds for each head page the control with the highest tab order, where Enter should leave the
// page. Only visible, enabled controls placed directly on the tab sheet count; those inside a
// panel or group are passed over, though the group itself can be the last control.
void TfrmSingle::ComputePageLastControls()
{
    struct TSlot {
        AnsiString Name;
        int TabOrder = -1;
    };
    // One slot for each page index from 0 to 15. The range test below keeps controls on further
    // pages from writing past the array.
    TSlot slots[16];
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* c = dynamic_cast<TWinControl*>(Components(i));
        if (!c || !c->Visible() || !c->Enabled())
            continue;
        auto* page = dynamic_cast<TTabSheet*>(c->Parent());
        if (!page || page->PageControl() != pgHead)
            continue;
        const int at = page->PageIndex();
        if (at < 0 || at > 15)
            continue;
        // The empty name marks an unused slot. Controls with tab orders 2, 5 and 3 leave the one
        // with 5; on a tie the first one found stays.
        if (slots[at].Name.IsEmpty() || slots[at].TabOrder < c->TabOrder()) {
            slots[at].Name = c->Name();
            slots[at].TabOrder = c->TabOrder();
        }
    }
    int counted = pgHead->PageCount();
    // The browse page and then the user-defined page are dropped from the end, so their controls
    // do not take part. SameText ignores case, which is why this spelling matches tbsBrowse. With
    // the three standard pages the count goes 3, 2, 1 and only page 0 remains.
    if (counted > 0 && SameText(pgHead->Pages(counted - 1)->Name(), "TbsBrowse"))
        --counted;
    if (counted > 0 && SameText(pgHead->Pages(counted - 1)->Name(), "TbsUDF"))
        --counted;
    FPageLastControls->Clear();
    FLastHeadControl = nullptr;
    for (int i = 0; i < 16; ++i)
        if (i < counted && !slots[i].Name.IsEmpty()) {
            // Names are stored rather than pointers, because FormKeyPress looks up the focused
            // control by its name.
            FPageLastControls->Add(slots[i].Name);
            // Each hit overwrites the one before, so this ends as the last control of the last
            // counted page that has one. Enter there saves the document. It stays null when no
            // page has a suitable control.
            FLastHeadControl = dynamic_cast<TWinControl*>(FindComponent(slots[i].Name));
        }
}

void TfrmSingle::SetupForm()
{
    TfrmBase::SetupForm();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    gdHead->SetDataSource(dm->dsMain);
    tbsUDF->SetTabVisible(false);
    dm->ApplyLocalCurrencyFormats();
    // The last argument is the value used as default: colour rules are off and fast input is on
    // unless the user's settings say otherwise.
    FColorManage = GetUserDefineBool("InputSettings003", "IsColorManage", false);
    FastInputEnabled = GetUserDefineBool("InputSettings004", "FastInputEnabled", true);
    AddComboRequiredFields();
    QBEForm();
}

void TfrmSingle::ApplyUserSettings() { TfrmBase::ApplyUserSettings(); }

std::vector<TCustomDBGrid*> TfrmSingle::SettingsGrids()
{
    std::vector<TCustomDBGrid*> grids = TfrmBase::SettingsGrids();
    grids.push_back(gdHead);
    return grids;
}

void TfrmSingle::FormShow(TObject* Sender)
{
    // Cleared before the base show. AfterShow sets it when it opens the data with a start
    // condition, and the colours are refreshed below only if it has become true.
    FConditionApplied = false;
    SetupColorRules();
    FColorButton->SetVisible(false);
    SetupColorFilter();
    // Arranged again because SetupColorFilter comes after the button was hidden and may have
    // changed what the tool bar has to show.
    ArrangeToolButtons(ToolBar1);
    TfrmRadical::FormShow(Sender);
    // The colours are saved before RefreshColors runs further down, so that RestoreColors has them
    // to go back to when an edit starts or the rules are switched off.
    if (FColorComponents)
        FColorComponents->SaveColors();
    LoadQueryConditions();
    if (FConditionApplied)
        if (TdmSingle* dm = SingleModule())
            dm->RefreshColors();
    FColorButton->SetHint(VarToStr(ToUI(GB("颜色筛选"))));
    FCalcButton->SetHint(VarToStr(ToUI(GB("计算器"))));
    if (FCloseAfterShow)
        Close();
    LoadLinkFields();
}

void TfrmSingle::AfterShow()
{
    TfrmBase::AfterShow();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    // A copy is kept because StartParam is cleared before the mode is carried out, and the import
    // still needs the text.
    const AnsiString T = StartParam;
    // In mode 11 the start parameter belongs to the import and must not be applied as a condition
    // on the head.
    if (!T.IsEmpty() && RunMode != 11) {
        // Set before the attempt, so it stays true even if opening the data fails.
        FConditionApplied = true;
        try {
            // The host's start-up condition comes through the host's own
            // channel (the controller's start parameter) and is trusted as
            // the host's; no user input reaches it here.
            SetCondition(dm->cdsMain, T, "");
        } catch (const EAbort&) {
            // A silent abort passes on without a log entry; other failures are logged first and
            // then passed on as well.
            throw;
        } catch (const std::exception& e) {
            WriteAlertLog("Class BaseCF-476", e.what(), "D");
            throw;
        }
    }
    // The head is open now: the query form takes its fields again.
    if (auto* qbe = dynamic_cast<TQBEForm*>(FQBEForm))
        qbe->Setup(dm->cdsMain, dm->FMainTable, dm->FKeyFields, dm->FMainSelectList, SQLType != 0);
    AfterQBESetup();
    // Emptied once it is used, so that the condition is not applied a second time.
    StartParam = "";
    // The data is open and the query form set up by now, as the commands need. Mode 1 adds, 3
    // edits, 5 prints without preview, 7 and 8 add and edit with the values in ModeData, 11
    // imports. Other modes just leave the form open.
    switch (RunMode) {
    case 1:
        DoAdd(true);
        break;
    case 3:
        DoEdit();
        break;
    case 5:
        FPrintPreview = false;
        DoPrint();
        break;
    case 7:
        DoAddWithParams(Variant(ModeData));
        break;
    case 8:
        DoEditWithParams(Variant(ModeData));
        break;
    case 11:
        ImportData(T);
        break;
    default:
        break;
    }
    if (RunMode != 10)
        SetUDFEditHints();
}

// ---------------------------------------------------------------------------
// Launch modes

bool TfrmSingle::DoAddWithParams(const Variant& Params)
{
    // Makes DoSave close the form after a successful save instead of returning to browsing or
    // starting another record.
    FCloseAfterSave = true;
    // The values have to be in the data module before DoAdd starts the record, since a new record
    // takes them together with its defaults.
    if (TdmSingle* dm = SingleModule())
        dm->FLaunchValues = Params;
    return DoAdd(true);
}

// Returns true only when the edit really started and the values were applied. If DoEdit refuses,
// the method leaves before ApplyDefaultValues could touch a record that is not being edited.
bool TfrmSingle::DoEditWithParams(const Variant& Params)
{
    FCloseAfterSave = true;
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    dm->FLaunchValues = Params;
    if (!DoEdit())
        return false;
    // The host hands the values over to be edited in: a new record takes
    // them with its defaults, a stored one once its edit has started.
    dm->ApplyDefaultValues();
    return true;
}

// ---------------------------------------------------------------------------
// Commands

bool TfrmSingle::DoAdd(bool ClearCarry)
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    // Carried values are dropped for an add the user or host starts. DoSave passes false when it
    // goes on to the next record, so there they survive.
    if (ClearCarry)
        dm->ClearCarryValues();
    pgHead->SetActivePageIndex(0);
    const bool result = TfrmBase::DoAdd(ClearCarry);
    // CanFocus is asked first because giving the focus to a hidden or disabled control raises an
    // error.
    if (result && FAddFocusControl && FAddFocusControl->CanFocus())
        FAddFocusControl->SetFocus();
    return result;
}

bool TfrmSingle::DoEdit()
{
    if (!SingleModule())
        return false;
    // The browse page is disabled during an edit, so it is left in any case. From another page the
    // form moves to the first one only if the user chose that option.
    if (FIsFocusPageOne || pgHead->ActivePage() == tbsBrowse)
        pgHead->SetActivePageIndex(0);
    // Rule colours are taken off before editing starts, so the fields are edited in their own
    // colours.
    if (FColorManage && FColorComponents)
        FColorComponents->RestoreColors();
    const bool result = TfrmBase::DoEdit();
    if (result && FEditFocusControl && FEditFocusControl->CanFocus())
        FEditFocusControl->SetFocus();
    return result;
}

// Posts the record, copies keys to the body rows where needed and sends the changes to the server.
// On success the form closes, starts the next record or goes back to browsing. On failure it shows
// a message and reopens the record for editing.
bool TfrmSingle::DoSave()
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    TClientDataSet* cds = dm->cdsMain;
    bool result = false;
    // A refused post (a missing required field) was reported by the check;
    // the save stops there and counts as failed.
    TScopeExit failed([&] { FLastSaveFailed = !result; });
    // The post stands outside the try block, so a refusal leaves the method as an exception
    // without the general save message. The scope guard above still marks the save as failed, as
    // result is false until the server accepts.
    if (cds->State() == dsEdit || cds->State() == dsInsert)
        cds->Post();
    try {
        // Body rows whose keys cannot be copied stop the save here, before
        // anything reaches the server.
        if (FFormState == 2)
            dm->CopyKeysToBody();
        // A false answer and an ordinary exception end in the same failure path below; only the
        // exception leaves a log entry.
        result = dm->ApplyDataSet(cds);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog("Class SingleCF-DoSave", e.what(), "D");
        result = false;
    }
    if (result) {
        // Closing wins over adding the next record, so a form started with launch values closes
        // even when the user has chosen to keep adding.
        if (FCloseAfterSave) {
            // The form returns to the browsing state first, so that Close does not find it still
            // marked as editing.
            SetFormState(0);
            Close();
        } else if (FIsKeepOnAdd && FFormState == 2) {
            DoAdd(false);
        } else {
            SetFormState(0);
        }
        return true;
    }
    Brokers->ShowCodedMessage("E", "000008");
    // The post above ended the edit, so the record is opened again for the user to correct. The
    // state tests avoid a second Edit, and an empty dataset is left alone because Edit there would
    // start a new record.
    if (cds->Active() && cds->State() != dsEdit && cds->State() != dsInsert && !cds->IsEmpty())
        cds->Edit();
    return false;
}

bool TfrmSingle::DoCancel(bool Confirm)
{
    const bool result = TfrmBase::DoCancel(Confirm);
    // This condition holds for every row, so a completed cancel leaves no narrower one behind in
    // FWhere.
    if (result)
        FWhere = "1=1";
    // Runs even when the cancel was refused, because DoEdit may have taken the rule colours off.
    if (TdmSingle* dm = SingleModule())
        dm->RefreshColors();
    return result;
}

bool TfrmSingle::DoQuery()
{
    if (!SingleModule())
        return false;
    QBEForm();
    const bool result = TfrmBase::DoQuery();
    // State, page and focus are set whatever the base query returned; the caller still gets that
    // result.
    SetFormState(0);
    pgHead->SetActivePage(tbsBrowse);
    if (gdHead->CanFocus())
        gdHead->SetFocus();
    return result;
}

bool TfrmSingle::DoPrint()
{
    if (!SingleModule() || !CommandAllowed('P') || ReportID.IsEmpty() || !TBrokers::IsPresent(Brokers->HostObject))
        return false;
    // The report program gets the document's key values and whether to
    // preview first.
    AnsiString joined;
    // Tokens are counted from 1: the joined text "A||7" gives the two keys "A" and "7", in that
    // order.
    JoinKeyValues("||", joined);
    std::vector<Variant> keys;
    for (int i = 1; i <= TokenCount(joined, "||"); ++i)
        keys.push_back(GetToken(joined, "||", i));
    // Two arrays go to the report program: who prints which report for which window, then the
    // preview flag and the nested key array. OpenReport relies on that two-part shape.
    return OpenReport(VarArrayOf({Brokers->UserID, Brokers->CompanyID, ReportID, static_cast<int>(Handle())}),
        VarArrayOf({FPrintPreview, VarArrayOf(std::span<const Variant>(keys))}));
}

bool TfrmSingle::OpenReport(const Variant& Params, const Variant& Keys)
{
    // Keys is read-only, so a batch changes a copy: {false, {"A", "7"}} becomes {false, {"A",
    // "7"}, true}. Elements are read from the array's own lower bound, so it need not start at 0.
    Variant keys = Keys;
    // In a batch the report program keeps quiet and answers instead; the
    // batch sums the answers up once.
    if (FBatchPrinting && keys.IsArray())
        keys = VarArrayOf({keys[VarArrayLowBound(keys, 1)], keys[VarArrayLowBound(keys, 1) + 1], true});
    Variant answer;
    const bool made = Brokers->OpenWork(Params, keys, &answer);
    // Only a plain value is kept as the answer. Empty, null and array results become an empty
    // string, so no answer from an earlier print lingers.
    FPrintAnswer = VarIsEmpty(answer) || VarIsNull(answer) || VarIsArray(answer) ? AnsiString() : VarToStr(answer);
    return made;
}

void TfrmSingle::ShowPrinted()
{
    // A print counts in the document (its print count and save count), so
    // the browsed documents are read again and the printed one stays
    // current; a failure here leaves the print made and the view as it was.
    TdmSingle* dm = SingleModule();
    // Pending changes or an edit in progress rule out the refresh, and without a current row there
    // is no document to find again.
    if (!dm || !dm->cdsMain->Active() || dm->cdsMain->IsEmpty() || dm->cdsMain->ChangeCount() > 0 || FFormState != 0)
        return;
    AnsiString joined;
    // The keys are read before the refresh, because afterwards another record may be current.
    JoinKeyValues("||", joined);
    std::vector<Variant> keys;
    for (int i = 1; i <= TokenCount(joined, "||"); ++i)
        keys.push_back(GetToken(joined, "||", i));
    try {
        dm->cdsMain->Refresh();
        // Locate expects field names separated by semicolons, whereas the key list uses commas:
        // "TA001,TA002" becomes "TA001;TA002". One key is passed as a plain value, several as an
        // array.
        const AnsiString fields = StringReplace(dm->FKeyFields, ",", ";", {rfReplaceAll});
        if (!keys.empty())
            dm->cdsMain->Locate(fields, keys.size() == 1 ? keys[0] : VarArrayOf(std::span<const Variant>(keys)), {});
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
    }
}

bool TfrmSingle::SetCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order)
{
    const bool result = TfrmBase::SetCondition(DataSet, Where, Order);
    TdmSingle* dm = SingleModule();
    // An index that the new condition brought to the head becomes the default sort. Other datasets
    // and an empty index name leave the default as it was.
    if (dm && DataSet == dm->cdsMain && !DataSet->IndexFieldNames().IsEmpty())
        dm->SetDefaultSort(DataSet->IndexFieldNames());
    return result;
}

bool TfrmSingle::CheckRequired(TDataSet* DataSet)
{
    TdmSingle* dm = SingleModule();
    if (dm && DataSet == dm->cdsMain && (DataSet->State() == dsEdit || DataSet->State() == dsInsert)) {
        // The server numbers the auto-numbered key: it may be empty here.
        AnsiString keys;
        // Builds the key list without the auto-numbered field. With keys "TA001,TA002" and TA002
        // auto-numbered, the check below gets "cdsMain:TA001". If no key is left, the check is
        // skipped.
        for (int i = 1; i <= TokenCount(dm->FKeyFields, ","); ++i) {
            const AnsiString key = Trim(GetToken(dm->FKeyFields, ",", i));
            if (!key.IsEmpty() && !SameText(key, dm->GetAutoNumberField()))
                keys += (keys.IsEmpty() ? "" : ",") + key;
        }
        if (!keys.IsEmpty() && !CheckRequiredFields(DataSet, "cdsMain:" + keys))
            return false;
    }
    // The base check follows only when the keys are filled, so missing keys are reported first.
    return TfrmBase::CheckRequired(DataSet);
}

TwwDBGrid* TfrmSingle::HeadGrid() const { return gdHead; }

// Gives the key values as text in the order of FKeyFields. Single quotes are doubled for use
// inside an SQL literal, so O'Neil becomes O''Neil. A field that is not found still adds an empty
// string, which keeps the positions aligned; without a data module the array is empty.
void TfrmSingle::GetKeyValues(Variant& Values)
{
    TdmSingle* dm = SingleModule();
    std::vector<Variant> out;
    if (dm)
        for (int i = 1; i <= TokenCount(dm->FKeyFields, ","); ++i) {
            TField* f = dm->cdsMain->FindField(Trim(GetToken(dm->FKeyFields, ",", i)));
            out.push_back(f ? StringReplace(f->AsString(), "'", "''", {rfReplaceAll}) : AnsiString());
        }
    Values = VarArrayOf(std::span<const Variant>(out));
}

// Answers only for the table the server data names under M11_TABLE, compared without regard to
// case. Another table or an unknown field gives nullptr.
TField* TfrmSingle::GetTableField(const AnsiString& TableName, const AnsiString& FieldName)
{
    TdmSingle* dm = SingleModule();
    if (!dm || !SameText(TableName, Brokers->ServerData->Values("M11_TABLE")))
        return nullptr;
    return dm->cdsMain->FindField(FieldName);
}

void TfrmSingle::GetNewDocNo(AnsiString& DocNo)
{
    TdmSingle* dm = SingleModule();
    try {
        // Today's date is the fallback when the document has no date field. A date field is
        // written as eight digits, so 5 March 2024 gives 20240305; a field of another type is
        // taken as its text stands.
        AnsiString date = FormatDateTime("YYYYMMDD", Now());
        if (TField* f = dm ? dm->cdsMain->FindField(dm->FDocDateField) : nullptr) {
            if (f->DataType() == ftDate || f->DataType() == ftDateTime)
                date = FormatDateTime("YYYYMMDD", f->AsDateTime());
            else
                date = f->AsString();
        }
        Brokers->QueryMaxSeq(dm->cdsMain, dm->FMainTable, dm->FKeyFields, date, DocNo);
        // An unusable answer is turned into an exception so that it shares the handler below with
        // real failures.
        if (DocNo.IsEmpty() || DocNo == "unKnow")
            throw Exception("The validator gave no document number");
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // After a failure the caller receives this text rather than an empty string, and the user
        // has already seen the message.
        DocNo = "unknown";
        Brokers->ShowCodedMessage("E", "000033");
    }
}

// ---------------------------------------------------------------------------
// States and commands shown

void TfrmSingle::UpdateCommands()
{
    // The base sets its buttons first. The print test below reads btnPrint's new state and can
    // only narrow it, never switch on what the base refused.
    TfrmBase::UpdateCommands();
    TdmSingle* dm = SingleModule();
    // Commands may be updated before the layout is built; btnOK is still null then.
    if (!dm || !btnOK)
        return;
    TClientDataSet* cds = dm->cdsMain;
    const bool editing = cds->State() == dsEdit || cds->State() == dsInsert;
    const bool hasRows = cds->Active() && !cds->IsEmpty();
    const bool print = btnPrint->Enabled() && !ReportID.IsEmpty() && FFormState == 0 && hasRows && FCanPrint
        && (HostRights & hrPrint);
    btnPrint->SetEnabled(print);
    for (TMenuItem* item : {miPrint, miPreview, miVoucherFormats})
        item->SetEnabled(print);
    btnOK->SetEnabled(editing);
    miOK->SetEnabled(editing);
    btnCancel->SetEnabled(editing);
    miCancel->SetEnabled(editing);
    miTable2Excel->SetEnabled(hasRows && !editing && FCanPrint);
    miTable2Excel2->SetEnabled(hasRows && !editing && FCanPrint);
    // Called after the print button is set, because the batch items take their state from it.
    UpdateBatchCommands();
    tbsBrowse->SetTabVisible(FFormState == 0);
    FColorButton->SetEnabled(btnQuery->Enabled() && btnQuery->Visible());
}

// Works from the state of btnPrint, so it has to run after that button is updated. Batch selection
// is then chained to batch printing: if printing is off, both selection items in the batch menu
// are off too.
void TfrmSingle::UpdateBatchCommands()
{
    TdmSingle* dm = SingleModule();
    const bool browsing = dm && FFormState == 0 && dm->cdsMain->Active() && !dm->cdsMain->IsEmpty();
    for (TMenuItem* item : {miSelectAll, miUnSelectAll})
        item->SetEnabled(browsing);
    // Batch printing and its selection follow the print command.
    miBBPrint->SetEnabled(miDirectPrint->Enabled() && btnPrint->Enabled() && !ReportID.IsEmpty());
    miBBSelectAll->SetEnabled(FFormState == 0 && miBBPrint->Enabled());
    miBBUnSelectAll->SetEnabled(miBBSelectAll->Enabled());
}

// State is numbered differently from FFormState: here 1 is the one state without editing, whereas
// FFormState is 0 while browsing. The two must not be mixed up.
void TfrmSingle::ShowFormState(std::uint8_t State)
{
    const bool editing = State != 1;
    TdmSingle* dm = SingleModule();
    if (pgHead && dm) {
        // The last page is the browse page, which works the other way round from the rest: enabled
        // while not editing, disabled during an edit.
        const int last = pgHead->PageCount() - 1;
        for (int i = 0; i < ComponentCount(); ++i) {
            auto* c = dynamic_cast<TControl*>(Components(i));
            if (!c || !(dynamic_cast<TSpeedButton*>(c) || dynamic_cast<TBitBtn*>(c)))
                continue;
            auto* page = dynamic_cast<TTabSheet*>(c->Parent());
            if ((page && page->PageControl() == pgHead && page->PageIndex() != last) || c->Parent() == pnlHead)
                c->SetEnabled(editing);
        }
        // Keys cannot change while a stored document is edited.
        SetEnabledByDataField(this, dm->FKeyFields, ",", State != 2);
        // Bit i of Rights opens page i for editing. With Rights at 5, binary 101, pages 0 and 2
        // can be edited and page 1 cannot. The limit of 14 keeps clear of the bits from 16 up,
        // which pgHeadChange reads for another purpose.
        for (int i = 0; i <= last && i <= 14; ++i)
            if (i != last)
                pgHead->Pages(i)->SetEnabled(editing && ((Rights >> i) & 1));
        if (last >= 0)
            pgHead->Pages(last)->SetEnabled(!editing);
        // The panel above the pages follows the right of the first page, bit 0.
        pnlHead->SetEnabled(editing && (Rights & 1));
    }
    TfrmBase::ShowFormState(State);
}

void TfrmSingle::AfterLoadLayout()
{
    TfrmBase::AfterLoadLayout();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    // The list has entries separated by semicolons, each a dataset name, a colon and its fields.
    // From "cdsMain:TA001,TA003;cdsBody:TB004" only TA001 and TA003 are coloured, and the search
    // stops at the first cdsMain entry.
    for (int i = 1; i <= TokenCount(FRequiredFields, ";"); ++i) {
        const AnsiString item = GetToken(FRequiredFields, ";", i);
        if (SameText(Trim(GetToken(item, ":", 1)), "cdsMain")) {
            SetColorByDataField(this, GetToken(item, ":", 2), ",", kRequiredColor);
            break;
        }
    }
    // Painted after the required fields, so a key that is also required ends up in the key colour.
    SetColorByDataField(this, dm->FKeyFields, ",", kKeyColor);
    FitDBGridColumns(gdHead);
}

// ---------------------------------------------------------------------------
// Pages and keys

void TfrmSingle::pgHeadChanging(TObject*, bool&) { FPreviousPage = pgHead->ActivePage(); }

// Sends the user back to FPreviousPage when the new page is not allowed. NextPage and FormKeyDown
// set that page themselves and call this directly, so page changes made in code pass the same
// test.
void TfrmSingle::pgHeadChange(TObject*)
{
    if (!SingleModule() || !FPreviousPage)
        return;
    // Bits 16 to 29 of Rights close pages 1 to 14: page 3 is refused when bit 18 is set. Page 0
    // has no such bit and stays reachable.
    const int at = pgHead->ActivePageIndex();
    if ((FFormState == 1 || FFormState == 2) && pgHead->ActivePage() == tbsBrowse && FIsFocusPageOne)
        pgHead->SetActivePage(FPreviousPage);
    else if (at >= 1 && at <= 14 && ((Rights >> (15 + at)) & 1))
        pgHead->SetActivePage(FPreviousPage);
}

// Steps through the pages in a circle; during an edit the browse page is left out of it. The data
// module is used without a test, so callers must have checked SingleModule() first, as both key
// handlers do.
void TfrmSingle::NextPage(bool Forward)
{
    TdmSingle* dm = SingleModule();
    const bool editing = dm->cdsMain->State() == dsEdit || dm->cdsMain->State() == dsInsert;
    const int at = pgHead->ActivePageIndex();
    const int browse = tbsBrowse->PageIndex();
    FPreviousPage = pgHead->ActivePage();
    if (Forward) {
        // With the browse page at index 2, an edit going forward from page 1 returns to page 0
        // instead of stepping onto 2.
        if (!editing || at + 1 != browse)
            pgHead->SelectNextPage(true);
        else
            pgHead->SetActivePageIndex(0);
    } else {
        if (!editing || at != 0) {
            pgHead->SelectNextPage(false);
        } else {
            // Going back from page 0 during an edit lands on the nearest visible page before the
            // browse page. Index 0 is accepted even if hidden, so the search ends on a page
            // whenever one precedes the browse page.
            for (int i = browse - 1; i >= 0; --i)
                if (pgHead->Pages(i)->TabVisible() || i == 0) {
                    pgHead->SetActivePageIndex(i);
                    break;
                }
        }
    }
    pgHeadChange(pgHead);
}

void TfrmSingle::FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift)
{
    if (SingleModule()) {
        const bool ctrl = Shift.Contains(ssCtrl);
        const bool shift = Shift.Contains(ssShift);
        // Ctrl+Shift+Tab and Ctrl+PageUp go back, Ctrl+Tab and Ctrl+PageDown go forward. Setting
        // Key to 0 keeps the focused control from acting on the same keystroke.
        if (ctrl && ((shift && Key == VK_TAB) || (!shift && Key == VK_PRIOR))) {
            NextPage(false);
            Key = 0;
            return;
        }
        if (ctrl && !shift && (Key == VK_TAB || Key == VK_NEXT)) {
            NextPage(true);
            Key = 0;
            return;
        }
        // Plain Enter in a grid on the browse page opens the current record on the first page, as
        // a double click does.
        if (Key == VK_RETURN && Shift.Empty() && dynamic_cast<TCustomDBGrid*>(ActiveControl())
            && pgHead->ActivePage() == tbsBrowse) {
            FPreviousPage = tbsBrowse;
            pgHead->SetActivePageIndex(0);
            pgHeadChange(pgHead);
            Key = 0;
            return;
        }
    }
    TfrmBase::FormKeyDown(Sender, Key, Shift);
}

void TfrmSingle::FormKeyPress(TObject* Sender, char& Key)
{
    TWinControl* active = ActiveControl();
    TdmSingle* dm = SingleModule();
    if (active && dm) {
        // These characters open the calculator instead of being typed, but only in a numeric
        // field. Minus is not among them, so negative numbers can still be entered.
        if ((Key == '+' || Key == '*' || Key == '/') && IsNumberField(NumberFieldOf(active))) {
            Key = 0;
            Calculate(active);
            return;
        }
        // Enter moves on or saves only while the head is not just browsing. Memos are excepted,
        // since Enter makes a new line there.
        if (Key == '\r' && !dynamic_cast<TCustomMemo*>(active) && dm->cdsMain->State() != dsBrowse) {
            // This test has to come before the list lookup: the last head control is in that list
            // too, and Enter would otherwise turn the page instead of saving.
            if (active == FLastHeadControl) {
                Key = 0;
                DoSave();
                return;
            }
            if (FPageLastControls->IndexOf(active->Name()) >= 0) {
                Key = 0;
                NextPage(true);
                return;
            }
            // Inside a radio group the focus is on a single button, while the list holds the name
            // of the group. Hence the parent is looked up, and Enter leaves the group as a whole
            // or moves to the next control.
            if (auto* group = dynamic_cast<TCustomRadioGroup*>(active->Parent())) {
                Key = 0;
                if (FPageLastControls->IndexOf(group->Name()) >= 0)
                    NextPage(true);
                else
                    SelectNext(active, true, true);
                return;
            }
        }
    }
    TfrmRadical::FormKeyPress(Sender, Key);
}

void TfrmSingle::FormResize(TObject* Sender)
{
    TfrmRadical::FormResize(Sender);
    // The second panel takes the width the others leave: a form 1000 wide gives it 710. Below 290
    // the result is held at 0 rather than going negative.
    if (Status && Status->Panels()->Count() > 1)
        Status->Panels()->Items(1)->SetWidth(std::max(0, Width() - 290));
}

void TfrmSingle::FormClose(TObject* Sender, TCloseAction& Action)
{
    TfrmBase::FormClose(Sender, Action);
    // Set after the base handler, so the form is freed on closing whatever action the base chose.
    Action = caFree;
    // The host reads the outcome here: 1 for the modes started with launch values, otherwise 2. An
    // import with three failures returns -3, so a negative code carries the number of failures.
    ResultCode = RunMode == 7 || RunMode == 8 ? 1 : 2;
    // An import tells the host how many documents it could not import.
    if (RunMode == 11 && FImportFailures > 0)
        ResultCode = -FImportFailures;
}

// ---------------------------------------------------------------------------
// Calculator

TField* TfrmSingle::NumberFieldOf(TWinControl* Control) const
{
    // In a grid the selected column's field counts; otherwise the control must be a data-bound
    // edit.
    if (auto* grid = dynamic_cast<TFDBGrid*>(Control))
        return grid->SelectedField();
    return DataFieldOf(Control);
}

// Opens the calculator with the control's current value and writes the result back if the target
// may be changed. An empty result means nothing is written.
void TfrmSingle::Calculate(TWinControl* Control)
{
    try {
        auto write = [](TField* f, const AnsiString& result) {
            // A field shown as a percentage takes the result as a percentage.
            const AnsiString shown = f->DisplayText();
            // The percentage case needs a display text that differs from the edit text and has its
            // only percent sign at the end. A result of 0.15 is then stored as 15; without the
            // sign it is stored as it came.
            if (shown != f->Text() && shown.Pos("%") > 0 && shown.Pos("%") == shown.Length())
                f->SetAsFloat(StrToFloat(result) * 100);
            else
                f->SetAsString(result);
        };
        if (auto* grid = dynamic_cast<TFDBGrid*>(Control)) {
            TField* f = grid->SelectedField();
            // With no field selected the calculator still opens, starting empty, and its result is
            // dropped.
            const AnsiString result = Brokers->GetCalcValue(f ? f->Text() : AnsiString());
            if (f && !result.IsEmpty() && !f->ReadOnly())
                write(f, result);
            return;
        }
        // Tested before TCustomEdit, from which TDBEdit descends. In the other order a bound edit
        // would only have its text changed, bypassing the field.
        if (auto* edit = dynamic_cast<TDBEdit*>(Control)) {
            TField* f = edit->Field();
            const AnsiString result = Brokers->GetCalcValue(f ? f->Text() : edit->Text());
            if (result.IsEmpty() || !edit->Enabled() || edit->ReadOnly())
                return;
            // An edit not bound to a field takes the result as plain text; a bound one goes
            // through the field, so the percentage rule applies.
            if (!f)
                edit->SetText(result);
            else if (!f->ReadOnly())
                write(f, result);
            return;
        }
        if (auto* edit = dynamic_cast<TCustomEdit*>(Control)) {
            const AnsiString result = Brokers->GetCalcValue(edit->Text());
            if (!result.IsEmpty() && edit->Enabled())
                edit->SetText(result);
            return;
        }
        // No suitable control has the focus: the calculator opens for use on its own and the
        // result goes nowhere.
        Brokers->GetCalcValue("");
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // The calculator is a help; a value it cannot write stays as it was.
    }
}

void TfrmSingle::btnCalcClick(TObject*) { Calculate(ActiveControl()); }
void TfrmSingle::miCaclClick(TObject*) { Calculate(ActiveControl()); }

// ---------------------------------------------------------------------------
// Menus

void TfrmSingle::miOKClick(TObject*) { DoSave(); }
void TfrmSingle::miCancelClick(TObject*) { DoCancel(true); }

void TfrmSingle::miPrintClick(TObject*)
{
    FPrintPreview = false;
    // The documents are reread only after a successful print, since only then can the print count
    // have changed.
    if (DoPrint())
        ShowPrinted();
}

void TfrmSingle::miPreviewClick(TObject*)
{
    // DoPrint takes no argument for the preview and reads this flag instead. It is put back right
    // after the call, so later prints go out directly.
    FPrintPreview = true;
    const bool shown = DoPrint();
    FPrintPreview = false;
    if (shown)
        ShowPrinted();
}

void TfrmSingle::miTable2ExcelClick(TObject*)
{
    if (TdmSingle* dm = SingleModule())
        dm->ExportToExcel(dm->cdsMain, Owner(), true);
}

void TfrmSingle::miTable2Excel2Click(TObject*)
{
    if (TdmSingle* dm = SingleModule())
        dm->ExportToXlsFile(dm->cdsMain, Owner(), true);
}

void TfrmSingle::miOptionsClick(TObject*)
{
    // The owning handle frees the dialog at every way out, including the early return when it is
    // not confirmed.
    TOwned<TfrmOptions> dlg = MakeOwned<TfrmOptions>(this);
    if (dlg->ShowModal() != mrOk)
        return;
    // The form's own options are stored before the data module is looked up, so they take effect
    // even without one.
    FIsKeepOnAdd = dlg->GetKeepOnAdd();
    FIsFocusPageOne = dlg->GetFocusPageOne();
    // Switching the colour rules on takes effect at the next start.
    if (FColorManage && !dlg->GetColorManage()) {
        // The controls go back to their own colours at once.
        if (FColorComponents)
            FColorComponents->RestoreColors();
        FColorButton->SetVisible(false);
        FColorManage = false;
        // Closes the gap that the hidden filter button leaves in the tool bar.
        ArrangeToolButtons(ToolBar1);
    }
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    dm->FMoneyAutoZero = dlg->GetMoneyAutoZero();
    dm->FMoneyThousand = dlg->GetMoneyThousand();
    dm->FQuantityAutoZero = dlg->GetNumberAutoZero();
    dm->FQuantityThousand = dlg->GetNumberThousand();
    // Detached and attached again, the grids and edits show the new formats.
    for (int i = 0; i < dm->ComponentCount(); ++i)
        if (auto* source = dynamic_cast<TDataSource*>(dm->Components(i))) {
            TDataSet* data = source->DataSet();
            source->SetDataSet(nullptr);
            source->SetDataSet(data);
        }
}

void TfrmSingle::miSelectAllClick(TObject*)
{
    TdmSingle* dm = SingleModule();
    if (!dm || !dm->cdsMain->Active())
        return;
    // The loop visits every row, so bound controls are cut off meanwhile to avoid a redraw for
    // each one. The guard connects them again when the method ends.
    TControlsDisabled controls(*dm->cdsMain);
    // Selecting works on the current row, so the cursor has to travel through the data; the
    // bookmark brings the user back to the starting record.
    const TBookmark at = dm->cdsMain->GetBookmark();
    for (dm->cdsMain->First(); !dm->cdsMain->Eof(); dm->cdsMain->Next())
        gdHead->SelectedRows()->SetCurrentRowSelected(true);
    dm->cdsMain->GotoBookmark(at);
}

void TfrmSingle::miUnSelectAllClick(TObject*) { gdHead->SelectedRows()->Clear(); }

// ---------------------------------------------------------------------------
// Head grid

void TfrmSingle::gdHeadTitleButtonClick(TObject*, const AnsiString& AFieldName)
{
    // MultiSelected is the column used for marking rows, so a click on its title does not sort.
    if (SameText(AFieldName, "MultiSelected"))
        return;
    if (TdmSingle* dm = SingleModule())
        dm->SortByField(AFieldName);
}

void TfrmSingle::gdHeadCalcTitleAttributes(TObject*, const AnsiString& AFieldName, TFont*, TBrush* ABrush, TAlignment&)
{
    TdmSingle* dm = SingleModule();
    // A whole key name only: "A001" is not a key because "TA001" is.
    if (dm && TdmBase::FindWholeWord(AFieldName, StringReplace(dm->FKeyFields, " ", "", {rfReplaceAll})) > 0)
        ABrush->SetColor(kKeyColor);
}

void TfrmSingle::gdHeadCalcTitleImage(TObject*, TField* Field, TwwTitleImageAttributes& Attributes)
{
    TdmSingle* dm = SingleModule();
    // Only the column the data is sorted by gets a picture: 0 when ascending, 1 when descending.
    if (dm && Field && Field == dm->SortField())
        Attributes.ImageIndex = dm->IsIndexAscending(dm->cdsMain) ? 0 : 1;
}

void TfrmSingle::ToggleSelection()
{
    TBookmarkList* rows = gdHead->SelectedRows();
    rows->SetCurrentRowSelected(!rows->CurrentRowSelected());
}

void TfrmSingle::gdHeadDblClick(TObject*)
{
    // In the marking column a double click switches the row's mark. Elsewhere, or with no column
    // selected, it opens the record on the first page.
    TField* f = gdHead->SelectedField();
    if (f && SameText(f->FieldName(), "MultiSelected"))
        ToggleSelection();
    else
        pgHead->SetActivePageIndex(0);
}

void TfrmSingle::gdHeadKeyDown(TObject*, WORD& Key, TShiftState)
{
    TField* f = gdHead->SelectedField();
    // Space switches the mark only in the marking column; in other columns the key goes on to the
    // grid unchanged.
    if (Key == VK_SPACE && f && SameText(f->FieldName(), "MultiSelected")) {
        ToggleSelection();
        Key = 0;
    }
    // Runs after any key in the grid, not just after Space, so the commands follow the state of
    // the data.
    UpdateCommands();
}
