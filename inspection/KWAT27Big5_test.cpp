// The inspection program under a Traditional Chinese (950) interface over
// the Simplified (936) demo database: every text the inspector sees is in
// BIG5, converted once (never twice, never left in GB), and every text
// stored stays in 936.
//
// The client runs on a system in code page 936 with its configuration set
// to a 950 interface. What the inspector sees is what the controls paint:
// each paints its texts in its font, and the interface's fonts are BIG5
// ones, so a BIG5 text reads as its Traditional characters while a GB text
// left raw, or a text converted twice, reads as other characters or "?".

#include "inspection/InspectionProgramTesting_test.h"

#include "framework/HostedFormTesting_test.h"
#include "framework/QvQBE.h"
#include "outside/gbbig5/LanguageFile.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/sheet/ExcelServer.h"
#include "platform/sheet/SheetTesting_test.h"
#include "platform/ui/comctrls/Tabs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using inspection_testing::InspectionProgramTest;

AnsiString Big5(const char* utf8) { return WideToAnsi(WideString::FromUtf8(utf8), CodePages::BIG5); }

std::string Joined(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& t : texts)
        out += (out.empty() ? "" : "|") + t;
    return out;
}

// Every text a control and the controls on it paint, in paint order.
std::vector<std::string> Painted(TControl* control)
{
    std::vector<std::string> texts;
    if (!control)
        return texts;
    auto backend = std::make_unique<ui_testing::detail::TPaintRecord>(TSize{control->Width(), control->Height()}, nullptr);
    ui_testing::detail::TPaintRecord* record = backend.get();
    TCanvas* canvas = New<TCanvas>();
    canvas->SetBackend(std::move(backend));
    control->PaintTo(canvas);
    for (const auto& op : record->Ops)
        if (op.IsText && !op.Text.empty())
            texts.push_back(op.Text);
    canvas->Free();
    return texts;
}

// The screen holds each expected text among those it paints, and no text
// that a failed or repeated conversion leaves ("?" for a character the code
// page lacks, U+FFFD for bytes that are no character).
void ExpectShows(const std::vector<std::string>& shown, std::initializer_list<const char*> expected, const char* screen)
{
    SCOPED_TRACE(screen);
    for (const char* text : expected)
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text << " in " << Joined(shown);
    for (const std::string& text : shown)
        EXPECT_TRUE(text.find('?') == std::string::npos && text.find("\xEF\xBF\xBD") == std::string::npos)
            << "garbled: " << text << " in " << Joined(shown);
}

