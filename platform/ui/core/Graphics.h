#pragma once
// Geometry, colours, fonts, pens, brushes, the canvas, bitmaps, module
// resources and screen metrics: everything the controls paint with.
//
// A TCanvas is a front end: it keeps the pen, brush, font, pen position,
// origin and clip, resolves colours and decodes texts by the font's
// character set, lays out DrawText, and hands each operation in device
// coordinates to a narrow back end (GraphicsBackend.h). Tests use the
// recording back end (GraphicsRecording.h), which logs every operation with
// fixed font metrics; platform/display supplies a raster one with real fonts.
//
//   TCanvas* c = New<TCanvas>();
//   c->SetBackend(std::make_unique<TRecordingCanvasBackend>(TSize{100, 20}));
//   c->Brush()->SetColor(clBtnFace);
//   c->FillRect(Rect(0, 0, 100, 20));
//   c->DrawText(GB("确定(&O)"), r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
//   c->Free();

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Set.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TCanvas;
class TCanvasBackend;
class TBitmap;
class TPropertyRegistrar;

KW_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
KW_DECLARE_EXCEPTION(EResNotFound, Exception);

// ---------------------------------------------------------------------------
// Geometry

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// A rectangle whose right and bottom edges lie just outside it, as the
// platform counts them: Rect(0, 0, 10, 10) covers pixels 0..9.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    TPoint TopLeft() const { return {Left, Top}; }
    TPoint BottomRight() const { return {Right, Bottom}; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TPoint Point(int x, int y) { return {x, y}; }
inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }
inline bool PtInRect(const TRect& r, TPoint p) { return r.Contains(p); }
inline bool IsRectEmpty(const TRect& r) { return r.IsEmpty(); }
void OffsetRect(TRect& r, int dx, int dy);
void InflateRect(TRect& r, int dx, int dy);
// The common part of a and b; false (and an all-zero result) when they do
// not overlap.
bool IntersectRect(TRect& out, const TRect& a, const TRect& b);
bool UnionRect(TRect& out, const TRect& a, const TRect& b);

// a * b / c rounded to the nearest integer, halves away from zero; -1 when
// c is 0 (as the platform's MulDiv answers).
int MulDiv(int a, int b, int c);

// ---------------------------------------------------------------------------
// Colours

// A colour: 0x00BBGGRR for a fixed colour (red in the low byte), or
// 0x80000000 | index for a system colour that ColorToRGB resolves from the
// desktop theme. clNone and clDefault are markers, never drawn as such.
using TColor = std::int32_t;

inline constexpr TColor RGB(int r, int g, int b)
{
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int GetRValue(TColor c) { return c & 0xFF; }
inline constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
inline constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

// Indexes of the system colours (GetSysColor).
enum TSysColorIndex {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
};

inline constexpr TColor SysColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index)); }

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clLtGray = clSilver;
inline constexpr TColor clDkGray = clGray;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;    // no colour: nothing is painted
inline constexpr TColor clDefault = 0x20000000; // "whatever the owner uses"

