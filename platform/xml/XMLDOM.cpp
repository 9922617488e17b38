#include "platform/xml/XMLDOM.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Files.h"

#include <pugixml.hpp>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace detail {

// The tree behind a document and all its node handles. Nodes made but not yet
// appended (or removed) live under a hidden element of the same pugixml
// document, because pugixml moves nodes only within one document; every
// walk, search and printout leaves that element out.
struct XmlTree {
    pugi::xml_document doc;
    // XML declarations made by createProcessingInstruction: pugixml keeps a
    // declaration only directly under a document, so they wait here and are
    // copied in when appended.
    pugi::xml_document declarations;
    // Former trees, kept so that node handles taken before a reload stay valid.
    std::vector<std::unique_ptr<pugi::xml_document>> retired;
    IXMLDOMParseError parseError;
    bool validateOnParse = true;
    bool resolveExternals = false;
    bool preserveWhiteSpace = false;
    bool async = true;

    static constexpr const char* HiddenName = "\x01" "detached";

    pugi::xml_node Detached()
    {
        for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
            if (IsHidden(n))
                return n;
        pugi::xml_node n = doc.append_child(pugi::node_element);
        n.set_name(HiddenName);
        return n;
    }
    static bool IsHidden(pugi::xml_node n)
    {
        return n.type() == pugi::node_element && std::string_view(n.name()) == HiddenName;
    }
    // True for a node under the hidden element (or that element itself).
    static bool IsDetached(pugi::xml_node n)
    {
        for (; n; n = n.parent())
            if (IsHidden(n))
                return true;
        return false;
    }
    // Starts a new, empty tree; the old one is retired.
    void Renew()
    {
        if (doc.first_child())
            retired.push_back(std::make_unique<pugi::xml_document>(std::move(doc)));
        doc.reset();
        parseError = IXMLDOMParseError();
    }
};

} // namespace detail

namespace {

using detail::XmlTree;

std::string U8(const WideString& w) { return w.ToUtf8(); }
WideString W(std::string_view utf8) { return WideString::FromUtf8(utf8); }

pugi::xml_node SkipHidden(pugi::xml_node n, bool forward)
{
    while (n && XmlTree::IsHidden(n))
        n = forward ? n.next_sibling() : n.previous_sibling();
    return n;
}

// The text of a node and its descendants, as the DOM's text property.
void CollectText(pugi::xml_node n, std::string& out)
{
    switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
        out += n.value();
        break;
    case pugi::node_element:
    case pugi::node_document:
        if (XmlTree::IsHidden(n))
            break;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            CollectText(c, out);
        break;
    default:
        break;
    }
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

std::string PrintNode(pugi::xml_node n)
{
    StringWriter w;
    n.print(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return w.out;
}

// The document written out: every top-level node on its own line.
std::string PrintDocument(const pugi::xml_document& doc)
{
    std::string out;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (XmlTree::IsHidden(n))
            continue;
        if (n.type() == pugi::node_declaration) {
            out += "<?xml";
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                out += std::string(" ") + a.name() + "=\"" + a.value() + "\"";
            out += "?>";
        } else {
            out += PrintNode(n);
        }
        out += "\r\n";
    }
    return out;
}

// The code page an encoding name stands for: 936 and 950 for the Chinese
// ANSI encodings, 0 for UTF-8 (and anything pugixml reads itself).
int CodePageOfEncoding(std::string name)
{
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "gb2312" || name == "gbk" || name == "gb18030" || name == "cp936" || name == "x-gbk" ||
        name == "windows-936")
        return 936;
    if (name == "big5" || name == "big5-hkscs" || name == "cp950" || name == "x-x-big5" || name == "windows-950")
        return 950;
    if (name == "iso-8859-1" || name == "latin1")
        return 28591;
    if (name == "utf-16" || name == "ucs-2")
        return 1200;
    return 0;
}

// The encoding its XML declaration names, read from the first bytes.
std::string DeclaredEncoding(std::string_view bytes)
{
    if (bytes.substr(0, 5) != "<?xml")
        return {};
    std::string_view head = bytes.substr(0, bytes.find("?>"));
    size_t p = head.find("encoding");
    if (p == std::string_view::npos)
        return {};
    p = head.find_first_of("\"'", p);
    if (p == std::string_view::npos)
        return {};
    size_t e = head.find(head[p], p + 1);
    if (e == std::string_view::npos)
        return {};
    return std::string(head.substr(p + 1, e - p - 1));
}

