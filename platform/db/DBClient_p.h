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

// True while the record m_browsed took is still the browsed row's: no
// change to any rows, store or view settings since (the epoch), the same
// place, browsing its own row.
inline bool TClientDataSet::BrowsedRecordHolds() const
{
    const TBrowsedRecord& b = m_browsed;
    return b.Epoch == detail::CursorEpoch.load(std::memory_order_relaxed) && b.Pos == m_pos && m_state == dsBrowse &&
           m_recordOverride == 0 && (m_indexName.IsEmpty() || b.IndexDefs == m_indexDefs->Version());
}

inline bool TClientDataSet::BrowsedRecordAtHand(TBrowsedReadKey) const
{
    return BrowsedRecordHolds() || TakeBrowsedRecord();
}
