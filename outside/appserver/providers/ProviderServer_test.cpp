/*
 * Runs the provider server against the demo database and checks the packets, refusals and row
 * counts a client would get. A test builds a fixture for its back end, takes a server from it, and
 * drives that server through the IAppServer calls, mostly by way of the small helpers Get,
 * Request, Str and Col. Server state carries over between calls in a test: a data request sets the
 * condition, reads move the cursor on, and grReset starts the read over. Session fields such as
 * TopRow, Rights or MaxPacketBytes are changed between calls, so the order of the steps within a
 * test matters. The expected values rest on the demo data, two head documents numbered 20240001
 * and 20240002, plus whatever rows a test inserts itself.
 */
#include "outside/appserver/providers/ProviderServer.h"

#include "outside/appserver/providers/ProviderTesting_test.h"

#include "platform/rtl/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace appserver {
namespace {

using testing::CountingStorage;
using testing::ProviderFixture;
using testing::TestStorage;

// The parameter is the back end's name, handed to the fixture of each test, so the same
// expectations are held against every storage listed at the end.
class TProviderServerTest : public ::testing::TestWithParam<std::string> {};

// Finds a column's index by its exact name. A missing name records a test failure and yields 0
// instead of stopping, so the caller goes on with the first column and its later mismatch is a
// consequence, not a second error.
int Col(const std::vector<TPacketColumn>& columns, const char* name)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Name == name)
            return static_cast<int>(i);
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// A decoded packet with the row count the server reported beside it. RecsOut starts at -2, a count
// no test expects, so a call that leaves it unwritten fails the check.
struct Fetch {
    TDataPacket Packet;
    int RecsOut = -2;
};

// With the default options the read goes on from where the last one stopped; pass grReset to start
// over. The owner data is dropped here, so a test that needs the "more follow" flag calls
// AS_GetRecords itself.
Fetch Get(TProviderServer& s, const char* provider, int count, int options = 0)
{
    Fetch f;
    Variant params, owner;
    f.Packet = DecodePacket(s.AS_GetRecords(provider, count, f.RecsOut, options, WideString(), params, owner));
    return f;
}

// Looks the column up in p.Columns only, never in p.Rows. That is why nested rows are read by
// passing a throwaway packet such as {pkData, bodyColumns, {}} that carries the nested column list
// and no rows.
AnsiString Str(const TDataPacket& p, const TPacketRow& row, const char* column)
{
    return VarToStr(row.Values[static_cast<std::size_t>(Col(p.Columns, column))]);
}

// Sends the [where, order] pair of a data request. The next read then begins at the first row of
// the new condition even without grReset, which several tests below rely on.
void Request(TProviderServer& s, const char* provider, const char* where, const char* order = "")
{
    s.AS_DataRequest(provider, VarArrayOf({WideString::FromUtf8(where), AnsiString(order)}));
}

