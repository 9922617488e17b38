// The host launcher: starts the inspection module the way the desktop host
// does.
//
// By default it prepares the client's data folder, opens the embedded
// default database (creating it with its schema and demo data on first
// start) and reports what it holds.
//
// With --open it acts as the host: it loads the module library, asks it for
// its controller, logs in to the application server through the work center
// it then lends the module, and drives Open, SetParameter,
// SetRunMode, the show and CloseForm, printing each notification the module
// sends back. It is built against the controller's declaration only; the
// module has its own copy of everything else. With --socket both the work
// center and the module reach the application server through its daemon.

#include "host/DLLBaseCtrller.h"
#include "host/DLLFunc.h"
#include "host/HalvernINI.h"

#include "outside/appserver/Daemon.h"
#include "outside/appserver/storage/Database.h"
#include "outside/appserver/storage/DemoData.h"
#include "outside/appserver/Server.h"
#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/SqliteStorage.h"
#include "outside/attachments/Attachments.h"
#include "outside/docserver/DocumentServer.h"
#include "outside/gbbig5/LanguageFile.h"
#include "outside/txmanager/TxnManager.h"
#include "outside/workcenter/MessageCentre.h"
#include "outside/workcenter/WorkCenter.h"
#include "platform/display/Display.h"
#include "platform/ole/ComObj.h"
#include "platform/sheet/ExcelServer.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/core/Forms.h"

#include "apps/CommandLine.h"
#include "platform/db/SocketConnection.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/SysUtils.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <getopt.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

// fontconfig keeps a cache for the life of the process (the picture of the
// form loads it), which the leak checker of a sanitizer build would report.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace {

// Exit codes, as the usage lists them.
enum ExitCode {
    kDone = 0,
    kNoDatabase = 1,
    kBadUsage = 2,
    kFormFailed = 3,
    kWalkFailed = 4,
    kNoModule = 5,
};

void Usage(std::ostream& out)
{
    out << "usage: varnelhost [--data FOLDER] [--server HOST[:PORT]] [--tls-trust FILE]\n"
           "                  [--interface 950|936]\n"
           "       varnelhost --open [--data FOLDER] [--server HOST[:PORT]] [--tls-trust FILE]\n"
           "                  [--interface 950|936] [--module FILE] [--user ID] [--company ID] [--database ID]\n"
           "                  [--password-file FILE] [--mode N] [--rights MASK] [--param TEXT]\n"
           "                  [--modal] [--socket] [--png FILE | --window] [--walk]\n"
           "       varnelhost --help | --version\n"
           "\n"
           "Without --open it creates the client's database when it is missing and reports it.\n"
           "\n"
           "  --data FOLDER    the client's data folder (default: $KW_DATA_FOLDER, else\n"
           "                   $XDG_DATA_HOME/kwat27, else ~/.local/share/kwat27)\n"
           "  --server HOST[:PORT]\n"
           "                   the application server the client reaches, saved in the client\n"
           "                   configuration (client/HalvernC.ini in the data folder) for the\n"
           "                   next starts; 127.0.0.1 is the one in this process over the data\n"
           "                   folder's database (the default), any other a brennixd daemon\n"
           "                   (PORT default 211)\n"
           "  --tls-trust FILE the certificates (PEM) a daemon off this computer must show,\n"
           "                   saved in the client configuration (default: the system's); the\n"
           "                   file must be there\n"
           "  --interface 950|936\n"
           "                   the interface's code page: 950 Traditional Chinese, 936\n"
           "                   Simplified, saved in the client configuration ([CodePage]\n"
           "                   UICodePage) for the next starts (default: 936); the\n"
           "                   database keeps its 936 texts either way\n"
           "  --open           load the module and drive its program form as the host does\n"
           "  --module FILE    the module library (default: libKWAT27C.so next to this program,\n"
           "                   else in ../inspection)\n"
           "  --user ID, --company ID, --database ID\n"
           "                   the login identity (default: admin, DEMO, DEMO)\n"
           "  --password-file FILE\n"
           "                   the user's password, in a file no one else may read (mode 0600;\n"
           "                   else $KW_PASSWORD, else asked for on the terminal, else a line\n"
           "                   on stdin)\n"
           "  --mode N         the host's launch mode for SetRunMode, 0 to 255 (default 0)\n"
           "  --rights MASK    the host's command rights for SetRunMode, 0 to 255 (default 255:\n"
           "                   all)\n"
           "  --param TEXT     the start parameter for SetParameter\n"
           "  --modal          show the form modally instead of showing and hiding it\n"
           "  --socket         the work center and the module reach the application server\n"
           "                   through its daemon over a socket (started here on a free\n"
           "                   loopback port, for this run only) instead of in-process\n"
           "  --png FILE       save a picture of the shown form (default without a display:\n"
           "                   kwat27-form.png in the data folder)\n"
           "  --window         show the form in a real window until it is closed (the default\n"
           "                   where there is a display)\n"
           "  --walk           without a display, play the inspector's walk on the shown form\n"
           "                   (an arrival taken, results and a defect entered, saved, confirmed,\n"
           "                   queried back), printing each step and the picture saved after it\n"
           "                   (kwat27-walk-NN.png in the data folder); fails on the first step\n"
           "                   that goes wrong\n"
           "  --help           print this and stop\n"
           "  --version        print the version and stop\n"
           "\n"
           "Exit codes: 0 done, 1 the client's database cannot be opened, 2 bad usage, 3 the\n"
           "program form could not be opened or closed (no display, no server or the server\n"
           "lost, no password, login refused), 4 a step of the walk failed, 5 the module\n"
           "cannot be loaded.\n";
}

