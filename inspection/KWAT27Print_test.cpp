// Printing from the inspection form the inspector's way: the print button
// and the batch print of the selected documents, the report read back from
// the PDF it wrote with a real PDF reader.
#include "inspection/InspectionProgram_test.h"

#include "platform/rtl/Environment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace inspection_testing {
namespace {

namespace fs = std::filesystem;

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

    // The reports written, by file name.
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(UserDataFolder() / "reports", ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string PdfText(const fs::path& pdf)
    {
        const fs::path out = pdf.string() + ".txt";
        const std::string command = "/usr/bin/pdftotext '" + pdf.string() + "' '" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out);
        std::ostringstream text;
        text << in.rdbuf();
        fs::remove(out);
        return text.str();
    }

    std::string m_path;
};

TEST_P(InspectionPrintTest, ThePrintButtonWritesTheShownDocumentsReport)
{
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 1, "到货单号"));
    const std::string number = user.Cell("gdHead", 1, "到货单号");
    user.Answer(mbOK, "报表已打印至");
    ASSERT_TRUE(user.ClickTool("打印"));
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(number), std::string::npos) << reports[0];
    const std::string text = PdfText(UserDataFolder() / "reports" / reports[0]);
    const std::string item = StoredRows("SELECT TB004 FROM QMSTB WHERE TB002 = '" + number + "' ORDER BY TB004").at(0).at(0);
    for (const std::string& expected : {number, item, std::string("进货检验单"), std::string("审核码")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    EXPECT_NE(user.LastMessage().find(reports[0]), std::string::npos) << user.LastMessage();
}

TEST_P(InspectionPrintTest, PreviewShowsTheReportAndPrintsFromItsWindow)
{
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 1, "到货单号"));
    const std::string number = user.Cell("gdHead", 1, "到货单号");
    user.OnDialog("TfrmKWAR63", [&] {
        EXPECT_EQ(user.Caption(), "预览");
        EXPECT_NE(user.TextOf("lblHead").find(number), std::string::npos) << user.TextOf("lblHead");
        EXPECT_TRUE(Reports().empty());
        user.Answer(mbOK, "报表已打印至");
        user.Click("btnPrint");
        user.Click("btnClose");
    });
    ASSERT_TRUE(user.ChooseMenu("资料(D)|预览(B)"));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(PdfText(UserDataFolder() / "reports" / Reports()[0]).find(number), std::string::npos);
}

TEST_P(InspectionPrintTest, BatchPrintWritesEverySelectedDocument)
{
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    const int shown = user.ShownRows("gdHead");
    ASSERT_GE(shown, 2);
    ASSERT_TRUE(user.ChooseMenu("整批处理(P)|全选"));
    for (int i = 0; i < shown; ++i)
        user.Answer(mbOK, "报表已打印至");
    ASSERT_TRUE(user.ChooseMenu("整批处理(P)|整批打印"));
    EXPECT_EQ(static_cast<int>(Reports().size()), shown);
    for (const std::string& number : user.ColumnTexts("gdHead", "到货单号")) {
        bool found = false;
        for (const std::string& r : Reports())
            found = found || r.find(number) != std::string::npos;
        EXPECT_TRUE(found) << number;
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Ways, InspectionPrintTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace inspection_testing
