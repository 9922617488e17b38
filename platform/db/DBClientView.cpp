// The client data set's view: which rows it shows, in which order, kept
// up to date with the rows, the index and the filter.

#include "platform/db/DBClient.h"

#include "platform/db/DBClient_p.h"
#include "platform/db/FilterExpr_p.h"
#include "platform/rtl/ScopeGuards.h"

#include <algorithm>

using namespace detail;

// ---------------------------------------------------------------------------
// The view

void TClientDataSet::ViewSettingsChanged()
{
    ++m_settingsVersion;
    NewCursorEpoch();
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
        detail::TBrowseRestore<TDataSetState> state(self->m_state, dsFilter);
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
        PlaceCursor(-1, -1);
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
    // Only the settings changed since a view of every row: its records
    // fill the columns a filter reads, without a pass over the row table.
    const bool allAtHand =
        sameStore && s->Version == m_viewVersion && m_viewHoldsAll && m_viewRecs.size() == m_view.size();
    m_viewStore = s;
    m_viewVersion = s->Version;
    m_viewSettings = m_settingsVersion;
    NewCursorEpoch();
    if (m_filtered && m_filterExpr && !OnFilterRecord) {
        std::vector<int> previous;
        std::vector<const std::uint8_t*> previousRecs;
        if (allAtHand) {
            previous.swap(m_view);
            previousRecs.swap(m_viewRecs);
        }
        const TRowStore::TLiveRows rows{previous, previousRecs};
        m_view.clear();
        m_view.reserve(s->Order.size());
        m_filterExpr->Select(*s, s->Order, m_filterOptions.Contains(foCaseInsensitive), m_view,
                             allAtHand ? &rows : nullptr);
        m_viewHoldsAll = false;
    } else {
        m_view.clear();
        m_view.reserve(s->Order.size());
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
    PlaceCursor(found, found >= 0 ? m_view[static_cast<std::size_t>(found)] : -1);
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
