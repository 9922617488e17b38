/*
 * Checks the life of the root data module by itself, with no form and no server connection. A
 * tracing descendant records the order in which creation and destruction handlers run relative to
 * the root's, and the last test looks up the field classes by name. The modules are made without
 * an owner, so each test frees its own.
 */
#include "framework/RadicalCD.h"

#include "platform/db/DB.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

namespace {

// Traces its own creation and destruction after the root's.
class TdmTraced : public TdmRadical {
    KW_CLASS(TdmTraced, TdmRadical)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        // Replaces the bindings the inherited Create made. The event fires only after Create is
        // done, so this handler runs in place of the root's and has to call it itself.
        OnCreate = MakeEvent(this, &TdmTraced::DataModuleCreate);
        OnDestroy = MakeEvent(this, &TdmTraced::DataModuleDestroy);
    }
    void DataModuleCreate(TObject* sender)
    {
        // The root's handler goes first, because it sets the ConnectFlag that the trace reports.
        TdmRadical::DataModuleCreate(sender);
        Trace() += ConnectFlag ? "create, flag set;" : "create;";
    }
    void DataModuleDestroy(TObject* sender)
    {
        // Traced before the root's handler runs, while the module's MIDAS component can still be
        // found.
        Trace() += FindComponent("MIDAS") ? "destroy with MIDAS;" : "destroy;";
        TdmRadical::DataModuleDestroy(sender);
    }
    static std::string& Trace()
    {
        // One string serves all instances and outlives them, so it can be read after Free; the
        // test clears it first.
        static std::string trace;
        return trace;
    }
};

TEST(TdmRadical, IsADataModuleWithItsCreationHandlersBound)
{
    auto* dm = New<TdmRadical>(nullptr);
    EXPECT_TRUE(dm->InheritsFrom(TDataModule::StaticClass()));
    EXPECT_TRUE(dm->ConnectFlag) << "DataModuleCreate ran as the module's OnCreate";
    EXPECT_TRUE(dm->OnCreate == MakeEvent(dm, &TdmRadical::DataModuleCreate));
    EXPECT_TRUE(dm->OnDestroy == MakeEvent(dm, &TdmRadical::DataModuleDestroy));
    // Reads the event by its name through the type information, which shows that it is a published
    // property.
    EXPECT_TRUE(GetMethodProp(dm, "OnCreate") == dm->OnCreate.Method());
    dm->Free();
}

TEST(TdmRadical, ADescendantsHandlersRunOnceTheModuleIsWhole)
{
    TdmTraced::Trace().clear();
    auto* dm = New<TdmTraced>(nullptr);
    dm->Free();
    EXPECT_EQ(TdmTraced::Trace(), "create, flag set;destroy with MIDAS;");
}

TEST(TdmRadical, TheFieldClassesAreRegisteredForStreamingWhileTheLibraryIsLoaded)
{
    const std::pair<const char*, TClass> classes[] = {
        {"TADTField", TADTField::StaticClass()}, {"TAggregateField", TAggregateField::StaticClass()},
        {"TArrayField", TArrayField::StaticClass()}, {"TAutoIncField", TAutoIncField::StaticClass()},
        {"TBCDField", TBCDField::StaticClass()}, {"TBinaryField", TBinaryField::StaticClass()},
        {"TBlobField", TBlobField::StaticClass()}, {"TBooleanField", TBooleanField::StaticClass()},
        {"TBytesField", TBytesField::StaticClass()}, {"TCurrencyField", TCurrencyField::StaticClass()},
        {"TDateField", TDateField::StaticClass()}, {"TDataSetField", TDataSetField::StaticClass()},
        {"TDateTimeField", TDateTimeField::StaticClass()}, {"TFloatField", TFloatField::StaticClass()},
        {"TGraphicField", TGraphicField::StaticClass()}, {"TIntegerField", TIntegerField::StaticClass()},
        {"TLargeintField", TLargeintField::StaticClass()}, {"TMemoField", TMemoField::StaticClass()},
        {"TNumericField", TNumericField::StaticClass()}, {"TObjectField", TObjectField::StaticClass()},
        {"TReferenceField", TReferenceField::StaticClass()}, {"TSmallintField", TSmallintField::StaticClass()},
        {"TStringField", TStringField::StaticClass()}, {"TTimeField", TTimeField::StaticClass()},
        {"TVarBytesField", TVarBytesField::StaticClass()}, {"TWordField", TWordField::StaticClass()},
    };
    for (const auto& [name, cls] : classes) {
        SCOPED_TRACE(name);
        // Streaming finds a stored component's class by its name, so a class missing here could
        // not be read back from a stream.
        EXPECT_EQ(GetClass(name), cls);
    }
}

} // namespace
