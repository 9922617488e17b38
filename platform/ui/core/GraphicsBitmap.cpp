// TGraphic, TBitmap, strips of glyphs and the bitmap canvas back end.

#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/GraphicsRecording.h"

#include <algorithm>

namespace detail {
// Gives the routine that paints the named bitmap; an unknown name gives an empty result, which
// LoadFromResourceName tests before it calls it.
TBitmapResource FindBitmapResource(const AnsiString& name);
}

namespace {

// While this is null, MakeBitmapBackend falls back to the recording back end.
TBitmapBackendFactory g_bitmapFactory = nullptr;

// A bitmap's canvas makes its back end when first used, and again after the
// bitmap changed size.
class TBitmapCanvas : public TCanvas {
    KW_CLASS(TBitmapCanvas, TCanvas)
public:
    void Create(TBitmap* bitmap)
    {
        inherited::Create();
        m_bitmap = bitmap;
    }
    // Only drops the back end; the next Backend() call finds none and runs CreateHandle again.
    void SizeChanged() { FreeHandle(); }

protected:
    // Goes through SetBackend, so a clip already set on the canvas is applied to the new back end
    // too.
    void CreateHandle() override { SetBackend(MakeBitmapBackend(m_bitmap)); }

private:
    TBitmap* m_bitmap = nullptr;
};

// The canvas's back end may point into the old pixels: it is made again.
void DropBackend(TCanvas* canvas)
{
    // Null until Canvas() is first called. The cast relies on Canvas() creating a TBitmapCanvas.
    if (canvas)
        static_cast<TBitmapCanvas*>(canvas)->SizeChanged();
}

} // namespace

void SetBitmapBackendFactory(TBitmapBackendFactory factory)
{
    g_bitmapFactory = factory;
}

std::unique_ptr<TCanvasBackend> MakeBitmapBackend(TBitmap* target)
{
    if (g_bitmapFactory)
        return g_bitmapFactory(target);
    return std::make_unique<TRecordingCanvasBackend>(target);
}

void TGraphic::SetTransparent(bool value)
{
    if (value == m_transparent)
        return;
    m_transparent = value;
    Changed();
}

void TGraphic::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TBitmap::Create()
{
    inherited::Create();
}

void TBitmap::Destroy()
{
    // The canvas goes first, since its back end may still point into this bitmap's pixels.
    FreeAndNil(m_canvas);
    inherited::Destroy();
}

void TBitmap::Assign(TPersistent* source)
{
    if (!source) {
        // Assigning null empties the picture but keeps the pixel format and the transparency
        // settings.
        SetSize(0, 0);
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        if (b == this)
            return;
        // Brings the dimensions in line before the pixels are copied, as m_pixels must hold width
        // times height entries. When the size differs, OnChange already runs here, before the
        // copy, and again at the end.
        SetSize(b->m_width, b->m_height);
        m_pixels = b->m_pixels;
        // SetSize leaves the back end alone when the size is equal, so it is dropped here in any
        // case.
        DropBackend(m_canvas);
        m_pixelFormat = b->m_pixelFormat;
        m_transparent = b->m_transparent;
        m_transparentColor = b->m_transparentColor;
        m_transparentMode = b->m_transparentMode;
        // Has to follow SetSize, which clears the name.
        m_resourceName = b->m_resourceName;
        Changed();
        return;
    }
    inherited::Assign(source);
}

TOwned<TBitmap> MeasuringBitmap()
{
    TOwned<TBitmap> probe = MakeOwned<TBitmap>();
    probe->SetSize(1, 1);
    return probe;
}

// Keeps the overlapping top-left part and makes new area white: growing from 2x2 to 3x2 adds a
// white third column. Negative sizes count as 0. An unchanged size returns early, with pixels,
// name and back end untouched and no OnChange.
void TBitmap::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_width && height == m_height)
        return;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, ToPixel(clWhite));
    for (int y = 0; y < std::min(height, m_height); ++y)
        for (int x = 0; x < std::min(width, m_width); ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = m_pixels[static_cast<std::size_t>(y) * m_width + x];
    // The back end ends its drawing on the old pixels before they go.
    DropBackend(m_canvas);
    m_pixels = std::move(pixels);
    m_width = width;
    m_height = height;
    m_resourceName = AnsiString();
    Changed();
}

TCanvas* TBitmap::Canvas()
{
    // Made once and kept until Destroy. Resizing replaces only its back end, so the returned
    // pointer stays valid across SetSize.
    if (!m_canvas)
        m_canvas = New<TBitmapCanvas>(this);
    return m_canvas;
}

