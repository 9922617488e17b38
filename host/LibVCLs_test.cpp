/*
 * Runs the event, field and form helpers against in-memory client data sets and small control
 * doubles. The data set's handlers append their names to a trace string, so a test can see that a
 * handler stayed silent during bulk work and runs again after the restore. Handlers are also
 * compared as TMethod values read before and after the helper calls. Controls are created under
 * one owner, because the helpers find them among the owner's components, and freeing that owner
 * releases them. The last test runs the templates on the platform's own page control and
 * check-list box.
 */
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"

#include "platform/ui/gridkit/wwdbcomb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Data sets

// A client data set with a key, a text of ten bytes, a memo, a wide text of
// four characters, an integer and a float; every switchable event and
// AfterCancel append their names to a trace, BeforeEdit and AfterOpen stay
// empty.
class TEventDataSet {
public:
    // The order matters: the field definitions must stand before CreateDataSet, and the handlers
    // are attached last, so that creating, appending and going to the first row leave the trace
    // empty. A test starts on the first of two rows, with NOTE, WIDE and QTY unfilled.
    TEventDataSet()
    {
        cds = New<TClientDataSet>(nullptr);
        cds->FieldDefs()->Add("ID", ftInteger);
        cds->FieldDefs()->Add("NAME", ftString, 10);
        cds->FieldDefs()->Add("NOTE", ftMemo);
        cds->FieldDefs()->Add("WIDE", ftWideString, 4);
        cds->FieldDefs()->Add("QTY", ftFloat);
        cds->CreateDataSet();
        cds->AppendRecord({1, "a"});
        cds->AppendRecord({2, "b"});
        // Makes the two appended rows part of the base data instead of pending changes.
        cds->MergeChangeLog();
        cds->First();
        for (const char* name : {"AfterEdit", "AfterInsert", "AfterPost", "BeforeInsert", "BeforeOpen", "BeforePost",
                                 "BeforeScroll", "AfterScroll", "AfterCancel"}) {
            // The lambda keeps this and the name pointer. The pointer refers to a string literal
            // and stays valid; this would dangle in a copy, which is why copying is deleted below.
            SetMethodProp(cds, name, MakeEvent<void(TDataSet*)>([this, name](TDataSet*) {
                                         trace += std::string(name) + ";";
                                     }).Method());
        }
    }
    ~TEventDataSet() { cds->Free(); }
    TEventDataSet(const TEventDataSet&) = delete;
    TEventDataSet& operator=(const TEventDataSet&) = delete;

    // Reads the handlers by published name in the order asked, so the results of two calls with
    // the same names can be compared slot by slot.
    std::vector<TMethod> Handlers(std::initializer_list<const char*> names) const
    {
        std::vector<TMethod> out;
        for (const char* name : names)
            out.push_back(GetMethodProp(cds, name));
        return out;
    }
    // Uses the helpers' own name table, so an event added to DataSetEventNames is covered here
    // without a change.
    std::vector<TMethod> SwitchedHandlers() const
    {
        std::vector<TMethod> out;
        for (const char* name : DataSetEventNames)
            out.push_back(GetMethodProp(cds, name));
        return out;
    }

    TClientDataSet* cds;
    std::string trace;
};

// True for an empty list as well.
bool AllEmpty(const std::vector<TMethod>& handlers)
{
    for (const TMethod& m : handlers) {
        if (m.Assigned())
            return false;
    }
    return true;
}

