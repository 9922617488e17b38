#include "outside/appserver/storage/Database.h"

#include "outside/appserver/storage/LookupCatalogue.h"
#include "outside/appserver/storage/PgStorage.h"
#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/SqliteStorage.h"

#include "platform/rtl/ScopeGuards.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

namespace appserver {

namespace {

// Which database a message speaks of: the file, or the PostgreSQL database.
std::string DatabaseName(Storage& db, const std::string& name)
{
    if (!name.empty() || db.Dialect() != SqlDialect::PostgreSQL)
        return name;
    SqlResult r = db.Query("SELECT current_database(), current_schema()");
    return "PostgreSQL database " + r.Rows.at(0).at(0).AsText() + " (schema " + r.Rows.at(0).at(1).AsText() + ")";
}

} // namespace

void LockSchema(Storage& db, SchemaLock lock)
{
    // An advisory lock is the whole PostgreSQL database's, while a schema
    // is one company's database.
    if (db.Dialect() == SqlDialect::PostgreSQL)
        db.Query("SELECT pg_advisory_xact_lock(CAST(? AS INTEGER), hashtext(current_schema()))",
            {static_cast<std::int64_t>(lock)});
}

bool InitializeIfEmpty(Storage& db, const DemoOptions& options, const std::string& name, SchemaChange* change)
{
    // Several daemons may start at once on one database: the first takes the
    // schema's lock, creates or upgrades, and the others, waiting for it, then
    // find the work done. On SQLite the transaction itself is the lock
    // (BEGIN IMMEDIATE); on PostgreSQL an advisory lock held until the end of
    // the transaction (LockSchema).
    //
    // The creation, with the demo data's password hashes, may hold SQLite's
    // lock longer than an ordinary write waits for it; a server that finds
    // the database busy here waits for the schema a good while longer.
    //
    // The wait for another server's creation is one statement on PostgreSQL,
    // and the creation's statements run long on a busy machine: both get the
    // time the wait for the schema is given rather than an ordinary
    // statement's limit.
    constexpr auto kSchemaWait = std::chrono::minutes(2);
    const int ordinaryLimitMs = db.StatementTimeoutMs();
    if (ordinaryLimitMs != 0)
        db.SetStatementTimeout(static_cast<int>(std::chrono::milliseconds(kSchemaWait).count()));
    TScopeExit restoreLimit([&] {
        if (ordinaryLimitMs != 0)
            db.SetStatementTimeout(ordinaryLimitMs);
    });
    std::optional<TransactionGuard> guard;
    const auto waitUntil = std::chrono::steady_clock::now() + kSchemaWait;
    while (!guard) {
        try {
            guard.emplace(db);
        } catch (const EStorageError& e) {
            if (e.Kind() != SqlErrorKind::Busy || std::chrono::steady_clock::now() >= waitUntil)
                throw;
        }
    }
    TransactionGuard& tx = *guard;
    LockSchema(db);
    const int version = StoredSchemaVersion(db);
    if (change)
        *change = {version, version};
    if (version == kSchemaVersion)
        return false;
    if (version > kSchemaVersion) {
        throw EDatabaseError(DatabaseName(db, name) + " has schema version " + std::to_string(version) +
            ", newer than this program's version " + std::to_string(kSchemaVersion) + "; it needs a newer program");
    }
    if (version == 0) {
        CreateSchema(db);
        InstallLookupCatalogue(db);
        InsertDemoData(db, options);
    } else {
        UpgradeSchema(db, version);
        // The look-up catalogue is the program's own: an upgrade brings its
        // queries up to date along with the tables they read.
        InstallLookupCatalogue(db);
    }
    tx.Commit();
    if (change)
        *change = {version, kSchemaVersion};
    return true;
}

std::unique_ptr<Storage> OpenOrCreate(const std::string& path, const DemoOptions& options, SchemaChange* change)
{
    // The file holds password hashes: it is made for its owner alone, and
    // SQLite gives its journal files the same rights. Made here with O_EXCL,
    // a file another server creates at the same moment is that server's.
    std::error_code ec;
    bool existed = true;
    if (path != ":memory:") {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            existed = false;
            ::close(fd);
        }
    }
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
    InitializeIfEmpty(*db, options, path, change);
    removeHalfMade.Dismiss();
    return db;
}

std::unique_ptr<Storage> OpenOrCreatePostgres(const std::string& connectionString, const DemoOptions& options,
    SchemaChange* change)
{
    std::unique_ptr<Storage> db = PgStorage::Open(connectionString);
    InitializeIfEmpty(*db, options, {}, change);
    return db;
}

} // namespace appserver
