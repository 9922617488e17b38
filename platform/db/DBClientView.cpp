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

// The settings a view is made under, and the views made under other
// settings than the data set's now (another index, the filter on or off),
// kept while the rows stay as they are: settings put back (a filter
// suspended for a walk over every row, then restored) take their view again
// rather than filtering and sorting every row anew. A kept view follows
// each change of one row as the data set's own view does, and goes with
// any other change of the rows.
struct TClientDataSet::TKeptViews {
    struct TKey {
        std::vector<TIndexKey> Index;
        bool Filtered = false; // a filter expression leaves rows out
        AnsiString Filter;
        TFilterOptions Options;
        std::shared_ptr<const TFilterExpr> Expr;
        // False while an OnFilterRecord handler decides: it may answer
        // otherwise the next time, so what it chose is not kept.
        bool Keepable = false;
        bool SameAs(const TKey& o) const
        {
            return Keepable && o.Keepable && Index == o.Index && Filtered == o.Filtered
                   && (!Filtered || (Filter == o.Filter && Options == o.Options));
        }
        bool Shows(const TRow& row) const
        {
            return !row.Gone && (!Filtered || Expr->Matches(row.Cur, Options.Contains(foCaseInsensitive)));
        }
    };
    struct TView {
        TKey Key;
        std::vector<int> Ids;
        std::vector<const std::uint8_t*> Recs;
        bool HoldsAll = false;
    };
    // The settings of the data set's own view (m_view).
    TKey Current;
    // Each valid for the rows the data set's own view is of (m_viewStore
    // at m_viewVersion); the latest first.
    std::vector<TView> Views;
    static constexpr std::size_t kMost = 2;

    // The settings the data set's view is under now.
    static TKey KeyOf(const TClientDataSet& ds)
    {
        TKey k;
        k.Index = ds.m_indexKeys;
        k.Keepable = !(ds.m_filtered && ds.OnFilterRecord);
        k.Filtered = ds.m_filtered && ds.m_filterExpr != nullptr;
        if (k.Filtered) {
            k.Filter = ds.m_filter;
            k.Options = ds.m_filterOptions;
            k.Expr = ds.m_filterExpr;
        }
        return k;
    }

    void Keep(TView&& view)
    {
        std::erase_if(Views, [&](const TView& v) { return v.Key.SameAs(view.Key); });
        Views.insert(Views.begin(), std::move(view));
        if (Views.size() > kMost)
            Views.resize(kMost);
    }
    TView* Find(const TKey& key)
    {
        for (TView& v : Views)
            if (v.Key.SameAs(key))
                return &v;
        return nullptr;
    }
    // A view of every row not gone, in the given index's order when one is.
    const TView* AllRows(const std::vector<TIndexKey>& index) const
    {
        const TView* any = nullptr;
        for (const TView& v : Views) {
            if (!v.HoldsAll || v.Recs.size() != v.Ids.size())
                continue;
            if (v.Key.Index == index)
                return &v;
            if (!any)
                any = &v;
        }
        return any;
    }

    // The row the latest change touched, where each view puts it: its
    // place in the default order, for ties, worked out once and only when
    // a tie needs it.
    struct TTouched {
        const TRowStore& S;
        int Id;
        std::vector<int> Rank;
        int RankOf(int id)
        {
            if (Rank.empty()) {
                Rank.assign(S.Rows.size(), -1);
                for (std::size_t i = 0; i < S.Order.size(); ++i)
                    Rank[static_cast<std::size_t>(S.Order[i])] = static_cast<int>(i);
            }
            return Rank[static_cast<std::size_t>(id)];
        }
    };
    // Takes the touched row out of the view and, when it shows there, in
    // again where the index and the default order put it: the rest of the
    // view stays as it was, so that a post among many rows does not filter
    // and sort them all. False when the view must be made anew.
    static bool TakeTouchedRow(TTouched& t, const std::vector<TIndexKey>& index, bool shows, std::vector<int>& view,
                               std::vector<const std::uint8_t*>& recs, bool& holdsAll)
    {
        const TRowStore& s = t.S;
        const int id = t.Id;
        if (recs.size() != view.size())
            return false;
        const TRow& row = s.Rows[static_cast<std::size_t>(id)];
        if (auto at = std::find(view.begin(), view.end(), id); at != view.end()) {
            recs.erase(recs.begin() + (at - view.begin()));
            view.erase(at);
        }
        if (!shows) {
            if (!row.Gone)
                holdsAll = false;
            return true;
        }
        if (t.RankOf(id) < 0)
            return false;
        auto before = [&](int a, int b) {
            if (const int c = CompareIndexed(s, index, a, b, 0); c != 0)
                return c < 0;
            return t.RankOf(a) < t.RankOf(b);
        };
        const auto at = std::lower_bound(view.begin(), view.end(), id, before);
        recs.insert(recs.begin() + (at - view.begin()), row.Cur.Data);
        view.insert(at, id);
        return true;
    }

