/*
 * Drives main and popup menus the way a user would and compares what their handlers report. Item
 * clicks and test events append to one shared trace string, so one comparison covers both which
 * handlers ran and in what order. A shown menu holds its caller until it closes, so a test queues
 * its ActOnForm steps first and then makes the call that opens the menu. The steps press keys or
 * the mouse from inside that call. The form tests share TMenuForm, whose click handler also
 * switches one item on or off.
 */
#include "platform/ui/core/Menus.h"

#include "platform/ui/core/GraphicsRecording.h"
#include "platform/ui/core/UiTesting_test.h"
#include "platform/ui/core/WindowInput.h"

#include <gtest/gtest.h>

using testdoubles::Add;
using testdoubles::Trace;

namespace {

// A form with a main menu and an edit.
class TMenuForm : public TForm {
    KW_CLASS(TMenuForm, TForm)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetBounds(0, 0, 300, 200);
        menu = New<TMainMenu>(this);
        top = Item("MenuItem11", "功能(&F)");
        menu->Items()->Add(top);
        search = Item("mnSearch", "Find");
        search->SetShortCut(ShortCut('F', {ssCtrl}));
        // Starts disabled, so its shortcut can work only if the click on the parent enables it
        // first.
        search->SetEnabled(false);
        top->Add(search);
        edit = Add<testdoubles::TTestEdit>(this, "edit", 10, 10);
    }

    // The form owns the new item and frees it, but the item sits in no menu until the caller adds
    // it. Each item gets the same click handler, which tells them apart by sender.
    TMenuItem* Item(const char* name, const char* caption)
    {
        auto* i = New<TMenuItem>(this);
        i->SetName(name);
        i->SetCaption(GB(caption));
        i->OnClick = MakeEvent(this, &TMenuForm::ItemClick);
        return i;
    }
    void ItemClick(TObject* sender)
    {
        // Logged before anything else, so names stand in click order, as in
        // "MenuItem11;mnSearch;".
        Trace() += static_cast<TComponent*>(sender)->Name().str() + ";";
        // Opening the menu enables the search only while the edit has the focus.
        if (sender == top)
            search->SetEnabled(edit->Focused());
    }

    TMainMenu* menu = nullptr;
    TMenuItem* top = nullptr;
    TMenuItem* search = nullptr;
    testdoubles::TTestEdit* edit = nullptr;
};

using TMenusTest = testdoubles::UiTest;

// With the edit focused, Ctrl+F first clicks the parent, whose handler enables the search item,
// and only then clicks that item.
TEST_F(TMenusTest, AShortCutOpensTheParentsFirstThenClicksTheItem)
{
    auto* f = New<TMenuForm>(nullptr);
    f->Show();
    f->edit->SetFocus();
    // Drops whatever showing and focusing logged, so the comparison sees the key press alone.
    Trace().clear();
    ScriptedUser().PressKey('F', {ssCtrl});
    EXPECT_EQ(Trace(), "MenuItem11;mnSearch;");
    EXPECT_EQ(f->edit->Text(), "") << "the key went to the menu, not the edit";
    // The first press left the item enabled, so being hidden is the only thing that stops it now.
    // The empty trace shows that its parent is not clicked either.
    f->search->SetVisible(false);
    Trace().clear();
    ScriptedUser().PressKey('F', {ssCtrl});
    EXPECT_EQ(Trace(), "") << "a hidden item takes no shortcut";
    f->Free();
}

TEST_F(TMenusTest, ADisabledItemLetsTheKeyGoOn)
{
    auto* f = New<TMenuForm>(nullptr);
    f->Show();
    f->ActiveControl(); // the form keeps the focus: the parent disables the item
    // Without an active control the edit is not focused, so ItemClick disables the search item
    // while the shortcut is being looked up.
    f->SetActiveControl(nullptr);
    Trace().clear();
    TMessage m{WM_KEYDOWN, 'F', TWMKey::MakeKeyData({ssCtrl}), 0};
    // The view holds a reference to m, so m has to be a named message that outlives it.
    TWMKey key(m);
    EXPECT_FALSE(f->menu->IsShortCut(key));
    // The parent was clicked even though the key was not taken in the end.
    EXPECT_EQ(Trace(), "MenuItem11;");
    f->Free();
}

