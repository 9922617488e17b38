// The master-detail document form over the demo database, in-process and
// through the daemon, on SQLite and PostgreSQL: a document with items and
// defects added and saved whole with the server's number, edited, sorted,
// refreshed and deleted; a daemon killed in the middle of that save; a
// confirmed document that neither the form nor a crafted delta changes;
// confirm, un-confirm, void and its cancel through the transaction manager,
// and the batch confirm; copying a document.

#include "framework/DoubleCF.h"
#include "framework/HostedFormTesting_test.h"
#include "framework/QVConfirmDate.h"
#include "framework/QvCopy.h"
#include "framework/QvQBE.h"
#include "framework/QvSimpleBodyCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/QvzEdit.h"

#include "host/Brokers.h"
#include "host/HostTesting_test.h"
#include "host/LibVCLs.h"

#include "outside/appserver/ChildDaemonTesting_test.h"
#include "outside/appserver/ServerTesting_test.h"
#include "outside/txmanager/TxnManager.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Screen.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/dbctrls/DBCtrls.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using appserver::testing::ChildDaemon;
using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::Way;
using appserver::testing::WayOf;

// The inspection document as the real program holds it: the defects of
// each item (cdsFoot) nested in the items, numbered by the server. The foot
// keys follow their item's keys when the head's are final, as the nested
// detail editor keeps them.
class TdmTestDouble : public TdmDouble {
    KW_CLASS(TdmTestDouble, TdmDouble)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        cdsFoot = New<TClientDataSet>(this);
        cdsFoot->SetName("cdsFoot");
        dsFoot = New<TDataSource>(this);
        dsFoot->SetName("dsFoot");
        dsFoot->SetDataSet(cdsFoot);
        cdsFoot->OnNewRecord = MakeEvent<void(TDataSet*)>([this](TDataSet* d) {
            StampAuditFields(d);
            CopyItemKeys();
            FillNullFields(d);
        });
        cdsFoot->AfterEdit = MakeEvent<void(TDataSet*)>([this](TDataSet* d) { StampAuditFields(d); });
    }
    bool OpenData() override
    {
        const bool opened = inherited::OpenData();
        SetAutoNumber(true);
        if (opened && !cdsFoot->Active()) {
            cdsFoot->SetDataSetField(static_cast<TDataSetField*>(cdsBody1->FieldByName("qryFoot")));
            cdsFoot->Open();
        }
        return opened;
    }
    void SetMainDefaults() override
    {
        inherited::SetMainDefaults();
        SetAutoNumber(true);
    }
    void CopyKeysToBody() override
    {
        inherited::CopyKeysToBody();
        TControlsDisabled quiet(*cdsBody1);
        for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next())
            for (cdsFoot->First(); !cdsFoot->Eof(); cdsFoot->Next()) {
                cdsFoot->Edit();
                CopyItemKeys();
                cdsFoot->Post();
            }
    }
    void CopyItemKeys()
    {
        static const char* const pairs[][2] = {{"TB001", "TC001"}, {"TB002", "TC002"}, {"TB003", "TC003"},
            {"TBC01", "TCC01"}, {"TB014", "TC008"}, {"TB004", "TC004"}};
        for (const auto& p : pairs)
            cdsFoot->FieldByName(p[1])->SetValue(cdsBody1->FieldByName(p[0])->Value());
    }

    TClientDataSet* cdsFoot = nullptr;
    TDataSource* dsFoot = nullptr;
};

// The defect window as the inspection program makes it: the nested detail
// editor over the current item's defect rows.
class TfrmTestDefects : public TfrmSimpleBody {
    KW_CLASS(TfrmTestDefects, TfrmSimpleBody)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        OnCreate = MakeEvent(this, &TfrmTestDefects::FormCreate);
    }
    void FormCreate(TObject* Sender)
    {
        auto* document = static_cast<TfrmRadical*>(Owner());
        DBGrid->SetDataSource(static_cast<TDataSource*>(document->DataModule->FindComponent("dsFoot")));
        TfrmSimpleBody::FormCreate(Sender);
    }
};

class TfrmTestDouble : public framework_testing::TFormUnderTest<"TfrmTestDouble", TfrmDouble, TdmTestDouble, TfrmTestDouble, 800, 600> {
public:
    using inherited = TFormUnderTest;
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        // The remark's edit as the inspection form has it on its first page,
        // with the document's keys and its inspection kind in a row below it.
        edTA015 = AddControl<TQvBtnDBEdit>("edTA015", tbsHead1, 88, 8, 470, 22);
        // The body grid's row button that opens the current item's defects,
        // where the inspection form has it.
        gdBody1IButton = AddControl<TSpeedButton>("gdBody1IButton", gdBody1, 0, 0, 12, 18);
        gdBody1IButton->SetCaption("+");
        gdBody1IButton->SetHint(GB("单身明细"));
        gdBody1IButton->SetShowHint(true);
        gdBody1IButton->OnClick = MakeEvent(this, &TfrmTestDouble::gdBody1IButtonClick);
        int left = 8;
        for (const char* name : {"edTA001", "edTA002", "edTA003", "edTAC04", "edTA011"}) {
            headEdits.push_back(AddControl<TQvDBEdit>(name, tbsHead1, left, 38, 110, 22));
            left += 120;
        }
    }
    void SetupForm() override
    {
        edTA015->SetDataSource(Dm()->dsMain);
        edTA015->SetDataField("TA015");
        for (TQvDBEdit* e : headEdits) {
            e->SetDataSource(Dm()->dsMain);
            e->SetDataField(e->Name().SubString(3, 5));
        }
        inherited::SetupForm();
        SetConfirmField("TA014");
        SetConfirmDateField("TA004");
        SetSignOffStatusField("TA021");
        SetBodyConfirmField("TB011");
    }
    bool BeforeConfirm(std::uint8_t Action) override
    {
        Trace += "before(" + std::to_string(Action) + ");";
        const bool veto = !Veto.IsEmpty() && Dm()->cdsMain->FieldByName("TA002")->AsString() == Veto;
        return !veto && inherited::BeforeConfirm(Action);
    }
    void AfterSave() override { Trace += "saved;"; }
    bool Initialize(const OleVariant& Param) override
    {
        const bool started = inherited::Initialize(Param);
        if (started)
            DefectForm = CreateSimpleBodyForm<TfrmTestDefects>(this);
        return started;
    }
    // The item is stored before its defects are shown, as the inspection
    // form does.
    void gdBody1IButtonClick(TObject*)
    {
        if (GetCaptureControl() == gdBody1IButton)
            SetCaptureControl(nullptr);
        TClientDataSet* body = Dm()->cdsBody1;
        if (body->State() == dsInsert || body->State() == dsEdit)
            body->Post();
        DefectForm->ShowModal();
        if (gdBody1->CanFocus())
            gdBody1->SetFocus();
    }

    TQvBtnDBEdit* edTA015 = nullptr;
    TSpeedButton* gdBody1IButton = nullptr;
    TfrmTestDefects* DefectForm = nullptr;
    std::vector<TQvDBEdit*> headEdits;
    // BeforeConfirm refuses the document of this number.
    AnsiString Veto;
    std::string Trace;
};

