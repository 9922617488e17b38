// The master-detail form's document state, saving, refreshing and printing.
#include "framework/DoubleCF.h"

#include "framework/KnlBase.h"
#include "framework/QvQBE.h"
#include "framework/knlRadical.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/db/DocumentState.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/Screen.h"
#include "platform/ui/stdctrls/ExtCtrls.h"

#include <charconv>
#include <vector>

namespace {

bool IsEditing(TDataSet* ds) { return ds->State() == dsEdit || ds->State() == dsInsert; }

bool IsNumericKey(TField* f)
{
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftLargeint: case ftCurrency: case ftBCD:
        return true;
    default:
        return false;
    }
}

// A key value as a literal the server binds: numbers in the invariant form
// (never the locale's decimal comma), everything else (bytes included) as a
// quoted text with its quotes doubled.
AnsiString Literal(TField* f)
{
    if (!IsNumericKey(f))
        return QuotedStr(f->AsString());
    if (f->IsNull())
        return "0";
    if (f->DataType() == ftFloat || f->DataType() == ftCurrency || f->DataType() == ftBCD) {
        char buffer[64];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, f->AsFloat());
        return AnsiString(std::string(buffer, r.ptr));
    }
    return IntToStr(f->AsLargeInt());
}

std::vector<AnsiString> Items(const AnsiString& list)
{
    std::vector<AnsiString> out;
    for (int i = 1; i <= TokenCount(list, ","); ++i) {
        AnsiString item = Trim(GetToken(list, ",", i));
        if (const int blank = item.Pos(" "))
            item = item.SubString(1, blank - 1);
        if (!item.IsEmpty())
            out.push_back(item);
    }
    return out;
}

// The date a head field holds as YYYYMMDD digits (0 for none).
long DateNumber(TField* f)
{
    if (!f || f->IsNull())
        return 0;
    if (f->DataType() == ftDate || f->DataType() == ftDateTime)
        return StrToIntDef(FormatDateTime("yyyymmdd", f->AsDateTime()), 0);
    return StrToIntDef(Trim(f->AsString()).SubString(1, 8), 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Document state

bool TfrmDouble::IsConfirmedOrVoid()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || !FConfirmField || !dm->cdsMain->Active() || dm->cdsMain->IsEmpty() || FConfirmField->IsNull())
        return false;
    return IsConfirmedOrVoidCode(Trim(FConfirmField->AsString()).str());
}

bool TfrmDouble::IsSignOffLocked()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || !FSignOffStatusField || !dm->cdsMain->Active() || dm->cdsMain->IsEmpty())
        return false;
    return IsSignOffLockedStatus(Trim(FSignOffStatusField->AsString()).str());
}

bool TfrmDouble::IsAfterClosingDate()
{
    if (!FClosingDateCheck || FClosingDate <= 0)
        return true;
    TdmDouble* dm = DoubleModule();
    TField* f = dm ? dm->cdsMain->FindField(dm->FDocDateField) : nullptr;
    if (!f)
        return true;
    const long closing = StrToIntDef(FormatDateTime("yyyymmdd", FClosingDate), 0);
    return DateNumber(f) > closing;
}

void TfrmDouble::ApplyMappedFieldsToBody()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || !dm->cdsBody1->Active())
        return;
    TClientDataSet* b = dm->cdsBody1;
    if (IsEditing(b))
        b->Post();
    if (!dm->HasMappedFields())
        return;
    // Every body row of the head takes the head's values (a void reaches
    // them all), not only the rows the page filter shows.
    const bool filtered = b->Filtered();
    TScopeExit refilter([&] { b->SetFiltered(filtered); });
    b->SetFiltered(false);
    if (b->IsEmpty())
        return;
    TDataSourceEventRec events;
    SaveAndClearDataSourceEvents(dm->dsBody1, events);
    TControlsDisabled quiet(*b);
    const TBookmark at = b->GetBookmark();
    TScopeExit restore([&] {
        if (IsEditing(b))
            b->Cancel();
        if (b->BookmarkValid(at))
            b->GotoBookmark(at);
        RestoreDataSourceEvents(dm->dsBody1, events);
    });
    // The rows are visited by bookmark: a post moves a row under an index
    // on the fields it changes (FLAG, say), so a walk by position would
    // skip some and meet others twice.
    std::vector<TBookmark> rows;
    for (b->First(); !b->Eof(); b->Next())
        rows.push_back(b->GetBookmark());
    for (const TBookmark& row : rows) {
        if (!b->BookmarkValid(row))
            continue;
        b->GotoBookmark(row);
        dm->CopyMappedFields();
        // The body's own events are off; a row changed here is stamped all
        // the same, or its save count would fall behind the server's and
        // its next save be refused as someone else's change.
        if (IsEditing(b)) {
            dm->StampAuditFields(b);
            b->Post();
        }
    }
}

