#include "platform/display/Display.h"
#include "platform/display/RasterCanvas_p.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/TempFolderTesting_test.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

// fontconfig keeps a cache for the life of the process that the leak
// checker would report, and on X the platform's D-Bus connection keeps a
// buffer; they are the libraries', not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace {

// A darkest channel below 100: a text pixel on a light background.
bool IsDark(QRgb px)
{
    return qRed(px) < 100 && qGreen(px) < 100 && qBlue(px) < 100;
}

QRgb Rgb(TColor c)
{
    c = ColorToRGB(c);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

int DarkPixelsIn(const QImage& image, const TRect& r)
{
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            n += IsDark(image.pixel(x, y));
    return n;
}

class RasterCanvas : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDisplay();
        picture = New<TBitmap>();
    }
    void TearDown() override { picture->Free(); }

    TBitmap* picture = nullptr;
};

TEST_F(RasterCanvas, PaintsAFormWithChineseCaptionsIntoAPng)
{
    picture->SetSize(240, 120);
    TCanvas* c = picture->Canvas();
    TFont* font = New<TFont>();
    font->SetName(GB("宋体"));
    font->SetHeight(-13);
    font->SetCharset(GB2312_CHARSET);

    PaintWindowFrame(c, {240, 120}, 4, 19, GB("来料检验单"), font, true);
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(Rect(4, 23, 236, 116));
    c->Font()->Assign(font);
    c->Font()->SetColor(clWindowText);
    c->Brush()->SetStyle(bsClear);
    TRect label = Rect(12, 32, 120, 50);
    c->DrawText(GB("检验单号(&N)"), label, DT_SINGLELINE | DT_VCENTER);
    c->Brush()->SetColor(clRed);
    c->FillRect(Rect(150, 60, 200, 100));
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(clWindow);
    c->Rectangle(12, 60, 120, 80);
    font->Free();

    testing_rtl::TTempFolder folder;
    std::string file = (folder.Path() / "kw_display_form.png").string();
    SaveToPng(picture, file.c_str());
    QImage png(QString::fromStdString(file));
    ASSERT_FALSE(png.isNull());
    ASSERT_EQ(png.size(), QSize(240, 120));

    EXPECT_EQ(png.pixel(0, 0), Rgb(cl3DLight));          // outer edge
    EXPECT_EQ(png.pixel(239, 119), Rgb(cl3DDkShadow));
    EXPECT_EQ(png.pixel(230, 110), Rgb(clBtnFace));      // client corner
    EXPECT_EQ(png.pixel(175, 80), Rgb(clRed));           // the filled rectangle
    EXPECT_EQ(png.pixel(12, 60), Rgb(clBlack));          // the rectangle's outline ...
    EXPECT_EQ(png.pixel(119, 79), Rgb(clBlack));         // ... ends inside it
    EXPECT_EQ(png.pixel(120, 80), Rgb(clBtnFace));
    EXPECT_EQ(png.pixel(60, 70), Rgb(clWindow));         // its inside
    EXPECT_EQ(png.pixel(230, 6), Rgb(clActiveCaption));  // caption bar, right of the text
    // The caption's text is white on the bar, the label's dark on the face.
    int white = 0;
    for (int y = 4; y < 22; ++y)
        for (int x = 8; x < 80; ++x)
            white += png.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_GT(white, 20);
    EXPECT_GT(DarkPixelsIn(png, label), 20);
    EXPECT_EQ(DarkPixelsIn(png, Rect(130, 32, 230, 50)), 0);
    // KW_KEEP_PNG=1 keeps a copy in the working folder, for a look.
    if (std::getenv("KW_KEEP_PNG"))
        std::filesystem::copy_file(file, "kw_display_form.png", std::filesystem::copy_options::overwrite_existing);
}

