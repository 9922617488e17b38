/*
 * Runs the head data set of a document form: opening it with a selection column, filling new
 * records, building key conditions, sorting, checking rights and keeping row colours in step. The
 * form is reached through SingleLink, a cast of the owner that gives null when the owner is no
 * such form, so callers test it first. Values travel from one new document to the next through
 * FCarryFields: ApplyDataSet takes them after a successful save and SetMainDefaults writes them
 * into the next record. That list exists from DataModuleCreate to DataModuleDestroy, and the carry
 * methods rely on it.
 */
#include "framework/SingleCD.h"

#include "framework/OleExcel.h"
#include "framework/libColormanage.h"
#include "framework/libUDF.h"

#include "framework/knlRadical.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/gridkit/wwdbgrid.h"

#include <vector>

namespace {

// Tokens count from 1. Items are trimmed and blank ones dropped, so "A, ,B" gives A and B, and an
// empty text gives an empty list.
std::vector<AnsiString> CommaList(const AnsiString& text)
{
    std::vector<AnsiString> out;
    const int n = TokenCount(text, ",");
    for (int i = 1; i <= n; ++i) {
        const AnsiString item = Trim(GetToken(text, ",", i));
        if (!item.IsEmpty())
            out.push_back(item);
    }
    return out;
}

// Lookup, calculated and aggregate fields have no stored column to index, and blobs and nested
// types have no order to sort by. Null counts as not sortable, which SortByField relies on before
// it touches the field.
bool IsSortable(TField* f)
{
    if (!f || f->FieldKind() == fkCalculated || f->FieldKind() == fkAggregate || f->FieldKind() == fkLookup)
        return false;
    switch (f->DataType()) {
    case ftDataSet: case ftADT: case ftArray: case ftReference: case ftBlob: case ftMemo: case ftGraphic:
    case ftFmtMemo: case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftVariant: case ftBytes:
    case ftVarBytes:
        return false;
    default:
        return true;
    }
}

const char* const kMultiSelected = "MultiSelected";

} // namespace

// ---------------------------------------------------------------------------
// Creation

void TdmSingle::Create(TComponent* owner)
{
    inherited::Create(owner);
    cdsMain->BeforeOpen = MakeEvent(this, &TdmSingle::cdsMainBeforeOpen);
    cdsMain->AfterScroll = MakeEvent(this, &TdmSingle::cdsMainAfterScroll);
    cdsMain->OnReconcileError = MakeEvent(this, &TdmSingle::cdsMainReconcileError);
    OnCreate = MakeEvent(this, &TdmSingle::DataModuleCreate);
    OnDestroy = MakeEvent(this, &TdmSingle::DataModuleDestroy);
    OLEExcel1 = New<TOLEExcel>(this);
    OLEExcel1->SetName("OLEExcel1");
    OLEExcel1->SetAutoCloseExcel(true);
    OLEExcel1->SetVisible(false);
    OLEExcel1->SetThousandSign(",");
}

void TdmSingle::DataModuleCreate(TObject* Sender)
{
    TdmBase::DataModuleCreate(Sender);
    // Created after the base handler has run, so nothing called from that handler may use the
    // carry list yet.
    FCarryFields = New<TStringList>();
}

void TdmSingle::DataModuleDestroy(TObject* Sender)
{
    TdmBase::DataModuleDestroy(Sender);
    if (FCarryFields)
        FCarryFields->Free();
    FCarryFields = nullptr;
}

TSingleFormLink* TdmSingle::SingleLink() const { return dynamic_cast<TSingleFormLink*>(Owner()); }

// ---------------------------------------------------------------------------
// Carried values

void TdmSingle::SetCarryFields(const AnsiString& Fields)
{
    // An empty argument keeps the present list; it does not clear it.
    if (Fields.IsEmpty())
        return;
    FCarryFields->Clear();
    // Each entry is "name=value" with a single space for "no value". A string list drops an entry
    // whose value is set to an empty string, so the space keeps the field name in the list;
    // SetMainDefaults trims it off again.
    for (const AnsiString& name : CommaList(Fields))
        FCarryFields->Add(name + "= ");
}

void TdmSingle::ClearCarryValues()
{
    for (int i = 0; i < FCarryFields->Count(); ++i)
        FCarryFields->SetValueFromIndex(i, " ");
}

