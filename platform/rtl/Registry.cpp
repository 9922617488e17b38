#include "platform/rtl/Registry.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files_p.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/StringList_p.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The file holds one line per key and one per value:
//
//   KWAT27 registry 1
//   [HKEY_LOCAL_MACHINE\Software\QVZ\Halvern]
//   s ClientPath=C:\Halvern\Client
//   i Count=5
//   b Blob=00ff10
//
// Value kinds: s text, e expandable text, i integer, b bytes in hexadecimal.
// Control characters and '%' are written %XX, and so are '\' and ']' in key
// names and '=' in value names; every other byte is written as it is (names
// and texts are code-page bytes).

namespace {

const char* const kMagic = "KWAT27 registry 1";

bool SameName(const std::string& a, const std::string& b)
{
    return AnsiSameText(AnsiString(a), AnsiString(b));
}

struct TRegValue {
    std::string name;
    TRegDataType type = rdString;
    std::string data; // text bytes, 4 little-endian bytes, or raw bytes
};

struct TRegKey {
    std::string name;
    std::vector<TRegValue> values;
    std::vector<std::unique_ptr<TRegKey>> keys;

    TRegKey* Find(const std::string& child) const
    {
        for (const auto& k : keys)
            if (SameName(k->name, child))
                return k.get();
        return nullptr;
    }
    // The child of that name, added when there is none yet.
    TRegKey* FindOrAdd(const std::string& child)
    {
        if (TRegKey* k = Find(child))
            return k;
        keys.push_back(std::make_unique<TRegKey>());
        keys.back()->name = child;
        return keys.back().get();
    }
    TRegValue* FindValue(const std::string& value)
    {
        for (auto& v : values)
            if (SameName(v.name, value))
                return &v;
        return nullptr;
    }
};

struct TRoot {
    HKEY key;
    const char* name;
};
constexpr std::array<TRoot, 3> kRoots{{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
}};

// The names of a key path. Names the ported code gives are code-page text,
// where a trail byte may be '\\'; in the file every '\\' inside a name is
// escaped, so there a plain split is right.
std::vector<std::string> SplitPath(const std::string& path, bool codePageText = true)
{
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (codePageText && IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            part += path[i];
            part += path[++i];
        } else if (path[i] == '\\') {
            if (!part.empty())
                parts.push_back(std::move(part));
            part.clear();
        } else {
            part += path[i];
        }
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}

std::string Escape(const std::string& s, const char* special)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || std::strchr(special, c)) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& s, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        int hi = i + 2 < s.size() ? HexDigit(s[i + 1]) : -1;
        int lo = hi >= 0 ? HexDigit(s[i + 2]) : -1;
        if (lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

class TRegTree {
public:
    TRegTree()
    {
        for (std::size_t i = 0; i < kRoots.size(); ++i)
            m_roots[i].name = kRoots[i].name;
    }

    static TRegTree Load()
    {
        TRegTree tree;
        fs::path file = RegistryFileName();
        std::error_code ec;
        if (!fs::exists(file, ec))
            return tree;
        std::ifstream in(file, std::ios::binary);
        if (!in || fs::is_directory(file, ec))
            throw ERegistryException("Cannot read the registry file \"" + Utf8ToAnsi(file.string()) + "\"");
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int bad = tree.Parse(bytes);
        if (bad)
            throw ERegistryException("The registry file \"" + Utf8ToAnsi(file.string()) + "\" is damaged (line " +
                                     AnsiString(std::to_string(bad)) + ")");
        return tree;
    }

    void Save() const
    {
        fs::path file = RegistryFileName();
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        std::string out = std::string(kMagic) + "\n";
        for (const TRegKey& root : m_roots)
            Write(root, root.name, out, true);
        if (!detail::WriteFileAtomically(file, out))
            throw ERegistryException("Cannot write the registry file \"" + Utf8ToAnsi(file.string()) + "\"");
    }

    TRegKey* Root(HKEY key)
    {
        for (std::size_t i = 0; i < kRoots.size(); ++i)
            if (kRoots[i].key == key)
                return &m_roots[i];
        return nullptr;
    }

    // The key at that path below the root, created on the way when asked.
    TRegKey* Key(HKEY root, const AnsiString& path, bool create)
    {
        TRegKey* key = Root(root);
        for (const std::string& part : SplitPath(path.str())) {
            if (!key)
                return nullptr;
            key = create ? key->FindOrAdd(part) : key->Find(part);
        }
        return key;
    }

    bool DeleteKey(HKEY root, const AnsiString& path)
    {
        std::vector<std::string> parts = SplitPath(path.str());
        if (parts.empty())
            return false;
        std::string last = parts.back();
        parts.pop_back();
        TRegKey* parent = Root(root);
        for (const std::string& part : parts)
            if (!parent || !(parent = parent->Find(part)))
                return false;
        if (!parent)
            return false;
        auto& keys = parent->keys;
        auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) {
            return SameName(k->name, last);
        });
        if (it == keys.end())
            return false;
        keys.erase(it);
        return true;
    }

