#pragma once
// Private to platform/rtl: filling a string list from the units that answer
// with lists of names (INI sections, registry keys).

#include <string>
#include <vector>

class TStrings;

namespace detail {
// Replaces the list's lines by these, as one change.
void SetLines(TStrings* strings, const std::vector<std::string>& lines);
} // namespace detail
