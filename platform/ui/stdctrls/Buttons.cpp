/*
 * Implements two button controls with pictures, and draws the small pictures that the kinds of
 * bitmap button use. Those are made pixel by pixel and registered as named resources; TBitBtn
 * finds the name for its kind and loads the picture by it. Both controls keep their picture
 * settings in m_layout and hand them to DrawGlyphAndCaption, which places picture and caption. In
 * TSpeedButton, m_down is the lasting state and m_state the look of the moment: the mouse methods
 * change m_state during a press, and the release settles both. Buttons with the same parent and
 * group index release each other through UpdateExclusive.
 */
#include "platform/ui/stdctrls/Buttons.h"

#include "platform/ui/stdctrls/StdCtrls_p.h"

#include <algorithm>
#include <cmath>

namespace {

// A strip of square images tells how many it holds (at most 4).
int StripCount(const TBitmap* glyph)
{
    if (!glyph || glyph->Height() <= 0 || glyph->Width() % glyph->Height() != 0)
        return 0;
    int n = glyph->Width() / glyph->Height();
    // A 64x16 image gives 4, while 80x16 would give 5 and is taken as one wide image. The 0
    // returned above for a 40x16 image tells SetGlyph to leave NumGlyphs alone.
    return n > 4 ? 1 : n;
}

// The glyphs the kinds of bitmap buttons bring: 18x18 images drawn here,
// each registered as a strip of two (normal, then the disabled image made
// from it). The bottom-left pixel is the transparent background.
constexpr int kKindGlyphSize = 18;
// DrawKindStrip takes pixels of this colour as not drawn, so a drawing function must not use it
// for a part of its shape.
constexpr TColor kGlyphBack = clOlive;

// Draws shapes into the left image of a strip. It borrows the bitmap, which must outlive it. The
// shape methods all end in Plot, so none of them can reach the disabled image at the right.
class TGlyphPen {
public:
    explicit TGlyphPen(TBitmap* b) : m_b(b) {}

    // Pixels outside the image are dropped: the strip's next image is there.
    void Plot(int x, int y, TColor c)
    {
        if (x >= 0 && x < kKindGlyphSize && y >= 0 && y < kKindGlyphSize)
            m_b->SetPixel(x, y, c);
    }
    // The square grows to the right and down from (x, y), so a thick line lies on that side of its
    // end points.
    void Dot(int x, int y, TColor c, int thick)
    {
        for (int dy = 0; dy < thick; ++dy)
            for (int dx = 0; dx < thick; ++dx)
                Plot(x + dx, y + dy, c);
    }
    // Takes one step per pixel of the longer axis, which leaves no gaps. From (5, 4) to (8, 2)
    // that is 3 steps, giving (5, 4), (6, 4), (7, 3) and (8, 2), as integer division cuts towards
    // zero. With equal end points steps is 0, and the check below avoids dividing by it.
    void Line(int x0, int y0, int x1, int y1, TColor c, int thick = 2)
    {
        int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            int x = steps ? x0 + (x1 - x0) * i / steps : x0;
            int y = steps ? y0 + (y1 - y0) * i / steps : y0;
            Dot(x, y, c, thick);
        }
    }
    // Pixels at a distance from (cx, cy) between inner and outer.
    void Ring(double cx, double cy, double inner, double outer, TColor c)
    {
        // An inner distance of 0 gives a filled disc. The callers use 8.5 as the centre, the
        // middle of pixels 0 to 17.
        for (int y = 0; y < kKindGlyphSize; ++y)
            for (int x = 0; x < kKindGlyphSize; ++x) {
                double d = std::hypot(x - cx, y - cy);
                if (d >= inner && d <= outer)
                    Plot(x, y, c);
            }
    }
    // The right and bottom edges are left out, so Box(9, 14, 11, 16) fills 2x2 pixels.
    void Box(int left, int top, int right, int bottom, TColor c)
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                Plot(x, y, c);
    }

private:
    TBitmap* m_b;
};

