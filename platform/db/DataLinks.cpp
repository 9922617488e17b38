/*
 * Passes a data set's state and data notices on to the controls that show it, by way of a source
 * that fans them out to its links. The source holds a copy of the data set's state, which reads
 * dsInactive while it is disabled or has no data set, and each link derives its active and editing
 * flags from that copy. State changes run through SetState, while other events pass only when the
 * state is not dsInactive. A link also maps a window of rows onto the data set, counting an
 * unposted new row as one of them, and TFieldDataLink narrows the notices to one named field.
 */
#include "platform/db/DB.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {
// Wider than detail::IsEditState by dsSetKey, so a link also counts as editing while key values
// are entered.
bool IsEditMode(TDataSetState s) { return s == dsEdit || s == dsInsert || s == dsSetKey; }
} // namespace

// ---------------------------------------------------------------------------
// TDataSource

void TDataSource::Create(TComponent* owner) { inherited::Create(owner); }

void TDataSource::Destroy()
{
    // The loop walks a copy because each SetDataSource(nullptr) calls RemoveDataLink, which erases
    // from m_links.
    for (TDataLink* link : std::vector<TDataLink*>(m_links))
        link->SetDataSource(nullptr);
    // With the links already detached, the state change this causes reaches none of them.
    SetDataSet(nullptr);
    inherited::Destroy();
}

void TDataSource::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TDataSource>();
    p.Boolean("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit).Default(1);
    p.Class("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
    p.Boolean("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(1);
    p.Event("OnDataChange", &TDataSource::OnDataChange);
    p.Event("OnStateChange", &TDataSource::OnStateChange);
    p.Event("OnUpdateData", &TDataSource::OnUpdateData);
}

void TDataSource::SetDataSet(TDataSet* ds)
{
    if (ds == m_dataSet)
        return;
    if (m_dataSet) {
        m_dataSet->RemoveDataSource(this);
        m_dataSet->RemoveFreeNotification(this);
    }
    m_dataSet = ds;
    if (ds) {
        ds->AddDataSource(this);
        ds->FreeNotification(this);
    }
    // Comes last, once the old data set is let go and the new one is registered. The condition
    // groups as (m_enabled && ds), so a disabled source stays dsInactive whatever it is given.
    SetState(m_enabled && ds ? ds->State() : dsInactive);
}

void TDataSource::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // A data set about to be freed is dropped here, which also takes the source and its links to
    // inactive.
    if (operation == opRemove && component == m_dataSet)
        SetDataSet(nullptr);
}

void TDataSource::SetEnabled(bool v)
{
    // To the links, disabling looks like the data set closing; enabling takes up whatever state
    // the data set has by then.
    m_enabled = v;
    SetState(m_enabled && m_dataSet ? m_dataSet->State() : dsInactive);
}

void TDataSource::Edit()
{
    // m_state is dsInactive while the source is disabled, so a disabled source starts no edit.
    if (m_autoEdit && m_dataSet && m_state == dsBrowse)
        m_dataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* ds) const
{
    // Climbs from a nested data set through its data set field to the one that holds it, so the
    // answer is true for any level above as well. A null ds gives false, as the loop ends before
    // comparing it.
    for (TDataSet* cur = m_dataSet; cur; cur = cur->DataSetField() ? cur->DataSetField()->DataSet() : nullptr)
        if (cur == ds)
            return true;
    return false;
}

void TDataSource::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    // Stored before anyone is told, since a link's UpdateState asks the source for its state. The
    // links come before the event, so a handler finds them up to date.
    m_state = state;
    NotifyLinks(deUpdateState, 0);
    DoStateChange();
}

