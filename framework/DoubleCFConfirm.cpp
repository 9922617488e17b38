// The master-detail form's confirm, un-confirm, void and cancel of a void,
// one document at a time and over the selected documents.
#include "framework/DoubleCF.h"

#include "framework/QVConfirmDate.h"

#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/db/DocumentState.h"
#include "platform/ole/ComObj.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Screen.h"

#include <array>
#include <vector>

namespace {

bool IsEditing(TDataSet* ds) { return ds->State() == dsEdit || ds->State() == dsInsert; }

// Empty, null and array values become an empty text, so the message code can read a slot of the
// answer without testing its type first.
AnsiString TextOf(const Variant& v)
{
    return v.IsEmpty() || v.IsNull() || v.IsArray() ? AnsiString() : VarToStr(v);
}

// The index is checked against the array's own bounds. A missing or shorter answer reads as an
// empty Variant instead of raising, which TextOf then turns into a blank.
Variant ElementOf(const Variant& v, int i)
{
    if (!v.IsArray() || VarArrayDimCount(v) != 1 || i < VarArrayLowBound(v, 1) || i > VarArrayHighBound(v, 1))
        return Variant();
    return v[i];
}

// Up to ten message arguments from an answer's argument array.
std::array<Variant, 10> MessageArgs(const Variant& list)
{
    std::array<Variant, 10> args;
    // Unused slots hold empty texts: an answer with three arguments leaves seven blanks, and
    // arguments past the tenth are dropped.
    args.fill(Variant(AnsiString()));
    if (list.IsArray() && VarArrayDimCount(list) == 1) {
        const int low = VarArrayLowBound(list, 1);
        for (int i = 0; i < 10 && low + i <= VarArrayHighBound(list, 1); ++i)
            args[static_cast<std::size_t>(i)] = Variant(TextOf(list[low + i]));
    }
    return args;
}

// Accepts a real calendar date written yyyymmdd: "20240229" passes, "20230229" fails in
// TryEncodeDate and "2024-2-9" fails the digit test.
bool IsDateText(const AnsiString& s)
{
    if (s.Length() != 8)
        return false;
    // The digits are checked first, so the StrToInt calls below cannot raise.
    for (int i = 1; i <= 8; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    TDateTime d;
    return TryEncodeDate(StrToInt(s.SubString(1, 4)), StrToInt(s.SubString(5, 2)), StrToInt(s.SubString(7, 2)), d);
}

} // namespace

// ---------------------------------------------------------------------------
// One document

bool TfrmDouble::ChangeConfirmState(std::uint8_t Action, bool AskDate)
{
    // Action 3 confirms, 2 un-confirms, 1 voids and 0 cancels a void. The field is set first
    // because RunConfirmTxn takes the action from it, not from a parameter. Void and its cancel
    // are written to the datasets here; the other two go to the transaction manager.
    FCurrentAction = Action;
    TdmDouble* dm = DoubleModule();
    // Every refusal answers False: the caller must not take it for done.
    if (!dm || !dm->cdsMain->Active() || dm->cdsMain->IsEmpty() || !FConfirmField)
        return false;
    // The commands' rights are asked again here, whatever the buttons show;
    // the server checks them once more.
    const bool allowed = Action == 3 ? FCanConfirm && (HostRights & hrConfirm)
        : Action == 2                ? FCanUnconfirm && (HostRights & hrUnconfirm)
                                     : FCanVoid && (HostRights & hrVoid);
    // FCanVoid and hrVoid cover both the void and its cancel, as they share the last branch above.
    if (!allowed || IsSignOffLocked())
        return false;
    if (!dm->CanModify() || !BeforeConfirm(Action))
        return false;

    if (Action == 1 || Action == 0) {
        TClientDataSet* h = dm->cdsMain;
        const AnsiString code = Trim(FConfirmField->AsString());
        const TConfirmCodeChange change = ConfirmCodeChange(code.str(), Action == 1 ? "V" : "N");
        // The step from the document's present code to the new one must be classed as exactly the
        // one asked for; otherwise the call ends before anything is written.
        if (change != (Action == 1 ? TConfirmCodeChange::Void : TConfirmCodeChange::CancelVoid))
            return false;
        bool result = false;
        try {
            {
                TDataSourceEventRec events;
                // The data source's events are held off while the state changes and the code is
                // written. The scope guard puts them back even when the edit or the post raises.
                SaveAndClearDataSourceEvents(dm->dsMain, events);
                TScopeExit restore([&] { RestoreDataSourceEvents(dm->dsMain, events); });
                SetFormState(1);
                h->Edit();
                SetFieldText(FConfirmField, Action == 1 ? "V" : "N");
                // A void is a change of the document like any other: the
                // modifier, the date and the save count (FLAG) are stamped.
                dm->StampAuditFields(h);
                h->Post();
            }
            {
                // For this block the head-to-body mapping is cut down to the confirm field, as
                // "HeadField->BodyField", so the code alone is carried into the body rows.
                // TRestore brings the full mapping back. Without a body confirm field the usual
                // mapping is applied.
                TRestore<AnsiString> mapping(dm->FHeadToBodyFields, dm->FHeadToBodyFields);
                if (!FBodyConfirmFieldName.IsEmpty())
                    dm->FHeadToBodyFields = FConfirmFieldName + "->" + FBodyConfirmFieldName;
                ApplyMappedFieldsToBody();
            }
            // The form leaves edit before the change is sent to the server.
            SetFormState(0);
            result = dm->ApplyDataSet(h);
        } catch (const EAbort&) {
            // An abort counts as a refusal here and is not passed on, so the clean-up below runs
            // for it too.
            result = false;
        } catch (const std::exception&) {
            result = false;
        }
        if (!result) {
            // Nothing of a refused void stays behind in the change log.
            if (IsEditing(h))
                h->Cancel();
            // Cancel drops a row still in edit; CancelUpdates then drops what was already posted
            // but not applied.
            h->CancelUpdates();
        }
        // An exception before the switch back to browse leaves the form in state 1, so it is put
        // right here.
        if (FFormState != 0)
            SetFormState(0);
        ApplyRights();
        return result;
    }

    Variant result;
    const bool done = ExecuteConfirm(Variant(), result, AskDate);
    if (done) {
        AfterConfirmDone(Action, Variant(), result);
        // A confirm made while a new document is being added (state 2) skips the refresh; other
        // successes reload the data.
        if (!(Action == 3 && FFormState == 2))
            RefreshData();
        if (Action == 3)
            ShowTxnResult(result, true);
    } else {
        // The hook sees the failure before the user does, since ShowTxnResult can end the command
        // with an abort.
        AfterConfirmFailed(Action, Variant(), result);
        ShowTxnResult(result, false);
        RefreshData();
    }
    ApplyRights();
    return done;
}

bool TfrmDouble::ExecuteConfirm(const Variant& Params, Variant& Result, bool AskDate)
{
    return RunConfirmTxn(Params, Result, AskDate);
}

bool TfrmDouble::RunConfirmTxn(const Variant&, Variant& Result, bool AskDate)
{
    Variant params, info;
    // Slot 0 of the answer holds the error code, slot 1 the described message and slot 2 a plain
    // text. When no parameters can be built the answer stays empty, and ShowTxnResult then shows
    // nothing; the reason, if any, was already told.
    Result = Variant();
    if (!BuildTxnParams(FCurrentAction, AskDate, params, info))
        return false;
    bool done = false;
    try {
        Variant manager = CreateOleObject("DurevarC.Class1");
        {
            // The hourglass covers the manager's call alone and is taken back by the guard, also
            // when the call raises.
            const TCursor cursor = Screen->Cursor();
            Screen->SetCursor(crHourGlass);
            TScopeExit back([&] { Screen->SetCursor(cursor); });
            Variant names = VarArrayOf({AnsiString(VarToStr(info[0])), AnsiString(VarToStr(info[1]))});
            done = manager.OleFunctionRef("DoIt2", {&params, &names}).AsBoolean();
        }
        // The returned sequence goes into slot 2, where a failure has its text, so the readers
        // find the text to show at the same index either way.
        if (done)
            Result = VarArrayOf({Variant(), Variant(), manager.OlePropertyGet("ReturnSeq")});
        else
            Result = VarArrayOf({manager.OlePropertyGet("ErrorCode"), manager.OlePropertyGet("ResultDesc"),
                manager.OlePropertyGet("ErrorDescript")});
        // The answer's properties are read above, before the manager is closed.
        manager.OleProcedure("CloseCOM");
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // No manager, or it failed: the failure is reported, never taken for
        // a confirm.
        Result = VarArrayOf({AnsiString(), Variant(), AnsiString(e.what())});
        done = false;
    }
    return done;
}

void TfrmDouble::GetTxnServerName(AnsiString& Name) { Name = "Durevar.TxnManager"; }
void TfrmDouble::GetTxnProgramId(AnsiString& ID) { GetProgramID(ID); }

bool TfrmDouble::GetTxnManagerInfo(Variant& Info)
{
    AnsiString name, id;
    GetTxnServerName(name);
    GetTxnProgramId(id);
    // The configured pair overrides the two defaults part by part. "Srv;Prog" has its semicolon at
    // 4 and gives "Srv" and "Prog"; "Srv" alone replaces only the name, and ";Prog" only the
    // program id.
    const AnsiString pair = Brokers->GetTxnServer();
    const int semi = pair.Pos(";");
    const AnsiString first = Trim(semi > 0 ? pair.SubString(1, semi - 1) : pair);
    const AnsiString second = Trim(semi > 0 ? pair.SubString(semi + 1, pair.Length()) : AnsiString());
    if (!first.IsEmpty())
        name = first;
    if (!second.IsEmpty())
        id = second;
    Info = VarArrayOf({name, id});
    return true;
}

// These defaults accept the date, raise no veto and do nothing afterwards. CheckConfirmDate is
// called after IsDateText, so it is handed a well-formed date.
bool TfrmDouble::CheckConfirmDate(const AnsiString&) { return true; }
bool TfrmDouble::BeforeConfirm(std::uint8_t) { return true; }
void TfrmDouble::AfterConfirmDone(std::uint8_t, const Variant&, const Variant&) {}
void TfrmDouble::AfterConfirmFailed(std::uint8_t, const Variant&, const Variant&) {}

bool TfrmDouble::BuildTxnParams(std::uint8_t Action, bool AskDate, Variant& Params, Variant& Info)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    TClientDataSet* h = dm->cdsMain;
    std::vector<AnsiString> keys;
    // Keys keep the order of FKeyFields, since they are passed by position; a name with no field
    // in the head is left out.
    for (int i = 1; i <= TokenCount(dm->FKeyFields, ","); ++i) {
        const AnsiString name = Trim(GetToken(dm->FKeyFields, ",", i));
        if (TField* f = h->FindField(name))
            keys.push_back(f->AsString());
    }
    // For a new, automatically numbered document the last key is taken from FNewDocNo instead of
    // the head's field.
    if (Action == 3 && FFormState == 2 && dm->AutoNumber() && !keys.empty())
        keys.back() = FNewDocNo;
    GetTxnManagerInfo(Info);

