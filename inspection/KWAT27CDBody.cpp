// The inspection items' rules: a new item's defaults, the item code check,
// the judgement of count and measured items, the result fields' read-only
// state, the body pages, the totals and the destroyed quantity the head
// takes from the items, the judgement that returns to accept, the formula
// display and the generation of a new document's items.

#include "inspection/KWAT27CD.h"
#include "inspection/KWAT27CD_p.h"
#include "inspection/LibGMP.h"

#include "framework/KnlDouble.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <initializer_list>

using namespace kwat27::detail;

namespace {

// Abort raises EAbort, so control does not come back and a caller needs no return after a refusal.
// The [[noreturn]] promise rests on that.
[[noreturn]] void Refuse(TBrokers* Brokers, const char* Code, std::initializer_list<Variant> Args = {})
{
    Brokers->ShowCodedMessage("E", Code, Args);
    Abort();
}

// Zero passes; a value that CompareFloat ranks below 0 stops the edit with message 100012. The
// handlers call this before they judge anything, so a negative entry does not reach the judgement.
void RefuseNegative(TBrokers* Brokers, TField* Sender)
{
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        Refuse(Brokers, "100012");
}

// The formula parameters of an inspection item, read with "SimpleSQL" from
// the parameter table; every value is a quoted literal of the query.
class TSimpleSqlParamSource final : public IFormulaParamSource {
public:
    explicit TSimpleSqlParamSource(TBrokers* Brokers) : m_brokers(Brokers) {}
    // MI003 is fixed to '****' and the three arguments supply the other keys. The list
    // "MI005,MI006" given to SimpleSQL repeats the selected columns in the same order, so a change
    // to the select has to be made in both places.
    Variant ReadFormulaParams(const AnsiString& Attribute, const AnsiString& Item,
        const AnsiString& InspectItem) override
    {
        Variant rows;
        m_brokers->CallCounter("SimpleSQL",
            VarArrayOf({"select MI005,MI006 FROM $$QMSMI AS QMSMI where MI003 = '****' and MI001 = " +
                    QuotedStr(Attribute) + " and MI002 = " + QuotedStr(Item) + " and MI004 = " + QuotedStr(InspectItem),
                "MI005,MI006"}),
            rows);
        return rows;
    }

private:
    // Borrowed, not owned: the brokers have to outlive this object. cdsBody1TB022GetText builds
    // one on the stack for a single call.
    TBrokers* m_brokers;
};

} // namespace

// ---------------------------------------------------------------------------
// New items

void TdmKWAT27::cdsBody1NewRecord(TDataSet* DataSet)
{
    TdmDouble::cdsBody1NewRecord(DataSet);
    // cdsBody1BeforeEdit locks the field itself, not one row, so the lock from an earlier edit
    // would still hold on a new item and its code could not be entered.
    if (TField* code = cdsBody1->FindField("TB004"))
        code->SetReadOnly(false);
}

void TdmKWAT27::cdsBody1BeforeEdit(TDataSet*)
{
    // A stored item keeps its code.
    if (TField* code = cdsBody1->FindField("TB004"))
        code->SetReadOnly(true);
}