void TDataSource::NotifyLinks(TDataEvent event, std::intptr_t info)
{
    // A copy again, so a link that attaches or detaches during its notice does not upset the loop.
    for (TDataLink* link : std::vector<TDataLink*>(m_links))
        link->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info)
{
    if (event == deUpdateState) {
        SetState(m_enabled && m_dataSet ? m_dataSet->State() : dsInactive);
        return;
    }
    if (m_state == dsInactive)
        return;
    // OnUpdateData runs before the links write their controls' values into the fields.
    if (event == deUpdateRecord)
        DoUpdateData();
    NotifyLinks(event, info);
    // Only deFieldChange carries a field in info (a scroll carries its distance), so the others
    // report a null field, meaning the whole record.
    switch (event) {
    case deFieldChange:
        DoDataChange(reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        DoDataChange(nullptr);
        break;
    default:
        break;
    }
}

void TDataSource::AddDataLink(TDataLink* link)
{
    // A link listed twice would get every notice twice.
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void TDataSource::RemoveDataLink(TDataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

// ---------------------------------------------------------------------------
// TDataLink

void TDataLink::Destroy()
{
    SetDataSource(nullptr);
    inherited::Destroy();
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == m_dataSource)
        return;
    if (m_dataSource)
        m_dataSource->RemoveDataLink(this);
    m_dataSource = source;
    if (source)
        source->AddDataLink(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const { return m_dataSource ? m_dataSource->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool v)
{
    // Turning read-only on during an edit ends the link's editing, though the data set stays in
    // its edit state.
    m_readOnly = v;
    UpdateState();
}

void TDataLink::UpdateState()
{
    TDataSetState s = m_dataSource ? m_dataSource->State() : dsInactive;
    // Active goes before editing, so a close straight out of an edit reports ActiveChanged first
    // and EditingChanged second.
    SetActive(s != dsInactive);
    SetEditing(IsEditMode(s) && !m_readOnly);
}

void TDataLink::SetActive(bool v)
{
    if (m_active == v)
        return;
    m_active = v;
    // The window is placed before ActiveChanged, whose override may already read rows through it.
    if (v)
        UpdateWindow();
    ActiveChanged();
}

void TDataLink::SetEditing(bool v)
{
    if (m_editing == v)
        return;
    m_editing = v;
    EditingChanged();
}

void TDataLink::SetBufferCount(int v)
{
    // At least one row, because ActiveRecord clamps to m_bufferCount - 1, which must not fall
    // below 0.
    m_bufferCount = v < 1 ? 1 : v;
    if (m_active) {
        UpdateWindow();
        DataSetChanged();
    }
}

// Keeps the current row inside the painted window, moving the window as
// little as possible, and keeps the window full when rows allow it. A new
// row counts as one more row: an inserted one takes the current row's place
// (the rows below move down), an appended one is the window's last row.
void TDataLink::UpdateWindow()
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return;
    // Above 0 it is the place the unposted row takes, which then serves as the current row.
    const int added = ds->NewRecNo();
    int count = ds->RecordCount() + (added > 0 ? 1 : 0);
    int cur = added > 0 ? added : ds->RecNo();
    if (cur < 1)
        return;
    // With a window of 3 starting at row 1, moving to row 5 gives 5 - 3 + 1 = 3, so rows 3 to 5
    // show.
    if (cur < m_firstRecord)
        m_firstRecord = cur;
    else if (cur >= m_firstRecord + m_bufferCount)
        m_firstRecord = cur - m_bufferCount + 1;
    // Closes a gap at the bottom: a cancelled append that leaves 5 rows and a window of 3 starting
    // at 4 moves the start back to 3.
    if (m_firstRecord > count - m_bufferCount + 1)
        m_firstRecord = std::max(1, std::min(cur, count - m_bufferCount + 1));
    if (m_firstRecord < 1)
        m_firstRecord = 1;
}

int TDataLink::ActiveRecord() const
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return 0;
    const int added = ds->NewRecNo();
    // While a stored row is being painted, its own place is the answer. Stored rows from the new
    // one on sit one lower: with a new row at 2 and the window at 1, stored row 2 gives 3 - 1 = 2.
    if (int over = ds->ActiveRecordOverride(); over > 0)
        return (added > 0 && over >= added ? over + 1 : over) - m_firstRecord;
    int cur = added > 0 ? added : ds->RecNo();
    return cur < 1 ? 0 : std::clamp(cur - m_firstRecord, 0, m_bufferCount - 1);
}

// Row v of the window: a stored row, or the new row's own buffer (which the
// fields read when no stored row is named).
void TDataLink::SetActiveRecord(int v)
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return;
    int row = m_firstRecord + v;
    const int added = ds->NewRecNo();
    if (added > 0) {
        // The reverse mapping: with a new row at 2 and the window at 1, v = 2 is place 3, which is
        // stored row 2. The override lives on the data set and stays until it is set to 0, so a
        // painter clears it when done.
        ds->SetActiveRecordOverride(row == added ? 0 : row > added ? row - 1 : row);
        return;
    }
    ds->SetActiveRecordOverride(row == ds->RecNo() ? 0 : row);
}

int TDataLink::RecordCount() const
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return 0;
    const int rows = ds->RecordCount() + (ds->NewRecNo() > 0 ? 1 : 0);
    // Counts the rows on show from the window's start, not the data set's total: 6 rows with the
    // window of 3 at row 3 leave 4, cut to 3.
    return std::clamp(rows - m_firstRecord + 1, 0, m_bufferCount);
}

