#include "outside/appserver/Confirm.h"

#include "outside/appserver/providers/ProviderDefs.h"
#include "outside/appserver/providers/Resolver.h"
#include "outside/appserver/Server.h"
#include "outside/appserver/ServerText_p.h"
#include "outside/appserver/storage/Schema.h"

#include "platform/db/DocumentState.h"
#include "platform/db/UserRights.h"
#include "platform/rtl/DateUtils.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace appserver {

using detail::ArrayOf;
using detail::ClientText;
using detail::Elements;
using detail::Trimmed;
using detail::Utf8Of;

namespace {

// Where a document program keeps its confirm state: the head's confirm
// code, confirmer, confirm date and sign-off status, and the body's confirm
// code.
struct Posting {
    const char* Head;
    const char* Code;
    const char* Confirmer;
    const char* Date;
    const char* SignOff;
    const char* Body;
    const char* BodyCode;
};

constexpr Posting kPostings[] = {
    {"QMSTA", "TA014", "TA020", "TA004", "TA021", "QMSTB", "TB011"},
};

const Posting* PostingOf(const std::string& headTable)
{
    for (const Posting& p : kPostings)
        if (SameText(p.Head, headTable))
            return &p;
    return nullptr;
}


// Sign-off states in which the workflow holds the document: the rule the
// form and the delta's resolver share.
bool SignOffLocked(const std::string& status) { return IsSignOffLockedStatus(status); }

std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < list.size()) {
        std::size_t end = list.find(',', i);
        if (end == std::string::npos)
            end = list.size();
        if (std::string name = Trimmed(list.substr(i, end - i)); !name.empty())
            out.push_back(Upper(name));
        i = end + 1;
    }
    return out;
}

bool IsDate(const std::string& s)
{
    if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    TDateTime d;
    return TryEncodeDate(std::atoi(s.substr(0, 4).c_str()), std::atoi(s.substr(4, 2).c_str()),
        std::atoi(s.substr(6, 2).c_str()), d);
}

bool SameFlag(const std::string& text, std::int64_t stored)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return false;
    return std::stoll(text) == stored;
}

ConfirmOutcome Refuse(const char* code, std::string reason) { return {false, code, std::move(reason)}; }

// What the action needs of the stored confirm code; the refusal when the
// code does not allow it, empty when it does.
std::string StateRefusal(ConfirmAction action, const std::string& code)
{
    const std::string c = code.empty() ? "N" : code;
    switch (action) {
    case ConfirmAction::Confirm:
        if (c == "N")
            return {};
        return c == "Y" ? "单据已审核" : c == "V" ? "单据已作废，不可审核" : "单据状态不正确，不可审核";
    case ConfirmAction::Unconfirm:
        if (c == "Y")
            return {};
        return c == "N" ? "单据尚未审核" : c == "V" ? "单据已作废，不可取消审核" : "单据状态不正确，不可取消审核";
    case ConfirmAction::Void:
        if (c == "N")
            return {};
        return c == "Y" ? "单据已审核，不可作废" : c == "V" ? "单据已作废" : "单据状态不正确，不可作废";
    case ConfirmAction::CancelVoid: return c == "V" ? std::string() : "单据未作废";
    case ConfirmAction::VoidOrCancel:
        return c == "N" || c == "V" ? std::string() : c == "Y" ? "单据已审核，不可作废" : "单据状态不正确，不可作废";
    }
    return "单据状态不正确";
}

// The code the action stores: for a check of a void or its cancel, the one
// the stored code allows.
std::string NewCode(ConfirmAction action, const std::string& code)
{
    switch (action) {
    case ConfirmAction::Confirm: return "Y";
    case ConfirmAction::Unconfirm: return "N";
    case ConfirmAction::Void: return "V";
    case ConfirmAction::CancelVoid: return "N";
    case ConfirmAction::VoidOrCancel: return code == "V" ? "N" : "V";
    }
    return "N";
}

TUserRight RightOf(ConfirmAction action)
{
    switch (action) {
    case ConfirmAction::Confirm: return rightConfirm;
    case ConfirmAction::Unconfirm: return rightUnconfirm;
    default: return rightVoid;
    }
}

