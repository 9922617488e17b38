#include "outside/appserver/providers/Resolver.h"

#include "outside/appserver/providers/ProviderTesting_test.h"

#include "platform/rtl/CodePage.h"

#include <gtest/gtest.h>

namespace appserver {
namespace {

using testing::CountingStorage;
using testing::ProviderFixture;
using testing::TestStorage;

class ResolverTest : public ::testing::TestWithParam<std::string> {};

// A delta built from rows the provider delivered: each row is marked with
// the status a client's change log would give it.
struct DeltaBuilder {
    TDataPacket Data;

    explicit DeltaBuilder(TProviderServer& s, const char* where)
    {
        s.AS_DataRequest("pvdMain", VarArrayOf({WideString::FromUtf8(where), ""}));
        int recs = 0;
        Variant params, owner;
        Data = DecodePacket(s.AS_GetRecords("pvdMain", AllRecords, recs, grReset, WideString(), params, owner));
    }

    static int Col(const std::vector<TPacketColumn>& columns, const char* name)
    {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].Name == name)
                return static_cast<int>(i);
        throw std::runtime_error(std::string("no column ") + name);
    }
    const std::vector<TPacketColumn>& Body() const { return Data.Columns[static_cast<std::size_t>(Col(Data.Columns, "qryBody"))].Children; }
    const std::vector<TPacketColumn>& Foot() const { return Body()[static_cast<std::size_t>(Col(Body(), "qryFoot"))].Children; }

    // A row turned into a change: Values are the new values.
    static TPacketRow Change(const TPacketRow& read, TUpdateStatus status)
    {
        TPacketRow r;
        r.Status = status;
        if (status != usInserted)
            r.OldValues = read.Values;
        if (status == usModified || status == usInserted)
            r.Values = read.Values;
        r.Nested.resize(read.Nested.size());
        return r;
    }
    static void Set(TPacketRow& row, const std::vector<TPacketColumn>& columns, const char* name, Variant v)
    {
        row.Values[static_cast<std::size_t>(Col(columns, name))] = std::move(v);
    }

    Variant Encode(std::vector<TPacketRow> rows) const
    {
        TDataPacket d;
        d.Kind = pkDelta;
        d.Columns = Data.Columns;
        d.Rows = std::move(rows);
        return EncodePacket(d);
    }
};

struct Applied {
    int Errors = 0;
    TApplyResult Result;
};

Applied Apply(TProviderServer& s, const Variant& delta, int maxErrors)
{
    Applied a;
    Variant owner;
    Variant r = s.AS_ApplyUpdates("pvdMain", delta, maxErrors, a.Errors, owner);
    if (!r.IsNull())
        a.Result = DecodeApplyResult(r);
    return a;
}

// A new document on the second line of the first arrival, with n items.
std::vector<TPacketRow> NewDocument(const DeltaBuilder& b, int items, int defectsPerItem = 0)
{
    TPacketRow head = DeltaBuilder::Change(b.Data.Rows[0], usInserted);
    DeltaBuilder::Set(head, b.Data.Columns, "TA003", "0002");
    DeltaBuilder::Set(head, b.Data.Columns, "FLAG", 1.0);
    const TPacketRow& readItem = b.Data.Rows[0].Nested[0][0];
    for (int i = 0; i < items; ++i) {
        TPacketRow item = DeltaBuilder::Change(readItem, usInserted);
        DeltaBuilder::Set(item, b.Body(), "TB003", "0002");
        DeltaBuilder::Set(item, b.Body(), "TB004", AnsiString("I" + std::to_string(1000 + i)));
        DeltaBuilder::Set(item, b.Body(), "FLAG", 1.0);
        for (int d = 0; d < defectsPerItem; ++d) {
            TPacketRow defect = DeltaBuilder::Change(readItem.Nested[0][0], usInserted);
            DeltaBuilder::Set(defect, b.Foot(), "TC003", "0002");
            DeltaBuilder::Set(defect, b.Foot(), "TC004", AnsiString("I" + std::to_string(1000 + i)));
            DeltaBuilder::Set(defect, b.Foot(), "TC005", AnsiString("D0" + std::to_string(d + 1)));
            item.Nested[0].push_back(std::move(defect));
        }
        head.Nested[0].push_back(std::move(item));
    }
    return {head};
}

TEST_P(ResolverTest, InsertsANestedDocumentStampedFromTheSession)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer("admin", "G07");
    DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");
    auto rows = NewDocument(b, 2, 1);
    // What the client claims for the audit fields and computed columns is
    // not taken.
    DeltaBuilder::Set(rows[0], b.Data.Columns, "CREATOR", "mallory");
    DeltaBuilder::Set(rows[0], b.Data.Columns, "COMPANY", "OTHER");
    DeltaBuilder::Set(rows[0], b.Data.Columns, "CREATE_DATE", "19990101");
    DeltaBuilder::Set(rows[0], b.Data.Columns, "FLAG", -7.0);
    DeltaBuilder::Set(rows[0], b.Data.Columns, "TA015", GB("新单据"));
    Applied a = Apply(*s, b.Encode(rows), 0);
    ASSERT_EQ(a.Errors, 0) << (a.Result.Errors.empty() ? "" : a.Result.Errors[0].Message.str());
    EXPECT_EQ(f.Text("SELECT COMPANY || '|' || CREATOR || '|' || USR_GROUP || '|' || CREATE_DATE || '|' || MODIFIER || "
                     "'|' || TA015 || '|' || CAST(FLAG AS INTEGER) FROM QMSTA WHERE TA003 = '0002'"),
        "DEMO|admin|G07|20240501||新单据|1");
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0002' AND CREATOR = 'admin' AND USR_GROUP = 'G07'"), "2");
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTC WHERE TC003 = '0002' AND TC005 = 'D01' AND CREATE_DATE = '20240501'"),
        "2");
}

