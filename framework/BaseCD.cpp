/*
 * Runs the head data set of a document module and decides how its number fields look, which range
 * they accept and how typed text is read. Opening takes the table, keys and select texts from the
 * server data, fetches the head rows and then tries for a set of colour rows. Field lists tied to
 * the quantity setting, a decimal group or a currency are kept as texts. ApplyNumberFormat hangs
 * handlers on those fields, and the handlers look the digits up again whenever a value is shown.
 * Currency digits are cached once the server has answered. Further parts check data rights row by
 * row and sort client data sets.
 */
#include "framework/BaseCD.h"

#include "framework/KnlBase.h"
#include "framework/OptionsCF.h"
#include "framework/knlRadical.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"
#include "host/LibXml.h"

#include "platform/db/DBClient.h"
#include "platform/db/Provider.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

namespace {

// Indexed by TCurrencyDigitType, so the order has to follow the enumeration. The names are also
// part of the binding keys, where GetCurrencyDigitsOfField turns them back into a type.
const char* const kDigitTypeNames[] = {"cdtPrice", "cdtMoney", "cdtUnitCost", "cdtCostsAmount"};

// Replaces every " AS " by one blank.
AnsiString DropAs(const AnsiString& text) { return ReplaceAll(text, " AS ", " ", false); }

bool IsNumberField(const TField* f) { return dynamic_cast<const TNumericField*>(f) != nullptr; }

// The field's name as a component: its own name, else the data set's name
// followed by the field name, as persistent fields are named.
AnsiString FieldComponentName(const TField* f)
{
    if (!f->Name().IsEmpty())
        return f->Name();
    // For example, an unnamed field TA001 of cdsMain gives cdsMainTA001. Binding keys are built
    // from this name, so renaming a field or data set breaks the link to its binding.
    return (f->DataSet() ? f->DataSet()->Name() : AnsiString()) + f->FieldName();
}



// The text of a number as FormatFloat's "0.##########" writes it, for the
// comparison of a value with a limit through their texts.
double ThroughText(double v) { return StrToFloat(FormatFloat("0.##########", v)); }

} // namespace

int TCurrencySetting::Digits(TCurrencyDigitType type) const
{
    switch (type) {
    case cdtPrice: return PriceDigits;
    case cdtMoney: return MoneyDigits;
    case cdtUnitCost: return UnitCostDigits;
    case cdtCostsAmount: return CostsAmountDigits;
    }
    return 0;
}

AnsiString CurrencyDigitTypeName(TCurrencyDigitType type) { return kDigitTypeNames[type]; }

// ---------------------------------------------------------------------------
// Creation

void TdmBase::Create(TComponent* owner)
{
    inherited::Create(owner);
    cdsMain = New<TClientDataSet>(this);
    cdsMain->SetName("cdsMain");
    cdsMain->SetRemoteServer(MIDAS);
    // Rows do not arrive by themselves when the data set runs out; cdsMainBeforeScroll asks for
    // the next packet.
    cdsMain->SetFetchOnDemand(false);
    cdsMain->SetPacketRecords(20);
    cdsMain->BeforeOpen = MakeEvent(this, &TdmBase::cdsMainBeforeOpen);
    cdsMain->AfterOpen = MakeEvent(this, &TdmBase::cdsMainAfterOpen);
    cdsMain->AfterEdit = MakeEvent(this, &TdmBase::cdsMainAfterEdit);
    cdsMain->BeforePost = MakeEvent(this, &TdmBase::cdsMainBeforePost);
    cdsMain->BeforeScroll = MakeEvent(this, &TdmBase::cdsMainBeforeScroll);
    cdsMain->AfterScroll = MakeEvent(this, &TdmBase::cdsMainAfterScroll);
    cdsMain->OnNewRecord = MakeEvent(this, &TdmBase::cdsMainNewRecord);
    dsMain = New<TDataSource>(this);
    dsMain->SetName("dsMain");
    dsMain->SetDataSet(cdsMain);
    cdsMainColor = New<TClientDataSet>(this);
    cdsMainColor->SetName("cdsMainColor");
    cdsMainColor->SetRemoteServer(MIDAS);
    cdsMainColor->SetFetchOnDemand(false);
    cdsMainColor->SetPacketRecords(20);
    dsMainColor = New<TDataSource>(this);
    dsMainColor->SetName("dsMainColor");
    OnCreate = MakeEvent(this, &TdmBase::DataModuleCreate);
    OnDestroy = MakeEvent(this, &TdmBase::DataModuleDestroy);
}

void TdmBase::DataModuleCreate(TObject* Sender)
{
    TdmRadical::DataModuleCreate(Sender);
    FAutoFetch = true;
    // These lists have to exist before a field list is set or a digit count is asked for, because
    // the methods below use them directly.
    FFieldPrecisions = New<TStringList>();
    FDecimalGroups = New<TStringList>();
    FCurrencyBindings = New<TStringList>();
    FCurrencyCache.clear();
    // Every format is on until LoadNumberFieldsSetting reads the user's choice.
    FMoneyAutoZero = FMoneyThousand = FQuantityAutoZero = FQuantityThousand = true;
}

void TdmBase::DataModuleDestroy(TObject* Sender)
{
    if (FDecimalGroups)
        FDecimalGroups->Free();
    FDecimalGroups = nullptr;
    if (FCurrencyBindings)
        FCurrencyBindings->Free();
    FCurrencyBindings = nullptr;
    FCurrencyCache.clear();
    // The data sets are closed before the connection they read from.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(Components(i)))
            ds->Close();
    if (MIDAS->Connected())
        MIDAS->Close();
    TdmRadical::DataModuleDestroy(Sender);
    if (FFieldPrecisions)
        FFieldPrecisions->Free();
    FFieldPrecisions = nullptr;
}

