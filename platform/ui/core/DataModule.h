#pragma once
// TDataModule: a container of non-visual components (connections, data
// sets, data sources) that a form or program shares, with events for its
// creation and destruction.
//
//   class TdmOrders : public TDataModule { ... };   // its Create builds the components
//   auto* dm = New<TdmOrders>(form);                // OnCreate runs when Create is done
//   dm->Free();                                     // OnDestroy runs first
//
// OnCreate runs once the whole Create chain is done, so every component of
// the module exists; OnDestroy runs as destruction begins, while they all
// still do. What either handler raises goes to Application->HandleException
// and the module lives on (or goes on being freed), as with a form.

#include "platform/rtl/Classes.h"

class TDataModule : public TComponent {
    KW_CLASS(TDataModule, TComponent)
public:
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // Events
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    virtual void DoCreate();
    virtual void DoDestroy();
};
