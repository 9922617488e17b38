#include "platform/rtl/Files.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using detail::EnvironmentSettings;

namespace {

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return UpperAscii(x) == UpperAscii(y);
    });
}

// A Windows-style name taken apart: its root (a drive or a share) and its
// folders, in UTF-8, with "." and ".." already applied.
struct TWinPath {
    bool unc = false;
    char drive = 'C';
    std::string server, share;
    std::vector<std::string> parts;
    bool trailingSeparator = false;
};

void AppendParts(TWinPath& path, std::string_view rest)
{
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string_view part = rest.substr(start, end - start);
        if (part == "..") {
            // Climbing above the root stays at the root.
            if (!path.parts.empty())
                path.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            path.parts.emplace_back(part);
        }
        start = end + 1;
    }
    path.trailingSeparator = !rest.empty() && rest.back() == '\\' && !path.parts.empty();
}

TWinPath ParseAbsolute(std::string u);

TWinPath CurrentWinPath()
{
    std::string cur = AnsiToUtf8(GetCurrentDir());
    std::replace(cur.begin(), cur.end(), '/', '\\');
    return ParseAbsolute(cur);
}

// Parses a name that is known to be absolute (the current folder), falling
// back to the root of C: for anything else.
TWinPath ParseAbsolute(std::string u)
{
    TWinPath p;
    if (u.size() >= 2 && u[0] == '\\' && u[1] == '\\') {
        p.unc = true;
        std::string_view rest = std::string_view(u).substr(2);
        std::size_t s1 = rest.find('\\');
        p.server = std::string(rest.substr(0, s1));
        rest = s1 == std::string_view::npos ? std::string_view() : rest.substr(s1 + 1);
        std::size_t s2 = rest.find('\\');
        p.share = std::string(rest.substr(0, s2));
        rest = s2 == std::string_view::npos ? std::string_view() : rest.substr(s2);
        // A share name of "." or ".." would lead out of the folder of shares.
        for (std::string* name : {&p.server, &p.share})
            if (*name == "." || *name == "..")
                name->clear();
        AppendParts(p, rest);
    } else if (u.size() >= 2 && std::isalpha(static_cast<unsigned char>(u[0])) && u[1] == ':') {
        p.drive = UpperAscii(u[0]);
        AppendParts(p, std::string_view(u).substr(2));
    }
    return p;
}

TWinPath Parse(const AnsiString& name)
{
    std::string u = AnsiToUtf8(name);
    std::replace(u.begin(), u.end(), '/', '\\');
    if (u.size() >= 2 && u[0] == '\\' && u[1] == '\\')
        return ParseAbsolute(u);
    if (u.size() >= 2 && std::isalpha(static_cast<unsigned char>(u[0])) && u[1] == ':') {
        char drive = UpperAscii(u[0]);
        std::string_view rest = std::string_view(u).substr(2);
        TWinPath p;
        p.drive = drive;
        if (rest.empty() || rest[0] != '\\') {
            // "C:name" is relative to the current folder when that is on C:.
            TWinPath cur = CurrentWinPath();
            if (!cur.unc && cur.drive == drive)
                p = cur;
        }
        AppendParts(p, rest);
        return p;
    }
    TWinPath p = CurrentWinPath();
    if (!u.empty() && u[0] == '\\')
        p.parts.clear();
    AppendParts(p, u);
    return p;
}

AnsiString Format(const TWinPath& p)
{
    std::string out;
    if (p.unc)
        out = "\\\\" + p.server + "\\" + p.share + "\\";
    else
        out = std::string(1, p.drive) + ":\\";
    for (std::size_t i = 0; i < p.parts.size(); ++i) {
        if (i)
            out += '\\';
        out += p.parts[i];
    }
    if (p.trailingSeparator)
        out += '\\';
    return Utf8ToAnsi(out);
}

fs::path UncRoot()
{
    return UserDataFolder() / "unc";
}

fs::path RootOf(const TWinPath& p)
{
    if (p.unc)
        return UncRoot() / p.server / p.share;
    return DriveRoot(p.drive);
}

// The entry of `folder` whose name equals `part` ignoring case: the exact
// name when it exists, else the first such name in sorted order.
std::string ResolveCase(const fs::path& folder, const std::string& part, bool& folderExists)
{
    std::error_code ec;
    if (!folderExists)
        return part;
    if (fs::exists(folder / part, ec))
        return part;
    std::vector<std::string> matches;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (SameNameIgnoringCase(name, part))
            matches.push_back(std::move(name));
    }
    if (matches.empty()) {
        folderExists = false;
        return part;
    }
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

fs::path ToLocal(const TWinPath& p)
{
    fs::path local = RootOf(p);
    std::error_code ec;
    bool exists = fs::is_directory(local, ec);
    for (const std::string& part : p.parts) {
        std::string onDisk = ResolveCase(local, part, exists);
        local /= onDisk;
        if (exists)
            exists = fs::is_directory(local, ec);
    }
    return local;
}

