// The master-detail form's user-defined fields of the body: binding the
// body definitions, recomputing a body row when one of its inputs changes,
// recomputing every body row after a head input changed (once the head is
// posted), the body labels and the column editors of body UDF fields.

#include "framework/DoubleCF.h"

#include "framework/libUDF.h"

#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"
#include "host/MT_Doc.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/gridkit/wwdbcomb.h"

// Keeps computed body fields in step with their inputs. SetupUDFFields binds the definitions into
// FBodyUDFFields, and UDFFieldChange searches that list for those depending on the changed field.
// A body input is worked out at once for the current row, while a head input leaves names in
// FBodyUDFPendingNames until RecalcBodyUDF walks the rows. GetUDFSourceField resolves a reference
// to a field of either dataset, or null if its table is neither. Editors are registered with the
// grid by CreateUDFControls, after the fields' visibility is settled.
TField* TfrmDouble::GetUDFSourceField(const AnsiString& Reference)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return nullptr;
    const AnsiString table = UDFReferenceTable(Reference);
    // The body wins when both settings name the same table.
    if (table == Brokers->ServerData->Values("D11_TABLE"))
        return dm->cdsBody1->FindField(UDFReferenceField(Reference));
    if (table == Brokers->ServerData->Values("M11_TABLE"))
        return dm->cdsMain->FindField(UDFReferenceField(Reference));
    return nullptr;
}

bool TfrmDouble::IsBodyUDFPending(const AnsiString& Name) const
{
    // A plain search in the list: a pending UDF100 makes UDF10 pending too.
    return FBodyUDFPendingNames.Pos(Name) > 0;
}

void TfrmDouble::UDFFieldChange(TField* Field)
{
    TfrmSingle::UDFFieldChange(Field);
    TdmDouble* dm = DoubleModule();
    // FBodyUDFFields is null until SetupUDFFields has bound it, so a change arriving earlier ends
    // here, after the base has handled it.
    if (!dm || !Field || !FBodyUDFFields || FBodyUDFFields->Count() == 0)
        return;
    if (Field->DataSet() == dm->cdsMain) {
        for (int i = 0; i < FBodyUDFFields->Count(); ++i) {
            TUDFField* udf = FBodyUDFFields->Items(i);
            if (!udf->RelatedFields->FindByField(Field))
                continue;
            FBodyUDFPending = true;
            // Names are stored with a closing semicolon, as in "UDF01;UDF03;". With "UDF100;"
            // already listed, UDF10 is not appended, yet the walk still recomputes it because it
            // uses the same test.
            if (!IsBodyUDFPending(udf->FieldName))
                FBodyUDFPendingNames += udf->FieldName + ";";
        }
        return;
    }
    if (Field->DataSet() != dm->cdsBody1)
        return;
    bool reported = false;
    for (int i = 0; i < FBodyUDFFields->Count(); ++i) {
        TUDFField* udf = FBodyUDFFields->Items(i);
        if (!udf->RelatedFields->FindByField(Field))
            continue;
        TField* target = dm->cdsBody1->FindField(udf->FieldName);
        if (!target)
            continue;
        // A definition already being computed further up (a cycle of
        // definitions through their targets) is not computed again.
        if (!EnterUDFField(udf))
            continue;
        // Declared after EnterUDFField has succeeded, so a refused definition is never left by
        // mistake, and an entered one is released even when the calculation throws.
        TScopeExit leave([&] { LeaveUDFField(udf); });
        try {
            AnsiString value;
            GetUDFValue(udf, nullptr, value);
            SetFieldText(target, value, true);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception&) {
            // One change reports its first failure and no more; the remaining definitions are
            // still computed.
            if (!reported)
                ReportUDFError(udf->FieldName, dm->cdsBody1);
            reported = true;
        }
    }
}

