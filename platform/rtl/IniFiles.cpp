#include "platform/rtl/IniFiles.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/Files_p.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/StringList_p.h"
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/DateUtils.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Trimmed(std::string_view s)
{
    return AnsiString(s).Trim().str();
}

bool SameName(const std::string& a, const AnsiString& b)
{
    return AnsiSameText(AnsiString(a), AnsiString(Trimmed(b.str())));
}

} // namespace

namespace detail {

// The lines of an INI file as they are, each classified: a section header, a
// key=value pair, or anything else (kept, but never read).
class TIniDocument {
public:
    struct TLine {
        enum Kind { Other, Section, Key } kind = Other;
        std::string raw;
        std::string name;  // the section or key, trimmed
        std::string value; // trimmed
    };

    void Parse(const std::string& bytes)
    {
        m_lines.clear();
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            std::size_t end = bytes.find_first_of("\r\n", pos);
            if (end == std::string::npos)
                end = bytes.size();
            m_lines.push_back(Classify(bytes.substr(pos, end - pos)));
            pos = end;
            if (pos < bytes.size() && bytes[pos] == '\r')
                ++pos;
            if (pos < bytes.size() && bytes[pos] == '\n')
                ++pos;
        }
    }

    std::string Bytes() const
    {
        std::string out;
        for (const TLine& line : m_lines)
            out += line.raw + "\r\n";
        return out;
    }

    void Load(const AnsiString& fileName)
    {
        std::ifstream in(LocalPath(fileName), std::ios::binary);
        Parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }

    bool Save(const AnsiString& fileName) const
    {
        return WriteFileAtomically(LocalPath(fileName), Bytes());
    }

    // The first key of that name in the first section of that name.
    const TLine* FindKey(const AnsiString& section, const AnsiString& ident) const
    {
        auto [begin, end] = SectionRange(section);
        for (std::size_t i = begin; i < end; ++i)
            if (m_lines[i].kind == TLine::Key && SameName(m_lines[i].name, ident))
                return &m_lines[i];
        return nullptr;
    }

    std::vector<const TLine*> Keys(const AnsiString& section) const
    {
        std::vector<const TLine*> keys;
        auto [begin, end] = SectionRange(section);
        for (std::size_t i = begin; i < end; ++i)
            if (m_lines[i].kind == TLine::Key)
                keys.push_back(&m_lines[i]);
        return keys;
    }

    std::vector<std::string> Sections() const
    {
        std::vector<std::string> names;
        for (const TLine& line : m_lines)
            if (line.kind == TLine::Section &&
                std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, line.name); }))
                names.push_back(line.name);
        return names;
    }

    void Write(const AnsiString& section, const AnsiString& ident, const AnsiString& value)
    {
        std::string raw = Trimmed(ident.str()) + "=" + value.str();
        auto [begin, end] = SectionRange(section);
        if (begin == npos) {
            m_lines.push_back(Classify("[" + Trimmed(section.str()) + "]"));
            m_lines.push_back(Classify(raw));
            return;
        }
        for (std::size_t i = begin; i < end; ++i) {
            if (m_lines[i].kind == TLine::Key && SameName(m_lines[i].name, ident)) {
                m_lines[i] = Classify(raw);
                return;
            }
        }
        // After the section's last line that is not blank.
        std::size_t at = end;
        while (at > begin && Trimmed(m_lines[at - 1].raw).empty())
            --at;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), Classify(raw));
    }

    void DeleteKey(const AnsiString& section, const AnsiString& ident)
    {
        auto [begin, end] = SectionRange(section);
        for (std::size_t i = begin; i < end; ++i) {
            if (m_lines[i].kind == TLine::Key && SameName(m_lines[i].name, ident)) {
                m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }

    // Removes the header and every line up to the next section.
    void EraseSection(const AnsiString& section)
    {
        auto [begin, end] = SectionRange(section);
        if (begin != npos)
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(begin - 1),
                          m_lines.begin() + static_cast<std::ptrdiff_t>(end));
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    static TLine Classify(std::string raw)
    {
        TLine line;
        std::string t = Trimmed(raw);
        line.raw = std::move(raw);
        if (t.empty() || t[0] == ';')
            return line;
        if (t[0] == '[') {
            std::size_t close = t.find(']');
            if (close != std::string::npos) {
                line.kind = TLine::Section;
                line.name = Trimmed(std::string_view(t).substr(1, close - 1));
            }
            return line;
        }
        std::size_t eq = t.find('=');
        if (eq == std::string::npos)
            return line;
        line.name = Trimmed(std::string_view(t).substr(0, eq));
        line.value = Trimmed(std::string_view(t).substr(eq + 1));
        if (!line.name.empty())
            line.kind = TLine::Key;
        return line;
    }

    // The lines after the first header of that section, up to the next
    // header; {npos, npos} when there is no such section.
    std::pair<std::size_t, std::size_t> SectionRange(const AnsiString& section) const
    {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].kind == TLine::Section && SameName(m_lines[i].name, section)) {
                std::size_t end = i + 1;
                while (end < m_lines.size() && m_lines[end].kind != TLine::Section)
                    ++end;
                return {i + 1, end};
            }
        }
        return {npos, npos};
    }

    std::vector<TLine> m_lines;
};

} // namespace detail