// dx shifts the tick sideways, so that DrawAll can set two next to each other. With dx = 3 the
// long stroke ends at x = 17, and its second pixel at 18 is dropped by Plot.
void DrawCheck(TGlyphPen& p, int dx)
{
    p.Line(2 + dx, 9, 6 + dx, 13, clGreen);
    p.Line(6 + dx, 13, 14 + dx, 3, clGreen);
}

using TGlyphArt = void (*)(TGlyphPen&);

void DrawOK(TGlyphPen& p)
{
    DrawCheck(p, 0);
}
void DrawCancel(TGlyphPen& p)
{
    p.Line(3, 3, 13, 13, clRed);
    p.Line(13, 3, 3, 13, clRed);
}
void DrawHelp(TGlyphPen& p)
{
    p.Line(5, 4, 8, 2, clNavy);
    p.Line(8, 2, 12, 4, clNavy);
    p.Line(12, 4, 12, 7, clNavy);
    p.Line(12, 7, 9, 9, clNavy);
    p.Line(9, 9, 9, 11, clNavy);
    p.Box(9, 14, 11, 16, clNavy);
}
void DrawNo(TGlyphPen& p)
{
    p.Ring(8.5, 8.5, 5.5, 7.5, clRed);
    p.Line(4, 12, 12, 4, clRed);
}
void DrawClose(TGlyphPen& p)
{
    // A door standing open in its frame.
    p.Box(3, 1, 14, 2, clMaroon);
    p.Box(3, 1, 4, 17, clMaroon);
    p.Box(13, 1, 14, 17, clMaroon);
    p.Box(4, 2, 13, 17, clGray);
    // The yellow leaf is drawn over the grey opening and gets shorter by one pixel at the top and
    // bottom every two columns: rows 2 to 16 at x = 4, rows 4 to 14 at x = 9. That makes it look
    // turned towards the viewer.
    for (int x = 4; x < 10; ++x)
        p.Box(x, 2 + (x - 4) / 2, x + 1, 17 - (x - 4) / 2, clYellow);
    p.Box(8, 9, 9, 10, clBlack);
}
void DrawAbort(TGlyphPen& p)
{
    p.Ring(8.5, 8.5, 0, 7.5, clRed);
    p.Line(5, 5, 11, 11, clWhite);
    p.Line(11, 5, 5, 11, clWhite);
}
void DrawRetry(TGlyphPen& p)
{
    // A turning arrow: most of a ring with a head at its open end.
    for (int y = 0; y < kKindGlyphSize; ++y)
        for (int x = 0; x < kKindGlyphSize; ++x) {
            double d = std::hypot(x - 8.5, y - 8.5);
            // The last condition cuts the upper right part out of the ring, to make room for the
            // arrow head drawn below.
            if (d >= 4.5 && d <= 6.5 && !(x > 9 && y < 8))
                p.Plot(x, y, clGreen);
        }
    p.Line(10, 1, 14, 3, clGreen);
    p.Line(14, 3, 13, 8, clGreen);
}
void DrawIgnore(TGlyphPen& p)
{
    // An arrow passing by a bar.
    p.Box(3, 2, 5, 16, clGray);
    p.Line(7, 9, 15, 9, clNavy);
    p.Line(12, 6, 15, 9, clNavy);
    p.Line(12, 12, 15, 9, clNavy);
}
void DrawAll(TGlyphPen& p)
{
    DrawCheck(p, -1);
    DrawCheck(p, 3);
}

// The normal image of art at the left of a two-image strip, its disabled
// look (an embossed grey shape) at the right.
void DrawKindStrip(TBitmap* b, TGlyphArt art)
{
    const int n = kKindGlyphSize;
    b->SetSize(2 * n, n);
    TGlyphPen pen(b);
    pen.Box(0, 0, n, n, kGlyphBack);
    art(pen);
    const TColor back = ColorToRGB(kGlyphBack);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            b->SetPixel(n + x, y, back);
    // The white copy, one pixel right and down, is finished before the grey one is drawn over it.
    // In a single loop the white of one pixel would overwrite the grey already set for its lower
    // right neighbour.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (b->Pixel(x, y) != back)
                b->SetPixel(n + x + 1, y + 1, clWhite);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (b->Pixel(x, y) != back)
                b->SetPixel(n + x, y, clGray);
}