// ---------------------------------------------------------------------------
// Key conditions

AnsiString TfrmDouble::BuildHeadKeyCondition(const AnsiString& NewNumber)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return {};
    const AnsiString table = Trim(dm->FMainTable);
    const AnsiString numbering = dm->TdmSingle::GetAutoNumberField();
    AnsiString condition;
    for (const AnsiString& key : Items(dm->FKeyFields)) {
        TField* f = dm->cdsMain->FindField(key);
        if (!f)
            continue;
        const AnsiString column = table.IsEmpty() ? key : table + "." + key;
        const AnsiString value =
            !NewNumber.IsEmpty() && SameText(key, numbering) ? QuotedStr(NewNumber) : Literal(f);
        condition += (condition.IsEmpty() ? "" : " and ") + column + "=" + value;
    }
    return condition;
}

AnsiString TfrmDouble::BuildRefreshCondition()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return {};
    const AnsiString table = Trim(dm->FMainTable);
    const std::vector<AnsiString> keys = Items(dm->FKeyFields);
    AnsiString terms, combinedValue, combinedExpr;
    bool allText = true;
    int used = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        TField* f = dm->cdsMain->FindField(keys[i]);
        if (!f)
            continue;
        ++used;
        const bool last = i + 1 == keys.size();
        const AnsiString column = table.IsEmpty() ? keys[i] : table + "." + keys[i];
        terms += (terms.IsEmpty() ? "" : " and ") + column + (last ? ">=" : "=") + Literal(f);
        if (IsNumericKey(f)) {
            allText = false;
            continue;
        }
        AnsiString padded = f->AsString();
        while (padded.Length() < f->Size())
            padded += " ";
        combinedValue += padded;
        const AnsiString expr =
            SQLType == 1 ? "RPAD(" + column + "," + IntToStr(f->Size()) + ",' ')" : column;
        combinedExpr += (combinedExpr.IsEmpty() ? "" : (SQLType == 1 ? "||" : "+")) + expr;
    }
    if (used == 0)
        return {};
    AnsiString condition = allText && used > 1 ? combinedExpr + ">=" + QuotedStr(combinedValue) : terms;
    AnsiString where;
    if (auto* qbe = dynamic_cast<TQBEForm*>(FQBEForm))
        where = Trim(qbe->GetWhere());
    // The query's own condition may hold OR: it is bracketed, so that it
    // narrows the keys' range instead of widening it.
    if (!where.IsEmpty())
        condition = "(" + condition + ") and (" + where + ")";
    return condition;
}

void TfrmDouble::ReadHeadBy(const AnsiString& Where)
{
    TdmDouble* dm = DoubleModule();
    if (!dm || Where.IsEmpty())
        return;
    const TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    TScopeExit back([&] { Screen->SetCursor(cursor); });
    SetCondition(dm->cdsMain, Where, "");
}

// ---------------------------------------------------------------------------
// Saving

