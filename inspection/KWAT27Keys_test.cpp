// The head pages' keys on the program form, as the inspector uses them on a
// new document: Ctrl+Tab and Ctrl+Shift+Tab step through the head pages
// (never onto the browse page while a document is changed), and "+" in a
// number edit opens the calculator, whose result the edit takes.

#include "inspection/InspectionProgramTesting_test.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

class HeadKeysTest : public inspection_testing::InspectionProgramTest {};

TEST_P(HeadKeysTest, CtrlTabStepsThroughTheHeadPagesAndPlusOpensTheCalculator)
{
    StartShown();
    user.Press(VK_F5);
    // The head page in front, told by the controls that show: an edit of
    // each head page, the browse list.
    auto front = [this] {
        std::string pages;
        for (auto [control, page] : {std::pair{"edTA005", "检验信息"}, {"edTA029", "取样信息"}, {"edCD008C", "到货信息"},
                 {"gdHead", "信息浏览"}})
            if (user.Showing(control))
                pages += page;
        return pages;
    };
    EXPECT_EQ(front(), "检验信息") << "a new document starts on the inspection page";
    user.Press(VK_TAB, {ssCtrl});
    EXPECT_EQ(front(), "取样信息");
    user.Press(VK_TAB, {ssCtrl});
    EXPECT_EQ(front(), "到货信息");
    user.Press(VK_TAB, {ssCtrl});
    EXPECT_EQ(front(), "检验信息") << "past the last head page back to the first, not the browse page";
    user.Press(VK_TAB, {ssCtrl, ssShift});
    EXPECT_EQ(front(), "到货信息");
    user.Press(VK_TAB, {ssCtrl});
    EXPECT_EQ(front(), "检验信息");

    // "+" in the deduction amount runs the calculator and is not typed.
    ASSERT_TRUE(user.Click("edTA009"));
    user.OnDialog("TfrmCalculator", [this] {
        user.Type("2+3");
        user.Press(VK_RETURN);
    });
    user.Type("+");
    EXPECT_EQ(user.TextOf("edTA009"), "5.00");
    // In a text edit "+" is typed.
    ASSERT_TRUE(user.Click("edTA015"));
    user.Type("+");
    EXPECT_EQ(user.TextOf("edTA015"), "+");

    // Escape drops the new document once the inspector agrees.
    user.Answer(mbOK, "是否放弃新增的资料");
    user.Press(VK_ESCAPE);
    EXPECT_NE(user.TextOf("edTA009"), "5.00");
}

INSTANTIATE_TEST_SUITE_P(Local, HeadKeysTest, framework_testing::InProcessOnSqlite(), appserver::testing::ServerParamName);

} // namespace
