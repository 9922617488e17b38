#pragma once
// Menus: main menus, pop-up menus and their items.
//
// A menu is a tree of TMenuItem under its Items. Items are components (the
// form owns them, as a layout makes them) and also the children of their
// parent item, which frees them with itself.
//
//   miAdd->SetCaption(GB("新增(&A)"));
//   miAdd->SetShortCut(ShortCut(VK_F5, {}));
//   miAdd->OnClick = MakeEvent(this, &TfrmBase::miAddClick);
//   MainMenu->Items()->Add(MenuItem1);  MenuItem1->Add(miAdd);
//
// Shortcuts reach the items through the form (IsMenuShortCut): the form's
// main menu, then the pop-up menus of the focused control and its parents.
// A pop-up menu shown with Popup is a small modal window that goes through
// the scripted user, so a test chooses the item:
//
//   ScriptedUser().ActOnForm<TPopupMenuWindow>([&](TPopupMenuWindow* w) { w->Choose(N8); });
//   mnList->Popup(100, 200);

#include "platform/ui/core/Controls.h"
#include "platform/ui/core/Forms.h"

#include <vector>

class TMenu;
class TCustomImageList;

using TMenuDrawItemEvent = TEvent<void(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool Selected)>;
using TMenuMeasureItemEvent = TEvent<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;

// Whether the items' accelerators ("&x") are given out automatically to
// items whose caption has none, so every item can be reached by a key.
enum TMenuAutoFlag { maAutomatic, maManual, maParent };

// The text of a shortcut as menus show it ("F5", "Ctrl+H", "Shift+Del") and
// back; TextToShortCut answers scNone for a text it does not know.
AnsiString ShortCutToText(TShortCut shortCut);
TShortCut TextToShortCut(const AnsiString& text);

// The caption that marks a separator line.
inline constexpr const char* cLineCaption = "-";

class TMenuItem : public TComponent {
    KW_CLASS(TMenuItem, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // The tree
    int Count() const { return static_cast<int>(m_items.size()); }
    // Raises EMenuError for an index out of range.
    TMenuItem* Items(int index) const;
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Takes the item out of the tree (it is not freed).
    void Delete(int index);
    void Remove(TMenuItem* item);
    // Frees every sub-item.
    void Clear();
    int IndexOf(const TMenuItem* item) const;
    TMenuItem* Parent() const { return m_parent; }
    int MenuIndex() const { return m_parent ? m_parent->IndexOf(this) : -1; }
    void SetMenuIndex(int index);
    // The menu whose tree this item is in (nullptr when none).
    TMenu* GetParentMenu() const;
    // The sub-item with this shortcut, searched through visible items.
    TMenuItem* FindShortCut(TShortCut shortCut) const;

    // Properties
    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& caption);
    // A separator line (caption "-").
    bool IsLine() const { return m_caption == cLineCaption; }
    // The caption with an accelerator given out automatically when the menu
    // does that (AutoHotkeys) and the caption has none.
    AnsiString DisplayCaption() const;
    bool Checked() const { return m_checked; }
    // Checking a radio item unchecks the other radio items of its group
    // (same parent, same GroupIndex).
    void SetChecked(bool value);
    bool RadioItem() const { return m_radioItem; }
    void SetRadioItem(bool value);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    // A click flips Checked (a radio item: checks it).
    bool AutoCheck() const { return m_autoCheck; }
    void SetAutoCheck(bool value) { m_autoCheck = value; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    bool Visible() const { return m_visible; }
    void SetVisible(bool value);
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut shortCut);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    const AnsiString& Hint() const { return m_hint; }
    void SetHint(const AnsiString& hint) { m_hint = hint; }
    bool Default() const { return m_default; }
    void SetDefault(bool value);
    TMenuAutoFlag AutoHotkeys() const { return m_autoHotkeys; }
    void SetAutoHotkeys(TMenuAutoFlag flag) { m_autoHotkeys = flag; }
    // The item gives out accelerators: its own setting, or its parent's
    // (its menu's for a top item) with maParent.
    bool IsAutoHotkeys() const;

    // What choosing the item does: AutoCheck, then OnClick.
    virtual void Click();

