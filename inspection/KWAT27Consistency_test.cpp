// Documents stay consistent when two sessions work on one: what the
// inspector confirms, sends for sign-off or voids is what is stored.

#include "inspection/InspectionProgramTesting_test.h"

#include "framework/QVConfirmDate.h"
#include "framework/SetMLINFO.h"
#include "outside/workcenter/ReportProgram.h"
#include "platform/display/PictureTesting_test.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"

#include <fstream>

namespace {

class DocumentConsistency : public inspection_testing::InspectionProgramTest {
protected:
    DocumentConsistency() { now = EncodeDate(2024, 3, 15); }

    // A second session of another client on the same server, as a second
    // inspector's program reaches it.
    template<typename... A>
    Variant OtherSession(const char* member, A&&... args)
    {
        // In this process the program's own login stays lent to it.
        const std::string own = appserver::LocalSessionToken();
        appserver::testing::ServerWorld::Client c =
            world.Reach(appserver::testing::WayOf(GetParam()), world.TokenFor("admin"));
        appserver::SetLocalSessionToken(own);
        return c.Server.OleFunction(member, std::forward<A>(args)...);
    }

    static Variant Keys(const char* number) { return VarArrayOf({"3401", number, "0001", "0001", "0001"}); }

    // The inspector's colour rules on, and a saved condition "mine" that
    // finds 20240002, as the options and the query dialog store them.
    void ColourRulesAndACondition()
    {
        world.Db()->Execute("INSERT INTO SVRUSERDEF (COMPANY_ID, USER_ID, SCOPE, SECTION, CONTENT) VALUES (?, ?, ?, ?, ?)",
            {"DEMO", "admin", appserver::kAllPrograms, "InputSettings003",
                "<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>"});
        world.Db()->Execute("INSERT INTO DOCUS (NCONDITION, CREATOR, PROGRAMME, CREATE_DATE, ActivePage, VCONDITION) "
                            "VALUES ('mine', 'admin', 'KWAT27', '20240315', 1, ?)",
            {std::string("500\x07(QMSTA.TA002 = '20240002')\x03\x03") + "0\x03"});
    }

    std::string HeadState(const char* number)
    {
        return Stored(std::string("SELECT TA014 || '|' || CAST(FLAG AS INTEGER) FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '") +
            number + "'");
    }
};

// The inspector's list was read before another inspector confirmed and
// un-confirmed the document: the confirm from that view is refused, as a
// save of it would be, and nothing is written.
TEST_P(DocumentConsistency, AConfirmFromAViewOlderThanAnotherSessionsChangeIsRefused)
{
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 2, "到货单号"));
    ASSERT_EQ(user.Cell("gdHead", 2, "到货单号"), "20240002");

    for (const char* action : {"DO", "UNDO"})
        ASSERT_TRUE(OtherSession("ConfirmDocument", AnsiString("DO"), VarArrayOf({"KWAT27", action, Keys("20240002"), ""}))[0].AsBoolean());
    const std::string stored = HeadState("20240002");
    ASSERT_EQ(stored.substr(0, 2), "N|");

    user.Answer(mbOK, "供应商已暂停交易");
    user.OnDialog("TQVConfirmDateForm", [&] { ASSERT_TRUE(user.Click("btnOK")); });
    user.Answer(mbOK, "单据已被他人变更，请重新查询");
    ASSERT_TRUE(user.Click("btnConfirm"));
    EXPECT_EQ(HeadState("20240002"), stored);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240002' AND TB011 = 'Y'"), 0);
}

// A colour filter and a saved condition re-read the documents as a query
// does: the browse list is shown without the lines of the document that
// was open, and the counters count the documents found.
TEST_P(DocumentConsistency, AColourFilterOrASavedConditionShowsTheBrowseListAsAQueryDoes)
{
    ColourRulesAndACondition();
    StartShown();
    struct Way {
        const char* Tool;
        const char* Item;
    };
    for (const Way way : {Way{"颜色筛选", "拒收"}, Way{"查询", "mine"}}) {
        SCOPED_TRACE(way.Item);
        ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
        ASSERT_TRUE(user.Showing("gdBody1"));
        ASSERT_TRUE(user.ChooseFromTool(way.Tool, way.Item));
        EXPECT_FALSE(user.Showing("gdBody1"));
        EXPECT_EQ(user.StatusPanel("Status", 2), "单头笔数");
        EXPECT_EQ(user.StatusPanel("Status", 3), "1/1");
        EXPECT_EQ(user.Cell("gdHead", 1, "到货单号"), "20240002");
    }
}

