/*
 * Implements labels, push buttons, check boxes and radio buttons on top of the window message
 * flow. Each control's WndProc picks out the messages it cares about, such as accelerators, and
 * passes the rest to its base. TButtonControl turns mouse and space bar input into one UserClick
 * and keeps the pressed look, which the button classes share. Check boxes and radio buttons fire
 * Click from their state setters, so a change made by the program clicks as well unless clicks are
 * disabled. Changes of look mostly just invalidate, and Paint reads the state afresh.
 */
#include "platform/ui/stdctrls/StdCtrls.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/core/ControlTypes.h"
#include "platform/ui/stdctrls/StdCtrls_p.h"

#include <algorithm>

namespace {

// The text drawn in r: embossed (highlight under shadow) when disabled.
void DrawControlText(TCanvas* c, const AnsiString& text, TRect r, unsigned flags, bool enabled)
{
    // A clear brush keeps the text from filling its own background over what is already painted.
    c->Brush()->SetStyle(bsClear);
    if (enabled) {
        c->DrawText(text, r, flags);
        return;
    }
    TColor saved = c->Font()->Color();
    // The highlight goes down first, one pixel right and below, so the shadow text lies on top of
    // it.
    OffsetRect(r, 1, 1);
    c->Font()->SetColor(clBtnHighlight);
    c->DrawText(text, r, flags);
    OffsetRect(r, -1, -1);
    c->Font()->SetColor(clBtnShadow);
    c->DrawText(text, r, flags);
    c->Font()->SetColor(saved);
}

} // namespace

// ---------------------------------------------------------------------------
// TCustomLabel

void TCustomLabel::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
    SetBounds(0, 0, 65, 17);
}

void TCustomLabel::SetFocusControl(TWinControl* control)
{
    SetWatched(this, m_focusControl, control);
}

void TCustomLabel::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // Forgets a control that is going away, so that a later accelerator does not try to focus it.
    if (operation == opRemove && component == m_focusControl)
        m_focusControl = nullptr;
}

void TCustomLabel::SetAutoSize(bool value)
{
    if (value == m_autoSize)
        return;
    m_autoSize = value;
    // Switching it on measures at once; switching it off leaves the size as it is, since
    // AdjustBounds then returns early.
    AdjustBounds();
}

void TCustomLabel::SetAlignment(TAlignment value)
{
    if (value == m_alignment)
        return;
    m_alignment = value;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout value)
{
    if (value == m_layout)
        return;
    m_layout = value;
    Invalidate();
}

