// The master-detail form's colour rules and user-defined fields over the
// demo database, in-process and through the daemon: the demo rules paint
// the head grid's rows, a head control and the body grid's rows and cells
// (checked by the pixels of the raster back end); the body's user-defined
// fields compute their values from head and body inputs, with their labels.

#include "framework/DoubleCF.h"
#include "framework/libColormanage.h"
#include "framework/libUDF.h"
#include "framework/QvColorQBE.h"

#include "controls/BtChkBox.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/QvzEdit.h"

#include "framework/HostedFormTesting_test.h"
#include "host/Brokers.h"
#include "host/HostTesting_test.h"
#include "host/MT_Doc.h"

#include "outside/appserver/NamedFunctions.h"
#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/LookupWindow.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/display/Display.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ScrollBox.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::WayOf;

class TfrmRulesDouble : public framework_testing::TFormUnderTest<"TfrmRulesDouble", TfrmDouble, void, TfrmRulesDouble, 800, 560> {
public:
    using inherited = TFormUnderTest;
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        edTA015 = AddControl<TDBEdit>("edTA015", tbsHead1, 8, 8, 120, 22);
        // The inspector and the deduction note, which rules read.
        edTA006 = AddControl<TDBEdit>("edTA006", tbsHead1, 8, 38, 120, 22);
        edTA010 = AddControl<TDBEdit>("edTA010", tbsHead1, 8, 68, 120, 22);
        edUDF01 = dynamic_cast<TQvBtnDBEdit*>(FindComponent("edUDF01"));
    }
    void SetupForm() override
    {
        for (TDBEdit* e : {edTA015, edTA006, edTA010}) {
            e->SetDataSource(DoubleModule()->dsMain);
            e->SetDataField(e->Name().SubString(3, 5));
        }
        if (!gdBody1->DataSource())
            gdBody1->SetDataSource(DoubleModule()->dsBody1);
        inherited::SetupForm();
    }
    TDBEdit* edTA015 = nullptr;
    TDBEdit* edTA006 = nullptr;
    TDBEdit* edTA010 = nullptr;
    TQvBtnDBEdit* edUDF01 = nullptr;
};

class DoubleRulesTest : public framework_testing::HostedFormTest {
protected:
    void TearDown() override
    {
        HostedFormTest::TearDown();
        if (form)
            form->Free();
    }
    void Start(bool colours)
    {
        // A body field computed from a head and a body field: the head's
        // deduction note and the item's code.
        world.Db()->Execute("INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) VALUES "
                              "('UDF-KWAT27', '0003', 'KWAT27', 'Z01D', 'UDF02', 'Y', 3, 'QMSTA.TA010x;QMSTB.TB004x', 'NOTE-ITEM')");
        world.Db()->Execute(
            "INSERT INTO SVRUDFFORMULA (CODE, CAPTION, EXPRESSION) VALUES ('NOTE-ITEM', '', '{1} || ''/'' || {2}')");
        if (colours)
            world.Db()->Execute("INSERT INTO SVRUSERDEF (COMPANY_ID, USER_ID, SCOPE, SECTION, CONTENT) VALUES (?, ?, ?, ?, ?)",
                {"DEMO", "admin", appserver::kAllPrograms, "InputSettings003",
                    "<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>"});
        center = framework_testing::LoggedInWorkCenter(world, "admin");
        form = framework_testing::NewHostedForm<TfrmRulesDouble>(center);
        ASSERT_TRUE(form->Initialize(framework_testing::DemoStartParam()));
        dm = form->DoubleModule();
        head = dm->cdsMain;
        body = dm->cdsBody1;
    }
    // Goes to the head (and body) row with those numbers.
    void GoTo(const char* number, const char* item = nullptr)
    {
        ASSERT_TRUE(head->Locate("TA002", Variant(AnsiString(number)), {}));
        if (item) {
            ASSERT_TRUE(body->Locate("TB004", Variant(AnsiString(item)), {}));
        }
    }
    // The screen row of the body grid that shows the item (0 and a failure
    // when none does).
    int RowOf(const std::string& item)
    {
        if (!user.ScrollToColumn("gdBody1", "TB004"))
            return 0;
        const std::vector<std::string> items = user.ColumnTexts("gdBody1", "TB004");
        const auto at = std::find(items.begin(), items.end(), item);
        if (at == items.end()) {
            ADD_FAILURE() << "the body grid shows no item " << item;
            return 0;
        }
        return static_cast<int>(at - items.begin()) + 1;
    }
    // The text typed into the body grid's cell, Tab storing it.
    bool TypeIntoCell(int row, const std::string& caption, const std::string& text)
    {
        if (!user.ClickCell("gdBody1", row, caption))
            return false;
        user.Type(text);
        user.Press(VK_TAB);
        return true;
    }
    static int RedPixels(TBitmap* picture, const TRect& r)
    {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const TColor p = picture->Pixel(x, y);
                n += GetRValue(p) > 180 && GetGValue(p) < 80 && GetBValue(p) < 80;
            }
        return n;
    }

    std::shared_ptr<workcenter::TWorkCenterManager> center;
    ui_testing::TUser user;
    TfrmRulesDouble* form = nullptr;
    TdmDouble* dm = nullptr;
    TClientDataSet* head = nullptr;
    TClientDataSet* body = nullptr;
};

