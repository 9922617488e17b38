#pragma once
// The common controls: page control and tab sheets, status bar, tool bar
// and tool buttons, progress bar, list view and tree view.
//
//   auto* pg = New<TPageControl>(form);  pg->SetParent(form);
//   auto* ts = New<TTabSheet>(form);     ts->SetPageControl(pg);  ts->SetCaption(GB("一般"));
//   sb->Panels()->Add()->SetText(GB("浏览"));
//   btnAdd->SetParent(ToolBar1);         // buttons line up in the order they come

#include "platform/rtl/StringList.h"
#include "platform/ui/core/Collection.h"
#include "platform/ui/core/ControlTypes.h"
#include "platform/ui/stdctrls/ExtCtrls.h"

#include <cstdint>
#include <functional>
#include <vector>

class TCustomImageList;
class TPopupMenu;
class TPageControl;

// ---------------------------------------------------------------------------
// Page control

using TTabChangingEvent = TEvent<void(TObject* Sender, bool& AllowChange)>;
using TDrawTabEvent = TEvent<void(TObject* Control, int TabIndex, const TRect& Rect, bool Active)>;

// One page of a page control. Only the active page is visible; a page whose
// tab is hidden (TabVisible false) cannot be reached by the user.
class TTabSheet : public TWinControl {
    KW_CLASS(TTabSheet, TWinControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TPageControl* PageControl() const { return m_pageControl; }
    void SetPageControl(TPageControl* pageControl);
    // The place among all pages of the page control.
    int PageIndex() const;
    void SetPageIndex(int index);
    // The place among the visible tabs; -1 when the tab is hidden.
    int TabIndex() const;
    bool TabVisible() const { return m_tabVisible; }
    void SetTabVisible(bool value);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    virtual void DoShow();
    virtual void DoHide();
    void WndProc(TMessage& message) override;

private:
    friend class TPageControl;
    TPageControl* m_pageControl = nullptr;
    bool m_tabVisible = true;
    int m_imageIndex = -1;
};

// Pages behind a row of tabs. A user changes the page with a click on a
// tab, Ctrl+Tab / Ctrl+Shift+Tab while the focus is inside, and the arrow
// keys while it has the focus; OnChanging may refuse, OnChange follows. A
// page set from code (ActivePage, ActivePageIndex) changes without events.
class TPageControl : public TCustomControl {
    KW_CLASS(TPageControl, TCustomControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    // Raises EListError for an index out of range.
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return m_activePage; }
    // A page of another control is refused (EInvalidOperation).
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    // The active page's place among the visible tabs (-1 when none).
    int TabIndex() const;
    void SetTabIndex(int index);
    // The page of the visible tab at tabIndex (nullptr when none).
    TTabSheet* PageForTab(int tabIndex) const;
    // The next (or previous) page whose tab is visible, wrapping around.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
    // What a user's Ctrl+Tab does: OnChanging, the change, OnChange, and the
    // focus into the new page when it was in the old one.
    void SelectNextPage(bool goForward, bool checkTabVisible = true);

    // Tabs. A TabHeight or TabWidth of 0 sizes the tabs by their text.
    int TabHeight() const { return m_tabHeight; }
    void SetTabHeight(int height);
    int TabWidth() const { return m_tabWidth; }
    void SetTabWidth(int width);
    // The tabs are drawn by OnDrawTab.
    bool OwnerDraw() const { return m_ownerDraw; }
    void SetOwnerDraw(bool value);
    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);
    // The rectangle of a visible tab; empty for an index out of range.
    TRect TabRect(int tabIndex) const;
    // The visible tab at a client point; -1 when none.
    int IndexOfTabAt(int x, int y) const;
    // The area the pages take.
    TRect DisplayRect() const;

    void WndProc(TMessage& message) override;

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    TDrawTabEvent OnDrawTab;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    virtual bool CanChange();
    virtual void Change();
    // Draws one tab; OnDrawTab when the control is owner-drawn, else the
    // standard tab.
    virtual void DrawTab(int tabIndex, const TRect& rect, bool active);
    void Paint() override;
    void AlignControls(TControl* control, TRect& rect) override;
    unsigned DialogCode() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    // A user asks for the page: answers whether it became active.
    bool ChangeActivePage(TTabSheet* page);

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void ShowPage(TTabSheet* page);
    int TabStripHeight() const;
    std::vector<TTabSheet*> VisibleTabs() const;

