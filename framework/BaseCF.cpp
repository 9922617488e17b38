#include "framework/BaseCF.h"
#include "framework/QvQBE.h"

#include "framework/KnlBase.h"
#include "framework/ToolBarImages.h"
#include "framework/knlRadical.h"

#include "controls/QvzEdit.h"

#include "host/Brokers.h"
#include "host/CodeConverter.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"
#include "host/LibXml.h"
#include "host/MT_Doc.h"

#include "platform/db/DBClient.h"
#include "platform/ole/ComObj.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/ImgList.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/gridkit/wwdbgrid.h"

#include <algorithm>

namespace {

TFindDialogRunner& FindDialogRunner()
{
    static TFindDialogRunner runner;
    return runner;
}

// The components a command enables, for the extra command rights.
struct TCommandNames {
    char Command;
    const char* Button;
    const char* Item;
};
const TCommandNames kCommands[] = {
    {'A', "btnAdd", "miAdd"},
    {'Q', "btnQuery", "miQuery"},
    {'E', "btnEdit", "miEdit"},
    {'D', "btnDelete", "miDelete"},
    {'P', "btnPrint", nullptr},
};



bool PublishedBool(TObject* c, const char* name)
{
    return c && IsPublishedProp(c, name) && GetOrdProp(c, name) != 0;
}

} // namespace

void SetFindDialogRunner(TFindDialogRunner runner) { FindDialogRunner() = std::move(runner); }

AnsiString ItemDocumentFolder(const AnsiString& UserID)
{
    if (!detail::IsPlainFileName(UserID) || Trim(UserID).IsEmpty())
        return {};
    return WindowsPath(UserDataFolder() / "dms" / UserID.str());
}

bool IsViewableDocument(const AnsiString& FileName, const AnsiString& Folder)
{
    static const char* const kTypes[] = {".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".txt",
        ".rtf", ".csv", ".jpg", ".jpeg", ".png", ".bmp", ".gif", ".tif", ".tiff", ".dwg", ".dxf"};
    if (FileName.IsEmpty() || Folder.IsEmpty())
        return false;
    const AnsiString name = ExtractFileName(FileName);
    if (!detail::IsPlainFileName(name))
        return false;
    if (!SameText(IncludeTrailingPathDelimiter(ExtractFilePath(FileName)), IncludeTrailingPathDelimiter(Folder)))
        return false;
    const AnsiString ext = ExtractFileExt(name);
    return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return SameText(ext, t); })
        && FileExists(FileName);
}

// ---------------------------------------------------------------------------
// Creation

void TfrmBase::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetCaption("frmBase");
    BuildLayout();
    BuildSearchDialog();
    OnCreate = MakeEvent(this, &TfrmBase::FormCreate);
    OnActivate = MakeEvent(this, &TfrmBase::FormActivate);
    OnCloseQuery = MakeEvent(this, &TfrmBase::FormCloseQuery);
    OnClose = MakeEvent(this, &TfrmBase::FormClose);
    OnKeyDown = MakeEvent(this, &TfrmBase::FormKeyDown);
}

void TfrmBase::Destroy()
{
    if (FMTDoc)
        FMTDoc->Free();
    FMTDoc = nullptr;
    inherited::Destroy();
}

