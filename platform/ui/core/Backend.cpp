/*
 * Hands out one registered display back end, or a static do-nothing one while the pointer is null.
 */
#include "platform/ui/core/Backend.h"

namespace {

TWindowBackend& HeadlessBackend()
{
    static TWindowBackend none;
    return none;
}

TWindowBackend* g_backend = nullptr;

} // namespace

TWindowBackend& WindowBackend()
{
    return g_backend ? *g_backend : HeadlessBackend();
}

void SetWindowBackend(TWindowBackend* backend)
{
    g_backend = backend;
}
