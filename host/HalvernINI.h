#pragma once
// HalvernINI: readers of the host's installation settings.
//
// The host is installed with the registry key Software\QVZ\Halvern under
// HKEY_LOCAL_MACHINE (ClientPath, ServerPath, ProfileType, UseKBIG5) and two
// INI files: HalvernC.ini under the client path (language, code pages, where
// the application server runs) and HalvernS.ini under the server path (the
// maker's database connections). With a ProfileType other than "" or "0"
// each Windows user has their own file under Profile\<user>\, used when it
// exists.
//
// A reader is made for one question and freed right after it: Create reads
// the key and the whole file into the public fields, and nothing is ever
// written back. A start of the host asks these questions hundreds of
// times, so the key and the client file are read once: later readers take
// what the first one read as long as neither file has changed since (their
// size, times and identity on disk are checked on every read), or until
// ForgetHalvernIniReads.
//
//   THalvernIniC* ini = New<THalvernIniC>();
//   if (!VarIsEmpty(ini->Servers)) address = ini->Servers.GetElement({0, 0}).AsString();
//   ini->Free();

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/Variants.h"

#include <cstdint>

class TCustomIniFile;
class TStringList;
namespace detail {
struct TClientRead;
}

// Makes the next reader read the host key and the files again, for code
// that rewrote them itself a moment ago.
void ForgetHalvernIniReads();
// How many times the host key or the client file was read from disk in
// this process.
int HalvernIniDiskReads();
// A number that changes whenever the host key or a configuration file was
// read from disk (a first read, or a changed file) or the reads were
// forgotten: what was worked out from the configuration before may be out of
// date once it differs.
int HalvernIniGeneration();
// A value of a client configuration file (a reader's IniFileName) as
// TIniFile reads it, read from disk the first time it is asked for while the
// file stays as it is: a start asks for some values over and over.
AnsiString ReadClientFileValue(const AnsiString& fileName, const AnsiString& section, const AnsiString& ident,
                               const AnsiString& def);

// Path unchanged when it names a drive ("D:\Pkg") or a network share
// ("\\srv\pkg"); else Base + Path, without Path's leading backslash.
AnsiString MakeAbsolutePath(const AnsiString& path, const AnsiString& base);

// What both readers share: the profile folder, the code pages and the
// conversion modes derived from them, the program-library folders.
class TCustomHalvernIni : public TObject {
    KW_CLASS(TCustomHalvernIni, TObject)
public:
    virtual void Create();
    void Destroy() override;

    // Folder that holds the file read: the user's profile folder when the
    // file exists there, else the installation folder.
    AnsiString ProfilePath;
    // The registry value as read; "" or "0" means one file for all users.
    AnsiString ProfileType = "0";
    // The Windows user name when per-user folders are in use.
    AnsiString UserName = "Default";
    // The interface's code page ([CodePage] UICodePage): 936, 950 or 437;
    // the system's when the file names none.
    TCodePage UICodePage;
    // The database texts' code page ([CodePage] DBCodePage).
    TCodePage DBCodePage = TCodePage::GB;
    // The system's ANSI code page when it is 936 or 950, else 437.
    TCodePage SysCodePage;
    // Conversion of the user interface: 2 when it is in 950, 4 when it is in
    // 936 on a 950 system (fonts only), else 0.
    std::uint8_t UIMode = 0;
    // Conversion of database texts: 2 for a 950 interface over a 936
    // database, 1 for a 936 interface over a 950 database, else 0.
    std::uint8_t UIDBMode = 0;
    bool SupportCallBack = false;
    // Full name of the file that was read.
    AnsiString IniFileName;
    // A coded message reference ("E;000015") saying why the settings are
    // missing; '' when they were read (or there was no path to read).
    AnsiString ErrorText;
    // Absolute folders for program libraries, each with a trailing backslash.
    TStringList* WorkDLLPaths = nullptr;
    AnsiString Version;

protected:
    // The start of every load: everything back to its default.
    void ResetCommon();
    // Reads the two paths and ProfileType of the host key; sets ErrorText
    // "E;000015" and answers False when the key cannot be opened.
    bool ReadHostKey(AnsiString& clientPath, AnsiString& serverPath);
    // Finds the file under the profile folder or the root and opens it.
    TCustomIniFile* OpenIniFile(const AnsiString& root, const AnsiString& fileName);
    // The same without opening it: ProfilePath and IniFileName set.
    void FindIniFile(const AnsiString& root, const AnsiString& fileName);
    void ReadCodePages(TCustomIniFile* ini);
    void ReadSupportCallBack(TCustomIniFile* ini, const AnsiString& section);
    // The [WorkDLLPath] values made absolute against root, or root +
    // defaultFolder when the section has none.
    void ReadWorkDLLPaths(TCustomIniFile* ini, const AnsiString& root, const AnsiString& defaultFolder);
    void ComputeModes();
};

// A host that starts an application server of its own for one run names it
// to the module it starts in this variable, as HOST:PORT, in place of the
// client file's [Server Information]: nothing of the run is written where
// a later start would find it.
inline constexpr const char* kRunServerVariable = "KW_RUN_SERVER";

// The client file HalvernC.ini.
class THalvernIniC : public TCustomHalvernIni {
    KW_CLASS(THalvernIniC, TCustomHalvernIni)
public:
    // Reads everything at once (Load); callers look at ErrorText and Servers.
    void Create() override;
    // True when Servers was built.
    bool Load();

private:
    bool LoadCached();
    bool LoadFromFile();
    // The server of $KW_RUN_SERVER in place of the file's; false when it
    // names none.
    bool UseRunServer();
    void CopyTo(detail::TClientRead& out) const;
    void CopyFrom(const detail::TClientRead& in);

public:

    // The registry value ClientPath with a trailing backslash.
    AnsiString ClientPath;
    // Variant array [0..1, 0..n-1]: row 0 the application-server addresses,
    // row 1 the port of each; Empty when there is none.
    Variant Servers;
    AnsiString LangType;
    AnsiString CreateGifBeforeSendML;
    // [TaskMessageCenter Setting], as texts.
    AnsiString AutoCheckNewMsg;
    AnsiString CheckInterval;
    AnsiString PopupMsg;
    AnsiString LoginCheck;
};

// The server file HalvernS.ini: the maker's database connections.
//
// Only what a client may know is read. The password keys are left alone (the
// file holds them merely scrambled, and no client needs them), so their cells
// of Connections stay Empty; a missing user name is '' rather than an
// administrator login.
class THalvernIniS : public TCustomHalvernIni {
    KW_CLASS(THalvernIniS, TCustomHalvernIni)
public:
    void Create() override;
    // True when the key and the server path were found.
    bool Load();

    // The registry value ServerPath with a trailing backslash.
    AnsiString ServerPath;
    // Variant array [0..3, 0..7]. Row 0 the main database: alias, user name,
    // password (not read), type, database name, server name, connection and
    // command time-outs. Row 1 the temporary database likewise, with the
    // driver name in column 5. Row 2 the password-control service: address,
    // server port, client socket port, database code order. Row 3 the
    // data-exchange database: alias, user name, password (not read).
    Variant Connections;
    // 1 for an ORACLE main database, 2 for DB2, else 0.
    std::uint8_t DBKind = 0;
    // Blank in the file: the main server name.
    AnsiString SystemControlAddress;
    AnsiString OtherSystemControlAddress;
};
