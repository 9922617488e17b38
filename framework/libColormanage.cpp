/*
 * Colours the controls and grid cells of a form by rules read from XML and by colour strings such
 * as "bkcolor=255;bold=Y" held in a data set. CreateFromXml ties each enabled rule to a component
 * of the form. Plain controls go through SaveColors, ApplyColors and RestoreColors in that order,
 * since applying consults the saved background and restoring copies the saved look back. Grid
 * cells are coloured one at a time by CalcGridCellColors, which changes just the brush and font
 * handed to it. Both ways read their strings with GetColorValue.
 */
#include "framework/libColormanage.h"

#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Controls.h"
#include "platform/ui/grids/DBGrids.h"
#include "platform/xml/XMLDOM.h"

// TColorCondition

void TColorCondition::Assign(TPersistent* source)
{
    // A source of the same type is copied whole; any other type is left to the base class to
    // accept or refuse.
    if (auto* c = dynamic_cast<TColorCondition*>(source)) {
        Value = c->Value;
        ColorX = c->ColorX;
        BkColor = c->BkColor;
        Msg = c->Msg;
        Checked = c->Checked;
        return;
    }
    inherited::Assign(source);
}

// Naming the item class here lets Add() build TColorCondition objects without being told their
// type.
void TColorConditions::Create() { inherited::Create(TColorCondition::StaticClass()); }

// TColorComponent

void TColorComponent::Create(TCollection* collection)
{
    inherited::Create(collection);
    // Both objects belong to this item and live exactly as long as it does; Destroy frees them.
    Conditions = New<TColorConditions>();
    SavedFont = New<TFont>();
}

void TColorComponent::Destroy()
{
    Conditions->Free();
    SavedFont->Free();
    inherited::Destroy();
}

// Finds Name in a list of name=value items parted by semicolons. Names must match exactly, case
// and blanks included, and the first match wins. In "bkcolor=255;bold=Y" the name "bold" is met in
// the second item, starting at position 12, and gives "Y". A missing name and an empty value both
// answer the empty string, so callers can't tell them apart.
AnsiString TColorComponent::GetColorValue(const AnsiString& ColorString, const AnsiString& Name)
{
    const std::string& s = ColorString.str();
    std::size_t at = 0;
    while (at < s.size()) {
        std::size_t end = s.find(';', at);
        // The last item needs no closing semicolon: it runs to the end of the string, and at = end
        // + 1 then ends the loop.
        if (end == std::string::npos)
            end = s.size();
        std::string_view item(s.data() + at, end - at);
        std::size_t eq = item.find('=');
        if (eq != std::string_view::npos && item.substr(0, eq) == Name.view()) {
            // Only the first equals sign separates, so a value may itself contain one. A value of
            // a single apostrophe stands for empty.
            std::string_view value = item.substr(eq + 1);
            return value == "'" ? AnsiString() : AnsiString(std::string(value));
        }
        at = end + 1;
    }
    return AnsiString();
}

namespace {

bool IsGrid(TComponent* c) { return dynamic_cast<TCustomDBGrid*>(c) != nullptr; }

// Backgrounds a rule may replace: the plain white and the two system
// colours an edit shows by default. A control on the button face keeps it.
bool TakesBackground(TColor saved)
{
    return saved == clWhite || saved == clWindow || saved == clHighlightText;
}

// Only adds styles to those the font already has; a value other than "Y" removes nothing. A caller
// wanting a clean start must clear the style first, as ApplyColorString does.
void AddStyles(const AnsiString& colours, TFont* font)
{
    TFontStyles style = font->Style();
    if (TColorComponent::GetColorValue(colours, "bold") == "Y")
        style << fsBold;
    if (TColorComponent::GetColorValue(colours, "italic") == "Y")
        style << fsItalic;
    font->SetStyle(style);
}

} // namespace

