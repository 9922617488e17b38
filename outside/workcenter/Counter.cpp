#include "outside/workcenter/Counter.h"

#include "outside/workcenter/Session.h"
#include "outside/workcenter/WorkCenterText_p.h"

namespace workcenter {

const TAutoMemberTable& TComCounter::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TComCounter>(TAutoObject::ClassMembers())
        .Method("GetSysInfo", &TComCounter::GetSysInfo)
        .Method("GETCOUNTER", &TComCounter::GETCOUNTER).Optional(1);
    return table;
}

Variant TComCounter::GetSysInfo(const AnsiString& CompanyID)
{
    return m_session->GetSysInfo(CompanyID);
}

Variant TComCounter::GETCOUNTER(Variant& Name, Variant& Params, const Variant& Extra)
{
    std::vector<Variant> extra = detail::ItemsOf(Extra);
    if (!extra.empty()) {
        const std::string company = detail::ToUtf8(extra[0]);
        if (!company.empty() && company != detail::ToUtf8(Variant(m_session->CompanyID())))
            throw EOleException("GETCOUNTER: the call names another company than the login's", E_UNEXPECTED,
                "Com_Counter");
    }
    return m_session->CallFunction(VarToStr(Name), Params);
}

} // namespace workcenter