TEST_F(RasterCanvas, MeasuresChineseWiderThanLatinAndCentresByRealMetrics)
{
    picture->SetSize(100, 30);
    TCanvas* c = picture->Canvas();
    c->Font()->SetName(GB("宋体"));
    c->Font()->SetHeight(-13);
    int han = c->TextWidth(GB("检验"));
    int latin = c->TextWidth("ab");
    EXPECT_GT(han, latin);
    EXPECT_GE(c->TextHeight(GB("检")), 13);
    TRect r = Rect(0, 0, 100, 30);
    TRect calc = r;
    c->DrawText(GB("检验"), calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(calc.Width(), han);
}

TEST_F(RasterCanvas, TransparentBlitAndClipping)
{
    TBitmap* glyph = New<TBitmap>();
    glyph->SetFromPicture({"#rr", "#r#", "###"}, {{'r', clRed}, {'#', clTeal}});
    picture->SetSize(20, 10);
    TCanvas* c = picture->Canvas();
    c->Brush()->SetColor(clYellow);
    c->FillRect(Rect(0, 0, 20, 10));
    c->BrushCopy(Bounds(2, 2, 3, 3), glyph, Rect(0, 0, 3, 3), glyph->TransparentColor());
    EXPECT_EQ(picture->Pixel(2, 2), clYellow); // teal replaced by the brush
    EXPECT_EQ(picture->Pixel(3, 2), clRed);
    EXPECT_EQ(picture->Pixel(4, 3), clYellow);

    {
        TCanvasSaver saver(c);
        c->MoveOrigin(10, 0);
        c->IntersectClipRect(Rect(0, 0, 5, 5));
        c->Brush()->SetColor(clBlue);
        c->FillRect(Rect(-10, 0, 20, 10));
    }
    EXPECT_EQ(picture->Pixel(10, 0), clBlue);
    EXPECT_EQ(picture->Pixel(14, 4), clBlue);
    EXPECT_EQ(picture->Pixel(15, 4), clYellow);
    EXPECT_EQ(picture->Pixel(9, 0), clYellow);
    EXPECT_EQ(picture->Pixel(10, 5), clYellow);

    // A focus rectangle drawn twice leaves nothing behind.
    c->DrawFocusRect(Rect(0, 0, 8, 8));
    EXPECT_NE(picture->Pixel(0, 0), clYellow);
    c->DrawFocusRect(Rect(0, 0, 8, 8));
    EXPECT_EQ(picture->Pixel(0, 0), clYellow);
    glyph->Free();
}

// The painter is kept from one drawing to the next: a clip, a pen mode and
// the pixels read in between belong to the drawing they were set for.
TEST_F(RasterCanvas, AClipOrPenModeHoldsOnlyForTheDrawingsItWasSetFor)
{
    picture->SetSize(10, 10);
    TCanvas* c = picture->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 10, 10));
    {
        TCanvasSaver saver(c);
        c->IntersectClipRect(Rect(0, 0, 2, 2));
        c->Brush()->SetColor(clBlue);
        c->FillRect(Rect(0, 0, 10, 10));
    }
    EXPECT_EQ(picture->Pixel(1, 1), clBlue);
    EXPECT_EQ(picture->Pixel(3, 3), clWhite);
    c->Pen()->SetMode(pmNot);
    c->MoveTo(0, 5);
    c->LineTo(10, 5);
    c->Pen()->SetMode(pmCopy);
    c->Brush()->SetColor(clRed);
    c->FillRect(Rect(5, 0, 10, 10));
    EXPECT_EQ(picture->Pixel(2, 5), clBlack);
    EXPECT_EQ(picture->Pixel(7, 5), clRed);
    EXPECT_EQ(picture->Pixel(7, 1), clRed);
    EXPECT_EQ(picture->Pixel(3, 3), clWhite);
}

