#pragma once
// TfrmDouble: the form of every head/body document program. The head is
// edited on the head pages of the single-table form; the body (the
// document's lines) in the grid gdBody1 on the body page control below
// them. It adds the browse/head page switch, the save of a whole document
// (head, body and foot rows applied together, numbered by the server,
// printed after saving where the document type asks), the refresh from the
// current document on, printing with the document's keys, the confirm
// stamp and the enabling of the confirm, un-confirm and void commands, the
// confirm, un-confirm, void and un-void commands through the transaction
// manager (singly and over the selected documents), and the copy command.
//
// Its data module is always a TdmDouble (of the descendant's class):
//
//   class TfrmX : public TfrmDouble { ... };
//   form->SetConfirmField("TA013");          // in the descendant's SetupForm
//   form->SetConfirmDateField("TA014");

#include "framework/DoubleCD.h"
#include "framework/FMLInfo.h"
#include "framework/QvCopy.h"
#include "framework/SingleCF.h"

#include "framework/libColormanage.h"
#include "framework/libUDF.h"

#include "platform/rtl/ScopeGuards.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TBitmap;
class TImage;
class TPageControl;
class TSplitter;
class TStringList;
class TQVConfirmDateForm;

class TfrmDouble : public TfrmSingle, public TCopySourceOwner, public TDoubleFormLink {
    KW_CLASS(TfrmDouble, TfrmSingle)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Descendants' settings: each stores the name only when it differs; the
    // field is looked up in cdsMain at that moment.
    void SetConfirmField(const AnsiString& FieldName);
    void SetBodyConfirmField(const AnsiString& FieldName);
    void SetConfirmDateField(const AnsiString& FieldName);
    void SetSignOffStatusField(const AnsiString& FieldName);
    const AnsiString& ConfirmFieldName() const { return FConfirmFieldName; }
    TField* ConfirmField() const { return FConfirmField; }
    const AnsiString& BodyConfirmFieldName() const { return FBodyConfirmFieldName; }
    const AnsiString& ConfirmDateFieldName() const { return FConfirmDateFieldName; }
    const AnsiString& SignOffStatusFieldName() const { return FSignOffStatusFieldName; }
    TField* SignOffStatusField() const { return FSignOffStatusField; }

    // Document state
    // True when the confirm field exists, is not null and holds "Y", "U" or
    // "V".
    bool IsConfirmedOrVoid();
    // True when the sign-off status locks the document (in the sign-off
    // queue, or approved and waiting): edit and delete refuse it.
    bool IsSignOffLocked();
    // True when the closing-date rule lets the document change.
    bool IsAfterClosingDate();
    // The stamp image and the enabling of the confirm commands.
    void ShowConfirmState();
    // CopyMappedFields on every body row, the position kept.
    void ApplyMappedFieldsToBody();
    // Fills FKeyDisplay from FKeyDisplayFieldNames.
    void BindKeyDisplay();
    // The key condition of the current head ("expr=value and ..."), values
    // written as literals the server binds; NewNumber replaces the
    // numbering field's value when not empty.
    AnsiString BuildHeadKeyCondition(const AnsiString& NewNumber = AnsiString());
    // The condition of a refresh from the current document on.
    AnsiString BuildRefreshCondition();

    // Confirm, un-confirm and void
    // Action: 3 confirm, 2 un-confirm, 1 void, 0 cancel void. True only when
    // the action was performed.
    virtual bool ChangeConfirmState(std::uint8_t Action, bool AskDate);
    virtual bool ExecuteConfirm(const Variant& Params, Variant& Result, bool AskDate);
    virtual bool RunConfirmTxn(const Variant& Params, Variant& Result, bool AskDate);
    virtual bool BuildTxnParams(std::uint8_t Action, bool AskDate, Variant& Params, Variant& Info);
    virtual bool GetTxnManagerInfo(Variant& Info);
    virtual void GetTxnServerName(AnsiString& Name);
    virtual void GetTxnProgramId(AnsiString& ID);
    virtual bool CheckConfirmDate(const AnsiString& ConfirmDate);
    virtual bool BeforeConfirm(std::uint8_t Action);
    virtual void AfterConfirmDone(std::uint8_t Action, const Variant& Params, const Variant& Result);
    virtual void AfterConfirmFailed(std::uint8_t Action, const Variant& Params, const Variant& Result);
    void ShowTxnResult(const Variant& Result, bool Success);
    bool ChangeConfirmStateQuiet(std::uint8_t Action, std::int16_t& Answer, bool Ask, bool AskDate);
    void BatchConfirm(std::uint8_t Action);
    std::int16_t GetTxnAnswer(const Variant& Result, bool Success);

