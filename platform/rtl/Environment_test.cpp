#include "platform/rtl/Environment.h"

#include "platform/rtl/TempFolder_test.h"

#include <gtest/gtest.h>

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

} // namespace