std::int64_t Count(appserver::Storage& db, const char* table)
{
    auto r = db.Query(std::string("SELECT COUNT(*) FROM ") + table);
    return r.Rows.empty() ? 0 : r.Rows[0][0].AsInt();
}

// Opens the client's database, making it on first start; says when it was
// made or upgraded.
std::unique_ptr<appserver::Storage> OpenClientDatabase(const std::filesystem::path& file)
{
    appserver::SchemaChange change;
    auto db = appserver::OpenOrCreate(file.string(), {}, &change);
    if (change.From == 0)
        std::cout << "created " << file.string() << "\n";
    else if (change.Upgraded())
        std::cout << "upgraded " << file.string() << " from schema version " << change.From << " to " << change.To
                  << "\n";
    return db;
}

int ReportDatabase()
{
    const std::filesystem::path data = EnsureUserDataFolder();
    auto file = data / "kwat27.db";
    bool existed = std::filesystem::exists(file);
    auto db = OpenClientDatabase(file);
    if (existed)
        std::cout << "opened " << file.string() << "\n";
    std::cout
              << "  inspection documents: " << Count(*db, "QMSTA") << "\n"
              << "  inspection items:     " << Count(*db, "QMSTB") << "\n"
              << "  arrival lines:        " << Count(*db, "ARVCD") << "\n"
              << "  items:                " << Count(*db, "INVMB") << "\n"
              << "  suppliers:            " << Count(*db, "PURMA") << "\n";
    return kDone;
}

struct THostOptions {
    std::string Module;
    std::string User = "admin";
    std::string Company = appserver::kDemoCompany;
    std::string Database = "DEMO";
    std::string PasswordFile;
    int Mode = 0;
    int Rights = 255;
    bool HasParam = false;
    std::string Param;
    bool Modal = false;
    bool Socket = false;
    std::string Png;
    bool Window = false;
    bool Walk = false;
};

// What the command line asks of the client configuration.
struct TServerChoice {
    std::string Address; // empty: as configured
    int Port = 0;        // 0: as configured (211 for a new address)
    std::string TrustFile;
    // The interface's code page to configure; 0: as configured.
    int Interface = 0;
};

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

constexpr const char* kServerSection = "Server Information";

