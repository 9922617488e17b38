// TdmRadical: the audit fields every document table carries, stamped when a
// record is added or first edited, and the applying of a data set.

#include "framework/RadicalCD.h"

#include "framework/knlRadical.h"

#include "host/Brokers.h"
#include "host/LibVCLs.h"

#include "platform/db/DB.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

namespace {

// Marks a record with who created or changed it and when, using FLAG both as a change count and as
// the sign that stamping is done. StampAuditFields takes the user data from Brokers and the date
// from ServerDate, so ServerDate has to be set, as GetServerDate does, before a record is stamped.
// The AuditFields table drives the name test, the visibility switch and the labels, while the
// stamping spells out its field names itself.
struct TAuditField {
    const char* Name;
    const char* LabelId;
    const char* Label; // UTF-8
};

constexpr TAuditField AuditFields[] = {
    {"COMPANY", "sCompany", "公司编号"},
    {"CREATOR", "sCreator", "录入者"},
    {"USR_GROUP", "sGroup", "组编号"},
    {"CREATE_DATE", "sCreateDate", "录入日期"},
    {"MODIFIER", "sModifier", "更改者"},
    {"MODI_DATE", "sModiDate", "更改日期"},
    {"FLAG", "sFlag", "标识"},
};

// The record's FLAG as a number: 0 when empty or not a number.
double FlagOf(TField* flag)
{
    return StrToFloatDef(Trim(flag->AsString()), 0);
}

void Stamp(TDataSet* ds, const char* name, const AnsiString& value)
{
    if (TField* field = ds->FindField(name))
        SetFieldText(field, value);
}

} // namespace

void TdmRadical::StampAuditFields(TDataSet* DataSet)
{
    if (!DataSet || (DataSet->State() != dsInsert && DataSet->State() != dsEdit))
        return;
    TField* flag = DataSet->FindField("FLAG");
    if (!flag)
        return;
    const double n = FlagOf(flag);
    // A negative FLAG means the record is already stamped, so a repeated call neither counts again
    // nor overwrites the fields.
    if (n < 0)
        return;
    if (DataSet->State() == dsInsert) {
        Stamp(DataSet, "COMPANY", Brokers ? Brokers->CompanyID : AnsiString());
        Stamp(DataSet, "CREATOR", Brokers ? Brokers->UserID : AnsiString());
        Stamp(DataSet, "CREATE_DATE", ServerDate);
        Stamp(DataSet, "USR_GROUP", Brokers ? Brokers->UserGroup : AnsiString());
        SetFieldText(flag, "-1");
        return;
    }
    Stamp(DataSet, "MODIFIER", Brokers ? Brokers->UserID : AnsiString());
    Stamp(DataSet, "MODI_DATE", ServerDate);
    // The count starts again after 999: 999 is stored as 0, which no longer
    // reads as stamped.
    const auto next = (static_cast<std::int64_t>(n) + 1) % 1000;
    // Editing a record with FLAG 5 stores "-6": the count goes up by one and the minus sign marks
    // the stamp.
    SetFieldText(flag, IntToStr(-next));
}

void TdmRadical::GetServerDate()
{
    // Without a server object ServerDate keeps its earlier value; the local date steps in when the
    // call itself fails.
    if (AppServer.VarType() != varDispatch)
        return;
    try {
        ServerDate = VarToStr(AppServer.OleFunction("Whatis", "TODAY"));
    } catch (const std::exception&) {
        ServerDate = FormatDateTime("yyyymmdd", Date());
    }
}

bool TdmRadical::ApplyDataSet(TDataSet* DataSet)
{
    return ApplyDataSetUpdates(Brokers, DataSet);
}

void TdmRadical::FillNullFields(TDataSet* DataSet)
{
    ::FillNullFields(DataSet);
}

bool TdmRadical::IsAuditField(const AnsiString& Name)
{
    for (const TAuditField& a : AuditFields)
        if (SameText(Name, a.Name))
            return true;
    return false;
}

void TdmRadical::SetAuditFieldsVisible(TDataSet* DataSet, bool Show)
{
    if (!DataSet)
        return;
    TControlsDisabled controls(*DataSet);
    for (const TAuditField& a : AuditFields)
        if (TField* field = DataSet->FindField(a.Name)) {
            field->SetVisible(Show);
            // Shown audit fields are locked against typing; hiding them lifts the lock.
            field->SetReadOnly(Show);
        }
}

void TdmRadical::SetAuditFieldLabels(TDataSet* DataSet)
{
    if (!DataSet)
        return;
    TControlsDisabled controls(*DataSet);
    for (const TAuditField& a : AuditFields) {
        TField* field = DataSet->FindField(a.Name);
        if (!field)
            continue;
        // Preset with the converted default, since FormLangMsg leaves the text alone when the
        // module has no form to ask.
        AnsiString label = GB(a.Label);
        FormLangMsg("TdmRadical", a.LabelId, GB(a.Label), true, label);
        // The language file's label, or the default converted for the
        // interface: shown as it is.
        field->SetDisplayLabel(label);
        // Has to follow SetDisplayLabel: it records the label as shown, so that ConvertFields does
        // not convert it a second time.
        LabelShown(field);
        if (SameText(a.Name, "CREATE_DATE") || SameText(a.Name, "MODI_DATE"))
            field->OnGetText = MakeEvent(this, &TdmRadical::DateTimeFieldGetText);
    }
}