TEST_P(ResolverTest, UpdateWritesChangedColumnsAndStampsTheModifier)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    f.Db().Execute("UPDATE QMSTA SET CREATOR = 'kim' WHERE TA002 = '20240002'");
    auto s = f.NewServer("admin");
    DeltaBuilder b(*s, "QMSTA.TA002 = '20240002'");
    TPacketRow head = DeltaBuilder::Change(b.Data.Rows[0], usModified);
    DeltaBuilder::Set(head, b.Data.Columns, "TA027", GB("复检后允收"));
    // FLAG is the server's: the stored 1 becomes 2 whatever the delta says.
    DeltaBuilder::Set(head, b.Data.Columns, "FLAG", 7.0);
    DeltaBuilder::Set(head, b.Data.Columns, "TA001C", "junk");
    DeltaBuilder::Set(head, b.Data.Columns, "CREATOR", "mallory");
    DeltaBuilder::Set(head, b.Data.Columns, "MODIFIER", "mallory");
    TPacketRow item = DeltaBuilder::Change(b.Data.Rows[0].Nested[0][0], usUnmodified);
    TPacketRow defect = DeltaBuilder::Change(b.Data.Rows[0].Nested[0][0].Nested[0][0], usDeleted);
    item.Nested[0].push_back(defect);
    head.Nested[0].push_back(item);
    Applied a = Apply(*s, b.Encode({head}), 0);
    ASSERT_EQ(a.Errors, 0);
    EXPECT_EQ(f.Text("SELECT TA027 || '|' || CREATOR || '|' || MODIFIER || '|' || MODI_DATE || '|' || CAST(FLAG AS INTEGER) "
                     "FROM QMSTA WHERE TA002 = '20240002'"),
        "复检后允收|kim|admin|20240501|2");
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTC WHERE TC002 = '20240002'"), "0");
    // The item that only carried the deleted defect counts a save too.
    EXPECT_EQ(f.Text("SELECT MODIFIER || '|' || CAST(FLAG AS INTEGER) FROM QMSTB WHERE TB002 = '20240002'"), "admin|2");
}

TEST_P(ResolverTest, RowsChangedSinceTheyWereReadAreRefusedWithTheirCurrentValues)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    // Changed here as an unconfirmed document: a confirmed one takes no change.
    f.Db().Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
    // A second, confirmed batch on the stale document's arrival line.
    f.Db().Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA011, TA014, TAC01, TA008, TAC03) "
                   "VALUES ('DEMO', '3401', '20240002', '0001', '0002', '0001', '2', 'Y', 30, 4, 2)");
    auto s = f.NewServer();
    DeltaBuilder b(*s, "");
    f.Db().Execute("UPDATE QMSTA SET TA027 = 'theirs', FLAG = 2 WHERE TA002 = '20240002'");
    TPacketRow stale = DeltaBuilder::Change(b.Data.Rows[1], usModified);
    DeltaBuilder::Set(stale, b.Data.Columns, "TA027", "mine");
    TPacketRow fresh = DeltaBuilder::Change(b.Data.Rows[0], usModified);
    DeltaBuilder::Set(fresh, b.Data.Columns, "TA015", "applied");
    TPacketRow gone = DeltaBuilder::Change(b.Data.Rows[1].Nested[0][0], usDeleted);
    TPacketRow parent = DeltaBuilder::Change(b.Data.Rows[1], usUnmodified);
    f.Db().Execute("UPDATE QMSTB SET FLAG = 5 WHERE TB002 = '20240002'");
    parent.Nested[0].push_back(gone);

    // Tolerating errors: the fresh row stays, the stale ones are refused.
    Applied a = Apply(*s, b.Encode({fresh, stale, parent}), -1);
    ASSERT_EQ(a.Errors, 2);
    EXPECT_TRUE(a.Result.Committed);
    const TPacketError& e = a.Result.Errors[0];
    EXPECT_EQ(e.Row, 1);
    EXPECT_EQ(e.ErrorCode, 1);
    EXPECT_EQ(e.Message, GB("此记录已被其他用户更改或删除，请重新读取后再保存"));
    EXPECT_EQ(e.Context, "QMSTA: 3401 20240002 0001 0001 0001");
    ASSERT_EQ(e.CurValues.size(), b.Data.Columns.size());
    EXPECT_EQ(VarToStr(e.CurValues[static_cast<std::size_t>(DeltaBuilder::Col(b.Data.Columns, "TA027"))]), "theirs");
    // Its arrival line's totals, as a read of the list shows them.
    for (const char* total : {"CD018C", "CD019C", "CD024C", "TA003C6C", "CD023C1"}) {
        const auto at = static_cast<std::size_t>(DeltaBuilder::Col(b.Data.Columns, total));
        EXPECT_EQ(VarToStr(e.CurValues[at]), VarToStr(b.Data.Rows[1].Values[at])) << total;
    }
    EXPECT_EQ(VarToStr(e.CurValues[static_cast<std::size_t>(DeltaBuilder::Col(b.Data.Columns, "CD018C"))]), "30");
    // The deleted item's document was saved by another meanwhile: its
    // carrier row is refused, and the item with it.
    EXPECT_EQ(a.Result.Errors[1].Row, 2);
    EXPECT_EQ(f.Text("SELECT TA027 FROM QMSTA WHERE TA002 = '20240002'"), "theirs");
    EXPECT_EQ(f.Text("SELECT TA015 FROM QMSTA WHERE TA002 = '20240001'"), "applied");
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB002 = '20240002'"), "1");
}

