/*
 * Drives the list view the way a user would, with scripted clicks, keys and typing, and checks the
 * outcome through item state and a shared text log. Each test calls ShowList, which builds a form
 * holding a six-row report list, focuses the list and empties the log, so the log then holds just
 * what the test itself caused. Event handlers append short entries to that log, and comparing it
 * as one string checks both which events fired and their order. Expected coordinates follow from
 * 17-pixel rows under a 17-pixel header.
 */
#include "platform/ui/comctrls/ComCtrls.h"

#include "platform/rtl/SysUtils.h"

#include "platform/ui/core/Backend.h"
#include "platform/ui/core/PaintLogTesting_test.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

#include <string>

using testdoubles::Add;
using testdoubles::Trace;

namespace {

// Null becomes "-", so a result such as Selected() or GetItemAt() can be compared or logged
// without a null test first.
std::string ItemName(TListItem* item) { return item ? item->Caption().str() : "-"; }

// A form with a report list of schemes (name, date) and an edit after it.
class TListForm : public TForm {
    KW_CLASS(TListForm, TForm)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetBorderStyle(bsNone);
        SetBounds(0, 0, 400, 300);
        lv = Add<TListView>(this, "lstCondition", 0, 0, 200, 100);
        lv->SetViewStyle(vsReport);
        auto* c0 = lv->Columns()->Add();
        c0->SetCaption("Name");
        c0->SetWidth(80);
        auto* c1 = lv->Columns()->Add();
        c1->SetCaption("Date");
        c1->SetWidth(60);
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
            TListItem* item = lv->Items()->Add();
            item->SetCaption(name);
            // The first sub-item fills the second column. The name is appended to the date, giving
            // "2024-0a" to "2024-0f", so a cell can be traced back to its row.
            item->SubItems()->Add(std::string("2024-0") + name);
        }
        lv->OnSelectItem = MakeEvent(this, &TListForm::SelectItem);
        edit = Add<testdoubles::TTestEdit>(this, "edit", 0, 150);
    }
    // Logs "+b;" when b is selected and "-b;" when it is deselected.
    void SelectItem(TObject*, TListItem* item, bool selected)
    {
        Trace() += (selected ? "+" : "-") + ItemName(item) + ";";
    }
    TListView* lv = nullptr;
    testdoubles::TTestEdit* edit = nullptr;
};

// Owns the form between ShowList and TearDown. Tests that call Click need ShowList first, since
// the mouse input goes to m_form.
class TListViewTest : public testdoubles::UiTest {
protected:
    TListForm* ShowList()
    {
        // Created without an owner, so TearDown has to free it.
        m_form = New<TListForm>(nullptr);
        m_form->Show();
        m_form->lv->SetFocus();
        // Emptied last, so nothing logged while showing or focusing reaches a test's expected
        // string.
        Trace().clear();
        return m_form;
    }
    void TearDown() override
    {
        // The form goes before the base class tears down the environment it was shown in.
        if (m_form)
            m_form->Free();
        UiTest::TearDown();
    }
    // The coordinates are the form's. They serve as list coordinates too because the list sits at
    // (0, 0) on a borderless form.
    void Click(int x, int y, TShiftState shift = {})
    {
        WindowInput::MouseDown(m_form, mbLeft, shift, x, y);
        WindowInput::MouseUp(m_form, mbLeft, shift, x, y);
    }
    // Rows are 17 high under a 17-pixel header.
    static int RowY(int row) { return 17 + row * 17 + 8; }

    TListForm* m_form = nullptr;
};

