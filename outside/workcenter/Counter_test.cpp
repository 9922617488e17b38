#include "outside/workcenter/WorkCenterTesting_test.h"

namespace workcenter::testing {
namespace {

TEST_P(WorkCenterTest, GetSysInfoAnswersNamesAndValuesOfTheLoginsCompany)
{
    Variant info = Counter.OleFunction("GetSysInfo", "DEMO");
    ASSERT_EQ(VarArrayDimCount(info), 2);
    std::map<std::string, std::string> values;
    for (int i = VarArrayLowBound(info, 2); i <= VarArrayHighBound(info, 2); ++i)
        values[Utf8(info.GetElement({0, i}))] = Utf8(info.GetElement({1, i}));
    EXPECT_EQ(values["SYS001"], "1");
    EXPECT_EQ(values["SYS174"], "N");
    EXPECT_THROW(Counter.OleFunction("GetSysInfo", "OTHER"), EOleException);
}

TEST_P(WorkCenterTest, GetCounterRunsNamedServerFunctionsWithNameAndParamsByReference)
{
    auto call = [&](Variant name, Variant params, const Variant& extra) {
        Variant e = extra;
        Variant answer = Counter.OleFunctionRef("GETCOUNTER", {&name, &params, &e});
        EXPECT_TRUE(params.IsArray());
        return answer;
    };
    Variant rows = call("SimpleSQL",
        VarArrayOf({"SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='KWAT25'", "MB002,MB011,MB012,MB013",
            "DEMO", "N"}),
        VarArrayOf({"DEMO", "DEMO"}));
    ASSERT_TRUE(rows.IsArray());
    EXPECT_EQ(Utf8(rows[0][0]), "检验测量数据");
    EXPECT_DOUBLE_EQ(call("QtyAdd", VarArrayOf({"M001", 10, 2.5, "1,-1,0.5"}), VarArrayOf({"DEMO", "DEMO"})).AsDouble(),
        13.0);
    EXPECT_EQ(VarToStr(call("Calendar", VarArrayOf({"1", "20240315", 3}), Variant())).str(), "20240318");
    EXPECT_THROW(call("NoSuchFunction", VarArrayOf({1}), Variant()), EOleException);
    EXPECT_THROW(call("QtyAdd", VarArrayOf({"M001"}), Variant()), EOleException);
    EXPECT_THROW(call("Calendar", VarArrayOf({"1", "20240315", 3}), VarArrayOf({"OTHER", "DEMO"})), EOleException);
}

} // namespace
} // namespace workcenter::testing
