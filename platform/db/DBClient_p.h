#pragma once
// What the client data set's sources share. Private to platform/db.

#include "platform/db/DBClient.h"
#include "platform/db/RowStore_p.h"

#include <memory>

namespace detail {
// The rows a data set and its clones look at. A nested data set points it
// at its master row's nested rows whenever the master moves.
struct TDataHolder {
    std::shared_ptr<TRowStore> Store;
};

} // namespace detail

inline bool TClientDataSet::ViewIsCurrent(const detail::TRowStore* s) const
{
    return s && s == m_viewStore && s->Version == m_viewVersion && m_viewSettings == m_settingsVersion &&
           (m_indexName.IsEmpty() || m_indexDefsVersion == m_indexDefs->Version());
}

inline void TClientDataSet::PlaceCursor(int pos, int row) const
{
    m_pos = pos;
    m_curRow = row;
    m_browsed.Epoch = 0;
}

// True while the record m_browsed took is still the browsed row's: no
// change to any rows, store, view settings, state or shown row since (the
// epoch), no move (which lets go of it). It is taken only while browsing
// the data set's own row.
inline bool TClientDataSet::BrowsedRecordHolds() const
{
    return m_browsed.Epoch == detail::CursorEpoch.load(std::memory_order_relaxed);
}


