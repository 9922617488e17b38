#pragma once
// TDLLBaseController: the controller a desktop host gets from the module's
// one export, GetController, and then drives through its virtual operations.
//
// The host is built against this very declaration: it calls the operations by
// their place in the virtual table and reads and writes the public fields
// directly. So the order of the virtual operations below and the order and
// types of the fields are the interface itself; never insert, remove or
// reorder either, in this class or in the controller that implements it.
//
//   auto* ctl = GetController();               // through dlsym in a host
//   ctl->HostObject = workCenter;              // answers DependencyVersion 8000
//   ctl->OnNotify = MakeEvent(host, &THost::ModuleNotify);
//   if (ctl->Open(VarArrayOf({user, company, database, 0, ""})) == 0)
//       ctl->SetVisible(true);
//   ...
//   ctl->CloseForm(false);
//   ctl->Free();
//
// The module reports back through OnNotify with the codes below.

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/core/Forms.h"

#include <cstdint>

class TDLLBaseController;

// What the module tells the host, as the Code of OnNotify.
enum : std::int32_t {
    ntOpened = 0x100,    // Open made the form and it passed the version check
    ntShown = 0x110,     // the form was shown (after its own OnShow)
    ntHidden = 0x120,    // the form was hidden (after its own OnHide)
    ntDestroyed = 0x130, // the form is going; ResultCode and ResultValue are filled
    ntClosed = 0x140,    // the form is closing (after its own OnClose)
};

// The host's notification handler: the code and the controller that sends it.
using TDLLNotifyEvent = TEvent<void(std::int32_t Code, TDLLBaseController* Controller)>;

class TDLLBaseController : public TObject {
    KW_CLASS(TDLLBaseController, TObject)
public:
    // The platform's default constructor; the controller has no own one.
    virtual void Create() {}

    // The host's interface, in its fixed order. The first eleven are the
    // controller's (TDLLMTCtrller); the rest are implemented here.
    virtual void GetTitle(WideString& Value) = 0;
    virtual bool GetVisible() = 0;
    virtual void SetVisible(bool Value) = 0;
    virtual HWND GetHandle() = 0;
    // 0 when the form initialised, -1 when its Initialize answered False;
    // every failure on the way is raised to the host.
    virtual std::int32_t Open(const OleVariant& Param) = 0;
    virtual std::int32_t SetParameter(const OleVariant& Param) = 0;
    virtual std::int32_t SetRunMode(std::int32_t Mode, std::int32_t Rights, const OleVariant& Data) = 0;
    virtual void ShowModal(OleVariant& Result) = 0;
    virtual void CloseForm(bool NoNotify) = 0;
    virtual std::int32_t GetProgramInfo(OleVariant& Info) = 0;
    virtual bool IsClosed() = 0;
    // Sends ntOpened.
    virtual void NotifyOpened();
    // Installed as the form's OnShow, OnHide, OnDestroy and OnClose; each
    // sends its code.
    virtual void FormShowHook(TObject* Sender);
    virtual void FormHideHook(TObject* Sender);
    virtual void FormDestroyHook(TObject* Sender);
    virtual void FormCloseHook(TObject* Sender, TCloseAction& Action);
    // Calls OnNotify(Code, this) when it is assigned.
    virtual void DoNotify(std::int32_t Code);
    // Keeps its place in the table; does nothing.
    virtual void Reserved();

    // The host's work-center automation object, written before Open; it
    // must answer DependencyVersion.
    OleVariant HostObject;
    // The form's result code and value, copied when the form is destroyed.
    std::int32_t ResultCode = 0;
    OleVariant ResultValue;
    TDLLNotifyEvent OnNotify;
};
