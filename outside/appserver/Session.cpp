#include "outside/appserver/Session.h"

#include "outside/appserver/storage/Password.h"

#include "platform/rtl/DateUtils.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace appserver {

namespace {

// The advisory lock under which servers create the session tables.
constexpr std::int64_t kSessionTablesLockKey = 0x4b5753455353; // "KWSESS"
constexpr const char* kRefused = "Login refused: unknown user, wrong password or no access to this company";

std::string Hex(const unsigned char* p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Stands in for a stored hash when the user does not exist, made with the
// iteration count of the stored hashes, so that checking it takes as long.
const std::string& StandInHash(Storage& db)
{
    static std::mutex lock;
    static std::map<int, std::string> hashes;
    int iterations = kPasswordIterations;
    SqlResult any = db.Query("SELECT MA005 FROM QVZMA WHERE MA005 IS NOT NULL" + db.LimitClause(1));
    if (!any.Empty()) {
        const std::string stored = any.Rows[0][0].AsText();
        std::size_t from = stored.find('$'), to = from == std::string::npos ? from : stored.find('$', from + 1);
        if (to != std::string::npos)
            iterations = std::atoi(stored.substr(from + 1, to - from - 1).c_str());
    }
    std::lock_guard guard(lock);
    auto it = hashes.find(iterations);
    if (it == hashes.end()) {
        std::array<unsigned char, 16> raw{};
        RAND_bytes(raw.data(), static_cast<int>(raw.size()));
        it = hashes.emplace(iterations, HashPassword(std::string(reinterpret_cast<char*>(raw.data()), raw.size()),
                                            iterations > 0 ? iterations : kPasswordIterations))
                 .first;
    }
    return it->second;
}

std::string Digest(const std::string& token)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    if (EVP_Digest(token.data(), token.size(), md.data(), &len, EVP_sha256(), nullptr) != 1)
        throw Exception("Cannot compute a token digest");
    return Hex(md.data(), len);
}

std::string RandomHex(std::size_t bytes)
{
    std::array<unsigned char, 32> raw{};
    if (bytes > raw.size() || RAND_bytes(raw.data(), static_cast<int>(bytes)) != 1)
        throw Exception("Cannot make a random value");
    return Hex(raw.data(), bytes);
}

// The failed logins within the window, kept in the database (SVRLOGINFAIL)
// so that every daemon of a site counts the same guesses, under each key of
// the attempt. Only failures count: logins under way do not, so that many
// users behind one address, or one user's many programs, logging in at once
// all get in. Guesses sent side by side may so be checked a few more times
// than the most, as many more as were under way at once. Keys are kept as
// digests: no user name or address is stored in the clear.
class LoginAttempt {
public:
    LoginAttempt(Storage& db, double now, std::vector<std::pair<std::string, int>> keys) : m_db(db), m_now(now)
    {
        for (auto& [key, most] : keys)
            m_keys.emplace_back(Digest(key), most);
    }

    // False when one of the keys has had its most failures within the
    // window.
    bool Allowed()
    {
        for (const auto& [key, most] : m_keys) {
            SqlResult n = m_db.Query("SELECT COUNT(*) FROM SVRLOGINFAIL WHERE KEY_HASH = ? AND FAILED_AT >= ?",
                {key, m_now - kLoginFailureWindow});
            if (n.Rows[0][0].AsInt() >= most)
                return false;
        }
        return true;
    }
    void Failed()
    {
        m_db.Execute("DELETE FROM SVRLOGINFAIL WHERE FAILED_AT < ?", {m_now - kLoginFailureWindow});
        const std::string id = RandomHex(16);
        for (const auto& key : m_keys)
            m_db.Execute("INSERT INTO SVRLOGINFAIL (KEY_HASH, ATTEMPT, FAILED_AT) VALUES (?, ?, ?)", {key.first, id, m_now});
    }
    // A success forgives the failures of the first key (the user's own
    // from this address).
    void Succeeded() { m_db.Execute("DELETE FROM SVRLOGINFAIL WHERE KEY_HASH = ?", {m_keys.at(0).first}); }

private:
    Storage& m_db;
    double m_now;
    std::vector<std::pair<std::string, int>> m_keys;
};

} // namespace

