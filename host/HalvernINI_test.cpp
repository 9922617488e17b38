#include "host/HalvernINI.h"

#include "host/HostTesting_test.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using host_testing::THostFixture;

struct TFree {
    void operator()(TObject* o) const { o->Free(); }
};
template<typename T>
using TOwned = std::unique_ptr<T, TFree>;

template<typename T>
TOwned<T> Read()
{
    return TOwned<T>(New<T>());
}

const char* const kClientIni = "C:\\Halvern\\Client\\HalvernC.ini";
const char* const kServerIni = "D:\\Halvern\\Server\\HalvernS.ini";

// "addr:port,addr:port" of the server list, or "Empty".
std::string ServerList(const Variant& servers)
{
    if (VarIsEmpty(servers))
        return "Empty";
    std::string out;
    for (int i = VarArrayLowBound(servers, 2); i <= VarArrayHighBound(servers, 2); ++i) {
        if (!out.empty())
            out += ",";
        out += servers.GetElement({0, i}).AsString().str() + ":" + std::to_string(servers.GetElement({1, i}).AsInteger());
    }
    return out;
}

std::string Lines(TStrings* list)
{
    std::string out;
    for (int i = 0; i < list->Count(); ++i)
        out += list->Strings(i).str() + ";";
    return out;
}

TEST(THalvernIniC, MissingRegistryKeyGivesE000015AndNoServers)
{
    THostFixture fx;
    auto ini = Read<THalvernIniC>();
    EXPECT_EQ(ini->ErrorText, "E;000015");
    EXPECT_TRUE(VarIsEmpty(ini->Servers));
    EXPECT_FALSE(ini->Load());
    EXPECT_EQ(ini->ClientPath, "");
    EXPECT_EQ(ini->UserName, "Default");
    EXPECT_EQ(ini->ProfileType, "0");

    // A registry that cannot be read is a key that cannot be opened.
    testing_rtl::WriteLocalFile(RegistryFileName(), "not a registry\n");
    EXPECT_EQ(Read<THalvernIniC>()->ErrorText, "E;000015");
}

TEST(THalvernIniC, EmptyClientPathGivesNoServersAndNoError)
{
    THostFixture fx;
    fx.SetHostKey("", "D:\\Server");
    auto ini = Read<THalvernIniC>();
    EXPECT_FALSE(ini->Load());
    EXPECT_EQ(ini->ErrorText, "");
    EXPECT_TRUE(VarIsEmpty(ini->Servers));
    EXPECT_EQ(ini->IniFileName, "");
}

TEST(THalvernIniC, MissingFileGivesTheDefaults)
{
    THostFixture fx;
    fx.SetHostKey("C:\\Halvern\\Client", "");
    auto ini = Read<THalvernIniC>();
    EXPECT_TRUE(ini->Load());
    EXPECT_EQ(ini->ClientPath, "C:\\Halvern\\Client\\");
    EXPECT_EQ(ini->ProfilePath, "C:\\Halvern\\Client\\");
    EXPECT_EQ(ini->IniFileName, kClientIni);
    EXPECT_EQ(ini->ProfileType, "");
    EXPECT_EQ(ini->UserName, "Default");
    EXPECT_EQ(ServerList(ini->Servers), "127.0.0.1:211");
    EXPECT_EQ(ini->ErrorText, "");
    EXPECT_EQ(ini->LangType, "ENG");
    EXPECT_EQ(ini->Version, "");
    EXPECT_EQ(ini->CreateGifBeforeSendML, "Y");
    EXPECT_EQ(ini->UICodePage, TCodePage::GB);
    EXPECT_EQ(ini->DBCodePage, TCodePage::GB);
    EXPECT_EQ(ini->SysCodePage, TCodePage::GB);
    EXPECT_EQ(ini->UIMode, 0);
    EXPECT_EQ(ini->UIDBMode, 0);
    EXPECT_FALSE(ini->SupportCallBack);
    EXPECT_EQ(ini->AutoCheckNewMsg + ini->CheckInterval + ini->PopupMsg + ini->LoginCheck, "1110");
    EXPECT_EQ(Lines(ini->WorkDLLPaths), "C:\\Halvern\\Client\\C_PKG\\;");
}

