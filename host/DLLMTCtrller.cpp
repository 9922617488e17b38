#include "host/DLLMTCtrller.h"

#include "host/Brokers.h"
#include "host/DLLFunc.h"
#include "host/HalvernINI.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Dialogs.h"

TClassOf<TForm> frmRadicalClass;

void InitializeDLLMTCtrller()
{
    DLLControllerClass = TDLLMTCtrller::StaticClass();
}

namespace {

const char* const VersionTooNew = "This program's version is too old, please update.";
const char* const VersionTooOld = "VarnelWorkCenter version too old,please update.";
const char* const VersionFailed = "VarnelWorkCenter version too old,please update!";

AnsiString InternalError(const char* variable)
{
    return AnsiString("QVZ DLL Internal Error :\rNot Assign \"") + variable + "\" varible";
}

} // namespace

void TDLLMTCtrller::Destroy()
{
    // The host frees its controller from wherever it ends, an exception on
    // its way among them, so nothing may leave here: a close that fails (its
    // save raising with the server gone) is shown like any other failure.
    if (Form) {
        try {
            CloseForm(false);
        } catch (...) {
            Application->HandleException(this);
        }
    }
    // A form that refused to close cannot outlive the controller its events
    // call: it goes without being asked again.
    if (Form) {
        try {
            CloseAndFreeForm(false, false);
        } catch (...) {
            Application->HandleException(this);
        }
    }
    inherited::Destroy();
}

THostedForm* TDLLMTCtrller::Program() const
{
    return dynamic_cast<THostedForm*>(Form);
}

// ---------------------------------------------------------------------------
// Opening

std::int32_t TDLLMTCtrller::Open(const OleVariant& Param)
{
    if (!Form) {
        // The program's texts meet the display in the interface's code page
        // of the client configuration, from its first window on.
        SetInterfaceCodePage(MakeOwned<THalvernIniC>()->UICodePage);
        if (!frmRadicalClass)
            throw Exception(InternalError("frmRadicalClass"));
        TOwned<TForm> form(frmRadicalClass.Create(nullptr));
        auto* program = dynamic_cast<THostedForm*>(form.get());
        if (!program)
            throw EInvalidCast("Invalid class typecast");
        program->SetModulePath(GetModuleName(reinterpret_cast<const void*>(&GetController)));
        // A form that fails the version check must not stay: the next Open
        // would skip the check and start it against the wrong work center.
        // It becomes the controller's only once the check has passed.
        CheckHostVersion();
        Form = form.release();
        if (TBrokers* brokers = Program()->Brokers)
            brokers->HostObject = HostObject;
        NotifyOpened();
        ChainFormEvents();
    }
    return Program()->Initialize(Param) ? 0 : -1;
}

void TDLLMTCtrller::CheckHostVersion()
{
    try {
        if (HostObject.OlePropertyGet("DependencyVersion").AsInteger() > RequiredDependencyVersion) {
            ShowMessage(VersionTooNew);
            throw Exception(VersionTooNew);
        }
        if (HostObject.OlePropertyGet("DependencyVersion").AsInteger() < RequiredDependencyVersion) {
            ShowMessage(VersionTooOld);
            throw Exception(VersionTooOld);
        }
    } catch (const std::exception& e) {
        ShowMessage(VersionFailed);
        throw Exception(AnsiString(VersionFailed) + e.what());
    }
}

void TDLLMTCtrller::ChainFormEvents()
{
    SavedOnShow = Form->OnShow;
    Form->OnShow = MakeEvent(static_cast<TDLLBaseController*>(this), &TDLLBaseController::FormShowHook);
    SavedOnHide = Form->OnHide;
    Form->OnHide = MakeEvent(static_cast<TDLLBaseController*>(this), &TDLLBaseController::FormHideHook);
    SavedOnDestroy = Form->OnDestroy;
    Form->OnDestroy = MakeEvent(static_cast<TDLLBaseController*>(this), &TDLLBaseController::FormDestroyHook);
    SavedOnClose = Form->OnClose;
    Form->OnClose = MakeEvent(static_cast<TDLLBaseController*>(this), &TDLLBaseController::FormCloseHook);
}

// ---------------------------------------------------------------------------
// Parameters and launch modes

