#pragma once
// The XML DOM the ported code reads and writes: documents, nodes, node lists,
// attribute maps and the parse error, in the shape of the automation DOM the
// original used, over pugixml.
//
// The handles are light references to a shared tree (like the original's
// interface pointers): copying one shares the node, a default handle is nil
// and tests false. Texts cross as WideString; callers holding ANSI text turn
// it into wide text with the platform's conversion, which applies the
// code-page-950 extension where it is in force. XPath goes to pugixml's XPath
// engine. Bad XML never raises out of loadXML/load: they answer False and
// parseError() tells why, as the callers expect.
//
// The same document is also an automation object (ProgIDs
// "Msxml2.DOMDocument", "Msxml2.DOMDocument.6.0", "Microsoft.XMLDOM"), for
// code that drives it late-bound; see XMLDOMAuto.h.
//
//   IXMLDOMDocument doc = CoDOMDocument();
//   if (doc.loadXML(u"<a><b x='1'/></a>"))
//       WideString x = doc.selectSingleNode(u"//b/@x").text();   // "1"

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variants.h"

#include <memory>

namespace pugi {
struct xml_node_struct;
struct xml_attribute_struct;
} // namespace pugi

// Raised by DOM operations that the caller got wrong: a bad XPath, a node
// appended to itself, an operation on a nil handle.
KW_DECLARE_EXCEPTION(EXMLDOMError, Exception);

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

class IXMLDOMDocument;
class IXMLDOMNodeList;
class IXMLDOMNamedNodeMap;

namespace detail {
struct XmlTree;
}

// One node: an element, an attribute, a text, a comment, a processing
// instruction or the document itself. The element operations (getAttribute
// and friends) are here too; on other kinds they do nothing or answer Null.
class IXMLDOMNode {
public:
    IXMLDOMNode() = default;
    explicit operator bool() const { return m_tree != nullptr; }
    friend bool operator==(const IXMLDOMNode& a, const IXMLDOMNode& b);

    // What it is
    DOMNodeType nodeType() const;
    // The tag name of an element, the name of an attribute or processing
    // instruction; "#text", "#cdata-section", "#comment", "#document".
    WideString nodeName() const;
    // The value of an attribute, text, comment or processing instruction;
    // Null for elements and the document.
    Variant nodeValue() const;
    void Set_nodeValue(const Variant& value);
    // The text of the node and everything below it, joined; setting it on an
    // element replaces its children with one text.
    WideString text() const;
    void Set_text(const WideString& value);
    // The node written out as XML.
    WideString xml() const;

    // Neighbours
    IXMLDOMNode parentNode() const;
    IXMLDOMNode firstChild() const;
    IXMLDOMNode lastChild() const;
    IXMLDOMNode nextSibling() const;
    IXMLDOMNode previousSibling() const;
    bool hasChildNodes() const;
    IXMLDOMNodeList childNodes() const;
    // The attributes of an element; a nil map for other kinds.
    IXMLDOMNamedNodeMap attributes() const;
    IXMLDOMDocument ownerDocument() const;

    // Changing the tree. A node made by the document's create functions, or
    // removed from the tree, stays usable and can be appended again.
    IXMLDOMNode appendChild(const IXMLDOMNode& newChild);
    IXMLDOMNode insertBefore(const IXMLDOMNode& newChild, const IXMLDOMNode& refChild);
    IXMLDOMNode removeChild(const IXMLDOMNode& child);

    // XPath, evaluated with this node as the context. A bad expression raises
    // EXMLDOMError.
    IXMLDOMNode selectSingleNode(const WideString& xpath) const;
    IXMLDOMNodeList selectNodes(const WideString& xpath) const;

    // Elements
    WideString tagName() const { return nodeName(); }
    // The attribute's value, or Null when the element has none of that name.
    Variant getAttribute(const WideString& name) const;
    void setAttribute(const WideString& name, const Variant& value);
    void removeAttribute(const WideString& name);
    IXMLDOMNode getAttributeNode(const WideString& name) const;
    // The descendant elements of that tag name ("*" for all), in document order.
    IXMLDOMNodeList getElementsByTagName(const WideString& name) const;

protected:
    friend class IXMLDOMNodeList;
    friend class IXMLDOMNamedNodeMap;
    friend class IXMLDOMDocument;
    IXMLDOMNode(std::shared_ptr<detail::XmlTree> tree, pugi::xml_node_struct* node,
                pugi::xml_attribute_struct* attr = nullptr);
    void RequireNode() const;

