/*
 * Checks the order of a module's creation and destruction events and what a throwing handler
 * leaves behind. The module and its part append to the shared Trace(), so the place of a step can
 * be compared as one string, which is cleared between construction and Free(). The failure flags
 * are static and must be back to false before another test builds a module.
 */
#include "platform/ui/core/DataModule.h"

#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

using namespace testdoubles;

namespace {

// A part of the module that traces when it goes.
class TTracedPart : public TComponent {
    KW_CLASS(TTracedPart, TComponent)
public:
    void Destroy() override
    {
        Trace() += "free part;";
        inherited::Destroy();
    }
};

// A module whose Create builds a part and binds its own handlers, as a
// module's layout does.
class TdmOrders : public TDataModule {
    KW_CLASS(TdmOrders, TDataModule)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        Part = New<TTracedPart>(this);
        Trace() += "create;";
        OnCreate = MakeEvent(this, &TdmOrders::DataModuleCreate);
        OnDestroy = MakeEvent(this, &TdmOrders::DataModuleDestroy);
    }
    void DataModuleCreate(TObject* sender)
    {
        // Proves two things at once: Part is already built and the sender is the module itself;
        // otherwise the trace lacks "with part".
        Trace() += std::string("OnCreate") + (Part && sender == this ? " with part;" : ";");
        if (FailCreate)
            throw EDatabaseError("no connection");
    }
    void DataModuleDestroy(TObject*)
    {
        // Asks the owner's list and not only the pointer, since Part would still be non-null after
        // the component had gone.
        Trace() += std::string("OnDestroy") + (ComponentCount() == 1 && Components(0) == Part ? " with part;" : ";");
        if (FailDestroy)
            throw EDatabaseError("still busy");
    }

    TTracedPart* Part = nullptr;
    // Static because OnCreate fires inside New, before a test holds a pointer through which it
    // could set a member.
    static inline bool FailCreate = false;
    static inline bool FailDestroy = false;
};

class TDataModuleTest : public UiTest {
protected:
    void TearDown() override
    {
        TdmOrders::FailCreate = false;
        TdmOrders::FailDestroy = false;
        Application->SetTitle("");
        UiTest::TearDown();
    }
};

TEST_F(TDataModuleTest, OnCreateFollowsTheCreateChainAndOnDestroyComesBeforeThePartsGo)
{
    auto* dm = New<TdmOrders>(nullptr);
    EXPECT_EQ(Trace(), "create;OnCreate with part;");
    Trace().clear();
    dm->Free();
    EXPECT_EQ(Trace(), "OnDestroy with part;free part;");
}

TEST_F(TDataModuleTest, AFailingHandlerIsReportedAndTheModuleLivesOnOrGoesWhole)
{
    TdmOrders::FailCreate = true;
    TdmOrders::FailDestroy = true;
    Application->SetTitle("KWAT27");
    // The answer has to be scripted before New, because the box appears during construction.
    ScriptedUser().AnswerMessage(mbOK, "no connection");
    auto* dm = New<TdmOrders>(nullptr);
    ASSERT_NE(dm->Part, nullptr);
    EXPECT_EQ(dm->Part->Owner(), dm);
    ScriptedUser().AnswerMessage(mbOK, "still busy");
    Trace().clear();
    dm->Free();
    EXPECT_EQ(Trace(), "OnDestroy with part;free part;");
    EXPECT_EQ(ScriptedUser().Trace(),
        "MessageBox mtError \"KWAT27\" \"no connection.\" [mbOK] -> mbOK\n"
        "MessageBox mtError \"KWAT27\" \"still busy.\" [mbOK] -> mbOK\n");
}

TEST_F(TDataModuleTest, TheEventsArePublished)
{
    auto* dm = New<TDataModule>(nullptr);
    for (const char* name : {"OnCreate", "OnDestroy", "Name", "Tag"})
        EXPECT_TRUE(IsPublishedProp(dm, name)) << name;
    dm->Free();
}

} // namespace