inline constexpr TColor clScrollBar = SysColor(COLOR_SCROLLBAR);
inline constexpr TColor clBackground = SysColor(COLOR_BACKGROUND);
inline constexpr TColor clActiveCaption = SysColor(COLOR_ACTIVECAPTION);
inline constexpr TColor clInactiveCaption = SysColor(COLOR_INACTIVECAPTION);
inline constexpr TColor clMenu = SysColor(COLOR_MENU);
inline constexpr TColor clWindow = SysColor(COLOR_WINDOW);
inline constexpr TColor clWindowFrame = SysColor(COLOR_WINDOWFRAME);
inline constexpr TColor clMenuText = SysColor(COLOR_MENUTEXT);
inline constexpr TColor clWindowText = SysColor(COLOR_WINDOWTEXT);
inline constexpr TColor clCaptionText = SysColor(COLOR_CAPTIONTEXT);
inline constexpr TColor clActiveBorder = SysColor(COLOR_ACTIVEBORDER);
inline constexpr TColor clInactiveBorder = SysColor(COLOR_INACTIVEBORDER);
inline constexpr TColor clAppWorkSpace = SysColor(COLOR_APPWORKSPACE);
inline constexpr TColor clHighlight = SysColor(COLOR_HIGHLIGHT);
inline constexpr TColor clHighlightText = SysColor(COLOR_HIGHLIGHTTEXT);
inline constexpr TColor clBtnFace = SysColor(COLOR_BTNFACE);
inline constexpr TColor clBtnShadow = SysColor(COLOR_BTNSHADOW);
inline constexpr TColor clGrayText = SysColor(COLOR_GRAYTEXT);
inline constexpr TColor clBtnText = SysColor(COLOR_BTNTEXT);
inline constexpr TColor clInactiveCaptionText = SysColor(COLOR_INACTIVECAPTIONTEXT);
inline constexpr TColor clBtnHighlight = SysColor(COLOR_BTNHIGHLIGHT);
inline constexpr TColor cl3DDkShadow = SysColor(COLOR_3DDKSHADOW);
inline constexpr TColor cl3DLight = SysColor(COLOR_3DLIGHT);
inline constexpr TColor clInfoText = SysColor(COLOR_INFOTEXT);
inline constexpr TColor clInfoBk = SysColor(COLOR_INFOBK);
inline constexpr TColor clHotLight = SysColor(COLOR_HOTLIGHT);
inline constexpr TColor clGradientActiveCaption = SysColor(COLOR_GRADIENTACTIVECAPTION);
inline constexpr TColor clGradientInactiveCaption = SysColor(COLOR_GRADIENTINACTIVECAPTION);
inline constexpr TColor clMenuHighlight = SysColor(COLOR_MENUHILIGHT);
inline constexpr TColor clMenuBar = SysColor(COLOR_MENUBAR);

// The fixed RGB value (0x00BBGGRR) of a system colour in the classic
// desktop theme; 0 for an unknown index.
TColor GetSysColor(int index);
// A system colour resolved to its fixed value; any other colour as it is.
TColor ColorToRGB(TColor color);
// Colour names as layouts store them ("clBtnFace"), or "$00BBGGRR".
AnsiString ColorToString(TColor color);
TColor StringToColor(const AnsiString& text); // raises EConvertError
bool IdentToColor(const AnsiString& ident, TColor& color);
bool ColorToIdent(TColor color, AnsiString& ident);

// ---------------------------------------------------------------------------
// Screen metrics

enum TSystemMetric {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXDLGFRAME = 7,
    SM_CYDLGFRAME = 8,
    SM_CYVTHUMB = 9,
    SM_CXHTHUMB = 10,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CXCURSOR = 13,
    SM_CYCURSOR = 14,
    SM_CYMENU = 15,
    SM_CXFULLSCREEN = 16,
    SM_CYFULLSCREEN = 17,
    SM_CYVSCROLL = 20,
    SM_CXHSCROLL = 21,
    SM_CXFRAME = 32,
    SM_CYFRAME = 33,
    SM_CXEDGE = 45,
    SM_CYEDGE = 46,
    SM_CXSMICON = 49,
    SM_CYSMICON = 50,
};

// Metrics of the classic desktop at 1024 x 768; 0 for an index not kept.
int GetSystemMetrics(int index);
// Lets the display back end report the real screen (and tests pin one).
void SetSystemMetric(int index, int value);

inline constexpr int ScreenPixelsPerInch = 96;

// ---------------------------------------------------------------------------
// Fonts, pens, brushes

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = int;

inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;
inline constexpr TFontCharset SHIFTJIS_CHARSET = 128;
inline constexpr TFontCharset HANGEUL_CHARSET = 129;
inline constexpr TFontCharset GB2312_CHARSET = 134;
inline constexpr TFontCharset CHINESEBIG5_CHARSET = 136;
inline constexpr TFontCharset OEM_CHARSET = 255;

