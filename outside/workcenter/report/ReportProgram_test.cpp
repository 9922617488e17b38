// KWAR63 launched through ExecWork as the module launches it for print,
// preview, batch print and the sign-off images; the report read back from
// the written PDF with a real PDF reader, the preview by the pictures it
// shows, the counts from the stored rows.
#include "outside/workcenter/ReportProgram.h"

#include "outside/workcenter/ReportTesting_test.h"
#include "outside/workcenter/WorkCenterTesting_test.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/Messages.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

// fontconfig keeps a cache for the life of the process (the report's fonts
// load it); LeakSanitizer would report it at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace workcenter::testing {
namespace {

namespace fs = std::filesystem;

// The document of the cases: the packing cartons of the second arrival,
// inspected and rejected, not confirmed; a count item with two defect
// reasons, a measured number and a measured text.
class ReportProgramTest : public WorkCenterTest {
protected:
    void SetUp() override
    {
        WorkCenterTest::SetUp();
        if (IsSkipped())
            return;
        RegisterReportProgram();
        SetUserDataFolder(World.Folder() / "client");
        // Without a printing service the report goes to a PDF file.
        const char* path = std::getenv("PATH");
        m_path = path ? path : "";
        setenv("PATH", (World.Folder() / "no-printer").c_str(), 1);
        auto db = World.Open();
        db->Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA004, TA005, TA006, TA011, TA027, "
                    "TA012, TA013, TA014, TA019, TA022, TA023, TAC01, TA025, TA008, TA007, CREATOR, USR_GROUP, FLAG) "
                    "VALUES (?, '3401', '20240002', '0002', '0001', '0001', '20240112', '20240114', 'E001', '3', "
                    "'纸箱压痕过多', '2', 0, 'N', '20240112', 45, 5, 0, 20, 180, 0, 'admin', 'G01', 1)",
            {appserver::kDemoCompany});
        AddItem(*db, "Q001", "1", "3", 0, "", 3, "N");
        AddItem(*db, "Q002", "2", "3", 8.02, "", 0, "Y");
        AddItem(*db, "Q004", "2", "4", 0, "轻微色差", 0, "Y");
        AddReason(*db, "Q001", "D01", 2, "边角划痕");
        AddReason(*db, "Q001", "D05", 1, "");
    }
    void TearDown() override
    {
        setenv("PATH", m_path.c_str(), 1);
        WorkCenterTest::TearDown();
    }

    static void AddItem(appserver::Storage& db, const std::string& item, const char* type, const char* resultType,
        double value, const char* text, int defects, const char* judged)
    {
        db.Execute("INSERT INTO QMSTB (COMPANY, TB001, TB002, TB003, TBC01, TB014, TB004, TB005, TB006, TB007, TB008, "
                   "TB009, TB010, TB015, TB016, TB017, TB018, TB020, TB021, FLAG) "
                   "VALUES (?, '3401', '20240002', '0002', '0001', '0001', ?, 15, 'MA', 1, 2, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
            {appserver::kDemoCompany, item, defects, judged, type, resultType, value, text,
                std::string(item) == "Q002" ? 8.1 : 0.0, std::string(item) == "Q002" ? 7.9 : 0.0});
    }
    static void AddReason(appserver::Storage& db, const std::string& item, const char* reason, int count, const char* remark)
    {
        db.Execute("INSERT INTO QMSTC (COMPANY, TC001, TC002, TC003, TCC01, TC008, TC004, TC005, TC006, TC007, FLAG) "
                   "VALUES (?, '3401', '20240002', '0002', '0001', '0001', ?, ?, ?, ?, 1)",
            {appserver::kDemoCompany, item, reason, count, remark});
    }

    // Count items X000, X001, ... without defects.
    void AddItems(int count)
    {
        auto db = World.Open();
        for (int i = 0; i < count; ++i) {
            char item[16];
            std::snprintf(item, sizeof item, "X%03d", i);
            AddItem(*db, item, "1", "3", 0, "", 0, "Y");
        }
    }

    static Variant Keys() { return VarArrayOf({"3401", "20240002", "0002", "0001", "0001"}); }
    static Variant Print(bool preview, bool batch = false)
    {
        return batch ? VarArrayOf({6, 0, VarArrayOf({preview, Keys(), true})})
                     : VarArrayOf({6, 0, VarArrayOf({preview, Keys()})});
    }

    int Launch(const Variant& mode, Variant& result, const char* user = "admin")
    {
        Variant target = VarArrayOf({user, "DEMO", "KWAR63", 0}), param, m = mode, flag = 0;
        return WorkCenter.OleFunctionRef("ExecWork", {&target, &param, &m, &flag, &result}).AsInteger();
    }

    fs::path Reports() const { return World.Folder() / "client" / "reports"; }
    fs::path Pdf() const { return Reports() / "3401-20240002-0002-0001-0001.pdf"; }
    int PrintCount()
    {
        return static_cast<int>(World.Open()
                ->Query("SELECT TA013 FROM QMSTA WHERE TA002 = '20240002' AND TA003 = '0002'")
                .Rows.at(0)
                .at(0)
                .AsDouble());
    }
    // The files the reports folder holds, hidden ones too.
    std::vector<std::string> Written() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Reports(), ec))
            names.push_back(e.path().filename().string());
        return names;
    }

    std::string m_path;
};

