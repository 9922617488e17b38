// The field text handlers, code checks and key conditions of the root data
// module, on the data module of a real document form over the demo
// database (the coded messages are the server's).

#include "framework/DocumentFormTesting_test.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"

#include "outside/workcenter/LookupWindow.h"

namespace framework_testing {
namespace {

// Runs the handlers of TdmRadical on fields of a scratch client dataset and compares what is
// stored, what is shown and which message comes up. Tests call Start() before they touch Dm(), and
// those that need the scratch record then call Record(), whose fields are bound to the handlers
// under test. Answers to messages and windows are scripted before the call that brings them up.
// The key-condition test also reopens the real document, and the code-page test works on that
// document alone.
class TdmRadicalFields : public DocumentTest {
protected:
    // One record of text, date and number fields, in edit.
    TClientDataSet* Record()
    {
        // The dataset has no owner, so TearDown must free it.
        cds = New<TClientDataSet>(nullptr);
        for (auto [name, size] : std::initializer_list<std::pair<const char*, int>>{
                 {"D", 8}, {"YM", 6}, {"T", 4}, {"MD", 4}, {"Y", 4}, {"TA001", 4}, {"CODE", 10}, {"NAME", 20}})
            cds->FieldDefs()->Add(name, ftString, size);
        cds->FieldDefs()->Add("DD", ftDate, 0);
        cds->FieldDefs()->Add("S", ftInteger, 0);
        cds->FieldDefs()->Add("TA002", ftInteger, 0);
        cds->FieldDefs()->Add("P", ftFloat, 0);
        // The fields are built from the definitions above, so a new field has to be added before
        // this call. Append then leaves the record open, and the tests can write to it without
        // calling Edit.
        cds->CreateDataSet();
        cds->Append();
        return cds;
    }
    void TearDown() override
    {
        // The pointer is still null in a test that never called Record(). The fields hold events
        // bound to the data module, so they go before the base class tears down its part.
        if (cds)
            cds->Free();
        DocumentTest::TearDown();
    }
    TField* F(const char* name) { return cds->FieldByName(name); }
    // Binds a matching pair, so that SetText and Text() pass through the handlers while AsString
    // still reads the stored value. Dm() is cast to the root class because the handler pointers
    // are members of that class.
    template<typename H>
    void BindText(const char* name, H get, void (TdmRadical::*set)(TField*, const AnsiString&))
    {
        F(name)->OnGetText = MakeEvent(static_cast<TdmRadical*>(Dm()), get);
        F(name)->OnSetText = MakeEvent(static_cast<TdmRadical*>(Dm()), set);
    }
    // The entry is refused with the coded message: the value stays.
    void ExpectRefused(TField* field, const AnsiString& entry, const char* message)
    {
        SCOPED_TRACE(entry.str());
        const AnsiString before = field->AsString();
        // The message appears inside SetText, so its answer has to be scripted first.
        ScriptedUser().AnswerMessage(mbOK, GB(message));
        EXPECT_THROW(field->SetText(entry), EAbort);
        EXPECT_EQ(field->AsString(), before);
        // Without this check a refusal that raised EAbort but showed no message would pass.
        EXPECT_TRUE(ScriptedUser().Done());
    }

