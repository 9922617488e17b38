#pragma once
// What the two programs' command lines share: whole numbers read with their
// range, and the program's version.
//
//   long port = 0;
//   if (!apps::ReadNumber(optarg, 0, 65535, port)) ...   // "12ab", "99999" refused

#include <cerrno>
#include <cstdlib>

namespace apps {

// The version --version prints.
#ifdef KW_VERSION
inline constexpr const char* kVersion = KW_VERSION;
#else
inline constexpr const char* kVersion = "0";
#endif

// A decimal whole number, all of text, within [low, high].
inline bool ReadNumber(const char* text, long low, long high, long& out)
{
    if (!text || !((*text >= '0' && *text <= '9') || *text == '-'))
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

} // namespace apps
