// The master-detail form's side of the sign-off workflow: which documents
// may be sent and which commands their status locks, the send itself (the
// job handed to the workflow's queue, with the document's images), the
// status view and the opinion page. The link to the current document for
// the host's message centre has a file of its own.

#include "framework/DoubleCF.h"

#include "framework/SetMLINFO.h"
#include "framework/knlRadical.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/UserDefINI.h"

#include "platform/db/DBClient.h"
#include "platform/ole/ComObj.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/Messages.h"
#include "platform/ui/core/Screen.h"
#include "platform/xml/XMLDOM.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Joins the nine settings values of one row into a single string in FSignOffRows.
// KeepSignOffSettings writes with it and CanSendForSignOff splits on it, so both must use the same
// character.
const char kRowSeparator = '\x03';

// The handler lives in a function-local static, built on the first call. Returning it by reference
// lets SetShellBrowserHandler assign it and ShellOpenBrowser call the same object.
std::function<void(const AnsiString&, const AnsiString&)>& BrowserHandler()
{
    static std::function<void(const AnsiString&, const AnsiString&)> handler;
    return handler;
}

char TypeLetter(TField* f)
{
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftFloat:
        return 'N';
    default:
        return 'C';
    }
}

// Text for an XML element's content or an attribute.
AnsiString XmlEscaped(const AnsiString& text)
{
    // Each character is replaced in one pass into a new string, so the ampersand that begins an
    // entity written here is not escaped a second time. Characters outside these five are copied
    // as they are.
    std::string out;
    for (char c : text.str()) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return AnsiString(out);
}

WideString Wide(const AnsiString& text) { return LibStrs::AnsiToWide(text, 936); }
AnsiString Ansi(const WideString& text) { return LibStrs::WideToAnsi(text, 936); }

// Each settings row: its document type into Types, its nine values joined
// by chr(3) into Values, in the same order.
void KeepSignOffSettings(const Variant& rows, TStringList* Types, TStringList* Values)
{
    // Types and Values are parallel lists: both grow by one entry for each row kept, so an index
    // found in Types selects the matching string in Values. CanSendForSignOff depends on this
    // pairing.
    for (const Variant& r : ArrayElements(rows)) {
        const std::vector<AnsiString> v = SqlRowTexts(r);
        // Ten columns are needed: the document type and nine values. A shorter row is dropped
        // whole, before either list is touched, which keeps the two lists in step.
        if (v.size() < 10)
            continue;
        Types->Add(v[0]);
        AnsiString joined;
        // Column i of the query becomes token i of the joined string, because column 0 went into
        // Types. A reader that collects the tokens from 1 into a vector from 0 finds column 7 at
        // index 6.
        for (std::size_t i = 1; i < 10; ++i)
            joined += (i > 1 ? AnsiString(std::string(1, kRowSeparator)) : AnsiString()) + v[i];
        Values->Add(joined);
    }
}

} // namespace

void ShellOpenBrowser(const AnsiString& Url)
{
    // An address that fails the check is dropped without a message, so a caller may pass an empty
    // string when no address was found.
    if (!IsWebAddress(Url))
        return;
    // Without a registered handler nothing is opened. The handler receives the program name and
    // the address as two separate arguments.
    if (BrowserHandler())
        BrowserHandler()("IExplore.EXE", Url);
}

void SetShellBrowserHandler(std::function<void(const AnsiString& Program, const AnsiString& Argument)> handler)
{
    // Replaces the earlier handler, since there is one for the whole process. Passing an empty
    // function switches the opening of addresses off again.
    BrowserHandler() = std::move(handler);
}

bool IsWebAddress(const AnsiString& Url)
{
    const std::string s = Url.str();
    std::string lower;
    for (char c : s)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The scheme is compared in lower case, so HTTP and http are equal. Position 0 is required: an
    // address with anything in front of the scheme is refused.
    const bool scheme = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    if (!scheme)
        return false;
    // The host starts just after the two slashes: index 7 for http, index 8 for https. An address
    // that ends there, or has a third slash there, has no host and is refused.
    const std::size_t host = lower.find("//") + 2;
    if (host >= s.size() || s[host] == '/')
        return false;
    // Blanks, control characters, DEL and double quotes refuse the address wherever they stand, as
    // it is handed on as a program argument. Bytes above 0x7F pass. The cast to unsigned matters:
    // where char is signed, such bytes would be negative and count as below a blank.
    return std::none_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u == 0x7F || c == '"';
    });
}

// ---------------------------------------------------------------------------
// Set-up and settings

void TfrmDouble::SetupSignOff()
{
    btnMarlith->OnClick = MakeEvent(this, &TfrmDouble::btnMarlithClick);
    miGoConfirm->OnClick = MakeEvent(this, &TfrmDouble::miGoConfirmClick);
    miGoUnConfirm->OnClick = MakeEvent(this, &TfrmDouble::miGoUnConfirmClick);
    miGoInvalid->OnClick = MakeEvent(this, &TfrmDouble::miGoInvalidClick);
    miViewMarlith->OnClick = MakeEvent(this, &TfrmDouble::miViewMarlithClick);
    mConfirmErp->OnClick = MakeEvent(this, &TfrmDouble::mConfirmErpClick);
    mUpdateConfirm->OnClick = MakeEvent(this, &TfrmDouble::mUpdateConfirmClick);
    const bool on = Brokers->GetSysValue("SYS060") == "Y";
    const bool web = on && Brokers->GetSysValue("SYS174") == "Y";
    const bool field = !FSignOffStatusFieldName.IsEmpty();
    // With SYS174 on, a configured status field is enough to show the button. Otherwise the
    // program's flags and its item 6 must be filled as well. CanSendForSignOff tests this
    // visibility, so a hidden button also stops sending from code.
    const bool visible = web
        ? field
        : on && !Brokers->ProgramFlags.IsEmpty() && !Brokers->ProgramItem6.IsEmpty() && field;
    btnMarlith->SetVisible(visible);
    btnSepMarlith->SetVisible(visible);
    ArrangeToolButtons(ToolBar1);
    // Until CanSendForSignOff has judged a document, no automatic send is in force.
    FAutoSendMode = "N";
    LoadSignOffSettings();
}

