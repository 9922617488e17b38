// ConfirmDocument as any client reaches it, on both back ends and both
// ways: the void and its cancel (which the transaction manager does not
// send) and requests no form would send.

#include "outside/appserver/Confirm.h"

#include "outside/appserver/ServerTesting_test.h"

#include <gtest/gtest.h>

namespace {

using namespace appserver;
using namespace appserver::testing;

// Answers carry their text in code page 936; turned into UTF-8 here, it compares directly with the
// Chinese literals below.
std::string Text(const Variant& v) { return AnsiToUtf8(VarToStr(v), 936); }

class ConfirmMember : public ::testing::TestWithParam<ServerParam> {
protected:
    void SetUp() override { KW_SKIP_UNLESS_WORLD(world); }

    // [success, error code, reason] of one call as the login of user.
    std::string Call(const std::string& user, const char* mode, const Variant& request)
    {
        // A new connection for each call, so one test can switch users between calls.
        ServerWorld::Client c = world.Reach(WayOf(GetParam()), world.TokenFor(user));
        Variant a = c.Server.OleFunction("ConfirmDocument", AnsiString(mode), request);
        // Element 2 of the answer is not looked at. A success has an empty code and reason and so
        // reads "True||".
        return std::string(a[0].AsBoolean() ? "True" : "False") + "|" + Text(a[1]) + "|" + Text(a[3]);
    }

    // The last element is the confirm date, left empty. The five head keys vary only in the
    // document number.
    static Variant Request(const char* action, const char* number, const char* program = "KWAT27")
    {
        return VarArrayOf({program, action, VarArrayOf({"3401", number, "0001", "0001", "0001"}), ""});
    }

    // Reads the database directly, not through the server under test, and returns only the first
    // column of the first row; the query must find a row.
    std::string Stored(const std::string& sql) const { return world.Open()->Query(sql).Rows[0][0].AsText(); }

    // googletest builds a new fixture for each test, so no two tests share this object.
    ServerWorld world{Backend(GetParam())};
};

TEST_P(ConfirmMember, VoidAndItsCancelCopyTheCodeIntoTheBodyAndCountTheSave)
{
    const std::string head = "SELECT TA014 || '|' || CAST(FLAG AS INTEGER) || '|' || MODIFIER || '|' || MODI_DATE FROM QMSTA "
                             "WHERE COMPANY = 'DEMO' AND TA002 = '20240002'";
    const std::string body = "SELECT TB011 || '|' || CAST(FLAG AS INTEGER) FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240002'";
    EXPECT_EQ(Call("admin", "DO", Request("VOID", "20240002")), "True||");
    EXPECT_EQ(Stored(head), "V|2|admin|20240315");
    EXPECT_EQ(Stored(body), "V|2");
    EXPECT_EQ(Call("admin", "DO", Request("VOID", "20240002")), "False|STATE|单据已作废");
    EXPECT_EQ(Call("admin", "DO", Request("UNVOID", "20240002")), "True||");
    // The cancel counts as a save of its own: FLAG goes from 2 to 3, not back to 1. The refused
    // second void in between added nothing, or it would be 4.
    EXPECT_EQ(Stored(head), "N|3|admin|20240315");
    EXPECT_EQ(Stored(body), "N|3");
    // A confirmed document is not voided; a user without the void right
    // voids nothing.
    EXPECT_EQ(Call("admin", "DO", Request("VOID", "20240001")), "False|STATE|单据已审核，不可作废");
    // The document stands at "N" again, so its state would allow the void and only the right can
    // refuse it.
    EXPECT_EQ(Call("viewer", "DO", Request("VOID", "20240002")), "False|RIGHT|您没有作废此单据的权限");
    EXPECT_EQ(Stored(head), "N|3|admin|20240315");
}

TEST_P(ConfirmMember, RequestsNoFormSendsAreRefused)
{
    struct Case {
        const char* What;
        const char* Mode;
        Variant Request;
        const char* Answer;
    };
    // "DO" appears both as a mode and as an action. The SQL key must be compared as a plain value:
    // pasted into a statement, its OR would match rows instead of finding nothing.
    const Case cases[] = {
        {"a void that does not say which, performed", "DO", Request("", "20240002"),
            "False|REQUEST|审核请求不完整：模式、动作与单头键值缺一不可"},
        {"an unknown mode", "UNDO", Request("DO", "20240002"), "False|REQUEST|审核请求不完整：模式、动作与单头键值缺一不可"},
        {"an unknown action", "DO", Request("POST", "20240002"), "False|REQUEST|审核请求不完整：模式、动作与单头键值缺一不可"},
        {"too few keys", "DO", VarArrayOf({"KWAT27", "DO", VarArrayOf({"3401", "20240002"}), ""}),
            "False|REQUEST|审核请求的单头键值应有 5 个，收到 2 个"},
        {"no such program", "DO", Request("DO", "20240002", "KWXX99"), "False|PROGRAM|没有此作业：KWXX99"},
        {"a program without documents", "DO", Request("DO", "20240002", "KWAR63"), "False|PROGRAM|作业 KWAR63 没有可审核的单据"},
        {"a key that is SQL", "DO", Request("DO", "20240002' OR '1'='1"), "False|NOTFOUND|单据不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Call("admin", c.Mode, c.Request), c.Answer);
    }
    // Document 20240001 is confirmed from the start, so a count of 1 means none of these requests
    // confirmed another.
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTA WHERE TA014 = 'Y'"), "1");
}

TEST_P(ConfirmMember, WithoutALoginTheCallRaises)
{
    // An empty token leaves the session without a login; the call then raises instead of answering
    // "False" with a code.
    ServerWorld::Client c = world.Reach(WayOf(GetParam()), "");
    EXPECT_THROW(c.Server.OleFunction("ConfirmDocument", AnsiString("DO"), Request("DO", "20240002")), Exception);
}

// Runs each test once per parameter, which picks the back end for the world and the way Call
// reaches it.
INSTANTIATE_TEST_SUITE_P(All, ConfirmMember, ServerParams(), ServerParamName);

} // namespace
