#pragma once
// TMT_Doc: a user's screen settings for one program, as one XML document:
// moved, hidden, relabelled or resized controls, grid columns and default
// texts of combo boxes, applied to a form, to a grid's fields and to new
// records.
//
//   <?xml version="1.0" encoding="GB2312"?><!-- KorvelERP用户设置 -->
//   <MT_User CompanyID="" ProgID=""><Components>
//     <Component ID="edTA004"><Left>120</Left><DCVisible>N</DCVisible></Component>
//   </Components>
//   <gdBody><Field ID="TB004"><DisplayWidth>12</DisplayWidth><Index>2</Index></Field></gdBody>
//   </MT_User>
//
//   TMT_Doc* doc = ReadUserSettingsFile(fileName);   // nullptr: none or not usable
//   if (doc) { doc->Converter = QvConverter; doc->ApplyToForm(this); }
//
// A child element names the published property to set (integer, text or
// truth value), or one of the special names Parent, DCVisible,
// DisplayLabel and Items. The settings change the layout, never what the
// user's rights decide: the properties through which a form applies them
// (Enabled, ReadOnly, Required) and those its OnRightsDecide answers for are
// never taken from the settings, nor are the names that identify a
// component or a field. A value that does not convert, or a data field
// that its data set lacks, stops the whole application before anything
// changed, so a form is never left half-adapted.

#include "platform/rtl/Classes.h"
#include <functional>
#include <vector>
#include "platform/xml/XMLDOM.h"

class TCodeConverter;
class TCustomDBGrid;
class TCustomForm;
class TField;

class TMT_Doc : public TObject {
    KW_CLASS(TMT_Doc, TObject)
public:
    // The empty document.
    void Create();
    // Create, then LoadXml; raises when the text does not parse.
    static TMT_Doc* CreateFromXml(const AnsiString& Text);

    // Parses Text (raises EXMLDOMError when it does not parse, or when its
    // root is not MT_User: a foreign document).
    void LoadXml(const AnsiString& Text);
    // The document as text, on one line as it is stored.
    AnsiString Xml() const;

    // The first child element that the XPath Name selects under Node; when
    // there is none and Create is set, a new element Name appended to it.
    IXMLDOMNode FindChild(const IXMLDOMNode& Node, const AnsiString& Name, bool Create);
    // The element Name[@ID=ID] under Node, made with its ID when Create is set.
    IXMLDOMNode FindById(const IXMLDOMNode& Node, const AnsiString& Name, const AnsiString& ID, bool Create);
    AnsiString GetComponentValue(const AnsiString& ComponentID, const AnsiString& PropName);
    AnsiString GetFieldValue(const AnsiString& NodeName, const AnsiString& FieldID, const AnsiString& PropName);

    void SetComponentProperty(TComponent* Component, const AnsiString& PropName, const AnsiString& Value);
    void ApplyToForm(TCustomForm* Form);
    void ApplyToGrid(TCustomDBGrid* Grid, const AnsiString& NodeName);
    // What ApplyToForm and ApplyToGrid check before they set anything:
    // they raise where applying would fail.
    void CheckForm(TCustomForm* Form);
    void CheckGrid(TCustomDBGrid* Grid, const AnsiString& NodeName);
    void ApplyDefaultTexts(TCustomForm* Form);
    void ApplyUDFDefaults(TCustomDBGrid* Grid);
    // The last five characters of the ID of each element XPath selects
    // under Root, joined with ",".
    AnsiString GetIdList(const AnsiString& XPath);

    IXMLDOMDocument Document;
    IXMLDOMElement Root;
    IXMLDOMElement ComponentsNode;
    // The owner form's code-page converter; values pass through its ToUI.
    TCodeConverter* Converter = nullptr;
    // Whether the user's rights decided that property of the component
    // (for that value); the settings then leave it as it is. Unset: only
    // the rights properties are left alone.
    std::function<bool(TComponent* Component, const AnsiString& PropName, const AnsiString& Value)> OnRightsDecide;

private:
    struct TStep {
        TComponent* Target;
        AnsiString Name;
        AnsiString Value;
    };
    AnsiString ToUI(const AnsiString& text) const;
    // The component a Component element names on the form, or nullptr.
    static TComponent* TargetOf(TCustomForm* form, const IXMLDOMNode& element);
    std::vector<TStep> FormSteps(TCustomForm* Form);
    // The steps of the grid's fields, and the fields with an Index.
    std::vector<TStep> GridSteps(TCustomDBGrid* Grid, const AnsiString& NodeName,
        std::vector<std::pair<AnsiString, TField*>>* Indexes);
    // Whether the settings leave that property alone.
    bool LeftAlone(TComponent* component, const AnsiString& propName, const AnsiString& value) const;
    // Raises where setting the value as that property would fail.
    void CheckValue(TComponent* component, const AnsiString& propName, const AnsiString& value) const;
};

// A value counts as false when its upper-case form occurs inside
// "N||FALSE||0" ("N", "FALSE", "0", also "F"), as true otherwise.
bool ScreenSettingIsTrue(const AnsiString& value);

// The user's own settings file: read into a new document (nullptr when
// there is no file, and, with an alert-log line, when it is damaged or not
// a settings document), and written back as the GB2312 text it declares
// (false, with an alert-log line, when it cannot be written).
TMT_Doc* ReadUserSettingsFile(const AnsiString& fileName);
bool WriteUserSettingsFile(TMT_Doc* doc, const AnsiString& fileName);
// ApplyToForm and ApplyToGrid of each grid (by its name), all checked
// before any is applied; a failure is written to the alert log instead of
// raised, false then, and the form and its grids are as they were.
bool ApplyUserSettings(TMT_Doc* doc, TCustomForm* form, const std::vector<TCustomDBGrid*>& grids = {});