const char* NoRight(ConfirmAction action)
{
    switch (action) {
    case ConfirmAction::Confirm: return "您没有审核此单据的权限";
    case ConfirmAction::Unconfirm: return "您没有取消审核此单据的权限";
    default: return "您没有作废此单据的权限";
    }
}

class Confirmer {
public:
    Confirmer(Storage& db, const Identity& who, const ConfirmRequest& r) : m_db(db), m_who(who), m_r(r) {}

    ConfirmOutcome Run(ConfirmMode mode)
    {
        const std::string program = Upper(Trimmed(m_r.ProgramID));
        if (program.empty() || m_db.Query("SELECT MB001 FROM ADMMB WHERE MB001 = ?", {program}).Empty())
            return Refuse(kConfirmNoProgram, "没有此作业：" + program);
        if (ConfirmOutcome layout = Layout(program); !layout.ErrorCode.empty())
            return layout;
        // Only a confirm stores its date; other requests may carry the date
        // of the dialog a sign-off send shows for every action.
        if (m_r.Action == ConfirmAction::Confirm && !m_r.ConfirmDate.empty() && !IsDate(m_r.ConfirmDate))
            return Refuse(kConfirmBadRequest, "审核日期不正确：" + m_r.ConfirmDate);

        TransactionGuard tx(m_db);
        SqlParams key;
        const std::string where = KeyMatch(key);
        SqlResult doc = m_db.Query(std::string("SELECT ") + m_p->Code + ", " + m_p->SignOff + ", CREATOR, USR_GROUP, COALESCE(FLAG, 0) FROM " +
                m_p->Head + " WHERE " + where,
            key);
        if (doc.Empty())
            return Refuse(kConfirmNotFound, "单据不存在");
        const std::string storedCode = doc.Rows[0][0].IsNull() ? std::string() : doc.Rows[0][0].AsText();
        const std::string storedSignOff = doc.Rows[0][1].IsNull() ? std::string() : doc.Rows[0][1].AsText();
        const std::string code = Trimmed(storedCode), signOff = Trimmed(storedSignOff);
        const std::optional<std::int64_t> storedFlag = FlagNumber(doc.Rows[0][4]);

        // The rights are read here, in the transaction, for the program the
        // request names: the same reading of POWER_DATA as Connect's.
        SqlResult power = m_db.Query("SELECT POWER_DATA, GROUP_LIST FROM SVRPOWER WHERE USER_ID = ? AND PROGRAM_ID = ?",
            {m_who.UserID, program});
        const TUserRights rights = PowerDataRights(power.Empty() ? std::string() : power.Rows[0][0].AsText());
        const std::string groupList = power.Empty() ? std::string() : power.Rows[0][1].AsText();
        const TRecordClass recordClass =
            RecordClassOf(doc.Rows[0][2].IsNull() ? std::string() : doc.Rows[0][2].AsText(),
                doc.Rows[0][3].IsNull() ? std::string() : doc.Rows[0][3].AsText(), m_who.UserID, groupList);
        if (!MayChangeRecord(rights, RightOf(m_r.Action), recordClass))
            return Refuse(kConfirmNoRight, NoRight(m_r.Action));
        if (SignOffLocked(signOff))
            return Refuse(kConfirmSignOff, "单据正在签核中，不可变更审核状态");
        if (std::string refusal = StateRefusal(m_r.Action, code); !refusal.empty())
            return Refuse(kConfirmState, refusal);
        // A view that shows another save count than the stored one was
        // read before someone saved the document: the user has not seen
        // what the change holds.
        if (!m_r.Flag.empty() && (!storedFlag || !SameFlag(m_r.Flag, *storedFlag)))
            return Refuse(kConfirmChanged, "单据已被他人变更，请重新查询");

        if (!Write(NewCode(m_r.Action, code), storedCode, storedSignOff, storedFlag.value_or(0), where, key))
            return Refuse(kConfirmState, "单据已被他人变更，请重新查询");
        if (mode == ConfirmMode::Do)
            tx.Commit();
        return {true, {}, {}};
    }

private:
    // The program's head table and key list from its server data, checked
    // against the schema: only names of the schema become part of a
    // statement.
    ConfirmOutcome Layout(const std::string& program)
    {
        SqlResult data = m_db.Query(
            "SELECT NAME, VALUE FROM SVRPRGDATA WHERE PROGRAM_ID = ? AND NAME IN ('M11_TABLE', 'M11_KEY')", {program});
        std::string table, keys;
        for (const SqlRow& row : data.Rows)
            (SameText(row[0].AsText(), "M11_TABLE") ? table : keys) = row[1].IsNull() ? std::string() : row[1].AsText();
        m_p = PostingOf(Trimmed(table));
        m_head = m_p ? FindTable(m_p->Head) : nullptr;
        m_body = m_p ? FindTable(m_p->Body) : nullptr;
        if (!m_head || !m_body)
            return Refuse(kConfirmNoProgram, "作业 " + program + " 没有可审核的单据");
        m_keys = SplitList(keys);
        for (const std::string& k : m_keys)
            if (!m_head->FindColumn(k))
                return Refuse(kConfirmNoProgram, "作业 " + program + " 的单头键值设定不正确");
        if (m_keys.empty() || m_keys.size() != m_r.Keys.size())
            return Refuse(kConfirmBadRequest, "审核请求的单头键值应有 " + std::to_string(m_keys.size()) + " 个，收到 " +
                    std::to_string(m_r.Keys.size()) + " 个");
        return {};
    }

