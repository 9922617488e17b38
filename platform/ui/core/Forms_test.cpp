/*
 * Exercises forms by driving them through a scripted user or raw window input and comparing an
 * ordered text trace with the expected one. The test controls and the handlers set here append to
 * one shared Trace string, so a single comparison checks both which notifications came and their
 * order. Tests that start from a shown form get it with the trace already cleared, and free it
 * themselves unless closing has released it. Answers and form scripts must be queued before the
 * input or ShowModal call that needs them, because that call runs the dialog before it returns.
 */
#include "platform/ui/core/Forms.h"

#include "platform/ui/core/Backend.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

using namespace testdoubles;

namespace {

// A form with two panels holding two edits each, and a button.
class TTwoPanels : public TForm {
    KW_CLASS(TTwoPanels, TForm)
public:
    // The order of the Add calls is the tab order the tests rely on: ed1, ed2, ed3, ed4, btnOK.
    // The positions matter to the mouse tests too: ed3 lies at 10,10 in pnlB, which starts at y
    // 100, so its corner is at 10,110 in the form.
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetBorderStyle(bsNone);
        SetBounds(0, 0, 400, 300);
        pnlA = Add<TTestPanel>(this, "pnlA", 0, 0, 200, 100);
        ed1 = Add<TTestEdit>(pnlA, "ed1", 10, 10);
        ed2 = Add<TTestEdit>(pnlA, "ed2", 10, 40);
        pnlB = Add<TTestPanel>(this, "pnlB", 0, 100, 200, 100);
        ed3 = Add<TTestEdit>(pnlB, "ed3", 10, 10);
        ed4 = Add<TTestEdit>(pnlB, "ed4", 10, 40);
        btnOK = Add<TTestButton>(this, "btnOK", 10, 250, 75, 25);
    }
    TTestPanel* pnlA = nullptr;
    TTestPanel* pnlB = nullptr;
    TTestEdit* ed1 = nullptr;
    TTestEdit* ed2 = nullptr;
    TTestEdit* ed3 = nullptr;
    TTestEdit* ed4 = nullptr;
    TTestButton* btnOK = nullptr;
};

class TFormTest : public UiTest {
protected:
    // Showing the form already moves the focus into pnlA and then ed1, so the trace is cleared to
    // leave just what the test causes. The caller owns the form and must free it.
    TTwoPanels* ShowForm()
    {
        auto* f = New<TTwoPanels>(nullptr);
        f->SetName("frm");
        f->Show();
        Trace().clear();
        return f;
    }
};

// Focus

TEST_F(TFormTest, ShowingAFormFocusesItsFirstTabStop)
{
    // Built by hand instead of through ShowForm, because the handlers must be in place before Show
    // and its notifications are what is being checked.
    auto* f = New<TTwoPanels>(nullptr);
    f->OnShow = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "show;"; });
    f->OnActivate = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "activate;"; });
    f->Show();
    // OnShow precedes activation, and OnActivate runs before the focus reaches a control.
    // Containers are entered from the outside in, so pnlA comes before ed1.
    EXPECT_EQ(Trace(), "show;activate;enter pnlA;enter ed1;");
    EXPECT_TRUE(f->ed1->Focused());
    EXPECT_EQ(Screen->ActiveForm(), f);
    EXPECT_EQ(Screen->ActiveControl(), f->ed1);
    f->Free();
    EXPECT_EQ(Screen->ActiveForm(), nullptr);
}

TEST_F(TFormTest, FocusLeavesAndEntersContainersOnTheWay)
{
    auto* f = ShowForm();
    f->ed4->SetFocus();
    // Exits run from the inside out and enters from the outside in. The form contains both panels,
    // so it is neither left nor entered.
    EXPECT_EQ(Trace(), "exit ed1;exit pnlA;enter pnlB;enter ed4;");
    Trace().clear();
    f->ed3->SetFocus();
    // Both edits sit in pnlB, so the panel keeps the focus within it and hears nothing.
    EXPECT_EQ(Trace(), "exit ed4;enter ed3;");
    EXPECT_TRUE(f->ed3->Focused());
    EXPECT_FALSE(f->ed4->Focused());
    EXPECT_TRUE(f->pnlB->ContainsFocus());
    f->Free();
}

