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
#include "platform/ui/core/Dialogs.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

class TDataSet;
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

    // Coded messages
    // Shows the message Kind Code (text from the work center, adapted to the
    // interface code page, with Args filled in) as a modal dialog of the
    // kind's type and buttons and answers the modal result. Kind "W"
    // answered other than OK with AbortOnCancel unwinds silently (EAbort).
    // CodePage is accepted and not used. A host text whose placeholders do
    // not fit Args raises the format error.
    int ShowCodedMessage(const AnsiString& Kind, const AnsiString& Code, std::initializer_list<Variant> Args = {},
        int CodePage = 936, bool AbortOnCancel = true, TMsgDlgBtn DefaultButton = mbOK) const;

    // Server calls: the look-up server
    // The F2 look-up window of Table/QueryID; Rows the chosen rows (an
    // array of rows of column values), unassigned when nothing was chosen
    // or there is no look-up server. While the form records for a look-up
    // combo, RecordF2Params runs instead.
    void OpenLookupWindow(const Variant& Table, const Variant& QueryID, const Variant& Keys, const AnsiString& TypedText,
        bool Flag3, bool Flag9, const AnsiString& Reserved, std::uintptr_t Handle, const AnsiString& Text1,
        const AnsiString& Text2, const AnsiString& Text3, Variant& Rows) const;
    void RecordF2Params(const Variant& Table, const Variant& QueryID, const Variant& Keys, const AnsiString& TypedText,
        bool Flag3, bool Flag9, const AnsiString& Reserved, std::uintptr_t Handle, const AnsiString& Text1,
        const AnsiString& Text2, const AnsiString& Text3, Variant& Rows) const;
    // The date picker over Date (YYYYMMDD); ROC asks for the Republic-of-
    // China calendar. '' when cancelled or without a look-up server.
    AnsiString ShowInputDay(bool ROC, const AnsiString& Date) const;
    // The common-phrase picker; '' when cancelled.
    AnsiString GetPhrase(const AnsiString& Text) const;
    // The characteristics window of Item; empty User and Company mean the
    // login's, Handle 0 the form's window. Spare is not used.
    void ShowCharacters(int Item, bool Flag, const AnsiString& User, const AnsiString& Company, const Variant& Spare,
        std::uintptr_t Handle, Variant& Result) const;
    // The look-up server's calculator; shows E 000032 and answers '' when it
    // fails.
    AnsiString GetCalcValue(const AnsiString& Expr) const;

    // Server calls: the validator and the counter
    // The validator's check of a code: True and the row when found; False
    // without a validator or when the check failed.
    bool CheckValue(const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys, Variant& Row) const;
    // The same with several rows.
    bool QueryData(const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys, Variant& Rows) const;
    // The next serial number of a document keyed by FieldList (comma-
    // separated; the last one is the serial field), from the current values
    // of DataSet; "unKnow" when the validator cannot tell.
    void QueryMaxSeq(TDataSet* DataSet, const AnsiString& Table, const AnsiString& FieldList, const AnsiString& Extra,
        AnsiString& Value) const;
    // Runs a named server function through the counter; Result is unassigned
    // without a counter.
    void CallCounter(const AnsiString& Name, const Variant& Params, Variant& Result) const;

    // Server calls: the work center
    // Launches another program; answers the work center's code (-1 without
    // one). A negative answer with ShowErrors shows E 000032 with the
    // launch failure's text.
    int RunProgram(const AnsiString& ProgramID, const Variant& Param, const Variant& Mode, Variant& Result,
        bool ShowErrors) const;
    // Starts Target (a print program) with Params; answers whether it ran
    // (the work center's code is 0 or more) and leaves the program's
    // answer in Result when given.
    bool OpenWork(const Variant& Target, const Variant& Params, Variant* Result = nullptr) const;
    // Sends the document: Kind 1 a sign-off job, 2 a page through the pager,
    // 3 a message-centre link; False for any other kind.
    bool SendDocument(int Kind, const Variant& Data) const;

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
    // The form's window, or the given handle when it is not 0.
    std::uintptr_t FormHandle(std::uintptr_t handle = 0) const;
    // The validator's properties before each of its calls (failures ignored).
    void PrepareValidator() const;
    // CheckValue or QueryData on the validator; False when it fails.
    bool AskValidator(const char* Member, const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys,
        Variant& Answer) const;
    // Converts a text for the interface by the form's UIConvertMode.
    AnsiString ToInterface(const AnsiString& text) const;
    // The dialog of a coded message, with the form's caption and the
    // interface's button captions and font.
    int ShowMessageDialog(const AnsiString& Text, TMsgDlgType DialogType, TMsgDlgButtons Buttons, std::uint8_t Mode,
        TMsgDlgBtn DefaultButton) const;
};

// The dialog of a coded message as it is shown with a display: the platform's
// message dialog with the caption, each button's caption for the interface
// (Chinese unless EnglishInterface; converted to BIG5 in mode 2), the chosen
// default button first in tab order, and the font of the conversion mode.
// The caller frees it.
TForm* CreateCodedMessageDialog(const AnsiString& Text, TMsgDlgType DialogType, TMsgDlgButtons Buttons,
    std::uint8_t Mode, TMsgDlgBtn DefaultButton, const AnsiString& Caption, bool EnglishInterface);

// The system's default message beep. Tests replace the sound with a counter;
// an empty handler puts the sound back.
void MessageBeep();
void SetMessageBeepHandler(std::function<void()> handler);