// Another inspector attaches a file to a document and takes it off again
// while this one's list stays open: the colour filter shows the attachment
// button of the document it finds as the saved condition does, with the
// files as they now are.
TEST_P(DocumentConsistency, AColourFilterShowsTheFilesAnotherSessionAttachedOrRemovedMeanwhile)
{
    // The tool bar's pictures drawn as a display draws them.
    InitDisplay();
    ColourRulesAndACondition();
    StartShown();
    const Variant document = VarArrayOf({"DEMO", "KWAT27", "3401||20240002||0001||0001||0001"});
    const Variant seqNo = OtherSession("StoreDocumentFile", document, AnsiString("TA001||TA002||TA003||TAC04||TA026"),
        AnsiString("report.txt"), VarArrayFromBytes({'o', 'k'}));
    ASSERT_TRUE(user.ChooseFromTool("颜色筛选", "拒收"));
    ASSERT_EQ(user.Cell("gdHead", 1, "到货单号"), "20240002");
    const ui_testing::TPicture filtered(form, "filtered-with-file");
    ASSERT_TRUE(user.ChooseFromTool("查询", "mine"));
    const ui_testing::TPicture withFile(form, "condition-with-file");
    EXPECT_TRUE(filtered.Of(form->btnAttach).SameAs(withFile.Of(form->btnAttach)));

    ASSERT_TRUE(OtherSession("DeleteDocumentFile", document, seqNo).AsBoolean());
    ASSERT_TRUE(user.ChooseFromTool("颜色筛选", "拒收"));
    const ui_testing::TPicture withoutFile(form, "filtered-without-file");
    EXPECT_FALSE(withoutFile.Of(form->btnAttach).SameAs(withFile.Of(form->btnAttach)));
}

// With sign-off on for the program, the inspector sends a void of an open
// document and an un-confirm of a confirmed one from the sign-off button's
// menu: each document is locked on the server in the step that queues its
// job, the form shows the status stored, and another inspector's confirm
// or un-confirm is refused while the job waits.
TEST_P(DocumentConsistency, AVoidOrAnUnconfirmSentForSignOffLocksTheDocumentAgainstASecondSession)
{
    SysValue("SYS060", "Y");
    world.Db()->Execute("UPDATE ADMMB SET MB007 = 'Y', MB008 = 'Y' WHERE MB001 = 'KWAT27'");
    world.Db()->Execute("UPDATE QMSTA SET TA021 = '0' WHERE COMPANY = 'DEMO'");
    // The report program draws the document's picture for the flow; the
    // work center's own comes back for the cases after this one.
    TScopeExit ownReportProgram([] { workcenter::RegisterReportProgram(); });
    workcenter::RegisterWorkProgram("KWAR63", [&](const workcenter::TWorkLaunch& launch, Variant&) {
        const Variant mode = launch.Mode;
        const Variant args = mode[VarArrayLowBound(mode, 1) + 2];
        std::ofstream(LocalPath(VarToStr(args[VarArrayLowBound(args, 1) + 2]) + ".GIF"), std::ios::binary) << "abc";
        return 0;
    });
    struct Case {
        const char* Number;
        int Row;
        const char* Item;
        const char* OthersAction;
        const char* Code;
    } cases[] = {{"20240002", 2, "送签-作废", "DO", "N"}, {"20240001", 1, "送签-取消审核", "UNDO", "Y"}};
    StartShown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
        ASSERT_TRUE(user.ClickCell("gdHead", c.Row, "到货单号"));
        ASSERT_EQ(user.Cell("gdHead", c.Row, "到货单号"), c.Number);
        user.OnDialog("TQVConfirmDateForm", [&] { ASSERT_TRUE(user.Click("btnOK")); });
        user.OnDialog("TfrmSetMLINFO", [&] { ASSERT_TRUE(user.Click("btnOK")); });
        // The program voids no document itself; the sign-off flow may.
        EXPECT_FALSE(user.Enabled("btnInvalid"));
        user.Answer(mbOK, "已送签核");
        ASSERT_TRUE(user.ChooseFromTool("btnMarlith", c.Item));
        EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();

        EXPECT_EQ(Stored(std::string("SELECT TA021 || '|' || TA014 FROM QMSTA WHERE COMPANY = 'DEMO' AND TA002 = '") +
                      c.Number + "'"),
            std::string("S|") + c.Code);
        EXPECT_EQ(user.TextOf("cboTA021"), "S:传送中");
        EXPECT_FALSE(user.Enabled("btnEdit"));
        const Variant answer =
            OtherSession("ConfirmDocument", AnsiString("DO"), VarArrayOf({"KWAT27", c.OthersAction, Keys(c.Number), ""}));
        EXPECT_FALSE(answer[0].AsBoolean());
        EXPECT_EQ(VarToStr(answer[1]), "SIGNOFF");
        EXPECT_EQ(HeadState(c.Number).substr(0, 1), c.Code);
    }
}

