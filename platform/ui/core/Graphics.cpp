/*
 * Backs the drawing layer with rectangle arithmetic, colour lookup and naming, a table of screen
 * metrics, the state of fonts, pens and brushes, and a registry of bitmap and string resources.
 * Font, pen and brush setters store a value only when it differs, then report through Changed, so
 * a handler on OnChange already sees the new state. Assign copies the fields directly and reports
 * once. System colours are negative numbers that ColorToRGB resolves through a fixed theme table.
 * Resources and metrics live in function-local statics shared by the whole process, and the
 * resource maps are reached under one lock.
 */
#include "platform/ui/core/Graphics.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

// ---------------------------------------------------------------------------
// Geometry

void OffsetRect(TRect& r, int dx, int dy)
{
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

void InflateRect(TRect& r, int dx, int dy)
{
    r.Left -= dx;
    r.Right += dx;
    r.Top -= dy;
    r.Bottom += dy;
}

// Takes the larger of the near edges and the smaller of the far ones: {0,0,10,10} with {5,5,20,20}
// gives {5,5,10,10}. An empty result is normalised to the default rectangle. The work is done in a
// local, so out may be the same object as a or b.
bool IntersectRect(TRect& out, const TRect& a, const TRect& b)
{
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    if (r.IsEmpty()) {
        out = TRect{};
        return false;
    }
    out = r;
    return true;
}

bool UnionRect(TRect& out, const TRect& a, const TRect& b)
{
    // An empty operand is skipped rather than merged, otherwise a blank rectangle at the origin
    // would stretch the result to 0,0.
    if (a.IsEmpty())
        out = b;
    else if (b.IsEmpty())
        out = a;
    else
        out = {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
    if (out.IsEmpty()) {
        out = TRect{};
        return false;
    }
    return true;
}

// Computes a * b / c in 64 bits, so the product cannot overflow, and rounds halves away from zero:
// 5 * 1 / 2 gives 3 and -5 * 1 / 2 gives -3. A zero divisor yields -1, which a caller cannot tell
// from a genuine quotient of -1.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    long long p = static_cast<long long>(a) * b;
    // Widening before taking the absolute value keeps the smallest int valid as a divisor.
    long long half = std::llabs(static_cast<long long>(c)) / 2;
    // The division runs on magnitudes and the sign is put back last, which makes the rounding
    // symmetric. A zero product with a negative c counts as negative here, but negating 0 changes
    // nothing.
    bool negative = (p < 0) != (c < 0);
    long long q = (std::llabs(p) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -q : q);
}

// ---------------------------------------------------------------------------
// Colours

namespace {

// The classic desktop theme.
TColor ClassicSysColor(int index)
{
    switch (index) {
    case COLOR_SCROLLBAR: return RGB(212, 208, 200);
    case COLOR_BACKGROUND: return RGB(58, 110, 165);
    case COLOR_ACTIVECAPTION: return RGB(10, 36, 106);
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_MENU: return RGB(212, 208, 200);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER: return RGB(212, 208, 200);
    case COLOR_INACTIVEBORDER: return RGB(212, 208, 200);
    case COLOR_APPWORKSPACE: return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT: return RGB(10, 36, 106);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(212, 208, 200);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(212, 208, 200);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(64, 64, 64);
    case COLOR_3DLIGHT: return RGB(212, 208, 200);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_HOTLIGHT: return RGB(0, 0, 128);
    case COLOR_GRADIENTACTIVECAPTION: return RGB(166, 202, 240);
    case COLOR_GRADIENTINACTIVECAPTION: return RGB(192, 192, 192);
    case COLOR_MENUHILIGHT: return RGB(10, 36, 106);
    case COLOR_MENUBAR: return RGB(212, 208, 200);
    default: return 0;
    }
}

struct ColorName {
    TColor color;
    const char* name;
};

// Searched from the front in both directions, so if two names share a value the earlier one is
// what ColorToIdent reports. The size is spelled out and has to grow with each added entry.
const std::array<ColorName, 52> kColorNames{{
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clNone, "clNone"}, {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"}, {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"}, {clMenu, "clMenu"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"}, {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"}, {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"}, {clInfoBk, "clInfoBk"}, {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"}, {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"}, {clMenuBar, "clMenuBar"},
}};

} // namespace

TColor GetSysColor(int index)
{
    return ClassicSysColor(index);
}

// A negative value is a system colour whose low byte is the index: 0x8000000F selects index 15.
// Other values come back unchanged, with any bits above the RGB bytes intact.
TColor ColorToRGB(TColor color)
{
    if (color < 0)
        return GetSysColor(color & 0xFF);
    return color;
}

bool ColorToIdent(TColor color, AnsiString& ident)
{
    for (const ColorName& c : kColorNames) {
        if (c.color == color) {
            ident = c.name;
            return true;
        }
    }
    return false;
}

// Ignores case. On failure color keeps its former value.
bool IdentToColor(const AnsiString& ident, TColor& color)
{
    AnsiString wanted = ident.UpperCase();
    for (const ColorName& c : kColorNames) {
        if (AnsiString(c.name).UpperCase() == wanted) {
            color = c.color;
            return true;
        }
    }
    return false;
}

AnsiString ColorToString(TColor color)
{
    AnsiString ident;
    if (ColorToIdent(color, ident))
        return ident;
    char buf[16];
    // Eight digits show the full 32 bits, so a system colour without a name keeps its top bit and
    // can be read back by StringToColor.
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(color));
    return buf;
}

