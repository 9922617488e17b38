#include "platform/db/DBClient.h"

#include "platform/db/DBUtils_p.h"
#include "platform/db/FilterExpr_p.h"
#include "platform/db/Packet_p.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <map>
#include <optional>

namespace detail {
// The rows a data set and its clones look at. A nested data set points it
// at its master row's nested rows whenever the master moves.
struct TDataHolder {
    std::shared_ptr<TRowStore> Store;
};
} // namespace detail

using namespace detail;

using detail::IsEditState;

namespace {

std::vector<AnsiString> SplitNames(const AnsiString& names) { return detail::SplitFieldNames(names); }

std::shared_ptr<IAppServer> RequireServer(const TClientDataSet* ds)
{
    auto server = ds->AppServer();
    if (!server || ds->ProviderName().IsEmpty())
        DatabaseError("Missing data provider or data packet", const_cast<TClientDataSet*>(ds));
    return server;
}

bool NameListed(const std::vector<AnsiString>& list, const AnsiString& name)
{
    for (const AnsiString& n : list)
        if (SameText(n, name))
            return true;
    return false;
}

} // namespace

void TClientDataSet::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_indexDefs = New<TIndexDefs>();
    m_params = New<TParams>();
}

void TClientDataSet::Destroy()
{
    inherited::Destroy();
    FreeAndNil(m_indexDefs);
    FreeAndNil(m_params);
}

void TClientDataSet::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TClientDataSet>();
    p.String("CommandText", &TClientDataSet::CommandTextAnsi, &TClientDataSet::SetCommandTextAnsi);
    p.Boolean("FetchOnDemand", &TClientDataSet::FetchOnDemand, &TClientDataSet::SetFetchOnDemand).Default(1);
    p.String("IndexFieldNames", &TClientDataSet::IndexFieldNames, &TClientDataSet::SetIndexFieldNames);
    p.String("IndexName", &TClientDataSet::IndexName, &TClientDataSet::SetIndexName);
    p.Integer("PacketRecords", &TClientDataSet::PacketRecords, &TClientDataSet::SetPacketRecords).Default(-1);
    p.String("ProviderName", &TClientDataSet::ProviderName, &TClientDataSet::SetProviderName);
    p.Boolean("ReadOnly", &TDataSet::ReadOnly, &TDataSet::SetReadOnly);
    p.Class("RemoteServer", &TClientDataSet::RemoteServer, &TClientDataSet::SetRemoteServer);
    p.Class("DataSetField", &TDataSet::DataSetField, &TDataSet::SetDataSetField);
    p.Event("OnReconcileError", &TClientDataSet::OnReconcileError);
}

// ---------------------------------------------------------------------------
// Storage access

TRowStore* TClientDataSet::Store() const { return m_holder ? m_holder->Store.get() : nullptr; }

const TLayout& TClientDataSet::Layout() const { return *Store()->Layout; }

int TClientDataSet::ColumnCount() const { return Store() ? static_cast<int>(Layout().Columns.size()) : 0; }

void TClientDataSet::ViewSettingsChanged()
{
    ++m_settingsVersion;
}

bool TClientDataSet::PassesFilter(int rowId) const
{
    if (!m_filtered)
        return true;
    const TRow& row = Store()->Rows[static_cast<std::size_t>(rowId)];
    if (m_filterExpr && !m_filterExpr->Matches(row.Cur, m_filterOptions.Contains(foCaseInsensitive)))
        return false;
    if (OnFilterRecord) {
        auto* self = const_cast<TClientDataSet*>(this);
        TRestore<TDataSetState> state(self->m_state, dsFilter);
        TRestore<int> candidate(m_filterRow, rowId);
        bool accept = true;
        self->OnFilterRecord(self, accept);
        return accept;
    }
    return true;
}

// Rebuilds the list of visible rows when the rows, the index or the filter
// changed since it was made, keeping the cursor on its row (or, when that
// row went, on the one that took its place).
void TClientDataSet::EnsureView() const
{
    TRowStore* s = Store();
    if (!s) {
        m_view.clear();
        m_viewRecs.clear();
        m_viewHoldsAll = false;
        m_pos = -1;
        m_curRow = -1;
        return;
    }
    if (m_indexDefsVersion != m_indexDefs->Version() && !m_indexName.IsEmpty()) {
        const_cast<TClientDataSet*>(this)->BuildIndexKeys();
    }
    if (s == m_viewStore && s->Version == m_viewVersion && m_viewSettings == m_settingsVersion)
        return;
    bool sameStore = s == m_viewStore;
    if (sameStore && m_viewSettings == m_settingsVersion && s->Version == m_viewVersion + 1 && s->TouchedAt == s->Version
        && TakeTouchedRow(*s)) {
        m_viewVersion = s->Version;
        PlaceCursorInView(true);
        return;
    }
    m_viewStore = s;
    m_viewVersion = s->Version;
    m_viewSettings = m_settingsVersion;
    m_view.clear();
    m_view.reserve(s->Order.size());
    if (m_filtered && m_filterExpr && !OnFilterRecord) {
        m_filterExpr->Select(*s, s->Order, m_filterOptions.Contains(foCaseInsensitive), m_view);
        m_viewHoldsAll = false;
    } else {
        std::size_t live = 0;
        for (int id : s->Order) {
            if (s->Rows[static_cast<std::size_t>(id)].Gone)
                continue;
            ++live;
            if (PassesFilter(id))
                m_view.push_back(id);
        }
        m_viewHoldsAll = m_view.size() == live;
    }
    if (!m_indexKeys.empty())
        SortView(*s);
    m_viewRecs.resize(m_view.size());
    for (std::size_t i = 0; i < m_view.size(); ++i)
        m_viewRecs[i] = s->Rows[static_cast<std::size_t>(m_view[i])].Cur.Data;
    PlaceCursorInView(sameStore);
}

// Keeps the cursor on its row in the view made anew (or, when that row
// went, on the one that took its place).
void TClientDataSet::PlaceCursorInView(bool sameStore) const
{
    int found = -1;
    if (sameStore && m_curRow >= 0) {
        auto it = std::find(m_view.begin(), m_view.end(), m_curRow);
        if (it != m_view.end())
            found = static_cast<int>(it - m_view.begin());
    }
    if (found < 0)
        found = sameStore ? std::min(m_pos, static_cast<int>(m_view.size()) - 1) : (m_view.empty() ? -1 : 0);
    if (found < 0 && !m_view.empty())
        found = 0;
    m_pos = found;
    m_curRow = found >= 0 ? m_view[static_cast<std::size_t>(found)] : -1;
}

