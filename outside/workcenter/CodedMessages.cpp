#include "outside/workcenter/CodedMessages.h"

#include "outside/workcenter/Session.h"
#include "outside/workcenter/WorkCenterText_p.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace workcenter {

TCodedMessageKind CodedMessageKind(const AnsiString& kind)
{
    const std::string k = kind.str();
    if (k == "E")
        return {"E", mtError, {mbOK}};
    if (k == "W" || k == "C")
        return {kind, mtWarning, mbOKCancel};
    if (k == "D")
        return {"D", mtWarning, mbYesNoCancel};
    if (k == "I")
        return {"I", mtInformation, {mbOK}};
    if (k == "Q")
        return {"Q", mtConfirmation, mbOKCancel};
    if (k == "T")
        return {"E", mtError, {mbYes, mbNo, mbCancel, mbYesToAll}};
    return {kind, mtCustom, {mbOK}};
}

AnsiString CodedMessageText(TWorkCenterSession& session, const AnsiString& kind, const AnsiString& code,
    const Variant& args)
{
    const TCodedMessageKind shown = CodedMessageKind(kind);
    const AnsiString message = session.GetMessage(shown.TextKind, code);
    const std::vector<Variant> values = detail::ItemsOf(args);
    AnsiString text = Format(message + " ", std::span<const Variant>(values));
    if (kind.str() == "T")
        text = text + "\r\n" + Utf8ToAnsi("是否继续?", detail::kModuleCodePage);
    return text;
}

int ShowCodedMessage(TWorkCenterSession& session, const AnsiString& kind, const AnsiString& code,
    const Variant& args)
{
    const TCodedMessageKind shown = CodedMessageKind(kind);
    return MessageDlg(CodedMessageText(session, kind, code, args), shown.Type, shown.Buttons, 0);
}

} // namespace workcenter
