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
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/core/Forms.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

// fontconfig keeps a cache for the life of the process (the picture of the
// form loads it), which the leak checker of a sanitizer build would report.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace {

std::filesystem::path DefaultDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "kwat27";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "kwat27";
    return std::filesystem::temp_directory_path() / "kwat27";
}

void Usage(std::ostream& out)
{
    out << "usage: varnelhost [--data FOLDER]\n"
           "       varnelhost --open [--data FOLDER] [--module FILE] [--user ID] [--company ID]\n"
           "                  [--database ID] [--password-file FILE] [--mode N] [--rights MASK]\n"
           "                  [--param TEXT] [--modal] [--socket] [--png FILE | --window]\n"
           "                  [--walk]\n"
           "\n"
           "Without --open it creates the client's database when it is missing and reports it.\n"
           "\n"
           "  --data FOLDER    the client's data folder (default: $XDG_DATA_HOME/kwat27)\n"
           "  --open           load the module and drive its program form as the host does\n"
           "  --module FILE    the module library (default: libKWAT27C.so next to this program,\n"
           "                   else in ../inspection)\n"
           "  --user ID, --company ID, --database ID\n"
           "                   the login identity (default: admin, DEMO, DEMO)\n"
           "  --password-file FILE\n"
           "                   the user's password (else $KW_PASSWORD, else a line on stdin)\n"
           "  --mode N         the host's launch mode for SetRunMode (default 0)\n"
           "  --rights MASK    the host's command rights for SetRunMode (default 255: all)\n"
           "  --param TEXT     the start parameter for SetParameter\n"
           "  --modal          show the form modally instead of showing and hiding it\n"
           "  --socket         the work center and the module reach the application server\n"
           "                   through its daemon over a socket (started here on a free\n"
           "                   loopback port) instead of in-process\n"
           "  --png FILE       save a picture of the shown form (default without a display:\n"
           "                   kwat27-form.png in the data folder)\n"
           "  --window         show the form in a real window until it is closed (the default\n"
           "                   where there is a display)\n"
           "  --walk           without a display, play the inspector's walk on the shown form\n"
           "                   (an arrival taken, results and a defect entered, saved, confirmed,\n"
           "                   queried back), printing each step and the picture saved after it\n"
           "                   (kwat27-walk-NN.png in the data folder); fails on the first step\n"
           "                   that goes wrong\n"
           "  --help           print this and stop\n";
}

std::int64_t Count(appserver::Storage& db, const char* table)
{
    auto r = db.Query(std::string("SELECT COUNT(*) FROM ") + table);
    return r.Rows.empty() ? 0 : r.Rows[0][0].AsInt();
}

