// The sign-off service through its named server functions, on both back
// ends and both ways, with the demo users of both companies.
#include "outside/appserver/ServerTesting_test.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

namespace {

using namespace appserver;
using namespace appserver::testing;

// Replies hold their text in code page 936, while the Chinese literals in these tests are compared
// as UTF-8, so every reply text is converted here before a comparison.
std::string Text(const Variant& v) { return AnsiToUtf8(VarToStr(v), 936); }

// The same five key values written the two ways the service takes them: joined with "||" for a job
// or a decision, and as a condition for a status request. Change both together, or the status
// calls ask for another document than the one queued.
constexpr const char* kKeys = "3401||20240002||0001||0001||0001";
constexpr const char* kCondition =
    "QMSTA.TA001 = '3401' and QMSTA.TA002 = '20240002' and QMSTA.TA003 = '0001' and QMSTA.TAC04 = '0001' and QMSTA.TA026 = '0001'";

// The status rows of a status answer: per step "pass/branch role: recipient(name) decided-by ret".
std::vector<std::string> StatusRows(const Variant& answer, std::string* error = nullptr)
{
    pugi::xml_document doc;
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
    // parse the pugixml lookups below yield empty nodes, so the result is simply an empty list.
    EXPECT_TRUE(doc.load_string(Text(answer).c_str())) << Text(answer);
    pugi::xml_node ret = doc.child("RetVal");
    if (error)
        *error = std::string(ret.child("RetInfo").child_value("ErrNum")) + " " + ret.child("RetInfo").child_value("ErrDis");
    std::vector<std::string> rows;
    // Missing elements read as empty text, so a step nobody has decided ends in "|" and three
    // spaces, the separators around three empty fields.
    for (pugi::xml_node pass : ret.child("ApproveInfo").child("PassNoInfoList").children("PassNoInfo"))
        for (pugi::xml_node branch : pass.child("BranchInfoList").children("BranchInfo"))
            rows.push_back(std::string(pass.child_value("PassNo")) + "/" + branch.child_value("BranchNo") + " " +
                branch.child_value("FlowRole") + ": " + branch.child_value("RecPersonId") + "(" +
                branch.child_value("RecPersonName") + ") " + branch.child_value("RecTime") + " | " +
                branch.child_value("ApprovePersonId") + " " + branch.child_value("ApproveRet") + " " +
                branch.child_value("ApproveTime"));
    return rows;
}

// Each test gets its own world on the back end its parameter names, so a case may change documents
// and flows freely without affecting the next one.
class SignOffService : public ::testing::TestWithParam<ServerParam> {
protected:
    void SetUp() override
    {
        KW_SKIP_UNLESS_WORLD(world);
        auto db = world.Open();
        // These cases set the flows themselves: the demo's flow for every
        // document type goes first.
        db->Execute("DELETE FROM ADMMT WHERE MT002 = '****'");
        db->Execute("DELETE FROM ADMMQ WHERE MQ002 = '****'");
        // The one flow there is: KWAT27 with document type 3401 runs QC01. Job() relies on it, and
        // a job for type 3402 or flow QC02 therefore gets the answer 2.
        db->Execute("INSERT INTO ADMMQ (MQ001, MQ002, MQ003, MQ005) VALUES ('KWAT27', '3401', 'Y', 'QC01')");
        // The three fields the flow is given, each with its column, table and passed name. The
        // Values and Fields lists in Job() must agree with these rows, or the job is refused.
        db->Execute("INSERT INTO ADMMT (MT001, MT002, MT003, MT004, MT005, MT006) VALUES "
                    "('KWAT27', '3401', '1', 'TA001', 'QMSTA', 'DocType'), ('KWAT27', '3401', '2', 'TA015', 'QMSTA', 'Remark'), "
                    "('KWAT27', '3401', '3', 'TB004', 'QMSTB', 'Item')");
    }

