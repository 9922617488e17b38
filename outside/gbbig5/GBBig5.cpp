#include "outside/gbbig5/GBBig5.h"

#include <opencc/opencc.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <string>

namespace {

// Converts between one code page and UTF-8; a sequence the target (or the
// source) cannot hold becomes '?'.
std::string Recode(const char* to, const char* from, const std::string& in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return in;
    std::string out;
    char buffer[1024];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // An unconvertible or broken sequence: one '?' for the character.
        out += '?';
        size_t skip = 1;
        if (std::strcmp(from, "UTF-8") == 0) {
            auto lead = static_cast<unsigned char>(*src);
            skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        } else if (left >= 2 && static_cast<unsigned char>(*src) >= 0x81) {
            skip = 2;
        }
        skip = std::min(skip, left);
        src += skip;
        left -= skip;
    }
    iconv_close(cd);
    return out;
}

// One OpenCC converter, opened on first use and closed when the library is
// unloaded. Without the OpenCC data the texts only change code page.
class TOpenCC {
public:
    explicit TOpenCC(const char* config) : m_config(config) {}
    ~TOpenCC()
    {
        if (m_handle && m_handle != reinterpret_cast<opencc_t>(-1))
            opencc_close(m_handle);
    }
    std::string Convert(const std::string& utf8)
    {
        std::lock_guard lock(m_mutex);
        if (!m_handle)
            m_handle = opencc_open(m_config);
        if (m_handle == reinterpret_cast<opencc_t>(-1) || utf8.empty())
            return utf8;
        char* converted = opencc_convert_utf8(m_handle, utf8.data(), utf8.size());
        if (!converted)
            return utf8;
        std::string result(converted);
        opencc_convert_utf8_free(converted);
        return result;
    }

private:
    const char* m_config;
    opencc_t m_handle = nullptr;
    std::mutex m_mutex;
};

TOpenCC& SimplifiedToTraditional()
{
    static TOpenCC converter("s2tw.json");
    return converter;
}

TOpenCC& TraditionalToSimplified()
{
    static TOpenCC converter("tw2s.json");
    return converter;
}

int Answer(const std::string& text, char* result, int resultSize)
{
    if (result && resultSize > 0) {
        size_t n = std::min(text.size(), static_cast<size_t>(resultSize - 1));
        std::memcpy(result, text.data(), n);
        result[n] = '\0';
    }
    return static_cast<int>(text.size());
}

} // namespace

extern "C" int GBtoBIG5(const char* source, char* result, int resultSize)
{
    std::string utf8 = Recode("UTF-8", "CP936", source ? source : "");
    return Answer(Recode("CP950", "UTF-8", SimplifiedToTraditional().Convert(utf8)), result, resultSize);
}

extern "C" int BIG5toGB(const char* source, char* result, int resultSize)
{
    std::string utf8 = Recode("UTF-8", "CP950", source ? source : "");
    return Answer(Recode("CP936", "UTF-8", TraditionalToSimplified().Convert(utf8)), result, resultSize);
}
