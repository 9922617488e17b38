#pragma once
// Who is calling the application server: logins checked against the users
// table and the session tokens handed out for them.
//
// A caller proves who it is in one of two ways. It gives a user id, the
// password and the company, which are checked against the user's salted hash
// (Password.h); or it gives a session token that such a login handed out
// before (the work center logs in once and lends its token to the programs it
// starts). Tokens are random, expire after a fixed lifetime and are kept in
// the database only as their SHA-256 digest, so a copy of the database
// yields no usable token; passwords and tokens are never logged.
//
//   SessionTokens tokens(db);
//   std::string token = tokens.Login("admin", typedPassword, "DEMO");   // raises ELoginRefused
//   std::optional<Identity> who = tokens.Validate(token);               // empty once expired
//
// Tokens live in the table SVRSESSION and login failures in SVRLOGINFAIL,
// which EnsureSessionTable creates beside the schema when a server starts
// on a database that lacks them.

#include "outside/appserver/storage/Storage.h"

#include "platform/rtl/Exceptions.h"

#include <optional>
#include <string>

namespace appserver {

// A refused login. The message is the same whatever was wrong (unknown user,
// wrong password, other company, disabled account), and so is the time it
// takes, so a caller learns nothing about which accounts exist. The guesser
// is throttled, not the account: an attempt counts from the moment it
// starts, so of guesses sent side by side no more are checked than the
// limit (those beyond it wait for the ones under way and are refused once
// these have failed; logins that succeed let the next ones through).
// Within kLoginFailureWindow, after kMaxLoginFailuresPerUser failures for
// a user from one address, further logins of that user from that address
// are refused unchecked, and after kMaxLoginFailuresPerAddress failures
// from an address every login from it, until the window has passed over
// them; the user still gets in from anywhere else. Across addresses the
// account is slowed, never locked: after kMaxLoginFailuresPerAccount
// failures within the window, one check of it at most every
// kAccountCheckSpacingSeconds. A successful login forgives the user's
// failures from its address. The attempts are kept in
// the database (the table SVRLOGINFAIL), so every daemon of a site counts
// the same ones.
KW_DECLARE_EXCEPTION(ELoginRefused, Exception);

// An authenticated caller; texts in UTF-8 as the database keeps them.
struct Identity {
    std::string UserID;
    std::string CompanyID;
    std::string UserName;
};

// How long a token stays valid after its login, in days.
inline constexpr double kDefaultTokenLifetime = 0.5;

inline constexpr int kMaxLoginFailuresPerUser = 5;
inline constexpr int kMaxLoginFailuresPerAddress = 20;
inline constexpr int kMaxLoginFailuresPerAccount = 20;
inline constexpr double kAccountCheckSpacingSeconds = 1;
// In days: five minutes.
inline constexpr double kLoginFailureWindow = 5.0 / (24 * 60);

void EnsureSessionTable(Storage& db);

class SessionTokens {
public:
    explicit SessionTokens(Storage& db, double lifetimeDays = kDefaultTokenLifetime) : m_db(db), m_lifetime(lifetimeDays) {}

    // Checks the user without handing out a token. address is where the
    // attempt comes from (empty in-process), for the throttle.
    Identity Authenticate(const std::string& userID, const std::string& password, const std::string& companyID,
        const std::string& address = {});
    // Checks the user and answers a new token for the session.
    std::string Login(const std::string& userID, const std::string& password, const std::string& companyID,
        const std::string& address = {});
    // The caller a token belongs to while it is valid and its user still
    // active; empty otherwise.
    std::optional<Identity> Validate(const std::string& token);
    // What a session checks at each call, in one read: the caller of the
    // token whose digest (TokenDigest) is given, as Validate answers it,
    // and its row of rights in program (USER_GROUP, POWER_DATA,
    // GROUP_LIST; empty when it has none there or program is empty).
    struct Check {
        Identity Who;
        std::optional<SqlRow> Power;
    };
    std::optional<Check> CheckToken(const std::string& digest, const std::string& program);
    static std::string TokenDigest(const std::string& token);
    // Ends a token before its time (a log-off).
    void Revoke(const std::string& token);

private:
    std::optional<Identity> ActiveUser(const std::string& userID);

    Storage& m_db;
    double m_lifetime;
};

} // namespace appserver
