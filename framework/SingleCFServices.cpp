// The single-table form's services beside its commands: attachments,
// voucher-format menus with the workstation's default, saved query
// conditions, batch print and selection, and the sign-off settings its
// descendants read. Links to other programs and the colour filter have
// files of their own.
//
// Every value that goes into a query or a condition is written as a quoted
// literal (inner quotes doubled); the server reads the text with its own
// grammar against the tables and fields it knows and binds every literal, so
// a value never changes what a statement does.

#include "framework/SingleCF.h"

#include "framework/KnlBase.h"
#include "framework/QvColorQBE.h"
#include "framework/QvQBE.h"
#include "framework/libColormanage.h"
#include "framework/knlRadical.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LanguageController.h"
#include "host/LibStrs.h"
#include "host/UserDefINI.h"

#include "platform/db/DBClient.h"
#include "platform/ole/ComObj.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/xml/XMLDOM.h"

#include <vector>

// Supplies the form's secondary commands and the helpers they share. SimpleSql sends a query
// through Brokers and SqlRows turns the answer into rows of text, which feed the attachment list,
// format menus, links and sign-off settings. JoinKeyValues builds the one key text by which
// attachments are stored, looked up and deleted, so its format has to stay the same for all three.
// BuildServices creates the menus and the key list and hooks up the handlers, so it must run
// before the rest. Loads that merely decorate the form log their errors and leave it usable.
std::vector<AnsiString> SqlRowTexts(const Variant& Row)
{
    std::vector<AnsiString> out;
    for (const Variant& v : ArrayElements(Row))
        out.push_back(VarIsNull(v) || VarIsEmpty(v) ? AnsiString() : VarToStr(v));
    return out;
}

// A Variant that is no array gives an empty list. Callers can therefore loop over a failed or
// empty answer without testing it, but must check a row's size before indexing it.
std::vector<Variant> ArrayElements(const Variant& Array)
{
    std::vector<Variant> out;
    if (!VarIsArray(Array))
        return out;
    // Runs from the array's own lower bound to its upper one, so it does not assume that arrays
    // start at 0.
    for (int i = VarArrayLowBound(Array, 1); i <= VarArrayHighBound(Array, 1); ++i)
        out.push_back(Array[i]);
    return out;
}

// Rows keep the order of the answer, and nulls become empty text. A row that is not an array comes
// out as an empty vector.
std::vector<std::vector<AnsiString>> TfrmSingle::SqlRows(const Variant& Rows)
{
    std::vector<std::vector<AnsiString>> out;
    for (const Variant& row : ArrayElements(Rows))
        out.push_back(SqlRowTexts(row));
    return out;
}

// ---------------------------------------------------------------------------
// Creation

void TfrmSingle::BuildServices()
{
    // Find on this list is a binary search, so the list has to be sorted. Case matters because
    // keys differing just in letter case belong to different documents.
    FAttachmentKeys = New<TStringList>();
    FAttachmentKeys->SetSorted(true);
    FAttachmentKeys->SetCaseSensitive(true);
    mnCondition = New<TPopupMenu>(this);
    mnCondition->SetName("mnCondition");
    pmColorCondition = New<TPopupMenu>(this);
    pmColorCondition->SetName("pmColorCondition");
    // The toolbar buttons, popPrint, the menu items and gdHead are used here without a check, so
    // they must exist before this method is called.
    FColorButton->SetStyle(tbsDropDown);
    FColorButton->SetDropdownMenu(pmColorCondition);
    btnPrint->SetStyle(tbsDropDown);
    btnPrint->SetDropdownMenu(popPrint);
    popPrint->OnPopup = MakeEvent(this, &TfrmSingle::popPrintPopup);
    MenuItem1->OnClick = MakeEvent(this, &TfrmSingle::MenuItem1Click);
    P1->OnClick = MakeEvent(this, &TfrmSingle::P1Click);
    miBBPrint->OnClick = MakeEvent(this, &TfrmSingle::miBBPrintClick);
    miBBSelectAll->OnClick = MakeEvent(this, &TfrmSingle::miBBSelectAllClick);
    miBBUnSelectAll->OnClick = MakeEvent(this, &TfrmSingle::miBBUnSelectAllClick);
    gdHead->OnCalcCellColors = MakeEvent(this, &TfrmSingle::gdHeadCalcCellColors);
    gdHead->OnMouseMove = MakeEvent(this, &TfrmSingle::gdHeadMouseMove);
    gdHead->OnMouseDown = MakeEvent(this, &TfrmSingle::gdHeadMouseDown);
    gdHead->OnKeyUp = MakeEvent(this, &TfrmSingle::gdHeadKeyUp);
}

