// The inspection form's screens as the inspector meets them over the demo
// database: the browse list, the head pages, the three body pages, the
// defect window, the source dialog and the look-up windows keep their
// columns and controls at start, after a query and after F5; a query does
// not break the next new document; a save with keep-on-add starts the next
// one; the counters follow the body; defect reasons are entered with few
// keys; the commands are offered only where they work.

#include "inspection/InspectionProgramTesting_test.h"

#include "outside/workcenter/LookupGrid.h"
#include "outside/workcenter/LookupWindow.h"

#include "platform/display/Display.h"
#include "platform/rtl/Files.h"
#include "platform/display/PictureTesting_test.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Forms.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace inspection_testing;
using workcenter::TfrmLookup;

std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& s : items)
        out += (out.empty() ? "" : "|") + s;
    return out;
}

class InspectionScreensTest : public InspectionProgramTest {
protected:
    void ReinspectionMode(const char* mode) { world.Open()->Execute("UPDATE QMSMA SET MA011 = ?", {mode}); }
    // The width of the shown column with that caption; 0 when none is shown.
    int WidthOf(const std::string& grid, const std::string& caption)
    {
        for (const auto& c : user.Columns(grid))
            if (c.Caption == caption)
                return c.Width;
        return 0;
    }
    // F2 in the focused control, the look-up window answered by its first
    // row through Filter; what the window showed is kept.
    void LookUp(const char* filter)
    {
        user.OnDialog("TfrmLookup", [this, filter] {
            auto* dlg = dynamic_cast<TfrmLookup*>(user.Front());
            ASSERT_NE(dlg, nullptr);
            lookupCaption = user.Caption();
            lookupTitles.clear();
            for (const AnsiString& t : dlg->grdRows->Titles())
                lookupTitles.push_back(GBToUtf8(t));
            lookupRows.clear();
            for (int r = 0; r < dlg->grdRows->RowCount(); ++r) {
                std::string row;
                for (const AnsiString& cell : dlg->grdRows->Cells(r))
                    row += cell.str() + "/";
                lookupRows.push_back(row);
            }
            lookupFits = dlg->grdRows->ColumnsWidth() <= dlg->grdRows->ClientWidth();
            user.Type(filter);
            user.Press(VK_RETURN);
        });
        user.Press(VK_F2);
    }
    void Query()
    {
        user.OnDialog("TQBEForm", [this] { user.Click("BBOK"); });
        user.Press(VK_F6);
    }
    // F5 and an arrival line by its item, then into the body grid with Tab
    // (the items are made there; a click in its blank rows would append
    // one).
    void AddFromArrival(const char* item)
    {
        user.Press(VK_F5);
        LookUp(item);
        EnterBody();
    }
    void EnterBody()
    {
        for (int i = 0; i < 80 && user.Focused() != "gdBody1"; ++i)
            user.Press(VK_TAB);
        ASSERT_EQ(user.Focused(), "gdBody1") << user.Trace();
    }
    // The captions shown are the first of Expected's, in its order.
    static void ExpectShownFirst(const std::vector<std::string>& shown, const std::string& expected)
    {
        const std::string joined = Joined(shown);
        EXPECT_GE(shown.size(), 4u) << joined;
        const std::size_t n = std::min(joined.size(), expected.size());
        EXPECT_EQ(joined.substr(0, n), expected.substr(0, n));
    }
    static std::string GBToUtf8(const AnsiString& text) { return ui_testing::detail::Utf8(text); }

    std::string lookupCaption;
    std::vector<std::string> lookupTitles, lookupRows;
    bool lookupFits = false;
};