TEST_P(ResolverTest, ARefusedRowWithNoErrorsAllowedLeavesNothingOfThePacket)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    // Changed here as an unconfirmed document: a confirmed one takes no change.
    f.Db().Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
    auto s = f.NewServer();
    DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");
    auto rows = NewDocument(b, 200);
    // The 150th item repeats the key of the 149th.
    DeltaBuilder::Set(rows[0].Nested[0][149], b.Body(), "TB004", VarToStr(rows[0].Nested[0][148].Values[5]));
    TPacketRow other = DeltaBuilder::Change(b.Data.Rows[0], usModified);
    DeltaBuilder::Set(other, b.Data.Columns, "TA015", "lost with the rest");
    rows.insert(rows.begin(), other);
    Applied a = Apply(*s, b.Encode(rows), 0);
    ASSERT_EQ(a.Errors, 1);
    EXPECT_FALSE(a.Result.Committed);
    EXPECT_EQ(a.Result.Errors[0].Row, 151); // after the edited head, the new head and 149 items
    EXPECT_EQ(a.Result.Errors[0].ErrorCode, 2);
    EXPECT_FALSE(a.Result.Errors[0].Message.IsEmpty());
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTA WHERE TA003 = '0002'"), "0");
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0002'"), "0");
    EXPECT_EQ(f.Text("SELECT TA015 FROM QMSTA WHERE TA002 = '20240001'"), "");
    EXPECT_FALSE(f.Db().InTransaction());
}

// New items go to the database many to a statement; a refused one is still
// named alone, in delta order, and the others stay.
TEST_P(ResolverTest, RefusedNewItemsAmongManyAreNamedOneByOneInOrder)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");
    auto rows = NewDocument(b, 200);
    auto& items = rows[0].Nested[0];
    // Texts that need converting: the rows that go again one by one after
    // the refused batch store them all the same.
    for (TPacketRow& item : items)
        DeltaBuilder::Set(item, b.Body(), "TB012", GB("外观检验"));
    DeltaBuilder::Set(items[30], b.Body(), "TB013", Null()); // another column list
    DeltaBuilder::Set(items[60], b.Body(), "TB004", VarToStr(items[59].Values[5])); // the key of the one before
    DeltaBuilder::Set(items[120], b.Body(), "TB012", AnsiString(std::string(256, 'x'))); // too long
    const Variant delta = b.Encode(rows);

    Applied a = Apply(*s, delta, 1); // the second refusal is one too many
    ASSERT_EQ(a.Errors, 2);
    EXPECT_FALSE(a.Result.Committed);
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0002'"), "0");

    a = Apply(*s, delta, -1);
    ASSERT_EQ(a.Errors, 2);
    EXPECT_TRUE(a.Result.Committed);
    EXPECT_EQ(a.Result.Errors[0].Row, 61); // after the head
    EXPECT_EQ(a.Result.Errors[0].ErrorCode, 2);
    EXPECT_EQ(a.Result.Errors[1].Row, 121);
    EXPECT_EQ(a.Result.Errors[1].ErrorCode, 4);
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0002'"), "198");
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0002' AND TB012 = '外观检验'"), "198");
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0002' AND TB013 IS NULL"), "1");
    EXPECT_FALSE(f.Db().InTransaction());
}

