#pragma once
// The recording canvas back end: logs every operation as one line of text,
// with device coordinates, colours as #RRGGBB and texts in UTF-8, and
// measures text with the fixed metrics of GraphicsBackend.h. Tests compare
// the log; painting code needs no display.
//
//   auto rec = std::make_unique<TRecordingCanvasBackend>(TSize{97, 17});
//   TRecordingCanvasBackend* log = rec.get();
//   canvas->SetBackend(std::move(rec));
//   control->Paint();
//   EXPECT_EQ(log->Log(), "FillRect 0,0,97,17 #D4D0C8\n...");
//
// Lines (rectangles are left,top,right,bottom):
//   Clip 0,0,50,20 | Clip off
//   FillRect l,t,r,b #RRGGBB            FrameRect l,t,r,b #RRGGBB
//   Rectangle l,t,r,b pen #RRGGBB/1 brush #RRGGBB|clear
//   RoundRect l,t,r,b 5x5 pen ... brush ...    Ellipse l,t,r,b pen ... brush ...
//   Line x1,y1-x2,y2 #RRGGBB/1          Polyline x,y x,y ... #RRGGBB/1
//   Polygon x,y x,y ... pen ... brush ...
//   FocusRect l,t,r,b
//   Text x,y "text" Name/height/#RRGGBB[/BIUS] [clip l,t,r,b]
//   Draw l,t,r,b NAME[l,t,r,b] [transparent #RRGGBB]
//   Pixel x,y #RRGGBB
// A pen that is not solid or not a copy shows its style and mode after the
// width ("/1 psDot pmXor").
//
// Bound to a bitmap (the headless bitmap canvas), it also keeps the
// bitmap's pixels: fills, rectangles' insides, pixels and image draws change
// them, and CopyRect can read them back. Outlines and text are logged only.

#include "platform/ui/core/GraphicsBackend.h"

#include <string>
#include <vector>

class TRecordingCanvasBackend : public TCanvasBackend {
public:
    explicit TRecordingCanvasBackend(TSize deviceSize = {640, 480}) : m_size(deviceSize) {}
    explicit TRecordingCanvasBackend(TBitmap* target) : m_target(target) {}

    // The log, one operation a line, each line ended by "\n".
    std::string Log() const;
    const std::vector<std::string>& Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }

    TSize DeviceSize() const override;
    void SetClip(const TRect* clip) override;
    void FillRect(const TRect& r, const TBrushState& brush) override;
    void FrameRect(const TRect& r, const TBrushState& brush) override;
    void Line(TPoint from, TPoint to, const TPenState& pen) override;
    void Polyline(const std::vector<TPoint>& points, const TPenState& pen) override;
    void Polygon(const std::vector<TPoint>& points, const TPenState& pen, const TBrushState& brush) override;
    void Rectangle(const TRect& r, const TPenState& pen, const TBrushState& brush) override;
    void RoundRect(const TRect& r, TSize corner, const TPenState& pen, const TBrushState& brush) override;
    void Ellipse(const TRect& r, const TPenState& pen, const TBrushState& brush) override;
    void FocusRect(const TRect& r) override;
    void Text(TPoint at, const WideString& text, const TFontState& font, const TRect* clip) override;
    void DrawImage(const TRect& dest, const TImageView& image, const TRect& source,
        std::optional<TColor> transparent) override;
    TColor GetPixel(TPoint p) override;
    void SetPixel(TPoint p, TColor color) override;
    bool ReadPixels(const TRect& r, std::vector<std::uint32_t>& out) override;

private:
    void Add(std::string line) { m_lines.push_back(std::move(line)); }
    // Fills r of the target bitmap, cut to the bitmap and the clip.
    void FillTarget(const TRect& r, TColor color);
    bool InClip(int x, int y) const;

    TSize m_size;
    TBitmap* m_target = nullptr;
    std::optional<TRect> m_clip;
    std::vector<std::string> m_lines;
};

// Text of a colour for logs: "#RRGGBB" of the resolved colour.
std::string ColorLogText(TColor color);