namespace {

// The first index field of a row, taken out of its record once so that the
// sort compares small entries lying side by side.
struct TSortEntry {
    std::string_view S;
    union {
        std::int64_t I = 0;
        double D;
    };
    int Id = 0;
    bool Null = false;
};

int CompareFolded(std::string_view a, std::string_view b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

// The two rows by the index fields from the given one on.
int TClientDataSet::CompareIndexed(const TRowStore& s, int a, int b, std::size_t fromKey) const
{
    const TLayout& l = *s.Layout;
    const int cols = static_cast<int>(l.Columns.size());
    const TRow& ra = s.Rows[static_cast<std::size_t>(a)];
    const TRow& rb = s.Rows[static_cast<std::size_t>(b)];
    for (std::size_t i = fromKey; i < m_indexKeys.size(); ++i) {
        const TIndexKey& k = m_indexKeys[i];
        int c;
        if (k.Column < cols) {
            c = CompareColumn(l, ra.Cur.Data, rb.Cur.Data, k.Column, k.CaseInsensitive);
        } else {
            std::size_t e = static_cast<std::size_t>(k.Column - cols);
            c = VarCompareValue(ra.Extra ? (*ra.Extra)[e] : Null(), rb.Extra ? (*rb.Extra)[e] : Null());
        }
        if (c != 0)
            return k.Descending ? -c : c;
    }
    return 0;
}

// A view one change behind takes the one row that change touched (a post,
// an insert, a delete) out and, when it still shows, in again where the
// index and the default order put it: the rest of the view stays as it
// was, so that a post among many rows does not filter and sort them all.
// False when the view must be made anew.
bool TClientDataSet::TakeTouchedRow(const TRowStore& s) const
{
    const int id = s.TouchedRow;
    if (id < 0 || static_cast<std::size_t>(id) >= s.Rows.size() || m_viewRecs.size() != m_view.size())
        return false;
    const TRow& row = s.Rows[static_cast<std::size_t>(id)];
    const bool shows = !row.Gone && PassesFilter(id);
    if (auto at = std::find(m_view.begin(), m_view.end(), id); at != m_view.end()) {
        m_viewRecs.erase(m_viewRecs.begin() + (at - m_view.begin()));
        m_view.erase(at);
    }
    if (!shows) {
        if (!row.Gone)
            m_viewHoldsAll = false;
        return true;
    }
    // Ties keep the default order: each row's place in it.
    std::vector<int> rank(s.Rows.size(), -1);
    for (std::size_t i = 0; i < s.Order.size(); ++i)
        rank[static_cast<std::size_t>(s.Order[i])] = static_cast<int>(i);
    if (rank[static_cast<std::size_t>(id)] < 0)
        return false;
    auto before = [&](int a, int b) {
        if (!m_indexKeys.empty())
            if (const int c = CompareIndexed(s, a, b, 0); c != 0)
                return c < 0;
        return rank[static_cast<std::size_t>(a)] < rank[static_cast<std::size_t>(b)];
    };
    const auto at = std::lower_bound(m_view.begin(), m_view.end(), id, before);
    m_viewRecs.insert(m_viewRecs.begin() + (at - m_view.begin()), row.Cur.Data);
    m_view.insert(at, id);
    return true;
}

// Orders the view by the index fields. Ties keep the default order.
void TClientDataSet::SortView(const TRowStore& s) const
{
    const TLayout& l = *s.Layout;
    int cols = static_cast<int>(l.Columns.size());
    auto compareRows = [&](int a, int b, std::size_t fromKey) { return CompareIndexed(s, a, b, fromKey); };
    const TIndexKey& first = m_indexKeys[0];
    // Rows mostly arrive in the order of their key, which is the index's
    // more often than not: a view already in order is left as it is.
    if (first.Column >= cols || l.Columns[static_cast<std::size_t>(first.Column)].Type == ftWideString) {
        auto less = [&](int a, int b) { return compareRows(a, b, 0) < 0; };
        if (!std::is_sorted(m_view.begin(), m_view.end(), less))
            std::stable_sort(m_view.begin(), m_view.end(), less);
        return;
    }
    const TColumn& c = l.Columns[static_cast<std::size_t>(first.Column)];
    std::vector<TSortEntry> entries(m_view.size());
    for (std::size_t i = 0; i < m_view.size(); ++i) {
        const std::uint8_t* rec = s.Rows[static_cast<std::size_t>(m_view[i])].Cur.Data;
        TSortEntry& e = entries[i];
        e.Id = m_view[i];
        e.Null = IsNullAt(l, rec, first.Column);
        if (e.Null)
            continue;
        if (c.Kind == TSlotKind::Var)
            e.S = ReadBytes(l, rec, first.Column);
        else if (c.Kind == TSlotKind::F64)
            e.D = ReadFloat(l, rec, first.Column);
        else
            e.I = ReadInt(l, rec, first.Column);
    }
    bool text = c.Kind == TSlotKind::Var, real = c.Kind == TSlotKind::F64;
    auto less = [&](const TSortEntry& a, const TSortEntry& b) {
        int r;
        if (a.Null || b.Null)
            r = a.Null == b.Null ? 0 : a.Null ? -1 : 1;
        else if (text)
            r = first.CaseInsensitive ? CompareFolded(a.S, b.S) : a.S.compare(b.S);
        else if (real)
            r = a.D < b.D ? -1 : a.D > b.D ? 1 : 0;
        else
            r = a.I < b.I ? -1 : a.I > b.I ? 1 : 0;
        if (r != 0)
            return first.Descending ? r > 0 : r < 0;
        return m_indexKeys.size() > 1 && compareRows(a.Id, b.Id, 1) < 0;
    };
    if (std::is_sorted(entries.begin(), entries.end(), less))
        return;
    std::stable_sort(entries.begin(), entries.end(), less);
    for (std::size_t i = 0; i < entries.size(); ++i)
        m_view[i] = entries[i].Id;
}


void TClientDataSet::TakeViewOf(const TClientDataSet& source)
{
    const TRowStore* s = Store();
    source.EnsureView();
    if (!s || source.Store() != s || source.m_viewStore != s || source.m_viewVersion != s->Version)
        return;
    m_view = source.m_view;
    m_viewRecs = source.m_viewRecs;
    m_viewHoldsAll = source.m_viewHoldsAll;
    m_viewStore = s;
    m_viewVersion = s->Version;
    m_viewSettings = m_settingsVersion;
}

int TClientDataSet::CurrentRowId() const
{
    EnsureView();
    return m_pos >= 0 ? m_view[static_cast<std::size_t>(m_pos)] : -1;
}

const TRow* TClientDataSet::ReadRow() const
{
    TRowStore* s = Store();
    if (!s)
        return nullptr;
    if (m_state == dsFilter && m_filterRow >= 0)
        return &s->Rows[static_cast<std::size_t>(m_filterRow)];
    EnsureView();
    if (m_recordOverride > 0 && m_recordOverride <= static_cast<int>(m_view.size()))
        return &s->Rows[static_cast<std::size_t>(m_view[static_cast<std::size_t>(m_recordOverride - 1)])];
    if (m_pos < 0)
        return nullptr;
    return &s->Rows[static_cast<std::size_t>(m_view[static_cast<std::size_t>(m_pos)])];
}

Variant TClientDataSet::ReadStored(const TRow& row, int storage) const
{
    int cols = ColumnCount();
    if (storage < cols)
        return ReadValue(Layout(), row.Cur, storage);
    std::size_t e = static_cast<std::size_t>(storage - cols);
    return row.Extra && e < row.Extra->size() ? (*row.Extra)[e] : Null();
}

namespace {

// The kinds a scan meets most read here without a call; the rest, and
// every blank, as ReadValue reads them.
inline Variant ReadBrowsedValue(const TLayout& l, const std::uint8_t* rec, int col)
{
    const TColumn& c = l.Columns[static_cast<std::size_t>(col)];
    if (!IsNullAt(l, rec, col)) {
        const std::uint8_t* p = rec + c.Offset;
        if (c.Kind == TSlotKind::I32)
            return LoadAt<std::int32_t>(p);
        if (c.Kind == TSlotKind::Var && c.Type == ftString)
            return AnsiString(ReadBytes(l, rec, col));
        if (c.Kind == TSlotKind::F64) {
            double d = LoadAt<double>(p);
            if (c.Type == ftDate || c.Type == ftTime || c.Type == ftDateTime)
                return TDateTime(d);
            return d;
        }
        if (c.Kind == TSlotKind::Cur)
            return Currency::FromRaw(LoadAt<std::int64_t>(p));
        if (c.Kind == TSlotKind::Bool)
            return *p != 0;
    }
    return ReadValue(l, rec, col);
}

} // namespace

// True while the record m_browsed took is still the browsed row's: the
// same rows at the same version, the same place in the same view.
inline bool TClientDataSet::BrowsedRecordHolds() const
{
    const TBrowsedRecord& b = m_browsed;
    return b.Rec && m_state == dsBrowse && m_recordOverride == 0 && b.Pos == m_pos && b.Settings == m_settingsVersion &&
           b.Holder == m_holder.get() && b.Holder->Store.get() == b.Store && b.Store->Version == b.Version &&
           (m_indexName.IsEmpty() || b.IndexDefs == m_indexDefs->Version());
}

// The browsed row's record when the view it lies in is up to date (else
// nullptr, and the caller takes the full way), kept for the next reads.
const std::uint8_t* TClientDataSet::TakeBrowsedRecord() const
{
    m_browsed.Rec = nullptr;
    if (m_state != dsBrowse || m_recordOverride != 0 || !m_holder || m_pos < 0)
        return nullptr;
    const TRowStore* s = m_holder->Store.get();
    if (!s || s != m_viewStore || s->Version != m_viewVersion || m_viewSettings != m_settingsVersion ||
        (!m_indexName.IsEmpty() && m_indexDefsVersion != m_indexDefs->Version()))
        return nullptr;
    TBrowsedRecord& b = m_browsed;
    b.Holder = m_holder.get();
    b.Store = s;
    b.Version = s->Version;
    b.Pos = m_pos;
    b.Settings = m_settingsVersion;
    b.IndexDefs = m_indexDefs->Version();
    b.Layout = s->Layout.get();
    b.Columns = static_cast<int>(b.Layout->Columns.size());
    b.Rec = s->Rows[static_cast<std::size_t>(m_view[static_cast<std::size_t>(m_pos)])].Cur.Data;
    return b.Rec;
}

Variant TClientDataSet::GetFieldValue(const TField* field) const
{
    int storage = field->StorageIndex;
    // The common case first: a stored field of the browsed row, with the
    // view up to date.
    if (field->FieldKind() == fkData && storage >= 0) {
        if (BrowsedRecordHolds() || TakeBrowsedRecord()) {
            if (storage < m_browsed.Columns)
                return ReadBrowsedValue(*m_browsed.Layout, m_browsed.Rec, storage);
        }
    }
    return ReadField(field);
}

// Every other read: the edit buffer, calculated fields, old values, the
// key of a search, the row a filter or a painting link looks at.
Variant TClientDataSet::ReadField(const TField* field) const
{
    int storage = field->StorageIndex;
    if (storage < 0 || !Store())
        return Null();
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
        const std::vector<Variant>& calc = CalcBuffer();
        return static_cast<std::size_t>(storage) < calc.size() ? calc[static_cast<std::size_t>(storage)] : Null();
    }
    if (field->DataType() == ftDataSet)
        return Null();
    if (m_state == dsSetKey)
        return m_key[static_cast<std::size_t>(storage)];
    if (m_state == dsOldValue) {
        const TRow* row = ReadRow();
        if (!row)
            return Null();
        if (row->Orig.Assigned() && storage < ColumnCount())
            return ReadValue(Layout(), row->Orig, storage);
        return ReadStored(*row, storage);
    }
    if (m_hasBuffer && m_recordOverride == 0 && m_state != dsFilter)
        return m_buffer[static_cast<std::size_t>(storage)];
    const TRow* row = ReadRow();
    return row ? ReadStored(*row, storage) : Null();
}

Variant TClientDataSet::GetOldFieldValue(const TField* field) const
{
    if (field->FieldKind() != fkData || field->StorageIndex < 0 || field->StorageIndex >= ColumnCount())
        return GetFieldValue(field);
    if (m_hasBuffer && m_inserting)
        return Null();
    const TRow* row = nullptr;
    if (Store() && m_pos >= 0) {
        EnsureView();
        row = &Store()->Rows[static_cast<std::size_t>(m_view[static_cast<std::size_t>(m_pos)])];
    }
    // A row inserted since the log was merged had no value before.
    if (!row || row->Status == usInserted)
        return Null();
    return ReadValue(Layout(), row->Orig.Assigned() ? row->Orig : row->Cur, field->StorageIndex);
}

void TClientDataSet::SetFieldValue(TField* field, const Variant& value)
{
    int storage = field->StorageIndex;
    if (storage < 0)
        DatabaseError("Field '" + field->FieldName() + "' is not bound", this);
    if (field->DataType() == ftDataSet)
        DatabaseError("Field '" + field->FieldName() + "' cannot be modified", this);
    std::size_t i = static_cast<std::size_t>(storage);
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
        CalcBuffer()[i] = value;
        return;
    }
    if (m_state == dsSetKey) {
        m_key[i] = value;
        m_keyAssigned[i] = true;
        return;
    }
    if (m_hasBuffer) {
        m_buffer[i] = value;
        return;
    }
    // An internal-calculated value of a browsed row goes straight into it.
    if (field->FieldKind() == fkInternalCalc) {
        int id = CurrentRowId();
        if (id < 0)
            return;
        TRow& row = Store()->Rows[static_cast<std::size_t>(id)];
        if (!row.Extra)
            row.Extra = TExtraValues(std::vector<Variant>(static_cast<std::size_t>(m_extraCount), Null()));
        (*row.Extra)[i - static_cast<std::size_t>(ColumnCount())] = value;
        return;
    }
    DatabaseError("Dataset not in edit or insert mode", this);
}

