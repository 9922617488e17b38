// The inspection data module over the demo database, in-process and through
// the daemon, on SQLite and PostgreSQL, driven through its view by a test
// form: a new document filled from an arrival line, its items generated
// from the inspection plans, judged and saved whole; the head's and the
// items' rules; and the quoting of query values.

#include "inspection/KWAT27CD.h"

#include "inspection/InspectionTesting_test.h"

#include "framework/HostedFormTesting_test.h"
#include "framework/SingleCF.h"

#include "host/Brokers.h"
#include "host/HostTesting_test.h"
#include "host/LibVCLs.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::WayOf;

TEST(InspectionCodes, JudgementOffersReinspectionOnlyWhenAsked)
{
    TStringList* items = New<TStringList>();
    GetInspectionCodeItems("TA011", items);
    EXPECT_EQ(items->Count(), 3);
    items->Clear();
    GetInspectionCodeItems("TA011", items, true);
    ASSERT_EQ(items->Count(), 4);
    EXPECT_EQ(items->Strings(3), GB("进行复检") + "\t5");
    items->Clear();
    GetInspectionCodeItems("TB015", items);
    EXPECT_EQ(items->Text(), GB("1.计数") + "\t1\r\n" + GB("2.计量") + "\t2\r\n");
    items->Free();
    EXPECT_EQ(DefaultProgramText(8), GB("此到货单已检验完毕"));
    EXPECT_EQ(DefaultProgramText(15), "");
}

// The form as far as the data module sees it: it records what the module
// tells it and answers with what the test sets.
class TfrmTestInspection : public framework_testing::TFormUnderTest<"TfrmTestInspection", TfrmSingle, TdmKWAT27, TfrmTestInspection>, public IInspectionFormView {
public:
    using inherited = TFormUnderTest;

    AnsiString ReinspectMode() override { return Mode; }
    int BodyTab() override { return Tab; }
    void SetBodyTypeItems(const AnsiString& Item) override { TypeItem = Item; }
    void SetResultTypeItems(const AnsiString& Item) override { ResultItem = Item; }
    void ShowMessagePanel(bool Show) override { Trace += Show ? "panel+;" : "panel-;"; }
    void EnableRetainedSampleControls(bool Enabled) override { Retained = Enabled ? 1 : 0; }
    void SetRetainedPlaceColor(TColor Color) override { PlaceColor = Color; }
    void SetConfirmAfterSave(bool Value) override { ConfirmAfterSave = Value; }
    void SetPrintAfterSave(bool Value) override { PrintAfterSave = Value; }
    void EnableMeasureButton(bool Enabled) override { Measure = Enabled ? 1 : 0; }
    // The body's required fields: the item RefusedItem is refused.
    bool CheckRequired(TDataSet* DataSet) override
    {
        if (DataSet == Dm()->cdsBody1 && !RefusedItem.IsEmpty()
            && DataSet->FieldByName("TB004")->AsString() == RefusedItem)
            return false;
        return inherited::CheckRequired(DataSet);
    }

    AnsiString Mode = "2";
    int Tab = 0;
    AnsiString TypeItem, ResultItem;
    std::string Trace;
    int Retained = -1;
    TColor PlaceColor = 0;
    bool ConfirmAfterSave = true, PrintAfterSave = true;
    int Measure = -1;
    AnsiString RefusedItem;
};

