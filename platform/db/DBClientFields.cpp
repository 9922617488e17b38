// The client data set's field values: the browsed row's read straight
// from its record, every other read, and writes into the edit buffer.

#include "platform/db/DBClient.h"

#include "platform/db/DBClient_p.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/SysUtils.h"

using namespace detail;

// ---------------------------------------------------------------------------
// Field values

const TRow* TClientDataSet::ReadRow() const
{
    TRowStore* s = Store();
    if (!s)
        return nullptr;
    if (m_state == dsFilter && m_filterRow >= 0)
        return &s->Rows[static_cast<std::size_t>(m_filterRow)];
    EnsureView();
    if (m_recordOverride > 0 && m_recordOverride <= static_cast<int>(m_view.size()))
        return &s->Rows[static_cast<std::size_t>(m_view[static_cast<std::size_t>(m_recordOverride - 1)])];
    if (m_pos < 0)
        return nullptr;
    return &s->Rows[static_cast<std::size_t>(m_view[static_cast<std::size_t>(m_pos)])];
}

Variant TClientDataSet::ReadStored(const TRow& row, int storage) const
{
    int cols = ColumnCount();
    if (storage < cols)
        return ReadValue(Layout(), row.Cur, storage);
    std::size_t e = static_cast<std::size_t>(storage - cols);
    return row.Extra && e < row.Extra->size() ? (*row.Extra)[e] : Null();
}

// The browsed row's record when the view it lies in is up to date (else
// nullptr, and the caller takes the full way), kept for the next reads.
const std::uint8_t* TClientDataSet::TakeBrowsedRecord() const
{
    m_browsed.Epoch = 0;
    if (m_state != dsBrowse || m_recordOverride != 0 || !m_holder || m_pos < 0)
        return nullptr;
    const TRowStore* s = m_holder->Store.get();
    if (!ViewIsCurrent(s))
        return nullptr;
    const std::size_t pos = static_cast<std::size_t>(m_pos);
    const bool recsAtHand = m_viewRecs.size() == m_view.size();
    const std::uint8_t* rec = recsAtHand ? m_viewRecs[pos] : s->Rows[static_cast<std::size_t>(m_view[pos])].Cur.Data;
    if (!rec)
        return nullptr;
    if (s->Layout != m_boundLayout)
        const_cast<TClientDataSet*>(this)->RebindReadSlots(s->Layout);
    // A scan takes the rows in turn: the next row's record (its first
    // lines) is on its way while this row is read, rather than fetched from
    // memory when the cursor gets there.
    if (pos + 1 < m_view.size()) {
        constexpr std::uint32_t kLine = 64, kLines = 4;
        if (!recsAtHand && pos + 2 < m_view.size())
            __builtin_prefetch(&s->Rows[static_cast<std::size_t>(m_view[pos + 2])]);
        const std::uint8_t* next = recsAtHand ? m_viewRecs[pos + 1] : nullptr;
        std::uint32_t size = kLine * kLines;
        if (!recsAtHand) {
            const detail::TRecData& r = s->Rows[static_cast<std::size_t>(m_view[pos + 1])].Cur;
            next = r.Data;
            size = std::min(size, r.Size);
        }
        if (next)
            for (std::uint32_t at = 0; at < size; at += kLine)
                __builtin_prefetch(next + at);
    }
    m_browsed.Layout = s->Layout.get();
    m_browsed.Rec = rec;
    m_browsed.Epoch = CursorEpoch.load(std::memory_order_relaxed);
    return rec;
}

// The rows under the cursor came in another layout of the same columns (a
// refresh): the fields read them by its read slots from now on.
void TClientDataSet::RebindReadSlots(const std::shared_ptr<const TLayout>& layout)
{
    const std::size_t cols = layout->ReadSlots.size();
    for (TField* f : m_fields.List()) {
        if (f->FieldKind() != fkData || f->StorageIndex < 0)
            continue;
        if (static_cast<std::size_t>(f->StorageIndex) < cols)
            f->BrowsedSlot = layout->ReadSlots[static_cast<std::size_t>(f->StorageIndex)];
        else
            f->BrowsedBy = nullptr;
    }
    m_boundLayout = layout;
}