bool TClientDataSet::CanModify() const { return inherited::CanModify(); }

// ---------------------------------------------------------------------------
// Opening

void TClientDataSet::SetStore(std::shared_ptr<TRowStore> store)
{
    m_holder = std::make_shared<TDataHolder>();
    m_holder->Store = std::move(store);
    m_viewStore = nullptr;
    m_browsed = {};
    m_pos = -1;
    m_curRow = -1;
}

void TClientDataSet::BindFields()
{
    const TLayout& l = Layout();
    int cols = static_cast<int>(l.Columns.size());
    int extra = 0, calc = 0;
    for (TField* f : m_fields.List()) {
        switch (f->FieldKind()) {
        case fkData: {
            int col = l.IndexOf(f->FieldName());
            if (col < 0)
                DatabaseError("Field '" + f->FieldName() + "' not found", this);
            bool nested = l.Columns[static_cast<std::size_t>(col)].Type == ftDataSet;
            if (nested != (f->DataType() == ftDataSet))
                DatabaseError("Type mismatch for field '" + f->FieldName() + "'", this);
            f->StorageIndex = col;
            f->SetFieldNo(col + 1);
            break;
        }
        case fkInternalCalc:
            f->StorageIndex = cols + extra++;
            f->SetFieldNo(0);
            break;
        default:
            f->StorageIndex = calc++;
            f->SetFieldNo(0);
            break;
        }
    }
    m_extraCount = extra;
    m_calc.assign(static_cast<std::size_t>(calc), Null());
    m_paintedCalc.assign(m_calc.size(), Null());
    m_key.assign(static_cast<std::size_t>(cols + extra), Null());
    m_keyAssigned.assign(m_key.size(), false);
    m_buffer.assign(m_key.size(), Null());
}

void TClientDataSet::InternalOpen()
{
    if (m_dataSetField) {
        TDataSet* parent = m_dataSetField->DataSet();
        auto* master = dynamic_cast<TClientDataSet*>(parent);
        if (!master || !master->Active())
            DatabaseError("Cannot open a nested data set while its master is closed", this);
        int ni = master->Layout().Columns[static_cast<std::size_t>(m_dataSetField->StorageIndex)].NestedIndex;
        SetStore(master->CurrentNestedStore(ni));
        m_allFetched = true;
    } else if (m_pendingStore) {
        SetStore(std::move(m_pendingStore));
        m_pendingStore.reset();
    } else if (m_holder && m_holder->Store) {
        // A clone: the holder is shared already.
        m_viewStore = nullptr;
        m_browsed = {};
    } else if (!m_providerName.IsEmpty() && AppServer()) {
        SetStore(nullptr);
        FetchPacket(grMetaData | grReset);
    } else {
        DatabaseError("Missing data provider or data packet", this);
    }
    Layout().ToDefs(m_fieldDefs);
    CreateFields();
    BindFields();
    BuildIndexKeys();
    CompileFilter();
    ViewSettingsChanged();
    if (m_viewOf)
        TakeViewOf(*m_viewOf);
    EnsureView();
    m_pos = m_view.empty() ? -1 : 0;
    m_curRow = m_pos >= 0 ? m_view[0] : -1;
}

void TClientDataSet::InternalClose()
{
    m_hasBuffer = false;
    m_inserting = false;
    m_bufferNested.clear();
    EndNestedUndo();
    m_emptyNested.clear();
    m_holder.reset();
    m_filterExpr.reset();
    m_view.clear();
    m_viewStore = nullptr;
    m_browsed = {};
    m_pos = m_curRow = -1;
    for (TField* f : m_fields.List())
        f->StorageIndex = -1;
    DestroyDefaultFields();
}

void TClientDataSet::CreateDataSet()
{
    CheckInactive();
    if (m_fieldDefs->Count() == 0) {
        for (TField* f : m_fields.List()) {
            if (f->FieldKind() != fkData)
                continue;
            m_fieldDefs->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
            if (auto* dsf = dynamic_cast<TDataSetField*>(f))
                m_fieldDefs->Items(m_fieldDefs->Count() - 1)->ChildDefs()->Assign(dsf->ChildDefs());
        }
    }
    m_pendingStore = std::make_shared<TRowStore>(TLayout::FromDefs(m_fieldDefs));
    m_allFetched = true;
    Open();
}

Variant TClientDataSet::Data() const
{
    TRowStore* s = Store();
    if (!s)
        return Null();
    return EncodeStore(*s, pkData, nullptr, 0, -1);
}

void TClientDataSet::SetData(const Variant& packet)
{
    if (packet.IsNull() || packet.IsEmpty()) {
        Close();
        return;
    }
    auto store = DecodeStore(packet, pkData);
    Close();
    m_pendingStore = std::move(store);
    m_allFetched = true;
    Open();
}

Variant TClientDataSet::Delta() const
{
    TRowStore* s = Store();
    if (!s || !s->HasChanges())
        return Null();
    return EncodeStore(*s, pkDelta, nullptr, 0, -1);
}

void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    Cancel();
    TRowStore* s = Store();
    for (int id : s->Order) {
        if (s->Rows[static_cast<std::size_t>(id)].Gone)
            continue;
        s->SaveForUndo(id);
        s->DeleteRow(s->Rows[static_cast<std::size_t>(id)], m_logChanges);
    }
    First();
}

// ---------------------------------------------------------------------------
// Navigation

void TClientDataSet::InternalFirst()
{
    EnsureView();
    MoveToRow(m_view.empty() ? -1 : 0);
}

void TClientDataSet::InternalLast()
{
    if (m_fetchOnDemand)
        FetchAll();
    EnsureView();
    MoveToRow(static_cast<int>(m_view.size()) - 1);
}

void TClientDataSet::ScrollToRow(int pos)
{
    DoBeforeScroll();
    MoveToRow(pos);
    SetBofEof(pos == 0, false);
    ScrollDone();
}

void TClientDataSet::MoveToRow(int pos)
{
    KW_ASSERT(pos >= -1 && pos < static_cast<int>(m_view.size()), "the cursor stays inside its view");
    m_pos = pos;
    m_curRow = pos >= 0 ? m_view[static_cast<std::size_t>(pos)] : -1;
}

