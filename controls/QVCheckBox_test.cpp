#include "controls/ChkList.h"
#include "controls/QVCheckBox.h"
#include "controls/QvRadioButton.h"

#include "controls/ControlsTesting_test.h"

#include "platform/rtl/StringList.h"

namespace controlstest {
namespace {

using CaptionPaintTest = ControlsTest;

bool Has(const std::string& log, const std::string& part) { return log.find(part) != std::string::npos; }

TEST(CaptionOffset, FollowsTheFontSize)
{
    const std::pair<int, int> cases[] = {{1, 17}, {8, 17}, {9, 19}, {15, 19}, {16, 20}, {17, 20}, {18, 21},
        {24, 23}, {36, 27}, {43, 29}, {60, 31}, {61, 39}, {80, 39}, {81, 44}, {0, 44}, {-3, 44}};
    for (auto [size, offset] : cases)
        EXPECT_EQ(CaptionOffsetForFontSize(size), offset) << size;
}

TEST_F(CaptionPaintTest, TheCheckBoxPaintsItsCaptionAtTheOffsetInItsOwnColour)
{
    auto* chk = Place<TQVCheckBox>("chkCase", 0, 0, 135, 17);
    chk->SetCaption(GB("区分大小"));
    chk->Font()->SetSize(9);
    chk->Font()->SetColor(clMaroon);
    chk->SetColor(clWhite);
    chk->SetEnabled(false);
    std::string log = PaintLog(chk);
    // The wipe from the offset (19) less 4, then the caption from top 2.
    EXPECT_TRUE(Has(log, "Rectangle 15,-4,139,21")) << log;
    EXPECT_TRUE(Has(log, "Text 19,2 \"区分大小\"")) << log;
    EXPECT_TRUE(Has(log, "/" + ColorLogText(clMaroon))) << log;

    // Left of the box: four Chinese characters are eight bytes, so w6 is
    // 135 - 48 = 87 and the caption ends at 135 - 87 = 48.
    chk->SetAlignment(taLeftJustify);
    log = PaintLog(chk);
    EXPECT_TRUE(Has(log, "Rectangle -4,-2,52,21")) << log;
    // Small fonts take the same place, not 49 pixels up and left out of sight.
    chk->Font()->SetSize(8);
    log = PaintLog(chk);
    EXPECT_TRUE(Has(log, "Rectangle -4,-2,52,21")) << log;
}

TEST_F(CaptionPaintTest, ARadioButtonUnchecksOnlyItsOwnKindAndClicksWhenChecked)
{
    auto* a = Place<TQvRadioButton>("rbForward", 10, 10, 113, 17);
    auto* b = Place<TQvRadioButton>("rbBackward", 10, 30, 113, 17);
    auto* platformRadio = Place<TRadioButton>("rbOther", 10, 50, 113, 17);
    platformRadio->SetChecked(true);
    std::string clicks;
    a->OnClick = MakeEvent<void(TObject*)>([&](TObject*) { clicks += "a;"; });
    b->OnClick = MakeEvent<void(TObject*)>([&](TObject*) { clicks += "b;"; });
    a->SetChecked(true);
    EXPECT_TRUE(a->TabStop());
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(a->TabStop());
    EXPECT_TRUE(platformRadio->Checked());
    EXPECT_EQ(clicks, "a;b;");
    Show();
    ScriptedUser().Click(a);
    EXPECT_TRUE(a->Checked());
    EXPECT_FALSE(b->Checked());
    EXPECT_EQ(clicks, "a;b;a;");
    // The accelerator only gives the focus; a double click is its own event.
    b->SetCaption(GB("向上(&B)"));
    int doubles = 0;
    b->OnDblClick = MakeEvent<void(TObject*)>([&](TObject*) { ++doubles; });
    ScriptedUser().PressKey('B', {ssAlt});
    EXPECT_TRUE(b->Focused());
    EXPECT_FALSE(b->Checked());
    ScriptedUser().DblClick(b);
    EXPECT_EQ(doubles, 1);
    // Disabled, the caption keeps the font's colour.
    a->Font()->SetColor(clNavy);
    a->SetCaption(GB("向下"));
    a->SetEnabled(false);
    const std::string log = PaintLog(a);
    EXPECT_TRUE(Has(log, "\"向下\" ")) << log;
    EXPECT_TRUE(Has(log, ColorLogText(clNavy))) << log;
}

class CheckListTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        lst = Place<TFCheckListBox>("lstFields", 10, 10, 200, 100);
        for (const char* item : {"品号", "品名", "规格"})
            lst->Items()->Add(GB(item));
        lst->OnCheck = MakeEvent<void(TObject*, int)>([this](TObject*, int i) { checks += std::to_string(i) + ";"; });
    }
    TFCheckListBox* lst = nullptr;
    std::string checks;
};

