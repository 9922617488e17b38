/*
 * Cuts bitmaps into equal images, keeps its own copy of each and draws them by index. Both ways of
 * adding end in AddImages, which paints left-out pixels in one mask colour and notes whether the
 * image has any transparent colour; Draw then skips that colour. The list owns its bitmaps, so
 * deleting, clearing and destroying free them. Changes to the content end in DoChange.
 */
#include "platform/ui/core/ImgList.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/TypInfo.h"

void TCustomImageList::Create(TComponent* owner)
{
    inherited::Create(owner);
}

void TCustomImageList::Destroy()
{
    for (Image& i : m_images)
        i.Bitmap->Free();
    m_images.clear();
    inherited::Destroy();
}

void TCustomImageList::SetWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    // Images of the old size would no longer match the source rectangle Draw uses, so they go.
    // Setting the same width again returns early and keeps them.
    Clear();
}

void TCustomImageList::SetHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    Clear();
}

int TCustomImageList::AddImages(TBitmap* image, std::optional<TColor> transparent, TBitmap* mask)
{
    if (!image || image->Empty() || m_width <= 0 || m_height <= 0)
        return -1;
    int first = Count();
    // Columns left over at the right are dropped: 40 pixels at width 16 give two images. A bitmap
    // narrower than one image still gives one, and its missing pixels read as clNone.
    int n = image->Width() / m_width;
    if (n < 1)
        n = 1;
    for (int k = 0; k < n; ++k) {
        auto* b = New<TBitmap>();
        b->SetSize(m_width, m_height);
        bool masked = transparent.has_value() || mask;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                int sx = k * m_width + x;
                TColor c = image->Pixel(sx, y);
                bool out = c == clNone || (transparent && c == *transparent)
                    || (mask && mask->Pixel(sx, y) == clWhite);
                b->SetPixel(x, y, out ? ImageListMaskColor : c);
            }
        // Without a mask or a transparent colour the image is opaque, and fuchsia pixels of its
        // own are drawn.
        m_images.push_back({b, masked ? std::optional<TColor>(ImageListMaskColor) : std::nullopt});
    }
    DoChange();
    return first;
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask)
{
    return AddImages(image, std::nullopt, mask);
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor)
{
    // The colour is resolved first because it is compared with plain pixel values.
    return AddImages(image, ColorToRGB(maskColor), nullptr);
}

void TCustomImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError("Image index out of bounds");
    // Free the bitmap while its entry still exists. The images after it move down by one index.
    m_images[static_cast<std::size_t>(index)].Bitmap->Free();
    m_images.erase(m_images.begin() + index);
    DoChange();
}

void TCustomImageList::Clear()
{
    if (m_images.empty())
        return;
    for (Image& i : m_images)
        i.Bitmap->Free();
    m_images.clear();
    DoChange();
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled)
{
    if (index < 0 || index >= Count())
        return;
    const Image& img = m_images[static_cast<std::size_t>(index)];
    TRect src = Rect(0, 0, m_width, m_height);
    TRect dest = Bounds(x, y, m_width, m_height);
    if (enabled) {
        canvas->DrawBitmapPart(dest, *img.Bitmap, src, img.Transparent);
        return;
    }
    // Disabled: the picture's dark pixels become a highlight copy one pixel
    // down and right, and a shadow copy over it; light pixels vanish.
    TOwned<TBitmap> emboss = MakeOwned<TBitmap>();
    emboss->SetSize(m_width, m_height);
    auto paint = [&](TColor colour) {
        for (int py = 0; py < m_height; ++py)
            for (int px = 0; px < m_width; ++px) {
                TColor c = img.Bitmap->Pixel(px, py);
                // Dark means the three parts add up to less than 576: mid grey (3 * 128 = 384) is
                // kept, while light grey (3 * 192 = 576) vanishes.
                bool dark = !(img.Transparent && c == *img.Transparent)
                    && GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 0xC0;
                emboss->SetPixel(px, py, dark ? colour : ImageListMaskColor);
            }
    };
    // One bitmap serves both passes, so the highlight must be drawn before it is repainted in the
    // shadow colour. The shadow goes last to lie on top.
    paint(ColorToRGB(clBtnHighlight));
    canvas->DrawBitmapPart(Bounds(x + 1, y + 1, m_width, m_height), *emboss, src, ImageListMaskColor);
    paint(ColorToRGB(clBtnShadow));
    canvas->DrawBitmapPart(dest, *emboss, src, ImageListMaskColor);
}

bool TCustomImageList::GetBitmap(int index, TBitmap* image)
{
    if (index < 0 || index >= Count() || !image)
        return false;
    image->Assign(m_images[static_cast<std::size_t>(index)].Bitmap);
    return true;
}

void TCustomImageList::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TImageList::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TImageList>()
        .Integer("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth).Default(16)
        .Integer("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight).Default(16)
        .Integer("Count", &TCustomImageList::Count);
    // Events are members of the base, so they are declared through it.
    r.For<TCustomImageList>().Event("OnChange", &TCustomImageList::OnChange);
}
