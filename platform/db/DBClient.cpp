// The client data set: creation, its rows, opening and closing, the data
// it is given or gives, and clones of its cursor. The other concerns have a
// file each: the view (DBClientView), moving the cursor (DBClientNavigation),
// field values (DBClientFields), scans (DBClientScans), editing and the change
// log (DBClientEditing), indexes and the filter (DBClientIndexes), searches
// (DBClientSearch), the provider and the connection (DBClientProvider).

#include "platform/db/DBClient.h"

#include "platform/db/DBClient_p.h"
#include "platform/db/DBConsts.h"
#include "platform/db/Packet_p.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <typeinfo>

using namespace detail;

void TClientDataSet::Create(TComponent* owner)
{
    // The inherited part must exist first, since the two lists made below belong to this class and
    // are released again in Destroy.
    inherited::Create(owner);
    m_indexDefs = New<TIndexDefs>();
    m_params = New<TParams>();
}

void TClientDataSet::Destroy()
{
    // The inherited teardown runs while the index definitions and parameters still exist, so
    // anything it calls on this object can still reach them.
    inherited::Destroy();
    FreeAndNil(m_indexDefs);
    FreeAndNil(m_params);
}

void TClientDataSet::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TClientDataSet>();
    p.String("CommandText", &TClientDataSet::CommandTextAnsi, &TClientDataSet::SetCommandTextAnsi);
    p.Boolean("FetchOnDemand", &TClientDataSet::FetchOnDemand, &TClientDataSet::SetFetchOnDemand).Default(1);
    p.String("IndexFieldNames", &TClientDataSet::IndexFieldNames, &TClientDataSet::SetIndexFieldNames);
    p.String("IndexName", &TClientDataSet::IndexName, &TClientDataSet::SetIndexName);
    p.Integer("PacketRecords", &TClientDataSet::PacketRecords, &TClientDataSet::SetPacketRecords).Default(-1);
    p.String("ProviderName", &TClientDataSet::ProviderName, &TClientDataSet::SetProviderName);
    p.Boolean("ReadOnly", &TDataSet::ReadOnly, &TDataSet::SetReadOnly);
    p.Class("RemoteServer", &TClientDataSet::RemoteServer, &TClientDataSet::SetRemoteServer);
    p.Class("DataSetField", &TDataSet::DataSetField, &TDataSet::SetDataSetField);
    p.Event("OnReconcileError", &TClientDataSet::OnReconcileError);
}

// ---------------------------------------------------------------------------
// Storage access

TRowStore* TClientDataSet::Store() const { return m_holder ? m_holder->Store.get() : nullptr; }

// Needs a store: the pointer is dereferenced unchecked, so callers make sure there is one first,
// as ColumnCount does.
const TLayout& TClientDataSet::Layout() const { return *Store()->Layout; }

int TClientDataSet::ColumnCount() const { return Store() ? static_cast<int>(Layout().Columns.size()) : 0; }

// ---------------------------------------------------------------------------
// Opening

void TClientDataSet::SetStore(std::shared_ptr<TRowStore> store)
{
    // A fresh holder is made instead of swapping the store in the old one. Clones share the
    // holder, so replacing its content would change the data under them; this way they keep the
    // old rows. The store may be null, as when InternalOpen is about to fetch from a provider.
    m_holder = std::make_shared<TDataHolder>();
    m_holder->Store = std::move(store);
    NewCursorEpoch();
    m_viewStore = nullptr;
    m_browsed = {};
    PlaceCursor(-1, -1);
}

// Ties each field to its place in the current layout. Data fields take their column index,
// internally calculated ones follow after the columns, and the remaining kinds count from 0 in a
// separate array. With 5 columns, 2 internally calculated fields and 1 other, the indexes are 0 to
// 4, then 5 and 6, and 0 again in m_calc; the edit buffer gets 7 slots. Needs a store and the
// finished field list.
void TClientDataSet::BindFields()
{
    m_boundLayout = Store()->Layout;
    m_browsed = {};
    const TLayout& l = Layout();
    int cols = static_cast<int>(l.Columns.size());
    int extra = 0, calc = 0;
    for (TField* f : m_fields.List()) {
        switch (f->FieldKind()) {
        case fkData: {
            int col = l.IndexOf(f->FieldName());
            if (col < 0)
                DatabaseError(Format(SFieldNotFound, {f->FieldName()}), this);
            bool nested = l.Columns[static_cast<std::size_t>(col)].Type == ftDataSet;
            // Only the split between nested data sets and plain values is compared here; it must
            // agree in both directions.
            if (nested != (f->DataType() == ftDataSet))
                DatabaseError("Type mismatch for field '" + f->FieldName() + "'", this);
            f->StorageIndex = col;
            // Field numbers start at 1, so column 0 becomes field 1. That leaves 0 free for fields
            // with no stored column.
            f->SetFieldNo(col + 1);
            // A data set of a kind of its own may read its fields otherwise.
            f->BrowsedBy = typeid(*this) == typeid(TClientDataSet) ? &m_browsed : nullptr;
            f->BrowsedSlot = l.ReadSlots[static_cast<std::size_t>(col)];
            break;
        }
        case fkInternalCalc:
            f->BrowsedBy = nullptr;
            f->StorageIndex = cols + extra++;
            f->SetFieldNo(0);
            break;
        default:
            f->BrowsedBy = nullptr;
            f->StorageIndex = calc++;
            f->SetFieldNo(0);
            break;
        }
    }
    m_extraCount = extra;
    // The arrays are sized only after the loop, when both counters are final. Assigning also wipes
    // values left from an earlier layout.
    m_calc.assign(static_cast<std::size_t>(calc), Null());
    m_paintedCalc.assign(m_calc.size(), Null());
    m_key.assign(static_cast<std::size_t>(cols + extra), Null());
    m_keyAssigned.assign(m_key.size(), false);
    m_buffer.assign(m_key.size(), Null());
}

