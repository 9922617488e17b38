/*
 * Drives a range and list selection panel the way a user would: it types ranges, clicks buttons,
 * drags with the mouse and renders the picture, then checks what the panel shows and which events
 * it fires. A plain test first pins the date parser, whose zero for unreadable text also explains
 * where bad dates end up in the ordering cases. The other tests share a fixture that puts a fresh
 * panel on a test form beside a second control, which takes the focus away or serves as the other
 * end of a drag. The list tests switch to the discrete style before they fill or click the list.
 */
#include "controls/SelectPnl.h"

#include "controls/ControlsTesting_test.h"

#include "host/CodeConverter.h"
#include "host/HostTesting_test.h"

#include "platform/display/Display.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/WindowInput.h"

namespace controlstest {
namespace {

// The form owns the panel, so sel is a plain pointer that nothing here deletes; it must not be
// used once the form is gone.
class SelectPanelTest : public ControlsTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the panel needs the form as its owner and parent.
        ControlsTest::SetUp();
        sel = New<TSelectPanel>(form);
        sel->SetName("selDate");
        sel->SetParent(form);
        sel->SetLeft(8);
        sel->SetTop(8);
        // The caption is not mere decoration: the rendering test looks for its dark pixels on the
        // frame.
        sel->SetCaption(GB("验收日期"));
        Show();
    }
    // Types the range into the panel and leaves it.
    std::pair<std::string, std::string> Leave(const char* from, const char* to)
    {
        sel->FFromEdit->SetText(from);
        sel->FToEdit->SetText(to);
        // Focus has to enter the panel before it can leave it. Without this step the move to the
        // other control would be no exit from the panel, and the range would not be put in order.
        // The texts are read back after the exit has run.
        sel->FFromEdit->SetFocus();
        other->SetFocus();
        return {sel->FFromEdit->Text().str(), sel->FToEdit->Text().str()};
    }
    void AddItems(std::initializer_list<const char*> captions)
    {
        for (const char* caption : captions)
            sel->Items()->Add()->SetCaption(caption);
    }
    // Joins the captions in list order, so one comparison checks both which items are left and how
    // they are sorted. An empty list gives an empty string.
    std::string Captions()
    {
        std::string s;
        for (int i = 0; i < sel->Items()->Count(); ++i)
            s += (i ? "," : "") + sel->Items()->Item(i)->Caption().str();
        return s;
    }
    TSelectPanel* sel = nullptr;
};

