#include "platform/db/Packet.h"

#include "platform/db/Packet_p.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <numeric>

namespace detail {

// What the packet builder writes into (the codec's writer).
struct TPacketSink {};

namespace {

constexpr char Magic[4] = {'K', 'W', 'D', 'P'};
constexpr int MaxDepth = 16;

enum : std::uint8_t { tagData = 0, tagCarrier = 1, tagModified = 2, tagInserted = 3, tagDeleted = 4 };
// Before a row's tag in a data packet: the provider left the row's nested
// rows out (they come when asked for), so no row lists follow its record.
constexpr std::uint8_t tagLeftOut = 5;

[[noreturn]] void Malformed() { throw EDatabaseError("Invalid data packet"); }

class TReader {
public:
    TReader(const std::uint8_t* p, std::size_t n) : m_begin(p), m_p(p), m_end(p + n) {}
    std::size_t Left() const { return static_cast<std::size_t>(m_end - m_p); }
    bool AtEnd() const { return m_p == m_end; }
    const std::uint8_t* Take(std::size_t n)
    {
        if (n > Left())
            Malformed();
        const std::uint8_t* p = m_p;
        m_p += n;
        return p;
    }
    template<typename T>
    T Get()
    {
        T v;
        std::memcpy(&v, Take(sizeof(T)), sizeof(T));
        return v;
    }
    AnsiString Text16()
    {
        std::uint16_t n = Get<std::uint16_t>();
        return AnsiString(reinterpret_cast<const char*>(Take(n)), n);
    }
    AnsiString Text32()
    {
        std::uint32_t n = Get<std::uint32_t>();
        return AnsiString(reinterpret_cast<const char*>(Take(n)), n);
    }
    std::size_t Offset() const { return static_cast<std::size_t>(m_p - m_begin); }
    const std::uint8_t* Peek() const { return m_p; }

private:
    const std::uint8_t* m_begin;
    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
};

class TWriter : public TPacketSink {
public:
    std::vector<std::uint8_t> Out;
    template<typename T>
    void Put(T v)
    {
        std::size_t at = Out.size();
        Out.resize(at + sizeof(T));
        std::memcpy(Out.data() + at, &v, sizeof(T));
    }
    void Bytes(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        Out.insert(Out.end(), b, b + n);
    }
    void Text16(const AnsiString& s)
    {
        if (s.Length() > 0xFFFF)
            DatabaseError("Name too long for a data packet");
        Put<std::uint16_t>(static_cast<std::uint16_t>(s.Length()));
        Bytes(s.data(), static_cast<std::size_t>(s.Length()));
    }
    void Text32(const AnsiString& s)
    {
        Put<std::uint32_t>(static_cast<std::uint32_t>(s.Length()));
        Bytes(s.data(), static_cast<std::size_t>(s.Length()));
    }
    void Record(const TRecData& r)
    {
        Put<std::uint32_t>(r.Size);
        Bytes(r.Data, r.Size);
    }
    void Header(TPacketKind kind)
    {
        Bytes(Magic, 4);
        Put<std::uint8_t>(PacketVersion);
        Put<std::uint8_t>(kind);
    }
};

// ---------------------------------------------------------------------------
// Reading

std::shared_ptr<TLayout> ReadColumns(TReader& r, int depth)
{
    if (depth > MaxDepth)
        Malformed();
    auto layout = std::make_shared<TLayout>();
    std::uint16_t count = r.Get<std::uint16_t>();
    for (int i = 0; i < count; ++i) {
        TColumn c;
        c.Name = r.Text16();
        std::uint8_t type = r.Get<std::uint8_t>();
        if (type > ftGuid)
            Malformed();
        c.Type = static_cast<TFieldType>(type);
        c.Size = r.Get<std::int32_t>();
        c.Precision = r.Get<std::int32_t>();
        c.Flags = r.Get<std::uint16_t>();
        if (c.Size < 0 || c.Precision < 0)
            Malformed();
        if (c.Type == ftDataSet)
            c.Nested = ReadColumns(r, depth + 1);
        else if (TLayout::KindOf(c.Type) == TSlotKind::None)
            Malformed();
        layout->Columns.push_back(std::move(c));
    }
    layout->Finish();
    return layout;
}

TRecData ReadRecord(TReader& r, const TLayout& l, const TRecOwner& arena)
{
    std::uint32_t n = r.Get<std::uint32_t>();
    const std::uint8_t* p = r.Take(n);
    if (!ValidRecord(l, p, n))
        Malformed();
    TRecData rec;
    rec.Owner = arena;
    rec.Data = p;
    rec.Size = n;
    return rec;
}

// The count of the rows that follow, bounded by the bytes left: each row
// takes at least a tag and a record length.
std::uint32_t ReadRowCount(TReader& r)
{
    const std::uint32_t count = r.Get<std::uint32_t>();
    if (count > r.Left() / 5)
        Malformed();
    return count;
}

// Whether a data packet's row has its nested rows left out, taking the
// mark when it is there.
bool ReadLeftOut(TReader& r, TPacketKind kind)
{
    if (kind != pkData || r.Left() == 0)
        return false;
    std::uint8_t next = 0;
    std::memcpy(&next, r.Peek(), 1);
    if (next != tagLeftOut)
        return false;
    r.Take(1);
    return true;
}

// A row's tag. A data packet carries its change log: plain rows, and
// modified, inserted and deleted ones; a delta has no plain rows.
std::uint8_t ReadRowTag(TReader& r, TPacketKind kind)
{
    const std::uint8_t tag = r.Get<std::uint8_t>();
    if (kind == pkData ? (tag != tagData && tag < tagModified) || tag > tagDeleted : (tag < tagCarrier || tag > tagDeleted))
        Malformed();
    return tag;
}

void ReadRowsInto(TRowStore& store, TReader& r, const std::shared_ptr<const TLayout>& layout, TPacketKind kind,
                  const TRecOwner& arena)
{
    const std::uint32_t count = ReadRowCount(r);
    // The rows that come with a change, of their own or below them, are
    // known as they are read.
    store.ChangesKnown = store.Rows.empty();
    store.Rows.reserve(count);
    store.Order.reserve(count);
    // The stores below the rows, one block for each nested column: the
    // thousands of (mostly empty) defect stores of a large document cost
    // one allocation, and the walks over them read memory in order. Each
    // row's store shares the block's ownership.
    std::vector<std::shared_ptr<std::vector<TRowStore>>> blocks;
    for (std::size_t k = 0; k < layout->NestedColumns.size(); ++k) {
        blocks.push_back(std::make_shared<std::vector<TRowStore>>());
        blocks.back()->reserve(count);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        TRow row;
        const bool leftOut = ReadLeftOut(r, kind);
        switch (ReadRowTag(r, kind)) {
        case tagData: row.Cur = ReadRecord(r, *layout, arena); break;
        case tagCarrier:
            row.Orig = ReadRecord(r, *layout, arena);
            row.Cur = row.Orig.Get();
            break;
        case tagModified:
            row.Orig = ReadRecord(r, *layout, arena);
            row.Cur = ReadRecord(r, *layout, arena);
            row.Status = usModified;
            break;
        case tagInserted:
            row.Cur = ReadRecord(r, *layout, arena);
            row.Status = usInserted;
            break;
        case tagDeleted:
            row.Orig = ReadRecord(r, *layout, arena);
            row.Cur = row.Orig.Get();
            row.Status = usDeleted;
            row.Gone = true;
            break;
        default: Malformed();
        }
        bool changed = kind == pkDelta || row.Status != usUnmodified;
        if (changed)
            row.Seq = store.NextSeq++;
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            std::vector<TRowStore>& block = *blocks[k];
            const auto& nested = layout->Columns[static_cast<std::size_t>(layout->NestedColumns[k])].Nested;
            TRowStore& child = block.emplace_back(nested);
            if (leftOut)
                child.LeftOut = child.ChangesKnown = true; // none until they are fetched
            else
                ReadRowsInto(child, r, nested, kind, arena);
            changed = changed || !child.ChangesKnown || !child.Marked.empty();
            row.Nested.push_back(std::shared_ptr<TRowStore>(blocks[k], &child));
        }
        store.Order.push_back(static_cast<int>(store.Rows.size()));
        store.Rows.push_back(std::move(row));
        if (changed)
            store.Mark(static_cast<int>(store.Rows.size()) - 1);
    }
}

std::shared_ptr<TRowStore> ReadRows(TReader& r, const std::shared_ptr<const TLayout>& layout, TPacketKind kind,
                                    const TRecOwner& arena)
{
    auto store = std::make_shared<TRowStore>(layout);
    ReadRowsInto(*store, r, layout, kind, arena);
    return store;
}

// Straight into the public form: each record's values made from the
// packet's bytes, with the checks ReadRowsInto makes and no row store
// between (a delta is read once and let go).

const Variant& NullValue()
{
    static const Variant null = Null();
    return null;
}

void RecordValuesInto(TReader& r, const TLayout& l, std::vector<Variant>& values)
{
    const std::uint32_t n = r.Get<std::uint32_t>();
    const std::uint8_t* rec = r.Take(n);
    if (!ValidRecord(l, rec, n))
        Malformed();
    values.reserve(l.Columns.size());
    // The usual kinds are made in place; ReadValue makes the others.
    for (std::size_t i = 0; i < l.Columns.size(); ++i) {
        const TColumn& c = l.Columns[i];
        const int col = static_cast<int>(i);
        if (c.Kind == TSlotKind::None || IsNullAt(l, rec, col))
            values.push_back(NullValue());
        else if (c.Kind == TSlotKind::Var && c.Type != ftWideString && c.Type != ftBytes && c.Type != ftVarBytes)
            values.emplace_back(AnsiString(ReadBytes(l, rec, col)));
        else if (c.Kind == TSlotKind::F64 && c.Type != ftDate && c.Type != ftTime && c.Type != ftDateTime)
            values.emplace_back(LoadAt<double>(rec + c.Offset));
        else
            values.push_back(ReadValue(l, rec, col));
    }
}

void PacketRowsInto(TReader& r, const TLayout& layout, TPacketKind kind, std::vector<TPacketRow>& rows)
{
    const std::uint32_t count = ReadRowCount(r);
    rows.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        TPacketRow& row = rows.emplace_back();
        row.DetailsLeftOut = ReadLeftOut(r, kind);
        switch (ReadRowTag(r, kind)) {
        case tagData: RecordValuesInto(r, layout, row.Values); break;
        case tagCarrier: RecordValuesInto(r, layout, row.OldValues); break;
        case tagModified:
            RecordValuesInto(r, layout, row.OldValues);
            RecordValuesInto(r, layout, row.Values);
            row.Status = usModified;
            break;
        case tagInserted:
            RecordValuesInto(r, layout, row.Values);
            row.Status = usInserted;
            break;
        case tagDeleted:
            RecordValuesInto(r, layout, row.OldValues);
            row.Status = usDeleted;
            break;
        default: Malformed();
        }
        row.Nested.resize(layout.NestedColumns.size());
        for (std::size_t k = 0; k < layout.NestedColumns.size() && !row.DetailsLeftOut; ++k)
            PacketRowsInto(r, *layout.Columns[static_cast<std::size_t>(layout.NestedColumns[k])].Nested, kind,
                row.Nested[k]);
    }
}

