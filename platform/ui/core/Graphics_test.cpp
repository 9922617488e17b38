/*
 * Checks fonts, colours, rectangle arithmetic, canvas drawing, bitmaps, named resources and
 * desktop metrics against fixed expected values. The canvas tests paint through a recording back
 * end and compare its text log, so the coordinates and the order of operations are both part of
 * what is expected. The bitmap tests draw one small strip of two glyphs and read single pixels
 * back. Tests that draw, measure or decode Chinese text pin the process's code page first, because
 * that setting is shared by the whole program.
 */
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/GraphicsRecording.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

namespace {

// A canvas over a fresh recording back end; frees the canvas at the end.
struct RecordingCanvas {
    RecordingCanvas(TSize size = {200, 100})
    {
        auto backend = std::make_unique<TRecordingCanvasBackend>(size);
        // Keep the raw pointer before the back end is moved into the canvas. It is good for
        // reading the log as long as the canvas keeps this back end.
        rec = backend.get();
        canvas = New<TCanvas>();
        canvas->SetBackend(std::move(backend));
        // A fixed font makes the expected numbers simple: at height -12 a line is 12 pixels high,
        // a single-byte character 6 wide and a Chinese one 12.
        canvas->Font()->SetName("Arial");
        canvas->Font()->SetHeight(-12);
        canvas->Font()->SetColor(clBlack);
    }
    ~RecordingCanvas() { canvas->Free(); }
    TCanvas* operator->() const { return canvas; }

    TCanvas* canvas = nullptr;
    TRecordingCanvasBackend* rec = nullptr;
};

// Sets the process's ANSI code page for one scope. Each instance gives back the page it found, so
// pins can be nested as long as they end in reverse order.
struct PinnedACP {
    explicit PinnedACP(int cp) : saved(GetACP()) { SetACP(cp); }
    ~PinnedACP() { SetACP(saved); }
    int saved;
};

// A strip of two 3 x 2 glyphs on a teal background (the bottom-left pixel):
// a red one and, for the disabled state, a grey one.
void DrawStrip(TBitmap* b)
{
    // The strings are rows from top to bottom. Columns 0 to 2 are the first glyph and columns 3 to
    // 5 the second; the "#" at the start of the last row makes teal the bottom-left pixel.
    b->SetFromPicture({"rr.gg.", "#r#g#."}, {{'r', clRed}, {'g', clGray}, {'.', clWhite}, {'#', clTeal}});
}

TEST(TFont, SizeAndHeightAreTwoViewsOfOneValue)
{
    // The height is minus the size times 96 / 72, rounded: 10 points give 13.33, so -13, and 11
    // give 14.67, so -15. Going back, 13 * 72 / 96 = 9.75 rounds to 10, so no size drifts.
    struct Case {
        int size, height;
    } cases[] = {{8, -11}, {9, -12}, {10, -13}, {11, -15}, {12, -16}};
    TFont* f = New<TFont>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        f->SetSize(c.size);
        EXPECT_EQ(f->Height(), c.height);
        f->SetHeight(c.height);
        EXPECT_EQ(f->Size(), c.size);
    }
    f->Free();
}

TEST(TFont, ChangesFireOnChangeAndPropertiesWorkByName)
{
    TFont* f = New<TFont>();
    std::string trace;
    f->OnChange = MakeEvent<void(TObject*)>([&](TObject*) { trace += "change;"; });
    // The lower-case name shows that properties are found without regard to case. At 9 points the
    // height becomes -12.
    SetOrdProp(f, "size", 9);
    SetSetProp(f, "Style", "fsBold,fsUnderline");
    SetStrProp(f, "Name", GB("宋体"));
    f->SetColor(f->Color()); // no change, no event
    // One event for each of the three property changes; setting both styles at once counts as one.
    EXPECT_EQ(trace, "change;change;change;");
    EXPECT_EQ(f->Height(), -12);
    EXPECT_TRUE(f->Style().Contains(fsBold));
    EXPECT_EQ(GetSetProp(f, "Style"), "fsBold,fsUnderline");

    TFont* copy = New<TFont>();
    copy->Assign(f);
    EXPECT_EQ(copy->Name(), GB("宋体"));
    EXPECT_EQ(copy->Height(), -12);
    EXPECT_EQ(copy->Style(), f->Style());
    copy->Free();
    f->Free();
}

