/*
 * Tests the check list box through mouse messages and the space bar. The state of all items is
 * compared as one short string, and the order of OnClick and OnClickCheck through the shared
 * Trace.
 */
#include "platform/ui/stdctrls/CheckLst.h"

#include "platform/ui/stdctrls/StdCtrlsTesting_test.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Trace;

using TCheckListTest = testdoubles::TStockFormTest;

// One letter for each item. The state's value is the index into the letters, so this relies on the
// order unchecked, checked, grayed.
std::string States(TCheckListBox* lst)
{
    std::string s;
    for (int i = 0; i < lst->Items()->Count(); ++i)
        s += "ucg"[lst->State(i)];
    return s;
}

TEST_F(TCheckListTest, TogglesByClickOnTheBoxAndBySpace)
{
    auto* lst = New<TCheckListBox>(form);
    lst->SetParent(form);
    lst->SetBounds(10, 10, 120, 80);
    lst->Items()->SetCommaText("a,b,c");
    lst->OnClickCheck = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "check;"; });
    lst->OnClick = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "click;"; });
    form->Show();
    // Presses and releases x pixels from the item's left edge: 5 falls in the 15 pixel box area,
    // 40 on the text.
    auto press = [lst](int index, int x) {
        TRect r = lst->ItemRect(index);
        lst->Perform(WM_LBUTTONDOWN, MK_LBUTTON, TWMMouse::MakePos(r.Left + x, r.Top + 3));
        lst->Perform(WM_LBUTTONUP, 0, TWMMouse::MakePos(r.Left + x, r.Top + 3));
    };
    press(1, 5);
    EXPECT_EQ(States(lst), "ucu");
    EXPECT_EQ(lst->ItemIndex(), 1);
    press(2, 40);
    EXPECT_EQ(States(lst), "ucu") << "a click on the text only selects";
    EXPECT_EQ(lst->ItemIndex(), 2);
    ScriptedUser().PressKey(VK_SPACE);
    EXPECT_EQ(States(lst), "ucc");
    EXPECT_EQ(Trace(), "check;click;click;check;");

    Trace().clear();
    lst->SetAllowGrayed(true);
    lst->SetItemEnabled(0, false);
    // The disabled item is still selected and fires OnClick, without a check.
    press(0, 5);
    EXPECT_EQ(States(lst), "ucc") << "a disabled item does not toggle";
    // With grayed allowed, item 2 goes from checked to unchecked, then to grayed.
    press(2, 5);
    press(2, 5);
    EXPECT_EQ(States(lst), "ucg");
    lst->SetChecked(0, true);
    EXPECT_EQ(Trace(), "click;check;click;check;click;") << "the program's change fires no OnClickCheck";
    // The new item starts unchecked and pushes c, c, g one place down.
    lst->Items()->Insert(0, "new");
    EXPECT_EQ(States(lst), "uccg") << "the states move with their items";
}

} // namespace
