#include "outside/workcenter/WorkCenterTesting_test.h"

namespace workcenter::testing {
namespace {

// A code check as the gateway sends it, and the column the caller reads.
struct CheckCase {
    const char* Table;
    const char* Query;
    Variant Keys;
    bool Found;
    int Column;
    const char* Value; // UTF-8
};

TEST_P(WorkCenterTest, CheckValueAnswersFoundAndTheRowTheCallersRead)
{
    const CheckCase cases[] = {
        {"ADMMB", "06", VarArrayOf({"KWAT27", "DEMO"}), true, 0, "进货检验"},
        {"CMSMK", "01", VarArrayOf({"E001", "A", "", "", ""}), true, 0, "张三"},
        {"CMSMK", "01", VarArrayOf({"E003", "A", "", "", ""}), false, 0, ""},
        {"CMSMC", "60", VarArrayOf({"W09"}), true, 0, "留样仓"},
        {"QMSMH", "01", Variant("D02"), true, 0, "毛边"},
        {"QMSMA", "01", VarArrayOf({""}), true, 0, ""},
        {"C", "93", VarArrayOf({"XXXX", "1", "1", "0001", "0001", Variant()}), false, 0, ""},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table) + "/" + c.Query);
        Variant row = "left over";
        EXPECT_EQ(Check("CheckValue", c.Table, c.Query, c.Keys, row), c.Found);
        if (c.Found) {
            ASSERT_TRUE(row.IsArray());
            if (*c.Value) {
                EXPECT_EQ(Utf8(row[c.Column]), c.Value);
            }
        } else {
            EXPECT_TRUE(row.IsEmpty());
        }
    }
}

TEST_P(WorkCenterTest, QueryDataAnswersEveryRow)
{
    Variant rows;
    ASSERT_TRUE(Check("QueryData", "NUMFD", "01", VarArrayOf({"QMSTA"}), rows));
    ASSERT_TRUE(rows.IsArray());
    EXPECT_GT(VarArrayHighBound(rows, 1), 0);
    EXPECT_TRUE(Variant(rows[0]).IsArray());
    EXPECT_FALSE(Check("QueryData", "NUMFD", "01", VarArrayOf({"NOSUCH"}), rows));
    EXPECT_TRUE(rows.IsEmpty());
}

TEST_P(WorkCenterTest, BadLookupsRaiseInsteadOfAnsweringNotFound)
{
    Variant row;
    struct Bad {
        const char* Table;
        const char* Query;
        Variant Keys;
        const char* Says;
    } cases[] = {
        {"NOSUCH", "01", VarArrayOf({"x"}), "There is no look-up NOSUCH/01"},
        {"CMSMK", "99", VarArrayOf({"x"}), "There is no look-up CMSMK/99"},
        {"CMSMQ", "04", VarArrayOf({"A1", "37"}), "takes 3 keys, 2 given"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.Says);
        try {
            Check("CheckValue", b.Table, b.Query, b.Keys, row);
            ADD_FAILURE() << "no error";
        } catch (const EOleException& e) {
            EXPECT_NE(e.Message().str().find(b.Says), std::string::npos) << e.Message().str();
        }
    }
    Variant t = "CMSMK", q = "01", db = "DEMO", k = VarArrayOf({"E001", "A"});
    EXPECT_THROW(Validator.OleFunctionRef("CheckValue", {&t, &q, &db, &k}), EOleException);
}

TEST_P(WorkCenterTest, TakesTheGatewaysPropertiesAndQueryMaxSeqCountsOn)
{
    Validator.OlePropertySet("ProductID", 3);
    Validator.OlePropertySet("BaseLimited", "");
    EXPECT_EQ(Validator.OlePropertyGet("ProductID").AsInteger(), 3);

    auto next = [&](const char* table, const char* fields, const Variant& keys, Variant& v) {
        Variant t = table, f = fields, k = keys, extra = "", prog = "KWAT27", db = "DEMO";
        return Validator.OleFunctionRef("QueryMaxSeq", {&t, &f, &k, &extra, &prog, &db, &v}).AsBoolean();
    };
    Variant v;
    ASSERT_TRUE(next("QMSTA", "TA001,TA002,TA003,TAC04,TA026", VarArrayOf({"NONE", "x", "1", "0001", Variant()}), v));
    EXPECT_EQ(VarToStr(v).str(), "0001");
    EXPECT_THROW(next("QMSTA; DROP TABLE QMSTA", "TA026", VarArrayOf({Variant()}), v), EOleException);
    EXPECT_THROW(next("QMSTA", "TA001,TA026 OR 1=1", VarArrayOf({"A", Variant()}), v), EOleException);
}

} // namespace
} // namespace workcenter::testing
