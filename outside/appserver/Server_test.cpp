// The server's members against a real demo database on SQLite and on
// PostgreSQL, reached both ways: as the local object and through the daemon
// on loopback.

#include "outside/appserver/ServerTesting_test.h"

#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace appserver;
using namespace appserver::testing;

// The server reads these six items by position, and Connect refuses a shorter array as malformed.
// The identity tests vary the user and the company, at positions 1 and 2. The program at position
// 0 stays KWAT27, so a test of another program has to build its own array.
Variant ConnectItems(const char* user, const char* company = kDemoCompany)
{
    return VarArrayOf({"KWAT27", user, company, "DEMO", "True", "False"});
}

// VarToStr yields the text in code page 936. Turning it into UTF-8 lets the tests compare it with
// the literals in this source, Chinese ones included. Numeric elements go through their text form
// too, which is why the sampling test can expect "80" and not 80.
std::string Text(const Variant& v) { return AnsiToUtf8(VarToStr(v), 936); }

// The test parameter carries both choices: Backend() takes the database from it and WayOf() the
// local object or the daemon. googletest builds a new fixture object for each test and parameter,
// so neither the world object nor the client is handed from one test to the next.
class ServerMembers : public ::testing::TestWithParam<ServerParam> {
protected:
    // The check stands in SetUp because a skip raised there keeps googletest from entering the
    // test body, which could do nothing without its database.
    void SetUp() override { KW_SKIP_UNLESS_WORLD(world); }
    // A session of the user, connected to the inspection program.
    Variant Connected(const std::string& user = "admin")
    {
        // The new client replaces the one held in m_client, so a second call in one test moves the
        // session that Counter speaks to. A test with two users must finish its Counter calls for
        // the first before it connects the second.
        m_client = world.Reach(WayOf(GetParam()), world.TokenFor(user));
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so cannot
        // stand in a function that returns a Variant.
        EXPECT_EQ(m_client.Server.OleFunction("Connect", ConnectItems(user.c_str())).AsInteger(), 0);
        return m_client.Server;
    }
    // Calls a named server function through GETCOUNTER in the session that Connected opened last.
    // A test therefore has to call Connected first, even when it has no use for the Variant that
    // comes back.
    Variant Counter(const char* name, const Variant& params)
    {
        // The arguments go by address, so they need named variables that outlive the call. The
        // third one carries the company and "DEMO" alike for each function, which leaves the tests
        // to give just the name and its parameters.
        Variant n(name), p(params), extra(VarArrayOf({kDemoCompany, "DEMO"}));
        return m_client.Server.OleFunctionRef("GETCOUNTER", {&n, &p, &extra});
    }

    // Members are destroyed in reverse order of declaration, so m_client is released while the
    // world it was reached through still exists. Swapping the two lines would turn that round.
    ServerWorld world{Backend(GetParam())};
    ServerWorld::Client m_client;
};

// Connect reports a refusal as an answer code and does not raise, so each way of getting the
// identity wrong can be told apart by its number.
TEST_P(ServerMembers, ConnectAnswersZeroOnlyForTheLoggedInUsersOwnIdentity)
{
    // Each row changes one thing against the accepted last row: the token, the user, the company,
    // the number of items or the program. The tokens are made while the table is built, before the
    // first client is reached.
    struct Case {
        const char* what;
        std::string token;
        Variant items;
        int answer;
    } cases[] = {
        {"no login", "", ConnectItems("admin"), crNotLoggedIn},
        {"an unknown token", "0123456789abcdef", ConnectItems("admin"), crNotLoggedIn},
        {"another user's id", world.TokenFor("viewer"), ConnectItems("admin"), crOtherIdentity},
        {"another company", world.TokenFor("admin"), ConnectItems("admin", "OTHER"), crOtherIdentity},
        {"not the six items", world.TokenFor("admin"), VarArrayOf({"KWAT27", "admin"}), crMalformed},
        {"an unknown program", world.TokenFor("admin"), VarArrayOf({"NOSUCH", "admin", kDemoCompany, "", "True", "False"}),
            crUnknownProgram},
        {"its own identity", world.TokenFor("admin"), ConnectItems("admin"), crAccepted},
    };
    // A client of its own for each row, so that neither a login nor a refusal from an earlier row
    // can influence the next answer.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = world.Reach(WayOf(GetParam()), c.token);
        EXPECT_EQ(client.Server.OleFunction("Connect", c.items).AsInteger(), c.answer);
        // A refused Connect must leave the session as unconnected as before. The code alone would
        // not show that, so a member that needs a connection is called and has to raise.
        if (c.answer != crAccepted) {
            EXPECT_NE(Failure([&] { client.Server.OleFunction("SvrData"); }).find("Not connected"), std::string::npos);
        }
    }
}

TEST_P(ServerMembers, EveryMemberButTheLoginsRaisesBeforeConnect)
{
    auto client = world.Reach(WayOf(GetParam()), world.TokenFor("admin"));
    // A query of this shape is answered for a connected session, so the failure expected below
    // comes from the missing Connect and not from the parameters.
    Variant n("SimpleSql"), p(VarArrayOf({"SELECT MB002 FROM ADMMB", "MB002"})), extra;
    const std::function<void()> calls[] = {
        [&] { client.Server.OleFunction("SvrData"); },
        [&] { client.Server.OleFunction("WhatIs", "TODAY"); },
        [&] { client.Server.OleFunction("GetRecCount"); },
        [&] { client.Server.OleFunction("GetFormat", kDemoCompany, "KWAT27"); },
        [&] { client.Server.OleFunction("SetTopRow", 100); },
        [&] { client.Server.OleFunction("LoadTable", VarArrayOf({"admin", "KWAT27"})); },
        [&] { client.Server.OleFunctionRef("GETCOUNTER", {&n, &p, &extra}); },
        [&] { client.Server.OleFunction("GetSysInfo", kDemoCompany); },
        [&] { client.Server.OleFunction("AS_GetProviderNames"); },
    };
    // The session does hold a valid token here. Looking for "Not connected" in the text, and not
    // just for some failure, shows that a login does not replace Connect.
    for (const auto& call : calls)
        EXPECT_NE(Failure(call).find("Not connected"), std::string::npos);
}

