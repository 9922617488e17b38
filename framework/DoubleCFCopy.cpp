// The master-detail form's copy command: a new document from an existing
// one, without its keys, audit fields and confirm state.
#include "framework/DoubleCF.h"

#include "framework/QvCopy.h"
#include "framework/QvQBE.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"

#include <vector>

namespace {

// Whole items of a comma list, letter case ignored.
bool InList(const AnsiString& name, const AnsiString& list)
{
    // Only the part of an item before its first blank counts, so "DocNo desc" matches "DocNo".
    // Empty items match nothing.
    for (int i = 1; i <= TokenCount(list, ","); ++i) {
        AnsiString item = Trim(GetToken(list, ",", i));
        if (const int blank = item.Pos(" "))
            item = item.SubString(1, blank - 1);
        if (!item.IsEmpty() && SameText(item, name))
            return true;
    }
    return false;
}

// Empty or null means "not copied": the writer skips such a value, and the new record keeps what
// it already has in that field.
bool HasValue(const Variant& v) { return !v.IsEmpty() && !v.IsNull(); }

// Writes Value into Field with its read-only flag lifted for the write.
void WriteCopied(TField* Field, const Variant& Value)
{
    const bool readOnly = Field->ReadOnly();
    Field->SetReadOnly(false);
    TScopeExit back([&] { Field->SetReadOnly(readOnly); });
    Field->SetValue(Value);
}

// Fields that do not exist are skipped, so the array can be shorter than the key list.
Variant KeyTexts(TDataSet* DataSet, const AnsiString& Keys)
{
    std::vector<Variant> out;
    for (int i = 1; i <= TokenCount(Keys, ","); ++i)
        if (TField* f = DataSet->FindField(Trim(GetToken(Keys, ",", i))))
            out.emplace_back(f->AsString());
    return VarArrayOf(std::span<const Variant>(out));
}

} // namespace

// An empty Variant tells CopyDocument to leave the field alone, so keys, audit fields and confirm
// state keep the new document's own values.
void TfrmDouble::GetHeadCopyValue(TField* Field, Variant& Value)
{
    TdmDouble* dm = DoubleModule();
    const AnsiString name = Field->FieldName();
    // The copy starts unconfirmed and outside the sign-off: its confirm
    // state comes only from the transaction manager.
    if (!dm || InList(name, dm->FKeyFields) || TdmRadical::IsAuditField(name) || SameText(name, FConfirmFieldName)
        || SameText(name, FSignOffStatusFieldName) || SameText(name, FConfirmDateFieldName))
        Value = Variant();
    else
        Value = Field->Value();
}

void TfrmDouble::GetBodyCopyValue(TField* Field, Variant& Value)
{
    TdmDouble* dm = DoubleModule();
    const AnsiString name = Field->FieldName();
    // Body keys are left out so that the lines do not carry the source document's keys.
    if (!dm || InList(name, dm->BodyKeyFields()) || TdmRadical::IsAuditField(name)
        || SameText(name, FBodyConfirmFieldName))
        Value = Variant();
    else
        Value = Field->Value();
}

bool TfrmDouble::ExecuteCopyDialog(TComponent* Owner, TDataSet* DataSet, TDataSource* DataSource,
    const AnsiString& KeyList, Variant& HeadValues, Variant& BodyRows, Variant& BodyDetails, bool AllowBlank)
{
    return ShowCopyDialog(Owner, DataSet, DataSource, KeyList, HeadValues, BodyRows, BodyDetails, AllowBlank);
}

