// The library's start block: what runs when the host loads the module,
// before it can call GetController.

#include "framework/EmptyDocument.h"

#include "host/DLLMTCtrller.h"

namespace {

[[gnu::constructor]] void LoadKWAT27C()
{
    InitializeDLLMTCtrller();
    // FIXME: the inspection form takes the empty document form's place once
    // it exists.
    frmRadicalClass = TfrmEmptyDocument::StaticClass();
}

} // namespace
