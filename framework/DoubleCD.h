#pragma once
// TdmDouble: the data module of a head/body document. On top of the
// single-table module it holds the body cdsBody1 (nested in the head's
// packet) and ties it to the head: the body key list and its line serial,
// the defaults of a new body row, the head keys copied into the body before
// a new document is saved, mapped head fields copied into the body, body
// column totals written back into head fields, and the body's data rights.
//
//   dm->SetAutoSerial(false);                  // the program numbers its lines
//   dm->FHeadToBodyFields = "TA010->TB026";
//   dm->UpdateHeadTotals({dm->cdsMain->FieldByName("TA007")}, {""}, {2}, {"TB005"});

#include "framework/SingleCD.h"

#include <utility>
#include <vector>

class TClientDataSet;
class TDataSource;
class TField;

// What the module asks of its owner form (the master-detail form) beyond
// the single-table module's links: the record counters after a move, the
// key display after a body change, the fields a new body row takes from the
// last one, the new row's default texts and first column, and the body's
// user-defined fields still to compute. Nothing by default.
class TDoubleFormLink {
public:
    // The head (Head True) or the body moved to another record.
    virtual void RecordMoved(bool /*Head*/) {}
    virtual void BodyDataChanged() {}
    // The body was opened again: its fields are new objects.
    virtual void BodyOpened() {}
    // A comma list of body fields; empty: none.
    virtual AnsiString InheritFields() const { return {}; }
    // The per-user default texts of the body's columns, into a new row.
    virtual void ApplyBodyUDFDefaults() {}
    // A new body row: the user starts on its first column that scrolls.
    virtual void SelectFirstBodyColumn() {}
    // The body's user-defined fields still pending after a head post are
    // computed now.
    virtual void RecalcPendingBodyUDF() {}

protected:
    ~TDoubleFormLink() = default;
};

class TdmDouble : public TdmSingle {
    KW_CLASS(TdmDouble, TdmSingle)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Event handlers
    void cdsBody1NewRecord(TDataSet* DataSet);
    void cdsBody1BeforePost(TDataSet* DataSet);
    void cdsBody1AfterPost(TDataSet* DataSet);
    void cdsBody1AfterDelete(TDataSet* DataSet);
    void cdsBody1AfterEdit(TDataSet* DataSet);
    void cdsBody1AfterOpen(TDataSet* DataSet);
    void cdsBody1AfterScroll(TDataSet* DataSet);
    void cdsMainAfterScroll(TDataSet* DataSet);
    void dsBody1DataChange(TObject* Sender, TField* Field);
    // The server's refusal of a body row: shown with the error icon and
    // written to the alert log.
    void cdsBody1ReconcileError(TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
        TReconcileAction& Action);
    // After each post of the head: the body's pending user-defined fields
    // are recomputed (RecalcBodyUDF).
    void cdsMainAfterPost(TDataSet* DataSet);

    // Overrides
    bool CanModify() override;
    AnsiString GetAutoNumberField() override;
    // Writes the final head keys into every body row before a new document
    // is applied. Every row is walked, whatever filter the body shows; a row
    // whose keys cannot be written raises, so that the save fails instead of
    // applying a row that still holds placeholder keys.
    void CopyKeysToBody() override;
    void ShowAuditFields(bool Show) override;
    bool OpenData() override;
    // Body user-defined fields still pending (their recomputation was
    // cancelled) are recomputed before the document is applied, so that no
    // document is stored with stale values; a cancel stops the save.
    bool ApplyDataSet(TDataSet* DataSet) override;

    // Override points
    virtual void SetBodyDefaults();
    // Puts the head into edit so that a body change marks the document
    // changed; descendants add their totals.
    virtual void BodyChanged();
    // The body's index of creation back, and no sort field; True.
    virtual bool ResetBodyIndex();
    // Nothing here; called before each body post.
    virtual void BodyEditHook() {}
    // True refuses a body post; False here.
    virtual bool RefuseBodyPost() { return false; }
    virtual void GetNextSerialValue(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& Value);
    // Per sum column: Kinds 0 adds the row's value, 1 skips the row, 2 first
    // replaces the running total by PairValues[j]. 0 for every column here.
    virtual void ClassifySumRow(const std::vector<AnsiString>& SumFields, std::vector<double>& PairValues,
        std::vector<unsigned char>& Kinds, const std::vector<AnsiString>& Conditions);
    // True for a module whose ClassifySumRow classifies rows: its totals
    // then walk the body row by row rather than read its columns.
    virtual bool ClassifiesSumRows() const { return false; }

