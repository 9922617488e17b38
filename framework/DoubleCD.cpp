/*
 * Keeps the body rows of a head and body document in step with the head. OpenData opens the body
 * as the dataset nested in the head's packet, and opening it also renews FBodyClone, which serial
 * numbering, duplicate checks and inheritance read without moving cdsBody1. A new row gets its
 * values through cdsBody1NewRecord and SetBodyDefaults; posting or deleting a row can put the head
 * into edit through BodyChanged. Key copying and row-by-row totals move cdsBody1 itself, so they
 * switch its events and controls off and restore them on exit. The links to the form may be null,
 * and each use tests for that.
 */
#include "framework/DoubleCD.h"

#include "framework/libUDF.h"

#include "framework/KnlDouble.h"
#include "framework/knlRadical.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Application.h"

#include <stdexcept>

namespace {

// The items of a comma list, trimmed, each cut to its first word.
std::vector<AnsiString> KeyList(const AnsiString& text)
{
    // Cutting at the first blank drops a sort word behind a field name, and empty items vanish:
    // "TB001, TB002 DESC,," gives TB001 and TB002. Callers match head and body lists by position,
    // so a dropped empty item moves the later ones up.
    std::vector<AnsiString> out;
    const int n = TokenCount(text, ",");
    for (int i = 1; i <= n; ++i) {
        AnsiString item = Trim(GetToken(text, ",", i));
        const int blank = item.Pos(" ");
        if (blank > 0)
            item = item.SubString(1, blank - 1);
        if (!item.IsEmpty())
            out.push_back(item);
    }
    return out;
}

bool IsEditing(TDataSet* ds) { return ds->State() == dsEdit || ds->State() == dsInsert; }

// Text for key fields whose real value is not known yet; FillKeyPlaceholders cuts it to the
// field's size.
const char* const kPlaceholder = "~~~~~~~~~~~~~~~~~~~~";

} // namespace

// ---------------------------------------------------------------------------
// Creation

TDoubleFormLink* TdmDouble::DoubleLink() const { return FDoubleLink.Of(this); }

// The inherited call has to come first, because cdsMain is used below and is not created here. The
// handlers set on cdsMain take the place of those set before; cdsMainAfterScroll therefore calls
// the TdmSingle version itself.
void TdmDouble::Create(TComponent* owner)
{
    inherited::Create(owner);
    cdsBody1 = New<TClientDataSet>(this);
    cdsBody1->SetName("cdsBody1");
    dsBody1 = New<TDataSource>(this);
    dsBody1->SetName("dsBody1");
    dsBody1->SetDataSet(cdsBody1);
    cdsBody1->OnNewRecord = MakeEvent(this, &TdmDouble::cdsBody1NewRecord);
    cdsBody1->BeforePost = MakeEvent(this, &TdmDouble::cdsBody1BeforePost);
    cdsBody1->AfterPost = MakeEvent(this, &TdmDouble::cdsBody1AfterPost);
    cdsMain->AfterPost = MakeEvent(this, &TdmDouble::cdsMainAfterPost);
    cdsBody1->AfterDelete = MakeEvent(this, &TdmDouble::cdsBody1AfterDelete);
    cdsBody1->AfterEdit = MakeEvent(this, &TdmDouble::cdsBody1AfterEdit);
    cdsBody1->AfterOpen = MakeEvent(this, &TdmDouble::cdsBody1AfterOpen);
    cdsBody1->AfterScroll = MakeEvent(this, &TdmDouble::cdsBody1AfterScroll);
    cdsBody1->OnReconcileError = MakeEvent(this, &TdmDouble::cdsBody1ReconcileError);
    dsBody1->OnDataChange = MakeEvent(this, &TdmDouble::dsBody1DataChange);
    cdsMain->AfterScroll = MakeEvent(this, &TdmDouble::cdsMainAfterScroll);
    cdsBodyColor = New<TClientDataSet>(this);
    cdsBodyColor->SetName("cdsBodyColor");
    dsBodyColor = New<TDataSource>(this);
    dsBodyColor->SetName("dsBodyColor");
    dsBodyColor->SetDataSet(cdsBodyColor);
    FBodyClone = New<TClientDataSet>(this);
    FBodyClone->SetName("FBodyClone");
    FHeadFollowsBody = true;
    // While no body keys are set this only raises the flag; SetBodyKeyFields picks the serial
    // field once the keys arrive.
    SetAutoSerial(true);
    // The index is kept as "property=value", the form that ResetBodyIndex takes apart again. With
    // neither property set the text stays as it was, and ResetBodyIndex works from the keys when
    // it is empty.
    if (!cdsBody1->IndexName().IsEmpty())
        FDefaultBodyIndex = "IndexName=" + cdsBody1->IndexName();
    else if (!cdsBody1->IndexFieldNames().IsEmpty())
        FDefaultBodyIndex = "IndexFieldNames=" + cdsBody1->IndexFieldNames();
}

