// The inspection form's document commands beyond the framework: the save
// checks, the judgement a failed decisive item forces, the supplier warning
// before a confirm, the re-inspection copy and the launch of the
// measured-results program.

#include "inspection/KWAT27CF.h"

#include "inspection/KWAT27CD_p.h"
#include "inspection/KWAT27DF.h"

#include "framework/QvQBE.h"

#include "controls/FDbChkBox.h"
#include "controls/QvzEdit.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/ui/comctrls/Tabs.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace {

bool Editing(TDataSet* ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

// A number as the decimal text the server's "QtyAdd" reads: always with a
// point, whatever the desktop's number format (a comma would split it).
AnsiString NumberText(double v) { return kwat27::detail::PlainNumber(v); }

AnsiString Today() { return FormatDateTime("yyyymmdd", Date()); }

} // namespace

// ---------------------------------------------------------------------------
// Saving

double TfrmKWAT27::QtyAdd(const Variant& A, const Variant& B, const AnsiString& Rest)
{
    Variant result;
    Brokers->CallCounter("QtyAdd", VarArrayOf({HeadField("CD004C")->AsString(), A, B, Rest}), result);
    return VarIsEmpty(result) || VarIsNull(result) ? 0.0 : result.AsDouble();
}

bool TfrmKWAT27::CheckDuplicateKey()
{
    // Adding is the form's state: a refused save may have posted the new
    // head into the change log already.
    TdmKWAT27* dm = Dm();
    if (FFormState != 2)
        return true;
    if (dm->CheckKeyUnique(HeadField("TA001"), "C", "93", "TA001,TA002,TA003,TAC04,TA026", "N"))
        return true;
    Brokers->ShowCodedMessage("E", "000014", {""});
    if (edTA001->CanFocus())
        edTA001->SetFocus();
    return false;
}

bool TfrmKWAT27::CheckArrivalDates()
{
    TField* arrival = HeadField("CC010C");
    // An empty date is the required-field check's to report.
    for (const char* name : {"TA019", "TA029"}) {
        TField* date = HeadField(name);
        if (date->AsString().IsEmpty())
            continue;
        if (date->AsString() < arrival->AsString()) {
            Brokers->ShowCodedMessage("E", "100082", {date->DisplayLabel(), arrival->DisplayLabel()});
            return false;
        }
    }
    return true;
}

bool TfrmKWAT27::CheckBatchQuantities()
{
    auto value = [this](const char* name) { return HeadField(name)->AsFloat(); };
    auto rest = [](double a, double b, double c) { return NumberText(a) + "," + NumberText(b) + "," + NumberText(c); };
    const double Q = QtyAdd(value("TAC01"), value("TA008"), rest(value("TA025"), value("TA007"), value("TA032")));
    const double P = value("TA041") + value("TA042") + value("TA031") + value("TA033") + value("TAC03");

    // The last confirmed inspection of every batch of this arrival line.
    const AnsiString query =
        "SELECT A.TA001,A.TA002,A.TA003,A.TA026,A.TAC04,A.TA008,A.TAC01,A.TA025,A.TA007,A.TA032,"
        "COALESCE(A.TA041,0)+COALESCE(A.TAC03,0)+COALESCE(A.TA042,0)+COALESCE(A.TA031,0)+COALESCE(A.TA033,0) AS QTYP "
        "FROM $$QMSTA A WHERE A.TA001=" + QuotedStr(HeadField("TA001")->AsString())
        + " AND A.TA002=" + QuotedStr(HeadField("TA002")->AsString())
        + " AND A.TA003=" + QuotedStr(HeadField("TA003")->AsString())
        + " AND A.TA014='Y' AND A.TA026=(SELECT MAX(B.TA026) FROM $$QMSTA B WHERE B.TA001=A.TA001"
          " AND B.TA002=A.TA002 AND B.TA003=A.TA003 AND B.TAC04=A.TAC04 AND B.TA014='Y') ORDER BY A.TAC04";
    Variant rows;
    Brokers->CallCounter("SimpleSQL",
        VarArrayOf({query, "TA001,TA002,TA003,TA026,TAC04,TA008,TAC01,TA025,TA007,TA032,QTYP", Brokers->Database, "N"}),
        rows);

    double SQ = 0, SP = 0;
    bool found = false;
    const AnsiString batch = HeadField("TAC04")->AsString();
    if (VarIsArray(rows)) {
        for (int r = VarArrayLowBound(rows, 1); r <= VarArrayHighBound(rows, 1); ++r) {
            const Variant row = rows[r];
            if (!VarIsArray(row))
                continue;
            const int o = VarArrayLowBound(row, 1);
            auto number = [&](int i) {
                const Variant v = row[o + i];
                return VarIsNull(v) || VarIsEmpty(v) ? 0.0 : v.AsDouble();
            };
            const double qr = QtyAdd(number(6), number(5), rest(number(7), number(8), number(9)));
            SQ = QtyAdd(SQ, number(5),
                NumberText(number(6)) + "," + rest(number(7), number(8), number(9)));
            SP += number(10);
            if (Trim(VarToStr(row[o + 4])) == Trim(batch)) {
                found = true;
                // The server sums in its own arithmetic: equal within the
                // usual tolerance is equal.
                if (CompareFloat(qr, Q) != 0 || CompareFloat(number(10), P) != 0) {
                    TStrings* lines = memLNG->Lines();
                    Brokers->ShowCodedMessage(
                        "E", "000032", {lines->Strings(9) + lines->Strings(10) + lines->Strings(11)});
                    return false;
                }
            }
        }
    }
    if (!found) {
        SQ += Q;
        SP += P;
    }
    if (CompareFloat(SQ, value("CD008C")) > 0 || CompareFloat(SP, value("CD023C")) > 0) {
        const bool byPackage = Brokers->GetSysValue("SYS024") == "3";
        const bool retainFlag = HeadField("TA001C2")->AsString() == "Y";
        const char* code = byPackage ? (retainFlag ? "200490" : "200491") : (retainFlag ? "200428" : "200429");
        Brokers->ShowCodedMessage("E", code, {""});
        return false;
    }
    return true;
}

