#pragma once
// TGSpeedButton: a speed button whose glyph is picked by number from the
// numbered glyph library, so every button of the control library looks the
// same on every form.
//
//   btn->SetGlyphIndex(8);      // the look-up glyph; a number the library
//                               // cannot give shows as the caption "8"
//
// The glyph library stands in for the maker's resource library: it answers
// the highest number it has and loads a number into a bitmap. The built-in
// one draws its glyphs in code; a test installs its own.

#include "platform/ui/stdctrls/Buttons.h"

// Numbers the forms use: 8 look-up, 9 date picker, 11 common phrases,
// 39 people, 63 warehouse and storage location, 47 delete, 4 clear.
class TGlyphLibrary {
public:
    virtual ~TGlyphLibrary() = default;
    // The highest glyph number there is.
    virtual int GetMaxBmpID() = 0;
    // Loads glyph n into bitmap; false when it has none of that number.
    virtual bool LoadBmp(TBitmap* bitmap, int n) = 0;
};

// The library the buttons use; SetGlyphLibrary(nullptr) puts the built-in
// one back. The library is not owned.
TGlyphLibrary& GlyphLibrary();
void SetGlyphLibrary(TGlyphLibrary* library);

class TGSpeedButton : public TSpeedButton {
    KW_CLASS(TGSpeedButton, TSpeedButton)
public:
    // Setting it loads the glyph: 0 or a number above the library's highest
    // clears it, a number the library loads becomes the glyph strip (width
    // div height images) and clears the caption; otherwise the number stays
    // as the caption. A failure while loading shows a message and keeps the
    // number.
    int GlyphIndex() const { return m_glyphIndex; }
    void SetGlyphIndex(int value);
    // Kept for the form layout; nothing reads it.
    int HintIndex() const { return m_hintIndex; }
    void SetHintIndex(int value) { m_hintIndex = value; }

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    int m_glyphIndex = 0;
    int m_hintIndex = 0;
};
