#pragma once
// The process environment as the ported code sees it: the executable's name
// and parameters, the module's own file name, the user and computer names,
// the temporary folder and the environment variables.
//
// Every answer defaults to the real process, and every one is a setting a
// test can pin; TEnvironmentOverride puts all of them back at the end of a
// scope. File names are Windows-style paths (see Files.h for how they map
// onto the local file system).
//
//   TEnvironmentOverride env;            // restores everything on scope exit
//   SetUserDataFolder(tempDir);          // drives and registry live here now
//   SetExeName("C:\\Varnel\\Varnel.exe");
//   AnsiString folder = ExeFolder();     // "C:\Varnel\"

#include "platform/rtl/AnsiString.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The folder that holds this system's own local data: the client's database,
// the folders that stand for drive letters and the registry file. The one
// rule every program and library follows: $KW_DATA_FOLDER when set (the
// launcher's --data sets it, so that a module loaded with its own copy of
// this library finds the same folder), else $XDG_DATA_HOME/kwat27, else
// $HOME/.local/share/kwat27, else, without a home, kwat27-<uid> in the
// temporary folder.
inline constexpr const char* kDataFolderVariable = "KW_DATA_FOLDER";
std::filesystem::path UserDataFolder();
void SetUserDataFolder(const std::filesystem::path& folder);
// Makes the data folder (its parents as usual, the folder itself 0700: it
// holds password hashes) and answers it. A folder that exists must be a
// directory of this user; it keeps the rights it has (only a folder made
// here is made 0700). Raises EInOutError with
// the folder's name when that cannot be had.
std::filesystem::path EnsureUserDataFolder();

// The executable (the platform's ParamStr(0) and Application.ExeName): a full
// Windows-style file name. Defaults to the running executable.
AnsiString ExeName();
void SetExeName(const AnsiString& windowsPath);
// The executable's folder with a trailing backslash.
AnsiString ExeFolder();

// The command-line parameters after the executable's name. ParamStr(0) is
// ExeName(); an index past ParamCount() gives ''.
int ParamCount();
AnsiString ParamStr(int index);
void SetParams(const std::vector<AnsiString>& params);

// The file name of the module (executable or shared library) whose code is at
// `address`; without one, the executable (the platform's module handle 0).
// A library that wants its own name passes the address of one of its own
// functions. A set name answers for every address.
AnsiString GetModuleName(const void* address = nullptr);
void SetModuleName(const AnsiString& windowsPath);

// The login name of the user ($USER, else the password database).
AnsiString GetUserName();
void SetUserName(const AnsiString& name);

// The name of this computer.
AnsiString GetComputerName();
void SetComputerName(const AnsiString& name);

// The temporary folder with a trailing backslash ($TMPDIR, else /tmp).
AnsiString GetTempPath();
void SetTempPath(const AnsiString& windowsPath);

// Environment variables, names compared without regard to letter case as on
// Windows. SetEnvironmentVariable changes only what this process's ported code
// sees, not the real environment; an empty value hides the variable.
AnsiString GetEnvironmentVariable(const AnsiString& name);
void SetEnvironmentVariable(const AnsiString& name, const AnsiString& value);

namespace detail {
// Every setting of the environment, the file system mapping and the registry
// file; an unset optional means "ask the real process".
struct TEnvironmentSettings {
    std::optional<std::filesystem::path> UserDataFolder;
    std::optional<AnsiString> ExeName;
    std::optional<std::vector<AnsiString>> Params;
    std::optional<AnsiString> ModuleName;
    std::optional<AnsiString> UserName;
    std::optional<AnsiString> ComputerName;
    std::optional<AnsiString> TempPath;
    // Upper-cased name -> value set by SetEnvironmentVariable.
    std::map<std::string, AnsiString> Variables;
    // Drive letter (upper case) -> local folder set by SetDriveRoot.
    std::map<char, std::filesystem::path> DriveRoots;
    std::optional<AnsiString> CurrentDir;
    std::optional<std::filesystem::path> RegistryFile;
};
TEnvironmentSettings& EnvironmentSettings();
} // namespace detail

// Saves every environment setting (including the drive mapping, the current
// folder and the registry file) and restores them when it goes out of scope.
class TEnvironmentOverride {
public:
    TEnvironmentOverride() : m_saved(detail::EnvironmentSettings()) {}
    ~TEnvironmentOverride() { detail::EnvironmentSettings() = m_saved; }
    TEnvironmentOverride(const TEnvironmentOverride&) = delete;
    TEnvironmentOverride& operator=(const TEnvironmentOverride&) = delete;

private:
    detail::TEnvironmentSettings m_saved;
};
