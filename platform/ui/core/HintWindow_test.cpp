/*
 * Follows one hint window from measuring through showing, moving and releasing to being freed
 * while shown, checking the shared list of shown windows at each stage.
 */
#include "platform/ui/core/HintWindow.h"

#include "platform/ui/core/PaintLogTesting_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testdoubles::PaintLog;

TEST(THintWindow, ShowsItsTextWhereItIsPlacedUntilItIsTakenAway)
{
    auto* hint = New<THintWindow>(nullptr);
    // The value is blue, green, red from the high byte down, so the log shows it as #FFFFDD.
    hint->SetColor(static_cast<TColor>(0xDDFFFF));
    const TRect need = hint->CalcHintRect(1000, "long item");
    EXPECT_EQ(need.Left, 0);
    EXPECT_EQ(need.Width(), hint->Canvas()->TextWidth("long item") + 4);
    EXPECT_EQ(hint->CalcHintRect(20, "long item").Width(), 20) << "never wider than allowed";
    EXPECT_TRUE(THintWindow::Shown().empty());
    hint->ActivateHint(Rect(100, 50, 180, 70), "long item");
    ASSERT_EQ(THintWindow::Shown().size(), 1u);
    EXPECT_TRUE(hint->Active());
    EXPECT_EQ(hint->BoundsRect(), Rect(100, 50, 180, 70));
    // Painting uses client coordinates: the 80 by 20 window at (100, 50) fills from 0,0.
    const std::string log = PaintLog(hint);
    EXPECT_NE(log.find("FillRect 0,0,80,20 #FFFFDD"), std::string::npos) << log;
    EXPECT_NE(log.find("long item"), std::string::npos) << log;
    hint->ActivateHint(Rect(0, 0, 10, 10), "again");
    EXPECT_EQ(THintWindow::Shown().size(), 1u) << "one window, placed again";
    hint->ReleaseHandle();
    EXPECT_FALSE(hint->Active());
    EXPECT_TRUE(THintWindow::Shown().empty());
    hint->ActivateHint(Rect(0, 0, 10, 10), "gone with it");
    // Freed without ReleaseHandle, to check that destruction takes it off the list.
    hint->Free();
    EXPECT_TRUE(THintWindow::Shown().empty()) << "a freed window leaves the screen";
}

} // namespace