TEST_P(ReportProgramTest, PrintWritesTheInspectorsReportAsAPdfSaysWhereAndCountsIt)
{
    for (int print = 1; print <= 2; ++print) {
        ScriptedUser().AnswerMessage(mbOK, GB("报表已打印至 ") + GB(Pdf().string().c_str()));
        Variant result;
        ASSERT_EQ(Launch(Print(false), result), 0);
        EXPECT_EQ(PrintCount(), print);
    }
    const std::string text = PdfText(Pdf());
    // The head: the arrival with its supplier and item, the quantities, the
    // dates, the inspector and method, the verdict, the confirm state.
    for (const char* expected : {"进货检验单", "3401 进货单", "20240002", "S002 南方塑胶", "P3001", "包装纸箱",
             "300x200x150", "到货数量：200 PCS", "2024/01/10", "检验日期：2024/01/12", "检验期限：2024/01/14",
             "E001 张三", "抽检(正常)", "判定：拒收", "纸箱压痕过多", "抽样数量合计：45", "不良数量合计：5",
             "报废数量：20 PCS", "验退数量：180 PCS", "审核码：未审核",
             // The items: sample, Ac/Re, defects, measured values and
             // judgements in the form's words; the reasons under their item.
             "Q001", "外观", "Q002", "长度", "8.02 (7.9~8.1)", "Q004", "颜色", "轻微色差", "允收",
             "不良原因：D01 划伤　缺点数：2　备注：边角划痕", "不良原因：D05 包装破损　缺点数：1",
             "检验人员签名", "审核者签名", "进货检验单 3401-20240002-0002-0001-0001", "第 1/1 页"})
        EXPECT_NE(text.find(Squeezed(expected)), std::string::npos) << expected << " in\n" << text;
    EXPECT_EQ(text.find("合格"), std::string::npos) << text;
    EXPECT_EQ(Written(), std::vector<std::string>{Pdf().filename().string()});
}

// A print that cannot be made says why in the module's words, in an error
// box, from the print command as from the preview's print button, and
// leaves neither a file nor a count behind.
class ReportFailureTest : public ReportProgramTest {
protected:
    // Prints from the preview (opened before the fault) and then straight,
    // each answered by an error box that names the document and the reason.
    void PrintBothWays(const std::function<void()>& fault, const char* reason)
    {
        const AnsiString expected = GB("检验单 3401-20240002-0002-0001-0001 无法打印：");
        ScriptedUser().ActOnForm<TfrmKWAR63>([&](TfrmKWAR63* form) {
            fault();
            ScriptedUser().AnswerMessage(mbOK, expected);
            ScriptedUser().Click(form->btnPrint);
            ScriptedUser().Click(form->btnClose);
        });
        Variant result;
        EXPECT_EQ(Launch(Print(true), result), 0);
        ScriptedUser().AnswerMessage(mbOK, expected);
        EXPECT_EQ(Launch(Print(false), result), lfUnexpected);
        int errors = 0;
        for (const TShownDialog& d : ScriptedUser().Shown()) {
            if (d.Kind == "Form")
                continue;
            ++errors;
            EXPECT_EQ(d.Type, mtError);
            EXPECT_NE(Utf8(d.Text).find(reason), std::string::npos) << Utf8(d.Text);
        }
        EXPECT_EQ(errors, 2) << ScriptedUser().Trace();
    }
};

TEST_P(ReportFailureTest, ADocumentDeletedByAnotherUserMeanwhile)
{
    PrintBothWays(
        [this] {
            auto db = World.Open();
            for (const char* table : {"QMSTC WHERE TC002", "QMSTB WHERE TB002", "QMSTA WHERE TA002"})
                db->Execute(std::string("DELETE FROM ") + table + " = '20240002'");
        },
        "检验单不存在，可能已被其他用户删除");
    EXPECT_TRUE(Written().empty());
}

TEST_P(ReportFailureTest, AReportsFolderThatCannotBeWritten)
{
    PrintBothWays(
        [this] {
            // A file stands where the folder goes: nothing can be written
            // there, whoever the user is.
            fs::create_directories(Reports().parent_path());
            std::ofstream(Reports()) << "x";
        },
        "无法写入报表文件夹");
    EXPECT_TRUE(fs::is_regular_file(Reports()));
    EXPECT_EQ(PrintCount(), 0);
}

// In a batch the program says nothing and answers where each report went
// or why it was not made.
TEST_P(ReportProgramTest, ABatchPrintAnswersInsteadOfTelling)
{
    Variant result;
    ASSERT_EQ(Launch(Print(false, true), result), 0);
    EXPECT_EQ(Utf8(result), Pdf().string());
    EXPECT_EQ(PrintCount(), 1);
    World.Open()->Execute("DELETE FROM QMSTA WHERE TA002 = '20240002'");
    EXPECT_EQ(Launch(Print(false, true), result), lfUnexpected);
    EXPECT_NE(Utf8(result).find("可能已被其他用户删除"), std::string::npos) << Utf8(result);
    EXPECT_TRUE(ScriptedUser().Shown().empty()) << ScriptedUser().Trace();
}