// The code page a font's texts are written in: 936 for GB2312_CHARSET, 950
// for CHINESEBIG5_CHARSET, 1252 for ANSI_CHARSET, 437 for OEM_CHARSET, the
// system code page for DEFAULT_CHARSET and anything else. Symbol fonts
// (WingDings and the like) take their bytes as symbol codes instead, see
// TFont::Decode.
int CharsetCodePage(TFontCharset charset);
// True for the symbol fonts whose bytes are glyph numbers, not characters.
bool IsSymbolFontName(const AnsiString& name);

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor,
};
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

// The base of fonts, pens and brushes: every change fires OnChange, which
// is how a canvas or a control learns that its font was edited.
class TGraphicsObject : public TPersistent {
    KW_CLASS(TGraphicsObject, TPersistent)
public:
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

// A font as the platform describes it. Size (points) and Height (pixels)
// are two views of one value at PixelsPerInch: Height = -Size * 96 / 72;
// a negative height is the character height, a positive one the cell
// height with the internal leading.
class TFont : public TGraphicsObject {
    KW_CLASS(TFont, TGraphicsObject)
public:
    void Create();
    void Assign(TPersistent* source) override;

    const AnsiString& Name() const { return m_name; }
    void SetName(const AnsiString& name);
    int Size() const;
    void SetSize(int size);
    int Height() const { return m_height; }
    void SetHeight(int height);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFontCharset Charset() const { return m_charset; }
    void SetCharset(TFontCharset charset);
    TFontPitch Pitch() const { return m_pitch; }
    void SetPitch(TFontPitch pitch);
    // The average character width forced on the font, in pixels: the glyphs
    // are drawn narrower or wider to it (a double-byte character twice as
    // wide). 0 keeps the font's own width. Not published: only code that
    // derives a measuring font sets it.
    int Width() const { return m_width; }
    void SetWidth(int width);

    // The text of this font's code page as wide text: decoded by
    // CharsetCodePage(Charset()), or byte by byte into U+F000 + byte for a
    // symbol font.
    WideString Decode(const AnsiString& text) const;
    // The name as wide text, decoded by the code page of the font's
    // character set (a font's name is written in it: "宋体" in 936).
    const WideString& WideName() const;

    int PixelsPerInch = ScreenPixelsPerInch;

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    AnsiString m_name = "MS Sans Serif";
    bool m_symbolName = false; // the name is one of a symbol font (Decode maps bytes to its glyphs)
    // WideName's text and the code page it was decoded by (-1: not yet);
    // the system code page behind DEFAULT_CHARSET can change.
    mutable WideString m_wideName;
    mutable int m_wideNameCodePage = -1;
    int m_height = -11; // 8 points
    TFontStyles m_style;
    TColor m_color = clWindowText;
    TFontCharset m_charset = DEFAULT_CHARSET;
    TFontPitch m_pitch = fpDefault;
    int m_width = 0;
};

class TPen : public TGraphicsObject {
    KW_CLASS(TPen, TGraphicsObject)
public:
    void Create() {}
    void Assign(TPersistent* source) override;

    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    int Width() const { return m_width; }
    void SetWidth(int width);
    TPenStyle Style() const { return m_style; }
    void SetStyle(TPenStyle style);
    TPenMode Mode() const { return m_mode; }
    void SetMode(TPenMode mode);

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    TColor m_color = clBlack;
    int m_width = 1;
    TPenStyle m_style = psSolid;
    TPenMode m_mode = pmCopy;
};

class TBrush : public TGraphicsObject {
    KW_CLASS(TBrush, TGraphicsObject)
public:
    void Create() {}
    void Assign(TPersistent* source) override;

    TColor Color() const { return m_color; }
    // A colour given to a clear brush makes it solid again.
    void SetColor(TColor color);
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle style);

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    TColor m_color = clWhite;
    TBrushStyle m_style = bsSolid;
};

// ---------------------------------------------------------------------------
// Graphics and bitmaps

// An image that can draw itself on a canvas.
class TGraphic : public TPersistent {
    KW_CLASS(TGraphic, TPersistent)
public:
    void Create() {}

    virtual int Width() const { return 0; }
    virtual void SetWidth(int) {}
    virtual int Height() const { return 0; }
    virtual void SetHeight(int) {}
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    bool Transparent() const { return m_transparent; }
    virtual void SetTransparent(bool value);