void TfrmBase::BuildLayout()
{
    ImageList1 = New<TImageList>(this);
    ImageList1->SetName("ImageList1");
    ImageList1->SetWidth(18);
    ImageList1->SetHeight(18);
    AddToolBarImages(ImageList1);

    Status = New<TStatusBar>(this);
    Status->SetName("Status");
    Status->SetParent(this);
    Status->SetAlign(alBottom);
    const std::pair<const char*, int> panels[] = {{"浏览", 40}, {"", 400}, {"单据笔数", 50}, {"0/0", 50}, {"", 60}};
    for (const auto& [text, width] : panels) {
        TStatusPanel* p = Status->Panels()->Add();
        p->SetText(GB(text));
        p->SetWidth(width);
    }

    ToolBar1 = New<TToolBar>(this);
    ToolBar1->SetName("ToolBar1");
    ToolBar1->SetParent(this);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetFlat(true);
    ToolBar1->SetButtonWidth(25);
    ToolBar1->SetImages(ImageList1);
    ToolBar1->SetShowHint(true);
    btnAdd = AddToolButton(this, ToolBar1, "btnAdd", "新增", 0, &TfrmBase::miAddClick);
    btnAdd->SetEnabled(false);
    btnQuery = AddToolButton(this, ToolBar1, "btnQuery", "查询", 1, &TfrmBase::miQueryClick);
    btnEdit = AddToolButton(this, ToolBar1, "btnEdit", "更改", 2, &TfrmBase::miEditClick);
    btnDelete = AddToolButton(this, ToolBar1, "btnDelete", "删除", 3, &TfrmBase::miDeleteClick);
    btnPrint = AddToolButton(this, ToolBar1, "btnPrint", "打印", 4, nullptr);
    AddToolButton(this, ToolBar1, "ToolButton1", "", -1, nullptr)->SetStyle(tbsSeparator);
    btnFirst = AddToolButton(this, ToolBar1, "btnFirst", "第一个", 5, &TfrmBase::miFirstClick);
    btnPrior = AddToolButton(this, ToolBar1, "btnPrior", "上一个", 6, &TfrmBase::miPriorClick);
    btnNext = AddToolButton(this, ToolBar1, "btnNext", "下一个", 7, &TfrmBase::miNextClick);
    btnLast = AddToolButton(this, ToolBar1, "btnLast", "最后一个", 8, &TfrmBase::miLastClick);
    btnReFresh = AddToolButton(this, ToolBar1, "btnReFresh", "重取", 9, nullptr);
    AddToolButton(this, ToolBar1, "ToolButton2", "", -1, nullptr)->SetStyle(tbsSeparator);

    MainMenu = New<TMainMenu>(this);
    MainMenu->SetName("MainMenu");
    MainMenu->SetOwnerDraw(true);
    MainMenu->SetImages(ImageList1);
    SetMenu(MainMenu);
    TMenuItem* root = MainMenu->Items();
    MenuItem1 = AddMenuItem(this, root, "MenuItem1", "资料(&D)", scNone, nullptr);
    MenuItem1->SetGroupIndex(11);
    miAdd = AddMenuItem(this, MenuItem1, "miAdd", "新增(&A)", ShortCut(VK_F5, {}), &TfrmBase::miAddClick);
    miQuery = AddMenuItem(this, MenuItem1, "miQuery", "查询(&Q)", ShortCut(VK_F6, {}), &TfrmBase::miQueryClick);
    miEdit = AddMenuItem(this, MenuItem1, "miEdit", "更改(&E)", ShortCut(VK_F7, {}), &TfrmBase::miEditClick);
    miDelete = AddMenuItem(this, MenuItem1, "miDelete", "删除(&D)", ShortCut(VK_F8, {}), &TfrmBase::miDeleteClick);
    miViewItem = AddMenuItem(this, MenuItem1, "miViewItem", "查看文档(&V)", ShortCut(VK_F10, {}), &TfrmBase::miViewItemClick);
    miViewItem->SetVisible(false);
    AddMenuItem(this, MenuItem1, "N1", "-", scNone, nullptr);
    miFirst = AddMenuItem(this, MenuItem1, "miFirst", "第一个(&F)", ShortCut('H', {ssCtrl}), &TfrmBase::miFirstClick);
    miPrior = AddMenuItem(this, MenuItem1, "miPrior", "上一个(&P)", scNone, &TfrmBase::miPriorClick);
    miNext = AddMenuItem(this, MenuItem1, "miNext", "下一个(&N)", scNone, &TfrmBase::miNextClick);
    miLast = AddMenuItem(this, MenuItem1, "miLast", "最后一个(&L)", ShortCut('E', {ssCtrl}), &TfrmBase::miLastClick);
    N9 = AddMenuItem(this, MenuItem1, "N9", "-", scNone, nullptr);
    NG = AddMenuItem(this, MenuItem1, "NG", "保存视图(&G)", scNone, &TfrmBase::NGClick);
    MenuItem11 = AddMenuItem(this, root, "MenuItem11", "功能(&F)", scNone, &TfrmBase::MenuItem11Click);
    MenuItem11->SetGroupIndex(12);
    miToolBar = AddMenuItem(this, MenuItem11, "miToolBar", "工具栏(&S)", ShortCut('S', {ssCtrl}), &TfrmBase::miToolBarClick);
    miToolBar->SetChecked(true);
    miManager = AddMenuItem(this, MenuItem11, "miManager", "管理字段(&M)", ShortCut('M', {ssCtrl}), &TfrmBase::miManagerClick);
    mnSp = AddMenuItem(this, MenuItem11, "mnSp", "-", scNone, nullptr);
    mnSearch = AddMenuItem(this, MenuItem11, "mnSearch", "快速定位(&F)", ShortCut('F', {ssCtrl}), &TfrmBase::mnSearchClick);
    MenuItem16 = AddMenuItem(this, root, "MenuItem16", "退出(&X)", scNone, nullptr);
    MenuItem16->SetGroupIndex(100);
    miExit = AddMenuItem(this, MenuItem16, "miExit", "退出(&X)", scNone, &TfrmBase::miExitClick);
}

void TfrmBase::FormCreate(TObject* Sender)
{
    TfrmRadical::FormCreate(Sender);
    ApplyRights();
}

void TfrmBase::FormActivate(TObject*) {}

// ---------------------------------------------------------------------------
// Start-up

void TfrmBase::InitSettings()
{
    inherited::InitSettings();
    FLastSaveFailed = false;
    FPrintPreview = false;
}

void TfrmBase::ConnectData()
{
    inherited::ConnectData();
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    dm->ShowAuditFields(false);
    for (int i = 0; i < dm->ComponentCount(); ++i)
        if (auto* source = dynamic_cast<TDataSource*>(dm->Components(i)))
            RebindDataSources(source);
    dm->AfterOpenHook();
    ShowFormState(1);
    RecordChanged(dm->cdsMain);
    Status->Panels()->Items(4)->SetText(dm->MIDAS->Address() + " - " + IntToStr(dm->MIDAS->Port()));
}

void TfrmBase::SetupForm()
{
    inherited::SetupForm();
    if (TdmBase* dm = BaseModule()) {
        if (HasRight(34))
            SetFieldsState(FPriceFields, "ReadOnly");
        else if (!HasRight(32))
            SetFieldsState(FPriceFields, "Disabled");
        if (HasRight(35))
            SetFieldsState(FAmountFields, "ReadOnly");
        else if (!HasRight(33))
            SetFieldsState(FAmountFields, "Disabled");
        const AnsiString unitMode = Brokers->GetSysValue("SYS024");
        if (unitMode == "1" || unitMode == "3")
            SetFieldsState(FSmallUnitFields, "Disabled");
        if (unitMode == "1" || unitMode == "2")
            SetFieldsState(FPackageFields, "Disabled");
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            if (GetToken(c->Hint(), "|", 1).IsEmpty())
                c->SetHint(" " + c->Hint());
        }
        dm->LoadNumberFieldsSetting();
    }
    FIsFocusPageOne = ReadUserOption(Brokers, uoFocusPageOne);
    FIsKeepOnAdd = ReadUserOption(Brokers, uoKeepOnAdd);
}

int TfrmBase::OptionsMoneyDigits()
{
    TdmBase* dm = BaseModule();
    return dm ? dm->GetCurrencyDigits(Brokers->GetSysValue("sys003"), cdtMoney) : 2;
}

void TfrmBase::AfterShow()
{
    inherited::AfterShow();
    if (RunMode != 10)
        ApplyUserSettings();
    LoadGridLayout();
    AfterLoadLayout();
    if (TdmBase* dm = BaseModule())
        for (const char* name : {"M11_TABLE", "D11_TABLE", "H11_TABLE", "F11_TABLE"})
            dm->LoadFieldPrecision(Brokers->ServerData->Values(name));
}