TEST_F(TFormTest, AnExitThatRaisesKeepsTheFocusAndTheExceptionGoesOn)
{
    auto* f = ShowForm();
    f->ed1->OnExit = MakeEvent<void(TObject*)>([](TObject*) { throw EDatabaseError("Field 'TA019' must have a value"); });
    // The exception passes through the focus change to whoever called SetFocus.
    EXPECT_THROW(f->ed3->SetFocus(), EDatabaseError);
    EXPECT_TRUE(f->ed1->Focused());
    EXPECT_EQ(f->ActiveControl(), f->ed1);
    // The change stops at the first exit: pnlA is not left and nothing in pnlB is entered, which
    // is why ed1 can still be the active control.
    EXPECT_EQ(Trace(), "exit ed1;");
    // Tab from the user: the error is shown and the focus stays.
    ScriptedUser().AnswerMessage(mbOK, "must have a value");
    ScriptedUser().PressKey(VK_TAB);
    EXPECT_TRUE(f->ed1->Focused());
    // Cleared before the form is freed, so that tearing it down cannot run into the throwing
    // handler.
    f->ed1->OnExit = nullptr;
    f->Free();
}

TEST_F(TFormTest, FocusingWhatCannotTakeTheFocusRaises)
{
    auto* f = ShowForm();
    f->ed2->SetVisible(false);
    f->ed3->SetEnabled(false);
    EXPECT_THROW(f->ed2->SetFocus(), EInvalidOperation);
    EXPECT_THROW(f->ed3->SetFocus(), EInvalidOperation);
    // ed4 itself is still enabled and visible; its disabled parent is enough to keep it from
    // taking the focus.
    f->pnlB->SetEnabled(false);
    EXPECT_FALSE(f->ed4->CanFocus());
    // Hiding the form has the same effect on ed1, whose own state has not been touched.
    f->Hide();
    EXPECT_FALSE(f->ed1->CanFocus());
    f->Free();
}

TEST_F(TFormTest, HidingTheFocusedControlGivesTheFocusToTheForm)
{
    auto* f = ShowForm();
    // The hidden control is the panel, not the focused edit, so the form must notice that the
    // focus lies inside it. Both are exited, inner one first.
    f->pnlA->SetVisible(false);
    EXPECT_EQ(Trace(), "exit ed1;exit pnlA;");
    EXPECT_EQ(f->ActiveControl(), nullptr);
    EXPECT_TRUE(f->Focused());
    // Freeing the focused control tells only its containers.
    f->ed3->SetFocus();
    Trace().clear();
    f->ed3->Free();
    // There is no "exit ed3": a control being freed gets no exit notification of its own, while
    // the panel that stays behind does.
    EXPECT_EQ(Trace(), "exit pnlB;");
    EXPECT_EQ(f->ActiveControl(), nullptr);
    f->Free();
}

TEST_F(TFormTest, TabMovesThroughTheTabOrderAndWraps)
{
    auto* f = ShowForm();
    f->ed2->SetEnabled(false);
    f->btnOK->SetTabOrder(0); // the form's own order: btnOK, pnlA, pnlB
    struct Step {
        WORD key;
        TShiftState shift;
        TWinControl* expected;
    };
    // Starting at ed1, Tab skips the disabled ed2 and reaches ed3, then ed4. The next step wraps
    // to btnOK, now first in the order, and then goes into pnlA to ed1. Shift+Tab retraces this:
    // back to btnOK, then around the start to ed4.
    for (const Step& s : {Step{VK_TAB, {}, f->ed3}, Step{VK_TAB, {}, f->ed4}, Step{VK_TAB, {}, f->btnOK},
             Step{VK_TAB, {}, f->ed1}, Step{VK_TAB, {ssShift}, f->btnOK}, Step{VK_TAB, {ssShift}, f->ed4}}) {
        ScriptedUser().PressKey(s.key, s.shift);
        EXPECT_EQ(f->ActiveControl(), s.expected) << f->ActiveControl()->Name().str();
    }
    // The next-control request does the same.
    SendMessage(f->Handle(), WM_NEXTDLGCTL, 0, 0);
    // With both parameters zero the message asks for the next control, so the focus wraps from ed4
    // to btnOK.
    EXPECT_EQ(f->ActiveControl(), f->btnOK);
    // A nonzero first parameter asks for the previous control as long as the second is zero, which
    // wraps back to ed4.
    SendMessage(f->Handle(), WM_NEXTDLGCTL, 1, 0);
    EXPECT_EQ(f->ActiveControl(), f->ed4);
    // A nonzero second parameter changes the meaning of the first: it is now the handle of the
    // control to focus, not a direction.
    SendMessage(f->Handle(), WM_NEXTDLGCTL, f->ed1->Handle(), 1);
    EXPECT_EQ(f->ActiveControl(), f->ed1);
    f->Free();
}