TEST_F(TListViewTest, AReportShowsColumnsAndRowsAndHitsItemsByRow)
{
    auto* lv = ShowList()->lv;
    // Row 2 starts at 17 + 2 * 17 = 51, and the two columns give the width, 80 + 60 = 140. That is
    // also why x = 150 below hits no item.
    EXPECT_EQ(lv->Items()->Item(2)->DisplayRect(), Rect(0, 51, 140, 68));
    EXPECT_EQ(ItemName(lv->GetItemAt(10, RowY(1))), "b");
    EXPECT_EQ(lv->GetItemAt(10, 5), nullptr) << "the header is no item";
    EXPECT_EQ(lv->GetItemAt(150, RowY(1)), nullptr) << "right of the columns";
    EXPECT_EQ(lv->VisibleRowCount(), 4);

    std::string log = testdoubles::PaintLog(lv);
    EXPECT_NE(log.find("\"Name\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"2024-0b\""), std::string::npos);
    EXPECT_EQ(log.find("\"f\""), std::string::npos) << "rows below the client area are not drawn";

    // A width of -2 fits the column to its caption and -1 to its cell text, both with 12 pixels
    // added.
    lv->Columns()->Items(1)->SetWidth(-2);
    EXPECT_EQ(lv->Columns()->Items(1)->Width(), lv->Canvas()->TextWidth("Date") + 12);
    lv->Columns()->Items(1)->SetWidth(-1);
    EXPECT_EQ(lv->Columns()->Items(1)->Width(), lv->Canvas()->TextWidth("2024-0a") + 12);
}

TEST_F(TListViewTest, ClicksAndArrowsSelectOneItemUnlessMultiSelect)
{
    auto* lv = ShowList()->lv;
    Click(10, RowY(1));
    EXPECT_EQ(ItemName(lv->Selected()), "b");
    ScriptedUser().PressKey(VK_DOWN);
    EXPECT_EQ(lv->ItemIndex(), 2);
    EXPECT_EQ(lv->ItemFocused(), lv->Items()->Item(2));
    // With four full rows in view, bringing f to the bottom leaves c, d, e and f, so c is the top
    // item. The log shows the old item deselected before the new one is selected.
    ScriptedUser().PressKey(VK_END);
    EXPECT_EQ(ItemName(lv->Selected()), "f");
    EXPECT_EQ(ItemName(lv->TopItem()), "c") << "the focused row scrolls into view";
    EXPECT_EQ(Trace(), "+b;-b;+c;-c;+f;");

    lv->SetMultiSelect(true);
    lv->SetItemIndex(0);
    // Scrolls a back to the top so that RowY(1) means b again in the Ctrl click below.
    lv->Selected()->MakeVisible();
    Trace().clear();
    // Two Shift+Down presses extend the selection from a to a, b and c. The later Ctrl click takes
    // b out and leaves the other two.
    ScriptedUser().PressKey(VK_DOWN, {ssShift});
    ScriptedUser().PressKey(VK_DOWN, {ssShift});
    EXPECT_EQ(lv->SelCount(), 3);
    Click(10, RowY(1), {ssCtrl});
    EXPECT_EQ(lv->SelCount(), 2);
    EXPECT_FALSE(lv->Items()->Item(1)->Selected());
    EXPECT_EQ(Trace(), "+b;+c;-b;");
    // y = 95 falls in row (95 - 17) / 17 = 4.
    Click(10, 95);
    EXPECT_EQ(lv->SelCount(), 1) << "a plain click selects one";
}

TEST_F(TListViewTest, ADoubleClickSelectsTheItemAndFiresOnDblClick)
{
    auto* lv = ShowList()->lv;
    // The handler reads Selected(), so the expected "+b;open b;" also proves that the selection is
    // made before OnDblClick fires.
    lv->OnDblClick = MakeEvent<void(TObject*)>([lv](TObject*) { Trace() += "open " + ItemName(lv->Selected()) + ";"; });
    ScriptedUser().DblClick(lv); // the middle: (100, 50), the second row
    EXPECT_EQ(Trace(), "+b;open b;");
}

TEST_F(TListViewTest, OnChangingMayRefuseAChange)
{
    auto* lv = ShowList()->lv;
    // Logs the kind of change as a number: here 2 comes from selecting and 0 from setting the
    // caption. Refusing c leaves nothing selected and brings no OnChange.
    lv->OnChanging = decltype(lv->OnChanging)::Bind([](TObject*, TListItem* item, TItemChange change, bool& allow) {
        Trace() += "changing " + ItemName(item) + " " + std::to_string(change) + ";";
        allow = item->Caption() != "c";
    });
    lv->OnChange = decltype(lv->OnChange)::Bind([](TObject*, TListItem* item, TItemChange change) {
        Trace() += "change " + ItemName(item) + " " + std::to_string(change) + ";";
    });
    lv->SetItemIndex(2);
    EXPECT_EQ(lv->Selected(), nullptr);
    // OnChanging still sees the old caption a, while OnChange sees the new one z.
    lv->Items()->Item(0)->SetCaption("z");
    EXPECT_EQ(Trace(), "changing c 2;changing a 0;change z 0;");
}

