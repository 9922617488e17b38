// TCanvas: the front end that resolves state and lays out text for the back end.

#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/GraphicsBackend.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>

namespace {

// One instance serves all canvases that have no back end. That works because the base class keeps
// no state: painting does nothing and text still gets the fixed metrics.
TCanvasBackend& NullBackend()
{
    static TCanvasBackend none;
    return none;
}

// A snapshot taken for each operation, so a changed pen simply shows up in the next call and the
// back end needs no notice. The brush and font versions below work the same way.
TPenState PenState(const TPen* pen)
{
    return {ColorToRGB(pen->Color()), pen->Width(), pen->Style(), pen->Mode()};
}

TBrushState BrushState(const TBrush* brush)
{
    return {ColorToRGB(brush->Color()), brush->Style()};
}

TFontState FontState(const TFont* font)
{
    TFontState s;
    s.Name = font->WideName();
    s.Height = font->Height();
    s.Style = font->Style();
    s.Color = ColorToRGB(font->Color());
    s.Charset = font->Charset();
    s.Pitch = font->Pitch();
    s.Width = font->Width();
    return s;
}

bool IsWideChar(char16_t c)
{
    // U+2E80 is where the CJK radicals begin in Unicode. Everything from there up counts, Hangul
    // syllables and full-width forms included.
    return c >= 0x2E80;
}

} // namespace

// ---------------------------------------------------------------------------
// Fixed metrics

TSize FixedTextExtent(const WideString& text, const TFontState& font)
{
    // A forced average width replaces the fixed one; a double-byte
    // character stays twice as wide.
    const int narrow = font.Width > 0 ? font.Width : 6;
    int w = 0;
    // One ASCII letter and one CJK character give 6 + 12 = 18, or 8 + 16 = 24 when the font forces
    // a width of 8.
    for (char16_t c : text.str())
        w += c < 0x80 ? narrow : 2 * narrow;
    return {w, font.PixelHeight()};
}

TTextMetrics FixedTextMetrics(const TFontState& font)
{
    int h = font.PixelHeight();
    // A fifth of the height, rounded down, lies below the base line: height 11 gives an ascent of
    // 11 - 2 = 9. Below 5 pixels the ascent equals the height.
    return {h, h - h / 5};
}

TSize TCanvasBackend::TextExtent(const WideString& text, const TFontState& font)
{
    return FixedTextExtent(text, font);
}

TTextMetrics TCanvasBackend::TextMetrics(const TFontState& font)
{
    return FixedTextMetrics(font);
}

// ---------------------------------------------------------------------------
// Creation

TCanvas::TCanvas() = default;
// Defined here, where GraphicsBackend.h makes the back end a complete type, as destroying the
// unique_ptr requires.
TCanvas::~TCanvas() = default;

void TCanvas::Create()
{
    inherited::Create();
    m_font = New<TFont>();
    m_pen = New<TPen>();
    m_brush = New<TBrush>();
}

void TCanvas::Destroy()
{
    m_backend.reset();
    FreeAndNil(m_font);
    FreeAndNil(m_pen);
    FreeAndNil(m_brush);
    inherited::Destroy();
}

// Makes the back end on first use and again after FreeHandle. The result is still null when
// CreateHandle sets none, which is why the drawing methods pass it through Or().
TCanvasBackend* TCanvas::Backend()
{
    if (!m_backend)
        CreateHandle();
    return m_backend.get();
}

// A new back end knows nothing of the canvas's clip, so a clip in force is sent at once. Without
// one there is nothing to send.
void TCanvas::SetBackend(std::unique_ptr<TCanvasBackend> backend)
{
    m_backend = std::move(backend);
    if (m_clip)
        ApplyClip();
}

// Origin, clip, pen position and saved states belong to the canvas and outlive the back end; the
// next drawing call goes on with them.
void TCanvas::FreeHandle()
{
    m_backend.reset();
}

void TCanvas::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TCanvas>()
        .Class("Brush", &TCanvas::Brush, &TCanvas::SetBrush)
        .Class("Font", &TCanvas::Font, &TCanvas::SetFont)
        .Class("Pen", &TCanvas::Pen, &TCanvas::SetPen);
}

// ---------------------------------------------------------------------------
// Coordinates and clip

TRect TCanvas::ToDevice(const TRect& r) const
{
    // With the origin at (10, 20) the rectangle 0,0,5,5 becomes 10,20,15,25.
    return {r.Left + m_origin.X, r.Top + m_origin.Y, r.Right + m_origin.X, r.Bottom + m_origin.Y};
}

