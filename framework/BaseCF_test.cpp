// The base document form over the demo database, in-process and through the
// daemon: its states and keys, the rights table, required fields, delete,
// cancel and close, packets fetched while scrolling, and the data module's
// and data-set services' rules.

#include "framework/BaseCF.h"
#include "framework/KnlBase.h"
#include "framework/QvQBE.h"

#include "host/Brokers.h"
#include "framework/HostedFormTesting_test.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/dbctrls/DBCtrls.h"
#include "platform/ui/gridkit/wwdbgrid.h"
#include "platform/display/Display.h"
#include "platform/ole/ComObj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

// fontconfig keeps a cache for the life of the process (the picture test
// loads fonts) that the leak checker would report; it is the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::Way;
using appserver::testing::WayOf;
using appserver::testing::Backend;
using appserver::SqlResult;
using appserver::SqlRow;
using appserver::SqlValue;

// Adds two nested levels under the head: the body rows hang on the head's qryBody field and the
// foot rows on the body's qryFoot field. The delete test needs both levels to see the order in
// which a document is taken apart.
class TdmTestBase : public TdmBase {
    KW_CLASS(TdmTestBase, TdmBase)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        cdsBody1 = New<TClientDataSet>(this);
        cdsBody1->SetName("cdsBody1");
        cdsFoot = New<TClientDataSet>(this);
        cdsFoot->SetName("cdsFoot");
    }
    bool OpenData() override
    {
        // The inherited call comes first because the links below look up fields of the opened
        // cdsMain. The order then goes down the levels: qryFoot can only be found once cdsBody1 is
        // linked and open. The inherited answer is held back until both links are made.
        const bool opened = inherited::OpenData();
        cdsBody1->SetDataSetField(static_cast<TDataSetField*>(cdsMain->FieldByName("qryBody")));
        cdsBody1->Open();
        cdsFoot->SetDataSetField(static_cast<TDataSetField*>(cdsBody1->FieldByName("qryFoot")));
        cdsFoot->Open();
        return opened;
    }
    TClientDataSet* cdsBody1 = nullptr;
    TClientDataSet* cdsFoot = nullptr;
};

// The form under test, with two edits and a grid on the head. Besides its controls it carries a
// script: Trace collects the calls the tests want to see, and SaveAnswer decides what DoSave
// reports.
class TfrmTestBase : public framework_testing::TFormUnderTest<"TfrmTestBase", TfrmBase, TdmTestBase, TfrmTestBase, 640, 400> {
public:
    using inherited = TFormUnderTest;
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        edTA015 = AddControl<TDBEdit>("edTA015", this, 8, 40, 120, 22);
        edTA041 = AddControl<TDBEdit>("edTA041", this, 8, 70, 120, 22);
        gdHead = AddControl<TwwDBGrid>("gdHead", this, 8, 100, 600, 200);
    }
    void SetupForm() override
    {
        // The controls are bound before the inherited call, which applies the field rights to
        // bound controls. A test calls SetupForm a second time and expects edTA041 to end unbound;
        // binding after the inherited call would put the field back.
        edTA015->SetDataSource(Dm()->dsMain);
        edTA015->SetDataField("TA015");
        edTA041->SetDataSource(Dm()->dsMain);
        edTA041->SetDataField("TA041");
        gdHead->SetDataSource(Dm()->dsMain);
        inherited::SetupForm();
    }
    void F2KeyDown(WORD& Key, TWinControl* Control) override
    {
        inherited::F2KeyDown(Key, Control);
        // Written after the inherited handling, in the form "F2(edTA015);". A null Control gives
        // "F2();" instead of being dereferenced.
        Trace += "F2(" + (Control ? Control->Name().str() : std::string()) + ");";
    }
    bool DoSave() override
    {
        // Stands in for the real save and does not call the inherited one, so nothing is posted or
        // sent here. The close test therefore still has to drop an edit after a "successful" save.
        Trace += "save;";
        return SaveAnswer;
    }
    TDBEdit* edTA015 = nullptr;
    TDBEdit* edTA041 = nullptr;
    TwwDBGrid* gdHead = nullptr;
    bool SaveAnswer = true;
    std::string Trace;
};

// The application server's data-rights answer, as scripted.
class TTestRightsServer : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    Variant GetBaseLimitedRecs(const AnsiString& prefix, const AnsiString& condition, int count)
    {
        // The call is logged before the scripted failure is raised, so a failed call leaves its
        // entry as well. An entry reads prefix|condition|count followed by a semicolon.
        Calls += prefix.str() + "|" + condition.str() + "|" + std::to_string(count) + ";";
        if (Fail)
            throw Exception("the server is gone");
        return Answer;
    }
    Variant Answer;
    bool Fail = false;
    std::string Calls;
};

const TAutoMemberTable& TTestRightsServer::ClassMembers()
{
    // Built at the first call and kept for the life of the process. It starts from the members of
    // TAutoObject, so those stay callable by name beside GetBaseLimitedRecs.
    static const TAutoMemberTable table = TAutoMembers<TTestRightsServer>(TAutoObject::ClassMembers())
        .Method("GetBaseLimitedRecs", &TTestRightsServer::GetBaseLimitedRecs);
    return table;
}

// The document-management server: checks a document out as File.
class TTestDms : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    int CheckOut(const Variant& params, Variant& out)
    {
        // Reads three parameters, so the caller must pass an array of at least that length; the
        // test expects them as "admin,R,DOC-1;". The path goes back through out as an array of one
        // element, and the return value is 0.
        Calls() += VarToStr(params[0]).str() + "," + VarToStr(params[1]).str() + "," + VarToStr(params[2]).str() + ";";
        out = VarArrayOf({File()});
        return 0;
    }
    // File and Calls are static because the test registers the class and never holds the object
    // itself. Their contents outlast a test and are shared by the parameterised runs, so a test
    // must set or clear them before it relies on them.
    static AnsiString& File()
    {
        static AnsiString file;
        return file;
    }
    static std::string& Calls()
    {
        static std::string calls;
        return calls;
    }
};

