#include "host/UserDefINI.h"

#include "host/HalvernINI.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <cstdio>
#include <string>

namespace {

const char* const kSection = "VoucherFormatDef";

void AppendHex(std::string& out, unsigned char c)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "$%02X$", c);
    out += hex;
}

} // namespace

void TUserDefIni::Create()
{
    m_formats = New<TStringList>();
    Load();
}

void TUserDefIni::Destroy()
{
    FreeAndNil(m_formats);
    inherited::Destroy();
}

void TUserDefIni::Load()
{
    m_formats->Clear();
    AnsiString clientPath;
    {
        TOwned<THalvernIniC> host = MakeOwned<THalvernIniC>();
        clientPath = host->ClientPath;
    }
    m_fileName = IncludeTrailingBackslash(clientPath) + "UserDef.ini";
    if (FileExists(m_fileName)) {
        TOwned<TIniFile> ini = MakeOwned<TIniFile>(m_fileName);
        ini->ReadSectionValues(kSection, m_formats);
    }
}

AnsiString TUserDefIni::GetFormat(const AnsiString& reportID, const AnsiString& keyValue) const
{
    const int index = m_formats->IndexOfName(IniKey(reportID, keyValue));
    return index < 0 ? AnsiString(kNoVoucherFormat) : m_formats->ValueFromIndex(index);
}

void TUserDefIni::SetFormat(const AnsiString& reportID, const AnsiString& keyValue, const AnsiString& formatName)
{
    {
        TOwned<TIniFile> ini = MakeOwned<TIniFile>(m_fileName);
        if (SameText(formatName, kNoVoucherFormat))
            ini->DeleteKey(kSection, IniKey(reportID, keyValue));
        else
            ini->WriteString(kSection, IniKey(reportID, keyValue), formatName);
    }
    Load();
}

void TUserDefIni::DeleteFormat(const AnsiString& reportID, const AnsiString& keyValue)
{
    TOwned<TIniFile> ini = MakeOwned<TIniFile>(m_fileName);
    ini->DeleteKey(kSection, IniKey(reportID, keyValue));
}

AnsiString TUserDefIni::EncodeIniKey(const AnsiString& text)
{
    const std::string& s = text.str();
    // Blanks and control characters are trimmed only at the ends, so only
    // there do they need encoding; the characters that make a line a header
    // or a comment count only at its start. Keeping every other character as
    // it stands keeps the keys the files already hold, and keeps double-byte
    // characters whole ("[" may be a trail byte).
    auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t first = 0;
    while (first < s.size() && trimmed(s[first]))
        ++first;
    std::size_t last = s.size();
    while (last > first && trimmed(s[last - 1]))
        --last;

    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '=')
            out += "$EQUAL$";
        else if (c == '\r' || c == '\n' || i < first || i >= last || (i == 0 && (c == '[' || c == ';')))
            AppendHex(out, c);
        else
            out += static_cast<char>(c);
    }
    return AnsiString(std::move(out));
}

AnsiString TUserDefIni::IniKey(const AnsiString& reportID, const AnsiString& keyValue)
{
    return EncodeIniKey(reportID + "_" + keyValue);
}