    std::vector<TTabSheet*> m_pages;
    TTabSheet* m_activePage = nullptr;
    int m_tabHeight = 0;
    int m_tabWidth = 0;
    bool m_ownerDraw = false;
    TCustomImageList* m_images = nullptr;
};

// ---------------------------------------------------------------------------
// Status bar

enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TStatusBar;

class TStatusPanel : public TCollectionItem {
    KW_CLASS(TStatusPanel, TCollectionItem)
public:
    void Create(TCollection* collection) override;
    void Assign(TPersistent* source) override;

    const AnsiString& Text() const { return m_text; }
    void SetText(const AnsiString& text);
    int Width() const { return m_width; }
    void SetWidth(int width);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    // psOwnerDraw panels are painted by the status bar's OnDrawPanel.
    TStatusPanelStyle Style() const { return m_style; }
    void SetStyle(TStatusPanelStyle style);
    TStatusPanelBevel Bevel() const { return m_bevel; }
    void SetBevel(TStatusPanelBevel bevel);

    AnsiString DisplayName() const override;

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    AnsiString m_text;
    int m_width = 50;
    TAlignment m_alignment = taLeftJustify;
    TStatusPanelStyle m_style = psText;
    TStatusPanelBevel m_bevel = pbLowered;
};

class TStatusPanels : public TCollection {
    KW_CLASS(TStatusPanels, TCollection)
public:
    void Create(TStatusBar* statusBar);

    TStatusPanel* Items(int index) const { return static_cast<TStatusPanel*>(TCollection::Items(index)); }
    TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }

protected:
    void Update(TCollectionItem* item) override;

private:
    TStatusBar* m_statusBar = nullptr;
};

using TDrawPanelEvent = TEvent<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

// Panels of text along the bottom of a form; with SimplePanel one text
// (SimpleText) across the whole bar instead. The last panel takes what is
// left of the width.
class TStatusBar : public TCustomControl {
    KW_CLASS(TStatusBar, TCustomControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TStatusPanels* Panels() const { return m_panels; }
    void SetPanels(TStatusPanels* panels) { m_panels->Assign(panels); }
    bool SimplePanel() const { return m_simplePanel; }
    void SetSimplePanel(bool value);
    const AnsiString& SimpleText() const { return m_simpleText; }
    void SetSimpleText(const AnsiString& text);
    bool SizeGrip() const { return m_sizeGrip; }
    void SetSizeGrip(bool value);
    // The rectangle of panel index (client coordinates).
    TRect PanelRect(int index) const;

    TDrawPanelEvent OnDrawPanel;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    virtual void DrawPanel(TStatusPanel* panel, const TRect& rect);
    void Paint() override;

private:
    TStatusPanels* m_panels = nullptr;
    bool m_simplePanel = false;
    AnsiString m_simpleText;
    bool m_sizeGrip = true;
};

// ---------------------------------------------------------------------------
// Tool bar

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolBar;

// A button of a tool bar. A check button stays down when clicked; grouped
// check buttons next to each other are down one at a time (with AllowAllUp
// the down one may come up again). A drop-down button opens its
// DropdownMenu from its arrow.
class TToolButton : public TGraphicControl {
    KW_CLASS(TToolButton, TGraphicControl)
public:
    void Create(TComponent* owner) override;

    void SetParent(TWinControl* parent) override;
    TToolBar* ToolBar() const;

