#pragma once
// TQBEForm: the query dialog of the document forms. The user states which
// head records the form shows and in which order, on a grid of condition
// rows (field, operator, value, AND/OR) or on the advanced page (terms added
// one by one to a read-only condition text, and a sort list); the dialog
// turns that into a WHERE and an ORDER BY text for the data module's
// SetCondition. Every value is quoted (inner quotes doubled) or written as
// an invariant number, and only the known operators and AND/OR are ever
// written, so a value never changes the structure of the text; the
// application server parses the text again against the provider's fields
// and binds every value.
//
// The left panel keeps named query schemes of the user and program on the
// server (save, open, rename, delete).
//
//   TQBEForm* qbe = New<TQBEForm>(form);
//   qbe->Setup(dm->cdsMain, dm->FMainTable, dm->FKeyFields, "", false);
//   AnsiString where, order;
//   if (qbe->Execute(where, order)) form->SetCondition(dm->cdsMain, where, order);

#include "framework/QVForm.h"

#include "platform/db/DB.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/grids/StringAlignGrid.h"
#include "platform/rtl/StringList.h"

#include <string>
#include <vector>

class TBitBtn;
class TButton;
class TCheckBox;
class TFCheckListBox;
class TClientDataSet;
class TComboBox;
class TDataSet;
class TEdit;
class TLabel;
class TExtPageControl;
class TField;
class THintWindow;
class TCustomListBox;
class TDataSource;
class TFDbCheckBox;
class TwwDBComboBox;
class TListItem;
class TListView;
class TMemo;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TQvComboBox;
class TRadioGroup;
class TStringAlignGrid;
class TTabSheet;

// The query description of one head field.
class TRecordInfo : public TObject {
    KW_CLASS(TRecordInfo, TObject)
public:
    void Create();
    void Destroy() override;

    AnsiString Label;
    // The company date mask or the year-month mask, else empty.
    AnsiString EditMask;
    // Items "display text<TAB>stored code".
    TStringList* PickList = nullptr;
    // The column expression written into the SQL text.
    AnsiString Expression;
    TFieldType DataType = ftString;
    bool IsCheckBox = false;
    bool IsDate = false;
    bool IsYearMonth = false;
};

// "name=label" per field, each owning its TRecordInfo.
class TRecordInfoList : public TStringList {
    KW_CLASS(TRecordInfoList, TStringList)
public:
    void Destroy() override;
    void ClearObjects();
    // The first record whose Label equals Label ignoring case, or nullptr.
    TRecordInfo* FindByLabel(const AnsiString& Label) const;
};

class TQBEForm : public TQVForm {
    KW_CLASS(TQBEForm, TQVForm)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Operations of the document forms
    void Setup(TDataSet* DataSet, const AnsiString& Alias, const AnsiString& KeyFields,
        const AnsiString& FieldExpressions, bool HideTopRows);
    // The body part of master-detail forms: the head condition then needs
    // at least one body row that meets the body condition.
    void SetupBody(TDataSet* BodyDataSet, const AnsiString& BodyTable, const AnsiString& BodyKeyFields,
        const AnsiString& BodyFieldExpressions, const AnsiString& Join);
    bool Execute(AnsiString& Where, AnsiString& OrderBy);
    void GetCondition(AnsiString& Where, AnsiString& OrderBy);
    AnsiString GetWhere() const;
    int GetTopRows() const;
    void SetTopRows(int N);

    // Saved schemes
    bool SaveScheme(const AnsiString& Name, bool Replace);
    bool LoadSchemeList();
    bool LoadScheme(int Page, const AnsiString& Content);
    void SetupSchemeColumns();
    // True when the user has a scheme of this program named Name.
    bool SchemeExists(const AnsiString& Name);
    // The content of the active page in the stored format.
    AnsiString SchemeContent() const;

    // The condition texts
    void DoCondition();
    AnsiString GridRowToSQL(int Row) const;
    AnsiString GridToSQL() const;
    // YYYYMMDD of a date typed in the company layout; "" when unreadable.
    static AnsiString DateTextToSQL(const AnsiString& Text, int DateType, const AnsiString& Separator);
    // Display text to code by the operator table; "" for a text that is no
    // operator (so nothing unknown is ever written).
    AnsiString OperatorCode(const AnsiString& Text) const;
    // Deletes the data rows without a field (clears the only one); the
    // number of rows deleted or cleared.
    int RemoveEmptyRows();
    // The row a new condition row goes to, or -1 while a row lacks its field
    // (or the only row its operator or joining word).
    int NewRowIndex() const;
    // The grid row's controls after a choice of field: the value cell of a
    // numeric field is right-aligned, a check-box field's is a check box
    // ("Y"/"N"), a coded field's drops its display texts, a date's or a
    // year-month's takes the company mask.
    void SetRowField(int Row, const AnsiString& Label);

