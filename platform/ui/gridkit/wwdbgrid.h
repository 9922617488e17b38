#pragma once
// The grid kit's data grid: TwwDBGrid over the data grid, with per-field
// control types, title buttons and images, colour callbacks that see the
// painted row, key options and the visible field list `Selected`.
//
// Control types are lines "FIELD;Type;Param1;Param2", as the kit writes them:
//   "MultiSelected;CheckBox;Y;N"        the cell is a check box; a click on the
//                                        current cell or Space toggles it
//   "UDF01;CustomEdit;cboUDF01G_UDF;F"  the form's control of that name edits
//                                        the cell (placed over it)
// The grid's own ControlType lines come first; a field without one takes
// the line its data set carries (wwDataSetControlType), so forms and dialogs
// that only know the data set read the same setting.
//
//   grid->ControlType()->Add("MultiSelected;CheckBox;Y;N");
//   grid->SetTitleButtons(true);
//   grid->OnTitleButtonClick = MakeEvent(form, &TfrmX::gdHeadTitleButtonClick);
//   grid->OnCalcCellColors = MakeEvent(form, &TfrmX::gdHeadCalcCellColors);
//
// Selected holds the shown fields as "FIELD<tab>width<tab>title" lines
// (width in characters); while it has lines the grid shows those columns in
// that order, else one column per visible field.

#include "platform/ui/grids/DBGrids.h"
#include "platform/ui/core/ImgList.h"

#include <string>
#include <unordered_map>

enum TwwDBGridKeyOption {
    dgEnterToTab,   // Enter moves to the next column as Tab does
    dgAllowDelete,  // Ctrl+Delete deletes the record
    dgAllowInsert,  // Insert, and Down past the last row, add a record
};
using TwwDBGridKeyOptions = TSet<TwwDBGridKeyOption>;

enum TwwDBGridMultiSelectOption {
    msoAutoUnselect, // a plain click or move drops the selection
    msoShiftSelect,  // Shift with a click or the arrows selects a range
};
using TwwDBGridMultiSelectOptions = TSet<TwwDBGridMultiSelectOption>;

// What a title shows besides its caption.
struct TwwTitleImageAttributes {
    int ImageIndex = -1; // into TitleImageList; -1 shows none
    TAlignment Alignment = taRightJustify;
};

using TCalcCellColorsEvent = TEvent<void(
    TObject* Sender, TField* Field, TGridDrawState State, bool Highlight, TFont* AFont, TBrush* ABrush)>;
using TCalcTitleAttributesEvent = TEvent<void(
    TObject* Sender, const AnsiString& AFieldName, TFont* AFont, TBrush* ABrush, TAlignment& FTitleAlignment)>;
using TCalcTitleImageEvent = TEvent<void(TObject* Sender, TField* Field, TwwTitleImageAttributes& Attributes)>;
using TTitleButtonClickEvent = TEvent<void(TObject* Sender, const AnsiString& AFieldName)>;

// The control-type lines a data set carries (created on first use, owned by
// the data set).
TStrings* wwDataSetControlType(TDataSet* dataSet);

class TwwDBGrid : public TCustomDBGrid {
    KW_CLASS(TwwDBGrid, TCustomDBGrid)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Control types
    TStrings* ControlType() const { return m_controlType; }
    // The type of a field's cells ("CheckBox", "CustomEdit", ... or empty)
    // and its two parameters.
    AnsiString GetControlType(const AnsiString& fieldName, AnsiString* param1 = nullptr,
        AnsiString* param2 = nullptr) const;

    // Columns
    TStrings* Selected() const { return m_selected; }
    void SetSelected(TStrings* v) { m_selected->Assign(v); }

    // Titles
    bool TitleButtons() const { return m_titleButtons; }
    void SetTitleButtons(bool v) { m_titleButtons = v; }
    TAlignment TitleAlignment() const { return m_titleAlignment; }
    void SetTitleAlignment(TAlignment v);
    TCustomImageList* TitleImageList() const { return m_titleImageList; }
    void SetTitleImageList(TCustomImageList* v);
    TColor TitleColor() const { return m_titleColor; }
    void SetTitleColor(TColor v);

