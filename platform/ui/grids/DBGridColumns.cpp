/*
 * Keeps what a data grid shows in each column and which rows the user has picked. A column getter
 * returns the program's value once its set flag is up and otherwise works one out from the field
 * or the grid, so unset properties keep following the data set. Setters that affect looks or
 * layout end in Changed, which passes through the collection's Update to the grid's
 * ColumnsChanged; a rebuild blocks that path and reports once at its end. Selected rows are
 * bookmarks, checked against the data set the grid is linked to at the time of the call.
 */
#include "platform/ui/grids/DBGridColumns.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/grids/DBGrids.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TColumnTitle

void TColumnTitle::Create(TColumn* column)
{
    m_column = column;
    m_font = New<TFont>();
}

void TColumnTitle::Destroy()
{
    m_font->Free();
    inherited::Destroy();
}

void TColumnTitle::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TColumnTitle>()
        .String("Caption", &TColumnTitle::Caption, &TColumnTitle::SetCaption)
        .Enum("Alignment", TypeInfoTAlignment(), &TColumnTitle::Alignment, &TColumnTitle::SetAlignment)
        .Default(taLeftJustify)
        .Class("Font", &TColumnTitle::Font, &TColumnTitle::SetFont)
        .Integer("Color", &TColumnTitle::Color, &TColumnTitle::SetColor);
}

AnsiString TColumnTitle::Caption() const
{
    // The flag decides, not the text: a caption set to an empty string stays empty and the field's
    // label does not come back.
    if (m_captionSet)
        return m_caption;
    if (TField* f = m_column->Field())
        return f->DisplayLabel();
    // Without a field, for instance while the data set is closed, the title still shows the
    // column's field name.
    return m_column->FieldName();
}

void TColumnTitle::SetCaption(const AnsiString& v)
{
    m_caption = v;
    m_captionSet = true;
    m_column->Changed();
}

void TColumnTitle::SetAlignment(TAlignment v)
{
    m_alignment = v;
    m_column->Changed();
}

void TColumnTitle::SetColor(TColor v)
{
    m_color = v;
    m_column->Changed();
}

void TColumnTitle::SetFont(TFont* v)
{
    // Copies the settings into the title's own font; v stays the caller's, and Destroy frees only
    // m_font.
    m_font->Assign(v);
    m_column->Changed();
}

// ---------------------------------------------------------------------------
// TColumn

void TColumn::Create(TCollection* collection)
{
    inherited::Create(collection);
    m_pickList = New<TStringList>();
    // The title keeps this pointer to ask for the field and to report changes, so it must not
    // outlive the column; Destroy frees it first.
    m_title = New<TColumnTitle>(this);
}

void TColumn::Destroy()
{
    FreeAndNil(m_title);
    FreeAndNil(m_pickList);
    inherited::Destroy();
}

void TColumn::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TColumn>()
        .String("FieldName", &TColumn::FieldName, &TColumn::SetFieldName)
        .Integer("Width", &TColumn::Width, &TColumn::SetWidth)
        .Boolean("Visible", &TColumn::Visible, &TColumn::SetVisible)
        .Boolean("ReadOnly", &TColumn::ReadOnly, &TColumn::SetReadOnly).Default(0)
        .Enum("Alignment", TypeInfoTAlignment(), &TColumn::Alignment, &TColumn::SetAlignment)
        .Integer("Color", &TColumn::Color, &TColumn::SetColor)
        .Enum("ButtonStyle", TypeInfoTColumnButtonStyle(), &TColumn::ButtonStyle, &TColumn::SetButtonStyle)
        .Default(cbsAuto)
        .Class("PickList", &TColumn::PickList)
        .Class("Title", &TColumn::Title);
}

TDBGridColumns* TColumn::Collection() const { return static_cast<TDBGridColumns*>(TCollectionItem::Collection()); }

TCustomDBGrid* TColumn::Grid() const { return Collection() ? Collection()->Grid() : nullptr; }

void TColumn::SetFieldName(const AnsiString& v)
{
    m_fieldName = v;
    // Forgets the cached field, so the next Field call searches by the new name.
    m_field = nullptr;
    Changed();
}