// The inspector changes the measured line of a document and saves it from
// the count page, where that line is not shown; then changes and saves it
// again: the second save is taken as the first was, not refused as if
// another user had changed the line meanwhile.
TEST_P(DocumentConsistency, ALineTheBodyPageHidesAtASaveIsSavedAgainWithoutARefusal)
{
    world.Db()->Execute("UPDATE QMSTA SET TA014 = 'N' WHERE COMPANY = 'DEMO' AND TA002 = '20240001'");
    world.Db()->Execute("UPDATE QMSTB SET TB011 = 'N' WHERE COMPANY = 'DEMO' AND TB002 = '20240001'");
    StartShown();
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 1, "到货单号"));
    ASSERT_EQ(user.Cell("gdHead", 1, "到货单号"), "20240001");
    for (const char* value : {"8.05", "8.03"}) {
        SCOPED_TRACE(value);
        user.Press(VK_F7);
        ASSERT_EQ(user.StatusPanel("Status", 0), "更改") << user.Trace();
        ASSERT_TRUE(user.ClickTab("TabSet1", "计量-数值"));
        ASSERT_TRUE(user.ClickCell("gdBody1", 1, "数值型检验结果"));
        user.Type(value);
        ASSERT_TRUE(user.ClickTab("TabSet1", "计数"));
        ASSERT_TRUE(user.ClickCell("gdBody1", 1, "不良数量"));
        user.Press(VK_F12);
        EXPECT_EQ(user.StatusPanel("Status", 0), "浏览") << user.Trace();
        EXPECT_TRUE(user.Messages().empty()) << user.Trace();
        EXPECT_EQ(Stored("SELECT CAST(TB017 AS TEXT) FROM QMSTB WHERE COMPANY = 'DEMO' AND TB002 = '20240001' AND "
                         "TB004 = 'Q002'").substr(0, 4),
            value);
    }
}

// Another inspector confirmed and un-confirmed the first of the selected
// documents after this one's list was read: the batch confirm asks about
// it, goes on to the next document on Yes and stops on No, and its summary
// names the document refused.
TEST_P(DocumentConsistency, ABatchConfirmAsksAboutADocumentAnotherSessionChangedAndGoesOnOnlyOnYes)
{
    struct Case {
        TMsgDlgBtn Answer;
        const char* Summary;
        const char* Second;
    } cases[] = {
        {mbYes, "共有2笔资料,成功1笔.异常0笔.失败1笔.失败的单据有: 3401-20240001-0001-0001-0001", "Y"},
        {mbNo, "共有1笔资料,成功0笔.异常0笔.失败1笔.失败的单据有: 3401-20240001-0001-0001-0001", "N"},
    };
    StartShown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Summary);
        world.Db()->Execute("UPDATE QMSTA SET TA014 = 'N' WHERE COMPANY = 'DEMO'");
        world.Db()->Execute("UPDATE QMSTB SET TB011 = 'N' WHERE COMPANY = 'DEMO'");
        // The list read again through the query dialog.
        user.OnDialog("TQBEForm", [&] { ASSERT_TRUE(user.Click("BBOK")); });
        user.Press(VK_F6);
        ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
        ASSERT_EQ(user.ShownRows("gdHead"), 2);
        for (const char* action : {"DO", "UNDO"})
            ASSERT_TRUE(OtherSession("ConfirmDocument", AnsiString("DO"), VarArrayOf({"KWAT27", action, Keys("20240001"), ""}))[0]
                            .AsBoolean());
        ASSERT_TRUE(user.ChooseMenu("整批处理(P)|全选"));
        user.Answer(c.Answer, "单据已被他人变更，请重新查询 \r\n是否继续?");
        if (c.Answer == mbYes)
            user.Answer(mbOK, "供应商已暂停交易");
        user.Answer(mbOK, c.Summary);
        ASSERT_TRUE(user.ChooseMenu("整批处理(P)|整批审核"));
        EXPECT_TRUE(ScriptedUser().Done()) << user.Trace();
        EXPECT_EQ(HeadState("20240001").substr(0, 1), "N");
        EXPECT_EQ(HeadState("20240002").substr(0, 1), c.Second);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, DocumentConsistency, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

} // namespace