unsigned ParseOptions(const XmlTree& t)
{
    unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;
    if (t.preserveWhiteSpace)
        options |= pugi::parse_ws_pcdata;
    return options;
}

// Parses UTF-8 text into the tree; on failure the tree is left empty and the
// parse error filled in.
bool ParseInto(XmlTree& t, const std::string& utf8, const WideString& url)
{
    t.Renew();
    pugi::xml_parse_result r = t.doc.load_buffer(utf8.data(), utf8.size(), ParseOptions(t), pugi::encoding_utf8);
    if (r)
        return true;
    t.doc.reset();
    IXMLDOMParseError& e = t.parseError;
    e.errorCode = static_cast<int>(0xC00CE500u) + static_cast<int>(r.status);
    e.reason = W(r.description());
    e.url = url;
    size_t offset = std::min(static_cast<size_t>(r.offset), utf8.size());
    size_t lineStart = utf8.rfind('\n', offset == 0 ? 0 : offset - 1);
    lineStart = (lineStart == std::string::npos || offset == 0) ? 0 : lineStart + 1;
    size_t lineEnd = utf8.find('\n', offset);
    e.line = 1 + static_cast<int>(std::count(utf8.begin(), utf8.begin() + static_cast<long>(offset), '\n'));
    e.linepos = 1 + W(std::string_view(utf8).substr(lineStart, offset - lineStart)).Length();
    e.filepos = W(std::string_view(utf8).substr(0, offset)).Length();
    std::string src = utf8.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
    if (!src.empty() && src.back() == '\r')
        src.pop_back();
    e.srcText = W(src);
    return false;
}

pugi::xpath_node_set Evaluate(pugi::xml_node node, pugi::xml_attribute attr, const WideString& xpath)
{
    try {
        pugi::xpath_query query(U8(xpath).c_str());
        pugi::xpath_node context = attr ? pugi::xpath_node(attr, node) : pugi::xpath_node(node);
        return query.evaluate_node_set(context);
    } catch (const pugi::xpath_exception& e) {
        throw EXMLDOMError(AnsiString("Invalid XPath expression: ") + e.what());
    }
}

} // namespace

// IXMLDOMNode

IXMLDOMNode::IXMLDOMNode(std::shared_ptr<detail::XmlTree> tree, pugi::xml_node_struct* node,
                         pugi::xml_attribute_struct* attr)
    : m_tree(node ? std::move(tree) : nullptr), m_node(node), m_attr(node ? attr : nullptr)
{
}

bool operator==(const IXMLDOMNode& a, const IXMLDOMNode& b)
{
    return a.m_tree == b.m_tree && a.m_node == b.m_node && a.m_attr == b.m_attr;
}

void IXMLDOMNode::RequireNode() const
{
    if (!m_tree)
        throw EXMLDOMError("The XML node is not assigned");
}

DOMNodeType IXMLDOMNode::nodeType() const
{
    if (!m_tree)
        return NODE_INVALID;
    if (m_attr)
        return NODE_ATTRIBUTE;
    switch (pugi::xml_node(m_node).type()) {
    case pugi::node_document: return NODE_DOCUMENT;
    case pugi::node_element: return NODE_ELEMENT;
    case pugi::node_pcdata: return NODE_TEXT;
    case pugi::node_cdata: return NODE_CDATA_SECTION;
    case pugi::node_comment: return NODE_COMMENT;
    case pugi::node_pi:
    case pugi::node_declaration: return NODE_PROCESSING_INSTRUCTION;
    case pugi::node_doctype: return NODE_DOCUMENT_TYPE;
    default: return NODE_INVALID;
    }
}

WideString IXMLDOMNode::nodeName() const
{
    if (!m_tree)
        return {};
    if (m_attr)
        return W(pugi::xml_attribute(m_attr).name());
    pugi::xml_node n(m_node);
    switch (n.type()) {
    case pugi::node_document: return u"#document";
    case pugi::node_pcdata: return u"#text";
    case pugi::node_cdata: return u"#cdata-section";
    case pugi::node_comment: return u"#comment";
    case pugi::node_declaration: return u"xml";
    default: return W(n.name());
    }
}

Variant IXMLDOMNode::nodeValue() const
{
    if (!m_tree)
        return Variant();
    if (m_attr)
        return W(pugi::xml_attribute(m_attr).value());
    pugi::xml_node n(m_node);
    switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi: return W(n.value());
    default: {
        Variant v;
        v = VarAsType(v, varNull);
        return v;
    }
    }
}