// Visits each body row, computes the pending definitions and writes those whose text differs. The
// pending marks are cleared after a complete walk, so an exception that leaves the function keeps
// them and the next call starts over.
void RecalcBodyUDF(TfrmDouble* Form)
{
    if (!Form || !Form->FBodyUDFPending || !Form->FBodyUDFFields || Form->FBodyUDFFields->Count() == 0)
        return;
    TdmDouble* dm = Form->DoubleModule();
    if (!dm)
        return;
    TClientDataSet* body = dm->cdsBody1;
    // Without rows there is nothing to recompute, so the marks are dropped and the user is not
    // asked.
    if (!body->Active() || body->IsEmpty()) {
        Form->FBodyUDFPending = false;
        Form->FBodyUDFPendingNames = "";
        return;
    }
    // Cancel aborts silently and keeps the pending state: the next post of
    // the head, or the next save, asks again.
    Form->Brokers->ShowCodedMessage("W", "200399");
    bool reported = false;
    {
        const TBookmark at = body->GetBookmark();
        TControlsDisabled<TClientDataSet> quiet(*body);
        // Scope objects unwind in reverse order, so the cursor returns to its bookmark while the
        // controls are still disabled and the grid does not show the walk.
        TScopeExit back([&] {
            if (body->State() == dsEdit)
                body->Post();
            body->GotoBookmark(at);
        });
        // The walk's own posts are not the user's body changes.
        TRestore<bool> headStays(dm->FHeadFollowsBody, false);
        for (body->First(); !body->Eof(); body->Next()) {
            for (int i = 0; i < Form->FBodyUDFFields->Count(); ++i) {
                TUDFField* udf = Form->FBodyUDFFields->Items(i);
                if (!Form->IsBodyUDFPending(udf->FieldName))
                    continue;
                AnsiString value;
                // This call is outside the try block: an exception here ends the walk, whereas a
                // failed assignment below lets it continue.
                Form->GetUDFValue(udf, nullptr, value);
                TField* target = body->FindField(udf->FieldName);
                // Equal text is skipped, so a row whose values all match is neither put into edit
                // nor posted.
                if (!target || target->Text() == value)
                    continue;
                try {
                    // The row enters edit at its first differing value; three changed fields in
                    // one row therefore share one Edit and one Post.
                    if (body->State() != dsEdit)
                        body->Edit();
                    SetFieldText(target, value, true);
                } catch (const EAbort&) {
                    throw;
                } catch (const std::exception&) {
                    if (!reported)
                        Form->Brokers->ShowCodedMessage("E", "000032",
                            {GB("自定义栏位(") + target->DisplayLabel() + GB(")赋值错误，可能是类型不匹配！！")});
                    reported = true;
                }
            }
            if (body->State() == dsEdit)
                body->Post();
        }
    }
    Form->FBodyUDFPending = false;
    Form->FBodyUDFPendingNames = "";
}

void TfrmDouble::SetupUDFFields()
{
    TfrmSingle::SetupUDFFields();
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    // The body definitions are bound once, with the head's (the form's
    // connection runs this after binding those).
    if (!FBodyUDFFields)
        FBodyUDFFields.reset(BindUDFFields(Brokers->ProgramID, "Z01D"));
    int found = 0;
    // "%.2d" pads to at least two digits, giving UDF01 to UDF99 and then UDF100. Numbers without a
    // field in the body are skipped.
    for (int i = 1; i <= 100; ++i) {
        const AnsiString name = Format("UDF%.2d", {i});
        TField* field = dm->cdsBody1->FindField(name);
        if (!field)
            continue;
        ++found;
        Variant row;
        if (Brokers->CheckValue("ADMMD", "02", VarArrayOf({Brokers->ServerData->Values("D11_TABLE"), name}), row)) {
            // The lookup may give an array or a single value; for an array the label is its first
            // element, at whatever lower bound it has.
            field->SetDisplayLabel(VarToStr(VarIsArray(row) ? row[VarArrayLowBound(row, 1)] : row));
        } else {
            AnsiString text;
            GetLangMsg("TfrmDouble", "sDefItem", GB("自定义项%d"), true, text);
            // Numbered by fields found, not by the field's own number: if the body has just UDF03
            // and UDF07 and neither has a stored label, they get 1 and 2.
            field->SetDisplayLabel(Format(text, {found}));
        }
        // Every such field starts hidden, and CreateUDFControls skips hidden fields, so one must
        // be made visible in between to get an editor.
        field->SetVisible(false);
    }
}

