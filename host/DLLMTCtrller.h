#pragma once
// TDLLMTCtrller: the controller of this module. It makes the program's main
// form from frmRadicalClass, checks the host's work center, starts the form
// with the host's parameters, relays the form's show, hide, close and destroy
// events to the host and frees the form.
//
// A controller either has a form (after Open made one) or has none (at
// first, after the form was destroyed, after CloseForm). In a normal life the
// host hears ntOpened, then ntShown and ntHidden for each show and hide, then
// ntClosed and ntDestroyed.

#include "host/DLLBaseCtrller.h"
#include "host/HostedForm.h"

#include "platform/ui/core/Forms.h"

// The class of the program's main form; it must also be a THostedForm. The
// program's start block sets it when the library loads.
extern TClassOf<TForm> frmRadicalClass;

// The version of the work center this module is built for.
inline constexpr int RequiredDependencyVersion = 8000;

class TDLLMTCtrller : public TDLLBaseController {
    KW_CLASS(TDLLMTCtrller, TDLLBaseController)
public:
    // Closes a form that is still open, as CloseForm(False) does. Nothing
    // leaves it: a close that fails is shown as any failure is, and the
    // form goes all the same.
    void Destroy() override;

    void GetTitle(WideString& Value) override;
    bool GetVisible() override;
    void SetVisible(bool Value) override;
    HWND GetHandle() override;
    std::int32_t Open(const OleVariant& Param) override;
    std::int32_t SetParameter(const OleVariant& Param) override;
    std::int32_t SetRunMode(std::int32_t Mode, std::int32_t Rights, const OleVariant& Data) override;
    // Runs the form modally, answers its ResultValue and closes it as
    // CloseForm(False) does, except that the form, which agreed to close
    // when its modal loop ended, is not asked again.
    void ShowModal(OleVariant& Result) override;
    // Asks the form whether it may close (it may want to keep unsaved
    // changes: then the form stays and nothing is sent), sends ntClosed
    // unless NoNotify, and frees the form.
    void CloseForm(bool NoNotify) override;
    std::int32_t GetProgramInfo(OleVariant& Info) override;
    bool IsClosed() override;
    // Each calls the handler the form had before Open, then sends its code.
    void FormShowHook(TObject* Sender) override;
    void FormHideHook(TObject* Sender) override;
    // Copies the form's results first and forgets the form in any case.
    void FormDestroyHook(TObject* Sender) override;
    void FormCloseHook(TObject* Sender, TCloseAction& Action) override;

    // The program form, or nullptr.
    TForm* Form = nullptr;
    // The form's own handlers from before Open chained its events.
    TNotifyEvent SavedOnShow;
    TNotifyEvent SavedOnHide;
    TNotifyEvent SavedOnDestroy;
    TCloseEvent SavedOnClose;

private:
    THostedForm* Program() const;
    // Checks the work center's version; raises with the version messages.
    void CheckHostVersion();
    void ChainFormEvents();
    // CloseForm's work; with askFirst the form may refuse.
    void CloseAndFreeForm(bool noNotify, bool askFirst);
};

// Makes TDLLMTCtrller the class GetController instantiates; the library's
// start block calls it when the library loads.
void InitializeDLLMTCtrller();
