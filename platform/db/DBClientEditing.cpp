// The client data set's editing (insert, edit, post, cancel, delete) and
// its change log.

#include "platform/db/DBClient.h"

#include "platform/db/DBClient_p.h"
#include "platform/db/DBUtils_p.h"
#include "platform/db/Packet_p.h"
#include "platform/rtl/Assert.h"

#include <algorithm>

using namespace detail;

// ---------------------------------------------------------------------------
// Editing

bool TClientDataSet::CanModify() const { return inherited::CanModify(); }

void TClientDataSet::StartBuffer()
{
    m_buffer.assign(m_key.size(), Null());
    m_hasBuffer = true;
}

void TClientDataSet::InternalInsert(bool append)
{
    // An appended row comes after the last one, which the cursor moves to:
    // cancelling the append leaves it there.
    if (append) {
        if (m_fetchOnDemand)
            FetchAll();
        EnsureView();
        MoveToRow(static_cast<int>(m_view.size()) - 1);
    }
    EnsureView();
    StartBuffer();
    m_inserting = true;
    m_insertBefore = append ? -1 : CurrentRowId();
    TRow fresh = Store()->NewRow();
    m_bufferNested = fresh.Nested;
    EndNestedUndo();
}

void TClientDataSet::InternalEdit()
{
    int id = CurrentRowId();
    if (id < 0)
        DatabaseError("Cannot perform this operation on an empty dataset", this);
    KW_ASSERT(!m_hasBuffer, "an edit starts without a pending edit buffer");
    // A master's edit may be under way: its journal keeps this row first.
    Store()->SaveForUndo(id);
    const TRow& row = Store()->Rows[static_cast<std::size_t>(id)];
    StartBuffer();
    int cols = ColumnCount();
    for (int i = 0; i < static_cast<int>(m_buffer.size()); ++i)
        m_buffer[static_cast<std::size_t>(i)] = i < cols ? ReadValue(Layout(), row.Cur, i) : ReadStored(row, i);
    m_inserting = false;
    m_bufferNested = row.Nested;
    // The nested rows are changed in place; their journals undo a Cancel.
    EndNestedUndo();
    for (const auto& s : row.Nested) {
        s->BeginUndo();
        m_nestedBackup.push_back(s);
    }
}

void TClientDataSet::EndNestedUndo()
{
    for (const auto& s : m_nestedBackup)
        s->EndUndo();
    m_nestedBackup.clear();
}

void TClientDataSet::MarkInMasters()
{
    for (TClientDataSet* ds = this; ds->m_dataSetField;) {
        auto* master = dynamic_cast<TClientDataSet*>(ds->m_dataSetField->DataSet());
        if (!master || !master->Store() || !ds->Store())
            return;
        // Rows below a new master row are its buffer's: its post marks it.
        const int id = master->CurrentRowId();
        if (id < 0)
            return;
        const auto& below = master->Store()->Rows[static_cast<std::size_t>(id)].Nested;
        if (std::none_of(below.begin(), below.end(), [&](const auto& n) { return n.get() == ds->Store(); }))
            return;
        master->Store()->Mark(id);
        ds = master;
    }
}

void TClientDataSet::InternalPost()
{
    KW_ASSERT(m_hasBuffer, "a post stores the edit buffer");
    NumberAutoIncFields();
    TRowStore* s = Store();
    int cols = ColumnCount();
    TRecData rec = MakeRecord(Layout(), std::span<const Variant>(m_buffer.data(), static_cast<std::size_t>(cols)));
    TExtraValues extra;
    if (m_extraCount > 0)
        extra = TExtraValues(std::vector<Variant>(m_buffer.begin() + cols, m_buffer.end()));
    if (m_inserting) {
        TRow row;
        row.Cur = rec;
        row.Extra = std::move(extra);
        row.Nested = m_bufferNested;
        if (m_logChanges) {
            row.Status = usInserted;
            s->LogChange(row);
        }
        int id = static_cast<int>(s->Rows.size());
        s->Rows.push_back(std::move(row));
        s->Mark(id);
        auto at = std::find(s->Order.begin(), s->Order.end(), m_insertBefore);
        s->Order.insert(m_insertBefore < 0 ? s->Order.end() : at, id);
        m_curRow = id;
    } else {
        s->SaveForUndo(m_curRow);
        TRow& row = s->Rows[static_cast<std::size_t>(m_curRow)];
        if (!SameRecord(row.Cur, rec) && m_logChanges && row.Status == usUnmodified) {
            row.Orig = row.Cur;
            row.Status = usModified;
            s->LogChange(row);
        }
        row.Cur = rec;
        if (extra)
            row.Extra = std::move(extra);
        s->Mark(m_curRow);
    }
    s->TouchRow(m_curRow);
    m_hasBuffer = false;
    m_inserting = false;
    m_bufferNested.clear();
    EndNestedUndo();
    EnsureView();
    MarkInMasters();
}