// A text the server stamps over is still refused when it is longer than its
// column, counted in characters whether it is plain ASCII or not.
TEST_P(ResolverTest, NewItemsWithAnAuditTextLongerThanItsColumnAreRefused)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer();
    DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");
    auto rows = NewDocument(b, 5);
    auto& items = rows[0].Nested[0];
    const struct {
        Variant Creator;
        bool Refused;
    } cases[] = {
        {AnsiString(std::string(10, 'x')), false},
        {AnsiString(std::string(11, 'x')), true},
        {GB("张三李四王五赵六钱七"), false}, // ten characters in twenty bytes
        {GB("张三李四王五赵六钱七孙"), true},
        {Null(), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        DeltaBuilder::Set(items[i], b.Body(), "CREATOR", cases[i].Creator);
    Applied a = Apply(*s, b.Encode(rows), -1);
    std::vector<int> refused;
    for (const TPacketError& e : a.Result.Errors) {
        EXPECT_EQ(e.ErrorCode, 4);
        EXPECT_EQ(AnsiToUtf8(e.Message, 936), "CREATOR 的内容超过 10 个字");
        refused.push_back(e.Row);
    }
    EXPECT_EQ(refused, (std::vector<int>{2, 4}));
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0002' AND CREATOR = 'admin'"), "3");
}

TEST_P(ResolverTest, NewItemsMustBelongToTheirDocument)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    // Changed here as an unconfirmed document: a confirmed one takes no change.
    f.Db().Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
    auto s = f.NewServer();
    DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");
    TPacketRow head = DeltaBuilder::Change(b.Data.Rows[0], usUnmodified);
    TPacketRow item = DeltaBuilder::Change(b.Data.Rows[0].Nested[0][0], usInserted);
    DeltaBuilder::Set(item, b.Body(), "TB002", "20240002"); // another stored document
    DeltaBuilder::Set(item, b.Body(), "TB004", "Q003");
    head.Nested[0].push_back(item);
    Applied a = Apply(*s, b.Encode({head}), 0);
    ASSERT_EQ(a.Errors, 1);
    EXPECT_EQ(a.Result.Errors[0].Row, 1);
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB004 = 'Q003'"), "0");
}

TEST_P(ResolverTest, RightsThatFollowTheCreatorAreReadFromTheStoredDocument)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    // Changed here as an unconfirmed document: a confirmed one takes no change.
    f.Db().Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
    // Edit and delete of one's own documents only; none of the group's or
    // others'.
    auto s = f.NewServer("kim", "G05");
    s->Session().Rights = PowerDataRights("x,N,Y,NYYNNNNNYNNN,NNNNNNN,NNNNNNN");
    s->Session().GroupList = "'G01'";
    f.Db().Execute("UPDATE QMSTA SET CREATOR = 'kim' WHERE TA002 = '20240002'");
    DeltaBuilder b(*s, "");
    ASSERT_EQ(b.Data.Rows.size(), 2u);
    // What the delta claims of the creator does not count.
    TPacketRow others = DeltaBuilder::Change(b.Data.Rows[0], usModified);
    DeltaBuilder::Set(others, b.Data.Columns, "CREATOR", "kim");
    DeltaBuilder::Set(others, b.Data.Columns, "TA015", "mine now");
    Applied a = Apply(*s, b.Encode({others}), 0);
    ASSERT_EQ(a.Errors, 1);
    EXPECT_EQ(a.Result.Errors[0].ErrorCode, 5);
    TPacketRow own = DeltaBuilder::Change(b.Data.Rows[1], usModified);
    DeltaBuilder::Set(own, b.Data.Columns, "TA015", "edited");
    EXPECT_EQ(Apply(*s, b.Encode({own}), 0).Errors, 0);
    EXPECT_EQ(f.Text("SELECT TA015 FROM QMSTA WHERE TA002 = '20240001'"), "");
    EXPECT_EQ(f.Text("SELECT TA015 FROM QMSTA WHERE TA002 = '20240002'"), "edited");
    // With the group's edit right, the group's documents open up too.
    s->Session().Rights = PowerDataRights("x,N,Y,NYYNNNNNYNNN,NYNNNNN,NNNNNNN");
    EXPECT_EQ(Apply(*s, b.Encode({others}), 0).Errors, 0);
}

TEST_P(ResolverTest, AppliesAndDocumentsAreBoundedInSize)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer("admin");
    DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");

    // More rows than one apply takes: refused before anything is written.
    Variant owner;
    int errors = 0;
    EXPECT_THROW(s->AS_ApplyUpdates("pvdMain", b.Encode(NewDocument(b, kMaxDeltaRows)), 0, errors, owner), EDatabaseError);

    // A document too big for a packet of its own.
    s->Session().MaxPacketBytes = std::size_t(1) << 20;
    auto rows = NewDocument(b, 600);
    for (TPacketRow& item : rows[0].Nested[0])
        for (int u = 1; u <= 12; ++u)
            DeltaBuilder::Set(item, b.Body(), (u < 10 ? "UDF0" + std::to_string(u) : "UDF" + std::to_string(u)).c_str(),
                AnsiString(std::string(255, 'x')));
    Applied a = Apply(*s, b.Encode(rows), -1);
    ASSERT_EQ(a.Errors, 1);
    EXPECT_EQ(a.Result.Errors[0].ErrorCode, 4);
    EXPECT_FALSE(a.Result.Committed);
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0002'"), "0");

    // A text longer than its column, on every back end alike.
    rows = NewDocument(b, 1);
    DeltaBuilder::Set(rows[0], b.Data.Columns, "TA015", AnsiString(std::string(256, 'x')));
    a = Apply(*s, b.Encode(rows), 0);
    ASSERT_EQ(a.Errors, 1);
    EXPECT_EQ(a.Result.Errors[0].ErrorCode, 4);
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTA WHERE TA003 = '0002'"), "0");
}

