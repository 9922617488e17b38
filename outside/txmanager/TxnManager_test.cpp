#include "outside/txmanager/TxnManager.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/WorkCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerParamName;
using appserver::testing::ServerParams;
using appserver::testing::ServerWorld;
using appserver::testing::Way;
using appserver::testing::WayOf;

// What the manager answered, its texts in UTF-8.
struct TAnswer {
    bool Done = false;
    std::string ErrorCode;
    std::string Kind, MessageCode, Reason; // ResultDesc [kind, code, [reason]]
    std::string ErrorDescript;
    std::string ReturnSeq;
};

std::string Utf8(const Variant& v) { return AnsiToUtf8(VarToStr(v), 936); }

// Runs on both back ends, in-process and through the daemon: the manager
// reaches the server where the work center's settings say, with the token
// the test lends the process as the host's login does.
class TTxnManagerTest : public ::testing::TestWithParam<ServerParam> {
protected:
    ServerWorld world{Backend(GetParam())};

    void SetUp() override
    {
        KW_SKIP_UNLESS_WORLD(world);
        txmanager::RegisterTransactionManager();
    }

    void TearDown() override
    {
        workcenter::SetWorkCenterSettings({});
        appserver::SetLocalSessionToken("");
    }

    void LogIn(const std::string& user, const std::string& company = appserver::kDemoCompany)
    {
        appserver::SetLocalSessionToken(world.TokenFor(user, company));
        workcenter::TWorkCenterSettings settings;
        if (WayOf(GetParam()) == Way::Daemon) {
            settings.Address = "localhost";
            settings.Port = world.RunningDaemon().Port();
        }
        workcenter::SetWorkCenterSettings(settings);
    }

    // The form's request: ten elements, the document list K + 7 long. Its
    // FLAG is the stored one unless a case gives the one of an older view.
    Variant Request(const std::string& action, const std::string& number, const Variant& date = Variant(),
        const std::string& user = "admin", const std::string& company = appserver::kDemoCompany,
        std::string flag = std::string()) const
    {
        if (flag.empty())
            flag = Text("SELECT CAST(FLAG AS INTEGER) FROM QMSTA WHERE COMPANY = '" + company + "' AND TA002 = '" + number + "'");
        const Variant docs = VarArrayOf({"", "N", AnsiString(action), "3401", AnsiString(number), "0001", "0001", "0001",
            AnsiString(flag.empty() ? "0" : flag), "", date, "KWAT27"});
        return VarArrayOf({"TXNKWAT27", AnsiString(company), "S", AnsiString(user), "", docs, "936", "936", false,
            Variant()});
    }

    static TAnswer Call(const char* member, Variant params)
    {
        Variant tm = CreateOleObject("DurevarC.Class1");
        Variant info = VarArrayOf({"Durevar.TxnManager", "KWAT27"});
        TAnswer a;
        a.Done = tm.OleFunctionRef(member, {&params, &info}).AsBoolean();
        a.ReturnSeq = Utf8(tm.OlePropertyGet("ReturnSeq"));
        a.ErrorCode = Utf8(tm.OlePropertyGet("ErrorCode"));
        a.ErrorDescript = Utf8(tm.OlePropertyGet("ErrorDescript"));
        const Variant desc = tm.OlePropertyGet("ResultDesc");
        if (desc.IsArray()) {
            a.Kind = Utf8(desc[0]);
            a.MessageCode = Utf8(desc[1]);
            a.Reason = Utf8(desc[2][0]);
        }
        tm.OleProcedure("CloseCOM");
        return a;
    }

    std::string Text(const std::string& sql) const
    {
        auto r = world.Db()->Query(sql);
        return r.Empty() || r.Rows[0][0].IsNull() ? std::string() : r.Rows[0][0].AsText();
    }
    void Execute(const std::string& sql) const { world.Db()->Execute(sql); }

    // The confirm state of a head and its body rows, with their save
    // counts and stamps.
    std::string Head(const std::string& number, const std::string& company = appserver::kDemoCompany) const
    {
        return Text("SELECT TA014 || '|' || COALESCE(TA020, '') || '|' || TA004 || '|' || CAST(FLAG AS INTEGER) || '|' || "
                    "COALESCE(MODIFIER, '') || '|' || COALESCE(MODI_DATE, '') FROM QMSTA WHERE COMPANY = '" +
            company + "' AND TA002 = '" + number + "'");
    }
    std::string Body(const std::string& number, const std::string& company = appserver::kDemoCompany) const
    {
        std::string out;
        for (const auto& row : world.Open()
                 ->Query("SELECT TB011 || '|' || CAST(FLAG AS INTEGER) || '|' || COALESCE(MODIFIER, '') FROM QMSTB "
                         "WHERE COMPANY = '" +
                     company + "' AND TB002 = '" + number + "' ORDER BY TB004")
                 .Rows)
            out += row[0].AsText() + ";";
        return out;
    }
};

