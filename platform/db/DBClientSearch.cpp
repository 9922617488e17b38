// The client data set's searches: keys on the current index, Locate and
// Lookup.

#include "platform/db/DBClient.h"

#include "platform/db/DBClient_p.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <optional>

using namespace detail;

// ---------------------------------------------------------------------------
// Keys and searching

void TClientDataSet::SetKey()
{
    CheckBrowseMode();
    // Values and assigned flags are cleared together: AssignedKeyCount goes by the flags,
    // SearchKey by the values, and a flag left over would bring a blank field into the next
    // search.
    std::fill(m_key.begin(), m_key.end(), Null());
    std::fill(m_keyAssigned.begin(), m_keyAssigned.end(), false);
    SetState(dsSetKey);
    DataEvent(deDataSetChange);
}

void TClientDataSet::EditKey()
{
    // Unlike SetKey, this leaves the key values and their flags as they were, so the last key can
    // be changed in part and searched again.
    CheckBrowseMode();
    SetState(dsSetKey);
    DataEvent(deDataSetChange);
}

// Binary search on the current index with the first keyCount fields of the
// key buffer; moves there when found (exact) or to the nearest row.
int TClientDataSet::SearchKey(bool exact, int keyCount)
{
    // The key state is left before anything can fail, so a search without an index does not leave
    // the data set in dsSetKey.
    if (m_state == dsSetKey)
        SetState(dsBrowse);
    if (m_indexKeys.empty())
        DatabaseError("No index currently active", this);
    EnsureView();
    // The count is limited after EnsureView, which may have rebuilt the index keys.
    keyCount = std::min(keyCount, static_cast<int>(m_indexKeys.size()));
    const TLayout& l = Layout();
    int cols = ColumnCount();
    std::vector<TKeyValue> keys;
    for (int i = 0; i < keyCount; ++i) {
        const TIndexKey& k = m_indexKeys[static_cast<std::size_t>(i)];
        // Each stored key value is converted once here, not once per row compared. A column past
        // the stored ones gets an empty placeholder, which keeps keys in step with m_indexKeys;
        // compare reads its value from m_key instead.
        keys.push_back(k.Column < cols ? MakeKey(l, k.Column, m_key[static_cast<std::size_t>(k.Column)]) : TKeyValue{});
    }
    auto compare = [&](int rowId) {
        const TRow& row = Store()->Rows[static_cast<std::size_t>(rowId)];
        for (int i = 0; i < keyCount; ++i) {
            const TIndexKey& k = m_indexKeys[static_cast<std::size_t>(i)];
            int c = k.Column < cols ? CompareWithKey(l, row.Cur.Data, k.Column, keys[static_cast<std::size_t>(i)],
                                                     k.CaseInsensitive, false)
                                    : VarCompareValue(ReadStored(row, k.Column), m_key[static_cast<std::size_t>(k.Column)]);
            // The sign is turned so that negative still means the row comes before the key in the
            // view. Descending with key 5, row 8 compares as 1 and gives -1, since 8 stands ahead
            // of 5.
            if (c != 0)
                return k.Descending ? -c : c;
        }
        return 0;
    };
    // This relies on the view being sorted by the same index fields. In a view of 10, 20, 20, 30,
    // key 20 gives position 1, the first of the equal rows. Key 25 gives 3: an exact search fails,
    // a nearest one goes to 30. With keyCount 0 every row compares equal, so the first row is
    // taken.
    auto it = std::partition_point(m_view.begin(), m_view.end(), [&](int id) { return compare(id) < 0; });
    int pos = static_cast<int>(it - m_view.begin());
    bool found = it != m_view.end() && compare(*it) == 0;
    if (exact && !found)
        return -1;
    if (m_view.empty())
        return -1;
    // A key beyond the last row gives the view's size as its position; the nearest row is then the
    // last one. The empty view has been dealt with above, so this cannot become -1.
    pos = std::min(pos, static_cast<int>(m_view.size()) - 1);
    ScrollToRow(pos);
    return pos;
}

