/*
 * Turns trees of menu items into shortcut handling, painted rows and modal pop-up windows. The
 * root item made by a TMenu points back to its menu, and items climb to it for images, owner
 * drawing and automatic hotkeys. A key goes through IsShortCut, which clicks the parents on the
 * way and then the item. An opened menu goes through TrackMenu, which runs a TPopupMenuWindow
 * modally and returns the chosen item for the caller to click. Handlers may free or change items,
 * so IsShortCut, OpenBarItem and Popup check that the item is still alive before that final click.
 */
#include "platform/ui/core/Menus.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/core/ControlTypes.h"
#include "platform/ui/core/ImgList.h"
#include "platform/ui/core/Forms.h"

#include <algorithm>
#include <cctype>

const TTypeInfo* TypeInfoTMenuAutoFlag()
{
    static const TTypeInfo* t = MakeEnumTypeInfo("TMenuAutoFlag", {"maAutomatic", "maManual", "maParent"});
    return t;
}

// ---------------------------------------------------------------------------
// Shortcut texts

namespace {

struct KeyName {
    WORD Key;
    const char* Name;
};

// Read in both directions: KeyText looks a name up by key, and TextToShortCut finds the key by
// trying the names KeyText gives.
const KeyName KeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"}, {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"}, {VK_HOME, "Home"}, {VK_LEFT, "Left"},
    {VK_UP, "Up"}, {VK_RIGHT, "Right"}, {VK_DOWN, "Down"}, {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

// Letters and digits are their own key codes, and the function keys follow one another, so VK_F1 +
// 4 gives "F5". A key without a name gives an empty text, which both callers take as no usable
// key.
AnsiString KeyText(WORD key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return AnsiString(static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F12)
        return "F" + AnsiString(std::to_string(key - VK_F1 + 1));
    for (const KeyName& k : KeyNames)
        if (k.Key == key)
            return k.Name;
    return {};
}

// The modifier prefixes in the order menus show them.
const std::pair<const char*, TShortCut> Modifiers[] = {{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}};

} // namespace

// The low byte is the key and the bits above it are the modifiers. A key without a name gives an
// empty text even when modifiers are set, so menus show nothing for it.
AnsiString ShortCutToText(TShortCut shortCut)
{
    AnsiString key = KeyText(static_cast<WORD>(shortCut & 0xFF));
    if (key.IsEmpty())
        return {};
    AnsiString out;
    for (const auto& [name, bit] : Modifiers)
        if (shortCut & bit)
            out += name;
    return out + key;
}

// Strips modifier prefixes until a whole pass finds none, so they may come in any order and case,
// then tries every key code for the name left over. For "ctrl+shift+s" the first pass takes
// "ctrl+", the second "shift+", and "s" matches the key S. Unknown text gives scNone.
TShortCut TextToShortCut(const AnsiString& text)
{
    std::string s = text.str();
    TShortCut mods = 0;
    for (bool found = true; found;) {
        found = false;
        for (const auto& [name, bit] : Modifiers) {
            std::size_t n = std::char_traits<char>::length(name);
            // Something must follow the prefix: "Ctrl+" alone is not stripped, matches no key name
            // and ends as scNone.
            if (s.size() > n && SameText(AnsiString(s.substr(0, n)), name)) {
                mods |= bit;
                s = s.substr(n);
                found = true;
            }
        }
    }
    for (int key = 1; key < 0x100; ++key) {
        AnsiString name = KeyText(static_cast<WORD>(key));
        if (!name.IsEmpty() && SameText(name, AnsiString(s)))
            return static_cast<TShortCut>(mods | key);
    }
    return scNone;
}

// ---------------------------------------------------------------------------
// TMenuItem

void TMenuItem::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Registered so that code holding a pointer across an event handler can ask IsLiveComponent
    // whether the item still exists.
    RegisterLiveComponent(this);
}

void TMenuItem::Destroy()
{
    // Leave the parent first, so that its list does not keep a pointer to a freed item. The loop
    // below depends on the same step: each freed child takes itself out of m_items, which is what
    // ends the loop.
    if (m_parent)
        m_parent->Remove(this);
    // The sub-items go with their parent, whoever owns them.
    while (!m_items.empty())
        m_items.back()->Free();
    UnregisterLiveComponent(this);
    inherited::Destroy();
}

TMenuItem* TMenuItem::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EMenuError("Menu index out of range");
    return m_items[static_cast<std::size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item)
{
    Insert(Count(), item);
}