TEST_F(TFormTest, ArrowsMoveAmongSiblingsUnlessTheControlWantsThem)
{
    auto* f = ShowForm();
    f->btnOK->SetFocus();
    // Added to the form itself, which makes it a sibling of btnOK and the next one in order.
    auto* btn2 = Add<TTestButton>(f, "btn2", 100, 250, 75, 25);
    ScriptedUser().PressKey(VK_RIGHT);
    EXPECT_EQ(f->ActiveControl(), btn2); // siblings only, not into the panels
    f->ed1->SetFocus();
    ScriptedUser().PressKey(VK_DOWN); // the edit keeps its arrows
    EXPECT_EQ(f->ActiveControl(), f->ed1);
    f->Free();
}

// Keys

TEST_F(TFormTest, KeyPreviewLetsTheFormSeeAndSwallowKeysFirst)
{
    auto* f = ShowForm();
    // The handler records the key before it may swallow it by setting it to 0, so a swallowed key
    // still shows in the trace of whoever swallowed it.
    auto keyDown = [](const char* who, WORD swallow) {
        return MakeEvent<void(TObject*, WORD&, TShiftState)>([who, swallow](TObject*, WORD& key, TShiftState) {
            Trace() += std::string(who) + " down " + std::to_string(key) + ";";
            if (key == swallow)
                key = 0;
        });
    };
    auto keyPress = [](const char* who) {
        return MakeEvent<void(TObject*, char&)>([who](TObject*, char& key) { Trace() += std::string(who) + " press " + key + ";"; });
    };
    f->OnKeyDown = keyDown("form", VK_F2);
    f->OnKeyPress = keyPress("form");
    f->ed1->OnKeyDown = keyDown("edit", 'B');
    f->ed1->OnKeyPress = keyPress("edit");

    ScriptedUser().PressKey('A'); // without preview the form sees nothing
    f->SetKeyPreview(true);
    ScriptedUser().PressKey(VK_F2);
    ScriptedUser().PressKey('B'); // swallowed on key down; the character still comes
    // F2 (113) stops at the form, so the edit gets no key down. For B (66) the form sees the key
    // first and the edit swallows it, yet both still get the character, again form first. That is
    // why the text ends as "ab".
    EXPECT_EQ(Trace(), "edit down 65;edit press a;form down 113;form down 66;edit down 66;form press b;edit press b;");
    EXPECT_EQ(f->ed1->Text(), "ab");
    f->Free();
}

TEST_F(TFormTest, EnterAndEscapeGoToTheDefaultAndCancelButtons)
{
    auto* f = ShowForm();
    f->btnOK->Default = true;
    f->btnOK->OnClick = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "ok;"; });
    auto* btnCancel = Add<TTestButton>(f, "btnCancel", 100, 250, 75, 25);
    btnCancel->Cancel = true;
    btnCancel->OnClick = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "cancel;"; });
    // Traces the characters that reach the edit, which shows that Enter and Escape do not get
    // there while a button takes them.
    f->ed1->OnKeyPress = MakeEvent<void(TObject*, char&)>([](TObject*, char& key) { Trace() += "press " + std::to_string(key) + ";"; });
    ScriptedUser().PressKey(VK_RETURN);
    ScriptedUser().PressKey(VK_ESCAPE);
    btnCancel->Cancel = false;
    f->btnOK->Default = false;
    ScriptedUser().PressKey(VK_RETURN); // nobody takes it: the edit gets the character
    EXPECT_EQ(Trace(), "ok;cancel;press 13;");
    f->Free();
}

TEST_F(TFormTest, AcceleratorsFocusAndPress)
{
    auto* f = ShowForm();
    auto* label = Add<TTestLabel>(f, "lbl", 220, 10, 50, 13);
    label->SetCaption("&Supplier");
    // A label cannot take the focus itself, so its accelerator passes the focus to this control.
    label->FocusControl = f->ed4;
    f->btnOK->SetCaption("O&K && more");
    f->btnOK->OnClick = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "ok;"; });
    ScriptedUser().PressKey('S', {ssAlt});
    EXPECT_EQ(f->ActiveControl(), f->ed4);
    EXPECT_EQ(f->ed4->Text(), ""); // the menu character is not typed
    ScriptedUser().PressKey('K', {ssAlt});
    ScriptedUser().PressKey('M', {ssAlt}); // "&&" is a literal
    // Alt+K clicks the button without moving the focus, otherwise "exit ed4" would stand before
    // "ok;". Alt+M adds nothing, because the ampersand before the space belongs to the pair and
    // marks no accelerator.
    EXPECT_EQ(Trace(), "exit ed1;exit pnlA;enter pnlB;enter ed4;ok;");
    f->Free();
}

