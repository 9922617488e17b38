// The document form: its creation and layout, start-up, keys, menus and
// tool bar, states and commands, conditions and the document view. The
// search, the rights and the settings have files of their own.

#include "framework/BaseCF.h"
#include "framework/BaseCF_p.h"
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

bool detail::PublishedBool(TObject* c, const char* name)
{
    // The order of the tests matters: the property is read only after the object is known to exist
    // and to publish it. A missing property counts as false.
    return c && IsPublishedProp(c, name) && GetOrdProp(c, name) != 0;
}

// The user id becomes the last part of the path, so an id that is not a plain file name, or is
// blank, gives an empty result. IsViewableDocument refuses every file for an empty folder, so such
// a user can open no document.
AnsiString ItemDocumentFolder(const AnsiString& UserID)
{
    if (!detail::IsPlainFileName(UserID) || Trim(UserID).IsEmpty())
        return {};
    return WindowsPath(UserDataFolder() / "dms" / UserID.str());
}

// Accepts a file when its type is on the list, it lies directly in the folder and it exists. The
// tests on the text come first, and the disk is asked last.
bool IsViewableDocument(const AnsiString& FileName, const AnsiString& Folder)
{
    static const char* const kTypes[] = {".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".txt",
        ".rtf", ".csv", ".jpg", ".jpeg", ".png", ".bmp", ".gif", ".tif", ".tiff", ".dwg", ".dxf"};
    if (FileName.IsEmpty() || Folder.IsEmpty())
        return false;
    const AnsiString name = ExtractFileName(FileName);
    if (!detail::IsPlainFileName(name))
        return false;
    // Both sides get a closing separator, so the folder may be passed with or without one. The
    // comparison ignores case but does not resolve the path: a subfolder, or a detour such as
    // C:\Docs\..\Docs, does not match C:\Docs.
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
    // The controls are built before the events are bound, so no handler can run while the status
    // bar, tool bar and menus are still missing.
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
    // The pointer is cleared before the base class tears down the form, so nothing called from
    // there finds a freed object.
    FMTDoc = nullptr;
    inherited::Destroy();
}

void TfrmBase::BuildLayout()
{
    ImageList1 = New<TImageList>(this);
    ImageList1->SetName("ImageList1");
    ImageList1->SetWidth(18);
    ImageList1->SetHeight(18);
    // The tool buttons below refer to these images by position, 0 to 9, and separators pass -1. A
    // change in the order of the images changes the pictures on the buttons.
    AddToolBarImages(ImageList1);

    Status = New<TStatusBar>(this);
    Status->SetName("Status");
    Status->SetParent(this);
    Status->SetAlign(alBottom);
    // Other methods address these panels by index: ShowFormState writes the state into panel 0 and
    // ConnectData the server address into panel 4. A panel inserted in between would shift them.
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
    // Group indexes place the top-level items when menus are merged. They rise from 11 through 12
    // to 100, which leaves room for other menus ahead of the exit item.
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
    // Ctrl+S shows or hides the tool bar in this form; it does not save.
    miToolBar = AddMenuItem(this, MenuItem11, "miToolBar", "工具栏(&S)", ShortCut('S', {ssCtrl}), &TfrmBase::miToolBarClick);
    // The check mark must start in step with the visible tool bar, because miToolBarClick flips
    // the mark and then copies it to the bar.
    miToolBar->SetChecked(true);
    miManager = AddMenuItem(this, MenuItem11, "miManager", "管理字段(&M)", ShortCut('M', {ssCtrl}), &TfrmBase::miManagerClick);
    mnSp = AddMenuItem(this, MenuItem11, "mnSp", "-", scNone, nullptr);
    mnSearch = AddMenuItem(this, MenuItem11, "mnSearch", "快速定位(&F)", ShortCut('F', {ssCtrl}), &TfrmBase::mnSearchClick);
    MenuItem16 = AddMenuItem(this, root, "MenuItem16", "退出(&X)", scNone, nullptr);
    MenuItem16->SetGroupIndex(100);
    miExit = AddMenuItem(this, MenuItem16, "miExit", "退出(&X)", scNone, &TfrmBase::miExitClick);
}