TEST_P(ServerMembers, LoginChecksThePasswordAndAnswersAToken)
{
    auto client = world.Reach(WayOf(GetParam()), "");
    // A wrong password and, below, a wrong company with the right password are looked for under
    // the same words, so the caller is not told which of the two was at fault.
    EXPECT_NE(Failure([&] { client.Server.OleFunction("Login", "admin", "wrong", kDemoCompany); }).find("Login refused"),
        std::string::npos);
    EXPECT_NE(Failure([&] { client.Server.OleFunction("Login", "admin", DemoPassword("admin"), "OTHER"); }).find("Login refused"),
        std::string::npos);
    std::string token = Text(client.Server.OleFunction("Login", "admin", DemoPassword("admin"), kDemoCompany));
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(client.Server.OleFunction("Connect", ConnectItems("admin")).AsInteger(), 0);
    // The token serves another session of the same user.
    auto second = world.Reach(WayOf(GetParam()), "");
    // The second client was reached with an empty token, so its login rests on LoginToken alone.
    // LoginToken answers a Boolean: a token that has ended gives False and no exception, as the
    // logout test shows.
    EXPECT_TRUE(second.Server.OleFunction("LoginToken", token.c_str()).AsBoolean());
    EXPECT_EQ(second.Server.OleFunction("Connect", ConnectItems("admin")).AsInteger(), 0);
}

TEST_P(ServerMembers, LogoutEndsTheTokenForEverySessionThatPresentsIt)
{
    auto client = world.Reach(WayOf(GetParam()), "");
    std::string token = Text(client.Server.OleFunction("Login", "admin", DemoPassword("admin"), kDemoCompany));
    // The second session has to be connected before the logout, because the test is about a
    // session that is already at work when its token ends.
    auto second = world.Reach(WayOf(GetParam()), token);
    EXPECT_EQ(second.Server.OleFunction("Connect", ConnectItems("admin")).AsInteger(), 0);
    client.Server.OleFunction("Logout");
    EXPECT_EQ(client.Server.OleFunction("Connect", ConnectItems("admin")).AsInteger(), crNotLoggedIn);
    // This session passed Connect and did nothing wrong since, yet its next call raises. The token
    // must therefore be looked at again on later calls and not just when the session connects.
    EXPECT_NE(Failure([&] { second.Server.OleFunction("SvrData"); }).find("session has ended"), std::string::npos);
    EXPECT_FALSE(world.Reach(WayOf(GetParam()), "").Server.OleFunction("LoginToken", token.c_str()).AsBoolean());
    // Without a login there is nothing to end.
    EXPECT_EQ(Failure([&] { client.Server.OleFunction("Logout"); }), "");
}

TEST_P(ServerMembers, TokensExpire)
{
    // The token has to be issued before the clock moves. Taken afterwards it would be dated by the
    // new time and would still be valid.
    std::string token = world.TokenFor("admin");
    // The other tests see 20240315 as the server's day, so this sets the clock to the following
    // day. The token was good when it was issued, and Connect now treats its holder as not logged
    // in.
    SetClock([] { return EncodeDateTime(2024, 3, 16, 9, 30, 0, 0); });
    auto client = world.Reach(WayOf(GetParam()), token);
    EXPECT_EQ(client.Server.OleFunction("Connect", ConnectItems("admin")).AsInteger(), crNotLoggedIn);
}

TEST_P(ServerMembers, SvrDataComesFromTheSessionsUserAndProgram)
{
    // The list is not owned by anything and is freed by hand on the last line. The checks in
    // between are EXPECTs, which carry on after a failure. An ASSERT would return early and skip
    // the Free.
    TStringList* lines = New<TStringList>();
    lines->SetText(Connected("admin").OleFunction("SvrData").AsString());
    EXPECT_EQ(lines->Values("USER_GROUP"), "G01");
    EXPECT_EQ(lines->Values("POWER_DATA"), "x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY");
    EXPECT_EQ(lines->Values("GROUP_LIST"), "'G01'");
    EXPECT_EQ(lines->Values("MAX_RECORD"), "20");
    EXPECT_EQ(lines->Values("D11_KEY"), "TB001,TB002,TB003,TBC01,TB014,TB004");
    // SetText replaces the earlier lines, so no value of the admin's can pass for one of the
    // guest's.
    lines->SetText(Connected("guest").OleFunction("SvrData").AsString());
    // Values gives "" for a missing name as well as for an empty value, so this check alone would
    // also pass on an empty answer. The M11_TABLE check after it shows that the guest did receive
    // data.
    EXPECT_EQ(lines->Values("POWER_DATA"), "");
    EXPECT_EQ(lines->Values("M11_TABLE"), "QMSTA");
    lines->Free();
}

TEST_P(ServerMembers, WhatIsAnswersTheDialectTheServerDateAndTheLastNumber)
{
    Variant s = Connected();
    // The expected number is the same for both databases: the client is told one dialect whichever
    // of them runs underneath.
    EXPECT_EQ(s.OleFunction("WhatIs", "SQLTYPE").AsInteger(), 0);
    // The name is spelled "Whatis" here and "WhatIs" elsewhere, and both have to reach the same
    // member, as automation names do not depend on case.
    EXPECT_EQ(Text(s.OleFunction("Whatis", "TODAY")), "20240315");
    EXPECT_EQ(Text(s.OleFunction("WhatIs", "SEQNO")), "");
    EXPECT_NE(Failure([&] { s.OleFunction("WhatIs", "NOSUCH"); }).find("unknown item"), std::string::npos);
}