int ReportDatabase(const std::filesystem::path& data)
{
    std::filesystem::create_directories(data);
    auto file = data / "kwat27.db";
    bool existed = std::filesystem::exists(file);
    auto db = appserver::OpenOrCreate(file.string());
    std::cout << (existed ? "opened " : "created ") << file.string() << "\n"
              << "  inspection documents: " << Count(*db, "QMSTA") << "\n"
              << "  inspection items:     " << Count(*db, "QMSTB") << "\n"
              << "  arrival lines:        " << Count(*db, "ARVCD") << "\n"
              << "  items:                " << Count(*db, "INVMB") << "\n"
              << "  suppliers:            " << Count(*db, "PURMA") << "\n";
    return 0;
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

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

// The host's installation as the module reads it: the host key names the
// client folder under the data folder, whose HalvernC.ini says where the
// application server runs ("127.0.0.1": in this process), and which holds the
// GB/BIG5 mapping file "Language" that coded messages on a BIG5 interface are
// converted with (made once; a file already there is kept).
void InstallHost(const std::filesystem::path& data, const std::string& address, int port)
{
    SetRegistryFileName(data / "registry.txt");
    const std::filesystem::path client = data / "client";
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
        ini->WriteString("Server Information", "ComputerName", address);
        ini->WriteInteger("Server Information", "ServerPort", port);
    }
    if (!EnsureLanguageMappingFile(client / "Language"))
        std::cerr << "varnelhost: cannot write " << (client / "Language").string() << "\n";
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

// The password is never taken from the command line, where other users of
// the machine could read it.
std::string ReadPassword(const THostOptions& options)
{
    std::string password;
    if (!options.PasswordFile.empty()) {
        std::ifstream in(options.PasswordFile);
        std::getline(in, password);
    } else if (const char* env = std::getenv("KW_PASSWORD"); env) {
        password = env;
    } else {
        std::getline(std::cin, password);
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
        std::cerr << "varnelhost: step " << run.Steps << " (" << step << ") failed: " << OneLine(failure) << "\n";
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

int HostModule(const THostOptions& options, const std::filesystem::path& data)
{
    const std::filesystem::path file = FindModule(options);
    // The module stays loaded until the process ends, as under the desktop
    // host: its globals live as long as it does.
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::cerr << "varnelhost: cannot load " << file.string() << ": " << dlerror() << "\n";
        return 2;
    }
    auto getController = reinterpret_cast<TGetControllerFunc>(dlsym(lib, "GetController"));
    if (!getController) {
        std::cerr << "varnelhost: " << file.string() << " has no GetController\n";
        return 2;
    }
    std::cout << "loaded " << file.string() << "\n";

    THost host;
    try {
        // The application server runs in this process over the client's
        // database; the work center logs in to it and lends the module its
        // session.
        std::filesystem::create_directories(data);
        const std::string file = (data / "kwat27.db").string();
        appserver::OpenOrCreate(file);
        auto open = [file] { return std::shared_ptr<appserver::Storage>(appserver::SqliteStorage::Open(file)); };
        appserver::SetLocalServerDatabase(open);
        appserver::RegisterLocalServerClasses();
        RegisterSpreadsheetServer();
        txmanager::RegisterTransactionManager();
        docserver::RegisterDocumentServer();
        attachments::RegisterAttachmentManager();
        // With --socket the daemon serves the same database, and the work
        // center and the module both reach it by a loopback name other than
        // the in-process address.
        std::unique_ptr<appserver::Daemon> daemon;
        if (options.Socket) {
            appserver::DaemonOptions daemonOptions;
            daemonOptions.Port = 0;
            daemon = std::make_unique<appserver::Daemon>(daemonOptions, open);
            daemon->Start();
            InstallHost(data, "localhost", daemon->Port());
            std::cout << "daemon on localhost:" << daemon->Port() << "\n";
        } else {
            InstallHost(data, "127.0.0.1", 211);
        }
        workcenter::InitWorkCenter();
        // The host's main-menu window: the message centre a program hands
        // its documents to (found by its window class).
        TOwned<workcenter::TfrmMainMenu> mainMenu(New<workcenter::TfrmMainMenu>(nullptr));
        workcenter::TWorkCenterSettings settings;
        // The work center finds the server where the client configuration
        // says, as the module does.
        {
            TOwned<THalvernIniC> ini = MakeOwned<THalvernIniC>();
            if (!ini->Servers.IsEmpty()) {
                settings.Address = VarToStr(ini->Servers.GetElement({0, 0}));
                settings.Port = ini->Servers.GetElement({1, 0}).AsInteger();
            }
        }
        settings.OpenDatabase = open;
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
            return 3;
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
        ctl->CloseForm(false);
        std::cout << "result code " << ctl->ResultCode << "\n";
        return walked ? 0 : 4;
    } catch (const std::exception& e) {
        std::cerr << "varnelhost: " << OneLine(e.what()) << "\n";
        return 3;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path data = DefaultDataFolder();
    bool open = false;
    THostOptions options;
    auto number = [](const std::string& text, int& out) {
        try {
            std::size_t used = 0;
            out = std::stoi(text, &used, 0);
            return used == text.size();
        } catch (const std::exception&) {
            return false;
        }
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--data" && hasValue) {
            data = argv[++i];
        } else if (arg == "--open") {
            open = true;
        } else if (arg == "--module" && hasValue) {
            options.Module = argv[++i];
        } else if (arg == "--user" && hasValue) {
            options.User = argv[++i];
        } else if (arg == "--company" && hasValue) {
            options.Company = argv[++i];
        } else if (arg == "--password-file" && hasValue) {
            options.PasswordFile = argv[++i];
        } else if (arg == "--database" && hasValue) {
            options.Database = argv[++i];
        } else if (arg == "--param" && hasValue) {
            options.HasParam = true;
            options.Param = argv[++i];
        } else if (arg == "--socket") {
            options.Socket = true;
        } else if (arg == "--png" && hasValue) {
            options.Png = argv[++i];
        } else if (arg == "--walk") {
            options.Walk = true;
        } else if (arg == "--window") {
            options.Window = true;
        } else if (arg == "--modal") {
            options.Modal = true;
        } else if ((arg == "--mode" || arg == "--rights") && hasValue) {
            if (!number(argv[++i], arg == "--mode" ? options.Mode : options.Rights)) {
                std::cerr << "varnelhost: " << arg << " needs a number\n";
                return 2;
            }
        } else if (arg == "--help" || arg == "-h") {
            Usage(std::cout);
            return 0;
        } else {
            std::cerr << "varnelhost: unknown argument " << arg << "\n\n";
            Usage(std::cerr);
            return 2;
        }
    }
    if (open)
        return HostModule(options, data);
    try {
        return ReportDatabase(data);
    } catch (const std::exception& e) {
        std::cerr << "varnelhost: " << e.what() << "\n";
        return 1;
    }
}
