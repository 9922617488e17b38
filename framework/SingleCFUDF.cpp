// The single-table form's user-defined fields: loading and binding the
// server's definitions, recomputing a head field when one of its inputs
// changes, the copy defaults, the labels and [F2] hints of the UDF edits and
// their F2 look-up.

#include "framework/SingleCF.h"

#include "framework/libUDF.h"

#include "controls/QvzEdit.h"
#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"
#include "host/MT_Doc.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// Pads the number to at least two digits, so 1 gives UDF01 and 100 gives UDF100. The same text
// names the dataset field and, behind "ed" or "cbo", its controls.
AnsiString UDFName(int i) { return Format("UDF%.2d", {i}); }

// The items of a separated list, empty ones included.
std::vector<AnsiString> Split(const AnsiString& text, const char* separator)
{
    // Empty text gives no items at all, while a trailing separator gives a last empty one: "a;b;"
    // yields "a", "b" and "". Callers have to deal with the empty items themselves.
    std::vector<AnsiString> out;
    const std::string& s = text.str();
    std::size_t at = 0;
    while (at <= s.size() && !s.empty()) {
        std::size_t end = s.find(separator, at);
        if (end == std::string::npos)
            end = s.size();
        out.emplace_back(s.substr(at, end - at));
        // Steps over one character, so the separator must be a single character long.
        at = end + 1;
    }
    return out;
}

} // namespace

void TfrmSingle::ApplyUDFDefaultTexts()
{
    if (FMTDoc)
        FMTDoc->ApplyDefaultTexts(this);
}

// Returns a new list that the caller owns. Filter "Y" keeps the definitions that name inputs in
// TL012, "N" those that name none, and other text, such as "All", keeps both. Inputs are resolved
// to head fields here, but no change handler is installed; RebindUDFFields does that.
TUDFFields* TfrmSingle::LoadUDFFields(const AnsiString& ProgramID, const AnsiString& Kind, const AnsiString& Filter)
{
    const char* filter = Filter == "Y" ? " TL012 <> '' " : Filter == "N" ? " TL012 = '' " : " 1=1 ";
    // The select order matters twice: the rows are read below by position, and TL011 sets the
    // order in which the definitions are later computed.
    const AnsiString sql = AnsiString(" SELECT TL006,TL013,TL012 FROM $$ADMTK ADMTK  LEFT JOIN $$ADMTL ADMTL ON TK001 = "
                                      "TL001 AND TL010 = 'Y'  WHERE ") +
        filter + " AND TK003 = 'Y' AND TL005 = " + QuotedStr(Kind) + " AND TL003 = " + QuotedStr(ProgramID) +
        " ORDER BY TL011 ";
    Variant rows;
    Brokers->CallCounter("SimpleSql", VarArrayOf({sql, "TL006,TL013,TL012", Brokers->Database, "N"}), rows);
    // Held by an owner until the release at the end, so an exception while the rows are read does
    // not leak the half-filled list.
    TOwned<TUDFFields> fields = MakeOwned<TUDFFields>();
    for (const Variant& row : ArrayElements(rows)) {
        std::vector<Variant> values = ArrayElements(row);
        if (values.size() < 3)
            continue;
        TUDFField* field = fields->Add();
        field->FieldName = VarToStr(values[0]);
        field->UDFCode = VarToStr(values[1]);
        const AnsiString related = VarToStr(values[2]);
        for (const AnsiString& item : Split(related, ";")) {
            if (item.IsEmpty())
                continue;
            TUDFRelatedField* input = field->RelatedFields->Add();
            input->FieldName = item;
            input->Field = GetUDFSourceField(item);
        }
    }
    return fields.release();
}

// Loads just the definitions with inputs, since one without any could never be triggered by a
// field change. The caller owns the result.
TUDFFields* TfrmSingle::BindUDFFields(const AnsiString& ProgramID, const AnsiString& Kind)
{
    TUDFFields* fields = LoadUDFFields(ProgramID, Kind, "Y");
    RebindUDFFields(fields);
    return fields;
}