    // Event handlers
    void BBOKClick(TObject* Sender);
    // The field and operator lists drop wide enough for their longest item
    // (WidenDropDowns); on a 950 interface the row limit is a plain
    // drop-down box.
    void FormShow(TObject* Sender);
    void FormActivate(TObject* Sender);
    // The mouse over a sort-list item whose text does not fit: a hint with
    // the whole text over the item; elsewhere the hint goes.
    void ListBox1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void TabSheet2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void FormClose(TObject* Sender, TCloseAction& Action);
    // A field-list item: its padded label and, at the next tab stop, its
    // column.
    void cboFieldDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
    // Up/Down first drop the empty rows; Down on the last row appends one;
    // Ctrl+Delete deletes the current row (clears the only one).
    void sg1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    // While the value cell of a numeric field is edited only digits, "."
    // and Backspace are typed.
    void sg1KeyPress(TObject* Sender, char& Key);
    void sg1CalcCellColors(TObject* Sender, int ACol, int ARow, TGridDrawState State, TBrush* ABrush, TFont* AFont);
    void sg1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void sg1MouseWheelDown(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
    void sg1MouseWheelUp(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
    void sg1PickListClick(TObject* Sender, int ACol, int ARow);
    void sg1SelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
    // A value that is no number, date or year-month for its field: a number
    // is cleared, a date or year-month refused with its message.
    void sg1ValidateEdit(TObject* Sender, int ACol, int ARow, AnsiString& Value, bool& Accept);
    // Enter in the last column moves on to a new row when one may be added;
    // Escape closes the dialog without a condition.
    void FormKeyPress(TObject* Sender, char& Key);
    void ExtPageControl1Change(TObject* Sender);
    // The row limit takes digits only.
    void cbTopRowKeyPress(TObject* Sender, char& Key);
    void BbAssignClick(TObject* Sender);
    void BbAssign2Click(TObject* Sender);
    void BBClearClick(TObject* Sender);
    void BBClear2Click(TObject* Sender);
    void chkBodyClick(TObject* Sender);
    // A field chosen on the advanced (body) page prepares the value editor:
    // the scratch field emptied and given the field's mask, display and
    // input handlers and validation; a coded field's combo box lends its
    // items, a check-box field shows the check box instead.
    void cboFieldChange(TObject* Sender);
    void cboField2Change(TObject* Sender);
    // Digits, "-", one "." and Backspace.
    void ForFloatKeyPress(TObject* Sender, char& Key);
    // A date value that holds nothing but separators is cleared.
    void DateFieldDBComboDlgExit(TObject* Sender);
    void ListBox1DblClick(TObject* Sender);
    void ListBox2DblClick(TObject* Sender);
    void ListBox2DragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept);
    void ListBox2DragDrop(TObject* Sender, TObject* Source, int X, int Y);
    void btnInsertClick(TObject* Sender);
    void btnOpenClick(TObject* Sender);
    void btnDeleteClick(TObject* Sender);
    void lstConditionEdited(TObject* Sender, TListItem* Item, AnsiString& S);
    void ToolButton1Click(TObject* Sender);
    void ViewIconExecute(TObject* Sender);
    void ViewSmallIconExecute(TObject* Sender);
    void ViewListExecute(TObject* Sender);
    void ViewReportExecute(TObject* Sender);

    // Components
    TPanel* Panel2 = nullptr;
    TQvComboBox* cbTopRow = nullptr;
    TPanel* pnlCondition = nullptr;
    TLabel* lblCondition = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* btnInsert = nullptr;
    TToolButton* btnOpen = nullptr;
    TToolButton* btnDelete = nullptr;
    // Its tag is the view style it showed last: 0 large icons to 3 report.
    TToolButton* ToolButton1 = nullptr;
    TListView* lstCondition = nullptr;
    // The scheme list's view styles, dropped from ToolButton1.
    TPopupMenu* mnList = nullptr;
    TMenuItem* N7 = nullptr;
    TMenuItem* N8 = nullptr;
    TMenuItem* N9 = nullptr;
    TMenuItem* N10 = nullptr;
    TExtPageControl* ExtPageControl1 = nullptr;
    TTabSheet* TabSheet1 = nullptr;
    TTabSheet* TabSheet2 = nullptr;
    TTabSheet* TabSheet3 = nullptr;
    TStringAlignGrid* sg1 = nullptr;
    // The dialog's message lines as the installation has none of its own.
    TMemo* moMsgLNG = nullptr;
    TComboBox* cboField = nullptr;
    TComboBox* CbOperator = nullptr;
    // The value of the term on the advanced page: the field "QBE" of the
    // one-row scratch data set cdsTemp (cdsTemp2 for the body page).
    TwwDBComboBox* cboValue = nullptr;
    TFDbCheckBox* ckbValue = nullptr;
    TButton* BbAssign = nullptr;
    TButton* BBClear = nullptr;
    TRadioGroup* rgLogic = nullptr;
    TMemo* Memo1 = nullptr;
    TFCheckListBox* ListBox1 = nullptr;
    TFCheckListBox* ListBox2 = nullptr;
    TButton* SpeedButton1 = nullptr;
    TButton* SpeedButton2 = nullptr;
    TCheckBox* chkBody = nullptr;
    TComboBox* cboField2 = nullptr;
    TComboBox* CbOperator2 = nullptr;
    TwwDBComboBox* cboValue2 = nullptr;
    TFDbCheckBox* ckbValue2 = nullptr;
    TClientDataSet* cdsTemp = nullptr;
    TClientDataSet* cdsTemp2 = nullptr;
    TDataSource* dsTemp = nullptr;
    TDataSource* dsTemp2 = nullptr;
    TButton* BbAssign2 = nullptr;
    TButton* BBClear2 = nullptr;
    TRadioGroup* rgLogic2 = nullptr;
    TMemo* Memo2 = nullptr;
    TBitBtn* BBOK = nullptr;
    TBitBtn* BBCancel = nullptr;

    // State
    TDataSet* FDataSet = nullptr;
    AnsiString FAlias;
    AnsiString FKeyFields;
    TStringList* FFieldNames = nullptr;
    AnsiString FWhere;
    AnsiString FOrderBy;
    AnsiString FWhereWithBody;
    AnsiString FFieldExpressions;
    TRecordInfoList* FRecordInfos = nullptr;
    TDataSet* FBodyDataSet = nullptr;
    AnsiString FBodyTable;
    AnsiString FBodyKeyFields;
    TStringList* FBodyFieldNames = nullptr;
    AnsiString FBodyWhere;
    AnsiString FBodyFieldExpressions;
    AnsiString FBodyJoin;
    bool FHasBody = false;
    // The field cell of the grid row last looked at.
    AnsiString FLastGridField;
    bool FFirstActivate = true;
    // Field labels are padded with blanks to this many characters in the
    // field lists; the lists' tabs stand every FTabStops average characters.
    int FLabelWidth = 14;
    int FTabStops = 4;
    // The full-text hint over a sort-list item, and the item it shows.
    THintWindow* FHintWindow = nullptr;
    int FHintIndex = -1;
    // The dialog's own texts were converted to the interface code page once.
    bool FTextsConverted = false;
    // The operator table: display texts and codes, in order.
    std::vector<std::pair<AnsiString, AnsiString>> FOperators;
    // The dialog's message lines (language text "moMsgLngLines").
    TStringList* FMessages = nullptr;
    // After a scheme was saved or deleted: the owner rebuilds its menu of
    // schemes.
    TNotifyEvent OnSchemesChanged;

private:
    // The layout: the top row limit and the dialog's buttons, the scheme
    // panel, the pages, and the term editors the advanced and the body
    // pages share.
    void BuildLayout();
    void BuildSchemePanel();
    void BuildPages();
    void BuildTermEditors(TTabSheet* Page, bool Body);
    void WidenDropDowns();
    void SetupValueEditor(bool Body);
    void RemoveHint();
    // Shows the scheme list in the style and checks its item of mnList.
    void SetViewStyle(TViewStyle Style, TMenuItem* Item);
    void DeleteGridRow(int Row);
    void ClearGridRow(int Row);
    // The grid or its cell editor has the focus.
    bool InGrid() const;
    // The TRecordInfo of the row's field, or nullptr.
    TRecordInfo* RowInfo(int Row) const;
    // The date layout of the data module (the owner form's when there is
    // none).
    void DateLayout(int& Type, AnsiString& Separator) const;
    void BuildFieldLists();
    void BuildBodyFieldLists();
    void BuildLists(TDataSet* DataSet, const AnsiString& Expressions, TStringList* Names, TComboBox* Fields,
        TCustomListBox* SortList, bool Body);
    // Adds the chosen term to the head or the body condition.
    void AddTerm(bool Body);
    // The head condition with the body's count sub-query.
    std::string BodyCondition() const;
    void FillRecordInfos();
    void FillGridFields();
    // Message line Index, empty when the language file has none.
    AnsiString MessageLine(int Index) const;
    void ShowError(int Line);
    AnsiString UserID() const;
    AnsiString ProgramID() const;
    AnsiString ToDB(const AnsiString& Text);
    AnsiString FromDB(const AnsiString& Text);
    bool NameTaken(const AnsiString& Name, const TListItem* Except) const;
    // The scheme row of Name in cdsSaveCondition, positioned; False when none.
    bool LocateScheme(const AnsiString& Name);
    TClientDataSet* SchemeData() const;
    void ReloadOwnerConditions();
};