class InspectionModuleTest : public inspection_testing::InspectionFormTest<TfrmTestInspection> {
protected:
    void SetUp() override
    {
        InspectionFormTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(foot->Active());
    }
    // A fresh form and module, as the next start of the program.
    void Restart()
    {
        form->Free();
        StartForm();
    }
    ui_testing::TUser user;
    TField* H(const char* name) { return head->FieldByName(name); }
    TField* B(const char* name) { return body->FieldByName(name); }
    // F5 on the form in front: a new document.
    void Add()
    {
        form->FIsKeepOnAdd = false;
        form->Show();
        user.Press(VK_F5);
        ASSERT_EQ(form->FFormState, 2) << user.Trace();
    }
    // Escape drops the new document, once the user agrees to lose what it
    // holds (nothing asks for a document nothing was entered in).
    void Drop(bool entered = true)
    {
        if (entered)
            user.Answer(mbOK, "是否放弃");
        user.Press(VK_ESCAPE);
        EXPECT_EQ(form->FFormState, 0) << user.Trace();
    }
    // F12, and whether the save went through.
    bool Save()
    {
        user.Press(VK_F12);
        return form->FFormState == 0;
    }
    // A new document on an arrival line, its keys given to the module as
    // its view hands them on.
    void NewDocument(const char* type, const char* number, const char* line)
    {
        ASSERT_NO_FATAL_FAILURE(Add());
        H("TA001")->SetAsString(type);
        H("TA002")->SetAsString(number);
        H("TA003")->SetAsString(line);
    }
    // The body row of an inspection item, or False.
    bool ToItem(const char* code)
    {
        body->SetFiltered(false);
        return body->Locate("TB004", code, {});
    }
    // A refused entry: the coded message shown and the old value kept.
    void ExpectRefused(TField* field, const AnsiString& value, const char* code)
    {
        SCOPED_TRACE(field->FieldName().str() + "=" + value.str());
        const AnsiString before = field->AsString();
        ScriptedUser().AnswerMessage(mbOK);
        EXPECT_THROW(field->SetAsString(value), EAbort);
        ASSERT_FALSE(ScriptedUser().Shown().empty());
        EXPECT_NE(ScriptedUser().Shown().back().Text.Pos(code), 0) << ScriptedUser().Shown().back().Text.str();
        EXPECT_EQ(field->AsString(), before);
    }
};

