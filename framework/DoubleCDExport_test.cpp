// The master-detail module's exports of head keys with body rows over the
// demo database, read back with an independent spreadsheet reader.

#include "framework/DoubleCD.h"
#include "framework/SingleCF.h"

#include "framework/HostedFormTesting_test.h"
#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/Files.h"
#include "platform/sheet/ExcelServer.h"
#include "platform/sheet/SheetTesting_test.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_sheet::Joined;
using testing_sheet::ReadBack;

using TfrmBodyExport = framework_testing::TFormUnderTest<"TfrmBodyExport", TfrmSingle, TdmDouble>;

class BodyExportTest : public framework_testing::HostedFormTest {
protected:
    void SetUp() override
    {
        HostedFormTest::SetUp();
        if (IsSkipped())
            return;
        RegisterSpreadsheetServer();
        // The moment of the export (its file's name) is the login's too: the
        // export asks the server for the items of documents not yet shown,
        // and a session is good for some hours from its login.
        SetClock([] { return EncodeDateTime(2026, 12, 17, 9, 5, 3, 7); });
        center = framework_testing::LoggedInWorkCenter(world, "admin");
        form = framework_testing::NewHostedForm<TfrmBodyExport>(center);
        ASSERT_TRUE(form->Initialize(framework_testing::DemoStartParam("admin")));
        dm = static_cast<TdmDouble*>(form->SingleModule());
        ASSERT_FALSE(dm->cdsMain->IsEmpty());
    }
    void TearDown() override
    {
        HostedFormTest::TearDown();
        if (form)
            form->Free();
    }
    std::filesystem::path File(const char* suffix = "") const
    {
        return LocalPath(form->ProfilePath + "c_data\\admin\\" + dm->Brokers->ProgramID + "_20261217090503" + suffix + ".xls");
    }
    // The head's key fields in field order: the first columns.
    std::vector<TField*> Keys() const
    {
        std::vector<TField*> keys;
        for (int i = 0; i < dm->cdsMain->FieldCount(); ++i)
            if (TField* f = dm->cdsMain->Fields().Fields(i); TdmBase::FindWholeWord(f->FieldName(), dm->FKeyFields) > 0)
                keys.push_back(f);
        return keys;
    }
    // What the reader should print for the key columns of each output row,
    // from sheet row 1 on.
    std::vector<std::string> ExpectedKeys(const char* Format)
    {
        std::vector<std::string> lines;
        const std::vector<TField*> keys = Keys();
        int row = 1;
        for (dm->cdsMain->First(); !dm->cdsMain->Eof(); dm->cdsMain->Next())
            for (dm->cdsBody1->First(); !dm->cdsBody1->Eof(); dm->cdsBody1->Next(), ++row)
                for (std::size_t c = 0; c < keys.size(); ++c)
                    lines.push_back(std::to_string(row) + "," + std::to_string(c) + " text "
                        + Utf8Of(keys[c]->DisplayText()) + Format);
        return lines;
    }
    static std::string Utf8Of(const AnsiString& s) { return WideString(s).ToUtf8(); }

    std::shared_ptr<workcenter::TWorkCenterManager> center;
    TfrmBodyExport* form = nullptr;
    TdmDouble* dm = nullptr;
};

// The reader's lines of the cells in the first columns (the head keys).
std::vector<std::string> KeyCells(const std::vector<std::string>& lines, int Keys)
{
    std::vector<std::string> keys;
    for (const std::string& line : lines) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos || line.rfind("sheet", 0) == 0 || line.rfind("0,", 0) == 0)
            continue;
        if (std::stoi(line.substr(comma + 1)) < Keys)
            keys.push_back(line);
    }
    return keys;
}

TEST_P(BodyExportTest, BothExportsWriteARowPerBodyRowWithItsHeadsKeysFirst)
{
    KW_NEED_SPREADSHEET_READER();
    TClientDataSet* head = dm->cdsMain;
    head->Last();
    const int headRow = head->RecNo();
    ScriptedUser().AnswerMessage(mbNo);
    EXPECT_TRUE(ExportBodyToXls(dm, head, dm->cdsBody1, false, nullptr));
    ScriptedUser().AnswerMessage(mbNo);
    EXPECT_TRUE(ExportBodyToExcel(dm, head, dm->cdsBody1, true, nullptr));
    EXPECT_EQ(head->RecNo(), headRow);
    EXPECT_FALSE(head->ControlsDisabled());
    EXPECT_FALSE(dm->cdsBody1->ControlsDisabled());

    const int keyCount = static_cast<int>(Keys().size());
    ASSERT_GT(keyCount, 0);
    const std::vector<std::string> xls = ReadBack(File());
    const std::vector<std::string> excel = ReadBack(File("_2"));
    ASSERT_GT(xls.size(), static_cast<std::size_t>(keyCount) + 2) << "the demo documents have body rows";
    EXPECT_EQ(Joined(KeyCells(xls, keyCount)), Joined(ExpectedKeys(" | General | 宋体 12 colour=32767")));
    EXPECT_EQ(Joined(KeyCells(excel, keyCount)), Joined(ExpectedKeys(" | @ | 宋体 12 colour=32767")));
    // The header: the head keys' labels, then the body's visible fields'.
    int visible = 0;
    for (int i = 0; i < dm->cdsBody1->FieldCount(); ++i)
        visible += dm->cdsBody1->Fields().Fields(i)->Visible() ? 1 : 0;
    const auto header = [](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("0,", 0) == 0; });
    };
    EXPECT_EQ(header(xls), keyCount + visible);
    EXPECT_EQ(header(excel), keyCount + visible);
}

INSTANTIATE_TEST_SUITE_P(Local, BodyExportTest, framework_testing::InProcessOnSqlite(), appserver::testing::ServerParamName);

} // namespace
