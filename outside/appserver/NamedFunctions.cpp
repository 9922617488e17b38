/*
 * Answers the functions a client calls by name with its parameters in one Variant. Call finds the
 * method, which unpacks its arguments, runs its statements on m_db and wraps the answer as
 * Variants with text in the client's code page. The session's identity, m_who, is the shared
 * basis: a company or user named in a call is compared with it, and company-bound queries take
 * their company from it. The report functions must first pass ReportedDocument, which checks the
 * rights and gives back the key values that their statements bind. A call that cannot be accepted
 * ends in EServerRefused.
 */
#include "outside/appserver/NamedFunctions.h"

#include "outside/appserver/providers/ProviderDefs.h"
#include "outside/appserver/providers/Resolver.h"
#include "outside/appserver/storage/InspectItem.h"
#include "outside/appserver/ServerSelect.h"
#include "outside/appserver/ServerText_p.h"
#include "outside/appserver/SignOff.h"
#include "outside/appserver/UDFFormula.h"

#include "platform/db/UserRights.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <span>
#include <sstream>

namespace appserver {

using detail::ArrayOf;
using detail::ClientText;
using detail::ClientValue;
using detail::Elements;
using detail::Trimmed;
using detail::Utf8Of;

namespace {

// Parts are trimmed and empty ones kept: "a, b,,c" gives a, b, an empty part and c, and an empty
// text gives one empty part. The callers decide what an empty part means: SimpleSql drops it,
// QtyAdd counts it as 0.
std::vector<std::string> SplitText(std::string_view s, std::string_view sep)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = s.find(sep, start);
        out.push_back(Trimmed(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos)
            return out;
        start = end + sep.size();
    }
}

// The arguments of a function, at least `count` of them.
std::vector<Variant> Args(const Variant& params, std::size_t count, const char* function)
{
    // Further arguments are kept, so a function can offer optional ones and test the size of the
    // answer for them.
    std::vector<Variant> e = Elements(params);
    if (e.size() < count)
        throw EServerRefused(std::string(function) + " needs " + std::to_string(count) + " arguments");
    return e;
}

// An empty Variant counts as 0. A failed conversion becomes a refusal that names the argument, so
// the caller learns which one was wrong.
double Number(const Variant& v, const char* what)
{
    try {
        if (v.IsEmpty())
            return 0;
        return v.AsDouble();
    } catch (const Exception&) {
        throw EServerRefused(std::string(what) + " is not a number: " + VarToStr(v).str());
    }
}

double PlainNumber(const std::string& text)
{
    if (text.empty())
        return 0;
    double value = 0;
    // from_chars ignores the locale, so the decimal sign is a point on every machine. It stops at
    // the first character that does not fit: "12kg" gives 12 with end at the "k", which the
    // comparison with the end of the text then refuses.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw EServerRefused("QtyAdd: \"" + text + "\" is not a number");
    return value;
}

std::string RawXml(const pugi::xml_node& node)
{
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, so settings do not gather white space as they
    // are stored and read again.
    node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

} // namespace

void NamedFunctions::RequireCompany(const Variant& company) const
{
    // Compared exactly after trimming the caller's text, so a different case counts as another
    // company.
    if (Trimmed(Utf8Of(company)) != m_who.CompanyID)
        throw EServerRefused("The call names another company than the session's own");
}

void NamedFunctions::RequireUser(const Variant& user) const
{
    if (Trimmed(Utf8Of(user)) != m_who.UserID)
        throw EServerRefused("The call names another user than the session's own");
}

Variant NamedFunctions::Call(const AnsiString& name, const Variant& params)
{
    using Fn = Variant (NamedFunctions::*)(const Variant&);
    // The names must stand here in upper case, because the caller's name is trimmed and raised to
    // upper case before the comparison.
    static const std::pair<const char*, Fn> table[] = {{"SIMPLESQL", &NamedFunctions::SimpleSql},
        {"UNITCONVERT", &NamedFunctions::UnitConvert}, {"QTYADD", &NamedFunctions::QtyAdd},
        {"CALENDAR", &NamedFunctions::Calendar}, {"INSPECTITEM", &NamedFunctions::InspectItem},
        {"GETUSERDEFINE", &NamedFunctions::GetUserDefine}, {"SETUSERDEFINE", &NamedFunctions::SetUserDefine},
        {"INSERTMLJOB", &NamedFunctions::InsertMLJob}, {"GETMLAPPROVE", &NamedFunctions::GetMLApprove},
        {"CALLWEBSERVICE", &NamedFunctions::CallWebService}, {"RECORDMLAPPROVE", &NamedFunctions::RecordMLApprove},
        {"QUERYUDFDATA", &NamedFunctions::QueryUDFData},
        {"TRANSACTIONSQL", &NamedFunctions::TransactionSql}, {"REPORTDOCUMENT", &NamedFunctions::ReportDocument},
        {"REPORTPRINTED", &NamedFunctions::ReportPrinted}};
    std::string key = Upper(Trimmed(name.str()));
    for (const auto& [n, fn] : table)
        if (key == n)
            return (this->*fn)(params);
    // The functions from here on have signatures that do not fit Fn, so their arguments are taken
    // apart here.
    if (key == "GETSYSINFO")
        return GetSysInfo(VarToStr(Args(params, 1, "GetSysInfo")[0]));
    if (key == "GETMESSAGE") {
        std::vector<Variant> e = Args(params, 2, "GetMessage");
        // GetMessage answers in the client's code page, while the values put in below are UTF-8.
        // The text is therefore brought to UTF-8 first and turned back at the end.
        std::string text = AnsiToUtf8(GetMessage(VarToStr(e[0]), VarToStr(e[1]), e.size() > 2 ? VarToStr(e[2]) : ""),
            detail::kClientCodePage);
        if (e.size() > 3) {
            std::vector<Variant> args = Elements(e[3]);
            std::string out;
            std::size_t next = 0;
            // Each "%s" takes the next argument, and one without an argument becomes empty: "%s of
            // %s" with only "A" gives "A of ". Values go straight to the output, so a "%s" inside
            // a value is not replaced again.
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
                    out += next < args.size() ? Utf8Of(args[next++]) : "";
                    ++i;
                } else {
                    out += text[i];
                }
            }
            text = out;
        }
        return Variant(ClientText(text));
    }
    if (key == "GETMESSAGES") {
        const std::vector<Variant> e = Elements(params);
        return GetMessages(e.empty() ? AnsiString() : VarToStr(e[0]));
    }
    throw EServerRefused("Unknown server function \"" + name.str() + "\"");
}

