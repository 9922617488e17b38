/*
 * Implements the behaviour of a control that can hold other controls and take the focus. Graphic
 * and windowed children live in two separate lists, which indexed access joins into one sequence
 * for painting, alignment and broadcasting; a third list keeps the windowed children in tab order.
 * A change of size first shifts the anchored children, then lays out the aligned ones in a pass
 * that a nesting counter can postpone. Keys, clicks, focus changes and property changes arrive as
 * messages in WndProc, and requests for the focus are handed to the parent form, which knows the
 * focused control.
 */
#include "platform/ui/core/Controls.h"

#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/MessageQueue_p.h"

#include <algorithm>

void TWinControl::Create(TComponent* owner)
{
    inherited::Create(owner);
}

// Children go from the highest index down, so windowed ones are freed before graphic ones.
void TWinControl::Destroy()
{
    // A windowed control frees the controls that sit on it, whoever owns
    // them; each one leaves this list as it goes.
    while (ControlCount() > 0)
        Controls(ControlCount() - 1)->Free();
    ReleaseHandle();
    inherited::Destroy();
}

// Children

TControl* TWinControl::Controls(int index) const
{
    if (index < 0 || index >= ControlCount())
        throw EListError(Format(SListIndexError, {index}));
    auto i = static_cast<std::size_t>(index);
    // Graphic children take the low indexes and windowed ones follow. With two graphic and three
    // windowed children, index 1 is a graphic one and index 3 is m_wins[1].
    if (i < m_graphics.size())
        return m_graphics[i];
    return m_wins[i - m_graphics.size()];
}

// Climbs the parent chain from the given control, so a control contains itself and null gives
// false.
bool TWinControl::ContainsControl(const TControl* control) const
{
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this)
            return true;
    return false;
}

// Looks at direct children only, with pos in the coordinates of their bounds. Both lists are
// searched backwards, windowed ones first, which is the reverse of the painting order: where
// children overlap, the one painted last is found.
TControl* TWinControl::ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls) const
{
    auto hit = [&](TControl* c) {
        return c->Visible() && (allowDisabled || c->Enabled()) && c->BoundsRect().Contains(pos);
    };
    if (allowWinControls)
        for (auto it = m_wins.rbegin(); it != m_wins.rend(); ++it)
            if (hit(*it))
                return *it;
    for (auto it = m_graphics.rbegin(); it != m_graphics.rend(); ++it)
        if (hit(*it))
            return *it;
    return nullptr;
}

void TWinControl::InsertControl(TControl* control)
{
    // Inserting a child twice changes nothing. The lists of a former parent are not touched here,
    // so a control must leave that parent before it comes to this one.
    if (control->m_parent == this)
        return;
    control->m_parent = this;
    // RemoveControl makes the same class test; the two must agree, or a control would stay behind
    // in one of the lists.
    if (control->InheritsFrom(TWinControl::StaticClass())) {
        auto* win = static_cast<TWinControl*>(control);
        m_wins.push_back(win);
        InsertTab(win);
    } else {
        m_graphics.push_back(control);
    }
    // By now the child is in its list and its parent link is set, so whatever handles these
    // messages can already reach the new parent.
    control->Perform(CM_PARENTCOLORCHANGED);
    control->Perform(CM_PARENTFONTCHANGED);
    control->Perform(CM_PARENTSHOWHINTCHANGED);
    if (control->Align() != alNone)
        AlignChildren(control);
    control->Invalidate();
}

void TWinControl::RemoveControl(TControl* control)
{
    if (control->m_parent != this)
        return;
    // The parent link stays in place until the lists, the focus and the capture have let go of the
    // control.
    control->Invalidate();
    if (control->InheritsFrom(TWinControl::StaticClass())) {
        auto* win = static_cast<TWinControl*>(control);
        if (TCustomForm* form = GetParentForm(this))
            form->DefocusControl(win, true);
        RemoveTab(win);
        m_wins.erase(std::remove(m_wins.begin(), m_wins.end(), win), m_wins.end());
    } else {
        m_graphics.erase(std::remove(m_graphics.begin(), m_graphics.end(), control), m_graphics.end());
    }
    // Otherwise the capture would go on naming a control that has left the tree and may be about
    // to be freed.
    if (GetCaptureControl() == control)
        SetCaptureControl(nullptr);
    control->m_parent = nullptr;
    // An unaligned child leaves no gap to close, and a parent that is being destroyed needs no new
    // layout.
    if (control->Align() != alNone && !ComponentState().Contains(csDestroying))
        AlignChildren(nullptr);
}

// Handle