TEST(ParseSelectDate, ReadsEveryLayoutAndGivesZeroForWhatItCannotRead)
{
    // A year and month without a day read as the first of that month, and outer blanks do not
    // matter. The layouts with short years count from 1911, so 93 and 093 both give 93 + 1911 =
    // 2004. Month 13, a fourth part, missing separators, a letter and an empty text give no date.
    struct Case {
        const char* text;
        TDateType type;
        const char* sign;
        int y, m, d; // 0 for no date
    } cases[] = {
        {"2004/03/15", dt_YYYYMMDD, "/", 2004, 3, 15},
        {" 2004/03 ", dt_YYYYMMDD, "/", 2004, 3, 1},
        {"03/15/2004", dt_MMDDYYYY, "/", 2004, 3, 15},
        {"03/2004", dt_MMDDYYYY, "/", 2004, 3, 1},
        {"15-03-2004", dt_DDMMYYYY, "-", 2004, 3, 15},
        {"03-2004", dt_DDMMYYYY, "-", 2004, 3, 1},
        {"93/05/01", dt_YYMMDD, "/", 2004, 5, 1},
        {"093/05", dt_YYYMMDD, "/", 2004, 5, 1},
        {"2004/13/40", dt_YYYYMMDD, "/", 0, 0, 0},
        {"2004/1/2/3", dt_YYYYMMDD, "/", 0, 0, 0},
        {"20040315", dt_YYYYMMDD, "/", 0, 0, 0},
        {"", dt_YYYYMMDD, "/", 0, 0, 0},
        {"2004/x/15", dt_YYYYMMDD, "/", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Rows without a date carry y = 0 and expect TDateTime(0) directly, because EncodeDate has
        // no date for three zeros.
        EXPECT_EQ(ParseSelectDate(c.text, c.type, c.sign), c.y ? EncodeDate(c.y, c.m, c.d) : TDateTime(0));
    }
    // Blanks and separators alone are what an empty masked edit holds. Passed as the last argument
    // too, that text reads as no date.
    EXPECT_EQ(ParseSelectDate("    /  /  ", dt_YYYYMMDD, "/", "    /  /  "), TDateTime(0));
}

TEST_F(SelectPanelTest, LeavingThePanelPutsTheRangeInOrder)
{
    // Several rows are chosen so that a comparison as text would give the opposite result: 100
    // comes before 20 as text but is swapped as a number, and so is 12.05 against 9.5. An
    // unreadable date ranks as the earliest, so it stays in front or moves there. With the discard
    // word in use, ALL keeps its place although ABC sorts before it.
    struct Case {
        TValueType type;
        TDateType dateType;
        bool useDiscard;
        const char* from;
        const char* to;
        const char* fromAfter;
        const char* toAfter;
    } cases[] = {
        {vt_Number, dt_NoneCare, false, "100", "20", "20", "100"},
        {vt_Number, dt_NoneCare, false, "abc", "5", "abc", "5"},
        // The from text reads as the first of March: later, so swapped, and
        // the texts themselves are not completed.
        {vt_Date, dt_YYYYMMDD, false, "2004/03", "2004/01/15", "2004/01/15", "2004/03"},
        {vt_Date, dt_YYYYMMDD, false, "2004/13/40", "2004/01/15", "2004/13/40", "2004/01/15"},
        {vt_Date, dt_YYYYMMDD, false, "2004/01/15", "2004/13/40", "2004/13/40", "2004/01/15"},
        {vt_Date, dt_YYMMDD, false, "93/05/01", "2003/12/31", "93/05/01", "2003/12/31"},
        {vt_Date, dt_NoneCare, false, "2004/02", "2004/01", "2004/01", "2004/02"},
        {vt_Date, dt_NoneCare, true, "ALL", "2004/01", "ALL", "2004/01"},
        // Byte order, after trimming: upper case comes first.
        {vt_String, dt_NoneCare, false, "  b ", "a", "a", "b"},
        {vt_String, dt_NoneCare, false, "a", "B", "B", "a"},
        {vt_String, dt_NoneCare, true, "ALL", "ABC", "ALL", "ABC"},
        {vt_Time, dt_NoneCare, false, "12:30", "08:00", "08:00", "12:30"},
        // Floating-point texts keep their digits as typed.
        {vt_Float, dt_NoneCare, false, "12.05", "9.5", "9.5", "12.05"},
        {vt_Float, dt_NoneCare, false, "15", "0.5", "0.5", "15"},
        {vt_OtherMask, dt_NoneCare, false, "b", "a", "b", "a"},
        // Only one text: nothing to order.
        {vt_Number, dt_NoneCare, false, "9", "", "9", ""},
    };
    int exits = 0;
    // Counts an exit when the panel itself is the sender; one reported in the name of an inner
    // edit would leave the count short and fail the check below.
    sel->OnExit = MakeEvent<void(TObject*)>([&](TObject* s) { exits += s == sel; });
    sel->SetDiscard("ALL");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " / " + c.to);
        // One panel runs through all the rows, so each row sets all three options. A value left
        // over from the row before would change how the texts are compared.
        sel->SetValueType(c.type);
        sel->SetDateType(c.dateType);
        sel->SetUseDiscard(c.useDiscard);
        EXPECT_EQ(Leave(c.from, c.to), std::make_pair(std::string(c.fromAfter), std::string(c.toAfter)));
        // Each leave gives exactly one exit, whether or not the texts changed places.
        EXPECT_EQ(exits, ++n);
    }
    // A mask beginning with "!" keeps the blanks of both texts.
    sel->SetValueType(vt_String);
    // The four places of the mask pad both texts to four characters. The blank in front of a sorts
    // before b, so the texts change places and keep their padding.
    sel->SetEditMask("!cccc;0; ");
    EXPECT_EQ(Leave("b", " a"), std::make_pair(std::string(" a  "), std::string("b   ")));
}

