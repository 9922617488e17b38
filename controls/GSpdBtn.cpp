#include "controls/GSpdBtn.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Forms.h"

namespace {

// The built-in glyphs: 16x16 images on a background of one colour (the
// bottom-left pixel, drawn as transparent), drawn in code so no image files
// travel with the library.
class TBuiltInGlyphs : public TGlyphLibrary {
public:
    int GetMaxBmpID() override { return 63; }
    bool LoadBmp(TBitmap* bitmap, int n) override
    {
        if (n < 1 || n > GetMaxBmpID())
            return false;
        bitmap->SetSize(16, 16);
        TCanvas* c = bitmap->Canvas();
        c->Brush()->SetColor(clFuchsia);
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(Rect(0, 0, 16, 16));
        c->Brush()->SetColor(clBlack);
        switch (n) {
        case 8: // look-up: an ellipsis
            for (int x : {3, 7, 11})
                c->FillRect(Rect(x, 10, x + 2, 12));
            break;
        case 9: // date picker: a calendar sheet
            c->Brush()->SetColor(clNavy);
            c->FillRect(Rect(2, 3, 14, 6));
            c->Brush()->SetColor(clBlack);
            c->FrameRect(Rect(2, 3, 14, 14));
            for (int y : {8, 11})
                for (int x : {4, 7, 10})
                    c->FillRect(Rect(x, y, x + 2, y + 2));
            break;
        case 47: // delete: a cross
            c->Brush()->SetColor(clRed);
            for (int i = 3; i < 13; ++i) {
                c->FillRect(Rect(i, i, i + 2, i + 1));
                c->FillRect(Rect(15 - i - 2, i, 15 - i, i + 1));
            }
            break;
        case 4: // clear: an empty sheet
            c->Brush()->SetColor(clWhite);
            c->FillRect(Rect(4, 2, 12, 14));
            c->Brush()->SetColor(clBlack);
            c->FrameRect(Rect(4, 2, 12, 14));
            break;
        default: // any other: a framed square with a dot per tens digit
            c->FrameRect(Rect(3, 3, 13, 13));
            for (int i = 0; i < n / 10 && i < 6; ++i)
                c->FillRect(Rect(4 + i, 7, 5 + i, 9));
            break;
        }
        return true;
    }
};

TBuiltInGlyphs g_builtIn;
TGlyphLibrary* g_library = nullptr;

} // namespace

TGlyphLibrary& GlyphLibrary() { return g_library ? *g_library : g_builtIn; }
void SetGlyphLibrary(TGlyphLibrary* library) { g_library = library; }

void TGSpeedButton::SetGlyphIndex(int value)
{
    if (value == m_glyphIndex)
        return;
    m_glyphIndex = value;
    // The number stays as the caption until a bitmap replaces it, so a
    // button whose glyph cannot be had still says what it is.
    SetCaption(IntToStr(value));
    try {
        TGlyphLibrary& library = GlyphLibrary();
        if (value == 0 || value > library.GetMaxBmpID()) {
            Glyph()->SetSize(0, 0);
            SetGlyph(nullptr);
        } else if (library.LoadBmp(Glyph(), value)) {
            SetCaption("");
            if (Glyph()->Height() > 0)
                SetNumGlyphs(Glyph()->Width() / Glyph()->Height());
            Invalidate();
        }
    } catch (const Exception&) {
        Application->MessageBox(GB("读取 BMP 发生错误"), Application->Title(), MB_ICONERROR | MB_OK);
    }
}

void TGSpeedButton::DeclareProperties(TPropertyRegistrar& r)
{
    // Glyph is the platform's, not stored: it always comes from GlyphIndex.
    r.For<TGSpeedButton>()
        .Integer("GlyphIndex", &TGSpeedButton::GlyphIndex, &TGSpeedButton::SetGlyphIndex).Default(0)
        .Integer("HintIndex", &TGSpeedButton::HintIndex, &TGSpeedButton::SetHintIndex).Default(0);
}
