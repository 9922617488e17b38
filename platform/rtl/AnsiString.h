#pragma once
// AnsiString and WideString: the two text types of the system.
//
// An AnsiString is a run of bytes in a code page (normally 936); its length,
// field sizes and every "do not split a double-byte character" rule count
// those bytes. A WideString is UTF-16. Indexing is 1-based, as the ported code
// expects: s[1] is the first byte.
//
//   AnsiString caption = GB("检验单");      // UTF-8 source text -> code page 936
//   WideString w = AnsiToWide(caption);      // through the system code page
//
// Code pages are converted by iconv; see CodePage.h for the settings.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class WideString;

class AnsiString {
public:
    AnsiString() = default;
    AnsiString(const char* s) : m_bytes(s ? s : "") {}
    AnsiString(const char* p, std::size_t n) : m_bytes(p, n) {}
    AnsiString(std::string s) : m_bytes(std::move(s)) {}
    AnsiString(std::string_view s) : m_bytes(s) {}
    explicit AnsiString(char c) : m_bytes(1, c) {}
    // Converts through the system code page.
    explicit AnsiString(const WideString& w);

    // Size and access
    int Length() const { return static_cast<int>(m_bytes.size()); }
    bool IsEmpty() const { return m_bytes.empty(); }
    const char* c_str() const { return m_bytes.c_str(); }
    const char* data() const { return m_bytes.data(); }
    const std::string& str() const { return m_bytes; }
    std::string& str() { return m_bytes; }
    std::string_view view() const { return m_bytes; }
    operator std::string_view() const { return m_bytes; }
    // 1-based; out of range raises ERangeError.
    char& operator[](int index);
    char operator[](int index) const;
    unsigned char ByteAt(int index) const { return static_cast<unsigned char>((*this)[index]); }

    // Editing, all 1-based like the free functions Copy/Pos/Insert/Delete.
    AnsiString SubString(int index, int count) const;
    int Pos(const AnsiString& sub) const;
    AnsiString& Insert(const AnsiString& s, int index);
    AnsiString& Delete(int index, int count);
    void SetLength(int n);
    AnsiString Trim() const;
    AnsiString TrimLeft() const;
    AnsiString TrimRight() const;
    // ASCII letters only, byte by byte (as the platform's UpperCase does).
    AnsiString UpperCase() const;
    AnsiString LowerCase() const;

    AnsiString& operator+=(const AnsiString& s) { m_bytes += s.m_bytes; return *this; }
    AnsiString& operator+=(const char* s) { m_bytes += s; return *this; }
    AnsiString& operator+=(char c) { m_bytes += c; return *this; }
    friend AnsiString operator+(AnsiString a, const AnsiString& b) { a += b; return a; }
    friend AnsiString operator+(AnsiString a, const char* b) { a += b; return a; }
    friend AnsiString operator+(const char* a, const AnsiString& b) { return AnsiString(a) += b; }
    friend AnsiString operator+(AnsiString a, char b) { a += b; return a; }

    // Binary comparison of the bytes, as the original compares texts with =.
    friend bool operator==(const AnsiString& a, const AnsiString& b) { return a.m_bytes == b.m_bytes; }
    friend bool operator==(const AnsiString& a, const char* b) { return a.m_bytes == (b ? b : ""); }
    friend std::strong_ordering operator<=>(const AnsiString& a, const AnsiString& b)
    {
        int c = a.m_bytes.compare(b.m_bytes);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }

private:
    std::string m_bytes;
};

class WideString {
public:
    WideString() = default;
    WideString(const char16_t* s) : m_chars(s ? s : u"") {}
    WideString(std::u16string s) : m_chars(std::move(s)) {}
    WideString(std::u16string_view s) : m_chars(s) {}
    // Converts through the system code page.
    explicit WideString(const AnsiString& a);

    int Length() const { return static_cast<int>(m_chars.size()); }
    bool IsEmpty() const { return m_chars.empty(); }
    const char16_t* c_bstr() const { return m_chars.c_str(); }
    const std::u16string& str() const { return m_chars; }
    std::u16string& str() { return m_chars; }
    // 1-based; out of range raises ERangeError.
    char16_t operator[](int index) const;
    WideString SubString(int index, int count) const;
    int Pos(const WideString& sub) const;

    // UTF-8 of the text, for logs, files and the display back end.
    std::string ToUtf8() const;
    static WideString FromUtf8(std::string_view utf8);

    WideString& operator+=(const WideString& s) { m_chars += s.m_chars; return *this; }
    friend WideString operator+(WideString a, const WideString& b) { a += b; return a; }
    friend bool operator==(const WideString& a, const WideString& b) { return a.m_chars == b.m_chars; }
    friend std::strong_ordering operator<=>(const WideString& a, const WideString& b)
    {
        int c = a.m_chars.compare(b.m_chars);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }

private:
    std::u16string m_chars;
};

// Turns UTF-8 text of the source (Chinese captions and messages) into code
// page 936 bytes, the code page every text of the program is written in.
AnsiString GB(std::string_view utf8);

template<>
struct std::hash<AnsiString> {
    std::size_t operator()(const AnsiString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};
template<>
struct std::hash<WideString> {
    std::size_t operator()(const WideString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};