TEST_P(ReportProgramTest, ADocumentTheUserMayNotReadIsRefused)
{
    Manager = CreateWorkCenter(Settings("guest"));
    WorkCenter = Variant(Manager);
    ScriptedUser().AnswerMessage(mbOK, GB("您没有查询这张检验单的权限"));
    Variant result;
    EXPECT_EQ(Launch(Print(false), result, "guest"), lfUnexpected);
    EXPECT_FALSE(fs::exists(Pdf()));
    EXPECT_EQ(PrintCount(), 0);
}

// The preview shows the pages as they print: one picture at a time, the
// page number, previous and next, zoom; its print button prints and counts.
TEST_P(ReportProgramTest, PreviewShowsThePagesAsPicturesWithZoomAndPrints)
{
    AddItems(60);
    ScriptedUser().ActOnForm<TfrmKWAR63>([this](TfrmKWAR63* form) {
        auto ink = [](TImage* image) {
            TBitmap* b = image->Picture()->Bitmap();
            int dark = 0;
            for (int y = 0; y < b->Height(); ++y)
                for (int x = 0; x < b->Width(); ++x)
                    dark += (b->Pixel(x, y) & 0xFF) < 128;
            return dark;
        };
        const int pages = form->PageCount();
        ASSERT_GE(pages, 2);
        EXPECT_EQ(Utf8(form->lblPage->Caption()), "第 1/" + std::to_string(pages) + " 页");
        EXPECT_FALSE(form->btnPrior->Enabled());
        // A page at 100% is the A4 page on a 96-dpi screen.
        EXPECT_EQ(form->imgPage->Width(), 595 * 96 / 72);
        const int first = ink(form->imgPage);
        EXPECT_GT(first, 0);
        for (int p = 2; p <= pages; ++p)
            ScriptedUser().Click(form->btnNext);
        EXPECT_EQ(Utf8(form->lblPage->Caption()), "第 " + std::to_string(pages) + "/" + std::to_string(pages) + " 页");
        EXPECT_FALSE(form->btnNext->Enabled());
        EXPECT_NE(ink(form->imgPage), first);
        ScriptedUser().Click(form->btnPrior);
        EXPECT_EQ(form->PageIndex(), pages - 2);
        ScriptedUser().Click(form->btnZoomIn);
        EXPECT_EQ(Utf8(form->lblZoom->Caption()), "125%");
        EXPECT_EQ(form->imgPage->Width(), 595 * 120 / 72);
        ScriptedUser().Click(form->btnZoomOut);
        ScriptedUser().Click(form->btnZoomOut);
        EXPECT_EQ(form->imgPage->Width(), 595 * 72 / 72);
        EXPECT_GT(form->sbPage->ClientWidth(), 0);
        EXPECT_EQ(PrintCount(), 0);
        ScriptedUser().AnswerMessage(mbOK, GB("报表已打印至 ") + GB(Pdf().string().c_str()));
        ScriptedUser().Click(form->btnPrint);
        ScriptedUser().Click(form->btnClose);
    });
    Variant result;
    ASSERT_EQ(Launch(Print(true), result), 0);
    EXPECT_EQ(PrintCount(), 1);
    const std::string text = PdfText(Pdf());
    EXPECT_NE(text.find("X059"), std::string::npos);
    EXPECT_NE(text.find("第 2/"), std::string::npos);
}

// One picture a page, named as the sign-off send collects them.
TEST_P(ReportProgramTest, SignOffImagesAreOnePictureAPage)
{
    AddItems(35);
    const fs::path folder = World.Folder() / "images";
    fs::create_directories(folder);
    const AnsiString stem = AnsiString(folder.string()) + "/A-1";
    struct Case {
        int Code;
        const char* Ext;
        std::string Magic;
    };
    for (const Case& c : {Case{1, ".JPG", "\xFF\xD8\xFF"}, Case{2, ".GIF", "GIF87a"}}) {
        Variant result;
        ASSERT_EQ(Launch(VarArrayOf({11, 0, VarArrayOf({Keys(), c.Code, stem, 96, GB("B-format")})}), result), 0);
        const int pages = result.AsInteger();
        EXPECT_GE(pages, 2);
        for (int page = 1; page <= pages; ++page) {
            const std::string name = page == 1 ? "A-1" : "A-1_" + std::to_string(page);
            std::ifstream in(folder / (name + c.Ext), std::ios::binary);
            std::string head(c.Magic.size(), '\0');
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            EXPECT_EQ(head, c.Magic) << name << c.Ext;
        }
        EXPECT_FALSE(fs::exists(folder / ("A-1_" + std::to_string(pages + 1) + c.Ext)));
    }
    // The images are not prints.
    EXPECT_EQ(PrintCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, ReportProgramTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);
INSTANTIATE_TEST_SUITE_P(BothWays, ReportFailureTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
} // namespace workcenter::testing