bool TfrmDouble::LoadCopySource(TForm*, const Variant& SourceKeys, Variant& HeadValues, Variant& BodyRows,
    Variant& BodyDetails)
{
    TdmDouble* dm = DoubleModule();
    if (!dm || !SourceKeys.IsArray() || VarArrayDimCount(SourceKeys) != 1)
        return false;
    TClientDataSet* h = dm->cdsMain;
    TClientDataSet* b = dm->cdsBody1;
    const AnsiString table = Trim(dm->FMainTable);
    AnsiString condition;
    const int low = VarArrayLowBound(SourceKeys, 1);
    for (int i = 1; i <= TokenCount(dm->FKeyFields, ","); ++i) {
        const AnsiString key = Trim(GetToken(dm->FKeyFields, ",", i));
        // The key's place is counted from the array's own low bound. A key missing from the array
        // is compared with an empty text.
        const int at = low + i - 1;
        const AnsiString value = at <= VarArrayHighBound(SourceKeys, 1) ? VarToStr(SourceKeys[at]) : AnsiString();
        // Table HEAD with keys ORG and NO and the values A1 and O'7 gives "HEAD.ORG='A1' and
        // HEAD.NO='O''7'". Doubling the quotes keeps a quote inside its literal.
        condition += (condition.IsEmpty() ? "" : " and ") + (table.IsEmpty() ? key : table + "." + key) + "='"
            + StringReplace(value, "'", "''", {rfReplaceAll}) + "'";
    }
    auto* qbe = dynamic_cast<TQBEForm*>(FQBEForm);
    SetCondition(h, condition, qbe ? qbe->FOrderBy : AnsiString());
    // A source that cannot be found ends the copy before a new document is started.
    if (!h->Active() || h->IsEmpty()) {
        AnsiString text;
        GetLangMsg("TfrmDouble", "sNoOriginInfo", GB("来源信息不存在!!"), true, text);
        ::MessageDlg(text, mtError, {mbOK}, 0);
        return false;
    }
    if (!b->Active())
        b->Open();
    std::vector<Variant> head;
    // One entry per field, empty ones included, because CopyDocument matches values to fields by
    // position.
    for (int i = 0; i < h->FieldCount(); ++i) {
        Variant v;
        GetHeadCopyValue(h->Fields().Fields(i), v);
        head.push_back(v);
    }
    try {
        FCopySourceHeadKeys = KeyTexts(h, dm->FKeyFields);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // The keys only feed the user-defined defaults of the copy.
    }
    AfterCopySourceHead();
    std::vector<Variant> rows, details, bodyKeys;
    {
        TControlsDisabled quiet(*b);
        // Rows, details and keys grow together, one entry per body line, so the same position
        // means the same line in all three.
        for (b->First(); !b->Eof(); b->Next()) {
            std::vector<Variant> row;
            for (int i = 0; i < b->FieldCount(); ++i) {
                Variant v;
                GetBodyCopyValue(b->Fields().Fields(i), v);
                row.push_back(v);
            }
            rows.push_back(VarArrayOf(std::span<const Variant>(row)));
            Variant detail;
            ReadBodyDetail(detail);
            details.push_back(detail);
            try {
                bodyKeys.push_back(KeyTexts(b, dm->BodyKeyFields()));
            } catch (const EAbort&) {
                throw;
            } catch (const std::exception&) {
                // A line whose keys cannot be read still gets an entry, or the later lines would
                // be paired with the wrong keys.
                bodyKeys.emplace_back();
            }
        }
    }
    // A closing empty entry gives both arrays at least one element even for a document without
    // lines; CopyDocument skips entries that are not arrays. The key array gets no such entry.
    rows.emplace_back();
    details.emplace_back();
    HeadValues = VarArrayOf(std::span<const Variant>(head));
    BodyRows = VarArrayOf(std::span<const Variant>(rows));
    BodyDetails = VarArrayOf(std::span<const Variant>(details));
    FCopySourceBodyKeys = VarArrayOf(std::span<const Variant>(bodyKeys));
    // The source has to be read completely before this point, since DoAdd moves the head on to the
    // new record. A head already in insert is refused.
    if (h->State() == dsInsert)
        return false;
    return DoAdd(true);
}

