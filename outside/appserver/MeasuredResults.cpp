/*
 * Lists and updates the measured values of inspection items for the user of a session, selected by
 * a condition text and a write-back target. A client call enters through the TBrennixServer
 * members at the end, which turn the Variants into text and a MeasuredTarget and hand them to a
 * MeasuredResults built for that one call. Rows and Write read the caller's rights, then let Match
 * check the target, parse the condition and build the WHERE text with its bound values. Write also
 * looks up the head document, by the key values Match hands back, because its creator and confirm
 * code decide whether the update may run.
 */
#include "outside/appserver/MeasuredResults.h"

#include "outside/appserver/Server.h"
#include "outside/appserver/ServerText_p.h"
#include "outside/appserver/providers/Resolver.h"
#include "outside/appserver/storage/Schema.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace appserver {

namespace {

// The measurement program's fields, in the order in which they stand for
// the key fields of the target.
constexpr const char* kConditionFields[] = {"TZ001C", "TZ002C", "TZ003C", "TZ005C", "TZ013C", "TZC01C"};
// Condition values and target keys are paired by index up to this count, so a field added above
// also demands one more key column from the target.
constexpr std::size_t kFieldCount = std::size(kConditionFields);

// The one place measured values go back to.
constexpr const char* kResultTable = "QMSTB";
constexpr const char* kResultField = "TB017";

// The client reads the server's words in its code page.
[[noreturn]] void Refused(const char* utf8) { throw EServerRefused(detail::ClientText(utf8)); }

// Reads the condition left to right.
class ConditionReader {
public:
    explicit ConditionReader(const std::string& text) : m_text(text) {}