// May be null, and the record events below then carry on without a form.
TBaseFormLink* TdmBase::FormLink() const { return FFormLink.Of(this); }

bool TdmBase::IsLocalServer() const { return MIDAS->Address() == LocalServerAddress; }

void TdmBase::ShowAuditFields(bool Show) { SetAuditFieldsVisible(cdsMain, Show); }

// ---------------------------------------------------------------------------
// Opening

bool TdmBase::OpenData()
{
    TStringList* data = Brokers->ServerData;
    cdsMain->SetPacketRecords(Brokers->MaxRecord());
    // 0 would be the packet of the columns alone: the data set would hold
    // no rows until the first scroll.
    if (cdsMain->PacketRecords() <= 0)
        cdsMain->SetPacketRecords(20);
    // The entries beginning with M11 describe the head, those with D11 the detail.
    FMainTable = data->Values("M11_TABLE");
    SetKeyFields(data->Values("M11_KEY"));
    // The select lists are taken over when the system value begins with Y; otherwise the lists
    // keep what they held.
    if (Brokers->GetSysValue("SYS150").SubString(1, 1) == "Y") {
        SetMainSelectSQL(data->Values("M11_SELECT"));
        SetDetailSelectSQL(data->Values("D11_SELECT"));
    }
    // A provider name that is already set wins over the default.
    if (cdsMain->ProviderName().IsEmpty())
        cdsMain->SetProviderName("pvdMain");
    {
        const int packetRecords = cdsMain->PacketRecords();
        const bool columnsOnly = OpensForFieldsFirst();
        // Opening for the columns alone asks for no rows. The real packet size is put back
        // afterwards for the fetches that follow.
        if (columnsOnly)
            cdsMain->SetPacketRecords(MetaDataOnly);
        // Puts the packet size back even when Open throws, and before the colour rows copy it
        // below.
        TScopeExit restore([&] { cdsMain->SetPacketRecords(packetRecords); });
        cdsMain->Open();
    }
    SetAuditFieldLabels(cdsMain);
    // Taken before the colour rows are tried, so the result speaks for the head alone.
    const bool opened = cdsMain->Active();
    try {
        cdsMainColor->SetPacketRecords(cdsMain->PacketRecords());
        cdsMainColor->SetRemoteServer(MIDAS);
        cdsMainColor->SetProviderName("pvdColor");
        cdsMainColor->Open();
    } catch (const EAbort&) {
        // An abort is passed on to the caller; other errors merely cost the colours.
        throw;
    } catch (const std::exception&) {
        // The colour rows are a decoration; without them the head is shown
        // uncoloured. Without a provider the connection's opening of the
        // provider data sets leaves it alone.
        cdsMainColor->SetProviderName("");
    }
    return opened;
}

void TdmBase::SetKeyFields(const AnsiString& Fields)
{
    // Names that differ in case alone count as the same, and the stored spelling stays.
    if (!SameText(Fields, FKeyFields))
        FKeyFields = Fields;
}

void TdmBase::SetMainSelectSQL(const AnsiString& SQL)
{
    AnsiString text = SQL.UpperCase();
    const int comma = text.Pos(",");
    // The first column is dropped together with SELECT. From "select TA001, TA002 as X from PURTA"
    // the result is "TA002 X"; a statement with a single column gives an empty list.
    text = comma > 0 ? text.SubString(comma + 1, text.Length()) : AnsiString();
    const int from = text.Pos("FROM");
    if (from > 0)
        text = text.SubString(1, from - 1);
    FMainSelectList = DropAs(Trim(text));
}

void TdmBase::SetDetailSelectSQL(const AnsiString& SQL)
{
    // The upper-case copy is for searching and the original supplies the join text. Both have the
    // same length, so a position found in one fits the other.
    const AnsiString U = SQL.UpperCase();
    const AnsiString& S = SQL;
    int depth = 0;
    int at = 0;
    // Looks for the FROM outside all brackets, so that a subquery among the columns, such as
    // (SELECT MAX(B) FROM T), does not end the column list early.
    for (int i = 1; i <= U.Length(); ++i) {
        if (U[i] == '(')
            ++depth;
        else if (U[i] == ')')
            --depth;
        else if (depth == 0 && U.SubString(i, 4) == "FROM") {
            at = i;
            break;
        }
    }
    // With no FROM outside brackets, the first one found anywhere is used.
    if (at == 0)
        at = U.Pos("FROM");
    AnsiString list = DropAs(Trim(at > 0 ? U.SubString(1, at - 1) : AnsiString()));
    // As for the head, the first column goes along with SELECT.
    const int comma = list.Pos(",");
    FDetailSelectList = comma > 0 ? list.SubString(comma + 1, list.Length()) : AnsiString();
    const AnsiString R = Trim(U.SubString(at + 4, U.Length()));
    const AnsiString T = Trim(S.SubString(at + 4, S.Length()));
    int J = 0;
    // The join part begins at whichever of the three words comes first. Without one there is no
    // join, and an older value is cleared.
    for (const char* word : {"LEFT", "RIGHT", "INNER"})
        if (int p = R.Pos(word); p > 0 && (J == 0 || p < J))
            J = p;
    if (J == 0) {
        FDetailJoin = "";
        return;
    }
    // Without a WHERE the join runs to the end of the text; the position one past the end makes
    // the length below come out right.
    int W = R.Pos("WHERE");
    if (W == 0)
        W = R.Length() + 1;
    // From "A left join B on A.K=B.K where A.K=1" the part "left join B on A.K=B.K " is kept in
    // its own case. The blank in front lets it be appended to other text.
    FDetailJoin = " " + T.SubString(J, W - J);
}