void TfrmDouble::LoadSignOffSettings()
{
    // Both loaders fill the same two lists with the same ten-column layout, so the rest of the
    // form need not know which tables the settings came from.
    if (Brokers->GetSysValue("SYS174") == "Y") {
        LoadSignOffSettingsWeb();
        return;
    }
    // The lists are emptied before the query. If it fails, they stay empty and CanSendForSignOff
    // refuses each action, instead of working from settings loaded earlier.
    FSignOffDocTypes->Clear();
    FSignOffRows->Clear();
    Variant rows;
    try {
        // The column order is a contract with CanSendForSignOff: MQ003 becomes its v[0], and
        // MQ006, MQ007 and MQ008 become v[6], v[7] and v[8]. The left join keeps a document type
        // that has no ADMMR row. A type joined to several rows is listed several times.
        Brokers->CallCounter("SimpleSql",
            VarArrayOf({"SELECT ADMMQ.MQ002, ADMMQ.MQ003, ADMMQ.MQ004, ADMMR.MR003, ADMMR.MR004, ADMMR.MR005, "
                        "ADMMR.MR007, ADMMQ.MQ006, ADMMQ.MQ007, ADMMQ.MQ008 FROM $$ADMMQ ADMMQ LEFT JOIN $$ADMMR ADMMR "
                        "ON ADMMR.MR001 = ADMMQ.MQ001 AND ADMMR.MR002 = ADMMQ.MQ002 WHERE ADMMQ.MQ001 = "
                    + QuotedStr(Brokers->ProgramID) + " ORDER BY ADMMQ.MQ002",
                "MQ002,MQ003,MQ004,MR003,MR004,MR005,MR007,MQ006,MQ007,MQ008", Brokers->Database, "N"}),
            rows);
    } catch (const EAbort&) {
        // Handlers are tried in order, so this one must stand before the general one. An abort
        // passes on to the caller, while other errors are logged and the form opens without
        // sign-off settings.
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog(Brokers->ProgramID, AnsiString("DoubleCF LoadSignOffSettings: ") + e.what(), "D");
        return;
    }
    KeepSignOffSettings(rows, FSignOffDocTypes, FSignOffRows);
}

void TfrmDouble::LoadSignOffSettingsWeb()
{
    FSignOffDocTypes->Clear();
    FSignOffRows->Clear();
    Variant rows;
    try {
        // Placeholder columns stand where this table has no counterpart, so that MC006, MC007 and
        // MC008 land at v[0], v[6] and v[7] in CanSendForSignOff. The constant N in the last
        // column makes action 0 refused in this mode.
        Brokers->CallCounter("SimpleSql",
            VarArrayOf({" SELECT MC002, MC006, '' AAA, '' MD003, '' MD005, '' MD004,'' BBB, MC007, MC008, 'N' CCC  "
                        "FROM $$MLSMC  WHERE MC001 = "
                    + QuotedStr(Brokers->ProgramID) + " ORDER BY MC002 ",
                "MC002,MC006,AAA,MD003,MD005,MD004,BBB,MC007,MC008,CCC", Brokers->Database, "N"}),
            rows);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog(Brokers->ProgramID, AnsiString("DoubleCF LoadSignOffSettingsWeb: ") + e.what(), "D");
        return;
    }
    KeepSignOffSettings(rows, FSignOffDocTypes, FSignOffRows);
}

AnsiString TfrmDouble::SignOffStatusText()
{
    TdmDouble* dm = DoubleModule();
    // A missing module, an unset field name, an unknown field and a closed dataset all give an
    // empty text. Callers treat that as a status that allows no sending.
    TField* f = dm && !FSignOffStatusFieldName.IsEmpty() ? dm->cdsMain->FindField(FSignOffStatusFieldName) : nullptr;
    return f && dm->cdsMain->Active() ? Trim(f->AsString()) : AnsiString();
}

AnsiString TfrmDouble::ConfirmCodeText()
{
    TdmDouble* dm = DoubleModule();
    TField* f = dm && !FConfirmFieldName.IsEmpty() ? dm->cdsMain->FindField(FConfirmFieldName) : nullptr;
    return f && dm->cdsMain->Active() ? Trim(f->AsString()) : AnsiString();
}

// ---------------------------------------------------------------------------
// What may be sent and what the status locks

bool TfrmDouble::CanSendForSignOff(std::uint8_t Action)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    // The key values are refreshed first because the document type is read from KeyValues[0]
    // below. This also means that asking whether a document may be sent changes the module's
    // stored keys.
    dm->SaveKeyValues();
    if (!btnMarlith->Visible() || FSignOffDocTypes->Count() == 0)
        return false;
    const bool web = Brokers->GetSysValue("SYS174") == "Y";
    const AnsiString docType = VarToStr(dm->KeyValues[0]);
    const int own = docType.IsEmpty() ? -1 : FSignOffDocTypes->IndexOf(docType);
    const int all = FSignOffDocTypes->IndexOf("****");
    // A row for type **** serves all types. In web mode it wins over the document's own row;
    // otherwise the own row wins and **** is the fallback. With own at 2 and **** at 0, web mode
    // uses row 0 and the other mode row 2.
    const int at = web ? (all >= 0 ? all : own) : (own >= 0 ? own : all);
    if (at < 0)
        return false;
    std::vector<AnsiString> v;
    const AnsiString row = FSignOffRows->Strings(at);
    const AnsiString sep(std::string(1, kRowSeparator));
    for (int i = 1; i <= 9; ++i)
        v.push_back(GetToken(row, sep, i));
    const AnsiString code = ConfirmCodeText();
    const AnsiString status = SignOffStatusText();
    // The mode is cleared on each check that gets this far and is set again just when action 3 is
    // accepted. Read FAutoSendMode right after a call for action 3: a later call for another
    // action wipes it.
    FAutoSendMode = "";
    auto within = [&](const char* allowed) {
        // The allowed text is a set of one-character statuses, searched by position. The empty
        // status is refused explicitly, so that the outcome does not hang on how a search for
        // nothing behaves.
        return !status.IsEmpty() && AnsiString(allowed).Pos(status) > 0;
    };
    switch (Action) {
    case 3:
        // Y, C and y all permit sending, and the letter is kept as the mode. After a new document
        // is saved, AfterNewDocumentSaved sends by itself for Y and C; with y the user has to
        // start it.
        if ((v[0] == "Y" || v[0] == "C" || v[0] == "y") && within("02N") && code == "N") {
            FAutoSendMode = v[0];
            return true;
        }
        return false;
    case 2:
        // This action needs a document whose confirm code is Y, with status 0, 3 or N. For
        // example, status 2 is refused here although actions 3 and 1 accept it.
        return v[6] == "Y" && within("03N") && code == "Y";
    case 1:
        return v[7] == "Y" && within("02N") && code == "N";
    case 0:
        return v[8] == "Y" && within("0N") && code == "V";
    default:
        return false;
    }
}

