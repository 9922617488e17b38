/*
 * Implements the work center object that programs reach late-bound by member name, and the
 * process-wide state behind it: default settings and a table of launchable programs. A manager
 * opens its session when constructed, over a local database or through a remote address, but logs
 * in only through LogIn, which Connect and CreateWorkCenter call. The three service objects share
 * that one session. ExecWork checks the target against the session's login, looks the program up
 * in the shared table and runs it with the same session.
 */
#include "outside/workcenter/WorkCenter.h"

#include "outside/workcenter/CodedMessages.h"
#include "outside/workcenter/Counter.h"
#include "outside/workcenter/LookupServer.h"
#include "outside/workcenter/MeasuredResultsProgram.h"
#include "outside/workcenter/ReportProgram.h"
#include "outside/workcenter/Validator.h"
#include "outside/workcenter/WorkCenterText_p.h"

#include "platform/rtl/SysUtils.h"

#include <map>
#include <mutex>

namespace workcenter {

namespace {

// Both fields are read and written under the lock, and callers get copies, so nothing outside
// refers into this state.
struct TProcessState {
    std::mutex lock;
    TWorkCenterSettings settings;
    std::map<std::string, TWorkProgram> programs; // by upper-case id
};

TProcessState& Process()
{
    // Being a function-local static, the state is built on first use, so registrations made while
    // the library loads find it ready.
    static TProcessState state;
    return state;
}

// Storing, finding and erasing all go through this key, so " kwat25 " and "KWAT25" name the same
// program.
std::string ProgramKey(const AnsiString& id) { return UpperCase(Trim(id)).str(); }

} // namespace

void SetWorkCenterSettings(TWorkCenterSettings settings)
{
    std::lock_guard guard(Process().lock);
    Process().settings = std::move(settings);
}

TWorkCenterSettings WorkCenterSettings()
{
    std::lock_guard guard(Process().lock);
    // The copy is made before the guard releases the lock, so a concurrent SetWorkCenterSettings
    // cannot change it halfway.
    return Process().settings;
}

void RegisterWorkProgram(const AnsiString& programID, TWorkProgram program)
{
    std::lock_guard guard(Process().lock);
    Process().programs[ProgramKey(programID)] = std::move(program);
}

bool UnregisterWorkProgram(const AnsiString& programID)
{
    std::lock_guard guard(Process().lock);
    return Process().programs.erase(ProgramKey(programID)) > 0;
}

const TAutoMemberTable& TWorkCenterManager::ClassMembers()
{
    // Built once, starting from the base class's table, so the inherited members stay reachable by
    // name.
    static const TAutoMemberTable table = TAutoMembers<TWorkCenterManager>(TAutoObject::ClassMembers())
        .ReadOnly("DependencyVersion", &TWorkCenterManager::DependencyVersion)
        .ReadOnly("ProductID", &TWorkCenterManager::ProductID)
        .Method("GetMessage", &TWorkCenterManager::GetMessage)
        .Method("ShowCodedMessage", &TWorkCenterManager::ShowCodedMessage).Optional(1)
        .ReadOnly("Com_Validator", &TWorkCenterManager::Com_Validator)
        .ReadOnly("Com_Vovodi", &TWorkCenterManager::Com_Vovodi)
        .ReadOnly("Com_Counter", &TWorkCenterManager::Com_Counter)
        .Method("Connect", &TWorkCenterManager::Connect)
        .Method("ExecWork", &TWorkCenterManager::ExecWork)
        .Method("CallHelp", &TWorkCenterManager::CallHelp)
        .ReadOnly("UserID", &TWorkCenterManager::UserID)
        .ReadOnly("CompanyID", &TWorkCenterManager::CompanyID)
        .ReadOnly("Database", &TWorkCenterManager::Database);
    return table;
}

TWorkCenterManager::TWorkCenterManager(TWorkCenterSettings settings) : m_settings(std::move(settings))
{
    if (Trim(m_settings.Address) != kInProcessAddress) {
        m_session = std::make_shared<TWorkCenterSession>(Trim(m_settings.Address), m_settings.Port);
        return;
    }
    if (!m_settings.OpenDatabase)
        throw EOleException("VarnelWorkCenter.Manager: no application server database is configured", E_UNEXPECTED,
            "VarnelWorkCenter.Manager");
    m_session = std::make_shared<TWorkCenterSession>(m_settings.OpenDatabase());
}

TWorkCenterManager::~TWorkCenterManager() = default;

void TWorkCenterManager::LogIn() { m_session->LogIn(m_settings.Login); }

AnsiString TWorkCenterManager::GetMessage(const AnsiString& Kind, const AnsiString& Code)
{
    return m_session->GetMessage(Kind, Code);
}

int TWorkCenterManager::ShowCodedMessage(const AnsiString& Kind, const AnsiString& Code, const Variant& Args)
{
    return workcenter::ShowCodedMessage(*m_session, Kind, Code, Args);
}

// Each service object is made once and handed out again on every read.
Variant TWorkCenterManager::Com_Validator()
{
    if (m_validator.IsEmpty())
        m_validator = Variant(CreateAutoObject<TComValidator>(m_session));
    return m_validator;
}

Variant TWorkCenterManager::Com_Vovodi()
{
    // The interface code page is fixed when this object is first made.
    if (m_lookupServer.IsEmpty())
        m_lookupServer = Variant(CreateAutoObject<TComVovodi>(m_session, m_settings.InterfaceCodePage));
    return m_lookupServer;
}

Variant TWorkCenterManager::Com_Counter()
{
    if (m_counter.IsEmpty())
        m_counter = Variant(CreateAutoObject<TComCounter>(m_session));
    return m_counter;
}

void TWorkCenterManager::Connect()
{
    // Makes repeated calls harmless, and also a call on a work center that CreateWorkCenter has
    // already logged in.
    if (!m_session->LoggedIn())
        LogIn();
}

int TWorkCenterManager::ExecWork(const Variant& Target, const Variant& Param, const Variant& Mode, Variant& Flag,
    Variant& Result)
{
    // A plain value becomes one item and an unassigned one none, so both fail the size check below
    // instead of being indexed.
    std::vector<Variant> target = detail::ItemsOf(Target);
    if (target.size() < 3)
        throw EOleException("ExecWork: the target must be [user, company, program, ...]", DISP_E_BADPARAMCOUNT,
            "VarnelWorkCenter.Manager");
    TWorkLaunch launch;
    launch.UserID = Trim(VarToStr(target[0]));
    launch.CompanyID = Trim(VarToStr(target[1]));
    launch.ProgramID = UpperCase(Trim(VarToStr(target[2])));
    launch.Target = Target;
    launch.Param = Param;
    launch.Mode = Mode;
    // An unassigned or omitted flag counts as 0. Flag is only read here; a program hands its
    // answer back through Result.
    launch.Flag = Flag.IsEmpty() || Flag.VarType() == varError ? 0 : Flag.AsInteger();
    launch.Session = m_session;
    // A program runs for the login only, whoever the target names.
    if (launch.UserID != m_session->UserID() || launch.CompanyID != m_session->CompanyID())
        return lfNoRights;
    TWorkProgram program;
    {
        // The program is copied out and the lock released before it runs. The mutex is not
        // recursive, so a program that registers another or calls ExecWork itself would otherwise
        // deadlock, and unregistering could destroy the function while it runs.
        std::lock_guard guard(Process().lock);
        auto it = Process().programs.find(ProgramKey(launch.ProgramID));
        if (it == Process().programs.end())
            return lfNoProgram;
        program = it->second;
    }
    try {
        return program(launch, Result);
    } catch (const EAbort&) {
        // A deliberate abort goes on to the caller; other standard exceptions become the code
        // lfUnexpected. This clause must come first, or the general one could swallow the abort.
        throw;
    } catch (const std::exception&) {
        return lfUnexpected;
    }
}

void TWorkCenterManager::CallHelp(const Variant&) {}

void InitWorkCenter()
{
    RegisterMeasuredResultsProgram();
    RegisterReportProgram();
    RegisterOleClass("VarnelWorkCenter.Manager", []() -> std::shared_ptr<IDispatch> {
        // The settings are read at each creation, not at registration, so later
        // SetWorkCenterSettings calls count. The object is not logged in yet; its creator calls
        // Connect.
        auto wc = CreateAutoObject<TWorkCenterManager>(WorkCenterSettings());
        wc->SetProgID("VarnelWorkCenter.Manager");
        return wc;
    });
}

std::shared_ptr<TWorkCenterManager> CreateWorkCenter(TWorkCenterSettings settings)
{
    auto wc = CreateAutoObject<TWorkCenterManager>(std::move(settings));
    wc->SetProgID("VarnelWorkCenter.Manager");
    // A refused login raises from here, and the half-made work center is released with the local
    // pointer.
    wc->LogIn();
    return wc;
}

namespace {
// Loading the library makes the ProgID known, for a program that creates its
// work center itself.
const bool registered = (InitWorkCenter(), true);
} // namespace

} // namespace workcenter
