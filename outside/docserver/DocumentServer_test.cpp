#include "outside/docserver/DocumentServer.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace appserver::testing;

std::string Slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The document server of a process whose work center logged in as a demo
// user, reaching the server the fixture's way, with the client's data
// folder in the world's folder.
class TDocumentServerTest : public ::testing::TestWithParam<ServerParam> {
protected:
    void SetUp() override
    {
        KW_SKIP_UNLESS_WORLD(World);
        SetUserDataFolder(World.Folder() / "client");
        workcenter::TWorkCenterSettings s;
        if (WayOf(GetParam()) == Way::Daemon) {
            s.Address = "localhost";
            s.Port = World.RunningDaemon().Port();
        }
        workcenter::SetWorkCenterSettings(s);
        docserver::RegisterDocumentServer();
        LogIn("admin");
    }
    void TearDown() override
    {
        appserver::SetLocalSessionToken("");
        workcenter::SetWorkCenterSettings({});
    }

    void LogIn(const std::string& user, const std::string& company = appserver::kDemoCompany)
    {
        appserver::SetLocalSessionToken(World.TokenFor(user, company));
    }
    int CheckOut(const Variant& args, Variant& out)
    {
        Variant dms = CreateOleObject("VurerC.DMSClass1"), a = args;
        return dms.OleFunctionRef("CheckOut", {&a, &out}).AsInteger();
    }
    std::filesystem::path DataFolder() const { return World.Folder() / "client"; }

    TEnvironmentOverride Environment;
    ServerWorld World{Backend(GetParam())};
};

TEST_P(TDocumentServerTest, CheckOutCopiesTheItemsDocumentIntoTheUsersFolder)
{
    Variant out;
    ASSERT_EQ(CheckOut(VarArrayOf({"admin", "R", "DOC-P1001", "1", ""}), out), 0);
    const std::filesystem::path copy = DataFolder() / "dms" / "admin" / std::u8string(u8"P1001-规格书.txt");
    EXPECT_EQ(LocalPath(VarToStr(out[0])), copy);
    EXPECT_EQ(Slurp(copy), "十字螺丝 M3x8 镀锌: 规格书\r\n");

    // A later check-out replaces the copy, and a link planted in its place
    // is replaced, never written through.
    std::filesystem::remove(copy);
    const std::filesystem::path victim = World.Folder() / "victim.txt";
    std::ofstream(victim) << "keep";
    std::filesystem::create_symlink(victim, copy);
    ASSERT_EQ(CheckOut(VarArrayOf({"admin", "R", "DOC-P1001", "1", ""}), out), 0);
    EXPECT_EQ(Slurp(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(copy));
    EXPECT_EQ(Slurp(copy), "十字螺丝 M3x8 镀锌: 规格书\r\n");
}

TEST_P(TDocumentServerTest, AnswersWhatItCannotCheckOut)
{
    struct Case {
        const char* what;
        Variant args;
        int result;
    } cases[] = {
        {"unknown document", VarArrayOf({"admin", "R", "DOC-NONE", "1", ""}), docserver::coNoDocument},
        {"unknown revision", VarArrayOf({"admin", "R", "DOC-P1001", "2", ""}), docserver::coNoDocument},
        {"mode other than R", VarArrayOf({"admin", "W", "DOC-P1001", "1", ""}), docserver::coNoSuchMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Variant out;
        EXPECT_EQ(CheckOut(c.args, out), c.result);
        EXPECT_TRUE(out.IsEmpty());
    }
    EXPECT_FALSE(std::filesystem::exists(DataFolder() / "dms"));
}

TEST_P(TDocumentServerTest, NoUserIdOrStoredNameLeavesTheUsersFolder)
{
    // A user id that is not the session's, or one that would climb out of
    // the folder, is refused before anything is written.
    for (const char* user : {"viewer", "../admin", "..", "/tmp/x", "a\\b"}) {
        SCOPED_TRACE(user);
        Variant out;
        EXPECT_THROW(CheckOut(VarArrayOf({user, "R", "DOC-P1001", "1", ""}), out), EOleException);
    }
    // Names stored in the document store some other way are no file names
    // here.
    auto db = World.Open();
    const std::string longName(256, 'a');
    int n = 0;
    for (const std::string& name : {std::string("../escaped.txt"), std::string("/tmp/escaped.txt"),
             std::string("..\\escaped.txt"), std::string("C:escaped.txt"), std::string(".."), longName}) {
        SCOPED_TRACE(name);
        const std::string id = "DOC-BAD" + std::to_string(++n);
        try {
            db->Execute("INSERT INTO DMSDOC (DocID, Revision, DocName, DocType, FileSize, Content) VALUES (?, '1', ?, 'TXT', 1, ?)",
                {id, name, appserver::SqlBlob{'x'}});
        } catch (const appserver::EStorageError&) {
            continue; // a name longer than the column is not even stored
        }
        Variant out;
        EXPECT_THROW(CheckOut(VarArrayOf({"admin", "R", AnsiString(id), "1", ""}), out), EOleException);
    }
    EXPECT_FALSE(std::filesystem::exists(World.Folder() / "escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists(DataFolder() / "dms" / "escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/escaped.txt"));
}

TEST_P(TDocumentServerTest, TheStoreIsReadWithAReadRightAndNeverWithoutALogin)
{
    // Item documents are no company's: a user who may read in a program
    // reads them, the guest, who may read nowhere, does not.
    LogIn("viewer");
    Variant out;
    EXPECT_EQ(CheckOut(VarArrayOf({"viewer", "R", "DOC-P1001", "1", ""}), out), 0);
    EXPECT_TRUE(std::filesystem::exists(DataFolder() / "dms" / "viewer"));
    LogIn("guest");
    EXPECT_ANY_THROW(CheckOut(VarArrayOf({"guest", "R", "DOC-P1001", "1", ""}), out));
    EXPECT_FALSE(std::filesystem::exists(DataFolder() / "dms" / "guest" / std::u8string(u8"P1001-规格书.txt")));
    appserver::SetLocalSessionToken("");
    EXPECT_ANY_THROW(CheckOut(VarArrayOf({"viewer", "R", "DOC-P1001", "1", ""}), out));
}

INSTANTIATE_TEST_SUITE_P(All, TDocumentServerTest, ServerParams(), ServerParamName);

} // namespace
