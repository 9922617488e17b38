#pragma once
// TfrmRadical: the root of every program form. It owns the form's gateway
// (TBrokers), takes the host's start parameters through Initialize, derives
// the program id from the module's file name, reads the host configuration,
// loads the company's system values, connects the data module to the
// application server, applies rights, language and code page, sets the
// caption and leaves the form ready for its descendants' set-up.
//
// The host's controller makes the form from frmRadicalClass, gives it the
// module's file name and calls Initialize with the parameter array
// [user id, company id, database id, host window, extra data]:
//
//   TfrmRadical* form = static_cast<TfrmRadical*>(frmRadicalClass.Create(nullptr));
//   form->SetModulePath(GetModuleName(...));
//   form->Initialize(VarArrayOf({"admin", "DEMO", "DEMO", 0, ""}));
//
// A form made by a program whose executable's name does not contain VARNEL
// is not under a host: it starts itself when it is created, with a work
// center of its own.

#include "framework/QVForm.h"
#include "framework/RadicalCD.h"

#include "controls/QvBtnDBCombo.h"
#include "controls/QvzEdit.h"
#include "host/HostedForm.h"

#include "platform/ui/core/Messages.h"

#include <cstdint>

class TBrokers;
class TToolBar;
class TField;
class TWinControl;


// The rights a form has before the server's are applied: every right from 0
// to 59 except 15 to 21.
inline constexpr std::uint64_t DefaultFormRights = ((std::uint64_t(1) << 60) - 1) & ~(std::uint64_t(0x7F) << 15);

class TfrmRadical : public TQVForm, public THostedForm, public TLookupComboHost, public TRadicalFormLink {
    KW_CLASS(TfrmRadical, TQVForm)
public:
    void Create(TComponent* owner) override;

    // Event handlers
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormShow(TObject* Sender);
    void FormResize(TObject* Sender);
    void FormPaint(TObject* Sender);
    // WM_MOVE repaints the host's window as a resize does; the F2 look-up
    // request ends any look-up the combo's protocol had under way before it
    // goes on to LookupKeyDown.
    void WndProc(TMessage& Message) override;

    // Starting
    // Starts the form with the host's parameter array; answers True or
    // raises what stopped it.
    bool Initialize(const OleVariant& Param) override;
    // The steps of Initialize that descendants extend (calling the
    // inherited one).
    virtual void InitSettings();
    virtual void ConnectData();
    virtual void SetupForm() {}
    void ApplyLanguage();
    void PrepareDataModule();

    // Identity of the program
    virtual void GetProgramID(AnsiString& ID);
    // The program id in the module's file name: up to its last digit before
    // the first "." ("KWAT27C.dll" and "libKWAT27C.so" give "KWAT27").
    AnsiString ModuleProgramID() const;
    static AnsiString ProgramIDOfFile(const AnsiString& FileName);
    // True when the form runs under a host: its module is a library, or the
    // executable's name contains VARNEL.
    bool IsHosted();
    void SetModulePath(const AnsiString& Path) override { ModulePath = Path; }

    // Other programs
    // Runs another program with Param as its start parameter; answers the
    // work center's code.
    int RunProgram(const AnsiString& ProgramID, const AnsiString& Param);
    virtual void GetProgramName(const AnsiString& ProgramID, AnsiString& Name);

    // Code pages on variants
    Variant ConvertValue(int Kind, const Variant& Value);
    Variant DBToUI(const Variant& Value);
    Variant ToUI(const Variant& Value) override;
    Variant FromUI(const Variant& Value) override;
    void DBToUIProc(Variant& Value) { Value = DBToUI(Value); }
    void ToUIProc(Variant& Value) { Value = ToUI(Value); }

