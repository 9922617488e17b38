#include "outside/appserver/providers/ProviderDefs.h"

#include "platform/rtl/CodePage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace appserver {

namespace {

TFieldType FieldTypeOf(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Text:
    case ColumnKind::Date: return ftString;
    case ColumnKind::Number: return ftFloat;
    case ColumnKind::Integer: return ftInteger;
    case ColumnKind::Memo: return ftMemo;
    case ColumnKind::Blob: return ftBlob;
    }
    return ftString;
}

// A computed column: text of a size (0 for a number) read by an expression.
ProviderColumn Computed(std::string name, std::string expr, int size)
{
    ProviderColumn c;
    c.Name = std::move(name);
    c.Expr = std::move(expr);
    c.Type = size > 0 ? ftString : ftFloat;
    c.Size = size;
    return c;
}

std::string Text(const std::string& expr) { return "COALESCE(" + expr + ", '')"; }
std::string Num(const std::string& expr) { return "COALESCE(" + expr + ", 0)"; }

void AddStoredColumns(ProviderLevel& level)
{
    for (const ColumnDef& c : level.Table->Columns)
        level.Columns.push_back(StoredColumn(*level.Table, level.Alias, c));
}

// Links a nested level to its parent through the foreign key of its table.
void Nest(ProviderLevel& parent, std::unique_ptr<ProviderLevel> child, std::string name)
{
    for (const ForeignKeyDef& fk : child->Table->ForeignKeys) {
        if (SameText(fk.RefTable, parent.Table->Name)) {
            child->ParentLink = fk.Columns;
            child->ParentKey = fk.RefColumns;
        }
    }
    parent.NestedName = std::move(name);
    parent.Child = std::move(child);
}

// What an arrival line has behind it: per inspection batch, the last
// confirmed inspection counts, unless it sent the batch to re-inspection.
// Every document read here is of the head's own company.
// A read of some documents narrows it to their arrival lines (the group
// key, kGroupRowsMark).
const std::string kArrivalTotals =
    "(SELECT T.COMPANY, T.TA001, T.TA002, T.TA003, SUM(T.TAC01) AS ACC, SUM(T.TA008) AS RET, SUM(T.TA025) AS SCR, "
    "SUM(T.TA007) AS DES, SUM(T.TAC03) AS ACCP, SUM(T.TA041) AS RETP, SUM(T.TA042) AS SCRP, SUM(T.TA031) AS DESP "
    "FROM QMSTA T WHERE " + std::string(kGroupRowsMark) + " T.TA014 = 'Y' AND T.TA011 <> '5' AND T.TA026 = (SELECT MAX(L.TA026) FROM QMSTA L "
    "WHERE L.COMPANY = T.COMPANY AND L.TA001 = T.TA001 AND L.TA002 = T.TA002 AND L.TA003 = T.TA003 AND L.TAC04 = T.TAC04 AND L.TA014 = 'Y') "
    "GROUP BY T.COMPANY, T.TA001, T.TA002, T.TA003) TOT";
// The batch quantities awaiting re-inspection: those the last confirmed
// inspection of the batch accounted for when it judged "re-inspect".
constexpr const char* kReinspection =
    "(SELECT R.COMPANY, R.TA001, R.TA002, R.TA003, R.TAC04, "
    "COALESCE(R.TA008, 0) + COALESCE(R.TAC01, 0) + COALESCE(R.TA025, 0) + COALESCE(R.TA007, 0) + COALESCE(R.TA032, 0) "
    "AS QTY, COALESCE(R.TA041, 0) + COALESCE(R.TAC03, 0) + COALESCE(R.TA042, 0) + COALESCE(R.TA031, 0) + "
    "COALESCE(R.TA033, 0) AS PKG FROM QMSTA R WHERE R.TA014 = 'Y' AND R.TA011 = '5' AND R.TA026 = (SELECT MAX(L.TA026) "
    "FROM QMSTA L WHERE L.COMPANY = R.COMPANY AND L.TA001 = R.TA001 AND L.TA002 = R.TA002 AND L.TA003 = R.TA003 AND L.TAC04 = R.TAC04 AND "
    "L.TA014 = 'Y')) RE";

