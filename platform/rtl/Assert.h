#pragma once
// KW_ASSERT(condition, "what must hold"): an invariant the code relies on.
// In the test build (no NDEBUG) a broken one prints where and what and
// aborts, so the sanitizer run stops at the first broken state instead of
// somewhere after it; the release build leaves the check out.
//
//   KW_ASSERT(m_state == dsBrowse, "a scroll starts from browse state");

#ifdef NDEBUG
#define KW_ASSERT(condition, what) ((void)0)
#else
#define KW_ASSERT(condition, what) \
    ((condition) ? (void)0 : ::detail::AssertFailed(#condition, what, __FILE__, __LINE__))
#endif

namespace detail {
[[noreturn]] void AssertFailed(const char* condition, const char* what, const char* file, int line);
}