// Looks each input up again by name and hooks its OnChange to UDFFieldChange, keeping the handler
// it replaces in OldOnChange. An input that is not found on the head is left with a null Field and
// no handler. A null list is accepted and does nothing.
void TfrmSingle::RebindUDFFields(TUDFFields* Fields)
{
    if (!Fields)
        return;
    for (int i = 0; i < Fields->Count(); ++i) {
        TUDFRelatedFields* inputs = Fields->Items(i)->RelatedFields;
        for (int j = 0; j < inputs->Count(); ++j) {
            TUDFRelatedField* input = inputs->Items(j);
            input->Field = GetUDFSourceField(input->FieldName);
            input->OldOnChange = {};
            if (!input->Field)
                continue;
            input->OldOnChange = input->Field->OnChange;
            input->Field->OnChange = MakeEvent(this, &TfrmSingle::UDFFieldChange);
        }
    }
}

// Gives null unless the reference's table part equals the server's M11_TABLE value and the head
// dataset has the field. GetUDFValue then falls back to the values handed to it by name.
TField* TfrmSingle::GetUDFSourceField(const AnsiString& TableField)
{
    TdmSingle* dm = SingleModule();
    if (!dm || UDFReferenceTable(TableField) != Brokers->ServerData->Values("M11_TABLE"))
        return nullptr;
    return dm->cdsMain->FindField(UDFReferenceField(TableField));
}

// Marks a definition as being computed, or returns false if it already is. Definitions are
// compared by address, so the list must not be reloaded while one of them is active. Each
// successful call needs a matching LeaveUDFField.
bool TfrmSingle::EnterUDFField(TUDFField* UDFField)
{
    if (std::find(FUDFActive.begin(), FUDFActive.end(), UDFField) != FUDFActive.end())
        return false;
    FUDFActive.push_back(UDFField);
    return true;
}

void TfrmSingle::LeaveUDFField(TUDFField* UDFField)
{
    auto at = std::find(FUDFActive.begin(), FUDFActive.end(), UDFField);
    if (at != FUDFActive.end())
        FUDFActive.erase(at);
}

// Shows the field's display label when the dataset has the field, and otherwise the raw name, so
// the message can be built even without a dataset.
void TfrmSingle::ReportUDFError(const AnsiString& FieldName, TDataSet* DataSet)
{
    TField* target = DataSet ? DataSet->FindField(FieldName) : nullptr;
    AnsiString text;
    GetLangMsg("TfrmSingle", "sUDFError", GB("自定义栏位(%s)赋值错误，可能是类型不匹配！！"), true, text);
    Brokers->ShowCodedMessage("E", "000032", {Format(text, {target ? target->DisplayLabel() : FieldName})});
}

// Recomputes, in list order, the definitions that have the changed field among their inputs. If
// UDF02 is computed from UDF01 and UDF01 from UDF02, a change of UDF01 writes UDF02, which writes
// UDF01 in a nested call; there the first definition is still active and is skipped.
void TfrmSingle::UDFFieldChange(TField* Field)
{
    TdmSingle* dm = SingleModule();
    if (!dm || !Field || Field->DataSet() != dm->cdsMain || !FUDFFields || FUDFFields->Count() == 0)
        return;
    // One message per call: after a failure the remaining definitions are still computed, but
    // their errors are not shown again.
    bool reported = false;
    for (int i = 0; i < FUDFFields->Count(); ++i) {
        TUDFField* udf = FUDFFields->Items(i);
        if (!udf->RelatedFields->FindByField(Field))
            continue;
        // A target that feeds another definition changes again here; a
        // definition already being computed further up is not computed
        // again, so a cycle of definitions ends instead of recursing.
        if (!EnterUDFField(udf))
            continue;
        // Set up before the try block so that the mark is removed on every way out, the rethrown
        // EAbort included. A mark left behind would keep this definition from ever being computed
        // again.
        TScopeExit leave([&] { LeaveUDFField(udf); });
        try {
            AnsiString value;
            GetUDFValue(udf, nullptr, value);
            if (TField* target = dm->cdsMain->FindField(udf->FieldName))
                SetFieldText(target, value);
        } catch (const EAbort&) {
            // EAbort is the silent cancel, so it goes on to the caller instead of being reported
            // as an assignment error.
            throw;
        } catch (const std::exception&) {
            if (!reported)
                ReportUDFError(udf->FieldName, dm->cdsMain);
            reported = true;
        }
    }
}