TEST(THalvernIniC, ReadsTheFileWithValuesTrimmed)
{
    THostFixture fx;
    fx.SetHostKey("C:\\Halvern\\Client\\", "");
    fx.WriteFile(kClientIni,
                 "[Client Components]\r\nLangType = CHT \r\n"
                 "[ProductVersion]\r\nVersion=8.0.1\r\n"
                 "[userdefine]\r\ncreategifbeforesendml=N\r\n"
                 "[CodePage]\r\nUICodePage=950\r\nDBCodePage=936\r\n"
                 "[Server Information]\r\nComputerName= app1 ;app2\r\nServerPort=212\r\nSupportCallBack=yes\r\n"
                 "[TaskMessageCenter Setting]\r\nAutoCheckNewMsg=0\r\nCheckInterval=5\r\nPopupMsg=0\r\nLoginCheck=1\r\n");
    auto ini = Read<THalvernIniC>();
    EXPECT_EQ(ini->ClientPath, "C:\\Halvern\\Client\\");
    EXPECT_EQ(ini->LangType, "CHT");
    EXPECT_EQ(ini->Version, "8.0.1");
    EXPECT_EQ(ini->CreateGifBeforeSendML, "N");
    EXPECT_EQ(ini->UICodePage, TCodePage::BIG5);
    EXPECT_EQ(ini->UIMode, 2);
    EXPECT_EQ(ini->UIDBMode, 2);
    EXPECT_TRUE(ini->SupportCallBack);
    EXPECT_EQ(ServerList(ini->Servers), "app1:212,app2:212");
    EXPECT_EQ(ini->AutoCheckNewMsg + ini->CheckInterval + ini->PopupMsg + ini->LoginCheck, "0501");
}

TEST(THalvernIniC, ReadsTheKeyAndTheFileOnceWhileTheyStayAsTheyAre)
{
    THostFixture fx;
    fx.SetHostKey("C:\\Halvern\\Client", "");
    fx.WriteFile(kClientIni, "[Server Information]\r\nComputerName=app1\r\nServerPort=212\r\n");
    const int before = HalvernIniDiskReads();
    for (int i = 0; i < 3; ++i) {
        auto ini = Read<THalvernIniC>();
        EXPECT_EQ(ServerList(ini->Servers), "app1:212");
        // A reader's own list is its own to change.
        ini->WorkDLLPaths->Clear();
    }
    EXPECT_EQ(HalvernIniDiskReads() - before, 2); // the key and the file
    EXPECT_EQ(Read<THalvernIniC>()->WorkDLLPaths->Count(), 1);

    // Written behind the readers' backs, the file is read again.
    testing_rtl::WriteLocalFile(LocalPath(kClientIni), "[Server Information]\r\nComputerName=app2;app3\r\n");
    EXPECT_EQ(ServerList(Read<THalvernIniC>()->Servers), "app2:211,app3:211");
    // So is the key once it changed.
    TRegistry* reg = New<TRegistry>();
    reg->SetRootKey(HKEY_LOCAL_MACHINE);
    reg->OpenKey(detail::HostRegistryKey, true);
    reg->WriteString("ClientPath", "C:\\Other");
    reg->Free();
    EXPECT_EQ(Read<THalvernIniC>()->ClientPath, "C:\\Other\\");
}

TEST(THalvernIniC, SingleValuesOfTheFileAreReadOnceWhileItStaysAsItIs)
{
    THostFixture fx;
    fx.WriteFile(kClientIni, "[Client Components]\r\nGridViewDataPath=\"D:\\Views\"\r\n");
    const int before = HalvernIniDiskReads();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadClientFileValue(kClientIni, "client components", "GRIDVIEWDATAPATH", ""), "D:\\Views");
        // A missing value gives each reader its own default.
        EXPECT_EQ(ReadClientFileValue(kClientIni, "Client Components", "LangType", AnsiString(i ? "CHS" : "")),
            i ? "CHS" : "");
    }
    EXPECT_EQ(HalvernIniDiskReads() - before, 2);

    testing_rtl::WriteLocalFile(LocalPath(kClientIni), "[Client Components]\r\nLangType=CHT\r\n");
    EXPECT_EQ(ReadClientFileValue(kClientIni, "Client Components", "GridViewDataPath", "none"), "none");
    EXPECT_EQ(ReadClientFileValue(kClientIni, "Client Components", "LangType", ""), "CHT");
    EXPECT_EQ(HalvernIniDiskReads() - before, 4);
}