// The head of a new document typed on its first page: the remark, the first
// arrival's keys with that line and the kind; Shift+Tab stores the last one
// and stays in the head (leaving it for the body would post it).
void TypeNewHead(ui_testing::TUser& user, const char* line, const char* remark)
{
    ASSERT_TRUE(user.ClickTab("pgHead", "详细字段"));
    for (auto [edit, value] : {std::pair{"edTA015", remark}, {"edTA001", "3401"}, {"edTA002", "20240001"},
             {"edTA003", line}, {"edTAC04", "0001"}, {"edTA011", "2"}})
        ASSERT_TRUE(user.TypeOver(edit, value));
    user.Press(VK_TAB, {ssShift});
    ASSERT_EQ(user.Focused(), "edTAC04");
}

// An item of a new document typed into the body grid at that row: entering
// the empty grid starts the first item, Down on the last row appends the
// next one; its quantity, and its remark when there is one, typed into
// their cells, Tab storing each.
void TypeItem(ui_testing::TUser& user, int Row, int Quantity, const std::string& Remark = {})
{
    if (Row == 1)
        ASSERT_TRUE(user.Click("gdBody1"));
    else
        user.Press(VK_DOWN);
    ASSERT_EQ(user.ShownRows("gdBody1"), Row);
    ASSERT_TRUE(user.ClickCell("gdBody1", Row, "TB005"));
    user.Type(std::to_string(Quantity));
    user.Press(VK_TAB);
    if (Remark.empty())
        return;
    ASSERT_TRUE(user.ClickCell("gdBody1", Row, "TB013"));
    user.Type(Remark);
    user.Press(VK_TAB);
}

// The items of a new document, their quantities from the first.
void TypeItems(ui_testing::TUser& user, int Items, int FirstQuantity)
{
    for (int i = 0; i < Items; ++i)
        ASSERT_NO_FATAL_FAILURE(TypeItem(user, i + 1, FirstQuantity + i));
}

class DoubleFormTest : public framework_testing::HostedFormTest {
protected:
    void SetUp() override
    {
        HostedFormTest::SetUp();
        if (IsSkipped())
            return;
        txmanager::RegisterTransactionManager();
    }
    void TearDown() override
    {
        HostedFormTest::TearDown();
        EXPECT_TRUE(ScriptedUser().Failure().IsEmpty()) << ScriptedUser().Failure().str();
        if (form)
            form->Free();
        workcenter::SetWorkCenterSettings({});
    }
    // The form as the host starts it for the user; the transaction manager
    // reaches the server the way the form does.
    TfrmTestDouble* Start(const char* user = "admin")
    {
        center = framework_testing::LoggedInWorkCenter(world, user);
        workcenter::TWorkCenterSettings settings;
        if (WayOf(GetParam()) == Way::Daemon) {
            settings.Address = "localhost";
            settings.Port = world.RunningDaemon().Port();
        }
        workcenter::SetWorkCenterSettings(settings);
        form = framework_testing::NewHostedForm<TfrmTestDouble>(center);
        EXPECT_TRUE(form->Initialize(framework_testing::DemoStartParam(user)));
        form->FIsKeepOnAdd = false;
        return form;
    }
    TClientDataSet* Head() const { return form->Dm()->cdsMain; }
    TClientDataSet* Body() const { return form->Dm()->cdsBody1; }
    TClientDataSet* Foot() const { return form->Dm()->cdsFoot; }
    std::string Stored(const std::string& sql) { return world.Db()->Query(sql).Rows.at(0).at(0).AsText(); }
    void Show(const char* where)
    {
        ASSERT_TRUE(form->SetCondition(Head(), where, ""));
        ASSERT_FALSE(Head()->IsEmpty());
    }
    // Two more unconfirmed documents of the first arrival, lines 0005 and
    // 0006 (numbers 20240005, 20240006).
    void AddOpenDocuments()
    {
        for (const char* line : {"0005", "0006"})
            world.Db()->Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA014, TA021, FLAG, CREATOR) "
                                "VALUES ('DEMO', '3401', ?, ?, '0001', '0001', 'N', 'N', 1, 'admin')",
                {line == std::string("0005") ? "20240005" : "20240006", line});
    }
    // A new document on line Line of the first arrival, typed: its head,
    // then Items items with their quantities and remarks; the server gives
    // its number at the save.
    void FillNewDocument(const char* Line, int Items)
    {
        ui_testing::TUser user;
        TypeNewHead(user, Line, "new");
        for (int i = 0; i < Items; ++i)
            ASSERT_NO_FATAL_FAILURE(TypeItem(user, i + 1, 10 + i, "item " + std::to_string(i)));
    }
    // A defect of the item at that screen row, typed into the defect window
    // its row button opens: the reason and its count, F7 to store it,
    // Escape to close the window.
    void TypeDefect(ui_testing::TUser& user, int Row, const char* Reason)
    {
        ASSERT_TRUE(user.ClickCell("gdBody1", Row, "TB005"));
        user.OnDialog("TfrmTestDefects", [&] {
            ASSERT_TRUE(user.ClickCell("DBGrid", 1, "TC005"));
            user.Type(Reason);
            ASSERT_TRUE(user.ClickCell("DBGrid", 1, "TC006"));
            user.Type("1");
            user.Press(VK_F7);
            user.Press(VK_ESCAPE);
        });
        ASSERT_TRUE(user.Click("gdBody1IButton"));
    }

    std::shared_ptr<workcenter::TWorkCenterManager> center;
    TfrmTestDouble* form = nullptr;
};