private:
    // 0 when the text is sound, else the number of the first bad line.
    int Parse(const std::string& bytes)
    {
        if (bytes.empty())
            return 0;
        TRegKey* key = nullptr;
        int number = 0;
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            std::size_t end = bytes.find('\n', pos);
            if (end == std::string::npos)
                end = bytes.size();
            std::string line = bytes.substr(pos, end - pos);
            pos = end + 1;
            ++number;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (number == 1) {
                if (line != kMagic)
                    return 1;
                continue;
            }
            if (line.empty())
                continue;
            if (line.front() == '[') {
                if (line.back() != ']' || !(key = ParseKey(line.substr(1, line.size() - 2))))
                    return number;
            } else if (!key || !ParseValue(line, *key)) {
                return number;
            }
        }
        return 0;
    }

    TRegKey* ParseKey(const std::string& path)
    {
        std::vector<std::string> parts = SplitPath(path, false);
        if (parts.empty())
            return nullptr;
        TRegKey* key = nullptr;
        for (std::size_t i = 0; i < kRoots.size(); ++i)
            if (parts[0] == kRoots[i].name)
                key = &m_roots[i];
        for (std::size_t i = 1; key && i < parts.size(); ++i) {
            std::string name;
            if (!Unescape(parts[i], name))
                return nullptr;
            key = key->FindOrAdd(name);
        }
        return key;
    }

    static bool ParseValue(const std::string& line, TRegKey& key)
    {
        std::size_t eq = line.find('=');
        if (line.size() < 2 || line[1] != ' ' || eq == std::string::npos)
            return false;
        TRegValue v;
        std::string data = line.substr(eq + 1);
        if (!Unescape(line.substr(2, eq - 2), v.name))
            return false;
        switch (line[0]) {
        case 's':
        case 'e':
            v.type = line[0] == 's' ? rdString : rdExpandString;
            if (!Unescape(data, v.data))
                return false;
            break;
        case 'i': {
            int n = 0;
            if (data.empty() || data.front() == ' ' || !TryStrToInt(AnsiString(data), n))
                return false;
            v.type = rdInteger;
            v.data = IntegerBytes(n);
            break;
        }
        case 'b':
            if (data.size() % 2)
                return false;
            v.type = rdBinary;
            for (std::size_t i = 0; i < data.size(); i += 2) {
                int hi = HexDigit(data[i]), lo = HexDigit(data[i + 1]);
                if (hi < 0 || lo < 0)
                    return false;
                v.data += static_cast<char>(hi * 16 + lo);
            }
            break;
        default:
            return false;
        }
        if (key.FindValue(v.name))
            return false;
        key.values.push_back(std::move(v));
        return true;
    }

    static void Write(const TRegKey& key, const std::string& path, std::string& out, bool isRoot)
    {
        if (!isRoot || !key.values.empty())
            out += "[" + path + "]\n";
        static const char* hex = "0123456789abcdef";
        for (const TRegValue& v : key.values) {
            std::string name = Escape(v.name, "%=");
            switch (v.type) {
            case rdInteger:
                out += "i " + name + "=" + std::to_string(IntegerOf(v.data)) + "\n";
                break;
            case rdBinary:
            case rdUnknown:
                out += "b " + name + "=";
                for (char c : v.data) {
                    out += hex[static_cast<unsigned char>(c) >> 4];
                    out += hex[static_cast<unsigned char>(c) & 15];
                }
                out += "\n";
                break;
            default:
                out += std::string(v.type == rdExpandString ? "e " : "s ") + name + "=" + Escape(v.data, "%") + "\n";
            }
        }
        for (const auto& child : key.keys)
            Write(*child, path + "\\" + Escape(child->name, "%]\\"), out, false);
    }

