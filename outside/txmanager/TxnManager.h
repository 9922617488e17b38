#pragma once
// DurevarC.Class1: the transaction manager the document form hands a
// confirm or un-confirm to, and asks to check a request before a document
// is sent for sign-off.
//
// It performs nothing itself. Each call goes to the application server's
// ConfirmDocument (outside/appserver/Confirm.h), which checks the user's
// rights, the document's company, state and sign-off lock, and the save
// count (FLAG) the form's view shows against the stored one (a document
// saved by another since is refused, as a save of that view would be), and
// writes the new state in one database transaction; the client's own checks are only
// the first line. The server is reached where the work center reaches it
// (its settings: "127.0.0.1" in this process, any other address through the
// daemon), with the session token the work center's login lent the
// process, so the user and company are always the login's.
//
// Every call answers a Boolean and never raises: a refusal or a failure of
// any kind answers False with ErrorCode, ResultDesc ([kind, message code,
// [reason]]) and ErrorDescript (the reason) set; only a performed request
// answers True.
//
//   RegisterTransactionManager();
//   Variant tm = CreateOleObject("DurevarC.Class1");
//   bool done = tm.OleFunctionRef("DoIt2", {&params, &info}).AsBoolean();
//   Variant why = tm.OlePropertyGet("ResultDesc");
//   tm.OleProcedure("CloseCOM");

#include "outside/txmanager/Forward.h"

#include "platform/ole/ComObj.h"

class TSocketConnection;

namespace txmanager {

inline constexpr const char* kTxnManagerProgID = "DurevarC.Class1";

// ErrorCode of failures that never reached the server's checks (the server's
// own refusals carry its codes, Confirm.h).
inline constexpr const char* kTxnBadRequest = "REQUEST";    // the request is not the form's layout
inline constexpr const char* kTxnIdentity = "IDENTITY";     // it names another user or company than the login
inline constexpr const char* kTxnServer = "SERVER";         // the server could not be reached or refused the call

class TTxnManager : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    TTxnManager() = default;
    ~TTxnManager() override;

    // Members
    // Performs the confirm ("DO") or un-confirm ("UNDO") the request asks.
    // Params is the form's ten-element request; Info [server name,
    // transaction program id] is accepted as the form sends it: this one
    // manager serves every name.
    bool DoIt2(Variant& Params, const Variant& Info);
    // Checks the request without performing it (also a void or its cancel,
    // whose request carries no action code).
    bool DoCheck(Variant& Params, const Variant& Info);
    // After a success: the text shown to the user when not empty.
    AnsiString ReturnSeq() const { return m_returnSeq; }
    // After a failure.
    AnsiString ErrorCode() const { return m_errorCode; }
    Variant ResultDesc() const { return m_resultDesc; }
    AnsiString ErrorDescript() const { return m_errorDescript; }
    // Lets the server connection go.
    void CloseCOM();

private:
    bool Run(Variant& Params, bool check);
    bool Fail(const AnsiString& code, const AnsiString& reason);
    Variant& Server();

    Variant m_server;
    TSocketConnection* m_connection = nullptr;
    AnsiString m_returnSeq;
    AnsiString m_errorCode;
    Variant m_resultDesc;
    AnsiString m_errorDescript;
};

// Registers DurevarC.Class1 with the ProgID registry.
void RegisterTransactionManager();

} // namespace txmanager