// The rights are applied after the base form has finished its own creation work.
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

// Links the form to its data module once the base class has connected. A form without a module of
// this kind stops after the base step, so its panels stay as BuildLayout left them.
void TfrmBase::ConnectData()
{
    inherited::ConnectData();
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    // Matches the menu item miManager, which starts unchecked and switches these fields on and off
    // later.
    dm->ShowAuditFields(false);
    // The data sources are found by walking the module's own components, so a source added to a
    // derived module is bound without a change here.
    for (int i = 0; i < dm->ComponentCount(); ++i)
        if (auto* source = dynamic_cast<TDataSource*>(dm->Components(i)))
            RebindDataSources(source);
    dm->AfterOpenHook();
    // This shows the browse text and refreshes the commands without touching FFormState. The
    // argument 1 is the display number of browsing, not the form state 1, which is editing.
    ShowFormState(1);
    RecordChanged(dm->cdsMain);
    Status->Panels()->Items(4)->SetText(dm->MIDAS->Address() + " - " + IntToStr(dm->MIDAS->Port()));
}

// Applies rights and system settings to the groups of fields, and then reads the user's options.
// The options are read even when there is no data module.
void TfrmBase::SetupForm()
{
    inherited::SetupForm();
    if (TdmBase* dm = BaseModule()) {
        // Right 34 is tested first and outranks 32: a user who holds 34 gets the prices read-only,
        // whether or not he has 32. Without either right the fields are disabled, and with 32
        // alone they stay as they are. Rights 35 and 33 work in the same way for the amounts.
        if (HasRight(34))
            SetFieldsState(FPriceFields, "ReadOnly");
        else if (!HasRight(32))
            SetFieldsState(FPriceFields, "Disabled");
        if (HasRight(35))
            SetFieldsState(FAmountFields, "ReadOnly");
        else if (!HasRight(33))
            SetFieldsState(FAmountFields, "Disabled");
        // Mode "1" disables both groups, "2" the package fields alone and "3" the small-unit
        // fields alone. Any other value leaves both as they are.
        const AnsiString unitMode = Brokers->GetSysValue("SYS024");
        if (unitMode == "1" || unitMode == "3")
            SetFieldsState(FSmallUnitFields, "Disabled");
        if (unitMode == "1" || unitMode == "2")
            SetFieldsState(FPackageFields, "Disabled");
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            // The part of a hint before the bar is its short text. Where that is empty a blank is
            // put in front, so "|Long text" becomes " |Long text". The loop covers the form's
            // direct children and does not descend into panels.
            if (GetToken(c->Hint(), "|", 1).IsEmpty())
                c->SetHint(" " + c->Hint());
        }
        dm->LoadNumberFieldsSetting();
    }
    FIsFocusPageOne = ReadUserOption(Brokers, uoFocusPageOne);
    FIsKeepOnAdd = ReadUserOption(Brokers, uoKeepOnAdd);
}

// The number of money digits follows the currency in the system value sys003; without a data
// module it is 2.
int TfrmBase::OptionsMoneyDigits()
{
    TdmBase* dm = BaseModule();
    return dm ? dm->GetCurrencyDigits(Brokers->GetSysValue("sys003"), cdtMoney) : 2;
}

void TfrmBase::AfterShow()
{
    inherited::AfterShow();
    // Run mode 10 skips the user's settings but still loads the grid layout, and AfterLoadLayout
    // runs once that layout is in place.
    if (RunMode != 10)
        ApplyUserSettings();
    LoadGridLayout();
    AfterLoadLayout();
    // The number-range check works on the precisions in the module, so those of the four tables
    // are loaded here from the data the brokers hold.
    if (TdmBase* dm = BaseModule())
        for (const char* name : {"M11_TABLE", "D11_TABLE", "H11_TABLE", "F11_TABLE"})
            dm->LoadFieldPrecision(Brokers->ServerData->Values(name));
}

