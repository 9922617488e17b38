// The inspection program's copy command over the demo database: a new
// document from a confirmed one, through the copy dialog, starts and is
// stored unconfirmed.

#include "inspection/InspectionProgramTesting_test.h"

#include "framework/QvCopy.h"

#include "platform/ui/core/Menus.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <string>

namespace {

using inspection_testing::InspectionProgramTest;

using InspectionCopyTest = InspectionProgramTest;

TEST_P(InspectionCopyTest, ACopyOfAConfirmedDocumentStartsAndIsSavedUnconfirmed)
{
    Start();
    form->Show();
    form->FIsKeepOnAdd = false;
    const std::string source = " WHERE TA001 = '3401' AND TA002 = '20240001' AND TA003 = '0001' AND TAC04 = '0001' "
                               "AND TA026 = '0001'";
    ASSERT_EQ(Stored("SELECT TA014 FROM QMSTA" + source), "Y") << "the demo's confirmed document";
    const AnsiString confirm = form->ConfirmFieldName();
    const AnsiString confirmDate = form->ConfirmDateFieldName();
    ASSERT_EQ(confirm, "TA014");
    ASSERT_TRUE(form->mnuCopy->Enabled());

    user.OnDialog("TfrmCopy", [&] {
        const char* from[] = {"3401", "20240001", "0001", "0001", "0001"};
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(user.TypeOver("edSource" + std::to_string(i + 1), from[i]));
        ASSERT_TRUE(user.Click("BBOK"));
        // The new document: another arrival line; its batch and count are
        // the line's and not typed.
        const char* to[] = {"3403", "20240002", "0001"};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(user.TypeOver("edDest" + std::to_string(i + 1), to[i]));
        user.Click("BBOK");
    });
    // The framework's copy command is hidden from the program's menu (the
    // program's own copy button makes its re-inspections): no user reaches
    // it, so the item is clicked as its command.
    ASSERT_FALSE(form->mnuCopy->Visible());
    form->mnuCopy->Click();
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
    EXPECT_EQ(user.StatusPanel("Status", 0), "新增");
    EXPECT_EQ(user.TextOf("edTA002"), "20240002");
    EXPECT_NE(H("TA014")->AsString(), "Y");
    // This program's confirm-date field is the inspection date, which
    // follows the document date.
    EXPECT_EQ(confirmDate, "TA004");
    EXPECT_EQ(user.TextOf("edTA004"), user.TextOf("edTA019"));
    // The source's inspection values come along.
    EXPECT_EQ(Stored("SELECT TA011 FROM QMSTA" + source), "2");
    EXPECT_EQ(user.TextOf("cboTA011"), "2:允收");
    EXPECT_GT(user.ShownRows("gdBody1"), 0);

    user.Press(VK_F12);
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    const std::string copy = " WHERE TA001 = '3403' AND TA002 = '20240002' AND TA003 = '0001'";
    EXPECT_EQ(Stored("SELECT TA014 FROM QMSTA" + copy), "N");
    EXPECT_EQ(Stored("SELECT TA014 FROM QMSTA" + source), "Y");
    const std::string items = "SELECT COUNT(*) FROM QMSTB WHERE TB001 = '3403' AND TB002 = '20240002' "
                              "AND TB003 = '0001'";
    EXPECT_GT(Rows(items), 0);
    EXPECT_EQ(Rows(items + " AND TB011 = 'Y'"), 0) << "the items are unconfirmed too";
}

INSTANTIATE_TEST_SUITE_P(Ways, InspectionCopyTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