namespace {
// Counts up to the last assigned index field, not how many are assigned. With three index fields
// of which the first and third are assigned, the result is 3, and the second takes part with the
// blank value SetKey gave it.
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

// Hands the values to the index fields in order and returns how many were used, which the callers
// pass on as the key count. Values beyond the index fields are ignored; fewer values than fields
// search on the leading fields alone.
int TClientDataSet::SetKeyValues(std::initializer_list<Variant> values)
{
    SetKey();
    int i = 0;
    for (const Variant& v : values) {
        if (i >= IndexFieldCount())
            break;
        IndexFields(i++)->SetValue(v);
    }
    return i;
}

bool TClientDataSet::FindKey(std::initializer_list<Variant> values)
{
    return SearchKey(true, SetKeyValues(values)) >= 0;
}

void TClientDataSet::FindNearest(std::initializer_list<Variant> values)
{
    SearchKey(false, SetKeyValues(values));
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
    // The bounds are taken from the array, so it need not start at 0: bounds 1 to 3 give three
    // values.
    if (static_cast<std::size_t>(hi - lo + 1) != count) {
        // For a single field, an array of any length but one is itself the value, such as a run of
        // bytes. An array of exactly one element is unpacked below instead.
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
    // The record list can be used only while it runs parallel to the view; otherwise each record
    // is looked up through the row table.
    const bool recsAtHand = m_viewRecs.size() == m_view.size();
    const std::size_t n = m_view.size();
    const TColumn& first = l.Columns[static_cast<std::size_t>(columns[0])];
    // One text compared exactly, the common search: the lengths first, and
    // the null flag only of a row whose text matches, so that a row that
    // does not match is read on the lines of its two slots alone, which are
    // asked for a few rows ahead to hide the wait for memory.
    if (recsAtHand && columns.size() == 1 && first.Kind == TSlotKind::Var && first.Type != ftWideString && !partial
        && (!ci || first.Type == ftBytes || first.Type == ftVarBytes) && !keys[0].Null) {
        constexpr std::size_t ahead = 12;
        const int col = columns[0];
        const std::string_view key = keys[0].S;
        for (std::size_t pos = 0; pos < n; ++pos) {
            // The bound keeps the look ahead inside the list, and a row without a record has no
            // slot to ask for.
            if (pos + ahead < n && m_viewRecs[pos + ahead])
                __builtin_prefetch(m_viewRecs[pos + ahead] + first.Offset);
            const std::uint8_t* rec = m_viewRecs[pos];
            // The key is known not to be null here, so a row without a record, or with a null
            // slot, cannot match whatever its bytes are.
            if (rec && ReadBytes(l, rec, col) == key && !IsNullAt(l, rec, col))
                return static_cast<int>(pos);
        }
        return -1;
    }
    for (std::size_t pos = 0; pos < n; ++pos) {
        const std::uint8_t* rec =
            recsAtHand ? m_viewRecs[pos] : s->Rows[static_cast<std::size_t>(m_view[pos])].Cur.Data;
        bool ok = true;
        // The first field that differs ends the row. A row without a record matches only when
        // every key is null.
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
    // How one search field is compared: by its converted key against the cache when it has one,
    // otherwise by the value read or calculated for each row.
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
        // Columns of kind None are held back from the record search, which takes only columns that
        // hold values. One such field, or one not stored at all, sends the whole search to the
        // cache path.
        if (stored(f) && l.Columns[static_cast<std::size_t>(f->StorageIndex)].Kind != TSlotKind::None)
            columns.push_back(f->StorageIndex);
        else
            allStored = false;
    }
    if (allStored && s->SearchRecordsFirst(columns))
        return FindRowInRecords(columns, values, ci, partial);
    // The list is made again because the cache path also takes the stored columns of kind None
    // that were left out above.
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
        // The key is built against the cached column, so CacheColumns has to come first.
        if (stored(f))
            m.Key.emplace(l, f->StorageIndex, *s->Cache.Columns[static_cast<std::size_t>(f->StorageIndex)], values[i],
                          ci, partial);
    }
    // A single stored field is the plain case: one key is tested down the view, without choosing a
    // way to compare for every row.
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
                // The field has to be calculated for this very row, which is costly; a mismatch in
                // an earlier field spares it, as the loop stops there.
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
    // The three guards put the buffer flag, the state and the override back on every way out, an
    // exception from a calculation included. Browse state makes the fields read the row itself
    // rather than an edit or key buffer.
    TRestore<bool> buffer(m_hasBuffer, false);
    detail::TBrowseRestore<TDataSetState> state(m_state, dsBrowse);
    detail::TBrowseRestore<int> painted(m_recordOverride, 0);
    // The override counts rows from 1, so view position 0 is passed as 1.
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
    // Rows not fetched yet could hold the match, so they are brought in before the search and not
    // after it fails.
    if (m_fetchOnDemand)
        FetchAll();
    int pos = FindRow(fields, values, options);
    if (pos < 0)
        return false;
    // The cursor is moved to a row only once a match is known.
    ScrollToRow(pos);
    return true;
}

Variant TClientDataSet::Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields)
{
    CheckActive();
    std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<Variant> values;
    ParseKeyValues(keyValues, fields.size(), values);
    // Empty options mean whole values, with case counting. The result is a position in the view,
    // which ValuesAtRow takes as it is, so the cursor need not move.
    int pos = FindRow(fields, values, {});
    if (pos < 0)
        return Null();
    std::vector<Variant> out = ValuesAtRow(pos, GetFieldList(resultFields));
    // One result field comes back as a plain value, several as an array in the order of
    // resultFields. With one field, Null can mean either that no row matched or that the matching
    // row's field is null.
    if (out.size() == 1)
        return out[0];
    return VarArrayOf(std::span<const Variant>(out));
}
