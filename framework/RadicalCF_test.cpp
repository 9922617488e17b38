// The root document form started against the real application server over
// the demo database, in-process and through the daemon, with the host's own
// work center.

#include "framework/HostedFormTesting_test.h"
#include "framework/RootDocumentTesting_test.h"

#include "host/Brokers.h"
#include "host/HostTesting_test.h"
#include "host/Language_Convert.h"
#include "host/ProgramFormTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Messages.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/WindowInput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using appserver::testing::Way;

Variant HostParams(const char* user = "admin")
{
    // The order matters to Initialize: the fourth value becomes the form's HostWindow and the
    // fifth its ExtraData. The test with four values leaves the last one out.
    return VarArrayOf({user, "DEMO", "DEMO", 4711, "extra"});
}

// The hosted-form fixture with the root document form, made as the
// controller makes it.
class RadicalTest : public framework_testing::HostedFormTest {
protected:
    void TearDown() override
    {
        HostedFormTest::TearDown();
        // The pointer is still null when a test failed before it made its form.
        if (form)
            form->Free();
    }

    workcenter::TWorkCenterSettings Settings(const char* user = "admin")
    {
        return framework_testing::DemoLogin(world, user);
    }
    // The form as the controller makes it: created, told its module, lent
    // the work center.
    TfrmRootDocument* Open(Variant workCenter)
    {
        // The form has no owner, so TearDown has to free it. The pointer is kept in the fixture
        // for that, which also covers a test that ends early on a failed ASSERT.
        form = New<TfrmRootDocument>(nullptr);
        // Must come before Initialize, which is left to each test: the program id is derived from
        // this path, here KWAT27.
        form->SetModulePath("/opt/varnel/libKWAT27C.so");
        form->Brokers->HostObject = workCenter;
        return form;
    }

    TfrmRootDocument* form = nullptr;
};

TEST(TfrmRadical, ProgramIdIsTheModuleNameUpToItsLastDigitBeforeTheDot)
{
    // Path and extension are dropped, and so are letters after the last digit: KWAT27C.dll gives
    // KWAT27. A name without a digit or without a dot gives ''. The prefix "lib" goes from the .so
    // name but stays in libra12.dll, and the result is in upper case.
    const std::pair<const char*, const char*> cases[] = {
        {"KWAT27C.dll", "KWAT27"}, {"ABC12X.DLL", "ABC12"}, {"ABC.DLL", ""}, {"kwat27c.dll", "KWAT27"},
        {"C:\\Varnel\\Bin\\KWAT27C.dll", "KWAT27"}, {"/opt/varnel/libKWAT27C.so", "KWAT27"},
        {"libra12.dll", "LIBRA12"}, {"KWAT27C", ""},
    };
    for (const auto& [file, id] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(TfrmRadical::ProgramIDOfFile(file), id);
    }
}

TEST(TfrmRadical, StartsHostedWithDefaultRightsAndNoConnection)
{
    host_testing::THostFixture host;
    host.SetHostKey("C:\\Varnel", "");
    // In a hosted start the constructor only sets defaults; connecting waits for Initialize. That
    // is why MIDAS must still be unconnected below.
    auto* form = New<TfrmRootDocument>(nullptr);
    EXPECT_EQ(form->Rights, DefaultFormRights);
    // The shifts count bits from 0, so this reads bit 15 of the default rights. Bits 59 and 60
    // need a Rights type wider than 32 bits.
    EXPECT_FALSE((form->Rights >> 15) & 1);
    EXPECT_FALSE((form->Rights >> 21) & 1);
    EXPECT_TRUE((form->Rights >> 22) & 1);
    EXPECT_TRUE((form->Rights >> 59) & 1);
    EXPECT_FALSE((form->Rights >> 60) & 1);
    // 511 is the nine lowest bits set.
    EXPECT_EQ(form->HostRights, 511);
    EXPECT_NE(form->Brokers, nullptr);
    EXPECT_FALSE(form->StartFailed);
    EXPECT_FALSE(form->DataModule->MIDAS->Connected());
    EXPECT_EQ(form->DataModule->cdsSaveCondition->ProviderName(), "pvdConSave");
    EXPECT_EQ(form->DataModule->scLookUpData->ServerName(), "VovodiS.Class1");
    EXPECT_TRUE(form->DataModule->ConnectFlag);
    form->Free();
}