    // A session of the user in the user's company.
    Variant Session(const std::string& user, const char* company = kDemoCompany)
    {
        // The client is stored in the fixture so that it lasts as long as the test; the caller
        // only receives its Server variant.
        m_clients.push_back(world.Reach(WayOf(GetParam()), world.TokenFor(user, company)));
        Variant server = m_clients.back().Server;
        EXPECT_EQ(server.OleFunction("Connect", VarArrayOf({"KWAT27", user.c_str(), company, "DEMO", "True", "False"})).AsInteger(), 0);
        return server;
    }
    // Every service function is reached through GETCOUNTER, by name. The arguments go by address,
    // hence the local copies. The company defaults to the demo company, so a call from a session
    // of the second one must pass its own.
    static Variant Counter(Variant server, const char* name, const Variant& params, const char* company = kDemoCompany)
    {
        Variant n(name), p(params), extra(VarArrayOf({company, "DEMO"}));
        return server.OleFunctionRef("GETCOUNTER", {&n, &p, &extra});
    }
    // A job that is accepted as it stands when admin sends it; tests change single items of it.
    // The Remark value is "a;b,c", so cutting the values list at each ";" would wrongly make an
    // entry of "b,c".
    static SignOffJobItems Job(const char* keys = kKeys)
    {
        SignOffJobItems j;
        j.Keys = keys;
        j.Flow = "QC01";
        // A value may itself hold the list's separators.
        j.Values = "DocType,C,3401;Remark,C,a;b,c;Item,C,Q005;";
        // "M" marks a head field and "D" a body field, followed by column, type letter and passed
        // name. TA001 belongs to the head table QMSTA and TB004 to the body table QMSTB.
        j.Fields = "M;TA001,C,DocType||M;TA015,C,Remark||D;TB004,C,Item";
        // The contact person becomes the recipient of pass 1. Tests that clear this item get the
        // sender as first recipient instead.
        j.Contact = "viewer";
        return j;
    }
    // Reads the stored field directly from the database, not through the service, so it checks
    // what was really written. The document must exist, since the first row is taken unasked.
    std::string Status(const char* company = kDemoCompany, const char* number = "20240002")
    {
        return world.Open()
            ->Query("SELECT TA021 FROM QMSTA WHERE COMPANY = ? AND TA001 = '3401' AND TA002 = ?", {company, number})
            .Rows[0][0]
            .AsText();
    }
    // The module's own check after queueing a document.
    static bool Queued(Variant server, const char* company = kDemoCompany, const char* keys = kKeys)
    {
        std::string sql = std::string("SELECT TOP 1 1 REC FROM $$MLJOBQUE WITH (NOLOCK) WHERE ML001 = '") + company +
            "' AND ML002 = 'KWAT27' AND ML003 = '" + keys + "'";
        // An empty answer means the query found no row, so the document has no job in the queue.
        return !Counter(server, "SimpleSql", VarArrayOf({sql.c_str(), "REC", "", "N"}), company).IsEmpty();
    }

