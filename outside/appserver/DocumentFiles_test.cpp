/*
 * Tests the document members from the caller's side, through OleFunction, for each combination of
 * route and back end in ServerParams, and IsPlainFileName directly. A test gets its clients from
 * As, stores through the Store helper and then counts table rows over a separate storage handle,
 * so a refusal is checked both by its exception and by what it left behind. The limits are shared
 * by the process and are put back after each test.
 */
#include "outside/appserver/DocumentFiles.h"

#include "outside/appserver/ServerTesting_test.h"

#include <gtest/gtest.h>

namespace appserver {
namespace {

using namespace appserver::testing;

const char* const kKeys = "3401||20240001";

// The parameters stand in the order in which tests vary them, not in the order of the array, which
// is company, program, keys.
Variant Document(const char* company = kDemoCompany, const char* keys = kKeys, const char* program = "KWAT27")
{
    return VarArrayOf({company, program, keys});
}

// Built from both ends of the span, so that NUL bytes in the content are kept and compared.
std::string Text(const Variant& bytes)
{
    std::span<const std::uint8_t> b = bytes.Bytes();
    return std::string(b.begin(), b.end());
}

// The document members of the server, reached by a demo user either way on
// either back end.
class DocumentFileMembers : public ::testing::TestWithParam<ServerParam> {
protected:
    void SetUp() override { KW_SKIP_UNLESS_WORLD(World); }
    // The bounds outlive the fixture, so a test that lowered them would otherwise make later ones
    // fail. The empty braces give the struct's defaults.
    void TearDown() override { SetDocumentFileLimits({}); }

    // Each call opens a further client with its own token. Clients are held by pointer, so a
    // reference returned earlier stays valid when the vector grows, and one test can use two users
    // side by side.
    Variant& As(const std::string& user, const std::string& company = kDemoCompany)
    {
        m_clients.push_back(std::make_unique<ServerWorld::Client>(World.Reach(WayOf(GetParam()), World.TokenFor(user, company))));
        return m_clients.back()->Server;
    }
    static int Store(Variant& server, const Variant& document, const AnsiString& name, std::string_view bytes)
    {
        return server.OleFunction("StoreDocumentFile", document, "TA001||TA002", name, VarArrayFromBytes(bytes)).AsInteger();
    }
    // Looks at the table itself, so it also sees rows that the members would not list. The table
    // name is joined into the SQL, so pass only literals.
    std::int64_t Count(const char* table)
    {
        return World.Open()->Query(std::string("SELECT COUNT(*) FROM ") + table).Rows[0][0].AsInt();
    }

