// KWAR63 launched through ExecWork as the module launches it for print,
// preview and the sign-off images; the report read back from the written
// PDF with a real PDF reader, and the pictures by their headers.
#include "outside/workcenter/ReportProgram.h"

#include "outside/workcenter/WorkCenterTesting_test.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"
#include "platform/ui/core/Messages.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// fontconfig keeps a cache for the life of the process (the report's fonts
// load it); LeakSanitizer would report it at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace workcenter::testing {
namespace {

namespace fs = std::filesystem;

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
        db->Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA014, CREATOR, USR_GROUP, FLAG) "
                    "VALUES (?, '3401', '20240009', '0001', '0001', '0001', 'N', 'admin', 'G01', 1)",
            {appserver::kDemoCompany});
        AddItem(*db, "Q001", 0, "Y", "");
        AddItem(*db, "Q002", 3, "N", "尺寸超差");
    }
    void TearDown() override
    {
        setenv("PATH", m_path.c_str(), 1);
        WorkCenterTest::TearDown();
    }

    static void AddItem(appserver::Storage& db, const char* item, int defects, const char* judged, const char* reason)
    {
        db.Execute("INSERT INTO QMSTB (COMPANY, TB001, TB002, TB003, TBC01, TB014, TB004, TB005, TB007, TB008, TB009, "
                   "TB010, TB012, FLAG) VALUES (?, '3401', '20240009', '0001', '0001', '0001', ?, 32, 1, 2, ?, ?, ?, 1)",
            {appserver::kDemoCompany, item, defects, judged, reason});
    }

    static Variant Keys() { return VarArrayOf({"3401", "20240009", "0001", "0001", "0001"}); }

    int Launch(const Variant& mode, Variant& result, const char* user = "admin")
    {
        Variant target = VarArrayOf({user, "DEMO", "KWAR63", 0}), param, m = mode, flag = 0;
        return WorkCenter.OleFunctionRef("ExecWork", {&target, &param, &m, &flag, &result}).AsInteger();
    }

    fs::path Pdf() const { return World.Folder() / "client" / "reports" / "3401-20240009-0001-0001-0001.pdf"; }

    std::string PdfText(const fs::path& pdf)
    {
        const fs::path out = World.Folder() / "report.txt";
        const std::string command = "/usr/bin/pdftotext -layout '" + pdf.string() + "' '" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_path;
};

TEST_P(ReportProgramTest, PrintWritesTheInspectorsReportAsAPdfAndSaysWhere)
{
    ScriptedUser().AnswerMessage(mbOK, GB("报表已打印至 ") + GB(Pdf().string().c_str()));
    Variant result;
    ASSERT_EQ(Launch(VarArrayOf({6, 0, VarArrayOf({false, Keys()})}), result), 0);
    const std::string text = PdfText(Pdf());
    for (const char* expected : {"进货检验单", "3401", "20240009", "未审核", "Q001", "外观", "Q002", "长度", "32",
             "合格", "不合格", "尺寸超差", "1/1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
}

TEST_P(ReportProgramTest, PreviewShowsTheReportAndItsPrintButtonPrints)
{
    ScriptedUser().ActOnForm<TfrmKWAR63>([](TfrmKWAR63* form) {
        ASSERT_EQ(form->grdItems->RowCount(), 2);
        EXPECT_EQ(Utf8(form->grdItems->Cells(1)[0]), "Q002");
        EXPECT_EQ(Utf8(form->grdItems->Cells(1)[6]), "不合格");
        EXPECT_NE(Utf8(form->lblHead->Caption()).find("20240009"), std::string::npos);
        ScriptedUser().AnswerMessage(mbOK);
        ScriptedUser().Click(form->btnPrint);
        ScriptedUser().Click(form->btnClose);
    });
    Variant result;
    ASSERT_EQ(Launch(VarArrayOf({6, 0, VarArrayOf({true, Keys()})}), result), 0);
    EXPECT_NE(PdfText(Pdf()).find("尺寸超差"), std::string::npos);
}

TEST_P(ReportProgramTest, ADocumentTheUserMayNotReadIsRefused)
{
    Manager = CreateWorkCenter(Settings("guest"));
    WorkCenter = Variant(Manager);
    Variant result;
    EXPECT_EQ(Launch(VarArrayOf({6, 0, VarArrayOf({false, Keys()})}), result, "guest"), lfUnexpected);
    EXPECT_FALSE(fs::exists(Pdf()));
}

// One picture a page, named as the sign-off send collects them.
TEST_P(ReportProgramTest, SignOffImagesAreOnePictureAPage)
{
    auto db = World.Open();
    for (int i = 0; i < 60; ++i) {
        char item[8];
        std::snprintf(item, sizeof item, "X%03d", i);
        AddItem(*db, item, 0, "Y", "");
    }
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
        EXPECT_EQ(result.AsInteger(), 2);
        for (const char* page : {"A-1", "A-1_2"}) {
            std::ifstream in(folder / (std::string(page) + c.Ext), std::ios::binary);
            std::string head(c.Magic.size(), '\0');
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            EXPECT_EQ(head, c.Magic) << page << c.Ext;
        }
        EXPECT_FALSE(fs::exists(folder / (std::string("A-1_3") + c.Ext)));
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, ReportProgramTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
} // namespace workcenter::testing