std::unique_ptr<ProviderLevel> MakeHead()
{
    auto head = std::make_unique<ProviderLevel>();
    head->Table = FindTable("QMSTA");
    head->Alias = "QMSTA";
    head->ConfirmColumn = "TA014";
    head->SignOffColumn = "TA021";
    // The look-ups match one row each by its key; the arrival totals (one
    // row a batch) and the quantity awaiting re-inspection (the batch's last
    // confirmed inspection) give numbers only.
    head->TextJoins = "LEFT JOIN CMSMQ CMSMQ ON CMSMQ.MQ001 = QMSTA.TA001 "
                      "LEFT JOIN CMSMK MK06 ON MK06.MK001 = QMSTA.TA006 "
                      "LEFT JOIN CMSMK MK20 ON MK20.MK001 = QMSTA.TA020 "
                      "LEFT JOIN CMSMK MK30 ON MK30.MK001 = QMSTA.TA030 "
                      "LEFT JOIN CMSMC CMSMC ON CMSMC.MC001 = QMSTA.TA036 "
                      "LEFT JOIN ARVCD ARVCD ON ARVCD.CD001 = QMSTA.TA001 AND ARVCD.CD002 = QMSTA.TA002 AND "
                      "ARVCD.CD003 = QMSTA.TA003 "
                      "LEFT JOIN ARVCC ARVCC ON ARVCC.CC001 = ARVCD.CD001 AND ARVCC.CC002 = ARVCD.CD002 "
                      "LEFT JOIN PORTD PORTD ON PORTD.TD001 = ARVCD.CD010 AND PORTD.TD002 = ARVCD.CD011 AND "
                      "PORTD.TD003 = ARVCD.CD012 "
                      "LEFT JOIN PURMA SUP ON SUP.MA001 = ARVCC.CC005 "
                      "LEFT JOIN PURMA MAKER ON MAKER.MA001 = PORTD.TD017 "
                      "LEFT JOIN INVMB INVMB ON INVMB.MB001 = ARVCD.CD004";
    head->Joins = head->TextJoins + " LEFT JOIN " + kArrivalTotals +
        " ON TOT.COMPANY = QMSTA.COMPANY AND TOT.TA001 = QMSTA.TA001 AND TOT.TA002 = QMSTA.TA002 AND TOT.TA003 = QMSTA.TA003 "
        "LEFT JOIN " +
        kReinspection +
        " ON RE.COMPANY = QMSTA.COMPANY AND RE.TA001 = QMSTA.TA001 AND RE.TA002 = QMSTA.TA002 AND RE.TA003 = QMSTA.TA003 AND RE.TAC04 = QMSTA.TAC04";
    head->GroupAlias = "T";
    head->GroupKey = {"COMPANY", "TA001", "TA002", "TA003"};
    AddStoredColumns(*head);

    const std::string purchase = Text("ARVCD.CD010") + " || '-' || " + Text("ARVCD.CD011") + " || '-' || " + Text("ARVCD.CD012");
    const std::string uninspected = Num("ARVCD.CD008") + " - " + Num("TOT.RET") + " - " + Num("TOT.ACC") + " - " +
        Num("TOT.SCR") + " - " + Num("TOT.DES");
    const std::string packagesLeft = Num("ARVCD.CD023") + " - " + Num("TOT.ACCP") + " - " + Num("TOT.RETP") + " - " +
        Num("TOT.SCRP") + " - " + Num("TOT.DESP");
    for (ProviderColumn c : {
             Computed("TA001C", Text("CMSMQ.MQ002"), 10),
             Computed("TA001C2", Text("CMSMQ.MQ008"), 1),
             Computed("TA006C", Text("MK06.MK002"), 10),
             Computed("TA020C", Text("MK20.MK002"), 10),
             Computed("TA030C", Text("MK30.MK002"), 10),
             Computed("TA036C", Text("CMSMC.MC002"), 20),
             Computed("CD004C", Text("ARVCD.CD004"), 20),
             Computed("CD005C", Text("ARVCD.CD005"), 60),
             Computed("CD006C", Text("ARVCD.CD006"), 60),
             Computed("CD007C", Text("ARVCD.CD007"), 4),
             Computed("CD008C", Num("ARVCD.CD008"), 0),
             Computed("CD016C", Text("ARVCD.CD016"), 10),
             Computed("CD018C", Num("TOT.ACC"), 0),
             Computed("CD019C", Num("TOT.RET"), 0),
             Computed("CD022C", Text("ARVCD.CD022"), 4),
             Computed("CD023C", Num("ARVCD.CD023"), 0),
             Computed("CD024C", Num("TOT.ACCP"), 0),
             Computed("CD025C", Num("TOT.RETP"), 0),
             Computed("CD026C", Num("TOT.SCR"), 0),
             Computed("CD027C", Num("TOT.SCRP"), 0),
             Computed("CD028C", Num("TOT.DES"), 0),
             Computed("CD029C", Num("TOT.DESP"), 0),
             Computed("CD033C", Text("ARVCD.CD033"), 4),
             Computed("CD0123",
                 "CASE WHEN " + Text("ARVCD.CD010") + " = '' AND " + Text("ARVCD.CD011") + " = '' AND " +
                     Text("ARVCD.CD012") + " = '' THEN '' ELSE " + purchase + " END",
                 21),
             Computed("CC003C", Text("ARVCC.CC003"), 8),
             Computed("CC005C", Text("ARVCC.CC005"), 10),
             Computed("CC005C1", Text("SUP.MA002"), 20),
             Computed("CC010C", Text("ARVCC.CC010"), 8),
             Computed("TD017C", Text("PORTD.TD017"), 10),
             Computed("TD017C1", Text("MAKER.MA002"), 20),
             Computed("TD025C", "COALESCE(NULLIF(PORTD.TD025, ''), 'N')", 1),
             Computed("TD029C", Text("PORTD.TD029"), 20),
             Computed("MB091C", Text("INVMB.MB091"), 1),
             Computed("MB145C", Text("INVMB.MB145"), 1),
             Computed("MB077C", Text("INVMB.MB077"), 6),
             Computed("TA003C6C", uninspected, 0),
             Computed("CD023C1", packagesLeft, 0),
             Computed("TAC04C1", Num("RE.QTY"), 0),
             Computed("TAC04C2", Num("RE.PKG"), 0),
         })
        head->Columns.push_back(std::move(c));

    auto body = std::make_unique<ProviderLevel>();
    body->Table = FindTable("QMSTB");
    body->Alias = "QMSTB";
    body->Joins = "LEFT JOIN QMSME QMSME ON QMSME.ME001 = QMSTB.TB004";
    AddStoredColumns(*body);
    body->Columns.push_back(Computed("TB004C", Text("QMSME.ME002"), 30));

    auto foot = std::make_unique<ProviderLevel>();
    foot->Table = FindTable("QMSTC");
    foot->Alias = "QMSTC";
    foot->Joins = "LEFT JOIN QMSMH QMSMH ON QMSMH.MH001 = QMSTC.TC005";
    AddStoredColumns(*foot);
    foot->Columns.push_back(Computed("TC005C", Text("QMSMH.MH002"), 30));

    Nest(*body, std::move(foot), "qryFoot");
    Nest(*head, std::move(body), "qryBody");
    return head;
}

