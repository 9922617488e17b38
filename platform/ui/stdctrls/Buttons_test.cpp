/*
 * Tests of the speed button and the bitmap button on a stock form. Scripted clicks and mouse
 * messages drive the buttons, and their handlers append to the shared Trace string, so one
 * comparison checks both which events fired and in what order. Drawing is checked as text: a
 * button paints into a recording canvas and the log is searched for the expected lines. The kind
 * glyphs are read pixel by pixel from their resources, without a form.
 */
#include "platform/ui/stdctrls/Buttons.h"

#include "platform/ui/core/GraphicsRecording.h"
#include "platform/ui/core/PaintLogTesting_test.h"
#include "platform/ui/stdctrls/StdCtrlsTesting_test.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Trace;

// Paints a control alone into a recording canvas and answers the log.
std::string PaintLog(TControl* control)
{
    // The canvas takes over the backend, so a raw pointer is kept to read the log, and the text is
    // copied out before the canvas is freed.
    auto* canvas = New<TCanvas>();
    auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{control->Width(), control->Height()});
    TRecordingCanvasBackend* log = backend.get();
    canvas->SetBackend(std::move(backend));
    control->PaintTo(canvas);
    std::string painted = log->Log();
    canvas->Free();
    return painted;
}

// Adds a factory for speed buttons to the stock form fixture. Each button is 23x22, a size the
// expected drawing coordinates below depend on, and writes its own name to Trace when clicked.
class TButtonsTest : public testdoubles::TStockFormTest {
protected:
    TSpeedButton* Speed(const char* name, int left)
    {
        auto* b = New<TSpeedButton>(form);
        b->SetName(name);
        b->SetParent(form);
        b->SetBounds(left, 10, 23, 22);
        // The handler captures this string by value because it runs after Speed has returned.
        std::string entry = std::string(name) + ";";
        b->OnClick = MakeEvent<void(TObject*)>([entry](TObject*) { Trace() += entry; });
        return b;
    }
};

// Buttons a and b share group 1, while free keeps GroupIndex 0 and so belongs to no group.
TEST_F(TButtonsTest, SpeedButtonsOfAGroupGoDownOneAtATime)
{
    auto* a = Speed("a", 10);
    auto* b = Speed("b", 40);
    auto* free = Speed("free", 70);
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    form->Show();
    ScriptedUser().Click(a);
    EXPECT_TRUE(a->Down());
    ScriptedUser().Click(b);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    // Clicking the button that is already down still fires OnClick, which is why b appears three
    // times in the trace although it changes state only twice.
    ScriptedUser().Click(b);
    EXPECT_TRUE(b->Down()) << "without AllowAllUp the down button stays down";
    // Set on b alone and read back from a: the setting has to reach the whole group, or its
    // buttons would disagree on whether all may be up.
    b->SetAllowAllUp(true);
    EXPECT_TRUE(a->AllowAllUp()) << "the group shares AllowAllUp";
    ScriptedUser().Click(b);
    EXPECT_FALSE(b->Down());
    ScriptedUser().Click(free);
    free->SetDown(true);
    EXPECT_FALSE(free->Down()) << "a button of no group never stays down";
    EXPECT_EQ(Trace(), "a;b;b;b;free;");

    // A press released outside the button is no click.
    free->Perform(WM_LBUTTONDOWN, MK_LBUTTON, TWMMouse::MakePos(5, 5));
    // The button is 23 wide, so the press at x 5 is inside it and the release at x 50 is outside.
    // The trace must stay as it was.
    free->Perform(WM_LBUTTONUP, 0, TWMMouse::MakePos(50, 5));
    EXPECT_EQ(Trace(), "a;b;b;b;free;");
}