void TdmDouble::Destroy() { inherited::Destroy(); }

// False for a null module or a closed body, and then the clone is not touched.
bool CloneBody(TdmDouble* Module)
{
    return Module && Module->cdsBody1->Active() && CloneDataSet(Module->cdsBody1, Module->FBodyClone);
}

// ---------------------------------------------------------------------------
// Opening

bool TdmDouble::OpenData()
{
    if (!inherited::OpenData())
        return false;
    // The keys must be known before the body opens, since new rows take their serial field and
    // head keys from this list.
    SetBodyKeyFields(Brokers->ServerData->Values("D11_KEY"));
    // The nested field is bound only once; a later call finds the link in place and just opens the
    // body.
    if (!cdsBody1->DataSetField()) {
        auto* nested = dynamic_cast<TDataSetField*>(cdsMain->FindField("qryBody"));
        if (!nested)
            throw std::runtime_error("The head packet holds no body rows (qryBody)");
        cdsBody1->SetDataSetField(nested);
    }
    cdsBody1->Open();
    try {
        // A head colour set without qryBodyColor is no error: the cast gives null and the block is
        // skipped.
        if (auto* colors = dynamic_cast<TDataSetField*>(cdsMainColor->FindField("qryBodyColor"))) {
            cdsBodyColor->SetDataSetField(colors);
            cdsBodyColor->Open();
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // Colour rules are a decoration: without them the body is shown
        // uncoloured.
    }
    SetAuditFieldLabels(cdsBody1);
    return cdsBody1->Active();
}

void TdmDouble::ShowAuditFields(bool Show)
{
    inherited::ShowAuditFields(Show);
    SetAuditFieldsVisible(cdsBody1, Show);
}

// ---------------------------------------------------------------------------
// Keys and serials

void TdmDouble::SetBodyKeyFields(const AnsiString& Fields)
{
    if (!SameText(Fields, FBodyKeyFields))
        FBodyKeyFields = Fields;
    // The last key is taken as the line serial: "TB001,TB002,TB003" gives TB003. A serial field
    // that is already set stays, even when the key list changes; only SetAutoSerial clears it.
    const auto keys = KeyList(FBodyKeyFields);
    if (FAutoSerial && FSerialField.IsEmpty() && !keys.empty())
        FSerialField = keys.back();
}

void TdmDouble::SetAutoSerial(bool Value)
{
    if (Value == FAutoSerial)
        return;
    FAutoSerial = Value;
    // Cleared in both directions. Switched off, the field stays empty and SetBodyDefaults gives
    // new rows no number; switched on, it is derived from the keys again.
    FSerialField = "";
    const auto keys = KeyList(FBodyKeyFields);
    if (FAutoSerial && !keys.empty())
        FSerialField = keys.back();
}

void TdmDouble::CopyMasterKeys()
{
    // Keys pair up by position, not by name, and the shorter list ends the loop. Heads TA001,TA002
    // with bodies TB001,TB002,TB003 fill TB001 and TB002 and leave the serial TB003 alone.
    const auto head = KeyList(FKeyFields);
    const auto body = KeyList(FBodyKeyFields);
    for (size_t i = 0; i < head.size() && i < body.size(); ++i) {
        TField* from = cdsMain->FindField(head[i]);
        TField* to = cdsBody1->FindField(body[i]);
        if (!from || !to)
            continue;
        // Only a browsing row needs Edit; a row being inserted or edited keeps its state. The
        // caller has to post or cancel afterwards.
        if (cdsBody1->State() == dsBrowse)
            cdsBody1->Edit();
        to->SetValue(from->Value());
    }
}

void TdmDouble::FillKeyPlaceholders()
{
    const auto body = KeyList(FBodyKeyFields);
    // The bound i + 1 leaves out the last key, the line serial, which gets its own value. With an
    // empty list the loop does not run, whereas size() - 1 would wrap around on the unsigned type.
    for (size_t i = 0; i + 1 < body.size(); ++i) {
        TField* f = cdsBody1->FindField(body[i]);
        // Only text fields can hold the placeholder; a key of another type is left as it is. A
        // text key of size 4 becomes "~~~~".
        if (f && (f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString))
            f->SetAsString(AnsiString(kPlaceholder).SubString(1, f->Size()));
    }
}

// Writes the head's current keys into every body row, replacing placeholders as well. A row that
// fails does not stop the walk: it is cancelled, the first message is kept, and one exception is
// thrown at the end, when the other rows have already been posted.
void TdmDouble::CopyKeysToBody()
{
    if (!cdsBody1->Active() || cdsBody1->IsEmpty())
        return;
    const AnsiString index = cdsBody1->IndexFieldNames();
    const AnsiString indexName = cdsBody1->IndexName();
    const bool filtered = cdsBody1->Filtered();
    TDataSetEventRec bodyEvents;
    TDataSourceEventRec sourceEvents;
    cdsBody1->DisableControls();
    // With the events off, the posts below run neither the checks of cdsBody1BeforePost nor
    // BodyChanged, and the form is not told of each row.
    SaveAndClearDataSetEvents(cdsBody1, bodyEvents);
    SaveAndClearDataSourceEvents(dsBody1, sourceEvents);
    // Runs on the throwing path too. A pending edit is cancelled before filter and index change,
    // and the events return before the controls, so the refresh from EnableControls reaches
    // dsBody1's handler again.
    TScopeExit restore([&] {
        if (IsEditing(cdsBody1))
            cdsBody1->Cancel();
        cdsBody1->SetFiltered(filtered);
        // An index name and index field names exclude each other in a client dataset, so only the
        // one that was in use is put back.
        if (!indexName.IsEmpty())
            cdsBody1->SetIndexName(indexName);
        else
            cdsBody1->SetIndexFieldNames(index);
        RestoreDataSourceEvents(dsBody1, sourceEvents);
        RestoreDataSetEvents(cdsBody1, bodyEvents);
        cdsBody1->EnableControls();
    });
    // Every row gets the keys, also those a page filter hides; on FLAG the
    // order does not move while the keys are rewritten.
    cdsBody1->SetFiltered(false);
    if (cdsBody1->FindField("FLAG"))
        cdsBody1->SetIndexFieldNames("FLAG");
    AnsiString failed;
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        try {
            cdsBody1->Edit();
            CopyMasterKeys();
            cdsBody1->Post();
        } catch (const std::exception& e) {
            cdsBody1->Cancel();
            if (failed.IsEmpty())
                failed = e.what();
        }
    }
    if (!failed.IsEmpty())
        throw std::runtime_error("The head keys could not be written into every body row: " + failed.str());
}

