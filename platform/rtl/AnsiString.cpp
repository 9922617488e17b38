#include "platform/rtl/AnsiString.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>

namespace {

bool IsBlank(char c)
{
    // The platform trims every control character and the space.
    return static_cast<unsigned char>(c) <= ' ';
}

template<typename S>
void CheckIndex(const S& s, int index)
{
    if (index < 1 || index > static_cast<int>(s.size()))
        throw ERangeError("Range check error");
}

// Clamps a 1-based (index, count) pair onto a text of the given length, as
// Copy does: an index below 1 counts from 1, a count past the end stops there.
std::pair<std::size_t, std::size_t> Clamp(std::size_t length, int index, int count)
{
    if (index < 1)
        index = 1;
    if (count <= 0 || static_cast<std::size_t>(index) > length)
        return {0, 0};
    std::size_t start = static_cast<std::size_t>(index - 1);
    return {start, std::min<std::size_t>(static_cast<std::size_t>(count), length - start)};
}

} // namespace

AnsiString::AnsiString(const WideString& w) : m_bytes(WideToAnsi(w).str()) {}

char& AnsiString::operator[](int index)
{
    CheckIndex(m_bytes, index);
    return m_bytes[static_cast<std::size_t>(index - 1)];
}

char AnsiString::operator[](int index) const
{
    CheckIndex(m_bytes, index);
    return m_bytes[static_cast<std::size_t>(index - 1)];
}

AnsiString AnsiString::SubString(int index, int count) const
{
    auto [start, n] = Clamp(m_bytes.size(), index, count);
    return AnsiString(m_bytes.substr(start, n));
}

int AnsiString::Pos(const AnsiString& sub) const
{
    if (sub.IsEmpty())
        return 0;
    auto at = m_bytes.find(sub.m_bytes);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

AnsiString& AnsiString::Insert(const AnsiString& s, int index)
{
    if (index < 1)
        index = 1;
    std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(index - 1), m_bytes.size());
    m_bytes.insert(at, s.m_bytes);
    return *this;
}

AnsiString& AnsiString::Delete(int index, int count)
{
    if (index < 1 || static_cast<std::size_t>(index) > m_bytes.size() || count <= 0)
        return *this;
    m_bytes.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
    return *this;
}

void AnsiString::SetLength(int n)
{
    m_bytes.resize(static_cast<std::size_t>(std::max(n, 0)), '\0');
}

AnsiString AnsiString::Trim() const
{
    auto first = std::find_if_not(m_bytes.begin(), m_bytes.end(), IsBlank);
    auto last = std::find_if_not(m_bytes.rbegin(), std::make_reverse_iterator(first), IsBlank).base();
    return AnsiString(std::string(first, last));
}

AnsiString AnsiString::TrimLeft() const
{
    auto it = std::find_if_not(m_bytes.begin(), m_bytes.end(), IsBlank);
    return AnsiString(std::string(it, m_bytes.end()));
}

AnsiString AnsiString::TrimRight() const
{
    auto it = std::find_if_not(m_bytes.rbegin(), m_bytes.rend(), IsBlank);
    return AnsiString(std::string(m_bytes.begin(), it.base()));
}

AnsiString AnsiString::UpperCase() const
{
    std::string r = m_bytes;
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return AnsiString(std::move(r));
}

AnsiString AnsiString::LowerCase() const
{
    std::string r = m_bytes;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return AnsiString(std::move(r));
}

WideString::WideString(const AnsiString& a) : m_chars(AnsiToWide(a).str()) {}

char16_t WideString::operator[](int index) const
{
    CheckIndex(m_chars, index);
    return m_chars[static_cast<std::size_t>(index - 1)];
}

WideString WideString::SubString(int index, int count) const
{
    auto [start, n] = Clamp(m_chars.size(), index, count);
    return WideString(m_chars.substr(start, n));
}

int WideString::Pos(const WideString& sub) const
{
    if (sub.IsEmpty())
        return 0;
    auto at = m_chars.find(sub.m_chars);
    return at == std::u16string::npos ? 0 : static_cast<int>(at) + 1;
}

std::string WideString::ToUtf8() const
{
    std::string out;
    out.reserve(m_chars.size());
    for (std::size_t i = 0; i < m_chars.size(); ++i) {
        char32_t c = m_chars[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < m_chars.size() && m_chars[i + 1] >= 0xDC00 && m_chars[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (m_chars[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

WideString WideString::FromUtf8(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        char32_t c = 0xFFFD;
        std::size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0 && cont(i + 1)) {
            c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            n = 2;
            if (c < 0x80)
                c = 0xFFFD;
        } else if ((b & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            c = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            n = 3;
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
                c = 0xFFFD;
        } else if ((b & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            c = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12)
                | ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            n = 4;
            if (c < 0x10000 || c > 0x10FFFF)
                c = 0xFFFD;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return WideString(std::move(out));
}

AnsiString GB(std::string_view utf8)
{
    return Utf8ToAnsi(utf8, CodePages::GB);
}