    TToolButtonStyle Style() const { return m_style; }
    void SetStyle(TToolButtonStyle style);
    bool Down() const { return m_down; }
    void SetDown(bool value);
    bool Grouped() const { return m_grouped; }
    void SetGrouped(bool value);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value) { m_allowAllUp = value; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    bool Indeterminate() const { return m_indeterminate; }
    void SetIndeterminate(bool value);
    TPopupMenu* DropdownMenu() const { return m_dropdownMenu; }
    void SetDropdownMenu(TPopupMenu* menu);
    // The place among the tool bar's buttons.
    int Index() const;

    void Click() override;
    // Shows the drop-down menu below the button; false when it has none.
    bool CheckMenuDropdown();

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    void WndProc(TMessage& message) override;

private:
    // The grouped check buttons this one is in (itself included).
    std::vector<TToolButton*> Group() const;
    bool InArrow(int x) const { return m_style == tbsDropDown && x >= Width() - DropDownWidth; }

    static constexpr int DropDownWidth = 12;
    TToolButtonStyle m_style = tbsButton;
    bool m_down = false;
    bool m_grouped = false;
    bool m_allowAllUp = false;
    int m_imageIndex = -1;
    bool m_indeterminate = false;
    bool m_pressed = false; // the mouse is down on it
    TPopupMenu* m_dropdownMenu = nullptr;
};

// A row of tool buttons (and other controls) laid out left to right in the
// order they were put on it. A button that does not fit the bar's width
// starts a new row (Wrapable); with AutoSize the bar is as high as its rows.
// With ShowCaptions, a caption's accelerator (Alt+N for "保存(&N)") clicks
// its button.
class TToolBar : public TCustomControl {
    KW_CLASS(TToolBar, TCustomControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    int ButtonCount() const { return static_cast<int>(m_buttons.size()); }
    TToolButton* Buttons(int index) const;
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int height);
    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);
    TCustomImageList* DisabledImages() const { return m_disabledImages; }
    void SetDisabledImages(TCustomImageList* images);
    // Buttons show their captions under their images.
    bool ShowCaptions() const { return m_showCaptions; }
    void SetShowCaptions(bool value);
    // Buttons show a frame only while the mouse is over them or they are down.
    bool Flat() const { return m_flat; }
    void SetFlat(bool value);
    int Indent() const { return m_indent; }
    void SetIndent(int indent);
    // Buttons that do not fit the width wrap to a new row (on by default).
    bool Wrapable() const { return m_wrapable; }
    void SetWrapable(bool value);
    // The bar takes the height of its rows of buttons (off by default).
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);

    // Lays the buttons out again.
    void ArrangeButtons();

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;
    void AlignControls(TControl* control, TRect& rect) override;
    void WndProc(TMessage& message) override;
    // The visible button whose caption has the accelerator; nullptr when none.
    TToolButton* FindButtonFromAccel(WORD accel) const;

private:
    friend class TToolButton;
    void InsertButton(TToolButton* button);
    void RemoveButton(TToolButton* button);

    std::vector<TToolButton*> m_buttons;
    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
    TCustomImageList* m_images = nullptr;
    TCustomImageList* m_disabledImages = nullptr;
    bool m_showCaptions = false;
    bool m_flat = false;
    int m_indent = 0;
    bool m_wrapable = true;
    bool m_autoSize = false;
    bool m_arranging = false;
};

// ---------------------------------------------------------------------------
// Progress bar

enum TProgressBarOrientation { pbHorizontal, pbVertical };

class TProgressBar : public TCustomControl {
    KW_CLASS(TProgressBar, TCustomControl)
public:
    void Create(TComponent* owner) override;

    int Min() const { return m_min; }
    void SetMin(int value);
    int Max() const { return m_max; }
    void SetMax(int value);
    // Kept between Min and Max.
    int Position() const { return m_position; }
    void SetPosition(int value);
    int Step() const { return m_step; }
    void SetStep(int value) { m_step = value; }
    // Advances by Step (StepBy: by delta); past Max it starts again from Min,
    // as the platform's bar does.
    void StepIt();
    void StepBy(int delta);
    bool Smooth() const { return m_smooth; }
    void SetSmooth(bool value);
    TProgressBarOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TProgressBarOrientation value);

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;

private:
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    int m_step = 10;
    bool m_smooth = false;
    TProgressBarOrientation m_orientation = pbHorizontal;
};

// ---------------------------------------------------------------------------
// List view

class TCustomListView;
class TListItems;
class TListItem;
class TCustomEdit;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
// What changed in an item (OnChanging/OnChange).
enum TItemChange { ctText, ctImage, ctState };
// How the list keeps its items sorted: by caption (stText), by OnCompare
// with the items' data (stData, stBoth), or not at all.
enum TSortType { stNone, stData, stText, stBoth };

