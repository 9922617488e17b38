#include "platform/ui/core/DataModule.h"

#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Forms.h"

namespace {

// Runs a creation or destruction handler: a failure is reported, not raised,
// so a module whose handler fails is still made (or still freed) whole.
void RunReported(TDataModule* module, const TNotifyEvent& handler)
{
    if (!handler)
        return;
    try {
        handler(module);
    } catch (...) {
        Application->HandleException(module);
    }
}

} // namespace

void TDataModule::AfterConstruction()
{
    inherited::AfterConstruction();
    DoCreate();
}

void TDataModule::BeforeDestruction()
{
    inherited::BeforeDestruction();
    DoDestroy();
}

void TDataModule::DoCreate()
{
    RunReported(this, OnCreate);
}

void TDataModule::DoDestroy()
{
    RunReported(this, OnDestroy);
}

void TDataModule::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TDataModule>()
        .Event("OnCreate", &TDataModule::OnCreate)
        .Event("OnDestroy", &TDataModule::OnDestroy);
}
