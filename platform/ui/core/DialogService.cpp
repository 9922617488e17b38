/*
 * Routes dialogs to the installed service and supplies the one that stands in for the user when
 * there is no display. A message box request goes through ShowMessageBox to either a real modal
 * form or an answer picked and logged on the spot; a modal form runs its own loop, which
 * ModalLoopStalled ends with mrCancel. The installed service is one unowned global pointer, so the
 * object must live as long as it is installed.
 */
#include "platform/ui/core/DialogService.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/core/Forms.h"

#include <iostream>

namespace {

TDialogService* g_service = nullptr;

TDialogService& DefaultService()
{
    // Built at the first call that finds no installed service, then kept for the rest of the run.
    static TInteractiveDialogs interactive(std::cerr);
    return interactive;
}

std::string Quoted(const AnsiString& text)
{
    return "\"" + AnsiToUtf8(text) + "\"";
}

} // namespace

TDialogService& DialogService()
{
    return g_service ? *g_service : DefaultService();
}

void SetDialogService(TDialogService* service)
{
    g_service = service;
}

AnsiString MsgDlgBtnName(TMsgDlgBtn button)
{
    // Indexed by the enum value, so the order must follow TMsgDlgBtn.
    static const char* names[] = {"mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry", "mbIgnore",
        "mbAll", "mbNoToAll", "mbYesToAll", "mbHelp"};
    return names[button];
}

AnsiString MsgDlgTypeName(TMsgDlgType type)
{
    static const char* names[] = {"mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom"};
    return names[type];
}

TModalResult ModalResultOf(TMsgDlgBtn button)
{
    static const TModalResult results[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore,
        mrAll, mrNoToAll, mrYesToAll, mrNone};
    return results[button];
}

TMsgDlgBtn AnswerWithoutUser(const TMessageBoxRequest& box)
{
    if (box.Buttons.Contains(box.DefaultButton))
        return box.DefaultButton;
    for (int b = mbYes; b <= mbHelp; ++b)
        if (box.Buttons.Contains(static_cast<TMsgDlgBtn>(b)))
            return static_cast<TMsgDlgBtn>(b);
    return mbOK;
}

// ---------------------------------------------------------------------------
// TDialogService

int TDialogService::RunModalLoop(TCustomForm* form, const std::function<void(TCustomForm*)>& act)
{
    return form->RunModalLoop(TModalKey(), act);
}

TModalResult TDialogService::RunMessageBox(const TMessageBoxRequest& box)
{
    // Owns the form, so it is freed also when the loop raises.
    TOwned<TForm> dlg;
    if (box.MakeBox) {
        dlg.reset(box.MakeBox());
    } else {
        dlg.reset(CreateMessageDialog(box.Text, box.Type, box.Buttons, box.DefaultButton));
        // Replaces the caption that CreateMessageDialog derived from the type; a box from MakeBox
        // keeps its own.
        dlg->SetCaption(box.Caption);
    }
    return RunModalLoop(dlg.get(), {});
}

// ---------------------------------------------------------------------------
// TInteractiveDialogs

TInteractiveDialogs::TInteractiveDialogs(std::ostream& log) : m_log(log) {}

TModalResult TInteractiveDialogs::ShowMessageBox(const TMessageBoxRequest& box)
{
    // Asked anew for each box, so a back end installed later takes effect.
    if (WindowBackend().Interactive())
        return RunMessageBox(box);
    TMsgDlgBtn answer = AnswerWithoutUser(box);
    m_log << "No display: " << box.Kind.str() << " " << MsgDlgTypeName(box.Type).str() << " " << Quoted(box.Caption)
          << " " << Quoted(box.Text) << " answered " << MsgDlgBtnName(answer).str() << std::endl;
    return ModalResultOf(answer);
}

int TInteractiveDialogs::ShowModal(TCustomForm* form)
{
    return RunModalLoop(form, {});
}

void TInteractiveDialogs::ModalLoopStalled(TCustomForm* form)
{
    m_log << "No display: the modal form " << form->ClassName().str() << " " << Quoted(form->Caption())
          << " closed with mrCancel" << std::endl;
    // Only the result is set here; closing the form is left to its modal loop.
    form->SetModalResult(mrCancel);
}
