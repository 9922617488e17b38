#include "platform/rtl/Files.h"

#include "platform/rtl/TempFolderTesting_test.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_rtl::TPinnedDrives;
using testing_rtl::WriteLocalFile;

TEST(Files, ExpandFileNameAppliesDriveCurrentFolderAndDots)
{
    TPinnedDrives drives;
    ASSERT_TRUE(ForceDirectories("C:\\Work\\Sub"));
    ASSERT_TRUE(SetCurrentDir("c:\\work\\sub\\"));
    EXPECT_EQ(GetCurrentDir(), "C:\\work\\sub");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a.txt", "C:\\work\\sub\\a.txt"},
        {"..\\Profile\\", "C:\\work\\Profile\\"},
        {"..\\..\\..\\..\\x", "C:\\x"},        // ".." stops at the drive's root
        {"\\Root\\y", "C:\\Root\\y"},
        {"d:\\a\\.\\b\\..\\c", "D:\\a\\c"},
        {"C:rel", "C:\\work\\sub\\rel"},
        {"D:rel", "D:\\rel"},
        {"c:/mixed/seps//x", "C:\\mixed\\seps\\x"},
        {"\\\\srv\\share\\..\\..\\p", "\\\\srv\\share\\p"},
        {"C:\\", "C:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ExpandFileName(c.in), c.out);
    }
    EXPECT_EQ(ExpandFileName(""), "");
}

TEST(Files, NoNameLeavesItsDriveOrShareRoot)
{
    TPinnedDrives drives;
    EXPECT_EQ(LocalPath("C:\\..\\..\\etc\\passwd"), drives.C() / "etc" / "passwd");
    EXPECT_EQ(LocalPath("..\\..\\..\\etc"), drives.C() / "etc");
    EXPECT_EQ(LocalPath("\\\\..\\..\\x"), UserDataFolder() / "unc" / "" / "" / "x");
    EXPECT_EQ(LocalPath("\\\\srv\\pkg\\a"), UserDataFolder() / "unc" / "srv" / "pkg" / "a");
    EXPECT_EQ(LocalPath("z:\\usr\\bin"), fs::path("/usr/bin"));
}

TEST(Files, ExistingNamesAreFoundWhateverTheirCaseAndNewNamesKeepTheirs)
{
    TPinnedDrives drives;
    WriteLocalFile(drives.C() / "Halvern" / "Client" / "HalvernC.ini", "x");
    EXPECT_EQ(LocalPath("c:\\HALVERN\\client\\halvernc.INI"), drives.C() / "Halvern" / "Client" / "HalvernC.ini");
    EXPECT_TRUE(FileExists("C:\\halvern\\CLIENT\\HALVERNC.ini"));
    EXPECT_FALSE(FileExists("C:\\halvern\\CLIENT"));
    EXPECT_TRUE(DirectoryExists("C:\\halvern\\CLIENT"));
    EXPECT_EQ(LocalPath("c:\\halvern\\NewDir\\File.TXT"), drives.C() / "Halvern" / "NewDir" / "File.TXT");
    ASSERT_TRUE(ForceDirectories("c:\\HALVERN\\client\\Log"));
    EXPECT_TRUE(fs::is_directory(drives.C() / "Halvern" / "Client" / "Log"));
}

TEST(Files, CodePageNamesBecomeUtf8AndComeBack)
{
    TPinnedDrives drives;
    // 0x81 0x5C is one character whose trail byte is the backslash.
    AnsiString name = GB("C:\\检验\\") + AnsiString("\x81\x5C", 2) + GB("报告.txt");
    fs::path local = drives.C() / "检验" / "乗报告.txt";
    EXPECT_EQ(LocalPath(name), local);
    WriteLocalFile(local, "x");
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(WindowsPath(local), name);
}

TEST(Files, WindowsPathChoosesTheDeepestDriveRoot)
{
    TPinnedDrives drives;
    EXPECT_EQ(WindowsPath(drives.C() / "a" / "b"), "C:\\a\\b");
    EXPECT_EQ(WindowsPath(drives.C()), "C:\\");
    EXPECT_EQ(WindowsPath("/usr/bin"), "Z:\\usr\\bin");
    SetDriveRoot('D', drives.C() / "sub");
    EXPECT_EQ(WindowsPath(drives.C() / "sub" / "x"), "D:\\x");
    EXPECT_EQ(WindowsPath(UserDataFolder() / "unc" / "srv" / "pkg" / "a"), "\\\\srv\\pkg\\a");
    SetDriveRoot('D', {});
    EXPECT_EQ(DriveRoot('d'), UserDataFolder() / "drive_d");
}

