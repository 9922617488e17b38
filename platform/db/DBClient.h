#pragma once
// TClientDataSet: the in-memory data set of the system. It holds its rows
// with a change log (original and new values per changed row, inserts and
// deletes), gets them from a provider as data packets and sends the log
// back as a delta, then reconciles the rows the provider refused.
//
//   cds->SetRemoteServer(connection);
//   cds->SetProviderName("pvdMain");
//   cds->Open();
//   cds->Edit(); cds->FieldByName("TA015")->SetAsString("ok"); cds->Post();
//   if (cds->ApplyUpdates(0) > 0) ...       // OnReconcileError saw each refused row
//
// Nested data sets: a client data set whose DataSetField is a data-set field
// of another one shows the nested rows of that master's current row; a change
// started there puts the master into edit, and the master posts it before it
// moves. CloneCursor gives a second cursor over the same rows, with its own
// position. Data carries the change log, so saved data keeps its changes.

#include "platform/db/DB.h"
#include "platform/db/Provider.h"

#include <memory>
#include <string_view>
#include <vector>

namespace detail {
struct TRowStore;
struct TRow;
struct TRecData;
struct TLayout;
struct TDeltaRef;
class TFilterExpr;
struct TDataHolder;
struct TColumnValues;
struct TReadSlot;

} // namespace detail

// One row the provider refused, as OnReconcileError sees it.
class EReconcileError : public EDatabaseError {
public:
    EReconcileError(AnsiString message, int errorCode, int previousError, AnsiString context)
        : EDatabaseError(std::move(message)), ErrorCode(errorCode), PreviousError(previousError),
          Context(std::move(context))
    {
    }
    const char* ClassName() const override { return "EReconcileError"; }
    int ErrorCode;
    int PreviousError;
    AnsiString Context;
};

// What to do with a refused row.
enum TReconcileAction {
    raSkip,    // keep the change in the log; go on with the next error
    raAbort,   // keep it, and leave the remaining errors unhandled (their changes stay too)
    raMerge,   // take the row as applied: its change leaves the log, its values stay
    raCorrect, // keep the (corrected) change in the log to be sent again
    raCancel,  // undo the change: the row goes back to its original values
    raRefresh, // undo the change and take the values the server holds now
};

// The values of one stored field over many rows, as TClientDataSet::
// ScanColumn reads them: straight from the rows, without a cursor. Valid
// until the rows next change.
class TColumnScan {
public:
    // False for a field that is not stored with the rows (calculated,
    // lookup, nested, internal-calculated) or a closed data set: nothing
    // can be read then.
    bool Valid() const { return m_values != nullptr; }
    int Count() const { return m_ids ? static_cast<int>(m_ids->size()) : 0; }
    bool IsNull(int i) const;
    // Numbers, dates and Booleans as AsFloat reads them; 0 when blank.
    double AsFloat(int i) const;
    // A text as stored (in the data code page); empty when blank.
    std::string_view AsBytes(int i) const;

private:
    friend class TClientDataSet;
    const detail::TColumnValues* m_values = nullptr;
    int m_kind = 0;
    std::shared_ptr<const std::vector<int>> m_ids;
};

class TClientDataSet;
using TReconcileErrorEvent =
    TEvent<void(TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind, TReconcileAction& Action)>;

class TClientDataSet : public TDataSet {
    KW_CLASS(TClientDataSet, TDataSet)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;
    static void DeclareProperties(TPropertyRegistrar& r);

    // Data
    // Makes an empty data set from FieldDefs (or from the persistent fields
    // when there are no definitions) and opens it.
    void CreateDataSet();
    // The rows as a data packet; setting it loads the packet and opens.
    Variant Data() const;
    void SetData(const Variant& packet);
    // The change log as a delta packet (Null when there is nothing).
    Variant Delta() const;
    void EmptyDataSet();