TEST_P(TProviderServerTest, MainPacketNestsItemsAndDefectsWithTheirComputedColumns)
{
    // Declares f and leaves the test as skipped when the back end is not available, so it has to
    // come before anything that touches the database.
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    Fetch all = Get(*s, "pvdMain", AllRecords, grMetaData | grReset);
    const TDataPacket& p = all.Packet;
    ASSERT_EQ(all.RecsOut, 2);
    ASSERT_EQ(p.Rows.size(), 2u);
    const TPacketRow& head = p.Rows[0];
    struct Case {
        const char* column;
        AnsiString value;
    };
    const Case cases[] = {
        {"TA002", "20240001"}, {"TA001C", GB("进货单")}, {"TA001C2", "Y"}, {"TA006C", GB("张三")},
        {"CD004C", "P1001"}, {"CD005C", GB("十字螺丝")}, {"CC005C", "S001"}, {"CC005C1", GB("华东五金")},
        {"CD0123", "3301-20231201-0001"}, {"TD017C1", GB("精工制造")}, {"TD025C", "N"}, {"TD029C", "M3-A"},
        {"MB145C", "Y"}, {"MB077C", "A1"}, {"CC003C", "20240105"},
        // The confirmed document itself accepted the whole line.
        {"CD018C", "1000"}, {"TA003C6C", "0"}, {"TAC04C1", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(Str(p, head, c.column), c.value);
    }
    // Nested holds one list per dataset column, so index 0 is the items of a head and, one level
    // down, the defects of an item. Here the first document has two items, the first with one
    // defect and the second with an empty list, which shows that an item without defects is still
    // sent.
    int body = Col(p.Columns, "qryBody");
    const auto& bodyColumns = p.Columns[static_cast<std::size_t>(body)].Children;
    ASSERT_EQ(head.Nested.size(), 1u);
    ASSERT_EQ(head.Nested[0].size(), 2u);
    EXPECT_EQ(Str({pkData, bodyColumns, {}}, head.Nested[0][0], "TB004C"), GB("外观"));
    const auto& footColumns = bodyColumns[static_cast<std::size_t>(Col(bodyColumns, "qryFoot"))].Children;
    ASSERT_EQ(head.Nested[0][0].Nested[0].size(), 1u);
    EXPECT_EQ(Str({pkData, footColumns, {}}, head.Nested[0][0].Nested[0][0], "TC005C"), GB("划伤"));
    EXPECT_EQ(Str({pkData, footColumns, {}}, head.Nested[0][0].Nested[0][0], "TC007"), GB("轻微划痕"));
    EXPECT_TRUE(head.Nested[0][1].Nested[0].empty());
    EXPECT_EQ(p.Rows[1].Nested[0].size(), 1u);

    // Stored columns are updatable, keys are marked, computed ones read-only.
    const TPacketColumn& key = p.Columns[static_cast<std::size_t>(Col(p.Columns, "TA001"))];
    // TA001C is worked out by the query and has no column to write to, so it must come read-only
    // and without pfInUpdate; the key beside it must be writable and marked as key.
    const TPacketColumn& name = p.Columns[static_cast<std::size_t>(Col(p.Columns, "TA001C"))];
    EXPECT_TRUE(key.ProviderFlags.Contains(pfInKey) && key.ProviderFlags.Contains(pfInUpdate) && !key.ReadOnly);
    EXPECT_TRUE(name.ReadOnly && !name.ProviderFlags.Contains(pfInUpdate));
    EXPECT_EQ(key.Size, 4);
    EXPECT_EQ(p.Columns[static_cast<std::size_t>(Col(p.Columns, "CD005C"))].Size, 60);
    EXPECT_EQ(p.Columns[static_cast<std::size_t>(Col(p.Columns, "TA007"))].DataType, ftFloat);
}

// The arrival line's totals are worked out for the documents a read
// brings: a packet of some of them in the client's order, under a
// condition on a look-up, has each document's totals as a read of all.
TEST_P(TProviderServerTest, ArrivalTotalsHoldInEveryPacketOfAnOrderedRead)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    // A second, confirmed batch of the second document's arrival line: the
    // line that comes first in the client's order, last in the key's.
    f.Db().Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA011, TA014, TAC01, TA008, TAC03) "
                   "VALUES ('DEMO', '3401', '20240002', '0001', '0002', '0001', '2', 'Y', 30, 4, 2)");
    auto s = f.NewServer();
    const char* totals[] = {"CD018C", "CD019C", "CD024C", "TA003C6C", "CD023C1"};
    // Writes a row as document/line and its five totals, for example "20240002/0001: 30 4 2 16
    // -2", so that whole reads can be compared as lists of texts.
    auto line = [&](const TDataPacket& p, const TPacketRow& row) {
        std::string out = Str(p, row, "TA002").str() + "/" + Str(p, row, "TAC04").str() + ":";
        for (const char* c : totals)
            out += " " + Str(p, row, c).str();
        return out;
    };
    // The rows of one full read in key order serve as the reference; the smaller packets below
    // must reproduce these texts exactly.
    std::vector<std::string> all;
    const Fetch whole = Get(*s, "pvdMain", AllRecords, grMetaData | grReset);
    for (const TPacketRow& row : whole.Packet.Rows)
        all.push_back(line(whole.Packet, row));
    // The two demo heads and the batch inserted above. Only the first two are checked against
    // written-out numbers: the 30, 4 and 2 of the second are the TAC01, TA008 and TAC03 of the
    // inserted batch, seen from the other batch of the same arrival line.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "20240001/0001: 1000 0 0 0 10");
    EXPECT_EQ(all[1], "20240002/0001: 30 4 2 16 -2");
    struct Case {
        const char* where;
        const char* order;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"", "TA002 desc, TAC04 desc", {all[2], all[1], all[0]}},
        {"ARVCD.CD004 = 'P2001'", "TAC04 desc", {all[2], all[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Request(*s, "pvdMain", c.where, c.order);
        std::vector<std::string> rows;
        // Reads one head per packet until an empty one comes. Each packet's totals are therefore
        // worked out with the other batch of the line outside the packet, the case where a total
        // taken from the packet's rows alone would differ.
        for (Fetch one = Get(*s, "pvdMain", 1); !one.Packet.Rows.empty(); one = Get(*s, "pvdMain", 1))
            rows.push_back(line(one.Packet, one.Packet.Rows[0]));
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_P(TProviderServerTest, EveryItemGetsItsOwnDefects)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    const std::string insert =
        "INSERT INTO QMSTC (COMPANY, TC001, TC002, TC003, TCC01, TC008, TC004, TC005, TC006) "
        "VALUES ('DEMO', '3401', ?, '0001', '0001', '0001', ?, ?, 1)";
    // The reasons go in out of order (D05 before D02) and across both documents, so neither
    // storage order nor a shared item number can pair them up by chance. Q002, which had no defect
    // in the demo data, gets two.
    for (const auto& [doc, item, reason] : {std::tuple{"20240001", "Q002", "D05"}, {"20240001", "Q002", "D02"},
             {"20240001", "Q001", "D00"}, {"20240002", "Q005", "D04"}})
        f.Db().Execute(insert, {doc, item, reason});
    auto s = f.NewServer();
    // In the key's order and against it: the documents, and with them their
    // items, then come in another order than their keys'.
    for (const char* order : {"", "TA002 desc"}) {
        SCOPED_TRACE(order);
        Request(*s, "pvdMain", "", order);
        const TDataPacket p = Get(*s, "pvdMain", AllRecords, grMetaData | grReset).Packet;
        const auto& bodyColumns = p.Columns[static_cast<std::size_t>(Col(p.Columns, "qryBody"))].Children;
        const auto& footColumns = bodyColumns[static_cast<std::size_t>(Col(bodyColumns, "qryFoot"))].Children;
        // An item's defects, sorted: SQLite hands an item's rows in the order
        // they were stored, PostgreSQL in key order.
        auto defects = [&](const TPacketRow& item) {
            // Each label carries the defect's own TC004 beside its reason, so a defect filed under
            // the wrong item shows up as, say, "Q001: Q002/D02" instead of passing unnoticed.
            std::vector<std::string> names;
            for (const TPacketRow& d : item.Nested.at(0))
                names.push_back(Str({pkData, footColumns, {}}, d, "TC004").str() + "/" +
                    Str({pkData, footColumns, {}}, d, "TC005").str());
            std::sort(names.begin(), names.end());
            std::string out = Str({pkData, bodyColumns, {}}, item, "TB004").str() + ":";
            for (const std::string& n : names)
                out += " " + n;
            return out;
        };
        // Grouping by document number makes the check independent of the head order, while the
        // items within a document keep the order they came in: Q001 must precede Q002 in both
        // passes.
        std::map<std::string, std::vector<std::string>> documents;
        for (const TPacketRow& head : p.Rows)
            for (const TPacketRow& item : head.Nested.at(0))
                documents[Str(p, head, "TA002").str()].push_back(defects(item));
        ASSERT_EQ(p.Rows.size(), 2u);
        EXPECT_EQ(documents["20240001"], (std::vector<std::string>{"Q001: Q001/D00 Q001/D01", "Q002: Q002/D02 Q002/D05"}));
        EXPECT_EQ(documents["20240002"], (std::vector<std::string>{"Q005: Q005/D03 Q005/D04"}));
    }
}

TEST_P(TProviderServerTest, CursorHandsOutPacketsUntilResetAndMetadataAlone)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    // Asks for the column list with no rows. It must not use up any: the first counted read in the
    // loop still starts at 20240001.
    Fetch meta = Get(*s, "pvdMain", MetaDataOnly, grMetaData | grReset);
    EXPECT_EQ(meta.RecsOut, 0);
    EXPECT_TRUE(meta.Packet.Rows.empty());
    EXPECT_FALSE(meta.Packet.Columns.empty());
    // Each read adds "count:documents;" to the text. Three reads of one row over two documents
    // give "1:20240001;1:20240002;0:;", the last being the empty packet that marks the end.
    std::string seen;
    for (int i = 0; i < 3; ++i) {
        Fetch one = Get(*s, "pvdMain", 1);
        seen += std::to_string(one.RecsOut) + ":";
        for (const auto& r : one.Packet.Rows)
            seen += Str(one.Packet, r, "TA002").str();
        seen += ";";
    }
    EXPECT_EQ(seen, "1:20240001;1:20240002;0:;");
    Fetch again = Get(*s, "pvdMain", 1, grReset);
    ASSERT_EQ(again.RecsOut, 1);
    EXPECT_EQ(Str(again.Packet, again.Packet.Rows[0], "TA002"), "20240001");
}

TEST_P(TProviderServerTest, DataRequestSetsConditionOrderAndTheCount)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    struct Case {
        const char* where;
        const char* order;
        const char* rows;
    };
    // Conditions in the forms a client sends: stray blanks and brackets, a constant false one, a
    // look-up column, a counting subquery with a database prefix, and a start position made of the
    // joined key columns. In the last, 20240002 is padded with three blanks to eleven characters
    // before the three parts 0001, and the document 20240001 falls below it.
    const Case cases[] = {
        {"", "", "20240001,20240002,"},
        {"", "TA002 desc", "20240002,20240001,"},
        {" (QMSTA.TA011 = '3' ) ", "", "20240002,"},
        {"1=2", "", ""},
        {"CMSMQ.MQ002 like '进%' and ARVCD.CD004 = 'P2001'", "", "20240002,"},
        {"((QMSTA.TA001 = '3401')) and  ( select count(*) FROM DEMO..QMSTB QMSTB where (QMSTA.TA001=QMSTB.TB001) and "
         "(QMSTA.TA002=QMSTB.TB002) and ( (QMSTB.TB004 = 'Q002') ) ) > 0 ",
            "", "20240001,"},
        {"QMSTA.TA001+QMSTA.TA002+QMSTA.TA003+QMSTA.TAC04+QMSTA.TA026>='340120240002   000100010001'", "",
            "20240002,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Request(*s, "pvdMain", c.where, c.order);
        Fetch all = Get(*s, "pvdMain", AllRecords);
        std::string rows;
        for (const auto& r : all.Packet.Rows)
            rows += Str(all.Packet, r, "TA002").str() + ",";
        EXPECT_EQ(rows, c.rows);
        // A full read and the separate count must agree, also for the condition that selects
        // nothing.
        EXPECT_EQ(s->RecordCount("pvdMain"), all.RecsOut);
    }
}

// Once a read reached the end of what the condition matches, the count is
// the rows read, without asking the database; a read that may stop short of
// the end, a new condition or an apply has it counted again.
TEST_P(TProviderServerTest, TheCountOfRowsReadToTheirEndNeedsNoQuery)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    // Wraps the fixture's storage and counts the statements that contain COUNT(*), so the test can
    // tell a count taken from memory from one the database was asked for.
    CountingStorage counting(f.Db(), "COUNT(*)");
    s->Session().Db = &counting;
    // Read for its column list alone, which the empty delta of the apply step needs later.
    Fetch meta = Get(*s, "pvdMain", MetaDataOnly, grMetaData | grReset);
    // The steps run in order on one server, each starting from the state the one before it left.
    // Reading the second of two rows fills the request exactly, so the end is not yet known and a
    // count is still queried; the third read brings 0 rows where 1 was asked, which proves the
    // end.
    struct Case {
        const char* What;
        void (*Before)(TProviderServer&, const TDataPacket& meta);
        int Count;
        bool Counted;
    } cases[] = {
        {"one of two read", [](TProviderServer& s, const TDataPacket&) { Get(s, "pvdMain", 1, grReset); }, 2, true},
        {"the second, as many as asked", [](TProviderServer& s, const TDataPacket&) { Get(s, "pvdMain", 1); }, 2, true},
        {"none more", [](TProviderServer& s, const TDataPacket&) { Get(s, "pvdMain", 1); }, 2, false},
        {"a new condition read whole",
            [](TProviderServer& s, const TDataPacket&) {
                Request(s, "pvdMain", "QMSTA.TA011 = '3'");
                Get(s, "pvdMain", AllRecords);
            },
            1, false},
        {"an apply since",
            [](TProviderServer& s, const TDataPacket& meta) {
                // A delta without rows changes nothing in the database, yet as an apply it must
                // still discard the known count. The condition of the step before stays in force,
                // so the fresh count is 1.
                TDataPacket delta;
                delta.Kind = pkDelta;
                delta.Columns = meta.Columns;
                Variant owner;
                int errors = 0;
                s.AS_ApplyUpdates("pvdMain", EncodePacket(delta), 0, errors, owner);
            },
            1, true},
        {"up to the top-row limit",
            [](TProviderServer& s, const TDataPacket&) {
                // Both documents match the empty condition, but the limit of 1 ends the read, and
                // the count the client sees is bounded by the same limit. It is therefore known to
                // be 1 without a query.
                Request(s, "pvdMain", "");
                s.Session().TopRow = 1;
                Get(s, "pvdMain", AllRecords);
            },
            1, false},
        {"the limit lifted",
            [](TProviderServer& s, const TDataPacket&) { s.Session().TopRow = 0; }, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Before(*s, meta.Packet);
        // Cleared after the step has run, so that only the statements of RecordCount itself are
        // judged.
        counting.Seen = 0;
        EXPECT_EQ(s->RecordCount("pvdMain"), c.Count);
        EXPECT_EQ(counting.Seen > 0, c.Counted);
    }
}

TEST_P(TProviderServerTest, RefusesConditionsOutsideTheGrammarAndKeepsTheLastOne)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    // The condition that has to survive the refusals below; it selects one document of the two.
    Request(*s, "pvdMain", "QMSTA.TA011 = '3'");
    for (const char* bad : {"QMSTA.TA001 = 'a'; DELETE FROM QMSTA", "QMSTA.TA001 = 'a' UNION SELECT MA005 FROM QVZMA",
             "(select count(*) from QVZMA) > 0", "QVZMA.MA005 like '%'"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Request(*s, "pvdMain", bad), EDatabaseError);
    }
    EXPECT_THROW(Request(*s, "pvdMain", "", "TA002; DROP TABLE QMSTA"), EDatabaseError);
    // One row, not two: a refused request leaves the last accepted condition in place, even when
    // the refused part was the sort order.
    EXPECT_EQ(Get(*s, "pvdMain", AllRecords, grReset).RecsOut, 1);
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTA"), "2");
}

