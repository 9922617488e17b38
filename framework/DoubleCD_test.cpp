// The master-detail data module: the data-set routines over a data set of
// their own, and the module over the demo database, in-process and through
// the daemon: new body rows with their keys, serials and defaults, a new
// document saved with the head keys in every body row (or not at all),
// mapped head fields, body totals in the head and the body's data rights.

#include "framework/DoubleCD.h"
#include "framework/KnlDouble.h"
#include "framework/SingleCF.h"

#include "host/Brokers.h"
#include "framework/HostedFormTesting_test.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::Way;
using appserver::testing::WayOf;

// ---------------------------------------------------------------------------
// The routines over a data set of their own

class KnlDoubleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cds = New<TClientDataSet>(nullptr);
        cds->FieldDefs()->Add("SERIAL", ftString, 4);
        cds->FieldDefs()->Add("CODE", ftString, 10);
        cds->FieldDefs()->Add("QTY", ftFloat);
        cds->CreateDataSet();
    }
    void TearDown() override
    {
        if (clone)
            clone->Free();
        cds->Free();
    }
    void Row(const char* serial, const char* code, double qty)
    {
        cds->Append();
        cds->FieldByName("SERIAL")->SetAsString(serial);
        cds->FieldByName("CODE")->SetAsString(code);
        cds->FieldByName("QTY")->SetAsFloat(qty);
        cds->Post();
    }
    AnsiString Next()
    {
        AnsiString v;
        GetNextSerial(cds, "SERIAL", v);
        return v;
    }
    TClientDataSet* cds = nullptr;
    TClientDataSet* clone = nullptr;
};

TEST_F(KnlDoubleTest, TheNextSerialFollowsTheLargestNumberAtTheFieldsWidth)
{
    EXPECT_EQ(Next(), "0001");
    Row("0001", "A", 0);
    Row("0007", "B", 0);
    Row("0002", "C", 0);
    Row("X9", "D", 0); // not a number: counts as 0
    cds->First();
    EXPECT_EQ(Next(), "0008");
    EXPECT_EQ(cds->FieldByName("CODE")->AsString(), "A") << "the position is kept";
    AnsiString none = "x";
    GetNextSerial(cds, "NOSUCH", none);
    EXPECT_EQ(none, "");
}

