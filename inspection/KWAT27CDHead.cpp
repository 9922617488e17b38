// The inspection head's rules: the defaults of a new document and what
// happens when each head field is set, by the user, a look-up or another
// rule. A refused value shows its coded message and aborts the edit, so the
// field keeps its previous value.

#include "inspection/KWAT27CD.h"
#include "inspection/KWAT27CD_p.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

using namespace kwat27::detail;

namespace {

// The location of a warehouse whose locations are not managed, and the one
// of a warehouse whose location is still to be chosen.
constexpr const char* kNoLocations = "##########";
constexpr const char* kLocationToChoose = "**********";

// Local to this file, like the helper of the same name in KWAT27CDBody.cpp. The handlers rely on
// it not returning: what follows a refusal may assume that the look-up succeeded.
[[noreturn]] void Refuse(TBrokers* Brokers, const char* Code, std::initializer_list<Variant> Args = {})
{
    Brokers->ShowCodedMessage("E", Code, Args);
    Abort();
}

// Year, month and day at fixed width make text order equal date order, which the comparisons with
// sys011 need.
AnsiString Today() { return FormatDateTime("yyyymmdd", Date()); }

} // namespace

// ---------------------------------------------------------------------------
// New document

void TdmKWAT27::SetMainDefaults()
{
    inherited::SetMainDefaults();
    // A new document starts with no arrival line and no batch: nothing of
    // the previous one may count for it.
    FUninspectedQty = 0;
    FReinspectQty = 0;
    TField* date = cdsMain->FindField("TA019");
    const AnsiString firstOpenMonth = Brokers->GetSysValue("sys011");
    // Compared as text by month: with "202405" in sys011, today's date is proposed from May 2024
    // on and left empty in April. A date already present is kept. Setting TA019 runs its rule,
    // which copies the date to TA004 and TA029.
    if (date && date->AsString().IsEmpty() && !(FormatDateTime("yyyymm", Date()) < firstOpenMonth))
        SetFieldText(date, Today());
    struct Default {
        const char* field;
        AnsiString value;
    };
    // Written in this order, each with the rules of its field. Setting TA011 to "2" thus also
    // zeroes TA008 and TA041 and fills TA027.
    const Default defaults[] = {{"TA024", "0"}, {"TA012", "0"}, {"TA011", "2"}, {"TA013", "0"}, {"TA014", "N"},
        {"TA029", Today()}, {"TA034", "N"}, {"TA022", "0"}, {"TA023", "0"}};
    for (const Default& d : defaults)
        SetFieldText(cdsMain->FindField(d.field), d.value);
    // The default retained-sample warehouse of the quality parameters; none
    // while the parameters have no row.
    const Variant rows = SimpleSQL("select MA007 FROM $$GMPMA AS GMPMA ", " MA007");
    // Both indexes count from 1: the first row and its first column. A blank value counts as no
    // warehouse.
    const AnsiString warehouse = Trim(RowText(Element(rows, 1), 1));
    // The rule of TA036 runs before any item is known. cdsMainTA003Validate sets the warehouse
    // again later, so that the location is looked up for the item.
    if (!warehouse.IsEmpty())
        SetFieldText(cdsMain->FindField("TA036"), warehouse);
    SetFieldText(cdsMain->FindField("TD025C"), "N");
}

// ---------------------------------------------------------------------------
// Document type, number, line

