#include "platform/ole/VariantStream.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuards.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>

// The stream: "K", "V", the version byte, then one value.
//
// A value is a tag byte and the tag's payload. The tags of the scalar kinds
// are their varXxx codes (0x00 Empty to 0x14 Int64); varString, whose code
// does not fit a byte, is 0x20, and an array is 0x21:
//
//   Empty, Null                      nothing
//   ShortInt, Byte                   1 byte
//   Smallint, Word                   2 bytes
//   Integer, LongWord, Error         4 bytes
//   Single                           4 bytes, its IEEE bits
//   Int64, Currency (scaled)         8 bytes
//   Double, Date                     8 bytes, IEEE bits
//   Boolean                          1 byte, 0 or 1
//   String (ANSI)                    n, then n bytes as they stand
//   OleStr (wide)                    n, then n UTF-16 code units
//   Array                            element kind (a tag; 0x0C for Variant
//                                    elements), dimension count (1..64),
//                                    per dimension the low bound (zig-zag) and
//                                    the element count, then the elements with
//                                    the first index running fastest: a byte
//                                    array as one block of bytes, a Variant
//                                    array as one value each, any other kind
//                                    as the kind's payload alone
//
// Fixed-width numbers are little-endian; n, counts and bounds are base-128
// numbers of at most five bytes, written in the shortest form. Every value
// has exactly one form, so decoding and writing again gives the same bytes.

namespace {

constexpr std::uint8_t TagString = 0x20;
constexpr std::uint8_t TagArray = 0x21;
constexpr std::uint8_t TagVariant = static_cast<std::uint8_t>(varVariant);
constexpr int MaxDimensions = 64;

[[noreturn]] void Fail(const std::string& message)
{
    throw EVariantStreamError(AnsiString(message));
}

[[noreturn]] void CannotWrite(TVarType type)
{
    Fail("A Variant of type (" + VarTypeAsText(type).str() + ") cannot be marshalled");
}

// The tag of a kind, or -1 for a kind that does not travel.
int TagOf(TVarType type)
{
    switch (type) {
    case varEmpty:
    case varNull:
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varOleStr:
    case varError:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return type;
    case varString:
        return TagString;
    default:
        return -1;
    }
}

TVarType KindOf(std::uint8_t tag)
{
    return tag == TagString ? varString : static_cast<TVarType>(tag);
}

// The fewest bytes one array element of the kind takes in the stream, or 0
// for a kind arrays of the stream cannot hold.
std::size_t MinElementSize(std::uint8_t tag)
{
    switch (tag) {
    case varShortInt:
    case varByte:
    case varBoolean:
    case varOleStr:
    case TagString:
    case TagVariant:
        return 1;
    case varSmallint:
    case varWord:
        return 2;
    case varInteger:
    case varLongWord:
    case varError:
    case varSingle:
        return 4;
    case varInt64:
    case varCurrency:
    case varDouble:
    case varDate:
        return 8;
    default:
        return 0;
    }
}

// Writing

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out, std::vector<TVariantPieces::TBlock>* blocks = nullptr)
        : m_out(out), m_blocks(blocks)
    {
    }

    void Value(const Variant& v)
    {
        if (v.IsArray()) {
            Array(v);
            return;
        }
        int tag = TagOf(v.VarType());
        if (tag < 0)
            CannotWrite(v.VarType());
        m_out.push_back(static_cast<std::uint8_t>(tag));
        Payload(static_cast<std::uint8_t>(tag), v);
    }

