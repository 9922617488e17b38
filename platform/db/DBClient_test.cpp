/*
 * Exercises the client data set through its public calls: change log, nested and cloned cursors,
 * indexes, searches, filters, packets and the exchange with a provider. The shared row fixtures
 * merge their log before a test gets them, so the counts and deltas a test expects come from its
 * own changes. Column walks a cursor and joins one field's values into text, which checks rows,
 * order and filtering in a single comparison. The provider fixtures answer from a second client
 * data set, so what an apply did, or refused to do, can be read back from that table.
 */
#include "platform/db/DBClient.h"

#include "platform/db/Packet.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// ---------------------------------------------------------------------------
// Fixtures

TOwned<TClientDataSet> MakeItems(int rows = 5)
{
    auto cds = MakeOwned<TClientDataSet>(nullptr);
    cds->SetName("cdsItems");
    cds->FieldDefs()->Add("ID", ftInteger);
    cds->FieldDefs()->Add("NAME", ftString, 10);
    cds->FieldDefs()->Add("QTY", ftFloat);
    cds->CreateDataSet();
    // The values are chosen for their collisions: "Apple" and "apple" differ in case alone, and
    // rows 2 and 4 share the quantity 1. Tests of case rules, ties and first match lean on both,
    // so a changed value here alters many expected strings below.
    const char* names[] = {"pear", "Apple", "fig", "apple", "kiwi"};
    const double qty[] = {3, 1, 4, 1, 5};
    // IDs run from 1, while names and quantities repeat after five rows: row 6 is again "pear"
    // with 3, row 7 "Apple" with 1. More than five rows therefore gives ties in each column but
    // ID.
    for (int i = 0; i < rows; ++i)
        cds->AppendRecord({i + 1, names[i % 5], qty[i % 5]});
    // Without the merge the rows would sit in the log as inserts, and their old values would be
    // blank. The appends leave the cursor on the last row, hence the First that follows.
    cds->MergeChangeLog();
    cds->First();
    return cds;
}

// Joins the field's text over the rows the cursor shows, in their order, each followed by a comma:
// "1,2,3,". It really moves the data set, so a pending edit is posted or dropped by the walk, and
// data sets nested below follow along.
std::string Column(TDataSet* ds, const char* field)
{
    std::string out;
    // The walk ends past the last row, so the place has to be noted before it begins.
    TBookmark b = ds->GetBookmark();
    for (ds->First(); !ds->Eof(); ds->Next())
        out += ds->FieldByName(field)->AsString().str() + ",";
    // The noted row may no longer be there to return to; in that case the cursor stays where the
    // walk left it.
    if (ds->BookmarkValid(b))
        ds->GotoBookmark(b);
    return out;
}

// A data-set field named Name among Defs, for nested rows.
TFieldDef* AddNestedDef(TFieldDefs* defs, const char* name)
{
    // The caller adds the columns of the nested rows to the returned definition's ChildDefs, and
    // must do so before the data set is created from the definitions.
    TFieldDef* d = defs->AddFieldDef();
    d->Name = name;
    d->DataType = ftDataSet;
    return d;
}

// A head with nested body rows: ID, and BODY with LINE and TEXT.
struct Nested {
    // Members are destroyed in reverse order, so body, which hangs on a field of head, goes first.
    // Keep head declared before it.
    TOwned<TClientDataSet> head = MakeOwned<TClientDataSet>(nullptr);
    TOwned<TClientDataSet> body = MakeOwned<TClientDataSet>(nullptr);
    // Builds head 1 with two body rows and head 2 with one, their texts naming both numbers:
    // "h1l1", "h1l2", "h2l1". It leaves the log empty and both cursors at the first head.
    Nested()
    {
        head->SetName("cdsMain");
        body->SetName("cdsBody1");
        head->FieldDefs()->Add("ID", ftInteger);
        TFieldDef* b = AddNestedDef(head->FieldDefs(), "BODY");
        b->ChildDefs()->Add("LINE", ftInteger);
        b->ChildDefs()->Add("TEXT", ftString, 10);
        head->CreateDataSet();
        // The BODY field exists once CreateDataSet has made the fields from the definitions, so
        // the body cannot be attached any earlier.
        body->SetDataSetField(static_cast<TDataSetField*>(head->FieldByName("BODY")));
        body->Open();
        // The body rows are appended while the head's own row is still being inserted, so they
        // belong to that pending row and are stored by its Post. The bound 3 - id gives two lines
        // for head 1 and one for head 2.
        for (int id = 1; id <= 2; ++id) {
            head->Append();
            head->FieldByName("ID")->SetAsInteger(id);
            for (int line = 1; line <= 3 - id; ++line)
                body->AppendRecord({line, "h" + IntToStr(id) + "l" + IntToStr(line)});
            head->Post();
        }
        head->MergeChangeLog();
        head->First();
    }
};

// A provider over an in-memory table keyed by its first column: it hands
// out packets of the table and applies deltas to it, refusing rows whose
// key it cannot find (or finds twice, for an insert).
class TTableProvider : public IAppServer {
public:
    // The table is borrowed: it has to outlive the provider, which keeps nothing but the pointer.
    explicit TTableProvider(TClientDataSet* table) : Table(table) {}

    // Hands out the next slice of the table. The place between calls is kept in m_pos, so a client
    // that asks for 2 rows at a time from 5 gets 2, 2 and then 1.
    Variant AS_GetRecords(const AnsiString& provider, int count, int& recsOut, int options,
                          const WideString& commandText, Variant& params, Variant&) override
    {
        // Provider name and count are written down for each call, which lets a test check how many
        // requests were made as well as what came back.
        Calls += "GetRecords(" + provider.str() + "," + std::to_string(count) + ");";
        LastCommand = commandText;
        LastParams = params;
        // A request with the reset flag starts again at the first row; any other goes on where the
        // last one stopped.
        if (options & grReset)
            m_pos = 0;
        // The table is encoded and decoded anew for each request, so a change made to it between
        // two requests shows in the later one.
        TDataPacket all = DecodePacket(Table->Data());
        TDataPacket out;
        // The columns go along even when no row does, since the client builds its fields from
        // them. A count of 0 yields just that.
        out.Columns = all.Columns;
        int n = static_cast<int>(all.Rows.size());
        // A negative count means the whole rest. Otherwise the end is capped at the row count:
        // with m_pos 4, count 2 and 5 rows it is 5, not 6.
        int end = count < 0 ? n : std::min(n, m_pos + count);
        for (int i = m_pos; i < end; ++i)
            out.Rows.push_back(all.Rows[static_cast<std::size_t>(i)]);
        recsOut = end - m_pos;
        m_pos = end;
        return EncodePacket(out);
    }

    // Replays the delta on the table row by row, collecting refusals instead of stopping at the
    // first. The caller gets the number of errors in errorCount, and their details as the result,
    // or Null when there were none.
    Variant AS_ApplyUpdates(const AnsiString&, const Variant& delta, int maxErrors, int& errorCount, Variant&) override
    {
        TDataPacket d = DecodePacket(delta);
        // Taken before the first row is touched, so that an apply with too many errors can be
        // undone as a whole.
        Variant before = Table->Data();
        TApplyResult result;
        for (std::size_t i = 0; i < d.Rows.size(); ++i) {
            const TPacketRow& r = d.Rows[i];
            // Notes the refusal under the row's index in the delta, by which the client finds the
            // change it belongs to.
            auto refuse = [&](const char* message) {
                TPacketError e;
                e.Row = static_cast<int>(i);
                e.ErrorCode = 7;
                e.Message = message;
                e.Context = "row " + IntToStr(static_cast<int>(i));
                // An inserted row has no old values, so its new key is looked up; the others are
                // looked up by their old key, since the change may have altered it. When the table
                // holds such a row, its present values go along, as the client's raRefresh needs
                // them.
                if (Table->Locate("ID", r.Status == usInserted ? r.Values[0] : r.OldValues[0], {}))
                    for (int c = 0; c < Table->FieldCount(); ++c)
                        e.CurValues.push_back(Table->Fields()[c]->Value());
                result.Errors.push_back(e);
            };
            if (r.Status == usInserted) {
                // A key already in the table refuses the insert; ID is taken to be the first
                // column, here and in the lookups by old value.
                if (Table->Locate("ID", r.Values[0], {}))
                    refuse("Key violation");
                else
                    Append(r.Values);
            } else if (!Table->Locate("ID", r.OldValues[0], {}) || Refuse == r.OldValues[0].AsInteger()) {
                // Reached when no row has the old key, or when the test has named that key in
                // Refuse.
                refuse("Record changed by another user");
            } else if (r.Status == usDeleted) {
                // The Locate in the condition above has put the table's cursor on the row, which
                // is what Delete here and Edit below act upon.
                Table->Delete();
            } else if (r.Status == usModified) {
                Table->Edit();
                // Each column is written from the new values by position, whether or not it
                // changed.
                for (int c = 0; c < Table->FieldCount(); ++c)
                    Table->Fields()[c]->SetValue(r.Values[static_cast<std::size_t>(c)]);
                Table->Post();
            }
        }
        errorCount = static_cast<int>(result.Errors.size());
        // A negative limit tolerates any number of errors; 0 tolerates none. With a limit of 0 and
        // one refusal, 1 > 0 puts the table back as it was, the rows already applied included.
        if (maxErrors >= 0 && errorCount > maxErrors) {
            Table->SetData(before);
            result.Committed = false;
        }
        // Data carries the change log with it, so the applied changes are merged here; the next
        // packets then bring plain rows.
        Table->MergeChangeLog();
        // The client learns from Null that nothing was refused. Otherwise the result lists the
        // errors and says whether the rest was kept.
        return errorCount ? EncodeApplyResult(result) : Null();
    }

    // Echoes the request behind a prefix, enough to show that the text went there and the answer
    // came back.
    Variant AS_DataRequest(const AnsiString&, const Variant& data) override { return "got:" + VarToStr(data); }
    Variant AS_GetProviderNames() override { return VarArrayOf({"pvdMain"}); }
    Variant AS_GetParams(const AnsiString&, Variant&) override
    {
        auto p = MakeOwned<TParams>();
        p->CreateParam(ftString, "CODE", ptInput)->SetValue("A1");
        return p->ToVariant();
    }
    // Gives the asked row back as it came; TDetailsOnDemand overrides this with a real answer.
    Variant AS_RowRequest(const AnsiString&, const Variant& row, int, Variant&) override { return row; }
    void AS_Execute(const AnsiString&, const WideString& commandText, Variant&, Variant&) override
    {
        LastCommand = commandText;
    }

    // Adds a row by column position. The vector needs at least as many values as the table has
    // fields, as its elements are read without a bounds check.
    void Append(const std::vector<Variant>& values)
    {
        Table->Append();
        for (int c = 0; c < Table->FieldCount(); ++c)
            Table->Fields()[c]->SetValue(values[static_cast<std::size_t>(c)]);
        Table->Post();
    }

    // Not owned. Its cursor is moved by the lookups in AS_ApplyUpdates, so a test should place it
    // again before it relies on the position.
    TClientDataSet* Table;
    // One entry for each logged request in order, such as "GetRecords(pvdMain,2);".
    std::string Calls;
    // The command text of the latest fetch or execute, whichever came last.
    WideString LastCommand;
    Variant LastParams;
    int Refuse = -1; // a key whose updates are refused
    // Index of the next row to hand out, counted from 0. AS_GetRecords moves it on, and a reset
    // request takes it back.
    int m_pos = 0;
};

// A table, a provider over it and a client data set bound to both but not yet open, so that a test
// can set packet size or parameters first. The order of the members matters: provider is
// initialised from table, and cds is destroyed before either.
struct Remote {
    TOwned<TClientDataSet> table = MakeItems();
    std::shared_ptr<TTableProvider> provider = std::make_shared<TTableProvider>(table.get());
    TOwned<TClientDataSet> cds = MakeOwned<TClientDataSet>(nullptr);
    Remote()
    {
        cds->SetProviderName("pvdMain");
        cds->SetAppServer(provider);
    }
};

// ---------------------------------------------------------------------------
// Change log