const TAutoMemberTable& TTestDms::ClassMembers()
{
    static const TAutoMemberTable table =
        TAutoMembers<TTestDms>(TAutoObject::ClassMembers()).Method("CheckOut", &TTestDms::CheckOut);
    return table;
}

class BaseFormTest : public framework_testing::HostedFormTest {
protected:
    void TearDown() override
    {
        HostedFormTest::TearDown();
        // The handler is taken out because the one set by the item document test captures a local
        // string by reference, and that string is gone by now. The form is null when a test ended
        // before Start, hence the check that follows.
        SetShellOpenHandler({});
        if (form)
            form->Free();
    }
    // Logs the user in, creates the form and initialises it. Rows the form should see at opening
    // must be in the database before this call. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value. TearDown frees the form, so a test must not.
    TfrmTestBase* Start(const char* user = "admin")
    {
        workCenter = framework_testing::LoggedInWorkCenter(world, user);
        form = framework_testing::NewHostedForm<TfrmTestBase>(workCenter);
        EXPECT_TRUE(form->Initialize(framework_testing::DemoStartParam(user)));
        return form;
    }
    TClientDataSet* Head() const { return form->Dm()->cdsMain; }
    std::string Panel(int i) const { return form->Status->Panels()->Items(i)->Text().str(); }

    // The number of rows of a table of the world's database.
    std::int64_t Rows(const std::string& table)
    {
        // Asks the database directly, not the form's data set, so it shows what was really stored.
        // The name is joined into the SQL text as it stands; pass fixed table names.
        return world.Db()->Query("SELECT COUNT(*) FROM " + table).Rows[0][0].AsInt();
    }

    // Held by the fixture so that it outlives the form: TearDown frees the form, and this
    // reference goes later, with the fixture.
    std::shared_ptr<workcenter::TWorkCenterManager> workCenter;
    TfrmTestBase* form = nullptr;
    ui_testing::TUser user;
};

TEST_P(BaseFormTest, OpensTheHeadInBrowseStateWithItsPositionAndServer)
{
    Start();
    ASSERT_TRUE(Head()->Active());
    EXPECT_FALSE(Head()->IsEmpty());
    // The tests read FFormState as 0 for browse, 1 for edit and 2 for add. They check it beside
    // the data set's own State, because the two must move together.
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Panel(0), GB("浏览").str());
    // The panel shows position/total. The total comes from FRecCount and not from the rows fetched
    // so far, which matters once the head arrives in packets.
    EXPECT_EQ(Panel(3), "1/" + std::to_string(form->Dm()->FRecCount));
    EXPECT_GT(form->Dm()->FRecCount, 0);
    EXPECT_EQ(form->Dm()->FMainTable, "QMSTA");
    EXPECT_FALSE(form->Dm()->FKeyFields.IsEmpty());
    EXPECT_NE(Panel(4).find(" - "), std::string::npos);
    EXPECT_TRUE(form->miAdd->Enabled());
    EXPECT_TRUE(form->miEdit->Enabled());
    EXPECT_TRUE(form->miExit->Enabled());
    // Showing the form reads the precision of the program's number fields.
    form->Show();
    EXPECT_EQ(form->Dm()->FFieldPrecisions->Values("TA009"), "16.2");
    EXPECT_EQ(form->Dm()->FFieldPrecisions->Values("TB017"), "16.4");
}

TEST_P(BaseFormTest, AddEditCancelAndEscapeFollowTheStates)
{
    Start();
    form->Show();
    // F5 adds: the head is emptied and a new record appended.
    user.Press(VK_F5);
    EXPECT_EQ(form->FFormState, 2);
    EXPECT_EQ(Head()->State(), dsInsert);
    EXPECT_EQ(Panel(0), GB("新增").str());
    EXPECT_FALSE(form->miAdd->Enabled());
    EXPECT_FALSE(form->miExit->Enabled());
    // Esc with a typed value asks; Cancel keeps the record.
    ASSERT_TRUE(user.Click("edTA015"));
    user.Type("x");
    // Leaving the control hands the typed text to the field, as data-aware edits do on losing
    // focus. The record then holds a change for Escape to ask about.
    user.Press(VK_TAB);
    // The answer is laid down before the key that raises the question, since the question is modal
    // and has to be answered while the key press is still being handled.
    user.Answer(mbCancel);
    user.Press(VK_ESCAPE);
    EXPECT_EQ(form->FFormState, 2);
    EXPECT_EQ(Head()->State(), dsInsert);
    EXPECT_EQ(user.TextOf("edTA015"), "x");
    user.Answer(mbOK);
    user.Press(VK_ESCAPE);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Head()->State(), dsBrowse);
    // Leaving the insert must take the appended record out of the change log too, or a later save
    // would send it.
    EXPECT_EQ(Head()->ChangeCount(), 0);

    // Edit: F6 reads the head again through the query dialog; F7 puts the
    // record into edit.
    user.OnDialog("TQBEForm", [&] { user.Click("BBOK"); });
    // Adding emptied the head, so there is no record to edit until the query has run. The dialog's
    // action is registered as an argument before F6 opens it.
    user.Press(VK_F6);
    ASSERT_FALSE(Head()->IsEmpty());
    user.Press(VK_F7);
    EXPECT_EQ(form->FFormState, 1);
    EXPECT_EQ(Head()->State(), dsEdit);
    EXPECT_EQ(Panel(0), GB("更改").str());
    // The audit stamp of the edit is there.
    EXPECT_EQ(Head()->FieldByName("MODIFIER")->AsString(), "admin");
    user.Answer(mbOK); // C 000002: the stamp is a change
    user.Press(VK_ESCAPE);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Head()->State(), dsBrowse);
}

