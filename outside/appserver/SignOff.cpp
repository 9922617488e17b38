/*
 * Carries documents through sign-off, from queueing to the last decision, and answers what was
 * decided. InsertMLJob checks a job against the session, the user's rights, the flow's definition
 * and the stored document, then in one transaction queues it, opens the first step and locks the
 * document's status field. RecordMLApprove closes the waiting step and either opens the next one
 * or ends the flow, writing the outcome back through SetDocumentStatus. GetMLApprove turns a key
 * condition back into program and keys and reports the steps as XML, while CallWebService only
 * builds a page address. The steps in SVRSIGNOFF tie these calls together, found by company,
 * program and the key values joined with "||".
 */
#include "outside/appserver/SignOff.h"

#include "outside/appserver/providers/Resolver.h"
#include "outside/appserver/NamedFunctions.h"
#include "outside/appserver/ServerText_p.h"
#include "outside/appserver/storage/Schema.h"

#include "platform/db/DocumentState.h"
#include "platform/db/UserRights.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace appserver {

using detail::ClientText;
using detail::Elements;
using detail::Trimmed;
using detail::Utf8Of;

namespace {

// The items of the job's inner array, as the gateway packs them.
enum JobItem {
    // The numbering is the position in the inner array, so an item's place here must match the
    // sender's order. jiCount stays last: it is the length (17) that InsertMLJob requires and the
    // size of the name table below.
    jiUser,
    jiCompany,
    jiProgram,
    jiCondition,
    jiValues,
    jiFlow,
    jiAction,
    jiReport,
    jiStatus,
    jiKeys,
    jiTxnServer,
    jiTxnProgram,
    jiUrgency,
    jiContact,
    jiFormat,
    jiSettings,
    jiFields,
    jiCount
};

// Indexed by JobItem, so both lists change together and in the same order. A name left out would
// leave a null pointer at the end, from which InsertMLJob would build a std::string.
const char* const kJobItemNames[jiCount] = {"User", "Company", "Program", "Condition", "Values", "Flow", "Action", "Report",
    "Status", "Keys", "TxnServer", "TxnProgram", "Urgency", "Contact", "Format", "Settings", "Fields"};

// The sign-off status field of each head table this server keeps.
// A document head's sign-off status field and its confirm code.
struct StatusField {
    const char* Table;
    const char* Status;
    const char* Code;
};
// A head table takes part in sign-off only when it has a row here: for others InsertMLJob answers
// 3 and SetDocumentStatus changes nothing.
const StatusField kStatusFields[] = {{"QMSTA", "TA021", "TA014"}};

// The confirm code a job's action starts from ("0" confirm, "1" un-confirm,
// "2" void, "3" cancel void); other actions ask no state.
bool ActionFits(const std::string& action, const std::string& code)
{
    // An empty confirm code counts as not confirmed. So action "0" fits codes "" and "N", while
    // "2" on a document with code "Y" does not fit and InsertMLJob answers 3.
    const std::string c = code.empty() ? std::string("N") : code;
    if (action == "0" || action == "2")
        return c == "N";
    if (action == "1")
        return c == "Y";
    if (action == "3")
        return c == "V";
    // Of the actions InsertMLJob lets through, this is reached by "-1", which fits whatever the
    // code is.
    return true;
}

constexpr const char* kApproved = "同意";
constexpr const char* kRejected = "驳回";

std::vector<std::string> Split(std::string_view s, std::string_view sep)
{
    // Empty parts are kept: "A||" gives "A" and "", and an empty text gives one empty part.
    // Callers compare the number of parts with the number of key fields, so dropping empty ones
    // would shift values onto the wrong field.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = s.find(sep, start);
        out.emplace_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return out;
        start = end + sep.size();
    }
}

// The text is never empty, which matters because an empty APPROVE_TIME is what marks a step as
// still waiting. In this format "nn" is minutes and "mm" the month.
std::string Stamp() { return FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()).str(); }

// One field the flow is given: its table, its name and the name the flow
// knows it by.
struct FlowField {
    std::string Table, Field, Passed;
};

