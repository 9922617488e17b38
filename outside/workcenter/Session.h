#pragma once
// TWorkCenterSession: the work center's login with the application server,
// shared by the work center and its three service objects.
//
// The work center logs in once, with a password or with a session token it
// was given, and lends the token to the programs it starts: the module's own
// server objects (the local BRENNIX.Class1 and the socket connection)
// present the process's session token, which a login here sets. The session
// runs in this process over the application server's database; the service
// objects answer through it, so every answer is the server's, for the
// logged-in user only.
//
//   auto session = std::make_shared<TWorkCenterSession>(db);
//   session->LogIn({.UserID = "admin", .Password = typed, .CompanyID = "DEMO", .Database = "DEMO"});
//   TLookupAnswer a = session->Lookup("CMSMK", "01", appserver::LookupRoute::Window, keys);

#include "outside/appserver/LookupCatalogue.h"
#include "outside/appserver/Server.h"

#include "platform/rtl/Variants.h"

#include <memory>
#include <string>

namespace workcenter {

// Who logs in. Texts are UTF-8. A token, when given, is tried first; the
// password is used only without one. Database is the database id the module
// is told (element [2] of its start parameters).
struct TWorkCenterLogin {
    std::string UserID;
    std::string Password;
    std::string Token;
    std::string CompanyID;
    std::string Database;
};

// One catalogued look-up as the server answered it.
struct TLookupAnswer {
    std::string Caption; // what the query lists, for a window's caption
    appserver::SqlResult Result;
};

class TWorkCenterSession {
public:
    explicit TWorkCenterSession(std::shared_ptr<appserver::Storage> db);
    ~TWorkCenterSession();
    TWorkCenterSession(const TWorkCenterSession&) = delete;
    TWorkCenterSession& operator=(const TWorkCenterSession&) = delete;

    // Logs in and lends the session's token to this process's server
    // objects. Raises appserver::ELoginRefused (or EOleException for a
    // token that is no longer valid); the session is then not logged in.
    void LogIn(const TWorkCenterLogin& login);
    bool LoggedIn() const { return m_server && m_server->Authenticated(); }

    // The application server's session; raises EOleException before a
    // login.
    appserver::ServerSession& Server();

    // The identity of the login, in the module's code page.
    AnsiString UserID() const;
    AnsiString CompanyID() const;
    AnsiString Database() const;

    // Runs the catalogued query (table code, query number, route) with the
    // caller's keys (an array, or one value standing for an array of
    // itself). Raises EOleException with a clear message when no such query
    // exists, when fewer keys are given than the query takes, or when the
    // server fails; an answer without rows is "not found".
    TLookupAnswer Lookup(const AnsiString& table, const AnsiString& queryID, appserver::LookupRoute route,
        const Variant& keys);

private:
    std::shared_ptr<appserver::Storage> m_db;
    std::unique_ptr<appserver::ServerSession> m_server;
    std::string m_database;
};

// The texts of a key array as the catalogue takes them (UTF-8; unassigned
// reads as "").
std::vector<std::string> LookupKeys(const Variant& keys);

} // namespace workcenter
