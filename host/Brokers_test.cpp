#include "host/Brokers.h"

#include "host/HostTesting_test.h"
#include "host/TestProgramForm_test.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using host_testing::TTestProgramForm;
using host_testing::TTestWorkCenter;

// The validator: answers CheckValue from its rows, recording each call and
// the properties set before it.
class TTestValidator : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    bool CheckValue(const AnsiString& table, const AnsiString& queryID, Variant& database, const Variant& keys, Variant& row)
    {
        Calls += table.str() + "/" + queryID.str() + "/" + VarToStr(database).str() + "/" + VarToStr(keys[0]).str() + ","
            + VarToStr(keys[1]).str() + " ProductID=" + std::to_string(Product) + " BaseLimited=" + BaseLimited.str() + ";";
        if (Fail)
            throw EOleException("validator failed");
        if (VarIsEmpty(Row))
            return false;
        row = Row;
        return true;
    }
    void SetProductID(int value) { Product = value; }
    void SetBaseLimited(const AnsiString& value) { BaseLimited = value; }

    std::string Calls;
    Variant Row;
    bool Fail = false;
    int Product = 0;
    AnsiString BaseLimited;
};

const TAutoMemberTable& TTestValidator::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TTestValidator>(TAutoObject::ClassMembers())
        .Method("CheckValue", &TTestValidator::CheckValue)
        .WriteOnly("ProductID", &TTestValidator::SetProductID)
        .WriteOnly("BaseLimited", &TTestValidator::SetBaseLimited);
    return table;
}

// The counter: the company's system values, and "SimpleSQL" answering Rows.
class TTestCounter : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    Variant GetSysInfo(const AnsiString& companyID)
    {
        Company = companyID;
        return SysInfo;
    }
    Variant GETCOUNTER(Variant& name, Variant& params, const Variant& extra)
    {
        Calls += VarToStr(name).str() + "(";
        for (int i = 0; i <= VarArrayHighBound(params, 1); ++i)
            Calls += VarToStr(params[i]).str() + "|";
        Calls += ") [" + VarToStr(extra[0]).str() + "," + VarToStr(extra[1]).str() + "];";
        return Rows;
    }

    AnsiString Company;
    Variant SysInfo;
    Variant Rows;
    std::string Calls;
};

const TAutoMemberTable& TTestCounter::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TTestCounter>(TAutoObject::ClassMembers())
        .Method("GetSysInfo", &TTestCounter::GetSysInfo)
        .Method("GETCOUNTER", &TTestCounter::GETCOUNTER);
    return table;
}

Variant SysInfo(std::initializer_list<std::pair<const char*, const char*>> values)
{
    Variant info = VarArrayCreate({0, 1, 0, static_cast<int>(values.size()) - 1}, varVariant);
    int i = 0;
    for (const auto& [name, value] : values) {
        info.PutElement(name, {0, i});
        info.PutElement(value, {1, i});
        ++i;
    }
    return info;
}

// A gateway owned by a program form, with a work center whose service
// objects are all present.
class BrokersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = New<TTestProgramForm>(nullptr);
        b = form->Brokers;
        host = CreateAutoObject<TTestWorkCenter>();
        validator = CreateAutoObject<TTestValidator>();
        counter = CreateAutoObject<TTestCounter>();
        host->Validator = Variant(validator);
        host->LookupServer = Variant(CreateAutoObject<TTestWorkCenter>());
        host->Counter = Variant(counter);
        b->HostObject = Variant(host);
        b->ProgramID = "KWAT27";
        b->UserID = "zhang";
        b->CompanyID = "C01";
        b->Database = "DB1";
        SetMessageBeepHandler([this] { ++beeps; });
    }
    void TearDown() override
    {
        SetMessageBeepHandler(nullptr);
        form->Free();
    }

    host_testing::THostFixture world;
    TTestProgramForm* form = nullptr;
    TBrokers* b = nullptr;
    std::shared_ptr<TTestWorkCenter> host;
    std::shared_ptr<TTestValidator> validator;
    std::shared_ptr<TTestCounter> counter;
    int beeps = 0;
};

TEST(TBrokers, StartsWithEmptyListsAllServicesAskedForAndNoSignOff)
{
    TBrokers* b = New<TBrokers>(nullptr);
    EXPECT_EQ(b->ServiceFlags, 15);
    EXPECT_FALSE(b->SignOffEnabled);
    EXPECT_EQ(b->SignOffKind, 0);
    EXPECT_EQ(b->SysValues->Count(), 0);
    EXPECT_EQ(b->ServerData->Count(), 0);
    b->Free();
}

