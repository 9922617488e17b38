// The form's side of the menus: shortcuts through the form's main menu and
// the focused control's pop-up menus, and right clicks opening pop-ups.

#include "platform/ui/core/Forms.h"

#include "platform/ui/core/Backend.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

using testdoubles::Add;
using testdoubles::Trace;

namespace {

class TMenusForm : public TForm {
    KW_CLASS(TMenusForm, TForm)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        // Without a frame and with the form at 0,0, client and screen positions are the same,
        // which is why a click at 30,20 is expected to open the menu at 30,20.
        SetBorderStyle(bsNone);
        SetBounds(0, 0, 300, 200);
        menu = New<TMainMenu>(this);
        menu->Items()->Add(Item("mnSave", 'S'));
        panel = Add<testdoubles::TTestPanel>(this, "panel", 0, 0, 200, 100);
        edit = Add<testdoubles::TTestEdit>(panel, "edit", 10, 10);
        popup = New<TPopupMenu>(this);
        popup->SetName("pmPanel");
        popup->Items()->Add(Item("mnDelete", VK_DELETE));
        popup->OnPopup = MakeEvent(this, &TMenusForm::Popped);
        // The menu belongs to the panel alone. The edit inside has none, so shortcuts and right
        // clicks there have to find it through the parent.
        panel->SetPopupMenu(popup);
    }
    // The form owns the item whichever menu it is added to, and its click writes the item's name
    // to the trace.
    TMenuItem* Item(const char* name, WORD key)
    {
        auto* i = New<TMenuItem>(this);
        i->SetName(name);
        i->SetCaption(name);
        i->SetShortCut(ShortCut(key, {ssCtrl}));
        i->OnClick = MakeEvent(this, &TMenusForm::Clicked);
        return i;
    }
    void Clicked(TObject* sender) { Trace() += static_cast<TComponent*>(sender)->Name().str() + ";"; }
    void Popped(TObject*) { Trace() += "popup " + popup->PopupComponent()->Name().str() + ";"; }

    TMainMenu* menu = nullptr;
    TPopupMenu* popup = nullptr;
    testdoubles::TTestPanel* panel = nullptr;
    testdoubles::TTestEdit* edit = nullptr;
};

class TFormMenusTest : public testdoubles::UiTest {
protected:
    TMenusForm* ShowForm()
    {
        auto* f = New<TMenusForm>(nullptr);
        f->Show();
        f->edit->SetFocus();
        // Drops what showing and focusing may have traced, so a test compares just its own steps.
        Trace().clear();
        return f;
    }
};

TEST_F(TFormMenusTest, TheFormsMainMenuAndTheFocusedControlsPopupTakeShortCuts)
{
    auto* f = ShowForm();
    EXPECT_EQ(f->Menu(), f->menu) << "the first main menu the form owns is its menu";
    ScriptedUser().PressKey('S', {ssCtrl});
    // The focus is in the edit, so Ctrl+Delete reaches mnDelete by way of the panel's pop-up menu,
    // without that menu being opened.
    ScriptedUser().PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(Trace(), "mnSave;mnDelete;");
    EXPECT_EQ(f->edit->Text().str(), "") << "no character follows a shortcut";

    // OnShortCut comes first and may keep the key from the menus.
    f->OnShortCut = MakeEvent<void(TWMKey&, bool&)>([](TWMKey& key, bool& handled) {
        handled = key.CharCode() == 'S';
    });
    ScriptedUser().PressKey('S', {ssCtrl});
    // The trace has not grown: the handler claimed Ctrl+S, and the main menu was not asked.
    EXPECT_EQ(Trace(), "mnSave;mnDelete;");
    f->Free();
}

TEST_F(TFormMenusTest, AFreedMenuIsNoLongerTheFormsMenu)
{
    auto* f = ShowForm();
    // Created without an owner, so the test frees it itself while the form lives on.
    auto* other = New<TMainMenu>(nullptr);
    // Takes the same Ctrl+S as mnSave, so the trace tells which of the two menus answered.
    other->Items()->Add(f->Item("mnOther", 'S'));
    f->SetMenu(other);
    ScriptedUser().PressKey('S', {ssCtrl});
    other->Free();
    EXPECT_EQ(f->Menu(), nullptr);
    ScriptedUser().PressKey('S', {ssCtrl});
    // The second Ctrl+S adds nothing: after its menu is freed the form does not fall back to the
    // main menu it owns.
    EXPECT_EQ(Trace(), "mnOther;");
    f->Free();
}

TEST_F(TFormMenusTest, ARightClickOpensThePopupOfTheControlOrItsParent)
{
    auto* f = ShowForm();
    // Queued before the click, because the pop-up window is answered while the button's release is
    // still being handled. Down selects the first item and Enter clicks it.
    ScriptedUser().ActOnForm<TPopupMenuWindow>([](TPopupMenuWindow* w) {
        Trace() += "at " + std::to_string(w->Left()) + "," + std::to_string(w->Top()) + ";";
        ScriptedUser().PressKey(VK_DOWN);
        ScriptedUser().PressKey(VK_RETURN);
    });
    f->edit->OnMouseUp = decltype(f->edit->OnMouseUp)::Bind(
        [](TObject*, TMouseButton, TShiftState, int, int) { Trace() += "up;"; });
    // The position lies in the edit, which starts at 10,10 in the panel, so the edit gets the
    // mouse events.
    WindowInput::MouseDown(f, mbRight, {}, 30, 20);
    WindowInput::MouseUp(f, mbRight, {}, 30, 20);
    // The order matters: the control's OnMouseUp comes first, then OnPopup, then the window, and
    // the item's click last.
    EXPECT_EQ(Trace(), "up;popup panel;at 30,20;mnDelete;")
        << "the edit has no menu: its parent's opens where the button came up";

    // With AutoPopup off, the second click adds just "up;" to the trace.
    f->popup->SetAutoPopup(false);
    WindowInput::MouseDown(f, mbRight, {}, 30, 20);
    WindowInput::MouseUp(f, mbRight, {}, 30, 20);
    EXPECT_EQ(Trace(), "up;popup panel;at 30,20;mnDelete;up;");
    f->Free();
}

} // namespace