TEST_P(TProviderServerTest, TopRowLimitCapsTheHeadQuery)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    s->Session().TopRow = 1;
    EXPECT_EQ(Get(*s, "pvdMain", AllRecords, grReset).RecsOut, 1);
    // The row past the limit must not turn up in a later packet either; the cursor treats the
    // limit as the end of the data.
    EXPECT_EQ(Get(*s, "pvdMain", 20).RecsOut, 0);
    EXPECT_EQ(s->RecordCount("pvdMain"), 1);
    // A limit of 0 means no limit, and it takes effect with the query the reset runs again.
    s->Session().TopRow = 0;
    EXPECT_EQ(Get(*s, "pvdMain", 20, grReset).RecsOut, 2);
}

TEST_P(TProviderServerTest, TextsCarryTheClientsCodePage)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    s->Session().CodePage = 950;
    Fetch all = Get(*s, "pvdMain", AllRecords, grReset);
    EXPECT_EQ(Str(all.Packet, all.Packet.Rows[0], "TA006C"), Utf8ToAnsi("张三", 950));
    // Guards the check above: if both code pages encoded the name alike, it would pass without any
    // conversion to the client's code page.
    EXPECT_NE(Utf8ToAnsi("张三", 950), GB("张三"));
}

TEST_P(TProviderServerTest, RefusesWhatNoProviderDoes)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    int recs = 0, errors = 0;
    Variant params, owner;
    EXPECT_THROW(s->AS_GetRecords("pvdNone", -1, recs, grReset, WideString(), params, owner), EDatabaseError);
    EXPECT_THROW(s->AS_GetRecords("pvdMain", -1, recs, grReset, WideString(u"DELETE FROM QMSTA"), params, owner),
        EDatabaseError);
    EXPECT_THROW(s->AS_Execute("pvdMain", WideString(u"DELETE FROM QMSTA"), params, owner), EDatabaseError);
    // The saved schemes can be read through their provider, but an apply to it is refused.
    Variant delta = s->AS_GetRecords("pvdConSave", -1, recs, grReset, WideString(), params, owner);
    EXPECT_THROW(s->AS_ApplyUpdates("pvdConSave", delta, 0, errors, owner), EDatabaseError);
    // The refused statements would have emptied the table; both rows are still there.
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTA"), "2");
    // The order of the names is part of what is checked, not just their presence.
    Variant names = s->AS_GetProviderNames();
    EXPECT_EQ(VarToStr(names[0]) + "," + VarToStr(names[1]) + "," + VarToStr(names[2]), "pvdMain,pvdColor,pvdConSave");
}