void TfrmDouble::UpdateSignOffCommands()
{
    // Sign-off follows the state of the first-record button, so that state has to be settled
    // before this method runs.
    btnMarlith->SetEnabled(btnMarlith->Visible() && btnFirst->Enabled());
    if (!btnMarlith->Visible() || FSignOffStatusFieldName.IsEmpty())
        return;
    miViewMarlith->SetEnabled(true);
    const AnsiString status = SignOffStatusText();
    // These statuses lock the document: editing, deleting and every direct or sign-off change of
    // its confirm state go off. Viewing the sign-off status was enabled above and stays available.
    if (status == "1" || status == "4" || status == "5" || status == "6" || status == "S") {
        for (TToolButton* b : {btnEdit, btnDelete, btnConfirm, btnUnConfirm, btnInvalid})
            b->SetEnabled(false);
        for (TMenuItem* m : {miEdit, miDelete, miConfirm, miUnConfirm, miInvalid, miGoConfirm, miGoUnConfirm, miGoInvalid})
            m->SetEnabled(false);
        return;
    }
    if (status == "0" || status == "2" || status == "3") {
        struct TPair {
            std::uint8_t Action;
            TMenuItem* SignOff;
            TToolButton* Button;
            TMenuItem* Item;
        };
        // The loop takes permissions away and grants none, so the caller must first have enabled
        // what the user's rights allow. Within a pair the sign-off item is decided first, because
        // the direct command depends on it. If miGoConfirm stays enabled, btnConfirm and miConfirm
        // go off; if it goes off, they keep their state.
        for (const TPair& p : {TPair{3, miGoConfirm, btnConfirm, miConfirm}, TPair{2, miGoUnConfirm, btnUnConfirm, miUnConfirm},
                 TPair{1, miGoInvalid, btnInvalid, miInvalid}}) {
            // Sending needs the user's sign-off right as much as the direct
            // command needs its own.
            p.SignOff->SetEnabled(p.SignOff->Enabled() && FCanSignOff && CanSendForSignOff(p.Action));
            // A command by sign-off replaces the direct one.
            p.Button->SetEnabled(p.Button->Enabled() && !p.SignOff->Enabled());
            p.Item->SetEnabled(p.Button->Enabled());
        }
        return;
    }
    // Any other status, the empty one included, belongs to no sign-off run. The sign-off items go
    // off and the direct commands keep the state they had.
    for (TMenuItem* m : {miGoConfirm, miGoUnConfirm, miGoInvalid, miViewMarlith})
        m->SetEnabled(false);
}

bool TfrmDouble::IsInSignOffQueue()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    // The key parts are joined with the same separator that SendForSignOff uses for the keys in
    // the job, so both name the document in the same form.
    AnsiString keys;
    JoinKeyValues("||", keys);
    Variant row;
    return Brokers->CheckValue("MLJOBQUE", "02", VarArrayOf({Brokers->CompanyID, Brokers->ProgramID, keys}), row);
}

// The dialog is skipped just when a newly added document is sent in mode Y. Mode C also sends
// after a save but still asks. CanSendForSignOff must have run for the document first, since it
// sets the mode.
bool TfrmDouble::NeedSignOffInfo() { return !(FAutoSendMode == "Y" && FFormState == 2); }

// ---------------------------------------------------------------------------
// Sending

bool TfrmDouble::SendForSignOff(std::uint8_t Action)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    const bool on = Brokers->GetSysValue("SYS060") == "Y";
    const bool web = Brokers->GetSysValue("SYS174") == "Y";
    // The user's sign-off right, the settings and the module's own checks
    // hold whatever the switches say.
    if (!FCanSignOff)
        return false;
    if (on) {
        if (IsInSignOffQueue()) {
            Brokers->ShowCodedMessage("E", "200130");
            return false;
        }
        if (!web && (Brokers->ProgramFlags.IsEmpty() || Brokers->ProgramItem6.IsEmpty()))
            return false;
    }
    // This call does more than check: it stores the current keys and, for action 3, sets the mode
    // that NeedSignOffInfo reads further down. Moving it below that question would make the dialog
    // depend on an older check.
    if (!CanSendForSignOff(Action) || !dm->CanModify())
        return false;
    if (!BeforeConfirm(Action))
        return false;
    // The keys are taken again after BeforeConfirm, so that the fields, condition and job built
    // below use the values that hold once that step has ended.
    dm->SaveKeyValues();

    AnsiString flow, values, fields;
    if (!SignOffFields(flow, values, fields))
        return false;

    // The same condition goes into the job and is used after the send to read back the stored
    // status, so both concern the same head record.
    AnsiString condition;
    if (!dm->GetKeyCondition(condition))
        return false;
    // The queue's action codes run opposite to the form's: action 3 is sent as 0, 2 as 1, 1 as 2
    // and 0 as 3. The range test guards the array index.
    const char* codes[] = {"3", "2", "1", "0"};
    const AnsiString actionCode = Action <= 3 ? AnsiString(codes[Action]) : AnsiString("-1");

    Variant params, info;
    if (!BuildTxnParams(Action, true, params, info))
        return false;
    if (!CheckSignOffRequest(params, info))
        return false;

    Variant signOffInfo;
    // Cancelling the dialog ends the send before any image is made or job queued. When no question
    // is needed, a two-element array with the current user takes the place of the dialog's answer.
    if (NeedSignOffInfo()) {
        if (!AskSignOffInfo(this, signOffInfo))
            return false;
    } else {
        signOffInfo = VarArrayOf({1, Brokers->UserID});
    }
    // The lower bound is read from the array itself, because the dialog's array need not start at
    // 0. The job takes the two elements from that bound on.
    const int lo = VarArrayLowBound(signOffInfo, 1);

    AnsiString formatKey;
    GetFormatKeyValue(formatKey);
    AnsiString format;
    {
        TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
        format = defs->GetFormat(ReportID, formatKey);
        // The marker for having no voucher format is turned into an empty text here, so neither
        // the image report nor the job sees the marker.
        if (SameText(format, kNoVoucherFormat))
            format = "";
    }

    AnsiString keys;
    JoinKeyValues("||", keys);
    // Images are made unless the setting is N or web mode is on. Any other value of the setting,
    // an empty one included, counts as yes.
    const bool images = !SameText(Trim(CreateGifBeforeSendML), "N") && !web;
    Variant bytes;
    AnsiString sizes;
    if (images && !SignOffImageBytes(keys, format, bytes, sizes))
        return false;

    AnsiString txnServer, txnProgram;
    GetTxnServerName(txnServer);
    GetTxnProgramId(txnProgram);
    const AnsiString settings = Brokers->ServerData->Values("M11_TABLE") + ";" + Brokers->ServerData->Values("M11_KEY")
        + "||" + Brokers->ServerData->Values("D11_TABLE") + ";" + Brokers->ServerData->Values("D11_KEY");
    // The job is positional. Twelve entries are fixed; two image entries may follow, then settings
    // and fields. The job therefore has 14 entries without images and 16 with them, and the last
    // two move from positions 12 and 13 to 14 and 15. A new entry in between would shift what the
    // receiver reads.
    std::vector<Variant> job = {flow, condition, values, actionCode, ReportID, SignOffStatusText(), keys, txnServer,
        txnProgram, signOffInfo[lo], signOffInfo[lo + 1], format};
    if (images) {
        job.push_back(bytes);
        job.push_back(sizes);
    }
    job.push_back(settings);
    job.push_back(fields);
    if (!Brokers->SendDocument(1, VarArrayOf(std::span<const Variant>(job))))
        return false;

    // By now the document is queued. A failure to read the status back is logged there and does
    // not turn the successful send into a refused one.
    ShowStoredSignOffStatus(condition);
    return true;
}