TEST_F(TFormTest, ShortcutsComeBeforeEverythingElse)
{
    auto* f = ShowForm();
    f->OnShortCut = MakeEvent<void(TWMKey&, bool&)>([](TWMKey& msg, bool& handled) {
        // Key and modifiers are packed into one value and compared together, so F12 without Ctrl
        // does not match and goes on to the edit.
        handled = ShortCut(msg.CharCode(), msg.Shift()) == ShortCut(VK_F12, {ssCtrl});
        if (handled)
            Trace() += "save;";
    });
    f->ed1->OnKeyDown = MakeEvent<void(TObject*, WORD&, TShiftState)>([](TObject*, WORD&, TShiftState) { Trace() += "key;"; });
    ScriptedUser().PressKey(VK_F12, {ssCtrl});
    ScriptedUser().PressKey(VK_F12);
    EXPECT_EQ(Trace(), "save;key;");
    WORD key = 0;
    TShiftState shift;
    // Unpacking must give back the same key and the same modifiers that were packed.
    ShortCutToKey(ShortCut('S', {ssCtrl, ssShift}), key, shift);
    EXPECT_EQ(key, 'S');
    EXPECT_TRUE(shift == (TShiftState{ssCtrl, ssShift}));
    f->Free();
}

// Mouse

TEST_F(TFormTest, AClickIsAPressAndReleaseOnTheSameControl)
{
    auto* f = ShowForm();
    auto trace = [](TControl* c) {
        c->OnMouseDown = MakeEvent<void(TObject*, TMouseButton, TShiftState, int, int)>(
            [](TObject* s, TMouseButton, TShiftState, int x, int y) {
                Trace() += static_cast<TComponent*>(s)->Name().str() + " down " + std::to_string(x) + "," + std::to_string(y) + ";";
            });
        c->OnMouseUp = MakeEvent<void(TObject*, TMouseButton, TShiftState, int, int)>(
            [](TObject* s, TMouseButton, TShiftState, int, int) { Trace() += static_cast<TComponent*>(s)->Name().str() + " up;"; });
        c->OnClick = MakeEvent<void(TObject*)>([](TObject* s) { Trace() += static_cast<TComponent*>(s)->Name().str() + " click;"; });
        c->OnDblClick = MakeEvent<void(TObject*)>([](TObject* s) { Trace() += static_cast<TComponent*>(s)->Name().str() + " dblclick;"; });
    };
    trace(f->ed3);
    trace(f->pnlB);
    ScriptedUser().Click(f->ed3); // it takes the focus first
    // The click lands in the middle of the control, at 50,10 in its own coordinates. OnClick runs
    // before OnMouseUp, so a click handler sees the control before its release is reported.
    EXPECT_EQ(Trace(), "exit ed1;exit pnlA;enter pnlB;enter ed3;ed3 down 50,10;ed3 click;ed3 up;");
    Trace().clear();
    // Released elsewhere: the captured control gets the release, no click.
    WindowInput::MouseDown(f, mbLeft, {}, 20, 115);
    // The press at 20,115 in the form is 10,5 inside ed3. This release is far outside it, so ed3
    // gets the mouse up through the capture but no click.
    WindowInput::MouseUp(f, mbLeft, {}, 300, 280);
    EXPECT_EQ(Trace(), "ed3 down 10,5;ed3 up;");
    Trace().clear();
    // A disabled control passes the mouse to its parent (and loses the focus).
    f->ed3->SetEnabled(false);
    ScriptedUser().Click(f->ed3);
    // The middle of ed3 is 50,10, and ed3 starts at 10,10 in pnlB, so the panel receives the press
    // at 60,20.
    EXPECT_EQ(Trace(), "exit ed3;exit pnlB;pnlB down 60,20;pnlB click;pnlB up;");
    Trace().clear();
    // ed4 covers the middle of pnlB, so it has to be hidden for the double click to land on the
    // panel itself.
    f->ed4->SetVisible(false);
    ScriptedUser().DblClick(f->pnlB);
    // The second press reports OnDblClick and then OnMouseDown, and its release gives no second
    // OnClick.
    EXPECT_EQ(Trace(), "pnlB down 100,50;pnlB click;pnlB up;pnlB dblclick;pnlB down 100,50;pnlB up;");
    EXPECT_EQ(GetCaptureControl(), nullptr);
    f->Free();
}

// The mouse over controls

// Adds "in Name;", "out Name;" and "move Name;" for the mouse's enter,
// leave and moves.
template<typename Base>
class THoverTraced : public Base {
public:
    // The line is added before the base class handles the message, so anything that handling sets
    // off is traced after it.
    void WndProc(TMessage& m) override
    {
        // Other messages leave this null and pass through untraced.
        const char* what = m.Msg == CM_MOUSEENTER ? "in " : m.Msg == CM_MOUSELEAVE ? "out " : m.Msg == WM_MOUSEMOVE ? "move " : nullptr;
        if (what)
            Trace() += what + this->Name().str() + ";";
        Base::WndProc(m);
    }
};

