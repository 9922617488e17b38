// The client data set's provider: fetching packets, refreshing, applying
// the change log and reconciling the refused rows; and the connection
// component that reaches a provider.

#include "platform/db/DBClient.h"

#include "platform/db/DBClient_p.h"
#include "platform/db/Packet_p.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"

#include <algorithm>

namespace {

// Exchanges rows with a provider through IAppServer and looks after the component that connects to
// one. A fetched packet either replaces the store or is appended to it with its row ids shifted.
// Applying sends the change log as a delta and reconciles the answer: accepted rows stop being
// changes, while refused ones go to the error handler, whose action settles each. Requests pass
// through RequireServer, which raises when no server or provider name is set.
std::shared_ptr<IAppServer> RequireServer(const TClientDataSet* ds)
{
    auto server = ds->AppServer();
    if (!server || ds->ProviderName().IsEmpty())
        DatabaseError("Missing data provider or data packet", const_cast<TClientDataSet*>(ds));
    return server;
}

} // namespace

using namespace detail;

// ---------------------------------------------------------------------------
// Provider

void TClientDataSet::SetRemoteServer(TCustomRemoteServer* v)
{
    if (m_remoteServer == v)
        return;
    // The free notifications follow the pointer, so that Notification can clear it if the server
    // component is destroyed first.
    if (m_remoteServer)
        m_remoteServer->RemoveFreeNotification(this);
    m_remoteServer = v;
    if (v)
        v->FreeNotification(this);
}

void TClientDataSet::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation == opRemove && component == m_remoteServer)
        m_remoteServer = nullptr;
}

std::shared_ptr<IAppServer> TClientDataSet::AppServer() const
{
    // A server set directly wins over the remote component. Asking the component connects it if
    // needed, so even a caller that only tests for a server may open a connection or get its
    // error.
    if (m_appServer)
        return m_appServer;
    if (m_remoteServer)
        return m_remoteServer->GetServer();
    return nullptr;
}

AnsiString TClientDataSet::CommandTextAnsi() const { return WideToAnsi(m_commandText); }
void TClientDataSet::SetCommandTextAnsi(const AnsiString& v) { m_commandText = AnsiToWide(v); }

void TClientDataSet::InternalRefresh()
{
    // Nested rows are refreshed with their master's.
    if (m_dataSetField)
        return;
    RequireServer(this);
    // The reset replaces the whole store, and changes not yet applied would go with it.
    if (ChangeCount() > 0)
        DatabaseError("Must apply updates before refreshing data", this);
    int keep = m_pos;
    FetchPacket(grReset);
    if (m_packetRecords < 0 || m_fetchOnDemand) {
        // Refreshing keeps as many rows as there were.
    }
    EnsureView();
    // The position is kept, not the row. From position 7, a refresh that leaves 5 rows ends on
    // position 4; a cursor that had no row (-1) goes to 0 if rows came.
    MoveToRow(m_view.empty() ? -1 : std::min(std::max(keep, 0), static_cast<int>(m_view.size()) - 1));
}