TEST_F(KnlDoubleTest, NumbersAreReadAndWrittenAtTheirDecimals)
{
    Row("0001", "A", 12.3456);
    TField* q = cds->FieldByName("QTY");
    struct Case { int decimals; double read; } cases[] = {{-2, 12}, {-1, 12.3456}, {0, 12}, {2, 12.35}, {-3, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GetFieldFloat(q, c.decimals), c.read) << c.decimals;
    cds->Edit();
    SetFieldFloat(q, 1, 7.26);
    EXPECT_DOUBLE_EQ(q->AsFloat(), 7.3);
    SetFieldFloat(q, -3, 99);
    EXPECT_DOUBLE_EQ(q->AsFloat(), 7.3) << "an unknown decimals writes nothing";
    q->Clear();
    EXPECT_DOUBLE_EQ(GetFieldFloat(q, -1), 0);
    cds->Cancel();
}

TEST_F(KnlDoubleTest, TheDuplicateCheckTellsRowsApartByIdentityNotPosition)
{
    Row("0001", "A", 0);
    Row("0002", "B", 0);
    Row("0003", "A", 0);
    clone = New<TClientDataSet>(nullptr);
    ASSERT_TRUE(CloneDataSet(cds, clone));
    // The body shows only "B" and the first "A" hidden: record numbers of
    // the two cursors no longer match.
    cds->SetFilter("SERIAL <> '0001'");
    cds->SetFiltered(true);
    cds->First();
    ASSERT_EQ(cds->FieldByName("SERIAL")->AsString(), "0002");
    EXPECT_FALSE(IsDuplicateKey(clone, cds->FieldByName("CODE"), ""));
    cds->Last();
    ASSERT_EQ(cds->FieldByName("SERIAL")->AsString(), "0003");
    EXPECT_TRUE(IsDuplicateKey(clone, cds->FieldByName("CODE"), "")) << "the hidden row 0001 has the same code";
    EXPECT_FALSE(IsDuplicateKey(clone, cds->FieldByName("CODE"), "CODE+SERIAL"));
    // A row being added is compared with every stored row.
    cds->SetFiltered(false);
    cds->Append();
    cds->FieldByName("CODE")->SetAsString("B");
    EXPECT_TRUE(IsDuplicateKey(clone, cds->FieldByName("CODE"), ""));
    cds->Cancel();
}

TEST_F(KnlDoubleTest, ALayoutCopyHoldsTheDataFieldsWithTheirSizes)
{
    Row("0001", "A", 1);
    clone = New<TClientDataSet>(nullptr);
    ASSERT_TRUE(CopyFieldDefs(cds, clone));
    ASSERT_TRUE(clone->Active());
    ASSERT_EQ(clone->Fields().Count(), 3);
    EXPECT_EQ(clone->FieldByName("SERIAL")->Size(), 4);
    EXPECT_EQ(clone->FieldByName("QTY")->DataType(), ftFloat);
    EXPECT_TRUE(clone->IsEmpty());
    EXPECT_FALSE(CopyFieldDefs(nullptr, clone));
}

// ---------------------------------------------------------------------------
// The module over the demo database

// The module with the inspection document's foot rows under the body, and
// data rights that refuse what a test tells them to.
class TdmTestDouble : public TdmDouble {
    KW_CLASS(TdmTestDouble, TdmDouble)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        cdsFoot = New<TClientDataSet>(this);
        cdsFoot->SetName("cdsFoot");
    }
    bool OpenData() override
    {
        const bool opened = inherited::OpenData();
        cdsFoot->SetDataSetField(static_cast<TDataSetField*>(cdsBody1->FieldByName("qryFoot")));
        cdsFoot->Open();
        return opened;
    }
    bool CheckDataRights(TDataSet* DataSet, AnsiString Prefix, AnsiString& Denied) override
    {
        Asked += Prefix.str() + "@" + std::to_string(cdsBody1->RecNo()) + ";";
        if (Prefix == RefusedPrefix && (RefusedAtBodyRow == 0 || cdsBody1->RecNo() == RefusedAtBodyRow)) {
            Denied = RefusedKeys;
            return false;
        }
        return inherited::CheckDataRights(DataSet, Prefix, Denied);
    }
    TClientDataSet* cdsFoot = nullptr;
    AnsiString RefusedPrefix, RefusedKeys;
    int RefusedAtBodyRow = 0;
    std::string Asked;
};

using TfrmTestDouble = framework_testing::TFormUnderTest<"TfrmTestDouble", TfrmSingle, TdmTestDouble>;

class DoubleModuleTest : public framework_testing::HostedFormTest {
protected:
    void SetUp() override
    {
        HostedFormTest::SetUp();
        if (IsSkipped())
            return;
        center = framework_testing::LoggedInWorkCenter(world, "admin");
        form = framework_testing::NewHostedForm<TfrmTestDouble>(center);
        ASSERT_TRUE(form->Initialize(framework_testing::DemoStartParam()));
        dm = form->Dm();
        head = dm->cdsMain;
        body = dm->cdsBody1;
        ASSERT_TRUE(body->Active());
    }
    void TearDown() override
    {
        HostedFormTest::TearDown();
        if (form)
            form->Free();
    }
    std::int64_t Rows(const std::string& sql) { return world.Db()->Query(sql).Rows[0][0].AsInt(); }
    // Starts a new document with the current head's keys but a new number.
    AnsiString AddDocument()
    {
        AnsiString keys[4];
        for (int i = 0; i < 4; ++i)
            keys[i] = head->FieldByName(kHeadKeys[i])->AsString();
        form->FIsKeepOnAdd = false;
        form->Show();
        user.Press(VK_F5);
        EXPECT_EQ(form->FFormState, 2);
        for (int i = 0; i < 4; ++i)
            head->FieldByName(kHeadKeys[i])->SetAsString(keys[i]);
        AnsiString number;
        form->GetNewDocNo(number);
        head->FieldByName("TA026")->SetAsString(number);
        return number;
    }
    // The document in front of the user, put into edit with F7.
    void Edit()
    {
        form->Show();
        user.Press(VK_F7);
        ASSERT_EQ(form->FFormState, 1);
    }
    // Escape drops the edit or the new document, once the user agrees to
    // lose the changes.
    void Drop()
    {
        framework_testing::DropWithEscape(user);
        EXPECT_EQ(form->FFormState, 0) << user.Trace();
    }
    // F12, and whether the save went through.
    bool Save()
    {
        user.Press(VK_F12);
        return !form->FLastSaveFailed;
    }
    void AddBodyRow(const char* note)
    {
        body->Append();
        body->FieldByName("TB012")->SetAsString(note);
        body->Post();
    }
    std::string BodyWhere(const AnsiString& number)
    {
        return " FROM QMSTB WHERE TB014 = '" + number.str() + "' AND TB001 = '" + head->FieldByName("TA001")->AsString().str()
            + "' AND TB002 = '" + head->FieldByName("TA002")->AsString().str() + "'";
    }

