#include "host/UserDefINI.h"

#include "host/HostTesting_test.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host_testing::THostFixture;

const char* const kUserDef = "C:\\Halvern\\Client\\UserDef.ini";

class UserDefIniTest : public ::testing::Test {
protected:
    UserDefIniTest()
    {
        fx.SetHostKey("C:\\Halvern\\Client", "D:\\Halvern\\Server");
        ForceDirectories("C:\\Halvern\\Client");
    }
    std::string FileText() { return testing_rtl::ReadLocalFile(LocalPath(kUserDef)); }

    THostFixture fx;
};

TEST_F(UserDefIniTest, FileLivesInTheClientFolder)
{
    TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
    EXPECT_EQ(defs->FileName(), kUserDef);
}

TEST_F(UserDefIniTest, WithoutAFileEveryKeyHasNoDefault)
{
    TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
    EXPECT_EQ(defs->GetFormat("KWAT27", "A001"), "<New>");
    EXPECT_EQ(defs->GetFormat("", ""), "<New>");
    EXPECT_FALSE(FileExists(kUserDef));
}

TEST(TUserDefIni, EncodeIniKey)
{
    const AnsiString trailBracket = Utf8ToAnsi("\xE4\xB9\x95", 936); // its trail byte is '['
    struct Case {
        AnsiString text;
        AnsiString encoded;
    } cases[] = {
        {"KWAT27_A001", "KWAT27_A001"},
        {"A=B", "A$EQUAL$B"},
        {"==", "$EQUAL$$EQUAL$"},
        {"[Other]", "$5B$Other]"},
        {";note", "$3B$note"},
        {"a[b;c", "a[b;c"},
        {"two\r\nlines", "two$0D$$0A$lines"},
        {"tab\there", "tab\there"},
        {"\tends\x01", "$09$ends$01$"},
        {"  both ends ", "$20$$20$both ends$20$"},
        {trailBracket + "[", trailBracket + "["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.str());
        EXPECT_EQ(TUserDefIni::EncodeIniKey(c.text), c.encoded);
    }
}

TEST_F(UserDefIniTest, KeysWithFileBreakingCharactersSurviveARoundTrip)
{
    const AnsiString chinese = Utf8ToAnsi("\xE4\xB9\x95\xE6\xA3\x80\xE9\xAA\x8C", 936); // 乕检验
    const AnsiString keys[] = {
        "A=B", "[Section]", ";comment", "x\r\n[VoucherFormatDef]\r\ny=z", " padded ", "tab\t", chinese + "=[;",
        // All four at once: each alone is not the whole test of the encoding.
        "A=1\r\n[B];C",
    };
    {
        TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
        int n = 0;
        for (const AnsiString& key : keys)
            defs->SetFormat("KWAT27", key, "Format" + AnsiString(std::to_string(++n)));
        defs->SetFormat("KWAT28", "A=B", "Other report");
    }

    TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
    int n = 0;
    for (const AnsiString& key : keys) {
        SCOPED_TRACE(key.str());
        EXPECT_EQ(defs->GetFormat("KWAT27", key), "Format" + AnsiString(std::to_string(++n)));
    }
    EXPECT_EQ(defs->GetFormat("KWAT28", "A=B"), "Other report");
    EXPECT_EQ(defs->GetFormat("KWAT27", "A"), "<New>");
    EXPECT_EQ(defs->GetFormat("KWAT27", "x"), "<New>");

    // One section, one line per default, and "=" kept in the form the
    // workstations' files already hold.
    TOwned<TMemIniFile> ini = MakeOwned<TMemIniFile>(kUserDef);
    TOwned<TStringList> sections = MakeOwned<TStringList>();
    ini->ReadSections(sections.get());
    EXPECT_EQ(sections->Text(), "VoucherFormatDef\r\n");
    TOwned<TStringList> lines = MakeOwned<TStringList>();
    ini->ReadSection("VoucherFormatDef", lines.get());
    EXPECT_EQ(lines->Count(), 9);
    EXPECT_NE(FileText().find("\nKWAT27_A$EQUAL$B=Format1\r\n"), std::string::npos) << FileText();
}

TEST_F(UserDefIniTest, ReadsDefaultsWrittenEarlierAndIgnoresLetterCase)
{
    fx.WriteFile(kUserDef, "[Other]\r\nKWAT27_A=Wrong\r\n[VoucherFormatDef]\r\nKWAT27_A$EQUAL$B=Standard\r\n");
    TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
    EXPECT_EQ(defs->GetFormat("KWAT27", "A=B"), "Standard");
    EXPECT_EQ(defs->GetFormat("kwat27", "a=b"), "Standard");
    EXPECT_EQ(defs->GetFormat("KWAT27", "A"), "<New>");
}

TEST_F(UserDefIniTest, NewInAnyLetterCaseRemovesTheDefault)
{
    TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
    defs->SetFormat("KWAT27", "A=B", "Standard");
    defs->SetFormat("KWAT27", "C", "Wide");
    ASSERT_EQ(defs->GetFormat("KWAT27", "A=B"), "Standard");
    defs->SetFormat("KWAT27", "A=B", "<new>");
    EXPECT_EQ(defs->GetFormat("KWAT27", "A=B"), "<New>");
    EXPECT_EQ(defs->GetFormat("KWAT27", "C"), "Wide");
    EXPECT_EQ(FileText().find("A$EQUAL$B"), std::string::npos) << FileText();
}

TEST_F(UserDefIniTest, DeleteFormatLeavesTheLoadedListUntilTheNextLoad)
{
    TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
    defs->SetFormat("KWAT27", "A=B", "Standard");
    defs->DeleteFormat("KWAT27", "A=B");
    EXPECT_EQ(defs->GetFormat("KWAT27", "A=B"), "Standard");
    EXPECT_EQ(MakeOwned<TUserDefIni>()->GetFormat("KWAT27", "A=B"), "<New>");
    defs->Load();
    EXPECT_EQ(defs->GetFormat("KWAT27", "A=B"), "<New>");
}

} // namespace