TEST_P(DoubleRulesTest, TheDemoRulesPaintHeadRowsAHeadControlAndBodyRowsAndCells)
{
    InitDisplay();
    Start(true);
    ASSERT_TRUE(form->FColorManage);
    form->Show();
    ASSERT_TRUE(form->FColorComponents);
    ASSERT_TRUE(form->FBodyColors);
    ASSERT_TRUE(dm->cdsBodyColor->Active());
    const TColor rejected = 0x00C0C0FF, failedItem = 0x00C0FFFF;

    // The head grid: the rejected document's row has the rule's background,
    // the confirmed one keeps the grid's own.
    form->pgHead->SetActivePage(form->tbsBrowse);
    TOwned<TBitmap> picture = MakeOwned<TBitmap>();
    RenderToBitmap(form->gdHead, picture.get());
    const int col = framework_testing::GridColumnOf(form->gdHead, "TA002");
    for (int row = 1; row <= head->RecordCount(); ++row) {
        head->SetRecNo(row);
        SCOPED_TRACE(head->FieldByName("TA002")->AsString().str());
        const TColor cell = framework_testing::GridCellPixel(picture.get(), form->gdHead, col, row);
        if (head->FieldByName("TA011")->AsString() == "3")
            EXPECT_EQ(cell, rejected);
        else
            EXPECT_NE(cell, rejected);
    }

    // A head control takes the colours of the document shown and gives
    // them back for another.
    GoTo("20240002");
    EXPECT_EQ(form->edTA015->Color(), rejected);
    EXPECT_EQ(form->edTA015->Font()->Color(), clRed);
    GoTo("20240001");
    EXPECT_EQ(form->edTA015->Color(), clWindow);
    EXPECT_EQ(form->edTA015->Font()->Color(), clWindowText);

    // The body grid: the failed item's row has the row rule's background but
    // for its sample size cell, which has a rule of its own; a large
    // sample's size is written in red.
    GoTo("20240002");
    RenderToBitmap(form->gdBody1, picture.get());
    const int sample = framework_testing::GridColumnOf(form->gdBody1, "TB005"), item = framework_testing::GridColumnOf(form->gdBody1, "TB004");
    EXPECT_EQ(framework_testing::GridCellPixel(picture.get(), form->gdBody1, item, 1), failedItem);
    EXPECT_NE(framework_testing::GridCellPixel(picture.get(), form->gdBody1, sample, 1), failedItem);
    EXPECT_EQ(RedPixels(picture.get(), form->gdBody1->CellRect(sample, 1)), 0);
    GoTo("20240001");
    RenderToBitmap(form->gdBody1, picture.get());
    for (int row = 1; row <= body->RecordCount(); ++row) {
        body->SetRecNo(row);
        SCOPED_TRACE(body->FieldByName("TB004")->AsString().str());
        EXPECT_NE(framework_testing::GridCellPixel(picture.get(), form->gdBody1, item, row), failedItem);
        const int red = RedPixels(picture.get(), form->gdBody1->CellRect(sample, row));
        if (body->FieldByName("TB005")->AsFloat() > 100)
            EXPECT_GT(red, 5);
        else
            EXPECT_EQ(red, 0);
    }

    // While the document is edited the rules paint nothing.
    user.Press(VK_F7);
    ASSERT_TRUE(user.Enabled("btnOK")) << user.Trace();
    RenderToBitmap(form->gdBody1, picture.get());
    EXPECT_EQ(RedPixels(picture.get(), form->gdBody1->CellRect(sample, 1)), 0);
    framework_testing::DropWithEscape(user);
    EXPECT_FALSE(user.Enabled("btnOK"));
}