// A column of a report-style list. A width of -1 sizes it to its widest
// text, -2 to its caption; Width then reads the resulting pixels.
class TListColumn : public TCollectionItem {
    KW_CLASS(TListColumn, TCollectionItem)
public:
    void Create(TCollection* collection) override;
    void Assign(TPersistent* source) override;

    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& caption);
    int Width() const;
    void SetWidth(int width);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);

    AnsiString DisplayName() const override;

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    TCustomListView* ListView() const;
    AnsiString m_caption;
    int m_width = 50;
    TAlignment m_alignment = taLeftJustify;
};

class TListColumns : public TCollection {
    KW_CLASS(TListColumns, TCollection)
public:
    void Create(TCustomListView* listView);

    TListColumn* Items(int index) const { return static_cast<TListColumn*>(TCollection::Items(index)); }
    TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
    TCustomListView* Owner() const { return m_listView; }

protected:
    void Update(TCollectionItem* item) override;

private:
    TCustomListView* m_listView = nullptr;
};

// One item of a list view: its caption, the texts of the further report
// columns (SubItems), an image, the program's Data pointer (not owned) and
// its state.
class TListItem : public TPersistent {
    KW_CLASS(TListItem, TPersistent)
public:
    void Create(TListItems* owner);
    void Destroy() override;
    void Assign(TPersistent* source) override;

    TListItems* Owner() const { return m_owner; }
    TCustomListView* ListView() const;
    int Index() const;

    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& caption);
    TStrings* SubItems() const { return m_subItems; }
    void SetSubItems(TStrings* strings) { m_subItems->Assign(strings); }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    void* Data() const { return m_data; }
    void SetData(void* data) { m_data = data; }

    bool Selected() const { return m_selected; }
    void SetSelected(bool value);
    bool Focused() const;
    void SetFocused(bool value);
    // The check box of a list with Checkboxes.
    bool Checked() const { return m_checked; }
    void SetChecked(bool value);

    // Opens the caption editor over the item (as F2 does); false when the
    // list is read-only or OnEditing refuses.
    bool EditCaption();
    // The item's rectangle (client coordinates; the row, or the cell of an
    // icon view).
    TRect DisplayRect() const;
    // Scrolls the list until the item shows.
    void MakeVisible();
    void Delete();

private:
    friend class TListItems;
    friend class TCustomListView;
    TListItems* m_owner = nullptr;
    AnsiString m_caption;
    TStringList* m_subItems = nullptr;
    int m_imageIndex = -1;
    void* m_data = nullptr;
    bool m_selected = false;
    bool m_checked = false;
};

// The items of a list view, in display order. It owns them.
class TListItems : public TPersistent {
    KW_CLASS(TListItems, TPersistent)
public:
    void Create(TCustomListView* owner);
    void Destroy() override;
    // Copies the captions, sub-items, images, data and checks.
    void Assign(TPersistent* source) override;

    TCustomListView* Owner() const { return m_owner; }
    int Count() const { return static_cast<int>(m_items.size()); }
    // Raises EListError for an index out of range.
    TListItem* Item(int index) const;
    TListItem* operator[](int index) const { return Item(index); }
    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TListItem* item) const;
    // Painting and sorting wait for the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TListItem;
    friend class TCustomListView;
    void Remove(TListItem* item);

    TCustomListView* m_owner = nullptr;
    std::vector<TListItem*> m_items;
    int m_updateCount = 0;
};

using TLVSelectItemEvent = TEvent<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVChangeEvent = TEvent<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVChangingEvent = TEvent<void(TObject* Sender, TListItem* Item, TItemChange Change, bool& AllowChange)>;
using TLVEditingEvent = TEvent<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
using TLVEditedEvent = TEvent<void(TObject* Sender, TListItem* Item, AnsiString& S)>;
using TLVColumnClickEvent = TEvent<void(TObject* Sender, TListColumn* Column)>;
using TLVCompareEvent = TEvent<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
using TLVDeletedEvent = TEvent<void(TObject* Sender, TListItem* Item)>;
// A comparison for CustomSort: < 0 when item1 comes first.
using TLVCompare = int (*)(TListItem* item1, TListItem* item2, std::intptr_t data);