TEST(TClientDataSet, ChangeLogHoldsOriginalAndNewValues)
{
    // Four rows are touched and three changes remain. Two edits of row 1 make one entry, the
    // delete of row 3 a second and the insert of 10 a third, while row 11 is inserted and deleted
    // again and leaves no trace.
    auto cds = MakeItems(3);
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("plum");
    cds->Post();
    cds->Edit();
    cds->FieldByName("QTY")->SetAsFloat(9);
    cds->Post();
    cds->Last();
    cds->Delete();
    cds->AppendRecord({10, "lime", 2});
    cds->AppendRecord({11, "gone", 2});
    cds->Delete();
    EXPECT_EQ(cds->ChangeCount(), 3);

    TDataPacket delta = DecodePacket(cds->Delta());
    ASSERT_EQ(delta.Kind, pkDelta);
    ASSERT_EQ(delta.Rows.size(), 3u);
    // Both posts are folded into one entry: its old value is the one from before the first edit,
    // "pear", and its new values hold the name from the first post and the quantity from the
    // second.
    const TPacketRow& m = delta.Rows[0];
    EXPECT_EQ(m.Status, usModified);
    EXPECT_EQ(m.OldValues[1].AsString(), "pear");
    EXPECT_EQ(m.Values[1].AsString(), "plum");
    EXPECT_EQ(m.Values[2].AsDouble(), 9);
    EXPECT_EQ(delta.Rows[1].Status, usDeleted);
    // A deleted row is told by its old values, since it has no new ones.
    EXPECT_EQ(delta.Rows[1].OldValues[1].AsString(), "fig");
    EXPECT_EQ(delta.Rows[2].Status, usInserted);
    EXPECT_EQ(delta.Rows[2].Values[1].AsString(), "lime");

    // Cancelling brings back the deleted "fig" at its old place and drops "lime", besides
    // restoring "pear".
    cds->CancelUpdates();
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(Column(cds.get(), "NAME"), "pear,Apple,fig,");
}

// The delete removes "pear" and leaves the cursor on "Apple", which is the row then renamed. After
// the merge one row is left, with its new name.
TEST(TClientDataSet, MergeKeepsValuesAndEmptiesTheLog)
{
    auto cds = MakeItems(2);
    cds->Delete();
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("x");
    cds->Post();
    EXPECT_EQ(cds->UpdateStatus(), usModified);
    cds->MergeChangeLog();
    EXPECT_EQ(cds->ChangeCount(), 0);
    // An empty log gives Null rather than a packet with no rows, so callers have to test for it
    // before decoding.
    EXPECT_TRUE(cds->Delta().IsNull());
    EXPECT_EQ(Column(cds.get(), "NAME"), "x,");
    // With logging off, an added row goes straight into the rows and leaves nothing for a delta.
    cds->SetLogChanges(false);
    cds->AppendRecord({3, "y", 1});
    EXPECT_EQ(cds->ChangeCount(), 0);
}

// Two rows are changed and the second alone is reverted: the first keeps "x" and remains the one
// entry in the log.
TEST(TClientDataSet, RevertRecordUndoesOneRow)
{
    auto cds = MakeItems(2);
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("x");
    cds->Post();
    cds->Next();
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("y");
    cds->Post();
    cds->RevertRecord();
    EXPECT_EQ(Column(cds.get(), "NAME"), "x,Apple,");
    EXPECT_EQ(cds->ChangeCount(), 1);
}

TEST(TClientDataSet, DataCarriesTheChangeLog)
{
    // One change of each kind is made, so the packet has to carry a modified row, a deleted one
    // that is no longer shown, and an inserted one.
    auto cds = MakeItems(3);
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("plum");
    cds->Post();
    cds->Last();
    cds->Delete();
    cds->AppendRecord({10, "lime", 2});
    auto copy = MakeOwned<TClientDataSet>(nullptr);
    copy->SetData(cds->Data());
    EXPECT_EQ(copy->ChangeCount(), 3);
    EXPECT_EQ(Column(copy.get(), "NAME"), "plum,Apple,lime,");
    copy->First();
    EXPECT_EQ(copy->UpdateStatus(), usModified);
    EXPECT_EQ(copy->FieldByName("NAME")->OldValue().AsString(), "pear");
    copy->Last();
    EXPECT_EQ(copy->UpdateStatus(), usInserted);
    // An inserted row had no earlier state, so its old value is blank, whereas the modified row
    // above still knows "pear".
    EXPECT_TRUE(copy->FieldByName("NAME")->OldValue().IsNull());
    // The same delta as the original's, and undone by a cancel.
    EXPECT_EQ(VarArrayToByteString(copy->Delta()), VarArrayToByteString(cds->Delta()));
    // That "fig" comes back here shows that the deleted row itself travelled in the packet and not
    // just the fact of its deletion.
    copy->CancelUpdates();
    EXPECT_EQ(copy->ChangeCount(), 0);
    EXPECT_EQ(Column(copy.get(), "NAME"), "pear,Apple,fig,");
    // Merged data travels as before.
    cds->MergeChangeLog();
    // Once merged, the same rows arrive with no log: the new values are simply the values.
    copy->SetData(cds->Data());
    EXPECT_EQ(copy->ChangeCount(), 0);
    EXPECT_EQ(Column(copy.get(), "NAME"), "plum,Apple,lime,");
}

// Blank IDs are numbered 1 and 2, and a given 7 is kept. The next blank one gets 8, not 3,
// although the row with 7 is gone from view.
TEST(TClientDataSet, AutoIncrementFieldsAreNumberedOnInsert)
{
    auto cds = MakeOwned<TClientDataSet>(nullptr);
    cds->FieldDefs()->Add("ID", ftAutoInc);
    cds->FieldDefs()->Add("NAME", ftString, 10);
    cds->CreateDataSet();
    ASSERT_EQ(cds->FieldByName("ID")->ClassName(), "TAutoIncField");
    cds->AppendRecord({Variant(), "a"});
    cds->AppendRecord({Variant(), "b"});
    cds->AppendRecord({7, "given"});
    cds->Delete(); // its number stays taken while the delete is in the log
    cds->AppendRecord({Variant(), "c"});
    EXPECT_EQ(Column(cds.get(), "ID"), "1,2,8,");
    auto copy = MakeOwned<TClientDataSet>(nullptr);
    copy->SetData(cds->Data());
    EXPECT_EQ(copy->FieldByName("ID")->DataType(), ftAutoInc);
    // The copy counts on from the rows it was loaded with: the highest is 8, so the new row gets
    // 9.
    copy->AppendRecord({Variant(), "d"});
    EXPECT_EQ(Column(copy.get(), "ID"), "1,2,8,9,");
}

// ---------------------------------------------------------------------------
// Nesting

TEST(TClientDataSet, NestedRowsAreScopedToTheMasterRow)
{
    Nested n;
    EXPECT_EQ(n.body->RecordCount(), 2);
    EXPECT_EQ(Column(n.body.get(), "TEXT"), "h1l1,h1l2,");
    n.head->Next();
    EXPECT_EQ(n.body->RecordCount(), 1);
    EXPECT_EQ(Column(n.body.get(), "TEXT"), "h2l1,");
    // A head row being inserted starts with no body rows. Cancelling it brings the cursor back to
    // head 2 and its single one.
    n.head->Insert();
    EXPECT_EQ(n.body->RecordCount(), 0);
    n.head->Cancel();
    EXPECT_EQ(n.body->RecordCount(), 1);
}

// An edit below reaches upwards at once: the head enters edit before the body does, but counts as
// modified only when the body row is posted.
TEST(TClientDataSet, ANestedEditPutsTheMasterIntoEditAtOnce)
{
    Nested n;
    std::string trace;
    // Both handlers write to one string, so the order of the events is checked along with their
    // number.
    n.head->AfterEdit = MakeEvent<void(TDataSet*)>([&](TDataSet*) { trace += "head.AfterEdit;"; });
    n.body->AfterEdit = MakeEvent<void(TDataSet*)>([&](TDataSet*) { trace += "body.AfterEdit;"; });
    n.body->Edit();
    EXPECT_EQ(trace, "head.AfterEdit;body.AfterEdit;");
    EXPECT_EQ(n.head->State(), dsEdit);
    // The head is in edit but nothing has changed yet. This difference lets a later move drop an
    // edit that came to nothing instead of posting it.
    EXPECT_FALSE(n.head->Modified());
    n.body->FieldByName("TEXT")->SetAsString("changed");
    n.body->Post();
    // Posting the body row does not post the head, which goes on holding the change as part of its
    // own pending edit.
    EXPECT_EQ(n.head->State(), dsEdit);
    EXPECT_TRUE(n.head->Modified());

    // Cancelling the master undoes its nested changes.
    n.head->Cancel();
    EXPECT_EQ(Column(n.body.get(), "TEXT"), "h1l1,h1l2,");
    EXPECT_EQ(n.head->ChangeCount(), 0);

    // Moving the master posts it with its nested change.
    n.body->Last();
    // The delete opens an edit of the head, and the move that follows posts it. Coming back to
    // head 1 shows the body row gone for good.
    n.body->Delete();
    n.head->Next();
    n.head->First();
    EXPECT_EQ(Column(n.body.get(), "TEXT"), "h1l1,");
    EXPECT_EQ(n.head->ChangeCount(), 1);
    TDataPacket delta = DecodePacket(n.head->Delta());
    ASSERT_EQ(delta.Rows.size(), 1u);
    // The head's own values are as they were, so its status is unmodified. It is in the delta
    // merely to carry the deleted body row below it.
    EXPECT_EQ(delta.Rows[0].Status, usUnmodified);
    ASSERT_EQ(delta.Rows[0].Nested[0].size(), 1u);
    EXPECT_EQ(delta.Rows[0].Nested[0][0].Status, usDeleted);
    EXPECT_EQ(delta.Rows[0].Nested[0][0].OldValues[1].AsString(), "h1l2");
}

// An append below opens an edit of the current head row and does not start a new one, which the
// unchanged ID 2 shows.
TEST(TClientDataSet, ANestedAppendPutsTheMasterIntoEdit)
{
    Nested n;
    n.head->Next();
    n.body->Append();
    EXPECT_EQ(n.head->State(), dsEdit);
    EXPECT_EQ(n.head->FieldByName("ID")->AsInteger(), 2);
    n.body->Cancel();
    n.head->Next(); // nothing changed: the master's edit is cancelled
    EXPECT_EQ(n.head->State(), dsBrowse);
    EXPECT_EQ(n.head->ChangeCount(), 0);
}

// A move of the head posts both levels: first the body row still in edit, then the head that holds
// it.
TEST(TClientDataSet, AMasterMovePostsThePendingNestedRow)
{
    Nested n;
    n.body->Edit();
    n.body->FieldByName("TEXT")->SetAsString("kept");
    n.head->Next();
    EXPECT_EQ(n.body->State(), dsBrowse);
    n.head->First();
    EXPECT_EQ(Column(n.body.get(), "TEXT"), "kept,h1l2,");
    EXPECT_EQ(n.head->ChangeCount(), 1);

    // When the nested row cannot be posted, the master does not move.
    n.body->FieldByName("TEXT")->SetRequired(true);
    n.body->Edit();
    n.body->FieldByName("TEXT")->Clear();
    EXPECT_THROW(n.head->Next(), EDatabaseError);
    EXPECT_EQ(n.head->RecNo(), 1);
    // The failed move loses nothing: the body is still in edit with its values, and the head is
    // still on its row.
    EXPECT_EQ(n.body->State(), dsEdit);
    n.body->Cancel();
}

// A bookmark on a body row must survive the restoring of the nested rows, as they are the same
// rows. New data ends a bookmark even when it equals the old.
TEST(TClientDataSet, BookmarksOutliveACancelOfTheMasterButNotNewData)
{
    Nested n;
    n.body->Last();
    TBookmark b = n.body->GetBookmark();
    n.body->Edit();
    n.body->FieldByName("TEXT")->SetAsString("x");
    n.body->Post();
    n.head->Cancel(); // the nested rows as they were come back
    ASSERT_TRUE(n.body->BookmarkValid(b));
    n.body->First();
    n.body->GotoBookmark(b);
    EXPECT_EQ(n.body->FieldByName("TEXT")->AsString(), "h1l2");
    TBookmark head = n.head->GetBookmark();
    // The data set is given its own packet. The values are the same, but the rows are new ones,
    // and the bookmark taken before belongs to the rows that were replaced.
    n.head->SetData(n.head->Data());
    EXPECT_FALSE(n.head->BookmarkValid(head));
}

