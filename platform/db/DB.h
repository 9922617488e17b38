#pragma once
// The data-set layer: fields, field and index definitions, parameters, the
// abstract data set with its state machine, data sources and data links.
//
// A TDataSet is a cursor over rows with typed TFields. Its public verbs
// (Open, Next, Edit, Post, Delete...) are template methods: they run the
// checks, the Before/After events, the state change and the rollback, and
// call the protected Internal... override points, which only move the
// cursor or store. TClientDataSet (DBClient.h) is the concrete data set.
//
//   cds->Edit();
//   cds->FieldByName("TA006")->SetAsString("E001");   // OnValidate, then stored, then OnChange
//   cds->Post();                                       // BeforePost, store, AfterPost
//
// Data-aware controls never talk to a data set directly: they hold a
// TDataLink on a TDataSource, which passes the data set's notices on.

#include "platform/db/Forward.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

// ---------------------------------------------------------------------------
// The browsed row's read, inline in TField::AsVariant

namespace detail {
struct TLayout;

// How a read of one value takes a column from a record: its slot, its null
// bit and the Variant it becomes, so that a field's read of the browsed row
// finds all of it in one entry.
//
// A fixed slot (a number, date, Boolean or money) is read the same way
// whatever its kind, so that a scan over columns of mixed kinds makes no
// jump on the kind, which is mispredicted wherever the kind changes: the 8
// bytes at Offset, shifted left by Up and back right with the sign by Down
// (leaving the slot's own bytes, sign-extended), then the top Clear bits
// cleared where the kind has no sign (a Word, a Boolean), are the value of
// a Variant of kind Type. Offset is the slot itself when 8 bytes fit in the
// fixed area from there, or else where the 8 bytes that end with the slot
// begin. A text's bytes start where the text before it ends (at the slot at
// Start), or at Start for the first text; they end at the slot at Offset.
// Other reads as ReadValue does; so does every column of a layout whose
// fixed area is too large for these offsets, and a fixed slot that no 8
// bytes of the fixed area hold.
struct TReadSlot {
    enum THow : std::uint8_t { Fixed, Text, FirstText, Other };
    std::uint16_t Offset = 0;
    std::uint16_t Start = 0;
    std::uint16_t NullByte = 0;
    std::uint8_t NullMask = 0;
    THow How = Other;
    TVarType Type = varEmpty;
    std::uint8_t Up = 0;
    std::uint8_t Down = 0;
    std::uint8_t Clear = 0;
};

// The browsed row's record as the data set took it (see
// TClientDataSet::m_browsed): while Epoch is CursorEpoch, the data set
// browses that row and that record is still the row's. Its layout is the one
// the data set bound its fields to, so that each field reads the record by
// the read slot it keeps.
struct TBrowsedRecord {
    std::uint64_t Epoch = 0; // CursorEpoch when taken; 0 when none is (or the cursor moved since)
    const TLayout* Layout = nullptr;
    const std::uint8_t* Rec = nullptr;
};

// Moved on by every change that can put another record under a cursor that
// reads its browsed row straight from the record: new values in a store,
// another store under a cursor, new view settings or index definitions. A
// record a cursor took at one value stays its browsed row's while the
// value, the cursor's place and its state stay. Starts at 1: 0 stands for
// no record taken.
extern std::atomic<std::uint64_t> CursorEpoch;
inline void NewCursorEpoch() { CursorEpoch.fetch_add(1, std::memory_order_relaxed); }

// A data set's state or shown row set for a while and put back, as TRestore
// does, with every record a cursor took for its browsed row let go at both
// ends: a field's read checks only the record's epoch, so the state it was
// taken in must end with it.
template<typename T>
class TBrowseRestore {
public:
    TBrowseRestore(T& at, T value) : m_at(at), m_old(at)
    {
        m_at = value;
        NewCursorEpoch();
    }
    ~TBrowseRestore()
    {
        m_at = m_old;
        NewCursorEpoch();
    }
    TBrowseRestore(const TBrowseRestore&) = delete;
    TBrowseRestore& operator=(const TBrowseRestore&) = delete;

private:
    T& m_at;
    T m_old;
};

template<typename T>
inline T LoadAt(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// The value of a column the read slots do not read themselves, as the
// record's layout reads it.
Variant ReadOtherValue(const TBrowsedRecord& b, int col);

// One value of the browsed record, column col read by its slot s, as the
// layout reads it: fixed slots and texts here, inline at the caller, with
// no jump on the kind of a fixed slot; blanks are Null, and the rarer
// columns (wide texts, binary) take ReadOtherValue.
[[gnu::always_inline]] inline Variant ReadBrowsedValue(const TBrowsedRecord& b, const TReadSlot& s, int col)
{
    static_assert(std::endian::native == std::endian::little, "the read slots place a slot's bytes in a load of 8");
    const std::uint8_t* rec = b.Rec;
    if (rec[s.NullByte] & s.NullMask)
        return Variant(Null());
    if (s.How == TReadSlot::Fixed) {
        const auto raw = static_cast<std::int64_t>(LoadAt<std::uint64_t>(rec + s.Offset) << s.Up) >> s.Down;
        return Variant::FromBits(s.Type, static_cast<std::uint64_t>(raw) & (~std::uint64_t(0) >> s.Clear));
    }
    if (s.How == TReadSlot::Other) [[unlikely]]
        return ReadOtherValue(b, col);
    const std::uint32_t start = s.How == TReadSlot::FirstText ? s.Start : LoadAt<std::uint32_t>(rec + s.Start);
    return std::string_view(reinterpret_cast<const char*>(rec + start), LoadAt<std::uint32_t>(rec + s.Offset) - start);
}
} // namespace detail

// Types of field values, in the platform's order.
enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
    ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT,
    ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid,
};
KW_ENUM_TYPEINFO(TFieldType, ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency,
    ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
    ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray,
    ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid)

