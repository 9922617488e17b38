#pragma once
// Password hashes for the users of the application server. A password is
// never stored or logged as it was typed: the users table keeps a salted,
// deliberately slow PBKDF2-HMAC-SHA256 hash in the self-describing form
//
//   pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
//
// so that the iteration count can grow later without breaking stored hashes.
//
//   std::string stored = HashPassword(typed);
//   bool ok = VerifyPassword(typed, stored);

#include <string>
#include <string_view>

namespace appserver {

// The iteration count of new hashes (the current recommendation for this
// algorithm). Tests that make many users may pass a smaller one.
inline constexpr int kPasswordIterations = 600000;

std::string HashPassword(std::string_view password, int iterations = kPasswordIterations);

// True when password matches the stored hash. A malformed hash, an unknown
// algorithm or an iteration count outside the accepted range (which would
// let a stored value stall the server) answers false.
bool VerifyPassword(std::string_view password, std::string_view stored);

} // namespace appserver