TEST_P(InspectionModuleTest, ThePacketCarriesTheLabelsSizesAndStatesOfItsFields)
{
    struct Case {
        TDataSet* ds;
        const char* field;
        int size;
        const char* label;
        bool readOnly, visible;
    } cases[] = {
        {head, "TA001", 4, "到货单别", false, true}, {head, "TA002", 11, "到货单号", false, true},
        {head, "TA012", 1, "检验方式", true, true}, {head, "TA027", 80, "判定说明", false, true},
        {head, "CD005C", 60, "品名", true, true}, {head, "TA036C", 20, "仓库名称", false, true},
        {head, "TA003C6C", 0, "到货未验量", true, false}, {head, "MB077C", 6, "MB077C", false, false},
        {body, "TB004", 6, "检验编号", false, true}, {body, "TB022", 255, "计算公式", true, true},
        {body, "TB014", 4, "TB014", false, false}, {foot, "TC005", 10, "不良原因编号", false, true},
        {foot, "TC005C", 30, "原因说明", true, true}, {foot, "UDF01", 255, "UDF01", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TField* f = c.ds->FieldByName(c.field);
        if (c.size) {
            EXPECT_EQ(f->Size(), c.size);
        }
        EXPECT_EQ(f->DisplayLabel(), GB(c.label));
        EXPECT_EQ(f->ReadOnly(), c.readOnly);
        EXPECT_EQ(f->Visible(), c.visible);
    }
}

// An inspector's whole first document, end to end, so that one case shows
// every step handing the next what it needs: the arrival line, the items
// generated with their ISO 2859-1 plans, judged entries, a defect reason,
// the save and the document read back.
TEST_P(InspectionModuleTest, ANewDocumentFromAnArrivalLineIsGeneratedJudgedAndSavedWhole)
{
    NewDocument("3403", "20240002", "0001");
    EXPECT_EQ(H("TA001C")->AsString(), GB("进口进货单"));
    EXPECT_FALSE(form->ConfirmAfterSave);
    EXPECT_FALSE(form->PrintAfterSave);
    EXPECT_EQ(H("TA021")->AsString(), "0") << "the demo has a sign-off flow for every type of the program";
    EXPECT_EQ(H("TA019")->AsString(), "20240120");
    EXPECT_EQ(H("TA029")->AsString(), "20240120");
    EXPECT_EQ(H("CD004C")->AsString(), "P4001");
    EXPECT_DOUBLE_EQ(H("CD008C")->AsFloat(), 1200);
    EXPECT_DOUBLE_EQ(dm->UninspectedQty(), 1200);
    EXPECT_EQ(H("TA012")->AsString(), "1") << "the supplier's method for the item";
    EXPECT_EQ(H("TAC04")->AsString(), "0001");
    EXPECT_EQ(H("TA026")->AsString(), "0001");
    EXPECT_EQ(H("TA035")->AsString(), "PCS");
    EXPECT_EQ(H("CD0123")->AsString(), "3301-20231206-0001");
    // The item retains no samples: the quality parameters' warehouse is
    // taken back and the retained-sample controls are off.
    EXPECT_EQ(form->Retained, 0);
    EXPECT_EQ(H("TA036")->AsString(), "");
    EXPECT_EQ(H("TA037")->AsString(), "");
    // The computed texts follow the head's current figures, shown as
    // quantities.
    EXPECT_EQ(H("TA003C6C")->DisplayText(), "1200") << "no quantity digits: the field's own text";
    dm->SetQuantityFields("cdsMain:TA003C6C,TAC04C1");
    EXPECT_EQ(H("TA003C6C")->DisplayText(), "1,200.000");
    H("TAC01")->SetAsFloat(300);
    H("TA008")->SetAsFloat(20.5);
    EXPECT_EQ(H("TAC04C1")->DisplayText(), "320.500");
    // The server sums the same quantities once while the document is shown;
    // the digits it rounds to are read again for the next one.
    world.Db()->Execute("UPDATE SVRSYSVAL SET VALUE = '0' WHERE NAME = 'SYS068'");
    EXPECT_EQ(H("TAC04C1")->DisplayText(), "320.500");
    dm->cdsMainAfterScroll(dm->cdsMain);
    EXPECT_EQ(H("TAC04C1")->DisplayText(), "321.000");
    world.Db()->Execute("UPDATE SVRSYSVAL SET VALUE = '3' WHERE NAME = 'SYS068'");
    dm->cdsMainAfterScroll(dm->cdsMain);
    H("TAC01")->SetAsFloat(0);
    H("TA008")->SetAsFloat(0);

    dm->GenerateInspectItems();
    EXPECT_EQ(form->Trace, "panel+;panel-;");
    ASSERT_EQ(body->RecordCount(), 3);
    // Lot 1200 at level II: code letter J, 80 samples; AQL 0.65 (MA): Ac 1,
    // Re 2; AQL 1.5 (MI): Ac 3, Re 4. Q003 is the generic item of every item.
    struct Item {
        const char* code;
        const char* type;
        double sample, ac, re;
        const char* decisive;
    } items[] = {{"Q001", "1", 80, 1, 2, "Y"}, {"Q006", "2", 80, 1, 2, "N"}, {"Q003", "1", 80, 3, 4, "N"}};
    for (const Item& it : items) {
        SCOPED_TRACE(it.code);
        ASSERT_TRUE(ToItem(it.code));
        EXPECT_EQ(B("TB015")->AsString(), it.type);
        EXPECT_DOUBLE_EQ(B("TB005")->AsFloat(), it.sample);
        EXPECT_DOUBLE_EQ(B("TB007")->AsFloat(), it.ac);
        EXPECT_DOUBLE_EQ(B("TB008")->AsFloat(), it.re);
        EXPECT_EQ(B("TB010")->AsString(), "Y");
        EXPECT_EQ(B("TB023")->AsString(), it.decisive);
        EXPECT_FALSE(B("TB004C")->AsString().IsEmpty());
    }
    EXPECT_DOUBLE_EQ(H("TA022")->AsFloat(), 240);

    // A measure on the numeric item: the upper limit 5.05 itself passes.
    ASSERT_TRUE(ToItem("Q006"));
    body->Edit();
    B("TB017")->SetAsFloat(5.06);
    EXPECT_EQ(B("TB010")->AsString(), "N");
    B("TB017")->SetAsFloat(5.05);
    EXPECT_EQ(B("TB010")->AsString(), "Y");
    body->Post();

    // Defects on the decisive count item turn it, and the head follows it
    // back to accept once it passes.
    H("TA011")->SetAsString("3");
    EXPECT_EQ(H("TA027")->AsString(), GB("拒收"));
    ASSERT_TRUE(ToItem("Q001"));
    body->Edit();
    B("TB009")->SetAsFloat(2);
    EXPECT_EQ(B("TB010")->AsString(), "N");
    body->Post();
    EXPECT_EQ(H("TA011")->AsString(), "3") << "a failing decisive item keeps the rejection";
    body->Edit();
    B("TB009")->SetAsFloat(1);
    EXPECT_EQ(B("TB010")->AsString(), "Y");
    body->Post();
    EXPECT_EQ(H("TA011")->AsString(), "2") << "every decisive item passes: accepted again";
    EXPECT_EQ(H("TA027")->AsString(), GB("允收"));
    foot->Append();
    foot->FieldByName("TC005")->SetAsString("D01");
    EXPECT_EQ(foot->FieldByName("TC005C")->AsString(), GB("划伤"));
    foot->FieldByName("TC006")->SetAsFloat(1);
    foot->Post();
    EXPECT_DOUBLE_EQ(H("TA023")->AsFloat(), 1);

    // Saved while the page of measured items hides the count items and
    // their defect row: every row gets its keys.
    dm->ShowBodyPage(1);
    ASSERT_TRUE(Save()) << user.Trace();
    const std::string where = " WHERE TB001 = '3403' AND TB002 = '20240002' AND TB003 = '0001' AND TBC01 = '0001' AND "
                              "TB014 = '0001'";
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB" + where), 3);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTC WHERE TC001 = '3403' AND TC002 = '20240002' AND TC003 = '0001' AND "
                   "TCC01 = '0001' AND TC008 = '0001' AND TC004 = 'Q001' AND TC005 = 'D01'"),
        1);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB WHERE TB001 LIKE '~%'"), 0);

    // Read back in a fresh module: the same document.
    std::map<std::string, std::string> saved;
    auto snapshot = [&](std::map<std::string, std::string>& into) {
        for (const char* f : {"TA001", "TA002", "TA003", "TAC04", "TA026", "TA011", "TA012", "TA019", "TA022",
                 "TA023", "TA035", "TA036", "TA037"})
            into[f] = H(f)->AsString().str();
        body->SetFiltered(false);
        for (body->First(); !body->Eof(); body->Next()) {
            const std::string code = B("TB004")->AsString().str();
            for (const char* f : {"TB005", "TB007", "TB008", "TB009", "TB010", "TB015", "TB017", "TB023"})
                into[code + "." + f] = B(f)->AsString().str();
            for (foot->First(); !foot->Eof(); foot->Next())
                into[code + ".foot"] += foot->FieldByName("TC005")->AsString().str() + "=" +
                    foot->FieldByName("TC006")->AsString().str() + ";";
        }
    };
    snapshot(saved);
    Restart();
    ASSERT_TRUE(head->Locate("TA001;TA002;TA003;TAC04;TA026",
        VarArrayOf({"3403", "20240002", "0001", "0001", "0001"}), {}));
    std::map<std::string, std::string> read;
    snapshot(read);
    EXPECT_EQ(read, saved);
    EXPECT_EQ(read["Q001.foot"], "D01=1;");
    // Browsing, the measurement data opens for numeric measured items only.
    ASSERT_TRUE(body->Locate("TB004", "Q006", {}));
    EXPECT_EQ(form->Measure, 1);
    ASSERT_TRUE(body->Locate("TB004", "Q001", {}));
    EXPECT_EQ(form->Measure, 0);
}