// ---------------------------------------------------------------------------
// Writing

void WriteColumns(TWriter& w, const TLayout& l)
{
    w.Put<std::uint16_t>(static_cast<std::uint16_t>(l.Columns.size()));
    for (const TColumn& c : l.Columns) {
        w.Text16(c.Name);
        w.Put<std::uint8_t>(static_cast<std::uint8_t>(c.Type));
        w.Put<std::int32_t>(c.Size);
        w.Put<std::int32_t>(c.Precision);
        w.Put<std::uint16_t>(c.Flags);
        if (c.Nested)
            WriteColumns(w, *c.Nested);
    }
}

void WriteDataRows(TWriter& w, const TRowStore& s, int first, int count)
{
    std::vector<int> ids;
    for (int id : s.Order)
        if (!s.Rows[static_cast<std::size_t>(id)].Gone)
            ids.push_back(id);
    int begin = std::clamp(first, 0, static_cast<int>(ids.size()));
    int end = count < 0 ? static_cast<int>(ids.size()) : std::min(static_cast<int>(ids.size()), begin + count);
    w.Put<std::uint32_t>(static_cast<std::uint32_t>(end - begin));
    for (int i = begin; i < end; ++i) {
        const TRow& row = s.Rows[static_cast<std::size_t>(ids[static_cast<std::size_t>(i)])];
        const bool leftOut = LeftOut(row);
        if (leftOut)
            w.Put<std::uint8_t>(tagLeftOut);
        w.Put<std::uint8_t>(tagData);
        w.Record(row.Cur);
        for (const auto& nested : row.Nested)
            if (!leftOut)
                WriteDataRows(w, *nested, 0, -1);
    }
}