// After a query the defect window keeps its columns, and a new document
// with its items saves.
TEST_P(InspectionScreensTest, AfterAQueryANewDocumentWithItsDefectRowsSaves)
{
    StartShown();
    form->FIsKeepOnAdd = false;
    Query();
    const std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
    AddFromArrival("P2002");
    ASSERT_EQ(user.ColumnTexts("gdBody1", "检验编号"), (std::vector<std::string>{"Q001", "Q003"})) << user.Trace();
    ASSERT_TRUE(user.ClickCell("gdBody1", 2, "检验编号"));
    user.OnDialog("TfrmKWAT27FF", [this] {
        EXPECT_EQ(Joined(user.ColumnCaptions("DBGrid")), "不良原因编号|原因说明|缺点数|备注");
        // F7 ends the editing it started with (its empty first row goes),
        // Esc closes the window.
        user.Press(VK_F7);
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(user.Click("gdBody1IButton"));
    user.Press(VK_F12);
    EXPECT_EQ(user.LastMessage().find("closed dataset"), std::string::npos) << user.Trace();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored + 1) << user.Trace();
    EXPECT_EQ(user.StatusPanel("Status", 0), "浏览");
}

// In manager mode the inspector sorts the items by their save count,
// highest first, and saves the document twice: each save is taken, and the
// save counts shown are those stored (no item is left stamped for the next
// save to be refused by).
TEST_P(InspectionScreensTest, WithTheItemsSortedBySaveCountDescendingEachSaveIsTaken)
{
    StartShown();
    form->FIsKeepOnAdd = false;
    AddFromArrival("P2002");
    ASSERT_EQ(user.ShownRows("gdBody1"), 2) << user.Trace();
    user.Press(VK_F12);
    ASSERT_EQ(user.StatusPanel("Status", 0), "浏览") << user.Trace();
    user.Press('M', {ssCtrl});
    ASSERT_TRUE(user.ClickTitle("gdBody1", "FLAG"));
    ASSERT_TRUE(user.ClickTitle("gdBody1", "FLAG"));
    for (const char* remark : {"A", "B"}) {
        SCOPED_TRACE(remark);
        user.Press(VK_F7);
        ASSERT_EQ(user.StatusPanel("Status", 0), "更改") << user.Trace();
        // A changed item moves under the sort as the grid leaves it (the
        // click on the other row lands on it again, now shown there): the
        // inspector types only into a row that does not show the remark yet.
        for (int click = 0; click < 4; ++click) {
            const std::vector<std::string> remarks = user.ColumnTexts("gdBody1", "备注");
            const auto at = std::find_if(remarks.begin(), remarks.end(), [&](const std::string& r) { return r != remark; });
            if (at == remarks.end())
                break;
            const int row = static_cast<int>(at - remarks.begin()) + 1;
            ASSERT_TRUE(user.ClickCell("gdBody1", row, "备注"));
            if (user.Cell("gdBody1", row, "备注") != remark)
                user.Type(remark);
        }
        user.Press(VK_F12);
        EXPECT_EQ(user.StatusPanel("Status", 0), "浏览") << user.Trace();
        EXPECT_TRUE(user.Messages().empty()) << user.Trace();
        std::vector<std::string> stored;
        for (const auto& row : StoredRows("SELECT CAST(FLAG AS INTEGER) FROM QMSTB WHERE TB001 = '3403' AND "
                                          "TB002 = '20240001' AND TB015 = '1' ORDER BY FLAG DESC"))
            stored.push_back(row[0]);
        EXPECT_EQ(user.ColumnTexts("gdBody1", "FLAG"), stored);
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB WHERE TB001 = '3403' AND TB002 = '20240001' AND TB015 = '1' AND "
                   "TB012 = 'B'"),
        2);
}

// With keep-on-add the next document starts at once, dated as the last one,
// ready to be saved.
TEST_P(InspectionScreensTest, ASaveWithKeepOnAddStartsTheNextDocumentWithItsDate)
{
    StartShown();
    form->FIsKeepOnAdd = true;
    const std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
    AddFromArrival("P2002");
    user.Press(VK_F12);
    EXPECT_TRUE(user.Messages().empty()) << user.Trace();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored + 1);
    EXPECT_EQ(user.StatusPanel("Status", 0), "新增");
    EXPECT_EQ(user.TextOf("edTA019"), "2024/01/20");
    EXPECT_TRUE(user.Enabled("btnOK"));
    EXPECT_TRUE(user.Enabled("btnCancel"));
    user.Press(VK_ESCAPE);
}

