/*
 * Checks that the quick ways of reading a row store agree with the plain reading of its records.
 * Read slots are compared with ReadValue, cached keys with CompareWithKey, and filter selection
 * with matching row by row, so most of the expected values come from the slower path. The cache
 * tests then write to Rows directly and announce it with Touch for the whole store or TouchRow for
 * one row, after which the cached columns and LiveRows must show the change. The last test covers
 * how long nested stores decoded from a packet live. Row ids are indexes into Rows and into the
 * cached columns, so a gone row keeps its place.
 */
#include "platform/db/DBClient_p.h"
#include "platform/db/FilterExpr_p.h"
#include "platform/db/Packet_p.h"
#include "platform/db/RowStore_p.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace detail;

// A store with a column of every kind, whose rows mix blanks, empty texts,
// texts sharing their first bytes, cases and a NaN; one row is gone.
std::shared_ptr<TRowStore> MixedStore()
{
    auto l = std::make_shared<TLayout>();
    auto add = [&](const char* name, TFieldType type, int size = 0) {
        TColumn c;
        c.Name = name;
        c.Type = type;
        c.Size = size;
        l->Columns.push_back(c);
    };
    add("S", ftString, 20);
    add("W", ftWideString, 20);
    add("BY", ftVarBytes, 8);
    add("I", ftInteger);
    add("SI", ftSmallint);
    add("WD", ftWord);
    add("L", ftLargeint);
    add("T", ftBoolean);
    add("F", ftFloat);
    add("DT", ftDateTime);
    add("C", ftBCD, 4);
    add("CU", ftCurrency);
    l->Finish();
    auto s = std::make_shared<TRowStore>(l);
    const char* texts[] = {"apple", "APPLE", nullptr, "", "applesauce", "appl", "app", "Apple pie", "1", "2"};
    double nan = std::numeric_limits<double>::quiet_NaN();
    for (int r = 0; r < 10; ++r) {
        std::vector<Variant> v;
        bool blank = texts[r] == nullptr;
        // A null text blanks the whole row, not just its text columns, so row 2 is Null in every
        // column. Row 3 has an empty text instead and stays distinct from it.
        auto value = [&](Variant x) { v.push_back(blank ? Null() : x); };
        AnsiString t(texts[r] ? texts[r] : "");
        // The values go in by position and must follow the add calls above. Row 4, for example,
        // gets I 1, SI -4, WD 8, L 34359738368, T true, F 2.0, DT 45004, C 2.0 and CU 1.0. The
        // shift by 33 puts L beyond 32 bits from row 1 on.
        value(t);
        value(AnsiToWide(t));
        value(VarArrayFromBytes(t.str()));
        value(r % 3);
        value(-r);
        value(r * 2);
        value(static_cast<long long>(r) << 33);
        value(r % 2 == 0);
        value(r == 3 ? nan : r * 0.5);
        value(TDateTime(45000.0 + r));
        value(Currency::FromRaw(r * 5000));
        value(r * 0.25);
        TRow row = s->NewRow();
        row.Cur = MakeRecord(*l, v);
        // Row 9 keeps its record and its place in Order, so code that walks Order has to test Gone
        // for itself.
        row.Gone = r == 9;
        s->Order.push_back(r);
        s->Rows.push_back(std::move(row));
    }
    return s;
}