    Variant date;
    TField* dateField = h->FindField(FConfirmDateFieldName);
    // Without the dialog the date is today's when SYS025 is "1", else the first eight characters
    // of the document's own date, so "20240315 1020" gives "20240315". An un-confirm without the
    // dialog sends an empty date.
    if (!AskDate && Action == 3) {
        AnsiString text;
        if (Brokers->GetSysValue("SYS025") == "1")
            text = FormatDateTime("yyyymmdd", Date());
        else if (dateField)
            text = Trim(dateField->AsString()).SubString(1, 8);
        if (!IsDateText(text)) {
            // A confirm needs its date; without one it is not sent.
            ShowMessage("There is no ConfirmDate !");
            return false;
        }
        date = Variant(text);
    }
    if (AskDate) {
        try {
            // The dialog is created on first use and kept for later calls.
            if (!FConfirmDateForm)
                FConfirmDateForm = New<TQVConfirmDateForm>(this);
            // FieldByName raises when the field does not exist, which leads to the message below;
            // FindField would give null.
            TField* f = h->FieldByName(FConfirmDateFieldName);
            FConfirmDateForm->Setup(Brokers->GetSysValue("SYS025"), f->AsString(), f->DisplayLabel());
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception&) {
            ShowMessage("There is no ConfirmDate !");
            return false;
        }
        // Closing the dialog without OK returns False with an empty answer, so the user gets no
        // error message.
        if (FConfirmDateForm->ShowModal() != mrOk)
            return false;
        const AnsiString chosen = FConfirmDateForm->ConfirmDate;
        if (!IsDateText(chosen) || !CheckConfirmDate(chosen))
            return false;
        date = Variant(chosen);
    }

