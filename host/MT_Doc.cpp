/*
 * Turns a user's stored XML settings into property changes on a live form and its grids, and
 * writes the document back to disk. Applying runs in two passes over the same list of steps:
 * FormSteps or GridSteps pairs a live component with a property name and converted text,
 * CheckValue raises on a value that cannot be set, and only then does SetComponentProperty change
 * anything. Both passes ask LeftAlone first, so they skip the same properties. LoadXml sets the
 * three node members the other methods read. Converter and OnRightsDecide have to be set before
 * applying, since the steps and LeftAlone consult them.
 */
#include "host/MT_Doc.h"
#include "platform/rtl/ScopeGuards.h"

#include "host/CodeConverter.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"
#include "host/LibXml.h"
#include "platform/db/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/grids/DBGrids.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/gridkit/wwdbcomb.h"

#include <algorithm>

namespace {

constexpr const char* kAlertTag = "MT_Doc";

WideString W(const AnsiString& s) { return AnsiToWide(s); }
AnsiString A(const WideString& w) { return WideToAnsi(w); }

// An XPath string literal of any text: quoted with the quote it does not
// hold, or put together with concat() when it holds both.
AnsiString XPathLiteral(const AnsiString& text)
{
    // XPath 1.0 literals have no escape character, hence the three cases. For a'b"c the loop emits
    // 'a', then "'", then 'b"c', giving concat('a',"'",'b"c'). Reaching concat() means the text
    // holds both quotes, so there are at least the two arguments that concat() requires.
    if (text.Pos("'") == 0)
        return "'" + text + "'";
    if (text.Pos("\"") == 0)
        return "\"" + text + "\"";
    AnsiString out = "concat(";
    AnsiString rest = text;
    bool first = true;
    while (!rest.IsEmpty()) {
        const int at = rest.Pos("'");
        const AnsiString part = at == 0 ? rest : rest.SubString(1, at - 1);
        // Empty pieces, as before a leading apostrophe or between two adjacent ones, are dropped;
        // first then still decides correctly whether a comma is due.
        if (!part.IsEmpty()) {
            out += (first ? "'" : ",'") + part + "'";
            first = false;
        }
        if (at == 0)
            break;
        out += first ? "\"'\"" : ",\"'\"";
        first = false;
        rest = rest.SubString(at + 1, rest.Length());
    }
    return out + ")";
}

// The properties through which the form applies the user's rights.
bool IsRightsProperty(const AnsiString& name)
{
    for (const char* p : {"Enabled", "ReadOnly", "Required"})
        if (SameText(name, p))
            return true;
    return false;
}

// Text and comment nodes between the elements are left out, so whitespace in a hand-edited file
// never turns into a step.
std::vector<IXMLDOMNode> ChildElements(const IXMLDOMNode& node)
{
    std::vector<IXMLDOMNode> out;
    for (IXMLDOMNode child = node.firstChild(); child; child = child.nextSibling())
        if (child.nodeType() == NODE_ELEMENT)
            out.push_back(child);
    return out;
}

// The owner is tried first because it also serves components that are not controls; the parent
// chain is the fallback for a control that something other than a form owns.
TCustomForm* FormOf(TComponent* component)
{
    if (auto* form = dynamic_cast<TCustomForm*>(component->Owner()))
        return form;
    if (auto* control = dynamic_cast<TControl*>(component))
        return GetParentForm(control);
    return nullptr;
}

} // namespace

bool ScreenSettingIsTrue(const AnsiString& value)
{
    // The test asks whether the value occurs in the list, not the reverse: "f" becomes "F", which
    // is found inside "FALSE" and counts as false, while "Yes" becomes "YES", is not found and
    // counts as true. Empty text is settled as true before the search.
    const AnsiString upper = value.UpperCase();
    if (upper.IsEmpty())
        return true;
    return AnsiString("N||FALSE||0").Pos(upper) == 0;
}

// Loading this skeleton at once means Document, Root and ComponentsNode are set from the start, so
// elements can be added to a new document without a file.
void TMT_Doc::Create()
{
    LoadXml(GB("<?xml version=\"1.0\" encoding=\"GB2312\"?><!-- KorvelERP用户设置 -->"
               "<MT_User CompanyID=\"\" ProgID=\"\"><Components/></MT_User>"));
}

