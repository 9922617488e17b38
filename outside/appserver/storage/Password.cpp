/*
 * Creates and checks salted password hashes kept as one text of four parts separated by '$'.
 * HashPassword draws a salt, runs Derive and encodes both values with Base64; VerifyPassword
 * splits the text, decodes it and runs Derive again with the stored salt and iteration count. Both
 * hold the count to the same limits, so a count accepted for a new hash is also accepted when
 * checking it.
 */
#include "outside/appserver/storage/Password.h"

#include "platform/rtl/Exceptions.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

namespace appserver {

namespace {

constexpr std::string_view kAlgorithm = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

std::string Base64(const unsigned char* p, int n)
{
    // EVP_EncodeBlock also writes a terminating zero, hence the extra byte, which the resize
    // removes. A 16-byte salt becomes 24 characters, a 32-byte hash 44.
    std::string out(static_cast<std::size_t>(4 * ((n + 2) / 3)) + 1, '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), p, n);
    out.resize(static_cast<std::size_t>(len));
    return out;
}

bool Unbase64(std::string_view text, std::vector<unsigned char>& out)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    // Sized for the undiminished output: 24 characters decode to 18 bytes, and the two '=' of a
    // 16-byte salt are taken off afterwards.
    out.assign(text.size() / 4 * 3 + 1, 0);
    int len = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (len < 0)
        return false;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t pad = 0;
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        ++pad;
    out.resize(static_cast<std::size_t>(len) - pad);
    return true;
}

bool Derive(std::string_view password, const unsigned char* salt, int saltLen, int iterations, unsigned char* out, int outLen)
{
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, saltLen, iterations, EVP_sha256(),
               outLen, out) == 1;
}

} // namespace

std::string HashPassword(std::string_view password, int iterations)
{
    if (iterations < kMinIterations || iterations > kMaxIterations)
        throw Exception("Password hash iteration count out of range");
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    // A fresh random salt makes two hashes of the same password differ, so stored texts cannot be
    // compared with each other; use VerifyPassword.
    if (RAND_bytes(salt, kSaltBytes) != 1 || !Derive(password, salt, kSaltBytes, iterations, hash, kHashBytes))
        throw Exception("Cannot hash the password");
    std::string out = std::string(kAlgorithm) + "$" + std::to_string(iterations) + "$" + Base64(salt, kSaltBytes) + "$" +
        Base64(hash, kHashBytes);
    // Unlike a plain memset before returning, OPENSSL_cleanse is not optimised away.
    OPENSSL_cleanse(hash, sizeof hash);
    return out;
}

bool VerifyPassword(std::string_view password, std::string_view stored)
{
    std::string_view parts[4];
    // Three cuts leave the rest as the hash; another '$' in it is refused below.
    for (int i = 0; i < 3; ++i) {
        std::size_t p = stored.find('$');
        if (p == std::string_view::npos)
            return false;
        parts[i] = stored.substr(0, p);
        stored.remove_prefix(p + 1);
    }
    parts[3] = stored;
    if (parts[0] != kAlgorithm || parts[3].find('$') != std::string_view::npos)
        return false;
    int iterations = 0;
    auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    // Requiring the parse to end at the end of the part refuses counts such as "1000x".
    if (ec != std::errc() || end != parts[1].data() + parts[1].size() || iterations < kMinIterations ||
        iterations > kMaxIterations)
        return false;
    std::vector<unsigned char> salt, expected;
    if (!Unbase64(parts[2], salt) || !Unbase64(parts[3], expected) || salt.size() < 8 || expected.size() != kHashBytes)
        return false;
    std::vector<unsigned char> actual(expected.size());
    // Uses the stored count, not the current default, so hashes made with another count still
    // verify.
    if (!Derive(password, salt.data(), static_cast<int>(salt.size()), iterations, actual.data(), static_cast<int>(actual.size())))
        return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not show how
    // much of the hash matched.
    bool same = CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
    OPENSSL_cleanse(actual.data(), actual.size());
    return same;
}

} // namespace appserver
