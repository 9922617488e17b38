#include "platform/rtl/IniFiles.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TempFolderTesting_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_rtl::ReadLocalFile;
using testing_rtl::TPinnedDrives;
using testing_rtl::WriteLocalFile;
using Lines = std::vector<std::string>;

const char* const kFileName = "C:\\Halvern\\Client\\HalvernC.ini";

const std::string kSample =
    "; comment\r\n"
    "stray=before any section\r\n"
    "[Server Information]\r\n"
    "  ComputerName =  srv1;srv2  \r\n"
    "garbage line\r\n"
    "ServerPort=212\n"
    "ServerPort=999\r\n"
    "[CodePage]\r\n"
    "UICodePage=\"950\"\r\n"
    ";DBCodePage=950\r\n"
    "\r\n"
    "[server information]\r\n"
    "Extra=1\r\n";

template<typename T>
struct TIni {
    T* ini = New<T>(AnsiString(kFileName));
    ~TIni() { ini->Free(); }
    T* operator->() const { return ini; }
};

Lines Read(TCustomIniFile* ini, void (TCustomIniFile::*read)(const AnsiString&, TStrings*), const char* section)
{
    TStringList* list = New<TStringList>();
    (ini->*read)(section, list);
    Lines out;
    for (int i = 0; i < list->Count(); ++i)
        out.push_back(list->Strings(i).str());
    list->Free();
    return out;
}

template<typename T>
class IniFiles : public ::testing::Test {
protected:
    TPinnedDrives drives;
    fs::path local = drives.C() / "Halvern" / "Client" / "HalvernC.ini";
};

using IniKinds = ::testing::Types<TIniFile, TMemIniFile>;
TYPED_TEST_SUITE(IniFiles, IniKinds);

TYPED_TEST(IniFiles, NamesIgnoreCaseValuesAreTrimmedAndStrayLinesAreSkipped)
{
    WriteLocalFile(this->local, kSample);
    TIni<TypeParam> ini;
    bool profileApi = std::is_same_v<TypeParam, TIniFile>;
    struct Case {
        const char* section;
        const char* ident;
        std::string value;
    } cases[] = {
        {"server INFORMATION", "computername", "srv1;srv2"},
        {"Server Information", "ServerPort", "212"},            // the first of two
        {"CodePage", "UICodePage", profileApi ? "950" : "\"950\""},
        {"CodePage", ";DBCodePage", "-"},                      // a comment
        {"CodePage", "DBCodePage", "-"},
        {"Server Information", "garbage line", "-"},
        {"Server Information", "Extra", "-"},                  // only the first section of a name counts
        {"", "stray", "-"},
        {"Missing", "Key", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.ident);
        EXPECT_EQ(ini->ReadString(c.section, c.ident, "-").str(), c.value);
    }
    EXPECT_EQ(Read(ini.ini, &TCustomIniFile::ReadSection, "SERVER information"),
              (Lines{"ComputerName", "ServerPort", "ServerPort"}));
    EXPECT_EQ(Read(ini.ini, &TCustomIniFile::ReadSectionValues, "codepage"),
              (Lines{profileApi ? "UICodePage=950" : "UICodePage=\"950\""}));
    TStringList* sections = New<TStringList>();
    ini->ReadSections(sections);
    EXPECT_EQ(sections->CommaText(), "\"Server Information\",CodePage");
    sections->Free();
    EXPECT_TRUE(ini->SectionExists("CODEPAGE"));
    EXPECT_TRUE(ini->ValueExists("codepage", "uicodepage"));
    EXPECT_FALSE(ini->ValueExists("codepage", "DBCodePage"));
}