bool TfrmDouble::SignOffFields(AnsiString& Flow, AnsiString& Values, AnsiString& Fields)
{
    TdmDouble* dm = DoubleModule();
    const AnsiString docType = VarToStr(dm->KeyValues[0]);
    Variant fieldRows;
    if (!Brokers->QueryData("ADMMQ", "02", VarArrayOf({Brokers->ProgramID, docType}), fieldRows))
        return false;
    const std::vector<Variant> rows = ArrayElements(fieldRows);
    // Without a settings row for this document type there is no flow to send to, so the user is
    // told and the send stops.
    if (rows.empty()) {
        Brokers->ShowCodedMessage("E", "200132");
        return false;
    }
    const AnsiString headTable = Brokers->ServerData->Values("M11_TABLE");
    const AnsiString bodyTable = Brokers->ServerData->Values("D11_TABLE");
    const AnsiString numbering = Trim(GetToken(dm->GetAutoNumberField(), ",", 1));
    std::vector<AnsiString> names, texts;
    for (const Variant& r : rows) {
        if (!VarIsArray(r))
            break;
        const std::vector<AnsiString> v = SqlRowTexts(r);
        if (v.size() < 6)
            continue;
        // The flow comes from the first usable row that names one; later rows add fields only.
        // Flow, Values and Fields are appended to, so the caller must pass them in empty.
        if (Flow.IsEmpty())
            Flow = v[1];
        const AnsiString name = Trim(v[3]);
        const AnsiString table = Trim(v[4]);
        const AnsiString passed = Trim(v[5]);
        const bool head = SameText(table, headTable);
        const bool body = !head && SameText(table, bodyTable);
        // The table name decides the dataset, and the head wins if both names are equal. A body
        // field gives the value of the body's current row, not of all rows. A field of another
        // table, or one not found, is left out of the job.
        TField* f = head ? dm->cdsMain->FindField(name) : body ? dm->cdsBody1->FindField(name) : nullptr;
        if (!f)
            continue;
        // While a document is being added, the head may still hold the number shown before the
        // save. The number the server assigned is in FNewDocNo, so that one is sent for the
        // numbering field.
        const AnsiString text =
            head && FFormState == 2 && dm->AutoNumber() && SameText(name, numbering) ? FNewDocNo : f->Text();
        const char letter = TypeLetter(f);
        // Values and Fields describe the same fields in the same order. A numeric head field QTY
        // passed as P1 with text 5 adds P1,N,5; to Values and M;QTY,N,P1 to Fields. Entries in
        // Fields are parted by two bars, and body fields begin with D.
        Values += passed + "," + AnsiString(std::string(1, letter)) + "," + text + ";";
        Fields += (Fields.IsEmpty() ? AnsiString() : AnsiString("||")) + (head ? "M;" : "D;") + name + ","
            + AnsiString(std::string(1, letter)) + "," + passed;
        names.push_back(name);
        texts.push_back(text);
    }
    if (!names.empty()) {
        // ResultValue gets two rows with one column per field: row 0 holds the names and row 1 the
        // texts. If no field was found, the earlier ResultValue stays.
        Variant result = VarArrayCreate({0, 1, 0, static_cast<int>(names.size()) - 1}, varVariant);
        for (std::size_t i = 0; i < names.size(); ++i) {
            result.PutElement(names[i], {0, static_cast<int>(i)});
            result.PutElement(texts[i], {1, static_cast<int>(i)});
        }
        ResultValue = result;
    }
    return true;
}

bool TfrmDouble::CheckSignOffRequest(Variant& Params, Variant& Info)
{
    // Only a request the transaction manager found in order is sent.
    bool checked = false;
    Variant answer;
    const TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    TScopeExit back([&] { Screen->SetCursor(cursor); });
    try {
        Variant tm = CreateOleObject("DurevarC.Class1");
        checked = tm.OleFunctionRef("DoCheck", {&Params, &Info}).AsBoolean();
        // The outcome as the confirm reads it: [code, result, text].
        answer = checked ? VarArrayOf({Variant(), Variant(), tm.OlePropertyGet("ReturnSeq")})
                         : VarArrayOf({tm.OlePropertyGet("ErrorCode"), tm.OlePropertyGet("ResultDesc"),
                               tm.OlePropertyGet("ErrorDescript")});
        // The result properties are read before this call, while the object is still open.
        tm.OleProcedure("CloseCOM");
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog(Brokers->ProgramID, AnsiString("DoubleCF SendForSignOff DoCheck: ") + e.what(), "D");
        // A failed call is put into the same three-part form as a refusal, with an empty code and
        // the error as its text, so ShowTxnResult handles both in one way.
        answer = VarArrayOf({AnsiString(), Variant(), AnsiString(e.what())});
        checked = false;
    }
    // The cursor goes back before the result is shown, so a message does not appear under the
    // hourglass. The scope guard covers the paths that leave earlier by an exception.
    Screen->SetCursor(cursor);
    // A refusal of kind "E" ends the send silently there (EAbort); any
    // other refusal ends it too: only a request found in order is sent.
    ShowTxnResult(answer, checked);
    return checked;
}

