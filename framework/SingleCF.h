#pragma once
// TfrmSingle: the form of a document that has a head only (and the base of
// the master-detail form). The head is shown on the pages of pgHead; the
// last page is always the browse page with the head grid gdHead. It adds to
// the base form the save command (F12), the host's launch modes after the
// form is shown, keep-on-add, page keys (Ctrl+Tab, Ctrl+PgDn and back),
// Enter through the controls to the next page and to the save on the last
// control, the calculator on "+", "*" and "/" in number fields, print and
// export commands, the user options and the head grid's title sort,
// key-column colours and selection column.
//
// Its data module is a TdmSingle; descendants put their controls on the
// head pages and make their data module (of their own class).
//
//   auto* ed = New<TDBEdit>(form); ed->SetParent(form->tbsHead1);

#include "framework/BaseCF.h"
#include "framework/SingleCD.h"

#include "platform/ui/gridkit/wwdbgrid.h"

#include <vector>

class TCanvas;
class TQBEForm;
class TCustomDBGrid;
class TExtPageControl;
class TFDBGrid;
class TPanel;
class TPopupMenu;
class TTabSheet;
class TColorComponents;
class TColorQBEForm;
class TColorConditions;
class TUDFField;
class TUDFFields;

// The elements of a one-dimensional variant array (none unless it is one):
// the rows a server's "SimpleSql" answers, and the values of each.
std::vector<Variant> ArrayElements(const Variant& Array);
// The texts of one such row (empty for null or unassigned values).
std::vector<AnsiString> SqlRowTexts(const Variant& Row);

class TfrmSingle : public TfrmBase, public TSingleFormLink {
    KW_CLASS(TfrmSingle, TfrmBase)
public:
    void Create(TComponent* owner) override;