TEST_P(TProviderServerTest, SchemesAreThoseOfTheSessionUserAndTheLoadedProgram)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    // One scheme to be found and two that each miss by one property: the second belongs to another
    // program, the third to another user. The control character in the first one's text must come
    // back unchanged.
    for (SqlParams row : std::vector<SqlParams>{{"常用", "admin", "KWAT27", "20240102", 0, "500\x07"},
             {"other program", "admin", "KWAT25", "20240102", 1, "x"},
             {"not mine", "viewer", "KWAT27", "20240102", 2, "y"}})
        f.Db().Execute("INSERT INTO DOCUS (NCONDITION, CREATOR, PROGRAMME, CREATE_DATE, ActivePage, VCONDITION) "
                       "VALUES (?, ?, ?, ?, ?, ?)",
            row);
    // The fixture sets ProgramID but not SchemeProgram, so the first read also shows which
    // program's schemes are served before any other one is named.
    auto s = f.NewServer("admin");
    Fetch mine = Get(*s, "pvdConSave", AllRecords, grReset);
    ASSERT_EQ(mine.RecsOut, 1);
    EXPECT_EQ(Str(mine.Packet, mine.Packet.Rows[0], "NCONDITION"), GB("常用"));
    EXPECT_EQ(mine.Packet.Rows[0].Values[static_cast<std::size_t>(Col(mine.Packet.Columns, "ActivePage"))].AsInteger(), 0);
    EXPECT_EQ(Str(mine.Packet, mine.Packet.Rows[0], "VCONDITION"), "500\x07");
    // Naming another program changes the rows only once the query runs again, hence the grReset on
    // the next read.
    s->Session().SchemeProgram = "KWAT25";
    Fetch other = Get(*s, "pvdConSave", AllRecords, grReset);
    ASSERT_EQ(other.RecsOut, 1);
    EXPECT_EQ(Str(other.Packet, other.Packet.Rows[0], "NCONDITION"), "other program");
}