TEST(TfrmRadical, HintsShowAfterATenthOfASecondAndStayLong)
{
    host_testing::THostFixture host;
    host.SetHostKey("C:\\Varnel", "");
    // Values other than the expected ones go in first, so the checks prove that creating the form
    // changed them.
    Application->SetHintPause(500);
    Application->SetHintHidePause(2500);
    auto* form = New<TfrmRootDocument>(nullptr);
    EXPECT_EQ(Application->HintPause(), 100);
    EXPECT_EQ(Application->HintHidePause(), 500000);
    form->Free();
    // Application is shared by the tests in this program, so the pauses are put back.
    Application->SetHintPause(500);
    Application->SetHintHidePause(2500);
}

// The host's main window: counts the times it is asked to paint at once.
class TTestHostWindow : public TForm {
    KW_CLASS(TTestHostWindow, TForm)
public:
    // Only counts: the base is not called, so nothing is painted and the number is exactly how
    // often the form asked.
    void Update() override { ++Updates; }
    int Updates = 0;
};

TEST(TfrmRadical, ResizingOrMovingTheFormRepaintsTheHostWindowAtOnce)
{
    host_testing::THostFixture host;
    host.SetHostKey("C:\\Varnel", "");
    auto* hostWindow = New<TTestHostWindow>(nullptr);
    auto* form = New<TfrmRootDocument>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    // A real change of width, made while HostWindow is unset: the form must cope with having no
    // host window.
    form->SetBounds(0, 0, 500, 300);
    EXPECT_EQ(hostWindow->Updates, 0) << "no host window yet";
    form->HostWindow = hostWindow->Handle();
    form->SetBounds(0, 0, 600, 300);
    EXPECT_EQ(hostWindow->Updates, 1);
    // The window manager moved the window.
    WindowInput::Move(form, 10, 10);
    // A move that arrives from the window manager must repaint the host as a SetBounds call does,
    // hence one more update.
    EXPECT_EQ(hostWindow->Updates, 2);
    // The form goes first because it still holds the host window's handle.
    form->Free();
    hostWindow->Free();
}

TEST(TfrmRadical, ArrangeToolButtonsPutsTheVisibleButtonsSideBySideFromTheLeft)
{
    host_testing::THostFixture host;
    host.SetHostKey("C:\\Varnel", "");
    auto* form = New<TfrmRootDocument>(nullptr);
    auto* bar = New<TToolBar>(form);
    bar->SetParent(form);
    // The expected left edge is 0, so the arranging does not take the bar's indent into account.
    bar->SetIndent(10);
    TToolButton* buttons[3];
    for (TToolButton*& b : buttons) {
        b = New<TToolButton>(form);
        b->SetParent(bar);
    }
    // The hidden middle button must take no room: the third one starts where the first one ends.
    buttons[1]->SetVisible(false);
    // Moved away from 0, so that the position checked below can only come from the arranging.
    buttons[0]->SetLeft(50);
    form->ArrangeToolButtons(bar);
    EXPECT_EQ(buttons[0]->Left(), 0);
    EXPECT_EQ(buttons[2]->Left(), buttons[0]->Width());
    // A missing tool bar must be accepted without an error.
    form->ArrangeToolButtons(nullptr);
    form->Free();
}