TEST_P(BaseFormTest, TheCloseQuestionSavesDropsOrKeepsTheChanges)
{
    struct Case {
        const char* what;
        TMsgDlgBtn answer;
        bool saveAnswer;
        bool closes;
        const char* trace;
    };
    // Cancel and No must leave the trace empty, which proves that DoSave was not called. With Yes
    // the result of DoSave decides: true lets the form close, false keeps it open so that the
    // changes are not lost.
    const Case cases[] = {
        {"cancel stays", mbCancel, true, false, ""},
        {"yes saves", mbYes, true, true, "save;"},
        {"yes with a failed save stays", mbYes, false, false, "save;"},
        {"no drops", mbNo, true, true, ""},
    };
    Start();
    form->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One form serves the four cases, so the trace and the scripted answer are set anew for
        // each. The end of the loop brings the form back to state 0, without which the next F7
        // would not start from browse.
        form->Trace.clear();
        form->SaveAnswer = c.saveAnswer;
        user.Press(VK_F7);
        ASSERT_EQ(form->FFormState, 1);
        ASSERT_TRUE(user.TypeOver("edTA015", "y"));
        user.Answer(c.answer);
        EXPECT_EQ(form->CloseQuery(), c.closes);
        EXPECT_EQ(form->Trace, c.trace);
        if (c.answer == mbNo) {
            EXPECT_EQ(Head()->State(), dsBrowse);
        }
        // What is still in edit is dropped with Escape.
        if (form->FFormState != 0) {
            // Reached after Cancel and after the failed save, where the edit must survive the
            // question, and whenever the scripted DoSave has left the form in edit.
            framework_testing::DropWithEscape(user);
        }
        EXPECT_EQ(form->FFormState, 0) << user.Trace();
    }
    // In browse state nothing is asked.
    EXPECT_TRUE(form->CloseQuery());
}

TEST_P(BaseFormTest, RequiredFieldsStopThePostWithTheFieldsLabel)
{
    Start();
    // The list is tidied as it is taken in. Blanks around names go, the two cdsMain entries become
    // one, TA016 is kept once, and "x:" drops out because it names no field. Data sets stay in the
    // order in which they first appear.
    form->SetRequiredFields("cdsMain:TA015 , TA016;cdsMain:TA016,TA017; cdsBody1 :TB004;x:");
    EXPECT_EQ(form->FRequiredFields, "cdsMain:TA015,TA016,TA017;cdsBody1:TB004");
    form->Show();
    user.Press(VK_F7);
    ASSERT_EQ(form->FFormState, 1);
    ASSERT_TRUE(user.TypeOver("edTA015", ""));
    user.Press(VK_DELETE);
    // Going to another document in the list posts this one first.
    user.Answer(mbOK);
    // Clicking row 2 moves the cursor, and moving off an edited record posts it. The check for
    // required fields must stop that post, so the data set is still in dsEdit afterwards.
    ASSERT_TRUE(user.ClickCell("gdHead", 2, WideString(Head()->FieldByName("TA002")->DisplayLabel()).ToUtf8()));
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u);
    // Pos counts from 1 and gives 0 when the text is absent, so this says that the message
    // contains the field's label. One message in total means that the other required fields raised
    // none.
    EXPECT_NE(ScriptedUser().Shown()[0].Text.Pos(Head()->FieldByName("TA015")->DisplayLabel()), 0);
    EXPECT_EQ(Head()->State(), dsEdit);
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(form->FFormState, 0);
}

TEST_P(BaseFormTest, DeleteRemovesTheDocumentWithItsNestedRowsLastToFirst)
{
    // Edited here as an unconfirmed document: a confirmed one takes no change.
    world.Db()->Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
    Start();
    TdmTestBase* dm = form->Dm();
    ASSERT_FALSE(dm->cdsBody1->IsEmpty());
    std::string trace;
    // Hooks BeforeDelete to log level and key before the row goes, while the key can still be
    // read. The hooks stay in place for the F8 part below, so the trace has to be compared before
    // that.
    auto record = [&](const char* level, TClientDataSet* ds, const char* key) {
        ds->BeforeDelete = MakeEvent<void(TDataSet*)>([&trace, level, key](TDataSet* d) {
            trace += std::string(level) + ":" + Trim(d->FieldByName(key)->AsString()).str() + ";";
        });
    };
    record("B", dm->cdsBody1, "TB004");
    record("F", dm->cdsFoot, "TC005");
    std::string expected;
    // Builds the expected order by walking backwards: moving the body row switches cdsFoot to that
    // row's own foot rows. A last body row 2 with foot rows a and b gives "F:b;F:a;B:2;" before
    // row 1 is reached. An empty foot is at Bof straight after Last, so its loop does not run.
    for (dm->cdsBody1->Last(); !dm->cdsBody1->Bof(); dm->cdsBody1->Prior()) {
        for (dm->cdsFoot->Last(); !dm->cdsFoot->Bof(); dm->cdsFoot->Prior())
            expected += "F:" + Trim(dm->cdsFoot->FieldByName("TC005")->AsString()).str() + ";";
        expected += "B:" + Trim(dm->cdsBody1->FieldByName("TB004")->AsString()).str() + ";";
    }
    const std::int64_t heads = Rows("QMSTA");
    const std::int64_t items = Rows("QMSTB");
    ScriptedUser().AnswerMessage(mbOK);
    ASSERT_TRUE(CascadeDelete(dm->cdsMain, true, false));
    EXPECT_EQ(trace, expected);
    // The cascade has changed only the client's copy so far. Cancelling the updates brings the
    // rows back, so that F8 starts from the whole document. The item count is read after First
    // because the nested set shows the items of the current head.
    dm->cdsMain->CancelUpdates();
    dm->cdsMain->First();
    const int itemsOfHead = dm->cdsBody1->RecordCount();
    // The command: the head goes with its items, and the server stores it;
    // the counter's total loses it.
    const int total = form->Dm()->FRecCount;
    form->Show();
    user.Press(VK_F8);
    EXPECT_EQ(form->Dm()->FRecCount, total - 1);
    EXPECT_EQ(Rows("QMSTA"), heads - 1);
    EXPECT_EQ(Rows("QMSTB"), items - itemsOfHead);
    EXPECT_EQ(dm->cdsMain->ChangeCount(), 0);
    EXPECT_EQ(form->FFormState, 0);
}