// Every row of a store with its change log: plain rows as data, changed
// ones as in a delta, deleted ones too (they are undone by a cancel).
void WriteLoggedRows(TWriter& w, const TRowStore& s)
{
    std::vector<int> ids;
    for (int id : s.Order) {
        const TRow& row = s.Rows[static_cast<std::size_t>(id)];
        if (!row.Gone || row.Status == usDeleted)
            ids.push_back(id);
    }
    w.Put<std::uint32_t>(static_cast<std::uint32_t>(ids.size()));
    for (int id : ids) {
        const TRow& row = s.Rows[static_cast<std::size_t>(id)];
        const bool leftOut = LeftOut(row);
        if (leftOut)
            w.Put<std::uint8_t>(tagLeftOut);
        switch (row.Status) {
        case usUnmodified:
            w.Put<std::uint8_t>(tagData);
            w.Record(row.Cur);
            break;
        case usModified:
            w.Put<std::uint8_t>(tagModified);
            w.Record(row.Orig.Get());
            w.Record(row.Cur);
            break;
        case usInserted:
            w.Put<std::uint8_t>(tagInserted);
            w.Record(row.Cur);
            break;
        case usDeleted:
            w.Put<std::uint8_t>(tagDeleted);
            w.Record(row.Orig.Get());
            break;
        }
        for (const auto& nested : row.Nested)
            if (!leftOut)
                WriteLoggedRows(w, *nested);
    }
}

// The rows of a store below a deleted master: every row the server knows
// goes as deleted.
void WriteDeletedRows(TWriter& w, TRowStore& s, std::vector<TDeltaRef>* refs)
{
    std::vector<int> ids;
    for (int id : s.Order) {
        const TRow& row = s.Rows[static_cast<std::size_t>(id)];
        if (row.Status != usInserted && !(row.Gone && row.Status == usUnmodified))
            ids.push_back(id);
    }
    w.Put<std::uint32_t>(static_cast<std::uint32_t>(ids.size()));
    for (int id : ids) {
        TRow& row = s.Rows[static_cast<std::size_t>(id)];
        if (refs)
            refs->push_back({&s, id});
        w.Put<std::uint8_t>(tagDeleted);
        w.Record(row.Orig.Assigned() ? row.Orig.Get() : row.Cur);
        for (auto& nested : row.Nested)
            WriteDeletedRows(w, *nested, refs);
    }
}

void WriteDeltaRows(TWriter& w, TRowStore& s, std::vector<TDeltaRef>* refs)
{
    std::vector<int> ids;
    std::vector<int> position(s.Rows.size(), -1);
    for (std::size_t i = 0; i < s.Order.size(); ++i)
        position[static_cast<std::size_t>(s.Order[i])] = static_cast<int>(i);
    // Known changes: the marked rows alone are looked at (in the order).
    if (s.ChangesKnown) {
        for (int id : s.MarkedRows())
            if (position[static_cast<std::size_t>(id)] >= 0 && HasChanges(s.Rows[static_cast<std::size_t>(id)]))
                ids.push_back(id);
    } else {
        for (int id : s.Order)
            if (HasChanges(s.Rows[static_cast<std::size_t>(id)]))
                ids.push_back(id);
    }
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
        std::uint32_t sa = s.Rows[static_cast<std::size_t>(a)].Seq, sb = s.Rows[static_cast<std::size_t>(b)].Seq;
        if ((sa == 0) != (sb == 0))
            return sa != 0;
        return sa != sb ? sa < sb : position[static_cast<std::size_t>(a)] < position[static_cast<std::size_t>(b)];
    });
    w.Put<std::uint32_t>(static_cast<std::uint32_t>(ids.size()));
    for (int id : ids) {
        TRow& row = s.Rows[static_cast<std::size_t>(id)];
        if (refs)
            refs->push_back({&s, id});
        switch (row.Status) {
        case usUnmodified:
            w.Put<std::uint8_t>(tagCarrier);
            w.Record(row.Cur);
            break;
        case usModified:
            w.Put<std::uint8_t>(tagModified);
            w.Record(row.Orig.Get());
            w.Record(row.Cur);
            break;
        case usInserted:
            w.Put<std::uint8_t>(tagInserted);
            w.Record(row.Cur);
            break;
        case usDeleted:
            w.Put<std::uint8_t>(tagDeleted);
            w.Record(row.Orig.Get());
            break;
        }
        for (auto& nested : row.Nested) {
            if (row.Status == usDeleted)
                WriteDeletedRows(w, *nested, refs);
            else
                WriteDeltaRows(w, *nested, refs);
        }
    }
}

