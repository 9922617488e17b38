// TBrokers: coded messages.

#include "host/Brokers.h"

#include "host/HostedForm.h"
#include "host/Language_Convert.h"
#include "host/LibStrs.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/DialogService.h"
#include "platform/ui/core/Forms.h"

#include <vector>

namespace {

struct TKindLayout {
    const char* FetchKind; // nullptr: the kind itself
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
};

// What each kind letter looks like; any other letter is a custom box with
// OK and fetches its own text.
TKindLayout LayoutOf(const AnsiString& kind)
{
    if (kind == "E")
        return {nullptr, mtError, {mbOK}};
    if (kind == "W" || kind == "C")
        return {nullptr, mtWarning, {mbOK, mbCancel}};
    if (kind == "D")
        return {nullptr, mtWarning, {mbYes, mbNo, mbCancel}};
    if (kind == "I")
        return {nullptr, mtInformation, {mbOK}};
    if (kind == "Q")
        return {nullptr, mtConfirmation, {mbOK, mbCancel}};
    if (kind == "T")
        return {"E", mtError, {mbYes, mbNo, mbCancel, mbYesToAll}};
    return {nullptr, mtCustom, {mbOK}};
}

const char* const DialogButtonNames[] = {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll",
    "YesToAll", "Help"};

} // namespace

TForm* CreateCodedMessageDialog(const AnsiString& Text, TMsgDlgType DialogType, TMsgDlgButtons Buttons,
    std::uint8_t Mode, TMsgDlgBtn DefaultButton, const AnsiString& Caption, bool EnglishInterface)
{
    // The platform's dialog makes the chosen button the default one: it is
    // drawn as the default, takes Enter and comes first in tab order.
    TOwned<TForm> dlg(CreateMessageDialog(Text, DialogType, Buttons, DefaultButton));
    dlg->SetCaption(Caption);
    // The English interface keeps the platform's English texts whatever
    // the system's language.
    for (int b = mbYes; b <= mbHelp; ++b) {
        auto* button = dynamic_cast<TControl*>(dlg->FindComponent(DialogButtonNames[b]));
        if (!button)
            continue;
        AnsiString caption = EnglishInterface ? MsgDlgButtonCaption(static_cast<TMsgDlgBtn>(b), TUILanguage::English)
                                              : TranslateButtonCaption(DialogButtonNames[b]);
        if (Mode == 2 && !EnglishInterface)
            caption = GBToBIG5Text(caption);
        button->SetCaption(caption);
    }
    switch (Mode) {
    case 0: case 1: case 4:
        dlg->Font()->SetName("SimSun");
        dlg->Font()->SetCharset(134);
        break;
    case 2: case 3:
        dlg->Font()->SetName("SimSun");
        dlg->Font()->SetCharset(136);
        break;
    default:
        break;
    }
    return dlg.release();
}

AnsiString TBrokers::ToInterface(const AnsiString& text) const
{
    THostedForm* form = Form();
    switch (form ? form->UIConvertMode() : 0) {
    case 1:
        return BIG5ToGBText(text);
    case 2:
        return GBToBIG5Text(text);
    default:
        return text;
    }
}

int TBrokers::ShowMessageDialog(const AnsiString& Text, TMsgDlgType DialogType, TMsgDlgButtons Buttons,
    std::uint8_t Mode, TMsgDlgBtn DefaultButton) const
{
    AnsiString text = Text;
    if (Mode != 0 || GetACP() != 936)
        text += "      ";
    THostedForm* form = Form();
    const AnsiString caption = form ? form->FormCaption() : AnsiString();
    // A real user sees the box as it is built here; a script answers it as
    // every message box is answered.
    const bool english = EnglishInterface();
    return DialogService().ShowMessageBox({"MessageDlg", text, caption, DialogType, Buttons, DefaultButton,
        [&] { return CreateCodedMessageDialog(text, DialogType, Buttons, Mode, DefaultButton, caption, english); }});
}

int TBrokers::ShowCodedMessage(const AnsiString& Kind, const AnsiString& Code, std::initializer_list<Variant> Args,
    int /*CodePage*/, bool AbortOnCancel, TMsgDlgBtn DefaultButton) const
{
    const TKindLayout layout = LayoutOf(Kind);
    AnsiString text = ToInterface(GetMessageText(layout.FetchKind ? AnsiString(layout.FetchKind) : Kind, Code));
    THostedForm* form = Form();
    const TCodePage uiCodePage = form ? form->UICodePage() : TCodePage::GB;
    const TCodePage osCodePage = form ? form->OSCodePage() : TCodePage::GB;
    if (uiCodePage == TCodePage::BIG5 || osCodePage == TCodePage::BIG5)
        text += "    ";
    const std::vector<Variant> args(Args);
    text = Format(text + " ", std::span<const Variant>(args));
    if (Kind == "T")
        text += "\r\n" + ToInterface(GB("是否继续?"));
    const int result = ShowMessageDialog(text, layout.Type, layout.Buttons, form ? form->UIConvertMode() : 0,
        DefaultButton);
    if (Kind == "W" && AbortOnCancel && result != mrOk)
        Abort();
    if (form)
        form->AfterMessage();
    return result;
}