// Where a field's value comes from.
enum TFieldKind {
    fkData,         // stored in the row and exchanged with the provider
    fkCalculated,   // computed by OnCalcFields for each row read; not stored
    fkLookup,       // read from LookupDataSet through KeyFields/LookupKeyFields
    fkInternalCalc, // computed by OnCalcFields but stored with the row (sortable, not sent)
    fkAggregate,
};
KW_ENUM_TYPEINFO(TFieldKind, fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate)

// What the cursor is doing; field reads and writes depend on it.
enum TDataSetState {
    dsInactive,    // closed: no fields can be read
    dsBrowse,      // positioned on a stored row; fields are read-only
    dsEdit,        // the current row is copied into an edit buffer being changed
    dsInsert,      // a new row lives in the edit buffer, not yet stored
    dsSetKey,      // field writes go to the search key of GotoKey/FindNearest
    dsCalcFields,  // OnCalcFields runs: only calculated fields may be written
    dsFilter,      // OnFilterRecord runs: fields read the candidate row
    dsNewValue,
    dsOldValue,    // fields read the row's values as they were before its changes
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,     // Open is running
};
KW_ENUM_TYPEINFO(TDataSetState, dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
    dsNewValue, dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening)

// The notices a data set sends to its data sources and their links.
enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
    deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl, deParentScroll,
    deConnectChange, deReconcileError, deDisabledStateChange,
};

enum TProviderFlag { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using TProviderFlags = TSet<TProviderFlag>;
KW_ENUM_TYPEINFO(TProviderFlag, pfInUpdate, pfInWhere, pfInKey, pfHidden)

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption>;

enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = TSet<TIndexOption>;

// The answer of OnPostError, OnEditError and OnDeleteError.
enum TDataAction { daFail, daAbort, daRetry };

// The change-log status of a row.
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
using TUpdateStatusSet = TSet<TUpdateStatus>;
enum TUpdateKind { ukModify, ukInsert, ukDelete };

enum TGetMode { gmCurrent, gmNext, gmPrior };

// A saved cursor position. It names a row, not a place: it stays valid while
// the row exists, whatever is sorted, filtered or inserted meanwhile. Store
// names the rows it belongs to by a number never given out twice, so that
// rows loaded later (new data, a reopen) never take an old bookmark.
struct TBookmark {
    std::int64_t Row = -1;
    std::uint64_t Store = 0;
    bool Assigned() const { return Row >= 0; }
    friend bool operator==(const TBookmark&, const TBookmark&) = default;
};

using TFieldNotifyEvent = TEvent<void(TField* Sender)>;
using TFieldGetTextEvent = TEvent<void(TField* Sender, AnsiString& Text, bool DisplayText)>;
using TFieldSetTextEvent = TEvent<void(TField* Sender, const AnsiString& Text)>;
using TDataSetNotifyEvent = TEvent<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = TEvent<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = TEvent<void(TDataSet* DataSet, bool& Accept)>;
using TDataChangeEvent = TEvent<void(TObject* Sender, TField* Field)>;

// Raises EDatabaseError with the text, naming the component when given
// ("cdsMain: Field 'X' not found").
[[noreturn]] void DatabaseError(const AnsiString& message, TComponent* component = nullptr);

// ---------------------------------------------------------------------------
// Definitions

// The definition a field is made from: a name, a type and a size (bytes for
// text, digits for BCD), attributes, and for a nested data set its child
// definitions.
class TFieldDef : public TPersistent {
    KW_CLASS(TFieldDef, TPersistent)
public:
    void Create() {}
    void Destroy() override;

    AnsiString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    bool ReadOnly = false;
    bool Hidden = false;   // the provider's hidden columns
    bool FixedChar = false;
    bool InternalCalc = false;
    TProviderFlags ProviderFlags{pfInUpdate, pfInWhere};
    AnsiString Origin;

    // The definitions of a nested data set (ftDataSet); created on demand.
    TFieldDefs* ChildDefs();
    bool HasChildDefs() const;
    void Assign(TPersistent* source) override;
    // A field of the class this definition's type stands for, with its name,
    // size, attributes and child definitions, owned by Owner and bound to
    // DataSet. Raises for a type no field class stands for.
    TField* CreateField(TComponent* Owner, TDataSet* DataSet) const;

private:
    TFieldDefs* m_childDefs = nullptr;
};

class TFieldDefs : public TPersistent {
    KW_CLASS(TFieldDefs, TPersistent)
public:
    void Create() {}
    void Destroy() override;

