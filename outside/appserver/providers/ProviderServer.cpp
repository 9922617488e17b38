#include "outside/appserver/providers/ProviderServer.h"

#include "outside/appserver/providers/Resolver.h"

#include <pugixml.hpp>

#include <algorithm>

namespace appserver {

namespace {

enum class Kind { Main, Color, Schemes };

[[noreturn]] void Refuse(const std::string& message) { throw EDatabaseError(AnsiString(message)); }

// A rule value of "'" stands for an empty one.
std::string ColorItem(const char* name, const char* value)
{
    return std::string(name) + "=" + (*value ? value : "'") + ";";
}

// One column per enabled component of a part of the rules: CASE over its
// conditions in order, each giving the number of its colour string.
void AddColorColumns(ProviderLevel& level, const pugi::xml_node& part, const ConditionScope& scope, SqlDialect dialect)
{
    for (pugi::xml_node component : part.children("component")) {
        if (std::string_view(component.attribute("enable").as_string()) != "Y")
            continue;
        ProviderColumn c;
        c.Name = component.attribute("name").as_string();
        c.Type = ftString;
        c.Size = 255;
        std::string cases;
        for (pugi::xml_node condition : component.children("condition")) {
            // Colour scopes allow no sub-query tables.
            CompiledSql test = CompileWhere(condition.attribute("value").as_string(), scope, dialect, {});
            if (test.Sql.empty())
                continue;
            std::string colour = ColorItem("bkcolor", condition.attribute("bkcolor").as_string()) +
                ColorItem("colorx", condition.attribute("colorx").as_string());
            if (*condition.attribute("msg").as_string())
                colour += std::string("msg=") + condition.attribute("msg").as_string() + ";";
            c.Choices.push_back(colour);
            cases += " WHEN (" + test.Sql + ") THEN " + std::to_string(c.Choices.size());
            c.Params.insert(c.Params.end(), test.Params.begin(), test.Params.end());
        }
        c.Expr = cases.empty() ? "''" : "CASE" + cases + " ELSE 0 END";
        if (c.Name.empty() || level.ColumnIndex(c.Name) >= 0)
            Refuse("Colour rule component '" + c.Name + "' is unnamed or named twice");
        level.Columns.push_back(std::move(c));
    }
}

std::unique_ptr<ProviderLevel> KeyLevel(const ProviderLevel& from)
{
    auto level = std::make_unique<ProviderLevel>();
    level->Table = from.Table;
    level->Alias = from.Alias;
    // The key and the colour rules read no group figures.
    level->Joins = from.TextJoins.empty() ? from.Joins : from.TextJoins;
    level->ParentLink = from.ParentLink;
    level->ParentKey = from.ParentKey;
    for (const ProviderColumn& c : from.Columns)
        if (c.Key)
            level->Columns.push_back(c);
    return level;
}

const ConditionScope& BodyColorScope()
{
    static const ConditionScope scope = [] {
        ConditionScope s;
        s.AddTable(*FindTable("QMSTB"), "QMSTB");
        s.AddTable(*FindTable("QMSME"), "QMSME");
        return s;
    }();
    return scope;
}

const ConditionScope& SchemeScope()
{
    static const ConditionScope scope = [] {
        ConditionScope s;
        s.AddTable(*FindTable("DOCUS"), "DOCUS");
        return s;
    }();
    return scope;
}

const ProviderLevel& SchemeLevel()
{
    static const std::unique_ptr<ProviderLevel> level = PlainLevel(*FindTable("DOCUS"));
    return *level;
}

std::string WideArg(const Variant& v) { return VarToWideStr(v).ToUtf8(); }

} // namespace

std::unique_ptr<ProviderLevel> ColorLevels(Storage& db, const std::string& programID)
{
    const ProviderLevel& main = InspectionLevels();
    auto head = KeyLevel(main);
    auto body = KeyLevel(*main.Child);
    SqlResult rules = db.Query("SELECT NH003 FROM ADMNH WHERE NH001 = ?", {Upper(programID)});
    if (!rules.Empty() && !rules.Rows[0][0].IsNull()) {
        std::string xml = rules.Rows[0][0].AsText();
        pugi::xml_document doc;
        if (!doc.load_buffer(xml.data(), xml.size()))
            Refuse("The colour rules of " + programID + " are not readable XML");
        pugi::xml_node root = doc.child("colormanager");
        AddColorColumns(*head, root.child("head"), InspectionScope(), db.Dialect());
        AddColorColumns(*body, root.child("body"), BodyColorScope(), db.Dialect());
    }
    head->NestedName = "qryBodyColor";
    head->Child = std::move(body);
    return head;
}

struct TProviderServer::Provider {
    std::string Name;
    Kind What = Kind::Main;
    const ConditionScope* Scope = nullptr;
    const ProviderLevel* Levels = nullptr;
    std::unique_ptr<ProviderLevel> OwnLevels; // the colour levels, built at each reset
    CompiledSql ClientWhere;
    CompiledSql ClientOrder;
    bool Open = false;
    int Offset = 0;
    // The rows the condition matches (within the top-row limit it was read
    // under), once a read of them reached their end; -1 before. A new
    // condition, a reset or an apply forgets it.
    int KnownCount = -1;
    int KnownCountTopRow = 0;
    // What the last apply worked out of its delta's columns.
    std::shared_ptr<const ApplyColumns> AppliedColumns;
};

TProviderServer::TProviderServer(std::shared_ptr<ProviderSession> session) : m_session(std::move(session))
{
    auto add = [&](const char* name, Kind kind, const ConditionScope& scope, const ProviderLevel* levels) {
        auto p = std::make_unique<Provider>();
        p->Name = name;
        p->What = kind;
        p->Scope = &scope;
        p->Levels = levels;
        m_providers.push_back(std::move(p));
    };
    add("pvdMain", Kind::Main, InspectionScope(), &InspectionLevels());
    add("pvdColor", Kind::Color, InspectionScope(), nullptr);
    add("pvdConSave", Kind::Schemes, SchemeScope(), &SchemeLevel());
}

TProviderServer::~TProviderServer() = default;

TProviderServer::Provider& TProviderServer::Find(const AnsiString& name)
{
    for (auto& p : m_providers)
        if (SameText(p->Name, name.view()))
            return *p;
    Refuse("Provider not found: " + name.str());
}

void TProviderServer::Reset(Provider& p)
{
    if (p.What == Kind::Color) {
        p.OwnLevels = ColorLevels(*m_session->Db, m_session->ProgramID);
        p.Levels = p.OwnLevels.get();
        p.AppliedColumns.reset();
    }
    p.Open = true;
    p.Offset = 0;
    p.KnownCount = -1;
}

CompiledSql TProviderServer::Where(const Provider& p) const
{
    CompiledSql out = SessionWhere(p);
    if (!p.ClientWhere.Sql.empty()) {
        out.Sql = out.Sql.empty() ? p.ClientWhere.Sql : "(" + out.Sql + ") AND (" + p.ClientWhere.Sql + ")";
        out.Params.insert(out.Params.end(), p.ClientWhere.Params.begin(), p.ClientWhere.Params.end());
    }
    return out;
}

CompiledSql TProviderServer::SessionWhere(const Provider& p) const
{
    CompiledSql out;
    if (p.What != Kind::Schemes) {
        // A session sees the documents of its own company only, whatever
        // condition its client sends.
        out.Sql = "QMSTA.COMPANY = ?";
        out.Params = {m_session->CompanyID};
    } else {
        // Only the session's own user: a user id the client names is not
        // taken on trust.
        const std::string& program = m_session->SchemeProgram.empty() ? m_session->ProgramID : m_session->SchemeProgram;
        out.Sql = "DOCUS.CREATOR = ? AND DOCUS.PROGRAMME = ?";
        out.Params = {m_session->UserID, program};
    }
    return out;
}

Variant TProviderServer::AS_GetRecords(const AnsiString& providerName, int count, int& recsOut, int options,
    const WideString& commandText, Variant&, Variant& ownerData)
{
    Provider& p = Find(providerName);
    if (!commandText.IsEmpty())
        Refuse("The provider " + p.Name + " does not run command texts");
    RequireQueryRight(p);
    if ((options & grReset) || !p.Open)
        Reset(p);
    Storage& db = *m_session->Db;
    int n = count;
    if (m_session->TopRow > 0 && p.What != Kind::Schemes) {
        int left = std::max(0, m_session->TopRow - p.Offset);
        n = count < 0 ? left : std::min(count, left);
    }
    Variant encoded;
    std::size_t rows = 0;
    SqlResult r;
    const int asked = n;
    bool cut = false; // a packet holding fewer heads than asked, more to follow
    // A client paging through the documents a packet of heads at a time
    // is shown one document at a time: their items and defects come when
    // it asks for a document's (AS_RowRequest), not all of them with the
    // heads. A read of all rows at once carries them.
    const TDetails details = count >= 0 && p.What != Kind::Schemes ? TDetails::OnDemand : TDetails::Included;
    if (n != 0) {
        CompiledSql where = Where(p);
        for (;;) {
            const CompiledSql read = ReadStatement(*p.Levels, where, p.ClientOrder, db.Dialect(), n, p.Offset);
            r = db.Query(read.Sql, read.Params);
            rows = r.Rows.size();
            encoded = BuildPacket(db, *p.Levels, r, m_session->CodePage, details);
            // A packet of a counted number of heads that does not fit one
            // frame holds fewer whole documents instead, at least one; the
            // client is told more follow and asks again from the next one.
            // Every saved document fits a packet of its own.
            const std::size_t size = encoded.Bytes().size();
            if (count < 0 || rows <= 1 || size <= m_session->MaxPacketBytes)
                break;
            const auto fit = static_cast<int>(static_cast<double>(rows) * static_cast<double>(m_session->MaxPacketBytes) / static_cast<double>(size));
            n = std::clamp(fit, 1, static_cast<int>(rows) - 1);
            ownerData = true;
            cut = true;
        }
    } else {
        TDataPacket packet;
        packet.Columns = p.Levels->PacketColumns();
        encoded = EncodePacket(packet);
    }
    const std::size_t size = encoded.Bytes().size();
    if (size > m_session->MaxPacketBytes)
        Refuse("The " + std::to_string(rows) + " rows asked for take " + std::to_string(size >> 20) +
            " MB, more than one packet carries; ask for fewer rows at a time");
    if (p.What == Kind::Main && details == TDetails::Included)
        RememberSizes(*p.Levels, r, size);
    p.Offset += static_cast<int>(rows);
    // All rows asked for, fewer delivered than asked for, or the top-row
    // limit met: the read reached the end of what the condition matches.
    const bool ended = !cut && (asked < 0 || (asked > 0 && rows < static_cast<std::size_t>(asked)) ||
                                   (m_session->TopRow > 0 && p.What != Kind::Schemes && p.Offset >= m_session->TopRow));
    if (ended) {
        p.KnownCount = p.Offset;
        p.KnownCountTopRow = m_session->TopRow;
    }
    recsOut = static_cast<int>(rows);
    return encoded;
}

// Each document of the packet is no larger than the packet.
void TProviderServer::RememberSizes(const ProviderLevel& level, const SqlResult& heads, std::size_t bytes) const
{
    const TableDef& table = *level.Table;
    const int flag = level.ColumnIndex("FLAG");
    std::vector<int> key;
    for (const std::string& k : table.PrimaryKey)
        key.push_back(level.ColumnIndex(k));
    if (flag < 0 || std::find(key.begin(), key.end(), -1) != key.end())
        return;
    for (const SqlRow& row : heads.Rows) {
        const std::optional<std::int64_t> f = FlagNumber(row[static_cast<std::size_t>(flag)]);
        if (!f)
            continue;
        SqlParams values;
        for (int k : key)
            values.push_back(row[static_cast<std::size_t>(k)]);
        m_session->RememberSize(KnownSizeKey(table.Name, values), *f, bytes);
    }
}

Variant TProviderServer::AS_DataRequest(const AnsiString& providerName, const Variant& data)
{
    Provider& p = Find(providerName);
    std::string where, order;
    if (VarIsArray(data)) {
        int low = VarArrayLowBound(data, 1), high = VarArrayHighBound(data, 1);
        if (high - low > 1)
            Refuse("A data request holds a condition and an order, nothing else");
        if (high >= low)
            where = WideArg(data[low]);
        if (high > low)
            order = WideArg(data[low + 1]);
    } else if (!VarIsClear(data) && !VarIsNull(data)) {
        where = WideArg(data);
    }
    // Both are checked before either replaces the current ones.
    CompiledSql compiledWhere = CompileWhere(where, *p.Scope, m_session->Db->Dialect(), m_session->CompanyID);
    CompiledSql compiledOrder = CompileOrder(order, *p.Scope, m_session->Db->Dialect());
    p.ClientWhere = std::move(compiledWhere);
    p.ClientOrder = std::move(compiledOrder);
    p.Open = false;
    p.KnownCount = -1;
    return Unassigned();
}

// Reads follow the rights as saves do: the documents, and the colours
// that carry their keys, only for a user with the query right in the
// program. A user's own query schemes are the user's whatever the rights.
void TProviderServer::RequireQueryRight(const Provider& p) const
{
    if (p.What != Kind::Schemes && !HasRight(m_session->Rights, rightQuery))
        Refuse("The user's rights in the program do not allow reading its documents");
}

int TProviderServer::RecordCount(const AnsiString& providerName)
{
    Provider& p = Find(providerName);
    if (p.What != Kind::Schemes && !HasRight(m_session->Rights, rightQuery))
        return 0;
    if (p.KnownCount >= 0 && p.KnownCountTopRow == m_session->TopRow && p.What != Kind::Schemes)
        return p.KnownCount;
    const ProviderLevel& level = p.Levels ? *p.Levels : InspectionLevels();
    CompiledSql where = Where(p);
    // The joins the texts leave out (the totals) match at most one row
    // each: the count needs none of them.
    std::string sql = "SELECT COUNT(*) FROM " + level.TextFromClause() + (where.Sql.empty() ? "" : " WHERE " + where.Sql);
    std::int64_t n = m_session->Db->Query(sql, where.Params).Rows.at(0).at(0).AsInt();
    if (m_session->TopRow > 0 && p.What != Kind::Schemes)
        n = std::min<std::int64_t>(n, m_session->TopRow);
    return static_cast<int>(n);
}

Variant TProviderServer::AS_ApplyUpdates(const AnsiString& providerName, const Variant& delta, int maxErrors,
    int& errorCount, Variant&)
{
    Provider& p = Find(providerName);
    if (p.What != Kind::Main)
        Refuse("The provider " + p.Name + " does not accept updates");
    // Documents added or deleted change what the conditions match.
    for (auto& each : m_providers)
        each->KnownCount = -1;
    return ApplyDelta(*m_session, *p.Levels, delta, maxErrors, errorCount, &p.AppliedColumns);
}

Variant TProviderServer::AS_GetProviderNames()
{
    std::vector<Variant> names;
    for (const auto& p : m_providers)
        names.emplace_back(p->Name);
    return VarArrayOf(std::span<const Variant>(names));
}

Variant TProviderServer::AS_GetParams(const AnsiString& providerName, Variant&)
{
    Find(providerName);
    return Unassigned();
}

// The items and defects of one document (or the colours of its items) the
// packet of heads left out. The row names the document by its key; the
// session's company and rights hold as for the heads.
Variant TProviderServer::AS_RowRequest(const AnsiString& providerName, const Variant& row, int requestType, Variant&)
{
    Provider& p = Find(providerName);
    if (!(requestType & foDetails) || p.What == Kind::Schemes)
        Refuse("The provider " + p.Name + " answers row requests for a document's details only");
    RequireQueryRight(p);
    if (!p.Levels)
        Refuse("The provider " + p.Name + " has not been opened");
    const ProviderLevel& level = *p.Levels;
    TDataPacket asked = DecodePacket(row);
    if (asked.Rows.size() != 1)
        Refuse("A row request names one row");
    TPacketRow& one = asked.Rows[0];
    const std::vector<Variant>& values = one.Values.empty() ? one.OldValues : one.Values;
    CompiledSql where = SessionWhere(p);
    for (const std::string& k : level.Table->PrimaryKey) {
        auto c = std::find_if(asked.Columns.begin(), asked.Columns.end(),
            [&](const TPacketColumn& pc) { return SameText(pc.Name, k); });
        const auto at = static_cast<std::size_t>(c - asked.Columns.begin());
        if (c == asked.Columns.end() || at >= values.size() || values[at].IsNull() || values[at].IsEmpty())
            Refuse("A row request names its row by every column of its key; " + k + " is missing");
        where.Sql += " AND " + level.Alias + "." + k + " = ?";
        where.Params.push_back(FromPacketValue(values[at], level.Table->FindColumn(k)->Kind, m_session->CodePage));
    }
    Storage& db = *m_session->Db;
    const CompiledSql read = ReadStatement(level, where, {}, db.Dialect());
    const SqlResult r = db.Query(read.Sql, read.Params);
    Variant encoded;
    if (r.Rows.empty()) {
        // Gone since its head was read: nothing lies below it any more.
        one.DetailsLeftOut = false;
        one.Nested.assign(one.Nested.size(), {});
        encoded = EncodePacket(asked);
    } else {
        encoded = BuildPacket(db, level, r, m_session->CodePage);
    }
    const std::size_t size = encoded.Bytes().size();
    if (size > m_session->MaxPacketBytes)
        Refuse("The document takes " + std::to_string(size >> 20) + " MB, more than one packet carries");
    if (p.What == Kind::Main)
        RememberSizes(level, r, size);
    return encoded;
}

void TProviderServer::AS_Execute(const AnsiString& providerName, const WideString&, Variant&, Variant&)
{
    Refuse("The provider " + Find(providerName).Name + " does not run command texts");
}

} // namespace appserver