    TClientDataSet* cds = nullptr;
};

TEST_P(TdmRadicalFields, DatesAreShownAndEnteredInTheCompanysLayout)
{
    Start();
    Record();
    BindText("D", &TdmRadical::DateFieldGetText, &TdmRadical::DateFieldSetText);
    BindText("DD", &TdmRadical::DateFieldGetText, &TdmRadical::DateFieldSetText);
    struct Case {
        int type;
        const char* shown;
    };
    // Types 1 to 3 order the parts year, month or day first. Types 4 and 5 count the years from
    // 1911, so 2024 is shown as 2024 - 1911 = 113.
    const Case cases[] = {{1, "2024/03/15"}, {2, "03/15/2024"}, {3, "15/03/2024"}, {4, "113/03/15"}, {5, "113/03/15"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Dm()->DateType = c.type;
        for (const char* name : {"D", "DD"}) {
            // Emptying the field first makes each layout store the date anew; otherwise the equal
            // date left by the previous case would hide an entry that did nothing.
            F(name)->SetText("");
            F(name)->SetText(c.shown);
            EXPECT_EQ(F(name)->Text(), c.shown);
        }
        // The layout affects only the text: the string field holds year, month and day as eight
        // digits under every type, and the date field holds the date itself.
        EXPECT_EQ(F("D")->AsString(), "20240315");
        EXPECT_EQ(F("DD")->AsDateTime(), EncodeDate(2024, 3, 15));
    }
    // A blank entry (the mask's literals only) empties the field.
    Dm()->DateType = 3;
    F("D")->SetText("  /  /    ");
    EXPECT_EQ(F("D")->AsString(), "");
    F("DD")->SetText("  /  /    ");
    EXPECT_TRUE(F("DD")->IsNull());
    // A typing error keeps the date that was there.
    F("D")->SetText("15/03/2024");
    F("DD")->SetText("15/03/2024");
    // DateType is still 3, day first, so these entries fail on day 32, on month 13 and on having
    // no digits at all.
    for (const char* entry : {"32/03/2024", "15/13/2024", "abc"}) {
        ExpectRefused(F("D"), entry, "日期不正确");
        ExpectRefused(F("DD"), entry, "日期不正确");
    }

    Dm()->DateFieldEditMask(F("D"));
    // The 1 in the mask's second part keeps the literals in the edited text, which is why a blank
    // entry arrives as bare separators and spaces.
    EXPECT_EQ(F("D")->EditMask(), "99/99/9999;1; ");
    Dm()->DateType = 5;
    Dm()->DateSeparator = "-";
    Dm()->DateFieldEditMask(F("D"));
    // Type 5 has a three-digit year, so the mask opens with 999, and the separator comes from
    // DateSeparator.
    EXPECT_EQ(F("D")->EditMask(), "999-99-99;1; ");
    // A count of 2 gives two fixed decimals, while 0 means no fixed count: up to seven decimals,
    // shown only where they are needed.
    EXPECT_EQ(TdmRadical::NumberFieldDisplayFormat(2), "#,##0.00");
    EXPECT_EQ(TdmRadical::NumberFieldDisplayFormat(0), "#,##0.#######");
}

TEST_P(TdmRadicalFields, MonthsYearsTimesSpansAndPercentagesRoundTripAndRefuseWhatTheyCannotRead)
{
    Start();
    Record();
    BindText("YM", &TdmRadical::YMFieldGetText, &TdmRadical::YMFieldSetText);
    BindText("Y", &TdmRadical::YearFieldGetText, &TdmRadical::YearFieldSetText);
    BindText("T", &TdmRadical::TimeFieldGetText, &TdmRadical::TimeFieldSetText);
    BindText("MD", &TdmRadical::MDFieldGetText, &TdmRadical::MDFieldSetText);
    BindText("S", &TdmRadical::SecondFldGetText, &TdmRadical::SecondFldSetText);
    BindText("P", &TdmRadical::PercentFieldGetText, &TdmRadical::PercentFieldSetText);
    struct Case {
        int type;
        const char* field;
        const char* entry;
        const char* stored;
        const char* shown;
    };
    // The stored value and the shown text may both differ from the entry. "99/03" under type 5 is
    // 99 + 1911 = 2010, stored as 201003 and shown padded as 099/03. "1:30:00" is 3600 + 1800 =
    // 5400 seconds and comes back with four hour digits. "5%" is stored as 0.05 and shown with two
    // decimals. A year of 0 or a blank time empties the field.
    const Case cases[] = {
        {1, "YM", "2024/03", "202403", "2024/03"},
        {3, "YM", "03/2024", "202403", "03/2024"},
        {4, "YM", "113/03", "202403", "113/03"},
        {5, "YM", "99/03", "201003", "099/03"},
        {1, "YM", "0/03", "", ""},
        {4, "Y", "113", "2024", "113"},
        {1, "Y", "2024", "2024", "2024"},
        {1, "T", "9:30", "0930", "09:30"},
        {1, "T", "  :  ", "", ""},
        {3, "MD", "15/03", "0315", "15/03"},
        {1, "MD", "03/15", "0315", "03/15"},
        {1, "S", "1:30:00", "5400", "0001:30:00"},
        {1, "S", "0", "0", "0000:00:00"},
        {1, "P", "5%", "0.05", "5.00%"},
        {1, "P", " 25.50%", "0.255", "25.50%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.entry);
        // The handlers read the layout from the data module, so it is set before the entry.
        Dm()->DateType = c.type;
        F(c.field)->SetText(c.entry);
        EXPECT_EQ(F(c.field)->AsString(), c.stored);
        EXPECT_EQ(F(c.field)->Text(), c.shown);
    }
    Dm()->DateType = 1;
    // 75 minutes are refused rather than carried over into the hours.
    ExpectRefused(F("S"), "1:75:00", "时间不正确");
    ExpectRefused(F("T"), "ab:30", "时间不正确");
    ExpectRefused(F("YM"), "2024/xx", "月份不正确");
    ExpectRefused(F("Y"), "20x4", "年份超出范围");
    // A percentage that cannot be read is refused, not taken for 0.
    for (const char* entry : {"abc%", "1.2.3%", "25%x"})
        EXPECT_THROW(F("P")->SetText(entry), EConvertError) << entry;
    // This is the value of the table's last row, 25.50 / 100, so none of the three entries changed
    // it. They raise EConvertError without a message, hence no scripted answer.
    EXPECT_EQ(F("P")->AsString(), "0.255");
}

TEST_P(TdmRadicalFields, ValidationsRefuseOutOfRangeValuesAndKeepTheOldOne)
{
    Start();
    Record();
    struct Case {
        const char* field;
        void (TdmRadical::*validate)(TField*);
        const char* value;
        const char* message; // nullptr: accepted
    };
    // Each validator checks form as well as range: "20245" is one digit short of a year and month,
    // and 1752 is too early a year. 2024 is a leap year, so 29 February passes and 30 February
    // does not.
    const Case cases[] = {
        {"YM", &TdmRadical::YMFieldValidate, "20245", "月份不正确"},
        {"YM", &TdmRadical::YMFieldValidate, "175203", "年份超出范围"},
        {"YM", &TdmRadical::YMFieldValidate, "202413", "月份不正确"},
        {"YM", &TdmRadical::YMFieldValidate, "202403", nullptr},
        {"T", &TdmRadical::TimeFieldValidate, "2460", "时间不正确"},
        {"T", &TdmRadical::TimeFieldValidate, "0930", nullptr},
        {"D", &TdmRadical::DateFieldValidate, "17521231", "日期不正确"},
        {"D", &TdmRadical::DateFieldValidate, "20240230", "日期不正确"},
        {"D", &TdmRadical::DateFieldValidate, "20240229", nullptr},
        {"MD", &TdmRadical::MonthFieldValidate, "13", "月份不正确"},
        {"MD", &TdmRadical::DayFieldValidate, "32", "日期不正确"},
        {"MD", &TdmRadical::DayFieldValidate, "31", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        TField* field = F(c.field);
        field->OnValidate = MakeEvent(static_cast<TdmRadical*>(Dm()), c.validate);
        field->OnValidate.Clear();
        // No validator is bound while the field is emptied, so the starting value is not itself
        // checked and a refusal has a known old value to fall back on.
        field->SetAsString("");
        field->OnValidate = MakeEvent(static_cast<TdmRadical*>(Dm()), c.validate);
        if (c.message) {
            ScriptedUser().AnswerMessage(mbOK, GB(c.message));
            // The field calls OnValidate before it takes the value, so the exception leaves the
            // old one in place.
            EXPECT_THROW(field->SetAsString(c.value), EAbort);
            EXPECT_EQ(field->AsString(), "");
        } else {
            field->SetAsString(c.value);
            EXPECT_EQ(field->AsString(), c.value);
        }
        // For an accepted value nothing was scripted; for a refused one the scripted message must
        // have been used.
        EXPECT_TRUE(ScriptedUser().Done());
        field->OnValidate.Clear();
    }
}

TEST_P(TdmRadicalFields, CodeChecksAskTheValidatorAndAnswerByMode)
{
    Start();
    Record();
    TField* code = F("CODE");
    Variant row;
    // Empty: nothing to check, nothing asked.
    EXPECT_TRUE(Dm()->CheckCodeValue(code, "CMSMK", "01", Variant(), row, "E"));
    code->SetAsString("E001");
    EXPECT_TRUE(Dm()->CheckCodeValue(code, "CMSMK", "01", VarArrayOf({"E001", "A"}), row, "E"));
    EXPECT_EQ(VarToStr(row[0]), GB("张三"));
    Variant result;
    // The two results are not indexed alike: element 0 of row is already the name, while element 0
    // of this result is the integer 3.
    EXPECT_TRUE(Dm()->LookupCodeValues(code, "CMSMK", "01", VarArrayOf({"E001", "A"}), result));
    EXPECT_EQ(VarArrayHighBound(result, 1), 3);
    EXPECT_EQ(result[0].AsInteger(), 3);

    code->SetAsString("E999");
    const Variant keys = VarArrayOf({"E999", "A"});
    // No answer is scripted here, because this query reports an unknown code by its result alone.
    EXPECT_FALSE(Dm()->QueryCodeValue(code, "CMSMK", "01", keys, row));
    ScriptedUser().AnswerMessage(mbOK, GB("代码不存在"));
    // Mode "E" shows the message and aborts. Mode "W" below asks whether to go on: OK returns
    // False and lets the caller continue, Cancel aborts.
    EXPECT_THROW(Dm()->CheckCodeValue(code, "CMSMK", "01", keys, row, "E"), EAbort);
    ScriptedUser().AnswerMessage(mbOK, GB("代码不存在，是否继续"));
    EXPECT_FALSE(Dm()->CheckCodeValue(code, "CMSMK", "01", keys, row, "W"));
    ScriptedUser().AnswerMessage(mbCancel);
    EXPECT_THROW(Dm()->CheckCodeValue(code, "CMSMK", "01", keys, row, "W"), EAbort);

    // The warehouse's name fills the next field; a key that exists is no
    // new key.
    code->SetAsString("W02");
    EXPECT_TRUE(Dm()->CheckCodeAndFill(code, "CMSMC", "60", "NAME", Variant(), "E"));
    EXPECT_EQ(F("NAME")->AsString(), GB("成品仓"));
    ScriptedUser().AnswerMessage(mbOK, GB("已存在"));
    EXPECT_THROW(Dm()->CheckKeyUnique(code, "CMSMC", "60", "", "E"), EAbort);
    code->SetAsString("W07");
    EXPECT_TRUE(Dm()->CheckKeyUnique(code, "CMSMC", "60", "", "E"));
}

TEST_P(TdmRadicalFields, CodeFieldsTakeTheTypedCodeAsTheSystemValueAsks)
{
    Start();
    Record();
    TField* code = F("CODE");
    // "1": the typed code as it is (every handler of the demo company).
    Dm()->CustomerFieldSetText(code, "C001");
    EXPECT_EQ(code->AsString(), "C001");
    Dm()->ProviderFieldSetText(code, "", "01");
    EXPECT_EQ(code->AsString(), "");
    // A bar-code mode the handler does not know leaves the field alone.
    Dm()->Brokers->SetSysValue("SYS053", "9");
    // The field was already empty, so an empty value afterwards shows that "4711" was not stored.
    Dm()->BarCodeFieldSetText(code, "4711", "", "", Variant());
    EXPECT_EQ(code->AsString(), "");
    // "2": the next query number's look-up; a choice replaces the text.
    Dm()->Brokers->SetSysValue("SYS056", "2");
    // The look-up window opens inside CostFieldSetText, so the key press is scripted beforehand.
    // Return takes the selected row, and its code W01 replaces the typed "W".
    ScriptedUser().ActOnForm<workcenter::TfrmLookup>([](workcenter::TfrmLookup*) { ScriptedUser().PressKey(VK_RETURN); });
    Dm()->CostFieldSetText(code, "W", "CMSMC", "59", VarArrayOf({""}));
    EXPECT_EQ(code->AsString(), "W01");
    ScriptedUser().ActOnForm<workcenter::TfrmLookup>([](workcenter::TfrmLookup*) { ScriptedUser().PressKey(VK_ESCAPE); });
    // Leaving the window with Escape chooses nothing, and the typed text is stored as it stands.
    Dm()->CostFieldSetText(code, "W9", "CMSMC", "59", VarArrayOf({""}));
    EXPECT_EQ(code->AsString(), "W9");
}

TEST_P(TdmRadicalFields, KeyConditionsCarryTheStoredValuesAsLiterals)
{
    Start();
    Record();
    F("TA001")->SetAsString("A01");
    F("TA002")->SetAsInteger(5);
    F("P")->SetAsFloat(1234.5);
    // The display format and the text handler below make the shown text differ from the stored
    // value, so a condition built from Text() would fail: P would read 1,234.50.
    static_cast<TFloatField*>(F("P"))->SetDisplayFormat("#,##0.00");
    F("NAME")->SetAsString("O'Neil");
    F("NAME")->OnGetText = MakeEvent(static_cast<TdmRadical*>(Dm()), &TdmRadical::DOGetText);
    AnsiString condition;
    // Strings are quoted with inner quotes doubled, numbers stay bare, and NOSUCH, which is no
    // field of the dataset, is left out.
    Dm()->BuildKeyCondition(cds, "TA001,TA002,P,NAME,NOSUCH", "", "", condition);
    EXPECT_EQ(condition, "TA001='A01' and TA002=5 and P=1234.5 and NAME='O''Neil'");
    // A table prefix on a source name is dropped to find the field. The third argument gives the
    // names to write instead, and the table name is put only before those without a prefix of
    // their own, so X.TB002 keeps its X.
    Dm()->BuildKeyCondition(cds, "QMSTA.TA001,TA002", "TB001,X.TB002", "QMSTB", condition);
    EXPECT_EQ(condition, "QMSTB.TB001='A01' and X.TB002=5");

    // The server reads the condition built from a document's keys.
    Dm()->OpenDocument("QMSTA.TA002='20240002'");
    // With no target names the source names are used, each with the table in front.
    Dm()->BuildKeyCondition(Dm()->cdsMain, "TA001,TA002,TA003,TAC04,TA026", "", "QMSTA", condition);
    EXPECT_EQ(condition, "QMSTA.TA001='3401' and QMSTA.TA002='20240002' and QMSTA.TA003='0001' and "
                         "QMSTA.TAC04='0001' and QMSTA.TA026='0001'");
    Dm()->OpenDocument(condition.c_str());
    EXPECT_EQ(Dm()->cdsMain->RecordCount(), 1);
}

TEST_P(TdmRadicalFields, TextsOfTheDataModuleAreShownAndEnteredInTheInterfacesCodePage)
{
    // Set before Start(), since a form converts its code page and installs the data module's
    // conversion while it initializes.
    UseInterfaceCodePage("950");
    Start();
    ASSERT_TRUE(Dm()->cdsMain->Locate("TA002", "20240002", {}));
    TField* ta015 = Dm()->cdsMain->FieldByName("TA015");
    // Nothing in this test binds the handler; it has to be there once the form has started.
    EXPECT_TRUE(ta015->OnGetText == MakeEvent(static_cast<TdmRadical*>(Dm()), &TdmRadical::DOGetText));
    EXPECT_EQ(ta015->AsString(), GB("阻值偏差"));
    EXPECT_EQ(ta015->Text(), Utf8ToAnsi("阻值偏差", 950));
    Dm()->cdsMain->Edit();
    // The entry is in traditional characters and is stored in simplified ones, so the conversion
    // maps characters and not just their encoding.
    ta015->SetText(Utf8ToAnsi("檢驗單", 950));
    EXPECT_EQ(ta015->AsString(), GB("检验单"));
    // Drops the edit, so the changed text is never posted to the document.
    Dm()->cdsMain->Cancel();
}

INSTANTIATE_TEST_SUITE_P(Ways, TdmRadicalFields, framework_testing::BothWaysOnSqlite(),
    appserver::testing::ServerParamName);

} // namespace
} // namespace framework_testing
