/*
 * Turns canvas operations into lines of text and, when a target bitmap is set, paints a simplified
 * version of some of them into it. The helpers at the top format coordinates, pens, brushes, fonts
 * and colours; a drawing operation first adds its line and only then touches the target. Solid
 * fills, rectangle interiors, images and single pixels reach the bitmap, while lines, outlines,
 * ellipses and text are only logged. Painting obeys the clip last given to SetClip, which the log
 * records as well. GetPixel and ReadPixels answer from the target, and Log() joins the lines.
 */
#include "platform/ui/core/GraphicsRecording.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string RectText(const TRect& r)
{
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + ","
        + std::to_string(r.Bottom);
}

std::string PointText(TPoint p)
{
    return std::to_string(p.X) + "," + std::to_string(p.Y);
}

std::string PointsText(const std::vector<TPoint>& points)
{
    std::string s;
    for (TPoint p : points) {
        if (!s.empty())
            s += ' ';
        s += PointText(p);
    }
    return s;
}

// Indexed directly by the enum value, so the order has to match TPenStyle; the two tables below
// depend on TPenMode and TBrushStyle in the same way.
const char* const kPenStyles[] = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};
const char* const kPenModes[] = {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot",
    "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor",
    "pmNotXor"};
const char* const kBrushStyles[] = {"solid", "clear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal",
    "bsCross", "bsDiagCross"};

std::string PenText(const TPenState& pen)
{
    // The usual solid style and pmCopy mode are left out: a plain red pen reads "#FF0000/1", a
    // dotted one "#FF0000/1 psDot".
    std::string s = ColorLogText(pen.Color) + "/" + std::to_string(pen.Width);
    if (pen.Style != psSolid)
        s += std::string(" ") + kPenStyles[pen.Style];
    if (pen.Mode != pmCopy)
        s += std::string(" ") + kPenModes[pen.Mode];
    return s;
}

std::string BrushText(const TBrushState& brush)
{
    // A clear brush paints nothing, so its colour is kept out of the log.
    if (brush.Style == bsClear)
        return "clear";
    std::string s = ColorLogText(brush.Color);
    if (brush.Style != bsSolid)
        s += std::string(" ") + kBrushStyles[brush.Style];
    return s;
}

std::string ShapeTools(const TPenState& pen, const TBrushState& brush)
{
    return " pen " + PenText(pen) + " brush " + BrushText(brush);
}

// UTF-8 of the text; symbol-font codes (U+F000 + byte) show as \xNN.
std::string TextForLog(const WideString& text)
{
    std::string out;
    for (char16_t c : text.str()) {
        if (c >= 0xF000 && c <= 0xF0FF) {
            char buf[8];
            // U+F041 is written as \x41, which with its terminator takes 5 of the 8 bytes.
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c - 0xF000));
            out += buf;
        } else {
            out += WideString(std::u16string(1, c)).ToUtf8();
        }
    }
    return out;
}

std::string FontText(const TFontState& font)
{
    // Gives name/height/colour and then the style letters, for example "/-11/#000000/BU" after the
    // name. Charset, pitch and forced width do not show, so fonts that differ only there log
    // alike.
    std::string s = font.Name.ToUtf8() + "/" + std::to_string(font.Height) + "/" + ColorLogText(font.Color);
    std::string style;
    if (font.Style.Contains(fsBold))
        style += 'B';
    if (font.Style.Contains(fsItalic))
        style += 'I';
    if (font.Style.Contains(fsUnderline))
        style += 'U';
    if (font.Style.Contains(fsStrikeOut))
        style += 'S';
    if (!style.empty())
        s += "/" + style;
    return s;
}

} // namespace

std::string ColorLogText(TColor color)
{
    TColor c = ColorToRGB(color);
    if (c == clNone)
        return "none";
    // Exactly large enough for "#RRGGBB" and the terminator. TColor keeps red in the low byte, so
    // 0x000000FF is written as "#FF0000".
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

std::string TRecordingCanvasBackend::Log() const
{
    std::string s;
    for (const std::string& line : m_lines)
        s += line + "\n";
    return s;
}

TSize TRecordingCanvasBackend::DeviceSize() const
{
    // Asked anew each time, so a target takes precedence over the fixed size and its current
    // extent counts.
    if (m_target)
        return {m_target->Width(), m_target->Height()};
    return m_size;
}

void TRecordingCanvasBackend::SetClip(const TRect* clip)
{
    if (clip)
        m_clip = *clip;
    else
        m_clip.reset();
    Add(clip ? "Clip " + RectText(*clip) : "Clip off");
}

bool TRecordingCanvasBackend::InClip(int x, int y) const
{
    return !m_clip || m_clip->Contains({x, y});
}

void TRecordingCanvasBackend::FillTarget(const TRect& r, TColor color)
{
    if (!m_target)
        return;
    TRect area;
    // Cut to the bitmap first, so a huge rectangle costs no more than the target's own area; the
    // clip is then tested for each pixel.
    if (!IntersectRect(area, r, Rect(0, 0, m_target->Width(), m_target->Height())))
        return;
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x)
            if (InClip(x, y))
                m_target->SetPixel(x, y, color);
}

void TRecordingCanvasBackend::FillRect(const TRect& r, const TBrushState& brush)
{
    Add("FillRect " + RectText(r) + " " + BrushText(brush));
    // Other brush styles appear in the log but leave the target as it is.
    if (brush.Style == bsSolid)
        FillTarget(r, brush.Color);
}

