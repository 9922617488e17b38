/*
 * Checks the packet code through its public calls. Test packets are put together as plain
 * TDataPacket values and encoded, then either compared byte for byte with what TPacketBuilder
 * writes for the same rows, or decoded and compared value by value. EncodePacket is thus the
 * yardstick for the builder, and a round trip the yardstick for decoding. The test of malformed
 * input works on one small delta whose byte offsets it knows. The tests share helpers for columns
 * and rows but no state.
 */
#include "platform/db/Packet.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TPacketColumn Column(const char* name, TFieldType type, int size = 0)
{
    TPacketColumn c;
    c.Name = name;
    c.DataType = type;
    c.Size = size;
    return c;
}

// Heads with items nested, each item with its marks nested again.
std::vector<TPacketColumn> NestedColumns()
{
    // Built from the inside out, since Children holds copies: marks must be complete before it
    // goes into the items, and the items before they go into the heads.
    TPacketColumn marks = Column("qryMarks", ftDataSet);
    marks.Children = {Column("M", ftString, 4)};
    TPacketColumn items = Column("qryItems", ftDataSet);
    // The data-set column comes last at each level, so the numbers of the plain columns match
    // their places in a row's values.
    items.Children = {Column("ITEM", ftString, 10), Column("QTY", ftFloat), marks};
    return {Column("NO", ftString, 10), Column("N", ftInteger), Column("WHEN", ftDateTime), Column("OK", ftBoolean),
        Column("AMT", ftBCD, 4), Column("MEMO", ftMemo), Column("BIG", ftLargeint), items};
}

TPacketRow Row(std::vector<Variant> values)
{
    TPacketRow r;
    r.Values = std::move(values);
    return r;
}

TEST(TPacketBuilder, WritesThePacketEncodePacketWritesForTheSameRows)
{
    // Nested rows arrive out of their masters' order, as a second query
    // hands them out; each master keeps its rows in the order added.
    TDataPacket p;
    p.Columns = NestedColumns();
    // The closing Null stands for qryItems: a data-set column has no value of its own, its rows
    // travel in Nested.
    p.Rows.push_back(Row({AnsiString("A1"), 7, TDateTime(45000.5), true, Currency::FromRaw(12345), AnsiString("x\xd6\xd0"),
        static_cast<long long>(1) << 40, Null()}));
    // Blank but for an empty memo. An empty text and a Null both have no bytes in the record and
    // differ in the null bit alone, so this row shows whether the builder keeps them apart.
    p.Rows.push_back(Row({Null(), Null(), Null(), Null(), Null(), AnsiString(""), Null(), Null()}));
    p.Rows.push_back(Row({AnsiString("A3"), -2, Null(), false, Null(), Null(), Null(), Null()}));
    for (TPacketRow& r : p.Rows)
        r.Nested.resize(1);
    auto item = [](const char* code, Variant qty) {
        TPacketRow r = Row({AnsiString(code), qty, Null()});
        r.Nested.resize(1);
        return r;
    };
    p.Rows[0].Nested[0] = {item("I1", 1.5), item("I2", Null())};
    p.Rows[2].Nested[0] = {item("I3", 3.0)};
    // The marks lie under I2, which is row 1 below its head here but row 2 of the builder's item
    // level.
    p.Rows[0].Nested[0][1].Nested[0] = {Row({AnsiString("m1")}), Row({AnsiString("m2")})};

    TPacketBuilder b(p.Columns);
    TPacketBuilder::TLevel& heads = b.Top();
    TPacketBuilder::TLevel& items = heads.Nested();
    TPacketBuilder::TLevel& marks = items.Nested();
    heads.BeginRow();
    heads.SetText(0, "A1");
    heads.SetInt(1, 7);
    // A date column's slot is a double, so the plain number 45000.5 must give the same eight bytes
    // as the TDateTime above.
    heads.SetFloat(2, 45000.5);
    heads.SetInt(3, 1);
    // The BCD slot holds a Currency counted in ten-thousandths, so 1.2345 has to arrive as the raw
    // 12345 of the expected row.
    heads.SetFloat(4, 1.2345);
    heads.SetText(5, "x\xd6\xd0");
    heads.SetInt(6, static_cast<long long>(1) << 40);
    heads.EndRow();
    // Six of the plain columns are left unset: BeginRow must have blanked what the first row put
    // there.
    heads.BeginRow();
    heads.SetText(5, "");
    heads.EndRow();
    // Bytes set in place are taken where they lie when the row ends.
    std::string a3 = "A3", stale = "??";
    heads.BeginRow();
    heads.SetTextInPlace(0, stale);
    // The second call for the same column replaces the first, so the stale text must leave no
    // trace in the record.
    heads.SetTextInPlace(0, a3);
    heads.SetText(1, "-2"); // a number the database handed out as text
    heads.SetInt(3, 0);
    heads.EndRow();
    // The string changes after EndRow, when the record must already hold its own copy; the packet
    // still has to say A3.
    a3 = "zz";
    // The items get the numbers 0 to 3 in this order, whatever their master. A quantity of -1
    // means that none is set, which leaves I2's QTY Null as in the expected packet.
    for (auto [master, code, qty] :
        {std::tuple{2, "I3", 3.0}, std::tuple{0, "I1", 1.5}, std::tuple{0, "I2", -1.0}, std::tuple{7, "lost", 1.0}}) {
        items.BeginRow(master); // master 7 does not exist: the row is not written
        items.SetTextInPlace(0, "stale");
        // A copied text set after one in place must win, the reverse of nothing being set before
        // it.
        items.SetText(0, code);
        if (qty >= 0)
            items.SetFloat(1, qty);
        items.EndRow();
    }
    for (const char* code : {"m1", "m2"}) {
        // Master 2 is I2, the third item added, not the third item of a head.
        marks.BeginRow(2);
        marks.SetText(0, code);
        marks.EndRow();
    }
    Variant expected = EncodePacket(p), built = b.Finish();
    // The sizes come first because std::equal reads as many bytes of the second packet as the
    // first one has.
    ASSERT_EQ(expected.Bytes().size(), built.Bytes().size());
    EXPECT_TRUE(std::equal(expected.Bytes().begin(), expected.Bytes().end(), built.Bytes().begin()));

    TDataPacket back = DecodePacket(built);
    ASSERT_EQ(3u, back.Rows.size());
    ASSERT_EQ(2u, back.Rows[0].Nested[0].size());
    EXPECT_EQ("I2", back.Rows[0].Nested[0][1].Values[0].AsString());
    EXPECT_EQ("m2", back.Rows[0].Nested[0][1].Nested[0][1].Values[0].AsString());
    // The text "-2" given to an integer column must have been converted to the number.
    EXPECT_EQ(-2, back.Rows[2].Values[1].AsInteger());
    EXPECT_TRUE(back.Rows[1].Nested[0].empty());
}

