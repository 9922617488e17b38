#include "platform/display/Display.h"
#include "platform/display/DisplayTesting_test.h"
#include "platform/rtl/TempFolderTesting_test.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace displaytest;

QRgb Rgb(TColor c)
{
    c = ColorToRGB(c);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Pixels of r whose darkest channel is below 100 (text on a light face),
// or exactly white (text on the caption bar).
int CountIn(const QImage& image, const TRect& r, bool white)
{
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            QRgb px = image.pixel(x, y);
            n += white ? px == qRgb(255, 255, 255) : (qRed(px) < 100 && qGreen(px) < 100 && qBlue(px) < 100);
        }
    return n;
}

class FormPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDisplay();
        form = New<TForm>(Application);
        form->SetBounds(0, 0, 260, 140);
        form->SetCaption(GB("来料检验单"));
        form->SetColor(clBtnFace);
        form->Font()->SetName(GB("宋体"));
        form->Font()->SetHeight(-12);
        form->Font()->SetCharset(GB2312_CHARSET);
    }
    void TearDown() override { form->Free(); }

    // A client point as a picture point (bsSizeable: 4-pixel frame, 19-pixel caption).
    static int X(int x) { return x + 4; }
    static int Y(int y) { return y + 23; }

    TForm* form = nullptr;
};

TEST_F(FormPicture, PaintsFrameCaptionAndControlsWithChineseText)
{
    AddControl<TTextLabel>(form, "检验单号", Rect(8, 8, 120, 24));
    AddControl<TPushButton>(form, "确定", Rect(8, 40, 98, 65));
    form->Show();
    ASSERT_TRUE(form->Active());

    testing_rtl::TTempFolder folder;
    std::string file = (folder.Path() / "kw_form_picture.png").string();
    RenderToPng(form, file.c_str());
    QImage png(QString::fromStdString(file));
    ASSERT_EQ(png.size(), QSize(260, 140));

    EXPECT_EQ(png.pixel(0, 0), Rgb(cl3DLight));
    EXPECT_EQ(png.pixel(259, 139), Rgb(cl3DDkShadow));
    EXPECT_EQ(png.pixel(250, 10), Rgb(clActiveCaption));           // the bar, right of the caption
    EXPECT_GT(CountIn(png, Rect(8, 4, 100, 22), true), 20);         // the caption's white text
    EXPECT_EQ(png.pixel(X(200), Y(100)), Rgb(clBtnFace));           // the client background
    EXPECT_GT(CountIn(png, Rect(X(8), Y(8), X(120), Y(24)), false), 20); // the label's text
    EXPECT_EQ(CountIn(png, Rect(X(130), Y(8), X(240), Y(24)), false), 0);
    EXPECT_EQ(png.pixel(X(8), Y(40)), Rgb(clBtnShadow));            // the button's frame
    EXPECT_EQ(png.pixel(X(97), Y(64)), Rgb(clBtnShadow));
    EXPECT_GT(CountIn(png, Rect(X(20), Y(44), X(86), Y(61)), false), 20); // its caption
    // KW_KEEP_PNG=1 keeps a copy in the working folder, for a look.
    if (std::getenv("KW_KEEP_PNG"))
        std::filesystem::copy_file(file, "kw_form_picture.png", std::filesystem::copy_options::overwrite_existing);

    form->Hide();
    TBitmap* picture = New<TBitmap>();
    RenderToBitmap(form, picture);
    EXPECT_EQ(picture->Pixel(250, 10), ColorToRGB(clInactiveCaption));
    picture->Free();
}

TEST_F(FormPicture, ClipsChildrenToTheirParentsAndKeepsZOrder)
{
    // Windowed controls lie above graphic ones; a later sibling above an earlier one.
    auto* blue = AddControl<TColorBox>(form, "", Rect(150, 10, 300, 50)); // runs past the client area
    blue->SetColor(clBlue);
    auto* red = AddControl<TColorBox>(form, "", Rect(180, 30, 220, 70));
    red->SetColor(clRed);
    AddControl<TTextLabel>(form, "检验检验检验", Rect(140, 12, 240, 28)); // under both boxes
    auto* inner = AddControl<TColorBox>(blue, "", Rect(-10, -10, 20, 20)); // cut by blue's corner
    inner->SetColor(clLime);

    TBitmap* picture = New<TBitmap>();
    RenderToBitmap(form, picture);
    auto at = [&](int x, int y) { return picture->Pixel(X(x), Y(y)); };
    EXPECT_EQ(at(160, 40), clBlue);
    EXPECT_EQ(at(200, 40), clRed);
    EXPECT_EQ(at(250, 40), clBlue);                       // last client column
    EXPECT_EQ(picture->Pixel(256, Y(40)), ColorToRGB(clBtnFace)); // the frame is left alone
    EXPECT_EQ(picture->Pixel(259, Y(40)), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(at(150, 10), clLime);
    EXPECT_EQ(at(169, 29), clLime);
    EXPECT_EQ(at(149, 10), ColorToRGB(clBtnFace));                   // not outside blue
    EXPECT_EQ(at(170, 30), clBlue);
    // The label shows only left of the boxes.
    int dark = 0;
    for (int y = 12; y < 28; ++y)
        for (int x = 150; x < 240; ++x)
            dark += at(x, y) == clBlack;
    EXPECT_EQ(dark, 0);
    picture->Free();
}

TEST_F(FormPicture, AControlAloneIsPaintedAtItsOwnSize)
{
    auto* button = AddControl<TPushButton>(form, "确定", Rect(30, 30, 100, 55));
    TBitmap* picture = New<TBitmap>();
    RenderToBitmap(button, picture);
    EXPECT_EQ(picture->Width(), 70);
    EXPECT_EQ(picture->Height(), 25);
    EXPECT_EQ(picture->Pixel(0, 0), ColorToRGB(clBtnShadow));
    EXPECT_EQ(picture->Pixel(69, 24), ColorToRGB(clBtnShadow));
    picture->Free();
}

TEST_F(FormPicture, AnUnwritableFileRaises)
{
    EXPECT_THROW(RenderToPng(form, "/nonexistent-folder/form.png"), EInOutError);
}

} // namespace