// Applies one colour string to a plain control; a component that isn't a TControl is passed over.
// The background changes only if the colour recorded by SaveColors is one that TakesBackground
// accepts, so the saved colour decides, not the current one.
void TColorComponent::ApplyColorString(const AnsiString& ColorString)
{
    auto* control = dynamic_cast<TControl*>(Component);
    if (!control)
        return;
    try {
        TFont* font = control->Font();
        // Styles from the record shown before must not linger, because AddStyles can only add.
        font->SetStyle(TFontStyles());
        const AnsiString bk = GetColorValue(ColorString, "bkcolor");
        if (!bk.IsEmpty() && TakesBackground(SavedColor))
            control->SetColor(StrToInt(bk));
        const AnsiString fc = GetColorValue(ColorString, "colorx");
        if (!fc.IsEmpty()) {
            font->SetColor(StrToInt(fc));
            // Text in the colour of its background would vanish, so it's inverted: 0x0000FF on
            // 0x0000FF becomes 0xFFFF00.
            if (control->Color() == font->Color())
                font->SetColor(InvertColor(font->Color()));
        }
        AddStyles(ColorString, font);
    } catch (const Exception&) {
        // A colour that StrToInt can't read ends here. The control falls back to plain black on
        // white instead of staying half coloured, and the exception goes no further, so
        // ApplyColors doesn't count it as a failure.
        control->SetColor(clWhite);
        control->Font()->SetColor(clBlack);
        control->Font()->SetStyle(TFontStyles());
    }
}

// TColorComponents

void TColorComponents::Create(TComponent* form)
{
    inherited::Create(TColorComponent::StaticClass());
    Form = form;
}

// Builds the rules of one Part of the XML; the caller owns the result. Unparsable XML raises
// before anything is allocated, and a later failure frees the partial collection before the
// exception goes on.
TColorComponents* TColorComponents::CreateFromXml(TComponent* form, const AnsiString& Part, const AnsiString& Xml)
{
    IXMLDOMDocument doc = CoDOMDocument();
    if (!doc.loadXML(WideString(Xml)))
        throw Exception(GB("颜色管理xml格式错误"));
    auto* out = New<TColorComponents>(form);
    try {
        IXMLDOMNodeList nodes =
            doc.selectNodes(WideString(AnsiString("//colormanager/" + Part.str() + "/component[@enable=\"Y\"]")));
        for (int i = 0; i < nodes.length(); ++i) {
            IXMLDOMNode node = nodes.item(i);
            TColorComponent* item = out->Add();
            item->Name = VarToStr(node.getAttribute(u"name"));
            // In the body part a name other than gdBody1 means a column of that grid: the item
            // points at the grid and keeps the column's name in BodyFieldName. An item named
            // gdBody1 leaves BodyFieldName empty, which CalcGridCellColors takes as a rule for the
            // whole row.
            if (Part == "body" && item->Name != "gdBody1") {
                item->Component = form ? form->FindComponent("gdBody1") : nullptr;
                item->BodyFieldName = item->Name;
            } else {
                item->Component = form ? form->FindComponent(item->Name) : nullptr;
            }
            IXMLDOMNodeList conditions = node.selectNodes(u"condition");
            for (int j = 0; j < conditions.length(); ++j) {
                IXMLDOMNode c = conditions.item(j);
                TColorCondition* condition = item->Conditions->Add();
                condition->Value = VarToStr(c.getAttribute(u"value"));
                condition->ColorX = VarToStr(c.getAttribute(u"colorx"));
                condition->BkColor = VarToStr(c.getAttribute(u"bkcolor"));
                condition->Msg = VarToStr(c.getAttribute(u"msg"));
            }
        }
    } catch (...) {
        out->Free();
        throw;
    }
    return out;
}

// Both names must match, because several items can share one grid and differ only in
// BodyFieldName.
TColorComponent* TColorComponents::FindComponent(const AnsiString& Name, const AnsiString& BodyFieldName) const
{
    for (int i = 0; i < Count(); ++i) {
        TColorComponent* item = Items(i);
        if (item->Component && item->Component->Name() == Name && item->BodyFieldName == BodyFieldName)
            return item;
    }
    return nullptr;
}

TColorComponent* TColorComponents::FindByField(const AnsiString& BodyFieldName) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->BodyFieldName == BodyFieldName)
            return Items(i);
    return nullptr;
}

void TColorComponents::SaveColors()
{
    for (int i = 0; i < Count(); ++i) {
        TColorComponent* item = Items(i);
        // Grids are skipped here and in RestoreColors.
        if (!item->Component || IsGrid(item->Component))
            continue;
        if (auto* control = dynamic_cast<TControl*>(item->Component)) {
            item->SavedFont->Assign(control->Font());
            item->SavedColor = control->Color();
        } else {
            item->SavedColor = clWhite;
        }
    }
}

