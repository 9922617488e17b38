// The colour-rule collections: reading the rule text, the colour strings'
// values, colouring a control and a grid's rows and cells.

#include "framework/libColormanage.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/grids/DBGrids.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <gtest/gtest.h>

namespace {

// Read by part, the head yields three items, since only the second edCode entry is enabled. The
// fixture's form has no gdHead or edGone, and edGone also has no conditions, so the head covers a
// rule without a component and one without children. The body pairs a whole-grid rule with a rule
// for one column.
const char* kRules = R"(<colormanager>
  <head>
    <component name="gdHead" enable="Y">
      <condition value="TA011 = '3'" colorx="255" bkcolor="$00FFFF" msg="拒收"/>
      <condition value="TA014 = 'Y'" colorx="32768" bkcolor=""/>
    </component>
    <component name="edCode" enable="N"><condition value="1=1" colorx="1" bkcolor="2"/></component>
    <component name="edCode" enable="Y"><condition value="1=1" colorx="1" bkcolor="2"/></component>
    <component name="edGone" enable="Y"/>
  </head>
  <body>
    <component name="gdBody1" enable="Y"><condition value="TB010 = 'N'" colorx="" bkcolor="65535"/></component>
    <component name="cdsBody1TB005" enable="Y"><condition value="TB005 &gt; 100" colorx="255" bkcolor=""/></component>
  </body>
</colormanager>)";

// The form owns every control and data set here, so the raw pointers stay valid until TearDown
// frees it. The rule collections are locals of the test bodies and go first, so they never outlive
// the components they point to.
class ColourRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = New<TForm>(nullptr);
        form->SetName("frmColours");
        edCode = New<TEdit>(form);
        // Component names are what ties a rule to the form, so they must match the names in kRules
        // exactly.
        edCode->SetName("edCode");
        edCode->SetParent(form);
        gdBody1 = New<TDBGrid>(form);
        gdBody1->SetName("gdBody1");
        gdBody1->SetParent(form);
        body = New<TClientDataSet>(form);
        // Part of the rule's key: the fields get no component name of their own here, so TB005 is
        // looked up as this name plus the field name, cdsBody1TB005.
        body->SetName("cdsBody1");
        body->FieldDefs()->Add("TB004", ftString, 6);
        body->FieldDefs()->Add("TB005", ftFloat);
        body->CreateDataSet();
        // Stands in for the server's answer: the key column TB004, then one string column per body
        // rule, named exactly like the rule, because the colouring finds its string by that name.
        colours = New<TClientDataSet>(form);
        colours->FieldDefs()->Add("TB004", ftString, 6);
        colours->FieldDefs()->Add("gdBody1", ftString, 255);
        colours->FieldDefs()->Add("cdsBody1TB005", ftString, 255);
        colours->CreateDataSet();
    }
    void TearDown() override { form->Free(); }
    // Adds the colour strings of one body row: key selects the record, row is for the whole grid
    // line and cell for the TB005 column. An empty string asks for no colouring.
    void ColourRow(const char* key, const char* row, const char* cell)
    {
        colours->Append();
        colours->FieldByName("TB004")->SetAsString(key);
        colours->FieldByName("gdBody1")->SetAsString(row);
        colours->FieldByName("cdsBody1TB005")->SetAsString(cell);
        colours->Post();
    }

    TForm* form = nullptr;
    TEdit* edCode = nullptr;
    TDBGrid* gdBody1 = nullptr;
    TClientDataSet* body = nullptr;
    TClientDataSet* colours = nullptr;
};

