#include "platform/rtl/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace detail {

void AssertFailed(const char* condition, const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", file, line, what, condition);
    std::fflush(stderr);
    std::abort();
}

}