    // Painting an item row (owner-drawn menus call the events). MeasureItem
    // gives the row's size; DrawItem paints it into rect.
    void MeasureItem(TCanvas* canvas, int& width, int& height);
    void DrawItem(TCanvas* canvas, TRect rect, bool selected);

    // Events
    TNotifyEvent OnClick;
    TMenuDrawItemEvent OnDrawItem;
    TMenuMeasureItemEvent OnMeasureItem;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    virtual void DoClick();
    virtual void DoDrawItem(TCanvas* canvas, TRect rect, bool selected);
    virtual void DoMeasureItem(TCanvas* canvas, int& width, int& height);
    // The standard look of a row: check mark or image, caption, shortcut.
    void DrawDefault(TCanvas* canvas, TRect rect, bool selected);
    void Changed();

private:
    friend class TMenu;
    void UncheckGroup();

    TMenuItem* m_parent = nullptr;
    TMenu* m_menu = nullptr; // set on the root item of a menu
    std::vector<TMenuItem*> m_items;
    AnsiString m_caption;
    bool m_checked = false;
    bool m_radioItem = false;
    int m_groupIndex = 0;
    bool m_autoCheck = false;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_default = false;
    TShortCut m_shortCut = scNone;
    int m_imageIndex = -1;
    AnsiString m_hint;
    TMenuAutoFlag m_autoHotkeys = maParent;
};

KW_DECLARE_EXCEPTION(EMenuError, Exception);

class TMenu : public TComponent {
    KW_CLASS(TMenu, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // The root item; the menu's items are its sub-items.
    TMenuItem* Items() const { return m_items; }
    // Items are painted by the items' OnDrawItem and measured by their
    // OnMeasureItem.
    bool OwnerDraw() const { return m_ownerDraw; }
    void SetOwnerDraw(bool value) { m_ownerDraw = value; }
    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);
    TMenuAutoFlag AutoHotkeys() const { return m_autoHotkeys; }
    void SetAutoHotkeys(TMenuAutoFlag flag) { m_autoHotkeys = flag; }

    // The key is the shortcut of an enabled, visible item: the item's
    // parents run their Click first (as opening them would, so they can
    // enable or hide their items), then the item, if still enabled and
    // visible, is clicked. Answers whether an item took the key.
    virtual bool IsShortCut(TWMKey& message);

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TMenuItem* m_items = nullptr;
    bool m_ownerDraw = false;
    TCustomImageList* m_images = nullptr;
    TMenuAutoFlag m_autoHotkeys = maAutomatic;
};

// How a menu was opened. From the keyboard its first item is selected, so
// that Enter chooses it at once; opened by the mouse none is until the
// pointer moves over one.
enum class TMenuInput { Mouse, Keyboard };

// How the user left a menu dropped from the bar: with a choice, without
// one (Escape), by a press outside the menu, or by Left or Right towards the
// bar's previous or next item (whose menu drops then, as the platform's bar
// does).
enum class TBarMenuExit { Chosen, Left, Dismissed, Previous, Next };

// The menu bar of a form. Made with a form as its owner, it becomes that
// form's Menu unless the form has one; freed, it is no form's menu.
class TMainMenu : public TMenu {
    KW_CLASS(TMainMenu, TMenu)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Paints the menu bar (the visible top items side by side) into rect;
    // the item the keyboard selected (F10, Alt) is lit.
    void PaintBar(TCanvas* canvas, const TRect& rect, const TMenuItem* selected = nullptr);
    // Where the bar in rect puts each visible top item.
    std::vector<std::pair<TMenuItem*, TRect>> BarItems(TCanvas* canvas, const TRect& rect);
    // Opens the top item as the bar does: the item is clicked, then its
    // sub-items drop below the point (screen coordinates) and the one chosen
    // is clicked. Answers how the menu was left (Chosen also for an item
    // without sub-items, which its click alone serves).
    TBarMenuExit OpenBarItem(TMenuItem* item, int x, int y, TMenuInput input = TMenuInput::Mouse);
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
    KW_CLASS(TPopupMenu, TMenu)
public:
    void Create(TComponent* owner) override;