TEST_F(ColourRulesTest, TheRuleTextGivesTheEnabledComponentsOfOnePart)
{
    TOwned<TColorComponents> head(TColorComponents::CreateFromXml(form, "head", AnsiString(GB(kRules))));
    ASSERT_EQ(head->Count(), 3);
    EXPECT_EQ(head->Items(0)->Name, "gdHead");
    // A rule whose component is missing stays in the collection with a null pointer, so code that
    // uses Component has to check it.
    EXPECT_EQ(head->Items(0)->Component, nullptr) << "the form has no such component";
    ASSERT_EQ(head->Items(0)->Conditions->Count(), 2);
    TColorCondition* c = head->Items(0)->Conditions->Items(0);
    EXPECT_EQ(c->Value, "TA011 = '3'");
    EXPECT_EQ(c->ColorX, "255");
    EXPECT_EQ(c->BkColor, "$00FFFF");
    EXPECT_EQ(c->Msg, GB("拒收"));
    EXPECT_EQ(head->Items(0)->Conditions->Items(1)->Msg, "");
    EXPECT_EQ(head->Items(1)->Component, edCode);
    EXPECT_EQ(head->Items(2)->Conditions->Count(), 0);

    TOwned<TColorComponents> bodyRules(TColorComponents::CreateFromXml(form, "body", AnsiString(GB(kRules))));
    ASSERT_EQ(bodyRules->Count(), 2);
    EXPECT_EQ(bodyRules->Items(0)->Component, gdBody1);
    EXPECT_EQ(bodyRules->Items(0)->BodyFieldName, "");
    // Both body rules point to the same grid; only BodyFieldName tells the row rule (empty) from
    // the column rule, which is why FindComponent takes both names.
    EXPECT_EQ(bodyRules->Items(1)->Component, gdBody1);
    EXPECT_EQ(bodyRules->Items(1)->BodyFieldName, "cdsBody1TB005");
    EXPECT_EQ(bodyRules->FindComponent("gdBody1", "cdsBody1TB005"), bodyRules->Items(1));
    EXPECT_EQ(bodyRules->FindComponent("gdBody1", ""), bodyRules->Items(0));
    EXPECT_EQ(bodyRules->FindByField("cdsBody1TB005"), bodyRules->Items(1));
    // One character short of an existing name, so a prefix match would be caught here.
    EXPECT_EQ(bodyRules->FindByField("cdsBody1TB00"), nullptr);

    // The elements are left unclosed, so loading must raise; reaching ADD_FAILURE means the broken
    // text was accepted.
    try {
        TColorComponents::CreateFromXml(form, "head", "<colormanager><head>");
        ADD_FAILURE() << "read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), GB("颜色管理xml格式错误"));
    }
}

