#include "platform/rtl/Environment.h"

#include "platform/rtl/Exceptions.h"

#include "platform/rtl/TempFolderTesting_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

TEST(Environment, DefaultsComeFromTheRealProcess)
{
    EXPECT_EQ(ExeFolder().SubString(1, 3), "Z:\\");
    EXPECT_EQ(ParamStr(0), ExeName());
    EXPECT_TRUE(ExeName().Pos("rtl_tests") > 0);
    // Without an address: the executable; with one in the test program: the same.
    EXPECT_EQ(GetModuleName(), ExeName());
    static int inProgram = 0;
    EXPECT_EQ(GetModuleName(&inProgram), ExeName());
    EXPECT_FALSE(GetUserName().IsEmpty());
    EXPECT_FALSE(GetComputerName().IsEmpty());
    AnsiString temp = GetTempPath();
    EXPECT_EQ(temp[temp.Length()], '\\');
    EXPECT_EQ(ParamStr(ParamCount() + 1), "");
}

TEST(Environment, SettingsAreRestoredByTheOverride)
{
    AnsiString realExe = ExeName();
    AnsiString realUser = GetUserName();
    {
        TEnvironmentOverride env;
        SetExeName("C:\\Varnel\\Bin\\Varnel.exe");
        SetParams({"-u", GB("张三")});
        SetUserName("zhang");
        SetComputerName("PC01");
        SetTempPath("C:\\Temp");
        SetModuleName("C:\\Varnel\\KWAT27C.dll");
        SetEnvironmentVariable("Kw_Test_Var", "1");
        EXPECT_EQ(ParamStr(0), "C:\\Varnel\\Bin\\Varnel.exe");
        EXPECT_EQ(ExeFolder(), "C:\\Varnel\\Bin\\");
        EXPECT_EQ(ParamCount(), 2);
        EXPECT_EQ(ParamStr(2), GB("张三"));
        EXPECT_EQ(GetUserName(), "zhang");
        EXPECT_EQ(GetComputerName(), "PC01");
        EXPECT_EQ(GetTempPath(), "C:\\Temp\\");
        EXPECT_EQ(GetModuleName(&realExe), "C:\\Varnel\\KWAT27C.dll");
        EXPECT_EQ(GetEnvironmentVariable("KW_TEST_VAR"), "1");
    }
    EXPECT_EQ(ExeName(), realExe);
    EXPECT_EQ(GetUserName(), realUser);
    EXPECT_EQ(GetEnvironmentVariable("KW_TEST_VAR"), "");
}

TEST(Environment, ExeFolderDoesNotSplitADoubleByteCharacter)
{
    TEnvironmentOverride env;
    SetACP(936);
    // The second byte of 0x81 0x5C is a backslash, yet not a separator.
    SetExeName(AnsiString("C:\\A\\\x81\x5C.exe", 10));
    EXPECT_EQ(ExeFolder(), "C:\\A\\");
}

// The real environment, changed for one test and put back after it.
class TRealVariables {
public:
    void Set(const char* name, const char* value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~TRealVariables()
    {
        for (const auto& [name, value] : m_saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(Environment, TheDataFolderFollowsOneRule)
{
    testing_rtl::TTempFolder temp;
    const std::string base = temp.Path().string();
    struct Case {
        const char* Data;
        const char* Xdg;
        const char* Home;
        std::filesystem::path Expected;
    } cases[] = {
        {"/srv/kw", "/x", "/h", "/srv/kw"},
        {nullptr, "/x", "/h", "/x/kwat27"},
        {"", "", "/h", "/h/.local/share/kwat27"},
        {nullptr, nullptr, nullptr, std::filesystem::path(base) / ("kwat27-" + std::to_string(::geteuid()))},
    };
    TRealVariables vars;
    vars.Set("TMPDIR", base.c_str());
    for (const Case& c : cases) {
        vars.Set(kDataFolderVariable, c.Data);
        vars.Set("XDG_DATA_HOME", c.Xdg);
        vars.Set("HOME", c.Home);
        EXPECT_EQ(UserDataFolder(), c.Expected) << (c.Data ? c.Data : "-") << " " << (c.Xdg ? c.Xdg : "-");
    }
}

TEST(Environment, TheDataFolderIsMadeForThisUserAloneAndAFolderThereIsLeftAsItIs)
{
    testing_rtl::TTempFolder temp;
    TRealVariables vars;
    const std::filesystem::path folder = temp.Path() / "a" / "kwat27";
    vars.Set(kDataFolderVariable, folder.c_str());
    EXPECT_EQ(EnsureUserDataFolder(), folder);
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    // A folder that is there already keeps its rights (a shared folder its
    // sticky bit); something other than a folder in its place is refused
    // with its name.
    const auto shared = std::filesystem::perms::all | std::filesystem::perms::sticky_bit;
    std::filesystem::permissions(folder, shared);
    EnsureUserDataFolder();
    EXPECT_EQ(std::filesystem::status(folder).permissions(), shared);
    const std::filesystem::path link = temp.Path() / "link";
    std::filesystem::create_directory_symlink(folder, link);
    vars.Set(kDataFolderVariable, link.c_str());
    try {
        EnsureUserDataFolder();
        ADD_FAILURE() << "a link was taken for the folder";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.Message().c_str()).find(link.string()), std::string::npos) << e.Message().c_str();
    }
}

} // namespace
