/*
 * Holds the state of one client session (identity, connected program, rights and data providers)
 * and answers the client's named calls from it. A login by password or token comes first and
 * Connect for a program second; most calls refuse until both are done, and any change of login
 * drops everything that hung on the old one. Calls arrive through a member table that marks where
 * each starts and ends, so the token, user and rights are normally reread once per call, and that
 * rewords database errors. The last part registers an in-process server object built on a
 * configurable database opener.
 */
#include "outside/appserver/Server.h"

#include "outside/appserver/DocumentFiles.h"
#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/ServerProviders.h"
#include "outside/appserver/ServerSelect.h"
#include "outside/appserver/ServerText_p.h"

#include "platform/db/SocketConnection.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace appserver {

using detail::ArrayOf;
using detail::ClientText;
using detail::ClientValue;
using detail::Elements;
using detail::Trimmed;
using detail::Utf8Of;

namespace {

// Every call but the log-in ones before a successful Connect.
constexpr const char kNotConnected[] = "Not connected: the application server answers only after a successful Connect";

// Shared by all sessions of the process, hence the lock. A session reads the factory when it first
// needs providers, so the default stands until SetSessionProviders replaces it.
struct ProviderLayer {
    std::mutex lock;
    SessionProvidersFactory factory = &InspectionProviders;
};

// A function-local static is built on first use, under the language's own guard against two
// threads building it at once, so callers need not care about the order of static initialisation.
ProviderLayer& Layer()
{
    static ProviderLayer layer;
    return layer;
}

// Clients send flags as text or as real booleans. Text counts as true only for TRUE, Y, 1 and -1
// in any case, so "yes" is false.
bool TruthOf(const Variant& v)
{
    if (VarIsStr(v)) {
        std::string t = Upper(Trimmed(Utf8Of(v)));
        return t == "TRUE" || t == "Y" || t == "1" || t == "-1";
    }
    // Empty and null are ruled out before the conversion, so they read as false whatever AsBoolean
    // does with them.
    return !v.IsEmpty() && !v.IsNull() && v.AsBoolean();
}

// The highest key position a catalogued key map ("1,2,1") uses.
int KeysNeeded(const std::string& keyMap)
{
    // For "1,2,1" the pieces are 1, 2 and 1, so the answer is 2: one key may fill several places.
    // An empty map needs 0 keys, and a piece that is no number counts as 0 because atoi reports no
    // error.
    int needed = 0;
    std::size_t i = 0;
    while (i < keyMap.size()) {
        std::size_t end = keyMap.find(',', i);
        if (end == std::string::npos)
            end = keyMap.size();
        needed = std::max(needed, std::atoi(keyMap.substr(i, end - i).c_str()));
        i = end + 1;
    }
    return needed;
}

// A name as the schema is searched for it: upper case, without blanks.
std::string SchemaName(const std::string& s)
{
    std::string out;
    // Blanks inside the name go too, so "ta 001" becomes "TA001". The casts to unsigned char
    // matter because isspace and toupper are undefined for negative char values.
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Splits at commas and normalises each piece: "ta001, ta002" gives TA001 and TA002.
std::vector<std::string> SplitNames(const std::string& list)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    // The test is <= and not <, so an empty list still yields one empty name and a trailing comma
    // yields an empty last one. The result therefore has at least one element, which QueryMaxSeq
    // relies on when it takes fields.back().
    while (i <= list.size()) {
        std::size_t end = list.find(',', i);
        if (end == std::string::npos)
            end = list.size();
        out.push_back(SchemaName(list.substr(i, end - i)));
        i = end + 1;
    }
    return out;
}

// The number after last, keeping its width; digits only. Without a last
// number the first is 1, as wide as the field.
std::string NextNumber(const std::string& last, int width)
{
    // A width of 4 gives "0001"; a width of 1 or less gives "1".
    if (last.empty())
        return std::string(width > 1 ? width - 1 : 0, '0') + "1";
    std::string next = last;
    // Adds one from the right as on paper: "0199" turns its two nines into zeros and the 1 into 2,
    // giving "0200". When all digits were nines the loop runs off the left end with i at -1, and a
    // 1 is put in front, so "999" becomes "1000", one character wider.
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

// The server's own words for a failure of the database under member.
std::string DatabaseRefusal(const std::string& member, const EStorageError& e)
{
    // The kind alone picks the text, so table names and values in the engine's message do not get
    // out. Cancelled is the one case that passes the exception's own message on.
    switch (e.Kind()) {
    case SqlErrorKind::Busy: return member + ": the database is busy; try again";
    case SqlErrorKind::Constraint:
        return member + ": the change breaks a rule of the stored data (a key, a required value or a size)";
    case SqlErrorKind::Connection: return member + ": the database cannot be reached";
    case SqlErrorKind::Timeout:
        return member + ": the request ran longer than the server allows one statement and was stopped; ask for less "
                        "(a narrower condition, fewer tables)";
    case SqlErrorKind::Cancelled: return member + ": " + e.Utf8Message();
    default: return member + ": the database could not answer the request";
    }
}

// Runs a provider call, keeping the engine's texts on the server.
template<typename F>
auto InOwnWords(const char* member, F&& call) -> decltype(call())
{
    // Needed although the member table rewords errors as well: a caller holding the object as an
    // IAppServer calls the AS_ methods directly and never goes through that table. Exceptions of
    // other types pass unchanged.
    try {
        return call();
    } catch (const EStorageError& e) {
        throw EServerRefused(DatabaseRefusal(member, e));
    }
}

// A varError variant stands for an argument the caller left out and is read as no elements. Null
// or left-out elements become empty strings instead of being dropped, so the later keys keep their
// positions.
std::vector<std::string> Utf8Elements(const Variant& v)
{
    std::vector<std::string> out;
    for (const Variant& e : Elements(v.VarType() == varError ? Variant() : v))
        out.push_back(e.IsNull() || e.VarType() == varError ? std::string() : Utf8Of(e));
    return out;
}

} // namespace

// Affects providers made from now on; a session that already has its own keeps them until a new
// login or a Connect to another program drops them.
void SetSessionProviders(SessionProvidersFactory factory)
{
    std::lock_guard guard(Layer().lock);
    Layer().factory = std::move(factory);
}

// ---------------------------------------------------------------------------
// ServerSession

ServerSession::ServerSession(Storage& db, double tokenLifetimeDays) : m_db(db), m_tokens(db, tokenLifetimeDays) {}

ServerSession::~ServerSession() = default;

// The identity is read back through the new token, so a password login and a token login set up
// the session in the same way. If the token store throws, Become is not reached and the earlier
// login stays as it was.
std::string ServerSession::Login(const std::string& userID, const std::string& password, const std::string& companyID)
{
    std::string token = m_tokens.Login(userID, password, companyID, m_peerAddress);
    Become(m_tokens.Validate(token), token);
    return token;
}

// A token that does not validate answers false and leaves the current login untouched; it does not
// log the session out.
bool ServerSession::LoginWithToken(const std::string& token)
{
    std::optional<Identity> who = m_tokens.Validate(token);
    if (!who)
        return false;
    Become(std::move(who), token);
    return true;
}

void ServerSession::Logout()
{
    // The token must be revoked before Become, which clears m_token.
    if (m_who)
        m_tokens.Revoke(m_token);
    Become(std::nullopt, {});
}

void ServerSession::Become(std::optional<Identity> who, std::string token)
{
    // Nothing of the previous login survives a new one: the providers act
    // for the identity they were made with, so they go too.
    m_who = std::move(who);
    // m_who has to be assigned first, since this line and the next test it: without an identity
    // neither the token nor its digest is kept.
    m_token = m_who ? std::move(token) : std::string();
    m_tokenDigest = m_who ? SessionTokens::TokenDigest(m_token) : std::string();
    // Forces a fresh check for the new login even when the switch happens in the middle of a call.
    m_checkedThisCall = false;
    m_connected = false;
    m_providers.reset();
    m_program.clear();
    m_userGroup.clear();
    m_rights = 0;
    m_groupList.clear();
}

// Confirms that the login still holds, or ends the session. Without a login it returns quietly and
// leaves the refusal to Who or RequireConnected, which word it differently.
void ServerSession::CheckAlive()
{
    // Within one OneCall the database is asked once, however many methods check. Outside one
    // m_inCall is false, so each check goes to the database.
    if (!m_who || (m_inCall && m_checkedThisCall))
        return;
    // The token, the user and the rights in the program are read anew at
    // every call, in one statement: a disabled user is cut off at its next
    // call, and a right taken away refuses its next read.
    std::optional<SessionTokens::Check> check = m_tokens.CheckToken(m_tokenDigest, m_connected ? m_program : std::string());
    // A token that now resolves to another user or company ends the session too, because the
    // rights and providers held here belong to the old identity.
    if (!check || check->Who.UserID != m_who->UserID || check->Who.CompanyID != m_who->CompanyID) {
        // The state is cleared before the throw, so the caller hears once that the session has
        // ended and later calls meet an ordinary session without a login.
        Become(std::nullopt, {});
        throw EServerRefused("The session has ended: its login expired or the user is disabled; log in again");
    }
    // Before Connect there is no program to have rights in, so the check was made with an empty
    // program name and its rights are not taken.
    if (m_connected)
        TakeRights(check->Power);
    // Copies m_inCall instead of setting true: a check made outside a call must not count for a
    // later one.
    m_checkedThisCall = m_inCall;
}

// Reads the row by position: user group, POWER_DATA, group list. A user with no row for the
// program is treated as having three empty texts, so rights from an earlier reading cannot linger.
void ServerSession::TakeRights(const std::optional<SqlRow>& power)
{
    m_userGroup = power ? (*power)[0].AsText() : std::string();
    // The same reading of POWER_DATA as the client's, so the server refuses
    // what the client's commands do not offer.
    m_rights = PowerDataRights(power ? (*power)[1].AsText() : std::string());
    m_groupList = power ? (*power)[2].AsText() : std::string();
}

// Brackets one call from the member table. The new call starts unchecked, and the destructor
// closes the bracket even when the call throws.
ServerSession::OneCall::OneCall(ServerSession& session) : m_session(session)
{
    m_session.m_inCall = true;
    m_session.m_checkedThisCall = false;
}

ServerSession::OneCall::~OneCall() { m_session.m_inCall = false; }

// For calls that need a login but no connected program. The reference points into m_who, so it
// must not be used after a later Become has replaced the identity.
const Identity& ServerSession::Who()
{
    CheckAlive();
    if (!m_who)
        throw EServerRefused("Not logged in: log in with a user and password or a session token first");
    return *m_who;
}

// CheckAlive runs first because it may end the session or refresh the rights; callers can then use
// m_who and m_rights directly.
void ServerSession::RequireConnected()
{
    CheckAlive();
    if (!m_connected)
        throw EServerRefused(kNotConnected);
}

bool ServerSession::IsOwnUser(const Variant& user) const { return m_who && Trimmed(Utf8Of(user)) == m_who->UserID; }

// Built anew for each call, so the functions act for the identity Who has just checked, and a
// missing login throws before any function is looked up.
NamedFunctions ServerSession::Functions() { return NamedFunctions(m_db, Who()); }

// Takes at least six items, of which the first three are used here: program, user and company, as
// in ["KWAT27", "admin", "DEMO", ...]. Refusals come back as codes, not exceptions. The user and
// company must match the login; they do not choose it.
int ServerSession::Connect(const Variant& items)
{
    // Cleared first, so that any refusal below leaves the session unconnected, even if it was
    // connected to another program before.
    m_connected = false;
    if (!m_who)
        return crNotLoggedIn;
    std::vector<Variant> e = items.IsArray() ? Elements(items) : std::vector<Variant>();
    const std::string program = e.empty() ? std::string() : Upper(Trimmed(Utf8Of(e[0])));
    // CheckToken is called directly and not through CheckAlive, which would throw instead of
    // returning a code and would not ask for the rights in the program now being requested.
    std::optional<SessionTokens::Check> check = m_tokens.CheckToken(m_tokenDigest, program);
    if (!check || check->Who.UserID != m_who->UserID || check->Who.CompanyID != m_who->CompanyID) {
        Become(std::nullopt, {});
        return crNotLoggedIn;
    }
    m_checkedThisCall = m_inCall;
    if (e.size() < 6)
        return crMalformed;
    if (Trimmed(Utf8Of(e[1])) != m_who->UserID || Trimmed(Utf8Of(e[2])) != m_who->CompanyID)
        return crOtherIdentity;
    if (m_db.Query("SELECT MB001 FROM ADMMB WHERE MB001 = ?", {program}).Empty())
        return crUnknownProgram;
    // Connecting again to the same program keeps the providers; another program must not reuse
    // them.
    if (program != m_program)
        m_providers.reset();
    m_program = program;
    // Rights change only after every refusal is behind, so a failed Connect never loads the rights
    // of the program it asked for.
    TakeRights(check->Power);
    m_connected = true;
    return crAccepted;
}

// Answers "NAME=value" lines, each ended by CR LF: the four rights entries first, then the
// program's own entries sorted by name.
AnsiString ServerSession::SvrData()
{
    RequireConnected();
    std::string lines;
    auto add = [&](const std::string& name, const std::string& value) { lines += name + "=" + value + "\r\n"; };
    SqlResult power = m_db.Query(
        "SELECT USER_GROUP, EX_POWER, GROUP_LIST, POWER_DATA FROM SVRPOWER WHERE USER_ID = ? AND PROGRAM_ID = ?",
        {m_who->UserID, m_program});
    // The order must match the column order of the SELECT above, since values are taken by index.
    // Without a rights row the four names are still sent, with empty values.
    const char* names[] = {"USER_GROUP", "EX_POWER", "GROUP_LIST", "POWER_DATA"};
    for (std::size_t i = 0; i < 4; ++i)
        add(names[i], power.Empty() ? std::string() : power.Rows[0][i].AsText());
    SqlResult data = m_db.Query("SELECT NAME, VALUE FROM SVRPRGDATA WHERE PROGRAM_ID = ? ORDER BY NAME", {m_program});
    for (const SqlRow& row : data.Rows)
        add(row[0].AsText(), row[1].AsText());
    return ClientText(lines);
}

// The item name is matched without regard to case or surrounding blanks. TODAY is the server's
// date, for example "20240315" for 15 March 2024.
Variant ServerSession::WhatIs(const AnsiString& name)
{
    RequireConnected();
    std::string what = Upper(Trimmed(name.str()));
    // Dialect 0: the client writes SUBSTRING, "+" and body filters, which
    // this server's grammar reads whatever database is behind it.
    if (what == "SQLTYPE")
        return Variant(0);
    if (what == "TODAY")
        return Variant(FormatDateTime("yyyymmdd", Now()));
    if (what == "SEQNO")
        return Variant(ClientText(m_seqNo));
    throw EServerRefused("WhatIs: unknown item \"" + name.str() + "\"");
}

std::int64_t ServerSession::GetRecCount()
{
    RequireConnected();
    // Tested before any counting, so a user without the query right gets 0 and does not learn how
    // many documents exist.
    if (!HasRight(m_rights, rightQuery))
        return 0;
    // The providers' count comes first because it belongs to the data they last served: a read
    // that matched nothing answers 0 here. The company's full total is the fallback when there are
    // no providers yet or they have no count.
    if (m_providers)
        if (std::optional<std::int64_t> n = m_providers->RecordCount())
            return *n;
    return m_db.Query("SELECT COUNT(*) FROM QMSTA WHERE COMPANY = ?", {m_who->CompanyID}).Rows[0][0].AsInt();
}

// The two text arguments play no part. A count of 12 answers [12, []] and a negative count answers
// [0, []].
Variant ServerSession::GetBaseLimitedRecs(const AnsiString&, const AnsiString&, int recordCount)
{
    RequireConnected();
    // No record-level restriction is kept: every row is allowed, said as
    // "as many allowed rows as asked about" (the client takes an empty
    // answer as a failure and denies).
    return VarArrayOf({std::max(recordCount, 0), VarArrayOf({})});
}

// A layout is stored per company, program and user. The user comes from the session, and the
// absence of a stored layout is an empty string, not an error.
WideString ServerSession::GetFormat(const Variant& companyID, const Variant& programID)
{
    RequireConnected();
    if (Trimmed(Utf8Of(companyID)) != m_who->CompanyID)
        throw EServerRefused("GetFormat names another company than the session's own");
    SqlResult r = m_db.Query("SELECT CONTENT FROM SVRFORMAT WHERE COMPANY_ID = ? AND PROGRAM_ID = ? AND USER_ID = ?",
        {m_who->CompanyID, Upper(Trimmed(Utf8Of(programID))), m_who->UserID});
    if (r.Empty())
        return WideString();
    // ClientText yields bytes in the client's code page, so the widening has to name that same
    // code page.
    return AnsiToWide(ClientText(r.Rows[0][0].AsText()), detail::kClientCodePage);
}

// Negative counts are stored as 0.
void ServerSession::SetTopRow(int rows)
{
    RequireConnected();
    m_topRow = rows < 0 ? 0 : rows;
}

void ServerSession::SetIsSeq(bool autoNumber)
{
    RequireConnected();
    m_autoNumber = autoNumber;
}

// Reads no table; it checks that the user is the session's own and notes the program whose schemes
// are wanted.
void ServerSession::LoadTable(const Variant& userAndProgram)
{
    RequireConnected();
    std::vector<Variant> e = Elements(userAndProgram);
    if (e.size() < 2)
        throw EServerRefused("LoadTable needs [user id, program id]");
    if (!IsOwnUser(e[0]))
        throw EServerRefused("LoadTable names another user than the session's own");
    m_schemeProgram = Upper(Trimmed(Utf8Of(e[1])));
}

// Saves a named query scheme under the key of name, user and program. An empty answer means
// success and any other text is the refusal, so wrong input is returned as text here, not thrown.
AnsiString ServerSession::InsertConTable(const Variant& scheme)
{
    RequireConnected();
    std::vector<Variant> e = Elements(scheme);
    if (e.size() < 7)
        return "InsertConTable needs [name, user id, date, program id, content, page, replace]";
    if (!IsOwnUser(e[1]))
        return "InsertConTable names another user than the session's own";
    std::string name = Trimmed(Utf8Of(e[0])), program = Upper(Trimmed(Utf8Of(e[3])));
    if (name.empty())
        return GB("方案名不可空白!");
    // The page is converted before anything is written, so a page that is no number leaves the
    // stored schemes unchanged.
    int page = 0;
    try {
        page = e[5].AsInteger();
    } catch (const Exception&) {
        return "InsertConTable: the page is not a number";
    }
    const SqlParams key = {name, m_who->UserID, program};
    // An existing name is refused unless the seventh item, the replace flag, is true by TruthOf.
    bool exists = !m_db.Query("SELECT NCONDITION FROM DOCUS WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?", key).Empty();
    if (exists && !TruthOf(e[6]))
        return GB("此方案名已存在!");
    // The day of saving is the server's, like every stamp.
    m_db.Execute(m_db.UpsertStatement("DOCUS", {"NCONDITION", "CREATOR", "PROGRAMME", "CREATE_DATE", "ActivePage", "VCONDITION"},
                     {"NCONDITION", "CREATOR", "PROGRAMME"}),
        {name, m_who->UserID, program, FormatDateTime("yyyymmdd", Now()).str(), page, Utf8Of(e[4])});
    return AnsiString();
}

AnsiString ServerSession::DeleteConTable(const Variant& scheme)
{
    RequireConnected();
    std::vector<Variant> e = Elements(scheme);
    if (e.size() < 3)
        return "DeleteConTable needs [name, user id, program id]";
    if (!IsOwnUser(e[1]))
        return "DeleteConTable names another user than the session's own";
    // The count of deleted rows tells whether the scheme existed, so no query is needed
    // beforehand.
    std::int64_t n = m_db.Execute("DELETE FROM DOCUS WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?",
        {Trimmed(Utf8Of(e[0])), m_who->UserID, Upper(Trimmed(Utf8Of(e[2])))});
    return n == 0 ? GB("方案不存在!") : AnsiString();
}

AnsiString ServerSession::ChangeConName(const Variant& oldName, const Variant& newName)
{
    RequireConnected();
    std::vector<Variant> from = Elements(oldName), to = Elements(newName);
    if (from.size() < 3 || to.size() < 3)
        return "ChangeConName needs [name, user id, program id] twice";
    if (!IsOwnUser(from[1]) || !IsOwnUser(to[1]))
        return "ChangeConName names another user than the session's own";
    std::string program = Upper(Trimmed(Utf8Of(from[2])));
    if (Upper(Trimmed(Utf8Of(to[2]))) != program)
        return "ChangeConName cannot move a scheme to another program";
    std::string oldText = Trimmed(Utf8Of(from[0])), newText = Trimmed(Utf8Of(to[0]));
    if (newText.empty())
        return GB("方案名不可空白!");
    // Must come before the search for the new name, which would otherwise find the scheme itself
    // and report the name as taken.
    if (newText == oldText)
        return AnsiString();
    // Puts the test for the new name and the renaming into one transaction. The refusals below
    // return without reaching Commit.
    TransactionGuard tx(m_db);
    if (!m_db.Query("SELECT NCONDITION FROM DOCUS WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?",
                {newText, m_who->UserID, program})
             .Empty())
        return GB("此方案名已存在!");
    std::int64_t n = m_db.Execute("UPDATE DOCUS SET NCONDITION = ? WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?",
        {newText, oldText, m_who->UserID, program});
    if (n == 0)
        return GB("方案不存在!");
    tx.Commit();
    return AnsiString();
}

Variant ServerSession::CallFunction(const AnsiString& name, const Variant& params) { return Functions().Call(name, params); }

Variant ServerSession::GetSysInfo(const AnsiString& companyID) { return Functions().GetSysInfo(companyID); }

AnsiString ServerSession::GetMessage(const AnsiString& kind, const AnsiString& code, const AnsiString& language)
{
    return Functions().GetMessage(kind, code, language);
}

// Runs a catalogued look-up by table code and number. The catalogue row supplies the caption and
// the number of keys needed, and the session's company is handed to the query along with the keys.
LookupAnswer ServerSession::Lookup(const std::string& tableCode, const std::string& queryNo, LookupRoute route,
    const std::vector<std::string>& keys)
{
    const Identity& who = Who();
    const std::string code = Trimmed(tableCode), number = Trimmed(queryNo);
    const std::string name = code + "/" + number;
    const std::string what = route == LookupRoute::Window ? "look-up window" : "look-up";
    try {
        // The route's enum value is itself the character stored in ROUTE, so the cast gives "C" or
        // "W".
        SqlResult entry = m_db.Query(
            "SELECT KEY_MAP, CAPTION FROM SVRLOOKUP WHERE TABLE_CODE = ? AND QUERY_NO = ? AND ROUTE = ?",
            {code, number, std::string(1, static_cast<char>(route))});
        if (entry.Empty())
            throw EServerRefused(ClientText("There is no " + what + " " + name));
        const int needed = KeysNeeded(entry.Rows[0][0].AsText());
        // Extra keys are accepted; only too few are refused. With the key map "1,2,1", two keys
        // are enough and one is not.
        if (static_cast<int>(keys.size()) < needed)
            throw EServerRefused(ClientText("The " + what + " " + name + " takes " + std::to_string(needed) +
                " keys, " + std::to_string(keys.size()) + " given"));
        return {entry.Rows[0][1].AsText(), RunLookup(m_db, code, number, route, keys, who.CompanyID)};
    } catch (const EServerRefused&) {
        // The refusals thrown inside this try are already worded for the client. Without this
        // handler, placed ahead of the general one, they would be wrapped again as a failed
        // look-up.
        throw;
    } catch (const EStorageError& e) {
        // What the engine says (tables, columns, values) stays on the
        // server; the name says which query.
        throw EServerRefused(ClientText("The " + what + " " + name + " failed: " + DatabaseRefusal("RunLookup", e)));
    } catch (const Exception& e) {
        // The server's own refusals (a key it cannot use, a grammar error).
        throw EServerRefused(ClientText("The " + what + " " + name + " failed: ") + e.Message());
    }
}

// The last field is the one to be numbered and the fields before it narrow the search. For QMSTA
// with "TA001,TA002" and the key "3401" it builds SELECT MAX(TA002) FROM QMSTA WHERE 1 = 1 AND
// TA001 = ? AND COMPANY = ?, then counts one up.
std::string ServerSession::QueryMaxSeq(const std::string& tableName, const std::string& fieldList,
    const std::vector<std::string>& keys)
{
    const Identity& who = Who();
    // Table and field names become part of the statement, so only names of
    // the schema are taken; the key values are bound.
    // It numbers documents: the fields are key fields of a document table
    // (one numbered within its company), so it reads no other column.
    const TableDef* table = FindTable(SchemaName(tableName));
    if (!table || !table->FindColumn("COMPANY"))
        throw EServerRefused(ClientText("QueryMaxSeq: " + tableName + " is no table of the application server's documents"));
    // The numbers tell which documents exist: they are read under the
    // right to read the documents.
    if (WithheldDocumentTables(m_db, who.UserID).count(table->Name))
        throw EServerRefused(ClientText("QueryMaxSeq: the user's rights do not allow reading " + table->Name));
    const std::vector<std::string> fields = SplitNames(fieldList);
    auto isKey = [&](const std::string& f) {
        const ColumnDef* c = table->FindColumn(f);
        return c && std::find(table->PrimaryKey.begin(), table->PrimaryKey.end(), c->Name) != table->PrimaryKey.end();
    };
    for (const std::string& f : fields)
        if (!isKey(f))
            throw EServerRefused(ClientText("QueryMaxSeq: " + fieldList + " names a field that is no key field of " +
                table->Name));
    // All fields but the last need a key, so n fields take n - 1 keys; the loop below reads
    // exactly that many and ignores extras.
    if (keys.size() + 1 < fields.size())
        throw EServerRefused("QueryMaxSeq: " + std::to_string(fields.size() - 1) + " keys are needed, " +
            std::to_string(keys.size()) + " given");
    const std::string serial = fields.back();
    // "1 = 1" lets each condition start with AND, including when there is only the company.
    std::string sql = "SELECT MAX(" + serial + ") FROM " + table->Name + " WHERE 1 = 1";
    SqlParams params;
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        sql += " AND " + fields[i] + " = ?";
        params.emplace_back(keys[i]);
    }
    // Documents are numbered within their company, and no caller learns
    // another company's numbers.
    sql += " AND COMPANY = ?";
    params.emplace_back(who.CompanyID);
    SqlResult r;
    try {
        r = m_db.Query(sql, params);
    } catch (const EDatabaseError&) {
        // The database's message may quote stored values.
        throw EServerRefused("QueryMaxSeq failed");
    }
    // Not null at this point, because the serial field passed isKey above.
    const ColumnDef* column = table->FindColumn(serial);
    // MAX over no rows still returns one row, holding NULL; that is the normal sign that no
    // document has been numbered yet.
    const std::string last = r.Empty() || r.Rows[0][0].IsNull() ? std::string() : r.Rows[0][0].AsText();
    // NextNumber works on characters and trusts them to be digits: a letter such as 'A' is not
    // below '9', so it would silently turn into '0'.
    if (last.find_first_not_of("0123456789") != std::string::npos)
        throw EServerRefused(ClientText("QueryMaxSeq: the last " + serial + " is no number"));
    // A text column of size 4 starts at "0001". The padding matters because MAX compares text
    // character by character: "0010" sorts after "0009", while "10" would sort before "9".
    return NextNumber(last, column->Kind == ColumnKind::Text ? column->Size : 1);
}