void TdmSingle::SnapshotCarryValues()
{
    for (int i = 0; i < FCarryFields->Count(); ++i) {
        TField* f = cdsMain->FindField(FCarryFields->Names(i));
        if (!f)
            continue;
        AnsiString value = " ";
        try {
            // The stored value, which is what the restore writes back: a
            // field's shown text (a date in its display layout) is not a
            // value the field takes back.
            if (!f->IsNull())
                value = f->AsString() + " ";
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception&) {
            // A field that cannot be read is carried as blank, and the remaining fields are still
            // taken. EAbort is passed on because it means a deliberate stop.
            value = " ";
        }
        FCarryFields->SetValueFromIndex(i, value);
    }
}

// ---------------------------------------------------------------------------
// Keys and numbering

void TdmSingle::SetAutoNumber(bool Value)
{
    if (Value == FAutoNumber)
        return;
    FAutoNumber = Value;
    // Cleared on every change, so switching off forgets the field; its Required flag is not set
    // back.
    FAutoNumberField = "";
    if (Value && !FKeyFields.IsEmpty()) {
        const std::vector<AnsiString> keys = CommaList(FKeyFields);
        if (!keys.empty()) {
            // The last key is the numbered one: with keys "TYPE,NO" it is NO. It must not be
            // required, since the user may leave it empty until a number is assigned.
            FAutoNumberField = keys.back();
            if (TField* f = cdsMain->FindField(FAutoNumberField))
                f->SetRequired(false);
        }
    }
}

void TdmSingle::SetKeyFields(const AnsiString& Fields)
{
    TdmBase::SetKeyFields(Fields);
    const std::vector<AnsiString> keys = CommaList(FKeyFields);
    FKeyCount = static_cast<int>(keys.size());
    // Covers the case where numbering was switched on before the keys were known, so SetAutoNumber
    // and SetKeyFields may come in either order. A field already chosen is kept when the keys
    // change later.
    if (FAutoNumber && FAutoNumberField.IsEmpty() && !keys.empty()) {
        FAutoNumberField = keys.back();
        if (TField* f = cdsMain->FindField(FAutoNumberField))
            f->SetRequired(false);
    }
}

AnsiString TdmSingle::GetAutoNumberField() { return FAutoNumberField; }

void TdmSingle::SaveKeyValues()
{
    const std::vector<AnsiString> keys = CommaList(FKeyFields);
    // At most ten keys are kept. A slot follows the position of its key in the list, and a key
    // without a field leaves its slot unchanged.
    const int n = std::min<int>(FKeyCount, 10);
    for (int i = 0; i < n && i < static_cast<int>(keys.size()); ++i)
        if (TField* f = cdsMain->FindField(keys[static_cast<std::size_t>(i)]))
            KeyValues[i] = f->Text();
}

bool TdmSingle::GetKeyCondition(AnsiString& Condition)
{
    Condition = "";
    // During an edit or insert the key values are not settled, so no condition is given.
    if (cdsMain->State() != dsBrowse)
        return false;
    TBaseFormLink* form = FormLink();
    TSingleFormLink* single = SingleLink();
    for (const AnsiString& key : CommaList(FKeyFields)) {
        TField* f = cdsMain->FindField(key);
        if (!f)
            continue;
        AnsiString value;
        // In document state 2 the numbered key takes the form's new document number instead of the
        // field's content. Other text keys are quoted and the rest are written bare: main table
        // HEAD with TYPE = A1 and SEQ = 5 gives HEAD.TYPE = 'A1' and HEAD.SEQ = 5.
        if (form && single && form->DocumentState() == 2 && FAutoNumber && SameText(key, FAutoNumberField))
            value = QuotedStr(single->NewDocNo());
        else if (f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString)
            value = QuotedStr(f->AsString());
        else
            value = f->AsString();
        const AnsiString term = (FMainTable.IsEmpty() ? AnsiString() : FMainTable + ".") + key + " = " + value;
        Condition += (Condition.IsEmpty() ? "" : " and ") + term;
    }
    // Keys without a field were skipped, so false also means that none of them could be found.
    return !Condition.IsEmpty();
}

// ---------------------------------------------------------------------------
// New head record

void TdmSingle::SetMainDefaults()
{
    TdmBase::SetMainDefaults();
    // Set directly and not through SetAutoNumber, so FAutoNumberField keeps its name. The steps
    // below run in order of growing precedence: carried values first, then launch values, then the
    // form's user-defined defaults, each able to overwrite what came before.
    FAutoNumber = false;
    for (int i = 0; i < FCarryFields->Count(); ++i) {
        TField* f = cdsMain->FindField(FCarryFields->Names(i));
        if (!f)
            continue;
        try {
            SetFieldText(f, Trim(FCarryFields->ValueFromIndex(i)));
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception&) {
            // A value the field no longer takes is not carried into this one.
        }
    }
    ApplyDefaultValues();
    if (TSingleFormLink* form = SingleLink()) {
        form->ApplyUDFDefaultTexts();
        TOwned<TUDFFields> fields(form->LoadUDFFields(Brokers->ProgramID, "Z01", "N"));
        AssignUDFValues(cdsMain, fields.get());
    }
}