std::vector<std::pair<TField*, TField*>> TdmDouble::MappedFieldPairs()
{
    // Reads "head->body" items: "TA004->TB010, TA005" gives one pair, since the second item has no
    // arrow. A pair with an unknown field on either side is dropped without a message.
    std::vector<std::pair<TField*, TField*>> pairs;
    const int n = TokenCount(FHeadToBodyFields, ",");
    for (int i = 1; i <= n; ++i) {
        const AnsiString pair = Trim(GetToken(FHeadToBodyFields, ",", i));
        const int arrow = pair.Pos("->");
        if (arrow <= 0)
            continue;
        TField* from = cdsMain->FindField(Trim(pair.SubString(1, arrow - 1)));
        TField* to = cdsBody1->FindField(Trim(pair.SubString(arrow + 2, pair.Length())));
        if (from && to)
            pairs.emplace_back(from, to);
    }
    return pairs;
}

bool TdmDouble::HasMappedFields() { return !MappedFieldPairs().empty(); }

void TdmDouble::CopyMappedFields()
{
    for (const auto& [from, to] : MappedFieldPairs()) {
        // Equal texts are skipped, so a row that already agrees with the head is not put into
        // edit.
        if (from->AsString() == to->AsString())
            continue;
        if (cdsBody1->State() == dsBrowse)
            cdsBody1->Edit();
        SetFieldText(to, from->AsString());
    }
}

void TdmDouble::GetNextSerialValue(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& Value)
{
    GetNextSerial(DataSet, FieldName, Value);
}

bool TdmDouble::IsDuplicateValue(TField* Field, const AnsiString& FieldList)
{
    // The clone is searched instead of the body, so the row being entered keeps its place.
    return IsDuplicateKey(FBodyClone, Field, FieldList);
}

