#include "platform/ole/VariantStream.h"

#include "platform/ole/ComObj.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Stream(std::initializer_list<int> body)
{
    Bytes b = {'K', 'V', VariantStreamVersion};
    for (int x : body)
        b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

// The same kind, the same bounds and the same values, bit for bit.
void ExpectSame(const Variant& a, const Variant& b)
{
    ASSERT_EQ(a.VarType(), b.VarType());
    if (a.IsArray()) {
        int dims = VarArrayDimCount(a);
        ASSERT_EQ(dims, VarArrayDimCount(b));
        std::vector<int> low, high;
        for (int d = 1; d <= dims; ++d) {
            ASSERT_EQ(VarArrayLowBound(a, d), VarArrayLowBound(b, d));
            ASSERT_EQ(VarArrayHighBound(a, d), VarArrayHighBound(b, d));
            low.push_back(VarArrayLowBound(a, d));
            high.push_back(VarArrayHighBound(a, d));
        }
        if ((a.VarType() & varTypeMask) == varByte) {
            EXPECT_EQ(VarArrayToByteString(a), VarArrayToByteString(b));
            return;
        }
        for (int d = 0; d < dims; ++d)
            if (high[d] < low[d])
                return;
        std::vector<int> index = low;
        for (;;) {
            ExpectSame(a.GetElement(std::span<const int>(index)), b.GetElement(std::span<const int>(index)));
            int d = 0;
            while (d < dims && ++index[d] > high[d])
                index[d] = low[d], ++d;
            if (d == dims)
                return;
        }
    }
    switch (a.VarType()) {
    case varEmpty:
    case varNull:
        return;
    case varSingle:
    case varDouble:
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.AsDouble()), std::bit_cast<std::uint64_t>(b.AsDouble()));
        return;
    case varDate:
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.AsDateTime().Val), std::bit_cast<std::uint64_t>(b.AsDateTime().Val));
        return;
    case varCurrency:
        EXPECT_EQ(a.AsCurrency().Raw(), b.AsCurrency().Raw());
        return;
    case varError:
        EXPECT_EQ(a.AsError(), b.AsError());
        return;
    case varOleStr:
        EXPECT_EQ(a.AsWideString(), b.AsWideString());
        return;
    case varString:
        EXPECT_EQ(a.AsString().str(), b.AsString().str());
        return;
    default:
        EXPECT_EQ(a.AsInt64(), b.AsInt64());
    }
}

Variant Grid()
{
    // Two dimensions with low bounds other than 0, as a GetSysInfo answer is
    // shaped (names in row 0, values in row 1).
    Variant grid = VarArrayCreate({0, 1, -1, 2}, varVariant);
    const char* names[] = {"SYS001", "SYS002", "SYS151", "sys068"};
    for (int i = -1; i <= 2; ++i) {
        grid.PutElement(names[i + 1], {0, i});
        grid.PutElement(i * 100, {1, i});
    }
    return grid;
}

Variant TypedGrid()
{
    Variant grid = VarArrayCreate({1, 3, 1, 2}, varInteger);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 2; ++c)
            grid.PutElement(r * 10 + c, {r, c});
    return grid;
}

