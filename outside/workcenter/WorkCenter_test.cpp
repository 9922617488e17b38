/*
 * Exercises the work center late-bound, as programs use it, against a real application server both
 * in-process and through its daemon. The fixture supplies a manager logged in as admin; tests that
 * need another login create a second one beside it. Settings, registered programs and the local
 * session token belong to the process, so tests that change the first two put them back before
 * they end.
 */
#include "outside/workcenter/WorkCenterTesting_test.h"

#include "outside/appserver/Server.h"

namespace workcenter::testing {
namespace {

TEST_P(WorkCenterTest, AnswersTheVersionAndHandsOutEachServiceObjectOnce)
{
    EXPECT_EQ(WorkCenter.OlePropertyGet("DependencyVersion").AsInteger(), 8000);
    // The lower-case spelling also shows that members are found without regard to case.
    EXPECT_EQ(WorkCenter.OlePropertyGet("productid").AsInteger(), 3);
    for (const char* name : {"Com_Validator", "Com_Vovodi", "Com_Counter"}) {
        SCOPED_TRACE(name);
        Variant first = WorkCenter.OlePropertyGet(name);
        ASSERT_EQ(first.VarType(), varDispatch);
        // Compares the object pointers: a second read must give the same object, not an equal one.
        EXPECT_EQ(first.AsDispatch(), WorkCenter.OlePropertyGet(name).AsDispatch());
    }
    EXPECT_EQ(Utf8(WorkCenter.OlePropertyGet("UserID")), "admin");
    EXPECT_EQ(Utf8(WorkCenter.OlePropertyGet("Database")), "DEMO");
}

TEST_P(WorkCenterTest, LendsItsTokenToTheModulesServerObjects)
{
    // The fixture's login has already published its token for this process; the connections below
    // depend on it.
    ASSERT_FALSE(appserver::LocalSessionToken().empty());
    const Variant items = VarArrayOf({"KWAT27", "admin", "DEMO", "DEMO", "True", "False"});
    Variant local = CreateOleObject("BRENNIX.Class1");
    EXPECT_EQ(local.OleFunction("Connect", items).AsInteger(), 0);
    // The module's socket connection presents the same token in its hello.
    TSocketConnection* socket = New<TSocketConnection>(nullptr);
    socket->SetAddress("localhost");
    socket->SetPort(World.RunningDaemon().Port());
    socket->Open();
    EXPECT_EQ(socket->AppServer().OleFunction("Connect", items).AsInteger(), 0);
    socket->Free();
}

TEST_P(WorkCenterTest, StandAloneStartLogsInWithTheSettingsOnConnect)
{
    SetWorkCenterSettings(Settings("viewer"));
    Variant wc = CreateOleObject("VarnelWorkCenter.Manager");
    // Creation by ProgID does not log in, so a call before Connect must raise.
    EXPECT_THROW(wc.OleFunction("GetMessage", "E", "000001"), EOleException);
    wc.OleProcedure("Connect");
    // The second call finds the session logged in and does nothing.
    wc.OleProcedure("Connect");
    EXPECT_EQ(Utf8(wc.OlePropertyGet("UserID")), "viewer");
    EXPECT_EQ(Utf8(wc.OlePropertyGet("CompanyID")), "DEMO");
    // The settings outlive the test, and their OpenDatabase may capture this fixture's world by
    // reference, so they are cleared.
    SetWorkCenterSettings({});
}

TEST_P(WorkCenterTest, RefusesAWrongPasswordAndAnExpiredToken)
{
    TWorkCenterSettings s = Settings();
    s.Login.Password = "wrong";
    EXPECT_THROW(CreateWorkCenter(s), appserver::ELoginRefused);
    // The wrong password stays in the settings from here on, so the results below depend on the
    // token alone.
    s.Login.Token = "not-a-token";
    EXPECT_THROW(CreateWorkCenter(s), EOleException);
    s.Login.Token = World.TokenFor("viewer");
    auto viewer = CreateWorkCenter(s);
    // The settings still name admin, yet the login is viewer's: the token decides the identity.
    EXPECT_EQ(Utf8(viewer->UserID()), "viewer");
    EXPECT_EQ(Utf8(viewer->CompanyID()), "DEMO");
    EXPECT_EQ(viewer->Session().Remote(), TheWay() == Way::Daemon);
}

TEST_P(WorkCenterTest, ItsOwnLoginEndsWhenItCloses)
{
    auto viewer = CreateWorkCenter(Settings("viewer"));
    const std::string token = appserver::LocalSessionToken();
    ASSERT_FALSE(token.empty());
    auto lent = World.Reach(TheWay(), token);
    EXPECT_EQ(lent.Server.OleFunction("Connect", VarArrayOf({"KWAT27", "viewer", "DEMO", "DEMO", "True", "False"})).AsInteger(), 0);
    // This is the only owner, so the reset destroys the work center and its session.
    viewer.reset();
    // The programs it lent the token to are logged off with it.
    EXPECT_THROW(lent.Server.OleFunction("GetRecCount"), EOleException);
    EXPECT_FALSE(World.Reach(TheWay(), "").Server.OleFunction("LoginToken", token.c_str()).AsBoolean());
    // No token is left in the process, although the fixture's admin work center is still open.
    EXPECT_EQ(appserver::LocalSessionToken(), "");
    // A work center lent a token leaves it to its lender.
    TWorkCenterSettings s = Settings();
    s.Login.Token = World.TokenFor("admin");
    CreateWorkCenter(s).reset();
    EXPECT_TRUE(World.Reach(TheWay(), "").Server.OleFunction("LoginToken", s.Login.Token.c_str()).AsBoolean());
}

TEST(TWorkCenterManager, NeedsADatabaseInProcessAndADaemonElsewhere)
{
    TWorkCenterSettings s;
    s.Login = {"admin", "x", "", "DEMO", "DEMO"};
    // The default address is the in-process one, and without OpenDatabase the constructor raises
    // before any login is tried.
    EXPECT_THROW(CreateWorkCenter(s), EOleException);
    // Nobody listens on the loopback port 1.
    s.Address = "localhost";
    s.Port = 1;
    EXPECT_THROW(CreateWorkCenter(s), ESocketError);
}

TEST_P(WorkCenterTest, GetMessageAnswersTheServersTextsAndTheErrorTextForT)
{
    EXPECT_EQ(Utf8(WorkCenter.OleFunction("GetMessage", "E", "000003")), "%s：不可空白");
    // Kind T gives the same text as kind E for this code.
    EXPECT_EQ(Utf8(WorkCenter.OleFunction("GetMessage", "T", "000003")), "%s：不可空白");
    EXPECT_EQ(Utf8(WorkCenter.OleFunction("GetMessage", "E", "999999")), "");
}

TEST_P(WorkCenterTest, GetMessageAnswersWithTheServerGone)
{
    if (TheWay() != Way::Daemon)
        GTEST_SKIP() << "a server in this process does not go";
    // A code no message has is asked of the server, and its answer kept.
    EXPECT_EQ(Utf8(WorkCenter.OleFunction("GetMessage", "E", "999999")), "");
    // Only 999999 has been asked by now, so the other texts below must come from something other
    // than a request to the running server.
    World.RunningDaemon().Stop();
    struct Case {
        const char* Kind;
        const char* Code;
        const char* Text; // UTF-8
    } cases[] = {
        {"D", "000002", "修改的资料尚未保存，是否保存？"},
        {"D", "000001", "新增的单据尚未保存，是否保存？"},
        {"T", "000003", "%s：不可空白"},
        {"e", " 000003 ", "%s：不可空白"},
        {"E", "999999", ""},
    };
    // The row with "e" and " 000003 " shows that case and surrounding blanks do not matter in kind
    // and code.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + c.Code);
        EXPECT_EQ(Utf8(WorkCenter.OleFunction("GetMessage", c.Kind, c.Code)), c.Text);
    }
    // One never asked needs the server.
    EXPECT_THROW(WorkCenter.OleFunction("GetMessage", "E", "999998"), Exception);
}

TEST_P(WorkCenterTest, ExecWorkLaunchesRegisteredProgramsForTheLoginOnly)
{
    std::string seen;
    // Registered in lower case and launched below as KWAT25. The function holds a reference to the
    // local variable seen, so it must be unregistered before the test returns.
    RegisterWorkProgram("kwat25", [&](const TWorkLaunch& launch, Variant& result) {
        seen = launch.ProgramID.str() + " " + VarToStr(launch.Param).str() + " " + std::to_string(launch.Flag);
        result = "closed";
        return 0;
    });
    RegisterWorkProgram("KWAR63", [](const TWorkLaunch&, Variant&) -> int { throw Exception("no printer"); });
    auto exec = [&](const Variant& target, Variant& result) {
        // The arguments are passed by address, so each needs a named variable that lives through
        // the call.
        Variant t = target, param = "TA001='A1'", mode = VarArrayOf({10, 8, Variant()}), flag = 2;
        return WorkCenter.OleFunctionRef("ExecWork", {&t, &param, &mode, &flag, &result}).AsInteger();
    };
    Variant result;
    EXPECT_EQ(exec(VarArrayOf({"admin", "DEMO", "KWAT25", 0}), result), 0);
    // The program sees its id in upper case, the parameter unchanged and the flag 2 as an integer.
    EXPECT_EQ(seen, "KWAT25 TA001='A1' 2");
    EXPECT_EQ(VarToStr(result).str(), "closed");
    // The exception raised by the program arrives as a code, not as an exception.
    EXPECT_EQ(exec(VarArrayOf({"admin", "DEMO", "KWAR63", 0}), result), lfUnexpected);
    EXPECT_EQ(exec(VarArrayOf({"admin", "DEMO", "PLNX83", 0}), result), lfNoProgram);
    // KWAT25 is registered, so the refusal comes from the user alone: viewer is not the login's
    // admin.
    EXPECT_EQ(exec(VarArrayOf({"viewer", "DEMO", "KWAT25", 0}), result), lfNoRights);
    // One element is fewer than the three required, which raises instead of answering a failure
    // code.
    EXPECT_THROW(exec(VarArrayOf({"admin"}), result), EOleException);
    UnregisterWorkProgram("KWAT25");
    UnregisterWorkProgram("KWAR63");
    WorkCenter.OleProcedure("CallHelp", VarArrayOf({"KWA", "T27"}));
}

// The suites of every file on the fixture, both ways and on both back ends.
INSTANTIATE_TEST_SUITE_P(BothWays, WorkCenterTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
} // namespace workcenter::testing
