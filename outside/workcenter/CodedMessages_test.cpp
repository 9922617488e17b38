#include "outside/workcenter/CodedMessages.h"

#include "outside/workcenter/WorkCenterTesting_test.h"

namespace workcenter::testing {
namespace {

TEST_P(WorkCenterTest, CodedMessagesShowTheKindsTypeAndButtonsAndAnswerThePressedButton)
{
    struct Case {
        const char* Kind;
        const char* Code;
        Variant Args;
        TMsgDlgBtn Press;
        int Answer;
        const char* Trace; // UTF-8
    } cases[] = {
        {"E", "000003", VarArrayOf({GB("员工")}), mbOK, mrOk,
            "MessageDlg mtError \"错误\" \"员工：不可空白 \" [mbOK] -> mbOK\n"},
        {"W", "000004", VarArrayOf({"TA006"}), mbCancel, mrCancel,
            "MessageDlg mtWarning \"警告\" \"TA006：代码不存在，是否继续？ \" [mbOK,mbCancel] -> mbCancel\n"},
        {"C", "000001", Variant(), mbOK, mrOk,
            "MessageDlg mtWarning \"警告\" \"是否删除此单据？ \" [mbOK,mbCancel] -> mbOK\n"},
        {"D", "000002", Variant(), mbNo, mrNo,
            "MessageDlg mtWarning \"警告\" \"修改的资料尚未保存，是否保存？ \" [mbYes,mbNo,mbCancel] -> mbNo\n"},
        {"I", "200007", VarArrayOf({""}), mbOK, mrOk, "MessageDlg mtInformation \"信息\" \"已送签核 \" [mbOK] -> mbOK\n"},
        {"T", "000032", VarArrayOf({"x"}), mbYesToAll, mrYesToAll,
            "MessageDlg mtError \"错误\" \"x \r\n是否继续?\" [mbYes,mbNo,mbCancel,mbYesToAll] -> mbYesToAll\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " " + c.Code);
        ScriptedUser().Reset();
        ScriptedUser().AnswerMessage(c.Press);
        EXPECT_EQ(WorkCenter.OleFunction("ShowCodedMessage", c.Kind, c.Code, c.Args).AsInteger(), c.Answer);
        EXPECT_EQ(ScriptedUser().Trace(), c.Trace);
    }
}

TEST_P(WorkCenterTest, CodedMessageWithTooFewArgumentsRaises)
{
    EXPECT_THROW(CodedMessageText(Manager->Session(), "E", "100082", VarArrayOf({"TA019"})), Exception);
    EXPECT_EQ(CodedMessageKind("Z").Type, mtCustom);
}

} // namespace
} // namespace workcenter::testing
