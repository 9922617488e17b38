// Printing from the inspection form the inspector's way: the print button,
// the preview and the batch print of the selected documents; the report
// read back from the PDF it wrote with a real PDF reader and its pages
// looked at as pictures (pdftoppm), the messages as they were shown, the
// counts as stored and as the form shows them.
#include "inspection/InspectionProgramTesting_test.h"

#include "outside/workcenter/ReportTesting_test.h"

#include "platform/rtl/Environment.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace inspection_testing {
namespace {

namespace fs = std::filesystem;
using workcenter::testing::PdfText;
using workcenter::testing::Squeezed;

// A page picture in grey, as pdftoppm draws it.
struct TGreyPage {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Pixels;

    bool Dark(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < Width && y < Height && Pixels[static_cast<std::size_t>(y) * Width + x] < 160;
    }
};

// Places where a text runs into a column's edge: ink right beside a
// vertical rule (a dark run of at least 40 pixels: at 144 dpi every cell
// keeps 6 pixels of room around its text), away from where a horizontal
// rule crosses it.
std::vector<std::string> TextAtColumnEdges(const TGreyPage& page)
{
    const int w = page.Width, h = page.Height;
    std::vector<char> rule(static_cast<std::size_t>(w) * h, 0);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h;) {
            int end = y;
            while (page.Dark(x, end))
                ++end;
            if (end - y >= 40)
                for (int at = y; at < end; ++at)
                    rule[static_cast<std::size_t>(at) * w + x] = 1;
            y = std::max(end, y + 1);
        }
    auto isRule = [&](int x, int y) { return x >= 0 && x < w && rule[static_cast<std::size_t>(y) * w + x] != 0; };
    // A horizontal rule leaves the vertical one to one side or to both.
    auto horizontalRule = [&](int x, int y) {
        for (int side : {-1, 1}) {
            int dark = 0;
            for (int d = 3; d <= 10; ++d)
                dark += page.Dark(x + side * d, y);
            if (dark >= 7)
                return true;
        }
        return false;
    };
    std::vector<std::string> found;
    for (int y = 2; y < h - 2; ++y)
        for (int x = 0; x < w; ++x) {
            if (!isRule(x, y) || !isRule(x, y - 2) || !isRule(x, y + 2))
                continue;
            bool crossed = false;
            for (int dy = -3; dy <= 3 && !crossed; ++dy)
                crossed = y + dy >= 0 && y + dy < h && horizontalRule(x, y + dy);
            if (crossed)
                continue;
            for (int side : {-3, 3})
                if (page.Dark(x + side, y) && !isRule(x + side, y))
                    found.push_back("x " + std::to_string(x + side) + ", y " + std::to_string(y));
        }
    return found;
}

constexpr const char* kLongResult = "外箱印刷文字与样品一致但局部有轻微模糊及色差需持续观察改进";

class InspectionPrintTest : public InspectionProgramTest {
protected:
    void SetUp() override
    {
        InspectionProgramTest::SetUp();
        // No printing service here: the reports go to PDF files.
        const char* path = std::getenv("PATH");
        m_path = path ? path : "";
        setenv("PATH", "/nonexistent", 1);
    }
    void TearDown() override
    {
        setenv("PATH", m_path.c_str(), 1);
        InspectionProgramTest::TearDown();
    }