TEST_F(TListViewTest, ASortedListKeepsItsItemsInOrder)
{
    auto* lv = ShowList()->lv;
    lv->SetSortType(stText);
    // Renaming a to x must move it to the end at once, without a call to sort.
    lv->Items()->Item(0)->SetCaption("x");
    TListItem* added = lv->Items()->Add();
    added->SubItems()->Add("2024-09");
    // The new item finds its place when it gets its caption. "C2" lands between c and d, so case
    // is ignored; by character codes it would precede b.
    added->SetCaption("C2");
    std::string order;
    for (int i = 0; i < lv->Items()->Count(); ++i)
        order += ItemName(lv->Items()->Item(i)) + " ";
    EXPECT_EQ(order, "b c C2 d e f x ");

    // The operands are swapped, which makes the order descending and brings x to the front.
    lv->CustomSort([](TListItem* a, TListItem* b, std::intptr_t) { return AnsiCompareText(b->Caption(), a->Caption()); }, 0);
    EXPECT_EQ(ItemName(lv->Items()->Item(0)), "x");
    // With OnCompare set, AlphaSort goes by the dates: "2024-09" of C2 precedes "2024-0a" of x, as
    // '9' sorts before 'a'.
    lv->OnCompare = decltype(lv->OnCompare)::Bind([](TObject*, TListItem* a, TListItem* b, int, int& result) {
        result = AnsiCompareText(a->SubItems()->Strings(0), b->SubItems()->Strings(0));
    });
    lv->AlphaSort();
    EXPECT_EQ(ItemName(lv->Items()->Item(0)), "C2") << "by the dates";
    EXPECT_EQ(ItemName(lv->Items()->Item(1)), "x");
}

TEST_F(TListViewTest, F2EditsTheCaptionInPlace)
{
    auto* lv = ShowList()->lv;
    lv->SetItemIndex(1);
    lv->OnEditing = decltype(lv->OnEditing)::Bind([](TObject*, TListItem* item, bool& allow) {
        Trace() += "editing " + ItemName(item) + ";";
        allow = item->Caption() != "d";
    });
    lv->OnEdited = decltype(lv->OnEdited)::Bind([](TObject*, TListItem* item, AnsiString& s) {
        Trace() += "edited " + ItemName(item) + ">" + s.str() + ";";
        // The text is passed by reference, so the handler can replace what will be stored.
        if (s == "bad")
            s = item->Caption(); // refused: the old caption stays
    });
    ScriptedUser().PressKey(VK_F2);
    ASSERT_TRUE(lv->IsEditing());
    EXPECT_TRUE(lv->EditControl()->Focused());
    EXPECT_EQ(lv->EditControl()->Text().str(), "b");
    // The result is "plan" and not "bplan" or "planb", so typing replaces the old caption.
    ScriptedUser().TypeText("plan");
    ScriptedUser().PressKey(VK_RETURN);
    EXPECT_FALSE(lv->IsEditing());
    EXPECT_TRUE(lv->Focused());
    EXPECT_EQ(ItemName(lv->Items()->Item(1)), "plan");

    ScriptedUser().PressKey(VK_F2);
    ScriptedUser().TypeText("bad");
    ScriptedUser().PressKey(VK_RETURN);
    EXPECT_EQ(ItemName(lv->Items()->Item(1)), "plan");
    ScriptedUser().PressKey(VK_F2);
    ScriptedUser().TypeText("gone");
    ScriptedUser().PressKey(VK_ESCAPE);
    EXPECT_EQ(ItemName(lv->Items()->Item(1)), "plan") << "Escape keeps the caption";
    EXPECT_FALSE(lv->Items()->Item(3)->EditCaption());
    // A read-only list refuses before asking: the log below has no "editing a". Escape likewise
    // leaves no "edited" entry.
    lv->SetReadOnly(true);
    EXPECT_FALSE(lv->Items()->Item(0)->EditCaption());
    EXPECT_EQ(Trace(), "+b;editing b;edited b>plan;editing plan;edited plan>bad;editing plan;editing d;");
}