std::vector<TPoint> TCanvas::ToDevice(const std::vector<TPoint>& points) const
{
    std::vector<TPoint> out;
    out.reserve(points.size());
    for (TPoint p : points)
        out.push_back(ToDevice(p.X, p.Y));
    return out;
}

void TCanvas::ApplyClip()
{
    if (!m_backend)
        return;
    // The pointer leads into the canvas's own m_clip, so a back end that needs the rectangle after
    // the call has to copy it.
    m_backend->SetClip(m_clip ? &*m_clip : nullptr);
}

TRect TCanvas::ClipRect()
{
    TRect device;
    if (m_clip) {
        device = *m_clip;
    } else {
        TCanvasBackend* b = Backend();
        TSize size = b ? b->DeviceSize() : TSize{};
        device = Rect(0, 0, size.cx, size.cy);
    }
    // The clip is kept in device pixels, but callers work in canvas coordinates. With the origin
    // at (10, 20), a 100x50 device without a clip gives -10,-20,90,30.
    OffsetRect(device, -m_origin.X, -m_origin.Y);
    return device;
}

void TCanvas::IntersectClipRect(const TRect& r)
{
    // Converted before it is stored, so a later change of the origin does not move the clip.
    TRect device = ToDevice(r);
    TRect narrowed;
    if (m_clip)
        IntersectRect(narrowed, *m_clip, device);
    else
        narrowed = device.IsEmpty() ? TRect{} : device;
    // An empty intersection is stored as an empty rectangle. It means that nothing may be painted
    // and must not be confused with an unset m_clip, which means no clip.
    m_clip = narrowed;
    // ApplyClip does nothing without a back end, so one is made first. A back end created here
    // receives the clip twice, once from SetBackend and once from the next line.
    Backend();
    ApplyClip();
}

void TCanvas::ResetClip()
{
    m_clip.reset();
    Backend();
    ApplyClip();
}

int TCanvas::SaveDC()
{
    // Saves origin and clip only; pen, brush, font and pen position are not part of the state. The
    // returned level counts from 1 and is what RestoreDC takes.
    m_saved.push_back({m_origin, m_clip});
    return static_cast<int>(m_saved.size());
}

void TCanvas::RestoreDC(int level)
{
    int count = static_cast<int>(m_saved.size());
    // Negative levels count back from the newest: with 3 states saved, -1 gives 3 + 1 - 1 = 3 and
    // -2 gives 2. Zero and levels out of range are ignored.
    if (level < 0)
        level = count + 1 + level;
    if (level < 1 || level > count)
        return;
    SavedState s = m_saved[static_cast<std::size_t>(level - 1)];
    // The restored state and all newer ones are used up: going back to level 2 of 3 leaves only
    // level 1.
    m_saved.resize(static_cast<std::size_t>(level - 1));
    m_origin = s.origin;
    // The back end hears of the clip only when it really changes.
    if (s.clip != m_clip) {
        m_clip = s.clip;
        Backend();
        ApplyClip();
    }
}

// ---------------------------------------------------------------------------
// Shapes

namespace {
TCanvasBackend& Or(TCanvasBackend* b)
{
    // Lets the drawing methods call straight through without testing for a missing back end.
    return b ? *b : NullBackend();
}
} // namespace

void TCanvas::FillRect(const TRect& r)
{
    Or(Backend()).FillRect(ToDevice(r), BrushState(m_brush));
}