    static constexpr const char* kHeadKeys[] = {"TA001", "TA002", "TA003", "TAC04"};
    ui_testing::TUser user;
    std::shared_ptr<workcenter::TWorkCenterManager> center;
    TfrmTestDouble* form = nullptr;
    TdmTestDouble* dm = nullptr;
    TClientDataSet* head = nullptr;
    TClientDataSet* body = nullptr;
};

TEST_P(DoubleModuleTest, NewBodyRowsGetTheirKeysSerialAndDefaultsByTheHeadsState)
{
    EXPECT_EQ(dm->SerialField(), "TB004");
    EXPECT_TRUE(dm->cdsBodyColor->Active()) << "the body's colour rules open with the head's";
    dm->SetAutoNumber(true);
    EXPECT_EQ(dm->GetAutoNumberField(), "TA026,TB014");
    ASSERT_FALSE(head->IsEmpty());
    // Browsing: no body row can be started.
    const int rows = body->RecordCount();
    EXPECT_THROW(body->Append(), EAbort);
    EXPECT_EQ(body->State(), dsBrowse);
    EXPECT_EQ(head->State(), dsBrowse);
    EXPECT_EQ(body->RecordCount(), rows);

    // Editing: the head's keys, the next serial, the mapped field.
    dm->FHeadToBodyFields = "TA015->TB013";
    Edit();
    head->FieldByName("TA015")->SetAsString("mapped");
    AnsiString expected;
    GetNextSerial(dm->FBodyClone, "TB004", expected);
    body->Append();
    ASSERT_EQ(body->State(), dsInsert);
    const char* bodyKeys[] = {"TB001", "TB002", "TB003", "TBC01", "TB014"};
    const char* headKeys[] = {"TA001", "TA002", "TA003", "TAC04", "TA026"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(body->FieldByName(bodyKeys[i])->AsString(), head->FieldByName(headKeys[i])->AsString()) << bodyKeys[i];
    EXPECT_EQ(body->FieldByName("TB004")->AsString(), expected);
    EXPECT_EQ(body->FieldByName("TB004")->AsString().Length(), 6);
    EXPECT_EQ(body->FieldByName("TB013")->AsString(), "mapped");
    EXPECT_FALSE(body->FieldByName("TB005")->IsNull()) << "null numbers are filled";
    EXPECT_LT(body->FieldByName("FLAG")->AsFloat(), 0) << "the row is stamped";
    body->Cancel();
    Drop();

    // Inserting: placeholders in the string keys but the last.
    AddDocument();
    AddBodyRow("first");
    for (const char* k : {"TB001", "TB002", "TB003", "TBC01", "TB014"}) {
        TField* f = body->FieldByName(k);
        EXPECT_EQ(f->AsString(), AnsiString("~~~~~~~~~~~~~~~~~~~~").SubString(1, f->Size())) << k;
    }
    EXPECT_EQ(body->FieldByName("TB004")->AsString(), "000001");
    AddBodyRow("second");
    EXPECT_EQ(body->FieldByName("TB004")->AsString(), "000002");
    Drop();
}

TEST_P(DoubleModuleTest, ANewDocumentIsSavedWithTheHeadKeysInEveryBodyRowWhateverTheFilter)
{
    ASSERT_FALSE(head->IsEmpty());
    const AnsiString number = AddDocument();
    AddBodyRow("shown");
    AddBodyRow("hidden");
    AddBodyRow("shown too");
    body->SetFilter("TB012 <> 'hidden'");
    body->SetFiltered(true);
    ASSERT_EQ(body->RecordCount(), 2);
    ASSERT_TRUE(Save()) << user.Trace();
    EXPECT_TRUE(body->Filtered()) << "the page filter is given back";
    EXPECT_EQ(Rows("SELECT COUNT(*)" + BodyWhere(number)), 3);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB WHERE TB001 LIKE '~%'"), 0);
}

TEST_P(DoubleModuleTest, ABodyRowWhoseKeysCannotBeWrittenFailsTheSaveAndNothingIsApplied)
{
    ASSERT_FALSE(head->IsEmpty());
    const AnsiString number = AddDocument();
    const std::int64_t heads = Rows("SELECT COUNT(*) FROM QMSTA");
    AddBodyRow("good");
    AddBodyRow("bad");
    // The key field refuses the final key of one row.
    body->FieldByName("TB002")->OnValidate = MakeEvent<void(TField*)>([](TField* f) {
        if (f->DataSet()->FieldByName("TB012")->AsString() == "bad" && f->AsString().Pos("~") == 0)
            throw std::runtime_error("refused");
    });
    // The save stops before anything goes to the server and is reported as
    // failed (E 000008).
    user.Answer(mbOK);
    EXPECT_FALSE(Save());
    ASSERT_FALSE(ScriptedUser().Shown().empty());
    body->FieldByName("TB002")->OnValidate = {};
    EXPECT_TRUE(form->FLastSaveFailed);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), heads);
    EXPECT_EQ(Rows("SELECT COUNT(*)" + BodyWhere(number)), 0);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB WHERE TB001 LIKE '~%'"), 0);
    // The body's events and order are back: a new row is still numbered.
    EXPECT_FALSE(!body->OnNewRecord.Assigned());
    EXPECT_EQ(body->IndexFieldNames(), "");
}