    // Event handlers
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);
    void FormResize(TObject* Sender);
    void miOKClick(TObject* Sender);
    void miCancelClick(TObject* Sender);
    void miPrintClick(TObject* Sender);
    void miPreviewClick(TObject* Sender);
    void miTable2ExcelClick(TObject* Sender);
    void miTable2Excel2Click(TObject* Sender);
    void miCaclClick(TObject* Sender);
    void btnCalcClick(TObject* Sender);
    void miOptionsClick(TObject* Sender);
    void miSelectAllClick(TObject* Sender);
    void miUnSelectAllClick(TObject* Sender);
    void pgHeadChanging(TObject* Sender, bool& AllowChange);
    void gdHeadTitleButtonClick(TObject* Sender, const AnsiString& AFieldName);
    void gdHeadCalcTitleAttributes(
        TObject* Sender, const AnsiString& AFieldName, TFont* AFont, TBrush* ABrush, TAlignment& FTitleAlignment);
    void gdHeadCalcTitleImage(TObject* Sender, TField* Field, TwwTitleImageAttributes& Attributes);
    void gdHeadDblClick(TObject* Sender);
    void gdHeadKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

    // Overrides
    void AfterShow() override;
    void SetupForm() override;
    void ConnectData() override;
    void InitSettings() override;
    void ApplyUserSettings() override;
    std::vector<TCustomDBGrid*> SettingsGrids() override;
    void UpdateCommands() override;
    bool DoAdd(bool ClearCarry) override;
    bool DoEdit() override;
    bool DoQuery() override;
    bool DoSave() override;
    bool DoCancel(bool Confirm) override;
    bool DoPrint() override;
    // Hands a print to the report program (the host's OpenWork) and
    // answers whether it was made; the program's answer (where the report
    // went, or why it was not made) is left in FPrintAnswer.
    bool OpenReport(const Variant& Params, const Variant& Keys);
    // Reads the browsed documents again after a print, the printed one
    // current.
    void ShowPrinted();
    bool KeepEditAfterSaveError() override { return false; }
    bool CheckRequired(TDataSet* DataSet) override;
    void ShowFormState(std::uint8_t State) override;
    void AfterLoadLayout() override;
    bool SetCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order) override;
    bool OpenColorData(const AnsiString& Where, const AnsiString& Order) override;
    TDataModuleClass DataModuleClass() const override { return TDataModuleClass(TdmSingle::StaticClass()); }

    // What the data module asks of the form (TSingleFormLink; the
    // user-defined fields' calls are with the user-defined fields below)
    AnsiString NewDocNo() const override { return FNewDocNo; }
    void ApplyUDFDefaultTexts() override;
    bool ColorManaged() const override { return FColorManage; }
    void ReopenColorData() override;
    TColorComponents* ColorComponents() const override { return FColorComponents; }
    bool TitleSort() const override { return FTitleSort; }
    TwwDBGrid* HeadGrid() const override;
    AnsiString StartParameter() const override { return StartParam; }
    AnsiString ProfileFolder() const override { return ProfilePath; }

    // Override points
    virtual void pgHeadChange(TObject* Sender);
    virtual TField* GetTableField(const AnsiString& TableName, const AnsiString& FieldName);
    virtual void UpdateBatchCommands();
    virtual void AfterQBESetup() {}
    virtual bool DoAddWithParams(const Variant& Params);
    virtual bool DoEditWithParams(const Variant& Params);
    // The import mode (RunMode 11): each document of the XML text is added
    // and saved through DoAdd and DoSave as a user would. A document that
    // cannot be filled or saved is refused with its reason and counted in
    // FImportFailures; the form closes afterwards, also after a failure
    // that stops the import. An empty text imports nothing and leaves the
    // form open.
    virtual void ImportData(const AnsiString& Xml);
    // Where ImportData puts a document's body rows: the module's component
    // named "cdsBody1"; nullptr when the program has no body.
    virtual TDataSet* ImportBodyDataSet();

    // One element per head key field: its text with every "'" doubled.
    void GetKeyValues(Variant& Values) override;
    // The next document number from the validator; "unknown" (after E
    // 000033) when it cannot tell.
    void GetNewDocNo(AnsiString& DocNo);
    // The calculator on Control (every failure is ignored).
    void Calculate(TWinControl* Control);
    // The last control of each head page and of the last head page.
    const TStringList* PageLastControls() const { return FPageLastControls; }
    TWinControl* LastHeadControl() const { return FLastHeadControl; }

    // The data module as the single-table module.
    TdmSingle* SingleModule() const { return dynamic_cast<TdmSingle*>(DataModule); }

    // Colour rules (SingleCFColour.cpp)
    // FColorComponents from the head part of the rule text.
    virtual void CreateColorComponents(const AnsiString& Setting);
    // At showing, when colour rules are on: the rules of GetColorSetting
    // read; gdHeadCalcCellColors then paints the head grid's cells by them.
    void SetupColorRules();
    // Colours a head grid cell from the colour row of its document.
    void ApplyHeadColorRules(TField* Field, TFont* AFont, TBrush* ABrush);
    // The head's colour rules, owned; nullptr while colour rules are off.
    TColorComponents* FColorComponents = nullptr;

    // User-defined fields (SingleCFUDF.cpp)
    // The definitions of Kind for ProgramID, in their order; Filter "Y"
    // only those with inputs, "N" only those without, anything else all.
    // The caller owns the result.
    TUDFFields* LoadUDFFields(const AnsiString& ProgramID, const AnsiString& Kind, const AnsiString& Filter) override;
    // The definitions with inputs, the form's UDFFieldChange bound to every
    // resolved input (its previous handler kept in OldOnChange).
    TUDFFields* BindUDFFields(const AnsiString& ProgramID, const AnsiString& Kind);
    // Every input of Fields resolved again by its reference and bound, for
    // a data set whose fields were made anew by an opening.
    void RebindUDFFields(TUDFFields* Fields);
    virtual TField* GetUDFSourceField(const AnsiString& TableField);
    virtual void UDFFieldChange(TField* Field);
    // The server's value of the definition; an unresolved input takes the
    // entry of Values named by its reference (none: an empty text).
    void GetUDFValue(TUDFField* UDFField, TStrings* Values, AnsiString& Value) override;
    void ApplyUDFDefaults(const AnsiString& ProgramID, const AnsiString& Kind, TDataSet* DataSet, const Variant& SourceValues);
    void SetupUDFFields() override;
    // The [F2] hints of the UDF edits (after showing, not in launch mode 10).
    virtual void SetUDFEditHints();
    void F2KeyDown(WORD& Key, TWinControl* Control) override;
    // F2 on Control when it edits a user-defined field: its look-up. Here
    // the head's "edUDF" edits; the master-detail form adds body columns.
    virtual void UDFLinkKeyDown(TWinControl* Control);
    // The F2 look-up of a user-defined field: ControlOrField is an edit or
    // (for a body column) a field whose settings sit under the grid Name.
    void OpenUDFLink(TDataSet* DataSet, TComponent* ControlOrField, const AnsiString& Name);
    // Marks a definition as being computed; False when it already is (a
    // cycle of definitions), and then it is not computed again.
    bool EnterUDFField(TUDFField* UDFField);
    void LeaveUDFField(TUDFField* UDFField);
    // E 000032 with "sUDFError" for the target field FieldName of DataSet.
    void ReportUDFError(const AnsiString& FieldName, TDataSet* DataSet) override;
    // The head's definitions with inputs (kind "Z01"), owned.
    TUDFFields* FUDFFields = nullptr;
    // Services: attachments, links (SingleCFLinks.cpp), voucher formats,
    // saved conditions, the colour filter (SingleCFColour.cpp) and batch
    // print (SingleCFServices.cpp)
    // The head key texts, each followed by Separator, the last one dropped;
    // a new auto-numbered document gives FNewDocNo for its number.
    void JoinKeyValues(const AnsiString& Separator, AnsiString& Text);
    virtual void LoadAttachmentKeys();
    virtual bool HasAttachment();
    virtual void ShowAttachments();
    // The base's delete, and then the attachment rows of the deleted document.
    bool DoDelete(bool Confirm) override;
    // The program's link fields (ADMMR's source fields) into FLinkFields.
    void LoadLinkFields();
    virtual void FollowLink(TCustomDBGrid* Grid, TDataSet* DataSet);
    // True when Name is one of FLinkFields (whole names, letter case ignored).
    bool IsLinkFieldName(const AnsiString& Name) const;
    // The condition a link opens its target program with; empty when the
    // link has nothing to follow. Row holds MR004..MR009 trimmed.
    AnsiString LinkCondition(TDataSet* DataSet, const AnsiString (&Row)[6]) const;
    virtual void LoadVoucherFormats(TMenuItem* Menu, bool Reload);
    virtual void GetFormatKeyValue(AnsiString& Value);
    void MenuItemVoucherFormatClick(TObject* Sender);
    void popPrintPopup(TObject* Sender);
    void MenuItem1Click(TObject* Sender);
    void LoadQueryConditions();
    // The query form, made on first use as the query command makes it; its
    // scheme changes reload the saved-condition menu.
    TQBEForm* QBEForm();
    virtual void QueryConditionClick(TObject* Sender);
    // The colour rule text of the program (ADMNH), empty when none.
    void GetColorSetting(AnsiString& Setting);
    // The head grid's colour conditions of a rule text into
    // FColorFilterConditions (none when the text does not load).
    void ReadColorFilterConditions(const AnsiString& Setting);
    void BuildColorMenu();
    // At showing, while colour rules are on: the head grid's conditions of
    // the program's rules in the colour button's menu.
    void SetupColorFilter();
    void ColorMenuDrawItem(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool Selected);
    virtual void ColorConditionClick(TObject* Sender);
    virtual void ApplyColorFilter();
    // The colour filter dialog over the head grid's conditions; on OK the
    // chosen conditions filter the documents, and a switch turned off ends
    // the colour rules for this form.
    void btnColorQueryClick(TObject* Sender);
    // FColorFilterConditions as the dialog's collection (Checked included).
    void HeadColorConditions(TColorConditions* Conditions) const;
    void miBBPrintClick(TObject* Sender);
    void miBBSelectAllClick(TObject* Sender);
    void miBBUnSelectAllClick(TObject* Sender);
    void P1Click(TObject* Sender);
    void gdHeadCalcCellColors(
        TObject* Sender, TField* Field, TGridDrawState State, bool Highlight, TFont* AFont, TBrush* ABrush);
    void gdHeadMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void gdHeadMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void gdHeadKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    // Sign-off settings and linked values for descendants: Result is
    // [code, value] ("0" and the value when a row is found, else "N").
    virtual void GetSignSetting(const AnsiString& ProgramID, const AnsiString& DocType, Variant& Result);
    virtual void GetSignFlow(const AnsiString& ProgramID, const AnsiString& DocType, Variant& Result);
    // For each link row of the program and document type whose target field
    // answers Where on Table: "MR004,C|N,value;" (Result empty when none).
    virtual void GetLinkedSQL(const AnsiString& ProgramID, const AnsiString& Table, AnsiString& Result,
        const AnsiString& Where, const AnsiString& DocType, const AnsiString& Alias);
    // Outside a Simplified Chinese system and interface, the enabled,
    // writable combo boxes bound to the head (not the user-defined ones)
    // are required.
    virtual void AddComboRequiredFields();
    // Whether FieldName of DataSet is in the required-field list.
    bool IsRequiredField(TDataSet* DataSet, const AnsiString& FieldName) const;

    // One condition of the head grid's colour rule as the colour filter
    // offers it.
    struct TColorFilterCondition {
        AnsiString Value;
        AnsiString ColorX;
        AnsiString BkColor;
        AnsiString Msg;
        bool Checked = false;
    };

    // Components
    TPanel* pnlHead = nullptr;
    TExtPageControl* pgHead = nullptr;
    TTabSheet* tbsHead1 = nullptr;
    TTabSheet* tbsUDF = nullptr;
    TTabSheet* tbsBrowse = nullptr;
    TFDBGrid* gdHead = nullptr;
    TToolButton* btnOK = nullptr;
    TToolButton* btnCancel = nullptr;
    TToolButton* FColorButton = nullptr;
    // The colour filter dialog, owned by the form; made at showing when the
    // rules give the head grid conditions.
    TColorQBEForm* FColorQBEForm = nullptr;
    TToolButton* FCalcButton = nullptr;
    TMenuItem* miPreview = nullptr;
    TMenuItem* miPrint = nullptr;
    TMenuItem* miVoucherFormats = nullptr;
    TMenuItem* miOK = nullptr;
    TMenuItem* miCancel = nullptr;
    TMenuItem* miExport = nullptr;
    TMenuItem* miTable2Excel = nullptr;
    TMenuItem* miTable2Excel2 = nullptr;
    TMenuItem* P1 = nullptr;
    TMenuItem* miBBPrint = nullptr;
    TMenuItem* miBBSelectAll = nullptr;
    TMenuItem* miBBUnSelectAll = nullptr;
    TMenuItem* miTools = nullptr;
    TMenuItem* miCacl = nullptr;
    TMenuItem* miOptions = nullptr;
    TPopupMenu* popPrint = nullptr;
    TMenuItem* miDirectPrint = nullptr;
    TMenuItem* miPriewPrint = nullptr;
    TMenuItem* miVoucherFormatsPrint = nullptr;
    TPopupMenu* pmMultiSelect = nullptr;
    TMenuItem* miSelectAll = nullptr;
    TMenuItem* miUnSelectAll = nullptr;

    // Fields
    AnsiString FNewDocNo;
    TWinControl* FEditFocusControl = nullptr;
    TWinControl* FAddFocusControl = nullptr;
    bool FAttachmentsEnabled = false;
    bool FColorManage = false;
    bool FConditionApplied = false;
    bool FTitleSort = false;
    bool FCloseAfterShow = false;
    // A batch print is running: each print is made without a word and the
    // batch says once what was printed and what failed.
    bool FBatchPrinting = false;
    AnsiString FPrintAnswer;
    // The documents the last ImportData did not import.
    int FImportFailures = 0;
    // Key texts ("||") of the documents that have attachments, sorted.
    TStringList* FAttachmentKeys = nullptr;
    // Link field names separated by #3.
    AnsiString FLinkFields;
    bool FLinkArmed = false;
    std::vector<TColorFilterCondition> FColorFilterConditions;
    TPopupMenu* mnCondition = nullptr;
    TPopupMenu* pmColorCondition = nullptr;

private:
    void BuildSingleLayout();
    void BuildServices();
    // The user-defined fields' edits and combo boxes on tbsUDF, hidden until
    // the user's screen settings or a descendant show them.
    void BuildUDFControls();
    // Runs "SimpleSql" with the query and the column list, for the
    // program's database; the rows, or unassigned.
    Variant SimpleSql(const AnsiString& Sql, const AnsiString& Columns);
    // The texts of those rows, each from its first column.
    static std::vector<std::vector<AnsiString>> SqlRows(const Variant& Rows);
    // Leaves the link state: hint cleared, default cursor.
    void LinkOff();
    void ComputePageLastControls();
    // The page after (or before) the active one for the page keys.
    void NextPage(bool Forward);
    // The head's number field that Control edits, or nullptr.
    TField* NumberFieldOf(TWinControl* Control) const;
    void ToggleSelection();
    void ImportDocuments(const AnsiString& Xml);

    TStringList* FPageLastControls = nullptr;
    TWinControl* FLastHeadControl = nullptr;
    TTabSheet* FPreviousPage = nullptr;
    std::vector<TUDFField*> FUDFActive;
};