// Columns decides which values each row carries and in what order, whatever else the SELECT names;
// callers index rows by it. GetSignSetting, for instance, selects three columns but asks for one
// and reads it at index 0.
Variant TfrmSingle::SimpleSql(const AnsiString& Sql, const AnsiString& Columns)
{
    Variant rows;
    Brokers->CallCounter("SimpleSql", VarArrayOf({Sql, Columns, Brokers->Database, "N"}), rows);
    return rows;
}

// ---------------------------------------------------------------------------
// Key text and attachments

void TfrmSingle::JoinKeyValues(const AnsiString& Separator, AnsiString& Text)
{
    Text = "";
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    // A flag, not a test for empty text, decides on the separator, so an empty first value keeps
    // its place: values "" and "B" give "||B".
    bool first = true;
    for (int i = 1; i <= TokenCount(dm->FKeyFields, ","); ++i) {
        const AnsiString key = Trim(GetToken(dm->FKeyFields, ",", i));
        if (key.IsEmpty())
            continue;
        AnsiString value;
        // In state 2 the automatically numbered key is taken from FNewDocNo instead of from the
        // record.
        if (FFormState == 2 && dm->AutoNumber() && SameText(key, dm->GetAutoNumberField()))
            value = FNewDocNo;
        else if (TField* f = dm->cdsMain->FindField(key))
            value = f->Text();
        Text += (first ? AnsiString() : Separator) + value;
        first = false;
    }
}

void TfrmSingle::LoadAttachmentKeys()
{
    // HasAttachment answers from this list without asking the server, so the list has to be
    // reloaded after attachment rows change. It is emptied first, which leaves it empty if the
    // query fails.
    FAttachmentKeys->Clear();
    try {
        const Variant rows = SimpleSql("SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = "
                + QuotedStr(Brokers->ProgramID) + " AND CompanyID = " + QuotedStr(Brokers->CompanyID),
            "KeyValues");
        for (const auto& row : SqlRows(rows))
            if (!row.empty())
                FAttachmentKeys->Add(row[0]);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // Without the list no document shows the attachment mark.
        WriteAlertLog(Brokers->ProgramID, AnsiString("SingleCF LoadAttachmentKeys: ") + e.what(), "D");
    }
}

bool TfrmSingle::HasAttachment()
{
    AnsiString keys;
    JoinKeyValues("||", keys);
    int at = 0;
    // Find matches the entire key text. A longer key that begins with this one is another
    // document's and does not count.
    return !keys.IsEmpty() && FAttachmentKeys->Find(keys, at);
}

void TfrmSingle::ShowAttachments()
{
    TdmSingle* dm = SingleModule();
    // In state 2 the manager does not open at all.
    if (!dm || !FAttachmentsEnabled || FFormState == 2)
        return;
    // Outside state 1 the enabled state of miLast serves as the condition for going on.
    if (FFormState != 1 && !miLast->Enabled())
        return;
    AnsiString keys;
    JoinKeyValues("||", keys);
    // The manager lets the user add and delete files only with the edit
    // right; anyone else may list and save them.
    const AnsiString editable = CommandAllowed('E') ? "1" : "0";
    Variant manager = CreateOleObject("VadizeC.Class1");
    // Key values and key names are passed in the same order with the same separator: fields "A,B"
    // go as "A||B" beside values "x||y".
    manager.OleProcedure("Init",
        VarArrayOf({Brokers->CompanyID, Brokers->UserID, Brokers->ProgramID, keys,
            StringReplace(dm->FKeyFields, ",", "||", {rfReplaceAll}), editable}));
    manager.OlePropertySet("ParentHandle", static_cast<std::int64_t>(Handle()));
    manager.OleFunction("ShowModal");
    // Dropping the reference releases the manager before the key list is read again.
    manager = Unassigned();
    // The manager may have added the first or deleted the last file.
    LoadAttachmentKeys();
}