// The parts of `path` below `root`, when `path` lies inside it.
bool PartsBelow(const fs::path& path, const fs::path& root, std::vector<std::string>& parts)
{
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r) {
        if (r->empty())
            continue; // the empty last element of a root with a trailing '/'
        if (p == path.end() || *p != *r)
            return false;
        ++p;
    }
    parts.clear();
    for (; p != path.end(); ++p)
        if (!p->empty())
            parts.push_back(p->string());
    return true;
}

std::size_t Depth(const fs::path& path)
{
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

int PackFileDate(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    int date = ((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday;
    int time = (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2);
    return static_cast<int>((static_cast<unsigned>(date) << 16) | static_cast<unsigned>(time));
}

bool IsEmptyName(const AnsiString& name)
{
    return name.IsEmpty();
}

} // namespace

// Path mapping

fs::path DriveRoot(char drive)
{
    drive = UpperAscii(drive);
    const auto& roots = EnvironmentSettings().DriveRoots;
    auto it = roots.find(drive);
    if (it != roots.end())
        return it->second;
    if (drive == 'Z')
        return "/";
    return UserDataFolder() / (std::string("drive_") + static_cast<char>(drive - 'A' + 'a'));
}

void SetDriveRoot(char drive, const fs::path& root)
{
    drive = UpperAscii(drive);
    if (root.empty())
        EnvironmentSettings().DriveRoots.erase(drive);
    else
        EnvironmentSettings().DriveRoots[drive] = fs::absolute(root).lexically_normal();
}

fs::path LocalPath(const AnsiString& windowsPath)
{
    return ToLocal(Parse(windowsPath));
}

AnsiString WindowsPath(const fs::path& localPath)
{
    fs::path abs = (localPath.is_absolute() ? localPath : fs::current_path() / localPath).lexically_normal();
    TWinPath best;
    std::size_t bestDepth = 0;
    bool found = false;
    std::vector<std::string> parts;
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        fs::path root = fs::absolute(DriveRoot(drive)).lexically_normal();
        std::size_t depth = Depth(root);
        if ((!found || depth > bestDepth) && PartsBelow(abs, root, parts)) {
            best = TWinPath{};
            best.drive = drive;
            best.parts = parts;
            bestDepth = depth;
            found = true;
        }
    }
    fs::path unc = fs::absolute(UncRoot()).lexically_normal();
    if (PartsBelow(abs, unc, parts) && parts.size() >= 2 && (!found || Depth(unc) + 2 > bestDepth)) {
        best = TWinPath{};
        best.unc = true;
        best.server = parts[0];
        best.share = parts[1];
        best.parts.assign(parts.begin() + 2, parts.end());
        found = true;
    }
    if (!found) {
        std::string s = abs.string();
        std::replace(s.begin(), s.end(), '/', '\\');
        return Utf8ToAnsi(s);
    }
    best.trailingSeparator = abs.filename().empty() && !best.parts.empty();
    return Format(best);
}

AnsiString ExpandFileName(const AnsiString& fileName)
{
    if (IsEmptyName(fileName))
        return {};
    return Format(Parse(fileName));
}

AnsiString GetCurrentDir()
{
    if (const auto& set = EnvironmentSettings().CurrentDir)
        return *set;
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return WindowsPath(ec ? fs::path("/") : cwd);
}

bool SetCurrentDir(const AnsiString& dir)
{
    if (!DirectoryExists(dir))
        return false;
    TWinPath p = Parse(dir);
    p.trailingSeparator = false;
    EnvironmentSettings().CurrentDir = Format(p);
    return true;
}

// Files and folders

bool FileExists(const AnsiString& fileName)
{
    std::error_code ec;
    return !IsEmptyName(fileName) && fs::is_regular_file(LocalPath(fileName), ec);
}

bool DirectoryExists(const AnsiString& dir)
{
    std::error_code ec;
    return !IsEmptyName(dir) && fs::is_directory(LocalPath(dir), ec);
}

bool ForceDirectories(const AnsiString& dir)
{
    if (IsEmptyName(dir))
        return false;
    fs::path local = LocalPath(dir);
    std::error_code ec;
    fs::create_directories(local, ec);
    return fs::is_directory(local, ec);
}

bool CreateDir(const AnsiString& dir)
{
    std::error_code ec;
    return !IsEmptyName(dir) && fs::create_directory(LocalPath(dir), ec) && !ec;
}

bool RemoveDir(const AnsiString& dir)
{
    if (IsEmptyName(dir))
        return false;
    fs::path local = LocalPath(dir);
    std::error_code ec;
    return fs::is_directory(local, ec) && fs::is_empty(local, ec) && fs::remove(local, ec);
}

bool DeleteFile(const AnsiString& fileName)
{
    if (IsEmptyName(fileName))
        return false;
    fs::path local = LocalPath(fileName);
    std::error_code ec;
    return !fs::is_directory(local, ec) && fs::remove(local, ec);
}

bool RenameFile(const AnsiString& oldName, const AnsiString& newName)
{
    if (IsEmptyName(oldName) || IsEmptyName(newName))
        return false;
    fs::path from = LocalPath(oldName);
    fs::path to = LocalPath(newName);
    std::error_code ec;
    if (!fs::exists(from, ec) || fs::exists(to, ec))
        return false;
    fs::rename(from, to, ec);
    if (ec == std::errc::cross_device_link && fs::is_regular_file(from)) {
        // Another drive on another local file system: copy, then remove.
        ec.clear();
        if (!fs::copy_file(from, to, ec) || ec)
            return false;
        fs::remove(from, ec);
    }
    return !ec;
}

bool CopyFile(const AnsiString& existingName, const AnsiString& newName, bool failIfExists)
{
    if (IsEmptyName(existingName) || IsEmptyName(newName))
        return false;
    fs::path from = LocalPath(existingName);
    std::error_code ec;
    if (!fs::is_regular_file(from, ec))
        return false;
    auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    return fs::copy_file(from, LocalPath(newName), options, ec) && !ec;
}

int FileAge(const AnsiString& fileName)
{
    struct stat st {};
    if (IsEmptyName(fileName) || ::stat(LocalPath(fileName).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return PackFileDate(st.st_mtime);
}

int FileGetDate(int handle)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0)
        return -1;
    return PackFileDate(st.st_mtime);
}

TDateTime FileDateToDateTime(int fileDate)
{
    unsigned v = static_cast<unsigned>(fileDate);
    unsigned date = v >> 16, time = v & 0xFFFF;
    return EncodeDateTime(static_cast<int>((date >> 9) + 1980), static_cast<int>((date >> 5) & 15),
                          static_cast<int>(date & 31), static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63),
                          static_cast<int>((time & 31) * 2), 0);
}

