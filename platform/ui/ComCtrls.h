#pragma once
// The common controls: page control and tab sheets, status bar, tool bar
// and tool buttons, progress bar, list view and tree view.
//
//   auto* pg = New<TPageControl>(form);  pg->SetParent(form);
//   auto* ts = New<TTabSheet>(form);     ts->SetPageControl(pg);  ts->SetCaption(GB("一般"));
//   sb->Panels()->Add()->SetText(GB("浏览"));
//   btnAdd->SetParent(ToolBar1);         // buttons line up in the order they come

#include "platform/ui/Collection.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/ExtCtrls.h"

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
// order they were put on it.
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

    // Lays the buttons out again.
    void ArrangeButtons();

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;
    void AlignControls(TControl* control, TRect& rect) override;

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

const TTypeInfo* TypeInfoTToolButtonStyle();
const TTypeInfo* TypeInfoTStatusPanelStyle();