// A list of items shown as large or small icons, a list, or a report with
// columns. The user selects with clicks and arrows (Ctrl and Shift with
// MultiSelect), checks with a click on the box or Space (Checkboxes), sorts
// by a click on a column header (OnColumnClick) and edits a caption in place
// with F2 (OnEditing may refuse, OnEdited may change the text).
class TCustomListView : public TCustomControl {
    KW_CLASS(TCustomListView, TCustomControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TListColumns* Columns() const { return m_columns; }
    void SetColumns(TListColumns* columns) { m_columns->Assign(columns); }
    TListItems* Items() const { return m_items; }
    void SetItems(TListItems* items) { m_items->Assign(items); }

    TViewStyle ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(TViewStyle style);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool value);
    // A report selects and highlights the whole row, not only the caption.
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool value);
    // Captions cannot be edited.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool value);
    bool ShowColumnHeaders() const { return m_showColumnHeaders; }
    void SetShowColumnHeaders(bool value);
    bool Checkboxes() const { return m_checkboxes; }
    void SetCheckboxes(bool value);
    TSortType SortType() const { return m_sortType; }
    void SetSortType(TSortType type);
    TCustomImageList* LargeImages() const { return m_largeImages; }
    void SetLargeImages(TCustomImageList* images);
    TCustomImageList* SmallImages() const { return m_smallImages; }
    void SetSmallImages(TCustomImageList* images);

    // Selection. Selected is the first selected item (setting it selects
    // that one alone; nullptr clears the selection).
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int ItemIndex() const;
    void SetItemIndex(int index);
    TListItem* ItemFocused() const { return m_focused; }
    void SetItemFocused(TListItem* item);
    int SelCount() const;
    void ClearSelection();
    void SelectAll();

    // The item at a client point (nullptr when none); the first row shown.
    TListItem* GetItemAt(int x, int y) const;
    TListItem* TopItem() const;
    int VisibleRowCount() const;

    // Sorting: by caption (OnCompare when assigned), or by a function.
    bool AlphaSort();
    bool CustomSort(TLVCompare compare, std::intptr_t data);

    // Editing
    bool IsEditing() const;
    // The editor of the caption being edited (nullptr when none).
    TCustomEdit* EditControl() const;

    // Events
    TLVSelectItemEvent OnSelectItem;
    TLVChangeEvent OnChange;
    TLVChangingEvent OnChanging;
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;
    TLVColumnClickEvent OnColumnClick;
    TLVCompareEvent OnCompare;
    TLVDeletedEvent OnDeletion;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    virtual bool CanChange(TListItem* item, TItemChange change);
    virtual void Change(TListItem* item, TItemChange change);
    virtual void DoSelectItem(TListItem* item, bool selected);
    virtual bool CanEdit(TListItem* item);
    virtual void Edit(TListItem* item, AnsiString& text);
    virtual void ColClick(TListColumn* column);
    virtual void Delete(TListItem* item);

    void Paint() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    unsigned DialogCode() override { return DLGC_WANTARROWS; }
    void DoExit() override;
    void Notification(TComponent* component, TOperation operation) override;

    // Geometry: the header's height (report with headers), an item's row or
    // cell, and the width of the columns of a list or icon view.
    int HeaderHeight() const;
    int RowHeight() const;
    TRect ItemRect(int index) const;
    TRect CheckRect(int index) const;
    int ColumnLeft(int column) const;
    int AutoColumnWidth(int column, bool captionOnly) const;

private:
    friend class TListItem;
    friend class TListItems;
    friend class TListColumn;
    friend class TListColumns;
    // Runs OnChanging and, when allowed, the change and OnChange.
    template<typename F>
    bool ChangeItem(TListItem* item, TItemChange change, F&& apply);
    void SelectItem(TListItem* item, bool selected);
    void SelectRange(int from, int to);
    void MoveFocus(int index, TShiftState shift);
    void ItemsChanged();
    void SortIfNeeded();
    void Sort(const std::function<int(TListItem*, TListItem*)>& compare);
    int CellWidth() const;
    int CellHeight() const;
    int PerLine() const;
    void EndEdit(bool accept);
    void DrawItem(int index, const TRect& rect);

    TListColumns* m_columns = nullptr;
    TListItems* m_items = nullptr;
    TViewStyle m_viewStyle = vsIcon;
    bool m_multiSelect = false;
    bool m_rowSelect = false;
    bool m_readOnly = false;
    bool m_hideSelection = true;
    bool m_showColumnHeaders = true;
    bool m_checkboxes = false;
    TSortType m_sortType = stNone;
    TCustomImageList* m_largeImages = nullptr;
    TCustomImageList* m_smallImages = nullptr;
    TListItem* m_focused = nullptr;
    TListItem* m_anchor = nullptr; // where a Shift selection starts
    int m_topIndex = 0;            // first row of a report or list shown
    TCustomEdit* m_editor = nullptr;
    TListItem* m_editing = nullptr;
    bool m_sorting = false;
};