// The company's options and the grids' layout hold at start, after a query,
// after F5 and after its cancel: the browse list without the switched-off
// fields, the head pages' controls by the options, the body pages in the
// items' order with the page's own result columns, the defect window's
// columns in their order.
TEST_P(InspectionScreensTest, EveryScreenKeepsItsColumnsAtStartAfterAQueryAndAfterF5)
{
    StartShown();
    form->FIsKeepOnAdd = false;
    const std::string tabs[] = {"计数", "计量-数值", "计量-文字"};
    const std::string pages[] = {
        "类型|检验编号|检验名称|检验标准说明|抽样数量|累计破坏数量|缺点等级|AC|RE|不良数量|判定|合格判定项目|备注",
        "类型|检验编号|检验名称|检验标准说明|抽样数量|累计破坏数量|判定|合格判定项目|检验结果类型|数值型检验结果|"
        "标准合格上限|标准合格下限|计算公式|备注",
        "类型|检验编号|检验名称|检验标准说明|抽样数量|累计破坏数量|判定|合格判定项目|检验结果类型|文字型检验结果|备注",
    };
    auto check = [&](const char* when, bool browsing) {
        SCOPED_TRACE(when);
        // The browse list: no sign-off, send count or package columns; the
        // remark cut to a usual width.
        if (browsing) {
            ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
            ExpectShownFirst(user.ColumnCaptions("gdHead"), "选定|到货单别|到货单号|到货序号|到货检验批次|次数|检验日期");
        }
        // The head pages' controls by the options.
        ASSERT_TRUE(user.ClickTab("pgHead", "取样信息"));
        EXPECT_FALSE(user.Showing("edTA031"));
        EXPECT_TRUE(user.Showing("edTA036"));
        ASSERT_TRUE(user.ClickTab("pgHead", "到货信息"));
        EXPECT_FALSE(user.Showing("edCD023C"));
        EXPECT_TRUE(user.Showing("edCD008C"));
        ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
        EXPECT_FALSE(user.Showing("cboTA021"));
        EXPECT_FALSE(user.Showing("edTA024"));
        EXPECT_TRUE(user.Showing("edCD005C"));
        EXPECT_FALSE(user.Showing("edTAC03"));
        // The body pages: the item's name, type and standard stay at the
        // left, a short remark at the right.
        for (int tab = 0; tab < 3; ++tab) {
            SCOPED_TRACE(tabs[tab]);
            ASSERT_TRUE(user.ClickTab("TabSet1", tabs[tab]));
            ExpectShownFirst(user.ColumnCaptions("gdBody1"), pages[tab]);
            EXPECT_LE(WidthOf("gdBody1", "备注"), 200);
            if (tab == 0) {
                EXPECT_GE(WidthOf("gdBody1", "缺点等级"), 40);
            }
        }
        ASSERT_TRUE(user.ClickTab("TabSet1", "计数"));
    };
    check("start", true);
    Query();
    check("after a query", true);
    user.Press(VK_F5);
    check("after F5", false);
    user.Press(VK_ESCAPE);
    // A new document empties the list; a query brings the documents back.
    Query();
    check("after the cancel and a query", true);

    // The defect window of a stored count item, after all of it.
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 1, "到货单号"));
    ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
    ASSERT_TRUE(user.ClickCell("gdBody1", 1, "检验编号"));
    user.OnDialog("TfrmKWAT27FF", [this] {
        EXPECT_EQ(Joined(user.ColumnCaptions("DBGrid")), "不良原因编号|原因说明|缺点数|备注");
        // The reason, its text and the count are whole; the remark may run
        // to the window's edge.
        const auto columns = user.Columns("DBGrid");
        ASSERT_EQ(columns.size(), 4u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(columns[i].Fits()) << columns[i].Caption;
        EXPECT_LE(WidthOf("DBGrid", "备注"), 200);
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(user.Click("gdBody1IButton"));
}

// The look-up windows speak the user's language and fit their columns;
// the arrival look-up leaves out lines inspected whole; the source dialog
// shows its five captioned edits.
TEST_P(InspectionScreensTest, TheLookUpWindowsAndTheSourceDialogShowCaptionsAndFit)
{
    ReinspectionMode("2");
    StartShown();
    form->FIsKeepOnAdd = false;
    user.Press(VK_F5);
    LookUp("P2002");
    EXPECT_EQ(lookupCaption, "到货检验信息");
    EXPECT_EQ(Joined(lookupTitles), "到货单别|到货单号|到货序号|品号|品名|到货数量");
    EXPECT_TRUE(lookupFits);
    EXPECT_FALSE(lookupRows.empty());
    // 3401/20240001/0001 was accepted whole.
    for (const std::string& row : lookupRows)
        EXPECT_EQ(row.rfind("3401/20240001/0001/", 0), std::string::npos) << row;

    // The defect reasons' look-up by name.
    EnterBody();
    ASSERT_TRUE(user.ClickCell("gdBody1", 2, "检验编号"));
    user.OnDialog("TfrmKWAT27FF", [this] {
        LookUp("D02");
        user.Answer(mbOK, "是否放弃新增的资料");
        user.Press(VK_ESCAPE);
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(user.Click("gdBody1IButton"));
    EXPECT_EQ(lookupCaption, "不良原因信息");
    EXPECT_EQ(Joined(lookupTitles), "不良原因编号|原因说明");

    // The source dialog.
    user.OnDialog("TfrmKWAT27DF", [this] {
        for (const char* edit : {"ed001", "ed002", "ed003", "ed004", "ed005"})
            EXPECT_TRUE(user.Showing(edit)) << edit;
        EXPECT_EQ(user.TextOf("btnOK"), "确定");
        EXPECT_EQ(user.TextOf("btnCancel"), "取消");
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(user.ClickTool("复制单据"));
    user.Answer(mbOK);
    user.Press(VK_ESCAPE);
}

// The record counter follows the body's cursor, also after a save.
TEST_P(InspectionScreensTest, TheBodyCounterFollowsTheCursor)
{
    StartShown();
    form->FIsKeepOnAdd = false;
    AddFromArrival("P2002");
    ASSERT_TRUE(user.ClickTab("TabSet1", "计数"));
    ASSERT_EQ(user.ShownRows("gdBody1"), 2);
    ASSERT_TRUE(user.ClickCell("gdBody1", 1, "检验编号"));
    EXPECT_EQ(user.StatusPanel("Status", 3), "1/2");
    user.Press(VK_DOWN);
    EXPECT_EQ(user.StatusPanel("Status", 3), "2/2");
    user.Press(VK_F12);
    EXPECT_EQ(user.StatusPanel("Status", 0), "浏览") << user.Trace();
    const std::string counter = user.StatusPanel("Status", 3);
    EXPECT_EQ(counter.substr(counter.find('/')), "/2") << counter;
    EXPECT_NE(counter, "0/2");
}

// A defect reason takes F2, Tab past its text, the count typed, Enter: the
// reason and its count are on the row.
TEST_P(InspectionScreensTest, ADefectReasonIsEnteredWithItsLookUpTabAndTheCount)
{
    StartShown();
    form->FIsKeepOnAdd = false;
    AddFromArrival("P2002");
    ASSERT_TRUE(user.ClickCell("gdBody1", 2, "检验编号"));
    user.OnDialog("TfrmKWAT27FF", [this] {
        LookUp("D02");
        // The first row of an empty window shows while it is entered.
        EXPECT_EQ(user.Cell("DBGrid", 1, "原因说明"), "毛边");
        EXPECT_EQ(user.Cell("DBGrid", 1, "缺点数"), "0");
        user.Press(VK_TAB);
        user.Press(VK_TAB);
        user.Type("2");
        user.Press(VK_RETURN);
        EXPECT_EQ(user.Focused(), "cboTC007G");
        // F7 ends the editing with the row kept.
        user.Press(VK_F7);
        EXPECT_EQ(Joined(user.RowTexts("DBGrid", 1)), "D02|毛边|2|");
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(user.Click("gdBody1IButton"));
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    user.Press(VK_F12);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTC WHERE TC001 = '3403' AND TC002 = '20240001' AND TC005 = 'D02' "
                   "AND TC006 = 2"),
        1)
        << user.Trace();
}

// Commands are offered only where they work: the re-inspection copy while
// a document is added (not while a stored one is edited); print writes the
// report and says where; the program's own tool buttons and the row button
// are marked.
TEST_P(InspectionScreensTest, CommandsAreOfferedOnlyWhereTheyWorkAndAreMarked)
{
    InitDisplay();
    ReinspectionMode("2");
    StartShown();
    form->FIsKeepOnAdd = false;
    {
        ui_testing::TPicture p(form, "tool-bar");
        for (TToolButton* b : {form->btnCopy, form->btnKWAT25})
            EXPECT_TRUE(p.Of(b).HasInk(ColorToRGB(clBtnFace))) << b->Name().str();
    }
    EXPECT_EQ(user.TextOf("gdBody1IButton"), "+");
    user.Answer(mbOK, "报表已打印至");
    ASSERT_TRUE(user.ClickTool("打印"));
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();

    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 2, "到货单号"));
    user.Press(VK_F7);
    ASSERT_EQ(user.StatusPanel("Status", 0), "更改");
    EXPECT_FALSE(user.Enabled("btnCopy"));
    user.Answer(mbOK, "是否放弃修改");
    user.Press(VK_ESCAPE);
    user.Press(VK_F5);
    EXPECT_TRUE(user.Enabled("btnCopy"));
    user.Press(VK_ESCAPE);
}

// The demo's unconfirmed document opens, is changed and saved again.
TEST_P(InspectionScreensTest, TheDemosOpenDocumentSavesAgainUnchanged)
{
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 2, "到货单号"));
    ASSERT_EQ(user.Cell("gdHead", 2, "到货单号"), "20240002");
    const std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
    user.Press(VK_F7);
    ASSERT_EQ(user.StatusPanel("Status", 0), "更改");
    user.Press(VK_F12);
    EXPECT_TRUE(user.Messages().empty()) << user.Trace();
    EXPECT_EQ(user.StatusPanel("Status", 0), "浏览");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored);
}

// The arrival page shows each text whole, and every quantity in the one
// quantity format, the computed ones as the stored ones beside them; with
// the package fields shown as well.
TEST_P(InspectionScreensTest, TheArrivalPageShowsItsTextsWholeAndItsQuantitiesInOneFormat)
{
    SysValue("SYS024", "3");
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 1, "到货单号"));
    ASSERT_TRUE(user.ClickTab("pgHead", "到货信息"));
    for (const char* edit : {"edCC003C", "edCD0123", "edTD017C", "edCD007C", "edTD029C", "edCD016C", "edCD033C"}) {
        const ui_testing::TShownText shown = user.PaintedText(edit);
        EXPECT_TRUE(shown.Fits) << edit << " [" << shown.Text << "]";
    }
    EXPECT_EQ(user.PaintedText("edCD0123").Text, "3301-20231201-0001");
    const std::regex quantity(R"(-?\d{1,3}(,\d{3})*\.\d{3})");
    for (const char* edit : {"edCD008C", "edTA003C6C", "edCD018C", "edCD019C", "edCD023C", "edCD023C1", "edCD024C",
             "edCD025C", "edCD026C", "edCD027C", "edCD028C", "edCD029C", "edTAC04C1", "edTAC04C2"}) {
        const ui_testing::TShownText shown = user.PaintedText(edit);
        EXPECT_TRUE(std::regex_match(shown.Text, quantity)) << edit << " [" << shown.Text << "]";
        EXPECT_TRUE(shown.Fits) << edit << " [" << shown.Text << "]";
    }
    EXPECT_EQ(user.PaintedText("edCD008C").Text, "1,000.000");
    EXPECT_EQ(user.PaintedText("edTA003C6C").Text, "0.000");
    // The inspection page's quantities beside them.
    ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
    EXPECT_EQ(user.PaintedText("edTAC01").Text, "1,000.000");
}