TEST_P(BaseFormTest, ADeleteTheServerRefusesLeavesNothingInTheChangeLog)
{
    Start();
    ASSERT_FALSE(Head()->IsEmpty());
    const int rows = Head()->RecordCount();
    const std::int64_t heads = Rows("QMSTA");
    // Someone else saved the document meanwhile: the server refuses the
    // delete of the version this form holds.
    world.Db()->Execute("UPDATE QMSTA SET FLAG = COALESCE(FLAG, 0) + 7");
    form->Show();
    // Two answers for the two messages counted below. The row must come back after the refusal:
    // the record count is unchanged and the change log is empty.
    user.Answer(mbOK);
    user.Answer(mbOK);
    user.Press(VK_F8);
    EXPECT_EQ(ScriptedUser().Shown().size(), 2u);
    EXPECT_EQ(Head()->ChangeCount(), 0);
    EXPECT_EQ(Head()->RecordCount(), rows);
    EXPECT_EQ(form->FFormState, 0);
    // A later save has nothing of the delete to send.
    EXPECT_EQ(Head()->ApplyUpdates(0), 0);
    EXPECT_EQ(Rows("QMSTA"), heads);
}

TEST_P(BaseFormTest, ALargeHeadOpensInPacketsAndScrollingFetchesTheNext)
{
    {
        // The rows are written through a separate handle inside this block, which is released
        // before the form starts. The insert takes its columns from the query's own result, so it
        // copies a full row without naming the table's fields.
        auto db = world.Open();
        SqlResult r = db->Query("SELECT * FROM QMSTA");
        ASSERT_FALSE(r.Empty());
        const int key = r.ColumnIndex("TA002");
        std::string columns;
        std::string marks;
        for (std::size_t i = 0; i < r.Columns.size(); ++i) {
            columns += (i ? "," : "") + r.Columns[i].Name;
            marks += i ? ",?" : "?";
        }
        for (int n = 0; n < 45; ++n) {
            SqlRow row = r.Rows[0];
            // Gives the copies the keys P1000 to P1044, so the 45 rows differ from their model and
            // from one another in TA002. With at least one row there already, the total is 46 or
            // more.
            row[static_cast<std::size_t>(key)] = SqlValue("P" + std::to_string(1000 + n));
            db->Execute("INSERT INTO QMSTA (" + columns + ") VALUES (" + marks + ")", row);
        }
    }
    Start();
    ASSERT_TRUE(form->SetCondition(Head(), "", form->Dm()->FKeyFields));
    const int packet = Head()->PacketRecords();
    ASSERT_GT(packet, 0);
    // RecordCount of a client data set counts the rows fetched so far, here one packet, while
    // FRecCount holds the total on the server.
    EXPECT_EQ(Head()->RecordCount(), packet);
    EXPECT_GE(form->Dm()->FRecCount, 46);
    // "Next" through the first packet: at its last row the next one comes
    // and the cursor stands on its first row.
    form->Show();
    // Starts at 1 because the cursor is already on the first row. With a packet of 20, 19 clicks
    // reach row 20 without fetching; the click after the loop fetches the second packet, giving 40
    // rows with the cursor on row 21.
    for (int i = 1; i < packet; ++i)
        ASSERT_TRUE(user.ClickTool("下一个"));
    EXPECT_EQ(Head()->RecNo(), packet);
    ASSERT_TRUE(user.ClickTool("下一个"));
    EXPECT_EQ(Head()->RecordCount(), 2 * packet);
    EXPECT_EQ(Head()->RecNo(), packet + 1);
    EXPECT_EQ(Panel(3), std::to_string(packet + 1) + "/" + std::to_string(form->Dm()->FRecCount));
    // Ctrl+E: the last fetched row, then the next packet.
    user.Press('E', {ssCtrl});
    EXPECT_EQ(Head()->RecNo(), 2 * packet);
    user.Press('E', {ssCtrl});
    EXPECT_GT(Head()->RecordCount(), 2 * packet);
}

TEST_P(BaseFormTest, TheColourRowsOfTheCurrentHeadAreAskedByItsKeys)
{
    Start();
    ASSERT_TRUE(form->OpenColorDataByKey());
    const std::string where = form->FWhere.str();
    // rfind with position 0 returns 0 when the text starts with the pattern. The closing quote is
    // left out of the pattern because the value is trimmed here, while the condition may hold it
    // with its padding.
    EXPECT_EQ(where.rfind("QMSTA.TA001='" + Trim(Head()->FieldByName("TA001")->AsString()).str(), 0), 0u) << where;
    EXPECT_NE(where.find(" and QMSTA.TA026="), std::string::npos) << where;
}

