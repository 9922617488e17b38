/*
 * Exercises a page control, a status bar, a tool bar and a progress bar by calling their methods,
 * scripting user input and painting onto recording canvases. Handlers append entries to a shared
 * trace string, whose text then shows which events fired and in what order. Painting is checked by
 * searching the log of drawing calls that the recording backend keeps. The page control tests free
 * their form themselves, while the tool bar fixture builds its form in SetUp and frees it in
 * TearDown.
 */
#include "platform/ui/comctrls/ComCtrls.h"

#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/core/ImgList.h"
#include "platform/ui/core/GraphicsRecording.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/PaintLogTesting_test.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

using testdoubles::Add;
using testdoubles::Trace;

namespace {

// A form with a page control of three pages, each holding one edit.
class TPagesForm : public TForm {
    KW_CLASS(TPagesForm, TForm)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetBorderStyle(bsNone);
        SetBounds(0, 0, 400, 300);
        pg = Add<TPageControl>(this, "pg", 0, 0, 400, 300);
        for (int i = 0; i < 3; ++i) {
            ts[i] = New<TTabSheet>(this);
            ts[i]->SetName(AnsiString("ts") + AnsiString(std::to_string(i)));
            ts[i]->SetCaption(AnsiString("Page") + AnsiString(std::to_string(i)));
            ts[i]->SetPageControl(pg);
            ed[i] = Add<testdoubles::TTestEdit>(ts[i], (std::string("ed") + std::to_string(i)).c_str(), 10, 10);
        }
        // Both handlers read ActivePage()->Name(), so they are attached once the pages exist and
        // cannot run while the sheets are being added.
        pg->OnChanging = MakeEvent(this, &TPagesForm::Changing);
        pg->OnChange = MakeEvent(this, &TPagesForm::Changed);
    }
    // Runs before the switch, so ActivePage is still the page being left; Changed runs after it
    // and names the new one. Setting Allow to false makes this handler veto the change.
    void Changing(TObject*, bool& allow)
    {
        Trace() += "changing " + pg->ActivePage()->Name().str() + ";";
        allow = Allow;
    }
    void Changed(TObject*) { Trace() += "change " + pg->ActivePage()->Name().str() + ";"; }

    TPageControl* pg = nullptr;
    TTabSheet* ts[3] = {};
    testdoubles::TTestEdit* ed[3] = {};
    bool Allow = true;
};

class TComCtrlsTest : public testdoubles::UiTest {
protected:
    // The caller must free the returned form. The trace is cleared after Show, so a test starts
    // without the events of showing.
    TPagesForm* ShowPages()
    {
        auto* f = New<TPagesForm>(nullptr);
        f->Show();
        Trace().clear();
        return f;
    }
    // A click at a point of a control, through the form's input.
    static void ClickAt(TControl* control, int x, int y)
    {
        // WindowInput takes form coordinates, so the point goes from the control to the screen and
        // back to the form. This works at any nesting depth, but the control must be on a form.
        TCustomForm* form = GetParentForm(control);
        TPoint p = form->ScreenToClient(control->ClientToScreen({x, y}));
        WindowInput::MouseDown(form, mbLeft, {}, p.X, p.Y);
        WindowInput::MouseUp(form, mbLeft, {}, p.X, p.Y);
    }
};

// Page control

TEST_F(TComCtrlsTest, PagesShowOnlyTheActiveOneAndCountVisibleTabs)
{
    auto* f = ShowPages();
    EXPECT_EQ(f->pg->PageCount(), 3);
    EXPECT_EQ(f->pg->ActivePage(), f->ts[0]);
    EXPECT_TRUE(f->ts[0]->Visible());
    EXPECT_FALSE(f->ts[1]->Visible());
    f->ts[1]->SetTabVisible(false);
    // Hiding a tab renumbers the tabs but not the pages: ts2 becomes tab 1 and stays page 2, which
    // is why SetActivePageIndex takes 2 below while TabIndex then gives 1.
    EXPECT_EQ(f->ts[2]->TabIndex(), 1);
    EXPECT_EQ(f->pg->PageForTab(1), f->ts[2]);
    f->pg->SetActivePageIndex(2);
    EXPECT_EQ(f->pg->TabIndex(), 1);
    EXPECT_EQ(Trace(), "") << "a page set from code fires no events";
    // Reads the property by name through the run-time type information, which has to agree with
    // the direct accessors.
    EXPECT_EQ(GetOrdProp(f->pg, "ActivePageIndex"), 2);
    f->Free();
}