void IXMLDOMNode::Set_nodeValue(const Variant& value)
{
    RequireNode();
    if (m_attr) {
        pugi::xml_attribute(m_attr).set_value(U8(value.AsWideString()).c_str());
        return;
    }
    pugi::xml_node n(m_node);
    if (n.type() == pugi::node_element || n.type() == pugi::node_document)
        throw EXMLDOMError("This operation can not be performed with a Node of type " + AnsiString(nodeName()));
    n.set_value(U8(value.AsWideString()).c_str());
}

WideString IXMLDOMNode::text() const
{
    if (!m_tree)
        return {};
    if (m_attr)
        return W(pugi::xml_attribute(m_attr).value());
    pugi::xml_node n(m_node);
    if (n.type() == pugi::node_comment || n.type() == pugi::node_pi)
        return W(n.value());
    std::string out;
    CollectText(n, out);
    return W(out);
}

void IXMLDOMNode::Set_text(const WideString& value)
{
    RequireNode();
    if (m_attr) {
        pugi::xml_attribute(m_attr).set_value(U8(value).c_str());
        return;
    }
    pugi::xml_node n(m_node);
    if (n.type() == pugi::node_element) {
        while (n.first_child())
            n.remove_child(n.first_child());
        n.append_child(pugi::node_pcdata).set_value(U8(value).c_str());
    } else if (n.type() == pugi::node_document) {
        IXMLDOMNode root = IXMLDOMDocument(m_tree).documentElement();
        if (root)
            root.Set_text(value);
    } else {
        n.set_value(U8(value).c_str());
    }
}

WideString IXMLDOMNode::xml() const
{
    if (!m_tree)
        return {};
    if (m_attr) {
        pugi::xml_attribute a(m_attr);
        pugi::xml_document scratch;
        pugi::xml_node e = scratch.append_child("x");
        e.append_attribute(a.name()).set_value(a.value());
        std::string printed = PrintNode(e); // <x name="value"/>
        return W(printed.substr(3, printed.size() - 3 - 2));
    }
    pugi::xml_node n(m_node);
    if (n.type() == pugi::node_document)
        return W(PrintDocument(m_tree->doc));
    return W(PrintNode(n));
}

IXMLDOMNode IXMLDOMNode::parentNode() const
{
    if (!m_tree || m_attr)
        return {};
    pugi::xml_node p = pugi::xml_node(m_node).parent();
    if (XmlTree::IsHidden(p))
        return {};
    return IXMLDOMNode(m_tree, p.internal_object());
}

IXMLDOMNode IXMLDOMNode::firstChild() const
{
    if (!m_tree || m_attr)
        return {};
    return IXMLDOMNode(m_tree, SkipHidden(pugi::xml_node(m_node).first_child(), true).internal_object());
}

IXMLDOMNode IXMLDOMNode::lastChild() const
{
    if (!m_tree || m_attr)
        return {};
    return IXMLDOMNode(m_tree, SkipHidden(pugi::xml_node(m_node).last_child(), false).internal_object());
}

IXMLDOMNode IXMLDOMNode::nextSibling() const
{
    if (!m_tree || m_attr || XmlTree::IsHidden(pugi::xml_node(m_node).parent()))
        return {};
    return IXMLDOMNode(m_tree, SkipHidden(pugi::xml_node(m_node).next_sibling(), true).internal_object());
}

IXMLDOMNode IXMLDOMNode::previousSibling() const
{
    if (!m_tree || m_attr || XmlTree::IsHidden(pugi::xml_node(m_node).parent()))
        return {};
    return IXMLDOMNode(m_tree, SkipHidden(pugi::xml_node(m_node).previous_sibling(), false).internal_object());
}

bool IXMLDOMNode::hasChildNodes() const { return static_cast<bool>(firstChild()); }

IXMLDOMNodeList IXMLDOMNode::childNodes() const
{
    auto items = std::make_shared<std::vector<IXMLDOMNode>>();
    for (IXMLDOMNode c = firstChild(); c; c = c.nextSibling())
        items->push_back(c);
    return IXMLDOMNodeList(std::move(items));
}

IXMLDOMNamedNodeMap IXMLDOMNode::attributes() const
{
    if (nodeType() != NODE_ELEMENT)
        return {};
    return IXMLDOMNamedNodeMap(*this);
}

IXMLDOMDocument IXMLDOMNode::ownerDocument() const
{
    if (!m_tree || nodeType() == NODE_DOCUMENT)
        return {};
    return IXMLDOMDocument(m_tree);
}