HWND TWinControl::Handle()
{
    // The handle is made on first request and registered with its control. After ReleaseHandle the
    // next call makes a new one.
    if (!m_handle) {
        m_handle = detail::NewHandle();
        detail::RegisterHandle(m_handle, this);
    }
    return m_handle;
}

void TWinControl::ReleaseHandle()
{
    if (m_handle) {
        detail::UnregisterHandle(m_handle);
        m_handle = 0;
    }
}

// Alignment

void TWinControl::DisableAlign()
{
    ++m_alignLevel;
}

// Calls nest, and only the one that brings the counter back to zero realigns, provided a request
// came in meanwhile. After two DisableAlign calls the first EnableAlign goes from 2 to 1 and does
// nothing, the second from 1 to 0 and realigns. A surplus call leaves the counter at zero.
void TWinControl::EnableAlign()
{
    if (m_alignLevel > 0 && --m_alignLevel == 0 && ControlState().Contains(csAlignmentNeeded))
        Realign();
}

void TWinControl::Realign()
{
    AlignChildren(nullptr);
}

void TWinControl::AlignChildren(TControl* control)
{
    // Only the fact that alignment was asked for is kept, not the control that asked, which is why
    // Realign later passes null.
    if (m_alignLevel > 0 || ComponentState().Contains(csDestroying)) {
        m_controlState << csAlignmentNeeded;
        return;
    }
    // Moving a child during the pass can lead back here. Such a nested request is dropped, not
    // recorded.
    if (m_aligning)
        return;
    TRestore aligning(m_aligning, true);
    // Cleared before the pass rather than after it, so that a request recorded while the pass runs
    // is not lost.
    m_controlState >> csAlignmentNeeded;
    TRect rect = ClientRect();
    AlignControls(control, rect);
}

// Each placed child cuts its strip off rect, and the next gets what is left. In a 200 by 100 area,
// a top child 20 high takes the full width, a left child 50 wide then gets the remaining height of
// 80, and a client child ends up at (50, 20) with 150 by 80.
void TWinControl::AlignControls(TControl*, TRect& rect)
{
    // Top first, then bottom, left, right and what remains for the client
    // ones; within one kind in the order of their places.
    std::vector<TControl*> all;
    for (int i = 0; i < ControlCount(); ++i)
        all.push_back(Controls(i));
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> list;
        for (TControl* c : all)
            if (c->Align() == align && c->Visible())
                list.push_back(c);
        // The child nearest the edge comes first: bottom and right ones are compared by their far
        // edges. Equal places keep the child order, since the sort is stable.
        std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
            switch (align) {
            case alTop: return a->Top() < b->Top();
            case alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
            case alLeft: return a->Left() < b->Left();
            case alRight: return a->Left() + a->Width() > b->Left() + b->Width();
            default: return false;
            }
        });
        for (TControl* c : list) {
            int w = c->Width();
            int h = c->Height();
            switch (align) {
            case alTop:
                c->SetBounds(rect.Left, rect.Top, rect.Width(), h);
                rect.Top += h;
                break;
            case alBottom:
                c->SetBounds(rect.Left, rect.Bottom - h, rect.Width(), h);
                rect.Bottom -= h;
                break;
            case alLeft:
                c->SetBounds(rect.Left, rect.Top, w, rect.Height());
                rect.Left += w;
                break;
            case alRight:
                c->SetBounds(rect.Right - w, rect.Top, w, rect.Height());
                rect.Right -= w;
                break;
            // The rectangle is not reduced here, so several client children all get the same area.
            default:
                c->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
                break;
            }
        }
    }
}

// Anchored to both opposite sides a child stretches, to the far side alone it moves, otherwise it
// stays. If the client width grows from 300 to 340, a child at left 200 with width 50 moves to 240
// with akRight alone, or becomes 90 wide when akLeft is set too.
void TWinControl::AnchorChildren(int oldClientWidth, int oldClientHeight)
{
    int dw = ClientWidth() - oldClientWidth;
    int dh = ClientHeight() - oldClientHeight;
    if ((dw == 0 && dh == 0) || ComponentState().Contains(csLoading))
        return;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Aligned children get their bounds from the alignment pass instead.
        if (c->Align() != alNone)
            continue;
        TAnchors a = c->Anchors();
        int left = c->Left(), top = c->Top(), width = c->Width(), height = c->Height();
        if (a.Contains(akRight)) {
            if (a.Contains(akLeft))
                width += dw;
            else
                left += dw;
        }
        if (a.Contains(akBottom)) {
            if (a.Contains(akTop))
                height += dh;
            else
                top += dh;
        }
        c->SetBounds(left, top, width, height);
    }
}