TEST_P(ServerMembers, TheSmallMembersAnswerWhatTheirCallersRead)
{
    Variant s = Connected();
    // The count is there without a packet having been fetched first. The two are the demo
    // company's documents 20240001 and 20240002.
    EXPECT_EQ(s.OleFunction("GetRecCount").AsInteger(), 2);
    // No record is restricted: as many allowed rows as were asked about.
    Variant limited = s.OleFunction("GetBaseLimitedRecs", "D11_", "QMSTB.TB001='3401'", 3);
    ASSERT_TRUE(VarIsArray(limited));
    EXPECT_EQ(limited[0].AsInteger(), 3);
    EXPECT_EQ(s.OleFunction("GetFormat", kDemoCompany, "KWAT27").AsWideString(), WideString());
    EXPECT_NE(Failure([&] { s.OleFunction("GetFormat", "OTHER", "KWAT27"); }), "");
    s.OleProcedure("SetTopRow", 100);
    // A text that is no number has to be borne without an error: an exception leaving this call
    // would fail the test, so the plain call is the check.
    s.OleProcedure("SetTopRow", "abc");
    s.OleProcedure("SetIsSeq", false);
    EXPECT_NE(Failure([&] { s.OleFunction("AS_GetRecords", "pvdNoSuch", 20, 0, 0, WideString(), Variant(), Variant()); })
                  .find("Provider not found"),
        std::string::npos);
}

TEST_P(ServerMembers, ProvidersDeliverTheSessionsPacketsWithTheTopRowLimit)
{
    Variant s = Connected();
    auto fetch = [&](int count) {
        // AS_GetRecords takes its seven arguments by reference and writes the number of records
        // delivered into recsOut. The lambda returns that number, and the packet itself is checked
        // just for being an array.
        Variant name("pvdMain"), n(count), recsOut(0), options(0), command{WideString()}, params, owner;
        Variant packet = s.OleFunctionRef("AS_GetRecords", {&name, &n, &recsOut, &options, &command, &params, &owner});
        EXPECT_TRUE(packet.IsArray());
        return recsOut.AsInteger();
    };
    EXPECT_EQ(fetch(20), 2);
    // The request sets a condition that stays with the session. The fetch and the record count
    // after it both see it, although neither of them passes it again.
    s.OleFunction("AS_DataRequest", "pvdMain", VarArrayOf({WideString(u"QMSTA.TA002 = '20240002'"), WideString()}));
    EXPECT_EQ(fetch(20), 1);
    EXPECT_EQ(s.OleFunction("GetRecCount").AsInteger(), 1);
    // Two empty texts take the condition away again. Without this the fetch below would give 1
    // because of the old condition, and the row limit would not be tested.
    s.OleFunction("AS_DataRequest", "pvdMain", VarArrayOf({WideString(), WideString()}));
    // The fetch below still asks for 20 and two documents match, so the 1 it gets comes from this
    // limit. GetRecCount follows the limit as well.
    s.OleProcedure("SetTopRow", 1);
    EXPECT_EQ(fetch(20), 1);
    EXPECT_EQ(s.OleFunction("GetRecCount").AsInteger(), 1);
    EXPECT_NE(Failure([&] { s.OleFunction("AS_DataRequest", "pvdMain", VarArrayOf({WideString(u"1=1; DROP TABLE QMSTA"), WideString()})); }),
        "");
}

TEST_P(ServerMembers, QuerySchemesAreKeptPerUserAndProgram)
{
    Variant s = Connected();
    // The order is name, user, date, program, content, page and replace flag. In the content, \x07
    // ends at the T that follows, as T is no hex digit. A text starting with a digit or A to F
    // would be drawn into the escape and needs a split literal.
    auto scheme = [](const char* name, const char* content, bool replace) {
        return VarArrayOf({GB(name), "admin", "20000101", "KWAT27", content, 1, replace});
    };
    s.OleProcedure("LoadTable", VarArrayOf({"admin", "KWAT27"}));
    // These members answer "" for success and a message for the user otherwise. The second insert
    // of the same name is turned down because its replace flag is false, and the third overwrites
    // the content because it is true.
    EXPECT_EQ(Text(s.OleFunction("InsertConTable", scheme("本月", "500\x07TA001='3401'", false))), "");
    EXPECT_EQ(Text(s.OleFunction("InsertConTable", scheme("本月", "other", false))), "此方案名已存在!");
    EXPECT_EQ(Text(s.OleFunction("InsertConTable", scheme("本月", "500\x07TA001='3402'", true))), "");
    EXPECT_EQ(Text(s.OleFunction("ChangeConName", VarArrayOf({GB("本月"), "admin", "KWAT27"}),
                  VarArrayOf({GB("上月"), "admin", "KWAT27"}))),
        "");
    // The viewer's name is given in the admin's session. The scheme has to survive this, which the
    // single row read from the database below confirms.
    EXPECT_NE(Text(s.OleFunction("DeleteConTable", VarArrayOf({GB("上月"), "viewer", "KWAT27"}))), "");
    auto db = world.Open();
    SqlResult r = db->Query("SELECT NCONDITION, CREATOR, CREATE_DATE, ActivePage, VCONDITION FROM DOCUS");
    // ASSERT, because the next lines index the first row. One row also shows that replacing and
    // renaming changed the scheme in place and left no copy under the old name.
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0][0].AsText(), "上月");
    EXPECT_EQ(r.Rows[0][2].AsText(), "20240315"); // the server's day, not the client's
    EXPECT_EQ(r.Rows[0][4].AsText(), "500\x07TA001='3402'");
    EXPECT_EQ(Text(s.OleFunction("DeleteConTable", VarArrayOf({GB("上月"), "admin", "KWAT27"}))), "");
    EXPECT_EQ(Text(s.OleFunction("DeleteConTable", VarArrayOf({GB("上月"), "admin", "KWAT27"}))), "方案不存在!");
    EXPECT_NE(Failure([&] { s.OleProcedure("LoadTable", VarArrayOf({"viewer", "KWAT27"})); }), "");
}