TEST_P(DoubleFormTest, ADocumentIsAddedSavedWholeWithTheServersNumberEditedSortedRefreshedAndDeleted)
{
    Start();
    form->Show();
    ui_testing::TUser user;
    user.Press(VK_F5);
    ASSERT_EQ(form->FFormState, 2);
    EXPECT_TRUE(form->pgBody->Visible());
    EXPECT_TRUE(form->gdBody1->KeyOptions().Contains(dgAllowInsert));
    FillNewDocument("0003", 2);
    // The number the server gives reaches the items at the save: until then
    // their cells of it show nothing.
    ASSERT_TRUE(user.ScrollToColumn("gdBody1", "TB014"));
    EXPECT_EQ(user.ColumnTexts("gdBody1", "TB014"), (std::vector<std::string>{"", ""}));
    user.Answer(mbOK); // I 000006: the number the server gave
    user.Press(VK_F12);
    EXPECT_FALSE(form->FLastSaveFailed);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(form->Trace, "saved;");
    EXPECT_EQ(form->FNewDocNo, "0001");
    const std::string doc = " WHERE TA001 = '3401' AND TA002 = '20240001' AND TA003 = '0003'";
    const std::string items = " WHERE TB002 = '20240001' AND TB003 = '0003'";
    EXPECT_EQ(Stored("SELECT TA026 || '|' || TA015 || '|' || TA014 FROM QMSTA" + doc), "0001|new|N");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTB" + items + " AND TB014 = '0001' AND TB013 LIKE 'item %'"), "2");
    // The head is read again by its new number, and its items show it.
    ASSERT_EQ(Head()->RecordCount(), 1);
    EXPECT_EQ(Head()->FieldByName("TA026")->AsString(), "0001");
    ASSERT_TRUE(user.ScrollToColumn("gdBody1", "TB014"));
    EXPECT_EQ(user.ColumnTexts("gdBody1", "TB014"), (std::vector<std::string>{"0001", "0001"}));

    // Edit the head and an item; the status bar counts the items and shows
    // the current item's key.
    form->FKeyDisplayFieldNames = "TB004,TB013";
    form->BindKeyDisplay();
    user.Press(VK_F7);
    ASSERT_EQ(form->FFormState, 1);
    EXPECT_EQ(form->Status->Panels()->Items(2)->Text(), GB("单身笔数"));
    EXPECT_EQ(form->Status->Panels()->Items(3)->Text(), "1/2");
    ASSERT_TRUE(user.ClickCell("gdBody1", 2, "TB005"));
    EXPECT_EQ(form->Status->Panels()->Items(3)->Text(), "2/2");
    EXPECT_EQ(form->Status->Panels()->Items(1)->Text(), Body()->FieldByName("TB004")->AsString() + " item 1");
    // A new item, appended by Down on the last one, takes the inherited
    // fields of the last one; Up leaves it untouched, which drops it.
    form->FInheritFields = "TB013";
    user.Press(VK_DOWN);
    ASSERT_EQ(user.ShownRows("gdBody1"), 3);
    ASSERT_TRUE(user.ClickCell("gdBody1", 3, "TB013"));
    EXPECT_EQ(user.Cell("gdBody1", 3, "TB013"), "item 1");
    user.Press(VK_UP);
    ASSERT_EQ(user.ShownRows("gdBody1"), 2);
    // A defect for each item, typed into its defect window.
    for (int row = 1; row <= 2; ++row)
        ASSERT_NO_FATAL_FAILURE(TypeDefect(user, row, "D01"));
    ASSERT_TRUE(user.ClickTab("pgHead", "详细字段"));
    ASSERT_TRUE(user.TypeOver("edTA015", "edited"));
    ASSERT_TRUE(user.ClickCell("gdBody1", 1, "TB013"));
    user.Type("first item edited");
    user.Press(VK_TAB);
    user.Press(VK_F12);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Stored("SELECT TA015 FROM QMSTA" + doc), "edited");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTB" + items + " AND TB013 = 'first item edited'"), "1");
    // The defects went with the document, under their items' keys.
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTC WHERE TC002 = '20240001' AND TC003 = '0003' AND TC008 = '0001' AND "
                     "TC005 = 'D01'"), "2");

    // Sorting the items by a title: ascending, descending.
    {
        const std::string title = WideString(Body()->FieldByName("TB005")->DisplayLabel()).ToUtf8();
        ASSERT_TRUE(user.ClickTitle("gdBody1", title));
        EXPECT_EQ(user.ColumnTexts("gdBody1", title), (std::vector<std::string>{"10", "11"}));
        ASSERT_TRUE(user.ClickTitle("gdBody1", title));
        // The current item moves down, and the grid brings its cell back.
        ASSERT_TRUE(user.ScrollToColumn("gdBody1", title));
        EXPECT_EQ(user.ColumnTexts("gdBody1", title), (std::vector<std::string>{"11", "10"}));
    }

    // After saving an edited document the refresh shows it alone; the next
    // one reads from it on (the second arrival's document follows it).
    form->RefreshData();
    EXPECT_EQ(Head()->RecordCount(), 1);
    form->RefreshData();
    EXPECT_EQ(Head()->RecordCount(), 2);
    EXPECT_EQ(Head()->FieldByName("TA003")->AsString(), "0003");

    user.Answer(mbOK); // C 000001
    user.Press(VK_F8);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTA" + doc), "0");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTB" + items), "0");
}

TEST_P(DoubleFormTest, AConfirmedDocumentIsNeitherEditedNorDeletedByTheFormNorByADeltaSentStraightToTheServer)
{
    Start();
    Show("QMSTA.TA002 = '20240001'");
    form->Show();
    ui_testing::TUser user;
    EXPECT_TRUE(form->IsConfirmedOrVoid());
    EXPECT_FALSE(user.Enabled("btnEdit"));
    EXPECT_FALSE(user.Enabled("btnDelete"));
    EXPECT_FALSE(user.Enabled("btnConfirm"));
    EXPECT_TRUE(user.Enabled("btnUnConfirm"));
    EXPECT_EQ(form->ImgConfirm->Picture()->Width(), 49);
    // Their keys do nothing; the operations refuse it themselves, silently,
    // for a caller that does not look at the buttons (a launch to edit).
    user.Press(VK_F7);
    user.Press(VK_F8);
    EXPECT_FALSE(form->DoEdit());
    EXPECT_FALSE(form->DoDelete(false));
    EXPECT_TRUE(ScriptedUser().Shown().empty()) << user.Trace();
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Head()->State(), dsBrowse);

    // A delta that changes it anyway is refused by the server.
    const std::string stored = Stored("SELECT TA015 || '|' || CAST(FLAG AS INTEGER) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240001'");
    Head()->Edit();
    Head()->FieldByName("TA015")->SetAsString("forced");
    Head()->Post();
    ScriptedUser().AnswerMessage(mbOK); // the reconcile report
    EXPECT_FALSE(form->Dm()->ApplyDataSet(Head()));
    Head()->CancelUpdates();
    Head()->Delete();
    ScriptedUser().AnswerMessage(mbOK);
    EXPECT_GT(Head()->ApplyUpdates(0), 0);
    Head()->CancelUpdates();
    EXPECT_EQ(Stored("SELECT TA015 || '|' || CAST(FLAG AS INTEGER) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240001'"), stored);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240001'"), "2");
}

TEST_P(DoubleFormTest, ConfirmUnconfirmVoidAndItsCancelGoThroughTheServerAndShowTheirStamps)
{
    Start();
    Show("QMSTA.TA002 = '20240002'");
    form->Show();
    ui_testing::TUser user;
    EXPECT_TRUE(user.Enabled("btnConfirm"));
    EXPECT_TRUE(user.Enabled("btnInvalid"));
    EXPECT_FALSE(user.Enabled("btnUnConfirm"));
    EXPECT_EQ(form->ImgConfirm->Picture()->Graphic(), nullptr);
    const std::string doc = " FROM QMSTA WHERE TA002 = '20240002'";

    // Confirm, on the tool bar: the date dialog starts on today's date
    // (SYS025 "1"), the user takes it and the server writes it.
    user.OnDialog("TQVConfirmDateForm", [&] { ASSERT_TRUE(user.Click("btnOK")); });
    ASSERT_TRUE(user.ClickTool("审核"));
    EXPECT_EQ(Stored("SELECT TA014 || '|' || TA020 || '|' || TA004" + doc), "Y|admin|20240315");
    EXPECT_EQ(form->ConfirmField()->AsString(), "Y");
    EXPECT_FALSE(user.Enabled("btnConfirm"));
    EXPECT_TRUE(user.Enabled("btnUnConfirm"));
    EXPECT_NE(form->ImgConfirm->Picture()->Graphic(), nullptr);

    ASSERT_TRUE(user.ClickTool("撤销审核"));
    EXPECT_EQ(Stored("SELECT TA014" + doc), "N");
    EXPECT_EQ(form->ConfirmField()->AsString(), "N");
    EXPECT_EQ(form->ImgConfirm->Picture()->Graphic(), nullptr);

    // Void, chosen on the tool bar: asked first; the code reaches every
    // item; the save is stamped like any other.
    const int flag = StrToInt(Stored("SELECT CAST(FLAG AS INTEGER)" + doc));
    user.Answer(mbOK); // C 200002
    ASSERT_TRUE(user.ClickTool("作废"));
    EXPECT_EQ(Stored("SELECT TA014 || '|' || MODIFIER || '|' || MODI_DATE || '|' || CAST(FLAG AS INTEGER)" + doc),
        "V|admin|20240315|" + std::to_string(flag >= 999 ? 0 : flag + 1));
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTB WHERE TB002 = '20240002' AND TB011 = 'V'"), "1");
    EXPECT_EQ(form->ConfirmField()->AsString(), "V");
    EXPECT_FALSE(user.Enabled("btnConfirm"));
    EXPECT_FALSE(user.Enabled("btnInvalid"));
    EXPECT_FALSE(user.Enabled("btnEdit"));
    user.Press(VK_F7);
    EXPECT_EQ(form->FFormState, 0);

    // A voided document offers no command to take the void back: the cancel
    // is the operation's own, for the callers that undo a void.
    ASSERT_TRUE(form->ChangeConfirmState(0, false));
    EXPECT_EQ(Stored("SELECT TA014" + doc), "N");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTB WHERE TB002 = '20240002' AND TB011 = 'N'"), "1");
    EXPECT_EQ(form->Dm()->cdsMain->ChangeCount(), 0);
    EXPECT_EQ(form->Trace, "before(3);before(2);before(1);before(0);");

    // A cancel of a void the document's state does not allow answers False.
    EXPECT_FALSE(form->ChangeConfirmState(0, false));
    // The descendant's veto: the confirm the user clicks asks nothing (no
    // date dialog, no message) and sends nothing.
    form->Veto = "20240002";
    const std::size_t shown = ScriptedUser().Shown().size();
    ASSERT_TRUE(user.ClickTool("审核"));
    EXPECT_EQ(ScriptedUser().Shown().size(), shown) << user.Trace();
    EXPECT_EQ(Stored("SELECT TA014" + doc), "N");
    EXPECT_TRUE(user.Enabled("btnConfirm"));
    EXPECT_EQ(form->Trace, "before(3);before(2);before(1);before(0);before(0);before(3);");
}

