#pragma once
// The tab set: a row of tabs under a grid or a page, one of them selected.
// Unlike a page control it holds no pages; the program shows what the
// selected tab stands for (OnClick, or TabIndex read back).
//
//   auto* ts = New<TTabSet>(form);  ts->SetParent(form);
//   ts->Tabs()->SetText(GB("计数\r\n计量-数值\r\n计量-文字"));
//   ts->SetTabIndex(0);
//   ts->OnClick = MakeEvent(form, &TfrmX::TabSet1Click);

#include "platform/rtl/StringList.h"
#include "platform/ui/core/Controls.h"

// A change of the selected tab: AllowChange false keeps the old one.
using TTabChangeEvent = TEvent<void(TObject* Sender, int NewTab, bool& AllowChange)>;

class TTabSet : public TCustomControl {
    KW_CLASS(TTabSet, TCustomControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // The tab texts; changing them keeps TabIndex where it still fits.
    TStrings* Tabs() const { return m_tabs; }
    void SetTabs(TStrings* tabs) { m_tabs->Assign(tabs); }
    // -1 for none. Every change, by the user or the program, asks OnChange
    // first and runs OnClick after; an index out of range raises
    // EInvalidOperation.
    int TabIndex() const { return m_tabIndex; }
    void SetTabIndex(int index);
    // Selects the next (previous) tab, wrapping around.
    void SelectNext(bool goForward);

    // Colours of the strip, the selected tab and the others.
    TColor BackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(TColor color);
    TColor SelectedColor() const { return m_selectedColor; }
    void SetSelectedColor(TColor color);
    TColor UnselectedColor() const { return m_unselectedColor; }
    void SetUnselectedColor(TColor color);
    // Pixels before the first tab.
    int StartMargin() const { return m_startMargin; }
    void SetStartMargin(int value);

    // The rectangle of tab index (client coordinates); the tab at a point
    // (-1 when none).
    TRect TabRect(int index) const;
    int ItemAtPos(TPoint pos) const;

    TTabChangeEvent OnChange;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override point: asks OnChange.
    virtual bool CanChange(int newIndex);
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    void TabsChanged(TObject* sender);

    TStringList* m_tabs = nullptr;
    int m_tabIndex = -1;
    TColor m_backgroundColor = clBtnFace;
    TColor m_selectedColor = clBtnFace;
    TColor m_unselectedColor = clWindow;
    int m_startMargin = 5;
};