// The user's saved grid layout (kept from an earlier session) holds after
// every new opening of the data, as the program's own does.
TEST_P(InspectionScreensTest, TheSavedGridLayoutHoldsAfterAQueryAndOnANewDocument)
{
    std::filesystem::path saved = LocalPath("C:\\Varnel\\c_Data\\admin\\KWAT27C.ugs");
    std::filesystem::create_directories(saved.parent_path());
    testing_rtl::WriteLocalFile(saved, "[cdsBody1]\r\nTB013=3;40;\r\n");
    StartShown();
    form->FIsKeepOnAdd = false;
    const int widened = WidthOf("gdBody1", "检验标准说明");
    EXPECT_GT(widened, WidthOf("gdBody1", "检验名称") * 2) << "at start";
    Query();
    ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
    EXPECT_EQ(WidthOf("gdBody1", "检验标准说明"), widened) << "after a query";
    AddFromArrival("P2002");
    EXPECT_EQ(WidthOf("gdBody1", "检验标准说明"), widened) << "on a new document";
    user.Answer(mbOK, "是否放弃新增的资料");
    user.Press(VK_ESCAPE);
}

// A click into the empty item grid of a new document makes its items; the
// blank row the click appends under them (the document grid's click in its
// blank area) is dropped by the save when nobody typed into it, so the
// document saves with its items, by the save button as by F12.
TEST_P(InspectionScreensTest, AClickIntoTheEmptyItemGridMakesTheItemsAndTheDocumentSaves)
{
    StartShown();
    form->FIsKeepOnAdd = false;
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "the save button" : "F12");
        const std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
        const std::int64_t items = Rows("SELECT COUNT(*) FROM QMSTB");
        user.Press(VK_F5);
        LookUp("P2002");
        ASSERT_TRUE(user.Click("gdBody1"));
        const auto shown = user.ColumnTexts("gdBody1", "检验编号");
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[0], "Q001");
        EXPECT_EQ(shown[1], "Q003");
        if (byButton)
            ASSERT_TRUE(user.ClickTool("保存"));
        else
            user.Press(VK_F12);
        EXPECT_TRUE(user.Messages().empty()) << user.Trace();
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored + 1);
        // The count items shown and the two measured ones of the other
        // pages, no blank one.
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB"), items + 4);
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB WHERE TB004 IS NULL OR TRIM(TB004) = ''"), 0);
        EXPECT_EQ(user.StatusPanel("Status", 0), "浏览");
        EXPECT_EQ(user.ColumnTexts("gdBody1", "检验编号"), (std::vector<std::string>{"Q001", "Q003"}));
    }
}

