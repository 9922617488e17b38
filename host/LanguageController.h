#pragma once
// LanguageController: captions, hints and messages per interface language,
// from XML language files "<client>\MultiLanguage\<CHS|CHT|ENG>\<package>.Lng",
// one per package (a form or data-module class).
//
// A file describes the form or data module by its root element's attributes
// and each component by the first element, at any depth, named after it; an
// attribute name is a property path ("Caption", "Font.Name",
// "Columns.Items_2.Title.Caption", "Items_3") and its value the value to
// give. Message elements carry their text in the attribute Msg.
//
//   LangController->SetLangPackageName("TfrmKWAT27");
//   if (FileExists(LangController->FileName())) {
//       LangController->SetActive(true);
//       LangController->ActiveReader()->Read(form);
//   }
//   AnsiString text = GetLangMessage(dtClient, "TdmRadical", "sCompany", GB("公司"));

#include "host/CodeConverter.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Exceptions.h"
#include "platform/xml/XMLDOM.h"

#include <memory>

class TStrings;
class TStringList;

KW_DECLARE_EXCEPTION(LanguageControllerError, Exception);

// Told around the translation of one component, with the element that
// describes it.
using TLoadComponentEvent = TEvent<void(TComponent* xComponent, const IXMLDOMNode& xComponentNode)>;

// The language folder of the configuration's interface code page ("936"
// CHS, "950" CHT, "437" ENG), with a trailing backslash; '' when the code
// page has no language or the folder does not exist.
AnsiString LangFolder(TDesignType designType);
// The Msg text of the element `name` in the package's file, in the code page
// of the interface (LangTextCodePage); defaultText, as it is, when the file,
// the element or the attribute is missing or anything fails.
AnsiString GetLangMessage(TDesignType designType, const AnsiString& package, const AnsiString& name,
                          const AnsiString& defaultText);
// The code page the texts of the language files reach the interface in:
// BIG5 (950) for a Traditional Chinese interface, GB (936) for a Simplified
// one, 0 (the system's) for any other. A BIG5 interface draws with a BIG5
// font, so its texts must be BIG5 whatever the system's code page is.
int LangTextCodePage(TDesignType designType);
// An attribute node's text in the system code page; '' for any other node.
AnsiString XmlNodeText(const IXMLDOMNode& node);
// The same in the code page given (0: the system's).
AnsiString XmlNodeText(const IXMLDOMNode& node, int codePage);

// Sets a published property reached through a path of object-valued
// properties ("Font.Name"). An integer colour property takes colour names,
// an enumeration or set its value's text trimmed; a name that is no property
// does nothing. Other failures raise.
void SetPropByPath(TObject* object, const AnsiString& path, const Variant& value);
// The same, answering False instead of raising.
bool TrySetPropByPath(TObject* object, const AnsiString& path, const Variant& value);
// The object held by a published class-type property; nullptr when none.
TObject* GetClassProp(TObject* object, const AnsiString& name);

// One component's reader: applies the attributes of its element.
class ILangRead {
public:
    virtual ~ILangRead() = default;
    virtual TComponent* GetComponent() const = 0;
    virtual IXMLDOMNode GetNode() const = 0;
    virtual void SetComponent(TComponent* component) = 0;
    virtual void SetNode(const IXMLDOMNode& node) = 0;
    // An integer key picks the attribute at that index, a text key the one
    // of that name; anything else, or no such attribute, does nothing.
    virtual void ReadProperty(const Variant& key) = 0;
    virtual void ReadAll() = 0;
};

class TComponentRead : public ILangRead {
public:
    TComponentRead(TComponent* component, const IXMLDOMNode& node) : Component(component), Node(node) {}

    TComponent* GetComponent() const override { return Component; }
    IXMLDOMNode GetNode() const override { return Node; }
    void SetComponent(TComponent* component) override { Component = component; }
    void SetNode(const IXMLDOMNode& node) override { Node = node; }
    void ReadProperty(const Variant& key) override;
    // Every attribute, by index from 0.
    void ReadAll() override;

    TComponent* Component = nullptr;
    IXMLDOMNode Node;
    // The code page the attribute values are given to the component in (0:
    // the system's).
    int CodePage = 0;

protected:
    // Walks the attribute's property path from the component and sets the
    // property it ends in: "Items_n"/"Columns_n" step into a collection's
    // item, a list view's item or column, a tree view's node (by its place in
    // the whole tree); an element past the end sets nothing; a last part
    // "Name_n" sets line n of a string list. The value is given in CodePage.
    virtual void ApplyAttribute(const IXMLDOMNode& attribute);
};

// Combo boxes keep their selected item while their items are rewritten.
class TCustomComboBoxRead : public TComponentRead {
public:
    using TComponentRead::TComponentRead;
    void ReadAll() override;
};