// The caller owns the result and has to free it. Until release() the local owner holds the object,
// so a text that LoadXml rejects does not leave it behind.
TMT_Doc* TMT_Doc::CreateFromXml(const AnsiString& Text)
{
    TOwned<TMT_Doc> doc = MakeOwned<TMT_Doc>();
    doc->LoadXml(Text);
    return doc.release();
}

// The new document stays in locals until it has parsed and its root name has matched, so a
// rejected text leaves the members on the previous document.
void TMT_Doc::LoadXml(const AnsiString& Text)
{
    IXMLDOMDocument doc = NewXmlDocument();
    if (!doc.loadXML(W(Text)))
        throw EXMLDOMError("The screen settings do not parse");
    IXMLDOMElement root = doc.documentElement();
    if (!root || A(root.nodeName()) != "MT_User")
        throw EXMLDOMError("The text is not a screen settings document");
    // Document and Root have to be assigned before FindChild, which creates a missing Components
    // element through Document and appends it to Root.
    Document = doc;
    Root = root;
    ComponentsNode = FindChild(Root, "Components", true);
}

AnsiString TMT_Doc::Xml() const { return A(Document.xml()); }

// Name serves both as an XPath and as a tag name, so a call with Create set needs a plain element
// name rather than a path.
IXMLDOMNode TMT_Doc::FindChild(const IXMLDOMNode& Node, const AnsiString& Name, bool Create)
{
    IXMLDOMNode found = Node.selectSingleNode(W(Name));
    if (!found && Create) {
        IXMLDOMNode parent = Node;
        found = parent.appendChild(Document.createElement(W(Name)));
    }
    return found;
}

// The ID goes through XPathLiteral so that quotes in it cannot end the predicate early. XPath
// compares it case-sensitively, unlike TargetOf, and with duplicate IDs the first element is
// returned.
IXMLDOMNode TMT_Doc::FindById(const IXMLDOMNode& Node, const AnsiString& Name, const AnsiString& ID, bool Create)
{
    IXMLDOMNode found = Node.selectSingleNode(W(Name + "[@ID=" + XPathLiteral(ID) + "]"));
    if (!found && Create) {
        IXMLDOMElement element = Document.createElement(W(Name));
        element.setAttribute(u"ID", Variant(W(ID)));
        IXMLDOMNode parent = Node;
        found = parent.appendChild(element);
    }
    return found;
}

// Yields the stored text without passing it through ToUI. A missing component, a missing property
// and an empty element all give an empty string, so callers cannot tell them apart.
AnsiString TMT_Doc::GetComponentValue(const AnsiString& ComponentID, const AnsiString& PropName)
{
    IXMLDOMNode component = FindById(ComponentsNode, "Component", ComponentID, false);
    IXMLDOMNode value = component ? FindChild(component, PropName, false) : IXMLDOMNode();
    return value ? A(value.text()) : AnsiString();
}

AnsiString TMT_Doc::GetFieldValue(const AnsiString& NodeName, const AnsiString& FieldID, const AnsiString& PropName)
{
    IXMLDOMNode grid = FindChild(Root, NodeName, false);
    IXMLDOMNode field = grid ? FindById(grid, "Field", FieldID, false) : IXMLDOMNode();
    IXMLDOMNode value = field ? FindChild(field, PropName, false) : IXMLDOMNode();
    return value ? A(value.text()) : AnsiString();
}

AnsiString TMT_Doc::ToUI(const AnsiString& text) const
{
    return Converter ? Converter->ToUI(text).AsString() : text;
}

// CheckValue and SetComponentProperty both start here; a property skipped by only one of them
// would be either rejected needlessly or set unchecked. OnRightsDecide is asked last, for what the
// fixed names have not settled.
bool TMT_Doc::LeftAlone(TComponent* component, const AnsiString& propName, const AnsiString& value) const
{
    if (IsRightsProperty(propName) || SameText(propName, "Name"))
        return true;
    // A field's name and size are what its data set knows it by.
    if (dynamic_cast<TField*>(component) && (SameText(propName, "FieldName") || SameText(propName, "Size")))
        return true;
    return OnRightsDecide && OnRightsDecide(component, propName, value);
}