// The columns of rows rearranged: column i of the result is order[i].
void Rearrange(std::vector<TPacketColumn>& columns, std::vector<TPacketRow>& rows, const std::vector<std::size_t>& order)
{
    std::vector<TPacketColumn> c;
    for (std::size_t i : order)
        c.push_back(columns[i]);
    columns = std::move(c);
    for (TPacketRow& row : rows)
        for (std::vector<Variant>* values : {&row.Values, &row.OldValues}) {
            if (values->empty())
                continue;
            std::vector<Variant> v;
            for (std::size_t i : order)
                v.push_back((*values)[i]);
            *values = std::move(v);
        }
}

// One server applies deltas of other column lists one after another: each
// is read by its own columns.
TEST_P(ResolverTest, EachApplyReadsTheColumnsOfItsOwnDelta)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer("admin");
    DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");
    Applied a = Apply(*s, b.Encode(NewDocument(b, 1)), 0);
    ASSERT_EQ(a.Errors, 0);

    // The items' columns the other way round.
    TDataPacket d;
    d.Kind = pkDelta;
    d.Columns = b.Data.Columns;
    d.Rows = NewDocument(b, 2);
    DeltaBuilder::Set(d.Rows[0], b.Data.Columns, "TA003", "0003");
    for (TPacketRow& item : d.Rows[0].Nested[0])
        DeltaBuilder::Set(item, b.Body(), "TB003", "0003");
    DeltaBuilder::Set(d.Rows[0].Nested[0][0], b.Body(), "TB012", GB("第一项"));
    DeltaBuilder::Set(d.Rows[0].Nested[0][1], b.Body(), "TB012", GB("第二项"));
    auto& body = d.Columns[static_cast<std::size_t>(DeltaBuilder::Col(d.Columns, "qryBody"))].Children;
    std::vector<std::size_t> reversed(body.size());
    for (std::size_t i = 0; i < reversed.size(); ++i)
        reversed[i] = reversed.size() - 1 - i;
    Rearrange(body, d.Rows[0].Nested[0], reversed);
    a = Apply(*s, EncodePacket(d), 0);
    ASSERT_EQ(a.Errors, 0) << (a.Result.Errors.empty() ? "" : a.Result.Errors[0].Message.str());
    const SqlResult items = f.Db().Query("SELECT TB004, TB012 FROM QMSTB WHERE TB003 = '0003' ORDER BY TB004");
    ASSERT_EQ(items.Rows.size(), 2u);
    EXPECT_EQ(items.Rows[0][0].AsText(), "I1000");
    EXPECT_EQ(items.Rows[0][1].AsText(), "第一项");
    EXPECT_EQ(items.Rows[1][0].AsText(), "I1001");
    EXPECT_EQ(items.Rows[1][1].AsText(), "第二项");

    // A head without its FLAG, after deltas that had one.
    d.Columns = b.Data.Columns;
    d.Rows = NewDocument(b, 1);
    DeltaBuilder::Set(d.Rows[0], b.Data.Columns, "TA003", "0004");
    std::vector<std::size_t> withoutFlag;
    for (std::size_t i = 0; i < d.Columns.size(); ++i)
        if (d.Columns[i].Name != "FLAG")
            withoutFlag.push_back(i);
    Rearrange(d.Columns, d.Rows, withoutFlag);
    Variant owner;
    int errors = 0;
    try {
        s->AS_ApplyUpdates("pvdMain", EncodePacket(d), 0, errors, owner);
        ADD_FAILURE() << "a delta without FLAG was taken";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message().str(), "The delta of QMSTA lacks its column FLAG");
    }
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTA WHERE TA003 = '0004'"), "0");
}

// A change to a stored item is measured on the rows it touches: a text that
// grows the document past one packet is refused, a change within it saves.
TEST_P(ResolverTest, AChangedItemThatGrowsTheDocumentPastOnePacketIsRefused)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    f.Db().Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240002'");
    auto s = f.NewServer("admin");
    DeltaBuilder b(*s, "QMSTA.TA002 = '20240002'");
    Variant params, owner;
    int recs = 0;
    Variant packet = s->AS_GetRecords("pvdMain", AllRecords, recs, grReset, WideString(), params, owner);
    s->Session().MaxPacketBytes = static_cast<std::size_t>(VarArrayHighBound(packet, 1) + 1) + 100;
    auto change = [&](const std::string& text) {
        TPacketRow head = DeltaBuilder::Change(b.Data.Rows[0], usUnmodified);
        TPacketRow item = DeltaBuilder::Change(b.Data.Rows[0].Nested[0][0], usModified);
        DeltaBuilder::Set(item, b.Body(), "UDF01", AnsiString(text));
        head.Nested[0].push_back(item);
        return Apply(*s, b.Encode({head}), 0);
    };
    Applied grown = change(std::string(255, 'x'));
    ASSERT_EQ(grown.Errors, 1);
    EXPECT_EQ(grown.Result.Errors[0].ErrorCode, 4);
    EXPECT_EQ(f.Text("SELECT COALESCE(UDF01, '') FROM QMSTB WHERE TB002 = '20240002'"), "");
    Applied small = change("ok");
    ASSERT_EQ(small.Errors, 0);
    EXPECT_EQ(f.Text("SELECT UDF01 FROM QMSTB WHERE TB002 = '20240002'"), "ok");
    // A bound met to the byte: a document one text longer is refused all
    // the same (the cheap estimate that spares packing it never falls short).
    DeltaBuilder now(*s, "QMSTA.TA002 = '20240002'");
    packet = s->AS_GetRecords("pvdMain", AllRecords, recs, grReset, WideString(), params, owner);
    s->Session().MaxPacketBytes = static_cast<std::size_t>(VarArrayHighBound(packet, 1) + 1);
    TPacketRow head = DeltaBuilder::Change(now.Data.Rows[0], usUnmodified);
    TPacketRow item = DeltaBuilder::Change(now.Data.Rows[0].Nested[0][0], usModified);
    DeltaBuilder::Set(item, now.Body(), "UDF01", AnsiString("okk"));
    head.Nested[0].push_back(item);
    Applied byte = Apply(*s, now.Encode({head}), 0);
    ASSERT_EQ(byte.Errors, 1);
    EXPECT_EQ(byte.Result.Errors[0].ErrorCode, 4);
    EXPECT_EQ(f.Text("SELECT UDF01 FROM QMSTB WHERE TB002 = '20240002'"), "ok");
}

