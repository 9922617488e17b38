#pragma once
// The rows of a client data set in memory, and the record layout they are
// stored in. Private to platform/db.
//
// A record is one contiguous run of bytes, the same bytes the data packet
// carries for a row, so decoding a packet copies it once and points each
// row into the copy:
//
//   [null bitmap: one bit per column][fixed slots][variable data]
//
// Numbers, dates and Booleans sit at fixed offsets; each text or binary
// column has a 4-byte slot holding the offset where its bytes end (they
// start where the previous variable column's bytes end). Nested data-set
// columns take no slot: their rows are a store of their own per row.
// Records are immutable: a change writes a new record.

#include "platform/db/DB.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace detail {

enum class TSlotKind : std::uint8_t { None, I16, U16, I32, I64, Bool, F64, Cur, Var };

// Column flags, as the packet carries them.
enum : std::uint16_t {
    cfRequired = 1,
    cfReadOnly = 2,
    cfHidden = 4,
    cfInUpdate = 8,
    cfInWhere = 16,
    cfInKey = 32,
    cfFixedChar = 64,
    cfProviderHidden = 128,
};

struct TLayout;

struct TColumn {
    AnsiString Name;
    TFieldType Type = ftUnknown;
    int Size = 0;
    int Precision = 0;
    std::uint16_t Flags = 0;
    TSlotKind Kind = TSlotKind::None;
    std::uint32_t Offset = 0;  // of the fixed slot
    int PrevVar = -1;          // column whose end is this one's start; -1: the fixed area's end
    int NestedIndex = -1;      // for ftDataSet: index among the nested columns
    std::shared_ptr<const TLayout> Nested;
};

struct TLayout {
    std::vector<TColumn> Columns;
    std::vector<int> NestedColumns; // column indexes of the data-set columns
    std::uint32_t NullBytes = 0;
    std::uint32_t FixedSize = 0;    // null bitmap plus slots
    int LastVar = -1;

    static TSlotKind KindOf(TFieldType type);
    // Computes kinds and offsets once the columns are filled.
    void Finish();
    static std::shared_ptr<TLayout> FromDefs(const TFieldDefs* defs);
    void ToDefs(TFieldDefs* defs) const;
    int IndexOf(const AnsiString& name) const;
};

// One stored record: shared bytes, never written after they are made.
struct TRecData {
    std::shared_ptr<const void> Owner;
    const std::uint8_t* Data = nullptr;
    std::uint32_t Size = 0;
    bool Assigned() const { return Data != nullptr; }
};

// Reading and writing records. The readers are inline: scans, filters and
// sorts call them once per row and column.
inline bool IsNullAt(const TLayout&, const std::uint8_t* rec, int col) { return (rec[col >> 3] >> (col & 7)) & 1; }

