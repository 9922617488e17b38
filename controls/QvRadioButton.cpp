/*
 * Implements a radio button that keeps its own checked state and draws both mark and caption. A
 * user's click and a program's change both go through SetChecked, which moves the tab stop, clears
 * the sibling buttons and fires the click. Painting reads the state and takes the caption offset
 * from the function it shares with the check box.
 */
#include "controls/QvRadioButton.h"

#include "controls/QVCheckBox.h"

void TQvRadioButton::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetBounds(Left(), Top(), 113, 17);
    SetControlStyle(ControlStyle() + TControlStyle{csSetCaption, csDoubleClicks});
    SetTabStop(false);
}

// An unchanged value returns at once, so checking a checked button fires no second click.
// Unchecking stops before the sibling loop, which keeps the calls below from recursing further and
// from firing clicks of their own.
void TQvRadioButton::SetChecked(bool value)
{
    if (value == m_checked)
        return;
    m_checked = value;
    // Tab thus stops at the checked button of a group, not at each one.
    SetTabStop(value);
    Invalidate();
    if (!value)
        return;
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i) {
            auto* sibling = dynamic_cast<TQvRadioButton*>(parent->Controls(i));
            if (sibling && sibling != this)
                sibling->SetChecked(false);
        }
    if (!ClicksDisabled())
        Click();
}

void TQvRadioButton::SetAlignment(TAlignment value)
{
    if (value == m_alignment)
        return;
    m_alignment = value;
    Invalidate();
}

void TQvRadioButton::WndProc(TMessage& m)
{
    if (m.Msg == CM_DIALOGCHAR) {
        if (IsAccel(static_cast<WORD>(m.WParam), Caption().c_str()) && CanFocus()) {
            SetFocus();
            m.Result = 1;
        }
        // Returns without the inherited handling even when the letter is not ours. An accelerator
        // moves the focus but does not check the button.
        return;
    }
    inherited::WndProc(m);
    if (m.Msg == CM_ENABLEDCHANGED)
        Repaint();
}

void TQvRadioButton::Paint()
{
    PaintBesideMark(m_alignment == taLeftJustify, [this](TCanvas* c, const TRect& mark) {
        c->Pen()->SetColor(clBtnShadow);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Enabled() ? clWindow : clBtnFace);
        c->Ellipse(mark);
        if (m_checked) {
            TRect dot = mark;
            // Takes 4 pixels off each side: a mark 13 pixels wide gets a dot of 5.
            InflateRect(dot, -4, -4);
            c->Brush()->SetColor(Enabled() ? clWindowText : clGrayText);
            c->Pen()->SetColor(c->Brush()->Color());
            c->Ellipse(dot);
        }
    });
    // The caption again, in the control's own colours.
    TCanvas* c = Canvas();
    const TRect client = ClientRect();
    const int off = CaptionOffsetForFontSize(Font()->Size());
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->Pen()->SetColor(Color());
    // Wipes the caption drawn by PaintBesideMark before drawing it again. At font size 9 the
    // offset is 19, so the wipe starts at 15 and leaves what lies left of that alone.
    c->Rectangle(client.Left + off - 4, client.Top - 4, client.Right + 4, client.Bottom + 4);
    TRect r = Rect(client.Left + off, client.Top, client.Right, client.Bottom);
    c->Brush()->SetStyle(bsClear);
    c->DrawText(Caption(), r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void TQvRadioButton::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TQvRadioButton>()
        .Enum("Alignment", TypeInfoTAlignment(), &TQvRadioButton::Alignment, &TQvRadioButton::SetAlignment)
        .Default(taRightJustify)
        .Boolean("Checked", &TQvRadioButton::Checked, &TQvRadioButton::SetChecked).Default(0);
}
