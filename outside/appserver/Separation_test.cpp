// Companies, users and rights kept apart by the server itself, on the
// two-company demo database, reached both ways on both back ends: what one
// session reads, counts and writes is its own company's, a delta cannot
// reach past its session's company or document, a new login replaces the
// old one everywhere, a session ends with its token, and the rights the
// client reads decide what the server applies.

#include "outside/appserver/ServerTesting_test.h"

#include "platform/db/Packet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace appserver;
using namespace appserver::testing;

std::string Text(const Variant& v) { return AnsiToUtf8(VarToStr(v), 936); }

int Col(const std::vector<TPacketColumn>& columns, const char* name)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Name == name)
            return static_cast<int>(i);
    throw std::runtime_error(std::string("no column ") + name);
}

// The providers of one client session, as its data sets would reach them,
// with deltas made from the rows it read.
struct Desk {
    ServerWorld::Client Client;
    std::shared_ptr<IAppServer> Providers;

    Desk(ServerWorld& world, Way way, const std::string& user, const std::string& company = kDemoCompany)
        : Client(world.Reach(way, world.TokenFor(user, company)))
    {
        Connect(user, company);
    }
    void Connect(const std::string& user, const std::string& company)
    {
        EXPECT_EQ(Client.Server.OleFunction("Connect", VarArrayOf({"KWAT27", user.c_str(), company.c_str(), "DEMO", "True", "False"}))
                      .AsInteger(),
            0);
        if (Client.Connection)
            Providers = Client.Connection->GetServer();
        else
            Providers = std::dynamic_pointer_cast<TBrennixServer>(Client.Server.AsDispatch());
    }

    TDataPacket Read(const char* where)
    {
        Providers->AS_DataRequest("pvdMain", VarArrayOf({WideString::FromUtf8(where), WideString()}));
        int recs = 0;
        Variant params, owner;
        return DecodePacket(Providers->AS_GetRecords("pvdMain", AllRecords, recs, grReset, WideString(), params, owner));
    }

    // Applies rows as a delta of read's columns; the errors, none when all applied.
    std::vector<TPacketError> Apply(const TDataPacket& read, std::vector<TPacketRow> rows)
    {
        TDataPacket d;
        d.Kind = pkDelta;
        d.Columns = read.Columns;
        d.Rows = std::move(rows);
        int errors = 0;
        Variant owner;
        Variant r = Providers->AS_ApplyUpdates("pvdMain", EncodePacket(d), 0, errors, owner);
        return r.IsNull() ? std::vector<TPacketError>() : DecodeApplyResult(r).Errors;
    }
};

const std::vector<TPacketColumn>& BodyColumns(const TDataPacket& p)
{
    return p.Columns[static_cast<std::size_t>(Col(p.Columns, "qryBody"))].Children;
}

// A read row as a change of the status; Values are the new values.
TPacketRow Change(const TPacketRow& read, TUpdateStatus status)
{
    TPacketRow r;
    r.Status = status;
    if (status != usInserted)
        r.OldValues = read.Values;
    if (status == usModified || status == usInserted)
        r.Values = read.Values;
    r.Nested.resize(read.Nested.size());
    return r;
}

void Set(TPacketRow& row, const std::vector<TPacketColumn>& columns, const char* name, Variant v)
{
    row.Values[static_cast<std::size_t>(Col(columns, name))] = std::move(v);
}

Variant Get(const TPacketRow& row, const std::vector<TPacketColumn>& columns, const char* name)
{
    return row.Values[static_cast<std::size_t>(Col(columns, name))];
}

class Separation : public ::testing::TestWithParam<ServerParam> {
protected:
    void SetUp() override { KW_SKIP_UNLESS_WORLD(world); }
    Way way() const { return WayOf(GetParam()); }
    std::string Stored(const std::string& sql)
    {
        SqlResult r = world.Open()->Query(sql);
        return r.Empty() ? "<none>" : r.Rows[0][0].AsText();
    }

    ServerWorld world{Backend(GetParam())};
};

