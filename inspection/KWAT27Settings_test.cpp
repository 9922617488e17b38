// The inspector's own screen settings on the inspection form: what they
// mark required is checked at save, a new body row takes their default
// texts, they lay the form out but never undo what the user's rights
// decide, and they apply whole or not at all. Also the user-defined fields'
// edits of the head and the check boxes over read-only fields.

#include "inspection/InspectionProgramTesting_test.h"

#include "controls/FDbChkBox.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using inspection_testing::InspectionProgramTest;

bool Has(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class InspectionSettingsTest : public InspectionProgramTest {
protected:
    InspectionSettingsTest() { now = EncodeDate(2024, 3, 15); }

    // The inspector's screen settings as the settings program stores them.
    void Settings(const std::string& components, const std::string& grids = {})
    {
        world.Db()->Execute("INSERT INTO SVRFORMAT (COMPANY_ID, PROGRAM_ID, USER_ID, CONTENT) VALUES (?, ?, ?, ?)",
            {"DEMO", "KWAT27", "admin",
                "<MT_User CompanyID=\"\" ProgID=\"\"><Components>" + components + "</Components>" + grids +
                    "</MT_User>"});
    }
    // The open document 20240002 (one line, Q005) chosen in the browse list
    // and put into edit.
    void EditSecondDocument()
    {
        ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
        ASSERT_TRUE(user.ClickCell("gdHead", 2, "到货单号"));
        ASSERT_EQ(user.Cell("gdHead", 2, "到货单号"), "20240002");
        user.Press(VK_F7);
        ASSERT_EQ(user.StatusPanel("Status", 0), "更改") << user.Trace();
    }
    std::string StoredLine(const char* column)
    {
        return Stored(std::string("SELECT ") + column +
            " FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240002' AND TB004 = 'Q005'");
    }
};

// A body column the inspector's settings mark required must be filled
// before the line is saved.
TEST_P(InspectionSettingsTest, ABodyColumnTheSettingsMarkRequiredIsCheckedAtSave)
{
    Settings("", "<gdBody1><Field ID=\"TB012\"><Required>-1</Required></Field></gdBody1>");
    StartShown();
    EditSecondDocument();
    ASSERT_TRUE(user.ClickCell("gdBody1", 1, "不良数量"));
    user.Type("7");
    user.Press(VK_LEFT);
    user.Press(VK_BACK);
    user.Answer(mbOK, "备注：不可空白");
    user.Press(VK_F12);
    EXPECT_EQ(StoredLine("CAST(TB009 AS INTEGER)"), "6");
    EXPECT_EQ(user.CurrentColumn("gdBody1"), "备注");
    EXPECT_NE(user.StatusPanel("Status", 0), "浏览");
}

// A new body row takes the default text the settings give a user-defined
// combo column, and the user starts it in its first column.
TEST_P(InspectionSettingsTest, ANewBodyRowTakesTheUDFComboDefaultsAndStartsInItsFirstColumn)
{
    Settings("", "<gdBody1><Field ID=\"UDF01\"><Visible>True</Visible><ControlType>Combo</ControlType>"
                 "<Items>MA&#13;&#10;MI</Items><DefaultText>MI</DefaultText></Field></gdBody1>");
    StartShown();
    EditSecondDocument();
    ASSERT_TRUE(user.ClickCell("gdBody1", 1, "不良数量"));
    user.Press(VK_DOWN);
    ASSERT_EQ(user.ShownRows("gdBody1"), 2) << user.Trace();
    EXPECT_EQ(user.CurrentColumn("gdBody1"), user.ColumnCaptions("gdBody1").front());
    ASSERT_TRUE(user.ClickCell("gdBody1", 2, "自定义项1"));
    EXPECT_EQ(user.Cell("gdBody1", 2, "自定义项1"), "MI");
    EXPECT_EQ(user.Cell("gdBody1", 1, "自定义项1"), "");
}

// Without the amount right the deduction stays hidden, whatever the
// inspector's settings say of its edit and its browse column.
TEST_P(InspectionSettingsTest, SettingsShowNoAmountTheRightsHide)
{
    world.Db()->Execute("UPDATE SVRPOWER SET POWER_DATA = 'x,N,N,YYYYYYYNYYYY,YYYYYYY,YYYYYYY' "
                        "WHERE USER_ID = 'admin' AND PROGRAM_ID = 'KWAT27'");
    world.Db()->Execute("UPDATE QMSTA SET TA009 = 123.5 WHERE COMPANY = 'DEMO'");
    Settings("<Component ID=\"edTA009\"><DataField>TA009</DataField><Left>300</Left></Component>"
             "<Component ID=\"edTA010\"><DataField>TA009</DataField></Component>",
        "<gdHead><Field ID=\"TA009\"><Visible>True</Visible></Field></gdHead>");
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    EXPECT_FALSE(Has(user.ColumnCaptions("gdHead"), "扣款金额"));
    ASSERT_TRUE(user.ClickCell("gdHead", 1, "到货单号"));
    ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
    EXPECT_EQ(user.TextOf("edTA009"), "");
    EXPECT_FALSE(user.Enabled("edTA009"));
    EXPECT_EQ(user.TextOf("edTA010").find("123"), std::string::npos) << user.TextOf("edTA010");
}

// Settings that cannot be applied whole leave the form as it was, and
// settings never rename a field of the open document.
TEST_P(InspectionSettingsTest, SettingsApplyWholeOrNotAtAllAndRenameNoField)
{
    struct Case {
        const char* what;
        std::string components, grids;
        bool applied;
    } cases[] = {
        {"a width that is no number", "<Component ID=\"frmKWAT27\"><Caption>MY FORM</Caption></Component>",
            "<gdHead><Field ID=\"TA004\"><DisplayWidth>wide</DisplayWidth></Field></gdHead>", false},
        {"a data field the head lacks",
            "<Component ID=\"frmKWAT27\"><Caption>MY FORM</Caption></Component>"
            "<Component ID=\"edTA015\"><DataField>TA999</DataField></Component>",
            "", false},
        {"a field renamed", "<Component ID=\"frmKWAT27\"><Caption>MY FORM</Caption></Component>",
            "<gdHead><Field ID=\"TA015\"><FieldName>TA099</FieldName></Field></gdHead>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.Db()->Execute("DELETE FROM SVRFORMAT");
        world.Db()->Execute("UPDATE QMSTA SET TA015 = '' WHERE COMPANY = 'DEMO' AND TA002 = '20240002'");
        Settings(c.components, c.grids);
        if (form)
            form->Free();
        form = nullptr;
        StartShown();
        EXPECT_EQ(user.Caption() == "MY FORM", c.applied) << user.Caption();
        EXPECT_TRUE(user.Messages().empty()) << user.Trace();
        // The remark the inspector types is the one stored.
        EditSecondDocument();
        ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
        ASSERT_TRUE(user.Click("edTA015"));
        user.Type("OK");
        user.Press(VK_F12);
        EXPECT_EQ(user.StatusPanel("Status", 0), "浏览") << user.Trace();
        EXPECT_EQ(Stored("SELECT TA015 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'"), "OK");
    }
}

// A check box over a field the inspector may not change does not change
// it, and the inspector moves on from it.
TEST_P(InspectionSettingsTest, ACheckBoxOverAReadOnlyFieldDoesNotToggle)
{
    StartShown();
    EditSecondDocument();
    ASSERT_TRUE(user.ClickTab("pgHead", "到货信息"));
    ASSERT_TRUE(user.Showing("chkTD025C"));
    const std::string before = user.TextOf("chkTD025C");
    auto* box = user.Find<TFDbCheckBox>("chkTD025C");
    ASSERT_NE(box, nullptr);
    const TCheckBoxState state = box->State();
    ASSERT_TRUE(user.Click("chkTD025C"));
    user.Press(VK_SPACE);
    EXPECT_EQ(box->State(), state);
    user.Press(VK_TAB);
    EXPECT_NE(user.Focused(), "chkTD025C");
    EXPECT_TRUE(user.Messages().empty()) << user.Trace();
    user.Press(VK_F12);
    EXPECT_EQ(user.StatusPanel("Status", 0), "浏览") << user.Trace();
}

// The head's user-defined fields on their page, once the inspector's
// settings show them: their labels, hints and F2 look-ups.
TEST_P(InspectionSettingsTest, TheSettingsShowTheHeadsUserDefinedFieldsWithLabelsHintsAndLookUps)
{
    Settings("<Component ID=\"tbsUDF\"><DCVisible>Y</DCVisible></Component>"
             "<Component ID=\"edUDF01\"><DCVisible>Y</DCVisible></Component>"
             "<Component ID=\"edUDF02\"><DCVisible>Y</DCVisible></Component>");
    StartShown();
    EditSecondDocument();
    ASSERT_TRUE(user.ClickTab("pgHead", "自定义信息"));
    EXPECT_TRUE(user.Showing("edUDF01"));
    EXPECT_TRUE(user.Showing("edUDF02"));
    EXPECT_FALSE(user.Showing("edUDF03"));
    EXPECT_EQ(user.LabelOf("edUDF01"), "检验标记");
    EXPECT_EQ(user.LabelOf("edUDF02"), "自定义项2");
    EXPECT_EQ(user.HintOf("edUDF01"), "[F2]常用语查询");
    ASSERT_TRUE(user.Click("edUDF02"));
    user.OnDialog("TfrmPhrase", [&] {
        user.Type("FIRST LOT");
        user.Click("btnOK");
    });
    user.Press(VK_F2);
    EXPECT_EQ(user.TextOf("edUDF02"), "FIRST LOT");
    user.Press(VK_F12);
    EXPECT_EQ(Stored("SELECT UDF02 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'"), "FIRST LOT");
}

INSTANTIATE_TEST_SUITE_P(Ways, InspectionSettingsTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