// Makes the providers on first use and keeps them for later calls, but checks the session each
// time, so providers made earlier do not outlive the login. The name serves only the error text
// here.
IAppServer& ServerSession::Providers(const AnsiString& providerName)
{
    RequireConnected();
    if (!m_providers) {
        SessionProvidersFactory factory;
        {
            // The factory is copied under the lock and called after its release, so building
            // providers does not hold up other sessions, and a factory that calls
            // SetSessionProviders cannot deadlock.
            std::lock_guard guard(Layer().lock);
            factory = Layer().factory;
        }
        if (factory)
            m_providers = factory(*this);
    }
    if (!m_providers)
        throw EServerRefused("Provider \"" + providerName.str() + "\" not found");
    return *m_providers;
}

// ---------------------------------------------------------------------------
// TBrennixServer

TBrennixServer::TBrennixServer(std::shared_ptr<Storage> db) : m_db(std::move(db)), m_session(std::make_unique<ServerSession>(*m_db)) {}

// Builds two tables once: the plain declarations, and the wrapped copies that callers get. A new
// member has to be added to both lists, since one missing from the name list below is not copied
// into the table returned.
const TAutoMemberTable& TBrennixServer::ClassMembers()
{
    static const TAutoMemberTable declared = TAutoMembers<TBrennixServer>(TAutoObject::ClassMembers())
        .Method("Login", &TBrennixServer::Login)
        .Method("LoginToken", &TBrennixServer::LoginToken)
        .Method("Logout", &TBrennixServer::Logout)
        .Method("Connect", &TBrennixServer::Connect)
        .Method("SvrData", &TBrennixServer::SvrData)
        .Method("WhatIs", &TBrennixServer::WhatIs)
        .Method("GetRecCount", &TBrennixServer::GetRecCount)
        .Method("GetBaseLimitedRecs", &TBrennixServer::GetBaseLimitedRecs)
        .Method("GetFormat", &TBrennixServer::GetFormat)
        .Method("SetTopRow", &TBrennixServer::SetTopRow)
        .Method("LoadTable", &TBrennixServer::LoadTable)
        .Method("InsertConTable", &TBrennixServer::InsertConTable)
        .Method("DeleteConTable", &TBrennixServer::DeleteConTable)
        .Method("ChangeConName", &TBrennixServer::ChangeConName)
        .Method("SetIsSeq", &TBrennixServer::SetIsSeq)
        .Method("GETCOUNTER", &TBrennixServer::GETCOUNTER).Optional(1)
        .Method("GetSysInfo", &TBrennixServer::GetSysInfo)
        .Method("GetMessage", &TBrennixServer::GetMessage).Optional(1)
        .Method("WhoAmI", &TBrennixServer::WhoAmI)
        .Method("RunLookup", &TBrennixServer::RunLookup)
        .Method("QueryMaxSeq", &TBrennixServer::QueryMaxSeq)
        .Method("WorkCenterCall", &TBrennixServer::WorkCenterCall)
        .Method("ConfirmDocument", &TBrennixServer::ConfirmDocument)
        .Method("MeasuredRows", &TBrennixServer::MeasuredRows)
        .Method("WriteMeasured", &TBrennixServer::WriteMeasured)
        .Method("AS_ApplyUpdates", &TBrennixServer::AS_ApplyUpdates)
        .Method("AS_GetRecords", &TBrennixServer::AS_GetRecords)
        .Method("AS_DataRequest", &TBrennixServer::AS_DataRequest)
        .Method("AS_GetProviderNames", &TBrennixServer::AS_GetProviderNames)
        .Method("AS_GetParams", &TBrennixServer::AS_GetParams)
        .Method("AS_RowRequest", &TBrennixServer::AS_RowRequest)
        .Method("AS_Execute", &TBrennixServer::AS_Execute);
    // Each member above, as the caller reaches it: what the database engine
    // says when it fails (table, constraint and column names, values) stays
    // on the server, and the caller gets the server's own words.
    static const TAutoMemberTable table = [] {
        TAutoMemberTable t(&TAutoObject::ClassMembers());
        for (const char* name : {"Login", "LoginToken", "Logout", "Connect", "SvrData", "WhatIs", "GetRecCount", "GetBaseLimitedRecs",
                 "GetFormat", "SetTopRow", "LoadTable", "InsertConTable", "DeleteConTable", "ChangeConName", "SetIsSeq",
                 "GETCOUNTER", "GetSysInfo", "GetMessage", "WhoAmI", "RunLookup", "QueryMaxSeq", "WorkCenterCall",
                 "ConfirmDocument", "MeasuredRows", "WriteMeasured",
                 "AS_ApplyUpdates", "AS_GetRecords", "AS_DataRequest", "AS_GetProviderNames", "AS_GetParams",
                 "AS_RowRequest", "AS_Execute"}) {
            const TAutoMemberTable::Member* found = declared.Find(name);
            KW_ASSERT(found, "every member of the server is declared");
            TAutoMemberTable::Member m = *found;
            for (TAutoMemberTable::Invoker* call : {&m.Get, &m.Put}) {
                // A member may lack a getter or a setter invoker; wrapping an empty one would make
                // it look callable.
                if (!*call)
                    continue;
                *call = [inner = *call, member = std::string(name)](TAutoObject& self, std::span<Variant> args) {
                    // Opened before the member runs and closed after it, so all session checks
                    // within the call share one database read.
                    ServerSession::OneCall one(static_cast<TBrennixServer&>(self).Session());
                    try {
                        return inner(self, args);
                    } catch (const EStorageError& e) {
                        throw EServerRefused(DatabaseRefusal(member, e));
                    }
                };
            }
            t.Add(std::move(m));
        }
        AddDocumentFileMembers(t);
        return t;
    }();
    return table;
}

