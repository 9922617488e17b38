#include "platform/display/RasterCanvas_p.h"

#include "platform/display/Display.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <thread>

namespace {

QColor ToQColor(TColor c)
{
    c = ColorToRGB(c);
    // From the packed value: the component constructor checks each part.
    return QColor(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
}

QPainter::CompositionMode ToComposition(TPenMode mode)
{
    switch (mode) {
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// The colour a pen draws in: its own, or the one its mode stands for.
QColor PenColour(const TPenState& pen)
{
    return pen.Mode == pmBlack ? QColor(Qt::black) : pen.Mode == pmWhite ? QColor(Qt::white) : ToQColor(pen.Color);
}

QPen ToQPen(const TPenState& pen)
{
    if (pen.Style == psClear || pen.Mode == pmNop)
        return QPen(Qt::NoPen);
    QPen p(PenColour(pen));
    p.setWidth(std::max(pen.Width, 1));
    // A one-pixel line covers both its end points only with square caps;
    // the last point is left out before it gets here.
    p.setCapStyle(pen.Width <= 1 ? Qt::SquareCap : Qt::FlatCap);
    p.setJoinStyle(Qt::MiterJoin);
    switch (pen.Style) {
    case psDash: p.setStyle(Qt::DashLine); break;
    case psDot: p.setStyle(Qt::DotLine); break;
    case psDashDot: p.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine); break;
    }
    return p;
}

QBrush ToQBrush(const TBrushState& brush)
{
    Qt::BrushStyle style = Qt::SolidPattern;
    switch (brush.Style) {
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: style = Qt::HorPattern; break;
    case bsVertical: style = Qt::VerPattern; break;
    case bsFDiagonal: style = Qt::FDiagPattern; break;
    case bsBDiagonal: style = Qt::BDiagPattern; break;
    case bsCross: style = Qt::CrossPattern; break;
    case bsDiagCross: style = Qt::DiagCrossPattern; break;
    default: break;
    }
    return QBrush(ToQColor(brush.Color), style);
}

QRect ToQRect(const TRect& r)
{
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// The rectangle a one-pixel outline is drawn on: its right and bottom edges
// are the last pixels inside r.
QRect OutlineRect(const TRect& r)
{
    return QRect(r.Left, r.Top, std::max(r.Width() - 1, 0), std::max(r.Height() - 1, 0));
}

QPolygon ToQPolygon(const std::vector<TPoint>& points)
{
    QPolygon poly;
    for (TPoint p : points)
        poly << QPoint(p.X, p.Y);
    return poly;
}

// A line leaves out its last point, as the original platform draws it.
QPoint LastPointLeftOut(TPoint from, TPoint to)
{
    int dx = to.X - from.X, dy = to.Y - from.Y;
    auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    if (dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy))
        return QPoint(to.X - sign(dx), to.Y - sign(dy));
    return QPoint(to.X, to.Y);
}

// Symbol-font codes (U+F000 + byte) of WingDings with their look-alikes;
// any other code shows as the byte's Latin-1 character.
char16_t SymbolLookAlike(unsigned code)
{
    switch (code) {
    case 0x6F: return u'\u25A1';
    case 0x6E: return u'\u25A0';
    case 0xA8: return u'\u25FB';
    case 0xFB: return u'\u2717';
    case 0xFC: return u'\u2713';
    case 0xFD: return u'\u2612';
    case 0xFE: return u'\u2611';
    case 0xE7: return u'\u21E6';
    case 0xE8: return u'\u21E8';
    case 0xE9: return u'\u21E7';
    case 0xEA: return u'\u21E9';
    default: return static_cast<char16_t>(code);
    }
}

} // namespace

QString ToQString(const WideString& text)
{
    QString s;
    s.reserve(text.Length());
    for (char16_t c : text.str()) {
        if (c >= 0xF000 && c <= 0xF0FF)
            c = SymbolLookAlike(c - 0xF000);
        s.append(QChar(c));
    }
    return s;
}

QFont ToQFont(const TFontState& font)
{
    QString name = QString::fromStdU16String(font.Name.str());
    QFont f(name);
    int pixels = font.Height < 0 ? -font.Height : font.Height > 0 ? font.Height * 7 / 8 : 13;
    f.setPixelSize(std::max(pixels, 1));
    f.setBold(font.Style.Contains(fsBold));
    f.setItalic(font.Style.Contains(fsItalic));
    f.setUnderline(font.Style.Contains(fsUnderline));
    f.setStrikeOut(font.Style.Contains(fsStrikeOut));
    if (font.Pitch == fpFixed)
        f.setStyleHint(QFont::Monospace);
    // The desktop the forms were laid out on drew text without smoothing;
    // crisp pixels also keep the pictures' text colours exact. Hinted only
    // up and down: hinted across as well, some glyphs grow wider than their
    // advance and run into the next one (a "C" into the ")" after it).
    f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

TRasterCanvasBackend::TRasterCanvasBackend(TBitmap* bitmap) : m_image(&m_own)
{
    InitDisplay();
    if (bitmap->Width() > 0 && bitmap->Height() > 0)
        m_own = QImage(reinterpret_cast<uchar*>(bitmap->Data()), bitmap->Width(), bitmap->Height(),
            bitmap->Width() * 4, QImage::Format_ARGB32_Premultiplied);
}

TSize TRasterCanvasBackend::DeviceSize() const
{
    return {m_image->width(), m_image->height()};
}

void TRasterCanvasBackend::SetClip(const TRect* clip)
{
    if (clip)
        m_clip = *clip;
    else
        m_clip.reset();
}

bool TRasterCanvasBackend::InClip(int x, int y) const
{
    return x >= 0 && y >= 0 && x < m_image->width() && y < m_image->height() && (!m_clip || m_clip->Contains({x, y}));
}

TRasterCanvasBackend::~TRasterCanvasBackend()
{
    EndPainting();
}

QPainter& TRasterCanvasBackend::Painter(const TRect* extraClip, QPainter::CompositionMode mode)
{
    if (!m_painter.isActive()) {
        m_painter.begin(m_image);
        // Pixel-exact, without smoothing, like the original platform's
        // drawing.
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        m_painter.setRenderHint(QPainter::TextAntialiasing, false);
        m_painterClip.reset();
        m_painterMode = QPainter::CompositionMode_SourceOver;
        m_painterPen.reset();
    }
    std::optional<TRect> clip = m_clip;
    if (extraClip) {
        TRect both = *extraClip;
        if (clip)
            IntersectRect(both, *clip, *extraClip);
        clip = both;
    }
    if (clip != m_painterClip) {
        if (clip)
            m_painter.setClipRect(ToQRect(*clip));
        else
            m_painter.setClipping(false);
        m_painterClip = clip;
    }
    if (mode != m_painterMode) {
        m_painter.setCompositionMode(mode);
        m_painterMode = mode;
    }
    return m_painter;
}

void TRasterCanvasBackend::EndPainting()
{
    if (m_painter.isActive())
        m_painter.end();
}

TRasterCanvasBackend::TQtFont& TRasterCanvasBackend::Font(const TFontState& font)
{
    auto same = [&](const TQtFont& f) {
        return f.Name == font.Name && f.Height == font.Height && f.Style == font.Style && f.Pitch == font.Pitch;
    };
    // A back end drawn from another thread than before takes that thread's
    // fonts: a font's texts are kept for one thread.
    if (m_font && same(*m_font) && m_font->Thread == std::this_thread::get_id())
        return *m_font;
    // A form uses a handful of fonts; the oldest goes when more are made.
    thread_local std::vector<std::shared_ptr<TQtFont>> fonts;
    auto known = std::find_if(fonts.begin(), fonts.end(), [&](const auto& f) { return same(*f); });
    if (known != fonts.end()) {
        m_font = *known;
        return *m_font;
    }
    constexpr std::size_t kFonts = 32;
    if (fonts.size() >= kFonts)
        fonts.erase(fonts.begin());
    QFont f = ToQFont(font);
    m_font = std::make_shared<TQtFont>(
        TQtFont{font.Name, font.Height, font.Style, font.Pitch, f, QFontMetrics(f), {}, std::this_thread::get_id()});
    fonts.push_back(m_font);
    return *m_font;
}

TRasterCanvasBackend::TShapedText& TRasterCanvasBackend::TQtFont::Text(const QString& text)
{
    // Bounded: a grid paged through a long document shows ever new texts.
    constexpr qsizetype kTexts = 2048;
    auto at = Texts.find(text);
    if (at != Texts.end())
        return *at;
    if (Texts.size() >= kTexts)
        Texts.clear();
    return *Texts.insert(text, TShapedText{});
}

// A solid fill takes the painter's colour fill, which needs no brush made.
void TRasterCanvasBackend::Fill(QPainter& p, const QRect& r, const TBrushState& brush)
{
    if (brush.Style == bsSolid)
        p.fillRect(r, ToQColor(brush.Color));
    else
        p.fillRect(r, ToQBrush(brush));
}

void TRasterCanvasBackend::FillRect(const TRect& r, const TBrushState& brush)
{
    if (m_image->isNull() || r.IsEmpty() || brush.Style == bsClear)
        return;
    Fill(Painter(), ToQRect(r), brush);
}

void TRasterCanvasBackend::FrameRect(const TRect& r, const TBrushState& brush)
{
    if (m_image->isNull() || r.IsEmpty() || brush.Style == bsClear)
        return;
    QPainter& p = Painter();
    Fill(p, QRect(r.Left, r.Top, r.Width(), 1), brush);
    Fill(p, QRect(r.Left, r.Bottom - 1, r.Width(), 1), brush);
    Fill(p, QRect(r.Left, r.Top, 1, r.Height()), brush);
    Fill(p, QRect(r.Right - 1, r.Top, 1, r.Height()), brush);
}

void TRasterCanvasBackend::UsePen(QPainter& p, const TPenState& pen)
{
    if (m_painterPen == pen)
        return;
    p.setPen(ToQPen(pen));
    m_painterPen = pen;
}

// A closed figure: the pen draws its outline in the pen's mode, the brush
// fills it.
QPainter& TRasterCanvasBackend::FigurePainter(const TPenState& pen, const TBrushState& brush)
{
    QPainter& p = Painter(nullptr, ToComposition(pen.Mode));
    p.setBrush(ToQBrush(brush));
    UsePen(p, pen);
    return p;
}

void TRasterCanvasBackend::Line(TPoint from, TPoint to, const TPenState& pen)
{
    if (m_image->isNull() || from == to)
        return;
    // Most lines are the one-pixel rules and bevels of grids, edits and
    // buttons, straight across or down in a plain colour: the pixels from
    // the first point up to the last one left out, filled as a rectangle.
    const bool plain = pen.Style == psSolid && pen.Width <= 1 &&
        (pen.Mode == pmCopy || pen.Mode == pmBlack || pen.Mode == pmWhite);
    if (plain && (from.X == to.X || from.Y == to.Y)) {
        const QRect pixels = from.Y == to.Y
            ? QRect(std::min(from.X, to.X + 1), from.Y, std::abs(to.X - from.X), 1)
            : QRect(from.X, std::min(from.Y, to.Y + 1), 1, std::abs(to.Y - from.Y));
        Painter().fillRect(pixels, PenColour(pen));
        return;
    }
    QPainter& p = Painter(nullptr, ToComposition(pen.Mode));
    UsePen(p, pen);
    p.drawLine(QPoint(from.X, from.Y), LastPointLeftOut(from, to));
}

void TRasterCanvasBackend::Polyline(const std::vector<TPoint>& points, const TPenState& pen)
{
    for (std::size_t i = 1; i < points.size(); ++i)
        Line(points[i - 1], points[i], pen);
}

void TRasterCanvasBackend::Polygon(const std::vector<TPoint>& points, const TPenState& pen, const TBrushState& brush)
{
    if (m_image->isNull())
        return;
    QPainter& p = FigurePainter(pen, brush);
    p.drawPolygon(ToQPolygon(points));
}

void TRasterCanvasBackend::Rectangle(const TRect& r, const TPenState& pen, const TBrushState& brush)
{
    if (m_image->isNull() || r.IsEmpty())
        return;
    if (brush.Style != bsClear)
        Fill(Painter(), OutlineRect(r), brush);
    if (pen.Style != psClear && pen.Mode != pmNop) {
        QPainter& p = Painter(nullptr, ToComposition(pen.Mode));
        UsePen(p, pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(OutlineRect(r));
    }
}

void TRasterCanvasBackend::RoundRect(const TRect& r, TSize corner, const TPenState& pen, const TBrushState& brush)
{
    if (m_image->isNull() || r.IsEmpty())
        return;
    QPainter& p = FigurePainter(pen, brush);
    p.drawRoundedRect(OutlineRect(r), corner.cx / 2.0, corner.cy / 2.0);
}

void TRasterCanvasBackend::Ellipse(const TRect& r, const TPenState& pen, const TBrushState& brush)
{
    if (m_image->isNull() || r.IsEmpty())
        return;
    QPainter& p = FigurePainter(pen, brush);
    p.drawEllipse(OutlineRect(r));
}

void TRasterCanvasBackend::FocusRect(const TRect& r)
{
    if (m_image->isNull() || r.IsEmpty())
        return;
    // Every other pixel of the outline inverted, so drawing it twice takes
    // it away again.
    EndPainting();
    auto invert = [&](int x, int y) {
        if (!InClip(x, y))
            return;
        QRgb* line = reinterpret_cast<QRgb*>(m_image->scanLine(y));
        line[x] ^= 0x00FFFFFFu;
    };
    for (int x = r.Left; x < r.Right; ++x) {
        if ((x - r.Left) % 2 == 0) {
            invert(x, r.Top);
            if (r.Bottom - 1 != r.Top)
                invert(x, r.Bottom - 1);
        }
    }
    for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
        if ((y - r.Top) % 2 == 0) {
            invert(r.Left, y);
            if (r.Right - 1 != r.Left)
                invert(r.Right - 1, y);
        }
    }
}

// A forced average width gives every character a cell of that width (a
// double-byte one twice as wide), its glyph stretched or squeezed to fill
// it, so that a text draws as wide as it measures.
void TRasterCanvasBackend::DrawForcedWidth(QPainter& p, QPoint baseline, const QString& s, int width, TQtFont& f)
{
    p.setFont(f.Font);
    int x = baseline.x();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const qsizetype units = s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
        const QString ch = s.mid(i, units);
        i += units - 1;
        int cell = 0;
        for (qsizetype u = 0; u < units; ++u)
            cell += ch[u].unicode() < 0x80 ? width : 2 * width;
        const int natural = f.Metrics.horizontalAdvance(ch);
        if (natural > 0 && ch[0].unicode() >= 0x20) {
            p.save();
            p.translate(x, baseline.y());
            p.scale(static_cast<qreal>(cell) / natural, 1.0);
            p.drawText(QPoint(0, 0), ch);
            p.restore();
        }
        x += cell;
    }
}

void TRasterCanvasBackend::Text(TPoint at, const WideString& text, const TFontState& font, const TRect* clip)
{
    if (m_image->isNull() || text.IsEmpty())
        return;
    TQtFont& f = Font(font);
    QPainter& p = Painter(clip);
    UsePen(p, TPenState{font.Color, 1, psSolid, pmCopy});
    const QString s = ToQString(text);
    const QPoint baseline(at.X, at.Y + f.Metrics.ascent());
    // Glyph runs draw the same pixels as the text they were shaped from, but
    // an underline or a strike-out lands apart, and control characters are
    // left to the painter's own handling of them.
    const bool plain = !font.Style.Contains(fsUnderline) && !font.Style.Contains(fsStrikeOut) &&
        std::none_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x20; });
    if (font.Width > 0) {
        DrawForcedWidth(p, baseline, s, font.Width, f);
        return;
    }
    if (!plain) {
        p.setFont(f.Font);
        p.drawText(baseline, s);
        return;
    }
    TShapedText& shaped = f.Text(s);
    if (!shaped.Shaped) {
        QTextLayout layout(s, f.Font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(std::numeric_limits<int>::max() / 2);
        layout.endLayout();
        shaped.Ascent = line.ascent();
        shaped.Runs = line.glyphRuns();
        shaped.Shaped = true;
    }
    const QPointF origin(baseline.x(), baseline.y() - shaped.Ascent);
    for (const QGlyphRun& run : shaped.Runs)
        p.drawGlyphRun(origin, run);
}

TSize TRasterCanvasBackend::TextExtent(const WideString& text, const TFontState& font)
{
    TQtFont& f = Font(font);
    if (font.Width > 0)
        return {FixedTextExtent(text, font).cx, f.Metrics.height()};
    const QString s = ToQString(text);
    TShapedText& shaped = f.Text(s);
    if (shaped.Width < 0)
        shaped.Width = f.Metrics.horizontalAdvance(s);
    return {shaped.Width, f.Metrics.height()};
}

TTextMetrics TRasterCanvasBackend::TextMetrics(const TFontState& font)
{
    const QFontMetrics& fm = Font(font).Metrics;
    return {fm.height(), fm.ascent()};
}

void TRasterCanvasBackend::DrawImage(const TRect& dest, const TImageView& image, const TRect& source,
    std::optional<TColor> transparent)
{
    TRect src;
    if (m_image->isNull() || dest.IsEmpty() || !IntersectRect(src, source, Rect(0, 0, image.Width, image.Height)))
        return;
    std::uint32_t key = transparent ? TBitmap::ToPixel(*transparent) : 0;
    QImage part(src.Width(), src.Height(), QImage::Format_ARGB32_Premultiplied);
    const bool keyed = transparent.has_value();
    for (int y = 0; y < src.Height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        const std::uint32_t* from = &image.Pixels[static_cast<std::size_t>(src.Top + y) * image.Width + src.Left];
        for (int x = 0; x < src.Width(); ++x) {
            const std::uint32_t px = from[x] | 0xFF000000u;
            line[x] = keyed && px == key ? 0u : px;
        }
    }
    QPainter& p = Painter();
    // The part of dest that shows the part of the source that exists.
    int w = dest.Width(), h = dest.Height();
    QRect target(dest.Left + (src.Left - source.Left) * w / source.Width(),
        dest.Top + (src.Top - source.Top) * h / source.Height(), src.Width() * w / source.Width(),
        src.Height() * h / source.Height());
    p.drawImage(target, part);
}

TColor TRasterCanvasBackend::GetPixel(TPoint p)
{
    EndPainting();
    if (p.X < 0 || p.Y < 0 || p.X >= m_image->width() || p.Y >= m_image->height())
        return clNone;
    return TBitmap::FromPixel(reinterpret_cast<const QRgb*>(m_image->constScanLine(p.Y))[p.X]);
}

void TRasterCanvasBackend::SetPixel(TPoint p, TColor color)
{
    if (!InClip(p.X, p.Y))
        return;
    EndPainting();
    reinterpret_cast<QRgb*>(m_image->scanLine(p.Y))[p.X] = TBitmap::ToPixel(ColorToRGB(color));
}

bool TRasterCanvasBackend::ReadPixels(const TRect& r, std::vector<std::uint32_t>& out)
{
    EndPainting();
    out.assign(static_cast<std::size_t>(std::max(r.Width(), 0)) * std::max(r.Height(), 0), TBitmap::ToPixel(clWhite));
    for (int y = r.Top; y < r.Bottom; ++y) {
        if (y < 0 || y >= m_image->height())
            continue;
        const QRgb* line = reinterpret_cast<const QRgb*>(m_image->constScanLine(y));
        for (int x = r.Left; x < r.Right; ++x)
            if (x >= 0 && x < m_image->width())
                out[static_cast<std::size_t>(y - r.Top) * r.Width() + (x - r.Left)] = line[x];
    }
    return true;
}

std::unique_ptr<TCanvasBackend> MakeRasterBackend(TBitmap* target)
{
    return std::make_unique<TRasterCanvasBackend>(target);
}