void TdmSingle::ApplyDefaultValues() { WriteLaunchValues(); }

void TdmSingle::WriteLaunchValues()
{
    // Expects a two-dimensional array with field names in the first row and values in the second:
    // [[TYPE, DEPT], [A1, 10]] writes A1 to TYPE and 10 to DEPT. Any other shape, or no value at
    // all, writes nothing.
    if (VarIsEmpty(FLaunchValues) || VarIsNull(FLaunchValues) || VarArrayDimCount(FLaunchValues) != 2)
        return;
    const int low = VarArrayLowBound(FLaunchValues, 2);
    const int high = VarArrayHighBound(FLaunchValues, 2);
    const int row0 = VarArrayLowBound(FLaunchValues, 1);
    for (int i = low; i <= high; ++i) {
        TField* f = cdsMain->FindField(VarToStr(FLaunchValues.GetElement({row0, i})));
        // A read-only field is not the host's to fill: writing it would
        // raise and the launched document would not start.
        if (!f || f->ReadOnly())
            continue;
        f->SetValue(FLaunchValues.GetElement({row0 + 1, i}));
    }
}

// ---------------------------------------------------------------------------
// Applying

bool TdmSingle::ApplyDataSet(TDataSet* DataSet)
{
    const bool result = TdmBase::ApplyDataSet(DataSet);
    TSingleFormLink* form = SingleLink();
    const TBaseFormLink* base = FormLink();
    // A failed save must not replace the values carried from the last good one.
    if (form && base && base->DocumentState() == 2 && result)
        SnapshotCarryValues();
    if (form && form->ColorManaged() && cdsMainColor->Active()) {
        // Reloaded even after a failed save, and before RefreshColors, which looks the current row
        // up in this data.
        form->ReopenColorData();
        RefreshColors();
    }
    return result;
}

void TdmSingle::cdsMainReconcileError(TClientDataSet*, EReconcileError& E, TUpdateKind, TReconcileAction&)
{
    // The message is shown before anything is logged, so a failing log cannot hide it. The
    // reconcile action is left as the data set passed it in.
    const bool form = SingleLink();
    const AnsiString message = form ? VarToStr(FormToUI(E.Message())) : E.Message();
    ::MessageDlg(message, mtError, {mbOK}, 0);
    try {
        AnsiString failed = "保存失败";
        if (form)
            FormLangMsg("TdmSingle", "sFailedSave", GB("保存失败"), true, failed);
        const AnsiString tag = Brokers ? Brokers->ProgramID : AnsiString("Single");
        WriteAlertLog(tag, "Single" + failed + "Context :" + E.Context, "D");
        WriteAlertLog(tag, "Single" + failed + "PreviousError :" + IntToStr(E.PreviousError), "D");
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // The user has been told; the log is a help, not a condition.
    }
}

// ---------------------------------------------------------------------------
// Rights

bool TdmSingle::CanModify()
{
    if (!TdmBase::CanModify())
        return false;
    if (!Brokers || Brokers->ServerData->Values("H11_KEY").IsEmpty())
        return true;
    TClientDataSet* detail = nullptr;
    // Takes the first data set nested in cdsMain, passing over cdsBody1. Without one there are no
    // detail rows to check and the base answer stands.
    for (int i = 0; i < ComponentCount() && !detail; ++i)
        if (auto* ds = dynamic_cast<TClientDataSet*>(Components(i)))
            if (ds->DataSetField() && ds->DataSetField()->DataSet() == cdsMain && !SameText(ds->Name(), "cdsBody1"))
                detail = ds;
    if (!detail)
        return true;
    AnsiString denied;
    if (CheckDataRights(detail, "H11", denied))
        return true;
    // The refusal is either the word ALL or a list separated by semicolons, which is shown one
    // item per line: "A;B" becomes two lines.
    if (denied == "ALL")
        Brokers->ShowCodedMessage("E", "200570", {AnsiString()});
    else
        Brokers->ShowCodedMessage("E", "200571", {"\r\n\r\n" + StringReplace(denied, ";", "\r\n", {rfReplaceAll})});
    return false;
}