void TfrmDouble::SetUDFEditHints()
{
    TfrmSingle::SetUDFEditHints();
    CreateUDFControls();
}

void TfrmDouble::UDFLinkKeyDown(TWinControl* Control)
{
    TdmDouble* dm = DoubleModule();
    bool inBody = false;
    // Climbs the parent chain, so a control placed inside the grid, such as a cell editor, counts
    // as the grid too.
    for (TWinControl* c = Control; c && !inBody; c = c->Parent())
        inBody = c == gdBody1;
    TField* field = inBody ? gdBody1->SelectedField() : nullptr;
    if (!dm || !field || field->FieldName().SubString(1, 3) != "UDF") {
        TfrmSingle::UDFLinkKeyDown(Control);
        return;
    }
    if (FFormState == 0)
        return;
    TClientDataSet* b = dm->cdsBody1;
    // A row being inserted stays an insert; from another state the row is put into edit before the
    // link opens.
    if (b->State() != dsEdit && b->State() != dsInsert)
        b->Edit();
    OpenUDFLink(b, field, "gdBody1");
}

void TfrmDouble::CreateUDFControls()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    TClientDataSet* body = dm->cdsBody1;
    for (int i = 0; i < body->FieldCount(); ++i) {
        TField* field = body->Fields()[i];
        if (field->FieldName().SubString(1, 3) != "UDF" || !field->Visible())
            continue;
        // UDF01 gives "cboUDF01G_UDF". The same name serves FindComponent and the grid entry
        // below, so the three uses must agree.
        const AnsiString name = "cbo" + field->FieldName() + "G_UDF";
        // Made at an earlier showing.
        if (FindComponent(name))
            return;
        // Without FMTDoc each attribute reads as empty, so the field gets the dialog editor with
        // the phrase hint.
        auto attribute = [&](const char* prop) {
            return FMTDoc ? FMTDoc->GetFieldValue("gdBody1", field->FieldName(), prop) : AnsiString();
        };
        TWinControl* editor = nullptr;
        if (attribute("ControlType") == "Combo") {
            // The form is the owner, which lets FindComponent find the editor at a later showing
            // and frees it with the form.
            auto* combo = New<TwwDBComboBox>(this);
            combo->SetName(name);
            combo->Items()->SetText(StringReplace(attribute("Items"), "\r\n", "\t", {rfReplaceAll}));
            combo->SetStyle(csDropDownList);
            editor = combo;
        } else {
            auto* dialog = New<TwwDBComboDlg>(this);
            dialog->SetName(name);
            const AnsiString source = attribute("DataSource");
            AnsiString hint;
            if (!source.IsEmpty() && source != "Custom") {
                GetLangMsg("TfrmDouble", "sF2Query", GB("[F2]%s查询"), true, hint);
                hint = Format(hint, {field->DisplayLabel()});
            } else {
                GetLangMsg("TfrmDouble", "sHINT_PHRASE", GB("常用语查询"), true, hint);
                hint = "[F2]" + hint;
            }
            dialog->SetHint(VarToStr(ToUI(hint)));
            dialog->OnCustomDlg = MakeEvent(this, &TfrmDouble::BodyCustomDlg);
            editor = dialog;
        }
        editor->SetVisible(false);
        // The grid finds the editor by name through an entry such as
        // "UDF01;CustomEdit;cboUDF01G_UDF".
        gdBody1->ControlType()->Add(field->FieldName() + ";CustomEdit;" + name);
    }
}

// UDFFieldChange matches inputs by field object, so the definitions are bound again once the body
// is open. The list is only lent here; the form keeps ownership.
void TfrmDouble::BodyOpened() { RebindUDFFields(FBodyUDFFields.get()); }

void TfrmDouble::ApplyBodyUDFDefaults()
{
    if (FMTDoc)
        FMTDoc->ApplyUDFDefaults(gdBody1);
}

void TfrmDouble::RecalcPendingBodyUDF() { RecalcBodyUDF(this); }
