#pragma once
// Colour rules of a document program. The administrator keeps one XML text
// per program (ADMNH.NH003):
//
//   <colormanager>
//     <head><component name="gdHead" enable="Y">
//       <condition value="QMSTA.TA011 = '3'" colorx="255" bkcolor="$00FFFF" msg="拒收"/>
//     </component></head>
//     <body><component name="cdsBody1TB004" enable="Y">...</component></body>
//   </colormanager>
//
// The server evaluates the conditions for the documents on screen and hands
// back, per document (and per body row), one colour string per enabled
// component ("bkcolor=255;colorx=$FF0000;bold=Y;", "'" for an empty value)
// in the colour data sets; these collections read the rules and paint with
// those strings: head controls through ApplyColors, grid rows and cells
// through CalcGridCellColors from the grid's cell-colour event.
//
//   auto* colours = TColorComponents::CreateFromXml(form, "head", xml);
//   colours->SaveColors();
//   colours->ApplyColors(dm->cdsMainColor);

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/core/Collection.h"
#include "platform/ui/core/Graphics.h"

class TBrush;
class TClientDataSet;
class TComponent;
class TDataSet;
class TField;
class TFont;

// One condition of a component: the filter text the server evaluates and the
// colours and caption it gives.
class TColorCondition : public TCollectionItem {
    KW_CLASS(TColorCondition, TCollectionItem)
public:
    void Assign(TPersistent* source) override;

    AnsiString Value;
    AnsiString ColorX;
    AnsiString BkColor;
    // Empty when the rule has no "msg".
    AnsiString Msg;
    // Chosen in the colour filter dialog.
    bool Checked = false;
};

class TColorConditions : public TCollection {
    KW_CLASS(TColorConditions, TCollection)
public:
    void Create();

    TColorCondition* Add() { return static_cast<TColorCondition*>(TCollection::Add()); }
    TColorCondition* Items(int index) const { return static_cast<TColorCondition*>(TCollection::Items(index)); }
};

class TColorComponents;

// One enabled component of a part of the rules.
class TColorComponent : public TCollectionItem {
    KW_CLASS(TColorComponent, TCollectionItem)
public:
    void Create(TCollection* collection) override;
    void Destroy() override;

    // The text after the item whose name is exactly Name and its "=", up
    // to the next ";"; "'" and a missing item give an empty text. Items
    // are matched by their whole name, so a caption holding "colorx=" or a
    // name that merely ends like another ("xbkcolor") never passes for it.
    static AnsiString GetColorValue(const AnsiString& ColorString, const AnsiString& Name);
    // Colours the component (a control) from its colour string; never
    // raises: a string that cannot be read leaves white with black text.
    void ApplyColorString(const AnsiString& ColorString);

    AnsiString Name;
    // The form's component of that name; for a body field rule the body
    // grid gdBody1; nullptr when the form has none.
    TComponent* Component = nullptr;
    // Under "body" with a name other than "gdBody1": the name, a body field
    // component (cdsBody1TB004 is field TB004's column in gdBody1).
    AnsiString BodyFieldName;
    TColorConditions* Conditions = nullptr;
    // The component's own font and colour before any colouring.
    TFont* SavedFont = nullptr;
    TColor SavedColor = clWhite;
};

class TColorComponents : public TCollection {
    KW_CLASS(TColorComponents, TCollection)
public:
    void Create(TComponent* Form);
    // The enabled components of Part ("head" or "body") of the rule text;
    // raises Exception "颜色管理xml格式错误" for a text that does not load.
    static TColorComponents* CreateFromXml(TComponent* Form, const AnsiString& Part, const AnsiString& Xml);

    TColorComponent* Add() { return static_cast<TColorComponent*>(TCollection::Add()); }
    TColorComponent* Items(int index) const { return static_cast<TColorComponent*>(TCollection::Items(index)); }

    // The item whose component is named Name and whose body field name is
    // BodyFieldName (both exact), or nullptr.
    TColorComponent* FindComponent(const AnsiString& Name, const AnsiString& BodyFieldName) const;
    // The first item for that body field, or nullptr.
    TColorComponent* FindByField(const AnsiString& BodyFieldName) const;

    // Saves (and puts back) the font and colour of every component that is
    // not a grid; grids are painted cell by cell and keep their own.
    void SaveColors();
    void RestoreColors();
    // Colours every item's component from the current row of the colour
    // data set (its column named like the item); False when a column or a
    // string could not be read.
    bool ApplyColors(TDataSet* ColorDataSet);
    // Colours one cell of Grid from the colour row of the record whose
    // KeyFields (comma separated) hold KeyValues: a grid rule the whole
    // row, a body field rule its column's cells. Never raises; False when a
    // failure was swallowed.
    bool CalcGridCellColors(TComponent* Grid, TField* Field, TBrush* Brush, TFont* Font, TDataSet* ColorDataSet,
        const Variant& KeyValues, const AnsiString& KeyFields);

    TComponent* Form = nullptr;
    // Kept for the form's services (the key and required field lists).
    AnsiString KeyFields;
    AnsiString RequiredFields;
};

// RGB(255 - red, 255 - green, 255 - blue) of the colour's three low bytes.
TColor InvertColor(TColor Color);
// The name a body field rule uses for Field: the field component's name, or
// its data set's name followed by the field name when the field has none.
AnsiString FieldComponentName(TField* Field);