TEST(TfrmRadical, IsHostedByItsModuleOrElseByTheExecutablesName)
{
    host_testing::THostFixture host;
    auto* form = New<TfrmRootDocument>(nullptr);
    struct Case {
        const char* module;
        const char* exe;
        bool hosted;
        const char* modulePathAfter;
    };
    // A module path decides by itself: the .so is hosted under any executable, and the .Exe, in
    // whatever letter case, is not. With no module path the executable's name decides. Only the
    // last case changes ModulePath, which becomes the bare file name erp.exe.
    const Case cases[] = {
        {"/opt/varnel/libKWAT27C.so", "C:\\Erp\\erp.exe", true, "/opt/varnel/libKWAT27C.so"},
        {"C:\\Erp\\KWAT27.Exe", "C:\\Varnel\\Varnel.exe", false, "C:\\Erp\\KWAT27.Exe"},
        {"", "C:\\Tools\\varnelhost", true, ""},
        {"", "C:\\Erp\\erp.exe", false, "erp.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        // Set afresh for each case because IsHosted can write to it.
        form->ModulePath = c.module;
        SetExeName(c.exe);
        EXPECT_EQ(form->IsHosted(), c.hosted);
        EXPECT_EQ(form->ModulePath, c.modulePathAfter);
    }
    form->Free();
}

// A class of its own lets these tests run both in-process and through the daemon, while those on
// RadicalTest run in-process only.
class RadicalBothWays : public RadicalTest {};

TEST_P(RadicalBothWays, InitializeConnectsAndLeavesTheFormReady)
{
    auto wc = workcenter::CreateWorkCenter(Settings());
    Open(Variant(wc));
    const std::initializer_list<TFont*> screenFonts = {Screen->IconFont(), Screen->HintFont(), Screen->MenuFont()};
    // A different font name first, so that the check after Initialize shows a real change.
    for (TFont* f : screenFonts)
        f->SetName("Tahoma");
    ASSERT_TRUE(form->Initialize(HostParams()));
    // The screen's fonts follow the interface mode (0: GB).
    for (TFont* f : screenFonts) {
        EXPECT_EQ(f->Name(), "SimSun");
        // 134 is the Windows character set GB2312.
        EXPECT_EQ(f->Charset(), 134);
    }
    // Initialize prepares the form but leaves showing it to the caller.
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(form->Brokers->ProgramID, "KWAT27");
    EXPECT_EQ(form->Brokers->UserID, "admin");
    EXPECT_EQ(form->Brokers->UserGroup, "G01");
    EXPECT_EQ(form->GroupList, "'G01'");
    EXPECT_EQ(form->Caption(), GB("进货检验[示范公司]"));
    EXPECT_EQ(form->DateType, 1);
    EXPECT_EQ(form->DateSeparator, "/");
    EXPECT_EQ(form->DataModule->DateSeparator, "/");
    EXPECT_EQ(form->SQLType, 0);
    EXPECT_EQ(form->ProductID, 3);
    EXPECT_EQ(form->HostWindow, 4711u);
    EXPECT_EQ(VarToStr(form->ExtraData), "extra");
    EXPECT_EQ(form->DatabaseID, "DEMO");
    EXPECT_EQ(form->ClientIniFile, "C:\\Varnel\\HalvernC.ini");
    // The test parameter says whether the connection is in-process or through the daemon; the form
    // must have followed the client configuration accordingly.
    EXPECT_EQ(form->DataModule->MIDAS->IsLocal(), appserver::testing::WayOf(GetParam()) == Way::Local);
    EXPECT_TRUE(form->DataModule->scLookUpData->Connected());
    // The look-up connection is a second one, to the same port as the main one.
    EXPECT_EQ(form->DataModule->scLookUpData->Port(), form->DataModule->MIDAS->Port());
    EXPECT_TRUE(form->DataModule->cdsSaveCondition->Active());
    EXPECT_FALSE(form->Brokers->ServerData->Values("M11_TABLE").IsEmpty());

    // Showing and closing: the close drops both connections.
    form->Show();
    EXPECT_TRUE(form->Visible());
    form->Close();
    EXPECT_FALSE(form->DataModule->MIDAS->Connected());
    EXPECT_FALSE(form->DataModule->scLookUpData->Connected());
}

TEST_P(RadicalBothWays, ARefusedLogOnFailsInitializeWithTheServersReason)
{
    // The work center logged in as viewer; the host's parameters claim admin.
    auto wc = workcenter::CreateWorkCenter(Settings("viewer"));
    Open(Variant(wc));
    // A try block instead of EXPECT_THROW, because the reason in the message is checked as well as
    // the type.
    try {
        form->Initialize(HostParams("admin"));
        ADD_FAILURE() << "a refused log-on started the form";
    } catch (const EConnectRefused& e) {
        EXPECT_NE(e.Message().Pos("not the one logged in (2)"), 0) << e.Message().str();
    }
    // After a refusal nothing from the server may be left in the form: no group, no server data,
    // no open data set.
    EXPECT_EQ(form->Brokers->UserGroup, "");
    EXPECT_EQ(form->Brokers->ServerData->Count(), 0);
    EXPECT_FALSE(form->DataModule->cdsSaveCondition->Active());
}

INSTANTIATE_TEST_SUITE_P(Ways, RadicalBothWays, framework_testing::BothWaysOnSqlite(),
    appserver::testing::ServerParamName);

TEST_P(RadicalTest, WithoutALoginTheServerRefusesAndNothingOpens)
{
    // A work center that answers but never logged in lends no token.
    appserver::SetLocalSessionToken("");
    // This work center can be called but has no login behind it, so the refusal must come from the
    // server and not from a missing host object.
    Open(Variant(CreateAutoObject<host_testing::TTestWorkCenter>()));
    EXPECT_THROW(form->Initialize(HostParams()), EConnectRefused);
    EXPECT_EQ(form->ProductID, 3); // the work center did not answer ProductID
}

TEST_P(RadicalTest, AnUnreachableServerPassesTheSocketsFailureOut)
{
    // Nothing is expected to listen on port 1, so the failure is the socket's own and must not be
    // turned into EConnectRefused.
    framework_testing::WriteClientConfiguration(host, "localhost", 1);
    auto wc = workcenter::CreateWorkCenter(Settings());
    Open(Variant(wc));
    EXPECT_THROW(form->Initialize(HostParams()), ESocketError);
}

TEST_P(RadicalTest, FourParametersShowE000038AndCloseTheFormOnceTheRequestIsHandled)
{
    auto wc = workcenter::CreateWorkCenter(Settings());
    Open(Variant(wc));
    // The answer is queued before Initialize, since the message box opens inside that call.
    ScriptedUser().AnswerMessage(mbOK);
    // Initialize still answers true and the connection is up. The form closes only when the queued
    // messages are processed, so the caller can finish with it first.
    ASSERT_TRUE(form->Initialize(VarArrayOf({"admin", "DEMO", "DEMO", 0})));
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u);
    EXPECT_EQ(ScriptedUser().Shown()[0].Type, mtError);
    EXPECT_TRUE(form->DataModule->MIDAS->Connected());
    Application->ProcessMessages();
    EXPECT_FALSE(form->DataModule->MIDAS->Connected());
}

