#pragma once
// TdmRadical: the root of every program data module. It owns the connection
// to the application server (MIDAS: every client data set of the module
// fetches and applies its packets through it), a second connection to the
// look-up window server (scLookUpData) and the client data set of saved
// query conditions.
//
// The form's ConnectData hands it the gateway and calls ConnectAppServer:
// the address and port come from the host's client configuration; the
// address "127.0.0.1" means the server is made in this process (the local
// automation object BRENNIX.Class1), any other a socket connection. Then
// the module logs on (Connect with six items), loads the server data and
// opens its data.
//
//   dm->Brokers = form->Brokers;
//   if (dm->ConnectAppServer()) ... // raises when refused or unreachable

#include "platform/db/SocketConnection.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/core/DataModule.h"

class TBrokers;
class TClientDataSet;

// A Connect the application server refused; the message says why.
KW_DECLARE_EXCEPTION(EConnectRefused, Exception);

// The socket connection of a data module. When the address is that of the
// server in this process, the module makes the server object itself and
// hands it over with SetLocalServer; connecting then opens no socket.
class TRadicalConnection : public TSocketConnection {
    KW_CLASS(TRadicalConnection, TSocketConnection)
public:
    // The server object (an automation object that also answers the
    // providers' calls) the next connect uses instead of a socket; Empty
    // puts the socket back. Connects at once.
    void SetLocalServer(const Variant& server);
    // True while connected to a server of this process.
    bool IsLocal() const { return Connected() && !VarIsEmpty(m_local); }

protected:
    void DoConnect() override;
    void DoDisconnect() override;

private:
    Variant m_local;
};

class TdmRadical : public TDataModule {
    KW_CLASS(TdmRadical, TDataModule)
public:
    void Create(TComponent* owner) override;

    // The module's creation and destruction events (OnCreate, OnDestroy).
    void DataModuleCreate(TObject* Sender);
    void DataModuleDestroy(TObject* Sender);

    // Connects MIDAS (and the look-up connection) and logs on; answers True
    // when the server accepted the log-on. Raises when the server cannot be
    // reached, and EConnectRefused with the server's reason when it refuses
    // the log-on: a refused session gets no data and no rights.
    virtual bool ConnectAppServer();
    // Connects scLookUpData to MIDAS's address and port.
    virtual bool ConnectLookupServer();
    // Opens the module's main data; answers False here, where there is none.
    virtual bool OpenData();
    // Opens every client data set of the module that names a provider and is
    // not open yet, in component order.
    virtual void OpenProviderDataSets();

    // Override points
    // Fills a new head record (after StampAuditFields).
    virtual void SetMainDefaults() {}
    // True when the application server runs in this process.
    virtual bool IsLocalServer() const;

    // Components
    TRadicalConnection* MIDAS = nullptr;
    TClientDataSet* cdsSaveCondition = nullptr;
    TRadicalConnection* scLookUpData = nullptr;

    // Fields
    int DateType = 1;
    AnsiString DateSeparator;
    // Sent as item 4 of Connect.
    bool ConnectFlag = false;
    // YYYYMMDD, the server's date for the audit stamps.
    AnsiString ServerDate;
    // The application server's automation interface.
    OleVariant AppServer;
    // The form's gateway, given before connecting.
    TBrokers* Brokers = nullptr;
};

using TDataModuleClass = TClassOf<TdmRadical>;

// The address at which the application server is made in this process.
inline constexpr const char* LocalServerAddress = "127.0.0.1";