// Picks the source of the rows by precedence: the master's nested store, then a store left by
// CreateDataSet or SetData, then a holder already shared by CloneCursor, then the provider. With
// none of these, opening fails.
void TClientDataSet::InternalOpen()
{
    if (m_dataSetField) {
        TDataSet* parent = m_dataSetField->DataSet();
        auto* master = dynamic_cast<TClientDataSet*>(parent);
        if (!master || !master->Active())
            DatabaseError("Cannot open a nested data set while its master is closed", this);
        // The rows come from the master's store, so nothing is left to fetch.
        SetStore(MasterNestedStore(*master));
        m_allFetched = true;
    } else if (m_pendingStore) {
        // The pending store is used up by this open; it does not serve a second one after a close.
        SetStore(std::move(m_pendingStore));
        m_pendingStore.reset();
    } else if (m_holder && m_holder->Store) {
        // A clone: the holder is shared already.
        m_viewStore = nullptr;
        m_browsed = {};
    } else if (!m_providerName.IsEmpty() && AppServer()) {
        // Starts with an empty holder. The fetch has to put a store there, because Layout() below
        // dereferences it.
        SetStore(nullptr);
        FetchPacket(grMetaData | grReset);
    } else {
        DatabaseError("Missing data provider or data packet", this);
    }
    // The order counts: the definitions come from the layout, and BindFields can bind only fields
    // that CreateFields has already put in the list.
    Layout().ToDefs(m_fieldDefs);
    CreateFields();
    BindFields();
    BuildIndexKeys();
    CompileFilter();
    ViewSettingsChanged();
    if (m_viewOf)
        TakeViewOf(*m_viewOf);
    EnsureView();
    // The view holds row ids, so the cursor gets a position and the id found there: a view of 7, 3
    // starts at position 0 on row 7. An empty view gives -1 for both.
    PlaceCursor(m_view.empty() ? -1 : 0, m_view.empty() ? -1 : m_view[0]);
}

void TClientDataSet::InternalClose()
{
    m_hasBuffer = false;
    m_inserting = false;
    m_bufferNested.clear();
    EndNestedUndo();
    m_emptyNested.clear();
    // Gives up only this data set's share; the rows live on while a clone still holds them.
    m_holder.reset();
    NewCursorEpoch();
    m_filterExpr.reset();
    m_view.clear();
    m_viewStore = nullptr;
    m_browsed = {};
    PlaceCursor(-1, -1);
    for (TField* f : m_fields.List()) {
        // Fields that outlive the close must not keep an index into a layout that is being let go.
        // BindFields sets both values again at the next open.
        f->StorageIndex = -1;
        f->BrowsedBy = nullptr;
    }
    m_boundLayout.reset();
    DestroyDefaultFields();
}

void TClientDataSet::CreateDataSet()
{
    CheckInactive();
    // Existing definitions win; the fields are consulted only when there are none. Calculated
    // fields are left out, as they have no stored column.
    if (m_fieldDefs->Count() == 0) {
        for (TField* f : m_fields.List()) {
            if (f->FieldKind() != fkData)
                continue;
            m_fieldDefs->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
            if (auto* dsf = dynamic_cast<TDataSetField*>(f))
                m_fieldDefs->Items(m_fieldDefs->Count() - 1)->ChildDefs()->Assign(dsf->ChildDefs());
        }
    }
    // Open finds this store through InternalOpen, which turns its layout back into definitions and
    // fields.
    m_pendingStore = std::make_shared<TRowStore>(TLayout::FromDefs(m_fieldDefs));
    m_allFetched = true;
    Open();
}

Variant TClientDataSet::Data() const
{
    TRowStore* s = Store();
    if (!s)
        return Null();
    // Encodes the whole store, not the view, so the filter of this cursor plays no part in the
    // choice of arguments.
    return EncodeStore(*s, pkData, nullptr, 0, -1);
}