Variant Finish(TWriter& w) { return VarArrayFromBytes(std::move(w.Out)); }

// Tagged single values, for the errors' current rows.
enum : std::uint8_t { vtNull, vtInt, vtFloat, vtText, vtBool, vtCurrency, vtDate, vtWide };

void WriteValue(TWriter& w, const Variant& v)
{
    TVarType t = v.VarType() & varTypeMask;
    if (v.IsNull() || v.IsEmpty()) {
        w.Put<std::uint8_t>(vtNull);
    } else if (t == varBoolean) {
        w.Put<std::uint8_t>(vtBool);
        w.Put<std::uint8_t>(v.AsBoolean() ? 1 : 0);
    } else if (t == varCurrency) {
        w.Put<std::uint8_t>(vtCurrency);
        w.Put<std::int64_t>(v.AsCurrency().Raw());
    } else if (t == varDate) {
        w.Put<std::uint8_t>(vtDate);
        w.Put<double>(v.AsDateTime().Val);
    } else if (t == varSingle || t == varDouble) {
        w.Put<std::uint8_t>(vtFloat);
        w.Put<double>(v.AsDouble());
    } else if (t == varOleStr) {
        w.Put<std::uint8_t>(vtWide);
        WideString s = v.AsWideString();
        w.Put<std::uint32_t>(static_cast<std::uint32_t>(s.Length()));
        w.Bytes(s.str().data(), s.str().size() * 2);
    } else if (VarIsNumeric(v)) {
        w.Put<std::uint8_t>(vtInt);
        w.Put<std::int64_t>(v.AsInt64());
    } else {
        w.Put<std::uint8_t>(vtText);
        w.Text32(VarIsArray(v) ? AnsiString(VarArrayToByteString(v)) : v.AsString());
    }
}

Variant ReadTaggedValue(TReader& r)
{
    switch (r.Get<std::uint8_t>()) {
    case vtNull: return Null();
    case vtInt: return static_cast<long long>(r.Get<std::int64_t>());
    case vtFloat: return r.Get<double>();
    case vtText: return r.Text32();
    case vtBool: {
        std::uint8_t b = r.Get<std::uint8_t>();
        if (b > 1)
            Malformed();
        return b != 0;
    }
    case vtCurrency: return Currency::FromRaw(r.Get<std::int64_t>());
    case vtDate: return TDateTime(r.Get<double>());
    case vtWide: {
        std::uint32_t n = r.Get<std::uint32_t>();
        if (n > r.Left() / 2)
            Malformed();
        std::u16string s(n, u'\0');
        std::memcpy(s.data(), r.Take(std::size_t(n) * 2), std::size_t(n) * 2);
        return WideString(std::move(s));
    }
    default: Malformed();
    }
}

TReader OpenPacket(const Variant& packet, TPacketKind& kind, std::span<const std::uint8_t>& bytes)
{
    if ((packet.VarType() & ~varTypeMask) != varArray || (packet.VarType() & varTypeMask) != varByte)
        Malformed();
    bytes = packet.Bytes();
    TReader r(bytes.data(), bytes.size());
    if (std::memcmp(r.Take(4), Magic, 4) != 0)
        Malformed();
    if (r.Get<std::uint8_t>() != PacketVersion)
        Malformed();
    std::uint8_t k = r.Get<std::uint8_t>();
    if (k < pkData || k > pkErrors)
        Malformed();
    kind = static_cast<TPacketKind>(k);
    return r;
}

} // namespace

namespace {

// The store of a packet whose size bytes the arena holds; every record
// points into them.
std::shared_ptr<TRowStore> StoreFromArena(const TRecOwner& arena, std::size_t size, TPacketKind kind)
{
    TReader r(arena.Bytes(), size);
    r.Take(6);
    std::shared_ptr<const TLayout> layout = ReadColumns(r, 0);
    auto store = ReadRows(r, layout, kind, arena);
    if (!r.AtEnd())
        Malformed();
    store->Arenas.push_back(arena);
    return store;
}

// The packet's bytes, once its header says it is of the kind expected.
std::span<const std::uint8_t> BytesOfKind(const Variant& packet, TPacketKind expected)
{
    TPacketKind kind;
    std::span<const std::uint8_t> bytes;
    OpenPacket(packet, kind, bytes);
    if (kind != expected)
        Malformed();
    return bytes;
}

TRecOwner CopiedArena(std::span<const std::uint8_t> bytes)
{
    TRecOwner arena = TRecOwner::Allocate(bytes.size(), false);
    if (!bytes.empty())
        std::memcpy(arena.Bytes(), bytes.data(), bytes.size());
    return arena;
}

} // namespace

