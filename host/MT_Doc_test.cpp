/*
 * Exercises the settings document against a small real form instead of mocks. SetUp builds the
 * form, its controls and an open data set; a test then loads XML through Settings and Load,
 * applies it, and reads the outcome from the controls and fields. Other cases cover the empty
 * document, ID lists, attribute reads and the file round trip. The fixture holds the form and the
 * document, and TearDown frees both.
 */
#include "host/LibXml.h"
#include "host/MT_Doc.h"

#include "host/HostTesting_test.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/grids/DBGrids.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/gridkit/wwdbcomb.h"

#include <gtest/gtest.h>

namespace {

using host_testing::THostFixture;

// The rest argument lands after Components, directly under the root, which is where the grid
// methods look for an element named after the grid.
AnsiString Settings(const char* components, const char* rest = "")
{
    return GB(std::string("<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User CompanyID=\"\" ProgID=\"\"><Components>")
        + components + "</Components>" + rest + "</MT_User>");
}

// A document form as the settings see it: a head and a foot panel, a page
// control of two pages, a few controls and a body grid over a data set.
class ScreenSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = New<TForm>(nullptr);
        form->SetName("frmKWAT27");
        pnlHead = Add<TPanel>("pnlHead");
        pnlFoot = Add<TPanel>("pnlFoot");
        pgHead = Add<TPageControl>("pgHead");
        // Both pages belong to the form. Page 1 is tbsUDF, and the caption it gets below lets the
        // tests reach it by name as well as by caption.
        for (const char* name : {"tbsHead1", "tbsUDF"}) {
            auto* page = New<TTabSheet>(form);
            page->SetName(name);
            page->SetPageControl(pgHead);
        }
        pgHead->Pages(1)->SetCaption(GB("自定义信息"));
        edCode = Add<TEdit>("edCode");
        // The Left of 10 is the mark by which the bad-value test recognises an unchanged form.
        edCode->SetBounds(10, 10, 100, 21);
        btnSave = Add<TButton>("btnSave");
        cds = New<TClientDataSet>(form);
        cds->SetName("cdsBody1");
        // The order of these definitions is the starting order of the fields, on which the
        // expected order in the Index test depends. TB099 is the memo field that the settings
        // skip.
        cds->FieldDefs()->Add("TB004", ftString, 10);
        cds->FieldDefs()->Add("TB005", ftString, 10);
        cds->FieldDefs()->Add("TB006", ftString, 10);
        cds->FieldDefs()->Add("TB099", ftMemo);
        cds->FieldDefs()->Add("UDF01", ftString, 10);
        cds->CreateDataSet();
        src = New<TDataSource>(form);
        src->SetDataSet(cds);
        // The name has to equal the element name gdBody in the XML, since ApplyUDFDefaults finds
        // its settings by the grid's name.
        grid = Add<TDBGrid>("gdBody");
        grid->SetDataSource(src);
    }
    // Freeing the form also frees the components it owns, so they are not freed one by one. A test
    // may have made no document, hence the check.
    void TearDown() override
    {
        form->Free();
        if (doc)
            doc->Free();
    }
    // Makes the form both owner and parent: ownership lets FindComponent find the control by name,
    // while the parent places it on the form. The data set and data source are not controls and
    // are created directly.
    template<typename T>
    T* Add(const char* name)
    {
        T* c = New<T>(form);
        c->SetName(name);
        c->SetParent(form);
        return c;
    }
    // Replaces the pointer without freeing an earlier document, so a test calls it once at most.
    void Load(const AnsiString& text)
    {
        doc = TMT_Doc::CreateFromXml(text);
    }

    THostFixture fx;
    TForm* form = nullptr;
    TPanel* pnlHead = nullptr;
    TPanel* pnlFoot = nullptr;
    TPageControl* pgHead = nullptr;
    TEdit* edCode = nullptr;
    TButton* btnSave = nullptr;
    TClientDataSet* cds = nullptr;
    TDataSource* src = nullptr;
    TDBGrid* grid = nullptr;
    TMT_Doc* doc = nullptr;
};