bool TfrmSingle::DoDelete(bool Confirm)
{
    AnsiString keys;
    // Taken before the delete, because afterwards the dataset no longer stands on the deleted
    // record and the key text would be another one's.
    JoinKeyValues("||", keys);
    const bool result = TfrmBase::DoDelete(Confirm);
    TdmSingle* dm = SingleModule();
    // When the base class did not delete, attachments and the key list stay untouched.
    if (!result || !dm)
        return result;
    if (!keys.IsEmpty()) {
        // Company and program are part of the condition because the same key text may occur under
        // another program or company.
        const AnsiString sql = "DELETE FROM ATTACH WHERE Parent = " + QuotedStr(Brokers->ProgramID)
            + " AND CompanyID = " + QuotedStr(Brokers->CompanyID) + " AND KeyValues = " + QuotedStr(keys);
        try {
            Variant answer;
            Brokers->CallCounter("TransactionSQL", VarArrayOf({VarArrayOf({sql}), ""}), answer);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            // The document is gone; its attachment rows stay behind, noted
            // in the alert log for the administrator.
            WriteAlertLog(Brokers->ProgramID, AnsiString("SingleCF attachments of ") + keys + ": " + e.what(), "D");
        }
        int at = 0;
        // The local list is updated by hand, which saves a reload; Find supplies the position that
        // Delete needs.
        if (FAttachmentKeys->Find(keys, at))
            FAttachmentKeys->Delete(at);
    }
    RecordChanged(dm->cdsMain);
    return result;
}

// ---------------------------------------------------------------------------
// Voucher formats

void TfrmSingle::GetFormatKeyValue(AnsiString& Value)
{
    Value = "";
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    // The first key field alone selects the default format, so documents sharing that value share
    // the default.
    if (TField* f = dm->cdsMain->FindField(Trim(GetToken(dm->FKeyFields, ",", 1))))
        Value = f->AsString();
}

// Fills the menu when it is empty or Reload is set, then marks the workstation's default again on
// every call. The list of formats is thus queried once per menu, while the check mark follows the
// stored setting and the current record.
void TfrmSingle::LoadVoucherFormats(TMenuItem* Menu, bool Reload)
{
    if (!Menu)
        return;
    if (Reload || Menu->Count() == 0) {
        Menu->Clear();
        try {
            // A format serves every report whose id occurs in its NT001,
            // whatever the case.
            Variant rows;
            // Both sides are put in upper case and the id may stand anywhere in NT001: report
            // kwar63 becomes %KWAR63% and finds xkwar630.
            Brokers->CallCounter("SimpleSql",
                VarArrayOf({"SELECT NT001,NT002 FROM WARRANT WHERE UPPER(NT001) LIKE "
                        + QuotedStr("%" + UpperCase(ReportID) + "%") + " ORDER BY NT002",
                    "NT002"}),
                rows);
            for (const auto& r : SqlRows(rows)) {
                if (r.empty())
                    continue;
                auto* item = New<TMenuItem>(this);
                item->SetCaption(VarToStr(ToUI(r[0])));
                item->SetRadioItem(true);
                item->OnClick = MakeEvent(this, &TfrmSingle::MenuItemVoucherFormatClick);
                Menu->Add(item);
            }
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            WriteAlertLog(Brokers->ProgramID, AnsiString("SingleCF LoadVoucherFormats: ") + e.what(), "D");
        }
        // The disabled placeholder tells the user there are no formats. It also makes the count
        // non-zero, so the query is not repeated at each opening until Reload is asked for.
        if (Menu->Count() == 0) {
            auto* none = New<TMenuItem>(this);
            none->SetCaption(VarToStr(ToUI(GB("<无格式>"))));
            none->SetRadioItem(true);
            none->SetEnabled(false);
            Menu->Add(none);
        }
    }
    if (Menu->Count() == 0)
        return;
    AnsiString key;
    GetFormatKeyValue(key);
    TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
    const AnsiString format = defs->GetFormat(ReportID, key);
    // Marks are removed before the lookup, so a changed key value or a removed default leaves no
    // old mark behind.
    for (int i = 0; i < Menu->Count(); ++i)
        Menu->Items(i)->SetChecked(false);
    if (SameText(format, kNoVoucherFormat))
        return;
    for (int i = 0; i < Menu->Count(); ++i)
        if (Menu->Items(i)->Enabled() && Menu->Items(i)->Caption() == format) {
            Menu->Items(i)->SetChecked(true);
            break;
        }
}