void TdmKWAT27::cdsMainTA001Validate(TField* Sender)
{
    // Starts a cascade: emptying TA002 runs its rule, which empties TA003, TA026 and TAC04. A
    // number, line or batch chosen under the previous type therefore does not survive a change of
    // type.
    SetFieldText(cdsMain->FieldByName("TA002"), "");
    const AnsiString type = Sender->AsString();
    if (type.IsEmpty()) {
        SetFieldText(cdsMain->FieldByName("TA001C"), "");
        return;
    }
    Variant values;
    // The look-up is keyed by the user as well as the type, so the same type can be accepted for
    // one user and refused for another.
    if (!LookupCodeValues(Sender, "CMSMQ", "04", VarArrayOf({type, "37", Brokers->UserID}), values))
        Refuse(Brokers, "100007");
    IInspectionFormView* view = View();
    if (ValueCount(values) >= 1) {
        SetFieldText(cdsMain->FieldByName("TA001C"), ValueText(values, 1));
        SetFieldText(cdsMain->FieldByName("TA001C2"), ValueText(values, 8));
        if (view) {
            // Both switches follow the type's row. The print switch set here is provisional: a row
            // found in QMSMA below replaces it.
            view->SetConfirmAfterSave(ValueText(values, 5) == "Y");
            view->SetPrintAfterSave(ValueText(values, 6) == "Y");
        }
    }
    Variant settings;
    // A type without settings passes this check and keeps the print switch from above; TA021 is
    // then not touched either.
    if (CheckCodeValue(Sender, "QMSMA", "01", VarArrayOf({type}), settings, "N") && VarIsArray(settings)) {
        if (view)
            view->SetPrintAfterSave(RowText(settings, 6) == "Y");
        Variant signOff;
        LookupCodeValues(Sender, "ADMMQ", "02", VarArrayOf({Brokers->ProgramID, type}), signOff);
        // TA021 becomes "0" when the sign-off look-up for this program and type returns values,
        // and "N" otherwise.
        SetFieldText(cdsMain->FieldByName("TA021"), ValueCount(signOff) >= 1 ? "0" : "N");
    }
}

void TdmKWAT27::cdsMainTA002Validate(TField*)
{
    // The rules of TA003 and TAC04 return at once on empty text, so clearing them here starts no
    // look-up.
    for (const char* name : {"TA003", "TA026", "TAC04"})
        SetFieldText(cdsMain->FieldByName(name), "");
}

