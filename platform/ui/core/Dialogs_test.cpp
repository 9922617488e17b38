#include "platform/ui/core/Dialogs.h"

#include "platform/ui/core/Backend.h"
#include "platform/ui/core/PaintLogTesting_test.h"
#include "platform/ui/core/UiTesting_test.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/TempFolderTesting_test.h"

#include <gtest/gtest.h>

using namespace testdoubles;

namespace {

class TDialogsTest : public UiTest {};

TEST_F(TDialogsTest, ScriptedAnswersAreRecordedWithWhatWasShown)
{
    Application->SetTitle("KWAT27");
    // Answers are used in the order they were queued. The second also carries a text, which is
    // matched as a part: "已存在" fits the message "单号已存在".
    ScriptedUser().AnswerMessage(mbNo);
    ScriptedUser().AnswerMessage(mbOK, GB("已存在"));
    ScriptedUser().AnswerMessage(mbRetry);
    EXPECT_EQ(MessageDlg(GB("是否保存?"), mtConfirmation, {mbYes, mbNo, mbCancel}, 0), mrNo);
    ShowMessage(GB("单号已存在"));
    // The icon flag decides the type in the trace (mtWarning), and the answer mbRetry comes back
    // as the Windows code IDRETRY. The trace lists buttons in enumeration order, so Cancel stands
    // before Retry.
    EXPECT_EQ(Application->MessageBox("Disk not ready", "Copy", MB_RETRYCANCEL | MB_ICONEXCLAMATION), IDRETRY);
    EXPECT_EQ(ScriptedUser().Trace(),
        "MessageDlg mtConfirmation \"确认\" \"是否保存?\" [mbYes,mbNo,mbCancel] -> mbNo\n"
        "ShowMessage mtCustom \"KWAT27\" \"单号已存在\" [mbOK] -> mbOK\n"
        "MessageBox mtWarning \"Copy\" \"Disk not ready\" [mbCancel,mbRetry] -> mbRetry\n");
    Application->SetTitle("");
}

TEST_F(TDialogsTest, AScriptThatDoesNotFitTheDialogFails)
{
    struct Case {
        const char* name;
        std::function<void()> script;
    };
    // The dialog below offers OK and Cancel with one fixed text. So mbYes is no button of it,
    // "other" does not occur in its text, and a form action is no answer to a message.
    for (const Case& c : {Case{"no script", [] {}}, Case{"answer not a button", [] { ScriptedUser().AnswerMessage(mbYes); }},
             Case{"other text", [] { ScriptedUser().AnswerMessage(mbOK, "other"); }},
             Case{"a form expected", [] { ScriptedUser().ActOnForm("TfrmX", [](TCustomForm*) {}); }}}) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty script, so that an answer refused in one case cannot
        // serve the next.
        ScriptedUser().Reset();
        c.script();
        try {
            MessageDlg("Delete the row?", mtWarning, {mbOK, mbCancel}, 0);
            ADD_FAILURE() << "no error";
        } catch (const EScriptedUserError& e) {
            // Pos counts from 1 and gives 0 for "not found": the error has to quote the message,
            // so that a failing test shows which dialog was meant.
            EXPECT_NE(e.Message().Pos("Delete the row?"), 0) << e.Message().str();
        }
    }
    ScriptedUser().Reset();
}