TEST(THalvernIniC, PerUserFileUnderTheProfileFolder)
{
    THostFixture fx;
    fx.SetHostKey("C:\\Halvern\\Client", "", "1");
    fx.WriteFile(kClientIni, "[Client Components]\r\nLangType=CHS\r\n");
    {
        auto ini = Read<THalvernIniC>();
        EXPECT_EQ(ini->UserName, "zhang");
        EXPECT_EQ(ini->ProfilePath, "C:\\Halvern\\Client\\") << "no file of the user's own";
        EXPECT_EQ(ini->LangType, "CHS");
    }
    fx.WriteFile("C:\\Halvern\\Client\\Profile\\zhang\\HalvernC.ini", "[Client Components]\r\nLangType=CHT\r\n");
    auto ini = Read<THalvernIniC>();
    EXPECT_EQ(ini->ProfileType, "1");
    EXPECT_EQ(ini->UserName, "zhang");
    EXPECT_EQ(ini->ProfilePath, "C:\\Halvern\\Client\\Profile\\zhang\\");
    EXPECT_EQ(ini->IniFileName, "C:\\Halvern\\Client\\Profile\\zhang\\HalvernC.ini");
    EXPECT_EQ(ini->LangType, "CHT");

    fx.SetHostKey("C:\\Halvern\\Client", "", "0");
    auto shared = Read<THalvernIniC>();
    EXPECT_EQ(shared->UserName, "Default");
    EXPECT_EQ(shared->LangType, "CHS");
}

