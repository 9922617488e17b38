#pragma once
// TfrmBase: the document form every program form derives from. It adds to
// the root document form the three states of a document (browse, edit,
// insert) in the status bar; the tool bar, the menu and the keys of the
// commands (F5 add, F6 query, F7 edit, F8 delete, F10 view document,
// Ctrl+H/E first and last, Ctrl+S tool bar, Ctrl+M manager mode, Ctrl+F
// quick search, Esc cancel or exit), enabled by state, by the user's rights
// (with rights that depend on who created the record) and by the host's
// rights mask, and checked again when they run; the required-field check
// before a post; field rights; the head query with its colour rows; grid
// layouts and the per-user screen settings; and the close question.
//
// Its data module is a TdmBase; a descendant makes it (of its own class)
// before the inherited creation goes on, and implements DoSave.
//
//   class TfrmX : public TfrmBase { ... bool DoSave() override; };
//   form->SetRequiredFields("cdsMain:TA001,TA002");

#include "framework/BaseCD.h"
#include "framework/OptionsCF.h"
#include "framework/RadicalCF.h"

#include "controls/QvSearch.h"

#include <functional>
#include <vector>

class TImageList;
class TMainMenu;
class TMenuItem;
class TMT_Doc;
class TCustomDBGrid;
class TStatusBar;
class TToolBar;
class TToolButton;
class TwwDBGrid;

class TfrmBase : public TfrmRadical, public TUserOptionsOwner, public TBaseFormLink {
    KW_CLASS(TfrmBase, TfrmRadical)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Event handlers
    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void miAddClick(TObject* Sender);
    void miQueryClick(TObject* Sender);
    void miEditClick(TObject* Sender);
    void miDeleteClick(TObject* Sender);
    void miViewItemClick(TObject* Sender);
    void miFirstClick(TObject* Sender);
    void miPriorClick(TObject* Sender);
    void miNextClick(TObject* Sender);
    void miLastClick(TObject* Sender);
    void NGClick(TObject* Sender);
    void MenuItem11Click(TObject* Sender);
    void miToolBarClick(TObject* Sender);
    void miManagerClick(TObject* Sender);
    void mnSearchClick(TObject* Sender);
    void miExitClick(TObject* Sender);
    // The find dialog's events: an empty text stops the search (Abort set);
    // a text not found is reported; a chosen field becomes the grid's
    // selected column.
    // Dialog takes the tool bar's font and the interface's texts.
    void qvSearchDialog1InitDialog(TCustomForm* Dialog);
    void qvSearchDialog1BeforeSearch(const AnsiString& SearchText, bool& Abort);
    void qvSearchDialog1AfterSearch(const AnsiString& SearchText, bool Found);
    void qvSearchDialog1SelectField(TDataSet* DataSet, const AnsiString& FieldName);
    // Bound by descendants to their date combo editors' OnExit.
    void DateFieldDBComboDlgExit(TObject* Sender);