// Asks the provider for the next packet; with grReset the rows start over.
int TClientDataSet::FetchPacket(int options)
{
    auto server = RequireServer(this);
    int recsOut = 0;
    Variant params = m_params->ToVariant();
    Variant ownerData;
    Variant packet = server->AS_GetRecords(m_providerName, m_packetRecords, recsOut, options, m_commandText, params,
                                           ownerData);
    // The provider may hand back changed parameters in the same variant; anything but an array
    // leaves the current ones alone.
    if (VarIsArray(params))
        m_params->FromVariant(params);
    auto incoming = DecodeStore(std::move(packet), pkData);
    // A provider whose rows do not all fit one packet sends fewer and says
    // in the owner data that more follow.
    const bool more = ownerData.VarType() == varBoolean && ownerData.AsBoolean();
    // With 50 asked for, 50 received means more may follow, and 30 means the end unless the owner
    // data says otherwise. A negative size asks for everything at once. Zero brings only the
    // columns, so the line below marks the rows as still to come.
    m_allFetched = m_packetRecords <= 0 || (recsOut < m_packetRecords && !more);
    if (m_packetRecords == 0)
        m_allFetched = false;
    int count = static_cast<int>(incoming->Rows.size());
    TRowStore* s = Store();
    if ((options & grReset) || !s) {
        // The store is swapped inside the shared holder, so clones move to the new rows with this
        // data set. Records kept for reading point into the old store, hence the new epoch.
        if (m_holder) {
            m_holder->Store = std::move(incoming); // clones' rows too
            NewCursorEpoch();
        } else {
            SetStore(std::move(incoming));
        }
        m_viewStore = nullptr;
        m_browsed = {};
        return count;
    }
    // Checked before any row is moved, so a packet that does not match leaves the store as it was.
    if (incoming->Layout->Columns.size() != s->Layout->Columns.size())
        DatabaseError("The provider's packet does not match the data set's fields", this);
    // Row ids are positions in Rows, so the packet's ids shift by the rows already here: with 100
    // present, its row 2 becomes 102. The base must be taken before the rows are appended.
    int base = static_cast<int>(s->Rows.size());
    for (TRow& row : incoming->Rows)
        s->Rows.push_back(std::move(row));
    if (!incoming->ChangesKnown)
        s->ForgetChanges();
    for (int id : incoming->Marked)
        s->Mark(base + id);
    for (int id : incoming->Order)
        s->Order.push_back(base + id);
    for (auto& a : incoming->Arenas)
        s->Arenas.push_back(a);
    s->Touch();
    return count;
}

int TClientDataSet::GetNextPacket()
{
    // Returning 0 rather than raising lets a scan or FetchAll simply stop when there is nowhere to
    // fetch from.
    if (m_allFetched || m_dataSetField || m_providerName.IsEmpty() || !AppServer())
        return 0;
    CheckActive();
    if (m_packetRecords == 0) {
        // Columns only so far: the rows come in one go.
        TRestore<int> all(m_packetRecords, -1);
        // The guard above holds the packet size at -1 for this call and puts back 0 on leaving the
        // block, also when the fetch raises.
        int n = FetchPacket(0);
        m_allFetched = true;
        Resync();
        return n;
    }
    int n = FetchPacket(0);
    EnsureView();
    // Rows after the last one: the cursor is no longer at the end, so the
    // next move reaches them (a move at the end that fetched them in its
    // BeforeScroll goes on to the first of them).
    if (n > 0)
        SetBofEof(Bof(), false);
    DataEvent(deDataSetChange);
    return n;
}

void TClientDataSet::FetchDetails()
{
    CheckActive();
    const int id = CurrentRowId();
    if (id < 0 || !LeftOut(Store()->Rows[static_cast<std::size_t>(id)]))
        return;
    auto server = RequireServer(this);
    Variant ownerData;
    Variant answer = server->AS_RowRequest(m_providerName, EncodeRow(*Store(), id), foDetails, ownerData);
    auto fetched = DecodeStore(std::move(answer), pkData);
    TRowStore* s = Store();
    TRow& row = s->Rows[static_cast<std::size_t>(id)];
    if (fetched->Rows.size() != 1 || fetched->Layout->Columns.size() != s->Layout->Columns.size() ||
        LeftOut(fetched->Rows[0]))
        DatabaseError("The provider's answer does not hold the row's details", this);
    TRow& got = fetched->Rows[0];
    // Only the nested stores left out are filled, so those already present keep their rows and
    // changes. They are filled in place because MasterNestedStore took its pointer before calling
    // here and returns that same store.
    for (std::size_t k = 0; k < row.Nested.size(); ++k)
        if (row.Nested[k]->LeftOut)
            row.Nested[k]->TakeFetched(std::move(*got.Nested[k]));
}

void TClientDataSet::FetchAll()
{
    // A packet without rows ends the loop even if the provider claims more, which keeps it from
    // running forever.
    while (!m_allFetched && GetNextPacket() > 0) {
    }
}

void TClientDataSet::FetchParams()
{
    auto server = RequireServer(this);
    Variant ownerData;
    m_params->FromVariant(server->AS_GetParams(m_providerName, ownerData));
}

