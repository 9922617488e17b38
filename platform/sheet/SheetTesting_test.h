#pragma once
// Test support for platform/sheet: reads .xls files back with an independent
// spreadsheet reader (xlrd, Debian's python3-xlrd, through xls_dump.py beside
// this header) and answers what it printed, one line per item.

#include "platform/rtl/TempFolderTesting_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_sheet {

// The python that sees Debian's packages: the system's own first, since one
// found first on the PATH may be a separate installation without them. Empty
// when there is none.
inline std::string Python()
{
    for (const char* candidate : {"/usr/bin/python3", "/bin/python3"})
        if (std::filesystem::exists(candidate))
            return candidate;
    return std::system("command -v python3 >/dev/null 2>&1") == 0 ? "python3" : "";
}

inline std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The reader's lines for the file; a reader that fails adds its messages
// and "exit <code>", so the comparison shows why.
inline std::vector<std::string> ReadBack(const std::filesystem::path& file, const std::string& option = "")
{
    const char* source = std::getenv("KW_SOURCE_DIR");
    const std::string script = std::string(source ? source : ".") + "/platform/sheet/xls_dump.py";
    const std::string command = Python() + " " + Quoted(script) + " " + (option.empty() ? "" : option + " ") + Quoted(file.string()) + " 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {"cannot run " + command};
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty())
        lines.push_back(line);
    const int status = pclose(pipe);
    if (status != 0)
        lines.push_back("exit " + std::to_string(status));
    return lines;
}

// The lines joined, one per line, for a readable comparison.
inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// The names of the files in a local folder, sorted.
inline std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testing_sheet

// Skips the test, saying why, on a machine without python.
#define KW_NEED_SPREADSHEET_READER()                                                       \
    do {                                                                                   \
        if (testing_sheet::Python().empty())                                               \
            GTEST_SKIP() << "python3 is not installed, so no reader can read the file back"; \
    } while (false)