// The body row is added before the head is posted for the first time, so delta and data must both
// show it below an inserted head.
TEST(TClientDataSet, NestedRowsOfANewMasterTravelWithIt)
{
    Nested n;
    n.head->Append();
    n.head->FieldByName("ID")->SetAsInteger(3);
    n.body->AppendRecord({1, "new"});
    n.head->Post();
    TDataPacket delta = DecodePacket(n.head->Delta());
    ASSERT_EQ(delta.Rows.size(), 1u);
    EXPECT_EQ(delta.Rows[0].Status, usInserted);
    ASSERT_EQ(delta.Rows[0].Nested[0].size(), 1u);
    EXPECT_EQ(delta.Rows[0].Nested[0][0].Values[1].AsString(), "new");
    // The whole nested packet round-trips through Data.
    auto copy = MakeOwned<TClientDataSet>(nullptr);
    copy->SetData(n.head->Data());
    copy->Last();
    auto body = MakeOwned<TClientDataSet>(nullptr);
    // The copy has fields of its own, so a second body is attached to the copy's BODY field; the
    // fixture's body still looks at the first head.
    body->SetDataSetField(static_cast<TDataSetField*>(copy->FieldByName("BODY")));
    body->Open();
    EXPECT_EQ(Column(body.get(), "TEXT"), "new,");
}

// ---------------------------------------------------------------------------
// Clones

TEST(TClientDataSet, ACloneSharesRowsButNotPosition)
{
    // By name the filtered rows are fig, kiwi, pear, so the Next puts the source on kiwi, row 5.
    auto cds = MakeItems();
    cds->SetIndexFieldNames("NAME");
    cds->SetFilter("QTY > 1");
    cds->SetFiltered(true);
    cds->Next();
    auto clone = MakeOwned<TClientDataSet>(nullptr);
    // With reset the clone drops index and filter and sees all five rows, yet it begins on the
    // source's current row.
    clone->CloneCursor(cds.get(), true);
    EXPECT_EQ(clone->RecordCount(), 5);
    EXPECT_EQ(clone->FieldByName("ID")->AsInteger(), cds->FieldByName("ID")->AsInteger());
    clone->First();
    EXPECT_EQ(clone->FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "kiwi");

    // The new row passes the source's filter at first. The clone then sets its quantity to 0, and
    // it must leave the source's view without the source doing anything.
    cds->AppendRecord({6, "date", 7});
    EXPECT_EQ(clone->RecordCount(), 6);
    clone->Last();
    EXPECT_EQ(clone->FieldByName("NAME")->AsString(), "date");
    clone->Edit();
    clone->FieldByName("QTY")->SetAsFloat(0);
    clone->Post();
    EXPECT_EQ(Column(cds.get(), "NAME"), "fig,kiwi,pear,");
    // An insert that is edited afterwards, even through another cursor, is still a single insert
    // in the shared log.
    EXPECT_EQ(cds->ChangeCount(), 1);
}

// A field of the browsed row reads what every change left in the row,
// though the cursor does not move: another cursor's post, an edit of its
// own, a filter or an order that puts another row at the same place, and
// the rows of another master row.
TEST(TClientDataSet, TheBrowsedRowReadsEveryChangeWithoutAMove)
{
    auto cds = MakeItems();
    auto clone = MakeOwned<TClientDataSet>(nullptr);
    clone->CloneCursor(cds.get(), true);
    // The same field object is read throughout. That is the point: a value it kept from an earlier
    // read would show up as a wrong name in a later step.
    TField* name = cds->FieldByName("NAME");
    auto post = [&](TClientDataSet* ds, const char* text) {
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString(text);
        ds->Post();
    };
    // The change to make, and the name the field has to read straight after it.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* name;
    };
    // The steps build on one another and cannot be reordered. The filter "ID > 1" hides row 1 and
    // so shows "Apple"; in name order "Apple" is first as well, and once the clone has deleted it,
    // "apple" takes its place.
    const Step steps[] = {
        {"as loaded", [] {}, "pear"},
        {"a post through the clone", [&] { post(clone.get(), "plum"); }, "plum"},
        {"rows added through the clone", [&] { for (int i = 0; i < 50; ++i) clone->AppendRecord({10 + i, "x", 0}); }, "plum"},
        {"an edit", [&] { cds->Edit(); name->SetAsString("lime"); }, "lime"},
        {"its cancel", [&] { cds->Cancel(); }, "plum"},
        {"a search key begun", [&] { cds->SetKey(); }, ""},
        {"the search key left", [&] { cds->Cancel(); }, "plum"},
        {"a filter that leaves the row out", [&] { cds->SetFilter("ID > 1"); cds->SetFiltered(true); }, "Apple"},
        {"the filter off", [&] { cds->SetFiltered(false); cds->First(); }, "plum"},
        {"another order", [&] { cds->SetIndexFieldNames("NAME"); cds->First(); }, "Apple"},
        {"the row deleted through the clone", [&] { clone->Locate("ID", 2, {}); clone->Delete(); }, "apple"},
        {"the changes undone", [&] { cds->CancelUpdates(); cds->SetIndexFieldNames(""); cds->First(); }, "pear"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(name->AsString(), step.name);
    }
    // A changed index definition reorders the rows under the cursor.
    cds->AddIndex("byName", "NAME", {}, "");
    cds->SetIndexName("byName");
    cds->First();
    EXPECT_EQ(name->AsString(), "Apple");
    // Setting a definition's property is followed by Changed, which tells the data set that the
    // index has to be built again.
    cds->IndexDefs()->Find("byName")->DescFields = "NAME";
    cds->IndexDefs()->Changed();
    // The order has turned round, but the cursor keeps its row. First then goes to the other end
    // of the names, "pear".
    EXPECT_EQ(name->AsString(), "Apple");
    cds->First();
    EXPECT_EQ(name->AsString(), "pear");
    // Old values, the row a link paints, and the rows of another master row.
    cds->SetIndexName("");
    cds->First();
    post(cds.get(), "quince");
    EXPECT_EQ(name->OldValue().AsString(), "pear");
    EXPECT_EQ(name->AsString(), "quince");
    // The override counts records from 1: with 2 the field reads the second row while the cursor
    // stays on the first, and 0 ends it.
    cds->SetActiveRecordOverride(2);
    EXPECT_EQ(name->AsString(), "Apple");
    cds->SetActiveRecordOverride(0);
    EXPECT_EQ(name->AsString(), "quince");
    Nested n;
    auto bodyClone = MakeOwned<TClientDataSet>(nullptr);
    bodyClone->CloneCursor(n.body.get(), true);
    EXPECT_EQ(n.body->FieldByName("TEXT")->AsString(), "h1l1");
    EXPECT_EQ(bodyClone->FieldByName("TEXT")->AsString(), "h1l1");
    // The head alone is moved, yet the body and the clone of the body must both show the other
    // head's row.
    n.head->Next();
    EXPECT_EQ(n.body->FieldByName("TEXT")->AsString(), "h2l1");
    EXPECT_EQ(bodyClone->FieldByName("TEXT")->AsString(), "h2l1");
}

// The same when nothing this data set does changed them: another cursor
// over its rows fetching them anew, and fields that leave it, change kind
// or belong to a data set of a kind of its own.
class TUpperCaseDataSet : public TClientDataSet {
public:
    // Upper-cases text and passes other kinds through. It works for a field only as long as the
    // field's reads go through this virtual call and not directly to the record.
    Variant GetFieldValue(const TField* field) const override
    {
        Variant v = TClientDataSet::GetFieldValue(field);
        return VarIsStr(v) ? Variant(v.AsString().UpperCase()) : v;
    }
};

TEST(TClientDataSet, AFieldReadsWhatItsDataSetShowsNow)
{
    Remote r;
    r.cds->Open();
    auto clone = MakeOwned<TClientDataSet>(nullptr);
    // Without reset the clone takes over the source's provider settings, which its Refresh below
    // depends on.
    clone->CloneCursor(r.cds.get(), false);
    TField* name = r.cds->FieldByName("NAME");
    EXPECT_EQ(name->AsString(), "pear");
    r.table->First();
    // The change is made behind the client's back, in the provider's table, so a refresh alone can
    // bring it in.
    r.table->Edit();
    r.table->FieldByName("NAME")->SetAsString("plum");
    r.table->Post();
    clone->Refresh();
    EXPECT_EQ(name->AsString(), "plum");

    TField* qty = r.cds->FieldByName("QTY");
    EXPECT_EQ(qty->AsFloat(), 3);
    // A calculated field no longer reads the record. Nothing calculates it here, so it is blank
    // where it was 3 a moment ago.
    qty->SetFieldKind(fkCalculated);
    EXPECT_TRUE(qty->IsNull());
    // Taken out of its data set, the field has nothing to read from and must raise an error, not
    // return the last value. Being on its own now, it is freed by the test.
    name->SetDataSet(nullptr);
    EXPECT_THROW(name->AsString(), EDatabaseError);
    name->Free();

    auto upper = MakeOwned<TUpperCaseDataSet>(nullptr);
    upper->SetData(r.table->Data());
    EXPECT_EQ(upper->FieldByName("NAME")->AsString(), "PLUM");
    upper->Next();
    EXPECT_EQ(upper->FieldByName("NAME")->AsString(), "APPLE");
}

TEST(TClientDataSet, CloneCursorArgumentsSayWhoseSettingsTheCloneHas)
{
    // The two flags CloneCursor is given, and what the clone should then show: rows in order,
    // read-only state and provider name.
    struct Case {
        const char* name;
        bool reset, keepSettings;
        const char* ids;
        bool readOnly;
        const char* provider;
    };
    // Source and clone have different settings, so the IDs tell whose are in force. The source's
    // give quantities above 1 by name, 3,5,1; the clone's own give IDs below 3 by quantity, 2,1;
    // cleared, the rows come in plain order.
    const Case cases[] = {
        {"the source's", false, false, "3,5,1,", true, "pvdMain"},
        {"cleared", true, false, "1,2,3,4,5,", false, ""},
        {"its own", false, true, "2,1,", false, "pvdOwn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cds = MakeItems();
        cds->SetIndexFieldNames("NAME");
        cds->SetFilter("QTY > 1");
        cds->SetFiltered(true);
        cds->SetReadOnly(true);
        cds->SetProviderName("pvdMain");
        auto clone = MakeOwned<TClientDataSet>(nullptr);
        clone->SetFilter("ID < 3");
        clone->SetFiltered(true);
        clone->SetIndexFieldNames("QTY");
        clone->SetProviderName("pvdOwn");
        clone->CloneCursor(cds.get(), c.reset, c.keepSettings);
        EXPECT_EQ(Column(clone.get(), "ID"), c.ids);
        EXPECT_EQ(clone->ReadOnly(), c.readOnly);
        EXPECT_EQ(clone->ProviderName(), c.provider);
        }
}

TEST(TClientDataSet, ACloneOfANestedSetFollowsTheMaster)
{
    Nested n;
    auto clone = MakeOwned<TClientDataSet>(nullptr);
    clone->CloneCursor(n.body.get(), true);
    EXPECT_EQ(clone->RecordCount(), 2);
    // The clone was made from the body and has no link to the head of its own in this test, but
    // must still change rows when the head moves.
    n.head->Next();
    EXPECT_EQ(clone->RecordCount(), 1);
    EXPECT_EQ(Column(clone.get(), "TEXT"), "h2l1,");
}

// ---------------------------------------------------------------------------
// Indexes and keys

TEST(TClientDataSet, IndexesOrderTheRows)
{
    auto cds = MakeItems();
    // The quantities are 3 1 4 1 5. Rows 2 and 4 tie at 1, and the name decides: "Apple" before
    // "apple", as capitals sort first.
    cds->SetIndexFieldNames("QTY;NAME");
    EXPECT_EQ(Column(cds.get(), "ID"), "2,4,1,3,5,");
    // The last argument names the fields that run downwards. Quantity is reversed and name is not,
    // so the tied rows keep the order 2,4 at the end.
    cds->AddIndex("byQtyDesc", "QTY;NAME", {}, "QTY");
    cds->SetIndexName("byQtyDesc");
    // The two ways of choosing an order exclude each other: naming an index clears the field list.
    EXPECT_EQ(cds->IndexFieldNames(), "");
    EXPECT_EQ(Column(cds.get(), "ID"), "5,3,1,2,4,");
    cds->AddIndex("byNameCi", "NAME", {ixCaseInsensitive, ixDescending});
    cds->SetIndexName("byNameCi");
    // Without regard to case "Apple" and "apple" are equal. Though the index is descending, tied
    // rows stay in row order, so "Apple", row 2, still comes first.
    EXPECT_EQ(Column(cds.get(), "NAME"), "pear,kiwi,fig,Apple,apple,");
    EXPECT_EQ(cds->IndexFieldCount(), 1);
    EXPECT_THROW(cds->SetIndexName("nope"), EDatabaseError);
    cds->SetIndexName("");
    EXPECT_EQ(Column(cds.get(), "ID"), "1,2,3,4,5,");
    // A posted change moves the row to its place; the cursor stays on it.
    cds->SetIndexFieldNames("NAME");
    cds->First();
    cds->Edit();
    // The first row by name becomes the last. The cursor follows it from position 1 to 5 instead
    // of staying at the place it left.
    cds->FieldByName("NAME")->SetAsString("zz");
    cds->Post();
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "zz");
    EXPECT_EQ(cds->RecNo(), 5);
}