TYPED_TEST(IniFiles, AMissingFileReadsAsEmpty)
{
    TIni<TypeParam> ini;
    EXPECT_EQ(ini->ReadString("Server Information", "ComputerName", "127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(ini->ReadInteger("Server Information", "ServerPort", 211), 211);
    EXPECT_FALSE(ini->SectionExists("Server Information"));
    EXPECT_EQ(Read(ini.ini, &TCustomIniFile::ReadSection, "Server Information"), Lines{});
}

TYPED_TEST(IniFiles, TypedValuesFollowThePlatformsConversions)
{
    std::string file = "[S]\r\n";
    struct Case {
        const char* text;
        int asInteger;    // default 5
        bool asBool;      // default true
    } cases[] = {
        {"42", 42, true},      {"0x1F", 31, true},   {"$10", 16, true},   {"-7", -7, true},
        {"0", 0, false},       {"1", 1, true},       {"yes", 5, true},    {"true", 5, true},
        {"", 5, true},         {"12abc", 5, true},   {"2147483648", 5, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        file += "K" + std::to_string(i) + "=" + cases[i].text + "\r\n";
    file += "F1=2.5\r\nF2=x\r\n";
    WriteLocalFile(this->local, file);
    TIni<TypeParam> ini;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        AnsiString key(("K" + std::to_string(i)).c_str());
        EXPECT_EQ(ini->ReadInteger("s", key, 5), cases[i].asInteger);
        EXPECT_EQ(ini->ReadBool("s", key, true), cases[i].asBool);
    }
    EXPECT_EQ(ini->ReadBool("s", "missing", false), false);
    EXPECT_DOUBLE_EQ(ini->ReadFloat("S", "F1", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini->ReadFloat("S", "F2", -1), -1);
    ini->WriteInteger("T", "I", -12);
    ini->WriteBool("T", "B", true);
    ini->WriteFloat("T", "F", 0.1);
    EXPECT_EQ(ini->ReadString("T", "I", ""), "-12");
    EXPECT_EQ(ini->ReadString("T", "B", ""), "1");
    EXPECT_EQ(ini->ReadString("T", "F", ""), "0.1");

    TDateTime day = EncodeDate(2026, 12, 17), stamp = EncodeDateTime(2026, 12, 17, 8, 5, 9, 0);
    ini->WriteDate("T", "D", day);
    ini->WriteDateTime("T", "DT", stamp);
    ini->WriteTime("T", "TM", stamp.TimePart());
    EXPECT_EQ(ini->ReadString("T", "D", ""), "2026-12-17");
    EXPECT_EQ(ini->ReadDate("T", "D", 0), day);
    EXPECT_EQ(ini->ReadDateTime("T", "DT", 0), stamp);
    EXPECT_EQ(ini->ReadTime("T", "TM", 0), stamp.TimePart());
    EXPECT_EQ(ini->ReadDate("S", "F2", day), day);
}

TYPED_TEST(IniFiles, WritesChangeOnlyTheirOwnLines)
{
    WriteLocalFile(this->local, kSample);
    TIni<TypeParam> ini;
    ini->WriteString("server information", "SERVERPORT", "213");   // replaced where it is
    ini->WriteString("CodePage", "DBCodePage", "936");             // after the section's last line
    ini->WriteString(GB("新节"), GB("键"), GB("值 "));              // a new section at the end
    ini->DeleteKey("Server Information", "ComputerName");
    ini->EraseSection("server information");                       // the second one is left alone
    bool immediate = std::is_same_v<TypeParam, TIniFile>;
    EXPECT_EQ(ReadLocalFile(this->local) == kSample, !immediate);
    ini->UpdateFile();
    EXPECT_EQ(ReadLocalFile(this->local),
              "; comment\r\n"
              "stray=before any section\r\n"
              "[CodePage]\r\n"
              "UICodePage=\"950\"\r\n"
              ";DBCodePage=950\r\n"
              "DBCodePage=936\r\n"
              "\r\n"
              "[server information]\r\n"
              "Extra=1\r\n"
              "[" + GB("新节").str() + "]\r\n" +
              GB("键").str() + "=" + GB("值 ").str() + "\r\n");
    EXPECT_EQ(ini->ReadString(GB("新节"), GB("键"), ""), GB("值"));
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(this->local.parent_path()), fs::directory_iterator()), 1);
}

TYPED_TEST(IniFiles, CaseFoldingLeavesDoubleByteCharactersAlone)
{
    // 0xB0 0x41 and 0xB0 0x61 are two different characters.
    WriteLocalFile(this->local, "[S]\r\n\xB0\x41=upper\r\n\xB0\x61=lower\r\n");
    TIni<TypeParam> ini;
    EXPECT_EQ(ini->ReadString("S", "\xB0\x61", ""), "lower");
}

TEST(TIniFile, AFileThatCannotBeWrittenRaisesAndStaysAsItWas)
{
    TPinnedDrives drives;
    TIniFile* ini = New<TIniFile>(AnsiString("C:\\NoFolder\\x.ini"));
    try {
        ini->WriteString("S", "K", "V");
        ADD_FAILURE() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to C:\\NoFolder\\x.ini");
    }
    ini->Free();
    TMemIniFile* mem = New<TMemIniFile>(AnsiString("C:\\NoFolder\\x.ini"));
    mem->WriteString("S", "K", "V");
    EXPECT_THROW(mem->UpdateFile(), EFCreateError);
    mem->Free();
    EXPECT_FALSE(DirectoryExists("C:\\NoFolder"));
}

} // namespace
