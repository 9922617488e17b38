#include "platform/rtl/Environment.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::string UpperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string RealVariable(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The arguments after argv[0], as the kernel recorded them.
std::vector<AnsiString> RealParams()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<AnsiString> args;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        args.push_back(Utf8ToAnsi(std::string_view(all).substr(start, end - start)));
        start = end + 1;
    }
    if (!args.empty())
        args.erase(args.begin());
    return args;
}

} // namespace

namespace detail {
TEnvironmentSettings& EnvironmentSettings()
{
    static TEnvironmentSettings settings;
    return settings;
}
} // namespace detail

using detail::EnvironmentSettings;

std::filesystem::path UserDataFolder()
{
    if (const auto& set = EnvironmentSettings().UserDataFolder)
        return *set;
    if (std::string data = RealVariable(kDataFolderVariable); !data.empty())
        return std::filesystem::absolute(data);
    if (std::string xdg = RealVariable("XDG_DATA_HOME"); !xdg.empty())
        return std::filesystem::path(xdg) / "kwat27";
    if (std::string home = RealVariable("HOME"); !home.empty())
        return std::filesystem::path(home) / ".local" / "share" / "kwat27";
    // One folder per user in the shared temporary folder; EnsureUserDataFolder
    // checks that it is this user's own.
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    return temp / ("kwat27-" + std::to_string(geteuid()));
}

std::filesystem::path EnsureUserDataFolder()
{
    const std::filesystem::path folder = UserDataFolder();
    auto fail = [&](const std::string& why) {
        throw EInOutError(Utf8ToAnsi("Cannot use the data folder " + folder.string() + ": " + why));
    };
    std::error_code ec;
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path(), ec);
    // A folder made here is for its user alone; one that is there already
    // keeps the rights its owner gave it (a shared folder keeps its sticky
    // bit and everyone else's access).
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail(std::strerror(errno));
    // lstat: a link planted where the folder should be is not followed.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        fail(std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        fail("it is not a folder");
    if (st.st_uid != geteuid())
        fail("it belongs to another user");
    return folder;
}

void SetUserDataFolder(const std::filesystem::path& folder)
{
    EnvironmentSettings().UserDataFolder = std::filesystem::absolute(folder);
}

AnsiString ExeName()
{
    if (const auto& set = EnvironmentSettings().ExeName)
        return *set;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? AnsiString() : WindowsPath(exe);
}

void SetExeName(const AnsiString& windowsPath)
{
    EnvironmentSettings().ExeName = windowsPath;
}

AnsiString ExeFolder()
{
    return ExtractFilePath(ExeName());
}

int ParamCount()
{
    const auto& set = EnvironmentSettings().Params;
    return static_cast<int>(set ? set->size() : RealParams().size());
}

AnsiString ParamStr(int index)
{
    if (index == 0)
        return ExeName();
    const auto& set = EnvironmentSettings().Params;
    std::vector<AnsiString> params = set ? *set : RealParams();
    if (index < 0 || index > static_cast<int>(params.size()))
        return {};
    return params[static_cast<std::size_t>(index - 1)];
}

void SetParams(const std::vector<AnsiString>& params)
{
    EnvironmentSettings().Params = params;
}

AnsiString GetModuleName(const void* address)
{
    if (const auto& set = EnvironmentSettings().ModuleName)
        return *set;
    if (!address)
        return ExeName();
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return ExeName();
    std::error_code ec;
    std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? ExeName() : WindowsPath(file);
}

void SetModuleName(const AnsiString& windowsPath)
{
    EnvironmentSettings().ModuleName = windowsPath;
}

AnsiString GetUserName()
{
    if (const auto& set = EnvironmentSettings().UserName)
        return *set;
    std::string user = RealVariable("USER");
    if (user.empty())
        if (const passwd* pw = getpwuid(geteuid()))
            user = pw->pw_name;
    return Utf8ToAnsi(user);
}

void SetUserName(const AnsiString& name)
{
    EnvironmentSettings().UserName = name;
}

AnsiString GetComputerName()
{
    if (const auto& set = EnvironmentSettings().ComputerName)
        return *set;
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return Utf8ToAnsi(buffer);
}

void SetComputerName(const AnsiString& name)
{
    EnvironmentSettings().ComputerName = name;
}

AnsiString GetTempPath()
{
    if (const auto& set = EnvironmentSettings().TempPath)
        return IncludeTrailingBackslash(*set);
    std::string tmp = RealVariable("TMPDIR");
    return IncludeTrailingBackslash(WindowsPath(tmp.empty() ? "/tmp" : tmp));
}

void SetTempPath(const AnsiString& windowsPath)
{
    EnvironmentSettings().TempPath = windowsPath;
}

AnsiString GetEnvironmentVariable(const AnsiString& name)
{
    const auto& vars = EnvironmentSettings().Variables;
    auto it = vars.find(UpperAscii(name.str()));
    if (it != vars.end())
        return it->second;
    return Utf8ToAnsi(RealVariable(AnsiToUtf8(name).c_str()));
}

void SetEnvironmentVariable(const AnsiString& name, const AnsiString& value)
{
    EnvironmentSettings().Variables[UpperAscii(name.str())] = value;
}
