// The client data set's cursor: moving it, its record number, bookmarks,
// and a nested data set following its master's row.

#include "platform/db/DBClient.h"

#include "platform/db/DBClient_p.h"
#include "platform/db/DBUtils_p.h"
#include "platform/rtl/Assert.h"

#include <algorithm>

using namespace detail;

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
    PlaceCursor(pos, pos >= 0 ? m_view[static_cast<std::size_t>(pos)] : -1);
}

int TClientDataSet::InternalMoveBy(int distance)
{
    if (!ViewIsCurrent(Store()))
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
    // The row moved to is most often read next (a scan): its record is taken
    // now, while the view's checks are at hand, rather than by a field's
    // first read.
    if (moved != 0)
        TakeBrowsedRecord();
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

void TClientDataSet::DoParentScroll()
{
    auto* master = dynamic_cast<TClientDataSet*>(m_dataSetField ? m_dataSetField->DataSet() : nullptr);
    if (!master || !m_holder)
        return;
    // The master's browse-mode check posted a pending row before it moved;
    // one still pending here belongs to a row that is gone.
    if (IsEditState(m_state) || m_state == dsSetKey)
        Cancel();
    auto store = MasterNestedStore(*master);
    if (store.get() != m_holder->Store.get()) {
        // Clones of this data set share the holder: their records go too.
        m_holder->Store = std::move(store);
        NewCursorEpoch();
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

// The rows of the master's current row this data set shows, brought from
// the provider first when it left them out and either data set fetches on
// demand.
std::shared_ptr<TRowStore> TClientDataSet::MasterNestedStore(TClientDataSet& master) const
{
    int ni = master.Layout().Columns[static_cast<std::size_t>(m_dataSetField->StorageIndex)].NestedIndex;
    auto store = master.CurrentNestedStore(ni);
    if (store->LeftOut && (m_fetchOnDemand || master.FetchOnDemand()))
        master.FetchDetails();
    return store;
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