// Tries the colour names first, then a number: hexadecimal after $ or 0x, decimal otherwise. A
// bare "0x" is too short for the prefix test, is read as decimal, stops at the x and throws.
TColor StringToColor(const AnsiString& text)
{
    TColor color = 0;
    if (IdentToColor(text, color))
        return color;
    std::string s = text.Trim().str();
    int base = 10;
    std::size_t start = 0;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        start = 1;
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        start = 2;
    }
    std::string digits = s.substr(start);
    char* end = nullptr;
    long long v = digits.empty() ? 0 : std::strtoll(digits.c_str(), &end, base);
    // The empty test must come first: for "$" alone strtoll is never called and end is still null.
    // Anything left after the number rejects the whole text.
    if (digits.empty() || *end != '\0')
        throw EConvertError("'" + text + "' is not a valid colour");
    // Going through 32 unsigned bits lets "$8000000F" become the negative value that marks a
    // system colour, instead of staying a large positive number.
    return static_cast<TColor>(static_cast<std::uint32_t>(v));
}

// ---------------------------------------------------------------------------
// Screen metrics

namespace {

std::map<int, int>& Metrics()
{
    // Defaults of a 1024 by 768 screen. The entries are independent: the full-screen height 749 is
    // 768 less the caption's 19, but changing the screen height later does not recompute it.
    static std::map<int, int> metrics{
        {SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768}, {SM_CXVSCROLL, 16}, {SM_CYHSCROLL, 16},
        {SM_CYCAPTION, 19}, {SM_CXBORDER, 1}, {SM_CYBORDER, 1}, {SM_CXDLGFRAME, 3}, {SM_CYDLGFRAME, 3},
        {SM_CYVTHUMB, 16}, {SM_CXHTHUMB, 16}, {SM_CXICON, 32}, {SM_CYICON, 32}, {SM_CXCURSOR, 32},
        {SM_CYCURSOR, 32}, {SM_CYMENU, 19}, {SM_CXFULLSCREEN, 1024}, {SM_CYFULLSCREEN, 749},
        {SM_CYVSCROLL, 16}, {SM_CXHSCROLL, 16}, {SM_CXFRAME, 4}, {SM_CYFRAME, 4}, {SM_CXEDGE, 2},
        {SM_CYEDGE, 2}, {SM_CXSMICON, 16}, {SM_CYSMICON, 16},
    };
    return metrics;
}

} // namespace

int GetSystemMetrics(int index)
{
    // Uses find rather than indexing, so asking for an unknown metric returns 0 without adding an
    // entry.
    auto it = Metrics().find(index);
    return it == Metrics().end() ? 0 : it->second;
}

void SetSystemMetric(int index, int value)
{
    Metrics()[index] = value;
}

// ---------------------------------------------------------------------------
// Fonts, pens, brushes

int CharsetCodePage(TFontCharset charset)
{
    switch (charset) {
    case GB2312_CHARSET: return CodePages::GB;
    case CHINESEBIG5_CHARSET: return CodePages::BIG5;
    case ANSI_CHARSET: return 1252;
    case OEM_CHARSET: return CodePages::OEM_US;
    // Every other charset follows the current ANSI code page, so the result for one charset can
    // change when GetACP does.
    default: return GetACP();
    }
}

bool IsSymbolFontName(const AnsiString& name)
{
    AnsiString n = name.Trim().UpperCase();
    return n == "WINGDINGS" || n == "WEBDINGS" || n == "SYMBOL" || n == "MARLETT" || n == "WINGDINGS 2"
        || n == "WINGDINGS 3";
}