TEST_F(SelectPanelTest, StyleShowsItsPartsAndSwapsTheSizeWithTheRangeLayout)
{
    // Names the visible parts in a fixed order. The blank after "switch" and "range" belongs to
    // the result, which is why the expected texts may end in one.
    auto parts = [&] {
        return std::string(sel->FSwitch->Visible() ? "switch " : "") + (sel->FRangePanel->Visible() ? "range " : "")
            + (sel->FListPanel->Visible() ? "list" : "");
    };
    EXPECT_EQ(std::make_pair(sel->Width(), sel->Height()), std::make_pair(353, 45));
    EXPECT_EQ(parts(), "range ");
    sel->SetStyle(sp_Discrete);
    // The range layout is wide and low, the list layout narrow and high: 353 by 45 becomes 200 by
    // 105.
    EXPECT_EQ(std::make_pair(sel->Width(), sel->Height()), std::make_pair(200, 105));
    EXPECT_EQ(parts(), "list");
    sel->SetStyle(sp_UserChoice);
    // With the choice still off, the list side is shown and the list's width stays.
    EXPECT_EQ(sel->Width(), 200);
    EXPECT_EQ(parts(), "switch list");
    // The choice swaps the visible part within the same style; the switch itself remains in view.
    sel->SetUserChoice(true);
    EXPECT_EQ(parts(), "switch range ");
    EXPECT_TRUE(sel->RangeActive());
    sel->SetStyle(sp_Range);
    EXPECT_EQ(std::make_pair(sel->Width(), sel->Height()), std::make_pair(353, 45));

    std::string trace;
    // The new style and the acceptance come by reference, so a handler can redirect a change as
    // well as refuse it. The trace is written before either is altered and so records the style
    // that was asked for.
    sel->OnStyleChanging = MakeEvent<void(TObject*, TSelectStyle, TSelectStyle&, bool&)>(
        [&](TObject*, TSelectStyle now, TSelectStyle& next, bool& accept) {
            trace += "changing:" + std::to_string(now) + ">" + std::to_string(next) + ";";
            if (next == sp_UserChoice)
                accept = false;
            if (next == sp_Range)
                next = sp_Discrete;
        });
    sel->OnStyleChange = MakeEvent<void(TObject*, TSelectStyle, TSelectStyle)>(
        [&](TObject*, TSelectStyle old, TSelectStyle next) {
            trace += "change:" + std::to_string(old) + ">" + std::to_string(next) + ";";
        });
    // A refused change leaves style, size and visible parts as they were, and no change event
    // follows.
    sel->SetStyle(sp_UserChoice);
    EXPECT_EQ(sel->Style(), sp_Range);
    EXPECT_EQ(sel->Width(), 353);
    EXPECT_EQ(parts(), "range ");
    // The panel already has the range style, yet the question is asked again, and the handler
    // turns the request into the discrete style.
    sel->SetStyle(sp_Range);
    EXPECT_EQ(sel->Style(), sp_Discrete);
    EXPECT_EQ(sel->Width(), 200);
    // Range is 0, discrete 1 and user choice 2. The refused request leaves one entry; the
    // redirected one is asked as 0 to 0 and reported as 0 to 1.
    EXPECT_EQ(trace, "changing:0>2;changing:0>0;change:0>1;");
}

