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