// A row's value, read alike from a row of values and from the database's
// cells of one.
bool SameValue(const SqlValue& a, const SqlValue& b) { return a == b; }
bool SameValue(const SqlValue& a, const SqlCell& b)
{
    if (a.Type() != b.Type)
        return false;
    switch (b.Type) {
    case SqlType::Integer: return a.AsInt() == b.Int;
    case SqlType::Real: return a.AsDouble() == b.Real;
    case SqlType::Text: return std::string_view(*a.TextIf()) == b.Bytes;
    case SqlType::Blob: {
        const SqlBlob& blob = a.AsBlob();
        return std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()) == b.Bytes;
    }
    default: return true;
    }
}
const SqlValue& OwnValue(const SqlValue& v) { return v; }
SqlValue OwnValue(const SqlCell& c) { return ToValue(c); }
void AppendText(std::string& out, const SqlValue& v)
{
    if (const std::string* text = v.TextIf())
        out += *text;
    else
        out += v.AsText();
}
void AppendText(std::string& out, const SqlCell& c)
{
    if (c.Type == SqlType::Text)
        out += c.Bytes;
    else
        out += ToValue(c).AsText();
}

// The values of row's columns as one text, into key (its room reused: a
// look-up per nested row allocates nothing).
template <class Row> void JoinKeyInto(std::string& key, const Row& row, const std::vector<int>& columns)
{
    key.clear();
    for (int c : columns) {
        AppendText(key, row[static_cast<std::size_t>(c)]);
        key += '\x1f';
    }
}

// True when row's values at columns are the ones values holds (copied by
// CopyValuesAt); false while values holds none.
template <class Row> bool SameValuesAt(const SqlRow& values, const Row& row, const std::vector<int>& columns)
{
    if (values.size() != columns.size() || columns.empty())
        return false;
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (!SameValue(values[k], row[static_cast<std::size_t>(columns[k])]))
            return false;
    return true;
}

template <class Row> void CopyValuesAt(SqlRow& values, const Row& row, const std::vector<int>& columns)
{
    values.resize(columns.size());
    for (std::size_t k = 0; k < columns.size(); ++k)
        values[k] = OwnValue(row[static_cast<std::size_t>(columns[k])]);
}

std::vector<int> IndexesOf(const SqlResult& r, const std::vector<std::string>& names, const ProviderLevel& level)
{
    std::vector<int> out;
    for (const std::string& n : names) {
        int i = level.ColumnIndex(n);
        if (i < 0 || i >= static_cast<int>(r.Columns.size()))
            throw EDatabaseError(AnsiString("Column " + n + " is missing from the provider's query"));
        out.push_back(i);
    }
    return out;
}

// Nested rows are read for this many parents at a time, which keeps every
// statement well inside the back ends' limits on bound values.
constexpr std::size_t kParentsPerQuery = 400;

std::size_t GrandparentPrefix(const ProviderLevel& level);

// The parents whose nested rows (level's child's) are to be read, added one
// by one: each parent by its key's text (the values of the child's
// ParentKey), and the keys the queries name. Read by the grandparent's key
// (GrandparentPrefix), only each grandparent's key is kept, once: the
// defects of thousands of items keep no values of their own.
class TParents {
public:
    // Each parent's key is the values of its row's columns.
    TParents(const ProviderLevel& level, std::vector<int> columns)
        : m_columns(std::move(columns)), m_prefix(GrandparentPrefix(level))
    {
        m_leading.assign(m_columns.begin(), m_columns.begin() + static_cast<std::ptrdiff_t>(m_prefix));
    }