// Has to refuse what SetComponentProperty would fail on, because the check pass is what keeps a
// form from being changed halfway. Names without a writable published property pass, as the setter
// ignores them or treats them as special names. Text and truth values need no check, since any
// text converts.
void TMT_Doc::CheckValue(TComponent* component, const AnsiString& propName, const AnsiString& value) const
{
    if (LeftAlone(component, propName, value))
        return;
    const TPropInfo* p = GetPropInfo(component, propName);
    if (!p || !p->IsWritable())
        return;
    int n = 0;
    // Raised for integers only, in place of the error that StrToInt would give in the middle of
    // applying.
    if (p->Kind() == tkInteger && !TryStrToInt(value, n))
        throw EConvertError("'" + value + "' is not a valid integer value");
    // A control bound to a field its open data set lacks fails on binding.
    if (SameText(propName, "DataField") && !value.IsEmpty() && IsPublishedProp(component, "DataSource"))
        if (auto* source = dynamic_cast<TDataSource*>(GetObjectProp(component, "DataSource")))
            if (TDataSet* ds = source->DataSet(); ds && ds->Active() && !ds->FindField(value))
                DatabaseError("Field '" + value + "' not found", ds);
}

// Works in two stages: first the published property of that name, if there is one, then the
// special names. DisplayLabel on a grid field is a published property and is set in the first
// stage; on a button it reaches the Caption branch instead.
void TMT_Doc::SetComponentProperty(TComponent* Component, const AnsiString& PropName, const AnsiString& Value)
{
    if (LeftAlone(Component, PropName, Value))
        return;
    const TPropInfo* p = GetPropInfo(Component, PropName);
    if (p && p->IsWritable()) {
        switch (p->Kind()) {
        case tkInteger: SetOrdProp(Component, PropName, StrToInt(Value)); break;
        case tkChar:
        case tkString:
        case tkLString: SetStrProp(Component, PropName, Value); break;
        case tkEnumeration:
            // Only Boolean enumerations are set. Other enumerated types, and kinds that fall to
            // the default branch, are passed over without an error.
            if (p->PropType == TypeInfoBoolean())
                SetOrdProp(Component, PropName, ScreenSettingIsTrue(Value) ? 1 : 0);
            break;
        default: break;
        }
    }

    if (SameText(PropName, "Parent")) {
        auto* control = dynamic_cast<TControl*>(Component);
        TCustomForm* form = FormOf(Component);
        if (!control || !form)
            return;
        // The words for head and foot are tried before the pages, so they win over a page of the
        // same name. They go through ToUI because Value has already been converted by FormSteps.
        // Pages match by name or caption, first match first, and these comparisons are
        // case-sensitive. With no match the control keeps its parent.
        TWinControl* parent = nullptr;
        if (Value == ToUI(GB("单头")) || Value == "Header")
            parent = dynamic_cast<TWinControl*>(form->FindComponent("pnlHead"));
        else if (Value == ToUI(GB("单尾")) || Value == "Tail")
            parent = dynamic_cast<TWinControl*>(form->FindComponent("pnlFoot"));
        else if (auto* pages = dynamic_cast<TPageControl*>(form->FindComponent("pgHead")))
            for (int i = 0; i < pages->PageCount() && !parent; ++i)
                if (pages->Pages(i)->Name() == Value || pages->Pages(i)->Caption() == Value)
                    parent = pages->Pages(i);
        if (parent)
            control->SetParent(parent);
    } else if (SameText(PropName, "DCVisible")) {
        // A tab sheet is hidden through TabVisible, because the page control manages the Visible
        // property of its pages itself.
        if (auto* sheet = dynamic_cast<TTabSheet*>(Component))
            sheet->SetTabVisible(ScreenSettingIsTrue(Value));
        else if (auto* control = dynamic_cast<TControl*>(Component))
            control->SetVisible(ScreenSettingIsTrue(Value));
    } else if (SameText(PropName, "DisplayLabel")) {
        const TPropInfo* caption = GetPropInfo(Component, "Caption");
        if (caption && caption->IsWritable())
            SetStrProp(Component, "Caption", Value);
    } else if (SameText(PropName, "Items")) {
        // Limited to combo boxes with UDF in their name. Line breaks become tabs, so "A", line
        // break, "B" ends up as the single item line "A", tab, "B".
        auto* combo = dynamic_cast<TwwDBComboBox*>(Component);
        if (combo && Component->Name().UpperCase().Pos("UDF") > 0)
            combo->Items()->SetText(StringReplace(Value, "\r\n", "\t", {rfReplaceAll}));
    }
}

// The form is compared by name first, since FindComponent searches only the components a form owns
// and would not return the form itself.
TComponent* TMT_Doc::TargetOf(TCustomForm* form, const IXMLDOMNode& element)
{
    const AnsiString id = VarToStr(element.getAttribute(u"ID"));
    if (SameText(id, form->Name()))
        return form;
    return form->FindComponent(id);
}

