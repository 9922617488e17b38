#include "outside/appserver/providers/Resolver.h"

#include "platform/db/DocumentState.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>

namespace appserver {

namespace {

std::string Trimmed(const std::string& s)
{
    const std::size_t from = s.find_first_not_of(' ');
    return from == std::string::npos ? std::string() : s.substr(from, s.find_last_not_of(' ') - from + 1);
}

// A key part that is not read from the delta: the session's company.
constexpr int kSessionCompany = -2;

// Audit fields and who fills them.
enum class Audit { None, OnInsert, OnUpdate, Flag };

Audit AuditKind(std::string_view name)
{
    for (const char* n : {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE"})
        if (SameText(name, n))
            return Audit::OnInsert;
    for (const char* n : {"MODIFIER", "MODI_DATE"})
        if (SameText(name, n))
            return Audit::OnUpdate;
    return SameText(name, "FLAG") ? Audit::Flag : Audit::None;
}

// How the client's delta columns of one level meet the level's table.
struct LevelMap {
    const ProviderLevel* Level = nullptr;
    const std::vector<TPacketColumn>* Columns = nullptr;
    // Per delta column: the stored column it writes, or nullptr (computed,
    // unknown or nested columns are never written).
    std::vector<const ColumnDef*> Stored;
    // The server's stamp of each delta column (None where nothing is
    // stored) and of each column of the table, worked out once per apply.
    std::vector<Audit> StoredAudit;
    std::vector<Audit> TableAudit;
    // How many of the table's columns an insert stamps.
    std::size_t InsertStamps = 0;
    // The delta columns, in their order, that store the client's values,
    // and those of them with a text size to keep to.
    std::vector<std::size_t> Written;
    std::vector<std::size_t> Sized;
    // Per delta column: whether it is the stored confirm code (a new row
    // stores it unconfirmed).
    std::vector<char> Confirm;
    // Delta index of each primary-key column, and of each column holding
    // the parent's key; kSessionCompany for COMPANY.
    std::vector<int> Key;
    std::vector<int> Link;
    bool HasFlag = false;
    int Flag = -1;
    // How deep the level lies (the head's is 0), and per column of the
    // table how many of the level's packet columns are its stored text as
    // it is (what a packet's bound counts of a row the apply wrote).
    std::size_t Depth = 0;
    std::vector<int> WrittenTexts;
    int NestedList = 0; // which of a row's nested lists holds Child's rows
    std::unique_ptr<LevelMap> Child;
};

// Whether a packet's bound counts a column's bytes (numbers and dates take
// fixed slots).
bool BoundCountsBytes(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: case ftBoolean:
    case ftFloat: case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime:
        return false;
    default:
        return true;
    }
}

// Whether a packet column of level is a stored text as it is, which the
// database gives back with the bytes that were written. Blobs are not:
// PostgreSQL measures them in their text form. (A value written otherwise
// than as a text is not counted as one: WrittenBytes.)
bool WrittenText(const ProviderLevel& level, const ProviderColumn& c)
{
    const std::string& e = c.Expr;
    const std::string& a = level.Alias;
    return c.Stored && c.Type != ftBlob && BoundCountsBytes(c.Type) && e.size() == a.size() + 1 + c.Name.size() &&
        e.compare(0, a.size(), a) == 0 && e[a.size()] == '.' && e.compare(a.size() + 1, std::string::npos, c.Name) == 0;
}

// Indexes by name without regard to case, the first of a name as a walk
// through names would find it.
template <class T, class Name>
std::unordered_map<std::string, std::size_t> IndexByName(const std::vector<T>& items, Name name)
{
    std::unordered_map<std::string, std::size_t> at;
    at.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        at.emplace(Upper(name(items[i])), i);
    return at;
}

std::unique_ptr<LevelMap> MapLevel(const ProviderLevel& level, const std::vector<TPacketColumn>& columns, std::size_t depth = 0)
{
    auto m = std::make_unique<LevelMap>();
    m->Level = &level;
    m->Columns = &columns;
    m->Depth = depth;
    const auto tableAt = IndexByName(level.Table->Columns, [](const ColumnDef& c) -> std::string_view { return c.Name; });
    const auto levelAt = IndexByName(level.Columns, [](const ProviderColumn& c) -> std::string_view { return c.Name; });
    auto tableColumn = [&](std::string_view name) -> const ColumnDef* {
        const auto it = tableAt.find(Upper(name));
        return it == tableAt.end() ? nullptr : &level.Table->Columns[it->second];
    };
    m->WrittenTexts.assign(level.Table->Columns.size(), 0);
    for (const ProviderColumn& c : level.Columns)
        if (const ColumnDef* def = WrittenText(level, c) ? tableColumn(c.Name) : nullptr)
            ++m->WrittenTexts[static_cast<std::size_t>(def - level.Table->Columns.data())];
    auto find = [&](std::string_view name) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].DataType != ftDataSet && SameText(columns[i].Name.view(), name))
                return static_cast<int>(i);
        return -1;
    };
    for (const TPacketColumn& c : columns) {
        const ColumnDef* def = nullptr;
        const auto at = c.DataType == ftDataSet ? levelAt.end() : levelAt.find(Upper(c.Name.view()));
        if (at != levelAt.end() && level.Columns[at->second].Stored)
            def = tableColumn(c.Name.view());
        m->Stored.push_back(def);
        m->StoredAudit.push_back(def ? AuditKind(def->Name) : Audit::None);
        m->Confirm.push_back(def && SameText(def->Name, level.ConfirmColumn));
        if (def && m->StoredAudit.back() == Audit::None)
            m->Written.push_back(m->Stored.size() - 1);
        if (def && (def->Kind == ColumnKind::Text || def->Kind == ColumnKind::Date) && def->Size > 0)
            m->Sized.push_back(m->Stored.size() - 1);
    }
    for (const ColumnDef& c : level.Table->Columns) {
        m->TableAudit.push_back(AuditKind(c.Name));
        m->InsertStamps += m->TableAudit.back() != Audit::None;
    }
    for (const std::string& k : level.Table->PrimaryKey) {
        // The company of a row is the session's, whatever the delta says.
        if (SameText(k, "COMPANY")) {
            m->Key.push_back(kSessionCompany);
            continue;
        }
        int i = find(k);
        if (i < 0)
            throw EDatabaseError(AnsiString("The delta of " + level.Table->Name + " lacks its key column " + k));
        m->Key.push_back(i);
    }
    for (const std::string& k : level.ParentLink)
        m->Link.push_back(SameText(k, "COMPANY") ? kSessionCompany : find(k));
    m->HasFlag = level.Table->FindColumn("FLAG") != nullptr;
    m->Flag = m->HasFlag ? find("FLAG") : -1;
    // Without the FLAG the client read, a row saved by another meanwhile
    // could not be told from the one the client changed.
    if (m->HasFlag && m->Flag < 0)
        throw EDatabaseError(AnsiString("The delta of " + level.Table->Name + " lacks its column FLAG"));
    int lists = 0;
    for (const TPacketColumn& c : columns) {
        if (c.DataType != ftDataSet)
            continue;
        if (level.Child && SameText(c.Name.view(), level.NestedName)) {
            m->NestedList = lists;
            m->Child = MapLevel(*level.Child, c.Children, depth + 1);
        }
        ++lists;
    }
    return m;
}

int CountRows(const std::vector<TPacketRow>& rows)
{
    int n = 0;
    for (const TPacketRow& r : rows) {
        ++n;
        for (const auto& nested : r.Nested)
            n += CountRows(nested);
    }
    return n;
}

// Whether a column kept its value (a null only equals a null).
bool Same(const Variant& a, const Variant& b)
{
    bool an = a.IsNull() || a.IsEmpty(), bn = b.IsNull() || b.IsEmpty();
    if (an || bn)
        return an == bn;
    return a.VarType() == b.VarType() && a == b;
}

