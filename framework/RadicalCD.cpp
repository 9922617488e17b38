/*
 * Connects a data module to its application server, logs on and opens the module's data sets.
 * ConnectAppServer takes address and port from the client configuration, opens MIDAS on a socket
 * or on an object made in this process, and sends the log-on items held by Brokers, which must be
 * set beforehand. On answer 0 it connects the look-up server at the same address and opens the
 * data. TRadicalConnection keeps the choice of route in m_local, where Empty means the socket.
 * Loading the library also registers the database field classes.
 */
#include "framework/RadicalCD.h"

#include "host/Brokers.h"
#include "host/HalvernINI.h"

#include "platform/db/DBClient.h"
#include "platform/ole/ComObj.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

#include <memory>

namespace {

// Why the application server refuses a log-on, by its answer to Connect.
AnsiString RefusalReason(int answer)
{
    switch (answer) {
    case 1: return "the session is not logged in";
    case 2: return "the user or company is not the one logged in";
    case 3: return "the log-on items are incomplete";
    case 4: return "the program is not known to the server";
    // ConnectAppServer appends the number too, so an unlisted answer 9 ends in "answer 9 (9)".
    default: return "answer " + IntToStr(answer);
    }
}

// The platform's database field classes, registered for streaming while the
// library is loaded, so that the data modules' stored field definitions can
// be read.
TClass const FieldClasses[] = {
    TADTField::StaticClass(), TAggregateField::StaticClass(), TArrayField::StaticClass(),
    TAutoIncField::StaticClass(), TBCDField::StaticClass(), TBinaryField::StaticClass(), TBlobField::StaticClass(),
    TBooleanField::StaticClass(), TBytesField::StaticClass(), TCurrencyField::StaticClass(),
    TDateField::StaticClass(), TDataSetField::StaticClass(), TDateTimeField::StaticClass(),
    TFloatField::StaticClass(), TGraphicField::StaticClass(), TIntegerField::StaticClass(),
    TLargeintField::StaticClass(), TMemoField::StaticClass(), TNumericField::StaticClass(),
    TObjectField::StaticClass(), TReferenceField::StaticClass(), TSmallintField::StaticClass(),
    TStringField::StaticClass(), TTimeField::StaticClass(), TVarBytesField::StaticClass(),
    TWordField::StaticClass(),
};

struct TFieldClassRegistration {
    TFieldClassRegistration()
    {
        for (TClass cls : FieldClasses)
            RegisterClass(cls);
    }
    ~TFieldClassRegistration()
    {
        for (TClass cls : FieldClasses)
            UnRegisterClass(cls);
    }
};

// Must stay below FieldClasses: objects of one source file are initialized in order of definition,
// and this constructor walks that array.
const TFieldClassRegistration fieldClassRegistration;

} // namespace

// ---------------------------------------------------------------------------
// TRadicalConnection

void TRadicalConnection::SetLocalServer(const Variant& server)
{
    // Closing comes before the assignment because DoDisconnect reads m_local to choose the route
    // to shut down, then clears it; the other order would lose the new server.
    Close();
    m_local = server;
    if (!VarIsEmpty(m_local))
        Open();
}

void TRadicalConnection::DoConnect()
{
    if (VarIsEmpty(m_local)) {
        inherited::DoConnect();
        return;
    }
    // The provider calls go straight to the object when it answers them;
    // a server object that does not (the look-up server's) is only kept.
    m_server = std::dynamic_pointer_cast<IAppServer>(m_local.AsDispatch());
    m_appServer = m_local;
}

void TRadicalConnection::DoDisconnect()
{
    if (VarIsEmpty(m_local))
        inherited::DoDisconnect();
    // The local object lasts for one connection: after a close, a plain Open takes the socket
    // until SetLocalServer is called again.
    m_local.Clear();
}

// ---------------------------------------------------------------------------
// TdmRadical

void TdmRadical::Create(TComponent* owner)
{
    inherited::Create(owner);
    MIDAS = New<TRadicalConnection>(this);
    MIDAS->SetName("MIDAS");
    cdsSaveCondition = New<TClientDataSet>(this);
    cdsSaveCondition->SetName("cdsSaveCondition");
    cdsSaveCondition->SetProviderName("pvdConSave");
    cdsSaveCondition->SetRemoteServer(MIDAS);
    cdsSaveCondition->IndexDefs()->Add("Index1", "NCONDITION;CREATOR;PROGRAMME", {});
    cdsSaveCondition->SetIndexName("Index1");
    scLookUpData = New<TRadicalConnection>(this);
    scLookUpData->SetName("scLookUpData");
    scLookUpData->SetServerGUID("{BB19C8CE-93C6-11D2-B924-0080C8938389}");
    scLookUpData->SetServerName("VovodiS.Class1");
    scLookUpData->SetAddress(LocalServerAddress);
    OnCreate = MakeEvent(this, &TdmRadical::DataModuleCreate);
    OnDestroy = MakeEvent(this, &TdmRadical::DataModuleDestroy);
}