    // Copying a document
    virtual void CopyDocument();
    virtual bool ExecuteCopyDialog(TComponent* Owner, TDataSet* DataSet, TDataSource* DataSource,
        const AnsiString& KeyList, Variant& HeadValues, Variant& BodyRows, Variant& BodyDetails, bool AllowBlank);
    bool LoadCopySource(TForm* Form, const Variant& SourceKeys, Variant& HeadValues, Variant& BodyRows,
        Variant& BodyDetails) override;
    virtual void GetHeadCopyValue(TField* Field, Variant& Value);
    virtual void GetBodyCopyValue(TField* Field, Variant& Value);
    virtual void AfterCopySourceHead() {}
    virtual void AfterCopyHead() {}
    virtual void AfterCopyBodyLine() {}
    virtual void ReadBodyDetail(Variant& /*Detail*/) {}
    virtual void CopyBodyDetail(Variant& /*Detail*/) {}

    // Sign-off, printing and the rest of the override points
    // (DoubleCFSignOff.cpp)
    virtual void LoadSignOffSettings();
    virtual void LoadSignOffSettingsWeb();
    virtual void ViewApproveOpinionWeb();
    virtual bool NeedSignOffInfo();
    virtual void UpdateSignOffCommands();
    // Action: 3 confirm, 2 un-confirm, 1 void, 0 cancel void.
    virtual bool CanSendForSignOff(std::uint8_t Action);
    virtual bool SendForSignOff(std::uint8_t Action);
    virtual bool BuildPrintParams(Variant& Params, Variant& Keys);
    virtual void SpareHook() {}
    virtual void AfterSave() {}
    virtual void PlaceConfirmImage();
    virtual void ShowKeyInStatus();
    // The status bar's record counters for the page shown.
    void ShowRecordCounters();
    // The fields of FInheritFields that are null in the new body row get
    // the texts of the last body row.
    void InheritFromLastLine();

    // What the data module asks of the form
    void RecordMoved(bool Head) override;
    // The body definitions' inputs bound again to the fields of the new
    // opening (the old field objects are gone).
    void BodyOpened() override;
    void BodyDataChanged() override { ShowKeyInStatus(); }
    AnsiString InheritFields() const override { return FInheritFields; }
    void ApplyBodyUDFDefaults() override;
    void SelectFirstBodyColumn() override;
    void RecalcPendingBodyUDF() override;

