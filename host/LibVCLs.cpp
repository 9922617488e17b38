/*
 * Handles datasets, fields and data-bound controls by property name, so that it can treat controls
 * of different classes alike. The save functions move event handlers into a record the caller
 * keeps and leave the events empty; the matching restore function puts them back. Save and restore
 * must come in pairs: a second save into the same record would store the emptied events and lose
 * the handlers. The field writers lift obstacles to a write for its duration, and the form helpers
 * walk an owner's components and change those whose DataField is in a separated list.
 */
#include "host/LibVCLs.h"

#include "host/LibRTTI.h"
#include "host/LibStrs.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char* const DataChangeEventName = "onDataChange";
const char* const StateChangeEventName = "onStateChange";

// True when the object's class, or one of its ancestors, has one of the names.
bool InheritsFromAny(const TObject* object, std::initializer_list<const char*> classNames)
{
    // Classes are compared by name, ignoring case, so the control classes need not be known here.
    // The walk starts at the object's own class and ends at the root, which has no parent. The
    // object must not be null.
    for (TClass cls = object->ClassType(); cls; cls = cls->ClassParent()) {
        for (const char* name : classNames) {
            if (SameText(cls->ClassName(), name))
                return true;
        }
    }
    return false;
}

// Data-bound combo boxes, radio groups and Y/N check boxes draw their own
// face; they take only the key-field colour.
bool TakesOnlySpecialColor(const TComponent* component)
{
    return InheritsFromAny(component, {"TwwDBCustomComboBox", "TwwDBComboBox", "TDBRadioGroup", "TFDbCheckBox"});
}

bool IsBoundTo(TComponent* component, const AnsiString& fieldName)
{
    // HasProperty comes first because many components have no DataField to read. An empty
    // fieldName matches controls bound to no field, so callers have to rule it out.
    return HasProperty(component, "DataField") && SameText(GetStrPropByName(component, "DataField"), fieldName);
}

// Whether the field's Size counts code-page bytes of its text.
bool SizeCountsBytes(const TField* field)
{
    return !field->InheritsFrom(TMemoField::StaticClass()) && !field->InheritsFrom(TWideStringField::StaticClass());
}

} // namespace

// Event switching

void SaveAndClearDataSetEvents(TDataSet* DataSet, TDataSetEventRec& Saved)
{
    for (std::size_t i = 0; i < DataSetEventNames.size(); ++i) {
        // The handler has to be read before the next line overwrites it with an empty TMethod,
        // which means no handler.
        Saved.Events[i] = GetEventProp(DataSet, DataSetEventNames[i]);
        SetEventProp(DataSet, DataSetEventNames[i], TMethod{});
    }
}

void RestoreDataSetEvents(TDataSet* DataSet, const TDataSetEventRec& Saved)
{
    for (std::size_t i = 0; i < DataSetEventNames.size(); ++i)
        SetEventProp(DataSet, DataSetEventNames[i], Saved.Events[i]);
}

void SaveAndClearDataSourceEvents(TDataSource* DataSource, TDataSourceEventRec& Saved)
{
    // The dataset is looked up again on restore, so the data source must keep the same DataSet in
    // between. Otherwise the saved handlers would go to another dataset.
    SaveAndClearDataSetEvents(DataSource ? DataSource->DataSet() : nullptr, Saved.DataSetEvents);
    Saved.OnDataChange = GetEventProp(DataSource, DataChangeEventName);
    Saved.OnStateChange = GetEventProp(DataSource, StateChangeEventName);
    SetEventProp(DataSource, DataChangeEventName, TMethod{});
    SetEventProp(DataSource, StateChangeEventName, TMethod{});
}

void RestoreDataSourceEvents(TDataSource* DataSource, const TDataSourceEventRec& Saved)
{
    RestoreDataSetEvents(DataSource ? DataSource->DataSet() : nullptr, Saved.DataSetEvents);
    SetEventProp(DataSource, DataChangeEventName, Saved.OnDataChange);
    SetEventProp(DataSource, StateChangeEventName, Saved.OnStateChange);
}

