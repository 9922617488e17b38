#include "platform/rtl/Registry.h"

#include "platform/rtl/StringList.h"
#include "platform/rtl/TempFolderTesting_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_rtl::ReadLocalFile;
using testing_rtl::TPinnedDrives;
using testing_rtl::WriteLocalFile;

const char* const kHostKey = "Software\\QVZ\\Halvern";

struct TReg {
    TRegistry* r = New<TRegistry>();
    explicit TReg(HKEY root = HKEY_LOCAL_MACHINE) { r->SetRootKey(root); }
    ~TReg() { r->Free(); }
    TRegistry* operator->() const { return r; }
};

std::string Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ERegistryException& e) {
        return e.Message().str();
    }
    return "no exception";
}

std::string Names(TRegistry* r, void (TRegistry::*get)(TStrings*))
{
    TStringList* list = New<TStringList>();
    (r->*get)(list);
    std::string text = list->CommaText().str();
    list->Free();
    return text;
}

TEST(TRegistry, ValuesPersistAndNamesIgnoreCase)
{
    TPinnedDrives drives;
    {
        TReg reg;
        ASSERT_TRUE(reg->OpenKey(kHostKey, true));
        reg->WriteString("ClientPath", "C:\\Halvern\\Client");
        reg->WriteInteger("Count", -5);
        reg->WriteBool("Flag", true);
        reg->WriteBinaryData("Blob", "\x00\xFF\x10", 3);
        reg->WriteString("ClientPath", "C:\\Halvern\\Client\\");   // replaced
    }
    TReg reg;
    ASSERT_TRUE(reg->OpenKeyReadOnly("\\software\\qvz\\HALVERN"));
    EXPECT_EQ(reg->CurrentPath(), "software\\qvz\\HALVERN");
    EXPECT_EQ(reg->ReadString("clientpath"), "C:\\Halvern\\Client\\");
    EXPECT_EQ(reg->ReadInteger("COUNT"), -5);
    EXPECT_TRUE(reg->ReadBool("flag"));
    char blob[4] = {};
    EXPECT_EQ(reg->ReadBinaryData("Blob", blob, 4), 3);
    EXPECT_EQ(std::string(blob, 3), std::string("\x00\xFF\x10", 3));
    EXPECT_EQ(reg->GetDataType("Count"), rdInteger);
    EXPECT_EQ(Names(reg.r, &TRegistry::GetValueNames), "ClientPath,Count,Flag,Blob");
    EXPECT_EQ(ReadLocalFile(RegistryFileName()).substr(0, 18), "KWAT27 registry 1\n");
    // Each root is a tree of its own.
    TReg user(HKEY_CURRENT_USER);
    EXPECT_FALSE(user->KeyExists(kHostKey));
}

TEST(TRegistry, MissingValuesAndWrongTypesFollowThePlatform)
{
    TPinnedDrives drives;
    TReg reg;
    ASSERT_TRUE(reg->OpenKey(kHostKey, true));
    reg->WriteString("ClientPath", "C:\\");
    reg->WriteInteger("Count", 1);
    EXPECT_EQ(reg->ReadString("ServerPath"), "");
    EXPECT_EQ(reg->GetDataSize("ServerPath"), -1);
    EXPECT_EQ(reg->GetDataType("ServerPath"), rdUnknown);
    EXPECT_FALSE(reg->ValueExists("ServerPath"));
    EXPECT_TRUE(reg->ValueExists("clientPATH"));
    EXPECT_EQ(reg->GetDataSize("ClientPath"), 4);   // with its terminating zero
    EXPECT_EQ(Message([&] { reg->ReadInteger("Missing"); }), "Failed to get data for 'Missing'");
    EXPECT_EQ(Message([&] { reg->ReadInteger("ClientPath"); }), "Invalid data type for 'ClientPath'");
    EXPECT_EQ(Message([&] { reg->ReadString("Count"); }), "Invalid data type for 'Count'");
    char small[1];
    EXPECT_EQ(Message([&] { reg->ReadBinaryData("ClientPath", small, 1); }), "Failed to get data for 'ClientPath'");
}

TEST(TRegistry, OpeningCreatingAndReadOnlyKeys)
{
    TPinnedDrives drives;
    TReg reg;
    EXPECT_FALSE(reg->OpenKey(kHostKey, false));
    EXPECT_FALSE(reg->OpenKeyReadOnly(kHostKey));
    EXPECT_EQ(reg->ReadString("ClientPath"), "");   // no key open
    EXPECT_EQ(Message([&] { reg->WriteString("X", "1"); }), "Failed to set data for 'X'");
    ASSERT_TRUE(reg->OpenKey("Software\\QVZ", true));
    ASSERT_TRUE(reg->OpenKey("Halvern", true));       // relative to the open key
    EXPECT_EQ(reg->CurrentPath(), "Software\\QVZ\\Halvern");
    ASSERT_TRUE(reg->OpenKey("\\Software", false));   // from the root again
    EXPECT_EQ(reg->CurrentPath(), "Software");
    ASSERT_TRUE(reg->OpenKeyReadOnly("QVZ\\Halvern"));
    EXPECT_EQ(Message([&] { reg->WriteInteger("Y", 1); }), "Failed to set data for 'Y'");
    EXPECT_FALSE(reg->DeleteValue("Y"));
    reg->CloseKey();
    EXPECT_EQ(reg->CurrentPath(), "");
    EXPECT_TRUE(reg->KeyExists("software\\QVZ\\halvern"));
}