TEST(TFont, DecodesTextByItsCharset)
{
    PinnedACP acp(CodePages::GB);
    const WideString zhong = WideString::FromUtf8("中文");
    struct Case {
        TFontCharset charset;
        AnsiString bytes;
    } cases[] = {
        {GB2312_CHARSET, Utf8ToAnsi("中文", CodePages::GB)},
        {CHINESEBIG5_CHARSET, Utf8ToAnsi("中文", CodePages::BIG5)},
        {DEFAULT_CHARSET, Utf8ToAnsi("中文", CodePages::GB)},
    };
    // The same two characters come in as different bytes for each charset and must decode to one
    // wide text. The default charset follows the process's code page, which is GB here.
    TFont* f = New<TFont>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        f->SetCharset(c.charset);
        EXPECT_EQ(f->Decode(c.bytes), zhong);
    }
    {
        // With the inner pin in force the default charset reads Big5 bytes. The brace below puts
        // GB back.
        PinnedACP big5(CodePages::BIG5);
        f->SetCharset(DEFAULT_CHARSET);
        EXPECT_EQ(f->Decode(Utf8ToAnsi("中文", CodePages::BIG5)), zhong);
    }
    f->SetName("Wingdings");
    // In a symbol font a byte is a glyph number, not a letter, and maps to U+F000 plus the byte:
    // 0xFE gives U+F0FE.
    EXPECT_EQ(f->Decode("\xFE"), WideString(u"\uF0FE"));
    f->Free();
}

TEST(Colors, SystemColorsResolveToTheClassicTheme)
{
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
    EXPECT_EQ(ColorToRGB(clWindow), RGB(255, 255, 255));
    EXPECT_EQ(ColorToRGB(clHighlight), RGB(10, 36, 106));
    EXPECT_EQ(ColorToRGB(clInfoBk), RGB(255, 255, 225));
    // A value that is not a system colour passes through unchanged. Colours are stored as blue,
    // green, red from the high byte down, so the red part of 0xE7F9CE is 0xCE = 206.
    EXPECT_EQ(ColorToRGB(0xE7F9CE), 0xE7F9CE);
    EXPECT_EQ(GetRValue(0xE7F9CE), 206);
    EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
    EXPECT_EQ(StringToColor("clbtnface"), clBtnFace);
    EXPECT_EQ(StringToColor("$00E7F9CE"), 0xE7F9CE);
    EXPECT_EQ(ColorToString(0x123456), "$00123456");
    EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
}

TEST(Geometry, RectanglesAndMulDiv)
{
    TRect r;
    EXPECT_TRUE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)));
    EXPECT_EQ(r, Rect(5, 5, 10, 10));
    // Right and bottom edges lie outside a rectangle, so two that merely touch at x = 10 do not
    // intersect, and the result is emptied.
    EXPECT_FALSE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)));
    EXPECT_EQ(r, TRect{});
    // Bounds takes a width and a height: 2, 2, 3, 3 covers 2 to 4 in both directions, so 4 is
    // inside and 5 is not.
    EXPECT_TRUE(PtInRect(Bounds(2, 2, 3, 3), Point(4, 4)));
    EXPECT_FALSE(PtInRect(Bounds(2, 2, 3, 3), Point(5, 4)));
    // MulDiv rounds to the nearest whole number, away from zero here: -13 * 72 / 96 = -9.75 gives
    // -10. A zero divisor answers -1 instead of failing.
    EXPECT_EQ(MulDiv(-13, 72, 96), -10);
    EXPECT_EQ(MulDiv(9, 96, 72), 12);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(TCanvas, TextOutMeasuresWithFixedMetricsAndPaintsSolidBackgrounds)
{
    PinnedACP acp(CodePages::GB);
    RecordingCanvas c;
    // Two Chinese characters at 12 pixels and two letters at 6 make 36.
    EXPECT_EQ(c->TextWidth(GB("检验ab")), 36);
    EXPECT_EQ(c->TextHeight("x"), 12);
    c->Brush()->SetColor(clWindow);
    // With a solid brush the text's cell is filled before the text: 24 by 12 pixels from (5, 6)
    // ends at (29, 18). The clear brush below leaves the fill out.
    c->TextOut(5, 6, GB("单号"));
    c->Brush()->SetStyle(bsClear);
    c->TextOut(5, 30, "No");
    // TextOut leaves the pen at the right end of the text: 5 + 2 * 6 = 17.
    EXPECT_EQ(c->PenPos(), Point(17, 30));
    EXPECT_EQ(c.rec->Log(),
        "FillRect 5,6,29,18 #FFFFFF\n"
        "Text 5,6 \"单号\" Arial/-12/#000000\n"
        "Text 5,30 \"No\" Arial/-12/#000000\n");
}

