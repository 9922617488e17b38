/*
 * Drives a tree view through node calls, scripted keys, mouse input and painting, and checks node
 * order, selection and events. Each test calls ShowTree, which builds the same seven-node tree on
 * a form, focuses it and empties the shared trace string. Event handlers append entries such as
 * "change A;" to that trace, so one comparison checks both which events fired and in what order.
 * Later expectations in a test build on the state its earlier steps left.
 */
#include "platform/ui/comctrls/ComCtrls.h"

#include "platform/ui/core/Backend.h"
#include "platform/ui/core/PaintLogTesting_test.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

#include <string>

using testdoubles::Add;
using testdoubles::Trace;

namespace {

// Gives "-" for null, so a missing selection reads as a plain mismatch instead of a null
// dereference.
std::string NodeText(const TTreeNode* node) { return node ? node->Text().str() : "-"; }

// A tree:  A (A1, A2 (A21)), B, C (C1)
class TTreeForm : public TForm {
    KW_CLASS(TTreeForm, TForm)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetBorderStyle(bsNone);
        SetBounds(0, 0, 400, 300);
        tv = Add<TTreeView>(this, "tv", 0, 0, 200, 80);
        TTreeNodes* n = tv->Items();
        a = n->Add(nullptr, "A");
        n->AddChild(a, "A1");
        a2 = n->AddChild(a, "A2");
        a21 = n->AddChild(a2, "A21");
        // Here a is a sibling, not a parent: B lands at a's own level, while AddChild goes one
        // level down.
        b = n->Add(a, "B");
        c = n->Add(nullptr, "C");
        n->AddChild(c, "C1");
        tv->OnChange = MakeEvent(this, &TTreeForm::Changed);
    }
    void Changed(TObject*, TTreeNode* node) { Trace() += "change " + NodeText(node) + ";"; }

    TTreeView* tv = nullptr;
    // Deleting a node makes its pointer here stale, and those of its children too.
    TTreeNode* a = nullptr;
    TTreeNode* a2 = nullptr;
    TTreeNode* a21 = nullptr;
    TTreeNode* b = nullptr;
    TTreeNode* c = nullptr;
};

class TTreeViewTest : public testdoubles::UiTest {
protected:
    // Call once per test, as TearDown frees just the form held in m_form. The tree gets the focus
    // so that scripted keys reach it; the trace is cleared last to drop what showing and focusing
    // recorded.
    TTreeForm* ShowTree()
    {
        m_form = New<TTreeForm>(nullptr);
        m_form->Show();
        m_form->tv->SetFocus();
        Trace().clear();
        return m_form;
    }
    void TearDown() override
    {
        if (m_form)
            m_form->Free();
        UiTest::TearDown();
    }
    // Writes text and level with no gap, in index order: "A212" is node A21 at level 2.
    static std::string Walk(TTreeNodes* nodes)
    {
        std::string s;
        for (int i = 0; i < nodes->Count(); ++i)
            s += NodeText(nodes->Item(i)) + std::to_string(nodes->Item(i)->Level()) + " ";
        return s;
    }
    void Key(WORD key) { ScriptedUser().PressKey(key); }

    TTreeForm* m_form = nullptr;
};

TEST_F(TTreeViewTest, NodesKeepTheirPlacesDepthFirst)
{
    auto* f = ShowTree();
    TTreeNodes* n = f->tv->Items();
    EXPECT_EQ(Walk(n), "A0 A11 A21 A212 B0 C0 C11 ");
    n->AddFirst(f->b, "first");
    n->Insert(f->b, "beforeB");
    n->AddChildFirst(f->a2, "A20");
    EXPECT_EQ(Walk(n), "first0 A0 A11 A21 A202 A212 beforeB0 B0 C0 C11 ");
    // The order is first, A, A1, A2, A20, A21: index 5 in the whole tree, but 1 among A2's
    // children.
    EXPECT_EQ(f->a21->AbsoluteIndex(), 5);
    EXPECT_EQ(f->a21->Index(), 1);
    EXPECT_EQ(f->a21->Parent(), f->a2);
    EXPECT_EQ(NodeText(f->b->GetPrev()), "beforeB");
    EXPECT_EQ(NodeText(f->b->GetNext()), "C");
    EXPECT_EQ(NodeText(f->a21->GetNext()), "beforeB");
    EXPECT_EQ(NodeText(f->a->GetFirstChild()->GetNextSibling()), "A2");
    EXPECT_THROW(n->Item(10), EListError);
}

TEST_F(TTreeViewTest, ExpandingMayBeRefusedAndCollapsingTakesTheSelectionUp)
{
    auto* f = ShowTree();
    f->tv->OnExpanding = decltype(f->tv->OnExpanding)::Bind([](TObject*, TTreeNode* node, bool& allow) {
        Trace() += "expanding " + NodeText(node) + ";";
        allow = node->Text() != "C";
    });
    f->tv->OnCollapsed = decltype(f->tv->OnCollapsed)::Bind([](TObject*, TTreeNode* node) { Trace() += "collapsed " + NodeText(node) + ";"; });
    f->c->Expand(false);
    EXPECT_FALSE(f->c->Expanded());
    // Opens the ancestors from the outside in, A before A2, and asks OnExpanding for each.
    f->a21->MakeVisible();
    EXPECT_TRUE(f->a->Expanded());
    EXPECT_TRUE(f->a2->Expanded());
    f->tv->SetSelected(f->a21);
    // This hides A21, so the selection moves up to A, and that change is reported before
    // OnCollapsed.
    f->a->Collapse(false);
    EXPECT_EQ(f->tv->Selected(), f->a);
    EXPECT_TRUE(f->a2->Expanded()) << "only the node itself closes";
    EXPECT_EQ(Trace(), "expanding C;expanding A;expanding A2;change A21;change A;collapsed A;");
}