// The host's installation as the module reads it: the host key names the
// client folder under the data folder, whose HalvernC.ini says where the
// application server runs ("127.0.0.1": in this process), and which holds the
// GB/BIG5 mapping file "Language" that coded messages on a BIG5 interface are
// converted with (made once; a file already there is kept).
//
// The configuration is the site's: a first start writes the in-process
// server into it, --server and --tls-trust write what they name, and
// nothing else in it is touched. Answers the client folder.
std::filesystem::path InstallHost(const TServerChoice& choice)
{
    const std::filesystem::path client = EnsureUserDataFolder() / "client";
    std::filesystem::create_directories(client);
    const AnsiString clientPath = WindowsPath(client);
    {
        TOwned<TRegistry> reg = MakeOwned<TRegistry>();
        reg->SetRootKey(HKEY_LOCAL_MACHINE);
        reg->OpenKey("Software\\QVZ\\Halvern", true);
        reg->WriteString("ClientPath", clientPath);
    }
    {
        TOwned<TIniFile> ini = MakeOwned<TIniFile>(clientPath + "\\HalvernC.ini");
        if (!ini->ValueExists(kServerSection, "ComputerName")) {
            ini->WriteString(kServerSection, "ComputerName", workcenter::kInProcessAddress);
            ini->WriteInteger(kServerSection, "ServerPort", 211);
        }
        if (!choice.Address.empty()) {
            ini->WriteString(kServerSection, "ComputerName", Utf8ToAnsi(choice.Address));
            ini->WriteInteger(kServerSection, "ServerPort", choice.Port ? choice.Port : 211);
        }
        if (!choice.TrustFile.empty()) {
            const std::filesystem::path trust = std::filesystem::absolute(choice.TrustFile);
            ini->WriteString(kServerSection, "TlsTrustFile", Utf8ToAnsi(trust.string()));
        }
        if (choice.Interface)
            ini->WriteString("CodePage", "UICodePage", TCodePage(choice.Interface).Text());
    }
    if (!EnsureLanguageMappingFile(client / "Language"))
        std::cerr << "varnelhost: cannot write " << (client / "Language").string() << "\n";
    return client;
}

// Where the client configuration says the server is, as the module reads it.
struct TConfiguredServer {
    AnsiString Address = workcenter::kInProcessAddress;
    int Port = 211;
    std::string TrustFile;
};

TConfiguredServer ConfiguredServer(const std::filesystem::path& client)
{
    TConfiguredServer server;
    TOwned<THalvernIniC> ini = MakeOwned<THalvernIniC>();
    if (VarIsArray(ini->Servers)) {
        server.Address = VarToStr(ini->Servers.GetElement({0, 0}));
        server.Port = ini->Servers.GetElement({1, 0}).AsInteger();
    }
    TOwned<TIniFile> raw = MakeOwned<TIniFile>(WindowsPath(client) + "\\HalvernC.ini");
    server.TrustFile = AnsiToUtf8(raw->ReadString(kServerSection, "TlsTrustFile", ""));
    return server;
}

// The certificates a daemon off this computer must show, for every
// connection of this process and of the programs it starts (through the
// environment): the configured file, else the system's trust store, where a
// site's own CA is installed as any other.
void UseTrustFile(const std::string& configured)
{
    std::string file = configured;
    if (file.empty()) {
        std::error_code ec;
        for (const char* bundle : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"})
            if (file.empty() && std::filesystem::exists(bundle, ec))
                file = bundle;
    }
    if (!file.empty()) {
        ::setenv(kTlsTrustVariable, file.c_str(), 1);
        TSocketConnection::SetDefaultTlsCAFile(file);
    }
}

std::filesystem::path FindModule(const THostOptions& options)
{
    if (!options.Module.empty())
        return options.Module;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    for (const auto& candidate : {folder / "libKWAT27C.so", folder / ".." / "inspection" / "libKWAT27C.so"})
        if (std::filesystem::exists(candidate, ec))
            return std::filesystem::weakly_canonical(candidate, ec);
    return folder / "libKWAT27C.so";
}

const char* NotificationName(std::int32_t code)
{
    switch (code) {
    case ntOpened: return "opened";
    case ntShown: return "shown";
    case ntHidden: return "hidden";
    case ntDestroyed: return "destroyed";
    case ntClosed: return "closed";
    default: return "unknown";
    }
}

// The module's texts put lines apart with a bare carriage return.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

class THost {
public:
    void ModuleNotify(std::int32_t Code, TDLLBaseController*)
    {
        char line[64];
        std::snprintf(line, sizeof line, "notify $%X (%s)", static_cast<unsigned>(Code), NotificationName(Code));
        std::cout << line << std::endl;
    }
};

// The terminal's settings while the password is read without echo, put
// back by a signal that ends the program there (Ctrl+C, a hang-up).
termios g_terminal{};
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreTerminalAndEnd(int signal)
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

[[noreturn]] void NoPassword()
{
    throw EInOutError("No password given: set KW_PASSWORD, give --password-file FILE, or start it on a terminal, "
                      "which asks for the password");
}

// A password file is refused, as libpq refuses its .pgpass, when others may
// read it.
std::string ReadPasswordFile(const std::string& name)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EInOutError(Utf8ToAnsi("Cannot read the password file " + name));
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        throw EInOutError(Utf8ToAnsi("The password file " + name + " has group or world access (mode " + mode +
            "); it must be its owner's alone: chmod 600 " + name));
    }
    std::ifstream in(name);
    std::string password;
    if (!in || !std::getline(in, password))
        throw EInOutError(Utf8ToAnsi("Cannot read the password file " + name));
    return password;
}