TEST(TClientDataSet, FindKeyAndFindNearestSearchTheIndex)
{
    auto cds = MakeItems();
    // A key search needs an index to search by; without one it is an error, not a miss.
    EXPECT_THROW(cds->FindKey({1}), EDatabaseError);
    cds->SetIndexFieldNames("QTY;NAME");
    // Fewer values than index fields are allowed: 4 alone is compared with the quantity, and the
    // name is left open.
    EXPECT_TRUE(cds->FindKey({4}));
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "fig");
    EXPECT_TRUE(cds->FindKey({1, "apple"}));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 4);
    // A miss returns false and leaves the cursor on the row found before.
    EXPECT_FALSE(cds->FindKey({2}));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 4);
    // No quantity is 3.5, so the cursor goes to the first row at or above it: among 1, 1, 3, 4, 5
    // that is 4, "fig".
    cds->FindNearest({3.5});
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "fig");
    // In this state a value set on a field goes into the search key and not into a row. GotoKey
    // uses it and returns to browsing.
    cds->SetKey();
    EXPECT_EQ(cds->State(), dsSetKey);
    cds->FieldByName("QTY")->SetAsFloat(5);
    EXPECT_TRUE(cds->GotoKey());
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "kiwi");
}

TEST(TClientDataSet, LocateAndLookup)
{
    // One search and the ID it should stop at, with 0 for a search that finds nothing.
    struct Case {
        const char* fields;
        Variant values;
        TLocateOptions options;
        int id; // 0: not found
    };
    // Without regard to case "APPLE" stops at row 2, the first of two matches, while the exact
    // "apple" passes it over for row 4. The text "3" finds the integer 3, and "ki" finds "kiwi"
    // only when partial keys are allowed.
    const Case cases[] = {
        {"NAME", "apple", {}, 4},
        {"NAME", "APPLE", {loCaseInsensitive}, 2},
        {"NAME", "ki", {loPartialKey}, 5},
        {"NAME", "ki", {}, 0},
        {"QTY;NAME", VarArrayOf({1, "apple"}), {}, 4},
        {"ID", "3", {}, 3},
        {"QTY", 2.5, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // The first search over fresh rows reads the records, the next one
        // the columns it keeps aside: both answer the same.
        auto fresh = MakeItems();
        for (int search = 0; search < 2; ++search) {
            fresh->First();
            EXPECT_EQ(fresh->Locate(c.fields, c.values, c.options), c.id != 0);
            // A failed search must leave the cursor where First put it, on row 1.
            EXPECT_EQ(fresh->FieldByName("ID")->AsInteger(), c.id ? c.id : 1);
        }
    }
    auto cds = MakeItems();
    EXPECT_EQ(cds->Lookup("ID", 3, "NAME").AsString(), "fig");
    // Several result fields come back as an array in the order they were named, so index 1 is the
    // quantity.
    Variant both = cds->Lookup("ID", 5, "NAME;QTY");
    EXPECT_EQ(both[1].AsDouble(), 5);
    EXPECT_TRUE(cds->Lookup("ID", 9, "NAME").IsNull());
    // Two fields need two values; a single one is refused and not matched against the first field.
    EXPECT_THROW(cds->Locate("ID;NAME", 1, {}), EDatabaseError);
}

// Locate and filters read columns kept aside from the rows; each change to
// the rows must reach them, also through a clone over the same rows.
TEST(TClientDataSet, SearchesAndFiltersSeeEveryChangeToTheRows)
{
    auto cds = MakeItems();
    auto clone = MakeOwned<TClientDataSet>(nullptr);
    clone->CloneCursor(cds.get(), true);
    clone->SetFilter("QTY > 2 and NAME <> 'kiwi'");
    clone->SetFiltered(true);
    // Searches from the first row and gives the ID found, or 0. It moves the cursor, so no step
    // may count on the place the one before it left.
    auto found = [&](const char* name) {
        cds->First();
        return cds->Locate("NAME", name, {}) ? cds->FieldByName("ID")->AsInteger() : 0;
    };
    // An ASSERT leaves just this lambda when it fails; the test goes on with the checks after it.
    auto edit = [&](int id, const char* name, double qty) {
        ASSERT_TRUE(cds->Locate("ID", id, {}));
        cds->Edit();
        cds->FieldByName("NAME")->SetAsString(name);
        cds->FieldByName("QTY")->SetAsFloat(qty);
        cds->Post();
    };
    // After the change, name is looked up and must be found at id, and the clone's filter must let
    // through the rows in filtered.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* name;
        int id;
        const char* filtered;
    };
    // Searches and the clone's filter are both checked after each step, and the steps depend on
    // those before. Example: row 3 becomes "date" with 1, which fails QTY > 2, so "1,3," shrinks
    // to "1,"; the cancel later brings row 3 back as "fig" with 4.
    const Step steps[] = {
        {"as loaded", [] {}, "fig", 3, "1,3,"},
        {"post", [&] { edit(3, "date", 1); }, "date", 3, "1,"},
        {"the old value is gone", [] {}, "fig", 0, "1,"},
        {"insert", [&] { cds->AppendRecord({6, "fig", 9}); }, "fig", 6, "1,6,"},
        {"delete", [&] { cds->Locate("ID", 1, {}); cds->Delete(); }, "pear", 0, "6,"},
        {"cancel updates", [&] { cds->CancelUpdates(); }, "pear", 1, "1,3,"},
        {"the inserted row is gone", [] {}, "fig", 3, "1,3,"},
        {"merge", [&] { edit(1, "plum", 8); cds->MergeChangeLog(); }, "plum", 1, "1,3,"},
        {"revert", [&] { edit(3, "lime", 0); cds->RevertRecord(); }, "lime", 0, "1,3,"},
        {"edit through the clone", [&] {
             clone->First();
             clone->Edit();
             clone->FieldByName("NAME")->SetAsString("kiwi");
             clone->Post();
         }, "kiwi", 1, "3,"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(found(step.name), step.id);
        EXPECT_EQ(Column(clone.get(), "ID"), step.filtered);
    }
    // A new order changes which of two equal rows comes first.
    cds->AddIndex("byIdDesc", "ID", {}, "ID");
    cds->SetIndexName("byIdDesc");
    // Rows 2 and 4 both have the quantity 1. With the IDs running downwards row 4 is met first, so
    // the answer changes although no value did.
    cds->First();
    ASSERT_TRUE(cds->Locate("QTY", 1, {}));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 4);
    // A search through a filtered cursor leaves the columns whole for others.
    cds->SetFilter("ID = 2");
    cds->SetFiltered(true);
    // The edit happens while this cursor shows row 2 alone. If the columns were rebuilt from the
    // shown rows, "fig" would be missing from them.
    edit(2, "quince", 1);
    // The filter hides "fig" from this cursor; the clone, with its filter off, has to find it at
    // row 3.
    EXPECT_FALSE(cds->Locate("NAME", "fig", {}));
    clone->SetFiltered(false);
    EXPECT_TRUE(clone->Locate("NAME", "fig", {}));
    EXPECT_EQ(clone->FieldByName("ID")->AsInteger(), 3);
}

// A blank text and an empty one have the same bytes: the search for an
// empty text passes over the blank, in the records and in the columns kept
// aside alike.
TEST(TClientDataSet, LocateOfAnEmptyTextPassesOverABlankOne)
{
    auto cds = MakeItems(2);
    // Row 3 is blank and row 4 holds an empty text, in that order, so a search that took them for
    // equal would stop one row early.
    cds->AppendRecord({3, Null(), 1});
    cds->AppendRecord({4, "", 1});
    cds->MergeChangeLog();
    for (int search = 0; search < 2; ++search) {
        cds->First();
        EXPECT_TRUE(cds->Locate("NAME", "", {}));
        EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 4);
    }
}

TEST(TClientDataSet, LocateFindsRowsFetchedAfterAnEarlierSearch)
{
    Remote r;
    // Two rows are loaded and no more come by themselves, so "kiwi" in row 5 is not there yet and
    // the first search has to fail.
    r.cds->SetPacketRecords(2);
    r.cds->SetFetchOnDemand(false);
    r.cds->Open();
    EXPECT_FALSE(r.cds->Locate("NAME", "kiwi", {}));
    r.cds->SetFiltered(true);
    r.cds->SetFilter("QTY > 3");
    // The loaded quantities are 3 and 1, neither above 3. Rows 3 and 5 with 4 and 5 must enter
    // this view as their packets arrive.
    EXPECT_EQ(r.cds->RecordCount(), 0);
    // GetNextPacket gives the number of rows it brought, and 0 ends the loop.
    while (r.cds->GetNextPacket() > 0) {
    }
    EXPECT_EQ(Column(r.cds.get(), "ID"), "3,5,");
    r.cds->SetFiltered(false);
    EXPECT_TRUE(r.cds->Locate("NAME", "kiwi", {}));
    EXPECT_EQ(r.cds->FieldByName("ID")->AsInteger(), 5);
}

// ---------------------------------------------------------------------------
// Filters

