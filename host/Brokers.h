#pragma once
// TBrokers: the program form's gateway to everything the host lends it.
//
// Every program form owns one. It holds the login identity, the company's
// system values, the server data the application server sends after
// connecting, the program record, and the host's automation objects: the
// work center and the three service objects obtained from it (validator,
// look-up server, counter). The objects are called late-bound by member
// name; one that is absent (not an automation object) is harmless: what
// needs it answers an empty text, an unassigned value or False.
//
//   brokers->HostObject = workCenter;
//   brokers->CompanyID = "C01";
//   brokers->CreateServiceObjects();
//   brokers->LoadSysInfo();
//   AnsiString layout = brokers->GetSysValue("sys001");

#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variants.h"

#include <cstdint>
#include <functional>

class THostedForm;

// Which service objects CreateServiceObjects obtains (ServiceFlags bits).
enum : std::uint8_t {
    sfValidator = 2,
    sfLookupServer = 4,
    sfCounter = 8,
};

class TBrokers : public TComponent {
    KW_CLASS(TBrokers, TComponent)
public:
    void Create(TComponent* owner) override;
    // Frees the lists and lets go of the automation objects.
    void Destroy() override;

    // System values, names compared without regard to letter case; an empty
    // name sets nothing and reads ''.
    void SetSysValue(const AnsiString& Name, const AnsiString& Value);
    AnsiString GetSysValue(const AnsiString& Name) const;

    // Obtains the service objects ServiceFlags asks for (each only once) from
    // the work center, then reads the program record. False without a work
    // center, or when either step failed (with three beeps, and a line in
    // the alert log).
    bool CreateServiceObjects();
    // Reads the company's system values from the counter; False when there is
    // no counter or it answers nothing.
    bool LoadSysInfo();
    // Reads the program record of ProgramID in Database.
    void LoadProgramInfo();

    AnsiString GetProgramName() const { return ProgramName; }
    AnsiString GetReportProgram() const { return ReportProgram; }
    // TxnServerName;TxnProgramID
    AnsiString GetTxnServer() const { return TxnServerName + ";" + TxnProgramID; }
    // The server data's MAX_RECORD as a number (0 when missing or no number),
    // at most 40.
    int MaxRecord() const;
    // The work center's ProductID; a failure (no work center) is raised.
    int ProductID() const;
    // The work center's text of a coded message; '' without a work center.
    AnsiString GetMessageText(const AnsiString& Kind, const AnsiString& Code) const;
    // The name of another program, from the program table; the program id
    // itself when it is not found.
    AnsiString GetProgramNameOf(const AnsiString& ProgramID) const;

    // Server calls
    // The validator's check of a code: True and the row when found; False
    // without a validator or when the check failed.
    bool CheckValue(const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys, Variant& Row) const;
    // Runs a named server function through the counter; Result is unassigned
    // without a counter.
    void CallCounter(const AnsiString& Name, const Variant& Params, Variant& Result) const;

    // True when the value holds an automation object.
    static bool IsPresent(const Variant& object);

    // Identity (written by the form's Initialize)
    AnsiString ProgramID; // upper case
    AnsiString UserID;
    AnsiString UserGroup; // server data USER_GROUP
    AnsiString CompanyID;
    AnsiString Database;
    // The program record
    AnsiString ProgramItem4;
    AnsiString ProgramItem6;
    AnsiString ProgramFlags;
    AnsiString ProgramName;
    AnsiString ReportProgram;
    AnsiString TxnServerName;
    AnsiString TxnProgramID;
    // NAME=value lines
    TStringList* SysValues = nullptr;
    std::uint8_t ServiceFlags = 15;
    // The host's automation objects
    OleVariant HostObject;
    OleVariant LookupServer;
    OleVariant Validator;
    OleVariant Counter;
    // What the application server sends after connecting (NAME=value lines).
    TStringList* ServerData = nullptr;
    // Sign-off: program record item [7] is "Y"; the kind from item [8]
    // ("W" 1, "E" 2, "Z" 3, anything else 0).
    bool SignOffEnabled = false;
    std::uint8_t SignOffKind = 0;

private:
    // The owner as the program form, or nullptr.
    THostedForm* Form() const;
    bool EnglishInterface() const;
};

// The system's default message beep. Tests replace the sound with a counter;
// an empty handler puts the sound back.
void MessageBeep();
void SetMessageBeepHandler(std::function<void()> handler);
