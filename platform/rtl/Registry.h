#pragma once
// TRegistry: a tree of keys holding named values (texts, integers, bytes)
// under the roots HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and
// HKEY_CLASSES_ROOT, as the system reads its host's settings.
//
// The tree lives in one text file of this system's own (RegistryFileName(),
// by default UserDataFolder()/registry.txt), read on every call and written
// whole and atomically on every change, so a crash never leaves it half
// written. A file that is damaged or cannot be read raises ERegistryException
// naming the file, on reads and writes alike; it is never overwritten.
// Two processes writing at the same moment may lose one of the changes.
//
// Key names are separated by '\' and, like value names, compared without
// regard to letter case; a name that starts with '\' starts at the root,
// any other is relative to the open key.
//
//   TRegistry* reg = New<TRegistry>();
//   reg->SetRootKey(HKEY_LOCAL_MACHINE);
//   if (reg->OpenKeyReadOnly("Software\\QVZ\\Halvern"))
//       clientPath = reg->ReadString("ClientPath");    // '' when missing
//   reg->Free();

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <filesystem>

class TStrings;

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// The file behind the registry (a local path); an empty path goes back to
// the default.
std::filesystem::path RegistryFileName();
void SetRegistryFileName(const std::filesystem::path& file);

class TRegistry : public TObject {
    KW_CLASS(TRegistry, TObject)
public:
    // Starts at HKEY_CURRENT_USER with no key open.
    void Create() {}

    HKEY RootKey() const { return m_rootKey; }
    // Closes the open key.
    void SetRootKey(HKEY rootKey);
    // The open key's path below the root, without a leading '\'.
    const AnsiString& CurrentPath() const { return m_currentPath; }

    // Keys
    // Opens the key, creating it (and the keys above it) when canCreate;
    // False when it does not exist and may not be created.
    bool OpenKey(const AnsiString& key, bool canCreate);
    // Opens an existing key for reading only: writes to it then raise.
    bool OpenKeyReadOnly(const AnsiString& key);
    void CloseKey();
    bool KeyExists(const AnsiString& key);
    // Deletes the key with everything below it.
    bool DeleteKey(const AnsiString& key);
    // The names of the open key's subkeys and values.
    void GetKeyNames(TStrings* strings);
    void GetValueNames(TStrings* strings);
    bool HasSubKeys();

    // Values of the open key
    bool ValueExists(const AnsiString& name);
    bool DeleteValue(const AnsiString& name);
    // rdUnknown / -1 when the value does not exist.
    TRegDataType GetDataType(const AnsiString& name);
    int GetDataSize(const AnsiString& name);
    // '' when the value does not exist; ERegistryException "Invalid data
    // type for 'name'" when it is no text.
    AnsiString ReadString(const AnsiString& name);
    // ERegistryException "Failed to get data for 'name'" when the value does
    // not exist, "Invalid data type for 'name'" when it is no integer.
    int ReadInteger(const AnsiString& name);
    bool ReadBool(const AnsiString& name);
    // Copies the bytes into buffer and answers their number; raises as
    // ReadInteger, and "Failed to get data" when they do not fit.
    int ReadBinaryData(const AnsiString& name, void* buffer, int bufSize);
    // Every write raises ERegistryException "Failed to set data for 'name'"
    // when no key is open or the key was opened read-only.
    void WriteString(const AnsiString& name, const AnsiString& value);
    void WriteInteger(const AnsiString& name, int value);
    void WriteBool(const AnsiString& name, bool value);
    void WriteBinaryData(const AnsiString& name, const void* buffer, int bufSize);

private:
    AnsiString ResolvePath(const AnsiString& key) const;
    bool Open(const AnsiString& key, bool canCreate, bool readOnly);
    void WriteValue(const AnsiString& name, TRegDataType type, std::string data);
    // The value as stored; false when absent.
    bool FindValue(const AnsiString& name, TRegDataType& type, std::string& data);

    HKEY m_rootKey = HKEY_CURRENT_USER;
    AnsiString m_currentPath;
    bool m_open = false;
    bool m_readOnly = false;
};