// The framework's defaults come first and are then overwritten here. The written values go through
// SetFieldText, so the rules of the fields run with them.
void TdmKWAT27::SetBodyDefaults()
{
    inherited::SetBodyDefaults();
    auto body = [this](const char* name) { return cdsBody1->FieldByName(name); };
    SetFieldText(body("TB011"), "N");
    SetFieldText(body("TB006"), "CR");
    SetFieldText(body("TB010"), "Y");
    SetFieldText(body("TB019"), "N");
    SetFieldText(body("TB023"), "Y");
    IInspectionFormView* view = View();
    // The open tab picks the pair TB015/TB016: tab 0 gives 1/3, tab 1 gives 2/3, tab 2 gives 2/4.
    // These match the filters in kBodyPages, so a new item stays visible on the page where it was
    // added. Without a view tab 0 is assumed; another tab number leaves both fields as they are.
    switch (view ? view->BodyTab() : 0) {
    case 0:
        SetFieldText(body("TB015"), "1");
        SetFieldText(body("TB016"), "3");
        break;
    case 1:
        SetFieldText(body("TB015"), "2");
        SetFieldText(body("TB016"), "3");
        break;
    case 2:
        SetFieldText(body("TB015"), "2");
        SetFieldText(body("TB016"), "4");
        break;
    default:
        break;
    }
    if (cdsMain->FieldByName("TA012")->AsString() != "4")
        return;
    // Full inspection: the whole quantity to inspect, in the sampling unit.
    try {
        // UnitConvert takes the item, the quantity, the unit it is in and the unit wanted: here
        // from CD007C to TA035. FollowBody converts the other way.
        const Variant answer = Counter("UnitConvert",
            VarArrayOf({cdsMain->FieldByName("CD004C")->AsString(), QuantityToInspect(),
                cdsMain->FieldByName("CD007C")->AsString(), cdsMain->FieldByName("TA035")->AsString()}));
        double sample = 0;
        // An answer without a number, or one of 0 or less, is not written, so TB005 keeps what it
        // had.
        if (VarIsArray(answer) && FirstValue(answer, sample) && CompareFloat(sample, 0) > 0)
            SetFieldText(body("TB005"), FieldNumber(sample));
    } catch (const EAbort&) {
        // A refusal raised through Abort has to keep stopping the operation. This handler stands
        // before the general one so that it is not swallowed there.
        throw;
    } catch (const std::exception&) {
        // Without a conversion the inspector enters the sample.
    }
}

// Takes the uninspected rest of the arrival line and subtracts what the batch query reports for
// TAC04. The deductions go to QtyAdd with a minus sign, the last three joined by commas in one
// argument. Provided QtyAdd simply sums, 100 in CD008C, 10 in CD019C, 5 in CD018C and a batch sum
// of 20 give 85 - 20 = 65. The result can be 0 or negative, and callers have to allow for that.
double TdmKWAT27::QuantityToInspect()
{
    auto num = [this](const char* name) { return cdsMain->FieldByName(name)->AsFloat(); };
    auto text = [this](const char* name) { return cdsMain->FieldByName(name)->AsString(); };
    const double uninspected = NumberOf(Counter("QtyAdd",
        VarArrayOf({text("CD004C"), num("CD008C"), -num("CD019C"),
            PlainNumber(-num("CD018C")) + "," + PlainNumber(-num("CD026C")) + "," + PlainNumber(-num("CD028C"))})));
    // Stays 0 when the query finds no row for the batch, so the whole uninspected rest counts.
    double reinspect = 0;
    Variant batch;
    LookupCodeValues(cdsMain->FieldByName("TAC04"), "C", "80",
        VarArrayOf({text("TA001"), text("TA002"), text("TA003"), text("TAC04")}), batch);
    // The same five columns are summed in cdsMainTAC04Validate for FReinspectQty; a change to one
    // belongs in the other.
    if (ValueCount(batch) >= 1)
        reinspect = NumberOf(Counter("QtyAdd",
            VarArrayOf({text("CD004C"), ValueNumber(batch, 2), ValueNumber(batch, 5),
                PlainNumber(ValueNumber(batch, 3)) + "," + PlainNumber(ValueNumber(batch, 1)) + "," +
                    PlainNumber(ValueNumber(batch, 4))})));
    return uninspected - reinspect;
}

// ---------------------------------------------------------------------------
// Item code and quantities

