/*
 * Tests that fix how the DOM handles behave when XML is parsed, searched with XPath, built by
 * hand, detached, printed and saved. The typed tests start from CoDOMDocument, and the last one
 * repeats the main steps through late-bound Variant calls. No document is shared between tests, so
 * they can run in any order. Within a test the order matters, because a later load replaces the
 * tree and the parse error that earlier checks looked at.
 */
#include "platform/xml/XMLDOM.h"
#include "platform/xml/XMLDOMAuto.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/TempFolderTesting_test.h"

#include <gtest/gtest.h>

namespace {

using testing_rtl::ReadLocalFile;
using testing_rtl::TPinnedDrives;
using testing_rtl::WriteLocalFile;

// Used where a literal holds Chinese text; plain ASCII values use u"" literals directly.
WideString U(const char* utf8) { return WideString::FromUtf8(utf8); }

TEST(IXMLDOMDocument, LoadXMLGivesElementsAttributesAndXPath)
{
    IXMLDOMDocument doc = CoDOMDocument();
    ASSERT_TRUE(doc.loadXML(U("<TfrmA Caption='检验'><pnl><edtA Hint='h'/></pnl><sCompany Msg='公司'/></TfrmA>")));
    IXMLDOMElement root = doc.documentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.nodeName(), u"TfrmA");
    EXPECT_EQ(root.attributes().length(), 1);
    EXPECT_EQ(root.attributes().item(0).nodeName(), u"Caption");
    EXPECT_EQ(root.attributes().item(0).text(), U("检验"));
    EXPECT_EQ(root.attributes().item(0).nodeType(), NODE_ATTRIBUTE);
    // An index just past the end gives a handle that tests false, not an exception.
    EXPECT_FALSE(root.attributes().item(1));

    EXPECT_EQ(doc.selectSingleNode(u"//sCompany/@Msg").text(), U("公司"));
    EXPECT_EQ(root.selectSingleNode(u"//edtA").attributes().getNamedItem(u"Hint").text(), u"h");
    EXPECT_FALSE(root.selectSingleNode(u"//nothing"));
    // The four are TfrmA, pnl, edtA and sCompany, since * matches elements and not attributes.
    // childNodes below counts only pnl and sCompany, as edtA sits one level deeper.
    EXPECT_EQ(doc.selectNodes(u"//*").length(), 4);
    EXPECT_EQ(root.childNodes().length(), 2);
    // A missing attribute reads as Null, which callers can tell apart from one that is present but
    // empty.
    EXPECT_TRUE(root.getAttribute(u"Missing").IsNull());
    EXPECT_EQ(root.getAttribute(u"Caption").AsWideString(), U("检验"));
}

TEST(IXMLDOMDocument, BadXMLAnswersFalseWithTheParseError)
{
    IXMLDOMDocument doc = CoDOMDocument();
    // Loading a good document first lets the documentElement check below show that a failed load
    // also drops the previous tree.
    ASSERT_TRUE(doc.loadXML(u"<a/>"));
    EXPECT_FALSE(doc.loadXML(u"<a>\n  <b></a>"));
    const IXMLDOMParseError& e = doc.parseError();
    EXPECT_NE(e.errorCode, 0);
    EXPECT_FALSE(e.reason.IsEmpty());
    EXPECT_EQ(e.line, 2);
    EXPECT_FALSE(doc.documentElement());

    // Empty input is a parse failure, not an empty document.
    EXPECT_FALSE(doc.loadXML(u""));
    EXPECT_NE(doc.parseError().errorCode, 0);
    EXPECT_TRUE(doc.loadXML(u"<ok/>"));
    EXPECT_EQ(doc.parseError().errorCode, 0);
}

TEST(IXMLDOMDocument, BadXPathRaises)
{
    IXMLDOMDocument doc = CoDOMDocument();
    ASSERT_TRUE(doc.loadXML(u"<a/>"));
    // A malformed expression throws, unlike a valid one that matches nothing.
    EXPECT_THROW(doc.selectNodes(u"//["), EXMLDOMError);
}

TEST(IXMLDOMDocument, BuiltDocumentPrintsAsOneLinePerTopLevelNode)
{
    IXMLDOMDocument doc = CoDOMDocument();
    doc.appendChild(doc.createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"GB2312\""));
    IXMLDOMElement root = doc.createElement(u"MT_User");
    // An empty string still creates the attribute, printed as CompanyID="".
    root.setAttribute(u"CompanyID", Variant(""));
    doc.appendChild(root);
    IXMLDOMElement comp = doc.createElement(u"Components");
    root.appendChild(comp);
    // The handle made before appending still reaches the node in the tree.
    comp.setAttribute(u"n", Variant(2));
    // CRLF follows the processing instruction and the root, but nothing is added around the nested
    // Components.
    EXPECT_EQ(doc.xml(),
              u"<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<MT_User CompanyID=\"\"><Components n=\"2\"/></MT_User>\r\n");
    EXPECT_EQ(doc.selectNodes(u"//Components").length(), 1);
    EXPECT_EQ(comp.parentNode(), root);
    // A document takes one root element, and a node cannot go under its own descendant, as that
    // would make a cycle.
    EXPECT_THROW(doc.appendChild(doc.createElement(u"Second")), EXMLDOMError);
    EXPECT_THROW(comp.appendChild(root), EXMLDOMError);
}

