#include "outside/appserver/storage/Database.h"

#include "outside/appserver/storage/LookupCatalogue.h"
#include "outside/appserver/storage/PgStorage.h"
#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/SqliteStorage.h"

#include "platform/rtl/ScopeGuards.h"

#include <filesystem>
#include <system_error>

namespace appserver {

bool InitializeIfEmpty(Storage& db, const DemoOptions& options)
{
    int version = StoredSchemaVersion(db);
    if (version == kSchemaVersion)
        return false;
    if (version != 0) {
        throw EDatabaseError("The database has schema version " + std::to_string(version) + "; this server needs version " +
            std::to_string(kSchemaVersion));
    }
    TransactionGuard tx(db);
    CreateSchema(db);
    InstallLookupCatalogue(db);
    InsertDemoData(db, options);
    tx.Commit();
    return true;
}

std::unique_ptr<Storage> OpenOrCreate(const std::string& path, const DemoOptions& options)
{
    std::error_code ec;
    bool existed = std::filesystem::exists(path, ec);
    std::unique_ptr<Storage> db = SqliteStorage::Open(path);
    // A file this call created and could not fill is not left behind half
    // made, or the next start would take it for a database.
    TScopeExit removeHalfMade([&] {
        db.reset();
        if (!existed) {
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(path + suffix, ec);
        }
    });
    InitializeIfEmpty(*db, options);
    removeHalfMade.Dismiss();
    return db;
}

std::unique_ptr<Storage> OpenOrCreatePostgres(const std::string& connectionString, const DemoOptions& options)
{
    std::unique_ptr<Storage> db = PgStorage::Open(connectionString);
    InitializeIfEmpty(*db, options);
    return db;
}

} // namespace appserver