    template <class Row> void Add(const Row& row)
    {
        JoinKeyInto(m_key, row, m_columns);
        AddKey(m_key);
        if (m_prefix > 0) {
            // The parents of one grandparent mostly come together: one
            // whose grandparent is the last one's was seen with it.
            if (SameValuesAt(m_lastLeading, row, m_leading))
                return;
            CopyValuesAt(m_lastLeading, row, m_leading);
            JoinKeyInto(m_key, row, m_leading);
            if (!m_seen.insert(m_key).second)
                return;
        }
        SqlRow& asked = m_asked.emplace_back();
        for (int c : m_prefix > 0 ? m_leading : m_columns)
            asked.push_back(OwnValue(row[static_cast<std::size_t>(c)]));
    }
    bool Empty() const { return m_count == 0; }
    // The parent whose key's text is key (the first of equal ones), -1 for
    // none.
    int Find(std::string_view key) const
    {
        if (m_ascending) {
            // Keys that only ever grew are all different, and sorted.
            int lo = 0, hi = m_count;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (KeyAt(mid) < key)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return lo < m_count && KeyAt(lo) == key ? lo : -1;
        }
        Index();
        const auto it = m_index.Map.find(key);
        return it == m_index.Map.end() ? -1 : it->second;
    }
    // The same, tried first on the parent added after after: the rows of
    // the parents mostly come in the order the parents were added.
    int Find(std::string_view key, int after) const
    {
        const int next = after + 1;
        if (after >= -1 && next < m_count && KeyAt(next) == key) {
            if (m_ascending)
                return next;
            Index();
            return m_index.First[static_cast<std::size_t>(next)];
        }
        return Find(key);
    }
    // The keys the queries name: each parent's, or each grandparent's once.
    const std::vector<SqlRow>& Asked() const { return m_asked; }
    std::size_t Prefix() const { return m_prefix; }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    // The parents' keys are kept one after another in blocks of text: tens
    // of thousands of items make as many parents of their defects, and a
    // text and a table entry of each cost more than the look-ups they serve.
    // The rows come in key order, so their keys mostly ascend; only when
    // they do not are they indexed, on the first look-up.
    void AddKey(std::string_view key)
    {
        if (m_ascending && m_count > 0 && !(KeyAt(m_count - 1) < key))
            m_ascending = false;
        if (m_blocks.empty() || kKeyBlock - m_blockUsed < key.size()) {
            m_blocks.push_back(std::make_unique<char[]>(std::max(kKeyBlock, key.size())));
            m_blockUsed = 0;
        }
        char* at = m_blocks.back().get() + m_blockUsed;
        std::copy(key.begin(), key.end(), at);
        m_blockUsed += key.size();
        m_keyAt.emplace_back(at, key.size());
        ++m_count;
        m_index.Built = false;
    }
    std::string_view KeyAt(int i) const { return m_keyAt[static_cast<std::size_t>(i)]; }
    // Each key's first parent (a parent with the key of one before it has
    // that one's).
    void Index() const
    {
        if (m_index.Built)
            return;
        m_index.Map.clear();
        m_index.First.resize(static_cast<std::size_t>(m_count));
        for (int i = 0; i < m_count; ++i)
            m_index.First[static_cast<std::size_t>(i)] = m_index.Map.emplace(KeyAt(i), i).first->second;
        m_index.Built = true;
    }
    // (A copy or a move starts without an index.)
    struct TIndex {
        TIndex() = default;
        TIndex(const TIndex&) {}
        TIndex& operator=(const TIndex&)
        {
            Map.clear();
            First.clear();
            Built = false;
            return *this;
        }
        std::unordered_map<std::string_view, int, TextHash, std::equal_to<>> Map;
        std::vector<int> First;
        bool Built = false;
    };

    std::vector<int> m_columns, m_leading;
    std::size_t m_prefix;
    // Blocks of a size the heap serves from its free room, never mapped on
    // their own.
    static constexpr std::size_t kKeyBlock = 32 << 10;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockUsed = 0;
    std::vector<std::string_view> m_keyAt; // each parent's key, in its block
    bool m_ascending = true;
    mutable TIndex m_index;
    std::unordered_set<std::string> m_seen;
    std::vector<SqlRow> m_asked;
    SqlRow m_lastLeading;
    std::string m_key;
    int m_count = 0;
};

// The parents of level's child among rows, row by row.
TParents ParentsOf(const ProviderLevel& level, const SqlResult& rows)
{
    TParents parents(level, IndexesOf(rows, level.Child->ParentKey, level));
    for (const SqlRow& row : rows.Rows)
        parents.Add(row);
    return parents;
}

// How many leading columns of the link from level's child to level are
// the link from level to its own parent, and lead the child's primary key
// too: the rows of the child under many parents of one grandparent are then
// read by the grandparent's key alone, a range of the child's key, in place
// of a look-up per parent (the defects of thousands of items: one range per
// document). 0 when there is no such prefix.
std::size_t GrandparentPrefix(const ProviderLevel& level)
{
    const ProviderLevel& child = *level.Child;
    std::size_t m = 0;
    while (m < level.ParentLink.size() && m < child.ParentKey.size() && m < child.Table->PrimaryKey.size() &&
        SameText(child.ParentKey[m], level.ParentLink[m]))
        ++m;
    if (m == child.ParentLink.size())
        return 0; // the whole link: nothing to gain
    for (std::size_t k = 0; k < m; ++k) {
        const auto& pk = child.Table->PrimaryKey;
        if (std::none_of(pk.begin(), pk.begin() + static_cast<std::ptrdiff_t>(m),
                [&](const std::string& c) { return SameText(c, child.ParentLink[k]); }))
            return 0;
    }
    return m;
}