TEST_P(InspectionModuleTest, RefusedHeadEntriesShowTheirMessageAndKeepTheOldValue)
{
    NewDocument("3403", "20240002", "0001");
    struct Case {
        const char* field;
        const char* value;
        const char* text;
    } cases[] = {
        {"TAC01", "-1", "数值不可为负数"}, {"TA025", "-0.5", "数值不可为负数"}, {"TA008", "-1", "数值不可为负数"},
        {"TA007", "-1", "数值不可为负数"}, {"TA032", "-1", "数值不可为负数"}, {"TA009", "-1", "数值不可为负数"},
        {"TAC03", "-1", "数值不可为负数"}, {"TA042", "-1", "数值不可为负数"}, {"TA041", "-1", "数值不可为负数"},
        {"TA031", "-1", "数值不可为负数"}, {"TA033", "-1", "数值不可为负数"},
        {"TA019", "20231231", "已结帐"}, {"TA006", "E999", "人员不存在"}, {"TA030", "E003", "人员不存在"},
        {"TA036", "W99", "仓库不存在"},
    };
    for (const Case& c : cases)
        ExpectRefused(H(c.field), c.value, GB(c.text).str().c_str());
    // Accepted values run their rules.
    H("TA006")->SetAsString("E001");
    EXPECT_EQ(H("TA006C")->AsString(), GB("张三"));
    H("TA019")->SetAsString("20240118");
    EXPECT_EQ(H("TA004")->AsString(), "20240118");
    EXPECT_EQ(H("TA029")->AsString(), "20240118");
    H("TA036")->SetAsString("W01");
    EXPECT_EQ(H("TA036C")->AsString(), GB("原料仓"));
    EXPECT_EQ(H("TA037")->AsString(), "A-02") << "the item's location in that warehouse";
    ExpectRefused(H("TA037"), "X-9", GB("代码不存在").str().c_str());
    H("TA037")->SetAsString("**********");
    EXPECT_EQ(H("TA037")->AsString(), "**********") << "no location chosen yet is not checked";
    H("TA011")->SetAsString("4");
    EXPECT_EQ(H("TA027")->AsString(), GB("特采"));
    // A line that is not to be inspected, and a type the user may not use.
    ExpectRefused(H("TA003"), "0009", GB("到货单身不存在或无需检验").str().c_str());
    ExpectRefused(H("TA001"), "3101", GB("到货单别不正确").str().c_str());
    Drop();
}