TEST_P(RadicalTest, StartsOnItsOwnOutsideAHost)
{
    // The name has to be set before the form is created: the constructor itself finds out that
    // there is no host and starts the form.
    SetExeName("C:\\Erp\\kwat27c.exe");
    // With no host to lend a work center, the login comes from these global settings. They are
    // emptied at the end so that later tests do not start with them.
    workcenter::SetWorkCenterSettings(Settings());
    form = New<TfrmRootDocument>(nullptr);
    EXPECT_FALSE(form->StartFailed);
    EXPECT_EQ(form->ModulePath, "kwat27c.exe");
    EXPECT_EQ(form->Brokers->UserID, "admin");
    EXPECT_EQ(form->Brokers->ProgramID, "KWAT27");
    EXPECT_TRUE(form->DataModule->MIDAS->Connected());
    // No host passed any extra data, yet the value is an array of variants and not an empty
    // variant.
    EXPECT_EQ(form->ExtraData.VarType(), varArray | varVariant);
    workcenter::SetWorkCenterSettings({});
}

TEST_P(RadicalTest, AFailedStandAloneStartShowsTheErrorAndClosesOnFirstPaint)
{
    SetExeName("C:\\Erp\\kwat27c.exe");
    workcenter::TWorkCenterSettings s = Settings();
    s.Login.Password = "wrong";
    workcenter::SetWorkCenterSettings(s);
    ScriptedUser().AnswerMessage(mbOK);
    // The constructor reports the failed login in a message and does not throw, so the caller
    // still gets a form, marked by StartFailed.
    form = New<TfrmRootDocument>(nullptr);
    workcenter::SetWorkCenterSettings({});
    EXPECT_TRUE(form->StartFailed);
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u);
    EXPECT_EQ(ScriptedUser().Shown()[0].Caption, "Error!!");
    form->Show();
    // Paint is called directly to stand for the first drawing of the window; that is when the
    // failed form closes itself.
    form->FormPaint(form);
    EXPECT_FALSE(form->Visible());
}

