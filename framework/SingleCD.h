#pragma once
// TdmSingle: the data module of a document that has a head only (and the
// base of the master-detail module). On top of the base module it keeps
// chosen head fields' values from the last saved document for the next new
// one, numbers the last key field on the server's side, fills a new head
// with the carried values, the values the host handed over and the per-user
// default texts, reports each record the server refused, checks the data
// rights of a second-level detail before a change, sorts the head by a
// clicked title, offers a selection column and formats the local
// currency's fields.
//
// Its owner is a single-table form (or a descendant), which it reaches
// through TSingleFormLink beside the base module's link.
//
//   dm->SetCarryFields("TA003,TA010");
//   dm->SetAutoNumber(true);              // the server numbers the last key

#include "framework/BaseCD.h"

#include "platform/db/DBClient.h"
#include "platform/sheet/QRXLSFilter.h"

class TColorComponents;
class TOLEExcel;
class TStrings;
class TUDFField;
class TUDFFields;
class TwwDBGrid;

// What the module asks of its owner form (the single-table form) beyond the
// base link: the number a new document is saved under, the default texts and
// user-defined fields of a new head, the colour rules, the title sort, the
// head grid's selection, the host's start parameter and the profile folder
// the exports go under. The module knows its form only by these links.
class TSingleFormLink {
public:
    // The number a new auto-numbered document is saved under.
    virtual AnsiString NewDocNo() const = 0;
    // The per-user default texts of the head's edits, into a new head.
    virtual void ApplyUDFDefaultTexts() = 0;
    // The definitions of Kind for ProgramID (Filter as the form's); the
    // caller owns the result.
    virtual TUDFFields* LoadUDFFields(const AnsiString& ProgramID, const AnsiString& Kind, const AnsiString& Filter) = 0;
    virtual void GetUDFValue(TUDFField* UDFField, TStrings* Values, AnsiString& Value) = 0;
    // Tells the user that the value of FieldName of DataSet failed.
    virtual void ReportUDFError(const AnsiString& FieldName, TDataSet* DataSet) = 0;
    // Colour rules are on.
    virtual bool ColorManaged() const = 0;
    // The colour rows again: of the new document's key while adding, else
    // under the form's condition.
    virtual void ReopenColorData() = 0;
    // The head's colour rules, or nullptr.
    virtual TColorComponents* ColorComponents() const = 0;
    // One element per head key field (its text with every "'" doubled).
    virtual void GetKeyValues(Variant& Values) = 0;
    // A click on a head column's title sorts by it.
    virtual bool TitleSort() const = 0;
    // The head grid (its selection column), or nullptr.
    virtual TwwDBGrid* HeadGrid() const = 0;
    // The host's start parameter; '' for a start of the user's.
    virtual AnsiString StartParameter() const = 0;
    virtual AnsiString ProfileFolder() const = 0;

protected:
    ~TSingleFormLink() = default;
};

class TdmSingle : public TdmBase {
    KW_CLASS(TdmSingle, TdmBase)
public:
    void Create(TComponent* owner) override;

    // Event handlers
    void DataModuleCreate(TObject* Sender);
    void DataModuleDestroy(TObject* Sender);
    void cdsMainBeforeOpen(TDataSet* DataSet);
    void cdsMainAfterScroll(TDataSet* DataSet);
    void cdsMainReconcileError(TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
        TReconcileAction& Action);
    void MultiSelectedGetText(TField* Sender, AnsiString& Text, bool DisplayText);

    // Overrides
    void SetMainDefaults() override;
    void SetKeyFields(const AnsiString& Fields) override;
    bool CanModify() override;
    bool ApplyDataSet(TDataSet* DataSet) override;
    bool OpenData() override;
    // Without the selection column yet, the data set is opened again once
    // it is added.
    bool OpensForFieldsFirst() override;