void TdmKWAT27::cdsMainTA003Validate(TField* Sender)
{
    // An emptied line leaves the copied arrival fields as they are; the next valid line overwrites
    // them.
    if (Sender->AsString().IsEmpty())
        return;
    // Some thirty fields change: the controls show them once, at the end.
    cdsMain->DisableControls();
    // The guard matters because the refusals below leave by exception; without it the controls
    // would stay disabled.
    TScopeExit enable([this] { cdsMain->EnableControls(); });
    auto head = [this](const char* name) { return cdsMain->FieldByName(name); };
    auto text = [&](const char* name) { return head(name)->AsString(); };
    Variant line;
    // The line is checked before any field is written, so a refused line leaves the data of the
    // previous one untouched. TA001 and TA002 are part of the key and have to be set first.
    if (!CheckCodeValue(Sender, "C", "30", VarArrayOf({text("TA001"), text("TA002"), Sender->AsString(), "Y"}), line,
            "N")
        || !VarIsArray(line))
        Refuse(Brokers, "100191");
    const AnsiString item = RowText(line, 1);
    // Column 5 less columns 13, 12, 20 and 22. The same columns are copied below to CD008C,
    // CD019C, CD018C, CD026C and CD028C, from which QuantityToInspect and the display of TA003C6C
    // work out the figure again. The column numbers have to agree in all three places.
    const Variant qty = Counter("QtyAdd",
        VarArrayOf({item, RowNumber(line, 5), -RowNumber(line, 13),
            PlainNumber(-RowNumber(line, 12)) + "," + PlainNumber(-RowNumber(line, 20)) + "," +
                PlainNumber(-RowNumber(line, 22))}));
    const double uninspected = NumberOf(qty);
    // The packages still open: 10 in column 17 with 2 in column 18 and 1 in column 19 leaves 7.
    const double packages = RowNumber(line, 17) - RowNumber(line, 18) - RowNumber(line, 19) - RowNumber(line, 21) -
        RowNumber(line, 23);
    // Refused when neither figure is above zero; a line with quantity 0 but 3 open packages is
    // accepted.
    if (CompareFloat(uninspected, 0) <= 0 && CompareFloat(packages, 0) <= 0)
        Refuse(Brokers, "000032", {ProgramText(8)});
    // Stored after the refusal check, so a refused line does not change the remembered quantity.
    FUninspectedQty = uninspected;
    SetFieldText(head("TA003C6C"), FieldNumber(uninspected));
    SetFieldText(head("CD023C1"), FieldNumber(packages));
    // Pairs a head field with a column of the line, counted from 1 as Element counts them.
    struct Copy {
        const char* field;
        int column;
    };
    // The copies have to be complete before the steps below, which read the item, the units, the
    // supplier key and CC010C back from the head fields rather than from the line.
    static const Copy copies[] = {{"CD004C", 1}, {"CD005C", 2}, {"CD006C", 3}, {"CD007C", 4}, {"CD008C", 5},
        {"CD016C", 10}, {"CD018C", 12}, {"CD019C", 13}, {"CD022C", 16}, {"CD023C", 17}, {"CD024C", 18},
        {"CD025C", 19}, {"CD026C", 20}, {"CD027C", 21}, {"CD028C", 22}, {"CD029C", 23}, {"CD033C", 25},
        {"CC003C", 28}, {"CC005C", 30}, {"CC010C", 32}, {"CC005C1", 36}, {"TD017C1", 37}, {"TD017C", 42},
        {"TD029C", 43}};
    for (const Copy& c : copies) {
        // Numbers go through FieldNumber and the rest through VarToStr, so one table serves
        // quantities and texts alike.
        const Variant v = Element(line, c.column);
        SetFieldText(head(c.field), VarIsNumeric(v) ? FieldNumber(v.AsDouble()) : VarToStr(v));
    }
    const AnsiString urgent = RowText(line, 44);
    SetFieldText(head("TD025C"), urgent.IsEmpty() ? AnsiString("N") : urgent);
    const AnsiString po[] = {RowText(line, 7), RowText(line, 8), RowText(line, 9)};
    // One part is enough to build the text: "33", "0001" and "0002" give "33-0001-0002", and a
    // missing part leaves its dash. With all three empty CD0123 is not written.
    if (!po[0].IsEmpty() || !po[1].IsEmpty() || !po[2].IsEmpty())
        SetFieldText(head("CD0123"), po[0] + "-" + po[1] + "-" + po[2]);

    // Deadline and inspection method.
    SetFieldText(head("TA005"),
        VarToStr(Counter("Calendar", VarArrayOf({"1", text("CC010C"), RowNumber(line, 35)}))));
    TField* itemField = head("CD004C");
    Variant method;
    LookupCodeValues(itemField, "PURMD", "01", VarArrayOf({text("CC005C"), item, "****"}), method);
    // The method found for supplier and item wins; the item's own method, column 13 below, is used
    // when that look-up returns nothing.
    const bool supplierMethod = ValueCount(method) >= 1;
    if (supplierMethod)
        SetFieldText(head("TA012"), ValueText(method, 1));
    Variant itemRow;
    LookupCodeValues(itemField, "INVMB", "02", VarArrayOf({item}), itemRow);
    if (ValueCount(itemRow) >= 1) {
        if (!supplierMethod)
            SetFieldText(head("TA012"), ValueText(itemRow, 13));
        SetFieldText(head("MB091C"), ValueText(itemRow, 16));
        SetFieldText(head("MB145C"), ValueText(itemRow, 20));
        SetFieldText(head("MB077C"), ValueText(itemRow, 21));
        // A "0" in column 14 replaces the deadline from Calendar with CC010C itself, so this has
        // to come after the calendar step.
        if (ValueText(itemRow, 14) == "0")
            SetFieldText(head("TA005"), text("CC010C"));
    }

    // Sampling unit.
    Variant unit;
    LookupCodeValues(itemField, "C", "67", VarArrayOf({item, "****", item, item, "****", item}), unit);
    if (ValueCount(unit) >= 1) {
        // The rule picks the source of TA035: "1" the unit in CD007C, "2" column 38 of the line,
        // "3" the unit in CD033C, "4" the unit named by the rule's own row. Another value leaves
        // TA035 as it is.
        const AnsiString by = ValueText(unit, 1);
        if (by == "1")
            SetFieldText(head("TA035"), text("CD007C"));
        else if (by == "2")
            SetFieldText(head("TA035"), RowText(line, 38));
        else if (by == "3")
            SetFieldText(head("TA035"), text("CD033C"));
        else if (by == "4")
            SetFieldText(head("TA035"), ValueText(unit, 2));
    }

    // Batch and count.
    IInspectionFormView* view = View();
    // Without a view the mode is empty, and neither the batch nor the count is numbered here.
    const AnsiString mode = view ? view->ReinspectMode() : AnsiString();
    // Adds one to the last number and pads to at least four digits: "0007" becomes "0008". No row,
    // or a text that is not a number, gives "0001"; "9999" becomes the five-digit "10000".
    auto next = [&](const char* query, const Variant& keys) {
        Variant last;
        LookupCodeValues(Sender, "C", query, keys, last);
        if (ValueCount(last) < 1)
            return AnsiString("0001");
        return Format("%.4d", {StrToIntDef(Trim(ValueText(last, 1)), 0) + 1});
    };
    const Variant lineKeys = VarArrayOf({text("TA001"), text("TA002"), Sender->AsString()});
    if (mode == "2") {
        // The batch is set first because the count's query takes TAC04 as a key; in the reverse
        // order it would count under the previous batch.
        SetFieldText(head("TAC04"), next("68", lineKeys));
        SetFieldText(head("TA026"),
            next("69", VarArrayOf({text("TA001"), text("TA002"), Sender->AsString(), text("TAC04")})));
    } else if (mode == "1") {
        SetFieldText(head("TA026"), "0001");
        // Setting TAC04 runs its rule, which reads the item, TA001C2 and MB145C. That is why the
        // numbering waits until those fields are filled.
        SetFieldText(head("TAC04"), next("68", lineKeys));
    }
    TField* warehouse = head("TA036");
    // Writing the warehouse to itself looks changeless, but it runs cdsMainTA036Validate with the
    // item now known, which looks up the location for that item. It comes last because the rule of
    // TAC04 may just have emptied the warehouse.
    SetFieldText(warehouse, warehouse->AsString());
}

