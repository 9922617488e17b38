#pragma once
// The scripted user: the dialog service (DialogService.h) that plays the
// user in tests and scripted runs.
//
// It is told in advance what to answer: a button for the next message box,
// or a function that fills and closes the next modal form of a given class
// or name, which runs inside that form's modal loop. It alone keeps the
// record of the dialogs shown (kind, type, caption, text, buttons, answer).
// A dialog nobody scripted raises EScriptedUserError with its text, so a
// test fails instead of hanging; with a display back end that has a real
// user (TWindowBackend::Interactive), unscripted dialogs are real windows
// instead.
//
// The first use of ScriptedUser() installs it as the dialog service, so a
// test that scripts the user gets every dialog; SetDialogService(nullptr)
// puts the interactive one back.
//
// Once a script fails, the scripted user stays failed until Reset: every
// later dialog raises the same error again, without being recorded. The
// error therefore gets out of every loop that reports a handler's exception
// in a message box, as a window procedure's loop does.
//
//   ScriptedUser().AnswerMessage(mbYes);
//   ScriptedUser().ActOnForm<TfrmKWAT27DF>([](TfrmKWAT27DF* dlg) {
//       dlg->ed001->SetText("A01");
//       ScriptedUser().Click(dlg->btnOK);
//   });
//   form->btnCopyClick(nullptr);
//   EXPECT_EQ(ScriptedUser().Trace(), "Form TfrmKWAT27DF \"...\" -> mrOk\n...");
//   EXPECT_TRUE(ScriptedUser().Done());

#include "platform/ui/core/DialogService.h"
#include "platform/ui/core/Forms.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

KW_DECLARE_EXCEPTION(EScriptedUserError, Exception);

// One dialog as it was shown.
struct TShownDialog {
    // "MessageDlg", "MessageBox", "ShowMessage" or "Form".
    AnsiString Kind;
    TMsgDlgType Type = mtCustom;
    AnsiString Caption;
    // The message; for a form its class name.
    AnsiString Text;
    TMsgDlgButtons Buttons;
    // The modal result it ended with (mrNone while it is still open).
    TModalResult Result = mrNone;
};

class TScriptedUser : public TDialogService {
public:
    // Scripting. Answers are used in the order given, one per dialog.
    // The next message box is answered with the button; with expectedText,
    // its text must contain it.
    void AnswerMessage(TMsgDlgBtn answer, const AnsiString& expectedText = {});
    // The next modal form, which must be of that class or have that name
    // (letter case ignored), is handed to act inside its modal loop. Act
    // plays the user and should end with the form closed or a ModalResult.
    void ActOnForm(const AnsiString& classOrName, std::function<void(TCustomForm*)> act);
    template<typename T, typename F>
    void ActOnForm(F act)
    {
        ActOnForm(T::StaticClass()->ClassName(),
            [act = std::move(act)](TCustomForm* form) mutable { act(static_cast<T*>(form)); });
    }
    // Forgets the script, the record and a failure.
    void Reset();
    // True when every scripted answer was used.
    bool Done() const { return m_script.empty(); }
    int Pending() const { return static_cast<int>(m_script.size()); }

    // The record
    const std::vector<TShownDialog>& Shown() const { return m_shown; }
    // One line per dialog, in UTF-8:
    //   MessageDlg mtConfirmation "Confirm" "Save?" [mbYes,mbNo] -> mbYes
    //   Form TfrmOptions "选项" -> mrOk
    std::string Trace() const;

    // Playing the user on the active form (or the control's form).
    // A key press: key down, the character it gives, key up.
    void PressKey(WORD key, TShiftState shift = {});
    // Types the characters (the bytes of the text, as an input method does).
    void TypeText(const AnsiString& text);
    // Types the text as the display delivers it: Unicode, which the layer
    // turns into the interface's code page.
    void TypeText(const WideString& text);
    // The mouse moves to the middle of the control, then presses and
    // releases there; raises EScriptedUserError for a control that is not
    // showing.
    void Click(TControl* control);
    void DblClick(TControl* control);
    // The mouse moves to the middle of the control (it enters it), or out
    // of the form's window.
    void MoveMouse(TControl* control);
    void MoveMouseOut(TCustomForm* form);

    // The text of the first failure since Reset (empty while none).
    const AnsiString& Failure() const { return m_failure; }

    // The service (called by the layer only).
    TModalResult ShowMessageBox(const TMessageBoxRequest& box) override;
    int ShowModal(TCustomForm* form) override;
    void ModalLoopStalled(TCustomForm* form) override;

private:
    struct Step {
        bool IsForm = false;
        TMsgDlgBtn Answer = mbOK;
        AnsiString Match; // expected text, or class or name of the form
        std::function<void(TCustomForm*)> Act;
    };
    static AnsiString Describe(const Step& step);
    // Raises the failure, which sticks until Reset.
    [[noreturn]] void Fail(const AnsiString& text);
    void RaiseIfFailed() const;

    std::deque<Step> m_script;
    std::vector<TShownDialog> m_shown;
    AnsiString m_failure;
};

// The one scripted user (installed as the dialog service by its first use).
TScriptedUser& ScriptedUser();
