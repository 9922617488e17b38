/*
 * Tests the attached label and the extended page control on the form and data set that
 * ControlsTest builds. The label tests attach labels to several kinds of control and check place,
 * caption and the refusal of a second label. The page control tests compare the log of a recording
 * canvas with expected rectangles, colours and texts, and press a key through the scripted user.
 * An expected message box must be queued before the call that shows it.
 */
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"

#include "controls/ControlsTesting_test.h"

#include "platform/ui/stdctrls/ExtCtrls.h"

namespace controlstest {
namespace {

using AttachedLabelTest = ControlsTest;

// A control known to show a field only by its published DataSource and
// DataField, as the label sees any data-aware control.
class TFieldShower : public TEdit {
    KW_CLASS(TFieldShower, TEdit)
public:
    TDataSource* DataSource() const { return m_source; }
    void SetDataSource(TDataSource* v) { m_source = v; }
    const AnsiString& DataField() const { return m_field; }
    void SetDataField(const AnsiString& v) { m_field = v; }
    static void DeclareProperties(TPropertyRegistrar& r)
    {
        // TakeFieldCaption looks for exactly these two property names and checks that they are a
        // class and a string; that is all this class shares with a data-aware control.
        r.For<TFieldShower>()
            .Class("DataSource", &TFieldShower::DataSource, &TFieldShower::SetDataSource)
            .String("DataField", &TFieldShower::DataField, &TFieldShower::SetDataField);
    }

private:
    TDataSource* m_source = nullptr;
    AnsiString m_field;
};

bool Has(const std::string& log, const std::string& part) { return log.find(part) != std::string::npos; }

TEST_F(AttachedLabelTest, TheLabelStandsBesideItsControlAndNeverAboveTheEdge)
{
    // The label is 30 wide and the gap is 4, so on the left x is 100 - 30 - 4 = 66 and on the
    // right 100 + 120 + 4 = 224. Below, y is 5 + 13 + 4 = 22.
    struct Case {
        TPos pos;
        TRect control;
        int labelHeight;
        TPoint at;
    } cases[] = {
        {psLeft, Bounds(100, 32, 120, 21), 13, Point(66, 36)},  // 32 + 10 - 6
        {psLeft, Bounds(100, 32, 120, 22), 13, Point(66, 37)},  // 32 + 11 - 6
        {psLeft, Bounds(100, 32, 120, 13), 13, Point(66, 32)},  // the same height: the same top
        {psRight, Bounds(100, 32, 120, 21), 13, Point(224, 36)},
        {psTop, Bounds(100, 5, 120, 13), 13, Point(100, 0)},    // not -12
        {psBottom, Bounds(100, 5, 120, 13), 13, Point(100, 22)},
        {psLeft, Bounds(10, 5, 120, 13), 13, Point(0, 5)},      // not -24
    };
    for (const Case& c : cases) {
        // The trace number joins side and height: 1021 is psLeft with a control 21 high.
        SCOPED_TRACE(c.pos * 1000 + c.control.Height());
        auto* ed = Place<TEdit>("edCode", c.control.Left, c.control.Top, c.control.Width(), c.control.Height());
        auto* lbl = Place<TDBLabel>("lblCode", 0, 0, 30, c.labelHeight);
        // With automatic sizing on, the default caption could change the width of 30 that the
        // expected points rest on, so the bounds are set again after this.
        lbl->SetAutoSize(false);
        lbl->SetBounds(0, 0, 30, c.labelHeight);
        lbl->SetPos(c.pos);
        lbl->SetFocusControl(ed);
        EXPECT_EQ(Point(lbl->Left(), lbl->Top()), c.at);
        // Both go before the next round, which creates components with the same names on the same
        // form.
        lbl->Free();
        ed->Free();
    }
}

TEST_F(AttachedLabelTest, TheCaptionComesFromTheFieldOfADataAwareControl)
{
    // The display label has to be set before a label is attached, since the caption is read at
    // that moment.
    cds->FieldByName("CODE")->SetDisplayLabel(GB("品号"));
    auto* bound = Place<TDBEdit>("edCode", 100, 10, 100, 21);
    bound->SetDataSource(src);
    bound->SetDataField("CODE");
    auto* missing = Place<TFieldShower>("edMissing", 100, 40, 100, 21);
    missing->SetDataSource(src);
    missing->SetDataField("NOSUCH");
    auto* named = Place<TFieldShower>("edNamed", 100, 100, 100, 21);
    named->SetDataSource(src);
    named->SetDataField("CODE");
    auto* plain = Place<TEdit>("edPlain", 100, 70, 100, 21);
    // The last two keep the default caption for different reasons: one names a field the data set
    // lacks, the other publishes no data source at all.
    struct Case {
        TWinControl* control;
        AnsiString caption;
    } cases[] = {{bound, GB("品号")}, {named, GB("品号")}, {missing, GB("挂靠标签")}, {plain, GB("挂靠标签")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->Name().str());
        auto* lbl = Place<TDBLabel>("lbl", 0, 0, 30, 13);
        lbl->SetFocusControl(c.control);
        EXPECT_EQ(lbl->Caption(), c.caption);
        lbl->Free();
    }
}

TEST_F(AttachedLabelTest, ASecondLabelForTheSameControlIsRefused)
{
    auto* ed = Place<TEdit>("edCode", 100, 10, 100, 21);
    auto* first = Place<TDBLabel>("lblFirst", 0, 0, 30, 13);
    first->SetFocusControl(ed);
    auto* second = Place<TDBLabel>("lblSecond", 0, 0, 30, 13);
    // The answer waits for the message box the next call opens; TearDown fails the test if it was
    // not used.
    ScriptedUser().AnswerMessage(mbOK, GB("不能同时有两个 DBLabel 指到同一个 Control."));
    second->SetFocusControl(ed);
    EXPECT_EQ(second->FocusControl(), nullptr);
    first->SetFocusControl(ed); // its own control: nothing shown
    EXPECT_EQ(first->FocusControl(), ed);
    // Also when the labels sit on a panel that the form, not the panel, owns.
    auto* pnl = Place<TPanel>("pnlHead", 0, 100, 400, 100);
    auto* onPanel = Place<TEdit>("edPanel", 100, 10, 100, 21);
    onPanel->SetParent(pnl);
    // The form stays the owner after this change of parent, so the label is found through the
    // owner's components and not through the panel's.
    first->SetParent(pnl);
    first->SetFocusControl(onPanel);
    auto* third = Place<TDBLabel>("lblThird", 0, 0, 30, 13);
    third->SetParent(pnl);
    ScriptedUser().AnswerMessage(mbOK, GB("不能同时有两个 DBLabel 指到同一个 Control."));
    third->SetFocusControl(onPanel);
    EXPECT_EQ(third->FocusControl(), nullptr);
}

class PageControlTest : public ControlsTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, because Place needs the form it creates.
        ControlsTest::SetUp();
        pg = Place<TExtPageControl>("pgHead", 0, 0, 300, 120);
        pg->SetTabWidth(80);
        pg->SetTabHeight(20);
        for (const char* caption : {"详细字段", "自定义信息", "信息浏览"}) {
            auto* page = New<TTabSheet>(form);
            page->SetPageControl(pg);
            page->SetCaption(GB(caption));
        }
    }
    TExtPageControl* pg = nullptr;
};

