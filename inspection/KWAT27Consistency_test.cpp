// Documents stay consistent when two sessions work on one: what the
// inspector confirms, sends for sign-off or voids is what is stored.

#include "inspection/InspectionProgram_test.h"

namespace {

class DocumentConsistency : public inspection_testing::InspectionProgramTest {
protected:
    DocumentConsistency() { now = EncodeDate(2024, 3, 15); }

    // A second session of another client on the same server, as a second
    // inspector's program reaches it.
    Variant OtherSession(const char* member, const AnsiString& mode, const Variant& request)
    {
        // In this process the program's own login stays lent to it.
        const std::string own = appserver::LocalSessionToken();
        appserver::testing::ServerWorld::Client c =
            world.Reach(appserver::testing::WayOf(GetParam()), world.TokenFor("admin"));
        appserver::SetLocalSessionToken(own);
        return c.Server.OleFunction(member, mode, request);
    }

    static Variant Keys(const char* number) { return VarArrayOf({"3401", number, "0001", "0001", "0001"}); }

    std::string HeadState(const char* number)
    {
        return Stored(std::string("SELECT TA014 || '|' || CAST(FLAG AS INTEGER) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '") +
            number + "'");
    }
};

// The inspector's list was read before another inspector confirmed and
// un-confirmed the document: the confirm from that view is refused, as a
// save of it would be, and nothing is written.
TEST_P(DocumentConsistency, AConfirmFromAViewOlderThanAnotherSessionsChangeIsRefused)
{
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 2, "到货单号"));
    ASSERT_EQ(user.Cell("gdHead", 2, "到货单号"), "20240002");

    for (const char* action : {"DO", "UNDO"})
        ASSERT_TRUE(OtherSession("ConfirmDocument", "DO", VarArrayOf({"KWAT27", action, Keys("20240002"), ""}))[0].AsBoolean());
    const std::string stored = HeadState("20240002");
    ASSERT_EQ(stored.substr(0, 2), "N|");

    user.Answer(mbOK, "供应商已暂停交易");
    user.OnDialog("TQVConfirmDateForm", [&] { ASSERT_TRUE(user.Click("btnOK")); });
    user.Answer(mbOK, "单据已被他人变更，请重新查询");
    ASSERT_TRUE(user.Click("btnConfirm"));
    EXPECT_EQ(HeadState("20240002"), stored);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240002' AND TB011 = 'Y'"), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, DocumentConsistency, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

} // namespace