// Asks the server to compute one definition. The inputs travel as text in the order of
// RelatedFields; a bound field wins over an entry in Values, and an input with neither is sent
// empty. Value is the first cell of the first returned row, or empty when there is none.
void TfrmSingle::GetUDFValue(TUDFField* UDFField, TStrings* Values, AnsiString& Value)
{
    Value = "";
    TUDFRelatedFields* inputs = UDFField->RelatedFields;
    const int n = inputs->Count();
    Variant array = VarArrayCreate({0, n - 1}, varVariant);
    for (int i = 0; i < n; ++i) {
        TUDFRelatedField* input = inputs->Items(i);
        AnsiString text;
        if (input->Field)
            text = input->Field->AsString();
        else if (Values)
            text = Values->Values(input->FieldName);
        array.PutElement(Variant(text), {i});
    }
    Variant result;
    Brokers->CallCounter("QueryUDFData", VarArrayOf({UDFField->UDFCode, "", Brokers->Database, "N", array}), result);
    // Checks both levels against their own bounds, so an empty row set or an empty first row
    // leaves Value empty instead of raising an index error.
    if (VarIsArray(result) && VarArrayHighBound(result, 1) >= VarArrayLowBound(result, 1)) {
        const Variant first = result[VarArrayLowBound(result, 1)];
        if (VarIsArray(first) && VarArrayHighBound(first, 1) >= VarArrayLowBound(first, 1))
            Value = VarToStr(first[VarArrayLowBound(first, 1)]);
    }
}

// Computes every definition of the program and kind into DataSet after a copy. SourceValues holds
// the copied values by position, matching the rows read from ADMTJ; without such rows nothing is
// computed.
void TfrmSingle::ApplyUDFDefaults(
    const AnsiString& ProgramID, const AnsiString& Kind, TDataSet* DataSet, const Variant& SourceValues)
{
    if (!DataSet)
        return;
    const AnsiString sql = " SELECT TJ003,TJ005 FROM ADMTJ ADMTJ  WHERE TJ002 = " + QuotedStr(Kind) +
        " AND TJ001 = " + QuotedStr(ProgramID);
    Variant rows;
    Brokers->CallCounter("SimpleSql", VarArrayOf({sql, "TJ003,TJ005", Brokers->Database, "N"}), rows);
    const std::vector<Variant> names = ArrayElements(rows);
    if (names.empty())
        return;
    const std::vector<Variant> sources = ArrayElements(SourceValues);
    TOwned<TStringList> values = MakeOwned<TStringList>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::vector<Variant> row = ArrayElements(names[i]);
        if (row.size() < 2)
            continue;
        // Builds the name under which GetUDFValue looks the value up: cells "AB" and "01" become
        // "other.AB01". A definition's input has to be written the same way to receive it.
        const AnsiString name = "other." + VarToStr(row[0]) + VarToStr(row[1]);
        // The index counts skipped short rows too, which keeps the later names paired with their
        // own values. A name beyond the end of SourceValues gets an empty text.
        values->Add(name + "=" + (i < sources.size() ? VarToStr(sources[i]) : AnsiString()));
    }
    // Loaded without hooking OnChange, because these definitions are freed when the method
    // returns.
    TOwned<TUDFFields> fields = TOwned<TUDFFields>(LoadUDFFields(ProgramID, Kind, "All"));
    bool reported = false;
    for (int i = 0; i < fields->Count(); ++i) {
        TUDFField* udf = fields->Items(i);
        TField* target = DataSet->FindField(udf->FieldName);
        if (!target)
            continue;
        try {
            AnsiString value;
            GetUDFValue(udf, values.get(), value);
            SetFieldText(target, value);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception&) {
            if (!reported)
                ReportUDFError(udf->FieldName, DataSet);
            reported = true;
        }
    }
}