bool TfrmDouble::SignOffImageBytes(const AnsiString& Keys, const AnsiString& Format, Variant& Bytes, AnsiString& Sizes)
{
    Variant files;
    bool made = false;
    AnsiString failure;
    // A failed run gets one more attempt. MakeSignOffImages removes the document's earlier images
    // at its start, so the second attempt does not pick up pages left by the first. The log shows
    // the reason of the last failure.
    for (int attempt = 0; attempt < 2 && !made; ++attempt) {
        try {
            made = MakeSignOffImages(Brokers->CompanyID, ReportID, Keys, Format, files);
            if (!made)
                failure = "the report program made no images";
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!made) {
        WriteAlertLog(Brokers->ProgramID, FormatDateTime("YYYY-mm-DD HH:nn:ss", Now()) + " " + failure, "D");
        ShowMessage(VarToStr(ToUI(GB("送签生成图片失败，请检查相关设置，\r并把log文件发给研发相关人员进行分析！"))));
        return false;
    }
    std::string stream;
    // This pass reads the files and deletes them, so the images remain just in the job. Sizes lets
    // the receiver cut the joined bytes apart: 1200;800 means two images, the first in bytes 0 to
    // 1199.
    CollectSignOffImages(files, Sizes, true, stream);
    Bytes = StreamToByteArray(stream);
    return true;
}


void TfrmDouble::ShowStoredSignOffStatus(const AnsiString& Condition)
{
    TdmDouble* dm = DoubleModule();
    // The server queued the job and locked the document in one step; the
    // form shows the status and save count it stored, as a read would,
    // with no change of its own left to save.
    TField* status = dm->cdsMain->FindField(FSignOffStatusFieldName);
    TField* flag = dm->cdsMain->FindField("FLAG");
    const AnsiString table = Brokers->ServerData->Values("M11_TABLE");
    // With no status field or no head table name there is nothing to read back, and the form keeps
    // what it shows.
    if (!status || table.IsEmpty())
        return;
    Variant stored;
    try {
        Brokers->CallCounter("SimpleSql",
            VarArrayOf({"SELECT " + table + "." + FSignOffStatusFieldName + " AS ST, " + table + ".FLAG AS FG FROM " + table
                    + " WITH (NOLOCK) WHERE " + table + ".COMPANY = " + QuotedStr(Brokers->CompanyID) + " AND " + Condition,
                "ST,FG", Brokers->Database, "N"}),
            stored);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog(Brokers->ProgramID, AnsiString("DoubleCF SendForSignOff status: ") + e.what(), "D");
        return;
    }
    const std::vector<Variant> storedRows = ArrayElements(stored);
    // If the record is not found, the method leaves before Edit, so the dataset is not left in
    // edit state.
    if (storedRows.empty())
        return;
    const std::vector<AnsiString> got = SqlRowTexts(storedRows.front());
    dm->cdsMain->Edit();
    // The status is read-only for the user, not for the form.
    const bool readOnly = status->ReadOnly();
    status->SetReadOnly(false);
    TScopeExit back([&] { status->SetReadOnly(readOnly); });
    status->SetAsString(got.empty() ? AnsiString() : got[0]);
    // The save count is taken over together with the status. With the old count, the user's next
    // save could be refused as a change made by someone else.
    if (flag && got.size() > 1)
        flag->SetAsString(got[1]);
    dm->cdsMain->Post();
    // Merging the change log makes the posted values the dataset's baseline. Without it, the
    // status would count as the user's own change and go to the server with the next save. The
    // commands are updated afterwards, when the new status can be read.
    dm->cdsMain->MergeChangeLog();
    UpdateCommands();
}

bool TfrmDouble::AskSignOffInfo(TComponent* Owner, Variant& Info)
{
    TOwned<TfrmSetMLINFO> dlg = MakeOwned<TfrmSetMLINFO>(Owner);
    if (dlg->ShowModal() != mrOk)
        return false;
    // The answer is taken while the dialog still exists, as the owner destroys it on return. An
    // answer that is not an array counts as a cancel, since SendForSignOff reads its bounds and
    // elements.
    Info = dlg->Info;
    return VarIsArray(Info);
}

// ---------------------------------------------------------------------------
// Images

AnsiString TfrmDouble::SignOffImageStem(const AnsiString& Keys)
{
    // Keys A01||2024*1 give A01-2024 1. Applying the method to its own result changes nothing,
    // which matters because CollectSignOffImages applies it again to the stem it is given.
    std::string s = StringReplace(StringReplace(Keys, "||", "-", {rfReplaceAll}), "*", " ", {rfReplaceAll}).str();
    // Folder separators, drive letters, wildcards and dots that could climb
    // out of the folder become "_"; what stays names this document only.
    for (char& c : s) {
        // Bytes of 0x80 and above stay, so that multi-byte text in a key is not torn apart. The
        // test also keeps isalnum to ASCII values.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && !std::isalnum(u) && c != '-' && c != '_' && c != ' ')
            c = '_';
    }
    return AnsiString(s);
}

bool TfrmDouble::MakeSignOffImages(const AnsiString& Company, const AnsiString& ReportProgram, const AnsiString& Keys,
    const AnsiString& Format, Variant& Files)
{
    // The same flag test picks the file extension in CollectSignOffImages. If the two differed,
    // the report would write one type and the search look for the other, and each send would fail
    // for lack of images.
    const bool jpg = Brokers->ProgramFlags.Pos(GB("§")) > 0;
    const AnsiString folder =
        IncludeTrailingBackslash(ProfilePath) + "c_temp\\" + SignOffImageStem(Company) + "\\";
    if (!ForceDirectories(folder))
        throw Exception("The image folder " + folder + " cannot be made");
    std::vector<Variant> keyValues;
    TdmDouble* dm = DoubleModule();
    const int count = dm ? TokenCount(dm->FKeyFields, ",") : 0;
    // The joined keys are split back into one value per key field, in the order of FKeyFields.
    // Keys must therefore have been joined with two bars.
    for (int i = 1; i <= count; ++i)
        keyValues.push_back(GetToken(Keys, "||", i));
    const AnsiString stem = SignOffImageStem(Keys);
    // Files is filled before the report runs because the clean-up just below uses it too. The
    // caller later collects with the same pair of stem and folder.
    Files = VarArrayOf({stem, folder});
    // The images of an earlier send of this document go first.
    AnsiString sizes;
    std::string unused;
    CollectSignOffImages(Files, sizes, true, unused);
    Variant result;
    const int rc = Brokers->RunProgram(ReportProgram, Variant(),
        VarArrayOf({11, 0,
            VarArrayOf({VarArrayOf(std::span<const Variant>(keyValues)), jpg ? 1 : 2, folder + stem, 96, Format})}),
        result, false);
    // The report program may hand back an object, which is told to quit even when the return code
    // reports a failure.
    if (TBrokers::IsPresent(result))
        result.OleProcedure("Quit");
    if (rc < 0)
        return false;
    sizes = "";
    CollectSignOffImages(Files, sizes, false, unused);
    // Success is judged by the files found, not by the return code alone. A run that ends normally
    // but leaves no image counts as failed and leads to the second attempt.
    return !sizes.IsEmpty();
}

void TfrmDouble::CollectSignOffImages(const Variant& Files, AnsiString& Sizes, bool Delete, std::string& Stream)
{
    // Sizes starts afresh, while Stream is appended to. The caller must pass an empty Stream if
    // the sizes are to match its bytes.
    Sizes = "";
    const std::vector<AnsiString> f = SqlRowTexts(Files);
    if (f.size() < 2)
        return;
    const std::string stem = SignOffImageStem(f[0]).str();
    const fs::path folder = LocalPath(f[1]);
    const std::string ext = Brokers->ProgramFlags.Pos(GB("§")) > 0 ? ".JPG" : ".GIF";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    // The document's own images only: "<stem>.GIF" and its pages
    // "<stem>_<n>.GIF", in page order; "A-1" never takes "A-10"'s.
    std::vector<std::pair<long, fs::path>> pages;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        // The length test comes first, so that the part between stem and extension cannot get a
        // negative length below. The stem must match in case; the extension may differ in case.
        if (name.size() < stem.size() + ext.size() || name.compare(0, stem.size(), stem) != 0)
            continue;
        const std::string tail = name.substr(name.size() - ext.size());
        if (!SameText(AnsiString(tail), AnsiString(ext)))
            continue;
        const std::string middle = name.substr(stem.size(), name.size() - stem.size() - ext.size());
        long page = 0;
        // For stem A-1, A-1.GIF leaves an empty middle and is page 0, and A-1_12.GIF leaves _12
        // and is page 12. A-10.GIF leaves 0, which does not begin with an underscore, and is
        // skipped.
        if (!middle.empty()) {
            if (middle[0] != '_' || middle.size() < 2
                || !std::all_of(middle.begin() + 1, middle.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                continue;
            page = std::stol(middle.substr(1));
        }
        pages.emplace_back(page, entry.path());
    }
    // Sorting by number puts page 2 before page 10, which sorting by name would not. The order
    // fixes both the joined bytes and the list of sizes.
    std::sort(pages.begin(), pages.end());
    for (const auto& [page, path] : pages) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        const std::string bytes = content.str();
        Stream += bytes;
        Sizes += (Sizes.IsEmpty() ? AnsiString() : AnsiString(";")) + IntToStr(static_cast<int>(bytes.size()));
        // The file is closed before it is removed, because Windows normally refuses to delete a
        // file that is still open.
        in.close();
        if (Delete)
            fs::remove(path, ec);
    }
}

Variant TfrmDouble::StreamToByteArray(const std::string& Stream)
{
    Variant out = VarArrayCreate({0, static_cast<int>(Stream.size()) - 1}, varByte);
    for (std::size_t i = 0; i < Stream.size(); ++i)
        out.PutElement(static_cast<std::uint8_t>(Stream[i]), {static_cast<int>(i)});
    return out;
}

// ---------------------------------------------------------------------------
// Status

void TfrmDouble::ExtractXmlTag(const AnsiString& Name, AnsiString& Text, AnsiString& Value)
{
    // Value is empty when the element is not found, and Text is then left unchanged. The same
    // result comes from an element that is present but empty, except that this one is cut out of
    // Text.
    Value = "";
    const std::string s = Text.str();
    const std::string open = "<" + Name.str() + ">";
    const std::string close = "</" + Name.str() + ">";
    // The opening tag is matched literally, so a tag with attributes is not found. Entities in the
    // value are not decoded.
    const std::size_t start = s.find(open);
    if (start == std::string::npos)
        return;
    const std::size_t end = s.find(close, start + open.size());
    if (end == std::string::npos)
        return;
    Value = AnsiString(s.substr(start + open.size(), end - start - open.size()));
    // The element found is removed from Text, so repeated calls with the same name return
    // successive elements: with two elements holding 1 and 2, the first call gives 1 and the
    // second 2.
    Text = AnsiString(s.substr(0, start) + s.substr(end + close.size()));
}

namespace {

// The first element of that name at or below node.
IXMLDOMNode FirstElement(const IXMLDOMNode& node, const char16_t* name)
{
    // A null node gives a null node, so lookups can be chained without a test at each step. TextOf
    // turns the final null into an empty text.
    if (!node)
        return IXMLDOMNode();
    if (node.nodeName() == WideString(name))
        return node;
    IXMLDOMNodeList list = node.getElementsByTagName(name);
    return list && list.length() > 0 ? list.item(0) : IXMLDOMNode();
}

AnsiString TextOf(const IXMLDOMNode& node) { return node ? Ansi(node.text()) : AnsiString(); }

} // namespace

bool TfrmDouble::ParseApproveInfo(const AnsiString& Answer, std::vector<TSignOffStatusRow>& Rows)
{
    // The caller's rows are dropped first, so a failed parse leaves an empty list and not the rows
    // of an earlier answer.
    Rows.clear();
    IXMLDOMDocument doc = CoDOMDocument();
    // Read as a document: entities are decoded, and a missing element is an
    // empty value, never the next step's.
    if (!doc.loadXML(Wide(Answer))) {
        Brokers->ShowCodedMessage("E", "000032", {GB("取签核信息失败 !")});
        return false;
    }
    IXMLDOMNode ret = FirstElement(doc.documentElement(), u"RetVal");
    IXMLDOMNode retInfo = FirstElement(ret, u"RetInfo");
    const AnsiString errNum = Trim(TextOf(FirstElement(retInfo, u"ErrNum")));
    const AnsiString errDis = TextOf(FirstElement(retInfo, u"ErrDis"));
    // Just an error number of 0 counts as success. A missing number reads as an empty text and is
    // therefore treated as a failure, as is an answer without a RetVal element.
    if (!ret || errNum != "0") {
        AnsiString text;
        GetLangMsg("TfrmDouble", "sMarlErrorInfo", GB("取签核信息失败 !\n\r错误代号: %s\n\r错误消息: %s"), false, text);
        ::MessageDlg(VarToStr(ToUI(Format(text, {errNum, errDis}))), mtError, {mbOK}, 0);
        return false;
    }
    IXMLDOMNode list = FirstElement(FirstElement(ret, u"ApproveInfo"), u"PassNoInfoList");
    // A successful answer without a step list is not an error: the method returns true with no
    // rows, and the caller then opens no window.
    if (!list)
        return true;
    // The order here fixes the columns of a result row: name i goes to column 3 + i, after step
    // number, branch and role. Index 3, RecPersonId, also decides the number of rows, so a new
    // name must not be put in before it.
    const char16_t* steps[7] = {u"RecTime", u"ApproveTime", u"ApproveRet", u"RecPersonId", u"RecPersonName",
        u"ApprovePersonId", u"ApprovePersonName"};
    for (IXMLDOMNode pass = list.firstChild(); pass; pass = pass.nextSibling()) {
        if (pass.nodeName() != WideString(u"PassNoInfo"))
            continue;
        IXMLDOMNode passNo;
        IXMLDOMNode branches;
        // Only direct children are examined, so elements nested deeper, such as those inside a
        // branch, are not taken for the step's own. The first of each name counts.
        for (IXMLDOMNode c = pass.firstChild(); c; c = c.nextSibling()) {
            if (!passNo && c.nodeName() == WideString(u"PassNo"))
                passNo = c;
            if (!branches && c.nodeName() == WideString(u"BranchInfoList"))
                branches = c;
        }
        if (!branches)
            continue;
        for (IXMLDOMNode branch = branches.firstChild(); branch; branch = branch.nextSibling()) {
            if (branch.nodeName() != WideString(u"BranchInfo"))
                continue;
            AnsiString branchNo, role;
            // One list per name collects the repeated elements of a branch in document order.
            // Entries with the same index are later put into the same row.
            std::vector<std::vector<AnsiString>> values(7);
            for (IXMLDOMNode c = branch.firstChild(); c; c = c.nextSibling()) {
                const WideString name = c.nodeName();
                if (name == WideString(u"BranchNo") && branchNo.IsEmpty())
                    branchNo = TextOf(c);
                else if (name == WideString(u"FlowRole") && role.IsEmpty())
                    role = TextOf(c);
                for (int i = 0; i < 7; ++i)
                    if (name == WideString(steps[i]))
                        values[static_cast<std::size_t>(i)].push_back(TextOf(c));
            }
            // One row per recipient.
            for (std::size_t k = 0; k < values[3].size(); ++k) {
                TSignOffStatusRow row;
                row[0] = TextOf(passNo);
                row[1] = branchNo;
                row[2] = role;
                // With two RecPersonId elements and one ApproveTime, the second row gets an empty
                // approval time. Step number, branch and role are repeated in both rows.
                for (std::size_t i = 0; i < 7; ++i)
                    row[3 + i] = k < values[i].size() ? values[i][k] : AnsiString();
                Rows.push_back(row);
            }
        }
    }
    return true;
}

void TfrmDouble::ShowSignOffStatus(const std::vector<TSignOffStatusRow>& Rows)
{
    TOwned<TfrmMLInfo> dlg = MakeOwned<TfrmMLInfo>(this);
    dlg->SetRows(Rows);
    dlg->ShowModal();
}

void TfrmDouble::miViewMarlithClick(TObject*)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    const AnsiString status = SignOffStatusText();
    // For these statuses the user is told that there is nothing to view, and no server call is
    // made. Other statuses, the empty one included, go on to the query.
    if (status == "0" || status == "S" || status == "N") {
        AnsiString text;
        GetLangMsg("TfrmDouble", "sNoMarlInfo", GB("表单未送签或在传送中，无签核信息 !"), true, text);
        ::MessageDlg(text, mtError, {mbOK}, 0);
        return;
    }
    if (Brokers->GetSysValue("SYS174") == "Y") {
        ViewApproveOpinionWeb();
        return;
    }
    AnsiString docType;
    if (TField* f = dm->cdsMain->FindField(Trim(GetToken(dm->FKeyFields, ",", 1))))
        docType = f->AsString();
    Variant rows;
    if (!Brokers->QueryData("ADMMQ", "02", VarArrayOf({Brokers->ProgramID, docType}), rows))
        return;
    const std::vector<Variant> settings = ArrayElements(rows);
    if (settings.empty())
        return;
    // The second column is the flow, the same column SignOffFields takes it from. Settings without
    // it, or a document without a key condition, end the request quietly.
    const std::vector<AnsiString> first = SqlRowTexts(settings[0]);
    AnsiString condition;
    if (first.size() < 2 || !dm->GetKeyCondition(condition))
        return;
    Variant answer;
    Brokers->CallCounter("GetMLApprove", VarArrayOf({Brokers->UserID, first[1], condition, "936"}), answer);
    std::vector<TSignOffStatusRow> status_rows;
    // ParseApproveInfo reports its own failures to the user, so nothing more is shown here. An
    // answer in order but without rows opens no window either.
    if (ParseApproveInfo(VarToStr(answer), status_rows) && !status_rows.empty())
        ShowSignOffStatus(status_rows);
}