// The client's text is not run as it came: CompileSimpleSelect receives it with the session's
// company and the tables withheld from this user, and the statement it returns is executed. The
// second argument lists the columns wanted, in the order of the answer.
Variant NamedFunctions::SimpleSql(const Variant& params)
{
    std::vector<Variant> e = Args(params, 2, "SimpleSql");
    CompiledSql sql = CompileSimpleSelect(Utf8Of(e[0]), m_db.Dialect(), m_who.CompanyID,
        WithheldDocumentTables(m_db, m_who.UserID));
    SqlResult r = m_db.Query(sql.Sql, sql.Params);
    if (r.Empty())
        return Variant();
    std::vector<std::string> names;
    for (auto& n : SplitText(Utf8Of(e[1]), ","))
        if (!n.empty())
            names.push_back(n);
    std::vector<int> index;
    // Without any column name, all columns are answered in the statement's order.
    if (names.empty()) {
        for (std::size_t i = 0; i < r.Columns.size(); ++i)
            index.push_back(static_cast<int>(i));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        int at = r.ColumnIndex(names[i]);
        // A name the statement does not answer under that name takes the
        // column at its position.
        index.push_back(at >= 0 ? at : i < r.Columns.size() ? static_cast<int>(i) : -1);
    }
    std::vector<Variant> rows;
    rows.reserve(r.Rows.size());
    for (const SqlRow& row : r.Rows) {
        std::vector<Variant> values;
        // A name with neither a matching column nor one at its position has index -1 and gives an
        // empty value, so each row has as many values as there were names.
        for (int at : index)
            values.push_back(at >= 0 ? ClientValue(row[static_cast<std::size_t>(at)]) : Variant());
        rows.push_back(ArrayOf(values));
    }
    return ArrayOf(rows);
}