    TNotifyEvent OnChange;

protected:
    friend class TCanvas;
    // Draws the whole image into rect (stretched when the sizes differ).
    virtual void Draw(TCanvas* canvas, const TRect& rect) = 0;
    virtual void Changed();

    bool m_transparent = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };

// A bitmap whose pixels live here, 32 bits each (0xAARRGGBB, alpha 0xFF
// for an opaque pixel), so bitmaps work without a display. PixelFormat is
// kept for what the original reads back; the storage is always 32-bit.
//
// Its Canvas paints into those pixels: headless, fills, pixels and blits
// change them and everything is also logged; once the display back end is
// installed (SetBitmapBackendFactory) the canvas paints with real fonts.
class TBitmap : public TGraphic {
    KW_CLASS(TBitmap, TGraphic)
public:
    void Create();
    void Destroy() override;
    void Assign(TPersistent* source) override;

    int Width() const override { return m_width; }
    void SetWidth(int width) override { SetSize(width, m_height); }
    int Height() const override { return m_height; }
    void SetHeight(int height) override { SetSize(m_width, height); }
    // New pixels are white; kept pixels stay where they were.
    void SetSize(int width, int height);
    TPixelFormat PixelFormat() const { return m_pixelFormat; }
    void SetPixelFormat(TPixelFormat format) { m_pixelFormat = format; }

    TCanvas* Canvas();

    // The colour taken as transparent: with tmAuto (the default) the colour
    // of the bottom-left pixel; with tmFixed the one set.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return m_transparentMode; }
    void SetTransparentMode(TTransparentMode mode) { m_transparentMode = mode; }

    // Pixels as colours (0x00BBGGRR); reads outside the bitmap give clNone,
    // writes outside it do nothing.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);
    std::uint32_t* Data() { return m_pixels.data(); }
    const std::uint32_t* Data() const { return m_pixels.data(); }

    // Replaces the image with the module resource of that name (see
    // RegisterBitmapResource); raises EResNotFound when there is none. The
    // instance handle is accepted for the ported calls and not used.
    void LoadFromResourceName(std::uintptr_t instance, const AnsiString& name);
    void LoadFromResourceID(std::uintptr_t instance, int id);
    // The resource the image was last loaded from (for logs); empty after
    // any other change of size.
    const AnsiString& ResourceName() const { return m_resourceName; }

    // Fills the bitmap from a picture of characters, one string per row,
    // each character looked up in the palette ('.' -> clWhite, ...).
    void SetFromPicture(std::initializer_list<const char*> rows,
        std::initializer_list<std::pair<char, TColor>> palette);

    // Packs and unpacks a 0x00BBGGRR colour into the pixel format.
    static std::uint32_t ToPixel(TColor rgb) { return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); }
    static TColor FromPixel(std::uint32_t px) { return static_cast<TColor>((px >> 16 & 0xFF) | (px & 0xFF00) | (px & 0xFF) << 16); }

protected:
    void Draw(TCanvas* canvas, const TRect& rect) override;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_pixels;
    TPixelFormat m_pixelFormat = pfDevice;
    TColor m_transparentColor = clDefault;
    TTransparentMode m_transparentMode = tmAuto;
    TCanvas* m_canvas = nullptr;
    AnsiString m_resourceName;
};

// A picture of one pixel to measure text on (DT_CALCRECT) as a picture
// draws it: with the font's real metrics where a display draws it, so that
// what is sized to its text is never cut.
TOwned<TBitmap> MeasuringBitmap();

// Strips of glyphs: one bitmap holding several images of equal width side
// by side (a normal and a disabled one, say).
//
// The number of images a strip holds when its width is a whole multiple of
// its height (width div height), else 1.
int GlyphsInStrip(const TBitmap& strip);
// The rectangle of image `index` (0-based) of a strip of numGlyphs images.
TRect GlyphRect(const TBitmap& strip, int numGlyphs, int index);
// Copies image `index` into dest, which takes its size.
void CopyGlyph(TBitmap* dest, const TBitmap& strip, int numGlyphs, int index);