const std::vector<Variant>& NewValues(const TPacketRow& row) { return row.Values.empty() ? row.OldValues : row.Values; }

// "K1 = ? AND K2 = ? ..." over the table's primary key, each column after
// prefix (the level's alias and a dot, or nothing).
std::string KeyCondition(const TableDef& table, const std::string& prefix)
{
    std::string where;
    for (std::size_t k = 0; k < table.PrimaryKey.size(); ++k)
        where += (k ? " AND " : "") + prefix + table.PrimaryKey[k] + " = ?";
    return where;
}

// Whether rows, or any rows nested in them, change anything.
bool HasChanges(const std::vector<TPacketRow>& rows)
{
    for (const TPacketRow& r : rows) {
        if (r.Status != usUnmodified)
            return true;
        for (const auto& nested : r.Nested)
            if (HasChanges(nested))
                return true;
    }
    return false;
}

// The delta's texts that are not plain ASCII, each as the database takes it
// (UTF-8), by the value that holds it: the check that every text reads in
// its code page converts them anyway, and an apply then takes each once.
using TConvertedTexts = std::unordered_map<const Variant*, std::string>;

// Whether every text of the rows reads in the code page; the texts that
// needed converting are left in converted.
bool ValidTexts(const std::vector<TPacketRow>& rows, int codePage, TConvertedTexts& converted)
{
    for (const TPacketRow& r : rows) {
        for (const auto* values : {&r.Values, &r.OldValues})
            for (const Variant& v : *values) {
                if (v.VarType() != varString)
                    continue;
                const AnsiString text = v.AsString();
                // Plain ASCII reads the same in every code page.
                if (IsAscii(text.view()))
                    continue;
                try {
                    converted.insert_or_assign(&v, FromPacketText(text, codePage));
                } catch (const EConvertError&) {
                    return false;
                }
            }
        for (const auto& nested : r.Nested)
            if (!ValidTexts(nested, codePage, converted))
                return false;
    }
    return true;
}

// Whether two values read as the same text.
bool SameAsText(const SqlValue& a, const SqlValue& b)
{
    const std::string *x = a.TextIf(), *y = b.TextIf();
    return x && y ? *x == *y : a.AsText() == b.AsText();
}

// The characters of a UTF-8 text.
std::size_t Utf8Length(const std::string& s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}


// What the client learns when the database refuses a row: the server's own
// words, never the engine's text (which names tables, constraints and values);
// work cancelled by the server itself says why.
std::string StorageRefusal(const EStorageError& e)
{
    switch (e.Kind()) {
    case SqlErrorKind::Constraint: return "此记录与已存的记录重复，或缺少必要的资料";
    case SqlErrorKind::Busy: return "数据库忙碌中，请稍后再保存";
    case SqlErrorKind::Cancelled: return e.Utf8Message();
    default: return "数据库无法保存此记录";
    }
}

// A row that could not be applied; Db tells whether the database refused
// it (and the savepoint must be rolled back).
struct Refusal {
    std::string Message;
    int Code = 0;
    bool Db = false;
};

class Resolver {
public:
    Resolver(const ProviderSession& session, int maxErrors, TConvertedTexts* converted = nullptr)
        : m_s(session), m_db(*session.Db), m_maxErrors(maxErrors), m_today(ServerToday()),
          m_savepoints(m_db.Dialect() == SqlDialect::PostgreSQL && maxErrors != 0), m_converted(converted)
    {
    }

    std::uint64_t StoredBound(const ProviderLevel& top, const SqlParams& key) const
    {
        return PacketBound(top, KeyCondition(*top.Table, top.Alias + "."), key).value();
    }

    TApplyResult Run(const LevelMap& map, TDataPacket& delta)
    {
        TransactionGuard tx(m_db);
        if (m_s.AutoNumber)
            Number(map, delta.Rows);
        Rows(map, delta.Rows, nullptr);
        Flush();
        if (!m_stop)
            CheckSizes(map);
        m_result.Committed = !m_stop;
        if (!m_stop) {
            tx.Commit();
            m_s.SeqNo = m_number;
            for (auto& [key, flag, bytes] : m_sizes)
                m_s.RememberSize(std::move(key), flag, bytes);
        }
        return std::move(m_result);
    }

private:
    // Numbering: every new head gets the next number of its last key among
    // the company's documents that share its other keys (inside this
    // transaction, so the number is the one stored), and its new rows
    // below take it wherever they carried the number the client gave.
    void Number(const LevelMap& m, std::vector<TPacketRow>& rows)
    {
        const TableDef& t = *m.Level->Table;
        if (m.Key.empty() || m.Key.back() < 0)
            return;
        const std::size_t at = static_cast<std::size_t>(m.Key.back());
        const std::string& column = t.PrimaryKey.back();
        const ColumnDef* def = t.FindColumn(column);
        if (!def || def->Kind != ColumnKind::Text || def->Size <= 0)
            return;
        LockNumbering(m, rows, at);
        std::map<std::string, long long> given; // the highest number given per key prefix in this delta
        for (TPacketRow& row : rows) {
            if (row.Status != usInserted || row.Values.size() <= at)
                continue;
            const SqlParams key = KeyOf(m, row.Values);
            std::string where, prefix;
            SqlParams params;
            for (std::size_t k = 0; k + 1 < key.size(); ++k) {
                where += (k ? " AND " : "") + t.PrimaryKey[k] + " = ?";
                params.push_back(key[k]);
                prefix += key[k].AsText() + '\x1f';
            }
            long long high = given[prefix];
            for (const SqlRow& r : m_db.Query("SELECT " + column + " FROM " + t.Name + (where.empty() ? "" : " WHERE " + where), params).Rows) {
                const std::string text = r[0].IsNull() ? std::string() : Trimmed(r[0].AsText());
                if (!text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos)
                    high = std::max(high, std::stoll(text));
            }
            given[prefix] = ++high;
            std::string number = std::to_string(high);
            if (number.size() < static_cast<std::size_t>(def->Size))
                number.insert(0, static_cast<std::size_t>(def->Size) - number.size(), '0');
            const std::string old = Value(m, row.Values, static_cast<int>(at)).AsText();
            Replace(row.Values[at], number);
            m_number = number;
            if (m.Child && static_cast<std::size_t>(m.NestedList) < row.Nested.size())
                Renumber(*m.Child, row.Nested[static_cast<std::size_t>(m.NestedList)], column, old, number);
        }
    }

    // The next number is read from the stored rows, so two saves that read
    // it side by side would both take it and the second would be refused as
    // a duplicate. SQLite's write transaction already admits one saver at a
    // time; on PostgreSQL each key prefix this delta numbers is locked
    // until the transaction ends, in one order for every saver so that two
    // of them never wait for each other. A saver that waited reads, in its
    // next statement, the number the other one stored.
    void LockNumbering(const LevelMap& m, const std::vector<TPacketRow>& rows, std::size_t at)
    {
        if (m_db.Dialect() != SqlDialect::PostgreSQL)
            return;
        std::set<std::int64_t> locks;
        for (const TPacketRow& row : rows) {
            if (row.Status != usInserted || row.Values.size() <= at)
                continue;
            const SqlParams key = KeyOf(m, row.Values);
            std::string prefix = m.Level->Table->Name;
            for (std::size_t k = 0; k + 1 < key.size(); ++k)
                prefix += '\x1f' + key[k].AsText();
            // FNV-1a: a stable lock number for the prefix; two prefixes that
            // share one only wait for each other.
            std::uint64_t hash = 1469598103934665603ull;
            for (unsigned char c : prefix)
                hash = (hash ^ c) * 1099511628211ull;
            locks.insert(static_cast<std::int64_t>(hash));
        }
        for (std::int64_t lock : locks)
            m_db.Query("SELECT 1 FROM (SELECT pg_advisory_xact_lock(CAST(? AS BIGINT))) AS numbering", {lock});
    }