public:
    static std::string IntegerBytes(int n)
    {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<unsigned>(n) >> (8 * i)) & 0xFF);
        return bytes;
    }
    static int IntegerOf(const std::string& bytes)
    {
        unsigned n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        return static_cast<int>(n);
    }

private:
    std::array<TRegKey, 3> m_roots;
};

[[noreturn]] void Fail(const char* what, const AnsiString& name)
{
    throw ERegistryException(Format("%s '%s'", {AnsiString(what), name}));
}

} // namespace

std::filesystem::path RegistryFileName()
{
    const auto& set = detail::EnvironmentSettings().RegistryFile;
    return set ? *set : UserDataFolder() / "registry.txt";
}

void SetRegistryFileName(const std::filesystem::path& file)
{
    auto& set = detail::EnvironmentSettings().RegistryFile;
    if (file.empty())
        set.reset();
    else
        set = fs::absolute(file);
}

// TRegistry

void TRegistry::SetRootKey(HKEY rootKey)
{
    CloseKey();
    m_rootKey = rootKey;
}

AnsiString TRegistry::ResolvePath(const AnsiString& key) const
{
    bool relative = key.IsEmpty() || key[1] != '\\';
    std::string path = relative && m_open ? m_currentPath.str() + "\\" + key.str() : key.str();
    std::string joined;
    for (const std::string& part : SplitPath(path))
        joined += (joined.empty() ? "" : "\\") + part;
    return AnsiString(joined);
}

bool TRegistry::Open(const AnsiString& key, bool canCreate, bool readOnly)
{
    AnsiString path = ResolvePath(key);
    TRegTree tree = TRegTree::Load();
    bool exists = tree.Key(m_rootKey, path, false) != nullptr;
    if (!exists) {
        if (!canCreate || !tree.Key(m_rootKey, path, true))
            return false;
        tree.Save();
    }
    m_currentPath = path;
    m_open = true;
    m_readOnly = readOnly;
    return true;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate)
{
    return Open(key, canCreate, false);
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key)
{
    return Open(key, false, true);
}

void TRegistry::CloseKey()
{
    m_open = false;
    m_readOnly = false;
    m_currentPath = AnsiString();
}

bool TRegistry::KeyExists(const AnsiString& key)
{
    return TRegTree::Load().Key(m_rootKey, ResolvePath(key), false) != nullptr;
}

bool TRegistry::DeleteKey(const AnsiString& key)
{
    if (m_readOnly)
        return false;
    TRegTree tree = TRegTree::Load();
    if (!tree.DeleteKey(m_rootKey, ResolvePath(key)))
        return false;
    tree.Save();
    return true;
}

void TRegistry::GetKeyNames(TStrings* strings)
{
    std::vector<std::string> names;
    TRegTree tree = TRegTree::Load();
    if (TRegKey* key = m_open ? tree.Key(m_rootKey, m_currentPath, false) : nullptr)
        for (const auto& child : key->keys)
            names.push_back(child->name);
    detail::SetLines(strings, names);
}

void TRegistry::GetValueNames(TStrings* strings)
{
    std::vector<std::string> names;
    TRegTree tree = TRegTree::Load();
    if (TRegKey* key = m_open ? tree.Key(m_rootKey, m_currentPath, false) : nullptr)
        for (const auto& v : key->values)
            names.push_back(v.name);
    detail::SetLines(strings, names);
}