TEST(TPacketBuilder, WritesRecordsSpreadOverManyBlocksWhateverOrderTheirMastersCameIn)
{
    // Items of 1 KB under heads added in turns, so that every block holds
    // items of every head and the last item written of a block comes long
    // after its first; several blocks are the large ones given back to the
    // system as Finish copies them.
    TPacketColumn items = Column("qryItems", ftDataSet);
    items.Children = {Column("ITEM", ftString, 2000)};
    TDataPacket p;
    p.Columns = {Column("NO", ftString, 10), items};
    constexpr int kHeads = 3, kItems = 6000;
    TPacketBuilder b(p.Columns);
    for (int h = 0; h < kHeads; ++h) {
        p.Rows.push_back(Row({AnsiString(("H" + std::to_string(h)).c_str()), Null()}));
        p.Rows.back().Nested.resize(1);
        b.Top().BeginRow();
        b.Top().SetText(0, ("H" + std::to_string(h)).c_str());
        b.Top().EndRow();
    }
    for (int i = 0; i < kItems; ++i) {
        // Each text differs from its neighbours in number and letter, so a misplaced record shows:
        // item 27 is "27" followed by a thousand times b.
        const std::string text = std::to_string(i) + std::string(1000, static_cast<char>('a' + i % 26));
        // The remainder runs 0, 1, 2, 0, 1, 2 and so on, which gives each head 2000 items, none of
        // them next to another of the same head.
        const int head = (i * 7) % kHeads;
        p.Rows[static_cast<std::size_t>(head)].Nested[0].push_back(Row({AnsiString(text.c_str())}));
        b.Top().Nested().BeginRow(head);
        b.Top().Nested().SetText(0, text);
        b.Top().Nested().EndRow();
    }
    Variant expected = EncodePacket(p), built = b.Finish();
    ASSERT_EQ(expected.Bytes().size(), built.Bytes().size());
    EXPECT_TRUE(std::equal(expected.Bytes().begin(), expected.Bytes().end(), built.Bytes().begin()));
    // Its records are given back: the builder makes no second packet.
    EXPECT_THROW(b.Finish(), EDatabaseError);
}