// All checks come before the first change, so a refused insert leaves both items as they were. An
// index equal to Count() appends.
void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item)
        return;
    if (item->m_parent)
        throw EMenuError("Menu inserted twice");
    if (index < 0 || index > Count())
        throw EMenuError("Menu index out of range");
    // Walks from this item up to the root. Without the check an item could be put below itself,
    // and walks up the parents, such as GetParentMenu's, would not end.
    for (const TMenuItem* p = this; p; p = p->m_parent)
        if (p == item)
            throw EMenuError("A menu item cannot hold itself");
    m_items.insert(m_items.begin() + index, item);
    item->m_parent = this;
    Changed();
}

// Takes the item out of the list without freeing it; it has no parent afterwards and can be
// inserted elsewhere. Clear, by contrast, frees the items.
void TMenuItem::Delete(int index)
{
    TMenuItem* item = Items(index);
    m_items.erase(m_items.begin() + index);
    item->m_parent = nullptr;
    Changed();
}

void TMenuItem::Remove(TMenuItem* item)
{
    int i = IndexOf(item);
    if (i < 0)
        throw EMenuError("Menu item not found");
    Delete(i);
}

void TMenuItem::Clear()
{
    // The destructor of each item removes it from m_items, so the loop must not erase anything
    // itself.
    while (!m_items.empty())
        m_items.back()->Free();
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

void TMenuItem::SetMenuIndex(int index)
{
    if (!m_parent)
        return;
    // Remove clears m_parent, so the parent is kept in a local. The index is clamped after the
    // removal: with three items the count is then 2, and an index of 5 puts this one last.
    TMenuItem* p = m_parent;
    p->Remove(this);
    p->Insert(std::clamp(index, 0, p->Count()), this);
}

TMenu* TMenuItem::GetParentMenu() const
{
    // TMenu::Create sets m_menu on the root item, so the climb has to reach the top. An item in a
    // tree without a menu gets null.
    const TMenuItem* i = this;
    while (i->m_parent)
        i = i->m_parent;
    return i->m_menu;
}

// Searches depth first in menu order. A hidden item hides everything below it. A disabled item can
// itself be the match, which IsShortCut then turns down, but its sub-items are not searched.
TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) const
{
    for (TMenuItem* item : m_items) {
        if (!item->m_visible)
            continue;
        if (item->m_shortCut == shortCut && !item->IsLine())
            return item;
        if (item->m_enabled)
            if (TMenuItem* found = item->FindShortCut(shortCut))
                return found;
    }
    return nullptr;
}

void TMenuItem::Changed()
{
}

void TMenuItem::SetCaption(const AnsiString& caption)
{
    m_caption = caption;
}

bool TMenuItem::IsAutoHotkeys() const
{
    // The nearest setting wins: the item's own, then each parent's, and at the root the menu's.
    // Items outside a menu with nothing set get no automatic hotkeys.
    for (const TMenuItem* i = this; i; i = i->m_parent) {
        if (i->m_autoHotkeys != maParent)
            return i->m_autoHotkeys == maAutomatic;
        if (i->m_menu)
            return i->m_menu->AutoHotkeys() == maAutomatic;
    }
    return false;
}

// Works out the caption to show without changing the stored one. With the siblings "Open" and
// "Options", the first becomes "&Open"; O is then taken, so the second becomes "O&ptions". The
// result depends on the order of the siblings and on their captions.
AnsiString TMenuItem::DisplayCaption() const
{
    if (IsLine() || !m_parent || !IsAutoHotkeys())
        return m_caption;
    // Has it one already? ("&&" is a literal ampersand.)
    auto accel = [](const AnsiString& s) -> int {
        // Positions count from 1. The loop stops before the last character because it reads the
        // one after the "&", so an ampersand at the very end marks nothing.
        for (int i = 1; i < s.Length(); ++i) {
            if (s[i] != '&')
                continue;
            if (s[i + 1] == '&') {
                ++i;
                continue;
            }
            return std::toupper(static_cast<unsigned char>(s[i + 1]));
        }
        return 0;
    };
    if (accel(m_caption))
        return m_caption;
    // The first letter or digit that no sibling before it took (siblings
    // with their own accelerators take theirs first).
    std::vector<int> used;
    // Accelerators written out by hand are collected from all siblings, later ones too, so an
    // automatic letter does not take one of them.
    for (TMenuItem* s : m_parent->m_items)
        if (int a = accel(s->m_caption))
            used.push_back(a);
    // Siblings before this one choose first. Asking each for its display caption repeats their
    // choice, so painting and key handling agree on the letters without storing them.
    for (TMenuItem* s : m_parent->m_items) {
        if (s == this)
            break;
        if (s->IsLine() || accel(s->m_caption))
            continue;
        AnsiString dc = s->DisplayCaption();
        if (int a = accel(dc))
            used.push_back(a);
    }
    for (int i = 1; i <= m_caption.Length(); ++i) {
        unsigned char ch = static_cast<unsigned char>(m_caption[i]);
        if (ch >= 0x80) {
            ++i; // a double-byte character cannot be an accelerator
            continue;
        }
        int up = std::toupper(ch);
        if (std::isalnum(ch) && std::find(used.begin(), used.end(), up) == used.end())
            return m_caption.SubString(1, i - 1) + "&" + m_caption.SubString(i, m_caption.Length());
    }
    // No free letter or digit is left, so the item goes without an accelerator.
    return m_caption;
}