    AnsiString program;
    GetProgramID(program);
    std::vector<Variant> docs;
    // The manager reads this list by position: blank, "N", command, keys, save count, blank, date,
    // program. With two keys the count is at index 5 and the date at 7, so an added entry would
    // shift the rest.
    docs.emplace_back(AnsiString());
    docs.emplace_back(AnsiString("N"));
    docs.emplace_back(AnsiString(Action == 3 ? "DO" : Action == 2 ? "UNDO" : ""));
    for (const AnsiString& k : keys)
        docs.emplace_back(k);
    TField* flag = h->FindField("FLAG");
    // A missing or null FLAG is sent as "0".
    docs.emplace_back(IntToStr(flag && !flag->IsNull() ? flag->AsInteger() : 0));
    docs.emplace_back(AnsiString());
    docs.push_back(date);
    docs.emplace_back(program);
    // Ten slots, also read by position, with the document's list at index 5. The program id from
    // GetTxnManagerInfo follows "TXN" in the first.
    Params = VarArrayOf({"TXN" + VarToStr(Info[1]), Brokers->CompanyID, AnsiString("S"), Brokers->UserID, AnsiString(),
        VarArrayOf(std::span<const Variant>(docs)), UICodePage().Text(), OSCodePage().Text(), Brokers->SignOffEnabled, Variant()});
    return true;
}

