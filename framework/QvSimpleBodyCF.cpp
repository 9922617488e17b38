/*
 * Runs a window nested in a document form, where the detail rows of the current master row are
 * browsed and edited in a grid. On creation it takes its data sets from the grid's data source,
 * saves the event handlers it finds there and puts its own in front; these call the saved ones,
 * and the saved ones go back on before the window is destroyed. The edit mode opens the grid for
 * typing and needs a clone of the detail, which serial numbers and duplicate checks are worked out
 * on. A new row gets its audit fields, keys, serial number and mapped values in turn, and a post
 * goes through the required-field checks first. Until the master's keys are final its detail rows
 * can carry placeholders, which a walk over the master rows replaces with the real keys.
 */
#include "framework/QvSimpleBodyCF.h"

#include "framework/KnlBase.h"
#include "framework/KnlDouble.h"
#include "framework/knlRadical.h"

#include "controls/FDBGrid.h"
#include "host/Brokers.h"
#include "host/CodeConverter.h"
#include "host/LibStrs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/ImgList.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/stdctrls/ExtCtrls.h"

#include <vector>

namespace {

// Twenty tildes: the key of a detail row whose master is not saved yet.
const char* const kKeyPlaceholder = "~~~~~~~~~~~~~~~~~~~~";

// False for a null data set, so callers can pass a pointer that Notification or ReleaseData has
// cleared.
bool IsEditing(const TDataSet* DataSet)
{
    return DataSet && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

// The items of a comma list, each without its sort words and blanks.
std::vector<AnsiString> KeyItems(const AnsiString& List)
{
    std::vector<AnsiString> items;
    const int n = TokenCount(List, ",");
    // Tokens count from 1. Blanks are taken out inside the item as well as around it, since the
    // result goes to FindField as a field name: "A, B" gives "A" and "B".
    for (int i = 1; i <= n; ++i)
        items.push_back(ReplaceAll(StripSortWords(GetToken(List, ",", i)), " ", "", false));
    return items;
}

// The third to fifth characters of a field name ("TC005" gives "005").
AnsiString HelpDigits(const AnsiString& FieldName) { return FieldName.SubString(3, 3); }


// A cell editor is a child of its grid, so the parent is tried when the control is no grid itself.
// Only one level up is looked at, and null comes back when neither is a grid.
TCustomDBGrid* GridOf(TWinControl* Control)
{
    if (!Control)
        return nullptr;
    if (auto* grid = dynamic_cast<TCustomDBGrid*>(Control))
        return grid;
    return dynamic_cast<TCustomDBGrid*>(Control->Parent());
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

void TfrmSimpleBody::Create(TComponent* owner)
{
    // The base goes first because BuildLayout changes the status bar, tool bar, buttons and menu
    // items it expects to find. FormCreate is only hooked up here; it runs later, from
    // AfterConstruction.
    inherited::Create(owner);
    SetCaption("frmSimpleBody");
    BuildLayout();
    OnCreate = MakeEvent(this, &TfrmSimpleBody::FormCreate);
    OnActivate = MakeEvent(this, &TfrmSimpleBody::FormActivate);
    OnShow = MakeEvent(this, &TfrmSimpleBody::FormShow);
    OnKeyDown = MakeEvent(this, &TfrmSimpleBody::FormKeyDown);
    OnKeyPress = MakeEvent(this, &TfrmSimpleBody::FormKeyPress);
    OnResize = MakeEvent(this, &TfrmSimpleBody::FormResize);
    OnCloseQuery = MakeEvent(this, &TfrmSimpleBody::FormCloseQuery);
    OnClose = MakeEvent(this, &TfrmSimpleBody::FormClose);
    OnDestroy = MakeEvent(this, &TfrmSimpleBody::FormDestroy);
}

void TfrmSimpleBody::BuildLayout()
{
    SetClientWidth(560);
    SetClientHeight(320);
    // The status bar of the base with this window's widths.
    const int widths[] = {40, 150, 60, 50, 60};
    for (int i = 0; i < 5; ++i)
        Status->Panels()->Items(i)->SetWidth(widths[i]);
    // Only the edit-mode switch and the moves are offered.
    for (TToolButton* b : {btnAdd, btnQuery, btnEdit, btnDelete, btnPrint, btnReFresh})
        b->SetVisible(false);
    btnRedact = New<TToolButton>(this);
    btnRedact->SetName("btnRedact");
    btnRedact->SetParent(ToolBar1);
    btnRedact->SetStyle(tbsCheck);
    btnRedact->SetHint(GB("维护"));
    btnRedact->SetImageIndex(2);
    btnRedact->OnClick = MakeEvent(this, &TfrmSimpleBody::btnRedactClick);
    // Done once the new button has its parent and the unused ones are hidden, so that the
    // arrangement counts the right buttons.
    ArrangeToolButtons(ToolBar1);
    btnFirst->OnClick = MakeEvent(this, &TfrmSimpleBody::miFirstClick);
    btnPrior->OnClick = MakeEvent(this, &TfrmSimpleBody::miPriorClick);
    btnNext->OnClick = MakeEvent(this, &TfrmSimpleBody::miNextClick);
    btnLast->OnClick = MakeEvent(this, &TfrmSimpleBody::miLastClick);
    miFirst->OnClick = MakeEvent(this, &TfrmSimpleBody::miFirstClick);
    miPrior->OnClick = MakeEvent(this, &TfrmSimpleBody::miPriorClick);
    miNext->OnClick = MakeEvent(this, &TfrmSimpleBody::miNextClick);
    miLast->OnClick = MakeEvent(this, &TfrmSimpleBody::miLastClick);

    // F7 switches the edit mode here; the document's edit command has no
    // key of its own in this window.
    miEdit->SetShortCut(scNone);
    miRedact = New<TMenuItem>(this);
    miRedact->SetName("miRedact");
    miRedact->SetCaption(GB("维护(&E)"));
    miRedact->SetShortCut(ShortCut(VK_F7, {}));
    miRedact->OnClick = MakeEvent(this, &TfrmSimpleBody::miRedactClick);
    MenuItem1->Insert(0, miRedact);

    SortMapList = New<TImageList>(this);
    SortMapList->SetName("SortMapList");
    SortMapList->SetWidth(10);
    SortMapList->SetHeight(10);

    Panel1 = New<TPanel>(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetAlign(alClient);
    Panel1->SetCaption("");

    DBGrid = New<TFDBGrid>(this);
    DBGrid->SetName("DBGrid");
    DBGrid->SetParent(Panel1);
    DBGrid->SetAlign(alClient);
    // The grid starts closed to typing although dgEditing is among its options; SetEditMode later
    // switches ReadOnly and the editor options together.
    DBGrid->SetReadOnly(true);
    DBGrid->SetTitleButtons(true);
    DBGrid->SetTitleImageList(SortMapList);
    DBGrid->SetColor(static_cast<TColor>(15532027));
    DBGrid->SetOptions({dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
        dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit});
    // Ctrl+Del and Enter are this window's (DBGridKeyDown).
    DBGrid->SetKeyOptions({dgAllowInsert});
    DBGrid->OnKeyDown = MakeEvent(this, &TfrmSimpleBody::DBGridKeyDown);
    DBGrid->OnCanAppendRecord = MakeEvent(this, &TfrmSimpleBody::DBGridCanAppendRecord);
    DBGrid->OnDblClick = MakeEvent(this, &TfrmSimpleBody::DBGridDblClick);
    DBGrid->OnTitleButtonClick = MakeEvent(this, &TfrmSimpleBody::DBGridTitleButtonClick);
    DBGrid->OnCalcTitleImage = MakeEvent(this, &TfrmSimpleBody::DBGridCalcTitleImage);
    DBGrid->OnCalcTitleAttributes = MakeEvent(this, &TfrmSimpleBody::DBGridCalcTitleAttributes);
    DBGrid->OnCalcCellColors = MakeEvent(this, &TfrmSimpleBody::DBGridCalcCellColors);
}

// Wraps the OnCreate handler for the time of the base call, so that an exception from FormCreate
// is kept in FCreateFailure instead of passing through the construction. Whoever builds the window
// gets it from RaiseIfCreateFailed afterwards. Without a handler there is nothing to wrap.
void TfrmSimpleBody::AfterConstruction()
{
    const TNotifyEvent handler = OnCreate;
    if (handler) {
        OnCreate = MakeEvent<void(TObject*)>([this, handler](TObject* Sender) {
            try {
                handler(Sender);
            } catch (...) {
                FCreateFailure = std::current_exception();
            }
        });
    }
    // Puts the plain handler back on every way out, so the wrapper does not stay on the form.
    TScopeExit back([&] { OnCreate = handler; });
    inherited::AfterConstruction();
}

// Throws the exception kept by AfterConstruction, with its original type. The stored pointer is
// cleared first, so a failure is reported once and a second call returns quietly.
void TfrmSimpleBody::RaiseIfCreateFailed()
{
    if (!FCreateFailure)
        return;
    std::exception_ptr failure = FCreateFailure;
    FCreateFailure = nullptr;
    std::rethrow_exception(failure);
}

// The order matters here: the clone has to exist and Brokers has to be taken from the owner before
// ConnectData, which reads system values and copies field definitions into the clone. InitSettings
// then reads the key lists, also through Brokers.
void TfrmSimpleBody::FormCreate(TObject*)
{
    auto* owner = dynamic_cast<TfrmRadical*>(Owner());
    TranslateOnShow = true;
    for (int i = 0; i < ComponentCount(); ++i)
        if (IsPublishedProp(Components(i), "ImeName"))
            SetStrProp(Components(i), "ImeName", "");
    if (owner && owner->UICodePage() == TCodePage::English) {
        for (int i = 0; i < ComponentCount(); ++i)
            if (auto* control = dynamic_cast<TControl*>(Components(i))) {
                control->Font()->SetCharset(134);
                control->Font()->SetName("Tahoma");
            }
    }
    // The window's own rights: it adds and queries detail rows; the
    // document's commands are not its business.
    Rights = (std::uint64_t(1) << 36) | (std::uint64_t(1) << 37);
    // 511 has the lowest nine bits set, so the tests on 1, 2, 4 and 8 in UpdateCommands all pass
    // with this value and the FCan flags decide.
    HostRights = 511;
    FDetailClone = New<TClientDataSet>(this);
    FDetailClone->SetName("FDetailClone");
    if (owner)
        Brokers = owner->Brokers;
    // Brokers normally comes from a TfrmRadical owner. Without it neither the caption nor the key
    // lists can be read, so creation stops here.
    if (!Brokers)
        throw Exception("The nested detail editor needs a document form as its owner");
    SetCaption(Brokers->GetProgramName() + "[" + Brokers->GetSysValue("QVZ002") + "]");
    ConnectData();
    InitSettings();
    SetupForm();
    ModulePath = owner->ModulePath;
    ApplyRights();
    QvConverter = owner->QvConverter;
    ConvertCodePage();
}

// The handlers set in ConnectData point to this object, so they must come off the data sets before
// the base tears it down.
void TfrmSimpleBody::Destroy()
{
    ReleaseData();
    inherited::Destroy();
}

void TfrmSimpleBody::FormDestroy(TObject* Sender)
{
    TfrmRadical::FormDestroy(Sender);
    if (FDetailClone) {
        FDetailClone->Free();
        FDetailClone = nullptr;
    }
}

// Clears each pointer whose component is being freed. ReleaseData and the null tests in the
// commands rely on this, as the data sets belong to others and may go before the window does.
void TfrmSimpleBody::Notification(TComponent* AComponent, TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FDetail)
        FDetail = nullptr;
    if (AComponent == FMaster)
        FMaster = nullptr;
    if (AComponent == FRootMaster)
        FRootMaster = nullptr;
    if (AComponent == FDetailSource)
        FDetailSource = nullptr;
    if (AComponent == FDetailClone)
        FDetailClone = nullptr;
}

void TfrmSimpleBody::ReleaseData()
{
    // The data module may outlive this window: its data sets get their own
    // handlers back.
    if (FMaster) {
        FMaster->AfterOpen = FSavedMasterAfterOpen;
        FMaster->OnNewRecord = FSavedMasterNewRecord;
    }
    if (FDetail) {
        FDetail->BeforePost = FSavedDetailBeforePost;
        FDetail->AfterPost = FSavedDetailAfterPost;
        FDetail->AfterDelete = FSavedDetailAfterDelete;
        FDetail->AfterOpen = FSavedDetailAfterOpen;
        FDetail->AfterScroll = FSavedDetailAfterScroll;
        FDetail->OnNewRecord = FSavedDetailNewRecord;
    }
    if (FDetailSource)
        FDetailSource->OnStateChange = FSavedStateChange;
    // With the pointers cleared a second call does nothing, and handlers still to run find no data
    // set to work on.
    FMaster = nullptr;
    FDetail = nullptr;
    FRootMaster = nullptr;
    FDetailSource = nullptr;
}

// ---------------------------------------------------------------------------
// Binding

void TfrmSimpleBody::ConnectData()
{
    // The grid must be bound to a data source with a data set before this runs. It is meant to run
    // once per window: a second run without ReleaseData in between would save the window's own
    // handlers as the old ones, and they would then call themselves.
    TDataSource* source = DBGrid->DataSource();
    if (!source || !source->DataSet())
        throw Exception("DBGrid's DataSource or DataSet is nil");
    FDetailSource = source;
    FDetail = source->DataSet();
    // A nested data set hangs on a field of its master. A detail that is not nested has no such
    // field, and FMaster stays null; the methods that use the master test for that.
    FMaster = FDetail->DataSetField() ? FDetail->DataSetField()->DataSet() : nullptr;
    // Climbs from field to data set until one has no parent. With a document holding lines and the
    // lines holding these rows, FMaster is the lines and FRootMaster the document; without nesting
    // FRootMaster is the detail itself.
    FRootMaster = FDetail;
    while (FRootMaster->DataSetField() && FRootMaster->DataSetField()->DataSet())
        FRootMaster = FRootMaster->DataSetField()->DataSet();
    // Asks each component to report its end, which is what brings Notification here for components
    // this window does not own.
    for (TComponent* c : std::initializer_list<TComponent*>{FDetailSource, FDetail, FMaster, FRootMaster})
        if (c)
            c->FreeNotification(this);
    SetCaption(Brokers->GetProgramName() + "[" + Brokers->GetSysValue("QVZ002") + "]");

    // Each handler is saved before it is replaced. An event hooked here needs its counterpart in
    // ReleaseData, or the data set would keep a call into a destroyed window.
    if (FMaster) {
        FSavedMasterAfterOpen = FMaster->AfterOpen;
        FMaster->AfterOpen = MakeEvent(this, &TfrmSimpleBody::MasterAfterOpen);
        FSavedMasterNewRecord = FMaster->OnNewRecord;
        FMaster->OnNewRecord = MakeEvent(this, &TfrmSimpleBody::MasterNewRecord);
    }
    FSavedDetailBeforePost = FDetail->BeforePost;
    FDetail->BeforePost = MakeEvent(this, &TfrmSimpleBody::DetailBeforePost);
    FSavedDetailAfterPost = FDetail->AfterPost;
    FDetail->AfterPost = MakeEvent(this, &TfrmSimpleBody::DetailAfterPost);
    FSavedDetailAfterDelete = FDetail->AfterDelete;
    FDetail->AfterDelete = MakeEvent(this, &TfrmSimpleBody::DetailAfterDelete);
    FSavedDetailAfterOpen = FDetail->AfterOpen;
    FDetail->AfterOpen = MakeEvent(this, &TfrmSimpleBody::DetailAfterOpen);
    FSavedDetailAfterScroll = FDetail->AfterScroll;
    FDetail->AfterScroll = MakeEvent(this, &TfrmSimpleBody::DetailAfterScroll);
    FSavedDetailNewRecord = FDetail->OnNewRecord;
    FDetail->OnNewRecord = MakeEvent(this, &TfrmSimpleBody::DetailNewRecord);
    FSavedStateChange = FDetailSource->OnStateChange;
    FDetailSource->OnStateChange = MakeEvent(this, &TfrmSimpleBody::DataStateChange);

    if (auto* module = dynamic_cast<TdmRadical*>(FDetailSource->Owner()))
        DataModule = module;
    // A value that is missing or no number counts as date type 1.
    DateType = StrToIntDef(Brokers->GetSysValue("SYS001"), 1);
    DateSeparator = Brokers->GetSysValue("SYS002");
    // Gives the clone the detail's field definitions early; its rows come with CloneDataSet in
    // BeginDetailEdit.
    CopyFieldDefs(FDetail, FDetailClone);
}

void TfrmSimpleBody::InitSettings()
{
    inherited::InitSettings();
    TStringList* data = Brokers->ServerData;
    // The two lists are always taken as a pair, M11_KEY with H11_KEY or D11_KEY with F11_KEY,
    // because CopyMasterKeys matches master and detail keys by their position in the lists.
    if (!data->Values("H11_KEY").IsEmpty()) {
        FMasterKeys = data->Values("M11_KEY");
        FDetailKeys = data->Values("H11_KEY");
    } else {
        FMasterKeys = data->Values("D11_KEY");
        FDetailKeys = data->Values("F11_KEY");
    }
}

// ---------------------------------------------------------------------------
// States and commands

bool TfrmSimpleBody::DetailEditing() const { return IsEditing(FDetail); }
bool TfrmSimpleBody::DetailBrowsing() const { return FDetail && FDetail->State() == dsBrowse; }
bool TfrmSimpleBody::RootMasterEditing() const { return IsEditing(FRootMaster); }

// Enables each command on its button and menu item alike. Add, query, edit and delete need the
// detail at rest, the top document being edited, the FCan flag and the HostRights bit; edit and
// delete also need a row. So with an empty detail under an edited document, add can be on while
// delete is off. The edit-mode switch depends on the document alone.
void TfrmSimpleBody::UpdateCommands()
{
    if (!FDetail || !btnRedact)
        return;
    const bool r = RootMasterEditing();
    const bool b = DetailBrowsing();
    const bool n = FDetail->Active() && !FDetail->IsEmpty();
    auto set = [](TControl* button, TMenuItem* item, bool on) {
        button->SetEnabled(on);
        item->SetEnabled(on);
    };
    set(btnAdd, miAdd, b && r && FCanAdd && (HostRights & 1));
    set(btnQuery, miQuery, b && r && FCanQuery && (HostRights & 4));
    set(btnEdit, miEdit, n && b && r && FCanEdit && (HostRights & 2));
    set(btnDelete, miDelete, n && b && r && FCanDelete && (HostRights & 8));
    set(btnRedact, miRedact, r);
    // Exit is closed while a row is pending, so that it has to be posted or cancelled first.
    miExit->SetEnabled(b);
}

// Prepares the edit mode: refreshes the clone from the detail and, if there are no rows, starts
// the first one. False means the detail was not at rest or the add did not start; a failed clone
// throws, since serial numbers would have no rows to be worked out on.
bool TfrmSimpleBody::BeginDetailEdit()
{
    if (!DetailBrowsing())
        return false;
    auto* detail = dynamic_cast<TClientDataSet*>(FDetail);
    if (!FDetailClone || !CloneDataSet(detail, FDetailClone))
        throw Exception("simple body clone error!!");
    if (!FDetail->IsEmpty())
        return true;
    return DoAdd(false);
}

// Switches the edit mode and brings button, grid options and FEditMode into line. The outcome is
// read from the button at the end and not from On, because a post refused on the way out presses
// the button again and leaves the mode on.
void TfrmSimpleBody::SetEditMode(bool On)
{
    if (On) {
        if (BeginDetailEdit())
            btnRedact->SetDown(true);
    } else {
        btnRedact->SetDown(false);
        try {
            if (DetailEditing()) {
                // What the user typed last may still be the grid editor's
                // alone: taken into the row first, or an F7 straight after
                // typing would cancel the row and lose the text.
                FDetail->UpdateRecord();
                // An untouched row is cancelled rather than posted, so leaving the mode right
                // after a row was started does not store an empty one.
                if (FDetail->Modified())
                    FDetail->Post();
                else
                    FDetail->Cancel();
            }
        } catch (const std::exception&) {
            // The row keeps its state and the mode stays on; the check that
            // refused the post has told the user why.
            btnRedact->SetDown(true);
        }
    }
    // Works on a copy of the option set and changes only the two editor options; the others stay
    // as BuildLayout or later code set them.
    TDBGridOptions options = DBGrid->Options();
    if (btnRedact->Down()) {
        DBGrid->SetReadOnly(false);
        options << dgEditing << dgAlwaysShowEditor;
    } else {
        DBGrid->SetReadOnly(true);
        options >> dgEditing >> dgAlwaysShowEditor;
    }
    DBGrid->SetOptions(options);
    FEditMode = btnRedact->Down();
}

void TfrmSimpleBody::btnRedactClick(TObject*)
{
    // The button has toggled already. Should the pending row refuse its
    // post, the button shows the mode that is still on.
    try {
        // Posting here, outside the catch in SetEditMode, lets a refusal reach the caller as an
        // exception. After a good post the detail is no longer being edited, and SetEditMode has
        // nothing left to settle.
        if (!btnRedact->Down() && DetailEditing())
            FDetail->Post();
        SetEditMode(btnRedact->Down());
    } catch (...) {
        btnRedact->SetDown(FEditMode);
        throw;
    }
    btnRedact->SetDown(FEditMode);
}

void TfrmSimpleBody::miRedactClick(TObject*) { SetEditMode(!FEditMode); }

// A row the grid appends by itself is an add: it needs what the add command
// needs, the master document being edited and the add right.
void TfrmSimpleBody::DBGridCanAppendRecord(TObject*, bool& Allow)
{
    // Only narrows the answer: an append the grid has already refused stays refused.
    Allow = Allow && RootMasterEditing() && FCanAdd && (HostRights & 1);
}

// Starts a new detail row, which DetailNewRecord then fills. The master's key fields must hold
// values first, as the row takes its own keys from them. False comes back only when the detail is
// missing or closed; an empty key ends in Abort.
bool TfrmSimpleBody::DoAdd(bool)
{
    if (!FDetail || !FDetail->Active())
        return false;
    bool failed = false;
    // A key that names no field of the master, or a missing master, does not count as a failure;
    // only a field that is there and empty does.
    for (const AnsiString& key : KeyItems(FMasterKeys)) {
        TField* f = FMaster ? FMaster->FindField(key) : nullptr;
        if (f && (f->IsNull() || f->AsString().IsEmpty()))
            failed = true;
    }
    if (failed) {
        // The message tells the user why, and Abort then stops the calling command silently, so
        // nothing after the add runs.
        Brokers->ShowCodedMessage("E", "1000063");
        Abort();
    }
    // A row already being inserted is kept and reused, so repeating the command does not pile up
    // rows.
    if (FDetail->State() != dsInsert)
        FDetail->Append();
    if (FDetail->Fields().Count() > 0)
        DBGrid->SetSelectedIndex(0);
    if (DBGrid->CanFocus())
        DBGrid->SetFocus();
    return true;
}

bool TfrmSimpleBody::DoDelete(bool Confirm)
{
    if (!DetailBrowsing())
        return false;
    if (Confirm && Brokers->ShowCodedMessage("C", "000001", {}, 936, false) != mrOk)
        return false;
    // An abort raised by a handler has its own reason and passes on untouched. Other errors become
    // one message and a false result.
    try {
        FDetail->Delete();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        Brokers->ShowCodedMessage("E", "000007");
        return false;
    }
    return true;
}

bool TfrmSimpleBody::DoSave()
{
    if (!DetailEditing())
        return false;
    // Post runs DetailBeforePost, which may abort. The exception leaves this method, so true means
    // the row was really posted.
    FDetail->Post();
    return true;
}

bool TfrmSimpleBody::DoCancel(bool)
{
    // A row without changes is left as it is and gives false, with no question asked.
    if (!DetailEditing() || !FDetail->Modified())
        return false;
    // Discarding a new row and discarding changes to an existing one are asked about with
    // different messages.
    const char* code = FDetail->State() == dsInsert ? "000004" : "000002";
    if (Brokers->ShowCodedMessage("C", code, {}, 936, false) != mrOk)
        return false;
    FDetail->Cancel();
    return true;
}

// ---------------------------------------------------------------------------
// Checks and defaults

bool TfrmSimpleBody::CheckRequired(TDataSet* DataSet)
{
    // The key check is for this window's detail only; other data sets go straight to the base
    // check. A missing key ends the check, so the base's fields are not tested as well.
    if (DataSet && DataSet == FDetail && !CheckDetailKeys(DataSet, FOmitLastKey, FDetailKeys))
        return false;
    return inherited::CheckRequired(DataSet);
}

bool TfrmSimpleBody::CheckDetailKeys(TDataSet* DataSet, bool OmitLast, const AnsiString& Keys)
{
    // Builds the argument for CheckRequiredFields from the data set's name and the keys. With keys
    // "A,B,C" and OmitLast on a data set named D it is "D:A,B". A list with nothing left counts as
    // passed.
    std::vector<AnsiString> items = KeyItems(Keys);
    if (OmitLast && !items.empty())
        items.pop_back();
    AnsiString list;
    for (const AnsiString& item : items)
        list += (list.IsEmpty() ? "" : ",") + item;
    if (list.IsEmpty())
        return true;
    return CheckRequiredFields(DataSet, DataSet->Name() + ":" + list);
}

void TfrmSimpleBody::InitDetailRecord()
{
    // While the master itself is being inserted its keys may still change, so placeholders stand
    // in for them; SyncDetailKeys can write the real ones later. A master at rest or being edited
    // gives its keys at once.
    if (FMaster && (FMaster->State() == dsBrowse || FMaster->State() == dsEdit))
        CopyMasterKeys();
    else if (FMaster && FMaster->State() == dsInsert)
        FillKeyPlaceholders();
    // The next number is worked out on the clone and not on the data set that is just inserting
    // the row. It therefore reflects the rows the clone holds.
    if (!FSerialField.IsEmpty())
        if (TField* f = FDetail->FindField(FSerialField))
            SetFieldText(f, GetNextSerialValue(FDetailClone, FSerialField));
    CopyMappedFields();
}

void TfrmSimpleBody::CopyMasterKeys()
{
    if (!FMaster || !FDetail)
        return;
    const std::vector<AnsiString> masterKeys = KeyItems(FMasterKeys);
    const std::vector<AnsiString> detailKeys = KeyItems(FDetailKeys);
    // Pairs the keys by position and stops at the shorter list. With master keys "A,B" and detail
    // keys "X,Y,Z", A goes to X and B to Y, while Z, the row's own part, keeps its value.
    for (std::size_t i = 0; i < masterKeys.size() && i < detailKeys.size(); ++i) {
        TField* m = FMaster->FindField(masterKeys[i]);
        TField* d = FDetail->FindField(detailKeys[i]);
        if (!m || !d)
            continue;
        // A row at rest is opened for editing at the first key found and left open; posting it is
        // the caller's part.
        if (FDetail->State() == dsBrowse)
            FDetail->Edit();
        SetFieldText(d, m->AsString());
    }
}

void TfrmSimpleBody::FillKeyPlaceholders()
{
    if (!FDetail)
        return;
    std::vector<AnsiString> keys = KeyItems(FDetailKeys);
    // The last detail key has no placeholder. For keys "X,Y,Z" only X and Y are filled, which
    // leaves Z free for a value of the row's own.
    if (!keys.empty())
        keys.pop_back();
    for (const AnsiString& key : keys) {
        TField* f = FDetail->FindField(key);
        // Tildes fit text only, so keys of other types are passed over.
        if (f && (f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString))
            SetFieldText(f, kKeyPlaceholder);
    }
}

// Copies master values into the detail by a list such as "A1->B1,A2->B2". Items without an arrow
// are skipped, and so are pairs whose values already agree, which spares a row at rest from being
// put into edit for nothing.
void TfrmSimpleBody::CopyMappedFields()
{
    if (!FMaster || !FDetail || FMappedFields.IsEmpty())
        return;
    const int n = TokenCount(FMappedFields, ",");
    for (int i = 1; i <= n; ++i) {
        const AnsiString pair = GetToken(FMappedFields, ",", i);
        const int arrow = pair.Pos("->");
        if (arrow == 0)
            continue;
        // A pair naming a field that is not there is skipped.
        TField* m = FMaster->FindField(Trim(pair.SubString(1, arrow - 1)));
        // The arrow is two characters wide. In "A1->B1" it stands at 3, so the master name is
        // characters 1 to 2 and the detail name starts at 5. The length given is larger than what
        // is left and just means up to the end.
        TField* d = FDetail->FindField(Trim(pair.SubString(arrow + 2, pair.Length())));
        if (!m || !d || m->AsString() == d->AsString())
            continue;
        if (FDetail->State() == dsBrowse)
            FDetail->Edit();
        SetFieldText(d, m->AsString());
    }
}

void TfrmSimpleBody::SyncDetailKeys()
{
    if (!FDetail || !FMaster || !FDetailSource)
        return;
    auto* detail = dynamic_cast<TClientDataSet*>(FDetail);
    auto* master = dynamic_cast<TClientDataSet*>(FMaster);
    if (!detail || !master)
        return;
    // Every master row's detail rows, not only the current one's: the master
    // is walked with its own filter (a page of the document) set aside and
    // its events out of the way; the detail is indexed on FLAG, which the
    // key copy does not change, so the walk sees each row once.
    master->CheckBrowseMode();
    TDataSetEventRec masterEvents;
    TDataSourceEventRec detailEvents;
    const AnsiString indexName = detail->IndexName();
    const AnsiString indexFields = detail->IndexFieldNames();
    const bool masterFiltered = master->Filtered();
    const TBookmark masterRow = master->GetBookmark();
    master->DisableControls();
    detail->DisableControls();
    SaveAndClearDataSetEvents(master, masterEvents);
    SaveAndClearDataSourceEvents(FDetailSource, detailEvents);
    int failures = 0;
    {
        // Undoes the set-up even if the walk throws. The filter returns before the bookmark, which
        // must be valid in the filtered view, and the master's events return after both, so its
        // handlers see none of these moves. The controls are enabled last and repaint once, on the
        // restored row.
        TScopeExit back([&] {
            detail->SetIndexFieldNames(indexFields);
            if (!indexName.IsEmpty())
                detail->SetIndexName(indexName);
            RestoreDataSourceEvents(FDetailSource, detailEvents);
            master->SetFiltered(masterFiltered);
            if (masterRow.Assigned() && master->BookmarkValid(masterRow))
                master->GotoBookmark(masterRow);
            RestoreDataSetEvents(master, masterEvents);
            detail->EnableControls();
            master->EnableControls();
        });
        master->SetFiltered(false);
        detail->SetIndexFieldNames("FLAG");
        for (master->First(); !master->Eof(); master->Next()) {
            for (detail->First(); !detail->Eof(); detail->Next()) {
                // A row that refuses the post is cancelled and counted, and the walk goes on, so
                // one bad row does not keep the others from getting their keys.
                try {
                    detail->Edit();
                    CopyMasterKeys();
                    detail->Post();
                } catch (const std::exception&) {
                    detail->Cancel();
                    ++failures;
                }
            }
            // Ends any edit still pending on the master row before the walk moves to the next one.
            master->CheckBrowseMode();
        }
    }
    // Raised only after everything has been put back. The rows that did succeed keep their new
    // keys.
    if (failures > 0)
        throw Exception("The keys of " + IntToStr(failures) + " detail row(s) could not be written");
}

AnsiString TfrmSimpleBody::GetNextSerialValue(TDataSet* DataSet, const AnsiString& FieldName)
{
    AnsiString value;
    GetNextSerial(DataSet, FieldName, value);
    return value;
}

bool TfrmSimpleBody::IsDuplicateValue(TField* Field, const AnsiString& FieldList)
{
    // Looks in the clone, so the search does not move the detail off the row being edited.
    return IsDuplicateKey(FDetailClone, Field, FieldList);
}

void TfrmSimpleBody::StampAuditFields(TDataSet* DataSet)
{
    // An edited row is stamped as a new one is: MODIFIER, MODI_DATE and the
    // FLAG count, with the owner module's server date.
    if (DataModule)
        DataModule->StampAuditFields(DataSet);
}

// ---------------------------------------------------------------------------
// The take-over

void TfrmSimpleBody::MasterAfterOpen(TDataSet* DataSet)
{
    // A packet size of 0 makes a client data set fetch its structure without rows. It is set while
    // the detail is closed and before the saved handler runs, since that handler may open it.
    auto* detail = dynamic_cast<TClientDataSet*>(FDetail);
    if (detail && !detail->Active())
        detail->SetPacketRecords(0);
    if (FSavedMasterAfterOpen)
        FSavedMasterAfterOpen(DataSet);
    if (!FDetail || FDetail->Active() || !DataSet)
        return;
    // A master opened anew has new fields; a detail still bound to one of
    // the old ones is bound and opened by whoever reopened the master.
    for (int i = 0; i < DataSet->Fields().Count(); ++i)
        if (DataSet->Fields().Fields(i) == FDetail->DataSetField()) {
            FDetail->Open();
            return;
        }
}

void TfrmSimpleBody::MasterNewRecord(TDataSet* DataSet)
{
    if (FSavedMasterNewRecord)
        FSavedMasterNewRecord(DataSet);
}

void TfrmSimpleBody::DetailBeforePost(TDataSet* DataSet)
{
    // The gate for every detail post while the window is attached: required fields and keys first,
    // then the saved handler, then the two hooks of derived windows. A failed check aborts, which
    // keeps the row in its editing state with the user's input.
    if (!CheckRequired(DataSet))
        Abort();
    if (FSavedDetailBeforePost)
        FSavedDetailBeforePost(DataSet);
    BeforeDetailPostHook();
    if (RefuseDetailPost())
        Abort();
    // Done last, so a refused post leaves no stamp behind. Inserted rows are left out because
    // DetailNewRecord has stamped them already.
    if (DataSet->State() == dsEdit)
        StampAuditFields(DataSet);
}

void TfrmSimpleBody::DetailAfterPost(TDataSet* DataSet)
{
    // A row kept or removed changes the count without a scroll.
    ShowDetailCounter();
    if (FSavedDetailAfterPost)
        FSavedDetailAfterPost(DataSet);
    // The follow-up work runs only while the master is being edited; posts made with the master at
    // rest or inactive skip it.
    if (IsEditing(FMaster))
        AfterDetailPost();
}

void TfrmSimpleBody::DetailAfterDelete(TDataSet* DataSet)
{
    ShowDetailCounter();
    if (FSavedDetailAfterDelete)
        FSavedDetailAfterDelete(DataSet);
    if (IsEditing(FMaster))
        AfterDetailPost();
}

void TfrmSimpleBody::DetailAfterOpen(TDataSet* DataSet)
{
    if (FSavedDetailAfterOpen)
        FSavedDetailAfterOpen(DataSet);
}

void TfrmSimpleBody::DetailAfterScroll(TDataSet* DataSet)
{
    ShowDetailCounter();
    if (FSavedDetailAfterScroll)
        FSavedDetailAfterScroll(DataSet);
}

void TfrmSimpleBody::ShowDetailCounter()
{
    // The text goes into the fourth panel, so a shorter status bar is left alone.
    if (!FDetail || !Status || Status->Panels()->Count() < 4)
        return;
    const bool open = FDetail->Active();
    const int n = open ? FDetail->RecNo() : 0;
    const int count = open ? FDetail->RecordCount() : 0;
    // The third of twelve rows shows as "3/12". A closed or empty detail, or a row without a
    // number yet, shows "0/0".
    const AnsiString text = n > 0 && count > 0 ? IntToStr(n) + "/" + IntToStr(count) : AnsiString("0/0");
    Status->Panels()->Items(3)->SetText(VarToStr(ToUI(text)));
}

void TfrmSimpleBody::DetailNewRecord(TDataSet* DataSet)
{
    // The order decides who wins: keys, serial number and mapped values are in place before
    // FillNullFields looks for fields still empty, and the saved handler comes last, so it can
    // override them all.
    StampAuditFields(DataSet);
    InitDetailRecord();
    FillNullFields(DataSet);
    if (FSavedDetailNewRecord)
        FSavedDetailNewRecord(DataSet);
}

void TfrmSimpleBody::DataStateChange(TObject* Sender)
{
    // The form state is 3 for a new row, 2 for an edited one and 1 for the rest, a closed detail
    // included.
    if (FDetail)
        ShowFormState(FDetail->State() == dsInsert ? 3 : FDetail->State() == dsEdit ? 2 : 1);
    if (FSavedStateChange)
        FSavedStateChange(Sender);
}

// ---------------------------------------------------------------------------
// The window

void TfrmSimpleBody::FormActivate(TObject* Sender)
{
    // The owner's state and field lists are copied on each activation, before the base handler
    // runs, so changes made in the document while this window was inactive are picked up.
    if (auto* owner = dynamic_cast<TfrmBase*>(Owner())) {
        SetFormState(owner->FFormState);
        FRequiredFields = owner->FRequiredFields;
        FItemFields = owner->FItemFields;
    }
    TfrmBase::FormActivate(Sender);
}

void TfrmSimpleBody::FormShow(TObject* Sender)
{
    TfrmRadical::FormShow(Sender);
    UpdateCommands();
    FitDBGridColumns(DBGrid);
    // Opens straight into the edit mode, with a first row started, only when the document is being
    // edited and has no detail rows. Otherwise the grid starts read-only and the user has to press
    // F7.
    SetEditMode(RootMasterEditing() && FDetail && FDetail->IsEmpty());
    // The rows were there before the window: no scroll has counted them.
    ShowDetailCounter();
    // The layout is done again at the new width.
    SetWidth(Width() + 2);
    SetWidth(Width() - 2);
    HookDateCombos();
}

void TfrmSimpleBody::HookDateCombos()
{
    TdmBase* module = BaseModule();
    if (!module || !FDetail)
        return;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* combo = dynamic_cast<TwwDBComboDlg*>(Components(i));
        // Only combos placed inside the grid are hooked; those elsewhere on the window keep their
        // own exit handling.
        if (!combo || combo->Parent() != DBGrid)
            continue;
        TField* f = FDetail->FindField(combo->DataField());
        if (!f)
            continue;
        // Tests for a date field by its mask: the module is asked to put its date mask on the
        // field, and if the mask is the same as before, the field already had it. The original
        // mask is put back either way. Fields without a mask are no dates, even if the module
        // leaves them unchanged.
        const AnsiString mask = f->EditMask();
        module->DateFieldEditMask(f);
        const bool isDate = f->EditMask() == mask;
        f->SetEditMask(mask);
        if (isDate && !mask.IsEmpty())
            combo->OnExit = MakeEvent(static_cast<TfrmBase*>(this), &TfrmBase::DateFieldDBComboDlgExit);
    }
}

void TfrmSimpleBody::FormKeyDown(TObject*, WORD& Key, TShiftState Shift)
{
    // In the edit mode a lookup gets the key first, so an Escape or function key it uses does not
    // also close the window or cancel the row.
    if (FEditMode && Shift.Empty() && LookupKeyPreview(Key))
        return;
    // Escape works in steps: with a row being edited it asks to cancel that row, and only with the
    // detail at rest does it leave the window. The key is cleared before either, so no one else
    // acts on it.
    if (Key == VK_ESCAPE && Shift.Empty() && DataModule && FDetail) {
        if (DetailBrowsing()) {
            Key = 0;
            DoExitForm();
        } else if (DetailEditing()) {
            Key = 0;
            DoCancel(true);
        }
    }
}

void TfrmSimpleBody::FormKeyPress(TObject* Sender, char& Key)
{
    if (ActiveControl())
        TfrmRadical::FormKeyPress(Sender, Key);
}

void TfrmSimpleBody::FormResize(TObject* Sender)
{
    TfrmRadical::FormResize(Sender);
    // The second panel takes what the others leave: a window 600 wide gives it 390.
    if (Status && Status->Panels()->Count() > 1)
        Status->Panels()->Items(1)->SetWidth(Width() - 210);
}

void TfrmSimpleBody::FormCloseQuery(TObject*, bool& CanClose)
{
    CanClose = true;
    // A row still being edited is posted on closing without a question, and it passes through the
    // checks of DetailBeforePost on the way.
    if (DetailEditing())
        FDetail->Post();
}

void TfrmSimpleBody::miOKClick(TObject*) { DoSave(); }
void TfrmSimpleBody::miCancelClick(TObject*) { DoCancel(true); }

void TfrmSimpleBody::miFirstClick(TObject*)
{
    if (FDetail)
        FDetail->First();
}

void TfrmSimpleBody::miPriorClick(TObject*)
{
    if (FDetail)
        FDetail->Prior();
}

void TfrmSimpleBody::miNextClick(TObject*)
{
    if (FDetail)
        FDetail->Next();
}

void TfrmSimpleBody::miLastClick(TObject*)
{
    if (FDetail)
        FDetail->Last();
}

void TfrmSimpleBody::SimpleBodyCustomDlg(TObject* Sender)
{
    if (!DetailEditing())
        return;
    // Acts as if F2 had been pressed in the sending control. The key needs a variable of its own
    // because the lookup takes it by reference and may clear it.
    WORD key = VK_F2;
    LookupKeyDown(key, dynamic_cast<TWinControl*>(Sender));
}

// ---------------------------------------------------------------------------
// The grid

void TfrmSimpleBody::DBGridKeyDown(TObject*, WORD& Key, TShiftState Shift)
{
    if (Key == VK_DELETE && Shift == TShiftState{ssCtrl}) {
        // A read-only grid deletes nothing, so Ctrl+Del has an effect only in the edit mode. The
        // key is left uncleared in that case.
        if (DBGrid->ReadOnly())
            return;
        Key = 0;
        if (FDetail && FDetail->Active() && !FDetail->IsEmpty()
            && Brokers->ShowCodedMessage("C", "000005", {}, 936, false) == mrOk)
            FDetail->Delete();
        return;
    }
    if (Key == VK_RETURN && Shift.Empty()) {
        // Enter closes the window when no row is being edited, which makes the read-only grid work
        // like a pick list.
        if (!DetailEditing()) {
            Key = 0;
            Close();
        } else {
            // A row being edited: Enter moves to the next cell.
            Key = VK_TAB;
        }
    }
}

void TfrmSimpleBody::DBGridDblClick(TObject*)
{
    // A double click during an edit belongs to the cell, so it never closes the window then.
    if (FCloseOnDblClick && !DetailEditing())
        Close();
}

void TfrmSimpleBody::DBGridTitleButtonClick(TObject*, const AnsiString& FieldName)
{
    // Sorting is off in the edit mode, where it could move rows around under an open cell editor.
    if (FEditMode)
        return;
    auto* detail = dynamic_cast<TClientDataSet*>(FDetail);
    if (TdmBase* module = BaseModule(); module && detail)
        module->SortByField(detail, FieldName, nullptr);
}

void TfrmSimpleBody::DBGridCalcTitleImage(TObject*, TField* Field, TwwTitleImageAttributes& Attributes)
{
    auto* detail = dynamic_cast<TClientDataSet*>(FDetail);
    TdmBase* module = BaseModule();
    if (!Field || !detail || !module || !SameText(module->GetIndexField(detail), Field->FieldName()))
        return;
    // Picks the picture from SortMapList: 0 for ascending, 1 for descending. Only the column the
    // detail is sorted on gets one; the name is compared without regard to case.
    Attributes.ImageIndex = module->IsIndexAscending(detail) ? 0 : 1;
}

void TfrmSimpleBody::DBGridCalcTitleAttributes(TObject*, const AnsiString& FieldName, TFont*, TBrush* ABrush,
    TAlignment&)
{
    // The detail's keys have a title colour of their own. The search is on
    // the name followed by a comma, so a name that ends another key's name
    // matches too.
    if ((FDetailKeys + ",").Pos(FieldName + ",") > 0)
        ABrush->SetColor(static_cast<TColor>(13158400));
}

void TfrmSimpleBody::LoadGridLayout()
{
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* grid = dynamic_cast<TCustomDBGrid*>(Components(i));
        if (!grid || !DBGrid->DataSource() || !DBGrid->DataSource()->DataSet())
            continue;
        // The "C" after the program's ID keeps this window's grid layouts apart from those stored
        // under the plain ID.
        if (grid->DataSource() && grid->DataSource()->DataSet())
            LoadGridView(Brokers->UserID, Brokers->ProgramID + "C", grid->DataSource()->DataSet(), -1);
    }
}

void TfrmSimpleBody::GetHelpKeyword(const AnsiString& Base, AnsiString& Keyword)
{
    // The fallback is the base followed by "0000". It is replaced, in this order, by the control's
    // own HelpKeyword, by its field if it is bound to cdsMain, or by the grid's selected column.
    // For field "TC005" the base is followed by "1005".
    Keyword = Base + "0000";
    TWinControl* control = Active() ? ActiveControl() : nullptr;
    if (!control)
        return;
    if (IsPublishedProp(control, "HelpKeyword") && !GetStrProp(control, "HelpKeyword").IsEmpty()) {
        Keyword = GetStrProp(control, "HelpKeyword");
        return;
    }
    TCustomDBGrid* grid = GridOf(control);
    if (!grid && IsPublishedProp(control, "DataField") && IsPublishedProp(control, "DataSource")) {
        auto* source = dynamic_cast<TDataSource*>(GetObjectProp(control, "DataSource"));
        if (source && source->DataSet() && source->DataSet()->Name() == "cdsMain")
            Keyword = Base + "1" + HelpDigits(GetStrProp(control, "DataField"));
        // A bound control outside a grid ends here. If its data set is not cdsMain, the fallback
        // keyword stays.
        return;
    }
    if (grid && grid->SelectedField())
        Keyword = Base + "1" + HelpDigits(grid->SelectedField()->FieldName());
}