TEST(LibVCLs, DataSetEventsComeBackExactlyAsTheyWereAlsoTheEmptyOnes)
{
    TEventDataSet data;
    const std::vector<TMethod> before = data.SwitchedHandlers();
    TDataSetEventRec saved;
    SaveAndClearDataSetEvents(data.cds, saved);
    EXPECT_TRUE(AllEmpty(data.SwitchedHandlers()));
    // Bulk work runs none of the switched handlers; the others stay.
    data.cds->Next();
    // With the handlers in place, Edit and Post would trace AfterEdit, BeforePost and AfterPost.
    // The second Edit gives Cancel something to end: AfterCancel is not in DataSetEventNames, so
    // it still fires and is the one name traced.
    data.cds->Edit();
    data.cds->Post();
    data.cds->Edit();
    data.cds->Cancel();
    EXPECT_EQ(data.trace, "AfterCancel;");

    RestoreDataSetEvents(data.cds, saved);
    EXPECT_EQ(data.SwitchedHandlers(), before);
    // The constructor gives these two events no handler, so the restore has to leave them empty.
    EXPECT_FALSE(data.cds->BeforeEdit.Assigned());
    EXPECT_FALSE(data.cds->AfterOpen.Assigned());
    data.trace.clear();
    // The Next above left the cursor on the second row, so Prior really moves and both scroll
    // handlers run.
    data.cds->Prior();
    EXPECT_EQ(data.trace, "BeforeScroll;AfterScroll;");
}

TEST(LibVCLs, DataSourceEventsIncludeItsOwnTwo)
{
    TEventDataSet data;
    auto* source = New<TDataSource>(nullptr);
    source->SetDataSet(data.cds);
    int changes = 0;
    source->OnDataChange = MakeEvent<void(TObject*, TField*)>([&](TObject*, TField*) { ++changes; });
    const TNotifyEvent stateChange = MakeEvent<void(TObject*)>([](TObject*) {});
    source->OnStateChange = stateChange;
    // Kept, like stateChange, to compare with the source's handler after the restore.
    const TDataChangeEvent dataChange = source->OnDataChange;
    const std::vector<TMethod> before = data.SwitchedHandlers();

    TDataSourceEventRec saved;
    SaveAndClearDataSourceEvents(source, saved);
    EXPECT_TRUE(AllEmpty(data.SwitchedHandlers()));
    EXPECT_FALSE(source->OnDataChange.Assigned());
    EXPECT_FALSE(source->OnStateChange.Assigned());
    // The source is still attached to the data set, so a handler left in place would count this
    // move. The Prior after the restore moves back and counts once.
    data.cds->Next();
    EXPECT_EQ(changes, 0);

    RestoreDataSourceEvents(source, saved);
    EXPECT_EQ(data.SwitchedHandlers(), before);
    EXPECT_TRUE(source->OnDataChange == dataChange);
    EXPECT_TRUE(source->OnStateChange == stateChange);
    data.cds->Prior();
    EXPECT_EQ(changes, 1);

    // Without a data set only the source's own two are switched.
    source->SetDataSet(nullptr);
    // The record still holds the handlers of the first save. Saving without a data set must
    // overwrite them with empty ones, or stale handlers would remain in it.
    SaveAndClearDataSourceEvents(source, saved);
    EXPECT_TRUE(AllEmpty(std::vector<TMethod>(saved.DataSetEvents.Events.begin(), saved.DataSetEvents.Events.end())));
    RestoreDataSourceEvents(source, saved);
    EXPECT_TRUE(source->OnDataChange == dataChange);
    source->Free();
}

TEST(LibVCLs, NamedEventsKeepOneSlotPerNameAndSkipWhatIsNotThere)
{
    TEventDataSet data;
    const std::vector<TMethod> before = data.Handlers({"AfterScroll", "BeforeDelete", "AfterCancel"});
    TNamedEvents saved;
    // Five kinds of name: an event in another letter case, a blank, an unknown event, a published
    // event without a handler, and an event outside the ten of DataSetEventNames.
    SaveAndClearEvents(data.cds, {"afterscroll", "", "NoSuchEvent", "BeforeDelete", "AfterCancel"}, saved);
    ASSERT_EQ(saved.size(), 5u);
    // A slot keeps the spelling it was asked for. The unknown event gets a blank name, while
    // BeforeDelete keeps its name with an empty handler because the event exists.
    EXPECT_EQ(saved[0].Name, "afterscroll");
    EXPECT_EQ(saved[1].Name, "");
    EXPECT_EQ(saved[2].Name, "");
    EXPECT_EQ(saved[3].Name, "BeforeDelete");
    EXPECT_FALSE(saved[3].Method.Assigned());
    EXPECT_TRUE(AllEmpty(data.Handlers({"AfterScroll", "AfterCancel"})));
    // Events not named are left alone.
    EXPECT_TRUE(data.cds->BeforeScroll.Assigned());

    RestoreEvents(data.cds, saved);
    EXPECT_EQ(data.Handlers({"AfterScroll", "BeforeDelete", "AfterCancel"}), before);
}