void TfrmDouble::ShowTxnResult(const Variant& Result, bool Success)
{
    if (Success) {
        const AnsiString text = TextOf(ElementOf(Result, 2));
        if (!text.IsEmpty())
            ShowMessage(text);
        return;
    }
    // A failure comes in two shapes: a coded message of kind, code and arguments, or a plain text
    // in slot 2.
    const Variant desc = ElementOf(Result, 1);
    if (desc.IsArray()) {
        const AnsiString kind = TextOf(ElementOf(desc, 0));
        const AnsiString code = TextOf(ElementOf(desc, 1));
        const std::array<Variant, 10> a = MessageArgs(ElementOf(desc, 2));
        Brokers->ShowCodedMessage(kind.SubString(1, 1), code, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]},
            936, false);
        // Abort raises EAbort, which ends the running command without a further message.
        if (kind == "E")
            Abort();
        return;
    }
    const AnsiString text = TextOf(ElementOf(Result, 2));
    if (!text.IsEmpty())
        ShowMessage(text);
}

// ---------------------------------------------------------------------------
// The batch

std::int16_t TfrmDouble::GetTxnAnswer(const Variant& Result, bool Success)
{
    // The batch's counterpart of ShowTxnResult: it raises no abort but returns a number, where 0
    // means carry on and other values are the user's reply to the message.
    if (Success) {
        const AnsiString text = TextOf(ElementOf(Result, 2));
        if (!text.IsEmpty())
            ShowMessage(text);
        return 0;
    }
    const Variant desc = ElementOf(Result, 1);
    if (desc.IsArray()) {
        // Only an "E" failure during a batch is put to the user; other coded failures return 0
        // with no message and are merely counted.
        if (TextOf(ElementOf(desc, 0)) != "E" || !FBatchRunning)
            return 0;
        const std::array<Variant, 10> a = MessageArgs(ElementOf(desc, 2));
        return static_cast<std::int16_t>(Brokers->ShowCodedMessage("T", TextOf(ElementOf(desc, 1)),
            {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]}, 936, false));
    }
    const AnsiString text = TextOf(ElementOf(Result, 2));
    if (!text.IsEmpty())
        ShowMessage(text);
    return 0;
}

bool TfrmDouble::ChangeConfirmStateQuiet(std::uint8_t Action, std::int16_t& Answer, bool Ask, bool AskDate)
{
    // Unlike ChangeConfirmState this neither refreshes nor aborts on a failure, because
    // BatchConfirm is walking the same dataset and refreshes once at its end.
    FCurrentAction = Action;
    TdmDouble* dm = DoubleModule();
    // Each document of a batch passes the same checks and veto as one
    // confirmed alone: its data rights and the descendant's BeforeConfirm.
    if (!dm || !dm->CanModify() || !BeforeConfirm(Action))
        return false;
    Variant result;
    bool done = ExecuteConfirm(Variant(), result, AskDate);
    if (done) {
        AfterConfirmDone(Action, Variant(), result);
        if (Action == 3 && Ask)
            Answer = GetTxnAnswer(result, true);
    } else {
        AfterConfirmFailed(Action, Variant(), result);
        // Answer is written only while asking is on; otherwise the caller's 0 stands and the batch
        // continues.
        if (Ask)
            Answer = GetTxnAnswer(result, false);
    }
    ApplyRights();
    return done;
}

