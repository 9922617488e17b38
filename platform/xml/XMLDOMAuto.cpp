#include "platform/xml/XMLDOMAuto.h"

Variant TDOMNodeObject::Wrap(const IXMLDOMNode& node)
{
    if (!node)
        return Variant(std::shared_ptr<IDispatch>());
    if (node.nodeType() == NODE_DOCUMENT)
        return Variant(CreateAutoObject<TDOMDocumentObject>(static_cast<const IXMLDOMDocument&>(node)));
    return Variant(CreateAutoObject<TDOMNodeObject>(node));
}

IXMLDOMNode TDOMNodeObject::Unwrap(const Variant& v)
{
    if ((v.VarType() & varTypeMask) != varDispatch)
        return {};
    auto object = std::dynamic_pointer_cast<TDOMNodeObject>(v.AsDispatch());
    return object ? object->Node() : IXMLDOMNode();
}

Variant TDOMNodeObject::childNodes() { return Variant(CreateAutoObject<TDOMNodeListObject>(m_node.childNodes())); }

Variant TDOMNodeObject::selectNodes(const WideString& xpath)
{
    return Variant(CreateAutoObject<TDOMNodeListObject>(m_node.selectNodes(xpath)));
}

Variant TDOMNodeObject::getElementsByTagName(const WideString& name)
{
    return Variant(CreateAutoObject<TDOMNodeListObject>(m_node.getElementsByTagName(name)));
}

Variant TDOMNodeObject::attributes()
{
    IXMLDOMNamedNodeMap map = m_node.attributes();
    if (!map)
        return Variant(std::shared_ptr<IDispatch>());
    return Variant(CreateAutoObject<TDOMNamedNodeMapObject>(map));
}

void TDOMDocumentObject::Initialize()
{
    // A document made by its ProgID starts empty; one made around an existing
    // document shares it.
    if (!m_doc)
        m_doc = static_cast<const IXMLDOMDocument&>(m_node);
}

Variant TDOMDocumentObject::parseError()
{
    return Variant(CreateAutoObject<TDOMParseErrorObject>(m_doc.parseError()));
}

const TAutoMemberTable& TDOMNodeObject::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TDOMNodeObject>(TAutoObject::ClassMembers())
        .ReadOnly("nodeName", &TDOMNodeObject::nodeName)
        .ReadOnly("nodeType", &TDOMNodeObject::nodeType)
        .Property("nodeValue", &TDOMNodeObject::nodeValue, &TDOMNodeObject::SetNodeValue)
        .Property("text", &TDOMNodeObject::text, &TDOMNodeObject::SetText)
        .ReadOnly("xml", &TDOMNodeObject::xml)
        .ReadOnly("parentNode", &TDOMNodeObject::parentNode)
        .ReadOnly("firstChild", &TDOMNodeObject::firstChild)
        .ReadOnly("lastChild", &TDOMNodeObject::lastChild)
        .ReadOnly("nextSibling", &TDOMNodeObject::nextSibling)
        .ReadOnly("previousSibling", &TDOMNodeObject::previousSibling)
        .ReadOnly("childNodes", &TDOMNodeObject::childNodes)
        .ReadOnly("attributes", &TDOMNodeObject::attributes)
        .ReadOnly("ownerDocument", &TDOMNodeObject::ownerDocument)
        .ReadOnly("tagName", &TDOMNodeObject::nodeName)
        .Method("hasChildNodes", &TDOMNodeObject::hasChildNodes)
        .Method("appendChild", &TDOMNodeObject::appendChild)
        .Method("insertBefore", &TDOMNodeObject::insertBefore)
        .Method("removeChild", &TDOMNodeObject::removeChild)
        .Method("selectSingleNode", &TDOMNodeObject::selectSingleNode)
        .Method("selectNodes", &TDOMNodeObject::selectNodes)
        .Method("getAttribute", &TDOMNodeObject::getAttribute)
        .Method("setAttribute", &TDOMNodeObject::setAttribute)
        .Method("removeAttribute", &TDOMNodeObject::removeAttribute)
        .Method("getAttributeNode", &TDOMNodeObject::getAttributeNode)
        .Method("getElementsByTagName", &TDOMNodeObject::getElementsByTagName);
    return table;
}

const TAutoMemberTable& TDOMDocumentObject::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TDOMDocumentObject>(TDOMNodeObject::ClassMembers())
        .Method("loadXML", &TDOMDocumentObject::loadXML)
        .Method("load", &TDOMDocumentObject::load)
        .Method("save", &TDOMDocumentObject::save)
        .ReadOnly("documentElement", &TDOMDocumentObject::documentElement)
        .ReadOnly("parseError", &TDOMDocumentObject::parseError)
        .Method("createElement", &TDOMDocumentObject::createElement)
        .Method("createTextNode", &TDOMDocumentObject::createTextNode)
        .Method("createComment", &TDOMDocumentObject::createComment)
        .Method("createProcessingInstruction", &TDOMDocumentObject::createProcessingInstruction)
        .Property("validateOnParse", &TDOMDocumentObject::validateOnParse, &TDOMDocumentObject::SetValidateOnParse)
        .Property("resolveExternals", &TDOMDocumentObject::resolveExternals,
                  &TDOMDocumentObject::SetResolveExternals)
        .Property("preserveWhiteSpace", &TDOMDocumentObject::preserveWhiteSpace,
                  &TDOMDocumentObject::SetPreserveWhiteSpace)
        .Property("async", &TDOMDocumentObject::async, &TDOMDocumentObject::SetAsync);
    return table;
}

const TAutoMemberTable& TDOMNodeListObject::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TDOMNodeListObject>(TAutoObject::ClassMembers())
        .ReadOnly("length", &TDOMNodeListObject::length)
        .Method("item", &TDOMNodeListObject::item);
    return table;
}

const TAutoMemberTable& TDOMNamedNodeMapObject::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TDOMNamedNodeMapObject>(TAutoObject::ClassMembers())
        .ReadOnly("length", &TDOMNamedNodeMapObject::length)
        .Method("item", &TDOMNamedNodeMapObject::item)
        .Method("getNamedItem", &TDOMNamedNodeMapObject::getNamedItem);
    return table;
}

const TAutoMemberTable& TDOMParseErrorObject::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TDOMParseErrorObject>(TAutoObject::ClassMembers())
        .ReadOnly("errorCode", &TDOMParseErrorObject::errorCode)
        .ReadOnly("reason", &TDOMParseErrorObject::reason)
        .ReadOnly("srcText", &TDOMParseErrorObject::srcText)
        .ReadOnly("url", &TDOMParseErrorObject::url)
        .ReadOnly("line", &TDOMParseErrorObject::line)
        .ReadOnly("linepos", &TDOMParseErrorObject::linepos)
        .ReadOnly("filepos", &TDOMParseErrorObject::filepos);
    return table;
}

namespace {
TOleClassFactory NewDocument() { return [] { return std::shared_ptr<IDispatch>(CreateAutoObject<TDOMDocumentObject>()); }; }
const TOleClassRegistration regDocument("Msxml2.DOMDocument", NewDocument());
const TOleClassRegistration regDocument3("Msxml2.DOMDocument.3.0", NewDocument());
const TOleClassRegistration regDocument6("Msxml2.DOMDocument.6.0", NewDocument());
const TOleClassRegistration regXmlDom("Microsoft.XMLDOM", NewDocument());
} // namespace