TEST_P(DoubleFormTest, TheServersRefusalOfAConfirmIsShownAndNothingIsConfirmed)
{
    Start();
    Show("QMSTA.TA002 = '20240002'");
    form->Show();
    ui_testing::TUser user;
    // Sent for sign-off meanwhile: the form still shows it unconfirmed and
    // free, the server knows better.
    world.Db()->Execute("UPDATE QMSTA SET TA021 = 'S' WHERE TA002 = '20240002'");
    ASSERT_TRUE(user.Enabled("btnConfirm"));
    user.OnDialog("TQVConfirmDateForm", [&] { ASSERT_TRUE(user.Click("btnOK")); });
    user.Answer(mbOK, "签核");
    ASSERT_TRUE(user.ClickTool("审核"));
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    EXPECT_EQ(Stored("SELECT TA014 FROM QMSTA WHERE TA002 = '20240002'"), "N");
    // The form read again: now its own checks refuse it before anything is
    // asked or sent.
    ASSERT_TRUE(user.ClickTool("重取"));
    EXPECT_TRUE(form->IsSignOffLocked());
    const std::size_t shown = ScriptedUser().Shown().size();
    ASSERT_TRUE(user.ClickTool("审核"));
    EXPECT_EQ(ScriptedUser().Shown().size(), shown) << user.Trace();
    EXPECT_EQ(Stored("SELECT TA014 FROM QMSTA WHERE TA002 = '20240002'"), "N");
    EXPECT_EQ(form->ConfirmField()->AsString(), "N");
}

// Without the confirm and void rights their buttons and menu items are
// greyed: the user has nothing to click, and nothing is stored.
TEST_P(DoubleFormTest, AUserWithoutTheConfirmRightIsRefusedByTheForm)
{
    Start("viewer");
    Show("QMSTA.TA002 = '20240002'");
    form->Show();
    ui_testing::TUser user;
    EXPECT_FALSE(user.Enabled("btnConfirm"));
    EXPECT_FALSE(user.Enabled("btnInvalid"));
    EXPECT_FALSE(user.MenuEnabled("功能(F)|单据审核"));
    EXPECT_FALSE(user.MenuEnabled("功能(F)|单据作废"));
    EXPECT_FALSE(user.MenuEnabled("整批处理(P)|整批审核"));
    // The operations refuse it themselves, for a caller that does not look
    // at the buttons.
    EXPECT_FALSE(form->ChangeConfirmState(3, false));
    EXPECT_FALSE(form->ChangeConfirmState(1, false));
    EXPECT_EQ(Stored("SELECT TA014 FROM QMSTA WHERE TA002 = '20240002'"), "N");
}

TEST_P(DoubleFormTest, ABatchConfirmCountsTheEligibleDocumentsAndListsTheRefusedOnes)
{
    // A third document of the first arrival, unconfirmed, and a fourth that
    // the descendant's veto refuses.
    AddOpenDocuments();
    Start();
    form->Veto = "20240006";
    Show("1=1");
    ASSERT_EQ(Head()->RecordCount(), 4);
    form->Show();
    ui_testing::TUser user;
    ASSERT_TRUE(user.ChooseMenu("整批处理(P)|全选"));
    ASSERT_EQ(form->gdHead->SelectedRows()->Count(), 4);
    // Answering the refused document's question goes on with the batch.
    user.Answer(mbOK, "共有3笔资料,成功2笔.异常0笔.失败1笔.失败的单据有: 3401-20240006-0006-0001-0001");
    ASSERT_TRUE(user.ChooseMenu("整批处理(P)|整批审核"));
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    EXPECT_FALSE(form->FBatchRunning);
    EXPECT_EQ(form->gdHead->SelectedRows()->Count(), 0);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA014 = 'Y'"), "3");
    EXPECT_EQ(Stored("SELECT TA014 FROM QMSTA WHERE TA002 = '20240006'"), "N");
    // The confirmed first document was not eligible: only three were asked.
    EXPECT_EQ(form->Trace, "before(3);before(3);before(3);");
}