TField* TColumn::Field() const
{
    TCustomDBGrid* grid = Grid();
    TDataSet* ds = grid ? grid->DataLink()->DataSet() : nullptr;
    if (!ds || !ds->Active() || m_fieldName.IsEmpty())
        return nullptr;
    // The field found last time is taken again only while it is still the
    // data set's field at the same place and of the column's name, so that
    // a data set reopened with other fields never leaves the column pointing
    // at a freed one. The grid asks for its columns' fields on every change
    // of the data, so the search by name is not repeated each time.
    const TFields& fields = ds->Fields();
    // The order of the tests matters: m_field may point at a freed field, so it is compared with
    // the data set's list before FieldName is called on it.
    if (m_field && m_fieldIndex >= 0 && m_fieldIndex < fields.Count() && fields.Fields(m_fieldIndex) == m_field
        && m_field->FieldName() == m_fieldName)
        return m_field;
    m_field = ds->FindField(m_fieldName);
    // An index of -1 after a failed search makes the next call search again.
    m_fieldIndex = m_field ? fields.IndexOf(m_field) : -1;
    return m_field;
}

// A null field gives an empty name, for which Field returns null.
void TColumn::SetField(TField* field) { SetFieldName(field ? field->FieldName() : AnsiString()); }

int TColumn::Width() const
{
    if (m_widthSet)
        return m_width;
    TCustomDBGrid* grid = Grid();
    TField* f = Field();
    // With no grid or no field there is nothing to measure, so a fixed width stands in; it is not
    // cached.
    if (!grid || !f)
        return 64;
    TCanvas* c = grid->Canvas();
    const TFont* font = grid->Font();
    // The title's text can widen only the program's own columns; default columns take the field's
    // width alone.
    const bool titleCounts = Collection()->State() != csDefault;
    TMeasured& m = m_measured;
    if (m.Field == f && m.DisplayWidth == f->DisplayWidth() && m.TitleCounts == titleCounts
        && m.FontHeight == font->Height() && m.FontStyle == font->Style() && m.FontCharset == font->Charset()
        && m.FontPitch == font->Pitch() && m.Backend == c->Backend() && m.FontName == font->Name()
        && (!titleCounts || m.Caption == m_title->Caption()))
        return m.Width;
    c->Font()->Assign(grid->Font());
    m.Field = f;
    m.DisplayWidth = f->DisplayWidth();
    m.TitleCounts = titleCounts;
    m.Caption = titleCounts ? m_title->Caption() : AnsiString();
    m.FontName = font->Name();
    m.FontHeight = font->Height();
    m.FontStyle = font->Style();
    m.FontCharset = font->Charset();
    m.FontPitch = font->Pitch();
    m.Backend = c->Backend();
    const int title = titleCounts ? c->TextWidth(m.Caption) + 4 : 0;
    // The wider of data and title wins. With 10 display characters, a "0" of 7 pixels and a title
    // text of 90 pixels, the data needs 10 * 7 + 4 = 74 and the title 90 + 4 = 94, so the width is
    // 94.
    m.Width = std::max(m.DisplayWidth * c->TextWidth("0") + 4, title);
    return m.Width;
}

void TColumn::SetWidth(int v)
{
    // A negative width becomes 0, and from here on the measured width is no longer used, even when
    // 0 was set.
    m_width = v < 0 ? 0 : v;
    m_widthSet = true;
    Changed();
}

bool TColumn::Visible() const
{
    if (m_visibleSet)
        return m_visible;
    TField* f = Field();
    // Without a field m_visible still has its initial true, since only SetVisible changes it and
    // that raises the flag.
    return f ? f->Visible() : m_visible;
}

void TColumn::SetVisible(bool v)
{
    m_visible = v;
    m_visibleSet = true;
    Changed();
}

TAlignment TColumn::Alignment() const
{
    if (m_alignmentSet)
        return m_alignment;
    TField* f = Field();
    return f ? f->Alignment() : taLeftJustify;
}

void TColumn::SetAlignment(TAlignment v)
{
    m_alignment = v;
    m_alignmentSet = true;
    Changed();
}

TColor TColumn::Color() const
{
    if (m_colorSet)
        return m_color;
    TCustomDBGrid* grid = Grid();
    return grid ? grid->Color() : m_color;
}

void TColumn::SetColor(TColor v)
{
    m_color = v;
    m_colorSet = true;
    Changed();
}

void TColumn::Changed()
{
    TCollectionItem::Changed(false);
}

