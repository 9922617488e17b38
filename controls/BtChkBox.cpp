/*
 * Draws and drives a three-state check box whose look comes from one bitmap per state. The default
 * bitmaps are painted in code and registered as named resources, then loaded back by name when a
 * box is created or a glyph is reset. Clicks, the space bar and the caption's accelerator end in
 * Toggle, which changes m_state through SetState and so asks for a repaint. Paint picks the glyph
 * and its image count by m_state, so Create has to fill the glyph array first.
 */
#include "controls/BtChkBox.h"

#include "platform/rtl/SysUtils.h"

namespace {

// The default images: a 13 x 13 box on an olive background (the bottom-left
// pixel, so it is the transparent colour); the tick of the checked box
// reaches out of the box's top-right corner.
void DrawBox(TBitmap* b, TCheckBoxState state)
{
    b->SetSize(19, 14);
    TCanvas* c = b->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clOlive);
    c->FillRect(Rect(0, 0, 19, 14));
    c->Brush()->SetColor(clGray);
    c->FrameRect(Rect(1, 0, 14, 13));
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(2, 1, 13, 12));
    if (state == cbChecked) {
        for (int i = 0; i < 4; ++i) // the short stroke down
            for (int t = 0; t < 2; ++t)
                b->SetPixel(4 + i, 5 + i + t, clBlack);
        // The integer division spreads a rise of 8 over 10 columns: i = 0 gives row 8, where the
        // short stroke ended, and i = 9 gives row 0, the top of the bitmap.
        for (int i = 0; i < 10; ++i) // the long stroke up and out
            for (int t = 0; t < 2; ++t)
                b->SetPixel(7 + i, 8 - (i * 8) / 9 + t, clBlack);
    } else if (state == cbGrayed) {
        // Placed from (5, 3), the 5 x 7 mark stays within the white interior.
        static const char* const mark[] = {".XXX.", "X...X", "....X", "...X.", "..X..", ".....", "..X.."};
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (mark[y][x] == 'X')
                    b->SetPixel(5 + x, 3 + y, clBlack);
    }
}

// These names must match what BitCheckBoxResourceName returns, because Create and SetGlyph load by
// that result.
const TResourceRegistration kBoxResources([] {
    RegisterBitmapResource("CHECKED", [](TBitmap* b) { DrawBox(b, cbChecked); });
    RegisterBitmapResource("GRAYED", [](TBitmap* b) { DrawBox(b, cbGrayed); });
    RegisterBitmapResource("UNCHECKED", [](TBitmap* b) { DrawBox(b, cbUnchecked); });
});

} // namespace

const char* BitCheckBoxResourceName(TCheckBoxState state)
{
    switch (state) {
    case cbChecked: return "CHECKED";
    case cbGrayed: return "GRAYED";
    default: return "UNCHECKED";
    }
}

void TBitCheckBox::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetBounds(Left(), Top(), 97, 17);
    SetControlStyle(ControlStyle() + TControlStyle{csClickEvents, csSetCaption});
    SetTabStop(true);
    // The state itself is the index into m_glyphs and m_numGlyphs, so its values have to stay
    // within 0..2.
    for (TCheckBoxState s : {cbUnchecked, cbChecked, cbGrayed}) {
        m_glyphs[s] = New<TBitmap>();
        m_glyphs[s]->LoadFromResourceName(HInstance, BitCheckBoxResourceName(s));
    }
}

void TBitCheckBox::Destroy()
{
    for (TBitmap*& glyph : m_glyphs) {
        // Slots that Create never filled are still null from the class's initializer.
        if (glyph)
            glyph->Free();
        glyph = nullptr;
    }
    inherited::Destroy();
}

// Raises no OnClick; that is left to Click, so code can set the state silently.
void TBitCheckBox::SetState(TCheckBoxState state)
{
    m_state = state;
    Invalidate();
}

void TBitCheckBox::SetAlignment(TAlignment value)
{
    if (value == m_alignment)
        return;
    m_alignment = value;
    Invalidate();
}

void TBitCheckBox::SetGlyph(TCheckBoxState state, TBitmap* value)
{
    TBitmap* glyph = m_glyphs[state];
    if (value)
        glyph->Assign(value);
    else
        glyph->LoadFromResourceName(HInstance, BitCheckBoxResourceName(state));
    // A 32 x 16 strip counts as 2 images, and 48 x 16 gives 3, which SetNumGlyphs cuts to 2. The
    // height test keeps an empty bitmap from dividing by zero.
    if (glyph->Height() > 0 && glyph->Width() % glyph->Height() == 0)
        SetNumGlyphs(state, glyph->Width() / glyph->Height());
    Invalidate();
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState state, int value)
{
    // Paint divides the glyph's width by this count, so it must not reach zero.
    m_numGlyphs[state] = std::clamp(value, 1, 2);
    Invalidate();
}

