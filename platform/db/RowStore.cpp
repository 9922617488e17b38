/*
 * Keeps rows as packed records and does the work on them: building, checking, reading and
 * comparing. TLayout::Finish derives the offsets by which the record functions find a value, so it
 * must run once the columns are set and before a record is touched. TRowStore refers to a row by
 * its index in Rows, while Order lists the rows in sequence, and pending changes live in a row's
 * status and original record. The column cache is good for one Version of the store. An undo
 * journal has to be given a row before that row changes.
 */
#include "platform/db/RowStore_p.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace detail {

namespace {

// Slots follow one another without padding, so a number may start at an odd address; copying its
// bytes avoids a misaligned write through a typed pointer.
template<typename T>
void Store(std::uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

// Bytes a column takes in the fixed area. A text's 4 bytes hold the offset where it ends, not the
// text; a data-set column takes no room.
std::uint32_t SlotSize(TSlotKind k)
{
    switch (k) {
    case TSlotKind::I16:
    case TSlotKind::U16: return 2;
    case TSlotKind::I32:
    case TSlotKind::Var: return 4;
    case TSlotKind::Bool: return 1;
    case TSlotKind::I64:
    case TSlotKind::F64:
    case TSlotKind::Cur: return 8;
    case TSlotKind::None: return 0;
    }
    return 0;
}

// Null and Empty are one thing to a record: both become a set null bit.
bool IsBlank(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// Compares instead of subtracting, as the difference of two 64-bit numbers can overflow.
int Sign(std::int64_t a, std::int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }
int SignF(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// Folds the letters a to z and leaves other bytes as they are, whatever the locale: 97 becomes 65.
unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// With partial, a is the stored text and b the key, and a is cut to the key's length: "Smith"
// equals the key "Sm", while "S" stays shorter and sorts before it. The order of the arguments
// therefore matters.
int CompareText(std::string_view a, std::string_view b, bool ci, bool partial)
{
    if (partial && a.size() > b.size())
        a = a.substr(0, b.size());
    if (!ci) {
        // string_view compares chars as unsigned, so this path orders bytes above 127 the same way
        // as the loop below.
        int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (ci) {
            x = Fold(x);
            y = Fold(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return Sign(static_cast<std::int64_t>(a.size()), static_cast<std::int64_t>(b.size()));
}

// The UTF-16 bytes of a key, read the same way as those of a record.
std::string_view WideBytes(const std::u16string& w)
{
    // The view borrows the key's storage, so the key must outlive it. Lengths are in bytes: three
    // units give six.
    return std::string_view(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}

// Wide texts lie in records at any byte offset, so their units are loaded
// byte-wise rather than through a char16_t pointer.
int CompareWide(std::string_view a, std::string_view b, bool ci, bool partial)
{
    // Works in units of two bytes. Comparing the raw bytes would put the low byte of a
    // little-endian unit first and sort U+0100 before the letter a.
    std::size_t na = a.size() / 2, nb = b.size() / 2;
    if (partial && na > nb)
        na = nb;
    std::size_t n = std::min(na, nb);
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = LoadAt<char16_t>(reinterpret_cast<const std::uint8_t*>(a.data()) + 2 * i);
        char16_t y = LoadAt<char16_t>(reinterpret_cast<const std::uint8_t*>(b.data()) + 2 * i);
        if (ci) {
            if (x >= u'a' && x <= u'z')
                x = static_cast<char16_t>(x - 32);
            if (y >= u'a' && y <= u'z')
                y = static_cast<char16_t>(y - 32);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return Sign(static_cast<std::int64_t>(na), static_cast<std::int64_t>(nb));
}

} // namespace

// ---------------------------------------------------------------------------
// Layout

TSlotKind TLayout::KindOf(TFieldType type)
{
    // Columns of the same kind share one storage form. None is the answer both for a data set,
    // which has no slot, and for a type that cannot be stored; FromDefs tells the two apart by the
    // type.
    switch (type) {
    case ftSmallint: return TSlotKind::I16;
    case ftWord: return TSlotKind::U16;
    case ftInteger:
    case ftAutoInc: return TSlotKind::I32;
    case ftLargeint: return TSlotKind::I64;
    case ftBoolean: return TSlotKind::Bool;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime: return TSlotKind::F64;
    case ftBCD: return TSlotKind::Cur;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes: return TSlotKind::Var;
    case ftDataSet: return TSlotKind::None;
    default: return TSlotKind::None;
    }
}

namespace {
// How the read slots read a column of a layout whose fixed area takes
// fixedSize bytes, as ReadValue reads it (offsets and the null bit aside).
TReadSlot ReadSlotOf(const TColumn& c, std::uint32_t fixedSize)
{
    using S = TReadSlot;
    S r;
    switch (c.Kind) {
    case TSlotKind::I16: r.Type = varSmallint; break;
    case TSlotKind::U16: r.Type = varInteger; break; // a Word reads as an Integer
    case TSlotKind::I32: r.Type = varInteger; break;
    case TSlotKind::I64: r.Type = varInt64; break;
    case TSlotKind::Bool: r.Type = varBoolean; break;
    case TSlotKind::Cur: r.Type = varCurrency; break;
    case TSlotKind::F64: r.Type = c.Type == ftDate || c.Type == ftTime || c.Type == ftDateTime ? varDate : varDouble; break;
    case TSlotKind::Var:
        // Wide texts and byte columns do not read as a plain AnsiString, so they are kept apart
        // from the text reads.
        r.How = c.Type == ftWideString || c.Type == ftBytes || c.Type == ftVarBytes ? S::Other : S::Text;
        r.Offset = static_cast<std::uint16_t>(c.Offset);
        return r;
    case TSlotKind::None: return r;
    }
    // The read is meant to load eight bytes and shift the slot out of them, so bits is the part of
    // the load that is not the slot: 32 for an Integer, 48 for a Word, 56 for a Boolean.
    const std::uint32_t size = SlotSize(c.Kind), bits = 64 - 8 * size;
    r.Down = static_cast<std::uint8_t>(bits);
    // A Word and a Boolean (0 or 1 in a valid record) have no sign.
    r.Clear = c.Kind == TSlotKind::U16 || c.Kind == TSlotKind::Bool ? static_cast<std::uint8_t>(bits) : 0;
    // The eight-byte load must stay inside the fixed area. It starts at the slot if there is room
    // behind it, else it ends with the slot: an Integer at offset 5 of a 9-byte area is loaded
    // from offset 1. If neither fits, as with an Integer at 1 in a 5-byte area, How keeps its
    // initial value.
    if (c.Offset + 8 <= fixedSize) {
        r.How = S::Fixed;
        r.Offset = static_cast<std::uint16_t>(c.Offset);
        r.Up = static_cast<std::uint8_t>(bits); // the slot is the load's first bytes
    } else if (c.Offset + size >= 8) {
        r.How = S::Fixed;
        r.Offset = static_cast<std::uint16_t>(c.Offset + size - 8); // the slot is its last
    }
    return r;
}
} // namespace

// Derives from the column list what the record functions need, and clears the earlier lists first,
// so it can run again. For a text and a Boolean the null bits take 1 byte, the text's end offset
// lies at 1, the Boolean at 5, and FixedSize is 6.
void TLayout::Finish()
{
    // One bit per column, rounded up to whole bytes: 8 columns take 1 byte, 9 take 2. Data-set
    // columns have a bit too, so bit numbers equal column numbers.
    NullBytes = static_cast<std::uint32_t>((Columns.size() + 7) / 8);
    std::uint32_t off = NullBytes;
    LastVar = -1;
    NestedColumns.clear();
    CheckedSlots.clear();
    ReadSlots.clear();
    ByName.clear();
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        TColumn& c = Columns[i];
        // emplace keeps an entry that is already there, so of two names that differ in case alone
        // the first column is the one found.
        ByName.emplace(c.Name.UpperCase().str(), static_cast<int>(i));
        c.Kind = KindOf(c.Type);
        c.Offset = off;
        off += SlotSize(c.Kind);
        c.NestedIndex = -1;
        if (c.Type == ftDataSet) {
            c.NestedIndex = static_cast<int>(NestedColumns.size());
            NestedColumns.push_back(static_cast<int>(i));
        }
        if (c.Kind == TSlotKind::Var) {
            // A text stores where it ends, and it begins where the previous text ends. This link
            // leads to that previous text; the first text has none and begins at FixedSize.
            c.PrevVar = LastVar;
            LastVar = static_cast<int>(i);
        }
        if (c.Kind == TSlotKind::Bool)
            CheckedSlots.push_back({c.Offset, TCheckedSlot::Bool});
        else if (c.Kind == TSlotKind::Var)
            CheckedSlots.push_back({c.Offset, c.Type == ftWideString ? TCheckedSlot::Wide : TCheckedSlot::Text});
    }
    FixedSize = off;
    // A second pass, because a read slot depends on FixedSize, which is known once the last column
    // has its offset.
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        const TColumn& c = Columns[i];
        TReadSlot r;
        // Read slots keep offsets in 16 bits. In a larger layout they stay at their defaults.
        if (FixedSize <= 0xFFFF) {
            r = ReadSlotOf(c, FixedSize);
            r.NullByte = static_cast<std::uint16_t>(i >> 3);
            r.NullMask = static_cast<std::uint8_t>(1u << (i & 7));
            // The start of the first text is the same in each record, so it is kept as a number.
            // For a later text, Start is the place of the slot that holds the previous text's end.
            if (r.How == TReadSlot::Text && c.PrevVar < 0) {
                r.How = TReadSlot::FirstText;
                r.Start = static_cast<std::uint16_t>(FixedSize);
            } else if (r.How == TReadSlot::Text) {
                r.Start = static_cast<std::uint16_t>(Columns[static_cast<std::size_t>(c.PrevVar)].Offset);
            }
        }
        ReadSlots.push_back(r);
    }
}

// Builds the layout of the definitions and, by calling itself, of the definitions nested in them.
// A type without a storage form raises here, before a row exists that could not hold it.
std::shared_ptr<TLayout> TLayout::FromDefs(const TFieldDefs* defs)
{
    auto l = std::make_shared<TLayout>();
    for (int i = 0; i < defs->Count(); ++i) {
        TFieldDef* d = defs->Items(i);
        if (TLayout::KindOf(d->DataType) == TSlotKind::None && d->DataType != ftDataSet)
            DatabaseError("Field '" + d->Name + "' is of a type the client data set cannot hold");
        TColumn c;
        c.Name = d->Name;
        c.Type = d->DataType;
        c.Size = d->Size;
        c.Precision = d->Precision;
        c.Flags = static_cast<std::uint16_t>((d->Required ? cfRequired : 0) | (d->ReadOnly ? cfReadOnly : 0) |
                                             (d->Hidden ? cfHidden : 0) | (d->FixedChar ? cfFixedChar : 0) |
                                             (d->ProviderFlags.Contains(pfInUpdate) ? cfInUpdate : 0) |
                                             (d->ProviderFlags.Contains(pfInWhere) ? cfInWhere : 0) |
                                             (d->ProviderFlags.Contains(pfInKey) ? cfInKey : 0) |
                                             (d->ProviderFlags.Contains(pfHidden) ? cfProviderHidden : 0));
        if (d->DataType == ftDataSet)
            c.Nested = FromDefs(const_cast<TFieldDef*>(d)->ChildDefs());
        l->Columns.push_back(std::move(c));
    }
    // Comes after the last column is added, since the offsets and the size of the null bits depend
    // on the whole list.
    l->Finish();
    return l;
}

void TLayout::ToDefs(TFieldDefs* defs) const
{
    defs->Clear();
    for (const TColumn& c : Columns) {
        TFieldDef* d = defs->AddFieldDef();
        d->Name = c.Name;
        d->DataType = c.Type;
        d->Size = c.Size;
        d->Precision = c.Precision;
        d->Required = (c.Flags & cfRequired) != 0;
        d->ReadOnly = (c.Flags & cfReadOnly) != 0;
        d->Hidden = (c.Flags & cfHidden) != 0;
        d->FixedChar = (c.Flags & cfFixedChar) != 0;
        // Collected in a set of its own and assigned whole, so flags that a new definition may
        // start with do not survive.
        TProviderFlags pf;
        if (c.Flags & cfInUpdate)
            pf << pfInUpdate;
        if (c.Flags & cfInWhere)
            pf << pfInWhere;
        if (c.Flags & cfInKey)
            pf << pfInKey;
        if (c.Flags & cfProviderHidden)
            pf << pfHidden;
        d->ProviderFlags = pf;
        if (c.Nested)
            c.Nested->ToDefs(d->ChildDefs());
    }
}

// Upper-cases the name in the same way as Finish did for its entries; -1 means that there is no
// such column.
int TLayout::IndexOf(const AnsiString& name) const
{
    auto it = ByName.find(name.UpperCase().str());
    return it == ByName.end() ? -1 : it->second;
}

// ---------------------------------------------------------------------------
// Records

Variant ReadValue(const TLayout& l, const std::uint8_t* rec, int col)
{
    // The null bit is asked before the slot: MakeRecord leaves a blank's slot at zero, so a Null
    // Integer would otherwise read as 0.
    const TColumn& c = l.Columns[static_cast<std::size_t>(col)];
    if (c.Kind == TSlotKind::None || IsNullAt(l, rec, col))
        return Null();
    const std::uint8_t* p = rec + c.Offset;
    switch (c.Kind) {
    case TSlotKind::I16: return LoadAt<std::int16_t>(p);
    // Widened to int, so that 65535 does not turn into a negative number.
    case TSlotKind::U16: return static_cast<int>(LoadAt<std::uint16_t>(p));
    case TSlotKind::I32: return LoadAt<std::int32_t>(p);
    case TSlotKind::I64: return static_cast<long long>(LoadAt<std::int64_t>(p));
    case TSlotKind::Bool: return *p != 0;
    case TSlotKind::Cur: return Currency::FromRaw(LoadAt<std::int64_t>(p));
    case TSlotKind::F64: {
        double d = LoadAt<double>(p);
        if (c.Type == ftDate || c.Type == ftTime || c.Type == ftDateTime)
            return TDateTime(d);
        return d;
    }
    case TSlotKind::Var: {
        std::string_view b = ReadBytes(l, rec, col);
        if (c.Type == ftWideString)
            return WideString(WideFromBytes(b));
        if (c.Type == ftBytes || c.Type == ftVarBytes)
            return VarArrayFromBytes(b);
        return AnsiString(b);
    }
    case TSlotKind::None: break;
    }
    return Null();
}

struct TRecOwner::TAdopted : Block {
    std::vector<std::uint8_t> Bytes;
};

TRecOwner TRecOwner::Allocate(std::size_t size, bool zeroed)
{
    // The block header and the bytes share one allocation, with the bytes right behind the header.
    // Release frees both at once.
    void* p = ::operator new(sizeof(Block) + size);
    TRecOwner o;
    o.m_block = new (p) Block;
    o.m_block->Data = reinterpret_cast<std::uint8_t*>(o.m_block + 1);
    if (zeroed)
        std::memset(o.Bytes(), 0, size);
    return o;
}

TRecOwner TRecOwner::Adopt(std::vector<std::uint8_t>&& bytes)
{
    auto* block = new TAdopted;
    // The data pointer is taken after the move, from the vector in its final place. The vector
    // must not grow from then on, or records pointing into it would be left behind.
    block->Bytes = std::move(bytes);
    block->Data = block->Bytes.data();
    block->Adopted = true;
    TRecOwner o;
    o.m_block = block;
    return o;
}

void TRecOwner::Release() noexcept
{
    // The holder that brings the count from 1 to 0 frees the block. Release and acquire together
    // make the other holders' last accesses come before that.
    if (m_block && m_block->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // A block must go the way it came: an adopted one is deleted as its full type, so that its
        // vector is freed, and an allocated one has its header destroyed and its raw memory
        // returned.
        if (m_block->Adopted) {
            delete static_cast<TAdopted*>(m_block);
        } else {
            m_block->~Block();
            ::operator delete(m_block);
        }
    }
    m_block = nullptr;
}

// Expects a value that is not blank; the caller deals with the null bit. Texts fall to the default
// case, as MakeRecord writes their end offsets itself.
void WriteSlot(const TColumn& c, std::uint8_t* p, const Variant& v)
{
    switch (c.Kind) {
    case TSlotKind::I16: Store<std::int16_t>(p, static_cast<std::int16_t>(v.AsInteger())); break;
    case TSlotKind::U16: Store<std::uint16_t>(p, static_cast<std::uint16_t>(v.AsInteger())); break;
    case TSlotKind::I32: Store<std::int32_t>(p, v.AsInteger()); break;
    case TSlotKind::I64: Store<std::int64_t>(p, v.AsInt64()); break;
    case TSlotKind::Bool: *p = v.AsBoolean() ? 1 : 0; break;
    case TSlotKind::Cur: Store<std::int64_t>(p, v.AsCurrency().Raw()); break;
    case TSlotKind::F64:
        Store<double>(p, (c.Type == ftDate || c.Type == ftTime || c.Type == ftDateTime) ? v.AsDateTime().Val
                                                                                       : v.AsDouble());
        break;
    default: break;
    }
}

// Goes over the values twice: first it turns the texts into bytes and adds up the size, then it
// fills a single buffer of that size. Values missing at the end of the list count as Null. "abc"
// and True make a record of 6 + 3 = 9 bytes whose text end is 9.
TRecData MakeRecord(const TLayout& l, std::span<const Variant> values)
{
    std::vector<std::string> var(l.Columns.size());
    std::uint32_t total = l.FixedSize;
    for (std::size_t i = 0; i < l.Columns.size(); ++i) {
        const TColumn& c = l.Columns[i];
        if (c.Kind != TSlotKind::Var || i >= values.size() || IsBlank(values[i]))
            continue;
        const Variant& v = values[i];
        if (c.Type == ftWideString) {
            WideString w = VarToWideStr(v);
            var[i].assign(reinterpret_cast<const char*>(w.str().data()), w.str().size() * 2);
        } else if (VarIsArray(v)) {
            var[i] = VarArrayToByteString(v);
        } else {
            var[i] = VarToStr(v).str();
        }
        total += static_cast<std::uint32_t>(var[i].size());
    }
    // The null bits are set by OR below and the slots of blanks are not written, so both rely on
    // the buffer starting as zeros.
    TRecOwner buf = TRecOwner::Allocate(total);
    std::uint8_t* rec = buf.Bytes();
    std::uint32_t varPos = l.FixedSize;
    for (std::size_t i = 0; i < l.Columns.size(); ++i) {
        const TColumn& c = l.Columns[i];
        bool blank = i >= values.size() || IsBlank(values[i]);
        // A data-set column keeps its bit clear whatever value it was given.
        if (blank && c.Kind != TSlotKind::None)
            rec[i >> 3] = static_cast<std::uint8_t>(rec[i >> 3] | (1u << (i & 7)));
        std::uint8_t* p = rec + c.Offset;
        // A blank text writes its end too, equal to its start. The next text begins there, and
        // ValidRecord refuses ends that go backwards.
        if (c.Kind == TSlotKind::Var) {
            std::memcpy(rec + varPos, var[i].data(), var[i].size());
            varPos += static_cast<std::uint32_t>(var[i].size());
            Store<std::uint32_t>(p, varPos);
            continue;
        }
        if (!blank)
            WriteSlot(c, p, values[i]);
    }
    TRecData r;
    r.Data = rec;
    r.Size = total;
    r.Owner = std::move(buf);
    return r;
}

// Checks a record against the layout so that later reads can trust its offsets. It must pass
// before a record of foreign bytes is read.
bool ValidRecord(const TLayout& l, const std::uint8_t* rec, std::uint32_t size)
{
    // Has to come first: the loop reads slots of the fixed area without looking at the size again.
    if (size < l.FixedSize)
        return false;
    std::uint32_t pos = l.FixedSize;
    // The slots come in column order, so pos moves along the texts as they lie in the record and
    // each end is checked against the one before.
    for (const TLayout::TCheckedSlot& slot : l.CheckedSlots) {
        if (slot.What == TLayout::TCheckedSlot::Bool) {
            if (rec[slot.Offset] > 1)
                return false;
            continue;
        }
        std::uint32_t end = LoadAt<std::uint32_t>(rec + slot.Offset);
        // An end before its start would give a negative length, and one past size would reach
        // outside the record. An end equal to the start is an empty text.
        if (end < pos || end > size)
            return false;
        if (slot.What == TLayout::TCheckedSlot::Wide && (end - pos) % 2 != 0)
            return false;
        pos = end;
    }
    // The last text must end exactly with the record. Without texts pos is still FixedSize, so the
    // record may hold nothing beyond its fixed area.
    return pos == size;
}

// Orders two records by one column: a blank sorts before a value, and two blanks are equal. The
// data-set columns compare equal, having no value.
int CompareColumn(const TLayout& l, const std::uint8_t* a, const std::uint8_t* b, int col, bool ci)
{
    bool na = IsNullAt(l, a, col), nb = IsNullAt(l, b, col);
    if (na || nb)
        return na == nb ? 0 : na ? -1 : 1;
    const TColumn& c = l.Columns[static_cast<std::size_t>(col)];
    switch (c.Kind) {
    case TSlotKind::F64: return SignF(LoadAt<double>(a + c.Offset), LoadAt<double>(b + c.Offset));
    case TSlotKind::Var:
        if (c.Type == ftWideString)
            return CompareWide(ReadBytes(l, a, col), ReadBytes(l, b, col), ci, false);
        return CompareText(ReadBytes(l, a, col), ReadBytes(l, b, col), ci, false);
    case TSlotKind::None: return 0;
    // The other kinds compare as whole numbers. For Currency these are the raw counts, so 1.5 is
    // 15000 and no rounding enters.
    default: return Sign(ReadInt(l, a, col), ReadInt(l, b, col));
    }
}

// Converts the search value to the column's form once, so that a search over many rows does not
// repeat it. A blank value leaves the key Null; a text that is no number raises for a numeric
// column.
TKeyValue MakeKey(const TLayout& l, int col, const Variant& value)
{
    TKeyValue k;
    if (IsBlank(value))
        return k;
    k.Null = false;
    const TColumn& c = l.Columns[static_cast<std::size_t>(col)];
    switch (c.Kind) {
    case TSlotKind::Var:
        if (c.Type == ftWideString)
            k.W = VarToWideStr(value).str();
        else if (VarIsArray(value))
            k.S = VarArrayToByteString(value);
        else
            k.S = VarToStr(value).str();
        break;
    case TSlotKind::F64:
        k.D = (c.Type == ftDate || c.Type == ftTime || c.Type == ftDateTime) ? VarToDateTime(value).Val
              : VarIsStr(value)                                              ? StrToFloat(value.AsString())
                                                                             : value.AsDouble();
        break;
    case TSlotKind::Cur:
        k.I = (VarIsStr(value) ? StrToCurr(value.AsString().Trim()) : value.AsCurrency()).Raw();
        break;
    case TSlotKind::Bool: k.I = value.AsBoolean() ? 1 : 0; break;
    case TSlotKind::None: break;
    default: {
        TVarType t = value.VarType() & varTypeMask;
        // A fraction cannot equal a whole number but still has a place among them. 2.0 becomes the
        // whole key 2, while 2.5 sets IsFloat and is compared as a double, between 2 and 3.
        if (t == varDouble || t == varSingle || t == varCurrency) {
            k.D = value.AsDouble();
            k.I = static_cast<std::int64_t>(k.D);
            k.IsFloat = k.D != static_cast<double>(k.I);
        } else {
            k.I = VarIsStr(value) ? StrToInt64(value.AsString().Trim()) : value.AsInt64();
        }
        break;
    }
    }
    return k;
}

namespace {

// Comparisons of a stored value (not blank) with a key (not blank), shared by
// searches over records and over cached columns.
int CompareBytesWithKey(TFieldType type, std::string_view bytes, const TKeyValue& key, bool ci, bool partial)
{
    if (type == ftWideString)
        return CompareWide(bytes, WideBytes(key.W), ci, partial);
    // Ignoring case applies to texts alone: in a byte column 97 and 65 are different bytes, not
    // two forms of a letter.
    return CompareText(bytes, key.S, ci && type != ftBytes && type != ftVarBytes, partial);
}

int CompareIntWithKey(std::int64_t v, const TKeyValue& key)
{
    return key.IsFloat ? SignF(static_cast<double>(v), key.D) : Sign(v, key.I);
}

} // namespace

// Puts blanks first just as CompareColumn does, so a search among sorted rows agrees with the sort
// that placed them.
int CompareWithKey(const TLayout& l, const std::uint8_t* rec, int col, const TKeyValue& key, bool ci, bool partial)
{
    bool nr = IsNullAt(l, rec, col);
    if (nr || key.Null)
        return nr == key.Null ? 0 : nr ? -1 : 1;
    const TColumn& c = l.Columns[static_cast<std::size_t>(col)];
    switch (c.Kind) {
    case TSlotKind::Var: return CompareBytesWithKey(c.Type, ReadBytes(l, rec, col), key, ci, partial);
    case TSlotKind::F64: return SignF(ReadFloat(l, rec, col), key.D);
    case TSlotKind::None: return 0;
    default: return CompareIntWithKey(ReadInt(l, rec, col), key);
    }
}

// Compares bytes rather than values. One shared record, or none on both sides, is the same at
// once; a record against none is different.
bool SameRecord(const TRecData& a, const TRecData& b)
{
    if (a.Data == b.Data)
        return true;
    return a.Size == b.Size && a.Data && b.Data && std::memcmp(a.Data, b.Data, a.Size) == 0;
}

// ---------------------------------------------------------------------------
// Column cache

TCachedKey::TCachedKey(const TLayout& l, int col, const TColumnValues& values, const Variant& value,
                       bool caseInsensitive, bool partial)
    : Values(&values), Key(MakeKey(l, col, value)), CaseInsensitive(caseInsensitive), Partial(partial)
{
    // The way of comparing is settled here once, so that the test of a row has no need to look at
    // the column's type and the options again.
    const TColumn& c = l.Columns[static_cast<std::size_t>(col)];
    Type = c.Type;
    if (Key.Null) {
        Mode = Blank;
        return;
    }
    switch (c.Kind) {
    case TSlotKind::Var: {
        bool bytes = c.Type == ftBytes || c.Type == ftVarBytes;
        // Plain equality of bytes is enough when case counts, or the column holds bytes, and the
        // whole text must match. Wide, partial and case-blind searches need the real comparison.
        Mode = c.Type != ftWideString && !partial && (!caseInsensitive || bytes) ? ExactText : Text;
        // Head takes the start of the key, at most its own size. A wide key lies in Key.W and
        // leaves Key.S empty, so nothing is copied for it.
        std::memcpy(Head, Key.S.data(), std::min(Key.S.size(), sizeof Head));
        break;
    }
    case TSlotKind::F64: Mode = Float; break;
    case TSlotKind::None: Mode = Any; break;
    default: Mode = Key.IsFloat ? IntAsFloat : Int; break;
    }
}

// Decides the modes listed here. ExactText and Int end in the default and answer False, so they
// have to be settled before this call.
bool TCachedKey::MatchesSlow(std::size_t i) const
{
    switch (Mode) {
    // A text column has no Null list, as PrepareColumn leaves it empty; there the cached text
    // itself tells whether it is blank.
    case Blank: return Values->Null.empty() ? Values->S[i].Null() : Values->Null[i] != 0;
    case Text: {
        const TCachedText& t = Values->S[i];
        return !t.Null() && CompareBytesWithKey(Type, t.View(), Key, CaseInsensitive, Partial) == 0;
    }
    case IntAsFloat: return !Values->Null[i] && CompareIntWithKey(Values->I[i], Key) == 0;
    case Float: return !Values->Null[i] && SignF(Values->D[i], Key.D) == 0;
    case Any: return true;
    default: return false;
    }
}

namespace {

// Marks what an earlier version of the rows left in the cache as stale.
void RefreshCache(TRowStore& s)
{
    TColumnCache& c = s.Cache;
    std::size_t cols = s.Layout->Columns.size();
    // The same version means that no row changed since the cache was filled, so it stays.
    if (c.Valid && c.Version == s.Version)
        return;
    c.Valid = true;
    c.Version = s.Version;
    c.LiveReady = false;
    c.Columns.resize(cols);
    // The columns lose their ready marks but keep their vectors, whose memory the next fill can
    // use again.
    c.Ready.assign(cols, 0);
}

void PrepareColumn(TColumnValues& v, const TColumn& c, std::size_t n)
{
    v.S.clear();
    v.Null.clear();
    v.D.clear();
    v.I.clear();
    if (c.Kind == TSlotKind::Var) {
        v.S.resize(n);
        return;
    }
    // Starts with each entry blank, so the rows that are skipped because they are gone read as
    // Null.
    v.Null.assign(n, 1);
    if (c.Kind == TSlotKind::F64)
        v.D.resize(n);
    else
        v.I.resize(n);
}

// One column being filled, the storage of its vectors taken once rather
// than looked up again for every value.
struct TColumnFill {
    const TColumn* C;
    int Col;
    std::uint8_t* Null;
    std::int64_t* I;
    double* D;
    TCachedText* S;

    // Holds bare pointers into the vectors, so it must be made after they have their final size; a
    // later resize may leave it dangling.
    TColumnFill(const TColumn& c, int col, TColumnValues& v)
        : C(&c), Col(col), Null(v.Null.data()), I(v.I.data()), D(v.D.data()), S(v.S.data())
    {
    }
};

// One value of a row (a row without a record is blank in every column).
inline void FillValue(const TColumnFill f, const TLayout& l, const std::uint8_t* rec, std::size_t i)
{
    const TSlotKind kind = f.C->Kind;
    // The record is tested first, as a row without one has no null bits to read.
    const bool blank = !rec || (kind != TSlotKind::None && IsNullAt(l, rec, f.Col));
    const std::uint8_t* p = blank ? nullptr : rec + f.C->Offset;
    switch (kind) {
    case TSlotKind::Var: {
        TCachedText& t = f.S[i];
        if (blank) {
            t = {};
            return;
        }
        // The cached text points into the record and copies no more than its head, so the record
        // must outlive the entry.
        std::string_view b = ReadBytes(l, rec, f.Col);
        t.Data = b.data();
        t.Size = static_cast<std::uint32_t>(b.size());
        // Cleared first, so a text shorter than Head is followed by zeros and not by what an
        // earlier value left there.
        std::memset(t.Head, 0, sizeof t.Head);
        std::memcpy(t.Head, b.data(), std::min(b.size(), sizeof t.Head));
        return;
    }
    case TSlotKind::F64:
        f.D[i] = blank ? 0.0 : LoadAt<double>(p);
        break;
    case TSlotKind::I32: f.I[i] = blank ? 0 : LoadAt<std::int32_t>(p); break;
    case TSlotKind::None: break;
    default: f.I[i] = blank ? 0 : ReadInt(l, rec, f.Col); break;
    }
    f.Null[i] = blank;
}

} // namespace

// Fills the columns asked for that are not yet ready, and the live flags if they are missing.
// Entries are indexed by row number, not by position in the order. A caller that has the live rows
// and their records at hand passes them in live, which spares the walk over Rows.
void TRowStore::CacheColumns(std::span<const int> cols, const TLiveRows* live)
{
    RefreshCache(*this);
    const TLayout& l = *Layout;
    std::size_t n = Rows.size();
    std::vector<int> missing;
    for (int col : cols) {
        std::size_t c = static_cast<std::size_t>(col);
        // A column named twice in cols is taken once, otherwise it would be prepared and filled
        // twice.
        if (Cache.Ready[c] || std::find(missing.begin(), missing.end(), col) != missing.end())
            continue;
        if (!Cache.Columns[c])
            Cache.Columns[c] = std::make_unique<TColumnValues>();
        PrepareColumn(*Cache.Columns[c], l.Columns[c], n);
        missing.push_back(col);
    }
    bool fillLive = !Cache.LiveReady;
    if (!fillLive && missing.empty())
        return;
    // Made after the loop above has sized the vectors, because a fill keeps pointers into them.
    std::vector<TColumnFill> fills;
    for (int col : missing)
        fills.emplace_back(l.Columns[static_cast<std::size_t>(col)], col, *Cache.Columns[static_cast<std::size_t>(col)]);
    auto extract = [&](std::size_t id, const std::uint8_t* rec) {
        for (const TColumnFill& f : fills)
            FillValue(f, l, rec, id);
    };
    // Asking for a record a few rows ahead hides the wait for memory: its
    // null flags and the last slot read, which may lie a line further on.
    constexpr std::size_t ahead = 12;
    std::uint32_t lastSlot = 0;
    for (int col : missing)
        lastSlot = std::max(lastSlot, l.Columns[static_cast<std::size_t>(col)].Offset);
    auto prefetch = [lastSlot](const std::uint8_t* rec) {
        __builtin_prefetch(rec);
        __builtin_prefetch(rec + lastSlot);
    };
    if (live) {
        // Rows that live does not list stay marked as gone, so the list has to be complete.
        if (fillLive)
            Cache.Live.assign(n, 0);
        std::size_t count = live->Ids.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (i + ahead < count && live->Recs[i + ahead])
                prefetch(live->Recs[i + ahead]);
            std::size_t id = static_cast<std::size_t>(live->Ids[i]);
            if (fillLive)
                Cache.Live[id] = 1;
            extract(id, live->Recs[i]);
        }
    } else {
        if (fillLive)
            Cache.Live.resize(n);
        // Without a list the rows themselves tell which are gone. Those are not extracted and keep
        // the blank entries of PrepareColumn.
        for (std::size_t i = 0; i < n; ++i) {
            if (i + ahead < n && !missing.empty() && Rows[i + ahead].Cur.Data)
                prefetch(Rows[i + ahead].Cur.Data);
            const TRow& row = Rows[i];
            if (fillLive)
                Cache.Live[i] = row.Gone ? 0 : 1;
            if (!row.Gone)
                extract(i, row.Cur.Data);
        }
    }
    // Set after the fill, so an exception on the way leaves no half-filled column marked as ready.
    Cache.LiveReady = true;
    for (int col : missing)
        Cache.Ready[static_cast<std::size_t>(col)] = 1;
}

// Records that one row changed and carries a valid cache over to the new version by refilling that
// row's entries, so an edit does not cost a new pass over the store. Call it after the row has its
// new state.
void TRowStore::TouchRow(int id)
{
    // Asked before Touch, which moves the store on from the version the cache belongs to.
    const bool current = Cache.Valid && Cache.Version == Version;
    Touch();
    TouchedRow = id;
    TouchedAt = Version;
    // A cache that was stale already stays so; the next CacheColumns fills it anew.
    if (!current)
        return;
    Cache.Version = Version;
    const TLayout& l = *Layout;
    const std::size_t n = Rows.size(), i = static_cast<std::size_t>(id);
    // A row added since the cache was filled (an insert) takes a new entry.
    if (Cache.LiveReady)
        Cache.Live.resize(n, 0);
    // Brings the ready columns to the new row count before an entry is written. Entries added this
    // way start blank.
    for (std::size_t c = 0; c < Cache.Ready.size(); ++c) {
        if (!Cache.Ready[c])
            continue;
        TColumnValues& v = *Cache.Columns[c];
        const TSlotKind kind = l.Columns[c].Kind;
        if (kind == TSlotKind::Var) {
            v.S.resize(n);
            continue;
        }
        v.Null.resize(n, 1);
        if (kind == TSlotKind::F64)
            v.D.resize(n);
        else if (kind != TSlotKind::None)
            v.I.resize(n);
    }
    const TRow& row = Rows[i];
    if (Cache.LiveReady)
        Cache.Live[i] = row.Gone ? 0 : 1;
    // The entries of a deleted row keep their last values; its Live flag is what says that they no
    // longer count.
    if (row.Gone)
        return;
    for (std::size_t c = 0; c < Cache.Ready.size(); ++c)
        if (Cache.Ready[c])
            FillValue(TColumnFill(l.Columns[c], static_cast<int>(c), *Cache.Columns[c]), l, row.Cur.Data, i);
}

// Tests the version before the ready marks, since marks of an older version say nothing about the
// present rows.
bool TRowStore::ColumnsCached(std::span<const int> cols) const
{
    if (!Cache.Valid || Cache.Version != Version)
        return false;
    for (int col : cols)
        if (!Cache.Ready[static_cast<std::size_t>(col)])
            return false;
    return true;
}

// Tells a search whether to read the records instead of building the cache, which pays off from
// the second search on. It also notes the search, so asking twice about an unchanged store gives
// True, then False.
bool TRowStore::SearchRecordsFirst(std::span<const int> cols)
{
    if (ColumnsCached(cols))
        return false;
    bool first = false;
    for (int col : cols) {
        const std::size_t c = static_cast<std::size_t>(col);
        if (Cache.SearchedAt.size() <= c)
            Cache.SearchedAt.resize(c + 1, 0);
        // Version + 1 is stored so that 0 can mean never searched, even at version 0. At version 5
        // the first search finds 0, answers True and leaves 6; the next finds 6. One column not
        // yet searched is enough for True.
        first = first || Cache.SearchedAt[c] != Version + 1;
        Cache.SearchedAt[c] = Version + 1;
    }
    return first;
}

// An empty column list still fills the live flags. The reference shows the store as it is now, so
// ask again after a change.
const std::vector<std::uint8_t>& TRowStore::LiveRows()
{
    CacheColumns({});
    return Cache.Live;
}

// The column's gone rows have entries too, so a reader must look at LiveRows beside it.
const TColumnValues& TRowStore::CachedColumn(int col)
{
    CacheColumns(std::span<const int>(&col, 1));
    return *Cache.Columns[static_cast<std::size_t>(col)];
}

// ---------------------------------------------------------------------------
// Store

TRow TRowStore::NewRow() const
{
    // Gives the row one empty store per data-set column, in the order of NestedColumns, so that a
    // column's NestedIndex finds its store.
    TRow row;
    for (int col : Layout->NestedColumns)
        row.Nested.push_back(std::make_shared<TRowStore>(Layout->Columns[static_cast<std::size_t>(col)].Nested));
    return row;
}

// Marks the row as gone and leaves it in Rows, as other row numbers would shift if it were
// removed.
void TRowStore::DeleteRow(TRow& row, bool logChanges)
{
    row.Gone = true;
    // A row inserted since the last merge is unknown to the provider, so its deletion leaves
    // nothing to log. Otherwise the original is kept for the delta; a modified row already has it,
    // and its current values must not replace it.
    if (logChanges && row.Status != usInserted) {
        if (row.Status == usUnmodified)
            row.Orig = row.Cur;
        row.Status = usDeleted;
        LogChange(row);
    } else {
        row.Status = usUnmodified;
        row.Seq = 0;
    }
    // The row may also be one that is not in Rows and so has no number. Then nothing can be
    // marked, and the whole store counts as changed.
    if (&row >= Rows.data() && &row < Rows.data() + Rows.size()) {
        Mark(static_cast<int>(&row - Rows.data()));
        TouchRow(static_cast<int>(&row - Rows.data()));
    } else {
        Touch();
    }
}

// Looks below a row just while it is there: the nested rows of a deleted row go with it and are no
// changes of their own.
bool HasChanges(const TRow& row)
{
    if (row.Status != usUnmodified)
        return true;
    if (!row.Gone)
        for (const auto& s : row.Nested)
            if (s->HasChanges())
                return true;
    return false;
}

bool TRowStore::HasChanges() const
{
    // With the changes known, the marked rows alone need a look. The list may still name rows cut
    // off since, hence the bounds check, and a mark means a possible change, not a certain one.
    if (ChangesKnown)
        return std::any_of(Marked.begin(), Marked.end(), [this](int id) {
            return static_cast<std::size_t>(id) < Rows.size() && detail::HasChanges(Rows[static_cast<std::size_t>(id)]);
        });
    return std::any_of(Rows.begin(), Rows.end(), [](const TRow& r) { return detail::HasChanges(r); });
}

// Notes a row that may hold changes. Repeats are swept out when the list reaches 64, 128, 256 and
// so on, which keeps it short without sorting at each call.
void TRowStore::MarkRow(int id)
{
    Marked.push_back(id);
    // A row edited again and again (a master row below which many rows are
    // posted) is kept once.
    if (Marked.size() >= 64 && (Marked.size() & (Marked.size() - 1)) == 0)
        MarkedRows();
}

const std::vector<int>& TRowStore::MarkedRows()
{
    std::sort(Marked.begin(), Marked.end());
    Marked.erase(std::unique(Marked.begin(), Marked.end()), Marked.end());
    // The list is sorted, so numbers past the last row all stand at its end.
    while (!Marked.empty() && static_cast<std::size_t>(Marked.back()) >= Rows.size())
        Marked.pop_back();
    return Marked;
}

// Counts a changed row once, plus the changes below it unless it is gone: a modified head with two
// inserted items gives 3, a deleted head with items gives 1.
int TRowStore::ChangeCount() const
{
    int n = 0;
    for (const TRow& r : Rows) {
        if (r.Status != usUnmodified)
            ++n;
        if (!r.Gone)
            for (const auto& s : r.Nested)
                n += s->ChangeCount();
    }
    return n;
}

// Makes the current values the new starting point: statuses, originals and sequence numbers go,
// here and in the nested stores. Deleted rows leave Order but stay in Rows, so the row numbers
// hold.
void TRowStore::MergeChangeLog()
{
    // An empty store (the rows below most of a document's rows) has no log:
    // a save of a large document does not walk them one by one.
    if (Rows.empty()) {
        NextSeq = 1;
        Marked.clear();
        ChangesKnown = true;
        return;
    }
    SaveAllForUndo();
    // With unknown changes, gone rows may be in the order without a mark, as after CancelUpdates,
    // so the order is cleaned in any case.
    bool gone = !ChangesKnown;
    auto merge = [&gone](TRow& r) {
        r.Status = usUnmodified;
        if (r.Orig.Assigned())
            r.Orig.Reset();
        r.Seq = 0;
        if (r.Gone)
            gone = true;
        else
            for (auto& s : r.Nested)
                s->MergeChangeLog();
    };
    // Known changes: the rows that may hold them alone (the others have
    // none of their own nor below them).
    if (ChangesKnown)
        for (int id : MarkedRows())
            merge(Rows[static_cast<std::size_t>(id)]);
    else
        std::for_each(Rows.begin(), Rows.end(), merge);
    Marked.clear();
    ChangesKnown = true;
    const std::size_t before = Order.size();
    if (gone)
        Order.erase(std::remove_if(Order.begin(), Order.end(), [&](int id) { return Rows[static_cast<std::size_t>(id)].Gone; }),
                    Order.end());
    NextSeq = 1;
    // Taking the log in changes no value a view or the column cache holds;
    // only rows leaving the order do.
    if (Order.size() != before)
        Touch();
}

// Puts the originals back and drops inserted rows, at this level and below. The undo copy is taken
// first, so an edit under way can still return to the state before this.
void TRowStore::CancelUpdates()
{
    SaveAllForUndo();
    for (TRow& r : Rows) {
        switch (r.Status) {
        case usInserted: r.Gone = true; break;
        case usModified:
        case usDeleted:
            // A modified row gets its old record back; a deleted one still has the original saved
            // at its deletion and is shown again.
            r.Cur = r.Orig.Get();
            r.Gone = false;
            break;
        case usUnmodified: break;
        }
        r.Status = usUnmodified;
        r.Orig.Reset();
        r.Seq = 0;
        for (auto& s : r.Nested)
            s->CancelUpdates();
    }
    // Rows inserted since are gone but still in the order: the next merge
    // walks every row.
    ForgetChanges();
    Touch();
}

std::atomic<std::uint64_t> CursorEpoch{1};

Variant ReadOtherValue(const TBrowsedRecord& b, int col) { return ReadValue(*b.Layout, b.Rec, col); }

// The counter is atomic, so threads asking at once get different numbers. It starts at 1.
std::uint64_t TRowStore::NewId()
{
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// Copies the rows, their order and their change log. The cache and the undo journal are not taken
// along, so the copy starts without either. Arenas are handed on because records may point into
// their bytes.
std::shared_ptr<TRowStore> TRowStore::Clone() const
{
    auto copy = std::make_shared<TRowStore>(Layout);
    copy->Id = Id;
    copy->AutoIncTop = AutoIncTop;
    copy->Rows = Rows;
    copy->Order = Order;
    copy->NextSeq = NextSeq;
    copy->Arenas = Arenas;
    copy->LeftOut = LeftOut;
    copy->Marked = Marked;
    copy->ChangesKnown = ChangesKnown;
    // The copied rows still share their nested stores with the originals, and a change below one
    // would show in the other; each store is therefore replaced by its own clone.
    for (TRow& r : copy->Rows)
        for (auto& s : r.Nested)
            s = s->Clone();
    return copy;
}

// Replaces the rows with those fetched on demand and clears LeftOut, so the store counts as loaded
// even if no row came.
void TRowStore::TakeFetched(TRowStore&& fetched)
{
    Rows = std::move(fetched.Rows);
    Order = std::move(fetched.Order);
    NextSeq = fetched.NextSeq;
    Marked = std::move(fetched.Marked);
    ChangesKnown = fetched.ChangesKnown;
    AutoIncTop = std::move(fetched.AutoIncTop);
    // Added to the arenas already held, because the rows just taken over may point into these
    // bytes.
    for (auto& a : fetched.Arenas)
        Arenas.push_back(std::move(a));
    LeftOut = false;
    // The rows were the provider's all along: an edit under way that is
    // cancelled gives them back as they came.
    if (Undo) {
        // Moves the journal's starting point to the fetched rows. With the old count and order, a
        // rollback would cut them off again.
        Undo->RowCount = Rows.size();
        Undo->Order = Order;
        Undo->NextSeq = NextSeq;
        Undo->AutoIncTop = AutoIncTop;
        if (Undo->Whole)
            Undo->Whole = Clone();
    }
    Touch();
}


// Starts a journal with the row count, the order and the counters. Row contents are not copied
// yet: each row is saved before its first change, so a small edit in a large store stays cheap.
void TRowStore::BeginUndo()
{
    Undo = std::make_unique<TUndoJournal>();
    Undo->RowCount = Rows.size();
    Undo->Order = Order;
    Undo->NextSeq = NextSeq;
    Undo->AutoIncTop = AutoIncTop;
}

// Must be called before the row changes. It does nothing without a journal, when the whole store
// is saved, for rows added since the start (a rollback cuts them off), and for a row saved before,
// whose first copy is the one that counts.
void TRowStore::SaveForUndo(int id)
{
    if (!Undo || Undo->Whole || id < 0 || static_cast<std::size_t>(id) >= Undo->RowCount || Undo->Saved.count(id))
        return;
    TRow copy = Rows[static_cast<std::size_t>(id)];
    // The nested rows are changed in place later: the copy keeps its own.
    for (auto& n : copy.Nested)
        n = n->AsBegun();
    Undo->Saved.emplace(id, std::move(copy));
}

// For changes that reach many rows at once: one copy of the whole store as it was at BeginUndo
// takes the place of single saves.
void TRowStore::SaveAllForUndo()
{
    if (Undo && !Undo->Whole)
        Undo->Whole = AsBegun();
}

// Gives a copy of the store as it stood at BeginUndo and leaves the edit running. Without a
// journal this is a plain clone of the present state.
std::shared_ptr<TRowStore> TRowStore::AsBegun() const
{
    if (Undo && Undo->Whole)
        return Undo->Whole->Clone();
    auto copy = Clone();
    if (!Undo)
        return copy;
    for (const auto& [id, row] : Undo->Saved) {
        TRow& r = copy->Rows[static_cast<std::size_t>(id)];
        // The assignment shares the saved row's nested stores, so they are cloned below to keep
        // the journal's copy untouched.
        r = row;
        for (auto& n : r.Nested)
            n = n->Clone();
    }
    // Cuts off the rows added since the start: with a count of 3 and five rows now, rows 3 and 4
    // go. Saved numbers lie below the count, so the loop above does not depend on these rows.
    copy->Rows.erase(copy->Rows.begin() + static_cast<std::ptrdiff_t>(Undo->RowCount), copy->Rows.end());
    copy->Order = Undo->Order;
    copy->NextSeq = Undo->NextSeq;
    copy->AutoIncTop = Undo->AutoIncTop;
    // The copied marks describe the changed state and may miss or misname rows of the earlier one,
    // so the copy has to look at its rows again.
    copy->ForgetChanges();
    return copy;
}

// Returns the store to its state at BeginUndo and ends the journal. Without one it does nothing,
// so a second call changes nothing.
void TRowStore::RollBack()
{
    if (!Undo)
        return;
    // Taken out of the store first, so that no journal is active while the rows are put back.
    std::unique_ptr<TUndoJournal> j = std::move(Undo);
    ForgetChanges();
    if (j->Whole) {
        Rows = std::move(j->Whole->Rows);
        Order = std::move(j->Whole->Order);
        NextSeq = j->Whole->NextSeq;
        AutoIncTop = std::move(j->Whole->AutoIncTop);
        Arenas = std::move(j->Whole->Arenas);
    } else {
        // A saved row comes back with its own copies of the nested stores, so a pointer to a
        // nested store taken during the edit no longer belongs to the row.
        for (auto& [id, row] : j->Saved)
            Rows[static_cast<std::size_t>(id)] = std::move(row);
        Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(j->RowCount), Rows.end());
        Order = std::move(j->Order);
        NextSeq = j->NextSeq;
        AutoIncTop = std::move(j->AutoIncTop);
    }
    // Many rows may have changed and the number of rows too, so the whole store is touched and the
    // column cache is not carried over.
    Touch();
}

} // namespace detail