bool TfrmDouble::DoSave()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    TClientDataSet* h = dm->cdsMain;
    TClientDataSet* b = dm->cdsBody1;
    bool result = false;
    TScopeExit failed([&] { FLastSaveFailed = !result; });
    auto backToEdit = [&] {
        if (h->Active() && h->State() == dsBrowse && !h->IsEmpty())
            h->Edit();
    };

    // 1. Pending rows are posted (their checks may refuse the save).
    if (b->Active() && IsEditing(b))
        b->Post();
    if (IsEditing(h))
        h->Post();
    const bool adding = FFormState == 2;
    // 2. The number the user saw before the server numbers the document.
    const AnsiString numbering = dm->TdmSingle::GetAutoNumberField();
    FDocNoBeforeSave = "";
    if (dm->AutoNumber())
        if (TField* f = h->FindField(numbering))
            FDocNoBeforeSave = f->AsString();

    // 3. The empty-body rule.
    if (EmptyBodyRefusesSave()) {
        btnOK->SetEnabled(true);
        miOK->SetEnabled(true);
        backToEdit();
        return false;
    }
    // 4. The keys of the document as they are now.
    dm->SaveKeyValues();
    // 5. The closing date; the user corrects the date in the same edit.
    if (!IsAfterClosingDate()) {
        Brokers->ShowCodedMessage("E", "000009");
        backToEdit();
        return false;
    }

    // 6. The save.
    bool applied = false;
    AnsiString newNumber;
    auto finish = [&] { ShowSavedDocument(adding, newNumber); };
    // A save cut short shows what was stored, or else leaves the input in edit.
    auto interrupted = [&] {
        if (applied)
            finish();
        else
            backToEdit();
    };
    try {
        {
            // 6.1 The head's values reach every body row, with the head's
            // data-source events out of the way; they are back on every path.
            TDataSourceEventRec events;
            SaveAndClearDataSourceEvents(dm->dsMain, events);
            TScopeExit restore([&] { RestoreDataSourceEvents(dm->dsMain, events); });
            if (h->State() == dsBrowse && !h->IsEmpty())
                h->Edit();
            ApplyMappedFieldsToBody();
            if (adding)
                dm->CopyKeysToBody();
            if (IsEditing(h))
                h->Post();
        }
        // 6.2 - 6.4
        dm->AppServer.OleProcedure("SetIsSeq", dm->AutoNumber());
        btnOK->SetEnabled(false);
        miOK->SetEnabled(false);
        applied = dm->ApplyDataSet(h);
        result = applied;
        if (applied) {
            // 6.5
            h->MergeChangeLog();
            gdBody1->SetKeyOptions(gdBody1->KeyOptions() >> dgAllowInsert >> dgAllowDelete);
            AfterSave();
            if (adding)
                AfterNewDocumentSaved(numbering, newNumber);
        }
    } catch (const EAbort&) {
        interrupted();
        // The user stopped the save (a question answered Cancel): nothing
        // was stored, and OK stays for the save the user comes back to.
        if (!applied) {
            btnOK->SetEnabled(true);
            miOK->SetEnabled(true);
        }
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog("Radical", AnsiString("DoubleCF-876 :") + e.what(), "D");
        // The caller shows the failure itself; the user's input stays in
        // edit for another try.
        interrupted();
        throw;
    }
    if (applied) {
        finish();
        return true;
    }
    // 7. Not applied: the user's input stays in edit for another try.
    if (KeepEditAfterSaveError()) {
        btnOK->SetEnabled(true);
        miOK->SetEnabled(true);
    } else {
        Brokers->ShowCodedMessage("E", "000008");
        btnOK->SetEnabled(false);
        miOK->SetEnabled(false);
    }
    backToEdit();
    return false;
}

bool TfrmDouble::EmptyBodyRefusesSave()
{
    TClientDataSet* b = DoubleModule()->cdsBody1;
    if (!(pgBody->Visible() && gdBody1->Visible() && pgBody->Height() > 5 && b->Active() && b->IsEmpty()
            && (FEmptyBodyRule == 1 || FEmptyBodyRule == 2)))
        return false;
    AnsiString text;
    GetLangMsg("TfrmDouble", "sNoBodyRec", GB("单身没有资料"), true, text);
    if (FEmptyBodyRule == 2) {
        Brokers->ShowCodedMessage("E", "000032", {text});
        return true;
    }
    return Brokers->ShowCodedMessage("W", "100079", {text}, 936, false) != mrOk;
}