    fs::path ReportsFolder() const { return UserDataFolder() / "reports"; }
    // The reports written, by file name.
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(ReportsFolder(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path ReportOf(const std::string& number, const std::string& line = "0001") const
    {
        return ReportsFolder() / ("3401-" + number + "-" + line + "-0001-0001.pdf");
    }

    // The pages of a PDF as pictures at 144 dpi.
    static std::vector<TGreyPage> PdfPages(const fs::path& pdf)
    {
        const fs::path folder = pdf.string() + ".pages";
        fs::create_directories(folder);
        const std::string command = "/usr/bin/pdftoppm -r 144 -gray '" + pdf.string() + "' '" + (folder / "p").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(folder))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<TGreyPage> pages;
        for (const fs::path& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::string magic;
            int maxValue = 0;
            TGreyPage page;
            in >> magic >> page.Width >> page.Height >> maxValue;
            in.get();
            EXPECT_EQ(magic, "P5") << f;
            page.Pixels.resize(static_cast<std::size_t>(page.Width) * page.Height);
            in.read(reinterpret_cast<char*>(page.Pixels.data()), static_cast<std::streamsize>(page.Pixels.size()));
            pages.push_back(std::move(page));
        }
        fs::remove_all(folder);
        return pages;
    }

    // A document of the second arrival's second line with count items, each
    // with three defect reasons; the first item's name is as long as a name
    // may be.
    void AddLongDocument(int items)
    {
        auto db = world.Db();
        db->Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA004, TA006, TA011, TA012, TA013, "
                    "TA014, TA019, CREATOR, USR_GROUP, FLAG) VALUES ('DEMO', '3401', '20240002', '0002', '0001', '0001', "
                    "'20240112', 'E003', '4', '4', 0, 'N', '20240112', 'admin', 'G01', 1)");
        for (int i = 1; i <= items; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "L%03d", i);
            const std::string name = i == 1 ? "纸箱抗压强度与边压强度及耐破强度综合检验项目名称" : "项目" + std::to_string(i);
            db->Execute("INSERT INTO QMSME (ME001, ME002, ME003, ME004) VALUES (?, ?, '1', 'MI')", {code, name});
            // The first is measured, and what was read is a long text.
            db->Execute("INSERT INTO QMSTB (COMPANY, TB001, TB002, TB003, TBC01, TB014, TB004, TB005, TB006, TB007, TB008, "
                        "TB009, TB010, TB015, TB016, TB018, FLAG) VALUES ('DEMO', '3401', '20240002', '0002', '0001', "
                        "'0001', ?, 8, 'MI', 1, 2, 6, 'N', ?, ?, ?, 1)",
                {code, i == 1 ? "2" : "1", i == 1 ? "4" : "3", i == 1 ? kLongResult : ""});
            for (int r = 1; r <= 3; ++r)
                db->Execute("INSERT INTO QMSTC (COMPANY, TC001, TC002, TC003, TCC01, TC008, TC004, TC005, TC006, TC007, "
                            "FLAG) VALUES ('DEMO', '3401', '20240002', '0002', '0001', '0001', ?, ?, ?, ?, 1)",
                    {code, "D0" + std::to_string(r), r, "第" + std::to_string(i) + "项原因" + std::to_string(r)});
        }
    }

    // Shows the document of that number (and arrival line) on the browse
    // page.
    void Choose(const std::string& number, const std::string& line = "0001")
    {
        ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
        const std::vector<std::string> numbers = user.ColumnTexts("gdHead", "到货单号");
        const std::vector<std::string> lines = user.ColumnTexts("gdHead", "到货序号");
        for (std::size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i] == number && lines[i] == line) {
                ASSERT_TRUE(user.ClickCell("gdHead", static_cast<int>(i) + 1, "到货单号"));
                return;
            }
        FAIL() << number << "-" << line << " is not shown";
    }

    std::string m_path;
};

std::string DateText(const std::string& yyyymmdd)
{
    return yyyymmdd.size() == 8 ? yyyymmdd.substr(0, 4) + "/" + yyyymmdd.substr(4, 2) + "/" + yyyymmdd.substr(6, 2) : yyyymmdd;
}