TEST_P(RadicalTest, QueryMaxSeqAsksTheWorkCentersValidatorForTheNextSerial)
{
    auto wc = workcenter::CreateWorkCenter(Settings());
    Open(Variant(wc));
    ASSERT_TRUE(form->Initialize(HostParams()));
    auto* cds = New<TClientDataSet>(nullptr);
    // TA026 is missing on purpose: it comes last in the field list, as the serial asked for, and
    // the four names before it are the key whose values are read from this record.
    for (const char* name : {"TA001", "TA002", "TA003", "TAC04"})
        cds->FieldDefs()->Add(name, ftString, 20);
    cds->CreateDataSet();
    cds->Append();
    cds->FieldByName("TA001")->SetAsString("3401");
    cds->FieldByName("TA002")->SetAsString("20240001");
    cds->FieldByName("TA003")->SetAsString("0001");
    cds->FieldByName("TAC04")->SetAsString("0001");
    // For the key 3401, 20240001, 0001, 0001 the highest serial stored is 0001, so the answer is
    // 0002.
    const char* const fields = "TA001,TA002,TA003,TAC04,TA026";
    AnsiString value;
    // The demo database holds line 0001 of that arrival line.
    form->Brokers->QueryMaxSeq(cds, "QMSTA", fields, "", value);
    EXPECT_EQ(value, "0002");
    // No record has this key, so the numbering begins at 0001.
    cds->FieldByName("TA002")->SetAsString("20249999");
    form->Brokers->QueryMaxSeq(cds, "QMSTA", fields, "", value);
    EXPECT_EQ(value, "0001");
    // The validator refuses what is no table or field of the server.
    form->Brokers->QueryMaxSeq(cds, "NOSUCH", fields, "", value);
    EXPECT_EQ(value, "unKnow");
    // An entry that is not a plain field name gets the same "unKnow" as an unknown table; the
    // caller sees a value, not an exception.
    form->Brokers->QueryMaxSeq(cds, "QMSTA", "TA001,TA026 OR 1=1", "", value);
    EXPECT_EQ(value, "unKnow");
    cds->Free();
}