class TListView : public TCustomListView {
    KW_CLASS(TListView, TCustomListView)
};

// ---------------------------------------------------------------------------
// Tree view

class TCustomTreeView;
class TTreeNodes;

// A node of a tree view: its text, images, the program's Data pointer (not
// owned) and its children, which show while it is expanded.
class TTreeNode : public TPersistent {
    KW_CLASS(TTreeNode, TPersistent)
public:
    void Create(TTreeNodes* owner);
    void Destroy() override;

    TTreeNodes* Owner() const { return m_owner; }
    TCustomTreeView* TreeView() const;
    TTreeNode* Parent() const { return m_parent; }
    // 0 for a top node.
    int Level() const;
    // The place among its siblings; its place in the whole tree.
    int Index() const;
    int AbsoluteIndex() const;

    const AnsiString& Text() const { return m_text; }
    void SetText(const AnsiString& text);
    void* Data() const { return m_data; }
    void SetData(void* data) { m_data = data; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int index) { m_selectedIndex = index; }

    // Children
    int Count() const { return static_cast<int>(m_children.size()); }
    TTreeNode* Item(int index) const;
    bool HasChildren() const { return !m_children.empty(); }
    TTreeNode* GetFirstChild() const { return m_children.empty() ? nullptr : m_children.front(); }
    TTreeNode* GetLastChild() const { return m_children.empty() ? nullptr : m_children.back(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next (previous) node in depth-first order, nullptr at the end.
    TTreeNode* GetNext() const;
    TTreeNode* GetPrev() const;
    // The next (previous) node a user sees: through expanded nodes only.
    TTreeNode* GetNextVisible() const;
    TTreeNode* GetPrevVisible() const;

    // Expansion. OnExpanding/OnCollapsing may refuse a change by the user
    // or the program.
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool value);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    // Every parent is expanded.
    bool IsVisible() const;
    void MakeVisible();

    bool Selected() const;
    void SetSelected(bool value);

    void Delete();
    void DeleteChildren();
    bool EditText();

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    TTreeNodes* m_owner = nullptr;
    TTreeNode* m_parent = nullptr;
    std::vector<TTreeNode*> m_children;
    AnsiString m_text;
    void* m_data = nullptr;
    int m_imageIndex = -1;
    int m_selectedIndex = -1;
    bool m_expanded = false;
};

// The nodes of a tree view. It owns them; Item(i) counts every node in
// depth-first order.
class TTreeNodes : public TPersistent {
    KW_CLASS(TTreeNodes, TPersistent)
public:
    void Create(TCustomTreeView* owner);
    void Destroy() override;

    TCustomTreeView* Owner() const { return m_owner; }
    int Count() const;
    TTreeNode* Item(int index) const;
    TTreeNode* operator[](int index) const { return Item(index); }
    TTreeNode* GetFirstNode() const { return m_roots.empty() ? nullptr : m_roots.front(); }

    // Add puts a node after the last sibling of sibling (at the top level
    // when sibling is nullptr); AddChild after the last child of parent.
    TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
    TTreeNode* AddObject(TTreeNode* sibling, const AnsiString& text, void* data);
    TTreeNode* AddFirst(TTreeNode* sibling, const AnsiString& text);
    TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
    TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& text, void* data);
    TTreeNode* AddChildFirst(TTreeNode* parent, const AnsiString& text);
    // Puts a node before sibling.
    TTreeNode* Insert(TTreeNode* sibling, const AnsiString& text);
    void Delete(TTreeNode* node);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    TTreeNode* InsertNode(TTreeNode* parent, int index, const AnsiString& text, void* data);
    std::vector<TTreeNode*>& Siblings(TTreeNode* parent) { return parent ? parent->m_children : m_roots; }