    int Count() const { return static_cast<int>(m_items.size()); }
    TFieldDef* Items(int index) const;
    TFieldDef* operator[](int index) const { return Items(index); }
    TFieldDef* AddFieldDef();
    void Add(const AnsiString& name, TFieldType type, int size = 0, bool required = false);
    // Letter case ignored; nullptr / raising "Field 'X' not found".
    TFieldDef* FindDef(const AnsiString& name) const;
    TFieldDef* Find(const AnsiString& name) const;
    int IndexOf(const AnsiString& name) const;
    void Clear();
    void Assign(TPersistent* source) override;

private:
    std::vector<TFieldDef*> m_items;
};

// A named sort order of a client data set.
class TIndexDef : public TPersistent {
    KW_CLASS(TIndexDef, TPersistent)
public:
    void Create() {}
    AnsiString Name;
    AnsiString Fields;         // ";"-separated
    AnsiString DescFields;     // those of Fields sorted descending
    AnsiString CaseInsFields;  // those compared without regard to case
    TIndexOptions Options;
};

class TIndexDefs : public TPersistent {
    KW_CLASS(TIndexDefs, TPersistent)
public:
    void Create() {}
    void Destroy() override;
    int Count() const { return static_cast<int>(m_items.size()); }
    TIndexDef* Items(int index) const;
    TIndexDef* AddIndexDef();
    void Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options);
    TIndexDef* FindIndexForFields(const AnsiString& fields) const; // nullptr when none
    TIndexDef* Find(const AnsiString& name) const;                 // raises when none
    int IndexOf(const AnsiString& name) const;
    void Delete(int index);
    void Clear();
    // Bumped by every change, so a data set knows its order is stale.
    int Version() const { return m_version; }
    void Changed()
    {
        ++m_version;
        // A record a cursor read its browsed row from may lie elsewhere in
        // the order these define.
        detail::NewCursorEpoch();
    }

private:
    std::vector<TIndexDef*> m_items;
    int m_version = 0;
};

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// A named parameter of a provider's command.
class TParam : public TPersistent {
    KW_CLASS(TParam, TPersistent)
public:
    void Create() {}
    AnsiString Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptInput;
    Variant Value() const { return m_value; }
    void SetValue(const Variant& v) { m_value = v; }
    AnsiString AsString() const { return VarToStr(m_value); }
    void SetAsString(const AnsiString& v) { m_value = v; }
    int AsInteger() const { return m_value.AsInteger(); }
    void SetAsInteger(int v) { m_value = v; }
    bool IsNull() const { return m_value.IsNull() || m_value.IsEmpty(); }
    void Clear() { m_value = Null(); }

private:
    Variant m_value;
};

class TParams : public TPersistent {
    KW_CLASS(TParams, TPersistent)
public:
    void Create() {}
    void Destroy() override;
    int Count() const { return static_cast<int>(m_items.size()); }
    TParam* Items(int index) const;
    TParam* CreateParam(TFieldType type, const AnsiString& name, TParamType paramType);
    TParam* FindParam(const AnsiString& name) const;
    TParam* ParamByName(const AnsiString& name) const; // raises "Parameter 'X' not found"
    void Clear();
    void Assign(TPersistent* source) override;
    // As a variant array of [name, type, value, param type] items, the form
    // they travel to the provider in; and back.
    Variant ToVariant() const;
    void FromVariant(const Variant& v);

private:
    std::vector<TParam*> m_items;
};

// ---------------------------------------------------------------------------
// Fields

// One column of a data set as seen from the current row. Reads and writes
// go through the data set, which knows which row buffer the state points at.
// Writing runs the checks (edit state, read-only), OnValidate with the new
// value visible, stores the value, and then OnChange.
class TField : public TComponent {
    KW_CLASS(TField, TComponent)
    friend class TDataSet;

public:
    void Create(TComponent* owner) override;
    void Destroy() override;
    static void DeclareProperties(TPropertyRegistrar& r);

    // Binding
    TDataSet* DataSet() const { return m_dataSet; }
    // Adds the field to the data set's field list (nullptr removes it).
    void SetDataSet(TDataSet* dataSet);
    const AnsiString& FieldName() const { return m_fieldName; }
    void SetFieldName(const AnsiString& v);
    TFieldType DataType() const { return m_dataType; }
    // Bytes for text and binary fields, digits after the point for BCD.
    int Size() const { return m_size; }
    void SetSize(int v) { m_size = v; }
    virtual int DataSize() const;
    // 1-based number among the stored fields; 0 for calculated and lookup ones.
    int FieldNo() const { return m_fieldNo; }
    // Position in the data set's Fields list (settable: moves the field).
    int Index() const;
    void SetIndex(int v);
    TFieldKind FieldKind() const { return m_fieldKind; }
    void SetFieldKind(TFieldKind v)
    {
        m_fieldKind = v;
        BrowsedBy = nullptr; // bound as a stored field no more
    }
    bool Calculated() const { return m_fieldKind == fkCalculated || m_fieldKind == fkLookup; }
    bool Lookup() const { return m_fieldKind == fkLookup; }
    virtual bool IsBlob() const { return false; }