std::shared_ptr<TRowStore> DecodeStore(const Variant& packet, TPacketKind expected)
{
    const std::span<const std::uint8_t> bytes = BytesOfKind(packet, expected);
    return StoreFromArena(CopiedArena(bytes), bytes.size(), expected);
}

std::shared_ptr<TRowStore> DecodeStore(Variant&& packet, TPacketKind expected)
{
    const std::size_t size = BytesOfKind(packet, expected).size();
    // The packet's own bytes when nothing else holds them, unless they sit
    // in a buffer much larger than themselves, which the rows would keep.
    std::vector<std::uint8_t> taken = VarArrayTakeBytes(std::move(packet));
    if (taken.capacity() - taken.size() > taken.size() / 8 + 4096)
        return StoreFromArena(CopiedArena(taken), size, expected);
    return StoreFromArena(TRecOwner::Adopt(std::move(taken)), size, expected);
}

std::shared_ptr<const TLayout> DecodeLayout(const Variant& packet)
{
    TPacketKind kind;
    std::span<const std::uint8_t> bytes;
    TReader r = OpenPacket(packet, kind, bytes);
    if (kind == pkErrors)
        Malformed();
    return ReadColumns(r, 0);
}

bool LeftOut(const TRow& row)
{
    for (const auto& nested : row.Nested)
        if (nested->LeftOut)
            return true;
    return false;
}

Variant EncodeRow(const TRowStore& store, int id)
{
    const TRow& row = store.Rows.at(static_cast<std::size_t>(id));
    TWriter w;
    w.Header(pkData);
    WriteColumns(w, *store.Layout);
    w.Put<std::uint32_t>(1);
    if (!store.Layout->NestedColumns.empty())
        w.Put<std::uint8_t>(tagLeftOut);
    w.Put<std::uint8_t>(tagData);
    // The values the provider knows the row by.
    w.Record(row.Orig.Assigned() ? row.Orig.Get() : row.Cur);
    return Finish(w);
}

Variant EncodeStore(TRowStore& store, TPacketKind kind, std::vector<TDeltaRef>* refs, int first, int count)
{
    TWriter w;
    w.Header(kind);
    WriteColumns(w, *store.Layout);
    if (kind == pkDelta)
        WriteDeltaRows(w, store, refs);
    else if (first == 0 && count < 0)
        WriteLoggedRows(w, store);
    else
        WriteDataRows(w, store, first, count);
    return Finish(w);
}

} // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------
// The public form

namespace {

std::shared_ptr<TLayout> LayoutFromColumns(const std::vector<TPacketColumn>& columns, int depth)
{
    if (depth > 16)
        DatabaseError("Data packet nested too deep");
    auto l = std::make_shared<TLayout>();
    for (const TPacketColumn& pc : columns) {
        TColumn c;
        c.Name = pc.Name;
        c.Type = pc.DataType;
        c.Size = pc.Size;
        c.Precision = pc.Precision;
        c.Flags = static_cast<std::uint16_t>(
            (pc.Required ? cfRequired : 0) | (pc.ReadOnly ? cfReadOnly : 0) | (pc.Hidden ? cfHidden : 0) |
            (pc.FixedChar ? cfFixedChar : 0) | (pc.ProviderFlags.Contains(pfInUpdate) ? cfInUpdate : 0) |
            (pc.ProviderFlags.Contains(pfInWhere) ? cfInWhere : 0) | (pc.ProviderFlags.Contains(pfInKey) ? cfInKey : 0) |
            (pc.ProviderFlags.Contains(pfHidden) ? cfProviderHidden : 0));
        if (pc.DataType == ftDataSet)
            c.Nested = LayoutFromColumns(pc.Children, depth + 1);
        else if (TLayout::KindOf(pc.DataType) == TSlotKind::None)
            DatabaseError("Field '" + pc.Name + "' is of a type a data packet cannot carry");
        l->Columns.push_back(std::move(c));
    }
    l->Finish();
    return l;
}

std::vector<TPacketColumn> ColumnsFromLayout(const TLayout& l)
{
    std::vector<TPacketColumn> out;
    for (const TColumn& c : l.Columns) {
        TPacketColumn pc;
        pc.Name = c.Name;
        pc.DataType = c.Type;
        pc.Size = c.Size;
        pc.Precision = c.Precision;
        pc.Required = c.Flags & cfRequired;
        pc.ReadOnly = c.Flags & cfReadOnly;
        pc.Hidden = c.Flags & cfHidden;
        pc.FixedChar = c.Flags & cfFixedChar;
        pc.ProviderFlags = {};
        if (c.Flags & cfInUpdate)
            pc.ProviderFlags << pfInUpdate;
        if (c.Flags & cfInWhere)
            pc.ProviderFlags << pfInWhere;
        if (c.Flags & cfInKey)
            pc.ProviderFlags << pfInKey;
        if (c.Flags & cfProviderHidden)
            pc.ProviderFlags << pfHidden;
        if (c.Nested)
            pc.Children = ColumnsFromLayout(*c.Nested);
        out.push_back(std::move(pc));
    }
    return out;
}

void FillStore(TRowStore& s, const std::vector<TPacketRow>& rows)
{
    for (const TPacketRow& pr : rows) {
        TRow row = s.NewRow();
        row.Status = pr.Status;
        switch (pr.Status) {
        case usUnmodified:
            row.Cur = MakeRecord(*s.Layout, pr.Values.empty() ? pr.OldValues : pr.Values);
            break;
        case usModified:
            row.Orig = MakeRecord(*s.Layout, pr.OldValues);
            row.Cur = MakeRecord(*s.Layout, pr.Values);
            break;
        case usInserted: row.Cur = MakeRecord(*s.Layout, pr.Values); break;
        case usDeleted:
            row.Orig = MakeRecord(*s.Layout, pr.OldValues);
            row.Cur = row.Orig.Get();
            row.Gone = true;
            break;
        }
        row.Seq = s.NextSeq++;
        for (std::size_t i = 0; i < row.Nested.size(); ++i) {
            if (pr.DetailsLeftOut)
                row.Nested[i]->LeftOut = true;
            else if (i < pr.Nested.size())
                FillStore(*row.Nested[i], pr.Nested[i]);
        }
        s.Order.push_back(static_cast<int>(s.Rows.size()));
        s.Rows.push_back(std::move(row));
    }
}

} // namespace