TEST(THalvernIniC, ServerAddresses)
{
    struct Case {
        const char* section;
        const char* servers;
        const char* errorText;
    };
    const Case cases[] = {
        {"ComputerName=srv1;srv2;\r\nServerPort=212", "srv1:212,srv2:212", ""},
        // Empty pieces and blanks around the addresses are dropped.
        {"ComputerName=srv1;;srv2", "srv1:211,srv2:211", ""},
        {"ComputerName=srv1; ;srv2 ;", "srv1:211,srv2:211", ""},
        {"ServerPort=abc", "127.0.0.1:211", ""},
        {"ComputerName=", "Empty", "E;000016"},
        {"ComputerName=;", "Empty", "E;000016"},
        {"ComputerName=;;", "Empty", "E;000016"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        THostFixture fx;
        fx.SetHostKey("C:\\Halvern\\Client", "");
        fx.WriteFile(kClientIni, std::string("[Server Information]\r\n") + c.section + "\r\n");
        auto ini = Read<THalvernIniC>();
        EXPECT_EQ(ServerList(ini->Servers), c.servers);
        EXPECT_EQ(ini->ErrorText, c.errorText);
        EXPECT_EQ(ini->Load(), *c.errorText == '\0');
    }
}

TEST(THalvernIniC, SupportCallBackTexts)
{
    THostFixture fx;
    fx.SetHostKey("C:\\Halvern\\Client", "");
    const std::pair<const char*, bool> cases[] = {
        {"1", true}, {"y", true}, {"yes", true}, {"YES", true}, {"True", true},
        {"0", false}, {"on", false}, {"no", false}, {"2", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        fx.WriteFile(kClientIni, std::string("[Server Information]\r\nSupportCallBack=") + text + "\r\n");
        EXPECT_EQ(Read<THalvernIniC>()->SupportCallBack, expected);
    }
}

TEST(THalvernIniC, ConversionModesFromTheCodePages)
{
    struct Case {
        int acp;
        const char* codePages;
        int sys;
        int ui;
        int uiMode;
        int uiDbMode;
    };
    const Case cases[] = {
        {950, "UICodePage=936\r\nDBCodePage=950", 950, 936, 4, 1},
        {950, "UICodePage=950\r\nDBCodePage=936", 950, 950, 2, 2},
        {950, "", 950, 950, 2, 2},
        {936, "", 936, 936, 0, 0},
        {936, "UICodePage=936\r\nDBCodePage=950", 936, 936, 0, 1},
        {936, "UICodePage=950\r\nDBCodePage=950", 936, 950, 2, 0},
        {1252, "", 437, 437, 0, 0},
        {437, "DBCodePage=950", 437, 437, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.acp) + " " + c.codePages);
        THostFixture fx;
        fx.SetHostKey("C:\\Halvern\\Client", "");
        fx.WriteFile(kClientIni, std::string("[CodePage]\r\n") + c.codePages + "\r\n");
        SetACP(c.acp);
        auto ini = Read<THalvernIniC>();
        EXPECT_EQ(ini->SysCodePage.Number(), c.sys);
        EXPECT_EQ(ini->UICodePage.Number(), c.ui);
        EXPECT_EQ(ini->UIMode, c.uiMode);
        EXPECT_EQ(ini->UIDBMode, c.uiDbMode);
    }
}

TEST(THalvernIniC, WorkDLLPathsAreMadeAbsolute)
{
    THostFixture fx;
    fx.SetHostKey("C:\\Halvern\\Client", "");
    fx.WriteFile(kClientIni, "[WorkDLLPath]\r\nA=Pkg\r\nB=\\Pkg\r\nC=D:\\Pkg\r\nD=\\\\srv\\pkg\\\r\n");
    EXPECT_EQ(Lines(Read<THalvernIniC>()->WorkDLLPaths),
              "C:\\Halvern\\Client\\Pkg\\;C:\\Halvern\\Client\\Pkg\\;D:\\Pkg\\;\\\\srv\\pkg\\;");
}

TEST(HalvernINI, MakeAbsolutePath)
{
    const struct {
        const char* path;
        const char* absolute;
    } cases[] = {
        {"Pkg", "C:\\Base\\Pkg"},  {"\\Pkg", "C:\\Base\\Pkg"},     {"D:\\Pkg", "D:\\Pkg"},
        {"d:Pkg", "d:Pkg"},        {"\\\\srv\\x", "\\\\srv\\x"},   {"", "C:\\Base\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MakeAbsolutePath(c.path, "C:\\Base\\"), c.absolute);
    }
}

TEST(THalvernIniS, MissingKeyOrServerPath)
{
    THostFixture fx;
    auto none = Read<THalvernIniS>();
    EXPECT_EQ(none->ErrorText, "E;000015");
    EXPECT_TRUE(VarIsEmpty(none->Connections));

    fx.SetHostKey("C:\\Halvern\\Client", "");
    auto noPath = Read<THalvernIniS>();
    EXPECT_FALSE(noPath->Load());
    EXPECT_EQ(noPath->ErrorText, "");
    EXPECT_TRUE(VarIsEmpty(noPath->Connections));
}

TEST(THalvernIniS, DefaultsWithoutAFile)
{
    THostFixture fx;
    fx.SetHostKey("", "D:\\Halvern\\Server");
    auto ini = Read<THalvernIniS>();
    EXPECT_TRUE(ini->Load());
    EXPECT_EQ(ini->ServerPath, "D:\\Halvern\\Server\\");
    EXPECT_EQ(ini->IniFileName, kServerIni);
    const struct {
        int row, column;
        const char* value;
    } texts[] = {
        {0, 0, "Varnel"}, {0, 1, ""}, {0, 3, "MSSQL"}, {0, 4, ""}, {0, 5, ""},
        {1, 0, "VarnelTemp"}, {1, 1, ""}, {1, 3, "PARADOX"}, {1, 4, ""}, {1, 5, "PostgreSQL"},
        {2, 0, ""}, {2, 3, "Chinese_Taiwan_Stroke_BIN"}, {3, 0, "EDIDATA"}, {3, 1, ""},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(std::to_string(t.row) + "," + std::to_string(t.column));
        EXPECT_EQ(ini->Connections.GetElement({t.row, t.column}).AsString(), t.value);
    }
    EXPECT_EQ(ini->Connections.GetElement({0, 6}).AsInteger(), 300);
    EXPECT_EQ(ini->Connections.GetElement({0, 7}).AsInteger(), 3000);
    EXPECT_EQ(ini->Connections.GetElement({1, 6}).AsInteger(), 300);
    EXPECT_EQ(ini->Connections.GetElement({1, 7}).AsInteger(), 3000);
    EXPECT_EQ(ini->Connections.GetElement({2, 1}).AsInteger(), 211);
    EXPECT_EQ(ini->Connections.GetElement({2, 2}).AsInteger(), 1024);
    for (const int row : {0, 1, 3})
        EXPECT_TRUE(VarIsEmpty(ini->Connections.GetElement({row, 2}))) << "no password is read, row " << row;
    EXPECT_TRUE(VarIsEmpty(ini->Connections.GetElement({3, 7})));
    EXPECT_EQ(ini->DBKind, 0);
    EXPECT_EQ(ini->SystemControlAddress, "");
    EXPECT_FALSE(ini->SupportCallBack);
    EXPECT_EQ(Lines(ini->WorkDLLPaths), "D:\\Halvern\\Server\\S_PKG\\;");
}

TEST(THalvernIniS, ReadsConnectionsButNoPasswords)
{
    THostFixture fx;
    fx.SetHostKey("", "D:\\Halvern\\Server", "1");
    fx.WriteFile("D:\\Halvern\\Server\\Profile\\zhang\\HalvernS.ini",
                 "[CodePage]\r\nUICodePage=950\r\nDBCodePage=936\r\n"
                 "[DBE Setting]\r\nMainDBType=oracle\r\nMainServerName=db1\r\nMainUserName=erp\r\n"
                 "TempPassword=b098\r\nEctPassword=plain\r\nMainCommandTimeOut=60\r\n"
                 "OtherSystemControlAddress=ctl2\r\n"
                 "[DBPasswordCtrl]\r\nComputerName=  pw1  \r\nSupportCallBack=TRUE\r\n"
                 "[WorkDLLPath]\r\nX=Lib\r\n");
    auto ini = Read<THalvernIniS>();
    EXPECT_EQ(ini->ProfilePath, "D:\\Halvern\\Server\\Profile\\zhang\\");
    EXPECT_EQ(ini->UIMode, 2);
    EXPECT_EQ(ini->UIDBMode, 2);
    EXPECT_EQ(ini->DBKind, 1);
    EXPECT_EQ(ini->Connections.GetElement({0, 1}).AsString(), "erp");
    EXPECT_EQ(ini->Connections.GetElement({0, 7}).AsInteger(), 60);
    EXPECT_EQ(ini->Connections.GetElement({2, 0}).AsString(), "pw1");
    EXPECT_TRUE(VarIsEmpty(ini->Connections.GetElement({1, 2})));
    EXPECT_TRUE(VarIsEmpty(ini->Connections.GetElement({3, 2})));
    EXPECT_TRUE(ini->SupportCallBack);
    EXPECT_EQ(ini->SystemControlAddress, "db1");
    EXPECT_EQ(ini->OtherSystemControlAddress, "ctl2");
    EXPECT_EQ(Lines(ini->WorkDLLPaths), "D:\\Halvern\\Server\\Lib\\;");
}

TEST(THalvernIniS, DatabaseKinds)
{
    THostFixture fx;
    fx.SetHostKey("", "D:\\Halvern\\Server");
    const std::pair<const char*, int> cases[] = {{"ORACLE", 1}, {"Db2", 2}, {"MSSQL", 0}, {"ORACLE8", 0}};
    for (const auto& [type, kind] : cases) {
        SCOPED_TRACE(type);
        fx.WriteFile(kServerIni, std::string("[DBE Setting]\r\nMainDBType=") + type + "\r\n");
        EXPECT_EQ(Read<THalvernIniS>()->DBKind, kind);
    }
}

} // namespace