TEST_F(ScreenSettingsTest, TheEmptyDocumentIsOneLineWithItsComment)
{
    doc = New<TMT_Doc>();
    // The DOM writes its top-level nodes on lines of their own.
    EXPECT_EQ(AnsiToUtf8(StringReplace(doc->Xml(), "\r\n", "", {rfReplaceAll}), 936),
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><!-- KorvelERP用户设置 -->"
        "<MT_User CompanyID=\"\" ProgID=\"\"><Components/></MT_User>");
    EXPECT_TRUE(doc->ComponentsNode);
}

TEST_F(ScreenSettingsTest, ComponentsAndTheFormItselfTakeTheirProperties)
{
    // The component edGone does not exist on the form, so its entry has to be skipped without an
    // error and without stopping the others.
    Load(Settings("<Component ID=\"frmKWAT27\"><Caption>来料检验</Caption><Width>640</Width></Component>"
                  "<Component ID=\"edCode\"><Left>120</Left><Hint>品号</Hint><Parent>单尾</Parent></Component>"
                  "<Component ID=\"btnSave\"><Parent>自定义信息</Parent><DisplayLabel>存档</DisplayLabel></Component>"
                  "<Component ID=\"edGone\"><Left>1</Left></Component>"));
    doc->ApplyToForm(form);
    EXPECT_EQ(form->Caption(), GB("来料检验"));
    EXPECT_EQ(form->Width(), 640);
    EXPECT_EQ(edCode->Left(), 120);
    EXPECT_EQ(edCode->Hint(), GB("品号"));
    EXPECT_EQ(edCode->Parent(), pnlFoot);
    EXPECT_EQ(btnSave->Parent(), pgHead->Pages(1)); // by the page's caption
    EXPECT_EQ(btnSave->Caption(), GB("存档"));
    // These reads come from the document, not from the control: Top has a value on the control but
    // no element in the XML, so the answer is empty.
    EXPECT_EQ(doc->GetComponentValue("edCode", "Left"), "120");
    EXPECT_EQ(doc->GetComponentValue("edCode", "Top"), "");
}