void TCustomLabel::SetTransparent(bool value)
{
    if (value == m_transparent)
        return;
    m_transparent = value;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool value)
{
    if (value == m_wordWrap)
        return;
    m_wordWrap = value;
    // The size may not change, for instance without AutoSize, so the repaint is asked for as well.
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool value)
{
    if (value == m_showAccelChar)
        return;
    m_showAccelChar = value;
    // Whether "&" is a mark or a visible character changes the width of the text.
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::DoDrawText(TRect& rect, unsigned flags)
{
    DrawTextOn(Canvas(), rect, flags);
}

// Shared by painting and measuring, so both use the same text, font and prefix rule. With
// DT_CALCRECT nothing is drawn and rect receives the size. A caption of just "&" is measured as a
// blank line, since as an accelerator mark it shows nothing.
void TCustomLabel::DrawTextOn(TCanvas* c, TRect& rect, unsigned flags)
{
    AnsiString text = GetLabelText();
    // An empty caption still has the height of a line.
    if ((flags & DT_CALCRECT) && (text.IsEmpty() || (m_showAccelChar && text == "&")))
        text += " ";
    if (!m_showAccelChar)
        flags |= DT_NOPREFIX;
    c->SetFont(Font());
    if (flags & DT_CALCRECT)
        c->DrawText(text, rect, flags);
    else
        DrawControlText(c, text, rect, flags, Enabled());
}

void TCustomLabel::AdjustBounds()
{
    // While loading, properties arrive one by one, and measuring would use a half-set label.
    if (!m_autoSize || ComponentState().Contains(csLoading))
        return;
    // Measured as a picture of the label draws it: with the font's real
    // metrics where a display draws it, so the text is never cut.
    TOwned<TBitmap> probe = MeasuringBitmap();
    // The present width goes in as the limit for word wrap; the measuring then sets the bottom.
    TRect r = ClientRect();
    DrawTextOn(probe->Canvas(), r, DT_EXPANDTABS | DT_CALCRECT | (m_wordWrap ? unsigned(DT_WORDBREAK) : 0u));
    int x = Left();
    // Keeps the right edge in place: at Left 100, a width going from 65 to 40 moves Left to 125.
    if (m_alignment == taRightJustify)
        x += Width() - r.Right;
    SetBounds(x, Top(), r.Right, r.Bottom);
}

void TCustomLabel::Paint()
{
    TCanvas* c = Canvas();
    if (!m_transparent) {
        c->Brush()->SetColor(Color());
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(ClientRect());
    }
    TRect r = ClientRect();
    unsigned flags = DT_EXPANDTABS | (m_wordWrap ? unsigned(DT_WORDBREAK) : 0u) | AlignmentFormat(m_alignment);
    if (m_layout != tlTop) {
        TRect calc = r;
        DoDrawText(calc, flags | DT_CALCRECT);
        // The text starts at 0, so calc.Bottom is its height. In a label 50 high, text of 17 moves
        // down 33 at the bottom and 16 in the centre.
        int dy = m_layout == tlBottom ? Height() - calc.Bottom : (Height() - calc.Bottom) / 2;
        OffsetRect(r, 0, dy);
    }
    DoDrawText(r, flags);
}

void TCustomLabel::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case CM_DIALOGCHAR:
        // The label cannot take focus, so its accelerator goes to the focus control. Result 1
        // marks the character as used; otherwise it stays as it was and the sender can offer the
        // character elsewhere.
        if (m_focusControl && Enabled() && m_showAccelChar && IsAccel(static_cast<WORD>(m.WParam), Caption().c_str())
            && m_focusControl->CanFocus()) {
            m_focusControl->SetFocus();
            m.Result = 1;
        }
        return;
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        // Measured before the base handles the message, so the label already has its new size by
        // then.
        AdjustBounds();
        break;
    default:
        break;
    }
    inherited::WndProc(m);
}