void TfrmSingle::popPrintPopup(TObject*) { LoadVoucherFormats(miVoucherFormatsPrint, false); }
void TfrmSingle::MenuItem1Click(TObject*) { LoadVoucherFormats(miVoucherFormats, false); }

// Switches the default on or off: an unmarked item becomes the default for the current first key
// value, a marked one gives it up. The user confirms first, and an answer other than OK leaves
// both menu and setting unchanged.
void TfrmSingle::MenuItemVoucherFormatClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    AnsiString question;
    if (item->Checked()) {
        GetLangMsg("TfrmSingle", "sCancelDefaultFormat", GB("是否要取消本机默认格式?"), true, question);
    } else {
        GetLangMsg("TfrmSingle", "sSetDefaultFormat", GB("将格式[%s]设为本机默认格式?"), true, question);
        question = Format(question, {item->Caption()});
    }
    if (Brokers->ShowCodedMessage("W", "100079", {question}, 936, false) != mrOk)
        return;
    // The new state is fixed before the mark changes, because both the choice between saving and
    // deleting and the undo below depend on it.
    const bool marked = !item->Checked();
    item->SetChecked(marked);
    AnsiString key;
    GetFormatKeyValue(key);
    try {
        TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
        if (marked)
            defs->SetFormat(UpperCase(ReportID), key, item->Caption());
        else
            defs->DeleteFormat(UpperCase(ReportID), key);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // The setting was not written, so the mark goes back to what it was before the click.
        item->SetChecked(!marked);
        AnsiString text;
        GetLangMsg("TfrmSingle", "sUpdError", GB("更新失败!"), true, text);
        Brokers->ShowCodedMessage("E", "000032", {text});
    }
}

// ---------------------------------------------------------------------------
// Saved query conditions

TQBEForm* TfrmSingle::QBEForm()
{
    TdmSingle* dm = SingleModule();
    auto* qbe = dynamic_cast<TQBEForm*>(FQBEForm);
    if (!qbe && dm) {
        qbe = New<TQBEForm>(this);
        FQBEForm = qbe;
        qbe->Setup(dm->cdsMain, dm->FMainTable, dm->FKeyFields, dm->FMainSelectList, SQLType != 0);
    }
    // Set on each call, also for a form that already existed, so that saving or deleting a scheme
    // there refreshes the query button's menu.
    if (qbe)
        qbe->OnSchemesChanged = MakeEvent<void(TObject*)>([this](TObject*) { LoadQueryConditions(); });
    return qbe;
}

void TfrmSingle::LoadQueryConditions()
{
    mnCondition->Items()->Clear();
    TdmSingle* dm = SingleModule();
    // Becomes true after the whole list has loaded with at least one entry. If loading fails or
    // finds nothing, the query button goes back to a plain button without a menu.
    bool any = false;
    if (dm && !VarIsEmpty(dm->AppServer) && dm->cdsSaveCondition) {
        try {
            // LoadTable passes the user and program to the server first; closing and reopening the
            // dataset then fetches the rows for them.
            dm->AppServer.OleFunction(
                "LoadTable", VarAnsiToWide(VarArrayOf({Brokers->UserID, Brokers->ProgramID}), 936));
            TClientDataSet* cds = dm->cdsSaveCondition;
            cds->Close();
            cds->Open();
            int n = 0;
            for (cds->First(); !cds->Eof(); cds->Next()) {
                auto* item = New<TMenuItem>(this);
                // Names are numbered from mnu0 again on each load, which is why the old items are
                // cleared first.
                item->SetName("mnu" + IntToStr(n++));
                item->SetCaption(VarToStr(DBToUI(cds->FieldByName("NCONDITION")->AsString())));
                item->OnClick = MakeEvent(this, &TfrmSingle::QueryConditionClick);
                mnCondition->Items()->Add(item);
            }
            any = n > 0;
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            WriteAlertLog(Brokers->ProgramID, AnsiString("SingleCF LoadQueryConditions: ") + e.what(), "D");
        }
    }
    btnQuery->SetStyle(any ? tbsDropDown : tbsButton);
    btnQuery->SetDropdownMenu(any ? mnCondition : nullptr);
}