// The browsed row's read through the layout's read slots gives what
// ReadValue gives, for every kind and blank, for a layout whose fixed area
// (more than 64 KB) the slots' short offsets cannot name, and for short
// records whose narrow slots end the fixed area or fill all of it, with
// signs and top bits set.
TEST(TLayout, ReadSlotsReadWhatReadValueReads)
{
    auto wide = std::make_shared<TLayout>();
    // The 8199 floats of 8 bytes take 65592 bytes, just over the 65536 that 16 bits can address.
    // The last float and the string after them are the columns given values, since they lie at the
    // far end.
    for (int i = 0; i < 8200; ++i) {
        TColumn c;
        c.Name = "F" + IntToStr(i);
        c.Type = i == 8199 ? ftString : ftFloat;
        wide->Columns.push_back(c);
    }
    wide->Finish();
    std::vector<Variant> wideValues(8200, Null());
    wideValues[8198] = 2.5;
    wideValues[8199] = "last";
    TRecData wideRec = MakeRecord(*wide, wideValues);
    auto mixed = MixedStore();
    std::vector<std::pair<const TLayout*, const std::uint8_t*>> records{{wide.get(), wideRec.Data}};
    // Types and Values run in parallel: the value at an index belongs to the column of the type at
    // that index.
    struct Short {
        std::vector<TFieldType> Types;
        std::vector<Variant> Values;
    };
    // 65535 and 65534 must come back unsigned from a word, while -2 and -32768 must keep their
    // sign from a smallint. The lowest 32-bit integer is written as a subtraction because
    // 2147483648 does not fit an int literal.
    const Short shorts[] = {
        {{ftFloat, ftWord, ftSmallint, ftBoolean}, {1.5, 65535, -2, true}},
        {{ftInteger, ftLargeint, ftInteger}, {-7, -(1LL << 40), -2147483647 - 1}},
        {{ftWord}, {65534}},
        {{ftSmallint, ftBoolean}, {-32768, true}},
        {{ftInteger}, {-1}},
        {{ftBoolean, ftBoolean, ftString}, {false, true, "x"}},
    };
    // The records list holds bare pointers, so these two vectors keep the layouts and record data
    // alive until the loop has read them. It also relies on a record's Data staying at its address
    // when shortRecs grows.
    std::vector<std::shared_ptr<TLayout>> shortLayouts;
    std::vector<TRecData> shortRecs;
    for (const Short& sh : shorts) {
        auto l = std::make_shared<TLayout>();
        for (std::size_t i = 0; i < sh.Types.size(); ++i) {
            TColumn c;
            c.Name = "C" + IntToStr(static_cast<int>(i));
            c.Type = sh.Types[i];
            l->Columns.push_back(c);
        }
        l->Finish();
        shortRecs.push_back(MakeRecord(*l, sh.Values));
        records.emplace_back(l.get(), shortRecs.back().Data);
        shortLayouts.push_back(std::move(l));
    }
    for (int id = 0; id < 9; ++id)
        records.emplace_back(mixed->Layout.get(), mixed->Rows[static_cast<std::size_t>(id)].Cur.Data);
    for (auto [l, rec] : records) {
        TBrowsedRecord b;
        b.Layout = l;
        b.Rec = rec;
        for (int col = 0; col < static_cast<int>(l->Columns.size()); ++col) {
            SCOPED_TRACE(l->Columns[static_cast<std::size_t>(col)].Name.str());
            Variant read = ReadBrowsedValue(b, l->ReadSlots[static_cast<std::size_t>(col)], col), expected = ReadValue(*l, rec, col);
            // The types must agree before the values are looked at, as the type read decides which
            // comparison follows. Without this, a Null and an empty text could pass as equal once
            // both are turned into text.
            ASSERT_EQ(read.VarType(), expected.VarType());
            if (read.IsArray())
                EXPECT_EQ(VarArrayTakeBytes(std::move(read)), VarArrayTakeBytes(std::move(expected)));
            else
                EXPECT_EQ(VarToStr(read), VarToStr(expected)); // a NaN equals itself as a text
        }
    }
}

// Each key is tried on each column under all four mixes of case-insensitive and partial search.
// The record comparison supplies the answer, so a new key or row needs no expected result written
// by hand.
TEST(TColumnCache, CachedKeysMatchAsTheRecordsCompare)
{
    auto s = MixedStore();
    const TLayout& l = *s->Layout;
    const Variant keys[] = {Null(), "apple", "APPLE", "appl", "app", "", "applesauce", "Apple pie", 1, 1.0,
                            1.5, 0.5, 2, "1", true, false, Currency::FromRaw(5000), TDateTime(45002.0)};
    for (int col = 0; col < static_cast<int>(l.Columns.size()); ++col) {
        SCOPED_TRACE(l.Columns[static_cast<std::size_t>(col)].Name.str());
        const TColumnValues& values = s->CachedColumn(col);
        for (const Variant& key : keys) {
            SCOPED_TRACE(VarToStr(key).str());
            for (int options = 0; options < 4; ++options) {
                // Bit 0 is the case switch and bit 1 the partial switch, so options 3 sets both.
                bool ci = options & 1, partial = options & 2;
                TKeyValue k;
                try {
                    k = MakeKey(l, col, key);
                } catch (const Exception&) {
                    continue; // a key the column cannot take: no search gets this far
                }
                // The cached key is built from the key as given, whereas CompareWithKey gets the
                // one MakeKey converted. Both routes must therefore convert in the same way, for
                // instance when 1.5 is sought in an integer column.
                TCachedKey cached(l, col, values, key, ci, partial);
                for (int id = 0; id < 9; ++id) {
                    SCOPED_TRACE(testing::Message() << "row " << id << " ci " << ci << " partial " << partial);
                    const std::uint8_t* rec = s->Rows[static_cast<std::size_t>(id)].Cur.Data;
                    EXPECT_EQ(cached.Matches(id), CompareWithKey(l, rec, col, k, ci, partial) == 0);
                }
            }
        }
    }
}

