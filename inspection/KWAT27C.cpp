// The library's start block: what runs when the host loads the module,
// before it can call GetController; and the scripted run's entry.

#include "inspection/KWAT27CF.h"
#include "inspection/KWAT27Walk.h"

#include "host/DLLMTCtrller.h"

#include "platform/ui/core/Controls.h"

#include <cstdint>

namespace {

[[gnu::constructor]] void LoadKWAT27C()
{
    InitializeDLLMTCtrller();
    frmRadicalClass = TfrmKWAT27::StaticClass();
}

} // namespace

// Plays the inspector's walk on the shown program form whose window is
// Handle, calling OnStep after each step with its name and, when it failed,
// what went wrong (else nullptr). Answers 0 when the whole walk went through,
// 1 when a step failed, 2 when Handle is not the inspection form.
extern "C" [[gnu::visibility("default")]] int KWAT27C_PlayInspectorWalk(
    std::uintptr_t Handle, void (*OnStep)(void* Context, const char* Step, const char* Failure), void* Context)
{
    auto* form = dynamic_cast<TfrmKWAT27*>(FindControl(static_cast<HWND>(Handle)));
    if (!form)
        return 2;
    const bool done = PlayInspectorWalk(form, [&](const std::string& step, const std::string& failure) {
        if (OnStep)
            OnStep(Context, step.c_str(), failure.empty() ? nullptr : failure.c_str());
    });
    return done ? 0 : 1;
}