TEST_P(InspectionModuleTest, ANewDocumentTakesNothingOfThePreviousOne)
{
    NewDocument("3403", "20240002", "0001");
    EXPECT_DOUBLE_EQ(dm->UninspectedQty(), 1200);
    Drop();
    ASSERT_NO_FATAL_FAILURE(Add());
    EXPECT_DOUBLE_EQ(dm->UninspectedQty(), 0);
    EXPECT_DOUBLE_EQ(dm->ReinspectQty(), 0);
    Drop(false);
}

TEST_P(InspectionModuleTest, ItemsAreJudgedByOneRuleAndPagedByTheirType)
{
    NewDocument("3403", "20240003", "0001");
    EXPECT_EQ(form->Retained, 1) << "first batch of a retaining type and item";
    EXPECT_EQ(H("TA036")->AsString(), "W09");
    EXPECT_EQ(H("TA037")->AsString(), "R-01");
    dm->GenerateInspectItems();
    ASSERT_TRUE(ToItem("Q002"));
    EXPECT_EQ(B("TB022")->DisplayText(), GB("长度")) << "the formula [L] with the item's parameter";
    EXPECT_EQ(B("TB022")->AsString(), "[L]");

    // RE 2 and 1.6 defects judge the same whichever is entered last.
    ASSERT_TRUE(ToItem("Q001"));
    body->Edit();
    B("TB009")->SetAsFloat(1.6);
    B("TB008")->SetAsFloat(2);
    EXPECT_EQ(B("TB010")->AsString(), "Y");
    B("TB008")->SetAsFloat(3);
    B("TB009")->SetAsFloat(1.6);
    B("TB008")->SetAsFloat(2);
    EXPECT_EQ(B("TB010")->AsString(), "Y");
    B("TB009")->SetAsFloat(2);
    EXPECT_EQ(B("TB010")->AsString(), "N");
    ExpectRefused(B("TB009"), "-1", GB("数值不可为负数").str().c_str());
    // Its samples are destroyed by testing: the head's destroyed quantity.
    B("TB019")->SetAsString("Y");
    const double sample = B("TB005")->AsFloat();
    body->Post();
    EXPECT_DOUBLE_EQ(H("TA007")->AsFloat(), sample);

    // A measured item without limits passes any value.
    ASSERT_TRUE(ToItem("Q002"));
    body->Edit();
    SetFieldText(B("TB020"), "");
    SetFieldText(B("TB021"), "");
    ASSERT_TRUE(B("TB020")->IsNull());
    B("TB017")->SetAsFloat(123);
    EXPECT_EQ(B("TB010")->AsString(), "Y");
    body->Cancel();

    struct Page {
        int page;
        const char* filter;
        const char* shown;
        const char* hidden;
        const char* type;
    } pages[] = {
        {0, "TB015=1", "TB009", "TB017", "1.计数\t1"},
        {1, "TB015=2 and TB016=3", "TB017", "TB009", "2.计量\t2"},
        {2, "TB015=2 and TB016=4", "TB018", "TB017", "2.计量\t2"},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.page);
        dm->ShowBodyPage(p.page);
        EXPECT_TRUE(body->Filtered());
        EXPECT_EQ(body->Filter(), p.filter);
        EXPECT_TRUE(B(p.shown)->Visible());
        EXPECT_FALSE(B(p.hidden)->Visible());
        EXPECT_EQ(form->TypeItem, GB(p.type));
        for (body->First(); !body->Eof(); body->Next())
            EXPECT_EQ(B("TB015")->AsString(), p.page == 0 ? "1" : "2");
    }
    EXPECT_EQ(form->ResultItem, GB("4.文字型") + "\t4");

    // A second item with a code the document has on another page.
    dm->ShowBodyPage(1);
    form->Tab = 1;
    body->Append();
    EXPECT_EQ(B("TB015")->AsString(), "2");
    EXPECT_FALSE(B("TB004")->ReadOnly());
    ExpectRefused(B("TB004"), "Q001", GB("资料重复").str().c_str());
    ExpectRefused(B("TB004"), "Q999", GB("代码不存在").str().c_str());
    // An item of the catalogue brings its name, standard and limits.
    B("TB004")->SetAsString("Q007");
    EXPECT_EQ(B("TB004C")->AsString(), GB("容量"));
    EXPECT_EQ(B("TB023")->AsString(), "Y");
    EXPECT_DOUBLE_EQ(B("TB020")->AsFloat(), 110);
    EXPECT_DOUBLE_EQ(B("TB021")->AsFloat(), 90);
    EXPECT_FALSE(B("TB017")->ReadOnly());
    EXPECT_TRUE(B("TB018")->ReadOnly());
    B("TB017")->SetAsFloat(89.999);
    EXPECT_EQ(B("TB010")->AsString(), "N");
    B("TB017")->SetAsFloat(90);
    EXPECT_EQ(B("TB010")->AsString(), "Y");
    body->Post();
    EXPECT_TRUE(B("TB004")->ReadOnly() || (body->Edit(), B("TB004")->ReadOnly())) << "a stored item keeps its code";
    body->Cancel();
    ASSERT_TRUE(ToItem("Q001"));
    EXPECT_TRUE(B("TB017")->ReadOnly()) << "a count item has no results";

    // Special acceptance stands whatever the items say; with no decisive
    // item left nothing changes the judgement.
    H("TA011")->SetAsString("4");
    body->Edit();
    B("TB009")->SetAsFloat(0);
    body->Post();
    EXPECT_EQ(H("TA011")->AsString(), "4");
    body->SetFiltered(false);
    for (body->First(); !body->Eof();) {
        if (B("TB023")->AsString() == "Y")
            body->Delete();
        else
            body->Next();
    }
    EXPECT_EQ(H("TA011")->AsString(), "4");
    H("TA011")->SetAsString("3");
    ASSERT_TRUE(ToItem("Q003"));
    body->Delete();
    EXPECT_EQ(H("TA011")->AsString(), "3");

    // Full inspection: a new item samples the whole quantity to inspect.
    SetFieldText(H("TA012"), "4");
    form->Tab = 0;
    body->Append();
    EXPECT_DOUBLE_EQ(B("TB005")->AsFloat(), 3200);
    body->Cancel();
    Drop();
}