private:
    void Fixed(std::uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            m_out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void Count(std::uint32_t value)
    {
        while (value >= 0x80) {
            m_out.push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        m_out.push_back(static_cast<std::uint8_t>(value));
    }
    void Length(std::size_t n)
    {
        if (n > INT_MAX)
            Fail("A text or array is too long to be marshalled");
        Count(static_cast<std::uint32_t>(n));
    }

    void Payload(std::uint8_t tag, const Variant& v)
    {
        switch (tag) {
        case varEmpty:
        case varNull:
            return;
        case varShortInt:
        case varByte:
            return Fixed(static_cast<std::uint64_t>(v.AsInt64()), 1);
        case varSmallint:
        case varWord:
            return Fixed(static_cast<std::uint64_t>(v.AsInt64()), 2);
        case varInteger:
        case varLongWord:
            return Fixed(static_cast<std::uint64_t>(v.AsInt64()), 4);
        case varError:
            return Fixed(static_cast<std::uint32_t>(v.AsError()), 4);
        case varInt64:
            return Fixed(static_cast<std::uint64_t>(v.AsInt64()), 8);
        case varCurrency:
            return Fixed(static_cast<std::uint64_t>(v.AsCurrency().Raw()), 8);
        case varSingle:
            return Fixed(std::bit_cast<std::uint32_t>(static_cast<float>(v.AsDouble())), 4);
        case varDouble:
            return Fixed(std::bit_cast<std::uint64_t>(v.AsDouble()), 8);
        case varDate:
            return Fixed(std::bit_cast<std::uint64_t>(v.AsDateTime().Val), 8);
        case varBoolean:
            m_out.push_back(v.AsBoolean() ? 1 : 0);
            return;
        case TagString: {
            AnsiString s = v.AsString();
            Length(s.str().size());
            m_out.insert(m_out.end(), s.str().begin(), s.str().end());
            return;
        }
        case varOleStr: {
            WideString w = v.AsWideString();
            Length(w.str().size());
            for (char16_t c : w.str())
                Fixed(c, 2);
            return;
        }
        case TagVariant:
            return Value(v);
        default:
            CannotWrite(KindOf(tag));
        }
    }

    void Array(const Variant& v)
    {
        TVarType elementType = v.VarType() & varTypeMask;
        int tag = elementType == varVariant ? TagVariant : TagOf(elementType);
        if (tag < 0 || MinElementSize(static_cast<std::uint8_t>(tag)) == 0 || (v.VarType() & varByRef))
            CannotWrite(v.VarType());
        int dims = VarArrayDimCount(v);
        if (dims < 1 || dims > MaxDimensions)
            CannotWrite(v.VarType());

        m_out.push_back(TagArray);
        m_out.push_back(static_cast<std::uint8_t>(tag));
        m_out.push_back(static_cast<std::uint8_t>(dims));
        std::vector<int> low(dims), high(dims);
        std::size_t total = 1;
        for (int d = 0; d < dims; ++d) {
            low[d] = VarArrayLowBound(v, d + 1);
            high[d] = VarArrayHighBound(v, d + 1);
            std::int64_t count = std::int64_t(high[d]) - low[d] + 1;
            // Zig-zag keeps small negative low bounds short.
            Count((static_cast<std::uint32_t>(low[d]) << 1) ^ static_cast<std::uint32_t>(low[d] >> 31));
            Length(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
            total *= static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
        }
        if (total == 0)
            return;

        if (tag == varByte) {
            std::span<const std::uint8_t> bytes = v.Bytes();
            if (m_blocks && bytes.size() >= TVariantPieces::kBlockBytes) {
                m_blocks->push_back({m_out.size(), bytes});
                return;
            }
            // Room for what follows the bytes too, so that a message around
            // a large array (a data packet) is not moved again, into a block
            // twice its size, for its last few bytes.
            if (bytes.size() > m_out.capacity() - m_out.size())
                m_out.reserve(std::max(m_out.capacity() * 2, m_out.size() + bytes.size() + (64 << 10)));
            m_out.insert(m_out.end(), bytes.begin(), bytes.end());
            return;
        }
        std::vector<int> index = low;
        for (std::size_t n = 0; n < total; ++n) {
            Payload(static_cast<std::uint8_t>(tag), dims == 1 ? v[index[0]] : v.GetElement(std::span<const int>(index)));
            // An index at the high bound starts again at the low one before
            // it is stepped, so it never steps past INT_MAX.
            for (int d = 0; d < dims; ++d) {
                if (index[d] < high[d]) {
                    ++index[d];
                    break;
                }
                index[d] = low[d];
            }
        }
    }

    std::vector<std::uint8_t>& m_out;
    std::vector<TVariantPieces::TBlock>* m_blocks;
};

// Reading

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, const TVariantLimits& limits) : m_bytes(bytes), m_limits(limits) {}

    Variant Stream()
    {
        if (m_bytes.size() > m_limits.MaxBytes)
            Fail("Variant stream of " + std::to_string(m_bytes.size()) + " bytes is larger than the limit of " +
                 std::to_string(m_limits.MaxBytes));
        if (m_bytes.size() < 3 || m_bytes[0] != 'K' || m_bytes[1] != 'V')
            Fail("Variant stream does not start with its signature");
        if (m_bytes[2] != VariantStreamVersion)
            Fail("Variant stream version " + std::to_string(m_bytes[2]) + " is not supported");
        m_pos = 3;
        Variant v = Value(0);
        if (m_pos != m_bytes.size())
            Fail("Variant stream has " + std::to_string(m_bytes.size() - m_pos) + " bytes after its value");
        return v;
    }

private:
    std::size_t Remaining() const { return m_bytes.size() - m_pos; }
    void Need(std::size_t n) const
    {
        if (n > Remaining())
            Fail("Variant stream is truncated");
    }
    std::uint8_t Byte()
    {
        Need(1);
        return m_bytes[m_pos++];
    }
    std::uint64_t Fixed(int bytes)
    {
        Need(static_cast<std::size_t>(bytes));
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t(m_bytes[m_pos++]) << (8 * i);
        return value;
    }
    std::uint32_t Count()
    {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            std::uint8_t b = Byte();
            value |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                // The shortest form only: no trailing zero groups, 32 bits at most.
                if ((shift > 0 && b == 0) || value > UINT32_MAX)
                    Fail("Variant stream has a malformed number");
                return static_cast<std::uint32_t>(value);
            }
            if (shift >= 28)
                Fail("Variant stream has a malformed number");
        }
    }
    // A length or element count: at most INT_MAX.
    std::size_t Length()
    {
        std::uint32_t n = Count();
        if (n > INT_MAX)
            Fail("Variant stream has a length out of range");
        return n;
    }

    Variant Value(int depth)
    {
        std::uint8_t tag = Byte();
        if (tag == TagArray)
            return Array(depth + 1);
        return Payload(tag);
    }

    Variant Payload(std::uint8_t tag)
    {
        switch (tag) {
        case varEmpty:
            return Variant();
        case varNull:
            return Null();
        case varShortInt:
            return Variant(static_cast<signed char>(Fixed(1)));
        case varByte:
            return Variant(static_cast<unsigned char>(Fixed(1)));
        case varSmallint:
            return Variant(static_cast<short>(Fixed(2)));
        case varWord:
            return Variant(static_cast<unsigned short>(Fixed(2)));
        case varInteger:
            return Variant(static_cast<int>(static_cast<std::uint32_t>(Fixed(4))));
        case varLongWord:
            return Variant(static_cast<unsigned int>(Fixed(4)));
        case varError:
            return Variant::FromError(static_cast<std::int32_t>(static_cast<std::uint32_t>(Fixed(4))));
        case varInt64:
            return Variant(static_cast<long long>(Fixed(8)));
        case varCurrency:
            return Variant(Currency::FromRaw(static_cast<std::int64_t>(Fixed(8))));
        case varSingle:
            return Variant(std::bit_cast<float>(static_cast<std::uint32_t>(Fixed(4))));
        case varDouble:
            return Variant(std::bit_cast<double>(Fixed(8)));
        case varDate: {
            // Every date the platform can compute with, nothing else: NaN,
            // the infinities and days beyond the calendar would be
            // undefined in the first conversion that meets them.
            double days = std::bit_cast<double>(Fixed(8));
            if (!(days >= MinDateTime && days <= MaxDateTime))
                Fail("Variant stream has a date outside the calendar");
            return Variant(TDateTime(days));
        }
        case varBoolean: {
            std::uint8_t b = Byte();
            if (b > 1)
                Fail("Variant stream has a malformed Boolean");
            return Variant(b == 1);
        }
        case TagString: {
            std::size_t n = Length();
            Need(n);
            AnsiString s(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
            m_pos += n;
            return Variant(std::move(s));
        }
        case varOleStr: {
            std::size_t n = Length();
            if (n > Remaining() / 2)
                Fail("Variant stream is truncated");
            std::u16string w(n, u'\0');
            for (char16_t& c : w)
                c = static_cast<char16_t>(Fixed(2));
            return Variant(WideString(std::move(w)));
        }
        default:
            Fail("Variant stream has an unknown kind " + std::to_string(tag));
        }
    }

    Variant Array(int depth)
    {
        if (depth > m_limits.MaxDepth)
            Fail("Variant stream nests arrays deeper than " + std::to_string(m_limits.MaxDepth));
        std::uint8_t tag = Byte();
        std::size_t elementSize = MinElementSize(tag);
        if (elementSize == 0)
            Fail("Variant stream has an array of an unknown kind " + std::to_string(tag));
        int dims = Byte();
        if (dims < 1 || dims > MaxDimensions)
            Fail("Variant stream has an array of " + std::to_string(dims) + " dimensions");

        std::vector<int> bounds(2 * static_cast<std::size_t>(dims));
        // Every dimension's count, zero ones left out, multiplies to at most
        // INT_MAX, so no one computing on these bounds overflows.
        std::uint64_t product = 1;
        bool empty = false;
        for (int d = 0; d < dims; ++d) {
            std::uint32_t zigzag = Count();
            std::int64_t low = static_cast<std::int32_t>((zigzag >> 1) ^ (0u - (zigzag & 1)));
            std::size_t count = Length();
            std::int64_t high = low + std::int64_t(count) - 1;
            // One short of the integer limits, so that a loop over the
            // bounds (high + 1 as its end) cannot overflow.
            if (high >= INT_MAX || low <= INT_MIN || high < INT_MIN)
                Fail("Variant stream has array bounds out of range");
            bounds[2 * d] = static_cast<int>(low);
            bounds[2 * d + 1] = static_cast<int>(high);
            if (count == 0)
                empty = true;
            else if ((product *= count) > INT_MAX)
                Fail("Variant stream has an array too large");
        }
        std::size_t total = empty ? 0 : static_cast<std::size_t>(product);
        // Nothing is reserved before the bytes left could hold it.
        if (total > Remaining() / elementSize)
            Fail("Variant stream is truncated");
        if (tag != varByte) {
            if (total > m_limits.MaxElements - m_elements)
                Fail("Variant stream holds more than " + std::to_string(m_limits.MaxElements) + " array elements");
            m_elements += total;
        }

        TVarType elementType = tag == TagVariant ? varVariant : KindOf(tag);
        Variant array;
        if (tag == varByte && dims == 1 && bounds[0] == 0 && total > 0) {
            // A data packet: its bytes copied once, into a block not cleared first.
            array = VarArrayFromBytes(m_bytes.subspan(m_pos, total));
            m_pos += total;
            return array;
        }
        try {
            array = VarArrayCreate(std::span<const int>(bounds), elementType);
        } catch (const EVariantError& e) {
            Fail("Variant stream has an array the platform cannot hold: " + e.Message().str());
        }
        if (total == 0)
            return array;
        if (tag == varByte) {
            std::span<std::uint8_t> block = array.MutableBytes();
            std::memcpy(block.data(), m_bytes.data() + m_pos, total);
            m_pos += total;
            return array;
        }

        auto* slots = static_cast<Variant*>(VarArrayLock(array));
        TScopeExit unlock([&] { VarArrayUnlock(array); });
        for (std::size_t i = 0; i < total; ++i)
            slots[i] = tag == TagVariant ? Value(depth) : Payload(tag);
        return array;
    }

    std::span<const std::uint8_t> m_bytes;
    const TVariantLimits& m_limits;
    std::size_t m_pos = 0;
    std::size_t m_elements = 0;
};

} // namespace