void TfrmBase::FormClose(TObject* Sender, TCloseAction& Action)
{
    TfrmRadical::FormClose(Sender, Action);
    // Only a query form owned by this form is freed, as the one DoQuery makes is. Clearing the
    // pointer lets DoQuery build a new one and makes RefreshData do nothing until then.
    if (FQBEForm && FQBEForm->Owner() == this) {
        FQBEForm->Free();
        FQBEForm = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Keys

void TfrmBase::FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift)
{
    // Escape without Shift, Ctrl or Alt leaves the form while browsing and otherwise asks to
    // discard the changes. The key is cleared before either action, so it is not handled a second
    // time. Without a data module Escape goes to the base form like any other key.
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
    if (Key == VK_F11 || !detail::PublishedBool(Control, "ReadOnly")) {
        inherited::LookupKeyDown(Key, Control);
        return;
    }
    FocusLookupControl(Control);
    Key = 0;
    // Abort raises EAbort, so this method does not return normally and the rest of the caller's
    // key handling is skipped.
    Abort();
}

// After the base handling the control's characters are shown with the item fields as context, and
// the key is then used up.
void TfrmBase::F11KeyDown(WORD& Key, TWinControl* Control)
{
    inherited::F11KeyDown(Key, Control);
    ShowCharacters(Control, FItemFields, false);
    Key = 0;
}

// While browsing, the keyword is the base with "0000" behind it, so "ABC" gives "ABC0000". In the
// other states the base class chooses it.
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

// Returns false when the user leaves the dialog or the query fails, and true when there is no data
// module to query.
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
        // The table, keys and select list are handed over once, when the form is made. A later
        // change of them in the module does not reach a query form that already exists.
        qbe->Setup(dm->cdsMain, dm->FMainTable, dm->FKeyFields, dm->FMainSelectList, SQLType != 0);
    }
    // The row limit is set again before each query, so a changed SYS151 takes effect on a kept
    // form. A blank or unreadable value counts as 500.
    qbe->SetTopRows(StrToIntDef(Trim(Brokers->GetSysValue("SYS151")), 500));
    AnsiString where, order;
    if (!qbe->Execute(where, order))
        return false;
    try {
        const TCursor cursor = Screen->Cursor();
        Screen->SetCursor(crHourGlass);
        // The old cursor comes back however the block is left, including by an exception from the
        // server.
        TScopeExit back([&] { Screen->SetCursor(cursor); });
        // The limit the user chose goes to the server before the head is
        // read again.
        if (SQLType == 0)
            dm->AppServer.OleProcedure("SetTopRow", qbe->GetTopRows());
        AnsiString translated;
        TranslateCondition(where, translated);
        return SetCondition(dm->cdsMain, translated, order);
    } catch (const EAbort&) {
        // An abort is meant to be silent, so it is caught ahead of the general handler and passed
        // on without a message box.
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
    // At the first row the cursor is left alone, so no scroll events are set off for nothing.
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

// Finds the grid that has the focus. When a grid's cell is being edited the focus can be in an
// editor inside the grid, so the direct parent is tried as well. Deeper nesting is not searched,
// and the result is null when no grid is found.
TwwDBGrid* TfrmBase::ActiveGrid() const
{
    TWinControl* c = ActiveControl();
    if (!c)
        return nullptr;
    if (auto* grid = dynamic_cast<TwwDBGrid*>(c))
        return grid;
    return dynamic_cast<TwwDBGrid*>(c->Parent());
}

// Runs when the menu is opened, so the search entry follows the focus of that moment.
void TfrmBase::MenuItem11Click(TObject*) { mnSearch->SetEnabled(ActiveGrid() != nullptr); }

// Empties a date field when the user has cleared its control. The control is reached through its
// published properties, so any component with DataSource, DataField and Text can use this handler.
// One that lacks them, or is bound to no field, is ignored.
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
    // An emptied date control can still hold its separators. With "/" as the separator, "  /  /  "
    // becomes blanks alone, which the Trim below turns into an empty text.
    if (!DateSeparator.IsEmpty())
        text = ReplaceAll(text, DateSeparator, "", false);
    TdmBase* dm = BaseModule();
    if (!dm || !Trim(text).IsEmpty() || !f->CanModify() || f->AsString().IsEmpty())
        return;
    // The field is a date field when it carries the module's date mask.
    const AnsiString mask = f->EditMask();
    // The module writes its date mask into the field, and the result is compared with the mask the
    // field had before. The old mask must be put back afterwards, or an ordinary field would be
    // left with a date mask by this test.
    dm->DateFieldEditMask(f);
    const bool isDate = f->EditMask() == mask;
    f->SetEditMask(mask);
    if (isDate)
        f->SetAsString("");
}