void TClientDataSet::InternalCancel()
{
    if (m_hasBuffer && !m_inserting && m_curRow >= 0 && Store()) {
        for (const auto& n : m_nestedBackup)
            n->RollBack();
        // The rows below are back as they were, changes and all.
        if (!m_nestedBackup.empty()) {
            Store()->Mark(m_curRow);
            MarkInMasters();
        }
        Store()->Touch();
    }
    m_hasBuffer = false;
    m_inserting = false;
    m_bufferNested.clear();
    EndNestedUndo();
    if (m_state == dsSetKey)
        std::fill(m_keyAssigned.begin(), m_keyAssigned.end(), false);
}

void TClientDataSet::InternalDelete()
{
    int id = CurrentRowId();
    if (id < 0)
        DatabaseError("Cannot perform this operation on an empty dataset", this);
    // The delta deletes the rows below with the row, each matched as the
    // provider holds it: rows the provider left out are brought first.
    if (m_logChanges && LeftOut(Store()->Rows[static_cast<std::size_t>(id)]))
        FetchDetails();
    m_hasBuffer = false;
    m_inserting = false;
    m_bufferNested.clear();
    EndNestedUndo();
    Store()->SaveForUndo(id);
    Store()->DeleteRow(Store()->Rows[static_cast<std::size_t>(id)], m_logChanges);
    m_curRow = -1;
    EnsureView();
    MarkInMasters();
}

void TClientDataSet::ClearCalcFields()
{
    std::fill(m_calc.begin(), m_calc.end(), Null());
}

// An auto-increment field of a new row left blank takes the next number of
// its column: one more than any the rows hold or held (deleted rows still in
// the log too), so that a number is never handed out twice while its row
// may come back. The highest number is found once per store and then kept
// up with every row posted.
void TClientDataSet::NumberAutoIncFields()
{
    TRowStore* s = Store();
    const TLayout& l = *s->Layout;
    for (TField* f : m_fields.List()) {
        int col = f->StorageIndex;
        if (f->FieldKind() != fkData || col < 0 || col >= ColumnCount() ||
            l.Columns[static_cast<std::size_t>(col)].Type != ftAutoInc)
            continue;
        Variant& value = m_buffer[static_cast<std::size_t>(col)];
        bool blank = value.IsNull() || value.IsEmpty();
        auto known = s->AutoIncTop.find(col);
        if (known == s->AutoIncTop.end()) {
            if (!blank || !m_inserting)
                continue; // the first new number's scan will see it
            std::int64_t top = 0;
            for (const TRow& row : s->Rows)
                for (const TRecData* rec : {&row.Cur, &row.Orig.Get()})
                    if (rec->Assigned() && !IsNullAt(l, rec->Data, col))
                        top = std::max(top, ReadInt(l, rec->Data, col));
            known = s->AutoIncTop.emplace(col, top).first;
        }
        if (blank && m_inserting)
            value = static_cast<int>(++known->second);
        else if (!blank)
            known->second = std::max<std::int64_t>(known->second, value.AsInt64());
    }
}

void TClientDataSet::InternalClearFields()
{
    int cols = ColumnCount();
    for (int i = 0; i < cols; ++i)
        m_buffer[static_cast<std::size_t>(i)] = Null();
}

// ---------------------------------------------------------------------------
// Change log

int TClientDataSet::ChangeCount() const { return Store() ? Store()->ChangeCount() : 0; }

void TClientDataSet::CancelUpdates()
{
    if (!Active())
        return;
    Cancel();
    const bool wasEmpty = InternalRecordCount() == 0;
    Store()->CancelUpdates();
    EnsureView();
    // The rows that are back decide the ends: the cursor is at an end only
    // when it still stands on the end row it stood on.
    const int last = static_cast<int>(m_view.size()) - 1;
    SetBofEof(m_view.empty() || (Bof() && m_pos == 0), m_view.empty() || (Eof() && !wasEmpty && m_pos == last));
    CalculateFields();
    Resync();
    NotifyNested();
}

void TClientDataSet::MergeChangeLog()
{
    if (!Active())
        return;
    Store()->MergeChangeLog();
    EnsureView();
}

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    if (m_hasBuffer && m_inserting)
        return usInserted;
    int id = CurrentRowId();
    return id >= 0 ? Store()->Rows[static_cast<std::size_t>(id)].Status : usUnmodified;
}

void TClientDataSet::RevertRecord()
{
    CheckActive();
    if (IsEditState(m_state))
        Cancel();
    int id = CurrentRowId();
    if (id < 0)
        return;
    Store()->SaveForUndo(id);
    TRow& row = Store()->Rows[static_cast<std::size_t>(id)];
    if (row.Status == usModified)
        row.Cur = row.Orig.Get();
    else if (row.Status == usInserted)
        row.Gone = true;
    if (row.Status != usUnmodified) {
        row.Status = usUnmodified;
        row.Orig.Reset();
        row.Seq = 0;
    }
    for (auto& n : row.Nested)
        n->CancelUpdates();
    Store()->Touch();
    Resync();
    NotifyNested();
}
