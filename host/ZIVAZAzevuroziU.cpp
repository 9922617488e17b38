#include "host/ZIVAZAzevuroziU.h"

#include "host/Host_p.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <charconv>

namespace {

// An empty password is stored as the scrambled form of this text, so that a
// stored empty password does not look like a missing key.
constexpr char kEmptyPasswordMarker[] = "KWAT27:empty-password:placeholder:00";
constexpr char kPasswordErrorMarker[] = "{PASSWORD-READ-ERROR}";
static_assert(sizeof(kEmptyPasswordMarker) - 1 == 36);
static_assert(sizeof(kPasswordErrorMarker) - 1 == 21);

const AnsiString kFallbackLogRoot = "C:\\Temp";

// The byte two hexadecimal digits stand for; false when they are none.
bool ReadHexPair(const AnsiString& hex, int index, std::uint8_t& byte)
{
    const char* first = hex.data() + index - 1;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(first, first + 2, value, 16);
    byte = static_cast<std::uint8_t>(value);
    return ec == std::errc() && end == first + 2;
}

} // namespace

const char* const PasswordErrorMarker = kPasswordErrorMarker;

AnsiString GetLogRoot()
{
    try {
        detail::THostKeyValues key;
        if (detail::ReadHostKey(key)) {
            if (!key.ClientPath.IsEmpty())
                return key.ClientPath;
            if (!key.ServerPath.IsEmpty())
                return key.ServerPath;
        }
        // The system hands the temporary folder over in 255 characters.
        AnsiString temp = GetTempPath();
        if (!temp.IsEmpty() && temp.Length() < 255)
            return temp;
    } catch (...) {
    }
    return kFallbackLogRoot;
}

bool AppendAlertLine(const AnsiString& text)
{
    try {
        const TDateTime now = Now();
        return detail::AppendLogLine(GetLogRoot(), "Alert_ZIVAZAzevurozi_" + FormatDateTime("yyyymmdd", now) + ".log",
                                     "[" + FormatDateTime("ddddd tt", now) + "] " + text);
    } catch (...) {
        return false;
    }
}

void ReportException(const Exception* e, const AnsiString& where, const AnsiString& programmerMessage)
{
    const AnsiString dashes = StringOfChar('-', 34);
    AppendAlertLine(dashes + (Trim(where).IsEmpty() ? AnsiString() : " on " + where + " ") + dashes);
    if (e) {
        AppendAlertLine(GB("讯息信息:"));
        int count = 1;
        if (auto* engine = dynamic_cast<const EDBEngineError*>(e)) {
            count = engine->ErrorCount();
            for (int k = 1; k <= count; ++k) {
                const TDBError& error = engine->Errors[static_cast<std::size_t>(k - 1)];
                AppendAlertLine(Format("EDBEngineError Error %.2d: Code: %d, Message: %s", {k, error.ErrorCode,
                    error.Message}));
            }
        } else if (auto* os = dynamic_cast<const EOSError*>(e)) {
            AppendAlertLine(Format("EWin32Error Error %.2d: Code: %d, Message: %s", {1, os->ErrorCode, os->Message()}));
        } else if (auto* io = dynamic_cast<const EInOutError*>(e)) {
            AppendAlertLine(Format("EInOutError Error %.2d: Code: %d, Message: %s", {1, io->ErrorCode, io->Message()}));
        } else {
            // The message is appended, never used as a format: a '%' in it
            // stays as it is.
            AppendAlertLine(Format("Exception is %s\r\nMessage %.2d: ", {e->ClassName(), 1}) + e->Message());
        }
        AppendAlertLine(Format("ErrorMessage Count: %d", {count}));
    }
    if (!Trim(programmerMessage).IsEmpty())
        AppendAlertLine("Programer Message: " + programmerMessage);
}

std::uint8_t RotateLeft8(std::uint8_t value, int count)
{
    const int n = ((count % 8) + 8) % 8;
    return static_cast<std::uint8_t>((value << n) | (value >> ((8 - n) % 8)));
}

std::uint8_t RotateRight8(std::uint8_t value, int count)
{
    const int n = ((count % 8) + 8) % 8;
    return static_cast<std::uint8_t>((value >> n) | (value << ((8 - n) % 8)));
}

AnsiString ScrambleText(const AnsiString& text)
{
    static const char digits[] = "0123456789abcdef";
    const AnsiString plain = text.IsEmpty() ? AnsiString(kEmptyPasswordMarker) : text;
    std::string hex;
    hex.reserve(plain.Length() * 2);
    for (int i = 1; i <= plain.Length(); ++i) {
        const std::uint8_t b = RotateRight8(plain.ByteAt(i), i % 8);
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return AnsiString(std::move(hex));
}

AnsiString UnscrambleText(const AnsiString& hex)
{
    std::string plain;
    for (int k = 1; hex.Length() >= 2 * k; ++k) {
        std::uint8_t byte = 0;
        if (!ReadHexPair(hex, 2 * k - 1, byte)) {
            const EConvertError error(Format("'%s' is not a valid hexadecimal number", {hex.SubString(2 * k - 1, 2)}));
            ReportException(&error, ScrambleText("DecodeSQLSa"), GB("解析 Sa 时发生错误!"));
            return kPasswordErrorMarker;
        }
        plain += static_cast<char>(RotateLeft8(byte, k % 8));
    }
    if (plain == kEmptyPasswordMarker)
        return {};
    return AnsiString(std::move(plain));
}