int DateTimeToFileDate(TDateTime dateTime)
{
    int year, month, day, hour, min, sec, msec;
    DecodeDateTime(dateTime, year, month, day, hour, min, sec, msec);
    if (year < 1980 || year > 2107)
        return 0;
    unsigned date = static_cast<unsigned>(((year - 1980) << 9) | (month << 5) | day);
    unsigned time = static_cast<unsigned>((hour << 11) | (min << 5) | (sec / 2));
    return static_cast<int>((date << 16) | time);
}

bool detail::WriteFileAtomically(const fs::path& local, std::string_view bytes)
{
    std::string temp = local.string() + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    struct stat st {};
    mode_t mode = ::stat(local.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), local.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

// Searching

namespace detail {
struct TFindState {
    std::vector<TSearchRec> entries;
    std::size_t next = 0;
};
} // namespace detail

namespace {

// Windows wildcard matching on characters (not bytes), ASCII case ignored.
bool WildcardMatch(std::u16string_view name, std::u16string_view mask)
{
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    std::size_t n = 0, m = 0, starM = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || fold(mask[m]) == fold(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM != std::u16string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

int AttributesOf(const fs::directory_entry& entry, const std::string& name)
{
    std::error_code ec;
    int attr = 0;
    fs::file_status st = entry.status(ec);
    if (fs::is_directory(st))
        attr |= faDirectory;
    else if (fs::is_regular_file(st))
        attr |= faArchive;
    else
        attr |= faSysFile;
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none)
        attr |= faReadOnly;
    if (!name.empty() && name[0] == '.')
        attr |= faHidden;
    return attr;
}

} // namespace

int FindFirst(const AnsiString& path, int attr, TSearchRec& f)
{
    FindClose(f);
    TWinPath p = Parse(path);
    if (p.parts.empty() || p.trailingSeparator)
        return ERROR_FILE_NOT_FOUND;
    std::u16string mask = WideString::FromUtf8(p.parts.back()).str();
    if (mask == u"*.*")
        mask.resize(1); // "*.*" matches names without a dot too

    p.parts.pop_back();
    fs::path folder = ToLocal(p);
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return ERROR_PATH_NOT_FOUND;

    auto state = std::make_shared<detail::TFindState>();
    int exclude = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!WildcardMatch(WideString::FromUtf8(name).str(), mask))
            continue;
        TSearchRec rec;
        rec.Attr = AttributesOf(*it, name);
        if (rec.Attr & exclude)
            continue;
        rec.Name = Utf8ToAnsi(name);
        rec.ExcludeAttr = exclude;
        struct stat st {};
        if (::stat(it->path().c_str(), &st) == 0) {
            rec.Time = PackFileDate(st.st_mtime);
            rec.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
        }
        state->entries.push_back(std::move(rec));
    }
    if (state->entries.empty())
        return ERROR_FILE_NOT_FOUND;
    std::sort(state->entries.begin(), state->entries.end(), [](const TSearchRec& a, const TSearchRec& b) {
        return a.Name.UpperCase() < b.Name.UpperCase();
    });
    f.FindHandle = state;
    return FindNext(f);
}

int FindNext(TSearchRec& f)
{
    auto state = f.FindHandle;
    if (!state || state->next >= state->entries.size())
        return ERROR_NO_MORE_FILES;
    TSearchRec next = state->entries[state->next++];
    next.FindHandle = state;
    f = std::move(next);
    return 0;
}

void FindClose(TSearchRec& f)
{
    f.FindHandle.reset();
}