    // Values
    Variant Value() const { return AsVariant(); }
    void SetValue(const Variant& v) { SetAsVariant(v); }
    // The read every other goes through: a stored field of a client data
    // set's browsed row reads the row's record here, inline at the caller,
    // after one check of the record's epoch; every other read takes
    // GetAsVariant.
    Variant AsVariant() const;
    virtual void SetAsVariant(const Variant& v);
    virtual AnsiString AsString() const;
    virtual void SetAsString(const AnsiString& v);
    virtual WideString AsWideString() const;
    virtual void SetAsWideString(const WideString& v);
    virtual int AsInteger() const;
    virtual void SetAsInteger(int v);
    virtual std::int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(std::int64_t v);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double v);
    virtual Currency AsCurrency() const;
    virtual void SetAsCurrency(Currency v);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool v);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime v);
    bool IsNull() const;
    void Clear() { SetAsVariant(Null()); }
    // The value before the row's pending changes, and the value being set.
    Variant OldValue() const;
    Variant NewValue() const { return AsVariant(); }
    void SetNewValue(const Variant& v) { SetAsVariant(v); }

    // Texts: Text is the edit text, DisplayText the shown one; both go
    // through OnGetText when it is assigned. Setting Text goes through
    // OnSetText when assigned.
    AnsiString Text() const { return GetTextOf(false); }
    void SetText(const AnsiString& v);
    AnsiString DisplayText() const { return GetTextOf(true); }

    // Attributes
    const AnsiString& DisplayLabel() const { return m_displayLabel.IsEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const AnsiString& v);
    AnsiString DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const;
    void SetDisplayWidth(int v);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);
    bool Required() const { return m_required; }
    void SetRequired(bool v) { m_required = v; }
    bool CanModify() const;
    const AnsiString& EditMask() const { return m_editMask; }
    void SetEditMask(const AnsiString& v) { m_editMask = v; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v);
    const AnsiString& Origin() const { return m_origin; }
    void SetOrigin(const AnsiString& v) { m_origin = v; }
    TProviderFlags ProviderFlags() const { return m_providerFlags; }
    void SetProviderFlags(TProviderFlags v) { m_providerFlags = v; }
    const AnsiString& ConstraintErrorMessage() const { return m_constraintErrorMessage; }
    void SetConstraintErrorMessage(const AnsiString& v) { m_constraintErrorMessage = v; }
    const AnsiString& DefaultExpression() const { return m_defaultExpression; }
    void SetDefaultExpression(const AnsiString& v) { m_defaultExpression = v; }

    // Lookup fields
    TDataSet* LookupDataSet = nullptr;
    AnsiString KeyFields;
    AnsiString LookupKeyFields;
    AnsiString LookupResultField;

    // Events
    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // Framework
    void FocusControl();
    // Runs OnValidate with value as the field's value; a raise leaves the
    // stored value as it was.
    void Validate(const Variant& value);
    // The data set calls this after a stored value changed.
    virtual void Change();
    void SetFieldNo(int no) { m_fieldNo = no; }
    void SetDataType(TFieldType t) { m_dataType = t; }
    // Index of the field's value in the data set's row storage (the data
    // set's business; -1 until it is opened).
    int StorageIndex = -1;
    // The browsed record of the client data set that bound the field to a
    // stored column of its rows (nullptr otherwise, and once the field
    // leaves it, changes kind or the data set closes): AsVariant reads it
    // itself while it holds, by the read slot of the field's column in the
    // layout the data set bound it to.
    const detail::TBrowsedRecord* BrowsedBy = nullptr;
    detail::TReadSlot BrowsedSlot;
    // The value OnValidate sees while it runs.
    const Variant* ValidatingValue() const { return m_validating; }
    // Converts a value to the field's own kind (text cut to Size, numbers
    // checked, halves rounded to even for whole numbers); raises
    // EDatabaseError naming the field for what does not fit (EConvertError
    // for a date text).
    virtual Variant ConvertValue(const Variant& v) const { return v; }

protected:
    virtual void DoChange();
    virtual void DoValidate();
    virtual AnsiString GetTextOf(bool displayText) const;
    // The platform's own text of the value (no OnGetText).
    virtual AnsiString GetDefaultText(bool displayText) const;
    virtual void SetDefaultText(const AnsiString& v) { SetAsString(v); }
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn, gnu::cold, gnu::noinline]] void NoDataSetError() const;
    // The reads AsVariant's inline part does not do: the value OnValidate
    // sees, the first read of a browsed row (its record taken anew), and
    // every other through the data set.
    virtual Variant GetAsVariant() const;
    void PropertyChanged(bool layoutAffected);
    virtual int DefaultDisplayWidth() const { return m_size > 0 ? m_size : 10; }

    TDataSet* m_dataSet = nullptr;
    AnsiString m_fieldName;
    TFieldType m_dataType = ftUnknown;
    int m_size = 0;
    int m_fieldNo = 0;
    TFieldKind m_fieldKind = fkData;
    AnsiString m_displayLabel;
    int m_displayWidth = 0;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    AnsiString m_editMask;
    TAlignment m_alignment = taLeftJustify;
    AnsiString m_origin;
    TProviderFlags m_providerFlags{pfInUpdate, pfInWhere};
    AnsiString m_constraintErrorMessage;
    AnsiString m_defaultExpression;
    const Variant* m_validating = nullptr;
};

// Text of at most Size code-page bytes; a longer value is cut without
// splitting a double-byte character. FixedChar fields keep trailing blanks.
class TStringField : public TField {
    KW_CLASS(TStringField, TField)
public:
    void Create(TComponent* owner) override;
    static void DeclareProperties(TPropertyRegistrar& r);
    bool FixedChar() const { return m_fixedChar; }
    void SetFixedChar(bool v) { m_fixedChar = v; }
    bool AsBoolean() const override;
    Variant ConvertValue(const Variant& v) const override;
    int DataSize() const override { return m_size + 1; }

private:
    bool m_fixedChar = false;
};

// Text in UTF-16; Size counts characters.
class TWideStringField : public TStringField {
    KW_CLASS(TWideStringField, TStringField)
public:
    void Create(TComponent* owner) override;
    Variant ConvertValue(const Variant& v) const override;
    int DataSize() const override { return (m_size + 1) * 2; }
};

// The common base of numbers: DisplayFormat and EditFormat are FormatFloat
// patterns; numbers are right-aligned.
class TNumericField : public TField {
    KW_CLASS(TNumericField, TField)
public:
    void Create(TComponent* owner) override;
    static void DeclareProperties(TPropertyRegistrar& r);
    const AnsiString& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const AnsiString& v);
    const AnsiString& EditFormat() const { return m_editFormat; }
    void SetEditFormat(const AnsiString& v);

protected:
    int DefaultDisplayWidth() const override { return 10; }
    AnsiString m_displayFormat;
    AnsiString m_editFormat;
};

class TIntegerField : public TNumericField {
    KW_CLASS(TIntegerField, TNumericField)
public:
    void Create(TComponent* owner) override;
    Variant ConvertValue(const Variant& v) const override;
    int DataSize() const override { return 4; }
    std::int64_t MinValue = 0;
    std::int64_t MaxValue = 0; // both 0: the type's own range

protected:
    AnsiString GetDefaultText(bool displayText) const override;
    void CheckRange(std::int64_t v, std::int64_t lo, std::int64_t hi) const;
};