TEST_F(SelectPanelTest, TheRangeLayoutsKeepEveryPartInsideThePanelWithoutOverlap)
{
    // The extra height makes room for two rows in the vertical layout; the width stays that of the
    // range style.
    sel->SetBounds(8, 8, 353, 80);
    for (bool vertical : {false, true})
        for (bool buttons : {true, false}) {
            SCOPED_TRACE(std::string(vertical ? "vertical" : "horizontal") + (buttons ? " with buttons" : ""));
            sel->SetUseVertical(vertical);
            sel->SetCanOpenWin(buttons);
            // Hidden buttons are left out, since their bounds say nothing about what the user
            // sees.
            std::vector<TControl*> parts = {sel->FFromLabel, sel->FFromEdit, sel->FToLabel, sel->FToEdit};
            if (buttons)
                parts.insert(parts.end(), {sel->FFromButton, sel->FToButton});
            TRect inside = sel->FRangePanel->ClientRect();
            // Without buttons the horizontal widths leave the to edit up to
            // a pixel over the right edge, as the forms were always laid out.
            if (!vertical && !buttons)
                inside.Right += 1;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                const TRect r = parts[i]->BoundsRect();
                EXPECT_TRUE(r.Left >= inside.Left && r.Right <= inside.Right && r.Top >= 0 && r.Bottom <= inside.Bottom)
                    << parts[i]->Name().str();
                // Comparing with the earlier parts covers each pair once and keeps a part from
                // being compared with itself.
                for (std::size_t j = 0; j < i; ++j) {
                    TRect both;
                    EXPECT_FALSE(IntersectRect(both, r, parts[j]->BoundsRect()))
                        << parts[i]->Name().str() << " on " << parts[j]->Name().str();
                }
            }
            EXPECT_EQ(sel->FFromEdit->Width(), sel->FToEdit->Width());
            EXPECT_EQ(sel->FFromButton->Visible(), buttons);
            // Vertical: one above the other on the same left; else side by side.
            EXPECT_EQ(sel->FToEdit->Left() == sel->FFromEdit->Left(), vertical);
            EXPECT_EQ(sel->FFromLabel->Caption(), GB("起"));
        }
}

TEST_F(SelectPanelTest, TheLookUpButtonsAskTheFormForTheirControl)
{
    std::string trace;
    sel->OnOpenWinClick = MakeEvent<void(TObject*, TObject*)>([&](TObject* panel, TObject* control) {
        // The control arrives as a plain TObject. The cast holds because the panel passes its own
        // edits and list, which are components.
        trace += std::string(panel == sel ? "panel:" : "?:") + static_cast<TComponent*>(control)->Name().str() + ";";
    });
    // The new name has to turn up in both traces, which shows that the button passes on the edit
    // itself and not a fixed name.
    sel->FToEdit->SetName("edTo");
    sel->FToButton->Click();
    sel->SetStyle(sp_Discrete);
    sel->FListButton->Click();
    // In the discrete style the range part is hidden, so its edit does not take the focus. The
    // request still goes out, but without the focused mark.
    sel->FFromButton->Click();
    EXPECT_EQ(form->Requests, "F2:edTo(focused);F2:FListView(focused);F2:FFromEdit;");
    EXPECT_EQ(trace, "panel:edTo;panel:FListView;panel:FFromEdit;");
}

TEST_F(SelectPanelTest, EnablingReachesEveryInnerControlAndFocusGoesToTheActivePart)
{
    sel->SetEnabled(false);
    // The list, its clear button and the switch are hidden in the range style but must follow as
    // well, or they would come up enabled after a change of style.
    for (TControl* c : std::initializer_list<TControl*>{sel->FFromEdit, sel->FFromButton, sel->FListView,
             sel->FClearButton, sel->FSwitch})
        EXPECT_FALSE(c->Enabled()) << c->Name().str();
    sel->SetEnabled(true);
    EXPECT_TRUE(sel->FToButton->Enabled());
    sel->SetStyle(sp_Discrete);
    // Focus given to the panel is passed on to the list, the part that is active in this style.
    sel->SetFocus();
    EXPECT_TRUE(sel->FListView->Focused());
    // New words relabel the range at once.
    sel->SetStyle(sp_Range);
    // The word is changed inside the list, without a setter of the panel, and still has to reach
    // the label.
    sel->BeginWords()->SetStrings(0, GB("从"));
    EXPECT_EQ(sel->FFromLabel->Caption(), GB("从"));
}

