#pragma once
// The XML DOM as automation objects, for code that drives documents
// late-bound (CreateOleObject("Msxml2.DOMDocument") and member calls by
// name). Each object wraps a handle of XMLDOM.h, so both ways of use see the
// same tree; a node the DOM answers as nil arrives as a dispatch of nothing.
//
//   Variant doc = CreateOleObject("Msxml2.DOMDocument");
//   if (doc.OleFunction("loadXML", u"<a x='1'/>").AsBoolean())
//       AnsiString x = doc.OlePropertyGet("documentElement").OleFunction("getAttribute", "x").AsString();

#include "platform/ole/ComObj.h"
#include "platform/xml/XMLDOM.h"

// A node; documents, lists, attribute maps and the parse error have their
// own classes below.
class TDOMNodeObject : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    explicit TDOMNodeObject(IXMLDOMNode node) : m_node(std::move(node)) {}
    const IXMLDOMNode& Node() const { return m_node; }

    // A Variant for a node: a node object (a document object for the
    // document), or a dispatch of nothing for nil.
    static Variant Wrap(const IXMLDOMNode& node);
    // The node behind a Variant made by Wrap; nil for anything else.
    static IXMLDOMNode Unwrap(const Variant& v);

protected:
    WideString nodeName() { return m_node.nodeName(); }
    int nodeType() { return m_node.nodeType(); }
    Variant nodeValue() { return m_node.nodeValue(); }
    void SetNodeValue(const Variant& v) { m_node.Set_nodeValue(v); }
    WideString text() { return m_node.text(); }
    void SetText(const WideString& v) { m_node.Set_text(v); }
    WideString xml() { return m_node.xml(); }
    Variant parentNode() { return Wrap(m_node.parentNode()); }
    Variant firstChild() { return Wrap(m_node.firstChild()); }
    Variant lastChild() { return Wrap(m_node.lastChild()); }
    Variant nextSibling() { return Wrap(m_node.nextSibling()); }
    Variant previousSibling() { return Wrap(m_node.previousSibling()); }
    bool hasChildNodes() { return m_node.hasChildNodes(); }
    Variant childNodes();
    Variant attributes();
    Variant ownerDocument() { return Wrap(m_node.ownerDocument()); }
    Variant appendChild(const Variant& child) { return Wrap(m_node.appendChild(Unwrap(child))); }
    Variant insertBefore(const Variant& child, const Variant& ref)
    {
        return Wrap(m_node.insertBefore(Unwrap(child), Unwrap(ref)));
    }
    Variant removeChild(const Variant& child) { return Wrap(m_node.removeChild(Unwrap(child))); }
    Variant selectSingleNode(const WideString& xpath) { return Wrap(m_node.selectSingleNode(xpath)); }
    Variant selectNodes(const WideString& xpath);
    Variant getAttribute(const WideString& name) { return m_node.getAttribute(name); }
    void setAttribute(const WideString& name, const Variant& value) { m_node.setAttribute(name, value); }
    void removeAttribute(const WideString& name) { m_node.removeAttribute(name); }
    Variant getAttributeNode(const WideString& name) { return Wrap(m_node.getAttributeNode(name)); }
    Variant getElementsByTagName(const WideString& name);

    IXMLDOMNode m_node;
};

// A document (ProgIDs "Msxml2.DOMDocument", "Msxml2.DOMDocument.3.0",
// "Msxml2.DOMDocument.6.0", "Microsoft.XMLDOM").
class TDOMDocumentObject : public TDOMNodeObject {
    KW_AUTO_MEMBERS()
public:
    TDOMDocumentObject() : TDOMNodeObject(CoDOMDocument()) {}
    explicit TDOMDocumentObject(IXMLDOMDocument doc) : TDOMNodeObject(doc), m_doc(std::move(doc)) {}
    void Initialize() override;
    const IXMLDOMDocument& Document() const { return m_doc; }

private:
    bool loadXML(const WideString& text) { return m_doc.loadXML(text); }
    bool load(const Variant& file) { return m_doc.load(file); }
    void save(const Variant& file) { m_doc.save(file); }
    Variant documentElement() { return Wrap(m_doc.documentElement()); }
    Variant parseError();
    Variant createElement(const WideString& name) { return Wrap(m_doc.createElement(name)); }
    Variant createTextNode(const WideString& data) { return Wrap(m_doc.createTextNode(data)); }
    Variant createComment(const WideString& data) { return Wrap(m_doc.createComment(data)); }
    Variant createProcessingInstruction(const WideString& target, const WideString& data)
    {
        return Wrap(m_doc.createProcessingInstruction(target, data));
    }
    bool validateOnParse() { return m_doc.validateOnParse(); }
    void SetValidateOnParse(bool v) { m_doc.Set_validateOnParse(v); }
    bool resolveExternals() { return m_doc.resolveExternals(); }
    void SetResolveExternals(bool v) { m_doc.Set_resolveExternals(v); }
    bool preserveWhiteSpace() { return m_doc.preserveWhiteSpace(); }
    void SetPreserveWhiteSpace(bool v) { m_doc.Set_preserveWhiteSpace(v); }
    bool async() { return m_doc.async(); }
    void SetAsync(bool v) { m_doc.Set_async(v); }

    IXMLDOMDocument m_doc;
};

class TDOMNodeListObject : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    explicit TDOMNodeListObject(IXMLDOMNodeList list) : m_list(std::move(list)) {}

private:
    int length() { return m_list.length(); }
    Variant item(int index) { return TDOMNodeObject::Wrap(m_list.item(index)); }
    IXMLDOMNodeList m_list;
};

class TDOMNamedNodeMapObject : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    explicit TDOMNamedNodeMapObject(IXMLDOMNamedNodeMap map) : m_map(std::move(map)) {}

private:
    int length() { return m_map.length(); }
    Variant item(int index) { return TDOMNodeObject::Wrap(m_map.item(index)); }
    Variant getNamedItem(const WideString& name) { return TDOMNodeObject::Wrap(m_map.getNamedItem(name)); }
    IXMLDOMNamedNodeMap m_map;
};

class TDOMParseErrorObject : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    explicit TDOMParseErrorObject(IXMLDOMParseError e) : m_error(std::move(e)) {}

private:
    int errorCode() { return m_error.errorCode; }
    WideString reason() { return m_error.reason; }
    WideString srcText() { return m_error.srcText; }
    WideString url() { return m_error.url; }
    int line() { return m_error.line; }
    int linepos() { return m_error.linepos; }
    int filepos() { return m_error.filepos; }
    IXMLDOMParseError m_error;
};