// ---------------------------------------------------------------------------
// Batch and retained samples

void TdmKWAT27::cdsMainTAC04Validate(TField* Sender)
{
    const AnsiString batch = Sender->AsString();
    // An empty batch changes nothing: the remembered quantity and the retained-sample fields stay.
    if (batch.IsEmpty())
        return;
    auto head = [this](const char* name) { return cdsMain->FieldByName(name); };
    Variant batchQty;
    LookupCodeValues(Sender, "C", "80",
        VarArrayOf({head("TA001")->AsString(), head("TA002")->AsString(), head("TA003")->AsString(), batch}), batchQty);
    if (ValueCount(batchQty) >= 1) {
        // Uses the same columns of query 80 as QuantityToInspect, which asks again instead of
        // reading FReinspectQty.
        FReinspectQty = NumberOf(Counter("QtyAdd",
            VarArrayOf({head("CD004C")->AsString(), ValueNumber(batchQty, 2), ValueNumber(batchQty, 5),
                PlainNumber(ValueNumber(batchQty, 3)) + "," + PlainNumber(ValueNumber(batchQty, 1)) + "," +
                    PlainNumber(ValueNumber(batchQty, 4))})));
        const double packages = ValueNumber(batchQty, 7) + ValueNumber(batchQty, 10) + ValueNumber(batchQty, 11) +
            ValueNumber(batchQty, 8) + ValueNumber(batchQty, 9);
        SetFieldText(head("TAC04C1"), FieldNumber(FReinspectQty));
        SetFieldText(head("TAC04C2"), FieldNumber(packages));
    } else {
        FReinspectQty = 0;
    }
    const AnsiString typeFlag = head("TA001C2")->AsString();
    const AnsiString itemFlag = head("MB145C")->AsString();
    // While either flag is still unknown, nothing is enabled, disabled or cleared.
    if (typeFlag.IsEmpty() || itemFlag.IsEmpty())
        return;
    // Samples are retained only from the first batch, and only for a
    // document type and an item that retain them.
    const bool allowed = batch == "0001" && typeFlag == "Y" && itemFlag == "Y";
    if (IInspectionFormView* view = View())
        view->EnableRetainedSampleControls(allowed);
    // The retained-sample values are kept when they are allowed; below this point they are wiped,
    // since the disabled controls would otherwise leave old figures in the document.
    if (allowed)
        return;
    SetFieldText(head("TA036"), "");
    SetFieldText(head("TA036C"), "");
    SetFieldText(head("TA032"), "0");
    // With TA032 already 0, the rule of TA033 finds both quantities zero and sets the place back
    // to the window colour.
    SetFieldText(head("TA033"), "0");
    SetFieldText(head("TA034"), "N");
    SetFieldText(head("TA037"), "");
}