void TdmKWAT27::cdsBody1TB004Validate(TField* Sender)
{
    auto body = [this](const char* name) { return cdsBody1->FieldByName(name); };
    // Emptying the code clears its name and nothing else; the limits and texts taken from the
    // previous code stay.
    if (Sender->AsString().IsEmpty()) {
        SetFieldText(body("TB004C"), "");
        return;
    }
    if (!FBodyClone->Active())
        CloneBody(this);
    // The duplicate check comes before the look-up, so a repeated code is refused before any field
    // of the item changes.
    if (IsDuplicateValue(Sender, "TB004"))
        Refuse(Brokers, "100100", {Sender->DisplayLabel()});
    Variant row;
    // TB015 is part of the key, so the item's type has to be set before its code is checked.
    CheckCodeValue(Sender, "QMSME", "03", VarArrayOf({Sender->AsString(), body("TB015")->AsString()}), row, "E");
    if (!VarIsArray(row))
        return;
    SetFieldText(body("TB004C"), RowText(row, 1));
    // An empty column 3 keeps the present TB006, such as the default "CR". The other texts below
    // are overwritten even when their column is empty.
    if (!RowText(row, 3).IsEmpty())
        SetFieldText(body("TB006"), RowText(row, 3));
    SetFieldText(body("TB013"), RowText(row, 4));
    SetFieldText(body("TB023"), RowText(row, 5));
    // Writing TB016 runs cdsBody1TB016Validate, which decides anew whether the number or the text
    // may be entered.
    SetFieldText(body("TB016"), RowText(row, 6));
    const Variant upper = Element(row, 7), lower = Element(row, 8);
    // A missing limit is written as empty text, not as 0: cdsBody1TB017Validate skips a null
    // limit, while an upper limit of 0 would fail each positive result.
    SetFieldText(body("TB020"), VarIsNull(upper) || VarIsEmpty(upper) ? AnsiString() : FieldNumber(NumberOf(upper)));
    SetFieldText(body("TB021"), VarIsNull(lower) || VarIsEmpty(lower) ? AnsiString() : FieldNumber(NumberOf(lower)));
}

void TdmKWAT27::cdsBody1TB005Validate(TField* Sender) { RefuseNegative(Brokers, Sender); }

void TdmKWAT27::cdsBody1TB007Validate(TField* Sender) { RefuseNegative(Brokers, Sender); }

// Count items are judged by one rule, whichever of RE and the defect
// quantity is entered last: accepted while the defects stay below RE.
void TdmKWAT27::JudgeCountItem(double Rejection, double Defects)
{
    // Items of another type are left alone; their judgement follows the numeric result in
    // cdsBody1TB017Validate.
    if (cdsBody1->FieldByName("TB015")->AsString() != "1")
        return;
    TField* judgement = cdsBody1->FieldByName("TB010");
    // With RE 3, 2 defects give "Y" and 3 defects give "N". RE 0 with 0 defects also gives "N",
    // because 0 is not above 0.
    SetFieldText(judgement, CompareFloat(Rejection, Defects) > 0 ? "Y" : "N");
    // The grid column shows the new judgement at once.
    if (judgement->Visible()) {
        judgement->SetVisible(false);
        judgement->SetVisible(true);
    }
}

void TdmKWAT27::cdsBody1TB008Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    // The value being entered is taken from Sender and its counterpart from the row, so the order
    // in which the two are typed does not matter.
    JudgeCountItem(Sender->AsFloat(), cdsBody1->FieldByName("TB009")->AsFloat());
}

void TdmKWAT27::cdsBody1TB009Validate(TField* Sender)
{
    RefuseNegative(Brokers, Sender);
    JudgeCountItem(cdsBody1->FieldByName("TB008")->AsFloat(), Sender->AsFloat());
}

void TdmKWAT27::cdsBody1TB015Validate(TField*) { SetResultFieldsReadOnly(); }

void TdmKWAT27::cdsBody1TB016Validate(TField*) { SetResultFieldsReadOnly(); }

// A numeric result passes between its limits, both included; a limit that
// is not given does not bound it.
void TdmKWAT27::cdsBody1TB017Validate(TField* Sender)
{
    // Clearing the result leaves the judgement as it stood.
    if (Sender->IsNull())
        return;
    const double value = Sender->AsFloat();
    TField* upper = cdsBody1->FieldByName("TB020");
    TField* lower = cdsBody1->FieldByName("TB021");
    // The margin of 1e-10 absorbs binary rounding: a result computed as 0.1 + 0.2 is slightly
    // above 0.3 and still passes an upper limit of 0.3.
    const bool below = !lower->IsNull() && value < lower->AsFloat() - 1e-10;
    const bool above = !upper->IsNull() && value > upper->AsFloat() + 1e-10;
    SetFieldText(cdsBody1->FieldByName("TB010"), below || above ? "N" : "Y");
}

