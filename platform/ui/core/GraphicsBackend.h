#pragma once
// The narrow seam between TCanvas and what actually paints.
//
// The canvas resolves everything first: coordinates are device pixels,
// colours are fixed 0x00BBGGRR values (system colours resolved), texts are
// wide, the clip is one device rectangle. Every operation does nothing by
// default, and text is measured with fixed metrics (each character below
// U+0080 6 pixels wide, any other 12, a line as high as the font's pixel
// height), so a back end overrides only what it can do.

#include "platform/ui/core/Graphics.h"

#include <cstdint>
#include <optional>
#include <vector>

struct TPenState {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;

    friend bool operator==(const TPenState&, const TPenState&) = default;
};

struct TBrushState {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

struct TFontState {
    WideString Name;
    int Height = -11; // pixels, as TFont::Height
    TFontStyles Style;
    TColor Color = clBlack;
    TFontCharset Charset = DEFAULT_CHARSET;
    TFontPitch Pitch = fpDefault;
    int Width = 0; // the forced average character width, 0 for the font's own

    // The character height in pixels, whichever sign Height has.
    int PixelHeight() const { return Height < 0 ? -Height : Height; }
};

struct TTextMetrics {
    int Height = 0; // line height
    int Ascent = 0; // from the top of the line to the base line
};

// Pixels to draw from: a view into a bitmap's 32-bit pixels.
struct TImageView {
    const std::uint32_t* Pixels = nullptr; // 0xAARRGGBB, rows top to bottom
    int Width = 0;
    int Height = 0;
    AnsiString Name; // the resource name, for logs

    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

class TCanvasBackend {
public:
    virtual ~TCanvasBackend() = default;

    // The device's extent (the clip rectangle when no clip is set).
    virtual TSize DeviceSize() const { return {}; }
    // nullptr: no clip.
    virtual void SetClip(const TRect* /*clip*/) {}

    virtual void FillRect(const TRect& /*r*/, const TBrushState& /*brush*/) {}
    virtual void FrameRect(const TRect& /*r*/, const TBrushState& /*brush*/) {}
    virtual void Line(TPoint /*from*/, TPoint /*to*/, const TPenState& /*pen*/) {}
    virtual void Polyline(const std::vector<TPoint>& /*points*/, const TPenState& /*pen*/) {}
    virtual void Polygon(const std::vector<TPoint>& /*points*/, const TPenState& /*pen*/, const TBrushState& /*brush*/) {}
    virtual void Rectangle(const TRect& /*r*/, const TPenState& /*pen*/, const TBrushState& /*brush*/) {}
    virtual void RoundRect(const TRect& /*r*/, TSize /*corner*/, const TPenState& /*pen*/, const TBrushState& /*brush*/) {}
    virtual void Ellipse(const TRect& /*r*/, const TPenState& /*pen*/, const TBrushState& /*brush*/) {}
    virtual void FocusRect(const TRect& /*r*/) {}

    // Text with its top-left corner at `at`, drawn in the font's colour on a
    // transparent background, cut to clip when one is given (on top of the
    // canvas clip).
    virtual void Text(TPoint /*at*/, const WideString& /*text*/, const TFontState& /*font*/, const TRect* /*clip*/) {}
    virtual TSize TextExtent(const WideString& text, const TFontState& font);
    virtual TTextMetrics TextMetrics(const TFontState& font);

    // Draws source of the image into dest (stretched when the sizes differ);
    // pixels of the transparent colour are left out.
    virtual void DrawImage(const TRect& /*dest*/, const TImageView& /*image*/, const TRect& /*source*/,
        std::optional<TColor> /*transparent*/) {}

    // clNone where the back end has no pixels.
    virtual TColor GetPixel(TPoint /*p*/) { return clNone; }
    virtual void SetPixel(TPoint /*p*/, TColor /*color*/) {}
    // Copies the pixels of r into out (0xAARRGGBB); false when the back end
    // cannot read what it painted.
    virtual bool ReadPixels(const TRect& /*r*/, std::vector<std::uint32_t>& /*out*/) { return false; }
};

// The fixed metrics of the seam's default, also used by the recording back end.
TSize FixedTextExtent(const WideString& text, const TFontState& font);
TTextMetrics FixedTextMetrics(const TFontState& font);