// Being virtual and shared by Click and the accelerator, an override here changes both paths.
void TBitCheckBox::Toggle()
{
    switch (m_state) {
    case cbUnchecked: SetState(m_allowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
    }
}

void TBitCheckBox::Click()
{
    // Toggling first lets an OnClick handler read the new state.
    Toggle();
    inherited::Click();
    if (Showing() && CanFocus())
        SetFocus();
}

void TBitCheckBox::KeyPress(char& key)
{
    // The key is passed by reference, so the test below sees whatever the inherited call left in
    // it.
    inherited::KeyPress(key);
    if (key == ' ')
        Click();
}

void TBitCheckBox::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case CM_DIALOGCHAR:
        // The accelerator toggles without a click event.
        if (IsAccel(static_cast<WORD>(m.WParam), Caption().c_str()) && Enabled() && CanFocus()) {
            // Focus moves before the toggle, and the toggle happens only if it arrived: when
            // another control keeps the focus, the state stays as it was.
            SetFocus();
            if (Focused())
                Toggle();
            // Marks the key as handled even if the focus did not arrive.
            m.Result = 1;
            return;
        }
        break;
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
    case CM_CTL3DCHANGED:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The inherited handling runs first so that the repaint follows the change; returning here
        // avoids passing the message on twice.
        inherited::WndProc(m);
        Invalidate();
        return;
    default:
        break;
    }
    inherited::WndProc(m);
}

void TBitCheckBox::Paint()
{
    TCanvas* c = Canvas();
    const TRect client = ClientRect();
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(client);
    c->Brush()->SetStyle(bsClear);

    TBitmap* glyph = m_glyphs[m_state];
    const int images = m_numGlyphs[m_state];
    const int gw = glyph->Width() / images;

    // The caption's rectangle; an "&" takes no room, it underlines.
    const AnsiString caption = Caption();
    const int captionHeight = c->TextHeight(caption);
    TRect r;
    r.Left = m_alignment == taRightJustify ? gw + 4 : 1;
    r.Right = r.Left + c->TextWidth(caption) - (caption.Pos("&") > 0 ? c->TextWidth("&") : 0);
    // With a text height of 13 in a 17-pixel box the rectangle runs from 0 to 16. Taller text can
    // give a negative top, which the intersection below cuts off.
    r.Top = (client.Height() - captionHeight) / 2 - 2;
    r.Bottom = r.Top + captionHeight + 3;
    IntersectRect(r, r, client);

    // The disabled look borrows the canvas font, so its colour is put back after the text.
    const TColor fontColor = c->Font()->Color();
    const unsigned format = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    if (!Enabled()) {
        if (Ctl3D()) {
            // The highlight copy lies one pixel down and right and is drawn first, so the gray
            // text on top looks engraved.
            TRect shadow = r;
            OffsetRect(shadow, 1, 1);
            c->Font()->SetColor(clBtnHighlight);
            c->DrawText(caption, shadow, format);
        }
        c->Font()->SetColor(clGrayText);
    }
    TRect text = r;
    c->DrawText(caption, text, format);
    c->Font()->SetColor(fontColor);

    // The brush was cleared for the text; BrushCopy needs its colour again to fill the glyph's
    // transparent pixels.
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    if (Focused()) {
        if (r.Left > 0)
            --r.Left;
        if (r.Top > 0)
            --r.Top;
        ++r.Right;
        if (r.Bottom < Height())
            ++r.Bottom;
        c->DrawFocusRect(r);
    }

    const int x = m_alignment == taRightJustify ? 0 : client.Width() - gw;
    const int y = (client.Height() - glyph->Height()) / 2;
    // For a 28 x 14 strip gw is 14, so a disabled box copies columns 14 to 28; with one image it
    // keeps the only one.
    const int sourceLeft = !Enabled() && images == 2 ? gw : 0;
    c->BrushCopy(Rect(x, y, x + gw, y + glyph->Height()), glyph, Rect(sourceLeft, 0, sourceLeft + gw, glyph->Height()),
        glyph->TransparentColor());
}

void TBitCheckBox::DeclareProperties(TPropertyRegistrar& r)
{
    // The defaults repeat the initial values in the class declaration and, for TabStop, the value
    // set in Create; change them together. State and Checked share m_state, so writing Checked as
    // false also clears a grayed box.
    r.For<TBitCheckBox>()
        .Enum("State", TypeInfoTCheckBoxState(), &TBitCheckBox::State, &TBitCheckBox::SetState).Default(cbUnchecked)
        .Boolean("Checked", &TBitCheckBox::Checked, &TBitCheckBox::SetChecked).Default(0)
        .Boolean("AllowGrayed", &TBitCheckBox::AllowGrayed, &TBitCheckBox::SetAllowGrayed).Default(0)
        .Enum("Alignment", TypeInfoTAlignment(), &TBitCheckBox::Alignment, &TBitCheckBox::SetAlignment)
        .Default(taRightJustify)
        .Integer("CheckedNumGlyphs", &TBitCheckBox::CheckedNumGlyphs, &TBitCheckBox::SetCheckedNumGlyphs).Default(1)
        .Integer("GrayedNumGlyphs", &TBitCheckBox::GrayedNumGlyphs, &TBitCheckBox::SetGrayedNumGlyphs).Default(1)
        .Integer("UncheckedNumGlyphs", &TBitCheckBox::UncheckedNumGlyphs, &TBitCheckBox::SetUncheckedNumGlyphs)
        .Default(1)
        .Boolean("TabStop", &TBitCheckBox::TabStop, &TBitCheckBox::SetTabStop).Default(1);
}
