/*
 * Keeps a progress value inside a range and paints it as a filled bar with the percentage on top.
 * The range and progress setters hold to one rule, minimum <= progress <= maximum, on which
 * PercentDone and Paint both rely. A setter that changes something calls Invalidate, and Paint
 * later reads the members afresh.
 */
#include "platform/ui/comctrls/Gauges.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <string>

// The names stand in the order of the enum's values in the header. Position alone ties a name to
// its value, so a new kind goes into both lists at the same place.
const TTypeInfo* TypeInfoTGaugeKind()
{
    static const TTypeInfo* t =
        MakeEnumTypeInfo("TGaugeKind", {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie", "gkNeedle"});
    return t;
}

void TGauge::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    SetBounds(Left(), Top(), 100, 100);
}

void TGauge::SetMinValue(int value)
{
    if (value == m_minValue)
        return;
    m_minValue = value;
    // The maximum is pushed up first, because std::clamp needs a low bound no higher than its high
    // one. From 0..100 with progress 40, a minimum of 150 gives 150..150 and progress 150.
    m_maxValue = std::max(m_maxValue, value);
    m_progress = std::clamp(m_progress, m_minValue, m_maxValue);
    Invalidate();
}

void TGauge::SetMaxValue(int value)
{
    if (value == m_maxValue)
        return;
    m_maxValue = value;
    m_minValue = std::min(m_minValue, value);
    m_progress = std::clamp(m_progress, m_minValue, m_maxValue);
    Invalidate();
}

void TGauge::SetProgress(int value)
{
    value = std::clamp(value, m_minValue, m_maxValue);
    if (value != m_progress) {
        m_progress = value;
        Invalidate();
    }
}

int TGauge::PercentDone() const
{
    if (m_maxValue == m_minValue)
        return 0;
    // Widened before the multiplication, so that progress times 100 does not overflow an int. The
    // division drops the fraction: 2 of 3 gives 66.
    return static_cast<int>(static_cast<long long>(m_progress - m_minValue) * 100 / (m_maxValue - m_minValue));
}

void TGauge::SetKind(TGaugeKind kind)
{
    m_kind = kind;
    Invalidate();
}

void TGauge::SetForeColor(TColor color)
{
    m_foreColor = color;
    Invalidate();
}

void TGauge::SetBackColor(TColor color)
{
    m_backColor = color;
    Invalidate();
}

void TGauge::SetShowText(bool value)
{
    m_showText = value;
    Invalidate();
}

void TGauge::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    // A sunken one-pixel frame around the face.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(r);
    InflateRect(r, -1, -1);
    c->Brush()->SetColor(m_backColor);
    c->FillRect(r);
    long long done = m_maxValue == m_minValue ? 0 : m_progress - m_minValue;
    // At least 1, so an empty range does not divide by zero; done is 0 then and no bar is drawn.
    long long range = std::max(m_maxValue - m_minValue, 1);
    c->Brush()->SetColor(m_foreColor);
    switch (m_kind) {
    // FIXME: a pie and a needle are drawn as the horizontal bar: every gauge
    // of the program shows progress along a line, so none has needed them.
    case gkPie:
    case gkNeedle:
    case gkHorizontalBar:
        if (int w = static_cast<int>(done * r.Width() / range))
            c->FillRect(Rect(r.Left, r.Top, r.Left + w, r.Bottom));
        break;
    case gkVerticalBar:
        // Measured from the bottom edge, so the bar grows upwards.
        if (int h = static_cast<int>(done * r.Height() / range))
            c->FillRect(Rect(r.Left, r.Bottom - h, r.Right, r.Bottom));
        break;
    case gkText:
        break;
    }
    if (m_showText) {
        // A clear brush lets the bar show behind the text; the next Paint sets it solid again.
        c->Brush()->SetStyle(bsClear);
        c->Font()->Assign(Font());
        TRect text = r;
        c->DrawText(AnsiString(std::to_string(PercentDone()) + "%"), text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
}

void TGauge::DeclareProperties(TPropertyRegistrar& r)
{
    // The defaults repeat the members' initial values in the header; change both together.
    r.For<TGauge>()
        .Integer("MinValue", &TGauge::MinValue, &TGauge::SetMinValue).Default(0)
        .Integer("MaxValue", &TGauge::MaxValue, &TGauge::SetMaxValue).Default(100)
        .Integer("Progress", &TGauge::Progress, &TGauge::SetProgress).Default(0)
        .Enum("Kind", TypeInfoTGaugeKind(), &TGauge::Kind, &TGauge::SetKind).Default(gkHorizontalBar)
        .Integer("ForeColor", &TGauge::ForeColor, &TGauge::SetForeColor)
        .Integer("BackColor", &TGauge::BackColor, &TGauge::SetBackColor)
        .Boolean("ShowText", &TGauge::ShowText, &TGauge::SetShowText).Default(1);
}
