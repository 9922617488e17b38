#include "host/LanguageController.h"

#include "host/HalvernINI.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Collection.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Controls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/gridkit/wwdbcomb.h"

#include <map>
#include <optional>
#include <string>

namespace {

bool InheritsFromName(const TObject* object, const char* className)
{
    for (TClass cls = object->ClassType(); cls; cls = cls->ClassParent())
        if (SameText(cls->ClassName(), className))
            return true;
    return false;
}

// The property's name ends in suffix, letter case ignored ("DragCursor").
bool EndsWithText(const AnsiString& name, const char* suffix)
{
    const int n = static_cast<int>(std::char_traits<char>::length(suffix));
    return name.Length() >= n && SameText(name.SubString(name.Length() - n + 1, n), suffix);
}

// Forms and data modules are described by the root element.
bool IsFormOrDataModule(const TComponent* component)
{
    return dynamic_cast<const TCustomForm*>(component) || InheritsFromName(component, "TDataModule") ||
           InheritsFromName(component, "TdmRadical");
}

// Splits "Name_n" into the name before the first "_" and n; n is -1 when
// there is no "_" or no number after it.
void SplitIndexed(const AnsiString& part, AnsiString& name, int& index)
{
    const int p = part.Pos("_");
    if (p == 0) {
        name = part;
        index = -1;
        return;
    }
    name = part.SubString(1, p - 1);
    index = StrToIntDef(part.SubString(p + 1, part.Length()), -1);
}

// The folder the configuration of the design type names, and the interface
// code page it gives.
void ReadLanguageSettings(TDesignType designType, AnsiString& base, TCodePage& codePage)
{
    if (designType == dtServer) {
        TOwned<THalvernIniS> ini = MakeOwned<THalvernIniS>();
        base = ini->ServerPath;
        codePage = ini->UICodePage;
    } else {
        TOwned<THalvernIniC> ini = MakeOwned<THalvernIniC>();
        base = ini->ClientPath;
        codePage = ini->UICodePage;
    }
}

int TextCodePageOf(TCodePage uiCodePage)
{
    return uiCodePage.IsChinese() ? uiCodePage.Number() : 0;
}

} // namespace

// Free functions

AnsiString LangFolder(TDesignType designType)
{
    AnsiString base;
    TCodePage codePage;
    ReadLanguageSettings(designType, base, codePage);
    const AnsiString code = codePage == TCodePage::GB ? "CHS"
        : codePage == TCodePage::BIG5                 ? "CHT"
        : codePage == TCodePage::English              ? "ENG"
                                                      : "";
    if (code.IsEmpty())
        return {};
    const AnsiString folder = base + "MultiLanguage\\" + code + "\\";
    return DirectoryExists(folder) ? folder : AnsiString();
}

int LangTextCodePage(TDesignType designType)
{
    AnsiString base;
    TCodePage codePage;
    ReadLanguageSettings(designType, base, codePage);
    return TextCodePageOf(codePage);
}