void TCanvas::FrameRect(const TRect& r)
{
    Or(Backend()).FrameRect(ToDevice(r), BrushState(m_brush));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    Or(Backend()).Rectangle(ToDevice(Rect(x1, y1, x2, y2)), PenState(m_pen), BrushState(m_brush));
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
{
    // The corner is a size, not a position, so the origin is not added to it.
    Or(Backend()).RoundRect(ToDevice(Rect(x1, y1, x2, y2)), {x3, y3}, PenState(m_pen), BrushState(m_brush));
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    Or(Backend()).Ellipse(ToDevice(Rect(x1, y1, x2, y2)), PenState(m_pen), BrushState(m_brush));
}

void TCanvas::MoveTo(int x, int y)
{
    // Kept in canvas coordinates and converted only in LineTo, so an origin changed in between
    // moves the start of the line as well.
    m_penPos = {x, y};
}

void TCanvas::LineTo(int x, int y)
{
    Or(Backend()).Line(ToDevice(m_penPos.X, m_penPos.Y), ToDevice(x, y), PenState(m_pen));
    m_penPos = {x, y};
}

void TCanvas::Polyline(const std::vector<TPoint>& points)
{
    if (points.size() < 2)
        return;
    Or(Backend()).Polyline(ToDevice(points), PenState(m_pen));
}

void TCanvas::Polygon(const std::vector<TPoint>& points)
{
    if (points.size() < 2)
        return;
    Or(Backend()).Polygon(ToDevice(points), PenState(m_pen), BrushState(m_brush));
}

void TCanvas::DrawFocusRect(const TRect& r)
{
    Or(Backend()).FocusRect(ToDevice(r));
}

// ---------------------------------------------------------------------------
// Text

TSize TCanvas::TextExtent(const AnsiString& text)
{
    return Or(Backend()).TextExtent(m_font->Decode(text), FontState(m_font));
}

// Takes device pixels and calls the back end directly; going through TCanvas::FillRect would add
// the origin a second time. A clear brush leaves what is underneath.
void TCanvas::FillTextBackground(const TRect& deviceRect)
{
    if (m_brush->Style() == bsClear)
        return;
    Or(Backend()).FillRect(deviceRect, BrushState(m_brush));
}

void TCanvas::TextOut(int x, int y, const AnsiString& text)
{
    TCanvasBackend& b = Or(Backend());
    WideString wide = m_font->Decode(text);
    TFontState font = FontState(m_font);
    TPoint at = ToDevice(x, y);
    TSize size = b.TextExtent(wide, font);
    // The background has to come before the text, which it would otherwise cover.
    FillTextBackground(Bounds(at.X, at.Y, size.cx, size.cy));
    b.Text(at, wide, font, nullptr);
    // The pen moves to the end of the text, in canvas coordinates; hence x and not at.X.
    m_penPos = {x + size.cx, y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text)
{
    TCanvasBackend& b = Or(Backend());
    TRect clip = ToDevice(r);
    // Fills the whole rectangle, not just the extent of the text as TextOut does. The pen position
    // stays where it was.
    FillTextBackground(clip);
    b.Text(ToDevice(x, y), m_font->Decode(text), FontState(m_font), &clip);
}

namespace {

// A finished output line of DrawText. The width must be measured again whenever the text changes,
// because alignment and DT_CALCRECT read it.
struct LaidLine {
    WideString text;
    int underline = -1; // index of the accelerator character, -1 when none
    int width = 0;
};

// Takes the "&" markers out of a text: "&&" is one "&", "&x" underlines x.
// The first accelerator counts; a lone "&" at the end is dropped.
std::u16string StripPrefix(const std::u16string& text, int& underline)
{
    std::u16string out;
    underline = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size())
            break;
        if (text[i + 1] == u'&') {
            out += u'&';
            ++i;
            continue;
        }
        // The size of out is the index the next character will get, so the result counts in the
        // stripped text. "&File && &Edit" becomes "File & Edit" with underline 0; the second
        // marker is removed but not recorded.
        if (underline < 0)
            underline = static_cast<int>(out.size());
    }
    return out;
}

} // namespace

void TCanvas::DrawTextLine(TPoint at, const WideString& line, int underline, const TRect* clip)
{
    TCanvasBackend& b = Or(Backend());
    TFontState font = FontState(m_font);
    b.Text(at, line, font, clip);
    if (underline < 0 || underline >= line.Length())
        return;
    // The start of the underline is found by measuring the text before it. With fixed metrics and
    // an 11 pixel font, "Open" at (10, 20) with underline 1 gets x = 16, w = 6 and y = 20 + 9 + 1
    // = 30.
    int x = at.X + b.TextExtent(WideString(line.str().substr(0, static_cast<std::size_t>(underline))), font).cx;
    int w = b.TextExtent(WideString(line.str().substr(static_cast<std::size_t>(underline), 1)), font).cx;
    int y = at.Y + b.TextMetrics(font).Ascent + 1;
    // A pen of its own in the font's colour, so the canvas's pen is neither used nor changed.
    TPenState pen{font.Color, 1, psSolid, pmCopy};
    b.Line({x, y}, {x + w, y}, pen);
}