void TfrmBase::FormClose(TObject* Sender, TCloseAction& Action)
{
    TfrmRadical::FormClose(Sender, Action);
    if (FQBEForm && FQBEForm->Owner() == this) {
        FQBEForm->Free();
        FQBEForm = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Keys

void TfrmBase::FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift)
{
    if (Key == VK_ESCAPE && Shift.Empty() && DataModule) {
        Key = 0;
        if (FFormState == 0)
            DoExitForm();
        else
            DoCancel(true);
        return;
    }
    TfrmRadical::FormKeyDown(Sender, Key, Shift);
}

void TfrmBase::LookupKeyDown(WORD& Key, TWinControl* Control)
{
    // A read-only control takes the focus and opens no look-up; F11 shows
    // its characters all the same.
    if (Key == VK_F11 || !PublishedBool(Control, "ReadOnly")) {
        inherited::LookupKeyDown(Key, Control);
        return;
    }
    FocusLookupControl(Control);
    Key = 0;
    Abort();
}

void TfrmBase::F11KeyDown(WORD& Key, TWinControl* Control)
{
    inherited::F11KeyDown(Key, Control);
    ShowCharacters(Control, FItemFields, false);
    Key = 0;
}

void TfrmBase::GetHelpKeyword(const AnsiString& Base, AnsiString& Keyword)
{
    if (FFormState == 0)
        Keyword = Base + "0000";
    else
        inherited::GetHelpKeyword(Base, Keyword);
}

// ---------------------------------------------------------------------------
// Menu and tool bar

void TfrmBase::miAddClick(TObject*) { DoAdd(true); }
void TfrmBase::miQueryClick(TObject*)
{
    if (CommandAllowed('Q'))
        DoQuery();
}

bool TfrmBase::DoQuery()
{
    // The query form is made on the first query and kept, so the next query
    // starts from the last condition.
    TdmBase* dm = BaseModule();
    if (!dm)
        return true;
    auto* qbe = dynamic_cast<TQBEForm*>(FQBEForm);
    if (!qbe) {
        qbe = New<TQBEForm>(this);
        FQBEForm = qbe;
        qbe->Setup(dm->cdsMain, dm->FMainTable, dm->FKeyFields, dm->FMainSelectList, SQLType != 0);
    }
    qbe->SetTopRows(StrToIntDef(Trim(Brokers->GetSysValue("SYS151")), 500));
    AnsiString where, order;
    if (!qbe->Execute(where, order))
        return false;
    try {
        const TCursor cursor = Screen->Cursor();
        Screen->SetCursor(crHourGlass);
        TScopeExit back([&] { Screen->SetCursor(cursor); });
        // The limit the user chose goes to the server before the head is
        // read again.
        if (SQLType == 0)
            dm->AppServer.OleProcedure("SetTopRow", qbe->GetTopRows());
        AnsiString translated;
        TranslateCondition(where, translated);
        return SetCondition(dm->cdsMain, translated, order);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        ::MessageDlg(VarToStr(ToUI(AnsiString(e.what()))), mtError, {mbOK}, 0);
        Brokers->ShowCodedMessage("W", "000001", {""}, 936, false);
        return false;
    }
}
void TfrmBase::miEditClick(TObject*) { DoEdit(); }
void TfrmBase::miDeleteClick(TObject*) { DoDelete(true); }
void TfrmBase::miViewItemClick(TObject*) { ViewDocument(); }
void TfrmBase::miExitClick(TObject*) { DoExitForm(); }
void TfrmBase::NGClick(TObject*) { SaveGridLayout(); }

void TfrmBase::miFirstClick(TObject*)
{
    if (TdmBase* dm = BaseModule())
        dm->cdsMain->First();
}

void TfrmBase::miPriorClick(TObject*)
{
    if (TdmBase* dm = BaseModule(); dm && !dm->cdsMain->Bof())
        dm->cdsMain->Prior();
}

void TfrmBase::miNextClick(TObject*)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    dm->cdsMain->Next();
    // At the end of the fetched rows the next move fetches the next packet
    // (the head's before-scroll event) and lands on its first row.
    if (dm->cdsMain->Eof())
        dm->cdsMain->Next();
}

void TfrmBase::miLastClick(TObject*)
{
    if (TdmBase* dm = BaseModule())
        FetchNextPacket(dm->cdsMain);
}

void TfrmBase::miToolBarClick(TObject*)
{
    miToolBar->SetChecked(!miToolBar->Checked());
    ToolBar1->SetVisible(miToolBar->Checked());
}

void TfrmBase::miManagerClick(TObject*)
{
    miManager->SetChecked(!miManager->Checked());
    if (TdmBase* dm = BaseModule())
        dm->ShowAuditFields(miManager->Checked());
}

TwwDBGrid* TfrmBase::ActiveGrid() const
{
    TWinControl* c = ActiveControl();
    if (!c)
        return nullptr;
    if (auto* grid = dynamic_cast<TwwDBGrid*>(c))
        return grid;
    return dynamic_cast<TwwDBGrid*>(c->Parent());
}

void TfrmBase::MenuItem11Click(TObject*) { mnSearch->SetEnabled(ActiveGrid() != nullptr); }

void TfrmBase::mnSearchClick(TObject*)
{
    if (TwwDBGrid* grid = ActiveGrid())
        SearchGrid = grid;
    if (!SearchGrid)
        return;
    // The search walks the fetched rows only; fetching while it moves would
    // bring in packets the user did not ask for.
    TdmBase* dm = BaseModule();
    const bool autoFetch = dm ? dm->FAutoFetch : true;
    if (dm)
        dm->FAutoFetch = false;
    TScopeExit back([&] {
        if (dm)
            dm->FAutoFetch = autoFetch;
    });
    RunFindDialog(SearchGrid);
}

void TfrmBase::RunFindDialog(TwwDBGrid* Grid)
{
    if (FindDialogRunner()) {
        FindDialogRunner()(this, Grid);
        return;
    }
    qvSearchDialog1->SetSearchGrid(Grid);
    qvSearchDialog1->Execute();
}