    ServerWorld World{Backend(GetParam())};

private:
    // Declared after World and so destroyed before it: the clients go while the world they reach
    // still stands.
    std::vector<std::unique_ptr<ServerWorld::Client>> m_clients;
};

TEST_P(DocumentFileMembers, KeepEachDocumentsFilesInTheSessionsCompany)
{
    Variant& admin = As("admin");
    // The length is given because the text holds a NUL; without it the string would end after "a".
    const std::string binary("a\0b\xff", 4);
    EXPECT_EQ(Store(admin, Document(), "one.bin", binary), 1);
    EXPECT_EQ(Store(admin, Document(), "two.txt", "two"), 2);
    // A row the list holds without content here keeps its number.
    World.Open()->Execute("INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo) VALUES ('KWAT27', 'DEMO', '3401||20240002', 1)");
    EXPECT_EQ(Store(admin, Document(kDemoCompany, "3401||20240002"), "other.txt", "x"), 2);

    Variant rows = admin.OleFunction("ListDocumentFiles", Document());
    ASSERT_EQ(VarArrayHighBound(rows, 1), 1);
    EXPECT_EQ(rows[0][0].AsInteger(), 1);
    EXPECT_EQ(VarToStr(rows[0][1]), "one.bin");
    EXPECT_EQ(rows[0][2].AsInteger(), 4);
    EXPECT_EQ(VarToStr(rows[0][3]), "admin");
    // A fixed date, which holds only while the clock the server reads is kept at that day.
    EXPECT_EQ(VarToStr(rows[0][4]), "20240315");
    EXPECT_EQ(VarToStr(rows[1][1]), "two.txt");
    Variant file = admin.OleFunction("FetchDocumentFile", Document(), 1);
    EXPECT_EQ(VarToStr(file[0]), "one.bin");
    EXPECT_EQ(Text(file[1]), binary);

    // The second company's administrator neither reaches the first
    // company's files nor finds them under the same keys in its own.
    Variant& other = As("admin2", kSecondDemoCompany);
    // The list takes one argument and the other two take two. The right count matters, as a wrong
    // one could raise by itself and hide a missing company check.
    for (const char* member : {"ListDocumentFiles", "FetchDocumentFile", "DeleteDocumentFile"}) {
        SCOPED_TRACE(member);
        if (std::string(member) == "ListDocumentFiles")
            EXPECT_THROW(other.OleFunction(member, Document()), EOleException);
        else
            EXPECT_THROW(other.OleFunction(member, Document(), 1), EOleException);
    }
    EXPECT_THROW(Store(other, Document(), "x.txt", "x"), EOleException);
    // With its own company in the key the request is allowed, so the list is Empty and not
    // refused, while fetching a number that is not there still raises.
    EXPECT_TRUE(other.OleFunction("ListDocumentFiles", Document(kSecondDemoCompany)).IsEmpty());
    EXPECT_THROW(other.OleFunction("FetchDocumentFile", Document(kSecondDemoCompany), 1), EOleException);

    EXPECT_TRUE(admin.OleFunction("DeleteDocumentFile", Document(), 1).AsBoolean());
    EXPECT_FALSE(admin.OleFunction("DeleteDocumentFile", Document(), 1).AsBoolean());
    EXPECT_THROW(admin.OleFunction("FetchDocumentFile", Document(), 1), EOleException);
    // Three files were stored, two under the first keys and one under the second, and one was
    // deleted.
    EXPECT_EQ(Count("ATTACHFILE"), 2);
}

// The statement below names only ATTACH, yet the content has to go with it, so that no bytes stay
// behind without a list row.
TEST_P(DocumentFileMembers, DeletingTheDocumentsAttachmentRowsTakesTheirContent)
{
    Variant& admin = As("admin");
    Store(admin, Document(), "one.txt", "1");
    Store(admin, Document(), "two.txt", "2");
    // What the form runs after deleting a document.
    admin.OleFunction("Connect", VarArrayOf({"KWAT27", "admin", kDemoCompany, kDemoCompany, "True", "False"}));
    // Named variables, because OleFunctionRef takes its arguments by address.
    Variant name("TransactionSQL"), extra(VarArrayOf({kDemoCompany, "DEMO"})),
        params(VarArrayOf({VarArrayOf({"DELETE FROM ATTACH WHERE Parent='KWAT27' AND CompanyID='DEMO' AND KeyValues='3401||20240001'"}), ""}));
    admin.OleFunctionRef("GETCOUNTER", {&name, &params, &extra});
    EXPECT_EQ(Count("ATTACH"), 0);
    EXPECT_EQ(Count("ATTACHFILE"), 0);
    EXPECT_TRUE(admin.OleFunction("ListDocumentFiles", Document()).IsEmpty());
}

TEST_P(DocumentFileMembers, RefuseNamesThatCouldLeaveTheirFolder)
{
    Variant& admin = As("admin");
    // The name with a NUL is built with its length, since a plain literal would be cut to "x" and
    // accepted. The name of 256 letters is one byte over the limit.
    const AnsiString refused[] = {"../x", "..", ".", "", "/etc/passwd", "a/b", "a\\b", "..\\..\\x", "C:x",
        AnsiString(std::string("x\0y", 3)), AnsiString(std::string(256, 'a')), " lead", "trail.", "a|b", "a\tb"};
    for (const AnsiString& name : refused) {
        SCOPED_TRACE(name.str());
        EXPECT_THROW(Store(admin, Document(), name, "x"), EOleException);
    }
    // Nor is a key text longer than the attachment list keeps.
    const std::string longKeys(256, 'k');
    // Open does not measure the keys, so this refusal comes from the database, and the count below
    // shows that no list row was left.
    EXPECT_THROW(Store(admin, Document(kDemoCompany, longKeys.c_str()), "x.txt", "x"), EOleException);
    EXPECT_EQ(Count("ATTACH"), 0);
    // A name of the longest length, in Chinese, with blanks inside, is kept.
    for (const AnsiString& name : {AnsiString(std::string(255, 'a')), Utf8ToAnsi("检验 报告.pdf", 936)}) {
        SCOPED_TRACE(name.str());
        EXPECT_NO_THROW(Store(admin, Document(), name, "x"));
    }
}

TEST_P(DocumentFileMembers, BoundTheSizeOfAFileAndOfADocumentsFiles)
{
    // The bounds are globals, so setting them here works only because the server under test runs
    // in this process.
    SetDocumentFileLimits({.PerFile = 10, .PerDocument = 15});
    Variant& admin = As("admin");
    EXPECT_THROW(Store(admin, Document(), "big.bin", std::string(11, 'x')), EOleException);
    EXPECT_EQ(Store(admin, Document(), "ten.bin", std::string(10, 'x')), 1);
    // 10 bytes are held and 10 + 6 = 16 is over 15, though 6 alone is within the bound for one
    // file. The next file brings the sum to exactly 15 and gets number 2, so the refused one used
    // up no number.
    EXPECT_THROW(Store(admin, Document(), "six.bin", std::string(6, 'x')), EOleException);
    EXPECT_EQ(Store(admin, Document(), "five.bin", std::string(5, 'x')), 2);
    // Another document has a bound of its own.
    EXPECT_EQ(Store(admin, Document(kDemoCompany, "3401||20240002"), "ten.bin", std::string(10, 'x')), 1);
    EXPECT_EQ(Count("ATTACHFILE"), 3);
}

TEST_P(DocumentFileMembers, FollowTheUsersRightsInTheProgram)
{
    // The file has to exist first, or the viewer's calls could fail for lack of a file and not for
    // lack of a right.
    Store(As("admin"), Document(), "one.txt", "1");
    // Query and print only: the viewer reads the files but changes none.
    Variant& viewer = As("viewer");
    EXPECT_FALSE(viewer.OleFunction("ListDocumentFiles", Document()).IsEmpty());
    EXPECT_EQ(Text(viewer.OleFunction("FetchDocumentFile", Document(), 1)[1]), "1");
    EXPECT_THROW(Store(viewer, Document(), "x.txt", "x"), EOleException);
    EXPECT_THROW(viewer.OleFunction("DeleteDocumentFile", Document(), 1), EOleException);
    // No rights at all, no program, no document, no login: nothing.
    EXPECT_THROW(As("guest").OleFunction("ListDocumentFiles", Document()), EOleException);
    // The viewer may query KWAT27, as shown above, so each of these three refusals comes from the
    // one part of the document that is wrong: an unknown program, a missing element, empty keys.
    EXPECT_THROW(viewer.OleFunction("ListDocumentFiles", Document(kDemoCompany, kKeys, "NOSUCH")), EOleException);
    EXPECT_THROW(viewer.OleFunction("ListDocumentFiles", VarArrayOf({kDemoCompany, "KWAT27"})), EOleException);
    EXPECT_THROW(viewer.OleFunction("ListDocumentFiles", Document(kDemoCompany, "")), EOleException);
    // An empty token stands for no login; As is not used because it always asks for a user's
    // token.
    ServerWorld::Client anonymous = World.Reach(WayOf(GetParam()), "");
    EXPECT_THROW(anonymous.Server.OleFunction("ListDocumentFiles", Document()), EOleException);
    // Still the administrator's one file: none of the refused calls added or removed a row.
    EXPECT_EQ(Count("ATTACH"), 1);
}

INSTANTIATE_TEST_SUITE_P(All, DocumentFileMembers, ServerParams(), ServerParamName);

TEST(IsPlainFileName, KeepsANameInsideItsFolder)
{
    struct Case {
        // A std::string and not a char pointer, so that the case with a NUL keeps its full length.
        std::string name;
        bool plain;
    } cases[] = {
        {"report.pdf", true}, {"检验 报告.txt", true}, {".hidden", true}, {std::string(255, 'a'), true},
        {"", false}, {".", false}, {"..", false}, {"../x", false}, {"x/..", false}, {"/abs", false},
        {"a\\b", false}, {"C:x", false}, {std::string("a\0b", 3), false}, {"a\nb", false}, {"a\x7f", false},
        {std::string(256, 'a'), false}, {"x.", false}, {"x ", false}, {" x", false}, {"a*b", false},
        {"a?b", false}, {"a\"b", false}, {"a<b", false}, {"a>b", false}, {"a|b", false},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, as all cases share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPlainFileName(c.name), c.plain);
    }
}

} // namespace
} // namespace appserver
