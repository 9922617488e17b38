#pragma once
// The database schema of the application server: the inspection document
// (QMSTA head, QMSTB items, QMSTC defect reasons), the host and framework
// tables the module reads, the inspection look-up tables, the look-up
// catalogue and the server's own service tables.
//
// One definition serves both back ends; each column has a kind and a size
// and becomes the matching type of the dialect. Sizes of text columns are
// the field sizes the client works with (bytes of code page 936); since a
// character takes at least one byte there, a value that fits the client's
// field always fits the column.
//
//   CreateSchema(db);                       // empty database -> all tables
//   const TableDef* t = FindTable("QMSTA"); // sizes for the packet layer

#include "outside/appserver/storage/Storage.h"

#include <string>
#include <vector>

namespace appserver {

enum class ColumnKind {
    Text,    // text of Size bytes
    Date,    // YYYYMMDD text (8)
    Number,  // floating-point number
    Integer, // whole number
    Memo,    // text without a size (XML, rules, SQL)
    Blob,
};

struct ColumnDef {
    std::string Name;
    ColumnKind Kind = ColumnKind::Text;
    int Size = 0; // for Text and Date
};

struct ForeignKeyDef {
    std::vector<std::string> Columns;
    std::string RefTable;
    std::vector<std::string> RefColumns;
};

struct TableDef {
    std::string Name;
    std::string Caption; // what the table holds, in a few words
    std::vector<ColumnDef> Columns;
    std::vector<std::string> PrimaryKey;
    std::vector<ForeignKeyDef> ForeignKeys; // deleting the parent deletes the rows

    const ColumnDef* FindColumn(std::string_view name) const; // without regard to case
};

// The version CreateSchema writes. A database of an earlier version is
// upgraded (UpgradeSchema); one of a later version is not opened by this
// build. A change of the tables raises the version and adds its step to
// UpgradeSchema; the upgrade tests keep a database of every earlier version.
inline constexpr int kSchemaVersion = 4;

// The audit fields every document level carries, in their order.
const std::vector<std::string>& AuditFieldNames();

const std::vector<TableDef>& SchemaTables();
const TableDef* FindTable(std::string_view name); // without regard to case

// CREATE TABLE text of one table for a dialect.
std::string CreateTableStatement(const TableDef& table, SqlDialect dialect);

// Creates every table and records the version, in one transaction (the
// caller's, when one is active).
void CreateSchema(Storage& db);
// Brings a database of an earlier version to kSchemaVersion, one version
// after the other, keeping its rows; all in one transaction (the caller's,
// when one is active).
void UpgradeSchema(Storage& db, int fromVersion);
// The recorded version, or 0 when the database has no schema yet.
int StoredSchemaVersion(Storage& db);

} // namespace appserver
