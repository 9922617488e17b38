/*
 * Drives a client data set through a source and its links, and checks which notices arrive, in
 * what order, and which rows a link's window paints. Notices are collected as text in which each
 * entry ends in ";", so one comparison covers both content and order. The painting tests all walk
 * the window the same way: SetActiveRecord names each row in turn, a field is read, and the
 * override on the data set is then set back to 0.
 */
#include "platform/db/DBClient.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A link that writes every notice it gets into a trace.
class TRecordingLink : public TDataLink {
public:
    std::string trace;

protected:
    void ActiveChanged() override { trace += Active() ? "active;" : "inactive;"; }
    void EditingChanged() override { trace += Editing() ? "editing;" : "browsing;"; }
    void DataSetChanged() override { trace += "changed;"; }
    void DataSetScrolled(int distance) override { trace += "scrolled:" + std::to_string(distance) + ";"; }
    void LayoutChanged() override { trace += "layout;"; }
    // A null field, written as "nil", stands for the whole record.
    void RecordChanged(TField* field) override
    {
        trace += "record:" + (field ? field->FieldName().str() : std::string("nil")) + ";";
    }
    void UpdateData() override { trace += "update;"; }
};

// Six rows, ID 1 to 6 and NAME n1 to n6, with the cursor on row 1 and a source and a recording
// link attached.
struct Linked {
    TClientDataSet* cds = New<TClientDataSet>(nullptr);
    TDataSource* ds = New<TDataSource>(nullptr);
    TRecordingLink* link = New<TRecordingLink>();
    Linked()
    {
        cds->FieldDefs()->Add("ID", ftInteger);
        cds->FieldDefs()->Add("NAME", ftString, 10);
        cds->CreateDataSet();
        for (int i = 1; i <= 6; ++i)
            cds->AppendRecord({i, "n" + IntToStr(i)});
        cds->First();
        ds->SetDataSet(cds);
        link->SetDataSource(ds);
        // Linking reports the link as active; the trace is emptied so that a test sees only its
        // own notices.
        link->trace.clear();
    }
    ~Linked()
    {
        // Freed from the outer end inwards, so each object leaves the list of the one it hangs on
        // while that one still exists.
        link->Free();
        ds->Free();
        cds->Free();
    }
};