void TfrmBase::BuildSearchDialog()
{
    QvUserIntl1 = New<TQvUserIntl>(this);
    QvUserIntl1->SetName("QvUserIntl1");
    QvUserIntl1->DialogFont()->SetName(GB("宋体"));
    QvUserIntl1->DialogFont()->SetHeight(-13);
    TQvUserMessages* messages = QvUserIntl1->UserMessages();
    messages->SetSearchedTextBlank(GB("查找的值不可为空。"));
    messages->SetSearchedTextNotFound(GB("\"%s\"没有找到"));
    TQvUserDialogInfo* info = QvUserIntl1->UserDialogInfo();
    info->SetBtnClose(GB("关闭(&O)"));
    info->SetBtnNext(GB("下一个(&N)"));
    info->SetChkCaseSentitive(GB("区分大小写(&C)"));
    info->SetChkWholeWords(GB("全字匹配(&W)"));
    info->SetGrpDirection(GB("方向"));
    info->SetGrpFields(GB("字段(&S)"));
    info->SetGrpOptions(GB("选项"));
    info->SetGrpOrigin(GB("区域"));
    info->SetLblSearchText(GB("查找的值(&T)"));
    info->SetRbBackward(GB("向上(&B)"));
    info->SetRbForward(GB("向下(&D)"));
    info->SetRbFromCursor(GB("从当前位置查找(&F)"));
    info->SetRbFromBeginning(GB("从头开始查找(&E)"));

    qvSearchDialog1 = New<TqvSearchDialog>(this);
    qvSearchDialog1->SetName("qvSearchDialog1");
    qvSearchDialog1->SetCaption(GB("快速定位"));
    qvSearchDialog1->SetCaseSensitive(false);
    qvSearchDialog1->SetDirection(sdForward);
    qvSearchDialog1->SetShowMessages(false);
    qvSearchDialog1->SetSortFields(sfSortByFieldName);
    qvSearchDialog1->SetOrigin(soFromCursor);
    qvSearchDialog1->SetWholeWordsOnly(false);
    qvSearchDialog1->SetUserIntl(QvUserIntl1);
    // The dialog's events reach the form's handlers with what they read.
    qvSearchDialog1->OnInitDialog = MakeEvent<void(TfrmSearchDlg*)>([this](TfrmSearchDlg* dialog) { qvSearchDialog1InitDialog(dialog); });
    qvSearchDialog1->BeforeSearch = MakeEvent<void(TfrmSearchDlg*)>([this](TfrmSearchDlg* dialog) {
        bool abort = false;
        qvSearchDialog1BeforeSearch(dialog->SearchedText(), abort);
        if (abort)
            Abort();
    });
    qvSearchDialog1->AfterSearch = MakeEvent<void(TfrmSearchDlg*, bool&)>([this](TfrmSearchDlg* dialog, bool& found) {
        qvSearchDialog1AfterSearch(dialog->SearchedText(), found);
    });
    qvSearchDialog1->OnSelectField = MakeEvent<void(TfrmSearchDlg*, const AnsiString&, const AnsiString&)>([this](TfrmSearchDlg*, const AnsiString& fieldName, const AnsiString&) {
        qvSearchDialog1SelectField(SearchGrid && SearchGrid->DataSource() ? SearchGrid->DataSource()->DataSet() : nullptr,
            fieldName);
    });
}

void TfrmBase::qvSearchDialog1InitDialog(TCustomForm* Dialog)
{
    if (!Dialog)
        return;
    Dialog->Font()->Assign(ToolBar1->Font());
    Dialog->SetCaption(VarToStr(ToUI(GB("快速定位"))));
    for (int i = 0; i < Dialog->ComponentCount(); ++i) {
        TComponent* c = Dialog->Components(i);
        if (IsPublishedProp(c, "Caption"))
            SetStrProp(c, "Caption", VarToStr(ToUI(GetStrProp(c, "Caption"))));
    }
    // The field list starts on the grid's selected column; a grid without
    // one leaves the list as it is.
    auto* dlg = dynamic_cast<TfrmSearchDlg*>(Dialog);
    if (!dlg || !SearchGrid)
        return;
    try {
        TField* selected = SearchGrid->SelectedField();
        const int index = selected ? dlg->FieldNames()->IndexOf(selected->FieldName()) : -1;
        if (index < 0)
            return;
        dlg->cbbFields->SetItemIndex(index);
        if (dlg->cbbFields->OnChange)
            dlg->cbbFields->OnChange(dlg->cbbFields);
    } catch (const Exception&) {
    }
}

void TfrmBase::qvSearchDialog1BeforeSearch(const AnsiString& SearchText, bool& Abort)
{
    if (!SearchText.IsEmpty())
        return;
    Brokers->ShowCodedMessage("E", "000032", {VarToStr(ToUI(GB("查找的值不可为空。")))});
    Abort = true;
}

void TfrmBase::qvSearchDialog1AfterSearch(const AnsiString& SearchText, bool Found)
{
    if (Found)
        return;
    const AnsiString text = "\"" + SearchText + "\"" + VarToStr(ToUI(GB("没有找到")));
    Brokers->ShowCodedMessage("E", "000032", {text});
}

void TfrmBase::qvSearchDialog1SelectField(TDataSet* DataSet, const AnsiString& FieldName)
{
    if (!DataSet || !SearchGrid)
        return;
    if (TField* f = DataSet->FindField(FieldName))
        SearchGrid->SetSelectedField(f);
}

void TfrmBase::DateFieldDBComboDlgExit(TObject* Sender)
{
    auto* c = dynamic_cast<TComponent*>(Sender);
    if (!c || !IsPublishedProp(c, "DataSource") || !IsPublishedProp(c, "DataField") || !IsPublishedProp(c, "Text"))
        return;
    auto* source = dynamic_cast<TDataSource*>(GetObjectProp(c, "DataSource"));
    TDataSet* ds = source ? source->DataSet() : nullptr;
    TField* f = ds ? ds->FindField(GetStrProp(c, "DataField")) : nullptr;
    if (!f)
        return;
    AnsiString text = GetStrProp(c, "Text");
    if (!DateSeparator.IsEmpty())
        text = ReplaceAll(text, DateSeparator, "", false);
    TdmBase* dm = BaseModule();
    if (!dm || !Trim(text).IsEmpty() || !f->CanModify() || f->AsString().IsEmpty())
        return;
    // The field is a date field when it carries the module's date mask.
    const AnsiString mask = f->EditMask();
    dm->DateFieldEditMask(f);
    const bool isDate = f->EditMask() == mask;
    f->SetEditMask(mask);
    if (isDate)
        f->SetAsString("");
}

