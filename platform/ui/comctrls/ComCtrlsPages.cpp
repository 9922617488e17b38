/*
 * Shows one of several sheets at a time under a row of tabs. A sheet joins or leaves through
 * SetPageControl, which has the control update its page list and the sheet's back pointer. That
 * list also holds sheets with hidden tabs, so a page index and a tab index can differ. ShowPage
 * does the bare switch, SetActivePage adds an ownership check and moves the focus, and
 * ChangeActivePage, used for clicks and keys, also asks OnChanging and reports OnChange. Painting
 * and hit testing share the rectangles from TabRect.
 */
#include "platform/ui/comctrls/ComCtrls.h"

#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/ImgList.h"

#include <algorithm>

// TTabSheet

void TTabSheet::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    // A sheet starts hidden; ShowPage makes it visible when it becomes the active page.
    SetVisible(false);
}

void TTabSheet::Destroy()
{
    // Leaves the control first, so its page list keeps no pointer to a freed sheet and another
    // page can take over.
    SetPageControl(nullptr);
    inherited::Destroy();
}

// m_pageControl is not written here: RemovePage clears it and InsertPage sets it. Null takes the
// sheet out of its control.
void TTabSheet::SetPageControl(TPageControl* pageControl)
{
    if (pageControl == m_pageControl)
        return;
    if (m_pageControl)
        m_pageControl->RemovePage(this);
    // The parent is set before InsertPage, because that may show the sheet at once, and ShowPage
    // sizes it and brings it to the front among its siblings.
    SetParent(pageControl);
    if (pageControl)
        pageControl->InsertPage(this);
}

// Counts pages with hidden tabs too; -1 without a control.
int TTabSheet::PageIndex() const
{
    if (!m_pageControl)
        return -1;
    const auto& pages = m_pageControl->m_pages;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index)
{
    if (!m_pageControl)
        return;
    auto& pages = m_pageControl->m_pages;
    pages.erase(std::find(pages.begin(), pages.end(), this));
    // Clamped after the erase, so the index is the final position. With A, B, C, D, moving A to 2
    // gives B, C, A, D, and moving it to 9 clamps to 3 and puts it last.
    index = std::clamp(index, 0, static_cast<int>(pages.size()));
    pages.insert(pages.begin() + index, this);
    m_pageControl->Invalidate();
}