AnsiString TdmDouble::GetAutoNumberField()
{
    // Gives the head's number field and the body key at the same position, joined by a comma. With
    // keys TA001,TA002 and TB001,TB002,TB003, the head field TA002 gives "TA002,TB002"; without a
    // match the part after the comma is empty.
    const AnsiString head = inherited::GetAutoNumberField();
    const auto heads = KeyList(FKeyFields);
    const auto bodies = KeyList(FBodyKeyFields);
    AnsiString body;
    for (size_t i = 0; i < heads.size() && i < bodies.size(); ++i)
        if (SameText(heads[i], head))
            body = bodies[i];
    return head + "," + body;
}

// ---------------------------------------------------------------------------
// Body rows

void TdmDouble::SetBodyDefaults()
{
    // A head still being inserted gets placeholders in the body's leading keys, which
    // CopyKeysToBody can overwrite later. Any other head already has keys to copy.
    if (cdsMain->State() == dsInsert)
        FillKeyPlaceholders();
    else
        CopyMasterKeys();
    if (!FSerialField.IsEmpty()) {
        TField* serial = cdsBody1->FindField(FSerialField);
        AnsiString value;
        // The next number is derived from the clone's rows. With the clone closed the value stays
        // empty, and the serial field is then not written.
        if (FBodyClone->Active())
            GetNextSerialValue(FBodyClone, FSerialField, value);
        if (serial && !value.IsEmpty())
            serial->SetAsString(value);
    }
    // Mapped head values go in before inheritance, which fills only null fields; a field named in
    // both therefore keeps a value that came from the head.
    CopyMappedFields();
    InheritFromLastLine();
    if (TDoubleFormLink* link = DoubleLink())
        link->ApplyBodyUDFDefaults();
    if (TSingleFormLink* form = SingleLink()) {
        // The loaded field list belongs to this scope and is freed once its values have been
        // assigned.
        TOwned<TUDFFields> fields(form->LoadUDFFields(Brokers->ProgramID, "Z01D", "All"));
        AssignUDFValues(cdsBody1, fields.get());
    }
}

void TdmDouble::InheritFromLastLine()
{
    auto* link = DoubleLink();
    const AnsiString fields = link ? link->InheritFields() : AnsiString();
    if (fields.IsEmpty() || !FBodyClone->Active() || FBodyClone->IsEmpty())
        return;
    // The clone's last row is the body's last stored row; the new row is not
    // among the clone's rows until it is posted.
    FBodyClone->Last();
    // Fields that already hold a value are passed over, as are names that either dataset lacks.
    for (const AnsiString& name : KeyList(fields)) {
        TField* to = cdsBody1->FindField(name);
        TField* from = FBodyClone->FindField(name);
        if (to && from && to->IsNull())
            SetFieldText(to, from->AsString());
    }
}

void TdmDouble::cdsBody1AfterScroll(TDataSet*)
{
    if (auto* link = DoubleLink())
        link->RecordMoved(false);
}

void TdmDouble::cdsMainAfterScroll(TDataSet* DataSet)
{
    // The base handler runs first, so its work for the new head row is done before the form hears
    // of the move. True marks a head move, False a body move.
    TdmSingle::cdsMainAfterScroll(DataSet);
    if (auto* link = DoubleLink())
        link->RecordMoved(true);
}

void TdmDouble::dsBody1DataChange(TObject*, TField*)
{
    if (auto* link = DoubleLink())
        link->BodyDataChanged();
}

// Tells the user first and logs afterwards, so a failing log cannot hide the message. The action
// parameter is not changed here. Without a form the caption and message are shown unconverted.
void TdmDouble::cdsBody1ReconcileError(TClientDataSet*, EReconcileError& E, TUpdateKind, TReconcileAction&)
{
    const bool form = FormLink();
    AnsiString caption = GB("保存错误");
    if (form)
        FormLangMsg("TdmDouble", "sSaveError", GB("保存错误"), true, caption);
    const AnsiString message = form ? VarToStr(FormToUI(E.Message())) : E.Message();
    Application->MessageBox(message, caption, MB_ICONERROR | MB_OK);
    try {
        WriteAlertLog(GB("保存失败"), "Context :" + E.Context, "D");
        WriteAlertLog(GB("保存失败"), "PreviousError :" + IntToStr(E.PreviousError), "D");
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // The user has been told; the log is a help, not a condition.
    }
}

