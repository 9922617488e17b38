// The host launcher: starts the inspection module the way the desktop host
// does. Until the program module can be loaded, it prepares the client's
// data folder, opens the embedded default database (creating it with its
// schema and demo data on first start) and reports what it holds.

#include "outside/appserver/Database.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

std::filesystem::path DefaultDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "kwat27";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "kwat27";
    return std::filesystem::temp_directory_path() / "kwat27";
}

void Usage()
{
    std::cout << "usage: varnelhost [--data FOLDER]\n"
                 "  --data FOLDER   the client's data folder (default: $XDG_DATA_HOME/kwat27)\n";
}

std::int64_t Count(appserver::Storage& db, const char* table)
{
    auto r = db.Query(std::string("SELECT COUNT(*) FROM ") + table);
    return r.Rows.empty() ? 0 : r.Rows[0][0].AsInt();
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path data = DefaultDataFolder();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else {
            std::cerr << "varnelhost: unknown argument " << arg << "\n";
            Usage();
            return 2;
        }
    }
    try {
        std::filesystem::create_directories(data);
        auto file = data / "kwat27.db";
        bool existed = std::filesystem::exists(file);
        auto db = appserver::OpenOrCreate(file.string());
        std::cout << (existed ? "opened " : "created ") << file.string() << "\n"
                  << "  inspection documents: " << Count(*db, "QMSTA") << "\n"
                  << "  inspection items:     " << Count(*db, "QMSTB") << "\n"
                  << "  arrival lines:        " << Count(*db, "ARVCD") << "\n"
                  << "  items:                " << Count(*db, "INVMB") << "\n"
                  << "  suppliers:            " << Count(*db, "PURMA") << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "varnelhost: " << e.what() << "\n";
        return 1;
    }
}
