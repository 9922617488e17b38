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
// change log with tags 2 to 4, so that saved data keeps its pending changes.
// In a data packet a 5 before a row's tag says that the provider left the
// row's nested rows out (they come on demand): no row lists follow. A record is a null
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

#include <memory>
#include <span>
#include <string>
#include <string_view>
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
// order; values of data-set columns themselves are Null. DetailsLeftOut:
// the provider left the nested rows out (Nested holds empty lists), for
// the client to ask for them (TClientDataSet::FetchDetails).
struct TPacketRow {
    TUpdateStatus Status = usUnmodified;
    bool DetailsLeftOut = false;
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

namespace detail {
struct TLayout;
struct TPacketSink;
// Gives back a block of the packet builder's records: to the system for a
// block it mapped (Mapped bytes), to the heap otherwise.
struct TBlockRelease {
    std::size_t Mapped = 0;
    void operator()(std::uint8_t* p) const;
};
}

// Whether the large record blocks of packet builders stay with the process
// for its next packets: off by default, so that each is given back to the
// system as soon as Finish has copied it and a client's peak stays low; on
// in a server, which builds packets of that size request after request and
// would otherwise fault every page of them in anew each time.
void KeepPacketBlocks(bool keep);

// Writes a data packet straight from plain values, one record at a time and
// with no Variant or TPacketRow per value: what a provider that reads many
// rows from a database uses. Each level holds the rows of one data-set
// column; a nested row names its master row of the level above, and Finish
// writes every master's rows under it in the order they were added. The
// packet is the one EncodePacket writes for the same rows. Finish is the
// builder's last call: it lets each block of records go once it has copied
// them, so that a large packet and its records are not held twice over.
//
//   TPacketBuilder b(columns);
//   TPacketBuilder::TLevel& head = b.Top();
//   head.BeginRow(); head.SetText(0, "A1"); head.SetFloat(1, 2.5); head.EndRow();
//   Variant packet = b.Finish();
class TPacketBuilder {
public:
    class TLevel {
    public:
        explicit TLevel(std::shared_ptr<const detail::TLayout> layout);
        ~TLevel();
        // Starts the next row, under row master of the level above (the top
        // level has none); every column starts blank.
        void BeginRow(int master = -1);
        // A value of the row, converted to the column's type as a Variant
        // of it would be.
        void SetInt(int col, std::int64_t v);
        void SetFloat(int col, double v);
        // The bytes of a text or binary column, or a text for another type.
        void SetText(int col, std::string_view bytes);
        // The same for bytes that stay where they are until EndRow, which
        // then copies them straight into the row's record.
        void SetTextInPlace(int col, std::string_view bytes);
        void EndRow();
        int RowCount() const { return static_cast<int>(m_masters.size()); }
        // The rows of the i-th data-set column (in column order).
        TLevel& Nested(int i = 0) { return *m_nested.at(static_cast<std::size_t>(i)); }
        int NestedCount() const { return static_cast<int>(m_nested.size()); }
        // The rows of this level go without their nested rows, each marked
        // as leaving them out: a provider whose details come on demand
        // (FetchDetails) adds none below them.
        void LeaveOutNested() { m_leaveOutNested = true; }

    private:
        friend class TPacketBuilder;
        void PutText(int col, std::string_view bytes, bool inPlace);
        // Copies bytes as the column's text of the row.
        void KeepText(int col, std::string_view bytes);
        void GroupByMaster(int masterCount);
        // Writes rows (and theirs below them), releasing each block whose
        // records are all written.
        void Write(detail::TPacketSink& sink, std::span<const int> rows);

        std::shared_ptr<const detail::TLayout> m_layout;
        std::vector<std::unique_ptr<TLevel>> m_nested;
        bool m_leaveOutNested = false;
        // The records, one after another in blocks that never move once
        // made (a growing buffer would copy, and touch fresh memory for, all
        // it held at every growth): each block twice the last, up to a cap.
        struct TBlock {
            std::unique_ptr<std::uint8_t[], detail::TBlockRelease> Bytes;
            std::size_t Used = 0, Size = 0;
            std::size_t Unwritten = 0; // its records Finish has yet to write
        };
        std::vector<TBlock> m_blocks;
        std::vector<const std::uint8_t*> m_recs; // where each record starts
        std::vector<std::uint32_t> m_sizes;      // its size
        std::vector<std::uint32_t> m_blockOf;    // and the block that holds it
        std::size_t m_recordBytes = 0;           // the records' bytes together
        std::vector<int> m_masters;
        // The row being built: its fixed area and each text column's bytes.
        std::vector<std::uint8_t> m_fixed;
        std::vector<std::string> m_var;        // a text column's bytes when SetText copied them
        std::vector<std::string_view> m_bytes; // and where each text column's bytes are
        std::vector<std::uint8_t> m_blank;     // the fixed area of a row with every column null
        std::vector<std::size_t> m_varColumns; // the columns whose bytes follow the fixed area
        // Made by Finish: the rows under each master row of the level above.
        std::vector<std::uint32_t> m_first;
        std::vector<int> m_under;
    };

    explicit TPacketBuilder(const std::vector<TPacketColumn>& columns);
    ~TPacketBuilder();
    TLevel& Top() { return *m_top; }
    Variant Finish();

private:
    std::unique_ptr<TLevel> m_top;
    bool m_finished = false;
};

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