// ---------------------------------------------------------------------------
// Rights and commands

void TfrmBase::ApplyRights()
{
    FCanAdd = HasRight(36);
    FCanQuery = HasRight(37);
    FCanSignOff = HasRight(43);
    if (!HasRight(31)) {
        FCanEdit = HasRight(38);
        FCanDelete = HasRight(39);
        FCanConfirm = HasRight(40);
        FCanUnconfirm = HasRight(41);
        FCanPrint = HasRight(42);
        FCanVoid = HasRight(45);
    }
    UpdateCommands();
}

void TfrmBase::RecordChanged(TDataSet* DataSet)
{
    if (!DataSet)
        return;
    if (HasRight(31)) {
        int kind = 0; // own
        if (DataSet->Active() && !DataSet->IsEmpty()) {
            TField* creator = DataSet->FindField("CREATOR");
            TField* group = DataSet->FindField("USR_GROUP");
            const AnsiString who = creator ? Trim(creator->AsString()) : AnsiString();
            const AnsiString g = group ? group->AsString() : AnsiString();
            if (!who.IsEmpty() && who != Brokers->UserID)
                kind = (GroupList.Pos("'" + g + "'") > 0 || GroupList.Pos("\"" + g + "\"") > 0) ? 1 : 2;
        }
        static const int table[6][3] = {
            {38, 47, 54}, {39, 48, 55}, {40, 49, 56}, {41, 50, 57}, {42, 51, 58}, {45, 52, 59}};
        FCanEdit = HasRight(table[0][kind]);
        FCanDelete = HasRight(table[1][kind]);
        FCanConfirm = HasRight(table[2][kind]);
        FCanUnconfirm = HasRight(table[3][kind]);
        FCanPrint = HasRight(table[4][kind]);
        FCanVoid = HasRight(table[5][kind]);
    }
    ApplyRights();
    TdmBase* dm = BaseModule();
    const int total = dm ? dm->FRecCount : 0;
    const int n = DataSet->Active() ? DataSet->RecNo() : 0;
    Status->Panels()->Items(3)->SetText(n > 0 ? IntToStr(n) + "/" + IntToStr(total) : IntToStr(total));
}

bool TfrmBase::CommandAllowed(char Command) const
{
    bool right = false;
    std::uint16_t bit = 0;
    switch (Command) {
    case 'A': right = FCanAdd; bit = hrAdd; break;
    case 'Q': right = FCanQuery; bit = hrQuery; break;
    case 'E': right = FCanEdit; bit = hrEdit; break;
    case 'D': right = FCanDelete; bit = hrDelete; break;
    case 'P': right = FCanPrint; bit = hrPrint; break;
    default: return false;
    }
    if (!right || !(HostRights & bit))
        return false;
    for (const TCommandNames& c : kCommands) {
        if (c.Command != Command)
            continue;
        const int n = TokenCount(ExPower, ";");
        for (int i = 1; i <= n; ++i) {
            const AnsiString item = GetToken(ExPower, ";", i);
            const AnsiString name = Trim(GetToken(item, "=", 1));
            const AnsiString value = Trim(GetToken(item, "=", 2));
            if ((SameText(name, c.Button) || (c.Item && SameText(name, c.Item))) && !value.IsEmpty() && value != "Y")
                return false;
        }
    }
    return true;
}

