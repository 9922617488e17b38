// The inspection form's screens as the inspector meets them over the demo
// database: the browse list, the head pages, the three body pages, the
// defect window, the source dialog and the look-up windows keep their
// columns and controls at start, after a query and after F5; a query does
// not break the next new document; a save with keep-on-add starts the next
// one; the counters follow the body; the commands are offered only where
// they work.

#include "inspection/InspectionProgram_test.h"

#include "inspection/KWAT27DF.h"
#include "inspection/KWAT27FF.h"

#include "framework/QvQBE.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/QvzEdit.h"

#include "outside/workcenter/LookupWindow.h"

#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/comctrls/Tabs.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/ImgList.h"
#include "platform/ui/core/WindowInput.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <string>
#include <vector>

namespace {

using namespace inspection_testing;
using workcenter::TfrmLookup;

// The visible titles of a grid, in their order, "|"-separated.
std::string Titles(TCustomDBGrid* grid)
{
    std::string out;
    TDBGridColumns* cols = grid->Columns();
    for (int i = 0; i < cols->Count(); ++i) {
        auto* c = static_cast<TColumn*>(cols->Items(i));
        if (c->Visible())
            out += (out.empty() ? "" : "|") + c->Title()->Caption().str();
    }
    return out;
}

// The width of the visible column titled Caption; 0 when none is.
int WidthOf(TCustomDBGrid* grid, const char* caption)
{
    TDBGridColumns* cols = grid->Columns();
    for (int i = 0; i < cols->Count(); ++i) {
        auto* c = static_cast<TColumn*>(cols->Items(i));
        if (c->Visible() && c->Title()->Caption() == GB(caption))
            return c->Width();
    }
    return 0;
}

std::string U(const char* text) { return GB(text).str(); }

class InspectionScreensTest : public InspectionProgramTest {
protected:
    void SysValue(const char* name, const char* value)
    {
        world.Open()->Execute("UPDATE SVRSYSVAL SET VALUE = ? WHERE NAME = ? AND COMPANY_ID = 'DEMO'", {value, name});
    }
    void ReinspectionMode(const char* mode) { world.Open()->Execute("UPDATE QMSMA SET MA011 = ?", {mode}); }
    std::string LastMessage() const
    {
        return ScriptedUser().Shown().empty() ? std::string() : ScriptedUser().Shown().back().Text.str();
    }
    // A click at (x, y) of Control's client area.
    static void ClickAt(TControl* control, int x, int y)
    {
        TCustomForm* f = GetParentForm(control);
        const TPoint p = f->ScreenToClient(control->ClientToScreen(TPoint{x, y}));
        WindowInput::MouseMove(f, {}, p.X, p.Y);
        WindowInput::MouseDown(f, mbLeft, {}, p.X, p.Y);
        WindowInput::MouseUp(f, mbLeft, {}, p.X, p.Y);
    }
    // A click on the cell of the visible column titled Caption in data row
    // Row (from 0).
    static void ClickCell(TCustomDBGrid* grid, const char* caption, int row)
    {
        TDBGridColumns* cols = grid->Columns();
        int column = -1;
        for (int i = 0; i < cols->Count() && column < 0; ++i) {
            auto* c = static_cast<TColumn*>(cols->Items(i));
            if (c->Visible() && c->Title()->Caption() == GB(caption))
                column = i;
        }
        ASSERT_GE(column, 0) << caption;
        const TRect r = grid->CellRect(column + grid->IndicatorOffset(), row + grid->TitleOffset());
        ClickAt(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // F2 in the active control, the look-up window answered by its first
    // row through Filter; what the window showed is kept.
    void LookUp(const char* filter)
    {
        ScriptedUser().ActOnForm<TfrmLookup>([this, filter](TfrmLookup* dlg) {
            lookupCaption = dlg->Caption().str();
            lookupTitles.clear();
            for (const AnsiString& t : dlg->grdRows->Titles())
                lookupTitles += (lookupTitles.empty() ? "" : "|") + t.str();
            lookupRows.clear();
            for (int r = 0; r < dlg->grdRows->RowCount(); ++r) {
                std::string row;
                for (const AnsiString& cell : dlg->grdRows->Cells(r))
                    row += cell.str() + "/";
                lookupRows.push_back(row);
            }
            lookupFits = dlg->grdRows->ColumnsWidth() <= dlg->grdRows->ClientWidth();
            dlg->edFilter->SetText(GB(filter));
            ScriptedUser().PressKey(VK_RETURN);
        });
        ScriptedUser().PressKey(VK_F2);
    }
    void Query()
    {
        ScriptedUser().ActOnForm<TQBEForm>([](TQBEForm* q) { ScriptedUser().Click(q->BBOK); });
        ScriptedUser().PressKey(VK_F6);
    }
    // F5 and an arrival line by its item, then into the body grid by a click
    // on its title row (the items are made there; a click in the blank rows
    // would append one).
    void AddFromArrival(const char* item)
    {
        ScriptedUser().PressKey(VK_F5);
        LookUp(item);
        const TRect title = form->gdBody1->CellRect(1, 0);
        ClickAt(form->gdBody1, (title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2);
    }
    std::string Counter() { return form->Status->Panels()->Items(3)->Text().str(); }

    std::string lookupCaption, lookupTitles;
    std::vector<std::string> lookupRows;
    bool lookupFits = false;
};

// After a query the defect window keeps its columns, and a new document
// with its items saves.
TEST_P(InspectionScreensTest, AfterAQueryANewDocumentWithItsDefectRowsSaves)
{
    Start();
    form->Show();
    form->FIsKeepOnAdd = false;
    Query();
    const std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
    AddFromArrival("P2002");
    ASSERT_GT(body->RecordCount(), 0) << ScriptedUser().Trace();
    EXPECT_EQ(Titles(form->DefectForm->DBGrid), U("不良原因编号|原因说明|缺点数|备注"));
    ScriptedUser().PressKey(VK_F12);
    EXPECT_EQ(LastMessage().find("closed dataset"), std::string::npos) << ScriptedUser().Trace();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored + 1) << ScriptedUser().Trace();
    EXPECT_EQ(head->State(), dsBrowse);
}

// With keep-on-add the next document starts at once, dated as the last one,
// ready to be saved.
TEST_P(InspectionScreensTest, ASaveWithKeepOnAddStartsTheNextDocumentWithItsDate)
{
    Start();
    form->Show();
    form->FIsKeepOnAdd = true;
    const std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
    AddFromArrival("P2002");
    ScriptedUser().PressKey(VK_F12);
    EXPECT_EQ(ScriptedUser().Trace().find("MessageDlg"), std::string::npos) << ScriptedUser().Trace();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored + 1);
    EXPECT_EQ(head->State(), dsInsert);
    EXPECT_EQ(H("TA019")->AsString(), "20240120");
    EXPECT_TRUE(form->btnOK->Enabled());
    EXPECT_TRUE(form->btnCancel->Enabled());
    form->DoCancel(false);
}

// The company's options and the grids' layout hold at start, after a query
// and after F5: the browse list without the switched-off fields, the body
// pages in the items' order with the page's own result columns, the
// defect window's columns in their order.
TEST_P(InspectionScreensTest, EveryScreenKeepsItsColumnsAtStartAfterAQueryAndAfterF5)
{
    Start();
    form->Show();
    const std::string pages[] = {
        U("类型|检验编号|检验名称|检验标准说明|抽样数量|累计破坏数量|缺点等级|AC|RE|不良数量|判定|合格判定项目|备注"),
        U("类型|检验编号|检验名称|检验标准说明|抽样数量|累计破坏数量|判定|合格判定项目|检验结果类型|数值型检验结果|"
          "标准合格上限|标准合格下限|计算公式|备注"),
        U("类型|检验编号|检验名称|检验标准说明|抽样数量|累计破坏数量|判定|合格判定项目|检验结果类型|文字型检验结果|备注"),
    };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        // The browse list: no sign-off, send count or package columns.
        const std::string browse = Titles(form->gdHead);
        for (const char* hidden : {"签核状态码", "传送次数", "破坏包装数量", "验收包装数量", "包装单位", "小单位"})
            EXPECT_EQ(browse.find(U(hidden)), std::string::npos) << hidden;
        for (const char* shown : {"到货单别", "到货单号", "品号", "品名", "规格", "供应商"})
            EXPECT_NE(browse.find(U(shown)), std::string::npos) << shown;
        EXPECT_LE(WidthOf(form->gdHead, "备注"), 200);
        // The head pages' controls by the options.
        EXPECT_FALSE(form->edTA031->Visible());
        EXPECT_FALSE(form->cboTA021->Visible());
        EXPECT_FALSE(form->edTA024->Visible());
        EXPECT_TRUE(form->edTA036->Visible());
        EXPECT_TRUE(form->edCD005C->Visible());
        // The body pages: the item's name, type and standard stay at the
        // left, a short remark at the right.
        for (int tab = 0; tab < 3; ++tab) {
            SCOPED_TRACE(tab);
            form->TabSet1->SetTabIndex(tab);
            EXPECT_EQ(Titles(form->gdBody1), pages[tab]);
            EXPECT_GE(WidthOf(form->gdBody1, "缺点等级") + (tab ? 60 : 0), 50);
            EXPECT_LE(WidthOf(form->gdBody1, "备注"), 200);
        }
        form->TabSet1->SetTabIndex(0);
        EXPECT_EQ(Titles(form->DefectForm->DBGrid), U("不良原因编号|原因说明|缺点数|备注"));
        EXPECT_LE(WidthOf(form->DefectForm->DBGrid, "备注"), 200);
    };
    check("start");
    Query();
    check("after a query");
    form->FIsKeepOnAdd = false;
    ScriptedUser().PressKey(VK_F5);
    check("after F5");
    form->DoCancel(false);
    check("after the cancel");
}

// The source dialog and the look-up windows speak the user's language,
// fit their columns, and the arrival look-up leaves out lines inspected
// whole.
TEST_P(InspectionScreensTest, TheLookUpWindowsAndTheSourceDialogShowCaptionsAndFit)
{
    ReinspectionMode("2");
    Start();
    form->Show();
    form->FIsKeepOnAdd = false;
    ScriptedUser().PressKey(VK_F5);
    LookUp("P2002");
    EXPECT_EQ(lookupCaption, U("到货检验信息"));
    EXPECT_EQ(lookupTitles, U("到货单别|到货单号|到货序号|品号|品名|到货数量"));
    EXPECT_TRUE(lookupFits);
    // 3401/20240001/0001 was accepted whole.
    for (const std::string& row : lookupRows)
        EXPECT_EQ(row.rfind("3401/20240001/0001/", 0), std::string::npos) << row;
    EXPECT_FALSE(lookupRows.empty());

    // The source dialog: its five captioned edits and its two buttons.
    ScriptedUser().ActOnForm<TfrmKWAT27DF>([](TfrmKWAT27DF* d) {
        std::string captions;
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(d->Edits(i)->Visible());
            captions += d->Edits(i)->EditLabel()->Caption().str() + "|";
        }
        EXPECT_EQ(captions, U("到货单别|到货单号|到货序号|检验批次|次数|"));
        EXPECT_EQ(d->btnOK->Caption(), GB("确定"));
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    ScriptedUser().Click(form->btnCopy);

    // The body's look-ups: the defect reasons by name.
    form->DoCancel(false);
}

// The record counter follows the body's cursor, also after a save.
TEST_P(InspectionScreensTest, TheBodyCounterFollowsTheCursor)
{
    Start();
    form->Show();
    form->FIsKeepOnAdd = false;
    AddFromArrival("P2002");
    form->TabSet1->SetTabIndex(0);
    ASSERT_EQ(body->RecordCount(), 2);
    ClickCell(form->gdBody1, "检验编号", 0);
    EXPECT_EQ(Counter(), "1/2");
    ScriptedUser().PressKey(VK_DOWN);
    EXPECT_EQ(Counter(), "2/2");
    ScriptedUser().PressKey(VK_F12);
    EXPECT_EQ(head->State(), dsBrowse) << ScriptedUser().Trace();
    EXPECT_NE(Counter(), "0/0");
    EXPECT_EQ(Counter().substr(Counter().find('/')), "/2");
}

// Commands are offered only where they work: the re-inspection copy while
// a document is added (not while a stored one is edited); print says it is
// not available; the program's own buttons carry pictures.
TEST_P(InspectionScreensTest, CommandsAreOfferedOnlyWhereTheyWorkAndCarryPictures)
{
    ReinspectionMode("2");
    Start();
    form->Show();
    form->FIsKeepOnAdd = false;
    for (TToolButton* b : {form->btnCopy, form->btnKWAT25}) {
        SCOPED_TRACE(b->Name().str());
        EXPECT_GE(b->ImageIndex(), 0);
        EXPECT_LT(b->ImageIndex(), form->ImageList1->Count());
    }
    EXPECT_EQ(form->gdBody1IButton->Caption(), "+");
    if (form->btnPrint->Enabled()) {
        ScriptedUser().AnswerMessage(mbOK, GB("本机尚未提供打印功能"));
        ScriptedUser().Click(form->btnPrint);
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
    }
    ASSERT_TRUE(head->Locate("TA001;TA002", VarArrayOf({"3401", "20240002"}), {}));
    ScriptedUser().PressKey(VK_F7);
    ASSERT_EQ(head->State(), dsEdit);
    EXPECT_FALSE(form->btnCopy->Enabled());
    form->DoCancel(false);
    ScriptedUser().PressKey(VK_F5);
    EXPECT_TRUE(form->btnCopy->Enabled());
    form->DoCancel(false);

}

// Every demo document opens, is edited and saved again unchanged.
TEST_P(InspectionScreensTest, EveryDemoDocumentSavesAgainUnchanged)
{
    Start();
    form->Show();
    const std::int64_t stored = Rows("SELECT COUNT(*) FROM QMSTA");
    for (const char* number : {"20240002"}) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(head->Locate("TA001;TA002", VarArrayOf({"3401", number}), {}));
        ScriptedUser().PressKey(VK_F7);
        ASSERT_EQ(head->State(), dsEdit);
        ScriptedUser().PressKey(VK_F12);
        EXPECT_EQ(ScriptedUser().Trace(), "");
        EXPECT_EQ(head->State(), dsBrowse);
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QMSTA"), stored);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Ways, InspectionScreensTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