TEST(TDataLink, NoticesFollowTheDataSet)
{
    struct Case {
        const char* name;
        std::function<void(TClientDataSet*)> act;
        const char* trace;
    };
    // In the post case "update" comes before "browsing": the links hand over their values while
    // the data set can still take them.
    const Case cases[] = {
        {"scroll", [](TClientDataSet* d) { d->Next(); }, "scrolled:1;"},
        {"edit a field",
         [](TClientDataSet* d) {
             // Entering edit mode reports the state and then the whole record; the assignment
             // after it reports just its own field.
             d->Edit();
             d->FieldByName("NAME")->SetAsString("x");
         },
         "editing;record:nil;record:NAME;"},
        {"post", [](TClientDataSet* d) { d->Edit(); d->Post(); }, "editing;record:nil;update;browsing;changed;"},
        {"close", [](TClientDataSet* d) { d->Close(); }, "inactive;"},
        {"next from the last row tells the links it found the end",
         [](TClientDataSet* d) {
             // Going to a row by number arrives as "changed". Next on row 6 cannot move but finds
             // the end, hence a scroll of distance 0; the case below, already at EOF after Last,
             // gets nothing from its Next.
             d->SetRecNo(6);
             d->Next();
         },
         "changed;scrolled:0;"},
        {"next at EOF tells nothing", [](TClientDataSet* d) { d->Last(); d->Next(); }, "changed;"},
        {"disabled controls: one notice at the end",
         [](TClientDataSet* d) {
             // The two scrolls, the edit and the cancel are all held back, and the links get a
             // single data set change in their place.
             d->DisableControls();
             d->Next();
             d->Next();
             d->Edit();
             d->Cancel();
             d->EnableControls();
         },
         "changed;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so the cursor starts on row 1 with an empty trace.
        Linked l;
        c.act(l.cds);
        EXPECT_EQ(l.link->trace, c.trace);
    }
}

TEST(TDataLink, DisabledControlsStillScroll)
{
    std::string scrolls;
    Linked l;
    // Quiet controls hold back the notices to links, not the data set's own events, so this
    // handler still hears both moves.
    l.cds->AfterScroll = MakeEvent<void(TDataSet*)>([&](TDataSet*) { scrolls += "s;"; });
    // Disabling nests: two calls need two EnableControls, and the Next between those two is still
    // hidden from the link.
    l.cds->DisableControls();
    l.cds->DisableControls();
    EXPECT_TRUE(l.cds->ControlsDisabled());
    l.cds->Next();
    l.cds->EnableControls();
    EXPECT_TRUE(l.cds->ControlsDisabled());
    l.cds->Next();
    l.cds->EnableControls();
    EXPECT_FALSE(l.cds->ControlsDisabled());
    EXPECT_EQ(scrolls, "s;s;");
    // Two moves from row 1, which the link hears of as one "changed".
    EXPECT_EQ(l.cds->RecNo(), 3);
    EXPECT_EQ(l.link->trace, "changed;");
}

TEST(TDataLink, ActiveRecordNamesThePaintedRow)
{
    Linked l;
    l.link->SetBufferCount(3);
    l.cds->SetRecNo(5);
    // Row 5 lies past a window of 3 starting at 1, so the start moves to 5 - 3 + 1 = 3 and the
    // current row is at 5 - 3 = 2 within it.
    EXPECT_EQ(l.link->FirstRecord(), 3);
    EXPECT_EQ(l.link->ActiveRecord(), 2);
    EXPECT_EQ(l.link->RecordCount(), 3);
    std::string painted;
    for (int i = 0; i < l.link->RecordCount(); ++i) {
        // Names a row for the fields to read without moving the cursor. Places 0 and 1 set the
        // override to 3 and 4, and place 2 is the current row, which sets it to 0.
        l.link->SetActiveRecord(i);
        painted += l.cds->FieldByName("NAME")->AsString().str() + ",";
    }
    l.link->SetActiveRecord(l.link->ActiveRecord());
    l.cds->SetActiveRecordOverride(0);
    EXPECT_EQ(painted, "n3,n4,n5,");
    EXPECT_EQ(l.cds->FieldByName("NAME")->AsString(), "n5");
    // Row 1 lies above the window, which moves up to start on it.
    l.cds->First();
    EXPECT_EQ(l.link->FirstRecord(), 1);
    EXPECT_EQ(l.link->ActiveRecord(), 0);
}

TEST(TDataSource, StateAutoEditAndEvents)
{
    std::string trace; // outlives the data set, whose closing still reports
    Linked l;
    l.ds->OnStateChange = MakeEvent<void(TObject*)>([&](TObject*) { trace += "state:" + std::to_string(l.ds->State()) + ";"; });
    l.ds->OnDataChange = MakeEvent<void(TObject*, TField*)>(
        [&](TObject*, TField* f) { trace += "data:" + (f ? f->FieldName().str() : std::string("nil")) + ";"; });
    l.ds->OnUpdateData = MakeEvent<void(TObject*)>([&](TObject*) { trace += "updatedata;"; });
    // The link's Edit goes through the source, whose AutoEdit is on by default, and puts the data
    // set into its edit state.
    EXPECT_TRUE(l.link->Edit());
    l.cds->FieldByName("ID")->SetAsInteger(7);
    l.cds->Post();
    // The states print as their numbers: 2 while editing, 1 back in browse. Edit gives the first
    // two entries, the assignment gives data:ID, and Post gives the rest, with updatedata ahead of
    // the state change.
    EXPECT_EQ(trace, "state:2;data:nil;data:ID;updatedata;state:1;data:nil;");
    l.ds->SetAutoEdit(false);
    // Without AutoEdit the source leaves the data set alone, and the link answers that it is not
    // editing.
    EXPECT_FALSE(l.link->Edit());
    EXPECT_EQ(l.cds->State(), dsBrowse);
    // The data set stays open throughout; the source alone reports dsInactive, and the link
    // follows it both ways.
    l.ds->SetEnabled(false);
    EXPECT_FALSE(l.link->Active());
    l.ds->SetEnabled(true);
    EXPECT_TRUE(l.link->Active());
    EXPECT_TRUE(l.ds->IsLinkedTo(l.cds));
}

TEST(TDataSource, ForgetsAFreedDataSet)
{
    // Held by a bare pointer because the test frees it while the source lives on; the free
    // notification must clear the source's pointer.
    auto* cds = New<TClientDataSet>(nullptr);
    auto ds = MakeOwned<TDataSource>(nullptr);
    ds->SetDataSet(cds);
    cds->Free();
    EXPECT_EQ(ds->DataSet(), nullptr);
}

TEST(TFieldDataLink, WritesTheControlValueWhenTheRecordIsUpdated)
{
    Linked l;
    std::string trace;
    auto fl = MakeOwned<TFieldDataLink>();
    std::string controlText = "typed";
    fl->OnDataChange = MakeEvent<void(TObject*)>([&](TObject*) {
        trace += "show:" + (fl->Field() ? fl->Field()->AsString().str() : std::string("-")) + ";";
    });
    // Plays the control's part by putting its text into the field when the link asks for it.
    fl->OnUpdateData = MakeEvent<void(TObject*)>([&](TObject*) { fl->Field()->SetAsString(controlText); });
    fl->SetDataSource(l.ds);
    // The link is already active, so the field is found at once and shown for the first time.
    fl->SetFieldName("NAME");
    EXPECT_EQ(fl->Field(), l.cds->FieldByName("NAME"));
    ASSERT_TRUE(fl->Edit());
    // Marks the control's text as unwritten. Without the mark UpdateData returns early and the
    // post would keep "n1".
    fl->Modified();
    l.cds->Post();
    EXPECT_FALSE(fl->IsModified());
    EXPECT_EQ(l.cds->FieldByName("NAME")->AsString(), "typed");
    fl->Edit();
    fl->Modified();
    // Drops the mark and shows the field's value again, so the typed text is no longer due to be
    // written.
    fl->Reset();
    EXPECT_FALSE(fl->IsModified());
    l.cds->Cancel();
    // The link itself is not read-only here; the field alone is enough to make CanModify false.
    l.cds->FieldByName("NAME")->SetReadOnly(true);
    EXPECT_FALSE(fl->CanModify());
    // Only the start is compared: "n1" shown when the field was found, then the beginning of the
    // next show, which comes from entering edit mode.
    EXPECT_EQ(trace.substr(0, 10), "show:n1;sh");
}

// A control's link repaints from its field on every data change. Data
// replaced while the controls are quiet frees the fields it held: enabling
// the controls must point it at the new ones before it paints.
TEST(TFieldDataLink, FindsItsFieldAgainWhenControlsAreEnabledAfterTheDataWasReplaced)
{
    struct Case {
        const char* name;
        std::function<void(TClientDataSet*)> replace;
    };
    // Both ways replace the data while the cursor ends on the first row; the first also passes
    // through a closed data set, where the link has no field to hold.
    const Case cases[] = {
        {"reopen", [](TClientDataSet* d) {
             Variant data = d->Data();
             d->Close();
             d->SetData(data);
         }},
        {"new data", [](TClientDataSet* d) { d->SetData(d->Data()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Linked l;
        std::string painted;
        auto fl = MakeOwned<TFieldDataLink>();
        fl->OnDataChange = MakeEvent<void(TObject*)>([&](TObject*) {
            painted += (fl->Field() ? fl->Field()->DisplayText().str() : std::string("-")) + ";";
        });
        fl->SetDataSource(l.ds);
        fl->SetFieldName("NAME");
        // Forgets the show made when the field was found, so only those from the replacement on
        // are counted.
        painted.clear();
        {
            // Controls are quiet until the end of this block, where they are enabled again and the
            // held-back notice goes out.
            TControlsDisabled quiet(*l.cds);
            c.replace(l.cds);
        }
        EXPECT_EQ(fl->Field(), l.cds->FieldByName("NAME"));
        // One entry only: the link has its new field before it paints, with neither a "-" for a
        // missing field nor a second paint.
        EXPECT_EQ(painted, "n1;");
    }
}

// A layout change that keeps the field (a persistent field outlives a
// reopen) still makes the control show it again.
TEST(TFieldDataLink, ShowsItsFieldAgainOnALayoutChangeThatKeepsIt)
{
    Linked l;
    int shown = 0;
    auto fl = MakeOwned<TFieldDataLink>();
    fl->OnDataChange = MakeEvent<void(TObject*)>([&](TObject*) { ++shown; });
    fl->SetDataSource(l.ds);
    fl->SetFieldName("NAME");
    TField* field = fl->Field();
    shown = 0;
    // Sent by hand, so the field objects stay as they are and the lookup returns the same pointer.
    l.cds->DataEvent(deLayoutChange);
    EXPECT_EQ(fl->Field(), field);
    // UpdateField stays silent for an unchanged field, so this one show comes from LayoutChanged
    // itself.
    EXPECT_EQ(shown, 1);
}

// A data set of an ID and its calculated double, TWICE, with rows 1 to n.
TOwned<TClientDataSet> Doubled(int rows)
{
    auto cds = MakeOwned<TClientDataSet>(nullptr);
    // The fields are made by hand and attached before CreateDataSet, since a calculated one has to
    // be declared as such through its field kind.
    auto* id = New<TIntegerField>(cds.get());
    id->SetFieldName("ID");
    id->SetDataSet(cds.get());
    auto* twice = New<TIntegerField>(cds.get());
    twice->SetFieldName("TWICE");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(cds.get());
    // Set before the rows are appended, so each posted row has its TWICE worked out.
    cds->OnCalcFields = MakeEvent<void(TDataSet*)>(
        [](TDataSet* ds) { ds->FieldByName("TWICE")->SetAsInteger(ds->FieldByName("ID")->AsInteger() * 2); });
    cds->CreateDataSet();
    for (int i = 1; i <= rows; ++i)
        cds->AppendRecord({i});
    return cds;
}

// The rows a link paints each show their own calculated values.
TEST(TDataLink, PaintedRowsShowTheirOwnCalculatedFields)
{
    auto owned = Doubled(4);
    TClientDataSet* cds = owned.get();
    TField* twice = cds->FieldByName("TWICE");
    auto source = MakeOwned<TDataSource>(nullptr);
    source->SetDataSet(cds);
    auto link = MakeOwned<TRecordingLink>();
    link->SetDataSource(source.get());
    link->SetBufferCount(3);
    // The appends leave the cursor on row 4, so the window of 3 already starts at 2. Row 2 lies
    // inside it and the window stays put.
    cds->SetRecNo(2);
    std::string painted;
    for (int i = 0; i < link->RecordCount(); ++i) {
        link->SetActiveRecord(i);
        painted += twice->AsString().str() + ",";
    }
    // The last row painted was 4, not the current one, so the override is still set; left there,
    // TWICE would read 8 below instead of 4.
    cds->SetActiveRecordOverride(0);
    EXPECT_EQ(link->FirstRecord(), 2);
    EXPECT_EQ(painted, "4,6,8,");
    EXPECT_EQ(twice->AsInteger(), 4);
}

// After an append the window ends with the new row, whose calculated fields
// are blank while it is painted; a cancel puts the window back on the rows.
TEST(TDataLink, AnAppendedRowIsTheLastOfTheWindow)
{
    auto owned = Doubled(5);
    TClientDataSet* cds = owned.get();
    TField* twice = cds->FieldByName("TWICE");
    cds->First();
    auto source = MakeOwned<TDataSource>(nullptr);
    source->SetDataSet(cds);
    auto link = MakeOwned<TRecordingLink>();
    link->SetDataSource(source.get());
    link->SetBufferCount(3);
    ASSERT_EQ(link->FirstRecord(), 1);
    cds->Append();
    // The new row is the sixth, so the window starts at 6 - 3 + 1 = 4 and holds stored rows 4 and
    // 5 with the new row at place 2.
    EXPECT_EQ(link->FirstRecord(), 4);
    EXPECT_EQ(link->RecordCount(), 3);
    EXPECT_EQ(link->ActiveRecord(), 2);
    std::string painted;
    for (int i = 0; i < link->RecordCount(); ++i) {
        link->SetActiveRecord(i);
        painted += (twice->IsNull() ? std::string("-") : twice->AsString().str()) + ",";
    }
    cds->SetActiveRecordOverride(0);
    EXPECT_EQ(painted, "8,10,-,");
    EXPECT_TRUE(twice->IsNull());
    cds->Cancel();
    EXPECT_EQ(link->RecordCount(), 3);
    // Back to 5 rows, a start at 4 would leave the last place empty, so the window moves up to 3
    // with the cursor on row 5 at place 2.
    EXPECT_EQ(link->FirstRecord(), 3);
    EXPECT_EQ(link->ActiveRecord(), 2);
}

// An inserted row takes the current row's place in the window and the rows
// below it move down; it is painted from its own (blank) buffer.
TEST(TDataLink, AnInsertedRowTakesTheCurrentRowsPlaceInTheWindow)
{
    auto owned = Doubled(5);
    TClientDataSet* cds = owned.get();
    TField* twice = cds->FieldByName("TWICE");
    cds->First();
    auto source = MakeOwned<TDataSource>(nullptr);
    source->SetDataSet(cds);
    auto link = MakeOwned<TRecordingLink>();
    link->SetDataSource(source.get());
    link->SetBufferCount(3);
    // Row 2 is inside the window, so the start stays at 1 and the insert happens in the middle of
    // what is shown.
    cds->SetRecNo(2);
    ASSERT_EQ(link->FirstRecord(), 1);
    cds->Insert();
    EXPECT_EQ(link->FirstRecord(), 1);
    EXPECT_EQ(link->RecordCount(), 3);
    EXPECT_EQ(link->ActiveRecord(), 1);
    std::string painted;
    for (int i = 0; i < link->RecordCount(); ++i) {
        link->SetActiveRecord(i);
        painted += (twice->IsNull() ? std::string("-") : twice->AsString().str()) + ",";
    }
    cds->SetActiveRecordOverride(0);
    // Place 0 is stored row 1, place 1 the new row, and place 2 stored row 2, whose double is 4;
    // stored row 3 has dropped out of the window.
    EXPECT_EQ(painted, "2,-,4,");
    cds->Cancel();
    EXPECT_EQ(link->FirstRecord(), 1);
    EXPECT_EQ(link->ActiveRecord(), 1);
}

// Every way of making a row starts it with blank calculated fields, whatever
// row the cursor stood on; a posted row has them calculated.
TEST(TDataLink, EveryNewRowStartsWithBlankCalculatedFields)
{
    struct TWay {
        const char* Name;
        void (*Make)(TClientDataSet*);
        // TWICE expected on the current row, with "-" for blank. InsertRecord and AppendRecord
        // also post the row, so they expect 7 * 2 and 9 * 2.
        const char* Twice; // after the row is made
    };
    const TWay ways[] = {
        {"Insert", [](TClientDataSet* ds) { ds->Insert(); }, "-"},
        {"Append", [](TClientDataSet* ds) { ds->Append(); }, "-"},
        {"InsertRecord", [](TClientDataSet* ds) { ds->InsertRecord({7}); }, "14"},
        {"AppendRecord", [](TClientDataSet* ds) { ds->AppendRecord({9}); }, "18"},
    };
    for (const TWay& way : ways) {
        SCOPED_TRACE(way.Name);
        auto owned = Doubled(3);
        TClientDataSet* cds = owned.get();
        auto source = MakeOwned<TDataSource>(nullptr);
        source->SetDataSet(cds);
        auto link = MakeOwned<TRecordingLink>();
        link->SetDataSource(source.get());
        // Wide enough for the three rows and the new one, so every row gets painted.
        link->SetBufferCount(5);
        // The cursor starts on a row whose TWICE is 4, so a value carried over into the new row
        // would show up.
        cds->SetRecNo(2);
        way.Make(cds);
        TField* twice = cds->FieldByName("TWICE");
        EXPECT_EQ(twice->IsNull() ? std::string("-") : twice->AsString().str(), way.Twice);
        std::string painted;
        for (int i = 0; i < link->RecordCount(); ++i) {
            link->SetActiveRecord(i);
            painted += (twice->IsNull() ? std::string("-") : twice->AsString().str()) + ",";
        }
        cds->SetActiveRecordOverride(0);
        // A row still being made is the single blank in the window; once it is posted no blank is
        // left.
        EXPECT_EQ(std::count(painted.begin(), painted.end(), '-'), way.Twice[0] == '-' ? 1 : 0) << painted;
    }
}

} // namespace