bool TfrmKWAT27::CheckRetainedSample()
{
    if (CompareFloat(HeadField("TA032")->AsFloat(), 0) == 0 && CompareFloat(HeadField("TA033")->AsFloat(), 0) == 0)
        return true;
    TField* warehouse = HeadField("TA036");
    if (warehouse->AsString().IsEmpty()) {
        Brokers->ShowCodedMessage("E", "000003", {warehouse->DisplayLabel()});
        return false;
    }
    if (Brokers->GetSysValue("SYS093") == "Y") {
        TField* location = HeadField("TA037");
        if (location->AsString().IsEmpty()) {
            Brokers->ShowCodedMessage("E", "000003", {location->DisplayLabel()});
            return false;
        }
        if (location->AsString() == "**********") {
            Brokers->ShowCodedMessage("E", "200420", {""});
            return false;
        }
    }
    return true;
}

bool TfrmKWAT27::DoSave()
{
    TdmKWAT27* dm = Dm();
    TClientDataSet* head = dm->cdsMain;
    {
        // However the checks end, the head is back in edit so that the user
        // can correct it and save again.
        TScopeExit backToEdit([this, head] {
            if (head->Active() && !Editing(head)) {
                head->Edit();
                // The save command stays on for the corrected document.
                UpdateCommands();
            }
        });
        if (!CheckDuplicateKey() || !CheckArrivalDates())
            return false;
        if (Editing(head))
            head->Post();
        if (!CheckBatchQuantities() || !CheckRetainedSample())
            return false;
    }
    if (Editing(dm->cdsBody1))
        dm->cdsBody1->Post();
    return TfrmDouble::DoSave();
}

bool TfrmKWAT27::CheckRequired(TDataSet* DataSet)
{
    if (!TfrmDouble::CheckRequired(DataSet))
        return false;
    TdmKWAT27* dm = Dm();
    if (FFormState == 0 || DataSet != dm->cdsBody1)
        return true;
    // The decisive-item rule of the quality settings: a rejected decisive
    // item rejects (or sends to re-inspection) a document judged accepted.
    const Variant settings = QualitySettings();
    TField* judgement = HeadField("TA011");
    if (VarIsArray(settings) && VarToStr(settings[VarArrayLowBound(settings, 1)]) == "1"
        && DataSet->FieldByName("TB010")->AsString() == "N" && judgement->AsString() == "2"
        && DataSet->FieldByName("TB023")->AsString() == "Y") {
        // A document without a re-inspection mode is rejected outright.
        SetFieldText(judgement, FReinspectMode == "2" ? "5" : "3");
    }
    if (DataSet->FieldByName("TB007")->AsFloat() > DataSet->FieldByName("TB008")->AsFloat()) {
        Brokers->ShowCodedMessage("E", "100082", {"RE", "AC"});
        Abort();
    }
    return true;
}