// NumGlyphs follows from the strip's shape: 32x16 holds 32 / 16 = 2 square images, while 80x16
// would hold 5, above the limit of 4, and falls back to 1.
TEST_F(TButtonsTest, SpeedButtonGlyphStripsAndTheirImages)
{
    auto* btn = Speed("btn", 10);
    auto* strip = New<TBitmap>();
    strip->SetSize(32, 16);
    btn->SetGlyph(strip);
    EXPECT_EQ(btn->NumGlyphs(), 2);
    strip->SetSize(80, 16);
    btn->SetGlyph(strip);
    EXPECT_EQ(btn->NumGlyphs(), 1) << "more than four images count as one";
    strip->SetSize(32, 16);
    btn->SetGlyph(strip);
    // The strip is freed before the painting, so the drawing below can only come from the button's
    // own copy.
    strip->Free();
    btn->SetEnabled(false);

    // A 16x16 image in a 23x22 face starts at (23 - 16) / 2 = 3 and (22 - 16) / 2 = 3, which gives
    // 3,3,19,19. The source starts at x 16, the second half of the strip.
    std::string painted = PaintLog(btn);
    // The disabled image is the second, centred in the face.
    EXPECT_NE(painted.find("Draw 3,3,19,19 32x16[16,0,32,16] transparent #FFFFFF"), std::string::npos) << painted;
}

TEST_F(TButtonsTest, BitBtnKindsGiveTheirRole)
{
    auto* ok = New<TBitBtn>(form);
    ok->SetParent(form);
    ok->SetKind(bkOK);
    EXPECT_EQ(ok->Caption(), "OK");
    EXPECT_EQ(ok->ModalResult(), mrOk);
    EXPECT_TRUE(ok->Default());
    auto* close = New<TBitBtn>(form);
    close->SetParent(form);
    close->SetLeft(100);
    close->SetKind(bkClose);
    // The handler is there to show that it does not run: only the form's OnClose may write to the
    // trace.
    close->OnClick = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "click;"; });
    form->OnClose = MakeEvent<void(TObject*, TCloseAction&)>([](TObject*, TCloseAction&) { Trace() += "close;"; });
    form->Show();
    ScriptedUser().Click(close);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(Trace(), "close;") << "a close button closes the form instead of clicking";
}

TEST(TBitBtn, KindGlyphsAreStripsOfANormalAndADisabledImage)
{
    // One sample point in a glyph. bkAbort has two, one on its red shape and one on the white
    // inside it.
    struct Case {
        TBitBtnKind kind;
        int x, y;
        TColor color; // a pixel of the normal image
    };
    const Case cases[] = {
        {bkOK, 6, 13, clGreen}, {bkYes, 6, 13, clGreen}, {bkCancel, 3, 3, clRed}, {bkAbort, 8, 2, clRed},
        {bkAbort, 8, 8, clWhite}, {bkNo, 8, 2, clRed}, {bkAll, 5, 13, clGreen}, {bkHelp, 9, 14, clNavy},
        {bkClose, 3, 10, clMaroon}, {bkRetry, 8, 3, clGreen}, {bkIgnore, 3, 8, clGray},
    };
    auto* glyph = New<TBitmap>();
    for (const Case& c : cases) {
        // Names the resource in a failure message, as the checks in the loop are the same for
        // every kind.
        SCOPED_TRACE(BitBtnKindGlyphName(c.kind).c_str());
        glyph->LoadFromResourceName(HInstance, BitBtnKindGlyphName(c.kind));
        EXPECT_EQ(glyph->Width(), 36);
        EXPECT_EQ(glyph->Height(), 18);
        EXPECT_EQ(glyph->Pixel(c.x, c.y), c.color);
        // The same point in the right half of the 36 pixel strip: for bkOK, 6,13 becomes 24,13.
        EXPECT_EQ(glyph->Pixel(18 + c.x, c.y), clGray) << "the disabled image is the grey shape";
        EXPECT_EQ(glyph->TransparentColor(), clOlive) << "the background is transparent";
        EXPECT_EQ(glyph->Pixel(0, 0), clOlive);
    }
    glyph->Free();
    EXPECT_EQ(BitBtnKindGlyphName(bkCustom), "");
}