TEST_P(BaseFormTest, AQueryReadsTheHeadAgainAndAFailedOneIsReported)
{
    Start();
    // "all" is no condition; the items follow the head read again.
    EXPECT_TRUE(form->SetCondition(Head(), "all", ""));
    EXPECT_TRUE(Head()->Active());
    EXPECT_TRUE(form->Dm()->cdsBody1->Active());
    EXPECT_FALSE(form->Dm()->cdsBody1->IsEmpty());
    EXPECT_EQ(form->FWhere, "all");
    // A condition the server refuses: reported, and answered False.
    ScriptedUser().AnswerMessage(mbOK);
    // The refused query leaves the head closed and must not throw out of SetCondition. The row
    // count afterwards shows that the second statement in the text did not run either.
    EXPECT_FALSE(form->SetCondition(Head(), "NOSUCHCOLUMN = 1; drop table QMSTA", ""));
    EXPECT_FALSE(Head()->Active());
    EXPECT_GT(Rows("QMSTA"), 0);
}

TEST_P(BaseFormTest, CurrenciesGiveTheirDigitsAndOnlyARealNotFoundIsKept)
{
    Start();
    TdmTestBase* dm = form->Dm();
    EXPECT_EQ(dm->GetCurrencyDigits("RMB", cdtPrice), 4);
    EXPECT_EQ(dm->GetCurrencyDigits("RMB", cdtMoney), 2);
    EXPECT_EQ(dm->GetCurrencyDigits("RMB", cdtUnitCost), 4);
    // Currency codes match in any letter case. The cache check below finds a single entry, so
    // "rmb" shares the one of "RMB", and the empty code, answered with -1, leaves no entry.
    EXPECT_EQ(dm->GetCurrencyDigits("rmb", cdtCostsAmount), 2);
    EXPECT_EQ(dm->GetCurrencyDigits("", cdtMoney), -1);
    // Without the counter nothing is known, and nothing is kept.
    const OleVariant counter = form->Brokers->Counter;
    // An empty Variant makes the lookup impossible. The answer is 0, just as for an unknown
    // currency, so the cache size is what tells the two apart: it stays at 1 here and grows to 2
    // once the counter is back and really reports that USD is not found.
    form->Brokers->Counter = Variant();
    EXPECT_EQ(dm->GetCurrencyDigits("USD", cdtMoney), 0);
    EXPECT_EQ(dm->FCurrencyCache.size(), 1u);
    form->Brokers->Counter = counter;
    // A currency the table does not have is kept as such.
    EXPECT_EQ(dm->GetCurrencyDigits("USD", cdtMoney), 0);
    EXPECT_EQ(dm->FCurrencyCache.size(), 2u);
    // The company's currency formats a money field.
    dm->SetCurrencyFields(nullptr, cdtMoney, "cdsMain:TA009");
    dm->ApplyNumberFormat("cdsMain:TA009", 2, true);
    // The amount typed into its cell of the list.
    form->Show();
    user.Press(VK_F7);
    ASSERT_EQ(form->FFormState, 1);
    const std::string amount = WideString(dm->cdsMain->FieldByName("TA009")->DisplayLabel()).ToUtf8();
    ASSERT_TRUE(user.ClickCell("gdHead", 1, amount));
    // Typed with its thousands separator and one decimal too many. The field itself takes 1234.57,
    // rounded to the two digits set above, and the cell shows the same value with the separator
    // put back.
    user.Type("1,234.567");
    user.Press(VK_RETURN);
    EXPECT_DOUBLE_EQ(dm->cdsMain->FieldByName("TA009")->AsFloat(), 1234.57);
    EXPECT_EQ(user.Cell("gdHead", 1, amount), "1,234.57");
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(form->FFormState, 0);
}