// Every demo document printed from the print button: its report holds what
// is stored of it, in the form's words, and each print counts.
TEST_P(InspectionPrintTest, EachDemoDocumentPrintsWhatIsStoredOfIt)
{
    StartShown();
    const auto documents = StoredRows(
        "SELECT A.TA002, A.TA006, K.MK002, A.TA011, A.TA014, A.TA004, A.TA005, A.TA020, A.TAC01, A.TA008, A.TA022, "
        "A.TA023, D.CD004, D.CD005, D.CD006, C.CC005, P.MA002, A.TA027, A.TA012 FROM QMSTA A "
        "LEFT JOIN CMSMK K ON K.MK001 = A.TA006 LEFT JOIN ARVCD D ON D.CD001 = A.TA001 AND D.CD002 = A.TA002 AND "
        "D.CD003 = A.TA003 LEFT JOIN ARVCC C ON C.CC001 = D.CD001 AND C.CC002 = D.CD002 LEFT JOIN PURMA P ON "
        "P.MA001 = C.CC005 WHERE A.COMPANY = 'DEMO' ORDER BY A.TA002");
    ASSERT_EQ(documents.size(), 2u);
    const std::map<std::string, std::string> judgement = {{"2", "允收"}, {"3", "拒收"}, {"4", "特采"}};
    const std::map<std::string, std::string> confirm = {{"Y", "已审核"}, {"N", "未审核"}};
    const std::map<std::string, std::string> method = {{"1", "抽检(减量)"}, {"4", "全检"}};
    const std::map<std::string, std::string> itemJudgement = {{"Y", "允收"}, {"N", "拒收"}};
    for (const auto& d : documents) {
        SCOPED_TRACE(d[0]);
        Choose(d[0]);
        user.Answer(mbOK, "报表已打印至");
        ASSERT_TRUE(user.ClickTool("打印"));
        EXPECT_NE(user.LastMessage().find(ReportOf(d[0]).string()), std::string::npos) << user.LastMessage();
        const std::string text = PdfText(ReportOf(d[0]));
        auto expect = [&](const std::string& caption, const std::string& value) {
            const std::string shown = caption + "：" + value;
            EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
        };
        expect("到货单号", d[0]);
        expect("检验人员", d[1] + " " + d[2]);
        expect("判定", judgement.at(d[3]));
        expect("审核码", confirm.at(d[4]));
        expect("检验日期", DateText(d[5]));
        expect("检验期限", DateText(d[6]));
        if (d[4] == "Y") {
            expect("审核者", d[7]);
            expect("审核日期", DateText(d[5]));
        }
        expect("验收数量", d[8] + " PCS");
        expect("验退数量", d[9] + " PCS");
        expect("抽样数量合计", d[10]);
        expect("不良数量合计", d[11]);
        expect("品号", d[12]);
        expect("品名", d[13]);
        expect("规格", d[14]);
        expect("供应商", d[15] + " " + d[16]);
        expect("检验方式", method.at(d[18]));
        if (!d[17].empty())
            expect("判定说明", d[17]);
        for (const auto& item : StoredRows("SELECT B.TB004, M.ME002, B.TB005, B.TB007, B.TB008, B.TB009, B.TB010 FROM "
                                           "QMSTB B JOIN QMSME M ON M.ME001 = B.TB004 WHERE B.COMPANY = 'DEMO' AND "
                                           "B.TB002 = '" + d[0] + "' ORDER BY B.TB004")) {
            // The item's row: code, name, ..., sample, Ac, Re, defects, judgement.
            const std::size_t at = text.find(item[0] + " ");
            ASSERT_NE(at, std::string::npos) << item[0] << " in\n" << text;
            const std::string row = text.substr(at, text.find('\n', at) - at);
            std::size_t from = 0;
            for (const std::string& cell : {item[1], item[2], item[3], item[4], item[5], itemJudgement.at(item[6])}) {
                from = row.find(cell, from);
                ASSERT_NE(from, std::string::npos) << cell << " in " << row;
                from += cell.size();
            }
        }
        for (const auto& reason : StoredRows("SELECT C.TC005, H.MH002, C.TC006, C.TC007 FROM QMSTC C JOIN QMSMH H ON "
                                             "H.MH001 = C.TC005 WHERE C.COMPANY = 'DEMO' AND C.TC002 = '" + d[0] + "'")) {
            std::string line = "不良原因：" + reason[0] + " " + reason[1] + "　缺点数：" + reason[2];
            if (!reason[3].empty())
                line += "　备注：" + reason[3];
            EXPECT_NE(text.find(Squeezed(line)), std::string::npos) << line << " in\n" << text;
        }
        EXPECT_EQ(text.find("合格"), std::string::npos) << text;
        EXPECT_NE(text.find("第 1/1 页"), std::string::npos);
        // Counted once in the stored document, and shown so on the form.
        EXPECT_EQ(Stored("SELECT TA013 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '" + d[0] + "'"), "1");
        EXPECT_EQ(user.Cell("gdHead", 1, "到货单号").empty(), false);
        EXPECT_EQ(H("TA002")->AsString().str(), d[0]);
        EXPECT_EQ(user.TextOf("edTA013"), "1");
    }
}

// Sixty items with three reasons each run over pages; every page carries
// the head, the document's keys and its number; every item and reason is
// there; a name too long for its column wraps, nothing is cut.
TEST_P(InspectionPrintTest, ALongDocumentBreaksOverPagesWithTheHeadOnEachAndNothingCut)
{
    AddLongDocument(60);
    StartShown();
    Choose("20240002", "0002");
    user.Answer(mbOK, "报表已打印至");
    ASSERT_TRUE(user.ClickTool("打印"));
    const fs::path pdf = ReportOf("20240002", "0002");
    const std::vector<TGreyPage> pictures = PdfPages(pdf);
    const int pages = static_cast<int>(pictures.size());
    ASSERT_GE(pages, 3);
    std::string all;
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const std::string text = PdfText(pdf, p);
        all += text;
        for (const std::string& expected : {std::string("进货检验单"), std::string("到货单号：20240002"),
                 std::string("判定：特采"), std::string("检验人员：E003 王五"), std::string("检验编号"),
                 std::string("进货检验单 3401-20240002-0002-0001-0001"),
                 "第 " + std::to_string(p) + "/" + std::to_string(pages) + " 页"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
        const std::vector<std::string> cut = TextAtColumnEdges(pictures[static_cast<std::size_t>(p - 1)]);
        EXPECT_TRUE(cut.empty()) << cut.size() << " places, the first at " << cut.front();
    }
    for (int i = 1; i <= 60; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "L%03d", i);
        EXPECT_NE(all.find(code), std::string::npos) << code;
        for (int r = 1; r <= 3; ++r) {
            const std::string reason = "第" + std::to_string(i) + "项原因" + std::to_string(r);
            EXPECT_NE(all.find(reason), std::string::npos) << reason;
        }
    }
    EXPECT_NE(all.find("检验人员签名"), std::string::npos);
    // The long name is all there, over the lines it wraps onto.
    std::string joined;
    std::istringstream lines(PdfText(pdf, 1));
    for (std::string line; std::getline(lines, line);)
        if (line.find("L001") != std::string::npos || (!joined.empty() && joined.size() < 400))
            joined += line;
    for (const char* part : {"纸箱抗压强度", "综合检验项目名称", "外箱印刷文字", "需持续观察改进"})
        EXPECT_NE(joined.find(part), std::string::npos) << part << " in\n" << joined;
}

