/*
 * Runs TBrokers and its message dialog against test doubles of the work center, validator, counter
 * and look-up server. The doubles are automation objects called by member name; they record what
 * they receive as text and answer what a test has put in their fields. Each of the two fixtures
 * builds a program form, takes the gateway the form owns and gives it a work center that hands out
 * the doubles. BrokersTest leaves fetching the service objects to each test, while
 * BrokersCallsTest does it in SetUp and also scripts the user's answers to message boxes. Freeing
 * the form frees the gateway, so tests using a fixture do not free it themselves.
 */
#include "host/Brokers.h"

#include "host/HostTesting_test.h"
#include "host/ProgramFormTesting_test.h"

#include "host/LibStrs.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/GraphicsRecording.h"
#include "platform/ui/core/ScriptedUser.h"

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
        // One entry per call, in the form table/query/database/key,key followed by the two
        // properties. Keys must hold at least two items, as both are read unchecked.
        Calls += table.str() + "/" + queryID.str() + "/" + VarToStr(database).str() + "/" + VarToStr(keys[0]).str() + ","
            + VarToStr(keys[1]).str() + " ProductID=" + std::to_string(Product) + " BaseLimited=" + BaseLimited.str() + ";";
        // Thrown after the call is recorded, so a test can still see that the validator was asked.
        if (Fail)
            throw EOleException("validator failed");
        // An unassigned Row stands for "not found", and the caller's row is then left alone.
        if (VarIsEmpty(Row))
            return false;
        row = Row;
        return true;
    }
    // The setters keep the last value, which the next CheckValue writes into its entry. That shows
    // whether the properties were set before the question and not after it.
    void SetProductID(int value) { Product = value; }
    void SetBaseLimited(const AnsiString& value) { BaseLimited = value; }

    std::string Calls;
    Variant Row;
    bool Fail = false;
    int Product = 0;
    AnsiString BaseLimited;
};

// The table ties the names callers use to the C++ methods. It is built once, on first use, and
// extends the base class's table.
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
    // Answers the same Rows whatever name is asked for, so a test that makes two different
    // requests has to change Rows between them.
    Variant GETCOUNTER(Variant& name, Variant& params, const Variant& extra)
    {
        Calls += VarToStr(name).str() + "(";
        // Nested arrays are written as [..] to keep the expected strings short; LastParams keeps
        // the full values for tests that look inside.
        for (int i = 0; i <= VarArrayHighBound(params, 1); ++i)
            Calls += (VarIsArray(params[i]) ? std::string("[..]") : VarToStr(params[i]).str()) + "|";
        LastParams = params;
        Calls += ") [" + VarToStr(extra[0]).str() + "," + VarToStr(extra[1]).str() + "];";
        return Rows;
    }

    AnsiString Company;
    Variant SysInfo;
    // Also serves INSERTMLJOB, for which a test puts a plain number here.
    Variant Rows;
    Variant LastParams;
    std::string Calls;
};

const TAutoMemberTable& TTestCounter::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TTestCounter>(TAutoObject::ClassMembers())
        .Method("GetSysInfo", &TTestCounter::GetSysInfo)
        .Method("GETCOUNTER", &TTestCounter::GETCOUNTER);
    return table;
}

// Builds the two-row array that LoadSysInfo reads: names in row 0, values in row 1, one column for
// each pair. Bounds are inclusive, so three pairs give columns 0 to 2.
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
    // Stops short of CreateServiceObjects, so that a test can first change the flags or the work
    // center's answers and then count the fetches.
    void SetUp() override
    {
        form = New<TTestProgramForm>(nullptr);
        b = form->Brokers;
        host = CreateAutoObject<TTestWorkCenter>();
        validator = CreateAutoObject<TTestValidator>();
        counter = CreateAutoObject<TTestCounter>();
        host->Validator = Variant(validator);
        // A plain work center serves as look-up server, because the tests of this fixture check
        // just that some automation object is there.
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
        // The handler captures the fixture, so it must be gone before the fixture is.
        SetMessageBeepHandler(nullptr);
        form->Free();
    }

    // Declared first, so it is built before the other members and destroyed after them.
    host_testing::THostFixture world;
    TTestProgramForm* form = nullptr;
    TBrokers* b = nullptr;
    std::shared_ptr<TTestWorkCenter> host;
    // The fixture shares ownership of the doubles with the Variants made from them, so a test can
    // read the records after the calls.
    std::shared_ptr<TTestValidator> validator;
    std::shared_ptr<TTestCounter> counter;
    int beeps = 0;
};

