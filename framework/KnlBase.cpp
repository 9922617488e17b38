/*
 * Works on data sets handed in by the caller and keeps no reference to them afterwards. Deleting
 * recurses through the nested data sets of each record; re-opening notes the nested bindings,
 * closes, sends the condition, opens and binds again, in that order. The grid-view functions check
 * the names and settle the path, then leave the reading and writing to the field-layout pair,
 * which share one rule for section names. Events, control updates and the cursor are put back by
 * scope guards, so an exception cannot leave them switched off. The state that outlasts a call is
 * the handler for opening documents.
 */
#include "framework/KnlBase.h"

#include "host/HalvernINI.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Screen.h"

#include <functional>
#include <vector>

namespace {

// The handler sits in a function-local static, built on first use, so it can be set even during
// the start-up of another source file. An empty function means that no handler is set.
std::function<void(const AnsiString&)>& ShellOpenHandler()
{
    static std::function<void(const AnsiString&)> handler;
    return handler;
}

// A cascade scrolls and deletes row by row, so with these events attached their handlers would run
// again for each row.
const std::vector<AnsiString> kDeleteEvents = {"AfterDelete", "AfterScroll", "BeforeDelete", "BeforeScroll"};

// The nested data sets of the current record, in field order.
std::vector<TDataSet*> NestedOfCurrent(TDataSet* DataSet)
{
    // The list is complete before the caller deletes anything, so the caller does not walk the
    // fields of a record while it changes.
    std::vector<TDataSet*> nested;
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        if (auto* f = dynamic_cast<TDataSetField*>(DataSet->Fields()[i]); f && f->NestedDataSet())
            nested.push_back(f->NestedDataSet());
    return nested;
}

// A data set nested under a data-set field of its master, by the field's
// name, with those nested in it.
struct TNestedBinding {
    TDataSet* DataSet = nullptr;
    AnsiString FieldName;
    bool Active = false;
    std::vector<TNestedBinding> Nested;
};

std::vector<TNestedBinding> NestedBindings(TDataSet* master)
{
    // Must run while the master is still open. The field is kept by name because a pointer to it
    // would not outlive the re-open.
    std::vector<TNestedBinding> bindings;
    for (TDataSet* nested : master->NestedDataSets()) {
        if (!nested->DataSetField())
            continue;
        bindings.push_back({nested, nested->DataSetField()->FieldName(), nested->Active(), NestedBindings(nested)});
    }
    return bindings;
}

// The master's fields are made anew when it opens: its nested data sets are
// bound to the new data-set fields of the same names and open again, as a
// data-set field opens its nested data set when it is bound.
void Rebind(TDataSet* master, const std::vector<TNestedBinding>& bindings)
{
    for (const TNestedBinding& b : bindings) {
        // A field that is gone, or is no longer a data-set field, ends this branch, and so does a
        // nested set that was closed before: nothing beneath it is bound either.
        auto* field = dynamic_cast<TDataSetField*>(master->FindField(b.FieldName));
        if (!field || !b.Active)
            continue;
        // The nested set is closed before it changes its field. Binding may already open it, so
        // Active is asked again before Open.
        if (b.DataSet->DataSetField() != field) {
            b.DataSet->Close();
            b.DataSet->SetDataSetField(field);
        }
        if (!b.DataSet->Active())
            b.DataSet->Open();
        // The next level comes last, since its data-set fields must exist before anything can be
        // bound to them.
        Rebind(b.DataSet, b.Nested);
    }
}

bool IsNumberField(const TField* f) { return dynamic_cast<const TNumericField*>(f) != nullptr; }

// Only names containing "cdsBody", in any case, take the number: "cdsBody1" with 2 gives
// "cdsBody1_2", with -1 "cdsBody1", while "cdsMain" with 2 stays "cdsMain".
AnsiString SectionName(TDataSet* DataSet, int Number)
{
    AnsiString name = DataSet->Name();
    if (Number >= 0 && name.UpperCase().Pos("CDSBODY") > 0)
        name += "_" + IntToStr(Number);
    return name;
}

} // namespace

