#pragma once
// The application-server side as a client data set sees it: a set of named
// providers, each answering the six calls below, and the connection
// component (TCustomRemoteServer) that hands out the server.
//
// Packets are those of Packet.h. A connection over a socket and the
// in-process server implement IAppServer; TClientDataSet only calls it.
//
//   cds->SetRemoteServer(connection);
//   cds->SetProviderName("pvdMain");
//   cds->Open();                       // AS_GetRecords
//   if (cds->ApplyUpdates(0) == 0) ... // AS_ApplyUpdates

#include "platform/db/DB.h"

#include <memory>

// Options of AS_GetRecords.
enum : int {
    grMetaData = 1, // include the column list (always sent here; kept for callers that pass it)
    grReset = 2,    // start again from the first row
};

// What AS_RowRequest asks of a row: its current values, its large values
// or its nested rows (details a provider sends on demand). The answer is a
// data packet of that row.
enum : int {
    foRecord = 1,
    foBlobs = 2,
    foDetails = 4,
};

// What AS_GetRecords' Count means besides a number of rows.
inline constexpr int AllRecords = -1;
inline constexpr int MetaDataOnly = 0;

class IAppServer {
public:
    virtual ~IAppServer() = default;

    // Applies a delta; answers an apply-result packet (Packet.h) or Null when
    // every row was applied. MaxErrors -1 tolerates any number of errors;
    // otherwise more errors than MaxErrors roll the whole apply back.
    virtual Variant AS_ApplyUpdates(const AnsiString& providerName, const Variant& delta, int maxErrors,
                                    int& errorCount, Variant& ownerData) = 0;
    // The next Count rows (AllRecords, MetaDataOnly) of the provider's
    // query as a data packet; RecsOut tells how many came. With grReset
    // the query runs again from the start with CommandText and Params.
    virtual Variant AS_GetRecords(const AnsiString& providerName, int count, int& recsOut, int options,
                                  const WideString& commandText, Variant& params, Variant& ownerData) = 0;
    // A free-form request to the provider's own handler.
    virtual Variant AS_DataRequest(const AnsiString& providerName, const Variant& data) = 0;
    virtual Variant AS_GetProviderNames() = 0;
    virtual Variant AS_GetParams(const AnsiString& providerName, Variant& ownerData) = 0;
    // Re-reads one row (given as a data packet of that row) for what
    // RequestType names (foRecord, foBlobs, foDetails).
    virtual Variant AS_RowRequest(const AnsiString& providerName, const Variant& row, int requestType,
                                  Variant& ownerData) = 0;
    virtual void AS_Execute(const AnsiString& providerName, const WideString& commandText, Variant& params,
                            Variant& ownerData) = 0;
};

// A connection to an application server. Descendants make the link in
// DoConnect and drop it in DoDisconnect; GetServer hands out the provider
// interface while connected.
class TCustomRemoteServer : public TComponent {
    KW_CLASS(TCustomRemoteServer, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;
    static void DeclareProperties(TPropertyRegistrar& r);

    bool Connected() const { return m_connected; }
    void SetConnected(bool v);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    // Connects when needed; raises when no server can be reached.
    std::shared_ptr<IAppServer> GetServer();
    // The server object for late-bound calls of its own functions
    // (Connect, SvrData, WhatIs...); Unassigned until connected.
    virtual Variant AppServer() const { return m_appServer; }

    TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

protected:
    // Override points
    virtual void DoConnect() = 0;
    virtual void DoDisconnect() = 0;
    // Set by DoConnect.
    std::shared_ptr<IAppServer> m_server;
    Variant m_appServer;

private:
    bool m_connected = false;
};