// Clears m_checked directly on the sibling radio items with the same group index. Plain check
// items and other groups are left alone.
void TMenuItem::UncheckGroup()
{
    if (!m_parent)
        return;
    for (TMenuItem* s : m_parent->m_items)
        if (s != this && s->m_radioItem && s->m_groupIndex == m_groupIndex)
            s->m_checked = false;
}

void TMenuItem::SetChecked(bool value)
{
    if (value && m_radioItem)
        UncheckGroup();
    m_checked = value;
}

void TMenuItem::SetRadioItem(bool value)
{
    m_radioItem = value;
    // A checked item that becomes a radio item takes over its group: the others are cleared and
    // this one stays checked. SetGroupIndex does the same when such an item changes group.
    if (value && m_checked)
        UncheckGroup();
}

void TMenuItem::SetGroupIndex(int index)
{
    m_groupIndex = index;
    if (m_radioItem && m_checked)
        UncheckGroup();
}

void TMenuItem::SetEnabled(bool value)
{
    m_enabled = value;
}

void TMenuItem::SetVisible(bool value)
{
    m_visible = value;
}

void TMenuItem::SetShortCut(TShortCut shortCut)
{
    m_shortCut = shortCut;
}

void TMenuItem::SetImageIndex(int index)
{
    m_imageIndex = index;
}

// Setting one item clears the mark on its siblings, so this setter leaves at most one default
// among them. Passing false touches this item alone.
void TMenuItem::SetDefault(bool value)
{
    if (value && m_parent)
        for (TMenuItem* s : m_parent->m_items)
            s->m_default = false;
    m_default = value;
}

void TMenuItem::Click()
{
    if (!m_enabled)
        return;
    // The check changes before the handler runs, so OnClick sees the new state. A radio item stays
    // checked when clicked again; a plain item toggles.
    if (m_autoCheck)
        SetChecked(m_radioItem ? true : !m_checked);
    DoClick();
}

void TMenuItem::DoClick()
{
    // The handler may free this item, so nothing may use its members after this call.
    if (OnClick)
        OnClick(this);
}

// Measures in the menu font, which DrawItem also sets, so that the painted text fits. A separator
// is 10 by 8 whatever its font.
void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height)
{
    TMenu* menu = GetParentMenu();
    canvas->Font()->Assign(Screen->MenuFont());
    if (IsLine()) {
        width = 10;
        height = 8;
    } else {
        TRect r = Rect(0, 0, 0, 0);
        canvas->DrawText(DisplayCaption(), r, DT_SINGLELINE | DT_CALCRECT);
        // 22 pixels at the left hold the image or check mark and 8 stay free at the right;
        // DrawDefault uses the same two numbers, so change them together. A shortcut text adds its
        // width and a gap of 16.
        width = 22 + r.Width() + 8;
        AnsiString sc = ShortCutToText(m_shortCut);
        if (!sc.IsEmpty())
            width += canvas->TextWidth(sc) + 16;
        // A row is at least 19 pixels high. Images need 4 more than their height, so 16-pixel
        // images raise it to 20.
        height = std::max(19, r.Height() + 6);
        if (menu && menu->Images())
            height = std::max(height, menu->Images()->Height() + 4);
    }
    // An owner-draw handler starts from the default size and may change it.
    if (menu && menu->OwnerDraw())
        DoMeasureItem(canvas, width, height);
}

void TMenuItem::DoMeasureItem(TCanvas* canvas, int& width, int& height)
{
    if (OnMeasureItem)
        OnMeasureItem(this, canvas, width, height);
}