// The judgement's text that the program writes into the document is
// stored in the data's code page under any interface: the Traditional
// interface's text is converted back, the Simplified one's kept.
TEST_P(InspectionScreensTest, TheJudgementTextTheProgramWritesIsStoredInTheDataCodePage)
{
    struct TCase {
        const char* Page;
        const char* Number; // the browse list's title, as shown
        WORD Key;           // from the stored "3" (rejected)
        const char* Stored;
    };
    for (const TCase& c : {TCase{"936", "到货单号", VK_DOWN, "特采"}, TCase{"950", "到貨單號", VK_UP, "允收"}}) {
        SCOPED_TRACE(c.Page);
        framework_testing::WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()), c.Page);
        world.Open()->Execute("UPDATE QMSTA SET TA011 = '3', TA027 = '' WHERE TA002 = '20240002'", {});
        StartShown();
        ASSERT_TRUE(user.ClickTab("pgHead", WideString(form->tbsBrowse->Caption()).ToUtf8()));
        ASSERT_TRUE(user.ClickCell("gdHead", 2, c.Number));
        user.Press(VK_F7);
        ASSERT_TRUE(user.ClickTab("pgHead", WideString(form->tbsHead1->Caption()).ToUtf8()));
        ASSERT_TRUE(user.Click("cboTA011"));
        user.Press(c.Key);
        user.Press(VK_F12);
        EXPECT_TRUE(user.Messages().empty()) << user.Trace();
        EXPECT_EQ(Stored("SELECT TA027 FROM QMSTA WHERE TA002 = '20240002'"), c.Stored);
        form->Free();
        form = nullptr;
    }
}