void TdmDouble::cdsBody1NewRecord(TDataSet* DataSet)
{
    // A body row belongs to a document being added or edited. Starting it
    // put a browsing head into edit (a nested row changes its master), so
    // the form's state tells; the head goes back and the silent abort takes
    // the new row back.
    const TBaseFormLink* form = FormLink();
    // With a form its document state decides, 0 meaning that no rows may be added; without one the
    // head dataset must itself be in edit or insert.
    if (form ? form->DocumentState() == 0 : !IsEditing(cdsMain)) {
        // Only an unmodified head is cancelled, so changes already entered in it are not thrown
        // away.
        if (cdsMain->State() == dsEdit && !cdsMain->Modified())
            cdsMain->Cancel();
        Abort();
    }
    // The order matters: FillNullFields comes last, because InheritFromLastLine takes over values
    // only into fields that are still null. Run earlier, it would leave nothing to inherit into.
    StampAuditFields(DataSet);
    SetBodyDefaults();
    FillNullFields(DataSet);
    if (TDoubleFormLink* link = DoubleLink())
        link->SelectFirstBodyColumn();
}

void TdmDouble::cdsBody1BeforePost(TDataSet* DataSet)
{
    // Abort raises a silent exception that stops the post, so the row stays in edit. The hook runs
    // between the two checks, and RefuseBodyPost therefore sees whatever it changed.
    if (TBaseFormLink* form = FormLink(); form && !form->CheckRequired(DataSet))
        Abort();
    BodyEditHook();
    if (RefuseBodyPost())
        Abort();
}

void TdmDouble::cdsBody1AfterPost(TDataSet* /*DataSet*/)
{
    // With FHeadFollowsBody off, body rows can be stored without putting the head into edit.
    if (FHeadFollowsBody)
        BodyChanged();
}

void TdmDouble::cdsMainAfterPost(TDataSet* /*DataSet*/)
{
    if (TDoubleFormLink* link = DoubleLink())
        link->RecalcPendingBodyUDF();
}

bool TdmDouble::ApplyDataSet(TDataSet* DataSet)
{
    // Pending body values are worked out before the head is applied, so that they are part of what
    // is sent. Other datasets go straight to the base.
    if (TDoubleFormLink* link = DoubleLink(); link && DataSet == cdsMain)
        link->RecalcPendingBodyUDF();
    return TdmSingle::ApplyDataSet(DataSet);
}

void TdmDouble::cdsBody1AfterDelete(TDataSet* /*DataSet*/)
{
    if (FHeadFollowsBody)
        BodyChanged();
}

void TdmDouble::cdsBody1AfterEdit(TDataSet* DataSet) { StampAuditFields(DataSet); }

void TdmDouble::cdsBody1AfterOpen(TDataSet* DataSet)
{
    // The body's fields are new at each opening.
    InstallCodeConversion(DataSet);
    // The clone is renewed at each opening, before the form is told, so numbering and duplicate
    // checks in BodyOpened's wake read the present rows.
    CloneBody(this);
    if (auto* link = DoubleLink())
        link->BodyOpened();
}

void TdmDouble::BodyChanged()
{
    // A head in edit or insert is left alone; calling Edit only from browse also keeps a closed
    // head closed.
    if (cdsMain->State() == dsBrowse)
        cdsMain->Edit();
}

// ---------------------------------------------------------------------------
// Sorting

bool TdmDouble::ResetBodyIndex()
{
    // For "IndexName=IX1" the sign is at position 10, so the value starts at 11 and is "IX1". A
    // text without the sign gives an empty value.
    const int eq = FDefaultBodyIndex.Pos("=");
    const AnsiString value = eq > 0 ? FDefaultBodyIndex.SubString(eq + 1, FDefaultBodyIndex.Length()) : AnsiString();
    if (FDefaultBodyIndex.SubString(1, 15) == "IndexFieldNames") {
        cdsBody1->SetIndexFieldNames(value);
    } else if (FDefaultBodyIndex.SubString(1, 9) == "IndexName") {
        cdsBody1->SetIndexName(value);
    } else {
        // The first body key past the head's: the line serial's order.
        const auto heads = KeyList(FKeyFields);
        const auto bodies = KeyList(FBodyKeyFields);
        cdsBody1->SetIndexName("");
        // With two head keys and TB001,TB002,TB003 in the body, item 2 counted from 0 is TB003. If
        // the body has no key beyond the head's, the order is cleared.
        cdsBody1->SetIndexFieldNames(heads.size() < bodies.size() ? bodies[heads.size()] : AnsiString());
    }
    FBodySortField = nullptr;
    return true;
}

