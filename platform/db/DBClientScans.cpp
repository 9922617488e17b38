// The client data set's scans: one stored field over many rows, read
// from the column cache without moving the cursor.

#include "platform/db/DBClient.h"

#include "platform/db/DBClient_p.h"

using namespace detail;

// ---------------------------------------------------------------------------
// Scans

namespace {

// The kind picked for a column decides which cached vector a scan reads: text comes from S, floats
// from D, whole numbers and currency from I, with currency scaled on the way out. For kNoValue,
// AsFloat gives 0 and AsBytes an empty view.
enum : int { kText, kFloat, kWhole, kCurrency, kNoValue };

} // namespace

// The argument is a place in the scan, not a row id: m_ids turns it into the id that indexes the
// cached values. With ids {4, 7}, IsNull(1) looks at entry 7. Text carries its null mark in the
// cached text itself, the other kinds in the Null vector.
bool TColumnScan::IsNull(int i) const
{
    const std::size_t id = static_cast<std::size_t>((*m_ids)[static_cast<std::size_t>(i)]);
    return m_kind == kText ? m_values->S[id].Null() : m_values->Null[id] != 0;
}

double TColumnScan::AsFloat(int i) const
{
    const std::size_t id = static_cast<std::size_t>((*m_ids)[static_cast<std::size_t>(i)]);
    switch (m_kind) {
    case kFloat: return m_values->D[id];
    case kWhole: return static_cast<double>(m_values->I[id]);
    // Currency is cached as a whole number of ten-thousandths, so 1234500 comes back as 123.45.
    case kCurrency: return static_cast<double>(m_values->I[id]) / 10000.0;
    default: return 0;
    }
}

std::string_view TColumnScan::AsBytes(int i) const
{
    if (m_kind != kText)
        return {};
    const TCachedText& t = m_values->S[static_cast<std::size_t>((*m_ids)[static_cast<std::size_t>(i)])];
    return t.Null() ? std::string_view() : t.View();
}

TColumnScan TClientDataSet::ScanColumn(const TField* field, bool allRows) const
{
    return std::move(ScanColumns({field}, allRows).front());
}

std::vector<TColumnScan> TClientDataSet::ScanColumns(std::initializer_list<const TField*> fields, bool allRows) const
{
    std::vector<TColumnScan> out(fields.size());
    TRowStore* s = Active() ? Store() : nullptr;
    if (!s)
        return out;
    std::vector<int> columns, storage; // storage: per field, its column or -1
    std::size_t i = 0;
    for (const TField* field : fields) {
        TColumnScan& scan = out[i++];
        storage.push_back(-1);
        // A field refused here keeps its default scan and a -1 in storage, so the results still
        // line up with the fields asked for.
        if (!field || field->DataSet() != this || field->FieldKind() != fkData || field->DataType() == ftDataSet
            || field->StorageIndex < 0 || field->StorageIndex >= ColumnCount())
            continue;
        storage.back() = field->StorageIndex;
        switch (Layout().Columns[static_cast<std::size_t>(field->StorageIndex)].Kind) {
        case TSlotKind::Var: scan.m_kind = kText; break;
        case TSlotKind::F64: scan.m_kind = kFloat; break;
        case TSlotKind::Cur: scan.m_kind = kCurrency; break;
        case TSlotKind::None: scan.m_kind = kNoValue; break;
        default: scan.m_kind = kWhole; break;
        }
        columns.push_back(field->StorageIndex);
    }
    if (columns.empty())
        return out;
    // One id list serves all the scans of this call, and shared ownership keeps it alive for as
    // long as one of them holds it.
    auto ids = std::make_shared<std::vector<int>>();
    EnsureView();
    if (allRows) {
        s->CacheColumns(columns);
        const std::vector<std::uint8_t>& live = s->LiveRows();
        ids->reserve(s->Order.size());
        for (int id : s->Order)
            if (live[static_cast<std::size_t>(id)])
                ids->push_back(id);
    } else {
        // The view's own records are at hand: the columns fill from them.
        const TRowStore::TLiveRows rows{m_view, m_viewRecs};
        s->CacheColumns(columns, m_viewHoldsAll && m_viewRecs.size() == m_view.size() ? &rows : nullptr);
        *ids = m_view;
    }
    for (i = 0; i < out.size(); ++i) {
        if (storage[i] < 0)
            continue;
        // The columns are looked up only now, after CacheColumns has been asked for all of them.
        out[i].m_values = &s->CachedColumn(storage[i]);
        out[i].m_ids = ids;
    }
    return out;
}

std::vector<int> TClientDataSet::ChangedRowPositions() const
{
    std::vector<int> out;
    TRowStore* s = Active() ? Store() : nullptr;
    if (!s)
        return out;
    EnsureView();
    if (s->ChangesKnown) {
        // The marked rows alone are looked at; the view gives their places.
        std::vector<std::uint8_t> changed;
        for (int id : s->MarkedRows()) {
            if (!HasChanges(s->Rows[static_cast<std::size_t>(id)]))
                continue;
            // The first changed row sizes the flags and fills them with zeros; later calls leave
            // them alone. Flags still empty after the loop mean that no change was found, which
            // spares the walk over the view.
            changed.resize(s->Rows.size());
            changed[static_cast<std::size_t>(id)] = 1;
        }
        if (changed.empty())
            return out;
        // Walking the view gives the positions in ascending order and leaves out changed rows that
        // it does not show.
        for (std::size_t pos = 0; pos < m_view.size(); ++pos)
            if (changed[static_cast<std::size_t>(m_view[pos])])
                out.push_back(static_cast<int>(pos));
        return out;
    }
    for (std::size_t pos = 0; pos < m_view.size(); ++pos)
        if (HasChanges(s->Rows[static_cast<std::size_t>(m_view[pos])]))
            out.push_back(static_cast<int>(pos));
    return out;
}