TEST_P(BaseFormTest, DataRightsAreCheckedOnTheServerAndNotGrantedWhenTheAnswerIsUnreadable)
{
    Start();
    TdmTestBase* dm = form->Dm();
    TOwned<TClientDataSet> rows = MakeOwned<TClientDataSet>(nullptr);
    // The order of these fields is the order of the parts in the row key, with the item last.
    // AppendRecord below fills them by position, so the two lists must be changed together.
    for (const char* name : {"TB001", "TB002", "TB003", "TBC01", "TB014", "TB004"})
        rows->FieldDefs()->Add(name, ftString, 4);
    rows->CreateDataSet();
    for (const char* item : {"I1", "I2", "I3", "I4", "I5", "I6"})
        rows->AppendRecord({"A", "B", "C", "D", "E", item});
    AnsiString denied;
    // The demo server keeps no record-level restriction: every row is
    // allowed.
    EXPECT_TRUE(dm->CheckDataRights(rows.get(), "D11", denied));
    EXPECT_EQ(denied, "");

    auto server = CreateAutoObject<TTestRightsServer>();
    // The real server is kept so that it can be put back at the end; the form is still in use
    // until TearDown frees it.
    const OleVariant real = dm->AppServer;
    dm->AppServer = Variant(std::shared_ptr<IDispatch>(server));
    // Each part is padded to four characters and joined with a hyphen, so I1 becomes "A   -B   -C
    // -D   -E   -I1  ". The scripted answers must match this padding exactly or the row counts as
    // denied.
    auto key = [](const char* item) { return AnsiString("A   -B   -C   -D   -E   -") + item + "  "; };
    struct Case {
        const char* what;
        Variant answer;
        bool fail;
        bool result;
        std::string denied;
        int recNo;
    };
    // An answer holds a count and an array of allowed keys. A count of 6 equals the number of
    // rows, so the list may be empty. With I1 and I2 allowed, I3 to I6 are denied, listed and
    // followed by "...", and the cursor stops on row 3. With I5 alone missing it stops on row 5.
    // An empty or failed answer denies "ALL".
    const Case cases[] = {
        {"all allowed", VarArrayOf({6, VarArrayOf({})}), false, true, "", 6},
        {"none", VarArrayOf({0, Variant()}), false, false, "ALL", 6},
        {"empty", Variant(), false, false, "ALL", 6},
        {"failure", Variant(), true, false, "ALL", 6},
        {"two allowed", VarArrayOf({2, VarArrayOf({key("I1"), key("I2")})}), false, false,
            (key("I3") + ";" + key("I4") + ";" + key("I5") + ";" + key("I6") + ";...").str(), 3},
        {"five allowed", VarArrayOf({5, VarArrayOf({key("I1"), key("I2"), key("I3"), key("I4"), key("I6")})}), false,
            false, key("I5").str(), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->Answer = c.answer;
        server->Fail = c.fail;
        // Starting on row 6 makes the final position telling: it stays 6 when there is no single
        // row to point at, and otherwise moves to the first denied row.
        rows->Last();
        EXPECT_EQ(dm->CheckDataRights(rows.get(), "D11", denied), c.result);
        EXPECT_EQ(denied.str(), c.denied);
        EXPECT_EQ(rows->RecNo(), c.recNo);
        // The controls must be enabled again on every way out, the server's failure included, or
        // the grids would stay frozen.
        EXPECT_FALSE(rows->ControlsDisabled());
    }
    EXPECT_EQ(server->Calls.rfind("D11_|QMSTB.TB001='", 0), 0u) << server->Calls;
    dm->AppServer = real;
}

TEST_P(BaseFormTest, LookupKeysOnReadOnlyControlsOpenNothing)
{
    Start();
    form->Show();
    form->edTA015->SetFocus();
    ScriptedUser().PressKey(VK_F2);
    EXPECT_EQ(form->Trace, "F2(edTA015);");
    form->Trace.clear();
    // A read-only control must stop the key before F2KeyDown is reached; the empty trace shows
    // that the handler was not called.
    form->edTA015->SetReadOnly(true);
    ScriptedUser().PressKey(VK_F2);
    EXPECT_EQ(form->Trace, "");
    // In browse state the help key is the program's page.
    AnsiString keyword;
    form->GetHelpKeyword("KWAT27", keyword);
    EXPECT_EQ(keyword, "KWAT270000");
}

TEST_P(BaseFormTest, FieldRightsMakeFieldsReadOnlyOrHideAndUnbindThem)
{
    Start();
    form->FPriceFields = "cdsMain:TA015";
    form->FPackageFields = "cdsMain:TA041";
    // The shift is done in 64 bits because bit 34 does not fit in an int. The rights, the field
    // lists and the system value must be in place before SetupForm, which applies them.
    form->Rights |= std::uint64_t(1) << 34;
    form->Brokers->SetSysValue("SYS024", "2");
    form->SetupForm();
    TField* ta015 = Head()->FieldByName("TA015");
    TField* ta041 = Head()->FieldByName("TA041");
    EXPECT_TRUE(ta015->ReadOnly());
    EXPECT_TRUE(form->edTA015->ReadOnly());
    EXPECT_FALSE(form->edTA015->TabStop());
    EXPECT_FALSE(ta041->Visible());
    EXPECT_EQ(form->edTA041->DataField(), "");
    EXPECT_FALSE(form->edTA041->Enabled());
}

TEST_P(BaseFormTest, QuickSearchRunsOnTheActiveGridWithoutFetching)
{
    Start();
    form->Show();
    std::string trace;
    // Takes the place of the dialog and notes the grid and the fetching flag as they are while the
    // search runs. It captures a local string, so it is removed again before the test ends.
    SetFindDialogRunner([&](TfrmBase* f, TwwDBGrid* grid) {
        trace += grid->Name().str() + (static_cast<TdmBase*>(f->DataModule)->FAutoFetch ? " fetching;" : " held;");
    });
    // With the focus on an edit Ctrl+F must not run the search. With the grid focused, fetching is
    // held during the search and switched on again afterwards, so that looking through the rows
    // does not pull in further packets.
    form->edTA015->SetFocus();
    ScriptedUser().PressKey('F', {ssCtrl});
    EXPECT_EQ(trace, "");
    form->gdHead->SetFocus();
    ScriptedUser().PressKey('F', {ssCtrl});
    EXPECT_EQ(trace, "gdHead held;");
    EXPECT_TRUE(form->Dm()->FAutoFetch);
    SetFindDialogRunner({});
    // The dialog's checks: an empty text stops it, a text not found is told.
    bool abort = false;
    ScriptedUser().AnswerMessage(mbOK);
    form->qvSearchDialog1BeforeSearch("", abort);
    EXPECT_TRUE(abort);
    ScriptedUser().AnswerMessage(mbOK);
    form->qvSearchDialog1AfterSearch("P9", false);
    ASSERT_EQ(ScriptedUser().Shown().size(), 2u);
    EXPECT_NE(ScriptedUser().Shown()[1].Text.Pos("\"P9\""), 0);
}

TEST_P(BaseFormTest, CtrlFOpensTheQuickSearchInChineseAndMovesToTheRowFound)
{
    Start();
    form->Show();
    TClientDataSet* head = form->Dm()->cdsMain;
    head->First();
    // Clicking a cell in the TA002 column makes that the active column, and the dialog is expected
    // to take its search field from it.
    ASSERT_TRUE(user.ClickCell("gdHead", 1, WideString(head->FieldByName("TA002")->DisplayLabel()).ToUtf8()));
    std::string seen;
    // Registered before Ctrl+F, because the steps run while the dialog is open. They write to
    // seen, which stays empty if the dialog never appears, so the comparison after the key press
    // fails in that case too.
    ScriptedUser().ActOnForm<TfrmSearchDlg>([&](TfrmSearchDlg* dlg) {
        seen = (dlg->Caption() == GB("快速定位") ? "caption;" : "other caption;") +
            std::string(dlg->btnNext->Caption() == GB("下一个(&N)") ? "next;" : "other next;");
        EXPECT_EQ(dlg->SelectedFieldName(), "TA002");
        user.TypeOver("cbbText", "20240002");
        user.Click("btnNext");
        seen += head->FieldByName("TA002")->AsString().str() + ";";
        // Not found: E 000032 names the text, and the row stays.
        user.Answer(mbOK);
        user.TypeOver("cbbText", "29999999");
        user.Click("btnNext");
        seen += head->FieldByName("TA002")->AsString().str() + ";";
        user.Click("btnClose");
    });
    user.Press('F', {ssCtrl});
    EXPECT_EQ(seen, "caption;next;20240002;20240002;");
    ASSERT_FALSE(ScriptedUser().Shown().empty());
    EXPECT_NE(ScriptedUser().Shown().back().Text.Pos("\"29999999\""), 0);
}

TEST_P(BaseFormTest, TheItemDocumentOpensOnlyFromTheUsersFolder)
{
    Start();
    TField* item = Head()->FindField("CD004C");
    ASSERT_NE(item, nullptr);
    world.Db()->Execute("UPDATE INVMB SET MB020 = 'DOC-1', MB021 = '2' WHERE MB001 = ?", {Trim(item->AsString()).str()});
    form->FItemFields = "cdsMain:CD004C";
    // Naming an item field is what makes the view command visible; the commands have to be updated
    // after FItemFields is set.
    form->UpdateCommands();
    EXPECT_TRUE(form->miViewItem->Visible());
    std::string opened;
    SetShellOpenHandler([&](const AnsiString& f) { opened += f.str() + ";"; });
    form->Show();
    // No document-management server: a message says so.
    UnregisterOleClass("VurerC.DMSClass1");
    ScriptedUser().AnswerMessage(mbOK);
    ScriptedUser().PressKey(VK_F10);
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u);
    EXPECT_NE(ScriptedUser().Shown()[0].Text.Pos("VurerC.DMSClass1"), 0);

    RegisterOleClass<TTestDms>("VurerC.DMSClass1");
    const AnsiString folder = ItemDocumentFolder("admin");
    ForceDirectories(folder);
    const AnsiString document = folder + "\\DOC-1.pdf";
    {
        TOwned<TStringList> text = MakeOwned<TStringList>();
        text->Add("%PDF");
        text->SaveToFile(document);
    }
    TTestDms::Calls().clear();
    TTestDms::File() = document;
    ScriptedUser().PressKey(VK_F10);
    EXPECT_EQ(TTestDms::Calls(), "admin,R,DOC-1;");
    EXPECT_EQ(opened, document.str() + ";");
    // A file elsewhere, or a program, is not handed to the shell.
    for (const AnsiString& file : {AnsiString("C:\\Varnel\\DOC-1.pdf"), folder + "\\setup.exe"}) {
        SCOPED_TRACE(file.str());
        TTestDms::File() = file;
        ScriptedUser().AnswerMessage(mbOK);
        ScriptedUser().PressKey(VK_F10);
    }
    EXPECT_EQ(opened, document.str() + ";");
    UnregisterOleClass("VurerC.DMSClass1");
}