void TWinControl::BoundsChanged(int oldWidth, int oldHeight)
{
    // A mere move leaves the children alone, as their positions are relative to this control.
    if (oldWidth != Width() || oldHeight != Height()) {
        // The client area changed by as much as the bounds did.
        AnchorChildren(ClientWidth() - (Width() - oldWidth), ClientHeight() - (Height() - oldHeight));
        Realign();
    }
    inherited::BoundsChanged(oldWidth, oldHeight);
}

// Focus

bool TWinControl::CanFocus() const
{
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return false;
    // Every control on the way up must be visible and enabled. The form itself ends the loop and
    // is tested below, which also covers the case where this control is the form.
    for (const TControl* c = this; c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return form->Visible() && form->Enabled();
}

bool TWinControl::Focused() const
{
    // The form can have a focused control while inactive, so both conditions are needed.
    // ContainsFocus does not ask whether the form is active.
    TCustomForm* form = GetParentForm(this);
    return form && form->Active() && form->FocusedControl() == this;
}

void TWinControl::SetFocus()
{
    // The result is used without a null test, so ValidParentForm must deliver a form or not return
    // at all.
    ValidParentForm(this)->FocusControl(this);
}

bool TWinControl::ContainsFocus() const
{
    TCustomForm* form = GetParentForm(this);
    return form && form->FocusedControl() && ContainsControl(form->FocusedControl());
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

// Tab order

void TWinControl::InsertTab(TWinControl* control)
{
    m_tabList.push_back(control);
}

void TWinControl::RemoveTab(TWinControl* control)
{
    m_tabList.erase(std::remove(m_tabList.begin(), m_tabList.end(), control), m_tabList.end());
}

// The position among the parent's windowed children, or -1 without a parent.
int TWinControl::TabOrder() const
{
    if (!Parent())
        return -1;
    const auto& list = Parent()->m_tabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order)
{
    if (!Parent())
        return;
    auto& list = Parent()->m_tabList;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end())
        return;
    list.erase(it);
    // The control is already out of the list, so the upper limit is the number of its siblings.
    // With four entries three remain, and an order of 10 becomes 3, the last place; a negative one
    // becomes 0.
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
}

void TWinControl::SetTabStop(bool value)
{
    if (value == m_tabStop)
        return;
    // Stored before the message goes out, so that handlers see the new value.
    m_tabStop = value;
    Perform(CM_TABSTOPCHANGED);
}

// Appends to the list without clearing it. A container comes before its own children, and its
// whole subtree before its next sibling.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const
{
    for (TWinControl* c : m_tabList) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) const
{
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty())
        return nullptr;
    int count = static_cast<int>(list.size());
    auto found = std::find(list.begin(), list.end(), current);
    // An unknown or null current starts one step outside the wanted end: going forward, count - 1
    // wraps to 0; going backward, 0 wraps to count - 1.
    int start = found == list.end() ? (goForward ? count - 1 : 0) : static_cast<int>(found - list.begin());
    int i = start;
    // The starting entry is tested last. With four entries and current at index 3, going forward
    // tries 0, 1, 2 and then 3, so current itself is returned if nothing else qualifies.
    do {
        if (goForward) {
            if (++i == count)
                i = 0;
        } else {
            if (i == 0)
                i = count;
            --i;
        }
        TWinControl* c = list[static_cast<std::size_t>(i)];
        if (c->CanFocus() && (!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this))
            return c;
    } while (i != start);
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop)
{
    // With the tab stop check the search covers all descendants; without it, only direct children
    // qualify.
    if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop))
        next->SetFocus();
}

void TWinControl::SelectFirst()
{
    if (TWinControl* first = FindNextControl(nullptr, true, true, false))
        first->SetFocus();
}

// Keys

bool TWinControl::DoKeyDown(TMessage& m)
{
    TWMKey key(m);
    TCustomForm* form = GetParentForm(this);
    // A form with key preview sees the key first and can consume it. The test against this keeps
    // the form from calling itself without end.
    if (form && form != this && form->KeyPreview() && form->DoKeyDown(m))
        return true;
    WORD k = key.CharCode();
    KeyDown(k, key.Shift());
    // A handler consumes the key by setting it to zero; writing it back lets later readers of the
    // message see that or a replaced key.
    key.SetCharCode(k);
    return k == 0;
}

bool TWinControl::DoKeyPress(TMessage& m)
{
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyPress(m))
        return true;
    char c = static_cast<char>(m.WParam);
    KeyPress(c);
    // The cast keeps codes above 127 positive: where char is signed, 0xE9 would otherwise be
    // sign-extended to a huge value instead of staying 233.
    m.WParam = static_cast<unsigned char>(c);
    return c == 0;
}

