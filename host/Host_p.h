#pragma once
// Private to host/: the host's registry key, read by the configuration
// readers and by both alert logs, and the one way a log line reaches a file.

#include "platform/rtl/AnsiString.h"

namespace detail {

// Under HKEY_LOCAL_MACHINE, always opened read-only.
inline constexpr const char* HostRegistryKey = "Software\\QVZ\\Halvern";

// The text values of the host key that this module reads.
struct THostKeyValues {
    AnsiString ClientPath;
    AnsiString ServerPath;
    AnsiString ProfileType;
};

// False when the key cannot be opened (a registry that cannot be read counts
// as one without the key); a missing value reads as ''.
bool ReadHostKey(THostKeyValues& values);

// Appends the line and a line break to <root>\Log\<fileName>, creating the
// Log folder first when it is missing; each line opens and closes the file.
// False when the line could not be written; never raises.
bool AppendLogLine(const AnsiString& root, const AnsiString& fileName, const AnsiString& line);

} // namespace detail