TEST_F(SelectPanelTest, DeleteAsksFirstAndClearEmptiesTheListAndFocusesIt)
{
    sel->SetStyle(sp_Discrete);
    AddItems({"a", "b", "c", "d"});
    sel->Items()->Item(1)->SetSelected(true);
    sel->Items()->Item(3)->SetSelected(true);
    // The handler captures this by reference, so the same handler refuses the first click and
    // allows the second.
    bool allow = false;
    sel->OnDeleteClick = MakeEvent<void(TObject*, bool&)>([&](TObject* s, bool& accept) {
        // The sender is the button, not the panel, unlike in the exit and drag events.
        EXPECT_EQ(s, sel->FDeleteButton);
        accept = allow;
    });
    sel->FDeleteButton->Click();
    EXPECT_EQ(Captions(), "a,b,c,d");
    allow = true;
    sel->FDeleteButton->Click();
    // Items 1 and 3, b and d, were selected. Both go in a single click, so removing the first must
    // not shift the second out of reach.
    EXPECT_EQ(Captions(), "a,c");
    int cleared = 0;
    sel->OnClearClick = MakeEvent<void(TObject*)>([&](TObject* s) { cleared += s == sel->FClearButton; });
    sel->FClearButton->Click();
    EXPECT_EQ(sel->Items()->Count(), 0);
    EXPECT_TRUE(sel->FListView->Focused());
    EXPECT_EQ(cleared, 1);
}

TEST_F(SelectPanelTest, ColumnClicksSortAndDuplicatesGo)
{
    sel->SetStyle(sp_Discrete);
    TOwned<TStringList> captions = MakeOwned<TStringList>();
    captions->SetCommaText("Code,Name");
    // The panel is lent the list, which the test still owns and frees; the captions are read back
    // from the panel afterwards.
    sel->SetColumnCaptions(captions.get());
    EXPECT_EQ(sel->ColumnCaptions()->CommaText(), "Code,Name");
    const std::pair<const char*, const char*> rows[] = {{"b", "x"}, {"a", "y"}, {"c", "x"}, {"A", "x"}};
    for (auto [code, name] : rows) {
        TListItem* item = sel->Items()->Add();
        item->SetCaption(code);
        item->SubItems()->Add(name);
    }
    // Column 1 shows the first sub item, as column 0 is the caption itself.
    TListColumn* name = sel->Columns()->Items(1);
    sel->ColumnClick(sel->FListView, name);
    // By name, ties by code (without regard to case: a and A keep their order).
    EXPECT_EQ(Captions(), "A,b,c,a");
    // A second click on the same column turns the whole order round, ties included: A,b,c,a
    // becomes a,c,b,A.
    sel->ColumnClick(sel->FListView, name);
    EXPECT_EQ(Captions(), "a,c,b,A");
    // The kept-sorted list keeps that column and direction for new items.
    sel->SetSortListBox(true);
    EXPECT_EQ(Captions(), "a,c,b,A");
    TListItem* added = sel->Items()->Add();
    added->SetCaption("d");
    added->SubItems()->Add("z");
    // Switching the sorting off and on sorts afresh now that the new item has its texts. Its name
    // z leads in descending order, so d comes first.
    sel->SetSortListBox(false);
    sel->SetSortListBox(true);
    EXPECT_EQ(Captions(), "d,a,c,b,A");
    // A click on another column starts ascending again. A and a tie by code, and x before y puts A
    // first.
    sel->ColumnClick(sel->FListView, sel->Columns()->Items(0));
    EXPECT_EQ(Captions(), "A,a,b,c,d"); // by code, ties by name

    for (auto [mode, left] : {std::pair{cd_CheckCase, "abc,ABC,abd"}, std::pair{cd_CaseInsensitive, "abc,abd"}}) {
        // The list is emptied and both options are switched off before filling, so the doubles can
        // get in. What is then removed and sorted is the work of SetCheckDuplicate alone.
        sel->Items()->Clear();
        sel->SetCheckDuplicate(cd_None);
        sel->SetSortListBox(false);
        AddItems({"abc", "ABC", "abd", "abc"});
        sel->SetCheckDuplicate(mode);
        EXPECT_TRUE(sel->SortListBox());
        EXPECT_EQ(Captions(), left) << mode;
    }
}