TEST_F(TComCtrlsTest, CtrlTabSkipsHiddenTabsAndMovesTheFocusIntoTheNewPage)
{
    auto* f = ShowPages();
    f->ts[1]->SetTabVisible(false);
    f->ed[0]->SetFocus();
    // Drops the "enter ed0;" that SetFocus has just recorded.
    Trace().clear();
    ScriptedUser().PressKey(VK_TAB, {ssCtrl});
    EXPECT_EQ(f->pg->ActivePage(), f->ts[2]);
    EXPECT_TRUE(f->ed[2]->Focused());
    EXPECT_FALSE(f->ts[0]->Visible());
    ScriptedUser().PressKey(VK_TAB, {ssCtrl, ssShift});
    EXPECT_EQ(f->pg->ActivePage(), f->ts[0]);
    EXPECT_TRUE(f->ed[0]->Focused());
    // The focus moves between the two events: OnChanging is asked first, the old edit is left and
    // the new one entered, and OnChange comes last.
    EXPECT_EQ(Trace(), "changing ts0;exit ed0;enter ed2;change ts2;changing ts2;exit ed2;enter ed0;change ts0;");
    f->Free();
}

TEST_F(TComCtrlsTest, OnChangingRefusesTheChange)
{
    auto* f = ShowPages();
    f->ed[0]->SetFocus();
    Trace().clear();
    f->Allow = false;
    ScriptedUser().PressKey(VK_TAB, {ssCtrl});
    TRect tab = f->pg->TabRect(2);
    ClickAt(f->pg, tab.Left + 3, tab.Top + 3);
    EXPECT_EQ(f->pg->ActivePage(), f->ts[0]);
    // The refused Ctrl+Tab leaves the focus alone. The click moves the focus to the page control
    // before it asks, so ed0 is left even though the page stays.
    EXPECT_EQ(Trace(), "changing ts0;exit ed0;changing ts0;");
    f->Free();
}

TEST_F(TComCtrlsTest, ClickingATabFocusesTheControlAndShowsItsPage)
{
    auto* f = ShowPages();
    f->ed[0]->SetFocus();
    Trace().clear();
    TRect tab = f->pg->TabRect(1);
    ClickAt(f->pg, tab.Left + 3, tab.Top + 3);
    EXPECT_EQ(f->pg->ActivePage(), f->ts[1]);
    EXPECT_TRUE(f->pg->Focused());
    // Then the arrows move between tabs, stopping at the last; Up and Down
    // as Left and Right.
    ScriptedUser().PressKey(VK_RIGHT);
    ScriptedUser().PressKey(VK_RIGHT);
    EXPECT_EQ(f->pg->ActivePage(), f->ts[2]);
    ScriptedUser().PressKey(VK_UP);
    EXPECT_EQ(f->pg->ActivePage(), f->ts[1]);
    ScriptedUser().PressKey(VK_DOWN);
    // The second Right adds nothing: ts2 is already the last tab, so OnChanging is not even asked.
    EXPECT_EQ(Trace(), "exit ed0;changing ts0;change ts1;changing ts1;change ts2;changing ts2;change ts1;changing ts1;"
                       "change ts2;");
    f->Free();
}

TEST_F(TComCtrlsTest, OwnerDrawnTabsAreDrawnByOnDrawTabWithTheVisibleTabIndex)
{
    auto* f = ShowPages();
    f->ts[1]->SetTabVisible(false);
    f->pg->SetOwnerDraw(true);
    f->pg->OnDrawTab = MakeEvent<void(TObject*, int, const TRect&, bool)>([](TObject*, int i, const TRect&, bool active) {
        Trace() += std::to_string(i) + (active ? "*;" : ";");
    });
    auto* canvas = New<TCanvas>();
    canvas->SetBackend(std::make_unique<TRecordingCanvasBackend>(TSize{400, 300}));
    f->PaintTo(canvas);
    canvas->Free();
    // With ts1 hidden, tab 1 is ts2. The active tab, marked by the star, is drawn last although
    // its index is 0.
    EXPECT_EQ(Trace(), "1;0*;");
    f->Free();
}