// Another inspector saved two of the selected documents after the list was
// read: each is refused as changed, and the user answers the question it
// asks: Yes goes on and asks again, Yes to all asks no more, No stops the
// batch. The summary counts and lists what was refused.
TEST_P(DoubleFormTest, ABatchAsksAboutEachRefusedDocumentUntilTheUserAnswersForAll)
{
    auto db = world.Open();
    AddOpenDocuments();
    Start();
    form->Show();
    ui_testing::TUser user;
    const std::string refused5 = "3401-20240005-0005-0001-0001", refused6 = "3401-20240006-0006-0001-0001";
    struct Case {
        std::vector<TMsgDlgBtn> answers;
        std::string summary;
    };
    const Case cases[] = {
        {{mbYes, mbYes}, "共有3笔资料,成功1笔.异常0笔.失败2笔.失败的单据有: " + refused5 + "," + refused6},
        {{mbYesToAll}, "共有3笔资料,成功1笔.异常0笔.失败2笔.失败的单据有: " + refused5 + "," + refused6},
        {{mbNo}, "共有2笔资料,成功1笔.异常0笔.失败1笔.失败的单据有: " + refused5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        db->Execute("UPDATE QMSTA SET TA014 = 'N' WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
        Show("1=1");
        ASSERT_EQ(Head()->RecordCount(), 4);
        db->Execute("UPDATE QMSTA SET FLAG = FLAG + 1 WHERE COMPANY = 'DEMO' AND TA002 IN ('20240005', '20240006')");
        ASSERT_TRUE(user.ChooseMenu("整批处理(P)|全选"));
        for (TMsgDlgBtn answer : c.answers)
            user.Answer(answer, "单据已被他人变更，请重新查询 \r\n是否继续?");
        user.Answer(mbOK, c.summary);
        ASSERT_TRUE(user.ChooseMenu("整批处理(P)|整批审核"));
        EXPECT_EQ(Stored("SELECT TA014 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'"), "Y");
        EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA014 = 'Y' AND TA002 IN ('20240005', '20240006')"), "0");
    }
}

TEST_P(DoubleFormTest, ACopyTakesTheSourcesValuesButNotItsKeysAuditFieldsOrConfirmState)
{
    Start();
    form->Show();
    Show("QMSTA.TA002 = '20240001'");
    ui_testing::TUser user;
    user.OnDialog("TfrmCopy", [&] {
        // The source: the confirmed first document.
        const char* source[] = {"3401", "20240001", "0001", "0001", "0001"};
        for (int i = 0; i < 5; ++i)
            user.TypeOver("edSource" + std::to_string(i + 1), source[i]);
        ASSERT_TRUE(user.Click("BBOK"));
        // The new document's keys, typed into the new head.
        const char* target[] = {"3401", "20240001", "0009", "0001", "0001"};
        for (int i = 0; i < 5; ++i)
            user.TypeOver("edDest" + std::to_string(i + 1), target[i]);
        ASSERT_TRUE(user.Click("BBOK"));
    });
    // The framework keeps its copy command hidden; a program offers it.
    form->CopyDocument();
    ASSERT_EQ(Head()->State(), dsInsert);
    EXPECT_EQ(Head()->FieldByName("TA003")->AsString(), "0009");
    EXPECT_EQ(Head()->FieldByName("TA014")->AsString(), "");
    EXPECT_EQ(Head()->FieldByName("TA021")->AsString(), "");
    EXPECT_EQ(Head()->FieldByName("TA004")->AsString(), "");
    EXPECT_EQ(Head()->FieldByName("TA006")->AsString(), "E001");
    EXPECT_NE(Head()->FieldByName("CREATE_DATE")->AsString(), "20240106");
    ASSERT_EQ(Body()->RecordCount(), 2);
    Body()->First();
    EXPECT_EQ(Body()->FieldByName("TB005")->AsInteger(), 125);
    EXPECT_EQ(Body()->FieldByName("TB011")->AsString(), "");
    // The items' keys are the new head's only from the save on: until then
    // they show the stand-ins.
    ASSERT_TRUE(user.ScrollToColumn("gdBody1", "TB002"));
    EXPECT_EQ(user.ColumnTexts("gdBody1", "TB002"), (std::vector<std::string>{"~~~~~~~~~~~", "~~~~~~~~~~~"}));
    EXPECT_EQ(VarToStr(form->FCopySourceHeadKeys[1]), "20240001");
    // The number typed is the one the server gives: no I 000006.
    user.Press(VK_F12);
    EXPECT_FALSE(form->FLastSaveFailed);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_TRUE(ScriptedUser().Shown().size() == 1u) << ScriptedUser().Trace();
    EXPECT_EQ(Stored("SELECT TA014 || '|' || TA006 FROM QMSTA WHERE TA003 = '0009'"), "N|E001");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0009' AND TB011 <> 'Y'"), "2");
    ASSERT_TRUE(user.ScrollToColumn("gdBody1", "TB002"));
    EXPECT_EQ(user.ColumnTexts("gdBody1", "TB002"), (std::vector<std::string>{"20240001", "20240001"}));
    ASSERT_TRUE(user.ScrollToColumn("gdBody1", "TB003"));
    EXPECT_EQ(user.ColumnTexts("gdBody1", "TB003"), (std::vector<std::string>{"0009", "0009"}));
}

// A source that does not exist is named as such and the dialog stays on the
// source keys; cancelled there, the copy adds nothing.
TEST_P(DoubleFormTest, ACopyFromADocumentThatDoesNotExistSaysSoAndAddsNothing)
{
    Start();
    form->Show();
    Show("QMSTA.TA002 = '20240002'");
    ui_testing::TUser user;
    user.OnDialog("TfrmCopy", [&] {
        auto* dlg = dynamic_cast<TfrmCopy*>(user.Front());
        ASSERT_TRUE(dlg);
        user.TypeOver("edSource2", "20249999");
        user.Answer(mbOK, "来源信息不存在!!");
        ASSERT_TRUE(user.Click("BBOK"));
        EXPECT_EQ(dlg->PageControl1->ActivePage(), dlg->tbsSource);
        ASSERT_TRUE(user.Click("BBCancel"));
    });
    // The framework keeps its copy command hidden; a program offers it.
    form->CopyDocument();
    EXPECT_EQ(Head()->State(), dsBrowse);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = 'DEMO'"), "2");
}

// The host launched the form to edit one document with its values: the
// user's save stores the document whole and the form closes itself, its
// answer to the host the saved one.
TEST_P(DoubleFormTest, AFormLaunchedWithValuesClosesAfterTheUsersSave)
{
    Start();
    form->RunMode = 8;
    form->StartParam = "QMSTA.TA002 = '20240002'";
    Variant values = VarArrayCreate({0, 1, 0, 0}, varVariant);
    values.PutElement(Variant("TA015"), {0, 0});
    values.PutElement(Variant("from the host"), {1, 0});
    form->ModeData = values;
    form->Show();
    ASSERT_EQ(form->FFormState, 1);
    ui_testing::TUser user;
    user.Press(VK_F12);
    EXPECT_EQ(Stored("SELECT TA015 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'"), "from the host");
    EXPECT_EQ(form->ResultCode, 1);
    // It freed itself on closing.
    const TForm* closed = form;
    form = nullptr;
    Application->ProcessMessages();
    for (int i = 0; i < Screen->FormCount(); ++i)
        EXPECT_NE(Screen->Forms(i), closed) << "the form is still open";
}

TEST_P(DoubleFormTest, TheEmptyBodyRuleTheClosingDateAndAFailedApplyKeepTheHeadInEdit)
{
    Start();
    form->Show();
    ui_testing::TUser user;
    struct Case {
        const char* What;
        std::uint8_t Rule;
        TMsgDlgBtn Answer;
        bool Asked;
        bool Saved;
    } cases[] = {
        {"refused", 2, mbOK, true, false},
        {"warned, cancelled", 1, mbCancel, true, false},
        {"no rule", 0, mbOK, false, true},
    };
    int line = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        user.Press(VK_F5);
        ASSERT_EQ(form->FFormState, 2);
        FillNewDocument(std::to_string(++line).insert(0, "00").c_str(), 0);
        form->FEmptyBodyRule = c.Rule;
        if (c.Asked)
            user.Answer(c.Answer, "单身没有资料");
        if (c.Saved)
            user.Answer(mbOK); // I 000006
        user.Press(VK_F12);
        EXPECT_EQ(form->FLastSaveFailed, !c.Saved) << user.Trace();
        if (!c.Saved) {
            // Still adding, the posted head back in edit.
            EXPECT_EQ(form->FFormState, 2);
            EXPECT_EQ(Head()->State(), dsEdit);
            EXPECT_TRUE(user.Enabled("btnOK"));
            framework_testing::DropWithEscape(user);
        }
        EXPECT_EQ(form->FFormState, 0) << user.Trace();
    }
    // A refused closing date: the message, and the head is in edit again.
    Show("QMSTA.TA002 = '20240002'");
    user.Press(VK_F7);
    ASSERT_EQ(form->FFormState, 1);
    ASSERT_TRUE(user.TypeOver("edTA015", "late"));
    form->FClosingDateCheck = true;
    form->FClosingDate = EncodeDate(2024, 2, 1);
    form->Dm()->FDocDateField = "TA004";
    user.Answer(mbOK); // E 000009
    user.Press(VK_F12);
    EXPECT_EQ(Head()->State(), dsEdit);
    EXPECT_TRUE(form->FLastSaveFailed);
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(form->FFormState, 0);
    // Edit refuses it as well.
    user.Answer(mbOK);
    user.Press(VK_F7);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Head()->State(), dsBrowse);
    form->FClosingDateCheck = false;

    // A save the server refuses: the head's data-source events are back,
    // the head is in edit again.
    user.Press(VK_F7);
    ASSERT_EQ(form->FFormState, 1);
    ASSERT_TRUE(user.TypeOver("edTA015", "refused"));
    world.Db()->Execute("UPDATE QMSTA SET FLAG = FLAG + 5 WHERE TA002 = '20240002'");
    user.Answer(mbOK); // the reconcile report
    user.Answer(mbOK); // E 000008
    user.Press(VK_F12);
    EXPECT_TRUE(form->FLastSaveFailed);
    EXPECT_EQ(Head()->State(), dsEdit);
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(form->FFormState, 0);

    // A save that raises while it copies the head into the items: the
    // head's data-source events are on again, the head is in edit.
    Show("QMSTA.TA002 = '20240002'");
    user.Press(VK_F7);
    ASSERT_EQ(form->FFormState, 1);
    ASSERT_TRUE(user.TypeOver("edTA015", "mapped"));
    form->Dm()->FHeadToBodyFields = "TA015->TB013";
    Body()->FieldByName("TB013")->OnValidate = MakeEvent<void(TField*)>([](TField*) { throw Exception("refused item"); });
    int changes = 0;
    form->Dm()->dsMain->OnDataChange = MakeEvent<void(TObject*, TField*)>([&](TObject*, TField*) { ++changes; });
    user.Answer(mbOK, "refused item");
    user.Press(VK_F12);
    EXPECT_TRUE(form->FLastSaveFailed);
    EXPECT_EQ(Head()->State(), dsEdit);
    EXPECT_TRUE(static_cast<bool>(Head()->BeforePost));
    changes = 0;
    ASSERT_TRUE(user.TypeOver("edTA015", "again"));
    user.Press(VK_TAB);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(Head()->FieldByName("TA015")->AsString(), "again");
    Body()->FieldByName("TB013")->OnValidate = {};
    form->Dm()->FHeadToBodyFields = "";
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(form->FFormState, 0);
}