TEST(TCanvas, DrawTextCentresOneLineAndUnderlinesTheAccelerator)
{
    PinnedACP acp(CodePages::GB);
    RecordingCanvas c;
    c->Brush()->SetStyle(bsClear);
    TRect r = Rect(0, 0, 100, 20);
    // Vertically the text starts at (20 - 12) / 2 = 4. The underline starts after "确定(", 29 + 30 =
    // 59, is 6 pixels long and lies on the text's last row, 4 + 12 - 1 = 15.
    int h = c->DrawText(GB("确定(&O)"), r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    EXPECT_EQ(h, 12);
    // 24 + 18 pixels wide, centred: x = (100 - 42) / 2; the "O" follows "确定(".
    EXPECT_EQ(c.rec->Log(),
        "Text 29,4 \"确定(O)\" Arial/-12/#000000 clip 0,0,100,20\n"
        "Line 59,15-65,15 #000000/1\n");

    c.rec->Clear();
    TRect r2 = Rect(0, 0, 100, 20);
    // "&&" prints one ampersand, so the text is 18 pixels wide and starts at 100 - 18 = 82.
    // DT_NOCLIP drops the clip from the log, and DT_NOPREFIX below prints the "&" as it stands.
    c->DrawText("A&&B", r2, DT_SINGLELINE | DT_RIGHT | DT_NOCLIP);
    TRect r3 = Rect(0, 20, 100, 40);
    c->DrawText("&Save", r3, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(c.rec->Log(),
        "Text 82,0 \"A&B\" Arial/-12/#000000\n"
        "Text 0,20 \"&Save\" Arial/-12/#000000 clip 0,20,100,40\n");
}

TEST(TCanvas, DrawTextWrapsAndMeasures)
{
    PinnedACP acp(CodePages::GB);
    RecordingCanvas c;
    // Widths are characters times 6, or 12 for Chinese ones. At width 50, "one two" (42) fits and
    // the whole text (78) does not. On a single line the CR and LF count as characters too: 13 * 6
    // = 78.
    struct Case {
        const char* text;
        unsigned format;
        int width;
        TRect expected;
    } cases[] = {
        {"one two three", DT_WORDBREAK, 50, Rect(0, 0, 42, 24)},       // "one two" | "three"
        {"检验单明细", DT_WORDBREAK, 40, Rect(0, 0, 36, 24)},           // breaks between CJK characters
        {"line1\r\nline22", 0, 100, Rect(0, 0, 36, 24)},
        {"line1\r\nline22", DT_SINGLELINE, 100, Rect(0, 0, 78, 12)},
        {"&Open", DT_SINGLELINE, 100, Rect(0, 0, 24, 12)},
        {"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS, 40, Rect(0, 0, 36, 12)}, // "abc..."
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        TRect r = Rect(0, 0, k.width, 0);
        // DT_CALCRECT writes the size needed into r, whose height starts at 0, and the return
        // value is that height.
        int h = c->DrawText(GB(k.text), r, k.format | DT_CALCRECT);
        EXPECT_EQ(r, k.expected);
        EXPECT_EQ(h, k.expected.Bottom);
    }
    EXPECT_EQ(c.rec->Log(), ""); // measuring draws nothing

    c->Brush()->SetStyle(bsClear);
    TRect r = Rect(0, 0, 50, 30);
    // Each wrapped line is centred by itself: (50 - 42) / 2 = 4 for the first and (50 - 30) / 2 =
    // 10 for the second.
    c->DrawText("one two three", r, DT_WORDBREAK | DT_CENTER | DT_NOCLIP);
    EXPECT_EQ(c.rec->Log(),
        "Text 4,0 \"one two\" Arial/-12/#000000\n"
        "Text 10,12 \"three\" Arial/-12/#000000\n");
}

TEST(TCanvas, OriginAndClipAreKeptAndGivenBack)
{
    RecordingCanvas c;
    EXPECT_EQ(c->ClipRect(), Rect(0, 0, 200, 100));
    {
        TCanvasSaver saver(c.canvas);
        // ClipRect answers in coordinates relative to the moved origin, while the log holds device
        // coordinates: the clip 0,0,50,30 is logged as 10,20,60,50.
        c->MoveOrigin(10, 20);
        c->IntersectClipRect(Rect(0, 0, 50, 30));
        EXPECT_EQ(c->ClipRect(), Rect(0, 0, 50, 30));
        c->Brush()->SetColor(clRed);
        // The fill is logged in full, not cut to the clip: -5 + 10 = 5 on the left and 60 + 10 =
        // 70 on the right.
        c->FillRect(Rect(-5, -5, 60, 40));
        // A second clip can only narrow the first, so the right and bottom edges stay at 50 and
        // 30.
        c->IntersectClipRect(Rect(40, 20, 100, 100));
        EXPECT_EQ(c->ClipRect(), Rect(40, 20, 50, 30));
        c->MoveTo(0, 0);
        c->LineTo(5, 5);
    }
    EXPECT_EQ(c->Origin(), Point(0, 0));
    c->Pen()->SetStyle(psDot);
    c->Pen()->SetMode(pmXor);
    // The saver gave back the origin and the clip, but not the brush colour: the rectangle is
    // still filled red.
    c->Rectangle(1, 2, 3, 4);
    EXPECT_EQ(c.rec->Log(),
        "Clip 10,20,60,50\n"
        "FillRect 5,15,70,60 #FF0000\n"
        "Clip 50,40,60,50\n"
        "Line 10,20-15,25 #000000/1\n"
        "Clip off\n"
        "Rectangle 1,2,3,4 pen #000000/1 psDot pmXor brush #FF0000\n");
}

TEST(TCanvas, RestoreDCByLevel)
{
    RecordingCanvas c;
    int outer = c->SaveDC();
    c->SetOrigin({1, 1});
    c->SaveDC();
    c->SetOrigin({2, 2});
    // A negative level counts back from the latest save, so -1 undoes one SaveDC. A level answered
    // by SaveDC also unwinds the saves made after it, as with outer below.
    c->RestoreDC(-1);
    EXPECT_EQ(c->Origin(), Point(1, 1));
    c->SaveDC();
    c->SetOrigin({3, 3});
    c->RestoreDC(outer);
    EXPECT_EQ(c->Origin(), Point(0, 0));
    c->RestoreDC(outer); // nothing left to restore
    EXPECT_EQ(c->Origin(), Point(0, 0));
}

TEST(TBitmap, TransparentColourIsTheBottomLeftPixelUnlessFixed)
{
    TBitmap* b = New<TBitmap>();
    DrawStrip(b);
    EXPECT_EQ(b->Width(), 6);
    EXPECT_EQ(b->TransparentColor(), clTeal);
    // Setting a colour also switches the mode to fixed; clDefault goes back to reading the
    // bottom-left pixel.
    b->SetTransparentColor(clWhite);
    EXPECT_EQ(b->TransparentColor(), clWhite);
    EXPECT_EQ(b->TransparentMode(), tmFixed);
    b->SetTransparentColor(clDefault);
    EXPECT_EQ(b->TransparentColor(), clTeal);
    // A position outside the bitmap answers clNone rather than failing.
    EXPECT_EQ(b->Pixel(9, 9), clNone);
    b->Free();
}

TEST(TBitmap, GlyphStrips)
{
    // A width that is a whole multiple of the height gives that many glyphs: 48 / 16 = 3.
    // Otherwise, as for 19 by 14 or an empty bitmap, the strip counts as one glyph.
    struct Case {
        int w, h, glyphs;
    } cases[] = {{32, 16, 2}, {48, 16, 3}, {19, 14, 1}, {16, 16, 1}, {0, 0, 1}};
    TBitmap* b = New<TBitmap>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        b->SetSize(c.w, c.h);
        EXPECT_EQ(GlyphsInStrip(*b), c.glyphs);
    }
    DrawStrip(b);
    EXPECT_EQ(GlyphRect(*b, 2, 1), Rect(3, 0, 6, 2));
    TBitmap* second = New<TBitmap>();
    CopyGlyph(second, *b, 2, 1);
    EXPECT_EQ(second->Width(), 3);
    // The copy's (0, 0) is the strip's (3, 0), and its (2, 1) is the strip's (5, 1).
    EXPECT_EQ(second->Pixel(0, 0), clGray);
    EXPECT_EQ(second->Pixel(2, 1), clWhite);
    second->Free();
    b->Free();
}

TEST(TBitmap, BrushCopyOfAGlyphReplacesTheTransparentColour)
{
    TBitmap* strip = New<TBitmap>();
    DrawStrip(strip);
    TBitmap* target = New<TBitmap>();
    target->SetSize(8, 4);
    TCanvas* c = target->Canvas();
    c->Brush()->SetColor(clYellow);
    // The second (disabled) glyph at (2, 1), teal replaced by the brush.
    c->BrushCopy(Bounds(2, 1, 3, 2), strip, GlyphRect(*strip, 2, 1), strip->TransparentColor());
    // Target pixel (x, y) comes from strip pixel (x + 1, y - 1), so (3, 2) reads the teal at (4,
    // 1).
    EXPECT_EQ(target->Pixel(2, 1), clGray);
    EXPECT_EQ(target->Pixel(2, 2), clGray);
    EXPECT_EQ(target->Pixel(3, 2), clYellow); // was teal
    EXPECT_EQ(target->Pixel(4, 2), clWhite);
    EXPECT_EQ(target->Pixel(1, 1), clWhite); // untouched
    // A headless bitmap's canvas records as well as keeping pixels. The assertion stops the test
    // before a null pointer could be used.
    auto* rec = dynamic_cast<TRecordingCanvasBackend*>(c->Backend());
    ASSERT_NE(rec, nullptr);
    // BrushCopy is a fill with the brush followed by a transparent draw, so the brush shows
    // wherever teal was left out.
    EXPECT_EQ(rec->Log(),
        "FillRect 2,1,5,3 #FFFF00\n"
        "Draw 2,1,5,3 6x2[3,0,6,2] transparent #008080\n");

    // Draw of a transparent bitmap leaves its background out.
    strip->SetTransparent(true);
    c->Draw(0, 2, strip);
    EXPECT_EQ(target->Pixel(0, 2), clRed);
    EXPECT_EQ(target->Pixel(0, 3), clWhite); // teal: left out
    EXPECT_EQ(target->Pixel(1, 3), clRed);

    // Resizing drops the canvas's back end; the next one sees the new size.
    target->SetSize(20, 10);
    // The rec pointer above must not be used after the resize, because its back end is gone.
    EXPECT_EQ(c->ClipRect(), Rect(0, 0, 20, 10));
    target->Free();
    strip->Free();
}

TEST(TCanvas, CopyRectReadsAnotherBitmapCanvas)
{
    TBitmap* source = New<TBitmap>();
    DrawStrip(source);
    TBitmap* dest = New<TBitmap>();
    dest->SetSize(3, 2);
    // The source rectangle picks the second glyph. CopyRect treats no colour as transparent, so
    // teal arrives as teal.
    dest->Canvas()->CopyRect(Rect(0, 0, 3, 2), source->Canvas(), Rect(3, 0, 6, 2));
    EXPECT_EQ(dest->Pixel(0, 0), clGray);
    EXPECT_EQ(dest->Pixel(1, 1), clTeal);
    dest->Free();
    source->Free();
}

TEST(Resources, BitmapsAndStringsByName)
{
    // Registrations are shared by the whole program, so the test takes them out again at its end.
    // Names are matched without regard to case, but the bitmap keeps the name as it was asked for.
    RegisterBitmapResource("TESTSTRIP", DrawStrip);
    RegisterStringResource(65001, GB("检验单"));
    TBitmap* b = New<TBitmap>();
    b->LoadFromResourceName(HInstance, "TestStrip");
    EXPECT_EQ(b->Width(), 6);
    EXPECT_EQ(b->Pixel(0, 0), clRed);
    EXPECT_EQ(b->ResourceName(), "TestStrip");
    EXPECT_THROW(b->LoadFromResourceName(HInstance, "NOSUCH"), EResNotFound);
    EXPECT_EQ(b->Width(), 6); // a failed load keeps the image
    EXPECT_EQ(LoadStr(65001), GB("检验单"));
    // An unknown string number gives an empty text, while an unknown bitmap name throws.
    EXPECT_EQ(LoadStr(65002), "");
    UnregisterBitmapResource("TESTSTRIP");
    UnregisterStringResource(65001);
    EXPECT_FALSE(BitmapResourceExists("TESTSTRIP"));
    b->Free();
}

TEST(Metrics, ClassicDesktop)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    // An unknown metric answers 0.
    EXPECT_EQ(GetSystemMetrics(9999), 0);
}

} // namespace
