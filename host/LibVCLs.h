#pragma once
// Helpers the framework uses on components it knows only by class.
//
// Event switching: bulk work on a data set (filling a detail, re-indexing,
// moving through every row) must not run the form's AfterScroll, BeforePost
// and the like for each row. The helpers save a data set's (and a data
// source's) events by their published names, clear them, and put exactly the
// same handlers back afterwards:
//
//   TDataSetEventRec saved;
//   SaveAndClearDataSetEvents(cdsDetail, saved);
//   ... bulk work ...
//   RestoreDataSetEvents(cdsDetail, saved);
//
// Field writes: SetFieldText writes a value into a field whatever its
// read-only flag, without splitting a double-byte character at the field's
// size. It lifts ReadOnly, so it is for values the program computes, not for
// what the user typed into a control the form made read-only.
//
// Form helpers colour or enable the controls bound to listed fields, share a
// grid's spare width among its columns and find the last control of each
// page of a page control (Enter there moves to the next page).

#include "platform/db/DB.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/core/Controls.h"
#include "platform/ui/core/Graphics.h"

#include <array>
#include <vector>

// The colour of key fields on the single-table forms. Only this colour is
// given to combo boxes, radio groups and Y/N check boxes, which otherwise
// keep their own look.
inline constexpr TColor SpecialFieldColor = RGB(0, 200, 200);

// Event switching

// The data-set events that are switched, in the order they are saved.
inline constexpr std::array<const char*, 10> DataSetEventNames = {
    "AfterEdit", "AfterInsert", "AfterOpen", "AfterPost", "BeforeEdit",
    "BeforeInsert", "BeforeOpen", "BeforePost", "BeforeScroll", "AfterScroll",
};

// The ten handlers, one per name of DataSetEventNames; empty ones stay empty.
struct TDataSetEventRec {
    std::array<TMethod, DataSetEventNames.size()> Events{};
};

// The ten events of the data source's data set, then its own two.
struct TDataSourceEventRec {
    TDataSetEventRec DataSetEvents;
    TMethod OnDataChange;
    TMethod OnStateChange;
};

// One requested event: its name when the component has it ("" when not)
// and the handler it had.
struct TNamedEvent {
    AnsiString Name;
    TMethod Method;
};
using TNamedEvents = std::vector<TNamedEvent>;

void SaveAndClearDataSourceEvents(TDataSource* DataSource, TDataSourceEventRec& Saved);
void RestoreDataSourceEvents(TDataSource* DataSource, const TDataSourceEventRec& Saved);
void SaveAndClearDataSetEvents(TDataSet* DataSet, TDataSetEventRec& Saved);
void RestoreDataSetEvents(TDataSet* DataSet, const TDataSetEventRec& Saved);
// Saved gets one slot per name, in order.
void SaveAndClearEvents(TComponent* Component, const std::vector<AnsiString>& Names, TNamedEvents& Saved);
void RestoreEvents(TComponent* Component, const TNamedEvents& Saved);

// Fields

// Writes Text into the field with its read-only flag lifted for the write.
// Small-integer, integer and float fields take it as their edit text when
// UseEditText is set (their OnSetText and edit format apply); every other
// field takes it as its string value, cut first so that the field's own cut
// at Size never splits a double-byte character (memo fields are not cut).
// The field's OnValidate runs and may raise; ReadOnly is restored in every
// case. False only when Field is nullptr.
bool SetFieldText(TField* Field, const AnsiString& Text, bool UseEditText = false);
// SetFieldText with the field's OnValidate out of the way.
void SetFieldTextNoValidate(TField* Field, const AnsiString& Text, bool UseEditText = false);

// Open, browsing and not empty; False also when asking raises.
bool IsBrowsing(TDataSet* DataSet);

// Form helpers

// Gives Colour to every component owned by Owner whose DataField is one of
// the names in Fields (cut at Separator, trimmed; the list ends at the first
// empty name). Combo boxes, radio groups and Y/N check boxes bound to data
// are coloured only with SpecialFieldColor.
void SetColorByDataField(TComponent* Owner, const AnsiString& Fields, const AnsiString& Separator, TColor Colour);
// Sets Enabled of every component owned by Owner whose DataField is one of
// the items of Fields (cut at Separator; of each item its first word, so
// "TA001 desc,TA002" names TA001 and TA002). Empty items are skipped.
void SetEnabledByDataField(TComponent* Owner, const AnsiString& Fields, const AnsiString& Separator, bool Enabled);