    // A value the numbering gives: what ValidTexts converted of the one it
    // replaces is no longer the value's.
    void Replace(Variant& value, const std::string& number)
    {
        if (m_converted)
            m_converted->erase(&value);
        value = Variant(AnsiString(number));
    }

    void Renumber(const LevelMap& m, std::vector<TPacketRow>& rows, const std::string& parentColumn,
        const std::string& old, const std::string& number)
    {
        const ProviderLevel& level = *m.Level;
        for (std::size_t k = 0; k < level.ParentKey.size() && k < m.Link.size(); ++k) {
            if (!SameText(level.ParentKey[k], parentColumn) || m.Link[k] < 0)
                continue;
            const std::size_t at = static_cast<std::size_t>(m.Link[k]);
            for (TPacketRow& row : rows) {
                if (row.Status != usInserted || row.Values.size() <= at
                    || Value(m, row.Values, static_cast<int>(at)).AsText() != old)
                    continue;
                Replace(row.Values[at], number);
                if (m.Child && static_cast<std::size_t>(m.NestedList) < row.Nested.size())
                    Renumber(*m.Child, row.Nested[static_cast<std::size_t>(m.NestedList)], level.ParentLink[k], old,
                        number);
            }
        }
    }

    SqlValue Value(const LevelMap& m, const std::vector<Variant>& values, int column) const
    {
        const Variant& v = values[static_cast<std::size_t>(column)];
        if (v.IsNull() || v.IsEmpty())
            return {};
        const ColumnDef* def = m.Stored[static_cast<std::size_t>(column)];
        ColumnKind kind = def ? def->Kind : ColumnKind::Text;
        // A text for a text column, as FromPacketValue makes it, with one
        // copy of its bytes instead of two when they are plain ASCII.
        if (v.VarType() == varString && kind != ColumnKind::Number && kind != ColumnKind::Integer
            && kind != ColumnKind::Blob) {
            AnsiString text = v.AsString();
            if (IsAscii(text.view()))
                return SqlValue(std::move(text.str()));
            // Taken once: a value asked for again is converted again.
            if (m_converted)
                if (const auto at = m_converted->find(&v); at != m_converted->end()) {
                    SqlValue sql(std::move(at->second));
                    m_converted->erase(at);
                    return sql;
                }
            return FromPacketText(text, m_s.CodePage);
        }
        return FromPacketValue(v, kind, m_s.CodePage);
    }

    // A row's values as the database takes them, each converted when first
    // asked for and then kept: the checks of a new row and its insert read
    // the same columns, and a text's code-page conversion is the dearest
    // part of either.
    // Its room is borrowed from the resolver's and given back: a delta of
    // hundreds of new rows makes one per row.
    class Converted {
    public:
        Converted(const Resolver& r, const LevelMap& m, const std::vector<Variant>& values)
            : m_r(r), m_m(m), m_values(values), m_sql(r.BorrowRoom())
        {
            m_sql.resize(values.size());
        }
        ~Converted() { m_r.GiveBack(std::move(m_sql)); }
        Converted(const Converted&) = delete;
        Converted& operator=(const Converted&) = delete;
        bool Has(std::size_t column) const { return m_sql[column].has_value(); }
        const Variant& Raw(std::size_t column) const { return m_values[column]; }
        // Whether the column is null, as its conversion would make it: the
        // columns a delta leaves out of a new row (most of a table's
        // user-defined ones) are told without making a value of each.
        bool IsNull(std::size_t column) const
        {
            if (const std::optional<SqlValue>& v = m_sql[column])
                return v->IsNull();
            return m_values[column].IsNull() || m_values[column].IsEmpty();
        }
        SqlValue& operator[](std::size_t column)
        {
            std::optional<SqlValue>& v = m_sql[column];
            if (!v)
                v = m_r.Value(m_m, m_values, static_cast<int>(column));
            return *v;
        }

    private:
        const Resolver& m_r;
        const LevelMap& m_m;
        const std::vector<Variant>& m_values;
        std::vector<std::optional<SqlValue>> m_sql;
    };

    std::vector<std::optional<SqlValue>> BorrowRoom() const
    {
        if (m_room.empty())
            return {};
        std::vector<std::optional<SqlValue>> room = std::move(m_room.back());
        m_room.pop_back();
        return room;
    }
    void GiveBack(std::vector<std::optional<SqlValue>>&& room) const
    {
        room.clear();
        m_room.push_back(std::move(room));
    }

    SqlParams KeyOf(const LevelMap& m, const std::vector<Variant>& values) const
    {
        SqlParams key;
        for (int k : m.Key)
            key.push_back(k == kSessionCompany ? SqlValue(m_s.CompanyID) : Value(m, values, k));
        return key;
    }

    void Rows(const LevelMap& m, const std::vector<TPacketRow>& rows, const SqlParams* parentKey)
    {
        for (const TPacketRow& row : rows) {
            const int number = m_next++;
            if (!parentKey)
                m_growth.push_back({});
            // Numbers run through the delta a row before its nested rows, so
            // a row that is skipped still counts its nested rows.
            auto skipNested = [&] {
                for (const auto& list : row.Nested)
                    m_next += CountRows(list);
            };
            const std::vector<TPacketRow>* nested =
                m.Child && m.NestedList < static_cast<int>(row.Nested.size()) ? &row.Nested[m.NestedList] : nullptr;
            // Whatever else this row does comes after the new rows waiting
            // before it.
            const bool batched = Batchable(row, nested, parentKey);
            if (!batched)
                Flush();
            if (m_stop) {
                skipNested();
                continue;
            }
            const bool changesBelow = nested && HasChanges(*nested);
            if (!parentKey) {
                if (Refusal denied = Denied(m, row, changesBelow); denied.Code != 0) {
                    Refuse(m, row, number, denied);
                    skipNested();
                    continue;
                }
            }
            if (row.Status == usDeleted) {
                // The rows below go first, so each is matched by its own FLAG.
                if (nested && !nested->empty())
                    Rows(*m.Child, *nested, LinkOf(m, row).get());
                else
                    skipNested();
                Apply(m, row, number, parentKey);
                continue;
            }
            // A row that only carries changed rows below it is saved all the
            // same: its FLAG counts the save of the whole, so two writers of
            // one document never both succeed.
            const bool ok = batched                                   ? Queue(m, row, number, parentKey)
                : row.Status == usUnmodified && changesBelow ? Carry(m, row, number, parentKey)
                                                              : Apply(m, row, number, parentKey);
            if (ok && !parentKey && (row.Status != usUnmodified || changesBelow))
                m_saved.push_back({&row, number, m_growth.size() - 1});
            // (An empty list below takes no link to pair its rows with.)
            if (!ok || !nested || nested->empty()) {
                skipNested();
                continue;
            }
            Rows(*m.Child, *nested, LinkOf(m, row).get());
        }
    }

    // New nested rows with nothing changed below them go to the database
    // many rows to one INSERT: a statement's preparation costs far more
    // than the row it stores.
    static bool Batchable(const TPacketRow& row, const std::vector<TPacketRow>* nested, const SqlParams* parentKey)
    {
        return parentKey && row.Status == usInserted && !(nested && HasChanges(*nested));
    }

    // Checks a new row and puts it with the rows waiting to be inserted;
    // false when it was refused, or when the rows before it stopped the
    // apply.
    bool Queue(const LevelMap& m, const TPacketRow& row, int number, const SqlParams* parentKey)
    {
        Unmeasured();
        Converted now(*this, m, NewValues(row));
        Refusal refusal = Placed(m, row, now, parentKey);
        if (refusal.Code == 0)
            refusal = Fits(m, row, now);
        std::vector<std::size_t>& columns = m_rowColumns;
        columns.clear();
        if (refusal.Code == 0)
            InsertColumns(m, now, columns);
        if (refusal.Code != 0 || &m != m_pendingMap || columns != m_pendingColumns ||
            m_pendingParams.size() + columns.size() + m.InsertStamps > kMaxBatchValues)
            Flush();
        if (m_stop)
            return false;
        if (refusal.Code != 0) {
            Refuse(m, row, number, refusal);
            return false;
        }
        m_pendingMap = &m;
        if (m_pendingColumns != columns)
            m_pendingColumns = columns;
        if (m_pendingParams.empty())
            m_pendingParams.reserve(kMaxBatchValues);
        const std::size_t first = m_pendingParams.size();
        InsertValues(m, now, columns, m_pendingParams);
        m_pending.push_back({&row, number, m_growth.size() - 1,
            WrittenBytes(m, columns, std::span<const SqlValue>(m_pendingParams).subspan(first))});
        return true;
    }