    std::shared_ptr<detail::XmlTree> m_tree;
    pugi::xml_node_struct* m_node = nullptr;      // the node, or the attribute's element
    pugi::xml_attribute_struct* m_attr = nullptr; // set for attribute nodes
};

using IXMLDOMElement = IXMLDOMNode;
using IXMLDOMAttribute = IXMLDOMNode;

// A fixed list of nodes (what selectNodes and childNodes answer).
class IXMLDOMNodeList {
public:
    IXMLDOMNodeList() = default;
    explicit operator bool() const { return m_items != nullptr; }
    int length() const;
    // Nil for an index outside the list.
    IXMLDOMNode item(int index) const;

private:
    friend class IXMLDOMNode;
    explicit IXMLDOMNodeList(std::shared_ptr<const std::vector<IXMLDOMNode>> items) : m_items(std::move(items)) {}
    std::shared_ptr<const std::vector<IXMLDOMNode>> m_items;
};

// The attributes of one element, by index in document order or by name.
class IXMLDOMNamedNodeMap {
public:
    IXMLDOMNamedNodeMap() = default;
    explicit operator bool() const { return m_element != nullptr; }
    int length() const;
    IXMLDOMNode item(int index) const;
    IXMLDOMNode getNamedItem(const WideString& name) const;

private:
    friend class IXMLDOMNode;
    explicit IXMLDOMNamedNodeMap(const IXMLDOMNode& element) : m_element(std::make_shared<IXMLDOMNode>(element)) {}
    std::shared_ptr<IXMLDOMNode> m_element;
};

// Why the last load failed; errorCode() 0 means it did not.
struct IXMLDOMParseError {
    int errorCode = 0;
    WideString reason;
    WideString srcText; // the line the parser stopped in
    WideString url;     // the file name given to load, else ''
    int line = 0;       // 1-based, 0 when there was no error
    int linepos = 0;    // 1-based column in that line
    int filepos = 0;    // 0-based character offset
};

// A document. Loading replaces its whole tree; nodes taken from the former
// tree stay valid (the old tree is kept with the document) but are no longer
// in it.
class IXMLDOMDocument : public IXMLDOMNode {
public:
    IXMLDOMDocument() = default;

    // Loading and saving. loadXML takes the text as it stands (its
    // declaration's encoding is not read); load reads a file's bytes in the
    // encoding its declaration names (UTF-8, UTF-16 with a byte-order mark,
    // GB2312/GBK, BIG5, ISO-8859-1). Both answer False for text that does not
    // parse and leave an empty document with parseError set; neither raises.
    bool loadXML(const WideString& text);
    bool load(const Variant& fileName);
    // Writes the document to a file in the encoding its declaration names
    // (UTF-8 without one); raises EXMLDOMError when the file cannot be made.
    void save(const Variant& fileName) const;
    const IXMLDOMParseError& parseError() const;

    // The root element, nil when there is none.
    IXMLDOMElement documentElement() const;

    // Making nodes; they stay outside the tree until appended.
    IXMLDOMElement createElement(const WideString& tagName);
    IXMLDOMNode createTextNode(const WideString& data);
    IXMLDOMNode createComment(const WideString& data);
    IXMLDOMNode createProcessingInstruction(const WideString& target, const WideString& data);

    // Settings the callers switch; only preserveWhiteSpace changes parsing
    // (whitespace-only texts are kept). No DTD is ever read and no external
    // entity resolved, whatever resolveExternals says.
    bool validateOnParse() const;
    void Set_validateOnParse(bool value);
    bool resolveExternals() const;
    void Set_resolveExternals(bool value);
    bool preserveWhiteSpace() const;
    void Set_preserveWhiteSpace(bool value);
    bool async() const;
    void Set_async(bool value);

private:
    friend IXMLDOMDocument CoDOMDocument();
    friend class IXMLDOMNode;
    explicit IXMLDOMDocument(std::shared_ptr<detail::XmlTree> tree);
};

// A new, empty document (the original's CoDOMDocument.Create).
IXMLDOMDocument CoDOMDocument();