TEST(TBrokers, StartsWithEmptyListsAllServicesAskedForAndNoSignOff)
{
    TBrokers* b = New<TBrokers>(nullptr);
    // 15 is the four lowest bits, all set.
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
    // A text is no object, even when it reads like the name of an automation class.
    EXPECT_FALSE(TBrokers::IsPresent("VarnelWorkCenter.Manager"));
    // The Variant has the right type here but holds a null pointer, which must not count as
    // present.
    EXPECT_FALSE(TBrokers::IsPresent(Variant(std::shared_ptr<IDispatch>())));
    EXPECT_TRUE(TBrokers::IsPresent(Variant(CreateAutoObject<TTestCounter>())));
}

TEST(TBrokers, AbsentObjectsMakeEveryCallAnswerEmpty)
{
    TBrokers* b = New<TBrokers>(nullptr);
    // A number instead of an unassigned value: it is neither Empty nor Null, so a check for those
    // two alone would let it through.
    b->HostObject = 42;
    EXPECT_FALSE(b->CreateServiceObjects());
    EXPECT_FALSE(b->LoadSysInfo());
    EXPECT_EQ(b->GetMessageText("E", "000001"), "");
    Variant row = "untouched";
    EXPECT_FALSE(b->CheckValue("ADMMB", "06", VarArrayOf({"KWAT27", "DB1"}), row));
    // Filled beforehand, so the check below shows that CallCounter clears the result and does not
    // merely leave it.
    Variant result = "untouched";
    b->CallCounter("SimpleSQL", VarArrayOf({"SELECT 1"}), result);
    EXPECT_TRUE(VarIsEmpty(result));
    // With no counter to ask, the identifier stands in for the name.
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
    // An empty name is dropped: the count below stays at 1, and asking for it answers an empty
    // text.
    b->SetSysValue("", "lost");
    EXPECT_EQ(b->GetSysValue("Sys001"), "3");
    EXPECT_EQ(b->SysValues->Count(), 1);
    EXPECT_EQ(b->GetSysValue(""), "");
    EXPECT_EQ(b->GetSysValue("SYS002"), "");
}

TEST_F(BrokersTest, LoadSysInfoReadsNamesAndValuesFromTheCounter)
{
    ASSERT_TRUE(b->CreateServiceObjects());
    // An unassigned answer from the counter makes the load fail instead of giving an empty list.
    EXPECT_FALSE(b->LoadSysInfo()); // the counter answers nothing yet
    counter->SysInfo = SysInfo({{"SYS001", "4"}, {"SYS002", "-"}, {"QVZ002", GB("总公司").c_str()}});
    EXPECT_TRUE(b->LoadSysInfo());
    EXPECT_EQ(counter->Company, "C01");
    EXPECT_EQ(b->GetSysValue("sys001"), "4");
    // A lone dash is kept as a value and not read as "nothing set".
    EXPECT_EQ(b->GetSysValue("SYS002"), "-");
    EXPECT_EQ(b->GetSysValue("qvz002"), GB("总公司"));
}

TEST_F(BrokersTest, CreateServiceObjectsFetchesEachObjectOnce)
{
    EXPECT_TRUE(b->CreateServiceObjects());
    // Validator, counter and look-up server, one fetch each. The second call finds them present
    // and adds none.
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
    // One flag, one fetch: objects not asked for are left absent, and that is no failure.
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
    // Null here and unassigned above, so both forms of "no service" are covered.
    host->Counter = Null();
    // A work center that answers without a service is no failure; just a fetch that throws makes
    // this False, as the next test shows.
    EXPECT_TRUE(b->CreateServiceObjects());
    EXPECT_FALSE(TBrokers::IsPresent(b->Validator));
    EXPECT_FALSE(TBrokers::IsPresent(b->Counter));
    EXPECT_FALSE(b->LoadSysInfo());
    // Absent ones are asked for again next time.
    EXPECT_TRUE(b->CreateServiceObjects());
    // Three fetches from each of the two calls.
    EXPECT_EQ(host->Fetches, 6);
}

TEST_F(BrokersTest, AFailingFetchBeepsThreeTimesAndIsLogged)
{
    host->FailCounter = true;
    EXPECT_FALSE(b->CreateServiceObjects());
    EXPECT_EQ(beeps, 3);
    // The failing counter does not cost the gateway its validator.
    EXPECT_TRUE(TBrokers::IsPresent(b->Validator));
    EXPECT_NE(world.ReadLog("Alert_Brokers_20261217.log").find("Counter is not available"), std::string::npos);
}