void TRecordingCanvasBackend::FrameRect(const TRect& r, const TBrushState& brush)
{
    Add("FrameRect " + RectText(r) + " " + BrushText(brush));
}

void TRecordingCanvasBackend::Line(TPoint from, TPoint to, const TPenState& pen)
{
    Add("Line " + PointText(from) + "-" + PointText(to) + " " + PenText(pen));
}

void TRecordingCanvasBackend::Polyline(const std::vector<TPoint>& points, const TPenState& pen)
{
    Add("Polyline " + PointsText(points) + " " + PenText(pen));
}

void TRecordingCanvasBackend::Polygon(const std::vector<TPoint>& points, const TPenState& pen, const TBrushState& brush)
{
    Add("Polygon " + PointsText(points) + ShapeTools(pen, brush));
}

void TRecordingCanvasBackend::Rectangle(const TRect& r, const TPenState& pen, const TBrushState& brush)
{
    Add("Rectangle " + RectText(r) + ShapeTools(pen, brush));
    // Leaves a border of one pixel for the outline, whatever the pen's width: 0,0,10,10 fills
    // pixels 1 to 8 each way. The outline itself is not painted.
    if (brush.Style == bsSolid)
        FillTarget(Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), brush.Color);
}

void TRecordingCanvasBackend::RoundRect(const TRect& r, TSize corner, const TPenState& pen, const TBrushState& brush)
{
    Add("RoundRect " + RectText(r) + " " + std::to_string(corner.cx) + "x" + std::to_string(corner.cy)
        + ShapeTools(pen, brush));
}

void TRecordingCanvasBackend::Ellipse(const TRect& r, const TPenState& pen, const TBrushState& brush)
{
    Add("Ellipse " + RectText(r) + ShapeTools(pen, brush));
}

void TRecordingCanvasBackend::FocusRect(const TRect& r)
{
    Add("FocusRect " + RectText(r));
}

void TRecordingCanvasBackend::Text(TPoint at, const WideString& text, const TFontState& font, const TRect* clip)
{
    std::string line = "Text " + PointText(at) + " \"" + TextForLog(text) + "\" " + FontText(font);
    // This clip is only logged; it comes on top of the one from SetClip.
    if (clip)
        line += " clip " + RectText(*clip);
    Add(line);
}

void TRecordingCanvasBackend::DrawImage(const TRect& dest, const TImageView& image, const TRect& source,
    std::optional<TColor> transparent)
{
    std::string line = "Draw " + RectText(dest) + " " + image.Name.str() + "[" + RectText(source) + "]";
    if (transparent)
        line += " transparent " + ColorLogText(*transparent);
    Add(line);
    // An empty dest must stop here, as its width and height are divisors below.
    if (!m_target || source.IsEmpty() || dest.IsEmpty())
        return;
    // Nearest pixel: enough for glyphs and the stretches tests draw.
    std::uint32_t key = transparent ? TBitmap::ToPixel(*transparent) : 0;
    for (int y = dest.Top; y < dest.Bottom; ++y) {
        // Rounds down to a source row: 2 rows stretched to 4 are read as 0, 0, 1, 1. Columns work
        // the same way.
        int sy = source.Top + (y - dest.Top) * source.Height() / dest.Height();
        for (int x = dest.Left; x < dest.Right; ++x) {
            int sx = source.Left + (x - dest.Left) * source.Width() / dest.Width();
            // A source that reaches beyond the image leaves those target pixels untouched.
            if (sx < 0 || sy < 0 || sx >= image.Width || sy >= image.Height || !InClip(x, y))
                continue;
            // Alpha is forced to opaque, so the image's own alpha has no effect; only the
            // transparent colour leaves pixels out.
            std::uint32_t px = image.At(sx, sy) | 0xFF000000u;
            if (transparent && px == key)
                continue;
            m_target->SetPixel(x, y, TBitmap::FromPixel(px));
        }
    }
}

TColor TRecordingCanvasBackend::GetPixel(TPoint p)
{
    return m_target ? m_target->Pixel(p.X, p.Y) : clNone;
}

void TRecordingCanvasBackend::SetPixel(TPoint p, TColor color)
{
    Add("Pixel " + PointText(p) + " " + ColorLogText(color));
    // The line is logged even when the clip or a missing target keeps the pixel from being set.
    if (m_target && InClip(p.X, p.Y))
        m_target->SetPixel(p.X, p.Y, color);
}

bool TRecordingCanvasBackend::ReadPixels(const TRect& r, std::vector<std::uint32_t>& out)
{
    // Without a target there is nothing to read, and CopyRect then draws nothing.
    if (!m_target)
        return false;
    // Filled with white beforehand, so the parts of r outside the bitmap come back white. A
    // negative width or height gives an empty result.
    out.assign(static_cast<std::size_t>(std::max(r.Width(), 0)) * std::max(r.Height(), 0), TBitmap::ToPixel(clWhite));
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (x >= 0 && y >= 0 && x < m_target->Width() && y < m_target->Height())
                out[static_cast<std::size_t>(y - r.Top) * r.Width() + (x - r.Left)] = m_target->Data()[static_cast<std::size_t>(y) * m_target->Width() + x];
    return true;
}
