#include "outside/appserver/Session.h"

#include "outside/appserver/storage/Database.h"
#include "outside/appserver/storage/Password.h"

#include "platform/rtl/DateUtils.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace appserver {

namespace {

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

// The login attempts within the window, kept in the database (SVRLOGINFAIL,
// FAILED_AT holding when each began) so that every daemon of a site counts
// the same guesses, under each key of the attempt. An attempt counts from
// its start: counting and recording it take one turn under a lock, so of
// guesses sent side by side no more are checked than the limit. One that
// finds its key's limit taken partly by attempts still under way waits for
// them (the logins of one user's programs, started at once, all get in);
// failures alone refuse it. The ATTEMPT column tells them apart: "w" and the
// attempt's id while it is under way, "f" and the id once it failed. A
// success takes its own rows back (and forgives the first key's failures);
// one that ended neither way (the database failing on the way) counts as
// a failure once it has been under way for a minute. Keys are kept as
// digests: no user name or address is stored in the clear.
class LoginAttempt {
public:
    struct Key {
        std::string Name;
        int Most = 0;
        // After Most failures the key is slowed rather than shut: one more
        // once the last began this long ago (in days); 0 shuts it.
        double Spacing = 0;
    };

    LoginAttempt(Storage& db, double now, std::vector<Key> keys) : m_db(db), m_now(now), m_keys(std::move(keys))
    {
        for (Key& k : m_keys)
            k.Name = Digest(k.Name);
    }

    // Records the attempt as under way and answers true, or false (and
    // records nothing) when one of the keys has had its most failures
    // within the window, or its attempts under way do not end in time.
    bool Begin()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kMostWaitSeconds);
        for (;;) {
            switch (Turn()) {
            case Answer::Go: return true;
            case Answer::Refuse: return false;
            case Answer::Wait: break;
            }
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void Failed() { m_db.Execute("UPDATE SVRLOGINFAIL SET ATTEMPT = ? WHERE ATTEMPT = ?", {"f" + m_id, "w" + m_id}); }
    // A success takes back its own rows and forgives the failures of the
    // first key (the user's own from this address).
    void Succeeded()
    {
        TransactionGuard tx(m_db);
        Lock();
        m_db.Execute("DELETE FROM SVRLOGINFAIL WHERE ATTEMPT = ? OR (KEY_HASH = ? AND ATTEMPT LIKE 'f%')",
            {"w" + m_id, m_keys.at(0).Name});
        tx.Commit();
    }

private:
    enum class Answer { Go, Refuse, Wait };
    // How long an attempt waits for those under way before it.
    static constexpr int kMostWaitSeconds = 10;
    // An attempt under way for longer than this (in days: a minute) ended
    // without a word, and counts as failed.
    static constexpr double kUnderWayAtMost = 1.0 / (24 * 60);

    // Inside a transaction: the turn of this server among those of the
    // site, so that the rows of one key change in one order (PostgreSQL
    // servers count and record attempts one at a time; SQLite's writers
    // take turns anyway).
    void Lock() { LockSchema(m_db, SchemaLock::LoginAttempts); }

    Answer Turn()
    {
        TransactionGuard tx(m_db);
        Lock();
        const double since = m_now - kLoginFailureWindow;
        bool wait = false;
        for (const Key& key : m_keys) {
            SqlResult n = m_db.Query("SELECT COUNT(*), COALESCE(SUM(CASE WHEN ATTEMPT LIKE 'w%' AND FAILED_AT >= ? THEN 1 ELSE 0 END), 0), "
                                     "MAX(FAILED_AT) FROM SVRLOGINFAIL WHERE KEY_HASH = ? AND FAILED_AT >= ?",
                {m_now - kUnderWayAtMost, key.Name, since});
            const std::int64_t all = n.Rows[0][0].AsInt(), underWay = n.Rows[0][1].AsInt();
            if (all < key.Most)
                continue;
            if (all - underWay < key.Most)
                wait = true;
            else if (key.Spacing <= 0 || n.Rows[0][2].AsDouble() > m_now - key.Spacing)
                return Answer::Refuse;
        }
        if (wait)
            return Answer::Wait;
        m_db.Execute("DELETE FROM SVRLOGINFAIL WHERE FAILED_AT < ?", {since});
        m_id = RandomHex(15);
        for (const Key& key : m_keys)
            m_db.Execute("INSERT INTO SVRLOGINFAIL (KEY_HASH, ATTEMPT, FAILED_AT) VALUES (?, ?, ?)", {key.Name, "w" + m_id, m_now});
        tx.Commit();
        return Answer::Go;
    }

    Storage& m_db;
    double m_now;
    std::vector<Key> m_keys;
    std::string m_id;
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
        LockSchema(db, SchemaLock::SessionTables);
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
    std::vector<LoginAttempt::Key> keys = {{"u:" + userID + '\x1f' + address, kMaxLoginFailuresPerUser},
        {"c:" + userID, kMaxLoginFailuresPerAccount, kAccountCheckSpacingSeconds / (24 * 60 * 60)}};
    if (!address.empty())
        keys.push_back({"a:" + address, kMaxLoginFailuresPerAddress});
    LoginAttempt attempt(m_db, static_cast<double>(Now()), std::move(keys));
    if (!attempt.Begin())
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
    std::optional<Check> check = CheckToken(Digest(token), {});
    if (!check)
        return std::nullopt;
    return std::move(check->Who);
}

std::string SessionTokens::TokenDigest(const std::string& token) { return Digest(token); }

std::optional<SessionTokens::Check> SessionTokens::CheckToken(const std::string& digest, const std::string& program)
{
    // The session, its user and the user's rights in one statement: a
    // session checks them at every call.
    SqlResult r = m_db.Query("SELECT s.EXPIRES, u.MA001, u.MA002, u.MA003, u.MA004, p.USER_ID, p.USER_GROUP, p.POWER_DATA, "
                             "p.GROUP_LIST FROM SVRSESSION s JOIN QVZMA u ON u.MA001 = s.USER_ID AND u.MA003 = s.COMPANY_ID "
                             "LEFT JOIN SVRPOWER p ON p.USER_ID = s.USER_ID AND p.PROGRAM_ID = ? WHERE s.TOKEN_HASH = ?",
        {program, digest});
    if (r.Empty())
        return std::nullopt;
    const SqlRow& row = r.Rows[0];
    if (row[0].AsDouble() < static_cast<double>(Now()) || row[4].AsText() != "Y")
        return std::nullopt;
    Check check{Identity{row[1].AsText(), row[3].AsText(), row[2].AsText()}, std::nullopt};
    if (!row[5].IsNull())
        check.Power = SqlRow{row[6], row[7], row[8]};
    return check;
}

void SessionTokens::Revoke(const std::string& token)
{
    m_db.Execute("DELETE FROM SVRSESSION WHERE TOKEN_HASH = ?", {Digest(token)});
}

} // namespace appserver