// Works in passes: split into paragraphs, expand tabs, strip markers and wrap, shorten with dots,
// then either measure or draw. Returns the height of all lines even when they overflow the
// rectangle; r itself changes only with DT_CALCRECT.
int TCanvas::DrawText(const AnsiString& text, TRect& r, unsigned format)
{
    TCanvasBackend& b = Or(Backend());
    TFontState font = FontState(m_font);
    std::u16string wide = m_font->Decode(text).str();
    bool single = format & DT_SINGLELINE;
    int lineHeight = b.TextMetrics(font).Height;
    // Measured by the back end that will paint, so that the wrapping agrees with the result.
    auto width = [&](const std::u16string& s) { return b.TextExtent(WideString(s), font).cx; };

    // Split into paragraphs, then wrap each to the rectangle's width.
    std::vector<std::u16string> paragraphs;
    if (single) {
        std::u16string flat;
        // Each CR and each LF becomes its own blank, so a CR LF pair leaves two.
        for (char16_t c : wide)
            flat += (c == u'\r' || c == u'\n') ? u' ' : c;
        paragraphs.push_back(flat);
    } else {
        std::u16string cur;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            if (wide[i] == u'\r' || wide[i] == u'\n') {
                // CR LF together is one break; a CR or LF alone is one too.
                if (wide[i] == u'\r' && i + 1 < wide.size() && wide[i + 1] == u'\n')
                    ++i;
                paragraphs.push_back(cur);
                cur.clear();
            } else {
                cur += wide[i];
            }
        }
        // Added even when empty: an empty text still takes one line, and a text ending in a break
        // gets an empty last line.
        paragraphs.push_back(cur);
    }
    if (format & DT_EXPANDTABS) {
        for (auto& p : paragraphs) {
            std::u16string expanded;
            for (char16_t c : p) {
                if (c == u'\t')
                    expanded.append(8 - expanded.size() % 8, u' ');
                else
                    expanded += c;
            }
            p = expanded;
        }
    }

    std::vector<LaidLine> lines;
    int maxWidth = r.Width();
    for (const std::u16string& para : paragraphs) {
        int underline = -1;
        std::u16string plain = (format & DT_NOPREFIX) ? para : StripPrefix(para, underline);
        // The markers are still taken out; only the underline is left away.
        if (format & DT_HIDEPREFIX)
            underline = -1;
        if (!(format & DT_WORDBREAK) || single || width(plain) <= maxWidth) {
            lines.push_back({WideString(plain), underline, width(plain)});
            continue;
        }
        // Break after blanks, and between characters when either is a
        // double-width (CJK) one; a word wider than the rectangle stays whole.
        std::size_t start = 0;
        // Each round takes as many characters as fit, then goes back to the last break. At 6
        // pixels a character and a width of 42, "hello world" fits 7 characters, goes back to the
        // break at 6 and gives "hello" and "world".
        while (start < plain.size()) {
            std::size_t end = start;
            std::size_t lastBreak = std::u16string::npos;
            while (end < plain.size()) {
                // The test for end > start takes at least one character per round, so the loop
                // also ends when the rectangle is narrower than a character.
                if (width(plain.substr(start, end - start + 1)) > maxWidth && end > start)
                    break;
                ++end;
                if (end < plain.size()
                    && (plain[end - 1] == u' ' || IsWideChar(plain[end - 1]) || IsWideChar(plain[end])))
                    lastBreak = end;
            }
            if (end < plain.size() && lastBreak != std::u16string::npos && lastBreak > start)
                end = lastBreak;
            else if (end < plain.size() && lastBreak == std::u16string::npos) {
                // No break was found, so the piece runs on to the next blank: "abcdef gh" in 18
                // pixels gives "abcdef", which overhangs, and then "gh".
                while (end < plain.size() && plain[end] != u' ')
                    ++end;
            }
            std::u16string piece = plain.substr(start, end - start);
            // Blanks at the break are cut here and skipped below, so they do not push centred or
            // right-aligned lines aside.
            while (!piece.empty() && piece.back() == u' ')
                piece.pop_back();
            // Moves the index from the paragraph to the piece: 7 in "hello world" becomes 1 in the
            // piece that starts at 6.
            int u = (underline >= static_cast<int>(start) && underline < static_cast<int>(end))
                ? underline - static_cast<int>(start) : -1;
            lines.push_back({WideString(piece), u, width(piece)});
            start = end;
            while (start < plain.size() && plain[start] == u' ')
                ++start;
        }
    }

    if (format & DT_END_ELLIPSIS) {
        const std::u16string dots = u"...";
        for (LaidLine& l : lines) {
            if (l.width <= maxWidth)
                continue;
            std::u16string s = l.text.str();
            // With 6 pixel characters and a width of 36, "abcdefgh" shrinks to "abc...". When not
            // even the dots fit, they stay alone.
            while (!s.empty() && width(s + dots) > maxWidth)
                s.pop_back();
            // An accelerator that was cut off must not underline one of the dots.
            if (l.underline >= static_cast<int>(s.size()))
                l.underline = -1;
            l.text = WideString(s + dots);
            l.width = width(s + dots);
        }
    }

    int total = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const LaidLine& l : lines)
            widest = std::max(widest, l.width);
        // Only the right and bottom edges move, so the rectangle may also become smaller than the
        // one passed in. Nothing is drawn.
        r.Right = r.Left + widest;
        r.Bottom = r.Top + total;
        return total;
    }

    int y = r.Top;
    if (single && (format & DT_VCENTER))
        y = r.Top + (r.Height() - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        y = r.Bottom - lineHeight;
    TRect clip = ToDevice(r);
    bool clipped = !(format & DT_NOCLIP);
    for (const LaidLine& l : lines) {
        int x = r.Left;
        if (format & DT_CENTER)
            x = r.Left + (r.Width() - l.width) / 2;
        else if (format & DT_RIGHT)
            x = r.Right - l.width;
        TPoint at = ToDevice(x, y);
        if (m_brush->Style() != bsClear)
            FillTextBackground(Bounds(at.X, at.Y, l.width, lineHeight));
        DrawTextLine(at, l.text, l.underline, clipped ? &clip : nullptr);
        y += lineHeight;
    }
    return total;
}