void TdmKWAT27::cdsMainAfterScroll(TDataSet* DataSet)
{
    // The sums are kept for one head row. They are dropped before the framework's step, so a text
    // drawn during that step is computed anew.
    FQuantitySums.clear();
    TdmSingle::cdsMainAfterScroll(DataSet);
    if (!cdsMain->Active())
        return;
    TField* batch = cdsMain->FindField("TAC04");
    TField* typeFlag = cdsMain->FindField("TA001C2");
    TField* itemFlag = cdsMain->FindField("MB145C");
    // The same test as in cdsMainTAC04Validate, but scrolling merely sets the controls: looking at
    // a stored document must not clear its retained-sample fields.
    if (!batch || !typeFlag || !itemFlag || batch->AsString().IsEmpty() || typeFlag->AsString().IsEmpty()
        || itemFlag->AsString().IsEmpty())
        return;
    if (IInspectionFormView* view = View())
        view->EnableRetainedSampleControls(
            batch->AsString() == "0001" && typeFlag->AsString() == "Y" && itemFlag->AsString() == "Y");
}

// ---------------------------------------------------------------------------
// Dates and employees

void TdmKWAT27::cdsMainTA019Validate(TField* Sender)
{
    const AnsiString date = Sender->AsString();
    // The full date is compared as text with the month: against "202405", "20240430" is smaller
    // and refused, while "20240501" is longer with the same start and passes.
    if (!date.IsEmpty() && date < Brokers->GetSysValue("sys011"))
        Refuse(Brokers, "100013");
    DateFieldValidate(Sender);
    // Both dates follow TA019, also when it is emptied. Either can be changed afterwards without
    // affecting TA019.
    SetFieldText(cdsMain->FieldByName("TA004"), date);
    SetFieldText(cdsMain->FieldByName("TA029"), date);
}

namespace {

// Shared by TA006 and TA030, which differ in the field that receives the name. An empty code
// clears the name, an unknown one is refused with 100032, and a look-up that succeeds without
// values leaves the old name.
void EmployeeRule(TdmKWAT27* Module, TField* Sender, const char* NameField)
{
    TField* name = Sender->DataSet()->FieldByName(NameField);
    const AnsiString code = Sender->AsString();
    if (code.IsEmpty()) {
        SetFieldText(name, "");
        return;
    }
    Variant values;
    if (!Module->LookupCodeValues(Sender, "CMSMK", "01", VarArrayOf({code, "A", "", "", ""}), values))
        Refuse(Module->Brokers, "100032");
    if (ValueCount(values) >= 1)
        SetFieldText(name, ValueText(values, 1));
}

} // namespace

void TdmKWAT27::cdsMainTA006Validate(TField* Sender) { EmployeeRule(this, Sender, "TA006C"); }

void TdmKWAT27::cdsMainTA030Validate(TField* Sender) { EmployeeRule(this, Sender, "TA030C"); }

// ---------------------------------------------------------------------------
// Judgement

