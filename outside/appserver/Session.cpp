#include "outside/appserver/Session.h"

#include "outside/appserver/storage/Password.h"

#include "platform/rtl/DateUtils.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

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

Identity SessionTokens::Authenticate(const std::string& userID, const std::string& password, const std::string& companyID)
{
    SqlResult r = m_db.Query("SELECT MA005 FROM QVZMA WHERE MA001 = ?", {userID});
    std::optional<Identity> who = ActiveUser(userID);
    // The hash is checked even when the account is unusable, so a refusal
    // takes as long whatever its reason.
    bool ok = !r.Empty() && VerifyPassword(password, r.Rows[0][0].AsText());
    if (!ok || !who || who->CompanyID != companyID)
        throw ELoginRefused(kRefused);
    return *who;
}

std::string SessionTokens::Login(const std::string& userID, const std::string& password, const std::string& companyID)
{
    Identity who = Authenticate(userID, password, companyID);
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