// ---------------------------------------------------------------------------
// Head record events

void TdmBase::cdsMainNewRecord(TDataSet* DataSet)
{
    // The order matters: audit fields and defaults are set first, and then the fields that are
    // still null are filled.
    StampAuditFields(DataSet);
    SetMainDefaults();
    FillNullFields(DataSet);
}

void TdmBase::cdsMainAfterEdit(TDataSet* DataSet)
{
    // An edit is stamped just when a form is linked and its document is in state 1.
    if (TBaseFormLink* form = FormLink(); form && form->DocumentState() == 1)
        StampAuditFields(DataSet);
}

void TdmBase::cdsMainBeforePost(TDataSet* DataSet)
{
    // Abort raises the silent exception that stops the post, so the record stays in editing.
    // Without a form there is no such check.
    if (TBaseFormLink* form = FormLink(); form && !form->CheckRequired(DataSet))
        Abort();
}

void TdmBase::cdsMainBeforeScroll(TDataSet*)
{
    // SortByField turns the flag off while it steps through the rows, so that its own moves do not
    // fetch.
    if (FAutoFetch)
        FetchMorePacket(cdsMain, dsMain);
}

void TdmBase::cdsMainAfterScroll(TDataSet* DataSet)
{
    try {
        if (TBaseFormLink* form = FormLink())
            form->RecordChanged(DataSet);
    } catch (...) {
        // The position and permissions are shown again at the next scroll;
        // a failure here must not stop the move.
    }
}

void TdmBase::cdsMainBeforeOpen(TDataSet*) {}

void TdmBase::cdsMainAfterOpen(TDataSet* DataSet)
{
    InstallCodeConversion(DataSet);
    // The currency codes come from the current record, so the formats can be chosen once the rows
    // are there.
    ApplyAllCurrencyFormats();
    // Rows made here, not fetched from the server, count themselves.
    FRecCount = AppServer.VarType() == varDispatch ? AppServer.OleFunction("GetRecCount").AsInteger()
                                                   : cdsMain->RecordCount();
}

// ---------------------------------------------------------------------------
// Number precision

void TdmBase::LoadFieldPrecision(const AnsiString& TableName)
{
    // Without loaded precisions CheckNumberRange lets values pass unchanged.
    if (TableName.IsEmpty() || !Brokers)
        return;
    Variant rows;
    if (!Brokers->QueryData("NUMFD", "01", VarArrayOf({TableName}), rows) || !VarIsArray(rows))
        return;
    for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
        const Variant row = rows[i];
        // A usable row has at least three values: field name, total digits and decimals. Shorter
        // ones are skipped.
        if (!VarIsArray(row) || VarArrayHighBound(row, 1) - VarArrayLowBound(row, 1) < 2)
            continue;
        const int lo = VarArrayLowBound(row, 1);
        const AnsiString name = VarToStr(row[lo]);
        // The first entry for a field name stays; a later table with the same name does not change
        // it.
        if (FFieldPrecisions->IndexOfName(name) >= 0)
            continue;
        // A row with 16 and 6 is stored as name=16.6, which CheckNumberRange splits again at the
        // dot.
        FFieldPrecisions->Add(name + "=" + VarToStr(row[lo + 1]) + "." + VarToStr(row[lo + 2]));
    }
}

// Returns the value itself when it fits or when no limit is known, and 0 when it lies outside. The
// message appears on request, so the same check can run quietly.
double TdmBase::CheckNumberRange(const AnsiString& FieldName, int Digits, bool ShowMessage, double Value)
{
    const int at = FFieldPrecisions->IndexOfName(FieldName);
    if (at < 0)
        return Value;
    const AnsiString entry = FFieldPrecisions->ValueFromIndex(at);
    const int P = StrToIntDef(GetToken(entry, ".", 1), 0);
    const int S = StrToIntDef(GetToken(entry, ".", 2), 0);
    // No room for whole digits means no usable limit. An unreadable entry ends here too, since
    // both numbers then become 0.
    if (P - S <= 0)
        return Value;
    // The limit is written as nines. A precision of 5 with 2 decimals leaves 3 whole digits, so
    // two digits give 999.99 and Digits of 0 or less give 999. More digits than the column holds
    // are cut to its own decimals.
    AnsiString L = StringOfChar('9', P - S);
    const int decimals = Digits <= 0 ? 0 : std::min(S, Digits);
    if (decimals > 0)
        L += "." + StringOfChar('9', decimals);
    double limit = 0;
    double value = 0;
    try {
        limit = StrToFloat(L);
        value = ThroughText(Value);
    } catch (const Exception&) {
        return Value;
    }
    TField* f = cdsMain->FindField(FieldName);
    const AnsiString label = f ? f->DisplayLabel() : FieldName;
    // The second test lets a value pass that equals the limit within floating-point tolerance.
    if (value > limit && CompareFloat(value, limit) != 0) {
        if (ShowMessage && Brokers)
            Brokers->ShowCodedMessage("E", "100280", {label, L});
        return 0;
    }
    if (value < -limit && CompareFloat(value, -limit) != 0) {
        if (ShowMessage && Brokers)
            Brokers->ShowCodedMessage("E", "100288", {label, "-" + L});
        return 0;
    }
    return Value;
}

