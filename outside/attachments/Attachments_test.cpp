#include "outside/attachments/Attachments.h"

#include "outside/appserver/DocumentFiles.h"
#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/StdDlgs.h"
#include "platform/ui/core/Screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace appserver::testing;
using attachments::TfrmAttachments;

AnsiString GB(const char* utf8) { return Utf8ToAnsi(utf8, 936); }

std::string Slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spit(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The scripted user picks the file in the next file dialog.
void PickInFileDialog(const std::filesystem::path& file)
{
    ScriptedUser().ActOnForm<TFileDialogForm>([file](TFileDialogForm* d) {
        d->edFileName->SetText(WindowsPath(file));
        ScriptedUser().Click(d->btnOK);
    });
}

const Variant kDocument = VarArrayOf({"DEMO", "KWAT27", "3401||20240001"});

// The attachment manager of a process whose work center logged in as a
// demo user, reaching the server the fixture's way.
class TAttachmentManagerTest : public ::testing::TestWithParam<ServerParam> {
protected:
    void SetUp() override
    {
        KW_SKIP_UNLESS_WORLD(World);
        ScriptedUser().Reset();
        workcenter::TWorkCenterSettings s;
        if (WayOf(GetParam()) == Way::Daemon) {
            s.Address = "localhost";
            s.Port = World.RunningDaemon().Port();
        }
        workcenter::SetWorkCenterSettings(s);
        attachments::RegisterAttachmentManager();
        appserver::SetLocalSessionToken(World.TokenFor("admin"));
    }
    void TearDown() override
    {
        appserver::SetDocumentFileLimits({});
        appserver::SetLocalSessionToken("");
        workcenter::SetWorkCenterSettings({});
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
        ScriptedUser().Reset();
        EXPECT_EQ(Screen->FormCount(), 0);
    }

    Variant Manager(const char* editable = "1", const char* company = "DEMO", const char* user = "admin")
    {
        Variant am = CreateOleObject("VadizeC.Class1");
        am.OleProcedure("Init", VarArrayOf({company, user, "KWAT27", "3401||20240001", "TA001||TA002", editable}));
        am.OlePropertySet("ParentHandle", 0);
        return am;
    }
    std::int64_t Count(const char* sql)
    {
        return World.Open()->Query(sql).Rows[0][0].AsInt();
    }

    ServerWorld World{Backend(GetParam())};
};

TEST_P(TAttachmentManagerTest, AddsSavesAndDeletesTheDocumentsFiles)
{
    const std::string content("report\0\xff bytes", 14);
    const std::filesystem::path source = World.Folder() / "in" / std::u8string(u8"检验报告.txt");
    const std::filesystem::path copy = World.Folder() / "out" / "copy.txt";
    Spit(source, content);
    std::filesystem::create_directories(copy.parent_path());

    ScriptedUser().ActOnForm<TfrmAttachments>([&](TfrmAttachments* f) {
        EXPECT_TRUE(f->Files().empty());
        EXPECT_FALSE(f->btnSave->Enabled());
        PickInFileDialog(source);
        ScriptedUser().Click(f->btnAdd);
        ASSERT_EQ(f->Files().size(), 1u);
        EXPECT_EQ(f->Files()[0].FileName, GB("检验报告.txt"));
        EXPECT_EQ(f->Files()[0].FileSize, 14);
        EXPECT_EQ(f->Files()[0].UserID, "admin");
        // The form's attachment image reads the keys that have files.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ATTACH WHERE Parent = 'KWAT27' AND CompanyID = 'DEMO' AND "
                        "KeyValues = '3401||20240001' AND KeyFields = 'TA001||TA002'"),
            1);

        PickInFileDialog(copy);
        ScriptedUser().Click(f->btnSave);
        EXPECT_EQ(Slurp(copy), content);

        ScriptedUser().AnswerMessage(mbYes, GB("检验报告.txt"));
        ScriptedUser().Click(f->btnDelete);
        EXPECT_TRUE(f->Files().empty());
        ScriptedUser().Click(f->btnClose);
    });
    EXPECT_EQ(Manager().OleFunction("ShowModal").AsInteger(), mrOk);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ATTACHFILE"), 0);
}

TEST_P(TAttachmentManagerTest, AReadOnlyWindowListsAndSavesOnly)
{
    appserver::TDocumentServerLink link("127.0.0.1", 0);
    link.Server().OleFunction("StoreDocumentFile", kDocument, "TA001||TA002", "a.txt", VarArrayFromBytes(std::string_view("abc")));
    ScriptedUser().ActOnForm<TfrmAttachments>([&](TfrmAttachments* f) {
        ASSERT_EQ(f->Files().size(), 1u);
        EXPECT_FALSE(f->btnAdd->Enabled());
        EXPECT_FALSE(f->btnDelete->Enabled());
        EXPECT_TRUE(f->btnSave->Enabled());
        ScriptedUser().Click(f->btnClose);
    });
    Manager("0").OleFunction("ShowModal");
}

TEST_P(TAttachmentManagerTest, ShowsTheServersRefusalAndKeepsWhatItHas)
{
    appserver::SetDocumentFileLimits({.PerFile = 16, .PerDocument = 20});
    const std::filesystem::path first = World.Folder() / "in" / "first.bin", second = World.Folder() / "in" / "second.bin";
    Spit(first, std::string(12, 'a'));
    Spit(second, std::string(12, 'b'));
    ScriptedUser().ActOnForm<TfrmAttachments>([&](TfrmAttachments* f) {
        PickInFileDialog(first);
        ScriptedUser().Click(f->btnAdd);
        PickInFileDialog(second);
        ScriptedUser().AnswerMessage(mbOK, "20 bytes");
        ScriptedUser().Click(f->btnAdd);
        ASSERT_EQ(f->Files().size(), 1u);
        EXPECT_EQ(f->Files()[0].FileName, "first.bin");
        ScriptedUser().Click(f->btnClose);
    });
    Manager().OleFunction("ShowModal");
    EXPECT_EQ(ScriptedUser().Shown().back().Type, mtError);
}

TEST_P(TAttachmentManagerTest, OpensNoWindowForADocumentItCannotName)
{
    Variant am = CreateOleObject("VadizeC.Class1");
    EXPECT_THROW(am.OleFunction("ShowModal"), EOleException);
    EXPECT_THROW(am.OleProcedure("Init", VarArrayOf({"DEMO", "admin", "KWAT27"})), EOleException);
    EXPECT_THROW(am.OleProcedure("Init", VarArrayOf({"DEMO", "admin", "KWAT27", "", "TA001", "1"})), EOleException);
    // Another company's or user's document is not the session's to show.
    EXPECT_THROW(Manager("1", "DEMO2").OleFunction("ShowModal"), EOleException);
    EXPECT_THROW(Manager("1", "DEMO", "viewer").OleFunction("ShowModal"), EOleException);
    EXPECT_TRUE(ScriptedUser().Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(All, TAttachmentManagerTest, ServerParams(), ServerParamName);

} // namespace
