#include "platform/rtl/ScopeGuards.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TUpdatable {
    std::string trace;
    bool throwOnEnd = false;
    void BeginUpdate() { trace += "begin;"; }
    void EndUpdate()
    {
        trace += "end;";
        if (throwOnEnd)
            throw Exception("end failed");
    }
    void DisableControls() { trace += "disable;"; }
    void EnableControls() { trace += "enable;"; }
};

TEST(ScopeGuards, UndoRunsOnNormalExitAndOnException)
{
    TUpdatable t;
    {
        TUpdateGuard update(t);
        TControlsDisabled quiet(t);
    }
    EXPECT_THROW(
        {
            TUpdateGuard update(t);
            TControlsDisabled quiet(t);
            throw Exception("work failed");
        },
        Exception);
    EXPECT_EQ(t.trace, "begin;disable;enable;end;begin;disable;enable;end;");
}

TEST(ScopeGuards, RestorePutsTheOldValueBackAfterAThrow)
{
    bool busy = false;
    try {
        TRestore guard(busy, true);
        EXPECT_TRUE(busy);
        throw Exception("x");
    } catch (const Exception&) {
    }
    EXPECT_FALSE(busy);
}

TEST(ScopeGuards, AFailingUndoPassesOnOnlyWhenNothingElseIsInFlight)
{
    TUpdatable t;
    t.throwOnEnd = true;
    try {
        TUpdateGuard update(t);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "end failed");
    }
    try {
        TUpdateGuard update(t);
        throw Exception("work failed");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "work failed");
    }
}

TEST(ScopeGuards, ScopeExitCanBeDismissed)
{
    std::string trace;
    {
        TScopeExit undo([&] { trace += "undone;"; });
        undo.Dismiss();
    }
    {
        TScopeExit undo([&] { trace += "undone;"; });
    }
    EXPECT_EQ(trace, "undone;");
}

TEST(ScopeGuards, OwnedObjectsEndThroughFree)
{
    TOwned<TStringList> list = MakeOwned<TStringList>();
    list->Add("a");
    EXPECT_EQ(list->Count(), 1);
    list.reset();   // a leak or a plain delete would show under the sanitizers
    EXPECT_EQ(list.get(), nullptr);
}

}