TEST_P(DoubleRulesTest, TheColourFilterDialogOffersTheConditionsAndStoresTheSwitchOnlyWhenChanged)
{
    Start(true);
    form->Show();
    TColorComponent* grid = nullptr;
    for (int i = 0; i < form->FColorComponents->Count(); ++i)
        if (form->FColorComponents->Items(i)->Name == "gdHead")
            grid = form->FColorComponents->Items(i);
    ASSERT_TRUE(grid);
    TColorConditions* conditions = grid->Conditions;
    // The form made its dialog at showing, from the same conditions.
    TColorQBEForm* dlg = form->FColorQBEForm;
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->chkColorManage->Checked()) << "the user's option";
    auto* first = dynamic_cast<TCheckBox*>(dlg->FindComponent("chkColor0"));
    auto* second = dynamic_cast<TCheckBox*>(dlg->FindComponent("chkColor1"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Caption(), GB("拒收"));
    EXPECT_EQ(first->Color(), TColor(0x00C0C0FF));
    EXPECT_EQ(first->Font()->Color(), TColor(0x0000C0));
    EXPECT_EQ(second->Top(), 25);
    EXPECT_EQ(second->Left(), 20);

    // The second condition chosen; the switch stays on and is not stored.
    auto stored = [&] {
        return world.Open()
            ->Query("SELECT CONTENT FROM SVRUSERDEF WHERE USER_ID = 'admin' AND SECTION = 'InputSettings003'")
            .Rows.at(0)
            .at(0)
            .AsText();
    };
    const std::string before = stored();
    user.OnDialog("TColorQBEForm", [this] {
        user.Click("chkColor1");
        user.Click("BBOK");
    });
    ASSERT_TRUE(user.ClickTool("颜色筛选"));
    ASSERT_EQ(form->FColorFilterConditions.size(), 2u);
    EXPECT_FALSE(form->FColorFilterConditions[0].Checked);
    EXPECT_TRUE(form->FColorFilterConditions[1].Checked);
    EXPECT_EQ(stored(), before);
    // Cancel changes nothing.
    user.OnDialog("TColorQBEForm", [this] {
        user.Click("chkColor1");
        user.Click("BBCancel");
    });
    ASSERT_TRUE(user.ClickTool("颜色筛选"));
    EXPECT_TRUE(form->FColorFilterConditions[1].Checked);

    // The dialog's own switch sits on a panel it keeps hidden, so no user
    // reaches it (the user switches the rules off in the options, below); a
    // caller that shows the dialog gets its rules: switched off, it
    // unchecks every condition and stores "False".
    ScriptedUser().ActOnForm<TColorQBEForm>([this](TColorQBEForm* d) {
        EXPECT_FALSE(user.Showing("chkColorManage"));
        d->chkColorManage->Click();
        EXPECT_FALSE(user.Enabled("boxMain"));
        EXPECT_FALSE(static_cast<TCheckBox*>(d->FindComponent("chkColor1"))->Checked());
        user.Click("BBOK");
    });
    ASSERT_TRUE(dlg->Execute(true, conditions));
    EXPECT_FALSE(dlg->IsColorManage());
    EXPECT_FALSE(conditions->Items(1)->Checked);
    EXPECT_NE(stored().find("<IsColorManage>False</IsColorManage>"), std::string::npos) << stored();
}

// The user switches the colour rules off in the options: the option is
// stored, and the colour button and the rules' colours go at once.
TEST_P(DoubleRulesTest, TheColourRulesAreSwitchedOffInTheOptions)
{
    Start(true);
    form->Show();
    ASSERT_TRUE(user.Showing("btnColorQuery"));
    GoTo("20240002");
    ASSERT_EQ(form->edTA015->Color(), TColor(0x00C0C0FF));
    user.OnDialog("TfrmOptions", [this] {
        user.Click("chkColorManage");
        user.Click("btnOK");
    });
    ASSERT_TRUE(user.ChooseMenu("工具(T)|选项(O)"));
    EXPECT_FALSE(user.Showing("btnColorQuery"));
    EXPECT_FALSE(form->FColorManage);
    EXPECT_EQ(form->edTA015->Color(), clWindow);
    EXPECT_EQ(form->edTA015->Font()->Color(), clWindowText);
    // Stored for this program, as the options store it.
    const appserver::SqlResult stored = world.Open()->Query(
        "SELECT CONTENT FROM SVRUSERDEF WHERE USER_ID = 'admin' AND SECTION = 'InputSettings003' AND SCOPE = 'KWAT27'");
    ASSERT_EQ(stored.Rows.size(), 1u);
    EXPECT_NE(stored.Rows[0][0].AsText().find("<IsColorManage>False</IsColorManage>"), std::string::npos)
        << stored.Rows[0][0].AsText();
}