// Derives the read-only state from the current row's TB015 and TB016. It runs when either of them
// is set and after each scroll, and it tolerates a dataset that is closed or lacks one of the
// fields.
void TdmKWAT27::SetResultFieldsReadOnly()
{
    if (!cdsBody1->Active())
        return;
    TField* type = cdsBody1->FindField("TB015");
    TField* resultType = cdsBody1->FindField("TB016");
    TField* number = cdsBody1->FindField("TB017");
    TField* text = cdsBody1->FindField("TB018");
    if (!type || !resultType || !number || !text)
        return;
    // Type "1" locks the result type and both results. Type "2" opens the result type and one of
    // the two results. With another type, such as an empty one, the flags stay as they were.
    if (type->AsString() == "1") {
        resultType->SetReadOnly(true);
        number->SetReadOnly(true);
        text->SetReadOnly(true);
    } else if (type->AsString() == "2") {
        resultType->SetReadOnly(false);
        // "3" opens the number; any other result type, an empty one included, opens the text
        // instead.
        const bool numeric = resultType->AsString() == "3";
        number->SetReadOnly(!numeric);
        text->SetReadOnly(numeric);
    }
}

void TdmKWAT27::cdsBody1AfterScroll(TDataSet* DataSet)
{
    // The framework's step (the form's record counter) comes first.
    TdmDouble::cdsBody1AfterScroll(DataSet);
    // The flags belong to the fields, which all rows share, so they have to be set again for the
    // row the cursor has reached.
    SetResultFieldsReadOnly();
    UpdateMeasureButton();
}

void TdmKWAT27::UpdateMeasureButton()
{
    IInspectionFormView* view = View();
    if (!view || !cdsBody1->Active())
        return;
    // With a form link, its document state 0 means browsing; without one the head dataset's own
    // state decides. The button then needs an item of type "2" with result type "3".
    const TBaseFormLink* form = FormLink();
    const bool browsing = form ? form->DocumentState() == 0 : cdsMain->State() == dsBrowse;
    view->EnableMeasureButton(browsing && !cdsBody1->IsEmpty() && cdsBody1->FieldByName("TB015")->AsString() == "2"
        && cdsBody1->FieldByName("TB016")->AsString() == "3");
}

// ---------------------------------------------------------------------------
// Body pages

namespace {

// One entry describes one page. The lists do not own their elements: the arrays behind them live
// as long as kBodyPages because the entries are brace-initialised in place. An entry filled from a
// temporary list elsewhere would point to dead memory.
struct TBodyPageSetup {
    const char* filter;
    std::initializer_list<const char*> shown;
    std::initializer_list<const char*> hidden;
    int typeLine;
    const char* typeCode;
    // -1 means that the page offers no result type, and ShowBodyPage then leaves that list alone.
    int resultLine;
    const char* resultCode;
};

// The index is the page number, 0 to 2. Each entry names the same ten columns, split between shown
// and hidden. A column left out of an entry would keep whatever visibility the previous page gave
// it.
const TBodyPageSetup kBodyPages[] = {
    {"TB015=1", {"TB006", "TB007", "TB008", "TB009"}, {"TB016", "TB017", "TB018", "TB020", "TB021", "TB022"}, 0, "1",
        -1, ""},
    {"TB015=2 and TB016=3", {"TB016", "TB017", "TB020", "TB021", "TB022"}, {"TB006", "TB007", "TB008", "TB009", "TB018"},
        1, "2", 2, "3"},
    {"TB015=2 and TB016=4", {"TB016", "TB018"}, {"TB006", "TB007", "TB008", "TB009", "TB017", "TB020", "TB021", "TB022"},
        1, "2", 3, "4"},
};

} // namespace

// Changes column visibility alone, not the filter. Fields the dataset lacks are skipped, and a
// page outside 0 to 2 changes nothing.
void TdmKWAT27::ShowBodyPageColumns(int Page)
{
    if (Page < 0 || Page > 2)
        return;
    const TBodyPageSetup& p = kBodyPages[Page];
    for (const char* name : p.shown)
        if (TField* f = cdsBody1->FindField(name))
            f->SetVisible(true);
    for (const char* name : p.hidden)
        if (TField* f = cdsBody1->FindField(name))
            f->SetVisible(false);
}