// Fields

TEST(LibVCLs, SetFieldTextNeverSplitsADoubleByteCharacterAtTheFieldSize)
{
    // One write: text goes into field, and stored is what must be read back. The limits come from
    // TEventDataSet, ten bytes for NAME and four characters for WIDE.
    struct Case {
        const char* what;
        const char* field;
        AnsiString text;
        AnsiString stored;
    };
    // A Chinese character takes two bytes here. Nine digits and one character make 9 + 2 = 11
    // bytes; a cut at 10 would keep half the character, so 9 bytes remain. Eight digits and one
    // character make exactly 10 and fit. WIDE keeps four of five characters, although those four
    // take eight bytes.
    const Case cases[] = {
        {"10th byte starts a character", "NAME", GB("123456789中"), "123456789"},
        {"exactly ten bytes", "NAME", "1234567890", "1234567890"},
        {"ten bytes ending on a character", "NAME", GB("12345678中"), GB("12345678中")},
        {"single bytes past the size", "NAME", "1234567890AB", "1234567890"},
        // The 10th byte is a trail byte that could also lead: the cut
        // follows the characters, not the byte's value.
        {"10th byte ends a character", "NAME", GB("中中中中中文"), GB("中中中中中")},
        {"memo keeps everything", "NOTE", GB("中中中中中中中中中中中中"), GB("中中中中中中中中中中中中")},
        {"wide size counts characters", "WIDE", GB("中文中文中"), GB("中文中文")},
    };
    TEventDataSet data;
    // One edit state serves the whole table: each case overwrites its field, and the Cancel at the
    // end drops the result.
    data.cds->Edit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TField* field = data.cds->FieldByName(c.field);
        EXPECT_TRUE(SetFieldText(field, c.text, false));
        EXPECT_EQ(field->AsString(), c.stored);
    }
    data.cds->Cancel();
    EXPECT_FALSE(SetFieldText(nullptr, "x", false));
}

TEST(LibVCLs, SetFieldTextWritesAReadOnlyFieldAndLeavesItReadOnly)
{
    TEventDataSet data;
    TField* name = data.cds->FieldByName("NAME");
    name->SetReadOnly(true);
    data.cds->Edit();
    EXPECT_TRUE(SetFieldText(name, "written"));
    EXPECT_EQ(name->AsString(), "written");
    EXPECT_TRUE(name->ReadOnly());
    // Back in browse state, the data set refuses the next write, which tests the path that raises.
    data.cds->Post();

    // A write that fails (not in edit state) leaves it read-only too.
    EXPECT_THROW(SetFieldText(name, "again"), EDatabaseError);
    EXPECT_TRUE(name->ReadOnly());
    EXPECT_EQ(name->AsString(), "written");
}