TEST_F(TListViewTest, LeavingTheEditorCommitsTheCaption)
{
    auto* f = ShowList();
    f->lv->Items()->Item(0)->EditCaption();
    ScriptedUser().TypeText("q");
    // Moving the focus away has to commit just as Return does.
    f->edit->SetFocus();
    EXPECT_EQ(ItemName(f->lv->Items()->Item(0)), "q");
}

TEST_F(TListViewTest, CheckBoxesToggleByClickAndSpace)
{
    auto* lv = ShowList()->lv;
    lv->SetCheckboxes(true);
    // The box is 13 pixels square, 2 pixels inside the first row, so the click lands at (5, 22).
    TRect box = Bounds(2, 17 + 2, 13, 13);
    Click(box.Left + 3, box.Top + 3);
    EXPECT_TRUE(lv->Items()->Item(0)->Checked());
    EXPECT_EQ(lv->Selected(), nullptr) << "a click on the box only checks";
    lv->SetItemIndex(1);
    ScriptedUser().PressKey(VK_SPACE);
    EXPECT_TRUE(lv->Items()->Item(1)->Checked());
}

TEST_F(TListViewTest, ViewStylesLayTheItemsOutDifferently)
{
    auto* lv = ShowList()->lv;
    // A list view has no header, so 100 / 17 = 5 rows fit and the sixth item opens the second
    // column at x = w.
    lv->SetViewStyle(vsList);
    int w = lv->Items()->Item(0)->DisplayRect().Width();
    EXPECT_EQ(lv->Items()->Item(6 - 1)->DisplayRect(), Bounds(w, 0, w, 17)) << "five rows, then the next column";
    lv->SetViewStyle(vsIcon);
    // Icons are 75 wide, so 200 / 75 = 2 fit on a line and item 2 starts the next one.
    EXPECT_EQ(lv->Items()->Item(2)->DisplayRect().Left, 0) << "two icons fit a line";
    EXPECT_EQ(lv->Items()->Item(1)->DisplayRect().Left, 75);
    lv->SetItemIndex(0);
    ScriptedUser().PressKey(VK_DOWN);
    EXPECT_EQ(lv->ItemIndex(), 2) << "Down goes a line of icons on";
    EXPECT_EQ(lv->Selected(), lv->GetItemAt(10, lv->Items()->Item(2)->DisplayRect().Top + 5));
}

TEST_F(TListViewTest, ColumnClicksAndDeletionsAreTold)
{
    auto* lv = ShowList()->lv;
    lv->OnColumnClick = decltype(lv->OnColumnClick)::Bind([](TObject*, TListColumn* c) {
        Trace() += "column " + c->Caption().str() + ";";
    });
    lv->OnDeletion = decltype(lv->OnDeletion)::Bind([](TObject*, TListItem* item) { Trace() += "delete " + ItemName(item) + ";"; });
    // y = 5 is in the header and x = 100 lies between 80 and 140, the Date column.
    Click(100, 5);
    lv->SetItemIndex(1);
    // Deleting the selected item logs "delete b" but no "-b", and neither selection nor focus
    // passes to a neighbour.
    lv->Selected()->Delete();
    EXPECT_EQ(lv->Selected(), nullptr);
    EXPECT_EQ(lv->ItemFocused(), nullptr);
    EXPECT_EQ(lv->Items()->Count(), 5);
    EXPECT_EQ(Trace(), "column Date;+b;delete b;");

    TListView* copy = New<TListView>(nullptr);
    // Assign has to bring the sub-items along. With b gone, index 1 is c. The copy has no owner
    // and is freed by hand.
    copy->Items()->Assign(lv->Items());
    EXPECT_EQ(copy->Items()->Count(), 5);
    EXPECT_EQ(copy->Items()->Item(1)->SubItems()->Strings(0).str(), "2024-0c");
    copy->Free();
}

} // namespace