class InspectionBig5Test : public InspectionProgramTest {
protected:
    void SetUp() override
    {
        InspectionProgramTest::SetUp();
        if (IsSkipped())
            return;
        framework_testing::WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()), "950");
        // An installation for a Traditional interface carries the GB/BIG5
        // mapping file the coded messages are converted with.
        ASSERT_TRUE(EnsureLanguageMappingFile(LocalPath("C:\\Varnel\\Language")));
    }
    // The screen in front of the user, as painted.
    std::vector<std::string> Front() { return Painted(user.Front()); }
    // A click on the tab that shows caption, read as its control paints it.
    // (The user's side names tabs by their text in the system code page; it
    // is handed that text of the tab found.)
    bool OpenTab(const std::string& tabs, const std::string& caption)
    {
        TControl* c = user.Find(tabs);
        std::vector<AnsiString> texts;
        const TFont* font = nullptr;
        if (auto* pages = dynamic_cast<TPageControl*>(c)) {
            for (int i = 0; pages->PageForTab(i); ++i)
                texts.push_back(pages->PageForTab(i)->Caption());
            font = pages->Font();
        } else if (auto* set = dynamic_cast<TTabSet*>(c)) {
            for (int i = 0; i < set->Tabs()->Count(); ++i)
                texts.push_back(set->Tabs()->Strings(i));
            font = set->Font();
        }
        for (const AnsiString& text : texts)
            if (ui_testing::detail::Shown(text, font) == caption)
                return user.ClickTab(tabs, ui_testing::detail::Shown(text));
        ADD_FAILURE() << tabs << " shows no tab " << caption;
        return false;
    }
    // The menu item of the path ("工具(T)|選項(O)"), its captions read as
    // the menus paint them.
    bool ChooseMenu(const std::string& path)
    {
        TMainMenu* menu = user.Front() ? user.Front()->Menu() : nullptr;
        std::string asTheUsersSideReadsIt;
        TMenuItem* item = menu ? menu->Items() : nullptr;
        for (std::size_t from = 0; item && from <= path.size();) {
            const std::size_t bar = path.find('|', from);
            const std::string caption = path.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            TMenuItem* next = nullptr;
            for (int i = 0; i < item->Count() && !next; ++i) {
                if (ui_testing::detail::Shown(item->Items(i)->Caption(), Screen->MenuFont()) == caption)
                    next = item->Items(i);
            }
            if (!next)
                return ADD_FAILURE() << "no menu item " << caption, false;
            asTheUsersSideReadsIt += (asTheUsersSideReadsIt.empty() ? "" : "|") + ui_testing::detail::Shown(next->Caption());
            item = next;
            if (bar == std::string::npos)
                break;
            from = bar + 1;
        }
        return user.ChooseMenu(asTheUsersSideReadsIt);
    }
    // The next message box, whose text in the interface's code page holds
    // expected, answered with the button.
    void Answer(TMsgDlgBtn button, const char* expected) { ScriptedUser().AnswerMessage(button, Big5(expected)); }
    // The messages shown, as their BIG5 dialogs show them.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (const TShownDialog& d : ScriptedUser().Shown())
            if (d.Kind != "Form")
                texts.push_back(AnsiToUtf8(d.Text, CodePages::BIG5));
        return texts;
    }
};

TEST_P(InspectionBig5Test, TheBrowseListsTitlesAreBig5OnOpeningAndAfterAQuery)
{
    StartShown();
    const auto check = [&](const char* when) {
        ASSERT_TRUE(OpenTab("pgHead", "信息瀏覽"));
        const std::vector<std::string> captions = user.ColumnCaptions("gdHead");
        for (const char* label : {"到貨單別", "到貨單號"})
            EXPECT_NE(std::find(captions.begin(), captions.end(), label), captions.end())
                << when << ": " << label << " in " << Joined(captions);
    };
    check("opened");
    ScriptedUser().ActOnForm<TQBEForm>([&](TQBEForm*) { user.Click("BBOK"); });
    user.Press(VK_F6);
    check("after a query");
}