void TdmBase::NumberFieldSetText(TField* Sender, const AnsiString& Text)
{
    // Other field types are left untouched: nothing is stored for them.
    if (!IsNumberField(Sender))
        return;
    double value = 0;
    // Thousands separators are taken out before reading, so 1,234.5 becomes 1234.5. An empty text
    // is stored as 0.
    const AnsiString text = Trim(ReplaceAll(Text, ",", "", false));
    if (!text.IsEmpty() && !TryStrToFloat(text, value)) {
        // A mistyped number is refused: storing 0 would replace the value
        // the user meant without a word.
        if (Brokers)
            Brokers->ShowCodedMessage("E", "000032", {Sender->DisplayLabel() + ": '" + Trim(Text) + "'"});
        Abort();
    }
    const int d = GetFieldDigits(Sender->FieldName());
    value = RoundTo(value, d);
    // The range is checked after rounding, as rounding can carry a value over the limit: 999.996
    // kept to two decimals is 1000, beyond 999.99.
    value = CheckNumberRange(Sender->FieldName(), d, true, value);
    Sender->SetAsFloat(value);
}

// ---------------------------------------------------------------------------
// Digits

int TdmBase::FindWholeWord(const AnsiString& Word, const AnsiString& Text)
{
    if (Word.IsEmpty())
        return 0;
    // Commas, colons, semicolons, blanks and line ends separate words, which covers a list that
    // names data sets and their fields. The search respects case.
    auto separator = [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == ',' || c == ':' || c == ';'; };
    AnsiString text = Text;
    for (;;) {
        const int p = text.Pos(Word);
        if (p == 0)
            return 0;
        const int end = p + Word.Length();
        const bool before = p == 1 || separator(text[p - 1]);
        const bool after = end > text.Length() || separator(text[end]);
        if (before && after)
            return p;
        // A hit inside a longer name is blotted out with a character that is no separator, and the
        // search goes on. In "TB0011,TB001" the first TB001 is followed by 1, so it is overwritten
        // and the result is 8. Positions stay valid because the length does not change.
        for (int i = p; i < end; ++i)
            text[i] = '\3';
    }
}

AnsiString TdmBase::GetQuantityDigitSetting()
{
    // The setting is asked for once and then kept; an empty answer is asked for again at the next
    // call.
    if (FQuantityDigitsText.IsEmpty() && Brokers)
        FQuantityDigitsText = Brokers->GetSysValue("sys068");
    return FQuantityDigitsText;
}

int TdmBase::GetQuantityDigits(const AnsiString& FieldName)
{
    // -1 means that the field is not in the quantity list, and the callers go on to the next
    // source of digits. A listed field gets 3 when the setting is not a number.
    if (FindWholeWord(FieldName, FQuantityFields) == 0)
        return -1;
    return StrToIntDef(GetQuantityDigitSetting(), 3);
}

int TdmBase::GetGroupDigitsOfField(const AnsiString& FieldName) const
{
    // The name of each entry is the group number, which is also the number of digits. The first
    // group that lists the field wins.
    for (int i = 0; i < FDecimalGroups->Count(); ++i)
        if (FindWholeWord(FieldName, FDecimalGroups->ValueFromIndex(i)) > 0)
            return StrToIntDef(FDecimalGroups->Names(i), -1);
    return -1;
}

TField* TdmBase::BindingField(const AnsiString& Key) const
{
    // Searches the fields of every data set this module owns, ignoring case. The result is null
    // when the field does not exist, for instance before its data set has fields.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(Components(i)))
            for (int j = 0; j < ds->FieldCount(); ++j)
                if (SameText(FieldComponentName(ds->Fields()[j]), Key))
                    return ds->Fields()[j];
    return nullptr;
}

int TdmBase::GetCurrencyDigitsOfField(const AnsiString& FieldName)
{
    for (int i = 0; i < FCurrencyBindings->Count(); ++i) {
        // The first binding that lists the field decides. If its currency field cannot be found,
        // the later bindings are not tried.
        if (FindWholeWord(FieldName, FCurrencyBindings->ValueFromIndex(i)) == 0)
            continue;
        const AnsiString key = FCurrencyBindings->Names(i);
        const AnsiString fieldKey = GetToken(key, "||", 1);
        const AnsiString typeName = GetToken(key, "||", 2);
        // Price digits apply when the name in the key is none of the four.
        TCurrencyDigitType type = cdtPrice;
        for (int t = 0; t < 4; ++t)
            if (typeName == kDigitTypeNames[t])
                type = static_cast<TCurrencyDigitType>(t);
        // This key stands for a currency taken from the system value instead of from a field of
        // the record.
        if (fieldKey == "SYS003")
            return Brokers ? GetCurrencyDigits(Brokers->GetSysValue("SYS003"), type) : -1;
        if (TField* f = BindingField(fieldKey))
            return GetCurrencyDigits(f->AsString(), type);
        return -1;
    }
    return -1;
}

int TdmBase::GetFieldDigits(const AnsiString& FieldName)
{
    if (FieldName.IsEmpty())
        return -1;
    // Quantity comes before group and group before currency, so a field listed twice follows the
    // earlier source. -1 says that none of them knows the field.
    int d = GetQuantityDigits(FieldName);
    if (d == -1)
        d = GetGroupDigitsOfField(FieldName);
    if (d == -1)
        d = GetCurrencyDigitsOfField(FieldName);
    return d;
}