TEST_F(TMenusTest, PopupMenuShortCutsServeTheFocusedControl)
{
    auto* f = New<TMenuForm>(nullptr);
    auto* pop = New<TPopupMenu>(f);
    auto* del = f->Item("miDel", "Delete");
    // Stored as 0x402E: the key code 0x2E with the Ctrl bit 0x4000.
    del->SetShortCut(ShortCut(VK_DELETE, {ssCtrl}));
    pop->Items()->Add(del);
    // This link alone brings the item within reach of the key; the popup itself is never opened
    // here.
    f->edit->SetPopupMenu(pop);
    f->Show();
    f->edit->SetFocus();
    Trace().clear();
    ScriptedUser().PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(Trace(), "miDel;");
    f->Free();
}

TEST_F(TMenusTest, RadioItemsOfAGroupAreCheckedOneAtATime)
{
    auto* f = New<TMenuForm>(nullptr);
    std::vector<TMenuItem*> items;
    for (const char* n : {"N7", "N8", "N9"}) {
        items.push_back(f->Item(n, n));
        items.back()->SetRadioItem(true);
        // AutoCheck makes Click move the check mark; ItemClick only logs these items.
        items.back()->SetAutoCheck(true);
        f->top->Add(items.back());
    }
    auto* other = f->Item("X", "X");
    other->SetRadioItem(true);
    // The group index sets this item apart from the three above, though all four share one parent.
    other->SetGroupIndex(1);
    other->SetChecked(true);
    f->top->Add(other);
    items[0]->SetChecked(true);
    // Moves the check from N7 to N9, as both are in the same group.
    items[2]->Click();
    EXPECT_FALSE(items[0]->Checked());
    EXPECT_TRUE(items[2]->Checked());
    EXPECT_TRUE(other->Checked()) << "another group index is another group";
    // Clicking the checked item again must not clear it the way a plain toggle would.
    items[2]->Click();
    EXPECT_TRUE(items[2]->Checked()) << "a radio item stays checked";
    f->Free();
}

TEST_F(TMenusTest, PopupRunsThroughTheScriptedUserAndClicksTheChoiceAfterClosing)
{
    auto* f = New<TMenuForm>(nullptr);
    auto* pop = New<TPopupMenu>(f);
    pop->SetName("mnList");
    auto* a = f->Item("N7", "大型图标(&G)");
    auto* sep = f->Item("N0", "-");
    auto* b = f->Item("N8", "小型图标(&M)");
    pop->Items()->Add(a);
    pop->Items()->Add(sep);
    pop->Items()->Add(b);
    pop->OnPopup = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "popup;"; });
    // By keys: Down twice skips the separator, Enter chooses.
    ScriptedUser().ActOnForm<TPopupMenuWindow>([&](TPopupMenuWindow* w) {
        ScriptedUser().PressKey(VK_DOWN);
        ScriptedUser().PressKey(VK_DOWN);
        EXPECT_EQ(w->Selected(), b);
        // Logged before Enter goes down, so "N8;" coming after it shows that moving the selection
        // clicks nothing.
        Trace() += "chosen;";
        ScriptedUser().PressKey(VK_RETURN);
    });
    pop->Popup(50, 60);
    // By the accelerator, and Escape choosing nothing.
    ScriptedUser().ActOnForm<TPopupMenuWindow>([](TPopupMenuWindow*) { ScriptedUser().TypeText("g"); });
    // The typed "g" matches the "&G" in the first item's caption regardless of case, so N7 is
    // clicked without Enter.
    pop->Popup(50, 60);
    ScriptedUser().ActOnForm<TPopupMenuWindow>([](TPopupMenuWindow*) { ScriptedUser().PressKey(VK_ESCAPE); });
    pop->Popup(50, 60);
    // Three popups but only two item names: the Escape run adds nothing after its "popup;".
    EXPECT_EQ(Trace(), "popup;chosen;N8;popup;N7;popup;");
    // The scripted user's own log, separate from the trace above: Enter and the accelerator both
    // end in mrOk, Escape in mrCancel.
    EXPECT_EQ(ScriptedUser().Trace(), "Form TPopupMenuWindow \"mnList\" -> mrOk\nForm TPopupMenuWindow \"mnList\" -> mrOk\n"
                                      "Form TPopupMenuWindow \"mnList\" -> mrCancel\n");
    f->Free();
}

