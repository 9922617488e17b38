#include "outside/workcenter/Session.h"

#include "outside/workcenter/WorkCenterText_p.h"

#include "outside/appserver/Server.h"

#include "platform/db/SocketConnection.h"
#include "platform/ole/ComObj.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

namespace workcenter {

namespace {

constexpr const char* kSource = "VarnelWorkCenter.Manager";

// The value of a by-value argument that is left out.
Variant Unassigned(const Variant& v) { return v.VarType() == varError ? Variant() : v; }

} // namespace

TWorkCenterSession::TWorkCenterSession(std::shared_ptr<appserver::Storage> db) : m_db(std::move(db))
{
    if (!m_db)
        throw EOleException("The work center has no application server database", E_UNEXPECTED, kSource);
    appserver::EnsureSessionTable(*m_db);
}

TWorkCenterSession::TWorkCenterSession(const AnsiString& address, int port) : m_address(address), m_port(port) {}

TWorkCenterSession::~TWorkCenterSession() { Drop(); }

void TWorkCenterSession::Drop()
{
    // A token this session's own login made ends with it, so that it
    // serves nobody once the work center has closed; one it was lent is
    // its lender's to end.
    if (LoggedIn() && !m_ownToken.empty()) {
        try {
            m_server.OleFunction("Logout");
        } catch (const Exception&) {
            // The server is gone; the token expires there in its time.
        }
        if (appserver::LocalSessionToken() == m_ownToken)
            appserver::SetLocalSessionToken("");
    }
    m_ownToken.clear();
    m_messages.clear();
    m_server = Variant();
    m_userID = m_companyID = m_database = AnsiString();
    FreeAndNil(m_connection);
}

void TWorkCenterSession::LogIn(const TWorkCenterLogin& login)
{
    Drop();
    // A login that fails half-way leaves nothing of itself behind.
    TScopeExit dropOnFailure([this] { Drop(); });
    // A fresh server object per login, in this process or on a connection
    // of its own, which presents no token until the login gives one.
    if (m_db) {
        m_server = Variant(CreateAutoObject<appserver::TBrennixServer>(m_db));
    } else {
        m_connection = New<TSocketConnection>(nullptr);
        m_connection->SetAddress(m_address);
        m_connection->SetPort(m_port);
        m_connection->SetSessionToken("");
        m_connection->Open();
        m_server = m_connection->AppServer();
    }
    std::string token;
    if (!login.Token.empty()) {
        if (!m_server.OleFunction("LoginToken", AnsiString(login.Token)).AsBoolean())
            throw EOleException("The session token is not valid (expired or revoked); log in again", E_UNEXPECTED,
                kSource);
        token = login.Token;
    } else {
        try {
            token = VarToStr(m_server.OleFunction("Login", detail::ToModuleText(login.UserID),
                                 detail::ToModuleText(login.Password), detail::ToModuleText(login.CompanyID)))
                        .str();
        } catch (const EOleException& e) {
            // The server's answer reaches us as an automation error
            // whichever way it travelled; its text says why.
            throw appserver::ELoginRefused(e.Message());
        }
    }
    // A connection the daemon closes while idle opens again with the token
    // the login gave.
    if (m_connection)
        m_connection->SetSessionToken(token);
    Variant who = m_server.OleFunction("WhoAmI");
    m_userID = VarToStr(who[0]);
    m_companyID = VarToStr(who[1]);
    m_database = login.Database.empty() ? m_companyID : detail::ToModuleText(login.Database);
    appserver::SetLocalSessionToken(token);
    if (login.Token.empty())
        m_ownToken = token;
    TakeMessages();
    dropOnFailure.Dismiss();
}

void TWorkCenterSession::TakeMessages()
{
    Variant rows;
    try {
        rows = CallFunction("GetMessages", Variant());
    } catch (const EOleException&) {
        // A server that does not answer the table (one of an older site's
        // daemons) still answers each text when it is asked for.
        return;
    }
    for (const Variant& row : detail::ItemsOf(rows))
        m_messages[{VarToStr(row[0]).str(), VarToStr(row[1]).str()}] = VarToStr(row[2]);
}

Variant& TWorkCenterSession::Server()
{
    if (!LoggedIn())
        throw EOleException("The work center is not logged in to the application server", E_UNEXPECTED, kSource);
    return m_server;
}

TLookupAnswer TWorkCenterSession::Lookup(const AnsiString& table, const AnsiString& queryID,
    appserver::LookupRoute route, const Variant& keys)
{
    Variant& server = Server();
    Variant answer;
    try {
        answer = server.OleFunction("RunLookup", table, queryID, AnsiString(std::string(1, static_cast<char>(route))),
            Unassigned(keys));
    } catch (const EOleException& e) {
        throw EOleException(e.Message(), e.ErrorCode, "Com_Validator");
    }
    TLookupAnswer a;
    a.Caption = VarToStr(answer[0]);
    for (const Variant& title : detail::ItemsOf(answer[1]))
        a.Titles.push_back(VarToStr(title));
    a.Rows = detail::ItemsOf(answer[2]);
    return a;
}

AnsiString TWorkCenterSession::QueryMaxSeq(const Variant& table, const Variant& fieldList, const Variant& keys)
{
    Variant& server = Server();
    try {
        return VarToStr(server.OleFunction("QueryMaxSeq", Unassigned(table), Unassigned(fieldList), Unassigned(keys)));
    } catch (const EOleException& e) {
        throw EOleException(e.Message(), e.ErrorCode, "Com_Validator");
    }
}

Variant TWorkCenterSession::CallFunction(const AnsiString& name, const Variant& params)
{
    return Server().OleFunction("WorkCenterCall", name, Unassigned(params));
}

Variant TWorkCenterSession::GetSysInfo(const AnsiString& companyID)
{
    return CallFunction("GetSysInfo", VarArrayOf({companyID}));
}

AnsiString TWorkCenterSession::GetMessage(const AnsiString& kind, const AnsiString& code)
{
    // The server's own reading of a kind and a code.
    std::string k = UpperCase(Trim(kind)).str();
    if (k == "T")
        k = "E";
    std::pair<std::string, std::string> key{k, Trim(code).str()};
    if (auto kept = m_messages.find(key); kept != m_messages.end())
        return kept->second;
    const AnsiString text = VarToStr(CallFunction("GetMessage", VarArrayOf({kind, code})));
    m_messages.emplace(std::move(key), text);
    return text;
}

Variant TWorkCenterSession::MeasuredRows(const AnsiString& condition, const Variant& target)
{
    return Server().OleFunction("MeasuredRows", condition, Unassigned(target));
}

int TWorkCenterSession::WriteMeasured(const AnsiString& condition, const Variant& target, double value)
{
    return Server().OleFunction("WriteMeasured", condition, Unassigned(target), value).AsInteger();
}

} // namespace workcenter