TEST_P(ServerMembers, NamedFunctionsAnswerInTheirCallersShapes)
{
    Connected();
    // The function name is written "SimpleSQL" here and "SimpleSql" below, and both are found. The
    // second parameter names the columns, which fixes their order within each answered row.
    Variant rows = Counter("SimpleSQL", VarArrayOf({"SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='KWAT27'",
                                           "MB002,MB011,MB012,MB013", "DEMO", "N"}));
    EXPECT_EQ(Text(rows[0][0]), "进货检验");
    EXPECT_EQ(Text(rows[0][1]), "Incoming Inspection");
    EXPECT_TRUE(Counter("SimpleSql", VarArrayOf({"SELECT MB002 FROM ADMMB WHERE MB001='NONE'", "MB002"})).IsEmpty());
    // Three different reasons for a refusal: a statement that is no SELECT, a second statement
    // after a valid one, and a table the function does not open to its callers.
    for (const char* refused : {"DELETE FROM QMSTA", "SELECT MB002 FROM ADMMB; DELETE FROM QMSTA", "SELECT MA005 FROM QVZMA"}) {
        SCOPED_TRACE(refused);
        EXPECT_NE(Failure([&] { Counter("SimpleSql", VarArrayOf({refused, "MB002"})); }).find("SimpleSql refused"), std::string::npos);
    }
    // Read directly from the database, so the check does not depend on the server's own word that
    // neither DELETE ran.
    EXPECT_EQ(world.Open()->Query("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = 'DEMO'").Rows[0][0].AsInt(), 2);
    // The third parameter is a list of further amounts in one text. The exact sum is 1000 - 10.5 -
    // 0.0004 - 2 + 0 = 987.4996, and 987.5 is expected, so the result is rounded and the 0.0004
    // vanishes.
    EXPECT_DOUBLE_EQ(Counter("QtyAdd", VarArrayOf({"P1001", 1000, -10.5, "-0.0004,-2,0"})).AsDouble(), 987.5);
    // A box of P1001 holds 100 pieces: 3 boxes give 300, and 250 pieces give 2.5 boxes on the way
    // back, with the fraction kept. P2001 has no conversion, which does not matter while both
    // units are the same but raises once they differ.
    EXPECT_DOUBLE_EQ(Counter("UnitConvert", VarArrayOf({"P1001", 3, "BOX", "PCS"}))[0].AsDouble(), 300);
    EXPECT_DOUBLE_EQ(Counter("UnitConvert", VarArrayOf({"P1001", 250, "PCS", "BOX"}))[0].AsDouble(), 2.5);
    EXPECT_DOUBLE_EQ(Counter("UnitConvert", VarArrayOf({"P2001", 7, "PCS", "PCS"}))[0].AsDouble(), 7);
    EXPECT_NE(Failure([&] { Counter("UnitConvert", VarArrayOf({"P2001", 7, "PCS", "BOX"})); }).find("No conversion"),
        std::string::npos);
    // Three days on from 28 February 2024 are 29 February, 1 March and 2 March, so the leap day
    // counts.
    EXPECT_EQ(Text(Counter("Calendar", VarArrayOf({"1", "20240228", 3}))), "20240302");
    Variant sys = Counter("GetSysInfo", VarArrayOf({kDemoCompany}));
    EXPECT_EQ(VarArrayHighBound(sys, 1), 1);
    EXPECT_EQ(Text(Counter("GetMessage", VarArrayOf({"T", "000001", "", VarArrayOf({GB("品号")})}))), "品号：代码不存在");
    EXPECT_NE(Failure([&] { Counter("NoSuchFunction", VarArrayOf({})); }).find("Unknown server function"), std::string::npos);
    // A user-defined field's value from its code's formula; a code without
    // one has no value, a formula that cannot be computed is refused.
    Variant udf = Counter("QueryUDFData", VarArrayOf({"SAMPLE-GOOD", "", "DEMO", "N", VarArrayOf({"125", "3"})}));
    // The operands arrive as texts, "125" and "3", and are computed with as numbers to give 122.
    // That is why "x" in the same place is refused further down.
    EXPECT_EQ(Text(udf[0][0]), "122");
    EXPECT_EQ(Text(Counter("QueryUDFData", VarArrayOf({"QC-MARK", "", "DEMO", "N", VarArrayOf({"E001"})}))[0][0]), "QC-E001");
    EXPECT_TRUE(Counter("QueryUDFData", VarArrayOf({"NO-SUCH-CODE", "", "DEMO", "N", VarArrayOf({""})})).IsEmpty());
    EXPECT_NE(Failure([&] { Counter("QueryUDFData", VarArrayOf({"SAMPLE-GOOD", "", "DEMO", "N", VarArrayOf({"x", "1"})})); })
                  .find("not a number"),
        std::string::npos);
    EXPECT_NE(Failure([&] { Counter("SimpleSql", VarArrayOf({"SELECT EXPRESSION FROM SVRUDFFORMULA", "EXPRESSION"})); }), "");
}

TEST_P(ServerMembers, InspectItemGivesTheSamplingPlansOfTheDemoItems)
{
    Connected();
    // 1000 screws at general level II: code letter J, n 80; MA at AQL 1.0
    // accepts 2; the fixed sample of the length check is 5.
    Variant rows = Counter("InspectItem", VarArrayOf({"P1001", 1000, "1", "****"}));
    ASSERT_TRUE(rows.IsArray());
    std::map<std::string, std::vector<std::string>> byCode;
    for (int i = 0; i <= VarArrayHighBound(rows, 1); ++i) {
        // Each row has thirteen elements, 0 to 12. ASSERT leaves the test before a shorter row
        // could be indexed.
        ASSERT_EQ(VarArrayHighBound(rows[i], 1), 12);
        byCode[Text(rows[i][0])] = {Text(rows[i][1]), Text(rows[i][2]), Text(rows[i][3]), Text(rows[i][4])};
    }
    // The four texts are sample size, defect class, acceptance number and rejection number. The
    // rejection number is one above the acceptance number in both plans: 2 and 3 for 80 pieces, 0
    // and 1 for the fixed 5.
    EXPECT_EQ(byCode["Q001"], (std::vector<std::string>{"80", "MA", "2", "3"}));
    EXPECT_EQ(byCode["Q002"], (std::vector<std::string>{"5", "MA", "0", "1"}));
    EXPECT_EQ(byCode["Q003"][0], "80");
    EXPECT_TRUE(Counter("InspectItem", VarArrayOf({"P1001", 1000, "0", "****"})).IsEmpty());
}