void TfrmBase::UpdateCommands()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    TClientDataSet* cds = dm->cdsMain;
    const bool browsing = !(cds->State() == dsEdit || cds->State() == dsInsert);
    const bool hasRows = browsing && cds->Active() && !cds->IsEmpty();
    auto set = [](TControl* button, TMenuItem* item, bool on) {
        if (button)
            button->SetEnabled(on);
        if (item)
            item->SetEnabled(on);
    };
    set(btnAdd, miAdd, browsing && FCanAdd && (HostRights & hrAdd));
    set(btnQuery, miQuery, browsing && FCanQuery && (HostRights & hrQuery));
    set(btnEdit, miEdit, hasRows && FCanEdit && (HostRights & hrEdit));
    set(btnDelete, miDelete, hasRows && FCanDelete && (HostRights & hrDelete));
    set(btnPrint, nullptr, hasRows && FCanPrint && (HostRights & hrPrint));
    set(btnFirst, miFirst, hasRows);
    set(btnPrior, miPrior, hasRows);
    set(btnNext, miNext, hasRows);
    set(btnLast, miLast, hasRows);
    miExit->SetEnabled(browsing);
    const bool view = cds->Active() && !cds->IsEmpty() && !FItemFields.IsEmpty();
    miViewItem->SetVisible(view);
    miViewItem->SetEnabled(view);
    FLastSaveFailed = false;
    const int n = TokenCount(ExPower, ";");
    for (int i = 1; i <= n; ++i) {
        const AnsiString item = GetToken(ExPower, ";", i);
        const AnsiString name = Trim(GetToken(item, "=", 1));
        const AnsiString value = Trim(GetToken(item, "=", 2));
        if (name.IsEmpty() || value.IsEmpty())
            continue;
        TComponent* c = FindComponent(name);
        if (c && IsPublishedProp(c, "Enabled"))
            SetOrdProp(c, "Enabled", value == "Y" ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------
// States

void TfrmBase::SetFormState(std::uint8_t State)
{
    FFormState = State;
    ShowFormState(State == 0 ? 1 : State == 1 ? 2 : 3);
}

void TfrmBase::ShowFormState(std::uint8_t State)
{
    static const char* const english[] = {"Browse", "Edit", "Insert"};
    static const char* const chinese[] = {"浏览", "更改", "新增"};
    const int i = State >= 1 && State <= 3 ? State - 1 : 0;
    AnsiString text;
    if (!UICodePage().IsChinese())
        text = english[i];
    else if (CodePageConverted)
        text = VarToStr(ToUI(GB(chinese[i])));
    else
        // The form's own conversion of its texts is still to come and
        // converts the panel with them.
        text = GB(chinese[i]);
    Status->Panels()->Items(0)->SetText(text);
    UpdateCommands();
}

// ---------------------------------------------------------------------------
// Commands

bool TfrmBase::DoAdd(bool)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    if (!CommandAllowed('A'))
        return false;
    dm->GetServerDate();
    SetCondition(dm->cdsMain, "1=2", dm->FKeyFields);
    SetFormState(2);
    dm->cdsMain->Append();
    SetFormState(2);
    return true;
}

bool TfrmBase::DoEdit()
{
    TdmBase* dm = BaseModule();
    if (!dm || !CommandAllowed('E') || !dm->CanModify())
        return false;
    TClientDataSet* cds = dm->cdsMain;
    if (!cds->Active() || cds->IsEmpty() || cds->State() != dsBrowse)
        return false;
    dm->GetServerDate();
    SetFormState(1);
    cds->Edit();
    SetFormState(1);
    return true;
}

void TfrmBase::ReReadAfterFailedDelete()
{
    TClientDataSet* cds = BaseModule()->cdsMain;
    try {
        if (cds->State() == dsEdit || cds->State() == dsInsert)
            cds->Cancel();
        cds->CancelUpdates();
        cds->Refresh();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog("BaseCF-484", e.what(), "D");
    }
}

bool TfrmBase::DoDelete(bool Confirm)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    TClientDataSet* cds = dm->cdsMain;
    bool ok = CommandAllowed('D') && cds->Active() && !cds->IsEmpty() && cds->State() == dsBrowse && dm->CanModify();
    if (ok && Confirm)
        ok = Brokers->ShowCodedMessage("C", "000001") == mrOk;
    bool result = ok;
    if (ok) {
        try {
            CascadeDelete(cds, true, true);
            // The head leaves the list, and the total the counters show with
            // it (a refused delete reads the list and its total again).
            if (dm->FRecCount > 0)
                --dm->FRecCount;
            if (cds->ApplyUpdates(0) > 0)
                throw Exception("The application server refused the delete");
        } catch (const EAbort&) {
            ReReadAfterFailedDelete();
            SetFormState(0);
            throw;
        } catch (const std::exception& e) {
            WriteAlertLog("BaseCF-484", e.what(), "D");
            Brokers->ShowCodedMessage("E", "000007");
            // The delete must not stay in the change log: a later save
            // would apply what the user was told had failed.
            ReReadAfterFailedDelete();
            result = false;
        }
    }
    SetFormState(0);
    return result;
}

bool TfrmBase::DoCancel(bool Confirm)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return true;
    TClientDataSet* cds = dm->cdsMain;
    bool result = true;
    const bool pending = cds->Active() && (cds->ChangeCount() > 0 || cds->Modified());
    if (pending && Confirm) {
        if (FFormState == 2)
            result = Brokers->ShowCodedMessage("C", "000004") == mrOk;
        else if (FFormState == 1)
            result = Brokers->ShowCodedMessage("C", "000002") == mrOk;
    }
    // A refused discard keeps the edits, also after a failed save: the user
    // said not to throw them away.
    if (result) {
        if (cds->Active()) {
            cds->Cancel();
            cds->CancelUpdates();
        }
        SetFormState(0);
        if (FCloseAfterSave) {
            ResultValue = Variant();
            cds->Close();
        }
    }
    return result;
}

bool TfrmBase::DoExitForm()
{
    Close();
    return true;
}

void TfrmBase::FormCloseQuery(TObject*, bool& CanClose)
{
    if (!DataModule || FFormState == 0)
        return;
    const int answer = Brokers->ShowCodedMessage("D", FFormState == 1 ? "000002" : "000001");
    if (answer == mrCancel)
        CanClose = false;
    else if (answer == mrYes)
        CanClose = DoSave();
    else if (answer == mrNo)
        CanClose = DoCancel(false);
}

// ---------------------------------------------------------------------------
// Required fields and field rights

bool TfrmBase::CheckRequired(TDataSet* DataSet)
{
    if (FFormState == 1 || FFormState == 2)
        return CheckRequiredFields(DataSet, FRequiredFields);
    return true;
}

bool TfrmBase::CheckRequiredFields(TDataSet* DataSet, const AnsiString& Spec)
{
    TField* field = nullptr;
    if (!FindBlankField(DataSet, Spec, field))
        return true;
    Brokers->ShowCodedMessage("E", "000003", {field->DisplayLabel()});
    TdmBase* dm = BaseModule();
    if (dm && DataSet != dm->cdsMain) {
        if (auto* grid = ActiveGrid()) {
            grid->SetSelectedField(field);
            return false;
        }
    }
    TComponent* owner = DataSet->Owner();
    TDataSource* source = nullptr;
    for (int i = 0; owner && i < owner->ComponentCount() && !source; ++i)
        if (auto* s = dynamic_cast<TDataSource*>(owner->Components(i)); s && s->DataSet() == DataSet)
            source = s;
    if (!source)
        return false;
    const std::vector<TDataLink*>& links = source->DataLinks();
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        auto* link = dynamic_cast<TFieldDataLink*>(*it);
        auto* control = link ? dynamic_cast<TControl*>(link->Control) : nullptr;
        if (!link || link->Field() != field || !control || !control->Visible())
            continue;
        for (TWinControl* p = control->Parent(); p && p != this; p = p->Parent()) {
            auto* sheet = dynamic_cast<TTabSheet*>(p);
            if (!sheet || !sheet->TabVisible())
                continue;
            TPageControl* pages = sheet->PageControl();
            if (!pages || !pages->Visible() || !pages->Enabled())
                break;
            pages->SetActivePage(sheet);
        }
        field->FocusControl();
        break;
    }
    return false;
}

