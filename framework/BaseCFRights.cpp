// The document form's rights: the commands the host's rights and the
// document's state allow, the required fields checked before a post, and
// the fields and controls a state leaves editable.

#include "framework/BaseCF.h"
#include "framework/BaseCF_p.h"

#include "framework/BaseCD.h"
#include "framework/KnlBase.h"
#include "framework/knlRadical.h"

#include "controls/QvzEdit.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/gridkit/wwdbgrid.h"

#include <algorithm>

namespace {

// The components a command enables, for the extra command rights.
struct TCommandNames {
    // The letter passed to CommandAllowed, which looks up its row here by it.
    char Command;
    const char* Button;
    // Null for a command without a menu item, such as print, so it must be tested before it is
    // compared as a name.
    const char* Item;
};
// Each letter that the switch in CommandAllowed accepts has a row here. A new command needs both,
// because without a row its entries in ExPower would not be looked at.
const TCommandNames kCommands[] = {
    {'A', "btnAdd", "miAdd"},
    {'Q', "btnQuery", "miQuery"},
    {'E', "btnEdit", "miEdit"},
    {'D', "btnDelete", "miDelete"},
    {'P', "btnPrint", nullptr},
};

} // namespace

// ---------------------------------------------------------------------------
// Rights and commands

void TfrmBase::ApplyRights()
{
    // These three rights do not depend on the record, so they are read from fixed bits whether or
    // not bit 31 is set.
    FCanAdd = HasRight(36);
    FCanQuery = HasRight(37);
    FCanSignOff = HasRight(43);
    // Bit 31 makes the six rights below depend on who created the record. RecordChanged has then
    // already chosen them for the current row, and reading the plain bits here would overwrite its
    // choice.
    if (!HasRight(31)) {
        FCanEdit = HasRight(38);
        FCanDelete = HasRight(39);
        FCanConfirm = HasRight(40);
        FCanUnconfirm = HasRight(41);
        FCanPrint = HasRight(42);
        FCanVoid = HasRight(45);
    }
    UpdateCommands();
}

// Works out whose record the current row is, takes the six record-dependent rights from the
// matching column of bits, lets ApplyRights refresh the commands, and then writes the row position
// into the status bar.
void TfrmBase::RecordChanged(TDataSet* DataSet)
{
    if (!DataSet)
        return;
    if (HasRight(31)) {
        // 0 stands for the user's own record, 1 for one whose group is in GroupList, 2 for any
        // other. An empty or closed data set, a missing CREATOR field and a blank creator all stay
        // at 0.
        int kind = 0; // own
        if (DataSet->Active() && !DataSet->IsEmpty()) {
            TField* creator = DataSet->FindField("CREATOR");
            TField* group = DataSet->FindField("USR_GROUP");
            const AnsiString who = creator ? Trim(creator->AsString()) : AnsiString();
            const AnsiString g = group ? group->AsString() : AnsiString();
            // The group is looked up in GroupList together with its quotes, single or double, so
            // that a group G1 is not found inside 'G10'.
            if (!who.IsEmpty() && who != Brokers->UserID)
                kind = (GroupList.Pos("'" + g + "'") > 0 || GroupList.Pos("\"" + g + "\"") > 0) ? 1 : 2;
        }
        // The rows are edit, delete, confirm, unconfirm, print and void, the columns are kind. For
        // edit, the user's own record reads bit 38, one from a listed group bit 47 and any other
        // bit 54. The first column holds the same bits that ApplyRights reads when bit 31 is off.
        static const int table[6][3] = {
            {38, 47, 54}, {39, 48, 55}, {40, 49, 56}, {41, 50, 57}, {42, 51, 58}, {45, 52, 59}};
        FCanEdit = HasRight(table[0][kind]);
        FCanDelete = HasRight(table[1][kind]);
        FCanConfirm = HasRight(table[2][kind]);
        FCanUnconfirm = HasRight(table[3][kind]);
        FCanPrint = HasRight(table[4][kind]);
        FCanVoid = HasRight(table[5][kind]);
    }
    // Must follow the choice above: with bit 31 set it keeps the six flags and refreshes the
    // buttons from them, otherwise it loads them from the plain bits.
    ApplyRights();
    TdmBase* dm = BaseModule();
    const int total = dm ? dm->FRecCount : 0;
    const int n = DataSet->Active() ? DataSet->RecNo() : 0;
    // Row 3 of 120 shows as "3/120". Without a current row only the total is shown, and without a
    // data module that total is 0.
    Status->Panels()->Items(3)->SetText(n > 0 ? IntToStr(n) + "/" + IntToStr(total) : IntToStr(total));
}

