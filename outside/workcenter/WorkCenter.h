#pragma once
// VarnelWorkCenter.Manager: the work center the host lends every program it
// starts, and the one a program creates itself when it starts on its own.
//
// It holds the login with the application server (TWorkCenterSession) and
// hands out the three service objects that answer through it: Com_Validator
// (code checks and numbered queries), Com_Vovodi (look-up windows, date,
// phrase and calculator pickers) and Com_Counter (system values and named
// server functions). It also answers the texts of coded messages, shows them,
// and launches other programs for ExecWork.
//
// The host launcher logs in and lends the work center:
//
//   InitWorkCenter();
//   auto wc = CreateWorkCenter({.OpenDatabase = open, .Login = {"admin", typed, "", "DEMO", "DEMO"}});
//   controller->HostObject = Variant(wc);        // wc->LogIn() has run
//
// A program started on its own creates it by ProgID and calls Connect, which
// logs in with the process's settings (SetWorkCenterSettings):
//
//   Variant wc = CreateOleObject("VarnelWorkCenter.Manager");
//   wc.OleProcedure("Connect");

#include "outside/workcenter/Forward.h"
#include "outside/workcenter/Session.h"

#include "platform/ole/ComObj.h"
#include "platform/rtl/InterfaceCodePage.h"

#include <functional>
#include <memory>

namespace workcenter {

// The version of the work center's interface the module requires.
inline constexpr int kDependencyVersion = 8000;

// What a work center made by ProgID starts from.
struct TWorkCenterSettings {
    // Where the application server runs, as the host's client configuration
    // says ([Server Information] ComputerName and ServerPort of HalvernC.ini):
    // "127.0.0.1" in this process, any other address through its daemon.
    AnsiString Address = kInProcessAddress;
    int Port = 211;
    // The application server's database (the same one the local
    // BRENNIX.Class1 opens); needed in-process only.
    std::function<std::shared_ptr<appserver::Storage>()> OpenDatabase;
    TWorkCenterLogin Login;
    int ProductID = 3;
    // The code page of the interface ([CodePage] UICodePage of the client
    // configuration): the look-up windows show their texts in it.
    TCodePage InterfaceCodePage = TCodePage::GB;
};

void SetWorkCenterSettings(TWorkCenterSettings settings);
TWorkCenterSettings WorkCenterSettings();

// One launch asked of ExecWork: the target's user, company and program, and
// the arguments as the module passed them.
struct TWorkLaunch {
    AnsiString UserID;
    AnsiString CompanyID;
    AnsiString ProgramID; // upper case
    Variant Target;
    Variant Param;
    Variant Mode;
    int Flag = 0;
    // The launching work center's login, through which the program reaches
    // the application server.
    std::shared_ptr<TWorkCenterSession> Session;
};
// Runs a program; answers 0 or more for success, or one of the launch
// failures below; may set Result.
using TWorkProgram = std::function<int(const TWorkLaunch& launch, Variant& Result)>;

// ExecWork's answers for a launch that did not happen.
enum TLaunchFailure : int {
    lfNoProgram = -1,       // no such program here
    lfNoRights = -5,        // the target names another user or company than the login's
    lfUnexpected = -7,      // the program raised
};

// Makes a program launchable by ExecWork (replacing one of the same id);
// ids are compared without regard to case.
void RegisterWorkProgram(const AnsiString& programID, TWorkProgram program);
bool UnregisterWorkProgram(const AnsiString& programID);

class TWorkCenterManager : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    explicit TWorkCenterManager(TWorkCenterSettings settings);
    ~TWorkCenterManager() override;

    // Logs in with the settings' login; raises when refused.
    void LogIn();
    TWorkCenterSession& Session() { return *m_session; }

    // Members
    int DependencyVersion() const { return kDependencyVersion; }
    int ProductID() const { return m_settings.ProductID; }
    // The text of the coded message (kind "T" answers the "E" text), "" when
    // the table has none.
    AnsiString GetMessage(const AnsiString& Kind, const AnsiString& Code);
    // Shows the coded message with Args and answers the modal result.
    int ShowCodedMessage(const AnsiString& Kind, const AnsiString& Code, const Variant& Args);
    Variant Com_Validator();
    Variant Com_Vovodi();
    Variant Com_Counter();
    // Logs in with the settings unless the work center is logged in already.
    void Connect();
    // Launches the program Target[2] for user Target[0] and company
    // Target[1]; answers the program's code or a TLaunchFailure.
    int ExecWork(const Variant& Target, const Variant& Param, const Variant& Mode, Variant& Flag, Variant& Result);
    // Help is not kept here; the call is accepted.
    void CallHelp(const Variant& Args);
    // The login's identity, for a program that starts on its own.
    AnsiString UserID() const { return m_session->UserID(); }
    AnsiString CompanyID() const { return m_session->CompanyID(); }
    AnsiString Database() const { return m_session->Database(); }

private:
    TWorkCenterSettings m_settings;
    std::shared_ptr<TWorkCenterSession> m_session;
    Variant m_validator;
    Variant m_lookupServer;
    Variant m_counter;
};

// Registers VarnelWorkCenter.Manager, made from WorkCenterSettings() (the
// library also registers it when it loads; calling this again is harmless).
void InitWorkCenter();

// A work center on these settings, logged in.
std::shared_ptr<TWorkCenterManager> CreateWorkCenter(TWorkCenterSettings settings);

} // namespace workcenter