// Converts by way of the item's base unit and answers an array of one number.
Variant NamedFunctions::UnitConvert(const Variant& params)
{
    std::vector<Variant> e = Args(params, 4, "UnitConvert");
    std::string item = Trimmed(Utf8Of(e[0]));
    double quantity = Number(e[1], "UnitConvert: the quantity");
    std::string from = Upper(Trimmed(Utf8Of(e[2]))), to = Upper(Trimmed(Utf8Of(e[3])));
    // Equal units return before any query, so this also works for an item that is not in INVMB.
    if (from == to)
        return VarArrayOf({quantity});
    SqlResult base = m_db.Query("SELECT MB004 FROM INVMB WHERE MB001 = ?", {item});
    // For an unknown item the base unit is empty, and any unit that is not blank then needs its
    // own row in INVMD.
    std::string baseUnit = base.Empty() ? "" : Upper(Trimmed(base.Rows[0][0].AsText()));
    // How many base units one unit holds; a blank unit is the base unit.
    auto factor = [&](const std::string& unit) -> double {
        if (unit.empty() || unit == baseUnit)
            return 1;
        SqlResult r = m_db.Query("SELECT MD003 FROM INVMD WHERE MD001 = ? AND UPPER(MD002) = ?", {item, unit});
        // A factor of zero or less is treated as missing; the factor of the target unit is a
        // divisor below.
        if (r.Empty() || r.Rows[0][0].AsDouble() <= 0)
            throw EServerRefused("No conversion of item " + item + " from unit " + from + " to unit " + to);
        return r.Rows[0][0].AsDouble();
    };
    // With a box of 12 pieces and the piece as base unit, 2 boxes give 2 * 12 / 1 = 24 pieces, and
    // 24 pieces give 24 * 1 / 12 = 2 boxes.
    return VarArrayOf({quantity * factor(from) / factor(to)});
}

// The number of decimals for quantities, with 3 where the setting is missing or lies outside 0 to
// 10. A setting that is present but blank reads as 0 through PlainNumber, which means whole
// numbers.
double NamedFunctions::QuantityDigits()
{
    SqlResult r = m_db.Query("SELECT VALUE FROM SVRSYSVAL WHERE COMPANY_ID = ? AND UPPER(NAME) = 'SYS068'", {m_who.CompanyID});
    if (r.Empty())
        return 3;
    double digits = PlainNumber(Trimmed(r.Rows[0][0].AsText()));
    return digits < 0 || digits > 10 ? 3 : digits;
}

Variant NamedFunctions::QtyAdd(const Variant& params)
{
    std::vector<Variant> e = Args(params, 3, "QtyAdd");
    double sum = Number(e[1], "QtyAdd: a") + Number(e[2], "QtyAdd: b");
    // The optional fourth argument is a text of further numbers separated by commas; a trailing
    // comma adds nothing.
    if (e.size() > 3)
        for (const std::string& part : SplitText(Utf8Of(e[3]), ","))
            sum += PlainNumber(part);
    double scale = std::pow(10.0, QuantityDigits());
    // Rounded once, after adding: with 3 digits, 1.0004 + 2.0004 + 0.0004 = 3.0012 gives 3.001,
    // while rounding each part first would give 3. Halves go away from zero.
    return Variant(std::round(sum * scale) / scale);
}

Variant NamedFunctions::Calendar(const Variant& params)
{
    std::vector<Variant> e = Args(params, 3, "Calendar");
    std::string date = Trimmed(Utf8Of(e[1]));
    TDateTime d;
    int year = 0, month = 0, day = 0;
    // Eight plain digits are required before the text is cut up, so std::stoi below has digits to
    // read and cannot overflow.
    bool digits = date.size() == 8 && std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
        year = std::stoi(date.substr(0, 4));
        month = std::stoi(date.substr(4, 2));
        day = std::stoi(date.substr(6, 2));
    }
    // The digits alone do not make a date: 20240230 passes the first test and is refused by
    // TryEncodeDate.
    if (!digits || !TryEncodeDate(year, month, day, d))
        throw EServerRefused("Calendar: \"" + date + "\" is not a date YYYYMMDD");
    // Mode "1" counts calendar days; no working-day calendar is kept here, so
    // every mode does.
    double days = std::trunc(Number(e[2], "Calendar: the days"));
    // The fraction of the day count was cut off, so 1.9 counts as 1, and a negative count goes
    // back. 20240228 and 2 days give 20240301, as 2024 has a 29 February.
    return Variant(FormatDateTime("yyyymmdd", d + days));
}