// A document without items is the company's choice: the program record's
// empty-body rule "E" refuses its save, "W" asks, none lets it save (an
// exempt inspection has no items).
TEST_P(InspectionScreensTest, TheProgramRecordsEmptyBodyRuleGovernsADocumentWithoutItems)
{
    struct TCase {
        const char* Rule;
        bool Saved;
    };
    for (const TCase& c : {TCase{"E", false}, TCase{"W", true}, TCase{"", true}}) {
        SCOPED_TRACE(c.Rule);
        world.Open()->Execute("UPDATE ADMMB SET MB010 = ? WHERE MB001 = 'KWAT27'", {c.Rule});
        StartShown();
        form->FIsKeepOnAdd = false;
        const std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
        user.Press(VK_F5);
        LookUp("P2002");
        // "E" refuses with the message, "W" warns and goes on when the
        // user accepts.
        if (*c.Rule)
            user.Answer(mbOK, "单身没有资料");
        user.Press(VK_F12);
        EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored + (c.Saved ? 1 : 0)) << user.Trace();
        EXPECT_EQ(user.StatusPanel("Status", 0), c.Saved ? "浏览" : "新增");
        if (!c.Saved) {
            user.Answer(mbOK, "是否放弃新增的资料");
            user.Press(VK_ESCAPE);
        }
        form->Free();
        form = nullptr;
    }
}