// Every value as its column's kind reads it, and every row kind of a delta
// with its records and the rows below it.
TEST(DecodePacket, ReadsEveryRowKindAndValueOfADelta)
{
    TDataPacket d;
    d.Kind = pkDelta;
    d.Columns = NestedColumns();
    // The extra columns go in before the last one, so qryItems stays at the end and the row's
    // closing Null still belongs to it.
    d.Columns.insert(d.Columns.end() - 1,
        {Column("W", ftWideString, 8), Column("RAW", ftVarBytes, 4), Column("DAY", ftDate), Column("F", ftFloat)});
    // One value per column, in column order. The bytes for RAW are given with their length, since
    // the zero among them would end a C string early.
    const std::vector<Variant> full{AnsiString("A1"), 7, TDateTime(45000.5), true, Currency::FromRaw(12345),
        AnsiString("x\xd6\xd0"), static_cast<long long>(1) << 40, WideString(u"\u4e2d\u6587"),
        VarArrayFromBytes(std::string_view("\x01\x00", 2)), TDateTime(45001.0), 2.5, Null()};
    std::vector<Variant> blank(full.size(), Null());
    blank[5] = AnsiString("");
    auto row = [](TUpdateStatus status, std::vector<Variant> old, std::vector<Variant> now) {
        TPacketRow r;
        r.Status = status;
        r.OldValues = std::move(old);
        r.Values = std::move(now);
        r.Nested.resize(1);
        return r;
    };
    // An inserted row carries new values and a deleted one old values; the list that its status
    // does not use stays empty and must come back empty.
    auto item = [](TUpdateStatus status, const char* code) {
        TPacketRow r;
        r.Status = status;
        (status == usInserted ? r.Values : r.OldValues) = {AnsiString(code), 1.5, Null()};
        r.Nested.resize(1);
        return r;
    };
    // The last row is unmodified and is in the delta just for the item changes below it, so it has
    // old values alone.
    d.Rows = {row(usModified, full, blank), row(usInserted, {}, full), row(usDeleted, full, {}), row(usUnmodified, blank, {})};
    d.Rows[3].Nested[0] = {item(usInserted, "I1"), item(usDeleted, "I2")};

    const TDataPacket back = DecodePacket(EncodePacket(d));
    EXPECT_EQ(pkDelta, back.Kind);
    ASSERT_EQ(d.Columns.size(), back.Columns.size());
    EXPECT_EQ("qryItems", back.Columns.back().Name);
    ASSERT_EQ(3u, back.Columns.back().Children.size());
    // A lambda without a result, as ASSERT_EQ leaves its function by a plain return. A failed size
    // check therefore ends this comparison and not the whole test.
    auto same = [](const std::vector<Variant>& want, const std::vector<Variant>& got) {
        ASSERT_EQ(want.size(), got.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            // The type is compared beside the value, because the column's kind decides which
            // Variant type a value reads back as.
            EXPECT_EQ(want[i].VarType(), got[i].VarType());
            if (VarIsArray(want[i]))
                EXPECT_EQ(VarArrayToByteString(want[i]), VarArrayToByteString(got[i]));
            else
                EXPECT_TRUE(want[i] == got[i]);
        }
    };
    ASSERT_EQ(d.Rows.size(), back.Rows.size());
    for (std::size_t r = 0; r < d.Rows.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(d.Rows[r].Status, back.Rows[r].Status);
        same(d.Rows[r].OldValues, back.Rows[r].OldValues);
        same(d.Rows[r].Values, back.Rows[r].Values);
        ASSERT_EQ(1u, back.Rows[r].Nested.size());
        ASSERT_EQ(d.Rows[r].Nested[0].size(), back.Rows[r].Nested[0].size());
        for (std::size_t i = 0; i < d.Rows[r].Nested[0].size(); ++i) {
            EXPECT_EQ(d.Rows[r].Nested[0][i].Status, back.Rows[r].Nested[0][i].Status);
            same(d.Rows[r].Nested[0][i].OldValues, back.Rows[r].Nested[0][i].OldValues);
            same(d.Rows[r].Nested[0][i].Values, back.Rows[r].Nested[0][i].Values);
        }
    }
}