template<typename T>
inline T LoadAt(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

inline std::string_view ReadBytes(const TLayout& l, const std::uint8_t* rec, int col)
{
    const TColumn& c = l.Columns[static_cast<std::size_t>(col)];
    std::uint32_t end = LoadAt<std::uint32_t>(rec + c.Offset);
    std::uint32_t start =
        c.PrevVar < 0 ? l.FixedSize : LoadAt<std::uint32_t>(rec + l.Columns[static_cast<std::size_t>(c.PrevVar)].Offset);
    return std::string_view(reinterpret_cast<const char*>(rec + start), end - start);
}

inline std::int64_t ReadInt(const TLayout& l, const std::uint8_t* rec, int col)
{
    const TColumn& c = l.Columns[static_cast<std::size_t>(col)];
    const std::uint8_t* p = rec + c.Offset;
    switch (c.Kind) {
    case TSlotKind::I16: return LoadAt<std::int16_t>(p);
    case TSlotKind::U16: return LoadAt<std::uint16_t>(p);
    case TSlotKind::I32: return LoadAt<std::int32_t>(p);
    case TSlotKind::I64:
    case TSlotKind::Cur: return LoadAt<std::int64_t>(p);
    case TSlotKind::Bool: return *p ? 1 : 0;
    case TSlotKind::F64: return static_cast<std::int64_t>(LoadAt<double>(p));
    default: return 0;
    }
}

inline double ReadFloat(const TLayout& l, const std::uint8_t* rec, int col)
{
    const TColumn& c = l.Columns[static_cast<std::size_t>(col)];
    if (c.Kind == TSlotKind::F64)
        return LoadAt<double>(rec + c.Offset);
    if (c.Kind == TSlotKind::Cur)
        return static_cast<double>(LoadAt<std::int64_t>(rec + c.Offset)) / Currency::Scale;
    return static_cast<double>(ReadInt(l, rec, col));
}

Variant ReadValue(const TLayout& l, const TRecData& rec, int col);
// Builds a record from one value per column (nested columns ignored).
TRecData MakeRecord(const TLayout& l, std::span<const Variant> values);
// Checks that a record's offsets lie inside it and follow each other.
bool ValidRecord(const TLayout& l, const std::uint8_t* rec, std::uint32_t size);
// -1, 0, 1; blanks first.
int CompareColumn(const TLayout& l, const std::uint8_t* a, const std::uint8_t* b, int col, bool caseInsensitive);
// A search value converted once to a column's kind, so that scanning many
// records makes no Variants.
struct TKeyValue {
    bool Null = true;
    bool IsFloat = false; // a fractional key for a whole-number column
    std::int64_t I = 0;
    double D = 0;
    std::string S;
    std::u16string W;
};
TKeyValue MakeKey(const TLayout& l, int col, const Variant& value);
// Compares a stored value with a key the way searches do (partial: the key
// is a prefix of the text).
int CompareWithKey(const TLayout& l, const std::uint8_t* rec, int col, const TKeyValue& key, bool caseInsensitive,
                   bool partial);
// The same as CompareWithKey(...) == 0, quicker for exact texts.
inline bool EqualsKey(const TLayout& l, const std::uint8_t* rec, int col, const TKeyValue& key, bool caseInsensitive,
                      bool partial)
{
    const TColumn& c = l.Columns[static_cast<std::size_t>(col)];
    if (!caseInsensitive && !partial && c.Kind == TSlotKind::Var && c.Type != ftWideString) {
        if (IsNullAt(l, rec, col) || key.Null)
            return IsNullAt(l, rec, col) == key.Null;
        std::string_view v = ReadBytes(l, rec, col);
        return v.size() == key.S.size() && std::memcmp(v.data(), key.S.data(), v.size()) == 0;
    }
    return CompareWithKey(l, rec, col, key, caseInsensitive, partial) == 0;
}
// True when the two records hold the same values.
bool SameRecord(const TRecData& a, const TRecData& b);

struct TRowStore;

// A row and its change-log entry. Orig holds the values before the first
// change since the log was last merged (modified and deleted rows).
struct TRow {
    TRecData Cur;
    TRecData Orig;
    TUpdateStatus Status = usUnmodified;
    bool Gone = false;        // deleted (or inserted then deleted): out of every view
    std::uint32_t Seq = 0;    // when the row first entered the change log
    std::vector<std::shared_ptr<TRowStore>> Nested;
    // Values of internal-calculated fields, by their storage index.
    std::shared_ptr<std::vector<Variant>> Extra;
};

// The rows every cursor over the same data (clones included) shares.
struct TRowStore {
    std::shared_ptr<const TLayout> Layout;
    std::vector<TRow> Rows;        // by row id; ids never move
    std::vector<int> Order;        // ids of the rows not gone, in their default order
    std::uint64_t Version = 0;     // bumped by every change a view depends on
    std::uint32_t NextSeq = 1;
    std::vector<std::shared_ptr<const void>> Arenas;

    explicit TRowStore(std::shared_ptr<const TLayout> layout) : Layout(std::move(layout)) {}
    // A row with nested stores made for each nested column.
    TRow NewRow() const;
    // Rows with pending changes, nested ones counted too.
    int ChangeCount() const;
    bool HasChanges() const { return ChangeCount() > 0; }
    // Drops the log: current values become the original ones.
    void MergeChangeLog();
    // Undoes every change of the log.
    void CancelUpdates();
    // A deep copy (for rolling back a master row's nested changes).
    std::shared_ptr<TRowStore> Clone() const;
    void Touch() { ++Version; }
    // Takes a row out of every view; logged as deleted unless it was
    // inserted since the last merge (then there is nothing to tell).
    void DeleteRow(TRow& row, bool logChanges);
    void LogChange(TRow& row) { if (row.Seq == 0) row.Seq = NextSeq++; }
};

} // namespace detail