TEST_P(DoubleRulesTest, WithoutTheOptionNoRulesAreRead)
{
    Start(false);
    form->Show();
    EXPECT_FALSE(form->FColorComponents);
    EXPECT_FALSE(form->FBodyColors);
}

TEST_P(DoubleRulesTest, UserDefinedFieldsAreLabelledBoundAndHidden)
{
    Start(false);
    // The head's UDF01 has its label row; the body's UDF51 has one, the
    // others are numbered by their place among those found.
    EXPECT_EQ(head->FieldByName("UDF01")->DisplayLabel(), GB("检验标记"));
    EXPECT_EQ(form->edUDF01->Caption(), GB("检验标记"));
    EXPECT_EQ(form->edUDF01->DataField(), "UDF01");
    EXPECT_FALSE(head->FieldByName("UDF01")->Visible());
    EXPECT_EQ(body->FieldByName("UDF51")->DisplayLabel(), GB("样本合格数"));
    EXPECT_EQ(body->FieldByName("UDF01")->DisplayLabel(), GB("自定义项1"));
    EXPECT_EQ(body->FieldByName("UDF02")->DisplayLabel(), GB("自定义项2"));
    EXPECT_EQ(body->FieldByName("UDF52")->DisplayLabel(), GB("自定义项14"));
    EXPECT_FALSE(body->FieldByName("UDF51")->Visible());
    ASSERT_TRUE(form->FBodyUDFFields);
    ASSERT_EQ(form->FBodyUDFFields->Count(), 2);
    // Inputs of the head and of the body resolve to their fields.
    TUDFRelatedFields* inputs = form->FBodyUDFFields->Items(1)->RelatedFields;
    EXPECT_EQ(inputs->Items(0)->Field, head->FieldByName("TA010"));
    EXPECT_EQ(inputs->Items(1)->Field, body->FieldByName("TB004"));
    // The reference's last character is not part of the field's name.
    EXPECT_EQ(form->GetUDFSourceField("QMSTB.TB004x"), body->FieldByName("TB004"));
    EXPECT_EQ(form->GetUDFSourceField("QMSTB.TB0041"), body->FieldByName("TB004"));
    EXPECT_EQ(form->GetUDFSourceField("QMSTB.TB004"), nullptr);
    EXPECT_EQ(form->GetUDFSourceField("QMSTC.TC004x"), nullptr);
}