TEST_F(BrokersTest, ProgramRecordFillsTheProgramFields)
{
    struct Case {
        const char* name;
        Variant row; // Empty: not found
        TCodePage codePage;
        const char* programName;
        bool signOff;
        int signOffKind;
    };
    // Item by item, as the checks below read it: name, report program, the two halves of the
    // transaction server, item 4, the flags, item 6, the sign-off switch, the sign-off kind and
    // the English name.
    const Variant full = VarArrayOf({GB("进货检验"), "KWAR63", "TXN1", "TXP1", "i4", GB("§"), "i6", "Y", "E", "Incoming inspection"});
    // Letter case counts in both sign-off items: "y" leaves sign-off disabled and "w" gives kind
    // 0, while W, E and Z give 1, 2 and 3. The nine-item row has no English name, so the English
    // interface shows the first item.
    const Case cases[] = {
        {"ten items, Chinese interface", full, TCodePage::GB, "进货检验", true, 2},
        {"ten items, English interface", full, TCodePage::English, "Incoming inspection", true, 2},
        {"nine items, English interface", VarArrayOf({"A", "", "", "", "", "", "", "N", "w"}), TCodePage::English, "A", false, 0},
        {"kind W", VarArrayOf({"A", "", "", "", "", "", "", "y", "W"}), TCodePage::GB, "A", false, 1},
        {"kind Z", VarArrayOf({"A", "", "", "", "", "", "", "Y", "Z"}), TCodePage::GB, "A", true, 3},
        {"not found", Variant(), TCodePage::GB, "", false, 0},
    };
    ASSERT_TRUE(b->CreateServiceObjects());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that none passes on what the one before it left; "not found"
        // follows a case that ends with true and 3.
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
    // Items 2 and 3 of the record, joined by a semicolon.
    EXPECT_EQ(b->GetTxnServer(), "TXN1;TXP1");
    EXPECT_EQ(b->ProgramItem4, "i4");
    EXPECT_EQ(b->ProgramFlags, GB("§"));
    EXPECT_EQ(b->ProgramItem6, "i6");
}

TEST_F(BrokersTest, CheckValueHandsTheValidatorTheFormsProductAndTheServersLimit)
{
    ASSERT_TRUE(b->CreateServiceObjects());
    validator->Calls.clear();
    // Both values are set after the validator was fetched, which proves that they are read at the
    // time of the call.
    form->ProductID = 7;
    b->ServerData->SetValues("BaseLimited", "Y");
    validator->Row = VarArrayOf({"x"});
    Variant row;
    EXPECT_TRUE(b->CheckValue("ADMMB", "06", VarArrayOf({"KWAT27", "DB1"}), row));
    EXPECT_EQ(VarToStr(row[0]), "x");
    EXPECT_EQ(validator->Calls, "ADMMB/06/DB1/KWAT27,DB1 ProductID=7 BaseLimited=Y;");
    // An exception in the validator comes back as a plain False.
    validator->Fail = true;
    EXPECT_FALSE(b->CheckValue("ADMMB", "06", VarArrayOf({"KWAT27", "DB1"}), row));
}

TEST_F(BrokersTest, GetProgramNameOfAsksTheProgramTableWithAQuotedId)
{
    ASSERT_TRUE(b->CreateServiceObjects());
    // The counter still answers nothing, so the identifier itself is the result.
    EXPECT_EQ(b->GetProgramNameOf("O'X"), "O'X");
    // The quote in the identifier is doubled inside the SQL literal, so O'X stays one value and
    // does not end the literal. The pair in brackets is the company and the database.
    EXPECT_EQ(counter->Calls,
        "SimpleSQL(SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='O''X'|MB002,MB011,MB012,MB013|DB1|N|) [C01,DB1];");
    // One row of four fields; the first is the Chinese name and the second the English one.
    counter->Rows = VarArrayOf({VarArrayOf({GB("领料单"), "Requisition", "", ""})});
    EXPECT_EQ(b->GetProgramNameOf("MR006"), GB("领料单"));
    form->CodePage = TCodePage::English;
    EXPECT_EQ(b->GetProgramNameOf("MR006"), "Requisition");
    // An array without items: the query worked but found no row, unlike the unassigned answer at
    // the start of the test. Both fall back to the identifier.
    counter->Rows = VarArrayCreate({0, -1}, varVariant);
    EXPECT_EQ(b->GetProgramNameOf("MR006"), "MR006");
}