class THoverSpot : public THoverTraced<TGraphicControl> {
    KW_CLASS(THoverSpot, TGraphicControl)
};

class THoverPanel : public THoverTraced<TCustomControl> {
    KW_CLASS(THoverPanel, TCustomControl)
};

// A panel holding spots a and b, and spot c on the form itself.
class THoverForm : public THoverTraced<TForm> {
    KW_CLASS(THoverForm, TForm)
public:
    // The names are part of the expected traces, so the form names itself here. Spots a and b
    // share pnl as their parent while c has the form, which gives the tests a near and a distant
    // common parent.
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetName("frm");
        SetBorderStyle(bsNone);
        SetBounds(0, 0, 300, 200);
        pnl = Add<THoverPanel>(this, "pnl", 0, 0, 200, 100);
        a = Add<THoverSpot>(pnl, "a", 10, 10, 50, 30);
        b = Add<THoverSpot>(pnl, "b", 100, 10, 50, 30);
        c = Add<THoverSpot>(this, "c", 10, 150, 50, 30);
    }
    THoverPanel* pnl = nullptr;
    THoverSpot* a = nullptr;
    THoverSpot* b = nullptr;
    THoverSpot* c = nullptr;
};

class TMouseOverTest : public UiTest {
protected:
    THoverForm* ShowForm()
    {
        auto* f = New<THoverForm>(nullptr);
        f->Show();
        Trace().clear();
        return f;
    }
    // The trace since the last call.
    static std::string Take()
    {
        std::string t = Trace();
        Trace().clear();
        return t;
    }
};

TEST_F(TMouseOverTest, TheControlsLeftAndEnteredHearOfItUpToTheParentTheyShare)
{
    auto* f = ShowForm();
    ScriptedUser().MoveMouse(f->a);
    // Coming from outside the window, the mouse enters the whole chain from the form inwards, but
    // the move itself goes to the innermost control alone.
    EXPECT_EQ(Take(), "in frm;in pnl;in a;move a;");
    WindowInput::MouseMove(f, {}, 20, 20);
    EXPECT_EQ(Take(), "move a;") << "moving inside the control enters nothing";
    ScriptedUser().MoveMouse(f->b);
    // The spots share pnl, so neither the panel nor the form hears of the change.
    EXPECT_EQ(Take(), "out a;in b;move b;");
    ScriptedUser().MoveMouse(f->c);
    // The common parent is now the form, so pnl is left as well, after b.
    EXPECT_EQ(Take(), "out b;out pnl;in c;move c;");
    // The test for being under the mouse counts children: it holds for c and for the form around
    // it.
    EXPECT_TRUE(f->c->MouseInClient());
    EXPECT_TRUE(f->MouseInClient());
    EXPECT_FALSE(f->pnl->MouseInClient());
    EXPECT_FALSE(f->b->MouseInClient());
    ScriptedUser().MoveMouseOut(f);
    EXPECT_EQ(Take(), "out c;out frm;");
    EXPECT_FALSE(f->MouseInClient());
    EXPECT_EQ(GetMouseControl(), nullptr);
    // With the mouse already gone, leaving again must not repeat the notifications.
    ScriptedUser().MoveMouseOut(f);
    EXPECT_EQ(Take(), "");
    f->Free();
}

TEST_F(TMouseOverTest, DisabledAndFreedControlsUnderTheMouse)
{
    auto* f = ShowForm();
    // A disabled control is entered, while its parent gets the moves.
    f->b->SetEnabled(false);
    ScriptedUser().MoveMouse(f->b);
    EXPECT_EQ(Take(), "in frm;in pnl;in b;move pnl;");
    // A freed control hears nothing more; its parent is left when the
    // mouse goes.
    f->b->Free();
    // The point 250,150 lies right of pnl, which ends at x 200, and clear of c, so the form itself
    // gets the move.
    WindowInput::MouseMove(f, {}, 250, 150);
    EXPECT_EQ(Take(), "out pnl;move frm;");
    // A press where the mouse has not moved to yet enters first.
    WindowInput::MouseDown(f, mbLeft, {}, 20, 20);
    WindowInput::MouseUp(f, mbLeft, {}, 20, 20);
    EXPECT_EQ(Take(), "in pnl;in a;");
    // Dragged beyond the window, the mouse is over nothing.
    WindowInput::MouseMove(f, {}, 400, 20);
    // The form is 300 wide, so x 400 is outside it. The form still receives the move, after it has
    // been told that the mouse left.
    EXPECT_EQ(Take(), "out a;out pnl;out frm;move frm;");
    // Puts the mouse over a control again, so that freeing the form has a mouse control to forget;
    // a pointer left behind would refer to a freed object.
    ScriptedUser().MoveMouse(f->a);
    f->Free();
    EXPECT_EQ(GetMouseControl(), nullptr);
}

