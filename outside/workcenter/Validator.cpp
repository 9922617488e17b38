#include "outside/workcenter/Validator.h"

#include "outside/workcenter/Session.h"

namespace workcenter {

using appserver::LookupRoute;

const TAutoMemberTable& TComValidator::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TComValidator>(TAutoObject::ClassMembers())
        .Method("CheckValue", &TComValidator::CheckValue)
        .Method("QueryData", &TComValidator::QueryData)
        .Method("QueryMaxSeq", &TComValidator::QueryMaxSeq)
        .Property("ProductID", &TComValidator::ProductID, &TComValidator::SetProductID)
        .Property("BaseLimited", &TComValidator::BaseLimited, &TComValidator::SetBaseLimited);
    return table;
}

bool TComValidator::CheckValue(const AnsiString& Table, const AnsiString& QueryID, Variant&, const Variant& Keys,
    Variant& Row)
{
    TLookupAnswer a = m_session->Lookup(Table, QueryID, LookupRoute::Check, Keys);
    Row = a.Empty() ? Variant() : a.Rows[0];
    return !a.Empty();
}

bool TComValidator::QueryData(const AnsiString& Table, const AnsiString& QueryID, Variant&, const Variant& Keys,
    Variant& Rows)
{
    TLookupAnswer a = m_session->Lookup(Table, QueryID, LookupRoute::Check, Keys);
    Rows = a.Empty() ? Variant() : VarArrayOf(std::span<const Variant>(a.Rows));
    return !a.Empty();
}

bool TComValidator::QueryMaxSeq(Variant& Table, Variant& FieldList, const Variant& Keys, Variant&, Variant&,
    Variant&, Variant& V)
{
    V = m_session->QueryMaxSeq(Table, FieldList, Keys);
    return true;
}

} // namespace workcenter