// ---------------------------------------------------------------------------
// States

void TfrmBase::SetFormState(std::uint8_t State)
{
    FFormState = State;
    // The two numberings differ by one: form state 0 is shown as 1 (browse), 1 as 2 (edit) and any
    // other value as 3 (insert).
    ShowFormState(State == 0 ? 1 : State == 1 ? 2 : 3);
}

void TfrmBase::ShowFormState(std::uint8_t State)
{
    static const char* const english[] = {"Browse", "Edit", "Insert"};
    static const char* const chinese[] = {"浏览", "更改", "新增"};
    // A display number outside 1 to 3 falls back to index 0, browse, so the arrays are not read
    // past their ends.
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
    // Each change of state passes through here, so the commands are brought up to date together
    // with the panel.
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
    // The condition "1=2" matches no row, so the head is opened empty and the new record stands
    // alone in it. SetCondition also stores this text as the form's current condition.
    SetCondition(dm->cdsMain, "1=2", dm->FKeyFields);
    // The state is set before Append, so that code run by the data set's events already sees an
    // insert. The second call refreshes the panel and commands once the new record is there.
    SetFormState(2);
    dm->cdsMain->Append();
    SetFormState(2);
    return true;
}

// Starts an edit only when the right, the module and the data set all allow it. The data set must
// be open, not empty and in browse state, so a call during a running edit returns false and
// changes nothing.
bool TfrmBase::DoEdit()
{
    TdmBase* dm = BaseModule();
    if (!dm || !CommandAllowed('E') || !dm->CanModify())
        return false;
    TClientDataSet* cds = dm->cdsMain;
    if (!cds->Active() || cds->IsEmpty() || cds->State() != dsBrowse)
        return false;
    dm->GetServerDate();
    // As in DoAdd, the state is set before Edit for the events and again after it for the display.
    SetFormState(1);
    cds->Edit();
    SetFormState(1);
    return true;
}

// Brings the list back to what the server holds. The open edit is cancelled first, then the change
// log is dropped, and only then are the rows read again. A failure here is logged and not shown,
// since the delete that led here has already failed; an abort is passed on.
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
    // The checks run from left to right and stop at the first that fails, and the question to the
    // user comes after them. Nobody is asked to confirm a delete that could not be carried out.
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
            // The argument 0 tolerates no errors, and the result is the number of errors. A count
            // above 0 is turned into an exception, so a refusal takes the same way back as a
            // failed call.
            if (cds->ApplyUpdates(0) > 0)
                throw Exception("The application server refused the delete");
        } catch (const EAbort&) {
            // An abort also needs the list restored and the form back in browse state before it is
            // passed on, because the lines after the try block are then skipped.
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
    // This is also reached when a check failed, the user declined or the delete was refused, so
    // the form ends in browse state in each case.
    SetFormState(0);
    return result;
}

// Discards the changes and returns to browsing. The result tells the caller whether it may go on:
// false means the user chose to keep his edits, and then neither the data nor the form state has
// changed.
bool TfrmBase::DoCancel(bool Confirm)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return true;
    TClientDataSet* cds = dm->cdsMain;
    bool result = true;
    // Both parts are needed: ChangeCount covers changes already posted to the log, and Modified
    // covers the record still being edited. Without pending changes no question is asked.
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
            // Cancel ends the edit of the current record, and CancelUpdates then removes what was
            // posted before it.
            cds->Cancel();
            cds->CancelUpdates();
        }
        SetFormState(0);
        // A form meant to close after saving hands back a result. Once the changes are discarded
        // the result is emptied, so the caller does not take it for a saved record.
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
    // While browsing, or without a data module, there is nothing to save, and the form closes
    // without a question.
    if (!DataModule || FFormState == 0)
        return;
    // Yes closes the form only if the save succeeds, and Cancel keeps it open. No discards through
    // DoCancel(false), so that the user is not asked a second time.
    const int answer = Brokers->ShowCodedMessage("D", FFormState == 1 ? "000002" : "000001");
    if (answer == mrCancel)
        CanClose = false;
    else if (answer == mrYes)
        CanClose = DoSave();
    else if (answer == mrNo)
        CanClose = DoCancel(false);
}

