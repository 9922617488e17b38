/*
 * Exercises the labelled edits, the look-up buttons and the glyph buttons on the fixture's form:
 * where the attached parts stand, what a click sends, and what a button shows for a glyph number.
 * A fake glyph library is installed before the base fixture sets up, so no test needs real
 * pictures. The tests place controls, show the form where focus matters, act directly or through
 * ScriptedUser, and then compare bounds, texts and form->Requests, the log of look-up requests
 * that reached the form.
 */
#include "controls/F2Button.h"
#include "controls/QvzEdit.h"

#include "controls/ControlsTesting_test.h"

#include "platform/ui/stdctrls/ExtCtrls.h"

namespace controlstest {
namespace {

// A glyph library whose glyph 8 is a strip of two 16x16 images, whose
// glyph 13 cannot be loaded and whose glyph 66 fails.
class TFakeGlyphs : public TGlyphLibrary {
public:
    // With 70 as the limit, 66 is in range and gets as far as LoadBmp, while 71 is refused for its
    // number alone.
    int GetMaxBmpID() override { return 70; }
    bool LoadBmp(TBitmap* bitmap, int n) override
    {
        if (n == 66)
            throw Exception("broken");
        if (n == 13)
            return false;
        bitmap->SetSize(32, 16);
        return true;
    }
};

class LookupButtonTest : public ControlsTest {
protected:
    void SetUp() override
    {
        // The library goes in before the base set-up and comes out after the base tear-down, so
        // controls alive between the two can load glyphs.
        SetGlyphLibrary(&glyphs);
        ControlsTest::SetUp();
    }
    void TearDown() override
    {
        ControlsTest::TearDown();
        SetGlyphLibrary(nullptr);
    }
    // SetGlyphLibrary gets the address of this member, which the fixture keeps alive until after
    // TearDown has cleared it.
    TFakeGlyphs glyphs;
};

TEST_F(LookupButtonTest, AButtonClickFocusesTheEditAndAsksItsFormForTheLookup)
{
    struct Case {
        const char* what;
        bool onDialog;
        bool enabled;
        const char* requests;
        bool editFocused;
    } cases[] = {
        {"plain", false, true, "F2:edCode(focused);", true},
        {"OnDialog replaces the request", true, true, "", false},
        {"a disabled edit asks nothing", false, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* ed = Place<TQvBtnEdit>("edCode", 80, 10, 120, 21);
        std::string dialogs;
        if (c.onDialog)
            ed->OnDialog = MakeEvent<void(TObject*)>([&](TObject* sender) { dialogs += static_cast<TComponent*>(sender)->Name().str(); });
        Show();
        ed->SetEnabled(c.enabled);
        // Cleared after Show and SetEnabled, so that the log holds nothing but what the click
        // sends.
        form->Requests.clear();
        // The call goes past the button's own Enabled check. In the disabled case it is therefore
        // SendLookupRequest that stops, because the edit cannot get the focus.
        ed->ButtonClick();
        EXPECT_EQ(form->Requests, c.requests);
        EXPECT_EQ(ed->Focused(), c.editFocused);
        EXPECT_EQ(dialogs, c.onDialog ? "edCode" : "");
        // The button follows the edit's state.
        EXPECT_EQ(ed->Button()->Enabled(), c.enabled);
        // The next case places an edit of the same name on the same form.
        ed->Free();
    }
}

TEST_F(LookupButtonTest, TheDataAwareEditsButtonIsClickedLikeAnyButton)
{
    auto* ed = Place<TQvBtnDBEdit>("edCode", 80, 10, 120, 21);
    ed->SetDataSource(src);
    ed->SetDataField("CODE");
    Show();
    // A real click runs the route from the button's OnClick to ButtonClick; the text "A1" shows
    // that the look-up left the field's value alone.
    ScriptedUser().Click(ed->Button());
    EXPECT_EQ(form->Requests, "F2:edCode(focused);");
    EXPECT_EQ(ed->Text(), "A1");
}

TEST_F(LookupButtonTest, ARefusedExitKeepsTheFocusInTheDataAwareEdit)
{
    cds->FieldByName("CODE")->OnValidate = MakeEvent<void(TField*)>([](TField* f) {
        if (f->AsString() == "BAD")
            throw Exception("bad code");
    });
    auto* ed = Place<TQvBtnDBEdit>("edCode", 80, 10, 120, 21);
    ed->SetDataSource(src);
    ed->SetDataField("CODE");
    Show();
    ed->SetFocus();
    // End and two Backspaces remove the two characters of "A1" before "BAD" is typed.
    ScriptedUser().PressKey(VK_END);
    ScriptedUser().PressKey(VK_BACK);
    ScriptedUser().PressKey(VK_BACK);
    ScriptedUser().TypeText("BAD");
    // Moving the focus away writes the text to the field, whose OnValidate throws; the field must
    // keep "A1" and the edit the focus.
    EXPECT_THROW(other->SetFocus(), Exception);
    EXPECT_TRUE(ed->Focused());
    EXPECT_EQ(cds->FieldByName("CODE")->AsString(), "A1");
}

TEST_F(LookupButtonTest, TheLabelAndTheButtonStandBesideTheControl)
{
    // Worked for lpLeft: left is 100 - 30 - 4 = 66 and top is 40 + (21 - 13) / 2 = 44. A label 24
    // high gives (21 - 24) / 2, which truncates to -1, so its top is 39. For lpBelow with spacing
    // 2 the top is 40 + 21 + 2 = 63.
    struct Case {
        TLabelPosition position;
        int labelHeight;
        int spacing;
        TRect label;
    } cases[] = {
        // The control is at (100, 40), 120 x 21; the label 30 wide.
        {lpLeft, 13, 4, Bounds(66, 44, 30, 13)},
        {lpLeft, 24, 4, Bounds(66, 39, 30, 24)},
        {lpRight, 13, 4, Bounds(224, 44, 30, 13)},
        {lpAbove, 13, 4, Bounds(100, 23, 30, 13)},
        {lpBelow, 13, 2, Bounds(100, 63, 30, 13)},
        {lpBelow, 13, -1, Bounds(100, 65, 30, 13)}, // a negative spacing is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position * 100 + c.labelHeight);
        auto* ed = Place<TQvEdit>("edCode", 100, 40, 120, 21);
        // Without this the label would take its width from its caption and lose the fixed 30.
        ed->EditLabel()->SetAutoSize(false);
        ed->EditLabel()->SetBounds(0, 0, 30, c.labelHeight);
        ed->SetLabelSpacing(c.spacing);
        ed->SetLabelPosition(c.position);
        EXPECT_EQ(ed->EditLabel()->BoundsRect(), c.label);
        EXPECT_EQ(ed->EditLabel()->Parent(), form);
        ed->Free();
    }
    auto* btn = Place<TQvBtnEdit>("edLookup", 100, 40, 120, 21);
    // 100 + 120 + 2 = 222 for the left side; the edit's height of 21 gives both sides of the
    // square.
    EXPECT_EQ(btn->Button()->BoundsRect(), Bounds(222, 40, 21, 21));
    btn->SetButtonSpacing(-1); // overlaps the edit by a pixel
    EXPECT_EQ(btn->Button()->BoundsRect(), Bounds(219, 40, 21, 21));
    btn->SetBounds(10, 5, 60, 25);
    EXPECT_EQ(btn->Button()->BoundsRect(), Bounds(69, 5, 25, 25));
    // One visibility change must reach the button and the label, through the chain of FollowState
    // overrides.
    btn->SetVisible(false);
    EXPECT_FALSE(btn->Button()->Visible());
    EXPECT_FALSE(btn->EditLabel()->Visible());
}

TEST_F(LookupButtonTest, CaptionsAreTheLabelsAndReachedByName)
{
    auto* ed = Place<TQvBtnDBEdit>("edCode", 100, 40, 120, 21);
    // Set by name, which also proves that Caption, registered for the base class, is found on the
    // derived one.
    SetStrProp(ed, "Caption", GB("品号"));
    SetStrProp(ed, "ButtonHint", GB("开窗"));
    EXPECT_EQ(ed->EditLabel()->Caption(), GB("品号"));
    EXPECT_EQ(ed->Button()->Hint(), GB("开窗"));
    EXPECT_EQ(ed->EditLabel()->FocusControl(), ed);
    // Once the label is gone the caption reads empty and cannot be set.
    ed->EditLabel()->Free();
    ed->SetCaption("x");
    EXPECT_EQ(ed->Caption(), "");
}

TEST_F(LookupButtonTest, GlyphNumbersLoadTheGlyphOrShowTheNumber)
{
    auto* btn = Place<TGSpeedButton>("btn", 10, 10, 22, 22);
    // The steps share one button and depend on their order: 13 shows width 32 because the 8 before
    // it left its glyph there.
    struct Step {
        int index;
        const char* caption;
        int glyphWidth;
        int numGlyphs;
    } steps[] = {
        {8, "", 32, 2},
        {0, "0", 0, 2},   // cleared
        {8, "", 32, 2},
        {13, "13", 32, 2}, // not loaded: the glyph stays as it was
        {71, "71", 0, 2},  // above the highest number
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.index);
        btn->SetGlyphIndex(s.index);
        EXPECT_EQ(btn->Caption(), s.caption);
        EXPECT_EQ(btn->Glyph()->Width(), s.glyphWidth);
        EXPECT_EQ(btn->NumGlyphs(), s.numGlyphs);
    }
    // The answer is prepared before the call that brings up the message.
    ScriptedUser().AnswerMessage(mbOK, GB("读取 BMP 发生错误"));
    btn->SetGlyphIndex(66);
    EXPECT_EQ(btn->GlyphIndex(), 66);
    EXPECT_EQ(btn->Caption(), "66");
}

TEST_F(LookupButtonTest, AnF2ButtonServesOneControlAndFollowsIt)
{
    auto* ed = Place<TEdit>("edCode", 100, 40, 120, 21);
    auto* first = Place<TF2Button>("btnFirst", 0, 0, 10, 10);
    std::string clicks;
    // Writes "click;" while no request is logged yet and "late;" afterwards, so the text proves
    // which of the two came first.
    first->OnClick = MakeEvent<void(TObject*)>([&](TObject*) { clicks += form->Requests.empty() ? "click;" : "late;"; });
    first->SetF2Control(ed);
    EXPECT_EQ(first->BoundsRect(), Bounds(222, 40, 21, 21));
    EXPECT_EQ(first->GlyphIndex(), 8);
    EXPECT_TRUE(first->Flat());

    auto* second = Place<TF2Button>("btnSecond", 400, 0, 10, 10);
    ScriptedUser().AnswerMessage(mbOK, GB("不能同时有两个 F2Button 指到同一个 Edit."));
    second->SetF2Control(ed);
    EXPECT_EQ(second->F2Control(), nullptr);
    first->SetF2Control(ed); // its own control again: nothing shown

    // 100 + 120 + 5 = 225.
    first->SetGap(5);
    EXPECT_EQ(first->Left(), 225);
    first->SetBounds(1, 1, 5, 5);
    first->SetGap(5); // the same gap does not realign
    EXPECT_EQ(first->Left(), 1);
    first->SetAutoAlign(false);
    // With AutoAlign off, neither a moved edit nor a new gap may move the button.
    ed->SetBounds(0, 100, 50, 30);
    first->SetGap(2);
    EXPECT_EQ(first->BoundsRect(), Bounds(1, 1, 5, 5));

    Show();
    ScriptedUser().Click(first);
    EXPECT_EQ(clicks, "click;"); // the button's own click comes first
    EXPECT_EQ(form->Requests, "F2:edCode(focused);");
    ed->SetEnabled(false);
    // The button itself can still be clicked, but a disabled edit must add no second request.
    first->Click();
    EXPECT_EQ(form->Requests, "F2:edCode(focused);");
    ed->Free();
    EXPECT_EQ(first->F2Control(), nullptr);
    // A click with no control left must pass quietly.
    first->Click();
}

TEST_F(LookupButtonTest, ADuplicateButtonIsFoundAlsoOnAPanelOfTheForm)
{
    // The form owns both buttons, the panel only shows them.
    auto* pnl = Place<TPanel>("pnlHead", 0, 0, 400, 100);
    auto* ed = Place<TEdit>("edCode", 10, 10, 100, 21);
    ed->SetParent(pnl);
    auto* first = Place<TF2Button>("btnFirst", 0, 0, 10, 10);
    first->SetParent(pnl);
    first->SetF2Control(ed);
    auto* second = Place<TF2Button>("btnSecond", 0, 50, 10, 10);
    second->SetParent(pnl);
    ScriptedUser().AnswerMessage(mbOK, GB("不能同时有两个 F2Button 指到同一个 Edit."));
    second->SetF2Control(ed);
    EXPECT_EQ(second->F2Control(), nullptr);
}

} // namespace
} // namespace controlstest