// The session works in UTF-8 while the client sends text in its own code page, so all three
// arguments are converted on the way in.
AnsiString TBrennixServer::Login(const AnsiString& userID, const AnsiString& password, const AnsiString& companyID)
{
    return AnsiString(m_session->Login(AnsiToUtf8(userID, detail::kClientCodePage),
        AnsiToUtf8(password, detail::kClientCodePage), AnsiToUtf8(companyID, detail::kClientCodePage)));
}

bool TBrennixServer::LoginToken(const AnsiString& token) { return m_session->LoginWithToken(token.str()); }
void TBrennixServer::Logout() { m_session->Logout(); }
int TBrennixServer::Connect(const Variant& items) { return m_session->Connect(items); }
AnsiString TBrennixServer::SvrData() { return m_session->SvrData(); }
Variant TBrennixServer::WhatIs(const AnsiString& name) { return m_session->WhatIs(name); }
int TBrennixServer::GetRecCount() { return static_cast<int>(m_session->GetRecCount()); }

Variant TBrennixServer::GetBaseLimitedRecs(const AnsiString& prefix, const AnsiString& condition, int recordCount)
{
    return m_session->GetBaseLimitedRecs(prefix, condition, recordCount);
}

WideString TBrennixServer::GetFormat(const Variant& companyID, const Variant& programID)
{
    return m_session->GetFormat(companyID, programID);
}

