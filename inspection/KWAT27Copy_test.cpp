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

    ScriptedUser().ActOnForm<TfrmCopy>([](TfrmCopy* dlg) {
        const char* from[] = {"3401", "20240001", "0001", "0001", "0001"};
        for (int i = 0; i < 5; ++i)
            dlg->edSource[i]->SetText(from[i]);
        ScriptedUser().Click(dlg->BBOK);
        // The new document: another arrival line; the batch is the line's
        // and not typed.
        const char* to[] = {"3403", "20240002", "0001", "", "0001"};
        for (int i = 0; i < 5; ++i)
            if (!dlg->edDest[i]->Field()->ReadOnly())
                dlg->edDest[i]->Field()->SetAsString(to[i]);
        ScriptedUser().Click(dlg->BBOK);
    });
    form->mnuCopy->Click();
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
    ASSERT_EQ(head->State(), dsInsert);
    EXPECT_EQ(H("TA002")->AsString(), "20240002");
    EXPECT_NE(H("TA014")->AsString(), "Y");
    // This program's confirm-date field is the inspection date, which
    // follows the document date.
    EXPECT_EQ(head->FieldByName(confirmDate)->AsString(), H("TA019")->AsString());
    // The source's inspection values come along.
    EXPECT_EQ(H("TA011")->AsString().str(), Stored("SELECT TA011 FROM QMSTA" + source));
    EXPECT_FALSE(body->IsEmpty());

    ScriptedUser().PressKey(VK_F12);
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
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
