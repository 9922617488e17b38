/*
 * Converts text between ANSI code pages, UTF-16, UTF-8 and the terminal's character set. The
 * ANSI/wide conversions first turn code page 0 into the system one, then offer the text to an
 * installed extension, then pass what is left to Decode or Encode. Those two copy ASCII text unit
 * by unit and send the rest to iconv. The system code page and the extension table are shared by
 * the whole process, while iconv descriptors and remembered conversions belong to one thread, so
 * converting takes no lock unless an extension is set.
 */
#include "platform/rtl/CodePage.h"

#include "platform/rtl/Exceptions.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Initialised at compile time, so conversions run by other static initialisers already find 936
// here. SetACP lets in supported pages only, which is why 0 can serve as the "use the system page"
// argument.
std::atomic<int> g_acp{CodePages::GB};
// A cheap hint that g_extensions is not empty: it spares conversions the mutex while no extension
// is set. The map under the mutex remains the authority.
std::atomic<bool> g_anyExtension{false};
std::mutex g_extensionMutex;
std::map<int, std::shared_ptr<const TCodePageExtension>> g_extensions;

int Resolve(int codePage)
{
    return codePage == 0 ? g_acp.load() : codePage;
}

const char* IconvName(int codePage)
{
    switch (codePage) {
    case 936: return "CP936";
    case 950: return "CP950";
    case 437: return "CP437";
    case 1252: return "CP1252";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

void CheckSupported(int codePage)
{
    if (!IconvName(codePage))
        throw EConvertError("Code page " + AnsiString(std::to_string(codePage)) + " is not supported");
}

// One iconv descriptor per direction and code page, per thread.
class Converter {
public:
    // Does not throw when iconv_open fails; the handle is then iconv_t(-1), so callers must ask
    // Valid() before using Handle().
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    // Copying is barred because two owners would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return m_cd; }

private:
    iconv_t m_cd;
};

// The C library loads a code page's converter the first time a descriptor
// for it is opened, and remembers a load that failed (as it does when the
// process has no file descriptor left) for good. So every converter is
// loaded once at start-up and kept loaded by a descriptor held for the
// process's life: a later iconv_open needs no file, and a process that ran
// out of descriptors converts again as soon as it has none to spare.
struct Preloaded {
    std::vector<std::unique_ptr<Converter>> Held;
    Preloaded()
    {
        for (int cp : {936, 950, 437, 1252, 54936, 65001}) {
            Held.push_back(std::make_unique<Converter>("UTF-16LE", IconvName(cp)));
            Held.push_back(std::make_unique<Converter>(IconvName(cp), "UTF-16LE"));
        }
    }
};
// Built during static initialisation. A pair that cannot be opened is kept as an invalid Converter
// and raises nothing here; Descriptor opens its own and reports the failure to the caller.
const Preloaded g_preloaded;

// Hands out this thread's descriptor for one direction, opening it on first use. An iconv
// descriptor carries conversion state, so it must not be shared between threads, and the returned
// handle stays owned by the cache: callers must not close it.
iconv_t Descriptor(int codePage, bool toWide)
{
    thread_local std::unordered_map<int, std::unique_ptr<Converter>> cache;
    // The sign holds the direction: 936 is the key for decoding GBK bytes, -936 for encoding to
    // them.
    int key = toWide ? codePage : -codePage;
    auto it = cache.find(key);
    if (it == cache.end()) {
        CheckSupported(codePage);
        const char* name = IconvName(codePage);
        auto conv = toWide ? std::make_unique<Converter>("UTF-16LE", name) : std::make_unique<Converter>(name, "UTF-16LE");
        if (!conv->Valid()) {
            // Nothing is kept of a failure, so the next call tries again.
            const int error = errno;
            throw EConvertError("Code page " + AnsiString(std::to_string(codePage)) + " is not available" +
                (error == EMFILE || error == ENFILE ? AnsiString(": no file descriptor is left") : AnsiString()));
        }
        it = cache.emplace(key, std::move(conv)).first;
    }
    // Back to the initial state. A strict conversion that threw left the descriptor as it was at
    // the bad sequence, and that must not leak into the next text.
    iconv(it->second->Handle(), nullptr, nullptr, nullptr, nullptr);
    return it->second->Handle();
}

// Lets iconv convert as far as it can, then deals with the reason it stopped: a full buffer is
// enlarged and the call repeated, a bad sequence is replaced or raised. The input pointer and
// count advance inside iconv, so each round resumes where the last one ended.
std::u16string DecodeByConverter(std::string_view bytes, int codePage, bool strict)
{
    std::u16string out;
    iconv_t cd = Descriptor(codePage, true);
    out.resize(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t produced = 0;
    while (inLeft > 0) {
        // Keeps room for the remaining input plus a few units. Six input bytes start with 6 units,
        // fewer than the 10 asked for, so the buffer grows to 22 before the first call.
        if (out.size() - produced < inLeft + 4)
            out.resize(produced + inLeft + 16);
        // iconv counts bytes while the string counts 16-bit units, hence the doubling here and the
        // halving of what was written. The pointer is taken anew in each round because a resize
        // may move the buffer.
        char* outp = reinterpret_cast<char*>(out.data() + produced);
        std::size_t outLeft = (out.size() - produced) * 2;
        std::size_t before = outLeft;
        std::size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
        produced += (before - outLeft) / 2;
        if (r != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        if (strict)
            throw EConvertError("Invalid byte sequence for code page " + AnsiString(std::to_string(codePage)));
        // An undefined or truncated sequence: one '?' for its first byte.
        if (out.size() <= produced)
            out.resize(produced + 16);
        out[produced++] = u'?';
        ++in;
        --inLeft;
        // Only one byte was dropped, so the byte after it is read afresh: 81 20 in code page 936
        // gives '?' and then a space.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(produced);
    return out;
}

// Short texts come back over and over (the captions, labels and codes of
// every paint; the names, remarks and reasons of a server's rows): each
// thread remembers the latest of them converted, in a few slots chosen by
// the text and what it was converted with.
template <class Out>
class TRecentConversions {
public:
    static constexpr std::size_t kLongest = 48;

    // The conversion of text with key (the code page and its variant),
    // remembered or made by convert.
    template <class Convert>
    Out Get(std::string_view text, int key, Convert convert)
    {
        // One slot per hash value, with no search: two texts that land on the same slot simply
        // replace each other.
        TSlot& slot = m_slots[(std::hash<std::string_view>{}(text) + static_cast<std::size_t>(key)) % m_slots.size()];
        // An empty Text marks an unused slot, so callers must deal with empty input themselves.
        // The full text and key are compared because different texts can share a slot.
        if (!slot.Text.empty() && slot.Key == key && slot.Text == text)
            return slot.Value;
        // Runs before the slot is touched, so when a strict conversion throws, nothing of it is
        // remembered and the earlier entry stays whole.
        Out out = convert();
        slot.Key = key;
        slot.Text.assign(text);
        slot.Value = out;
        return out;
    }

private:
    struct TSlot {
        int Key = 0;
        std::string Text;
        Out Value;
    };
    std::array<TSlot, 64> m_slots;
};

// Takes the cheapest way that fits: nothing for empty input, a plain widening for ASCII, a
// remembered result for up to 48 bytes, and otherwise iconv. codePage must already be resolved,
// since 0 is not a supported page here.
std::u16string Decode(std::string_view bytes, int codePage, bool strict)
{
    if (bytes.empty())
        return {};
    // Text without a byte above ASCII needs no converter (most of the texts
    // the forms paint and the packets carry: codes, numbers, dates).
    if (IsAscii(bytes)) {
        CheckSupported(codePage);
        return std::u16string(bytes.begin(), bytes.end());
    }
    if (bytes.size() > TRecentConversions<std::u16string>::kLongest)
        return DecodeByConverter(bytes, codePage, strict);
    thread_local TRecentConversions<std::u16string> decoded;
    // Strictness is part of the key: 936 gives 1872 when lenient and 1873 when strict. Without it
    // a strict call could be handed the '?' text remembered from a lenient one.
    return decoded.Get(bytes, codePage * 2 + strict, [&] { return DecodeByConverter(bytes, codePage, strict); });
}

// The reverse of Decode, with the same ASCII shortcut but no remembering here; Utf8ToAnsi keeps
// its own results.
std::string Encode(std::u16string_view chars, int codePage, bool strict)
{
    std::string out;
    if (chars.empty())
        return out;
    if (IsAscii(chars)) {
        CheckSupported(codePage);
        out.reserve(chars.size());
        for (char16_t c : chars)
            out += static_cast<char>(c);
        return out;
    }
    iconv_t cd = Descriptor(codePage, false);
    // A first guess of two bytes per unit, which suits the double-byte pages. UTF-8 and GB18030
    // can need more: ten Chinese characters in UTF-8 take 30 bytes but get 28, so iconv stops with
    // E2BIG after nine and the next round doubles the buffer to 56.
    out.resize(chars.size() * 2 + 8);
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(chars.data()));
    std::size_t inLeft = chars.size() * 2;
    std::size_t produced = 0;
    while (inLeft > 0) {
        if (out.size() - produced < 8)
            out.resize(out.size() * 2);
        char* outp = out.data() + produced;
        std::size_t outLeft = out.size() - produced;
        std::size_t before = outLeft;
        std::size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
        produced += before - outLeft;
        if (r != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        if (strict)
            throw EConvertError("Text has characters that code page " + AnsiString(std::to_string(codePage)) + " cannot hold");
        // An unmappable character (or a lone surrogate) becomes '?'.
        std::size_t skip = 2;
        char16_t c;
        // Copied out rather than read through a cast, as the input is only a byte pointer here. A
        // surrogate pair such as D83D DE00 is skipped as four bytes, so one character gives one
        // '?' and not two.
        std::memcpy(&c, in, 2);
        if (c >= 0xD800 && c <= 0xDBFF && inLeft >= 4)
            skip = 4;
        out[produced++] = '?';
        in += skip;
        inLeft -= std::min(skip, inLeft);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(produced);
    return out;
}

// Walks the bytes pair by pair and gathers what the extension does not know into a run that Decode
// converts in one go. For 41 81 80 42, with 81 80 in the extension, it decodes "A", appends the
// extension's character and finally decodes "B".
std::u16string DecodeWithExtension(std::string_view bytes, int codePage, const TCodePageExtension& ext, bool strict)
{
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    std::size_t plainStart = 0;
    auto flush = [&](std::size_t end) {
        if (end > plainStart)
            out += Decode(bytes.substr(plainStart, end - plainStart), codePage, strict);
    };
    while (i < bytes.size()) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b > 0x80 && i + 1 < bytes.size()) {
            char16_t ch;
            if (ext.Decode(b, static_cast<unsigned char>(bytes[i + 1]), ch)) {
                // The pending run comes before this character in the text, so it must be written
                // out first.
                flush(i);
                out += ch;
                i += 2;
                plainStart = i;
                continue;
            }
            // The pair is stepped over whole; otherwise its trail byte could be taken for a lead
            // byte and matched with the byte after it.
            i += 2;
            continue;
        }
        ++i;
    }
    flush(bytes.size());
    return out;
}

// Mirrors DecodeWithExtension: units the extension knows become its byte pair, and the stretches
// between them go through Encode. Units are offered one at a time, so an extension sees the halves
// of a surrogate pair separately.
std::string EncodeWithExtension(std::u16string_view chars, int codePage, const TCodePageExtension& ext, bool strict)
{
    std::string out;
    out.reserve(chars.size() * 2);
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        unsigned char lead, trail;
        if (ext.Encode(chars[i], lead, trail)) {
            if (i > plainStart)
                out += Encode(chars.substr(plainStart, i - plainStart), codePage, strict);
            out += static_cast<char>(lead);
            out += static_cast<char>(trail);
            plainStart = i + 1;
        }
    }
    if (chars.size() > plainStart)
        out += Encode(chars.substr(plainStart), codePage, strict);
    return out;
}

std::u16string ToWide(const AnsiString& s, int codePage, bool strict)
{
    // Resolved once, so the extension lookup and the conversion use the same page even if another
    // thread calls SetACP in between.
    int cp = Resolve(codePage);
    // The shared pointer held in ext keeps the extension alive until the conversion is done, even
    // if it is removed meanwhile.
    if (g_anyExtension.load(std::memory_order_relaxed))
        if (auto ext = CodePageExtension(cp))
            return DecodeWithExtension(s.view(), cp, *ext, strict);
    return Decode(s.view(), cp, strict);
}

AnsiString ToAnsi(const WideString& w, int codePage, bool strict)
{
    int cp = Resolve(codePage);
    if (g_anyExtension.load(std::memory_order_relaxed))
        if (auto ext = CodePageExtension(cp))
            return AnsiString(EncodeWithExtension(w.str(), cp, *ext, strict));
    return AnsiString(Encode(w.str(), cp, strict));
}

} // namespace

bool IsAscii(std::string_view bytes)
{
    // The unsigned type matters: as a signed char, byte E9 would be negative and pass for ASCII.
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return false;
    return true;
}

bool IsAscii(std::u16string_view chars)
{
    for (char16_t c : chars)
        if (c >= 0x80)
            return false;
    return true;
}

int GetACP()
{
    return g_acp.load();
}

void SetACP(int codePage)
{
    // Checked first, so a refused page, 0 included, leaves the current setting as it was.
    CheckSupported(codePage);
    g_acp.store(codePage);
}

// Looks at the table of names alone and does not resolve 0, which therefore counts as not valid.
bool IsValidCodePage(int codePage)
{
    return IconvName(codePage) != nullptr;
}

bool IsLeadByte(unsigned char b, int codePage)
{
    switch (Resolve(codePage)) {
    case 936:
    case 950:
    case 54936:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}

int CharLength(const AnsiString& s, int index, int codePage)
{
    if (index < 1 || index > s.Length())
        return 0;
    if (index < s.Length() && IsLeadByte(s.ByteAt(index), codePage))
        return 2;
    return 1;
}

// Does the whole lenient conversion to measure it, so an unmappable character counts as the one
// byte of its '?'.
int ByteLength(const WideString& w, int codePage)
{
    return ToAnsi(w, codePage, false).Length();
}

AnsiString TruncateToBytes(const AnsiString& s, int maxBytes, int codePage)
{
    if (maxBytes <= 0)
        return {};
    if (s.Length() <= maxBytes)
        return s;
    int i = 1;
    // Must walk from the start, because a trail byte can have the value of a lead byte and a cut
    // cannot be judged from the middle. With characters of 2, 2, 1 and 1 bytes and a limit of 3, i
    // goes from 1 to 3, the next character would end at byte 4, and bytes 1 to 2 are returned.
    while (i <= s.Length()) {
        int n = CharLength(s, i, codePage);
        if (i - 1 + n > maxBytes)
            break;
        i += n;
    }
    return s.SubString(1, i - 1);
}

WideString AnsiToWide(const AnsiString& s, int codePage)
{
    return WideString(ToWide(s, codePage, false));
}

AnsiString WideToAnsi(const WideString& w, int codePage)
{
    return ToAnsi(w, codePage, false);
}

WideString AnsiToWideStrict(const AnsiString& s, int codePage)
{
    return WideString(ToWide(s, codePage, true));
}

AnsiString WideToAnsiStrict(const WideString& w, int codePage)
{
    return ToAnsi(w, codePage, true);
}

AnsiString Utf8ToAnsi(std::string_view utf8, int codePage)
{
    // A code-page extension converts some characters its own way; the
    // texts converted while one is set are not remembered.
    if (utf8.empty() || utf8.size() > TRecentConversions<AnsiString>::kLongest
        || g_anyExtension.load(std::memory_order_relaxed))
        return WideToAnsi(WideString::FromUtf8(utf8), codePage);
    // The key must be the real page: under 0, a text remembered before SetACP would come back in
    // the old code page.
    const int cp = Resolve(codePage);
    thread_local TRecentConversions<AnsiString> encoded;
    return encoded.Get(utf8, cp, [&] { return WideToAnsi(WideString::FromUtf8(utf8), cp); });
}

std::string AnsiToUtf8(const AnsiString& s, int codePage)
{
    return AnsiToWide(s, codePage).ToUtf8();
}

namespace {

// The character set of the environment's locale (LC_ALL, LC_CTYPE, LANG),
// read once, without changing the process's own locale.
const std::string& LocaleCharacterSet()
{
    // Initialised once, by whichever thread gets here first; later changes to the environment have
    // no effect. UTF-8 stands when the locale cannot be loaded or names no set.
    static const std::string set = [] {
        std::string name = "UTF-8";
        if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
            // The name belongs to the locale object, so it is copied before freelocale.
            if (const char* codeset = nl_langinfo_l(CODESET, locale); codeset && *codeset)
                name = codeset;
            freelocale(locale);
        }
        return name;
    }();
    return set;
}

} // namespace

std::string Utf8ToLocale(std::string_view utf8)
{
    const std::string& set = LocaleCharacterSet();
    if (IsAscii(utf8) || set == "UTF-8" || set == "utf8")
        return std::string(utf8);
    // Opened and closed within the call, unlike the cached descriptors above. If the set cannot be
    // opened, the text goes out as UTF-8 rather than being lost.
    iconv_t cd = iconv_open((set + "//TRANSLIT").c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(utf8);
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    // Stops on success, on a sequence cut off at the end or on a full buffer; what was converted
    // until then is still returned.
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
        // A character the set lacks, even transliterated: a question mark.
        if (errno != EILSEQ || outLeft == 0)
            break;
        *to++ = '?';
        --outLeft;
        // Skips the lead byte and its continuation bytes (10xxxxxx), so the three bytes E2 82 AC
        // of the euro sign leave one '?'.
        do {
            ++in;
            --inLeft;
        } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string AnsiToLocale(const AnsiString& s, int codePage)
{
    return IsAscii(s.str()) ? s.str() : Utf8ToLocale(AnsiToUtf8(s, codePage));
}

// The number is stored as given, whereas conversions look up the resolved page, so pass the actual
// code page and not 0.
void SetCodePageExtension(int codePage, std::shared_ptr<const TCodePageExtension> extension)
{
    std::lock_guard lock(g_extensionMutex);
    if (extension)
        g_extensions[codePage] = std::move(extension);
    else
        g_extensions.erase(codePage);
    // Set while the lock is held, so that two concurrent calls cannot leave the flag at odds with
    // the map.
    g_anyExtension.store(!g_extensions.empty());
}

std::shared_ptr<const TCodePageExtension> CodePageExtension(int codePage)
{
    std::lock_guard lock(g_extensionMutex);
    auto it = g_extensions.find(codePage);
    return it == g_extensions.end() ? nullptr : it->second;
}