// Checks that the user may reach one inspection document with the given right and answers its six
// key values: the session's company, then the five head keys in the order TA001, TA002, TA003,
// TAC04, TA026. Callers bind them in just this order, also for the item and defect tables.
SqlParams NamedFunctions::ReportedDocument(const Variant& program, const Variant& keyValues, TUserRight right,
    const char* denied)
{
    const std::vector<Variant> keys = Elements(keyValues);
    if (keys.size() != 5)
        throw EServerRefused("The head keys must be TA001, TA002, TA003, TAC04, TA026");
    // The reader's rights in the program the document belongs to (one
    // whose documents are the inspection heads, not any program the caller
    // may read in); a document of its creator's class is reached only where
    // the rights allow.
    const std::string programId = Upper(Trimmed(Utf8Of(program)));
    if (m_db.Query("SELECT NAME FROM SVRPRGDATA WHERE PROGRAM_ID = ? AND NAME = 'M11_TABLE' AND VALUE = 'QMSTA'", {programId}).Empty())
        throw EServerRefused(ClientText(programId + " is no program of the inspection documents"));
    SqlResult power = m_db.Query("SELECT POWER_DATA, GROUP_LIST FROM SVRPOWER WHERE USER_ID = ? AND PROGRAM_ID = ?",
        {m_who.UserID, programId});
    // Without a row in SVRPOWER the rights come from an empty power string and the group list is
    // empty.
    const TUserRights rights = PowerDataRights(power.Empty() ? std::string() : power.Rows[0][0].AsText());
    const std::string groupList = power.Empty() ? std::string() : power.Rows[0][1].AsText();
    SqlParams key{m_who.CompanyID};
    for (const Variant& k : keys)
        key.emplace_back(Trimmed(Utf8Of(k)));
    SqlResult head = m_db.Query("SELECT CREATOR, USR_GROUP FROM QMSTA "
                                "WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? AND TAC04 = ? AND TA026 = ?",
        key);
    // A missing head has no creator to compare, so it is classed as Own and the rights can still
    // be judged; its absence is reported further down.
    const TRecordClass recordClass = !head.Empty() && HasRight(rights, rightByCreator)
        ? RecordClassOf(head.Rows[0][0].AsText(), head.Rows[0][1].AsText(), m_who.UserID, groupList)
        : TRecordClass::Own;
    // The query right is needed whatever right was asked for, so printing takes both. The rights
    // are judged before the document is reported missing: a caller without them gets the same
    // denial whether or not the document exists.
    if (!HasRight(rights, rightQuery) || !HasRight(rights, right) || !MayChangeRecord(rights, right, recordClass))
        throw EServerRefused(ClientText(denied));
    if (head.Empty())
        throw EServerRefused(ClientText("检验单不存在，可能已被其他用户删除"));
    return key;
}

namespace {

// The values of the named columns of a row a level's ReadStatement read.
Variant ColumnsOf(const ProviderLevel& level, const SqlRow& row, std::span<const char* const> names)
{
    std::vector<Variant> values;
    values.reserve(names.size());
    for (const char* name : names) {
        const int at = level.ColumnIndex(name);
        // A column that the level or the row does not have gives an empty value, so the other
        // values keep their positions for the report.
        values.push_back(at < 0 || static_cast<std::size_t>(at) >= row.size() ? Variant()
                                                                              : ClientValue(row[static_cast<std::size_t>(at)]));
    }
    return ArrayOf(values);
}

} // namespace