Variant TClientDataSet::GetFieldValue(const TField* field) const
{
    int storage = field->StorageIndex;
    // The common case first: a stored field of the browsed row, with the
    // view up to date.
    if (field->FieldKind() == fkData && storage >= 0) {
        if (BrowsedRecordHolds() || TakeBrowsedRecord()) {
            if (static_cast<std::size_t>(storage) < m_boundLayout->ReadSlots.size())
                return ReadBrowsedValue(m_browsed, field->BrowsedSlot, storage);
        }
    }
    return ReadField(field);
}

// Every other read: the edit buffer, calculated fields, old values, the
// key of a search, the row a filter or a painting link looks at.
Variant TClientDataSet::ReadField(const TField* field) const
{
    int storage = field->StorageIndex;
    if (storage < 0 || !Store())
        return Null();
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
        const std::vector<Variant>& calc = CalcBuffer();
        return static_cast<std::size_t>(storage) < calc.size() ? calc[static_cast<std::size_t>(storage)] : Null();
    }
    if (field->DataType() == ftDataSet)
        return Null();
    if (m_state == dsSetKey)
        return m_key[static_cast<std::size_t>(storage)];
    if (m_state == dsOldValue) {
        const TRow* row = ReadRow();
        if (!row)
            return Null();
        if (row->Orig.Assigned() && storage < ColumnCount())
            return ReadValue(Layout(), row->Orig.Get(), storage);
        return ReadStored(*row, storage);
    }
    if (m_hasBuffer && m_recordOverride == 0 && m_state != dsFilter)
        return m_buffer[static_cast<std::size_t>(storage)];
    const TRow* row = ReadRow();
    return row ? ReadStored(*row, storage) : Null();
}

Variant TClientDataSet::GetOldFieldValue(const TField* field) const
{
    if (field->FieldKind() != fkData || field->StorageIndex < 0 || field->StorageIndex >= ColumnCount())
        return GetFieldValue(field);
    if (m_hasBuffer && m_inserting)
        return Null();
    const TRow* row = nullptr;
    if (Store() && m_pos >= 0) {
        EnsureView();
        row = &Store()->Rows[static_cast<std::size_t>(m_view[static_cast<std::size_t>(m_pos)])];
    }
    // A row inserted since the log was merged had no value before.
    if (!row || row->Status == usInserted)
        return Null();
    return ReadValue(Layout(), row->Orig.Assigned() ? row->Orig.Get() : row->Cur, field->StorageIndex);
}

void TClientDataSet::SetFieldValue(TField* field, const Variant& value)
{
    int storage = field->StorageIndex;
    if (storage < 0)
        DatabaseError("Field '" + field->FieldName() + "' is not bound", this);
    if (field->DataType() == ftDataSet)
        DatabaseError(Format(SFieldReadOnly, {field->FieldName()}), this);
    std::size_t i = static_cast<std::size_t>(storage);
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
        CalcBuffer()[i] = value;
        return;
    }
    if (m_state == dsSetKey) {
        m_key[i] = value;
        m_keyAssigned[i] = true;
        return;
    }
    if (m_hasBuffer) {
        m_buffer[i] = value;
        return;
    }
    // An internal-calculated value of a browsed row goes straight into it.
    if (field->FieldKind() == fkInternalCalc) {
        int id = CurrentRowId();
        if (id < 0)
            return;
        TRow& row = Store()->Rows[static_cast<std::size_t>(id)];
        if (!row.Extra)
            row.Extra = TExtraValues(std::vector<Variant>(static_cast<std::size_t>(m_extraCount), Null()));
        (*row.Extra)[i - static_cast<std::size_t>(ColumnCount())] = value;
        return;
    }
    DatabaseError(SNotEditing, this);
}