Variant TClientDataSet::DataRequest(const Variant& data) { return RequireServer(this)->AS_DataRequest(m_providerName, data); }

void TClientDataSet::Execute()
{
    auto server = RequireServer(this);
    Variant params = m_params->ToVariant();
    Variant ownerData;
    server->AS_Execute(m_providerName, m_commandText, params, ownerData);
    if (VarIsArray(params))
        m_params->FromVariant(params);
}

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    CheckActive();
    if (m_dataSetField) {
        // A nested data set's changes travel in its master's delta, so the outermost client data
        // set does the applying.
        if (auto* master = dynamic_cast<TClientDataSet*>(m_dataSetField->DataSet()))
            return master->ApplyUpdates(maxErrors);
    }
    // Pending nested rows first: posting them may put this row into edit.
    for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
        if (nested->Active())
            nested->CheckBrowseMode();
    CheckBrowseMode();
    if (!Store())
        return 0;
    // The delta holds a row for every change, and none without one: one walk
    // over a large document's rows finds them and writes them.
    std::vector<TDeltaRef> refs;
    // Entry i of refs tells which store and row the delta's row i came from; Reconcile relies on
    // this to trace errors back.
    Variant delta = EncodeStore(*Store(), pkDelta, &refs, 0, -1);
    // Leaving before the server is asked for lets a data set without changes apply with no
    // provider at all.
    if (refs.empty())
        return 0;
    auto server = RequireServer(this);
    int errorCount = 0;
    Variant ownerData;
    Variant result = server->AS_ApplyUpdates(m_providerName, delta, maxErrors, errorCount, ownerData);
    return Reconcile(result, refs);
}

namespace {

// Makes the current values the row's baseline, so it no longer counts as a change. Gone is left
// alone: a row already gone stays gone.
void MergeEntry(TRow& row)
{
    row.Status = usUnmodified;
    row.Orig.Reset();
    row.Seq = 0;
}

// Takes every change of the delta as applied except the refused rows.
void MergeApplied(const std::vector<TDeltaRef>& refs, const std::vector<bool>& refused)
{
    for (std::size_t i = 0; i < refs.size(); ++i) {
        if (refused[i])
            continue;
        // The undo copy has to be taken while the row still holds its status and old values.
        refs[i].Store->SaveForUndo(refs[i].Row);
        TRow& row = refs[i].Store->Rows[static_cast<std::size_t>(refs[i].Row)];
        // The row's values stay as they are: nothing a view holds changes.
        MergeEntry(row);
    }
}

TUpdateKind KindOf(const TRow& row)
{
    return row.Status == usInserted ? ukInsert : row.Status == usDeleted ? ukDelete : ukModify;
}

} // namespace

