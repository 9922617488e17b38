#pragma once
// TWorkCenterSession: the work center's login with the application server,
// shared by the work center and its three service objects.
//
// The work center logs in once, with a password or with a session token it
// was given, and lends the token to the programs it starts: the module's own
// server objects (the local BRENNIX.Class1 and the socket connection)
// present the process's session token, which a login here sets. Every
// service call goes to one of the server's members, so every answer is the
// server's, for the logged-in user only.
//
// The server is reached the way the module reaches it. At the address
// "127.0.0.1" it runs in this process over the application server's
// database; at any other address the session talks to its daemon through a
// socket connection, so a host on another machine than the server works the
// same.
//
//   auto session = std::make_shared<TWorkCenterSession>(db);            // in-process
//   auto remote = std::make_shared<TWorkCenterSession>("erp-srv", 211); // through the daemon
//   session->LogIn({.UserID = "admin", .Password = typed, .CompanyID = "DEMO", .Database = "DEMO"});
//   TLookupAnswer a = session->Lookup("CMSMK", "01", appserver::LookupRoute::Window, keys);

#include "outside/appserver/storage/LookupCatalogue.h"
#include "outside/appserver/storage/Storage.h"

#include "platform/rtl/Variants.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class TSocketConnection;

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

// One catalogued look-up as the server answered it, in the module's texts.
struct TLookupAnswer {
    AnsiString Caption;              // what the query lists, for a window's caption
    std::vector<AnsiString> Titles;  // the answer's column names
    std::vector<Variant> Rows;       // each an array of its columns
    bool Empty() const { return Rows.empty(); }
};

// The address at which the application server runs in this process.
inline constexpr const char* kInProcessAddress = "127.0.0.1";

class TWorkCenterSession {
public:
    // In this process, over the application server's database.
    explicit TWorkCenterSession(std::shared_ptr<appserver::Storage> db);
    // Through the daemon at address:port; nothing is connected before LogIn.
    TWorkCenterSession(const AnsiString& address, int port);
    ~TWorkCenterSession();
    TWorkCenterSession(const TWorkCenterSession&) = delete;
    TWorkCenterSession& operator=(const TWorkCenterSession&) = delete;

    // Logs in and lends the session's token to this process's server
    // objects. Raises appserver::ELoginRefused (or EOleException for a
    // token that is no longer valid, ESocketError when the daemon cannot be
    // reached); the session is then not logged in.
    void LogIn(const TWorkCenterLogin& login);
    // A session that logged in with a password logs off when it ends (or
    // logs in again): its token serves no one afterwards.
    bool LoggedIn() const { return !m_userID.IsEmpty(); }
    // The session talks to a daemon rather than to a server in this process.
    bool Remote() const { return !m_db; }

    // The identity of the login, in the module's code page.
    AnsiString UserID() const { return m_userID; }
    AnsiString CompanyID() const { return m_companyID; }
    AnsiString Database() const { return m_database; }

    // Runs the catalogued query (table code, query number, route) with the
    // caller's keys (an array, or one value standing for an array of
    // itself). Raises EOleException with a clear message when no such query
    // exists, when fewer keys are given than the query takes, or when the
    // server fails; an answer without rows is "not found".
    TLookupAnswer Lookup(const AnsiString& table, const AnsiString& queryID, appserver::LookupRoute route,
        const Variant& keys);
    // The next serial number of a document (the server's QueryMaxSeq).
    AnsiString QueryMaxSeq(const Variant& table, const Variant& fieldList, const Variant& keys);
    // A named server function with its parameter array.
    Variant CallFunction(const AnsiString& name, const Variant& params);
    // The company's system values, [0..1, 0..n-1].
    Variant GetSysInfo(const AnsiString& companyID);
    // The text of a coded message ("T" answers the "E" text), "" when there
    // is none. The login takes the texts of every message in one answer
    // and keeps them, so a message is shown whether or not the server is
    // still there (the question whether to save edits the lost server could
    // not take among them); a code not among them is asked of the server
    // once, and its answer kept.
    AnsiString GetMessage(const AnsiString& kind, const AnsiString& code);
    // The measured rows a condition of the measurement program names, and
    // the write-back of a measured value into them (the server's
    // MeasuredRows and WriteMeasured): [[column names], rows], and the
    // number of rows written. Refusals raise EOleException with the
    // server's text.
    Variant MeasuredRows(const AnsiString& condition, const Variant& target);
    int WriteMeasured(const AnsiString& condition, const Variant& target, double value);

private:
    // The logged-in server object; raises EOleException before a login.
    Variant& Server();
    void Drop();
    void TakeMessages();

    std::shared_ptr<appserver::Storage> m_db;
    AnsiString m_address;
    int m_port = 0;
    TSocketConnection* m_connection = nullptr;
    Variant m_server;
    AnsiString m_userID;
    AnsiString m_companyID;
    AnsiString m_database;
    // The token of a login with a password, which ends with the session.
    std::string m_ownToken;
    // The texts of coded messages by kind and code, as the server answered
    // them for this login.
    std::map<std::pair<std::string, std::string>, AnsiString> m_messages;
};

} // namespace workcenter