void EnsureSessionTable(Storage& db)
{
    // On PostgreSQL two servers starting at once would both create a table
    // that neither found (CREATE TABLE IF NOT EXISTS is no lock there, and
    // the second fails on the table's type): they take turns under a lock
    // held to the end of the transaction.
    std::optional<TransactionGuard> turn;
    if (db.Dialect() == SqlDialect::PostgreSQL) {
        turn.emplace(db);
        db.Query("SELECT pg_advisory_xact_lock(?)", {kSessionTablesLockKey});
    }
    db.ExecuteScript("CREATE TABLE IF NOT EXISTS SVRSESSION (TOKEN_HASH VARCHAR(64) NOT NULL PRIMARY KEY, "
                     "USER_ID VARCHAR(10) NOT NULL, COMPANY_ID VARCHAR(10) NOT NULL, EXPIRES DOUBLE PRECISION NOT NULL)");
    db.ExecuteScript("CREATE TABLE IF NOT EXISTS SVRLOGINFAIL (KEY_HASH VARCHAR(64) NOT NULL, ATTEMPT VARCHAR(32) NOT NULL, "
                     "FAILED_AT DOUBLE PRECISION NOT NULL, PRIMARY KEY (KEY_HASH, ATTEMPT))");
    if (turn)
        turn->Commit();
}

std::optional<Identity> SessionTokens::ActiveUser(const std::string& userID)
{
    SqlResult r = m_db.Query("SELECT MA001, MA002, MA003, MA004, MA005 FROM QVZMA WHERE MA001 = ?", {userID});
    if (r.Empty() || r.Rows[0][3].AsText() != "Y")
        return std::nullopt;
    return Identity{r.Rows[0][0].AsText(), r.Rows[0][2].AsText(), r.Rows[0][1].AsText()};
}

Identity SessionTokens::Authenticate(const std::string& userID, const std::string& password, const std::string& companyID,
    const std::string& address)
{
    // The guesser is throttled, not the account it guesses at: failures
    // count per user from one address and per address, so a user logging
    // in from elsewhere gets in while someone guesses at the account.
    const std::string userKey = "u:" + userID + '\x1f' + address;
    std::vector<std::pair<std::string, int>> keys = {{userKey, kMaxLoginFailuresPerUser}};
    if (!address.empty())
        keys.emplace_back("a:" + address, kMaxLoginFailuresPerAddress);
    LoginAttempt attempt(m_db, static_cast<double>(Now()), std::move(keys));
    if (!attempt.Allowed())
        throw ELoginRefused(kRefused);
    SqlResult r = m_db.Query("SELECT MA005 FROM QVZMA WHERE MA001 = ?", {userID});
    std::optional<Identity> who = ActiveUser(userID);
    // A hash is checked whatever the reason for refusing, a stand-in one
    // for a user who does not exist, so a refusal takes as long whatever
    // its reason.
    const std::string stored = r.Empty() || r.Rows[0][0].IsNull() ? StandInHash(m_db) : r.Rows[0][0].AsText();
    bool ok = VerifyPassword(password, stored) && !r.Empty();
    if (!ok || !who || who->CompanyID != companyID) {
        attempt.Failed();
        throw ELoginRefused(kRefused);
    }
    attempt.Succeeded();
    return *who;
}

std::string SessionTokens::Login(const std::string& userID, const std::string& password, const std::string& companyID,
    const std::string& address)
{
    Identity who = Authenticate(userID, password, companyID, address);
    std::string token = RandomHex(32);
    double now = static_cast<double>(Now());
    TransactionGuard tx(m_db);
    m_db.Execute("DELETE FROM SVRSESSION WHERE EXPIRES < ?", {now});
    m_db.Execute("INSERT INTO SVRSESSION (TOKEN_HASH, USER_ID, COMPANY_ID, EXPIRES) VALUES (?, ?, ?, ?)",
        {Digest(token), who.UserID, who.CompanyID, now + m_lifetime});
    tx.Commit();
    return token;
}

std::optional<Identity> SessionTokens::Validate(const std::string& token)
{
    if (token.empty())
        return std::nullopt;
    SqlResult r = m_db.Query("SELECT USER_ID, COMPANY_ID, EXPIRES FROM SVRSESSION WHERE TOKEN_HASH = ?", {Digest(token)});
    if (r.Empty() || r.Rows[0][2].AsDouble() < static_cast<double>(Now()))
        return std::nullopt;
    std::optional<Identity> who = ActiveUser(r.Rows[0][0].AsText());
    if (!who || who->CompanyID != r.Rows[0][1].AsText())
        return std::nullopt;
    return who;
}

void SessionTokens::Revoke(const std::string& token)
{
    m_db.Execute("DELETE FROM SVRSESSION WHERE TOKEN_HASH = ?", {Digest(token)});
}

} // namespace appserver
