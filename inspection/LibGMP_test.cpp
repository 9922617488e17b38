#include "inspection/LibGMP.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Formulas are code-page 936 bytes; every case runs with it as the system
// code page.
class FormulaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetACP();
        SetACP(CodePages::GB);
        params->Add(GB("P1\t长度"));
        params->Add(GB("A\t宽度"));
    }
    void TearDown() override { SetACP(saved); }

    int saved = 0;
    TOwned<TFormularParameters> params = MakeOwned<TFormularParameters>();
};

struct TCase {
    const char* from; // UTF-8
    const char* to;   // UTF-8
};

// The readable form in the inspector's words: blanks around operators, none
// after a function's name or an opening parenthesis or a comma, and a blank
// before ")" or "," only when what follows them is not ")" or ",".
TEST_F(FormulaTest, StoredFormulaShowsNamesAndChineseWords)
{
    const TCase cases[] = {
        {"CASE_WHEN [P1]>10 THEN 1 ELSE 0 END", "如果 长度 > 10 则 1 否则 0 如果结束"},
        {"ROUND([A],2)", "ROUND(宽度 ,2 )"},
        {"CASE_WHEN [P1]>=[A] AND [A]<>0 OR [P1]<5 THEN 1 WHEN [A]=0 THEN 2 END",
         "如果 长度 >= 宽度 且 宽度 <> 0 或 长度 < 5 则 1 否则如果 宽度 = 0 则 2 如果结束"},
        // A code that is no parameter, and words that are neither parameters
        // nor control words, stay as they are.
        {"[X]*2+FOO-[P1]/3", "[X] * 2 + FOO - 长度 / 3"},
        // Control words and codes ignore letter case; function names do not.
        {"case_when [p1]>1 then 1 end", "如果 长度 > 1 则 1 如果结束"},
        {"SQRT([A])+sqrt([A])", "SQRT(宽度 ) + sqrt (宽度 )"},
        // The stored LOG is the natural logarithm.
        {"LOG([A])*LOG10([P1])", "LN(宽度 ) * LOG(长度 )"},
        {"  [P1]   *    2  ", "长度 * 2"},
        {"CASE_WHEN [P1]>10 THEN 1\r\n   ELSE 0 END   \n", "如果 长度 > 10 则 1\r\n否则 0 如果结束"},
        {"", ""},
        {" \r\n ", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.from);
        AnsiString shown;
        TranslateFormula(GB(c.from), params.get(), 1, shown);
        EXPECT_EQ(AnsiToUtf8(shown), c.to);
    }
}

TEST_F(FormulaTest, ReadableFormulaTranslatesBackToStoredForm)
{
    const TCase cases[] = {
        {"如果 长度 > 10 则 1 否则 0 如果结束", "CASE_WHEN [P1] > 10 THEN 1 ELSE 0 END"},
        {"ROUND(宽度 ,2 )", "ROUND([A],2)"},
        {"如果 长度 >= 宽度 且 宽度 <> 0 或 长度 < 5 则 1 否则如果 宽度 = 0 则 2 如果结束",
         "CASE_WHEN [P1] >= [A] AND [A] <> 0 OR [P1] < 5 THEN 1 WHEN [A] = 0 THEN 2 END"},
        {"LN(宽度 ) * LOG(长度 )", "LOG([A]) * LOG10([P1])"},
        {"ln(宽度)+高度", "LOG ([A] ) + 高度"},
    };
    for (int direction : {0, -1}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.from) + " direction " + std::to_string(direction));
            AnsiString stored;
            TranslateFormula(GB(c.from), params.get(), direction, stored);
            EXPECT_EQ(AnsiToUtf8(stored), c.to);
        }
    }
}

TEST_F(FormulaTest, ParameterLinesSplitAtTheirTabs)
{
    params->Clear();
    for (const char* line : {"P1\t长度", "P2\t宽度\t备注", "P3", "\t高度", "p1\t重复"})
        params->Add(GB(line));
    const TCase parts[] = {{"P1", "长度"}, {"P2", "宽度"}, {"P3", ""}, {"", "高度"}, {"p1", "重复"}};
    for (int i = 0; i < params->Count(); ++i) {
        SCOPED_TRACE(i);
        AnsiString code, name;
        params->GetParamCode(i, code);
        params->GetParamName(i, name);
        EXPECT_EQ(AnsiToUtf8(code), parts[i].from);
        EXPECT_EQ(AnsiToUtf8(name), parts[i].to);
    }
    AnsiString text;
    EXPECT_THROW(params->GetParamCode(params->Count(), text), EStringListError);
    EXPECT_THROW(params->GetParamName(-1, text), EStringListError);

    EXPECT_EQ(params->IndexOfParamCode("p1"), 0); // the first of the two
    EXPECT_EQ(params->IndexOfParamCode("P9"), -1);
    EXPECT_EQ(params->IndexOfParamName(GB("宽度")), 1);
    EXPECT_EQ(params->IndexOfParamName(GB("备注")), -1);
}