TEST(LibVCLs, NumbersTakeTheTextAsEditTextOnlyWhenAsked)
{
    TEventDataSet data;
    std::string trace;
    // Records the text it receives, then stores it without commas: 1,234 becomes 1234 and 2,5
    // becomes 25. It stores through the string value, which does not call OnSetText, so the
    // handler does not call itself.
    auto setText = MakeEvent<void(TField*, const AnsiString&)>([&](TField* f, const AnsiString& text) {
        trace += f->FieldName().str() + "=" + text.str() + ";";
        f->SetAsString(StringReplace(text, ",", "", {rfReplaceAll}));
    });
    data.cds->FieldByName("ID")->OnSetText = setText;
    data.cds->FieldByName("QTY")->OnSetText = setText;
    data.cds->Edit();
    SetFieldText(data.cds->FieldByName("ID"), "1,234", true);
    SetFieldText(data.cds->FieldByName("QTY"), "2,5", true);
    EXPECT_EQ(trace, "ID=1,234;QTY=2,5;");
    EXPECT_EQ(data.cds->FieldByName("ID")->AsInteger(), 1234);
    EXPECT_DOUBLE_EQ(data.cds->FieldByName("QTY")->AsFloat(), 25);

    trace.clear();
    // Without UseEditText the integer field takes its string value directly, so OnSetText is
    // bypassed and the trace stays empty.
    SetFieldText(data.cds->FieldByName("ID"), "77", false);
    EXPECT_EQ(trace, "");
    EXPECT_EQ(data.cds->FieldByName("ID")->AsInteger(), 77);
    data.cds->Cancel();
}

TEST(LibVCLs, SetFieldTextNoValidateSkipsOnlyTheValidationAndPutsItBack)
{
    TEventDataSet data;
    TField* name = data.cds->FieldByName("NAME");
    int validations = 0;
    name->OnValidate = MakeEvent<void(TField*)>([&](TField*) { ++validations; });
    // Kept to check that the very same handler is back, both after a good write and after one that
    // raises.
    const TFieldNotifyEvent handler = name->OnValidate;
    data.cds->Edit();
    SetFieldText(name, "checked");
    EXPECT_EQ(validations, 1);
    SetFieldTextNoValidate(name, "silent");
    EXPECT_EQ(validations, 1);
    EXPECT_EQ(name->AsString(), "silent");
    EXPECT_TRUE(name->OnValidate == handler);
    data.cds->Post();

    // Post has ended the edit state, so this write raises. The handler must come back on that path
    // too, or later writes to the field would go unvalidated.
    EXPECT_THROW(SetFieldTextNoValidate(name, "fails"), EDatabaseError);
    EXPECT_TRUE(name->OnValidate == handler);
    EXPECT_NO_THROW(SetFieldTextNoValidate(nullptr, "x"));
}

TEST(LibVCLs, IsBrowsingOnlyOnAnOpenNonEmptyDataSetAtRest)
{
    TEventDataSet data;
    EXPECT_TRUE(IsBrowsing(data.cds));
    data.cds->Edit();
    EXPECT_FALSE(IsBrowsing(data.cds));
    data.cds->Cancel();
    // Leaves the data set open but without rows, so being in browse state is not enough for
    // IsBrowsing.
    data.cds->EmptyDataSet();
    EXPECT_FALSE(IsBrowsing(data.cds));
    data.cds->Close();
    EXPECT_FALSE(IsBrowsing(data.cds));
    EXPECT_FALSE(IsBrowsing(nullptr));
}

// Controls bound by name

// A data-bound control: it publishes DataField (and Color and Enabled as
// every control does).
class TDataEdit : public TWinControl {
    KW_CLASS(TDataEdit, TWinControl)
public:
    // Registers DataField as a published property. The helpers know a control only by its class
    // and published names, so without this registration a control could not be matched to a field.
    static void DeclareProperties(TPropertyRegistrar& r)
    {
        r.For<TDataEdit>().String("DataField", &TDataEdit::DataField, &TDataEdit::SetDataField);
    }
    AnsiString DataField() const { return m_dataField; }
    void SetDataField(const AnsiString& v) { m_dataField = v; }

private:
    AnsiString m_dataField;
};

