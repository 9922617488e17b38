#include "host/DLLMTCtrller.h"

#include "host/DLLFunc.h"
#include "host/ProgramFormTesting_test.h"

#include "platform/rtl/Environment.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using host_testing::TTestProgramForm;
using host_testing::TTestWorkCenter;

std::string Hex(std::int32_t code)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%X;", static_cast<unsigned>(code));
    return buf;
}

Variant HostParams()
{
    return VarArrayOf({"zhang", "C01", "DB1", 0, ""});
}

// One controller made through the export, with a work center, a recording
// notification handler and the test form as the program form.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetModuleName("C:\\Varnel\\KWAT27C.dll");
        InitializeDLLMTCtrller();
        frmRadicalClass = TTestProgramForm::StaticClass();
        ScriptedUser().Reset();
        TTestProgramForm::Log().clear();
        host = CreateAutoObject<TTestWorkCenter>();
        ctl = static_cast<TDLLMTCtrller*>(GetController());
        ctl->HostObject = Variant(host);
        ctl->OnNotify = MakeEvent<void(std::int32_t, TDLLBaseController*)>(
            [this](std::int32_t code, TDLLBaseController* sender) {
                EXPECT_EQ(sender, ctl);
                TTestProgramForm::Log() += Hex(code);
                if (code == ntDestroyed)
                    resultsAtDestroy = std::to_string(sender->ResultCode) + "/" + VarToStr(sender->ResultValue).str();
            });
    }
    void TearDown() override
    {
        if (ctl)
            ctl->Free();
        frmRadicalClass = nullptr;
        DLLControllerClass = nullptr;
        EXPECT_TRUE(ScriptedUser().Done());
        EXPECT_EQ(Screen->FormCount(), 0);
    }
    TTestProgramForm* Form() const { return static_cast<TTestProgramForm*>(ctl->Form); }
    std::string TakeLog()
    {
        std::string log = TTestProgramForm::Log();
        TTestProgramForm::Log().clear();
        return log;
    }

    TEnvironmentOverride env;
    std::shared_ptr<TTestWorkCenter> host;
    TDLLMTCtrller* ctl = nullptr;
    std::string resultsAtDestroy;
};

TEST(GetController, RaisesTheInternalErrorWithoutAControllerClass)
{
    DLLControllerClass = nullptr;
    try {
        GetController();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "QVZ DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    }
}

TEST(GetController, AnswersAFreshControllerEachCall)
{
    InitializeDLLMTCtrller();
    TDLLBaseController* a = GetController();
    TDLLBaseController* b = GetController();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->InheritsFrom(TDLLMTCtrller::StaticClass()));
    EXPECT_TRUE(a->IsClosed());
    a->Free();
    b->Free();
    DLLControllerClass = nullptr;
}

TEST_F(ControllerTest, OpenWithoutAFormClassRaisesTheInternalError)
{
    frmRadicalClass = nullptr;
    try {
        ctl->Open(HostParams());
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "QVZ DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible");
    }
    EXPECT_TRUE(ctl->IsClosed());
}