// The password is never taken from the command line, where other users of
// the machine could read it. On a terminal it is asked for with a prompt and
// without echo.
std::string ReadPassword(const THostOptions& options)
{
    std::string password;
    if (!options.PasswordFile.empty()) {
        password = ReadPasswordFile(options.PasswordFile);
    } else if (const char* env = std::getenv("KW_PASSWORD"); env) {
        password = env;
    } else if (::isatty(STDIN_FILENO)) {
        std::cerr << "Password for " << options.User << ": " << std::flush;
        const bool quiet = ::tcgetattr(STDIN_FILENO, &g_terminal) == 0;
        struct sigaction previous[std::size(kPromptSignals)] {};
        if (quiet) {
            struct sigaction restore {};
            restore.sa_handler = &RestoreTerminalAndEnd;
            sigemptyset(&restore.sa_mask);
            for (std::size_t i = 0; i < std::size(kPromptSignals); ++i)
                ::sigaction(kPromptSignals[i], &restore, &previous[i]);
            termios noEcho = g_terminal;
            noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
        }
        const bool read = static_cast<bool>(std::getline(std::cin, password));
        if (quiet) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_terminal);
            for (std::size_t i = 0; i < std::size(kPromptSignals); ++i)
                ::sigaction(kPromptSignals[i], &previous[i], nullptr);
        }
        std::cerr << "\n";
        if (!read)
            NoPassword();
    } else if (!std::getline(std::cin, password)) {
        NoPassword();
    }
    return password;
}

bool ShowsWindow(const THostOptions& options) { return options.Window || (options.Png.empty() && HasDisplay()); }

// The display back end goes in before the module makes its form, so that
// the form is laid out with the fonts it is painted with.
void PrepareDisplay(const THostOptions& options)
{
    if (options.Modal)
        return;
    if (ShowsWindow(options))
        EnableLiveWindows();
    else
        InitDisplay();
}

// The module's scripted run: plays the inspector's walk on its shown form.
using TPlayWalkFunc = int (*)(std::uintptr_t, void (*)(void*, const char*, const char*), void*);

struct TWalkRun {
    HWND Form = 0;
    std::filesystem::path Data;
    int Steps = 0;
    bool Failed = false;
};

void WalkStep(void* context, const char* step, const char* failure)
{
    auto& run = *static_cast<TWalkRun*>(context);
    ++run.Steps;
    std::cout << "step " << run.Steps << " " << step << (failure ? " failed" : "") << std::endl;
    if (failure) {
        run.Failed = true;
        std::cerr << "varnelhost: step " << run.Steps << " (" << step << ") failed: " << AnsiToLocale(OneLine(failure))
                  << "\n";
    }
    char name[32];
    std::snprintf(name, sizeof name, "kwat27-walk-%02d.png", run.Steps);
    const std::filesystem::path png = run.Data / name;
    if (TWinControl* form = FindControl(run.Form)) {
        RenderToPng(form, Utf8ToAnsi(png.string()));
        std::cout << "picture " << png.string() << std::endl;
    }
}