TEST_P(DoubleFormTest, TheRefreshConditionBracketsTheQuerysOwnCondition)
{
    Start();
    Show("QMSTA.TA002 = '20240001'");
    // All keys are texts: one comparison of the joined keys, each padded to
    // its size.
    EXPECT_EQ(form->BuildRefreshCondition(),
        "QMSTA.TA001+QMSTA.TA002+QMSTA.TA003+QMSTA.TAC04+QMSTA.TA026>='3401" "20240001   " "0001" "0001" "0001'");
    EXPECT_EQ(form->BuildHeadKeyCondition("0042"),
        "QMSTA.TA001='3401' and QMSTA.TA002='20240001' and QMSTA.TA003='0001' and QMSTA.TAC04='0001' and QMSTA.TA026='0042'");
    // The query's own condition holds OR: it narrows the range from the
    // current document on, it does not widen it.
    ScriptedUser().ActOnForm<TQBEForm>([](TQBEForm* d) { ScriptedUser().Click(d->BBOK); });
    ASSERT_TRUE(form->DoQuery());
    auto* qbe = dynamic_cast<TQBEForm*>(form->FQBEForm);
    ASSERT_NE(qbe, nullptr);
    Show("QMSTA.TA002 = '20240002'");
    qbe->FWhere = "QMSTA.TA002 = '20240002' OR QMSTA.TA002 = '20240001'";
    EXPECT_EQ(form->BuildRefreshCondition().Pos(") and (QMSTA.TA002 = '20240002' OR QMSTA.TA002 = '20240001')"), 
        form->BuildRefreshCondition().Pos(")"));
    EXPECT_EQ(form->BuildRefreshCondition().SubString(1, 1), "(");
    form->RefreshData();
    ASSERT_EQ(Head()->RecordCount(), 1);
    EXPECT_EQ(Head()->FieldByName("TA002")->AsString(), "20240002");
}

TEST_P(DoubleFormTest, TheConfirmDisplayFollowsTheCodeAndTheSignOffStatus)
{
    Start();
    Show("QMSTA.TA002 = '20240002'");
    struct Case {
        const char* Code;
        const char* Status;
        TBitmap* TfrmDouble::*Stamp; // nullptr: none
        bool Confirm, Unconfirm, Void, ConfirmErp, UpdateConfirm;
    } cases[] = {
        {"N", "N", nullptr, true, false, true, false, false},
        {"N", "3", nullptr, true, false, true, true, true},
        {"U", "0", &TfrmDouble::FStampNoGood, true, true, false, true, false},
        {"Y", "0", &TfrmDouble::FStampConfirm, false, true, false, true, false},
        {"Y", "N", &TfrmDouble::FStampConfirm, false, true, false, false, false},
        {"V", "N", &TfrmDouble::FStampInvalid, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Code) + "/" + c.Status);
        // The document as stored with that code and status, found again.
        world.Db()->Execute("UPDATE QMSTA SET TA014 = ?, TA021 = ? WHERE COMPANY = 'DEMO' AND TA002 = '20240002'",
            {c.Code, c.Status});
        Show("QMSTA.TA002 = '20240002'");
        EXPECT_EQ(form->btnConfirm->Enabled(), c.Confirm);
        EXPECT_EQ(form->miConfirm->Enabled(), c.Confirm);
        EXPECT_EQ(form->btnUnConfirm->Enabled(), c.Unconfirm);
        EXPECT_EQ(form->btnInvalid->Enabled(), c.Void);
        EXPECT_EQ(form->mConfirmErp->Enabled(), c.ConfirmErp);
        EXPECT_EQ(form->mUpdateConfirm->Enabled(), c.UpdateConfirm);
        EXPECT_FALSE(form->miInvalid->Checked());
        if (c.Stamp)
            EXPECT_EQ(form->ImgConfirm->Picture()->Width(), (form->*c.Stamp)->Width());
        else
            EXPECT_EQ(form->ImgConfirm->Picture()->Graphic(), nullptr);
    }
}