void TBrennixServer::SetTopRow(const Variant& rows)
{
    // Stands when the conversion below throws. A negative number does convert, and the session
    // then turns it into 0.
    int n = 500;
    try {
        n = rows.AsInteger();
    } catch (const Exception&) {
        // The query dialog sends 500 for a box that holds no number.
    }
    m_session->SetTopRow(n);
}

void TBrennixServer::LoadTable(const Variant& userAndProgram) { m_session->LoadTable(userAndProgram); }
AnsiString TBrennixServer::InsertConTable(const Variant& scheme) { return m_session->InsertConTable(scheme); }
AnsiString TBrennixServer::DeleteConTable(const Variant& scheme) { return m_session->DeleteConTable(scheme); }

AnsiString TBrennixServer::ChangeConName(const Variant& oldName, const Variant& newName)
{
    return m_session->ChangeConName(oldName, newName);
}

void TBrennixServer::SetIsSeq(bool autoNumber) { m_session->SetIsSeq(autoNumber); }

// The third argument is optional and arrives as varError when left out, which is read as an empty
// list. A blank company is accepted as not given.
Variant TBrennixServer::GETCOUNTER(Variant& name, Variant& params, const Variant& extra)
{
    // Asked here because CallFunction itself requires only a login.
    if (!m_session->Connected())
        throw EServerRefused(kNotConnected);
    // [CompanyID, Database]: the company, when given, must be the session's.
    std::vector<Variant> e = Elements(extra.VarType() == varError ? Variant() : extra);
    if (!e.empty() && !Trimmed(Utf8Of(e[0])).empty() && Trimmed(Utf8Of(e[0])) != m_session->Who().CompanyID)
        throw EServerRefused("The call names another company than the session's own");
    return m_session->CallFunction(VarToStr(name), params);
}