// Steps come in document order, with elements whose component is not on the form left out. Nothing
// is changed here, so the check pass and the apply pass can each build the list afresh.
std::vector<TMT_Doc::TStep> TMT_Doc::FormSteps(TCustomForm* Form)
{
    std::vector<TStep> steps;
    for (const IXMLDOMNode& element : ChildElements(ComponentsNode)) {
        if (A(element.nodeName()) != "Component")
            continue;
        TComponent* target = TargetOf(Form, element);
        if (!target)
            continue;
        for (const IXMLDOMNode& child : ChildElements(element))
            steps.push_back({target, A(child.nodeName()), ToUI(A(child.text()))});
    }
    return steps;
}

void TMT_Doc::CheckForm(TCustomForm* Form)
{
    for (const TStep& s : FormSteps(Form))
        CheckValue(s.Target, s.Name, s.Value);
}

void TMT_Doc::ApplyToForm(TCustomForm* Form)
{
    // Every value is checked before the first is set.
    CheckForm(Form);
    for (const TStep& s : FormSteps(Form))
        SetComponentProperty(s.Target, s.Name, s.Value);
}

std::vector<TMT_Doc::TStep> TMT_Doc::GridSteps(
    TCustomDBGrid* Grid, const AnsiString& NodeName, std::vector<std::pair<AnsiString, TField*>>* Indexes)
{
    // Steps are collected before any is applied, because setting Index reorders the very field
    // list this loop walks. Memo fields get no steps, yet an Index on them is still collected in
    // Indexes.
    std::vector<TStep> steps;
    IXMLDOMNode node = FindChild(Root, NodeName, false);
    TDataSet* ds = Grid->DataSource() ? Grid->DataSource()->DataSet() : nullptr;
    if (!node || !ds)
        return steps;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* field = ds->Fields().Fields(i);
        IXMLDOMNode element = FindById(node, "Field", field->FieldName(), false);
        if (!element)
            continue;
        for (const IXMLDOMNode& child : ChildElements(element)) {
            const AnsiString name = A(child.nodeName());
            const AnsiString value = ToUI(A(child.text()));
            if (!dynamic_cast<TMemoField*>(field))
                steps.push_back({field, name, value});
            if (name == "Index")
                Indexes->emplace_back(value, field);
        }
    }
    return steps;
}

void TMT_Doc::CheckGrid(TCustomDBGrid* Grid, const AnsiString& NodeName)
{
    std::vector<std::pair<AnsiString, TField*>> indexes;
    for (const TStep& s : GridSteps(Grid, NodeName, &indexes))
        CheckValue(s.Target, s.Name, s.Value);
    // This second loop covers the memo fields, whose Index values are missing from the steps but
    // are converted by ApplyToGrid all the same.
    for (const auto& [value, field] : indexes)
        CheckValue(field, "Index", value);
}

