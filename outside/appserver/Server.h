#pragma once
// The application server's core: one ServerSession per connected client,
// reached the same way in-process (the local automation object
// BRENNIX.Class1, which the client creates when its configured address is
// "127.0.0.1") and through the daemon (Daemon.h), which makes one
// TBrennixServer per connection and dispatches each request to it by name.
//
// Who is calling. A session starts unauthenticated. Before Connect the caller
// proves who it is, in one of two ways:
//   - the member Login(user, password, company), which checks the password
//     against the stored hash and answers a session token; or
//   - a session token that such a login handed out (to the work center, which
//     lends it to the programs it starts): the member LoginToken(token), or,
//     for the objects the module makes itself, the process's session token
//     (SetLocalSessionToken), which a new local object presents on creation and
//     the socket connection sends in its handshake.
// Connect then answers 0 only when the session is authenticated and the user
// and company of its array are the session's own; every other member except
// these three and Logout (which ends the login's token early, for every
// session that presents it) raises EServerRefused until a Connect succeeded. The work
// center's members (WhoAmI, RunLookup, QueryMaxSeq, WorkCenterCall, and
// MeasuredRows and WriteMeasured for the measurement program it launches)
// are the exception: the host's work center serves every program its user
// starts and is connected to none, so they need the login only. The user,
// company, group and rights always come from the session, never from ids in
// arguments; where an argument names a user or company it must be the
// session's. Passwords and tokens are never logged or echoed.
//
// A new login on a session replaces the old one everywhere: the connection,
// the providers and the rights go with it, and a Connect for the new user
// starts afresh. A session ends, every call then refused, once its token has
// expired or been revoked or its user is disabled. Connect reads the user's
// rights in the program (POWER_DATA, platform/db/UserRights.h), which the
// providers enforce on every read and apply; every call reads them again
// with its token check, so a right taken away holds from the next call. What the database engine says when it
// fails stays on the server; callers get the server's own words.
//
//   ServerSession s(db);
//   s.LoginWithToken(token);
//   if (s.Connect(VarArrayOf({"KWAT27", "admin", "DEMO", "DEMO", "True", "False"})) == 0)
//       AnsiString lines = s.SvrData();
//
// Providers (the data packets of the client data sets) are a seam: a
// factory (SetSessionProviders; the inspection program's providers by
// default) gives each session its own instance, so packet cursors are per
// session. Without one, every AS_ call answers "provider not found".

#include "outside/appserver/storage/LookupCatalogue.h"
#include "outside/appserver/NamedFunctions.h"
#include "outside/appserver/Session.h"
#include "outside/appserver/storage/Storage.h"

#include "platform/db/Provider.h"
#include "platform/db/UserRights.h"
#include "platform/ole/ComObj.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace appserver {

class ServerSession;

// One catalogued look-up as the server ran it.
struct LookupAnswer {
    std::string Caption; // what the query lists, for a window's caption
    SqlResult Result;
};

// Answers of Connect other than 0.
enum ConnectRefusal : int {
    crAccepted = 0,
    crNotLoggedIn = 1,     // no login or token before Connect
    crOtherIdentity = 2,   // the array names another user or company than the login
    crMalformed = 3,       // not the six-item array
    crUnknownProgram = 4,  // no such program
};

// The provider layer as one session sees it: the client data sets' calls
// (IAppServer) for every provider of the session, with their packet cursors.
class SessionProviders : public IAppServer {
public:
    // The total of head rows the main provider's condition selects, for
    // GetRecCount; empty when unknown.
    virtual std::optional<std::int64_t> RecordCount() { return std::nullopt; }
};

using SessionProvidersFactory = std::function<std::unique_ptr<SessionProviders>(ServerSession&)>;

// Sets how every session made afterwards gets its providers (an empty
// function: none); the inspection program's (ServerProviders.h) until then. The session makes them at its first provider call after
// a successful Connect and makes them again when Connect names another
// program; the factory reads the session's state (who, program, top rows,
// scheme program) through the session it is given.
void SetSessionProviders(SessionProvidersFactory factory);

class ServerSession {
public:
    explicit ServerSession(Storage& db, double tokenLifetimeDays = kDefaultTokenLifetime);
    ~ServerSession();
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // Authentication
    // Raises ELoginRefused; a success authenticates the session and answers
    // a new token.
    std::string Login(const std::string& userID, const std::string& password, const std::string& companyID);
    // False (and the session stays as it was) for an unknown or expired token.
    bool LoginWithToken(const std::string& token);
    // Ends the session's token before its time, for every session that
    // presents it (a log-off), and leaves this one unauthenticated; nothing
    // happens without a login.
    void Logout();
    // Where the session's client connects from (the daemon's peer address),
    // for throttling failed logins per address; empty in-process.
    void SetPeerAddress(std::string address) { m_peerAddress = std::move(address); }
    bool Authenticated() const { return m_who.has_value(); }
    bool Connected() const { return m_connected; }
    // Raises unless authenticated. The session ends, and this raises, once
    // its token has expired or been revoked or its user is disabled: every
    // call checks it anew.
    const Identity& Who();