TEST(TClientDataSet, FilterExpressions)
{
    auto cds = MakeItems();
    // Row 6 is blank in NAME and QTY, which makes it the probe for how comparisons treat blanks.
    cds->AppendRecord({6, Null(), Null()});
    struct Case {
        const char* filter;
        const char* ids;
    };
    // A comparison with a blank is false both ways: "NAME <> 'fig'" leaves row 6 out, while "not
    // (QTY >= 3)" lets it in by reversing that false. Multiplication binds tighter than
    // subtraction: for row 3, ID - QTY * 2 is 3 - 8 = -5. A star at the end of a text matches by
    // what stands before it.
    const Case cases[] = {
        {"QTY=1", "2,4,"},
        {"QTY = 1 and NAME = 'apple'", "4,"},
        {"QTY>3 or ID<=1", "1,3,5,"},
        {"not (QTY >= 3)", "2,4,6,"}, // a comparison with a blank is false
        {"NAME <> 'fig'", "1,2,4,5,"},
        {"NAME is null", "6,"},
        {"QTY is not null and ID != 2", "1,3,4,5,"},
        {"NAME = null", "6,"},
        {"[NAME] = 'pear'", "1,"},
        {"NAME < 'b'", "2,4,"},
        {"ID = '3'", "3,"},
        {"(ID=1 or ID=2) and (QTY=1)", "2,"},
        {"QTY * 2 > 5", "1,3,5,"},
        {"ID + QTY = 5", "4,"},
        {"ID - QTY * 2 = -5", "1,3,5,"},
        {"-QTY < -4", "5,"},
        {"QTY / 2 = 2", "3,"},
        {"(ID + 1) * 2 = 8", "3,"},
        {"NAME = 'ap*'", "4,"},
        {"NAME <> 'p*'", "2,3,4,5,"},
        {"", "1,2,3,4,5,6,"},
    };
    cds->SetFiltered(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        cds->SetFilter(c.filter);
        EXPECT_EQ(Column(cds.get(), "ID"), c.ids);
    }
    // Without regard to case the filter takes both spellings of the name, rows 2 and 4; the star
    // works along with it.
    cds->SetFilterOptions({foCaseInsensitive});
    cds->SetFilter("NAME='APPLE'");
    EXPECT_EQ(Column(cds.get(), "ID"), "2,4,");
    cds->SetFilter("NAME='AP*'");
    EXPECT_EQ(Column(cds.get(), "ID"), "2,4,");
    // The new set replaces the former one, so case counts again and the star is an ordinary
    // character. No name is literally "AP*", and nothing is left.
    cds->SetFilterOptions({foNoPartialCompare});
    EXPECT_EQ(Column(cds.get(), "ID"), "");
    // A missing operand, an unknown field, an unclosed text and a bracket too many: each is
    // refused when the filter is set and not when a row is read.
    for (const char* bad : {"QTY =", "NOPE = 1", "NAME = 'open", "ID = 1)"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(cds->SetFilter(bad), EDatabaseError);
        // The next case then starts from a filter that can be read.
        cds->SetFilter("");
    }
}

// A filter over the rows' cached columns answers what it answers record
// by record (with an OnFilterRecord that accepts every row), blanks, kinds
// of number and constants on either side included.
TEST(TClientDataSet, AFilterOverCachedColumnsAnswersAsOverRecords)
{
    // One column of each kind that a cached comparison has to handle: whole numbers, floating
    // point, decimals, a boolean and a text.
    auto cds = MakeOwned<TClientDataSet>(nullptr);
    cds->FieldDefs()->Add("ID", ftInteger);
    cds->FieldDefs()->Add("N", ftSmallint);
    cds->FieldDefs()->Add("F", ftFloat);
    cds->FieldDefs()->Add("C", ftBCD, 4);
    cds->FieldDefs()->Add("B", ftBoolean);
    cds->FieldDefs()->Add("T", ftString, 10);
    cds->CreateDataSet();
    cds->AppendRecord({1, 5, 1.5, 2.5, true, "a"});
    // Blank in the middle columns, where row 3 holds true zeros and negatives; a blank taken for 0
    // would show up in the results.
    cds->AppendRecord({2, Null(), Null(), Null(), false, Null()});
    cds->AppendRecord({3, -2, 3, 0, Null(), "b"});
    cds->AppendRecord({4, 7, -1, 10, true, "c"});
    struct Case {
        const char* filter;
        const char* ids;
    };
    // Rows 2 and 3 tell blank from false: "B <> 1 and ID > 0" takes row 2, whose B is false, and
    // leaves out row 3, whose B is blank.
    const Case cases[] = {
        {"F > 1", "1,3,"},
        {"F <> 3", "1,4,"},
        {"1 < F", "1,3,"},
        {"ID >= 2 and F < 5", "3,4,"},
        {"ID > 1.5", "2,3,4,"},
        {"N <= 5 and N >= -2", "1,3,"},
        {"C = 2.5", "1,"},
        {"C > 1 and ID < 4 and F = 1.5", "1,"},
        {"B = 1", "1,4,"},
        {"B <> 1 and ID > 0", "2,"},
        {"F = 3 and T = 'b'", "3,"},
        {"ID = 9", ""},
    };
    cds->SetFiltered(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // The handler of the previous case has to go first, or this pass would be evaluated record
        // by record too.
        cds->OnFilterRecord = {};
        cds->SetFilter(c.filter);
        EXPECT_EQ(Column(cds.get(), "ID"), c.ids);
        cds->OnFilterRecord = MakeEvent<void(TDataSet*, bool&)>([](TDataSet*, bool& accept) { accept = true; });
        // The filter is emptied in between so that setting the same text again counts as a change
        // and is evaluated with the handler in place.
        cds->SetFilter("");
        cds->SetFilter(c.filter);
        EXPECT_EQ(Column(cds.get(), "ID"), c.ids);
    }
}

TEST(TClientDataSet, OnFilterRecordReadsTheCandidateRow)
{
    auto cds = MakeItems();
    // While the handler runs, the data set's fields read the row being judged, wherever the cursor
    // is, and the state says so.
    cds->OnFilterRecord = MakeEvent<void(TDataSet*, bool&)>([](TDataSet* ds, bool& accept) {
        EXPECT_EQ(ds->State(), dsFilter);
        accept = ds->FieldByName("ID")->AsInteger() % 2 == 0;
    });
    cds->SetFilter("QTY < 5");
    cds->SetFiltered(true);
    // Filter text and handler must both agree: quantities below 5 leave 1 to 4, and the handler
    // keeps the even ones.
    EXPECT_EQ(Column(cds.get(), "ID"), "2,4,");
    EXPECT_EQ(cds->RecordCount(), 2);
    cds->SetFiltered(false);
    EXPECT_EQ(cds->RecordCount(), 5);
}

// ---------------------------------------------------------------------------
// Packets

TEST(TClientDataSet, DataRoundTripsEveryType)
{
    // Set before any text is stored, because the narrow texts are read and converted by the active
    // code page.
    SetACP(936);
    auto cds = MakeOwned<TClientDataSet>(nullptr);
    TFieldDefs* d = cds->FieldDefs();
    d->Add("S", ftString, 20);
    d->Add("W", ftWideString, 5);
    d->Add("I", ftInteger);
    d->Add("SI", ftSmallint);
    d->Add("L", ftLargeint);
    d->Add("F", ftFloat);
    d->Add("B", ftBCD, 4);
    d->Add("T", ftBoolean);
    d->Add("DT", ftDateTime);
    d->Add("M", ftMemo);
    d->Add("BY", ftBytes, 3);
    // Set to see whether the packet carries a field's properties along with its values.
    d->Items(0)->Required = true;
    cds->CreateDataSet();
    // The values are picked to break a careless encoding: a number past 32 bits, a negative one,
    // and bytes that begin with a zero, for which the length 3 has to be given.
    cds->AppendRecord({GB("检验"), WideString(u"검사"), -7, 12, 1LL << 40, 0.25, Currency::FromRaw(12345), true,
                       EncodeDate(2024, 5, 1), "memo", VarArrayFromBytes(std::string_view("\x00\xff\x01", 3))});
    // The first field is required, so it gets an empty text where the others get blanks. The
    // IsNull check below makes sure the two are still told apart after the trip.
    cds->AppendRecord({"", Null(), Null(), Null(), Null(), Null(), Null(), false, Null(), Null(), Null()});
    auto copy = MakeOwned<TClientDataSet>(nullptr);
    copy->SetData(cds->Data());
    EXPECT_TRUE(copy->FieldByName("S")->Required());
    EXPECT_EQ(copy->FieldByName("S")->Size(), 20);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        // Record numbers count from 1, the loop from 0.
        cds->SetRecNo(row + 1);
        copy->SetRecNo(row + 1);
        for (int i = 0; i < cds->FieldCount(); ++i) {
            SCOPED_TRACE(cds->Fields()[i]->FieldName().str());
            EXPECT_EQ(copy->Fields()[i]->IsNull(), cds->Fields()[i]->IsNull());
            EXPECT_EQ(copy->Fields()[i]->AsString(), cds->Fields()[i]->AsString());
        }
    }
}

// A field of the browsed row reads its value straight from the row's
// record; what it gives must be what the row's record gives any other way
// (here through its value before changes), kind for kind, blanks included.
TEST(TClientDataSet, TheBrowsedRowReadsEveryKindAsTheRecordHoldsIt)
{
    SetACP(936);
    // A field to create and the value its first row gets.
    struct Column {
        const char* Name;
        TFieldType Type;
        int Size;
        Variant Value;
    };
    // Besides the plain kinds these include padded text, bytes shorter than the field's size, and
    // 65000, which does not fit a signed 16-bit number.
    const Column columns[] = {
        {"S", ftString, 20, GB("检验")},
        {"FC", ftFixedChar, 4, "ab  "},
        {"W", ftWideString, 5, WideString(u"검사")},
        {"M", ftMemo, 0, "memo"},
        {"BY", ftBytes, 3, VarArrayFromBytes(std::string_view("\x00\xff\x01", 3))},
        {"VB", ftVarBytes, 3, VarArrayFromBytes(std::string_view("\x02", 1))},
        {"I", ftInteger, 0, -7},
        {"SI", ftSmallint, 0, -12},
        {"WO", ftWord, 0, 65000},
        {"L", ftLargeint, 0, 1LL << 40},
        {"F", ftFloat, 0, 0.25},
        {"CU", ftCurrency, 0, 1.5},
        {"B", ftBCD, 4, Currency::FromRaw(12345)},
        {"T", ftBoolean, 0, true},
        {"D", ftDate, 0, EncodeDate(2024, 5, 1)},
        {"TI", ftTime, 0, TDateTime(0.5)},
        {"DT", ftDateTime, 0, TDateTime(45000.25)},
    };
    auto cds = MakeOwned<TClientDataSet>(nullptr);
    for (const Column& c : columns)
        cds->FieldDefs()->Add(c.Name, c.Type, c.Size);
    cds->CreateDataSet();
    cds->Append();
    for (const Column& c : columns)
        cds->FieldByName(c.Name)->SetAsVariant(c.Value);
    cds->Post();
    // Posted as it is, this second row is blank in each field.
    cds->Append();
    cds->Post();
    // Needed for the comparison itself: an inserted row has no old value, and only after the merge
    // does OldValue give what the record holds.
    cds->MergeChangeLog();
    for (cds->First(); !cds->Eof(); cds->Next()) {
        for (int pass = 0; pass < 2; ++pass) // the row's first read takes its record, the next reads keep it
            for (TField* f : cds->Fields().List()) {
                SCOPED_TRACE(f->FieldName().str() + " at row " + std::to_string(cds->RecNo()));
                Variant read = f->AsVariant(), held = f->OldValue();
                // The kinds are compared besides the values, since two variants of different kinds
                // can still compare equal.
                EXPECT_EQ(read.VarType(), held.VarType());
                // Arrays are compared byte by byte, with their lengths, because they may contain
                // zeros.
                if (read.IsArray())
                    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(read.Bytes().data()), read.Bytes().size()),
                              std::string_view(reinterpret_cast<const char*>(held.Bytes().data()), held.Bytes().size()));
                else
                    EXPECT_TRUE(read == held);
                // Row 2 is the blank one, so the field must be null there and nowhere else.
                EXPECT_EQ(f->IsNull(), cds->RecNo() == 2);
            }
    }
}

