/*
 * Keeps a label's text and position in step with the control it is attached to. SetFocusControl
 * first asks ServedByAnother whether a label already has that control, then attaches and calls
 * RefreshLabel. The other setters store their value and go through RefreshLabel as well, which
 * takes the caption from the field and then places the label. Nothing here listens to the control,
 * so a later move or a new field shows after the next refresh.
 */
#include "controls/DBLabel.h"

#include "platform/db/DB.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Forms.h"

void TDBLabel::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetCaption(GB("挂靠标签"));
}

// The search does not leave out this label itself, so the result is also true for the control it
// already serves; SetFocusControl tells the two cases apart.
bool TDBLabel::ServedByAnother(TWinControl* control) const
{
    // The labels of the parent and those of the owner (the form, which
    // normally owns every control whatever panel or page it sits on).
    const TComponent* holders[] = {Parent(), Owner()};
    for (const TComponent* holder : holders) {
        if (!holder)
            continue;
        for (int i = 0; i < holder->ComponentCount(); ++i) {
            auto* other = dynamic_cast<TDBLabel*>(holder->Components(i));
            if (other && other->FocusControl() == control)
                return true;
        }
    }
    return false;
}

void TDBLabel::SetFocusControl(TWinControl* control)
{
    if (!control) {
        TLabel::SetFocusControl(nullptr);
        return;
    }
    // A refused label keeps the control it had before. Setting its own control again returns
    // silently, without a refresh.
    if (ServedByAnother(control)) {
        if (control != FocusControl())
            Application->MessageBox(GB("不能同时有两个 DBLabel 指到同一个 Control."), Application->Title(),
                MB_ICONERROR | MB_OK);
        return;
    }
    TLabel::SetFocusControl(control);
    RefreshLabel();
}

void TDBLabel::SetPos(TPos value)
{
    if (value == m_pos)
        return;
    m_pos = value;
    RefreshLabel();
}

void TDBLabel::SetGap(int value)
{
    // The gap is held in one byte, so it ranges from 0 to 255.
    const auto gap = static_cast<std::uint8_t>(value);
    if (gap == m_gap)
        return;
    m_gap = gap;
    RefreshLabel();
}

void TDBLabel::SetAutoAlign(bool value)
{
    // There is no test for an unchanged value: setting true again puts the label back beside a
    // control that has moved.
    m_autoAlign = value;
    RefreshLabel();
}

void TDBLabel::SetAutoCaption(bool value)
{
    m_autoCaption = value;
    RefreshLabel();
}

void TDBLabel::RefreshLabel()
{
    // The caption comes first because it can change the width of an auto-sized label, and Place
    // needs the final width to put the label on the left.
    TakeFieldCaption();
    Place();
}

void TDBLabel::TakeFieldCaption()
{
    TWinControl* control = FocusControl();
    if (!m_autoCaption || !control)
        return;
    // Any control that shows a field publishes DataSource and DataField;
    // whatever goes wrong on the way leaves the caption as it is.
    try {
        const TPropInfo* source = GetPropInfo(control, "DataSource");
        const TPropInfo* field = GetPropInfo(control, "DataField");
        if (!source || source->Kind() != tkClass || !field
            || (field->Kind() != tkLString && field->Kind() != tkString))
            return;
        auto* dataSource = dynamic_cast<TDataSource*>(GetObjectProp(control, "DataSource"));
        if (!dataSource || !dataSource->DataSet())
            return;
        // FindField returns null for an unknown name, so the caption then stays as it was.
        if (TField* f = dataSource->DataSet()->FindField(GetStrProp(control, "DataField")))
            SetCaption(f->DisplayLabel());
    } catch (const Exception&) {
    }
}

// The control's coordinates are used as they are, so the label must have the same parent as the
// control.
void TDBLabel::Place()
{
    TWinControl* f = FocusControl();
    if (!f || !m_autoAlign)
        return;
    auto atLeast0 = [](int v) { return v < 0 ? 0 : v; };
    const int w = Width(), h = Height();
    int left = Left(), top = Top();
    switch (m_pos) {
    case psTop:
        left = f->Left();
        top = atLeast0(f->Top() - h - m_gap);
        break;
    case psBottom:
        left = f->Left();
        top = atLeast0(f->Top() + f->Height() + m_gap);
        break;
    case psLeft:
    case psRight:
        top = atLeast0(f->Height() == h ? f->Top() : f->Top() + f->Height() / 2 - h / 2);
        left = atLeast0(m_pos == psLeft ? f->Left() - w - m_gap : f->Left() + f->Width() + m_gap);
        break;
    }
    SetBounds(left, top, w, h);
}

void TDBLabel::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TDBLabel>()
        .Class("FocusControl", &TDBLabel::FocusControl, &TDBLabel::SetFocusControl)
        .Enum("Pos", TypeInfoTPos(), &TDBLabel::Pos, &TDBLabel::SetPos)
        .Integer("Gap", &TDBLabel::Gap, &TDBLabel::SetGap)
        .Boolean("AutoAlign", &TDBLabel::AutoAlign, &TDBLabel::SetAutoAlign)
        .Boolean("AutoCaption", &TDBLabel::AutoCaption, &TDBLabel::SetAutoCaption);
}