    TCustomTreeView* m_owner = nullptr;
    std::vector<TTreeNode*> m_roots;
    int m_updateCount = 0;
};

using TTVChangedEvent = TEvent<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandedEvent = TEvent<void(TObject* Sender, TTreeNode* Node)>;
using TTVEditingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowEdit)>;
using TTVEditedEvent = TEvent<void(TObject* Sender, TTreeNode* Node, AnsiString& S)>;

// A tree of nodes, one row per visible node, indented by level, with a
// button to expand or collapse a node that has children. Keys: Up and Down
// move through the visible nodes, Right expands (or goes to the first
// child), Left collapses (or goes to the parent), Home and End, + and -,
// F2 edits the text.
class TCustomTreeView : public TCustomControl {
    KW_CLASS(TCustomTreeView, TCustomControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TTreeNodes* Items() const { return m_items; }
    TTreeNode* Selected() const { return m_selected; }
    void SetSelected(TTreeNode* node);
    TTreeNode* TopItem() const { return m_topItem; }
    void SetTopItem(TTreeNode* node);
    TTreeNode* GetNodeAt(int x, int y) const;
    void FullExpand();
    void FullCollapse();

    int Indent() const { return m_indent; }
    void SetIndent(int value);
    bool ShowLines() const { return m_showLines; }
    void SetShowLines(bool value);
    bool ShowButtons() const { return m_showButtons; }
    void SetShowButtons(bool value);
    bool ShowRoot() const { return m_showRoot; }
    void SetShowRoot(bool value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool value);
    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);
    bool IsEditing() const;
    TCustomEdit* EditControl() const;

    TTVChangedEvent OnChange;
    TTVChangingEvent OnChanging;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVCollapsingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    TTVEditingEvent OnEditing;
    TTVEditedEvent OnEdited;
    TTVExpandedEvent OnDeletion;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    virtual bool CanChange(TTreeNode* node);
    virtual void Change(TTreeNode* node);
    virtual bool CanExpand(TTreeNode* node);
    virtual void Expand(TTreeNode* node);
    virtual bool CanCollapse(TTreeNode* node);
    virtual void Collapse(TTreeNode* node);
    virtual bool CanEdit(TTreeNode* node);
    virtual void Edit(TTreeNode* node, AnsiString& text);
    virtual void Delete(TTreeNode* node);

    void Paint() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;
    unsigned DialogCode() override { return DLGC_WANTARROWS; }
    void DoExit() override;
    void Notification(TComponent* component, TOperation operation) override;

    int RowHeight() const;
    // The row of a shown node (client coordinates); empty when not shown.
    TRect NodeRect(const TTreeNode* node) const;
    // Where the node's text starts (after its indent, button and image).
    int TextLeft(const TTreeNode* node) const;

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    // The user (or program) selects: OnChanging, then the change, OnChange.
    bool Select(TTreeNode* node);
    bool SetNodeExpanded(TTreeNode* node, bool expanded);
    void NodeRemoving(TTreeNode* node);
    int VisibleIndex(const TTreeNode* node) const;
    int VisibleRows() const;
    void ScrollInView(TTreeNode* node);
    bool BeginEdit(TTreeNode* node);
    void EndEdit(bool accept);

    TTreeNodes* m_items = nullptr;
    TTreeNode* m_selected = nullptr;
    TTreeNode* m_topItem = nullptr;
    int m_indent = 19;
    bool m_showLines = true;
    bool m_showButtons = true;
    bool m_showRoot = true;
    bool m_readOnly = false;
    bool m_hideSelection = true;
    TCustomImageList* m_images = nullptr;
    TCustomEdit* m_editor = nullptr;
    TTreeNode* m_editing = nullptr;
};

class TTreeView : public TCustomTreeView {
    KW_CLASS(TTreeView, TCustomTreeView)
};

const TTypeInfo* TypeInfoTViewStyle();

const TTypeInfo* TypeInfoTToolButtonStyle();
const TTypeInfo* TypeInfoTStatusPanelStyle();