    // Inserts the waiting rows. When the database refuses them, none is
    // kept and they go again one by one, so that each refusal names its own
    // row as it would have without the batch.
    void Flush()
    {
        if (m_pending.empty())
            return;
        const LevelMap& m = *m_pendingMap;
        std::vector<Pending> rows = std::move(m_pending);
        SqlParams params = std::move(m_pendingParams);
        m_pending.clear();
        m_pendingParams.clear();
        m_pendingMap = nullptr;
        if (rows.size() > 1) {
            const std::size_t width = params.size() / rows.size();
            std::string tuple = "(";
            for (std::size_t i = 0; i < width; ++i)
                tuple += i ? ", ?" : "?";
            tuple += ")";
            std::string sql = "INSERT INTO " + m.Level->Table->Name + " (" + InsertColumns(m, m_pendingColumns) + ") VALUES ";
            for (std::size_t r = 0; r < rows.size(); ++r)
                sql += (r ? ", " : "") + tuple;
            // A failed statement spoils a PostgreSQL transaction unless a
            // savepoint takes it back.
            const bool savepoint = m_db.Dialect() == SqlDialect::PostgreSQL;
            if (savepoint)
                m_db.Execute("SAVEPOINT kw_apply_batch");
            try {
                m_db.Execute(sql, params);
                if (savepoint)
                    m_db.Execute("RELEASE SAVEPOINT kw_apply_batch");
                for (const Pending& p : rows)
                    Stored(m, p.Document, p.Bytes);
                return;
            } catch (const EStorageError&) {
                if (savepoint) {
                    m_db.Execute("ROLLBACK TO SAVEPOINT kw_apply_batch");
                    m_db.Execute("RELEASE SAVEPOINT kw_apply_batch");
                }
            }
        }
        for (const Pending& p : rows) {
            if (m_stop)
                break;
            if (m_savepoints)
                m_db.Execute("SAVEPOINT kw_apply_row");
            Refusal refusal;
            try {
                Converted now(*this, m, NewValues(*p.Row));
                refusal = Insert(m, now, p.Document);
            } catch (const EStorageError& e) {
                refusal = {StorageRefusal(e), 2, true};
            }
            if (m_savepoints)
                m_db.Execute(refusal.Db ? "ROLLBACK TO SAVEPOINT kw_apply_row" : "RELEASE SAVEPOINT kw_apply_row");
            if (refusal.Code != 0)
                Refuse(m, *p.Row, p.Number, refusal);
        }
    }

    // Applies one row; false when it was refused.
    bool Apply(const LevelMap& m, const TPacketRow& row, int number, const SqlParams* parentKey)
    {
        if (row.Status == usUnmodified)
            return true;
        Flush();
        if (m_stop)
            return false;
        if (m_savepoints)
            m_db.Execute("SAVEPOINT kw_apply_row");
        Converted now(*this, m, NewValues(row));
        Refusal refusal = Placed(m, row, now, parentKey);
        if (refusal.Code == 0)
            refusal = Fits(m, row, now);
        try {
            if (refusal.Code == 0) {
                switch (row.Status) {
                case usInserted:
                    Unmeasured();
                    refusal = Insert(m, now, m_growth.size() - 1);
                    break;
                case usModified:
                    refusal = Measured(m, KeyOf(m, row.OldValues), KeyOf(m, NewValues(row)), [&] { return Update(m, row); });
                    break;
                case usDeleted: refusal = Delete(m, row); break;
                case usUnmodified: break;
                }
            }
        } catch (const EStorageError& e) {
            refusal = {StorageRefusal(e), 2, true};
        }
        if (m_savepoints)
            m_db.Execute(refusal.Db ? "ROLLBACK TO SAVEPOINT kw_apply_row" : "RELEASE SAVEPOINT kw_apply_row");
        if (refusal.Code == 0)
            return true;
        Refuse(m, row, number, refusal);
        return false;
    }

    // The key of row's parent as its children's link columns pair with it.
    std::unique_ptr<SqlParams> LinkOf(const LevelMap& m, const TPacketRow& row) const
    {
        const SqlParams key = KeyOf(m, row.Status == usDeleted ? row.OldValues : NewValues(row));
        auto link = std::make_unique<SqlParams>();
        for (const std::string& k : m.Child->Level->ParentKey) {
            for (std::size_t i = 0; i < m.Level->Table->PrimaryKey.size(); ++i)
                if (SameText(m.Level->Table->PrimaryKey[i], k))
                    link->push_back(key[i]);
        }
        return link;
    }

    // A nested row belongs to the row it is nested in, before and after the
    // change: a delta cannot reach another document's rows through a
    // carrier, nor move a row to another document.
    Refusal Placed(const LevelMap& m, const TPacketRow& row, Converted& now, const SqlParams* parentKey) const
    {
        if (!parentKey)
            return {};
        for (std::size_t k = 0; k < m.Link.size(); ++k) {
            if (m.Link[k] == kSessionCompany)
                continue;
            const std::string& name = m.Level->ParentLink[k];
            if (m.Link[k] < 0)
                return {"明细行缺少其所属单据的键值 (" + name + ")", 3};
            const SqlValue& parent = (*parentKey)[k];
            if (row.Status != usInserted && !SameAsText(Value(m, row.OldValues, m.Link[k]), parent))
                return {"明细行不属于其所在的单据 (" + name + ")", 3};
            if (row.Status != usDeleted && !SameAsText(now[static_cast<std::size_t>(m.Link[k])], parent))
                return {row.Status == usInserted ? "新增的明细行不属于其所在的单据 (" + name + ")"
                                                 : "明细行不可移到其他单据 (" + name + ")",
                    3};
        }
        return {};
    }

    // Texts longer than their column are refused on every back end alike
    // (the sizes count characters, as the PostgreSQL columns do).
    Refusal Fits(const LevelMap& m, const TPacketRow& row, Converted& now) const
    {
        if (row.Status == usDeleted)
            return {};
        for (std::size_t i : m.Sized) {
            if (i >= row.Values.size())
                break;
            const ColumnDef* def = m.Stored[i];
            const auto size = static_cast<std::size_t>(def->Size);
            if (Characters(m, now, i, size) > size)
                return {def->Name + " 的内容超过 " + std::to_string(def->Size) + " 个字", 4};
        }
        return {};
    }

    // The characters of a column's new value: 0 for a null, and for a text
    // of no more bytes than size (it has no more characters than bytes).
    static std::size_t Characters(const LevelMap& m, Converted& now, std::size_t i, std::size_t size)
    {
        // A column the server stamps is read for this check alone: a plain
        // ASCII text there is measured as it lies, without its conversion
        // (which keeps its bytes).
        if (m.StoredAudit[i] != Audit::None && !now.Has(i) && now.Raw(i).VarType() == varString) {
            const AnsiString raw = now.Raw(i).AsString();
            if (IsAscii(raw.view()))
                return raw.str().size();
        }
        if (now.IsNull(i))
            return 0;
        const SqlValue& v = now[i];
        const std::string* text = v.TextIf();
        if (text && text->size() <= size)
            return 0;
        return text ? Utf8Length(*text) : Utf8Length(v.AsText());
    }

