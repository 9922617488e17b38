// The master-detail form's side of the host's message centre: the link to
// the current document, handed to the host's main window.

#include "framework/DoubleCF.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Messages.h"

namespace {

// A text placed into the message-centre HTML, escaped only where it would
// otherwise stop being text: "&" always (it starts a character reference),
// "<" in element text (it starts a tag), '"' in an attribute value (it ends
// the attribute). Blanks, quotes and the rest go in as they are.
AnsiString HtmlKept(const AnsiString& text, bool attribute)
{
    std::string out;
    for (char c : text.str()) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<' && !attribute)
            out += "&lt;";
        else if (c == '"' && attribute)
            out += "&quot;";
        else
            out += c;
    }
    return AnsiString(out);
}

} // namespace

// ---------------------------------------------------------------------------
// The message centre

void TfrmDouble::BuildMessageLink(AnsiString& Text)
{
    Text = "";
    TdmDouble* dm = DoubleModule();
    AnsiString condition;
    if (!dm || !dm->GetKeyCondition(condition))
        return;
    // The link carries the key condition itself: the host finds the
    // document by it. Each key wraps the key text so far in one more
    // paragraph.
    AnsiString keyText;
    for (int i = 1; i <= TokenCount(dm->FKeyFields, ","); ++i) {
        TField* f = dm->cdsMain->FindField(Trim(GetToken(dm->FKeyFields, ",", i)));
        if (f)
            keyText = "<p>" + keyText + HtmlKept(f->DisplayLabel(), false) + " : " + HtmlKept(f->Text(), false) + "</p>";
    }
    AnsiString name;
    GetProgramName(Brokers->ProgramID, name);
    Text = "PXTL:" + name + "$$" + "<font size=\"2\"><p>&nbsp</p> " + "<A href=\"pxtl://Korvel/"
        + HtmlKept(Brokers->CompanyID, true) + "/" + HtmlKept(Brokers->ProgramID, true) + "/query/"
        + HtmlKept(condition, true) + "\">" + keyText + "</font>" + "</A>";
}

bool TfrmDouble::SendToMessageCenter()
{
    AnsiString text;
    BuildMessageLink(text);
    std::string block = text.str();
    block.push_back('\0');
    bool sent = false;
    const HWND target = FindWindow("QVZ_Halvern_MainMenu", nullptr);
    // Only a window of this process takes the document.
    if (target && FindControl(target)) {
        COPYDATASTRUCT data;
        data.cbData = static_cast<std::uint32_t>(block.size());
        data.lpData = block.data();
        sent = SendMessage(target, WM_COPYDATA, static_cast<WPARAM>(Handle()), reinterpret_cast<LPARAM>(&data)) != 0;
    } else {
        ShowMessage(VarToStr(ToUI(GB("目标窗口没找到！"))));
    }
    SetWindowState(wsMinimized);
    return sent;
}

void TfrmDouble::QVPagerClick(TObject*)
{
    TdmDouble* dm = DoubleModule();
    AnsiString condition;
    if (dm && dm->GetKeyCondition(condition))
        SendToMessageCenter();
}
