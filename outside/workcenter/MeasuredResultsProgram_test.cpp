// KWAT25 launched through ExecWork as the inspection program launches it,
// the scripted user entering the measured value, and the stored rows
// afterwards; both ways and on both back ends (WorkCenter_test.cpp).
#include "outside/workcenter/MeasuredResultsProgram.h"

#include "outside/workcenter/WorkCenterTesting_test.h"

#include "platform/ui/core/Messages.h"

namespace workcenter::testing {
namespace {

// The condition and write-back the inspection form sends for a body row.
Variant MeasuredParam(const char* number, const char* item = "Q002")
{
    auto q = [](const char* v) { return std::string("'") + v + "'"; };
    const std::string condition = " TZ001C = " + q("3401") + " and " + " TZ002C = " + q(number) + " and " +
        " TZ003C = " + q("0001") + " and " + " TZ005C = " + q("0001") + " and " + " TZ013C = " + q(item) + " and " +
        " TZC01C = " + q("0001") + " ";
    return VarArrayOf({AnsiString(condition), VarArrayOf({"QMSTB", "TB017", "TB001,TB002,TB003,TB014,TB004,TBC01"})});
}

class MeasuredResultsTest : public WorkCenterTest {
protected:
    void SetUp() override
    {
        WorkCenterTest::SetUp();
        if (IsSkipped())
            return;
        RegisterMeasuredResultsProgram();
        // A numeric measured item on a document that is not confirmed, in
        // this company and, under the same key, in the second one.
        auto db = World.Open();
        AddHead(*db, appserver::kDemoCompany, "20240009", "admin");
        AddHead(*db, appserver::kSecondDemoCompany, "20240009", "admin2");
        AddItem(*db, appserver::kDemoCompany, "20240009", 0.0);
        AddItem(*db, appserver::kSecondDemoCompany, "20240009", 7.5);
        // The confirmed demo document gets one too.
        AddItem(*db, appserver::kDemoCompany, "20240001", 8.01, "Q006");
    }

    static void AddHead(appserver::Storage& db, const char* company, const char* number, const char* creator)
    {
        db.Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA014, CREATOR, USR_GROUP, FLAG) "
                   "VALUES (?, '3401', ?, '0001', '0001', '0001', 'N', ?, 'G01', 1)",
            {company, number, creator});
    }
    static void AddItem(appserver::Storage& db, const char* company, const char* number, double value,
        const char* item = "Q002")
    {
        db.Execute("INSERT INTO QMSTB (COMPANY, TB001, TB002, TB003, TBC01, TB014, TB004, TB013, TB015, TB016, TB017, "
                   "TB020, TB021, FLAG) VALUES (?, '3401', ?, '0001', '0001', '0001', ?, ?, '2', '3', ?, 8.1, 7.9, 1)",
            {company, number, item, std::string("长度 8±0.1mm"), value});
    }

    // ExecWork as the gateway's program launch calls it.
    int Launch(const Variant& param, int rights, Variant& result, const char* user = "admin")
    {
        Variant target = VarArrayOf({user, "DEMO", "KWAT25", 0}), p = param,
                mode = VarArrayOf({10, rights, Variant()}), flag = 2;
        return WorkCenter.OleFunctionRef("ExecWork", {&target, &p, &mode, &flag, &result}).AsInteger();
    }

    // TB017, FLAG and MODIFIER of a stored row.
    std::tuple<double, std::int64_t, std::string> Stored(const char* company, const char* number,
        const char* item = "Q002")
    {
        auto r = World.Open()->Query("SELECT TB017, FLAG, MODIFIER FROM QMSTB WHERE COMPANY = ? AND TB002 = ? AND TB004 = ?",
            {company, number, item});
        EXPECT_EQ(r.Rows.size(), 1u);
        const auto& row = r.Rows.at(0);
        return {row[0].AsDouble(), row[1].AsInt(), row[2].IsNull() ? std::string() : row[2].AsText()};
    }
};