    // What the user's rights and the document's state deny of a change to a
    // document: adding needs the add right; changing anything of a stored one, or deleting it, the
    // edit or delete right for a record of its creator's class, both read
    // from the stored row (the client's values are not trusted). A stored
    // document that is confirmed, void or held by its sign-off takes no
    // change and no delete; its confirm code changes only by a void or its
    // cancel (with the void right), never to or from confirmed, which only
    // the confirm transaction writes.
    Refusal Denied(const LevelMap& m, const TPacketRow& row, bool changesBelow)
    {
        const TableDef& t = *m.Level->Table;
        const int codeAt = ColumnAt(m, m.Level->ConfirmColumn);
        // The sign-off status is the sign-off service's alone: no delta
        // moves it (a crafted one could otherwise mark a document approved).
        const int statusAt = ColumnAt(m, m.Level->SignOffColumn);
        const std::size_t st = static_cast<std::size_t>(statusAt);
        if (statusAt >= 0 && st < row.Values.size()) {
            const Variant& v = row.Values[st];
            const std::string given = v.IsNull() || v.IsEmpty() ? std::string() : Trimmed(VarToStr(v).str());
            // A flow's own states: held by a sign-off, approved ("3") or rejected ("2").
            auto flowState = [](const std::string& x) { return IsSignOffLockedStatus(x) || x == "2" || x == "3"; };
            const Variant& was = st < row.OldValues.size() ? row.OldValues[st] : v;
            const std::string old = was.IsNull() || was.IsEmpty() ? std::string() : Trimmed(VarToStr(was).str());
            const bool moved = row.Status == usInserted ? flowState(given)
                : row.Status == usModified && !v.IsEmpty() && !Same(v, was) && (flowState(given) || IsSignOffLockedStatus(old));
            if (moved)
                return {"签核状态只能经由签核作业变更", 5};
        }
        if (row.Status == usInserted)
            return HasRight(m_s.Rights, rightAdd) ? Refusal{} : Refusal{"您没有新增单据的权限", 5};
        if (row.Status == usUnmodified && !changesBelow)
            return {};
        // The stored state: it decides which right the change needs, and
        // then whether the document takes it at all.
        TUserRight right = row.Status == usDeleted ? rightDelete : rightEdit;
        Refusal locked;
        if (!m.Level->ConfirmColumn.empty()) {
            SqlParams params;
            std::string where = KeyMatch(m, row.OldValues, params);
            const std::string& signOff = m.Level->SignOffColumn;
            SqlResult r = m_db.Query("SELECT " + m.Level->ConfirmColumn + (signOff.empty() ? "" : ", " + signOff) +
                    " FROM " + t.Name + " WHERE " + where,
                params);
            if (!r.Empty()) {
                const std::string code = r.Rows[0][0].IsNull() ? std::string() : Trimmed(r.Rows[0][0].AsText());
                const std::string status =
                    signOff.empty() || r.Rows[0][1].IsNull() ? std::string() : Trimmed(r.Rows[0][1].AsText());
                std::string now = code;
                const std::size_t c = static_cast<std::size_t>(codeAt);
                if (row.Status == usModified && codeAt >= 0 && c < row.Values.size() && c < row.OldValues.size()
                    && !Same(row.Values[c], row.OldValues[c]))
                    now = Trimmed(Value(m, row.Values, codeAt).AsText());
                const TConfirmCodeChange change =
                    row.Status == usDeleted ? TConfirmCodeChange::None : ConfirmCodeChange(code, now);
                if (change == TConfirmCodeChange::Void || change == TConfirmCodeChange::CancelVoid)
                    right = rightVoid;
                if (IsSignOffLockedStatus(status))
                    locked = {"单据正在签核中，不可更改或删除", 5};
                else if (change == TConfirmCodeChange::ConfirmOnly)
                    locked = {"审核与取消审核须经由审核作业", 5};
                else if (change == TConfirmCodeChange::None && IsConfirmedOrVoidCode(code))
                    locked = {row.Status == usDeleted ? "单据已审核或作废，不可删除" : "单据已审核或作废，不可更改", 5};
            }
        }
        TRecordClass recordClass = TRecordClass::Own;
        if (HasRight(m_s.Rights, rightByCreator) && t.FindColumn("CREATOR") && t.FindColumn("USR_GROUP")) {
            SqlParams params;
            std::string where = KeyMatch(m, row.OldValues, params);
            SqlResult r = m_db.Query("SELECT CREATOR, USR_GROUP FROM " + t.Name + " WHERE " + where, params);
            if (r.Empty())
                return {Conflict(), 1};
            recordClass = RecordClassOf(r.Rows[0][0].AsText(), r.Rows[0][1].AsText(), m_s.UserID, m_s.GroupList);
        }
        if (!MayChangeRecord(m_s.Rights, right, recordClass))
            return {right == rightDelete ? "您没有删除此单据的权限"
                    : right == rightVoid ? "您没有作废此单据的权限"
                                         : "您没有更改此单据的权限",
                5};
        return locked;
    }

    // The delta index of a stored column, or -1.
    static int ColumnAt(const LevelMap& m, const std::string& name)
    {
        if (name.empty())
            return -1;
        for (std::size_t i = 0; i < m.Stored.size(); ++i)
            if (m.Stored[i] && SameText(m.Stored[i]->Name, name))
                return static_cast<int>(i);
        return -1;
    }

    // Saves a row that is unchanged itself but carries changed rows: its
    // FLAG and modification stamps, where key and the FLAG the client read
    // still match.
    bool Carry(const LevelMap& m, const TPacketRow& row, int number, const SqlParams* parentKey)
    {
        Flush();
        if (m_stop)
            return false;
        Converted now(*this, m, NewValues(row));
        Refusal refusal = Placed(m, row, now, parentKey);
        if (refusal.Code == 0) {
            SqlParams params;
            std::string set = Stamps(m, params);
            if (!set.empty()) {
                const SqlParams key = KeyOf(m, row.OldValues);
                refusal = Measured(m, key, key, [&]() -> Refusal {
                    std::string where = Match(m, row, params);
                    if (m_db.Execute("UPDATE " + m.Level->Table->Name + " SET " + set + " WHERE " + where, params) == 0)
                        return {Conflict(), 1};
                    return {};
                });
            } else if (Current(m, KeyOf(m, row.OldValues)).empty()) {
                refusal = {Conflict(), 1};
            }
        }
        if (refusal.Code == 0)
            return true;
        Refuse(m, row, number, refusal);
        return false;
    }