// A mapping file that maps the GB characters of "继续" to their BIG5 forms;
// every other character goes through Unicode.
std::string MappingFile()
{
    const AnsiString gb[] = {GB("继"), GB("续")};
    const AnsiString big5[] = {Utf8ToAnsi("繼", 950), Utf8ToAnsi("續", 950)};
    std::string file = "[BIG5]\r\nBIG5=x0000\r\n[GB]\r\n";
    // An entry is found by its position in the section, so the list has to run from 0 up to the
    // higher of the two indexes.
    const int last = std::max(GBIndex(gb[0]), GBIndex(gb[1]));
    for (int i = 0; i <= last; ++i) {
        // Stays 0, written as x0000, for a character without a mapping of its own.
        std::uint16_t code = 0;
        // At one of the two indexes the code is built from the BIG5 bytes, the first one high:
        // bytes A4 and 40 would give xA440.
        for (int k = 0; k < 2; ++k)
            if (GBIndex(gb[k]) == i)
                code = static_cast<std::uint16_t>(big5[k].ByteAt(1) << 8 | big5[k].ByteAt(2));
        file += "GB=x" + IntToHex(code, 4).str() + "\r\n";
    }
    return file;
}

TEST_P(RadicalTest, CodedMessagesOnABig5InterfaceAreConvertedFromGB)
{
    framework_testing::WriteClientConfiguration(host, world, Way::Local, "950");
    // The language tables stay loaded between calls, so they are cleared once the file is written,
    // and again at the end so that later tests do not use this mapping.
    host.WriteFile("C:\\Varnel\\Language", MappingFile());
    ClearLanguageTables();
    Open(Variant(CreateAutoObject<host_testing::TTestWorkCenter>()));
    ASSERT_EQ(form->UIConvertMode(), 2);
    // No is the scripted answer, so mrNo below shows that the message was asked as a question and
    // the answer was passed back.
    ScriptedUser().AnswerMessage(mbNo);
    EXPECT_EQ(form->Brokers->ShowCodedMessage("T", "000012", {}), mrNo);
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u);
    // Four blanks for the BIG5 interface, one before the arguments, six for
    // the conversion mode.
    EXPECT_EQ(ScriptedUser().Shown()[0].Text,
        "E000012 text" + AnsiString("    ") + " \r\n" + Utf8ToAnsi("是否繼續?", 950) + "      ");

    // Built without being shown, to check the converted button captions and the font; 136 is the
    // Windows character set for BIG5.
    TForm* dlg = CreateCodedMessageDialog("x", mtError, {mbYes, mbCancel}, 2, mbYes, "c", false);
    EXPECT_EQ(static_cast<TControl*>(dlg->FindComponent("Yes"))->Caption(), Utf8ToAnsi("是(&Y)", 950));
    EXPECT_EQ(static_cast<TControl*>(dlg->FindComponent("Cancel"))->Caption(), Utf8ToAnsi("取消", 950));
    EXPECT_EQ(dlg->Font()->Charset(), 136);
    dlg->Free();
    ClearLanguageTables();
}

TEST_P(RadicalTest, ValuesAreConvertedByTheFormsConverter)
{
    framework_testing::WriteClientConfiguration(host, world, Way::Local, "950");
    // Neither a work center nor Initialize is needed: the converter depends on the client
    // configuration alone, so that has to be written first.
    Open(Variant());
    EXPECT_EQ(form->ToUI(GB("检验单")).AsString(), Utf8ToAnsi("檢驗單", 950));
    EXPECT_EQ(form->FromUI(Utf8ToAnsi("檢驗單", 950)).AsString(), GB("检验单"));
    EXPECT_EQ(form->DBToUI(GB("检验单")).AsString(), Utf8ToAnsi("檢驗單", 950));
    // Mode 1 converts from the interface to GB, the same direction as FromUI.
    EXPECT_EQ(form->ConvertValue(1, Utf8ToAnsi("檢驗單", 950)).AsString(), GB("检验单"));
    EXPECT_EQ(form->ToUI(12).AsString(), "12");
    // An empty variant stays empty and does not become ''.
    EXPECT_TRUE(form->ToUI(Variant()).IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Local, RadicalTest, framework_testing::InProcessOnSqlite(), appserver::testing::ServerParamName);

} // namespace