    TwwDBGridKeyOptions KeyOptions() const { return m_keyOptions; }
    void SetKeyOptions(TwwDBGridKeyOptions v) { m_keyOptions = v; }
    TwwDBGridMultiSelectOptions MultiSelectOptions() const { return m_multiSelectOptions; }
    void SetMultiSelectOptions(TwwDBGridMultiSelectOptions v) { m_multiSelectOptions = v; }

    // Appending also needs dgAllowInsert.
    bool CanAppend() const override;
    // The text the grid shows for a column in the current record.
    AnsiString GetFieldDisplayText(const AnsiString& fieldName) const;

    // Events
    TCalcCellColorsEvent OnCalcCellColors;
    TCalcTitleAttributesEvent OnCalcTitleAttributes;
    TCalcTitleImageEvent OnCalcTitleImage;
    TTitleButtonClickEvent OnTitleButtonClick;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    // The colours of a data cell: OnCalcCellColors, with the data set at the
    // painted row.
    virtual void DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush);
    virtual void DoCalcTitleAttributes(const AnsiString& fieldName, TFont* font, TBrush* brush, TAlignment& alignment);
    virtual void DoCalcTitleImage(TField* field, TwwTitleImageAttributes& attributes);
    virtual void DoTitleButtonClick(const AnsiString& fieldName);
    // Draws a check-box cell; checked is the field holding the checked value.
    virtual void DrawCheckBox(const TRect& rect, TField* field, bool checked, TGridDrawState state);
    // Toggles the check-box field of the current row (when it may be edited).
    void ToggleCheckBox(TField* field);

    void CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush) override;
    void DrawTitleCell(int dataCol, TColumn* column, const TRect& rect, TGridDrawState state) override;
    void DrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state) override;
    void TitleClick(TColumn* column) override;
    TWinControl* CustomEditorOf(TColumn* column) const override;
    AnsiString CellText(TColumn* column) const override;
    bool CanEditShow() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Paint() override;

private:
    bool IsCheckBox(TField* field, AnsiString* checked = nullptr, AnsiString* unchecked = nullptr) const;
    void SelectedChanged(TObject* sender);

    TStringList* m_controlType = nullptr;
    // While the grid paints, each field's control type is looked up once:
    // every cell asks for it, and nothing a paint does changes the lines.
    struct TPaintedType {
        bool Found = false;
        AnsiString Type, Param1, Param2;
        TWinControl* Editor = nullptr;
        bool EditorKnown = false;
    };
    mutable std::unordered_map<std::string, TPaintedType> m_paintedTypes;
    // The lines of the grid's and of the data set's control types by their
    // fields' upper-cased names (the first line of a name), read at the
    // first field a paint looks up in each.
    mutable std::unordered_map<std::string, TPaintedType> m_paintedLines[2];
    mutable bool m_paintedLinesRead[2] = {false, false};
    bool m_painting = false;
    TPaintedType& PaintedType(const AnsiString& fieldName) const;
    TStringList* m_selected = nullptr;
    bool m_titleButtons = false;
    TAlignment m_titleAlignment = taLeftJustify;
    TCustomImageList* m_titleImageList = nullptr;
    TColor m_titleColor = clBtnFace;
    TwwDBGridKeyOptions m_keyOptions{dgAllowDelete, dgAllowInsert};
    TwwDBGridMultiSelectOptions m_multiSelectOptions;
    bool m_applyingSelected = false;
};

// The kit's dialog component: the base of the program's search and other
// dialogs, which answer Execute.
class TwwCustomDialog : public TComponent {
    KW_CLASS(TwwCustomDialog, TComponent)
public:
    // Shows the dialog; true when the user confirmed it.
    virtual bool Execute() { return false; }
};