// ---------------------------------------------------------------------------
// Sorting

void TdmSingle::SortByField(const AnsiString& FieldName)
{
    TSingleFormLink* form = SingleLink();
    if (!form || !form->TitleSort() || !cdsMain->Active())
        return;
    if (FieldName.IsEmpty()) {
        // An empty name returns to the default order, but only if a column sort is in force, which
        // avoids a needless reorder.
        if (FSortField) {
            FSortField = nullptr;
            cdsMain->SetIndexName("");
            cdsMain->SetIndexFieldNames(FDefaultSort);
        }
        return;
    }
    TField* f = cdsMain->FindField(FieldName);
    const TBaseFormLink* base = FormLink();
    // Internally calculated fields are refused too, which keeps the selection column out of
    // sorting. Sorting is limited to document state 0.
    if (!IsSortable(f) || f->FieldKind() == fkInternalCalc || (base && base->DocumentState() != 0))
        return;
    // A repeated call on the same field turns the order round: the first sorts ascending, the
    // second descending, and the third finds the order no longer ascending and drops to the lines
    // below.
    if (f == FSortField && IsIndexAscending(cdsMain)) {
        TIndexDefs* defs = cdsMain->IndexDefs();
        // Field-name sorting is ascending only, so descending needs a named index. It is added
        // once under the field's name and reused afterwards.
        if (defs->IndexOf(FieldName) < 0)
            cdsMain->AddIndex(FieldName, FieldName, {ixDescending}, FieldName);
        TIndexDef* def = defs->Items(defs->IndexOf(FieldName));
        def->Fields = FieldName;
        def->DescFields = FieldName;
        def->Options = {ixDescending};
        defs->Changed();
        // A client data set sorts either by index name or by field names, so one is emptied before
        // the other is set.
        cdsMain->SetIndexFieldNames("");
        cdsMain->SetIndexName(FieldName);
        return;
    }
    FSortField = f;
    cdsMain->SetIndexName("");
    cdsMain->SetIndexFieldNames(FieldName);
}

// ---------------------------------------------------------------------------
// Selection column and colours

bool TdmSingle::OpensForFieldsFirst() { return !cdsMain->FindField(kMultiSelected); }

bool TdmSingle::OpenData()
{
    const bool opened = TdmBase::OpenData();
    // True on the first opening only: the fields made there stay with the data set, so later
    // openings already have the column.
    if (opened && !cdsMain->FindField(kMultiSelected))
        AddSelectionColumn();
    return opened;
}

void TdmSingle::AddSelectionColumn()
{
    // The client data set makes its own fields only while it has none: the
    // selection column needs the layout's fields beside it, made once from
    // the definitions of this first opening.
    TClientDataSet* cds = cdsMain;
    // Fields can be added only while the data set is closed. The field definitions survive the
    // closing and are read next.
    cds->Close();
    TFieldDefs* defs = cds->FieldDefs();
    // A column of a type no field class stands for is left out rather
    // than stopping the opening.
    for (int i = 0; i < defs->Count(); ++i)
        if (TFieldDef* def = defs->Items(i); DefaultFieldClass(def->DataType))
            def->CreateField(this, cds);
    // Adds the column now that there are fields to stand beside. Open raises the same event again,
    // but the handler then finds the column and does not add a second one.
    cdsMainBeforeOpen(cds);
    cds->Open();
    // The fields are new objects, so labels and code conversion have to be put on them again.
    SetAuditFieldLabels(cds);
    InstallCodeConversion();
}

void TdmSingle::cdsMainBeforeOpen(TDataSet* DataSet)
{
    TdmBase::cdsMainBeforeOpen(DataSet);
    TSingleFormLink* form = SingleLink();
    TwwDBGrid* grid = form ? form->HeadGrid() : nullptr;
    // Only beside fields of the data set's own: a data set without any
    // makes them from the packet, which knows no selection column.
    if (cdsMain->FieldCount() > 0 && !cdsMain->FindField(kMultiSelected)) {
        auto* f = New<TStringField>(this);
        f->SetFieldName(kMultiSelected);
        f->SetSize(1);
        f->SetFieldKind(fkInternalCalc);
        f->SetReadOnly(true);
        f->SetVisible(FMultiSelectVisible);
        const std::optional<TCodePage> cp = form ? FormUICodePage() : std::nullopt;
        if (cp && cp->IsChinese())
            SetFieldLabel(f, GB("选定"));
        else
            f->SetDisplayLabel("Selected");
        // The field holds no data of its own; its text is worked out from the grid. The Y and N
        // given there must match the check box values registered with the grid below.
        f->OnGetText = MakeEvent(this, &TdmSingle::MultiSelectedGetText);
        // Attached after name, size and kind are set, then moved to the front so that it shows as
        // the first column.
        f->SetDataSet(cdsMain);
        f->SetIndex(0);
        FMultiSelectField = f;
        if (grid)
            grid->ControlType()->Add(AnsiString(kMultiSelected) + ";CheckBox;Y;N");
    }
    // Selections belong to the rows of the previous opening and must not be applied to the new
    // ones.
    if (grid)
        grid->SelectedRows()->Clear();
}