TEST_P(Separation, EachCompanyReadsAndCountsOnlyItsOwnDocuments)
{
    Desk second(world, way(), "admin2", kSecondDemoCompany);
    TDataPacket all = second.Read("");
    ASSERT_EQ(all.Rows.size(), 2u);
    EXPECT_EQ(Text(Get(all.Rows[0], all.Columns, "TA015")), "分厂单据");
    EXPECT_EQ(Text(Get(all.Rows[1], all.Columns, "TA015")), "分厂第二张");
    EXPECT_EQ(second.Client.Server.OleFunction("GetRecCount").AsInteger(), 2);
    // The document numbered like the first company's carries its own items.
    ASSERT_EQ(all.Rows[0].Nested[0].size(), 1u);
    EXPECT_EQ(Text(Get(all.Rows[0].Nested[0][0], BodyColumns(all), "TB013")), "分厂明细");
    // No condition reaches past the company.
    EXPECT_TRUE(second.Read("QMSTA.COMPANY = 'DEMO' OR 1 = 1").Rows.size() == 2);
    EXPECT_TRUE(second.Read("QMSTA.TA002 = '20240002'").Rows.empty());
    EXPECT_EQ(second.Client.Server.OleFunction("GetRecCount").AsInteger(), 0);

    Desk first(world, way(), "admin");
    TDataPacket own = first.Read("QMSTA.TA002 = '20240001'");
    ASSERT_EQ(own.Rows.size(), 1u);
    EXPECT_EQ(own.Rows[0].Nested[0].size(), 2u);
}

TEST_P(Separation, ADeltaReachesNoOtherCompanysRows)
{
    Desk first(world, way(), "admin");
    Desk second(world, way(), "admin2", kSecondDemoCompany);
    // Rows of the first company, sent through the second company's session.
    TDataPacket theirs = first.Read("QMSTA.TA002 = '20240001' OR QMSTA.TA002 = '20240002'");
    ASSERT_EQ(theirs.Rows.size(), 2u);

    // The same number in the second company: the update changes its own row.
    TPacketRow edit = Change(theirs.Rows[0], usModified);
    Set(edit, theirs.Columns, "TA015", "edited");
    Set(edit, theirs.Columns, "COMPANY", kDemoCompany);
    EXPECT_TRUE(second.Apply(theirs, {edit}).empty());
    EXPECT_EQ(Stored("SELECT TA015 FROM QMSTA WHERE COMPANY = 'DEMO2' AND TA002 = '20240001'"), "edited");
    EXPECT_EQ(Stored("SELECT TA015 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240001'"), "");

    struct Case {
        const char* What;
        std::vector<TPacketRow> Rows;
    };
    TPacketRow carrier = Change(theirs.Rows[1], usUnmodified);
    TPacketRow item = Change(theirs.Rows[1].Nested[0][0], usInserted);
    Set(item, BodyColumns(theirs), "TB004", "Q009");
    carrier.Nested[0].push_back(item);
    TPacketRow gone = Change(theirs.Rows[1], usDeleted);
    TPacketRow changed = Change(theirs.Rows[1], usModified);
    Set(changed, theirs.Columns, "TA015", "mine");
    for (const Case& c : {Case{"an item added under another company's document", {carrier}},
             Case{"another company's document deleted", {gone}}, Case{"another company's document changed", {changed}}}) {
        SCOPED_TRACE(c.What);
        std::vector<TPacketError> errors = second.Apply(theirs, c.Rows);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].ErrorCode, 1);
    }
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTB WHERE TB002 = '20240002'"), "1");
    EXPECT_EQ(Stored("SELECT TA015 || '|' || COMPANY FROM QMSTA WHERE TA002 = '20240002'"), "阻值偏差|DEMO");

    // A new document of the second company is its own, whatever the delta says.
    TPacketRow added = Change(theirs.Rows[1], usInserted);
    Set(added, theirs.Columns, "TA002", "20240009");
    Set(added, theirs.Columns, "COMPANY", kDemoCompany);
    Set(added, theirs.Columns, "CREATOR", "admin");
    EXPECT_TRUE(second.Apply(theirs, {added}).empty());
    EXPECT_EQ(Stored("SELECT COMPANY || '|' || CREATOR FROM QMSTA WHERE TA002 = '20240009'"), "DEMO2|admin2");
}

