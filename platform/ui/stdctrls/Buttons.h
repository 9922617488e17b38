#pragma once
// Buttons with glyphs: the speed button (a flat tool button without a
// window, which can stay down in a group) and the bitmap button (a push
// button with a glyph and a kind that gives it its caption and role).
//
//   btn->Glyph()->LoadFromResourceName(HInstance, "LOOKUP");
//   btn->SetNumGlyphs(2);            // normal and disabled image side by side
//   btn->SetGroupIndex(1);           // buttons of group 1 on one parent:
//   btn->SetDown(true);              // one of them down at a time

#include "platform/ui/stdctrls/StdCtrls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
KW_ENUM_TYPEINFO(TButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom)

// The images a glyph strip holds, in this order: up, disabled, pressed, down.
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

namespace detail {
// How a button lays out its glyph and caption.
struct TGlyphLayout {
    TBitmap* Glyph = nullptr;
    int NumGlyphs = 1;
    TButtonLayout Layout = blGlyphLeft;
    int Margin = -1; // -1: glyph and caption centred together
    int Spacing = 4; // between glyph and caption
};
// Draws the glyph's image for state and the caption within r.
void DrawGlyphAndCaption(TCanvas* c, const TRect& r, const TGlyphLayout& layout, TButtonState state,
    const AnsiString& caption, bool enabled);
} // namespace detail

// ---------------------------------------------------------------------------
// TSpeedButton

class TSpeedButton : public TGraphicControl {
    KW_CLASS(TSpeedButton, TGraphicControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // The glyph is the button's own bitmap: setting copies, and a strip of
    // square images (width a multiple of the height) sets NumGlyphs.
    TBitmap* Glyph() const { return m_layout.Glyph; }
    void SetGlyph(TBitmap* glyph);
    // 1 to 4 images side by side: up, disabled, pressed, down.
    int NumGlyphs() const { return m_layout.NumGlyphs; }
    void SetNumGlyphs(int value);
    // Buttons of one parent with the same GroupIndex (not 0) are a group:
    // pressing one puts it down and the others up.
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int value);
    // Only a button of a group stays down; without AllowAllUp the down
    // button of a group cannot be put up but by another one going down.
    bool Down() const { return m_down; }
    void SetDown(bool value);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value);
    bool Flat() const { return m_flat; }
    void SetFlat(bool value);
    TButtonLayout Layout() const { return m_layout.Layout; }
    void SetLayout(TButtonLayout value);
    int Spacing() const { return m_layout.Spacing; }
    void SetSpacing(int value);
    int Margin() const { return m_layout.Margin; }
    void SetMargin(int value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Paint() override;

private:
    void GlyphChanged(TObject* sender);
    // The others of its group go up.
    void UpdateExclusive();

    detail::TGlyphLayout m_layout;
    int m_groupIndex = 0;
    bool m_down = false;
    bool m_allowAllUp = false;
    bool m_flat = false;
    bool m_transparent = true;
    TButtonState m_state = bsUp;
    bool m_dragging = false;
};

// ---------------------------------------------------------------------------
// TBitBtn

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
KW_ENUM_TYPEINFO(TBitBtnKind, bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll)

class TBitBtn : public TButton {
    KW_CLASS(TBitBtn, TButton)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // A kind other than bkCustom sets the caption, ModalResult, Default
    // and Cancel of its role and brings the kind's glyph, which the button
    // shows while its own Glyph is empty; bkClose closes the form instead of
    // clicking.
    TBitBtnKind Kind() const { return m_kind; }
    void SetKind(TBitBtnKind kind);
    void Click() override;

    TBitmap* Glyph() const { return m_layout.Glyph; }
    void SetGlyph(TBitmap* glyph);
    int NumGlyphs() const { return m_layout.NumGlyphs; }
    void SetNumGlyphs(int value);
    TButtonLayout Layout() const { return m_layout.Layout; }
    void SetLayout(TButtonLayout value);
    int Spacing() const { return m_layout.Spacing; }
    void SetSpacing(int value);
    int Margin() const { return m_layout.Margin; }
    void SetMargin(int value);

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;

private:
    void GlyphChanged(TObject* sender);

    detail::TGlyphLayout m_layout;
    TBitBtnKind m_kind = bkCustom;
    TBitmap* m_kindGlyph = nullptr; // the kind's strip; nullptr for bkCustom
};

// The name of the bitmap resource that holds the glyph strip of a kind
// ("BBOK", ...; empty for bkCustom): two 18x18 images, normal and disabled.
AnsiString BitBtnKindGlyphName(TBitBtnKind kind);