TEST_F(TComCtrlsTest, FreeingTheActivePageShowsTheNextOne)
{
    auto* f = ShowPages();
    // The sheet is destroyed directly rather than through the page control, which must notice,
    // drop it from its count and show another page. The pointer in ts[0] is stale from here on.
    f->ts[0]->Free();
    EXPECT_EQ(f->pg->PageCount(), 2);
    EXPECT_EQ(f->pg->ActivePage(), f->ts[1]);
    EXPECT_TRUE(f->ts[1]->Visible());
    f->Free();
}

// Status bar

TEST_F(TComCtrlsTest, StatusPanelsPaintTheirTextsAndTheLastOneFillsTheBar)
{
    auto* sb = New<TStatusBar>(nullptr);
    sb->SetBounds(0, 0, 300, 19);
    for (const char* text : {"A", "0/0"}) {
        TStatusPanel* p = sb->Panels()->Add();
        p->SetText(text);
        p->SetWidth(40);
    }
    sb->Panels()->Items(1)->SetAlignment(taRightJustify);
    EXPECT_EQ(sb->PanelRect(0), Rect(0, 2, 40, 19));
    // The second panel starts 2 pixels after the first and runs to the right edge at 300; by its
    // own width of 40 it would end at 82.
    EXPECT_EQ(sb->PanelRect(1), Rect(42, 2, 300, 19));
    auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{300, 19});
    // The canvas takes ownership of the backend, so this plain pointer is valid just until
    // canvas->Free().
    TRecordingCanvasBackend* log = backend.get();
    auto* canvas = New<TCanvas>();
    canvas->SetBackend(std::move(backend));
    sb->PaintTo(canvas);
    std::string text;
    // Keeps the text lines and cuts each at " MS", so that the comparison covers position and
    // string but not the font.
    for (const std::string& line : log->Lines())
        if (line.rfind("Text ", 0) == 0)
            text += line.substr(0, line.find(" MS")) + "\n";
    // Left-aligned text starts 3 pixels in. The right-aligned "0/0" is 3 * 6 = 18 wide and ends 3
    // pixels before the edge: 300 - 3 - 18 = 279.
    EXPECT_EQ(text, "Text 3,5 \"A\"\nText 279,5 \"0/0\"\n");
    sb->SetSimplePanel(true);
    sb->SetSimpleText("busy");
    // Without this the "0/0" of the first painting would still be in the log and the last search
    // would find it.
    log->Clear();
    sb->PaintTo(canvas);
    EXPECT_NE(log->Log().find("\"busy\""), std::string::npos);
    EXPECT_EQ(log->Log().find("\"0/0\""), std::string::npos);
    canvas->Free();
    EXPECT_EQ(GetPropInfo(sb->ClassType(), "Panels")->PropType->ClassType, TStatusPanels::StaticClass());
    sb->Free();
}

// Tool bar

class TToolBarTest : public TComCtrlsTest {
protected:
    void SetUp() override
    {
        TComCtrlsTest::SetUp();
        form = New<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 200);
        bar = Add<TToolBar>(form, "bar", 0, 0, 300, 29);
        const char* names[] = {"b0", "sep", "c1", "c2", "c3"};
        for (int i = 0; i < 5; ++i) {
            b[i] = New<TToolButton>(form);
            b[i]->SetName(names[i]);
            // The buttons line up in the order they get their parent, so the names array also
            // fixes the layout.
            b[i]->SetParent(bar);
            b[i]->OnClick = MakeEvent<void(TObject*)>([](TObject* s) {
                Trace() += static_cast<TComponent*>(s)->Name().str() + ";";
            });
        }
        b[1]->SetStyle(tbsSeparator);
        for (int i = 2; i < 5; ++i) {
            b[i]->SetStyle(tbsCheck);
            b[i]->SetGrouped(true);
        }
        form->Show();
    }
    void TearDown() override
    {
        form->Free();
        TComCtrlsTest::TearDown();
    }
    // Gives one digit for each check button from c1 to c3: "010" means that c2 alone is down.
    std::string Downs() const
    {
        std::string s;
        for (int i = 2; i < 5; ++i)
            s += b[i]->Down() ? '1' : '0';
        return s;
    }
    TForm* form = nullptr;
    TToolBar* bar = nullptr;
    TToolButton* b[5] = {};
};