// Every screen of the program, one after another, as the inspector opens
// them: captions, labels, tabs, column titles and cell texts in BIG5.
TEST_P(InspectionBig5Test, EveryScreenShowsItsTextsInBig5)
{
    // New documents may be copies for re-inspection (the source dialog).
    world.Open()->Execute("UPDATE QMSMA SET MA011 = '2'");
    StartShown();
    form->FIsKeepOnAdd = false;

    // The window's title, the browse list and the status bar.
    EXPECT_EQ(user.Caption(), "進貨檢驗[示範公司]");
    ExpectShows(Painted(user.Find("gdHead")),
        {"選定", "到貨單別", "到貨單號", "檢驗日期", "判定", "審核碼", "品名", "供應商名稱", "進貨單", "十字螺絲", "華東五金",
            "2:允收", "3:拒收", "1:抽檢(減量)", "Y:已審核", "N:未審核", "阻值超出允差"},
        "browse list");
    ExpectShows(Painted(user.Find("Status")), {"瀏覽"}, "status bar");
    ExpectShows(Painted(user.Find("pgHead")), {"信息瀏覽", "檢驗信息", "到貨信息", "取樣信息"}, "head tabs");

    // The head pages of the first document.
    ASSERT_TRUE(OpenTab("pgHead", "檢驗信息"));
    ExpectShows(Painted(user.Find("pgHead")),
        {"檢驗期限", "檢驗人員", "檢驗方式", "判定", "判定說明", "備註", "驗收數量", "報廢數量", "驗退數量", "扣款金額", "張三",
            "1:抽檢(減量)", "2:允收"},
        "inspection page");
    ExpectShows(Painted(user.Find("pnlHead")), {"到貨單別", "到貨單號", "品名", "供應商", "進貨單", "十字螺絲", "華東五金"},
        "head panel");
    ASSERT_TRUE(OpenTab("pgHead", "到貨信息"));
    ExpectShows(Painted(user.Find("pgHead")), {"到貨日期", "到貨數量", "採購單號", "急料"}, "arrival page");
    ASSERT_TRUE(OpenTab("pgHead", "取樣信息"));
    ExpectShows(Painted(user.Find("pgHead")), {"取樣日期", "取樣人", "留樣觀察", "李四"}, "sample page");

    // The body pages.
    ExpectShows(Painted(user.Find("TabSet1")), {"計數", "計量-數值", "計量-文字"}, "body tabs");
    ASSERT_TRUE(OpenTab("TabSet1", "計數"));
    ExpectShows(Painted(user.Find("gdBody1")),
        {"檢驗編號", "檢驗名稱", "檢驗標準說明", "抽樣數量", "缺點等級", "不良數量", "判定", "外觀", "無劃傷、無毛邊", "MA:主要",
            "Y:允收"},
        "counted items");
    ASSERT_TRUE(OpenTab("TabSet1", "計量-數值"));
    ExpectShows(Painted(user.Find("gdBody1")), {"檢驗編號", "檢驗名稱"}, "measured items");

    // The defect window of the first item.
    ASSERT_TRUE(OpenTab("TabSet1", "計數"));
    user.OnDialog("TfrmKWAT27FF", [&] {
        ExpectShows(Front(), {"不良原因編號", "原因說明", "缺點數", "備註", "D01", "劃傷", "輕微劃痕"}, "defect window");
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(user.Click("gdBody1IButton"));

    // The query dialog and its scheme-name dialog.
    ScriptedUser().ActOnForm<TQBEForm>([&](TQBEForm*) {
        EXPECT_EQ(user.Caption(), "設置查詢條件");
        ExpectShows(Front(), {"一般選項", "高級設置", "查詢字段", "操作符", "條件", "到貨單別", "等於", "確定(O)", "取消(C)"},
            "query dialog");
        user.OnDialog("TfrmDocuCondition", [&] {
            ExpectShows(Front(), {"方案名", "確定", "取消"}, "scheme-name dialog");
            user.Click("btnCancel");
        });
        user.Click("btnInsert");
        user.Click("BBCancel");
    });
    user.Press(VK_F6);

    // The options dialog.
    user.OnDialog("TfrmOptions", [&] {
        ExpectShows(Front(), {"顯示", "常規", "保存後繼續錄入下一筆(N)", "修改時轉至第一頁(F)", "啟用顏色管理", "確定", "取消"},
            "options dialog");
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(ChooseMenu("工具(T)|選項(O)"));

    // The source dialog of a re-inspection copy, a look-up window, and a
    // message box: leaving a new document made from an arrival line.
    user.Press(VK_F5);
    user.OnDialog("TfrmKWAT27DF", [&] {
        ExpectShows(Front(), {"到貨單別", "到貨單號", "到貨序號", "檢驗批次", "次數", "確定", "取消"}, "source dialog");
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(user.Click("btnCopy"));
    user.OnDialog("TfrmLookup", [&] {
        EXPECT_EQ(user.Caption(), "到貨檢驗信息");
        ExpectShows(Front(), {"篩選", "確定", "取消", "到貨單別", "到貨單號", "品名", "到貨數量", "塑膠外殼", "電阻", "鋁支架"},
            "arrival look-up");
        // The filter typed in BIG5 finds the line by its item's name.
        ScriptedUser().TypeText(Big5("電容"));
        const std::vector<std::string> left = Painted(user.Find("grdRows"));
        EXPECT_NE(std::find(left.begin(), left.end(), "電容"), left.end()) << Joined(left);
        EXPECT_EQ(std::find(left.begin(), left.end(), "電阻"), left.end()) << Joined(left);
        user.Press(VK_RETURN);
    });
    user.Press(VK_F2);
    ExpectShows(Painted(user.Find("pnlHead")), {"P2002", "電容", "北方電子"}, "the line taken");
    Answer(mbOK, "是否放棄新增的資料");
    user.Press(VK_ESCAPE);
    ASSERT_FALSE(Messages().empty());
    EXPECT_NE(Messages().back().find("是否放棄新增的資料"), std::string::npos) << Messages().back();
    // Its title is the program window's.
    EXPECT_EQ(AnsiToUtf8(ScriptedUser().Shown().back().Caption, CodePages::BIG5), "進貨檢驗[示範公司]");
}

// Remarks typed in Traditional characters, as the display delivers them, in
// the head and on a defect reason are stored as their 936 texts, are shown
// back in Traditional and read back equal, in Simplified characters, in a
// client of a 936 interface.
TEST_P(InspectionBig5Test, RemarksTypedInTraditionalAreStoredIn936AndReadBackInA936Client)
{
    StartShown();
    form->FIsKeepOnAdd = false;
    user.Press(VK_F5);
    user.OnDialog("TfrmLookup", [&] {
        user.Type("P2002");
        user.Press(VK_RETURN);
    });
    user.Press(VK_F2);
    ASSERT_TRUE(OpenTab("pgHead", "檢驗信息"));
    ASSERT_TRUE(user.Click("edTA015"));
    user.Type("外觀檢查合格，包裝完好");
    ExpectShows(Painted(user.Find("edTA015")), {"外觀檢查合格，包裝完好"}, "remark typed");

    // The second item's defect reason: its look-up, Tab past its text, the
    // count, Enter to the remark.
    for (int i = 0; i < 80 && user.Focused() != "gdBody1"; ++i)
        user.Press(VK_TAB);
    ASSERT_EQ(user.Focused(), "gdBody1") << user.Trace();
    ASSERT_TRUE(user.ClickCell("gdBody1", 2, "檢驗編號"));
    user.OnDialog("TfrmKWAT27FF", [&] {
        user.OnDialog("TfrmLookup", [&] {
            user.Type("D02");
            user.Press(VK_RETURN);
        });
        user.Press(VK_F2);
        user.Press(VK_TAB);
        user.Press(VK_TAB);
        user.Type("2");
        user.Press(VK_RETURN);
        user.Type("邊角輕微劃傷");
        user.Press(VK_F7);
        ExpectShows(Front(), {"D02", "毛邊", "邊角輕微劃傷"}, "defect window");
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(user.Click("gdBody1IButton"));
    user.Press(VK_F12);
    ASSERT_TRUE(Messages().empty()) << user.Trace();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE TA015 = '外观检查合格，包装完好'"), 1);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTC WHERE TC005 = 'D02' AND TC007 = '边角轻微划伤'"), 1);
    ExpectShows(Painted(user.Find("edTA015")), {"外觀檢查合格，包裝完好"}, "remark saved");

    // The same document in a client of a 936 interface.
    form->Free();
    form = nullptr;
    framework_testing::WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()), "936");
    StartShown();
    user.OnDialog("TQBEForm", [&] { user.Click("BBOK"); });
    user.Press(VK_F6);
    const std::vector<std::string> kinds = user.ColumnTexts("gdHead", "到货单别");
    const auto row = std::find(kinds.begin(), kinds.end(), "3403");
    ASSERT_NE(row, kinds.end()) << Joined(kinds);
    ASSERT_TRUE(user.ClickCell("gdHead", static_cast<int>(row - kinds.begin()) + 1, "到货单号"));
    ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
    EXPECT_EQ(user.TextOf("edTA015"), "外观检查合格，包装完好");
}

// Rows read again by a query show as the first read showed them: the head's
// texts, and the body's item names and standards.
TEST_P(InspectionBig5Test, RowsReadAgainByAQueryShowAsTheFirstRead)
{
    StartShown();
    ASSERT_TRUE(OpenTab("pgHead", "檢驗信息"));
    ASSERT_TRUE(OpenTab("TabSet1", "計數"));
    const std::vector<std::string> head = Painted(user.Find("pnlHead"));
    const std::vector<std::string> body = Painted(user.Find("gdBody1"));
    ExpectShows(head, {"十字螺絲", "華東五金"}, "head before the query");
    ExpectShows(body, {"外觀", "無劃傷、無毛邊"}, "body before the query");
    ScriptedUser().ActOnForm<TQBEForm>([&](TQBEForm*) { user.Click("BBOK"); });
    user.Press(VK_F6);
    ASSERT_TRUE(OpenTab("pgHead", "檢驗信息"));
    EXPECT_EQ(Joined(Painted(user.Find("pnlHead"))), Joined(head));
    EXPECT_EQ(Joined(Painted(user.Find("gdBody1"))), Joined(body));
    ASSERT_TRUE(user.ClickCell("gdBody1", 1, "檢驗編號"));
    user.OnDialog("TfrmKWAT27FF", [&] {
        ExpectShows(Front(), {"D01", "劃傷", "輕微劃痕"}, "defect window after the query");
        user.Press(VK_ESCAPE);
    });
    ASSERT_TRUE(user.Click("gdBody1IButton"));
}

// The report program speaks the interface's language: the preview window,
// its buttons, the message saying where the report went, and the PDF.
TEST_P(InspectionBig5Test, ThePreviewAndThePrintedReportAreInTraditional)
{
    // No printing service here: the report goes to a PDF file.
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", "/nonexistent", 1);
    TScopeExit restore([&] { setenv("PATH", saved.c_str(), 1); });
    StartShown();
    user.OnDialog("TfrmKWAR63", [&] {
        EXPECT_EQ(user.Caption(), "預覽");
        ExpectShows(Front(), {"上一頁", "下一頁", "打印", "關閉", "第 1/1 頁"}, "preview");
        Answer(mbOK, "報表已打印至");
        user.Click("btnPrint");
        user.Click("btnClose");
    });
    ASSERT_TRUE(ChooseMenu("資料(D)|預覽(B)"));
    const std::filesystem::path folder = UserDataFolder() / "reports";
    std::vector<std::filesystem::path> reports;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".pdf")
            reports.push_back(e.path());
    ASSERT_EQ(reports.size(), 1u);
    const std::filesystem::path text = reports[0].string() + ".txt";
    const std::string command = "/usr/bin/pdftotext '" + reports[0].string() + "' '" + text.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ostringstream read;
    read << std::ifstream(text).rdbuf();
    for (const char* expected : {"進貨檢驗單", "審核碼", "檢驗名稱", "外觀", "第 1/1 頁"})
        EXPECT_NE(read.str().find(expected), std::string::npos) << expected << " in\n" << read.str();
    ASSERT_FALSE(Messages().empty());
    EXPECT_NE(Messages().back().find("報表已打印至"), std::string::npos) << Messages().back();
}

// The browse list exported, with the spreadsheet application and as the
// BIFF file without it, holds the titles and texts the list shows.
TEST_P(InspectionBig5Test, TheExportsHoldTheTextsTheBrowseListShows)
{
    KW_NEED_SPREADSHEET_READER();
    RegisterSpreadsheetServer();
    StartShown();
    ASSERT_TRUE(OpenTab("pgHead", "信息瀏覽"));
    for (WORD key : {VK_F1, VK_F2}) {
        Answer(mbNo, "是否打開文檔");
        user.Press(key, {ssCtrl});
    }
    const std::filesystem::path folder = LocalPath(form->ProfilePath + "c_data\\admin");
    const std::vector<std::string> files = testing_sheet::FilesIn(folder);
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string cells = testing_sheet::Joined(testing_sheet::ReadBack(folder / file));
        for (const char* text : {"到貨單別", "到貨單號", "審核碼", "進貨單", "十字螺絲", "華東五金", "2:允收", "Y:已審核"})
            EXPECT_NE(cells.find(text), std::string::npos) << text << " in " << cells;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, InspectionBig5Test, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
