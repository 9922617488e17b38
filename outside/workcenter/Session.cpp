#include "outside/workcenter/Session.h"

#include "outside/workcenter/WorkCenterText_p.h"

#include "platform/ole/ComObj.h"

#include <algorithm>
#include <cstdlib>

namespace workcenter {

using detail::ToModuleText;

namespace {

// The highest key position a catalogued key map ("1,2,1") uses.
int KeysNeeded(const std::string& keyMap)
{
    int needed = 0;
    std::size_t i = 0;
    while (i < keyMap.size()) {
        std::size_t end = keyMap.find(',', i);
        if (end == std::string::npos)
            end = keyMap.size();
        needed = std::max(needed, std::atoi(keyMap.substr(i, end - i).c_str()));
        i = end + 1;
    }
    return needed;
}

std::string Trimmed(const std::string& s)
{
    std::size_t b = s.find_first_not_of(' ');
    std::size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

} // namespace

std::vector<std::string> LookupKeys(const Variant& keys)
{
    std::vector<std::string> out;
    for (const Variant& v : detail::ItemsOf(keys))
        out.push_back(detail::ToUtf8(v));
    return out;
}

TWorkCenterSession::TWorkCenterSession(std::shared_ptr<appserver::Storage> db) : m_db(std::move(db))
{
    if (!m_db)
        throw EOleException("The work center has no application server database", E_UNEXPECTED,
            "VarnelWorkCenter.Manager");
    appserver::EnsureSessionTable(*m_db);
}

TWorkCenterSession::~TWorkCenterSession() = default;

void TWorkCenterSession::LogIn(const TWorkCenterLogin& login)
{
    auto server = std::make_unique<appserver::ServerSession>(*m_db);
    std::string token;
    if (!login.Token.empty()) {
        if (!server->LoginWithToken(login.Token))
            throw EOleException("The session token is not valid (expired or revoked); log in again", E_UNEXPECTED,
                "VarnelWorkCenter.Manager");
        token = login.Token;
    } else {
        token = server->Login(login.UserID, login.Password, login.CompanyID);
    }
    m_server = std::move(server);
    m_database = login.Database.empty() ? m_server->Who().CompanyID : login.Database;
    appserver::SetLocalSessionToken(token);
}

appserver::ServerSession& TWorkCenterSession::Server()
{
    if (!LoggedIn())
        throw EOleException("The work center is not logged in to the application server", E_UNEXPECTED,
            "VarnelWorkCenter.Manager");
    return *m_server;
}

AnsiString TWorkCenterSession::UserID() const
{
    return LoggedIn() ? ToModuleText(m_server->Who().UserID) : AnsiString();
}

AnsiString TWorkCenterSession::CompanyID() const
{
    return LoggedIn() ? ToModuleText(m_server->Who().CompanyID) : AnsiString();
}

AnsiString TWorkCenterSession::Database() const { return LoggedIn() ? ToModuleText(m_database) : AnsiString(); }

TLookupAnswer TWorkCenterSession::Lookup(const AnsiString& table, const AnsiString& queryID,
    appserver::LookupRoute route, const Variant& keys)
{
    appserver::ServerSession& server = Server();
    const std::string tableCode = Trimmed(AnsiToUtf8(table, detail::kModuleCodePage));
    const std::string queryNo = Trimmed(AnsiToUtf8(queryID, detail::kModuleCodePage));
    const std::string name = tableCode + "/" + queryNo;
    const char* what = route == appserver::LookupRoute::Window ? "look-up window" : "look-up";
    try {
        appserver::SqlResult entry = server.Db().Query(
            "SELECT KEY_MAP, CAPTION FROM SVRLOOKUP WHERE TABLE_CODE = ? AND QUERY_NO = ? AND ROUTE = ?",
            {tableCode, queryNo, std::string(1, static_cast<char>(route))});
        if (entry.Empty())
            throw EOleException(ToModuleText(std::string("There is no ") + what + " " + name), E_UNEXPECTED,
                "Com_Validator");
        const std::vector<std::string> values = LookupKeys(keys);
        const int needed = KeysNeeded(entry.Rows[0][0].AsText());
        if (static_cast<int>(values.size()) < needed)
            throw EOleException(ToModuleText(std::string("The ") + what + " " + name + " takes " +
                                    std::to_string(needed) + " keys, " + std::to_string(values.size()) + " given"),
                DISP_E_BADPARAMCOUNT, "Com_Validator");
        return {entry.Rows[0][1].AsText(), appserver::RunLookup(server.Db(), tableCode, queryNo, route, values)};
    } catch (const EOleException&) {
        throw;
    } catch (const Exception& e) {
        // The database's own message says what went wrong; the name says
        // which query.
        throw EOleException("The " + AnsiString(what) + " " + ToModuleText(name) + " failed: " + e.Message(),
            E_UNEXPECTED, "Com_Validator");
    }
}

} // namespace workcenter