// With no document on the screen (a new one cancelled empties the list)
// the confirm is not offered; it comes back with the documents.
TEST_P(InspectionScreensTest, TheConfirmIsOfferedOnlyWithADocumentOnTheScreen)
{
    StartShown();
    form->FIsKeepOnAdd = false;
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 2, "到货单号"));
    EXPECT_TRUE(user.Enabled("btnConfirm"));
    user.Press(VK_F5);
    user.Press(VK_ESCAPE);
    ASSERT_EQ(user.StatusPanel("Status", 0), "浏览");
    ASSERT_EQ(user.StatusPanel("Status", 3), "0/0");
    EXPECT_FALSE(user.Enabled("btnConfirm"));
    EXPECT_FALSE(user.Enabled("btnUnConfirm"));
    Query();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 2, "到货单号"));
    EXPECT_TRUE(user.Enabled("btnConfirm"));
}

// The browse list's columns show their titles whole, the selection
// column's too.
TEST_P(InspectionScreensTest, TheBrowseListsColumnsShowTheirTitlesWhole)
{
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    const auto columns = user.Columns("gdHead");
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns[0].Caption, "选定");
    // The last may run past the list's edge.
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        EXPECT_TRUE(columns[i].CaptionFits) << columns[i].Caption << " " << columns[i].Width;
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Ways, InspectionScreensTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);