// Sorts on a column, turning the direction when the same column is asked for again; an empty name
// goes back to FBodyIndexFields. Unknown fields, calculated or lookup fields and types without a
// usable order are ignored.
void TdmDouble::SortBodyOn(const AnsiString& FieldName)
{
    const TBaseFormLink* form = FormLink();
    if (!FBodyTitleSort || !cdsBody1->Active())
        return;
    TField* f = FieldName.IsEmpty() ? nullptr : cdsBody1->FindField(FieldName);
    if (f) {
        if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc)
            return;
        switch (f->DataType()) {
        case ftDataSet: case ftADT: case ftArray: case ftReference: case ftBlob: case ftMemo: case ftGraphic:
        case ftFmtMemo: case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftVariant: case ftBytes:
        case ftVarBytes:
            return;
        default:
            break;
        }
    } else if (!FieldName.IsEmpty()) {
        return;
    }
    const int count = cdsBody1->RecordCount();
    if (!f) {
        if (!FBodySortField)
            return;
        FBodySortField = nullptr;
        cdsBody1->SetIndexName("");
        cdsBody1->SetIndexFieldNames(FBodyIndexFields);
    } else {
        // A new sort is refused while the document is being added or edited. Going back to the
        // default order was handled above and is not held back by this.
        if (form && form->DocumentState() != 0)
            return;
        const bool ascending = IsIndexAscending(cdsBody1);
        // A first request on a column sorts ascending, a second descending, and a third ascending
        // again, because the index is then no longer ascending.
        if (f != FBodySortField || !ascending) {
            FBodySortField = f;
            cdsBody1->SetIndexName("");
            cdsBody1->SetIndexFieldNames(f->FieldName());
        } else {
            TIndexDefs* defs = cdsBody1->IndexDefs();
            const AnsiString name = f->FieldName();
            // The descending index bears the field's name and is defined once; later requests find
            // it and set its properties afresh.
            if (defs->IndexOf(name) < 0)
                defs->Add(name, name, {ixDescending});
            TIndexDef* def = defs->Items(defs->IndexOf(name));
            def->Fields = name;
            def->DescFields = name;
            def->Options = {ixDescending};
            defs->Changed();
            cdsBody1->SetIndexFieldNames("");
            cdsBody1->SetIndexName(name);
        }
    }
    if (count == cdsBody1->RecordCount() || !cdsMain->Active() || cdsMain->IsEmpty())
        return;
    // The body shows another number of rows: it is read again on the same
    // head row.
    try {
        TDataSetEventRec headEvents, bodyEvents;
        TDataSourceEventRec headSource, bodySource;
        SaveAndClearDataSetEvents(cdsMain, headEvents);
        SaveAndClearDataSetEvents(cdsBody1, bodyEvents);
        SaveAndClearDataSourceEvents(dsMain, headSource);
        SaveAndClearDataSourceEvents(dsBody1, bodySource);
        cdsMain->DisableControls();
        cdsBody1->DisableControls();
        // The controls are enabled while the events are still off, so the refresh does not run the
        // handlers; they return last.
        TScopeExit restore([&] {
            cdsBody1->EnableControls();
            cdsMain->EnableControls();
            RestoreDataSourceEvents(dsBody1, bodySource);
            RestoreDataSourceEvents(dsMain, headSource);
            RestoreDataSetEvents(cdsBody1, bodyEvents);
            RestoreDataSetEvents(cdsMain, headEvents);
        });
        const TBookmark at = cdsMain->GetBookmark();
        // Moving the head off its row and back makes the nested body load again. On the last row
        // Next stays put, Prior steps up one, and the bookmark returns to the row.
        cdsMain->Next();
        cdsMain->Prior();
        cdsMain->GotoBookmark(at);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog(Brokers->ProgramID, AnsiString("DoubleCD-1025:") + e.what(), "D");
    }
}

void SortBodyByField(TdmDouble* Module, const AnsiString& FieldName)
{
    if (Module)
        Module->SortBodyOn(FieldName);
}

// ---------------------------------------------------------------------------
// Totals

void TdmDouble::ClassifySumRow(const std::vector<AnsiString>& SumFields, std::vector<double>& PairValues,
    std::vector<unsigned char>& Kinds, const std::vector<AnsiString>& /*Conditions*/)
{
    // The plain case: kind 0 for every column, so each row is added as it stands. A kind of 1
    // makes SumBodyColumns leave the row out of that column.
    PairValues.assign(SumFields.size(), 0);
    Kinds.assign(SumFields.size(), 0);
}

