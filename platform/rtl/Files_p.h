#pragma once
// Private to platform/rtl: writing a whole file so that a crash never leaves
// it half written.

#include <filesystem>
#include <string_view>

namespace detail {
// Writes the bytes to a new file beside `local`, flushes it to the disk and
// renames it over `local`: readers see either the old or the new content.
// The file keeps its permissions. False when the folder is missing or any
// step fails (the old file is then untouched).
bool WriteFileAtomically(const std::filesystem::path& local, std::string_view bytes);
} // namespace detail