TEST_F(TMenusTest, ABarMenuDroppedFromTheKeyboardSelectsItsFirstItemAndLeftAndRightGoAlongTheBar)
{
    auto* f = New<TMenuForm>(nullptr);
    auto* file = f->Item("mnFile", "资料(&D)");
    auto* line = f->Item("N1", "-");
    auto* add = f->Item("mnAdd", "新增(&A)");
    auto* quit = f->Item("mnQuit", "退出(&X)");
    // Goes before the form's own top item, so the bar has a neighbour to move to.
    f->menu->Items()->Insert(0, file);
    file->Add(line);
    file->Add(add);
    file->Add(quit);
    struct TCase {
        TMenuInput input;
        WORD key;
        TMenuItem* selected; // what the menu shows selected when it drops
        TBarMenuExit exit;
        const char* trace;
    };
    // A keyboard drop passes over the leading separator and selects mnAdd, while a mouse drop
    // selects nothing. Left and Right only report the direction: "MenuItem11;" is missing from the
    // trace, so OpenBarItem does not open the neighbour itself.
    const TCase cases[] = {
        {TMenuInput::Keyboard, VK_RETURN, add, TBarMenuExit::Chosen, "mnFile;mnAdd;"},
        {TMenuInput::Mouse, VK_ESCAPE, nullptr, TBarMenuExit::Left, "mnFile;"},
        {TMenuInput::Keyboard, VK_ESCAPE, add, TBarMenuExit::Left, "mnFile;"},
        {TMenuInput::Keyboard, VK_RIGHT, add, TBarMenuExit::Next, "mnFile;"},
        {TMenuInput::Keyboard, VK_LEFT, add, TBarMenuExit::Previous, "mnFile;"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.key);
        Trace().clear();
        // Capturing the loop variable by reference works because the step runs inside OpenBarItem,
        // within the same pass.
        ScriptedUser().ActOnForm<TPopupMenuWindow>([&](TPopupMenuWindow* w) {
            EXPECT_EQ(w->Selected(), c.selected);
            ScriptedUser().PressKey(c.key);
        });
        EXPECT_EQ(f->menu->OpenBarItem(file, 0, 0, c.input), c.exit);
        EXPECT_EQ(Trace(), c.trace);
    }
    // Right on an item of a sub-menu goes on along the bar too; Left there
    // only closes the sub-menu.
    auto* sub = f->Item("mnSub", "汇出(&E)");
    auto* leaf = f->Item("mnLeaf", "Excel");
    // Lands between the separator and mnAdd, which makes it the first item a keyboard drop can
    // select.
    file->Insert(1, sub);
    sub->Add(leaf);
    for (WORD key : {VK_RIGHT, VK_LEFT}) {
        SCOPED_TRACE(key);
        ScriptedUser().ActOnForm<TPopupMenuWindow>([&](TPopupMenuWindow* w) {
            // Opens the sub-menu, whose own step below runs inside this key press. The press
            // returns once the sub-menu has closed.
            ScriptedUser().PressKey(VK_RIGHT);
            // Back from the sub-menu by Left, this menu is still down.
            if (key == VK_LEFT) {
                EXPECT_EQ(w->ModalResult(), mrNone);
                // Left closed just the inner menu, so this one needs its own Escape, and that
                // gives the exit Left.
                ScriptedUser().PressKey(VK_ESCAPE);
            }
        });
        // Queued second because the sub-menu is the second menu to appear.
        ScriptedUser().ActOnForm<TPopupMenuWindow>([&](TPopupMenuWindow* w) {
            EXPECT_EQ(w->ParentItem(), sub);
            EXPECT_EQ(w->Selected(), leaf);
            ScriptedUser().PressKey(key);
        });
        EXPECT_EQ(f->menu->OpenBarItem(file, 0, 0, TMenuInput::Keyboard),
            key == VK_RIGHT ? TBarMenuExit::Next : TBarMenuExit::Left);
    }
    // A step still waiting would mean that an expected menu never opened.
    EXPECT_TRUE(ScriptedUser().Done());
    f->Free();
}