// Without quality parameters there is no default warehouse and no retained
// share; without managed locations a warehouse takes the placeholder
// location, which its location table holds.
TEST_P(InspectionModuleTest, MissingParametersAndUnmanagedLocationsLeaveTheDocumentUsable)
{
    auto db = world.Open();
    db->Execute("DELETE FROM GMPMA");
    db->Execute("UPDATE SVRSYSVAL SET VALUE = 'N' WHERE NAME = 'SYS093'");
    db->Execute("INSERT INTO CMSNI (NI001, NI002, NI003) VALUES ('W01', '##########', '')");
    Restart();
    NewDocument("3403", "20240003", "0001");
    EXPECT_EQ(H("TA036")->AsString(), "");
    H("TA007")->SetAsFloat(10);
    EXPECT_DOUBLE_EQ(H("TA032")->AsFloat(), 0);
    H("TA036")->SetAsString("W01");
    EXPECT_EQ(H("TA037")->AsString(), "##########");
    Drop();
}

TEST_P(InspectionModuleTest, BatchAndCountAreNumberedByTheReinspectionMode)
{
    world.Db()->Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA011, TA014) "
                          "VALUES ('DEMO', '3403', '20240001', '0001', '0003', '0002', '5', 'N')");
    struct Case {
        const char* mode;
        const char* batch;
        const char* count;
    } cases[] = {{"2", "0004", "0001"}, {"1", "0004", "0001"}, {"", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        form->Mode = c.mode;
        NewDocument("3403", "20240001", "0001");
        EXPECT_EQ(H("TAC04")->AsString(), c.batch);
        EXPECT_EQ(H("TA026")->AsString(), c.count);
        Drop();
    }
    // The batch's last count: a second inspection of batch 0003.
    form->Mode = "2";
    NewDocument("3403", "20240001", "0001");
    SetFieldText(H("TAC04"), "0003");
    EXPECT_DOUBLE_EQ(dm->ReinspectQty(), 0) << "the batch's inspection is not confirmed";
    Drop();
}

