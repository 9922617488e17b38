#pragma once
// Small helpers shared by the data-set sources. Private to platform/db.

#include "platform/db/DB.h"

#include <vector>

namespace detail {

inline bool IsEditState(TDataSetState s) { return s == dsEdit || s == dsInsert; }

// The names of a ";"-separated list, blanks around each trimmed, empty
// items left out.
std::vector<AnsiString> SplitFieldNames(const AnsiString& names);

} // namespace detail