// Several bounds fall exactly on a row's value, to tell strict comparisons from inclusive ones: DT
// is 45003 in row 3, and C is 1.5 there. Others compare two columns, or a text with a number.
TEST(TColumnCache, FiltersOverRecordsAndCachedColumnsSelectWhatRecordsMatch)
{
    auto s = MixedStore();
    const char* filters[] = {
        "I > 1",       "I = 1 and S = 'apple'",  "F < 1",       "F >= 0.5 or SI < -6", "C >= 1.5",
        "CU = 0.25",   "S = 'apple'",            "S < 'b'",     "S <> 'app'",          "W = 'apple'",
        "W > 'Ap'",    "BY = 'app'",             "T",           "not T",               "T = 1",
        "DT > 45003",  "L > 17179869184",        "WD <= 4",     "S is null",           "S is not null and I = 0",
        "S = I",       "I = F",                  "S = 1",       "F = F",               "not (F < 2)",
    };
    // Row 9 is among these ids though it is gone, so Select has to drop it itself. The results are
    // compared as vectors, so it must also keep the order of the ids.
    std::vector<int> ids(s->Order);
    for (const char* text : filters) {
        for (bool ci : {false, true}) {
            SCOPED_TRACE(testing::Message() << text << " ci " << ci);
            auto expr = TFilterExpr::Compile(text, s->Layout);
            std::vector<int> expected, selected;
            for (int id : ids) {
                const TRow& row = s->Rows[static_cast<std::size_t>(id)];
                if (!row.Gone && expr->Matches(row.Cur, ci))
                    expected.push_back(id);
            }
            // The first search over the rows as they are reads the records;
            // the next one builds the columns and reads them.
            s->Touch();
            for (bool columns : {false, true}) {
                SCOPED_TRACE(columns ? "columns" : "records");
                selected.clear();
                expr->Select(*s, ids, ci, selected);
                EXPECT_EQ(selected, expected);
                // This proves which path ran. Without the Touch for each filter and case setting,
                // the columns would still be cached from the round before and the first pass would
                // fail here.
                EXPECT_EQ(s->ColumnsCached({}), columns);
            }
        }
    }
}

// Rows are changed behind the store's back, and Touch alone must make the next read of a column or
// of LiveRows start afresh.
TEST(TColumnCache, AChangeToTheRowsRefillsTheColumns)
{
    auto s = MixedStore();
    const TLayout& l = *s->Layout;
    EXPECT_EQ(s->CachedColumn(3).I[1], 1);
    // Row 2 is blank but not gone, so it counts as live until Gone is set below.
    EXPECT_EQ(s->LiveRows()[2], 1);
    std::vector<Variant> v(l.Columns.size(), Null());
    v[3] = 42;
    s->Rows[1].Cur = MakeRecord(l, v);
    s->Rows[2].Gone = true;
    s->Touch();
    EXPECT_EQ(s->CachedColumn(3).I[1], 42);
    EXPECT_TRUE(s->CachedColumn(0).S[1].Null());
    EXPECT_EQ(s->LiveRows()[2], 0);

    // Rows added after the cache was filled get their values too.
    TRow row = s->NewRow();
    v[3] = 7;
    row.Cur = MakeRecord(l, v);
    s->Rows.push_back(std::move(row));
    // The new row's id is 10, its index in Rows, because the gone row 9 still takes up a place.
    // The column sizes checked below count that row too, which gives 11.
    s->Order.push_back(10);
    s->Touch();
    ASSERT_EQ(s->CachedColumn(3).I.size(), 11u);
    EXPECT_EQ(s->CachedColumn(3).I[10], 7);
    EXPECT_EQ(s->LiveRows()[10], 1);
}

