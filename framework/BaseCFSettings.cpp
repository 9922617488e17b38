// The document form's settings: the grid layouts the user saves, and the
// screen settings of the program applied to the form, never over what the
// user's rights decide.

#include "framework/BaseCF.h"

#include "framework/BaseCD.h"
#include "framework/KnlBase.h"

#include "host/Brokers.h"
#include "host/CodeConverter.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"
#include "host/LibXml.h"
#include "host/MT_Doc.h"
#include "host/UserDefINI.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/gridkit/wwdbgrid.h"

// ---------------------------------------------------------------------------
// Grid layouts and settings

void TfrmBase::SaveGridLayout()
{
    if (!DataModule)
        return;
    // Saves one view for each data set of the module, under the user and the program ID with "C"
    // added. LoadGridLayout must build the same key or it will not find them.
    for (int i = 0; i < DataModule->ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(DataModule->Components(i)))
            SaveGridView(Brokers->UserID, Brokers->ProgramID + "C", ds, -1);
}

void TfrmBase::LoadGridLayout()
{
    if (!DataModule)
        return;
    for (int i = 0; i < DataModule->ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(DataModule->Components(i)))
            LoadGridView(Brokers->UserID, Brokers->ProgramID + "C", ds, -1);
}

// Builds the settings document on the first call and keeps it for later ones. Without a server, or
// after a failed call or unreadable XML, the result is an empty document, never null.
TMT_Doc* TfrmBase::GetMTDoc()
{
    if (FMTDoc)
        return FMTDoc;
    AnsiString text;
    if (DataModule && !VarIsEmpty(DataModule->AppServer)) {
        try {
            const Variant answer = DataModule->AppServer.OleFunction("GetFormat", Brokers->CompanyID, Brokers->ProgramID);
            if (!VarIsEmptyOrNull(answer))
                text = LibStrs::WideToAnsi(answer.AsWideString(), 936);
        } catch (const EAbort&) {
            // An abort is passed on instead of logged. FMTDoc is still unset then, so the next
            // call asks the server again.
            throw;
        } catch (const std::exception& e) {
            WriteAlertLog(Brokers->ProgramID, AnsiString("BaseCF GetFormat: ") + e.what(), "D");
        }
    }
    TMT_Doc* doc = New<TMT_Doc>();
    if (!text.IsEmpty()) {
        try {
            doc->LoadXml(text);
        } catch (const std::exception&) {
            // A document that failed to load may be half filled, so a new one takes its place.
            doc->Free();
            doc = New<TMT_Doc>();
        }
    }
    // Set only now, because the document may have been replaced above. The callback holds this
    // form's pointer and must not be called after the form is gone.
    doc->Converter = QvConverter;
    doc->OnRightsDecide = [this](TComponent* c, const AnsiString& prop, const AnsiString& value) {
        return RightsDecide(c, prop, value);
    };
    FMTDoc = doc;
    return FMTDoc;
}

void TfrmBase::ApplyGridLayout(TCustomDBGrid* Grid)
{
    if (Grid)
        GetMTDoc()->ApplyToGrid(Grid, Grid->Name());
}

// True means that the screen settings must leave the property alone. For a field this concerns
// only Visible; for other components only DataField and DataSource, where Value is the field name
// about to be bound.
bool TfrmBase::RightsDecide(TComponent* Component, const AnsiString& PropName, const AnsiString& Value) const
{
    auto listed = [](const std::vector<AnsiString>& list, const AnsiString& item) {
        return std::find(list.begin(), list.end(), UpperCase(item)) != list.end();
    };
    if (auto* field = dynamic_cast<TField*>(Component))
        return SameText(PropName, "Visible") && field->DataSet()
            && listed(FRightsHiddenFields, field->DataSet()->Name() + "." + field->FieldName());
    if (!SameText(PropName, "DataField") && !SameText(PropName, "DataSource"))
        return false;
    if (listed(FRightsUnboundControls, Component->Name()))
        return true;
    // Bound by name, as the rights unbind.
    for (const AnsiString& hidden : FRightsHiddenFields)
        if (SameText(PropName, "DataField") && SameText(GetToken(hidden, ".", 2), Value))
            return true;
    return false;
}

void TfrmBase::ApplyUserSettings()
{
    inherited::ApplyUserSettings();
    TMT_Doc* doc = GetMTDoc();
    ::ApplyUserSettings(doc, this, SettingsGrids());
    // Fields marked as required in the settings are added to those of the program.
    // SetRequiredFields removes repeats, so applying the settings again does not lengthen the
    // list.
    const AnsiString required = doc->GetIdList("Components/*[Required='-1']");
    if (!required.IsEmpty())
        SetRequiredFields(FRequiredFields + ";cdsMain:" + required);
}

bool TfrmBase::GetUserDefineBool(const AnsiString& Section, const AnsiString& Key, bool Default)
{
    // The leading :: is needed to reach the global function, as the member of the same name hides
    // it.
    return ::GetUserDefineBool(Brokers, Section, Key, Default);
}
