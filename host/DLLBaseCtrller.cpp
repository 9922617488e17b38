#include "host/DLLBaseCtrller.h"

void TDLLBaseController::NotifyOpened()
{
    DoNotify(ntOpened);
}

void TDLLBaseController::FormShowHook(TObject*)
{
    DoNotify(ntShown);
}

void TDLLBaseController::FormHideHook(TObject*)
{
    DoNotify(ntHidden);
}

void TDLLBaseController::FormDestroyHook(TObject*)
{
    DoNotify(ntDestroyed);
}

void TDLLBaseController::FormCloseHook(TObject*, TCloseAction&)
{
    DoNotify(ntClosed);
}

void TDLLBaseController::DoNotify(std::int32_t Code)
{
    if (OnNotify)
        OnNotify(Code, this);
}

void TDLLBaseController::Reserved()
{
}
