#pragma once
// Data packets: how rows travel between a provider on the application
// server and a client data set, carried in a Variant byte array.
//
// The encoding is ours, little-endian and versioned:
//
//   "KWDP" u8 version (1) u8 kind (1 data, 2 delta, 3 errors)
//   columns: u16 count, then per column
//            u16 name length, name bytes, u8 field type, i32 size,
//            i32 precision, u16 flags, and for a data-set column its own
//            column list (nesting at most 16 deep)
//   rows:    u32 count, then per row a u8 tag, its record(s) (u32 length
//            and the record bytes), then for each data-set column a row
//            list of the nested rows
//
// Row tags: 0 a data row; in a delta 1 an unchanged row that carries
// nested changes (old values), 2 modified (old values, then new values),
// 3 inserted (new values), 4 deleted (old values). A data packet holds its
// change log with tags 2 to 4, so that saved data keeps its pending changes. A record is a null
// bitmap, fixed slots for numbers, dates and Booleans, and for texts and
// bytes 4-byte end offsets followed by the bytes (RowStore_p.h has the
// layout). Rows of a delta are numbered from 0 in the order they appear,
// a row before its nested rows; error packets name rows by that number.
//
// Decoding checks every length, offset and type and raises
// EDatabaseError ("Invalid data packet") for anything malformed or cut
// short; it never reads past the bytes it was given.
//
//   TDataPacket p = DecodePacket(cds->Data());
//   for (const TPacketRow& row : p.Rows) ... row.Values[0] ...

#include "platform/db/DB.h"

#include <vector>

enum TPacketKind : std::uint8_t { pkData = 1, pkDelta = 2, pkErrors = 3 };

inline constexpr std::uint8_t PacketVersion = 1;

// One column's metadata.
struct TPacketColumn {
    AnsiString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    bool ReadOnly = false;
    bool Hidden = false;
    bool FixedChar = false;
    TProviderFlags ProviderFlags{pfInUpdate, pfInWhere};
    std::vector<TPacketColumn> Children; // for ftDataSet
};

// One row. In a data packet Status is usUnmodified and Values holds the
// row. In a delta: usModified has OldValues and Values, usInserted Values,
// usDeleted OldValues, and usUnmodified (a row carrying nested changes)
// OldValues. Nested holds one row list per data-set column, in column
// order; values of data-set columns themselves are Null.
struct TPacketRow {
    TUpdateStatus Status = usUnmodified;
    std::vector<Variant> Values;
    std::vector<Variant> OldValues;
    std::vector<std::vector<TPacketRow>> Nested;
};

struct TDataPacket {
    TPacketKind Kind = pkData;
    std::vector<TPacketColumn> Columns;
    std::vector<TPacketRow> Rows;
};

Variant EncodePacket(const TDataPacket& packet);
TDataPacket DecodePacket(const Variant& packet);

// Column lists to and from field definitions.
std::vector<TPacketColumn> ColumnsFromDefs(const TFieldDefs* defs);
void ColumnsToDefs(const std::vector<TPacketColumn>& columns, TFieldDefs* defs);

// One row the provider refused, named by its number in the delta.
struct TPacketError {
    int Row = 0;
    int ErrorCode = 0;
    int PreviousError = 0;
    AnsiString Message;
    AnsiString Context;
    // The row as the database holds it now, one value per column; empty
    // when the provider does not know it (a deleted row).
    std::vector<Variant> CurValues;
};

// The provider's answer to an apply: the refused rows, and whether the rest
// was committed (false when the errors exceeded MaxErrors and everything
// was rolled back).
struct TApplyResult {
    bool Committed = true;
    std::vector<TPacketError> Errors;
};

Variant EncodeApplyResult(const TApplyResult& result);
TApplyResult DecodeApplyResult(const Variant& packet);