IXMLDOMNode IXMLDOMNode::insertBefore(const IXMLDOMNode& newChild, const IXMLDOMNode& refChild)
{
    RequireNode();
    newChild.RequireNode();
    if (m_attr || newChild.m_attr)
        throw EXMLDOMError("Attributes can not be inserted as children");
    pugi::xml_node self(m_node), child(newChild.m_node);
    if (child.type() == pugi::node_document)
        throw EXMLDOMError("A document can not be inserted into a node");
    for (pugi::xml_node p = self; p; p = p.parent())
        if (p == child)
            throw EXMLDOMError("A node can not be inserted into itself or its descendants");
    if (self.type() == pugi::node_document && child.type() == pugi::node_element &&
        IXMLDOMDocument(m_tree).documentElement() && !(IXMLDOMDocument(m_tree).documentElement() == newChild))
        throw EXMLDOMError("Only one top level element is allowed in an XML document");
    if (self.type() != pugi::node_element && self.type() != pugi::node_document)
        throw EXMLDOMError("This node can not have children");
    pugi::xml_node ref = refChild ? pugi::xml_node(refChild.m_node) : pugi::xml_node();
    if (ref && ref.parent() != self)
        throw EXMLDOMError("The reference node is not a child of this node");
    pugi::xml_node placed;
    if (child.type() == pugi::node_declaration) {
        if (self.type() != pugi::node_document)
            throw EXMLDOMError("The XML declaration belongs at the start of a document");
        placed = self.prepend_copy(child);
    } else if (child.root() == self.root()) {
        placed = ref ? self.insert_move_before(child, ref) : self.append_move(child);
    } else {
        placed = ref ? self.insert_copy_before(child, ref) : self.append_copy(child);
    }
    if (!placed)
        throw EXMLDOMError("The node can not be inserted here");
    return IXMLDOMNode(m_tree, placed.internal_object());
}

IXMLDOMNode IXMLDOMNode::appendChild(const IXMLDOMNode& newChild) { return insertBefore(newChild, IXMLDOMNode()); }

IXMLDOMNode IXMLDOMNode::removeChild(const IXMLDOMNode& child)
{
    RequireNode();
    child.RequireNode();
    if (child.m_tree != m_tree || child.m_attr || pugi::xml_node(child.m_node).parent() != pugi::xml_node(m_node))
        throw EXMLDOMError("The node to remove is not a child of this node");
    // Kept under the hidden element, so the caller's handle stays usable.
    m_tree->Detached().append_move(pugi::xml_node(child.m_node));
    return child;
}

IXMLDOMNode IXMLDOMNode::selectSingleNode(const WideString& xpath) const
{
    RequireNode();
    pugi::xpath_node_set set = Evaluate(pugi::xml_node(m_node), pugi::xml_attribute(m_attr), xpath);
    set.sort();
    for (const pugi::xpath_node& x : set) {
        pugi::xml_node owner = x.attribute() ? x.parent() : x.node();
        if (XmlTree::IsDetached(owner) && !XmlTree::IsDetached(pugi::xml_node(m_node)))
            continue;
        return IXMLDOMNode(m_tree, owner.internal_object(), x.attribute().internal_object());
    }
    return {};
}

IXMLDOMNodeList IXMLDOMNode::selectNodes(const WideString& xpath) const
{
    RequireNode();
    pugi::xpath_node_set set = Evaluate(pugi::xml_node(m_node), pugi::xml_attribute(m_attr), xpath);
    set.sort();
    auto items = std::make_shared<std::vector<IXMLDOMNode>>();
    bool fromDetached = XmlTree::IsDetached(pugi::xml_node(m_node));
    for (const pugi::xpath_node& x : set) {
        pugi::xml_node owner = x.attribute() ? x.parent() : x.node();
        if (XmlTree::IsDetached(owner) && !fromDetached)
            continue;
        items->push_back(IXMLDOMNode(m_tree, owner.internal_object(), x.attribute().internal_object()));
    }
    return IXMLDOMNodeList(std::move(items));
}

Variant IXMLDOMNode::getAttribute(const WideString& name) const
{
    IXMLDOMNode a = getAttributeNode(name);
    if (!a)
        return VarAsType(Variant(), varNull);
    return a.text();
}