// Reads the nested rows of level's child for parents, a batch of parents a
// query, and hands each row to take as it comes, with the index of the
// parent it belongs to (-1 for none); batchDone, when given, follows each
// query's last row.
void StreamNestedRows(Storage& db, const ProviderLevel& level, const TParents& parents,
    const std::function<void(SqlCells nested, int parent)>& take, const std::function<void()>& batchDone = {})
{
    const ProviderLevel& child = *level.Child;
    std::vector<int> link;
    for (const std::string& n : child.ParentLink)
        link.push_back(child.ColumnIndex(n));
    // Read by the grandparent's key, the rows of parents not asked for are
    // left out here.
    const std::vector<SqlRow>& asked = parents.Asked();
    const std::size_t prefix = parents.Prefix();
    const std::size_t width = prefix > 0 ? prefix : child.ParentLink.size();
    std::string on;
    for (std::size_t k = 0; k < width; ++k)
        on += (k ? " AND " : "") + child.Alias + "." + child.ParentLink[k] + " = K.column" + std::to_string(k + 1);
    std::string tuple = "(";
    for (std::size_t k = 0; k < width; ++k)
        tuple += k ? ", ?" : "?";
    tuple += ")";

    for (std::size_t first = 0; first < asked.size(); first += kParentsPerQuery) {
        std::size_t last = std::min(asked.size(), first + kParentsPerQuery);
        std::string values;
        SqlParams params = child.SelectParams();
        for (std::size_t i = first; i < last; ++i) {
            values += (i > first ? ", " : "") + tuple;
            params.insert(params.end(), asked[i].begin(), asked[i].end());
        }
        // CROSS JOIN keeps the list of parents the outer loop on SQLite, so
        // each parent finds its rows through the key's index, in key order;
        // there the rows need no sort of their own.
        std::string sql = child.SelectList() + " FROM (VALUES " + values + ") K CROSS JOIN " + child.Table->Name + " " +
            child.Alias + (child.Joins.empty() ? "" : " " + child.Joins) + " WHERE " + on;
        if (db.Dialect() != SqlDialect::SQLite)
            sql += " ORDER BY " + child.KeyOrder();
        std::string key;
        // The rows of one parent come one after another: a row linked by the
        // same values as the row before it is under the same parent, found
        // without its key's text.
        SqlRow linked;
        int parent = -1;
        db.QueryEachCells(sql, params, [&](SqlCells nested) {
            for (int c : link)
                if (c < 0 || c >= static_cast<int>(nested.size()))
                    throw EDatabaseError(AnsiString("A parent link column is missing from the provider's query"));
            if (!SameValuesAt(linked, nested, link)) {
                JoinKeyInto(key, nested, link);
                parent = parents.Find(key, parent);
                CopyValuesAt(linked, nested, link);
            }
            if (parent >= 0 || prefix == 0)
                take(nested, parent);
        });
        if (batchDone)
            batchDone();
    }
}

// Reads the nested rows of level's child for the parent rows, a batch of
// parents a query, and hands each answer to take together with, for each of
// its rows, the index in rows of the parent it belongs to (-1 for none).
void ReadNestedRows(Storage& db, const ProviderLevel& level, const SqlResult& rows,
    const std::function<void(const SqlResult& nested, const std::vector<int>& parents)>& take)
{
    SqlResult batch;
    batch.Columns.resize(level.Child->Columns.size());
    std::vector<int> parents;
    StreamNestedRows(
        db, level, ParentsOf(level, rows),
        [&](SqlCells nested, int parent) {
            SqlRow& row = batch.Rows.emplace_back();
            row.reserve(nested.size());
            for (const SqlCell& cell : nested)
                row.push_back(ToValue(cell));
            parents.push_back(parent);
        },
        [&] {
            take(batch, parents);
            batch.Rows.clear();
            parents.clear();
        });
}

} // namespace

ProviderColumn StoredColumn(const TableDef& table, const std::string& alias, const ColumnDef& column)
{
    ProviderColumn c;
    c.Name = column.Name;
    c.Expr = alias + "." + column.Name;
    c.Type = FieldTypeOf(column.Kind);
    c.Size = column.Kind == ColumnKind::Text || column.Kind == ColumnKind::Date ? column.Size : 0;
    c.Stored = true;
    for (const std::string& k : table.PrimaryKey)
        c.Key = c.Key || SameText(k, column.Name);
    return c;
}

void ProviderSession::RememberSize(std::string key, std::int64_t flag, std::uint64_t bytes) const
{
    constexpr std::size_t kMaxKnownSizes = 4096;
    if (KnownSizes.size() >= kMaxKnownSizes && !KnownSizes.count(key))
        KnownSizes.clear();
    KnownSizes[std::move(key)] = {flag, bytes};
}

std::string KnownSizeKey(const std::string& table, const SqlParams& key)
{
    std::string out = table;
    for (const SqlValue& v : key) {
        out += '\x1f';
        if (!v.IsNull())
            out += v.AsText();
    }
    return out;
}

std::optional<std::int64_t> FlagNumber(const SqlValue& flag)
{
    switch (flag.Type()) {
    case SqlType::Null: return 0;
    case SqlType::Integer: return flag.AsInt();
    case SqlType::Real: return std::llround(flag.AsDouble());
    default: return std::nullopt;
    }
}