    // The head of the session's company with the request's key values.
    std::string KeyMatch(SqlParams& params) const
    {
        std::string where = "COMPANY = ?";
        params.emplace_back(m_who.CompanyID);
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            where += " AND " + m_keys[i] + " = ?";
            params.emplace_back(Trimmed(m_r.Keys[i]));
        }
        return where;
    }

    // The body rows of that head, through the body's link to the head.
    std::string BodyMatch(const SqlParams& headKey, SqlParams& params) const
    {
        std::string where = "COMPANY = ?";
        params.emplace_back(m_who.CompanyID);
        for (const ForeignKeyDef& fk : m_body->ForeignKeys) {
            if (!SameText(fk.RefTable, m_head->Name))
                continue;
            for (std::size_t c = 0; c < fk.Columns.size() && c < fk.RefColumns.size(); ++c) {
                auto k = std::find_if(m_keys.begin(), m_keys.end(), [&](const std::string& n) { return SameText(n, fk.RefColumns[c]); });
                if (k == m_keys.end())
                    continue;
                where += " AND " + fk.Columns[c] + " = ?";
                params.push_back(headKey[static_cast<std::size_t>(k - m_keys.begin()) + 1]);
            }
        }
        return where;
    }

    // Writes the new code into the head, guarded by the state just read
    // (a change in between leaves the head unwritten), and into the body.
    bool Write(const std::string& newCode, const std::string& oldCode, const std::string& signOff, std::int64_t flag,
        const std::string& where, const SqlParams& key)
    {
        const std::string today = ServerToday();
        SqlParams params{newCode};
        std::string set = std::string(m_p->Code) + " = ?";
        if (m_r.Action == ConfirmAction::Confirm || m_r.Action == ConfirmAction::Unconfirm) {
            set += std::string(", ") + m_p->Confirmer + " = ?";
            params.emplace_back(m_r.Action == ConfirmAction::Confirm ? m_who.UserID : std::string());
        }
        if (m_r.Action == ConfirmAction::Confirm && !m_r.ConfirmDate.empty()) {
            set += std::string(", ") + m_p->Date + " = ?";
            params.emplace_back(m_r.ConfirmDate);
        }
        const std::string stamps = std::string(", MODIFIER = ?, MODI_DATE = ?, FLAG = ") + kNextFlagSql;
        params.emplace_back(m_who.UserID);
        params.emplace_back(today);
        SqlParams guarded = params;
        guarded.insert(guarded.end(), key.begin(), key.end());
        guarded.emplace_back(oldCode);
        guarded.emplace_back(signOff);
        guarded.emplace_back(static_cast<double>(flag));
        const std::string sql = "UPDATE " + std::string(m_p->Head) + " SET " + set + stamps + " WHERE " + where +
            " AND COALESCE(" + m_p->Code + ", '') = ? AND COALESCE(" + m_p->SignOff + ", '') = ? AND COALESCE(FLAG, 0) = ?";
        if (m_db.Execute(sql, guarded) != 1)
            return false;
        SqlParams body{newCode, m_who.UserID, today};
        const std::string bodyWhere = BodyMatch(key, body);
        m_db.Execute("UPDATE " + std::string(m_p->Body) + " SET " + m_p->BodyCode + " = ?" + stamps + " WHERE " + bodyWhere,
            body);
        return true;
    }

    Storage& m_db;
    const Identity& m_who;
    const ConfirmRequest& m_r;
    const Posting* m_p = nullptr;
    const TableDef* m_head = nullptr;
    const TableDef* m_body = nullptr;
    std::vector<std::string> m_keys;
};