std::vector<std::pair<const char*, Variant>> Values()
{
    Bytes packet(5000);
    for (std::size_t i = 0; i < packet.size(); ++i)
        packet[i] = static_cast<std::uint8_t>(i * 7);
    Variant flat = VarArrayCreate({0, 1, 0, 2}, varByte);
    for (int r = 0; r <= 1; ++r)
        for (int c = 0; c <= 2; ++c)
            flat.PutElement(r * 3 + c, {r, c});
    return {
        {"Empty", Variant()},
        {"Null", Null()},
        {"ShortInt", Variant(static_cast<signed char>(-100))},
        {"Byte", Variant(static_cast<unsigned char>(250))},
        {"Smallint", Variant(static_cast<short>(-30000))},
        {"Word", Variant(static_cast<unsigned short>(65000))},
        {"Integer", Variant(INT_MIN)},
        {"LongWord", Variant(4000000000u)},
        {"Int64", Variant(std::numeric_limits<long long>::min())},
        {"Single", Variant(1.5f)},
        {"Double", Variant(-0.1)},
        {"Double NaN", Variant(std::nan(""))},
        {"Currency", Variant(Currency::FromRaw(-123456789012345))},
        {"Date", Variant(EncodeDate(2024, 5, 1) + 0.75)},
        {"True", Variant(true)},
        {"False", Variant(false)},
        {"EmptyParam", EmptyParam()},
        {"String", Variant(GB("检验单 QMSTA"))},
        {"String with NUL", Variant(AnsiString(std::string("a\0b", 3)))},
        {"Empty string", Variant(AnsiString())},
        {"OleStr", Variant(WideString(u"检验项目"))},
        {"Array", VarArrayOf({"KWAT27", "U1", 3, true, Null(), Variant()})},
        {"Nested", VarArrayOf({VarArrayOf({"C01", VarArrayOf({1.25, "x"})}), Grid(), VarArrayOf({})})},
        {"Two dimensions", Grid()},
        {"Typed", TypedGrid()},
        {"Wide elements", [] {
             Variant v = VarArrayCreate({5, 6}, varOleStr);
             v.PutElement(WideString(u"甲"), {5});
             return v;
         }()},
        {"Empty array", VarArrayCreate({0, -1}, varVariant)},
        {"Byte array", VarArrayFromBytes(std::span<const std::uint8_t>(packet))},
        {"Two-dimensional bytes", flat},
    };
}

Variant ValueNamed(std::string_view name)
{
    for (auto& [n, v] : Values())
        if (name == n)
            return v;
    ADD_FAILURE() << "no value " << name;
    return Variant();
}

TEST(VariantStream, RoundTripsEveryKind)
{
    std::set<TVarType> kinds;
    for (const auto& [name, value] : Values()) {
        SCOPED_TRACE(name);
        kinds.insert(value.VarType());
        Bytes wire = VariantToBytes(value);
        Variant back = VariantFromBytes(wire);
        ExpectSame(value, back);
        EXPECT_EQ(VariantToBytes(back), wire);
    }
    for (TVarType kind : {varEmpty, varNull, varShortInt, varByte, varSmallint, varWord, varInteger, varLongWord,
                          varInt64, varSingle, varDouble, varCurrency, varDate, varBoolean, varError, varString,
                          varOleStr, TVarType(varArray | varVariant), TVarType(varArray | varInteger),
                          TVarType(varArray | varOleStr), TVarType(varArray | varByte)})
        EXPECT_TRUE(kinds.contains(kind)) << VarTypeAsText(kind).str() << " is not in the table";
}

TEST(VariantStream, WritesTheDocumentedForm)
{
    EXPECT_EQ(VariantToBytes(Variant(1)), Stream({0x03, 1, 0, 0, 0}));
    EXPECT_EQ(VariantToBytes(Variant("ab")), Stream({0x20, 2, 'a', 'b'}));
    // A byte array is one block after its bounds: low 0 (zig-zag 0), 300
    // elements (0xAC 0x02).
    Bytes bytes(300, 0x5A);
    Bytes wire = VariantToBytes(VarArrayFromBytes(std::span<const std::uint8_t>(bytes)));
    Bytes head = Stream({0x21, 0x11, 1, 0, 0xAC, 0x02});
    ASSERT_EQ(wire.size(), head.size() + bytes.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), wire.begin()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), wire.begin() + static_cast<long>(head.size())));
    // A low bound of -1 is zig-zag 1.
    EXPECT_EQ(VariantToBytes(VarArrayCreate({-1, -1}, varVariant)), Stream({0x21, 0x0C, 1, 1, 1, 0x00}));
}

TEST(VariantStream, RefusesToMarshalAnAutomationObject)
{
    Variant object(CreateAutoObject<TAutoObject>());
    Bytes out = {1, 2};
    EXPECT_THROW(VariantToBytes(object, out), EVariantStreamError);
    EXPECT_THROW(VariantToBytes(VarArrayOf({1, VarArrayOf({object})}), out), EVariantStreamError);
    EXPECT_EQ(out, (Bytes{1, 2}));
}