TEST_F(BrokersTest, MaxRecordIsANumberAtMostForty)
{
    // 100 is cut to 40, while 40 itself passes. Text that is no number, and no text at all, give
    // 0.
    const std::pair<const char*, int> cases[] = {{"100", 40}, {"abc", 0}, {"", 0}, {"25", 25}, {"40", 40}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        b->ServerData->SetText(AnsiString("USER_GROUP=A\r\nMAX_RECORD=") + text);
        EXPECT_EQ(b->MaxRecord(), expected);
    }
}

TEST_F(BrokersTest, WorkCenterAnswersProductAndMessageTexts)
{
    // The work center has no product yet, and ProductID lets the failure out to its caller.
    EXPECT_THROW(b->ProductID(), Exception);
    host->Product = 5;
    EXPECT_EQ(b->ProductID(), 5);
    EXPECT_EQ(b->GetMessageText("E", "000003"), "E000003 text");
}

TEST_F(BrokersTest, FreeingLetsGoOfTheAutomationObjects)
{
    ASSERT_TRUE(b->CreateServiceObjects());
    // A weak pointer watches the counter without keeping it alive. The fixture's pointer and the
    // work center's Variant are then dropped, which leaves the gateway as its holder.
    std::weak_ptr<TTestCounter> watch = counter;
    counter.reset();
    host->Counter = Variant();
    // Without this check the last one could pass because the counter had gone too early.
    EXPECT_FALSE(watch.expired());
    form->Free();
    // TearDown frees the form, so it needs a live one. The pointer b still refers to the gateway
    // that was freed and must not be used after this.
    form = New<TTestProgramForm>(nullptr);
    EXPECT_TRUE(watch.expired());
}

// ---------------------------------------------------------------------------
// Coded messages and the server calls on the look-up server and the work
// center

// A work center whose message texts a test chooses and whose ExecWork
// records its arguments and answers Rc.
class TTestHost : public TTestWorkCenter {
    KW_AUTO_MEMBERS()
public:
    // Without a text set by the test the answer is built from its arguments, such as "E000012
    // text", so a message shows which kind and code were fetched.
    AnsiString GetMessage(const AnsiString& kind, const AnsiString& code)
    {
        auto it = Texts.find((kind + code).str());
        return it != Texts.end() ? AnsiString(it->second) : kind + code + " text";
    }
    // The result argument is not written, so callers keep the unassigned value they passed in.
    int ExecWork(const Variant& target, const Variant& param, const Variant& mode, Variant& flag, Variant&)
    {
        auto items = [](const Variant& v) {
            if (!VarIsArray(v))
                return VarToStr(v).str();
            std::string out = "[";
            // An unassigned item prints as nothing, so the default mode reads "[0,4,]".
            for (int i = 0; i <= VarArrayHighBound(v, 1); ++i)
                out += (i ? "," : "") + (VarIsArray(v[i]) ? std::string("[..]") : VarToStr(v[i]).str());
            return out + "]";
        };
        LastParam = param;
        Calls += items(target) + " " + items(param) + " " + items(mode) + " " + VarToStr(flag).str() + ";";
        return Rc;
    }

    std::map<std::string, std::string> Texts;
    std::string Calls;
    Variant LastParam;
    int Rc = 0;
};

const TAutoMemberTable& TTestHost::ClassMembers()
{
    // Extends the work center's table and not the bare base, so the service objects can still be
    // fetched from this double.
    static const TAutoMemberTable table = TAutoMembers<TTestHost>(TTestWorkCenter::ClassMembers())
        .Method("GetMessage", &TTestHost::GetMessage)
        .Method("ExecWork", &TTestHost::ExecWork);
    return table;
}

// The look-up server: keeps the last F2 request and answers Rows.
class TTestLookupServer : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    Variant F2GetData(const Variant& request)
    {
        Request = request;
        return Rows;
    }
    // The text is changed only when something was picked. With a negative answer it keeps the
    // typed text, which GetPhrase has to discard.
    int GetPhrase2(const AnsiString&, const AnsiString&, const Variant&, Variant& text)
    {
        if (PhraseAnswer >= 0)
            text = "picked " + VarToStr(text);
        return PhraseAnswer;
    }
    Variant GetCalcValue(const AnsiString& expr, const Variant&)
    {
        if (expr == "bad")
            throw EOleException("no calculator");
        return "42";
    }

    Variant Request;
    Variant Rows;
    int PhraseAnswer = 0;
};