    // Places the visible buttons of the tool bar side by side from its left
    // edge, each at the right edge of the previous visible one.
    void ArrangeToolButtons(TToolBar* ToolBar);
    // Keys and look-ups
    // The form previews every key: F1 help, F2 to F4 and F11 the look-ups of
    // the active control (LookupKeyDown), Ctrl+Alt+V the module's file
    // properties.
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    // Enter outside a grid moves to the next control.
    void FormKeyPress(TObject* Sender, char& Key);
    // The F2 look-up window of Table/QueryID for Field: the chosen rows fill
    // the fields named in TargetFields (";"-separated, one per column from
    // column 0; an empty name skips its column; empty: Field alone). Several
    // rows fill one record each and leave a new empty one appended.
    void OpenLookupWindow(TField* Field, const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys);
    void OpenLookupWindowEx(TField* Field, const AnsiString& TargetFields, const AnsiString& Table,
        const AnsiString& QueryID, const Variant& Keys, bool Flag3, bool Flag9);
    // The date picker over Field's date (today when it has none); the date
    // chosen is written as the field's text in the company's layout.
    void PickDate(TField* Field);
    // The common-phrase picker over Field's text.
    void PickPhrase(TField* Field);
    // F1: the help of the program, at the keyword of the active control.
    void ShowHelp();
    virtual void GetHelpKeyword(const AnsiString& Base, AnsiString& Keyword);
    // The look-up combo's protocol: the combo asks what look-up the form
    // would open on it (F2 runs through LookupKeyDown recording it instead
    // of opening a window), and hands the chosen row back (F2 runs again,
    // its look-up answering that row, and fills the fields as usual).
    void GetBaseClassParam(TObject* Sender, TInteraParam* Param) override;
    void SetReturn(TObject* Sender, TObject* Obj) override;

    // Points every owned component whose DataSource has the name of the
    // given data source at that one.
    void RebindDataSources(TComponent* DataSource);

    // Override points
    virtual void AfterShow() {}
    virtual void ReservedHook() {}
    virtual void ApplyUserSettings() {}
    virtual void SetupUDFFields() {}
    void UpdateCommands() override {}
    // The class of data module a descendant makes.
    virtual TDataModuleClass DataModuleClass() const { return TDataModuleClass(TdmRadical::StaticClass()); }
    // Rights from the server's POWER_DATA (PowerDataRights), the group list and
    // the extra command rights. An empty POWER_DATA shows E 000004 and
    // leaves no command right.
    virtual void ApplyUserRights(const AnsiString& PowerData, const AnsiString& AGroupList, const AnsiString& AExPower);
    void AfterMessage() override {}

    // What the gateway and the data module read of the form
    TCodePage UICodePage() const override { return TQVForm::UICodePage(); }
    void GetLangMsg(const AnsiString& Package, const AnsiString& Id, const AnsiString& Default, bool ConvertDefault,
        AnsiString& Text) override
    {
        TQVForm::GetLangMsg(Package, Id, Default, ConvertDefault, Text);
    }
    TCodePage OSCodePage() const override { return TQVForm::OSCodePage(); }
    std::uint8_t UIConvertMode() const override { return TQVForm::UIConvertMode(); }
    AnsiString FormCaption() const override { return Caption(); }
    std::uintptr_t FormHandle() const override { return const_cast<TfrmRadical*>(this)->Handle(); }

    // Fields
    int DateType = 1;
    AnsiString DateSeparator;
    TdmRadical* DataModule = nullptr;
    int SQLType = 0;
    OleVariant ExtraData;
    AnsiString ReportID;
    std::uintptr_t HostWindow = 0;
    AnsiString GroupList;
    AnsiString DatabaseID;
    AnsiString ProfilePath;
    // False: table names in queries built by descendants get the database id
    // and ".." in front.
    bool OmitDatabasePrefix = false;
    AnsiString ClientIniFile;
    AnsiString ModulePath;
    AnsiString ExPower;
    AnsiString CreateGifBeforeSendML;
    bool FastInputEnabled = false;
    // A stand-alone start failed; the form closes on its first paint.
    bool StartFailed = false;

protected:
    // The look-up keys give Control the focus only when it is not a grid or
    // the in-place editor of one.
    void FocusLookupControl(TWinControl* Control) override;

private:
    // Asks the host's window (HostWindow) to repaint at once.
    void RepaintHostWindow();
    // The start of a form not under a host: its own work center, then
    // Initialize with the work center's identity.
    void StartStandAlone();
};