namespace {

using detail::TIniDocument;

std::vector<std::string> KeyNames(const TIniDocument& doc, const AnsiString& section)
{
    std::vector<std::string> names;
    for (const auto* key : doc.Keys(section))
        names.push_back(key->name);
    return names;
}

// The profile API hands a value in matching single or double quotes out
// without them.
std::string Unquoted(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::vector<std::string> KeyValueLines(const TIniDocument& doc, const AnsiString& section, bool unquote)
{
    std::vector<std::string> lines;
    for (const auto* key : doc.Keys(section))
        lines.push_back(key->name + "=" + (unquote ? Unquoted(key->value) : key->value));
    return lines;
}

} // namespace

// TCustomIniFile

void TCustomIniFile::Create(const AnsiString& fileName)
{
    m_fileName = fileName;
}

int TCustomIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int def)
{
    // StrToIntDef reads "0x" hexadecimal as well as "$".
    return StrToIntDef(ReadString(section, ident, ""), def);
}

void TCustomIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value)
{
    WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool def)
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value)
{
    WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident, double def)
{
    double value = def;
    return TryStrToFloat(ReadString(section, ident, ""), value) ? value : def;
}

void TCustomIniFile::WriteFloat(const AnsiString& section, const AnsiString& ident, double value)
{
    WriteString(section, ident, FloatToStr(value));
}

TDateTime TCustomIniFile::ReadDate(const AnsiString& section, const AnsiString& ident, TDateTime def)
{
    TDateTime value;
    return TryStrToDate(ReadString(section, ident, ""), value) ? value : def;
}

TDateTime TCustomIniFile::ReadDateTime(const AnsiString& section, const AnsiString& ident, TDateTime def)
{
    TDateTime value;
    return TryStrToDateTime(ReadString(section, ident, ""), value) ? value : def;
}

TDateTime TCustomIniFile::ReadTime(const AnsiString& section, const AnsiString& ident, TDateTime def)
{
    TDateTime value;
    return TryStrToTime(ReadString(section, ident, ""), value) ? value : def;
}

void TCustomIniFile::WriteDate(const AnsiString& section, const AnsiString& ident, TDateTime value)
{
    WriteString(section, ident, DateToStr(value));
}

void TCustomIniFile::WriteDateTime(const AnsiString& section, const AnsiString& ident, TDateTime value)
{
    WriteString(section, ident, DateTimeToStr(value));
}

void TCustomIniFile::WriteTime(const AnsiString& section, const AnsiString& ident, TDateTime value)
{
    WriteString(section, ident, TimeToStr(value));
}

bool TCustomIniFile::SectionExists(const AnsiString& section)
{
    TOwned<TStringList> keys = MakeOwned<TStringList>();
    ReadSection(section, keys.get());
    return keys->Count() > 0;
}

bool TCustomIniFile::ValueExists(const AnsiString& section, const AnsiString& ident)
{
    TOwned<TStringList> keys = MakeOwned<TStringList>();
    ReadSection(section, keys.get());
    return keys->IndexOf(ident.Trim()) >= 0;
}

// TIniFile

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def)
{
    TIniDocument doc;
    doc.Load(FileName());
    const auto* key = doc.FindKey(section, ident);
    return key ? AnsiString(Unquoted(key->value)) : def;
}

template<typename Edit>
void TIniFile::Change(Edit edit)
{
    TIniDocument doc;
    doc.Load(FileName());
    edit(doc);
    if (!doc.Save(FileName()))
        throw EIniFileException("Unable to write to " + FileName());
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value)
{
    Change([&](TIniDocument& doc) { doc.Write(section, ident, value); });
}

void TIniFile::ReadSection(const AnsiString& section, TStrings* strings)
{
    TIniDocument doc;
    doc.Load(FileName());
    detail::SetLines(strings, KeyNames(doc, section));
}

void TIniFile::ReadSections(TStrings* strings)
{
    TIniDocument doc;
    doc.Load(FileName());
    detail::SetLines(strings, doc.Sections());
}

void TIniFile::ReadSectionValues(const AnsiString& section, TStrings* strings)
{
    TIniDocument doc;
    doc.Load(FileName());
    detail::SetLines(strings, KeyValueLines(doc, section, true));
}

void TIniFile::EraseSection(const AnsiString& section)
{
    Change([&](TIniDocument& doc) { doc.EraseSection(section); });
}

void TIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident)
{
    Change([&](TIniDocument& doc) { doc.DeleteKey(section, ident); });
}

// TMemIniFile

void TMemIniFile::Create(const AnsiString& fileName)
{
    inherited::Create(fileName);
    m_document = std::make_unique<TIniDocument>();
    m_document->Load(fileName);
}

TMemIniFile::TMemIniFile() = default;
TMemIniFile::~TMemIniFile() = default;

AnsiString TMemIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def)
{
    const auto* key = m_document->FindKey(section, ident);
    return key ? AnsiString(key->value) : def;
}

void TMemIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value)
{
    m_document->Write(section, ident, value);
}

void TMemIniFile::ReadSection(const AnsiString& section, TStrings* strings)
{
    detail::SetLines(strings, KeyNames(*m_document, section));
}

void TMemIniFile::ReadSections(TStrings* strings)
{
    detail::SetLines(strings, m_document->Sections());
}

void TMemIniFile::ReadSectionValues(const AnsiString& section, TStrings* strings)
{
    detail::SetLines(strings, KeyValueLines(*m_document, section, false));
}

void TMemIniFile::EraseSection(const AnsiString& section)
{
    m_document->EraseSection(section);
}

void TMemIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident)
{
    m_document->DeleteKey(section, ident);
}

void TMemIniFile::UpdateFile()
{
    if (!m_document->Save(FileName()))
        throw EFCreateError("Cannot create file \"" + FileName() + "\"");
}