TEST_P(DoubleFormTest, TheTransactionRequestCarriesTheDocumentTheDateAndTheManagersNames)
{
    Start();
    Show("QMSTA.TA002 = '20240002'");
    const AnsiString flag = IntToStr(Head()->FieldByName("FLAG")->AsInteger());
    Variant params, info;
    ASSERT_TRUE(form->BuildTxnParams(3, false, params, info));
    EXPECT_EQ(VarToStr(params[0]), "TXNKWAT27");
    EXPECT_EQ(VarToStr(params[1]), "DEMO");
    EXPECT_EQ(VarToStr(params[2]), "S");
    EXPECT_EQ(VarToStr(params[3]), "admin");
    EXPECT_EQ(VarToStr(params[6]), "936");
    EXPECT_FALSE(Variant(params[8]).AsBoolean());
    EXPECT_TRUE(Variant(params[9]).IsEmpty());
    const Variant docs = params[5];
    ASSERT_EQ(VarArrayHighBound(docs, 1), 11);
    std::string list;
    for (int i = 0; i <= 11; ++i)
        list += (Variant(docs[i]).IsEmpty() ? std::string("<none>") : VarToStr(docs[i]).str()) + "|";
    // SYS025 "1": today's date.
    EXPECT_EQ(list, "|N|DO|3401|20240002|0001|0001|0001|" + flag.str() + "||20240315|KWAT27|");
    ASSERT_TRUE(form->BuildTxnParams(2, false, params, info));
    EXPECT_EQ(VarToStr(Variant(params[5])[2]), "UNDO");
    EXPECT_TRUE(Variant(Variant(params[5])[10]).IsEmpty());
    // Otherwise the head's confirm-date field.
    form->Brokers->SetSysValue("SYS025", "0");
    ASSERT_TRUE(form->BuildTxnParams(3, false, params, info));
    EXPECT_EQ(VarToStr(Variant(params[5])[10]), "20240111");

    struct Names {
        const char* Server;
        const char* Program;
        const char* Name;
        const char* Id;
    } names[] = {
        {"", "", "Durevar.TxnManager", "KWAT27"},
        {"X", "", "X", "KWAT27"},
        {"", "P", "Durevar.TxnManager", "P"},
        {" X ", " P ", "X", "P"},
    };
    for (const Names& n : names) {
        SCOPED_TRACE(std::string("[") + n.Server + ";" + n.Program + "]");
        form->Brokers->TxnServerName = n.Server;
        form->Brokers->TxnProgramID = n.Program;
        ASSERT_TRUE(form->GetTxnManagerInfo(info));
        EXPECT_EQ(VarToStr(info[0]), n.Name);
        EXPECT_EQ(VarToStr(info[1]), n.Id);
    }
}

TEST_P(DoubleFormTest, TheConfirmDateDialogCancelledOrRefusedSendsNothing)
{
    Start();
    Show("QMSTA.TA002 = '20240002'");
    form->Show();
    ui_testing::TUser user;
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* d) { ScriptedUser().Click(d->btnCancel); });
    ASSERT_TRUE(user.ClickTool("审核"));
    EXPECT_EQ(Stored("SELECT TA014 FROM QMSTA WHERE TA002 = '20240002'"), "N");
    EXPECT_TRUE(user.Enabled("btnConfirm"));
    // The dialog is kept for the next confirm, which takes its date.
    ASSERT_NE(form->FConfirmDateForm, nullptr);
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* d) { ScriptedUser().Click(d->btnOK); });
    ASSERT_TRUE(user.ClickTool("审核"));
    EXPECT_EQ(Stored("SELECT TA014 || '|' || TA004 FROM QMSTA WHERE TA002 = '20240002'"), "Y|20240315");
    EXPECT_FALSE(user.Enabled("btnConfirm"));
    // Without a confirm-date field the dialog cannot be set up.
    ASSERT_TRUE(user.ClickTool("撤销审核"));
    ASSERT_EQ(Stored("SELECT TA014 FROM QMSTA WHERE TA002 = '20240002'"), "N");
    form->SetConfirmDateField("NOSUCH");
    user.Answer(mbOK, "There is no ConfirmDate !");
    ASSERT_TRUE(user.ClickTool("审核"));
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    EXPECT_EQ(Stored("SELECT TA014 FROM QMSTA WHERE TA002 = '20240002'"), "N");
}

TEST_P(DoubleFormTest, TheManagersAnswerIsShownByItsKind)
{
    Start();
    // An error of kind "E" ends the command silently after its message; a
    // warning does not; a plain text is shown as it is.
    ScriptedUser().AnswerMessage(mbOK, "stop");
    EXPECT_THROW(form->ShowTxnResult(VarArrayOf({"STATE", VarArrayOf({"E", "000032", VarArrayOf({"stop"})}), "stop"}), false),
        EAbort);
    ScriptedUser().AnswerMessage(mbOK, "careful");
    form->ShowTxnResult(VarArrayOf({"X", VarArrayOf({"W", "100079", VarArrayOf({"careful"})}), ""}), false);
    ScriptedUser().AnswerMessage(mbOK, "plain");
    form->ShowTxnResult(VarArrayOf({"X", Variant(), "plain"}), false);
    form->ShowTxnResult(VarArrayOf({Variant(), Variant(), ""}), true);
    ASSERT_EQ(ScriptedUser().Shown().size(), 3u);
    EXPECT_EQ(ScriptedUser().Shown()[2].Kind, "ShowMessage");
}

TEST_P(DoubleFormTest, ANewDocumentIsConfirmedAndPrintedAfterItsSaveWithTheServersNumber)
{
    Start();
    std::string launched;
    workcenter::RegisterWorkProgram("KWAR63", [&](const workcenter::TWorkLaunch& l, Variant&) {
        // Mode [6, 0, [preview, [keys]]].
        const Variant params = Variant(l.Mode[2]);
        launched = l.ProgramID.str() + (Variant(params[0]).AsBoolean() ? ":preview" : ":print");
        const Variant keys = params[1];
        for (int i = VarArrayLowBound(keys, 1); i <= VarArrayHighBound(keys, 1); ++i)
            launched += "|" + VarToStr(keys[i]).str();
        return 0;
    });
    TScopeExit gone([] { workcenter::UnregisterWorkProgram("KWAR63"); });
    form->ReportID = "KWAR63";
    form->FPrintAfterSave = 1;
    form->FAutoConfirmAfterSave = 1;
    form->Show();
    ui_testing::TUser user;
    user.Press(VK_F5);
    ASSERT_EQ(form->FFormState, 2);
    {
        ui_testing::TUser typing;
        TypeNewHead(typing, "0004", "new");
        TypeItems(typing, 1, 10);
    }
    user.Answer(mbOK); // I 000006
    user.Press(VK_F12);
    ASSERT_FALSE(form->FLastSaveFailed) << user.Trace();
    EXPECT_EQ(launched, "KWAR63:print|3401|20240001|0004|0001|0001");
    // Confirmed by the number the server gave, and read again by it.
    EXPECT_EQ(Stored("SELECT TA014 FROM QMSTA WHERE TA003 = '0004' AND TA026 = '0001'"), "Y");
    ASSERT_EQ(Head()->RecordCount(), 1);
    EXPECT_EQ(Head()->FieldByName("TA014")->AsString(), "Y");
}

TEST_P(DoubleFormTest, CtrlDeleteRemovesAnItemWithItsDefectsOnlyWhileEditing)
{
    Start();
    Show("QMSTA.TA002 = '20240002'");
    form->Show();
    ui_testing::TUser user;
    // Ctrl+Delete on the first item, the body grid in hand (a click in an
    // empty grid would start an item: the grid keeps the focus instead).
    auto deleteItem = [&] {
        const std::vector<std::string> titles = user.ColumnCaptions("gdBody1");
        ASSERT_FALSE(titles.empty());
        if (user.ShownRows("gdBody1") > 0) {
            ASSERT_TRUE(user.ClickCell("gdBody1", 1, titles[0]));
        }
        user.Press(VK_DELETE, {ssCtrl});
    };
    // Browsing: nothing is asked, nothing goes.
    deleteItem();
    EXPECT_EQ(Body()->RecordCount(), 1);
    user.Press(VK_F7);
    ASSERT_EQ(form->FFormState, 1);
    ASSERT_EQ(Foot()->RecordCount(), 1);
    user.Answer(mbCancel); // C 000005
    deleteItem();
    EXPECT_EQ(Body()->RecordCount(), 1);
    user.Answer(mbOK);
    deleteItem();
    EXPECT_EQ(Body()->RecordCount(), 0);
    user.Press(VK_F12);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTB WHERE TB002 = '20240002'"), "0");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM QMSTC WHERE TC002 = '20240002'"), "0");
    // An empty body: the key does nothing.
    user.Press(VK_F7);
    ASSERT_EQ(form->FFormState, 1);
    deleteItem();
    user.Answer(mbOK); // C 000002: the edit's stamps are changes
    user.Press(VK_ESCAPE);
    EXPECT_EQ(form->FFormState, 0);
}