void TdmRadical::DataModuleCreate(TObject*)
{
    ConnectFlag = true;
}

void TdmRadical::DataModuleDestroy(TObject*) {}

bool TdmRadical::IsLocalServer() const
{
    // Reflects the configured address only once ConnectAppServer has set it. The connect methods
    // compare the address themselves, so an override does not change which route they take.
    return MIDAS->Address() == LocalServerAddress;
}

bool TdmRadical::ConnectAppServer()
{
    AnsiString address;
    int port = 211;
    {
        TOwned<THalvernIniC> ini = MakeOwned<THalvernIniC>();
        // The first index picks the column (0 address, 1 port), the second the server; only the
        // first server is used. With no entry the address stays empty and the port 211.
        if (ini->ErrorText.IsEmpty() && VarIsArray(ini->Servers)
            && VarArrayHighBound(ini->Servers, 2) >= VarArrayLowBound(ini->Servers, 2)) {
            address = VarToStr(ini->Servers.GetElement({0, 0}));
            port = StrToIntDef(VarToStr(ini->Servers.GetElement({1, 0})), 211);
        }
    }

    MIDAS->Close();
    MIDAS->SetAddress(address);
    MIDAS->SetPort(port);
    if (!MIDAS->Connected()) {
        if (address == LocalServerAddress) {
            // The same object serves AppServer's direct calls and MIDAS's data packets, so the
            // log-on below applies to the object the data sets use.
            AppServer = CreateOleObject("BRENNIX.Class1");
            MIDAS->SetLocalServer(AppServer);
        } else {
            MIDAS->Open();
            AppServer = MIDAS->AppServer();
        }
    }
    // Without an automation object there is nothing to log on to, so no data set is opened.
    if (AppServer.VarType() != varDispatch)
        return false;

    Variant items = VarArrayCreate({0, 5}, varVariant);
    items[0] = Brokers->ProgramID;
    items[1] = Brokers->UserID;
    items[2] = Brokers->CompanyID;
    items[3] = Brokers->Database;
    items[4] = VarToStr(Variant(ConnectFlag));
    items[5] = VarToStr(Variant(Brokers->SignOffEnabled));
    const int answer = AppServer.OleFunction("Connect", items).AsInteger();
    // A refused log-on must not leave a form that works on defaults: the
    // server's reason goes to whoever opened the form.
    if (answer != 0)
        throw EConnectRefused("The application server refused the log-on of " + Brokers->UserID + " to "
            + Brokers->ProgramID + ": " + RefusalReason(answer) + " (" + IntToStr(answer) + ")");

    Brokers->ServerData->SetText(VarToStr(AppServer.OleFunction("SvrData")));
    ConnectLookupServer();
    // Runs before the general sweep so that an override can open its own data sets first; the
    // sweep skips those already active. The result is not used: the log-on has succeeded either
    // way.
    OpenData();
    OpenProviderDataSets();
    return true;
}

bool TdmRadical::ConnectLookupServer()
{
    scLookUpData->Close();
    // Copied from MIDAS, so MIDAS must have its address and port by now.
    scLookUpData->SetAddress(MIDAS->Address());
    scLookUpData->SetPort(MIDAS->Port());
    if (!scLookUpData->Connected()) {
        if (scLookUpData->Address() == LocalServerAddress)
            scLookUpData->SetLocalServer(CreateOleObject("VovodiS.Class1"));
        else
            scLookUpData->Open();
    }
    return true;
}

bool TdmRadical::OpenData()
{
    return false;
}

void TdmRadical::OpenProviderDataSets()
{
    for (int i = 0; i < ComponentCount(); ++i) {
        // cdsSaveCondition is among these, as Create makes the module its owner and names its
        // provider.
        auto* cds = dynamic_cast<TClientDataSet*>(Components(i));
        if (cds && !cds->ProviderName().IsEmpty() && !cds->Active())
            cds->Open();
    }
}