TEST_P(DoubleModuleTest, BodyTotalsReachTheHeadOnlyWhileItChangesAndOnlyWhenTheyDiffer)
{
    ASSERT_FALSE(head->IsEmpty());
    AddDocument();
    struct Line { double qty; const char* kind; } lines[] = {{1.25, "1"}, {2.5, "2"}, {4, "1"}};
    for (const Line& l : lines) {
        body->Append();
        body->FieldByName("TB005")->SetAsFloat(l.qty);
        body->FieldByName("TB015")->SetAsString(l.kind);
        body->Post();
    }
    std::vector<double> totals;
    dm->SumBodyColumns({"TB005", "TB005", "TB005"}, totals, {"", "TB015=1", "TB015= 2 "}, {-1, 0, -2});
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_DOUBLE_EQ(totals[0], 7.75);
    EXPECT_DOUBLE_EQ(totals[1], 1 + 4); // rounded per row
    EXPECT_DOUBLE_EQ(totals[2], 2);
    // The rows shown, or with AllRows every row, the filter aside; a row in
    // edit is summed by the walk, which posts it first.
    body->SetFilter("TB015 = '1'");
    body->SetFiltered(true);
    dm->SumBodyColumns({"TB005"}, totals, {""}, {-1});
    EXPECT_DOUBLE_EQ(totals[0], 1.25 + 4);
    dm->SumBodyColumns({"TB005"}, totals, {""}, {-1}, true);
    EXPECT_DOUBLE_EQ(totals[0], 7.75);
    EXPECT_TRUE(body->Filtered());
    body->First();
    body->Edit();
    body->FieldByName("TB005")->SetAsFloat(2.25);
    dm->SumBodyColumns({"TB005"}, totals, {""}, {-1}, true);
    EXPECT_DOUBLE_EQ(totals[0], 8.75);
    EXPECT_EQ(body->State(), dsBrowse);
    EXPECT_TRUE(body->Filtered());
    body->SetFiltered(false);
    TField* ta007 = head->FieldByName("TA007");
    dm->UpdateHeadTotals({ta007}, {""}, {2}, {"TB005"});
    EXPECT_DOUBLE_EQ(ta007->AsFloat(), 8.75);
    Drop();
    // A browsing head is left alone.
    const double shown = head->FieldByName("TA007")->AsFloat();
    dm->UpdateHeadTotals({head->FieldByName("TA007")}, {""}, {2}, {"TB005"});
    EXPECT_EQ(head->State(), dsBrowse);
    EXPECT_DOUBLE_EQ(head->FieldByName("TA007")->AsFloat(), shown);
}