// A stand-in with the class name of the bitmap check box, which only takes
// the key-field colour, and a combo met through the platform's combo that
// does the same.
class TFDbCheckBox : public TDataEdit {
    // Inherits DataField and everything else from TDataEdit, so its class name alone sets it apart
    // from a plain edit.
    KW_CLASS(TFDbCheckBox, TDataEdit)
};
class TQvDBComboBox : public TwwDBComboBox {
    KW_CLASS(TQvDBComboBox, TwwDBComboBox)
};

// The owner is a bare TComponent: the helpers select controls by ownership, so these need no
// parent or window. Freeing the owner in TearDown frees them.
class TBoundControls : public ::testing::Test {
protected:
    void SetUp() override { form = New<TComponent>(nullptr); }
    void TearDown() override { form->Free(); }

    template<typename T = TDataEdit>
    T* Bound(const char* name, const char* field)
    {
        auto* c = New<T>(form);
        c->SetName(name);
        c->SetDataField(field);
        // A known starting colour lets the tests tell a control that was left alone from one that
        // was coloured.
        c->SetColor(clWindow);
        return c;
    }
    // An unbound control: it publishes no DataField at all.
    TWinControl* Plain(const char* name)
    {
        auto* c = New<TWinControl>(form);
        c->SetName(name);
        c->SetColor(clWindow);
        return c;
    }

    TComponent* form = nullptr;
};

TEST_F(TBoundControls, SetColorByDataFieldGivesCheckBoxesAndCombosOnlyTheKeyColour)
{
    auto* edit = Bound("edt", "TA001");
    // The lower-case name must still match TA001, which shows when the key colour is given below.
    auto* check = Bound<TFDbCheckBox>("chk", "ta001");
    auto* combo = Bound<TQvDBComboBox>("cbo", "TA002");
    auto* other = Bound("oth", "TA009");
    auto* afterGap = Bound("gap", "TA003");

    // The blank before TA002 is trimmed, so the combo does match its name; it keeps its colour
    // because clYellow is not SpecialFieldColor.
    SetColorByDataField(form, "TA001; TA002;;TA003", ";", clYellow);
    EXPECT_EQ(edit->Color(), clYellow);
    EXPECT_EQ(check->Color(), clWindow);
    EXPECT_EQ(combo->Color(), clWindow);
    EXPECT_EQ(other->Color(), clWindow);
    // The list ends at its first empty name.
    EXPECT_EQ(afterGap->Color(), clWindow);

    SetColorByDataField(form, "TA001,TA002", ",", SpecialFieldColor);
    // Red is the low byte, so RGB(0, 200, 200) is 200 * 256 + 200 * 65536 = 51200 + 13107200.
    EXPECT_EQ(SpecialFieldColor, 13158400);
    EXPECT_EQ(edit->Color(), SpecialFieldColor);
    EXPECT_EQ(check->Color(), SpecialFieldColor);
    EXPECT_EQ(combo->Color(), SpecialFieldColor);
    EXPECT_EQ(other->Color(), clWindow);
}

TEST_F(TBoundControls, SetEnabledByDataFieldTakesTheFirstWordOfEachItemAndSkipsEmptyOnes)
{
    auto* a = Bound("a", "TA001");
    auto* b = Bound("b", "ta002");
    auto* c = Bound("c", "TA003");
    // Bound to the second word of the item "TA001 desc". Only the first word names a field, so
    // this control must stay enabled.
    auto* desc = Bound("desc", "desc");
    // Its empty DataField would equal an empty item if such items were not skipped.
    auto* unbound = Bound("unbound", "");
    auto* plain = Plain("plain");

    SetEnabledByDataField(form, "TA001 desc,TA002", ",", false);
    EXPECT_FALSE(a->Enabled());
    EXPECT_FALSE(b->Enabled());
    EXPECT_TRUE(c->Enabled());
    EXPECT_TRUE(desc->Enabled());

    // A blank after the separator does not hide the name; a trailing or
    // doubled separator touches no control bound to nothing.
    SetEnabledByDataField(form, "TA001, TA003,,", ",", false);
    EXPECT_FALSE(c->Enabled());
    EXPECT_TRUE(unbound->Enabled());
    EXPECT_TRUE(plain->Enabled());

    SetEnabledByDataField(form, "TA001 desc,TA002,TA003", ",", true);
    EXPECT_TRUE(a->Enabled());
    EXPECT_TRUE(b->Enabled());
    EXPECT_TRUE(c->Enabled());
}