TEST_P(Separation, NoRowMovesToAnotherDocument)
{
    Desk desk(world, way(), "admin");
    TDataPacket read = desk.Read("QMSTA.TA002 = '20240001' OR QMSTA.TA002 = '20240002'");
    ASSERT_EQ(read.Rows.size(), 2u);
    const auto& body = BodyColumns(read);
    struct Case {
        const char* What;
        TUpdateStatus Status;
        const TPacketRow* Parent; // whose document the item is sent under
        const TPacketRow* Item;
        const char* NewDocument;  // the item's new document number, if changed
    } cases[] = {
        // Sent under the unconfirmed document, which takes changes.
        {"an item moved to another document", usModified, &read.Rows[1], &read.Rows[1].Nested[0][0], "20240001"},
        {"another document's item changed under this one", usModified, &read.Rows[1], &read.Rows[0].Nested[0][0], nullptr},
        {"another document's item deleted under this one", usDeleted, &read.Rows[1], &read.Rows[0].Nested[0][0], nullptr},
        {"an item added for another document", usInserted, &read.Rows[1], &read.Rows[0].Nested[0][0], nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TPacketRow head = Change(*c.Parent, usModified);
        TPacketRow item = Change(*c.Item, c.Status);
        if (c.NewDocument)
            Set(item, body, "TB002", c.NewDocument);
        if (c.Status == usInserted)
            Set(item, body, "TB004", "Q009");
        head.Nested[0].push_back(item);
        std::vector<TPacketError> errors = desk.Apply(read, {head});
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].ErrorCode, 3);
    }
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTB WHERE TB002 = '20240001' AND COMPANY = 'DEMO'"), "2");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTB WHERE TB002 = '20240002'"), "1");
}

TEST_P(Separation, TheServerRefusesWhatTheUsersRightsDeny)
{
    struct Case {
        const char* User;
        TUpdateStatus Status;
        const char* Says;
    } cases[] = {
        {"guest", usInserted, "您没有新增单据的权限"},
        {"viewer", usDeleted, "您没有删除此单据的权限"},
        {"viewer", usModified, "您没有更改此单据的权限"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.User) + " " + c.Says);
        Desk desk(world, way(), c.User);
        // The confirmed document, read by a user who may read it.
        TDataPacket read = c.Status == usInserted ? Desk(world, way(), "admin").Read("QMSTA.TA002 = '20240001'")
                                                  : desk.Read("QMSTA.TA002 = '20240001'");
        ASSERT_EQ(read.Rows.size(), 1u);
        TPacketRow row = Change(read.Rows[0], c.Status);
        if (c.Status == usInserted)
            Set(row, read.Columns, "TA002", "20240009");
        if (c.Status == usModified)
            Set(row, read.Columns, "TA015", "changed");
        std::vector<TPacketError> errors = desk.Apply(read, {row});
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(AnsiToUtf8(errors[0].Message, 936), c.Says);
    }
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = 'DEMO'"), "2");
    EXPECT_EQ(Stored("SELECT TA015 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240001'"), "");

    Desk admin(world, way(), "admin");
    TDataPacket read = admin.Read("QMSTA.TA002 = '20240002'");
    EXPECT_TRUE(admin.Apply(read, {Change(read.Rows[0], usDeleted)}).empty());
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = 'DEMO'"), "1");
}