// Plays the walk; false when the module has no walk or a step failed.
bool PlayWalk(void* lib, TDLLBaseController* ctl, const std::filesystem::path& data)
{
    auto play = reinterpret_cast<TPlayWalkFunc>(dlsym(lib, "KWAT27C_PlayInspectorWalk"));
    if (!play) {
        std::cerr << "varnelhost: the module has no inspector's walk\n";
        return false;
    }
    TWalkRun run{ctl->GetHandle(), data};
    const int result = play(ctl->GetHandle(), &WalkStep, &run);
    if (result == 2)
        std::cerr << "varnelhost: the shown form is not the inspection form\n";
    if (result == 0)
        std::cout << "walk done in " << run.Steps << " steps\n";
    return result == 0 && !run.Failed;
}

// Shows the program form: in a real window until the user closes it, or
// long enough to take its picture (or to play the walk).
bool ShowForm(void* lib, TDLLBaseController* ctl, const THostOptions& options, const std::filesystem::path& data)
{
    const bool window = ShowsWindow(options);
    bool walked = true;
    ctl->SetVisible(true);
    if (window) {
        while (ctl->GetVisible() && !Application->Terminated())
            Application->HandleMessage();
    } else if (options.Walk) {
        walked = PlayWalk(lib, ctl, data);
    } else {
        const std::filesystem::path png = options.Png.empty() ? data / "kwat27-form.png" : std::filesystem::path(options.Png);
        if (TWinControl* form = FindControl(ctl->GetHandle())) {
            RenderToPng(form, Utf8ToAnsi(png.string()));
            std::cout << "picture " << png.string() << "\n";
        }
    }
    ctl->SetVisible(false);
    return walked;
}