TEST_F(TToolBarTest, ButtonsLineUpInOrder)
{
    EXPECT_EQ(bar->ButtonCount(), 5);
    EXPECT_EQ(b[0]->BoundsRect(), Bounds(0, 2, 23, 22));
    EXPECT_EQ(b[1]->BoundsRect(), Bounds(23, 2, 8, 22));
    EXPECT_EQ(b[2]->Left(), 31);
    // The others close up over a hidden button, yet it keeps its place in the numbering, so b[3]
    // still has index 3.
    b[0]->SetVisible(false);
    EXPECT_EQ(b[1]->Left(), 0);
    EXPECT_EQ(b[3]->Index(), 3);
}

TEST_F(TToolBarTest, GroupedCheckButtonsAreDownOneAtATime)
{
    ScriptedUser().Click(b[2]);
    EXPECT_EQ(Downs(), "100");
    ScriptedUser().Click(b[3]);
    EXPECT_EQ(Downs(), "010");
    ScriptedUser().Click(b[3]);
    EXPECT_EQ(Downs(), "010") << "without AllowAllUp the group keeps one down";
    // Set on the clicked button alone, this is enough to let its group have none down.
    b[3]->SetAllowAllUp(true);
    ScriptedUser().Click(b[3]);
    EXPECT_EQ(Downs(), "000");
    b[4]->SetDown(true);
    EXPECT_EQ(Downs(), "001");
    ScriptedUser().Click(b[0]);
    ScriptedUser().Click(b[1]);
    // The click on c2 that left it down still fired OnClick, hence c2 three times. SetDown on c3
    // and the click on the separator fire nothing.
    EXPECT_EQ(Trace(), "c1;c2;c2;c2;b0;");
}

TEST_F(TToolBarTest, ADisabledButtonIgnoresClicksAndPaintsItsImageDisabled)
{
    auto* images = New<TImageList>(form);
    images->SetWidth(4);
    images->SetHeight(4);
    auto* bmp = New<TBitmap>();
    bmp->SetFromPicture({"XXXX", "X..X", "X..X", "XXXX"}, {{'X', clBlack}, {'.', clWhite}});
    images->Add(bmp, nullptr);
    bmp->Free();
    bar->SetImages(images);
    b[0]->SetImageIndex(0);
    b[0]->SetEnabled(false);
    ScriptedUser().Click(b[0]);
    EXPECT_EQ(Trace(), "");
    auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{23, 22});
    TRecordingCanvasBackend* log = backend.get();
    auto* canvas = New<TCanvas>();
    canvas->SetBackend(std::move(backend));
    b[0]->PaintTo(canvas);
    // Two draws: the highlight copy one pixel off, then the shadow one.
    EXPECT_NE(log->Log().find("Draw 10,10,14,14"), std::string::npos) << log->Log();
    // The 4 by 4 image is centred in the 23 by 22 button: (23 - 4) / 2 = 9 and (22 - 4) / 2 = 9,
    // so it covers 9,9 to 13,13.
    EXPECT_NE(log->Log().find("Draw 9,9,13,13"), std::string::npos);
    canvas->Free();
}

TEST_F(TToolBarTest, AFlatBarsButtonShowsItsFrameOnlyUnderTheMouse)
{
    bar->SetFlat(true);
    // Paints the button by itself and takes any "Polyline" in the log as its frame.
    auto framed = [](TToolButton* button) {
        return testdoubles::PaintLog(button).find("Polyline") != std::string::npos;
    };
    EXPECT_FALSE(framed(b[0]));
    ScriptedUser().MoveMouse(b[0]);
    EXPECT_TRUE(framed(b[0]));
    ScriptedUser().MoveMouse(b[2]);
    EXPECT_FALSE(framed(b[0]));
    EXPECT_TRUE(framed(b[2]));
    // The mouse is still over b[2], so being disabled outweighs hovering.
    b[2]->SetEnabled(false);
    EXPECT_FALSE(framed(b[2])) << "a disabled one stays flat";
}

