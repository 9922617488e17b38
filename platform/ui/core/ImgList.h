#pragma once
// Image lists: many small images of one size, drawn by index. Tool bars,
// menus and list views take their pictures from one.
//
//   auto* images = New<TImageList>(form);
//   images->SetWidth(18); images->SetHeight(18);
//   images->AddMasked(bmp, clFuchsia);          // clFuchsia pixels are left out
//   images->Draw(canvas, 4, 4, 0, /*enabled*/ false);

#include "platform/ui/core/Graphics.h"

#include <vector>

class TCustomImageList : public TComponent {
    KW_CLASS(TCustomImageList, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // The size of every image. Changing it empties the list.
    int Width() const { return m_width; }
    void SetWidth(int width);
    int Height() const { return m_height; }
    void SetHeight(int height);
    int Count() const { return static_cast<int>(m_images.size()); }

    // Adds the bitmap, cut into as many images as its width holds (a strip);
    // answers the index of the first one. The mask bitmap, when given, marks
    // the pixels left out (its white pixels); nullptr keeps all.
    int Add(TBitmap* image, TBitmap* mask);
    // The same, leaving out every pixel of maskColor.
    int AddMasked(TBitmap* image, TColor maskColor);
    void Delete(int index);
    void Clear();

    // Draws image index with its top-left corner at (x, y); a disabled image
    // is drawn embossed in the shadow colour. An index out of range draws
    // nothing.
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    // Copies image index into bitmap (which takes the list's size); the
    // left-out pixels come out in the transparent colour. False for an
    // index out of range.
    bool GetBitmap(int index, TBitmap* image);

    TNotifyEvent OnChange;

protected:
    virtual void DoChange();

private:
    struct Image {
        TBitmap* Bitmap = nullptr;
        std::optional<TColor> Transparent;
    };
    int AddImages(TBitmap* image, std::optional<TColor> transparent, TBitmap* mask);

    int m_width = 16;
    int m_height = 16;
    std::vector<Image> m_images;
};

class TImageList : public TCustomImageList {
    KW_CLASS(TImageList, TCustomImageList)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};

// The colour a masked-out pixel has in the list's own copies.
inline constexpr TColor ImageListMaskColor = clFuchsia;
