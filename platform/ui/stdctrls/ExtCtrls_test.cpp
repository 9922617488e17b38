/*
 * Tests the controls by painting them into a recording canvas and comparing the log, and by
 * checking bounds after layout, simulated mouse input and scrolling. Image lists and scroll boxes
 * are covered here too. The expected numbers depend on the default frame widths and on the font
 * height, so a change to either shows up as shifted coordinates.
 */
#include "platform/ui/stdctrls/ExtCtrls.h"

#include "platform/ui/core/Backend.h"
#include "platform/ui/core/GraphicsRecording.h"
#include "platform/ui/core/ImgList.h"
#include "platform/ui/stdctrls/ScrollBox.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

using testdoubles::Add;

namespace {

using TExtCtrlsTest = testdoubles::UiTest;

// Paints the control into a recording backend and returns what was logged. The canvas takes over
// the backend, so the raw pointer is fetched before the move and the log is copied out before the
// canvas is freed.
std::string PaintLog(TControl* c, TSize size)
{
    auto backend = std::make_unique<TRecordingCanvasBackend>(size);
    TRecordingCanvasBackend* log = backend.get();
    auto* canvas = New<TCanvas>();
    canvas->SetBackend(std::move(backend));
    c->PaintTo(canvas);
    std::string out = log->Log();
    canvas->Free();
    return out;
}

TEST_F(TExtCtrlsTest, APanelPaintsItsBevelsAndCentredCaption)
{
    auto* p = New<TPanel>(nullptr);
    p->SetBounds(0, 0, 60, 20);
    p->SetCaption("OK");
    // The default frame is one raised outer bevel: highlight along the top and left, shadow along
    // the bottom and right. The caption is clipped to what remains, (1,1,59,19).
    EXPECT_EQ(PaintLog(p, {60, 20}),
        "Clip 0,0,60,20\n"
        "FillRect 0,0,60,20 #D4D0C8\n"
        "Polyline 0,19 0,0 59,0 #FFFFFF/1\n"
        "Polyline 59,0 59,19 -1,19 #808080/1\n"
        "Text 24,4 \"OK\" MS Sans Serif/-11/#000000 clip 1,1,59,19\n"
        "Clip off\n");
    p->SetBevelOuter(bvNone);
    p->SetBevelInner(bvLowered);
    p->SetBorderWidth(2);
    // Border 2 plus one inner bevel of width 1 gives an inset of 3.
    EXPECT_EQ(p->InnerRect(), Rect(3, 3, 57, 17));
    p->Free();
}

TEST_F(TExtCtrlsTest, AlignedChildrenShareWhatTheFrameLeaves)
{
    auto* form = New<TForm>(nullptr);
    auto* p = Add<TPanel>(form, "p", 0, 0, 200, 100);
    p->SetBevelWidth(2);
    auto* top = Add<TPanel>(form, "top", 0, 0, 50, 30);
    top->SetParent(p);
    top->SetAlign(alTop);
    // The bevel of width 2 takes two pixels per side; the child keeps its height of 30 and so ends
    // at 32.
    EXPECT_EQ(top->BoundsRect(), Rect(2, 2, 198, 32));
    auto* g = Add<TGroupBox>(form, "g", 0, 0, 100, 80);
    auto* inner = Add<TPanel>(form, "inner", 0, 0, 10, 10);
    inner->SetParent(g);
    inner->SetAlign(alClient);
    // The top is one line of text, 11 pixels, plus the one-pixel inset.
    EXPECT_EQ(inner->BoundsRect(), Rect(1, 12, 99, 79));
    form->Free();
}

TEST_F(TExtCtrlsTest, DraggingASplitterResizesItsNeighbourWithinLimits)
{
    auto* form = New<TForm>(nullptr);
    // Without a window border the client area is the full 300 pixels that the limits below count
    // on.
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 300, 100);
    auto* left = Add<TPanel>(form, "left", 0, 0, 100, 100);
    left->SetAlign(alLeft);
    auto* split = Add<TSplitter>(form, "split", 100, 0, 3, 100);
    split->SetAlign(alLeft);
    auto* rest = Add<TPanel>(form, "rest", 200, 0, 10, 10);
    rest->SetAlign(alClient);
    int moved = 0;
    split->OnMoved = MakeEvent<void(TObject*)>([&](TObject*) { ++moved; });
    form->Show();
    EXPECT_EQ(split->FindResizeControl(), left);
    WindowInput::MouseDown(form, mbLeft, {}, 101, 50);
    // 40 pixels to the right of the press at 101, so 100 grows to 140 and the bar's 3 pixels put
    // the rest at 143.
    WindowInput::MouseMove(form, {ssLeft}, 141, 50);
    EXPECT_EQ(left->Width(), 140);
    EXPECT_EQ(rest->Left(), 143);
    WindowInput::MouseMove(form, {ssLeft}, 500, 50);
    EXPECT_EQ(left->Width(), 300 - 3 - 30) << "MinSize is left for the rest";
    // The raw size would be 100 - 151 = -51, which is raised to MinSize.
    WindowInput::MouseMove(form, {ssLeft}, -50, 50);
    EXPECT_EQ(left->Width(), 30);
    WindowInput::MouseUp(form, mbLeft, {}, -50, 50);
    EXPECT_EQ(moved, 1);
    form->Free();
}

