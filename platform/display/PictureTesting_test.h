#pragma once
// A picture of a form as the raster back end paints it, judged by named
// regions: a control's face, a grid's column title or cell, a tab. Every
// question is asked of one region, never of the whole picture.
//
//   ui_testing::TPicture picture(form, "browse");      // KW_KEEP_PICTURES=dir keeps it
//   auto face = picture.Of(form->btnAdd);               // a button's face
//   EXPECT_TRUE(face.HasInk(ColorToRGB(clBtnFace)));   // something drawn on it
//   auto title = picture.ColumnTitle(form->gdBody1, "检验项目");
//   EXPECT_TRUE(title.HasText());
//   EXPECT_EQ(picture.CellOf(grid, 1, "单号").Corner(), grid->GridColors()->FocusRecColor());
//   auto saved = ui_testing::TPicture::OfWindowFile(form, "other.png");  // another process's picture

#include "platform/display/Display.h"
#include "platform/ui/core/Controls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/grids/DBGrids.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace ui_testing {

// One named region of a picture, in the picture's pixels.
class TRegion {
public:
    TRegion(TBitmap* bitmap, TRect r, std::string name) : m_bitmap(bitmap), m_rect(r), m_name(std::move(name)) {}
    const std::string& Name() const { return m_name; }
    TRect Rect() const { return m_rect; }
    bool Empty() const { return m_rect.Right <= m_rect.Left || m_rect.Bottom <= m_rect.Top; }
    // The pixel at (x, y) of the region.
    TColor At(int x, int y) const { return m_bitmap->Pixel(m_rect.Left + x, m_rect.Top + y); }
    // The top right corner, clear of a left-aligned text: the background.
    TColor Corner() const { return At(m_rect.Right - m_rect.Left - 3, 2); }
    // The colour most of the region has.
    TColor Background() const
    {
        std::map<TColor, int> counts;
        Each([&](TColor c) { ++counts[c]; });
        TColor best = clNone;
        int most = -1;
        for (auto [c, n] : counts)
            if (n > most)
                best = c, most = n;
        return best;
    }
    // Pixels of the region not of the colour.
    int Unlike(TColor colour) const
    {
        int n = 0;
        Each([&](TColor c) { n += c != colour; });
        return n;
    }
    // Something is drawn on the region's background (more than a few
    // pixels of another colour): a face that is not blank.
    bool HasInk(TColor background) const { return Unlike(background) > 20; }
    bool HasInk() const { return HasInk(Background()); }
    // Dark text on a light background (pixels dark enough to be text).
    bool HasText() const
    {
        int n = 0;
        Each([&](TColor c) { n += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100; });
        return n > 20;
    }
    // The same pixels as another region of the same size.
    bool SameAs(const TRegion& other) const
    {
        const int w = m_rect.Right - m_rect.Left, h = m_rect.Bottom - m_rect.Top;
        if (w != other.m_rect.Right - other.m_rect.Left || h != other.m_rect.Bottom - other.m_rect.Top)
            return false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) != other.At(x, y))
                    return false;
        return true;
    }

private:
    template<class F>
    void Each(F f) const
    {
        for (int y = m_rect.Top; y < m_rect.Bottom; ++y)
            for (int x = m_rect.Left; x < m_rect.Right; ++x)
                f(m_bitmap->Pixel(x, y));
    }
    TBitmap* m_bitmap;
    TRect m_rect;
    std::string m_name;
};

// The client area of a form painted by the raster back end (InitDisplay
// first). With KW_KEEP_PICTURES naming a folder, it is saved there as
// name.png for a look.
class TPicture {
public:
    TPicture(TCustomForm* form, const std::string& name) : m_form(form)
    {
        InitDisplay();
        m_bitmap = New<TBitmap>();
        RenderClientArea(form, m_bitmap);
        if (const char* folder = std::getenv("KW_KEEP_PICTURES"); folder && *folder)
            SaveToPng(m_bitmap, AnsiString(folder) + "/" + name.c_str() + ".png");
    }
    // A picture of a whole window (the frame and caption bar around the
    // client area, as RenderToPng saves one) read from a PNG file that
    // another process wrote. Its regions lie where the controls of layout
    // lie: a form of the same design and size, made here.
    static TPicture OfWindowFile(TCustomForm* layout, const AnsiString& fileName)
    {
        return TPicture(layout, fileName, {layout->FrameWidth(), layout->FrameWidth() + layout->CaptionHeight()});
    }
    ~TPicture() { m_bitmap->Free(); }
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The control's client area, or a rectangle of it.
    TRegion Of(TControl* control) const { return Of(control, control->ClientRect()); }
    TRegion Of(TControl* control, TRect r) const
    {
        TPoint topLeft = m_form->ScreenToClient(control->ClientToScreen({r.Left, r.Top}));
        topLeft.X += m_clientOrigin.X;
        topLeft.Y += m_clientOrigin.Y;
        const TRect at{topLeft.X, topLeft.Y, topLeft.X + r.Right - r.Left, topLeft.Y + r.Bottom - r.Top};
        return TRegion(m_bitmap, Cut(at), control->Name().str());
    }
    // The title of the grid's column with that caption, and a cell at the
    // screen row (1 = the first data row) under it, each shrunk by a pixel
    // of grid line.
    TRegion ColumnTitle(TCustomDBGrid* grid, const std::string& caption) const { return CellOf(grid, 0, caption); }
    TRegion CellOf(TCustomDBGrid* grid, int row, const std::string& caption) const
    {
        const int col = TUser().GridColumn(grid, caption);
        if (col < 0)
            return TRegion(m_bitmap, {}, caption);
        TRect r = grid->CellRect(col, row == 0 ? 0 : row - 1 + grid->TitleOffset());
        r.Right = std::min(r.Right, grid->ClientWidth());
        InflateRect(r, -1, -1);
        return Of(grid, r);
    }
    int Width() const { return m_bitmap->Width(); }
    int Height() const { return m_bitmap->Height(); }

private:
    TPicture(TCustomForm* layout, const AnsiString& fileName, TPoint clientOrigin)
        : m_form(layout), m_clientOrigin(clientOrigin)
    {
        InitDisplay();
        m_bitmap = New<TBitmap>();
        try {
            LoadFromPng(m_bitmap, fileName);
        } catch (...) {
            m_bitmap->Free();
            throw;
        }
    }
    TRect Cut(TRect r) const
    {
        r.Left = std::max(r.Left, 0);
        r.Top = std::max(r.Top, 0);
        r.Right = std::min(r.Right, m_bitmap->Width());
        r.Bottom = std::min(r.Bottom, m_bitmap->Height());
        if (r.Right < r.Left || r.Bottom < r.Top)
            return {};
        return r;
    }
    TCustomForm* m_form;
    // Where the form's client area starts in the picture.
    TPoint m_clientOrigin{0, 0};
    TBitmap* m_bitmap = nullptr;
};

} // namespace ui_testing
