#pragma once
// TfrmOptions: the per-user options dialog of the document forms: keep on
// add, focus on page one, colour rules, fuzzy input and the quantity and
// money number formats. The options live on the application server per
// company and user, some for every program and some for one; the dialog
// loads them when shown and, on OK, stores only the ones the user changed.
//
//   TOwned<TfrmOptions> dlg = MakeOwned<TfrmOptions>(documentForm);
//   if (dlg->ShowModal() == mrOk)
//       FIsKeepOnAdd = dlg->GetKeepOnAdd();
//
// The document forms read the same options at set-up through the functions
// below this class (ReadUserOption, ReadNumberFieldsSetting).

#include "framework/QVDialogCF.h"

class TBitBtn;
class TBitCheckBox;
class TDBLabel;
class TExtPageControl;
class TGroupBox;
class TLabel;
class TListBox;
class TMemo;
class TPanel;
class TStringList;
class TTabSheet;

// A document form that keeps the per-user options itself. The options dialog
// loads the Boolean options, and takes the money decimals for its example,
// only from an owner that is one.
class TUserOptionsOwner {
public:
    // The decimals of money amounts in the company's currency.
    virtual int OptionsMoneyDigits() = 0;

protected:
    ~TUserOptionsOwner() = default;
};

class TfrmOptions : public TfrmQVDialog {
    KW_CLASS(TfrmOptions, TfrmQVDialog)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Event handlers
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void lstTypeClick(TObject* Sender);
    void chkNumberThousandClick(TObject* Sender);
    void chkNumberAutoZeroClick(TObject* Sender);
    void chkMoneyThousandClick(TObject* Sender);
    void chkMoneyAutoZeroClick(TObject* Sender);
    // Stores the changed options and closes; when the server did not store
    // them, shows why and stays open, so the owner never applies options
    // that were not kept.
    void btnOKClick(TObject* Sender);

    // The boxes' states, for the owner after OK.
    bool GetFocusPageOne() const;
    bool GetKeepOnAdd() const;
    bool GetMoneyAutoZero() const;
    bool GetMoneyThousand() const;
    bool GetNumberAutoZero() const;
    bool GetNumberThousand() const;
    bool GetColorManage() const;
    bool GetFastInput() const;

    // Reads the options from the server into the boxes; a setting that is
    // missing or unreadable gives its default.
    void LoadSettings();
    // Stores the boxes that differ from the snapshot taken at show; the
    // number formats go as one whole setting when any of them changed.
    // Answers why the server did not store them, '' when it did.
    AnsiString SaveSettings();
    // The example texts of both formats.
    void RefreshExamples();

    // Override points
    // Shows the selected type's panel, refreshes the examples and takes the
    // snapshot of the boxes.
    virtual void InitDisplay();
    virtual void AfterCreate() {}

    // Published components, owned by the dialog.
    TExtPageControl* pgMain = nullptr;
    TTabSheet* tsGeneral = nullptr;
    TTabSheet* tsDisplay = nullptr;
    TBitCheckBox* chkKeepOnAdd = nullptr;
    TBitCheckBox* chkFocusPageOne = nullptr;
    TBitCheckBox* chkColorManage = nullptr;
    TLabel* lblStart = nullptr;
    TBitCheckBox* chkFastInput = nullptr;
    TLabel* lbl02 = nullptr;
    TLabel* lblType = nullptr;
    TListBox* lstType = nullptr;
    TPanel* pnlNumber = nullptr;
    TGroupBox* grpNumberExample = nullptr;
    TLabel* lblNumberExample = nullptr;
    TBitCheckBox* chkNumberThousand = nullptr;
    TBitCheckBox* chkNumberAutoZero = nullptr;
    TPanel* pnlMoney = nullptr;
    TGroupBox* grpMoneyExample = nullptr;
    TLabel* lblMoneyExample = nullptr;
    TBitCheckBox* chkMoneyThousand = nullptr;
    TBitCheckBox* chkMoneyAutoZero = nullptr;
    TDBLabel* lblNumberHint = nullptr;
    TBitBtn* btnOK = nullptr;
    TBitBtn* btnCancel = nullptr;
    TMemo* mmoMsg = nullptr;

    // The eight boxes as loaded ("chkKeepOnAdd=True"); made on first use.
    TStringList* FSnapshot = nullptr;

private:
    // The eight boxes, in the order of the snapshot.
    std::vector<TBitCheckBox*> Boxes() const;
    bool Changed(TBitCheckBox* Box) const;
    TUserOptionsOwner* OptionsOwner() const;
};

// ---------------------------------------------------------------------------
// The per-user options on the server

// The scope of options stored for every program.
inline constexpr const char* UserOptionsAllPrograms = "********************";

// One Boolean option: where it is stored and what it is without a setting.
struct TUserOption {
    const char* Section;
    const char* Key;
    bool ForAllPrograms;
    bool Default;
};

// After saving a new document, start the next one.
inline constexpr TUserOption uoKeepOnAdd{"InputSettings002", "IsKeepOnAdd", true, true};
// Editing starts on the first head page.
inline constexpr TUserOption uoFocusPageOne{"InputSettings001", "IsFocusPageOne", true, true};
// Colour rules on (from the next start).
inline constexpr TUserOption uoColorManage{"InputSettings003", "IsColorManage", false, false};
// Fuzzy input of the look-up controls (from the next start).
inline constexpr TUserOption uoFastInput{"InputSettings004", "FastInputEnabled", false, true};

// The quantity and money formats: "auto zero" pads the decimals with zeros,
// "thousand" groups the digits with ",".
struct TNumberFieldsSetting {
    bool QuantityAutoZero = true;
    bool QuantityThousand = true;
    bool MoneyAutoZero = true;
    bool MoneyThousand = true;
};

// "GetUserDefine" for the login's company, user and program: the stored
// text of Section, '' when there is none or the call fails.
AnsiString GetUserDefine(TBrokers* Brokers, const AnsiString& Section);
// Key of Section: True exactly when the section's element has a child
// element Key whose text is "True"; Default when anything is missing or
// fails.
bool GetUserDefineBool(TBrokers* Brokers, const AnsiString& Section, const AnsiString& Key, bool Default);
bool ReadUserOption(TBrokers* Brokers, const TUserOption& Option);
// "SetUserDefine" for the login's company and user; the scope is the
// program's id, or UserOptionsAllPrograms. Answers the server's error text
// (or the failure of the call), '' when the value was stored.
AnsiString SetUserDefine(TBrokers* Brokers, const AnsiString& Scope, const AnsiString& Path, const AnsiString& Value);
AnsiString WriteUserOption(TBrokers* Brokers, const TUserOption& Option, bool Value);

// The number formats stored for the user: each format's child element is
// True when its text is "True" in any case; a missing child, or no setting
// at all, is True.
TNumberFieldsSetting ReadNumberFieldsSetting(TBrokers* Brokers);
// The stored form of the number formats, one line.
AnsiString NumberFieldsSettingText(const TNumberFieldsSetting& Setting);
