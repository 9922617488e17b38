/*
 * Checks the plain check box and its data-bound relative by scripted clicks and keys, direct
 * property calls and a text log of paint operations. The plain box is tested for its state cycle,
 * events, glyph counts and layout. The bound box is tested in both directions: field values become
 * states through lists of texts, and user changes reach the field when the focus leaves or the
 * record is posted. The bound tests rely on the fixture's data set, whose FLAG field starts as Y.
 */
#include "controls/BtChkBox.h"
#include "controls/FDbChkBox.h"

#include "controls/ControlsTesting_test.h"

namespace controlstest {
namespace {

using CheckBoxTest = ControlsTest;

TEST_F(CheckBoxTest, ClicksCycleTheStatesAndFireOnClick)
{
    // Each list holds the states expected after successive clicks on a box that starts unchecked;
    // the last entry shows the cycle beginning again.
    struct Case {
        bool allowGrayed;
        std::vector<TCheckBoxState> states;
    } cases[] = {
        {false, {cbChecked, cbUnchecked, cbChecked}},
        {true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowGrayed);
        auto* chk = Place<TBitCheckBox>("chkUrgent", 10, 10, 97, 17);
        chk->SetAllowGrayed(c.allowGrayed);
        int clicks = 0;
        chk->OnClick = MakeEvent<void(TObject*)>([&](TObject*) { ++clicks; });
        Show();
        for (TCheckBoxState expected : c.states) {
            ScriptedUser().Click(chk);
            EXPECT_EQ(chk->State(), expected);
        }
        EXPECT_EQ(clicks, static_cast<int>(c.states.size()));
        EXPECT_TRUE(chk->Focused());
        // The next case places another box under the same name and in the same spot, and the
        // handler refers to this round's counter.
        chk->Free();
    }
}

TEST_F(CheckBoxTest, TheAcceleratorTogglesWithoutAClickEvent)
{
    auto* chk = Place<TBitCheckBox>("chkUrgent", 10, 10, 97, 17);
    chk->SetCaption(GB("急料(&U)"));
    int clicks = 0;
    chk->OnClick = MakeEvent<void(TObject*)>([&](TObject*) { ++clicks; });
    Show();
    // Alt+U takes the accelerator path, which calls Toggle directly and moves the focus here, so
    // the space bar below reaches the box.
    ScriptedUser().PressKey('U', {ssAlt});
    EXPECT_TRUE(chk->Checked());
    EXPECT_TRUE(chk->Focused());
    EXPECT_EQ(clicks, 0);
    ScriptedUser().PressKey(VK_SPACE); // the space bar is a click
    EXPECT_FALSE(chk->Checked());
    EXPECT_EQ(clicks, 1);
}

TEST_F(CheckBoxTest, GlyphStripsHoldAtMostTwoImages)
{
    auto* chk = Place<TBitCheckBox>("chk", 10, 10, 97, 17);
    EXPECT_EQ(chk->CheckedGlyph()->Width(), 19);
    EXPECT_EQ(chk->CheckedGlyph()->Height(), 14);
    TBitmap* strip = New<TBitmap>();
    // At a height of 16, width 32 holds two squares, 48 holds three but is limited to 2, and 16
    // holds one.
    for (auto [width, images] : {std::pair{32, 2}, {48, 2}, {16, 1}}) {
        strip->SetSize(width, 16);
        chk->SetCheckedGlyph(strip);
        EXPECT_EQ(chk->CheckedNumGlyphs(), images) << width;
    }
    // The box copied the pixels, so the strip can be resized between rounds and freed here.
    strip->Free();
    chk->SetCheckedGlyph(nullptr); // the module's image again
    EXPECT_EQ(chk->CheckedGlyph()->Width(), 19);
    // A count set directly is limited too: 5 becomes 2 and 0 becomes 1.
    chk->SetUncheckedNumGlyphs(5);
    EXPECT_EQ(chk->UncheckedNumGlyphs(), 2);
    chk->SetUncheckedNumGlyphs(0);
    EXPECT_EQ(chk->UncheckedNumGlyphs(), 1);
}

TEST_F(CheckBoxTest, PaintsTheGlyphBesideTheCaption)
{
    auto* chk = Place<TBitCheckBox>("chk", 10, 10, 97, 17);
    chk->SetCaption("A&b");
    chk->SetColor(clWhite);
    std::string log = PaintLog(chk);
    // The glyph at the left, its olive background replaced by the colour.
    EXPECT_NE(log.find("FillRect 0,0,97,17 #FFFFFF"), std::string::npos) << log;
    // A 14-pixel glyph in a 17-pixel box starts at (17 - 14) / 2 = 1 and so ends at 15.
    EXPECT_NE(log.find("Draw 0,1,19,15 UNCHECKED[0,0,19,14] transparent"), std::string::npos) << log;
    EXPECT_EQ(log.find("FocusRect"), std::string::npos) << log;
    // Focused, the caption (from gw + 4 = 23) gets a focus rectangle one
    // pixel wider on each side.
    Show();
    chk->SetFocus();
    log = PaintLog(chk);
    EXPECT_NE(log.find("FocusRect 22,"), std::string::npos) << log;
    chk->SetAlignment(taLeftJustify);
    chk->SetChecked(true);
    log = PaintLog(chk);
    // Right-aligned, the 19-pixel glyph starts at 97 - 19 = 78.
    EXPECT_NE(log.find("Draw 78,1,97,15 CHECKED[0,0,19,14]"), std::string::npos) << log;
    // A disabled box shows the second image of a two-image glyph.
    TBitmap* strip = New<TBitmap>();
    // 28 is twice 14, so setting this strip raises the image count to 2, and the second image
    // spans columns 14 to 28.
    strip->SetSize(28, 14);
    chk->SetCheckedGlyph(strip);
    strip->Free();
    chk->SetEnabled(false);
    log = PaintLog(chk);
    EXPECT_NE(log.find("[14,0,28,14]"), std::string::npos) << log;
    EXPECT_NE(log.find(ColorLogText(clGrayText)), std::string::npos) << log;
}

TEST_F(CheckBoxTest, TheBoundBoxReadsTheFieldThroughItsLists)
{
    auto* chk = Place<TFDbCheckBox>("chkFlag", 10, 10, 97, 17);
    chk->SetDataSource(src);
    chk->SetDataField("FLAG");
    // The cases show that matching ignores letter case and blanks around list items, that a text
    // in neither list gives grayed, and that null gives unchecked.
    struct Case {
        Variant value;
        const char* checkedList;
        TCheckBoxState state;
    } cases[] = {
        {"Y", "Y", cbChecked},   {"y", "Y", cbChecked},   {"N", "Y", cbUnchecked},
        {"X", "Y", cbGrayed},    {"", "Y", cbGrayed}, // an empty text, not null
        {Null(), "Y", cbUnchecked}, {"1", "Y; 1 ;T", cbChecked}, {"T", "Y;1;T", cbChecked},
    };
    // The values are written inside an edit that is cancelled at the end, so none of them is
    // posted.
    cds->Edit();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.checkedList) + "/" + VarToStr(c.value).str());
        chk->SetValueChecked(c.checkedList);
        cds->FieldByName("FLAG")->SetValue(c.value);
        EXPECT_EQ(chk->State(), c.state);
    }
    cds->Cancel();
}