// The values list "name,T,value;..." checked against the passed names: a
// value may hold ";" and ",", so an entry ends at the first ";" that ends
// the text or starts the next known "name,T,".
void CheckValuesList(const std::string& list, const std::set<std::string>& passed)
{
    // The type must be N or C and both commas must be there, so a known name that merely begins a
    // longer word does not match. Callers pass a position inside the list; compare throws for one
    // beyond its end.
    auto startsEntry = [&](std::size_t at) {
        for (const std::string& name : passed)
            if (list.compare(at, name.size(), name) == 0 && list.size() >= at + name.size() + 3 &&
                list[at + name.size()] == ',' && (list[at + name.size() + 1] == 'N' || list[at + name.size() + 1] == 'C') &&
                list[at + name.size() + 2] == ',')
                return true;
        return false;
    };
    // Any "name,T," after a ";" starts an entry, known or not, so a name
    // the flow is not given cannot hide inside the value before it.
    auto looksLikeEntry = [&](std::size_t at) {
        std::size_t i = at;
        while (i < list.size() && (std::isalnum(static_cast<unsigned char>(list[i])) || list[i] == '_'))
            ++i;
        return i > at && list.size() >= i + 3 && list[i] == ',' && (list[i + 1] == 'N' || list[i + 1] == 'C') && list[i + 2] == ',';
    };
    std::size_t at = 0;
    while (at < list.size()) {
        if (!startsEntry(at))
            throw EServerRefused("INSERTMLJOB: the values list names a field the flow is not given");
        // The inner finds skip the commas after name and type, so the search for ";" begins at the
        // value. In "TA001,C,a;b;TA002,N,5;" with both names known, the ";" after "a" is passed
        // over because "b;" starts no entry, and the one after "b" ends the value "a;b".
        std::size_t end = list.find(';', list.find(',', list.find(',', at) + 1) + 1);
        // Stopping at an entry with an unknown name is deliberate: the next round begins there,
        // startsEntry fails and the list is refused. A ";" that is the last character ends the
        // loop too.
        while (end != std::string::npos && end + 1 < list.size() && !startsEntry(end + 1) && !looksLikeEntry(end + 1))
            end = list.find(';', end + 1);
        // The last entry needs its closing ";" as well; without one the search runs off the end
        // and lands here. An empty list never enters the loop and passes.
        if (end == std::string::npos)
            throw EServerRefused("INSERTMLJOB: the values list is not \"name,T,value;...\"");
        at = end + 1;
    }
}

// The fields list "M;name,T,passed||D;..." checked entry by entry.
void CheckFieldsList(const std::string& list, const std::vector<FlowField>& fields, const std::string& headTable,
    const std::string& bodyTable)
{
    if (list.empty())
        return;
    for (const std::string& entry : Split(list, "||")) {
        // An entry too short or without ";" in second place gets no parts, so the test on three
        // parts fails before entry[0] is read. That also refuses the empty entry a trailing "||"
        // leaves.
        std::vector<std::string> parts = entry.size() > 2 && entry[1] == ';' ? Split(entry.substr(2), ",") : std::vector<std::string>();
        bool known = parts.size() == 3 && (parts[1] == "N" || parts[1] == "C") && (entry[0] == 'M' || entry[0] == 'D') &&
            std::any_of(fields.begin(), fields.end(), [&](const FlowField& f) {
                // The letter chooses the table, so "M;TA001,C,No" passes only if the flow has
                // field TA001 of the head table passed as "No". Table and field compare without
                // regard to case, the passed name exactly.
                return SameText(f.Table, entry[0] == 'M' ? headTable : bodyTable) && SameText(f.Field, parts[0]) &&
                    f.Passed == parts[2];
            });
        if (!known)
            throw EServerRefused("INSERTMLJOB: the fields list names a field the flow is not given");
    }
}