namespace {

// Appends the stream form of value to out, leaving the large byte arrays to
// blocks when there are blocks. A value that cannot be written leaves
// nothing of it in either.
void WriteStream(const Variant& value, std::vector<std::uint8_t>& out, std::vector<TVariantPieces::TBlock>* blocks)
{
    const std::size_t start = out.size(), kept = blocks ? blocks->size() : 0;
    out.push_back('K');
    out.push_back('V');
    out.push_back(VariantStreamVersion);
    TScopeExit undo([&] {
        out.resize(start);
        if (blocks)
            blocks->resize(kept);
    });
    Writer(out, blocks).Value(value);
    undo.Dismiss();
}

} // namespace

void VariantToBytes(const Variant& value, std::vector<std::uint8_t>& out)
{
    WriteStream(value, out, nullptr);
}

std::size_t TVariantPieces::Size() const
{
    std::size_t n = Bytes.size();
    for (const TBlock& b : Blocks)
        n += b.Data.size();
    return n;
}

void VariantToPieces(const Variant& value, TVariantPieces& out)
{
    WriteStream(value, out.Bytes, &out.Blocks);
}

std::vector<std::uint8_t> VariantToBytes(const Variant& value)
{
    std::vector<std::uint8_t> out;
    VariantToBytes(value, out);
    return out;
}

Variant VariantFromBytes(std::span<const std::uint8_t> bytes, const TVariantLimits& limits)
{
    return Reader(bytes, limits).Stream();
}