TEST_F(CheckBoxTest, TheBoundBoxWritesTheFirstItemOrNull)
{
    auto* chk = Place<TFDbCheckBox>("chkFlag", 10, 10, 97, 17);
    chk->SetDataSource(src);
    chk->SetDataField("FLAG");
    // Only the first item of a list is written, without its blanks: T when checked, F when
    // unchecked. The other items matter for reading alone.
    chk->SetValueChecked(" T ;1");
    chk->SetValueUnchecked("F;0");
    chk->SetAllowGrayed(true);
    Show();
    ScriptedUser().Click(chk); // Y is not listed: grayed -> checked
    EXPECT_EQ(cds->State(), dsEdit);
    // The click has only put the data set into edit mode; leaving the box writes the value.
    other->SetFocus();
    EXPECT_EQ(cds->FieldByName("FLAG")->AsString(), "T");
    ScriptedUser().Click(chk);
    // Here the box still has the focus, so posting has to collect the pending state itself.
    cds->Post();
    EXPECT_EQ(cds->FieldByName("FLAG")->AsString(), "F");
    ScriptedUser().Click(chk); // unchecked -> grayed: null
    cds->Post();
    EXPECT_TRUE(cds->FieldByName("FLAG")->IsNull());
    chk->SetAutoCaption(true);
    EXPECT_EQ(chk->Caption(), "FLAG");
}

TEST_F(CheckBoxTest, AReadOnlyDataSetKeepsTheBoxAsItIs)
{
    auto* chk = Place<TFDbCheckBox>("chkFlag", 10, 10, 97, 17);
    chk->SetDataSource(src);
    chk->SetDataField("FLAG");
    cds->SetReadOnly(true);
    Show();
    chk->SetFocus();
    // Both input paths are tried, since the key and the mouse must each leave the checked state
    // and browse mode alone.
    ScriptedUser().PressKey(VK_SPACE);
    ScriptedUser().Click(chk);
    EXPECT_TRUE(chk->Checked());
    EXPECT_EQ(cds->State(), dsBrowse);
}

TEST_F(CheckBoxTest, AFailingWriteOnExitKeepsTheFocusAndEscapeShowsTheField)
{
    // The handler rejects only N, the text the box writes for unchecked, so the initial Y remains
    // valid.
    cds->FieldByName("FLAG")->OnValidate = MakeEvent<void(TField*)>([](TField* f) {
        if (f->AsString() == "N")
            throw Exception("no");
    });
    auto* chk = Place<TFDbCheckBox>("chkFlag", 10, 10, 97, 17);
    chk->SetDataSource(src);
    chk->SetDataField("FLAG");
    Show();
    ScriptedUser().Click(chk);
    // The box already shows the new state although the field has not accepted it; the exception
    // comes with the attempt to leave.
    EXPECT_FALSE(chk->Checked());
    EXPECT_THROW(other->SetFocus(), Exception);
    EXPECT_TRUE(chk->Focused());
    // Escape drops the rejected change and shows the field's Y again.
    ScriptedUser().PressKey(VK_ESCAPE);
    EXPECT_TRUE(chk->Checked());
}

} // namespace
} // namespace controlstest
