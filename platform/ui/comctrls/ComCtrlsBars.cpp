/*
 * Implements a status bar with a collection of panels, a tool bar with its buttons, and a progress
 * bar, all painted by their own code on a canvas. A panel reports a change to its collection,
 * which repaints the whole status bar. A tool button enters or leaves its bar's list when its
 * parent changes, and ArrangeButtons alone turns that list into positions, so setters that affect
 * layout end in it. Buttons look their bar up through the parent each time instead of storing it.
 * The progress bar keeps its position between its limits in the setters, so painting only scales
 * it.
 */
#include "platform/ui/comctrls/ComCtrls.h"

#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/ImgList.h"
#include "platform/ui/core/Menus.h"

#include <algorithm>

// The table is built on the first call and the same pointer is returned from then on, so callers
// may keep it.
const TTypeInfo* TypeInfoTToolButtonStyle()
{
    static const TTypeInfo* t = MakeEnumTypeInfo("TToolButtonStyle",
        {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"});
    return t;
}

const TTypeInfo* TypeInfoTStatusPanelStyle()
{
    static const TTypeInfo* t = MakeEnumTypeInfo("TStatusPanelStyle", {"psText", "psOwnerDraw"});
    return t;
}

namespace {

const TTypeInfo* TypeInfoTStatusPanelBevel()
{
    static const TTypeInfo* t = MakeEnumTypeInfo("TStatusPanelBevel", {"pbNone", "pbLowered", "pbRaised"});
    return t;
}

} // namespace

// ---------------------------------------------------------------------------
// TStatusPanel

void TStatusPanel::Create(TCollection* collection)
{
    inherited::Create(collection);
}

// Fields are copied directly instead of through the setters, so five changes cause one
// notification. A source of another type, or a null one, fails the cast and is left to the
// inherited method.
void TStatusPanel::Assign(TPersistent* source)
{
    if (auto* p = dynamic_cast<TStatusPanel*>(source)) {
        m_text = p->m_text;
        m_width = p->m_width;
        m_alignment = p->m_alignment;
        m_style = p->m_style;
        m_bevel = p->m_bevel;
        Changed(false);
        return;
    }
    inherited::Assign(source);
}

void TStatusPanel::SetText(const AnsiString& text)
{
    if (text != m_text) {
        m_text = text;
        Changed(false);
    }
}

void TStatusPanel::SetWidth(int width)
{
    if (width != m_width) {
        m_width = width;
        // Passes true where the other setters pass false, because a new width also moves every
        // panel to the right of this one.
        Changed(true);
    }
}

void TStatusPanel::SetAlignment(TAlignment alignment)
{
    if (alignment != m_alignment) {
        m_alignment = alignment;
        Changed(false);
    }
}

void TStatusPanel::SetStyle(TStatusPanelStyle style)
{
    if (style != m_style) {
        m_style = style;
        Changed(false);
    }
}

void TStatusPanel::SetBevel(TStatusPanelBevel bevel)
{
    if (bevel != m_bevel) {
        m_bevel = bevel;
        Changed(false);
    }
}

// A panel without text falls back to the inherited name, so it still has something to show in a
// list.
AnsiString TStatusPanel::DisplayName() const
{
    return m_text.IsEmpty() ? inherited::DisplayName() : m_text;
}

void TStatusPanel::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TStatusPanel>()
        .String("Text", &TStatusPanel::Text, &TStatusPanel::SetText)
        .Integer("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth).Default(50)
        .Enum("Alignment", TypeInfoTAlignment(), &TStatusPanel::Alignment, &TStatusPanel::SetAlignment).Default(taLeftJustify)
        .Enum("Style", TypeInfoTStatusPanelStyle(), &TStatusPanel::Style, &TStatusPanel::SetStyle).Default(psText)
        .Enum("Bevel", TypeInfoTStatusPanelBevel(), &TStatusPanel::Bevel, &TStatusPanel::SetBevel).Default(pbLowered);
}

// TStatusPanels

void TStatusPanels::Create(TStatusBar* statusBar)
{
    // The collection makes items of class TStatusPanel and has the bar as its owner. The bar
    // pointer is stored only after the inherited call, so code run by that call can't rely on it
    // yet.
    inherited::Create(TStatusPanel::StaticClass(), statusBar);
    m_statusBar = statusBar;
}

// The item is ignored: one panel's width shifts its neighbours, so the whole bar is repainted
// whichever panel changed.
void TStatusPanels::Update(TCollectionItem*)
{
    if (m_statusBar)
        m_statusBar->Invalidate();
}

// TStatusBar

void TStatusBar::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_panels = New<TStatusPanels>(this);
    SetColor(clBtnFace);
    SetParentColor(false);
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

void TStatusBar::Destroy()
{
    // The bar owns the panels, and they point back to it, so they are freed while the bar is still
    // intact.
    FreeAndNil(m_panels);
    inherited::Destroy();
}

void TStatusBar::SetSimplePanel(bool value)
{
    if (value != m_simplePanel) {
        m_simplePanel = value;
        Invalidate();
    }
}

void TStatusBar::SetSimpleText(const AnsiString& text)
{
    if (text != m_simpleText) {
        m_simpleText = text;
        Invalidate();
    }
}

void TStatusBar::SetSizeGrip(bool value)
{
    m_sizeGrip = value;
    Invalidate();
}

// Panels are laid out from the left with a gap of 2 pixels. In a bar 200 wide, two panels of width
// 50 give 0 to 50 and 52 to 200, the second stretched to the end. If the widths add up to more
// than the bar, the last panel keeps its own width and runs past the edge. An index that matches
// no panel gives a default rectangle.
TRect TStatusBar::PanelRect(int index) const
{
    int x = 0;
    int n = m_panels->Count();
    for (int i = 0; i < n; ++i) {
        int w = m_panels->Items(i)->Width();
        // The last panel reaches the end of the bar.
        int right = i == n - 1 ? std::max(x + w, ClientWidth()) : x + w;
        if (i == index)
            return Rect(x, 2, right, ClientHeight());
        x += w + 2;
    }
    return {};
}

// Without a handler an owner-drawn panel shows just its bevel, since Paint skips the text for that
// style.
void TStatusBar::DrawPanel(TStatusPanel* panel, const TRect& rect)
{
    if (OnDrawPanel)
        OnDrawPanel(this, panel, rect);
}

void TStatusBar::Paint()
{
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    // The rectangle is taken by value and returned after framing, so the caller gets the area left
    // inside the bevel. With pbNone nothing is drawn and the rectangle comes back unchanged.
    auto bevelled = [c](TRect r, TStatusPanelBevel bevel) {
        if (bevel == pbLowered)
            Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
        else if (bevel == pbRaised)
            Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
        return r;
    };
    // Simple mode replaces the panels altogether: one lowered field over the full width, with the
    // collection left untouched for when the mode is turned off.
    if (m_simplePanel) {
        TRect r = bevelled(Rect(0, 2, ClientWidth(), ClientHeight()), pbLowered);
        r.Left += 2;
        c->Brush()->SetStyle(bsClear);
        c->DrawText(m_simpleText, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        return;
    }
    for (int i = 0; i < m_panels->Count(); ++i) {
        TStatusPanel* p = m_panels->Items(i);
        TRect r = bevelled(PanelRect(i), p->Bevel());
        if (p->Style() == psOwnerDraw) {
            DrawPanel(p, r);
            continue;
        }
        InflateRect(r, -2, 0);
        c->Brush()->SetStyle(bsClear);
        // The font is set again for each text panel because an OnDrawPanel handler of an earlier
        // panel may have changed it on the shared canvas.
        c->Font()->Assign(Font());
        c->DrawText(p->Text(), r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | AlignmentFormat(p->Alignment()));
    }
}

void TStatusBar::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TStatusBar>()
        .Class("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels)
        .Boolean("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel).Default(0)
        .String("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText)
        .Boolean("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip).Default(1)
        .Event("OnDrawPanel", &TStatusBar::OnDrawPanel);
}

// ---------------------------------------------------------------------------
// TToolButton

void TToolButton::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetBounds(0, 0, 23, 22);
    SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
}

// Gives null when there is no parent or the parent is some other control, so every caller has to
// test the result.
TToolBar* TToolButton::ToolBar() const
{
    return Parent() && Parent()->InheritsFrom(TToolBar::StaticClass()) ? static_cast<TToolBar*>(Parent()) : nullptr;
}

// The order matters, as ToolBar() reads the current parent: the old bar must be told before the
// inherited call replaces the parent, and the new one after it. Setting the same bar again removes
// nothing, and InsertButton doesn't add a duplicate.
void TToolButton::SetParent(TWinControl* parent)
{
    if (TToolBar* old = ToolBar(); old && parent != old)
        old->RemoveButton(this);
    inherited::SetParent(parent);
    if (TToolBar* bar = ToolBar())
        bar->InsertButton(this);
}

// Position in the bar's own button list, hidden buttons included, or -1 when the button has no bar
// or isn't in its list. The search is linear.
int TToolButton::Index() const
{
    TToolBar* bar = ToolBar();
    if (!bar)
        return -1;
    auto it = std::find(bar->m_buttons.begin(), bar->m_buttons.end(), this);
    return it == bar->m_buttons.end() ? -1 : static_cast<int>(it - bar->m_buttons.begin());
}

void TToolButton::SetStyle(TToolButtonStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    // The width must be set before ArrangeButtons runs, because the layout keeps a separator's own
    // width but overwrites the width of other buttons.
    if (style == tbsSeparator || style == tbsDivider)
        SetWidth(8);
    if (TToolBar* bar = ToolBar())
        bar->ArrangeButtons();
    Invalidate();
}

// Groups aren't stored; they follow from the order of the buttons at the moment of the call. With
// grouped check buttons at 0 and 1, a separator at 2 and another grouped check button at 3, asking
// button 1 walks back to 0 and collects 0 and 1. A button that isn't a grouped check button on a
// bar is returned as a group of its own.
std::vector<TToolButton*> TToolButton::Group() const
{
    std::vector<TToolButton*> group;
    TToolBar* bar = ToolBar();
    if (!bar || !m_grouped || m_style != tbsCheck) {
        group.push_back(const_cast<TToolButton*>(this));
        return group;
    }
    // Neighbouring grouped check buttons, up to a separator or another kind.
    int at = Index();
    int first = at;
    auto inGroup = [bar](int i) {
        TToolButton* b = bar->Buttons(i);
        return b->m_grouped && b->m_style == tbsCheck;
    };
    while (first > 0 && inGroup(first - 1))
        --first;
    for (int i = first; i < bar->ButtonCount() && inGroup(i); ++i)
        group.push_back(bar->Buttons(i));
    return group;
}

// Keeps at most one button of a group down when one is pressed. A request to release the last one
// is silently ignored unless m_allowAllUp is set, so callers should read the state back instead of
// assuming it changed.
void TToolButton::SetDown(bool value)
{
    if (value == m_down)
        return;
    if (!value && m_grouped && m_style == tbsCheck && !m_allowAllUp) {
        // The group always keeps one button down.
        bool another = false;
        for (TToolButton* b : Group())
            another |= b != this && b->m_down;
        if (!another)
            return;
    }
    m_down = value;
    if (value && m_grouped)
        for (TToolButton* b : Group())
            if (b != this && b->m_down) {
                // The field is written directly, so the others are released without going through
                // the keep-one-down test or recursing into this method.
                b->m_down = false;
                b->Invalidate();
            }
    Invalidate();
}

void TToolButton::SetGrouped(bool value)
{
    m_grouped = value;
}

void TToolButton::SetImageIndex(int index)
{
    if (index != m_imageIndex) {
        m_imageIndex = index;
        Invalidate();
    }
}

void TToolButton::SetIndeterminate(bool value)
{
    m_indeterminate = value;
    Invalidate();
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu)
{
    SetWatched(this, m_dropdownMenu, menu);
}

void TToolButton::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // Drops the pointer when the menu is removed, otherwise CheckMenuDropdown would use a
    // destroyed object.
    if (operation == opRemove && component == m_dropdownMenu)
        m_dropdownMenu = nullptr;
}

void TToolButton::Click()
{
    if (m_style == tbsSeparator || m_style == tbsDivider)
        return;
    // A grouped button that may not be released always asks for true, so clicking it while down
    // changes nothing; other check buttons toggle. The state changes before the inherited call, so
    // code that call runs sees the new value.
    if (m_style == tbsCheck)
        SetDown(m_grouped && !m_allowAllUp ? true : !m_down);
    inherited::Click();
}

bool TToolButton::CheckMenuDropdown()
{
    if (!m_dropdownMenu)
        return false;
    // The menu opens at the button's lower left corner, in screen coordinates.
    TPoint at = ClientToScreen({0, Height()});
    m_dropdownMenu->SetPopupComponent(this);
    m_dropdownMenu->Popup(at.X, at.Y);
    return true;
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && m_style != tbsSeparator && m_style != tbsDivider) {
        m_pressed = true;
        Invalidate();
        // A plain button with a menu opens it from anywhere on its face, while a check button's
        // own click is kept.
        if (InArrow(x) || (m_style == tbsButton && m_dropdownMenu)) {
            // The arrow opens the menu instead of pressing the button.
            m_pressed = false;
            // Clearing csClicked keeps the later mouse release from counting as a click. This has
            // to happen before the menu opens.
            SetControlState(ControlState() - TControlState{csClicked});
            Invalidate();
            inherited::MouseDown(button, shift, x, y);
            CheckMenuDropdown();
            return;
        }
    }
    inherited::MouseDown(button, shift, x, y);
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    m_pressed = false;
    Invalidate();
    inherited::MouseUp(button, shift, x, y);
}

void TToolButton::WndProc(TMessage& m)
{
    // Caption and visibility both feed the layout: captions set the common width and hidden
    // buttons take no room. ArrangeButtons also repaints the bar, which covers the enabled state.
    if (m.Msg == CM_ENABLEDCHANGED || m.Msg == CM_TEXTCHANGED || m.Msg == CM_VISIBLECHANGED)
        if (TToolBar* bar = ToolBar())
            bar->ArrangeButtons();
    inherited::WndProc(m);
}

void TToolButton::Paint()
{
    TCanvas* c = Canvas();
    TToolBar* bar = ToolBar();
    TRect r = ClientRect();
    if (m_style == tbsSeparator || m_style == tbsDivider) {
        // A divider always draws its line, a plain separator only on a flat bar; elsewhere it is
        // just a gap. At width 8 the dark line is at x 3 and the light one at x 4.
        if (m_style == tbsDivider || (bar && bar->Flat())) {
            int x = r.Width() / 2 - 1;
            c->Pen()->SetColor(clBtnShadow);
            c->MoveTo(x, r.Top + 1);
            c->LineTo(x, r.Bottom - 1);
            c->Pen()->SetColor(clBtnHighlight);
            c->MoveTo(x + 1, r.Top + 1);
            c->LineTo(x + 1, r.Bottom - 1);
        }
        return;
    }
    bool sunken = m_pressed || m_down;
    if (m_down && !m_pressed) {
        c->Brush()->SetColor(clBtnHighlight);
        c->FillRect(r);
    }
    // A flat bar's button shows its frame only while the mouse is over it.
    if (sunken)
        Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
    else if (!bar || !bar->Flat() || (MouseInClient() && Enabled()))
        Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
    else
        InflateRect(r, -1, -1);
    int offset = sunken ? 1 : 0;
    TRect face = r;
    if (m_style == tbsDropDown) {
        // The arrow's strip is cut off the face first, so picture and caption are centred in what
        // remains.
        face.Right -= DropDownWidth;
        int ax = face.Right + DropDownWidth / 2 - 2 + offset;
        int ay = (r.Top + r.Bottom) / 2 - 1 + offset;
        c->Pen()->SetColor(Enabled() ? clBtnText : clGrayText);
        c->Brush()->SetColor(Enabled() ? clBtnText : clGrayText);
        c->Polygon({{ax, ay}, {ax + 4, ay}, {ax + 2, ay + 2}});
    }
    TCustomImageList* images = bar ? bar->Images() : nullptr;
    bool showCaption = bar && bar->ShowCaptions() && !Caption().IsEmpty();
    // Zero when no caption is shown, which lets the picture be centred over the full height below.
    int textHeight = showCaption ? c->TextHeight("0") : 0;
    if (images && m_imageIndex >= 0) {
        // A list of images implies a bar, so bar needs no test here. On a 23 by 22 button the face
        // runs from 1 to 22 and 1 to 21, so a 16 by 16 picture lands at 3, 3, or at 4, 4 when
        // sunken.
        TCustomImageList* use = !Enabled() && bar->DisabledImages() ? bar->DisabledImages() : images;
        int x = (face.Left + face.Right - use->Width()) / 2 + offset;
        int y = (face.Top + face.Bottom - use->Height() - textHeight) / 2 + offset;
        // The last argument is false only for a disabled button drawn from the ordinary list;
        // pictures from the disabled list are drawn as they are.
        use->Draw(c, x, y, m_imageIndex, Enabled() || use != images);
    }
    if (showCaption) {
        // Under the image; a button without one shows its caption in the
        // middle of its face.
        TRect tr = face;
        unsigned flags = DT_SINGLELINE | DT_CENTER;
        if (images && m_imageIndex >= 0)
            tr.Top = tr.Bottom - textHeight - 2;
        else
            flags |= DT_VCENTER;
        OffsetRect(tr, offset, offset);
        c->Brush()->SetStyle(bsClear);
        c->Font()->Assign(bar->Font());
        if (!Enabled())
            c->Font()->SetColor(clGrayText);
        c->DrawText(Caption(), tr, flags);
    }
}

void TToolButton::DeclareProperties(TPropertyRegistrar& r)
{
    // Down is written through SetDown, so the group rules hold for values set by property as well,
    // judged by the style, grouping and neighbours at that moment.
    r.For<TToolButton>()
        .Enum("Style", TypeInfoTToolButtonStyle(), &TToolButton::Style, &TToolButton::SetStyle).Default(tbsButton)
        .Boolean("Down", &TToolButton::Down, &TToolButton::SetDown).Default(0)
        .Boolean("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped).Default(0)
        .Boolean("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp).Default(0)
        .Integer("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex).Default(-1)
        .Boolean("Indeterminate", &TToolButton::Indeterminate, &TToolButton::SetIndeterminate).Default(0)
        .Class("DropdownMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu);
}

// TToolBar

void TToolBar::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    SetColor(clBtnFace);
    SetParentColor(false);
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

void TToolBar::Destroy()
{
    // Emptied before the inherited teardown, so a button that leaves during it finds nothing to
    // erase and no pointer to a freed button remains.
    m_buttons.clear();
    inherited::Destroy();
}

TToolButton* TToolBar::Buttons(int index) const
{
    if (index < 0 || index >= ButtonCount())
        throw EListError(Format(SListIndexError, {index}));
    return m_buttons[static_cast<std::size_t>(index)];
}

void TToolBar::InsertButton(TToolButton* button)
{
    // SetParent may announce a button that is already listed, so duplicates are filtered, but the
    // layout is redone either way.
    if (std::find(m_buttons.begin(), m_buttons.end(), button) == m_buttons.end())
        m_buttons.push_back(button);
    ArrangeButtons();
}

void TToolBar::RemoveButton(TToolButton* button)
{
    m_buttons.erase(std::remove(m_buttons.begin(), m_buttons.end(), button), m_buttons.end());
    ArrangeButtons();
}

void TToolBar::SetButtonWidth(int width)
{
    m_buttonWidth = width;
    ArrangeButtons();
}

void TToolBar::SetButtonHeight(int height)
{
    m_buttonHeight = height;
    ArrangeButtons();
}

void TToolBar::SetImages(TCustomImageList* images)
{
    SetWatched(this, m_images, images);
    // Repainting is enough: button sizes come from the width, height and captions, never from the
    // picture size.
    Invalidate();
}

void TToolBar::SetDisabledImages(TCustomImageList* images)
{
    SetWatched(this, m_disabledImages, images);
    Invalidate();
}

void TToolBar::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation != opRemove)
        return;
    // Tested separately, without else, because one list may serve as both and then both pointers
    // must be cleared.
    if (component == m_images)
        m_images = nullptr;
    if (component == m_disabledImages)
        m_disabledImages = nullptr;
}

void TToolBar::SetShowCaptions(bool value)
{
    m_showCaptions = value;
    ArrangeButtons();
}

void TToolBar::SetFlat(bool value)
{
    m_flat = value;
    Invalidate();
}

void TToolBar::SetIndent(int indent)
{
    m_indent = indent;
    ArrangeButtons();
}

void TToolBar::SetWrapable(bool value)
{
    m_wrapable = value;
    ArrangeButtons();
}

void TToolBar::SetAutoSize(bool value)
{
    m_autoSize = value;
    ArrangeButtons();
}

namespace {

bool IsSeparator(const TToolButton* b)
{
    return b->Style() == tbsSeparator || b->Style() == tbsDivider;
}

} // namespace

// Places the visible buttons from left to right in list order, wrapping if allowed. With a client
// width of 100, no indent and buttons of 23 by 22, four fit (the last ends at 92); the fifth would
// reach 115, so it goes to x 0, y 24. AutoSize then gives a height of 24 + 22 + 2 = 48.
void TToolBar::ArrangeButtons()
{
    // Moving buttons or changing the height can lead back here through AlignControls, so the flag
    // stops a nested pass. A bar being destroyed is left alone.
    if (m_arranging || ComponentState().Contains(csDestroying))
        return;
    m_arranging = true;
    int height = m_buttonHeight;
    int width = m_buttonWidth;
    if (m_showCaptions) {
        // Every button as wide as the widest caption needs, measured as a
        // picture of the bar draws it (with the font's real metrics where a
        // display draws it); an accelerator's '&' takes no room.
        TOwned<TBitmap> probe = MeasuringBitmap();
        probe->Canvas()->Font()->Assign(Font());
        for (TToolButton* b : m_buttons)
            if (!IsSeparator(b)) {
                TRect r = Rect(0, 0, 0, 0);
                probe->Canvas()->DrawText(b->Caption(), r, DT_SINGLELINE | DT_CALCRECT);
                // The configured width is a minimum. With ButtonWidth 23 and captions 30 and 52
                // pixels wide, every button becomes 60, that is 52 plus 8 for margins. Hidden
                // buttons are measured too.
                width = std::max(width, r.Width() + 8);
            }
    }
    const int top = 2; // below the etched line
    int x = m_indent;
    int y = top;
    bool rowStarted = false;
    for (TToolButton* b : m_buttons) {
        if (!b->Visible())
            continue;
        int w = IsSeparator(b) ? b->Width() : width + (b->Style() == tbsDropDown ? 12 : 0);
        // rowStarted stops the first button from wrapping: one wider than the bar would otherwise
        // leave an empty row above it.
        if (m_wrapable && rowStarted && x + w > ClientWidth()) {
            x = m_indent;
            y += height;
        }
        b->SetBounds(x, y, w, height);
        x += w;
        rowStarted = true;
    }
    if (m_autoSize)
        SetHeight(y + height + top);
    m_arranging = false;
    Invalidate();
}

// The first match in list order wins, even if that button is disabled; WndProc then passes the
// message on instead of clicking.
TToolButton* TToolBar::FindButtonFromAccel(WORD accel) const
{
    for (TToolButton* b : m_buttons)
        if (b->Visible() && !IsSeparator(b) && IsAccel(accel, b->Caption().c_str()))
            return b;
    return nullptr;
}

void TToolBar::WndProc(TMessage& m)
{
    // Accelerators work only while captions are shown, since otherwise the user can't see the
    // letters. A click sets the result to 1 and skips the inherited handling, so nothing else
    // reacts to the key.
    if (m.Msg == CM_DIALOGCHAR && m_showCaptions && Enabled() && Showing())
        if (TToolButton* b = FindButtonFromAccel(static_cast<WORD>(m.WParam)); b && b->Enabled()) {
            b->Click();
            m.Result = 1;
            return;
        }
    inherited::WndProc(m);
}

void TToolBar::AlignControls(TControl* control, TRect& rect)
{
    inherited::AlignControls(control, rect);
    // Runs after the inherited alignment so that the positions set here are the final ones, and so
    // that a new bar width wraps the rows anew.
    ArrangeButtons();
}

void TToolBar::Paint()
{
    // A thin etched line along the top separates the bar from a menu.
    TCanvas* c = Canvas();
    // The two lines fill rows 0 and 1, which is why ArrangeButtons starts at 2; change both
    // together.
    c->Pen()->SetColor(clBtnShadow);
    c->MoveTo(0, 0);
    c->LineTo(Width(), 0);
    c->Pen()->SetColor(clBtnHighlight);
    c->MoveTo(0, 1);
    c->LineTo(Width(), 1);
}

void TToolBar::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TToolBar>()
        .Integer("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth).Default(23)
        .Integer("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight).Default(22)
        .Class("Images", &TToolBar::Images, &TToolBar::SetImages)
        .Class("DisabledImages", &TToolBar::DisabledImages, &TToolBar::SetDisabledImages)
        .Boolean("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions).Default(0)
        .Boolean("Flat", &TToolBar::Flat, &TToolBar::SetFlat).Default(0)
        .Integer("Indent", &TToolBar::Indent, &TToolBar::SetIndent).Default(0)
        .Boolean("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable).Default(1)
        .Boolean("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize).Default(0);
}

// ---------------------------------------------------------------------------
// TProgressBar

void TProgressBar::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetBounds(0, 0, 150, 16);
}

// A minimum above the maximum pushes the maximum up, as SetMax pulls the minimum down. This keeps
// the limits in order, which std::clamp in SetPosition requires.
void TProgressBar::SetMin(int value)
{
    m_min = value;
    if (m_max < m_min)
        m_max = m_min;
    SetPosition(m_position);
    // Needed even if the position stays the same, because the filled share depends on the limits
    // too.
    Invalidate();
}

void TProgressBar::SetMax(int value)
{
    m_max = value;
    if (m_min > m_max)
        m_min = m_max;
    SetPosition(m_position);
    Invalidate();
}

void TProgressBar::SetPosition(int value)
{
    value = std::clamp(value, m_min, m_max);
    if (value != m_position) {
        m_position = value;
        Invalidate();
    }
}

// Going past the maximum wraps around by the excess: with limits 0 and 100, 95 plus 10 gives 5.
// Landing exactly on 100 stays there. A negative step doesn't wrap; SetPosition stops it at the
// minimum.
void TProgressBar::StepBy(int delta)
{
    int next = m_position + delta;
    if (next > m_max)
        next = m_min + (next - m_max);
    SetPosition(next);
}

void TProgressBar::StepIt()
{
    StepBy(m_step);
}

void TProgressBar::SetSmooth(bool value)
{
    m_smooth = value;
    Invalidate();
}

void TProgressBar::SetOrientation(TProgressBarOrientation value)
{
    m_orientation = value;
    Invalidate();
}

void TProgressBar::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
    // An empty range ends here, which also keeps the division below from having a zero divisor.
    if (m_max <= m_min || m_position <= m_min)
        return;
    bool horizontal = m_orientation == pbHorizontal;
    int extent = horizontal ? r.Width() : r.Height();
    // MulDiv uses a wide intermediate product, so large ranges don't overflow. A bar 150 wide has
    // 148 pixels inside its frame; position 50 of 100 fills 74.
    int filled = MulDiv(extent, m_position - m_min, m_max - m_min);
    c->Brush()->SetColor(clHighlight);
    if (m_smooth) {
        c->FillRect(horizontal ? Rect(r.Left, r.Top, r.Left + filled, r.Bottom)
                               : Rect(r.Left, r.Bottom - filled, r.Right, r.Bottom));
        return;
    }
    // Blocks with a gap between them, as the classic bar draws.
    int block = std::max(2, (horizontal ? r.Height() : r.Width()) * 2 / 3);
    for (int at = 0; at < filled; at += block + 2) {
        int len = std::min(block, filled - at);
        c->FillRect(horizontal ? Rect(r.Left + at, r.Top + 1, r.Left + at + len, r.Bottom - 1)
                               : Rect(r.Left + 1, r.Bottom - at - len, r.Right - 1, r.Bottom - at));
    }
}

void TProgressBar::DeclareProperties(TPropertyRegistrar& r)
{
    // Position is clamped to the limits in force when it is written: with a maximum of 100,
    // writing 150 stores 100, and raising the maximum later doesn't bring 150 back.
    r.For<TProgressBar>()
        .Integer("Min", &TProgressBar::Min, &TProgressBar::SetMin).Default(0)
        .Integer("Max", &TProgressBar::Max, &TProgressBar::SetMax).Default(100)
        .Integer("Position", &TProgressBar::Position, &TProgressBar::SetPosition).Default(0)
        .Integer("Step", &TProgressBar::Step, &TProgressBar::SetStep).Default(10)
        .Boolean("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth).Default(0);
}