struct TKindGlyph {
    TBitBtnKind Kind;
    const char* Name;
    TGlyphArt Art;
};
// bkCustom has no entry, so BitBtnKindGlyphName gives an empty name for it. Yes shares the tick of
// OK under a name of its own.
const TKindGlyph kKindGlyphs[] = {
    {bkOK, "BBOK", DrawOK}, {bkCancel, "BBCANCEL", DrawCancel}, {bkHelp, "BBHELP", DrawHelp},
    {bkYes, "BBYES", DrawOK}, {bkNo, "BBNO", DrawNo}, {bkClose, "BBCLOSE", DrawClose},
    {bkAbort, "BBABORT", DrawAbort}, {bkRetry, "BBRETRY", DrawRetry}, {bkIgnore, "BBIGNORE", DrawIgnore},
    {bkAll, "BBALL", DrawAll},
};

const TResourceRegistration kKindGlyphResources([] {
    for (const TKindGlyph& g : kKindGlyphs) {
        TGlyphArt art = g.Art;
        // What is registered is a function that draws the strip into the bitmap it is given, not a
        // finished bitmap.
        RegisterBitmapResource(g.Name, [art](TBitmap* b) { DrawKindStrip(b, art); });
    }
});

} // namespace

AnsiString BitBtnKindGlyphName(TBitBtnKind kind)
{
    for (const TKindGlyph& g : kKindGlyphs)
        if (g.Kind == kind)
            return g.Name;
    return AnsiString();
}

void detail::DrawGlyphAndCaption(TCanvas* c, const TRect& r, const TGlyphLayout& layout, TButtonState state,
    const AnsiString& caption, bool enabled)
{
    TBitmap* glyph = layout.Glyph;
    bool hasGlyph = glyph && !glyph->Empty();
    // The max keeps a count of 0 from dividing by zero. The width is that of one image: a strip 36
    // wide with 2 images gives 18.
    int gw = hasGlyph ? glyph->Width() / std::max(1, layout.NumGlyphs) : 0;
    int gh = hasGlyph ? glyph->Height() : 0;
    TRect calc = Rect(0, 0, r.Width(), 0);
    if (!caption.IsEmpty())
        c->DrawText(caption, calc, DT_SINGLELINE | DT_CALCRECT);
    int tw = caption.IsEmpty() ? 0 : calc.Width();
    int th = caption.IsEmpty() ? 0 : calc.Height();
    bool horizontal = layout.Layout == blGlyphLeft || layout.Layout == blGlyphRight;
    int spacing = hasGlyph && !caption.IsEmpty() ? std::max(0, layout.Spacing) : 0;
    int total = horizontal ? gw + spacing + tw : gh + spacing + th;
    int room = horizontal ? r.Width() : r.Height();
    // A negative margin centres picture and caption as one block. With room 100, a picture of 18,
    // spacing 4 and a text of 30, total is 52 and margin 24. For blGlyphLeft the picture is then
    // at 24 and the text at 24 + 18 + 4 = 46; for blGlyphRight the picture is at 100 - 24 - 18 =
    // 58 and the text at 58 - 4 - 30 = 24.
    int margin = layout.Margin >= 0 ? layout.Margin : (room - total) / 2;
    int glyphPos;
    int textPos;
    if (layout.Layout == blGlyphLeft || layout.Layout == blGlyphTop) {
        glyphPos = margin;
        textPos = margin + (horizontal ? gw : gh) + spacing;
    } else {
        glyphPos = room - margin - (horizontal ? gw : gh);
        textPos = glyphPos - spacing - (horizontal ? tw : th);
    }
    if (hasGlyph) {
        // The image for the state, or the first when the strip has no such one.
        int image = static_cast<int>(state) < layout.NumGlyphs ? static_cast<int>(state) : 0;
        TPoint at = horizontal ? TPoint{r.Left + glyphPos, r.Top + (r.Height() - gh) / 2}
                               : TPoint{r.Left + (r.Width() - gw) / 2, r.Top + glyphPos};
        c->DrawBitmapPart(Bounds(at.X, at.Y, gw, gh), *glyph, GlyphRect(*glyph, layout.NumGlyphs, image),
            glyph->TransparentColor());
    }
    if (!caption.IsEmpty()) {
        TRect text = horizontal ? Bounds(r.Left + textPos, r.Top + (r.Height() - th) / 2, tw, th)
                                : Bounds(r.Left + (r.Width() - tw) / 2, r.Top + textPos, tw, th);
        // A clear brush keeps the text from painting a background over the button face. The style
        // is not put back, unlike the font colour, so code that fills afterwards has to set
        // bsSolid itself, as TSpeedButton::Paint does.
        c->Brush()->SetStyle(bsClear);
        TColor saved = c->Font()->Color();
        if (!enabled)
            c->Font()->SetColor(clGrayText);
        c->DrawText(caption, text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOCLIP);
        c->Font()->SetColor(saved);
    }
}