    // Change log
    int ChangeCount() const;
    void CancelUpdates();
    void MergeChangeLog();
    bool LogChanges() const { return m_logChanges; }
    void SetLogChanges(bool v) { m_logChanges = v; }
    TUpdateStatus UpdateStatus() const;
    // Undoes the current row's change.
    void RevertRecord();

    // Scans
    // One stored field of the rows the data set shows, in its order (with
    // AllRows, of every row not deleted, filter aside, in their default
    // order), read without moving the cursor or firing an event; a pending
    // edit is not seen. Totals and counts over many rows read here rather
    // than walk the cursor, which scrolls every nested data set along.
    TColumnScan ScanColumn(const TField* field, bool allRows = false) const;
    // The same for several fields at once, read in one pass over the rows.
    std::vector<TColumnScan> ScanColumns(std::initializer_list<const TField*> fields, bool allRows = false) const;
    // The positions (0 is RecNo 1) of the rows the data set shows that have
    // a pending change of their own or in one of their nested rows, in its
    // order.
    std::vector<int> ChangedRowPositions() const;

    // Cursors
    // Shares the source's rows, starting on the source's row. Filter,
    // index, read-only and provider: both flags false, the source's; Reset,
    // cleared; KeepSettings alone, this data set's own are kept.
    void CloneCursor(TClientDataSet* source, bool reset, bool keepSettings = false);

    // Indexes
    TIndexDefs* IndexDefs() const { return m_indexDefs; }
    const AnsiString& IndexName() const { return m_indexName; }
    void SetIndexName(const AnsiString& v);
    const AnsiString& IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const AnsiString& v);
    void AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                  const AnsiString& descFields = {}, const AnsiString& caseInsFields = {});
    void DeleteIndex(const AnsiString& name);
    int IndexFieldCount() const { return static_cast<int>(m_indexKeys.size()); }
    TField* IndexFields(int index) const;

    // Searching on the current index
    void SetKey();
    void EditKey();
    bool GotoKey();
    void GotoNearest();
    bool FindKey(std::initializer_list<Variant> values);
    void FindNearest(std::initializer_list<Variant> values);
    bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) override;
    Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) override;

    // Provider
    const AnsiString& ProviderName() const { return m_providerName; }
    void SetProviderName(const AnsiString& v) { m_providerName = v; }
    TCustomRemoteServer* RemoteServer() const { return m_remoteServer; }
    void SetRemoteServer(TCustomRemoteServer* v);
    // A provider reached directly, without a connection component.
    void SetAppServer(std::shared_ptr<IAppServer> server) { m_appServer = std::move(server); }
    std::shared_ptr<IAppServer> AppServer() const;
    const WideString& CommandText() const { return m_commandText; }
    void SetCommandText(const WideString& v) { m_commandText = v; }
    AnsiString CommandTextAnsi() const;
    void SetCommandTextAnsi(const AnsiString& v);
    TParams* Params() const { return m_params; }
    void FetchParams();
    Variant DataRequest(const Variant& data);
    void Execute();
    // Sends the change log; answers the number of refused rows. MaxErrors
    // -1 allows any number; more than MaxErrors errors apply nothing.
    int ApplyUpdates(int maxErrors);
    // Rows per packet: -1 all at once, 0 the columns only.
    int PacketRecords() const { return m_packetRecords; }
    void SetPacketRecords(int v) { m_packetRecords = v < -1 ? -1 : v; }
    // Fetch the next packet when the cursor moves past the last row.
    bool FetchOnDemand() const { return m_fetchOnDemand; }
    void SetFetchOnDemand(bool v) { m_fetchOnDemand = v; }
    // Fetches one more packet; answers the rows it brought.
    int GetNextPacket();
    // Brings the nested rows of the current row that its provider left out
    // of the packet (a provider that sends details on demand); nothing when
    // the row has them. A nested data set whose FetchOnDemand (or its
    // master's) is set calls it by itself when it comes to such a row, and
    // a delete calls it, so that the delta deletes the rows below too.
    void FetchDetails();
    bool AllFetched() const { return m_allFetched; }

    TReconcileErrorEvent OnReconcileError;

    // TDataSet
    int RecNo() const override;
    void SetRecNo(int v) override;
    int RecordCount() const override;
    TBookmark GetBookmark() const override;
    void GotoBookmark(const TBookmark& bookmark) override;
    bool BookmarkValid(const TBookmark& bookmark) const override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const override;
    Variant GetFieldValue(const TField* field) const override;
    void SetFieldValue(TField* field, const Variant& value) override;
    Variant GetOldFieldValue(const TField* field) const override;
    bool CanModify() const override;