int TClientDataSet::InternalMoveBy(int distance)
{
    EnsureView();
    if (m_pos < 0)
        return 0;
    int target = m_pos + distance;
    while (target >= static_cast<int>(m_view.size()) && m_fetchOnDemand && !m_allFetched) {
        if (GetNextPacket() == 0)
            break;
        EnsureView();
    }
    target = std::clamp(target, 0, static_cast<int>(m_view.size()) - 1);
    int moved = target - m_pos;
    MoveToRow(target);
    return moved;
}

int TClientDataSet::InternalRecordCount() const
{
    EnsureView();
    return static_cast<int>(m_view.size());
}

int TClientDataSet::RecordCount() const
{
    CheckActive();
    return InternalRecordCount();
}

// ---------------------------------------------------------------------------
// Scans

namespace {

enum : int { kText, kFloat, kWhole, kCurrency, kNoValue };

} // namespace

bool TColumnScan::IsNull(int i) const
{
    const std::size_t id = static_cast<std::size_t>((*m_ids)[static_cast<std::size_t>(i)]);
    return m_kind == kText ? m_values->S[id].Null() : m_values->Null[id] != 0;
}

double TColumnScan::AsFloat(int i) const
{
    const std::size_t id = static_cast<std::size_t>((*m_ids)[static_cast<std::size_t>(i)]);
    switch (m_kind) {
    case kFloat: return m_values->D[id];
    case kWhole: return static_cast<double>(m_values->I[id]);
    case kCurrency: return static_cast<double>(m_values->I[id]) / 10000.0;
    default: return 0;
    }
}

std::string_view TColumnScan::AsBytes(int i) const
{
    if (m_kind != kText)
        return {};
    const TCachedText& t = m_values->S[static_cast<std::size_t>((*m_ids)[static_cast<std::size_t>(i)])];
    return t.Null() ? std::string_view() : t.View();
}

TColumnScan TClientDataSet::ScanColumn(const TField* field, bool allRows) const
{
    return std::move(ScanColumns({field}, allRows).front());
}

std::vector<TColumnScan> TClientDataSet::ScanColumns(std::initializer_list<const TField*> fields, bool allRows) const
{
    std::vector<TColumnScan> out(fields.size());
    TRowStore* s = Active() ? Store() : nullptr;
    if (!s)
        return out;
    std::vector<int> columns, storage; // storage: per field, its column or -1
    std::size_t i = 0;
    for (const TField* field : fields) {
        TColumnScan& scan = out[i++];
        storage.push_back(-1);
        if (!field || field->DataSet() != this || field->FieldKind() != fkData || field->DataType() == ftDataSet
            || field->StorageIndex < 0 || field->StorageIndex >= ColumnCount())
            continue;
        storage.back() = field->StorageIndex;
        switch (Layout().Columns[static_cast<std::size_t>(field->StorageIndex)].Kind) {
        case TSlotKind::Var: scan.m_kind = kText; break;
        case TSlotKind::F64: scan.m_kind = kFloat; break;
        case TSlotKind::Cur: scan.m_kind = kCurrency; break;
        case TSlotKind::None: scan.m_kind = kNoValue; break;
        default: scan.m_kind = kWhole; break;
        }
        columns.push_back(field->StorageIndex);
    }
    if (columns.empty())
        return out;
    auto ids = std::make_shared<std::vector<int>>();
    EnsureView();
    if (allRows) {
        s->CacheColumns(columns);
        const std::vector<std::uint8_t>& live = s->LiveRows();
        ids->reserve(s->Order.size());
        for (int id : s->Order)
            if (live[static_cast<std::size_t>(id)])
                ids->push_back(id);
    } else {
        // The view's own records are at hand: the columns fill from them.
        const TRowStore::TLiveRows rows{m_view, m_viewRecs};
        s->CacheColumns(columns, m_viewHoldsAll && m_viewRecs.size() == m_view.size() ? &rows : nullptr);
        *ids = m_view;
    }
    for (i = 0; i < out.size(); ++i) {
        if (storage[i] < 0)
            continue;
        out[i].m_values = &s->CachedColumn(storage[i]);
        out[i].m_ids = ids;
    }
    return out;
}

std::vector<int> TClientDataSet::ChangedRowPositions() const
{
    std::vector<int> out;
    TRowStore* s = Active() ? Store() : nullptr;
    if (!s)
        return out;
    EnsureView();
    for (std::size_t pos = 0; pos < m_view.size(); ++pos)
        if (HasChanges(s->Rows[static_cast<std::size_t>(m_view[pos])]))
            out.push_back(static_cast<int>(pos));
    return out;
}

int TClientDataSet::RecNo() const
{
    CheckActive();
    if (m_hasBuffer && m_inserting)
        return -1;
    EnsureView();
    return m_pos + 1;
}

void TClientDataSet::SetRecNo(int v)
{
    CheckBrowseMode();
    EnsureView();
    if (m_view.empty())
        return;
    v = std::clamp(v, 1, static_cast<int>(m_view.size()));
    if (v == m_pos + 1)
        return;
    ScrollToRow(v - 1);
}

void TClientDataSet::Resync()
{
    EnsureView();
    inherited::Resync();
}

void TClientDataSet::InternalRefresh()
{
    // Nested rows are refreshed with their master's.
    if (m_dataSetField)
        return;
    RequireServer(this);
    if (ChangeCount() > 0)
        DatabaseError("Must apply updates before refreshing data", this);
    int keep = m_pos;
    FetchPacket(grReset);
    if (m_packetRecords < 0 || m_fetchOnDemand) {
        // Refreshing keeps as many rows as there were.
    }
    EnsureView();
    MoveToRow(m_view.empty() ? -1 : std::min(std::max(keep, 0), static_cast<int>(m_view.size()) - 1));
}

void TClientDataSet::DoParentScroll()
{
    auto* master = dynamic_cast<TClientDataSet*>(m_dataSetField ? m_dataSetField->DataSet() : nullptr);
    if (!master || !m_holder)
        return;
    // The master's browse-mode check posted a pending row before it moved;
    // one still pending here belongs to a row that is gone.
    if (IsEditState(m_state) || m_state == dsSetKey)
        Cancel();
    int ni = master->Layout().Columns[static_cast<std::size_t>(m_dataSetField->StorageIndex)].NestedIndex;
    auto store = master->CurrentNestedStore(ni);
    if (store.get() != m_holder->Store.get()) {
        m_holder->Store = std::move(store);
        m_viewStore = nullptr;
        m_browsed = {};
    }
    EnsureView();
    MoveToRow(m_view.empty() ? -1 : 0);
    SetBofEof(true, m_view.empty());
    CalculateFields();
    DataEvent(deDataSetChange);
    NotifyNested();
    DoAfterScroll();
}

std::shared_ptr<TRowStore> TClientDataSet::CurrentNestedStore(int nestedIndex) const
{
    std::size_t ni = static_cast<std::size_t>(nestedIndex);
    if (m_hasBuffer && ni < m_bufferNested.size())
        return m_bufferNested[ni];
    int id = CurrentRowId();
    if (id >= 0)
        return Store()->Rows[static_cast<std::size_t>(id)].Nested[ni];
    const TLayout& l = Layout();
    if (m_emptyNested.size() != l.NestedColumns.size()) {
        m_emptyNested.clear();
        for (int col : l.NestedColumns)
            m_emptyNested.push_back(std::make_shared<TRowStore>(l.Columns[static_cast<std::size_t>(col)].Nested));
    }
    return m_emptyNested[ni];
}

// ---------------------------------------------------------------------------
// Editing

void TClientDataSet::StartBuffer()
{
    m_buffer.assign(m_key.size(), Null());
    m_hasBuffer = true;
}

void TClientDataSet::InternalInsert(bool append)
{
    // An appended row comes after the last one, which the cursor moves to:
    // cancelling the append leaves it there.
    if (append) {
        if (m_fetchOnDemand)
            FetchAll();
        EnsureView();
        MoveToRow(static_cast<int>(m_view.size()) - 1);
    }
    EnsureView();
    StartBuffer();
    m_inserting = true;
    m_insertBefore = append ? -1 : CurrentRowId();
    TRow fresh = Store()->NewRow();
    m_bufferNested = fresh.Nested;
    EndNestedUndo();
}

void TClientDataSet::InternalEdit()
{
    int id = CurrentRowId();
    if (id < 0)
        DatabaseError("Cannot perform this operation on an empty dataset", this);
    KW_ASSERT(!m_hasBuffer, "an edit starts without a pending edit buffer");
    // A master's edit may be under way: its journal keeps this row first.
    Store()->SaveForUndo(id);
    const TRow& row = Store()->Rows[static_cast<std::size_t>(id)];
    StartBuffer();
    int cols = ColumnCount();
    for (int i = 0; i < static_cast<int>(m_buffer.size()); ++i)
        m_buffer[static_cast<std::size_t>(i)] = i < cols ? ReadValue(Layout(), row.Cur, i) : ReadStored(row, i);
    m_inserting = false;
    m_bufferNested = row.Nested;
    // The nested rows are changed in place; their journals undo a Cancel.
    EndNestedUndo();
    for (const auto& s : row.Nested) {
        s->BeginUndo();
        m_nestedBackup.push_back(s);
    }
}