void IXMLDOMNode::setAttribute(const WideString& name, const Variant& value)
{
    RequireNode();
    if (nodeType() != NODE_ELEMENT)
        throw EXMLDOMError("Only elements have attributes");
    pugi::xml_node n(m_node);
    std::string key = U8(name);
    pugi::xml_attribute a = n.attribute(key.c_str());
    if (!a)
        a = n.append_attribute(key.c_str());
    a.set_value(U8(value.AsWideString()).c_str());
}

void IXMLDOMNode::removeAttribute(const WideString& name)
{
    if (nodeType() == NODE_ELEMENT)
        pugi::xml_node(m_node).remove_attribute(U8(name).c_str());
}

IXMLDOMNode IXMLDOMNode::getAttributeNode(const WideString& name) const
{
    if (nodeType() != NODE_ELEMENT)
        return {};
    pugi::xml_attribute a = pugi::xml_node(m_node).attribute(U8(name).c_str());
    if (!a)
        return {};
    return IXMLDOMNode(m_tree, m_node, a.internal_object());
}

IXMLDOMNodeList IXMLDOMNode::getElementsByTagName(const WideString& name) const
{
    auto items = std::make_shared<std::vector<IXMLDOMNode>>();
    if (m_tree && !m_attr) {
        std::string key = U8(name);
        std::vector<pugi::xml_node> found;
        struct Collect : pugi::xml_tree_walker {
            std::string key;
            std::vector<pugi::xml_node>* out;
            bool for_each(pugi::xml_node& n) override
            {
                if (n.type() == pugi::node_element && !XmlTree::IsDetached(n) && (key == "*" || key == n.name()))
                    out->push_back(n);
                return true;
            }
        } collect;
        collect.key = key;
        collect.out = &found;
        pugi::xml_node(m_node).traverse(collect);
        for (pugi::xml_node n : found)
            items->push_back(IXMLDOMNode(m_tree, n.internal_object()));
    }
    return IXMLDOMNodeList(std::move(items));
}

// IXMLDOMNodeList

int IXMLDOMNodeList::length() const { return m_items ? static_cast<int>(m_items->size()) : 0; }

IXMLDOMNode IXMLDOMNodeList::item(int index) const
{
    if (index < 0 || index >= length())
        return {};
    return (*m_items)[static_cast<size_t>(index)];
}

// IXMLDOMNamedNodeMap

int IXMLDOMNamedNodeMap::length() const
{
    if (!m_element)
        return 0;
    pugi::xml_node n(m_element->m_node);
    return static_cast<int>(std::distance(n.attributes_begin(), n.attributes_end()));
}

IXMLDOMNode IXMLDOMNamedNodeMap::item(int index) const
{
    if (!m_element || index < 0)
        return {};
    pugi::xml_node n(m_element->m_node);
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute(), --index)
        if (index == 0)
            return IXMLDOMNode(m_element->m_tree, m_element->m_node, a.internal_object());
    return {};
}

IXMLDOMNode IXMLDOMNamedNodeMap::getNamedItem(const WideString& name) const
{
    return m_element ? m_element->getAttributeNode(name) : IXMLDOMNode();
}

// IXMLDOMDocument

IXMLDOMDocument::IXMLDOMDocument(std::shared_ptr<detail::XmlTree> tree)
    : IXMLDOMNode(tree, tree->doc.internal_object())
{
}

IXMLDOMDocument CoDOMDocument() { return IXMLDOMDocument(std::make_shared<detail::XmlTree>()); }

bool IXMLDOMDocument::loadXML(const WideString& text)
{
    RequireNode();
    return ParseInto(*m_tree, U8(text), WideString());
}

bool IXMLDOMDocument::load(const Variant& fileName)
{
    RequireNode();
    WideString url = fileName.AsWideString();
    std::ifstream in(LocalPath(AnsiString(url)), std::ios::binary);
    if (!in) {
        m_tree->Renew();
        IXMLDOMParseError& e = m_tree->parseError;
        e.errorCode = static_cast<int>(0x800C0005u);
        e.reason = u"The system cannot locate the object specified.";
        e.url = url;
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string utf8;
    auto starts = [&](std::string_view prefix) { return bytes.compare(0, prefix.size(), prefix) == 0; };
    if (starts("\xEF\xBB\xBF")) {
        utf8 = bytes.substr(3);
    } else if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        bool little = starts("\xFF\xFE");
        std::u16string w;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
            auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
            w.push_back(static_cast<char16_t>(hi << 8 | lo));
        }
        utf8 = WideString(w).ToUtf8();
    } else {
        int cp = CodePageOfEncoding(DeclaredEncoding(bytes));
        if (cp == 936 || cp == 950 || cp == 28591)
            utf8 = AnsiToWide(AnsiString(bytes), cp).ToUtf8();
        else
            utf8 = std::move(bytes);
    }
    return ParseInto(*m_tree, utf8, url);
}