int HostModule(const THostOptions& options, const TServerChoice& choice)
{
    const std::filesystem::path file = FindModule(options);
    // The module stays loaded until the process ends, as under the desktop
    // host: its globals live as long as it does.
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::cerr << "varnelhost: cannot load " << file.string() << ": " << dlerror() << "\n";
        return kNoModule;
    }
    auto getController = reinterpret_cast<TGetControllerFunc>(dlsym(lib, "GetController"));
    if (!getController) {
        std::cerr << "varnelhost: " << file.string() << " has no GetController\n";
        return kNoModule;
    }
    std::cout << "loaded " << file.string() << "\n";

    THost host;
    try {
        const std::filesystem::path data = UserDataFolder();
        const std::filesystem::path client = InstallHost(choice);
        const TConfiguredServer server = ConfiguredServer(client);
        UseTrustFile(server.TrustFile);
        const bool inProcess = Trim(server.Address) == workcenter::kInProcessAddress;
        if (options.Socket && !inProcess) {
            std::cerr << "varnelhost: --socket starts a server of its own, but the client configuration names "
                      << server.Address.str() << ":" << server.Port << "\n";
            return kBadUsage;
        }
        // The in-process application server runs over the client's own
        // database; the work center logs in to it and lends the module its
        // session. A configured daemon keeps the documents itself.
        std::function<std::shared_ptr<appserver::Storage>()> open;
        if (inProcess) {
            const std::string file = (data / "kwat27.db").string();
            try {
                OpenClientDatabase(file);
            } catch (const std::exception& e) {
                std::cerr << "varnelhost: " << AnsiToLocale(OneLine(e.what())) << "\n";
                return kNoDatabase;
            }
            open = [file] { return std::shared_ptr<appserver::Storage>(appserver::SqliteStorage::Open(file)); };
            appserver::SetLocalServerDatabase(open);
        }
        appserver::RegisterLocalServerClasses();
        RegisterSpreadsheetServer();
        txmanager::RegisterTransactionManager();
        docserver::RegisterDocumentServer();
        attachments::RegisterAttachmentManager();
        // With --socket a daemon of this process serves the same database,
        // and the work center and the module both reach it by a loopback name
        // other than the in-process address. The module is told so through
        // its environment, which ends with the run however the run ends: the
        // client configuration stays as the site made it.
        std::unique_ptr<appserver::Daemon> daemon;
        if (options.Socket) {
            appserver::DaemonOptions daemonOptions;
            daemonOptions.Port = 0;
            appserver::KeepMemoryForTheNextRequest();
            daemon = std::make_unique<appserver::Daemon>(daemonOptions, open);
            daemon->Start();
            ::setenv(kRunServerVariable, ("localhost:" + std::to_string(daemon->Port())).c_str(), 1);
            std::cout << "daemon on localhost:" << daemon->Port() << "\n";
        } else if (!inProcess) {
            std::cout << "server " << server.Address.str() << ":" << server.Port << "\n";
        }
        {
            TOwned<THalvernIniC> ini = MakeOwned<THalvernIniC>();
            // The interface's code page, for every window of the process.
            SetInterfaceCodePage(ini->UICodePage);
            if (ini->UICodePage != ini->SysCodePage)
                std::cout << "interface in code page " << ini->UICodePage.Text().str() << "\n";
        }
        workcenter::InitWorkCenter();
        // The host's main-menu window: the message centre a program hands
        // its documents to (found by its window class).
        TOwned<workcenter::TfrmMainMenu> mainMenu(New<workcenter::TfrmMainMenu>(nullptr));
        workcenter::TWorkCenterSettings settings;
        // The work center finds the server where the client configuration
        // says, as the module does.
        settings.Address = daemon ? AnsiString("localhost") : server.Address;
        settings.Port = daemon ? daemon->Port() : server.Port;
        settings.OpenDatabase = open;
        settings.InterfaceCodePage = InterfaceCodePage();
        settings.Login = {options.User, ReadPassword(options), "", options.Company, options.Database};
        auto workCenter = workcenter::CreateWorkCenter(settings);
        workcenter::SetWorkCenterSettings(settings);
        // The host owns the controller it is handed and frees it.
        TOwned<TDLLBaseController> ctl(getController());
        ctl->HostObject = Variant(workCenter);
        ctl->OnNotify = MakeEvent(&host, &THost::ModuleNotify);
        // The command line is UTF-8; the module reads code-page text.
        const Variant params = VarArrayOf(
            {Utf8ToAnsi(options.User), Utf8ToAnsi(options.Company), Utf8ToAnsi(options.Database), 0, ""});
        PrepareDisplay(options);
        if (ctl->Open(params) != 0) {
            std::cerr << "varnelhost: the program form did not start\n";
            return kFormFailed;
        }
        if (options.HasParam && ctl->SetParameter(VarArrayOf({0, Utf8ToAnsi(options.Param)})) != 0)
            std::cerr << "varnelhost: SetParameter refused the start parameter\n";
        ctl->SetRunMode(options.Mode, options.Rights, Variant());
        bool walked = true;
        if (options.Modal) {
            OleVariant result;
            ctl->ShowModal(result);
            std::cout << "result " << VarToStr(result).str() << "\n";
        } else {
            walked = ShowForm(lib, ctl.get(), options, data);
        }
        bool closed = true;
        try {
            ctl->CloseForm(false);
        } catch (const std::exception& e) {
            // Its close asked to save and the save failed (the server lost,
            // say): the controller, freed below, ends the form in any case.
            std::cerr << "varnelhost: the program form could not close cleanly: " << AnsiToLocale(OneLine(e.what()))
                      << "\n";
            closed = false;
        }
        if (ctl->IsClosed())
            std::cout << "the form handed back ResultCode=" << ctl->ResultCode << "\n";
        ctl.reset();
        return !closed ? kFormFailed : walked ? kDone : kWalkFailed;
    } catch (const std::exception& e) {
        std::cerr << "varnelhost: " << AnsiToLocale(OneLine(e.what())) << "\n";
        return kFormFailed;
    }
}

int BadUsage(const std::string& what)
{
    std::cerr << "varnelhost: " << what << "\n\n";
    Usage(std::cerr);
    return kBadUsage;
}

