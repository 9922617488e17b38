#pragma once
// How a provider turns database rows into a nested data packet: the levels
// of its packet (head, items, defects), the columns of each level with the
// SQL that reads them, and the conversion of values between the database
// (UTF-8 text) and the packet (text in the client's code page).
//
// A level reads its own table under an alias plus joined look-up tables for
// the computed, read-only columns. A nested level is read for a whole packet
// of parent rows at once, found through the parent's key, and its rows are
// handed to their parents in key order.
//
//   const ProviderLevel& head = InspectionLevels();
//   CompiledSql read = ReadStatement(head, where, order, db.Dialect());
//   SqlResult r = db.Query(read.Sql, read.Params);
//   std::vector<TPacketRow> rows = BuildPacketRows(db, head, r, 936);

#include "outside/appserver/storage/Condition.h"
#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/Storage.h"

#include "platform/db/Packet.h"
#include "platform/db/UserRights.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace appserver {

// What the providers of one session know of it. The session owns it and
// changes TopRow and SchemeProgram through the server's own members; texts
// are UTF-8 as the database keeps them.
struct ProviderSession {
    Storage* Db = nullptr;
    std::string UserID;
    std::string CompanyID;
    std::string UserGroup;
    std::string ProgramID;
    // The user's rights in the program (POWER_DATA, read by Connect) and
    // the groups whose records count as the group's; no rights at all until
    // a Connect read them.
    TUserRights Rights = 0;
    std::string GroupList;
    // The code page of the texts in the client's packets.
    int CodePage = 936;
    // The most bytes one packet takes: what a socket frame (64 MiB) carries
    // with room for the answer around it. A packet of a counted number of
    // heads that would not fit holds fewer whole documents; a request for
    // all rows that do not fit is refused, rather than break the connection
    // that would carry it. No saved document takes more than one packet.
    std::size_t MaxPacketBytes = (std::size_t(63) << 20);
    // The most head rows a query delivers (SetTopRow); 0 for no limit.
    int TopRow = 0;
    // The program whose saved query schemes pvdConSave delivers, as the last
    // LoadTable named it; ProgramID when empty.
    std::string SchemeProgram;
    // SetIsSeq: the server numbers the last key of every new document.
    bool AutoNumber = false;
    // The number the last committed apply gave a new document (empty when
    // it numbered none); written by the apply.
    mutable std::string SeqNo;
    // The bytes of the packet each document came in when this session last
    // read it, or an upper bound of them after it saved it, by its head
    // table and key, with the head's FLAG then. Every save of a document
    // moves its head's FLAG (a change below the head carries it; confirm and
    // sign-off stamp it), and a save is taken only where the FLAG it read
    // still stands: a save of that FLAG bounds the document by these bytes
    // and its own growth, without reading all of it again (the measured
    // results, written apart, change a number and their rows' stamps only;
    // the bound leaves room for them). Written by the main provider's reads
    // and by committed applies.
    struct KnownSize {
        std::int64_t Flag = 0;
        std::uint64_t Bytes = 0;
    };
    mutable std::unordered_map<std::string, KnownSize> KnownSizes;
    // Files a document's size (a bounded number of them: a session paging
    // through the documents reads ever new ones).
    void RememberSize(std::string key, std::int64_t flag, std::uint64_t bytes) const;
};

// The name a document goes by in KnownSizes.
std::string KnownSizeKey(const std::string& table, const SqlParams& key);
// A FLAG as the save matches it (none counts as 0); none for a value that
// is not a number.
std::optional<std::int64_t> FlagNumber(const SqlValue& flag);

// One column of a level's packet.
struct ProviderColumn {
    std::string Name;
    // The SQL that reads it: "<alias>.<name>" for a stored column, a join
    // expression for a computed one.
    std::string Expr;
    SqlParams Params; // values bound by Expr's placeholders
    TFieldType Type = ftString;
    int Size = 0;
    // A column of the level's own table. Only these are ever written back;
    // the computed ones are read-only copies of look-ups.
    bool Stored = false;
    bool Key = false;
    // A text column whose SQL answers which of these texts a row has: n
    // for Choices[n - 1], 0 for an empty text. Texts that are the same on
    // many rows (the colour rules' strings) travel out of the database and
    // through the code-page conversion once, not once a row.
    std::vector<std::string> Choices;
};