bool TDataLink::Bof() const { return DataSet() ? DataSet()->Bof() : true; }
bool TDataLink::Eof() const { return DataSet() ? DataSet()->Eof() : true; }

bool TDataLink::Edit()
{
    if (!m_readOnly && m_dataSource)
        m_dataSource->Edit();
    // The source's Edit comes back as deUpdateState and sets m_editing before this line; with
    // AutoEdit off nothing comes back and the answer is false.
    return m_editing;
}

void TDataLink::UpdateRecord()
{
    if (m_updating)
        return;
    // Writing a field raises a change notice that returns to this link. The flag stops DataEvent
    // from passing it to RecordChanged, which would refill the control in the middle of the write.
    TRestore<bool> updating(m_updating, true);
    UpdateData();
}

int TDataLink::MoveBy(int distance) { return DataSet() ? DataSet()->MoveBy(distance) : 0; }

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info)
{
    // Handled before the m_active test, as this is the event that makes an inactive link active.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!m_active)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!m_updating)
            RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
        // The window follows the new current row first, so the override paints the right rows.
        UpdateWindow();
        DataSetChanged();
        break;
    case deDataSetScroll:
        UpdateWindow();
        DataSetScrolled(static_cast<int>(info));
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl: {
        TField* f = reinterpret_cast<TField*>(info);
        FocusControl(&f);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// TFieldDataLink

void TFieldDataLink::SetFieldName(const AnsiString& v)
{
    if (m_fieldName == v)
        return;
    m_fieldName = v;
    UpdateField();
}

void TFieldDataLink::UpdateField()
{
    TField* f = nullptr;
    // A link that is not active holds no field, so no pointer is kept past a close.
    if (Active() && DataSet() && !m_fieldName.IsEmpty())
        f = DataSet()->FieldByName(m_fieldName);
    if (f != m_field) {
        m_field = f;
        // The pending text belonged to the field just left, and must not be written into the new
        // one.
        m_modified = false;
        if (OnDataChange)
            OnDataChange(this);
    }
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && m_field && m_field->CanModify(); }

bool TFieldDataLink::Edit()
{
    if (CanModify())
        inherited::Edit();
    return Editing();
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged()
{
    // The field is looked up, or dropped, before the handler asks for it.
    UpdateField();
    if (OnActiveChange)
        OnActiveChange(this);
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange(this);
}

// The fields may have been made anew (a reopen, new data): the field is
// looked up again, and the control shows it even when it is the same one.
void TFieldDataLink::LayoutChanged()
{
    TField* before = m_field;
    UpdateField();
    // UpdateField has already told the control if the pointer changed, so this covers the other
    // case and the control is refreshed once either way.
    if (m_field == before)
        RecordChanged(nullptr);
}

void TFieldDataLink::RecordChanged(TField* field)
{
    // A null field means the whole record and concerns every link; a change to another field is
    // ignored.
    if (field && field != m_field)
        return;
    // The control is about to be refilled from the field, so what was typed no longer counts.
    m_modified = false;
    if (OnDataChange)
        OnDataChange(this);
}

void TFieldDataLink::UpdateData()
{
    if (!m_modified)
        return;
    if (m_field && OnUpdateData)
        OnUpdateData(this);
    // Cleared only after the handler returns: if it raises, the value still counts as unwritten.
    m_modified = false;
}

void TFieldDataLink::FocusControl(TField** field)
{
    if (field && *field && *field == m_field && Control)
        *field = nullptr;
}
