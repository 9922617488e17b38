// The library's start block: what runs when the host loads the module,
// before it can call GetController.

#include "inspection/KWAT27CF.h"

#include "host/DLLMTCtrller.h"

namespace {

[[gnu::constructor]] void LoadKWAT27C()
{
    InitializeDLLMTCtrller();
    frmRadicalClass = TfrmKWAT27::StaticClass();
}

} // namespace