TEST_F(ControllerTest, VersionGateShowsItsMessagesAndRaises)
{
    const std::string tooNew = "This program's version is too old, please update.";
    const std::string tooOld = "VarnelWorkCenter version too old,please update.";
    const std::string failed = "VarnelWorkCenter version too old,please update!";
    struct Case {
        const char* name;
        int version; // 0: no work center at all
        std::vector<std::string> dialogs;
        std::string exceptionStart; // "" when Open passes
    };
    const Case cases[] = {
        {"exact", 8000, {}, ""},
        {"newer", 8001, {tooNew, failed}, failed + tooNew},
        {"older", 7999, {tooOld, failed}, failed + tooOld},
        {"no work center", 0, {failed}, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUser().Reset();
        TakeLog();
        host->Version = c.version;
        ctl->HostObject = c.version ? Variant(host) : Variant();
        for (std::size_t i = 0; i < c.dialogs.size(); ++i)
            ScriptedUser().AnswerMessage(mbOK);
        std::string raised;
        try {
            EXPECT_EQ(ctl->Open(HostParams()), 0);
        } catch (const Exception& e) {
            raised = e.Message().str();
        }
        std::vector<std::string> shown;
        for (const TShownDialog& d : ScriptedUser().Shown())
            shown.push_back(d.Text.str());
        EXPECT_EQ(shown, c.dialogs);
        if (c.exceptionStart.empty()) {
            EXPECT_EQ(raised, "");
            EXPECT_EQ(TakeLog(), "$100;Initialize(zhang);");
            EXPECT_EQ(Form()->Brokers->HostObject.AsDispatch(), host);
            EXPECT_EQ(Form()->ModulePath, "C:\\Varnel\\KWAT27C.dll");
            ctl->CloseForm(true);
        } else {
            EXPECT_EQ(raised.substr(0, c.exceptionStart.size()), c.exceptionStart);
            EXPECT_GT(raised.size(), std::string(failed).size());
            // The form that failed the check is gone without a word to the
            // host, so the next Open checks again.
            EXPECT_TRUE(ctl->IsClosed());
            EXPECT_EQ(TakeLog(), "OnDestroy;");
        }
    }
}

TEST_F(ControllerTest, OpenTwiceKeepsTheFormAndItsChainAndInitialisesAgain)
{
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    TForm* first = ctl->Form;
    ASSERT_EQ(ctl->Open(VarArrayOf({"li", "C01", "DB1", 0, ""})), 0);
    EXPECT_EQ(ctl->Form, first);
    ctl->SetVisible(true);
    EXPECT_EQ(TakeLog(), "$100;Initialize(zhang);Initialize(li);OnShow;$110;");
}

TEST_F(ControllerTest, OpenAnswersMinusOneWhenInitializeSaysNoAndPassesItsFailure)
{
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    Form()->InitializeAnswer = false;
    EXPECT_EQ(ctl->Open(HostParams()), -1);
    Form()->FailInitialize = true;
    EXPECT_THROW(ctl->Open(HostParams()), Exception);
    EXPECT_FALSE(ctl->IsClosed());
}

TEST_F(ControllerTest, WholeLifeNotifiesInOrderAndHandsBackTheResults)
{
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    ctl->SetVisible(true);
    EXPECT_TRUE(ctl->GetVisible());
    EXPECT_NE(ctl->GetHandle(), 0u);
    ctl->SetVisible(false);
    EXPECT_FALSE(ctl->GetVisible());
    ctl->CloseForm(false);
    EXPECT_EQ(TakeLog(), "$100;Initialize(zhang);OnShow;$110;OnHide;$120;OnCloseQuery;OnClose;$140;OnDestroy;$130;");
    EXPECT_EQ(resultsAtDestroy, "2/done");
    EXPECT_TRUE(ctl->IsClosed());
    EXPECT_FALSE(ctl->GetVisible());
    EXPECT_EQ(ctl->GetHandle(), 0u);

    // A new Open makes a new form and checks the version again.
    host->Version = 8001;
    ScriptedUser().AnswerMessage(mbOK);
    ScriptedUser().AnswerMessage(mbOK);
    EXPECT_THROW(ctl->Open(HostParams()), Exception);
}

TEST_F(ControllerTest, CloseFormWithNoNotifySendsOnlyTheDestroyCode)
{
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    TakeLog();
    ctl->CloseForm(true);
    EXPECT_EQ(TakeLog(), "OnCloseQuery;OnDestroy;$130;");
    ctl->CloseForm(false);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(ControllerTest, CloseFormLeavesAFormThatKeepsUnsavedChanges)
{
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    TakeLog();
    Form()->RefuseClose = true;
    ctl->CloseForm(false);
    EXPECT_EQ(TakeLog(), "OnCloseQuery;");
    EXPECT_FALSE(ctl->IsClosed());
    // Freeing the controller asks once more, and the form goes in any case.
    ctl->Free();
    ctl = nullptr;
    EXPECT_EQ(TakeLog(), "OnCloseQuery;OnClose;$140;OnDestroy;$130;");
}

TEST_F(ControllerTest, FreeingTheControllerWhileAnotherFailureUnwindsEndsAFormWhoseCloseFails)
{
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    TakeLog();
    Form()->FailCloseQuery = true;
    EXPECT_THROW(ctl->CloseForm(false), EOleException);
    EXPECT_FALSE(ctl->IsClosed());
    // The host frees its controller as the close's failure passes on: the
    // second failure is shown, not thrown, and the form goes.
    ScriptedUser().AnswerMessage(mbOK);
    try {
        TOwned<TDLLBaseController> owned(ctl);
        throw Exception("the host's own failure");
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "the host's own failure");
    }
    ctl = nullptr;
    EXPECT_EQ(TakeLog(), "OnCloseQuery;OnCloseQuery;OnClose;$140;OnDestroy;$130;");
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u);
    EXPECT_NE(ScriptedUser().Shown()[0].Text.str().find("Connection to the application server lost"), std::string::npos);
}