TEST_P(TProviderServerTest, AllRowsThatDoNotFitOnePacketAreRefusedCountedOnesCutShortAndTheCursorStays)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    // Measures a packet by its length in bytes; the array counts from 0, so its high bound plus
    // one is the size. Every call resets the cursor, so the sizes are of the first rows each time.
    auto bytes = [&](int count) {
        Variant params, owner;
        int recs = 0;
        Variant v = s->AS_GetRecords("pvdMain", count, recs, grReset, WideString(), params, owner);
        return static_cast<std::size_t>(VarArrayHighBound(v, 1) + 1);
    };
    // Counted packets hold heads alone (their items come on demand).
    const std::size_t single = bytes(1), pair = bytes(2), all = bytes(AllRecords);
    // The limit set next lies halfway between one head and two. With sizes of 1000 and 1400 it
    // would be 1200: one head fits, two do not, and all rows with their items do not either. These
    // checks make sure that such a gap exists.
    ASSERT_LT(single, pair);
    ASSERT_LT(pair, all);
    s->Session().MaxPacketBytes = (single + pair) / 2;
    EXPECT_THROW(Get(*s, "pvdMain", AllRecords, grReset), EDatabaseError);
    // A counted request gets as many whole heads as fit, and word that
    // more follow.
    {
        // Called directly because the answer under test is in the owner data: true there tells the
        // client that the single head it got is not the end.
        Variant params, owner;
        int recs = 0;
        s->AS_GetRecords("pvdMain", 20, recs, grReset, WideString(), params, owner);
        EXPECT_EQ(recs, 1);
        EXPECT_TRUE(owner.VarType() == varBoolean && owner.AsBoolean());
    }
    // One at a time, each fits, and none is skipped.
    EXPECT_EQ(Get(*s, "pvdMain", 1, grReset).RecsOut, 1);
    EXPECT_EQ(Get(*s, "pvdMain", 1, 0).RecsOut, 1);
    EXPECT_EQ(Get(*s, "pvdMain", 1, 0).RecsOut, 0);
}