// The references taken here are read again after TouchRow without asking for the columns anew, so
// the new values must be written into the same objects.
TEST(TColumnCache, APostedRowTakesItsNewValuesIntoTheCachedColumns)
{
    auto s = MixedStore();
    const TLayout& l = *s->Layout;
    const TColumnValues& ints = s->CachedColumn(3);
    const TColumnValues& texts = s->CachedColumn(0);
    const TColumnValues& floats = s->CachedColumn(8);
    std::vector<Variant> v(l.Columns.size(), Null());
    v[3] = 42;
    v[0] = AnsiString("pear");
    s->Rows[1].Cur = MakeRecord(l, v);
    const std::uint64_t before = s->Version;
    s->TouchRow(1);
    EXPECT_GT(s->Version, before); // views over the rows see the change
    EXPECT_EQ(ints.I[1], 42);
    EXPECT_EQ(texts.S[1].View(), "pear");
    EXPECT_EQ(ints.I[4], 1); // the others keep theirs
    // A column not cached before is read from the rows as they are now.
    EXPECT_TRUE(s->CachedColumn(5).Null[1]);

    // A cache already stale stays so: its next reader builds it whole.
    s->Rows[2].Gone = true;
    s->Touch();
    v[3] = 7;
    s->Rows[4].Cur = MakeRecord(l, v);
    // TouchRow must not mark the stale cache as current: row 2 went since the last fill, and
    // LiveRows would then still report it as live.
    s->TouchRow(4);
    EXPECT_EQ(s->CachedColumn(3).I[4], 7);
    EXPECT_EQ(s->LiveRows()[2], 0);

    // An added row, and one deleted.
    s->CachedColumn(8);
    TRow added = s->NewRow();
    v[3] = 9;
    added.Cur = MakeRecord(l, v);
    s->Rows.push_back(std::move(added));
    s->Order.push_back(10);
    s->TouchRow(10);
    // No Touch follows, so DeleteRow itself has to make LiveRows show that row 5 is gone.
    s->DeleteRow(s->Rows[5], true);
    ASSERT_EQ(ints.I.size(), 11u);
    EXPECT_EQ(&s->CachedColumn(3), &ints);
    EXPECT_EQ(ints.I[10], 9);
    ASSERT_EQ(floats.D.size(), 11u);
    // The added row has no float, yet D still gets an element for it, so that D and Null stay the
    // same length and share their index.
    EXPECT_EQ(floats.Null[10], 1);
    EXPECT_EQ(s->LiveRows()[10], 1);
    EXPECT_EQ(s->LiveRows()[5], 0);
}

// The stores below a decoded packet's rows share blocks of memory; each
// still stands alone: one kept outlives the rows it came with, and one
// replaced or merged leaves its neighbours as they were.
TEST(TRowStore, ADecodedRowsNestedStoreOutlivesItsNeighboursAndTheirMaster)
{
    auto column = [](const char* name, TFieldType type, int size = 0) {
        TPacketColumn c;
        c.Name = name;
        c.DataType = type;
        c.Size = size;
        return c;
    };
    TPacketColumn items = column("qryItems", ftDataSet);
    items.Children = {column("ITEM", ftString, 10)};
    TDataPacket p;
    p.Columns = {column("NO", ftString, 10), items};
    for (const char* no : {"A", "B", "C"}) {
        TPacketRow head;
        head.Values = {AnsiString(no), Null()};
        // Nested has one entry for the single dataset column, whose own place in Values is Null.
        // Heads A and C leave theirs empty, and only B gets an item.
        head.Nested.resize(1);
        if (std::string(no) == "B") {
            TPacketRow item;
            item.Values = {AnsiString("B1")};
            head.Nested[0].push_back(item);
        }
        p.Rows.push_back(head);
    }
    std::shared_ptr<TRowStore> kept;
    {
        auto store = DecodeStore(EncodePacket(p), pkData);
        ASSERT_EQ(store->Rows.size(), 3u);
        // This shared pointer is all that holds B's nested store once the block ends and the
        // master store goes. The checks after the block read its layout as well as its row, so
        // both must survive with it.
        kept = store->Rows[1].Nested[0];
        // A's store is replaced and C's merged, so B's is tested with a change on either side of
        // it.
        store->Rows[0].Nested[0] = std::make_shared<TRowStore>(kept->Layout);
        store->Rows[2].Nested[0]->MergeChangeLog();
        EXPECT_EQ(store->Rows[1].Nested[0]->Rows.size(), 1u);
        EXPECT_TRUE(store->Rows[2].Nested[0]->Rows.empty());
    }
    ASSERT_EQ(kept->Rows.size(), 1u);
    EXPECT_EQ(ReadValue(*kept->Layout, kept->Rows[0].Cur, 0).AsString(), "B1");
}

} // namespace
