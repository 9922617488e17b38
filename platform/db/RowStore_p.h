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

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

// TReadSlot (how a field's read takes a column from a record) is in DB.h,
// where that read is inline.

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
    // The slots a decoded record is checked at (texts and Booleans), in
    // column order: kept apart from the columns so that checking a record
    // reads them from one place.
    struct TCheckedSlot {
        std::uint32_t Offset;
        enum : std::uint8_t { Bool, Text, Wide } What;
    };
    std::vector<TCheckedSlot> CheckedSlots;
    // How a read of one value takes each column from a record, in column
    // order (see TReadSlot).
    std::vector<TReadSlot> ReadSlots;
    // Column indexes by their names upper-cased (ASCII, as SameText folds
    // them); the first of two same names wins.
    std::unordered_map<std::string, int> ByName;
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

// Shared ownership of the bytes records point into, in one pointer (a
// row holds two records, so their size counts): a decoded packet's copy,
// or the bytes of one record a change made.
class TRecOwner {
public:
    TRecOwner() = default;
    // A block of size bytes (zeroed unless the caller fills it at once),
    // owned by the one owner made.
    static TRecOwner Allocate(std::size_t size, bool zeroed = true);
    // The bytes given, owned by the one owner made (a decoded packet's
    // bytes taken over rather than copied).
    static TRecOwner Adopt(std::vector<std::uint8_t>&& bytes);
    TRecOwner(const TRecOwner& o) noexcept : m_block(o.m_block)
    {
        if (m_block)
            m_block->Refs.fetch_add(1, std::memory_order_relaxed);
    }
    TRecOwner(TRecOwner&& o) noexcept : m_block(o.m_block) { o.m_block = nullptr; }
    TRecOwner& operator=(TRecOwner o) noexcept
    {
        std::swap(m_block, o.m_block);
        return *this;
    }
    ~TRecOwner() { Release(); }
    std::uint8_t* Bytes() const { return m_block ? m_block->Data : nullptr; }
    explicit operator bool() const { return m_block != nullptr; }

private:
    // Allocated, the bytes follow the block; adopted, the block is a
    // TAdopted, whose vector holds them.
    struct alignas(16) Block {
        std::atomic<std::size_t> Refs{1};
        std::uint8_t* Data = nullptr;
        bool Adopted = false;
    };
    struct TAdopted;
    void Release() noexcept;
    Block* m_block = nullptr;
};

// One stored record: shared bytes, never written after they are made.
struct TRecData {
    TRecOwner Owner;
    const std::uint8_t* Data = nullptr;
    std::uint32_t Size = 0;
    bool Assigned() const { return Data != nullptr; }
};

// Reading and writing records. The readers are inline: scans, filters and
// sorts call them once per row and column.
inline bool IsNullAt(const TLayout&, const std::uint8_t* rec, int col) { return (rec[col >> 3] >> (col & 7)) & 1; }

// LoadAt, the read of a fixed slot, is in DB.h.
inline std::string_view ReadBytes(const TLayout& l, const std::uint8_t* rec, int col)
{
    const TColumn& c = l.Columns[static_cast<std::size_t>(col)];
    std::uint32_t end = LoadAt<std::uint32_t>(rec + c.Offset);
    std::uint32_t start =
        c.PrevVar < 0 ? l.FixedSize : LoadAt<std::uint32_t>(rec + l.Columns[static_cast<std::size_t>(c.PrevVar)].Offset);
    return std::string_view(reinterpret_cast<const char*>(rec + start), end - start);
}

