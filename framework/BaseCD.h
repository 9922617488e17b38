#pragma once
// TdmBase: the data module of every document form. On top of the root data
// module it holds the head data set cdsMain (opened after the connection
// with the program's head table and keys from the server data) and the
// colour-rule rows cdsMainColor, fetches the next packet of head rows while
// the user scrolls past the fetched ones, keeps the precision of number
// fields (table NUMFD) and range-checks typed numbers, formats quantity,
// decimal-group and money fields (with the currency's digits from CMSMF),
// checks the data rights of detail rows, sorts by a clicked title and keeps
// the head total the server reports.
//
// Its owner is a document form, which it calls back through TBaseFormLink
// for the required-field check before a post and for the record position
// after a scroll.
//
//   dm->SetQuantityFields("cdsMain:TA010,TA011");
//   dm->SetCurrencyFields(nullptr, cdtMoney, "cdsMain:TA009");   // the company's currency
//   int d = dm->GetFieldDigits("TA009");

#include "framework/RadicalCD.h"

#include <cstdint>
#include <utility>
#include <vector>

class TClientDataSet;
class TDataSource;
class TStringList;

// What the module asks of its owner form (the document form): the state of
// the document on it, the required-field check before a post and the record
// position after a scroll. The module knows its form only by this link.
class TBaseFormLink {
public:
    // 0 browsing, 1 editing, 2 adding a document.
    virtual std::uint8_t DocumentState() const = 0;
    // False stops the post (the form has said why).
    virtual bool CheckRequired(TDataSet* DataSet) = 0;
    virtual void RecordChanged(TDataSet* DataSet) = 0;

protected:
    ~TBaseFormLink() = default;
};

namespace detail {

// A component's owner as T, cast anew only when the owner changes: the scroll
// handlers ask for the form on every row a walk passes, and a cast across a
// form's many bases costs more than the rest of such a handler.
template<typename T>
class TOwnerAs {
public:
    T* Of(const TComponent* component) const
    {
        TComponent* owner = component->Owner();
        if (owner != m_owner) {
            m_owner = owner;
            m_as = dynamic_cast<T*>(owner);
        }
        return m_as;
    }

private:
    mutable TComponent* m_owner = nullptr;
    mutable T* m_as = nullptr;
};

} // namespace detail

// The digits a currency gives, by use.
enum TCurrencyDigitType { cdtPrice, cdtMoney, cdtUnitCost, cdtCostsAmount };

// One currency's digits (table CMSMF).
struct TCurrencySetting {
    int UnitCostDigits = 0;    // MF005
    AnsiString Code;           // MF001
    int MoneyDigits = 0;       // MF004
    int PriceDigits = 0;       // MF003
    int CostsAmountDigits = 0; // MF006
    int Digits(TCurrencyDigitType type) const;
};

class TdmBase : public TdmRadical {
    KW_CLASS(TdmBase, TdmRadical)
public:
    void Create(TComponent* owner) override;

    // Event handlers
    void DataModuleCreate(TObject* Sender);
    void DataModuleDestroy(TObject* Sender);
    void cdsMainNewRecord(TDataSet* DataSet);
    void cdsMainBeforeScroll(TDataSet* DataSet);
    void cdsMainAfterEdit(TDataSet* DataSet);
    void cdsMainAfterScroll(TDataSet* DataSet);
    void cdsMainBeforePost(TDataSet* DataSet);
    void cdsMainBeforeOpen(TDataSet* DataSet);
    void cdsMainAfterOpen(TDataSet* DataSet);

    // Override points
    virtual void SetKeyFields(const AnsiString& Fields);
    virtual void SetMainSelectSQL(const AnsiString& SQL);
    virtual void SetDetailSelectSQL(const AnsiString& SQL);
    // Called by the form after the connection; nothing here.
    virtual void AfterOpenHook() {}
    // Adds the precisions of TableName's number fields (the first table that
    // names a field wins).
    virtual void LoadFieldPrecision(const AnsiString& TableName);
    virtual void ApplyCurrencyFormats(TDataSet* DataSet, TField* CurrencyField, const AnsiString& CurrencyCode);
    virtual void HookCurrencyField(TField* Field);
    // The data rights of DataSet's records (a detail of the current head)
    // under the server settings Prefix_KEY and Prefix_TABLE. False when the
    // server allows none (Denied "ALL"), some (Denied the first denied keys,
    // at most four, then ";..."; the data set stands on the first), or when
    // its answer cannot be had or read: a right that cannot be checked is
    // not granted.
    virtual bool CheckDataRights(TDataSet* DataSet, AnsiString Prefix, AnsiString& Denied);
    // Asked before edit, delete, confirm and sign-off; True here.
    virtual bool CanModify() { return true; }
    bool IsLocalServer() const override;
    virtual void ShowAuditFields(bool Show);
    // Opens cdsMain with the program's server settings (a failure is
    // raised), then the colour rows (a failure there is ignored).
    bool OpenData() override;
    // True when the opening of OpenData is followed by another that brings
    // the rows: the first one then brings the column list alone, so that
    // the rows are fetched once. False here.
    virtual bool OpensForFieldsFirst() { return false; }

