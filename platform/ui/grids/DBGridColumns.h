#pragma once
// The data grid's columns and its selected rows (DBGrids.h).
//
// A column shows one field: its title, width, alignment, colour and cell
// editor are the field's until the program sets them. The columns are the
// items of the grid's Columns collection; the grid makes default ones from
// the fields at each layout change until the program adds its own. The
// selected rows (dgMultiSelect) are bookmarks.
//
//   TColumn* c = grid->Columns()->Add();     // the columns are the program's now
//   c->SetFieldName("NAME");
//   c->Title()->SetCaption(GB("名称"));

#include "platform/db/DB.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/core/Collection.h"
#include "platform/ui/core/Graphics.h"

#include <vector>

class TColumn;
class TCustomDBGrid;
class TDBGridColumns;

// The editor of a column's cells.
enum TColumnButtonStyle {
    cbsAuto,     // a drop-down list when the column has a pick list, else plain text
    cbsEllipsis, // a button at the right that fires OnEditButtonClick
    cbsNone,     // plain text, no list
};
KW_ENUM_TYPEINFO(TColumnButtonStyle, cbsAuto, cbsEllipsis, cbsNone)

// The title of a column: its text (the field's display label until set), its
// alignment and colours.
class TColumnTitle : public TPersistent {
    KW_CLASS(TColumnTitle, TPersistent)
public:
    void Create(TColumn* column);
    void Destroy() override;
    static void DeclareProperties(TPropertyRegistrar& r);

    AnsiString Caption() const;
    void SetCaption(const AnsiString& v);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v);
    TColor Color() const { return m_color; }
    void SetColor(TColor v);
    TFont* Font() const { return m_font; }
    void SetFont(TFont* v);

private:
    TColumn* m_column = nullptr;
    AnsiString m_caption;
    bool m_captionSet = false;
    TAlignment m_alignment = taLeftJustify;
    TColor m_color = clBtnFace;
    TFont* m_font = nullptr;
};

// One column: the field it shows and how. A column made from the fields
// (the default columns) follows the field's visibility, label and width.
// Columns are the items of the grid's Columns collection, so a path such as
// "Columns.Items_2.Title.Caption" reaches a column's title by name.
class TColumn : public TCollectionItem {
    KW_CLASS(TColumn, TCollectionItem)
public:
    void Create(TCollection* collection) override;
    void Destroy() override;
    static void DeclareProperties(TPropertyRegistrar& r);

    TCustomDBGrid* Grid() const;
    const AnsiString& FieldName() const { return m_fieldName; }
    void SetFieldName(const AnsiString& v);
    // The field of that name in the grid's data set (nullptr when none).
    TField* Field() const;
    void SetField(TField* field);
    // Pixels; unless set, the field's DisplayWidth characters of the grid's
    // font (its "0") plus 4.
    int Width() const;
    void SetWidth(int v);
    // A column of a hidden field is hidden too unless its visibility is set.
    bool Visible() const;
    void SetVisible(bool v);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    TAlignment Alignment() const;
    void SetAlignment(TAlignment v);
    TColor Color() const;
    void SetColor(TColor v);
    // Items of the drop-down list of the cell editor.
    TStrings* PickList() const { return m_pickList; }
    TColumnButtonStyle ButtonStyle() const { return m_buttonStyle; }
    void SetButtonStyle(TColumnButtonStyle v) { m_buttonStyle = v; }
    TColumnTitle* Title() const { return m_title; }
    // Lines of the drop-down list.
    int DropDownRows = 7;

    // Framework: the columns it belongs to; a change of the column tells
    // them, and they tell the grid.
    TDBGridColumns* Collection() const;
    void Changed();

private:
    friend class TDBGridColumns;
    AnsiString m_fieldName;
    mutable TField* m_field = nullptr;
    mutable int m_fieldIndex = -1;
    // The width last measured for a column without a width of its own, and
    // everything it was measured from: it is measured again only when one
    // of them differs.
    struct TMeasured {
        const TField* Field = nullptr;
        int DisplayWidth = -1;
        AnsiString Caption;
        bool TitleCounts = false;
        AnsiString FontName;
        int FontHeight = 0;
        TFontStyles FontStyle;
        TFontCharset FontCharset = 0;
        TFontPitch FontPitch = fpDefault;
        const TCanvasBackend* Backend = nullptr;
        int Width = 0;
    };
    mutable TMeasured m_measured;
    int m_width = 0;
    bool m_widthSet = false;
    bool m_visible = true;
    bool m_visibleSet = false;
    bool m_readOnly = false;
    TAlignment m_alignment = taLeftJustify;
    bool m_alignmentSet = false;
    TColor m_color = clWindow;
    bool m_colorSet = false;
    TStringList* m_pickList = nullptr;
    TColumnButtonStyle m_buttonStyle = cbsAuto;
    TColumnTitle* m_title = nullptr;
};

// Whether the grid's columns were made from the fields or by the program.
enum TDBGridColumnsState { csDefault, csCustomized };

// The columns of a grid, in display order: a collection of TColumn, which
// owns them.
class TDBGridColumns : public TCollection {
    KW_CLASS(TDBGridColumns, TCollection)
public:
    // Columns of columnClass (TColumn or a descendant) for the grid.
    void Create(TCustomDBGrid* grid, TClassOf<TColumn> columnClass);
    void Create(TCustomDBGrid* grid) { Create(grid, TColumn::StaticClass()); }

    TCustomDBGrid* Grid() const { return m_grid; }
    TColumn* Items(int index) const { return static_cast<TColumn*>(TCollection::Items(index)); }
    TColumn* operator[](int index) const { return Items(index); }
    // A new column at the end; the columns are now the program's.
    TColumn* Add();
    int IndexOf(const TColumn* column) const { return column && column->Collection() == this ? column->Index() : -1; }
    // Default columns are remade from the fields at every layout change;
    // setting csDefault remakes them now.
    TDBGridColumnsState State() const { return m_state; }
    void SetState(TDBGridColumnsState v);
    // Makes one default column per field of the data set.
    void RebuildColumns();
    // Tells the grid that the columns changed.
    void Changed() { TCollection::Changed(nullptr); }

protected:
    void Update(TCollectionItem* item) override;

private:
    friend class TCustomDBGrid;
    TCustomDBGrid* m_grid = nullptr;
    TDBGridColumnsState m_state = csDefault;
    bool m_rebuilding = false;
};

// The rows the user selected (dgMultiSelect), as bookmarks in the order
// they were selected.
class TBookmarkList {
public:
    explicit TBookmarkList(TCustomDBGrid* grid) : m_grid(grid) {}
    int Count() const { return static_cast<int>(m_items.size()); }
    const TBookmark& Items(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    // The current row is selected.
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool v);
    bool IndexOf(const TBookmark& b) const;
    void Clear();
    // Deletes every selected row from the data set.
    void Delete();
    // Drops bookmarks of rows that no longer exist.
    bool Refresh();

private:
    TCustomDBGrid* m_grid;
    std::vector<TBookmark> m_items;
};