// Creates the hidden edits for UDF01 to UDF12 and UDF51 to UDF62 and the combo boxes for UDF01 to
// UDF12. SetupUDFFields and SetUDFEditHints find them again by name, so the "ed" and "cbo"
// prefixes must stay in step with those methods.
void TfrmSingle::BuildUDFControls()
{
    // Three columns: the text fields, the number fields, the combo boxes.
    constexpr int kRowHeight = 24;
    auto place = [this](TWinControl* c, const AnsiString& name, int x, int row) {
        c->SetName(name);
        c->SetParent(tbsUDF);
        // Row 0 starts at 8 and row 11 at 8 + 11 * 24 = 272.
        c->SetBounds(x, 8 + row * kRowHeight, 140, 21);
        c->SetVisible(false);
    };
    for (int row = 0; row < 12; ++row) {
        for (int first : {1, 51}) {
            auto* edit = New<TQvBtnDBEdit>(this);
            place(edit, "ed" + UDFName(first + row), first == 1 ? 96 : 360, row);
            edit->SetCaption(edit->Name());
        }
        auto* combo = New<TQvDBComboBox>(this);
        place(combo, "cbo" + UDFName(1 + row), 624, row);
        combo->SetStyle(csDropDownList);
        combo->SetCaption(combo->Name());
    }
}

// Binds and labels each UDF number that has both an edit on the form and a field in the head; the
// others are passed over. It should run before SetUDFEditHints, which puts the edit's caption into
// the hint.
void TfrmSingle::SetupUDFFields()
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    TClientDataSet* head = dm->cdsMain;
    bool labelsRead = false;
    Variant labels;
    int found = 0;
    for (int i = 1; i <= 100; ++i) {
        const AnsiString name = UDFName(i);
        auto* edit = dynamic_cast<TDBEdit*>(FindComponent("ed" + name));
        TField* field = head->FindField(name);
        if (!edit || !field)
            continue;
        ++found;
        edit->SetDataSource(dm->dsMain);
        edit->SetDataField(name);
        field->SetVisible(false);
        auto* combo = dynamic_cast<TQvDBComboBox*>(FindComponent("cbo" + name));
        if (combo) {
            combo->SetDataSource(dm->dsMain);
            combo->SetDataField(name);
            // Moves the combo box out of sight to the left, leaving the edit as the control seen
            // for this field.
            combo->SetLeft(-1000);
        }
        if (!labelsRead) {
            // Set before the query, so the labels are asked for once, at the first field that
            // needs them, and a failed query is not repeated for each field.
            labelsRead = true;
            if (!Brokers->QueryData("ADMMD", "03", VarArrayOf({Brokers->ServerData->Values("M11_TABLE")}), labels))
                labels = Variant();
        }
        AnsiString label;
        // Cell 0 holds the field name, cell 1 the label for a Chinese code page and cell 2 the
        // label for others.
        const int column = UICodePage().IsChinese() ? 1 : 2;
        for (const Variant& row : ArrayElements(labels)) {
            const std::vector<Variant> cells = ArrayElements(row);
            if (cells.size() > static_cast<std::size_t>(column) && VarToStr(cells[0]) == name) {
                label = VarToStr(cells[static_cast<std::size_t>(column)]);
                break;
            }
        }
        if (label.IsEmpty()) {
            AnsiString text;
            GetLangMsg("TfrmSingle", "sUdfFieldDisplay", GB("自定义项%d"), true, text);
            // Numbers the default label by fields found, not by field number: if UDF01, UDF02 and
            // UDF51 are present, UDF51 gets number 3.
            label = Format(text, {found});
        }
        field->SetDisplayLabel(label);
        if (IsPublishedProp(edit, "Caption"))
            SetStrProp(edit, "Caption", label);
        if (combo)
            combo->SetCaption(label);
    }
}

void TfrmSingle::SetUDFEditHints()
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    for (int i = 0; i < dm->cdsMain->FieldCount(); ++i) {
        TField* field = dm->cdsMain->Fields()[i];
        if (field->FieldName().SubString(1, 3) != "UDF")
            continue;
        auto* edit = dynamic_cast<TQvBtnDBEdit*>(FindComponent("ed" + field->FieldName()));
        if (!edit)
            continue;
        const AnsiString source = FMTDoc ? FMTDoc->GetComponentValue(edit->Name(), "DataSource") : AnsiString();
        AnsiString hint;
        // The same test as in OpenUDFLink, so the hint announces the look-up that [F2] will open:
        // a query for a linked source, the phrase list for an empty or "Custom" one.
        if (!source.IsEmpty() && source != "Custom") {
            GetLangMsg("TfrmSingle", "sQuery", GB("%s查询"), true, hint);
            hint = Format(hint, {edit->Caption()});
        } else {
            GetLangMsg("TfrmSingle", "sHINT_PHRASE", GB("常用语查询"), true, hint);
        }
        edit->SetButtonHint(hint);
        edit->SetHint("[F2]" + hint);
    }
}