TEST_P(Separation, AUserWithoutTheQueryRightReadsNoDocument)
{
    Desk guest(world, way(), "guest");
    EXPECT_NE(Failure([&] { guest.Read(""); }).find("do not allow reading"), std::string::npos);
    for (const char* provider : {"pvdMain", "pvdColor"}) {
        SCOPED_TRACE(provider);
        int recs = 0;
        Variant params, owner;
        EXPECT_NE(Failure([&] { guest.Providers->AS_GetRecords(provider, AllRecords, recs, grReset, WideString(), params, owner); }),
            "");
    }
    EXPECT_EQ(guest.Client.Server.OleFunction("GetRecCount").AsInteger(), 0);
    // Query and print: the viewer reads them.
    Desk viewer(world, way(), "viewer");
    EXPECT_EQ(viewer.Read("").Rows.size(), 2u);
    EXPECT_EQ(viewer.Client.Server.OleFunction("GetRecCount").AsInteger(), 2);
}

TEST_P(Separation, TwoWritersOfOneDocumentNeverBothSucceed)
{
    Desk a(world, way(), "admin"), b(world, way(), "admin");
    TDataPacket readA = a.Read("QMSTA.TA002 = '20240002'"), readB = b.Read("QMSTA.TA002 = '20240002'");
    // The first saves the head without stamping FLAG; the second changes
    // only an item, under the head it read.
    TPacketRow head = Change(readA.Rows[0], usModified);
    Set(head, readA.Columns, "TA015", "first");
    EXPECT_TRUE(a.Apply(readA, {head}).empty());
    EXPECT_EQ(Stored("SELECT CAST(FLAG AS INTEGER) FROM QMSTA WHERE TA002 = '20240002' AND COMPANY = 'DEMO'"), "2");

    TPacketRow carrier = Change(readB.Rows[0], usUnmodified);
    TPacketRow item = Change(readB.Rows[0].Nested[0][0], usModified);
    Set(item, BodyColumns(readB), "TB013", "second");
    carrier.Nested[0].push_back(item);
    std::vector<TPacketError> errors = b.Apply(readB, {carrier});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ErrorCode, 1);
    EXPECT_EQ(Stored("SELECT TB013 FROM QMSTB WHERE TB002 = '20240002' AND COMPANY = 'DEMO'"), "阻值在允差范围内");
}

TEST_P(Separation, ASecondLoginActsAsTheNewUserEverywhere)
{
    Desk desk(world, way(), "admin");
    ASSERT_EQ(desk.Read("").Rows.size(), 2u);
    ASSERT_TRUE(desk.Client.Server.OleFunction("LoginToken", world.TokenFor("admin2", kSecondDemoCompany)).AsBoolean());
    // Until the new user connects, nothing of the old session answers.
    EXPECT_NE(Failure([&] { desk.Read(""); }).find("Not connected"), std::string::npos);
    desk.Connect("admin2", kSecondDemoCompany);
    TDataPacket read = desk.Read("");
    ASSERT_EQ(read.Rows.size(), 2u);
    EXPECT_EQ(Text(Get(read.Rows[0], read.Columns, "COMPANY")), kSecondDemoCompany);
    TPacketRow added = Change(read.Rows[1], usInserted);
    Set(added, read.Columns, "TA002", "20240009");
    EXPECT_TRUE(desk.Apply(read, {added}).empty());
    EXPECT_EQ(Stored("SELECT COMPANY || '|' || CREATOR FROM QMSTA WHERE TA002 = '20240009'"), "DEMO2|admin2");
}