void TMenuItem::DrawItem(TCanvas* canvas, TRect rect, bool selected)
{
    TMenu* menu = GetParentMenu();
    canvas->Font()->Assign(Screen->MenuFont());
    // Without a handler an owner-drawn menu still falls back to the default painting.
    if (menu && menu->OwnerDraw() && OnDrawItem) {
        DoDrawItem(canvas, rect, selected);
        return;
    }
    DrawDefault(canvas, rect, selected);
}

void TMenuItem::DoDrawItem(TCanvas* canvas, TRect rect, bool selected)
{
    if (OnDrawItem)
        OnDrawItem(this, canvas, rect, selected);
}

void TMenuItem::DrawDefault(TCanvas* canvas, TRect rect, bool selected)
{
    // Disabled items and separators are painted plain even when selected.
    bool highlight = selected && m_enabled && !IsLine();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(highlight ? clHighlight : clMenu);
    canvas->FillRect(rect);
    if (IsLine()) {
        // A separator is a shadow line with a highlight line under it. In a row from 0 to 8 they
        // lie at y = 3 and y = 4.
        int y = (rect.Top + rect.Bottom) / 2 - 1;
        canvas->Pen()->SetColor(clBtnShadow);
        canvas->MoveTo(rect.Left + 1, y);
        canvas->LineTo(rect.Right - 1, y);
        canvas->Pen()->SetColor(clBtnHighlight);
        canvas->MoveTo(rect.Left + 1, y + 1);
        canvas->LineTo(rect.Right - 1, y + 1);
        return;
    }
    TColor text = !m_enabled ? clGrayText : highlight ? clHighlightText : clMenuText;
    TMenu* menu = GetParentMenu();
    int midY = (rect.Top + rect.Bottom) / 2;
    // The image takes the place of the check mark: a checked item with a valid image index shows
    // no mark here. An index outside the list falls through to the mark.
    if (menu && menu->Images() && m_imageIndex >= 0 && m_imageIndex < menu->Images()->Count()) {
        TCustomImageList* images = menu->Images();
        images->Draw(canvas, rect.Left + 2, midY - images->Height() / 2, m_imageIndex, m_enabled);
    } else if (m_checked) {
        canvas->Pen()->SetColor(text);
        canvas->Brush()->SetColor(text);
        if (m_radioItem) {
            canvas->Ellipse(rect.Left + 7, midY - 3, rect.Left + 13, midY + 3);
        } else {
            canvas->Polyline({{rect.Left + 6, midY - 1}, {rect.Left + 8, midY + 2}, {rect.Left + 14, midY - 4}});
        }
    }
    // The row's background is already painted, so the text goes on with a clear brush and does not
    // fill its own cell.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(text);
    // The bold style lasts for this row: DrawItem assigns the menu font afresh before the next
    // one.
    if (m_default)
        canvas->Font()->SetStyle(canvas->Font()->Style() + TFontStyles{fsBold});
    TRect tr = Rect(rect.Left + 22, rect.Top, rect.Right - 8, rect.Bottom);
    canvas->DrawText(DisplayCaption(), tr, DT_SINGLELINE | DT_VCENTER);
    AnsiString sc = ShortCutToText(m_shortCut);
    if (!sc.IsEmpty()) {
        TRect sr = tr;
        canvas->DrawText(sc, sr, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    }
}

void TMenuItem::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TMenuItem>()
        .String("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption)
        .Boolean("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(0)
        .Boolean("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(0)
        .Integer("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0)
        .Boolean("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck).Default(0)
        .Boolean("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(1)
        .Boolean("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(1)
        .Boolean("Default", &TMenuItem::Default, &TMenuItem::SetDefault).Default(0)
        .Integer("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(0)
        .Integer("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1)
        .String("Hint", &TMenuItem::Hint, &TMenuItem::SetHint)
        .Enum("AutoHotkeys", TypeInfoTMenuAutoFlag(), &TMenuItem::AutoHotkeys, &TMenuItem::SetAutoHotkeys).Default(maParent)
        .Event("OnClick", &TMenuItem::OnClick)
        .Event("OnDrawItem", &TMenuItem::OnDrawItem)
        .Event("OnMeasureItem", &TMenuItem::OnMeasureItem);
}

// ---------------------------------------------------------------------------
// TMenu

void TMenu::Create(TComponent* owner)
{
    inherited::Create(owner);
    // The menu owns its root item, which is not shown itself: its sub-items are the bar items or
    // the rows of the pop-up. The link back to the menu is what GetParentMenu finds.
    m_items = New<TMenuItem>(this);
    m_items->m_menu = this;
    RegisterLiveComponent(this);
}

void TMenu::Destroy()
{
    UnregisterLiveComponent(this);
    // IsShortCut tests this pointer, so a key that arrives during destruction finds no items.
    m_items = nullptr; // freed with the menu's components
    inherited::Destroy();
}

void TMenu::SetImages(TCustomImageList* images)
{
    SetWatched(this, m_images, images);
}

void TMenu::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // The image list belongs to someone else and may go first. Dropping the pointer here keeps
    // painting and measuring from using a freed list.
    if (operation == opRemove && component == m_images)
        m_images = nullptr;
}

bool TMenu::IsShortCut(TWMKey& message)
{
    // Keep just the three modifiers a shortcut can hold, so that other shift states, such as a
    // pressed mouse button, do not spoil the match.
    TShiftState shift = message.Shift() * TShiftState{ssShift, ssCtrl, ssAlt};
    TShortCut sc = ::ShortCut(message.CharCode(), shift);
    if (sc == scNone || !m_items)
        return false;
    TMenuItem* item = m_items->FindShortCut(sc);
    if (!item)
        return false;
    // Open the way down: each parent's Click may change its items.
    std::vector<TMenuItem*> chain;
    // Climbing gives the innermost parent first, so each is put in front: the outermost is clicked
    // first, as when a user opens the menus one by one. The root is left out.
    for (TMenuItem* p = item->Parent(); p && p != m_items; p = p->Parent())
        chain.insert(chain.begin(), p);
    for (TMenuItem* p : chain)
        p->Click();
    // The parents' handlers may have freed, disabled or hidden the item, so it is checked again.
    // False tells the caller that the key was not used.
    if (!IsLiveComponent(item) || !item->Enabled() || !item->Visible())
        return false;
    item->Click();
    return true;
}

void TMenu::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TMenu>()
        .Boolean("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw).Default(0)
        .Class("Images", &TMenu::Images, &TMenu::SetImages)
        .Enum("AutoHotkeys", TypeInfoTMenuAutoFlag(), &TMenu::AutoHotkeys, &TMenu::SetAutoHotkeys).Default(maAutomatic);
}

// TMainMenu

void TMainMenu::Create(TComponent* owner)
{
    inherited::Create(owner);
    // A main menu created on a form without one becomes its menu; a later one leaves the form's
    // choice alone.
    if (auto* form = dynamic_cast<TCustomForm*>(owner); form && !form->Menu())
        form->SetMenu(this);
}

void TMainMenu::Destroy()
{
    // Forms that use this menu let go of it before it is freed.
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->Menu() == this)
            Screen->Forms(i)->SetMenu(nullptr);
    inherited::Destroy();
}

void TMainMenu::PaintBar(TCanvas* canvas, const TRect& rect, const TMenuItem* selected)
{
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clMenu);
    canvas->FillRect(rect);
    // BarItems also assigns the menu font to the canvas, so it has to run before the captions are
    // drawn.
    for (const auto& [item, r] : BarItems(canvas, rect)) {
        const bool lit = item == selected;
        if (lit) {
            canvas->Brush()->SetStyle(bsSolid);
            canvas->Brush()->SetColor(clHighlight);
            canvas->FillRect(r);
        }
        // Set for each item because a lit one before it left the brush solid.
        canvas->Brush()->SetStyle(bsClear);
        canvas->Font()->SetColor(lit ? clHighlightText : item->Enabled() ? clMenuText : clGrayText);
        TRect text = r;
        canvas->DrawText(item->DisplayCaption(), text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
}

// Lays the visible items out from left to right and answers each with its rectangle. An item is
// its caption's width plus 14: a caption of 24 pixels at x = 0 takes 0 to 38, and the next item
// starts at 38.
std::vector<std::pair<TMenuItem*, TRect>> TMainMenu::BarItems(TCanvas* canvas, const TRect& rect)
{
    canvas->Font()->Assign(Screen->MenuFont());
    std::vector<std::pair<TMenuItem*, TRect>> items;
    int x = rect.Left;
    for (int i = 0; i < Items()->Count(); ++i) {
        TMenuItem* item = Items()->Items(i);
        if (!item->Visible())
            continue;
        TRect m = Rect(0, 0, 0, 0);
        canvas->DrawText(item->DisplayCaption(), m, DT_SINGLELINE | DT_CALCRECT);
        items.emplace_back(item, Rect(x, rect.Top, x + m.Width() + 14, rect.Bottom));
        x += m.Width() + 14;
    }
    return items;
}

// Clicks the bar item, runs its menu and tells the bar how it ended. Left means nothing was opened
// or it was closed without a choice; Previous and Next ask for the neighbouring item; Chosen means
// that an item was chosen or the bar item has no sub-items.
TBarMenuExit TMainMenu::OpenBarItem(TMenuItem* item, int x, int y, TMenuInput input)
{
    if (!item || !item->Enabled())
        return TBarMenuExit::Left;
    // The click comes before the count is looked at, because the handler may fill the sub-items,
    // or free the item.
    item->Click();
    if (!IsLiveComponent(item) || item->Count() == 0)
        return TBarMenuExit::Chosen;
    int step = 0;
    bool dismissed = false;
    TMenuItem* chosen = TrackMenu(this, item, x, y, input, &step, &dismissed);
    // A dismissed menu is reported before the step is looked at, so that a press elsewhere does
    // not open the neighbouring menu.
    if (!chosen)
        return dismissed ? TBarMenuExit::Dismissed
            : step < 0   ? TBarMenuExit::Previous
            : step > 0   ? TBarMenuExit::Next
                         : TBarMenuExit::Left;
    if (IsLiveComponent(chosen))
        chosen->Click();
    return TBarMenuExit::Chosen;
}

// TPopupMenu

void TPopupMenu::Create(TComponent* owner)
{
    inherited::Create(owner);
}

void TPopupMenu::DoPopup()
{
    if (OnPopup)
        OnPopup(this);
}

void TPopupMenu::Popup(int x, int y)
{
    // The handler runs before the window is built, so it can still add, hide or disable items. The
    // chosen item is clicked after TrackMenu has returned and its window is gone.
    DoPopup();
    if (TMenuItem* chosen = TrackMenu(this, Items(), x, y); chosen && IsLiveComponent(chosen))
        chosen->Click();
}

void TPopupMenu::SetPopupComponent(TComponent* component)
{
    SetWatched(this, m_popupComponent, component);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // Forget a component that is being destroyed, so that later handlers do not see a stale
    // pointer.
    if (operation == opRemove && component == m_popupComponent)
        m_popupComponent = nullptr;
}

void TPopupMenu::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TPopupMenu>()
        .Boolean("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup).Default(1)
        .Event("OnPopup", &TPopupMenu::OnPopup);
}

// ---------------------------------------------------------------------------
// The menu window

namespace {

// One row of a menu window.
class TMenuItemRow : public TCustomControl {
    KW_CLASS(TMenuItemRow, TCustomControl)
public:
    TMenuItem* Item = nullptr;
    TPopupMenuWindow* Window = nullptr;

protected:
    // The item paints itself into the row. The selection is kept by the window, so a change there
    // has to repaint the rows.
    void Paint() override { Item->DrawItem(Canvas(), ClientRect(), Window->Selected() == Item); }
    void MouseMove(TShiftState shift, int x, int y) override
    {
        inherited::MouseMove(shift, x, y);
        // Moving over a disabled item or a separator keeps the selection where it was.
        if (Item->Enabled() && !Item->IsLine())
            Window->Select(Item);
    }
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override
    {
        inherited::MouseUp(button, shift, x, y);
        // A press dragged off the row chooses nothing. Choose itself turns down disabled items and
        // separators.
        if (ClientRect().Contains({x, y}))
            Window->Choose(Item);
    }
};

} // namespace

void TPopupMenuWindow::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetBorderStyle(bsNone);
    SetColor(clMenu);
}

// Builds one row for each visible item, stacked from y = 2. Rows of 19 and 8 pixels start at 2 and
// 21 and leave top at 29, so the client height is 31. Items added or shown later need another
// call, which first frees the old rows.
void TPopupMenuWindow::SetItems(TMenu* menu, TMenuItem* parent)
{
    m_menu = menu;
    m_parentItem = parent;
    for (auto& row : m_rows)
        row.second->Free();
    m_rows.clear();
    int width = 0;
    int top = 2;
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible())
            continue;
        int w = 0, h = 0;
        item->MeasureItem(Canvas(), w, h);
        auto* row = New<TMenuItemRow>(this);
        row->Item = item;
        row->Window = this;
        row->SetParent(this);
        row->SetBounds(2, top, w, h);
        top += h;
        width = std::max(width, w);
        m_rows.emplace_back(item, row);
    }
    // The common width is known only after all items are measured, so the rows are widened in a
    // second pass.
    for (auto& row : m_rows)
        row.second->SetWidth(width);
    SetCaption(parent->GetParentMenu() ? parent->GetParentMenu()->Name() : AnsiString());
    // The rows are inset by 2 pixels on each side, which leaves room for the frame drawn in
    // WM_PAINT.
    SetClientWidth(width + 4);
    SetClientHeight(top + 2);
}

TControl* TPopupMenuWindow::ItemControl(TMenuItem* item) const
{
    for (const auto& row : m_rows)
        if (row.first == item)
            return row.second;
    return nullptr;
}

void TPopupMenuWindow::Select(TMenuItem* item)
{
    if (item == m_selected)
        return;
    m_selected = item;
    Invalidate();
}

// Ends the menu with an item, or opens its sub-menu in a nested modal window. Items without a row
// in this window are refused. A choice made further down is copied to m_chosen at each level, and
// each window closes with mrOk, so the outermost TrackMenu returns the innermost item.
void TPopupMenuWindow::Choose(TMenuItem* item, TMenuInput input)
{
    if (!item || !item->Enabled() || item->IsLine() || !ItemControl(item))
        return;
    Select(item);
    if (item->Count() > 0) {
        // Opening a sub-menu is a click on its item.
        item->Click();
        TControl* row = ItemControl(item);
        // The sub-menu opens at the row's top-right corner.
        TPoint at = row->ClientToScreen({row->Width(), 0});
        int step = 0;
        TMenuItem* sub = TrackMenu(m_menu, item, at.X, at.Y, input, &step);
        if (!sub) {
            // Right in the sub-menu goes on along the bar: this menu goes too.
            if (step > 0) {
                m_barStep = step;
                SetModalResult(mrCancel);
            }
            // The sub-menu closed without a choice or a step to the right, so this menu stays open
            // on the same row.
            return;
        }
        m_chosen = sub;
    } else {
        m_chosen = item;
    }
    SetModalResult(mrOk);
}

// Closes the menu for a press elsewhere. The flag sets this apart from Escape for the caller, and
// clearing the step keeps a neighbouring bar menu from opening.
void TPopupMenuWindow::Dismiss()
{
    m_dismissed = true;
    m_barStep = 0;
    SetModalResult(mrCancel);
}

// True for a menu directly under a main menu's bar: its parent item is a child of the root. In
// deeper sub-menus this is false, so Left just closes them.
bool TPopupMenuWindow::DropsFromBar() const
{
    return m_parentItem && dynamic_cast<TMainMenu*>(m_menu) && m_parentItem->Parent() == m_menu->Items();
}

void TPopupMenuWindow::SelectFirst()
{
    // With no selection Move starts before the first row, so a step of 1 lands on the first usable
    // one.
    m_selected = nullptr;
    Move(1);
}

void TPopupMenuWindow::Move(int step)
{
    if (m_rows.empty())
        return;
    int n = static_cast<int>(m_rows.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (m_rows[static_cast<std::size_t>(i)].first == m_selected)
            at = i;
    // Start one place outside the list, so that the first step reaches the first row going down or
    // the last going up.
    if (at < 0)
        at = step > 0 ? -1 : n;
    for (int k = 0; k < n; ++k) {
        // The extra + n keeps the result from going negative: from row 0 of 3 a step of -1 gives
        // (-1 + 3) % 3 = 2, the last row. After n tries every row has been looked at, so a menu
        // without a usable row keeps its selection.
        at = ((at + step) % n + n) % n;
        TMenuItem* item = m_rows[static_cast<std::size_t>(at)].first;
        if (item->Enabled() && !item->IsLine()) {
            Select(item);
            return;
        }
    }
}

void TPopupMenuWindow::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_GETDLGCODE:
        // Every key drives the menu.
        m.Result = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        switch (static_cast<WORD>(m.WParam)) {
        // The keys handled here return at once and do not reach the inherited handling; other keys
        // fall through to it.
        case VK_UP: Move(-1); return;
        case VK_DOWN: Move(1); return;
        case VK_RETURN: Choose(m_selected, TMenuInput::Keyboard); return;
        case VK_ESCAPE: SetModalResult(mrCancel); return;
        case VK_LEFT:
            // A sub-menu closes back to its item; the bar's own menu gives
            // way to the previous bar item's.
            if (DropsFromBar())
                m_barStep = -1;
            SetModalResult(mrCancel);
            return;
        case VK_RIGHT:
            // Right opens the selected item's sub-menu. Without one it closes this menu and asks
            // for the next bar item, which Choose passes on through each open level. In a pop-up
            // menu it then does nothing.
            if (m_selected && m_selected->Count() > 0) {
                Choose(m_selected, TMenuInput::Keyboard);
            } else if (dynamic_cast<TMainMenu*>(m_menu)) {
                m_barStep = 1;
                SetModalResult(mrCancel);
            }
            return;
        default: break;
        }
        break;
    case WM_CHAR:
        // The display captions are compared, so automatic accelerators work as well as written
        // ones. The first enabled row that matches is chosen, and characters that match nothing
        // are dropped.
        for (const auto& row : m_rows)
            if (row.first->Enabled() && IsAccel(static_cast<WORD>(std::toupper(static_cast<unsigned char>(m.WParam))),
                    row.first->DisplayCaption().c_str())) {
                Choose(row.first, TMenuInput::Keyboard);
                return;
            }
        return;
    case WM_PAINT: {
        // A raised frame around the rows.
        auto* canvas = reinterpret_cast<TCanvas*>(m.WParam);
        DrawBevel(canvas, ClientRect(), clBtnHighlight, cl3DDkShadow);
        break;
    }
    default:
        break;
    }
    inherited::WndProc(m);
}

// Runs one menu window and returns the chosen item, or null, without clicking it. barStep and
// dismissed may be null when the caller does not care. The window is freed on return; the item
// belongs to the menu and not to the window.
TMenuItem* TrackMenu(TMenu* menu, TMenuItem* parent, int x, int y, TMenuInput input, int* barStep, bool* dismissed)
{
    if (!parent)
        return nullptr;
    TOwned<TPopupMenuWindow> window = MakeOwned<TPopupMenuWindow>(nullptr);
    window->SetItems(menu, parent);
    window->SetLeft(x);
    window->SetTop(y);
    // A menu opened by key starts on its first usable row; opened by mouse it starts with nothing
    // selected.
    if (input == TMenuInput::Keyboard)
        window->SelectFirst();
    // ShowModal returns when a handler has set the modal result. The choice and the flags must be
    // read here, before the window goes.
    TMenuItem* chosen = window->ShowModal() == mrOk ? window->Chosen() : nullptr;
    if (barStep)
        *barStep = window->BarStep();
    if (dismissed)
        *dismissed = window->Dismissed();
    return chosen;
}

// Closes the open menu windows when another form is pressed, and answers whether there were any. A
// press in a menu window itself closes nothing.
bool DismissMenusFor(TCustomForm* pressed)
{
    if (dynamic_cast<TPopupMenuWindow*>(pressed))
        return false;
    bool any = false;
    // All levels are dismissed, not just the innermost. A window with a modal result is already
    // closing and keeps that result.
    for (TCustomForm* f : ShownForms())
        if (auto* menu = dynamic_cast<TPopupMenuWindow*>(f); menu && menu->ModalResult() == mrNone) {
            menu->Dismiss();
            any = true;
        }
    return any;
}

// ---------------------------------------------------------------------------
// The form's menus

bool IsMenuShortCut(TCustomForm* form, TWMKey& message)
{
    if (!form)
        return false;
    // The form's main menu has first call on the key. After it come the pop-up menus of the
    // focused control and its parents, from the inside out, until one uses the key.
    if (form->Menu() && form->Menu()->IsShortCut(message))
        return true;
    for (TControl* c = form->FocusedControl(); c; c = c->Parent())
        if (TPopupMenu* menu = c->PopupMenu(); menu && menu->IsShortCut(message))
            return true;
    return false;
}

bool DoPopupMenu(TControl* control, TPoint screenPoint)
{
    // The nearest control with a pop-up menu that opens by itself wins; a menu with AutoPopup off
    // is passed over and the search goes on with the parent.
    for (TControl* c = control; c; c = c->Parent()) {
        TPopupMenu* menu = c->PopupMenu();
        if (menu && menu->AutoPopup()) {
            // Set before Popup, so that the OnPopup handler can already tell which control the
            // menu was opened for.
            menu->SetPopupComponent(c);
            menu->Popup(screenPoint.X, screenPoint.Y);
            return true;
        }
    }
    return false;
}

namespace {
// The forms and controls reach the menus through these hooks, set when
// this unit is loaded.
struct TMenuHooksRegistration {
    // The constructor of the static object below sets the hooks during start-up, so no explicit
    // call is needed.
    TMenuHooksRegistration() { detail::SetMenuHooks({&IsMenuShortCut, &DoPopupMenu}); }
} g_menuHooks;
} // namespace