void TfrmDouble::BatchConfirm(std::uint8_t Action)
{
    TdmDouble* dm = DoubleModule();
    // GetTxnAnswer reads this flag to know it may ask; the guard resets it on every way out.
    TRestore<bool> running(FBatchRunning, true);
    if (!dm || !FConfirmField)
        return;
    TBookmarkList* rows = gdHead->SelectedRows();
    if (rows->Count() == 0)
        return;
    // Missing rights do not stop the batch: each fitting document is then counted and listed as
    // failed.
    const bool allowed = Action == 3 ? FCanConfirm && (HostRights & hrConfirm) : FCanUnconfirm && (HostRights & hrUnconfirm);
    TClientDataSet* h = dm->cdsMain;
    int total = 0, succeeded = 0, exceptions = 0, failures = 0;
    AnsiString failedList = " ";
    {
        // Runs when the block ends, by a break or an exception too, so the grid is live and
        // reloaded before the summary appears.
        TScopeExit after([&] {
            rows->Clear();
            h->EnableControls();
            RefreshData();
        });
        h->DisableControls();
        bool ask = true;
        // The bookmarks are copied first, so the loop does not depend on the grid's selection
        // while documents change.
        std::vector<TBookmark> selected;
        for (int i = 0; i < rows->Count(); ++i)
            selected.push_back(rows->Items(i));
        for (const TBookmark& at : selected) {
            if (!h->BookmarkValid(at))
                continue;
            h->GotoBookmark(at);
            const AnsiString status = FSignOffStatusField ? Trim(FSignOffStatusField->AsString()) : AnsiString("N");
            const AnsiString code = FConfirmField->IsNull() ? AnsiString("N") : Trim(FConfirmField->AsString());
            // Only documents outside the sign-off, with code "N" for a confirm or "Y" for an
            // un-confirm, take part; a null code counts as "N". The others are skipped and not
            // counted in the total.
            if (!(status == "N" || status.IsEmpty()) || code != (Action == 3 ? "N" : "Y"))
                continue;
            ++total;
            std::int16_t answer = 0;
            try {
                // No date dialog in a batch: the date comes from SYS025's rule or from the
                // document itself.
                const bool done = allowed && ChangeConfirmStateQuiet(Action, answer, ask, false);
                if (done && answer == 0) {
                    ++succeeded;
                } else {
                    ++failures;
                    AnsiString keys;
                    for (int k = 1; k <= TokenCount(dm->FKeyFields, ","); ++k)
                        if (TField* f = h->FindField(Trim(GetToken(dm->FKeyFields, ",", k))))
                            keys += f->AsString() + "-";
                    // Keys "A1" and "0007" build "A1-0007-", and the last dash is cut here.
                    if (!keys.IsEmpty())
                        keys = keys.SubString(1, keys.Length() - 1);
                    failedList += keys + ",";
                    // A line break follows every fifth failed document to keep the message narrow.
                    if (failures % 5 == 0)
                        failedList += "\r\n";
                }
            } catch (const std::exception&) {
                // An exception, an abort included, costs only its own document. It is counted
                // apart from the failures and not listed.
                ++exceptions;
            }
            // Reply 10 goes on without further questions, 6 goes on and keeps asking, and other
            // non-zero replies end the batch. Documents already done stay done.
            if (answer == 10)
                ask = false;
            else if (answer != 0 && answer != 6)
                break;
        }
    }
    if (failedList.Length() > 0 && failedList[failedList.Length()] == ',')
        failedList = failedList.SubString(1, failedList.Length() - 1);
    AnsiString text;
    if (failures > 0) {
        GetLangMsg("TfrmDouble", "sConfirmInfo", GB("共有%d笔资料,成功%d笔.异常%d笔.失败%d笔.失败的单据有:%s"), true, text);
        // The arguments must keep the order of the placeholders in the message; only this text has
        // one for the list.
        text = Format(text, {total, succeeded, exceptions, failures, failedList});
    } else {
        GetLangMsg("TfrmDouble", "sConfirmInfo2", GB("共有%d笔资料,成功%d笔.异常%d笔.失败%d笔."), true, text);
        text = Format(text, {total, succeeded, exceptions, failures});
    }
    Brokers->ShowCodedMessage("I", "200010", {VarToStr(ToUI(text))});
}
