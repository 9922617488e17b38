#pragma once
// The inspection program's form started over the demo database the way the
// host starts it (in-process or through the daemon, SQLite or PostgreSQL),
// and the user's side that plays the inspector on it: it acts only through
// keys, typed text and clicks on the form's controls, tool-bar buttons,
// menu items and grid cells, and answers message boxes; it reads only what
// the inspector sees or gets: texts as painted, captions, status panels,
// the grid columns shown and whether each fits, the messages of refusals,
// the rows stored and the files written. Pictures are judged by named
// regions (ui_testing::TPicture).
//
//   class T : public inspection_testing::InspectionProgramTest {};
//   TEST_P(T, ...)
//   {
//       StartShown();                                   // the real form, shown
//       user.Press(VK_F5);                              // add
//       user.Type("3403");                              // into the focused edit
//       user.Answer(mbOK, "不可空白");                  // the refusal it shows
//       user.ClickTool("保存");                         // a tool-bar button by its hint
//       EXPECT_EQ(user.Cell("gdBody1", 1, "检验项目"), "Q001");
//       EXPECT_TRUE(user.Columns("gdBody1")[0].Fits());
//       EXPECT_EQ(user.StatusPanel("Status", 0), "新增");
//       EXPECT_EQ(Stored("SELECT TA011 FROM QMSTA WHERE TA002 = '20240001'"), "5");
//       EXPECT_EQ(FileBytes("C:\\Tmp\\KWAT27.xls").substr(0, 4), "\xD0\xCF\x11\xE0");
//       ui_testing::TPicture picture(form, "browse");
//       EXPECT_TRUE(picture.Of(form->btnAdd).HasInk(ColorToRGB(clBtnFace)));
//   }
//   INSTANTIATE_TEST_SUITE_P(Ways, T, appserver::testing::ServerParams(), appserver::testing::ServerParamName);
//
// The form's own members (form->gdBody1, form->btnAdd) may be read to name
// a region of a picture; what a case checks goes through the user's side.

#include "inspection/KWAT27CF.h"

#include "framework/HostedFormTesting_test.h"

#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/txmanager/TxnManager.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/TempFolderTesting_test.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace inspection_testing {

class InspectionProgramTest : public ::testing::TestWithParam<appserver::testing::ServerParam> {
protected:
    void SetUp() override
    {
        if (world.Skipped())
            GTEST_SKIP() << world.SkipReason();
        framework_testing::WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()));
        ScriptedUser().Reset();
        SetClock([now = now] { return now; });
        txmanager::RegisterTransactionManager();
    }
    void TearDown() override
    {
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
        ScriptedUser().Reset();
        if (form)
            form->Free();
        ResetClock();
    }
    // The program form as the host's controller makes it, for the user
    // logged in anew (so it reads the company's settings as they are now).
    TfrmKWAT27* Start(const char* user = "admin")
    {
        center = framework_testing::LoggedInWorkCenter(world, user);
        form = New<TfrmKWAT27>(nullptr);
        form->SetModulePath("/opt/varnel/libKWAT27C.so");
        form->Brokers->HostObject = Variant(center);
        EXPECT_TRUE(form->Initialize(VarArrayOf({user, "DEMO", "DEMO", 0, ""})));
        dm = form->Dm();
        head = dm->cdsMain;
        body = dm->cdsBody1;
        return form;
    }
    // The form started and shown, in front of the user.
    TfrmKWAT27* StartShown(const char* user = "admin")
    {
        Start(user);
        form->Show();
        return form;
    }
    // The company's settings as the case wants them, before the form starts.
    void SysValue(const char* name, const char* value)
    {
        world.Db()->Execute("UPDATE SVRSYSVAL SET VALUE = ? WHERE NAME = ? AND COMPANY_ID = 'DEMO'", {value, name});
    }

    // What the server stored: a count, the first value, or every row's
    // values as text.
    std::int64_t Rows(const std::string& sql) { return world.Db()->Query(sql).Rows[0][0].AsInt(); }
    std::string Stored(const std::string& sql) { return world.Db()->Query(sql).Rows.at(0).at(0).AsText(); }
    std::vector<std::vector<std::string>> StoredRows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : world.Db()->Query(sql).Rows) {
            rows.emplace_back();
            for (const auto& v : row)
                rows.back().push_back(v.AsText());
        }
        return rows;
    }
    // The bytes of a file the program wrote (its Windows-style name).
    std::string FileBytes(const AnsiString& fileName) { return testing_rtl::ReadLocalFile(LocalPath(fileName)); }

    TField* H(const char* name) { return head->FieldByName(name); }

    // The day the demo arrivals wait for inspection; a fixture may pin
    // another moment in its constructor.
    TDateTime now = EncodeDateTime(2024, 1, 20, 9, 5, 3, 0);
    host_testing::THostFixture host;
    appserver::testing::ServerWorld world{appserver::testing::Backend(GetParam())};
    ui_testing::TUser user;
    std::shared_ptr<workcenter::TWorkCenterManager> center;
    TfrmKWAT27* form = nullptr;
    TdmKWAT27* dm = nullptr;
    TClientDataSet* head = nullptr;
    TClientDataSet* body = nullptr;
};

} // namespace inspection_testing