void TdmBase::SetQuantityFields(const AnsiString& Spec)
{
    if (Spec == FQuantityFields)
        return;
    // Stored before the formats are applied, because the handlers look the field up in this text
    // when they show a value.
    FQuantityFields = Spec;
    ApplyNumberFormat(Spec, 0, false);
}

void TdmBase::SetDecimalGroupFields(int Group, const AnsiString& Spec)
{
    const AnsiString name = IntToStr(Group);
    const int at = FDecimalGroups->IndexOfName(name);
    if (at >= 0 && FDecimalGroups->ValueFromIndex(at) == Spec)
        return;
    if (at < 0 && Spec.IsEmpty())
        return;
    // An empty list removes the group. Its fields keep their handlers, but these find no digits in
    // the group any more.
    if (Spec.IsEmpty())
        FDecimalGroups->Delete(at);
    else if (at >= 0)
        FDecimalGroups->SetValueFromIndex(at, Spec);
    else
        FDecimalGroups->Add(name + "=" + Spec);
    if (!Spec.IsEmpty())
        ApplyNumberFormat(Spec, Group, false);
}

AnsiString TdmBase::GetDecimalGroupFields(int Group) const
{
    const int at = FDecimalGroups->IndexOfName(IntToStr(Group));
    return at >= 0 ? FDecimalGroups->ValueFromIndex(at) : AnsiString();
}

int TdmBase::GetDecimalGroupDigits(int Group) const
{
    return FDecimalGroups->IndexOfName(IntToStr(Group)) >= 0 ? Group : -1;
}

// ---------------------------------------------------------------------------
// Currencies

namespace {
AnsiString BindingKey(TField* CurrencyField, TCurrencyDigitType DigitType)
{
    // A key looks like SYS003||cdtMoney. GetToken splits it at the bars again, and a null field
    // stands for the system currency.
    return (CurrencyField ? FieldComponentName(CurrencyField) : AnsiString("SYS003")) + "||"
        + CurrencyDigitTypeName(DigitType);
}
} // namespace

void TdmBase::SetCurrencyFields(TField* CurrencyField, TCurrencyDigitType DigitType, const AnsiString& Spec)
{
    const AnsiString key = BindingKey(CurrencyField, DigitType);
    const int at = FCurrencyBindings->IndexOfName(key);
    // An empty list removes the binding, so no entry with an empty list is kept.
    if (Spec.IsEmpty()) {
        if (at >= 0)
            FCurrencyBindings->Delete(at);
    } else if (at >= 0) {
        FCurrencyBindings->SetValueFromIndex(at, Spec);
    } else {
        FCurrencyBindings->Add(key + "=" + Spec);
    }
    // No format is applied here. That happens when the head data set opens or when the currency
    // field changes.
    HookCurrencyField(CurrencyField);
}

AnsiString TdmBase::GetCurrencyFields(TField* CurrencyField, TCurrencyDigitType DigitType) const
{
    const int at = FCurrencyBindings->IndexOfName(BindingKey(CurrencyField, DigitType));
    return at >= 0 ? FCurrencyBindings->ValueFromIndex(at) : AnsiString();
}

void TdmBase::HookCurrencyField(TField* Field)
{
    // A field with an OnChange of its own keeps it, and binding the same field again does not hook
    // it twice.
    if (Field && !Field->OnChange)
        Field->OnChange = MakeEvent(this, &TdmBase::CurrencyFieldChange);
}

void TdmBase::CurrencyFieldChange(TField* Sender)
{
    ApplyCurrencyFormats(Sender->DataSet(), Sender, Sender->AsString());
}

void TdmBase::ApplyCurrencyFormats(TDataSet* DataSet, TField* CurrencyField, const AnsiString& CurrencyCode)
{
    std::vector<TField*> fields;
    // A given currency field is handled alone, and just when it belongs to DataSet. Null collects
    // the bound fields instead, each one once, from DataSet or from all data sets if that is null
    // as well.
    if (CurrencyField) {
        if (CurrencyField->DataSet() == DataSet)
            fields.push_back(CurrencyField);
    } else {
        for (int i = 0; i < FCurrencyBindings->Count(); ++i) {
            const AnsiString fieldKey = GetToken(FCurrencyBindings->Names(i), "||", 1);
            if (fieldKey == "SYS003")
                continue;
            TField* f = BindingField(fieldKey);
            if (f && (!DataSet || f->DataSet() == DataSet)
                && std::find(fields.begin(), fields.end(), f) == fields.end())
                fields.push_back(f);
        }
    }
    for (TField* f : fields)
        for (int t = cdtPrice; t <= cdtCostsAmount; ++t) {
            const auto type = static_cast<TCurrencyDigitType>(t);
            // An empty code means the value that the currency field holds now.
            const AnsiString code = CurrencyCode.IsEmpty() ? f->AsString() : CurrencyCode;
            const AnsiString list = Trim(GetCurrencyFields(f, type));
            if (!list.IsEmpty())
                ApplyNumberFormat(list, GetCurrencyDigits(code, type), true);
        }
}

void TdmBase::ApplyAllCurrencyFormats()
{
    // One field can be bound under several digit types, and CurrencyFieldChange covers them all,
    // so each field is handled once.
    std::vector<TField*> done;
    for (int i = 0; i < FCurrencyBindings->Count(); ++i) {
        const AnsiString fieldKey = GetToken(FCurrencyBindings->Names(i), "||", 1);
        TField* f = fieldKey == "SYS003" ? nullptr : BindingField(fieldKey);
        if (!f || std::find(done.begin(), done.end(), f) != done.end())
            continue;
        done.push_back(f);
        CurrencyFieldChange(f);
    }
}