void TClientDataSet::EndNestedUndo()
{
    for (const auto& s : m_nestedBackup)
        s->EndUndo();
    m_nestedBackup.clear();
}

void TClientDataSet::InternalPost()
{
    KW_ASSERT(m_hasBuffer, "a post stores the edit buffer");
    NumberAutoIncFields();
    TRowStore* s = Store();
    int cols = ColumnCount();
    TRecData rec = MakeRecord(Layout(), std::span<const Variant>(m_buffer.data(), static_cast<std::size_t>(cols)));
    TExtraValues extra;
    if (m_extraCount > 0)
        extra = TExtraValues(std::vector<Variant>(m_buffer.begin() + cols, m_buffer.end()));
    if (m_inserting) {
        TRow row;
        row.Cur = rec;
        row.Extra = std::move(extra);
        row.Nested = m_bufferNested;
        if (m_logChanges) {
            row.Status = usInserted;
            s->LogChange(row);
        }
        int id = static_cast<int>(s->Rows.size());
        s->Rows.push_back(std::move(row));
        auto at = std::find(s->Order.begin(), s->Order.end(), m_insertBefore);
        s->Order.insert(m_insertBefore < 0 ? s->Order.end() : at, id);
        m_curRow = id;
    } else {
        s->SaveForUndo(m_curRow);
        TRow& row = s->Rows[static_cast<std::size_t>(m_curRow)];
        if (!SameRecord(row.Cur, rec) && m_logChanges && row.Status == usUnmodified) {
            row.Orig = row.Cur;
            row.Status = usModified;
            s->LogChange(row);
        }
        row.Cur = rec;
        if (extra)
            row.Extra = std::move(extra);
    }
    s->TouchRow(m_curRow);
    m_hasBuffer = false;
    m_inserting = false;
    m_bufferNested.clear();
    EndNestedUndo();
    EnsureView();
}

void TClientDataSet::InternalCancel()
{
    if (m_hasBuffer && !m_inserting && m_curRow >= 0 && Store()) {
        for (const auto& n : m_nestedBackup)
            n->RollBack();
        Store()->Touch();
    }
    m_hasBuffer = false;
    m_inserting = false;
    m_bufferNested.clear();
    EndNestedUndo();
    if (m_state == dsSetKey)
        std::fill(m_keyAssigned.begin(), m_keyAssigned.end(), false);
}

void TClientDataSet::InternalDelete()
{
    int id = CurrentRowId();
    if (id < 0)
        DatabaseError("Cannot perform this operation on an empty dataset", this);
    m_hasBuffer = false;
    m_inserting = false;
    m_bufferNested.clear();
    EndNestedUndo();
    Store()->SaveForUndo(id);
    Store()->DeleteRow(Store()->Rows[static_cast<std::size_t>(id)], m_logChanges);
    m_curRow = -1;
    EnsureView();
}

void TClientDataSet::ClearCalcFields()
{
    std::fill(m_calc.begin(), m_calc.end(), Null());
}

// An auto-increment field of a new row left blank takes the next number of
// its column: one more than any the rows hold or held (deleted rows still in
// the log too), so that a number is never handed out twice while its row
// may come back. The highest number is found once per store and then kept
// up with every row posted.
void TClientDataSet::NumberAutoIncFields()
{
    TRowStore* s = Store();
    const TLayout& l = *s->Layout;
    for (TField* f : m_fields.List()) {
        int col = f->StorageIndex;
        if (f->FieldKind() != fkData || col < 0 || col >= ColumnCount() ||
            l.Columns[static_cast<std::size_t>(col)].Type != ftAutoInc)
            continue;
        Variant& value = m_buffer[static_cast<std::size_t>(col)];
        bool blank = value.IsNull() || value.IsEmpty();
        auto known = s->AutoIncTop.find(col);
        if (known == s->AutoIncTop.end()) {
            if (!blank || !m_inserting)
                continue; // the first new number's scan will see it
            std::int64_t top = 0;
            for (const TRow& row : s->Rows)
                for (const TRecData* rec : {&row.Cur, &row.Orig})
                    if (rec->Assigned() && !IsNullAt(l, rec->Data, col))
                        top = std::max(top, ReadInt(l, rec->Data, col));
            known = s->AutoIncTop.emplace(col, top).first;
        }
        if (blank && m_inserting)
            value = static_cast<int>(++known->second);
        else if (!blank)
            known->second = std::max<std::int64_t>(known->second, value.AsInt64());
    }
}

void TClientDataSet::InternalClearFields()
{
    int cols = ColumnCount();
    for (int i = 0; i < cols; ++i)
        m_buffer[static_cast<std::size_t>(i)] = Null();
}

// ---------------------------------------------------------------------------
// Change log

int TClientDataSet::ChangeCount() const { return Store() ? Store()->ChangeCount() : 0; }

void TClientDataSet::CancelUpdates()
{
    if (!Active())
        return;
    Cancel();
    const bool wasEmpty = InternalRecordCount() == 0;
    Store()->CancelUpdates();
    EnsureView();
    // The rows that are back decide the ends: the cursor is at an end only
    // when it still stands on the end row it stood on.
    const int last = static_cast<int>(m_view.size()) - 1;
    SetBofEof(m_view.empty() || (Bof() && m_pos == 0), m_view.empty() || (Eof() && !wasEmpty && m_pos == last));
    CalculateFields();
    Resync();
    NotifyNested();
}

void TClientDataSet::MergeChangeLog()
{
    if (!Active())
        return;
    Store()->MergeChangeLog();
    EnsureView();
}

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    if (m_hasBuffer && m_inserting)
        return usInserted;
    int id = CurrentRowId();
    return id >= 0 ? Store()->Rows[static_cast<std::size_t>(id)].Status : usUnmodified;
}

void TClientDataSet::RevertRecord()
{
    CheckActive();
    if (IsEditState(m_state))
        Cancel();
    int id = CurrentRowId();
    if (id < 0)
        return;
    Store()->SaveForUndo(id);
    TRow& row = Store()->Rows[static_cast<std::size_t>(id)];
    if (row.Status == usModified)
        row.Cur = row.Orig;
    else if (row.Status == usInserted)
        row.Gone = true;
    if (row.Status != usUnmodified) {
        row.Status = usUnmodified;
        row.Orig = {};
        row.Seq = 0;
    }
    for (auto& n : row.Nested)
        n->CancelUpdates();
    Store()->Touch();
    Resync();
    NotifyNested();
}

// ---------------------------------------------------------------------------
// Clones

// Reset and KeepSettings say what becomes of the filter, the index, the
// read-only flag and the provider: both false, they are the source's; Reset,
// they are cleared; KeepSettings alone, this data set keeps its own.
void TClientDataSet::CloneCursor(TClientDataSet* source, bool reset, bool keepSettings)
{
    if (!source || !source->Active())
        DatabaseError("Cannot perform this operation on a closed dataset", source);
    Close();
    m_holder = source->m_holder;
    m_pendingStore.reset();
    if (reset) {
        m_filter = AnsiString();
        m_filtered = false;
        m_filterOptions = {};
        OnFilterRecord = {};
        m_indexName = AnsiString();
        m_indexFieldNames = AnsiString();
        m_readOnly = false;
        m_providerName = AnsiString();
        SetRemoteServer(nullptr);
        m_appServer.reset();
    } else if (!keepSettings) {
        m_filter = source->m_filter;
        m_filtered = source->m_filtered;
        m_filterOptions = source->m_filterOptions;
        OnFilterRecord = source->OnFilterRecord;
        m_indexName = source->m_indexName;
        m_indexFieldNames = source->m_indexFieldNames;
        m_indexDefs->Clear();
        for (int i = 0; i < source->m_indexDefs->Count(); ++i) {
            TIndexDef* d = source->m_indexDefs->Items(i);
            AddIndex(d->Name, d->Fields, d->Options, d->DescFields, d->CaseInsFields);
        }
        m_readOnly = source->m_readOnly;
        m_providerName = source->m_providerName;
        SetRemoteServer(source->m_remoteServer);
        m_appServer = source->m_appServer;
    }
    int sourceRow = source->CurrentRowId();
    // With the source's settings the clone's view is the source's, unless
    // a filter event decides it, which may answer the clone otherwise.
    const bool sameView = !reset && !keepSettings && !(m_filtered && OnFilterRecord);
    TRestore<const TClientDataSet*> viewOf(m_viewOf, sameView ? source : nullptr);
    Open();
    // The clone starts on the source's row when its view holds it.
    if (sourceRow >= 0) {
        EnsureView();
        auto it = std::find(m_view.begin(), m_view.end(), sourceRow);
        if (it != m_view.end() && it != m_view.begin()) {
            MoveToRow(static_cast<int>(it - m_view.begin()));
            SetBofEof(false, Eof());
            CalculateFields();
            DataEvent(deDataSetChange);
        }
    }
}

