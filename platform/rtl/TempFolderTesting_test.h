#pragma once
// Test support: a fresh local folder that holds the drives and the registry
// file of one test, and the environment pinned to it.

#include "platform/rtl/CodePage.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace testing_rtl {

class TTempFolder {
public:
    TTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kwrtl-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Drives C: and D: under a temporary folder, the current folder C:\, code
// page 936 and no interface code page set (the system's); everything is put back afterwards.
class TPinnedDrives {
public:
    TPinnedDrives()
    {
        SetUserDataFolder(m_folder.Path());
        std::filesystem::create_directories(DriveRoot('C'));
        SetCurrentDir("C:\\");
        SetACP(936);
        SetInterfaceCodePage(std::nullopt);
    }
    ~TPinnedDrives()
    {
        SetACP(m_acp);
        SetInterfaceCodePage(std::nullopt);
    }
    std::filesystem::path C() const { return DriveRoot('C'); }

private:
    TEnvironmentOverride m_env;
    int m_acp = GetACP();
    TTempFolder m_folder;
};

inline void WriteLocalFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadLocalFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testing_rtl
