// The single-table form's links: a head-grid column the program names
// leads to another program, opened on the row's key when the user clicks
// the underlined value.

#include "framework/SingleCF.h"

#include "framework/knlRadical.h"

#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Forms.h"

#include <vector>

namespace {

// Marks the head-grid columns that lead to another program and opens that program on a click made
// with Ctrl held. LoadLinkFields reads the column names from ADMMR into FLinkFields, which the
// colouring and the mouse handlers consult. Mouse movement sets or clears FLinkArmed, and
// mouse-down acts on that flag, so a move over the cell has to come before the click. FollowLink
// then picks one ADMMR row for the clicked column, LinkCondition turns it into a condition, and
// RunProgram receives both. Links are drawn and armed in form state 0.
const char kLinkSeparator = '\x03';

// The colour string's value of Name ("msg=...;"), empty when missing.
AnsiString ColorValue(const AnsiString& colors, const AnsiString& name)
{
    // A hit counts at the start of the text or right after a semicolon. In "xmsg=1;msg=A" the
    // search for "msg" passes over the hit inside "xmsg" and returns "A". The last value needs no
    // closing semicolon.
    const std::string& s = colors.str();
    const std::string key = name.str() + "=";
    std::size_t at = 0;
    while ((at = s.find(key, at)) != std::string::npos) {
        if (at == 0 || s[at - 1] == ';') {
            const std::size_t start = at + key.size();
            const std::size_t end = s.find(';', start);
            const std::string value = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // A value that is just one single quote is treated as empty.
            return value == "'" ? AnsiString() : AnsiString(value);
        }
        at += key.size();
    }
    return AnsiString();
}

} // namespace

// ---------------------------------------------------------------------------
// Links

