/*
 * Builds small trees of forms, panels, edits and labels, changes one thing at a time and checks
 * the bounds, properties or hits that follow. Message and wheel tests work through the text in
 * Trace(): handlers append a short entry per call and the expectation compares the whole string,
 * so the order of calls and the absence of extra ones are checked too. Tests that read several
 * steps clear the trace between them. Painting is checked the same way, through a canvas back end
 * that logs its drawing calls. Roots made with a nullptr owner belong to no other component, so
 * the tests free them themselves.
 */
#include "platform/ui/core/Controls.h"

#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/core/GraphicsRecording.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

using namespace testdoubles;

namespace {

class TControlTest : public UiTest {};

TEST_F(TControlTest, OwnerAndParentAreSeparateTrees)
{
    auto* form = New<TForm>(nullptr);
    auto* panel = Add<TTestPanel>(form, "pnl", 0, 0, 200, 100);
    auto* edit = Add<TTestEdit>(panel, "ed", 10, 10);
    // A label owned by the edit sits on the edit's parent.
    auto* label = New<TTestLabel>(edit);
    label->SetParent(edit->Parent());
    EXPECT_EQ(label->Owner(), edit);
    EXPECT_EQ(label->Parent(), panel);
    EXPECT_EQ(panel->ControlCount(), 2);
    // The graphic child comes first in Controls, then the windowed one.
    EXPECT_EQ(panel->Controls(0), label);
    // The edit was put on the panel before the label, so index 1 shows that the kind of control
    // outranks the order of insertion.
    EXPECT_EQ(panel->Controls(1), edit);
    // Freeing the edit frees its label, which leaves the panel.
    edit->Free();
    EXPECT_EQ(panel->ControlCount(), 0);
    form->Free();
}

TEST_F(TControlTest, FreeingAParentFreesWhatSitsOnIt)
{
    auto* form = New<TForm>(nullptr);
    auto* panel = Add<TTestPanel>(form, "pnl", 0, 0, 200, 100);
    Add<TTestEdit>(panel, "ed", 10, 10);
    // The edit sits on the panel yet counts among the form's components, so the form owns both.
    // Its disappearance below therefore comes from the parent being freed, not from the owner.
    EXPECT_EQ(form->ComponentCount(), 2);
    panel->Free();
    EXPECT_EQ(form->ComponentCount(), 0);
    form->Free();
}

TEST_F(TControlTest, AlignedChildrenShareTheClientAreaAndFollowResizes)
{
    auto* panel = New<TTestPanel>(nullptr);
    panel->SetBounds(0, 0, 200, 100);
    auto make = [&](const char* name, TAlign align, int w, int h) {
        auto* c = New<TTestPanel>(panel);
        c->SetName(name);
        // The size is given before the alignment because each side keeps only one dimension of it:
        // alTop and alBottom keep the height, alLeft and alRight the width. The other dimension,
        // and both for alClient, are replaced by the layout.
        c->SetBounds(0, 0, w, h);
        c->SetParent(panel);
        c->SetAlign(align);
        return c;
    };
    auto* top = make("top", alTop, 10, 20);
    auto* bottom = make("bottom", alBottom, 10, 15);
    auto* left = make("left", alLeft, 30, 10);
    auto* right = make("right", alRight, 40, 10);
    auto* client = make("client", alClient, 1, 1);
    struct Case {
        TControl* control;
        TRect bounds;
    };
    for (auto [w, h] : {std::pair{200, 100}, std::pair{300, 150}}) {
        panel->SetBounds(0, 0, w, h);
        // Top and bottom span the full width, left and right share the height between them, and
        // the client control gets the rest. At 300 by 150 the left panel runs from y 20 to 135 and
        // the client panel covers 30,20 to 260,135.
        for (const Case& c : {Case{top, Rect(0, 0, w, 20)}, Case{bottom, Rect(0, h - 15, w, h)}, Case{left, Rect(0, 20, 30, h - 15)},
                 Case{right, Rect(w - 40, 20, w, h - 15)}, Case{client, Rect(30, 20, w - 40, h - 15)}}) {
            SCOPED_TRACE(c.control->Name().str() + " at width " + std::to_string(w));
            EXPECT_EQ(c.control->BoundsRect(), c.bounds);
        }
    }
    // A hidden aligned control gives its room back.
    top->SetVisible(false);
    // The panel is still 300 by 150 from the last pass, so only the top edge moves, from 20 to 0;
    // 260 is 300 - 40 and 135 is 150 - 15.
    EXPECT_EQ(client->BoundsRect(), Rect(30, 0, 260, 135));
    panel->Free();
}

TEST_F(TControlTest, AnchorsKeepTheDistanceToTheAnchoredEdges)
{
    auto* panel = New<TTestPanel>(nullptr);
    panel->SetBounds(0, 0, 200, 100);
    auto* right = New<TTestPanel>(panel);
    right->SetParent(panel);
    right->SetBounds(150, 10, 40, 20);
    // The distances to keep are those at this moment: the right edge is at 190 in a panel 200
    // wide, so 10 remain free. Without akLeft the width stays 40 and the control moves.
    right->SetAnchors({akRight, akTop});
    auto* stretch = New<TTestPanel>(panel);
    stretch->SetParent(panel);
    stretch->SetBounds(10, 50, 180, 40);
    stretch->SetAnchors({akLeft, akRight, akBottom, akTop});
    // The panel grows by 100 across and 20 down. The first control shifts from x 150 to 250 and
    // ignores the extra height; the second is anchored on all four sides, so its right edge goes
    // from 190 to 290 and its bottom from 90 to 110.
    panel->SetBounds(0, 0, 300, 120);
    EXPECT_EQ(right->BoundsRect(), Rect(250, 10, 290, 30));
    EXPECT_EQ(stretch->BoundsRect(), Rect(10, 50, 290, 110));
    panel->Free();
}

TEST_F(TControlTest, ColourAndFontFollowTheParentUntilSet)
{
    auto* panel = New<TTestPanel>(nullptr);
    auto* edit = New<TTestEdit>(panel);
    edit->SetParent(panel);
    panel->SetColor(clRed);
    panel->Font()->SetHeight(-20);
    EXPECT_EQ(edit->Color(), clRed);
    EXPECT_EQ(edit->Font()->Height(), -20);
    // Taking over the parent's font also changes the edit's own font object. The flag has to
    // survive that, or the edit would stop following after the first change.
    EXPECT_TRUE(edit->ParentFont());
    // Changing the font object in place counts as setting the font, so ParentFont is cleared
    // without a call to SetFont.
    edit->Font()->SetHeight(-13);
    edit->SetColor(clYellow);
    EXPECT_FALSE(edit->ParentFont());
    EXPECT_FALSE(edit->ParentColor());
    panel->SetColor(clBlue);
    panel->Font()->SetHeight(-30);
    EXPECT_EQ(edit->Color(), clYellow);
    EXPECT_EQ(edit->Font()->Height(), -13);
    edit->SetParentColor(true);
    // Switching the flag on fetches the parent's present colour at once; the panel does not have
    // to change again.
    EXPECT_EQ(edit->Color(), clBlue);
    panel->Free();
}

TEST_F(TControlTest, Ctl3DFollowsTheParentUntilSetAndAgainWhenParentCtl3DIsSwitchedOn)
{
    auto* form = New<TForm>(nullptr);
    // Controls start with the 3D look on, so finding it off in the children proves that they took
    // it from the form.
    form->SetCtl3D(false);
    auto* panel = Add<TTestPanel>(form, "pnl", 0, 0, 200, 100);
    auto* edit = Add<TTestEdit>(panel, "ed", 10, 10);
    // Taken over on arrival and passed down through the panel.
    EXPECT_FALSE(panel->Ctl3D());
    EXPECT_FALSE(edit->Ctl3D());
    form->SetCtl3D(true);
    EXPECT_TRUE(edit->Ctl3D());
    edit->SetCtl3D(false);
    EXPECT_FALSE(edit->ParentCtl3D());
    form->SetCtl3D(true);
    panel->SetCtl3D(true);
    EXPECT_FALSE(edit->Ctl3D());
    // By name, as a form layout sets it.
    SetOrdProp(edit, "ParentCtl3D", 1);
    EXPECT_TRUE(edit->Ctl3D());
    EXPECT_EQ(GetOrdProp(edit, "Ctl3D"), 1);
    form->Free();
}

TEST_F(TControlTest, PublishedPropertiesWorkByName)
{
    auto* form = New<TForm>(nullptr);
    auto* edit = Add<TTestEdit>(form, "edName", 1, 2);
    SetOrdProp(edit, "left", 33);
    SetStrProp(edit, "Caption", GB("品号"));
    SetEnumProp(edit, "Align", "alClient");
    SetOrdProp(edit, "TabStop", 0);
    // The 33 written to Left does not last, because the later alClient moves the edit to the
    // corner of the client area.
    EXPECT_EQ(edit->Left(), 0); // aligned to the client area now
    EXPECT_EQ(edit->Text(), GB("品号"));
    EXPECT_EQ(GetEnumProp(edit, "Align"), "alClient");
    EXPECT_FALSE(edit->TabStop());
    EXPECT_EQ(GetObjectProp(edit, "Font"), edit->Font());
    EXPECT_EQ(GetStrProp(edit, "Name"), "edName");
    SetEnumProp(form, "Position", "poScreenCenter");
    EXPECT_EQ(form->Position(), poScreenCenter);
    for (const char* name : {"Width", "Height", "Top", "Color", "Enabled", "Visible", "Hint", "ShowHint", "TabOrder",
             "ParentFont", "ParentColor", "Tag", "OnClick", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress"})
        EXPECT_TRUE(IsPublishedProp(edit, name)) << name;
    form->Free();
}

TEST_F(TControlTest, RenamingFollowsTheCaptionOnlyWhileTheyAreEqual)
{
    auto* panel = New<TTestPanel>(nullptr);
    panel->SetName("Panel1");
    EXPECT_EQ(panel->Caption(), "Panel1");
    panel->SetCaption("Head");
    // The caption "Head" no longer equals the old name "Panel1", so the rename leaves it alone.
    panel->SetName("pnlHead");
    EXPECT_EQ(panel->Caption(), "Head");
    panel->Free();
}

TEST_F(TControlTest, ZOrderDecidesHitTesting)
{
    auto* panel = New<TTestPanel>(nullptr);
    panel->SetBounds(0, 0, 100, 100);
    auto* a = New<TTestLabel>(panel);
    a->SetParent(panel);
    a->SetBounds(0, 0, 50, 50);
    auto* b = New<TTestLabel>(panel);
    b->SetParent(panel);
    b->SetBounds(25, 25, 50, 50);
    // The point lies in both labels, since a covers 0 to 50 and b 25 to 75 on each axis. The label
    // added last is on top.
    EXPECT_EQ(panel->ControlAtPos({30, 30}, false), b);
    b->SendToBack();
    EXPECT_EQ(panel->ControlAtPos({30, 30}, false), a);
    a->SetEnabled(false);
    // A disabled control is passed over rather than ending the search, so the enabled one beneath
    // it is found.
    EXPECT_EQ(panel->ControlAtPos({30, 30}, false), b);
    EXPECT_EQ(panel->ControlAtPos({30, 30}, true), a);
    // The point is inside the panel but on neither label; the answer is nullptr, not the panel
    // itself.
    EXPECT_EQ(panel->ControlAtPos({90, 90}, true), nullptr);
    panel->Free();
}

TEST_F(TControlTest, ClientAndScreenCoordinatesGoThroughTheParents)
{
    auto* form = New<TForm>(nullptr);
    form->SetBorderStyle(bsDialog);
    form->SetBounds(100, 50, 300, 200);
    auto* panel = Add<TTestPanel>(form, "pnl", 10, 20, 200, 100);
    auto* edit = Add<TTestEdit>(panel, "ed", 5, 6);
    // The client area starts inside the frame (3) and below the caption (19).
    EXPECT_EQ(form->ClientRect(), Rect(0, 0, 294, 175));
    EXPECT_EQ(edit->ClientToScreen({1, 1}), Point(100 + 3 + 10 + 5 + 1, 50 + 22 + 20 + 6 + 1));
    EXPECT_EQ(edit->ScreenToClient(edit->ClientToScreen({7, 8})), Point(7, 8));
    form->SetClientWidth(400);
    // Setting the client width adds the frame back on both sides, 400 + 6.
    EXPECT_EQ(form->Width(), 406);
    form->Free();
}

// Messages

class TRecordingControl : public TWinControl {
    KW_CLASS(TRecordingControl, TWinControl)
public:
    // Messages from WM_USER up are traced by their offset and answered here with twice WParam, so
    // a caller can tell that the reply came from this control. Lower ones must reach the inherited
    // handling, which the control needs to work as a window.
    void WndProc(TMessage& m) override
    {
        if (m.Msg >= WM_USER) {
            Trace() += std::to_string(m.Msg - WM_USER) + ";";
            m.Result = static_cast<LRESULT>(m.WParam * 2);
            // LParam may hold any number or the address of a freed object, so it is looked up
            // among the live components before its name is read.
            if (TComponent* asker = ComponentFromLParam(m.LParam))
                Trace() += "from " + asker->Name().str() + ";";
            return;
        }
        inherited::WndProc(m);
    }
};

// The wheel

// Traces the wheel events of the control; its OnMouseWheel uses the turn
// when `uses` is set, its notch handlers always do.
void TraceWheel(TControl* c, bool uses)
{
    c->OnMouseWheel = MakeEvent<void(TObject*, TShiftState, int, TPoint, bool&)>(
        [c, uses](TObject*, TShiftState shift, int delta, TPoint at, bool& handled) {
            // The position arrives in screen coordinates, so it reads the same for each control
            // the turn passes through.
            Trace() += c->Name().str() + " " + std::to_string(delta) + " at " + std::to_string(at.X) + ","
                + std::to_string(at.Y) + (shift.Contains(ssCtrl) ? " ctrl;" : ";");
            handled = uses;
        });
    auto notch = [c](const char* way) {
        return MakeEvent<void(TObject*, TShiftState, TPoint, bool&)>([c, way](TObject*, TShiftState, TPoint, bool& handled) {
            Trace() += c->Name().str() + " " + way + ";";
            handled = true;
        });
    };
    c->OnMouseWheelDown = notch("down");
    c->OnMouseWheelUp = notch("up");
}

TEST_F(TControlTest, TheWheelGoesToTheFocusedControlAndUpItsParentsUntilOneUsesIt)
{
    auto* form = New<TForm>(nullptr);
    form->SetName("frm");
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 50, 400, 300);
    auto* panel = Add<TTestPanel>(form, "pnl", 0, 0, 200, 100);
    auto* edit = Add<TTestEdit>(panel, "ed", 10, 10);
    form->Show();
    // SetFocus raises an exception on a control that cannot take the focus, so the form is shown
    // first.
    edit->SetFocus();
    TraceWheel(form, false);
    TraceWheel(panel, false);
    TraceWheel(edit, false);
    // A part of a notch reaches every handler and is used by none.
    Trace().clear();
    // A notch is 120, so this is half of one. Each control keeps its own remainder, and all three
    // now hold -60. With no border, client point 15,15 is 115,65 on the screen.
    WindowInput::MouseWheel(form, -60, {ssCtrl}, {15, 15});
    EXPECT_EQ(Trace(), "ed -60 at 115,65 ctrl;pnl -60 at 115,65 ctrl;frm -60 at 115,65 ctrl;");
    // The rest of the notch: the edit's notch handler uses it.
    Trace().clear();
    WindowInput::MouseWheel(form, -60, {}, {15, 15});
    // The edit's remainder reaches -120, which makes one notch down. Its notch handler uses the
    // turn, so the panel and the form do not hear of it.
    EXPECT_EQ(Trace(), "ed -60 at 115,65;ed down;");
    // A turn the OnMouseWheel of the panel uses goes no further.
    TraceWheel(panel, true);
    Trace().clear();
    WindowInput::MouseWheel(form, 60, {}, {15, 15});
    EXPECT_EQ(Trace(), "ed 60 at 115,65;pnl 60 at 115,65;");
    form->Free();
}

TEST_F(TControlTest, EachWholeNotchIsOneWheelDownOrUp)
{
    auto* form = New<TForm>(nullptr);
    auto* edit = Add<TTestEdit>(form, "ed", 10, 10);
    TraceWheel(edit, false);
    // Without this handler only the notch events remain in the trace.
    edit->OnMouseWheel = nullptr;
    auto wheel = [edit](int delta) { return edit->Perform(WM_MOUSEWHEEL, TWMMouseWheel::MakeWParam({}, delta), 0); };
    struct Case {
        int delta;
        const char* trace;
        LRESULT used;
    };
    // The cases share one remainder, so their order matters. Three turns of 40 add up to one notch
    // up; -200 gives one notch down and leaves -80, which the final -40 completes to -120.
    for (const Case& c : {Case{-240, "ed down;ed down;", 1}, Case{120, "ed up;", 1}, Case{40, "", 0}, Case{40, "", 0},
             Case{40, "ed up;", 1}, Case{-200, "ed down;", 1}, Case{-40, "ed down;", 1}}) {
        SCOPED_TRACE(c.delta);
        Trace().clear();
        EXPECT_EQ(wheel(c.delta), c.used);
        EXPECT_EQ(Trace(), c.trace);
    }
    // Without a handler a control scrolls nothing and does not use the turn.
    edit->OnMouseWheelDown = nullptr;
    // The remainder is back at 0, so this is a full notch, and the answer 0 is due to the missing
    // handler alone.
    EXPECT_EQ(wheel(-120), 0);
    form->Free();
}

TEST_F(TControlTest, PostedMessagesWaitForTheLoopAndSentOnesDoNot)
{
    auto* c = New<TRecordingControl>(nullptr);
    HWND h = c->Handle();
    EXPECT_TRUE(PostMessage(h, WM_USER + 1, 0, 0));
    EXPECT_TRUE(PostMessage(h, WM_USER + 2, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_USER + 3, 21, 0), 42);
    EXPECT_EQ(c->Perform(WM_USER + 4, 1), 2);
    // The sent and performed messages ran at once, ahead of 1 and 2, which were posted earlier but
    // still wait in the queue.
    EXPECT_EQ(Trace(), "3;4;");
    Application->ProcessMessages();
    EXPECT_EQ(Trace(), "3;4;1;2;");
    // A handle outlives nothing: messages to a freed control are dropped,
    // and the number is never given to another control.
    EXPECT_TRUE(PostMessage(h, WM_USER + 5, 0, 0));
    c->Free();
    auto* other = New<TRecordingControl>(nullptr);
    EXPECT_NE(other->Handle(), h);
    Application->ProcessMessages();
    // A live control would have answered 2 here; a dead handle gives 0 and nothing is traced.
    EXPECT_EQ(SendMessage(h, WM_USER + 6, 1, 0), 0);
    EXPECT_FALSE(PostMessage(h, WM_USER + 7, 0, 0));
    EXPECT_EQ(FindControl(h), nullptr);
    EXPECT_EQ(Trace(), "3;4;1;2;");
    other->Free();
}

TEST_F(TControlTest, AComponentInLParamIsUsedOnlyWhenItIsLive)
{
    auto* receiver = New<TRecordingControl>(nullptr);
    auto* asker = New<TTestEdit>(nullptr);
    asker->SetName("edAsker");
    receiver->Perform(WM_USER + 10, 0, reinterpret_cast<LPARAM>(asker));
    // Only the address is kept. After the free it is passed on as a number and must not be
    // dereferenced.
    TTestEdit* gone = asker;
    asker->Free();
    receiver->Perform(WM_USER + 10, 0, reinterpret_cast<LPARAM>(gone));
    receiver->Perform(WM_USER + 10, 0, 0x12345678);
    EXPECT_EQ(Trace(), "10;from edAsker;10;10;");
    // Components that are not controls register themselves.
    auto* plain = New<TComponent>(nullptr);
    EXPECT_EQ(ComponentFromLParam(reinterpret_cast<LPARAM>(plain)), nullptr);
    RegisterLiveComponent(plain);
    EXPECT_EQ(ComponentFromLParam(reinterpret_cast<LPARAM>(plain)), plain);
    // Taken out before the free, so that the address is not listed as live once the object is
    // gone.
    UnregisterLiveComponent(plain);
    plain->Free();
    receiver->Free();
}

class TNamedClassForm : public TForm {
    KW_CLASS(TNamedClassForm, TForm)
public:
    // Replaces the class name as the name FindWindow looks for, which is why searching for
    // "TNamedClassForm" below finds nothing.
    AnsiString WindowClassName() const override { return "Test_MainWindow"; }
};

TEST_F(TControlTest, FindWindowFindsTheOldestTopLevelWindowOfAClassWithAnyOrThatCaption)
{
    auto* first = New<TNamedClassForm>(nullptr);
    auto* second = New<TNamedClassForm>(nullptr);
    auto* plain = New<TForm>(nullptr);
    second->SetCaption("Second");
    // A child of that class is no top-level window.
    auto* inner = New<TNamedClassForm>(plain);
    inner->SetParent(plain);
    // The handles are given out from left to right, so second's window is older than first's
    // although its form was created later. The inner form's is older still, but it is a child and
    // does not count.
    HWND innerHandle = inner->Handle(), secondHandle = second->Handle(), firstHandle = first->Handle();
    EXPECT_NE(innerHandle, 0u);
    EXPECT_EQ(FindWindow("Test_MainWindow", nullptr), secondHandle);
    EXPECT_EQ(FindWindow("Test_MainWindow", "Second"), secondHandle);
    EXPECT_EQ(FindWindow("Test_MainWindow", "Third"), 0u);
    EXPECT_EQ(FindWindow("TForm", nullptr), plain->Handle());
    EXPECT_EQ(FindWindow("TNamedClassForm", nullptr), 0u);
    second->Free();
    EXPECT_EQ(FindWindow("Test_MainWindow", nullptr), firstHandle);
    first->Free();
    // The inner form is still alive with the same window class name, and still it is not found.
    EXPECT_EQ(FindWindow("Test_MainWindow", nullptr), 0u);
    plain->Free();
}

// Painting

class TBox : public TGraphicControl {
    KW_CLASS(TBox, TGraphicControl)
protected:
    // Fills far beyond the 10 by 10 bounds used below, so only the clipping keeps it off its
    // surroundings. The colour is the control's own, set up on the canvas before painting.
    void Paint() override { Canvas()->FillRect(Rect(-5, -5, 100, 100)); }
};

TEST_F(TControlTest, AFormPaintsItsControlsInZOrderClippedToTheirBounds)
{
    auto* form = New<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 60, 40);
    // The panel is added before the box but painted after it, because windowed controls lie above
    // graphic ones.
    auto* panel = Add<TTestPanel>(form, "pnl", 30, 0, 30, 40);
    panel->SetColor(clYellow);
    auto* box = Add<TBox>(form, "box", 5, 5, 10, 10);
    box->SetColor(clRed);
    auto* hidden = Add<TBox>(form, "hidden", 0, 0, 10, 10);
    hidden->SetVisible(false);

    auto* canvas = New<TCanvas>();
    auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{60, 40});
    // The plain pointer is taken before ownership moves to the canvas, so the log has to be read
    // before the canvas is freed.
    TRecordingCanvasBackend* log = backend.get();
    canvas->SetBackend(std::move(backend));
    form->PaintTo(canvas);
    // Each child is drawn between a clip to its bounds and a return to the form's clip. The box at
    // 5,5 turns its fill from -5 to 100 into 0 to 105, and the hidden box leaves no entry at all.
    EXPECT_EQ(log->Log(),
        "Clip 0,0,60,40\n"
        "FillRect 0,0,60,40 #D4D0C8\n"
        "Clip 5,5,15,15\n"
        "FillRect 0,0,105,105 #FF0000\n"
        "Clip 0,0,60,40\n"
        "Clip 30,0,60,40\n"
        "FillRect 30,0,60,40 #FFFF00\n"
        "Clip 0,0,60,40\n"
        "Clip off\n");
    canvas->Free();
    form->Free();
}

} // namespace