// Closing

// The window manager's changes

// Records the moves the window manager reports.
class TMoveTraced : public TForm {
    KW_CLASS(TMoveTraced, TForm)
public:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_MOVE) {
            // WM_MOVE packs x and y into one parameter the way mouse messages do, so the mouse
            // view of the message can read them.
            TWMMouse at(m);
            Trace() += "move " + std::to_string(at.XPos()) + "," + std::to_string(at.YPos()) + ";";
        }
        inherited::WndProc(m);
    }
};

TEST_F(TFormTest, AUsersResizeIsOneChangeOfTheBounds)
{
    auto* f = New<TMoveTraced>(nullptr);
    f->SetBounds(10, 20, 300, 200);
    f->OnResize = MakeEvent<void(TObject*)>([f](TObject*) {
        Trace() += "resize " + std::to_string(f->ClientWidth()) + "x" + std::to_string(f->ClientHeight()) + ";";
    });
    f->Show();
    Trace().clear();
    // The default border has a frame and caption, and Resize is given the client size, so the
    // difference is needed to work out the outer bounds.
    int frameWidth = f->Width() - f->ClientWidth();
    int frameHeight = f->Height() - f->ClientHeight();
    WindowInput::Resize(f, 400, 250);
    // Width and height change together: one notification, already with both final values.
    EXPECT_EQ(Trace(), "resize 400x250;");
    EXPECT_EQ(f->BoundsRect(), Bounds(10, 20, 400 + frameWidth, 250 + frameHeight));
    WindowInput::Resize(f, 400, 250);
    EXPECT_EQ(Trace(), "resize 400x250;") << "the same size changes nothing";
    f->Free();
}

TEST_F(TFormTest, AMoveByTheWindowManagerMovesTheFormAndSendsWmMove)
{
    auto* f = New<TMoveTraced>(nullptr);
    f->SetBounds(10, 20, 300, 200);
    f->OnResize = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "resize;"; });
    f->Show();
    Trace().clear();
    // The distance from the form's corner to its client area. The window manager reports where the
    // client area is, so the expected Left is 200 less offset.X, and Top follows likewise.
    TPoint offset{f->ClientOrigin().X - f->Left(), f->ClientOrigin().Y - f->Top()};
    WindowInput::Move(f, 200, 150);
    EXPECT_EQ(Trace(), "move 200,150;");
    EXPECT_EQ(f->ClientOrigin(), (TPoint{200, 150}));
    EXPECT_EQ(f->BoundsRect(), Bounds(200 - offset.X, 150 - offset.Y, 300, 200));
    WindowInput::Move(f, 200, 150);
    EXPECT_EQ(Trace(), "move 200,150;") << "no move, no message";
    f->Free();
}

TEST_F(TFormTest, CloseActionsDecideWhatHappensToTheForm)
{
    struct Case {
        TCloseAction action;
        bool refuse;
        bool visibleAfter;
        bool freedAfterLoop;
    };
    // The third case asks for caHide but is refused by OnCloseQuery, so the form must stay visible
    // whatever the action says.
    for (const Case& c : {Case{caHide, false, false, false}, Case{caNone, false, true, false}, Case{caHide, true, true, false},
             Case{caMinimize, false, true, false}, Case{caFree, false, false, true}}) {
        SCOPED_TRACE(std::to_string(c.action) + (c.refuse ? " refused" : ""));
        auto* f = ShowForm();
        f->OnCloseQuery = MakeEvent<void(TObject*, bool&)>([c](TObject*, bool& canClose) { canClose = !c.refuse; });
        f->OnClose = MakeEvent<void(TObject*, TCloseAction&)>([c](TObject*, TCloseAction& a) {
            // The action arrives as caHide, which is therefore what happens when a handler leaves
            // it alone.
            EXPECT_EQ(a, caHide);
            a = c.action;
        });
        int forms = Screen->FormCount();
        f->Close();
        if (c.action == caFree) {
            EXPECT_EQ(Screen->FormCount(), forms); // released, not freed yet
            Application->ProcessMessages();
            EXPECT_EQ(Screen->FormCount(), forms - 1);
            // The form no longer exists here, so neither the checks nor the Free below may touch
            // it.
            continue;
        }
        EXPECT_EQ(f->Visible(), c.visibleAfter);
        if (c.action == caMinimize && !c.refuse) {
            EXPECT_EQ(f->WindowState(), wsMinimized);
        }
        f->Free();
    }
}