TEST_F(CheckListTest, AClickOnTheMarkTogglesAndOnTheTextOnlySelects)
{
    Show();
    lst->SetFocus();
    const TRect second = lst->ItemRect(1);
    // The mark: left 4 to BoxSize + 4, centred in the item.
    const TPoint onMark = lst->ClientToScreen(Point(10, second.Top + 12));
    const TPoint onText = lst->ClientToScreen(Point(100, second.Top + 12));
    auto press = [&](TPoint screen) {
        const TPoint p = lst->ScreenToClient(screen);
        lst->Perform(WM_LBUTTONDOWN, MK_LBUTTON, TWMMouse::MakePos(p.X, p.Y));
        lst->Perform(WM_LBUTTONUP, 0, TWMMouse::MakePos(p.X, p.Y));
    };
    press(onText);
    EXPECT_EQ(lst->ItemIndex(), 1);
    EXPECT_FALSE(lst->GetChecked(1));
    press(onMark);
    EXPECT_TRUE(lst->GetChecked(1));
    ScriptedUser().PressKey(VK_SPACE);
    EXPECT_FALSE(lst->GetChecked(1));
    lst->SetChecked(0, false); // the same value still tells
    EXPECT_EQ(checks, "1;1;0;");
    lst->SetBoxSize(30);
    EXPECT_EQ(lst->BoxSize(), 24);
}

// After a toggle by the user the item is drawn again with its focus
// rectangle around it, whether the list had the focus or the click gave it.
TEST_F(CheckListTest, AToggleDrawsTheFocusRectangleAgain)
{
    Show();
    const TRect second = lst->ItemRect(1);
    const std::string focusOnSecond = "FocusRect " + std::to_string(second.Left) + "," + std::to_string(second.Top);
    lst->Perform(WM_LBUTTONDOWN, MK_LBUTTON, TWMMouse::MakePos(10, second.Top + 12));
    lst->Perform(WM_LBUTTONUP, 0, TWMMouse::MakePos(10, second.Top + 12));
    ASSERT_TRUE(lst->GetChecked(1));
    EXPECT_TRUE(lst->Focused());
    EXPECT_NE(PaintLog(lst).find(focusOnSecond), std::string::npos) << PaintLog(lst);
    ScriptedUser().PressKey(VK_SPACE);
    ASSERT_FALSE(lst->GetChecked(1));
    EXPECT_NE(PaintLog(lst).find(focusOnSecond), std::string::npos);
}

TEST_F(CheckListTest, MarksComeFromTheSymbolFontByStyle)
{
    lst->SetChecked(0, true);
    struct Case {
        int style;
        const char* checkedMark; // the symbol code as the log writes it
        TColor checkedColor;
    } cases[] = {{1, "\\xFE", clRed}, {2, "\\xA8", clBlack}, {3, "\\xE9", clRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        lst->SetCheckStyle(c.style);
        const std::string log = PaintLog(lst);
        EXPECT_TRUE(Has(log, std::string("\"") + c.checkedMark + "\" WingDings/-18/" + ColorLogText(c.checkedColor)))
            << log;
    }
    lst->SetCheckStyle(0);
    const std::string log = PaintLog(lst);
    EXPECT_FALSE(Has(log, "WingDings")) << log;
}

} // namespace
} // namespace controlstest