void TdmKWAT27::ShowBodyPage(int Page)
{
    if (Page < 0 || Page > 2) {
        // A page outside the table switches filtering on with whatever filter text is already set.
        cdsBody1->SetFiltered(true);
        return;
    }
    const TBodyPageSetup& p = kBodyPages[Page];
    cdsBody1->SetFilter(p.filter);
    cdsBody1->SetFiltered(true);
    ShowBodyPageColumns(Page);
    if (IInspectionFormView* view = View()) {
        // Each list entry is the display text, a tab and the code, so the page offers just the
        // type that its own filter lets through.
        view->SetBodyTypeItems(ProgramText(p.typeLine) + "\t" + p.typeCode);
        if (p.resultLine >= 0)
            view->SetResultTypeItems(ProgramText(p.resultLine) + "\t" + p.resultCode);
    }
}

// ---------------------------------------------------------------------------
// Totals, destroyed quantity and the document's judgement

void TdmKWAT27::BodyChanged()
{
    inherited::BodyChanged();
    // The lists pair up by position: TA022 goes with TB005 and TA023 with TB009.
    UpdateHeadTotals({cdsMain->FieldByName("TA022"), cdsMain->FieldByName("TA023")}, {"", ""}, {-1, -1},
        {"TB005", "TB009"}, true);
}

// Adds to the counters it is given and does not reset them, so the caller starts from zero. Each
// return of false comes before the first addition, which lets FollowBody start its row walk with
// untouched counters.
bool TdmKWAT27::CountBodyByColumns(double& Destroyed, int& Decisive, int& Passed)
{
    // Read from the columns of every item, the page's filter aside; a row
    // in edit is left to the walk, which posts it first.
    if (!cdsBody1->Active() || cdsBody1->State() != dsBrowse)
        return false;
    TField* destroyedFlag = cdsBody1->FieldByName("TB019");
    TField* quantity = cdsBody1->FieldByName("TB005");
    TField* decisiveFlag = cdsBody1->FieldByName("TB023");
    TField* passedFlag = cdsBody1->FieldByName("TB010");
    // The scan is read with AsBytes and AsFloat below, so the three flags must be byte text and
    // the quantity a number; otherwise the walk takes over.
    if (!IsByteTextField(destroyedFlag) || !IsNumberField(quantity) || !IsByteTextField(decisiveFlag)
        || !IsByteTextField(passedFlag))
        return false;
    // The scans come back in the order of the fields given here, and the indexes 0 to 3 below
    // depend on it.
    const std::vector<TColumnScan> scans =
        cdsBody1->ScanColumns({destroyedFlag, quantity, decisiveFlag, passedFlag}, true);
    const TColumnScan& destroyedFlags = scans[0];
    const TColumnScan& quantities = scans[1];
    const TColumnScan& decisiveFlags = scans[2];
    const TColumnScan& passedFlags = scans[3];
    if (!destroyedFlags.Valid() || !quantities.Valid() || !decisiveFlags.Valid() || !passedFlags.Valid())
        return false;
    for (int i = 0; i < quantities.Count(); ++i) {
        if (destroyedFlags.AsBytes(i) == "Y")
            Destroyed += quantities.AsFloat(i);
        if (decisiveFlags.AsBytes(i) == "Y") {
            ++Decisive;
            if (passedFlags.AsBytes(i) == "Y")
                ++Passed;
        }
    }
    return true;
}