Variant EncodePacket(const TDataPacket& packet)
{
    if (packet.Kind != pkData && packet.Kind != pkDelta)
        DatabaseError("Invalid data packet kind");
    TRowStore store(LayoutFromColumns(packet.Columns, 0));
    FillStore(store, packet.Rows);
    return EncodeStore(store, packet.Kind, nullptr, 0, -1);
}

TDataPacket DecodePacket(const Variant& packet)
{
    TPacketKind kind;
    std::span<const std::uint8_t> bytes;
    TReader r = OpenPacket(packet, kind, bytes);
    if (kind == pkErrors)
        Malformed();
    // A client sends the same column list with each of its packets: the
    // last list this thread read is kept, and bytes that repeat it read as
    // it did (a list ends where its reading ends, so the same bytes are the
    // same list).
    struct TLastColumns {
        std::vector<std::uint8_t> Bytes;
        std::shared_ptr<const TLayout> Layout;
        std::vector<TPacketColumn> Columns;
    };
    thread_local TLastColumns last;
    TDataPacket out;
    std::shared_ptr<const TLayout> layout;
    const std::uint8_t* from = r.Peek();
    if (last.Layout && r.Left() >= last.Bytes.size() && std::memcmp(from, last.Bytes.data(), last.Bytes.size()) == 0) {
        r.Take(last.Bytes.size());
        layout = last.Layout;
        out.Columns = last.Columns;
    } else {
        layout = ReadColumns(r, 0);
        out.Columns = ColumnsFromLayout(*layout);
        last = {std::vector<std::uint8_t>(from, r.Peek()), layout, out.Columns};
    }
    out.Kind = kind;
    PacketRowsInto(r, *layout, kind, out.Rows);
    if (!r.AtEnd())
        Malformed();
    return out;
}

std::vector<TPacketColumn> ColumnsFromDefs(const TFieldDefs* defs) { return ColumnsFromLayout(*TLayout::FromDefs(defs)); }

void ColumnsToDefs(const std::vector<TPacketColumn>& columns, TFieldDefs* defs)
{
    LayoutFromColumns(columns, 0)->ToDefs(defs);
}

Variant EncodeApplyResult(const TApplyResult& result)
{
    TWriter w;
    w.Header(pkErrors);
    w.Put<std::uint8_t>(result.Committed ? 1 : 0);
    w.Put<std::uint32_t>(static_cast<std::uint32_t>(result.Errors.size()));
    for (const TPacketError& e : result.Errors) {
        w.Put<std::int32_t>(e.Row);
        w.Put<std::int32_t>(e.ErrorCode);
        w.Put<std::int32_t>(e.PreviousError);
        w.Text32(e.Message);
        w.Text32(e.Context);
        w.Put<std::uint16_t>(static_cast<std::uint16_t>(e.CurValues.size()));
        for (const Variant& v : e.CurValues)
            WriteValue(w, v);
    }
    return Finish(w);
}

TApplyResult DecodeApplyResult(const Variant& packet)
{
    TPacketKind kind;
    std::span<const std::uint8_t> bytes;
    TReader r = OpenPacket(packet, kind, bytes);
    if (kind != pkErrors)
        Malformed();
    TApplyResult out;
    std::uint8_t committed = r.Get<std::uint8_t>();
    if (committed > 1)
        Malformed();
    out.Committed = committed != 0;
    std::uint32_t count = r.Get<std::uint32_t>();
    if (count > r.Left() / 22)
        Malformed();
    for (std::uint32_t i = 0; i < count; ++i) {
        TPacketError e;
        e.Row = r.Get<std::int32_t>();
        e.ErrorCode = r.Get<std::int32_t>();
        e.PreviousError = r.Get<std::int32_t>();
        e.Message = r.Text32();
        e.Context = r.Text32();
        std::uint16_t n = r.Get<std::uint16_t>();
        for (int k = 0; k < n; ++k)
            e.CurValues.push_back(ReadTaggedValue(r));
        if (e.Row < 0)
            Malformed();
        out.Errors.push_back(std::move(e));
    }
    if (!r.AtEnd())
        Malformed();
    return out;
}

// ---------------------------------------------------------------------------
// TPacketBuilder

TPacketBuilder::TLevel::TLevel(std::shared_ptr<const TLayout> layout) : m_layout(std::move(layout))
{
    for (int col : m_layout->NestedColumns)
        m_nested.push_back(std::make_unique<TLevel>(m_layout->Columns[static_cast<std::size_t>(col)].Nested));
    m_var.resize(m_layout->Columns.size());
    m_bytes.resize(m_layout->Columns.size());
    // A blank row: every column null; what BeginRow starts each row from.
    const TLayout& l = *m_layout;
    m_blank.assign(l.FixedSize, 0);
    for (std::size_t i = 0; i < l.Columns.size(); ++i) {
        if (l.Columns[i].Kind != TSlotKind::None)
            m_blank[i >> 3] = static_cast<std::uint8_t>(m_blank[i >> 3] | (1u << (i & 7)));
        if (l.Columns[i].Kind == TSlotKind::Var)
            m_varColumns.push_back(i);
    }
}