// The first arrival's document unconfirmed, with its two lines: a void
// and its cancel reach both.
class DoubleFormLinesTest : public DoubleFormTest {
protected:
    void SetUp() override
    {
        DoubleFormTest::SetUp();
        if (IsSkipped())
            return;
        world.Db()->Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
        world.Db()->Execute("UPDATE QMSTB SET TB011 = 'N' WHERE TB002 = '20240001'");
    }
    // The form in front of the user on that document.
    void Open(const char* who = "admin")
    {
        Start(who);
        form->Show();
        Show("QMSTA.TA002 = '20240001'");
        ASSERT_EQ(Body()->RecordCount(), 2);
        ASSERT_TRUE(user.ClickTab("pgHead", "详细字段"));
    }
    // The void, as the user asks for it and confirms the question.
    void Void(const char* tool = "作废")
    {
        user.Answer(mbOK); // C 200002
        ASSERT_TRUE(user.ClickTool(tool));
    }
    std::string Codes() { return Stored("SELECT TA014" + HeadOf()) + "|" + Lines("V") + "|" + Lines("N"); }
    static std::string HeadOf() { return " FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240001'"; }
    std::string Lines(const char* code)
    {
        return Stored(std::string("SELECT COUNT(*) FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240001' AND TB011 = '") +
            code + "'");
    }

    ui_testing::TUser user;
};

// The program's body page shows only some lines; the void is the whole
// document's, and the page still shows what it showed.
TEST_P(DoubleFormLinesTest, AVoidReachesTheLinesThePageFilterHides)
{
    Open();
    Body()->SetFilter("TB005 > 100");
    Body()->SetFiltered(true);
    ASSERT_EQ(Body()->RecordCount(), 1);
    Void();
    EXPECT_EQ(Codes(), "V|2|0");
    EXPECT_TRUE(Body()->Filtered());
    EXPECT_EQ(Body()->RecordCount(), 1);
}

// Manager mode shows the audit columns; the lines sorted by their save
// count, highest first, move as each is stamped and cleaned: the void still
// reaches them all, and each shows the save count the server stored.
TEST_P(DoubleFormLinesTest, WithTheLinesSortedBySaveCountDescendingAVoidLeavesNoLineStamped)
{
    Open();
    user.Press('M', {ssCtrl});
    ASSERT_TRUE(user.ClickTitle("gdBody1", "FLAG"));
    ASSERT_TRUE(user.ClickTitle("gdBody1", "FLAG"));
    ASSERT_FALSE(form->Dm()->IsIndexAscending(Body()));
    Void();
    EXPECT_EQ(Codes(), "V|2|0");
    // What the lines show is what is stored: none is left stamped for the
    // next save to be refused by.
    std::vector<std::string> stored;
    for (const auto& row : world.Db()->Query("SELECT CAST(FLAG AS INTEGER) FROM QMSTB WHERE COMPANY = 'DEMO' AND "
                                             "TB002 = '20240001' ORDER BY FLAG DESC").Rows)
        stored.push_back(row[0].AsText());
    EXPECT_EQ(user.ColumnTexts("gdBody1", "FLAG"), stored);
}

// A user who may void but not change documents voids one with lines: the
// lines' new code is part of the void, judged by the void right, on the
// form and on the server.
TEST_P(DoubleFormLinesTest, TheVoidRightAloneVoidsADocumentWithLines)
{
    world.Db()->Execute("UPDATE SVRPOWER SET POWER_DATA = 'x,N,N,YNNNNYRRNNNY,NNNNNNN,NNNNNNN' "
                        "WHERE USER_ID = 'viewer' AND PROGRAM_ID = 'KWAT27'");
    Open("viewer");
    EXPECT_FALSE(user.Enabled("btnEdit"));
    Void();
    EXPECT_EQ(Codes(), "V|2|0");
    // The void right does not carry a change of anything else.
    EXPECT_FALSE(user.Enabled("btnEdit"));
    user.Press(VK_F7);
    EXPECT_EQ(form->FFormState, 0);
    EXPECT_FALSE(form->DoEdit());
}

INSTANTIATE_TEST_SUITE_P(Ways, DoubleFormLinesTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

INSTANTIATE_TEST_SUITE_P(Ways, DoubleFormTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

// The daemon killed while it applies a new document: nothing of it stays.
class DoubleFormFaultTest : public ::testing::TestWithParam<std::string> {
protected:
    ServerWorld world{GetParam()};
};

TEST_P(DoubleFormFaultTest, TheDaemonKilledDuringASaveLeavesNoPartOfTheDocument)
{
    KW_SKIP_UNLESS_WORLD(world);
    host_testing::THostFixture host;
    // The child daemon keeps the real time, so the tokens must too.
    ResetClock();
    const std::string paused = (world.Folder() / "paused").string();
    ChildDaemon daemon(world, "2 " + paused);
    framework_testing::WriteClientConfiguration(host, "localhost", daemon.Port());
    ScriptedUser().Reset();
    auto center = framework_testing::LoggedInWorkCenter(world, "admin");
    TOwned<TfrmTestDouble> form = MakeOwned<TfrmTestDouble>(nullptr);
    form->SetModulePath("/opt/varnel/libKWAT27C.so");
    form->Brokers->HostObject = Variant(center);
    ASSERT_TRUE(form->Initialize(framework_testing::DemoStartParam()));
    form->FIsKeepOnAdd = false;
    form->Show();
    ui_testing::TUser user;
    user.Press(VK_F5);
    TdmTestDouble* dm = form->Dm();
    ASSERT_EQ(dm->cdsMain->State(), dsInsert);
    TypeNewHead(user, "0007", "");
    TypeItems(user, 3, 0);
    EXPECT_EQ(user.ColumnTexts("gdBody1", "TB005"), (std::vector<std::string>{"0", "1", "2"}));
    // The user's save runs until the daemon, holding the head and the first
    // item in its open transaction, stops; then the daemon is killed.
    std::future<bool> killed = std::async(std::launch::async, [&] {
        for (int i = 0; i < 1000 && !std::filesystem::exists(paused); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!std::filesystem::exists(paused))
            return false;
        daemon.Kill();
        return true;
    });
    user.Answer(mbOK, "Connection to the application server lost");
    user.Press(VK_F12);
    ASSERT_TRUE(killed.get()) << daemon.Log();
    EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
    EXPECT_TRUE(form->FLastSaveFailed);
    EXPECT_TRUE(ScriptedUser().Failure().IsEmpty()) << ScriptedUser().Failure().str();
    // The head is in edit again with its items, for another try.
    EXPECT_EQ(dm->cdsMain->State(), dsEdit);
    EXPECT_EQ(dm->cdsBody1->RecordCount(), 3);
    auto db = world.Open();
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QMSTA WHERE TA003 = '0007'").Rows.at(0).at(0).AsText(), "0");
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0007'").Rows.at(0).at(0).AsText(), "0");
    ScriptedUser().Reset();
}

INSTANTIATE_TEST_SUITE_P(Backends, DoubleFormFaultTest, ::testing::Values("sqlite", "postgresql"));

} // namespace