void IXMLDOMDocument::save(const Variant& fileName) const
{
    RequireNode();
    std::string text = PrintDocument(m_tree->doc);
    std::string encoding;
    pugi::xml_node decl = m_tree->doc.first_child();
    if (decl.type() == pugi::node_declaration)
        encoding = decl.attribute("encoding").value();
    int cp = CodePageOfEncoding(encoding);
    std::string bytes;
    if (cp == 936 || cp == 950 || cp == 28591) {
        bytes = WideToAnsi(W(text), cp).str();
    } else if (cp == 1200) {
        bytes = "\xFF\xFE";
        WideString wide = W(text);
        for (char16_t c : wide.str()) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
    } else {
        bytes = std::move(text);
    }
    AnsiString name(fileName.AsWideString());
    std::ofstream out(LocalPath(name), std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw EXMLDOMError("Cannot save the XML document to " + name);
}

const IXMLDOMParseError& IXMLDOMDocument::parseError() const
{
    RequireNode();
    return m_tree->parseError;
}

IXMLDOMElement IXMLDOMDocument::documentElement() const
{
    if (!m_tree)
        return {};
    for (pugi::xml_node n = m_tree->doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && !XmlTree::IsHidden(n))
            return IXMLDOMNode(m_tree, n.internal_object());
    return {};
}

IXMLDOMElement IXMLDOMDocument::createElement(const WideString& tagName)
{
    RequireNode();
    if (tagName.IsEmpty())
        throw EXMLDOMError("An element needs a name");
    pugi::xml_node n = m_tree->Detached().append_child(pugi::node_element);
    n.set_name(U8(tagName).c_str());
    return IXMLDOMNode(m_tree, n.internal_object());
}

IXMLDOMNode IXMLDOMDocument::createTextNode(const WideString& data)
{
    RequireNode();
    pugi::xml_node n = m_tree->Detached().append_child(pugi::node_pcdata);
    n.set_value(U8(data).c_str());
    return IXMLDOMNode(m_tree, n.internal_object());
}

IXMLDOMNode IXMLDOMDocument::createComment(const WideString& data)
{
    RequireNode();
    pugi::xml_node n = m_tree->Detached().append_child(pugi::node_comment);
    n.set_value(U8(data).c_str());
    return IXMLDOMNode(m_tree, n.internal_object());
}

IXMLDOMNode IXMLDOMDocument::createProcessingInstruction(const WideString& target, const WideString& data)
{
    RequireNode();
    bool isDeclaration = U8(target) == "xml";
    pugi::xml_node n = isDeclaration ? m_tree->declarations.append_child(pugi::node_declaration)
                                     : m_tree->Detached().append_child(pugi::node_pi);
    if (isDeclaration) {
        // The declaration's pseudo-attributes, as written in data.
        pugi::xml_document scratch;
        if (scratch.load_string(("<x " + U8(data) + "/>").c_str()))
            for (pugi::xml_attribute a = scratch.first_child().first_attribute(); a; a = a.next_attribute())
                n.append_attribute(a.name()).set_value(a.value());
    } else {
        n.set_name(U8(target).c_str());
        n.set_value(U8(data).c_str());
    }
    return IXMLDOMNode(m_tree, n.internal_object());
}

bool IXMLDOMDocument::validateOnParse() const { return m_tree && m_tree->validateOnParse; }
void IXMLDOMDocument::Set_validateOnParse(bool value) { RequireNode(); m_tree->validateOnParse = value; }
bool IXMLDOMDocument::resolveExternals() const { return m_tree && m_tree->resolveExternals; }
void IXMLDOMDocument::Set_resolveExternals(bool value) { RequireNode(); m_tree->resolveExternals = value; }
bool IXMLDOMDocument::preserveWhiteSpace() const { return m_tree && m_tree->preserveWhiteSpace; }
void IXMLDOMDocument::Set_preserveWhiteSpace(bool value) { RequireNode(); m_tree->preserveWhiteSpace = value; }
bool IXMLDOMDocument::async() const { return m_tree && m_tree->async; }
void IXMLDOMDocument::Set_async(bool value) { RequireNode(); m_tree->async = value; }
