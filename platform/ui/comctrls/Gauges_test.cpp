/*
 * Takes one gauge through shrunk, empty and restored ranges, then checks the bar and text it
 * paints.
 */
#include "platform/ui/comctrls/Gauges.h"

#include "platform/ui/core/PaintLogTesting_test.h"

#include <gtest/gtest.h>

namespace {

TEST(TGauge, ProgressStaysInItsRangeAndFillsItsShare)
{
    auto* g = New<TGauge>(nullptr);
    g->SetBounds(0, 0, 102, 21);
    g->SetForeColor(clBlue);
    g->SetBackColor(clWindow);
    g->SetMaxValue(200);
    g->SetProgress(50);
    EXPECT_EQ(g->PercentDone(), 25);
    g->AddProgress(500);
    EXPECT_EQ(g->Progress(), 200);
    g->SetMaxValue(100);
    EXPECT_EQ(g->Progress(), 100) << "a smaller range pulls the progress in";
    g->SetMinValue(100);
    EXPECT_EQ(g->PercentDone(), 0) << "an empty range is no progress";
    g->SetMinValue(0);
    g->SetProgress(40);

    std::string log = testdoubles::PaintLog(g);
    // The frame takes one pixel at each side of the 102 by 21 control, leaving a face 100 wide
    // that starts at 1; 40% of it ends at 41.
    EXPECT_NE(log.find("FillRect 1,1,41,20 #0000FF"), std::string::npos) << log;
    EXPECT_NE(log.find("\"40%\""), std::string::npos);
    g->Free();
}

} // namespace