    // The server's own stamps of an update: the next save count and who
    // changed the row when.
    std::string Stamps(const LevelMap& m, SqlParams& params) const
    {
        std::string set;
        const auto& columns = m.Level->Table->Columns;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const ColumnDef& c = columns[i];
            if (m.TableAudit[i] == Audit::OnUpdate) {
                set += (set.empty() ? "" : ", ") + c.Name + " = ?";
                params.push_back(SameText(c.Name, "MODIFIER") ? m_s.UserID : m_today);
            } else if (m.TableAudit[i] == Audit::Flag) {
                set += (set.empty() ? "" : ", ") + c.Name + " = " + kNextFlagSql;
            }
        }
        return set;
    }

    // Inserts a new row of the document of growth.
    Refusal Insert(const LevelMap& m, Converted& now, std::size_t growth)
    {
        std::vector<std::size_t> columns;
        std::string marks;
        SqlParams params;
        InsertColumns(m, now, columns);
        InsertValues(m, now, columns, params);
        for (std::size_t i = 0; i < params.size(); ++i)
            marks += i ? ", ?" : "?";
        m_db.Execute("INSERT INTO " + m.Level->Table->Name + " (" + InsertColumns(m, columns) + ") VALUES (" + marks + ")", params);
        Stored(m, growth, WrittenBytes(m, columns, params));
        return {};
    }

    // The delta columns a new row gives a value, by their indexes.
    static void InsertColumns(const LevelMap& m, Converted& now, std::vector<std::size_t>& columns)
    {
        columns.reserve(m.Written.size());
        // Null columns are left out: they stay null (or take their default)
        // all the same, and the statement stays short.
        for (std::size_t i : m.Written) {
            // A new document is stored unconfirmed, whatever the delta says:
            // only the confirm transaction confirms it.
            if (m.Confirm[i])
                now[i] = SqlValue(std::string("N"));
            if (!now.IsNull(i))
                columns.push_back(i);
        }
    }

    // The values a new row stores, added to params: those of its columns
    // (InsertColumns), taken out of now, then the server's stamps.
    void InsertValues(const LevelMap& m, Converted& now, const std::vector<std::size_t>& columns, SqlParams& params)
    {
        params.reserve(params.size() + columns.size() + m.InsertStamps);
        for (std::size_t i : columns)
            params.push_back(std::move(now[i]));
        // The stamps are the same for every row of a level.
        if (m_stampsOf != &m) {
            const TableDef& t = *m.Level->Table;
            m_stamps.clear();
            for (std::size_t i = 0; i < t.Columns.size(); ++i) {
                switch (m.TableAudit[i]) {
                case Audit::OnInsert: m_stamps.push_back(InsertStamp(t.Columns[i].Name)); break;
                case Audit::OnUpdate: m_stamps.push_back(""); break;
                // A new record is stored as saved once.
                case Audit::Flag: m_stamps.push_back(1.0); break;
                default: break;
                }
            }
            m_stampsOf = &m;
        }
        params.insert(params.end(), m_stamps.begin(), m_stamps.end());
    }

    // The column list of an insert whose values InsertValues made.
    static std::string InsertColumns(const LevelMap& m, const std::vector<std::size_t>& columns)
    {
        std::string names;
        auto add = [&](const std::string& name) { names += (names.empty() ? "" : ", ") + name; };
        for (std::size_t i : columns)
            add(m.Stored[i]->Name);
        const TableDef& t = *m.Level->Table;
        for (std::size_t i = 0; i < t.Columns.size(); ++i)
            if (m.TableAudit[i] != Audit::None)
                add(t.Columns[i].Name);
        return names;
    }

    Refusal Update(const LevelMap& m, const TPacketRow& row)
    {
        const TableDef& t = *m.Level->Table;
        std::string set;
        SqlParams params;
        // FLAG is the server's: whatever the delta carries, an update
        // stores the next save count.
        for (std::size_t i = 0; i < m.Stored.size(); ++i) {
            const ColumnDef* def = m.Stored[i];
            if (!def || m.StoredAudit[i] != Audit::None)
                continue;
            if (i < row.Values.size() && i < row.OldValues.size() && Same(row.Values[i], row.OldValues[i]))
                continue;
            set += (set.empty() ? "" : ", ") + def->Name + " = ?";
            params.push_back(Value(m, row.Values, static_cast<int>(i)));
        }
        std::string stamps = Stamps(m, params);
        if (!stamps.empty())
            set += (set.empty() ? "" : ", ") + stamps;
        if (set.empty())
            return {};
        std::string where = Match(m, row, params);
        if (m_db.Execute("UPDATE " + t.Name + " SET " + set + " WHERE " + where, params) == 0)
            return {Conflict(), 1};
        return {};
    }

    Refusal Delete(const LevelMap& m, const TPacketRow& row)
    {
        SqlParams params;
        std::string where = Match(m, row, params);
        if (m_db.Execute("DELETE FROM " + m.Level->Table->Name + " WHERE " + where, params) == 0)
            return {Conflict(), 1};
        return {};
    }

    // Growth of the current head's packet: a document whose save inserts
    // nothing and whose texts did not grow, measured on the rows it
    // changed before and after, takes no more bytes than it did (records
    // hold numbers, dates and flags in fixed slots), so it needs no new
    // read. Beyond a few changed rows the whole document is read instead.
    struct Growth {
        bool Unknown = false;
        std::int64_t Bytes = 0;
        int Measured = 0;
        // What the apply stored of the document, level by level (the head's
        // first): the rows, and the bytes of their stored texts as the
        // packet's bound counts them; WrittenKnown is false once a value
        // was stored whose bytes the database may count otherwise.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> Written;
        bool WrittenKnown = true;
    };

    // Counts a row stored at level m in the document of growth; bytes
    // none when they cannot be told.
    void Stored(const LevelMap& m, std::size_t growth, std::optional<std::uint64_t> bytes)
    {
        if (growth >= m_growth.size())
            return;
        Growth& g = m_growth[growth];
        if (g.Written.size() <= m.Depth)
            g.Written.resize(m.Depth + 1);
        ++g.Written[m.Depth].first;
        if (bytes)
            g.Written[m.Depth].second += *bytes;
        else
            g.WrittenKnown = false;
    }

    // The bytes of a new row's stored texts, counted as a packet's bound
    // counts them, from the values its insert wrote (InsertValues): none
    // when a text column was given other than a text.
    static std::optional<std::uint64_t> WrittenBytes(const LevelMap& m, const std::vector<std::size_t>& columns,
        std::span<const SqlValue> params)
    {
        const TableDef& t = *m.Level->Table;
        std::uint64_t bytes = 0;
        bool known = true;
        auto add = [&](const ColumnDef& def, const SqlValue& v) {
            const int times = m.WrittenTexts[static_cast<std::size_t>(&def - t.Columns.data())];
            if (times == 0 || v.IsNull())
                return;
            if (const std::string* text = v.TextIf())
                bytes += static_cast<std::uint64_t>(times) * text->size();
            else
                known = false;
        };
        std::size_t at = 0;
        for (std::size_t i : columns)
            add(*m.Stored[i], params[at++]);
        for (std::size_t i = 0; i < t.Columns.size(); ++i)
            if (m.TableAudit[i] != Audit::None)
                add(t.Columns[i], params[at++]);
        return known ? std::optional<std::uint64_t>(bytes) : std::nullopt;
    }
    static constexpr int kMaxMeasuredRows = 16;

    void Unmeasured()
    {
        if (!m_growth.empty())
            m_growth.back().Unknown = true;
    }

    // Runs write, adding to the head's growth what it did to the row's
    // texts as the level's packet holds them.
    template <class Write>
    Refusal Measured(const LevelMap& m, const SqlParams& before, const SqlParams& after, Write write)
    {
        if (m_growth.empty() || m_growth.back().Unknown || ++m_growth.back().Measured > kMaxMeasuredRows) {
            Unmeasured();
            return write();
        }
        Growth& g = m_growth.back();
        const std::int64_t old = TextBytes(m, before);
        Refusal refusal = write();
        const std::int64_t now = refusal.Code == 0 ? TextBytes(m, after) : -1;
        if (old < 0 || now < 0)
            g.Unknown = true;
        else
            g.Bytes += now - old;
        return refusal;
    }

    // The level's row by its key, as the level's packet reads it; its group
    // figures (the arrival totals) are worked out for its own group only, so
    // that the read costs the same whatever else the table holds.
    SqlResult ReadRow(const ProviderLevel& level, const SqlParams& key) const
    {
        const CompiledSql read =
            ReadStatement(level, {KeyCondition(*level.Table, level.Alias + "."), key}, {}, m_db.Dialect());
        return m_db.Query(read.Sql, read.Params);
    }

    // The bytes of a row's texts in the level's packet; -1 when it is gone.
    std::int64_t TextBytes(const LevelMap& m, const SqlParams& key) const
    {
        const ProviderLevel& level = *m.Level;
        SqlResult r = ReadRow(level, key);
        if (r.Rows.size() != 1)
            return -1;
        std::int64_t bytes = 0;
        for (std::size_t c = 0; c < level.Columns.size() && c < r.Rows[0].size(); ++c) {
            const SqlValue& v = r.Rows[0][c];
            if (v.IsNull())
                continue;
            Variant packed = ToPacketValue(v, level.Columns[c].Type, m_s.CodePage);
            if (packed.VarType() == varString || packed.VarType() == varOleStr)
                bytes += static_cast<std::int64_t>(VarToStr(packed).Length());
            else if (VarIsArray(packed))
                bytes += static_cast<std::int64_t>(packed.Bytes().size());
        }
        return bytes;
    }

    // Every document saved must fit one packet of its own (the provider
    // sends fewer heads in a packet when they are large), so that no
    // document makes the list of documents unreadable. One that grew past
    // it is refused, and the apply with it.
    void CheckSizes(const LevelMap& m)
    {
        const ProviderLevel& level = *m.Level;
        const std::string where = KeyCondition(*level.Table, level.Alias + ".");
        for (const auto& [row, number, growth] : m_saved) {
            const Growth& g = m_growth[growth];
            SqlParams key = KeyOf(m, NewValues(*row));
            // The size the session knew of the document as the save found
            // it, and its growth since: a text lengthened in a large document
            // needs no read of all of it. A quarter of the bound is left for
            // what a write that does not move the FLAG may have added since
            // (the measured results stamp their rows' modifier and date).
            const std::optional<std::uint64_t> known = KnownSize(m, *row);
            if (!g.Unknown && g.Bytes <= 0) {
                if (known)
                    RememberSize(m, key, *known);
                continue;
            }
            const std::uint64_t roomy = m_s.MaxPacketBytes - m_s.MaxPacketBytes / 4;
            if (!g.Unknown && known && *known + static_cast<std::uint64_t>(g.Bytes) <= roomy) {
                RememberSize(m, key, *known + static_cast<std::uint64_t>(g.Bytes));
                continue;
            }
            // Most documents lie far below the bound: a cheap upper bound of
            // their packet spares packing every row to measure it.
            // A document this apply made is measured on what it wrote.
            std::optional<std::uint64_t> made;
            if (row->Status == usInserted && !g.Written.empty() && g.WrittenKnown)
                made = PacketBound(level, where, key, &g);
            if (const std::uint64_t bound = made ? *made : PacketBound(level, where, key).value();
                bound <= m_s.MaxPacketBytes) {
                RememberSize(m, key, bound);
                continue;
            }
            const std::size_t size = BuildPacket(m_db, level, ReadRow(level, key), m_s.CodePage).Bytes().size();
            if (size <= m_s.MaxPacketBytes)
                RememberSize(m, key, size);
            if (size > m_s.MaxPacketBytes) {
                Refuse(m, *row, number,
                    {"单据的资料太多 (" + std::to_string(size / 1024) + " KB，最多 " +
                            std::to_string(m_s.MaxPacketBytes / 1024) + " KB)",
                        4});
                m_stop = true;
                return;
            }
        }
    }

    // The bytes the session knew the saved head's document to take when it
    // had the FLAG this save matched; none for a new head or another FLAG.
    std::optional<std::uint64_t> KnownSize(const LevelMap& m, const TPacketRow& row) const
    {
        if (row.Status == usInserted || m.Flag < 0 || static_cast<std::size_t>(m.Flag) >= row.OldValues.size())
            return std::nullopt;
        const auto at = m_s.KnownSizes.find(KnownSizeKey(m.Level->Table->Name, KeyOf(m, row.OldValues)));
        if (at == m_s.KnownSizes.end())
            return std::nullopt;
        const Variant& old = row.OldValues[static_cast<std::size_t>(m.Flag)];
        const double flag = old.IsNull() || old.IsEmpty() ? 0.0 : old.AsDouble();
        if (static_cast<double>(at->second.Flag) != flag)
            return std::nullopt;
        return at->second.Bytes;
    }

    // Files the saved document's size under its new FLAG, once the apply
    // commits.
    void RememberSize(const LevelMap& m, const SqlParams& key, std::uint64_t bytes)
    {
        if (m.Flag < 0)
            return;
        const SqlResult r =
            m_db.Query("SELECT FLAG FROM " + m.Level->Table->Name + " WHERE " + KeyCondition(*m.Level->Table, ""), key);
        if (r.Rows.size() != 1)
            return;
        if (const std::optional<std::int64_t> flag = FlagNumber(r.Rows[0][0]))
            m_sizes.push_back({KnownSizeKey(m.Level->Table->Name, key), *flag, bytes});
    }

    // An upper bound of the bytes of the document's packet (the head row
    // Where and Key name, with its rows below): per row its tag, size and
    // nested counts, a fixed area of at most a null bitmap and eight bytes a
    // column, and twice the UTF-8 bytes of every other than a number or a
    // date (no code page nor UTF-16 takes more); the columns' descriptions
    // at most 256 bytes each. The maximum when the database cannot say.
    //
    // With made, the growth of a head this apply inserted: its key was no
    // document's before, and the foreign keys hold every row below it to
    // it, so its rows are the ones the apply stored and their stored texts
    // the values it wrote. Only the computed texts are read then (without
    // the joins no text reads), with the number of rows, and a level the
    // apply stored no rows in is not read at all; none when the database
    // counts other rows than the apply stored.
    std::optional<std::uint64_t> PacketBound(const ProviderLevel& top, const std::string& where, const SqlParams& key,
        const Growth* made = nullptr) const
    {
        constexpr std::uint64_t unknown = std::numeric_limits<std::uint64_t>::max();
        try {
            std::uint64_t bound = 4096;
            std::string rows = where; // the level's rows of the document
            SqlParams rowParams = key;
            const ProviderLevel* parent = nullptr;
            std::size_t depth = 0;
            for (const ProviderLevel* level = &top; level; parent = level, level = level->Child.get(), ++depth) {
                if (parent) {
                    std::string link, keys;
                    for (std::size_t i = 0; i < level->ParentLink.size(); ++i) {
                        link += (i ? ", " : "") + level->Alias + "." + level->ParentLink[i];
                        keys += (i ? ", " : "") + parent->Alias + "." + level->ParentKey[i];
                    }
                    if (level->ParentLink.empty() || level->ParentLink.size() != level->ParentKey.size())
                        return unknown;
                    rows = "(" + link + ") IN (SELECT " + keys + " FROM " + parent->Table->Name + " " + parent->Alias +
                        " WHERE " + rows + ")";
                }
                std::string texts = "0";
                SqlParams params;
                for (const ProviderColumn& c : level->Columns) {
                    bound += 256 + c.Name.size();
                    if (!BoundCountsBytes(c.Type) || (made && WrittenText(*level, c)))
                        continue;
                    texts += m_db.Dialect() == SqlDialect::SQLite
                        ? " + COALESCE(LENGTH(CAST((" + c.Expr + ") AS BLOB)), 0)"
                        : " + COALESCE(OCTET_LENGTH(CAST((" + c.Expr + ") AS TEXT)), 0)";
                    params.insert(params.end(), c.Params.begin(), c.Params.end());
                }
                std::uint64_t count = 0, bytes = 0;
                if (made) {
                    if (depth < made->Written.size())
                        std::tie(count, bytes) = made->Written[depth];
                }
                if (!made || count > 0) {
                    params.insert(params.end(), rowParams.begin(), rowParams.end());
                    const SqlResult r = m_db.Query("SELECT COUNT(*), SUM(" + texts + ") FROM " +
                            (made ? level->TextFromClause() : level->FromClause()) + " WHERE " + rows,
                        params);
                    if (r.Rows.size() != 1 || r.Rows[0].size() != 2)
                        return made ? std::nullopt : std::optional<std::uint64_t>(unknown);
                    const std::uint64_t read = static_cast<std::uint64_t>(r.Rows[0][0].AsInt());
                    if (made && read != count)
                        return std::nullopt;
                    count = read;
                    bytes += r.Rows[0][1].IsNull() ? 0 : static_cast<std::uint64_t>(r.Rows[0][1].AsInt());
                }
                const std::uint64_t columns = level->Columns.size() + (level->Child ? 1 : 0);
                bound += count * (5 + 4 * (level->Child ? 1 : 0) + columns / 8 + 1 + 8 * columns) + 2 * bytes;
            }
            return bound;
        } catch (const std::exception&) {
            return made ? std::nullopt : std::optional<std::uint64_t>(unknown);
        }
    }

    // The row by its key (in the session's company).
    std::string KeyMatch(const LevelMap& m, const std::vector<Variant>& values, SqlParams& params) const
    {
        SqlParams bound = KeyOf(m, values);
        params.insert(params.end(), bound.begin(), bound.end());
        return KeyCondition(*m.Level->Table, "");
    }

    // The row as the client read it: its old key and its old FLAG.
    std::string Match(const LevelMap& m, const TPacketRow& row, SqlParams& params) const
    {
        std::string where = KeyMatch(m, row.OldValues, params);
        if (m.Flag >= 0) {
            where += " AND COALESCE(FLAG, 0) = ?";
            const Variant& old = row.OldValues[static_cast<std::size_t>(m.Flag)];
            params.push_back(old.IsNull() || old.IsEmpty() ? 0.0 : old.AsDouble());
        }
        return where;
    }

    SqlValue InsertStamp(std::string_view name) const
    {
        if (SameText(name, "COMPANY"))
            return m_s.CompanyID;
        if (SameText(name, "CREATOR"))
            return m_s.UserID;
        if (SameText(name, "USR_GROUP"))
            return m_s.UserGroup;
        return m_today;
    }

    static std::string Conflict() { return "此记录已被其他用户更改或删除，请重新读取后再保存"; }

    void Refuse(const LevelMap& m, const TPacketRow& row, int number, const Refusal& refusal)
    {
        TPacketError e;
        e.Row = number;
        e.ErrorCode = refusal.Code;
        e.Message = ToPacketText(refusal.Message, m_s.CodePage);
        const std::vector<Variant>& values = row.Status == usInserted ? row.Values : row.OldValues;
        SqlParams key = KeyOf(m, values);
        std::string context = m.Level->Table->Name + ":";
        // The company is the session's own and says nothing of the row.
        for (std::size_t k = 0; k < key.size(); ++k)
            if (m.Key[k] != kSessionCompany) {
                context += ' ';
                context += key[k].AsText();
            }
        e.Context = ToPacketText(context, m_s.CodePage);
        if (refusal.Code == 1)
            e.CurValues = Current(m, key);
        m_result.Errors.push_back(std::move(e));
        if (m_maxErrors >= 0 && static_cast<int>(m_result.Errors.size()) > m_maxErrors)
            m_stop = true;
    }

    // The row as the database holds it now, in the delta's column order;
    // empty when it is gone.
    std::vector<Variant> Current(const LevelMap& m, const SqlParams& key) const
    {
        const ProviderLevel& level = *m.Level;
        SqlResult r = ReadRow(level, key);
        std::vector<Variant> out;
        if (r.Rows.empty())
            return out;
        for (const TPacketColumn& c : *m.Columns) {
            int at = c.DataType == ftDataSet ? -1 : level.ColumnIndex(c.Name.view());
            out.push_back(at < 0 ? Null()
                                 : ToPacketValue(r.Rows[0][static_cast<std::size_t>(at)],
                                       level.Columns[static_cast<std::size_t>(at)].Type, m_s.CodePage));
        }
        return out;
    }

    const ProviderSession& m_s;
    Storage& m_db;
    int m_maxErrors;
    std::string m_today;
    bool m_savepoints;
    // The delta's texts ValidTexts converted, each taken by the first Value
    // of it (the numbering's Replace drops the one of a value it replaces).
    TConvertedTexts* m_converted;
    TApplyResult m_result;
    int m_next = 0;
    bool m_stop = false;
    // The last number Number gave.
    std::string m_number;
    // New rows checked and waiting for one INSERT of them all: the level,
    // its column list, every row's values one after another, and the rows
    // with their numbers in the delta. The values of one statement stay
    // well inside what both back ends bind (SQLite 32,766, PostgreSQL
    // 65,535), and a document of a few hundred items goes in one or two.
    static constexpr std::size_t kMaxBatchValues = 8000;
    const LevelMap* m_pendingMap = nullptr;
    std::vector<std::size_t> m_pendingColumns;
    // A new row's columns and values while Queue makes them (kept for
    // their room).
    std::vector<std::size_t> m_rowColumns;
    // The stamps of a new row of the level m_stampsOf, in its table's order.
    const LevelMap* m_stampsOf = nullptr;
    SqlParams m_stamps;
    SqlParams m_pendingParams;
    struct Pending {
        const TPacketRow* Row;
        int Number;
        std::size_t Document; // its growth, in m_growth
        std::optional<std::uint64_t> Bytes; // WrittenBytes
    };
    std::vector<Pending> m_pending;
    // The heads saved, with their numbers in the delta and their growth.
    std::vector<std::tuple<const TPacketRow*, int, std::size_t>> m_saved;
    // The saved documents' sizes, filed with the session when the apply
    // commits: key, FLAG, bytes.
    std::vector<std::tuple<std::string, std::int64_t, std::uint64_t>> m_sizes;
    std::vector<Growth> m_growth;
    // The rooms of the Converted rows no longer in use.
    mutable std::vector<std::vector<std::optional<SqlValue>>> m_room;
};

} // namespace