TEST(IXMLDOMDocument, RemovedAndUnappendedNodesStayUsableAndOutOfSearches)
{
    IXMLDOMDocument doc = CoDOMDocument();
    ASSERT_TRUE(doc.loadXML(u"<a><b/><c/></a>"));
    // Shares its name with the parsed b, so a count of 1 shows that a created node is not searched
    // until it is appended.
    IXMLDOMElement loose = doc.createElement(u"b");
    EXPECT_EQ(doc.selectNodes(u"//b").length(), 1);
    EXPECT_FALSE(loose.parentNode());
    IXMLDOMNode b = doc.selectSingleNode(u"//b");
    IXMLDOMNode removed = doc.documentElement().removeChild(b);
    EXPECT_EQ(removed, b);
    EXPECT_EQ(doc.documentElement().xml(), u"<a><c/></a>");
    b.setAttribute(u"x", Variant("1"));
    // Appending puts b last, so the order changes from b, c to c, b, and the attribute set while
    // it was detached comes along.
    doc.documentElement().appendChild(b);
    EXPECT_EQ(doc.documentElement().xml(), u"<a><c/><b x=\"1\"/></a>");
}

TEST(IXMLDOMDocument, ReloadKeepsOldNodesAliveAndCopiesOfTheDocumentCurrent)
{
    IXMLDOMDocument doc = CoDOMDocument();
    // Copied before any load, so it sees the new tree only if both handles share one document.
    IXMLDOMDocument copy = doc;
    ASSERT_TRUE(doc.loadXML(u"<a><b>old</b></a>"));
    IXMLDOMNode oldB = doc.selectSingleNode(u"//b");
    ASSERT_TRUE(doc.loadXML(u"<n><b>new</b></n>"));
    EXPECT_EQ(oldB.text(), u"old");
    EXPECT_EQ(copy.selectSingleNode(u"//b").text(), u"new");
    EXPECT_EQ(copy.documentElement().nodeName(), u"n");
}

TEST(IXMLDOMDocument, TextJoinsDescendantsAndSetTextReplacesChildren)
{
    IXMLDOMDocument doc = CoDOMDocument();
    ASSERT_TRUE(doc.loadXML(u"<a>x<b>y</b><![CDATA[<z>]]></a>"));
    EXPECT_EQ(doc.documentElement().text(), u"xy<z>");
    // The old text, the b element and the CDATA section all go; the b in the result is plain text,
    // and & is escaped on output.
    doc.documentElement().Set_text(u"a&b");
    EXPECT_EQ(doc.documentElement().xml(), u"<a>a&amp;b</a>");
}

TEST(IXMLDOMDocument, LoadAndSaveFilesInTheirDeclaredEncoding)
{
    TPinnedDrives drives;
    const std::string gbDoc = GB("<?xml version=\"1.0\" encoding=\"GB2312\"?><a t=\"用户\"/>").str();
    WriteLocalFile(drives.C() / "gb.xml", gbDoc);
    // This file has a UTF-8 byte order mark and no declaration; the bytes E7 94 A8 are the
    // character 用.
    WriteLocalFile(drives.C() / "u8.xml", "\xEF\xBB\xBF<a t=\"\xE7\x94\xA8\"/>");

    IXMLDOMDocument doc = CoDOMDocument();
    ASSERT_TRUE(doc.load(Variant("C:\\gb.xml")));
    EXPECT_EQ(doc.documentElement().getAttribute(u"t").AsWideString(), U("用户"));
    doc.documentElement().setAttribute(u"t", Variant(U("设置")));
    doc.save(Variant("C:\\out.xml"));
    // Compares raw bytes, so it checks that save encodes the text as the loaded declaration says.
    EXPECT_EQ(ReadLocalFile(drives.C() / "out.xml"),
              GB("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<a t=\"设置\"/>\r\n").str());

    ASSERT_TRUE(doc.load(Variant("C:\\u8.xml")));
    EXPECT_EQ(doc.documentElement().getAttribute(u"t").AsWideString(), U("用"));

    // A missing file is reported like bad XML, by false and a parse error, with url keeping the
    // requested path.
    EXPECT_FALSE(doc.load(Variant("C:\\missing.xml")));
    EXPECT_NE(doc.parseError().errorCode, 0);
    EXPECT_EQ(doc.parseError().url, u"C:\\missing.xml");
}

TEST(TDOMDocumentObject, LateBoundCallsReachTheSameTree)
{
    Variant doc = CreateOleObject("Msxml2.DOMDocument");
    EXPECT_FALSE(doc.OleFunction("loadXML", u"<a><b").AsBoolean());
    EXPECT_NE(doc.OlePropertyGet("parseError").OlePropertyGet("errorCode").AsInteger(), 0);
    ASSERT_TRUE(doc.OleFunction("loadXML", u"<a x='1'><b/></a>").AsBoolean());
    Variant root = doc.OlePropertyGet("documentElement");
    EXPECT_EQ(root.OleFunction("getAttribute", u"x").AsString(), "1");
    Variant e = doc.OleFunction("createElement", u"c");
    e.OleProcedure("setAttribute", u"y", 2);
    root.OleFunction("appendChild", e);
    EXPECT_EQ(doc.OleFunction("selectNodes", u"/a/*").OlePropertyGet("length").AsInteger(), 2);
    EXPECT_EQ(doc.OleFunction("selectSingleNode", u"//c/@y").OlePropertyGet("text").AsString(), "2");
    Variant none = doc.OleFunction("selectSingleNode", u"//zz");
    // No match comes back as a dispatch Variant holding a null pointer, so late-bound callers must
    // test the pointer and not the Variant type.
    EXPECT_EQ(none.VarType(), varDispatch);
    EXPECT_EQ(none.AsDispatch(), nullptr);
    EXPECT_EQ(root.OlePropertyGet("attributes").OleFunction("item", 0).OlePropertyGet("nodeName").AsString(), "x");
    // Single quotes in the source print as double quotes, and the integer 2 prints as text.
    EXPECT_EQ(doc.OlePropertyGet("xml").AsString(), "<a x=\"1\"><b/><c y=\"2\"/></a>\r\n");
}

} // namespace