protected:
    // Override points of TDataSet
    void InternalOpen() override;
    void InternalClose() override;
    void InternalFirst() override;
    void InternalLast() override;
    int InternalMoveBy(int distance) override;
    void InternalInsert(bool append) override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    int InternalRecordCount() const override;
    void InternalRefresh() override;
    void Resync() override;
    void DoFilterChanged() override;
    void DoParentScroll() override;
    void InternalClearFields() override;
    void ClearCalcFields() override;
    void Notification(TComponent* component, TOperation operation) override;

    virtual void DoReconcileError(EReconcileError& e, TUpdateKind kind, TReconcileAction& action)
    {
        if (OnReconcileError)
            OnReconcileError(this, e, kind, action);
    }

private:
    struct TIndexKey {
        int Column = -1;    // storage index of the field
        bool Descending = false;
        bool CaseInsensitive = false;
        friend bool operator==(const TIndexKey&, const TIndexKey&) = default;
    };
    // The settings the view was made under, and views made under others
    // kept while the rows stay as they are (defined in DBClientView.cpp).
    struct TKeptViews;

    detail::TRowStore* Store() const;
    const detail::TLayout& Layout() const;
    void EnsureView() const;
    // The view is what the rows of s and the settings say now, so that
    // EnsureView has nothing to do (defined in DBClient_p.h).
    bool ViewIsCurrent(const detail::TRowStore* s) const;
    void SortView(const detail::TRowStore& store) const;
    // A clone that took its source's index and filter starts with the
    // source's view instead of filtering and sorting the rows again.
    void TakeViewOf(const TClientDataSet& source);
    int CompareIndexed(const detail::TRowStore& store, int a, int b, std::size_t fromKey) const;
    TKeptViews& KeptViews() const;
    void PlaceCursorInView(bool sameStore) const;
    int CurrentRowId() const;
    // The row the fields read (the painted one while a link paints).
    const detail::TRow* ReadRow() const;
    Variant ReadStored(const detail::TRow& row, int storage) const;
    [[gnu::noinline]] Variant ReadField(const TField* field) const;
    void BindFields();
    void SetStore(std::shared_ptr<detail::TRowStore> store);
    void BuildIndexKeys();
    void ViewSettingsChanged();
    bool PassesFilter(int rowId) const;
    void CompileFilter();
    void FetchAll();
    int FetchPacket(int options);
    void MoveToRow(int pos);
    // A move with its scroll events, as a search or a bookmark makes it.
    void ScrollToRow(int pos);
    void StartBuffer();
    // Ends the journals of the nested rows of the row in edit.
    void EndNestedUndo();
    // Tells each master up the chain that its current row has a change below it.
    void MarkInMasters();
    void NumberAutoIncFields();
    // The calculated fields of the row the fields read: the painted row's
    // while a link paints another one.
    std::vector<Variant>& CalcBuffer() const { return m_recordOverride > 0 ? m_paintedCalc : m_calc; }
    int Reconcile(const Variant& result, std::vector<detail::TDeltaRef>& refs);
    void ParseKeyValues(const Variant& keyValues, std::size_t count, std::vector<Variant>& out) const;
    int FindRow(const std::vector<TField*>& fields, const std::vector<Variant>& values, TLocateOptions options) const;
    int FindRowInRecords(const std::vector<int>& columns, const std::vector<Variant>& values, bool ci, bool partial) const;
    int SearchKey(bool exact, int keyCount);
    // Puts the data set in key state and assigns the values to the index
    // fields in order (the surplus ignored); answers how many it assigned.
    int SetKeyValues(std::initializer_list<Variant> values);
    std::vector<Variant> ValuesAtRow(int pos, const std::vector<TField*>& fields);
    std::shared_ptr<detail::TRowStore> CurrentNestedStore(int nestedIndex) const;
    std::shared_ptr<detail::TRowStore> MasterNestedStore(TClientDataSet& master) const;
    int ColumnCount() const;

    std::shared_ptr<detail::TDataHolder> m_holder;
    std::shared_ptr<detail::TRowStore> m_pendingStore; // set by SetData/CreateDataSet before Open
    const TClientDataSet* m_viewOf = nullptr; // while a clone opens: the source whose view it takes
    // The cursor's view: ids of the visible rows in index order.
    mutable std::vector<int> m_view;
    mutable std::vector<const std::uint8_t*> m_viewRecs; // the records of m_view, for scans
    mutable bool m_viewHoldsAll = false; // m_view has every row not gone (no filter left one out)
    mutable std::shared_ptr<TKeptViews> m_kept;
    mutable const detail::TRowStore* m_viewStore = nullptr;
    mutable std::uint64_t m_viewVersion = 0;
    mutable int m_viewSettings = -1;
    mutable int m_pos = -1;
    mutable int m_curRow = -1;
    // Every move of the cursor goes through here: it puts the cursor at pos
    // of the view (on row id row, -1 for none) and lets go of the record
    // taken for the row before, so that the read of a field need not check
    // the place (defined in DBClient_p.h).
    void PlaceCursor(int pos, int row) const;
    // The browsed row's record as the first read after a move found it,
    // with what it was found under: while these still hold, a stored field
    // of that row reads straight from the record (the checks of a full read
    // are done once per row, not once per value). Any change to the rows,
    // to the store under the cursor or to the view settings moves
    // detail::CursorEpoch on, and a move of the cursor lets go of the
    // record (PlaceCursor): the next read takes it anew.
    mutable detail::TBrowsedRecord m_browsed;
    bool BrowsedRecordHolds() const;
    const std::uint8_t* TakeBrowsedRecord() const;
    int m_settingsVersion = 0;
    int m_indexDefsVersion = -1;

    // The edit buffer of dsEdit and dsInsert: one value per storage index.
    bool m_hasBuffer = false;
    bool m_inserting = false;
    int m_insertBefore = -1;
    std::vector<Variant> m_buffer;
    std::vector<std::shared_ptr<detail::TRowStore>> m_bufferNested;
    // The nested stores of the row in edit, each keeping a journal.
    std::vector<std::shared_ptr<detail::TRowStore>> m_nestedBackup;
    mutable std::vector<std::shared_ptr<detail::TRowStore>> m_emptyNested;
    mutable std::vector<Variant> m_calc; // calculated and lookup fields of the current row
    mutable std::vector<Variant> m_paintedCalc; // the same of the row a link paints
    std::vector<Variant> m_key;       // the search key of dsSetKey
    std::vector<bool> m_keyAssigned;
    mutable int m_filterRow = -1;     // the candidate row while OnFilterRecord runs
    std::shared_ptr<const detail::TFilterExpr> m_filterExpr;
    int m_extraCount = 0;             // internal-calculated fields stored with the rows

    TIndexDefs* m_indexDefs = nullptr;
    AnsiString m_indexName;
    AnsiString m_indexFieldNames;
    std::vector<TIndexKey> m_indexKeys;

    bool m_logChanges = true;
    AnsiString m_providerName;
    TCustomRemoteServer* m_remoteServer = nullptr;
    std::shared_ptr<IAppServer> m_appServer;
    WideString m_commandText;
    TParams* m_params = nullptr;
    int m_packetRecords = -1;
    bool m_fetchOnDemand = true;
    bool m_allFetched = true;
};