TEST(Files, CreateRemoveRenameCopyAndDelete)
{
    TPinnedDrives drives;
    EXPECT_FALSE(CreateDir("C:\\a\\b"));             // parent missing
    EXPECT_TRUE(CreateDir("C:\\a"));
    EXPECT_FALSE(CreateDir("C:\\A"));                // exists already, in another case
    WriteLocalFile(drives.C() / "a" / "f.txt", "data");
    EXPECT_FALSE(RemoveDir("C:\\a"));                // not empty
    EXPECT_TRUE(CopyFile("C:\\a\\F.TXT", "C:\\a\\g.txt", true));
    EXPECT_FALSE(CopyFile("C:\\a\\f.txt", "C:\\a\\g.txt", true));
    EXPECT_TRUE(CopyFile("C:\\a\\f.txt", "C:\\a\\g.txt", false));
    EXPECT_FALSE(RenameFile("C:\\a\\f.txt", "C:\\a\\G.txt")); // the new name exists
    EXPECT_TRUE(RenameFile("C:\\a\\f.txt", "C:\\a\\h.txt"));
    EXPECT_EQ(testing_rtl::ReadLocalFile(drives.C() / "a" / "h.txt"), "data");
    EXPECT_FALSE(DeleteFile("C:\\a"));               // a folder is not a file
    EXPECT_TRUE(DeleteFile("C:\\a\\h.txt"));
    EXPECT_TRUE(DeleteFile("C:\\a\\g.txt"));
    EXPECT_FALSE(DeleteFile("C:\\a\\g.txt"));
    EXPECT_TRUE(RemoveDir("C:\\a"));
    EXPECT_FALSE(DirectoryExists("C:\\a"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(SetCurrentDir("C:\\missing"));
}

TEST(Files, FileDatesArePackedLocalTimes)
{
    TPinnedDrives drives;
    EXPECT_EQ(FileAge("C:\\none.txt"), -1);
    WriteLocalFile(drives.C() / "f.txt", "x");
    int age = FileAge("C:\\f.txt");
    ASSERT_NE(age, -1);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    EXPECT_EQ(age >> 25, tm.tm_year + 1900 - 1980);
    TDateTime stamp = EncodeDateTime(2026, 12, 17, 13, 45, 30, 0);
    int packed = DateTimeToFileDate(stamp);
    EXPECT_EQ(packed, static_cast<int>((((2026u - 1980) << 9 | 12 << 5 | 17) << 16) | (13 << 11 | 45 << 5 | 15)));
    EXPECT_EQ(FileDateToDateTime(packed), stamp);
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(1970, 1, 1)), 0); // before the first file date
}

std::vector<std::string> FindAll(const AnsiString& path, int attr, int& firstResult)
{
    std::vector<std::string> names;
    TSearchRec sr;
    firstResult = FindFirst(path, attr, sr);
    if (firstResult == 0) {
        do
            names.push_back(sr.Name.str() + ((sr.Attr & faDirectory) ? "/" : ""));
        while (FindNext(sr) == 0);
        EXPECT_EQ(FindNext(sr), ERROR_NO_MORE_FILES);
    }
    FindClose(sr);
    return names;
}

TEST(Files, FindFirstMatchesWildcardsAndAttributes)
{
    TPinnedDrives drives;
    fs::path log = drives.C() / "Log";
    WriteLocalFile(log / "Alert_a.log", "12345");
    WriteLocalFile(log / "ALERT_B.LOG", "");
    WriteLocalFile(log / "c.txt", "");
    WriteLocalFile(log / ".hidden", "");
    fs::create_directories(log / "sub");
    using V = std::vector<std::string>;
    struct Case {
        const char* path;
        int attr;
        V names;
        int result;
    } cases[] = {
        {"C:\\log\\alert_*.log", 0, V{"Alert_a.log", "ALERT_B.LOG"}, 0},
        {"C:\\log\\*.*", 0, V{"Alert_a.log", "ALERT_B.LOG", "c.txt"}, 0},
        {"C:\\log\\*", faAnyFile, V{".hidden", "Alert_a.log", "ALERT_B.LOG", "c.txt", "sub/"}, 0},
        {"C:\\log\\?.txt", faDirectory, V{"c.txt"}, 0},
        {"C:\\log\\S?B", faDirectory, V{"sub/"}, 0},
        {"C:\\log\\*.doc", faAnyFile, V{}, ERROR_FILE_NOT_FOUND},
        {"C:\\nowhere\\*", faAnyFile, V{}, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int result = -1;
        EXPECT_EQ(FindAll(c.path, c.attr, result), c.names);
        EXPECT_EQ(result, c.result);
    }
    TSearchRec sr;
    ASSERT_EQ(FindFirst("C:\\LOG\\alert_a.log", 0, sr), 0);
    EXPECT_EQ(sr.Size, 5);
    EXPECT_EQ(sr.Attr & (faArchive | faDirectory), faArchive);
    EXPECT_EQ(sr.Time, FileAge("C:\\Log\\Alert_a.log"));
    FindClose(sr);
}

} // namespace
