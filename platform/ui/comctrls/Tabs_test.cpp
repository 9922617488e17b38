/*
 * Runs a strip of three tabs on a shown form and records each OnChange and OnClick in a trace, so
 * that the order of the calls is checked along with the resulting index.
 */
#include "platform/ui/comctrls/Tabs.h"

#include "platform/ui/core/Backend.h"
#include "platform/ui/core/PaintLogTesting_test.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

using testdoubles::Add;
using testdoubles::Trace;

namespace {

using TTabSetTest = testdoubles::UiTest;

TEST_F(TTabSetTest, ClicksAndTheProgramChangeTheTabThroughOnChangeAndOnClick)
{
    auto* f = New<TForm>(nullptr);
    f->SetBorderStyle(bsNone);
    auto* ts = Add<TTabSet>(f, "TabSet1", 0, 0, 300, 21);
    ts->Tabs()->SetText(GB("计数\r\n计量-数值\r\n计量-文字"));
    ts->OnChange = decltype(ts->OnChange)::Bind([](TObject*, int newTab, bool& allow) {
        Trace() += "change " + std::to_string(newTab) + ";";
        allow = newTab != 2;
    });
    ts->OnClick = MakeEvent<void(TObject*)>([ts](TObject*) { Trace() += "click " + std::to_string(ts->TabIndex()) + ";"; });
    f->Show();
    ts->SetTabIndex(0);
    TRect second = ts->TabRect(1);
    EXPECT_EQ(second.Left, ts->TabRect(0).Right);
    EXPECT_EQ(ts->ItemAtPos({second.Left + 3, 10}), 1);
    // The strip sits at 0,0 of the form, so its coordinates serve as the form's. The press selects
    // the tab, and the release adds no second click to the trace.
    WindowInput::MouseDown(f, mbLeft, {}, second.Left + 3, 10);
    WindowInput::MouseUp(f, mbLeft, {}, second.Left + 3, 10);
    EXPECT_EQ(ts->TabIndex(), 1);
    ts->SelectNext(true);
    EXPECT_EQ(ts->TabIndex(), 1) << "OnChange refused tab 2";
    EXPECT_EQ(Trace(), "change 0;click 0;change 1;click 1;change 2;");
    // 3 is one past the last index; the range check throws before OnChange is asked.
    EXPECT_THROW(ts->SetTabIndex(3), EInvalidOperation);
    // Index 1 is still valid after the first deletion; the second leaves one tab, so it drops to
    // 0.
    ts->Tabs()->Delete(2);
    ts->Tabs()->Delete(1);
    EXPECT_EQ(ts->TabIndex(), 0) << "the index follows the tabs that are left";

    std::string log = testdoubles::PaintLog(ts);
    EXPECT_NE(log.find("\"计数\""), std::string::npos) << log;
    f->Free();
}

} // namespace