void TfrmDouble::CopyDocument()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    TClientDataSet* h = dm->cdsMain;
    TClientDataSet* b = dm->cdsBody1;
    Variant head, rows, details;
    if (!ExecuteCopyDialog(this, h, dm->dsMain, dm->FKeyFields, head, rows, details, false))
        return;
    // The values may only go into a new record; in any other state they would overwrite the
    // document the cursor is on.
    if (h->State() != dsInsert) {
        AnsiString text;
        GetLangMsg("TfrmDouble", "sCancelCopy", GB("cdsMain.State 不正常, 复制行动因此取消!! "), true, text);
        ShowMessage(text);
        return;
    }
    // The user-defined defaults of a copy are filled from the source's key
    // texts; a copy without them still goes on.
    auto copyDefaults = [this](const AnsiString& Kind, TDataSet* DataSet, const Variant& Keys) {
        try {
            ApplyUDFDefaults(UpperCase(Brokers->ProgramID), Kind, DataSet, Keys);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception&) {
        }
    };
    if (head.IsArray()) {
        // Constraints are off while the record is only partly filled, and the guard turns them on
        // again if a write raises.
        h->DisableConstraints();
        TScopeExit on([&] { h->EnableConstraints(); });
        const int low = VarArrayLowBound(head, 1);
        for (int i = 0; i < h->FieldCount() && low + i <= VarArrayHighBound(head, 1); ++i) {
            const Variant v = Variant(head[low + i]);
            if (HasValue(v))
                WriteCopied(h->Fields().Fields(i), v);
        }
        // The defaults run after the copied values are in place, and the hook after both, so each
        // sees the work of the one before.
        copyDefaults(FCopyUDFGroup, h, FCopySourceHeadKeys);
        AfterCopyHead();
    }
    b->DisableConstraints();
    // The head would otherwise follow the body at the post of each line. The guard below sets the
    // flag again, also on the early return when there are no rows.
    dm->FHeadFollowsBody = false;
    TScopeExit restore([&] {
        b->EnableConstraints();
        dm->FHeadFollowsBody = true;
    });
    if (!rows.IsArray())
        return;
    const int low = VarArrayLowBound(rows, 1);
    const int high = VarArrayHighBound(rows, 1);
    for (int r = low; r <= high; ++r) {
        const Variant row = Variant(rows[r]);
        if (!row.IsArray())
            continue;
        // A line already in insert is filled first; after its post the state has changed, so the
        // next one is appended.
        if (b->State() != dsInsert)
            b->Append();
        const int rowLow = VarArrayLowBound(row, 1);
        for (int i = 0; i < b->FieldCount() && rowLow + i <= VarArrayHighBound(row, 1); ++i) {
            const Variant v = Variant(row[rowLow + i]);
            if (HasValue(v))
                WriteCopied(b->Fields().Fields(i), v);
        }
        // The last row's post lets the head follow the whole body once.
        bool more = false;
        // The look-ahead tests for arrays because the list ends in an empty entry: with two lines
        // and that entry, the second line is recognised as the last.
        for (int n = r + 1; n <= high && !more; ++n)
            more = Variant(rows[n]).IsArray();
        if (!more)
            dm->FHeadFollowsBody = true;
        AfterCopyBodyLine();
        // The index is moved from the rows' low bound to that of the keys and checked against
        // their end, as the two arrays differ in length.
        if (FCopySourceBodyKeys.IsArray() && r - low + VarArrayLowBound(FCopySourceBodyKeys, 1) <= VarArrayHighBound(FCopySourceBodyKeys, 1))
            copyDefaults(FCopyUDFGroup + "D", b, Variant(FCopySourceBodyKeys[r - low + VarArrayLowBound(FCopySourceBodyKeys, 1)]));
        // The line is posted before its detail is copied, so CopyBodyDetail works with a stored
        // line.
        b->Post();
        if (details.IsArray() && r <= VarArrayHighBound(details, 1)) {
            Variant detail = Variant(details[r]);
            if (detail.IsArray())
                CopyBodyDetail(detail);
        }
    }
}