void TdmKWAT27::cdsMainTA011Validate(TField* Sender)
{
    const AnsiString code = Sender->AsString();
    // -1 stands for a code without a text; TA027 then keeps its content.
    int line = -1;
    if (code == "2") {
        // Judgement "2" sets both TA008 and its package twin TA041 to zero. This also happens when
        // FollowBody returns the judgement to "2", so a quantity entered there is lost at that
        // point.
        SetFieldText(cdsMain->FieldByName("TA008"), "0");
        SetFieldText(cdsMain->FieldByName("TA041"), "0");
        line = 5;
    } else if (code == "3") {
        line = 12;
    } else if (code == "4") {
        line = 13;
    } else if (code == "5") {
        line = 14;
    }
    if (line >= 0)
        SetFieldText(cdsMain->FieldByName("TA027"), StoredProgramText(line));
}

// ---------------------------------------------------------------------------
// Quantities

namespace {

// Refuses a negative quantity or amount.
void RefuseNegative(TBrokers* Brokers, TField* Sender)
{
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        Refuse(Brokers, "100012");
}

} // namespace

// The package twin of a quantity, set silently, when the company works with
// package units and the item converts them; Backwards the other way round.
void TdmKWAT27::ConvertToPackages(TField* Sender, const char* Twin, bool Backwards)
{
    const AnsiString packageUnit = cdsMain->FieldByName("CD033C")->AsString();
    // All three conditions are needed: SYS024 is "3", the line has a package unit, and MB091C is
    // "Y". Otherwise the twin keeps its value.
    if (Brokers->GetSysValue("SYS024") != "3" || packageUnit.IsEmpty() || cdsMain->FieldByName("MB091C")->AsString() != "Y")
        return;
    const AnsiString unit = cdsMain->FieldByName("CD007C")->AsString();
    // One call serves both directions, with the two units swapped: forward from CD007C to CD033C,
    // backwards from CD033C to CD007C.
    const Variant answer = Counter("UnitConvert",
        VarArrayOf({cdsMain->FieldByName("CD004C")->AsString(), Sender->AsFloat(), Backwards ? packageUnit : unit,
            Backwards ? unit : packageUnit}));
    double value = 0;
    // A conversion without an answer leaves the twin as it was instead of setting it to 0.
    if (!FirstValue(answer, value))
        return;
    TField* twin = cdsMain->FieldByName(Twin);
    if (Backwards && twin->FieldName() == "TA007") {
        // The destroyed quantity runs its own rules, but does not convert
        // forward again into the package quantity just entered.
        TRestore converting(FConverting, true);
        // If 2 packages in TA031 convert to 20, TA007 becomes 20 and its rule derives the retained
        // sample from that. The flag keeps that rule from rewriting TA031, and TRestore puts it
        // back even when the rule aborts.
        SetFieldText(twin, FieldNumber(value));
        return;
    }
    // Written without its rule, because the twin's rule would convert back and overwrite the value
    // just entered with a rounded one.
    SetFieldTextNoValidate(twin, FieldNumber(value));
}

void TdmKWAT27::cdsMainTAC01Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    ConvertToPackages(Sender, "TAC03");
}

void TdmKWAT27::cdsMainTA025Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    ConvertToPackages(Sender, "TA042");
}

void TdmKWAT27::cdsMainTA008Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    ConvertToPackages(Sender, "TA041");
}

void TdmKWAT27::cdsMainTA009Validate(TField* Sender) { RefuseNegative(Brokers, Sender); }

void TdmKWAT27::cdsMainTA007Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    // The flag is set when the value comes from TA031. The steps below run in both cases, since
    // the retained share depends on TA007 however it was entered.
    if (!FConverting)
        ConvertToPackages(Sender, "TA031");
    // The retained sample is a fixed share of the destroyed quantity, on the
    // first batch of a type and an item that retain samples.
    const Variant rows = SimpleSQL("select MA068,MA069 FROM $$GMPMA AS GMPMA ", " MA068,MA069");
    const Variant first = Element(rows, 1);
    // Without a parameter row, or with MA068 other than "Y", TA032 keeps what was entered by hand.
    if (!VarIsArray(first) || RowText(first, 1) != "Y")
        return;
    if (cdsMain->FieldByName("TAC04")->AsString() != "0001" || cdsMain->FieldByName("TA001C2")->AsString() != "Y"
        || cdsMain->FieldByName("MB145C")->AsString() != "Y")
        return;
    // A destroyed quantity of 50 with a share of 0.5 in MA069 gives 25. The write runs the rule of
    // TA032, which fills the package twin and colours the place.
    SetFieldText(cdsMain->FieldByName("TA032"), FieldNumber(Sender->AsFloat() * RowNumber(first, 2)));
}

