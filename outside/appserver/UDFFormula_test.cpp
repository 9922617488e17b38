// The user-defined fields' formulas: arithmetic and joined texts over the
// inputs, and the refusals of what cannot be computed.

#include "outside/appserver/UDFFormula.h"

#include <gtest/gtest.h>

namespace {

using appserver::EUDFFormulaError;
using appserver::EvaluateUDFFormula;

TEST(UDFFormula, ComputesNumbersAndTextsFromTheInputs)
{
    // The percentage row works from the left: 50 - 6 is 44, over 50 is 0.88, times 100 is 88. In
    // the row with a leading minus the sign binds to {1} alone: -1 + 0.75 is -0.25, where negating
    // the whole sum would give -1.75.
    struct Case {
        const char* formula;
        std::vector<std::string> inputs;
        const char* value;
    } cases[] = {
        {"{1} - {2}", {"125", "3"}, "122"},
        {"{1} * {2}", {"3", "2.5"}, "7.5"},
        {"({1} - {2}) / {1} * 100", {"50", "6"}, "88"},
        {"-{1} + 0.75", {"1"}, "-0.25"},
        {"{1} - {2}", {"", "4"}, "-4"},          // an empty input counts 0
        {"'QC-' || {1}", {"E001"}, "QC-E001"},
        {"{1} || '/' || {2}", {"E001", "Q001"}, "E001/Q001"},
        {"'it''s ' || ({1} + 1)", {"1"}, "it's 2"},
        {"{1}", {" 12 "}, " 12 "},               // an input not used as a number stays as it is
        {"0.1 + 0.2", {}, "0.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(EvaluateUDFFormula(c.formula, c.inputs), c.value);
    }
}

TEST(UDFFormula, RefusesWhatItCannotCompute)
{
    // Each message is only a part of the full text, which also carries a prefix and the position.
    // SELECT fails at its first letter, since no value starts with one.
    struct Case {
        const char* formula;
        std::vector<std::string> inputs;
        const char* message;
    } cases[] = {
        {"{1} / {2}", {"3", "0"}, "division by zero"},
        {"{1} * 2", {"abc"}, "'abc' is not a number"},
        {"{3}", {"1", "2"}, "input 3 is not given"},
        {"{0}", {"1"}, "an input is written"},
        {"({1} + 1", {"1"}, "')' is missing"},
        {"'open", {}, "not closed"},
        {"1 +", {}, "a value is missing"},
        {"1 2", {}, "unexpected '2'"},
        {"SELECT 1", {}, "unexpected 'S'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        try {
            EvaluateUDFFormula(c.formula, c.inputs);
            // Without this line a formula that computes after all would pass unnoticed.
            ADD_FAILURE() << "computed";
        } catch (const EUDFFormulaError& e) {
            EXPECT_NE(e.Message().str().find(c.message), std::string::npos) << e.Message().str();
        }
    }
    // The brackets are balanced, so only their depth, 200 against the parser's limit of 50, can
    // cause the refusal.
    EXPECT_THROW(EvaluateUDFFormula(std::string(200, '(') + "1" + std::string(200, ')'), {}), EUDFFormulaError);
}

} // namespace