// ---------------------------------------------------------------------------
// TSpeedButton

void TSpeedButton::Create(TComponent* owner)
{
    inherited::Create(owner);
    // The button clicks itself on the release; no click of the base.
    SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks});
    SetBounds(0, 0, 23, 22);
    m_layout.Glyph = New<TBitmap>();
    // Changing the bitmap in place, without going through SetGlyph, also repaints the button this
    // way.
    m_layout.Glyph->OnChange = MakeEvent(this, &TSpeedButton::GlyphChanged);
}

void TSpeedButton::Destroy()
{
    FreeAndNil(m_layout.Glyph);
    inherited::Destroy();
}

void TSpeedButton::GlyphChanged(TObject*)
{
    Invalidate();
}

void TSpeedButton::SetGlyph(TBitmap* glyph)
{
    // The contents are copied into the button's own bitmap, so the caller keeps its object. A
    // count found from the shape of the image then replaces NumGlyphs.
    m_layout.Glyph->Assign(glyph);
    if (int n = StripCount(glyph))
        SetNumGlyphs(n);
    Invalidate();
}

void TSpeedButton::SetNumGlyphs(int value)
{
    value = std::clamp(value, 1, 4);
    if (value == m_layout.NumGlyphs)
        return;
    m_layout.NumGlyphs = value;
    Invalidate();
}

void TSpeedButton::SetGroupIndex(int value)
{
    if (value == m_groupIndex)
        return;
    m_groupIndex = value;
    UpdateExclusive();
}

void TSpeedButton::SetDown(bool value)
{
    if (m_groupIndex == 0)
        value = false;
    // Without AllowAllUp a button that is down refuses to come up by itself. It is released when
    // another button of the group goes down, through UpdateExclusive.
    if (value == m_down || (m_down && !m_allowAllUp))
        return;
    m_down = value;
    m_state = value ? bsExclusive : bsUp;
    Invalidate();
    if (value)
        UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool value)
{
    if (value == m_allowAllUp)
        return;
    m_allowAllUp = value;
    UpdateExclusive();
}

// Carries this button's state to the others of its group: if it is down they come up, and they
// take over its AllowAllUp, so the button changed last decides for the group. Buttons under
// another parent are not reached, even with the same index. Without a parent nothing happens.
void TSpeedButton::UpdateExclusive()
{
    if (m_groupIndex == 0 || !Parent())
        return;
    TWinControl* parent = Parent();
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->InheritsFrom(TSpeedButton::StaticClass()))
            continue;
        auto* other = static_cast<TSpeedButton*>(c);
        if (other->m_groupIndex != m_groupIndex)
            continue;
        if (m_down && other->m_down) {
            // The fields are written directly because SetDown would refuse to release a button
            // that does not allow all up.
            other->m_down = false;
            other->m_state = bsUp;
            other->Invalidate();
        }
        other->m_allowAllUp = m_allowAllUp;
    }
}