// Packets of one column list and of another, in turns: each reads as its
// own columns say.
TEST(DecodePacket, ReadsEachPacketByItsOwnColumns)
{
    auto packet = [](std::vector<TPacketColumn> columns, std::vector<Variant> values) {
        TDataPacket d;
        d.Kind = pkDelta;
        d.Columns = std::move(columns);
        TPacketRow r;
        r.Status = usInserted;
        r.Values = std::move(values);
        d.Rows.push_back(r);
        return EncodePacket(d);
    };
    // This packet and the renamed one below agree in types and sizes and differ in one column
    // name, which the decoder still has to tell apart.
    const Variant text = packet({Column("NO", ftString, 10), Column("QTY", ftFloat)}, {AnsiString("abc"), 2.5});
    const Variant wider = packet({Column("NO", ftString, 10), Column("QTY", ftFloat), Column("OK", ftBoolean)},
        {AnsiString("abcd"), 1.5, true});
    const Variant renamed = packet({Column("ID", ftString, 10), Column("QTY", ftFloat)}, {AnsiString("x"), 3.0});
    // The second round meets each column list again after two others have been decoded in between.
    for (int round = 0; round < 2; ++round) {
        TDataPacket a = DecodePacket(text), b = DecodePacket(wider), c = DecodePacket(renamed);
        ASSERT_EQ(a.Columns.size(), 2u);
        ASSERT_EQ(b.Columns.size(), 3u);
        ASSERT_EQ(c.Columns.size(), 2u);
        EXPECT_EQ(c.Columns[0].Name, "ID");
        EXPECT_TRUE(a.Rows.at(0).Values.at(0) == Variant(AnsiString("abc")));
        EXPECT_TRUE(b.Rows.at(0).Values.at(2) == Variant(true));
        EXPECT_TRUE(c.Rows.at(0).Values.at(1) == Variant(3.0));
    }
}

TEST(DecodePacket, RefusesWhatIsMalformed)
{
    TDataPacket d;
    d.Kind = pkDelta;
    d.Columns = {Column("NO", ftString, 10), Column("OK", ftBoolean)};
    TPacketRow r;
    r.Status = usInserted;
    r.Values = {AnsiString("abc"), true};
    d.Rows.push_back(r);
    const std::string good = VarArrayToByteString(EncodePacket(d));
    // The header 6, the columns 2 + 2 * 15, the row count 4 (at 38), the
    // tag 1 and the record's length 4: the record (null bitmap 1, the
    // text's end 4, the Boolean 1, "abc") starts at 47.
    ASSERT_EQ(56u, good.size());
    // The record's fixed area is 6 bytes (1 + 4 + 1), so its text starts at 47 + 6 = 53 and ends
    // with the packet at 56.
    ASSERT_EQ("abc", good.substr(53));
    struct Case {
        const char* name;
        std::function<void(std::string&)> spoil;
    };
    // The offsets follow from the sum above: 12 is the first column's type (6 + 2 + 2 + 2), 42 the
    // row's tag, 43 the low byte of the record length, 48 that of the text's end and 52 the
    // Boolean. The record is 9 bytes long, so a length of 10 asks for one byte more than is left,
    // and a text end of 60 lies outside it. The replaced row count reads as 2147483647.
    const Case cases[] = {
        {"magic", [](std::string& p) { p[0] = 'X'; }},
        {"kind", [](std::string& p) { p[5] = 3; }},
        {"field type", [](std::string& p) { p[12] = static_cast<char>(200); }},
        {"huge row count", [](std::string& p) { p.replace(38, 4, "\xff\xff\xff\x7f"); }},
        {"a data row in a delta", [](std::string& p) { p[42] = 0; }},
        {"unknown row kind", [](std::string& p) { p[42] = 5; }},
        {"record longer than the packet", [](std::string& p) { p[43] = 10; }},
        {"Boolean neither 0 nor 1", [](std::string& p) { p[52] = 2; }},
        {"text end beyond the record", [](std::string& p) { p[48] = 60; }},
        {"trailing byte", [](std::string& p) { p += '\0'; }},
    };
    // The unspoiled packet must pass first, otherwise the refusals below would prove nothing about
    // the spoiled byte.
    EXPECT_NO_THROW(DecodePacket(VarArrayFromBytes(std::string_view(good))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = good;
        c.spoil(p);
        EXPECT_THROW(DecodePacket(VarArrayFromBytes(std::string_view(p))), EDatabaseError);
    }
    // Cuts the packet at each length from 0 to 55, so that an end in the middle of a number, a
    // name or the record is met as well.
    for (std::size_t len = 0; len < good.size(); ++len)
        EXPECT_THROW(DecodePacket(VarArrayFromBytes(std::string_view(good.data(), len))), EDatabaseError) << len;
}

TEST(TPacketBuilder, RefusesAnIntegerOutsideAnIntegerColumn)
{
    TPacketBuilder b({Column("N", ftInteger)});
    b.Top().BeginRow();
    EXPECT_THROW(b.Top().SetInt(0, static_cast<long long>(1) << 40), Exception);
    // The builder has column 0 alone, so column 3 must be refused, even while a row is being
    // built.
    EXPECT_THROW(b.Top().SetText(3, "x"), EDatabaseError);
}

} // namespace
