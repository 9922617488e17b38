// The form's import mode over the demo database: documents of an XML text
// added and saved through the form's own add and save, with their body
// rows; what an import may not write, the add right, the failures the host
// is told of, and a text that tries to read a file through an entity.

#include "framework/DoubleCD.h"
#include "framework/SingleCF.h"

#include "framework/HostedFormTesting_test.h"
#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::WayOf;

// A head-and-body document form: the single-table form over the
// master-detail module, whose body is "cdsBody1".
using TfrmImportTest = framework_testing::TFormUnderTest<"TfrmImportTest", TfrmSingle, TdmDouble>;

class ImportTest : public framework_testing::HostedFormTest {
protected:
    void SetUp() override
    {
        HostedFormTest::SetUp();
        if (IsSkipped())
            return;
        center = framework_testing::LoggedInWorkCenter(world, "admin");
        form = framework_testing::NewHostedForm<TfrmImportTest>(center);
        ASSERT_TRUE(form->Initialize(framework_testing::DemoStartParam()));
        TClientDataSet* head = form->SingleModule()->cdsMain;
        ASSERT_FALSE(head->IsEmpty());
        for (const char* k : {"TA001", "TA002", "TA003", "TAC04"})
            keys += std::string(" ") + k + "=\"" + head->FieldByName(k)->AsString().str() + "\"";
        AnsiString number;
        form->GetNewDocNo(number);
        ASSERT_NE(number, "unknown");
        first = StrToInt(number);
        width = number.Length();
    }
    void TearDown() override
    {
        HostedFormTest::TearDown();
        if (form)
            form->Free();
    }
    // The document number n after the next free one, at the field's width.
    std::string Number(int n) const
    {
        std::string s = std::to_string(first + n);
        return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(s.size()))), '0') + s;
    }
    // A document element: the keys, a number and the extra head attributes,
    // and body rows of notes.
    std::string Document(int n, const std::string& extra, std::initializer_list<const char*> notes) const
    {
        std::string xml = "<doc><head><row" + keys + " TA026=\"" + Number(n) + "\" " + extra + "/></head>";
        if (notes.size() > 0) {
            xml += "<body>";
            for (const char* note : notes)
                xml += "<item TB012=\"" + std::string(note) + "\"/>";
            xml += "</body>";
        }
        return xml + "</doc>";
    }
    static std::string Import(const std::string& documents, const char* prolog = "")
    {
        return std::string(prolog) + "<dataimport headfields=\"TA001|TA002|TA003|TAC04|TA026|TA015|CREATOR\" "
            "bodyfields=\"TB012\">" + documents + "</dataimport>";
    }
    // Shows the form in import mode with the text, as the host does; the
    // form's result code once it has closed itself, or 0 while it is open.
    int Run(const std::string& xml)
    {
        form->RunMode = 11;
        form->StartParam = GB(xml);
        form->ResultCode = 0;
        form->Show();
        // Closing sets the result code and frees the form at the next turn
        // of the message loop.
        if (form->ResultCode == 0)
            return 0;
        const int code = form->ResultCode;
        form = nullptr;
        Application->ProcessMessages();
        return code;
    }
    std::int64_t Rows(const std::string& sql) { return world.Db()->Query(sql).Rows[0][0].AsInt(); }
    std::int64_t Heads(int n) { return Rows("SELECT COUNT(*) FROM QMSTA WHERE TA026 = '" + Number(n) + "'"); }
    std::int64_t Bodies(int n) { return Rows("SELECT COUNT(*) FROM QMSTB WHERE TB014 = '" + Number(n) + "'"); }

    std::shared_ptr<workcenter::TWorkCenterManager> center;
    TfrmImportTest* form = nullptr;
    std::string keys;
    int first = 0;
    int width = 0;
};

TEST_P(ImportTest, TwoGoodDocumentsAreSavedAndTheBadOneIsRefusedWithItsReason)
{
    const std::string xml = Import(Document(0, "TA015=\"first\"", {"a", "b"})
        + Document(1, "TA015=\"intruder\" CREATOR=\"intruder\"", {"c"})
        + Document(2, "TA015=\"third\"", {}));
    ScriptedUser().AnswerMessage(mbOK, "CREATOR");
    EXPECT_EQ(Run(xml), -1) << "one document failed";
    EXPECT_EQ(form, nullptr) << "the form closed itself";
    EXPECT_EQ(Heads(0), 1);
    EXPECT_EQ(Bodies(0), 2);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB WHERE TB014 = '" + Number(0) + "' AND TB012 = 'b'"), 1);
    EXPECT_EQ(Heads(1), 0);
    EXPECT_EQ(Bodies(1), 0);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE CREATOR = 'intruder'"), 0);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE TA026 = '" + Number(2) + "' AND TA015 = 'third'"), 1);
    EXPECT_EQ(Bodies(2), 0);
}

TEST_P(ImportTest, AllImportedClosesWithTheUsualCodeAndAFailedSaveIsCounted)
{
    EXPECT_EQ(Run(Import(Document(0, "TA015=\"one\"", {"x"}))), 2);
    ASSERT_EQ(Heads(0), 1);
    // The same document again: the server refuses it and the save says so.
    form = framework_testing::NewHostedForm<TfrmImportTest>(center);
    ASSERT_TRUE(form->Initialize(framework_testing::DemoStartParam()));
    ScriptedUser().AnswerMessage(mbOK);  // the server's reason
    ScriptedUser().AnswerMessage(mbOK);  // the failed save
    EXPECT_EQ(Run(Import(Document(0, "TA015=\"again\"", {}) + Document(1, "TA015=\"two\"", {}))), -1);
    EXPECT_EQ(Heads(0), 1);
    EXPECT_EQ(Heads(1), 1);
}

TEST_P(ImportTest, AKeyTheServerNumbersIsNotTheSendersToGive)
{
    form->SingleModule()->SetAutoNumber(true);
    ScriptedUser().AnswerMessage(mbOK, "TA026");
    EXPECT_EQ(Run(Import(Document(0, "", {}))), -1);
    EXPECT_EQ(Heads(0), 0);
}

TEST_P(ImportTest, WithoutTheAddRightNothingIsImported)
{
    form->HostRights &= static_cast<std::uint16_t>(~hrAdd);
    ScriptedUser().AnswerMessage(mbOK);
    EXPECT_EQ(Run(Import(Document(0, "", {}) + Document(1, "", {}))), -2);
    EXPECT_EQ(Heads(0), 0);
    EXPECT_EQ(Heads(1), 0);
}

TEST_P(ImportTest, AnEmptyTextLeavesTheFormOpenAndBrokenTextClosesIt)
{
    EXPECT_EQ(Run(""), 0);
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(form->FCloseAfterShow);
    form->Hide();
    ScriptedUser().AnswerMessage(mbOK);
    EXPECT_EQ(Run("<dataimport><doc>"), -1);
}

TEST_P(ImportTest, NoDocumentTypeOrExternalEntityIsEverRead)
{
    const std::string prolog = "<?xml version=\"1.0\"?><!DOCTYPE dataimport [<!ENTITY secret SYSTEM "
                               "\"file:///etc/passwd\">]>";
    EXPECT_EQ(Run(Import(Document(0, "TA015=\"&secret;\"", {}), prolog.c_str())), 2);
    EXPECT_EQ(Heads(0), 1);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA WHERE TA015 LIKE '%root%'"), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, ImportTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

} // namespace
