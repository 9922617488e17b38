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
// change to any rows, store or view settings since (the epoch), no move
// (which let go of it), browsing its own row.
inline bool TClientDataSet::BrowsedRecordHolds() const
{
    const detail::TBrowsedRecord& b = m_browsed;
    return b.Epoch == detail::CursorEpoch.load(std::memory_order_relaxed) && m_state == dsBrowse &&
           m_recordOverride == 0 && (m_indexName.IsEmpty() || b.IndexDefs == m_indexDefs->Version());
}

inline const detail::TBrowsedRecord* TClientDataSet::BrowsedRecordAtHand(TBrowsedReadKey) const
{
    return BrowsedRecordHolds() ? &m_browsed : nullptr;
}

namespace detail {

// One value of the browsed record, as ReadValue reads it: the kinds a scan
// meets read here, inline in the field's read, by one dispatch on the
// column's read slot; blanks and the rarer texts (wide, binary) take
// ReadValue.
[[gnu::always_inline]] inline Variant ReadBrowsedValue(const TBrowsedRecord& b, int col)
{
    const TReadSlot& s = b.Slots[col];
    const std::uint8_t* rec = b.Rec;
    if (!(rec[s.NullByte] & s.NullMask)) {
        const std::uint8_t* p = rec + s.Offset;
        switch (s.How) {
        case TReadSlot::Int32: return LoadAt<std::int32_t>(p);
        case TReadSlot::Float: return LoadAt<double>(p);
        case TReadSlot::Text:
        case TReadSlot::FirstText: {
            std::uint32_t start = s.How == TReadSlot::FirstText ? s.Start : LoadAt<std::uint32_t>(rec + s.Start);
            return std::string_view(reinterpret_cast<const char*>(rec + start), LoadAt<std::uint32_t>(p) - start);
        }
        case TReadSlot::Date: return TDateTime(LoadAt<double>(p));
        case TReadSlot::Money: return Currency::FromRaw(LoadAt<std::int64_t>(p));
        case TReadSlot::Boolean: return *p != 0;
        case TReadSlot::Int16: return LoadAt<std::int16_t>(p);
        case TReadSlot::Word: return static_cast<int>(LoadAt<std::uint16_t>(p));
        case TReadSlot::Int64: return static_cast<long long>(LoadAt<std::int64_t>(p));
        case TReadSlot::Other: break;
        default: __builtin_unreachable(); // every kind is named above
        }
    }
    return ReadValue(*b.Layout, rec, col);
}

} // namespace detail