// Makes the back end of a bitmap's canvas. The default keeps the pixels
// headless (TRecordingCanvasBackend on the bitmap); the display back end
// installs one with real fonts. nullptr puts the default back.
using TBitmapBackendFactory = std::unique_ptr<TCanvasBackend> (*)(TBitmap* target);
void SetBitmapBackendFactory(TBitmapBackendFactory factory);
std::unique_ptr<TCanvasBackend> MakeBitmapBackend(TBitmap* target);

// ---------------------------------------------------------------------------
// The canvas

// DrawText formats.
enum : unsigned {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,  // with DT_SINGLELINE only
    DT_BOTTOM = 0x8,   // with DT_SINGLELINE only
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400, // measure only: the rectangle's right and bottom are set
    DT_NOPREFIX = 0x800, // "&" is an ordinary character
    DT_END_ELLIPSIS = 0x8000,
    DT_HIDEPREFIX = 0x100000, // "&" is removed but nothing is underlined
};

// The drawing surface of a control, a bitmap or an image.
//
// Coordinates are logical: Origin() is added to reach the device, so a
// parent can paint a child at its place. The clip is kept as one rectangle
// in device coordinates; SaveDC/RestoreDC (or TCanvasSaver) keep and give
// back the origin and the clip around a piece of painting.
class TCanvas : public TPersistent {
    KW_CLASS(TCanvas, TPersistent)
public:
    TCanvas();
    ~TCanvas() override;
    void Create();
    void Destroy() override;

    // The back end the operations go to. Without one the canvas first asks
    // CreateHandle for one; failing that, operations do nothing and texts
    // are measured with the fixed metrics of the recording back end.
    TCanvasBackend* Backend();
    void SetBackend(std::unique_ptr<TCanvasBackend> backend);
    bool HandleAllocated() const { return m_backend != nullptr; }

    // Drawing tools. The setters copy the given object.
    TFont* Font() const { return m_font; }
    void SetFont(TFont* font) { m_font->Assign(font); }
    TPen* Pen() const { return m_pen; }
    void SetPen(TPen* pen) { m_pen->Assign(pen); }
    TBrush* Brush() const { return m_brush; }
    void SetBrush(TBrush* brush) { m_brush->Assign(brush); }
    TPoint PenPos() const { return m_penPos; }
    void SetPenPos(TPoint p) { m_penPos = p; }

    // Shapes: the pen draws the outline, the brush fills the inside.
    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const std::vector<TPoint>& points);
    void Polygon(const std::vector<TPoint>& points);
    // A dotted rectangle drawn by inverting, so a second call takes it away.
    void DrawFocusRect(const TRect& r);

    // Text. A solid brush paints the text's background, a clear one leaves
    // what is under it.
    void TextOut(int x, int y, const AnsiString& text);
    // The text at (x, y), cut to r; a solid brush fills all of r first.
    void TextRect(const TRect& r, int x, int y, const AnsiString& text);
    int TextWidth(const AnsiString& text) { return TextExtent(text).cx; }
    int TextHeight(const AnsiString& text) { return TextExtent(text).cy; }
    TSize TextExtent(const AnsiString& text);
    // Lays the text out in r by the DT_ format; answers the height of the
    // text. With DT_CALCRECT nothing is drawn and r's right and bottom are
    // set to what the text needs.
    int DrawText(const AnsiString& text, TRect& r, unsigned format);

    // Images.
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& r, TGraphic* graphic);
    // Copies source of the bitmap to dest, every pixel of `color` replaced
    // by the brush.
    void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color);
    // Copies part of another canvas (when its back end can read pixels).
    void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source);
    // Draws part of a bitmap; with a transparent colour, its pixels are left
    // out. This is the one image operation the others come down to.
    void DrawBitmapPart(const TRect& dest, const TBitmap& bitmap, const TRect& source,
        std::optional<TColor> transparent = std::nullopt);

    TColor Pixels(int x, int y);
    void SetPixels(int x, int y, TColor color);

    // Clipping and origin.
    // The clip in logical coordinates (the whole device when none is set).
    TRect ClipRect();
    // Narrows the clip to r (logical coordinates).
    void IntersectClipRect(const TRect& r);
    // Takes the clip away.
    void ResetClip();
    TPoint Origin() const { return m_origin; }
    void SetOrigin(TPoint origin) { m_origin = origin; }
    void MoveOrigin(int dx, int dy) { m_origin = {m_origin.X + dx, m_origin.Y + dy}; }
    // Keeps the origin and clip; answers the level to restore to.
    int SaveDC();
    // Gives back what SaveDC kept at that level (and drops the later ones);
    // a negative level counts back from the last save (-1 the last).
    void RestoreDC(int level);

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override point: make a back end when the first operation needs one
    // (a control canvas binds to its control here). The default makes none.
    virtual void CreateHandle() {}
    // Drops the back end (a bitmap changing size, a control losing its
    // window); the next operation asks CreateHandle again.
    void FreeHandle();