TEST_F(PageControlTest, TabsAreDrawnByVisibleIndexInCaptionColours)
{
    pg->Pages(1)->SetTabVisible(false);
    pg->SetActivePage(pg->Pages(2));
    // Tabs are 80 by 20 and start at 2,2. With the middle page hidden, the third page takes the
    // second place, 82,2 to 162,22; the active fill is expected 2 pixels inside that, at
    // 84,4,160,20.
    const std::string log = PaintLog(pg);
    // The second tab shows the third page, active: bold in the active
    // caption colours; the first inactive.
    EXPECT_TRUE(Has(log, "FillRect 84,4,160,20 " + ColorLogText(clActiveCaption))) << log;
    EXPECT_TRUE(Has(log, "\"信息浏览\" ")) << log;
    EXPECT_TRUE(Has(log, ColorLogText(clCaptionText) + "/B")) << log;
    EXPECT_TRUE(Has(log, "FillRect 2,2,82,22 " + ColorLogText(clInactiveCaption))) << log;
    EXPECT_FALSE(Has(log, "自定义信息")) << log;
}

TEST_F(PageControlTest, OnDrawTabReplacesTheBuiltInDrawingAndOnChangingMayRefuse)
{
    std::string drawn;
    pg->OnDrawTab = MakeEvent<void(TObject*, int, const TRect&, bool)>(
        [&](TObject*, int tab, const TRect&, bool active) { drawn += std::to_string(tab) + (active ? "*;" : ";"); });
    const std::string log = PaintLog(pg);
    // The active tab comes last although its index is 0, and the handler receives the tab's index,
    // with a star added here for the active one.
    EXPECT_EQ(drawn, "1;2;0*;");
    EXPECT_FALSE(Has(log, ColorLogText(clActiveCaption))) << log;

    pg->OnChanging = MakeEvent<void(TObject*, bool&)>([](TObject*, bool& allow) { allow = false; });
    // Show gives the focus to the other edit, so the page control has to take it afterwards to
    // receive the key.
    Show();
    pg->SetFocus();
    ScriptedUser().PressKey(VK_TAB, {ssCtrl});
    // Ctrl+Tab would move on to the second page; the handler's refusal keeps the first one active.
    EXPECT_EQ(pg->ActivePageIndex(), 0);
}

} // namespace
} // namespace controlstest
