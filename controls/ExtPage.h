#pragma once
// TExtPageControl: the page control of the document forms. It draws its
// tabs itself, the active one in the active-caption colours with a bold
// font; OnDrawTab, when assigned, draws them instead.
//
//   auto* pg = New<TExtPageControl>(form);
//   pg->OnChanging = MakeEvent(form, &TfrmX::pgHeadChanging);   // may refuse

#include "platform/ui/comctrls/ComCtrls.h"

class TExtPageControl : public TPageControl {
    KW_CLASS(TExtPageControl, TPageControl)
public:
    void Create(TComponent* owner) override;

protected:
    // tabIndex counts only the pages whose tab is visible.
    void DrawTab(int tabIndex, const TRect& rect, bool active) override;
};