    ServerWorld world{Backend(GetParam())};
    // Declared after the world, so the clients are destroyed before the world they were reached
    // through.
    std::vector<ServerWorld::Client> m_clients;
};

TEST_P(SignOffService, AJobIsQueuedDecidedPassByPassAndItsStepsShown)
{
    // Two sessions are needed because a decision counts for the user of the session that makes it.
    Variant admin = Session("admin"), viewer = Session("viewer");
    EXPECT_EQ(Counter(admin, "INSERTMLJOB", SignOffJob(Job())).AsInteger(), 0);
    EXPECT_TRUE(Queued(admin));
    // The same job again gets 1 and not 0, because the first call has already locked the document.
    EXPECT_EQ(Counter(admin, "INSERTMLJOB", SignOffJob(Job())).AsInteger(), 1);

    // Asks the server anew on each call, so the same lambda shows the steps before, during and
    // after the flow.
    auto status = [&] { return StatusRows(Counter(admin, "GetMLApprove", VarArrayOf({"admin", "QC01", kCondition, "936"}))); };
    EXPECT_EQ(status(), (std::vector<std::string>{"1/1 签核: viewer(品管查询) 2024-03-15 09:30:00 |   "}));

    // Only the step's recipient decides it.
    EXPECT_NE(Failure([&] { Counter(admin, "RecordMLApprove", VarArrayOf({"KWAT27", kKeys, "Y"})); }).find("another user"),
        std::string::npos);
    auto flag = [&] {
        return world.Open()->Query("SELECT FLAG FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'").Rows[0][0].AsInt();
    };
    // Taken after queueing, which has raised FLAG already; the check below then measures the
    // viewer's decision alone.
    const std::int64_t before = flag();
    // Naming admin as next approver keeps the flow open: the status becomes "1" and pass 2 waits
    // for admin.
    EXPECT_EQ(Text(Counter(viewer, "RecordMLApprove", VarArrayOf({"KWAT27", kKeys, "Y", "admin"}))), "1");
    EXPECT_EQ(Status(), "1");
    // The change counts as a save, so a client holding the row as it was
    // cannot save over it.
    EXPECT_EQ(flag(), before + 1);
    // The first decision removes the job although the flow goes on, so an empty queue does not
    // mean a finished sign-off.
    EXPECT_FALSE(Queued(admin));
    EXPECT_EQ(Text(Counter(admin, "RecordMLApprove", VarArrayOf({"KWAT27", kKeys, "Y"}))), "3");
    EXPECT_EQ(Status(), "3");
    // Decided steps stay listed and the pass number rises, 1/1 then 2/1. The exact times match
    // only while the test world's clock stands at this moment.
    EXPECT_EQ(status(), (std::vector<std::string>{"1/1 签核: viewer(品管查询) 2024-03-15 09:30:00 | viewer 同意 2024-03-15 09:30:00",
                            "2/1 签核: admin(系统管理员) 2024-03-15 09:30:00 | admin 同意 2024-03-15 09:30:00"}));
    EXPECT_NE(Failure([&] { Counter(admin, "RecordMLApprove", VarArrayOf({"KWAT27", kKeys, "N"})); }).find("no step"),
        std::string::npos);

    // After the flow a new one may start (a void, say); it replaces
    // the old steps, and a rejection ends it.
    SignOffJobItems again = Job();
    again.Action = "2";
    // Without a contact person the step falls to the sender, which is why admin can reject it
    // below.
    again.Contact = "";
    EXPECT_EQ(Counter(admin, "INSERTMLJOB", SignOffJob(again)).AsInteger(), 0);
    // One row and not three: the two steps of the finished flow were dropped when the new job was
    // queued.
    EXPECT_EQ(status().size(), 1u);
    EXPECT_EQ(Text(Counter(admin, "RecordMLApprove", VarArrayOf({"KWAT27", kKeys, "N"}))), "2");
    EXPECT_EQ(Status(), "2");
    EXPECT_EQ(status().back(), "1/1 签核: admin(系统管理员) 2024-03-15 09:30:00 | admin 驳回 2024-03-15 09:30:00");
}

TEST_P(SignOffService, AJobIsRefusedUnlessItsNamesUsersAndFlowAreTheProgramsOwn)
{
    Variant admin = Session("admin");
    // Each case spoils one thing in a job that would otherwise be accepted, so the refusal can
    // only come from that. Passing TA001 as Remark uses two known names, yet fails because the
    // pair does not match the flow's rows.
    struct Case {
        const char* what;
        // A plain function pointer suffices because none of the lambdas captures anything.
        void (*change)(SignOffJobItems&);
        const char* failure; // "" when the answer is 2 (no flow)
    } cases[] = {
        {"a value of a field the flow is not given", [](SignOffJobItems& j) { j.Values = "DocType,C,3401;TA009,N,1;"; },
            "values list"},
        {"a values list without its separators", [](SignOffJobItems& j) { j.Values = "DocType,C,3401"; }, "values list"},
        {"a type letter other than N and C", [](SignOffJobItems& j) { j.Values = "DocType,X,3401;"; }, "values list"},
        {"a field the flow is not given", [](SignOffJobItems& j) { j.Fields = "M;TA009,N,DocType"; }, "fields list"},
        {"a head field passed as a body field", [](SignOffJobItems& j) { j.Fields = "D;TA001,C,DocType"; }, "fields list"},
        {"a field under another's passed name", [](SignOffJobItems& j) { j.Fields = "M;TA001,C,Remark"; }, "fields list"},
        {"another company", [](SignOffJobItems& j) { j.Company = kSecondDemoCompany; }, "another company"},
        {"another user", [](SignOffJobItems& j) { j.User = "viewer"; }, "another user"},
        {"an unknown action", [](SignOffJobItems& j) { j.Action = "9"; }, "no sign-off action"},
        {"a contact person of another company", [](SignOffJobItems& j) { j.Contact = "admin2"; }, "no user of the company"},
        {"another flow", [](SignOffJobItems& j) { j.Flow = "QC02"; }, ""},
        {"a document type without a flow", [](SignOffJobItems& j) { j.Keys = "3402||20240002||0001||0001||0001"; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh job for each case, so that changes do not add up from one case to the next.
        SignOffJobItems j = Job();
        c.change(j);
        if (*c.failure)
            EXPECT_NE(Failure([&] { Counter(admin, "INSERTMLJOB", SignOffJob(j)); }).find(c.failure), std::string::npos);
        else
            EXPECT_EQ(Counter(admin, "INSERTMLJOB", SignOffJob(j)).AsInteger(), 2);
    }
    // This job stops after its first four items, and must be refused as incomplete instead of
    // being read past its end.
    EXPECT_NE(Failure([&] { Counter(admin, "INSERTMLJOB", VarArrayOf({VarArrayOf({kDemoCompany, "KWAT27", kKeys, "admin"})})); })
                  .find("incomplete"),
        std::string::npos);
    // The viewer may look at documents, not send them.
    SignOffJobItems byViewer = Job();
    // The job must name the session's own user, or it would be refused as another user's before
    // showing that the viewer lacks the right to send.
    byViewer.User = "viewer";
    EXPECT_NE(Failure([&] { Counter(Session("viewer"), "INSERTMLJOB", SignOffJob(byViewer)); }).find("may not send"),
        std::string::npos);
    // None of the refusals above may have left a job behind for the standard document.
    EXPECT_FALSE(Queued(admin));
}

// Queueing and locking are one step: the stored document decides, and a
// queued one is locked ("S") with its save counted; a refusal leaves
// neither a job nor a lock.
TEST_P(SignOffService, AJobIsQueuedOnlyForTheStoredDocumentInItsStateAndLocksItInTheSameStep)
{
    Variant admin = Session("admin");
    // Gives status and save counter in one text, such as "N|4", so one comparison covers both.
    // COALESCE is needed because joining a NULL status would make the whole text NULL.
    auto head = [&](const char* number) {
        return world.Open()
            ->Query(std::string("SELECT COALESCE(TA021, '') || '|' || CAST(FLAG AS INTEGER) FROM QMSTA WHERE COMPANY = 'DEMO' AND "
                                "TA002 = '") +
                number + "'")
            .Rows[0][0]
            .AsText();
    };
    // Both documents as they were before any case, the measure for "left untouched" below.
    const std::string confirmed = head("20240001"), open = head("20240002");
    struct Case {
        const char* what;
        const char* keys;
        const char* action;
        const char* setup; // SQL run first, or nullptr
        int answer;
    } cases[] = {
        {"no such document", "3401||20249999||0001||0001||0001", "0", nullptr, 3},
        {"too few keys", "3401||20240002", "0", nullptr, 3},
        {"a confirm of a confirmed document", "3401||20240001||0001||0001||0001", "0", nullptr, 3},
        {"an un-confirm of an open document", kKeys, "1", nullptr, 3},
        {"a cancel of a void that is none", kKeys, "3", nullptr, 3},
        {"a document another sign-off holds", kKeys, "0", "UPDATE QMSTA SET TA021 = '1' WHERE TA002 = '20240002'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setup)
            world.Open()->Execute(c.setup);
        SignOffJobItems j = Job(c.keys);
        j.Action = c.action;
        EXPECT_EQ(Counter(admin, "INSERTMLJOB", SignOffJob(j)).AsInteger(), c.answer);
        // Also holds for the answer 1: the status "1" set by hand blocks the document even though
        // no job for it is in the queue.
        EXPECT_FALSE(Queued(admin, kDemoCompany, c.keys));
        // Both documents are compared after every case, so a refusal that locked or counted the
        // wrong one would show as well.
        EXPECT_EQ(head("20240001"), confirmed);
        if (c.setup)
            world.Open()->Execute("UPDATE QMSTA SET TA021 = 'N' WHERE TA002 = '20240002'");
        EXPECT_EQ(head("20240002"), open);
    }
    // An un-confirm of the confirmed document and a void of the open one
    // are queued, each locked with its save counted.
    SignOffJobItems undo = Job("3401||20240001||0001||0001||0001");
    undo.Action = "1";
    EXPECT_EQ(Counter(admin, "INSERTMLJOB", SignOffJob(undo)).AsInteger(), 0);
    SignOffJobItems voiding = Job();
    voiding.Action = "2";
    EXPECT_EQ(Counter(admin, "INSERTMLJOB", SignOffJob(voiding)).AsInteger(), 0);
    // The counter is the part after "|", so a document that read "N|4" must now read "S|5":
    // locked, and saved exactly once more.
    EXPECT_EQ(head("20240001"), "S|" + std::to_string(std::stoi(confirmed.substr(confirmed.find('|') + 1)) + 1));
    EXPECT_EQ(head("20240002"), "S|" + std::to_string(std::stoi(open.substr(open.find('|') + 1)) + 1));
    EXPECT_TRUE(Queued(admin));
}

TEST_P(SignOffService, EachCompanyKeepsItsOwnQueueStepsAndStatus)
{
    const char* keys = "3401||20240001||0001||0001||0001";
    const char* condition = "QMSTA.TA001 = '3401' and QMSTA.TA002 = '20240001' and QMSTA.TA003 = '0001' and QMSTA.TAC04 = "
                            "'0001' and QMSTA.TA026 = '0001'";
    // Both companies hold a document 20240001 with the same keys, so only the session's company
    // tells them apart.
    Variant admin = Session("admin"), admin2 = Session("admin2", kSecondDemoCompany);
    // The first company's document is confirmed, the second's not.
    SignOffJobItems mine = Job(keys);
    // With no contact person each sender is their own first recipient, so a single approval by
    // admin can end the first flow.
    mine.Contact = "";
    mine.Action = "1";
    SignOffJobItems theirs = mine;
    // The second company's document is still open, so it takes a confirm ("0") where the first
    // takes an un-confirm ("1").
    theirs.Action = "0";
    theirs.Company = kSecondDemoCompany;
    theirs.User = "admin2";
    EXPECT_EQ(Counter(admin, "INSERTMLJOB", SignOffJob(mine)).AsInteger(), 0);
    // The same document number of the other company is a document of its own.
    EXPECT_FALSE(Queued(admin2, kSecondDemoCompany, keys));
    std::string error;
    // Asked before the second company queues anything: finding a step here would mean the first
    // company's steps leak across.
    EXPECT_TRUE(StatusRows(Counter(admin2, "GetMLApprove", VarArrayOf({"admin2", "QC01", condition, "936"}), kSecondDemoCompany), &error).empty());
    EXPECT_EQ(error, "1 此单据没有签核记录");
    EXPECT_NE(Failure([&] { Counter(admin2, "RecordMLApprove", VarArrayOf({"KWAT27", keys, "Y"}), kSecondDemoCompany); }).find("no step"),
        std::string::npos);
    EXPECT_EQ(Counter(admin2, "INSERTMLJOB", SignOffJob(theirs), kSecondDemoCompany).AsInteger(), 0);
    // Ends the first company's flow while the second's is waiting; the checks that follow show
    // that the second keeps its lock and its job.
    EXPECT_EQ(Text(Counter(admin, "RecordMLApprove", VarArrayOf({"KWAT27", keys, "Y"}))), "3");
    EXPECT_EQ(Status(kDemoCompany, "20240001"), "3");
    // Queued, the second company's document waits locked ("S").
    EXPECT_EQ(Status(kSecondDemoCompany, "20240001"), "S");
    EXPECT_TRUE(Queued(admin2, kSecondDemoCompany, keys));
    EXPECT_NE(Failure([&] { Counter(admin, "GetMLApprove", VarArrayOf({"admin2", "QC01", condition, "936"})); }).find("another user"),
        std::string::npos);
}

TEST_P(SignOffService, TheKeyConditionOfAStatusRequestIsReadAsKeyValuesOnly)
{
    Variant admin = Session("admin");
    // A document whose number holds a quote.
    world.Open()->ExecuteScript("DELETE FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240002';"
                                "UPDATE QMSTA SET TA002 = 'O''B' WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
    // A job carries the plain value O'B, while the conditions below write it as an SQL literal
    // with the quote doubled, O''B. Both must lead to the same document.
    SignOffJobItems j = Job("3401||O'B||0001||0001||0001");
    EXPECT_EQ(Counter(admin, "INSERTMLJOB", SignOffJob(j)).AsInteger(), 0);
    // Shortens an answer to the first digit of its error number and the count of steps: "0:1" is
    // one step found, "1:0" no sign-off record, "2:0" a condition that is not accepted.
    auto answer = [&](const std::string& condition) {
        std::string error;
        std::size_t rows = StatusRows(Counter(admin, "GetMLApprove", VarArrayOf({"admin", "QC01", condition.c_str(), "936"})), &error).size();
        return error.substr(0, 1) + ":" + std::to_string(rows);
    };
    const std::string tail = " and QMSTA.TA003 = '0001' and QMSTA.TAC04 = '0001' and QMSTA.TA026 = '0001'";
    EXPECT_EQ(answer("QMSTA.TA001 = '3401' and QMSTA.TA002 = 'O''B'" + tail), "0:1");
    // The order of the keys, the letter case of the table name and of "and", and quotes around a
    // number make no difference.
    EXPECT_EQ(answer("qmsta.TA026 = '0001' AND QMSTA.TA002 = 'O''B' and QMSTA.TA001 = 3401 and QMSTA.TA003 = '0001' and QMSTA.TAC04 = '0001'"),
        "0:1");
    // Conditions that are more than a list of this table's keys get 2: an added "or", a column of
    // QMSTB, a second statement, and a single quote that ends the literal too early.
    EXPECT_EQ(answer("QMSTA.TA001 = '3401' and QMSTA.TA002 = 'O''B'" + tail + " or 1 = 1"), "2:0");
    EXPECT_EQ(answer("QMSTA.TA001 = '3401' and QMSTB.TA002 = 'O''B'" + tail), "2:0");
    EXPECT_EQ(answer("QMSTA.TA001 = '3401'; DELETE FROM QMSTA"), "2:0");
    EXPECT_EQ(answer("QMSTA.TA001 = '3401' and QMSTA.TA002 = 'O'B'" + tail), "2:0");
    // Well formed but without TA026, so it is read and simply matches no record: 1, not 2.
    EXPECT_EQ(answer("QMSTA.TA001 = '3401' and QMSTA.TA002 = 'O''B' and QMSTA.TA003 = '0001' and QMSTA.TAC04 = '0001'"), "1:0");
    // All four documents are still there, so the DELETE inside a condition was never carried out.
    EXPECT_EQ(world.Open()->Query("SELECT COUNT(*) FROM QMSTA").Rows[0][0].AsInt(), 4);
}

TEST_P(SignOffService, TheOpinionPageIsAnAddressOfTheServiceWithTheFormEncoded)
{
    Variant admin = Session("admin");
    // Form and sheet are put into the XML as given, so the caller must pass them already escaped,
    // as with "&amp;" below.
    auto request = [](const char* user, const char* form, const char* sheet) {
        return std::string("<Request><RequestMethod>GetApproveOpinion</RequestMethod><LogOnInfo><SenderIP>10.0.0.1</SenderIP>"
                           "<ReceiverIP></ReceiverIP><MLSiteName>总部</MLSiteName><MLLogonID>") +
            user + "</MLLogonID><SystemID>Korvel</SystemID ></LogOnInfo><RequestContent><ContentText><Form><TargetFormID>" + form +
            "</TargetFormID><TargetSheetNo>" + sheet + "</TargetSheetNo></Form></ContentText></RequestContent></Request>";
    };
    // The sheet travels through two encodings: "3401&amp;x y" in the XML is the value "3401&x y",
    // which the address must carry as "3401%26x%20y".
    Variant answer = Counter(admin, "CallWebService", VarArrayOf({"", "", GB(request("admin", "KWAT27", "3401&amp;x y")), "N"}));
    pugi::xml_document doc;
    // An ASSERT, since the address can only be looked up in a document that was parsed.
    ASSERT_TRUE(doc.load_string(("<?xml version=\"1.0\"?>" + Text(answer)).c_str())) << Text(answer);
    EXPECT_EQ(std::string(doc.select_node("//Response/ResponseContent/ContentText/URL").node().child_value()),
        "http://127.0.0.1/signoff/opinion?company=DEMO&form=KWAT27&sheet=3401%26x%20y");
    // The logon ID inside the request must be the session's user, just as for jobs and status
    // requests.
    EXPECT_NE(Failure([&] { Counter(admin, "CallWebService", VarArrayOf({"", "", GB(request("viewer", "KWAT27", "1")), "N"})); })
                  .find("another user"),
        std::string::npos);
    // A different method, a different root element and text that is no XML must each fail; which
    // message they give is left open.
    for (const char* bad : {"<Request><RequestMethod>Delete</RequestMethod></Request>", "<Response/>", "not xml"})
        EXPECT_NE(Failure([&] { Counter(admin, "CallWebService", VarArrayOf({"", "", bad, "N"})); }), "") << bad;
}

// Runs each test above once for every combination ServerParams() yields; the fixture takes both
// the back end and the way to reach the server from that parameter.
INSTANTIATE_TEST_SUITE_P(BothWays, SignOffService, ServerParams(), ServerParamName);

} // namespace