    // The span of one call of a member: the token and the rights are read
    // once in it, however often the member asks. Outside of one every
    // check reads them.
    class OneCall {
    public:
        explicit OneCall(ServerSession& session);
        ~OneCall();
        OneCall(const OneCall&) = delete;
        OneCall& operator=(const OneCall&) = delete;

    private:
        ServerSession& m_session;
    };

    // The members the module calls
    int Connect(const Variant& items);
    AnsiString SvrData();
    Variant WhatIs(const AnsiString& name);
    std::int64_t GetRecCount();
    Variant GetBaseLimitedRecs(const AnsiString& prefix, const AnsiString& condition, int recordCount);
    WideString GetFormat(const Variant& companyID, const Variant& programID);
    void SetTopRow(int rows);
    void LoadTable(const Variant& userAndProgram);
    AnsiString InsertConTable(const Variant& scheme);
    AnsiString DeleteConTable(const Variant& scheme);
    AnsiString ChangeConName(const Variant& oldName, const Variant& newName);
    void SetIsSeq(bool autoNumber);

    // Named server functions and the counter's members
    Variant CallFunction(const AnsiString& name, const Variant& params);
    Variant GetSysInfo(const AnsiString& companyID);
    AnsiString GetMessage(const AnsiString& kind, const AnsiString& code, const AnsiString& language = {});

    // The work center's services, for an authenticated session (texts in
    // UTF-8). Lookup runs the catalogued query with the caller's keys and
    // the session's company (entries reading a company's rows read the
    // session's company's only); it raises EServerRefused when no such query
    // exists, when fewer keys are given than the query takes, or when the
    // database fails, and an answer without rows is "not found". QueryMaxSeq
    // answers the next serial number of a document: the highest value of the
    // last field of fieldList among the session's company's rows whose other
    // fields equal keys, plus one, as text of the field's width ("0001" after
    // "0000"; the first is 1). The table must be a document table (one with a
    // COMPANY column) and the fields its key fields; its refusals quote no
    // stored value.
    LookupAnswer Lookup(const std::string& tableCode, const std::string& queryNo, LookupRoute route,
        const std::vector<std::string>& keys);
    std::string QueryMaxSeq(const std::string& table, const std::string& fieldList,
        const std::vector<std::string>& keys);

    // The session's providers; raises EServerRefused "Provider ... not
    // found" when no provider layer is installed.
    IAppServer& Providers(const AnsiString& providerName);

    // Session state the providers read
    Storage& Db() { return m_db; }
    const std::string& ProgramID() const { return m_program; }
    // The user's group in the program (SVRPOWER), read by Connect.
    const std::string& UserGroup() const { return m_userGroup; }
    // The user's rights in the program and the groups whose records count
    // as the group's (POWER_DATA and GROUP_LIST), read by Connect and again
    // at every call.
    TUserRights Rights() const { return m_rights; }
    const std::string& GroupList() const { return m_groupList; }
    // The row cap of the next head query; 0 means no cap.
    int TopRow() const { return m_topRow; }
    bool AutoNumber() const { return m_autoNumber; }
    // The program whose saved query schemes pvdConSave delivers (LoadTable).
    const std::string& SchemeProgram() const { return m_schemeProgram; }
    // The number the last apply gave a new document (WhatIs("SEQNO")).
    void SetSeqNo(std::string utf8) { m_seqNo = std::move(utf8); }

private:
    void RequireConnected();
    // Takes the identity a token stands for, leaving every trace of the
    // previous one (connection, providers, rights).
    void Become(std::optional<Identity> who, std::string token);
    // Ends the session when its token no longer holds; takes the rights
    // anew while connected.
    void CheckAlive();
    // The user's group, rights and group list from its SVRPOWER row (none:
    // no rights).
    void TakeRights(const std::optional<SqlRow>& power);
    NamedFunctions Functions();
    // Checks an argument that names the session's user.
    bool IsOwnUser(const Variant& user) const;

    Storage& m_db;
    SessionTokens m_tokens;
    std::optional<Identity> m_who;
    std::string m_token;
    std::string m_tokenDigest;
    std::string m_peerAddress;
    // Inside a member's call (OneCall), and whether the token has been
    // checked in it.
    bool m_inCall = false;
    bool m_checkedThisCall = false;
    bool m_connected = false;
    TUserRights m_rights = 0;
    std::string m_groupList;
    std::string m_program;
    std::string m_userGroup;
    int m_topRow = 0;
    bool m_autoNumber = false;
    std::string m_schemeProgram;
    std::string m_seqNo;
    std::unique_ptr<SessionProviders> m_providers;
};