// ---------------------------------------------------------------------------
// Indexes

void TClientDataSet::BuildIndexKeys()
{
    m_indexKeys.clear();
    m_indexDefsVersion = m_indexDefs->Version();
    if (!Active() && m_state != dsOpening)
        return;
    AnsiString fields;
    std::vector<AnsiString> desc, ci;
    bool allDesc = false, allCi = false;
    if (!m_indexName.IsEmpty() && !SameText(m_indexName, "DEFAULT_ORDER")) {
        TIndexDef* d = m_indexDefs->Find(m_indexName);
        fields = d->Fields;
        desc = SplitNames(d->DescFields);
        ci = SplitNames(d->CaseInsFields);
        allDesc = d->Options.Contains(ixDescending) && desc.empty();
        allCi = d->Options.Contains(ixCaseInsensitive) && ci.empty();
    } else {
        fields = m_indexFieldNames;
    }
    for (const AnsiString& name : SplitNames(fields)) {
        TField* f = FieldByName(name);
        if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc)
            DatabaseError("Field '" + name + "' cannot be used in an index", this);
        if (f->DataType() == ftDataSet || f->IsBlob())
            DatabaseError("Field '" + name + "' cannot be used in an index", this);
        TIndexKey k;
        k.Column = f->StorageIndex;
        k.Descending = allDesc || NameListed(desc, name);
        k.CaseInsensitive = allCi || NameListed(ci, name);
        m_indexKeys.push_back(k);
    }
    ViewSettingsChanged();
}

void TClientDataSet::SetIndexName(const AnsiString& v)
{
    if (Active() && !v.IsEmpty() && !SameText(v, "DEFAULT_ORDER"))
        m_indexDefs->Find(v);
    if (Active())
        CheckBrowseMode();
    m_indexName = v;
    m_indexFieldNames = AnsiString();
    if (Active()) {
        BuildIndexKeys();
        Resync();
    }
}

void TClientDataSet::SetIndexFieldNames(const AnsiString& v)
{
    if (Active())
        CheckBrowseMode();
    m_indexFieldNames = v;
    m_indexName = AnsiString();
    if (Active()) {
        BuildIndexKeys();
        Resync();
    }
}

void TClientDataSet::AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                              const AnsiString& descFields, const AnsiString& caseInsFields)
{
    if (m_indexDefs->IndexOf(name) >= 0)
        DatabaseError("Duplicate name '" + name + "' in IndexDefs", this);
    TIndexDef* d = m_indexDefs->AddIndexDef();
    d->Name = name;
    d->Fields = fields;
    d->Options = options;
    d->DescFields = descFields;
    d->CaseInsFields = caseInsFields;
    m_indexDefs->Changed();
}

void TClientDataSet::DeleteIndex(const AnsiString& name)
{
    int i = m_indexDefs->IndexOf(name);
    if (i < 0)
        DatabaseError("Index '" + name + "' not found", this);
    m_indexDefs->Delete(i);
    if (SameText(m_indexName, name))
        SetIndexName(AnsiString());
}

TField* TClientDataSet::IndexFields(int index) const
{
    if (index < 0 || index >= IndexFieldCount())
        throw EListError(Format(SListIndexError, {index}));
    int storage = m_indexKeys[static_cast<std::size_t>(index)].Column;
    for (TField* f : m_fields.List())
        if (f->StorageIndex == storage && (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc))
            return f;
    return nullptr;
}

void TClientDataSet::CompileFilter()
{
    m_filterExpr.reset();
    if (m_filtered && !m_filter.Trim().IsEmpty())
        m_filterExpr = TFilterExpr::Compile(m_filter, Store()->Layout, !m_filterOptions.Contains(foNoPartialCompare));
}

void TClientDataSet::DoFilterChanged()
{
    CheckBrowseMode();
    CompileFilter();
    ViewSettingsChanged();
    First();
}

// ---------------------------------------------------------------------------
// Keys and searching

void TClientDataSet::SetKey()
{
    CheckBrowseMode();
    std::fill(m_key.begin(), m_key.end(), Null());
    std::fill(m_keyAssigned.begin(), m_keyAssigned.end(), false);
    SetState(dsSetKey);
    DataEvent(deDataSetChange);
}

void TClientDataSet::EditKey()
{
    CheckBrowseMode();
    SetState(dsSetKey);
    DataEvent(deDataSetChange);
}

// Binary search on the current index with the first keyCount fields of the
// key buffer; moves there when found (exact) or to the nearest row.
int TClientDataSet::SearchKey(bool exact, int keyCount)
{
    if (m_state == dsSetKey)
        SetState(dsBrowse);
    if (m_indexKeys.empty())
        DatabaseError("No index currently active", this);
    EnsureView();
    keyCount = std::min(keyCount, static_cast<int>(m_indexKeys.size()));
    const TLayout& l = Layout();
    int cols = ColumnCount();
    std::vector<TKeyValue> keys;
    for (int i = 0; i < keyCount; ++i) {
        const TIndexKey& k = m_indexKeys[static_cast<std::size_t>(i)];
        keys.push_back(k.Column < cols ? MakeKey(l, k.Column, m_key[static_cast<std::size_t>(k.Column)]) : TKeyValue{});
    }
    auto compare = [&](int rowId) {
        const TRow& row = Store()->Rows[static_cast<std::size_t>(rowId)];
        for (int i = 0; i < keyCount; ++i) {
            const TIndexKey& k = m_indexKeys[static_cast<std::size_t>(i)];
            int c = k.Column < cols ? CompareWithKey(l, row.Cur.Data, k.Column, keys[static_cast<std::size_t>(i)],
                                                     k.CaseInsensitive, false)
                                    : VarCompareValue(ReadStored(row, k.Column), m_key[static_cast<std::size_t>(k.Column)]);
            if (c != 0)
                return k.Descending ? -c : c;
        }
        return 0;
    };
    auto it = std::partition_point(m_view.begin(), m_view.end(), [&](int id) { return compare(id) < 0; });
    int pos = static_cast<int>(it - m_view.begin());
    bool found = it != m_view.end() && compare(*it) == 0;
    if (exact && !found)
        return -1;
    if (m_view.empty())
        return -1;
    pos = std::min(pos, static_cast<int>(m_view.size()) - 1);
    ScrollToRow(pos);
    return pos;
}

namespace {
int AssignedKeyCount(const std::vector<bool>& assigned, const std::vector<int>& columns)
{
    int n = 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (assigned[static_cast<std::size_t>(columns[i])])
            n = static_cast<int>(i) + 1;
    return n;
}
} // namespace

bool TClientDataSet::GotoKey()
{
    CheckActive();
    std::vector<int> cols;
    for (const TIndexKey& k : m_indexKeys)
        cols.push_back(k.Column);
    return SearchKey(true, AssignedKeyCount(m_keyAssigned, cols)) >= 0;
}

void TClientDataSet::GotoNearest()
{
    CheckActive();
    std::vector<int> cols;
    for (const TIndexKey& k : m_indexKeys)
        cols.push_back(k.Column);
    SearchKey(false, AssignedKeyCount(m_keyAssigned, cols));
}

bool TClientDataSet::FindKey(std::initializer_list<Variant> values)
{
    SetKey();
    int i = 0;
    for (const Variant& v : values) {
        if (i >= IndexFieldCount())
            break;
        IndexFields(i++)->SetValue(v);
    }
    return SearchKey(true, i) >= 0;
}

void TClientDataSet::FindNearest(std::initializer_list<Variant> values)
{
    SetKey();
    int i = 0;
    for (const Variant& v : values) {
        if (i >= IndexFieldCount())
            break;
        IndexFields(i++)->SetValue(v);
    }
    SearchKey(false, i);
}

void TClientDataSet::ParseKeyValues(const Variant& keyValues, std::size_t count, std::vector<Variant>& out) const
{
    out.clear();
    if (count == 1 && !VarIsArray(keyValues)) {
        out.push_back(keyValues);
        return;
    }
    if (!VarIsArray(keyValues)) {
        DatabaseError("Invalid number of key values", const_cast<TClientDataSet*>(this));
    }
    int lo = VarArrayLowBound(keyValues, 1), hi = VarArrayHighBound(keyValues, 1);
    if (static_cast<std::size_t>(hi - lo + 1) != count) {
        if (count == 1) {
            out.push_back(keyValues);
            return;
        }
        DatabaseError("Invalid number of key values", const_cast<TClientDataSet*>(this));
    }
    for (int i = lo; i <= hi; ++i)
        out.push_back(keyValues[i]);
}

