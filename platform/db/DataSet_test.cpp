/*
 * Checks the data set's state machine, positions, errors, bookmarks and calculated fields by
 * driving a TClientDataSet. The Traced fixture holds three rows and appends the name of each
 * hooked event to a string, so a test can compare the exact order of events. Table tests run an
 * action on a new data set per case and compare state, record number, BOF and EOF, so no case
 * depends on the one before. Error tests check the kind of exception and, in places, its full
 * message.
 */
#include "platform/db/DBClient.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A client data set with an integer key and a text, three rows, and every
// event writing its name into a trace.
class Traced {
public:
    Traced()
    {
        cds = New<TClientDataSet>(nullptr);
        cds->SetName("cds");
        cds->FieldDefs()->Add("ID", ftInteger);
        cds->FieldDefs()->Add("NAME", ftString, 10);
        cds->CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            cds->AppendRecord({i, "N" + IntToStr(i)});
        // Makes the three rows the settled content, so they no longer count as changes that could
        // be undone.
        cds->MergeChangeLog();
        cds->First();
        // Comes last, so the events from filling the rows and from First stay out of the trace.
        Hook();
    }
    ~Traced() { cds->Free(); }

    void Hook()
    {
        // The handlers keep a pointer to this fixture, so a Traced must not be copied or moved
        // once hooked. The names are string literals and outlive the handlers.
        auto on = [this](const char* name) {
            return MakeEvent<void(TDataSet*)>([this, name](TDataSet*) { trace += std::string(name) + ";"; });
        };
        cds->BeforeInsert = on("BeforeInsert");
        cds->AfterInsert = on("AfterInsert");
        cds->BeforeEdit = on("BeforeEdit");
        cds->AfterEdit = on("AfterEdit");
        cds->BeforePost = on("BeforePost");
        cds->AfterPost = on("AfterPost");
        cds->BeforeCancel = on("BeforeCancel");
        cds->AfterCancel = on("AfterCancel");
        cds->BeforeDelete = on("BeforeDelete");
        cds->AfterDelete = on("AfterDelete");
        cds->BeforeScroll = on("BeforeScroll");
        cds->AfterScroll = on("AfterScroll");
        cds->OnNewRecord = on("NewRecord");
    }

    TClientDataSet* cds;
    std::string trace;
};