void TSpeedButton::SetFlat(bool value)
{
    if (value == m_flat)
        return;
    m_flat = value;
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout value)
{
    m_layout.Layout = value;
    Invalidate();
}

void TSpeedButton::SetSpacing(int value)
{
    m_layout.Spacing = value;
    Invalidate();
}

void TSpeedButton::SetMargin(int value)
{
    // Values below -1 are stored as -1, the setting for centring.
    m_layout.Margin = value < -1 ? -1 : value;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool value)
{
    m_transparent = value;
    Invalidate();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    inherited::MouseDown(button, shift, x, y);
    if (button == mbLeft && Enabled()) {
        if (!m_down) {
            m_state = bsDown;
            Invalidate();
        }
        // Set even when the button is already down, so that MouseMove and MouseUp follow this
        // press too.
        m_dragging = true;
    }
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y)
{
    inherited::MouseMove(shift, x, y);
    if (!m_dragging)
        return;
    // Outside the button the look goes back to the lasting state, which shows that a release there
    // does nothing. Comparing with m_state below avoids a repaint on each move.
    TButtonState state = m_down ? bsExclusive : bsUp;
    if (ClientRect().Contains({x, y}))
        state = bsDown;
    if (state != m_state) {
        m_state = state;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    inherited::MouseUp(button, shift, x, y);
    if (!m_dragging)
        return;
    m_dragging = false;
    bool doClick = x >= 0 && x < Width() && y >= 0 && y <= Height();
    if (m_groupIndex == 0)
        m_state = bsUp;
    else if (doClick)
        SetDown(!m_down);
    // Taken from m_down again because SetDown may have refused. A click on the down button of a
    // group without AllowAllUp leaves m_down true, so the look goes from bsDown back to
    // bsExclusive, and the click is still reported.
    m_state = m_down ? bsExclusive : bsUp;
    Invalidate();
    // Comes last, so a click handler already sees the new value of Down.
    if (doClick)
        Click();
}

void TSpeedButton::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    bool pressed = m_state == bsDown || m_state == bsExclusive;
    // A flat, transparent button that is not pressed skips the fill, and what lies behind it stays
    // visible.
    if (!m_flat || !m_transparent || pressed) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(m_state == bsExclusive ? cl3DLight : clBtnFace);
        c->FillRect(r);
    }
    if (pressed)
        DrawBevel(c, r, clBtnShadow, clBtnHighlight);
    else if (!m_flat)
        detail::DrawRaisedFrame(c, r);
    else if (MouseInClient() && Enabled())
        // A flat button shows it can be pressed while the mouse is over it.
        DrawBevel(c, r, clBtnHighlight, clBtnShadow);
    TRect inner = r;
    InflateRect(inner, -2, -2);
    if (pressed)
        OffsetRect(inner, 1, 1);
    // The disabled state is worked out for the picture alone; m_state is left as it is, so a
    // disabled button that is down still looks pressed in.
    TButtonState state = !Enabled() ? bsDisabled : m_state;
    detail::DrawGlyphAndCaption(c, inner, m_layout, state, Caption(), Enabled());
}