void TdmKWAT27::cdsMainTA032Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    ConvertToPackages(Sender, "TA033");
    // TA033 is read after the conversion, so the colour reflects the new package quantity and not
    // the previous one.
    ColourRetainedPlace(Sender->AsFloat(), cdsMain->FieldByName("TA033")->AsFloat());
}

void TdmKWAT27::cdsMainTA033Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    // Unlike the other package fields, this one does not convert back: TA032 stays as entered or
    // derived.
    ColourRetainedPlace(cdsMain->FieldByName("TA032")->AsFloat(), Sender->AsFloat());
}

void TdmKWAT27::ColourRetainedPlace(double Retained, double RetainedPackages)
{
    // One non-zero quantity of the two is enough to mark the place as required; with both at zero
    // it returns to the window colour.
    if (IInspectionFormView* view = View())
        view->SetRetainedPlaceColor(
            CompareFloat(Retained, 0) != 0 || CompareFloat(RetainedPackages, 0) != 0 ? kRequiredPlaceColor : clWindow);
}

// Package quantities back into the arrival unit. The item flag is read as
// the forward conversion reads it ("Y").
void TdmKWAT27::cdsMainTAC03Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    ConvertToPackages(Sender, "TAC01", true);
}

void TdmKWAT27::cdsMainTA042Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    ConvertToPackages(Sender, "TA025", true);
}

void TdmKWAT27::cdsMainTA041Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    ConvertToPackages(Sender, "TA008", true);
}

void TdmKWAT27::cdsMainTA031Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    // TA007 is the one twin that runs its own rule, so entering destroyed packages can also change
    // the retained sample.
    ConvertToPackages(Sender, "TA007", true);
}

// ---------------------------------------------------------------------------
// Retained-sample warehouse and location

void TdmKWAT27::cdsMainTA036Validate(TField* Sender)
{
    const AnsiString warehouse = Sender->AsString();
    // An empty warehouse clears its name and location, so no location is left without a warehouse.
    if (warehouse.IsEmpty()) {
        SetFieldText(cdsMain->FieldByName("TA036C"), "");
        SetFieldText(cdsMain->FieldByName("TA037"), "");
        return;
    }
    Variant values;
    if (!LookupCodeValues(Sender, "CMSMC", "60", VarArrayOf({warehouse}), values))
        Refuse(Brokers, "100099");
    if (ValueCount(values) < 1)
        return;
    SetFieldText(cdsMain->FieldByName("TA036C"), ValueText(values, 1));
    AnsiString location = kNoLocations;
    // With SYS093 at "N" the fixed placeholder is used and the stock is not asked. Otherwise
    // column 13 of the stock row for this item and warehouse gives the location, or the "to
    // choose" mark when it is empty.
    if (Brokers->GetSysValue("SYS093") != "N") {
        TField* item = cdsMain->FieldByName("CD004C");
        Variant stock;
        LookupCodeValues(item, "INVMC", "01", VarArrayOf({item->AsString(), warehouse}), stock);
        location = ValueText(stock, 13);
        if (location.IsEmpty())
            location = kLocationToChoose;
    }
    // The write runs cdsMainTA037Validate, so a location proposed from the stock row is checked
    // like one typed in.
    SetFieldText(cdsMain->FieldByName("TA037"), location);
}