TEST(TRegistry, DeletingKeysTakesEverythingBelowThem)
{
    TPinnedDrives drives;
    TReg reg;
    ASSERT_TRUE(reg->OpenKey("Software\\A\\B\\C", true));
    reg->WriteString("V", "1");
    ASSERT_TRUE(reg->OpenKey("\\Software\\A", false));
    ASSERT_TRUE(reg->OpenKey("\\Software\\A\\D", true));
    ASSERT_TRUE(reg->OpenKey("\\Software\\A", false));
    EXPECT_TRUE(reg->HasSubKeys());
    EXPECT_EQ(Names(reg.r, &TRegistry::GetKeyNames), "B,D");
    EXPECT_TRUE(reg->DeleteKey("b"));
    EXPECT_FALSE(reg->DeleteKey("b"));
    EXPECT_FALSE(reg->KeyExists("\\Software\\A\\B\\C"));
    EXPECT_EQ(Names(reg.r, &TRegistry::GetKeyNames), "D");
    reg->WriteString("W", "2");
    EXPECT_TRUE(reg->DeleteValue("w"));
    EXPECT_FALSE(reg->ValueExists("W"));
}

TEST(TRegistry, NamesAndTextsWithSpecialBytesRoundTrip)
{
    TPinnedDrives drives;
    // 0x81 0x5C is one character whose trail byte is the backslash.
    AnsiString key = AnsiString("Software\\") + AnsiString("\x81\x5C", 2) + GB("键]%");
    AnsiString name = GB("名=%\r\n");
    AnsiString text = GB("值\r\n%41 =");
    {
        TReg reg;
        ASSERT_TRUE(reg->OpenKey(key, true));
        reg->WriteString(name, text);
        reg->WriteString("", "default");
    }
    TReg reg;
    EXPECT_EQ(Names(reg.r, &TRegistry::GetKeyNames), "");
    ASSERT_TRUE(reg->OpenKey("Software", false));
    EXPECT_EQ(Names(reg.r, &TRegistry::GetKeyNames), (AnsiString("\x81\x5C", 2) + GB("键]%")).str());
    ASSERT_TRUE(reg->OpenKeyReadOnly("\\" + key));
    EXPECT_EQ(reg->ReadString(name), text);
    EXPECT_EQ(reg->ReadString(""), "default");
}

TEST(TRegistry, ADamagedFileRaisesAndIsNeverOverwritten)
{
    TPinnedDrives drives;
    struct Case {
        const char* content;
        int line;
    } cases[] = {
        {"not a registry\n", 1},
        {"KWAT27 registry 1\ns X=1\n", 2},                            // a value before any key
        {"KWAT27 registry 1\n[HKEY_LOCAL_MACHINE\\A]\nq X=1\n", 3},     // an unknown kind
        {"KWAT27 registry 1\n[HKEY_LOCAL_MACHINE\\A]\ni X=12a\n", 3},
        {"KWAT27 registry 1\n[HKEY_LOCAL_MACHINE\\A]\nb X=0g\n", 3},
        {"KWAT27 registry 1\n[HKEY_LOCAL_MACHINE\\A]\nb X=abc\n", 3},
        {"KWAT27 registry 1\n[HKEY_LOCAL_MACHINE\\A]\ns X=%4\n", 3},
        {"KWAT27 registry 1\n[HKEY_NOWHERE\\A]\n", 2},
        {"KWAT27 registry 1\n[HKEY_LOCAL_MACHINE\\A\n", 2},
        {"KWAT27 registry 1\n[HKEY_LOCAL_MACHINE\\A]\ns X=1\ns x=2\n", 4}, // the same value twice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        WriteLocalFile(RegistryFileName(), c.content);
        TReg reg;
        std::string expected = "The registry file \"" + RegistryFileName().string() + "\" is damaged (line " +
                               std::to_string(c.line) + ")";
        EXPECT_EQ(Message([&] { reg->OpenKey("A", false); }), expected);
        EXPECT_EQ(Message([&] { reg->OpenKey("B", true); }), expected);
        EXPECT_EQ(ReadLocalFile(RegistryFileName()), c.content);
    }
    std::filesystem::remove(RegistryFileName());
    std::filesystem::create_directories(RegistryFileName());
    TReg reg;
    EXPECT_EQ(Message([&] { reg->KeyExists("A"); }),
              "Cannot read the registry file \"" + RegistryFileName().string() + "\"");
}

TEST(TRegistry, TheFileIsASetting)
{
    TPinnedDrives drives;
    EXPECT_EQ(RegistryFileName(), UserDataFolder() / "registry.txt");
    SetRegistryFileName(UserDataFolder() / "other" / "reg.txt");
    {
        TReg reg;
        ASSERT_TRUE(reg->OpenKey(kHostKey, true));
    }
    EXPECT_TRUE(std::filesystem::exists(UserDataFolder() / "other" / "reg.txt"));
    SetRegistryFileName({});
    TReg reg;
    EXPECT_FALSE(reg->KeyExists(kHostKey));
}

} // namespace