Variant TBrennixServer::GetSysInfo(const AnsiString& companyID)
{
    if (!m_session->Connected())
        throw EServerRefused(kNotConnected);
    return m_session->GetSysInfo(companyID);
}

AnsiString TBrennixServer::GetMessage(const AnsiString& kind, const AnsiString& code, const Variant& language)
{
    if (!m_session->Connected())
        throw EServerRefused(kNotConnected);
    // A left-out language is passed on as an empty string.
    return m_session->GetMessage(kind, code, language.VarType() == varError ? AnsiString() : VarToStr(language));
}

// Needs a login but no Connect, so a client can ask whose token it holds before choosing a
// program.
Variant TBrennixServer::WhoAmI()
{
    const Identity& who = m_session->Who();
    return VarArrayOf({ClientText(who.UserID), ClientText(who.CompanyID), ClientText(who.UserName)});
}

// Answers [caption, [column names], rows], where rows is an array with one array of values per
// record.
Variant TBrennixServer::RunLookup(const AnsiString& tableCode, const AnsiString& queryNo, const AnsiString& route,
    const Variant& keys)
{
    const std::string r = Upper(Trimmed(route.str()));
    if (r != "C" && r != "W")
        throw EServerRefused("RunLookup: the route is \"C\" (a check) or \"W\" (a window)");
    // The test above leaves only 'C' and 'W', the characters the enum is built on, so the cast
    // cannot produce an unknown route.
    LookupAnswer a = m_session->Lookup(Utf8Of(Variant(tableCode)), Utf8Of(Variant(queryNo)),
        static_cast<LookupRoute>(r[0]), Utf8Elements(keys));
    std::vector<Variant> columns;
    for (const SqlColumn& c : a.Result.Columns)
        columns.push_back(Variant(ClientText(c.Name)));
    // Stays an empty variant when nothing was found; the column names are sent all the same.
    Variant rows;
    if (!a.Result.Empty()) {
        std::vector<Variant> out;
        out.reserve(a.Result.Rows.size());
        for (const SqlRow& row : a.Result.Rows) {
            std::vector<Variant> values;
            values.reserve(row.size());
            for (const SqlValue& v : row)
                values.push_back(ClientValue(v));
            out.push_back(ArrayOf(values));
        }
        rows = ArrayOf(out);
    }
    return VarArrayOf({ClientText(a.Caption), ArrayOf(columns), rows});
}