void TfrmSingle::QueryConditionClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    TdmSingle* dm = SingleModule();
    if (!item || !dm || !dm->cdsSaveCondition || !dm->cdsSaveCondition->Active())
        return;
    // Captions were converted for display when the menu was built, so the text is converted back
    // before it is compared with the stored name.
    const AnsiString name = QvConverter->UIToDB(item->Caption()).AsString();
    // The user and program are searched along with the name, since a name alone need not identify
    // one saved condition.
    if (!dm->cdsSaveCondition->Locate(
            "NCONDITION;CREATOR;PROGRAMME", VarArrayOf({name, Brokers->UserID, Brokers->ProgramID}), {}))
        return;
    TQBEForm* qbe = QBEForm();
    if (!qbe)
        return;
    // Runs however the rest ends, so the user is back on the browse page even after a condition
    // fails. Focus is set just when the grid can take it.
    TScopeExit browse([&] {
        pgHead->SetActivePage(tbsBrowse);
        if (gdHead->CanFocus())
            gdHead->SetFocus();
    });
    try {
        qbe->LoadScheme(dm->cdsSaveCondition->FieldByName("ActivePage")->AsInteger(),
            dm->cdsSaveCondition->FieldByName("VCONDITION")->AsString());
        AnsiString where, order;
        qbe->GetCondition(where, order);
        const TCursor cursor = Screen->Cursor();
        Screen->SetCursor(crHourGlass);
        TScopeExit back([&] { Screen->SetCursor(cursor); });
        // The row limit is handed to the server before SetCondition starts the query it applies
        // to, and for SQLType 0 alone.
        if (SQLType == 0)
            dm->AppServer.OleProcedure("SetTopRow", qbe->GetTopRows());
        SetCondition(dm->cdsMain, where, order);
        SetFormState(0);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        ::MessageDlg(VarToStr(ToUI(AnsiString(e.what()))), mtError, {mbOK}, 0);
        Brokers->ShowCodedMessage("W", "000001", {""}, 936, false);
    }
}

// ---------------------------------------------------------------------------
// Batch print and selection

void TfrmSingle::P1Click(TObject*) { UpdateBatchCommands(); }

// Prints the selected rows one by one, keeps going after a failure and reports once at the end. A
// document counts as printed when DoPrint returns true; otherwise its key text is listed, with
// FPrintAnswer as the reason if there is one.
void TfrmSingle::miBBPrintClick(TObject*)
{
    TdmSingle* dm = SingleModule();
    if (!dm || gdHead->SelectedRows()->Count() == 0)
        return;
    int printed = 0;
    AnsiString failures;
    int failed = 0;
    {
        // This block ends before the summary is shown, so the dataset's controls work again and
        // FBatchPrinting is off by the time the message box opens.
        TControlsDisabled controls(*dm->cdsMain);
        FBatchPrinting = true;
        TScopeExit batchDone([this] { FBatchPrinting = false; });
        // The bookmarks are copied before the first move, so the loop does not depend on the
        // grid's selection while the dataset position changes.
        std::vector<TBookmark> marks;
        for (int i = 0; i < gdHead->SelectedRows()->Count(); ++i)
            marks.push_back(gdHead->SelectedRows()->Items(i));
        for (const TBookmark& mark : marks) {
            dm->cdsMain->GotoBookmark(mark);
            // Emptied for each document, so a failure without an answer does not show the reason
            // of the one before.
            FPrintAnswer = "";
            if (DoPrint()) {
                ++printed;
                continue;
            }
            AnsiString keys;
            JoinKeyValues("||", keys);
            ++failed;
            // Key parts are shown with dashes: "3401||20240002" is listed as "3401-20240002".
            failures += "\n" + StringReplace(keys, "||", "-", {rfReplaceAll}) +
                (FPrintAnswer.IsEmpty() ? AnsiString() : GB("：") + FPrintAnswer);
        }
    }
    gdHead->SelectedRows()->Clear();
    ShowPrinted();
    // One summary for the whole batch, however many documents it held.
    const AnsiString summary = Format(GB("整批打印完成：已打印 %d 张，失败 %d 张"), {printed, failed}) +
        (failed > 0 ? GB("。失败的单据：") + failures : AnsiString());
    ::MessageDlg(VarToStr(ToUI(summary)), failed > 0 ? mtWarning : mtInformation, {mbOK}, 0);
}

