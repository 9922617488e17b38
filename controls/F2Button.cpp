/*
 * Ties a button to one edit control: SetF2Control refuses a control that another button serves,
 * then subscribes to its destruction and places the button beside it. Click passes the look-up
 * request on, and Notification clears the pointer when the control goes away.
 */
#include "controls/F2Button.h"

#include "controls/QvzEdit.h"
#include "platform/ui/core/Forms.h"

void TF2Button::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetGlyphIndex(8);
    SetFlat(true);
}

// The scan can meet this very button, but SetF2Control returns early when control is already its
// own, so a match is another button.
bool TF2Button::ServedByAnother(TWinControl* control) const
{
    // The buttons of the parent and those of the owner (the form, which
    // normally owns every control whatever panel or page it sits on).
    const TComponent* holders[] = {Parent(), Owner()};
    for (const TComponent* holder : holders) {
        if (!holder)
            continue;
        for (int i = 0; i < holder->ComponentCount(); ++i) {
            auto* other = dynamic_cast<TF2Button*>(holder->Components(i));
            if (other && other->m_f2Control == control)
                return true;
        }
    }
    return false;
}

void TF2Button::SetF2Control(TWinControl* control)
{
    if (!control) {
        if (m_f2Control)
            m_f2Control->RemoveFreeNotification(this);
        m_f2Control = nullptr;
        return;
    }
    if (control == m_f2Control)
        return;
    if (ServedByAnother(control)) {
        Application->MessageBox(GB("不能同时有两个 F2Button 指到同一个 Edit."), Application->Title(),
            MB_ICONERROR | MB_OK);
        return;
    }
    // The old control's subscription is dropped before the pointer changes, since afterwards
    // nothing here would know which one to release.
    if (m_f2Control)
        m_f2Control->RemoveFreeNotification(this);
    m_f2Control = control;
    control->FreeNotification(this);
    AlignToControl();
}

void TF2Button::SetAutoAlign(bool value)
{
    m_autoAlign = value;
    AlignToControl();
}

void TF2Button::SetGap(int value)
{
    const auto gap = static_cast<std::uint8_t>(value);
    if (gap == m_gap)
        return;
    m_gap = gap;
    AlignToControl();
}

void TF2Button::AlignToControl()
{
    if (!m_f2Control || !m_autoAlign)
        return;
    const int h = m_f2Control->Height();
    // A control at left 100, 80 wide and 21 high, with a gap of 2, puts a 21 by 21 button at 182.
    SetBounds(m_f2Control->Left() + m_f2Control->Width() + m_gap, m_f2Control->Top(), h, h);
}

void TF2Button::Click()
{
    inherited::Click();
    // An OnClick handler may change or clear the control, so it is read after the inherited click.
    if (m_f2Control && m_f2Control->Enabled())
        SendLookupRequest(m_f2Control);
}

void TF2Button::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation == opRemove && component == m_f2Control)
        m_f2Control = nullptr;
}

void TF2Button::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TF2Button>()
        .Class("F2Control", &TF2Button::F2Control, &TF2Button::SetF2Control)
        .Boolean("AutoAlign", &TF2Button::AutoAlign, &TF2Button::SetAutoAlign)
        .Integer("Gap", &TF2Button::Gap, &TF2Button::SetGap);
}