// Replaces the content with the packet's and reopens; a null or empty variant just closes the data
// set.
void TClientDataSet::SetData(const Variant& packet)
{
    if (packet.IsNull() || packet.IsEmpty()) {
        Close();
        return;
    }
    // Decoding comes before Close, so a packet that makes it throw leaves the present data open.
    auto store = DecodeStore(packet, pkData);
    Close();
    m_pendingStore = std::move(store);
    m_allFetched = true;
    Open();
}

Variant TClientDataSet::Delta() const
{
    TRowStore* s = Store();
    // Without changes the result is Null, not an empty packet, so callers can test for Null to
    // learn whether there is anything to send.
    if (!s || !s->HasChanges())
        return Null();
    return EncodeStore(*s, pkDelta, nullptr, 0, -1);
}

// Walks the store's own row order, not the view, so rows hidden by the filter are deleted too. An
// edit in progress is cancelled first.
void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    Cancel();
    TRowStore* s = Store();
    for (int id : s->Order) {
        // Rows already gone are skipped, so they are neither saved nor deleted twice: with rows 0,
        // 1, 2 and 1 gone, only 0 and 2 are handled.
        if (s->Rows[static_cast<std::size_t>(id)].Gone)
            continue;
        // Must come before DeleteRow, so that undo keeps the row as it was.
        s->SaveForUndo(id);
        s->DeleteRow(s->Rows[static_cast<std::size_t>(id)], m_logChanges);
    }
    First();
}

// ---------------------------------------------------------------------------
// Clones

// Reset and KeepSettings say what becomes of the filter, the index, the
// read-only flag and the provider: both false, they are the source's; Reset,
// they are cleared; KeepSettings alone, this data set keeps its own.
void TClientDataSet::CloneCursor(TClientDataSet* source, bool reset, bool keepSettings)
{
    if (!source || !source->Active())
        DatabaseError(SDataSetClosed, source);
    Close();
    // Shares the holder itself, so both cursors work on the same rows while each keeps its own
    // view and position.
    m_holder = source->m_holder;
    NewCursorEpoch();
    // InternalOpen prefers a pending store to a shared holder; one left over would open in place
    // of the source's data.
    m_pendingStore.reset();
    if (reset) {
        m_filter = AnsiString();
        m_filtered = false;
        m_filterOptions = {};
        OnFilterRecord = {};
        m_indexName = AnsiString();
        m_indexFieldNames = AnsiString();
        m_readOnly = false;
        m_providerName = AnsiString();
        SetRemoteServer(nullptr);
        m_appServer.reset();
    } else if (!keepSettings) {
        m_filter = source->m_filter;
        m_filtered = source->m_filtered;
        m_filterOptions = source->m_filterOptions;
        OnFilterRecord = source->OnFilterRecord;
        m_indexName = source->m_indexName;
        m_indexFieldNames = source->m_indexFieldNames;
        // The definitions are copied one by one into this data set's own list, so later changes to
        // either list leave the other alone.
        m_indexDefs->Clear();
        for (int i = 0; i < source->m_indexDefs->Count(); ++i) {
            TIndexDef* d = source->m_indexDefs->Items(i);
            AddIndex(d->Name, d->Fields, d->Options, d->DescFields, d->CaseInsFields);
        }
        m_readOnly = source->m_readOnly;
        m_providerName = source->m_providerName;
        SetRemoteServer(source->m_remoteServer);
        // Set after SetRemoteServer, so the source's connection stands whatever the setter does
        // with this member.
        m_appServer = source->m_appServer;
    }
    int sourceRow = source->CurrentRowId();
    // With the source's settings the clone's view is the source's, unless
    // a filter event decides it, which may answer the clone otherwise.
    const bool sameView = !reset && !keepSettings && !(m_filtered && OnFilterRecord);
    // Set for this scope only: InternalOpen reads it during Open to take over the source's view,
    // and later opens must build their own.
    TRestore<const TClientDataSet*> viewOf(m_viewOf, sameView ? source : nullptr);
    Open();
    // The clone starts on the source's row when its view holds it.
    if (sourceRow >= 0) {
        EnsureView();
        auto it = std::find(m_view.begin(), m_view.end(), sourceRow);
        // Open has already placed the cursor on the first row, so a match there needs no move.
        // With a view of 4, 9, 2 and the source on row 2, the clone moves to position 2. A row
        // missing from the view leaves the clone at the start.
        if (it != m_view.end() && it != m_view.begin()) {
            MoveToRow(static_cast<int>(it - m_view.begin()));
            // The cursor is now past the first row, so the beginning flag must be cleared; the end
            // flag keeps its value. Calculated fields are refreshed before the event, so listeners
            // see values of the new row.
            SetBofEof(false, Eof());
            CalculateFields();
            DataEvent(deDataSetChange);
        }
    }
}