namespace {

// A sum column of SumBodyColumns: its field (none adds 0), the field and
// text of its condition ("FIELD=text"; none takes every row) and its
// decimals.
struct TSumColumn {
    TField* Field = nullptr;
    TField* On = nullptr;
    AnsiString Wanted;
    int Decimals = -1;
};

std::vector<TSumColumn> SumColumnsOf(TDataSet* Body, const std::vector<AnsiString>& SumFields,
    const std::vector<AnsiString>& Conditions, const std::vector<int>& Decimals)
{
    // Conditions and decimals may be shorter than the field list; a column beyond their end has no
    // condition and -1 decimals. "TB005 = 1" gives the field TB005 and the text "1", both trimmed.
    std::vector<TSumColumn> columns(SumFields.size());
    for (size_t j = 0; j < SumFields.size(); ++j) {
        TSumColumn& c = columns[j];
        c.Field = Body->FindField(SumFields[j]);
        const AnsiString cond = j < Conditions.size() ? Conditions[j] : AnsiString();
        if (const int eq = cond.Pos("="); eq > 0) {
            c.On = Body->FindField(Trim(cond.SubString(1, eq - 1)));
            c.Wanted = Trim(cond.SubString(eq + 1, cond.Length()));
        }
        c.Decimals = j < Decimals.size() ? Decimals[j] : -1;
    }
    return columns;
}

// The totals read from the body's columns; False when they must be walked:
// a body row being edited (the walk would post it), or a field the columns
// do not hold as the walk reads it.
bool SumByColumns(TClientDataSet* Body, const std::vector<TSumColumn>& Columns, std::vector<double>& Totals,
    bool AllRows)
{
    // A False at any point may leave earlier columns already filled in Totals, so the caller has
    // to clear them before it walks.
    if (Body->State() != dsBrowse)
        return false;
    for (size_t j = 0; j < Columns.size(); ++j) {
        const TSumColumn& c = Columns[j];
        if (!c.Field)
            continue; // the walk adds 0 for it
        // The condition is compared as raw bytes below, which is why its field must hold byte
        // text.
        if (!IsNumberField(c.Field) || (c.On && !IsByteTextField(c.On)))
            return false;
        const std::vector<TColumnScan> scans = Body->ScanColumns({c.Field, c.On}, AllRows);
        const TColumnScan& values = scans[0];
        const TColumnScan& tests = scans[1];
        if (!values.Valid() || (c.On && !tests.Valid()))
            return false;
        double total = 0;
        for (int i = 0; i < values.Count(); ++i) {
            if (c.On && tests.AsBytes(i) != c.Wanted.view())
                continue;
            // Each value is rounded before it is added, as in the walk: 1.004 twice at 2 decimals
            // gives 2.00, not 2.01. A null adds 0.
            total += values.IsNull(i) ? 0 : RoundedFloat(values.AsFloat(i), c.Decimals);
        }
        Totals[j] = total;
    }
    return true;
}

} // namespace

// Returns one total per sum field, all 0 for a closed or empty body. The column scan is tried
// first because it moves no cursor; the row walk is the fallback. AllRows also counts rows that
// the filter hides.
void TdmDouble::SumBodyColumns(const std::vector<AnsiString>& SumFields, std::vector<double>& Totals,
    const std::vector<AnsiString>& Conditions, const std::vector<int>& Decimals, bool AllRows)
{
    Totals.assign(SumFields.size(), 0);
    if (!cdsBody1->Active())
        return;
    const std::vector<TSumColumn> columns = SumColumnsOf(cdsBody1, SumFields, Conditions, Decimals);
    // Rows that need classifying must be walked, since ClassifySumRow gets no row passed and has
    // to look at the current one.
    if (!ClassifiesSumRows() && SumByColumns(cdsBody1, columns, Totals, AllRows))
        return;
    // The scan may have stopped after filling some columns; without this reset the walk would add
    // to them and count those rows twice.
    Totals.assign(SumFields.size(), 0);
    const bool filtered = cdsBody1->Filtered();
    TScopeExit refilter([&] { cdsBody1->SetFiltered(filtered); });
    if (AllRows)
        cdsBody1->SetFiltered(false);
    if (cdsBody1->IsEmpty())
        return;
    TDataSetEventRec bodyEvents;
    TDataSourceEventRec sourceEvents;
    cdsBody1->DisableControls();
    SaveAndClearDataSetEvents(cdsBody1, bodyEvents);
    SaveAndClearDataSourceEvents(dsBody1, sourceEvents);
    const TBookmark at = cdsBody1->GetBookmark();
    // Declared after refilter and so run before it: the bookmark taken under the walk's filter
    // setting is used under that same setting.
    TScopeExit restore([&] {
        cdsBody1->GotoBookmark(at);
        RestoreDataSourceEvents(dsBody1, sourceEvents);
        RestoreDataSetEvents(cdsBody1, bodyEvents);
        cdsBody1->EnableControls();
    });
    std::vector<double> pairs;
    std::vector<unsigned char> kinds;
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        ClassifySumRow(SumFields, pairs, kinds, Conditions);
        for (size_t j = 0; j < SumFields.size(); ++j) {
            const unsigned char kind = j < kinds.size() ? kinds[j] : 0;
            if (kind == 1)
                continue;
            const TSumColumn& c = columns[j];
            const double v = GetFieldFloat(c.Field, c.Decimals);
            if (kind == 2 && j < pairs.size())
                Totals[j] = pairs[j];
            if (c.On && c.On->AsString() != c.Wanted)
                continue;
            Totals[j] += v;
        }
    }
}