// Grids, lists and pages

// A data grid: indicator column 0, one column per field.
class TGridDouble : public TWinControl {
    KW_CLASS(TGridDouble, TWinControl)
public:
    TDataSource* DataSource() const { return m_source; }
    void SetDataSource(TDataSource* v) { m_source = v; }
    // Column 0 is not a field: four widths mean three fields, and the single starting width means
    // none.
    int FieldCount() const { return static_cast<int>(m_widths.size()) - 1; }
    int ColWidths(int i) const { return m_widths.at(i); }
    void SetColWidths(int i, int w)
    {
        m_widths.at(i) = w;
        // Turns False at the first width set while the grid is disabled and stays False. The test
        // reads it to confirm that the grid was disabled during the fitting.
        enabledWhileFitting = enabledWhileFitting && Enabled();
    }
    std::vector<int> m_widths{11};
    bool enabledWhileFitting = true;

private:
    TDataSource* m_source = nullptr;
};

TEST(LibVCLs, FitGridColumnsSharesTheSpareWidthOrWidensTheParent)
{
    TEventDataSet data;
    auto* form = New<TWinControl>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    auto* source = New<TDataSource>(form);
    source->SetDataSet(data.cds);
    auto* grid = New<TGridDouble>(form);
    grid->SetParent(form);
    grid->SetDataSource(source);
    grid->SetBounds(0, 0, 250, 100);
    grid->m_widths = {11, 40, 50, 60};

    // (12 + 41 + 51 + 61) + 16 + 2 = 183; (250 - 183) div 3 = 22 each.
    FitGridColumns(grid);
    // The 67 spare pixels give 22 to each data column, so 40 becomes 62. The one pixel left over
    // is not shared out, and the indicator column keeps its 11.
    EXPECT_EQ(grid->m_widths, (std::vector<int>{11, 62, 72, 82}));
    EXPECT_FALSE(grid->enabledWhileFitting);
    EXPECT_TRUE(grid->Enabled());
    EXPECT_EQ(form->ClientWidth(), 300);

    // A total that only equals the client width does not fit: the parent
    // grows to it (12 + 41 + 81 + 98 + 18 = 250).
    grid->m_widths = {11, 40, 80, 97};
    // The helper must put back the state it found, not simply enable the grid.
    grid->SetEnabled(false);
    FitGridColumns(grid);
    EXPECT_EQ(grid->m_widths, (std::vector<int>{11, 40, 80, 97}));
    EXPECT_EQ(form->ClientWidth(), 250);
    EXPECT_FALSE(grid->Enabled());

    // Closed, unbound or without fields: nothing happens.
    grid->SetEnabled(true);
    // With an inactive data set the helper returns before it disables or measures the grid.
    data.cds->Close();
    FitGridColumns(grid);
    grid->SetDataSource(nullptr);
    FitGridColumns(grid);
    grid->m_widths = {11};
    FitGridColumns(grid);
    EXPECT_EQ(grid->m_widths, std::vector<int>{11});
    EXPECT_EQ(form->ClientWidth(), 250);
    // Frees the source and the grid while the data set still exists; data frees that at the end of
    // the scope.
    form->Free();
}

class TListDouble : public TComponent {
    KW_CLASS(TListDouble, TComponent)
public:
    void Create(TComponent* owner) override
    {
        // The base part is created first and destroyed last, so the item list lives inside its
        // lifetime.
        inherited::Create(owner);
        m_items = New<TStringList>();
    }
    void Destroy() override
    {
        m_items->Free();
        inherited::Destroy();
    }
    TStrings* Items() const { return m_items; }
    // An item past the end of selected counts as not selected, so the target list can leave that
    // vector empty.
    bool Selected(int i) const { return i < static_cast<int>(selected.size()) && selected[i]; }
    std::vector<bool> selected;

private:
    TStringList* m_items = nullptr;
};