void TfrmDouble::AfterNewDocumentSaved(const AnsiString& Numbering, AnsiString& NewNumber)
{
    TdmDouble* dm = DoubleModule();
    NewNumber = Trim(VarToStr(dm->AppServer.OleFunction("WhatIs", "SEQNO")));
    FNewDocNo = NewNumber;
    if (dm->AutoNumber() && !NewNumber.IsEmpty() && NewNumber != FDocNoBeforeSave) {
        TField* f = dm->cdsMain->FindField(Numbering);
        Brokers->ShowCodedMessage("I", "000006", {f ? f->DisplayLabel() : Numbering, NewNumber});
    }
    if (CanSendForSignOff(3)) {
        if (FAutoSendMode == "Y" || FAutoSendMode == "C")
            SendForSignOff(3);
    } else if (FAutoConfirmAfterSave == 1 && FCanConfirm && (HostRights & hrConfirm)) {
        ChangeConfirmState(3, false);
    }
    if (FPrintAfterSave == 1) {
        FPrintPreview = false;
        DoPrint();
    }
}

void TfrmDouble::ShowSavedDocument(bool Adding, const AnsiString& NewNumber)
{
    TdmDouble* dm = DoubleModule();
    if (FCloseAfterSave) {
        SetFormState(0);
        Close();
    } else if (FIsKeepOnAdd && Adding) {
        FRefreshFromCurrent = true;
        DoAdd(false);
    } else {
        const bool confirmedAfterSave = Adding && FAutoConfirmAfterSave == 1 && FCanConfirm && (HostRights & hrConfirm);
        if (confirmedAfterSave) {
            ReadHeadBy(BuildHeadKeyCondition(dm->AutoNumber() ? NewNumber : AnsiString()));
            FRefreshFromCurrent = true;
        } else {
            FRefreshFromCurrent = false;
        }
        SetFormState(0);
        if (Adding && !confirmedAfterSave && dm->AutoNumber() && !NewNumber.IsEmpty() && NewNumber != FDocNoBeforeSave)
            ReadHeadBy(BuildHeadKeyCondition(NewNumber));
    }
    ApplyRights();
}

// ---------------------------------------------------------------------------
// Refreshing and printing

void TfrmDouble::RefreshData()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || !dm->cdsMain->Active() || dm->cdsMain->IsEmpty() || FFormState != 0)
        return;
    if (!FRefreshFromCurrent) {
        const AnsiString where = BuildHeadKeyCondition();
        FRefreshFromCurrent = true;
        SetCondition(dm->cdsMain, where, "");
        return;
    }
    auto* qbe = dynamic_cast<TQBEForm*>(FQBEForm);
    SetCondition(dm->cdsMain, BuildRefreshCondition(), qbe ? qbe->FOrderBy : AnsiString());
}

bool TfrmDouble::BuildPrintParams(Variant& Params, Variant& Keys)
{
    TdmDouble* dm = DoubleModule();
    Params = VarArrayOf({Brokers->UserID, Brokers->CompanyID, ReportID, static_cast<int>(Handle())});
    std::vector<Variant> keys;
    if (dm) {
        const std::vector<AnsiString> names = Items(dm->FKeyFields);
        for (std::size_t i = 0; i < names.size(); ++i) {
            TField* f = dm->cdsMain->FindField(names[i]);
            AnsiString text = f ? f->AsString() : AnsiString();
            if (i + 1 == names.size() && FFormState == 2 && dm->AutoNumber())
                text = FNewDocNo;
            keys.push_back(text);
        }
    }
    Keys = VarArrayOf({false, VarArrayOf(std::span<const Variant>(keys))});
    return true;
}

bool TfrmDouble::DoPrint()
{
    if (!DoubleModule() || !CommandAllowed('P') || ReportID.IsEmpty())
        return false;
    Variant params, keys;
    if (!BuildPrintParams(params, keys))
        return false;
    if (FPrintPreview && keys.IsArray())
        keys.PutElement(Variant(true), {0});
    if (!TBrokers::IsPresent(Brokers->HostObject))
        return false;
    return OpenReport(params, keys);
}