TEST(VariantStream, AppendsToABuffer)
{
    Bytes out = {9};
    VariantToBytes(Variant(true), out);
    EXPECT_EQ(out, (Bytes{9, 'K', 'V', VariantStreamVersion, 0x0B, 1}));
}

// Joined in order, the pieces are the bytes VariantToBytes writes; the
// large byte arrays stay where they are.
Bytes Joined(const TVariantPieces& pieces)
{
    Bytes out;
    pieces.ForEach([&](std::span<const std::uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); });
    EXPECT_EQ(out.size(), pieces.Size());
    return out;
}

TEST(VariantStream, PiecesAreTheStreamWithLargeByteArraysLeftInPlace)
{
    for (const auto& [name, value] : Values()) {
        SCOPED_TRACE(name);
        TVariantPieces pieces;
        pieces.Bytes = {9};
        VariantToPieces(value, pieces);
        Bytes expected = {9};
        VariantToBytes(value, expected);
        EXPECT_EQ(Joined(pieces), expected);
    }
    // Two packets in a message, one of them last, and a byte array below
    // the size worth a piece of its own, which is copied.
    Bytes first(TVariantPieces::kBlockBytes, 0x11), second(TVariantPieces::kBlockBytes + 1000, 0x22), small(100, 0x33);
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<std::uint8_t>(i * 7);
    Variant a = VarArrayFromBytes(std::span<const std::uint8_t>(first));
    Variant b = VarArrayFromBytes(std::span<const std::uint8_t>(second));
    Variant message = VarArrayOf({0, a, VarArrayOf({"x", VarArrayFromBytes(std::span<const std::uint8_t>(small))}), b});
    TVariantPieces pieces;
    VariantToPieces(message, pieces);
    EXPECT_EQ(Joined(pieces), VariantToBytes(message));
    ASSERT_EQ(pieces.Blocks.size(), 2u);
    EXPECT_EQ(pieces.Blocks[0].Data.data(), a.Bytes().data());
    EXPECT_EQ(pieces.Blocks[1].Data.data(), b.Bytes().data());
    EXPECT_EQ(pieces.Blocks[1].At, pieces.Bytes.size());
    // A value that cannot be written leaves the pieces as they were.
    const TVariantPieces before = pieces;
    EXPECT_THROW(VariantToPieces(VarArrayOf({a, Variant(CreateAutoObject<TAutoObject>())}), pieces), EVariantStreamError);
    EXPECT_EQ(pieces.Bytes, before.Bytes);
    EXPECT_EQ(pieces.Blocks.size(), before.Blocks.size());
}