TEST_P(BaseFormTest, TheUsersScreenSettingsMarkRequiredFields)
{
    // Stored before Start, so the settings are there when the form reads them. The entry names the
    // control edTA041, not a field; the form adds the field that control is bound to, after TA015,
    // and moves the control from 8 to 200.
    world.Db()->Execute("INSERT INTO SVRFORMAT (COMPANY_ID, PROGRAM_ID, USER_ID, CONTENT) VALUES (?, ?, ?, ?)",
        {"DEMO", "KWAT27", "admin",
            "<MT_User CompanyID=\"\" ProgID=\"\"><Components><Component ID=\"edTA041\"><Required>-1</Required>"
            "<Left>200</Left></Component></Components></MT_User>"});
    Start();
    form->SetRequiredFields("cdsMain:TA015");
    form->Show();
    EXPECT_EQ(form->FRequiredFields, "cdsMain:TA015,TA041");
    EXPECT_EQ(form->edTA041->Left(), 200);
}

TEST_P(BaseFormTest, PerUserOptionsAreReadFromTheServer)
{
    Start();
    // Writes an option through the same counter the form reads from. The path joins section and
    // name with a slash, while GetUserDefineBool takes them as two arguments.
    auto set = [&](const char* path, const char* value) {
        Variant answer;
        form->Brokers->CallCounter("SetUserDefine",
            VarArrayOf({"DEMO", "admin", "KWAT27", path, value}), answer);
    };
    set("InputSettings001/IsFocusPageOne", "False");
    set("InputSettings002/IsKeepOnAdd", "true");
    set("NumberFieldsSetting/MoneyFieldThousand", "false");
    set("NumberFieldsSetting/QuantityFieldAutoZero", "TRUE");
    // Only "True" itself is true for the form's options; the number options
    // take it in any letter case; missing ones keep the default.
    EXPECT_FALSE(form->GetUserDefineBool("InputSettings001", "IsFocusPageOne", true));
    // A stored value other than "True" means False and does not fall back to the default: "true"
    // gives False here although the default passed is true. The default applies to a missing name,
    // as the next check shows.
    EXPECT_FALSE(form->GetUserDefineBool("InputSettings002", "IsKeepOnAdd", true));
    EXPECT_TRUE(form->GetUserDefineBool("InputSettings002", "Missing", true));
    EXPECT_FALSE(form->GetUserDefineBool("NoSuchSection", "IsKeepOnAdd", false));
    form->Dm()->LoadNumberFieldsSetting();
    EXPECT_FALSE(form->Dm()->FMoneyThousand);
    EXPECT_TRUE(form->Dm()->FQuantityAutoZero);
    EXPECT_TRUE(form->Dm()->FMoneyAutoZero);
}

// A fixture of its own, so that the picture test can be instantiated for the local way alone
// instead of for the full list of servers.
class BasePictureTest : public BaseFormTest {};