TEST_P(TTxnManagerTest, ConfirmAndUnconfirmWriteTheStateWithTheSaveCountAndStamps)
{
    KW_SKIP_UNLESS_WORLD(world);
    LogIn("admin");
    const int flag = std::stoi(Text("SELECT CAST(FLAG AS INTEGER) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'"));
    const int bodyFlag = std::stoi(Text("SELECT CAST(FLAG AS INTEGER) FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240002'"));

    TAnswer done = Call("DoIt2", Request("DO", "20240002", "20240120"));
    ASSERT_TRUE(done.Done) << done.ErrorDescript;
    EXPECT_EQ(done.ErrorCode, "");
    EXPECT_EQ(done.ReturnSeq, "");
    // The confirm date of the request becomes the head's; the stamps are
    // the server's clock and the login.
    EXPECT_EQ(Head("20240002"), "Y|admin|20240120|" + std::to_string(flag + 1) + "|admin|20240315");
    EXPECT_EQ(Body("20240002"), "Y|" + std::to_string(bodyFlag + 1) + "|admin;");

    TAnswer undone = Call("DoIt2", Request("UNDO", "20240002"));
    ASSERT_TRUE(undone.Done) << undone.ErrorDescript;
    EXPECT_EQ(Head("20240002"), "N||20240120|" + std::to_string(flag + 2) + "|admin|20240315");
    EXPECT_EQ(Body("20240002"), "N|" + std::to_string(bodyFlag + 2) + "|admin;");
}