TEST(TBrokers, CountsOnlyAnAutomationObjectAsPresent)
{
    EXPECT_FALSE(TBrokers::IsPresent(Variant()));
    EXPECT_FALSE(TBrokers::IsPresent(Null()));
    EXPECT_FALSE(TBrokers::IsPresent(5));
    EXPECT_FALSE(TBrokers::IsPresent("VarnelWorkCenter.Manager"));
    EXPECT_FALSE(TBrokers::IsPresent(Variant(std::shared_ptr<IDispatch>())));
    EXPECT_TRUE(TBrokers::IsPresent(Variant(CreateAutoObject<TTestCounter>())));
}

TEST(TBrokers, AbsentObjectsMakeEveryCallAnswerEmpty)
{
    TBrokers* b = New<TBrokers>(nullptr);
    b->HostObject = 42;
    EXPECT_FALSE(b->CreateServiceObjects());
    EXPECT_FALSE(b->LoadSysInfo());
    EXPECT_EQ(b->GetMessageText("E", "000001"), "");
    Variant row = "untouched";
    EXPECT_FALSE(b->CheckValue("ADMMB", "06", VarArrayOf({"KWAT27", "DB1"}), row));
    Variant result = "untouched";
    b->CallCounter("SimpleSQL", VarArrayOf({"SELECT 1"}), result);
    EXPECT_TRUE(VarIsEmpty(result));
    EXPECT_EQ(b->GetProgramNameOf("KWAT25"), "KWAT25");
    b->LoadProgramInfo();
    EXPECT_EQ(b->GetProgramName(), "");
    // ProductID is the one answer the caller must guard.
    EXPECT_THROW(b->ProductID(), Exception);
    b->Free();
}

TEST_F(BrokersTest, SystemValuesIgnoreLetterCase)
{
    b->SetSysValue("SYS001", "1");
    b->SetSysValue("sys001", "3");
    b->SetSysValue("", "lost");
    EXPECT_EQ(b->GetSysValue("Sys001"), "3");
    EXPECT_EQ(b->SysValues->Count(), 1);
    EXPECT_EQ(b->GetSysValue(""), "");
    EXPECT_EQ(b->GetSysValue("SYS002"), "");
}

TEST_F(BrokersTest, LoadSysInfoReadsNamesAndValuesFromTheCounter)
{
    ASSERT_TRUE(b->CreateServiceObjects());
    EXPECT_FALSE(b->LoadSysInfo()); // the counter answers nothing yet
    counter->SysInfo = SysInfo({{"SYS001", "4"}, {"SYS002", "-"}, {"QVZ002", GB("总公司").c_str()}});
    EXPECT_TRUE(b->LoadSysInfo());
    EXPECT_EQ(counter->Company, "C01");
    EXPECT_EQ(b->GetSysValue("sys001"), "4");
    EXPECT_EQ(b->GetSysValue("SYS002"), "-");
    EXPECT_EQ(b->GetSysValue("qvz002"), GB("总公司"));
}

TEST_F(BrokersTest, CreateServiceObjectsFetchesEachObjectOnce)
{
    EXPECT_TRUE(b->CreateServiceObjects());
    EXPECT_EQ(host->Fetches, 3);
    EXPECT_EQ(b->Validator.AsDispatch(), validator);
    EXPECT_EQ(b->Counter.AsDispatch(), counter);
    EXPECT_TRUE(TBrokers::IsPresent(b->LookupServer));
    EXPECT_TRUE(b->CreateServiceObjects());
    EXPECT_EQ(host->Fetches, 3);
    EXPECT_EQ(beeps, 0);
}

TEST_F(BrokersTest, ServiceFlagsChooseTheObjectsFetched)
{
    b->ServiceFlags = sfValidator;
    EXPECT_TRUE(b->CreateServiceObjects());
    EXPECT_EQ(host->Fetches, 1);
    EXPECT_TRUE(TBrokers::IsPresent(b->Validator));
    EXPECT_FALSE(TBrokers::IsPresent(b->Counter));
}

TEST_F(BrokersTest, AWorkCenterWithoutServicesLeavesThemAbsent)
{
    host->Validator = Variant();
    host->LookupServer = Variant();
    host->Counter = Null();
    EXPECT_TRUE(b->CreateServiceObjects());
    EXPECT_FALSE(TBrokers::IsPresent(b->Validator));
    EXPECT_FALSE(TBrokers::IsPresent(b->Counter));
    EXPECT_FALSE(b->LoadSysInfo());
    // Absent ones are asked for again next time.
    EXPECT_TRUE(b->CreateServiceObjects());
    EXPECT_EQ(host->Fetches, 6);
}

TEST_F(BrokersTest, AFailingFetchBeepsThreeTimesAndIsLogged)
{
    host->FailCounter = true;
    EXPECT_FALSE(b->CreateServiceObjects());
    EXPECT_EQ(beeps, 3);
    EXPECT_TRUE(TBrokers::IsPresent(b->Validator));
    EXPECT_NE(world.ReadLog("Alert_Brokers_20261217.log").find("Counter is not available"), std::string::npos);
}