    // Commands (override points)
    virtual bool DoAdd(bool ClearCarry);
    virtual bool DoEdit();
    virtual bool DoDelete(bool Confirm);
    virtual bool DoQuery();
    virtual bool DoPrint() { return true; }
    virtual bool DoSave() = 0;
    virtual bool DoCancel(bool Confirm);
    // The exit command (DoExit of the control base is its focus event).
    virtual bool DoExitForm();
    virtual bool ViewDocument();
    virtual void ApplyRights();
    virtual void RefreshData();
    virtual bool KeepEditAfterSaveError() { return false; }
    // The data module's calls (TBaseFormLink).
    bool CheckRequired(TDataSet* DataSet) override;
    void RecordChanged(TDataSet* DataSet) override;
    std::uint8_t DocumentState() const override { return FFormState; }
    // State 1 browse, 2 edit, 3 insert.
    virtual void ShowFormState(std::uint8_t State);
    virtual void SaveGridLayout();
    virtual void LoadGridLayout();
    virtual void AfterLoadLayout() {}
    virtual void TranslateCondition(const AnsiString& Where, AnsiString& Result) { Result = Where; }
    virtual bool OpenColorData(const AnsiString& Where, const AnsiString& Order);
    virtual bool OpenColorDataByKey();
    virtual void AfterOpenColorData() {}
    // Re-opens DataSet with Where and Order; False when the server refused
    // the query (the failure is logged and shown).
    virtual bool SetCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order);
    // Runs the find dialog over Grid; the dialog's unit points this at
    // itself (SetFindDialogRunner). Without one nothing happens.
    virtual void RunFindDialog(TwwDBGrid* Grid);
    // Makes qvSearchDialog1 and QvUserIntl1 with the form's captions.
    void BuildSearchDialog();

    // Overrides of the root
    void LookupKeyDown(WORD& Key, TWinControl* Control) override;
    void F11KeyDown(WORD& Key, TWinControl* Control) override;
    void AfterShow() override;
    void ReservedHook() override {}
    void SetupForm() override;
    void ConnectData() override;
    void InitSettings() override;
    void ApplyUserSettings() override;
    void UpdateCommands() override;
    void GetHelpKeyword(const AnsiString& Base, AnsiString& Keyword) override;
    TDataModuleClass DataModuleClass() const override { return TDataModuleClass(TdmBase::StaticClass()); }

    // States
    void SetFormState(std::uint8_t State);
    // Required fields and field rights
    bool CheckRequiredFields(TDataSet* DataSet, const AnsiString& Spec);
    void SetRequiredFields(const AnsiString& Spec);
    void AddRequiredFields(const AnsiString& Spec);
    // Mode "ReadOnly" or "Disabled".
    void SetFieldsState(const AnsiString& Spec, const AnsiString& Mode);
    void ShowCharacters(TWinControl* Control, const AnsiString& Spec, bool AllowReadOnly);
    // Settings
    TMT_Doc* GetMTDoc();
    void ApplyGridLayout(TCustomDBGrid* Grid);
    // The grids whose fields the user's screen settings lay out, applied
    // together with the form.
    virtual std::vector<TCustomDBGrid*> SettingsGrids() { return {}; }
    // Whether the field rights decided that property of the component: a
    // field they hid stays hidden, a control they unbound stays unbound,
    // and no control is bound to a field they hid.
    bool RightsDecide(TComponent* Component, const AnsiString& PropName, const AnsiString& Value) const;
    bool GetUserDefineBool(const AnsiString& Section, const AnsiString& Key, bool Default);
    // True when the command may run now: the user's right for it, the
    // host's bit, and no "N" in the extra command rights for its button or
    // menu item. The commands ask it again whatever the buttons show.
    bool CommandAllowed(char Command) const;

    // The data module as the base module.
    TdmBase* BaseModule() const { return dynamic_cast<TdmBase*>(DataModule); }
    // The options dialog's money examples: the company's currency decimals.
    int OptionsMoneyDigits() override;

    // Components
    TStatusBar* Status = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TImageList* ImageList1 = nullptr;
    TToolButton* btnAdd = nullptr;
    TToolButton* btnQuery = nullptr;
    TToolButton* btnEdit = nullptr;
    TToolButton* btnDelete = nullptr;
    TToolButton* btnPrint = nullptr;
    TToolButton* btnFirst = nullptr;
    TToolButton* btnPrior = nullptr;
    TToolButton* btnNext = nullptr;
    TToolButton* btnLast = nullptr;
    TToolButton* btnReFresh = nullptr;
    TMainMenu* MainMenu = nullptr;
    TMenuItem* MenuItem1 = nullptr;
    TMenuItem* miAdd = nullptr;
    TMenuItem* miQuery = nullptr;
    TMenuItem* miEdit = nullptr;
    TMenuItem* miDelete = nullptr;
    TMenuItem* miViewItem = nullptr;
    TMenuItem* miFirst = nullptr;
    TMenuItem* miPrior = nullptr;
    TMenuItem* miNext = nullptr;
    TMenuItem* miLast = nullptr;
    TMenuItem* N9 = nullptr;
    TMenuItem* NG = nullptr;
    TMenuItem* MenuItem11 = nullptr;
    TMenuItem* miToolBar = nullptr;
    TMenuItem* miManager = nullptr;
    TMenuItem* mnSp = nullptr;
    TMenuItem* mnSearch = nullptr;
    TMenuItem* MenuItem16 = nullptr;
    TMenuItem* miExit = nullptr;

    // Fields
    AnsiString FRequiredFields;
    AnsiString FAmountFields;
    AnsiString FPriceFields;
    AnsiString FSmallUnitFields;
    AnsiString FPackageFields;
    std::uint8_t FFormState = 0;
    bool FCloseAfterSave = false;
    AnsiString FItemFields;
    bool FLastSaveFailed = false;
    TMT_Doc* FMTDoc = nullptr;
    bool FIsFocusPageOne = true;
    bool FIsKeepOnAdd = true;
    AnsiString FWhere;
    AnsiString FOrderBy;
    // The query form (made by the single-table form); freed at close when
    // this form owns it.
    TComponent* FQBEForm = nullptr;
    bool FCanAdd = false;
    bool FCanQuery = false;
    bool FCanEdit = false;
    bool FCanDelete = false;
    bool FCanConfirm = false;
    bool FCanUnconfirm = false;
    bool FCanPrint = false;
    bool FCanSignOff = false;
    bool FCanVoid = false;
    bool FPrintPreview = false;
    // The grid the find dialog searches.
    TwwDBGrid* SearchGrid = nullptr;
    // The quick search and its Chinese captions and messages.
    TqvSearchDialog* qvSearchDialog1 = nullptr;
    TQvUserIntl* QvUserIntl1 = nullptr;

private:
    bool HasRight(int n) const { return n >= 0 && n < 64 && (Rights >> n) & 1; }
    // What SetFieldsState "Disabled" did: the fields hidden ("CDSMAIN.TA009")
    // and the names of the controls unbound, upper case.
    std::vector<AnsiString> FRightsHiddenFields;
    std::vector<AnsiString> FRightsUnboundControls;
    // The InfoPower grid the active control is or lies on, or nullptr.
    TwwDBGrid* ActiveGrid() const;
    // The rows a failed delete left: the log dropped, the head read again.
    void ReReadAfterFailedDelete();
    void BuildLayout();
};

// What runs the find dialog over a grid of a form (the dialog's unit sets
// it); an empty function: none.
using TFindDialogRunner = std::function<void(TfrmBase* Form, TwwDBGrid* Grid)>;
void SetFindDialogRunner(TFindDialogRunner runner);

// The folder the document-management server checks a user's item documents
// out into (UserDataFolder()/dms/<user id>, as a Windows name); "" for a user
// id that cannot be a folder name.
AnsiString ItemDocumentFolder(const AnsiString& UserID);
// True when FileName may be opened as an item document: a file of a
// document type (not a program or script) directly inside Folder.
bool IsViewableDocument(const AnsiString& FileName, const AnsiString& Folder);