class TSmallintField : public TIntegerField {
    KW_CLASS(TSmallintField, TIntegerField)
public:
    void Create(TComponent* owner) override;
    Variant ConvertValue(const Variant& v) const override;
    int DataSize() const override { return 2; }
};

class TWordField : public TIntegerField {
    KW_CLASS(TWordField, TIntegerField)
public:
    void Create(TComponent* owner) override;
    Variant ConvertValue(const Variant& v) const override;
    int DataSize() const override { return 2; }
};

class TAutoIncField : public TIntegerField {
    KW_CLASS(TAutoIncField, TIntegerField)
public:
    void Create(TComponent* owner) override;
};

class TLargeintField : public TNumericField {
    KW_CLASS(TLargeintField, TNumericField)
public:
    void Create(TComponent* owner) override;
    Variant ConvertValue(const Variant& v) const override;
    int DataSize() const override { return 8; }

protected:
    AnsiString GetDefaultText(bool displayText) const override;
};

class TFloatField : public TNumericField {
    KW_CLASS(TFloatField, TNumericField)
public:
    void Create(TComponent* owner) override;
    static void DeclareProperties(TPropertyRegistrar& r);
    Variant ConvertValue(const Variant& v) const override;
    int DataSize() const override { return 8; }
    bool Currency() const { return m_currency; }
    void SetCurrency(bool v) { m_currency = v; }
    int Precision() const { return m_precision; }
    void SetPrecision(int v) { m_precision = v; }

protected:
    AnsiString GetDefaultText(bool displayText) const override;
    bool m_currency = false;
    int m_precision = 15;
};

class TCurrencyField : public TFloatField {
    KW_CLASS(TCurrencyField, TFloatField)
public:
    void Create(TComponent* owner) override;
};

// A fixed-point number held as Currency (four decimals); Size is the digits
// after the point.
class TBCDField : public TNumericField {
    KW_CLASS(TBCDField, TNumericField)
public:
    void Create(TComponent* owner) override;
    Variant ConvertValue(const Variant& v) const override;
    int DataSize() const override { return 8; }
    bool Currency() const { return m_currency; }
    void SetCurrency(bool v) { m_currency = v; }
    int Precision = 18;

protected:
    AnsiString GetDefaultText(bool displayText) const override;
    bool m_currency = false;
};

class TBooleanField : public TField {
    KW_CLASS(TBooleanField, TField)
public:
    void Create(TComponent* owner) override;
    static void DeclareProperties(TPropertyRegistrar& r);
    Variant ConvertValue(const Variant& v) const override;
    int DataSize() const override { return 2; }
    // "True;False" style pair of texts.
    const AnsiString& DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const AnsiString& v) { m_displayValues = v; }

protected:
    AnsiString GetDefaultText(bool displayText) const override;
    void SetDefaultText(const AnsiString& v) override;

private:
    AnsiString m_displayValues;
};

class TDateTimeField : public TField {
    KW_CLASS(TDateTimeField, TField)
public:
    void Create(TComponent* owner) override;
    static void DeclareProperties(TPropertyRegistrar& r);
    Variant ConvertValue(const Variant& v) const override;
    int DataSize() const override { return 8; }
    const AnsiString& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const AnsiString& v) { m_displayFormat = v; }

protected:
    AnsiString GetDefaultText(bool displayText) const override;
    void SetDefaultText(const AnsiString& v) override;
    int DefaultDisplayWidth() const override { return 18; }
    AnsiString m_displayFormat;
};

class TDateField : public TDateTimeField {
    KW_CLASS(TDateField, TDateTimeField)
public:
    void Create(TComponent* owner) override;
};

class TTimeField : public TDateTimeField {
    KW_CLASS(TTimeField, TDateTimeField)
public:
    void Create(TComponent* owner) override;
};

// Raw bytes; the value is a byte array, AsString the bytes as text.
class TBinaryField : public TField {
    KW_CLASS(TBinaryField, TField)
public:
    void Create(TComponent* owner) override;
    Variant ConvertValue(const Variant& v) const override;
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& v) override;
};

class TBytesField : public TBinaryField {
    KW_CLASS(TBytesField, TBinaryField)
public:
    void Create(TComponent* owner) override;
};

class TVarBytesField : public TBytesField {
    KW_CLASS(TVarBytesField, TBytesField)
public:
    void Create(TComponent* owner) override;
};

// A binary large object of any length.
class TBlobField : public TBinaryField {
    KW_CLASS(TBlobField, TBinaryField)
public:
    void Create(TComponent* owner) override;
    bool IsBlob() const override { return true; }
    int BlobSize() const { return AsString().Length(); }

protected:
    AnsiString GetDefaultText(bool displayText) const override;
};

// Text of any length; shown as "(MEMO)" unless OnGetText says otherwise.
class TMemoField : public TBlobField {
    KW_CLASS(TMemoField, TBlobField)
public:
    void Create(TComponent* owner) override;
    Variant ConvertValue(const Variant& v) const override;
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& v) override;

protected:
    AnsiString GetDefaultText(bool displayText) const override;
};

class TGraphicField : public TBlobField {
    KW_CLASS(TGraphicField, TBlobField)
public:
    void Create(TComponent* owner) override;
};

