#pragma once
// Forward declarations of the XML DOM's types.

class IXMLDOMNode;
class IXMLDOMDocument;
class IXMLDOMNodeList;
class IXMLDOMNamedNodeMap;
struct IXMLDOMParseError;
using IXMLDOMElement = IXMLDOMNode;
using IXMLDOMAttribute = IXMLDOMNode;