// ---------------------------------------------------------------------------
// Conditions and colour rows

bool TfrmBase::SetCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order)
{
    TdmBase* dm = BaseModule();
    // Only a condition for the head is remembered and passed on to the colour rows. A detail data
    // set is simply opened with the condition given.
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

// The colour rows are an extra to the list: a failure gives false without a message, and
// SetCondition ignores the result and still opens the head. An abort is passed on.
bool TfrmBase::OpenColorData(const AnsiString& Where, const AnsiString& Order)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    try {
        // A colour data set without a provider is not in use, so it is neither opened nor followed
        // by AfterOpenColorData.
        if (dm->cdsMainColor->ProviderName().IsEmpty())
            return false;
        const bool ok = OpenWithCondition(dm->cdsMainColor, Where, Order);
        // The hook also runs when the open reported failure, so an override cannot take the rows
        // for granted.
        AfterOpenColorData();
        return ok;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

// Opens the colour rows for the head's current record alone, with a condition built from its key
// values.
bool TfrmBase::OpenColorDataByKey()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    try {
        AnsiString keys;
        // Key fields that the head does not contain are left out. With keys "A,B,C" and no field B
        // the list becomes "A,C", with no comma at the front.
        for (const AnsiString& key : detail::CommaItems(dm->FKeyFields))
            if (dm->cdsMain->FindField(key))
                keys += (keys.IsEmpty() ? "" : ",") + key;
        AnsiString condition;
        dm->BuildKeyCondition(dm->cdsMain, keys, keys, Trim(dm->FMainTable), condition);
        // The key condition replaces the stored one, while FOrderBy keeps its last value.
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
    // A query without an order of its own is sorted by the key fields.
    const AnsiString order = Trim(qbe->FOrderBy).IsEmpty() ? qbe->FKeyFields : qbe->FOrderBy;
    // The query form holds its condition in the encoding of the screen, so it is converted back
    // before it goes to the server.
    SetCondition(dm->cdsMain, QvConverter->FromUI(qbe->GetWhere()).AsString(), order);
}

// ---------------------------------------------------------------------------
// Document view

bool TfrmBase::ViewDocument()
{
    // Finds the item's document, has the document server check it out and opens the file. False is
    // returned only when there is no data module; a step that finds nothing to show ends with
    // true.
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    if (FItemFields.IsEmpty())
        return true;
    // FItemFields lists groups parted by semicolons, and the first one counts. From
    // "cdsMain:TB004,TB005;cdsBody1:TC004" the data set is cdsMain and the field TB004, the first
    // name after the colon. A group without a colon names no data set, and nothing is opened.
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
    // The row must hold at least two values, since both are passed to the server below, and the
    // first must not be empty. The indexes start from the array's own lower bound instead of
    // assuming 0.
    if (VarArrayHighBound(row, 1) < lo + 1 || VarToStr(row[lo]).IsEmpty())
        return true;
    Variant dms;
    try {
        dms = CreateOleObject("VurerC.DMSClass1");
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // The server is a separately registered COM class that may be absent on this computer. The
        // user gets a message with the reason, and the form goes on working.
        Brokers->ShowCodedMessage("E", "000032",
            {AnsiString("The document-management server (VurerC.DMSClass1) is not available: ") + e.what()});
        return true;
    }
    Variant params = VarArrayOf({Brokers->UserID, "R", row[lo], row[lo + 1], ""});
    Variant out;
    // The file name comes back through the second argument, which is passed by reference. A
    // negative answer, or an output that is not an array, means that there is no file to open.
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