// Structured fields. Only the nested data set is used by the system; the
// others exist so that their classes can be registered and named.
class TObjectField : public TField {
    KW_CLASS(TObjectField, TField)
public:
    void Create(TComponent* owner) override;
};
class TADTField : public TObjectField {
    KW_CLASS(TADTField, TObjectField)
public:
    void Create(TComponent* owner) override;
};
class TArrayField : public TObjectField {
    KW_CLASS(TArrayField, TObjectField)
public:
    void Create(TComponent* owner) override;
};
class TReferenceField : public TObjectField {
    KW_CLASS(TReferenceField, TObjectField)
public:
    void Create(TComponent* owner) override;
};
class TAggregateField : public TField {
    KW_CLASS(TAggregateField, TField)
public:
    void Create(TComponent* owner) override;
};

// A field whose value is a nested data set: the detail rows of the current
// master row. The detail data set names this field as its DataSetField.
class TDataSetField : public TObjectField {
    KW_CLASS(TDataSetField, TObjectField)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;
    // The detail data set bound to this field (nullptr when none).
    TDataSet* NestedDataSet() const { return m_nested; }
    void SetNestedDataSet(TDataSet* ds) { m_nested = ds; }
    // The definitions of the nested rows, kept from the master's field def.
    TFieldDefs* ChildDefs() const { return m_childDefs; }
    void SetChildDefs(const TFieldDefs* defs);
    AnsiString AsString() const override { return "(DATASET)"; }

protected:
    AnsiString GetDefaultText(bool) const override { return "(DATASET)"; }
    Variant GetAsVariant() const override;

private:
    TDataSet* m_nested = nullptr;
    TFieldDefs* m_childDefs = nullptr;
};

// The class of field made for a field type.
TClass DefaultFieldClass(TFieldType type);

// The fields of a data set, in display order. The data set owns them
// unless another component (a data module) does.
class TFields {
public:
    explicit TFields(TDataSet* dataSet) : m_dataSet(dataSet) {}
    int Count() const { return static_cast<int>(m_list.size()); }
    TField* Fields(int index) const;
    TField* operator[](int index) const { return Fields(index); }
    TField* FindField(const AnsiString& name) const;
    TField* FieldByName(const AnsiString& name) const;
    TField* FieldByNumber(int fieldNo) const;
    int IndexOf(const TField* field) const;
    void Add(TField* field);
    void Remove(TField* field);
    void Move(int from, int to);
    void Clear()
    {
        m_list.clear();
        m_byNameValid = false;
    }
    const std::vector<TField*>& List() const { return m_list; }
    // A field of the list took another name.
    void NamesChanged() { m_byNameValid = false; }

private:
    TDataSet* m_dataSet;
    std::vector<TField*> m_list;
    // The first field of each name, the name upper-cased as SameText folds
    // it; made at the first search after the list or a name changed. Data
    // sets of many fields are searched by name all the time (every grid
    // column, every handler's FieldByName).
    mutable std::unordered_map<std::string, TField*> m_byName;
    mutable bool m_byNameValid = false;
};

// ---------------------------------------------------------------------------
// The data set

class TDataSet : public TComponent {
    KW_CLASS(TDataSet, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;
    static void DeclareProperties(TPropertyRegistrar& r);

    // Opening and closing
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool v);
    TDataSetState State() const { return m_state; }
    void CheckActive() const;
    void CheckInactive() const;
    void Refresh();

    // Navigation. Each runs BeforeScroll and AfterScroll, except Next at
    // EOF and Prior at BOF, which run BeforeScroll only; a changed row is
    // posted first (CheckBrowseMode), a master's nested rows before it.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    // While a row is being inserted: it was appended, so it stands after the
    // last stored row.
    bool Appending() const { return m_state == dsInsert && m_appending; }
    bool IsEmpty() const;
    // 1-based position among the visible rows; -1 for an unposted insert.
    virtual int RecNo() const;
    virtual void SetRecNo(int v);
    virtual int RecordCount() const;

    // Editing
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a changed row, cancels an untouched one, as before any move.
    void CheckBrowseMode();
    // Asks the links to write their pending control values into the fields.
    void UpdateRecord();
    bool Modified() const { return m_modified; }
    void SetModified(bool v) { m_modified = v; }
    virtual bool CanModify() const { return !m_readOnly; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    void ClearFields();
    void AppendRecord(std::initializer_list<Variant> values);
    void InsertRecord(std::initializer_list<Variant> values);
    void SetFields(std::initializer_list<Variant> values);

    // Fields
    TFields& Fields() { return m_fields; }
    const TFields& Fields() const { return m_fields; }
    TFieldDefs* FieldDefs() const { return m_fieldDefs; }
    TField* FindField(const AnsiString& name) const { return m_fields.FindField(name); }
    TField* FieldByName(const AnsiString& name) const;
    int FieldCount() const { return m_fields.Count(); }
    // ";"-separated names to fields (each must exist).
    std::vector<TField*> GetFieldList(const AnsiString& names) const;
    Variant FieldValues(const AnsiString& names) const;
    // Writes one field, or several from a variant array of one value each.
    void SetFieldValues(const AnsiString& names, const Variant& values);
    bool DefaultFields() const { return m_defaultFields; }
    // The data-set field this data set is nested in (nullptr for a top one).
    TDataSetField* DataSetField() const { return m_dataSetField; }
    void SetDataSetField(TDataSetField* field);
    // Data sets nested in this one's data-set fields.
    const std::vector<TDataSet*>& NestedDataSets() const { return m_nestedDataSets; }

    // Bookmarks
    virtual TBookmark GetBookmark() const;
    virtual void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark&) {}
    virtual bool BookmarkValid(const TBookmark& bookmark) const;
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
    TBookmark Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmark& b) { GotoBookmark(b); }

    // Controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Searching. KeyFields is ";"-separated; KeyValues a single value or a
    // variant array of one value per key field.
    virtual bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options);
    virtual Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields);

    // Filtering
    const AnsiString& Filter() const { return m_filter; }
    void SetFilter(const AnsiString& v);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool v);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    void SetFilterOptions(TFilterOptions v);

    // Constraints: while disabled, required-field checks are not made.
    void DisableConstraints() { ++m_constraintsDisabled; }
    void EnableConstraints() { if (m_constraintsDisabled > 0) --m_constraintsDisabled; }
    bool ConstraintsDisabled() const { return m_constraintsDisabled > 0; }

    bool AutoCalcFields = true;

    // Events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;
    TFilterRecordEvent OnFilterRecord;

    // Framework: fields, sources and links reach the data set through these.
    // The value of a field in the buffer the state points at.
    virtual Variant GetFieldValue(const TField* field) const = 0;
    // Writes a field: checks the state and ReadOnly, converts, runs
    // OnValidate, stores (SetFieldValue), then FieldChanged.
    void WriteField(TField* field, const Variant& value);
    // Stores a checked, converted value into the current buffer.
    virtual void SetFieldValue(TField* field, const Variant& value) = 0;
    virtual Variant GetOldFieldValue(const TField* field) const { return GetFieldValue(field); }
    // Sends a notice to every data source (unless controls are disabled).
    void DataEvent(TDataEvent event, std::intptr_t info = 0);
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    const std::vector<TDataSource*>& DataSources() const { return m_dataSources; }
    // The window of rows a link paints: DataLink::ActiveRecord -> a row.
    // Pointing at another row calculates that row's calculated fields.
    void SetActiveRecordOverride(int recNo);
    int ActiveRecordOverride() const { return m_recordOverride; }
    // The row number the row being inserted or appended takes among the
    // rows (the current row's, or one after the last); 0 in other states.
    int NewRecNo() const { return m_state == dsInsert ? m_newRecNo : 0; }
    void AddField(TField* field);
    void RemoveField(TField* field);
    void FieldChanged(TField* field);