TEST_P(DoubleRulesTest, HeadDefinitionsLoadByTheirFilterAndCopyDefaultsTakeTheSourceValues)
{
    auto db = world.Open();
    // A head field without inputs, and a copy default reading the source's
    // number through its value name.
    db->Execute("INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) VALUES "
                "('UDF-KWAT27', '0020', 'KWAT27', 'Z01', 'UDF05', 'Y', 20, '', 'FIXED'), "
                "('UDF-KWAT27', '0021', 'KWAT27', 'F01', 'UDF06', 'Y', 21, 'other.QMSTA.TA002x;QMSTA.TA001x', 'FROM'), "
                "('UDF-KWAT27', '0022', 'KWAT27', 'Z01', 'UDF07', 'N', 22, 'QMSTA.TA001x', 'FIXED')");
    db->Execute("INSERT INTO SVRUDFFORMULA (CODE, CAPTION, EXPRESSION) VALUES ('FIXED', '', '''fixed'''), "
                "('FROM', '', '''from '' || {1} || '' in '' || {2}')");
    db->Execute("INSERT INTO ADMTJ (TJ001, TJ002, TJ003, TJ005) VALUES ('KWAT27', 'F01', 'QMSTA.', 'TA002x')");
    Start(false);
    struct Case {
        const char* filter;
        int count;
    } cases[] = {{"Y", 1}, {"N", 1}, {"All", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        TOwned<TUDFFields> fields(form->LoadUDFFields("KWAT27", "Z01", c.filter));
        EXPECT_EQ(fields->Count(), c.count);
    }
    form->Show();
    GoTo("20240002");
    user.Press(VK_F7);
    ASSERT_EQ(head->State(), dsEdit);
    // Copying from another document applies the copy defaults.
    form->ApplyUDFDefaults("KWAT27", "F01", head, VarArrayOf({"20240001"}));
    EXPECT_EQ(head->FieldByName("UDF06")->AsString(), "from 20240001 in 3401");
    // A new body row, appended by Down on the last one, takes the values of
    // every body definition (their columns are not shown: the values are
    // read from the row), and its item typed computes them again.
    ASSERT_TRUE(user.ClickCell("gdBody1", 1, "TB004"));
    user.Press(VK_DOWN);
    ASSERT_EQ(user.ShownRows("gdBody1"), 2);
    ASSERT_TRUE(user.ScrollToColumn("gdBody1", "TB004"));
    EXPECT_EQ(body->FieldByName("UDF02")->AsString().str(), "/" + user.Cell("gdBody1", 2, "TB004"));
    EXPECT_EQ(body->FieldByName("UDF51")->AsString(), "0");
    ASSERT_TRUE(TypeIntoCell(2, "TB004", "Q009"));
    EXPECT_EQ(body->FieldByName("UDF02")->AsString(), "/Q009");
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(head->State(), dsBrowse) << user.Trace();
    // A new head takes the values of the definitions without inputs.
    user.Press(VK_F5);
    ASSERT_EQ(head->State(), dsInsert);
    EXPECT_EQ(head->FieldByName("UDF05")->AsString(), "fixed");
    EXPECT_TRUE(head->FieldByName("UDF01")->AsString().IsEmpty());
    user.Press(VK_ESCAPE);
    EXPECT_EQ(head->State(), dsBrowse) << user.Trace();

    // Without screen settings the edit's look-up is the phrase picker.
    form->SetUDFEditHints();
    EXPECT_EQ(form->edUDF01->ButtonHint(), GB("常用语查询"));
    EXPECT_EQ(form->edUDF01->Hint(), GB("[F2]常用语查询"));
}

TEST_P(DoubleRulesTest, F2OnAUDFEditLooksUpThroughItsLinkAndWritesTheChosenRow)
{
    world.Db()->Execute("INSERT INTO F2LINK (LK001, LK002, LK003, LK004, LK005) VALUES ('1', 'WH', '01', 'CMSMC', '60')");
    // The user's screen settings show the field on its page and look it up
    // through the link.
    const std::string shown = "<Component ID=\"tbsUDF\"><DCVisible>Y</DCVisible></Component>"
                              "<Component ID=\"edUDF01\"><DCVisible>Y</DCVisible><DataSource>CMSMC</DataSource>";
    world.Db()->Execute("INSERT INTO SVRFORMAT (COMPANY_ID, PROGRAM_ID, USER_ID, CONTENT) VALUES (?, ?, ?, ?)",
        {"DEMO", "KWAT27", "admin",
            "<MT_User CompanyID=\"\" ProgID=\"\"><Components>" + shown
                + "<RefFileID>WH-01</RefFileID></Component></Components></MT_User>"});
    Start(false);
    form->Show();
    auto first = world.Db()->Query("SELECT MC001, MC002 FROM CMSMC ORDER BY MC001");
    ASSERT_FALSE(first.Rows.empty());
    GoTo("20240002");
    user.Press(VK_F7);
    ASSERT_TRUE(user.ClickTab("pgHead", "自定义信息"));
    EXPECT_EQ(user.HintOf("edUDF01"), "[F2]检验标记查询");
    ASSERT_TRUE(user.Click("edUDF01"));
    user.OnDialog("TfrmLookup", [&] { user.Press(VK_RETURN); });
    user.Press(VK_F2);
    const std::string chosen = first.Rows[0][0].AsText() + "," + first.Rows[0][1].AsText();
    EXPECT_EQ(user.TextOf("edUDF01"), chosen);
    EXPECT_EQ(head->FieldByName("UDF01")->AsString().str(),
        first.Rows[0][0].AsText() + "," + AnsiString(GB(first.Rows[0][1].AsText())).str());
    // A link the server does not know (the settings changed under the open
    // form) leaves the field as it is.
    form->FMTDoc->LoadXml("<MT_User><Components>" + AnsiString(shown.c_str())
        + "<RefFileID>XX-99</RefFileID></Component></Components></MT_User>");
    user.Press(VK_F2);
    EXPECT_EQ(user.TextOf("edUDF01"), chosen);
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(head->State(), dsBrowse) << user.Trace();
}

TEST_P(DoubleRulesTest, ABodyInputComputesItsRowsFieldAndAHeadInputEveryRowAfterThePost)
{
    Start(false);
    form->Show();
    // The document that is not confirmed yet; a second row to walk over.
    GoTo("20240002", "Q005");
    user.Press(VK_F7);
    ASSERT_EQ(head->State(), dsEdit);
    // A new item typed below it.
    ASSERT_TRUE(user.ClickCell("gdBody1", RowOf("Q005"), "TB004"));
    user.Press(VK_DOWN);
    ASSERT_EQ(user.ShownRows("gdBody1"), 2);
    ASSERT_TRUE(TypeIntoCell(2, "TB004", "Q006"));
    ASSERT_TRUE(TypeIntoCell(2, "TB005", "20"));
    // A body input: the row's good pieces in the sample (a hidden column:
    // read from the row), at once; leaving the row stores it.
    ASSERT_TRUE(TypeIntoCell(RowOf("Q005"), "TB009", "7"));
    EXPECT_EQ(body->FieldByName("UDF51")->AsString(), "43");
    ASSERT_TRUE(user.ClickCell("gdBody1", RowOf("Q006"), "TB004"));
    ASSERT_TRUE(user.ClickCell("gdBody1", RowOf("Q005"), "TB004"));

    // A head input: its head field as soon as it is typed, the body rows
    // after the post, which leaving the head for the body makes.
    ASSERT_TRUE(user.ClickTab("pgHead", "详细字段"));
    ASSERT_TRUE(user.TypeOver("edTA006", "E001"));
    user.Press(VK_TAB);
    EXPECT_EQ(head->FieldByName("UDF01")->AsString(), "QC-E001");
    EXPECT_FALSE(form->FBodyUDFPending) << "no body field reads the inspector";
    // Back to the inspector: the head is not left.
    ASSERT_TRUE(user.TypeOver("edTA010", "D1"));
    user.Press(VK_TAB, {ssShift});
    EXPECT_EQ(user.Focused(), "edTA006");
    EXPECT_TRUE(form->FBodyUDFPending);
    EXPECT_EQ(form->FBodyUDFPendingNames, "UDF02;");
    EXPECT_TRUE(body->FieldByName("UDF02")->AsString().IsEmpty());
    user.Answer(mbOK);
    ASSERT_TRUE(user.ClickCell("gdBody1", RowOf("Q005"), "TB004"));
    EXPECT_FALSE(form->FBodyUDFPending);
    EXPECT_EQ(form->FBodyUDFPendingNames, "");
    EXPECT_EQ(body->FieldByName("TB004")->AsString(), "Q005") << "the walk comes back to the row";
    for (body->First(); !body->Eof(); body->Next())
        EXPECT_EQ(body->FieldByName("UDF02")->AsString(), "D1/" + body->FieldByName("TB004")->AsString());
    user.Press(VK_F12);
    ASSERT_FALSE(user.Enabled("btnOK")) << user.Trace();
    auto stored = world.Db()->Query(
        "SELECT TB004, UDF02, UDF51 FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240002' ORDER BY TB004");
    ASSERT_EQ(stored.Rows.size(), 2u);
    EXPECT_EQ(stored.Rows[0][1].AsText(), "D1/Q005");
    EXPECT_EQ(stored.Rows[0][2].AsText().substr(0, 2), "43");
    EXPECT_EQ(stored.Rows[1][1].AsText(), "D1/Q006");
    EXPECT_EQ(world.Db()->Query("SELECT UDF01 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '20240002'").Rows[0][0].AsText(),
        "QC-E001");
}

TEST_P(DoubleRulesTest, ACancelledRecomputeIsAskedAgainAtTheSaveAndNothingStaleIsStored)
{
    Start(false);
    form->Show();
    GoTo("20240002");
    user.Press(VK_F7);
    ASSERT_EQ(head->State(), dsEdit);
    ASSERT_TRUE(user.ClickTab("pgHead", "详细字段"));
    ASSERT_TRUE(user.TypeOver("edTA010", "D1"));
    // Leaving the head for the body posts it; the recomputation cancelled,
    // the head stays posted, the body pending.
    user.Answer(mbCancel);
    ASSERT_TRUE(user.ClickCell("gdBody1", 1, "TB004"));
    EXPECT_EQ(head->State(), dsBrowse);
    EXPECT_TRUE(form->FBodyUDFPending);
    EXPECT_EQ(form->FBodyUDFPendingNames, "UDF02;");
    // The save, with no head post of its own, asks again: Cancel stops it,
    // OK recomputes and stores the values.
    user.Answer(mbCancel);
    user.Press(VK_F12);
    EXPECT_TRUE(user.Enabled("btnOK")) << "still editing";
    EXPECT_EQ(world.Db()->Query("SELECT UDF02 FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240002'").Rows.at(0).at(0).AsText(),
        "");
    user.Answer(mbOK);
    user.Press(VK_F12);
    ASSERT_FALSE(user.Enabled("btnOK")) << user.Trace();
    EXPECT_FALSE(form->FBodyUDFPending);
    EXPECT_EQ(world.Db()->Query("SELECT UDF02 FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240002'").Rows.at(0).at(0).AsText(),
        "D1/Q005");
}

TEST_P(DoubleRulesTest, PendingNamesAreFoundAsPlainTextAndAnEmptyBodyClearsThem)
{
    Start(false);
    form->FBodyUDFPendingNames = "UDF100;UDF2;";
    EXPECT_TRUE(form->IsBodyUDFPending("UDF10"));
    EXPECT_FALSE(form->IsBodyUDFPending("UDF02"));
    EXPECT_TRUE(form->IsBodyUDFPending("UDF100"));
    EXPECT_TRUE(form->IsBodyUDFPending("UDF2"));
    // A document without body rows asks nothing.
    form->Show();
    GoTo("20240002");
    user.Press(VK_F7);
    ASSERT_EQ(head->State(), dsEdit);
    // Its one item removed with Ctrl+Delete, agreed to.
    ASSERT_TRUE(user.ClickCell("gdBody1", 1, "TB004"));
    user.Answer(mbOK);
    user.Press(VK_DELETE, {ssCtrl});
    ASSERT_EQ(user.ShownRows("gdBody1"), 0);
    ASSERT_TRUE(user.ClickTab("pgHead", "详细字段"));
    ASSERT_TRUE(user.TypeOver("edTA010", "D1"));
    user.Press(VK_TAB, {ssShift});
    EXPECT_TRUE(form->FBodyUDFPending);
    // Leaving the head for the body posts it (and starts an item).
    ASSERT_TRUE(user.Click("gdBody1"));
    EXPECT_FALSE(form->FBodyUDFPending);
    EXPECT_EQ(form->FBodyUDFPendingNames, "");
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(head->State(), dsBrowse) << user.Trace();
}

// A head input changed marks its definition's target pending; the walk
// after the head's post then recomputes every body definition whose target
// occurs in the pending names, as plain text.
TEST_P(DoubleRulesTest, AfterTheHeadsPostTheWalkRecomputesEveryTargetThePendingNamesContain)
{
    auto db = world.Open();
    // UDF100 (no field of the body) is fed by the head's remark; UDF10 and
    // UDF11 by the body's item only.
    db->Execute("INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) VALUES "
                "('UDF-KWAT27', '0010', 'KWAT27', 'Z01D', 'UDF100', 'Y', 10, 'QMSTA.TA015x', 'MARK'), "
                "('UDF-KWAT27', '0011', 'KWAT27', 'Z01D', 'UDF10', 'Y', 11, 'QMSTB.TB004x', 'MARK'), "
                "('UDF-KWAT27', '0012', 'KWAT27', 'Z01D', 'UDF11', 'Y', 12, 'QMSTB.TB004x', 'MARK')");
    db->Execute("INSERT INTO SVRUDFFORMULA (CODE, CAPTION, EXPRESSION) VALUES ('MARK', '', '''M-'' || {1}')");
    Start(false);
    form->Show();
    GoTo("20240002");
    user.Press(VK_F7);
    ASSERT_EQ(head->State(), dsEdit);
    ASSERT_TRUE(user.ClickTab("pgHead", "详细字段"));
    ASSERT_TRUE(user.TypeOver("edTA015", "D1"));
    // The save posts the head; the walk asks first.
    user.Answer(mbOK);
    user.Press(VK_F12);
    EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
    EXPECT_EQ(head->State(), dsBrowse);
    struct Case {
        const char* field;
        const char* stored; // for the body row of item Q005
    } cases[] = {{"UDF10", "M-Q005"}, {"UDF11", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(world.Db()->Query(std::string("SELECT ") + c.field
                          + " FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240002' AND TB004 = 'Q005'")
                      .Rows.at(0).at(0).AsText(),
            c.stored);
    }
}

TEST_P(DoubleRulesTest, DefinitionsFeedingEachOtherStopInsteadOfRecursing)
{
    // UDF03 feeds UDF04 and UDF04 feeds UDF03.
    auto db = world.Open();
    db->Execute("INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) VALUES "
                "('UDF-KWAT27', '0010', 'KWAT27', 'Z01', 'UDF04', 'Y', 10, 'QMSTA.UDF03x', 'PLUS'), "
                "('UDF-KWAT27', '0011', 'KWAT27', 'Z01', 'UDF03', 'Y', 11, 'QMSTA.UDF04x', 'PLUS')");
    db->Execute("INSERT INTO SVRUDFFORMULA (CODE, CAPTION, EXPRESSION) VALUES ('PLUS', '', '{1} || ''+''')");
    // The user's screen settings show the field's edit on its page.
    db->Execute("INSERT INTO SVRFORMAT (COMPANY_ID, PROGRAM_ID, USER_ID, CONTENT) VALUES (?, ?, ?, ?)",
        {"DEMO", "KWAT27", "admin",
            "<MT_User CompanyID=\"\" ProgID=\"\"><Components><Component ID=\"tbsUDF\"><DCVisible>Y</DCVisible>"
            "</Component><Component ID=\"edUDF03\"><DCVisible>Y</DCVisible></Component></Components></MT_User>"});
    Start(false);
    form->Show();
    GoTo("20240001");
    user.Press(VK_F7);
    ASSERT_EQ(head->State(), dsEdit);
    ASSERT_TRUE(user.ClickTab("pgHead", "自定义信息"));
    ASSERT_TRUE(user.TypeOver("edUDF03", "a"));
    user.Press(VK_TAB);
    EXPECT_EQ(user.TextOf("edUDF03"), "a++");
    EXPECT_EQ(head->FieldByName("UDF04")->AsString(), "a+");
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(head->State(), dsBrowse) << user.Trace();
}

TEST_P(DoubleRulesTest, ValuesThatCannotBeComputedAreReportedOncePerChange)
{
    // Two body fields whose formula divides by zero.
    auto db = world.Open();
    db->Execute("INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) VALUES "
                "('UDF-KWAT27', '0010', 'KWAT27', 'Z01D', 'UDF52', 'Y', 10, 'QMSTB.TB005x', 'BROKEN'), "
                "('UDF-KWAT27', '0011', 'KWAT27', 'Z01D', 'UDF53', 'Y', 11, 'QMSTB.TB005x', 'BROKEN')");
    db->Execute("INSERT INTO SVRUDFFORMULA (CODE, CAPTION, EXPRESSION) VALUES ('BROKEN', '', '{1} / 0')");
    Start(false);
    form->Show();
    GoTo("20240001", "Q001");
    user.Press(VK_F7);
    ASSERT_EQ(head->State(), dsEdit);
    user.Answer(mbOK);
    ASSERT_TRUE(TypeIntoCell(RowOf("Q001"), "TB005", "80"));
    ASSERT_EQ(user.Messages().size(), 1u) << user.Trace();
    EXPECT_NE(user.LastMessage().find("自定义项"), std::string::npos) << user.LastMessage();
    // The definitions after the failing ones still run (a hidden column:
    // read from the row).
    EXPECT_EQ(body->FieldByName("UDF51")->AsString(), "79");
    framework_testing::DropWithEscape(user);
    EXPECT_EQ(head->State(), dsBrowse) << user.Trace();
}

INSTANTIATE_TEST_SUITE_P(Ways, DoubleRulesTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

} // namespace