TEST_F(ScreenSettingsTest, ParentAndVisibilityFollowTheirSpecialNames)
{
    // The cases run in order on the same control, and the visibility cases alternate between
    // hidden and shown. "Yes" and the empty value therefore have to bring back a control that the
    // case before them hid. The last case goes through the published Visible property rather than
    // DCVisible.
    struct Case {
        const char* name;
        const char* value;
        std::function<bool()> holds;
    } cases[] = {
        {"Parent", "Header", [&] { return edCode->Parent() == pnlHead; }},
        {"Parent", "Tail", [&] { return edCode->Parent() == pnlFoot; }},
        {"Parent", "tbsUDF", [&] { return edCode->Parent() == pgHead->Pages(1); }},
        {"DCVisible", "false", [&] { return !edCode->Visible(); }},
        {"DCVisible", "Yes", [&] { return edCode->Visible(); }},
        {"DCVisible", "F", [&] { return !edCode->Visible(); }},
        {"DCVisible", "", [&] { return edCode->Visible(); }},
        {"Visible", "0", [&] { return !edCode->Visible(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        if (!doc)
            doc = New<TMT_Doc>();
        doc->SetComponentProperty(edCode, c.name, c.value);
        EXPECT_TRUE(c.holds());
    }
    doc->SetComponentProperty(pgHead->Pages(1), "DCVisible", "N");
    EXPECT_FALSE(pgHead->Pages(1)->TabVisible());
}

TEST_F(ScreenSettingsTest, RightsPropertiesAreNotTakenFromTheSettings)
{
    // The button starts disabled, so a stored Enabled of Y would show if it were applied. Left
    // still changes, which shows that a single property is skipped and not the whole component.
    btnSave->SetEnabled(false);
    Load(Settings("<Component ID=\"btnSave\"><Enabled>Y</Enabled><Left>7</Left></Component>"));
    doc->ApplyToForm(form);
    EXPECT_FALSE(btnSave->Enabled());
    EXPECT_EQ(btnSave->Left(), 7);
}

TEST_F(ScreenSettingsTest, ABadValueLeavesTheFormAsItWasAndIsLogged)
{
    // The valid Left comes before the bad Top, so setting values while still checking would
    // already have moved edCode to 120.
    Load(Settings("<Component ID=\"edCode\"><Left>120</Left></Component>"
                  "<Component ID=\"btnSave\"><Top>abc</Top></Component>"));
    EXPECT_THROW(doc->ApplyToForm(form), EConvertError);
    EXPECT_EQ(edCode->Left(), 10);
    EXPECT_FALSE(ApplyUserSettings(doc, form));
    EXPECT_EQ(edCode->Left(), 10);
    EXPECT_TRUE(fx.LogExists("Alert_MT_Doc_20261217.log"));
}

TEST_F(ScreenSettingsTest, GridFieldsTakeTheirSettingsAndIndexesInTextOrder)
{
    Load(Settings("", "<gdBody>"
                      "<Field ID=\"TB004\"><Index>2</Index><DisplayLabel>品号</DisplayLabel></Field>"
                      "<Field ID=\"TB005\"><Index>10</Index><DisplayWidth>12</DisplayWidth></Field>"
                      "<Field ID=\"TB006\"><Index>9</Index><Visible>N</Visible></Field>"
                      "<Field ID=\"TB099\"><DisplayLabel>备注</DisplayLabel></Field>"
                      "</gdBody>"));
    std::string order;
    // Applied as 10, 2, 9: TB005 goes last, then TB004 to 2, then TB006 to
    // the end again.
    doc->ApplyToGrid(grid, "gdBody");
    // The fields' published Index is set twice. The first pass, in field order, leaves TB004,
    // TB099, UDF01, TB005, TB006; the sorted pass then moves TB005, TB004 and TB006 to reach the
    // order expected here. Sorting by number would apply 2, 9, 10 and end with TB005 last.
    for (int i = 0; i < cds->FieldCount(); ++i)
        order += cds->Fields().Fields(i)->FieldName().str() + ";";
    EXPECT_EQ(order, "TB099;UDF01;TB004;TB005;TB006;");
    EXPECT_EQ(cds->FieldByName("TB004")->DisplayLabel(), GB("品号"));
    EXPECT_EQ(cds->FieldByName("TB005")->DisplayWidth(), 12);
    EXPECT_FALSE(cds->FieldByName("TB006")->Visible());
    EXPECT_EQ(cds->FieldByName("TB099")->DisplayLabel(), "TB099"); // memo fields are left alone
    EXPECT_EQ(doc->GetFieldValue("gdBody", "TB005", "DisplayWidth"), "12");
}

TEST_F(ScreenSettingsTest, DefaultTextsFillNewRecords)
{
    // The name contains UDF so that the combo accepts Items, and Left is 50 because a combo at 0
    // or less gives no default.
    auto* cbo = Add<TwwDBComboBox>("cboUDF01");
    cbo->SetBounds(50, 10, 80, 21);
    cbo->SetDataSource(src);
    cbo->SetDataField("TB005");
    // The line break is written as character references because an XML parser reduces a literal
    // one to a line feed, and Items replaces only the full CR LF pair. The tag defaultText also
    // checks that its case does not matter.
    Load(Settings("<Component ID=\"cboUDF01\"><defaultText>MA</defaultText><Items>A&#13;&#10;B</Items></Component>",
        "<gdBody><Field ID=\"cdsBody1UDF01\"/><Field ID=\"UDF01\"><ControlType>Combo</ControlType>"
        "<DefaultText>Y</DefaultText></Field><Field ID=\"TB004\"><ControlType>Combo</ControlType>"
        "<DefaultText>N</DefaultText></Field></gdBody>"));
    // A record has to be open first, since the default methods write to the current one.
    cds->Append();
    doc->ApplyDefaultTexts(form);
    doc->ApplyUDFDefaults(grid);
    EXPECT_EQ(cds->FieldByName("TB005")->AsString(), "MA");
    EXPECT_EQ(cds->FieldByName("UDF01")->AsString(), "Y");
    EXPECT_TRUE(cds->FieldByName("TB004")->IsNull()); // not a user-defined field
    cds->Cancel();
    cds->Append();
    cbo->SetLeft(0); // a combo moved out of sight gives no default
    doc->ApplyDefaultTexts(form);
    EXPECT_TRUE(cds->FieldByName("TB005")->IsNull());
    cds->Cancel();
    doc->ApplyToForm(form);
    EXPECT_EQ(cbo->Items()->Text(), "A\tB\r\n");
}

TEST_F(ScreenSettingsTest, IdListsAndAttributeReads)
{
    Load(Settings("", "<gdBody><Field ID=\"cdsBody1UDF01\"/><Field ID=\"cdsBody1UDF02\"/></gdBody>"));
    // The path is relative to the root element, and each 13-character ID is cut to its last five
    // characters.
    EXPECT_EQ(doc->GetIdList("gdBody/Field"), "UDF01,UDF02");
    // An ID with both kinds of quotes is still found.
    doc->FindById(doc->ComponentsNode, "Component", "a'b\"c", true);
    EXPECT_TRUE(doc->FindById(doc->ComponentsNode, "Component", "a'b\"c", false));
    AnsiString value;
    // Four outcomes are covered: the attribute's value, the element's text when the attribute name
    // is a blank, and the default for both a missing element and a text that does not parse.
    ReadXmlAttribute("<a><b v='1'>t</b></a>", "b", "v", "d", value);
    EXPECT_EQ(value, "1");
    ReadXmlAttribute("<a><b v='1'>t</b></a>", "b", " ", "d", value);
    EXPECT_EQ(value, "t");
    ReadXmlAttribute("<a><b v='1'>t</b></a>", "c", "v", "d", value);
    EXPECT_EQ(value, "d");
    ReadXmlAttribute("<a><b", "b", "v", "d", value);
    EXPECT_EQ(value, "d");
}

TEST_F(ScreenSettingsTest, TheUsersFileIsReadAndWrittenBackAndABrokenOneIgnored)
{
    const AnsiString file = "C:\\Varnel\\c_data\\zhang\\KWAT27.xml";
    ASSERT_TRUE(ForceDirectories("C:\\Varnel\\c_data\\zhang"));
    EXPECT_EQ(ReadUserSettingsFile(file), nullptr); // none yet
    doc = New<TMT_Doc>();
    IXMLDOMNode c = doc->FindById(doc->ComponentsNode, "Component", "edCode", true);
    IXMLDOMNode left = doc->FindChild(c, "Caption", true);
    left.Set_text(AnsiToWide(GB("品号")));
    ASSERT_TRUE(WriteUserSettingsFile(doc, file));
    // A second document comes from the file, so the Chinese caption has passed through the GB2312
    // bytes and back. It is freed by hand, as the fixture frees only doc.
    TMT_Doc* again = ReadUserSettingsFile(file);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetComponentValue("edCode", "Caption"), GB("品号"));
    again->Free();
    // Asserted before the broken files are tried, to show that a file that does not exist yet is
    // no reason for an alert.
    EXPECT_FALSE(fx.LogExists("Alert_MT_Doc_20261217.log"));

    // The first text fails to parse; the second parses but has the wrong root. Both have to end in
    // nullptr and not in an exception.
    for (const char* broken : {"<MT_User><Components>", "<Other><Components/></Other>"}) {
        SCOPED_TRACE(broken);
        fx.WriteFile(file, broken);
        EXPECT_EQ(ReadUserSettingsFile(file), nullptr);
    }
    EXPECT_TRUE(fx.LogExists("Alert_MT_Doc_20261217.log"));
}

} // namespace