void SaveAndClearEvents(TComponent* Component, const std::vector<AnsiString>& Names, TNamedEvents& Saved)
{
    // Saved keeps one slot per name, and a name the component lacks leaves its slot empty. Names
    // must not repeat: the second slot would save the already cleared event, and restoring in
    // order would then wipe the handler the first slot had put back.
    Saved.assign(Names.size(), TNamedEvent{});
    for (std::size_t i = 0; i < Names.size(); ++i) {
        if (!HasProperty(Component, Names[i]))
            continue;
        Saved[i].Name = Names[i];
        Saved[i].Method = GetEventProp(Component, Names[i]);
        SetEventProp(Component, Names[i], TMethod{});
    }
}

void RestoreEvents(TComponent* Component, const TNamedEvents& Saved)
{
    for (const TNamedEvent& slot : Saved)
        SetEventProp(Component, slot.Name, slot.Method);
}

// Fields

bool SetFieldText(TField* Field, const AnsiString& Text, bool UseEditText)
{
    if (!Field)
        return false;
    // The flag is back when the write is over, whatever happened.
    const bool readOnly = Field->ReadOnly();
    // Set up before the flag is cleared, because the assignments below can raise, for instance
    // from a validation handler.
    TScopeExit restoreReadOnly([Field, readOnly] { Field->SetReadOnly(readOnly); });
    Field->SetReadOnly(false);
    const TFieldType type = Field->DataType();
    // Numeric fields then take the text as if it had been typed into an edit control, and no
    // length limit applies.
    if (UseEditText && (type == ftSmallint || type == ftInteger || type == ftFloat)) {
        Field->SetText(Text);
        return true;
    }
    const int size = Field->Size();
    // With a Size of 10, a text of 12 bytes is cut to 10 and the call still answers true. A Size
    // of 0 sets no limit.
    if (SizeCountsBytes(Field) && size > 0 && Text.Length() > size)
        Field->SetAsString(TruncateToBytes(Text, size));
    else
        Field->SetAsString(Text);
    return true;
}

void SetFieldTextNoValidate(TField* Field, const AnsiString& Text, bool UseEditText)
{
    if (!Field)
        return;
    // Just OnValidate is taken away, until the end of this function; the field's other handlers
    // stay in place.
    TRestore<TFieldNotifyEvent> noValidate(Field->OnValidate, TFieldNotifyEvent());
    SetFieldText(Field, Text, UseEditText);
}

bool IsBrowsing(TDataSet* DataSet)
{
    try {
        // Bof and Eof are both true only when there are no records, so an empty dataset does not
        // count as browsing.
        return DataSet && DataSet->Active() && DataSet->State() == dsBrowse && !(DataSet->Bof() && DataSet->Eof());
    } catch (const Exception&) {
        return false;
    }
}

// Form helpers

void SetColorByDataField(TComponent* Owner, const AnsiString& Fields, const AnsiString& Separator, TColor Colour)
{
    if (!Owner)
        return;
    const bool special = Colour == SpecialFieldColor;
    AnsiString rest = Fields;
    for (;;) {
        const AnsiString name = Trim(CutToken(rest, Separator));
        // The first empty name ends the whole list: "A,,B" colours A and never reaches B.
        // SetEnabledByDataField skips such an item and goes on.
        if (name.IsEmpty())
            break;
        for (TComponent* component : Owner->ComponentList()) {
            if (!special && TakesOnlySpecialColor(component))
                continue;
            if (IsBoundTo(component, name))
                SetOrdPropByName(component, "Color", Colour);
        }
    }
}

void SetEnabledByDataField(TComponent* Owner, const AnsiString& Fields, const AnsiString& Separator, bool Enabled)
{
    if (!Owner)
        return;
    AnsiString rest = Fields;
    while (!rest.IsEmpty()) {
        AnsiString item = Trim(CutToken(rest, Separator));
        // Drops what follows the field name, such as a sort word: in "MB001 DESC" the blank is at
        // 6, so characters 1 to 5 remain. The item is already trimmed, so the blank cannot come
        // first.
        if (const int blank = item.Pos(" "); blank > 0)
            item = item.SubString(1, blank - 1);
        // An empty item would otherwise match every control bound to no field.
        if (item.IsEmpty())
            continue;
        for (TComponent* component : Owner->ComponentList()) {
            if (IsBoundTo(component, item))
                SetOrdPropByName(component, "Enabled", Enabled ? 1 : 0);
        }
    }
}

namespace detail {

bool IsBrowsePageName(const AnsiString& name) { return SameText(name, "TbsBrowse"); }
bool IsUDFPageName(const AnsiString& name) { return SameText(name, "TbsUDF"); }

} // namespace detail
