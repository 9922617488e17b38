// The library's start block: what runs when the host loads the module,
// before it can call GetController.

#include "host/DLLMTCtrller.h"

namespace {

[[gnu::constructor]] void LoadKWAT27C()
{
    InitializeDLLMTCtrller();
    // FIXME: set frmRadicalClass to the inspection form once it exists;
    // until then Open answers the internal error for the missing form class.
}

} // namespace