struct ProviderLevel {
    const TableDef* Table = nullptr;
    std::string Alias;
    std::string Joins; // what follows "<table> <alias>" in the FROM clause
    // The part of Joins that the level's texts read, where that is less
    // (empty: all of it). Each join left out matches at most one row and
    // gives numbers only, so a measure of the rows' texts can do without it.
    std::string TextJoins;
    std::vector<ProviderColumn> Columns;
    // Figures the rows take from a group of rows of the level's own table
    // (the arrival totals: one row a group), worked out by a sub-query of
    // Joins over the whole table. A read of some rows (ReadStatement) works
    // them out for its rows' groups only: where Joins holds kGroupRowsMark,
    // it narrows the sub-query's rows (under GroupAlias) to those whose
    // GroupKey columns, leading columns of the level's key, are a read row's.
    std::string GroupAlias;
    std::vector<std::string> GroupKey;
    // This table's columns that hold the parent's key, and the parent's
    // columns they equal, position by position (empty for the top level).
    std::vector<std::string> ParentLink;
    std::vector<std::string> ParentKey;
    std::string NestedName; // the data-set column that carries Child's rows
    // The head's confirm code and sign-off status (empty for a level that
    // has none): a document they lock takes no change (DocumentState.h).
    std::string ConfirmColumn;
    std::string SignOffColumn;
    std::unique_ptr<ProviderLevel> Child;

    int ColumnIndex(std::string_view name) const; // -1 when absent; without regard to case
    // The packet's column list, the nested level's included.
    std::vector<TPacketColumn> PacketColumns() const;
    // "SELECT <columns>" and the values its placeholders bind.
    std::string SelectList() const;
    SqlParams SelectParams() const;
    // "<table> <alias> <joins>", and the same with TextJoins.
    std::string FromClause() const;
    std::string TextFromClause() const;
    // The primary key as "<alias>.K1, <alias>.K2, ...".
    std::string KeyOrder() const;
};

// The levels of the inspection document: the head QMSTA with the names,
// arrival-line copies and totals joined in, the items QMSTB in "qryBody"
// with the item name, the defects QMSTC in "qryFoot" with the reason text.
const ProviderLevel& InspectionLevels();
// The tables a client's condition on the head may name (the head and its
// joined look-ups, and the items in a body sub-query).
const ConditionScope& InspectionScope();
// A level that reads the stored columns of one table (no joins).
std::unique_ptr<ProviderLevel> PlainLevel(const TableDef& table);
// A stored column of a level's table as its packet column.
ProviderColumn StoredColumn(const TableDef& table, const std::string& alias, const ColumnDef& column);

// Text and values at the packet boundary. The database keeps UTF-8; a
// packet carries the client's code page.
AnsiString ToPacketText(std::string_view utf8, int codePage);
// Raises EConvertError for bytes the code page does not define.
std::string FromPacketText(const AnsiString& text, int codePage);
Variant ToPacketValue(const SqlValue& value, TFieldType type, int codePage);
SqlValue FromPacketValue(const Variant& value, ColumnKind kind, int codePage);

// Marks the place in a level's Joins where a read of some rows narrows its
// group sub-query (an SQL comment: the statement is whole without it).
inline constexpr const char* kGroupRowsMark = "/* group rows */";
// "SELECT ... FROM ... [WHERE where] ORDER BY order|key [LIMIT count OFFSET
// offset]" (count -1 reads every row), with all its parameters (the select
// list's, then where's and order's): the level's group figures are worked
// out for the groups of those rows only, so that a read of one document
// costs the same whatever else the table holds.
CompiledSql ReadStatement(const ProviderLevel& level, const CompiledSql& where, const CompiledSql& order,
    SqlDialect dialect, int count = -1, int offset = 0);

// The packet rows of a query on level (as ReadStatement built it), each
// with its nested rows read from the database.
std::vector<TPacketRow> BuildPacketRows(Storage& db, const ProviderLevel& level, const SqlResult& rows, int codePage);
// Whether a packet's rows carry their nested rows, or leave them out for
// the client to ask for row by row (AS_RowRequest with foDetails).
enum class TDetails { Included, OnDemand };
// The same rows as one encoded data packet, written record by record.
Variant BuildPacket(Storage& db, const ProviderLevel& level, const SqlResult& rows, int codePage,
    TDetails details = TDetails::Included);

} // namespace appserver