    // Number fields
    void SetQuantityFields(const AnsiString& Spec);
    const AnsiString& QuantityFields() const { return FQuantityFields; }
    int GetQuantityDigits(const AnsiString& FieldName);
    void SetDecimalGroupFields(int Group, const AnsiString& Spec);
    AnsiString GetDecimalGroupFields(int Group) const;
    int GetDecimalGroupDigits(int Group) const;
    void SetCurrencyFields(TField* CurrencyField, TCurrencyDigitType DigitType, const AnsiString& Spec);
    AnsiString GetCurrencyFields(TField* CurrencyField, TCurrencyDigitType DigitType) const;
    int GetCurrencyDigits(const AnsiString& Code, TCurrencyDigitType DigitType);
    // Quantity digits, else the decimal group's, else the currency's; -1
    // when none applies.
    int GetFieldDigits(const AnsiString& FieldName);
    void ApplyNumberFormat(const AnsiString& Spec, int Digits, bool IsMoney);
    void ApplyAllCurrencyFormats();
    void LoadNumberFieldsSetting();
    // The value to store for a typed Value: 0 (after E 100280 or E 100288
    // when ShowMessage) when it lies beyond the field's precision.
    double CheckNumberRange(const AnsiString& FieldName, int Digits, bool ShowMessage, double Value);

    // Sorting
    void SortByField(TClientDataSet* DataSet, const AnsiString& FieldName, TClientDataSet* LinkedDataSet);
    AnsiString GetIndexField(TClientDataSet* DataSet) const;
    bool IsIndexAscending(TClientDataSet* DataSet) const;
    // 1-based position of Word in Text as a whole word, 0 when absent.
    static int FindWholeWord(const AnsiString& Word, const AnsiString& Text);

    // Field events
    void NumberFieldSetText(TField* Sender, const AnsiString& Text);
    void MoneyFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void QuantityFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void CurrencyFieldChange(TField* Sender);

    // The owner form's link, or nullptr when the owner is no document form.
    TBaseFormLink* FormLink() const;

    // Components
    TClientDataSet* cdsMain = nullptr;
    TDataSource* dsMain = nullptr;
    TClientDataSet* cdsMainColor = nullptr;
    TDataSource* dsMainColor = nullptr;

    // Fields
    AnsiString FKeyFields;
    AnsiString FMainSelectList;
    AnsiString FDetailSelectList;
    AnsiString FDetailJoin;
    // FIELD=precision.scale
    TStringList* FFieldPrecisions = nullptr;
    int FRecCount = 0;
    bool FAutoFetch = true;
    AnsiString FQuantityFields;
    Variant KeyValues[10];
    AnsiString FMainTable;
    AnsiString FAutoNumberField;
    AnsiString FDocDateField;
    bool FMoneyAutoZero = true;
    bool FMoneyThousand = true;
    bool FQuantityAutoZero = true;
    bool FQuantityThousand = true;
    // group=field list
    TStringList* FDecimalGroups = nullptr;
    AnsiString FQuantityDigitsText;
    // <currency field name or SYS003>||<digit type>=field list
    TStringList* FCurrencyBindings = nullptr;
    // Currencies read so far (also those the table does not have).
    std::vector<TCurrencySetting> FCurrencyCache;

private:
    detail::TOwnerAs<TBaseFormLink> FFormLink;
    AnsiString GetQuantityDigitSetting();
    int GetGroupDigitsOfField(const AnsiString& FieldName) const;
    int GetCurrencyDigitsOfField(const AnsiString& FieldName);
    // The module's data set of that name (case ignored), or nullptr.
    TDataSet* DataSetNamed(const AnsiString& Name) const;
    // The field component a binding key names, or nullptr.
    TField* BindingField(const AnsiString& Key) const;
    const TCurrencySetting* CachedCurrency(const AnsiString& Code) const;
};

// The digit-type name used in binding keys ("cdtMoney").
AnsiString CurrencyDigitTypeName(TCurrencyDigitType type);
