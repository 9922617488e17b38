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
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/core/DataModule.h"

#include <map>
#include <optional>

class TBrokers;
class TClientDataSet;
class TDataSet;
class TField;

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

// What the root module asks of its owner form: texts through the form's
// code-page converter and language files, and the interface's code page.
// The module knows its form only by this link.
class TRadicalFormLink {
public:
    virtual Variant ToUI(const Variant& Value) = 0;
    virtual Variant FromUI(const Variant& Value) = 0;
    virtual void GetLangMsg(const AnsiString& Package, const AnsiString& Id, const AnsiString& Default,
        bool ConvertDefault, AnsiString& Text) = 0;
    virtual TCodePage UICodePage() const = 0;

protected:
    ~TRadicalFormLink() = default;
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

    // Audit fields and applying
    // Stamps the current record of DataSet by its state, once until it is
    // saved: an inserted record gets COMPANY, CREATOR, CREATE_DATE,
    // USR_GROUP and FLAG -1; an edited one MODIFIER, MODI_DATE and FLAG
    // -((n + 1) remainder 1000). A negative FLAG means stamped already. The
    // server stamps the same fields from the session when it stores the
    // record; these are what the user sees until then.
    virtual void StampAuditFields(TDataSet* DataSet);
    // ServerDate := the server's TODAY (the local date when asking raises);
    // unchanged without a server.
    void GetServerDate();
    // ApplyDataSetUpdates with the module's gateway.
    virtual bool ApplyDataSet(TDataSet* DataSet);
    void FillNullFields(TDataSet* DataSet);
    // One of the seven audit fields (letter case ignored).
    static bool IsAuditField(const AnsiString& Name);
    void SetAuditFieldsVisible(TDataSet* DataSet, bool Show);
    // The audit fields' labels from the language file, and the date-time
    // display of CREATE_DATE and MODI_DATE.
    void SetAuditFieldLabels(TDataSet* DataSet);

    // Field text handlers, for the data modules to bind to their fields.
    // Stored forms: dates YYYYMMDD (or a date field), year-months YYYYMM,
    // month-days MMDD, years YYYY, times HHMM, spans a number of seconds,
    // percentages a fraction. They are shown in the layout of DateType and
    // DateSeparator. An entry that cannot be read or is out of range is
    // refused with a coded message and a silent abort: the field keeps its
    // value.
    // Edit masks ("...;1; ")
    void TimeFieldEditMask(TField* Sender);
    void DayFieldEditMask(TField* Sender);
    void MonthFieldEditMask(TField* Sender);
    void DateFieldEditMask(TField* Sender);
    void YMFieldEditMask(TField* Sender);
    void YearFieldEditMask(TField* Sender);
    void MDFieldEditMask(TField* Sender);
    void PercentFieldEditMask(TField* Sender);
    void SecondFieldEditMask(TField* Sender);
    // "#,##0.#######" for no decimals, else "#,##0." and that many zeros
    // (at most 11); the edit format "##0.#######".
    static AnsiString NumberFieldDisplayFormat(int Decimals);
    static AnsiString NumberFieldEditFormat();
    // Times of day (HHMM)
    void TimeFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void TimeFieldSetText(TField* Sender, const AnsiString& Text);
    void TimeFieldValidate(TField* Sender);
    // Days and months (two digits)
    void DayFieldSetText(TField* Sender, const AnsiString& Text);
    void MonthFieldSetText(TField* Sender, const AnsiString& Text);
    void DayFieldValidate(TField* Sender);
    void MonthFieldValidate(TField* Sender);
    // Dates
    void DateFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void DateFieldSetText(TField* Sender, const AnsiString& Text);
    void DateFieldValidate(TField* Sender);
    // Month-days (MMDD)
    void MDFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void MDFieldSetText(TField* Sender, const AnsiString& Text);
    void MDFieldValidate(TField* Sender);
    // Year-months (YYYYMM) and years (YYYY)
    void YMFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void YMFieldSetText(TField* Sender, const AnsiString& Text);
    void YMFieldValidate(TField* Sender);
    void YearFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void YearFieldSetText(TField* Sender, const AnsiString& Text);
    // Percentages (stored as a fraction)
    void PercentFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void PercentFieldSetText(TField* Sender, const AnsiString& Text);
    // Time spans (seconds, shown hhhh:mm:ss)
    void SecondFldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void SecondFldSetText(TField* Sender, const AnsiString& Text);
    // Date-times (a date-time field, or YYYYMMDDhhnnsszzz text)
    void DateTimeFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    // Texts in the database's code page, shown in the interface's
    void DOGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void DOSetText(TField* Sender, const AnsiString& Text);

