#pragma once
// THostedForm: what the host controller and the server gateway need of the
// program's main form.
//
// The program form (the root document form and its descendants) derives from
// its platform form class and from THostedForm, so the controller in host/
// can drive it without knowing the form classes built on top of host/:
//
//   class TfrmRadical : public TQVForm, public THostedForm {
//       ...
//       bool Initialize(const OleVariant& Param) override;
//       TCodePage UICodePage() const override { return TQVForm::UICodePage(); }
//   };
//
// The fields here are the form's own fields: descendants read and write them
// as members of the form.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/Variants.h"

#include <cstdint>

class TBrokers;

// The command rights the host grants, as bits of HostRights.
enum : std::uint16_t {
    hrAdd = 1,
    hrEdit = 2,
    hrQuery = 4,
    hrDelete = 8,
    hrPrint = 16,
    hrConfirm = 32,
    hrUnconfirm = 64,
    hrVoid = 128,
};

class THostedForm {
public:
    THostedForm() = default;
    THostedForm(const THostedForm&) = delete;
    THostedForm& operator=(const THostedForm&) = delete;
    virtual ~THostedForm() = default;

    // Override points
    // The full file name of the module that made the form.
    virtual void SetModulePath(const AnsiString& Path) = 0;
    // Starts the form with the host's parameter array; answers True or
    // raises what stopped it.
    virtual bool Initialize(const OleVariant& Param) = 0;
    // Enables and disables the commands after HostRights changed.
    virtual void UpdateCommands() = 0;
    // The interface code page: 936, 950 or 437.
    virtual TCodePage UICodePage() const = 0;

    // What the gateway's coded messages and server calls read of the form;
    // the root document form answers them from its code-page converter and
    // its window.
    // How texts are converted for the interface: 1 BIG5 to GB, 2 GB to BIG5,
    // 4 fonts only, 0 nothing.
    virtual std::uint8_t UIConvertMode() const { return 0; }
    // The system's code page as the converter takes it (936, 950 or 437).
    virtual TCodePage OSCodePage() const { return TCodePage::GB; }
    // The caption coded messages take, and the window their pickers belong to.
    virtual AnsiString FormCaption() const { return AnsiString(); }
    virtual std::uintptr_t FormHandle() const { return 0; }
    // Called after every coded message that did not end in a silent abort.
    virtual void AfterMessage() {}

    // Answered by the controller's GetTitle; the framework never sets it.
    AnsiString Title;
    // The command rights the host granted (the hr bits); the host only ever
    // takes rights away.
    std::uint16_t HostRights = 511;
    // The work center's product id, 3 when it cannot be read.
    int ProductID = 3;
    // The start parameter and its data, from the controller's SetParameter.
    AnsiString StartParam;
    OleVariant StartData;
    // The launch mode (0 to 11) and its data, from the controller's SetRunMode.
    std::uint8_t RunMode = 0;
    OleVariant ModeData;
    // The gateway, owned by the form.
    TBrokers* Brokers = nullptr;
    // The user's numbered rights 0 to 59, one bit each (bit n is right n).
    std::uint64_t Rights = 0;
    // The look-up combo protocol: 0 normal, 1 record the next look-up's
    // parameters into LookupParams, 2 play LookupReturn back as its answer.
    std::uint8_t LookupComboMode = 0;
    OleVariant LookupParams;
    OleVariant LookupReturn;
    // What the form hands back to the host when it is destroyed.
    OleVariant ResultValue;
    int ResultCode = 0;
};