AnsiString TBrennixServer::QueryMaxSeq(const Variant& table, const Variant& fieldList, const Variant& keys)
{
    return ClientText(m_session->QueryMaxSeq(Utf8Of(table), Utf8Of(fieldList), Utf8Elements(keys)));
}

Variant TBrennixServer::WorkCenterCall(const AnsiString& name, const Variant& params)
{
    return m_session->CallFunction(name, params);
}

Variant TBrennixServer::AS_ApplyUpdates(const AnsiString& providerName, const Variant& delta, int maxErrors,
                                        int& errorCount, Variant& ownerData)
{
    // The providers are fetched inside the lambda, so a database failure during the session check
    // is reworded as well as one during the update itself.
    return InOwnWords("AS_ApplyUpdates",
        [&] { return m_session->Providers(providerName).AS_ApplyUpdates(providerName, delta, maxErrors, errorCount, ownerData); });
}

Variant TBrennixServer::AS_GetRecords(const AnsiString& providerName, int count, int& recsOut, int options,
                                      const WideString& commandText, Variant& params, Variant& ownerData)
{
    return InOwnWords("AS_GetRecords", [&] {
        return m_session->Providers(providerName).AS_GetRecords(providerName, count, recsOut, options, commandText, params, ownerData);
    });
}

Variant TBrennixServer::AS_DataRequest(const AnsiString& providerName, const Variant& data)
{
    return InOwnWords("AS_DataRequest", [&] { return m_session->Providers(providerName).AS_DataRequest(providerName, data); });
}