std::int32_t TDLLMTCtrller::SetParameter(const OleVariant& Param)
{
    if (!Form || VarIsNull(Param) || !VarIsArray(Param))
        return -1;
    THostedForm* program = Program();
    try {
        Variant item = Param[1];
        if (VarIsArray(item)) {
            program->StartParam = item[0].AsString();
            program->StartData = item[1];
        } else {
            program->StartParam = item.AsString();
        }
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

std::int32_t TDLLMTCtrller::SetRunMode(std::int32_t Mode, std::int32_t Rights, const OleVariant& Data)
{
    if (!Form)
        return -1;
    THostedForm* program = Program();
    // The host's bits for edit and delete are the other way round from the
    // form's.
    static constexpr struct {
        std::int32_t HostBit;
        std::uint16_t FormBit;
    } rights[] = {
        {1, hrAdd}, {2, hrDelete}, {4, hrQuery}, {8, hrEdit},
        {16, hrPrint}, {32, hrConfirm}, {64, hrUnconfirm}, {128, hrVoid},
    };
    for (const auto& r : rights)
        if (!(Rights & r.HostBit))
            program->HostRights &= static_cast<std::uint16_t>(~r.FormBit);
    program->UpdateCommands();

    switch (static_cast<std::uint32_t>(Mode)) {
    case 1: case 2: case 3: case 4: case 5:
        program->RunMode = static_cast<std::uint8_t>(Mode);
        break;
    case 7:
    case 8:
        program->RunMode = static_cast<std::uint8_t>(Mode);
        program->ModeData = Data;
        break;
    case 10:
        program->RunMode = 9;
        program->ModeData = Data;
        break;
    case 12:
        program->RunMode = 10;
        break;
    case 13:
        program->RunMode = 11;
        break;
    default:
        program->RunMode = 0;
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Showing and closing

void TDLLMTCtrller::GetTitle(WideString& Value)
{
    if (Form)
        Value = AnsiToWide(Program()->Title);
}

bool TDLLMTCtrller::GetVisible()
{
    return Form && Form->Visible();
}

void TDLLMTCtrller::SetVisible(bool Value)
{
    if (!Form)
        return;
    Form->SetVisible(Value);
    // The form may have gone while it was shown or hidden.
    if (Value && Form) {
        if (Form->WindowState() == wsMinimized)
            Form->SetWindowState(wsNormal);
        Form->BringToFront();
    }
}

HWND TDLLMTCtrller::GetHandle()
{
    return Form ? Form->Handle() : 0;
}

void TDLLMTCtrller::ShowModal(OleVariant& Result)
{
    if (!Form)
        return;
    Form->ShowModal();
    if (Form)
        Result = Program()->ResultValue;
    // The modal loop ended only because the form agreed to close: asking it
    // again would put the unsaved-changes question a second time.
    CloseAndFreeForm(false, false);
}

void TDLLMTCtrller::CloseForm(bool NoNotify)
{
    CloseAndFreeForm(NoNotify, true);
}

void TDLLMTCtrller::CloseAndFreeForm(bool noNotify, bool askFirst)
{
    if (!Form || Form->ComponentState().Contains(csDestroying))
        return;
    if (askFirst && !Form->CloseQuery())
        return;
    if (!noNotify) {
        TCloseAction action = caFree;
        FormCloseHook(Form, action);
    }
    // The close handlers may have freed the form already.
    if (TForm* form = Form)
        form->Free();
}

bool TDLLMTCtrller::IsClosed()
{
    return !Form;
}

std::int32_t TDLLMTCtrller::GetProgramInfo(OleVariant& Info)
{
    if (!Form)
        return -1;
    Variant info = VarArrayCreate({0, 3}, varVariant);
    if (TBrokers* brokers = Program()->Brokers) {
        info[0] = brokers->UserID;
        info[1] = brokers->CompanyID;
        info[2] = brokers->ProgramID;
        info[3] = brokers->GetProgramName();
    } else {
        for (int i = 0; i <= 3; ++i)
            info[i] = AnsiString();
    }
    Info = info;
    return 0;
}

// ---------------------------------------------------------------------------
// The form's events

void TDLLMTCtrller::FormShowHook(TObject* Sender)
{
    if (SavedOnShow)
        SavedOnShow(Sender);
    inherited::FormShowHook(Sender);
}

void TDLLMTCtrller::FormHideHook(TObject* Sender)
{
    if (SavedOnHide)
        SavedOnHide(Sender);
    inherited::FormHideHook(Sender);
}

void TDLLMTCtrller::FormDestroyHook(TObject* Sender)
{
    // The form is forgotten when the hook is left, however it is left.
    TScopeExit forget([this] { Form = nullptr; });
    if (THostedForm* program = Program()) {
        ResultCode = program->ResultCode;
        ResultValue = program->ResultValue;
    }
    if (SavedOnDestroy)
        SavedOnDestroy(Sender);
    inherited::FormDestroyHook(Sender);
}

void TDLLMTCtrller::FormCloseHook(TObject* Sender, TCloseAction& Action)
{
    if (SavedOnClose)
        SavedOnClose(Sender, Action);
    inherited::FormCloseHook(Sender, Action);
}
