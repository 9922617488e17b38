/*
 * Walks one radio group through its life: filled from text, laid out, chosen by program, key and
 * mouse, then shortened. The trace records the index at each group click, so it shows both the
 * order and that no change clicks twice.
 */
#include "platform/ui/stdctrls/RadioGroup.h"

#include "platform/ui/stdctrls/StdCtrlsTesting_test.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Trace;
using TRadioGroupTest = testdoubles::TStockFormTest;

TEST_F(TRadioGroupTest, ChecksOneButtonAndClicksTheGroup)
{
    auto* rg = New<TRadioGroup>(form);
    rg->SetParent(form);
    rg->SetBounds(10, 10, 200, 60);
    rg->SetCaption(GB("条件关系"));
    rg->SetColumns(2);
    rg->Items()->SetText("AND\r\nOR\r\nNOT");
    rg->OnClick = MakeEvent<void(TObject*)>([rg](TObject*) { Trace() += "click " + std::to_string(rg->ItemIndex()) + ";"; });
    ASSERT_EQ(rg->ButtonCount(), 3);
    // Two columns of (200 - 10) / 2 pixels; two rows under the caption.
    EXPECT_EQ(rg->Buttons(0)->BoundsRect(), Bounds(8, 12, 95, 22));
    EXPECT_EQ(rg->Buttons(2)->BoundsRect(), Bounds(103, 12, 95, 22));
    EXPECT_EQ(rg->Buttons(1)->Caption(), "OR");
    rg->SetItemIndex(0);
    EXPECT_TRUE(rg->Buttons(0)->Checked());
    form->Show();
    // The checked button is the one with a tab stop, so the form's first focus lands there.
    EXPECT_TRUE(rg->Buttons(0)->Focused());
    ScriptedUser().PressKey(VK_DOWN);
    EXPECT_EQ(rg->ItemIndex(), 1);
    ScriptedUser().Click(rg->Buttons(2));
    EXPECT_FALSE(rg->Buttons(1)->Checked());
    EXPECT_EQ(Trace(), "click 0;click 1;click 2;");
    // The deleted item was the chosen one, so the choice is lost with it.
    rg->Items()->Delete(2);
    EXPECT_EQ(rg->ItemIndex(), -1);
    EXPECT_EQ(rg->ButtonCount(), 2);
}

} // namespace