// Counts visible tabs before this one. With A, B and C where B's tab is hidden, C has tab index 1
// but page index 2.
int TTabSheet::TabIndex() const
{
    if (!m_pageControl || !m_tabVisible)
        return -1;
    int n = 0;
    for (TTabSheet* p : m_pageControl->m_pages) {
        if (p == this)
            return n;
        if (p->m_tabVisible)
            ++n;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool value)
{
    if (value == m_tabVisible)
        return;
    // Set before the search below, so this page no longer counts as visible. If no other tab is
    // visible, FindNextPage gives null and the control is left without an active page.
    m_tabVisible = value;
    if (!m_pageControl)
        return;
    // A hidden tab's page cannot stay the one shown: the next visible one is.
    if (!value && m_pageControl->m_activePage == this)
        m_pageControl->ShowPage(m_pageControl->FindNextPage(this, true, true));
    else if (value && !m_pageControl->m_activePage)
        m_pageControl->ShowPage(this);
    m_pageControl->Invalidate();
}

void TTabSheet::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TTabSheet::DoHide()
{
    if (OnHide)
        OnHide(this);
}

void TTabSheet::WndProc(TMessage& m)
{
    // The caption is drawn on the tab by the page control, so the control has to repaint, not the
    // sheet.
    if (m.Msg == CM_TEXTCHANGED && m_pageControl)
        m_pageControl->Invalidate();
    inherited::WndProc(m);
}

void TTabSheet::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TTabSheet>()
        .Class("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl)
        .Integer("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex)
        .Integer("TabIndex", &TTabSheet::TabIndex)
        .Boolean("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible).Default(1)
        .Integer("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex).Default(-1)
        .Event("OnShow", &TTabSheet::OnShow)
        .Event("OnHide", &TTabSheet::OnHide);
}

// TPageControl

void TPageControl::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    SetTabStop(true);
    SetColor(clBtnFace);
    SetParentColor(false);
    SetBounds(0, 0, 289, 193);
}

void TPageControl::Destroy()
{
    // The pages go with the control (as its children); they need not be
    // told one by one.
    for (TTabSheet* p : m_pages)
        p->m_pageControl = nullptr;
    // With the back pointers null, a sheet's own Destroy returns early from SetPageControl and
    // does not call back into this control.
    m_pages.clear();
    m_activePage = nullptr;
    inherited::Destroy();
}

TTabSheet* TPageControl::Pages(int index) const
{
    if (index < 0 || index >= PageCount())
        throw EListError(Format(SListIndexError, {index}));
    return m_pages[static_cast<std::size_t>(index)];
}

void TPageControl::InsertPage(TTabSheet* page)
{
    // Listed before ShowPage runs, because DisplayRect leaves room for the tab strip only when
    // there is a visible tab. The first page with a visible tab becomes the active one.
    m_pages.push_back(page);
    page->m_pageControl = this;
    if (!m_activePage && page->TabVisible())
        ShowPage(page);
    Invalidate();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    // The successor is looked up while the page is still listed, since the search starts from its
    // position. A search that wraps round to the page itself means there is no other, hence the
    // null below.
    TTabSheet* next = m_activePage == page ? FindNextPage(page, true, true) : m_activePage;
    if (next == page)
        next = nullptr;
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
    page->m_pageControl = nullptr;
    if (m_activePage == page) {
        // Cleared first, so ShowPage sees no old page: the leaving sheet is neither hidden nor
        // sent OnHide, and a null successor makes the call return at once.
        m_activePage = nullptr;
        ShowPage(next);
    }
    Invalidate();
}

// Switches pages without asking OnChanging, firing OnChange or moving the focus. Callers that need
// those do it around this call.
void TPageControl::ShowPage(TTabSheet* page)
{
    if (page == m_activePage)
        return;
    TTabSheet* old = m_activePage;
    // Set before OnShow and OnHide run, so their handlers already see the new active page.
    m_activePage = page;
    if (page) {
        page->SetBounds(DisplayRect().Left, DisplayRect().Top, DisplayRect().Width(), DisplayRect().Height());
        page->BringToFront();
        page->SetVisible(true);
        page->DoShow();
    }
    // The old page is hidden after the new one is up, so OnShow precedes OnHide. The OnShow
    // handler may have freed the old page, hence the check.
    if (old && IsLiveComponent(old)) {
        old->SetVisible(false);
        old->DoHide();
    }
    Invalidate();
}

// Null is allowed and leaves no page active; a page of another control raises an error. OnChanging
// and OnChange do not fire on this route.
void TPageControl::SetActivePage(TTabSheet* page)
{
    if (page && page->PageControl() != this)
        throw EInvalidOperation("The page does not belong to this page control");
    // The focus inside the old page moves to the new one (or to the control).
    TCustomForm* form = GetParentForm(this);
    // Read before ShowPage, which hides the old page and would spoil the answer.
    bool focusInside = form && m_activePage && m_activePage->ContainsFocus();
    ShowPage(page);
    if (focusInside && form) {
        if (page && page->CanFocus()) {
            // The first control in the page's tab order takes the focus; a page without one leaves
            // it to the page control.
            TWinControl* first = page->FindNextControl(nullptr, true, true, false);
            if (first)
                first->SetFocus();
            else if (CanFocus())
                SetFocus();
        } else if (CanFocus()) {
            SetFocus();
        }
    }
}

int TPageControl::ActivePageIndex() const
{
    return m_activePage ? m_activePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index)
{
    // An index out of range clears the active page instead of raising the error that Pages would.
    SetActivePage(index >= 0 && index < PageCount() ? Pages(index) : nullptr);
}

int TPageControl::TabIndex() const
{
    return m_activePage ? m_activePage->TabIndex() : -1;
}

void TPageControl::SetTabIndex(int index)
{
    SetActivePage(PageForTab(index));
}

// Built anew on each call. A page's position in the result is its tab index.
std::vector<TTabSheet*> TPageControl::VisibleTabs() const
{
    std::vector<TTabSheet*> tabs;
    for (TTabSheet* p : m_pages)
        if (p->TabVisible())
            tabs.push_back(p);
    return tabs;
}

TTabSheet* TPageControl::PageForTab(int tabIndex) const
{
    auto tabs = VisibleTabs();
    return tabIndex >= 0 && tabIndex < static_cast<int>(tabs.size()) ? tabs[static_cast<std::size_t>(tabIndex)] : nullptr;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const
{
    int n = PageCount();
    if (n == 0)
        return nullptr;
    auto found = std::find(m_pages.begin(), m_pages.end(), current);
    // An unknown or null current page starts one step before the first candidate: going forward
    // from n - 1 tries page 0 first, going back from 0 tries n - 1.
    int start = found == m_pages.end() ? (goForward ? n - 1 : 0) : static_cast<int>(found - m_pages.begin());
    int i = start;
    do {
        // Wraps at both ends. With three pages, forward from 2 gives 0 and back from 0 gives (0 +
        // 3 - 1) % 3 = 2. The start page is tried last, so it can be its own successor.
        i = goForward ? (i + 1) % n : (i + n - 1) % n;
        TTabSheet* p = m_pages[static_cast<std::size_t>(i)];
        if (!checkTabVisible || p->TabVisible())
            return p;
    } while (i != start);
    return nullptr;
}

bool TPageControl::CanChange()
{
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    return allow;
}

void TPageControl::Change()
{
    if (OnChange)
        OnChange(this);
}

// Returns true only after a switch was made. A null page, the active page or a refusal by
// OnChanging returns false with no OnChange.
bool TPageControl::ChangeActivePage(TTabSheet* page)
{
    if (!page || page == m_activePage)
        return false;
    if (!CanChange())
        return false;
    SetActivePage(page);
    Change();
    return true;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible)
{
    TTabSheet* next = FindNextPage(m_activePage, goForward, checkTabVisible);
    TCustomForm* form = GetParentForm(this);
    // Also true when the tabs themselves have the focus, a case SetActivePage does not handle
    // because it looks inside the old page.
    bool focusInside = form && ContainsFocus();
    if (!ChangeActivePage(next))
        return;
    // From the control itself, too, the focus goes into the new page.
    if (focusInside && !m_activePage->ContainsFocus() && m_activePage->CanFocus())
        if (TWinControl* first = m_activePage->FindNextControl(nullptr, true, true, false))
            first->SetFocus();
}

void TPageControl::SetTabHeight(int height)
{
    m_tabHeight = std::max(0, height);
    // The strip height moves DisplayRect, so the pages need new bounds. Zero means the height
    // comes from the font.
    Realign();
    Invalidate();
}

void TPageControl::SetTabWidth(int width)
{
    // Zero means each tab is measured from its caption and image.
    m_tabWidth = std::max(0, width);
    Invalidate();
}

void TPageControl::SetOwnerDraw(bool value)
{
    m_ownerDraw = value;
    Invalidate();
}

void TPageControl::SetImages(TCustomImageList* images)
{
    SetWatched(this, m_images, images);
    Invalidate();
}

void TPageControl::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // Drops the pointer when the image list goes away, or TabRect and DrawTab would use a freed
    // object.
    if (operation == opRemove && component == m_images)
        m_images = nullptr;
}

int TPageControl::TabStripHeight() const
{
    // The extra 2 is the gap above the tabs, which TabRect takes off again.
    if (m_tabHeight > 0)
        return m_tabHeight + 2;
    return Canvas()->TextHeight("0") + 8;
}

// Adds up widths from x = 2 until it reaches the tab. With a fixed width of 50, tab 2 spans 102 to
// 152. An index out of range gives an empty rectangle.
TRect TPageControl::TabRect(int tabIndex) const
{
    auto tabs = VisibleTabs();
    if (tabIndex < 0 || tabIndex >= static_cast<int>(tabs.size()))
        return {};
    int x = 2;
    int h = TabStripHeight() - 2;
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
        int w = m_tabWidth;
        if (w == 0) {
            Canvas()->Font()->Assign(Font());
            TRect m = Rect(0, 0, 0, 0);
            // DT_CALCRECT only measures: it grows m to the text and draws nothing, so the canvas
            // must have the control's font by then.
            Canvas()->DrawText(tabs[static_cast<std::size_t>(i)]->Caption(), m, DT_SINGLELINE | DT_CALCRECT);
            w = m.Width() + 12;
            if (m_images && tabs[static_cast<std::size_t>(i)]->ImageIndex() >= 0)
                w += m_images->Width() + 4;
        }
        if (i == tabIndex)
            return Rect(x, 2, x + w, 2 + h);
        x += w;
    }
    return {};
}

// Returns a tab index, not a page index, or -1 beside the tabs. PageForTab turns it into a page.
int TPageControl::IndexOfTabAt(int x, int y) const
{
    int n = static_cast<int>(VisibleTabs().size());
    for (int i = 0; i < n; ++i)
        if (TabRect(i).Contains({x, y}))
            return i;
    return -1;
}

TRect TPageControl::DisplayRect() const
{
    TRect r = ClientRect();
    r.Top += VisibleTabs().empty() ? 0 : TabStripHeight();
    // With a client area of 289 by 193 and a strip of 22, the page area runs from (4, 24) to (285,
    // 189): 4 pixels in on each side, less 2 at the top.
    InflateRect(r, -4, -4);
    r.Top -= 2;
    return r;
}

void TPageControl::AlignControls(TControl*, TRect& rect)
{
    // Every page gets the same bounds, hidden ones included, whatever alignment the sheets have
    // themselves.
    rect = DisplayRect();
    for (TTabSheet* p : m_pages)
        p->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
}

void TPageControl::DrawTab(int tabIndex, const TRect& rect, bool active)
{
    // A handler takes over the whole tab, image and caption included. Without one, the standard
    // drawing is used even when OwnerDraw is set.
    if (m_ownerDraw && OnDrawTab) {
        OnDrawTab(this, tabIndex, rect, active);
        return;
    }
    TCanvas* c = Canvas();
    TRect r = rect;
    // The active tab grows by 2 pixels on each side and so overlaps its neighbours and the frame
    // below.
    if (active)
        InflateRect(r, 2, 2);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(Rect(r.Left, r.Top, r.Right, r.Bottom));
    c->Pen()->SetColor(clBtnHighlight);
    c->Polyline({{r.Left, r.Bottom}, {r.Left, r.Top + 2}, {r.Left + 2, r.Top}, {r.Right - 2, r.Top}});
    c->Pen()->SetColor(clBtnShadow);
    c->Polyline({{r.Right - 2, r.Top + 1}, {r.Right - 2, r.Bottom}});
    c->Pen()->SetColor(cl3DDkShadow);
    c->Polyline({{r.Right - 1, r.Top + 2}, {r.Right - 1, r.Bottom}});
    TTabSheet* page = PageForTab(tabIndex);
    if (!page)
        return;
    TRect text = r;
    if (m_images && page->ImageIndex() >= 0) {
        m_images->Draw(c, r.Left + 6, (r.Top + r.Bottom - m_images->Height()) / 2, page->ImageIndex(), Enabled());
        text.Left += m_images->Width() + 4;
    }
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(Font());
    if (!Enabled())
        c->Font()->SetColor(clGrayText);
    c->DrawText(page->Caption(), text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

void TPageControl::Paint()
{
    TCanvas* c = Canvas();
    // The page frame below the tabs.
    TRect frame = ClientRect();
    if (!VisibleTabs().empty())
        frame.Top += TabStripHeight();
    Frame3D(c, frame, clBtnHighlight, cl3DDkShadow, 1);
    Frame3D(c, frame, Color(), clBtnShadow, 1);
    int active = TabIndex();
    int n = static_cast<int>(VisibleTabs().size());
    // The active tab is left for last, or its neighbours would paint over the parts where it
    // overlaps them.
    for (int i = 0; i < n; ++i)
        if (i != active)
            DrawTab(i, TabRect(i), false);
    if (active >= 0)
        DrawTab(active, TabRect(active), true);
    if (Focused() && active >= 0) {
        TRect f = TabRect(active);
        InflateRect(f, -3, -3);
        c->DrawFocusRect(f);
    }
}

unsigned TPageControl::DialogCode()
{
    // Asks the system to send the arrow keys here instead of using them to move the focus between
    // controls.
    return DLGC_WANTARROWS;
}

void TPageControl::KeyDown(WORD& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    // Left and Up go to the previous tab, Right and Down to the next, as the
    // platform's tab control does: none of them is lost on the focused tabs.
    if (key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN)
        return;
    bool forward = key == VK_RIGHT || key == VK_DOWN;
    // The key counts as used even at the first or last tab, where nothing changes.
    key = 0;
    // The arrows stop at the first and the last tab.
    auto tabs = VisibleTabs();
    int now = TabIndex();
    // With no active tab, now is -1: Right then gives 0 and picks the first tab, while Left gives
    // -2 and does nothing.
    int at = now + (forward ? 1 : -1);
    if (at >= 0 && at < static_cast<int>(tabs.size()))
        ChangeActivePage(tabs[static_cast<std::size_t>(at)]);
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        int tab = IndexOfTabAt(x, y);
        // The page changes before the inherited call, so code run from there already finds the new
        // page.
        if (tab >= 0)
            ChangeActivePage(PageForTab(tab));
    }
    inherited::MouseDown(button, shift, x, y);
}

void TPageControl::WndProc(TMessage& m)
{
    if (m.Msg == CM_DIALOGKEY) {
        TWMKey key(m);
        // Ctrl+Tab goes forward and Ctrl+Shift+Tab back, provided the focus is somewhere in this
        // control. Result 1 marks the key as handled, and the inherited handler is skipped.
        if (key.CharCode() == VK_TAB && key.Shift().Contains(ssCtrl) && !key.Shift().Contains(ssAlt) && ContainsFocus()) {
            SelectNextPage(!key.Shift().Contains(ssShift));
            key.SetResult(1);
            return;
        }
    }
    inherited::WndProc(m);
}

void TPageControl::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TPageControl>()
        .Class("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage)
        .Integer("ActivePageIndex", &TPageControl::ActivePageIndex, &TPageControl::SetActivePageIndex)
        .Integer("PageCount", &TPageControl::PageCount)
        .Integer("TabIndex", &TPageControl::TabIndex, &TPageControl::SetTabIndex)
        .Integer("TabHeight", &TPageControl::TabHeight, &TPageControl::SetTabHeight).Default(0)
        .Integer("TabWidth", &TPageControl::TabWidth, &TPageControl::SetTabWidth).Default(0)
        .Boolean("OwnerDraw", &TPageControl::OwnerDraw, &TPageControl::SetOwnerDraw).Default(0)
        .Class("Images", &TPageControl::Images, &TPageControl::SetImages)
        .Event("OnChange", &TPageControl::OnChange)
        .Event("OnChanging", &TPageControl::OnChanging)
        .Event("OnDrawTab", &TPageControl::OnDrawTab);
}