    // Fields may come in any order; each value lands at its field's index in kConditionFields.
    // "TZC01C='6' and TZ001C='1' ..." therefore fills values[5] first and values[0] next.
    std::vector<std::string> Read()
    {
        std::vector<std::string> values(kFieldCount);
        std::vector<bool> seen(kFieldCount, false);
        for (;;) {
            const std::string name = Upper(Word());
            auto it = std::find_if(std::begin(kConditionFields), std::end(kConditionFields),
                [&](const char* f) { return name == f; });
            if (it == std::end(kConditionFields))
                Refuse();
            const std::size_t i = static_cast<std::size_t>(it - std::begin(kConditionFields));
            // Kept apart from the values because '' is an accepted literal: an empty value does
            // not show that a field is still missing.
            if (seen[i])
                Refuse();
            seen[i] = true;
            SkipSpace();
            if (!Take('='))
                Refuse();
            values[i] = Literal();
            SkipSpace();
            // The text may end only here, after a literal. If it stops after "and" instead, the
            // next Word is empty, matches no field and is refused.
            if (m_pos == m_text.size())
                break;
            if (Upper(Word()) != "AND")
                Refuse();
        }
        // Without this check a missing field would leave an empty string that Match binds as a key
        // value.
        if (std::find(seen.begin(), seen.end(), false) != seen.end())
            Refuse();
        return values;
    }

private:
    [[noreturn]] static void Refuse()
    {
        Refused("测量数据的条件不正确：每个栏位 (TZ001C, TZ002C, TZ003C, TZ005C, TZ013C, TZC01C) "
                             "须以 = '值' 给出一次，以 and 连接");
    }
    void SkipSpace()
    {
        // The cast matters: std::isspace is undefined for the negative char values that bytes
        // beyond ASCII can have.
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    bool Take(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    std::string Word()
    {
        SkipSpace();
        const std::size_t start = m_pos;
        // May stop at once and answer an empty word; the callers compare the word with fixed
        // names, so an empty one ends in a refusal.
        while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }
    // A literal in single quotes, a doubled quote standing for one.
    std::string Literal()
    {
        SkipSpace();
        if (!Take('\''))
            Refuse();
        std::string value;
        for (;;) {
            // Refuses a quote left open and keeps the read on the next step within the text.
            if (m_pos >= m_text.size())
                Refuse();
            const char c = m_text[m_pos++];
            if (c != '\'') {
                value += c;
                continue;
            }
            // A quote directly followed by another stands for one quote in the value; any other
            // quote closes the literal. 'Q''02' gives Q'02, and '' gives an empty value.
            if (!Take('\''))
                return value;
            value += '\'';
        }
    }

    // A reference, so the text must outlive the reader; ParseMeasuredCondition uses the reader
    // within a single expression.
    const std::string& m_text;
    std::size_t m_pos = 0;
};

bool IsClosed(const std::string& confirm) { return confirm == "Y" || confirm == "U" || confirm == "V"; }

} // namespace

std::vector<std::string> ParseMeasuredCondition(const std::string& condition)
{
    return ConditionReader(condition).Read();
}

// A user without a row for the program gets the rights of an empty power string and an empty group
// list. The group list goes out through the parameter because Write needs it to class the
// document.
TUserRights MeasuredResults::Rights(std::string& groupList)
{
    SqlResult power = m_db.Query("SELECT POWER_DATA, GROUP_LIST FROM SVRPOWER WHERE USER_ID = ? AND PROGRAM_ID = ?",
        {m_who.UserID, std::string(kMeasuredResultsProgram)});
    groupList = power.Empty() ? std::string() : power.Rows[0][1].AsText();
    return PowerDataRights(power.Empty() ? std::string() : power.Rows[0][0].AsText());
}

// Appends to params in the order of the placeholders: the session's company first, then one value
// for each key. Target key i takes the value of condition field i, so with TB014 as fourth key the
// value of TZ005C is bound to it.
std::string MeasuredResults::Match(const std::string& condition, const MeasuredTarget& target, SqlParams& params,
    std::vector<std::string>& key, const std::string& alias)
{
    const TableDef* table = FindTable(kResultTable);
    // Names become part of the statement: only the measured value of the
    // inspection items, by their own key fields, is taken.
    if (Upper(target.Table) != kResultTable || Upper(target.Field) != kResultField || target.Keys.size() != kFieldCount)
        Refused("测量数据只能写回检验单身 (QMSTB) 的测量值 (TB017)，以其六个键栏位为准");
    std::vector<std::string> keys;
    for (const std::string& k : target.Keys) {
        const std::string name = Upper(k);
        // COMPANY is a key column but may not be named by the target, since its value comes from
        // the session. Repeats are refused too, so the six names are six different key columns.
        const bool isKey = name != "COMPANY" &&
            std::find(table->PrimaryKey.begin(), table->PrimaryKey.end(), name) != table->PrimaryKey.end();
        if (!isKey || std::find(keys.begin(), keys.end(), name) != keys.end())
            Refused("测量数据只能写回检验单身 (QMSTB) 的测量值 (TB017)，以其六个键栏位为准");
        keys.push_back(name);
    }
    key = ParseMeasuredCondition(condition);
    std::string where = alias + "COMPANY = ?";
    params.emplace_back(m_who.CompanyID);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        where += " AND " + alias + keys[i] + " = ?";
        params.emplace_back(key[i]);
    }
    // The head's key in the head's order, for its confirm code and creator.
    std::vector<std::string> ordered;
    // Until here key holds the values in the condition's order. The position of each foreign key
    // column among the target's keys picks its value, which relies on those columns being among
    // the keys. Write binds the result to TA001, TA002, TA003, TAC04 and TA026, so the foreign key
    // must list its columns in that order.
    for (const std::string& k : table->ForeignKeys.at(0).Columns)
        if (k != "COMPANY")
            ordered.push_back(key[static_cast<std::size_t>(std::find(keys.begin(), keys.end(), k) - keys.begin())]);
    key = std::move(ordered);
    return where;
}

SqlResult MeasuredResults::Rows(const std::string& condition, const MeasuredTarget& target)
{
    std::string groupList;
    if (!HasRight(Rights(groupList), rightQuery))
        Refused("您没有查询测量数据的权限");
    SqlParams params;
    std::vector<std::string> headKey;
    const std::string where = Match(condition, target, params, headKey, "B.");
    // The left join keeps an item whose code has no QMSME row, with a null name. Two tables are
    // read, so Match is given the prefix "B." for its columns.
    const std::string sql = "SELECT B.TB001, B.TB002, B.TB003, B.TB014, B.TB004, B.TBC01, M.ME002, B.TB013, B.TB020, "
                            "B.TB021, B.TB017 FROM QMSTB B LEFT JOIN QMSME M ON M.ME001 = B.TB004 WHERE ";
    return m_db.Query(sql + where + " ORDER BY B.TB004", params);
}

int MeasuredResults::Write(const std::string& condition, const MeasuredTarget& target, double value)
{
    if (!std::isfinite(value))
        Refused("测量值必须是数字");
    std::string groupList;
    const TUserRights rights = Rights(groupList);
    SqlParams params;
    std::vector<std::string> headKey;
    const std::string where = Match(condition, target, params, headKey, "");
    SqlParams headParams{m_who.CompanyID};
    for (const std::string& v : headKey)
        headParams.emplace_back(v);
    SqlResult head = m_db.Query("SELECT TA014, CREATOR, USR_GROUP FROM QMSTA WHERE COMPANY = ? AND TA001 = ? AND "
                                "TA002 = ? AND TA003 = ? AND TAC04 = ? AND TA026 = ?",
        headParams);
    // A condition that names no document is answered with 0, not an error, just as an existing
    // document without the item ends in an update of no rows.
    if (head.Empty())
        return 0;
    // The creator and group count only where the rights follow the creator; otherwise the document
    // is classed as Own, whoever entered it.
    const TRecordClass recordClass = HasRight(rights, rightByCreator)
        ? RecordClassOf(head.Rows[0][1].AsText(), head.Rows[0][2].AsText(), m_who.UserID, groupList)
        : TRecordClass::Own;
    if (!MayChangeRecord(rights, rightEdit, recordClass))
        Refused("您没有更改测量数据的权限");
    if (IsClosed(head.Rows[0][0].IsNull() ? std::string() : head.Rows[0][0].AsText()))
        Refused("检验单已审核或作废，测量值不可更改");
    // The placeholders of SET stand before those of WHERE, so these three values must come ahead
    // of the ones Match bound.
    SqlParams set{value, m_who.UserID, ServerToday()};
    for (SqlValue& p : params)
        set.push_back(std::move(p));
    // FLAG counts saves and wraps: null becomes 1, 998 becomes 999, and 999 becomes 0.
    return static_cast<int>(m_db.Execute("UPDATE QMSTB SET TB017 = ?, MODIFIER = ?, MODI_DATE = ?, FLAG = CASE WHEN "
                                         "COALESCE(FLAG, 0) >= 999 THEN 0 ELSE COALESCE(FLAG, 0) + 1 END WHERE " +
            where,
        set));
}


// ---------------------------------------------------------------------------
// The members of the server object

namespace {

MeasuredTarget TargetOf(const Variant& target)
{
    std::vector<Variant> items = detail::Elements(target.VarType() == varError ? Variant() : target);
    if (items.size() != 3)
        Refused("测量数据的写回目标须为 [表, 栏位, 键栏位]");
    MeasuredTarget t{detail::Trimmed(detail::Utf8Of(items[0])), detail::Trimmed(detail::Utf8Of(items[1])), {}};
    const std::string keys = detail::Utf8Of(items[2]);
    std::size_t from = 0;
    for (;;) {
        // Empty parts are kept: "TB001,,TB003" gives three keys with a blank one in the middle,
        // which Match refuses as no key column.
        const std::size_t comma = keys.find(',', from);
        t.Keys.push_back(detail::Trimmed(keys.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return t;
}

} // namespace

// Answers [column names, rows]. The names are given even when nothing matched; the second element
// then stays an empty Variant instead of an array.
Variant TBrennixServer::MeasuredRows(const Variant& condition, const Variant& target)
{
    ServerSession& s = *m_session;
    SqlResult r = MeasuredResults(s.Db(), s.Who()).Rows(detail::Utf8Of(condition), TargetOf(target));
    std::vector<Variant> columns;
    for (const SqlColumn& c : r.Columns)
        columns.push_back(Variant(detail::ClientText(c.Name)));
    Variant rows;
    if (!r.Empty()) {
        std::vector<Variant> out;
        for (const SqlRow& row : r.Rows) {
            std::vector<Variant> values;
            for (const SqlValue& v : row)
                values.push_back(detail::ClientValue(v));
            out.push_back(detail::ArrayOf(values));
        }
        rows = detail::ArrayOf(out);
    }
    return VarArrayOf({detail::ArrayOf(columns), rows});
}

int TBrennixServer::WriteMeasured(const Variant& condition, const Variant& target, const Variant& value)
{
    ServerSession& s = *m_session;
    // Tested before the conversion to double. NaN and the infinities are numeric as well, so Write
    // tests for them itself.
    if (!VarIsNumeric(value))
        Refused("测量值必须是数字");
    return MeasuredResults(s.Db(), s.Who()).Write(detail::Utf8Of(condition), TargetOf(target), value.AsDouble());
}

} // namespace appserver