// Package units in use: quantities convert into packages and back, and the
// destroyed quantity gives the retained sample its share.
TEST_P(InspectionModuleTest, QuantitiesConvertIntoPackagesAndTheDestroyedOnesIntoRetainedSamples)
{
    auto db = world.Open();
    db->Execute("UPDATE SVRSYSVAL SET VALUE = '3' WHERE NAME = 'SYS024'");
    db->Execute("UPDATE INVMB SET MB091 = 'Y' WHERE MB001 = 'P1001'");
    db->Execute("UPDATE GMPMA SET MA068 = 'Y', MA069 = 0.5");
    Restart();
    NewDocument("3403", "20240003", "0001");
    ASSERT_EQ(H("CD033C")->AsString(), "BOX");
    H("TAC01")->SetAsFloat(200);
    EXPECT_DOUBLE_EQ(H("TAC03")->AsFloat(), 2);
    H("TAC03")->SetAsFloat(3);
    EXPECT_DOUBLE_EQ(H("TAC01")->AsFloat(), 300);
    H("TA008")->SetAsFloat(50);
    EXPECT_DOUBLE_EQ(H("TA041")->AsFloat(), 0.5);
    H("TA007")->SetAsFloat(10);
    EXPECT_DOUBLE_EQ(H("TA031")->AsFloat(), 0.1);
    EXPECT_DOUBLE_EQ(H("TA032")->AsFloat(), 5) << "half of the destroyed quantity";
    EXPECT_DOUBLE_EQ(H("TA033")->AsFloat(), 0.05);
    EXPECT_EQ(form->PlaceColor, kRequiredPlaceColor);
    H("TA031")->SetAsFloat(1);
    EXPECT_DOUBLE_EQ(H("TA007")->AsFloat(), 100);
    EXPECT_DOUBLE_EQ(H("TA031")->AsFloat(), 1);
    EXPECT_DOUBLE_EQ(H("TA032")->AsFloat(), 50);
    EXPECT_FALSE(dm->Converting());
    H("TA032")->SetAsFloat(0);
    H("TA033")->SetAsFloat(0);
    EXPECT_EQ(form->PlaceColor, clWindow);
    Drop();
}