// A command passes only if the user's flag and the host's bit are both set and ExPower holds no
// refusal for its button or menu item. An unknown letter is refused. The state of the data set is
// not looked at here; UpdateCommands does that for the buttons.
bool TfrmBase::CommandAllowed(char Command) const
{
    bool right = false;
    std::uint16_t bit = 0;
    switch (Command) {
    case 'A': right = FCanAdd; bit = hrAdd; break;
    case 'Q': right = FCanQuery; bit = hrQuery; break;
    case 'E': right = FCanEdit; bit = hrEdit; break;
    case 'D': right = FCanDelete; bit = hrDelete; break;
    case 'P': right = FCanPrint; bit = hrPrint; break;
    default: return false;
    }
    if (!right || !(HostRights & bit))
        return false;
    for (const TCommandNames& c : kCommands) {
        if (c.Command != Command)
            continue;
        // ExPower is a list such as "btnEdit=N;miAdd=Y". Here 'E' is refused through its button
        // name, while the "Y" changes nothing for 'A': an entry can take a command away but cannot
        // grant one that failed the test above. Entries with an empty value are ignored.
        const int n = TokenCount(ExPower, ";");
        for (int i = 1; i <= n; ++i) {
            const AnsiString item = GetToken(ExPower, ";", i);
            const AnsiString name = Trim(GetToken(item, "=", 1));
            const AnsiString value = Trim(GetToken(item, "=", 2));
            if ((SameText(name, c.Button) || (c.Item && SameText(name, c.Item))) && !value.IsEmpty() && value != "Y")
                return false;
        }
    }
    return true;
}

