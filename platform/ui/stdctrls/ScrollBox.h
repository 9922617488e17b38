#pragma once
// A scroll box: a container larger inside than it is on screen. Its scroll
// bars' positions say how far its contents are scrolled; scrolling moves
// the children, so a child's Left and Top are always where it is shown.
//
//   box->VertScrollBar()->SetPosition(120);   // contents move up by 120
//   box->ScrollInView(edit);                  // brings edit into sight

#include "platform/ui/core/Controls.h"
#include "platform/ui/core/Forms.h"

class TScrollingWinControl;

enum TScrollBarKind { sbHorizontal, sbVertical };

// One scroll bar of a scrolling control.
class TControlScrollBar : public TPersistent {
    KW_CLASS(TControlScrollBar, TPersistent)
public:
    void Create(TScrollingWinControl* control, TScrollBarKind kind);

    TScrollBarKind Kind() const { return m_kind; }
    // How far the contents are scrolled, from 0 to Range less the client
    // extent; other values are clamped.
    int Position() const { return m_position; }
    void SetPosition(int position);
    // The extent of the contents; with the control's AutoScroll it follows
    // the children.
    int Range() const { return m_range; }
    void SetRange(int range);
    int Increment() const { return m_increment; }
    void SetIncrement(int increment) { m_increment = increment; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    // The bar is needed: the contents are larger than the client area.
    bool IsScrollBarVisible() const;
    // The largest position.
    int MaxPosition() const;

private:
    int ClientExtent() const;
    void ScrollTo(int position);

    TScrollingWinControl* m_control = nullptr;
    TScrollBarKind m_kind = sbHorizontal;
    int m_position = 0;
    int m_range = 0;
    int m_increment = 8;
    bool m_visible = true;
};

class TScrollingWinControl : public TWinControl {
    KW_CLASS(TScrollingWinControl, TWinControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TControlScrollBar* HorzScrollBar() const { return m_horz; }
    TControlScrollBar* VertScrollBar() const { return m_vert; }
    // The ranges follow the children's extent.
    bool AutoScroll() const { return m_autoScroll; }
    void SetAutoScroll(bool value);
    // Moves every child by (dx, dy).
    void ScrollBy(int dx, int dy);
    // Scrolls as little as needed to show the control (a descendant).
    void ScrollInView(TControl* control);
    // Recomputes the ranges from the children (AutoScroll).
    void UpdateScrollRanges();

protected:
    void AlignControls(TControl* control, TRect& rect) override;

private:
    TControlScrollBar* m_horz = nullptr;
    TControlScrollBar* m_vert = nullptr;
    bool m_autoScroll = true;
};

class TScrollBox : public TScrollingWinControl {
    KW_CLASS(TScrollBox, TScrollingWinControl)
public:
    void Create(TComponent* owner) override;

    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);

    void WndProc(TMessage& message) override;

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    TBorderStyle m_borderStyle = bsSingle;
};
