#pragma once
// THintWindow: a small window that shows a text over the screen, outside
// every form, where the program places it. It never takes the focus and
// stays until the program takes it away. A hint that follows the mouse
// over the items of a list is one (the platform's own control hints are
// drawn by the display back end instead). The windows shown are listed, so
// that a test reads them as a user sees them.
//
//   THintWindow* hint = New<THintWindow>(form);
//   TRect r = hint->CalcHintRect(Screen->Width(), text);
//   OffsetRect(r, x, y);
//   hint->ActivateHint(r, text);
//   hint->ReleaseHandle();
//
// FIXME: the live display back end does not show these windows yet; only
// the headless layer and its painting know them.

#include "platform/ui/core/Controls.h"

#include <vector>

class THintWindow : public TCustomControl {
    KW_CLASS(THintWindow, TCustomControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Shows Hint in Rect (screen coordinates), in the window's colour and
    // font.
    virtual void ActivateHint(const TRect& Rect, const AnsiString& Hint);
    // The rectangle at 0,0 that Hint needs in the window's font: the text
    // and a margin of 2 pixels at each side (MaxWidth is the widest it may
    // be).
    virtual TRect CalcHintRect(int MaxWidth, const AnsiString& Hint);
    // Takes the window off the screen.
    void ReleaseHandle();
    // The window is on the screen.
    bool Active() const { return m_active; }

    // The hint windows on the screen, in the order they were shown.
    static const std::vector<THintWindow*>& Shown();

protected:
    void Paint() override;

private:
    bool m_active = false;
};