void TfrmSingle::LoadLinkFields()
{
    // Cleared before the query, so a failed load leaves the form without links instead of with an
    // outdated list.
    FLinkFields = "";
    FLinkArmed = false;
    try {
        const Variant rows =
            SimpleSql("SELECT MR004,MR005 FROM ADMMR WHERE MR001= " + QuotedStr(Brokers->ProgramID), "MR004,MR005");
        std::vector<AnsiString> names;
        for (const auto& row : SqlRows(rows))
            for (const AnsiString& v : row) {
                const AnsiString name = UpperCase(Trim(v));
                // Both columns of a row usually name fields, and often the same one. Rows (TA015,
                // TA015) and (ta001, blank) give the two names TA015 and TA001, in the order first
                // met.
                if (!name.IsEmpty() && std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
        for (const AnsiString& name : names)
            FLinkFields += (FLinkFields.IsEmpty() ? AnsiString() : AnsiString(std::string(1, kLinkSeparator))) + name;
    } catch (const EAbort&) {
        // EAbort has to be caught ahead of the general handler, which would log it and carry on
        // instead of passing it to the caller.
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog(Brokers->ProgramID, AnsiString("SingleCF LoadLinkFields: ") + e.what(), "D");
    }
}

namespace {

// A whole name of the #3-separated list, letter case ignored.
bool IsLinkField(const AnsiString& list, const AnsiString& name)
{
    if (name.IsEmpty())
        return false;
    // Comparing whole tokens keeps TA01 from matching a list that holds TA015, which a plain text
    // search would do.
    for (int i = 1; i <= TokenCount(list, AnsiString(std::string(1, kLinkSeparator))); ++i)
        if (SameText(GetToken(list, AnsiString(std::string(1, kLinkSeparator)), i), name))
            return true;
    return false;
}

} // namespace

bool TfrmSingle::IsLinkFieldName(const AnsiString& Name) const { return IsLinkField(FLinkFields, Name); }

void TfrmSingle::gdHeadCalcCellColors(TObject*, TField* Field, TGridDrawState, bool, TFont* AFont, TBrush* ABrush)
{
    // Each cell starts from plain black, so the link style of one cell does not carry over to the
    // next one painted with the same font.
    AFont->SetColor(clBlack);
    AFont->SetStyle({});
    if (FFormState == 0 && Field && IsLinkField(FLinkFields, Field->FieldName())) {
        AFont->SetColor(clBlue);
        AFont->SetStyle({fsUnderline});
    }
    // The rules paint over the link colours.
    ApplyHeadColorRules(Field, AFont, ABrush);
}

void TfrmSingle::LinkOff()
{
    gdHead->SetHint("");
    gdHead->SetShowHint(false);
    gdHead->SetCursor(crDefault);
    FLinkArmed = false;
}

void TfrmSingle::gdHeadMouseMove(TObject*, TShiftState Shift, int X, int Y)
{
    // Outside state 0 the handler leaves hint, cursor and FLinkArmed as they are.
    TdmSingle* dm = SingleModule();
    if (!dm || FFormState != 0)
        return;
    const bool ctrl = Shift.Contains(ssCtrl);
    if (!ctrl)
        gdHead->SetCursor(crDefault);
    const TGridCoord cell = gdHead->MouseCoord(X, Y);
    const int column = gdHead->ColumnAt(cell.X);
    // The column is checked against both ends of the column list because the mouse may be outside
    // the data columns; no field then means no link.
    TField* f = column >= 0 && column < gdHead->Columns()->Count() ? gdHead->Columns()->Items(column)->Field() : nullptr;
    // An empty cell has no key to open a program with, and rows above TitleOffset are titles, so
    // neither is a link.
    if (f && !f->Text().IsEmpty() && IsLinkField(FLinkFields, UpperCase(f->FieldName()))
        && cell.Y >= gdHead->TitleOffset()) {
        AnsiString hint;
        GetLangMsg("TfrmSingle", "sGridHint", GB("按住CTRL并单击鼠标以跟踪链接"), true, hint);
        gdHead->SetHint(hint);
        gdHead->SetShowHint(true);
        gdHead->SetCursor(ctrl ? crHandPoint : crDefault);
        // Armed just while Ctrl is down. Without it the hint still appears, but a click remains an
        // ordinary click.
        FLinkArmed = ctrl;
    } else {
        LinkOff();
    }
    // LinkOff empties the hint, so a hint present here is the link's own and takes precedence over
    // the colour rule's message.
    if (!gdHead->Hint().IsEmpty() || !FColorManage || !dm->cdsMainColor->Active()
        || !dm->cdsMainColor->FindField("gdHead"))
        return;
    std::vector<Variant> values;
    for (int i = 1; i <= TokenCount(dm->FKeyFields, ","); ++i) {
        TField* key = dm->cdsMain->FindField(Trim(GetToken(dm->FKeyFields, ",", i)));
        values.push_back(key ? key->AsString() : AnsiString());
    }
    try {
        // Locate takes a plain value for one key field and an array for several. The field list
        // changes to match its syntax: "TA001,TA002" becomes "TA001;TA002".
        const Variant keys = values.size() == 1 ? values[0] : VarArrayOf(std::span<const Variant>(values));
        if (dm->cdsMainColor->Locate(StringReplace(dm->FKeyFields, ",", ";", {rfReplaceAll}), keys, {})) {
            const AnsiString msg = ColorValue(dm->cdsMainColor->FieldByName("gdHead")->AsString(), "msg");
            gdHead->SetHint(VarToStr(ToUI(msg)));
            gdHead->SetShowHint(true);
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // A colour row that cannot be found shows no hint.
    }
}

void TfrmSingle::gdHeadMouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    TdmSingle* dm = SingleModule();
    // Relies on the last mouse move having armed the link; the Shift state of the click itself is
    // not looked at.
    if (!dm || Button != mbLeft || !FLinkArmed)
        return;
    FollowLink(gdHead, dm->cdsMain);
    FLinkArmed = false;
}

void TfrmSingle::gdHeadKeyUp(TObject*, WORD&, TShiftState)
{
    // The key is not examined: releasing whichever key disarms the link until the mouse moves
    // again with Ctrl held.
    FLinkArmed = false;
    gdHead->SetCursor(crDefault);
}

// Row holds MR004 to MR009 in order: two source fields, the program, two target fields and the
// separator. The shape of the condition depends on whether the two sources are the same and
// whether the two targets are. An empty result means there is nothing to follow, and FollowLink
// then opens no program.
AnsiString TfrmSingle::LinkCondition(TDataSet* DataSet, const AnsiString (&Row)[6]) const
{
    const AnsiString& A = Row[0];
    const AnsiString& B = Row[1];
    const AnsiString& X = Row[3];
    const AnsiString& Y = Row[4];
    const AnsiString& SEP = Row[5];
    // A blank name and a field the dataset lacks both read as empty text.
    auto text = [&](const AnsiString& name) {
        TField* f = name.IsEmpty() ? nullptr : DataSet->FindField(name);
        return f ? f->AsString() : AnsiString();
    };
    const AnsiString VA = text(A);
    const AnsiString VB = text(B);
    const bool sameSource = SameText(A, B);
    const bool sameTarget = SameText(X, Y);
    if (sameSource && sameTarget)
        return Trim(VA).IsEmpty() ? AnsiString() : X + "=" + QuotedStr(VA);
    if (!sameSource && !sameTarget) {
        // One filled source is enough; the blank one is then compared with an empty literal.
        if (Trim(VA).IsEmpty() && Trim(VB).IsEmpty())
            return AnsiString();
        return X + "=" + QuotedStr(VA) + " and " + Y + "=" + QuotedStr(VB);
    }
    if (!sameSource && sameTarget) {
        if (Trim(VA).IsEmpty() && Trim(VB).IsEmpty())
            return AnsiString();
        // Two sources form one target value: 3401 and 0001 with separator "-" give X='3401-0001'.
        return X + "=" + QuotedStr(VA + SEP + VB);
    }
    // One source field holds both target values.
    if (!SEP.IsEmpty()) {
        const AnsiString L1 = GetToken(VA, SEP, 1);
        const AnsiString L2 = GetToken(VA, SEP, 2);
        if (Trim(L1).IsEmpty() && Trim(L2).IsEmpty())
            return AnsiString();
        // The separator is written as a literal too.
        const AnsiString sepLiteral = QuotedStr(SEP);
        // SQLType 0 joins text with + and compares as many leading characters of each target as
        // its part has. "AB-123" split at "-" gives
        // SUBSTRING(X,1,2)+'-'+SUBSTRING(Y,1,3)='AB-123'. Other types join whole columns with ||.
        if (SQLType == 0)
            return "SUBSTRING(" + X + ",1," + IntToStr(L1.Length()) + ")+" + sepLiteral + "+SUBSTRING(" + Y + ",1,"
                + IntToStr(L2.Length()) + ")=" + QuotedStr(L1 + SEP + L2);
        return X + "||" + sepLiteral + "||" + Y + "=" + QuotedStr(L1 + SEP + L2);
    }
    if (Trim(VA).IsEmpty())
        return AnsiString();
    // Without a separator the value cannot be split, so its first 15 characters are compared with
    // the two targets joined.
    return X + (SQLType == 0 ? "+" : "||") + Y + "=" + QuotedStr(VA.SubString(1, 15));
}

void TfrmSingle::FollowLink(TCustomDBGrid* Grid, TDataSet* DataSet)
{
    if (!Grid || !DataSet || !Grid->SelectedField())
        return;
    const TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    // Declared ahead of the early returns below, so the cursor is put back on each way out,
    // exceptions included.
    TScopeExit back([&] { Screen->SetCursor(cursor); });
    const AnsiString F = Grid->SelectedField()->FieldName();
    TField* source = DataSet->FindField(F);
    if (!source || Trim(source->AsString()).IsEmpty())
        return;
    // A column may have several definitions. MR011 orders them, and the first one decides how the
    // choice is made.
    const auto rows = SqlRows(SimpleSql("SELECT * FROM ADMMR ADMMR WHERE MR001 = " + QuotedStr(Brokers->ProgramID)
            + " AND (MR004 = " + QuotedStr(F) + " OR MR005 = " + QuotedStr(F) + ") ORDER BY MR011",
        "MR002,MR003,MR004,MR005,MR006,MR007,MR008,MR009,MR010,MR011"));
    if (rows.empty() || rows[0].size() < 10)
        return;
    const std::vector<AnsiString>* chosen = &rows[0];
    // MR003 of the first row may name a field of the current record. The row used is then the
    // first whose MR010 equals that field's value; with no match, no program opens. A blank MR003
    // means the first row is used.
    const AnsiString selector = Trim(rows[0][1]);
    if (!selector.IsEmpty()) {
        TField* s = DataSet->FindField(selector);
        const AnsiString S = s ? Trim(s->AsString()) : AnsiString();
        chosen = nullptr;
        for (const auto& row : rows)
            if (row.size() >= 10 && !Trim(row[8]).IsEmpty() && Trim(row[8]) == S) {
                chosen = &row;
                break;
            }
        if (!chosen)
            return;
    }
    // Positions 2 to 7 of the column list are MR004 to MR009, the order LinkCondition expects.
    // Trimming also turns a blank separator into none.
    const AnsiString row[6] = {Trim((*chosen)[2]), Trim((*chosen)[3]), Trim((*chosen)[4]), Trim((*chosen)[5]),
        Trim((*chosen)[6]), Trim((*chosen)[7])};
    const AnsiString P = row[2];
    const AnsiString cond = LinkCondition(DataSet, row);
    if (P.IsEmpty() || cond.IsEmpty())
        return;
    RunProgram(P, cond);
}