const TCurrencySetting* TdmBase::CachedCurrency(const AnsiString& Code) const
{
    // The result points into the cache and is good until the next entry is added; use it at once
    // and do not keep it.
    for (const TCurrencySetting& s : FCurrencyCache)
        if (SameText(s.Code, Code))
            return &s;
    return nullptr;
}

int TdmBase::GetCurrencyDigits(const AnsiString& Code, TCurrencyDigitType DigitType)
{
    // -1 means there is no currency to ask about, and the field is shown as it is. An unknown
    // currency or a failed query gives 0 digits instead.
    if (Code.IsEmpty() || !Brokers)
        return -1;
    if (const TCurrencySetting* s = CachedCurrency(Code))
        return s->Digits(DigitType);
    // Only an answer that the table has no such currency is kept: without a
    // counter, or when asking fails, the next call asks again.
    if (!TBrokers::IsPresent(Brokers->Counter))
        return 0;
    // The rows are read by position below, so the order of these five columns must match: code,
    // price, money, unit cost and cost amount.
    const AnsiString sql = "select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where MF001="
        + QuotedStr(Code);
    Variant rows;
    try {
        Brokers->CallCounter("SimpleSql", VarArrayOf({sql, "MF001,MF003,MF004,MF005,MF006", Brokers->Database, "N"}),
            rows);
    } catch (const EAbort&) {
        // An abort goes on to the caller, while other errors are logged and answered with 0
        // without being cached.
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog(Brokers->ProgramID, AnsiString("BaseCD GetCurrencyDigits: ") + e.what(), "D");
        return 0;
    }
    if (!VarIsArray(rows)) {
        // An entry with the default digits records that the table lacks this code, which spares
        // the next call a query.
        TCurrencySetting none;
        none.Code = Code;
        FCurrencyCache.push_back(none);
        return 0;
    }
    TCurrencySetting last;
    last.Code = Code;
    for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
        const Variant row = rows[i];
        // Rows with fewer than five values are skipped.
        if (!VarIsArray(row) || VarArrayHighBound(row, 1) - VarArrayLowBound(row, 1) < 4)
            continue;
        const int lo = VarArrayLowBound(row, 1);
        TCurrencySetting s;
        s.Code = VarToStr(row[lo]);
        s.PriceDigits = StrToIntDef(VarToStr(row[lo + 1]), 0);
        s.MoneyDigits = StrToIntDef(VarToStr(row[lo + 2]), 0);
        s.UnitCostDigits = StrToIntDef(VarToStr(row[lo + 3]), 0);
        s.CostsAmountDigits = StrToIntDef(VarToStr(row[lo + 4]), 0);
        // Avoids a second entry for the same code, since a look-up stops at the first.
        if (!CachedCurrency(s.Code))
            FCurrencyCache.push_back(s);
        last = s;
    }
    // If no row was usable, this is still the entry made before the loop, with its default digits.
    return last.Digits(DigitType);
}

// ---------------------------------------------------------------------------
// Number formats

TDataSet* TdmBase::DataSetNamed(const AnsiString& Name) const
{
    // Looks among the data sets owned by this module, ignoring case, and gives null when none has
    // the name.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(Components(i)); ds && SameText(ds->Name(), Name))
            return ds;
    return nullptr;
}

void TdmBase::ApplyNumberFormat(const AnsiString& Spec, int Digits, bool IsMoney)
{
    if (Spec.IsEmpty())
        return;
    const AnsiString base = NumberFieldEditFormat();
    const int dot = base.Pos(".");
    const AnsiString head = dot > 0 ? base.SubString(1, dot - 1) : base;
    // Keeps the part of the base format before the point and adds as many optional decimals as
    // there are digits. With ##0 in front, 2 digits give ##0.## and 0 digits give ##0. with a bare
    // point. -1 allows up to seven decimals.
    const AnsiString editFormat =
        Digits == -1 ? AnsiString("##0.#######") : head + AnsiString(".#####################").SubString(1, Digits + 1);
    for (const auto& [dsName, fieldPart] : detail::FieldListItems(Spec)) {
        TDataSet* ds = DataSetNamed(dsName);
        // A list may name a data set that does not exist yet; that part is passed over.
        if (!ds)
            continue;
        TDataSetEventRec saved;
        // The data set's events are taken off while its fields change, so that no handler runs in
        // between. The guard puts them back on every way out.
        SaveAndClearDataSetEvents(ds, saved);
        TScopeExit restore([&] { RestoreDataSetEvents(ds, saved); });
        for (const AnsiString& name : detail::CommaItems(fieldPart)) {
            // A missing field and one that is not numeric both end as null here and are skipped.
            auto* f = dynamic_cast<TNumericField*>(ds->FindField(name));
            if (!f)
                continue;
            // A field that already has a display handler keeps it, be it a special one or the one
            // from an earlier call.
            if (!f->OnGetText)
                f->OnGetText = IsMoney ? MakeEvent(this, &TdmBase::MoneyFieldGetText)
                                       : MakeEvent(this, &TdmBase::QuantityFieldGetText);
            // Set anew at each call, so a changed currency takes effect although the handlers
            // stay.
            f->SetEditFormat(editFormat);
            if (!f->OnSetText)
                f->OnSetText = MakeEvent(this, &TdmBase::NumberFieldSetText);
        }
    }
}