TEST_F(TMenusTest, APressBesideAShownMenuClosesItAndDoesNothingMore)
{
    auto* f = New<TMenuForm>(nullptr);
    auto* file = f->Item("mnFile", "资料(&D)");
    auto* add = f->Item("mnAdd", "新增(&A)");
    f->menu->Items()->Insert(0, file);
    file->Add(add);
    f->Show();
    // Gives the edit a voice in the trace, so a press that leaks through the menu would show.
    f->edit->OnMouseDown = MakeEvent<void(TObject*, TMouseButton, TShiftState, int, int)>(
        [](TObject*, TMouseButton, TShiftState, int, int) { Trace() += "edit pressed;"; });
    Trace().clear();
    // A press on the menu itself keeps it; one on its form's edit closes it
    // choosing nothing, and the edit hears nothing of it.
    ScriptedUser().ActOnForm<TPopupMenuWindow>([&](TPopupMenuWindow* w) {
        WindowInput::MouseDown(w, mbLeft, {}, 1, 1);
        EXPECT_EQ(w->ModalResult(), mrNone);
        // Sent to the form, two pixels inside the edit: with the edit at 10, 10 that is 12, 12.
        WindowInput::MouseDown(f, mbLeft, {}, f->edit->Left() + 2, f->edit->Top() + 2);
        EXPECT_TRUE(w->Dismissed());
    });
    EXPECT_EQ(f->menu->OpenBarItem(file, 0, 0, TMenuInput::Mouse), TBarMenuExit::Dismissed);
    EXPECT_EQ(Trace(), "mnFile;");
    EXPECT_FALSE(DismissMenusFor(f)) << "with no menu shown a press is the form's";
    // Repeats the press that was swallowed before. It reaches the edit now, so the menu was what
    // stopped it, not a missed target.
    WindowInput::MouseDown(f, mbLeft, {}, f->edit->Left() + 2, f->edit->Top() + 2);
    EXPECT_EQ(Trace(), "mnFile;edit pressed;");
    f->Free();
}

// With no step queued nobody could ever close the menu, so Popup throws instead of waiting.
TEST_F(TMenusTest, AnUnscriptedPopupFailsInsteadOfHanging)
{
    auto* pop = New<TPopupMenu>(nullptr);
    auto* i = New<TMenuItem>(pop);
    pop->Items()->Add(i);
    EXPECT_THROW(pop->Popup(0, 0), EScriptedUserError);
    // The menu has no owner, so the test frees it, also after the throw.
    pop->Free();
}