void TGraphicsObject::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TFont::Create()
{
    inherited::Create();
}

// Copies fields without the setters, so listeners hear one change instead of one per field, even
// if nothing differs. A source that is null or not a font goes to the inherited version.
void TFont::Assign(TPersistent* source)
{
    if (auto* f = dynamic_cast<TFont*>(source)) {
        m_name = f->m_name;
        m_symbolName = f->m_symbolName;
        // Canvases take their controls' fonts over and over: the decoded
        // name comes along, decoded once in the font it came from.
        m_wideName = f->WideName();
        m_wideNameCodePage = f->m_wideNameCodePage;
        m_height = f->m_height;
        m_style = f->m_style;
        m_color = f->m_color;
        m_charset = f->m_charset;
        m_pitch = f->m_pitch;
        m_width = f->m_width;
        // Height is in pixels, so the resolution has to travel with it for Size to stay the same.
        PixelsPerInch = f->PixelsPerInch;
        Changed();
        return;
    }
    inherited::Assign(source);
}

void TFont::SetName(const AnsiString& name)
{
    if (name.IsEmpty() || name == m_name)
        return;
    m_name = name;
    m_symbolName = IsSymbolFontName(name);
    // No code page is -1, so the next WideName call is forced to decode the new name.
    m_wideNameCodePage = -1;
    Changed();
}

// Size is derived, not stored. At 96 pixels per inch a height of -13 gives 10, since 936 / 96
// rounds to 10, and SetSize(10) leads back to -13. A positive height therefore reads as a negative
// size.
int TFont::Size() const
{
    return -MulDiv(m_height, 72, PixelsPerInch);
}

void TFont::SetSize(int size)
{
    SetHeight(-MulDiv(size, PixelsPerInch, 72));
}

void TFont::SetHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == m_style)
        return;
    m_style = style;
    Changed();
}

void TFont::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    Changed();
}

void TFont::SetCharset(TFontCharset charset)
{
    if (charset == m_charset)
        return;
    // The cached wide name needs no reset here, because WideName compares code pages itself.
    m_charset = charset;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch)
{
    if (pitch == m_pitch)
        return;
    m_pitch = pitch;
    Changed();
}

void TFont::SetWidth(int width)
{
    // Clamped before the comparison, so a negative width on a font already at 0 raises no change.
    width = std::max(0, width);
    if (width == m_width)
        return;
    m_width = width;
    Changed();
}

// Symbol fonts have no code page for their text: each byte is moved into the private use range at
// 0xF000, so 0x41 becomes 0xF041. Other text is decoded by the charset's code page.
WideString TFont::Decode(const AnsiString& text) const
{
    if (m_symbolName || m_charset == SYMBOL_CHARSET) {
        std::u16string out;
        for (int i = 1; i <= text.Length(); ++i)
            out += static_cast<char16_t>(0xF000 + text.ByteAt(i));
        return WideString(out);
    }
    return AnsiToWide(text, CharsetCodePage(m_charset));
}

// Decodes lazily and keeps the result until the name or the effective code page changes. Comparing
// the page rather than the charset also catches a changed GetACP. The returned reference is to the
// cache itself, so a later decode alters what it shows.
const WideString& TFont::WideName() const
{
    const int codePage = CharsetCodePage(m_charset);
    if (codePage != m_wideNameCodePage) {
        m_wideName = AnsiToWide(m_name, codePage);
        m_wideNameCodePage = codePage;
    }
    return m_wideName;
}

KW_ENUM_TYPEINFO(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
KW_ENUM_TYPEINFO(TFontPitch, fpDefault, fpVariable, fpFixed)
KW_ENUM_TYPEINFO(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame)
KW_ENUM_TYPEINFO(TPenMode, pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor)
KW_ENUM_TYPEINFO(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
    bsDiagCross)

void TFont::DeclareProperties(TPropertyRegistrar& r)
{
    // Height and Size both write m_height, Size by way of PixelsPerInch, so whichever is set last
    // wins.
    r.For<TFont>()
        .Integer("Charset", &TFont::Charset, &TFont::SetCharset).Default(DEFAULT_CHARSET)
        .Integer("Color", &TFont::Color, &TFont::SetColor)
        .Integer("Height", &TFont::Height, &TFont::SetHeight)
        .String("Name", &TFont::Name, &TFont::SetName)
        .Enum("Pitch", TypeInfoTFontPitch(), &TFont::Pitch, &TFont::SetPitch).Default(fpDefault)
        .Integer("Size", &TFont::Size, &TFont::SetSize)
        .Set("Style", MakeSetTypeInfo("TFontStyles", TypeInfoTFontStyle()), &TFont::Style, &TFont::SetStyle)
        .Default(0);
}

void TPen::Assign(TPersistent* source)
{
    if (auto* p = dynamic_cast<TPen*>(source)) {
        m_color = p->m_color;
        m_width = p->m_width;
        m_style = p->m_style;
        m_mode = p->m_mode;
        Changed();
        return;
    }
    inherited::Assign(source);
}

void TPen::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    Changed();
}