void TfrmDouble::ViewApproveOpinionWeb()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    AnsiString keys[5];
    for (int i = 1; i <= TokenCount(dm->FKeyFields, ","); ++i) {
        TField* f = dm->cdsMain->FindField(Trim(GetToken(dm->FKeyFields, ",", i)));
        const AnsiString v = f ? f->AsString() : AnsiString();
        // The result table has five key columns. With seven key fields, the first four fill their
        // own columns and the fifth holds values 5, 6 and 7 joined with two bars. With fewer than
        // five, the unused columns are compared with an empty text.
        if (i <= 5)
            keys[i - 1] = v;
        else
            keys[4] += "||" + v;
    }
    Variant rows;
    Brokers->CallCounter("SimpleSql",
        VarArrayOf({" SELECT ME007 FROM $$MLSME WHERE ME001 = " + QuotedStr(Brokers->ProgramID)
                + " AND ME002 = " + QuotedStr(keys[0]) + " AND ME003 = " + QuotedStr(keys[1])
                + " AND ME004 = " + QuotedStr(keys[2]) + " AND ME005 = " + QuotedStr(keys[3])
                + " AND ME006 = " + QuotedStr(keys[4]),
            "ME007", Brokers->Database, "N"}),
        rows);
    const std::vector<Variant> results = ArrayElements(rows);
    // The user asked for this page, so a missing or unreadable result is raised as an error with a
    // message, not passed over.
    if (results.empty() || SqlRowTexts(results[0]).empty())
        throw Exception(GB("此单据没有签核结果。"));
    IXMLDOMDocument result = CoDOMDocument();
    if (!result.loadXML(Wide(SqlRowTexts(results[0])[0])))
        throw Exception(GB("签核结果无法读取。"));
    const AnsiString formID =
        TextOf(result.selectSingleNode(u"//Response/ResponseContent/ContentText/Form/TargetFormID"));
    const AnsiString sheetNo =
        TextOf(result.selectSingleNode(u"//Response/ResponseContent/ContentText/Form/TargetSheetNo"));
    Brokers->CallCounter("SimpleSql",
        VarArrayOf({" SELECT MB008, MB009, MB010, MB011 FROM QVZMB WHERE MB001 = " + QuotedStr(Brokers->CompanyID),
            "MB008,MB009,MB010,MB011", Brokers->Database, "N"}),
        rows);
    const std::vector<Variant> companies = ArrayElements(rows);
    const std::vector<AnsiString> company = companies.empty() ? std::vector<AnsiString>() : SqlRowTexts(companies[0]);
    // All four columns are needed: the first two go into the web service call, the third is the
    // site name and the fourth the receiver address. The test prevents reading beyond a short or
    // empty row.
    if (company.size() < 4)
        throw Exception(GB("公司资料不存在。"));
    // Every value placed into the request is escaped: a value never adds
    // an element of its own.
    const AnsiString request = "<Request><RequestMethod>GetApproveOpinion</RequestMethod><LogOnInfo><SenderIP>"
        + XmlEscaped(Brokers->GetSysValue("MLSENDERIP")) + "</SenderIP><ReceiverIP>" + XmlEscaped(company[3])
        + "</ReceiverIP>" + "<MLSiteName>" + XmlEscaped(company[2]) + "</MLSiteName>" + "<MLLogonID>"
        + XmlEscaped(Brokers->UserID) + "</MLLogonID>" + "<SystemID>Korvel</SystemID >" + "</LogOnInfo>"
        + "<RequestContent>" + "<ContentText>" + "<Form>" + "<TargetFormID>" + XmlEscaped(formID) + "</TargetFormID>"
        + "<TargetSheetNo>" + XmlEscaped(sheetNo) + "</TargetSheetNo>" + "</Form>" + "</ContentText>"
        + "</RequestContent>" + "</Request>";
    Variant answer;
    Brokers->CallCounter("CallWebService", VarArrayOf({company[0], company[1], request, "N"}), answer);
    AnsiString text = VarToStr(answer);
    // An answer that declares itself already keeps its own declaration.
    if (Trim(text).Pos("<?xml") != 1)
        text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + text;
    IXMLDOMDocument page = CoDOMDocument();
    if (!page.loadXML(Wide(text)))
        return;
    // If the answer has no URL element, the text is empty and ShellOpenBrowser opens nothing.
    const AnsiString url = Trim(TextOf(page.selectSingleNode(u"//Response/ResponseContent/ContentText/URL")));
    ShellOpenBrowser(url);
}