namespace {

// The language file loaded; none when it is missing or does not load.
std::optional<IXMLDOMDocument> LoadLangFile(const AnsiString& file)
{
    try {
        if (!FileExists(file))
            return std::nullopt;
        IXMLDOMDocument doc = CoDOMDocument();
        if (!doc.load(Variant(file)))
            return std::nullopt;
        return doc;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// The Msg text of the element `name` of a loaded language file; none when
// there is none or anything fails.
std::optional<AnsiString> MessageOf(const IXMLDOMDocument& doc, const AnsiString& name, int codePage)
{
    try {
        IXMLDOMElement root = doc.documentElement();
        if (!root)
            return std::nullopt;
        IXMLDOMNode node = root.selectSingleNode(WideString(Format("//%s/@%s", {name, "Msg"})));
        if (!node)
            return std::nullopt;
        return XmlNodeText(node, codePage);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

} // namespace

AnsiString GetLangMessage(TDesignType designType, const AnsiString& package, const AnsiString& name,
                          const AnsiString& defaultText)
{
    try {
        const std::optional<IXMLDOMDocument> doc = LoadLangFile(LangFolder(designType) + package + ".Lng");
        if (!doc)
            return defaultText;
        return MessageOf(*doc, name, LangTextCodePage(designType)).value_or(defaultText);
    } catch (const Exception&) {
        return defaultText;
    }
}

AnsiString XmlNodeText(const IXMLDOMNode& node)
{
    return XmlNodeText(node, 0);
}

AnsiString XmlNodeText(const IXMLDOMNode& node, int codePage)
{
    return node && node.nodeType() == NODE_ATTRIBUTE ? WideToAnsi(node.text(), codePage) : AnsiString();
}

TObject* GetClassProp(TObject* object, const AnsiString& name)
{
    const TPropInfo* p = GetPropInfo(object, name);
    if (!p || p->Kind() != tkClass)
        return nullptr;
    return GetObjectProp(object, name);
}

void SetPropByPath(TObject* object, const AnsiString& path, const Variant& value)
{
    const int dot = path.Pos(".");
    if (dot > 0) {
        TObject* inner = GetObjectProp(object, path.SubString(1, dot - 1));
        if (inner)
            SetPropByPath(inner, path.SubString(dot + 1, path.Length()), value);
        return;
    }
    const TPropInfo* p = GetPropInfo(object, path);
    if (!p)
        return;
    const bool isText = VarIsStr(value);
    if (p->Kind() == tkInteger && isText) {
        // Colour properties take colour names ("clRed") and cursor properties
        // cursor names ("crHourGlass"); other integers convert from the text
        // as usual.
        const AnsiString ident = value.AsString().Trim();
        TColor color;
        if (EndsWithText(p->Name, "Color") && IdentToColor(ident, color)) {
            SetOrdProp(object, path, color);
            return;
        }
        TCursor cursor;
        if (EndsWithText(p->Name, "Cursor") && IdentToCursor(ident, cursor)) {
            SetOrdProp(object, path, cursor);
            return;
        }
    }
    if ((p->Kind() == tkEnumeration || p->Kind() == tkSet) && isText) {
        SetPropValue(object, path, Variant(value.AsString().Trim()));
        return;
    }
    SetPropValue(object, path, value);
}

bool TrySetPropByPath(TObject* object, const AnsiString& path, const Variant& value)
{
    try {
        SetPropByPath(object, path, value);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// TComponentRead

void TComponentRead::ReadAll()
{
    IXMLDOMNamedNodeMap attributes = Node.attributes();
    for (int i = 0; i < attributes.length(); ++i)
        ReadProperty(Variant(i));
}

void TComponentRead::ReadProperty(const Variant& key)
{
    IXMLDOMNamedNodeMap attributes = Node.attributes();
    if (!attributes)
        return;
    IXMLDOMNode attribute;
    if (VarIsStr(key))
        attribute = attributes.getNamedItem(key.AsWideString());
    else if (VarIsOrdinal(key) && key.VarType() != varBoolean)
        attribute = attributes.item(key.AsInteger());
    else
        return;
    if (attribute)
        ApplyAttribute(attribute);
}

void TComponentRead::ApplyAttribute(const IXMLDOMNode& attribute)
{
    const AnsiString path(attribute.nodeName());
    const Variant value(XmlNodeText(attribute, CodePage));
    TObject* target = Component;
    AnsiString propName = path;

    if (path.Pos(".") > 0) {
        AnsiString rest = path;
        bool walking = true;
        while (true) {
            const int dot = rest.Pos(".");
            if (dot == 0) {
                propName = rest.Trim();
                break;
            }
            const AnsiString part = rest.SubString(1, dot - 1).Trim();
            rest = rest.SubString(dot + 1, rest.Length());
            if (rest.Trim().IsEmpty()) {
                // Nothing but blanks after it: this part is the property.
                propName = part;
                break;
            }
            if (!walking || !target)
                continue;
            if (part.Pos("_") == 0) {
                target = GetClassProp(target, part);
                continue;
            }
            AnsiString name;
            int index;
            SplitIndexed(part, name, index);
            if (index == -1 || !(SameText(name, "Items") || SameText(name, "Columns"))) {
                walking = false;
                continue;
            }
            // An element past the end is no target: the rest of the path
            // would otherwise land on the list itself ("Columns_5.Width"
            // would resize the list view).
            auto element = [&](int count, auto at) -> TObject* {
                if (index < count)
                    return at(index);
                walking = false;
                return nullptr;
            };
            if (auto* collection = dynamic_cast<TCollection*>(target)) {
                target = element(collection->Count(), [&](int i) { return collection->Items(i); });
            } else if (auto* listView = dynamic_cast<TCustomListView*>(target)) {
                if (SameText(name, "Columns"))
                    target = element(listView->Columns()->Count(), [&](int i) { return listView->Columns()->Items(i); });
                else
                    target = element(listView->Items()->Count(), [&](int i) { return listView->Items()->Item(i); });
            } else if (auto* treeView = dynamic_cast<TCustomTreeView*>(target)) {
                // A node by its place in the whole tree.
                if (SameText(name, "Items"))
                    target = element(treeView->Items()->Count(), [&](int i) { return treeView->Items()->Item(i); });
            } else if (dynamic_cast<TListItems*>(target)) {
                // A list view's item list steps nowhere by itself.
            } else {
                TObject* inner = GetClassProp(target, name);
                if (!inner)
                    walking = false;
                else
                    target = inner;
            }
        }
    }

    AnsiString name;
    int line;
    SplitIndexed(propName, name, line);
    if (target == Component && line >= 0)
        target = GetClassProp(Component, name);
    if (!target)
        return;
    if (auto* strings = dynamic_cast<TStrings*>(target)) {
        if (line >= 0) {
            while (strings->Count() <= line)
                strings->Add("");
            strings->SetStrings(line, value.AsString());
        }
        return;
    }
    // List-view items and tree-view nodes keep their texts outside the
    // published properties.
    if (auto* item = dynamic_cast<TListItem*>(target); item && SameText(name, "Caption")) {
        item->SetCaption(value.AsString());
        return;
    }
    if (auto* node = dynamic_cast<TTreeNode*>(target); node && SameText(name, "Text")) {
        node->SetText(value.AsString());
        return;
    }
    TrySetPropByPath(target, name, value);
}

// Combo boxes

void TCustomComboBoxRead::ReadAll()
{
    auto* combo = dynamic_cast<TCustomComboBox*>(Component);
    const int index = combo ? combo->ItemIndex() : -1;
    TComponentRead::ReadAll();
    if (combo)
        combo->SetItemIndex(index);
}

void TwwDBCustomComboBoxRead::ReadAll()
{
    auto* combo = dynamic_cast<TCustomComboBox*>(Component);
    const int index = combo ? combo->ItemIndex() : -1;
    TComponentRead::ReadAll();
    if (combo)
        combo->SetItemIndex(index);
}

std::shared_ptr<ILangRead> TReaderFactory::Make(TComponent* component, const IXMLDOMNode& node, int codePage)
{
    std::shared_ptr<TComponentRead> reader;
    if (dynamic_cast<TwwDBComboBox*>(component))
        reader = std::make_shared<TwwDBCustomComboBoxRead>(component, node);
    else if (dynamic_cast<TCustomComboBox*>(component))
        reader = std::make_shared<TCustomComboBoxRead>(component, node);
    else
        reader = std::make_shared<TComponentRead>(component, node);
    reader->CodePage = codePage;
    return reader;
}

// TLangReader

void TLangReader::Create(const IXMLDOMDocument& document)
{
    Document = document;
    ExcludeList = New<TStringList>();
}

void TLangReader::Destroy()
{
    FreeAndNil(ExcludeList);
    inherited::Destroy();
}

void TLangReader::DoBeforeLoadComponent(TComponent* component, const IXMLDOMNode& node)
{
    if (BeforeLoadComponent)
        BeforeLoadComponent(component, node);
}

void TLangReader::DoAfterLoadComponent(TComponent* component, const IXMLDOMNode& node)
{
    if (AfterLoadComponent)
        AfterLoadComponent(component, node);
}

void TLangReader::Apply(TComponent* component, const IXMLDOMNode& node)
{
    DoBeforeLoadComponent(component, node);
    TReaderFactory::Make(component, node, CodePage)->ReadAll();
    DoAfterLoadComponent(component, node);
}

bool TLangReader::IsExcluded(const AnsiString& name) const
{
    const AnsiString wanted = name.Trim();
    for (int i = 0; i < ExcludeList->Count(); ++i)
        if (SameText(ExcludeList->Strings(i).Trim(), wanted))
            return true;
    return false;
}

void TLangReader::Read(TComponent* component)
{
    if (!component)
        return;
    IXMLDOMElement root = Document.documentElement();
    if (IsFormOrDataModule(component) && root)
        Apply(component, root);
    if (!component->Name().IsEmpty() && !IsExcluded(component->Name())) {
        IXMLDOMNode node = Document.selectSingleNode(WideString("//" + component->Name()));
        if (node)
            Apply(component, node);
    }
    const std::vector<TComponent*> owned = component->ComponentList();
    for (TComponent* child : owned)
        Read(child);
}

// TLanguageController

void TLanguageController::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TLanguageController>();
    p.Boolean("Active", &TLanguageController::Active, &TLanguageController::SetActive).Default(false);
    p.Class("ExcludeControls", &TLanguageController::ExcludeControls, &TLanguageController::SetExcludeControls);
    p.Event("BeforeOpen", &TLanguageController::BeforeOpen);
    p.Event("AfterOpen", &TLanguageController::AfterOpen);
    p.Event("BeforeClose", &TLanguageController::BeforeClose);
    p.Event("AfterClose", &TLanguageController::AfterClose);
    p.Event("BeforeLoadComponent", &TLanguageController::BeforeLoadComponent);
    p.Event("AfterLoadComponent", &TLanguageController::AfterLoadComponent);
}

void TLanguageController::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_xmlLines = New<TStringList>();
    m_xmlLines->OnChange = MakeEvent(this, &TLanguageController::XMLLinesChanged);
    m_excludeControls = New<TStringList>();
    m_excludeControls->OnChange = MakeEvent(this, &TLanguageController::ExcludeControlsChanged);
}

void TLanguageController::Destroy()
{
    FreeAndNil(m_reader);
    m_document = IXMLDOMDocument();
    FreeAndNil(m_xmlLines);
    FreeAndNil(m_excludeControls);
    inherited::Destroy();
}

TStrings* TLanguageController::XMLLines() const { return m_xmlLines; }
void TLanguageController::SetXMLLines(TStrings* lines) { m_xmlLines->Assign(lines); }
TStrings* TLanguageController::ExcludeControls() const { return m_excludeControls; }
void TLanguageController::SetExcludeControls(TStrings* names) { m_excludeControls->Assign(names); }

void TLanguageController::SetActive(bool value)
{
    if (ComponentState().Contains(csLoading)) {
        m_streamedActive = value;
        return;
    }
    if (value == m_active)
        return;
    if (value)
        Open();
    else
        Close();
}

void TLanguageController::Loaded()
{
    inherited::Loaded();
    if (m_streamedActive)
        SetActive(true);
}

void TLanguageController::Open()
{
    if (BeforeOpen)
        BeforeOpen(this);
    FreeAndNil(m_reader);
    m_document = IXMLDOMDocument();
    IXMLDOMDocument doc = CoDOMDocument();
    if (!m_xmlLines->Text().IsEmpty()) {
        doc.loadXML(WideString(m_xmlLines->Text()));
    } else if (m_fileName.IsEmpty()) {
        throw LanguageControllerError(Format("Cannot Find File %s!", {m_fileName}));
    } else {
        doc.load(Variant(m_fileName));
    }
    if (doc.parseError().errorCode != 0)
        throw LanguageControllerError(AnsiString(doc.parseError().reason));
    m_document = doc;
    m_reader = New<TLangReader>(m_document);
    m_reader->ExcludeList->Assign(m_excludeControls);
    m_reader->CodePage = TextCodePage();
    m_reader->BeforeLoadComponent = BeforeLoadComponent;
    m_reader->AfterLoadComponent = AfterLoadComponent;
    m_active = true;
    if (AfterOpen)
        AfterOpen(this);
}

void TLanguageController::Close()
{
    if (BeforeClose)
        BeforeClose(this);
    FreeAndNil(m_reader);
    m_document = IXMLDOMDocument();
    m_active = false;
    if (AfterClose)
        AfterClose(this);
}

TLangReader* TLanguageController::ActiveReader()
{
    if (!m_active || !m_reader || !m_document.documentElement())
        throw LanguageControllerError("No active LanguageController!");
    return m_reader;
}

void TLanguageController::SetFileName(const AnsiString& fileName)
{
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    m_xmlLines->Clear();
    SetActive(false);
}

void TLanguageController::XMLLinesChanged(TObject*)
{
    if (ComponentState().Contains(csLoading))
        return;
    if (!m_xmlLines->Text().IsEmpty())
        m_fileName = "";
    SetActive(false);
}

void TLanguageController::ExcludeControlsChanged(TObject*)
{
    if (m_reader)
        m_reader->ExcludeList->Assign(m_excludeControls);
}

// TQvLangController

void TQvLangController::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TQvLangController>();
    p.Enum("DesignType", TypeInfoTDesignType(), &TQvLangController::DesignType, &TQvLangController::SetDesignType)
        .Default(dtClient);
    p.String("LangPackageName", &TQvLangController::LangPackageName, &TQvLangController::SetLangPackageName);
}

void TQvLangController::SetLangPackageName(const AnsiString& name)
{
    if (name == m_langPackageName)
        return;
    m_langPackageName = name;
    SetFileName(LangFolder(m_designType) + name + ".Lng");
}

// What a client controller found of its language: the folder, the code page
// of its texts, and each package's file and messages asked for.
struct TQvLangController::TKeptTexts {
    int Generation = 0;
    AnsiString Folder;
    int CodePage = 0;
    std::map<std::string, std::optional<IXMLDOMDocument>> Files;
    // By package and message name; none for a message the file lacks.
    std::map<std::string, std::optional<AnsiString>> Messages;
};

TQvLangController::TQvLangController() = default;
TQvLangController::~TQvLangController() = default;

AnsiString TQvLangController::Message(const AnsiString& package, const AnsiString& name,
                                      const AnsiString& defaultText)
{
    // The server's configuration is read from disk every time, so nothing
    // tells when it changed: its texts are looked up afresh.
    if (m_designType != dtClient)
        return GetLangMessage(m_designType, package, name, defaultText);
    const int generation = HalvernIniGeneration();
    if (!m_kept || m_kept->Generation != generation) {
        m_kept = std::make_unique<TKeptTexts>();
        // Taken before the folder is found: a read of the configuration on
        // the way finds it again next time rather than keeping a stale one.
        m_kept->Generation = generation;
        try {
            m_kept->Folder = LangFolder(m_designType);
            m_kept->CodePage = LangTextCodePage(m_designType);
        } catch (const Exception&) {
            m_kept.reset();
            return defaultText;
        }
    }
    const std::string key = package.str() + '\n' + name.str();
    if (auto it = m_kept->Messages.find(key); it != m_kept->Messages.end())
        return it->second.value_or(defaultText);
    auto file = m_kept->Files.find(package.str());
    if (file == m_kept->Files.end())
        file = m_kept->Files.emplace(package.str(), LoadLangFile(m_kept->Folder + package + ".Lng")).first;
    std::optional<AnsiString> text;
    if (file->second)
        text = MessageOf(*file->second, name, m_kept->CodePage);
    m_kept->Messages.emplace(key, text);
    return text.value_or(defaultText);
}