// Answers [head values, items]. Each item is the list of its column values with one more element
// at the end, the list of its defects.
Variant NamedFunctions::ReportDocument(const Variant& params)
{
    std::vector<Variant> e = Args(params, 2, "ReportDocument");
    const SqlParams key = ReportedDocument(e[0], e[1], rightQuery, "您没有查询这张检验单的权限");
    // Read as the document's packet reads it, so that the report shows
    // what the form shows: the names, the arrival line and its totals.
    const ProviderLevel& head = InspectionLevels();
    const ProviderLevel& body = *head.Child;
    const ProviderLevel& foot = *body.Child;
    const std::string document = "QMSTA.COMPANY = ? AND QMSTA.TA001 = ? AND QMSTA.TA002 = ? AND QMSTA.TA003 = ? AND "
                                 "QMSTA.TAC04 = ? AND QMSTA.TA026 = ?";
    const CompiledSql headRead = ReadStatement(head, {document, key}, {}, m_db.Dialect());
    const SqlResult heads = m_db.Query(headRead.Sql, headRead.Params);
    // ReportedDocument has already found the head, but it may have been deleted between the two
    // queries.
    if (heads.Empty())
        throw EServerRefused(ClientText("检验单不存在，可能已被其他用户删除"));
    // The columns follow the order of the values in key: TBC01 stands before TB014 because TAC04
    // comes before TA026 there. The defect condition below keeps the same order with TCC01 and
    // TC008.
    const std::string items = "QMSTB.COMPANY = ? AND QMSTB.TB001 = ? AND QMSTB.TB002 = ? AND QMSTB.TB003 = ? AND "
                              "QMSTB.TBC01 = ? AND QMSTB.TB014 = ?";
    const CompiledSql bodyRead = ReadStatement(body, {items, key}, {"QMSTB.TB004", {}}, m_db.Dialect());
    const std::string defects = "QMSTC.COMPANY = ? AND QMSTC.TC001 = ? AND QMSTC.TC002 = ? AND QMSTC.TC003 = ? AND "
                                "QMSTC.TCC01 = ? AND QMSTC.TC008 = ?";
    // Sorted by item code first, as the items are; the loop below pairs the two results in one
    // pass and depends on it.
    const CompiledSql footRead =
        ReadStatement(foot, {defects, key}, {"QMSTC.TC004, QMSTC.TC005", {}}, m_db.Dialect());
    const SqlResult bodyRows = m_db.Query(bodyRead.Sql, bodyRead.Params);
    const SqlResult footRows = m_db.Query(footRead.Sql, footRead.Params);
    const int itemAt = body.ColumnIndex("TB004");
    const int footItemAt = foot.ColumnIndex("TC004");
    std::vector<Variant> rows;
    rows.reserve(bodyRows.Rows.size());
    // The position in the defect rows moves forward only. With items A and C and defects A, A, B,
    // C, item A takes two rows, then item C skips B and takes the last one.
    std::size_t next = 0;
    for (const SqlRow& item : bodyRows.Rows) {
        const std::string code = item[static_cast<std::size_t>(itemAt)].AsText();
        // Both reads are in item order: the item's defects are the next run.
        std::vector<Variant> reasons;
        // Steps over defects whose code has no item. The codes are compared as std::string here,
        // so the pairing relies on the database sorting them the same way.
        while (next < footRows.Rows.size() && footRows.Rows[next][static_cast<std::size_t>(footItemAt)].AsText() < code)
            ++next;
        for (; next < footRows.Rows.size() && footRows.Rows[next][static_cast<std::size_t>(footItemAt)].AsText() == code;
             ++next)
            reasons.push_back(ColumnsOf(foot, footRows.Rows[next], kReportDefectColumns));
        // Unpacked again so that the defects can be added as the last element, an array even when
        // the item has none.
        std::vector<Variant> values = Elements(ColumnsOf(body, item, kReportItemColumns));
        values.push_back(ArrayOf(reasons));
        rows.push_back(ArrayOf(values));
    }
    return ArrayOf({ColumnsOf(head, heads.Rows[0], kReportHeadColumns), ArrayOf(rows)});
}

// Counts one print of the document and answers the new count.
Variant NamedFunctions::ReportPrinted(const Variant& params)
{
    std::vector<Variant> e = Args(params, 2, "ReportPrinted");
    const SqlParams key = ReportedDocument(e[0], e[1], rightPrint, "您没有打印这张检验单的权限");
    // One update: two prints at once both count, and a save of a view read
    // before the print is refused as changed meanwhile, as after any save.
    const std::string where = " WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? AND TAC04 = ? AND TA026 = ?";
    // A null TA013 counts as 0, so the first print gives 1. No row updated means that the document
    // went away after the rights were checked.
    if (m_db.Execute(std::string("UPDATE QMSTA SET TA013 = COALESCE(TA013, 0) + 1, FLAG = ") + kNextFlagSql + where, key) == 0)
        throw EServerRefused(ClientText("检验单不存在，可能已被其他用户删除"));
    // Read back instead of worked out here, since the addition took place inside the database.
    SqlResult count = m_db.Query("SELECT TA013 FROM QMSTA" + where, key);
    return count.Empty() ? Variant() : ClientValue(count.Rows[0][0]);
}

Variant NamedFunctions::InspectItem(const Variant& params)
{
    std::vector<Variant> e = Args(params, 3, "InspectItem");
    // A supplier left out becomes "****", while one passed as blank text goes on as blank.
    std::string supplier = e.size() > 3 ? Trimmed(Utf8Of(e[3])) : "****";
    // The leading qualification is needed: inside this method the plain name finds the member
    // itself and hides the function of the namespace.
    std::vector<SqlRow> rows = ::appserver::InspectItem(m_db, Trimmed(Utf8Of(e[0])), Number(e[1], "InspectItem: the quantity"),
        Trimmed(Utf8Of(e[2])), supplier);
    if (rows.empty())
        return Variant();
    std::vector<Variant> out;
    for (const SqlRow& row : rows) {
        std::vector<Variant> values;
        for (const SqlValue& v : row)
            values.push_back(ClientValue(v));
        out.push_back(ArrayOf(values));
    }
    return ArrayOf(out);
}

