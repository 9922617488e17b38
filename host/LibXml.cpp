/*
 * Parses XML text into DOM documents that skip validation and reads single values from them; the
 * attribute reader parses its whole text anew on each call and keeps no document.
 */
#include "host/LibXml.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

IXMLDOMDocument NewXmlDocument()
{
    IXMLDOMDocument doc = CoDOMDocument();
    doc.Set_validateOnParse(false);
    return doc;
}

IXMLDOMDocument LoadXmlText(const AnsiString& text)
{
    IXMLDOMDocument doc = NewXmlDocument();
    doc.loadXML(AnsiToWide(text));
    return doc;
}

void ReadXmlAttribute(const AnsiString& XmlText, const AnsiString& Path, const AnsiString& AttrName,
    const AnsiString& Default, AnsiString& Value)
{
    Value = Default;
    try {
        IXMLDOMDocument doc = NewXmlDocument();
        if (!doc.loadXML(AnsiToWide(XmlText)))
            return;
        // Path //Head with AttrName Ver selects //Head/@Ver; a blank AttrName leaves //Head, so
        // the node's own text is read.
        const AnsiString path = Trim(AttrName).IsEmpty() ? Path : Path + "/@" + AttrName;
        IXMLDOMNode node = doc.documentElement().selectSingleNode(AnsiToWide(path));
        if (node)
            Value = WideToAnsi(node.text());
    } catch (const Exception&) {
        Value = Default;
    }
}