TEST(LibVCLs, CopySelectedItemsAddsOnlyWhatTheTargetLacks)
{
    auto* source = New<TListDouble>(nullptr);
    auto* target = New<TListDouble>(nullptr);
    source->Items()->SetCommaText("TA001,TA002,TA003,TA004");
    // Selects TA001, TA003 and TA004. The target already holds TA003, so the other two are
    // appended after it in source order.
    source->selected = {true, false, true, true};
    target->Items()->SetCommaText("TA003");
    CopySelectedItems(source, target);
    EXPECT_EQ(target->Items()->CommaText(), "TA003,TA001,TA004");
    source->Free();
    target->Free();
}

class TPageControlDouble : public TWinControl {
    KW_CLASS(TPageControlDouble, TWinControl)
public:
    int PageCount() const { return static_cast<int>(pages.size()); }
    TWinControl* Pages(int i) const { return pages.at(i); }
    // Lists which controls are pages, in page order. A control belongs to a page through its
    // Parent, not through this list.
    std::vector<TWinControl*> pages;
};

// The form owns page controls, pages and controls alike, because GetPageLastControls walks the
// components of the page control's owner. The second page control supplies controls that the
// search must pass over.
class TPagedForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = New<TWinControl>(nullptr);
        pages = Windowed<TPageControlDouble>("pgHead", form);
        other = Windowed<TPageControlDouble>("pgOther", form);
        other->pages.push_back(Windowed<TWinControl>("Other1", other));
    }
    void TearDown() override { form->Free(); }

    template<typename T>
    T* Windowed(const char* name, TWinControl* parent, int tabOrder = -1)
    {
        auto* c = New<T>(form);
        c->SetName(name);
        c->SetParent(parent);
        // With the default of -1 the control keeps the place it got on joining its parent, behind
        // the controls already there.
        if (tabOrder >= 0)
            c->SetTabOrder(tabOrder);
        return c;
    }
    void AddPages(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            pages->pages.push_back(Windowed<TWinControl>(name, pages));
    }

    TWinControl* form = nullptr;
    TPageControlDouble* pages = nullptr;
    TPageControlDouble* other = nullptr;
};

TEST_F(TPagedForm, GetPageLastControlsNamesTheHighestTabOrderOfEachDataPage)
{
    AddPages({"Head1", "Head2", "tbsUDF", "TbsBrowse"});
    Windowed<TWinControl>("e2", pages->pages[0]);
    // Taking tab order 0 moves e2 to 1, so e2 is expected although e1 was created later.
    Windowed<TWinControl>("e1", pages->pages[0], 0);
    // This control and the next come after e2 in tab order and are passed over only because one is
    // hidden and the other disabled.
    Windowed<TWinControl>("hidden", pages->pages[0])->SetVisible(false);
    Windowed<TWinControl>("disabled", pages->pages[0])->SetEnabled(false);
    Windowed<TWinControl>("f1", pages->pages[1]);
    // Dropping the browse page makes tbsUDF the last page, so it is dropped too: four pages, then
    // three, then two. The controls on both are found but not reported.
    Windowed<TWinControl>("udf1", pages->pages[2]);
    Windowed<TWinControl>("grid", pages->pages[3]);
    // Its parent is a page of the other page control, so it matches none of the pages searched.
    Windowed<TWinControl>("elsewhere", other->pages[0], 5);

    auto* names = New<TStringList>();
    TWinControl* last = form;
    GetPageLastControls(pages, names, last);
    EXPECT_EQ(names->CommaText(), "e2,f1");
    EXPECT_EQ(last, form->FindComponent("f1"));
    names->Free();
}