private:
    struct SavedState {
        TPoint origin;
        std::optional<TRect> clip;
    };

    TPoint ToDevice(int x, int y) const { return {x + m_origin.X, y + m_origin.Y}; }
    TRect ToDevice(const TRect& r) const;
    std::vector<TPoint> ToDevice(const std::vector<TPoint>& points) const;
    void ApplyClip();
    void FillTextBackground(const TRect& deviceRect);
    // Draws one line of laid-out text with its accelerator underline.
    void DrawTextLine(TPoint at, const WideString& line, int underline, const TRect* clip);

    TFont* m_font = nullptr;
    TPen* m_pen = nullptr;
    TBrush* m_brush = nullptr;
    TPoint m_penPos;
    TPoint m_origin;
    std::optional<TRect> m_clip; // device coordinates
    std::vector<SavedState> m_saved;
    std::unique_ptr<TCanvasBackend> m_backend;
};

// Keeps a canvas's origin and clip for the life of a scope.
class TCanvasSaver {
public:
    explicit TCanvasSaver(TCanvas* canvas) : m_canvas(canvas), m_level(canvas->SaveDC()) {}
    ~TCanvasSaver() { m_canvas->RestoreDC(m_level); }
    TCanvasSaver(const TCanvasSaver&) = delete;
    TCanvasSaver& operator=(const TCanvasSaver&) = delete;

private:
    TCanvas* m_canvas;
    int m_level;
};

// The platform's DrawText over a canvas: count -1 takes the whole text,
// otherwise its first count bytes.
int DrawText(TCanvas* canvas, const AnsiString& text, int count, TRect* rect, unsigned format);

// The one-pixel bevel of the classic desktop along the inside of r: the top
// and left lines in topLeft, the bottom and right ones in bottomRight (which
// also takes the bottom-left and top-right corners). The defaults give the
// raised look of buttons, headers and title cells; swapped, it is sunken.
void DrawBevel(TCanvas* canvas, const TRect& r, TColor topLeft = clBtnHighlight, TColor bottomRight = clBtnShadow);

// ---------------------------------------------------------------------------
// Module resources

// The instance handle ported calls pass to the resource loaders.
inline constexpr std::uintptr_t HInstance = 1;

// Bitmaps are registered as functions that draw them, called at each load,
// so no binary images are kept. Names ignore letter case; a second
// registration of a name replaces the first.
using TBitmapResource = std::function<void(TBitmap* bitmap)>;
void RegisterBitmapResource(const AnsiString& name, TBitmapResource draw);
void UnregisterBitmapResource(const AnsiString& name);
bool BitmapResourceExists(const AnsiString& name);

// The string table: LoadStr gives the text registered for an id, or an
// empty text when none is.
void RegisterStringResource(int id, const AnsiString& text);
void UnregisterStringResource(int id);
AnsiString LoadStr(int id);

// Registers resources when the unit that defines it is loaded:
//   static TResourceRegistration reg([] { RegisterBitmapResource("CHECKED", ...); });
struct TResourceRegistration {
    explicit TResourceRegistration(const std::function<void()>& registerAll) { registerAll(); }
};