namespace detail {

// The first matching item wins. For "cdsMain:TA001,TA002;cdsBody1:TB004" and "CDSBODY1" the second
// item has its colon at 9, so characters 1 to 8 are the name and the text from 10 on, "TB004", is
// returned. The field part is not trimmed here; FindBlankField trims each field name itself.
AnsiString FieldListItem(const AnsiString& Spec, const AnsiString& DataSetName)
{
    const int n = TokenCount(Spec, ";");
    for (int i = 1; i <= n; ++i) {
        const AnsiString item = GetToken(Spec, ";", i);
        const int colon = item.Pos(":");
        if (colon == 0)
            continue;
        if (SameText(Trim(item.SubString(1, colon - 1)), DataSetName))
            return item.SubString(colon + 1, item.Length());
    }
    return {};
}

// Keeps the order of Spec and any repeated names: "cdsMain : TA001;x;cdsMain:TA002" gives
// ("cdsMain", "TA001") and ("cdsMain", "TA002"), and "x" is dropped.
std::vector<std::pair<AnsiString, AnsiString>> FieldListItems(const AnsiString& Spec)
{
    std::vector<std::pair<AnsiString, AnsiString>> items;
    const int n = TokenCount(Spec, ";");
    for (int i = 1; i <= n; ++i) {
        const AnsiString item = GetToken(Spec, ";", i);
        const int colon = item.Pos(":");
        if (colon > 0)
            items.emplace_back(Trim(item.SubString(1, colon - 1)), Trim(item.SubString(colon + 1, item.Length())));
    }
    return items;
}

// "TA001, ,TA002" gives two items, "TA001" and "TA002".
std::vector<AnsiString> CommaItems(const AnsiString& Text)
{
    std::vector<AnsiString> items;
    const int n = TokenCount(Text, ",");
    for (int i = 1; i <= n; ++i)
        if (AnsiString item = Trim(GetToken(Text, ",", i)); !item.IsEmpty())
            items.push_back(item);
    return items;
}

// Refuses ".." anywhere in the name, so "a..b" fails although it holds no separator. The single
// "." needs its own test because no later check would catch it.
bool IsPlainFileName(const AnsiString& Name)
{
    if (Name == "." || Name == "..")
        return false;
    for (int i = 1; i <= Name.Length(); ++i)
        if (Name[i] == '\\' || Name[i] == '/' || Name[i] == ':' || Name[i] == '\0')
            return false;
    return Name.Pos("..") == 0;
}

} // namespace detail

// ---------------------------------------------------------------------------
// Deleting