// ---------------------------------------------------------------------------
// Menu and button

void TfrmDouble::MarlithClick(TObject*) {}

void TfrmDouble::btnMarlithClick(TObject*)
{
    // When sending for confirmation is possible, one click on the button does it directly.
    // Otherwise the menu opens at the button's lower left corner, converted to the screen
    // coordinates that Popup expects.
    if (miGoConfirm->Enabled())
        SendForSignOff(3);
    else
        popMarlith->Popup(btnMarlith->ClientToScreen(TPoint{0, btnMarlith->Height()}).X,
            btnMarlith->ClientToScreen(TPoint{0, btnMarlith->Height()}).Y);
}

// The numbers in these three handlers are the actions tested in CanSendForSignOff and paired with
// the same menu items in UpdateSignOffCommands. A change must be made in all these places.
void TfrmDouble::miGoConfirmClick(TObject*) { SendForSignOff(3); }
void TfrmDouble::miGoUnConfirmClick(TObject*) { SendForSignOff(2); }
void TfrmDouble::miGoInvalidClick(TObject*) { SendForSignOff(1); }

// This changes the confirm state directly, without the queue: a document with code Y gets action
// 2, and one with any other code, or none, gets action 3.
void TfrmDouble::mConfirmErpClick(TObject*) { ChangeConfirmState(ConfirmCodeText() == "Y" ? 2 : 3, false); }

void TfrmDouble::mUpdateConfirmClick(TObject*)
{
    TdmDouble* dm = DoubleModule();
    TField* status = dm ? dm->cdsMain->FindField(FSignOffStatusFieldName) : nullptr;
    if (!status)
        return;
    // Edit is called just when the dataset is not already in edit or insert state, so input the
    // user has begun stays in the record and is posted with the new status.
    if (dm->cdsMain->State() != dsEdit && dm->cdsMain->State() != dsInsert)
        dm->cdsMain->Edit();
    {
        const bool readOnly = status->ReadOnly();
        status->SetReadOnly(false);
        TScopeExit back([&] { status->SetReadOnly(readOnly); });
        status->SetAsString("0");
    }
    dm->cdsMain->Post();
    UpdateCommands();
    // Here the status is the form's own change, so it is sent to the server. The change log is
    // therefore not merged beforehand, unlike in ShowStoredSignOffStatus, since that would leave
    // nothing to send.
    dm->ApplyDataSet(dm->cdsMain);
}