TEST_F(TDialogsTest, TheMessageDialogHasNamedButtonsWithDefaultAndCancel)
{
    struct Case {
        TMsgDlgButtons buttons;
        WORD key;
        TModalResult result;
    };
    // Without OK, Enter goes to Yes; without Cancel, Escape goes to No. Abort, Retry and Ignore
    // contain none of the preferred buttons, so the first one, Abort, takes Enter.
    for (const Case& c : {Case{{mbYes, mbNo}, VK_RETURN, mrYes}, Case{{mbYes, mbNo}, VK_ESCAPE, mrNo},
             Case{{mbOK, mbCancel}, VK_RETURN, mrOk}, Case{{mbOK, mbCancel}, VK_ESCAPE, mrCancel},
             Case{{mbAbort, mbRetry, mbIgnore}, VK_RETURN, mrAbort}}) {
        TForm* dlg = CreateMessageDialog("Text", mtError, c.buttons);
        // The key has to be pressed from inside the modal loop, so the action is queued before
        // ShowModal is called.
        ScriptedUser().ActOnForm("TForm", [&c](TCustomForm*) { ScriptedUser().PressKey(c.key); });
        EXPECT_EQ(dlg->ShowModal(), c.result);
        dlg->Free();
    }
    TForm* dlg = CreateMessageDialog("Text", mtInformation, {mbYes, mbNo, mbCancel});
    for (const char* name : {"Yes", "No", "Cancel", "Message", "Image"})
        EXPECT_NE(dlg->FindComponent(name), nullptr) << name;
    ScriptedUser().ActOnForm("TForm", [](TCustomForm* f) {
        ScriptedUser().PressKey(VK_TAB); // to "No", which then takes Enter
        ScriptedUser().PressKey(VK_RETURN);
        // The key sets the result at once, while the form is still modal; ShowModal returns the
        // same value after the loop has seen it.
        EXPECT_EQ(f->ModalResult(), mrNo);
    });
    EXPECT_EQ(dlg->ShowModal(), mrNo);
    dlg->Free();
    ScriptedUser().Reset();
}