void TdmDouble::UpdateHeadTotals(const std::vector<TField*>& HeadFields, const std::vector<AnsiString>& Conditions,
    const std::vector<int>& Decimals, const std::vector<AnsiString>& SumFields, bool AllRows)
{
    std::vector<double> totals;
    SumBodyColumns(SumFields, totals, Conditions, Decimals, AllRows);
    // Head fields and totals pair up by position. A null entry skips its total, and a head that is
    // not being edited is left alone instead of being put into edit.
    for (size_t j = 0; j < HeadFields.size() && j < totals.size(); ++j) {
        TField* f = HeadFields[j];
        if (!f || !IsEditing(f->DataSet()))
            continue;
        const double now = f->IsNull() ? 0 : f->AsFloat();
        // Written only when the value differs, so an unchanged total does not mark the head as
        // modified. A null field counts as 0 and stays null for a total of 0.
        if (CompareFloat(now, totals[j]) != 0)
            SetFieldFloat(f, j < Decimals.size() ? Decimals[j] : -1, totals[j]);
    }
}

// ---------------------------------------------------------------------------
// Data rights

bool TdmDouble::CanModify()
{
    // Rights are checked from the head down, then on the body, then on the rows nested below it;
    // the first refusal shows its message and ends the check.
    if (!inherited::CanModify())
        return false;
    AnsiString denied;
    if (!CheckDataRights(cdsBody1, "D11", denied)) {
        // "ALL" gets a message of its own; otherwise the text is a list, and "TB005;TB006" is
        // shown with one name on each line.
        if (denied == "ALL")
            Brokers->ShowCodedMessage("E", "200572", {AnsiString()});
        else
            Brokers->ShowCodedMessage("E", "200573", {"\r\n\r\n" + StringReplace(denied, ";", "\r\n", {rfReplaceAll})});
        return false;
    }
    if (Brokers->ServerData->Values("F11_KEY").IsEmpty())
        return true;
    // The third level has no member here, so it is found among the components as the first client
    // dataset nested in cdsBody1. Without one there is nothing more to check.
    TClientDataSet* foot = nullptr;
    for (int i = 0; i < ComponentCount() && !foot; ++i)
        if (auto* ds = dynamic_cast<TClientDataSet*>(Components(i)))
            if (ds->DataSetField() && ds->DataSetField()->DataSet() == cdsBody1)
                foot = ds;
    if (!foot || cdsBody1->IsEmpty())
        return true;
    cdsBody1->DisableControls();
    // The nested rows follow every body row of the walk: their controls
    // stay quiet too, and show the restored row once at the end.
    foot->DisableControls();
    const TBookmark at = cdsBody1->GetBookmark();
    // The bookmark is used before the controls come back, so the user does not see the walk. It
    // also runs when a refusal leaves the loop early.
    TScopeExit restore([&] {
        cdsBody1->GotoBookmark(at);
        foot->EnableControls();
        cdsBody1->EnableControls();
    });
    // The nested dataset holds only the rows of the current body row, so each body row has to be
    // visited to check them all.
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        if (CheckDataRights(foot, "F11", denied))
            continue;
        if (denied == "ALL")
            Brokers->ShowCodedMessage("E", "200574", {AnsiString()});
        else
            Brokers->ShowCodedMessage("E", "200575", {"\r\n\r\n" + StringReplace(denied, ";", "\r\n", {rfReplaceAll})});
        return false;
    }
    return true;
}
