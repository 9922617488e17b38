#pragma once
// Small helpers shared by the data-set sources. Private to platform/db.

#include "platform/db/DB.h"

#include <vector>

namespace detail {

inline bool IsEditState(TDataSetState s) { return s == dsEdit || s == dsInsert; }

// Sets a value for the scope and puts the old one back at its end, also
// when an exception passes.
template<typename T>
class TRestore {
public:
    TRestore(T& ref, T value) : m_ref(ref), m_saved(ref) { ref = value; }
    ~TRestore() { m_ref = m_saved; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& m_ref;
    T m_saved;
};

// The names of a ";"-separated list, blanks around each trimmed, empty
// items left out.
std::vector<AnsiString> SplitFieldNames(const AnsiString& names);

} // namespace detail