TEST(TDataSet, EventOrderOfTheStateMachine)
{
    struct Case {
        const char* name;
        std::function<void(TClientDataSet*)> act;
        const char* trace;
        TDataSetState state;
    };
    // Each case starts in browse state on row 1 with BOF set and an empty trace.
    const Case cases[] = {
        {"append", [](TClientDataSet* d) { d->Append(); }, "BeforeInsert;BeforeScroll;NewRecord;AfterInsert;AfterScroll;",
         dsInsert},
        {"append and post",
         [](TClientDataSet* d) {
             d->Append();
             d->FieldByName("ID")->SetAsInteger(9);
             d->Post();
         },
         "BeforeInsert;BeforeScroll;NewRecord;AfterInsert;AfterScroll;BeforePost;AfterPost;", dsBrowse},
        {"edit and post",
         [](TClientDataSet* d) {
             // An edit does not move the cursor, so no scroll event is expected, unlike for an
             // append.
             d->Edit();
             d->FieldByName("NAME")->SetAsString("X");
             d->Post();
         },
         "BeforeEdit;AfterEdit;BeforePost;AfterPost;", dsBrowse},
        {"a changed row is posted by moving off it",
         [](TClientDataSet* d) {
             // Next settles the edit before it runs its own BeforeScroll, so both post events come
             // ahead of the scroll events.
             d->Edit();
             d->FieldByName("NAME")->SetAsString("X");
             d->Next();
         },
         "BeforeEdit;AfterEdit;BeforePost;AfterPost;BeforeScroll;AfterScroll;", dsBrowse},
        {"an untouched row is cancelled by moving off it",
         [](TClientDataSet* d) {
             // Nothing was written, so the row is unmodified and Next cancels it instead of
             // posting.
             d->Edit();
             d->Next();
         },
         "BeforeEdit;AfterEdit;BeforeCancel;AfterCancel;BeforeScroll;AfterScroll;", dsBrowse},
        {"insert and cancel",
         [](TClientDataSet* d) {
             d->Insert();
             d->Cancel();
         },
         "BeforeInsert;BeforeScroll;NewRecord;AfterInsert;AfterScroll;BeforeCancel;AfterCancel;", dsBrowse},
        {"delete", [](TClientDataSet* d) { d->Delete(); }, "BeforeDelete;BeforeScroll;AfterDelete;AfterScroll;", dsBrowse},
        {"delete of an unposted insert cancels it",
         [](TClientDataSet* d) {
             // Delete turns into Cancel for a row that is not stored, so no delete event appears
             // in the trace.
             d->Insert();
             d->Delete();
         },
         "BeforeInsert;BeforeScroll;NewRecord;AfterInsert;AfterScroll;BeforeCancel;AfterCancel;", dsBrowse},
        {"next at EOF runs BeforeScroll only", [](TClientDataSet* d) { d->Last(); d->Next(); },
         "BeforeScroll;AfterScroll;BeforeScroll;", dsBrowse},
        {"prior at BOF runs BeforeScroll only", [](TClientDataSet* d) { d->Prior(); }, "BeforeScroll;", dsBrowse},
        {"next from the last row still scrolls", [](TClientDataSet* d) { d->SetRecNo(3); d->Next(); },
         "BeforeScroll;AfterScroll;BeforeScroll;AfterScroll;", dsBrowse},
        {"edit twice runs once",
         [](TClientDataSet* d) {
             // The second Edit finds the state already dsEdit and returns before any event.
             d->Edit();
             d->Edit();
         },
         "BeforeEdit;AfterEdit;", dsEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Traced t;
        c.act(t.cds);
        // The whole string is compared, so an extra, missing or misplaced event fails the case.
        EXPECT_EQ(t.trace, c.trace);
        EXPECT_EQ(t.cds->State(), c.state);
    }
}

TEST(TDataSet, OpenRunsAfterScrollOnlyWhenThereAreRows)
{
    for (int rows : {0, 2}) {
        SCOPED_TRACE(rows);
        auto cds = MakeOwned<TClientDataSet>(nullptr);
        cds->FieldDefs()->Add("ID", ftInteger);
        cds->CreateDataSet();
        for (int i = 0; i < rows; ++i)
            cds->AppendRecord({i});
        // The content is taken while the set is open, and SetData below opens the closed set again
        // with it.
        Variant data = cds->Data();
        cds->Close();
        std::string trace;
        // Hooked only now, so the trace holds the reopening and not the work of filling the set.
        cds->BeforeOpen = MakeEvent<void(TDataSet*)>([&](TDataSet*) { trace += "BeforeOpen;"; });
        cds->AfterOpen = MakeEvent<void(TDataSet*)>([&](TDataSet*) { trace += "AfterOpen;"; });
        cds->AfterScroll = MakeEvent<void(TDataSet*)>([&](TDataSet*) { trace += "AfterScroll;"; });
        cds->SetData(data);
        // With 0 rows there is no current row to announce, so AfterScroll is absent.
        EXPECT_EQ(trace, rows ? "BeforeOpen;AfterOpen;AfterScroll;" : "BeforeOpen;AfterOpen;");
        EXPECT_EQ(cds->IsEmpty(), rows == 0);
    }
}

TEST(TDataSet, NavigationFlagsAndRecNo)
{
    Traced t;
    TClientDataSet* d = t.cds;
    EXPECT_TRUE(d->Bof());
    EXPECT_FALSE(d->Eof());
    EXPECT_EQ(d->RecNo(), 1);
    // Only two steps are possible from row 1 of 3. The result 2 falls short of 5, which sets EOF.
    EXPECT_EQ(d->MoveBy(5), 2);
    EXPECT_TRUE(d->Eof());
    EXPECT_EQ(d->RecNo(), 3);
    d->Prior();
    EXPECT_FALSE(d->Eof());
    EXPECT_EQ(d->FieldByName("ID")->AsInteger(), 2);
    // One step back is possible from row 2, and -1 is above -5, so BOF is set.
    EXPECT_EQ(d->MoveBy(-5), -1);
    EXPECT_TRUE(d->Bof());
    d->SetRecNo(3);
    EXPECT_EQ(d->FieldByName("NAME")->AsString(), "N3");
    d->Insert();
    // A row not yet posted has no number, but it keeps the set from counting as empty. Cancel
    // returns to row 3.
    EXPECT_EQ(d->RecNo(), -1);
    EXPECT_FALSE(d->IsEmpty());
    d->Cancel();
    EXPECT_EQ(d->RecNo(), 3);
    EXPECT_EQ(d->RecordCount(), 3);
}

TEST(TDataSet, InsertGoesBeforeTheCurrentRowAndAppendAtTheEnd)
{
    Traced t;
    TClientDataSet* d = t.cds;
    // With row 2 current the insert turns 1,2,3 into 1,10,2,3, and the new row is again number 2.
    // The append then puts 11 at the end, wherever the cursor stands.
    d->SetRecNo(2);
    d->Insert();
    d->FieldByName("ID")->SetAsInteger(10);
    d->Post();
    EXPECT_EQ(d->RecNo(), 2);
    d->Append();
    d->FieldByName("ID")->SetAsInteger(11);
    d->Post();
    std::string ids;
    // First posts or cancels anything pending, and Next sets EOF only when it cannot move, so the
    // last row is visited too.
    for (d->First(); !d->Eof(); d->Next())
        ids += d->FieldByName("ID")->AsString() + ",";
    EXPECT_EQ(ids, "1,10,2,3,11,");
}

TEST(TDataSet, NewRecordDefaultsDoNotCountAsAChange)
{
    Traced t;
    t.cds->OnNewRecord = MakeEvent<void(TDataSet*)>([](TDataSet* ds) { ds->FieldByName("NAME")->SetAsString("def"); });
    t.cds->Append();
    // The handler's write did set the flag, but the insert clears it again once OnNewRecord is
    // done.
    EXPECT_FALSE(t.cds->Modified());
    EXPECT_EQ(t.cds->FieldByName("NAME")->AsString(), "def");
    t.cds->Next(); // nothing typed: the row is dropped
    EXPECT_EQ(t.cds->RecordCount(), 3);
    t.cds->Append();
    // This write comes after the defaults and counts as a change, so First posts the row and the
    // count becomes 4.
    t.cds->FieldByName("ID")->SetAsInteger(4);
    EXPECT_TRUE(t.cds->Modified());
    t.cds->First();
    EXPECT_EQ(t.cds->RecordCount(), 4);
}

TEST(TDataSet, AnAbortInBeforePostKeepsTheEdit)
{
    Traced t;
    // BeforePost runs before anything is stored and outside the error handling of the post, so the
    // abort reaches the caller with the edit still open.
    t.cds->BeforePost = MakeEvent<void(TDataSet*)>([](TDataSet*) { Abort(); });
    t.cds->Edit();
    t.cds->FieldByName("NAME")->SetAsString("X");
    EXPECT_THROW(t.cds->Post(), EAbort);
    EXPECT_EQ(t.cds->State(), dsEdit);
    EXPECT_EQ(t.cds->FieldByName("NAME")->AsString(), "X");
    t.cds->Cancel();
    // Cancel still finds the old value, which shows that the failed post stored nothing.
    EXPECT_EQ(t.cds->FieldByName("NAME")->AsString(), "N1");
}

TEST(TDataSet, RequiredFieldsAreCheckedUnlessConstraintsAreOff)
{
    Traced t;
    t.cds->FieldByName("NAME")->SetRequired(true);
    // NAME is left null on purpose in this new row.
    t.cds->Append();
    t.cds->FieldByName("ID")->SetAsInteger(5);
    try {
        t.cds->Post();
        // Reached only if Post did not raise.
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "cds: Field 'NAME' must have a value");
    }
    // The refused row is still being inserted, so the same row can be posted again below.
    EXPECT_EQ(t.cds->State(), dsInsert);
    // With constraints off the required check returns at once, and the row is stored with NAME
    // still null.
    t.cds->DisableConstraints();
    t.cds->Post();
    t.cds->EnableConstraints();
    EXPECT_EQ(t.cds->RecordCount(), 4);
}