    // Code fields: the typed text is replaced by the code chosen in the F2
    // look-up (opened with Flag9) of the handler's table, as the system
    // value (SYS053 bar codes, SYS054 customers, SYS055 suppliers, SYS056
    // costs) asks: "1" takes the typed text as it is, "2" looks up with the
    // next query number, "3" with the query given. Nothing chosen keeps the
    // typed text. Empty Table and QueryID take the handler's defaults.
    void BarCodeFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& Table,
        const AnsiString& QueryID, const Variant& Keys);
    void CostFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& Table, const AnsiString& QueryID,
        const Variant& Keys);
    void CustomerFieldSetText(TField* Sender, const AnsiString& Text);
    void ProviderFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& QueryID);

    // Code checks through the validator (Table and QueryID name one of its
    // queries; Mode "E" refuses an unknown code with E 000001, "W" asks with
    // W 000004, "N" only answers False). An empty field is not checked.
    bool CheckCodeValue(TField* Field, const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys,
        Variant& Row, const AnsiString& Mode);
    // CheckCodeValue, then (editing, and found) the row's values into the
    // fields of FieldList (comma-separated), or those fields cleared when
    // Field is empty.
    bool CheckCodeAndFill(TField* Field, const AnsiString& Table, const AnsiString& QueryID,
        const AnsiString& FieldList, const Variant& Keys, const AnsiString& Mode);
    bool QueryCodeValue(TField* Field, const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys,
        Variant& Row);
    // Result := [n, value 1, ..., value n] of the row found, [0] when none.
    bool LookupCodeValues(TField* Field, const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys,
        Variant& Result);
    // True when the key the fields of FieldList (default: Field) make is not
    // on the server yet; Mode "E" refuses a key that is with E 000002, "W"
    // asks with W 000005.
    bool CheckKeyUnique(TField* Field, const AnsiString& Table, const AnsiString& QueryID,
        const AnsiString& FieldList, const AnsiString& Mode);
    // "alias.target=value and ..." over the fields of FieldList (comma-
    // separated; a "table." in front is dropped), each compared under the
    // matching name of TargetList (default FieldList; "alias.name" names its
    // own alias). Values are the stored values written as SQL literals (the
    // server binds them): numbers in the invariant form, everything else a
    // quoted text with its quotes doubled, a null value "IS NULL".
    void BuildKeyCondition(TDataSet* DataSet, const AnsiString& FieldList, const AnsiString& TargetList,
        const AnsiString& Alias, AnsiString& Condition);
    // Every client data set of the module: labels converted for the
    // interface, and string and memo fields without handlers of their own
    // shown and entered through DOGetText and DOSetText. A label is
    // converted once: one already shown in the interface's code page (set
    // through SetFieldLabel, or converted before and not rewritten since)
    // is left as it stands.
    void InstallCodeConversion();
    // The same for one client data set that was opened again with fields
    // made anew (a query, a nested data set bound to the new rows), so that
    // rows read again show and take texts as the first ones did; nothing
    // before the module's conversion is installed.
    void InstallCodeConversion(TDataSet* DataSet);
    // Field's label from Label in the database's code page, shown in the
    // interface's.
    void SetFieldLabel(TField* Field, const AnsiString& Label);
    // Field's label as it stands is already in the interface's code page.
    void LabelShown(TField* Field);
    // Texts through the owner form's code-page converter and language files,
    // for the modules that know their form only by its link. Without a form
    // of the program a text stays as it is, and FormLangMsg leaves Text as
    // it is.
    Variant FormToUI(const Variant& Value) const;
    Variant FormFromUI(const Variant& Value) const;
    void FormLangMsg(const AnsiString& Package, const AnsiString& Id, const AnsiString& Default, bool ConvertDefault,
        AnsiString& Text) const;
    // The interface's code page; none without a form.
    std::optional<TCodePage> FormUICodePage() const;
    // The owner form, when it is a form of the program.
    TRadicalFormLink* RadicalLink() const;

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

private:
    // The label each field shows in the interface's code page, as last
    // converted: a label still equal to it is not converted again.
    std::map<const TField*, AnsiString> FShownLabels;
    // InstallCodeConversion ran: data sets opened from then on get it too.
    bool FCodeConversion = false;
    void ConvertFields(TClientDataSet* DataSet);
};

using TDataModuleClass = TClassOf<TdmRadical>;

// The address at which the application server is made in this process.
inline constexpr const char* LocalServerAddress = "127.0.0.1";
