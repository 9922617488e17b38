#pragma once
// Private to the tests of this folder: the smallest controls that paint
// text, so pictures and live windows have something to show.

#include "platform/ui/core/Forms.h"

#include <string>

namespace displaytest {

// A caption drawn on its parent.
class TTextLabel : public TGraphicControl {
    KW_CLASS(TTextLabel, TGraphicControl)
protected:
    void Paint() override
    {
        Canvas()->Brush()->SetStyle(bsClear);
        Canvas()->TextOut(0, 0, Caption());
    }
};

// A framed button with its caption in the middle; it takes the focus.
class TPushButton : public TCustomControl {
    KW_CLASS(TPushButton, TCustomControl)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetTabStop(true);
        SetColor(clBtnFace);
    }

protected:
    void Paint() override
    {
        TCanvas* c = Canvas();
        TRect r = ClientRect();
        c->Pen()->SetColor(clBtnShadow);
        c->Brush()->SetStyle(bsClear);
        c->Rectangle(r);
        c->DrawText(Caption(), r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
};

// A windowed control that only fills itself with its colour.
class TColorBox : public TCustomControl {
    KW_CLASS(TColorBox, TCustomControl)
};

template<typename T>
T* AddControl(TWinControl* parent, const char* caption, TRect bounds)
{
    T* c = New<T>(parent);
    c->SetParent(parent);
    c->SetCaption(GB(caption));
    c->SetBoundsRect(bounds);
    return c;
}

} // namespace displaytest