// FindRow over the records themselves, for stored columns that hold values:
// the same answers as the column cache gives (a row without a record is
// blank in every column).
int TClientDataSet::FindRowInRecords(const std::vector<int>& columns, const std::vector<Variant>& values, bool ci,
                                     bool partial) const
{
    TRowStore* s = Store();
    const TLayout& l = Layout();
    std::vector<TKeyValue> keys;
    for (std::size_t i = 0; i < columns.size(); ++i)
        keys.push_back(MakeKey(l, columns[i], values[i]));
    const bool recsAtHand = m_viewRecs.size() == m_view.size();
    const std::size_t n = m_view.size();
    const TColumn& first = l.Columns[static_cast<std::size_t>(columns[0])];
    // One text compared exactly, the common search: the lengths first, the
    // records' slots asked for a few rows ahead to hide the wait for memory.
    if (recsAtHand && columns.size() == 1 && first.Kind == TSlotKind::Var && first.Type != ftWideString && !partial
        && (!ci || first.Type == ftBytes || first.Type == ftVarBytes) && !keys[0].Null) {
        constexpr std::size_t ahead = 12;
        const int col = columns[0];
        const std::string_view key = keys[0].S;
        for (std::size_t pos = 0; pos < n; ++pos) {
            if (pos + ahead < n && m_viewRecs[pos + ahead])
                __builtin_prefetch(m_viewRecs[pos + ahead] + first.Offset);
            const std::uint8_t* rec = m_viewRecs[pos];
            if (rec && !IsNullAt(l, rec, col) && ReadBytes(l, rec, col) == key)
                return static_cast<int>(pos);
        }
        return -1;
    }
    for (std::size_t pos = 0; pos < n; ++pos) {
        const std::uint8_t* rec =
            recsAtHand ? m_viewRecs[pos] : s->Rows[static_cast<std::size_t>(m_view[pos])].Cur.Data;
        bool ok = true;
        for (std::size_t i = 0; ok && i < columns.size(); ++i)
            ok = rec ? CompareWithKey(l, rec, columns[i], keys[i], ci, partial) == 0 : keys[i].Null;
        if (ok)
            return static_cast<int>(pos);
    }
    return -1;
}

// The view position of the first row whose fields match the values, -1
// when none. Stored fields are compared in the store's column cache, with
// each value converted once to its column's kind.
int TClientDataSet::FindRow(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                            TLocateOptions options) const
{
    EnsureView();
    TRowStore* s = Store();
    const TLayout& l = Layout();
    int cols = ColumnCount();
    bool ci = options.Contains(loCaseInsensitive);
    bool partial = options.Contains(loPartialKey);
    struct TMatch {
        TField* Field;
        std::optional<TCachedKey> Key; // empty for a field the records do not hold
    };
    auto stored = [&](const TField* f) {
        return f->FieldKind() == fkData && f->StorageIndex < cols && f->DataType() != ftDataSet;
    };
    std::vector<int> columns;
    bool allStored = true;
    for (const TField* f : fields) {
        if (stored(f) && l.Columns[static_cast<std::size_t>(f->StorageIndex)].Kind != TSlotKind::None)
            columns.push_back(f->StorageIndex);
        else
            allStored = false;
    }
    if (allStored && !s->ColumnsCached(columns)
        && !(s->Cache.SearchedRecords && s->Cache.SearchedRecordsAt == s->Version)) {
        s->Cache.SearchedRecords = true;
        s->Cache.SearchedRecordsAt = s->Version;
        return FindRowInRecords(columns, values, ci, partial);
    }
    columns.clear();
    for (const TField* f : fields)
        if (stored(f))
            columns.push_back(f->StorageIndex);
    // A view that shows every row hands the cache the records it holds.
    TRowStore::TLiveRows live{m_view, m_viewRecs};
    s->CacheColumns(columns, m_viewHoldsAll ? &live : nullptr);
    std::vector<TMatch> matches;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TField* f = fields[i];
        TMatch& m = matches.emplace_back(TMatch{f, std::nullopt});
        if (stored(f))
            m.Key.emplace(l, f->StorageIndex, *s->Cache.Columns[static_cast<std::size_t>(f->StorageIndex)], values[i],
                          ci, partial);
    }
    if (matches.size() == 1 && matches[0].Key) {
        const TCachedKey& key = *matches[0].Key;
        for (std::size_t pos = 0; pos < m_view.size(); ++pos)
            if (key.Matches(m_view[pos]))
                return static_cast<int>(pos);
        return -1;
    }
    for (std::size_t pos = 0; pos < m_view.size(); ++pos) {
        int id = m_view[pos];
        bool ok = true;
        for (std::size_t i = 0; ok && i < matches.size(); ++i) {
            const TMatch& m = matches[i];
            if (m.Key) {
                ok = m.Key->Matches(id);
            } else if (m.Field->FieldKind() == fkInternalCalc) {
                const TRow& row = s->Rows[static_cast<std::size_t>(id)];
                ok = VarCompareValue(ReadStored(row, m.Field->StorageIndex), values[i]) == 0;
            } else if (m.Field->Calculated()) {
                Variant v = const_cast<TClientDataSet*>(this)->ValuesAtRow(static_cast<int>(pos), {m.Field})[0];
                ok = ci && VarIsStr(v) && VarIsStr(values[i]) ? SameText(v.AsString(), values[i].AsString())
                                                               : VarCompareValue(v, values[i]) == 0;
            } else {
                DatabaseError("Field '" + m.Field->FieldName() + "' cannot be searched", const_cast<TClientDataSet*>(this));
            }
        }
        if (ok)
            return static_cast<int>(pos);
    }
    return -1;
}

// The fields' values at a row of the view, its calculated fields
// calculated for it; the cursor and its buffers stay as they are.
std::vector<Variant> TClientDataSet::ValuesAtRow(int pos, const std::vector<TField*>& fields)
{
    TRestore<bool> buffer(m_hasBuffer, false);
    TRestore<TDataSetState> state(m_state, dsBrowse);
    TRestore<int> painted(m_recordOverride, 0);
    SetActiveRecordOverride(pos + 1);
    std::vector<Variant> out;
    for (TField* f : fields)
        out.push_back(f->Value());
    return out;
}

bool TClientDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<Variant> values;
    ParseKeyValues(keyValues, fields.size(), values);
    if (m_fetchOnDemand)
        FetchAll();
    int pos = FindRow(fields, values, options);
    if (pos < 0)
        return false;
    ScrollToRow(pos);
    return true;
}

Variant TClientDataSet::Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields)
{
    CheckActive();
    std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<Variant> values;
    ParseKeyValues(keyValues, fields.size(), values);
    int pos = FindRow(fields, values, {});
    if (pos < 0)
        return Null();
    std::vector<Variant> out = ValuesAtRow(pos, GetFieldList(resultFields));
    if (out.size() == 1)
        return out[0];
    return VarArrayOf(std::span<const Variant>(out));
}

// ---------------------------------------------------------------------------
// Bookmarks

TBookmark TClientDataSet::GetBookmark() const
{
    int id = CurrentRowId();
    if (id < 0 || (m_hasBuffer && m_inserting))
        return {};
    return {id, Store()->Id};
}

bool TClientDataSet::BookmarkValid(const TBookmark& b) const
{
    if (!b.Assigned() || !Store() || b.Store != Store()->Id)
        return false;
    EnsureView();
    return std::find(m_view.begin(), m_view.end(), static_cast<int>(b.Row)) != m_view.end();
}

void TClientDataSet::GotoBookmark(const TBookmark& b)
{
    CheckBrowseMode();
    if (!BookmarkValid(b))
        DatabaseError("Record not found", this);
    auto it = std::find(m_view.begin(), m_view.end(), static_cast<int>(b.Row));
    ScrollToRow(static_cast<int>(it - m_view.begin()));
}

int TClientDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const
{
    // A nil bookmark on either side compares equal to anything.
    if (!a.Assigned() || !b.Assigned())
        return 0;
    EnsureView();
    auto pa = std::find(m_view.begin(), m_view.end(), static_cast<int>(a.Row));
    auto pb = std::find(m_view.begin(), m_view.end(), static_cast<int>(b.Row));
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Provider

void TClientDataSet::SetRemoteServer(TCustomRemoteServer* v)
{
    if (m_remoteServer == v)
        return;
    if (m_remoteServer)
        m_remoteServer->RemoveFreeNotification(this);
    m_remoteServer = v;
    if (v)
        v->FreeNotification(this);
}

void TClientDataSet::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation == opRemove && component == m_remoteServer)
        m_remoteServer = nullptr;
}

std::shared_ptr<IAppServer> TClientDataSet::AppServer() const
{
    if (m_appServer)
        return m_appServer;
    if (m_remoteServer)
        return m_remoteServer->GetServer();
    return nullptr;
}

AnsiString TClientDataSet::CommandTextAnsi() const { return WideToAnsi(m_commandText); }
void TClientDataSet::SetCommandTextAnsi(const AnsiString& v) { m_commandText = AnsiToWide(v); }