class TwwDBCustomComboBoxRead : public TComponentRead {
public:
    using TComponentRead::TComponentRead;
    void ReadAll() override;
};

// Picks the reader class for a component.
class TReaderFactory {
public:
    // Its texts come in codePage (0: the system's).
    static std::shared_ptr<ILangRead> Make(TComponent* component, const IXMLDOMNode& node, int codePage = 0);
};

// Applies a loaded document to a component and everything it owns.
class TLangReader : public TObject {
    KW_CLASS(TLangReader, TObject)
public:
    virtual void Create(const IXMLDOMDocument& document);
    void Destroy() override;

    // The form or data module from the root element, then the component's
    // own element unless its name is excluded, then each owned component.
    virtual void Read(TComponent* component);

    IXMLDOMDocument Document;
    TStringList* ExcludeList = nullptr;
    TLoadComponentEvent BeforeLoadComponent;
    TLoadComponentEvent AfterLoadComponent;
    // The code page the texts reach the components in (0: the system's).
    int CodePage = 0;

protected:
    virtual void DoBeforeLoadComponent(TComponent* component, const IXMLDOMNode& node);
    virtual void DoAfterLoadComponent(TComponent* component, const IXMLDOMNode& node);

private:
    void Apply(TComponent* component, const IXMLDOMNode& node);
    bool IsExcluded(const AnsiString& name) const;
};

class TLanguageController : public TComponent {
    KW_CLASS(TLanguageController, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // True loads the document (XMLLines when not empty, else FileName) and
    // makes the reader; raises LanguageControllerError for no file name or
    // XML that does not parse. While the owner is being loaded the wanted
    // value is only kept, and applied once loading ends.
    bool Active() const { return m_active; }
    void SetActive(bool value);
    // The reader; raises "No active LanguageController!" unless a document
    // with a root element is loaded.
    TLangReader* ActiveReader();

    const AnsiString& FileName() const { return m_fileName; }
    // A new name clears XMLLines and deactivates.
    void SetFileName(const AnsiString& fileName);
    // XML text loaded instead of the file when not empty; a non-empty change
    // clears FileName; every change deactivates.
    TStrings* XMLLines() const;
    void SetXMLLines(TStrings* lines);
    // Components that keep their own texts (their owned components are still
    // translated); names compared trimmed, letter case ignored.
    TStrings* ExcludeControls() const;
    void SetExcludeControls(TStrings* names);

    const IXMLDOMDocument& Document() const { return m_document; }
    TLangReader* Reader() const { return m_reader; }

    static void DeclareProperties(TPropertyRegistrar& r);

    // Events
    TNotifyEvent BeforeOpen;
    TNotifyEvent AfterOpen;
    TNotifyEvent BeforeClose;
    TNotifyEvent AfterClose;
    TLoadComponentEvent BeforeLoadComponent;
    TLoadComponentEvent AfterLoadComponent;

protected:
    void Loaded() override;
    // The code page the document's texts are given to the components in; the
    // system's (0) unless a controller knows its interface.
    virtual int TextCodePage() const { return 0; }

private:
    void Open();
    void Close();
    void XMLLinesChanged(TObject* sender);
    void ExcludeControlsChanged(TObject* sender);

    bool m_active = false;
    bool m_streamedActive = false;
    AnsiString m_fileName;
    TStringList* m_xmlLines = nullptr;
    TStringList* m_excludeControls = nullptr;
    IXMLDOMDocument m_document;
    TLangReader* m_reader = nullptr;
};

// The controller the root form carries as LangController: its file is the
// package's file in the language folder of its design type.
class TQvLangController : public TLanguageController {
    KW_CLASS(TQvLangController, TLanguageController)
public:
    TQvLangController();
    ~TQvLangController() override;

    TDesignType DesignType() const { return m_designType; }
    void SetDesignType(TDesignType value) { m_designType = value; }
    const AnsiString& LangPackageName() const { return m_langPackageName; }
    // A new name sets FileName to LangFolder(DesignType) + name + ".Lng".
    void SetLangPackageName(const AnsiString& name);

    // GetLangMessage of the design type, as a controller that keeps what it
    // loaded: the language folder and each package's file are found once,
    // and again only when the design type changes or the configuration was
    // read anew (a first read, a changed file: HalvernIniGeneration). A file
    // written into the folder meanwhile is seen by the next form.
    AnsiString Message(const AnsiString& package, const AnsiString& name, const AnsiString& defaultText);

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // The interface's code page of the design type's configuration.
    int TextCodePage() const override { return LangTextCodePage(m_designType); }

private:
    struct TKeptTexts;

    TDesignType m_designType = dtClient;
    AnsiString m_langPackageName;
    std::unique_ptr<TKeptTexts> m_kept;
};
