#pragma once
// TBitCheckBox: a three-state check box drawn from three bitmaps ("CHECKED",
// "GRAYED", "UNCHECKED", module resources of 19 x 14 pixels whose
// bottom-left pixel is the transparent colour), used for every yes/no
// choice of the dialogs and the condition panel.
//
//   auto* chk = New<TBitCheckBox>(form);
//   chk->SetParent(form);
//   chk->SetCaption(GB("急料(&U)"));
//   chk->SetAllowGrayed(true);      // clicks cycle unchecked, grayed, checked
//
// A click toggles, fires OnClick and takes the focus; the caption's
// accelerator toggles without OnClick. A glyph may hold a second image, side
// by side, shown while the box is disabled.

#include "platform/ui/core/Controls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

class TBitCheckBox : public TCustomControl {
    KW_CLASS(TBitCheckBox, TCustomControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TCheckBoxState State() const { return m_state; }
    void SetState(TCheckBoxState state);
    bool Checked() const { return m_state == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const { return m_allowGrayed; }
    void SetAllowGrayed(bool value) { m_allowGrayed = value; }
    // taRightJustify: glyph at the left, caption right of it;
    // taLeftJustify: glyph at the right edge, caption from the left.
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);

    // The images of the states. Setting copies the bitmap (nullptr loads the
    // module's default again); a strip of square images sets the number of
    // images, limited to 1..2.
    TBitmap* CheckedGlyph() const { return m_glyphs[cbChecked]; }
    void SetCheckedGlyph(TBitmap* value) { SetGlyph(cbChecked, value); }
    TBitmap* GrayedGlyph() const { return m_glyphs[cbGrayed]; }
    void SetGrayedGlyph(TBitmap* value) { SetGlyph(cbGrayed, value); }
    TBitmap* UncheckedGlyph() const { return m_glyphs[cbUnchecked]; }
    void SetUncheckedGlyph(TBitmap* value) { SetGlyph(cbUnchecked, value); }
    int CheckedNumGlyphs() const { return m_numGlyphs[cbChecked]; }
    void SetCheckedNumGlyphs(int value) { SetNumGlyphs(cbChecked, value); }
    int GrayedNumGlyphs() const { return m_numGlyphs[cbGrayed]; }
    void SetGrayedNumGlyphs(int value) { SetNumGlyphs(cbGrayed, value); }
    int UncheckedNumGlyphs() const { return m_numGlyphs[cbUnchecked]; }
    void SetUncheckedNumGlyphs(int value) { SetNumGlyphs(cbUnchecked, value); }

    // One user action: unchecked -> grayed (AllowGrayed) or checked,
    // checked -> unchecked, grayed -> checked.
    virtual void Toggle();
    // Toggle, then OnClick, then the focus when the box is showing.
    void Click() override;

    void WndProc(TMessage& message) override;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;
    void KeyPress(char& key) override;
    unsigned DialogCode() override { return DLGC_WANTCHARS; }

private:
    void SetGlyph(TCheckBoxState state, TBitmap* value);
    void SetNumGlyphs(TCheckBoxState state, int value);

    TCheckBoxState m_state = cbUnchecked;
    bool m_allowGrayed = false;
    TAlignment m_alignment = taRightJustify;
    TBitmap* m_glyphs[3] = {};
    int m_numGlyphs[3] = {1, 1, 1};
};

// The resource name of a state's default bitmap.
const char* BitCheckBoxResourceName(TCheckBoxState state);