// Asks the provider for the next packet; with grReset the rows start over.
int TClientDataSet::FetchPacket(int options)
{
    auto server = RequireServer(this);
    int recsOut = 0;
    Variant params = m_params->ToVariant();
    Variant ownerData;
    Variant packet = server->AS_GetRecords(m_providerName, m_packetRecords, recsOut, options, m_commandText, params,
                                           ownerData);
    if (VarIsArray(params))
        m_params->FromVariant(params);
    auto incoming = DecodeStore(std::move(packet), pkData);
    // A provider whose rows do not all fit one packet sends fewer and says
    // in the owner data that more follow.
    const bool more = ownerData.VarType() == varBoolean && ownerData.AsBoolean();
    m_allFetched = m_packetRecords <= 0 || (recsOut < m_packetRecords && !more);
    if (m_packetRecords == 0)
        m_allFetched = false;
    int count = static_cast<int>(incoming->Rows.size());
    TRowStore* s = Store();
    if ((options & grReset) || !s) {
        if (m_holder)
            m_holder->Store = std::move(incoming);
        else
            SetStore(std::move(incoming));
        m_viewStore = nullptr;
        m_browsed = {};
        return count;
    }
    if (incoming->Layout->Columns.size() != s->Layout->Columns.size())
        DatabaseError("The provider's packet does not match the data set's fields", this);
    int base = static_cast<int>(s->Rows.size());
    for (TRow& row : incoming->Rows)
        s->Rows.push_back(std::move(row));
    for (int id : incoming->Order)
        s->Order.push_back(base + id);
    for (auto& a : incoming->Arenas)
        s->Arenas.push_back(a);
    s->Touch();
    return count;
}

int TClientDataSet::GetNextPacket()
{
    if (m_allFetched || m_dataSetField || m_providerName.IsEmpty() || !AppServer())
        return 0;
    CheckActive();
    if (m_packetRecords == 0) {
        // Columns only so far: the rows come in one go.
        TRestore<int> all(m_packetRecords, -1);
        int n = FetchPacket(0);
        m_allFetched = true;
        Resync();
        return n;
    }
    int n = FetchPacket(0);
    EnsureView();
    // Rows after the last one: the cursor is no longer at the end, so the
    // next move reaches them (a move at the end that fetched them in its
    // BeforeScroll goes on to the first of them).
    if (n > 0)
        SetBofEof(Bof(), false);
    DataEvent(deDataSetChange);
    return n;
}

void TClientDataSet::FetchAll()
{
    while (!m_allFetched && GetNextPacket() > 0) {
    }
}

void TClientDataSet::FetchParams()
{
    auto server = RequireServer(this);
    Variant ownerData;
    m_params->FromVariant(server->AS_GetParams(m_providerName, ownerData));
}

Variant TClientDataSet::DataRequest(const Variant& data) { return RequireServer(this)->AS_DataRequest(m_providerName, data); }

void TClientDataSet::Execute()
{
    auto server = RequireServer(this);
    Variant params = m_params->ToVariant();
    Variant ownerData;
    server->AS_Execute(m_providerName, m_commandText, params, ownerData);
    if (VarIsArray(params))
        m_params->FromVariant(params);
}

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    CheckActive();
    if (m_dataSetField) {
        if (auto* master = dynamic_cast<TClientDataSet*>(m_dataSetField->DataSet()))
            return master->ApplyUpdates(maxErrors);
    }
    // Pending nested rows first: posting them may put this row into edit.
    for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
        if (nested->Active())
            nested->CheckBrowseMode();
    CheckBrowseMode();
    if (!Store())
        return 0;
    // The delta holds a row for every change, and none without one: one walk
    // over a large document's rows finds them and writes them.
    std::vector<TDeltaRef> refs;
    Variant delta = EncodeStore(*Store(), pkDelta, &refs, 0, -1);
    if (refs.empty())
        return 0;
    auto server = RequireServer(this);
    int errorCount = 0;
    Variant ownerData;
    Variant result = server->AS_ApplyUpdates(m_providerName, delta, maxErrors, errorCount, ownerData);
    return Reconcile(result, refs);
}

namespace {

void MergeEntry(TRow& row)
{
    row.Status = usUnmodified;
    row.Orig = {};
    row.Seq = 0;
}

// Takes every change of the delta as applied except the refused rows.
void MergeApplied(const std::vector<TDeltaRef>& refs, const std::vector<bool>& refused)
{
    for (std::size_t i = 0; i < refs.size(); ++i) {
        if (refused[i])
            continue;
        refs[i].Store->SaveForUndo(refs[i].Row);
        TRow& row = refs[i].Store->Rows[static_cast<std::size_t>(refs[i].Row)];
        // The row's values stay as they are: nothing a view holds changes.
        MergeEntry(row);
    }
}

TUpdateKind KindOf(const TRow& row)
{
    return row.Status == usInserted ? ukInsert : row.Status == usDeleted ? ukDelete : ukModify;
}

} // namespace

int TClientDataSet::Reconcile(const Variant& result, std::vector<TDeltaRef>& refs)
{
    TApplyResult applied;
    if (!result.IsNull() && !result.IsEmpty())
        applied = DecodeApplyResult(result);
    std::vector<bool> refused(refs.size(), false);
    for (const TPacketError& e : applied.Errors) {
        if (static_cast<std::size_t>(e.Row) >= refs.size())
            DatabaseError("The provider named a row the delta does not have", this);
        refused[static_cast<std::size_t>(e.Row)] = true;
    }
    if (applied.Committed)
        MergeApplied(refs, refused);
    bool aborted = false;
    for (const TPacketError& e : applied.Errors) {
        if (aborted)
            break;
        const TDeltaRef& ref = refs[static_cast<std::size_t>(e.Row)];
        TRow* row = &ref.Store->Rows[static_cast<std::size_t>(ref.Row)];
        TUpdateKind kind = KindOf(*row);
        // Show the handler the refused row when this cursor can reach it.
        if (ref.Store == Store()) {
            EnsureView();
            auto it = std::find(m_view.begin(), m_view.end(), ref.Row);
            if (it != m_view.end()) {
                MoveToRow(static_cast<int>(it - m_view.begin()));
                CalculateFields();
                NotifyNested();
            }
        }
        EReconcileError error(e.Message, e.ErrorCode, e.PreviousError, e.Context);
        TReconcileAction action = raSkip;
        DoReconcileError(error, kind, action);
        ref.Store->SaveForUndo(ref.Row);
        row = &ref.Store->Rows[static_cast<std::size_t>(ref.Row)];
        switch (action) {
        case raSkip:
        case raCorrect: break;
        case raAbort: aborted = true; break;
        case raMerge: MergeEntry(*row); break;
        case raRefresh:
            if (!e.CurValues.empty() && row->Status != usInserted) {
                row->Cur = MakeRecord(*ref.Store->Layout, e.CurValues);
                row->Gone = false;
                MergeEntry(*row);
                break;
            }
            [[fallthrough]];
        case raCancel:
            if (row->Status == usInserted)
                row->Gone = true;
            else if (row->Status != usUnmodified) {
                row->Cur = row->Orig;
                row->Gone = false;
            }
            MergeEntry(*row);
            break;
        }
        ref.Store->Touch();
    }
    EnsureView();
    CalculateFields();
    Resync();
    NotifyNested();
    return static_cast<int>(applied.Errors.size());
}

// ---------------------------------------------------------------------------
// The connection seam

void TCustomRemoteServer::Create(TComponent* owner) { inherited::Create(owner); }

void TCustomRemoteServer::Destroy()
{
    try {
        SetConnected(false);
    } catch (...) {
    }
    inherited::Destroy();
}

void TCustomRemoteServer::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TCustomRemoteServer>();
    p.Boolean("Connected", &TCustomRemoteServer::Connected, &TCustomRemoteServer::SetConnected);
    p.Event("AfterConnect", &TCustomRemoteServer::AfterConnect);
    p.Event("AfterDisconnect", &TCustomRemoteServer::AfterDisconnect);
    p.Event("BeforeConnect", &TCustomRemoteServer::BeforeConnect);
    p.Event("BeforeDisconnect", &TCustomRemoteServer::BeforeDisconnect);
}

void TCustomRemoteServer::SetConnected(bool v)
{
    if (v == m_connected)
        return;
    if (v) {
        if (BeforeConnect)
            BeforeConnect(this);
        DoConnect();
        m_connected = true;
        if (AfterConnect)
            AfterConnect(this);
    } else {
        if (BeforeDisconnect)
            BeforeDisconnect(this);
        DoDisconnect();
        m_server.reset();
        m_appServer = Variant();
        m_connected = false;
        if (AfterDisconnect)
            AfterDisconnect(this);
    }
}

std::shared_ptr<IAppServer> TCustomRemoteServer::GetServer()
{
    SetConnected(true);
    if (!m_server)
        DatabaseError("Cannot connect to the application server", this);
    return m_server;
}