TEST_P(ServerMembers, UserSettingsAreTheCallersOwnAndMergeAllProgramsWithTheProgram)
{
    Connected();
    const char* all = kAllPrograms;
    // Two settings are stored for all programs and one of them again for KWAT27. Reading for
    // KWAT27 gives IsKeepOnAdd as True, since the program's own value wins over the False, while
    // IsFocusPageOne comes through from the common settings.
    Counter("SetUserDefine", VarArrayOf({kDemoCompany, "admin", all, "InputSettings001/IsFocusPageOne", "True"}));
    Counter("SetUserDefine", VarArrayOf({kDemoCompany, "admin", all, "InputSettings001/IsKeepOnAdd", "False"}));
    Counter("SetUserDefine", VarArrayOf({kDemoCompany, "admin", "KWAT27", "InputSettings001/IsKeepOnAdd", "True"}));
    EXPECT_EQ(Text(Counter("GetUserDefine", VarArrayOf({kDemoCompany, "admin", "KWAT27", "InputSettings001"}))),
        "<InputSettings001><IsFocusPageOne>True</IsFocusPageOne><IsKeepOnAdd>True</IsKeepOnAdd></InputSettings001>");
    // With "." as the path the value is a whole element with its content, not the text of one key.
    // It is then read back under the element's own name.
    Counter("SetUserDefine", VarArrayOf({kDemoCompany, "admin", "KWAT27", ".", "<NumberFieldsSetting><TA007>3</TA007></NumberFieldsSetting>"}));
    EXPECT_EQ(Text(Counter("GetUserDefine", VarArrayOf({kDemoCompany, "admin", "KWAT27", "NumberFieldsSetting"}))),
        "<NumberFieldsSetting><TA007>3</TA007></NumberFieldsSetting>");
    EXPECT_TRUE(Counter("GetUserDefine", VarArrayOf({kDemoCompany, "admin", "KWAT27", "InputSettings004"})).IsEmpty());
    // Names become element names: markup, blanks and the like are refused.
    for (const char* path : {"Input Settings/Key", "Input/<b>", "x/a\"b", "x/1st", "<a>/k", "x/a:b"}) {
        SCOPED_TRACE(path);
        EXPECT_NE(Failure([&] { Counter("SetUserDefine", VarArrayOf({kDemoCompany, "admin", "KWAT27", path, "v"})); })
                      .find("no name a setting can have"),
            std::string::npos);
    }
    EXPECT_NE(Failure([&] { Counter("GetUserDefine", VarArrayOf({kDemoCompany, "admin", "KWAT27", "a><b"})); }), "");
    // The counterpart to the refused names: Chinese letters, an underscore, digits and a dot are
    // accepted as long as the name does not begin with a digit, as "1st" did. An exception here
    // would fail the test.
    Counter("SetUserDefine", VarArrayOf({kDemoCompany, "admin", "KWAT27", GB("界面/列宽_1.2"), "5"}));
    EXPECT_NE(Failure([&] { Counter("GetUserDefine", VarArrayOf({kDemoCompany, "viewer", "KWAT27", "InputSettings001"})); })
                  .find("another user"),
        std::string::npos);
}

TEST_P(ServerMembers, SignOffJobsAndAttachmentDeletesStayWithinTheCallersCompany)
{
    Connected();
    auto db = world.Open();
    // This row turns sign-off on for document type 3401 in KWAT27. Type 3402 gets none, which is
    // what separates the answers below.
    db->Execute("INSERT INTO ADMMQ (MQ001, MQ002, MQ003) VALUES ('KWAT27', '3401', 'Y')");
    db->Execute("INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo) VALUES ('KWAT27', 'DEMO', 'A||B', 1)");
    auto job = [](const char* keys) { return SignOffJob({.Keys = keys, .Action = "1"}); };
    // The answers are codes: 0 when the job is queued, 1 when the same document is sent again, and
    // 2 for a type without sign-off.
    EXPECT_EQ(Counter("INSERTMLJOB", job("3401||20240001||0001||0001||0001")).AsInteger(), 0);
    EXPECT_EQ(Counter("INSERTMLJOB", job("3401||20240001||0001||0001||0001")).AsInteger(), 1);
    EXPECT_EQ(Counter("INSERTMLJOB", job("3402||20240001")).AsInteger(), 2);
    EXPECT_NE(Failure([&] { Counter("TransactionSQL", VarArrayOf({VarArrayOf({"DELETE FROM QMSTA WHERE TA001 = '3401'"}), ""})); }), "");
    EXPECT_NE(Failure([&] {
        Counter("TransactionSQL",
            VarArrayOf({VarArrayOf({"DELETE FROM ATTACH WHERE Parent='KWAT27' AND CompanyID='OTHER' AND KeyValues='A||B'"}), ""}));
    }),
        "");
    // The same kind of DELETE as the refused one, but for the session's company. The $$ in front
    // of the table name is accepted too. The count below shows that the row is gone, so the
    // statement was really carried out.
    Counter("TransactionSQL",
        VarArrayOf({VarArrayOf({"DELETE FROM $$ATTACH WHERE Parent='KWAT27' AND CompanyID='DEMO' AND KeyValues='A||B'"}), ""}));
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM ATTACH").Rows[0][0].AsInt(), 0);
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = 'DEMO'").Rows[0][0].AsInt(), 2);
}