TEST_P(DoubleModuleTest, BodyTitleClicksSortUpDownAndUpAndNotWhileEditing)
{
    dm->FBodyTitleSort = true;
    dm->FBodyIndexFields = "TB004";
    auto order = [&] {
        return body->IndexFieldNames().IsEmpty() ? "name:" + body->IndexName().str() : "fields:" + body->IndexFieldNames().str();
    };
    struct Click { const char* field; const char* order; bool sorted; } clicks[] = {
        {"TB012", "fields:TB012", true},
        {"TB012", "name:TB012", true},
        {"TB012", "fields:TB012", true},
        {"TB013", "fields:TB013", true},
        {"qryFoot", "fields:TB013", true}, // not sortable
        {"", "fields:TB004", false},       // the query's order back
    };
    for (const Click& c : clicks) {
        SortBodyByField(dm, c.field);
        EXPECT_EQ(order(), c.order) << c.field;
        EXPECT_EQ(dm->BodySortField() != nullptr, c.sorted) << c.field;
    }
    TIndexDefs* defs = body->IndexDefs();
    ASSERT_GE(defs->IndexOf("TB012"), 0);
    EXPECT_EQ(defs->Items(defs->IndexOf("TB012"))->DescFields, "TB012");
    Edit();
    SortBodyByField(dm, "TB012");
    EXPECT_EQ(order(), "fields:TB004");
    Drop();
    // Without the form's leave nothing sorts; the default index comes back.
    dm->FBodyTitleSort = false;
    SortBodyByField(dm, "TB012");
    EXPECT_EQ(order(), "fields:TB004");
    SortBodyByField(dm, "TB013");
    EXPECT_TRUE(dm->ResetBodyIndex());
    EXPECT_EQ(order(), "fields:TB004") << "the first body key past the head's";
}

TEST_P(DoubleModuleTest, TheBodyAndEveryBodyRowsFootRowsMustBeOpenToTheUser)
{
    ASSERT_GE(body->RecordCount(), 1);
    EXPECT_TRUE(dm->CanModify());
    struct Case { const char* prefix; const char* denied; const char* text; } cases[] = {
        {"D11", "ALL", ""},
        {"D11", "K1;K2", "\r\n\r\nK1\r\nK2"},
        {"F11", "ALL", ""},
        {"F11", "K3", "\r\n\r\nK3"},
    };
    form->Brokers->ServerData->SetValues("F11_KEY", "TC001,TC002,TC003,TCC01,TC008,TC004,TC005");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + std::string(" ") + c.denied);
        dm->RefusedPrefix = c.prefix;
        dm->RefusedKeys = c.denied;
        ScriptedUser().AnswerMessage(mbOK, c.text);
        EXPECT_FALSE(dm->CanModify());
        EXPECT_TRUE(ScriptedUser().Done());
    }
    // The foot rows of the last body row refuse: every row is asked, and
    // the body stays where it was.
    body->First();
    const TBookmark at = body->GetBookmark();
    dm->RefusedPrefix = "F11";
    dm->RefusedKeys = "ALL";
    dm->RefusedAtBodyRow = body->RecordCount();
    dm->Asked.clear();
    ScriptedUser().AnswerMessage(mbOK);
    EXPECT_FALSE(dm->CanModify());
    EXPECT_EQ(body->GetBookmark(), at);
    EXPECT_NE(dm->Asked.find("F11@" + std::to_string(body->RecordCount()) + ";"), std::string::npos) << dm->Asked;
    // Without foot keys the foot is not asked.
    form->Brokers->ServerData->SetValues("F11_KEY", "");
    EXPECT_TRUE(dm->CanModify());
}

INSTANTIATE_TEST_SUITE_P(Ways, DoubleModuleTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

} // namespace