// A save that lengthens a text is bounded by the size of the document as
// the session read it (or last saved it) and its growth, without reading
// every row again; a size filed under another FLAG, or none, takes the
// read. The size filed after a save is never below the document's packet.
TEST_P(ResolverTest, ASaveThatLengthensATextIsBoundedByTheSizeTheSessionKnew)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer("admin");
    // The bound that reads every row measures the texts of each.
    CountingStorage counting(f.Db(), "LENGTH(CAST((");
    s->Session().Db = &counting;
    std::string text = "a";
    auto lengthen = [&](DeltaBuilder& b) {
        TPacketRow head = DeltaBuilder::Change(b.Data.Rows[0], usUnmodified);
        TPacketRow item = DeltaBuilder::Change(b.Data.Rows[0].Nested[0][0], usModified);
        text += "bc";
        DeltaBuilder::Set(item, b.Body(), "UDF01", AnsiString(text));
        head.Nested[0].push_back(item);
        return Apply(*s, b.Encode({head}), 0);
    };
    struct Case {
        const char* What;
        void (*Before)(ProviderSession&, const std::string& key);
        bool ReadsAll;
    } cases[] = {
        {"as read", [](ProviderSession&, const std::string&) {}, false},
        {"under another FLAG", [](ProviderSession& session, const std::string& k) { session.KnownSizes.at(k).Flag += 1; }, true},
        {"none known", [](ProviderSession& session, const std::string&) { session.KnownSizes.clear(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        DeltaBuilder b(*s, "QMSTA.TA002 = '20240002'");
        ASSERT_EQ(b.Data.Rows.size(), 1u);
        // The session has read this one document alone.
        ASSERT_EQ(s->Session().KnownSizes.size(), 1u);
        const std::string key = s->Session().KnownSizes.begin()->first;
        ASSERT_EQ(key.rfind("QMSTA\x1f" "DEMO\x1f" "3401\x1f" "20240002\x1f", 0), 0u);
        c.Before(s->Session(), key);
        counting.Seen = 0;
        ASSERT_EQ(lengthen(b).Errors, 0);
        EXPECT_EQ(counting.Seen > 0, c.ReadsAll);
        EXPECT_EQ(f.Text("SELECT UDF01 FROM QMSTB WHERE TB002 = '20240002'"), text);
        ASSERT_EQ(s->Session().KnownSizes.count(key), 1u);
        const ProviderSession::KnownSize filed = s->Session().KnownSizes.at(key);
        EXPECT_EQ(filed.Flag, std::stoll(f.Text("SELECT FLAG FROM QMSTA WHERE TA002 = '20240002'")));
        Variant params, owner;
        int recs = 0;
        s->AS_DataRequest("pvdMain", VarArrayOf({WideString::FromUtf8("QMSTA.TA002 = '20240002'"), ""}));
        const Variant packet = s->AS_GetRecords("pvdMain", AllRecords, recs, grReset, WideString(), params, owner);
        EXPECT_GE(filed.Bytes, static_cast<std::uint64_t>(VarArrayHighBound(packet, 1) + 1));
    }
}

// A new document is bounded on the values its apply wrote, with its
// look-up texts alone read back: the size it files is the one a read of the
// stored document gives, whatever the code page, spaces or empty texts.
TEST_P(ResolverTest, ANewDocumentIsBoundedOnTheValuesItsApplyWrote)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    for (int codePage : {936, 950}) {
        SCOPED_TRACE(codePage);
        auto s = f.NewServer("admin");
        s->Session().CodePage = codePage;
        DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");
        auto text = [&](const char* utf8) { return Utf8ToAnsi(utf8, codePage); };
        auto rows = NewDocument(b, 3, 2);
        TPacketRow& head = rows[0];
        DeltaBuilder::Set(head, b.Data.Columns, "TA015", text("品質檢驗 合格 "));
        DeltaBuilder::Set(head, b.Data.Columns, "UDF01", AnsiString(""));
        DeltaBuilder::Set(head, b.Data.Columns, "UDF02", Null());
        DeltaBuilder::Set(head, b.Data.Columns, "UDF03", AnsiString("  "));
        std::vector<TPacketRow>& items = head.Nested[0];
        // The first item is of the kind the document read has, whose name
        // the look-up gives.
        const Variant kind = b.Data.Rows[0].Nested[0][0].Values[static_cast<std::size_t>(DeltaBuilder::Col(b.Body(), "TB004"))];
        DeltaBuilder::Set(items[0], b.Body(), "TB004", kind);
        for (TPacketRow& defect : items[0].Nested[0])
            DeltaBuilder::Set(defect, b.Foot(), "TC004", kind);
        DeltaBuilder::Set(items[1], b.Body(), "UDF01", AnsiString(" a "));
        DeltaBuilder::Set(items[2], b.Body(), "UDF12", text("檢驗項目"));
        DeltaBuilder::Set(items[2].Nested[0][1], b.Foot(), "TC007", text("外觀"));
        // What the document holds is never read back for its bound.
        CountingStorage counting(f.Db(), "CAST((QMSTB.UDF01)");
        s->Session().Db = &counting;
        Applied a = Apply(*s, b.Encode(rows), 0);
        ASSERT_EQ(a.Errors, 0) << (a.Result.Errors.empty() ? "" : a.Result.Errors[0].Message.str());
        EXPECT_EQ(counting.Seen, 0);
        s->Session().Db = &f.Db();
        const SqlResult stored =
            f.Db().Query("SELECT COMPANY, TA001, TA002, TA003, TAC04, TA026 FROM QMSTA WHERE TA002 = '20240001' AND TA003 = '0002'");
        ASSERT_EQ(stored.Rows.size(), 1u);
        const SqlParams key = stored.Rows[0];
        const auto filed = s->Session().KnownSizes.find(KnownSizeKey("QMSTA", key));
        ASSERT_NE(filed, s->Session().KnownSizes.end());
        EXPECT_EQ(filed->second.Bytes, DocumentPacketBound(s->Session(), InspectionLevels(), key));
        EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTC WHERE TC003 = '0002'"), "6");
        f.Db().Execute("DELETE FROM QMSTA WHERE TA002 = '20240001' AND TA003 = '0002'");
    }
}

TEST_P(ResolverTest, AConfirmedVoidOrSignedOffDocumentTakesNoChangeFromADelta)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer("admin");
    struct Case {
        const char* What;
        const char* Code;   // the stored confirm code of the first document
        const char* Status; // and its sign-off status
        TUpdateStatus Change;
        const char* NewCode; // the code the delta writes (nullptr: unchanged)
        bool Taken;
    } cases[] = {
        {"a confirmed head edited", "Y", "N", usModified, nullptr, false},
        {"a confirmed document deleted", "Y", "N", usDeleted, nullptr, false},
        {"a confirmed document un-confirmed by a delta", "Y", "N", usModified, "N", false},
        {"a document confirmed by a delta", "N", "N", usModified, "Y", false},
        {"a void document edited", "V", "N", usModified, nullptr, false},
        {"a void document deleted", "V", "N", usDeleted, nullptr, false},
        {"the fourth code locks as a confirm", "U", "N", usModified, nullptr, false},
        {"a document in the sign-off queue edited", "N", "S", usModified, nullptr, false},
        {"a document being signed voided", "N", "4", usModified, "V", false},
        {"an unconfirmed document edited", "N", "N", usModified, nullptr, true},
        {"an unconfirmed document voided", "N", "3", usModified, "V", true},
        {"a void cancelled", "V", "N", usModified, "N", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        f.Db().Execute("UPDATE QMSTA SET TA014 = ?, TA021 = ?, TA015 = '' WHERE TA002 = '20240001'", {c.Code, c.Status});
        DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");
        ASSERT_EQ(b.Data.Rows.size(), 1u);
        TPacketRow row = DeltaBuilder::Change(b.Data.Rows[0], c.Change);
        if (c.Change == usModified)
            DeltaBuilder::Set(row, b.Data.Columns, "TA015", "changed");
        if (c.NewCode)
            DeltaBuilder::Set(row, b.Data.Columns, "TA014", c.NewCode);
        Applied a = Apply(*s, b.Encode({row}), 0);
        if (c.Taken) {
            EXPECT_EQ(a.Errors, 0) << (a.Result.Errors.empty() ? "" : AnsiToUtf8(a.Result.Errors[0].Message, 936));
            EXPECT_EQ(f.Text("SELECT TA015 || '|' || TA014 FROM QMSTA WHERE TA002 = '20240001'"),
                std::string("changed|") + (c.NewCode ? c.NewCode : c.Code));
        } else {
            ASSERT_EQ(a.Errors, 1);
            EXPECT_EQ(a.Result.Errors[0].ErrorCode, 5);
            EXPECT_FALSE(a.Result.Committed);
            EXPECT_EQ(f.Text("SELECT TA015 || '|' || TA014 FROM QMSTA WHERE TA002 = '20240001'"),
                std::string("|") + c.Code);
        }
    }
    // An item changed under a confirmed head (its carrier) is refused with it.
    f.Db().Execute("UPDATE QMSTA SET TA014 = 'Y', TA021 = 'N' WHERE TA002 = '20240001'");
    DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");
    TPacketRow carrier = DeltaBuilder::Change(b.Data.Rows[0], usUnmodified);
    TPacketRow item = DeltaBuilder::Change(b.Data.Rows[0].Nested[0][0], usModified);
    DeltaBuilder::Set(item, b.Body(), "TB013", "changed");
    carrier.Nested[0].push_back(item);
    EXPECT_EQ(Apply(*s, b.Encode({carrier}), 0).Errors, 1);
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB013 = 'changed'"), "0");
    // Voiding needs the void right, not the edit right.
    s->Session().Rights = PowerDataRights("x,N,N,YYYYYYYYYYYN,YYYYYYY,YYYYYYY");
    f.Db().Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
    DeltaBuilder again(*s, "QMSTA.TA002 = '20240001'");
    TPacketRow voided = DeltaBuilder::Change(again.Data.Rows[0], usModified);
    DeltaBuilder::Set(voided, again.Data.Columns, "TA014", "V");
    Applied a = Apply(*s, again.Encode({voided}), 0);
    ASSERT_EQ(a.Errors, 1);
    EXPECT_EQ(AnsiToUtf8(a.Result.Errors[0].Message, 936), "您没有作废此单据的权限");
}

// Only the sign-off service moves a document's sign-off status: a delta
// that marks an open document approved, or lifts a lock, is refused whole.
TEST_P(ResolverTest, NoDeltaMovesTheSignOffStatus)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer("admin");
    const std::pair<const char*, const char*> cases[] = {{"N", "3"}, {"S", "N"}, {"0", "2"}};
    for (const auto& [stored, crafted] : cases) {
        SCOPED_TRACE(std::string(stored) + " to " + crafted);
        f.Db().Execute("UPDATE QMSTA SET TA014 = 'N', TA021 = ?, TA015 = '' WHERE TA002 = '20240001'", {stored});
        DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");
        TPacketRow row = DeltaBuilder::Change(b.Data.Rows[0], usModified);
        DeltaBuilder::Set(row, b.Data.Columns, "TA015", "changed");
        DeltaBuilder::Set(row, b.Data.Columns, "TA021", crafted);
        Applied a = Apply(*s, b.Encode({row}), 0);
        ASSERT_EQ(a.Errors, 1);
        EXPECT_EQ(AnsiToUtf8(a.Result.Errors[0].Message, 936), "签核状态只能经由签核作业变更");
        EXPECT_EQ(f.Text("SELECT TA015 || '|' || TA021 FROM QMSTA WHERE TA002 = '20240001'"), std::string("|") + stored);
    }
}