    // The two rows by the index fields from the given one on.
    static int CompareIndexed(const TRowStore& s, const std::vector<TIndexKey>& index, int a, int b,
                              std::size_t fromKey)
    {
        const TLayout& l = *s.Layout;
        const int cols = static_cast<int>(l.Columns.size());
        const TRow& ra = s.Rows[static_cast<std::size_t>(a)];
        const TRow& rb = s.Rows[static_cast<std::size_t>(b)];
        for (std::size_t i = fromKey; i < index.size(); ++i) {
            const TIndexKey& k = index[i];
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
};

TClientDataSet::TKeptViews& TClientDataSet::KeptViews() const
{
    if (!m_kept)
        m_kept = std::make_shared<TKeptViews>();
    return *m_kept;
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
        if (m_kept)
            m_kept->Views.clear();
        PlaceCursor(-1, -1);
        return;
    }
    if (m_indexDefsVersion != m_indexDefs->Version() && !m_indexName.IsEmpty()) {
        const_cast<TClientDataSet*>(this)->BuildIndexKeys();
    }
    if (s == m_viewStore && s->Version == m_viewVersion && m_viewSettings == m_settingsVersion)
        return;
    TKeptViews& kept = KeptViews();
    const bool sameStore = s == m_viewStore;
    const bool sameSettings = m_viewSettings == m_settingsVersion;
    // Fresh: the view (made under kept.Current) is of the rows as they are.
    bool fresh = sameStore && s->Version == m_viewVersion;
    if (sameStore && s->Version == m_viewVersion + 1 && s->TouchedAt == s->Version && s->TouchedRow >= 0
        && static_cast<std::size_t>(s->TouchedRow) < s->Rows.size()) {
        TKeptViews::TTouched touched{*s, s->TouchedRow, {}};
        const TRow& row = s->Rows[static_cast<std::size_t>(touched.Id)];
        // Under the settings it was made with: those of now, unless they
        // changed since (then only a view the settings describe follows).
        if (sameSettings || kept.Current.Keepable)
            fresh = TKeptViews::TakeTouchedRow(touched, sameSettings ? m_indexKeys : kept.Current.Index,
                                               sameSettings ? !row.Gone && PassesFilter(touched.Id)
                                                            : kept.Current.Shows(row),
                                               m_view, m_viewRecs, m_viewHoldsAll);
        if (fresh) {
            m_viewVersion = s->Version;
            std::erase_if(kept.Views, [&](TKeptViews::TView& v) {
                return !TKeptViews::TakeTouchedRow(touched, v.Key.Index, v.Key.Shows(row), v.Ids, v.Recs,
                                                   v.HoldsAll);
            });
        }
    }
    if (!fresh)
        kept.Views.clear();
    if (fresh && sameSettings) {
        PlaceCursorInView(true);
        return;
    }
    // The settings changed: the view made under the others is kept for
    // when they come back.
    if (fresh && kept.Current.Keepable)
        kept.Keep({std::move(kept.Current), std::move(m_view), std::move(m_viewRecs), m_viewHoldsAll});
    kept.Current = TKeptViews::KeyOf(*this);
    m_viewStore = s;
    m_viewVersion = s->Version;
    m_viewSettings = m_settingsVersion;
    NewCursorEpoch();
    if (TKeptViews::TView* v = kept.Find(kept.Current)) {
        m_view = std::move(v->Ids);
        m_viewRecs = std::move(v->Recs);
        m_viewHoldsAll = v->HoldsAll;
        kept.Views.erase(kept.Views.begin() + (v - kept.Views.data()));
        PlaceCursorInView(sameStore);
        return;
    }
    // Made anew. A kept view of every row fills the columns a filter reads
    // without a pass over the row table; one in the same index's order is
    // the order to filter, so that nothing needs sorting.
    const TKeptViews::TView* all = kept.AllRows(m_indexKeys);
    const bool ordered = all && all->Key.Index == m_indexKeys;
    const std::vector<int>& from = ordered ? all->Ids : s->Order;
    bool recsMade = false;
    m_view.clear();
    m_viewRecs.clear();
    if (m_filtered && m_filterExpr && !OnFilterRecord) {
        const TRowStore::TLiveRows rows{all ? all->Ids : std::span<const int>{},
                                        all ? all->Recs : std::span<const std::uint8_t* const>{}};
        m_view.reserve(from.size());
        m_filterExpr->Select(*s, from, m_filterOptions.Contains(foCaseInsensitive), m_view, all ? &rows : nullptr);
        m_viewHoldsAll = m_view.size() == from.size();
        // The rows kept are in the order of the view of every row they were
        // picked from, whose records are at hand: no look in the row table.
        if (ordered)
            recsMade = RecordsAlong(all->Ids, all->Recs);
    } else if (ordered && !(m_filtered && OnFilterRecord)) {
        m_view = all->Ids;
        m_viewRecs = all->Recs;
        m_viewHoldsAll = true;
        recsMade = true;
    } else {
        m_view.reserve(from.size());
        // Unless a sort follows, each row's record is taken as it is kept.
        recsMade = ordered || m_indexKeys.empty();
        if (recsMade)
            m_viewRecs.reserve(from.size());
        std::size_t live = 0;
        for (int id : from) {
            if (s->Rows[static_cast<std::size_t>(id)].Gone)
                continue;
            ++live;
            if (PassesFilter(id)) {
                m_view.push_back(id);
                if (recsMade)
                    m_viewRecs.push_back(s->Rows[static_cast<std::size_t>(id)].Cur.Data);
            }
        }
        m_viewHoldsAll = m_view.size() == live;
    }
    if (!ordered && !m_indexKeys.empty())
        SortView(*s);
    if (!recsMade) {
        m_viewRecs.resize(m_view.size());
        for (std::size_t i = 0; i < m_view.size(); ++i)
            m_viewRecs[i] = s->Rows[static_cast<std::size_t>(m_view[i])].Cur.Data;
    }
    PlaceCursorInView(sameStore);
}

// Fills the records of the view from a view of more rows in the same order
// (ids and their records), which holds every row of this one; false, with
// none filled, when a row of the view is not there.
bool TClientDataSet::RecordsAlong(std::span<const int> ids, std::span<const std::uint8_t* const> recs) const
{
    m_viewRecs.resize(m_view.size());
    std::size_t j = 0;
    for (std::size_t i = 0; i < m_view.size(); ++i, ++j) {
        while (j < ids.size() && ids[j] != m_view[i])
            ++j;
        if (j == ids.size()) {
            m_viewRecs.clear();
            return false;
        }
        m_viewRecs[i] = recs[j];
    }
    return true;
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
    return TKeptViews::CompareIndexed(s, m_indexKeys, a, b, fromKey);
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
    TKeptViews& kept = KeptViews();
    kept.Views.clear();
    kept.Current = TKeptViews::KeyOf(*this);
    m_viewStore = s;
    m_viewVersion = s->Version;
    m_viewSettings = m_settingsVersion;
}

int TClientDataSet::CurrentRowId() const
{
    EnsureView();
    return m_pos >= 0 ? m_view[static_cast<std::size_t>(m_pos)] : -1;
}