// ---------------------------------------------------------------------------
// TDBGridColumns

void TDBGridColumns::Create(TCustomDBGrid* grid, TClassOf<TColumn> columnClass)
{
    inherited::Create(columnClass.Class(), grid);
    m_grid = grid;
}

TColumn* TDBGridColumns::Add()
{
    TUpdateGuard update(*this);
    if (m_state == csDefault) {
        // The program takes the columns over: the default ones go.
        Clear();
        // From now on the grid's LayoutChanged leaves the columns alone, since it rebuilds them
        // only in csDefault.
        m_state = csCustomized;
    }
    return static_cast<TColumn*>(TCollection::Add());
}

void TDBGridColumns::SetState(TDBGridColumnsState v)
{
    m_state = v;
    // Going to csCustomized keeps the present columns as they are; only going back to csDefault
    // replaces them.
    if (v == csDefault)
        RebuildColumns();
}

void TDBGridColumns::RebuildColumns()
{
    {
        // While the flag is up Update stays silent, so the grid is not laid out over a half-filled
        // list. The base's Add is called because this class's own would switch to csCustomized,
        // and m_fieldName is written directly to avoid a notice per column. The inner block must
        // end before Changed, or Update would swallow that notice too. A closed data set leaves no
        // columns.
        TRestore rebuilding(m_rebuilding, true);
        Clear();
        if (TDataSet* ds = m_grid ? m_grid->DataLink()->DataSet() : nullptr; ds && ds->Active())
            for (TField* f : ds->Fields().List())
                static_cast<TColumn*>(TCollection::Add())->m_fieldName = f->FieldName();
    }
    Changed();
}

void TDBGridColumns::Update(TCollectionItem*)
{
    // The item does not matter: whichever column changed, the grid lays out all of them.
    if (!m_rebuilding && m_grid)
        m_grid->ColumnsChanged();
}

// ---------------------------------------------------------------------------
// TBookmarkList

bool TBookmarkList::CurrentRowSelected() const
{
    TDataSet* ds = m_grid->DataLink()->DataSet();
    return ds && ds->Active() && !ds->IsEmpty() && IndexOf(ds->GetBookmark());
}

bool TBookmarkList::IndexOf(const TBookmark& b) const
{
    // Compares by value, one bookmark after another, and answers whether b is there, not at which
    // place.
    return std::find(m_items.begin(), m_items.end(), b) != m_items.end();
}

void TBookmarkList::SetCurrentRowSelected(bool v)
{
    TDataSet* ds = m_grid->DataLink()->DataSet();
    // A row still being inserted cannot be selected.
    if (!ds || !ds->Active() || ds->IsEmpty() || ds->State() == dsInsert)
        return;
    TBookmark b = ds->GetBookmark();
    // A bookmark is added only when it is not found, so the list holds no duplicates, and asking
    // for the state a row already has ends without a repaint.
    auto it = std::find(m_items.begin(), m_items.end(), b);
    if (v && it == m_items.end())
        m_items.push_back(b);
    else if (!v && it != m_items.end())
        m_items.erase(it);
    else
        return;
    m_grid->Invalidate();
}

void TBookmarkList::Clear()
{
    if (m_items.empty())
        return;
    m_items.clear();
    m_grid->Invalidate();
}

void TBookmarkList::Delete()
{
    TDataSet* ds = m_grid->DataLink()->DataSet();
    if (!ds)
        return;
    TControlsDisabled quiet(*ds);
    // Walks a copy, because the loop removes entries from m_items. Each bookmark goes only after
    // its row is deleted: if Delete throws, that row and the ones after it stay selected.
    for (const TBookmark& b : std::vector<TBookmark>(m_items)) {
        if (ds->BookmarkValid(b)) {
            ds->GotoBookmark(b);
            ds->Delete();
        }
        m_items.erase(std::find(m_items.begin(), m_items.end(), b));
    }
}

bool TBookmarkList::Refresh()
{
    TDataSet* ds = m_grid->DataLink()->DataSet();
    std::size_t before = m_items.size();
    // Without a data set every bookmark is dropped. The result is true when at least one went.
    std::erase_if(m_items, [ds](const TBookmark& b) { return !ds || !ds->BookmarkValid(b); });
    if (m_items.size() != before)
        m_grid->Invalidate();
    return m_items.size() != before;
}