    // Override points
    virtual void SetAutoNumber(bool Value);
    // True while the server numbers the last key of a new document.
    bool AutoNumber() const { return FAutoNumber; }
    // Writes the host's launch values into the head.
    virtual void ApplyDefaultValues();
    // The server's values of the definitions (SingleCDUDF.cpp) into the
    // fields of DataSet they name; the first failure is reported (E 000032),
    // later ones pass silently.
    void AssignUDFValues(TDataSet* DataSet, TUDFFields* UDFFields);
    virtual AnsiString GetAutoNumberField();
    // The spreadsheet exports of DataSet's visible fields into a new file
    // of the user's export folder (ExportFileName), offered to open: typed
    // cells through the spreadsheet application, texts through it, or a
    // BIFF file without it. True when the file was written whole (an empty
    // or closed data set writes nothing and is no failure); every failure
    // is shown and answers False, and no workbook that missed rows is kept.
    virtual bool ExportToXlsFile(TDataSet* DataSet, TComponent* Owner, bool Formatted);
    // Called by the form's save for a new document before the head is
    // applied; nothing here.
    virtual void CopyKeysToBody() {}
    virtual bool ExportToExcel(TDataSet* DataSet, TComponent* Owner, bool Formatted);
    virtual bool ExportToExcelText(TDataSet* DataSet, TComponent* Owner, bool Formatted);
    // Fetches packets until the server sends none, then goes to the first
    // record.
    virtual void FetchAll(TClientDataSet* DataSet);
    // The decimals of the decimal group that lists FieldName (as a whole
    // name), else Default.
    virtual int GetGroupDigits(const AnsiString& FieldName, int Default);
    virtual void ApplyLocalCurrencyFormats();
    // Text := Value, or for a field the form edits through a mapped combo
    // box (the data set's "CustomEdit" control type naming it) the display
    // part of the first item that contains Value.
    virtual void GetExportText(
        TDataSet* DataSet, TComponent* Owner, AnsiString& Text, const AnsiString& Value, const AnsiString& FieldName);

    // Export files
    // Folder := the form's ProfilePath + "c_data\" + user id, FileName := a
    // new name in it: program id + "_" + yyyymmddhhnnss of now + ".xls",
    // with "_2", "_3" ... before ".xls" when that file is there already.
    // False when the user or program id cannot be a plain folder or file
    // name (Folder then holds what it would have been).
    bool ExportFileName(AnsiString& Folder, AnsiString& FileName);
    // The spreadsheet application driver of the Excel exports.
    TOLEExcel* OLEExcel1 = nullptr;

    // Carried values
    // A comma list of head fields to carry; an empty text keeps the list.
    void SetCarryFields(const AnsiString& Fields);
    void ClearCarryValues();
    void SnapshotCarryValues();
    // The carried fields and kept texts, "FIELD=text" (" " for none).
    const TStringList* CarryFields() const { return FCarryFields; }

    // Keys
    void SaveKeyValues();
    bool GetKeyCondition(AnsiString& Condition);

    // Sorting: a title click; an empty name clears the sort.
    void SortByField(const AnsiString& FieldName);
    using TdmBase::SortByField;
    TField* SortField() const { return FSortField; }
    const AnsiString& DefaultSort() const { return FDefaultSort; }
    void SetDefaultSort(const AnsiString& Sort) { FDefaultSort = Sort; }

    void RefreshColors();
    void SetMultiSelectVisible(bool Value);
    TField* MultiSelectField() const { return FMultiSelectField; }

    // The owner form's link, or nullptr when the owner is no single-table
    // form.
    TSingleFormLink* SingleLink() const;

    // Launch values: row 0 field names, row 1 values, column by column.
    Variant FLaunchValues;

private:
    // Writes the launch values into the head; audit fields and read-only
    // fields are left to the session and the server.
    void WriteLaunchValues();
    // Gives cdsMain fields of its own (the layout of its last opening) so
    // that the selection column can stand beside them.
    void AddSelectionColumn();

    TStringList* FCarryFields = nullptr;
    bool FAutoNumber = false;
    int FKeyCount = 0;
    TField* FSortField = nullptr;
    AnsiString FDefaultSort;
    TField* FMultiSelectField = nullptr;
    bool FMultiSelectVisible = false;
};

// TXLSExport: the report kit's XLS filter with its stream operations open
// to the exports, which write a BIFF file without the spreadsheet program.
class TXLSExport : public TQRXLSFilter {
    KW_CLASS(TXLSExport, TQRXLSFilter)
public:
    void CreateStream(const AnsiString& fileName) override { inherited::CreateStream(fileName); }
    void CloseStream() override { inherited::CloseStream(); }
};
