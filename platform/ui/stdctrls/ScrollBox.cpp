/*
 * Scrolls a container by moving its children, while two bar objects remember how far they have
 * been moved. Setting a position first recomputes the ranges from the children, then clamps the
 * position and shifts the children by the difference. Ranges are measured from child bounds plus
 * the current position, so the two must always change together. Aligning the children recomputes
 * the ranges too, and a range that shrinks pulls the position back.
 */
#include "platform/ui/stdctrls/ScrollBox.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>

// TControlScrollBar

void TControlScrollBar::Create(TScrollingWinControl* control, TScrollBarKind kind)
{
    inherited::Create();
    m_control = control;
    m_kind = kind;
}

int TControlScrollBar::ClientExtent() const
{
    return m_kind == sbHorizontal ? m_control->ClientWidth() : m_control->ClientHeight();
}

int TControlScrollBar::MaxPosition() const
{
    // A range of 300 in a client extent of 200 scrolls to 100 at most; contents that fit give 0.
    return std::max(0, m_range - ClientExtent());
}

bool TControlScrollBar::IsScrollBarVisible() const
{
    return m_visible && m_range > ClientExtent();
}

void TControlScrollBar::SetPosition(int position)
{
    // The children may have moved since the range was last worked out.
    m_control->UpdateScrollRanges();
    ScrollTo(position);
}

void TControlScrollBar::ScrollTo(int position)
{
    position = std::clamp(position, 0, MaxPosition());
    if (position == m_position)
        return;
    // Old less new: going from 0 to 120 moves the children by -120, that is, up.
    int delta = m_position - position;
    // Stored before the children move, so that a realign at the end of ScrollBy finds bounds and
    // position in agreement.
    m_position = position;
    if (m_kind == sbHorizontal)
        m_control->ScrollBy(delta, 0);
    else
        m_control->ScrollBy(0, delta);
}

void TControlScrollBar::SetRange(int range)
{
    m_range = std::max(0, range);
    // Clamps the position again: at 100 with an extent of 200, a range cut from 300 to 250 scrolls
    // back to 50.
    ScrollTo(m_position);
}

// TScrollingWinControl

void TScrollingWinControl::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_horz = New<TControlScrollBar>(this, sbHorizontal);
    m_vert = New<TControlScrollBar>(this, sbVertical);
}

void TScrollingWinControl::Destroy()
{
    // The bars outlive the inherited teardown, since AlignControls may still use them.
    inherited::Destroy();
    FreeAndNil(m_horz);
    FreeAndNil(m_vert);
}

void TScrollingWinControl::SetAutoScroll(bool value)
{
    m_autoScroll = value;
    UpdateScrollRanges();
}

void TScrollingWinControl::ScrollBy(int dx, int dy)
{
    // Aligning is held off until the last child has moved; ranges worked out halfway would mix
    // moved and unmoved children.
    DisableAlign();
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    }
    EnableAlign();
    Invalidate();
}

void TScrollingWinControl::ScrollInView(TControl* control)
{
    if (!control || !ContainsControl(control) || control == this)
        return;
    // The control's rectangle in this control's client coordinates.
    TPoint at = ScreenToClient(control->ClientToScreen({0, 0}));
    TRect r = Bounds(at.X, at.Y, control->Width(), control->Height());
    auto scroll = [](TControlScrollBar* bar, int from, int to, int extent) {
        if (from < 0)
            bar->SetPosition(bar->Position() + from);
        else if (to > extent)
            bar->SetPosition(bar->Position() + std::min(from, to - extent));
    };
    scroll(m_horz, r.Left, r.Right, ClientWidth());
    scroll(m_vert, r.Top, r.Bottom, ClientHeight());
}

void TScrollingWinControl::UpdateScrollRanges()
{
    // The inherited Create runs before the bars exist, so an align that early must find nothing to
    // do.
    if (!m_autoScroll || !m_horz || !m_vert)
        return;
    int right = 0;
    int bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible() || c->Align() != alNone)
            continue;
        // Adding the position undoes the scrolling: a child of width 100 shown at -20 after
        // scrolling 50 ends at 130.
        right = std::max(right, c->Left() + c->Width() + m_horz->Position());
        bottom = std::max(bottom, c->Top() + c->Height() + m_vert->Position());
    }
    m_horz->SetRange(right);
    m_vert->SetRange(bottom);
}

void TScrollingWinControl::AlignControls(TControl* control, TRect& rect)
{
    // Goes first, so that the ranges are taken from the children's final bounds.
    inherited::AlignControls(control, rect);
    UpdateScrollRanges();
}

// TScrollBox

void TScrollBox::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle style)
{
    if (style != m_borderStyle) {
        m_borderStyle = style;
        Invalidate();
    }
}

void TScrollBox::WndProc(TMessage& m)
{
    // With a border the paint message ends here, drawn on the canvas that WParam carries; without
    // one it goes to the base.
    if (m.Msg == WM_PAINT && m_borderStyle == bsSingle) {
        auto* canvas = reinterpret_cast<TCanvas*>(m.WParam);
        canvas->Brush()->SetColor(clBtnShadow);
        canvas->FrameRect(ClientRect());
        return;
    }
    inherited::WndProc(m);
}

void TScrollBox::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TScrollBox>()
        .Enum("BorderStyle", TypeInfoTFormBorderStyle(), &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle).Default(bsSingle)
        .Boolean("AutoScroll", &TScrollBox::AutoScroll, &TScrollBox::SetAutoScroll).Default(1);
}