void TfrmBase::SetRequiredFields(const AnsiString& Spec)
{
    if (Spec == FRequiredFields)
        return;
    std::vector<std::pair<AnsiString, AnsiString>> built;
    for (auto [name, fields] : detail::FieldListItems(Spec)) {
        if (name.IsEmpty() || fields.IsEmpty())
            continue;
        auto same = std::find_if(built.begin(), built.end(),
            [&](const auto& b) { return b.first.UpperCase() == name.UpperCase(); });
        if (same != built.end()) {
            fields = same->second + "," + fields;
            built.erase(same);
        }
        std::vector<AnsiString> distinct;
        for (const AnsiString& f : detail::CommaItems(fields))
            if (std::find(distinct.begin(), distinct.end(), f) == distinct.end())
                distinct.push_back(f);
        AnsiString joined;
        for (const AnsiString& f : distinct)
            joined += (joined.IsEmpty() ? "" : ",") + f;
        built.emplace_back(name, joined);
    }
    AnsiString result;
    for (const auto& [name, fields] : built)
        result += name + ":" + fields + ";";
    if (!result.IsEmpty())
        result = result.SubString(1, result.Length() - 1);
    FRequiredFields = result;
}

void TfrmBase::AddRequiredFields(const AnsiString& Spec) { SetRequiredFields(FRequiredFields + ";" + Spec); }

void TfrmBase::SetFieldsState(const AnsiString& Spec, const AnsiString& Mode)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    for (const auto& [name, fields] : detail::FieldListItems(Spec)) {
        auto* ds = dynamic_cast<TDataSet*>(dm->FindComponent(name));
        if (!ds) {
            for (int i = 0; i < dm->ComponentCount() && !ds; ++i)
                if (auto* d = dynamic_cast<TDataSet*>(dm->Components(i)); d && SameText(d->Name(), name))
                    ds = d;
        }
        if (!ds)
            continue;
        for (const AnsiString& fieldName : detail::CommaItems(fields)) {
            TField* f = ds->FindField(fieldName);
            if (!f)
                continue;
            const bool readOnly = Mode == "ReadOnly";
            if (readOnly) {
                f->SetReadOnly(true);
            } else {
                f->SetVisible(false);
                FRightsHiddenFields.push_back(UpperCase(ds->Name() + "." + f->FieldName()));
            }
            for (int i = 0; i < ComponentCount(); ++i) {
                TComponent* c = Components(i);
                if (!IsPublishedProp(c, "DataField") || !SameText(GetStrProp(c, "DataField"), fieldName))
                    continue;
                if (readOnly) {
                    if (IsPublishedProp(c, "ReadOnly"))
                        SetOrdProp(c, "ReadOnly", 1);
                    if (IsPublishedProp(c, "TabStop"))
                        SetOrdProp(c, "TabStop", 0);
                } else {
                    SetStrProp(c, "DataField", "");
                    FRightsUnboundControls.push_back(UpperCase(c->Name()));
                    if (IsPublishedProp(c, "Enabled"))
                        SetOrdProp(c, "Enabled", 0);
                }
                if (IsPublishedProp(c, "Color"))
                    SetOrdProp(c, "Color", Color());
            }
        }
    }
}

void TfrmBase::ShowCharacters(TWinControl* Control, const AnsiString& Spec, bool AllowReadOnly)
{
    if (RunMode == 10 || !DataModule || Spec.IsEmpty() || !Control)
        return;
    if ((dynamic_cast<TQvBtnDBEdit*>(Control)) && PublishedBool(Control, "ReadOnly"))
        return;
    if (!IsPublishedProp(Control, "DataSource"))
        return;
    auto* source = dynamic_cast<TDataSource*>(GetObjectProp(Control, "DataSource"));
    TDataSet* ds = source ? source->DataSet() : nullptr;
    if (!ds || !ds->CanModify())
        return;
    const AnsiString fields = ReplaceAll(detail::FieldListItem(ReplaceAll(Spec, " ", "", false), ds->Name()), " ", "",
        false);
    if (fields.IsEmpty())
        return;
    TField* f = nullptr;
    if (auto* grid = dynamic_cast<TCustomDBGrid*>(Control))
        f = grid->SelectedField();
    else if (IsPublishedProp(Control, "DataField"))
        f = ds->FindField(GetStrProp(Control, "DataField"));
    if (!f || (f->ReadOnly() && !AllowReadOnly) || TdmBase::FindWholeWord(f->FieldName(), fields) == 0)
        return;
    Variant result;
    Brokers->ShowCharacters(0, false, "", "", Variant(), 0, result);
    if (!VarIsArray(result) || VarArrayHighBound(result, 1) < VarArrayLowBound(result, 1))
        return;
    if (FFormState != 1 && FFormState != 2)
        return;
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    SetFieldText(f, VarToStr(result[VarArrayLowBound(result, 1)]));
}

// ---------------------------------------------------------------------------
// Conditions and colour rows

bool TfrmBase::SetCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order)
{
    TdmBase* dm = BaseModule();
    if (dm && DataSet == dm->cdsMain) {
        FWhere = Where;
        FOrderBy = Order;
        OpenColorData(Where, Order);
    }
    if (OpenWithCondition(DataSet, Where, Order))
        return true;
    // The failure is in the alert log; the user must not take the empty
    // list for an answer.
    Brokers->ShowCodedMessage("W", "000001", {}, 936, false);
    return false;
}