namespace {
AnsiString NumberFormat(bool thousand, bool autoZero, int digits)
{
    // Two digits with both options on give #,##0.00, which shows 1234.5 as 1,234.50. Without the
    // zeros it is #,##0.## and the same value shows as 1,234.5.
    return AnsiString("#") + (thousand ? "," : "") + "##0." + StringOfChar(autoZero ? '0' : '#', digits);
}
} // namespace

void TdmBase::MoneyFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    // A null value is shown as empty text and not as 0.
    if (!IsNumberField(Sender) || Sender->IsNull()) {
        Text = Sender->IsNull() ? AnsiString() : Sender->AsString();
        return;
    }
    // The digits are looked up at each display, so the text follows the currency of the current
    // record.
    const int d = GetCurrencyDigitsOfField(Sender->FieldName());
    if (d == -1) {
        Text = Sender->AsString();
        return;
    }
    Text = FormatFloat(NumberFormat(FMoneyThousand, FMoneyAutoZero, d), RoundTo(Sender->AsFloat(), d));
}

void TdmBase::QuantityFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    if (!IsNumberField(Sender) || Sender->IsNull()) {
        Text = Sender->IsNull() ? AnsiString() : Sender->AsString();
        return;
    }
    // The same order as in GetFieldDigits, but without currencies, which belong to
    // MoneyFieldGetText.
    int d = GetQuantityDigits(Sender->FieldName());
    if (d == -1)
        d = GetGroupDigitsOfField(Sender->FieldName());
    if (d == -1) {
        Text = Sender->AsString();
        return;
    }
    Text = FormatFloat(NumberFormat(FQuantityThousand, FQuantityAutoZero, d), Sender->AsFloat());
}

void TdmBase::LoadNumberFieldsSetting()
{
    if (!Brokers)
        return;
    // The options dialog's own reading: an unreadable setting leaves every
    // format on.
    const TNumberFieldsSetting setting = ReadNumberFieldsSetting(Brokers);
    FQuantityAutoZero = setting.QuantityAutoZero;
    FQuantityThousand = setting.QuantityThousand;
    FMoneyAutoZero = setting.MoneyAutoZero;
    FMoneyThousand = setting.MoneyThousand;
}

// ---------------------------------------------------------------------------
// Data rights

bool TdmBase::CheckDataRights(TDataSet* DataSet, AnsiString Prefix, AnsiString& Denied)
{
    Denied = "";
    // With no rows there is nothing to refuse.
    if (!DataSet || DataSet->IsEmpty())
        return true;
    // Accepts D11 as well as D11_; both lead to entries such as D11_KEY and D11_TABLE.
    if (Prefix.Pos("_") == 0)
        Prefix += "_";
    TStringList* data = Brokers->ServerData;
    const AnsiString keys = data->Values(Prefix + "KEY");
    AnsiString condition;
    BuildKeyCondition(cdsMain, FKeyFields, keys, data->Values(Prefix + "TABLE"), condition);
    Variant answer;
    try {
        // The number of rows held here goes along, and the answer brings back how many are allowed
        // and, as its second value, their keys.
        answer = AppServer.OleFunction("GetBaseLimitedRecs", Prefix, condition, DataSet->RecordCount());
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog(Brokers->ProgramID, AnsiString("BaseCD-876(对单身或子单身加基础数据权限时出错):") + e.what(), "D");
        // A failed query refuses every row, in the same way as a missing answer below.
        Denied = "ALL";
        return false;
    }
    try {
        if (!VarIsArray(answer) || VarArrayHighBound(answer, 1) - VarArrayLowBound(answer, 1) < 1) {
            // No answer is no permission: the server that keeps the data
            // rights says which rows may be changed.
            Denied = "ALL";
            return false;
        }
        const int lo = VarArrayLowBound(answer, 1);
        const int count = answer[lo].AsInteger();
        if (count <= 0) {
            Denied = "ALL";
            return false;
        }
        // When as many rows are allowed as the data set holds, none is refused and the key list
        // need not be read.
        if (count == DataSet->RecordCount())
            return true;
        std::vector<AnsiString> allowed;
        const Variant list = answer[lo + 1];
        if (VarIsArray(list))
            for (int i = VarArrayLowBound(list, 1); i <= VarArrayHighBound(list, 1); ++i)
                allowed.push_back(VarToStr(list[i]));
        // The walk through the rows moves the record, so bound controls are held still until the
        // guard releases them.
        DataSet->DisableControls();
        TScopeExit enable([&] { DataSet->EnableControls(); });
        TBookmark position = DataSet->GetBookmark();
        bool first = true;
        int denied = 0;
        const std::vector<AnsiString> keyNames = detail::CommaItems(keys);
        DataSet->First();
        while (!DataSet->Eof() && denied < 4) {
            AnsiString text;
            bool any = false;
            for (AnsiString name : keyNames) {
                // A key name may carry its table, as in TB.TB001; the field is found by the part
                // after the dot.
                if (int dot = name.Pos("."); dot > 0)
                    name = name.SubString(dot + 1, name.Length());
                TField* f = DataSet->FindField(name);
                if (!f)
                    continue;
                // Key values are padded to the field size and joined with dashes, the form in
                // which they are compared with the server's keys. Padding or separator must not
                // change on one side alone.
                text += (any ? "-" : "") + PadRight(f->AsString(), f->Size());
                any = true;
            }
            if (std::find(allowed.begin(), allowed.end(), text) == allowed.end()) {
                Denied += (Denied.IsEmpty() ? "" : ";") + text;
                // The first refused row becomes the position to return to, so the user ends up on
                // the row in question.
                if (first)
                    position = DataSet->GetBookmark();
                first = false;
                ++denied;
            }
            DataSet->Next();
        }
        // The walk ends at the fourth refused row, and the dots show that the list was cut off
        // there.
        if (denied == 4)
            Denied += ";...";
        DataSet->GotoBookmark(position);
        return false;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog(Brokers->ProgramID,
            AnsiString("BaseCD-876(解读对单身或子单身加基础数据权限的结果时出错):") + e.what(), "D");
        // Keys collected before the failure are kept; otherwise all rows count as refused.
        if (Denied.IsEmpty())
            Denied = "ALL";
        return false;
    }
}