// A drag over and onto an inner control reaches the panel's own events with
// the panel as sender at its client point; so does the end of a drag that
// started on an inner control.
TEST_F(SelectPanelTest, DragsOverAndFromItsControlsReachThePanelsEvents)
{
    std::string trace;
    sel->OnDragOver = MakeEvent<void(TObject*, TObject*, int, int, TDragState, bool&)>(
        [&](TObject* s, TObject* src, int x, int y, TDragState st, bool& accept) {
            trace += std::string(s == sel ? "panel" : "?") + " over from " + (src == other ? "other" : "?") + " "
                + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(st) + ";";
            // Without acceptance here the mouse release would not become a drop.
            accept = true;
        });
    sel->OnDragDrop = MakeEvent<void(TObject*, TObject*, int, int)>([&](TObject* s, TObject*, int x, int y) {
        trace += std::string(s == sel ? "panel" : "?") + " drop " + std::to_string(x) + "," + std::to_string(y) + ";";
    });
    std::string ended;
    // The source is told the real target, the inner edit, although the panel handles the events.
    other->OnEndDrag = MakeEvent<void(TObject*, TObject*, int, int)>(
        [&](TObject*, TObject* target, int, int) { ended = target == sel->FFromEdit ? "on the from edit" : "elsewhere"; });
    other->SetDragMode(dmAutomatic);
    // The mouse input takes points of the form, so a point inside a control goes through screen
    // coordinates.
    auto at = [&](TControl* c, int x, int y) { return form->ScreenToClient(c->ClientToScreen(TPoint{x, y})); };
    const TPoint press = at(other, 5, 5);
    const TPoint onFrom = at(sel->FFromEdit, 3, 4);
    // The same spot in the panel's own coordinates, which is what its events have to report.
    const TPoint inPanel = sel->ScreenToClient(sel->FFromEdit->ClientToScreen(TPoint{3, 4}));
    WindowInput::MouseDown(form, mbLeft, {}, press.X, press.Y);
    WindowInput::MouseMove(form, {ssLeft}, onFrom.X, onFrom.Y);
    // One pixel further gives a second event: the first carries state 0 for entering, this one
    // state 2 for moving.
    WindowInput::MouseMove(form, {ssLeft}, onFrom.X + 1, onFrom.Y);
    WindowInput::MouseUp(form, mbLeft, {}, onFrom.X + 1, onFrom.Y);
    const std::string x0 = std::to_string(inPanel.X), x1 = std::to_string(inPanel.X + 1), y = std::to_string(inPanel.Y);
    EXPECT_EQ(trace, "panel over from other " + x0 + "," + y + " 0;panel over from other " + x1 + "," + y
        + " 2;panel drop " + x1 + "," + y + ";");
    EXPECT_EQ(ended, "on the from edit");
    EXPECT_FALSE(other->Dragging());

    // A drag out of the from edit ends on the panel's own event.
    std::string fromEdit;
    // The other control accepts no drops, so the drag ends without a target; the panel must appear
    // as sender in place of its edit.
    sel->OnEndDrag = MakeEvent<void(TObject*, TObject*, int, int)>(
        [&](TObject* s, TObject* target, int, int) { fromEdit = s == sel && !target ? "panel, no target" : "?"; });
    sel->FFromEdit->SetDragMode(dmAutomatic);
    const TPoint start = at(sel->FFromEdit, 3, 4);
    const TPoint away = at(other, 5, 5);
    WindowInput::MouseDown(form, mbLeft, {}, start.X, start.Y);
    WindowInput::MouseMove(form, {ssLeft}, away.X, away.Y);
    WindowInput::MouseUp(form, mbLeft, {}, away.X, away.Y);
    EXPECT_EQ(fromEdit, "panel, no target");
}