namespace {

// A name that can stand as an XML element's name as it is: a letter or "_"
// first, then letters, digits, "_", "-" and "."; characters beyond ASCII
// count as letters. Anything else (blanks, markup, a colon, nothing) would
// make a broken or forged document.
bool IsElementName(std::string_view name)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Taken as unsigned because a signed char holds bytes beyond ASCII as negative numbers:
        // the comparison with 0x80 would fail and std::isalpha would be undefined.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool letter = std::isalpha(c) || c == '_' || c >= 0x80;
        // A digit, "-" or "." passes from the second character on: "a1" is a name, "1a" is not.
        if (!letter && (i == 0 || !(std::isdigit(c) || c == '-' || c == '.')))
            return false;
    }
    return true;
}

void RequireElementName(const std::string& name, const char* function)
{
    if (!IsElementName(name))
        throw EServerRefused(std::string(function) + ": \"" + name + "\" is no name a setting can have");
}

} // namespace

// Answers one section of the user's settings as an XML element, merged from two stored scopes.
Variant NamedFunctions::GetUserDefine(const Variant& params)
{
    std::vector<Variant> e = Args(params, 4, "GetUserDefine");
    RequireCompany(e[0]);
    RequireUser(e[1]);
    std::string program = Trimmed(Utf8Of(e[2])), section = Trimmed(Utf8Of(e[3]));
    RequireElementName(section, "GetUserDefine");
    // What is stored for every program comes first; the program's own
    // settings replace it key by key.
    pugi::xml_document merged;
    pugi::xml_node root = merged.append_child(section.c_str());
    bool found = false;
    // The order of the two scopes decides which one wins. With Font=A and Size=9 stored for all
    // programs and Size=12 for this one, the answer holds Font=A and Size=12.
    for (const std::string& scope : {std::string(kAllPrograms), program}) {
        SqlResult r = m_db.Query("SELECT CONTENT FROM SVRUSERDEF WHERE COMPANY_ID = ? AND USER_ID = ? AND SCOPE = ? AND SECTION = ?",
            {m_who.CompanyID, m_who.UserID, scope, section});
        if (r.Empty())
            continue;
        pugi::xml_document doc;
        // Stored content that does not parse is passed over like a missing row, so the other scope
        // can still answer.
        if (!doc.load_string(r.Rows[0][0].AsText().c_str()) || !doc.document_element())
            continue;
        found = true;
        for (pugi::xml_node child : doc.document_element().children()) {
            // Text and comments between the settings have no name to be replaced by, so they are
            // left out.
            if (child.type() != pugi::node_element)
                continue;
            // Removing before appending keeps one element for each name. If a stored section
            // repeats a name, its last element stays.
            root.remove_child(child.name());
            root.append_copy(child);
        }
    }
    // Separates "nothing stored" from a stored section without settings, which is answered as an
    // empty element.
    if (!found)
        return Variant();
    return Variant(ClientText(RawXml(root)));
}