// A packet of some heads leaves their items out; a row request for one
// head's details brings its items and defects as a read of all rows has
// them, for the session's company's documents and with the query right
// only.
TEST_P(TProviderServerTest, CountedPacketsLeaveTheItemsOutForARowRequestOfOneDocument)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    const Fetch all = Get(*s, "pvdMain", AllRecords, grReset);
    ASSERT_EQ(all.Packet.Rows.size(), 2u);
    EXPECT_FALSE(all.Packet.Rows[0].DetailsLeftOut);
    const Fetch heads = Get(*s, "pvdMain", 20, grReset);
    ASSERT_EQ(heads.Packet.Rows.size(), 2u);
    Variant owner;
    // Asks for one document's details the way a client does, by sending back the head row it holds
    // with the column list it came with.
    auto details = [&](const TPacketRow& row, int request = foDetails, const char* provider = "pvdMain") {
        TDataPacket asked{pkData, heads.Packet.Columns, {row}};
        return DecodePacket(s->AS_RowRequest(provider, EncodePacket(asked), request, owner));
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TPacketRow& head = heads.Packet.Rows[i];
        EXPECT_TRUE(head.DetailsLeftOut);
        EXPECT_TRUE(head.Nested[0].empty());
        const TDataPacket got = details(head);
        ASSERT_EQ(got.Rows.size(), 1u);
        EXPECT_FALSE(got.Rows[0].DetailsLeftOut);
        // Compares packets by their encoded bytes, so that a difference in any column, nested row
        // or flag counts, not only in the values a test happens to name.
        auto bytes = [](const TDataPacket& p) {
            const Variant v = EncodePacket(p);
            return std::vector<std::uint8_t>(v.Bytes().begin(), v.Bytes().end());
        };
        EXPECT_EQ(bytes(got), bytes({pkData, all.Packet.Columns, {all.Packet.Rows[i]}}));
    }

    // Another company's document of the same key shows nothing of its items.
    for (const char* table : {"QMSTA", "QMSTB"}) {
        // Gives another company the same document keys by way of a temporary copy whose COMPANY is
        // changed before it is put back. Heads go in before items, so that no item lacks its head.
        const std::string copy = std::string("OTHER_") + table;
        f.Db().Execute("CREATE TEMP TABLE " + copy + " AS SELECT * FROM " + table + " WHERE COMPANY = 'DEMO'");
        f.Db().Execute("UPDATE " + copy + " SET COMPANY = 'OTHER'");
        f.Db().Execute(std::string("INSERT INTO ") + table + " SELECT * FROM " + copy);
    }
    // A head row the server never handed out: the demo document's key with the other company's
    // name. Rows of that company now exist under it, so an empty answer shows that the session's
    // company decides and not the row sent.
    TPacketRow stranger = heads.Packet.Rows[0];
    stranger.Values[static_cast<std::size_t>(Col(heads.Packet.Columns, "COMPANY"))] = "OTHER";
    const TDataPacket none = details(stranger);
    ASSERT_EQ(none.Rows.size(), 1u);
    EXPECT_TRUE(none.Rows[0].Nested[0].empty());

    EXPECT_THROW(details(heads.Packet.Rows[0], foRecord), EDatabaseError);
    EXPECT_THROW(details(heads.Packet.Rows[0], foDetails, "pvdConSave"), EDatabaseError);
    // Without the query right the same request that succeeded above is refused; the rights are
    // looked at on each call, not once when the server is made.
    s->Session().Rights = 0;
    EXPECT_THROW(details(heads.Packet.Rows[0]), EDatabaseError);
}

