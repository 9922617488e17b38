#include "outside/appserver/Session.h"

#include "outside/appserver/storage/Password.h"

#include "platform/rtl/DateUtils.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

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

// Login failures by user ("u:" id) and by address ("a:" address), each the
// times of the failures within the window.
class Throttle {
public:
    bool Blocked(const std::string& key, int most, double now)
    {
        std::lock_guard guard(m_lock);
        auto it = m_failures.find(key);
        if (it == m_failures.end())
            return false;
        Expire(it->second, now);
        return static_cast<int>(it->second.size()) >= most;
    }
    void Failed(const std::string& key, double now)
    {
        std::lock_guard guard(m_lock);
        // Made-up names must not grow the table without end: the oldest
        // entries go first.
        if (m_failures.size() >= kMaxKeys && !m_failures.count(key))
            ForgetOldest();
        auto& times = m_failures[key];
        Expire(times, now);
        times.push_back(now);
    }
    void Forget(const std::string& key)
    {
        std::lock_guard guard(m_lock);
        m_failures.erase(key);
    }
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_failures.clear();
    }

private:
    static constexpr std::size_t kMaxKeys = 10000;
    static void Expire(std::deque<double>& times, double now)
    {
        while (!times.empty() && times.front() < now - kLoginFailureWindow)
            times.pop_front();
    }
    void ForgetOldest()
    {
        auto oldest = m_failures.begin();
        for (auto it = m_failures.begin(); it != m_failures.end(); ++it)
            if (it->second.empty() || (!oldest->second.empty() && it->second.back() < oldest->second.back()))
                oldest = it;
        m_failures.erase(oldest);
    }

    std::mutex m_lock;
    std::map<std::string, std::deque<double>> m_failures;
};

Throttle& LoginThrottle()
{
    static Throttle throttle;
    return throttle;
}

std::string Digest(const std::string& token)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    if (EVP_Digest(token.data(), token.size(), md.data(), &len, EVP_sha256(), nullptr) != 1)
        throw Exception("Cannot compute a token digest");
    return Hex(md.data(), len);
}

} // namespace

void EnsureSessionTable(Storage& db)
{
    db.ExecuteScript("CREATE TABLE IF NOT EXISTS SVRSESSION (TOKEN_HASH VARCHAR(64) NOT NULL PRIMARY KEY, "
                     "USER_ID VARCHAR(10) NOT NULL, COMPANY_ID VARCHAR(10) NOT NULL, EXPIRES DOUBLE PRECISION NOT NULL)");
}

std::optional<Identity> SessionTokens::ActiveUser(const std::string& userID)
{
    SqlResult r = m_db.Query("SELECT MA001, MA002, MA003, MA004, MA005 FROM QVZMA WHERE MA001 = ?", {userID});
    if (r.Empty() || r.Rows[0][3].AsText() != "Y")
        return std::nullopt;
    return Identity{r.Rows[0][0].AsText(), r.Rows[0][2].AsText(), r.Rows[0][1].AsText()};
}

void ResetLoginThrottle() { LoginThrottle().Clear(); }

Identity SessionTokens::Authenticate(const std::string& userID, const std::string& password, const std::string& companyID,
    const std::string& address)
{
    const double now = static_cast<double>(Now());
    const std::string userKey = "u:" + userID, addressKey = "a:" + address;
    if (LoginThrottle().Blocked(userKey, kMaxLoginFailuresPerUser, now) ||
        (!address.empty() && LoginThrottle().Blocked(addressKey, kMaxLoginFailuresPerAddress, now)))
        throw ELoginRefused(kRefused);
    SqlResult r = m_db.Query("SELECT MA005 FROM QVZMA WHERE MA001 = ?", {userID});
    std::optional<Identity> who = ActiveUser(userID);
    // A hash is checked whatever the reason for refusing, a stand-in one
    // for a user who does not exist, so a refusal takes as long whatever
    // its reason.
    const std::string stored = r.Empty() || r.Rows[0][0].IsNull() ? StandInHash(m_db) : r.Rows[0][0].AsText();
    bool ok = VerifyPassword(password, stored) && !r.Empty();
    if (!ok || !who || who->CompanyID != companyID) {
        LoginThrottle().Failed(userKey, now);
        if (!address.empty())
            LoginThrottle().Failed(addressKey, now);
        throw ELoginRefused(kRefused);
    }
    LoginThrottle().Forget(userKey);
    return *who;
}

std::string SessionTokens::Login(const std::string& userID, const std::string& password, const std::string& companyID,
    const std::string& address)
{
    Identity who = Authenticate(userID, password, companyID, address);
    std::array<unsigned char, 32> raw{};
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
        throw Exception("Cannot make a session token");
    std::string token = Hex(raw.data(), raw.size());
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