// Has two forms. The path "." stores the value as a whole section, named by its root element and
// replacing what was there; "Section/Key" changes one setting and keeps the others.
Variant NamedFunctions::SetUserDefine(const Variant& params)
{
    std::vector<Variant> e = Args(params, 5, "SetUserDefine");
    RequireCompany(e[0]);
    RequireUser(e[1]);
    std::string scope = Trimmed(Utf8Of(e[2])), path = Trimmed(Utf8Of(e[3])), value = Utf8Of(e[4]);
    pugi::xml_document doc;
    std::string section;
    if (path == ".") {
        if (!doc.load_string(value.c_str()) || !doc.document_element())
            throw EServerRefused("SetUserDefine: the value is no XML element");
        section = doc.document_element().name();
    } else {
        std::size_t slash = path.find('/');
        // Exactly one slash with text on both sides is accepted: "Grid/Width" passes, while
        // "Grid", "/Width", "Grid/" and "a/b/c" are refused.
        if (slash == std::string::npos || slash == 0 || slash + 1 == path.size() || path.find('/', slash + 1) != std::string::npos)
            throw EServerRefused("SetUserDefine: the path must be \"Section/Key\" or \".\"");
        section = path.substr(0, slash);
        std::string key = path.substr(slash + 1);
        RequireElementName(section, "SetUserDefine");
        RequireElementName(key, "SetUserDefine");
        SqlResult r = m_db.Query("SELECT CONTENT FROM SVRUSERDEF WHERE COMPANY_ID = ? AND USER_ID = ? AND SCOPE = ? AND SECTION = ?",
            {m_who.CompanyID, m_who.UserID, scope, section});
        // A missing row or unreadable content starts a new section. The reset clears whatever a
        // failed parse left in the document before the new root is added.
        if (r.Empty() || !doc.load_string(r.Rows[0][0].AsText().c_str()) || !doc.document_element()) {
            doc.reset();
            doc.append_child(section.c_str());
        }
        pugi::xml_node root = doc.document_element();
        pugi::xml_node node = root.child(key.c_str());
        if (!node)
            node = root.append_child(key.c_str());
        // Set as text, so markup characters in the value are escaped on output and cannot add
        // elements to the section.
        node.text().set(value.c_str());
    }
    // The values must follow the order of the column list. The second list names the columns that
    // identify the row, so saving again replaces CONTENT for the same company, user, scope and
    // section.
    m_db.Execute(m_db.UpsertStatement("SVRUSERDEF", {"COMPANY_ID", "USER_ID", "SCOPE", "SECTION", "CONTENT"},
                     {"COMPANY_ID", "USER_ID", "SCOPE", "SECTION"}),
        {m_who.CompanyID, m_who.UserID, scope, section, RawXml(doc.document_element())});
    return Variant();
}

// The sign-off service keeps its state here on the server (SignOff.h).
Variant NamedFunctions::InsertMLJob(const Variant& params) { return SignOff(m_db, m_who).InsertMLJob(params); }
Variant NamedFunctions::GetMLApprove(const Variant& params) { return SignOff(m_db, m_who).GetMLApprove(params); }
Variant NamedFunctions::CallWebService(const Variant& params) { return SignOff(m_db, m_who).CallWebService(params); }
Variant NamedFunctions::RecordMLApprove(const Variant& params) { return SignOff(m_db, m_who).RecordMLApprove(params); }

Variant NamedFunctions::QueryUDFData(const Variant& params)
{
    std::vector<Variant> e = Args(params, 1, "QueryUDFData");
    // A code without a formula has no value: the callers take an answer
    // that is not [[value]] as an empty one.
    SqlResult r = m_db.Query("SELECT EXPRESSION FROM SVRUDFFORMULA WHERE CODE = ?", {Trimmed(Utf8Of(e[0]))});
    if (r.Empty() || r.Rows[0][0].IsNull())
        return Variant();
    std::vector<std::string> inputs;
    // The formula's inputs are the fifth argument; the second to fourth are not read here. Without
    // a fifth the formula is evaluated with no inputs.
    if (e.size() > 4)
        for (const Variant& v : Elements(e[4]))
            inputs.push_back(Utf8Of(v));
    const std::string value = EvaluateUDFFormula(r.Rows[0][0].AsText(), inputs);
    return VarArrayOf({VarArrayOf({Variant(ClientText(value))})});
}

// Takes a list of delete statements as text and runs each as the fixed delete at the end of the
// loop, with only the values taken from the client.
Variant NamedFunctions::TransactionSql(const Variant& params)
{
    std::vector<Variant> statements = Elements(Args(params, 1, "TransactionSQL")[0]);
    // Commit comes after the whole list, so a refusal at the third statement leaves without
    // committing the first two.
    TransactionGuard tx(m_db);
    for (const Variant& s : statements) {
        DeleteByKey del = ParseDeleteByKey(Utf8Of(s));
        // The module deletes the attachments of a deleted document of its own
        // company; no other change is taken from a client.
        if (Upper(del.Table->Name) != "ATTACH")
            throw EServerRefused("TransactionSQL only deletes attachment rows");
        std::set<std::string> seen;
        SqlParams values(3);
        const char* columns[] = {"PARENT", "COMPANYID", "KEYVALUES"};
        // A value's slot comes from its column's place in the list above, so the client may name
        // the columns in any order: KeyValues fills slot 2 even when it comes first.
        for (const auto& [column, value] : del.Equalities) {
            std::string c = Upper(column);
            auto at = std::find(std::begin(columns), std::end(columns), c);
            if (at == std::end(columns) || !seen.insert(c).second)
                throw EServerRefused("TransactionSQL: an attachment delete names Parent, CompanyID and KeyValues once each");
            values[static_cast<std::size_t>(at - std::begin(columns))] = value;
        }
        // Unknown and repeated columns were refused in the loop, so a count of three means that
        // every slot is filled.
        if (seen.size() != 3)
            throw EServerRefused("TransactionSQL: an attachment delete names Parent, CompanyID and KeyValues once each");
        // Slot 1 is CompanyID. Without this check the delete would reach the attachments of
        // whichever company the client named.
        if (values[1].AsText() != m_who.CompanyID)
            throw EServerRefused("The call names another company than the session's own");
        m_db.Execute("DELETE FROM ATTACH WHERE Parent = ? AND CompanyID = ? AND KeyValues = ?", values);
    }
    tx.Commit();
    return Variant();
}