bool TfrmBase::OpenColorData(const AnsiString& Where, const AnsiString& Order)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    try {
        if (dm->cdsMainColor->ProviderName().IsEmpty())
            return false;
        const bool ok = OpenWithCondition(dm->cdsMainColor, Where, Order);
        AfterOpenColorData();
        return ok;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

bool TfrmBase::OpenColorDataByKey()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    try {
        AnsiString keys;
        for (const AnsiString& key : detail::CommaItems(dm->FKeyFields))
            if (dm->cdsMain->FindField(key))
                keys += (keys.IsEmpty() ? "" : ",") + key;
        AnsiString condition;
        dm->BuildKeyCondition(dm->cdsMain, keys, keys, Trim(dm->FMainTable), condition);
        FWhere = condition;
        const bool ok = OpenWithCondition(dm->cdsMainColor, condition, "");
        AfterOpenColorData();
        return ok;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

void TfrmBase::RefreshData()
{
    // The head is read again with the last query's condition and order;
    // without a query form there is none.
    TdmBase* dm = BaseModule();
    auto* qbe = dynamic_cast<TQBEForm*>(FQBEForm);
    if (!dm || !qbe)
        return;
    const AnsiString order = Trim(qbe->FOrderBy).IsEmpty() ? qbe->FKeyFields : qbe->FOrderBy;
    SetCondition(dm->cdsMain, QvConverter->FromUI(qbe->GetWhere()).AsString(), order);
}

// ---------------------------------------------------------------------------
// Grid layouts and settings

void TfrmBase::SaveGridLayout()
{
    if (!DataModule)
        return;
    for (int i = 0; i < DataModule->ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(DataModule->Components(i)))
            SaveGridView(Brokers->UserID, Brokers->ProgramID + "C", ds, -1);
}

void TfrmBase::LoadGridLayout()
{
    if (!DataModule)
        return;
    for (int i = 0; i < DataModule->ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(DataModule->Components(i)))
            LoadGridView(Brokers->UserID, Brokers->ProgramID + "C", ds, -1);
}

TMT_Doc* TfrmBase::GetMTDoc()
{
    if (FMTDoc)
        return FMTDoc;
    AnsiString text;
    if (DataModule && !VarIsEmpty(DataModule->AppServer)) {
        try {
            const Variant answer = DataModule->AppServer.OleFunction("GetFormat", Brokers->CompanyID, Brokers->ProgramID);
            if (!VarIsEmptyOrNull(answer))
                text = LibStrs::WideToAnsi(answer.AsWideString(), 936);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            WriteAlertLog(Brokers->ProgramID, AnsiString("BaseCF GetFormat: ") + e.what(), "D");
        }
    }
    TMT_Doc* doc = New<TMT_Doc>();
    if (!text.IsEmpty()) {
        try {
            doc->LoadXml(text);
        } catch (const std::exception&) {
            doc->Free();
            doc = New<TMT_Doc>();
        }
    }
    doc->Converter = QvConverter;
    doc->OnRightsDecide = [this](TComponent* c, const AnsiString& prop, const AnsiString& value) {
        return RightsDecide(c, prop, value);
    };
    FMTDoc = doc;
    return FMTDoc;
}

void TfrmBase::ApplyGridLayout(TCustomDBGrid* Grid)
{
    if (Grid)
        GetMTDoc()->ApplyToGrid(Grid, Grid->Name());
}

bool TfrmBase::RightsDecide(TComponent* Component, const AnsiString& PropName, const AnsiString& Value) const
{
    auto listed = [](const std::vector<AnsiString>& list, const AnsiString& item) {
        return std::find(list.begin(), list.end(), UpperCase(item)) != list.end();
    };
    if (auto* field = dynamic_cast<TField*>(Component))
        return SameText(PropName, "Visible") && field->DataSet()
            && listed(FRightsHiddenFields, field->DataSet()->Name() + "." + field->FieldName());
    if (!SameText(PropName, "DataField") && !SameText(PropName, "DataSource"))
        return false;
    if (listed(FRightsUnboundControls, Component->Name()))
        return true;
    // Bound by name, as the rights unbind.
    for (const AnsiString& hidden : FRightsHiddenFields)
        if (SameText(PropName, "DataField") && SameText(GetToken(hidden, ".", 2), Value))
            return true;
    return false;
}

void TfrmBase::ApplyUserSettings()
{
    inherited::ApplyUserSettings();
    TMT_Doc* doc = GetMTDoc();
    ::ApplyUserSettings(doc, this, SettingsGrids());
    const AnsiString required = doc->GetIdList("Components/*[Required='-1']");
    if (!required.IsEmpty())
        SetRequiredFields(FRequiredFields + ";cdsMain:" + required);
}

bool TfrmBase::GetUserDefineBool(const AnsiString& Section, const AnsiString& Key, bool Default)
{
    return ::GetUserDefineBool(Brokers, Section, Key, Default);
}

// ---------------------------------------------------------------------------
// Document view

bool TfrmBase::ViewDocument()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    if (FItemFields.IsEmpty())
        return true;
    const AnsiString first = GetToken(FItemFields, ";", 1);
    const int colon = first.Pos(":");
    if (colon == 0)
        return true;
    auto* ds = dynamic_cast<TDataSet*>(dm->FindComponent(Trim(first.SubString(1, colon - 1))));
    if (!ds)
        return true;
    TField* f = ds->FindField(Trim(GetToken(first.SubString(colon + 1, first.Length()), ",", 1)));
    if (!f)
        return true;
    Variant row;
    if (!Brokers->CheckValue("INVMB", "12", VarArrayOf({f->AsString()}), row) || !VarIsArray(row))
        return true;
    const int lo = VarArrayLowBound(row, 1);
    if (VarArrayHighBound(row, 1) < lo + 1 || VarToStr(row[lo]).IsEmpty())
        return true;
    Variant dms;
    try {
        dms = CreateOleObject("VurerC.DMSClass1");
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        Brokers->ShowCodedMessage("E", "000032",
            {AnsiString("The document-management server (VurerC.DMSClass1) is not available: ") + e.what()});
        return true;
    }
    Variant params = VarArrayOf({Brokers->UserID, "R", row[lo], row[lo + 1], ""});
    Variant out;
    const Variant answer = dms.OleFunctionRef("CheckOut", {&params, &out});
    if (answer.AsInteger() < 0 || !VarIsArray(out))
        return true;
    const AnsiString file = VarToStr(out[VarArrayLowBound(out, 1)]);
    // Only a document of the item, checked out into the user's own folder,
    // is handed to the shell: anything else could be a program.
    if (!IsViewableDocument(file, ItemDocumentFolder(Brokers->UserID))) {
        Brokers->ShowCodedMessage("E", "000032", {"The document file cannot be opened: " + file});
        return true;
    }
    ShellOpenDocument(file);
    return true;
}