void TSpeedButton::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TSpeedButton>()
        .Boolean("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(0)
        .Boolean("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(0)
        .Boolean("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(0)
        .Class("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph)
        .Integer("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0)
        .Enum("Layout", TypeInfoTButtonLayout(), &TSpeedButton::Layout, &TSpeedButton::SetLayout).Default(blGlyphLeft)
        .Integer("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin).Default(-1)
        .Integer("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1)
        .Integer("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing).Default(4)
        .Boolean("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent).Default(1);
}

// ---------------------------------------------------------------------------
// TBitBtn

void TBitBtn::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_layout.Glyph = New<TBitmap>();
    m_layout.Glyph->OnChange = MakeEvent(this, &TBitBtn::GlyphChanged);
}

void TBitBtn::Destroy()
{
    FreeAndNil(m_kindGlyph);
    FreeAndNil(m_layout.Glyph);
    inherited::Destroy();
}

void TBitBtn::GlyphChanged(TObject*)
{
    Invalidate();
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    // Going back to custom drops the kind's picture but keeps the caption, modal result, Default
    // and Cancel that the former kind had set.
    if (kind == bkCustom) {
        FreeAndNil(m_kindGlyph);
        Invalidate();
        return;
    }
    if (!m_kindGlyph)
        m_kindGlyph = New<TBitmap>();
    m_kindGlyph->LoadFromResourceName(HInstance, BitBtnKindGlyphName(kind));
    struct Role {
        const char* caption;
        TModalResult result;
    };
    // Indexed by the kind, so the entries must stay in the order of TBitBtnKind. The first one
    // belongs to bkCustom, which has already returned above, and keeps the others in their places.
    static const Role roles[] = {
        {"", mrNone}, {"OK", mrOk}, {"Cancel", mrCancel}, {"&Help", mrNone}, {"&Yes", mrYes}, {"&No", mrNo},
        {"&Close", mrNone}, {"Abort", mrAbort}, {"&Retry", mrRetry}, {"&Ignore", mrIgnore}, {"&All", mrAll},
    };
    const Role& role = roles[kind];
    SetCaption(role.caption);
    SetModalResult(role.result);
    SetDefault(kind == bkOK || kind == bkYes);
    SetCancel(kind == bkCancel || kind == bkNo);
}

void TBitBtn::Click()
{
    // A Close button closes its form and returns without running the base's Click. If it is on no
    // form, it acts as an ordinary button.
    if (m_kind == bkClose) {
        if (TCustomForm* form = GetParentForm(this)) {
            form->Close();
            return;
        }
    }
    inherited::Click();
}

void TBitBtn::SetGlyph(TBitmap* glyph)
{
    m_layout.Glyph->Assign(glyph);
    if (int n = StripCount(glyph))
        SetNumGlyphs(n);
    Invalidate();
}

void TBitBtn::SetNumGlyphs(int value)
{
    m_layout.NumGlyphs = std::clamp(value, 1, 4);
    Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout value)
{
    m_layout.Layout = value;
    Invalidate();
}

void TBitBtn::SetSpacing(int value)
{
    m_layout.Spacing = value;
    Invalidate();
}

void TBitBtn::SetMargin(int value)
{
    m_layout.Margin = value < -1 ? -1 : value;
    Invalidate();
}

void TBitBtn::Paint()
{
    TRect r = PaintFrame();
    TRect inner = r;
    InflateRect(inner, -2, -2);
    if (Pressed())
        OffsetRect(inner, 1, 1);
    TButtonState state = !Enabled() ? bsDisabled : Pressed() ? bsDown : bsUp;
    // Works on a copy, so that showing the kind's picture does not change the Glyph and NumGlyphs
    // the control reports. A picture set by the user goes before the kind's.
    detail::TGlyphLayout layout = m_layout;
    if (m_layout.Glyph->Empty() && m_kindGlyph) {
        // No glyph of its own: the kind's, normal and disabled image.
        layout.Glyph = m_kindGlyph;
        layout.NumGlyphs = 2;
    }
    detail::DrawGlyphAndCaption(Canvas(), inner, layout, state, Caption(), Enabled());
    // Drawn after the picture and caption so that they cannot cover the focus mark. It uses the
    // frame's rectangle, which does not shift when the button is pressed.
    PaintFocus(r);
}

void TBitBtn::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TBitBtn>()
        .Class("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph)
        .Enum("Kind", TypeInfoTBitBtnKind(), &TBitBtn::Kind, &TBitBtn::SetKind).Default(bkCustom)
        .Enum("Layout", TypeInfoTButtonLayout(), &TBitBtn::Layout, &TBitBtn::SetLayout).Default(blGlyphLeft)
        .Integer("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin).Default(-1)
        .Integer("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs).Default(1)
        .Integer("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing).Default(4);
}