void TLabel::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TLabel>()
        .Enum("Alignment", TypeInfoTAlignment(), &TLabel::Alignment, &TLabel::SetAlignment).Default(taLeftJustify)
        .Boolean("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(1)
        .Class("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl)
        .Enum("Layout", TypeInfoTTextLayout(), &TLabel::Layout, &TLabel::SetLayout).Default(tlTop)
        .Boolean("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar).Default(1)
        .Boolean("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(0)
        .Boolean("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(0);
}

// ---------------------------------------------------------------------------
// TButtonControl

void TButtonControl::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetTabStop(true);
}

void TButtonControl::Destroy()
{
    m_canvas.Free();
    inherited::Destroy();
}

bool TButtonControl::Pressed() const
{
    // Dragging off the control with the button held lifts the pressed look, and dragging back
    // restores it. The space bar presses wherever the mouse is.
    return (ControlState().Contains(csLButtonDown) && m_mouseInside) || m_spaceDown;
}

void TButtonControl::WndProc(TMessage& m)
{
    // Messages that the canvas helper handles, painting among them through the callback, go no
    // further.
    if (m_canvas.Handle(m, this, [this] { Paint(); }))
        return;
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
        // A press starts inside by definition; no mouse move is needed to say so.
        m_mouseInside = true;
        inherited::WndProc(m);
        Invalidate();
        return;
    case WM_LBUTTONUP: {
        if (!Enabled())
            return;
        // The click is the control's own (a toggle for a check box), not the
        // plain OnClick the base would fire; it comes before OnMouseUp.
        TWMMouse mouse(m);
        // A click needs a press that began here and a release inside the client area.
        bool clicked = ControlState().Contains(csClicked) && ClientRect().Contains({mouse.XPos(), mouse.YPos()});
        // Cleared before the base sees the message, so that it does not click a second time.
        SetControlState(ControlState() - TControlState{csClicked});
        if (clicked)
            UserClick();
        inherited::WndProc(m);
        Invalidate();
        return;
    }
    default:
        break;
    }
    inherited::WndProc(m);
}

void TButtonControl::MouseMove(TShiftState shift, int x, int y)
{
    bool inside = ClientRect().Contains({x, y});
    // Repaints on crossing the edge, not on every move.
    if (inside != m_mouseInside) {
        m_mouseInside = inside;
        Invalidate();
    }
    inherited::MouseMove(shift, x, y);
}

void TButtonControl::KeyDown(WORD& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    // Tested after the inherited call, so a key handler that sets the key to 0 prevents the press.
    if (key == VK_SPACE && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
        m_spaceDown = true;
        Invalidate();
    }
}

void TButtonControl::KeyUp(WORD& key, TShiftState shift)
{
    inherited::KeyUp(key, shift);
    // The click comes on release, and only if the press was seen here: a space bar pressed in
    // another control and let go in this one does nothing.
    if (key == VK_SPACE && m_spaceDown) {
        m_spaceDown = false;
        Invalidate();
        UserClick();
    }
}

void TButtonControl::DoEnter()
{
    Invalidate();
    inherited::DoEnter();
}

void TButtonControl::DoExit()
{
    // Losing the focus abandons a space bar press, as its release will go elsewhere.
    m_spaceDown = false;
    Invalidate();
    inherited::DoExit();
}

void TButtonControl::DrawCaption(TCanvas* c, TRect r, unsigned flags)
{
    DrawControlText(c, Caption(), r, flags, Enabled());
}

// The common painting of check boxes and radio buttons: the caller draws the mark, and the caption
// takes the rest of the client area, four pixels away from it.
void TButtonControl::PaintBesideMark(bool markAtRight, const std::function<void(TCanvas*, const TRect&)>& drawMark)
{
    TCanvas* c = Canvas();
    TRect client = ClientRect();
    TRect mark = detail::MarkRect(client, markAtRight);
    drawMark(c, mark);
    // Set again because drawing the mark may have changed the brush.
    c->Brush()->SetColor(Color());
    TRect text = client;
    if (markAtRight)
        text.Right = mark.Left - 4;
    else
        text.Left = mark.Right + 4;
    DrawCaption(c, text, DT_SINGLELINE | DT_VCENTER);
    if (!Focused())
        return;
    // The focus rectangle goes round the caption's text.
    TRect calc = text;
    c->DrawText(Caption(), calc, DT_SINGLELINE | DT_CALCRECT);
    // Centred by hand to match DT_VCENTER: text 12 high in an area of 17 starts 2 pixels down.
    TRect focus = Bounds(text.Left, text.Top + (text.Height() - calc.Height()) / 2, 0, calc.Height());
    // A caption too long for its area does not push the focus rectangle beyond the area's right
    // edge, apart from the small margin.
    focus.Right = std::min(text.Right, focus.Left + calc.Width()) + 1;
    InflateRect(focus, 1, 0);
    c->DrawFocusRect(focus);
}

// ---------------------------------------------------------------------------
// TButton

void TButton::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Each press of a double click is a click of its own.
    SetControlStyle(ControlStyle() - TControlStyle{csDoubleClicks});
    SetColor(clBtnFace);
    SetBounds(0, 0, 75, 25);
}

void TButton::Click()
{
    // Set before OnClick fires, so that a handler can still change the form's result, for instance
    // to keep a dialog open.
    if (TCustomForm* form = GetParentForm(this))
        form->SetModalResult(m_modalResult);
    inherited::Click();
}

void TButton::SetDefault(bool value)
{
    if (value == m_default)
        return;
    m_default = value;
    Invalidate();
}

// Whether Enter belongs to this button, which also decides the dark frame. A default button gives
// way while another button has the focus, but keeps Enter while, say, an edit has it.
bool TButton::Active() const
{
    if (Focused())
        return true;
    if (!m_default)
        return false;
    TCustomForm* form = GetParentForm(this);
    TWinControl* focused = form ? form->FocusedControl() : nullptr;
    return !focused || !focused->InheritsFrom(TButton::StaticClass());
}

void TButton::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case CM_DIALOGKEY: {
        TWMKey key(m);
        WORD k = key.CharCode();
        // With a default button and the focus on a second one, Enter clicks the second, because
        // the default is then not Active. Escape goes by m_cancel alone, whatever has the focus.
        // Any shift key rules both out.
        if (key.Shift().Empty() && ((k == VK_RETURN && Active()) || (k == VK_ESCAPE && m_cancel)) && CanFocus()) {
            Click();
            m.Result = 1;
        }
        return;
    }
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<WORD>(m.WParam), Caption().c_str()) && CanFocus()) {
            Click();
            m.Result = 1;
        }
        return;
    default:
        break;
    }
    inherited::WndProc(m);
}

