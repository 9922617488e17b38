#include "platform/db/Packet.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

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
    TPacketColumn marks = Column("qryMarks", ftDataSet);
    marks.Children = {Column("M", ftString, 4)};
    TPacketColumn items = Column("qryItems", ftDataSet);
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
    p.Rows.push_back(Row({AnsiString("A1"), 7, TDateTime(45000.5), true, Currency::FromRaw(12345), AnsiString("x\xd6\xd0"),
        static_cast<long long>(1) << 40, Null()}));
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
    p.Rows[0].Nested[0][1].Nested[0] = {Row({AnsiString("m1")}), Row({AnsiString("m2")})};

    TPacketBuilder b(p.Columns);
    TPacketBuilder::TLevel& heads = b.Top();
    TPacketBuilder::TLevel& items = heads.Nested();
    TPacketBuilder::TLevel& marks = items.Nested();
    heads.BeginRow();
    heads.SetText(0, "A1");
    heads.SetInt(1, 7);
    heads.SetFloat(2, 45000.5);
    heads.SetInt(3, 1);
    heads.SetFloat(4, 1.2345);
    heads.SetText(5, "x\xd6\xd0");
    heads.SetInt(6, static_cast<long long>(1) << 40);
    heads.EndRow();
    heads.BeginRow();
    heads.SetText(5, "");
    heads.EndRow();
    heads.BeginRow();
    heads.SetText(0, "A3");
    heads.SetText(1, "-2"); // a number the database handed out as text
    heads.SetInt(3, 0);
    heads.EndRow();
    for (auto [master, code, qty] :
        {std::tuple{2, "I3", 3.0}, std::tuple{0, "I1", 1.5}, std::tuple{0, "I2", -1.0}, std::tuple{7, "lost", 1.0}}) {
        items.BeginRow(master); // master 7 does not exist: the row is not written
        items.SetText(0, code);
        if (qty >= 0)
            items.SetFloat(1, qty);
        items.EndRow();
    }
    for (const char* code : {"m1", "m2"}) {
        marks.BeginRow(2);
        marks.SetText(0, code);
        marks.EndRow();
    }
    Variant expected = EncodePacket(p), built = b.Finish();
    ASSERT_EQ(expected.Bytes().size(), built.Bytes().size());
    EXPECT_TRUE(std::equal(expected.Bytes().begin(), expected.Bytes().end(), built.Bytes().begin()));

    TDataPacket back = DecodePacket(built);
    ASSERT_EQ(3u, back.Rows.size());
    ASSERT_EQ(2u, back.Rows[0].Nested[0].size());
    EXPECT_EQ("I2", back.Rows[0].Nested[0][1].Values[0].AsString());
    EXPECT_EQ("m2", back.Rows[0].Nested[0][1].Nested[0][1].Values[0].AsString());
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
        const std::string text = std::to_string(i) + std::string(1000, static_cast<char>('a' + i % 26));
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

TEST(TPacketBuilder, RefusesAnIntegerOutsideAnIntegerColumn)
{
    TPacketBuilder b({Column("N", ftInteger)});
    b.Top().BeginRow();
    EXPECT_THROW(b.Top().SetInt(0, static_cast<long long>(1) << 40), Exception);
    EXPECT_THROW(b.Top().SetText(3, "x"), EDatabaseError);
}

} // namespace