TEST_F(ControllerTest, FreeingTheControllerClosesAnOpenForm)
{
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    TakeLog();
    ctl->Free();
    ctl = nullptr;
    EXPECT_EQ(TakeLog(), "OnCloseQuery;OnClose;$140;OnDestroy;$130;");
    EXPECT_EQ(resultsAtDestroy, "2/done");
}

TEST_F(ControllerTest, AFormThatClosesItselfLeavesTheControllerWithoutAForm)
{
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    ctl->SetVisible(true);
    TakeLog();
    Form()->FreeOnClose = true;
    Form()->Close();
    Application->ProcessMessages();
    EXPECT_EQ(TakeLog(), "OnCloseQuery;OnClose;$140;OnDestroy;$130;");
    EXPECT_TRUE(ctl->IsClosed());
}

TEST_F(ControllerTest, ShowModalClosedByTheUserSendsTheCloseCodeTwiceButAsksOnce)
{
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    TakeLog();
    Form()->ResultValue = "picked";
    ScriptedUser().ActOnForm<TTestProgramForm>([](TTestProgramForm* f) { f->Close(); });
    OleVariant result;
    ctl->ShowModal(result);
    EXPECT_EQ(TakeLog(), "OnShow;$110;OnCloseQuery;OnClose;$140;OnHide;$120;OnClose;$140;OnDestroy;$130;");
    EXPECT_EQ(VarToStr(result), "picked");
    EXPECT_TRUE(ctl->IsClosed());
}

TEST_F(ControllerTest, ShowModalOfAFormThatFreesItselfOnCloseFreesItOnce)
{
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    Form()->FreeOnClose = true;
    TakeLog();
    ScriptedUser().ActOnForm<TTestProgramForm>([](TTestProgramForm* f) { f->Close(); });
    OleVariant result;
    ctl->ShowModal(result);
    // The release the close asked for finds the form gone already.
    Application->ProcessMessages();
    EXPECT_EQ(TakeLog(), "OnShow;$110;OnCloseQuery;OnClose;$140;OnHide;$120;OnClose;$140;OnDestroy;$130;");
    EXPECT_TRUE(ctl->IsClosed());
}

TEST_F(ControllerTest, SetVisibleRestoresAMinimisedForm)
{
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    Form()->SetWindowState(wsMinimized);
    ctl->SetVisible(true);
    EXPECT_EQ(Form()->WindowState(), wsNormal);
}