int ProviderLevel::ColumnIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < Columns.size(); ++i)
        if (SameText(Columns[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

std::vector<TPacketColumn> ProviderLevel::PacketColumns() const
{
    std::vector<TPacketColumn> out;
    for (const ProviderColumn& c : Columns) {
        TPacketColumn pc;
        pc.Name = c.Name;
        pc.DataType = c.Type;
        pc.Size = c.Size;
        pc.ReadOnly = !c.Stored;
        pc.ProviderFlags = {};
        if (c.Stored)
            pc.ProviderFlags << pfInUpdate << pfInWhere;
        if (c.Key)
            pc.ProviderFlags << pfInKey;
        out.push_back(std::move(pc));
    }
    if (Child) {
        TPacketColumn nested;
        nested.Name = NestedName;
        nested.DataType = ftDataSet;
        nested.Children = Child->PacketColumns();
        out.push_back(std::move(nested));
    }
    return out;
}

std::string ProviderLevel::SelectList() const
{
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        sql += i ? ", " : "";
        sql += Columns[i].Expr;
        if (!Columns[i].Stored)
            sql += " AS " + Columns[i].Name;
    }
    return sql;
}

SqlParams ProviderLevel::SelectParams() const
{
    SqlParams out;
    for (const ProviderColumn& c : Columns)
        out.insert(out.end(), c.Params.begin(), c.Params.end());
    return out;
}

std::string ProviderLevel::FromClause() const
{
    return Table->Name + " " + Alias + (Joins.empty() ? "" : " " + Joins);
}

std::string ProviderLevel::TextFromClause() const
{
    return TextJoins.empty() ? FromClause() : Table->Name + " " + Alias + " " + TextJoins;
}

std::string ProviderLevel::KeyOrder() const
{
    std::string out;
    for (const std::string& k : Table->PrimaryKey)
        out += (out.empty() ? "" : ", ") + Alias + "." + k;
    return out;
}

const ProviderLevel& InspectionLevels()
{
    static const std::unique_ptr<ProviderLevel> levels = MakeHead();
    return *levels;
}

const ConditionScope& InspectionScope()
{
    static const ConditionScope scope = [] {
        ConditionScope s;
        for (const char* t : {"QMSTA", "CMSMQ", "CMSMC", "ARVCD", "ARVCC", "PORTD", "INVMB"})
            s.AddTable(*FindTable(t), t);
        for (const char* t : {"QMSTB", "QMSME", "QMSTC", "QMSMH"})
            s.AllowInSubquery(*FindTable(t));
        return s;
    }();
    return scope;
}

std::unique_ptr<ProviderLevel> PlainLevel(const TableDef& table)
{
    auto level = std::make_unique<ProviderLevel>();
    level->Table = &table;
    level->Alias = table.Name;
    AddStoredColumns(*level);
    return level;
}

AnsiString ToPacketText(std::string_view utf8, int codePage)
{
    // Plain ASCII reads the same in every code page the clients use.
    if (IsAscii(utf8))
        return AnsiString(utf8);
    return Utf8ToAnsi(utf8, codePage);
}

namespace {

// Where among count choices a choice column's number points: 1 is the
// first; 0 (no rule matched) points at none.
std::optional<std::size_t> ChoiceAt(const SqlValue& value, std::size_t count)
{
    const std::int64_t n = value.AsInt();
    if (n <= 0 || n > static_cast<std::int64_t>(count))
        return std::nullopt;
    return static_cast<std::size_t>(n - 1);
}

// The text a choice column's number stands for (empty for none).
std::string_view ChoiceOf(const ProviderColumn& column, const SqlValue& value)
{
    const auto at = ChoiceAt(value, column.Choices.size());
    return at ? std::string_view(column.Choices[*at]) : std::string_view();
}

} // namespace

std::string FromPacketText(const AnsiString& text, int codePage)
{
    if (IsAscii(text.view()))
        return text.str();
    // What the client sends is stored as it was meant or not at all: bytes
    // the code page does not define raise EConvertError.
    return AnsiToWideStrict(text, codePage).ToUtf8();
}

Variant ToPacketValue(const SqlValue& value, TFieldType type, int codePage)
{
    if (value.IsNull())
        return Null();
    switch (type) {
    case ftFloat: return value.AsDouble();
    case ftInteger: return static_cast<int>(value.AsInt());
    case ftBlob: {
        if (value.Type() == SqlType::Blob)
            return VarArrayFromBytes(std::span<const std::uint8_t>(value.AsBlob()));
        return VarArrayFromBytes(std::string_view(value.AsText()));
    }
    default: {
        std::string text = value.AsText();
        if (IsAscii(text))
            return AnsiString(std::move(text));
        return Utf8ToAnsi(text, codePage);
    }
    }
}

SqlValue FromPacketValue(const Variant& value, ColumnKind kind, int codePage)
{
    if (value.IsNull() || value.IsEmpty())
        return nullptr;
    switch (kind) {
    case ColumnKind::Number: return value.AsDouble();
    case ColumnKind::Integer: return value.AsInt64();
    case ColumnKind::Blob: {
        std::string bytes = VarArrayToByteString(value);
        return SqlBlob(bytes.begin(), bytes.end());
    }
    default: return FromPacketText(value.AsString(), codePage);
    }
}

namespace {

// " [WHERE where] ORDER BY order|key [LIMIT count OFFSET offset]".
std::string WhereAndOrder(const ProviderLevel& level, const std::string& where, const std::string& order,
    SqlDialect dialect, int count, int offset)
{
    std::string sql;
    if (!where.empty())
        sql += " WHERE " + where;
    // The key ends every order, so that packets cut the same sequence of
    // rows every time the query runs.
    sql += " ORDER BY " + (order.empty() ? "" : order + ", ") + level.KeyOrder();
    if (count >= 0)
        sql += " LIMIT " + std::to_string(count);
    else if (offset > 0)
        sql += dialect == SqlDialect::PostgreSQL ? " LIMIT ALL" : " LIMIT -1";
    if (offset > 0)
        sql += " OFFSET " + std::to_string(offset);
    return sql;
}

} // namespace

CompiledSql ReadStatement(const ProviderLevel& level, const CompiledSql& where, const CompiledSql& order,
    SqlDialect dialect, int count, int offset)
{
    CompiledSql out;
    out.Params = level.SelectParams();
    std::string from = level.FromClause();
    const std::size_t mark = level.GroupKey.empty() ? std::string::npos : from.find(kGroupRowsMark);
    if (mark != std::string::npos) {
        // The groups of the rows read: the same condition, and for a part
        // of them the same order and part, on the level's table with the
        // look-ups the condition and the order may name (TextJoins: every
        // join but the group figures'); none of them adds or drops a row.
        const bool part = count >= 0 || offset > 0;
        std::string grouped, reading;
        for (const std::string& k : level.GroupKey) {
            grouped += (grouped.empty() ? "" : ", ") + level.GroupAlias + "." + k;
            reading += (reading.empty() ? "" : ", ") + level.Alias + "." + k;
        }
        std::string rows = "SELECT " + reading + " FROM " + level.Table->Name + " " + level.Alias +
            (level.TextJoins.empty() ? "" : " " + level.TextJoins);
        if (part)
            rows += WhereAndOrder(level, where.Sql, order.Sql, dialect, count, offset);
        else if (!where.Sql.empty())
            rows += " WHERE " + where.Sql;
        from.replace(mark, std::strlen(kGroupRowsMark), "(" + grouped + ") IN (" + rows + ") AND");
        out.Params.insert(out.Params.end(), where.Params.begin(), where.Params.end());
        if (part)
            out.Params.insert(out.Params.end(), order.Params.begin(), order.Params.end());
    }
    out.Sql = level.SelectList() + " FROM " + from + WhereAndOrder(level, where.Sql, order.Sql, dialect, count, offset);
    out.Params.insert(out.Params.end(), where.Params.begin(), where.Params.end());
    out.Params.insert(out.Params.end(), order.Params.begin(), order.Params.end());
    return out;
}

std::vector<TPacketRow> BuildPacketRows(Storage& db, const ProviderLevel& level, const SqlResult& rows, int codePage)
{
    std::vector<TPacketRow> out;
    out.reserve(rows.Rows.size());
    const std::size_t width = level.Columns.size();
    for (const SqlRow& row : rows.Rows) {
        TPacketRow pr;
        pr.Values.reserve(width + (level.Child ? 1 : 0));
        for (std::size_t c = 0; c < width; ++c) {
            const ProviderColumn& column = level.Columns[c];
            pr.Values.push_back(column.Choices.empty() || row[c].IsNull()
                    ? ToPacketValue(row[c], column.Type, codePage)
                    : Variant(ToPacketText(ChoiceOf(column, row[c]), codePage)));
        }
        if (level.Child) {
            pr.Values.push_back(Null());
            pr.Nested.resize(1);
        }
        out.push_back(std::move(pr));
    }
    if (!level.Child || rows.Rows.empty())
        return out;

    const ProviderLevel& child = *level.Child;
    ReadNestedRows(db, level, rows, [&](const SqlResult& nested, const std::vector<int>& parents) {
        std::vector<TPacketRow> nestedRows = BuildPacketRows(db, child, nested, codePage);
        for (std::size_t n = 0; n < nested.Rows.size(); ++n)
            if (parents[n] >= 0)
                out[static_cast<std::size_t>(parents[n])].Nested[0].push_back(std::move(nestedRows[n]));
    });
    return out;
}

namespace {

// The choice texts of a level's columns in the packet's code page, column
// by column (empty for a column without choices).
using TChoiceTexts = std::vector<std::vector<AnsiString>>;

TChoiceTexts ChoiceTexts(const ProviderLevel& level, int codePage)
{
    TChoiceTexts out;
    for (std::size_t c = 0; c < level.Columns.size(); ++c) {
        if (level.Columns[c].Choices.empty())
            continue;
        out.resize(level.Columns.size());
        for (const std::string& choice : level.Columns[c].Choices)
            out[c].push_back(ToPacketText(choice, codePage));
    }
    return out;
}

// A cell's number as SqlValue reads one: texts and blobs through their
// value (rare in a number column).
std::int64_t CellInt(const SqlCell& c)
{
    return c.Type == SqlType::Integer ? c.Int : c.Type == SqlType::Real ? static_cast<std::int64_t>(c.Real) : ToValue(c).AsInt();
}
double CellDouble(const SqlCell& c)
{
    return c.Type == SqlType::Real ? c.Real : c.Type == SqlType::Integer ? static_cast<double>(c.Int) : ToValue(c).AsDouble();
}

// Adds one row, read from its cells: their texts go into the row's record
// from where they are, copied once.
void AddPacketRow(TPacketBuilder::TLevel& out, const ProviderLevel& level, SqlCells row, int master, int codePage,
    const TChoiceTexts& choices)
{
    out.BeginRow(master);
    const std::size_t width = level.Columns.size();
    for (std::size_t c = 0; c < width; ++c) {
        const SqlCell& value = row[c];
        if (value.Type == SqlType::Null)
            continue;
        const int col = static_cast<int>(c);
        if (c < choices.size() && !choices[c].empty()) {
            const std::int64_t n = CellInt(value);
            const bool known = n > 0 && n <= static_cast<std::int64_t>(choices[c].size());
            out.SetTextInPlace(col, known ? choices[c][static_cast<std::size_t>(n - 1)].view() : std::string_view());
            continue;
        }
        switch (level.Columns[c].Type) {
        case ftFloat: out.SetFloat(col, CellDouble(value)); break;
        case ftInteger: out.SetInt(col, static_cast<int>(CellInt(value))); break;
        case ftBlob:
            if (value.Type == SqlType::Blob || value.Type == SqlType::Text)
                out.SetTextInPlace(col, value.Bytes);
            else
                out.SetText(col, ToValue(value).AsText());
            break;
        default: {
            const bool held = value.Type == SqlType::Text || value.Type == SqlType::Blob;
            const std::string converted = held ? std::string() : ToValue(value).AsText();
            const std::string_view text = held ? value.Bytes : std::string_view(converted);
            // The row's texts stay where they are until the row ends.
            if (held && IsAscii(text))
                out.SetTextInPlace(col, text);
            else if (IsAscii(text))
                out.SetText(col, text);
            else
                out.SetText(col, Utf8ToAnsi(text, codePage).view());
            break;
        }
        }
    }
    out.EndRow();
}

void AddPacketRow(TPacketBuilder::TLevel& out, const ProviderLevel& level, const SqlRow& row, int master, int codePage,
    const TChoiceTexts& choices, std::vector<SqlCell>& cells)
{
    CellsOf(row, cells);
    AddPacketRow(out, level, cells, master, codePage, choices);
}

// Adds the nested rows of level's child to out (the child's level of the
// packet) for the parents with the keys given, whose rows start at base in
// the level above; then, the same way, the rows below them. Each row goes
// into the packet as it is read: only the keys of its own nested rows stay.
void AddNestedPacketRows(Storage& db, TPacketBuilder::TLevel& out, const ProviderLevel& level, const TParents& parents,
    int base, int codePage)
{
    const ProviderLevel& child = *level.Child;
    const int childBase = out.RowCount();
    const TChoiceTexts choices = ChoiceTexts(child, codePage);
    std::vector<int> keyColumns;
    std::optional<TParents> below;
    if (child.Child) {
        for (const std::string& n : child.Child->ParentKey)
            keyColumns.push_back(child.ColumnIndex(n));
        below.emplace(child, keyColumns);
    }
    StreamNestedRows(db, level, parents, [&](SqlCells row, int parent) {
        AddPacketRow(out, child, row, parent >= 0 ? base + parent : -1, codePage, choices);
        if (!below)
            return;
        for (int c : keyColumns)
            if (c < 0 || c >= static_cast<int>(row.size()))
                throw EDatabaseError(AnsiString("A key column is missing from the provider's query"));
        below->Add(row);
    });
    if (below && !below->Empty())
        AddNestedPacketRows(db, out.Nested(), child, *below, childBase, codePage);
}

// Adds rows of level to out, row i under master row masters[i] of the level
// above (-1 for none), then reads their nested rows.
void AddPacketRows(Storage& db, TPacketBuilder::TLevel& out, const ProviderLevel& level, const SqlResult& rows,
    const std::vector<int>& masters, int codePage)
{
    const int base = out.RowCount();
    const TChoiceTexts choices = ChoiceTexts(level, codePage);
    std::vector<SqlCell> cells;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i)
        AddPacketRow(out, level, rows.Rows[i], masters.empty() ? -1 : masters[i], codePage, choices, cells);
    if (level.Child && !rows.Rows.empty())
        AddNestedPacketRows(db, out.Nested(), level, ParentsOf(level, rows), base, codePage);
}

} // namespace

Variant BuildPacket(Storage& db, const ProviderLevel& level, const SqlResult& rows, int codePage, TDetails details)
{
    TPacketBuilder builder(level.PacketColumns());
    if (details == TDetails::OnDemand && level.Child) {
        builder.Top().LeaveOutNested();
        const TChoiceTexts choices = ChoiceTexts(level, codePage);
        std::vector<SqlCell> cells;
        for (const SqlRow& row : rows.Rows)
            AddPacketRow(builder.Top(), level, row, -1, codePage, choices, cells);
    } else {
        AddPacketRows(db, builder.Top(), level, rows, {}, codePage);
    }
    return builder.Finish();
}

} // namespace appserver