void DrawBevel(TCanvas* canvas, const TRect& r, TColor topLeft, TColor bottomRight)
{
    // The canvas's pen is not restored: afterwards it has width 1 and the bottomRight colour.
    canvas->Pen()->SetWidth(1);
    canvas->Pen()->SetColor(topLeft);
    canvas->Polyline({{r.Left, r.Bottom - 1}, {r.Left, r.Top}, {r.Right - 1, r.Top}});
    canvas->Pen()->SetColor(bottomRight);
    // In GDI a line's end point is not painted, so running to Left - 1 covers the bottom-left
    // corner as well. For 0,0,10,10 the path is (9,0), (9,9), (-1,9), and both shared corners get
    // bottomRight.
    canvas->Polyline({{r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1}, {r.Left - 1, r.Bottom - 1}});
}

int DrawText(TCanvas* canvas, const AnsiString& text, int count, TRect* rect, unsigned format)
{
    // A negative count means the whole text. SubString counts from 1. The rectangle is
    // dereferenced unchecked and must not be null.
    AnsiString part = count < 0 || count >= text.Length() ? text : text.SubString(1, count);
    return canvas->DrawText(part, *rect, format);
}

// ---------------------------------------------------------------------------
// Images and pixels

void TCanvas::DrawBitmapPart(const TRect& dest, const TBitmap& bitmap, const TRect& source,
    std::optional<TColor> transparent)
{
    if (bitmap.Empty() || dest.IsEmpty())
        return;
    // The view borrows the bitmap's pixels, so it is good only for the duration of the call.
    TImageView view{bitmap.Data(), bitmap.Width(), bitmap.Height(), bitmap.ResourceName()};
    if (view.Name.IsEmpty())
        view.Name = std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height());
    if (transparent)
        transparent = ColorToRGB(*transparent);
    // Only dest is moved by the origin; source counts in the bitmap's own pixels.
    Or(Backend()).DrawImage(ToDevice(dest), view, source, transparent);
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    graphic->Draw(this, r);
}

void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color)
{
    if (!bitmap)
        return;
    // The brush goes down first and shows wherever pixels of the given colour are left out.
    FillRect(dest);
    DrawBitmapPart(dest, *bitmap, source, color);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source)
{
    if (!canvas || source.IsEmpty())
        return;
    TCanvasBackend* from = canvas->Backend();
    std::vector<std::uint32_t> pixels;
    // Read through the other canvas's origin and into a buffer, so overlapping areas of one canvas
    // copy correctly. A back end that cannot read its pixels makes the call do nothing.
    if (!from || !from->ReadPixels(canvas->ToDevice(source), pixels))
        return;
    TImageView view{pixels.data(), source.Width(), source.Height(), "canvas"};
    Or(Backend()).DrawImage(ToDevice(dest), view, Rect(0, 0, source.Width(), source.Height()), std::nullopt);
}

TColor TCanvas::Pixels(int x, int y)
{
    return Or(Backend()).GetPixel(ToDevice(x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color)
{
    Or(Backend()).SetPixel(ToDevice(x, y), ColorToRGB(color));
}