    // Shows the menu at the screen point and lets the user choose; the
    // chosen item is clicked after the menu has closed. OnPopup runs first.
    virtual void Popup(int x, int y);
    // The control whose right click opened the menu (nullptr when none).
    TComponent* PopupComponent() const { return m_popupComponent; }
    void SetPopupComponent(TComponent* component);
    // A right click on a control that has this menu opens it.
    bool AutoPopup() const { return m_autoPopup; }
    void SetAutoPopup(bool value) { m_autoPopup = value; }
    TPopupAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TPopupAlignment alignment) { m_alignment = alignment; }

    TNotifyEvent OnPopup;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    virtual void DoPopup();
    void Notification(TComponent* component, TOperation operation) override;

private:
    TComponent* m_popupComponent = nullptr;
    bool m_autoPopup = true;
    TPopupAlignment m_alignment = paLeft;
};

// The window a shown menu (or sub-menu) is: one row per visible item, the
// selected one highlighted. Up and Down move the selection over enabled
// items, Enter or a click chooses, an item's accelerator chooses it, Escape
// closes without a choice. Choosing an item with sub-items opens them (so
// does Right); Left closes a sub-menu. In a menu of the bar, Left and
// Right (on an item without sub-items) close it towards the bar's
// neighbouring item.
class TPopupMenuWindow : public TForm {
    KW_CLASS(TPopupMenuWindow, TForm)
public:
    void Create(TComponent* owner) override;

    // Builds the rows for the items of parent.
    void SetItems(TMenu* menu, TMenuItem* parent);
    TMenuItem* ParentItem() const { return m_parentItem; }
    // The row control of an item (nullptr when it has none).
    TControl* ItemControl(TMenuItem* item) const;
    TMenuItem* Selected() const { return m_selected; }
    void Select(TMenuItem* item);
    // Selects the first enabled item, as a menu opened from the keyboard does.
    void SelectFirst();
    // The user picks the item (a sub-menu opens for one with sub-items,
    // its first item selected when picked from the keyboard).
    void Choose(TMenuItem* item, TMenuInput input = TMenuInput::Mouse);
    // What was finally chosen (nullptr for none).
    TMenuItem* Chosen() const { return m_chosen; }
    // -1 or 1 when the menu (or a sub-menu of it) was left by Left or Right
    // towards the neighbour of the bar item it dropped from; else 0.
    int BarStep() const { return m_barStep; }
    // Closes the menu without a choice, as a press outside it does.
    void Dismiss();
    bool Dismissed() const { return m_dismissed; }

    void WndProc(TMessage& message) override;

private:
    void Move(int step);
    // A menu that drops straight from a bar item (not a sub-menu).
    bool DropsFromBar() const;

    TMenu* m_menu = nullptr;
    TMenuItem* m_parentItem = nullptr;
    std::vector<std::pair<TMenuItem*, TControl*>> m_rows;
    TMenuItem* m_selected = nullptr;
    TMenuItem* m_chosen = nullptr;
    int m_barStep = 0;
    bool m_dismissed = false;
};

// Shows the sub-items of parent as a menu window at the screen point and
// answers the item chosen, or nullptr (the item is not clicked). barStep,
// when given, receives the window's BarStep; dismissed whether a press
// outside closed it.
TMenuItem* TrackMenu(TMenu* menu, TMenuItem* parent, int x, int y, TMenuInput input = TMenuInput::Mouse,
    int* barStep = nullptr, bool* dismissed = nullptr);

// A press of the mouse on a form while menus are shown: unless the form is
// one of them, every shown menu closes without a choice, and the press does
// nothing more (as on the platform, it only closes them). Answers whether
// it closed any.
bool DismissMenusFor(TCustomForm* pressed);

// The form's menus take the key: its main menu (Menu), then the pop-up
// menus of the focused control and its parents. TCustomForm::IsShortCut
// consults this (registered as the forms' menu hook).
bool IsMenuShortCut(TCustomForm* form, TWMKey& message);
// Opens the pop-up menu of control (or of the first parent that has one)
// at the screen point, as a right click does; false when there is none.
bool DoPopupMenu(TControl* control, TPoint screenPoint);

const TTypeInfo* TypeInfoTMenuAutoFlag();
