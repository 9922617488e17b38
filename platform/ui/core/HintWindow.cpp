/*
 * Keeps one list of the hint windows on the screen: placing a window adds it, releasing or
 * destroying it takes it out, and painting fills the client area before writing the caption.
 */
#include "platform/ui/core/HintWindow.h"

#include "platform/ui/core/Screen.h"

#include <algorithm>

namespace {

// The list holds plain pointers it does not own, so Destroy must release a window before it is
// freed.
std::vector<THintWindow*>& ShownList()
{
    static std::vector<THintWindow*> shown;
    return shown;
}

} // namespace

void THintWindow::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetVisible(false);
    SetColor(clInfoBk);
    if (Screen)
        Font()->Assign(Screen->HintFont());
}

void THintWindow::Destroy()
{
    ReleaseHandle();
    inherited::Destroy();
}

void THintWindow::ActivateHint(const TRect& Rect, const AnsiString& Hint)
{
    SetCaption(Hint);
    SetBoundsRect(Rect);
    // Placing a window that is already shown moves it without listing it twice.
    if (!m_active)
        ShownList().push_back(this);
    m_active = true;
    SetVisible(true);
    Invalidate();
}

TRect THintWindow::CalcHintRect(int MaxWidth, const AnsiString& Hint)
{
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    const TSize text = canvas->TextExtent(Hint);
    // A negative MaxWidth counts as 0; the height is not limited.
    return Rect(0, 0, std::min(text.cx + 4, std::max(MaxWidth, 0)), text.cy + 4);
}

void THintWindow::ReleaseHandle()
{
    if (!m_active)
        return;
    m_active = false;
    auto& shown = ShownList();
    shown.erase(std::remove(shown.begin(), shown.end(), this), shown.end());
    SetVisible(false);
}

const std::vector<THintWindow*>& THintWindow::Shown() { return ShownList(); }

void THintWindow::Paint()
{
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(2, 2, Caption());
}