// Draws the border and returns the rectangle inside the active frame, one pixel smaller on each
// side when there is one, for the caption and focus rectangle to build on.
TRect TButton::PaintFrame()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    if (Active()) {
        c->Brush()->SetColor(clWindowFrame);
        c->FrameRect(r);
        InflateRect(r, -1, -1);
    }
    if (Pressed()) {
        c->Brush()->SetColor(clBtnShadow);
        c->FrameRect(r);
    } else {
        detail::DrawRaisedFrame(c, r);
    }
    return r;
}

void TButton::PaintFocus(const TRect& frame)
{
    if (!Focused())
        return;
    TRect focus = frame;
    InflateRect(focus, -3, -3);
    Canvas()->DrawFocusRect(focus);
}

void TButton::Paint()
{
    TRect r = PaintFrame();
    TRect text = r;
    // The caption shifts with the press, while the focus rectangle stays with the frame.
    if (Pressed())
        OffsetRect(text, 1, 1);
    DrawCaption(Canvas(), text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    PaintFocus(r);
}

void TButton::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TButton>()
        .Boolean("Cancel", &TButton::Cancel, &TButton::SetCancel).Default(0)
        .Boolean("Default", &TButton::Default, &TButton::SetDefault).Default(0)
        .Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(mrNone);
}

// ---------------------------------------------------------------------------
// TCustomCheckBox

void TCustomCheckBox::Create(TComponent* owner)
{
    inherited::Create(owner);
    // As with TButton, the second press of a quick pair must count, so two fast clicks toggle
    // twice.
    SetControlStyle(ControlStyle() - TControlStyle{csDoubleClicks});
    SetBounds(0, 0, 97, 17);
}

void TCustomCheckBox::SetState(TCheckBoxState state)
{
    // Setting the state it already has neither repaints nor clicks.
    if (state == m_state)
        return;
    // Stored before Click, so a handler reads the new state.
    m_state = state;
    Invalidate();
    if (!ClicksDisabled())
        Click();
}

void TCustomCheckBox::SetAlignment(TAlignment value)
{
    if (value == m_alignment)
        return;
    m_alignment = value;
    Invalidate();
}

