#include "platform/ui/Buttons.h"

#include "platform/ui/GraphicsRecording.h"
#include "platform/ui/StdCtrlsTest_p.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Trace;

class TButtonsTest : public testdoubles::TStockFormTest {
protected:
    TSpeedButton* Speed(const char* name, int left)
    {
        auto* b = New<TSpeedButton>(form);
        b->SetName(name);
        b->SetParent(form);
        b->SetBounds(left, 10, 23, 22);
        std::string entry = std::string(name) + ";";
        b->OnClick = MakeEvent<void(TObject*)>([entry](TObject*) { Trace() += entry; });
        return b;
    }
};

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
    ScriptedUser().Click(b);
    EXPECT_TRUE(b->Down()) << "without AllowAllUp the down button stays down";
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
    free->Perform(WM_LBUTTONUP, 0, TWMMouse::MakePos(50, 5));
    EXPECT_EQ(Trace(), "a;b;b;b;free;");
}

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
    strip->Free();
    btn->SetEnabled(false);

    auto* canvas = New<TCanvas>();
    auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{23, 22});
    TRecordingCanvasBackend* log = backend.get();
    canvas->SetBackend(std::move(backend));
    btn->PaintTo(canvas);
    std::string painted = log->Log();
    canvas->Free();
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
    close->OnClick = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "click;"; });
    form->OnClose = MakeEvent<void(TObject*, TCloseAction&)>([](TObject*, TCloseAction&) { Trace() += "close;"; });
    form->Show();
    ScriptedUser().Click(close);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(Trace(), "close;") << "a close button closes the form instead of clicking";
}

} // namespace