TEST(TColorComponent, ValuesAreFoundByTheirWholeName)
{
    // The third case hides "colorx=1" inside the msg value: items end at ";", so the answer has to
    // be 255 from the real colorx item. The fourth puts a longer name ending in bkcolor first, and
    // the fifth ends without a ";".
    struct Case {
        const char* colours;
        const char* name;
        const char* value;
    } cases[] = {
        {"bkcolor=255;colorx=$FF0000;", "colorx", "$FF0000"},
        {"bkcolor=';colorx=32768;", "bkcolor", ""},
        {"msg=see colorx=1;colorx=255;", "colorx", "255"},
        {"xbkcolor=1;bkcolor=2;", "bkcolor", "2"},
        {"bold=Y;italic=N", "italic", "N"},
        {"bkcolor=255;", "colorx", ""},
        {"", "bkcolor", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        EXPECT_EQ(TColorComponent::GetColorValue(c.colours, c.name), c.value);
    }
    EXPECT_EQ(InvertColor(TColor(0x00FFFFFF)), clBlack);
    // The top byte 0x12 is dropped and the others are subtracted from 255: 0x34 gives 0xCB, 0x56
    // gives 0xA9 and 0x78 gives 0x87.
    EXPECT_EQ(InvertColor(TColor(0x12345678)), TColor(0x00CBA987));
}

TEST_F(ColourRulesTest, AControlTakesTheBackgroundOnlyOverAPlainOneAndAFaultResetsIt)
{
    TOwned<TColorComponents> head(TColorComponents::CreateFromXml(form, "head", AnsiString(GB(kRules))));
    // Index 1 is edCode, as the disabled entry of the same name was not read.
    TColorComponent* item = head->Items(1);
    // own is the control's colour before colouring. White, clWindow and clHighlightText count as
    // plain and take the bkcolor, while clBtnFace keeps itself and only the font changes. White on
    // white turns the font black by inversion. "red" is not a readable colour, so even the
    // clBtnFace control ends up white with black text.
    struct Case {
        TColor own;
        const char* colours;
        TColor color, font;
        bool bold;
    } cases[] = {
        {clWhite, "bkcolor=255;colorx=$FF0000;bold=Y;", 255, 0xFF0000, true},
        {clWindow, "bkcolor=255;colorx=';", 255, clWindowText, false},
        {clHighlightText, "bkcolor=255;", 255, clWindowText, false},
        {clBtnFace, "bkcolor=255;colorx=255;", clBtnFace, 255, false},
        {clWhite, "bkcolor=$FFFFFF;colorx=$FFFFFF;", clWhite, clBlack, false},
        {clBtnFace, "bkcolor=255;colorx=red;", clWhite, clBlack, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        edCode->SetColor(c.own);
        edCode->Font()->SetColor(clWindowText);
        edCode->Font()->SetStyle({fsItalic});
        // Must follow the three setters and precede the colouring: it records this case's own
        // look, which RestoreColors is expected to bring back below.
        head->SaveColors();
        item->ApplyColorString(c.colours);
        EXPECT_EQ(edCode->Color(), c.color);
        EXPECT_EQ(edCode->Font()->Color(), c.font);
        EXPECT_EQ(edCode->Font()->Style().Contains(fsBold), c.bold);
        // No case asks for italic, so the control's own italic has to disappear: the string's
        // styles replace the font's instead of adding to them.
        EXPECT_FALSE(edCode->Font()->Style().Contains(fsItalic));
        head->RestoreColors();
        EXPECT_EQ(edCode->Color(), c.own);
        EXPECT_EQ(edCode->Font()->Color(), clWindowText);
        EXPECT_TRUE(edCode->Font()->Style().Contains(fsItalic));
    }
}

TEST_F(ColourRulesTest, AGridRuleColoursWholeRowsButCellsThatHaveARuleOfTheirOwn)
{
    TOwned<TColorComponents> rules(TColorComponents::CreateFromXml(form, "body", AnsiString(GB(kRules))));
    // Q001 has both strings. The TB004 cell takes the row's 65535, but the TB005 cell stays white
    // although its own bkcolor is empty: a column with its own rule does not fall back to the row
    // colour.
    ColourRow("Q001", "bkcolor=65535;colorx=';", "bkcolor=';colorx=255;bold=Y;");
    ColourRow("Q002", "", "bkcolor=$FF;colorx=$FF;italic=Y;");
    ColourRow("Q003", "", "colorx=red;");
    TField* item = body->FieldByName("TB004");
    TField* sample = body->FieldByName("TB005");
    // ok is the expected return value. Q003 holds an unreadable colour, so the call answers False
    // and leaves white and black; Q009 has no colour row, which is no failure and changes nothing.
    // For Q002 the font equals the brush, 0xFF, and inverting it gives 0x00FFFF00.
    struct Case {
        const char* key;
        TField* field;
        TColor brush, font;
        bool bold, italic, ok;
    } cases[] = {
        {"Q001", item, 65535, clBlack, false, false, true},
        {"Q001", sample, clWhite, 255, true, false, true},
        {"Q002", item, clWhite, clBlack, false, false, true},
        {"Q002", sample, 0xFF, 0x00FFFF00, false, true, true}, // equal colours: the font inverted
        {"Q003", sample, clWhite, clBlack, false, false, false},
        {"Q009", sample, clWhite, clBlack, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.field->FieldName().str());
        // A fresh brush and font for each case, so no colour or style carries over from the one
        // before.
        TOwned<TBrush> brush = MakeOwned<TBrush>();
        TOwned<TFont> font = MakeOwned<TFont>();
        brush->SetColor(clWhite);
        font->SetColor(clBlack);
        EXPECT_EQ(rules->CalcGridCellColors(gdBody1, c.field, brush.get(), font.get(), colours, Variant(AnsiString(c.key)), "TB004"),
            c.ok);
        EXPECT_EQ(brush->Color(), c.brush);
        EXPECT_EQ(font->Color(), c.font);
        EXPECT_EQ(font->Style().Contains(fsBold), c.bold);
        EXPECT_EQ(font->Style().Contains(fsItalic), c.italic);
    }
}

} // namespace