// The numbers of a server sum travel in their plain form, whatever decimal
// separator the user has.
TEST_P(InspectionModuleTest, TheUninspectedQuantityIsTheSameWithACommaDecimalSeparator)
{
    world.Db()->Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA011, TA014, TAC01, TA008, "
                          "TA025, TA007) VALUES ('DEMO', '3403', '20240003', '0001', '0001', '0001', '2', 'Y', 100.5, "
                          "0, 0, 0)");
    const char separator = FormatSettings.DecimalSeparator;
    const char thousands = FormatSettings.ThousandSeparator;
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = '.';
    TScopeExit back([&] {
        FormatSettings.DecimalSeparator = separator;
        FormatSettings.ThousandSeparator = thousands;
    });
    form->Mode = "1";
    NewDocument("3403", "20240003", "0001");
    EXPECT_DOUBLE_EQ(dm->UninspectedQty(), 3099.5);
    Drop();
}

TEST_P(InspectionModuleTest, ASampleIsNeverLargerThanTheQuantityToInspect)
{
    auto db = world.Open();
    db->Execute("UPDATE QMSMG SET MG011 = 80 WHERE MG001 = 'P4001' AND MG004 = 'Q001'");
    db->Execute("UPDATE ARVCD SET CD008 = 50 WHERE CD001 = '3403' AND CD002 = '20240002' AND CD003 = '0002'");
    NewDocument("3403", "20240002", "0002");
    dm->GenerateInspectItems();
    ASSERT_TRUE(ToItem("Q001"));
    EXPECT_DOUBLE_EQ(B("TB005")->AsFloat(), 50);
    ASSERT_TRUE(ToItem("Q006"));
    EXPECT_GT(B("TB005")->AsFloat(), 0);
    EXPECT_LE(B("TB005")->AsFloat(), 50);
    // Defect reasons are checked codes and counts.
    ASSERT_TRUE(ToItem("Q001"));
    foot->Append();
    ExpectRefused(foot->FieldByName("TC005"), "D99", GB("代码不存在").str().c_str());
    ExpectRefused(foot->FieldByName("TC006"), "-1", GB("数值不可为负数").str().c_str());
    foot->Cancel();
    Drop();
}

// A generation that stops (here: a row its post refuses) keeps the items
// made so far and leaves no half-made one behind.
TEST_P(InspectionModuleTest, AStoppedGenerationLeavesNoPendingItem)
{
    NewDocument("3403", "20240002", "0001");
    form->RefusedItem = "Q006";
    EXPECT_THROW(dm->GenerateInspectItems(), EAbort);
    EXPECT_EQ(body->State(), dsBrowse);
    body->SetFiltered(false);
    EXPECT_EQ(body->RecordCount(), 1);
    EXPECT_EQ(form->Trace, "panel+;panel-;");
    Drop();
}

// A line whose quantity is inspected in full is refused, unless packages
// are still left to inspect.
TEST_P(InspectionModuleTest, AFullyInspectedArrivalLineIsRefusedUnlessPackagesAreLeft)
{
    auto db = world.Open();
    db->Execute("INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026, TA011, TA014, TAC01, TA008, TA025, "
                "TA007, TAC03, TA041, TA042, TA031) VALUES ('DEMO', '3403', '20240002', '0002', '0001', '0001', '2', "
                "'Y', 150, 0, 0, 0, 2, 0, 0, 0)");
    ASSERT_NO_FATAL_FAILURE(Add());
    H("TA001")->SetAsString("3403");
    H("TA002")->SetAsString("20240002");
    H("TA003")->SetAsString("0002");
    EXPECT_DOUBLE_EQ(dm->UninspectedQty(), 0) << "one package is still to inspect";
    EXPECT_DOUBLE_EQ(H("CD023C1")->AsFloat(), 1);
    db->Execute("UPDATE QMSTA SET TAC03 = 3 WHERE TA002 = '20240002' AND TA003 = '0002'");
    H("TA002")->SetAsString("20240002");
    ExpectRefused(H("TA003"), "0002", GB("此到货单已检验完毕").str().c_str());
    Drop();
}

INSTANTIATE_TEST_SUITE_P(Ways, InspectionModuleTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