// HOST, HOST:PORT or [IPv6]:PORT.
bool ReadServer(const std::string& text, TServerChoice& choice)
{
    std::string host = text, port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ':'))
            return false;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size())
            port = text.substr(close + 2);
    } else if (const std::size_t colon = text.find(':'); colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty())
            return false;
    }
    long number = 0;
    if (host.empty() || host.find_first_of(" ;") != std::string::npos ||
        (!port.empty() && !apps::ReadNumber(port.c_str(), 1, 65535, number)))
        return false;
    choice.Address = host;
    choice.Port = static_cast<int>(number);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool open = false;
    THostOptions options;
    TServerChoice server;
    enum {
        kData = 256, kOpen, kModule, kUser, kCompany, kDatabase, kPasswordFile, kMode, kRights, kParam, kModal,
        kSocket, kPng, kWindow, kWalk, kServer, kTrust, kInterface, kVersionOption,
    };
    static const option longOptions[] = {
        {"data", required_argument, nullptr, kData},
        {"open", no_argument, nullptr, kOpen},
        {"module", required_argument, nullptr, kModule},
        {"user", required_argument, nullptr, kUser},
        {"company", required_argument, nullptr, kCompany},
        {"database", required_argument, nullptr, kDatabase},
        {"password-file", required_argument, nullptr, kPasswordFile},
        {"mode", required_argument, nullptr, kMode},
        {"rights", required_argument, nullptr, kRights},
        {"param", required_argument, nullptr, kParam},
        {"modal", no_argument, nullptr, kModal},
        {"socket", no_argument, nullptr, kSocket},
        {"png", required_argument, nullptr, kPng},
        {"window", no_argument, nullptr, kWindow},
        {"walk", no_argument, nullptr, kWalk},
        {"server", required_argument, nullptr, kServer},
        {"tls-trust", required_argument, nullptr, kTrust},
        {"interface", required_argument, nullptr, kInterface},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersionOption},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (int option = 0; (option = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1;) {
        long number = 0;
        switch (option) {
        case kData:
            if (!*optarg)
                return BadUsage("--data needs a folder");
            // The rule every copy of the platform follows, the module's too.
            ::setenv(kDataFolderVariable, std::filesystem::absolute(optarg).c_str(), 1);
            break;
        case kOpen: open = true; break;
        case kModule: options.Module = optarg; break;
        case kUser: options.User = optarg; break;
        case kCompany: options.Company = optarg; break;
        case kDatabase: options.Database = optarg; break;
        case kPasswordFile: options.PasswordFile = optarg; break;
        case kMode:
        case kRights:
            if (!apps::ReadNumber(optarg, 0, 255, number)) {
                return BadUsage(std::string(option == kMode ? "--mode" : "--rights") + " needs a number from 0 to 255, not \"" +
                    optarg + "\"");
            }
            (option == kMode ? options.Mode : options.Rights) = static_cast<int>(number);
            break;
        case kParam:
            options.HasParam = true;
            options.Param = optarg;
            break;
        case kModal: options.Modal = true; break;
        case kSocket: options.Socket = true; break;
        case kPng: options.Png = optarg; break;
        case kWindow: options.Window = true; break;
        case kWalk: options.Walk = true; break;
        case kServer:
            if (!ReadServer(optarg, server))
                return BadUsage(std::string("--server needs HOST or HOST:PORT (port 1 to 65535), not \"") + optarg + "\"");
            break;
        case kTrust:
            if (std::error_code ec; !std::filesystem::is_regular_file(optarg, ec))
                return BadUsage(std::string("--tls-trust needs a file of certificates, and \"") + optarg + "\" is none");
            server.TrustFile = optarg;
            break;
        case kInterface:
            if (!apps::ReadNumber(optarg, 0, 99999, number) || !TCodePage(static_cast<int>(number)).IsChinese())
                return BadUsage(std::string("--interface needs 950 or 936, not \"") + optarg + "\"");
            server.Interface = static_cast<int>(number);
            break;
        case 'h': Usage(std::cout); return kDone;
        case kVersionOption: std::cout << "varnelhost " << apps::kVersion << ", database schema " << appserver::kSchemaVersion << "\n"; return kDone;
        case ':': return BadUsage(std::string(argv[optind - 1]) + " needs a value");
        default: return BadUsage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (optind < argc)
        return BadUsage(std::string("unexpected argument ") + argv[optind]);
    if (open)
        return HostModule(options, server);
    try {
        // The server options are saved for the next --open.
        if (!server.Address.empty() || !server.TrustFile.empty() || server.Interface)
            InstallHost(server);
        return ReportDatabase();
    } catch (const std::exception& e) {
        std::cerr << "varnelhost: " << AnsiToLocale(OneLine(e.what())) << "\n";
        return kNoDatabase;
    }
}