bool CascadeDelete(TDataSet* DataSet, bool AllRecords, bool DetachEvents)
{
    // No data set means nothing to delete, which counts as success.
    if (!DataSet)
        return true;
    TNamedEvents saved;
    if (DetachEvents)
        SaveAndClearEvents(DataSet, kDeleteEvents, saved);
    TScopeExit restore([&] {
        if (DetachEvents)
            RestoreEvents(DataSet, saved);
    });
    // AllRecords takes effect only on a set bound to a data-set field. Any other set loses just
    // its current record, whatever AllRecords says.
    if (DataSet->DataSetField() && AllRecords) {
        DataSet->DisableControls();
        TScopeExit enable([&] { DataSet->EnableControls(); });
        DataSet->Last();
        // Rows 1, 2, 3 go in the order 3, 2, 1, each after its nested rows. The loop ends only
        // when the set is empty or a call throws.
        while (!DataSet->IsEmpty()) {
            for (TDataSet* nested : NestedOfCurrent(DataSet))
                CascadeDelete(nested, true, DetachEvents);
            DataSet->Delete();
            DataSet->Last();
        }
    } else {
        for (TDataSet* nested : NestedOfCurrent(DataSet))
            CascadeDelete(nested, true, DetachEvents);
        DataSet->Delete();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Fetching

void FetchNextPacket(TClientDataSet* DataSet)
{
    if (!DataSet)
        return;
    // Away from the end nothing is fetched: one call moves to the last fetched row, which sets
    // Eof, and the next call gets the packet.
    if (DataSet->Eof())
        DataSet->GetNextPacket();
    else
        DataSet->Last();
}

void FetchMorePacket(TClientDataSet* DataSet, TDataSource* DataSource)
{
    // A set being edited or inserted into is left alone, so a fetch never disturbs a pending row.
    if (!DataSet || !DataSet->Eof() || DataSet->State() != dsBrowse)
        return;
    DataSet->DisableControls();
    TNamedEvents saved;
    if (DataSource)
        SaveAndClearEvents(DataSource, {"OnStateChange"}, saved);
    // The events come back before the controls are enabled, the reverse of the order in which they
    // were held.
    TScopeExit restore([&] {
        if (DataSource)
            RestoreEvents(DataSource, saved);
        DataSet->EnableControls();
    });
    DataSet->GetNextPacket();
}

// ---------------------------------------------------------------------------
// Conditions

bool OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Condition, const AnsiString& Order)
{
    if (!DataSet)
        return false;
    // Taken before the close, because Rebind needs the field names and open states as they were.
    const std::vector<TNestedBinding> nested = NestedBindings(DataSet);
    // The close is shown as it happens: a grid's columns go with the fields,
    // so that the new rows come with the grid's first column selected, as
    // after any open, and not the column a field's focus left it on.
    DataSet->Close();
    // The controls showing the data set and those nested in it then take the
    // new rows and fields once, when the open is over, rather than at each
    // step of it (the open, every field the after-open handlers set up).
    std::vector<TDataSet*> quiet{DataSet};
    // Gathers every level of nesting, master first, since each data set holds its own count of
    // disabled controls.
    const std::function<void(const std::vector<TNestedBinding>&)> gather = [&](const std::vector<TNestedBinding>& list) {
        for (const TNestedBinding& b : list) {
            quiet.push_back(b.DataSet);
            gather(b.Nested);
        }
    };
    gather(nested);
    for (TDataSet* ds : quiet)
        ds->DisableControls();
    // Enabled from the innermost set outwards, so the master's controls refresh when the nested
    // sets are ready. The guard also runs on the failure paths, keeping the disable and enable
    // calls paired.
    TScopeExit loud([&] {
        for (auto it = quiet.rbegin(); it != quiet.rend(); ++it)
            (*it)->EnableControls();
    });
    // "All" in any case becomes an empty condition, so the word itself never reaches the provider.
    const AnsiString condition = SameText(Condition, "All") ? AnsiString() : Condition;
    const TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    TScopeExit back([&] { Screen->SetCursor(cursor); });
    try {
        DataSet->DataRequest(VarArrayOf({LibStrs::AnsiToWide(condition, 936), Order}));
        DataSet->Open();
        // Still inside the try block: a nested set that fails to open makes the whole call answer
        // False, even though the master may be open by then.
        Rebind(DataSet, nested);
        return DataSet->Active();
    } catch (const EAbort&) {
        // EAbort is a silent cancel, so it goes on to the caller and is neither logged nor turned
        // into False.
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog("knlBase-103", e.what(), "D");
        return false;
    }
}

// ---------------------------------------------------------------------------
// Required fields

bool FindBlankField(TDataSet* DataSet, const AnsiString& Spec, TField*& Field)
{
    // Cleared first, so the caller never sees an old field when the answer is False.
    Field = nullptr;
    if (!DataSet || Spec.IsEmpty())
        return false;
    const AnsiString fields = detail::FieldListItem(Spec, DataSet->Name());
    const int n = TokenCount(fields, ",");
    for (int i = 1; i <= n; ++i) {
        TField* f = DataSet->FindField(Trim(GetToken(fields, ",", i)));
        // Names the data set does not have are passed over, as are fields the user could not fill
        // in.
        if (!f || f->ReadOnly() || !f->Visible() || f->FieldKind() != fkData)
            continue;
        // Text of spaces alone counts as blank. With "cdsMain:TA001,TA002", TA001 = "A1" and TA002
        // = "  ", Field becomes TA002.
        if (Trim(f->AsString()).IsEmpty()) {
            Field = f;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Layouts

void LoadFieldLayout(const AnsiString& FileName, TDataSet* DataSet, int Number)
{
    if (!DataSet)
        return;
    TOwned<TIniFile> ini = MakeOwned<TIniFile>(FileName);
    TOwned<TStringList> lines = MakeOwned<TStringList>();
    ini->ReadSectionValues(SectionName(DataSet, Number), lines.get());
    for (int i = 0; i < lines->Count(); ++i) {
        const AnsiString value = lines->ValueFromIndex(i);
        TField* f = DataSet->FindField(lines->Names(i));
        if (value.IsEmpty() || !f)
            continue;
        int position = 0;
        int width = 0;
        // Both numbers must parse before anything is applied, so a damaged line leaves its field
        // unchanged.
        if (!TryStrToInt(GetToken(value, ";", 1), position) || !TryStrToInt(GetToken(value, ";", 2), width))
            continue;
        f->SetDisplayWidth(width);
        // The format is everything after the second ";", not the third token, because a number
        // format may itself contain ";". For "0;12;#,##0;-#,##0" the rest is "12;#,##0;-#,##0" and
        // the format "#,##0;-#,##0".
        if (auto* number = dynamic_cast<TNumericField*>(f)) {
            const int first = value.Pos(";");
            const AnsiString rest = value.SubString(first + 1, value.Length());
            const int second = rest.Pos(";");
            const AnsiString format = second > 0 ? rest.SubString(second + 1, rest.Length()) : AnsiString();
            if (!Trim(format).IsEmpty())
                number->SetDisplayFormat(format);
        }
        // Moving a field shifts others. Lines in rising position, as SaveFieldLayout writes them,
        // put each field behind those already placed. A position outside the present field count
        // is ignored, though width and format still apply.
        if (position >= 0 && position < DataSet->FieldCount())
            f->SetIndex(position);
    }
}

void SaveFieldLayout(const AnsiString& FileName, TDataSet* DataSet, int Number)
{
    if (!DataSet)
        return;
    TOwned<TIniFile> ini = MakeOwned<TIniFile>(FileName);
    const AnsiString section = SectionName(DataSet, Number);
    // Erasing first removes lines of fields the data set no longer has; other sections of the file
    // stay.
    ini->EraseSection(section);
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields()[i];
        AnsiString value = IntToStr(f->Index()) + ";" + IntToStr(f->DisplayWidth());
        if (IsNumberField(f))
            value += ";" + static_cast<TNumericField*>(f)->DisplayFormat();
        ini->WriteString(section, f->FieldName(), value);
    }
    ini->UpdateFile();
}

AnsiString GridViewFolder()
{
    TOwned<THalvernIniC> config = MakeOwned<THalvernIniC>();
    AnsiString folder;
    if (!config->IniFileName.IsEmpty() && FileExists(config->IniFileName))
        folder = ReadClientFileValue(config->IniFileName, "Client Components", "GridViewDataPath", "");
    // An absent file, a missing key and an empty value all lead to this default.
    if (folder.IsEmpty())
        folder = IncludeTrailingPathDelimiter(config->ClientPath) + "c_Data\\";
    return IncludeTrailingPathDelimiter(folder);
}

bool LoadGridView(const AnsiString& SubDir, const AnsiString& FileStem, TDataSet* DataSet, int Number)
{
    if (!DataSet || DataSet->Name().IsEmpty())
        return false;
    if ((!SubDir.IsEmpty() && !detail::IsPlainFileName(SubDir)) || !detail::IsPlainFileName(FileStem))
        return false;
    const AnsiString folder = GridViewFolder();
    const AnsiString own = folder + (SubDir.IsEmpty() ? AnsiString() : SubDir + "\\") + FileStem + ".ugs";
    const AnsiString shared = folder + FileStem + ".ugs";
    // The user's file replaces the shared one entirely; the two are not merged.
    if (FileExists(own))
        LoadFieldLayout(own, DataSet, Number);
    else if (FileExists(shared))
        LoadFieldLayout(shared, DataSet, Number);
    // True even when neither file exists: the names were acceptable and the fields keep their
    // present layout.
    return true;
}

bool SaveGridView(const AnsiString& SubDir, const AnsiString& FileStem, TDataSet* DataSet, int Number)
{
    if (!DataSet || DataSet->Name().IsEmpty())
        return false;
    if ((!SubDir.IsEmpty() && !detail::IsPlainFileName(SubDir)) || !detail::IsPlainFileName(FileStem))
        return false;
    // With an empty SubDir this is the shared folder itself, so the save writes the file that
    // other users fall back on.
    const AnsiString folder = GridViewFolder() + (SubDir.IsEmpty() ? AnsiString() : SubDir + "\\");
    ForceDirectories(folder);
    SaveFieldLayout(folder + FileStem + ".ugs", DataSet, Number);
    return true;
}

void ShellOpenDocument(const AnsiString& FileName)
{
    if (ShellOpenHandler())
        ShellOpenHandler()(FileName);
}

// Replaces the previous handler; passing an empty function removes it.
void SetShellOpenHandler(std::function<void(const AnsiString&)> handler) { ShellOpenHandler() = std::move(handler); }