bool TfrmKWAT27::BeforeConfirm(std::uint8_t Action)
{
    const bool result = TfrmDouble::BeforeConfirm(Action);
    if (Action != 3)
        return result;
    Variant row;
    const AnsiString supplier = HeadField("CC005C")->AsString();
    if (Brokers->CheckValue("PURMA", "01", VarArrayOf({supplier}), row) && VarIsArray(row)
        && VarArrayHighBound(row, 1) - VarArrayLowBound(row, 1) >= 12
        && VarToStr(row[VarArrayLowBound(row, 1) + 12]) == "3")
        Brokers->ShowCodedMessage("W", "100112", {""});
    return result;
}

// ---------------------------------------------------------------------------
// The re-inspection copy

void TfrmKWAT27::btnCopyClick(TObject*)
{
    for (int i = 0; i <= 4; ++i)
        CopySource.PutElement(AnsiString(), {i});
    if (!CopyDialog)
        return;
    if (CopyDialog->ShowModal() == mrOk)
        CopyInspection();
}

void TfrmKWAT27::CopyInspection()
{
    TdmKWAT27* dm = Dm();
    // A copy makes a new document: over a stored one it would change its
    // keys under its items.
    if (FFormState != 2)
        return;
    GenerateOnEnter = false;
    TScopeExit generateAgain([this] { GenerateOnEnter = true; });

    Variant heads;
    if (!Brokers->QueryData("C", "88", CopySource, heads) || !VarIsArray(heads))
        return;
    const Variant H = heads[VarArrayLowBound(heads, 1)];
    const int h = VarArrayLowBound(H, 1);
    auto source = [this](int i) { return VarToStr(CopySource[i]); };
    auto set = [this](const char* name, const AnsiString& text) { SetFieldTextNoValidate(HeadField(name), text); };
    auto check = [this](const char* name, const AnsiString& text) { SetFieldText(HeadField(name), text); };
    const AnsiString today = Today();
    set("TA001", source(0));
    set("TA002", source(1));
    check("TA003", source(2));
    set("TA004", today);
    set("TA005", VarToStr(H[h + 0]));
    set("TA006", VarToStr(H[h + 1]));
    set("TA007", "0");
    set("TA008", "0");
    set("TA009", VarToStr(H[h + 2]));
    set("TA010", VarToStr(H[h + 3]));
    set("TA011", "2");
    set("TA012", VarToStr(H[h + 4]));
    set("TA013", "0");
    set("TA014", "N");
    set("TA015", VarToStr(H[h + 5]));
    for (const char* name : {"TA016", "TA017", "TA018"})
        set(name, "");
    // The closing-date rule judges the new document's date.
    check("TA019", today);
    set("TA020", "");
    Variant signOff;
    const bool signs = Brokers->CheckValue("ADMMQ", "02", VarArrayOf({Brokers->ProgramID, source(0)}), signOff)
        && VarIsArray(signOff) && VarArrayHighBound(signOff, 1) >= VarArrayLowBound(signOff, 1);
    set("TA021", signs ? "0" : "N");
    for (const char* name : {"TA022", "TA023", "TA024", "TA025"})
        set(name, "0");
    set("TA026", PadLeft(IntToStr(StrToIntDef(source(4), 0) + 1), 4, '0'));
    set("TA027", StoredProgramText(5));
    set("TA028", VarToStr(H[h + 6]));
    set("TA029", today);
    for (const char* name : {"TA031", "TA032", "TA033", "TA041", "TA042"})
        set(name, "0");
    set("TA034", "N");
    for (const char* name : {"TA035", "TA036", "TA037"})
        set(name, "");
    set("TAC01", "0");
    set("TAC03", "0");
    check("TAC04", source(3));
    if (!chkTA034->Enabled()) {
        set("TA036", "");
        set("TA036C", "");
        check("TA034", "N");
        set("TA037", "");
    }

    Variant rows;
    if (!Brokers->QueryData("C", "89", CopySource, rows) || !VarIsArray(rows))
        return;
    TClientDataSet* body = dm->cdsBody1;
    body->DisableControls();
    TScopeExit enable([body] { body->EnableControls(); });
    // The rows are replaced with the page filter off; the page shown on
    // the tab then shows only its own kind of items again, also when the
    // copy stops at a row.
    TScopeExit page([this, dm, body] {
        if (!Editing(body))
            dm->ShowBodyPage(TabSet1->TabIndex());
    });
    // The copy's items replace what the body held (generated items), so
    // that no item is there twice.
    body->SetFiltered(false);
    if (Editing(body))
        body->Cancel();
    while (!body->IsEmpty()) {
        body->First();
        body->Delete();
    }
    for (int r = VarArrayLowBound(rows, 1); r <= VarArrayHighBound(rows, 1); ++r) {
        const Variant R = rows[r];
        const int o = VarArrayLowBound(R, 1);
        auto col = [&](int i) { return VarToStr(R[o + i]); };
        if (col(0).IsEmpty())
            continue;
        body->Append();
        auto put = [body](const char* name, const AnsiString& text) {
            SetFieldTextNoValidate(body->FieldByName(name), text);
        };
        put("TB001", HeadField("TA001")->AsString());
        put("TB002", HeadField("TA002")->AsString());
        put("TB003", HeadField("TA003")->AsString());
        put("TB014", HeadField("TA026")->AsString());
        put("TBC01", HeadField("TAC04")->AsString());
        put("TB015", col(7));
        put("TB016", col(8));
        put("TB004", col(0));
        put("TB005", col(1));
        put("TB006", col(2));
        put("TB007", col(3));
        put("TB008", col(4));
        put("TB009", "0");
        put("TB010", "Y");
        // The new document is not confirmed, nor are its items.
        put("TB011", "N");
        put("TB012", col(5));
        put("TB013", col(6));
        put("TB017", "0");
        put("TB018", "");
        put("TB019", col(9));
        put("TB020", col(10));
        put("TB021", col(11));
        put("TB022", col(12));
        put("TB023", col(13));
        // An item missing from the item table stops the copy (E 000001);
        // the rows copied before it stay, its own row goes.
        Variant item;
        try {
            dm->CheckCodeValue(body->FieldByName("TB004"), "QMSME", "03", VarArrayOf({col(0), col(7)}), item, "E");
        } catch (...) {
            if (body->State() == dsInsert)
                body->Cancel();
            throw;
        }
        if (VarIsArray(item))
            put("TB004C", VarToStr(item[VarArrayLowBound(item, 1)]));
        body->Post();
    }
}