std::string DatabaseReason(const EStorageError& e)
{
    return e.Kind() == SqlErrorKind::Busy ? "数据库忙碌中，请稍后再审核" : "数据库无法完成审核，单据未变更";
}

} // namespace

ConfirmOutcome ConfirmDocument(ServerSession& session, const ConfirmRequest& request, ConfirmMode mode)
{
    const Identity who = session.Who();
    try {
        return Confirmer(session.Db(), who, request).Run(mode);
    } catch (const EStorageError& e) {
        // The transaction guard has rolled back; the engine's text stays here.
        return Refuse(kConfirmDatabase, DatabaseReason(e));
    }
}

// ---------------------------------------------------------------------------
// The member

namespace {

bool ActionOf(const std::string& text, ConfirmAction& action)
{
    static const std::pair<const char*, ConfirmAction> names[] = {{"DO", ConfirmAction::Confirm},
        {"UNDO", ConfirmAction::Unconfirm}, {"VOID", ConfirmAction::Void}, {"UNVOID", ConfirmAction::CancelVoid},
        {"", ConfirmAction::VoidOrCancel}};
    for (const auto& [name, a] : names)
        if (text == name) {
            action = a;
            return true;
        }
    return false;
}

std::string TextOf(const Variant& v)
{
    return v.IsEmpty() || v.IsNull() || v.VarType() == varError ? std::string() : Trimmed(Utf8Of(v));
}

Variant Answer(const ConfirmOutcome& o)
{
    if (o.Success)
        return VarArrayOf({true, AnsiString(), Variant(), AnsiString(), AnsiString()});
    const AnsiString reason = ClientText(o.Reason);
    // The reason as a coded message of the plain-text code, which the
    // client shows with the reason as its argument.
    return VarArrayOf({false, AnsiString(o.ErrorCode), VarArrayOf({"E", "000032", VarArrayOf({reason})}), reason,
        AnsiString()});
}

} // namespace

Variant TBrennixServer::ConfirmDocument(const AnsiString& mode, const Variant& request)
{
    const std::string m = Upper(Trimmed(mode.str()));
    std::vector<Variant> e = Elements(request.VarType() == varError ? Variant() : request);
    ConfirmRequest r;
    std::string action = e.size() > 1 ? Upper(TextOf(e[1])) : std::string();
    const bool check = m == "CHECK";
    if ((m != "DO" && !check) || e.size() < 3 || !ActionOf(action, r.Action) ||
        (r.Action == ConfirmAction::VoidOrCancel && !check)) {
        m_session->Who();
        return Answer(Refuse(kConfirmBadRequest, "审核请求不完整：模式、动作与单头键值缺一不可"));
    }
    r.ProgramID = TextOf(e[0]);
    for (const Variant& k : Elements(e[2]))
        r.Keys.push_back(TextOf(k));
    if (e.size() > 3)
        r.ConfirmDate = TextOf(e[3]);
    if (e.size() > 4)
        r.Flag = TextOf(e[4]);
    return Answer(appserver::ConfirmDocument(*m_session, r, check ? ConfirmMode::Check : ConfirmMode::Do));
}

} // namespace appserver