// Works in two passes: the accepted rows are merged first, then each refused row is shown to the
// handler. The result counts every error the provider returned, including those the handler
// resolved or never saw after an abort.
int TClientDataSet::Reconcile(const Variant& result, std::vector<TDeltaRef>& refs)
{
    TApplyResult applied;
    if (!result.IsNull() && !result.IsEmpty())
        applied = DecodeApplyResult(result);
    std::vector<bool> refused(refs.size(), false);
    for (const TPacketError& e : applied.Errors) {
        // A negative row number turns into a huge one in the cast and is refused by the same test.
        // All errors are checked before anything is merged.
        if (static_cast<std::size_t>(e.Row) >= refs.size())
            DatabaseError("The provider named a row the delta does not have", this);
        refused[static_cast<std::size_t>(e.Row)] = true;
    }
    // Without a commit even the accepted rows stay in the log. With one, 10 changes and 1 refused
    // row leave 9 merged.
    if (applied.Committed)
        MergeApplied(refs, refused);
    bool aborted = false;
    for (const TPacketError& e : applied.Errors) {
        if (aborted)
            break;
        const TDeltaRef& ref = refs[static_cast<std::size_t>(e.Row)];
        TRow* row = &ref.Store->Rows[static_cast<std::size_t>(ref.Row)];
        TUpdateKind kind = KindOf(*row);
        // Show the handler the refused row when this cursor can reach it.
        if (ref.Store == Store()) {
            // Needed on each pass, since settling the previous row touched its store and may have
            // outdated the view.
            EnsureView();
            auto it = std::find(m_view.begin(), m_view.end(), ref.Row);
            if (it != m_view.end()) {
                MoveToRow(static_cast<int>(it - m_view.begin()));
                CalculateFields();
                NotifyNested();
            }
        }
        EReconcileError error(e.Message, e.ErrorCode, e.PreviousError, e.Context);
        // If nothing sets another action, the row keeps its change and goes out again with the
        // next apply.
        TReconcileAction action = raSkip;
        DoReconcileError(error, kind, action);
        ref.Store->SaveForUndo(ref.Row);
        // The handler can run code that adds rows and moves the vector's contents, so the row is
        // looked up again by id.
        row = &ref.Store->Rows[static_cast<std::size_t>(ref.Row)];
        switch (action) {
        case raSkip:
        case raCorrect: break;
        // The refused rows after this one keep their changes untouched.
        case raAbort: aborted = true; break;
        case raMerge: MergeEntry(*row); break;
        case raRefresh:
            // Taking the provider's values needs a row it already knew and values in the answer;
            // otherwise the change is cancelled below. Clearing Gone brings back a row whose
            // deletion was refused.
            if (!e.CurValues.empty() && row->Status != usInserted) {
                row->Cur = MakeRecord(*ref.Store->Layout, e.CurValues);
                row->Gone = false;
                MergeEntry(*row);
                break;
            }
            [[fallthrough]];
        case raCancel:
            // An inserted row has no old values to return to. It is marked rather than erased,
            // because erasing would shift the ids of the rows after it.
            if (row->Status == usInserted)
                row->Gone = true;
            else if (row->Status != usUnmodified) {
                row->Cur = row->Orig.Get();
                row->Gone = false;
            }
            // Comes last because it drops the status and old values the branches above read.
            MergeEntry(*row);
            break;
        }
        ref.Store->Touch();
    }
    EnsureView();
    CalculateFields();
    Resync();
    NotifyNested();
    return static_cast<int>(applied.Errors.size());
}

// ---------------------------------------------------------------------------
// The connection seam

void TCustomRemoteServer::Create(TComponent* owner) { inherited::Create(owner); }

void TCustomRemoteServer::Destroy()
{
    // Disconnecting runs event handlers that may raise; the error is dropped so that destruction
    // can finish.
    try {
        SetConnected(false);
    } catch (...) {
    }
    inherited::Destroy();
}

void TCustomRemoteServer::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TCustomRemoteServer>();
    p.Boolean("Connected", &TCustomRemoteServer::Connected, &TCustomRemoteServer::SetConnected);
    p.Event("AfterConnect", &TCustomRemoteServer::AfterConnect);
    p.Event("AfterDisconnect", &TCustomRemoteServer::AfterDisconnect);
    p.Event("BeforeConnect", &TCustomRemoteServer::BeforeConnect);
    p.Event("BeforeDisconnect", &TCustomRemoteServer::BeforeDisconnect);
}

void TCustomRemoteServer::SetConnected(bool v)
{
    if (v == m_connected)
        return;
    if (v) {
        if (BeforeConnect)
            BeforeConnect(this);
        // If this raises, the component stays disconnected and AfterConnect does not run.
        DoConnect();
        m_connected = true;
        if (AfterConnect)
            AfterConnect(this);
    } else {
        if (BeforeDisconnect)
            BeforeDisconnect(this);
        // The server is released only afterwards, so DoDisconnect can still use it.
        DoDisconnect();
        m_server.reset();
        m_appServer = Variant();
        m_connected = false;
        if (AfterDisconnect)
            AfterDisconnect(this);
    }
}

std::shared_ptr<IAppServer> TCustomRemoteServer::GetServer()
{
    // Connects on first use and does nothing when already connected. DoConnect is expected to
    // leave a server behind; without one the call raises, so callers never receive null.
    SetConnected(true);
    if (!m_server)
        DatabaseError("Cannot connect to the application server", this);
    return m_server;
}