TEST_P(MeasuredResultsTest, TheEnteredValueGoesBackIntoTheItemOfTheOwnCompanyOnly)
{
    ScriptedUser().ActOnForm<TfrmKWAT25>([](TfrmKWAT25* dlg) {
        ASSERT_EQ(dlg->grdRows->RowCount(), 1);
        const auto& cells = dlg->grdRows->Cells(0);
        EXPECT_EQ(cells[0].str(), "Q002");
        EXPECT_EQ(Utf8(cells[1]), "长度");
        EXPECT_EQ(cells[3].str() + " " + cells[4].str() + " " + cells[5].str(), "8.1 7.9 0");
        EXPECT_TRUE(dlg->edValue->Enabled());
        ScriptedUser().TypeText("8.05");
        ScriptedUser().PressKey(VK_RETURN);
    });
    Variant result;
    EXPECT_EQ(Launch(MeasuredParam("20240009"), 8, result), 0);
    EXPECT_EQ(result.AsInteger(), 1);
    EXPECT_EQ(Stored(appserver::kDemoCompany, "20240009"), std::make_tuple(8.05, std::int64_t{2}, std::string("admin")));
    EXPECT_EQ(Stored(appserver::kSecondDemoCompany, "20240009"), std::make_tuple(7.5, std::int64_t{1}, std::string()));
}

// What the user is told when the value does not go back, and that the
// window stays open until closed.
TEST_P(MeasuredResultsTest, RefusedValuesAreShownAndNothingIsWritten)
{
    struct Case {
        const char* number;
        const char* item;
        const char* typed;
        const char* message;
    } cases[] = {
        {"20240009", "Q002", "8,05x", "测量值必须是数字"},
        {"20240001", "Q006", "8.05", "检验单已审核或作废，测量值不可更改"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedUser().ActOnForm<TfrmKWAT25>([&](TfrmKWAT25* dlg) {
            ScriptedUser().TypeText(c.typed);
            ScriptedUser().AnswerMessage(mbOK, GB(c.message));
            ScriptedUser().Click(dlg->btnOK);
            EXPECT_EQ(dlg->ModalResult(), mrNone);
            ScriptedUser().PressKey(VK_ESCAPE);
        });
        Variant result;
        EXPECT_EQ(Launch(MeasuredParam(c.number, c.item), 8, result), 0);
        EXPECT_EQ(result.AsInteger(), 0);
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
    }
    EXPECT_EQ(std::get<0>(Stored(appserver::kDemoCompany, "20240009")), 0.0);
    EXPECT_EQ(std::get<0>(Stored(appserver::kDemoCompany, "20240001", "Q006")), 8.01);
}

TEST_P(MeasuredResultsTest, AConfirmedDocumentOpensForLookingOnly)
{
    ScriptedUser().ActOnForm<TfrmKWAT25>([](TfrmKWAT25* dlg) {
        EXPECT_EQ(dlg->grdRows->Cells(0)[5].str(), "8.01");
        EXPECT_FALSE(dlg->edValue->Enabled());
        EXPECT_FALSE(dlg->btnOK->Enabled());
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    Variant result;
    EXPECT_EQ(Launch(MeasuredParam("20240001", "Q006"), 256, result), 0);
    EXPECT_EQ(result.AsInteger(), 0);
}

// The server checks the caller's rights itself, whatever the mode says.
TEST_P(MeasuredResultsTest, AUserWithoutTheEditRightIsRefusedByTheServer)
{
    Manager = CreateWorkCenter(Settings("viewer"));
    WorkCenter = Variant(Manager);
    ScriptedUser().ActOnForm<TfrmKWAT25>([](TfrmKWAT25* dlg) {
        ScriptedUser().TypeText("8.05");
        ScriptedUser().AnswerMessage(mbOK, GB("您没有更改测量数据的权限"));
        ScriptedUser().Click(dlg->btnOK);
        ScriptedUser().Click(dlg->btnCancel);
    });
    Variant result;
    EXPECT_EQ(Launch(MeasuredParam("20240009"), 8, result, "viewer"), 0);
    EXPECT_EQ(std::get<0>(Stored(appserver::kDemoCompany, "20240009")), 0.0);
    // Without any right in the program not even the list is shown.
    Manager = CreateWorkCenter(Settings("guest"));
    WorkCenter = Variant(Manager);
    EXPECT_EQ(Launch(MeasuredParam("20240009"), 8, result, "guest"), lfUnexpected);
}

INSTANTIATE_TEST_SUITE_P(BothWays, MeasuredResultsTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
} // namespace workcenter::testing
