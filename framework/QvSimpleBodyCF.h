#pragma once
// TfrmSimpleBody: the small modal editor of a detail data set nested one
// level below another data set of a document (the defect reasons of an
// inspection item, under the item row of the inspection document). It shows
// the detail rows of the current master row in a grid; its edit mode (the
// "维护" button, F7) lets the grid add, change and delete rows, and fills in
// and checks the master keys, the audit fields and the required detail keys.
//
// It is a document form, but not a started one: it takes the gateway, the
// code-page converter and the data module of its owner (the document form)
// and binds itself to whatever data set its grid shows. A descendant points
// the grid at the detail's data source before the base creation runs:
//
//   class TfrmDefects : public TfrmSimpleBody { void FormCreate(TObject* Sender); };
//   TfrmDefects* form = CreateSimpleBodyForm<TfrmDefects>(documentForm);   // raises when it cannot bind
//   form->ShowModal();

#include "framework/BaseCF.h"

#include "host/LibVCLs.h"

#include "platform/ui/gridkit/wwdbgrid.h"

#include <exception>

class TClientDataSet;
class TDataSet;
class TDataSource;
class TFDBGrid;
class TField;
class TPanel;

class TfrmSimpleBody : public TfrmBase {
    KW_CLASS(TfrmSimpleBody, TfrmBase)
public:
    void Create(TComponent* owner) override;
    // Runs the creation handler, keeping what made it fail for
    // RaiseIfCreateFailed instead of reporting it: a window that could not
    // bind itself is of no use to anyone.
    void AfterConstruction() override;
    void Destroy() override;
    // Raises (once) what made the creation handler fail.
    void RaiseIfCreateFailed();