void TColorComponents::RestoreColors()
{
    for (int i = 0; i < Count(); ++i) {
        TColorComponent* item = Items(i);
        auto* control = dynamic_cast<TControl*>(item->Component);
        if (!control || IsGrid(control))
            continue;
        // Only colour and style come back; the font's name and size are not touched by the rules.
        control->Font()->SetColor(item->SavedFont->Color());
        control->Font()->SetStyle(item->SavedFont->Style());
        control->SetColor(item->SavedColor);
    }
}

bool TColorComponents::ApplyColors(TDataSet* ColorDataSet)
{
    bool ok = true;
    for (int i = 0; i < Count(); ++i) {
        TColorComponent* item = Items(i);
        if (!item->Component)
            continue;
        try {
            // The column is named after the component. FieldByName raises when there is none,
            // which makes the answer false while the remaining items are still coloured.
            item->ApplyColorString(ColorDataSet->FieldByName(item->Component->Name())->AsString());
        } catch (const Exception&) {
            ok = false;
        }
    }
    return ok;
}

// Called for a single cell; KeyValues identify its row in ColorDataSet. Locate moves that data
// set's cursor, so callers can't count on its position afterwards. Items are applied in order
// without stopping at the first match, so a later one overrides an earlier one.
bool TColorComponents::CalcGridCellColors(TComponent* Grid, TField* Field, TBrush* Brush, TFont* Font,
    TDataSet* ColorDataSet, const Variant& KeyValues, const AnsiString& KeyFields)
{
    bool ok = true;
    if (!Grid || !Field || !ColorDataSet)
        return ok;
    const AnsiString cellName = FieldComponentName(Field);
    const bool rowColumn = ColorDataSet->FindField(Grid->Name()) != nullptr;
    // A column with a rule of its own never takes the row's colours, even when its own colour
    // string is empty for this row.
    const bool cellHasRule = FindByField(cellName) != nullptr;
    for (int i = 0; i < Count(); ++i) {
        TColorComponent* item = Items(i);
        if (item->Component != Grid)
            continue;
        try {
            const bool wholeRow = rowColumn && item->BodyFieldName.IsEmpty() && !cellHasRule;
            if (!wholeRow && (item->BodyFieldName.IsEmpty() || item->BodyFieldName != cellName))
                continue;
            // Locate expects field names parted by semicolons, while KeyFields may come with
            // commas: "TB001,TB002" becomes "TB001;TB002".
            if (!ColorDataSet->Locate(StringReplace(KeyFields, ",", ";", {rfReplaceAll}), KeyValues, {}))
                continue;
            const AnsiString column = item->BodyFieldName.IsEmpty() ? Grid->Name() : item->BodyFieldName;
            const AnsiString colours = ColorDataSet->FieldByName(column)->AsString();
            if (colours.IsEmpty())
                continue;
            const AnsiString bk = TColorComponent::GetColorValue(colours, "bkcolor");
            if (!bk.IsEmpty())
                Brush->SetColor(StrToInt(bk));
            const AnsiString fc = TColorComponent::GetColorValue(colours, "colorx");
            if (!fc.IsEmpty())
                Font->SetColor(StrToInt(fc));
            AddStyles(colours, Font);
            // Compared only after brush and font have their final colours, so a clash with a
            // colour the grid supplied is caught too.
            if (Brush->Color() == Font->Color())
                Font->SetColor(InvertColor(Font->Color()));
        } catch (const Exception&) {
            ok = false;
        }
    }
    return ok;
}

TColor InvertColor(TColor Color)
{
    const std::uint32_t c = static_cast<std::uint32_t>(Color);
    const std::uint32_t r = 255 - (c & 0xFF), g = 255 - ((c >> 8) & 0xFF), b = 255 - ((c >> 16) & 0xFF);
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

AnsiString FieldComponentName(TField* Field)
{
    if (!Field)
        return AnsiString();
    if (!Field->Name().IsEmpty())
        return Field->Name();
    // A field without a name gets one from its data set and field name: TB004 in cdsBody1 gives
    // "cdsBody1TB004". Body rules must use the same form to match.
    return (Field->DataSet() ? Field->DataSet()->Name() : AnsiString()) + Field->FieldName();
}