// ---------------------------------------------------------------------------
// The measured-results program

AnsiString MeasuredResultsCondition(TDataSet* Body)
{
    auto q = [Body](const char* name) { return QuotedStr(Body->FieldByName(name)->AsString()); };
    return " TZ001C = " + q("TB001") + " and " + " TZ002C = " + q("TB002") + " and " + " TZ003C = " + q("TB003")
        + " and " + " TZ005C = " + q("TB014") + " and " + " TZ013C = " + q("TB004") + " and " + " TZC01C = "
        + q("TBC01") + " ";
}

AnsiString MeasuredDocumentCondition(TDataSet* Body)
{
    auto q = [Body](const char* name) { return QuotedStr(Body->FieldByName(name)->AsString()); };
    return "TA001=" + q("TB001") + " and   TA002=" + q("TB002") + "  and TA003=" + q("TB003") + "  and TA026="
        + q("TB014") + "  and TAC04=" + q("TBC01");
}

void TfrmKWAT27::btnKWAT25Click(TObject*)
{
    TdmKWAT27* dm = Dm();
    TClientDataSet* body = dm->cdsBody1;
    if (!body->Active() || body->IsEmpty())
        return;
    const Variant param = VarArrayOf({MeasuredResultsCondition(body),
        VarArrayOf({"QMSTB", "TB017", "TB001,TB002,TB003,TB014,TB004,TBC01"})});
    // The values may be changed only by a user who may change this
    // document now; everyone else only looks.
    const bool mayChange = HeadField("TA014")->AsString() != "Y" && CommandAllowed('E') && !IsConfirmedOrVoid()
        && !IsSignOffLocked();
    const Variant mode = VarArrayOf({10, mayChange ? 8 : 256, Variant()});
    const AnsiString where = MeasuredDocumentCondition(body);
    Variant result;
    Brokers->RunProgram("KWAT25", param, mode, result, true);
    AnsiString order = FOrderBy;
    if (auto* qbe = dynamic_cast<TQBEForm*>(FQBEForm)) {
        AnsiString ignored;
        qbe->GetCondition(ignored, order);
    }
    SetCondition(dm->cdsMain, where, order);
}
