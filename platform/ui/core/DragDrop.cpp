// The drag in progress: one at a time, like the mouse that makes it. The
// source and the control under the mouse are followed while they live; a
// control freed during the drag ends it without a drop.

#include "platform/ui/core/Controls.h"

#include "platform/rtl/Classes.h"

#include <cstdlib>

namespace {

// Without a Source there is no drag. A Source with Started false is a drag still waiting for the
// mouse to pass the threshold. Target is the control that last got DragOver, and Accepted is what
// it answered.
struct TDrag {
    TControl* Source = nullptr;
    bool Started = false;
    TPoint Start;            // where a pending drag was asked for, on the screen
    int Threshold = 5;
    TControl* Target = nullptr;
    bool Accepted = false;
};

TDrag& Drag()
{
    static TDrag drag;
    return drag;
}

// Where the left button last went down, on the screen: a drag asked for at
// a press counts its threshold from there.
TPoint& LastPress()
{
    static TPoint at;
    return at;
}

void Leave(TDrag& d, TPoint screen)
{
    // Target and answer are cleared before the handler runs, so code called from it already finds
    // the drag without a target.
    TControl* target = d.Target;
    d.Target = nullptr;
    d.Accepted = false;
    if (target && IsLiveComponent(target)) {
        const TPoint p = target->ScreenToClient(screen);
        bool ignored = false;
        target->DragOver(d.Source, p.X, p.Y, dsDragLeave, ignored);
    }
}

void Finish(TControl* target, TPoint screen)
{
    // The drag is copied and the shared state reset before any handler runs. Dragging() is then
    // false inside OnDragDrop and OnEndDrag, and a handler may begin a new drag without losing it
    // here. A drag that never started ends without events.
    TDrag d = Drag();
    Drag() = {};
    if (!d.Source || !IsLiveComponent(d.Source) || !d.Started)
        return;
    // The release went to the drag, not to the control that was pressed.
    d.Source->SetControlState(d.Source->ControlState() - TControlState{csClicked, csLButtonDown});
    const TPoint p = target && IsLiveComponent(target) ? target->ScreenToClient(screen) : d.Source->ScreenToClient(screen);
    if (target && IsLiveComponent(target))
        target->DragDrop(d.Source, p.X, p.Y);
    // The target is checked again because its own drop handler may have freed it; the source is
    // then told of no target.
    d.Source->DoEndDrag(target && IsLiveComponent(target) ? target : nullptr, p.X, p.Y);
}

void StartDrag(TDrag& d)
{
    // Set before the event, so that a handler calling EndDrag ends a started drag and OnEndDrag
    // still follows.
    d.Started = true;
    TObject* dragObject = nullptr;
    d.Source->DoStartDrag(dragObject);
}

} // namespace

void TControl::BeginDrag(bool Immediate, int Threshold)
{
    if (Dragging())
        return;
    TDrag& d = Drag();
    d = {};
    d.Source = this;
    // A negative threshold stands for the usual 5 pixels.
    d.Threshold = Threshold < 0 ? 5 : Threshold;
    d.Start = LastPress();
    if (Immediate)
        StartDrag(d);
}

void TControl::EndDrag(bool Drop)
{
    // Dragging() holds for a waiting drag too, so this also calls off one that has not passed its
    // threshold.
    if (!Dragging())
        return;
    TDrag& d = Drag();
    // Asking for a drop is not enough: a target that refused its last DragOver gets none, and the
    // drag ends as cancelled.
    TControl* target = Drop && d.Accepted ? d.Target : nullptr;
    // No mouse position is known here, so the corner of the target, or else of this control,
    // stands in and the handlers get 0, 0.
    const TPoint screen = target ? target->ClientToScreen({0, 0}) : ClientToScreen({0, 0});
    Finish(target, screen);
}

bool TControl::Dragging() const { return Drag().Source == this; }

void TControl::DoStartDrag(TObject*& DragObject)
{
    TStartDragEvent& event = m_dragKind == dkDock ? OnStartDock : OnStartDrag;
    if (event)
        event(this, DragObject);
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept)
{
    auto* source = dynamic_cast<TControl*>(Source);
    TDragOverEvent& event = source && source->DragKind() == dkDock ? OnDockOver : OnDragOver;
    Accept = false;
    if (event) {
        // A control without a handler refuses; one with a handler accepts unless the handler
        // clears Accept.
        Accept = true;
        event(this, Source, X, Y, State, Accept);
    }
}

void TControl::DragDrop(TObject* Source, int X, int Y)
{
    auto* source = dynamic_cast<TControl*>(Source);
    TDragDropEvent& event = source && source->DragKind() == dkDock ? OnDockDrop : OnDragDrop;
    if (event)
        event(this, Source, X, Y);
}

void TControl::DoEndDrag(TObject* Target, int X, int Y)
{
    TEndDragEvent& event = m_dragKind == dkDock ? OnEndDock : OnEndDrag;
    if (event)
        event(this, Target, X, Y);
}

namespace detail {

void NoteMousePress(TPoint screen) { LastPress() = screen; }

bool DragMouseMove(TControl* over, TPoint p)
{
    TDrag& d = Drag();
    if (!d.Source)
        return false;
    if (!IsLiveComponent(d.Source)) {
        d = {};
        return false;
    }
    const TPoint screen = over ? over->ClientToScreen(p) : p;
    if (!d.Started) {
        // Either direction is enough. With a threshold of 5 and a press at 100,100, a move to
        // 104,104 keeps waiting and one to 105,100 starts the drag.
        if (std::abs(screen.X - d.Start.X) < d.Threshold && std::abs(screen.Y - d.Start.Y) < d.Threshold)
            return false;
        StartDrag(d);
        if (Drag().Source != d.Source)
            return true;
    }
    if (over != d.Target)
        Leave(d, screen);
    if (over && IsLiveComponent(over)) {
        // Leave has cleared the target if the mouse changed controls, so a new control gets
        // dsDragEnter first and dsDragMove from the next move on.
        const TDragState state = over == d.Target ? dsDragMove : dsDragEnter;
        d.Target = over;
        bool accept = false;
        over->DragOver(d.Source, p.X, p.Y, state, accept);
        d.Accepted = accept;
    }
    return true;
}

bool DragMouseUp(TControl* over, TPoint p)
{
    TDrag& d = Drag();
    if (!d.Source)
        return false;
    // Released before the threshold was passed: the drag is forgotten and false reports that it
    // did not take the release.
    if (!d.Started) {
        d = {};
        return false;
    }
    const TPoint screen = over ? over->ClientToScreen(p) : p;
    // The release may come over a control no move has reached yet; it is asked here first, so that
    // its own answer decides.
    if (over != d.Target)
        DragMouseMove(over, p);
    TControl* target = Drag().Accepted ? Drag().Target : nullptr;
    // A refusing target gets dsDragLeave; an accepting one gets the drop instead, with no leave
    // before it.
    if (!target)
        Leave(Drag(), screen);
    Finish(target, screen);
    return true;
}

} // namespace detail
