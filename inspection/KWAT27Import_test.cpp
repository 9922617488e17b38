// The inspection program in the host's import mode over the demo database:
// documents of an XML text added and saved through the inspection form's
// own add and save, with its checks; a refused document is reported and
// counted in the result code the host reads.

#include "inspection/InspectionProgramTesting_test.h"

#include "platform/ui/core/Forms.h"

#include <string>

namespace {

using inspection_testing::InspectionProgramTest;

class InspectionImportTest : public InspectionProgramTest {
protected:
    // A document on an arrival line, with more head values.
    static std::string Document(const char* type, const char* number, const char* line, const char* quantity)
    {
        return std::string("<doc><head><row TA001=\"") + type + "\" TA002=\"" + number + "\" TA003=\"" + line
            + "\" TAC01=\"" + quantity + "\"/></head></doc>";
    }
    // Shows the form in import mode with the text, as the host does; the
    // form's result code once it has closed itself, or 0 while it is open.
    // Fields names the imported fields as the root's attributes.
    int Run(const std::string& documents, const char* fields = "headfields=\"TA001|TA002|TA003|TAC01\"")
    {
        form->RunMode = 11;
        form->StartParam = GB("<dataimport " + std::string(fields) + ">" + documents + "</dataimport>");
        form->ResultCode = 0;
        form->Show();
        if (form->ResultCode == 0)
            return 0;
        const int code = form->ResultCode;
        form = nullptr;
        Application->ProcessMessages();
        return code;
    }
    std::int64_t Stored(const char* number)
    {
        return Rows(std::string("SELECT COUNT(*) FROM QMSTA WHERE TA001 = '3403' AND TA002 = '") + number
            + "' AND TA003 = '0001'");
    }
};

TEST_P(InspectionImportTest, TwoGoodDocumentsAreSavedAndTheThirdIsRefusedWithItsReasonAndReported)
{
    Start();
    const std::int64_t before = Stored("20240001");
    ScriptedUser().AnswerMessage(mbOK);
    const int code = Run(Document("3403", "20240002", "0001", "100") + Document("3403", "20240003", "0001", "100")
        + Document("3403", "20240001", "0001", "99999"));
    EXPECT_EQ(code, -1) << "the host is told a document failed";
    EXPECT_EQ(form, nullptr) << "the form closed itself";
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u) << ScriptedUser().Trace();
    EXPECT_NE(ScriptedUser().Shown().back().Text.str().find(GB("超过到货数量").str()), std::string::npos)
        << ScriptedUser().Trace();
    EXPECT_EQ(Stored("20240002"), 1);
    EXPECT_EQ(Stored("20240003"), 1);
    EXPECT_EQ(Stored("20240001"), before);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE TA001 = '3403' AND TA002 IN ('20240002', '20240003') "
                   "AND TAC01 = 100 AND TA014 = 'N'"), 2);
}

TEST_P(InspectionImportTest, ADocumentsItemsAreImportedWithIt)
{
    Start();
    EXPECT_EQ(Run("<doc><head><row TA001=\"3403\" TA002=\"20240002\" TA003=\"0001\" TAC01=\"100\"/></head>"
                  "<body><item TB004=\"Q001\" TB009=\"1\"/><item TB004=\"Q003\" TB009=\"0\"/></body></doc>",
                  "headfields=\"TA001|TA002|TA003|TAC01\" bodyfields=\"TB004|TB009\""),
        2);
    EXPECT_EQ(Stored("20240002"), 1);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB WHERE TB001 = '3403' AND TB002 = '20240002' AND TB003 = '0001'"), 2);
}

// The batch is the program's to give from the arrival line, as it is
// read-only on the form.
TEST_P(InspectionImportTest, ADocumentThatGivesTheBatchIsRefusedWithTheFieldsName)
{
    Start();
    ScriptedUser().AnswerMessage(mbOK);
    EXPECT_EQ(Run("<doc><head><row TA001=\"3403\" TA002=\"20240002\" TA003=\"0001\" TAC04=\"0009\"/></head></doc>"
                  + Document("3403", "20240003", "0001", "100"),
                  "headfields=\"TA001|TA002|TA003|TAC04|TAC01\""),
        -1);
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u) << ScriptedUser().Trace();
    const std::string shown = ScriptedUser().Shown().back().Text.str();
    EXPECT_NE(shown.find(GB("第 1 笔资料未导入").str()), std::string::npos) << ScriptedUser().Trace();
    EXPECT_NE(shown.find("TAC04"), std::string::npos) << ScriptedUser().Trace();
    EXPECT_EQ(Stored("20240002"), 0);
    EXPECT_EQ(Stored("20240003"), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, InspectionImportTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
