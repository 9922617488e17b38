#pragma once
// Small XML routines shared across the program: a DOM document that does
// not validate on parse, one loaded from a text, and one attribute (or
// node) read out of an XML text with a default.
//
//   AnsiString v;
//   ReadXmlAttribute(text, "//Head", "Ver", "1", v);   // "1" when absent or broken

#include "platform/xml/XMLDOM.h"

IXMLDOMDocument NewXmlDocument();
// NewXmlDocument, then the text parsed (check parseError on failure).
IXMLDOMDocument LoadXmlText(const AnsiString& text);
// Value := the text of Path/@AttrName (of Path itself when AttrName is
// blank) under the document element, or Default when nothing is selected,
// the text does not parse or anything else fails.
void ReadXmlAttribute(const AnsiString& XmlText, const AnsiString& Path, const AnsiString& AttrName,
    const AnsiString& Default, AnsiString& Value);