TEST_P(ResolverTest, ANewDocumentIsStoredUnconfirmedAndNumberedByTheServerWhenAsked)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto s = f.NewServer("admin");
    DeltaBuilder b(*s, "QMSTA.TA002 = '20240001'");
    // Copied from the confirmed document, with its code.
    auto rows = NewDocument(b, 2, 1);
    DeltaBuilder::Set(rows[0], b.Data.Columns, "TA026", "");
    for (TPacketRow& item : rows[0].Nested[0]) {
        DeltaBuilder::Set(item, b.Body(), "TB014", "");
        for (TPacketRow& defect : item.Nested[0])
            DeltaBuilder::Set(defect, b.Foot(), "TC008", "");
    }
    f.Db().Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, FLAG) VALUES "
                   "('DEMO', '3401', '20240001', '0002', '0001', '0007', 1)");
    s->Session().AutoNumber = true;
    Applied a = Apply(*s, b.Encode(rows), 0);
    ASSERT_EQ(a.Errors, 0) << (a.Result.Errors.empty() ? "" : AnsiToUtf8(a.Result.Errors[0].Message, 936));
    EXPECT_EQ(s->Session().SeqNo, "0008");
    EXPECT_EQ(f.Text("SELECT TA014 FROM QMSTA WHERE TA003 = '0002' AND TA026 = '0008'"), "N");
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0002' AND TB014 = '0008'"), "2");
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTC WHERE TC003 = '0002' AND TC008 = '0008'"), "2");
    // Without numbering the client's number stands.
    s->Session().AutoNumber = false;
    auto typed = NewDocument(b, 0);
    DeltaBuilder::Set(typed[0], b.Data.Columns, "TA026", "0042");
    ASSERT_EQ(Apply(*s, b.Encode(typed), 0).Errors, 0);
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTA WHERE TA003 = '0002' AND TA026 = '0042'"), "1");
    EXPECT_EQ(s->Session().SeqNo, "");
}

INSTANTIATE_TEST_SUITE_P(Backends, ResolverTest, ::testing::ValuesIn(TestStorage::Backends()), TestStorage::Name);

} // namespace
} // namespace appserver