TEST_P(ServerMembers, TheWorkCenterMembersNeedALoginButNoConnect)
{
    auto anonymous = world.Reach(WayOf(GetParam()), "");
    EXPECT_NE(Failure([&] { anonymous.Server.OleFunction("WhoAmI"); }).find("Not logged in"), std::string::npos);
    EXPECT_NE(Failure([&] { anonymous.Server.OleFunction("WorkCenterCall", "GetMessage", VarArrayOf({"E", "000003"})); })
                  .find("Not logged in"),
        std::string::npos);

    auto client = world.Reach(WayOf(GetParam()), world.TokenFor("admin"));
    Variant s = client.Server;
    Variant who = s.OleFunction("WhoAmI");
    EXPECT_EQ(Text(who[0]), "admin");
    EXPECT_EQ(Text(who[1]), kDemoCompany);
    // No texts for the message are passed, so its %s comes back unfilled and is left for the
    // caller to replace.
    EXPECT_EQ(Text(s.OleFunction("WorkCenterCall", "GetMessage", VarArrayOf({"T", "000003"}))), "%s：不可空白");
    EXPECT_EQ(VarArrayDimCount(s.OleFunction("WorkCenterCall", "GetSysInfo", VarArrayOf({kDemoCompany}))), 2);
    EXPECT_NE(Failure([&] { s.OleFunction("WorkCenterCall", "GetSysInfo", VarArrayOf({"OTHER"})); }), "");

    // A look-up answers [caption, column names, rows]; none found is Empty.
    Variant found = s.OleFunction("RunLookup", "CMSMC", "60", "C", VarArrayOf({"W09"}));
    EXPECT_GT(VarArrayHighBound(found[1], 1), -1);
    EXPECT_EQ(Text(found[2][0][0]), "留样仓");
    EXPECT_TRUE(Variant(s.OleFunction("RunLookup", "CMSMC", "60", "C", VarArrayOf({"W99"}))[2]).IsEmpty());
    for (const auto& [table, query, route, says] : std::initializer_list<std::tuple<const char*, const char*, const char*, const char*>>{
             {"NOSUCH", "01", "C", "There is no look-up NOSUCH/01"},
             {"CMSMK", "01", "W", "takes"},
             {"CMSMC", "60", "X", "the route"}}) {
        SCOPED_TRACE(says);
        EXPECT_NE(Failure([&] { s.OleFunction("RunLookup", table, query, route, Variant()); }).find(says), std::string::npos);
    }

    // Serial numbers follow the last one of the session's company only.
    auto next = [&](const char* table, const char* fields, const Variant& keys) {
        return Text(s.OleFunction("QueryMaxSeq", table, fields, keys));
    };
    auto db = world.Open();
    SqlResult last = db->Query("SELECT TA001, TA002 FROM QMSTA WHERE COMPANY = ? ORDER BY TA002 DESC", {std::string(kDemoCompany)});
    ASSERT_FALSE(last.Empty());
    const std::string type = last.Rows[0][0].AsText(), number = last.Rows[0][1].AsText();
    const std::string expected = next("QMSTA", "TA001,TA002", VarArrayOf({type.c_str()}));
    // These are texts, and a text comparison follows the numeric order just when both have the
    // same length. The size check on the next line is what makes this one meaningful.
    EXPECT_GT(expected, number);
    EXPECT_EQ(expected.size(), number.size());
    // The other company gets the highest number that fits the length, under the same document
    // type. If its rows counted, the answer below could not stay what it was.
    db->Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026) VALUES ('OTHER', ?, ?, '0001', '0001', '0001')",
        {type, std::string(number.size(), '9')});
    EXPECT_EQ(next("QMSTA", "TA001,TA002", VarArrayOf({type.c_str()})), expected);
    EXPECT_NE(Failure([&] { next("QMSTA; DROP TABLE QMSTA", "TA002", Variant()); }).find("no table"), std::string::npos);
    EXPECT_NE(Failure([&] { next("QMSTA", "TA001,TA002 OR 1=1", VarArrayOf({"A"})); }).find("names a field"), std::string::npos);
}

TEST_P(ServerMembers, GetMessagesAnswersEveryTextGetMessageAnswersInOneAnswer)
{
    // A language of its own for one text; its other texts are the default's.
    world.Db()->Execute("INSERT INTO SVRMESSAGE (KIND, CODE, LANG, TEXT) VALUES ('E', '000003', 'en', '%s: empty')");
    auto client = world.Reach(WayOf(GetParam()), world.TokenFor("admin"));
    Variant s = client.Server;
    // No language is the default one.
    for (const char* language : {"", "en"}) {
        SCOPED_TRACE(language);
        Variant rows = s.OleFunction("WorkCenterCall", "GetMessages", *language ? VarArrayOf({language}) : Variant());
        std::map<std::string, std::string> texts;
        for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
            const Variant row = rows[i];
            const std::string text = Text(row[2]);
            // Each text of the bulk answer is compared with the single call for the same kind,
            // code and language, so the two members cannot drift apart unnoticed.
            EXPECT_EQ(text, Text(s.OleFunction("WorkCenterCall", "GetMessage", VarArrayOf({row[0], row[1], language}))));
            texts[Text(row[0]) + Text(row[1])] = text;
        }
        // The map is keyed by kind and code together, and the expected count is that of the
        // default language. With "en" the one English text must therefore replace its default text
        // and the others must still be there.
        EXPECT_EQ(texts.size(), static_cast<std::size_t>(
            world.Db()->Query("SELECT COUNT(*) FROM SVRMESSAGE WHERE LANG = 'zh-CN'").Rows[0][0].AsInt()));
        EXPECT_EQ(texts["E000003"], *language ? "%s: empty" : "%s：不可空白");
        EXPECT_EQ(texts["D000002"], "修改的资料尚未保存，是否保存？");
    }
}

// A second company in the world's database: the demo document 20240002 with
// its items and defects, an item row of company OTHER under the demo
// company's document 20240001, a user and a sign-off job of OTHER.
// The second company of the test database (its own document 20240001 and
// 20240003) gets an item QX, a defect and a queued sign-off job, none of
// which a session of the first company may see.
void AddSecondCompany(Storage& db)
{
    // The three rows belong to DEMO2, the job through its ML001. Item QX and document 20240003 do
    // not turn up in the demo company's expected results, so either of them in an answer points to
    // a missing company filter.
    for (const char* t : {"INSERT INTO QMSTB (TB001, TB002, TB003, TBC01, TB014, TB004, COMPANY, FLAG) "
                          "VALUES ('3401', '20240003', '0001', '0001', '0001', 'QX', 'DEMO2', 1)",
             "INSERT INTO QMSTC (TC001, TC002, TC003, TCC01, TC008, TC004, TC005, COMPANY, FLAG) "
             "VALUES ('3401', '20240003', '0001', '0001', '0001', 'QX', 'D01', 'DEMO2', 1)",
             "INSERT INTO MLJOBQUE (ML001, ML002, ML003) VALUES ('DEMO2', 'KWAT27', '3401||20240003')"})
        db.Execute(t);
}