TEST_P(BasePictureTest, TheFormRendersItsToolBarStatusBarAndData)
{
    InitDisplay();
    Start();
    // Without a border the rendered picture has exactly the form's width and height, and client
    // coordinates can be used directly as pixel positions.
    form->SetBorderStyle(bsNone);
    form->Show();
    // The process id keeps test processes running side by side from writing the same file. The
    // file is removed once loaded, before the checks, so a failed check leaves nothing behind.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("kw_base_form_" + std::to_string(::getpid()) + ".png")).string();
    RenderToPng(form, file.c_str());
    TOwned<TBitmap> png = MakeOwned<TBitmap>();
    LoadFromPng(png.get(), file.c_str());
    std::filesystem::remove(file);
    EXPECT_EQ(png->Width(), form->Width());
    EXPECT_EQ(png->Height(), form->Height());
    // The status bar's state text and the grid's rows are drawn.
    auto dark = [&](TControl* c, const TRect& r) {
        const TPoint o = form->ScreenToClient(c->ClientToScreen(Point(0, 0)));
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const TColor p = png->Pixel(o.X + x, o.Y + y);
                n += GetRValue(p) < 100 && GetGValue(p) < 100 && GetBValue(p) < 100;
            }
        return n;
    };
    EXPECT_GT(dark(form->Status, form->Status->PanelRect(0)), 10);
    EXPECT_GT(dark(form->gdHead, form->gdHead->CellRect(2, 1)), 10);
}

INSTANTIATE_TEST_SUITE_P(Ways, BaseFormTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);
INSTANTIATE_TEST_SUITE_P(Ways, BasePictureTest,
    ::testing::Values(ServerParam{Way::Local, "sqlite"}), appserver::testing::ServerParamName);

// ---------------------------------------------------------------------------
// Rights

class BaseRightsTest : public BaseFormTest {};

TEST_P(BaseRightsTest, RecordClassDecidesThePermissionsUnderRight31)
{
    Start();
    // The list carries one group in single quotes and one in double quotes; the cases for G01 and
    // G02 check that both are recognised.
    form->GroupList = "'G01',\"G02\"";
    // Builds the mask from bit numbers: rights({31, 36}) is 2^31 + 2^36. The 64-bit one is needed
    // because the numbers go past 31.
    auto rights = [](std::initializer_list<int> ns) {
        std::uint64_t r = 0;
        for (int n : ns)
            r |= std::uint64_t(1) << n;
        return r;
    };
    struct Case {
        const char* creator;
        const char* group;
        bool edit;
    };
    // Right 31 makes the record's class count. A document of the user's group is refused because
    // right 47 is not in the mask, while one of a foreign group is allowed through right 54. Own
    // records are tested first: admin with G09 and no creator with G01 both pass.
    const Case cases[] = {
        {"admin", "G09", true},  // own
        {"", "G01", true},       // no creator counts as own
        {"other", "G01", false}, // group (single quotes), no right 47
        {"other", "G02", false}, // group (double quotes)
        {"other", "G09", true},  // other: right 54
    };
    form->Rights = rights({31, 36, 37, 38, 54});
    ASSERT_TRUE(Head()->Active());
    // The document as stored by its creator in the group, found again.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.creator) + "/" + c.group);
        world.Db()->Execute("UPDATE QMSTA SET CREATOR = ?, USR_GROUP = ? WHERE COMPANY = 'DEMO' AND TA002 = '20240002'",
            {c.creator, c.group});
        // The update goes past the form, so the record has to be read again before FCanEdit can
        // reflect its new creator and group.
        ASSERT_TRUE(form->SetCondition(Head(), "QMSTA.TA002 = '20240002'", ""));
        EXPECT_EQ(form->FCanEdit, c.edit);
    }
}

TEST_P(BaseRightsTest, HostBitsAndExtraRightsDecideTheButtonsAndTheCommandsAskAgain)
{
    Start();
    // Right 31 is taken out so that the record's creator and group play no part, and what is
    // refused below comes from the host's bits and the extra rights.
    form->Rights = DefaultFormRights & ~(std::uint64_t(1) << 31);
    form->HostRights = 511 & ~hrEdit;
    // Pairs of button and Y or N. The pair without a name and the pair without a value must be
    // passed over without upsetting the two real ones.
    form->ExPower = "btnDelete=N;btnPrint=Y;=Y;x=";
    form->ApplyRights();
    EXPECT_FALSE(form->btnEdit->Enabled());
    EXPECT_FALSE(form->miEdit->Enabled());
    EXPECT_FALSE(form->btnDelete->Enabled());
    EXPECT_TRUE(form->btnPrint->Enabled());
    EXPECT_TRUE(form->btnAdd->Enabled());
    // The commands refuse what the buttons would refuse, whatever their
    // state: a button enabled by hand does not open the command.
    form->Show();
    form->btnEdit->SetEnabled(true);
    form->btnDelete->SetEnabled(true);
    ASSERT_TRUE(user.Click("btnEdit"));
    ASSERT_TRUE(user.Click("btnDelete"));
    // No message means that delete was refused before its confirmation question, not merely
    // answered with no.
    EXPECT_TRUE(user.Messages().empty()) << user.Trace();
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Head()->State(), dsBrowse);
    // Without right 36 add is refused.
    form->Rights &= ~(std::uint64_t(1) << 36);
    form->ApplyRights();
    EXPECT_FALSE(form->miAdd->Enabled());
    form->btnAdd->SetEnabled(true);
    ASSERT_TRUE(user.Click("btnAdd"));
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Head()->State(), dsBrowse);
}

INSTANTIATE_TEST_SUITE_P(Ways, BaseRightsTest,
    ::testing::Values(ServerParam{Way::Local, "sqlite"}), appserver::testing::ServerParamName);

} // namespace