void TMT_Doc::ApplyToGrid(TCustomDBGrid* Grid, const AnsiString& NodeName)
{
    CheckGrid(Grid, NodeName);
    std::vector<std::pair<AnsiString, TField*>> indexes;
    for (const TStep& s : GridSteps(Grid, NodeName, &indexes))
        SetComponentProperty(s.Target, s.Name, s.Value);
    // In the text order of the Index values ("10" before "9"), as the
    // settings were always applied.
    std::stable_sort(indexes.begin(), indexes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Moving a field shifts those between its old and new place, so later moves can displace
    // earlier ones and the order of this loop shapes the result. Fields with equal Index values
    // keep their data set order, as the sort is stable.
    for (const auto& [value, field] : indexes)
        field->SetIndex(StrToInt(value));
}

// Neither this method nor ApplyUDFDefaults starts a record; the caller has to have the data set in
// insert or edit state. Combos that are hidden or placed at Left 0 or less are skipped. The text
// is used as stored, without ToUI.
void TMT_Doc::ApplyDefaultTexts(TCustomForm* Form)
{
    for (const IXMLDOMNode& element : ChildElements(ComponentsNode)) {
        auto* combo = dynamic_cast<TwwDBComboBox*>(TargetOf(Form, element));
        if (!combo || !combo->Visible() || combo->Left() <= 0 || !combo->DataSource()
            || !combo->DataSource()->DataSet())
            continue;
        for (const IXMLDOMNode& child : ChildElements(element)) {
            const AnsiString text = A(child.text());
            if (SameText(A(child.nodeName()), "DEFAULTTEXT") && !text.IsEmpty())
                if (TField* field = combo->DataSource()->DataSet()->FindField(combo->DataField()))
                    SetFieldText(field, text);
        }
    }
}

// Looks up settings under the grid's own name. A field qualifies only when its ID contains "UDF",
// its ControlType is exactly "Combo", its default is not blank and the field is visible. Trim
// serves only the blank test; the value is set untrimmed.
void TMT_Doc::ApplyUDFDefaults(TCustomDBGrid* Grid)
{
    IXMLDOMNode node = FindChild(Root, Grid->Name(), false);
    TDataSet* ds = Grid->DataSource() ? Grid->DataSource()->DataSet() : nullptr;
    if (!node || !ds)
        return;
    for (const IXMLDOMNode& element : ChildElements(node)) {
        const AnsiString id = VarToStr(element.getAttribute(u"ID"));
        if (A(element.nodeName()) != "Field" || id.Pos("UDF") == 0)
            continue;
        IXMLDOMNode type = FindChild(element, "ControlType", false);
        IXMLDOMNode text = FindChild(element, "DefaultText", false);
        if (!type || A(type.text()) != "Combo" || !text || Trim(A(text.text())).IsEmpty())
            continue;
        TField* field = ds->FindField(id);
        if (field && field->Visible())
            field->SetAsString(A(text.text()));
    }
}

AnsiString TMT_Doc::GetIdList(const AnsiString& XPath)
{
    AnsiString out;
    IXMLDOMNodeList list = Root.selectNodes(W(XPath));
    for (int i = 0; i < list.length(); ++i) {
        const AnsiString id = VarToStr(list.item(i).getAttribute(u"ID"));
        if (!out.IsEmpty())
            out += ",";
        // SubString counts from 1: "cdsBody1UDF01" has 13 characters, so the cut starts at 9 and
        // yields "UDF01". IDs of five characters or fewer are taken whole.
        out += id.Length() > 5 ? id.SubString(id.Length() - 4, 5) : id;
    }
    return out;
}

// ---------------------------------------------------------------------------
// The user's file

TMT_Doc* ReadUserSettingsFile(const AnsiString& fileName)
{
    if (!FileExists(fileName))
        return nullptr;
    try {
        TOwned<TMemoryStream> stream = MakeOwned<TMemoryStream>();
        stream->LoadFromFile(fileName);
        // The buffer has no terminating zero, so the length is passed along. The text is a copy,
        // which is why the stream can be released before parsing.
        const AnsiString text(std::string(static_cast<const char*>(stream->Memory()),
            static_cast<std::size_t>(stream->Size())));
        stream.reset();
        return TMT_Doc::CreateFromXml(text);
    } catch (const Exception& e) {
        WriteAlertLog(kAlertTag, "ReadUserSettingsFile " + fileName + ": " + e.Message(), "D");
        return nullptr;
    }
}

bool WriteUserSettingsFile(TMT_Doc* doc, const AnsiString& fileName)
{
    try {
        // Code page 936 is named explicitly, where Xml() uses the default conversion, so the bytes
        // on disk match the GB2312 declaration whatever the default is.
        const AnsiString text = WideToAnsi(doc->Document.xml(), 936);
        TOwned<TMemoryStream> stream = MakeOwned<TMemoryStream>();
        stream->Write(text.c_str(), text.Length());
        stream->SaveToFile(fileName);
        return true;
    } catch (const Exception& e) {
        WriteAlertLog(kAlertTag, "WriteUserSettingsFile " + fileName + ": " + e.Message(), "D");
        return false;
    }
}

bool ApplyUserSettings(TMT_Doc* doc, TCustomForm* form, const std::vector<TCustomDBGrid*>& grids)
{
    try {
        // The form and all grids are checked before the first change, so a bad value in the last
        // grid still leaves the form untouched. The Apply calls repeat their own checks, as they
        // can also be called alone. There is no rollback, so this rests on the checks matching the
        // setters.
        doc->CheckForm(form);
        for (TCustomDBGrid* grid : grids)
            doc->CheckGrid(grid, grid->Name());
        doc->ApplyToForm(form);
        for (TCustomDBGrid* grid : grids)
            doc->ApplyToGrid(grid, grid->Name());
        return true;
    } catch (const Exception& e) {
        WriteAlertLog(kAlertTag, "ApplyToForm " + form->Name() + ": " + e.Message(), "D");
        return false;
    }
}