TEST(TClientDataSet, MalformedPacketsAreRefused)
{
    Nested n;
    // Kept from before the edit below, so it is a plain packet of rows, while delta holds a
    // change. Both kinds are cut and spoiled.
    std::string good = VarArrayToByteString(n.head->Data());
    std::string delta;
    n.body->Edit();
    n.body->FieldByName("TEXT")->SetAsString("x");
    n.body->Post();
    n.head->Post();
    delta = VarArrayToByteString(n.head->Delta());
    auto cds = MakeOwned<TClientDataSet>(nullptr);
    // Every cut of the packet short of its end.
    for (std::size_t len = 0; len < good.size(); ++len) {
        SCOPED_TRACE(len);
        EXPECT_THROW(cds->SetData(VarArrayFromBytes(std::string_view(good.data(), len))), EDatabaseError);
        // The delta may be shorter than the other packet. The cap at its size less one keeps each
        // cut a true cut, never the whole delta.
        EXPECT_THROW(DecodePacket(VarArrayFromBytes(std::string_view(delta.data(), std::min(len, delta.size() - 1)))),
                     EDatabaseError);
    }
    struct Case {
        const char* name;
        std::function<void(std::string&)> spoil;
    };
    const Case cases[] = {
        {"magic", [](std::string& p) { p[0] = 'X'; }},
        {"version", [](std::string& p) { p[4] = 9; }},
        {"kind", [](std::string& p) { p[5] = 2; }},
        {"trailing byte", [](std::string& p) { p += '\0'; }},
        {"field type", [](std::string& p) { p[6 + 2 + 2 + 2] = static_cast<char>(200); }},
        // The head's row count follows the header (6 bytes) and the columns
        // (70 bytes): a huge count, and one row more than there is.
        {"huge row count", [](std::string& p) { p.replace(76, 4, "\xff\xff\xff\x7f"); }},
        {"one row too many", [](std::string& p) { p.replace(76, 4, std::string("\x03\0\0\0", 4)); }},
        {"text end offset", [](std::string& p) {
             // The first row's TEXT end offset of the first body row sits in
             // its fixed slots; push it beyond the record.
             std::size_t at = p.find("h1l1");
             // Without this check a text that was not found would make the next line write far
             // outside the string.
             ASSERT_NE(at, std::string::npos);
             p[at - 4] = static_cast<char>(0x7f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils a new copy, so a refusal is due to that one change.
        std::string p = good;
        c.spoil(p);
        EXPECT_THROW(cds->SetData(VarArrayFromBytes(std::string_view(p))), EDatabaseError);
    }
    // Values that are no byte array at all are turned away with the same kind of error: a text,
    // then an array of numbers.
    EXPECT_THROW(cds->SetData(Variant("not a packet")), EDatabaseError);
    EXPECT_THROW(cds->SetData(VarArrayOf({1, 2})), EDatabaseError);
    // A well-formed packet of rows is still not an answer to an apply.
    EXPECT_THROW(DecodeApplyResult(VarArrayFromBytes(std::string_view(good))), EDatabaseError);
    // After all the refusals the data set has never been opened, so none of them left it half
    // loaded.
    EXPECT_FALSE(cds->Active());
}

// ---------------------------------------------------------------------------
// Provider

TEST(TClientDataSet, PacketsAreFetchedOnDemand)
{
    Remote r;
    r.cds->SetPacketRecords(2);
    r.cds->SetCommandText(u"select");
    r.cds->Params()->CreateParam(ftString, "P", ptInput)->SetValue("v");
    r.cds->Open();
    EXPECT_EQ(r.cds->RecordCount(), 2);
    EXPECT_EQ(r.provider->LastCommand, WideString(u"select"));
    EXPECT_TRUE(VarIsArray(r.provider->LastParams));
    // Going to the last row needs the remaining rows, so it fetches until the provider has no
    // more.
    r.cds->Last();
    EXPECT_EQ(r.cds->RecordCount(), 5);
    // Three requests bring 2, 2 and 1 rows. The third is short of the 2 asked for, which ends the
    // fetching without a fourth.
    EXPECT_EQ(r.provider->Calls, "GetRecords(pvdMain,2);GetRecords(pvdMain,2);GetRecords(pvdMain,2);");
    EXPECT_TRUE(r.cds->AllFetched());
    EXPECT_EQ(r.cds->GetNextPacket(), 0);
    r.cds->Close();

    // Now Last means the last row loaded, row 2, and further packets come when GetNextPacket is
    // called.
    r.cds->SetFetchOnDemand(false);
    r.cds->Open();
    r.cds->Last();
    EXPECT_EQ(r.cds->RecordCount(), 2);
    EXPECT_EQ(r.cds->GetNextPacket(), 2);
    EXPECT_EQ(r.cds->GetNextPacket(), 1);
    EXPECT_EQ(r.cds->RecordCount(), 5);
    r.cds->Close();

    // A packet size of 0 opens with fields and no rows; the next packet then brings all five at
    // once.
    r.cds->SetPacketRecords(0);
    r.cds->Open();
    EXPECT_EQ(r.cds->RecordCount(), 0);
    EXPECT_EQ(r.cds->FieldCount(), 3);
    EXPECT_EQ(r.cds->GetNextPacket(), 5);
}

TEST(TClientDataSet, ProviderRequestsGoThroughTheServer)
{
    Remote r;
    EXPECT_EQ(r.cds->DataRequest("x").AsString(), "got:x");
    r.cds->FetchParams();
    EXPECT_EQ(r.cds->Params()->ParamByName("CODE")->AsString(), "A1");
    r.cds->SetCommandText(u"run");
    r.cds->Execute();
    EXPECT_EQ(r.provider->LastCommand, WideString(u"run"));
    // Having neither provider nor fields, this data set has no way to know its columns, so opening
    // it is an error.
    auto lone = MakeOwned<TClientDataSet>(nullptr);
    EXPECT_THROW(lone->Open(), EDatabaseError);
}

// Sends an edit, a delete and an insert together. As all are accepted, the client's log is emptied
// and the table holds the outcome.
TEST(TClientDataSet, ApplyUpdatesSendsTheLogAndMergesWhatWasApplied)
{
    Remote r;
    r.cds->Open();
    r.cds->Edit();
    r.cds->FieldByName("NAME")->SetAsString("plum");
    r.cds->Post();
    r.cds->Next();
    r.cds->Delete();
    r.cds->AppendRecord({9, "lime", 1});
    EXPECT_EQ(r.cds->ApplyUpdates(0), 0);
    EXPECT_EQ(r.cds->ChangeCount(), 0);
    EXPECT_EQ(Column(r.table.get(), "NAME"), "plum,fig,apple,kiwi,lime,");
}

TEST(TClientDataSet, ReconcileActions)
{
    // The handler's answer to the refusal, and how the client's row and log should look
    // afterwards.
    struct Case {
        TReconcileAction action;
        const char* name; // of row 1 afterwards
        int changes;      // left in the log
    };
    // Skip, correct and abort keep the change in the log. Merge keeps "mine" as if it had been
    // accepted; cancel goes back to the value first loaded, "pear"; refresh takes the server's,
    // "theirs".
    const Case cases[] = {
        {raSkip, "mine", 1},   {raCorrect, "mine", 1}, {raMerge, "mine", 0},
        {raCancel, "pear", 0}, {raRefresh, "theirs", 0}, {raAbort, "mine", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Remote r;
        r.cds->Open();
        r.cds->Edit();
        r.cds->FieldByName("NAME")->SetAsString("mine");
        r.cds->Post();
        // A second change, to row 5, is one the provider accepts. It has to leave the log in each
        // case, so the counts expected are about row 1 alone.
        r.cds->Last();
        r.cds->Edit();
        r.cds->FieldByName("QTY")->SetAsFloat(50);
        r.cds->Post();
        // The server's row 1 changed meanwhile, and it refuses our update.
        r.table->First();
        // The table's row gets a third value, different from both the old and the new one here, so
        // that a cancel can be told from a refresh.
        r.table->Edit();
        r.table->FieldByName("NAME")->SetAsString("theirs");
        r.table->Post();
        r.provider->Refuse = 1;
        std::string seen;
        r.cds->OnReconcileError = MakeEvent<void(TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&)>(
            [&](TClientDataSet* ds, EReconcileError& e, TUpdateKind kind, TReconcileAction& action) {
                // Appended and not assigned, so a handler called twice would make the text too
                // long. It also shows that the data set's fields read the refused row during the
                // call.
                seen += e.Message().str() + "|" + e.Context.str() + "|" + std::to_string(e.ErrorCode) + "|" +
                        std::to_string(kind) + "|" + ds->FieldByName("ID")->AsString().str();
                // The action comes in preset to skip, which is what happens when a handler leaves
                // it alone.
                EXPECT_EQ(action, raSkip);
                action = c.action;
            });
        // With -1 no number of errors undoes the apply; the one refusal is returned as the count.
        EXPECT_EQ(r.cds->ApplyUpdates(-1), 1);
        EXPECT_EQ(seen, "Record changed by another user|row 0|7|0|1");
        EXPECT_EQ(r.cds->ChangeCount(), c.changes);
        r.cds->First();
        EXPECT_EQ(r.cds->FieldByName("NAME")->AsString(), c.name);
        EXPECT_EQ(Column(r.table.get(), "QTY"), "3,1,4,1,50,"); // the other row was applied
    }
}

TEST(TClientDataSet, TooManyErrorsApplyNothing)
{
    Remote r;
    r.cds->Open();
    r.cds->Edit();
    r.cds->FieldByName("NAME")->SetAsString("mine");
    r.cds->Post();
    r.cds->AppendRecord({9, "lime", 1});
    // One of the two changes will be refused. With a limit of 0 that is enough for the provider to
    // put its table back, the accepted insert included.
    r.provider->Refuse = 1;
    int calls = 0;
    r.cds->OnReconcileError = MakeEvent<void(TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&)>(
        [&](TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&) { ++calls; });
    EXPECT_EQ(r.cds->ApplyUpdates(0), 1);
    // The refusal is still reported to the handler although nothing was kept.
    EXPECT_EQ(calls, 1);
    // Both changes stay in the log, also the insert that was not itself refused, since the table
    // does not have it.
    EXPECT_EQ(r.cds->ChangeCount(), 2);
    EXPECT_EQ(r.table->RecordCount(), 5);
}

// A provider over the nested table that leaves the body rows out of its
// packets and answers a row request for one head's.
struct TDetailsOnDemand : TTableProvider {
    using TTableProvider::TTableProvider;
    // Sends each head with a mark that its body rows are missing. It pays no heed to count or
    // options and gives the whole table each time.
    Variant AS_GetRecords(const AnsiString&, int, int& recsOut, int, const WideString&, Variant&, Variant&) override
    {
        TDataPacket p = DecodePacket(Table->Data());
        for (TPacketRow& row : p.Rows) {
            row.DetailsLeftOut = true;
            // The lists are emptied but their number is kept, one for each nested field, as the
            // packet's columns call for.
            row.Nested.assign(row.Nested.size(), {});
        }
        recsOut = static_cast<int>(p.Rows.size());
        return EncodePacket(p);
    }
    // Answers with the one table row whose ID the asked row has, body rows included, and writes
    // the ID and the request type down in Calls.
    Variant AS_RowRequest(const AnsiString&, const Variant& row, int requestType, Variant&) override
    {
        TDataPacket asked = DecodePacket(row), p = DecodePacket(Table->Data());
        // An empty request makes at() throw here, where an index would read outside the vector.
        const int id = asked.Rows.at(0).Values.at(0).AsInteger();
        Calls += "Row(" + std::to_string(id) + "," + std::to_string(requestType) + ");";
        std::erase_if(p.Rows, [&](const TPacketRow& r) { return r.Values[0].AsInteger() != id; });
        return EncodePacket(p);
    }
};

// The stored table, the provider over it, and a client with the head open. The body is attached
// but left closed, so that a test decides when the first request for body rows is made.
struct OnDemand {
    Nested stored;
    std::shared_ptr<TDetailsOnDemand> provider = std::make_shared<TDetailsOnDemand>(stored.head.get());
    TOwned<TClientDataSet> head = MakeOwned<TClientDataSet>(nullptr);
    TOwned<TClientDataSet> body = MakeOwned<TClientDataSet>(nullptr);
    OnDemand()
    {
        head->SetProviderName("pvdMain");
        head->SetAppServer(provider);
        head->SetFetchOnDemand(false);
        head->Open();
        body->SetDataSetField(static_cast<TDataSetField*>(head->FieldByName("BODY")));
    }
};

TEST(TClientDataSet, NestedRowsTheProviderLeftOutComeWhenTheMasterReachesTheirRow)
{
    OnDemand l;
    l.body->Open();
    // Opening the body is what asks for head 1's rows; the constructor has opened the head without
    // any such request.
    EXPECT_EQ(l.provider->Calls, "Row(1,4);");
    EXPECT_EQ(Column(l.body.get(), "TEXT"), "h1l1,h1l2,");
    l.head->Next();
    EXPECT_EQ(Column(l.body.get(), "TEXT"), "h2l1,");
    // Head 1 is visited again, and its rows are there without a new request.
    l.head->Prior();
    EXPECT_EQ(Column(l.body.get(), "TEXT"), "h1l1,h1l2,");
    EXPECT_EQ(l.provider->Calls, "Row(1,4);Row(2,4);") << "each row's once";
    // Body rows that arrive late are data and not edits, so they must not appear in the log.
    EXPECT_EQ(l.head->ChangeCount(), 0);

    // Neither data set fetching on demand, the rows come when asked for.
    OnDemand quiet;
    quiet.body->SetFetchOnDemand(false);
    quiet.body->Open();
    EXPECT_EQ(quiet.body->RecordCount(), 0);
    quiet.head->FetchDetails();
    // The second call finds the rows present and asks for nothing.
    quiet.head->FetchDetails();
    EXPECT_EQ(quiet.provider->Calls, "Row(1,4);");
    // Opened again, the body shows the rows fetched meanwhile.
    quiet.body->Close();
    quiet.body->Open();
    EXPECT_EQ(Column(quiet.body.get(), "TEXT"), "h1l1,h1l2,");
}

TEST(TClientDataSet, SavedDataKeepsWhichRowsStillLeaveTheirNestedRowsOut)
{
    OnDemand l;
    l.body->Open();
    // Only head 1 has been reached so far, so the saved packet holds its two body rows, and head 2
    // is still marked as incomplete.
    TDataPacket saved = DecodePacket(l.head->Data());
    ASSERT_EQ(saved.Rows.size(), 2u);
    EXPECT_FALSE(saved.Rows[0].DetailsLeftOut);
    EXPECT_EQ(saved.Rows[0].Nested[0].size(), 2u);
    EXPECT_TRUE(saved.Rows[1].DetailsLeftOut);
    // Loaded again with the same provider, the second row's come as it is reached.
    auto again = MakeOwned<TClientDataSet>(nullptr);
    again->SetProviderName("pvdMain");
    again->SetAppServer(l.provider);
    again->SetData(l.head->Data());
    auto body = MakeOwned<TClientDataSet>(nullptr);
    body->SetDataSetField(static_cast<TDataSetField*>(again->FieldByName("BODY")));
    body->Open();
    again->Last();
    EXPECT_EQ(Column(body.get(), "TEXT"), "h2l1,");
    // The first request dates from before the saving. Head 1 came back with its rows, so the
    // reloaded data set asked for head 2 alone.
    EXPECT_EQ(l.provider->Calls, "Row(1,4);Row(2,4);");
}

// The delete has to fetch the body rows first: the delta lists them as deleted with their old
// values, which the client would not have otherwise.
TEST(TClientDataSet, DeletingARowWhoseNestedRowsWereLeftOutDeletesThemWithIt)
{
    OnDemand l;
    l.head->Delete();
    EXPECT_EQ(l.provider->Calls, "Row(1,4);");
    TDataPacket delta = DecodePacket(l.head->Delta());
    ASSERT_EQ(delta.Rows.size(), 1u);
    EXPECT_EQ(delta.Rows[0].Status, usDeleted);
    ASSERT_EQ(delta.Rows[0].Nested[0].size(), 2u);
    EXPECT_EQ(delta.Rows[0].Nested[0][1].Status, usDeleted);
    EXPECT_EQ(delta.Rows[0].Nested[0][1].OldValues[1].AsString(), "h1l2");
}

TEST(TClientDataSet, ApplyUpdatesOfANestedSetSendsTheMasterPacket)
{
    Nested n;
    auto provider = std::make_shared<TTableProvider>(n.head.get());
    std::string sent;
    // Stands in for the table's apply: it notes how many head rows the delta has and how many body
    // rows lie below the first, then accepts it. It expects a delta with at least one row and one
    // nested field.
    struct Spy : TTableProvider {
        using TTableProvider::TTableProvider;
        std::string* out = nullptr;
        Variant AS_ApplyUpdates(const AnsiString&, const Variant& delta, int, int& errorCount, Variant&) override
        {
            TDataPacket d = DecodePacket(delta);
            *out = std::to_string(d.Rows.size()) + ":" + std::to_string(d.Rows[0].Nested[0].size());
            errorCount = 0;
            return Null();
        }
    };
    auto spy = std::make_shared<Spy>(n.head.get());
    spy->out = &sent;
    n.head->SetProviderName("pvdMain");
    n.head->SetAppServer(spy);
    // The new body row is left unposted on purpose. ApplyUpdates on the body has to post it and
    // the head, and then send the head's delta: one head with one body row, "1:1".
    n.body->Append();
    n.body->FieldByName("LINE")->SetAsInteger(3);
    EXPECT_EQ(n.body->ApplyUpdates(0), 0);
    EXPECT_EQ(sent, "1:1");
    EXPECT_EQ(n.head->ChangeCount(), 0);
    // The head's edit, opened by the append below it, has been closed as part of the apply.
    EXPECT_EQ(n.head->State(), dsBrowse);
}

} // namespace

namespace {

// The IDs in the order a cursor walks them.
std::string Ids(TClientDataSet* ds) { return Column(ds, "ID"); }

// The same rows as a cursor of their own sees them after its view is made
// whole: what a view kept up row by row must equal. The cursor starts
// with settings of its own and is given the source's afterwards, so that
// it filters and sorts the rows itself rather than taking the source's
// view as a clone with the source's settings does.
std::string IdsOfAFreshView(TClientDataSet* ds)
{
    auto fresh = MakeOwned<TClientDataSet>(nullptr);
    fresh->CloneCursor(ds, true);
    // An index is known by name to the data set that defines it, so the definitions are copied
    // before one of them is chosen.
    for (int i = 0; i < ds->IndexDefs()->Count(); ++i) {
        TIndexDef* d = ds->IndexDefs()->Items(i);
        fresh->AddIndex(d->Name, d->Fields, d->Options, d->DescFields, d->CaseInsFields);
    }
    if (!ds->IndexName().IsEmpty())
        fresh->SetIndexName(ds->IndexName());
    else
        fresh->SetIndexFieldNames(ds->IndexFieldNames());
    // The filter text and its options are copied, an OnFilterRecord handler is not. The helper
    // therefore suits sources that filter by expression.
    fresh->SetFilter(ds->Filter());
    fresh->SetFilterOptions(ds->FilterOptions());
    fresh->SetFiltered(ds->Filtered());
    return Ids(fresh.get());
}

} // namespace

TEST(TClientDataSet, AViewKeptUpRowByRowEqualsOneMadeWhole)
{
    // The case's name also picks the index: the one called "two fields, descending" leaves index
    // empty and gets a named index below.
    struct Case {
        const char* name;
        const char* index;
        const char* filter;
    } cases[] = {
        {"default order", "", ""},
        {"index with ties", "QTY", ""},
        {"two fields, descending", "", ""},
        {"filtered and indexed", "NAME", "QTY < 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twenty rows repeat the five names and quantities four times, so each index on them has
        // ties whose order must come out the same both ways.
        auto cds = MakeItems(20);
        if (std::string(c.name) == "two fields, descending")
            cds->AddIndex("byQtyDesc", "QTY;NAME", {ixDescending}, "QTY");
        if (cds->IndexDefs()->Count() > 0)
            cds->SetIndexName("byQtyDesc");
        else
            cds->SetIndexFieldNames(c.index);
        if (*c.filter) {
            cds->SetFilter(c.filter);
            cds->SetFiltered(true);
        }
        cds->First();
        // Posts that move a row, hide it, show it again; an insert; a delete.
        const std::function<void()> steps[] = {
            [&] { cds->Locate("ID", 3, {}); cds->Edit(); cds->FieldByName("QTY")->SetAsFloat(0.5); cds->Post(); },
            [&] { cds->Locate("ID", 7, {}); cds->Edit(); cds->FieldByName("QTY")->SetAsFloat(9); cds->Post(); },
            [&] { cds->Last(); cds->Edit(); cds->FieldByName("NAME")->SetAsString("aaa"); cds->Post(); },
            [&] { cds->First(); cds->Insert(); cds->FieldByName("ID")->SetAsInteger(99); cds->FieldByName("QTY")->SetAsFloat(1); cds->Post(); },
            [&] { cds->Locate("ID", 12, {}); cds->Delete(); },
            [&] { cds->Locate("ID", 2, {}); cds->Edit(); cds->FieldByName("QTY")->SetAsFloat(1); cds->Post(); },
        };
        // The comparison is made after each step and not just at the end, since a row misplaced by
        // one step could be put right by a later one.
        for (const auto& step : steps) {
            step();
            // Read before the comparison, because Ids walks the cursor through the rows and has to
            // bring it back.
            const int id = cds->FieldByName("ID")->AsInteger();
            EXPECT_EQ(Ids(cds.get()), IdsOfAFreshView(cds.get()));
            // The cursor stays on the row it was on.
            EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), id);
        }
    }
}

// A filter or index is left, rows change, and then the same settings return. Whatever was kept of
// the earlier view must not bring back the rows as they were.
TEST(TClientDataSet, SettingsPutBackShowWhatAViewMadeWholeShows)
{
    auto cds = MakeItems(20); // QTY 3 1 4 1 5 ..., NAME pear Apple fig apple kiwi ...
    auto clone = MakeOwned<TClientDataSet>(nullptr);
    clone->CloneCursor(cds.get(), true);
    cds->SetIndexFieldNames("NAME");
    // An empty text also switches filtering off, so filter("") shows the rows unfiltered.
    auto filter = [&](const char* text) {
        cds->SetFilter(text);
        cds->SetFiltered(*text != 0);
    };
    auto post = [&](TClientDataSet* ds, int id, double qty) {
        ASSERT_TRUE(ds->Locate("ID", id, {}));
        ds->Edit();
        ds->FieldByName("QTY")->SetAsFloat(qty);
        ds->Post();
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"filtered", [&] { filter("QTY < 4"); }},
        {"a row leaves the filter while it is off",
         [&] { filter(""); post(cds.get(), 3, 9); post(cds.get(), 8, 9); filter("QTY < 4"); }},
        {"a row comes in while it is off", [&] { filter(""); post(cds.get(), 5, 2); filter("QTY < 4"); }},
        {"another filter and back", [&] { filter("QTY > 2"); post(cds.get(), 1, 0); filter("QTY < 4"); }},
        {"another index and back",
         [&] { cds->SetIndexFieldNames("QTY"); post(cds.get(), 2, 8); cds->SetIndexFieldNames("NAME"); }},
        {"a delete and an insert while off", [&] {
             // Row 4 with quantity 1 was in the filtered view and is deleted, and row 50 with the
             // same quantity was never in it. The view has to lose one and gain the other.
             filter("");
             cds->Locate("ID", 4, {});
             cds->Delete();
             cds->AppendRecord({50, "aaa", 1});
             filter("QTY < 4");
         }},
        {"two rows changed by another cursor", [&] {
             // Both posts go through the clone, so the source learns of two changes it did not
             // make only when its filter is set again.
             filter("");
             post(clone.get(), 6, 0);
             post(clone.get(), 7, 0);
             filter("QTY < 4");
         }},
        {"the change log undone", [&] { filter(""); cds->CancelUpdates(); filter("QTY < 4"); }},
        {"the filter off at last", [&] { filter(""); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(Ids(cds.get()), IdsOfAFreshView(cds.get()));
    }
    // A filter handler is asked again when it is put back: it may answer
    // otherwise now.
    int highest = 10;
    cds->OnFilterRecord = MakeEvent<void(TDataSet*, bool&)>(
        [&](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->AsInteger() <= highest; });
    cds->SetIndexFieldNames("ID");
    cds->SetFiltered(true);
    EXPECT_EQ(cds->RecordCount(), 10);
    cds->SetFiltered(false);
    highest = 3;
    // Neither rows nor settings differ from the first time; asking the handler again is the one
    // way to get to three rows.
    cds->SetFiltered(true);
    EXPECT_EQ(Ids(cds.get()), "1,2,3,");
}

// Column scans are checked for the rows they cover, their order, and that the cursor stays on row
// 4.
TEST(TClientDataSet, AColumnScanReadsTheShownOrEveryRowWithoutMoving)
{
    auto cds = MakeItems(5); // QTY 3 1 4 1 5; NAME pear Apple fig apple kiwi
    cds->SetFilter("QTY < 4");
    cds->SetFiltered(true);
    cds->SetIndexFieldNames("NAME");
    cds->Locate("ID", 4, {});
    // Adds the column up by position in the scan; the data set's cursor takes no part.
    auto sum = [](const TColumnScan& s) {
        double t = 0;
        for (int i = 0; i < s.Count(); ++i)
            t += s.AsFloat(i);
        return t;
    };
    const TColumnScan shown = cds->ScanColumn(cds->FieldByName("QTY"));
    const TColumnScan names = cds->ScanColumn(cds->FieldByName("NAME"));
    ASSERT_TRUE(shown.Valid());
    EXPECT_EQ(shown.Count(), 3);
    // The shown quantities are 3, 1 and 1, which make 5. With the second argument true the filter
    // is passed over, and 3 + 1 + 4 + 1 + 5 make 14.
    EXPECT_EQ(sum(shown), 5);
    // In the data set's order: Apple, apple, pear (the index is case-sensitive).
    EXPECT_EQ(names.AsBytes(0), "Apple");
    EXPECT_EQ(names.AsBytes(2), "pear");
    EXPECT_EQ(sum(cds->ScanColumn(cds->FieldByName("QTY"), true)), 14);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 4); // not moved

    // A pending edit is not seen; once posted it is.
    cds->Edit();
    cds->FieldByName("QTY")->SetAsFloat(2);
    // The edited 2 is still in the edit and not in the row, so the sum remains 14; the post turns
    // row 4's 1 into 2 and gives 15.
    EXPECT_EQ(sum(cds->ScanColumn(cds->FieldByName("QTY"), true)), 14);
    cds->Post();
    EXPECT_EQ(sum(cds->ScanColumn(cds->FieldByName("QTY"), true)), 15);
    cds->Edit();
    cds->FieldByName("NAME")->Clear();
    cds->Post();
    const TColumnScan blanks = cds->ScanColumn(cds->FieldByName("NAME"), true);
    int blank = 0;
    for (int i = 0; i < blanks.Count(); ++i)
        blank += blanks.IsNull(i) ? 1 : 0;
    EXPECT_EQ(blank, 1);

    // Nothing to read through another data set's field.
    auto other = MakeItems(1);
    // A foreign field gives a scan that says it is not valid, so callers should ask Valid before
    // they read from it.
    EXPECT_FALSE(cds->ScanColumn(other->FieldByName("ID")).Valid());
}

// Positions count from 0: the third head is reported as 2. A merge empties the list.
TEST(TClientDataSet, ChangedRowPositionsNameRowsChangedThemselvesOrBelow)
{
    Nested n; // heads 1 (two body rows) and 2 (one)
    n.head->AppendRecord({3});
    EXPECT_EQ(n.head->ChangedRowPositions(), std::vector<int>({2}));
    n.head->MergeChangeLog();
    n.head->First();
    n.body->Last();
    n.body->Edit();
    n.body->FieldByName("TEXT")->SetAsString("changed");
    n.body->Post();
    n.head->Post();
    // The head's own values did not change, its body row did.
    EXPECT_EQ(n.head->ChangedRowPositions(), std::vector<int>({0}));
    // Asked of the body, the same change is reported by the body row's own place, the second of
    // head 1.
    EXPECT_EQ(n.body->ChangedRowPositions(), std::vector<int>({1}));
    n.head->MergeChangeLog();
    EXPECT_TRUE(n.head->ChangedRowPositions().empty());
}

namespace {

// A head with body rows, each with defect rows below it: ID; BODY with LINE
// and TEXT; DEFECTS of a body row with CODE.
struct ThreeLevels {
    // Declared from the top level down, so that the defects and then the body are destroyed before
    // what they hang on.
    TOwned<TClientDataSet> head = MakeOwned<TClientDataSet>(nullptr);
    TOwned<TClientDataSet> body = MakeOwned<TClientDataSet>(nullptr);
    TOwned<TClientDataSet> defects = MakeOwned<TClientDataSet>(nullptr);
    ThreeLevels()
    {
        head->FieldDefs()->Add("ID", ftInteger);
        TFieldDef* b = AddNestedDef(head->FieldDefs(), "BODY");
        b->ChildDefs()->Add("LINE", ftInteger);
        b->ChildDefs()->Add("TEXT", ftString, 10);
        AddNestedDef(b->ChildDefs(), "DEFECTS")->ChildDefs()->Add("CODE", ftString, 10);
        head->CreateDataSet();
        body->SetDataSetField(static_cast<TDataSetField*>(head->FieldByName("BODY")));
        body->Open();
        // The body has to be open by now, since its DEFECTS field is looked up here.
        defects->SetDataSetField(static_cast<TDataSetField*>(body->FieldByName("DEFECTS")));
        defects->Open();
        head->AppendRecord({1});
        for (int line = 1; line <= 3; ++line) {
            // AppendRecord posts the line, and adding a defect below puts it into edit again,
            // which is why the line is posted a second time after it.
            body->AppendRecord({line, "l" + IntToStr(line)});
            defects->AppendRecord({"d" + IntToStr(line)});
            body->Post();
        }
        head->Post();
        head->MergeChangeLog();
        head->First();
    }
    // Every body row with its defects: "l1[d1]".
    std::string Document()
    {
        // Walks both levels and leaves the cursors at the end, so a test has to place them again.
        // Each code is followed by a space: "l1[d1 ]".
        std::string out;
        for (body->First(); !body->Eof(); body->Next()) {
            out += body->FieldByName("TEXT")->AsString().str() + "[";
            for (defects->First(); !defects->Eof(); defects->Next())
                out += defects->FieldByName("CODE")->AsString().str() + " ";
            out += "]";
        }
        return out;
    }
};

} // namespace

TEST(TClientDataSet, CancellingTheMasterUndoesEveryChangeBelowItAndNothingBefore)
{
    ThreeLevels t;
    const std::string stored = t.Document();
    ASSERT_EQ(stored, "l1[d1 ]l2[d2 ]l3[d3 ]");
    // A change saved with the head before the edit stays.
    t.body->First();
    // This change is posted with the head before the edit that will be cancelled. It marks the
    // border up to which the cancel may go back.
    t.body->Edit();
    t.body->FieldByName("TEXT")->SetAsString("kept");
    t.body->Post();
    t.head->Post();
    const std::string before = t.Document();

    // One edit of the head now gathers changes of many kinds at both lower levels. The cancel has
    // to undo them together, in whatever order they were made.
    t.head->Edit();
    t.body->First();
    t.body->Edit();
    t.body->FieldByName("TEXT")->SetAsString("once");
    t.body->Post();
    t.body->Edit(); // the same row twice in one edit of the head
    t.body->FieldByName("TEXT")->SetAsString("twice");
    t.body->Post();
    t.body->Next();
    t.defects->Edit(); // a defect changed, one added
    t.defects->FieldByName("CODE")->SetAsString("x2");
    t.defects->Post();
    t.defects->AppendRecord({"new"});
    t.body->Post();
    t.body->Last();
    t.body->Delete();
    t.body->AppendRecord({9, "added"});
    // A body row's own cancel takes back its change alone.
    t.body->First();
    t.body->Edit();
    t.body->FieldByName("TEXT")->SetAsString("dropped");
    t.body->Cancel();
    // Read before the cancel, to be sure the changes were really made: "dropped" is gone, and the
    // others are there.
    EXPECT_EQ(t.Document(), "twice[d1 ]l2[x2 new ]added[]");
    t.head->Cancel();
    EXPECT_EQ(t.Document(), before);

    // The same edit posted keeps it all, and an edit after it starts again.
    t.head->Edit();
    // The last line's defect is changed from "d3" to "y3", and each level is posted from the
    // bottom up.
    t.body->Last();
    t.body->Edit();
    t.defects->Edit();
    t.defects->FieldByName("CODE")->SetAsString("y3");
    t.defects->Post();
    t.body->Post();
    t.head->Post();
    const std::string posted = t.Document();
    EXPECT_EQ(posted, "kept[d1 ]l2[d2 ]l3[y3 ]");
    t.head->Edit();
    t.body->First();
    t.body->Delete();
    t.head->Cancel();
    EXPECT_EQ(t.Document(), posted);
    // The change log is whole again: the head's apply would send the same.
    EXPECT_EQ(t.head->ChangeCount(), 2); // the first body row and the last one's defect

    // A change that reaches every body row at once (its log merged) is
    // taken back whole.
    t.head->Edit();
    t.body->First();
    t.body->Edit();
    t.body->FieldByName("TEXT")->SetAsString("merged");
    t.body->Post();
    // A merge in the middle of the head's edit rewrites the state of the body's rows. The cancel
    // must restore the values and also the two log entries that existed before the edit.
    t.body->MergeChangeLog();
    t.head->Cancel();
    EXPECT_EQ(t.Document(), posted);
    EXPECT_EQ(t.head->ChangeCount(), 2);
}

// ---------------------------------------------------------------------------
// The change log of a document three levels deep (head, body, defects), as
// a packet brings it: every change made at any level, after any earlier
// merge or cancel, is in the delta, and a merge takes every one of them in.

namespace {

// Two more heads with four lines each (defects below the even ones), the
// whole as the provider's packet brings it.
struct Document : ThreeLevels {
    Document()
    {
        for (int id = 2; id <= 3; ++id) {
            head->Append();
            head->FieldByName("ID")->SetAsInteger(id);
            for (int line = 1; line <= 4; ++line) {
                body->AppendRecord({line, "h" + IntToStr(id) + "l" + IntToStr(line)});
                if (line % 2 == 0)
                    defects->AppendRecord({"D" + IntToStr(line)});
            }
            head->Post();
        }
        head->MergeChangeLog();
        const Variant data = head->Data();
        // The data set is loaded from its own packet, so the tests work on rows as they arrive and
        // not as they were built.
        head->SetData(data);
        Bind();
        head->First();
    }
    // Attaches the lower levels to the fields the head has now. The body must be open before the
    // defects can find their field in it, so the order counts.
    void Bind()
    {
        body->Close();
        defects->Close();
        body->SetDataSetField(static_cast<TDataSetField*>(head->FieldByName("BODY")));
        body->Open();
        defects->SetDataSetField(static_cast<TDataSetField*>(body->FieldByName("DEFECTS")));
        defects->Open();
    }
    // Goes to a line of a head, after which the defects cursor shows the rows of that line. The
    // head has to be placed first, as line numbers repeat from head to head.
    void To(int id, int line)
    {
        ASSERT_TRUE(head->Locate("ID", id, {}));
        ASSERT_TRUE(body->Locate("LINE", line, {}));
    }
    // The current defect's code changed, and the head posted with it.
    void Recode(const char* code)
    {
        // Posting the head also takes in the body row, which the defect's edit has put into edit
        // between the two.
        defects->Edit();
        defects->FieldByName("CODE")->SetAsString(code);
        defects->Post();
        head->Post();
    }
};

// Rows with a change of their own in a delta, at every level.
int Changed(const std::vector<TPacketRow>& rows)
{
    // Counts the rows that are not unmodified and goes down into each nested list, also below a
    // row that is itself unmodified and merely carries others.
    int n = 0;
    for (const TPacketRow& r : rows) {
        n += r.Status != usUnmodified;
        for (const auto& nested : r.Nested)
            n += Changed(nested);
    }
    return n;
}

int DeltaChanges(TClientDataSet* cds)
{
    // An empty log gives Null, which cannot be decoded and counts as 0.
    const Variant delta = cds->Delta();
    return delta.IsNull() ? 0 : Changed(DecodePacket(delta).Rows);
}

// A change to a whole document, with two counts that can differ: the log's own, and that of the
// rows marked in the delta.
struct Step {
    const char* what;
    std::function<void(Document&)> change;
    int changes; // rows changed, every level counted
    int delta;   // rows the delta tells changed (a deleted row's rows below with it)
};

TEST(ChangeLog, EveryChangeAtEveryLevelIsInTheDeltaAndTheMerge)
{
    const Step steps[] = {
        {"a defect of the last head's second line",
         [](Document& d) {
             d.To(3, 2);
             d.Recode("X");
         },
         1, 1},
        {"a body line deleted",
         [](Document& d) {
             d.To(2, 3);
             d.body->Delete();
             d.head->Post();
         },
         1, 1},
        {"a new line with a defect below it",
         [](Document& d) {
             // The defect is added while its line is still being inserted. Both are new rows, so
             // the log and the delta each count 2.
             d.To(1, 1);
             d.body->Append();
             d.body->FieldByName("LINE")->SetAsInteger(9);
             d.defects->AppendRecord({"N"});
             d.body->Post();
             d.head->Post();
         },
         2, 2},
        {"a defect changed, its head's edit cancelled, another defect changed",
         [](Document& d) {
             // The cancelled delete must leave nothing behind, and it must not keep the later
             // change in another head from being recorded.
             d.To(2, 2);
             d.defects->Delete();
             d.head->Cancel();
             d.To(1, 3);
             d.Recode("Y");
         },
         1, 1},
        {"a head deleted",
         [](Document& d) {
             // The log counts the head as one change. The delta marks the rows below it too: 1
             // head, 4 lines and 2 defects make 7.
             d.head->Locate("ID", 2, {});
             d.head->Delete();
         },
         1, 7},
    };
    // Each step runs on new rows and again after a merge, since a row whose change was taken in
    // once must be able to enter the log a second time.
    for (bool mergedBefore : {false, true}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.what) + (mergedBefore ? ", after a merge" : ""));
            Document d;
            if (mergedBefore) {
                // A change taken in already, its rows then changed again.
                d.To(1, 2);
                d.Recode("M");
                d.head->MergeChangeLog();
                d.head->First();
            }
            step.change(d);
            // Both counts are taken before the merge, which must then leave neither an entry nor a
            // delta at any level.
            EXPECT_EQ(d.head->ChangeCount(), step.changes);
            EXPECT_EQ(DeltaChanges(d.head.get()), step.delta);
            d.head->MergeChangeLog();
            EXPECT_EQ(d.head->ChangeCount(), 0);
            EXPECT_TRUE(d.head->Delta().IsNull());
        }
    }
}

} // namespace
