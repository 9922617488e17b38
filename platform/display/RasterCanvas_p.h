#pragma once
// The raster canvas back end over a QImage: real fonts (Chinese through the
// system's CJK font), pens, brushes, images and clipping with the pixel
// conventions of the original platform (a rectangle's right and bottom
// edges lie outside it, a line leaves out its last point).

#include "platform/ui/core/GraphicsBackend.h"

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <memory>
#include <optional>
#include <thread>

class TRasterCanvasBackend : public TCanvasBackend {
public:
    // Paints into image, which must outlive the back end and stay
    // Format_ARGB32_Premultiplied.
    explicit TRasterCanvasBackend(QImage* image) : m_image(image) {}
    // Paints into the bitmap's own pixels.
    explicit TRasterCanvasBackend(TBitmap* bitmap);
    ~TRasterCanvasBackend() override;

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
    TSize TextExtent(const WideString& text, const TFontState& font) override;
    TTextMetrics TextMetrics(const TFontState& font) override;
    void DrawImage(const TRect& dest, const TImageView& image, const TRect& source,
        std::optional<TColor> transparent) override;
    TColor GetPixel(TPoint p) override;
    void SetPixel(TPoint p, TColor color) override;
    bool ReadPixels(const TRect& r, std::vector<std::uint32_t>& out) override;

private:
    bool InClip(int x, int y) const;
    // The painter over the image with the back end's clip (and extraClip
    // within it) and the composition mode. It is begun at the first drawing
    // and kept from one operation to the next, as beginning one costs more
    // than most of what a control draws with it; it ends before the pixels
    // are read or written directly, and with the back end.
    QPainter& Painter(const TRect* extraClip = nullptr,
        QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
    void EndPainting();
    void Fill(QPainter& p, const QRect& r, const TBrushState& brush);
    // Sets the pen unless the painter has it already.
    void UsePen(QPainter& p, const TPenState& pen);
    // The painter with a closed figure's pen (its mode too) and brush.
    QPainter& FigurePainter(const TPenState& pen, const TBrushState& brush);
    // A font state's Qt font and metrics (the colour is not part of it),
    // with the widths and glyphs of the latest texts drawn or measured in
    // it: shaping a text is the dearest part of drawing or measuring it, and
    // forms draw the same captions, labels and cell texts at every paint.
    // The fonts are shared by the thread's back ends.
    struct TShapedText {
        int Width = -1; // not measured yet
        bool Shaped = false;
        qreal Ascent = 0; // of the line the runs were laid out on
        QList<QGlyphRun> Runs;
    };
    struct TQtFont {
        WideString Name;
        int Height;
        TFontStyles Style;
        TFontPitch Pitch;
        QFont Font;
        QFontMetrics Metrics;
        QHash<QString, TShapedText> Texts;
        std::thread::id Thread; // whose fonts it is one of
        TShapedText& Text(const QString& text);
    };
    TQtFont& Font(const TFontState& font);
    void DrawForcedWidth(QPainter& p, QPoint baseline, const QString& s, int width, TQtFont& f);

    QImage m_own;      // the bitmap's pixels, when bound to a bitmap
    QImage* m_image;
    std::optional<TRect> m_clip;
    QPainter m_painter;
    std::optional<TRect> m_painterClip; // the clip set on the active painter
    QPainter::CompositionMode m_painterMode = QPainter::CompositionMode_SourceOver;
    std::optional<TPenState> m_painterPen; // the pen set on the active painter, when UsePen set it
    std::shared_ptr<TQtFont> m_font; // the last one used
};

// The Qt font for a font state: the original's font names mapped to the
// system's fonts, the pixel height kept.
QFont ToQFont(const TFontState& font);
// Wide text as Qt text, symbol-font codes mapped to their Unicode look-alikes.
QString ToQString(const WideString& text);