Variant NamedFunctions::GetSysInfo(const AnsiString& companyID)
{
    RequireCompany(Variant(companyID));
    SqlResult r = m_db.Query("SELECT NAME, VALUE FROM SVRSYSVAL WHERE COMPANY_ID = ? ORDER BY NAME", {m_who.CompanyID});
    // Returns before the array is made, whose upper bound n - 1 would otherwise be -1.
    if (r.Empty())
        return Variant();
    int n = static_cast<int>(r.Rows.size());
    // Two rows by n columns: {0, i} holds the name and {1, i} the value of setting i, in order of
    // name.
    Variant out = VarArrayCreate({0, 1, 0, n - 1}, varVariant);
    for (int i = 0; i < n; ++i) {
        out.PutElement(ClientValue(r.Rows[static_cast<std::size_t>(i)][0]), {0, i});
        out.PutElement(ClientValue(r.Rows[static_cast<std::size_t>(i)][1]), {1, i});
    }
    return out;
}

namespace {

constexpr const char* kDefaultLanguage = "zh-CN";

// Brings the client's text to UTF-8 before it is compared with LANG; a blank language means the
// default one.
std::string LanguageOf(const AnsiString& language)
{
    const std::string lang = Trimmed(AnsiToUtf8(language, detail::kClientCodePage));
    return lang.empty() ? kDefaultLanguage : lang;
}

} // namespace

AnsiString NamedFunctions::GetMessage(const AnsiString& kind, const AnsiString& code, const AnsiString& language)
{
    std::string k = Upper(Trimmed(kind.str()));
    // Kind T has no texts of its own in this lookup: it is answered with those of kind E.
    if (k == "T")
        k = "E";
    // The language asked for comes first, then the default. A code known only in zh-CN is
    // therefore answered in it, and a code found in neither gives an empty text.
    for (const std::string& l : {LanguageOf(language), std::string(kDefaultLanguage)}) {
        SqlResult r = m_db.Query("SELECT TEXT FROM SVRMESSAGE WHERE KIND = ? AND CODE = ? AND LANG = ?",
            {k, Trimmed(code.str()), l});
        if (!r.Empty())
            return ClientText(r.Rows[0][0].AsText());
    }
    return AnsiString();
}

Variant NamedFunctions::GetMessages(const AnsiString& language)
{
    const std::string lang = LanguageOf(language);
    SqlResult r = m_db.Query("SELECT KIND, CODE, LANG, TEXT FROM SVRMESSAGE WHERE LANG = ? OR LANG = ?",
        {std::string(kDefaultLanguage), lang});
    // The language's own text of a code takes the place of the default's.
    std::map<std::pair<std::string, std::string>, std::string> texts;
    // Two passes over the same rows, so the result does not depend on the order in which the
    // database returns them: the default's texts go in first and the language's own overwrite
    // them. If the default was asked for, the first pass takes nothing and the second takes every
    // row.
    for (bool own : {false, true})
        for (const SqlRow& row : r.Rows)
            if ((row[2].AsText() == lang) == own)
                texts[{row[0].AsText(), row[1].AsText()}] = row[3].AsText();
    std::vector<Variant> rows;
    rows.reserve(texts.size());
    // The map keeps its keys sorted, so the messages come out by kind and then code, each as
    // [kind, code, text].
    for (const auto& [key, text] : texts)
        rows.push_back(VarArrayOf({Variant(ClientText(key.first)), Variant(ClientText(key.second)), Variant(ClientText(text))}));
    return VarArrayOf(std::span<const Variant>(rows));
}

} // namespace appserver