// Recomputes the head from the items after a post or a delete: first the counts, by columns or by
// walking the rows, then the destroyed quantity, then the judgement.
void TdmKWAT27::FollowBody()
{
    double destroyed = 0;
    int decisive = 0, passed = 0;
    if (!CountBodyByColumns(destroyed, decisive, passed))
        ForEveryBodyRow(cdsBody1, dsBody1, [&] {
            // These conditions mirror CountBodyByColumns. If the two drift apart, the head depends
            // on which path happened to run.
            if (cdsBody1->FieldByName("TB019")->AsString() == "Y")
                destroyed += cdsBody1->FieldByName("TB005")->AsFloat();
            if (cdsBody1->FieldByName("TB023")->AsString() == "Y") {
                ++decisive;
                if (cdsBody1->FieldByName("TB010")->AsString() == "Y")
                    ++passed;
            }
        });
    // The head has to be in edit before TA007 and TA011 can be written.
    if (cdsMain->State() == dsBrowse)
        cdsMain->Edit();
    double value = 0;
    // The sum is in the sampling unit and is converted to the arrival unit. It replaces TA007
    // rather than adding to it, so repeated posts do not count an item twice. Without an answer
    // the old value stays.
    if (FirstValue(Counter("UnitConvert",
                       VarArrayOf({cdsMain->FieldByName("CD004C")->AsString(), destroyed,
                           cdsMain->FieldByName("TA035")->AsString(), cdsMain->FieldByName("CD007C")->AsString()})),
            value))
        SetFieldText(cdsMain->FieldByName("TA007"), FieldNumber(value));
    TField* judgement = cdsMain->FieldByName("TA011");
    // With 3 decisive items, 3 passed turn "3" or "5" into "2"; 2 passed change nothing. At least
    // one decisive item is required, and judgement "4" is left alone. Writing "2" also runs
    // cdsMainTA011Validate.
    if (decisive > 0 && passed == decisive && (judgement->AsString() == "3" || judgement->AsString() == "5"))
        SetFieldText(judgement, "2");
}

void TdmKWAT27::cdsBody1AfterPost(TDataSet* DataSet)
{
    // Taken before FollowBody, because its walk over the rows can move the cursor away from the
    // posted item.
    const TBookmark at = cdsBody1->GetBookmark();
    FollowBody();
    TdmDouble::cdsBody1AfterPost(DataSet);
    try {
        if (cdsBody1->BookmarkValid(at))
            cdsBody1->GotoBookmark(at);
    } catch (const std::exception&) {
        // The posted row is hidden by the page: the cursor stays.
    }
}

void TdmKWAT27::cdsBody1AfterDelete(TDataSet* DataSet)
{
    TdmDouble::cdsBody1AfterDelete(DataSet);
    // Runs after the framework's step, when the row is gone, so the deleted item no longer counts
    // in the head.
    FollowBody();
}

// ---------------------------------------------------------------------------
// Formula display

void TdmKWAT27::cdsBody1TB022GetText(TField* Sender, AnsiString& Text, bool)
{
    IInspectionFormView* view = View();
    // The parameter list of the view is used when it has one, otherwise the module's own list.
    TStrings* params = view && view->FormulaParams() ? view->FormulaParams() : FFormulaParams;
    TSimpleSqlParamSource source(Brokers);
    Text = FormulaDisplayText(source, cdsMain->FieldByName("MB077C")->AsString(),
        cdsMain->FieldByName("CD004C")->AsString(), cdsBody1->FieldByName("TB004")->AsString(), Sender->AsString(),
        params);
}

// ---------------------------------------------------------------------------
// Generation