void TfrmSingle::F2KeyDown(WORD& Key, TWinControl* Control)
{
    TfrmBase::F2KeyDown(Key, Control);
    UDFLinkKeyDown(Control);
}

// Goes by the control's name alone; the layout name is left empty because OpenUDFLink uses it for
// fields, not for controls.
void TfrmSingle::UDFLinkKeyDown(TWinControl* Control)
{
    TdmSingle* dm = SingleModule();
    if (dm && Control && Control->Name().SubString(1, 5) == "edUDF")
        OpenUDFLink(dm->cdsMain, Control, "");
}

// Accepts either a field, whose layout attributes are read under Name and its field name, or a
// control, whose attributes are read under its own name and whose target is the field in its
// DataField property. The result is written to that target.
void TfrmSingle::OpenUDFLink(TDataSet* DataSet, TComponent* ControlOrField, const AnsiString& Name)
{
    if (!DataSet || !ControlOrField)
        return;
    auto* field = dynamic_cast<TField*>(ControlOrField);
    auto attribute = [&](const char* prop) -> AnsiString {
        if (!FMTDoc)
            return AnsiString();
        return field ? FMTDoc->GetFieldValue(Name, field->FieldName(), prop)
                     : FMTDoc->GetComponentValue(ControlOrField->Name(), prop);
    };
    const AnsiString source = attribute("DataSource");
    const AnsiString refFile = attribute("RefFileID");
    const AnsiString f2Field = attribute("F2Field");
    const AnsiString f2FieldID = attribute("F2FieldID");
    const AnsiString refFieldID = attribute("RefFieldID");
    const AnsiString refCondID = attribute("RefCondID");
    TField* target = field;
    if (!target && IsPublishedProp(ControlOrField, "DataField"))
        target = DataSet->FindField(GetStrProp(ControlOrField, "DataField"));
    if (!target)
        return;
    if (source.IsEmpty() || source == "Custom") {
        SetFieldText(target, Brokers->GetPhrase(target->AsString()));
        return;
    }
    Variant link;
    if (!Brokers->CheckValue("F2LINK", "01", VarArrayOf({"1", GetToken(refFile, "-", 1), GetToken(refFile, "-", 2)}), link))
        return;
    const std::vector<Variant> lookUp = ArrayElements(link);
    if (lookUp.size() < 2)
        return;
    // The look-up window gets ten condition slots, filled with empty texts first so that the
    // unused ones hold a string rather than an unassigned value.
    Variant conditions = VarArrayCreate({0, 9}, varVariant);
    for (int i = 0; i < 10; ++i)
        conditions.PutElement(Variant(AnsiString()), {i});
    int at = 0;
    for (const AnsiString& item : Split(refCondID, ",")) {
        // Stops at the first empty item instead of skipping it: "TA001,TA002" fills slots 0 and 1,
        // while "TA001,,TA002" fills slot 0 alone. Items after the tenth are ignored.
        if (item.IsEmpty() || at >= 10)
            break;
        conditions.PutElement(Variant(DataSet->FieldByName(item)->AsString()), {at++});
    }
    Variant rows;
    Brokers->OpenLookupWindow(lookUp[0], lookUp[1], conditions, "", false, false, "", Handle(), f2Field, f2FieldID,
        refFieldID, rows);
    AnsiString text;
    const std::vector<Variant> chosen = ArrayElements(rows);
    if (!chosen.empty())
        for (const Variant& value : ArrayElements(chosen[0])) {
            // Joins the cells of the first chosen row with commas. Leading empty cells add no
            // comma, so "", "A", "B" gives "A,B".
            if (!text.IsEmpty())
                text += ",";
            text += VarToStr(value);
        }
    SetFieldText(target, text);
}