// Cycles from unchecked through grayed, if allowed, to checked and back. A grayed box goes on to
// checked even when graying is not allowed, so it cannot get stuck.
void TCustomCheckBox::Toggle()
{
    switch (m_state) {
    case cbUnchecked: SetState(m_allowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
    }
}

void TCustomCheckBox::WndProc(TMessage& m)
{
    if (m.Msg == CM_DIALOGCHAR) {
        if (IsAccel(static_cast<WORD>(m.WParam), Caption().c_str()) && CanFocus()) {
            SetFocus();
            // Focusing can fail to land here, for instance when another control keeps the focus,
            // and then the state is left alone. The character still counts as used.
            if (Focused())
                Toggle();
            m.Result = 1;
        }
        return;
    }
    inherited::WndProc(m);
}

void TCustomCheckBox::Paint()
{
    // The alignment is that of the caption: taLeftJustify puts the text at the left and so the
    // mark at the right.
    PaintBesideMark(m_alignment == taLeftJustify, [this](TCanvas* c, const TRect& mark) {
        // A pressed box takes the grayed look; a mark it already has is then drawn over it as
        // disabled, so it stays visible.
        detail::DrawCheckMark(c, mark, Pressed() ? cbGrayed : m_state, Enabled());
        if (Pressed() && m_state != cbUnchecked)
            detail::DrawCheckMark(c, mark, m_state, false);
    });
}

void TCheckBox::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TCheckBox>()
        .Enum("Alignment", TypeInfoTAlignment(), &TCheckBox::Alignment, &TCheckBox::SetAlignment).Default(taRightJustify)
        .Boolean("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed).Default(0)
        .Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(0)
        .Enum("State", TypeInfoTCheckBoxState(), &TCheckBox::State, &TCheckBox::SetState).Default(cbUnchecked);
}

// ---------------------------------------------------------------------------
// TRadioButton

void TRadioButton::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Undoes the tab stop set by the base. SetChecked gives it to the checked button, so Tab
    // enters a set of radio buttons at the current choice.
    SetTabStop(false);
    SetBounds(0, 0, 113, 17);
}

// Keeps at most one button checked among the direct children of a parent; buttons under different
// parents are independent. Unchecking returns early, so it fires no click and does not visit the
// siblings, which also ends the recursion.
void TRadioButton::SetChecked(bool value)
{
    if (value == m_checked)
        return;
    m_checked = value;
    SetTabStop(value);
    Invalidate();
    if (!value)
        return;
    // The siblings are cleared before Click, so a handler finds this button as the one checked.
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* sibling = parent->Controls(i);
            if (sibling != this && sibling->InheritsFrom(TRadioButton::StaticClass()))
                static_cast<TRadioButton*>(sibling)->SetChecked(false);
        }
    if (!ClicksDisabled())
        Click();
}

void TRadioButton::SetAlignment(TAlignment value)
{
    if (value == m_alignment)
        return;
    m_alignment = value;
    Invalidate();
}

void TRadioButton::DoEnter()
{
    inherited::DoEnter();
    // A radio button that gets the focus (by Tab, the arrows, an accelerator
    // or the program) is the one chosen.
    SetChecked(true);
}

void TRadioButton::WndProc(TMessage& m)
{
    if (m.Msg == CM_DIALOGCHAR) {
        if (IsAccel(static_cast<WORD>(m.WParam), Caption().c_str()) && CanFocus()) {
            // Focusing is enough, since DoEnter does the checking.
            SetFocus();
            m.Result = 1;
        }
        return;
    }
    inherited::WndProc(m);
}

void TRadioButton::Paint()
{
    // A pressed radio button is drawn as if disabled, with its check unchanged until the click.
    PaintBesideMark(m_alignment == taLeftJustify,
        [this](TCanvas* c, const TRect& mark) { detail::DrawRadioMark(c, mark, m_checked, Enabled() && !Pressed()); });
}

void TRadioButton::DeclareProperties(TPropertyRegistrar& r)
{
    // The defaults describe a fresh button: caption at the right of the mark, and unchecked.
    r.For<TRadioButton>()
        .Enum("Alignment", TypeInfoTAlignment(), &TRadioButton::Alignment, &TRadioButton::SetAlignment).Default(taRightJustify)
        .Boolean("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked).Default(0);
}