void TPen::SetWidth(int width)
{
    // A negative width is ignored and the old one kept, unlike the font's, which is clamped to 0.
    if (width < 0 || width == m_width)
        return;
    m_width = width;
    Changed();
}

void TPen::SetStyle(TPenStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    Changed();
}

void TPen::SetMode(TPenMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Changed();
}

void TPen::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TPen>()
        .Integer("Color", &TPen::Color, &TPen::SetColor).Default(clBlack)
        .Enum("Mode", TypeInfoTPenMode(), &TPen::Mode, &TPen::SetMode).Default(pmCopy)
        .Enum("Style", TypeInfoTPenStyle(), &TPen::Style, &TPen::SetStyle).Default(psSolid)
        .Integer("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

void TBrush::Assign(TPersistent* source)
{
    // Writing the fields directly matters here: SetColor would turn a clear brush solid, while
    // this copy stays clear.
    if (auto* b = dynamic_cast<TBrush*>(source)) {
        m_color = b->m_color;
        m_style = b->m_style;
        Changed();
        return;
    }
    inherited::Assign(source);
}

// Giving a clear brush a colour makes it solid, even when the colour is the one it already holds,
// hence the extra style test. Code that wants a clear brush with a given colour must set the style
// last.
void TBrush::SetColor(TColor color)
{
    if (color == m_color && m_style != bsClear)
        return;
    m_color = color;
    if (m_style == bsClear)
        m_style = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    Changed();
}

void TBrush::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TBrush>()
        .Integer("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite)
        .Enum("Style", TypeInfoTBrushStyle(), &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}

// ---------------------------------------------------------------------------
// Module resources

namespace {

// One lock guards both maps, and the functions below hold it for each access.
struct Resources {
    std::mutex lock;
    std::map<AnsiString, TBitmapResource> bitmaps; // by upper-case name
    std::map<int, AnsiString> strings;
};

Resources& TheResources()
{
    // Built on the first call, so registrations made during static initialisation work whatever
    // order the units start in.
    static Resources r;
    return r;
}

} // namespace

void RegisterBitmapResource(const AnsiString& name, TBitmapResource draw)
{
    Resources& r = TheResources();
    std::lock_guard guard(r.lock);
    // Registering a name again, in any letter case, replaces the earlier drawing function.
    r.bitmaps[name.UpperCase()] = std::move(draw);
}

void UnregisterBitmapResource(const AnsiString& name)
{
    Resources& r = TheResources();
    std::lock_guard guard(r.lock);
    r.bitmaps.erase(name.UpperCase());
}

bool BitmapResourceExists(const AnsiString& name)
{
    Resources& r = TheResources();
    std::lock_guard guard(r.lock);
    return r.bitmaps.count(name.UpperCase()) != 0;
}

namespace detail {
// The drawing function of a bitmap resource; empty when none is registered.
TBitmapResource FindBitmapResource(const AnsiString& name)
{
    // Hands out a copy, so the caller draws after the lock is released. The function may then look
    // up resources itself without deadlocking, and it outlives an unregistration.
    Resources& r = TheResources();
    std::lock_guard guard(r.lock);
    auto it = r.bitmaps.find(name.UpperCase());
    return it == r.bitmaps.end() ? TBitmapResource{} : it->second;
}
} // namespace detail

void RegisterStringResource(int id, const AnsiString& text)
{
    Resources& r = TheResources();
    std::lock_guard guard(r.lock);
    r.strings[id] = text;
}

void UnregisterStringResource(int id)
{
    Resources& r = TheResources();
    std::lock_guard guard(r.lock);
    r.strings.erase(id);
}

AnsiString LoadStr(int id)
{
    Resources& r = TheResources();
    std::lock_guard guard(r.lock);
    auto it = r.strings.find(id);
    // An unknown id gives an empty string, the same answer as a registered empty text.
    return it == r.strings.end() ? AnsiString() : it->second;
}