void TfrmSingle::miBBSelectAllClick(TObject* Sender)
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    // The browse page comes forward first, so the user sees the rows that get selected.
    pgHead->SetActivePage(tbsBrowse);
    pgHead->SetAlign(alClient);
    // All rows means the rows fetched so far: selecting must not fetch the
    // rest of a large query.
    TRestore<bool> fetch(dm->FAutoFetch, false);
    miSelectAllClick(Sender);
}

void TfrmSingle::miBBUnSelectAllClick(TObject* Sender) { miUnSelectAllClick(Sender); }

// ---------------------------------------------------------------------------
// Sign-off settings for descendants

void TfrmSingle::GetSignSetting(const AnsiString& ProgramID, const AnsiString& DocType, Variant& Result)
{
    // The answer when no row is found: "N" and an empty value. A match changes it to "0" and the
    // setting's value.
    Result = VarArrayOf({"N", ""});
    // SYS174 chooses between two tables with matching roles: MLSMC with MC columns when it is "Y",
    // ADMMQ with MQ columns otherwise. The document type '****' stands for a row that serves all
    // types.
    const bool web = Brokers->GetSysValue("SYS174") == "Y";
    const AnsiString sql = web
        ? " SELECT MC001,MC002,MC006 \r FROM $$MLSMC AS MLSMC    \r WHERE MC001=" + QuotedStr(ProgramID)
            + " AND (MC002=" + QuotedStr(DocType) + " OR MC002='****') "
        : " SELECT MQ001,MQ002,MQ003 \r FROM $$ADMMQ AS ADMMQ   \r WHERE MQ001=" + QuotedStr(ProgramID)
            + " AND (MQ002=" + QuotedStr(DocType) + " OR MQ002='****') ";
    const auto rows = SqlRows(SimpleSql(sql, web ? "MC006" : "MQ003"));
    if (!rows.empty() && !rows[0].empty())
        Result = VarArrayOf({"0", rows[0][0]});
}

void TfrmSingle::GetSignFlow(const AnsiString& ProgramID, const AnsiString& DocType, Variant& Result)
{
    // Stays the result when SYS060 is not "Y", when no row matches and when the query fails, so
    // callers can rely on a two-element array.
    Result = VarArrayOf({"N", ""});
    if (Brokers->GetSysValue("SYS060") != "Y")
        return;
    const bool web = Brokers->GetSysValue("SYS174") == "Y";
    try {
        // The asterisk sorts below digits and letters, so descending order puts the row of the
        // exact type ahead of the '****' row, and top 1 takes it.
        const AnsiString sql = web
            ? " SELECT top  1  MC006,MC009 \r FROM  $$MLSMC  \r WHERE MC001=" + QuotedStr(ProgramID) + " AND (MC002="
                + QuotedStr(DocType) + " OR MC002='****') \r ORDER  BY  MC002 DESC  "
            : " SELECT top  1  MQ003,MQ004 \r FROM  $$ADMMQ  \r WHERE MQ001=" + QuotedStr(ProgramID) + " AND (MQ002="
                + QuotedStr(DocType) + " OR MQ002='****') \r ORDER  BY  MQ002 DESC  ";
        const auto rows = SqlRows(SimpleSql(sql, web ? "MC006,MC009" : "MQ003,MQ004"));
        if (!rows.empty() && rows[0].size() >= 2)
            Result = VarArrayOf({rows[0][0], rows[0][1]});
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        Result = VarArrayOf({"N", ""});
    }
}