// The question concerns no single provider, so the name is left blank; it would appear only in the
// text of a refusal.
Variant TBrennixServer::AS_GetProviderNames() { return m_session->Providers("").AS_GetProviderNames(); }

Variant TBrennixServer::AS_GetParams(const AnsiString& providerName, Variant& ownerData)
{
    return m_session->Providers(providerName).AS_GetParams(providerName, ownerData);
}

Variant TBrennixServer::AS_RowRequest(const AnsiString& providerName, const Variant& row, int requestType,
                                      Variant& ownerData)
{
    return m_session->Providers(providerName).AS_RowRequest(providerName, row, requestType, ownerData);
}

void TBrennixServer::AS_Execute(const AnsiString& providerName, const WideString& commandText, Variant& params,
                                Variant& ownerData)
{
    m_session->Providers(providerName).AS_Execute(providerName, commandText, params, ownerData);
}

// Adds no members of its own to those of TAutoObject: the class can be created by name, but offers
// nothing further.
const TAutoMemberTable& TLookupServerStub::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TLookupServerStub>(TAutoObject::ClassMembers());
    return table;
}

// ---------------------------------------------------------------------------
// The local server

namespace {

// Holds the opener for the in-process server; the lock is needed because objects may be created on
// one thread while another sets the opener.
struct LocalServer {
    std::mutex lock;
    std::function<std::shared_ptr<Storage>()> open;
};

LocalServer& Local()
{
    static LocalServer local;
    return local;
}

} // namespace