TEST_F(BrokersTest, ProgramRecordFillsTheProgramFields)
{
    struct Case {
        const char* name;
        Variant row; // Empty: not found
        const char* codePage;
        const char* programName;
        bool signOff;
        int signOffKind;
    };
    const Variant full = VarArrayOf({GB("进货检验"), "KWAR63", "TXN1", "TXP1", "i4", GB("§"), "i6", "Y", "E", "Incoming inspection"});
    const Case cases[] = {
        {"ten items, Chinese interface", full, "936", "进货检验", true, 2},
        {"ten items, English interface", full, "437", "Incoming inspection", true, 2},
        {"nine items, English interface", VarArrayOf({"A", "", "", "", "", "", "", "N", "w"}), "437", "A", false, 0},
        {"kind W", VarArrayOf({"A", "", "", "", "", "", "", "y", "W"}), "936", "A", false, 1},
        {"kind Z", VarArrayOf({"A", "", "", "", "", "", "", "Y", "Z"}), "936", "A", true, 3},
        {"not found", Variant(), "936", "", false, 0},
    };
    ASSERT_TRUE(b->CreateServiceObjects());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->SignOffEnabled = false;
        b->SignOffKind = 0;
        form->CodePage = c.codePage;
        validator->Row = c.row;
        b->LoadProgramInfo();
        EXPECT_EQ(b->GetProgramName(), GB(c.programName));
        EXPECT_EQ(b->SignOffEnabled, c.signOff);
        EXPECT_EQ(b->SignOffKind, c.signOffKind);
    }
    validator->Row = full;
    b->LoadProgramInfo();
    EXPECT_EQ(b->GetReportProgram(), "KWAR63");
    EXPECT_EQ(b->GetTxnServer(), "TXN1;TXP1");
    EXPECT_EQ(b->ProgramItem4, "i4");
    EXPECT_EQ(b->ProgramFlags, GB("§"));
    EXPECT_EQ(b->ProgramItem6, "i6");
}

TEST_F(BrokersTest, CheckValueHandsTheValidatorTheFormsProductAndTheServersLimit)
{
    ASSERT_TRUE(b->CreateServiceObjects());
    validator->Calls.clear();
    form->ProductID = 7;
    b->ServerData->SetValues("BaseLimited", "Y");
    validator->Row = VarArrayOf({"x"});
    Variant row;
    EXPECT_TRUE(b->CheckValue("ADMMB", "06", VarArrayOf({"KWAT27", "DB1"}), row));
    EXPECT_EQ(VarToStr(row[0]), "x");
    EXPECT_EQ(validator->Calls, "ADMMB/06/DB1/KWAT27,DB1 ProductID=7 BaseLimited=Y;");
    validator->Fail = true;
    EXPECT_FALSE(b->CheckValue("ADMMB", "06", VarArrayOf({"KWAT27", "DB1"}), row));
}

TEST_F(BrokersTest, GetProgramNameOfAsksTheProgramTableWithAQuotedId)
{
    ASSERT_TRUE(b->CreateServiceObjects());
    EXPECT_EQ(b->GetProgramNameOf("O'X"), "O'X");
    EXPECT_EQ(counter->Calls,
        "SimpleSQL(SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='O''X'|MB002,MB011,MB012,MB013|DB1|N|) [C01,DB1];");
    counter->Rows = VarArrayOf({VarArrayOf({GB("领料单"), "Requisition", "", ""})});
    EXPECT_EQ(b->GetProgramNameOf("MR006"), GB("领料单"));
    form->CodePage = "437";
    EXPECT_EQ(b->GetProgramNameOf("MR006"), "Requisition");
    counter->Rows = VarArrayCreate({0, -1}, varVariant);
    EXPECT_EQ(b->GetProgramNameOf("MR006"), "MR006");
}

TEST_F(BrokersTest, MaxRecordIsANumberAtMostForty)
{
    const std::pair<const char*, int> cases[] = {{"100", 40}, {"abc", 0}, {"", 0}, {"25", 25}, {"40", 40}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        b->ServerData->SetText(AnsiString("USER_GROUP=A\r\nMAX_RECORD=") + text);
        EXPECT_EQ(b->MaxRecord(), expected);
    }
}

TEST_F(BrokersTest, WorkCenterAnswersProductAndMessageTexts)
{
    EXPECT_THROW(b->ProductID(), Exception);
    host->Product = 5;
    EXPECT_EQ(b->ProductID(), 5);
    EXPECT_EQ(b->GetMessageText("E", "000003"), "E000003 text");
}

TEST_F(BrokersTest, FreeingLetsGoOfTheAutomationObjects)
{
    ASSERT_TRUE(b->CreateServiceObjects());
    std::weak_ptr<TTestCounter> watch = counter;
    counter.reset();
    host->Counter = Variant();
    EXPECT_FALSE(watch.expired());
    form->Free();
    form = New<TTestProgramForm>(nullptr);
    EXPECT_TRUE(watch.expired());
}

} // namespace
