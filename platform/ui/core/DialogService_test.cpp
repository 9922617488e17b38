#include "platform/ui/core/DialogService.h"

#include "platform/rtl/CodePage.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testdoubles;

namespace {

// A headless run that nobody scripts: the interactive service with no
// display, its log kept for the test.
class TNobodyScriptedTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        SetDialogService(&m_service);
    }
    void TearDown() override
    {
        SetDialogService(&ScriptedUser());
        UiTest::TearDown();
    }
    std::string Log() const { return m_log.str(); }

private:
    std::ostringstream m_log;
    TInteractiveDialogs m_service{m_log};
};

TEST_F(TNobodyScriptedTest, AMessageBoxIsAnsweredWithItsDefaultButtonAndLogged)
{
    Application->SetTitle("KWAT27");
    EXPECT_EQ(MessageDlg(GB("是否保存?"), mtConfirmation, {mbYes, mbNo, mbCancel}, 0), mrYes);
    EXPECT_EQ(Application->MessageBox("Disk not ready", "Copy", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
    ShowMessage("Done");
    // A default that is not one of the buttons gives way to the first one.
    EXPECT_EQ(DialogService().ShowMessageBox({"MessageDlg", "Odd", "Odd", mtWarning, {mbNo, mbAbort}, mbOK, {}}), mrNo);
    EXPECT_EQ(Log(),
        "No display: MessageDlg mtConfirmation \"确认\" \"是否保存?\" answered mbYes\n"
        "No display: MessageBox mtCustom \"Copy\" \"Disk not ready\" answered mbCancel\n"
        "No display: ShowMessage mtCustom \"KWAT27\" \"Done\" answered mbOK\n"
        "No display: MessageDlg mtWarning \"Odd\" \"Odd\" answered mbNo\n");
    // Nothing is recorded anywhere else: the record is the scripted user's.
    EXPECT_EQ(ScriptedUser().Trace(), "");
    Application->SetTitle("");
}

TEST_F(TNobodyScriptedTest, TheInteractiveServiceIsTheDefault)
{
    SetDialogService(nullptr);
    EXPECT_NE(dynamic_cast<TInteractiveDialogs*>(&DialogService()), nullptr);
}

// A display whose user notes the caption of each modal form and presses
// Enter.
class TEnterPressingBackend : public TWindowBackend {
public:
    bool Interactive() const override { return true; }
    bool ProcessEvents(bool wait) override
    {
        TCustomForm* f = Screen->ActiveForm();
        if (!wait || !f || !f->FormState().Contains(fsModal))
            return false;
        Seen += AnsiToUtf8(f->Caption()) + ";";
        ScriptedUser().PressKey(VK_RETURN);
        return true;
    }
    std::string Seen;
};

TEST_F(TNobodyScriptedTest, WithADisplayABoxIsTheCallersOwnWhenItBringsOne)
{
    TEnterPressingBackend backend;
    SetWindowBackend(&backend);
    TMessageBoxRequest box{"MessageDlg", "Post?", "Confirm", mtConfirmation, {mbYes, mbNo}, mbNo, {}};
    EXPECT_EQ(DialogService().ShowMessageBox(box), mrNo);
    box.MakeBox = [] {
        TForm* dlg = CreateMessageDialog("Post?", mtConfirmation, {mbYes, mbNo}, mbYes);
        dlg->SetCaption(GB("确认"));
        return dlg;
    };
    EXPECT_EQ(DialogService().ShowMessageBox(box), mrYes);
    SetWindowBackend(nullptr);
    EXPECT_EQ(backend.Seen, "Confirm;确认;");
    EXPECT_EQ(Log(), "");
}

TEST_F(TNobodyScriptedTest, AModalFormRunsItsMessagesAndClosesWithCancelWhenNothingCanHappen)
{
    auto* f = New<TForm>(nullptr);
    f->SetCaption("Options");
    f->OnShow = MakeEvent<void(TObject*)>([f](TObject*) {
        Trace() += "show;";
        PostMessage(f->Handle(), WM_NULL, 0, 0);
    });
    f->OnClose = MakeEvent<void(TObject*, TCloseAction&)>([](TObject*, TCloseAction&) { Trace() += "close;"; });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_EQ(Trace(), "show;close;");
    EXPECT_FALSE(f->Visible());
    // A form that refuses to close still ends: no input can ever come.
    f->OnCloseQuery = MakeEvent<void(TObject*, bool&)>([](TObject*, bool& canClose) { canClose = false; });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_FALSE(f->FormState().Contains(fsModal));
    EXPECT_EQ(Log(),
        "No display: the modal form TForm \"Options\" closed with mrCancel\n"
        "No display: the modal form TForm \"Options\" closed with mrCancel\n");
    f->Free();
}

TEST_F(TNobodyScriptedTest, AnInputHandlersExceptionIsReportedInABoxThatIsAnsweredAndLogged)
{
    Application->SetTitle("KWAT27");
    auto* f = New<TForm>(nullptr);
    auto* btn = Add<TTestButton>(f, "btn", 10, 10, 75, 25);
    btn->OnClick = MakeEvent<void(TObject*)>([](TObject*) { throw EDatabaseError("Key violation"); });
    f->Show();
    ScriptedUser().Click(btn);
    ScriptedUser().Click(btn);
    EXPECT_EQ(Log(),
        "No display: MessageBox mtError \"KWAT27\" \"Key violation.\" answered mbOK\n"
        "No display: MessageBox mtError \"KWAT27\" \"Key violation.\" answered mbOK\n");
    f->Free();
    Application->SetTitle("");
}

// The scripted service in the layer's loops: what a script did not foresee
// gets out of the modal loop and the message loop as it is, and nothing else
// is recorded for it.
class TScriptedServiceTest : public UiTest {};

TEST_F(TScriptedServiceTest, AFormTheScriptLeavesOpenFailsWithItsName)
{
    auto* f = New<TForm>(nullptr);
    f->SetCaption("Options");
    ScriptedUser().ActOnForm("TForm", [](TCustomForm*) {});
    try {
        f->ShowModal();
        ADD_FAILURE() << "no error";
    } catch (const EScriptedUserError& e) {
        EXPECT_EQ(e.Message(), "The modal form TForm \"Options\" was left open");
    }
    EXPECT_FALSE(f->Visible());
    EXPECT_FALSE(f->FormState().Contains(fsModal));
    f->Free();
    ScriptedUser().Reset();
}

TEST_F(TScriptedServiceTest, AnUnscriptedMessageInAPostedHandlerGetsOutOfTheModalLoop)
{
    Application->SetTitle("KWAT27");
    auto* f = New<TForm>(nullptr);
    f->SetCaption("Options");
    auto* btn = Add<TTestButton>(f, "btn", 10, 10, 75, 25);
    btn->OnClick = MakeEvent<void(TObject*)>([](TObject*) { MessageDlg("Save?", mtConfirmation, {mbYes, mbNo}, 0); });
    btn->Default = true;
    ScriptedUser().ActOnForm("TForm", [btn](TCustomForm*) { PostMessage(btn->Handle(), CM_DIALOGKEY, VK_RETURN, 0); });
    try {
        f->ShowModal();
        ADD_FAILURE() << "no error";
    } catch (const EScriptedUserError& e) {
        EXPECT_EQ(e.Message(), "Unscripted message: \"Save?\"");
    }
    // The report of the failure in a message box is not one more dialog;
    // neither dialog ended with an answer.
    EXPECT_EQ(ScriptedUser().Trace(),
        "Form TForm \"Options\" -> mrNone\n"
        "MessageDlg mtConfirmation \"确认\" \"Save?\" [mbYes,mbNo] -> ?\n");
    f->Free();
    ScriptedUser().Reset();
    Application->SetTitle("");
}

} // namespace