// Objects created earlier keep the database they were opened with; only later ones use the new
// opener.
void SetLocalServerDatabase(std::function<std::shared_ptr<Storage>()> open)
{
    std::lock_guard guard(Local().lock);
    Local().open = std::move(open);
}

// The token is kept by TSocketConnection, so the in-process server and socket connections share
// one default.
void SetLocalSessionToken(const std::string& token) { TSocketConnection::SetDefaultSessionToken(token); }
std::string LocalSessionToken() { return TSocketConnection::DefaultSessionToken(); }

// Makes the server classes creatable by name within the process. Each BRENNIX.Class1 object calls
// the opener for itself and gets its own session, so logins are not shared between objects.
void RegisterLocalServerClasses()
{
    RegisterOleClass("BRENNIX.Class1", []() -> std::shared_ptr<IDispatch> {
        std::function<std::shared_ptr<Storage>()> open;
        {
            std::lock_guard guard(Local().lock);
            open = Local().open;
        }
        // A missing opener and an opener that returns null end in the same error.
        std::shared_ptr<Storage> db = open ? open() : nullptr;
        if (!db)
            throw EOleException("BRENNIX.Class1: no database is configured for the local application server",
                E_UNEXPECTED, "BRENNIX.Class1");
        // Has to precede the token login below, which looks the token up in the database.
        EnsureSessionTable(*db);
        auto server = CreateAutoObject<TBrennixServer>(std::move(db));
        server->SetProgID("BRENNIX.Class1");
        // The result is not tested: with an expired token the object is still created, only
        // without a login, and its Connect answers crNotLoggedIn.
        if (std::string token = LocalSessionToken(); !token.empty())
            server->Session().LoginWithToken(token);
        return server;
    });
    RegisterOleClass<TLookupServerStub>("VovodiS.Class1");
}

} // namespace appserver