    // Overrides
    void F2KeyDown(WORD& Key, TWinControl* Control) override;
    void SetupForm() override;
    void ConnectData() override;
    void InitSettings() override;
    void ApplyUserSettings() override;
    std::vector<TCustomDBGrid*> SettingsGrids() override;
    void UpdateCommands() override;
    bool DoAdd(bool ClearCarry) override;
    bool DoEdit() override;
    bool DoDelete(bool Confirm) override;
    bool DoQuery() override;
    bool DoPrint() override;
    bool DoSave() override;
    bool DoCancel(bool Confirm) override;
    void RefreshData() override;
    bool CheckRequired(TDataSet* DataSet) override;
    void AddComboRequiredFields() override;
    void ShowFormState(std::uint8_t State) override;
    void pgHeadChange(TObject* Sender) override;
    TField* GetTableField(const AnsiString& TableName, const AnsiString& FieldName) override;
    void UpdateBatchCommands() override;
    void AfterQBESetup() override;
    bool SetCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order) override;
    // A saved condition and the colour filter re-read the head as a query
    // does: the browse page without the body, the body and the
    // attachments following the head.
    void QueryConditionClick(TObject* Sender) override;
    void ApplyColorFilter() override;
    TDataModuleClass DataModuleClass() const override { return TDataModuleClass(TdmDouble::StaticClass()); }

    // The data module as the master-detail module.
    TdmDouble* DoubleModule() const { return dynamic_cast<TdmDouble*>(DataModule); }

    // Event handlers
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    // The base form's date exit handler on every body column combo dialog
    // of a date field (cleared text clears the date).
    void BindBodyDateExits();
    // Calls each(control, field) for every cell editor the body grid's
    // settings name ("field;CustomEdit;control") whose control and field exist.
    void ForEachBodyCellEditor(const std::function<void(TComponent*, TField*)>& each);
    void FormDestroy(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);
    void miConfirmClick(TObject* Sender);
    void miUnConfirmClick(TObject* Sender);
    void miInvalidClick(TObject* Sender);
    void mnuCopyClick(TObject* Sender);
    void btnReFreshClick(TObject* Sender);
    void btnAttachClick(TObject* Sender);
    void miBodyToExcelClick(TObject* Sender);
    void miBodyToExcel2Click(TObject* Sender);
    void miBBConfirmClick(TObject* Sender);
    void miBBCancelConfirmClick(TObject* Sender);
    void miBBSelectAllClick(TObject* Sender);
    void QVPagerClick(TObject* Sender);
    void AttachClick(TObject*) {}
    void MarlithClick(TObject* Sender);
    void gdBody1ColEnter(TObject*) {}
    void pgBodyEnter(TObject*) {}
    void gdBody1DblClick(TObject*) {}
    void gdBody1Enter(TObject* Sender);
    void gdBody1Exit(TObject* Sender);
    void gdBody1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void gdBody1CanAppendRecord(TObject* Sender, bool& Allow);
    // Links of the body grid, as the head grid's: the hint and the armed
    // link over a link cell, followed on a left press with Ctrl held.
    void gdBody1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void gdBody1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void gdBody1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void gdBody1KeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    // The look-up button of a body column editor: the F2 look-up of that
    // editor while the document is being edited or added.
    void BodyCustomDlg(TObject* Sender);
    void gdBody1TitleButtonClick(TObject* Sender, const AnsiString& AFieldName);
    void gdBody1CalcTitleImage(TObject* Sender, TField* Field, TwwTitleImageAttributes& Attributes);
    void gdBody1CalcTitleAttributes(
        TObject* Sender, const AnsiString& AFieldName, TFont* AFont, TBrush* ABrush, TAlignment& FTitleAlignment);
    void gdBody1CalcCellColors(
        TObject* Sender, TField* Field, TGridDrawState State, bool Highlight, TFont* AFont, TBrush* ABrush);
    void gdHeadDblClick(TObject* Sender);
    void pgHeadResize(TObject* Sender);
    void pnlHeadResize(TObject* Sender);
    // The body data module's events the form answers (bound at creation).
    void cdsMainAfterScroll(TDataSet* DataSet);
    void cdsBody1AfterScroll(TDataSet* DataSet);
    void dsBody1DataChange(TObject* Sender, TField* Field);
    void cdsBody1ReconcileError(TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
        TReconcileAction& Action);

    // Sign-off (DoubleCFSignOff.cpp) and the message centre
    // (DoubleCFMessages.cpp)
    // The sign-off button's visibility, the settings and the handlers of
    // the sign-off menu and the message-centre item (at set-up).
    void SetupSignOff();
    bool IsInSignOffQueue();
    // The urgency and contact dialog; True and Info = [urgency, contact]
    // when closed with OK.
    bool AskSignOffInfo(TComponent* Owner, Variant& Info);
    void ShowSignOffStatus(const std::vector<TSignOffStatusRow>& Rows);
    // The workflow's status answer as grid rows; False (after the error box)
    // when the workflow reports an error or the answer does not read.
    bool ParseApproveInfo(const AnsiString& Answer, std::vector<TSignOffStatusRow>& Rows);
    // Value := the text of the first <Name>...</Name> of Text, and that
    // element removed from Text.
    static void ExtractXmlTag(const AnsiString& Name, AnsiString& Text, AnsiString& Value);
    // The report program writes the document's images; Files := [stem,
    // folder]. False when it could not.
    bool MakeSignOffImages(const AnsiString& Company, const AnsiString& ReportProgram, const AnsiString& Keys,
        const AnsiString& Format, Variant& Files);
    // The images MakeSignOffImages wrote, in page order, appended to Stream;
    // Sizes their byte sizes joined by ";".
    void CollectSignOffImages(const Variant& Files, AnsiString& Sizes, bool Delete, std::string& Stream);
    static Variant StreamToByteArray(const std::string& Stream);
    // The file stem of a document's images: the key values joined by "-",
    // every character that could name another folder or file replaced.
    static AnsiString SignOffImageStem(const AnsiString& Keys);
    // The head's sign-off status and confirm code ('' when unreadable).
    AnsiString SignOffStatusText();
    AnsiString ConfirmCodeText();
    void btnMarlithClick(TObject* Sender);
    void miGoConfirmClick(TObject* Sender);
    void miGoUnConfirmClick(TObject* Sender);
    void miGoInvalidClick(TObject* Sender);
    void miViewMarlithClick(TObject* Sender);
    void mConfirmErpClick(TObject* Sender);
    void mUpdateConfirmClick(TObject* Sender);
    // The message-centre text of the current document; empty when the head
    // is not browsing.
    void BuildMessageLink(AnsiString& Text);
    bool SendToMessageCenter();

    // Components
    TSplitter* sprBody = nullptr;
    TPageControl* pgBody = nullptr;
    TTabSheet* tbsBody1 = nullptr;
    TFDBGrid* gdBody1 = nullptr;
    TPanel* pnlFoot = nullptr;
    TImage* ImgConfirm = nullptr;
    TToolButton* btnConfirm = nullptr;
    TToolButton* btnUnConfirm = nullptr;
    TToolButton* btnInvalid = nullptr;
    TToolButton* btnFlow = nullptr;
    TToolButton* btnAttach = nullptr;
    TToolButton* btnSepMarlith = nullptr;
    TToolButton* btnMarlith = nullptr;
    TMenuItem* miConfirm = nullptr;
    TMenuItem* miUnConfirm = nullptr;
    TMenuItem* miInvalid = nullptr;
    TMenuItem* miBodyToExcel = nullptr;
    TMenuItem* miBodyToExcel2 = nullptr;
    TMenuItem* miBBConfirm = nullptr;
    TMenuItem* miBBCancelConfirm = nullptr;
    TPopupMenu* DropDownPopupMenu = nullptr;
    TMenuItem* QVPager = nullptr;
    TMenuItem* Attach = nullptr;
    TMenuItem* mnuCopy = nullptr;
    TPopupMenu* popMarlith = nullptr;
    TMenuItem* miGoConfirm = nullptr;
    TMenuItem* miGoUnConfirm = nullptr;
    TMenuItem* miGoInvalid = nullptr;
    TMenuItem* miViewMarlith = nullptr;
    TMenuItem* mConfirmErp = nullptr;
    TMenuItem* mUpdateConfirm = nullptr;

    // Fields
    // 1: a newly added document is confirmed right after it is saved.
    std::uint8_t FAutoConfirmAfterSave = 2;
    // 1: a newly added document is printed right after it is saved.
    std::uint8_t FPrintAfterSave = 0;
    bool FClosingDateCheck = false;
    TDateTime FClosingDate = 0;
    // The confirm action in progress: 3 confirm, 2 un-confirm, 1 void, 0
    // cancel void.
    std::uint8_t FCurrentAction = 0;
    TStringList* FSignOffDocTypes = nullptr;
    TStringList* FSignOffRows = nullptr;
    // 1 warns about an empty body, 2 refuses it, other values let it pass.
    std::uint8_t FEmptyBodyRule = 0;
    bool FBatchRunning = false;
    // Up to five body fields (a comma list) whose texts are shown in status
    // panel 1; an entry of FKeyDisplay is the edit control the body's
    // control list names for its field, or nullptr for the field itself
    // (looked up when shown: a field lives only as long as the opening).
    AnsiString FKeyDisplayFieldNames;
    std::array<TControl*, 5> FKeyDisplay{};
    int FHeadPageHeight = 0;
    TQVConfirmDateForm* FConfirmDateForm = nullptr;
    // "N", or the sign-off mode of the document type: "Y", "C" or "y".
    AnsiString FAutoSendMode = "N";
    // False: the next refresh shows the current document only; True: it
    // reads from the current document on.
    bool FRefreshFromCurrent = true;
    Variant FCopySourceHeadKeys;
    Variant FCopySourceBodyKeys;
    bool FBodyTitleSort = true;
    AnsiString FCopyUDFGroup = "F01";
    // Body fields a new body row takes from the last row when it has no
    // value of its own (a comma list).
    AnsiString FInheritFields;
    // The numbering field's text before the server numbered the document.
    AnsiString FDocNoBeforeSave;
    // The stamps
    TBitmap* FStampConfirm = nullptr;
    TBitmap* FStampInvalid = nullptr;
    TBitmap* FStampNoGood = nullptr;

    // Colour rules of the body (DoubleCFColour.cpp)
    // The head's rules, then FBodyColors from the body part.
    void CreateColorComponents(const AnsiString& Setting) override;
    // The body colour rows bound to the head's nested "qryBodyColor".
    void AfterOpenColorData() override;
    // Colours a body grid cell from the colour row of its line (browsing).
    void ApplyBodyColorRules(TField* Field, TFont* AFont, TBrush* ABrush);
    TOwned<TColorComponents> FBodyColors;

    // User-defined fields of the body (DoubleCFUDF.cpp)
    // A reference of the head table (M11_TABLE) or of the body's (D11_TABLE,
    // which wins when both name one table).
    TField* GetUDFSourceField(const AnsiString& Reference) override;
    // The head's definitions, then: a head input marks the body definitions
    // it feeds pending, a body input recomputes the current row's.
    void UDFFieldChange(TField* Field) override;
    // The head's labels, the body definitions bound once, the body labels.
    void SetupUDFFields() override;
    // The head's hints, then the body's column editors.
    void SetUDFEditHints() override;
    // F2 on a body column of a user-defined field: its look-up, driven by
    // the column's attributes in the user's layout of gdBody1.
    void UDFLinkKeyDown(TWinControl* Control) override;
    // The column editors of the visible body UDF fields (made once).
    void CreateUDFControls();
    // True when Name occurs anywhere in FBodyUDFPendingNames (plain text).
    bool IsBodyUDFPending(const AnsiString& Name) const;
    // The body definitions with inputs (kind "Z01D").
    TOwned<TUDFFields> FBodyUDFFields;
    // A head input of a body definition changed since the body's last
    // recomputation; the target names concerned, each followed by ";".
    bool FBodyUDFPending = false;
    AnsiString FBodyUDFPendingNames;