bool TRegistry::HasSubKeys()
{
    TRegTree tree = TRegTree::Load();
    TRegKey* key = m_open ? tree.Key(m_rootKey, m_currentPath, false) : nullptr;
    return key && !key->keys.empty();
}

bool TRegistry::FindValue(const AnsiString& name, TRegDataType& type, std::string& data)
{
    if (!m_open)
        return false;
    TRegTree tree = TRegTree::Load();
    TRegKey* key = tree.Key(m_rootKey, m_currentPath, false);
    TRegValue* value = key ? key->FindValue(name.str()) : nullptr;
    if (!value)
        return false;
    type = value->type;
    data = value->data;
    return true;
}

bool TRegistry::ValueExists(const AnsiString& name)
{
    return GetDataSize(name) >= 0;
}

bool TRegistry::DeleteValue(const AnsiString& name)
{
    if (!m_open || m_readOnly)
        return false;
    TRegTree tree = TRegTree::Load();
    TRegKey* key = tree.Key(m_rootKey, m_currentPath, false);
    TRegValue* value = key ? key->FindValue(name.str()) : nullptr;
    if (!value)
        return false;
    key->values.erase(key->values.begin() + (value - key->values.data()));
    tree.Save();
    return true;
}

TRegDataType TRegistry::GetDataType(const AnsiString& name)
{
    TRegDataType type = rdUnknown;
    std::string data;
    return FindValue(name, type, data) ? type : rdUnknown;
}

int TRegistry::GetDataSize(const AnsiString& name)
{
    TRegDataType type = rdUnknown;
    std::string data;
    if (!FindValue(name, type, data))
        return -1;
    // A text counts its terminating zero, as the platform reports it.
    return static_cast<int>(data.size()) + (type == rdString || type == rdExpandString ? 1 : 0);
}

AnsiString TRegistry::ReadString(const AnsiString& name)
{
    TRegDataType type = rdUnknown;
    std::string data;
    if (!FindValue(name, type, data))
        return {};
    if (type != rdString && type != rdExpandString)
        Fail("Invalid data type for", name);
    return AnsiString(data);
}

int TRegistry::ReadInteger(const AnsiString& name)
{
    TRegDataType type = rdUnknown;
    std::string data;
    if (!FindValue(name, type, data))
        Fail("Failed to get data for", name);
    if (type != rdInteger)
        Fail("Invalid data type for", name);
    return TRegTree::IntegerOf(data);
}

bool TRegistry::ReadBool(const AnsiString& name)
{
    return ReadInteger(name) != 0;
}

int TRegistry::ReadBinaryData(const AnsiString& name, void* buffer, int bufSize)
{
    TRegDataType type = rdUnknown;
    std::string data;
    if (!FindValue(name, type, data) || static_cast<int>(data.size()) > bufSize)
        Fail("Failed to get data for", name);
    if (type != rdBinary && type != rdUnknown)
        Fail("Invalid data type for", name);
    std::memcpy(buffer, data.data(), data.size());
    return static_cast<int>(data.size());
}

void TRegistry::WriteValue(const AnsiString& name, TRegDataType type, std::string data)
{
    if (!m_open || m_readOnly)
        Fail("Failed to set data for", name);
    TRegTree tree = TRegTree::Load();
    TRegKey* key = tree.Key(m_rootKey, m_currentPath, false);
    if (!key)
        Fail("Failed to set data for", name);
    TRegValue* value = key->FindValue(name.str());
    if (!value) {
        key->values.push_back(TRegValue{name.str(), type, {}});
        value = &key->values.back();
    }
    value->type = type;
    value->data = std::move(data);
    tree.Save();
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value)
{
    WriteValue(name, rdString, value.str());
}

void TRegistry::WriteInteger(const AnsiString& name, int value)
{
    WriteValue(name, rdInteger, TRegTree::IntegerBytes(value));
}

void TRegistry::WriteBool(const AnsiString& name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteBinaryData(const AnsiString& name, const void* buffer, int bufSize)
{
    WriteValue(name, rdBinary, std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(std::max(bufSize, 0))));
}