// The automation object around one session: BRENNIX.Class1 in-process, and
// the object each daemon connection talks to. It is also the provider
// interface (IAppServer) of the client data sets.
class TBrennixServer : public TAutoObject, public IAppServer {
    KW_AUTO_MEMBERS()
public:
    // The session runs on db, which the object keeps alive while it lives.
    explicit TBrennixServer(std::shared_ptr<Storage> db);

    ServerSession& Session() { return *m_session; }

    // Members
    AnsiString Login(const AnsiString& userID, const AnsiString& password, const AnsiString& companyID);
    bool LoginToken(const AnsiString& token);
    void Logout();
    int Connect(const Variant& items);
    AnsiString SvrData();
    Variant WhatIs(const AnsiString& name);
    int GetRecCount();
    Variant GetBaseLimitedRecs(const AnsiString& prefix, const AnsiString& condition, int recordCount);
    WideString GetFormat(const Variant& companyID, const Variant& programID);
    void SetTopRow(const Variant& rows);
    void LoadTable(const Variant& userAndProgram);
    AnsiString InsertConTable(const Variant& scheme);
    AnsiString DeleteConTable(const Variant& scheme);
    AnsiString ChangeConName(const Variant& oldName, const Variant& newName);
    void SetIsSeq(bool autoNumber);
    Variant GETCOUNTER(Variant& name, Variant& params, const Variant& extra);
    Variant GetSysInfo(const AnsiString& companyID);
    AnsiString GetMessage(const AnsiString& kind, const AnsiString& code, const Variant& language);

    // The work center's members (login only, no Connect)
    // [user id, company id, user name] of the login.
    Variant WhoAmI();
    // Route "C" (checks) or "W" (windows); keys an array of texts (or one
    // value). Answers [caption, [column names], rows], rows Empty when none
    // are found, else an array of rows, each an array of its columns.
    Variant RunLookup(const AnsiString& tableCode, const AnsiString& queryNo, const AnsiString& route,
        const Variant& keys);
    AnsiString QueryMaxSeq(const Variant& table, const Variant& fieldList, const Variant& keys);
    // A named server function (NamedFunctions.h, GetMessage and GetSysInfo
    // among them) for the login's user and company.
    Variant WorkCenterCall(const AnsiString& name, const Variant& params);
    // The transaction manager's member (login only, like the work
    // center's): confirms, un-confirms, voids or cancels the void of one
    // document, or with mode "CHECK" only checks it (Confirm.h). Request
    // [program id, "DO" | "UNDO" | "VOID" | "UNVOID" (or "" for a check of a
    // void or its cancel), [head key values], confirm date YYYYMMDD or empty];
    // answers [success, error code, [kind, message code, [reason]], reason,
    // return text].
    Variant ConfirmDocument(const AnsiString& mode, const Variant& request);
    // The measurement program's members (login only; MeasuredResults.h),
    // target [table, field, "key,key,..."]: [[column names], rows] of the
    // rows the condition names (rows Empty when none), and the number of
    // rows the measured value (a number) was written into.
    Variant MeasuredRows(const Variant& condition, const Variant& target);
    int WriteMeasured(const Variant& condition, const Variant& target, const Variant& value);

    // IAppServer, also reached by name
    Variant AS_ApplyUpdates(const AnsiString& providerName, const Variant& delta, int maxErrors, int& errorCount,
                            Variant& ownerData) override;
    Variant AS_GetRecords(const AnsiString& providerName, int count, int& recsOut, int options,
                          const WideString& commandText, Variant& params, Variant& ownerData) override;
    Variant AS_DataRequest(const AnsiString& providerName, const Variant& data) override;
    Variant AS_GetProviderNames() override;
    Variant AS_GetParams(const AnsiString& providerName, Variant& ownerData) override;
    Variant AS_RowRequest(const AnsiString& providerName, const Variant& row, int requestType,
                          Variant& ownerData) override;
    void AS_Execute(const AnsiString& providerName, const WideString& commandText, Variant& params,
                    Variant& ownerData) override;

private:
    std::shared_ptr<Storage> m_db;
    std::unique_ptr<ServerSession> m_session;
};

// The look-up window server's connection object (VovodiS.Class1): the
// module connects it and calls nothing on it.
class TLookupServerStub : public TAutoObject {
    KW_AUTO_MEMBERS()
};

// The local server

// How the local object opens its database: each new BRENNIX.Class1 gets a
// connection from this function (a session is single-threaded over its own
// connection). Until one is set, creating the object raises.
void SetLocalServerDatabase(std::function<std::shared_ptr<Storage>()> open);
// The token a new local object logs in with (empty: none, Connect is then
// refused unless the caller logs in itself). Also read by the socket
// connection of this process (platform/db/SocketConnection.h).
void SetLocalSessionToken(const std::string& token);
std::string LocalSessionToken();

// Registers BRENNIX.Class1 and VovodiS.Class1 with the ProgID registry.
void RegisterLocalServerClasses();

} // namespace appserver