// A delta's column list and how its levels meet the provider's tables.
class ApplyColumns {
public:
    ApplyColumns(const ProviderLevel& top, std::vector<TPacketColumn> columns)
        : m_top(&top), m_columns(std::move(columns)), m_map(MapLevel(top, m_columns))
    {
    }
    // Whether it was made for top and columns (the names and kinds MapLevel
    // reads, at every level).
    bool For(const ProviderLevel& top, const std::vector<TPacketColumn>& columns) const
    {
        return m_top == &top && Same(m_columns, columns);
    }
    const LevelMap& Map() const { return *m_map; }

private:
    static bool Same(const std::vector<TPacketColumn>& a, const std::vector<TPacketColumn>& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].DataType != b[i].DataType || a[i].Name != b[i].Name || !Same(a[i].Children, b[i].Children))
                return false;
        return true;
    }

    const ProviderLevel* m_top;
    std::vector<TPacketColumn> m_columns;
    std::unique_ptr<LevelMap> m_map;
};

std::string ServerToday() { return FormatDateTime("yyyymmdd", Now()).str(); }

std::uint64_t DocumentPacketBound(const ProviderSession& session, const ProviderLevel& top, const SqlParams& key)
{
    return Resolver(session, 0).StoredBound(top, key);
}

Variant ApplyDelta(const ProviderSession& session, const ProviderLevel& top, const Variant& delta, int maxErrors,
    int& errorCount, std::shared_ptr<const ApplyColumns>* columns)
{
    TDataPacket packet = DecodePacket(delta);
    if (packet.Kind != pkDelta)
        throw EDatabaseError("Invalid data packet");
    // One apply holds the write lock while it runs: a bounded one lets the
    // other users' saves in well within their busy timeout.
    if (CountRows(packet.Rows) > kMaxDeltaRows)
        throw EDatabaseError(AnsiString("A delta holds at most " + std::to_string(kMaxDeltaRows) + " rows"));
    TConvertedTexts converted;
    if (!ValidTexts(packet.Rows, session.CodePage, converted))
        throw EDatabaseError(AnsiString("The delta holds text that is not valid in code page " + std::to_string(session.CodePage)));
    // A client sends the same column list with every delta: what an apply
    // works out of it is kept for the next one.
    std::shared_ptr<const ApplyColumns> plan;
    if (columns && *columns && (*columns)->For(top, packet.Columns))
        plan = *columns;
    else
        plan = std::make_shared<const ApplyColumns>(top, std::move(packet.Columns));
    if (columns)
        *columns = plan;
    TApplyResult result = Resolver(session, maxErrors, &converted).Run(plan->Map(), packet);
    errorCount = static_cast<int>(result.Errors.size());
    return result.Errors.empty() ? Null() : EncodeApplyResult(result);
}

} // namespace appserver