void TdmKWAT27::GenerateInspectItems()
{
    // Generation needs an open body that reports no rows, so it does not add to items already
    // showing.
    if (!cdsBody1->Active() || !cdsBody1->IsEmpty())
        return;
    IInspectionFormView* view = View();
    if (view)
        view->ShowMessagePanel(true);
    cdsMain->DisableControls();
    cdsBody1->DisableControls();
    // The guard also runs when a refusal or an error leaves the method, so the controls do not
    // stay disabled and the message panel does not stay open.
    TScopeExit hide([&] {
        cdsBody1->EnableControls();
        cdsMain->EnableControls();
        if (view)
            view->ShowMessagePanel(false);
    });
    auto head = [this](const char* name) { return cdsMain->FieldByName(name); };
    auto body = [this](const char* name) { return cdsBody1->FieldByName(name); };
    const AnsiString item = head("CD004C")->AsString();
    // Stays 0 when the conversion gives no number; the sample is then not capped below.
    double toInspect = 0;
    FirstValue(Counter("UnitConvert",
                   VarArrayOf({item, QuantityToInspect(), head("CD007C")->AsString(), head("TA035")->AsString()})),
        toInspect);
    const Variant rows = Counter("InspectItem", VarArrayOf({item, toInspect, head("TA012")->AsString(), "****"}));
    const int count = ElementCount(rows);
    for (int i = 1; i <= count; ++i) {
        const Variant row = Element(rows, i);
        if (!VarIsArray(row))
            continue;
        auto col = [&](int n) { return Element(row, n); };
        auto text = [&](int n) { return VarToStr(col(n)); };
        // A null or empty value becomes empty text, so a limit the plan does not give stays absent
        // instead of turning into 0.
        auto number = [&](int n) {
            const Variant v = col(n);
            return VarIsNull(v) || VarIsEmpty(v) ? AnsiString() : FieldNumber(NumberOf(v));
        };
        cdsBody1->Append();
        try {
            // Most fields are written without their rules: cdsBody1TB004Validate would otherwise
            // look the code up again and overwrite what the plan's row supplies.
            SetFieldTextNoValidate(body("TB001"), head("TA001")->AsString());
            SetFieldTextNoValidate(body("TB002"), head("TA002")->AsString());
            SetFieldTextNoValidate(body("TB003"), head("TA003")->AsString());
            SetFieldTextNoValidate(body("TBC01"), head("TAC04")->AsString());
            SetFieldTextNoValidate(body("TB015"), text(7));
            SetFieldTextNoValidate(body("TB016"), text(8));
            SetFieldTextNoValidate(body("TB004"), text(1));
            // The plan's sample, but never more than there is to inspect;
            // with nothing left to inspect the plan's sample stands, so no
            // item gets a sample of 0 or less.
            double sample = NumberOf(col(2));
            // A plan of 20 with 8 left gives a sample of 8; with 0 left it remains 20.
            if (CompareFloat(toInspect, 0) > 0 && CompareFloat(sample, toInspect) > 0)
                sample = toInspect;
            SetFieldTextNoValidate(body("TB005"), FieldNumber(sample));
            SetFieldTextNoValidate(body("TB006"), text(3));
            SetFieldTextNoValidate(body("TB007"), number(4));
            SetFieldTextNoValidate(body("TB008"), number(5));
            SetFieldTextNoValidate(body("TB010"), "Y");
            SetFieldTextNoValidate(body("TB011"), "N");
            SetFieldTextNoValidate(body("TB012"), "");
            SetFieldTextNoValidate(body("TB013"), text(6));
            SetFieldTextNoValidate(body("TB014"), head("TA026")->AsString());
            SetFieldTextNoValidate(body("TB017"), "0");
            SetFieldTextNoValidate(body("TB018"), "");
            SetFieldTextNoValidate(body("TB019"), text(9));
            SetFieldTextNoValidate(body("TB020"), number(10));
            SetFieldTextNoValidate(body("TB021"), number(11));
            SetFieldTextNoValidate(body("TB022"), text(12));
            SetFieldTextNoValidate(body("TB023"), text(13));
            // This write does run its rule, and it comes after TB015 and TB008 because
            // JudgeCountItem reads both. A count item with RE 1 gets "Y", one with RE 0 gets "N"
            // in place of the "Y" set above.
            SetFieldText(body("TB009"), "0");
            Variant known;
            // Fetches the name that the skipped rule of TB004 would have filled, here by the code
            // alone.
            CheckCodeValue(body("TB004"), "QMSME", "02", VarArrayOf({text(1)}), known, "E");
            SetFieldText(body("TB004C"), RowText(known, 1));
            if (text(9) == "Y") {
                try {
                    double destroyed = 0;
                    if (FirstValue(Counter("UnitConvert",
                                       VarArrayOf({item, body("TB005")->AsFloat(), head("TA035")->AsString(),
                                           head("CD007C")->AsString()})),
                            destroyed))
                        SetFieldText(head("TA007"), FieldNumber(head("TA007")->AsFloat() + destroyed));
                } catch (const std::exception&) {
                    // The post below recomputes the destroyed quantity from
                    // every item.
                }
            }
            // Posting runs cdsBody1AfterPost and through it FollowBody, so the head is brought up
            // to date after each generated item.
            cdsBody1->Post();
        } catch (...) {
            // A stopped generation leaves the items made so far and no
            // half-filled one.
            if (cdsBody1->State() == dsInsert || cdsBody1->State() == dsEdit)
                cdsBody1->Cancel();
            // Rethrown after the half-filled row is cancelled, so the caller still learns that
            // generation stopped; the guard restores the controls on the way out.
            throw;
        }
    }
    if (count > 0)
        cdsBody1->Next();
}