TEST_P(ServerMembers, ASessionReadsNoOtherCompanysRowsThroughQueriesLookUpsOrSubQueries)
{
    Variant s = Connected();
    AddSecondCompany(*world.Open());
    // Joins the first column of the answer with commas. An answer without rows is Empty and no
    // array, so the IsArray test in the loop condition has to come before the bound is read. The
    // result is then "".
    auto rows = [&](const char* sql, const char* columns) {
        Variant r = Counter("SimpleSql", VarArrayOf({sql, columns}));
        std::string out;
        for (int i = 0; r.IsArray() && i <= VarArrayHighBound(r, 1); ++i)
            out += (out.empty() ? "" : ",") + Text(r[i][0]);
        return out;
    };
    struct Case {
        const char* sql;
        const char* columns;
        const char* found;
    };
    const Case cases[] = {
        {"SELECT TA002 FROM QMSTA ORDER BY TA002", "TA002", "20240001,20240002"},
        {"SELECT * FROM $$QMSTA A ORDER BY A.TA002", "TA002", "20240001,20240002"},
        {"SELECT B.TB004 FROM QMSTA A, QMSTB B WHERE B.TB002 = A.TA002 ORDER BY B.TB004", "TB004", "Q001,Q002,Q005"},
        {"SELECT ME001 FROM QMSME E LEFT JOIN QMSTB B ON B.TB004 = E.ME001 WHERE B.TB004 IS NOT NULL ORDER BY ME001",
            "ME001", "Q001,Q002,Q005"},
        {"SELECT MB001 FROM ADMMB WHERE MB001 = 'KWAT27' AND EXISTS (SELECT 1 FROM QMSTB WHERE TB004 IN ('QX'))",
            "MB001", ""},
        {"SELECT COUNT(*) N FROM QMSTC WHERE TC002 = '20240003'", "N", "0"},
        {"SELECT TOP 1 1 REC FROM MLJOBQUE WHERE ML003 = '3401||20240003'", "REC", ""},
        {"SELECT * FROM MLJOBQUE", "ML003", ""},
    };
    // The statements reach the tables by plain name, alias, $$ prefix, comma join, outer join and
    // sub-query, and the company filter has to hold in each form. COUNT(*) answers a row even when
    // nothing matches, hence "0" there and "" elsewhere.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(rows(c.sql, c.columns), c.found);
    }

    // The look-ups: a document by its key, the user list.
    auto lookup = [&](const char* table, const char* query, const char* route, const Variant& keys) {
        Variant r = s.OleFunction("RunLookup", table, query, route, keys)[2];
        std::string out;
        for (int i = 0; r.IsArray() && i <= VarArrayHighBound(r, 1); ++i)
            out += (out.empty() ? "" : ",") + Text(r[i][0]);
        return out;
    };
    // The same look-up with the same key apart from the number: 20240001 is found and 20240003,
    // which has rows of DEMO2, is not. This shows that the empty answer does not come from a
    // look-up that finds nothing at all.
    EXPECT_EQ(lookup("C", "93", "C", VarArrayOf({"3401", "20240001", "0001", "0001", "0001"})), "3401");
    EXPECT_EQ(lookup("C", "93", "C", VarArrayOf({"3401", "20240003", "0001", "0001", "0001"})), "");
    EXPECT_EQ(lookup("C", "89", "C", VarArrayOf({"3401", "20240003", "0001", "0001", "0001"})), "");
    EXPECT_EQ(lookup("QVZMA", "01", "W", VarArrayOf({})), "admin,guest,viewer");
    EXPECT_EQ(lookup("QVZMA", "01", "C", VarArrayOf({"admin2"})), "");
    EXPECT_EQ(lookup("MLJOBQUE", "02", "C", VarArrayOf({"DEMO2", "KWAT27", "3401||20240003"})), "");

    // A body sub-query of a data request counts the session's company's
    // items only.
    auto found = [&](const char16_t* condition) {
        s.OleFunction("AS_DataRequest", "pvdMain", VarArrayOf({WideString(condition), WideString()}));
        return s.OleFunction("GetRecCount").AsInteger();
    };
    // Q001 occurs in one of the two demo documents, so the sub-query works and tells them apart.
    // The 0 for QX below then comes from the company filter and not from a condition that fails
    // for each document.
    EXPECT_EQ(found(u"(select count(*) from QMSTB B where B.TB001 = QMSTA.TA001 and B.TB002 = QMSTA.TA002 and "
                    u"B.TB004 = 'Q001') > 0"),
        1);
    EXPECT_EQ(found(u"(select count(*) from QMSTB B where B.TB001 = QMSTA.TA001 and B.TB002 = QMSTA.TA002 and "
                    u"B.TB004 = 'QX') > 0"),
        0);
}

TEST_P(ServerMembers, SimpleSqlReadsNoneOfTheServersOwnTables)
{
    Connected();
    // The list reaches closed tables through *, an alias, a second table in the FROM list and a
    // sub-query. The MLJOBQUE rows are about columns: ML003 may be read, but ML006 may not, nor
    // may ML004 be used even in a condition.
    for (const char* refused : {"SELECT * FROM QVZMA", "SELECT A.* FROM ADMMB X, QVZMA A", "SELECT MA001 FROM QVZMA",
             "SELECT VCONDITION FROM DOCUS", "SELECT * FROM SVRUSERDEF", "SELECT SQL_TEXT FROM SVRLOOKUP",
             "SELECT * FROM SVRSESSION", "SELECT MB001 FROM ADMMB WHERE EXISTS (SELECT 1 FROM QVZMA WHERE MA005 LIKE 'a%')",
             "SELECT ML006 FROM MLJOBQUE", "SELECT ML003 FROM MLJOBQUE WHERE ML004 = 'admin'"}) {
        SCOPED_TRACE(refused);
        EXPECT_NE(Failure([&] { Counter("SimpleSql", VarArrayOf({refused, "MA001"})); }).find("SimpleSql refused"),
            std::string::npos);
    }
}