void TdmSingle::MultiSelectedGetText(TField*, AnsiString& Text, bool)
{
    TSingleFormLink* form = SingleLink();
    TwwDBGrid* grid = form ? form->HeadGrid() : nullptr;
    // Answers for the current row only, and gives N when there is no grid.
    Text = grid && grid->SelectedRows()->CurrentRowSelected() ? "Y" : "N";
}

void TdmSingle::SetMultiSelectVisible(bool Value)
{
    FMultiSelectVisible = Value;
    if (FMultiSelectField)
        FMultiSelectField->SetVisible(Value);
}

void TdmSingle::RefreshColors()
{
    TSingleFormLink* form = SingleLink();
    if (!form || !form->ColorManaged())
        return;
    try {
        // Colour rows arrive in packets like the main rows. When fewer are loaded than main rows,
        // one more packet is fetched so that the current key has a chance of being found.
        if (cdsMainColor->Active() && cdsMainColor->RecordCount() < cdsMain->RecordCount())
            cdsMainColor->GetNextPacket();
        TColorComponents* colors = form->ColorComponents();
        // Done before the lookup, so a row without colour data does not keep the colours of the
        // row before it.
        if (colors)
            colors->RestoreColors();
        if (cdsMainColor->Active() && !FKeyFields.IsEmpty()) {
            Variant values;
            form->GetKeyValues(values);
            // Locate wants semicolons between field names, so "A,B" becomes "A;B". It also takes a
            // plain value for a single key, hence the unwrapping of an array whose upper bound is
            // 0.
            const AnsiString fields = StringReplace(FKeyFields, ",", ";", {rfReplaceAll});
            if (cdsMainColor->Locate(fields, VarArrayDimCount(values) == 1 && VarArrayHighBound(values, 1) == 0 ? values[0] : values, {})
                && colors)
                colors->ApplyColors(cdsMainColor);
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // Colours are a decoration: the document is shown uncoloured.
    }
}

void TdmSingle::cdsMainAfterScroll(TDataSet* DataSet)
{
    // A form started with a parameter is not recoloured while scrolling; the base handler runs
    // either way.
    if (TSingleFormLink* form = SingleLink(); form && form->StartParameter().IsEmpty())
        RefreshColors();
    TdmBase::cdsMainAfterScroll(DataSet);
}

// ---------------------------------------------------------------------------
// Number formats

void TdmSingle::ApplyLocalCurrencyFormats()
{
    // SYS003 names the currency whose decimals are applied. Each kind of amount has its own field
    // list and digit count, and a kind with no fields is skipped.
    const AnsiString code = Brokers ? Brokers->GetSysValue("SYS003") : AnsiString();
    for (TCurrencyDigitType type : {cdtPrice, cdtMoney, cdtUnitCost, cdtCostsAmount}) {
        const AnsiString fields = GetCurrencyFields(nullptr, type);
        if (!fields.IsEmpty())
            ApplyNumberFormat(fields, GetCurrencyDigits(code, type), true);
    }
}

int TdmSingle::GetGroupDigits(const AnsiString& FieldName, int Default)
{
    // Anywhere in the group's list: QTY takes the decimals of the first
    // group that names MAXQTY.
    for (int group = 0; group <= 10; ++group)
        if (GetDecimalGroupFields(group).Pos(FieldName) > 0)
            return GetDecimalGroupDigits(group);
    // Reached when none of the groups 0 to 10 names the field.
    return Default;
}

void TdmSingle::FetchAll(TClientDataSet* DataSet)
{
    if (!DataSet || !DataSet->Active())
        return;
    // Each call loads the next packet and returns its row count, so zero ends the loop.
    while (DataSet->GetNextPacket() > 0) {
    }
    // Leaves the cursor on the first row, whatever row was current before the call.
    DataSet->First();
}
