/*
 * Exercises the Variant type through its public functions and operators: which kind a value gets,
 * how it converts, compares and computes, how variant arrays behave, and how late-bound calls
 * reach an object. The wider rule sets are tables of rows walked by one loop, where SCOPED_TRACE
 * names the row that failed. Conversion and arithmetic results are checked twice, by kind and by
 * the text VarToStr gives, because the text alone cannot tell an Integer 5 from a String "5". The
 * array tests concentrate on ownership: who sees a write, when bytes are moved and when they are
 * copied. The late-bound tests use a small recording object whose log is compared as one string.
 */
#include "platform/rtl/Variants.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct ConversionCase {
    const char* name;
    Variant value;
    TVarType target;
    const char* expected; // the converted value as VarToStr shows it, or the error text
    // Chooses how expected is read: false compares it with the converted value, true with the
    // message of the EVariantError. Rows that succeed simply leave it out.
    bool fails = false;
};

// The C++ type of the argument alone decides the kind, so 1.5f is Single while 1.5 is Double, and
// a u"" literal is OleStr while a plain one is String. An array reports varArray combined with its
// element kind; VarArrayOf({1, 2}) has Variant elements even though both values are integers.
TEST(Variant, KindsOfConstructedValues)
{
    struct Case {
        Variant v;
        TVarType type;
    };
    const Case cases[] = {
        {Variant(), varEmpty},
        {Null(), varNull},
        {Variant(true), varBoolean},
        {Variant(short(1)), varSmallint},
        {Variant(1), varInteger},
        {Variant(std::int64_t(1)), varInt64},
        {Variant(std::uint8_t(1)), varByte},
        {Variant(1.5f), varSingle},
        {Variant(1.5), varDouble},
        {Variant(Currency(1.5)), varCurrency},
        {Variant(TDateTime(1.5)), varDate},
        {Variant("a"), varString},
        {Variant(AnsiString("a")), varString},
        {Variant(u"a"), varOleStr},
        {VarArrayOf({1, 2}), varArray | varVariant},
        {EmptyParam(), varError},
    };
    for (const Case& c : cases) {
        // These rows have no name of their own, so the expected kind labels them; the two
        // varString rows therefore share a label.
        SCOPED_TRACE(VarTypeAsText(c.type).str());
        EXPECT_EQ(VarType(c.v), c.type);
    }
}

TEST(Variant, ConvertsBetweenKindsAsThePlatformDoes)
{
    // Ties round to the even neighbour, so "2.5" gives 2 and 3.5 gives 4. In binary 0.1 + 0.2 is
    // slightly above 0.3, and the difference vanishes at 15 digits. Blanks around a number are
    // accepted, but trailing letters are not: " 17 " converts and "1x" fails. A value of the right
    // sort that does not fit reports an overflow instead of a failed conversion: 255 fits a Byte,
    // 256 does not.
    const ConversionCase cases[] = {
        {"int to text", Variant(-42), varString, "-42"},
        {"double shows 15 digits", Variant(0.1 + 0.2), varString, "0.3"},
        {"double no trailing zeros", Variant(2.50), varString, "2.5"},
        {"big double is scientific", Variant(1.5e20), varString, "1.5E20"},
        {"single shows its own digits", Variant(0.1f), varString, "0.1"},
        {"currency", Variant(Currency(12.345)), varString, "12.345"},
        {"True as text", Variant(true), varString, "True"},
        {"True as integer", Variant(true), varInteger, "-1"},
        {"False as integer", Variant(false), varInteger, "0"},
        {"Empty as integer", Variant(), varInteger, "0"},
        {"Empty as text", Variant(), varString, ""},
        {"Empty as Boolean", Variant(), varBoolean, "False"},
        {"text with blanks to double", Variant(" 12.5 "), varDouble, "12.5"},
        {"text to integer", Variant(" 17 "), varInteger, "17"},
        {"decimal text to integer rounds to even", Variant("2.5"), varInteger, "2"},
        {"double to integer rounds to even", Variant(3.5), varInteger, "4"},
        {"text True any case", Variant("tRUE"), varBoolean, "True"},
        {"text number to Boolean", Variant("0"), varBoolean, "False"},
        {"number to Boolean", Variant(2), varBoolean, "True"},
        {"wide text to ANSI", Variant(WideString(u"abc")), varString, "abc"},
        {"text to date", Variant("2024-02-29"), varDate, "2024-02-29"},
        {"integer to byte", Variant(255), varByte, "255"},
        {"Null to integer", Null(), varInteger, "Could not convert variant of type (Null) into type (Integer)", true},
        {"Null to text", Null(), varString, "Could not convert variant of type (Null) into type (String)", true},
        {"text not a number", Variant("abc"), varDouble,
         "Could not convert variant of type (String) into type (Double)", true},
        {"text not an integer", Variant("1x"), varInteger,
         "Could not convert variant of type (String) into type (Integer)", true},
        {"text not a Boolean", Variant("yes"), varBoolean,
         "Could not convert variant of type (String) into type (Boolean)", true},
        {"too big for a byte", Variant(256), varByte, "Variant overflow", true},
        {"too big for an integer", Variant(std::int64_t(1) << 40), varInteger, "Variant overflow", true},
        {"array to integer", VarArrayOf({1}), varInteger,
         "Could not convert variant of type (Array Variant) into type (Integer)", true},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fails) {
            try {
                VarAsType(c.value, c.target);
                // Reached only if the conversion did not throw. ADD_FAILURE records the failure
                // without throwing, so the handler below cannot swallow it.
                ADD_FAILURE() << "no error";
            } catch (const EVariantError& e) {
                EXPECT_EQ(e.Message(), c.expected);
            }
        } else {
            Variant r = VarAsType(c.value, c.target);
            // Needed beside the text check: an Empty left unconverted would also show as "", and
            // only its kind would give it away.
            EXPECT_EQ(VarType(r), c.target);
            EXPECT_EQ(VarToStr(r), c.expected);
        }
    }
}