protected:
    // Override points
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // Moves by distance among visible rows; answers how far it moved.
    virtual int InternalMoveBy(int distance) = 0;
    // Makes a new row in the edit buffer, before the current row or at the end.
    virtual void InternalInsert(bool append) = 0;
    virtual void InternalEdit() = 0;
    // Stores the edit buffer. Checks are done before it is called.
    virtual void InternalPost() = 0;
    virtual void InternalCancel() = 0;
    virtual void InternalDelete() = 0;
    virtual int InternalRecordCount() const = 0;
    virtual void InternalRefresh() {}
    virtual void InternalHandleException() {}
    // Fills the calculated fields of the current buffer.
    virtual void CalculateFields();
    // Re-reads the cursor after a change (filter, index, refresh); with no
    // row left, BOF and EOF are both set.
    virtual void Resync();
    virtual void DoFilterChanged() {}
    virtual void DataSetFieldChanged() {}
    virtual void DoParentScroll() {}
    // Puts the master of a nested data set into edit as a change of the
    // nested rows starts (Edit, Insert, Append, Delete).
    void CheckParentState();
    // The same as a change of the nested rows is stored: the master is
    // also marked modified, so that it is posted rather than cancelled.
    void ParentChanged();
    // Blanks the calculated fields of the current buffer (a new row).
    virtual void ClearCalcFields() {}
    // Clears the data fields of the edit buffer without events.
    virtual void InternalClearFields();

    // Events, each called when assigned
    virtual void DoBeforeOpen() { if (BeforeOpen) BeforeOpen(this); }
    virtual void DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
    virtual void DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
    virtual void DoAfterClose() { if (AfterClose) AfterClose(this); }
    virtual void DoBeforeInsert() { if (BeforeInsert) BeforeInsert(this); }
    virtual void DoAfterInsert() { if (AfterInsert) AfterInsert(this); }
    virtual void DoBeforeEdit() { if (BeforeEdit) BeforeEdit(this); }
    virtual void DoAfterEdit() { if (AfterEdit) AfterEdit(this); }
    virtual void DoBeforePost() { if (BeforePost) BeforePost(this); }
    virtual void DoAfterPost() { if (AfterPost) AfterPost(this); }
    virtual void DoBeforeCancel() { if (BeforeCancel) BeforeCancel(this); }
    virtual void DoAfterCancel() { if (AfterCancel) AfterCancel(this); }
    virtual void DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
    virtual void DoAfterDelete() { if (AfterDelete) AfterDelete(this); }
    virtual void DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
    virtual void DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
    virtual void DoOnNewRecord() { if (OnNewRecord) OnNewRecord(this); }
    virtual void DoOnCalcFields() { if (OnCalcFields) OnCalcFields(this); }

    void SetState(TDataSetState state);
    // Makes fields from FieldDefs unless persistent fields exist.
    void CreateFields();
    void DestroyDefaultFields();
    void CheckRequiredFields();
    // Runs op; on EDatabaseError asks errorEvent whether to fail, abort or retry.
    template<typename Op>
    void CheckOperation(Op op, TDataSetErrorEvent& errorEvent);
    // After a move: BOF/EOF flags from the count.
    void SetBofEof(bool bof, bool eof) { m_bof = bof; m_eof = eof; }
    bool HasCalcFields() const;
    void NotifyNested();
    // The end of every move: calculated fields, the notice to the links
    // and nested data sets, AfterScroll.
    void ScrollDone();

    TDataSetState m_state = dsInactive;
    TFields m_fields{this};
    TFieldDefs* m_fieldDefs = nullptr;
    bool m_defaultFields = false;
    bool m_bof = true;
    bool m_appending = false;
    bool m_eof = true;
    bool m_modified = false;
    bool m_readOnly = false;
    int m_disableCount = 0;
    TDataSetState m_disabledState = dsInactive;
    bool m_enableEvent = false;
    int m_constraintsDisabled = 0;
    int m_recordOverride = 0; // 0: the current row; n: row n of the view (1-based)
    int m_newRecNo = 0;       // where the row being inserted stands, see NewRecNo
    AnsiString m_filter;
    bool m_filtered = false;
    TFilterOptions m_filterOptions;
    TDataSetField* m_dataSetField = nullptr;
    std::vector<TDataSet*> m_nestedDataSets;
    std::vector<TDataSource*> m_dataSources;
    bool m_inCalc = false;
    bool m_hasCalcFields = false; // known once open: fields cannot change while open
    bool m_enteringParent = false; // CheckParentState is putting the master into edit