// Sets the enabled state of the buttons and menu items from the head data set's state, the user's
// flags and the host's mask, and then lets ExPower override single components. It has to run again
// whenever one of these changes.
void TfrmBase::UpdateCommands()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    TClientDataSet* cds = dm->cdsMain;
    // A closed data set counts as browsing too, so add and query can be enabled before anything
    // has been read; the commands that need a row depend on hasRows instead.
    const bool browsing = !(cds->State() == dsEdit || cds->State() == dsInsert);
    const bool hasRows = browsing && cds->Active() && !cds->IsEmpty();
    // Either part may be null, as for print, which has no menu item.
    auto set = [](TControl* button, TMenuItem* item, bool on) {
        if (button)
            button->SetEnabled(on);
        if (item)
            item->SetEnabled(on);
    };
    set(btnAdd, miAdd, browsing && FCanAdd && (HostRights & hrAdd));
    set(btnQuery, miQuery, browsing && FCanQuery && (HostRights & hrQuery));
    set(btnEdit, miEdit, hasRows && FCanEdit && (HostRights & hrEdit));
    set(btnDelete, miDelete, hasRows && FCanDelete && (HostRights & hrDelete));
    set(btnPrint, nullptr, hasRows && FCanPrint && (HostRights & hrPrint));
    set(btnFirst, miFirst, hasRows);
    set(btnPrior, miPrior, hasRows);
    set(btnNext, miNext, hasRows);
    set(btnLast, miLast, hasRows);
    miExit->SetEnabled(browsing);
    // Does not ask for browsing, so the item document can also be viewed during an edit. It does
    // need a row and a value in FItemFields.
    const bool view = cds->Active() && !cds->IsEmpty() && !FItemFields.IsEmpty();
    miViewItem->SetVisible(view);
    miViewItem->SetEnabled(view);
    // Each refresh clears the mark of a failed save, so code that depends on it must read it
    // before the commands are updated.
    FLastSaveFailed = false;
    // Comes last because an entry replaces what was set above. "btnPrint=Y" enables the button
    // even without rows or the right, yet CommandAllowed still tests the right and the host's bit.
    // Any component of the form with an Enabled property can be named, not just the command
    // buttons.
    const int n = TokenCount(ExPower, ";");
    for (int i = 1; i <= n; ++i) {
        const AnsiString item = GetToken(ExPower, ";", i);
        const AnsiString name = Trim(GetToken(item, "=", 1));
        const AnsiString value = Trim(GetToken(item, "=", 2));
        if (name.IsEmpty() || value.IsEmpty())
            continue;
        TComponent* c = FindComponent(name);
        if (c && IsPublishedProp(c, "Enabled"))
            SetOrdProp(c, "Enabled", value == "Y" ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------
// Required fields and field rights

bool TfrmBase::CheckRequired(TDataSet* DataSet)
{
    if (FFormState == 1 || FFormState == 2)
        return CheckRequiredFields(DataSet, FRequiredFields);
    return true;
}

// Reports only the first blank field found, tries to bring the user to it, and returns false even
// when no control for it can be reached.
bool TfrmBase::CheckRequiredFields(TDataSet* DataSet, const AnsiString& Spec)
{
    TField* field = nullptr;
    if (!FindBlankField(DataSet, Spec, field))
        return true;
    Brokers->ShowCodedMessage("E", "000003", {field->DisplayLabel()});
    TdmBase* dm = BaseModule();
    // For a data set other than the head, the column is selected in the grid that has the focus.
    // If no grid has it, the search for a bound control below is used.
    if (dm && DataSet != dm->cdsMain) {
        if (auto* grid = ActiveGrid()) {
            grid->SetSelectedField(field);
            return false;
        }
    }
    // The data source is looked for among the components of the data set's own owner. If none
    // there points to this data set, the message is all the user gets.
    TComponent* owner = DataSet->Owner();
    TDataSource* source = nullptr;
    for (int i = 0; owner && i < owner->ComponentCount() && !source; ++i)
        if (auto* s = dynamic_cast<TDataSource*>(owner->Components(i)); s && s->DataSet() == DataSet)
            source = s;
    if (!source)
        return false;
    const std::vector<TDataLink*>& links = source->DataLinks();
    // Walks the links from the last to the first and stops at the first visible control bound to
    // the field.
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        auto* link = dynamic_cast<TFieldDataLink*>(*it);
        auto* control = link ? dynamic_cast<TControl*>(link->Control) : nullptr;
        if (!link || link->Field() != field || !control || !control->Visible())
            continue;
        // Climbs from the control to the form and turns every page control on the way to the sheet
        // holding it, so nested pages open as well. This has to precede FocusControl, since a
        // control on a hidden page cannot take the focus.
        for (TWinControl* p = control->Parent(); p && p != this; p = p->Parent()) {
            auto* sheet = dynamic_cast<TTabSheet*>(p);
            if (!sheet || !sheet->TabVisible())
                continue;
            TPageControl* pages = sheet->PageControl();
            if (!pages || !pages->Visible() || !pages->Enabled())
                break;
            pages->SetActivePage(sheet);
        }
        field->FocusControl();
        break;
    }
    return false;
}

// Brings the list into one item per data set, with no field twice.
// "cdsMain:TA001,TA002;cdsMain:TA002,TA003" becomes "cdsMain:TA001,TA002,TA003". Items without a
// name or without fields are dropped.
void TfrmBase::SetRequiredFields(const AnsiString& Spec)
{
    if (Spec == FRequiredFields)
        return;
    std::vector<std::pair<AnsiString, AnsiString>> built;
    for (auto [name, fields] : detail::FieldListItems(Spec)) {
        if (name.IsEmpty() || fields.IsEmpty())
            continue;
        auto same = std::find_if(built.begin(), built.end(),
            [&](const auto& b) { return b.first.UpperCase() == name.UpperCase(); });
        // The earlier fields go in front and the old item is removed, so the merged item moves to
        // the end of the list.
        if (same != built.end()) {
            fields = same->second + "," + fields;
            built.erase(same);
        }
        std::vector<AnsiString> distinct;
        for (const AnsiString& f : detail::CommaItems(fields))
            if (std::find(distinct.begin(), distinct.end(), f) == distinct.end())
                distinct.push_back(f);
        AnsiString joined;
        for (const AnsiString& f : distinct)
            joined += (joined.IsEmpty() ? "" : ",") + f;
        built.emplace_back(name, joined);
    }
    AnsiString result;
    for (const auto& [name, fields] : built)
        result += name + ":" + fields + ";";
    // Cuts the last semicolon; SubString counts from 1.
    if (!result.IsEmpty())
        result = result.SubString(1, result.Length() - 1);
    FRequiredFields = result;
}

// With no fields set yet the joined text starts with a semicolon; SetRequiredFields drops the
// blank item and merges repeated data sets.
void TfrmBase::AddRequiredFields(const AnsiString& Spec) { SetRequiredFields(FRequiredFields + ";" + Spec); }

// Any Mode other than "ReadOnly" hides the fields and unbinds their controls. Unknown data sets
// and fields are skipped.
void TfrmBase::SetFieldsState(const AnsiString& Spec, const AnsiString& Mode)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    for (const auto& [name, fields] : detail::FieldListItems(Spec)) {
        auto* ds = dynamic_cast<TDataSet*>(dm->FindComponent(name));
        if (!ds) {
            for (int i = 0; i < dm->ComponentCount() && !ds; ++i)
                if (auto* d = dynamic_cast<TDataSet*>(dm->Components(i)); d && SameText(d->Name(), name))
                    ds = d;
        }
        if (!ds)
            continue;
        for (const AnsiString& fieldName : detail::CommaItems(fields)) {
            TField* f = ds->FindField(fieldName);
            if (!f)
                continue;
            const bool readOnly = Mode == "ReadOnly";
            if (readOnly) {
                f->SetReadOnly(true);
            } else {
                f->SetVisible(false);
                // Kept in upper case because RightsDecide compares in upper case; the entry stops
                // the screen settings from showing the field again.
                FRightsHiddenFields.push_back(UpperCase(ds->Name() + "." + f->FieldName()));
            }
            // Controls are matched by field name alone, whatever data set they are bound to.
            for (int i = 0; i < ComponentCount(); ++i) {
                TComponent* c = Components(i);
                if (!IsPublishedProp(c, "DataField") || !SameText(GetStrProp(c, "DataField"), fieldName))
                    continue;
                if (readOnly) {
                    if (IsPublishedProp(c, "ReadOnly"))
                        SetOrdProp(c, "ReadOnly", 1);
                    if (IsPublishedProp(c, "TabStop"))
                        SetOrdProp(c, "TabStop", 0);
                } else {
                    SetStrProp(c, "DataField", "");
                    // Recorded so that RightsDecide also keeps the screen settings from binding
                    // this control again.
                    FRightsUnboundControls.push_back(UpperCase(c->Name()));
                    if (IsPublishedProp(c, "Enabled"))
                        SetOrdProp(c, "Enabled", 0);
                }
                if (IsPublishedProp(c, "Color"))
                    SetOrdProp(c, "Color", Color());
            }
        }
    }
}