TEST_P(TTxnManagerTest, TheSaveCountStartsAgainAfter999)
{
    KW_SKIP_UNLESS_WORLD(world);
    LogIn("admin");
    Execute("UPDATE QMSTA SET FLAG = 999 WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    ASSERT_TRUE(Call("DoIt2", Request("DO", "20240002")).Done);
    EXPECT_EQ(Text("SELECT CAST(FLAG AS INTEGER) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'"), "0");
}

TEST_P(TTxnManagerTest, AConfirmFromAViewOlderThanTheLastSaveIsRefused)
{
    KW_SKIP_UNLESS_WORLD(world);
    LogIn("admin");
    const std::string seen = Text("SELECT CAST(FLAG AS INTEGER) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    // Another user saves the document after this view was read.
    Execute("UPDATE QMSTA SET TA011 = 7, FLAG = FLAG + 1 WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    const std::string before = Head("20240002") + Body("20240002");
    for (const char* member : {"DoCheck", "DoIt2"}) {
        SCOPED_TRACE(member);
        TAnswer a = Call(member, Request("DO", "20240002", Variant(), "admin", appserver::kDemoCompany, seen));
        EXPECT_FALSE(a.Done);
        EXPECT_EQ(a.ErrorCode, "CHANGED");
        EXPECT_EQ(a.Reason, "单据已被他人变更，请重新查询");
    }
    EXPECT_EQ(Head("20240002") + Body("20240002"), before);
    // Read again, the same user confirms what is stored now.
    TAnswer fresh = Call("DoIt2", Request("DO", "20240002"));
    EXPECT_TRUE(fresh.Done) << fresh.ErrorDescript;
    EXPECT_EQ(Head("20240002").substr(0, 7), "Y|admin");
}

TEST_P(TTxnManagerTest, EveryRefusalAnswersFalseWithItsReasonAndWritesNothing)
{
    KW_SKIP_UNLESS_WORLD(world);
    struct Case {
        const char* What;
        const char* User;
        const char* Member;
        std::string Action, Number;
        Variant Date;
        const char* Setup; // SQL run before the call, or nullptr
        const char* Code;
        const char* Reason;
        const char* RequestUser = "admin";
    };
    const Case cases[] = {
        {"query and print only", "viewer", "DoIt2", "DO", "20240002", Variant(), nullptr, "RIGHT", "您没有审核此单据的权限",
            "viewer"},
        {"no rights at all", "guest", "DoIt2", "UNDO", "20240001", Variant(), nullptr, "RIGHT", "您没有取消审核此单据的权限",
            "guest"},
        {"another's document under right 31 without the others' rights", "admin", "DoIt2", "DO", "20240002", Variant(),
            "UPDATE SVRPOWER SET POWER_DATA = 'x,N,Y,YYYYYYYYYYYY,YYYYYYY,NNNNNNN' WHERE USER_ID = 'admin';"
            "UPDATE QMSTA SET CREATOR = 'kim', USR_GROUP = 'G09' WHERE TA002 = '20240002'",
            "RIGHT", "您没有审核此单据的权限"},
        {"already confirmed", "admin", "DoIt2", "DO", "20240001", Variant(), nullptr, "STATE", "单据已审核"},
        {"not confirmed", "admin", "DoIt2", "UNDO", "20240002", Variant(), nullptr, "STATE", "单据尚未审核"},
        {"voided", "admin", "DoIt2", "DO", "20240002", Variant(), "UPDATE QMSTA SET TA014 = 'V' WHERE TA002 = '20240002'",
            "STATE", "单据已作废，不可审核"},
        {"in sign-off", "admin", "DoIt2", "DO", "20240002", Variant(), "UPDATE QMSTA SET TA021 = '1' WHERE TA002 = '20240002'",
            "SIGNOFF", "单据正在签核中，不可变更审核状态"},
        {"sent for sign-off, checked", "admin", "DoCheck", "UNDO", "20240001", Variant(),
            "UPDATE QMSTA SET TA021 = 'S' WHERE TA002 = '20240001'", "SIGNOFF", "单据正在签核中，不可变更审核状态"},
        {"only the second company has it", "admin", "DoIt2", "DO", "20240003", Variant(), nullptr, "NOTFOUND", "单据不存在"},
        {"no such date", "admin", "DoIt2", "DO", "20240002", Variant(AnsiString("20240230")), nullptr, "REQUEST",
            "审核日期不正确：20240230"},
        {"another user's name in the request", "viewer", "DoIt2", "DO", "20240002", Variant(), nullptr, "IDENTITY",
            "审核请求的用户或公司与登录者不符", "admin"},
        {"no action to perform", "admin", "DoIt2", "", "20240002", Variant(), nullptr, "REQUEST", "审核请求的动作不正确："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Setup)
            world.Db()->ExecuteScript(c.Setup);
        LogIn(c.User);
        const std::string before = Head("20240001") + Head("20240002") + Body("20240001") + Body("20240002");
        TAnswer a = Call(c.Member, Request(c.Action, c.Number, c.Date, c.RequestUser));
        EXPECT_FALSE(a.Done);
        EXPECT_EQ(a.ErrorCode, c.Code);
        EXPECT_EQ(a.Kind, "E");
        EXPECT_EQ(a.MessageCode, "000032");
        EXPECT_EQ(a.Reason, c.Reason);
        EXPECT_EQ(a.ErrorDescript, c.Reason);
        EXPECT_EQ(Head("20240001") + Head("20240002") + Body("20240001") + Body("20240002"), before);
        if (c.Setup)
            world.Db()->ExecuteScript(
                "UPDATE SVRPOWER SET POWER_DATA = 'x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY' WHERE USER_ID = 'admin';"
                "UPDATE QMSTA SET CREATOR = 'admin', USR_GROUP = 'G01', TA021 = 'N' WHERE COMPANY = 'DEMO';"
                "UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240002'");
    }
}

TEST_P(TTxnManagerTest, ACompanyConfirmsOnlyItsOwnDocument)
{
    KW_SKIP_UNLESS_WORLD(world);
    // Both companies have a document 3401-20240001; the first company's is
    // confirmed, the second's not.
    LogIn("admin2", appserver::kSecondDemoCompany);
    const std::string first = Head("20240001");
    TAnswer a = Call("DoIt2", Request("DO", "20240001", Variant(), "admin2", appserver::kSecondDemoCompany));
    ASSERT_TRUE(a.Done) << a.ErrorDescript;
    EXPECT_EQ(Head("20240001", appserver::kSecondDemoCompany).substr(0, 8), "Y|admin2");
    EXPECT_EQ(Body("20240001", appserver::kSecondDemoCompany).substr(0, 2), "Y|");
    EXPECT_EQ(Head("20240001"), first);
    // Un-confirming from the second company un-confirms its own document;
    // the first company's stays confirmed.
    ASSERT_TRUE(Call("DoIt2", Request("UNDO", "20240001", Variant(), "admin2", appserver::kSecondDemoCompany)).Done);
    EXPECT_EQ(Head("20240001"), first);
}

TEST_P(TTxnManagerTest, ACheckAnswersWithoutWriting)
{
    KW_SKIP_UNLESS_WORLD(world);
    LogIn("admin");
    const std::string before = Head("20240002") + Body("20240002");
    EXPECT_TRUE(Call("DoCheck", Request("DO", "20240002", "20240120")).Done);
    // A void sent for sign-off carries no action: the check is of a void.
    EXPECT_TRUE(Call("DoCheck", Request("", "20240002")).Done);
    // A send for sign-off asks the date for every action.
    const std::string confirmed = Head("20240001");
    EXPECT_TRUE(Call("DoCheck", Request("UNDO", "20240001", "20240120")).Done);
    EXPECT_EQ(Head("20240001"), confirmed);
    EXPECT_EQ(Head("20240002") + Body("20240002"), before);
    TAnswer refused = Call("DoCheck", Request("", "20240001"));
    EXPECT_FALSE(refused.Done);
    EXPECT_EQ(refused.Reason, "单据已审核，不可作废");
}

TEST_P(TTxnManagerTest, WithoutALentSessionTheCallFails)
{
    KW_SKIP_UNLESS_WORLD(world);
    LogIn("admin");
    appserver::SetLocalSessionToken("");
    TAnswer a = Call("DoIt2", Request("DO", "20240002"));
    EXPECT_FALSE(a.Done);
    EXPECT_EQ(a.ErrorCode, "SERVER");
    EXPECT_EQ(a.Kind, "E");
    EXPECT_FALSE(a.ErrorDescript.empty());
    EXPECT_EQ(Head("20240002").substr(0, 2), "N|");
}

INSTANTIATE_TEST_SUITE_P(All, TTxnManagerTest, ServerParams(), ServerParamName);

} // namespace