TEST_P(ServerMembers, QueryMaxSeqReadsOnlyDocumentNumbersAndItsErrorsCarryNoData)
{
    Variant s = Connected();
    auto next = [&](const char* table, const char* fields, const Variant& keys) {
        return Failure([&] { s.OleFunction("QueryMaxSeq", table, fields, keys); });
    };
    // The first two name tables that hold no documents. The last two name a document table with a
    // field outside its key, which is refused with words of its own.
    for (const auto& [table, fields, says] : std::initializer_list<std::tuple<const char*, const char*, const char*>>{
             {"QVZMA", "MA001,MA005", "no table"},
             {"SVRUSERDEF", "USER_ID,CONTENT", "no table"},
             {"QMSTA", "TA001,TA015", "no key field"},
             {"QMSTA", "TA001,CREATOR", "no key field"}}) {
        SCOPED_TRACE(std::string(table) + " " + fields);
        EXPECT_NE(next(table, fields, VarArrayOf({"admin"})).find(says), std::string::npos);
    }
    // The last key field of this document holds a text that cannot be counted on from. The request
    // below is well formed and reaches the stored value, so the failure arises from the data
    // itself.
    world.Open()->Execute("INSERT INTO QMSTA (TA001, TA002, TA003, TAC04, TA026, COMPANY, FLAG) "
                          "VALUES ('3409', '20249999', '0001', '0001', 'S3CR', 'DEMO', 0)");
    std::string failure = next("QMSTA", "TA001,TA002,TA003,TAC04,TA026", VarArrayOf({"3409", "20249999", "0001", "0001"}));
    EXPECT_NE(failure.find("no number"), std::string::npos);
    // The message may say that there is no number, but must not quote the value it found.
    EXPECT_EQ(failure.find("S3CR"), std::string::npos) << failure;
}

// The documents of a program are read under its read right on every path
// that reaches them, as through its providers: the guest, who holds no
// right, reads none of them, the viewer, who may read, does; the tables
// every program shares stay open to both.
TEST_P(ServerMembers, EveryReadOfTheDocumentsFollowsTheProgramsReadRight)
{
    Variant guest = Connected("guest");
    struct Case {
        const char* what;
        std::function<Variant()> call;
    };
    // These calls run in the loop below, before Connected("viewer") replaces m_client. Run later,
    // the ones that go through Counter would be made with the viewer's rights.
    const std::vector<Case> refused = {
        {"SimpleSql through the counter", [&] { return Counter("SimpleSql", VarArrayOf({"SELECT TA001, TA002, TA015 FROM QMSTA", ""})); }},
        {"SimpleSql through the work center",
            [&] { return guest.OleFunction("WorkCenterCall", "SimpleSql", VarArrayOf({"SELECT TB004 FROM $$QMSTB QMSTB", ""})); }},
        {"a sub-query",
            [&] {
                // The outer table ADMMB is open to the guest, as the check after the loop shows.
                // The refusal must therefore come from the inner QMSTC.
                return Counter("SimpleSql",
                    VarArrayOf({"SELECT MB001 FROM ADMMB WHERE EXISTS (SELECT 1 FROM QMSTC WHERE TC004 = 'Q001')", ""}));
            }},
        {"the next number", [&] { return guest.OleFunction("QueryMaxSeq", "QMSTA", "TA001,TA002", VarArrayOf({"3401"})); }},
        {"a product's document", [&] { return guest.OleFunction("CheckOutDocument", "guest", "DOC-P1001", "1"); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(Failure(c.call).find("rights do not allow"), std::string::npos) << Failure(c.call);
    }
    EXPECT_EQ(Text(Counter("SimpleSql", VarArrayOf({"SELECT MB002 FROM ADMMB WHERE MB001 = 'KWAT27'", ""}))[0][0]), "进货检验");

    Variant viewer = Connected("viewer");
    EXPECT_FALSE(Counter("SimpleSql", VarArrayOf({"SELECT TA001, TA002, TA015 FROM QMSTA", ""})).IsEmpty());
    EXPECT_FALSE(viewer.OleFunction("CheckOutDocument", "viewer", "DOC-P1001", "1").IsEmpty());
    // A report reads the documents under the rights of the program they
    // belong to, not of another the caller names (the viewer reads in the
    // measurement program too).
    const Variant keys = VarArrayOf({"3401", "20240001", "0001", "0001", "0001"});
    EXPECT_NO_THROW(viewer.OleFunction("WorkCenterCall", "ReportDocument", VarArrayOf({"KWAT27", keys})));
    EXPECT_NE(Failure([&] { viewer.OleFunction("WorkCenterCall", "ReportDocument", VarArrayOf({"KWAT25", keys})); })
                  .find("no program of the inspection documents"),
        std::string::npos);
}

// googletest pairs tests with parameters when it initialises, not at this line, so the
// ServerMembers test that follows below is run for the same parameters.
INSTANTIATE_TEST_SUITE_P(BothWays, ServerMembers, ServerParams(), ServerParamName);

} // namespace

namespace {

TEST_P(ServerMembers, ALookUpTheDatabaseCannotAnswerKeepsTheEnginesTextOnTheServer)
{
    Variant s = Connected();
    // Renaming the table makes the look-up's own statement fail inside the database, while its
    // definition and the caller's request remain valid.
    world.Open()->Execute("ALTER TABLE QMSME RENAME TO QMSME_MOVED");
    const std::string failure =
        Failure([&] { s.OleFunction("RunLookup", "QMSME", "02", "C", VarArrayOf({"Q001"})); });
    EXPECT_NE(failure.find("QMSME/02"), std::string::npos) << failure;
    // The words cover both engines: "no such table" is SQLite's, "relation" and "does not exist"
    // are PostgreSQL's. SELECT and ME002 would show that the statement itself had been passed on.
    for (const char* engine : {"no such table", "does not exist", "relation", "SELECT", "ME002"})
        EXPECT_EQ(failure.find(engine), std::string::npos) << failure;
}

} // namespace