// The units of a wide text's bytes, which may lie at an odd offset.
inline std::u16string WideFromBytes(std::string_view bytes)
{
    std::u16string w(bytes.size() / 2, u'\0');
    std::memcpy(w.data(), bytes.data(), w.size() * 2);
    return w;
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

Variant ReadValue(const TLayout& l, const std::uint8_t* rec, int col);
inline Variant ReadValue(const TLayout& l, const TRecData& rec, int col) { return ReadValue(l, rec.Data, col); }
// Writes a value (not blank) into a fixed slot of a column.
void WriteSlot(const TColumn& c, std::uint8_t* slot, const Variant& v);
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
// True when the two records hold the same values.
bool SameRecord(const TRecData& a, const TRecData& b);

// One column of every row, taken out of the records the first time a search
// or a filter reads it. Going down a column of records pulls nearly every
// record through memory (null bitmap, slots and text bytes lie apart); here
// the column is a few contiguous bytes per row. Indexed by row id.
struct TCachedText {
    const char* Data = nullptr; // null for a blank value; a non-blank one points into its record
    std::uint32_t Size = 0;
    char Head[4] = {};          // the first bytes, zero padded: most unequal texts differ here
    bool Null() const { return Data == nullptr; }
    std::string_view View() const { return {Data, Size}; }
};

struct TColumnValues {
    std::vector<std::uint8_t> Null;  // whole numbers and floats: 1 for a blank value
    std::vector<std::int64_t> I;     // whole-number, Boolean and currency (raw) columns
    std::vector<double> D;           // float and date columns
    std::vector<TCachedText> S;      // text and binary columns
};

// The column cache of a store. It belongs to one Version of the rows: any
// change to them (post, delete, insert, cancelled updates, a merge, more rows
// fetched) bumps the version and the next reader rebuilds what it asks for.
// A rebuild reuses the vectors of the earlier version, so that searching
// after each change does not allocate the columns again.
struct TColumnCache {
    std::uint64_t Version = 0;
    bool Valid = false;     // made for Version at all
    bool LiveReady = false;
    std::vector<std::uint8_t> Live;                      // per row id: 1 while the row is not gone
    std::vector<std::unique_ptr<TColumnValues>> Columns; // by column; null until first read
    std::vector<std::uint8_t> Ready;                     // by column: filled for this version
    // A search read the records themselves at this version of the rows (its
    // columns were not cached): the first search after a change costs one
    // pass that stops at the match; a second one over the same rows builds
    // the columns, which repeated searches then read.
    bool SearchedRecords = false;
    std::uint64_t SearchedRecordsAt = 0;
};

// A search value compiled against a cached column, so that a search tests
// each row by a few loads from that column. Columns that are not cached
// (internal-calculated fields) are searched by the data set itself.
struct TCachedKey {
    // Blank: the key is blank (a blank value matches); Any: a column that
    // holds no value (every row matches, as on records).
    enum TMode : std::uint8_t { Blank, ExactText, Text, Int, IntAsFloat, Float, Any } Mode = Blank;
    const TColumnValues* Values = nullptr;
    TFieldType Type = ftUnknown;
    TKeyValue Key;
    bool CaseInsensitive = false;
    bool Partial = false;
    char Head[4] = {};

    TCachedKey(const TLayout& l, int col, const TColumnValues& values, const Variant& value, bool caseInsensitive,
               bool partial);
    // Answers the same as CompareWithKey(...) == 0 on the row's record.
    bool Matches(int id) const
    {
        std::size_t i = static_cast<std::size_t>(id);
        switch (Mode) {
        case ExactText: {
            const TCachedText& t = Values->S[i];
            return t.Size == Key.S.size() && !t.Null() && std::memcmp(t.Head, Head, sizeof Head) == 0 &&
                   (t.Size <= sizeof Head ||
                    std::memcmp(t.Data + sizeof Head, Key.S.data() + sizeof Head, t.Size - sizeof Head) == 0);
        }
        case Int: return Values->I[i] == Key.I && !Values->Null[i];
        default: return MatchesSlow(i);
        }
    }

private:
    bool MatchesSlow(std::size_t i) const;
};

struct TRowStore;

// The values of a row's internal-calculated fields, by their storage index,
// or none; a copy of the row copies them. One pointer wide: every row has one.
class TExtraValues {
public:
    TExtraValues() = default;
    explicit TExtraValues(std::vector<Variant> values) : m_values(std::make_unique<std::vector<Variant>>(std::move(values))) {}
    TExtraValues(const TExtraValues& o) : m_values(o.m_values ? std::make_unique<std::vector<Variant>>(*o.m_values) : nullptr) {}
    TExtraValues(TExtraValues&&) noexcept = default;
    TExtraValues& operator=(const TExtraValues& o)
    {
        if (this != &o)
            m_values = o.m_values ? std::make_unique<std::vector<Variant>>(*o.m_values) : nullptr;
        return *this;
    }
    TExtraValues& operator=(TExtraValues&&) noexcept = default;
    explicit operator bool() const { return m_values != nullptr; }
    std::vector<Variant>& operator*() const { return *m_values; }
    std::vector<Variant>* operator->() const { return m_values.get(); }

private:
    std::unique_ptr<std::vector<Variant>> m_values;
};

// A row and its change-log entry. Orig holds the values before the first
// change since the log was last merged (modified and deleted rows).
// A row's original values, once a change of it entered the log (most rows
// never change: they have none). A copy of the row copies them. One pointer
// wide: every row has one.
class TOrigRecord {
public:
    TOrigRecord() = default;
    TOrigRecord(const TOrigRecord& o) : m_rec(o.m_rec ? std::make_unique<TRecData>(*o.m_rec) : nullptr) {}
    TOrigRecord(TOrigRecord&&) noexcept = default;
    TOrigRecord& operator=(const TOrigRecord& o)
    {
        if (this != &o)
            m_rec = o.m_rec ? std::make_unique<TRecData>(*o.m_rec) : nullptr;
        return *this;
    }
    TOrigRecord& operator=(TOrigRecord&&) noexcept = default;
    TOrigRecord& operator=(TRecData rec)
    {
        if (m_rec)
            *m_rec = std::move(rec);
        else
            m_rec = std::make_unique<TRecData>(std::move(rec));
        return *this;
    }
    bool Assigned() const { return m_rec && m_rec->Assigned(); }
    // The record; an unassigned one when there is none.
    const TRecData& Get() const
    {
        static const TRecData none;
        return m_rec ? *m_rec : none;
    }
    void Reset() { m_rec.reset(); }

private:
    std::unique_ptr<TRecData> m_rec;
};

// The stores of a row's nested rows, one per nested column (none for rows
// without nested columns). A copy of the row shares them, as a vector of
// them would. One pointer wide: every row has one.
class TNestedStores {
public:
    using TStores = std::vector<std::shared_ptr<TRowStore>>;
    TNestedStores() = default;
    TNestedStores(const TStores& stores) : m_stores(stores.empty() ? nullptr : std::make_unique<TStores>(stores)) {}
    TNestedStores(const TNestedStores& o) : m_stores(o.m_stores ? std::make_unique<TStores>(*o.m_stores) : nullptr) {}
    TNestedStores(TNestedStores&&) noexcept = default;
    TNestedStores& operator=(const TNestedStores& o)
    {
        if (this != &o)
            m_stores = o.m_stores ? std::make_unique<TStores>(*o.m_stores) : nullptr;
        return *this;
    }
    TNestedStores& operator=(TNestedStores&&) noexcept = default;
    // A copy of the stores, as the edit buffer keeps them.
    operator TStores() const { return m_stores ? *m_stores : TStores(); }
    std::size_t size() const { return m_stores ? m_stores->size() : 0; }
    std::shared_ptr<TRowStore>& operator[](std::size_t i) const { return (*m_stores)[i]; }
    std::shared_ptr<TRowStore>* begin() const { return m_stores ? m_stores->data() : nullptr; }
    std::shared_ptr<TRowStore>* end() const { return m_stores ? m_stores->data() + m_stores->size() : nullptr; }
    void push_back(std::shared_ptr<TRowStore> store)
    {
        if (!m_stores)
            m_stores = std::make_unique<TStores>();
        m_stores->push_back(std::move(store));
    }

private:
    std::unique_ptr<TStores> m_stores;
};

// Kept small: a data set holds one per row.
struct TRow {
    TRecData Cur;
    TOrigRecord Orig;
    TNestedStores Nested;
    // Values of internal-calculated fields, by their storage index.
    TExtraValues Extra;
    std::uint32_t Seq = 0;    // when the row first entered the change log
    TUpdateStatus Status : 8 = usUnmodified;
    bool Gone = false;        // deleted (or inserted then deleted): out of every view
};
static_assert(sizeof(void*) != 8 || sizeof(TRow) <= 56, "a row stays small");

// What a store held when the row it belongs to went into edit, so that a
// cancel of that edit gives it back: each row changed since as it was (its
// nested rows copied apart), the rows' count and order. A change that
// reaches every row at once takes a whole copy instead.
struct TUndoJournal {
    std::size_t RowCount = 0;
    std::vector<int> Order;
    std::uint32_t NextSeq = 1;
    std::map<int, std::int64_t> AutoIncTop;
    std::map<int, TRow> Saved;
    std::shared_ptr<TRowStore> Whole;
};

// A row with a pending change of its own or, while it is not gone, below it.
bool HasChanges(const TRow& row);


// The rows every cursor over the same data (clones included) shares.
struct TRowStore {
    std::shared_ptr<const TLayout> Layout;
    std::vector<TRow> Rows;        // by row id; ids never move
    std::vector<int> Order;        // ids of the rows not gone, in their default order
    std::uint64_t Version = 0;     // bumped by every change a view depends on
    // The one row the latest change touched, and the version it made (a
    // view one version behind takes that row alone in again).
    int TouchedRow = -1;
    std::uint64_t TouchedAt = 0;
    std::uint32_t NextSeq = 1;
    std::vector<TRecOwner> Arenas;
    // Filled as searches and filters read columns; never copied with the rows.
    TColumnCache Cache;
    // The highest number of each auto-increment column (by column index),
    // once a new row needed one.
    std::map<int, std::int64_t> AutoIncTop;
    // The rows below a master row whose provider left them out of the
    // packet it came in: none are here until the master's FetchDetails
    // brings them (TakeFetched).
    bool LeftOut = false;

    // Names these rows in bookmarks; a copy that stands in for them (the
    // rows a cancel brings back) keeps it.
    std::uint64_t Id = NewId();

    explicit TRowStore(std::shared_ptr<const TLayout> layout) : Layout(std::move(layout)) {}
    static std::uint64_t NewId();
    // Every row not gone with its current record, when a caller has them at
    // hand (an unfiltered view): the cache fills from them without a pass
    // over the row table.
    struct TLiveRows {
        std::span<const int> Ids;
        std::span<const std::uint8_t* const> Recs;
    };
    // Brings the cache to the current version of the rows with the given
    // stored columns and the live flags filled, in one pass over the rows.
    void CacheColumns(std::span<const int> cols, const TLiveRows* live = nullptr);
    // True when every given stored column is cached for the current version.
    bool ColumnsCached(std::span<const int> cols) const;
    // One stored column of every row, for the current version of the rows.
    const TColumnValues& CachedColumn(int col);
    // Per row id: 1 while the row is not gone, for the current version.
    const std::vector<std::uint8_t>& LiveRows();
    // A row with nested stores made for each nested column.
    TRow NewRow() const;
    // Rows with pending changes, nested ones counted too.
    int ChangeCount() const;
    // Stops at the first change it finds.
    bool HasChanges() const;
    // Drops the log: current values become the original ones.
    void MergeChangeLog();
    // Undoes every change of the log.
    void CancelUpdates();
    // A deep copy.
    std::shared_ptr<TRowStore> Clone() const;
    // The rows left out, as the provider sent them later: taken over in
    // place, so that every cursor and bookmark on these rows keeps them.
    void TakeFetched(TRowStore&& fetched);
    // The journal of the edit of the row these rows belong to: begun when
    // it goes into edit, ended by its post, rolled back by its cancel. A
    // change to rows in place saves them first (SaveForUndo for one row,
    // SaveAllForUndo for all), so that an edit of a document's head costs
    // what it changes, not a copy of every row below it.
    std::unique_ptr<TUndoJournal> Undo;
    void BeginUndo();
    void EndUndo() { Undo.reset(); }
    void SaveForUndo(int id);
    void SaveAllForUndo();
    // Back to what the rows were at BeginUndo (in place: bookmarks and
    // cursors keep the store); ends the journal.
    void RollBack();
    // A deep copy of the rows as they were at BeginUndo (as they are,
    // without a journal).
    std::shared_ptr<TRowStore> AsBegun() const;
    void Touch()
    {
        ++Version;
        NewCursorEpoch();
    }
    // The same for a change to one row alone (a post, an insert, a delete):
    // the column cache takes the row's new values rather than being built
    // again by its next reader.
    void TouchRow(int id);
    // Takes a row out of every view; logged as deleted unless it was
    // inserted since the last merge (then there is nothing to tell).
    void DeleteRow(TRow& row, bool logChanges);
    void LogChange(TRow& row) { if (row.Seq == 0) row.Seq = NextSeq++; }

    // While ChangesKnown, Marked holds every row that may have a change of
    // its own or below it (more is harmless: a row a post, a delete or a
    // packet took in, a master row whose rows below were changed), so that
    // the save and the merge of a large document visit those rows alone.
    // Unknown (rows rolled back, cancelled or appended), every row is
    // walked; the next merge makes them known again.
    std::vector<int> Marked;
    bool ChangesKnown = false;
    void Mark(int id)
    {
        if (ChangesKnown && id >= 0 && (Marked.empty() || Marked.back() != id))
            MarkRow(id);
    }
    // The marked rows, each once, in id order (while ChangesKnown).
    const std::vector<int>& MarkedRows();
    void ForgetChanges()
    {
        Marked.clear();
        ChangesKnown = false;
    }

private:
    void MarkRow(int id);
};

} // namespace detail