TEST_F(TFormTest, ActivationMovesBetweenFormsWithoutExitNotifications)
{
    auto* a = ShowForm();
    a->SetName("A");
    auto* b = ShowForm();
    b->SetName("B");
    // Showing b has deactivated a, and both forms have focused their first edit; none of that
    // belongs to this test.
    Trace().clear();
    auto events = [](TCustomForm* f) {
        // The handlers keep their own copy of the name, so OnDestroy need not read it from a form
        // that is being torn down.
        std::string name = f->Name().str();
        f->OnActivate = MakeEvent<void(TObject*)>([name](TObject*) { Trace() += "activate " + name + ";"; });
        f->OnDeactivate = MakeEvent<void(TObject*)>([name](TObject*) { Trace() += "deactivate " + name + ";"; });
        f->OnHide = MakeEvent<void(TObject*)>([name](TObject*) { Trace() += "hide " + name + ";"; });
        f->OnDestroy = MakeEvent<void(TObject*)>([name](TObject*) { Trace() += "destroy " + name + ";"; });
    };
    events(a);
    events(b);
    a->SetFocus();
    b->Hide();
    b->Free();
    a->Free();
    // B is no longer active when it is hidden, so it is not deactivated twice. A is freed while
    // active and visible, yet reports just its destruction, without deactivate or hide.
    EXPECT_EQ(Trace(), "deactivate B;activate A;hide B;destroy B;destroy A;");
    EXPECT_EQ(ShownForms().size(), 0u);
}

// Modal loops

