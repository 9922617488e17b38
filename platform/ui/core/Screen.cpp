/*
 * Keeps the list of forms, their stacking order and the active form in step as forms are added,
 * shown, activated, hidden and removed. TCustomForm, a friend, can call the private methods for
 * these events. The last entry of m_zorder is the topmost form. SetActiveForm passes activation
 * on, and when the active form is hidden or removed, NextActiveForm picks its successor from
 * m_zorder.
 */
#include "platform/ui/core/Screen.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/core/Forms.h"

#include <algorithm>

TScreen* Screen = nullptr;

void TScreen::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Makes a new font on each call, because Destroy frees the three members separately and they
    // must not share one object.
    auto makeFont = [] {
        TFont* f = New<TFont>();
        f->SetName(GB("宋体"));
        f->SetHeight(-12);
        f->SetCharset(GB2312_CHARSET);
        return f;
    };
    m_iconFont = makeFont();
    m_hintFont = makeFont();
    m_menuFont = makeFont();
}

void TScreen::Destroy()
{
    FreeAndNil(m_iconFont);
    FreeAndNil(m_hintFont);
    FreeAndNil(m_menuFont);
    inherited::Destroy();
}

TCustomForm* TScreen::Forms(int index) const
{
    if (index < 0 || index >= FormCount())
        throw EListError(Format(SListIndexError, {index}));
    return m_forms[static_cast<std::size_t>(index)];
}

TWinControl* TScreen::ActiveControl() const
{
    if (!m_activeForm)
        return nullptr;
    return m_activeForm->ActiveControl();
}

void TScreen::SetCursor(TCursor cursor)
{
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    WindowBackend().CursorChanged(cursor);
}

int TScreen::Width() const
{
    return GetSystemMetrics(SM_CXSCREEN);
}

int TScreen::Height() const
{
    return GetSystemMetrics(SM_CYSCREEN);
}

void TScreen::AddForm(TCustomForm* form)
{
    m_forms.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form)
{
    m_forms.erase(std::remove(m_forms.begin(), m_forms.end(), form), m_forms.end());
    m_zorder.erase(std::remove(m_zorder.begin(), m_zorder.end(), form), m_zorder.end());
    // The pointer is cleared first so that SetActiveForm finds no old form and does not call
    // DoActivation on the one being removed.
    if (m_activeForm == form) {
        m_activeForm = nullptr;
        if (TCustomForm* next = NextActiveForm(form))
            SetActiveForm(next);
    }
}

void TScreen::SetActiveForm(TCustomForm* form)
{
    if (form == m_activeForm)
        return;
    TCustomForm* old = m_activeForm;
    // Set before either DoActivation call, so code that runs there already sees the new active
    // form.
    m_activeForm = form;
    if (old)
        old->DoActivation(false);
    if (form) {
        Shown(form);
        form->DoActivation(true);
        WindowBackend().FormActivated(form);
    }
}

void TScreen::Shown(TCustomForm* form)
{
    if (!form->Visible())
        return;
    // Erasing before appending moves the form to the top without a duplicate: with A, B, C in the
    // list, Shown(A) gives B, C, A.
    m_zorder.erase(std::remove(m_zorder.begin(), m_zorder.end(), form), m_zorder.end());
    m_zorder.push_back(form);
}

void TScreen::Hidden(TCustomForm* form)
{
    m_zorder.erase(std::remove(m_zorder.begin(), m_zorder.end(), form), m_zorder.end());
    // With no successor this passes nullptr, which deactivates the hidden form and leaves no form
    // active.
    if (m_activeForm == form)
        SetActiveForm(NextActiveForm(form));
}

TCustomForm* TScreen::NextActiveForm(TCustomForm* leaving) const
{
    // Walks from the top down and skips forms disabled by a modal one, which must not take over
    // the input.
    for (auto it = m_zorder.rbegin(); it != m_zorder.rend(); ++it)
        if (*it != leaving && (*it)->Visible() && !(*it)->m_disabledByModal)
            return *it;
    return nullptr;
}

std::vector<TCustomForm*> ShownForms()
{
    // Returns a copy, so a caller may show or hide forms while walking it; ZOrder itself would
    // change underneath.
    return Screen->ZOrder();
}