// Builds a list of entries in the form name,type,value; where the name is MR004 and the type is C
// for text or N for other values. A link on field F with the text abc adds "F,C,abc;". Links
// without a column in MR007, or whose query finds no row, add nothing.
void TfrmSingle::GetLinkedSQL(const AnsiString& ProgramID, const AnsiString& Table, AnsiString& Result,
    const AnsiString& Where, const AnsiString& DocType, const AnsiString& Alias)
{
    Result = "";
    const auto links = SqlRows(SimpleSql("  SELECT  MR005,MR004,MR007 \r  FROM $$ADMMR \r  WHERE  MR001=" + QuotedStr(ProgramID)
            + " AND MR002=" + QuotedStr(DocType),
        "MR005,MR004,MR007"));
    for (const auto& link : links) {
        if (link.size() < 3 || Trim(link[2]).IsEmpty())
            continue;
        // The link's own table is queried when MR005 names the given Table; otherwise Alias serves
        // as both table and alias. The alias repeats the name so that Where can qualify its fields
        // with it.
        const AnsiString from = SameText(Trim(Table), Trim(link[0])) ? Table + "   " + Table : Alias + "  " + Alias;
        // The server reads the statement with its grammar: the names and the
        // descendant's condition are checked against its tables there.
        const Variant values = SimpleSql(
            " SELECT   " + Trim(link[2]) + " FROM  " + Brokers->Database + ".." + from + "  WHERE " + Where, Trim(link[2]));
        if (!VarIsArray(values) || VarArrayHighBound(values, 1) < VarArrayLowBound(values, 1))
            continue;
        // One value is taken per link: the first column of the first row, whether the row comes as
        // an array or as a bare value.
        const Variant row = values[VarArrayLowBound(values, 1)];
        const Variant first = VarIsArray(row) ? row[VarArrayLowBound(row, 1)] : row;
        const bool text = VarIsStr(first);
        Result += Trim(link[1]) + "," + (text ? "C," : "N,") + VarToStr(first) + ";";
    }
}

// FRequiredFields reads like "cdsMain:TA001,TA002;cdsOther:TB001". The dataset name and then the
// field must match as whole names, ignoring case. A dataset may appear in several items, so the
// search goes on after one without the field.
bool TfrmSingle::IsRequiredField(TDataSet* DataSet, const AnsiString& FieldName) const
{
    // The null test is part of the loop condition: without a dataset the loop does not start and
    // the answer is false.
    for (int i = 1; DataSet && i <= TokenCount(FRequiredFields, ";"); ++i) {
        const AnsiString item = GetToken(FRequiredFields, ";", i);
        if (!SameText(Trim(GetToken(item, ":", 1)), DataSet->Name()))
            continue;
        const AnsiString list = GetToken(item, ":", 2);
        for (int j = 1; j <= TokenCount(list, ","); ++j)
            if (SameText(Trim(GetToken(list, ",", j)), FieldName))
                return true;
    }
    return false;
}

void TfrmSingle::AddComboRequiredFields()
{
    TdmSingle* dm = SingleModule();
    // Nothing is added when both the system and the interface use the GB code page; if either
    // differs, the combos are checked.
    if (!dm || (OSCodePage() == TCodePage::GB && UICodePage() == TCodePage::GB))
        return;
    AnsiString names;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* combo = dynamic_cast<TwwDBComboBox*>(Components(i));
        // A combo the user cannot fill in must not become required, so hidden, disabled and
        // read-only ones are passed over. Those with CBOUDF in their name are left out too.
        if (!combo || !combo->Enabled() || !combo->Visible() || combo->ReadOnly()
            || UpperCase(combo->Name()).Pos("CBOUDF") > 0)
            continue;
        if (!combo->DataSource() || combo->DataSource()->DataSet() != dm->cdsMain)
            continue;
        TField* f = dm->cdsMain->FindField(combo->DataField());
        // Commas around both texts make the test match whole names, so TA01 is not taken for part
        // of TA016. Two combos on one field thus add it once.
        if (!f || f->ReadOnly() || IsRequiredField(dm->cdsMain, f->FieldName())
            || AnsiString("," + UpperCase(names) + ",").Pos("," + UpperCase(f->FieldName()) + ",") > 0)
            continue;
        names += (names.IsEmpty() ? AnsiString() : AnsiString(",")) + f->FieldName();
    }
    if (!names.IsEmpty())
        AddRequiredFields("cdsMain:" + names);
}