TEST_F(TToolBarTest, ADropDownButtonOpensItsMenuFromTheArrow)
{
    auto* menu = New<TPopupMenu>(form);
    auto* item = New<TMenuItem>(form);
    item->SetName("N7");
    item->SetCaption("Large");
    item->OnClick = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "N7;"; });
    menu->Items()->Add(item);
    b[0]->SetStyle(tbsDropDown);
    b[0]->SetDropdownMenu(menu);
    // The arrow part adds 12 pixels to the usual 23, so x = 30 below hits the arrow and x = 5 the
    // button proper.
    EXPECT_EQ(b[0]->Width(), 35);
    // Has to be set up before the click, because the menu window opens, and its item is chosen,
    // while ClickAt runs. The arrow opens the menu without firing the button's own OnClick.
    ScriptedUser().ActOnForm<TPopupMenuWindow>([&](TPopupMenuWindow* w) { ScriptedUser().Click(w->ItemControl(item)); });
    ClickAt(b[0], 30, 10);
    EXPECT_EQ(Trace(), "N7;");
    ClickAt(b[0], 5, 10);
    EXPECT_EQ(Trace(), "N7;b0;");
}

TEST_F(TToolBarTest, WithCaptionsTheButtonsTakeTheWidestCaptionAndWrapOntoRows)
{
    // Fixed metrics: 6 pixels a character, the accelerator's "&" not counted.
    b[0]->SetCaption("Save");
    b[2]->SetCaption("A much &longer one");
    b[3]->SetCaption("Open");
    bar->SetShowCaptions(true);
    // "A much longer one" has 17 characters, so the common width is 17 * 6 + 8 = 110. It also
    // applies to b[4], which has no caption; the separator keeps its 8 pixels.
    const int w = 17 * 6 + 8;
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(b[i]->Width(), w) << i;
    // Room for two buttons and the separator: the rest go on a second row.
    bar->SetWidth(2 * w + 8 + 10);
    // The bar is 238 wide. The first row holds 110 + 8 + 110 = 228, and a third button would need
    // 338, so b[3] starts the next row at y = 2 + 22 = 24.
    EXPECT_EQ(b[2]->BoundsRect(), Bounds(w + 8, 2, w, 22));
    EXPECT_EQ(b[3]->BoundsRect(), Bounds(0, 24, w, 22));
    EXPECT_EQ(b[4]->BoundsRect(), Bounds(w, 24, w, 22));
    EXPECT_EQ(bar->Height(), 29) << "without AutoSize the bar keeps its height";
    bar->SetAutoSize(true);
    EXPECT_EQ(bar->Height(), 2 + 2 * 22 + 2);
    bar->SetWrapable(false);
    // Without wrapping the row runs past the bar's right edge: b[4] starts at 3 * 110 + 8 = 338.
    // AutoSize is still on, so the height shrinks to one row.
    EXPECT_EQ(b[4]->BoundsRect(), Bounds(3 * w + 8, 2, w, 22));
    EXPECT_EQ(bar->Height(), 2 + 22 + 2);
}

TEST_F(TToolBarTest, ACaptionsAcceleratorClicksItsButtonWhileTheBarShowsCaptions)
{
    b[0]->SetCaption("&Save");
    b[2]->SetCaption("&Open");
    ScriptedUser().PressKey('S', {ssAlt});
    EXPECT_EQ(Trace(), "") << "a bar of images only has no accelerators";
    bar->SetShowCaptions(true);
    ScriptedUser().PressKey('S', {ssAlt});
    ScriptedUser().PressKey('O', {ssAlt});
    EXPECT_EQ(Trace(), "b0;c1;");
    // The accelerator acts as a full click, so it also presses the check button.
    EXPECT_TRUE(b[2]->Down());
    b[0]->SetEnabled(false);
    ScriptedUser().PressKey('S', {ssAlt});
    b[2]->SetVisible(false);
    ScriptedUser().PressKey('O', {ssAlt});
    // The trace has not grown: neither the disabled button nor the hidden one answers its key.
    EXPECT_EQ(Trace(), "b0;c1;");
}

// Progress bar

TEST_F(TComCtrlsTest, ProgressBarKeepsItsPositionInRangeAndStepsAround)
{
    auto* p = New<TProgressBar>(nullptr);
    p->SetMax(50);
    p->SetPosition(70);
    EXPECT_EQ(p->Position(), 50);
    p->SetPosition(45);
    // The step is 10, so 45 goes to 55, which is 5 past the maximum of 50, and the position wraps
    // round to 5 instead of stopping at the end as SetPosition does.
    p->StepIt();
    EXPECT_EQ(p->Position(), 5);
    // Raising the minimum above the current 5 pulls the position up with it.
    p->SetMin(10);
    EXPECT_EQ(p->Position(), 10);
    p->Free();
}

} // namespace