// Gives a data grid's spare client width to its data columns in equal parts;
// when the columns do not fit, the grid's parent is widened to hold them.
// Grid is any data grid with the indicator column 0 and data columns
// 1..FieldCount(): DataSource(), FieldCount(), ColWidths(i)/SetColWidths(i, w),
// ClientWidth(), Parent(), Enabled()/SetEnabled(b).
template<typename Grid>
void FitGridColumns(Grid* grid)
{
    if (!grid)
        return;
    TDataSource* source = grid->DataSource();
    const int fieldCount = grid->FieldCount();
    if (!source || !source->DataSet() || !source->DataSet()->Active() || fieldCount <= 0)
        return;
    const bool wasEnabled = grid->Enabled();
    grid->SetEnabled(false);
    struct Restore {
        Grid* grid;
        bool enabled;
        ~Restore() { grid->SetEnabled(enabled); }
    } restore{grid, wasEnabled};

    int total = 0;
    for (int col = 0; col <= fieldCount; ++col)
        total += grid->ColWidths(col) + 1;
    total += GetSystemMetrics(SM_CYHSCROLL) + 2;

    const int clientWidth = grid->ClientWidth();
    if (total < clientWidth) {
        const int extra = (clientWidth - total) / fieldCount;
        for (int col = 1; col <= fieldCount; ++col)
            grid->SetColWidths(col, grid->ColWidths(col) + extra);
    } else if (auto* parent = grid->Parent()) {
        parent->SetClientWidth(total);
    }
}

// Adds every selected item of Source that Target does not hold yet to
// Target. Both are list boxes with Items() and Selected(i).
template<typename ListBox>
void CopySelectedItems(ListBox* Source, ListBox* Target)
{
    if (!Source || !Target)
        return;
    TStrings* from = Source->Items();
    TStrings* to = Target->Items();
    for (int i = 0; i < from->Count(); ++i) {
        if (Source->Selected(i) && to->IndexOf(from->Strings(i)) < 0)
            to->Add(from->Strings(i));
    }
}

namespace detail {
// The pages a page control's last-control list covers: the first ones, at
// most this many.
inline constexpr int MaxLastControlPages = 16;
// Pages named so at the end hold no data entry of their own.
bool IsBrowsePageName(const AnsiString& name);
bool IsUDFPageName(const AnsiString& name);
} // namespace detail

// For every data page of PageControl, in page order, the name of its enabled,
// visible windowed control (owned by the page control's owner) with the
// highest tab order is added to Names; LastControl becomes the one of the
// last page that has one (nullptr when none). A trailing browse page, and a
// user-defined-fields page then last, are not data pages. PageControl is any
// page control with Owner(), PageCount() and Pages(i).
template<typename PageControl>
void GetPageLastControls(PageControl* pageControl, TStrings* Names, TWinControl*& LastControl)
{
    LastControl = nullptr;
    if (!pageControl || !pageControl->Owner())
        return;
    std::array<TWinControl*, detail::MaxLastControlPages> slots{};
    const int pageCount = pageControl->PageCount();
    for (TComponent* component : pageControl->Owner()->ComponentList()) {
        auto* control = dynamic_cast<TWinControl*>(component);
        if (!control || !control->Visible() || !control->Enabled() || !control->Parent())
            continue;
        for (int page = 0; page < pageCount && page < detail::MaxLastControlPages; ++page) {
            if (control->Parent() != pageControl->Pages(page))
                continue;
            TWinControl*& slot = slots[page];
            if (!slot || slot->Name().IsEmpty() || control->TabOrder() > slot->TabOrder())
                slot = control;
            break;
        }
    }

    int dataPages = pageCount;
    if (dataPages > 0 && detail::IsBrowsePageName(pageControl->Pages(dataPages - 1)->Name()))
        --dataPages;
    if (dataPages > 0 && detail::IsUDFPageName(pageControl->Pages(dataPages - 1)->Name()))
        --dataPages;
    for (int page = 0; page < dataPages && page < detail::MaxLastControlPages; ++page) {
        if (!slots[page] || slots[page]->Name().IsEmpty())
            continue;
        if (Names)
            Names->Add(slots[page]->Name());
        LastControl = slots[page];
    }
}
