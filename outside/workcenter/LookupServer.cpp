#include "outside/workcenter/LookupServer.h"

#include "outside/workcenter/LookupWindow.h"
#include "outside/workcenter/Pickers.h"
#include "outside/workcenter/Session.h"
#include "outside/workcenter/WorkCenterText_p.h"

#include "outside/appserver/NamedFunctions.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <pugixml.hpp>

namespace workcenter {

const TAutoMemberTable& TComVovodi::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TComVovodi>(TAutoObject::ClassMembers())
        .Method("F2GetData", &TComVovodi::F2GetData)
        .Method("ShowInputDay", &TComVovodi::ShowInputDay)
        .Method("GetPhrase2", &TComVovodi::GetPhrase2)
        .Method("ShowCharaters", &TComVovodi::ShowCharaters)
        .Method("GetCalcValue", &TComVovodi::GetCalcValue);
    return table;
}

Variant TComVovodi::F2GetData(const Variant& Request)
{
    constexpr std::size_t kRequestItems = 19;
    std::vector<Variant> request = detail::ItemsOf(Request);
    if (!Request.IsArray() || request.size() != kRequestItems)
        throw EOleException("F2GetData: the look-up request must have " + std::to_string(kRequestItems) +
                " items, " + std::to_string(request.size()) + " given",
            DISP_E_BADPARAMCOUNT, "Com_Vovodi");
    TLookupAnswer a =
        m_session->Lookup(VarToStr(request[0]), VarToStr(request[1]), appserver::LookupRoute::Window, request[2]);
    TOwned<TfrmLookup> dlg = MakeOwned<TfrmLookup>(nullptr);
    dlg->SetInterfaceCodePage(m_interfaceCodePage);
    dlg->SetRows(a.Caption, std::move(a.Titles), std::move(a.Rows), VarToStr(request[4]));
    return dlg->ShowModal() == mrOk ? dlg->ChosenRows() : Variant();
}

AnsiString TComVovodi::ShowInputDay(const Variant& Args)
{
    std::vector<Variant> args = detail::ItemsOf(Args);
    const bool roc = !args.empty() && args[0].AsBoolean();
    const std::string text = args.size() > 1 ? Trim(VarToStr(args[1])).str() : std::string();
    TDateTime start = ::Date();
    TDateTime given;
    if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string::npos &&
        TryEncodeDate(std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)), std::stoi(text.substr(6, 2)), given))
        start = given;
    TOwned<TfrmInputDay> dlg = MakeOwned<TfrmInputDay>(nullptr);
    // The picker's title shows in the interface's code page; its texts are
    // its own.
    dlg->SetCaption(detail::ToInterfaceText(dlg->Caption(), m_interfaceCodePage));
    dlg->SetDate(start, roc);
    return dlg->ShowModal() == mrOk ? FormatDateTime("yyyymmdd", dlg->Date()) : AnsiString();
}

int TComVovodi::GetPhrase2(const AnsiString& UserID, const AnsiString& CompanyID, const Variant&, Variant& Text)
{
    if (Trim(UserID) != m_session->UserID() || Trim(CompanyID) != m_session->CompanyID())
        throw EOleException("GetPhrase2: the phrases of another user are not shown", E_UNEXPECTED, "Com_Vovodi");
    TOwned<TfrmPhrase> dlg = MakeOwned<TfrmPhrase>(nullptr);
    dlg->SetCaption(detail::ToInterfaceText(dlg->Caption(), m_interfaceCodePage));
    for (const AnsiString& phrase : Phrases())
        dlg->lstPhrases->Items()->Add(phrase);
    dlg->edText->SetText(VarToStr(Text));
    dlg->btnAdd->OnClick = TNotifyEvent::Bind([this, form = dlg.get()](TObject*) {
        const AnsiString phrase = form->edText->Text();
        if (Trim(phrase).IsEmpty())
            return;
        AddPhrase(phrase);
        form->lstPhrases->Items()->Add(phrase);
    });
    if (dlg->ShowModal() != mrOk)
        return -1;
    Text = dlg->edText->Text();
    return 0;
}

Variant TComVovodi::ShowCharaters(const Variant&, const Variant&, const Variant&, const Variant&, const Variant&)
{
    return Variant();
}

AnsiString TComVovodi::GetCalcValue(const AnsiString& Expr, const Variant&)
{
    TOwned<TfrmCalculator> dlg = MakeOwned<TfrmCalculator>(nullptr);
    dlg->SetCaption(detail::ToInterfaceText(dlg->Caption(), m_interfaceCodePage));
    dlg->edExpr->SetText(Expr);
    if (dlg->ShowModal() != mrOk)
        return AnsiString();
    std::optional<double> v = dlg->Value();
    return v ? FloatToStr(*v) : AnsiString();
}

std::vector<AnsiString> TComVovodi::Phrases()
{
    Variant xml = m_session->CallFunction("GetUserDefine",
        VarArrayOf({m_session->CompanyID(), m_session->UserID(), appserver::kAllPrograms, kPhraseSection}));
    std::vector<AnsiString> phrases;
    pugi::xml_document doc;
    if (xml.IsEmpty() || !doc.load_string(detail::ToUtf8(xml).c_str()))
        return phrases;
    for (pugi::xml_node node : doc.document_element().children())
        if (node.type() == pugi::node_element)
            phrases.push_back(detail::ToModuleText(node.text().get()));
    return phrases;
}

void TComVovodi::AddPhrase(const AnsiString& phrase)
{
    const std::size_t next = Phrases().size() + 1;
    m_session->CallFunction("SetUserDefine",
        VarArrayOf({m_session->CompanyID(), m_session->UserID(), appserver::kAllPrograms,
            AnsiString(std::string(kPhraseSection) + "/P" + std::to_string(next)), phrase}));
}

} // namespace workcenter