    // Keys and serials
    void SetBodyKeyFields(const AnsiString& Fields);
    const AnsiString& BodyKeyFields() const { return FBodyKeyFields; }
    void SetAutoSerial(bool Value);
    bool AutoSerial() const { return FAutoSerial; }
    const AnsiString& SerialField() const { return FSerialField; }
    // The head keys into the body keys of the current body row, pair by pair.
    void CopyMasterKeys();
    // Placeholders into the string body keys but the last, until the head
    // keys are final.
    void FillKeyPlaceholders();
    void CopyMappedFields();
    // True when a pair of FHeadToBodyFields names a head and a body field.
    bool HasMappedFields();
    // True when another body row has the same key (Field's text, or the
    // texts of the "+"-separated FieldList).
    bool IsDuplicateValue(TField* Field, const AnsiString& FieldList);
    // Every field of the owner form's inherit list that is null in the new
    // body row gets the text of the same field of the last body row.
    void InheritFromLastLine();

    // Totals
    // AllRows sums every body row, the body's filter aside; otherwise the
    // rows it shows.
    void SumBodyColumns(const std::vector<AnsiString>& SumFields, std::vector<double>& Totals,
        const std::vector<AnsiString>& Conditions, const std::vector<int>& Decimals, bool AllRows = false);
    void UpdateHeadTotals(const std::vector<TField*>& HeadFields, const std::vector<AnsiString>& Conditions,
        const std::vector<int>& Decimals, const std::vector<AnsiString>& SumFields, bool AllRows = false);

    // Sorting by a body title click (SortBodyByField)
    TField* BodySortField() const { return FBodySortField; }
    void SortBodyOn(const AnsiString& FieldName);
    // Set by the form at set-up when its body titles sort.
    bool FBodyTitleSort = false;
    // The body's index fields as the form's query leaves them.
    AnsiString FBodyIndexFields;
    // "IndexName=..", "IndexFieldNames=.." or empty: the body's index at
    // creation.
    AnsiString FDefaultBodyIndex;

    // The owner form's link, or nullptr when the owner is no master-detail
    // form.
    TDoubleFormLink* DoubleLink() const;

    // Components
    TClientDataSet* cdsBody1 = nullptr;
    TDataSource* dsBody1 = nullptr;
    // The body's colour-rule rows, nested in the head's colour rows.
    TClientDataSet* cdsBodyColor = nullptr;
    TDataSource* dsBodyColor = nullptr;
    // A second cursor over the body's rows.
    TClientDataSet* FBodyClone = nullptr;

    // Head field "->" body field pairs, comma separated.
    AnsiString FHeadToBodyFields;
    // Every body post and delete calls BodyChanged while set.
    bool FHeadFollowsBody = true;

private:
    detail::TOwnerAs<TDoubleFormLink> FDoubleLink;
    // The head and body fields of each pair of FHeadToBodyFields both found.
    std::vector<std::pair<TField*, TField*>> MappedFieldPairs();
    AnsiString FBodyKeyFields;
    bool FAutoSerial = false;
    AnsiString FSerialField;
    TField* FBodySortField = nullptr;
};

// The body's clone cursor of the module; False on failure.
bool CloneBody(TdmDouble* Module);
// The exports of head keys with body rows: a row per body row of every head
// row, the head's key fields first, then the body's visible fields, at most
// 65535 rows after the header (a larger total is said first). Through the
// spreadsheet application with typed cells, or as a BIFF file without it;
// otherwise as the head exports (file, messages, failures, result).
bool ExportBodyToExcel(TdmDouble* Module, TDataSet* Head, TDataSet* Body, bool WithFormat, TComponent* Owner);
bool ExportBodyToXls(TdmDouble* Module, TDataSet* Head, TDataSet* Body, bool WithFormat, TComponent* Owner);
// A body title click on FieldName: ascending, then descending, then
// ascending again; an empty name gives the query's order back. Only while
// the form browses.
void SortBodyByField(TdmDouble* Module, const AnsiString& FieldName);
