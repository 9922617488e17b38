#pragma once
// The packet codec's fast path between packets and row stores. Private to
// platform/db.

#include "platform/db/Packet.h"
#include "platform/db/RowStore_p.h"

namespace detail {

// A row written into a delta, in the order of the delta's row numbers.
struct TDeltaRef {
    TRowStore* Store = nullptr;
    int Row = -1;
};

// The rows of a packet of the expected kind, pointing into one copy of its
// bytes. Raises EDatabaseError for a malformed packet.
std::shared_ptr<TRowStore> DecodeStore(const Variant& packet, TPacketKind expected);
// The same, taking the packet's bytes over instead of copying them when
// the Variant alone holds them; packet is left Empty.
std::shared_ptr<TRowStore> DecodeStore(Variant&& packet, TPacketKind expected);
std::shared_ptr<const TLayout> DecodeLayout(const Variant& packet);
// A data packet of one row of a store, its nested rows left out: what a
// row request (AS_RowRequest) names the row by.
Variant EncodeRow(const TRowStore& store, int id);
// True when a provider left the nested rows of the row out.
bool LeftOut(const TRow& row);
// A data packet of all rows with their change log (first 0, count -1), or
// of rows [first, first + count) of the live rows without it, or the
// store's delta; refs receives the delta's rows.
Variant EncodeStore(TRowStore& store, TPacketKind kind, std::vector<TDeltaRef>* refs, int first, int count);

} // namespace detail