TColor TBitmap::TransparentColor() const
{
    if (m_transparentMode == tmFixed && m_transparentColor != clDefault)
        return m_transparentColor;
    if (m_width == 0 || m_height == 0)
        return clDefault;
    // Without a fixed colour the bottom-left pixel decides, in a 16x16 bitmap the one at (0, 15).
    return Pixel(0, m_height - 1);
}

void TBitmap::SetTransparentColor(TColor color)
{
    m_transparentColor = color;
    // clDefault is the way back to the automatic colour.
    m_transparentMode = color == clDefault ? tmAuto : tmFixed;
    Changed();
}

TColor TBitmap::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return clNone;
    return FromPixel(m_pixels[static_cast<std::size_t>(y) * m_width + x]);
}

void TBitmap::SetPixel(int x, int y, TColor color)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    // Raises no OnChange; a caller that needs one calls Changed itself.
    m_pixels[static_cast<std::size_t>(y) * m_width + x] = ToPixel(ColorToRGB(color));
}

void TBitmap::LoadFromResourceName(std::uintptr_t, const AnsiString& name)
{
    TBitmapResource draw = detail::FindBitmapResource(name);
    if (!draw)
        throw EResNotFound("Resource " + name + " not found");
    // Drawn into a temporary first, so an exception from the drawing routine leaves this bitmap as
    // it was.
    TOwned<TBitmap> loaded = MakeOwned<TBitmap>();
    draw(loaded.get());
    SetSize(loaded->Width(), loaded->Height());
    m_pixels = loaded->m_pixels;
    DropBackend(m_canvas);
    m_resourceName = name;
    Changed();
}

void TBitmap::LoadFromResourceID(std::uintptr_t instance, int id)
{
    LoadFromResourceName(instance, "#" + AnsiString(std::to_string(id)));
}

void TBitmap::SetFromPicture(std::initializer_list<const char*> rows,
    std::initializer_list<std::pair<char, TColor>> palette)
{
    int height = static_cast<int>(rows.size());
    int width = 0;
    for (const char* row : rows)
        width = std::max(width, static_cast<int>(std::char_traits<char>::length(row)));
    // Emptied first, so that nothing of the old picture survives the resize. Rows shorter than the
    // longest then end in white.
    SetSize(0, 0);
    SetSize(width, height);
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; row[x]; ++x) {
            auto it = std::find_if(palette.begin(), palette.end(), [&](const auto& p) { return p.first == row[x]; });
            if (it == palette.end())
                throw EInvalidGraphic(AnsiString("No colour for '") + row[x] + "' in the picture");
            SetPixel(x, y, it->second);
        }
        ++y;
    }
}

void TBitmap::Draw(TCanvas* canvas, const TRect& rect)
{
    if (Empty())
        return;
    std::optional<TColor> key;
    if (m_transparent)
        key = TransparentColor();
    canvas->DrawBitmapPart(rect, *this, Rect(0, 0, m_width, m_height), key);
}

// ---------------------------------------------------------------------------
// Strips of glyphs

int GlyphsInStrip(const TBitmap& strip)
{
    // A 48x16 strip holds 48 / 16 = 3 glyphs; a 50x16 one does not divide evenly and counts as a
    // single glyph.
    if (strip.Height() > 0 && strip.Width() % strip.Height() == 0)
        return std::max(strip.Width() / strip.Height(), 1);
    return 1;
}

TRect GlyphRect(const TBitmap& strip, int numGlyphs, int index)
{
    numGlyphs = std::max(numGlyphs, 1);
    // Rounds down, so 50 pixels for 3 glyphs give 16 each and the last 2 columns are not used. The
    // index is not checked.
    int w = strip.Width() / numGlyphs;
    return Rect(index * w, 0, index * w + w, strip.Height());
}

void CopyGlyph(TBitmap* dest, const TBitmap& strip, int numGlyphs, int index)
{
    TRect r = GlyphRect(strip, numGlyphs, index);
    // Passing through the empty size clears the old name even when the glyph has the same size as
    // dest.
    dest->SetSize(0, 0);
    dest->SetSize(r.Width(), r.Height());
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            dest->SetPixel(x, y, strip.Pixel(r.Left + x, y));
    dest->SetTransparent(strip.Transparent());
    // An automatic colour is not copied, because SetTransparentColor would turn it into a fixed
    // one.
    if (strip.TransparentMode() == tmFixed)
        dest->SetTransparentColor(strip.TransparentColor());
}