// What cannot be printed says so in a message box, and nothing of the
// print is left: the document deleted by another user meanwhile, the
// reports folder that cannot be written.
TEST_P(InspectionPrintTest, APrintThatCannotBeMadeSaysWhyAndLeavesNothing)
{
    StartShown();
    Choose("20240002");
    world.Db()->Execute("DELETE FROM QMSTC WHERE COMPANY = 'DEMO' AND TC002 = '20240002'");
    world.Db()->Execute("DELETE FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240002'");
    world.Db()->Execute("DELETE FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    user.Answer(mbOK, "检验单 3401-20240002-0001-0001-0001 无法打印：检验单不存在，可能已被其他用户删除");
    ASSERT_TRUE(user.ClickTool("打印"));
    EXPECT_TRUE(Reports().empty());

    Choose("20240001");
    fs::create_directories(ReportsFolder().parent_path());
    std::ofstream(ReportsFolder()) << "not a folder";
    user.Answer(mbOK, "检验单 3401-20240001-0001-0001-0001 无法打印：无法写入报表文件夹");
    ASSERT_TRUE(user.ClickTool("打印"));
    EXPECT_EQ(Stored("SELECT TA013 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240001'"), "0");
    EXPECT_EQ(user.TextOf("edTA013"), "0");
}

TEST_P(InspectionPrintTest, PreviewShowsThePagesAndPrintsFromItsWindow)
{
    AddLongDocument(60);
    StartShown();
    Choose("20240002", "0002");
    user.OnDialog("TfrmKWAR63", [&] {
        EXPECT_EQ(user.Caption(), "预览");
        EXPECT_EQ(user.TextOf("lblPage").rfind("第 1/", 0), 0u) << user.TextOf("lblPage");
        user.Click("btnNext");
        EXPECT_EQ(user.TextOf("lblPage").rfind("第 2/", 0), 0u) << user.TextOf("lblPage");
        user.Click("btnZoomIn");
        EXPECT_EQ(user.TextOf("lblZoom"), "125%");
        EXPECT_TRUE(Reports().empty());
        user.Answer(mbOK, "报表已打印至");
        user.Click("btnPrint");
        user.Click("btnClose");
    });
    ASSERT_TRUE(user.ChooseMenu("资料(D)|预览(B)"));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(PdfText(ReportOf("20240002", "0002")).find("L060"), std::string::npos);
    EXPECT_EQ(user.TextOf("edTA013"), "1");
}

// A batch of three documents, one deleted by another user meanwhile: the
// two are printed and counted without a word each, and one summary says
// what was printed and which failed.
TEST_P(InspectionPrintTest, BatchPrintEndsWithOneSummary)
{
    AddLongDocument(2);
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_EQ(user.ShownRows("gdHead"), 3);
    ASSERT_TRUE(user.ChooseMenu("整批处理(P)|全选"));
    world.Db()->Execute("DELETE FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240001'");
    user.Answer(mbOK, "整批打印完成：已打印 2 张，失败 1 张");
    ASSERT_TRUE(user.ChooseMenu("整批处理(P)|整批打印"));
    EXPECT_EQ(user.Messages().size(), 1u) << user.Trace();
    EXPECT_NE(user.LastMessage().find("3401-20240001-0001-0001-0001：检验单不存在，可能已被其他用户删除"), std::string::npos)
        << user.LastMessage();
    EXPECT_EQ(Reports(), (std::vector<std::string>{ReportOf("20240002").filename().string(),
                             ReportOf("20240002", "0002").filename().string()}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA013 = 1"), 2);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Ways, InspectionPrintTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace inspection_testing