TEST_F(TPagedForm, GetPageLastControlsCountsAUDFPageOnlyWhenItIsNotLast)
{
    // There is no browse page here, so only the user-defined-fields page is dropped and one data
    // page remains.
    AddPages({"Head1", "TbsUDF"});
    Windowed<TWinControl>("a", pages->pages[0]);
    Windowed<TWinControl>("u", pages->pages[1]);
    auto* names = New<TStringList>();
    TWinControl* last = nullptr;
    GetPageLastControls(pages, names, last);
    EXPECT_EQ(names->CommaText(), "a");
    EXPECT_EQ(last, form->FindComponent("a"));

    // A browse page that is not last is a data page like any other.
    names->Clear();
    pages->pages.push_back(Windowed<TWinControl>("Head3", pages));
    // Head3 now stands last and is of neither special kind, so nothing is dropped and all three
    // pages are reported.
    pages->pages[1]->SetName("TbsBrowse");
    Windowed<TWinControl>("h3", pages->pages[2]);
    GetPageLastControls(pages, names, last);
    EXPECT_EQ(names->CommaText(), "a,u,h3");
    EXPECT_EQ(last, form->FindComponent("h3"));

    // No data page with a control: nothing, and no last control.
    auto* empty = Windowed<TPageControlDouble>("pgEmpty", form);
    names->Clear();
    // With no pages the loops do nothing, yet last still points to h3 from the call before and
    // must be reset.
    GetPageLastControls(empty, names, last);
    EXPECT_EQ(names->Count(), 0);
    EXPECT_EQ(last, nullptr);
    names->Free();
}

} // namespace

#include "platform/ui/stdctrls/CheckLst.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace {

// The same helpers over the platform's own page control and check-list box.
TEST(LibVCLs, PageLastControlsAndSelectedItemsOverThePlatformControls)
{
    auto* form = New<TForm>(nullptr);
    auto* pages = New<TPageControl>(form);
    pages->SetParent(form);
    // Setting the page control appends the sheet, so the order of these calls is the page order.
    auto page = [&](const char* name) {
        auto* sheet = New<TTabSheet>(form);
        sheet->SetName(name);
        sheet->SetPageControl(pages);
        return sheet;
    };
    // The parent comes before the tab order, since a tab order is a place among the parent's
    // controls.
    auto edit = [&](const char* name, TTabSheet* sheet, int tabOrder) {
        auto* e = New<TEdit>(form);
        e->SetName(name);
        e->SetParent(sheet);
        e->SetTabOrder(tabOrder);
        return e;
    };
    TTabSheet* head1 = page("Head1");
    TTabSheet* head2 = page("Head2");
    TTabSheet* udf = page("TbsUDF");
    page("TbsBrowse");
    edit("a1", head1, 0);
    edit("a2", head1, 1);
    TEdit* b1 = edit("b1", head2, 0);
    edit("u1", udf, 0);

    auto* names = New<TStringList>();
    TWinControl* last = nullptr;
    GetPageLastControls(pages, names, last);
    // On Head1, a2 with tab order 1 wins over a1 with 0. The two trailing pages are dropped, so u1
    // is not listed and b1 is the last control.
    EXPECT_EQ(names->CommaText(), "a2,b1");
    EXPECT_EQ(last, b1);
    names->Free();

    auto* source = New<TCheckListBox>(form);
    auto* target = New<TCheckListBox>(form);
    source->SetParent(form);
    target->SetParent(form);
    // Needed before items 0 and 2 can be selected together.
    source->SetMultiSelect(true);
    source->Items()->SetCommaText("TA001,TA002,TA003");
    target->Items()->SetCommaText("TA003");
    source->SetSelected(0, true);
    source->SetSelected(2, true);
    CopySelectedItems(source, target);
    // TA003 was selected too but is already in the target, so only TA001 is added.
    EXPECT_EQ(target->Items()->CommaText(), "TA003,TA001");
    form->Free();
}

} // namespace