const TAutoMemberTable& TTestLookupServer::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TTestLookupServer>(TAutoObject::ClassMembers())
        .Method("F2GetData", &TTestLookupServer::F2GetData)
        .Method("GetPhrase2", &TTestLookupServer::GetPhrase2)
        .Method("GetCalcValue", &TTestLookupServer::GetCalcValue);
    return table;
}

class BrokersCallsTest : public ::testing::Test {
protected:
    // Leftover scripted answers are cleared before anything can show a box, and the service
    // objects are fetched here because the tests below need them.
    void SetUp() override
    {
        ScriptedUser().Reset();
        form = New<TTestProgramForm>(nullptr);
        b = form->Brokers;
        host = CreateAutoObject<TTestHost>();
        lookup = CreateAutoObject<TTestLookupServer>();
        counter = CreateAutoObject<TTestCounter>();
        host->LookupServer = Variant(lookup);
        host->Counter = Variant(counter);
        b->HostObject = Variant(host);
        b->UserID = "zhang";
        b->CompanyID = "C01";
        b->Database = "DB1";
        b->ProgramID = "KWAT27";
        ASSERT_TRUE(b->CreateServiceObjects());
    }
    void TearDown() override
    {
        // A scripted answer that no box has used up fails the test, so scripting one also asserts
        // that the message appears.
        EXPECT_TRUE(ScriptedUser().Done());
        ScriptedUser().Reset();
        form->Free();
    }
    // Needs at least one box to have been shown, as back() on an empty list is undefined.
    const TShownDialog& Last() const { return ScriptedUser().Shown().back(); }

    host_testing::THostFixture world;
    TTestProgramForm* form = nullptr;
    TBrokers* b = nullptr;
    std::shared_ptr<TTestHost> host;
    std::shared_ptr<TTestLookupServer> lookup;
    std::shared_ptr<TTestCounter> counter;
};

TEST_F(BrokersCallsTest, EachKindFetchesItsTextAndShowsItsTypeAndButtons)
{
    struct Case {
        const char* kind;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        const char* text;
    };
    // Kind T fetches the text of kind E and adds the question on a line of its own; the unknown
    // letter X gets a plain box with OK. The blank at the end of each text is the one
    // ShowCodedMessage adds before formatting.
    const Case cases[] = {
        {"E", mtError, {mbOK}, "E000012 text "},
        {"W", mtWarning, {mbOK, mbCancel}, "W000012 text "},
        {"C", mtWarning, {mbOK, mbCancel}, "C000012 text "},
        {"D", mtWarning, {mbYes, mbNo, mbCancel}, "D000012 text "},
        {"I", mtInformation, {mbOK}, "I000012 text "},
        {"Q", mtConfirmation, {mbOK, mbCancel}, "Q000012 text "},
        {"T", mtError, {mbYes, mbNo, mbCancel, mbYesToAll}, "E000012 text \r\n是否继续?"},
        {"X", mtCustom, {mbOK}, "X000012 text "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The answer must be a button the box has: D and T have no OK, so they are answered Yes.
        ScriptedUser().AnswerMessage(c.buttons.Contains(mbOK) ? mbOK : mbYes);
        const int answer = b->ShowCodedMessage(c.kind, "000012", {});
        EXPECT_EQ(answer, c.buttons.Contains(mbOK) ? mrOk : mrYes);
        EXPECT_EQ(Last().Type, c.type);
        EXPECT_EQ(Last().Buttons, c.buttons);
        EXPECT_EQ(Last().Text, GB(c.text));
    }
}

TEST_F(BrokersCallsTest, TheTextTakesItsArgumentsAndTheBlanksOfTheCodePages)
{
    host->Texts["E000001"] = "%s: code does not exist";
    ScriptedUser().AnswerMessage(mbOK);
    b->ShowCodedMessage("E", "000001", {"TA001"});
    EXPECT_EQ(Last().Text, "TA001: code does not exist ");
    form->CodePage = TCodePage::BIG5;
    ScriptedUser().AnswerMessage(mbOK);
    b->ShowCodedMessage("E", "000001", {"TA001"});
    // Five blanks: four for the BIG5 code page and the usual one.
    EXPECT_EQ(Last().Text, "TA001: code does not exist     ");
    form->CodePage = TCodePage::GB;
    // The system code page is global, so it is set back right after the call and cannot leak into
    // later tests.
    SetACP(950);
    ScriptedUser().AnswerMessage(mbOK);
    b->ShowCodedMessage("E", "000001", {"TA001"});
    SetACP(936);
    // Seven blanks: the usual one, and six from ShowMessageDialog because the system code page is
    // not 936.
    EXPECT_EQ(Last().Text, "TA001: code does not exist       ");
    // Too few arguments for the host's text is the caller's format error.
    EXPECT_THROW(b->ShowCodedMessage("E", "000001", {}), EConvertError);
}

TEST_F(BrokersCallsTest, AWarningAnsweredCancelAbortsUnlessTheCallerWantsTheAnswer)
{
    ScriptedUser().AnswerMessage(mbCancel);
    // Aborting on Cancel is the default for kind W; the call after it turns this off with its last
    // argument.
    EXPECT_THROW(b->ShowCodedMessage("W", "000004", {""}), EAbort);
    ScriptedUser().AnswerMessage(mbCancel);
    EXPECT_EQ(b->ShowCodedMessage("W", "000004", {""}, 936, false), mrCancel);
    ScriptedUser().AnswerMessage(mbCancel);
    // Kind C has the same box as W, but Cancel is handed back as an ordinary answer.
    EXPECT_EQ(b->ShowCodedMessage("C", "000001", {}), mrCancel);
}

// The names of the dialog's buttons that paint the default button's frame.
std::string ButtonsDrawnAsDefault(TForm* dlg)
{
    std::string drawn;
    for (const char* name : {"Yes", "No", "OK", "Cancel", "YesToAll"}) {
        auto* button = dynamic_cast<TControl*>(dlg->FindComponent(name));
        if (!button)
            continue;
        auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{button->Width(), button->Height()});
        // The plain pointer is taken before ownership moves to the canvas. It stays usable until
        // the canvas is freed, so the log is read before that.
        TRecordingCanvasBackend* rec = backend.get();
        TCanvas* canvas = New<TCanvas>();
        canvas->SetBackend(std::move(backend));
        button->PaintTo(canvas);
        // A frame drawn from the button's own corner is taken as the sign of the default button.
        if (rec->Log().find("FrameRect 0,0") != std::string::npos)
            drawn += std::string(name) + ";";
        canvas->Free();
    }
    return drawn;
}

