#pragma once
// The dialog service: the one place every message box, coded message and
// modal form of the program passes through, installed like the window back
// end (Backend.h).
//
// Two services exist. The interactive one is there by default: a user
// answers. With a display back end whose user can answer
// (TWindowBackend::Interactive) it shows real windows and runs their modal
// loops. Without one (a headless run that nobody scripted) it never fails
// and never waits:
//   - a message box is answered with its default button;
//   - a modal form is shown, its posted messages run, and once nothing can
//     happen any more it is closed with mrCancel, as the close box would;
// and each such answer is written as one line to its log (standard error by
// default), so the run shows what was decided for the user.
// The scripted service (ScriptedUser.h) plays the user in tests: it answers
// from a script, keeps the record of the dialogs shown, and fails a dialog
// nobody scripted.
//
//   SetDialogService(&ScriptedUser());        // tests; nullptr: the interactive one
//   DialogService().ShowMessageBox({"MessageDlg", text, caption, mtError, {mbOK}, mbOK});

#include "platform/ui/core/Dialogs.h"

#include <functional>
#include <iosfwd>

class TCustomForm;
class TForm;

// A message box to show: what a script matches and records, and how the
// real box is built.
struct TMessageBoxRequest {
    // "MessageDlg", "MessageBox" or "ShowMessage".
    AnsiString Kind;
    AnsiString Text;
    AnsiString Caption;
    TMsgDlgType Type = mtCustom;
    TMsgDlgButtons Buttons;
    TMsgDlgBtn DefaultButton = mbOK;
    // Builds the real box (the caller's own layout, such as a coded
    // message's); the service frees it when it closes. Empty: the standard
    // message dialog with Caption.
    std::function<TForm*()> MakeBox;
};

class TDialogService {
public:
    virtual ~TDialogService() = default;

    // Shows the box; answers the modal result of the button chosen.
    virtual TModalResult ShowMessageBox(const TMessageBoxRequest& box) = 0;
    // Runs the form's modal loop (the form is checked and hidden already);
    // answers its ModalResult.
    virtual int ShowModal(TCustomForm* form) = 0;
    // The modal loop of form has nothing to do and no input can ever come.
    // The service ends it (ModalResult) or raises; a loop that is still
    // open after a second call ends with mrCancel.
    virtual void ModalLoopStalled(TCustomForm* form) = 0;

protected:
    // The form's modal loop; act, when given, runs inside it first.
    static int RunModalLoop(TCustomForm* form, const std::function<void(TCustomForm*)>& act);
    // The real box of the request, shown modally, then freed.
    static TModalResult RunMessageBox(const TMessageBoxRequest& box);
};

// A real user answers (see the top of this header).
class TInteractiveDialogs : public TDialogService {
public:
    // log: where the answers given without a display are written.
    explicit TInteractiveDialogs(std::ostream& log);

    TModalResult ShowMessageBox(const TMessageBoxRequest& box) override;
    int ShowModal(TCustomForm* form) override;
    void ModalLoopStalled(TCustomForm* form) override;

private:
    std::ostream& m_log;
};

// The installed service (never null: the interactive one, logging to
// standard error, when none is set).
TDialogService& DialogService();
// Installs the service (not owned); nullptr puts the interactive one back.
void SetDialogService(TDialogService* service);

// The button a box answers when nobody can choose: its default button, or
// the first of its buttons when the default is not one of them.
TMsgDlgBtn AnswerWithoutUser(const TMessageBoxRequest& box);

// Names for traces and logs: "mbYes", "mtError", and the modal result of a
// button.
AnsiString MsgDlgBtnName(TMsgDlgBtn button);
AnsiString MsgDlgTypeName(TMsgDlgType type);
TModalResult ModalResultOf(TMsgDlgBtn button);
