#include "controls/QvzEdit.h"

#include "platform/ui/core/Forms.h"

bool SendLookupRequest(TWinControl* control, unsigned msg)
{
    if (!control)
        return false;
    if (control->CanFocus())
        control->SetFocus();
    if (!control->Focused())
        return false;
    // The owner is the form that handles the request; a control without a
    // form for owner asks the form it sits on.
    TWinControl* form = dynamic_cast<TCustomForm*>(control->Owner());
    if (!form)
        form = GetParentForm(control);
    if (!form)
        return false;
    SendMessage(form->Handle(), msg, 0, reinterpret_cast<LPARAM>(control));
    return true;
}