void TdmKWAT27::cdsMainTA037Validate(TField* Sender)
{
    const AnsiString warehouse = cdsMain->FieldByName("TA036")->AsString();
    const AnsiString location = Sender->AsString();
    // "No location chosen yet" is no code to check. "Locations not managed"
    // is: a warehouse keeps that placeholder in its location table.
    if (warehouse.IsEmpty() || location == kLocationToChoose)
        return;
    // The warehouse is part of the key, so a location counts as valid for this warehouse alone. An
    // empty location with a warehouse set is checked too.
    CheckCodeAndFill(Sender, "CMSNI", "02", "", VarArrayOf({warehouse, location}), "E");
}

// ---------------------------------------------------------------------------
// Display texts

void TdmKWAT27::ShowQuantityText(TField* Sender, double Value, AnsiString& Text)
{
    const int digits = GetFieldDigits(Sender->FieldName());
    // A field without a digit count shows its plain text. The test also protects the string length
    // below, since a negative count cast to size_t would become huge.
    if (digits < 0 && FQuantityAutoZero) {
        Text = Sender->AsString();
        return;
    }
    // With automatic zeros the decimals are fixed at the field's digits; without them up to twelve
    // are shown and trailing zeros are dropped.
    const AnsiString decimals = FQuantityAutoZero ? AnsiString(std::string(static_cast<std::size_t>(digits), '0'))
                                                  : AnsiString("############");
    // With two digits, zeros and thousands on, the mask is "#,##0.00" and 1234.5 shows as
    // 1,234.50; with zeros off it shows as 1,234.5.
    Text = FormatFloat("#" + AnsiString(FQuantityThousand ? "," : "") + "##0." + decimals, Value);
}

// The display handlers can run at each repaint, so the QtyAdd answer is remembered by its
// parameters and the counter is asked once per distinct set while the entry is kept.
Variant TdmKWAT27::QuantitySum(const Variant& Params)
{
    std::string key;
    for (int i = VarArrayLowBound(Params, 1); i <= VarArrayHighBound(Params, 1); ++i) {
        key += VarToStr(Params[i]).str();
        // The separator closes each part; without it "1","23" and "12","3" would share a key and
        // one would show the other's sum.
        key += '\x1f';
    }
    if (const auto known = FQuantitySums.find(key); known != FQuantitySums.end())
        return known->second;
    Variant sum = Counter("QtyAdd", Params);
    constexpr std::size_t kKept = 64;
    // A full cache of 64 sums is emptied at once. This costs some repeated calls but cannot give a
    // wrong sum, because a missing entry is just computed again.
    if (FQuantitySums.size() >= kKept)
        FQuantitySums.clear();
    FQuantitySums.emplace(std::move(key), sum);
    return sum;
}

void TdmKWAT27::cdsMainTA003C6CGetText(TField* Sender, AnsiString& Text, bool)
{
    auto num = [this](const char* name) { return cdsMain->FieldByName(name)->AsFloat(); };
    // Works the text out again from the copied arrival fields, with the operands QuantityToInspect
    // uses for the uninspected rest. The value stored in the field is not read here.
    const Variant qty = QuantitySum(
        VarArrayOf({cdsMain->FieldByName("CD004C")->AsString(), num("CD008C"), -num("CD019C"),
            PlainNumber(-num("CD018C")) + "," + PlainNumber(-num("CD026C")) + "," + PlainNumber(-num("CD028C"))}));
    ShowQuantityText(Sender, NumberOf(qty), Text);
}

void TdmKWAT27::cdsMainTAC04C1GetText(TField* Sender, AnsiString& Text, bool)
{
    auto num = [this](const char* name) { return cdsMain->FieldByName(name)->AsFloat(); };
    // Sums the head's own quantities, so the text follows each of them as it is edited, whereas
    // cdsMainTAC04Validate stores a figure taken from the batch query.
    const Variant qty = QuantitySum(
        VarArrayOf({cdsMain->FieldByName("CD004C")->AsString(), num("TA008"), num("TAC01"),
            PlainNumber(num("TA025")) + "," + PlainNumber(num("TA007")) + "," + PlainNumber(num("TA032"))}));
    ShowQuantityText(Sender, NumberOf(qty), Text);
}