TEST_F(TTreeViewTest, KeysWalkTheVisibleNodes)
{
    auto* f = ShowTree();
    // The steps share one tree, so their order matters. Right opens a closed node and, pressed
    // again, enters its first child; Left closes an open node, otherwise goes to the parent. End
    // stops at C because C is closed and C1 hidden.
    struct Step {
        WORD key;
        const char* selected;
    } steps[] = {
        {VK_DOWN, "A"}, {VK_DOWN, "B"}, {VK_UP, "A"}, {VK_RIGHT, "A"}, {VK_RIGHT, "A1"}, {VK_DOWN, "A2"},
        {VK_RIGHT, "A2"}, {VK_DOWN, "A21"}, {VK_LEFT, "A2"}, {VK_LEFT, "A2"}, {VK_LEFT, "A"}, {VK_END, "C"},
        {VK_HOME, "A"},
    };
    for (const auto& s : steps) {
        Key(s.key);
        EXPECT_EQ(NodeText(f->tv->Selected()), s.selected) << "after key " << s.key;
    }
    EXPECT_FALSE(f->a2->Expanded()) << "Left on an open node closes it";
    ScriptedUser().TypeText("-");
    EXPECT_FALSE(f->a->Expanded());
    ScriptedUser().TypeText("+");
    EXPECT_TRUE(f->a->Expanded());
}

TEST_F(TTreeViewTest, ClicksSelectAndTheButtonOpensAndCloses)
{
    auto* f = ShowTree();
    auto click = [&](int x, int y) {
        WindowInput::MouseDown(f, mbLeft, {}, x, y);
        WindowInput::MouseUp(f, mbLeft, {}, x, y);
    };
    // Rows are 16 high; a top node's button lies in the first indent.
    click(30, 16 + 8);
    // y = 24 is in row 1 (16 to 31), which is B while A is closed.
    EXPECT_EQ(f->tv->Selected(), f->b);
    click(8, 8);
    EXPECT_TRUE(f->a->Expanded());
    EXPECT_EQ(f->tv->Selected(), f->b) << "the button does not select";
    EXPECT_EQ(f->tv->GetNodeAt(30, 16 * 2 + 8), f->a2);
    // The rows are now A, A1, A2, B, C, so y = 40 is A2. The second press of a double click
    // arrives as DblClick in place of a MouseDown.
    WindowInput::MouseDown(f, mbLeft, {}, 40, 16 * 2 + 8);
    WindowInput::MouseUp(f, mbLeft, {}, 40, 16 * 2 + 8);
    WindowInput::DblClick(f, mbLeft, {}, 40, 16 * 2 + 8);
    WindowInput::MouseUp(f, mbLeft, {}, 40, 16 * 2 + 8);
    EXPECT_TRUE(f->a2->Expanded()) << "a double click opens the node";
}

TEST_F(TTreeViewTest, DeletingTheSelectedNodeSelectsANeighbour)
{
    auto* f = ShowTree();
    f->tv->OnDeletion = decltype(f->tv->OnDeletion)::Bind([](TObject*, TTreeNode* node) { Trace() += "delete " + NodeText(node) + ";"; });
    f->tv->SetSelected(f->a2);
    // A21 is deleted before its parent. A2 has no later sibling, so the selection falls to A1;
    // once A1 goes too, no child is left and it moves to A.
    f->a2->Delete();
    EXPECT_EQ(NodeText(f->tv->Selected()), "A1");
    f->tv->Items()->Item(1)->Delete();
    EXPECT_EQ(f->tv->Selected(), f->a);
    EXPECT_EQ(Trace(), "change A2;delete A21;delete A2;change A1;delete A1;change A;");
    f->tv->Items()->Clear();
    EXPECT_EQ(f->tv->Selected(), nullptr);
    EXPECT_EQ(f->tv->Items()->Count(), 0);
}

TEST_F(TTreeViewTest, F2EditsTheTextAndPaintIndentsByLevel)
{
    auto* f = ShowTree();
    f->tv->SetSelected(f->b);
    f->tv->OnEdited = decltype(f->tv->OnEdited)::Bind([](TObject*, TTreeNode*, AnsiString& s) { s = s + "!"; });
    Key(VK_F2);
    ASSERT_TRUE(f->tv->IsEditing());
    // Typing replaces the old "B" rather than adding to it; OnEdited then changes "Bee" through
    // its reference parameter.
    ScriptedUser().TypeText("Bee");
    Key(VK_RETURN);
    EXPECT_EQ(NodeText(f->b), "Bee!");

    f->a->Expand(false);
    std::string log = testdoubles::PaintLog(f->tv);
    // Text at indent * (level + 1) + 4.
    EXPECT_NE(log.find("Text 23,"), std::string::npos) << log;
    // The indent is 19: 19 * 1 + 4 = 23 for a top node, 19 * 2 + 4 = 42 for A1.
    EXPECT_NE(log.find("Text 42,"), std::string::npos) << "A1 one level in";
}

} // namespace
