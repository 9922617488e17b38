#pragma once
// Files and folders under Windows-style names.
//
// The ported code names files the Windows way ("C:\Halvern\Client\Log\",
// "..\Profile\HalvernC.ini"). This unit is the one place that maps such a
// name onto the local file system:
//
// - '\' and '/' both separate folders;
// - a drive "X:" is a local folder, DriveRoot('X'): by default
//   UserDataFolder()/drive_x, except Z:, which stands for the local root "/"
//   so that every local file (the executable, /tmp) has a Windows name too;
//   a share "\\server\share" is UserDataFolder()/unc/server/share;
// - a relative name is relative to the current folder (GetCurrentDir, a
//   setting of this process that starts as the real working folder), a name
//   starting with '\' to the root of the current drive;
// - ".." never climbs above the root of its drive or share: "C:\..\..\a"
//   is "C:\a", just as Windows keeps it;
// - a name is code-page text, converted to UTF-8 for the file system (it is
//   converted before it is split, so a double-byte character whose trail byte
//   is '\' stays whole);
// - Windows ignores letter case, the local file system does not: each part of
//   a name is matched against what exists on disk without regard to (ASCII)
//   case, and a part that does not exist yet keeps the case it was given.
//
//   ForceDirectories("C:\\Halvern\\Client\\Log");
//   std::filesystem::path p = LocalPath("c:\\halvern\\CLIENT\\log");  // .../drive_c/Halvern/Client/Log
//   AnsiString name = WindowsPath(p);                                   // "C:\Halvern\Client\Log"

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateUtils.h"

#include <cstdint>
#include <filesystem>
#include <memory>

// Path mapping
std::filesystem::path DriveRoot(char drive);
// Maps a drive letter onto a local folder; an empty path goes back to the
// default.
void SetDriveRoot(char drive, const std::filesystem::path& root);
// The local file or folder a Windows-style name stands for.
std::filesystem::path LocalPath(const AnsiString& windowsPath);
// The Windows-style name of a local file or folder: under the drive root that
// holds it (the deepest one when roots nest), else on Z:.
AnsiString WindowsPath(const std::filesystem::path& localPath);
// The full Windows-style name: drive, current folder and "." / ".." applied.
// Letter case is left as given; a trailing backslash is kept.
AnsiString ExpandFileName(const AnsiString& fileName);

// The current folder, without a trailing backslash except at a drive's root.
AnsiString GetCurrentDir();
// False when the folder does not exist.
bool SetCurrentDir(const AnsiString& dir);

// Files and folders. Each answers False instead of raising.
bool FileExists(const AnsiString& fileName);   // a file, not a folder
bool DirectoryExists(const AnsiString& dir);
// Creates the folder and every missing one above it; True when it exists.
bool ForceDirectories(const AnsiString& dir);
// Creates one folder; False when it exists or its parent does not.
bool CreateDir(const AnsiString& dir);
// Removes an empty folder.
bool RemoveDir(const AnsiString& dir);
bool DeleteFile(const AnsiString& fileName);
// Renames or moves a file or folder; False when the new name exists.
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
bool CopyFile(const AnsiString& existingName, const AnsiString& newName, bool failIfExists);

// File dates in the platform's packed form (date in the high word: years
// since 1980 << 9 | month << 5 | day; time in the low word: hour << 11 |
// minute << 5 | second / 2), local time. -1 for a missing file.
int FileAge(const AnsiString& fileName);
// The date of an open file (a TFileStream's Handle()).
int FileGetDate(int handle);
TDateTime FileDateToDateTime(int fileDate);
int DateTimeToFileDate(TDateTime dateTime);

// File attributes as FindFirst reports them.
inline constexpr int faReadOnly = 0x01;  // the owner may not write it
inline constexpr int faHidden = 0x02;    // the name starts with '.'
inline constexpr int faSysFile = 0x04;   // neither a file nor a folder (device, socket, pipe)
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;   // every regular file
inline constexpr int faAnyFile = 0x3F;

// Result codes of FindFirst and FindNext (the system's error numbers).
inline constexpr int ERROR_FILE_NOT_FOUND = 2;
inline constexpr int ERROR_PATH_NOT_FOUND = 3;
inline constexpr int ERROR_NO_MORE_FILES = 18;

namespace detail {
struct TFindState;
}

// One entry found by FindFirst / FindNext.
struct TSearchRec {
    int Time = 0;            // packed file date, as FileAge
    std::int64_t Size = 0;
    int Attr = 0;
    AnsiString Name;         // the name alone, in the code page
    int ExcludeAttr = 0;     // faHidden/faSysFile/faDirectory not asked for
    std::shared_ptr<detail::TFindState> FindHandle;
};

// Lists the entries of a folder whose names match the last part of `path`
// ('*' any run of characters, '?' one character, "*.*" everything; letter
// case ignored). Plain files always match; hidden and system files and
// folders only when `attr` asks for them. The entries "." and ".." are not
// reported. Entries come sorted by name. Returns 0 and fills `f`, else
// ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND when the folder is missing).
int FindFirst(const AnsiString& path, int attr, TSearchRec& f);
// 0 and the next entry, or ERROR_NO_MORE_FILES.
int FindNext(TSearchRec& f);
void FindClose(TSearchRec& f);