// The terms "TABLE.FIELD = 'value'" joined by "and" of a key condition, read
// as data. Anything else is no key condition.
bool ReadKeyCondition(const std::string& text, std::string& table, std::map<std::string, std::string>& values)
{
    // One cursor, moved by both helpers, runs through the text once. "QMSTA.TA001 = 'A01' and
    // QMSTA.TA002 = 7" yields table QMSTA with TA001 = A01 and TA002 = 7. The caller passes table
    // and values empty and must ignore them after false, since terms read before the failure stay
    // in them.
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    auto name = [&] {
        std::size_t start = i;
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '.'))
            ++i;
        return text.substr(start, i - start);
    };
    for (;;) {
        blanks();
        std::string column = name();
        std::size_t dot = column.rfind('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == column.size())
            return false;
        // The first term sets the table and the later ones must name the same, so a condition
        // spanning two tables is refused. Column names are stored in upper case, which is how
        // GetMLApprove looks them up.
        if (table.empty())
            table = Upper(column.substr(0, dot));
        else if (!SameText(table, column.substr(0, dot)))
            return false;
        blanks();
        if (i >= text.size() || text[i++] != '=')
            return false;
        blanks();
        std::string value;
        if (i < text.size() && text[i] == '\'') {
            for (++i;; ++i) {
                if (i >= text.size())
                    return false;
                if (text[i] == '\'') {
                    // A doubled quote stands for one quote within the value: 'O''Neil' reads as
                    // O'Neil. A single one ends the value, and a text that ends before it is
                    // refused.
                    if (i + 1 < text.size() && text[i + 1] == '\'') {
                        value += '\'';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
        } else {
            // An unquoted value is limited to letters, digits and "_": 12 is taken, while 1.5 is
            // refused for its dot.
            value = name();
            if (value.empty() || value.find('.') != std::string::npos)
                return false;
        }
        // A column named twice is refused rather than letting one value win.
        if (!values.emplace(Upper(column.substr(dot + 1)), value).second)
            return false;
        blanks();
        if (i == text.size())
            return true;
        // The blank after "and" is required, so "andTA002" is no joint. A text that stops after
        // "and" fails here or, with blanks behind it, at the missing column name of the next
        // round.
        if (text.size() < i + 4 || !SameText(text.substr(i, 3), "and") || !std::isspace(static_cast<unsigned char>(text[i + 3])))
            return false;
        i += 3;
    }
}

std::string PercentEncoded(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken as unsigned so that the shift gives an index from 0 to 15 and isalnum gets a
    // valid argument. Encoding goes byte by byte: "A&B" becomes "A%26B", and a Chinese character
    // in UTF-8 becomes three such groups.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string RawXml(const pugi::xml_node& node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

Variant ApproveAnswer(const std::string& errNum, const std::string& errDis, const std::vector<SqlRow>& steps = {},
    const std::map<std::string, std::string>& names = {})
{
    pugi::xml_document doc;
    pugi::xml_node ret = doc.append_child("RetVal");
    pugi::xml_node list = ret.append_child("ApproveInfo").append_child("PassNoInfoList");
    pugi::xml_node info = ret.append_child("RetInfo");
    info.append_child("ErrNum").text().set(errNum.c_str());
    info.append_child("ErrDis").text().set(errDis.c_str());
    auto nameOf = [&](const std::string& user) {
        auto it = names.find(user);
        return it == names.end() ? std::string() : it->second;
    };
    // Steps come ordered by pass, branch and sequence: [0] pass, [1] branch,
    // [2] role, [3] received, [4] recipient, [5] decided, [6] decision,
    // [7] approver.
    pugi::xml_node pass, branches, branch;
    // No pass or branch is open yet. The loop opens a new element whenever a number changes, which
    // works only on sorted rows; unsorted ones would open the same pass twice.
    std::int64_t passNo = -1, branchNo = -1;
    for (const SqlRow& s : steps) {
        if (s[0].AsInt() != passNo) {
            passNo = s[0].AsInt();
            // Branch numbers start again in each pass. Without this reset, branch 1 of pass 2
            // would look like the branch already open and its step would land under pass 1.
            branchNo = -1;
            pass = list.append_child("PassNoInfo");
            pass.append_child("PassNo").text().set(s[0].AsText().c_str());
            branches = pass.append_child("BranchInfoList");
        }
        if (s[1].AsInt() != branchNo) {
            branchNo = s[1].AsInt();
            branch = branches.append_child("BranchInfo");
            branch.append_child("BranchNo").text().set(s[1].AsText().c_str());
            branch.append_child("FlowRole").text().set(s[2].AsText().c_str());
        }
        // The values follow the order of the tags below, not that of the query, so the two arrays
        // must be changed together. Further steps of the same branch append the same seven tags to
        // the one BranchInfo.
        const std::string values[] = {s[3].AsText(), s[5].AsText(), s[6].AsText(), s[4].AsText(), nameOf(s[4].AsText()),
            s[7].AsText(), nameOf(s[7].AsText())};
        const char* tags[] = {"RecTime", "ApproveTime", "ApproveRet", "RecPersonId", "RecPersonName", "ApprovePersonId",
            "ApprovePersonName"};
        for (std::size_t i = 0; i < 7; ++i)
            branch.append_child(tags[i]).text().set(values[i].c_str());
    }
    return Variant(ClientText(RawXml(ret)));
}

} // namespace

SignOff::Head SignOff::HeadOf(const std::string& program)
{
    SqlResult r = m_db.Query("SELECT NAME, VALUE FROM SVRPRGDATA WHERE PROGRAM_ID = ? AND NAME IN ('M11_TABLE', 'M11_KEY')", {program});
    Head head;
    std::string keys;
    // The conditional picks which of the two strings is assigned, so the rows may come in either
    // order. A missing row leaves its string empty.
    for (const SqlRow& row : r.Rows)
        (SameText(row[0].AsText(), "M11_TABLE") ? head.Table : keys) = Trimmed(row[1].AsText());
    // The names become part of statements: only the schema's own spelling
    // of a table and its columns is used.
    const TableDef* table = FindTable(head.Table);
    if (!table || !table->FindColumn("COMPANY"))
        throw EServerRefused("The program " + program + " keeps no documents for sign-off");
    head.Table = table->Name;
    for (const std::string& k : Split(keys, ",")) {
        const ColumnDef* c = table->FindColumn(Trimmed(k));
        if (!c)
            throw EServerRefused("The program " + program + " keeps no documents for sign-off");
        // The order of the keys is the order of the values in a "||" joined key text, which
        // InsertMLJob, SetDocumentStatus and GetMLApprove all rely on.
        head.Keys.push_back(c->Name);
    }
    return head;
}

void SignOff::SetDocumentStatus(const std::string& program, const std::string& keys, const std::string& status)
{
    Head head = HeadOf(program);
    const char* field = nullptr;
    for (const StatusField& f : kStatusFields)
        if (SameText(head.Table, f.Table))
            field = f.Status;
    std::vector<std::string> values = Split(keys, "||");
    // Returns without a word when the table has no status field listed or the number of values
    // does not fit the keys. The method opens no transaction itself; RecordMLApprove calls it
    // within its own, so decision and status are committed together.
    if (!field || values.size() != head.Keys.size())
        return;
    // The row changes under its readers, so its FLAG counts the change as
    // a save does.
    std::string sql = "UPDATE " + head.Table + " SET " + field + " = ?, FLAG = " + kNextFlagSql + " WHERE COMPANY = ?";
    SqlParams params = {status, m_who.CompanyID};
    for (std::size_t i = 0; i < values.size(); ++i) {
        sql += " AND " + head.Keys[i] + " = ?";
        params.emplace_back(values[i]);
    }
    m_db.Execute(sql, params);
}

// Malformed or unauthorised calls raise EServerRefused; the outcomes a caller can expect come back
// as numbers: 0 queued, 1 already queued, waiting or locked, 2 the flow is not the one set for
// this document type, 3 the document is missing or its state does not allow the action.
Variant SignOff::InsertMLJob(const Variant& params)
{
    std::vector<Variant> args = Elements(params);
    std::vector<Variant> job = args.empty() ? std::vector<Variant>() : Elements(args[0]);
    std::vector<Variant> inner = job.size() > 4 ? Elements(job[4]) : std::vector<Variant>();
    if ((job.size() != 12 && job.size() != 14) || inner.size() != jiCount)
        throw EServerRefused("INSERTMLJOB: the job array is incomplete");
    std::vector<std::string> item;
    // An array item becomes an empty text instead of being skipped, so that each position still
    // matches its JobItem.
    for (const Variant& v : inner)
        item.push_back(v.IsArray() ? std::string() : Utf8Of(v));
    const std::string program = Upper(Trimmed(Utf8Of(job[1]))), keys = Utf8Of(job[2]);
    if (Trimmed(Utf8Of(job[0])) != m_who.CompanyID || Trimmed(item[jiCompany]) != m_who.CompanyID)
        throw EServerRefused("The call names another company than the session's own");
    if (Trimmed(Utf8Of(job[3])) != m_who.UserID || Trimmed(item[jiUser]) != m_who.UserID)
        throw EServerRefused("The call names another user than the session's own");
    // The keys are compared and stored exactly as sent, without trimming, because the same text
    // later finds the queue row and the steps.
    if (Upper(Trimmed(item[jiProgram])) != program || item[jiKeys] != keys || keys.empty())
        throw EServerRefused("INSERTMLJOB: the job's program and keys disagree");
    static const std::set<std::string> actions = {"0", "1", "2", "3", "-1"};
    if (!actions.count(Trimmed(item[jiAction])))
        throw EServerRefused("INSERTMLJOB: \"" + item[jiAction] + "\" is no sign-off action");
    SqlResult power = m_db.Query("SELECT POWER_DATA FROM SVRPOWER WHERE USER_ID = ? AND PROGRAM_ID = ?", {m_who.UserID, program});
    if (power.Empty() || !HasRight(PowerDataRights(power.Rows[0][0].AsText()), rightSignOff))
        throw EServerRefused("The user " + m_who.UserID + " may not send documents of " + program + " for sign-off");
    std::string contact = Trimmed(item[jiContact]);
    if (contact.empty())
        contact = m_who.UserID;
    if (m_db.Query("SELECT MA001 FROM QVZMA WHERE MA001 = ? AND MA003 = ? AND MA004 = 'Y'", {contact, m_who.CompanyID}).Empty())
        throw EServerRefused("INSERTMLJOB: the contact person " + contact + " is no user of the company");

    // The flow of the document type, or of every type.
    const std::string docType = Trimmed(keys.substr(0, keys.find("||")));
    SqlResult flow = m_db.Query(
        "SELECT MQ002, MQ005 FROM ADMMQ WHERE MQ001 = ? AND (MQ002 = ? OR MQ002 = '****') ORDER BY MQ002 DESC", {program, docType});
    // A flow set for the document's own type wins over the general "****" one. For keys "A01||7"
    // the type is A01; if only the "****" row came back, the loop runs to the end and row falls
    // back to 0.
    std::size_t row = 0;
    while (row < flow.Rows.size() && flow.Rows[row][0].AsText() != docType)
        ++row;
    if (row == flow.Rows.size())
        row = 0;
    // Emptiness is tested first because row is 0 even when there is nothing to index.
    if (flow.Empty() || Trimmed(flow.Rows[row][1].AsText()) != Trimmed(item[jiFlow]))
        return Variant(2);
    std::vector<FlowField> fields;
    std::set<std::string> passed;
    for (const SqlRow& f : m_db.Query("SELECT MT005, MT004, MT006 FROM ADMMT WHERE MT001 = ? AND MT002 = ? ORDER BY MT003",
                               {program, flow.Rows[row][0].AsText()})
                               .Rows) {
        fields.push_back({Trimmed(f[0].AsText()), Trimmed(f[1].AsText()), Trimmed(f[2].AsText())});
        passed.insert(fields.back().Passed);
    }
    SqlResult tables = m_db.Query("SELECT NAME, VALUE FROM SVRPRGDATA WHERE PROGRAM_ID = ? AND NAME IN ('M11_TABLE', 'D11_TABLE')", {program});
    std::string headTable, bodyTable;
    for (const SqlRow& t : tables.Rows)
        (SameText(t[0].AsText(), "M11_TABLE") ? headTable : bodyTable) = Trimmed(t[1].AsText());
    CheckValuesList(item[jiValues], passed);
    CheckFieldsList(item[jiFields], fields, headTable, bodyTable);

    std::string payload;
    for (int i = 0; i < jiCount; ++i)
        payload += std::string(kJobItemNames[i]) + "=" + item[static_cast<std::size_t>(i)] + "\n";
    if (job.size() == 14)
        payload += "ImageSizes=" + Utf8Of(job[12]) + "\n";
    // The kind is the last item in both forms of the job, index 11 of 12 or 13 of 14; only the
    // longer form has the image sizes at index 12.
    payload += "Kind=" + Utf8Of(job.back()) + "\n";

    TransactionGuard tx(m_db);
    // The document as stored decides, in the transaction that queues it:
    // it must exist in the session's company, its confirm code must allow
    // the action, and no sign-off may hold it already.
    const Head head = HeadOf(program);
    const StatusField* field = nullptr;
    for (const StatusField& f : kStatusFields)
        if (SameText(head.Table, f.Table))
            field = &f;
    const std::vector<std::string> values = Split(keys, "||");
    if (!field || values.size() != head.Keys.size())
        return Variant(3);
    // This condition and its parameters serve both the read here and the locking update further
    // down, so the two address the same row.
    std::string where = " WHERE COMPANY = ?";
    SqlParams key = {m_who.CompanyID};
    for (std::size_t i = 0; i < values.size(); ++i) {
        where += " AND " + head.Keys[i] + " = ?";
        key.emplace_back(values[i]);
    }
    SqlResult doc = m_db.Query(std::string("SELECT COALESCE(") + field->Code + ", ''), COALESCE(" + field->Status + ", '') FROM " +
            head.Table + where,
        key);
    if (doc.Empty() || !ActionFits(Trimmed(item[jiAction]), Trimmed(doc.Rows[0][0].AsText())))
        return Variant(3);
    // Kept untrimmed, because the update at the end compares it with the column as stored; only
    // the lock test works on a trimmed copy.
    const std::string status = doc.Rows[0][1].AsText();
    if (IsSignOffLockedStatus(Trimmed(status)))
        return Variant(1);
    // Both places are asked because RecordMLApprove removes the queue row at the first decision,
    // after which an open step alone shows that the flow is still running.
    SqlResult queued = m_db.Query("SELECT COUNT(*) FROM MLJOBQUE WHERE ML001 = ? AND ML002 = ? AND ML003 = ?",
        {m_who.CompanyID, program, keys});
    SqlResult open = m_db.Query(
        "SELECT COUNT(*) FROM SVRSIGNOFF WHERE COMPANY_ID = ? AND PROGRAM_ID = ? AND KEYS = ? AND APPROVE_TIME = ''",
        {m_who.CompanyID, program, keys});
    if (queued.Rows[0][0].AsInt() > 0 || open.Rows[0][0].AsInt() > 0)
        return Variant(1);
    try {
        m_db.Execute("INSERT INTO MLJOBQUE (ML001, ML002, ML003, ML004, ML005, ML006) VALUES (?, ?, ?, ?, ?, ?)",
            {m_who.CompanyID, program, keys, m_who.UserID, FormatDateTime("yyyymmddhhnnsszzz", Now()).str(), payload});
    } catch (const EStorageError& e) {
        // Another session queued the same document meanwhile.
        if (e.Kind() == SqlErrorKind::Constraint)
            return Variant(1);
        throw;
    }
    // A new flow replaces the steps of the document's last one; its first
    // step waits for the contact person.
    m_db.Execute("DELETE FROM SVRSIGNOFF WHERE COMPANY_ID = ? AND PROGRAM_ID = ? AND KEYS = ?", {m_who.CompanyID, program, keys});
    m_db.Execute("INSERT INTO SVRSIGNOFF (COMPANY_ID, PROGRAM_ID, KEYS, SEQ, FLOW, PASS_NO, BRANCH_NO, FLOW_ROLE, REC_TIME, "
                 "REC_PERSON, APPROVE_TIME, APPROVE_RET, APPROVE_PERSON) VALUES (?, ?, ?, 1, ?, 1, 1, ?, ?, ?, '', '', '')",
        {m_who.CompanyID, program, keys, Trimmed(item[jiFlow]), "签核", Stamp(), contact});
    // The queued document is locked by the same step ("S", sent), its FLAG
    // counting the change as a save does; a change of its status since the
    // read above leaves nothing queued.
    SqlParams lock = {std::string("S")};
    // The order follows the question marks: new status, company, key values, old status. With two
    // key fields that is "S", company, key 1, key 2 and the status read above.
    lock.insert(lock.end(), key.begin(), key.end());
    lock.emplace_back(status);
    if (m_db.Execute("UPDATE " + head.Table + " SET " + field->Status + " = ?, FLAG = " + kNextFlagSql + where + " AND COALESCE(" +
                field->Status + ", '') = ?",
            lock) != 1)
        return Variant(1);
    tx.Commit();
    return Variant(0);
}

// Answers the document's new status: "1" approved with a further approver to come, "2" rejected,
// "3" approved by the last one. The user must be the recipient of the waiting step with the lowest
// SEQ.
Variant SignOff::RecordMLApprove(const Variant& params)
{
    std::vector<Variant> e = Elements(params);
    if (e.size() < 3)
        throw EServerRefused("RecordMLApprove needs 3 arguments");
    const std::string program = Upper(Trimmed(Utf8Of(e[0]))), keys = Utf8Of(e[1]), decision = Upper(Trimmed(Utf8Of(e[2])));
    const std::string next = e.size() > 3 ? Trimmed(Utf8Of(e[3])) : std::string();
    if (decision != "Y" && decision != "N")
        throw EServerRefused("RecordMLApprove: the decision is \"Y\" or \"N\"");
    if (decision == "N" && !next.empty())
        throw EServerRefused("RecordMLApprove: a rejection names no next approver");
    if (!next.empty() &&
        m_db.Query("SELECT MA001 FROM QVZMA WHERE MA001 = ? AND MA003 = ? AND MA004 = 'Y'", {next, m_who.CompanyID}).Empty())
        throw EServerRefused("RecordMLApprove: the next approver " + next + " is no user of the company");
    TransactionGuard tx(m_db);
    SqlResult step = m_db.Query("SELECT SEQ, PASS_NO, REC_PERSON, FLOW FROM SVRSIGNOFF WHERE COMPANY_ID = ? AND PROGRAM_ID = ? "
                                "AND KEYS = ? AND APPROVE_TIME = '' ORDER BY SEQ",
        {m_who.CompanyID, program, keys});
    if (step.Empty())
        throw EServerRefused("RecordMLApprove: no step of this document waits for a decision");
    if (step.Rows[0][2].AsText() != m_who.UserID)
        throw EServerRefused("RecordMLApprove: the step waits for another user");
    const std::string stamp = Stamp();
    // A step is decided once, also when two sessions of its recipient
    // decide it at the same time.
    if (m_db.Execute("UPDATE SVRSIGNOFF SET APPROVE_TIME = ?, APPROVE_RET = ?, APPROVE_PERSON = ? WHERE COMPANY_ID = ? AND "
                     "PROGRAM_ID = ? AND KEYS = ? AND SEQ = ? AND APPROVE_TIME = ''",
            {stamp, decision == "Y" ? kApproved : kRejected, m_who.UserID, m_who.CompanyID, program, keys, step.Rows[0][0]}) != 1)
        throw EServerRefused("RecordMLApprove: the step was decided meanwhile");
    // The flow has taken the job in: it leaves the queue.
    m_db.Execute("DELETE FROM MLJOBQUE WHERE ML001 = ? AND ML002 = ? AND ML003 = ?", {m_who.CompanyID, program, keys});
    std::string status = decision == "N" ? "2" : "3";
    // The new step takes the next SEQ and pass, so after step 1 in pass 1 comes step 2 in pass 2,
    // within the same flow. Its time of receipt is the stamp of the decision just made.
    if (!next.empty()) {
        status = "1";
        m_db.Execute("INSERT INTO SVRSIGNOFF (COMPANY_ID, PROGRAM_ID, KEYS, SEQ, FLOW, PASS_NO, BRANCH_NO, FLOW_ROLE, REC_TIME, "
                     "REC_PERSON, APPROVE_TIME, APPROVE_RET, APPROVE_PERSON) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, '', '', '')",
            {m_who.CompanyID, program, keys, step.Rows[0][0].AsInt() + 1, step.Rows[0][3], step.Rows[0][1].AsInt() + 1, "签核",
                stamp, next});
    }
    SetDocumentStatus(program, keys, status);
    tx.Commit();
    return Variant(AnsiString(status));
}

// Problems with the document are told inside the answer, not raised: ErrNum "2" for a condition
// that cannot be read, "1" when no steps are found, "0" with the list of steps.
Variant SignOff::GetMLApprove(const Variant& params)
{
    std::vector<Variant> e = Elements(params);
    if (e.size() < 3)
        throw EServerRefused("GetMLApprove needs 3 arguments");
    if (Trimmed(Utf8Of(e[0])) != m_who.UserID)
        throw EServerRefused("The call names another user than the session's own");
    const std::string flow = Trimmed(Utf8Of(e[1]));
    std::string table;
    std::map<std::string, std::string> values;
    if (!ReadKeyCondition(Utf8Of(e[2]), table, values))
        return ApproveAnswer("2", "单据条件无法识别");
    // The program whose head the condition names, by its key fields.
    std::string program, keys;
    for (const SqlRow& p : m_db.Query("SELECT PROGRAM_ID, VALUE FROM SVRPRGDATA WHERE NAME = 'M11_TABLE'").Rows) {
        if (!SameText(Trimmed(p[1].AsText()), table))
            continue;
        Head head;
        // One program with unusable head data must not spoil the search through the others, so its
        // refusal is swallowed and the next one tried.
        try {
            head = HeadOf(p[0].AsText());
        } catch (const EServerRefused&) {
            continue;
        }
        // Equal counts here, and every key found below, mean that the condition names exactly the
        // key fields, neither fewer nor more.
        if (head.Keys.size() != values.size())
            continue;
        std::string joined;
        bool all = true;
        for (std::size_t i = 0; all && i < head.Keys.size(); ++i) {
            auto it = values.find(Upper(head.Keys[i]));
            all = it != values.end();
            // Joined in the head's key order, whatever order the condition used: TA002 = '7' and
            // TA001 = 'A01' gives "A01||7" for keys TA001,TA002, the text the steps are stored
            // under.
            if (all)
                joined += (i ? "||" : "") + it->second;
        }
        if (all && !m_db.Query("SELECT SEQ FROM SVRSIGNOFF WHERE COMPANY_ID = ? AND PROGRAM_ID = ? AND KEYS = ? AND FLOW = ?",
                              {m_who.CompanyID, p[0].AsText(), joined, flow})
                        .Empty()) {
            program = p[0].AsText();
            keys = joined;
            break;
        }
    }
    if (program.empty())
        return ApproveAnswer("1", "此单据没有签核记录");
    SqlResult steps = m_db.Query("SELECT PASS_NO, BRANCH_NO, FLOW_ROLE, REC_TIME, REC_PERSON, APPROVE_TIME, APPROVE_RET, "
                                 "APPROVE_PERSON FROM SVRSIGNOFF WHERE COMPANY_ID = ? AND PROGRAM_ID = ? AND KEYS = ? "
                                 "ORDER BY PASS_NO, BRANCH_NO, SEQ",
        {m_who.CompanyID, program, keys});
    std::map<std::string, std::string> names;
    // Users who are no longer active are read as well, so that steps they received or decided
    // still show a name.
    for (const SqlRow& u : m_db.Query("SELECT MA001, MA002 FROM QVZMA WHERE MA003 = ?", {m_who.CompanyID}).Rows)
        names[u[0].AsText()] = u[1].AsText();
    return ApproveAnswer("0", "", steps.Rows, names);
}

Variant SignOff::CallWebService(const Variant& params)
{
    std::vector<Variant> e = Elements(params);
    if (e.size() < 3)
        throw EServerRefused("CallWebService needs 3 arguments");
    pugi::xml_document request;
    if (!request.load_string(Utf8Of(e[2]).c_str()) || std::string(request.document_element().name()) != "Request")
        throw EServerRefused("CallWebService: the request is no Request document");
    pugi::xml_node root = request.document_element();
    if (Trimmed(root.child_value("RequestMethod")) != "GetApproveOpinion")
        throw EServerRefused("CallWebService: only GetApproveOpinion is served");
    if (Trimmed(root.child("LogOnInfo").child_value("MLLogonID")) != m_who.UserID)
        throw EServerRefused("The call names another user than the session's own");
    // pugixml answers an empty node or text for a missing element, so a request without a Form
    // does not fail but yields an address with empty form and sheet.
    pugi::xml_node form = root.child("RequestContent").child("ContentText").child("Form");
    const std::string url = std::string(kOpinionPageBase) + "?company=" + PercentEncoded(m_who.CompanyID) +
        "&form=" + PercentEncoded(Trimmed(form.child_value("TargetFormID"))) +
        "&sheet=" + PercentEncoded(Trimmed(form.child_value("TargetSheetNo")));
    pugi::xml_document answer;
    pugi::xml_node text = answer.append_child("Response").append_child("ResponseContent").append_child("ContentText");
    text.append_child("URL").text().set(url.c_str());
    return Variant(ClientText(RawXml(answer.document_element())));
}

} // namespace appserver