TEST_F(SelectPanelTest, TheRenderedRangeShowsItsEditsButtonsAndCaption)
{
    InitDisplay();
    sel->SetBounds(0, 0, 353, 45);
    TOwned<TBitmap> picture = MakeOwned<TBitmap>();
    RenderToBitmap(sel, picture.get());
    // The pixel reads below assume this size, so the test stops here if it is wrong.
    ASSERT_EQ(picture->Width(), 353);
    // Translates a point of an inner control into the picture, which shows the panel from its top
    // left corner.
    auto at = [&](TControl* c, int x, int y) {
        const TPoint p = sel->ScreenToClient(c->ClientToScreen(TPoint{x, y}));
        return picture->Pixel(p.X, p.Y);
    };
    // The edits are white inside, the buttons carry a dark glyph, and the
    // caption is written on the frame.
    EXPECT_EQ(at(sel->FFromEdit, sel->FFromEdit->Width() / 2, 12), ColorToRGB(clWindow));
    EXPECT_EQ(at(sel->FToEdit, sel->FToEdit->Width() / 2, 12), ColorToRGB(clWindow));
    // Counts pixels whose red, green and blue all lie below 100. The checks ask for more than
    // five, a low bar that does not depend on the exact glyph or font.
    auto dark = [&](TControl* c, int w, int h) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TColor p = at(c, x, y);
                n += GetRValue(p) < 100 && GetGValue(p) < 100 && GetBValue(p) < 100;
            }
        return n;
    };
    EXPECT_GT(dark(sel->FFromButton, 23, 23), 5);
    EXPECT_GT(dark(sel->FToButton, 23, 23), 5);
    EXPECT_GT(dark(sel, 100, 12), 5);
}

TEST_F(SelectPanelTest, ABig5InterfaceGetsThePanelsTextsAndListConverted)
{
    host_testing::THostFixture host;
    host.SetHostKey("C:\\Halvern\\Client\\", "C:\\Halvern\\Server\\");
    // The interface is set to code page 950 and the data to 936, and this is in place before the
    // converter runs.
    host.WriteFile("C:\\Halvern\\Client\\HalvernC.ini", "[CodePage]\r\nUICodePage=950\r\nDBCodePage=936\r\n");
    auto big5 = [](const char* utf8) { return Utf8ToAnsi(utf8, 950); };
    sel->SetStyle(sp_Discrete);
    TOwned<TStringList> captions = MakeOwned<TStringList>();
    captions->Add(GB("单号"));
    sel->SetColumnCaptions(captions.get());
    sel->Items()->Add()->SetCaption(GB("检验"));
    TCodeConverter* cv = New<TCodeConverter>(form);
    cv->ConvertForm(form, "", false);
    // The expected texts use traditional characters, so the conversion changes the characters and
    // not just their bytes.
    EXPECT_EQ(sel->HintWord(), big5("區間選擇"));
    EXPECT_EQ(sel->FSwitch->Caption(), big5("區間選擇"));
    EXPECT_EQ(sel->BeginWords()->Strings(1), big5("起"));
    EXPECT_EQ(sel->FinalWords()->Strings(0), big5("止"));
    EXPECT_EQ(sel->FToLabel->Caption(), big5("止"));
    EXPECT_EQ(sel->FFromEdit->Hint(), big5("區間選擇-起始信息"));
    EXPECT_EQ(sel->FClearButton->Hint(), big5("多選-刪除己選信息"));
    EXPECT_EQ(sel->Columns()->Items(0)->Caption(), big5("單號"));
    // The item texts of the list are converted along with the captions and hints.
    EXPECT_EQ(sel->Items()->Item(0)->Caption(), big5("檢驗"));
}

} // namespace
} // namespace controlstest
