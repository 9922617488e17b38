#pragma once
// Test support for host/: a pinned world for one test. Drives, registry file,
// executable, user, temporary folder, code page 936, format settings and the
// clock (17 December 2026 09:05:03.007) are fixed, and the host's registry
// key can be written. Everything is put back when the fixture goes.

#include "host/HalvernINI.h"
#include "host/Host_p.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/TempFolderTesting_test.h"

#include <filesystem>
#include <string>
#include <vector>

namespace host_testing {

class THostFixture {
public:
    THostFixture()
    {
        SetExeName("C:\\Varnel\\Varnel.exe");
        SetUserName("zhang");
        SetTempPath("C:\\Tmp\\");
        ResetFormatSettings();
        SetClock([] { return EncodeDateTime(2026, 12, 17, 9, 5, 3, 7); });
        ForgetHalvernIniReads();
    }
    ~THostFixture()
    {
        ForgetHalvernIniReads();
        ResetClock();
        ResetFormatSettings();
    }
    THostFixture(const THostFixture&) = delete;
    THostFixture& operator=(const THostFixture&) = delete;

    // Writes the host key with these values; an empty text writes no value.
    void SetHostKey(const AnsiString& clientPath, const AnsiString& serverPath, const AnsiString& profileType = "")
    {
        TRegistry* reg = New<TRegistry>();
        reg->SetRootKey(HKEY_LOCAL_MACHINE);
        reg->OpenKey(detail::HostRegistryKey, true);
        if (!clientPath.IsEmpty())
            reg->WriteString("ClientPath", clientPath);
        if (!serverPath.IsEmpty())
            reg->WriteString("ServerPath", serverPath);
        if (!profileType.IsEmpty())
            reg->WriteString("ProfileType", profileType);
        reg->Free();
        ForgetHalvernIniReads();
    }

    // Writes a file (Windows-style name) with the bytes, folders included.
    void WriteFile(const AnsiString& fileName, const std::string& bytes)
    {
        testing_rtl::WriteLocalFile(LocalPath(fileName), bytes);
        // A rewrite within the file system's clock tick may leave the
        // file's stamp as it was.
        ForgetHalvernIniReads();
    }

    bool LogExists(const AnsiString& file, const AnsiString& folder = "C:\\Varnel\\Log")
    {
        return FileExists(folder + "\\" + file);
    }
    std::string ReadLog(const AnsiString& file, const AnsiString& folder = "C:\\Varnel\\Log")
    {
        return testing_rtl::ReadLocalFile(LocalPath(folder + "\\" + file));
    }
    // The names of the files in a folder and below it, relative to it.
    std::vector<std::string> FilesUnder(const AnsiString& folder)
    {
        std::vector<std::string> names;
        const std::filesystem::path root = LocalPath(folder);
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file())
                names.push_back(std::filesystem::relative(it->path(), root).string());
        return names;
    }

private:
    testing_rtl::TPinnedDrives m_drives;
};

} // namespace host_testing