// A line covers the pixels from its first point up to its last one, which
// it leaves out, whichever way it runs; a pen mode other than a copy and a
// slanting line are drawn by the stroke, the others filled.
TEST_F(RasterCanvas, ALineLeavesOutItsLastPointWhicheverWayItRuns)
{
    struct Case {
        const char* name;
        TPoint from, to;
        TPenMode mode;
        std::vector<TPoint> covered, clear;
    };
    const Case cases[] = {
        {"rightwards", {2, 1}, {6, 1}, pmCopy, {{2, 1}, {5, 1}}, {{1, 1}, {6, 1}}},
        {"leftwards", {6, 2}, {2, 2}, pmCopy, {{6, 2}, {3, 2}}, {{7, 2}, {2, 2}}},
        {"downwards", {1, 3}, {1, 7}, pmBlack, {{1, 3}, {1, 6}}, {{1, 2}, {1, 7}}},
        {"upwards", {3, 7}, {3, 3}, pmCopy, {{3, 7}, {3, 4}}, {{3, 8}, {3, 3}}},
        {"slanting", {5, 4}, {8, 7}, pmCopy, {{5, 4}, {7, 6}}, {{8, 7}}},
        {"inverting", {2, 9}, {6, 9}, pmNot, {{2, 9}, {5, 9}}, {{6, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picture->SetSize(10, 10);
        TCanvas* canvas = picture->Canvas();
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect(Rect(0, 0, 10, 10));
        canvas->Pen()->SetColor(clBlack);
        canvas->Pen()->SetMode(c.mode);
        canvas->MoveTo(c.from.X, c.from.Y);
        canvas->LineTo(c.to.X, c.to.Y);
        for (TPoint p : c.covered)
            EXPECT_EQ(picture->Pixel(p.X, p.Y), clBlack) << p.X << "," << p.Y;
        for (TPoint p : c.clear)
            EXPECT_EQ(picture->Pixel(p.X, p.Y), clWhite) << p.X << "," << p.Y;
        canvas->Pen()->SetMode(pmCopy);
    }
}

// Texts are drawn from the glyphs they were shaped into the first time; the
// pixels and widths are the painter's own for the text, drawn anew or again,
// Chinese (through the fallback font) and Latin, plain and styled.
TEST_F(RasterCanvas, ATextDrawnAgainFromItsShapedGlyphsHasThePaintersOwnPixels)
{
    struct Case {
        const char* name;
        const char* font;
        int height;
        TFontStyles style;
        const char* text; // UTF-8
    };
    const Case cases[] = {
        {"latin", "Tahoma", -11, {}, "Q00123  12,345.678"},
        {"chinese", "宋体", -12, {}, "检验单号 合格"},
        {"mixed bold", "宋体", -13, {fsBold}, "品号 ABC-12 测试"},
        {"italic", "MS Sans Serif", -11, {fsItalic}, "AVAWAy fi"},
        {"underlined", "Tahoma", -12, {fsUnderline}, "Total 0.000"},
        {"tab", "Tahoma", -11, {}, "a\tb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFontState font;
        font.Name = WideString(QString::fromUtf8(c.font).toStdU16String());
        font.Height = c.height;
        font.Style = c.style;
        const QString text = QString::fromUtf8(c.text);
        const WideString wide(text.toStdU16String());

        QImage expected(200, 30, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            const QFont f = ToQFont(font);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(QPoint(3, 4 + QFontMetrics(f).ascent()), text);
        }
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(time);
            QImage drawn(200, 30, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::white);
            {
                TRasterCanvasBackend backend(&drawn);
                backend.Text({3, 4}, wide, font, nullptr);
                EXPECT_EQ(backend.TextExtent(wide, font).cx, QFontMetrics(ToQFont(font)).horizontalAdvance(text));
            }
            EXPECT_EQ(drawn, expected);
            EXPECT_GT(DarkPixelsIn(drawn, Rect(0, 0, 200, 30)), 10);
        }
    }
}

// A forced average width: a text draws as wide as it measures, each
// character in a cell of that width (a Chinese digit in two).
TEST_F(RasterCanvas, AForcedAverageWidthDrawsTheTextAsWideAsItMeasures)
{
    struct Case {
        const char* text; // UTF-8
        int width;
        int cells;
    };
    const Case cases[] = {{"壹贰叁", 4, 6}, {"壹贰叁", 9, 6}, {"123", 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.width));
        TFontState font;
        font.Name = WideString(QString::fromUtf8("宋体").toStdU16String());
        font.Height = -12;
        font.Width = c.width;
        const WideString wide(QString::fromUtf8(c.text).toStdU16String());
        QImage drawn(200, 30, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        int measured = 0;
        {
            TRasterCanvasBackend backend(&drawn);
            backend.Text({3, 4}, wide, font, nullptr);
            measured = backend.TextExtent(wide, font).cx;
        }
        EXPECT_EQ(measured, c.cells * c.width);
        int right = -1;
        for (int x = 0; x < drawn.width(); ++x)
            if (DarkPixelsIn(drawn, Rect(x, 0, x + 1, 30)) > 0)
                right = x;
        EXPECT_LE(right, 3 + measured);
        EXPECT_GT(right, 3 + measured - 2 * c.width);
    }
}

} // namespace