TEST_F(TMenusTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheirEvents)
{
    auto* pop = New<TPopupMenu>(nullptr);
    auto* i = New<TMenuItem>(pop);
    i->SetCaption("A");
    pop->Items()->Add(i);
    // The width and height arrive holding the default size and leave holding the size the item
    // will have.
    i->OnMeasureItem = MakeEvent<void(TObject*, TCanvas*, int&, int&)>([](TObject*, TCanvas*, int& w, int& h) {
        Trace() += "measure " + std::to_string(w) + "x" + std::to_string(h) + ";";
        w = 100;
        h = 30;
    });
    i->OnDrawItem = MakeEvent<void(TObject*, TCanvas*, TRect, bool)>([](TObject*, TCanvas*, TRect r, bool selected) {
        Trace() += "draw " + std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + (selected ? " selected;" : ";");
    });
    ScriptedUser().ActOnForm<TPopupMenuWindow>([&](TPopupMenuWindow* w) {
        auto* canvas = New<TCanvas>();
        canvas->SetBackend(std::make_unique<TRecordingCanvasBackend>(TSize{200, 100}));
        // Selecting the item first is what makes the draw event receive selected as true.
        w->Select(i);
        w->PaintTo(canvas);
        canvas->Free();
        // Ends the Popup call that this step runs in.
        w->Close();
    });
    pop->Popup(0, 0);
    EXPECT_EQ(Trace(), "") << "OwnerDraw off: the events are not used";
    pop->SetOwnerDraw(true);
    ScriptedUser().ActOnForm<TPopupMenuWindow>([&](TPopupMenuWindow* w) {
        // The measure event has already run by the time the step sees the window.
        EXPECT_EQ(w->ItemControl(i)->Height(), 30);
        auto* canvas = New<TCanvas>();
        canvas->SetBackend(std::make_unique<TRecordingCanvasBackend>(TSize{200, 100}));
        w->Select(i);
        w->PaintTo(canvas);
        canvas->Free();
        w->Close();
    });
    pop->Popup(0, 0);
    // Measured once, coming in as 36x19, then drawn at the 100x30 the event answered.
    EXPECT_EQ(Trace(), "measure 36x19;draw 100x30 selected;");
    pop->Free();
}

// "&Open" keeps its O, so "Options" moves on to p, and "Save" gets its free S. The Chinese caption
// has no Latin letter to mark and stays as it is.
TEST_F(TMenusTest, AutoHotkeysGiveOutFreeAccelerators)
{
    auto* pop = New<TPopupMenu>(nullptr);
    const char* captions[] = {"&Open", "Options", "Save", "中文"};
    std::vector<TMenuItem*> items;
    for (const char* c : captions) {
        items.push_back(New<TMenuItem>(pop));
        items.back()->SetCaption(GB(c));
        pop->Items()->Add(items.back());
    }
    EXPECT_EQ(items[0]->DisplayCaption(), "&Open");
    EXPECT_EQ(items[1]->DisplayCaption(), "O&ptions");
    EXPECT_EQ(items[2]->DisplayCaption(), "&Save");
    EXPECT_EQ(items[3]->DisplayCaption(), GB("中文"));
    // The marker disappears again, so it was added for display and never written into the caption.
    pop->SetAutoHotkeys(maManual);
    EXPECT_EQ(items[1]->DisplayCaption(), "Options");
    pop->Free();
}

// Each pair is checked both ways. Shift+Ctrl+Del, for instance, is 0x2000 + 0x4000 + 0x2E =
// 0x602E.
TEST(ShortCutText, RoundTrips)
{
    struct Case {
        TShortCut sc;
        const char* text;
    } cases[] = {
        {ShortCut(VK_F5, {}), "F5"},
        {ShortCut('H', {ssCtrl}), "Ctrl+H"},
        {ShortCut(VK_DELETE, {ssShift, ssCtrl}), "Shift+Ctrl+Del"},
        {ShortCut('1', {ssAlt}), "Alt+1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc);
    }
    // An unknown key name voids the whole text; the Ctrl bit is not kept on its own.
    EXPECT_EQ(TextToShortCut("Ctrl+Nothing"), scNone);
}

} // namespace