TEST_F(TExtCtrlsTest, AnImageDrawsItsPictureStretchedCentredOrAtTheCorner)
{
    auto* img = New<TImage>(nullptr);
    img->SetBounds(0, 0, 20, 10);
    auto* bmp = New<TBitmap>();
    bmp->SetSize(4, 2);
    img->Picture()->SetBitmap(bmp);
    // The picture holds its own copy, so the source can go.
    bmp->Free();
    EXPECT_EQ(img->DestRect(), Rect(0, 0, 4, 2));
    img->SetCenter(true);
    EXPECT_EQ(img->DestRect(), Rect(8, 4, 12, 6));
    img->SetStretch(true);
    // Center is still on, which shows that Stretch takes precedence.
    EXPECT_NE(PaintLog(img, {20, 10}).find("Draw 0,0,20,10"), std::string::npos);
    img->SetAutoSize(true);
    EXPECT_EQ(img->Width(), 4);
    img->Free();
}

TEST_F(TExtCtrlsTest, AnImageListDrawsMaskedImagesLeavingTheMaskOut)
{
    auto* list = New<TImageList>(nullptr);
    list->SetWidth(2);
    list->SetHeight(2);
    auto* strip = New<TBitmap>();
    strip->SetFromPicture({"R.GG", ".RGG"}, {{'R', clRed}, {'.', clLime}, {'G', clGray}});
    // The strip is 4 pixels wide and an image 2, so one call adds two images and returns the index
    // of the first.
    EXPECT_EQ(list->AddMasked(strip, clLime), 0);
    strip->Free();
    EXPECT_EQ(list->Count(), 2);
    auto* out = New<TBitmap>();
    EXPECT_TRUE(list->GetBitmap(0, out));
    EXPECT_EQ(out->Pixel(1, 0), ImageListMaskColor);
    EXPECT_EQ(out->Pixel(0, 0), clRed);
    EXPECT_FALSE(list->GetBitmap(2, out));
    auto* target = New<TBitmap>();
    target->SetSize(4, 4);
    // Drawn at (1,1), the masked pixel (1,0) of the image falls on (2,1).
    list->Draw(target->Canvas(), 1, 1, 0);
    EXPECT_EQ(target->Pixel(1, 1), clRed);
    EXPECT_EQ(target->Pixel(2, 1), clWhite) << "the masked pixel leaves the background";
    target->Free();
    out->Free();
    list->Free();
}

TEST_F(TExtCtrlsTest, AScrollBoxMovesItsChildrenAndBringsOneIntoView)
{
    auto* form = New<TForm>(nullptr);
    auto* box = Add<TScrollBox>(form, "box", 0, 0, 100, 100);
    auto* far = Add<TPanel>(form, "far", 10, 250, 50, 30);
    far->SetParent(box);
    box->VertScrollBar()->SetPosition(400);
    // The child ends at 250 + 30 = 280; less the client height of 100 that leaves 180, and the
    // child moves up to 70.
    EXPECT_EQ(box->VertScrollBar()->Position(), 180) << "clamped to the range less the client height";
    EXPECT_EQ(far->Top(), 70);
    box->VertScrollBar()->SetPosition(0);
    EXPECT_EQ(far->Top(), 250);
    box->ScrollInView(far);
    // Scrolled just far enough for the child's bottom edge to meet that of the box.
    EXPECT_EQ(far->Top() + far->Height(), 100);
    form->Free();
}

} // namespace