// 癮 and 癆 share their lead byte; their trail bytes are the letters a and A.
// Comparing bytes without regard to case would take one for the other.
TEST_F(FormulaTest, NamesAreComparedCharacterByCharacter)
{
    params->Clear();
    params->Add(GB("M1\t癆"));
    params->Add(GB("M2\t癮"));
    EXPECT_EQ(params->IndexOfParamName(GB("癮")), 1);

    AnsiString stored;
    TranslateFormula(GB("癮+癆"), params.get(), 0, stored);
    EXPECT_EQ(stored, "[M2] + [M1]");
}

// A stored text cut short in the middle of a character (or otherwise broken)
// would lose its last word or show half a character; it is refused instead.
TEST_F(FormulaTest, BrokenDoubleByteCharacterIsRefused)
{
    const AnsiString lead("\xB3");
    const AnsiString broken[] = {
        "[P1]+" + lead,               // cut at the end
        lead + " THEN 1",             // a blank cannot end a character
        "1+" + lead + "\r\nELSE 0",   // nor can a line break
        "ROUND(" + lead + ",2)",      // nor an operator
    };
    for (const AnsiString& formula : broken) {
        SCOPED_TRACE(formula.str());
        for (int direction : {1, 0}) {
            AnsiString result = "left over";
            try {
                TranslateFormula(formula, params.get(), direction, result);
                ADD_FAILURE() << "accepted";
            } catch (const EConvertError& e) {
                EXPECT_NE(e.Message().Pos("broken double-byte character"), 0) << e.Message().str();
            }
            EXPECT_EQ(result, "");
        }
    }
}

TEST_F(FormulaTest, NoParameterListTranslatesControlWordsOnly)
{
    AnsiString shown;
    TranslateFormula("CASE_WHEN [P1]>1 THEN 1 END", nullptr, 1, shown);
    EXPECT_EQ(AnsiToUtf8(shown), "如果 [P1] > 1 则 1 如果结束");
}

// The server's answers by item; each call is written into the trace.
class TFakeParamSource : public IFormulaParamSource {
public:
    Variant ReadFormulaParams(const AnsiString& Attribute, const AnsiString& Item,
                              const AnsiString& InspectItem) override
    {
        Trace += Attribute.str() + "/" + Item.str() + "/" + InspectItem.str() + ";";
        return Item == AnyItemFormulaParams ? AnyItem : ForItem;
    }

    std::string Trace;
    Variant ForItem;
    Variant AnyItem;
};

TEST_F(FormulaTest, DisplayPrefersTheItemsOwnParameters)
{
    TFakeParamSource source;
    source.ForItem = VarArrayOf({VarArrayOf({"P1", GB("长度")})});
    source.AnyItem = VarArrayOf({VarArrayOf({"P1", GB("通用")})});
    params->Add("STALE\tline");

    AnsiString shown = FormulaDisplayText(source, "A1", "P1001", "Q002", "[P1]*2", params.get());
    EXPECT_EQ(AnsiToUtf8(shown), "长度 * 2");
    EXPECT_EQ(source.Trace, "A1/P1001/Q002;");
    EXPECT_EQ(AnsiToUtf8(params->Text()), "P1\t长度\r\n");
}

TEST_F(FormulaTest, DisplayFallsBackToParametersOfEveryItem)
{
    TFakeParamSource source;
    source.AnyItem = VarArrayOf({
        VarArrayOf({"P1", GB("通用")}),
        VarArrayOf({"SHORT"}), // too few columns
        "not a row",
        VarArrayOf({"A", Null()}),
    });
    for (const Variant& none : {Unassigned(), Null(), VarArrayOf({})}) {
        source.Trace.clear();
        source.ForItem = none;
        AnsiString shown = FormulaDisplayText(source, "A1", "P1001", "Q002", "[P1]+[A]+[B]", params.get());
        EXPECT_EQ(AnsiToUtf8(shown), "通用 + [A] + [B]");
        EXPECT_EQ(source.Trace, "A1/P1001/Q002;A1/********************/Q002;");
        EXPECT_EQ(AnsiToUtf8(params->Text()), "P1\t通用\r\nA\t\r\n");
    }
}

} // namespace