TPacketBuilder::TLevel::~TLevel() = default;

void detail::TBlockRelease::operator()(std::uint8_t* p) const
{
    if (Mapped)
        munmap(p, Mapped);
    else
        delete[] p;
}

namespace {

std::atomic<bool> g_keepBlocks{false};

constexpr std::size_t kHugePage = 2 << 20;

// Asks for the large pages of the system for the whole ones that bytes
// [p, p + n) hold, before they are first written: a packet of tens of
// megabytes otherwise takes a fault, and a page cleared, every 4 KB.
void PreferHugePages(void* p, std::size_t n)
{
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A block of records of Size bytes. Large blocks are mapped from the system,
// so that releasing one gives its memory back at once: the heap would keep
// it, and a large packet's records and the packet Finish copies them into
// would stay resident together. A process that keeps its blocks takes them
// all from the heap, which holds them for the next packet.
std::unique_ptr<std::uint8_t[], TBlockRelease> NewBlock(std::size_t size)
{
    constexpr std::size_t kMappedFrom = 1 << 20;
    if (size < kMappedFrom || g_keepBlocks.load(std::memory_order_relaxed))
        return {new std::uint8_t[size], TBlockRelease{}};
    // A block of whole large pages starts on one: mapped with room to move
    // the start there, what lies either side is given back at once.
    const std::size_t room = size >= kHugePage ? kHugePage : 0;
    void* p = mmap(nullptr, size + room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    auto* start = static_cast<std::uint8_t*>(p);
    if (room) {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        const std::size_t before = ((at + kHugePage - 1) & ~(kHugePage - 1)) - at;
        if (before)
            munmap(p, before);
        if (room - before)
            munmap(start + before + size, room - before);
        start += before;
        PreferHugePages(start, size);
    }
    return {start, TBlockRelease{size}};
}

} // namespace

void KeepPacketBlocks(bool keep) { g_keepBlocks.store(keep, std::memory_order_relaxed); }

void TPacketBuilder::TLevel::BeginRow(int master)
{
    m_fixed = m_blank;
    for (std::size_t i : m_varColumns)
        m_bytes[i] = {};
    m_masters.push_back(master);
}

namespace {

const TColumn& BuilderColumn(const TLayout& l, int col)
{
    if (col < 0 || static_cast<std::size_t>(col) >= l.Columns.size())
        DatabaseError("Column index out of range");
    return l.Columns[static_cast<std::size_t>(col)];
}

void MarkSet(std::vector<std::uint8_t>& fixed, int col)
{
    std::size_t i = static_cast<std::size_t>(col);
    fixed[i >> 3] = static_cast<std::uint8_t>(fixed[i >> 3] & ~(1u << (i & 7)));
}

} // namespace

void TPacketBuilder::TLevel::SetInt(int col, std::int64_t v)
{
    const TColumn& c = BuilderColumn(*m_layout, col);
    std::uint8_t* p = m_fixed.data() + c.Offset;
    switch (c.Kind) {
    case TSlotKind::None: return;
    case TSlotKind::I32: {
        auto i = static_cast<std::int32_t>(v);
        if (i != v)
            WriteSlot(c, p, Variant(static_cast<long long>(v))); // raises as a Variant would
        std::memcpy(p, &i, sizeof i);
        break;
    }
    case TSlotKind::I64: std::memcpy(p, &v, sizeof v); break;
    case TSlotKind::Var: KeepText(col, VarToStr(Variant(static_cast<long long>(v))).str()); break;
    default: WriteSlot(c, p, Variant(static_cast<long long>(v))); break;
    }
    MarkSet(m_fixed, col);
}

void TPacketBuilder::TLevel::SetFloat(int col, double v)
{
    const TColumn& c = BuilderColumn(*m_layout, col);
    std::uint8_t* p = m_fixed.data() + c.Offset;
    switch (c.Kind) {
    case TSlotKind::None: return;
    case TSlotKind::F64: std::memcpy(p, &v, sizeof v); break;
    case TSlotKind::Var: KeepText(col, VarToStr(Variant(v)).str()); break;
    default: WriteSlot(c, p, Variant(v)); break;
    }
    MarkSet(m_fixed, col);
}

void TPacketBuilder::TLevel::KeepText(int col, std::string_view bytes)
{
    std::string& kept = m_var[static_cast<std::size_t>(col)];
    kept.assign(bytes);
    m_bytes[static_cast<std::size_t>(col)] = kept;
}

void TPacketBuilder::TLevel::SetText(int col, std::string_view bytes) { PutText(col, bytes, false); }

void TPacketBuilder::TLevel::SetTextInPlace(int col, std::string_view bytes) { PutText(col, bytes, true); }

void TPacketBuilder::TLevel::PutText(int col, std::string_view bytes, bool inPlace)
{
    const TColumn& c = BuilderColumn(*m_layout, col);
    switch (c.Kind) {
    case TSlotKind::None: return;
    case TSlotKind::Var:
        if (c.Type == ftWideString) {
            WideString w = VarToWideStr(Variant(AnsiString(bytes)));
            KeepText(col, std::string_view(reinterpret_cast<const char*>(w.str().data()), w.str().size() * 2));
        } else if (inPlace) {
            m_bytes[static_cast<std::size_t>(col)] = bytes;
        } else {
            KeepText(col, bytes);
        }
        break;
    default: WriteSlot(c, m_fixed.data() + c.Offset, Variant(AnsiString(bytes))); break;
    }
    MarkSet(m_fixed, col);
}

void TPacketBuilder::TLevel::EndRow()
{
    const TLayout& l = *m_layout;
    std::size_t size = m_fixed.size();
    for (std::size_t i : m_varColumns)
        size += m_bytes[i].size();
    if (m_blocks.empty() || m_blocks.back().Size - m_blocks.back().Used < size) {
        constexpr std::size_t kFirstBlock = 16 << 10, kLargestBlock = 4 << 20;
        const std::size_t next = m_blocks.empty() ? kFirstBlock : std::min(m_blocks.back().Size * 2, kLargestBlock);
        TBlock& b = m_blocks.emplace_back();
        b.Size = std::max(next, size);
        b.Bytes = NewBlock(b.Size);
    }
    TBlock& block = m_blocks.back();
    std::uint8_t* rec = block.Bytes.get() + block.Used;
    block.Used += size;
    ++block.Unwritten;
    std::memcpy(rec, m_fixed.data(), m_fixed.size());
    std::uint32_t end = l.FixedSize;
    for (std::size_t i : m_varColumns) {
        const TColumn& c = l.Columns[i];
        const std::string_view v = m_bytes[i];
        if (!v.empty())
            std::memcpy(rec + end, v.data(), v.size());
        end += static_cast<std::uint32_t>(v.size());
        std::memcpy(rec + c.Offset, &end, sizeof end);
    }
    m_recs.push_back(rec);
    m_sizes.push_back(static_cast<std::uint32_t>(size));
    m_blockOf.push_back(static_cast<std::uint32_t>(m_blocks.size() - 1));
    m_recordBytes += size;
}

TPacketBuilder::TPacketBuilder(const std::vector<TPacketColumn>& columns)
    : m_top(std::make_unique<TLevel>(LayoutFromColumns(columns, 0)))
{
}

TPacketBuilder::~TPacketBuilder() = default;

// Groups the rows of every nested level by their master row (a counting
// sort that keeps the order they were added in): the rows under master m are
// m_under[m_first[m]] up to m_under[m_first[m + 1]].
void TPacketBuilder::TLevel::GroupByMaster(int masterCount)
{
    m_first.assign(static_cast<std::size_t>(masterCount) + 1, 0);
    for (int m : m_masters)
        if (m >= 0 && m < masterCount)
            ++m_first[static_cast<std::size_t>(m) + 1];
    for (std::size_t i = 1; i < m_first.size(); ++i)
        m_first[i] += m_first[i - 1];
    m_under.resize(m_first.back());
    std::vector<std::uint32_t> next(m_first.begin(), m_first.end() - 1);
    for (std::size_t r = 0; r < m_masters.size(); ++r)
        if (m_masters[r] >= 0 && m_masters[r] < masterCount)
            m_under[next[static_cast<std::size_t>(m_masters[r])]++] = static_cast<int>(r);
    for (auto& n : m_nested)
        n->GroupByMaster(RowCount());
}

void TPacketBuilder::TLevel::Write(detail::TPacketSink& sink, std::span<const int> rows)
{
    TWriter& w = static_cast<TWriter&>(sink);
    w.Put<std::uint32_t>(static_cast<std::uint32_t>(rows.size()));
    for (int r : rows) {
        std::size_t i = static_cast<std::size_t>(r);
        if (m_leaveOutNested)
            w.Put<std::uint8_t>(tagLeftOut);
        w.Put<std::uint8_t>(tagData);
        const std::uint32_t size = m_sizes[i];
        w.Put<std::uint32_t>(size);
        w.Bytes(m_recs[i], size);
        // Each row is under one master, so each record is written once.
        if (TBlock& b = m_blocks[m_blockOf[i]]; --b.Unwritten == 0)
            b.Bytes.reset();
        if (m_leaveOutNested)
            continue;
        for (const auto& n : m_nested)
            n->Write(sink, std::span<const int>(n->m_under.data() + n->m_first[i], n->m_first[i + 1] - n->m_first[i]));
    }
}

Variant TPacketBuilder::Finish()
{
    if (m_finished)
        DatabaseError("The packet was finished already");
    m_finished = true;
    for (auto& n : m_top->m_nested)
        n->GroupByMaster(m_top->RowCount());
    TWriter w;
    std::size_t total = 64;
    std::vector<const TLevel*> levels{m_top.get()};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        total += levels[i]->m_recordBytes + 5 * levels[i]->m_masters.size() + 4 * levels[i]->m_masters.size();
        // The column list: a name and 13 bytes a column. Room enough from
        // the start, the packet's bytes are not moved, and a data set takes
        // them over without a copy.
        total += 2;
        for (const TColumn& c : levels[i]->m_layout->Columns)
            total += 13 + static_cast<std::size_t>(c.Name.Length());
        for (const auto& n : levels[i]->m_nested)
            levels.push_back(n.get());
    }
    w.Out.reserve(total);
    // (A process that keeps its blocks finds the room of its last packet
    // in the heap, its pages there already.)
    if (!g_keepBlocks.load(std::memory_order_relaxed))
        PreferHugePages(w.Out.data(), total);
    w.Header(pkData);
    WriteColumns(w, *m_top->m_layout);
    std::vector<int> all(static_cast<std::size_t>(m_top->RowCount()));
    std::iota(all.begin(), all.end(), 0);
    m_top->Write(w, all);
    return detail::Finish(w);
}