// Lets the user pick text in the host's character dialog and puts it into the field under the
// cursor, provided that Spec lists this field for its data set. Each failed condition ends the
// call silently.
void TfrmBase::ShowCharacters(TWinControl* Control, const AnsiString& Spec, bool AllowReadOnly)
{
    if (RunMode == 10 || !DataModule || Spec.IsEmpty() || !Control)
        return;
    if ((dynamic_cast<TQvBtnDBEdit*>(Control)) && detail::PublishedBool(Control, "ReadOnly"))
        return;
    if (!IsPublishedProp(Control, "DataSource"))
        return;
    auto* source = dynamic_cast<TDataSource*>(GetObjectProp(Control, "DataSource"));
    TDataSet* ds = source ? source->DataSet() : nullptr;
    if (!ds || !ds->CanModify())
        return;
    const AnsiString fields = ReplaceAll(detail::FieldListItem(ReplaceAll(Spec, " ", "", false), ds->Name()), " ", "",
        false);
    if (fields.IsEmpty())
        return;
    TField* f = nullptr;
    // A grid has no field of its own, so its selected column counts.
    if (auto* grid = dynamic_cast<TCustomDBGrid*>(Control))
        f = grid->SelectedField();
    else if (IsPublishedProp(Control, "DataField"))
        f = ds->FindField(GetStrProp(Control, "DataField"));
    if (!f || (f->ReadOnly() && !AllowReadOnly) || TdmBase::FindWholeWord(f->FieldName(), fields) == 0)
        return;
    Variant result;
    Brokers->ShowCharacters(0, false, "", "", Variant(), 0, result);
    // Anything but an array with at least one element means that nothing was picked.
    if (!VarIsArray(result) || VarArrayHighBound(result, 1) < VarArrayLowBound(result, 1))
        return;
    if (FFormState != 1 && FFormState != 2)
        return;
    // A field can be written only while its data set is in edit or insert state.
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    SetFieldText(f, VarToStr(result[VarArrayLowBound(result, 1)]));
}