TEST_P(TProviderServerTest, ColourPacketHoldsKeysAndOneStringPerEnabledComponent)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    // With no rules stored, the packet still carries its keys and the nested body, so the client
    // can match rows to documents.
    f.Db().Execute("DELETE FROM ADMNH");
    Fetch plain = Get(*s, "pvdColor", AllRecords, grReset);
    ASSERT_EQ(plain.Packet.Columns.size(), 7u); // the company, the five head keys and the body
    EXPECT_EQ(plain.Packet.Columns[6].Name, "qryBodyColor");
    EXPECT_EQ(plain.Packet.Columns[6].Children.size(), 7u);

    // One enabled head component with two conditions, a disabled one whose condition would hold
    // for every row, and one for the body. The conditions are tried in order and the first that
    // holds gives the colour.
    const char* rules = R"(<colormanager>
        <head>
          <component name="gdHead" enable="Y">
            <condition value="QMSTA.TA011 = '3'" colorx="255" bkcolor="$00FFFF" msg="拒收"/>
            <condition value="QMSTA.TA014 = 'Y'" colorx="32768" bkcolor=""/>
          </component>
          <component name="edTA011" enable="N"><condition value="1=1" colorx="1" bkcolor="2"/></component>
        </head>
        <body>
          <component name="cdsBody1TB004" enable="Y"><condition value="QMSTB.TB010 = 'N'" colorx="255" bkcolor="0"/></component>
        </body>
      </colormanager>)";
    f.Db().Execute("INSERT INTO ADMNH (NH001, NH002, NH003) VALUES ('KWAT27', '', ?)", {rules});
    // Descending order puts 20240002 first. It meets the first condition and gets its message;
    // 20240001 meets only the second, whose empty bkcolor is written as a single quote and which,
    // having no msg, gets no msg part.
    Request(*s, "pvdColor", "", "TA002 desc");
    Fetch colours = Get(*s, "pvdColor", AllRecords);
    const TDataPacket& p = colours.Packet;
    ASSERT_EQ(p.Rows.size(), 2u);
    EXPECT_EQ(Str(p, p.Rows[0], "TA002"), "20240002");
    EXPECT_EQ(Str(p, p.Rows[0], "gdHead"), "bkcolor=$00FFFF;colorx=255;msg=" + GB("拒收") + ";");
    EXPECT_EQ(Str(p, p.Rows[1], "gdHead"), "bkcolor=';colorx=32768;");
    // The nested body is the last head column, and the component's column comes last within it,
    // after the item keys. An item that meets no condition has an empty text there, not a null or
    // a missing column.
    const auto& bodyColumns = p.Columns.back().Children;
    EXPECT_EQ(bodyColumns.back().Name, "cdsBody1TB004");
    EXPECT_EQ(Str({pkData, bodyColumns, {}}, p.Rows[0].Nested[0][0], "cdsBody1TB004"), "bkcolor=0;colorx=255;");
    EXPECT_EQ(Str({pkData, bodyColumns, {}}, p.Rows[1].Nested[0][0], "cdsBody1TB004"), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, TProviderServerTest, ::testing::ValuesIn(TestStorage::Backends()), TestStorage::Name);

} // namespace
} // namespace appserver