    // Event handlers
    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);
    void FormResize(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject*, TCloseAction&) {}
    void FormDestroy(TObject* Sender);
    void btnRedactClick(TObject* Sender);
    void miRedactClick(TObject* Sender);
    void miOKClick(TObject* Sender);
    void miCancelClick(TObject* Sender);
    void miFirstClick(TObject* Sender);
    void miPriorClick(TObject* Sender);
    void miNextClick(TObject* Sender);
    void miLastClick(TObject* Sender);
    void DBGridKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void DBGridCanAppendRecord(TObject* Sender, bool& Allow);
    void DBGridDblClick(TObject* Sender);
    void DBGridTitleButtonClick(TObject* Sender, const AnsiString& FieldName);
    void DBGridCalcTitleImage(TObject* Sender, TField* Field, TwwTitleImageAttributes& Attributes);
    void DBGridCalcTitleAttributes(TObject* Sender, const AnsiString& FieldName, TFont* AFont, TBrush* ABrush,
        TAlignment& TitleAlignment);
    void DBGridCalcCellColors(TObject*, TField*, TGridDrawState, bool, TFont*, TBrush*) {}
    // The look-up button of the grid's in-cell editors: F2 on the editor
    // while a row is being edited or added.
    void SimpleBodyCustomDlg(TObject* Sender);

    // The event take-over (ConnectData); each calls the handler it replaced.
    void MasterAfterOpen(TDataSet* DataSet);
    void MasterNewRecord(TDataSet* DataSet);
    void DetailBeforePost(TDataSet* DataSet);
    void DetailAfterPost(TDataSet* DataSet);
    void DetailAfterDelete(TDataSet* DataSet);
    void DetailAfterOpen(TDataSet* DataSet);
    void DetailAfterScroll(TDataSet* DataSet);
    void DetailNewRecord(TDataSet* DataSet);
    void DataStateChange(TObject* Sender);

    // Edit mode
    // On: the button is pressed when BeginDetailEdit lets it. Off: a pending
    // row is posted (modified) or cancelled; when that fails the mode stays
    // on and nothing is shown.
    void SetEditMode(bool On);
    bool EditMode() const { return FEditMode; }

    // Keys and rows
    // Writes the master keys into every detail row of every master row (the
    // master's own filter set aside), once a new document has its final
    // keys. A row that cannot take them is cancelled and the walk goes on;
    // afterwards the walk raises, so that the document is not applied with
    // placeholder keys.
    void SyncDetailKeys();
    void CopyMasterKeys();
    void FillKeyPlaceholders();
    void CopyMappedFields();
    AnsiString GetNextSerialValue(TDataSet* DataSet, const AnsiString& FieldName);
    // True when another detail row of the same master row has the same
    // value (Field's, or those of the "+"-separated FieldList).
    bool IsDuplicateValue(TField* Field, const AnsiString& FieldList);
    // The audit fields of a new or an edited detail row (once until saved).
    void StampAuditFields(TDataSet* DataSet);
    bool CheckDetailKeys(TDataSet* DataSet, bool OmitLast, const AnsiString& Keys);
    void HookDateCombos();
    // Status panel 3: the detail's record number and count, or "0/0".
    void ShowDetailCounter();

    // Overrides of the base form
    void ConnectData() override;
    void InitSettings() override;
    void UpdateCommands() override;
    bool DoAdd(bool ClearCarry) override;
    bool DoEdit() override { return true; }
    bool DoDelete(bool Confirm) override;
    bool DoSave() override;
    bool DoCancel(bool Confirm) override;
    bool CheckRequired(TDataSet* DataSet) override;
    void LoadGridLayout() override;
    void GetHelpKeyword(const AnsiString& Base, AnsiString& Keyword) override;

    // Override points
    // Enters the edit mode: only while the detail browses; takes a fresh
    // clone of the detail's cursor; True when there are rows, else the
    // result of adding the first one.
    virtual bool BeginDetailEdit();
    // The defaults of a new detail row: master keys (or placeholders while
    // the master is being added), the serial and the mapped fields.
    virtual void InitDetailRecord();
    // After a detail post or delete while the master is being edited.
    virtual void AfterDetailPost() {}
    virtual int ReservedDetailHook(int, int, int) { return 0; }
    // True refuses a detail post (silently, after the checks' messages).
    virtual bool RefuseDetailPost() { return false; }
    virtual void BeforeDetailPostHook() {}

    // Access
    TDataSet* Detail() const { return FDetail; }
    TDataSet* Master() const { return FMaster; }
    TDataSet* RootMaster() const { return FRootMaster; }
    TDataSource* DetailSource() const { return FDetailSource; }
    TClientDataSet* DetailClone() const { return FDetailClone; }
    const AnsiString& MasterKeys() const { return FMasterKeys; }
    const AnsiString& DetailKeys() const { return FDetailKeys; }

    // Components
    TToolButton* btnRedact = nullptr;
    TPanel* Panel1 = nullptr;
    TFDBGrid* DBGrid = nullptr;
    TImageList* SortMapList = nullptr;
    TMenuItem* miRedact = nullptr;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Set by descendants (none in this program uses them).
    AnsiString FMappedFields;
    AnsiString FSerialField;
    bool FOmitLastKey = false;
    bool FCloseOnDblClick = false;

private:
    bool DetailEditing() const;
    bool DetailBrowsing() const;
    bool RootMasterEditing() const;
    // Puts back the handlers the take-over replaced.
    void ReleaseData();
    void BuildLayout();

    TDataSource* FDetailSource = nullptr;
    TDataSet* FDetail = nullptr;
    TDataSet* FMaster = nullptr;
    TDataSet* FRootMaster = nullptr;
    AnsiString FMasterKeys;
    AnsiString FDetailKeys;
    bool FEditMode = false;
    TClientDataSet* FDetailClone = nullptr;
    std::exception_ptr FCreateFailure;

    // The handlers the take-over replaced.
    TDataSetNotifyEvent FSavedMasterAfterOpen;
    TDataSetNotifyEvent FSavedMasterNewRecord;
    TDataSetNotifyEvent FSavedDetailBeforePost;
    TDataSetNotifyEvent FSavedDetailAfterPost;
    TDataSetNotifyEvent FSavedDetailAfterDelete;
    TDataSetNotifyEvent FSavedDetailAfterOpen;
    TDataSetNotifyEvent FSavedDetailAfterScroll;
    TDataSetNotifyEvent FSavedDetailNewRecord;
    TNotifyEvent FSavedStateChange;
};

// Makes a nested detail editor of class T with Owner (the document form);
// raises, with no window left behind, when it cannot be made or bound.
template<typename T>
T* CreateSimpleBodyForm(TComponent* Owner)
{
    T* form = New<T>(Owner);
    try {
        form->RaiseIfCreateFailed();
    } catch (...) {
        form->Free();
        throw;
    }
    return form;
}