TEST_F(ControllerTest, SetRunModeClearsHostRightsAndMapsTheMode)
{
    struct Case {
        std::int32_t mode;
        std::int32_t rights;
        int runMode;
        std::uint16_t hostRights;
        bool keepsData;
    };
    // The host's bit 2 takes away delete (8) and its bit 8 edit (2).
    const Case cases[] = {
        {10, 0, 9, 256, true},
        {6, 255, 0, 511, false},
        {1, 255, 1, 511, false},
        {2, 2, 2, 256 | hrDelete, false},
        {3, 8, 3, 256 | hrEdit, false},
        {4, 1 | 4 | 16, 4, 256 | hrAdd | hrQuery | hrPrint, false},
        {5, 32 | 64 | 128, 5, 256 | hrConfirm | hrUnconfirm | hrVoid, false},
        {7, 255, 7, 511, true},
        {8, 255, 8, 511, true},
        {12, 255, 10, 511, false},
        {13, 255, 11, 511, false},
        {0, 255, 0, 511, false},
        {9, 255, 0, 511, false},
        {11, 255, 0, 511, false},
        {14, 255, 0, 511, false},
        {-1, 255, 0, 511, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " rights " + std::to_string(c.rights));
        ASSERT_EQ(ctl->Open(HostParams()), 0);
        TakeLog();
        EXPECT_EQ(ctl->SetRunMode(c.mode, c.rights, "D"), 0);
        EXPECT_EQ(Form()->RunMode, c.runMode);
        EXPECT_EQ(Form()->HostRights, c.hostRights);
        EXPECT_EQ(VarToStr(Form()->ModeData), c.keepsData ? "D" : "");
        EXPECT_EQ(TakeLog(), "UpdateCommands(" + std::to_string(c.hostRights) + ");");
        ctl->CloseForm(true);
    }
}

TEST_F(ControllerTest, SetRunModeOnlyEverTakesRightsAway)
{
    EXPECT_EQ(ctl->SetRunMode(1, 255, Variant()), -1);
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    ctl->SetRunMode(1, 255 & ~1, Variant());
    ctl->SetRunMode(1, 255, Variant());
    EXPECT_EQ(Form()->HostRights, 511 & ~hrAdd);
}

TEST_F(ControllerTest, SetParameterTakesATextOrATextWithData)
{
    EXPECT_EQ(ctl->SetParameter(VarArrayOf({0, "abc"})), -1);
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    TTestProgramForm* f = Form();

    EXPECT_EQ(ctl->SetParameter(VarArrayOf({0, "abc"})), 0);
    EXPECT_EQ(f->StartParam, "abc");
    EXPECT_TRUE(VarIsEmpty(f->StartData));

    EXPECT_EQ(ctl->SetParameter(VarArrayOf({0, VarArrayOf({"xyz", 5})})), 0);
    EXPECT_EQ(f->StartParam, "xyz");
    EXPECT_EQ(f->StartData.AsInteger(), 5);

    // Not an array, null, too short: nothing changes.
    EXPECT_EQ(ctl->SetParameter("abc"), -1);
    EXPECT_EQ(ctl->SetParameter(Null()), -1);
    EXPECT_EQ(ctl->SetParameter(VarArrayOf({"only"})), -1);
    EXPECT_EQ(f->StartParam, "xyz");
    // What was read before the failure stays.
    EXPECT_EQ(ctl->SetParameter(VarArrayOf({0, VarArrayOf({"half"})})), -1);
    EXPECT_EQ(f->StartParam, "half");
    EXPECT_EQ(f->StartData.AsInteger(), 5);
}

TEST_F(ControllerTest, GetProgramInfoAndGetTitleNeedAForm)
{
    OleVariant info = "untouched";
    EXPECT_EQ(ctl->GetProgramInfo(info), -1);
    EXPECT_EQ(VarToStr(info), "untouched");
    WideString title = u"kept";
    ctl->GetTitle(title);
    EXPECT_EQ(title, u"kept");

    ASSERT_EQ(ctl->Open(HostParams()), 0);
    EXPECT_EQ(ctl->GetProgramInfo(info), 0);
    ASSERT_EQ(VarArrayDimCount(info), 1);
    EXPECT_EQ(VarArrayLowBound(info, 1), 0);
    EXPECT_EQ(VarArrayHighBound(info, 1), 3);
    EXPECT_EQ(VarToStr(info[0]) + "," + VarToStr(info[1]) + "," + VarToStr(info[2]) + "," + VarToStr(info[3]),
        "zhang,C01,KWAT27,Inspection");
    Form()->Title = GB("检验单");
    ctl->GetTitle(title);
    EXPECT_EQ(title, u"检验单");
}

} // namespace
