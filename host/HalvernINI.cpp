#include "host/HalvernINI.h"

#include "host/Host_p.h"
#include "host/LibStrs.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace detail {

// The fields a client-file reader ends a load with.
struct TClientRead {
    bool Loaded = false;
    AnsiString ProfilePath, ProfileType, UserName;
    TCodePage UICodePage, DBCodePage, SysCodePage;
    std::uint8_t UIMode = 0, UIDBMode = 0;
    bool SupportCallBack = false;
    AnsiString IniFileName, ErrorText, Version;
    std::vector<AnsiString> WorkDLLPaths;
    AnsiString ClientPath;
    Variant Servers;
    AnsiString LangType, CreateGifBeforeSendML, AutoCheckNewMsg, CheckInterval, PopupMsg, LoginCheck;
};

} // namespace detail

namespace {

// What tells one state of a file from another without reading it.
struct TFileStamp {
    bool Exists = false;
    std::uint64_t Device = 0, Inode = 0;
    std::int64_t Size = 0, Modified = 0, Changed = 0;
    bool operator==(const TFileStamp&) const = default;
};

TFileStamp StampOf(const std::filesystem::path& file)
{
    struct stat st {};
    TFileStamp s;
    if (::stat(file.c_str(), &st) != 0)
        return s;
    s.Exists = true;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.Size = st.st_size;
    s.Modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.Changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// What was read last, and the state of the files it was read from.
struct TReads {
    std::mutex Lock;
    int DiskReads = 0;
    // The times the reads were forgotten.
    int Forgotten = 0;

    std::optional<std::filesystem::path> RegistryFile;
    TFileStamp RegistryStamp;
    bool KeyOpened = false;
    detail::THostKeyValues Key;

    // The client file: known for this file name in this state, for a
    // reader that came to it with the same key, user and code page.
    std::optional<AnsiString> ClientFile;
    TFileStamp ClientStamp;
    AnsiString ClientRoot, ClientUser, ClientProfileType;
    TCodePage ClientSysCodePage;
    detail::TClientRead Client;

    // Single values of one client file in one state (ReadClientFileValue),
    // by section and name; a missing value is kept as missing.
    std::optional<AnsiString> ValuesFile;
    TFileStamp ValuesStamp;
    std::map<std::string, std::optional<AnsiString>> Values;
};

TReads& Reads()
{
    static TReads reads;
    return reads;
}

// The host key, read again only when the registry's file changed.
bool ReadHostKeyOnce(detail::THostKeyValues& key)
{
    TReads& r = Reads();
    const std::filesystem::path file = RegistryFileName();
    // The stamp is taken before the read: a change during it makes the
    // next reader read again.
    const TFileStamp stamp = StampOf(file);
    std::lock_guard<std::mutex> hold(r.Lock);
    if (!r.RegistryFile || *r.RegistryFile != file || !(r.RegistryStamp == stamp)) {
        r.KeyOpened = detail::ReadHostKey(r.Key);
        r.RegistryFile = file;
        r.RegistryStamp = stamp;
        ++r.DiskReads;
    }
    key = r.Key;
    return r.KeyOpened;
}

bool IsTrueText(const AnsiString& text)
{
    const AnsiString s = UpperCase(Trim(text));
    return s == "1" || s == "Y" || s == "YES" || s == "TRUE";
}

} // namespace

void ForgetHalvernIniReads()
{
    TReads& r = Reads();
    std::lock_guard<std::mutex> hold(r.Lock);
    r.RegistryFile.reset();
    r.ClientFile.reset();
    r.ValuesFile.reset();
    ++r.Forgotten;
}

int HalvernIniDiskReads()
{
    TReads& r = Reads();
    std::lock_guard<std::mutex> hold(r.Lock);
    return r.DiskReads;
}

int HalvernIniGeneration()
{
    TReads& r = Reads();
    std::lock_guard<std::mutex> hold(r.Lock);
    return r.DiskReads + r.Forgotten;
}

AnsiString ReadClientFileValue(const AnsiString& fileName, const AnsiString& section, const AnsiString& ident,
    const AnsiString& def)
{
    TReads& r = Reads();
    const TFileStamp stamp = StampOf(LocalPath(fileName));
    const std::string name = UpperCase(section).str() + "\n" + UpperCase(ident).str();
    {
        std::lock_guard<std::mutex> hold(r.Lock);
        if (!r.ValuesFile || *r.ValuesFile != fileName || !(r.ValuesStamp == stamp)) {
            r.ValuesFile = fileName;
            r.ValuesStamp = stamp;
            r.Values.clear();
        } else if (auto it = r.Values.find(name); it != r.Values.end()) {
            return it->second ? *it->second : def;
        }
    }
    // No value of a profile file holds a line break: this default tells a
    // missing value from any value.
    const AnsiString missing = "\n";
    TOwned<TIniFile> ini = MakeOwned<TIniFile>(fileName);
    const AnsiString value = ini->ReadString(section, ident, missing);
    std::optional<AnsiString> found;
    if (value != missing)
        found = value;
    std::lock_guard<std::mutex> hold(r.Lock);
    ++r.DiskReads;
    // Kept only while the file is still the one read (another value's read
    // may have seen a newer state meanwhile).
    if (r.ValuesFile && *r.ValuesFile == fileName && r.ValuesStamp == stamp)
        r.Values[name] = found;
    return found ? *found : def;
}

AnsiString MakeAbsolutePath(const AnsiString& path, const AnsiString& base)
{
    if ((path.Length() >= 2 && path[2] == ':') || path.view().starts_with("\\\\"))
        return path;
    if (path.view().starts_with("\\"))
        return base + path.SubString(2, path.Length() - 1);
    return base + path;
}

// TCustomHalvernIni

void TCustomHalvernIni::Create()
{
    WorkDLLPaths = New<TStringList>();
}

void TCustomHalvernIni::Destroy()
{
    FreeAndNil(WorkDLLPaths);
    inherited::Destroy();
}

void TCustomHalvernIni::ResetCommon()
{
    ErrorText = "";
    ProfilePath = "";
    ProfileType = "0";
    UserName = "Default";
    DBCodePage = TCodePage::GB;
    SysCodePage = TCodePage::System();
    UICodePage = SysCodePage;
    SupportCallBack = false;
    IniFileName = "";
    WorkDLLPaths->Clear();
    ComputeModes();
}

bool TCustomHalvernIni::ReadHostKey(AnsiString& clientPath, AnsiString& serverPath)
{
    detail::THostKeyValues key;
    if (!ReadHostKeyOnce(key)) {
        ErrorText = "E;000015";
        return false;
    }
    clientPath = key.ClientPath;
    serverPath = key.ServerPath;
    ProfileType = key.ProfileType;
    return true;
}

TCustomIniFile* TCustomHalvernIni::OpenIniFile(const AnsiString& root, const AnsiString& fileName)
{
    FindIniFile(root, fileName);
    return New<TIniFile>(IniFileName);
}

void TCustomHalvernIni::FindIniFile(const AnsiString& root, const AnsiString& fileName)
{
    if (!ProfileType.IsEmpty() && ProfileType != "0") {
        UserName = GetUserName();
        ProfilePath = root + "Profile\\" + UserName + "\\";
    } else {
        ProfilePath = root;
    }
    IniFileName = ProfilePath + fileName;
    if (!FileExists(IniFileName)) {
        // A missing file reads as all defaults.
        ProfilePath = root;
        IniFileName = root + fileName;
    }
}

void TCustomHalvernIni::ReadCodePages(TCustomIniFile* ini)
{
    // The one place the code pages' texts are read: from here on they are
    // values.
    UICodePage = TCodePage::Parse(ini->ReadString("CodePage", "UICodePage", SysCodePage.Text()));
    DBCodePage = TCodePage::Parse(ini->ReadString("CodePage", "DBCodePage", TCodePage::GB.Text()));
}

void TCustomHalvernIni::ReadSupportCallBack(TCustomIniFile* ini, const AnsiString& section)
{
    SupportCallBack = IsTrueText(ini->ReadString(section, "SupportCallBack", "0"));
}

void TCustomHalvernIni::ReadWorkDLLPaths(TCustomIniFile* ini, const AnsiString& root, const AnsiString& defaultFolder)
{
    TOwned<TStringList> entries(New<TStringList>());
    ini->ReadSectionValues("WorkDLLPath", entries.get());
    WorkDLLPaths->Clear();
    for (int i = 0; i < entries->Count(); ++i)
        WorkDLLPaths->Add(MakeAbsolutePath(IncludeTrailingBackslash(entries->ValueFromIndex(i)), root));
    if (WorkDLLPaths->Count() == 0)
        WorkDLLPaths->Add(root + defaultFolder);
}

void TCustomHalvernIni::ComputeModes()
{
    if (UICodePage == TCodePage::BIG5)
        UIMode = 2;
    else if (UICodePage == TCodePage::GB && SysCodePage == TCodePage::BIG5)
        UIMode = 4;
    else
        UIMode = 0;
    if (UICodePage == TCodePage::BIG5 && DBCodePage == TCodePage::GB)
        UIDBMode = 2;
    else if (UICodePage == TCodePage::GB && DBCodePage == TCodePage::BIG5)
        UIDBMode = 1;
    else
        UIDBMode = 0;
}

// THalvernIniC

void THalvernIniC::Create()
{
    inherited::Create();
    Load();
}

bool THalvernIniC::Load()
{
    const bool loaded = LoadCached();
    return !ClientPath.IsEmpty() && UseRunServer() ? true : loaded;
}

bool THalvernIniC::UseRunServer()
{
    const char* value = std::getenv(kRunServerVariable);
    const std::string text = value ? value : "";
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    const int port = StrToIntDef(AnsiString(text.substr(colon + 1)), 0);
    if (port <= 0 || port > 65535)
        return false;
    ErrorText = "";
    Servers = VarArrayCreate({0, 1, 0, 0}, varVariant);
    Servers.PutElement(Utf8ToAnsi(text.substr(0, colon)), {0, 0});
    Servers.PutElement(port, {1, 0});
    return true;
}

bool THalvernIniC::LoadCached()
{
    ResetCommon();
    ClientPath = "";
    Servers = Variant();
    AnsiString serverPath;
    if (!ReadHostKey(ClientPath, serverPath) || ClientPath.IsEmpty())
        return false;
    ClientPath = IncludeTrailingBackslash(ClientPath);
    FindIniFile(ClientPath, "HalvernC.ini");

    TReads& r = Reads();
    const TFileStamp stamp = StampOf(LocalPath(IniFileName));
    {
        std::lock_guard<std::mutex> hold(r.Lock);
        if (r.ClientFile && *r.ClientFile == IniFileName && r.ClientStamp == stamp && r.ClientRoot == ClientPath
            && r.ClientUser == UserName && r.ClientProfileType == ProfileType && r.ClientSysCodePage == SysCodePage) {
            CopyFrom(r.Client);
            return r.Client.Loaded;
        }
    }
    const AnsiString file = IniFileName, root = ClientPath, user = UserName, profileType = ProfileType;
    const TCodePage sysCodePage = SysCodePage;
    const bool loaded = LoadFromFile();
    std::lock_guard<std::mutex> hold(r.Lock);
    ++r.DiskReads;
    r.ClientFile = file;
    r.ClientStamp = stamp;
    r.ClientRoot = root;
    r.ClientUser = user;
    r.ClientProfileType = profileType;
    r.ClientSysCodePage = sysCodePage;
    r.Client = detail::TClientRead{};
    r.Client.Loaded = loaded;
    CopyTo(r.Client);
    return loaded;
}

void THalvernIniC::CopyTo(detail::TClientRead& out) const
{
    out.ProfilePath = ProfilePath;
    out.ProfileType = ProfileType;
    out.UserName = UserName;
    out.UICodePage = UICodePage;
    out.DBCodePage = DBCodePage;
    out.SysCodePage = SysCodePage;
    out.UIMode = UIMode;
    out.UIDBMode = UIDBMode;
    out.SupportCallBack = SupportCallBack;
    out.IniFileName = IniFileName;
    out.ErrorText = ErrorText;
    out.Version = Version;
    out.WorkDLLPaths.clear();
    for (int i = 0; i < WorkDLLPaths->Count(); ++i)
        out.WorkDLLPaths.push_back(WorkDLLPaths->Strings(i));
    out.ClientPath = ClientPath;
    out.Servers = Servers;
    out.LangType = LangType;
    out.CreateGifBeforeSendML = CreateGifBeforeSendML;
    out.AutoCheckNewMsg = AutoCheckNewMsg;
    out.CheckInterval = CheckInterval;
    out.PopupMsg = PopupMsg;
    out.LoginCheck = LoginCheck;
}

void THalvernIniC::CopyFrom(const detail::TClientRead& in)
{
    ProfilePath = in.ProfilePath;
    ProfileType = in.ProfileType;
    UserName = in.UserName;
    UICodePage = in.UICodePage;
    DBCodePage = in.DBCodePage;
    SysCodePage = in.SysCodePage;
    UIMode = in.UIMode;
    UIDBMode = in.UIDBMode;
    SupportCallBack = in.SupportCallBack;
    IniFileName = in.IniFileName;
    ErrorText = in.ErrorText;
    Version = in.Version;
    WorkDLLPaths->Clear();
    for (const AnsiString& path : in.WorkDLLPaths)
        WorkDLLPaths->Add(path);
    ClientPath = in.ClientPath;
    Servers = in.Servers;
    LangType = in.LangType;
    CreateGifBeforeSendML = in.CreateGifBeforeSendML;
    AutoCheckNewMsg = in.AutoCheckNewMsg;
    CheckInterval = in.CheckInterval;
    PopupMsg = in.PopupMsg;
    LoginCheck = in.LoginCheck;
}

// The rest of a load, from the file FindIniFile found.
bool THalvernIniC::LoadFromFile()
{
    TOwned<TCustomIniFile> ini(New<TIniFile>(IniFileName));
    LangType = ini->ReadString("Client Components", "LangType", "ENG");
    Version = ini->ReadString("ProductVersion", "Version", "");
    CreateGifBeforeSendML = ini->ReadString("UserDefine", "CreateGifBeforeSendML", "Y");
    ReadCodePages(ini.get());
    ReadSupportCallBack(ini.get(), "Server Information");
    const AnsiString computerName = Trim(ini->ReadString("Server Information", "ComputerName", "127.0.0.1"));
    const int serverPort = ini->ReadInteger("Server Information", "ServerPort", 211);
    AutoCheckNewMsg = ini->ReadString("TaskMessageCenter Setting", "AutoCheckNewMsg", "1");
    CheckInterval = ini->ReadString("TaskMessageCenter Setting", "CheckInterval", "1");
    PopupMsg = ini->ReadString("TaskMessageCenter Setting", "PopupMsg", "1");
    LoginCheck = ini->ReadString("TaskMessageCenter Setting", "LoginCheck", "0");
    ComputeModes();

    // Each address is trimmed and empty pieces are skipped, so "srv1;;srv2;"
    // never hands the connection an empty address.
    TOwned<TStringList> addresses(New<TStringList>());
    for (AnsiString rest = computerName; !rest.IsEmpty();)
        if (const AnsiString piece = Trim(CutToken(rest, ";")); !piece.IsEmpty())
            addresses->Add(piece);
    if (addresses->Count() == 0) {
        ErrorText = "E;000016";
        return false;
    }
    Servers = VarArrayCreate({0, 1, 0, addresses->Count() - 1}, varVariant);
    for (int i = 0; i < addresses->Count(); ++i) {
        Servers.PutElement(addresses->Strings(i), {0, i});
        Servers.PutElement(serverPort, {1, i});
    }

    ReadWorkDLLPaths(ini.get(), ClientPath, "C_PKG\\");
    return true;
}

// THalvernIniS

void THalvernIniS::Create()
{
    inherited::Create();
    Load();
}

bool THalvernIniS::Load()
{
    ResetCommon();
    ServerPath = "";
    Connections = Variant();
    DBKind = 0;
    SystemControlAddress = "";
    OtherSystemControlAddress = "";
    AnsiString clientPath;
    if (!ReadHostKey(clientPath, ServerPath) || ServerPath.IsEmpty())
        return false;
    ServerPath = IncludeTrailingBackslash(ServerPath);

    TOwned<TCustomIniFile> ini(OpenIniFile(ServerPath, "HalvernS.ini"));
    Version = ini->ReadString("ProductVersion", "Version", "");
    ReadCodePages(ini.get());

    Connections = VarArrayCreate({0, 3, 0, 7}, varVariant);
    const auto text = [&](int row, int column, const char* key, const char* def) {
        Connections.PutElement(ini->ReadString("DBE Setting", key, def), {row, column});
    };
    const auto number = [&](int row, int column, const char* section, const char* key, int def) {
        Connections.PutElement(ini->ReadInteger(section, key, def), {row, column});
    };
    text(0, 0, "MainAlias", "Varnel");
    text(0, 1, "MainUserName", "");
    text(0, 3, "MainDBType", "MSSQL");
    text(0, 4, "MainDBName", "");
    text(0, 5, "MainServerName", "");
    number(0, 6, "DBE Setting", "MainConnectionTimeOut", 300);
    number(0, 7, "DBE Setting", "MainCommandTimeOut", 3000);
    text(1, 0, "TempAlias", "VarnelTemp");
    text(1, 1, "TempUserName", "");
    text(1, 3, "TempDBType", "PARADOX");
    text(1, 4, "TempDBName", "");
    text(1, 5, "TempDriverName", "PostgreSQL");
    number(1, 6, "DBE Setting", "TempConnectionTimeOut", 300);
    number(1, 7, "DBE Setting", "TempCommandTimeOut", 3000);
    Connections.PutElement(Trim(ini->ReadString("DBPasswordCtrl", "ComputerName", "")), {2, 0});
    number(2, 1, "DBPasswordCtrl", "ServerPort", 211);
    number(2, 2, "DBPasswordCtrl", "ClientSocketPort", 1024);
    ReadSupportCallBack(ini.get(), "DBPasswordCtrl");
    text(2, 3, "DataBaseCodeOrder", "Chinese_Taiwan_Stroke_BIN");
    text(3, 0, "EctAlias", "EDIDATA");
    text(3, 1, "EctUserName", "");

    const AnsiString mainServer = Connections.GetElement({0, 5}).AsString();
    SystemControlAddress = ini->ReadString("DBE Setting", "SystemControlAddress", "");
    if (Trim(SystemControlAddress).IsEmpty())
        SystemControlAddress = mainServer;
    OtherSystemControlAddress = ini->ReadString("DBE Setting", "OtherSystemControlAddress", "");
    if (Trim(OtherSystemControlAddress).IsEmpty())
        OtherSystemControlAddress = mainServer;

    const AnsiString dbType = Connections.GetElement({0, 3}).AsString();
    DBKind = SameText(dbType, "ORACLE") ? 1 : SameText(dbType, "DB2") ? 2 : 0;
    ComputeModes();
    ReadWorkDLLPaths(ini.get(), ServerPath, "S_PKG\\");
    return true;
}