TEST_F(TDialogsTest, CaptionsAndButtonsSpeakTheInterfaceLanguage)
{
    // The interface's code page where the host set one, else the system's.
    struct Case {
        int system;
        // When set, this overrides the system's code page: system 936 with BIG5 here gives
        // Traditional Chinese texts in 950.
        std::optional<TCodePage> interface;
        int codePage;
        const char* caption;
        const char* yes;
        const char* cancel;
    } cases[] = {
        {936, {}, 936, "确认", "是(&Y)", "取消"},
        {950, {}, 950, "確認", "是(&Y)", "取消"},
        {1252, {}, 1252, "Confirm", "&Yes", "Cancel"},
        {936, TCodePage::BIG5, 950, "確認", "是(&Y)", "取消"},
        {950, TCodePage::GB, 936, "确认", "是(&Y)", "取消"},
    };
    const int acp = GetACP();
    // Removes the override however the test is left, so that later tests follow the system's code
    // page again.
    TScopeExit reset([] { SetInterfaceCodePage(std::nullopt); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        SetACP(c.system);
        SetInterfaceCodePage(c.interface);
        // The form is created after both code pages are set, because its captions are made in the
        // language of that moment.
        TForm* dlg = CreateMessageDialog("Text", mtConfirmation, mbYesNoCancel);
        // The table holds UTF-8, while the captions are in the interface code page, so the
        // expected text is converted before comparing.
        EXPECT_EQ(dlg->Caption(), Utf8ToAnsi(c.caption, c.codePage));
        EXPECT_EQ(static_cast<TControl*>(dlg->FindComponent("Yes"))->Caption(), Utf8ToAnsi(c.yes, c.codePage));
        EXPECT_EQ(static_cast<TControl*>(dlg->FindComponent("Cancel"))->Caption(), Utf8ToAnsi(c.cancel, c.codePage));
        dlg->Free();
    }
    SetACP(acp);
}

TEST_F(TDialogsTest, TheMessageNamesTheFilesOfThisMachineByTheirLocalPaths)
{
    testing_rtl::TTempFolder folder;
    const AnsiString name = WindowsPath(folder.Path() / "a.xls");
    const AnsiString local = Utf8ToAnsi((folder.Path() / "a.xls").string());
    // If both spellings were equal, a message left unchanged would pass as well and the cases
    // below would prove nothing.
    ASSERT_NE(name, local);
    struct Case {
        AnsiString msg;
        AnsiString shown;
    } cases[] = {
        {GB("已导出到 ") + name + ".", GB("已导出到 ") + local + "."},
        {GB("文件\"") + name + GB("\"已存在"), GB("文件\"") + local + GB("\"已存在")},
        {"Q:\\nowhere\\a.xls", "Q:\\nowhere\\a.xls"}, // no such folder here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg.str());
        TForm* dlg = CreateMessageDialog(c.msg, mtInformation, {mbOK});
        EXPECT_EQ(static_cast<TControl*>(dlg->FindComponent("Message"))->Caption(), c.shown);
        dlg->Free();
    }
}

// A display with a user who presses the default button of every dialog.
class TPressingBackend : public TWindowBackend {
public:
    bool Interactive() const override { return true; }
    bool ProcessEvents(bool wait) override
    {
        // A modal loop asks with wait set once its message queue is empty; the key is pressed at
        // that point and not on a mere poll.
        if (!wait)
            return false;
        TCustomForm* f = Screen->ActiveForm();
        if (!f || !f->FormState().Contains(fsModal))
            return false;
        Shown += f->Caption().str() + ";";
        ScriptedUser().PressKey(VK_RETURN);
        return true;
    }
    std::string Shown;
};

TEST_F(TDialogsTest, WithARealUserUnscriptedDialogsAreRealWindows)
{
    TPressingBackend backend;
    SetWindowBackend(&backend);
    EXPECT_EQ(MessageDlg("Save?", mtConfirmation, {mbYes, mbNo}, 0), mrYes);
    EXPECT_EQ(Application->MessageBox("Sure?", "Delete", MB_OKCANCEL), IDOK);
    // The back end is a local object, so it is taken out before it goes out of scope.
    SetWindowBackend(nullptr);
    EXPECT_EQ(backend.Shown, GB("确认;Delete;").str());
    // Dialogs answered in a window are traced in the same form as scripted ones.
    EXPECT_EQ(ScriptedUser().Trace(),
        "MessageDlg mtConfirmation \"确认\" \"Save?\" [mbYes,mbNo] -> mbYes\n"
        "MessageBox mtCustom \"Delete\" \"Sure?\" [mbOK,mbCancel] -> mbOK\n");
}

// A display whose user notes which button looks like the default and which
// has the focus, then presses Enter.
class TLookingBackend : public TWindowBackend {
public:
    bool Interactive() const override { return true; }
    bool ProcessEvents(bool wait) override
    {
        TCustomForm* f = Screen->ActiveForm();
        if (!wait || !f || !f->FormState().Contains(fsModal))
            return false;
        // Looks at the form's direct children that are windowed controls, which passes over the
        // message text. A FrameRect in a button's paint log is the mark of the default look.
        for (int i = 0; i < f->ControlCount(); ++i)
            if (f->Controls(i)->InheritsFrom(TWinControl::StaticClass())
                && PaintLog(f->Controls(i)).find("FrameRect") != std::string::npos)
                Seen += "default " + f->Controls(i)->Name().str() + ";";
        Seen += "focus " + f->FocusedControl()->Name().str() + ";";
        ScriptedUser().PressKey(VK_RETURN);
        return true;
    }
    std::string Seen;
};

TEST_F(TDialogsTest, AMessageBoxDrawsItsChosenDefaultButtonAsTheDefault)
{
    struct Case {
        unsigned flags;
        const char* seen;
        int answer;
    };
    // The flag counts buttons from the left: MB_DEFBUTTON2 of Yes, No, Cancel is No. MB_DEFBUTTON3
    // with OK and Cancel points past the last button, so the usual default, OK, stays.
    for (const Case& c : {Case{MB_YESNOCANCEL, "default Yes;focus Yes;", IDYES},
             Case{MB_YESNOCANCEL | MB_DEFBUTTON2, "default No;focus No;", IDNO},
             Case{MB_YESNOCANCEL | MB_DEFBUTTON3, "default Cancel;focus Cancel;", IDCANCEL},
             Case{MB_OKCANCEL | MB_DEFBUTTON2, "default Cancel;focus Cancel;", IDCANCEL},
             Case{MB_OKCANCEL | MB_DEFBUTTON3, "default OK;focus OK;", IDOK},
             Case{MB_RETRYCANCEL, "default Retry;focus Retry;", IDRETRY},
             Case{MB_RETRYCANCEL | MB_DEFBUTTON2, "default Cancel;focus Cancel;", IDCANCEL}}) {
        SCOPED_TRACE(c.seen);
        TLookingBackend backend;
        SetWindowBackend(&backend);
        int answer = Application->MessageBox("Sure?", "Delete", c.flags);
        SetWindowBackend(nullptr);
        EXPECT_EQ(backend.Seen, c.seen);
        // Enter was pressed without moving the focus, so this shows that the drawn default, the
        // focused button and the one Enter chooses are the same.
        EXPECT_EQ(answer, c.answer);
    }
    ScriptedUser().Reset();
}

} // namespace
