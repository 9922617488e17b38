#include "outside/workcenter/Validator.h"

#include "outside/workcenter/Session.h"
#include "outside/workcenter/WorkCenterText_p.h"

#include "outside/appserver/Schema.h"

#include <cctype>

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
    Row = a.Result.Empty() ? Variant() : detail::ModuleRow(a.Result.Rows[0]);
    return !a.Result.Empty();
}

bool TComValidator::QueryData(const AnsiString& Table, const AnsiString& QueryID, Variant&, const Variant& Keys,
    Variant& Rows)
{
    TLookupAnswer a = m_session->Lookup(Table, QueryID, LookupRoute::Check, Keys);
    Rows = a.Result.Empty() ? Variant() : detail::ModuleRows(a.Result.Rows);
    return !a.Result.Empty();
}

namespace {

std::string UpperTrimmed(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= list.size()) {
        std::size_t end = list.find(',', i);
        if (end == std::string::npos)
            end = list.size();
        out.push_back(UpperTrimmed(list.substr(i, end - i)));
        i = end + 1;
    }
    return out;
}

// The next number after text, keeping its width; digits only.
std::string NextNumber(const std::string& last, int width)
{
    if (last.empty())
        return std::string(width > 1 ? width - 1 : 0, '0') + "1";
    std::string next = last;
    int i = static_cast<int>(next.size()) - 1;
    for (; i >= 0; --i) {
        if (next[i] < '9') {
            ++next[i];
            break;
        }
        next[i] = '0';
    }
    return i < 0 ? "1" + next : next;
}

} // namespace

bool TComValidator::QueryMaxSeq(Variant& Table, Variant& FieldList, const Variant& Keys, Variant&, Variant&,
    Variant&, Variant& V)
{
    // Table and field names become part of the statement, so only names of
    // the server's own schema are taken; the key values are bound.
    const appserver::TableDef* table = appserver::FindTable(UpperTrimmed(detail::ToUtf8(Table)));
    if (!table)
        throw EOleException("QueryMaxSeq: " + VarToStr(Table) + " is no table of the application server",
            E_UNEXPECTED, "Com_Validator");
    std::vector<std::string> fields = SplitList(detail::ToUtf8(FieldList));
    for (const std::string& f : fields)
        if (f.empty() || !table->FindColumn(f))
            throw EOleException("QueryMaxSeq: " + VarToStr(FieldList) + " names a field that " +
                    AnsiString(table->Name) + " does not have",
                E_UNEXPECTED, "Com_Validator");
    std::vector<std::string> keys = LookupKeys(Keys);
    if (keys.size() + 1 < fields.size())
        throw EOleException("QueryMaxSeq: " + std::to_string(fields.size() - 1) + " keys are needed, " +
                std::to_string(keys.size()) + " given",
            DISP_E_BADPARAMCOUNT, "Com_Validator");
    const std::string serial = fields.back();
    std::string sql = "SELECT MAX(" + serial + ") FROM " + table->Name + " WHERE 1 = 1";
    appserver::SqlParams params;
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        sql += " AND " + fields[i] + " = ?";
        params.emplace_back(keys[i]);
    }
    appserver::SqlResult r;
    try {
        r = m_session->Server().Db().Query(sql, params);
    } catch (const EDatabaseError& e) {
        throw EOleException("QueryMaxSeq failed: " + e.Message(), E_UNEXPECTED, "Com_Validator");
    }
    const appserver::ColumnDef* column = table->FindColumn(serial);
    const std::string last = r.Empty() || r.Rows[0][0].IsNull() ? std::string() : r.Rows[0][0].AsText();
    if (last.find_first_not_of("0123456789") != std::string::npos)
        throw EOleException("QueryMaxSeq: the last " + AnsiString(serial) + " \"" + detail::ToModuleText(last) +
                "\" is no number",
            E_UNEXPECTED, "Com_Validator");
    V = detail::ToModuleText(NextNumber(last, column->Kind == appserver::ColumnKind::Text ? column->Size : 1));
    return true;
}

} // namespace workcenter