TEST(TDataSet, PostErrorHandlerCanAbortOrRetry)
{
    Traced t;
    t.cds->FieldByName("NAME")->SetRequired(true);
    int calls = 0;
    t.cds->OnPostError = MakeEvent<void(TDataSet*, EDatabaseError&, TDataAction&)>(
        [&](TDataSet* ds, EDatabaseError&, TDataAction& action) {
            ++calls;
            // The state is still dsInsert while the handler runs, so it may write the field. The
            // retry then passes the required check, which is why one call is expected.
            ds->FieldByName("NAME")->SetAsString("fixed");
            action = daRetry;
        });
    t.cds->Append();
    t.cds->Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.cds->FieldByName("NAME")->AsString(), "fixed");
    t.cds->OnPostError = MakeEvent<void(TDataSet*, EDatabaseError&, TDataAction&)>(
        [](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; });
    // NAME is null again in this row, so the post fails as before, but daAbort turns the database
    // error into EAbort.
    t.cds->Append();
    EXPECT_THROW(t.cds->Post(), EAbort);
}

TEST(TDataSet, WritingOutsideEditAndReadOnlyFieldsRaise)
{
    Traced t;
    // Refused because the set is in browse state; the next attempt is in dsEdit and is refused
    // because of the field.
    EXPECT_THROW(t.cds->FieldByName("NAME")->SetAsString("X"), EDatabaseError);
    t.cds->FieldByName("NAME")->SetReadOnly(true);
    t.cds->Edit();
    EXPECT_THROW(t.cds->FieldByName("NAME")->SetAsString("X"), EDatabaseError);
    t.cds->SetReadOnly(true);
    // Needed because Edit returns early while an edit is open: without the cancel the last line
    // would raise nothing.
    t.cds->Cancel();
    EXPECT_THROW(t.cds->Edit(), EDatabaseError);
}

