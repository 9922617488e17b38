/*
 * Paints the tabs of an owner-drawn page control: Create switches owner drawing on, and DrawTab
 * fills the tab and centres the page caption, unless an OnDrawTab handler takes over the whole
 * drawing.
 */
#include "controls/ExtPage.h"

void TExtPageControl::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetOwnerDraw(true);
}

void TExtPageControl::DrawTab(int tabIndex, const TRect& rect, bool active)
{
    if (OnDrawTab) {
        OnDrawTab(this, tabIndex, rect, active);
        return;
    }
    TCanvas* c = Canvas();
    TRect r = rect;
    TFontStyles style = c->Font()->Style();
    if (active) {
        InflateRect(r, -2, -2);
        c->Font()->SetColor(clCaptionText);
        c->Font()->SetStyle(style << fsBold);
        c->Brush()->SetColor(clActiveCaption);
    } else {
        c->Font()->SetColor(clInactiveCaptionText);
        // The canvas font may still be bold from an active tab drawn before, so bold is taken out
        // explicitly.
        style.Exclude(fsBold);
        c->Font()->SetStyle(style);
        c->Brush()->SetColor(clInactiveCaption);
    }
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
    if (!active)
        r.Top += 2;
    if (TTabSheet* page = PageForTab(tabIndex)) {
        c->Brush()->SetStyle(bsClear);
        c->DrawText(page->Caption(), r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
}