// VarToStr is more lenient than VarAsType, which refuses to turn Null into a String. VarToStrDef
// uses its default for both Null and Empty, but 0 is a real value and shows as "0".
TEST(Variant, NullAndEmptyReadAsBlankText)
{
    EXPECT_EQ(VarToStr(Null()), "");
    EXPECT_EQ(VarToStrDef(Null(), "-"), "-");
    EXPECT_EQ(VarToStrDef(Variant(), "-"), "-");
    EXPECT_EQ(VarToStrDef(Variant(0), "-"), "0");
    EXPECT_EQ(VarToWideStr(Null()), WideString());
    EXPECT_THROW(VarToDateTime(Null()), EVariantError);
    EXPECT_TRUE(VarIsClear(Variant()));
    EXPECT_FALSE(VarIsClear(Null()));
    // A variant built from a null object pointer counts as clear, just like Empty, while Null does
    // not.
    EXPECT_TRUE(VarIsClear(Variant(std::shared_ptr<IDispatch>())));
}

TEST(Variant, ChineseTextSurvivesTheWideRoundTrip)
{
    AnsiString text = GB("检验单");
    Variant wide = VarAsType(Variant(text), varOleStr);
    EXPECT_EQ(VarType(wide), varOleStr);
    EXPECT_EQ(wide.AsWideString(), WideString::FromUtf8("检验单"));
    // Going back to ANSI must give the very text the test began with, so no character may be lost
    // or replaced in either direction.
    EXPECT_EQ(VarToStr(wide), text);
}

// The predicates look at the kind, not the content: the text "1" is not numeric. Booleans are both
// numeric and ordinal, Currency counts as a float, and a date is neither numeric nor a float
// although it is built from a double.
TEST(Variant, KindPredicates)
{
    EXPECT_TRUE(VarIsStr(Variant("a")));
    EXPECT_TRUE(VarIsStr(Variant(u"a")));
    EXPECT_FALSE(VarIsStr(Variant(1)));
    EXPECT_TRUE(VarIsNumeric(Variant(1)));
    EXPECT_TRUE(VarIsNumeric(Variant(true)));
    EXPECT_TRUE(VarIsNumeric(Variant(Currency(1))));
    EXPECT_FALSE(VarIsNumeric(Variant(TDateTime(1.0))));
    EXPECT_FALSE(VarIsNumeric(Variant("1")));
    EXPECT_TRUE(VarIsOrdinal(Variant(true)));
    EXPECT_FALSE(VarIsOrdinal(Variant(1.0)));
    EXPECT_TRUE(VarIsFloat(Variant(Currency(1))));
    EXPECT_FALSE(VarIsFloat(Variant(TDateTime(1.0))));
    EXPECT_TRUE(VarIsArray(VarArrayOf({})));
    EXPECT_FALSE(VarIsArray(Variant(1)));
}

