#pragma once
// Opening the application server's database: the SQLite file by default,
// a PostgreSQL server when the configuration names one. A database without
// a schema gets the schema, the look-up catalogue and the demo data, all in
// one transaction; a database of an earlier schema version is upgraded, one
// of a later version refused.
//
//   auto db = OpenOrCreate("/var/lib/kw/kw.db");          // creates the file on first start
//   auto pg = OpenOrCreatePostgres("host=db1 dbname=kw");  // fills an empty database

#include "outside/appserver/storage/DemoData.h"
#include "outside/appserver/storage/Storage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace appserver {

// What an opening did to the schema: From 0 when it made the database, From
// == To when it found the database as this program makes it.
struct SchemaChange {
    int From = 0;
    int To = 0;
    bool Upgraded() const { return From != 0 && From != To; }
};

std::unique_ptr<Storage> OpenOrCreate(const std::string& path, const DemoOptions& options = {}, SchemaChange* change = nullptr);
std::unique_ptr<Storage> OpenOrCreatePostgres(const std::string& connectionString, const DemoOptions& options = {},
    SchemaChange* change = nullptr);

// Creates schema, catalogue and demo data when db has no schema yet, or
// upgrades a database of an earlier version (true); does nothing to one of
// this version (false). Safe when several servers start on one database at
// once. A database of a later version is refused with an EDatabaseError
// naming it (`name`, else the PostgreSQL database) and its version. change,
// when given, learns what was done.
bool InitializeIfEmpty(Storage& db, const DemoOptions& options = {}, const std::string& name = {},
    SchemaChange* change = nullptr);

// What servers of one database take turns at.
enum class SchemaLock : std::int32_t {
    Making = 0x4b573237,        // making or upgrading the schema
    SessionTables = 0x4b575353, // making the session tables
    LoginAttempts = 0x4b574c47, // counting and recording login attempts
};

// Within db's transaction, waits for and takes the turn of `lock` in the
// schema db works in, held until the transaction ends: a PostgreSQL advisory
// lock, keyed by the schema too, so that servers of other schemas on the same
// database server never wait for it. On SQLite the writers' own turns serve
// (BEGIN IMMEDIATE).
void LockSchema(Storage& db, SchemaLock lock = SchemaLock::Making);

} // namespace appserver