TEST_F(TFormTest, ShowModalRunsTheScriptInsideItsLoop)
{
    auto* f = New<TTwoPanels>(nullptr);
    f->SetCaption("Source");
    // Clicking a button with a modal result passes it to the form, which ends the loop without an
    // OnClick handler.
    f->btnOK->ModalResult = mrOk;
    // Queued first, because ShowModal does not return until the form is done; the script runs
    // inside that call.
    ScriptedUser().ActOnForm<TTwoPanels>([](TTwoPanels* dlg) {
        EXPECT_TRUE(dlg->Active());
        EXPECT_TRUE(dlg->FormState().Contains(fsModal));
        ScriptedUser().TypeText("A01");
        ScriptedUser().Click(dlg->btnOK);
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_EQ(f->ed1->Text(), "A01");
    // The end of the loop hides the form but does not free it, so it can be shown modally again.
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(ScriptedUser().Trace(), "Form TTwoPanels \"Source\" -> mrOk\n");
    // The same form again, closed by Escape through Close.
    ScriptedUser().ActOnForm("TTwoPanels", [](TCustomForm* dlg) { dlg->Close(); });
    // The mrOk of the first run must not carry over: the form starts without a result, and Close
    // then gives it mrCancel.
    EXPECT_EQ(f->ShowModal(), mrCancel);
    f->Free();
}

TEST_F(TFormTest, ModalFormsNest)
{
    auto* outer = New<TTwoPanels>(nullptr);
    outer->SetName("outer");
    auto* inner = New<TTwoPanels>(nullptr);
    inner->SetName("inner");
    outer->btnOK->OnClick = MakeEvent<void(TObject*)>([inner](TObject*) {
        // The inner loop runs inside the outer button's click, so the outer script continues after
        // its Click call once the inner form has closed.
        Trace() += "inner " + std::to_string(inner->ShowModal()) + ";";
    });
    ScriptedUser().ActOnForm("outer", [](TCustomForm* f) {
        auto* dlg = static_cast<TTwoPanels*>(f);
        ScriptedUser().Click(dlg->btnOK);
        EXPECT_TRUE(dlg->Active());
        dlg->SetModalResult(mrYes);
    });
    ScriptedUser().ActOnForm("inner", [outer](TCustomForm* f) {
        // The outer form takes no input while the inner one runs.
        EXPECT_TRUE(outer->DisabledByModal());
        // This click must have no effect. If it reached the button, its handler would call
        // ShowModal on the inner form a second time.
        ScriptedUser().Click(outer->btnOK);
        f->SetModalResult(mrNo);
    });
    EXPECT_EQ(outer->ShowModal(), mrYes);
    // The click focuses the outer button; the inner form focuses its first edit.
    EXPECT_EQ(Trace(), "enter pnlA;enter ed1;exit ed1;exit pnlA;enter pnlA;enter ed1;inner 7;");
    // Forms are listed in the order they opened, although the outer one gets its result last.
    EXPECT_EQ(ScriptedUser().Trace(), "Form TTwoPanels \"outer\" -> mrYes\nForm TTwoPanels \"inner\" -> mrNo\n");
    inner->Free();
    outer->Free();
}

TEST_F(TFormTest, AModalFormNobodyScriptedOrClosesFailsInsteadOfHanging)
{
    auto* f = New<TTwoPanels>(nullptr);
    f->SetCaption("Lost");
    EXPECT_THROW(
        {
            try {
                f->ShowModal();
            } catch (const EScriptedUserError& e) {
                EXPECT_EQ(e.Message(), "Unscripted modal form TTwoPanels \"Lost\"");
                throw;
            }
        },
        EScriptedUserError);
    // A failed script stays failed until it starts over.
    EXPECT_THROW(f->ShowModal(), EScriptedUserError);
    ScriptedUser().Reset();
    // Refused closing keeps it open: that fails too, and the form is hidden again.
    f->OnCloseQuery = MakeEvent<void(TObject*, bool&)>([](TObject*, bool& canClose) { canClose = false; });
    // The result alone does not end the loop: OnCloseQuery is asked and refuses, and since no
    // further input can come the service raises an error.
    ScriptedUser().ActOnForm("TTwoPanels", [](TCustomForm* dlg) { dlg->SetModalResult(mrOk); });
    EXPECT_THROW(f->ShowModal(), EScriptedUserError);
    // Leaving the loop through an exception must undo the modal state just as a normal end does.
    EXPECT_FALSE(f->Visible());
    EXPECT_FALSE(f->FormState().Contains(fsModal));
    // A visible form cannot be made modal.
    f->Show();
    EXPECT_THROW(f->ShowModal(), EInvalidOperation);
    f->Free();
}

TEST_F(TFormTest, ReleaseFromInsideTheModalLoopFreesTheFormAfterIt)
{
    auto* f = New<TTwoPanels>(nullptr);
    // The count already includes f, so one form less is expected after the release.
    int forms = Screen->FormCount();
    f->OnClose = MakeEvent<void(TObject*, TCloseAction&)>([](TObject*, TCloseAction& a) { a = caFree; });
    ScriptedUser().ActOnForm("TTwoPanels", [](TCustomForm* dlg) { dlg->SetModalResult(mrOk); });
    EXPECT_EQ(f->ShowModal(), mrOk);
    // The release waits for the message loop, so the form is still there when ShowModal returns.
    // Once this has run, f must not be used or freed.
    Application->ProcessMessages();
    EXPECT_EQ(Screen->FormCount(), forms - 1);
}

// Errors

TEST_F(TFormTest, HandleExceptionShowsEveryMessageButTheSilentOne)
{
    Application->SetTitle("KWAT27");
    // HandleException is called inside the catch block because it is not given the exception and
    // has to find the one being handled.
    auto raise = [](auto e) {
        try {
            throw e;
        } catch (...) {
            Application->HandleException(nullptr);
        }
    };
    ScriptedUser().AnswerMessage(mbOK);
    raise(EConvertError("'x' is not a valid integer value"));
    ScriptedUser().AnswerMessage(mbOK);
    raise(Exception(GB("单据日期不可空白")));
    // No answer is queued for this one, so showing a box for it would fail the test.
    raise(EAbort(""));
    // The messages were raised without a full stop; the one at the end is added for display.
    EXPECT_EQ(ScriptedUser().Trace(),
        "MessageBox mtError \"KWAT27\" \"'x' is not a valid integer value.\" [mbOK] -> mbOK\n"
        "MessageBox mtError \"KWAT27\" \"单据日期不可空白.\" [mbOK] -> mbOK\n");
    // OnException takes over from the message box.
    Application->OnException = MakeEvent<void(TObject*, Exception*)>([](TObject*, Exception* e) { Trace() += e->Message().str(); });
    raise(EDatabaseError("locked"));
    // Application is shared by the tests, so the handler and the title are put back to keep them
    // from affecting later ones.
    Application->OnException = nullptr;
    EXPECT_EQ(Trace(), "locked");
    Application->SetTitle("");
}

TEST_F(TFormTest, AnExceptionFromAnInputHandlerIsReported)
{
    auto* f = ShowForm();
    f->btnOK->OnClick = MakeEvent<void(TObject*)>([](TObject*) { throw EDatabaseError("Key violation"); });
    ScriptedUser().AnswerMessage(mbOK, "Key violation");
    // The exception does not come out of this call: it is caught around the input handler, shown
    // as a message and answered by the queued reply.
    ScriptedUser().Click(f->btnOK);
    // Unanswered, the message fails the test with its text.
    try {
        // The one queued answer is used up. The scripted user's own error is not shown as a
        // message in turn but passes out to the test.
        ScriptedUser().Click(f->btnOK);
        ADD_FAILURE() << "no error";
    } catch (const EScriptedUserError& e) {
        EXPECT_EQ(e.Message(), "Unscripted message: \"Key violation.\"");
    }
    f->Free();
}

} // namespace