TEST_P(Separation, ASessionEndsWhenItsTokenExpiresOrItsUserIsDisabled)
{
    struct Case {
        const char* What;
        std::function<void()> End;
    } cases[] = {
        {"token expired", [] { SetClock([] { return EncodeDateTime(2024, 3, 16, 9, 30, 0, 0); }); }},
        {"user disabled", [this] { world.Open()->Execute("UPDATE QVZMA SET MA004 = 'N' WHERE MA001 = 'admin'"); }},
        {"token revoked", [this] { world.Open()->Execute("DELETE FROM SVRSESSION"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Desk desk(world, way(), "admin");
        ASSERT_EQ(desk.Read("").Rows.size(), 2u);
        c.End();
        EXPECT_NE(Failure([&] { desk.Read(""); }).find("session has ended"), std::string::npos);
        EXPECT_NE(Failure([&] { desk.Client.Server.OleFunction("SvrData"); }).find("Not connected"), std::string::npos);
        EXPECT_EQ(desk.Client.Server.OleFunction("Connect", VarArrayOf({"KWAT27", "admin", "DEMO", "DEMO", "True", "False"})).AsInteger(),
            crNotLoggedIn);
        SetClock([] { return EncodeDateTime(2024, 3, 15, 9, 30, 0, 0); });
        world.Open()->Execute("UPDATE QVZMA SET MA004 = 'Y' WHERE MA001 = 'admin'");
    }
}

// Rights are the rights of the moment: a right taken from a connected user
// refuses its next read, on the providers and through the named
// functions alike, and a right given back serves the next one.
TEST_P(Separation, ARightTakenFromAConnectedUserRefusesItsNextRead)
{
    Desk desk(world, way(), "viewer");
    auto simpleSql = [&] {
        return desk.Client.Server.OleFunction("WorkCenterCall", "SimpleSql", VarArrayOf({"SELECT TA002 FROM QMSTA", ""}));
    };
    ASSERT_EQ(desk.Read("").Rows.size(), 2u);
    ASSERT_FALSE(simpleSql().IsEmpty());
    auto rights = [&](const char* powerData) {
        world.Open()->Execute("UPDATE SVRPOWER SET POWER_DATA = ? WHERE USER_ID = 'viewer' AND PROGRAM_ID = 'KWAT27'",
            {std::string(powerData)});
    };
    // No command right at all, the query right with them.
    rights("");
    EXPECT_NE(Failure([&] { desk.Read(""); }).find("do not allow reading"), std::string::npos);
    EXPECT_NE(Failure(simpleSql).find("rights do not allow"), std::string::npos);
    EXPECT_EQ(desk.Client.Server.OleFunction("GetRecCount").AsInteger(), 0);
    rights("x,N,N,YNNNNYRRNNNN,NNNNNNN,NNNNNNN");
    EXPECT_EQ(desk.Read("").Rows.size(), 2u);
}

TEST_P(Separation, RepeatedLoginFailuresAreThrottledPerUserAndPerAddress)
{
    auto anonymous = world.Reach(way(), "");
    auto login = [&](const char* user, const std::string& password) {
        return Failure([&] { anonymous.Server.OleFunction("Login", user, AnsiString(password), kDemoCompany); });
    };
    for (int i = 0; i < kMaxLoginFailuresPerUser; ++i)
        EXPECT_NE(login("admin", "wrong"), "");
    // Now the right password is refused too, with the same message; other
    // users still get in.
    EXPECT_EQ(login("admin", DemoPassword("admin")), login("admin", "wrong"));
    EXPECT_EQ(login("viewer", DemoPassword("viewer")), "");
    // The window passes over the failures.
    SetClock([] { return EncodeDateTime(2024, 3, 15, 9, 40, 0, 0); });
    EXPECT_EQ(login("admin", DemoPassword("admin")), "");

    // From one address, failures for ever new names stop every login from it.
    if (way() != Way::Daemon)
        return;
    for (int i = 0; i < kMaxLoginFailuresPerAddress; ++i)
        login(("nobody" + std::to_string(i)).c_str(), "wrong");
    EXPECT_NE(login("viewer", DemoPassword("viewer")), "");
}

TEST_P(Separation, TheEnginesOwnTextsNeverReachTheClient)
{
    Desk desk(world, way(), "admin");
    world.Open()->ExecuteScript("DROP TABLE DOCUS");
    std::string said = Failure([&] {
        desk.Client.Server.OleFunction("InsertConTable", VarArrayOf({"s", "admin", "20240315", "KWAT27", "x", 0, true}));
    });
    EXPECT_NE(said.find("InsertConTable: the database could not answer"), std::string::npos) << said;
    EXPECT_EQ(Upper(said).find("DOCUS"), std::string::npos) << said;
    said = Failure([&] { desk.Providers->AS_DataRequest("pvdConSave", Variant()); Variant p, o; int n = 0;
        desk.Providers->AS_GetRecords("pvdConSave", AllRecords, n, grReset, WideString(), p, o); });
    EXPECT_NE(said.find("AS_GetRecords: the database could not answer"), std::string::npos) << said;
}

TEST_P(Separation, BytesTheCodePageDoesNotDefineAreRefusedNotStoredAsQuestionMarks)
{
    Desk desk(world, way(), "admin");
    const AnsiString invalid("\x81\x7f\xff");
    EXPECT_NE(Failure([&] {
        desk.Client.Server.OleFunction("InsertConTable", VarArrayOf({invalid, "admin", "20240315", "KWAT27", "x", 0, true}));
    }),
        "");
    TDataPacket read = desk.Read("QMSTA.TA002 = '20240002'");
    TPacketRow row = Change(read.Rows[0], usModified);
    Set(row, read.Columns, "TA015", invalid);
    EXPECT_NE(Failure([&] { desk.Apply(read, {row}); }), "");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM DOCUS"), "0");
    EXPECT_EQ(Stored("SELECT TA015 FROM QMSTA WHERE TA002 = '20240002'"), "阻值偏差");
}

TEST_P(Separation, TextsLongerThanTheirColumnAreRefusedOnEveryBackEnd)
{
    Desk desk(world, way(), "admin");
    TDataPacket read = desk.Read("QMSTA.TA002 = '20240002'");
    TPacketRow row = Change(read.Rows[0], usModified);
    Set(row, read.Columns, "TA015", AnsiString(std::string(256, 'x')));
    std::vector<TPacketError> errors = desk.Apply(read, {row});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ErrorCode, 4);
    // A scheme name past its column, through a member of its own.
    EXPECT_NE(Failure([&] {
        desk.Client.Server.OleFunction("InsertConTable",
            VarArrayOf({AnsiString(std::string(300, 'n')), "admin", "20240315", "KWAT27", "x", 0, true}));
    }),
        "");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM DOCUS"), "0");
}

TEST_P(Separation, SizedFunctionsOfAConditionAreBounded)
{
    Desk desk(world, way(), "admin");
    EXPECT_EQ(desk.Read("RPAD(QMSTA.TA001, 4) || RPAD(QMSTA.TA002, 11) >= '340120240002'").Rows.size(), 1u);
    for (const char* refused : {"RPAD(QMSTA.TA001, 900000000) = 'x'", "RPAD(QMSTA.TA001, QMSTA.FLAG) = 'x'",
             "RPAD(QMSTA.TA001, 4001) = 'x'"}) {
        SCOPED_TRACE(refused);
        EXPECT_NE(Failure([&] { desk.Read(refused); }), "");
    }
    // Nor does a statement get past the width on SQLite's own RPAD.
    auto db = world.Open();
    if (db->Dialect() == SqlDialect::SQLite) {
        EXPECT_THROW(db->Query("SELECT RPAD('a', 900000000)"), EStorageError);
    }
}

TEST(LoginThrottle, GuessesFromOneAddressDoNotKeepTheUserOutElsewhere)
{
    ServerWorld world;
    auto db = world.Open();
    SessionTokens tokens(*db);
    const std::string password = DemoPassword("admin");
    // A guess a minute, for longer than the window.
    for (int minute = 0; minute < 12; ++minute) {
        SetClock([minute] { return EncodeDateTime(2024, 3, 15, 9, minute, 0, 0); });
        EXPECT_THROW(tokens.Authenticate("admin", "wrong", kDemoCompany, "192.0.2.66"), ELoginRefused);
        EXPECT_NO_THROW(tokens.Authenticate("admin", password, kDemoCompany, "192.0.2.10")) << "minute " << minute;
    }
    // Quick guesses from the guesser's address are refused unchecked, its
    // right password too; its user from elsewhere still gets in.
    for (int i = 0; i < kMaxLoginFailuresPerUser; ++i)
        EXPECT_THROW(tokens.Authenticate("admin", "wrong", kDemoCompany, "192.0.2.66"), ELoginRefused);
    EXPECT_THROW(tokens.Authenticate("admin", password, kDemoCompany, "192.0.2.66"), ELoginRefused);
    EXPECT_NO_THROW(tokens.Authenticate("admin", password, kDemoCompany, "192.0.2.10"));
}

// Guesses counted as they start, on both back ends: of guesses sent side by
// side no more are checked than the limit, and guesses at one account from
// many addresses slow the account without shutting its user out.
class LoginThrottleAt : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { KW_SKIP_UNLESS_WORLD(world); }
    // The attempts that were let through to the password check.
    std::int64_t Checked() { return world.Db()->Query("SELECT COUNT(DISTINCT ATTEMPT) FROM SVRLOGINFAIL").Rows[0][0].AsInt(); }

    ServerWorld world{GetParam()};
};

TEST_P(LoginThrottleAt, GuessesSentSideBySideAreCheckedNoMoreThanTheLimit)
{
    // A hash slow enough that the guesses are all under way at once.
    world.Db()->Execute("UPDATE QVZMA SET MA005 = ? WHERE MA001 = 'admin'", {HashPassword(DemoPassword("admin"), 20000)});
    constexpr int kGuesses = 32;
    std::atomic<int> ready{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < kGuesses; ++i) {
        guessers.emplace_back([&] {
            auto db = world.Open();
            SessionTokens tokens(*db);
            ++ready;
            while (ready < kGuesses)
                std::this_thread::yield();
            EXPECT_THROW(tokens.Authenticate("admin", "wrong", kDemoCompany, "192.0.2.66"), ELoginRefused);
        });
    }
    for (auto& g : guessers)
        g.join();
    EXPECT_LE(Checked(), kMaxLoginFailuresPerUser);
    EXPECT_GT(Checked(), 0);
}

TEST_P(LoginThrottleAt, GuessesFromManyAddressesSlowTheAccountWithoutLockingIt)
{
    auto db = world.Open();
    SessionTokens tokens(*db);
    for (int address = 0; address < 20; ++address)
        for (int i = 0; i < 6; ++i)
            EXPECT_THROW(tokens.Authenticate("admin", "wrong", kDemoCompany, "192.0.2." + std::to_string(address)), ELoginRefused);
    EXPECT_LE(Checked(), kMaxLoginFailuresPerAccount);
    // Within the same second the user is refused too; a moment later, well
    // within the window, the user gets in, and so would the next guess.
    EXPECT_THROW(tokens.Authenticate("admin", DemoPassword("admin"), kDemoCompany, "198.51.100.1"), ELoginRefused);
    SetClock([] { return EncodeDateTime(2024, 3, 15, 9, 30, 2, 0); });
    EXPECT_NO_THROW(tokens.Authenticate("admin", DemoPassword("admin"), kDemoCompany, "198.51.100.1"));
}

INSTANTIATE_TEST_SUITE_P(Backends, LoginThrottleAt, ::testing::ValuesIn(ServerBackends()), BackendName);

TEST(LoginTiming, AnUnknownUserIsRefusedAsSlowlyAsAWrongPassword)
{
    ServerWorld world;
    auto db = world.Open();
    // Hashes slow enough to tell a check from none.
    db->Execute("UPDATE QVZMA SET MA005 = ?", {HashPassword("secret", 200000)});
    SessionTokens tokens(*db);
    auto timed = [&](const char* user) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(tokens.Authenticate(user, "wrong", kDemoCompany), ELoginRefused);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    timed("nobody"); // the stand-in hash is made once
    const double known = timed("admin"), unknown = timed("nobody");
    EXPECT_GT(unknown, known / 3) << "known " << known << " s, unknown " << unknown << " s";
}

INSTANTIATE_TEST_SUITE_P(BothWays, Separation, ServerParams(), ServerParamName);

} // namespace