TEST(VariantStream, RejectsMalformedInput)
{
    const std::pair<const char*, Bytes> cases[] = {
        {"nothing", {}},
        {"no signature", {'K', 'X', VariantStreamVersion, 0}},
        {"other version", {'K', 'V', 2, 0}},
        {"no value", Stream({})},
        {"bytes after the value", Stream({0x00, 0x00})},
        {"unknown kind", Stream({0x0D})},
        {"dispatch", Stream({0x09})},
        {"Boolean 2", Stream({0x0B, 2})},
        {"short Integer", Stream({0x03, 1, 0})},
        {"overlong length", Stream({0x20, 0x81, 0x00, 'a'})},
        {"length of six bytes", Stream({0x20, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})},
        {"length over 32 bits", Stream({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
        {"text longer than the input", Stream({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'a'})},
        {"wide text longer than the input", Stream({0x08, 3, 'a', 0, 'b', 0})},
        {"array of Empty", Stream({0x21, 0x00, 1, 0, 1})},
        {"array of arrays", Stream({0x21, 0x21, 1, 0, 1, 0})},
        {"array of 0 dimensions", Stream({0x21, 0x0C, 0})},
        {"array of 65 dimensions", Stream({0x21, 0x0C, 65})},
        {"more elements than bytes", Stream({0x21, 0x03, 1, 0, 0xFF, 0xFF, 0x03, 1, 2, 3, 4})},
        {"bytes beyond the input", Stream({0x21, 0x11, 1, 0, 5, 1, 2})},
        {"high bound beyond int", Stream({0x21, 0x11, 1, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 2, 0, 0})},
        {"low bound with no room below", Stream({0x21, 0x0C, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0})},
        {"dimensions multiplying past int",
         Stream({0x21, 0x11, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0, 3, 0})},
        {"high bound at the integer limit", Stream({0x21, 0x11, 1, 0xFC, 0xFF, 0xFF, 0xFF, 0x0F, 2, 0, 0})},
        {"low bound at the integer limit", Stream({0x21, 0x11, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1, 0})},
        {"date NaN", Stream({0x07, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F})},
        {"date infinite", Stream({0x07, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F})},
        {"date before the calendar", Stream({0x07, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF})},
        {"date 1e300", Stream({0x07, 0x9C, 0x75, 0x00, 0x88, 0x3C, 0xE4, 0x37, 0x7E})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(VariantFromBytes(bytes), EVariantStreamError);
    }
}

TEST(VariantStream, AnArrayEndingAtTheIntegerLimitIsWrittenButNotRead)
{
    Variant edge = VarArrayCreate({INT_MAX - 1, INT_MAX}, varInteger);
    edge.PutElement(Variant(7), {INT_MAX});
    Bytes wire = VariantToBytes(edge);
    EXPECT_THROW(VariantFromBytes(wire), EVariantStreamError);
}

TEST(VariantStream, RejectsEveryTruncationOfAValidStream)
{
    Bytes wire = VariantToBytes(ValueNamed("Array"));
    Bytes nested = VariantToBytes(ValueNamed("Nested"));
    for (const Bytes* full : {&wire, &nested}) {
        for (std::size_t n = 0; n < full->size(); ++n) {
            SCOPED_TRACE(n);
            Bytes part(full->begin(), full->begin() + static_cast<long>(n));
            EXPECT_THROW(VariantFromBytes(part), EVariantStreamError);
        }
    }
}

TEST(VariantStream, EveryChangedByteDecodesOrRaisesEVariantStreamError)
{
    Bytes wire = VariantToBytes(ValueNamed("Nested"));
    for (std::size_t i = 0; i < wire.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes changed = wire;
            changed[i] ^= static_cast<std::uint8_t>(1 << bit);
            try {
                Variant v = VariantFromBytes(changed);
                EXPECT_EQ(VariantToBytes(VariantFromBytes(VariantToBytes(v))), VariantToBytes(v));
            } catch (const EVariantStreamError&) {
            }
        }
    }
}

TEST(VariantStream, StopsAtTheLimits)
{
    Variant deep = VarArrayOf({1});
    for (int i = 1; i < 5; ++i)
        deep = VarArrayOf({deep});
    Bytes deepWire = VariantToBytes(deep); // depth 5
    TVariantLimits limits;
    limits.MaxDepth = 5;
    EXPECT_NO_THROW(VariantFromBytes(deepWire, limits));
    limits.MaxDepth = 4;
    EXPECT_THROW(VariantFromBytes(deepWire, limits), EVariantStreamError);

    // Elements count over the whole value, nested arrays included: the
    // grid's 8 and the outer array's 2.
    Bytes gridWire = VariantToBytes(VarArrayOf({Grid(), 1}));
    limits = {};
    limits.MaxElements = 10;
    EXPECT_NO_THROW(VariantFromBytes(gridWire, limits));
    limits.MaxElements = 9;
    EXPECT_THROW(VariantFromBytes(gridWire, limits), EVariantStreamError);

    // The bytes of a byte array count against the size limit only.
    Bytes packet(1000, 1);
    Bytes packetWire = VariantToBytes(VarArrayFromBytes(std::span<const std::uint8_t>(packet)));
    limits = {};
    limits.MaxElements = 0;
    limits.MaxBytes = packetWire.size();
    EXPECT_NO_THROW(VariantFromBytes(packetWire, limits));
    limits.MaxBytes = packetWire.size() - 1;
    EXPECT_THROW(VariantFromBytes(packetWire, limits), EVariantStreamError);
}

} // namespace