private:
    void BuildDoubleLayout();
    // The steps of DoSave: the empty-body rule (True when it refuses the
    // save, having said why); what a saved new document starts (its number
    // from the server, then sign-off or confirm, and print), NewNumber set
    // first; and the form after the save (closed, a new document, or the
    // saved one shown).
    bool EmptyBodyRefusesSave();
    void AfterNewDocumentSaved(const AnsiString& Numbering, AnsiString& NewNumber);
    void ShowSavedDocument(bool Adding, const AnsiString& NewNumber);
    // The steps of SendForSignOff: the fields the flow passes on (the flow,
    // the values and the field list; ResultValue for the descendants); the
    // transaction manager's check of the request (False after its answer
    // was shown); the document's images and their sizes; and the status and
    // save count the server stored with the job, shown as a read would.
    bool SignOffFields(AnsiString& Flow, AnsiString& Values, AnsiString& Fields);
    bool CheckSignOffRequest(Variant& Params, Variant& Info);
    bool SignOffImageBytes(const AnsiString& Keys, const AnsiString& Format, Variant& Bytes, AnsiString& Sizes);
    void ShowStoredSignOffStatus(const AnsiString& Condition);
    // Enables one of the confirm commands by the form's right and the host
    // mask bit.
    void EnableConfirmCommand(TToolButton* Button, TMenuItem* Item, TMenuItem* SignOffItem, bool Right, int Mask);
    // The operations' own check: False (after saying why where the state
    // does not show it) when the document may not change.
    bool DocumentMayChange();
    // Shows the body page and focuses the body grid.
    void ShowBodyPage();
    // Re-reads the head by Where without sort order.
    void ReadHeadBy(const AnsiString& Where);
    // Re-opens the body and steps the head so that the body follows it;
    // the attachment keys are read again with the list.
    void FollowHead();

    AnsiString FConfirmFieldName;
    TField* FConfirmField = nullptr;
    AnsiString FBodyConfirmFieldName;
    AnsiString FConfirmDateFieldName;
    AnsiString FSignOffStatusFieldName;
    TField* FSignOffStatusField = nullptr;
};

// Recomputes the pending body UDF fields of every body row after the head
// was posted (W 200399 first: Cancel aborts silently and keeps them pending).
void RecalcBodyUDF(TfrmDouble* Form);
// The shell's "open" of a web page in the browser ("IExplore.EXE" with the
// address as its one argument). There is no shell here: a handler (tests, a
// desktop back end) receives the request; without one nothing happens.
// Only an http or https address is ever handed over.
void ShellOpenBrowser(const AnsiString& Url);
void SetShellBrowserHandler(std::function<void(const AnsiString& Program, const AnsiString& Argument)> handler);
// True for an http:// or https:// address without blanks or control
// characters.
bool IsWebAddress(const AnsiString& Url);