TEST(TDataSet, FieldByNameRaisesAndFindFieldDoesNot)
{
    Traced t;
    EXPECT_EQ(t.cds->FindField("nope"), nullptr);
    // Names are matched without regard to case.
    EXPECT_EQ(t.cds->FindField("name"), t.cds->FieldByName("NAME"));
    try {
        t.cds->FieldByName("nope");
        FAIL();
    } catch (const EDatabaseError& e) {
        // The message starts with the name of the data set, which is why the fixture sets one.
        EXPECT_EQ(e.Message(), "cds: Field 'nope' not found");
    }
}

TEST(TDataSet, EventsAreReadAndReplacedByName)
{
    Traced t;
    for (const char* name : {"AfterEdit", "AfterInsert", "AfterOpen", "AfterPost", "BeforeEdit", "BeforeInsert",
                             "BeforeOpen", "BeforePost", "BeforeScroll", "AfterScroll", "OnNewRecord", "OnCalcFields",
                             "OnPostError", "OnEditError", "OnDeleteError", "OnFilterRecord", "BeforeDelete"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(IsPublishedProp(t.cds, name));
    }
    TMethod saved = GetMethodProp(t.cds, "AfterScroll");
    EXPECT_TRUE(saved.Assigned());
    // An empty method detaches the handler, so the next move adds only BeforeScroll to the trace.
    SetMethodProp(t.cds, "AfterScroll", TMethod{});
    t.cds->Next();
    EXPECT_EQ(t.trace, "BeforeScroll;");
    SetMethodProp(t.cds, "AfterScroll", saved);
    t.cds->Next();
    // The trace keeps growing: one BeforeScroll from the first move, then both events from the
    // second, with the saved handler back in place.
    EXPECT_EQ(t.trace, "BeforeScroll;BeforeScroll;AfterScroll;");
}

TEST(TDataSet, BookmarksNameRowsNotPlaces)
{
    Traced t;
    t.cds->SetRecNo(2);
    TBookmark b = t.cds->GetBookmark();
    // Two changes of order follow, the second one descending by ID, so the marked row no longer
    // needs to stand where it stood.
    t.cds->SetIndexFieldNames("NAME");
    t.cds->AddIndex("byIdDesc", "ID", {ixDescending});
    t.cds->SetIndexName("byIdDesc");
    t.cds->First();
    ASSERT_TRUE(t.cds->BookmarkValid(b));
    t.cds->GotoBookmark(b);
    EXPECT_EQ(t.cds->FieldByName("ID")->AsInteger(), 2);
    t.cds->Delete();
    // The bookmark stands for the deleted row and does not pass to the row that took its place.
    // Going to it raises, where the base class would do nothing.
    EXPECT_FALSE(t.cds->BookmarkValid(b));
    EXPECT_THROW(t.cds->GotoBookmark(b), EDatabaseError);
}

// An append goes to the end: cancelled or posted, the cursor is on the
// last row at EOF. Post and Cancel otherwise keep BOF and EOF as they were.
TEST(TDataSet, PositionsAfterPostAndCancel)
{
    struct Case {
        const char* name;
        std::function<void(TClientDataSet*)> act;
        int recNo;
        bool bof, eof;
    };
    // The last three values of a case are the expected record number, BOF and EOF.
    const Case cases[] = {
        {"append and cancel", [](TClientDataSet* d) { d->Append(); d->Cancel(); }, 3, false, true},
        {"append and post", [](TClientDataSet* d) { d->AppendRecord({4, "N4"}); }, 4, false, true},
        {"insert and cancel",
         [](TClientDataSet* d) {
             // Row 2 of 3 is at neither end, and inserting and cancelling there must leave it so.
             d->SetRecNo(2);
             d->Insert();
             d->Cancel();
         },
         2, false, false},
        {"edit and cancel at the first row", [](TClientDataSet* d) { d->Edit(); d->Cancel(); }, 1, true, false},
        {"edit and post at the first row",
         [](TClientDataSet* d) {
             // BOF was set by First in the fixture and must survive the post, since the cursor has
             // not moved.
             d->Edit();
             d->FieldByName("NAME")->SetAsString("X");
             d->Post();
         },
         1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Traced t;
        c.act(t.cds);
        EXPECT_EQ(t.cds->RecNo(), c.recNo);
        EXPECT_EQ(t.cds->Bof(), c.bof);
        EXPECT_EQ(t.cds->Eof(), c.eof);
    }
}

TEST(TDataSet, BofAndEofFollowTheRowsThatRemain)
{
    struct Case {
        const char* name;
        std::function<void(TClientDataSet*)> undo;
    };
    // Three ways to lose the only row, which must all end with both flags set.
    const Case cases[] = {
        {"cancel updates", [](TClientDataSet* d) { d->CancelUpdates(); }},
        {"revert record", [](TClientDataSet* d) { d->RevertRecord(); }},
        {"delete", [](TClientDataSet* d) { d->Delete(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cds = MakeOwned<TClientDataSet>(nullptr);
        cds->FieldDefs()->Add("ID", ftInteger);
        cds->CreateDataSet();
        // The insert is not merged, so CancelUpdates and RevertRecord can take it back.
        cds->InsertRecord({1});
        ASSERT_FALSE(cds->IsEmpty());
        c.undo(cds.get());
        EXPECT_TRUE(cds->IsEmpty());
        EXPECT_TRUE(cds->Bof());
        EXPECT_TRUE(cds->Eof());
    }
}

// A new row on an empty data set: an insert leaves both ends set, an append
// stands at the end; the row posted is the first, not past the end.
TEST(TDataSet, NewRowOnAnEmptyDataSet)
{
    struct Case {
        const char* name;
        bool append;
        bool bof, eof;
    };
    for (const Case& c : {Case{"insert", false, true, true}, Case{"append", true, false, true}}) {
        SCOPED_TRACE(c.name);
        auto cds = MakeOwned<TClientDataSet>(nullptr);
        cds->FieldDefs()->Add("ID", ftInteger);
        cds->CreateDataSet();
        // Both calls leave a row that is not counted yet: the record number is -1 and the count 0,
        // but the set is not empty.
        c.append ? cds->Append() : cds->Insert();
        EXPECT_EQ(cds->RecNo(), -1);
        EXPECT_EQ(cds->RecordCount(), 0);
        EXPECT_FALSE(cds->IsEmpty());
        EXPECT_EQ(cds->Bof(), c.bof);
        EXPECT_EQ(cds->Eof(), c.eof);
        cds->FieldByName("ID")->SetAsInteger(1);
        cds->Post();
        EXPECT_EQ(cds->RecNo(), 1);
        EXPECT_EQ(cds->RecordCount(), 1);
        // After an insert BOF stays and the post clears EOF; after an append BOF was cleared at
        // the start and EOF stays. Both set would mean that there are no rows.
        EXPECT_FALSE(cds->Bof() && cds->Eof());
        // Empties the set again, so the cancelled row below leaves no rows at all: record number 0
        // and both ends set.
        cds->Delete();
        c.append ? cds->Append() : cds->Insert();
        cds->Cancel();
        EXPECT_EQ(cds->RecNo(), 0);
        EXPECT_TRUE(cds->Bof());
        EXPECT_TRUE(cds->Eof());
    }
}

// Rows that CancelUpdates brings back move the end away from the cursor.
TEST(TDataSet, CancelUpdatesThatBringsRowsBackClearsEof)
{
    auto cds = MakeOwned<TClientDataSet>(nullptr);
    cds->FieldDefs()->Add("ID", ftInteger);
    cds->CreateDataSet();
    for (int i = 1; i <= 3; ++i)
        cds->AppendRecord({i});
    // After the merge only the deletions are left for CancelUpdates to undo.
    cds->MergeChangeLog();
    while (!cds->IsEmpty())
        cds->Delete();
    ASSERT_TRUE(cds->Eof());
    cds->CancelUpdates();
    EXPECT_EQ(cds->RecordCount(), 3);
    EXPECT_EQ(cds->RecNo(), 1);
    EXPECT_TRUE(cds->Bof());
    EXPECT_FALSE(cds->Eof());
    // Counts by walking: if EOF were still set from the empty set, the loop would end at once with
    // 0.
    int seen = 0;
    for (; !cds->Eof(); cds->Next())
        ++seen;
    EXPECT_EQ(seen, 3);
    // At the end on the second row, the third row deleted after it comes
    // back.
    cds->Last();
    // Deletes row 3, which leaves the cursor on row 2. The next Last sets EOF there, and once row
    // 3 is back, row 2 is no longer the end.
    cds->Delete();
    cds->Last();
    ASSERT_TRUE(cds->Eof());
    cds->CancelUpdates();
    EXPECT_FALSE(cds->Eof());
}

TEST(TDataSet, ClosedDataSetHasNoRecordNumberOrCount)
{
    auto cds = MakeOwned<TClientDataSet>(nullptr);
    cds->SetName("cds");
    cds->FieldDefs()->Add("ID", ftInteger);
    cds->CreateDataSet();
    cds->AppendRecord({1});
    cds->Close();
    // Both reads are wrapped alike so that one loop checks them.
    for (auto read : {std::function<int()>([&] { return cds->RecNo(); }), std::function<int()>([&] { return cds->RecordCount(); })}) {
        try {
            read();
            // Records the failure and goes on, so the second read is still checked.
            ADD_FAILURE() << "a closed data set answered";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "cds: Cannot perform this operation on a closed dataset");
        }
    }
    // IsEmpty is the question a closed set does answer, and it says true.
    EXPECT_TRUE(cds->IsEmpty());
}

TEST(TDataSet, NilBookmarksCompareEqual)
{
    Traced t;
    TBookmark first = t.cds->GetBookmark();
    t.cds->Last();
    TBookmark last = t.cds->GetBookmark();
    EXPECT_EQ(t.cds->CompareBookmarks(first, last), -1);
    EXPECT_EQ(t.cds->CompareBookmarks(last, first), 1);
    // An empty bookmark on either side gives 0, so a result of 0 does not prove that two bookmarks
    // name the same row.
    EXPECT_EQ(t.cds->CompareBookmarks(first, TBookmark{}), 0);
    EXPECT_EQ(t.cds->CompareBookmarks(TBookmark{}, last), 0);
    EXPECT_EQ(t.cds->CompareBookmarks(TBookmark{}, TBookmark{}), 0);
}

TEST(TDataSet, InsertRecordAndFieldValuesWrite)
{
    Traced t;
    t.cds->SetRecNo(2);
    // The new row takes place 2, and the post leaves the cursor on it.
    t.cds->InsertRecord({7, "N7"});
    EXPECT_EQ(t.cds->RecNo(), 2);
    t.cds->Edit();
    t.cds->SetFieldValues("NAME", "solo");
    EXPECT_EQ(t.cds->FieldValues("NAME").AsString(), "solo");
    // Two names need an array of two values, given in the order of the names.
    t.cds->SetFieldValues("ID;NAME", VarArrayOf({8, "pair"}));
    t.cds->Post();
    EXPECT_EQ(t.cds->FieldByName("ID")->AsInteger(), 8);
    EXPECT_EQ(t.cds->FieldByName("NAME")->AsString(), "pair");
    t.cds->Edit();
    // A single value does not match two names and is refused before either field is written.
    EXPECT_THROW(t.cds->SetFieldValues("ID;NAME", 1), EDatabaseError);
    t.cds->Cancel();
    EXPECT_THROW(t.cds->SetFieldValues("NAME", "x"), EDatabaseError); // not in edit
}

TEST(TDataSet, RefreshWithoutAProviderRaises)
{
    Traced t;
    try {
        // The rows were built in memory and no provider is set, so there is nothing to read them
        // from again.
        t.cds->Refresh();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "cds: Missing data provider or data packet");
    }
}

TEST(TDataSet, CalculatedFieldsFollowTheRow)
{
    auto owned = MakeOwned<TClientDataSet>(nullptr);
    TClientDataSet* cds = owned.get();
    auto* id = New<TIntegerField>(cds);
    id->SetFieldName("ID");
    // The fields are linked while the set is still closed, as AddField demands. They are made by
    // hand, so CreateDataSet is given no field definitions here.
    id->SetDataSet(cds);
    auto* twice = New<TIntegerField>(cds);
    twice->SetFieldName("TWICE");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(cds);
    // Runs in dsCalcFields, the state in which TWICE may be written and ID may not.
    cds->OnCalcFields = MakeEvent<void(TDataSet*)>([](TDataSet* ds) {
        ds->FieldByName("TWICE")->SetAsInteger(ds->FieldByName("ID")->AsInteger() * 2);
    });
    cds->CreateDataSet();
    cds->AppendRecord({4});
    cds->AppendRecord({7});
    cds->First();
    EXPECT_EQ(twice->AsInteger(), 8);
    cds->Next();
    EXPECT_EQ(twice->AsInteger(), 14);
    // Lookup calculates them for the row it finds, leaving the current one's,
    // and searches by them.
    EXPECT_EQ(cds->Lookup("ID", 4, "TWICE").AsInteger(), 8);
    EXPECT_EQ(cds->Lookup("TWICE", 8, "ID").AsInteger(), 4);
    // Both lookups searched other rows, yet the current row is still the one with ID 7, so TWICE
    // reads 14.
    EXPECT_EQ(twice->AsInteger(), 14);
    // Unlike Lookup, Locate moves the cursor: ID becomes 4 and TWICE is calculated for that row.
    EXPECT_TRUE(cds->Locate("TWICE", 8, {}));
    EXPECT_EQ(id->AsInteger(), 4);
    EXPECT_EQ(twice->AsInteger(), 8);
    cds->Next();
    cds->Edit();
    id->SetAsInteger(1);
    // The value follows the write at once, before any post: 1 * 2 = 2.
    EXPECT_EQ(twice->AsInteger(), 2);
    // During an edit a calculated field is refused; only the calculation itself may set it.
    EXPECT_THROW(twice->SetAsInteger(3), EDatabaseError);
    cds->Cancel();
    // A new row starts blank, also while OnNewRecord runs; writing a data
    // field calculates it.
    bool blankInNewRecord = false;
    // Notes the value inside the handler, because by the time Append returns the test could no
    // longer tell when the field was blanked.
    cds->OnNewRecord = MakeEvent<void(TDataSet*)>([&](TDataSet*) { blankInNewRecord = twice->IsNull(); });
    cds->Append();
    EXPECT_TRUE(blankInNewRecord);
    EXPECT_TRUE(twice->IsNull());
    id->SetAsInteger(5);
    // The write to ID ran the calculation for the unposted row: 5 * 2 = 10.
    EXPECT_EQ(twice->AsInteger(), 10);
}

} // namespace