TEST(CreateCodedMessageDialog, TheChosenDefaultButtonIsDrawnAsTheDefault)
{
    struct Case {
        TMsgDlgButtons buttons;
        TMsgDlgBtn defaultButton;
        const char* drawn;
    };
    // The default is tried in the last, first and second place of its set. Each expected text
    // names one button, so a second one with a frame would fail too.
    const Case cases[] = {
        {{mbOK, mbCancel}, mbCancel, "Cancel;"},
        {{mbOK, mbCancel}, mbOK, "OK;"},
        {{mbYes, mbNo, mbCancel, mbYesToAll}, mbNo, "No;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn);
        TForm* dlg = CreateCodedMessageDialog("text", mtWarning, c.buttons, 0, c.defaultButton, "Caption", false);
        EXPECT_EQ(ButtonsDrawnAsDefault(dlg), c.drawn);
        // CreateCodedMessageDialog gives up ownership of the dialog, so the caller frees it.
        dlg->Free();
    }
}

TEST(CreateCodedMessageDialog, ButtonsCarryTheInterfacesCaptionsAndTheDefaultComesFirst)
{
    TForm* dlg = CreateCodedMessageDialog("text", mtWarning, {mbOK, mbCancel}, 0, mbCancel, "Caption", false);
    auto* ok = static_cast<TWinControl*>(dlg->FindComponent("OK"));
    auto* cancel = static_cast<TWinControl*>(dlg->FindComponent("Cancel"));
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(dlg->Caption(), "Caption");
    EXPECT_EQ(ok->Caption(), TranslateButtonCaption("OK"));
    // Guards the check above: if the translation returned the English word, that check would prove
    // nothing.
    EXPECT_NE(ok->Caption(), "OK");
    // Cancel is the second of the two buttons, yet comes first in tab order because it is the
    // default.
    EXPECT_EQ(cancel->TabOrder(), 0);
    EXPECT_EQ(dlg->Font()->Charset(), 134);
    dlg->Free();
    // Mode 2 together with the English interface: the caption stays English while the font takes
    // character set 136, since the font follows the mode alone.
    dlg = CreateCodedMessageDialog("text", mtWarning, {mbOK, mbCancel}, 2, mbOK, "Caption", true);
    EXPECT_EQ(static_cast<TControl*>(dlg->FindComponent("OK"))->Caption(), "OK");
    EXPECT_EQ(static_cast<TWinControl*>(dlg->FindComponent("OK"))->TabOrder(), 0);
    EXPECT_EQ(dlg->Font()->Charset(), 136);
    dlg->Free();
}

TEST_F(BrokersCallsTest, TheLookupRequestCarriesTheCallAndTheFormsRights)
{
    // Bit 35 belongs to the first pair of rights, 33 and 35, so item 15 of the request is true and
    // item 16, for 32 and 34, is false.
    form->Rights = (std::uint64_t(1) << 35);
    lookup->Rows = VarArrayOf({VarArrayOf({"A01", "Name"})});
    Variant rows;
    b->OpenLookupWindow("INVMB", "01", VarArrayOf({"K"}), "A0", false, true, "unused", 0, "t1", "", "", rows);
    ASSERT_TRUE(VarIsArray(lookup->Request));
    // High bound 18, that is nineteen items; a changed count would mean that the positions below
    // have moved.
    EXPECT_EQ(VarArrayHighBound(lookup->Request, 1), 18);
    const Variant& r = lookup->Request;
    EXPECT_EQ(VarToStr(r[0]), "INVMB");
    EXPECT_EQ(VarToStr(r[4]), "A0");
    EXPECT_EQ(VarToStr(r[5]), "C01");
    EXPECT_EQ(VarToStr(r[6]), "DB1");
    EXPECT_EQ(r[8].AsInteger(), 1);
    EXPECT_TRUE(r[9].AsBoolean());
    EXPECT_EQ(r[10].AsInteger(), 3); // the work center does not answer ProductID
    EXPECT_EQ(VarToStr(r[11]), "t1");
    EXPECT_TRUE(r[15].AsBoolean());
    EXPECT_FALSE(r[16].AsBoolean());
    EXPECT_EQ(VarToStr(r[18]), "zhang");
    EXPECT_EQ(VarToStr(rows[0][0]), "A01");

    // Recording for a look-up combo sends nothing and answers no rows.
    lookup->Request = Variant();
    form->LookupComboMode = 1;
    rows = Variant();
    // Text1 is empty while the other two are given, to show that an empty Text1 blanks all three.
    b->OpenLookupWindow("INVMB", "01", VarArrayOf({"K"}), "A0", false, false, "", 0, "", "x", "y", rows);
    EXPECT_TRUE(VarIsEmpty(lookup->Request));
    EXPECT_TRUE(VarIsEmpty(rows));
    ASSERT_EQ(VarArrayHighBound(form->LookupParams, 1), 13);
    EXPECT_EQ(VarToStr(form->LookupParams[5]), "DB1");
    EXPECT_EQ(VarToStr(form->LookupParams[8]), ""); // Text1 empty: three empty texts
    EXPECT_EQ(VarToStr(form->LookupParams[13]), "9");
    // Playing back: the arguments no longer matter, and the value stored in the form comes out as
    // the rows.
    form->LookupComboMode = 2;
    form->LookupReturn = "played back";
    b->OpenLookupWindow("INVMB", "01", Variant(), "", false, false, "", 0, "", "", "", rows);
    EXPECT_EQ(VarToStr(rows), "played back");
}

TEST_F(BrokersCallsTest, PickersAnswerEmptyWhenCancelledOrFailing)
{
    EXPECT_EQ(b->GetPhrase("abc"), "picked abc");
    lookup->PhraseAnswer = -1;
    // The double leaves the typed text in place, so the empty result shows that GetPhrase itself
    // throws it away.
    EXPECT_EQ(b->GetPhrase("abc"), "");
    EXPECT_EQ(b->GetCalcValue("1+1"), "42");
    // With this text the argument becomes the whole message, so the wording passed by the caller
    // can be checked.
    host->Texts["E000032"] = "%s";
    ScriptedUser().AnswerMessage(mbOK, "VovodiC.dll");
    EXPECT_EQ(b->GetCalcValue("bad"), "");
}

TEST_F(BrokersCallsTest, RunProgramShowsTheLaunchFailureWithTheProgramsName)
{
    host->Texts["E000032"] = "%s";
    counter->Rows = VarArrayOf({VarArrayOf({GB("领料单"), "Requisition", "", ""})});
    Variant result;
    host->Rc = 0;
    EXPECT_EQ(b->RunProgram("MR006", "TA001='x'", Variant(), result, true), 0);
    // The unassigned mode was replaced by the default one. The 0 at the end of the target is the
    // form's handle.
    EXPECT_EQ(host->Calls, "[zhang,C01,MR006,0] TA001='x' [0,4,] 2;");
    host->Rc = -5;
    ScriptedUser().AnswerMessage(mbOK);
    EXPECT_EQ(b->RunProgram("MR006", "", VarArrayOf({0, 0, Variant()}), result, true), -5);
    // Code -5 picks the fifth text, with the name from the counter in the brackets and the usual
    // blank at the end.
    EXPECT_EQ(Last().Text, GB("[领料单]作业程序无运行作业权限! "));
    host->Rc = -9;
    ScriptedUser().AnswerMessage(mbOK);
    EXPECT_EQ(b->RunProgram("MR006", "", Variant(), result, true), -9);
    // Code -9 has no text of its own, so the message is shown with an empty argument and just the
    // blank remains.
    EXPECT_EQ(Last().Text, " ");
    // With errors switched off the same code comes back without a box, so no answer is scripted.
    EXPECT_EQ(b->RunProgram("MR006", "", Variant(), result, false), -9);
    b->HostObject = Variant();
    // Without a work center the answer is -1, and again no box is shown.
    EXPECT_EQ(b->RunProgram("MR006", "", Variant(), result, true), -1);
}

TEST_F(BrokersCallsTest, ASignOffJobIsAnsweredByItsCodedMessages)
{
    // Bounds 0 to 13 make the fourteen-item shape. Each item names its own index, so the checks
    // below show where it ended up.
    Variant data = VarArrayCreate({0, 13}, varVariant);
    for (int i = 0; i <= 13; ++i)
        data[i] = "d" + IntToStr(i);
    // 7 is a code that SendDocument does not know: it answers False and shows nothing.
    const std::pair<int, const char*> answers[] = {{0, "I200007"}, {1, "E200128"}, {2, "E200129"}, {7, ""}};
    for (const auto& [answer, message] : answers) {
        SCOPED_TRACE(answer);
        counter->Calls.clear();
        counter->Rows = answer;
        if (*message)
            ScriptedUser().AnswerMessage(mbOK, message);
        // Just the answer 0 counts as sent.
        EXPECT_EQ(b->SendDocument(1, data), answer == 0);
        EXPECT_EQ(counter->Calls, "INSERTMLJOB([..]|) [C01,DB1];");
    }
    // The job: its head, the inner array of 17 items, and the job kind last.
    const Variant job = counter->LastParams[0];
    // Eleven items of head and the job kind. The longer shape would add two between them.
    ASSERT_EQ(VarArrayHighBound(job, 1), 11);
    EXPECT_EQ(VarToStr(job[2]), "d6");
    // The flags of this gateway do not hold the § sign, which would make it SP8.
    EXPECT_EQ(VarToStr(job[11]), "SP7");
    const Variant inner = job[4];
    ASSERT_EQ(VarArrayHighBound(inner, 1), 16);
    EXPECT_EQ(VarToStr(inner[3]), "d1");
    // The first item of the data comes behind the second and the third.
    EXPECT_EQ(VarToStr(inner[5]), "d0");
    EXPECT_EQ(VarToStr(inner[16]), "d13");
    // Only the two shapes the sign-off integration passes are sent.
    counter->Calls.clear();
    // Five items match neither shape, so the call ends before the counter is asked.
    EXPECT_FALSE(b->SendDocument(1, VarArrayCreate({0, 4}, varVariant)));
    EXPECT_EQ(counter->Calls, "");
    EXPECT_FALSE(b->SendDocument(9, data));
}

TEST_F(BrokersCallsTest, TheMessageCentreLinkCannotBeBrokenByTheKeyOrTheName)
{
    // The name holds angle brackets, and the key below adds a double quote that would close the
    // attribute.
    counter->Rows = VarArrayOf({VarArrayOf({"A<b>", "", "", ""})});
    EXPECT_FALSE(b->SendDocument(3, "K1\"><x>||2"));
    // The link lies in a nested array, which the record shows as [..]; its text is read from
    // LastParam below.
    EXPECT_EQ(host->Calls, "[zhang,C01,PLNX83] [0,[..]] [0,4,] 2;");
    // In the key the quote and the brackets are percent-encoded, while the bars pass unchanged. In
    // the name the brackets become entities, so both texts come through as data.
    EXPECT_EQ(VarToStr(host->LastParam[1][2]),
        "<A href=\"pxtl://Korvel/C01/KWAT27/query/K1%22%3E%3Cx%3E||2\">A&lt;b&gt;</A>");
}

} // namespace