// Follows one button through no glyph, the kind's glyph, the disabled image of that glyph and a
// glyph of its own, painting it anew after each change.
TEST_F(TButtonsTest, BitBtnShowsItsKindsGlyphUnlessItHasItsOwn)
{
    auto* btn = New<TBitBtn>(form);
    btn->SetParent(form);
    btn->SetBounds(10, 10, 75, 25);
    auto paint = [btn] { return PaintLog(btn); };
    EXPECT_EQ(paint().find("Draw "), std::string::npos) << "a custom button without a glyph draws none";
    btn->SetKind(bkCancel);
    EXPECT_EQ(btn->Caption(), "Cancel");
    EXPECT_EQ(btn->ModalResult(), mrCancel);
    EXPECT_TRUE(btn->Glyph()->Empty()) << "the kind's glyph is not the button's own";
    std::string painted = paint();
    // The 18x18 image is drawn unscaled: 8 + 18 = 26 and 3 + 18 = 21. Its top is (25 - 18) / 2 = 3
    // in the button's height of 25.
    EXPECT_NE(painted.find("Draw 8,3,26,21 BBCANCEL[0,0,18,18] transparent"), std::string::npos) << painted;
    btn->SetEnabled(false);
    painted = paint();
    EXPECT_NE(painted.find("BBCANCEL[18,0,36,18] transparent"), std::string::npos) << painted;

    auto* own = New<TBitmap>();
    own->SetSize(16, 16);
    btn->SetGlyph(own);
    own->Free();
    painted = paint();
    EXPECT_EQ(painted.find("BBCANCEL"), std::string::npos) << painted;
    // The button is still disabled here, but its own 16x16 glyph holds a single image, so that one
    // is drawn instead of a second.
    EXPECT_NE(painted.find("16x16[0,0,16,16]"), std::string::npos) << "the button's own glyph wins";
    // Going back to bkCustom drops the kind's glyph only; the button's own must survive.
    btn->SetKind(bkCustom);
    EXPECT_NE(paint().find("16x16[0,0,16,16]"), std::string::npos);
}

TEST_F(TButtonsTest, FlatSpeedButtonIsRaisedWhileTheMouseIsOverIt)
{
    auto* flat = Speed("flat", 10);
    flat->SetFlat(true);
    flat->SetCaption("F");
    auto* off = Speed("off", 40);
    off->SetFlat(true);
    off->SetEnabled(false);
    form->Show();
    const std::string text = "Text 8,5 \"F\" MS Sans Serif/-11/#000000\n";
    // Idle, a flat button draws its caption and no edge. Under the mouse two lines come before the
    // text: white along the left and top, grey along the right and bottom.
    EXPECT_EQ(testdoubles::PaintLog(flat), text);
    const std::string offIdle = testdoubles::PaintLog(off);
    ScriptedUser().MoveMouse(flat);
    EXPECT_EQ(testdoubles::PaintLog(flat),
        "Polyline 0,21 0,0 22,0 #FFFFFF/1\n"
        "Polyline 22,0 22,21 -1,21 #808080/1\n" + text);
    ScriptedUser().MoveMouseOut(form);
    EXPECT_EQ(testdoubles::PaintLog(flat), text);
    ScriptedUser().MoveMouse(off);
    // Makes sure the mouse really is over the button; otherwise the unchanged drawing would prove
    // nothing.
    EXPECT_TRUE(off->MouseInClient());
    EXPECT_EQ(testdoubles::PaintLog(off), offIdle) << "a disabled button stays flat";
}

} // namespace

namespace {

// A click handler that disables its own button must not keep the next click from reaching another
// button.
TEST_F(TButtonsTest, AButtonThatDisablesItselfInItsClickLeavesTheOthersClickable)
{
    auto button = [&](const char* name, int left) {
        auto* b = New<TButton>(form);
        b->SetName(name);
        b->SetParent(form);
        b->SetBounds(left, 10, 75, 25);
        return b;
    };
    TButton* del = button("btnDelete", 10);
    TButton* close = button("btnClose", 100);
    // Capturing del by reference is fine because both clicks happen before the test body, which
    // holds the variable, ends.
    del->OnClick = MakeEvent<void(TObject*)>([&](TObject*) {
        Trace() += "delete;";
        del->SetEnabled(false);
    });
    close->OnClick = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "close;"; });
    form->Show();
    // Drops whatever was traced up to here, so that only the two clicks count.
    Trace().clear();
    ScriptedUser().Click(del);
    ScriptedUser().Click(close);
    EXPECT_EQ(Trace(), "delete;close;");
}

} // namespace