private:
    void DoInsert(bool append);
    // DataEvent's work when anyone may listen.
    [[gnu::noinline]] void DeliverDataEvent(TDataEvent event, std::intptr_t info);
};

// A scan's read of a stored field: while the record the client data set
// took for its browsed row holds (its epoch is the current one: no move, no
// change to any rows, store, view or index definitions, and no change of
// the data set's state or shown row since), the value is read straight
// from the record (ReadBrowsedValue); every other read takes GetAsVariant.
// (While OnValidate runs, Validate lets go of BrowsedBy.)
inline Variant TField::AsVariant() const
{
    const detail::TBrowsedRecord* b = BrowsedBy;
    if (b && b->Epoch == detail::CursorEpoch.load(std::memory_order_relaxed)) [[likely]]
        return detail::ReadBrowsedValue(*b, BrowsedSlot, StorageIndex);
    return GetAsVariant();
}

// ---------------------------------------------------------------------------
// Data sources and links

// The connection of data-aware controls to a data set. It passes the data
// set's notices to its links, and lets a control start editing (AutoEdit).
class TDataSource : public TComponent {
    KW_CLASS(TDataSource, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;
    static void DeclareProperties(TPropertyRegistrar& r);

    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* ds);
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool v) { m_autoEdit = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v);
    // The data set's state, or inactive when disabled or unbound.
    TDataSetState State() const { return m_state; }
    // Puts the data set into edit when AutoEdit allows it.
    void Edit();
    bool IsLinkedTo(TDataSet* ds) const;

    TDataChangeEvent OnDataChange;
    TNotifyEvent OnStateChange;
    TNotifyEvent OnUpdateData;

    // Framework
    void DataEvent(TDataEvent event, std::intptr_t info);
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);
    const std::vector<TDataLink*>& DataLinks() const { return m_links; }

protected:
    void Notification(TComponent* component, TOperation operation) override;
    virtual void DoDataChange(TField* field) { if (OnDataChange) OnDataChange(this, field); }
    virtual void DoStateChange() { if (OnStateChange) OnStateChange(this); }
    virtual void DoUpdateData() { if (OnUpdateData) OnUpdateData(this); }

private:
    void SetState(TDataSetState state);
    void NotifyLinks(TDataEvent event, std::intptr_t info);
    TDataSet* m_dataSet = nullptr;
    bool m_autoEdit = true;
    bool m_enabled = true;
    TDataSetState m_state = dsInactive;
    std::vector<TDataLink*> m_links;
};

// What a data-aware control holds to follow a data source: its virtuals are
// the notices, each doing nothing by default. BufferCount is how many rows
// the control shows; ActiveRecord which of them is the current one, or,
// when set, which one the fields read while the control paints it.
class TDataLink : public TPersistent {
    KW_CLASS(TDataLink, TPersistent)
public:
    void Create() {}
    void Destroy() override;

    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const { return m_active; }
    bool Editing() const { return m_editing; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);
    int BufferCount() const { return m_bufferCount; }
    void SetBufferCount(int v);
    int ActiveRecord() const;
    void SetActiveRecord(int v);
    // Rows of the data set inside the link's window.
    int RecordCount() const;
    bool Bof() const;
    bool Eof() const;
    // Starts editing through the data source; answers Editing.
    bool Edit();
    // Asks the control to write its value (UpdateData), once at a time.
    void UpdateRecord();
    int MoveBy(int distance);

    // Framework
    void DataEvent(TDataEvent event, std::intptr_t info);
    int FirstRecord() const { return m_firstRecord; }

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField** /*field*/) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void UpdateData() {}

private:
    void UpdateState();
    void SetActive(bool v);
    void SetEditing(bool v);
    void UpdateWindow();
    TDataSource* m_dataSource = nullptr;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
    bool m_updating = false;
    int m_bufferCount = 1;
    int m_firstRecord = 1; // RecNo of the window's top row
};

// The link of a control that shows one field: it tracks the field by name
// and tells the control when the field's value or the editing state changes
// and when it must write its value.
class TFieldDataLink : public TDataLink {
    KW_CLASS(TFieldDataLink, TDataLink)
public:
    const AnsiString& FieldName() const { return m_fieldName; }
    void SetFieldName(const AnsiString& v);
    TField* Field() const { return m_field; }
    TComponent* Control = nullptr;
    bool CanModify() const;
    // A control edits only a field it may change, whatever the data set's
    // state.
    bool Editing() const { return inherited::Editing() && CanModify(); }
    // Marks the control's text as changed (written at UpdateRecord).
    void Modified() { m_modified = true; }
    bool IsModified() const { return m_modified; }
    // Throws away the control's change: it shows the field again.
    void Reset();
    bool Edit();

    TNotifyEvent OnDataChange;
    TNotifyEvent OnEditingChange;
    TNotifyEvent OnUpdateData;
    TNotifyEvent OnActiveChange;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;
    void FocusControl(TField** field) override;

private:
    void UpdateField();
    AnsiString m_fieldName;
    TField* m_field = nullptr;
    bool m_modified = false;
};