bool TWinControl::DoKeyUp(TMessage& m)
{
    TWMKey key(m);
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyUp(m))
        return true;
    WORD k = key.CharCode();
    KeyUp(k, key.Shift());
    key.SetCharCode(k);
    return k == 0;
}

void TWinControl::KeyDown(WORD& key, TShiftState shift)
{
    if (OnKeyDown && !ControlStyle().Contains(csNoStdEvents))
        OnKeyDown(this, key, shift);
}

void TWinControl::KeyPress(char& key)
{
    if (OnKeyPress && !ControlStyle().Contains(csNoStdEvents))
        OnKeyPress(this, key);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift)
{
    if (OnKeyUp && !ControlStyle().Contains(csNoStdEvents))
        OnKeyUp(this, key, shift);
}

// Children get the same message in index order until one sets a non-zero result. Windowed children
// pass dialog messages on in the same way, so these travel down the tree.
void TWinControl::Broadcast(TMessage& m)
{
    for (int i = 0; i < ControlCount(); ++i) {
        Controls(i)->WndProc(m);
        if (m.Result != 0)
            return;
    }
}

// Painting

void TWinControl::PaintTo(TCanvas* canvas)
{
    TCanvasSaver saver(canvas);
    // A child is clipped to its bounds by its parent; a form to its client area.
    if (!Parent())
        canvas->IntersectClipRect(ClientRect());
    // The canvas travels as a pointer in WParam. The background is erased first so that the
    // control's own painting lies on top of it.
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas));
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(canvas));
    // Graphic children first: windowed ones always lie above them.
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible())
            continue;
        // Opened anew for each child, so that one child's origin and clipping do not carry over to
        // the next.
        TCanvasSaver childSaver(canvas);
        canvas->MoveOrigin(c->Left(), c->Top());
        canvas->IntersectClipRect(Rect(0, 0, c->Width(), c->Height()));
        c->PaintTo(canvas);
    }
}

// Messages

void TWinControl::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A disabled control drops the key: the message does not reach the inherited handler
        // either way.
        if (Enabled())
            DoKeyDown(m);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (Enabled())
            DoKeyUp(m);
        return;
    case WM_CHAR:
        if (Enabled())
            DoKeyPress(m);
        return;
    case WM_GETDLGCODE:
        m.Result = static_cast<LRESULT>(DialogCode());
        return;
    case CM_ENTER:
        DoEnter();
        return;
    case CM_EXIT:
        DoExit();
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
        Broadcast(m);
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A control that takes part in tab navigation takes the focus when
        // it is clicked, before the press is handled.
        if (Enabled() && TabStop() && CanFocus() && !Focused())
            SetFocus();
        // The press still goes on to the inherited handler once the focus has been dealt with.
        break;
    case WM_ERASEBKGND: {
        auto* canvas = reinterpret_cast<TCanvas*>(m.WParam);
        canvas->Brush()->SetColor(Color());
        canvas->Brush()->SetStyle(bsSolid);
        canvas->FillRect(ClientRect());
        // A non-zero result reports the background as erased.
        m.Result = 1;
        return;
    }
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
        inherited::WndProc(m);
        // A control that is hidden or disabled must not keep the focus. The form is left out,
        // since it cannot be defocused within itself.
        if (!Visible() || !Enabled())
            if (TCustomForm* form = GetParentForm(this); form && form != this)
                form->DefocusControl(this, false);
        return;
    case CM_COLORCHANGED:
        // The control handles its own change first, then tells its direct children.
        inherited::WndProc(m);
        for (int i = 0; i < ControlCount(); ++i)
            Controls(i)->Perform(CM_PARENTCOLORCHANGED);
        return;
    case CM_FONTCHANGED:
        inherited::WndProc(m);
        for (int i = 0; i < ControlCount(); ++i)
            Controls(i)->Perform(CM_PARENTFONTCHANGED);
        return;
    case CM_SHOWHINTCHANGED:
        inherited::WndProc(m);
        for (int i = 0; i < ControlCount(); ++i)
            Controls(i)->Perform(CM_PARENTSHOWHINTCHANGED);
        return;
    default:
        break;
    }
    inherited::WndProc(m);
}

// The setters named here run on assignment, so a TabOrder is clamped to the siblings present at
// that moment.
void TWinControl::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TWinControl>()
        .Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder)
        .Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(0)
        .Event("OnEnter", &TWinControl::OnEnter)
        .Event("OnExit", &TWinControl::OnExit)
        .Event("OnKeyDown", &TWinControl::OnKeyDown)
        .Event("OnKeyPress", &TWinControl::OnKeyPress)
        .Event("OnKeyUp", &TWinControl::OnKeyUp);
}