// ---------------------------------------------------------------------------
// Sorting

AnsiString TdmBase::GetIndexField(TClientDataSet* DataSet) const
{
    if (!DataSet)
        return {};
    // A sort by field names comes first; otherwise the name of the active index leads to its
    // fields. An empty result means no known order.
    if (!DataSet->IndexFieldNames().IsEmpty())
        return DataSet->IndexFieldNames();
    if (DataSet->IndexName().IsEmpty())
        return {};
    const int at = DataSet->IndexDefs()->IndexOf(DataSet->IndexName());
    if (at < 0)
        return {};
    TIndexDef* def = DataSet->IndexDefs()->Items(at);
    return def->Fields;
}

bool TdmBase::IsIndexAscending(TClientDataSet* DataSet) const
{
    if (!DataSet)
        return false;
    // A sort by field names runs upwards; a descending order needs a named index.
    if (!DataSet->IndexFieldNames().IsEmpty())
        return true;
    if (DataSet->IndexName().IsEmpty())
        return false;
    const int at = DataSet->IndexDefs()->IndexOf(DataSet->IndexName());
    return at >= 0 && !DataSet->IndexDefs()->Items(at)->Options.Contains(ixDescending);
}

void TdmBase::SortByField(TClientDataSet* DataSet, const AnsiString& FieldName, TClientDataSet* LinkedDataSet)
{
    if (!DataSet || !DataSet->Active())
        return;
    TField* f = DataSet->FindField(FieldName);
    // Calculated and aggregate fields are not sorted, and neither are the types below, such as
    // blobs, memos and nested data sets.
    if (!f || f->FieldKind() == fkCalculated || f->FieldKind() == fkAggregate)
        return;
    switch (f->DataType()) {
    case ftDataSet: case ftADT: case ftArray: case ftReference: case ftBlob: case ftMemo: case ftGraphic:
    case ftFmtMemo: case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftVariant: case ftBytes:
    case ftVarBytes:
        return;
    default:
        break;
    }
    const int count = DataSet->RecordCount();
    const AnsiString indexName = "Index" + FieldName;
    // Sorting again by the same field turns the order round: ascending by field name, then
    // descending by a named index, then ascending again.
    if (SameText(GetIndexField(DataSet), FieldName) && IsIndexAscending(DataSet)) {
        // The descending index is made once per field and found by its name at later calls.
        if (DataSet->IndexDefs()->IndexOf(indexName) < 0)
            DataSet->AddIndex(indexName, FieldName, {ixDescending}, FieldName);
        DataSet->IndexDefs()->Items(DataSet->IndexDefs()->IndexOf(indexName))->Options = {ixDescending};
        DataSet->IndexDefs()->Changed();
        // Field names and index name exclude each other, so one is cleared before the other is
        // set.
        DataSet->SetIndexFieldNames("");
        DataSet->SetIndexName(indexName);
    } else {
        DataSet->SetIndexName("");
        DataSet->SetIndexFieldNames(FieldName);
    }
    // The linked data set needs attention just when the change of order altered the number of
    // rows.
    if (!LinkedDataSet || count == DataSet->RecordCount())
        return;
    const bool autoFetch = FAutoFetch;
    // The steps below are no scrolling by the user and must not fetch another packet.
    FAutoFetch = false;
    TDataSetEventRec savedMain;
    TDataSetEventRec savedLinked;
    SaveAndClearDataSetEvents(DataSet, savedMain);
    SaveAndClearDataSetEvents(LinkedDataSet, savedLinked);
    DataSet->DisableControls();
    LinkedDataSet->DisableControls();
    // Runs on every way out. Controls come back before the events, so that switching them on does
    // not set the handlers off. Errors are caught and logged, because nothing may escape from a
    // guard while the stack unwinds.
    TScopeExit restore([&] {
        try {
            FAutoFetch = autoFetch;
            LinkedDataSet->EnableControls();
            DataSet->EnableControls();
            RestoreDataSetEvents(LinkedDataSet, savedLinked);
            RestoreDataSetEvents(DataSet, savedMain);
        } catch (const std::exception& e) {
            WriteAlertLog(Brokers ? Brokers->ProgramID : AnsiString("BaseCD"), AnsiString("BaseCD-794:") + e.what(),
                "D");
        }
    });
    // One step away and one back leaves the linked data set on the same record but makes it move.
    // On the last record Next meets the end, so the way goes back first and then forward again.
    LinkedDataSet->Next();
    if (LinkedDataSet->Eof()) {
        LinkedDataSet->Prior();
        LinkedDataSet->Next();
    } else {
        LinkedDataSet->Prior();
    }
}