TEST(Variant, ComparesByTheOriginalRules)
{
    struct Case {
        const char* name;
        Variant a, b;
        int order; // -1, 0, 1 by the operators
    };
    // Two texts compare as text, so "10" sorts before "9" because '1' is below '9'; as soon as one
    // side is a number, both compare as numbers and 10 is above 9. The last row uses 2^53 + 1 and
    // 2^53, which round to the same double, so it passes only if Int64 values are compared as
    // integers.
    const Case cases[] = {
        {"integers", Variant(2), Variant(10), -1},
        {"integer and double", Variant(2), Variant(2.0), 0},
        {"currency and double", Variant(Currency(0.1)), Variant(0.1), 0},
        {"texts bytewise", Variant("B"), Variant("a"), -1},
        {"texts bytewise, not numerically", Variant("10"), Variant("9"), -1},
        {"text against number as number", Variant("10"), Variant(9), 1},
        {"wide against ANSI", Variant(u"abc"), Variant("abc"), 0},
        {"Empty equals zero", Variant(), Variant(0), 0},
        {"Empty equals blank text", Variant(), Variant(""), 0},
        {"Booleans False first", Variant(false), Variant(true), -1},
        {"True is -1", Variant(true), Variant(-1), 0},
        {"dates", Variant(TDateTime(1.0)), Variant(TDateTime(2.0)), -1},
        {"big integers exactly", Variant(std::int64_t(9007199254740993)), Variant(std::int64_t(9007199254740992)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All six operators are derived from the one expected order, so a row also proves that
        // they agree. For order -1, the operators !=, < and <= must hold and the other three must
        // not.
        EXPECT_EQ(c.a == c.b, c.order == 0);
        EXPECT_EQ(c.a != c.b, c.order != 0);
        EXPECT_EQ(c.a < c.b, c.order < 0);
        EXPECT_EQ(c.a > c.b, c.order > 0);
        EXPECT_EQ(c.a <= c.b, c.order <= 0);
        EXPECT_EQ(c.a >= c.b, c.order >= 0);
        // Empty is left out because VarCompareValue ranks it differently: the operators call Empty
        // equal to "", while VarCompareValue puts it below.
        if (!c.a.IsEmpty() && !c.b.IsEmpty()) {
            EXPECT_EQ(VarCompareValue(c.a, c.b), c.order);
        }
    }
    // Against a number the text has to be read as a number, and "abc" cannot be, so the comparison
    // throws instead of answering false.
    EXPECT_THROW((void)(Variant("abc") == Variant(1)), EVariantError);
    EXPECT_THROW((void)(VarArrayOf({1}) == Variant(1)), EVariantError);
}

// For the operators Null is a value of its own: it differs from Empty, zero and blank text, yet
// comparing it still gives a plain true or false. It sorts below -5, and below nothing when
// compared with itself.
TEST(Variant, NullEqualsOnlyNullAndOrdersFirst)
{
    EXPECT_TRUE(Null() == Null());
    EXPECT_FALSE(Null() == Variant());
    EXPECT_FALSE(Null() == Variant(0));
    EXPECT_FALSE(Variant("") == Null());
    EXPECT_TRUE(Null() != Variant(0));
    EXPECT_TRUE(Null() < Variant(-5));
    EXPECT_FALSE(Variant(-5) < Null());
    EXPECT_FALSE(Null() < Null());
    EXPECT_TRUE(Null() <= Null());
}

// Unlike the operators, VarCompareValue treats Null and Empty as equal, and it places both under
// real values, including negative numbers and blank text.
TEST(Variant, CompareValuePutsBlanksLowest)
{
    EXPECT_EQ(VarCompareValue(Null(), Variant()), 0);
    EXPECT_EQ(VarCompareValue(Null(), Variant(-100)), -1);
    EXPECT_EQ(VarCompareValue(Variant(), Variant("")), -1);
    EXPECT_EQ(VarCompareValue(Variant(""), Null()), 1);
    EXPECT_EQ(VarCompareValue(Variant("b"), Variant("a")), 1);
    EXPECT_EQ(VarCompareValue(Variant(3), Variant(3.0)), 0);
}

TEST(Variant, Arithmetic)
{
    struct Case {
        const char* name;
        Variant result;
        TVarType type;
        const char* text;
    };
    // The results are computed while this table is being built, so an expression that throws ends
    // the test before the loop and no row name is reported.
    const Case cases[] = {
        {"integer sum", Variant(2) + Variant(3), varInteger, "5"},
        {"widens past Integer", Variant(2147483647) + Variant(1), varInt64, "2147483648"},
        {"Int64 stays Int64", Variant(std::int64_t(2)) * Variant(3), varInt64, "6"},
        {"mixed with double", Variant(2) + Variant(0.5), varDouble, "2.5"},
        {"division is always Double", Variant(7) / Variant(2), varDouble, "3.5"},
        {"texts join", Variant("ab") + Variant("cd"), varString, "abcd"},
        {"wide and ANSI join wide", Variant(u"ab") + Variant("cd"), varOleStr, "abcd"},
        {"Empty joins as blank", Variant() + Variant("x"), varString, "x"},
        {"text and number add as numbers", Variant("1.5") + Variant(2), varDouble, "3.5"},
        {"currency stays exact", Variant(Currency(0.1)) * Variant(3), varCurrency, "0.3"},
        {"date plus days is a date", Variant(EncodeDate(2024, 2, 28)) + Variant(1), varDate, "2024-02-29"},
        {"dates apart is a number", Variant(EncodeDate(2024, 3, 1)) - Variant(EncodeDate(2024, 2, 1)), varDouble,
         "29"},
        {"Null in, Null out", Variant(1) + Null(), varNull, ""},
        {"Null times", Null() * Variant(2.5), varNull, ""},
        {"Empty counts as zero", Variant() - Variant(4), varInteger, "-4"},
        {"True counts as -1", Variant(true) + Variant(1), varInteger, "0"},
        {"unary minus", -Variant(5), varInteger, "-5"},
        {"unary minus of text", -Variant("2.5"), varDouble, "-2.5"},
        {"unary minus of Null", -Null(), varNull, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kind carries much of the proof here: 0.1 * 3 computed in Double would also show as
        // "0.3", so only varCurrency shows that the product stayed in Currency. Likewise a date
        // minus a date must be a plain Double, 29 days from 1 February to 1 March 2024, while a
        // date plus 1 stays a date.
        EXPECT_EQ(VarType(c.result), c.type);
        EXPECT_EQ(VarToStr(c.result), c.text);
    }
    EXPECT_THROW(Variant(1) / Variant(0), EZeroDivide);
    EXPECT_THROW(Variant("x") - Variant(1), EVariantError);
    // An Integer sum that is too large widens to Int64, but past the top of Int64 the addition
    // throws instead of wrapping round or turning into a Double.
    EXPECT_THROW(Variant(std::int64_t(INT64_MAX)) + Variant(1), EVariantError);
    EXPECT_THROW(VarArrayOf({1}) + Variant(1), EVariantError);
    Variant sum = 0;
    for (int i = 1; i <= 4; ++i)
        sum += i;
    EXPECT_EQ(sum, Variant(10));
}

TEST(VariantArray, BoundsAndElements)
{
    // Bounds come as low and high pairs, both inclusive, so {1, 3} makes three elements. Integer
    // elements start as 0.
    Variant a = VarArrayCreate({1, 3}, varInteger);
    EXPECT_EQ(VarType(a), varArray | varInteger);
    EXPECT_EQ(VarArrayDimCount(a), 1);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(a[1], Variant(0));
    a[2] = "42"; // converted to the element kind
    EXPECT_EQ(VarType(a[2]), varInteger);
    EXPECT_EQ(a[2].AsInteger(), 42);
    // The two indexes lie just outside 1..3, one on each side. Reading and writing are checked
    // separately, since indexing yields something that can be either read with Value() or assigned
    // to.
    for (int bad : {0, 4}) {
        SCOPED_TRACE(bad);
        try {
            (void)a[bad].Value();
            ADD_FAILURE() << "no error";
        } catch (const EVariantError& e) {
            EXPECT_EQ(e.Message(), "Variant or safe array index out of bounds");
        }
        EXPECT_THROW(a[bad] = 1, EVariantError);
    }
    // Dimensions are numbered from 1, and this array has only one.
    EXPECT_THROW(VarArrayHighBound(a, 2), EVariantError);
    EXPECT_THROW(a[1] = "x", EVariantError);
    EXPECT_EQ(a[1], Variant(0)); // a refused value changes nothing
    EXPECT_THROW(Variant(1)[0].Value(), EVariantError);
    // Asking a plain value for its dimension count is allowed and gives 0, whereas indexing it
    // throws.
    EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
}

// A bound without its partner is refused, and so are String and Null as element kinds. The high
// bound may be one below the low bound, which makes an array with no elements, but not lower: {0,
// -1} works and {0, -2} throws.
TEST(VariantArray, CreateRefusesOddBoundsAndKinds)
{
    EXPECT_THROW(VarArrayCreate({0}, varVariant), EVariantError);
    EXPECT_THROW(VarArrayCreate({0, -2}, varVariant), EVariantError);
    EXPECT_THROW(VarArrayCreate({0, 1}, varString), EVariantError);
    EXPECT_THROW(VarArrayCreate({0, 1}, varNull), EVariantError);
    Variant none = VarArrayCreate({0, -1}, varVariant);
    EXPECT_EQ(VarArrayHighBound(none, 1), -1);
}

TEST(VariantArray, TwoDimensionsAndNesting)
{
    // The layout of the system values answer: [0, i] names, [1, i] values.
    Variant m = VarArrayCreate({0, 1, 1, 3}, varVariant);
    EXPECT_EQ(VarArrayDimCount(m), 2);
    EXPECT_EQ(VarArrayLowBound(m, 2), 1);
    EXPECT_EQ(VarArrayHighBound(m, 2), 3);
    for (int i = 1; i <= 3; ++i) {
        // Indexes are listed with the first dimension first, so {0, i} is the name and {1, i} the
        // value of entry i.
        m.PutElement(AnsiString("SYS00") + IntToStr(i), {0, i});
        m.PutElement(i * 10, {1, i});
    }
    EXPECT_EQ(m.GetElement({0, 2}), Variant("SYS002"));
    EXPECT_EQ(m.GetElement({1, 3}), Variant(30));
    EXPECT_THROW(m.GetElement({2, 1}), EVariantError);
    // The number of indexes must match the number of dimensions; a single index does not select a
    // row.
    EXPECT_THROW(m.GetElement({0}), EVariantError);

    Variant nested = VarArrayOf({"head", VarArrayOf({1, 2, 3})});
    EXPECT_TRUE(VarIsArray(nested[1]));
    EXPECT_EQ(nested[1][2], Variant(3));
    // The chained index must write into the inner array held by nested, not into a temporary copy
    // of it; otherwise the next check would still read 3.
    nested[1][2] = 30;
    EXPECT_EQ(nested[1][2], Variant(30));
    EXPECT_EQ(nested[1][0], Variant(1));
}

TEST(VariantArray, CopiesAreIndependent)
{
    Variant a = VarArrayOf({1, VarArrayOf({2})});
    Variant b = a;
    b[0] = 100;
    // Independence must reach the nested array too, so this write into b may not show in a[1].
    b[1][0] = 200;
    EXPECT_EQ(a[0], Variant(1));
    EXPECT_EQ(a[1][0], Variant(2));
    EXPECT_EQ(b[0], Variant(100));
    EXPECT_EQ(b[1][0], Variant(200));

    Variant c;
    c = a;
    // The argument is the new high bound, not a count: 5 leaves indexes 0 to 5. The added elements
    // of a Variant array are Empty, and c, assigned before the resize, keeps its old bound.
    VarArrayRedim(a, 5);
    EXPECT_EQ(VarArrayHighBound(c, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 5);
    EXPECT_TRUE(VarIsEmpty(a[5]));

    Variant moved = std::move(c);
    EXPECT_TRUE(VarIsEmpty(c)); // a moved-from Variant is Empty by contract
    EXPECT_EQ(VarArrayHighBound(moved, 1), 1);
}

// Only the last dimension can change, and each surviving element must still be found under its old
// indexes. Growing to 0..2 adds zeros at {i, 2}; shrinking to 0..0 drops {0, 1} but keeps the 2 at
// {1, 0}.
TEST(VariantArray, RedimKeepsElementsOfTheLastDimension)
{
    Variant m = VarArrayCreate({0, 1, 0, 1}, varInteger);
    m.PutElement(1, {0, 0});
    m.PutElement(2, {1, 0});
    m.PutElement(3, {0, 1});
    m.PutElement(4, {1, 1});
    VarArrayRedim(m, 2);
    EXPECT_EQ(m.GetElement({0, 0}), Variant(1));
    EXPECT_EQ(m.GetElement({1, 1}), Variant(4));
    EXPECT_EQ(m.GetElement({1, 2}), Variant(0));
    VarArrayRedim(m, 0);
    EXPECT_EQ(m.GetElement({1, 0}), Variant(2));
    EXPECT_THROW(m.GetElement({0, 1}), EVariantError);
}

TEST(VariantArray, TakingTheBytesMovesThemOnlyFromTheirOneHolder)
{
    // The explicit length makes the string independent of a terminating zero byte, which matters
    // for binary data.
    Variant alone = VarArrayFromBytes(std::string("\x01\x02\x03", 3));
    // Remembered before the take, so that the same address afterwards proves the buffer itself was
    // handed over.
    const std::uint8_t* where = alone.Bytes().data();
    std::vector<std::uint8_t> moved = VarArrayTakeBytes(std::move(alone));
    EXPECT_EQ(moved, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(moved.data(), where);
    EXPECT_TRUE(alone.IsEmpty());

    Variant shared = VarArrayFromBytes(std::string("\x04\x05", 2));
    // With a second holder the bytes have to be copied out; moving them would empty other as well.
    Variant other = shared;
    std::vector<std::uint8_t> copied = VarArrayTakeBytes(std::move(shared));
    EXPECT_EQ(copied, (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(VarArrayToByteString(other), std::string("\x04\x05", 2));

    Variant locked = VarArrayFromBytes(std::string("\x06", 1));
    VarArrayLock(locked);
    // The argument is a temporary copy of a locked array. Taking from it must not pull the storage
    // away from locked, which still has its byte on the next line.
    EXPECT_EQ(VarArrayTakeBytes(Variant(locked)), std::vector<std::uint8_t>{6});
    EXPECT_EQ(locked.Bytes().size(), 1u);
    VarArrayUnlock(locked);

    EXPECT_THROW(VarArrayTakeBytes(VarArrayOf({1, 2})), EVariantError);
}

TEST(VariantArray, ByteArraysHoldTheirBytesContiguously)
{
    std::string packet("\x00\x01\xfe\xff", 4);
    Variant v = VarArrayFromBytes(packet);
    EXPECT_EQ(VarType(v), varArray | varByte);
    EXPECT_EQ(VarArrayHighBound(v, 1), 3);
    EXPECT_EQ(v[2], Variant(0xfe));
    EXPECT_EQ(VarType(v[2]), varByte);
    EXPECT_EQ(VarArrayToByteString(v), packet);

    Variant copy = v;
    // The lock returns a pointer to the first byte, and writes through it land directly in copy.
    // It must also separate copy from v first, because v is later expected to keep its 0x00.
    auto* p = static_cast<std::uint8_t*>(VarArrayLock(copy));
    p[0] = 0x7f;
    // A resize could move the storage while p still points into it, so it is refused until the
    // array is unlocked.
    EXPECT_THROW(VarArrayRedim(copy, 10), EVariantError);
    Variant whileLocked = copy; // a copy of a locked array is its own at once
    // Written after whileLocked was made, so that copy must still hold 0x01 here.
    p[1] = 0x11;
    VarArrayUnlock(copy);
    // Locks and unlocks must pair up; one unlock too many is an error.
    EXPECT_THROW(VarArrayUnlock(copy), EVariantError);
    EXPECT_EQ(v.Bytes()[0], 0x00);
    EXPECT_EQ(copy.Bytes()[0], 0x7f);
    EXPECT_EQ(copy.Bytes()[1], 0x11);
    EXPECT_EQ(whileLocked.Bytes()[1], 0x01);

    copy[3] = 1;
    EXPECT_EQ(copy.Bytes()[3], 1);
    EXPECT_THROW(copy[3] = 256, EVariantError);
    // Write access through MutableBytes keeps the same separation: v still has 0xfe at this index.
    copy.MutableBytes()[2] = 9;
    EXPECT_EQ(v.Bytes()[2], 0xfe);
    // The new high bound of 5 means six bytes, and the added ones are zero.
    VarArrayRedim(copy, 5);
    EXPECT_EQ(copy.Bytes().size(), 6u);
    EXPECT_EQ(copy.Bytes()[5], 0);
    EXPECT_THROW(VarArrayOf({1}).Bytes(), EVariantError);

    std::vector<std::uint8_t> big(1 << 20, 0xab);
    // The address of the buffer before the move; finding it again inside the variant shows that
    // the megabyte was not duplicated.
    const std::uint8_t* storage = big.data();
    Variant moved = VarArrayFromBytes(std::move(big));
    EXPECT_EQ(moved.Bytes().data(), storage); // handed over, not copied
}

// An automation object that records its calls and doubles by-reference
// arguments of "Twice".
class RecordingObject : public IDispatch {
public:
    // Each call is logged as name/kind: followed by its arguments, each ending in a comma, and a
    // closing semicolon. Logging comes first, so "Twice" is recorded with the values it received,
    // not the doubled ones.
    Variant Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args) override
    {
        AnsiString line = name + "/" + IntToStr(static_cast<int>(kind)) + ":";
        for (const Variant& a : args)
            line += VarToStr(a) + ",";
        Calls += line + ";";
        // The arguments are changed in place through the span, which is how a by-reference caller
        // gets its results. The return value is the number of arguments.
        if (SameText(name, "Twice")) {
            for (Variant& a : args)
                a = a * Variant(2);
            return Variant(static_cast<int>(args.size()));
        }
        if (kind == DispatchKind::PropertyPut) {
            // The new value is the last argument, after any indexes, so a put needs at least one
            // argument. The indexes are not part of the key: setting Cells with 1, 2, "x" stores
            // "x" under "Cells".
            Properties[name.str()] = args.back();
            return Variant();
        }
        // Reading a name that was never set adds an Empty entry to the map and returns it.
        if (kind == DispatchKind::PropertyGet)
            return Properties[name.str()];
        return Variant("done");
    }
    AnsiString Calls;
    std::map<std::string, Variant> Properties;
};

TEST(Variant, LateBoundCallsReachTheObject)
{
    // The test keeps its own pointer to the object so that it can read the log after calling
    // through the variant.
    auto object = std::make_shared<RecordingObject>();
    Variant v = object;
    EXPECT_EQ(VarType(v), varDispatch);
    EXPECT_EQ(v.OleFunction("CheckValue", "ADMMB", 6, 2.5), Variant("done"));
    v.OleProcedure("Beep");
    v.OlePropertySet("Caption", GB("检验"));
    v.OlePropertySet("Cells", 1, 2, "x");
    EXPECT_EQ(v.OlePropertyGet("Caption"), Variant(GB("检验")));
    // The whole log is compared at once, which checks the order of the calls as well as their
    // arguments. It also fixes the kind numbers: 0 for functions and procedures, 1 for a property
    // get, 2 for a property put.
    EXPECT_EQ(object->Calls, "CheckValue/0:ADMMB,6,2.5,;Beep/0:;Caption/2:" + GB("检验") + ",;Cells/2:1,2,x,;Caption/1:;");

    Variant a = 3, b = 4.5;
    // Passing addresses lets the object's changes come back: 3 becomes 6, 4.5 becomes 9, and the
    // result 2 is the argument count.
    EXPECT_EQ(v.OleFunctionRef("Twice", {&a, &b}), Variant(2));
    EXPECT_EQ(a, Variant(6));
    EXPECT_EQ(b, Variant(9.0));
    Variant c = 1;
    v.OleFunction("Twice", c); // passed by value: c stays
    EXPECT_EQ(c, Variant(1));
}

TEST(Variant, LateBoundCallOnAValueFails)
{
    // A variant holding a null object pointer must fail with the same message as the plain values,
    // not reach a call through the null pointer.
    for (const Variant& v : {Variant(), Null(), Variant(1), Variant(std::shared_ptr<IDispatch>())}) {
        try {
            v.OleFunction("X");
            ADD_FAILURE() << "no error for " << v;
        } catch (const EVariantError& e) {
            EXPECT_EQ(e.Message(), "Variant does not reference an automation object");
        }
    }
}

// GoogleTest prints values through this operator when an expectation fails, so the kind is shown
// next to the value. That keeps Integer 1 and String "1" apart in a failure message; arrays add
// their bounds and list their elements in the same form.
TEST(Variant, PrintsForTestMessages)
{
    std::ostringstream os;
    os << Variant(5) << "|" << Null() << "|" << Variant("a") << "|" << VarArrayOf({1, "b"});
    EXPECT_EQ(os.str(), "Integer 5|Null|String \"a\"|Array Variant [0..1] {Integer 1, String \"b\"}");
}

} // namespace
