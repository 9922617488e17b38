// The inspection program's query, find and export as an inspector meets
// them over the demo database: conditions typed row by row into the query
// dialog's grid, the row limit, dates on both pages, the find dialog and the
// exports, all by the texts the screen shows ("N:未审核", "3:拒收"), never by
// the stored codes.

#include "inspection/InspectionProgramTesting_test.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/QvSearch.h"
#include "controls/QvRadioButton.h"
#include "framework/DocuConditionCF.h"
#include "framework/OptionsCF.h"
#include "framework/QvQBE.h"
#include "platform/rtl/Files.h"
#include "platform/sheet/ExcelServer.h"
#include "platform/sheet/SheetTesting_test.h"
#include "platform/display/Display.h"
#include "platform/display/PictureTesting_test.h"
#include "platform/ui/core/HintWindow.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/grids/GridTesting_test.h"
#include "platform/ui/core/WindowInput.h"
#include "controls/BtChkBox.h"
#include "controls/ChkList.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using inspection_testing::InspectionProgramTest;

std::string Utf8Of(const AnsiString& s) { return WideString(s).ToUtf8(); }

class InspectionQueryTest : public InspectionProgramTest {
protected:
    // Two more documents of the rejected one's kind: one not confirmed but
    // inspected before the 10th, one confirmed after it.
    void AddDocuments()
    {
        auto db = world.Open();
        struct Copy {
            const char* number;
            const char* date;
            const char* confirm;
        };
        for (const Copy& c : {Copy{"20240003", "20240105", "N"}, Copy{"20240004", "20240115", "Y"}}) {
            db->ExecuteScript("CREATE TABLE QTMP AS SELECT * FROM QMSTA WHERE TA002 = '20240002'");
            db->Execute("UPDATE QTMP SET TA002 = ?, TA004 = ?, TA014 = ?", {c.number, c.date, c.confirm});
            db->ExecuteScript("INSERT INTO QMSTA SELECT * FROM QTMP; DROP TABLE QTMP");
        }
    }
    // The documents the browse list shows, by number.
    std::vector<std::string> Shown()
    {
        if (!form->tbsBrowse->Visible())
            user.ClickTab("pgHead", "信息浏览");
        return user.ColumnTexts("gdHead", "到货单号");
    }
    // Opens the query dialog with F6 and plays the user in it.
    void Query(std::function<void(TQBEForm*)> act)
    {
        ScriptedUser().ActOnForm<TQBEForm>(std::move(act));
        user.Press(VK_F6);
    }

    // The user's hand on the grid: a click on a cell, a pick from the cell's
    // list by its text, typing.
    static void ClickCell(TCustomGrid* grid, int col, int row)
    {
        const TRect r = grid->CellRect(col, row);
        TCustomForm* owner = GetParentForm(grid);
        const TPoint p = owner->ScreenToClient(grid->ClientToScreen(Point(r.Left + 4, r.Top + 4)));
        WindowInput::MouseDown(owner, mbLeft, {}, p.X, p.Y);
        WindowInput::MouseUp(owner, mbLeft, {}, p.X, p.Y);
    }
    // A click at a point of a control.
    static void ClickAt(TControl* c, TPoint at)
    {
        TCustomForm* owner = GetParentForm(c);
        const TPoint p = owner->ScreenToClient(c->ClientToScreen(at));
        WindowInput::MouseMove(owner, {}, p.X, p.Y);
        WindowInput::MouseDown(owner, mbLeft, {}, p.X, p.Y);
        WindowInput::MouseUp(owner, mbLeft, {}, p.X, p.Y);
    }
    // The pick, like any edit, moves on to the next cell.
    static void Pick(TQBEForm* q, const char* text) { Pick(q, GB(text)); }
    static void Pick(TQBEForm* q, const AnsiString& text)
    {
        const int col = q->sg1->Col(), row = q->sg1->Row();
        TAlignGridInplaceEdit* editor = q->sg1->AlignEditor();
        ASSERT_NE(editor, nullptr);
        ScriptedUser().PressKey(VK_DOWN, {ssAlt});
        ASSERT_TRUE(editor->ListVisible()) << "the cell drops a list";
        const int target = editor->PickList()->IndexOf(text);
        ASSERT_GE(target, 0) << Utf8Of(text) << " is in the list";
        for (int guard = 0; editor->ListIndex() != target && guard < 100; ++guard)
            ScriptedUser().PressKey(editor->ListIndex() < target ? VK_DOWN : VK_UP);
        ScriptedUser().PressKey(VK_RETURN);
        EXPECT_EQ(Utf8Of(q->sg1->Cells(col, row)), Utf8Of(text));
    }
    // The next of the dialog's own message boxes: its text holds text, and
    // the user presses OK (or the button named).
    static void AnswerDialog(const char* text, const char* button = "OK")
    {
        ScriptedUser().ActOnForm("TForm", [text, button](TCustomForm* f) {
            auto* message = dynamic_cast<TControl*>(f->FindComponent("Message"));
            EXPECT_TRUE(message && message->Caption().Pos(GB(text)) > 0) << text;
            if (auto* ok = dynamic_cast<TControl*>(f->FindComponent(button)))
                ScriptedUser().Click(ok);
            else
                f->SetModalResult(mrOk);
        });
    }
    // A combo box's item chosen by the keys, from its text's beginning.
    static void Choose(TComboBox* box, const char* text)
    {
        ScriptedUser().Click(box);
        int target = -1;
        for (int i = 0; i < box->Items()->Count() && target < 0; ++i)
            if (box->Items()->Strings(i).Pos(GB(text)) == 1)
                target = i;
        ASSERT_GE(target, 0) << text;
        for (int guard = 0; box->ItemIndex() != target && guard < 100; ++guard)
            ScriptedUser().PressKey(box->ItemIndex() < target ? VK_DOWN : VK_UP);
    }
};

TEST_P(InspectionQueryTest, TwoTypedRowsWithACodedFieldAndADateFindExactlyTheirDocuments)
{
    AddDocuments();
    StartShown();
    ASSERT_EQ(Shown().size(), 4u);
    Query([this](TQBEForm* q) {
        // The key fields stand in the first rows; the inspector makes the
        // first row the confirm code and the second the inspection date.
        ClickCell(q->sg1, 0, 1);
        Pick(q, "审核码");
        user.Press(VK_TAB);
        Pick(q, "N:未审核");
        ClickCell(q->sg1, 0, 2);
        Pick(q, "检验日期");
        Pick(q, "大于或等于");
        user.Type("20240110");
        EXPECT_EQ(q->sg1->InplaceEditor()->Text().str(), "2024/01/10") << "the company's date layout";
        user.Click("BBOK");
    });
    EXPECT_EQ(Shown(), std::vector<std::string>{"20240002"});
}

TEST_P(InspectionQueryTest, TheRefreshButtonReReadsTheQuerysDocumentsFromTheCurrentOneOn)
{
    AddDocuments();
    StartShown();
    Query([this](TQBEForm* q) {
        ClickCell(q->sg1, 0, 1);
        Pick(q, "审核码");
        user.Press(VK_TAB);
        Pick(q, "N:未审核");
        user.Click("BBOK");
    });
    ASSERT_EQ(Shown(), (std::vector<std::string>{"20240002", "20240003"}));
    ASSERT_TRUE(user.ClickCell("gdHead", 2, "到货单号"));
    user.Click("btnReFresh");
    EXPECT_EQ(Shown(), std::vector<std::string>{"20240003"}) << "20240004 follows it but is confirmed";
}

TEST_P(InspectionQueryTest, TheSystemsRowLimitFillsTheBoxAndTheLimitTypedThereReachesTheServer)
{
    AddDocuments();
    SysValue("SYS151", "2");
    StartShown();
    Query([this](TQBEForm* q) {
        EXPECT_EQ(q->cbTopRow->Text().str(), "2");
        user.Click("BBOK");
    });
    EXPECT_EQ(Shown().size(), 2u) << "no condition: the first two documents";
    Query([this](TQBEForm* q) {
        user.Click("cbTopRow");
        user.Press(VK_END);
        user.Press(VK_BACK);
        user.Type("x3");
        EXPECT_EQ(q->cbTopRow->Text().str(), "3") << "only digits are typed";
        user.Click("BBOK");
    });
    EXPECT_EQ(Shown().size(), 3u);
}

TEST_P(InspectionQueryTest, AnImpossibleDateInTheGridIsRefusedWithItsMessageAndKeepsTheCell)
{
    StartShown();
    const std::vector<std::string> before = Shown();
    Query([this](TQBEForm* q) {
        ClickCell(q->sg1, 0, 1);
        Pick(q, "检验日期");
        user.Press(VK_TAB);
        user.Type("20241345");
        AnswerDialog("日期格式错误");
        user.Press(VK_TAB);
        EXPECT_EQ(q->sg1->Col(), 2) << "the refused value keeps its cell";
        EXPECT_EQ(q->sg1->InplaceEditor()->Text().str(), "2024/13/45");
        // OK cannot take it either; Escape leaves without a condition.
        AnswerDialog("日期格式错误");
        user.Click("BBOK");
        EXPECT_EQ(q->ModalResult(), mrNone);
        user.Press(VK_ESCAPE);
    });
    EXPECT_EQ(Shown(), before);
}

TEST_P(InspectionQueryTest, TheAdvancedPageComparesTheStoredFormOfADateTypedAsShown)
{
    AddDocuments();
    StartShown();
    Query([this](TQBEForm* q) {
        user.ClickTab("ExtPageControl1", "高级设置");
        ASSERT_EQ(q->ExtPageControl1->ActivePage(), q->TabSheet2);
        Choose(q->cboField, "检验日期");
        Choose(q->CbOperator, "大于或等于");
        // A click puts the caret where it lands in the masked box; the
        // date is typed from its start.
        user.Click("cboValue");
        user.Press(VK_HOME);
        user.Type("2024/01/10");
        user.Click("BbAssign");
        EXPECT_EQ(q->Memo1->Lines()->Text().str(), "(QMSTA.TA004 >= '20240110')\r\n");
        user.Click("BBOK");
    });
    EXPECT_EQ(Shown(), (std::vector<std::string>{"20240002", "20240004"}));
}

// A text painted, with where it starts and ends and its top.
struct TListText {
    std::string Text;
    int Left = 0, Right = 0, Top = 0;
};
// The texts paint puts on a canvas of that size, in paint order.
std::vector<TListText> PaintedTexts(TSize size, const std::function<void(TCanvas*)>& paint)
{
    auto backend = std::make_unique<ui_testing::detail::TPaintRecord>(size, nullptr);
    ui_testing::detail::TPaintRecord* record = backend.get();
    TCanvas* canvas = New<TCanvas>();
    canvas->SetBackend(std::move(backend));
    paint(canvas);
    const auto ops = std::move(record->Ops);
    canvas->Free();
    std::vector<TListText> texts;
    for (const auto& op : ops)
        if (op.IsText)
            texts.push_back({op.Text, op.Box.Left, op.Box.Right, op.Box.Top});
    return texts;
}
std::vector<TListText> PaintedTexts(TControl* control)
{
    return PaintedTexts({control->Width(), control->Height()}, [control](TCanvas* c) { control->PaintTo(c); });
}
// The texts a combo box's dropped list paints, row by row (top to bottom),
// each row's texts left to right.
std::vector<std::vector<TListText>> DroppedRows(TComboBox* box)
{
    std::map<int, std::vector<TListText>> rows;
    for (const TListText& t : PaintedTexts(box->DroppedListSize(), [box](TCanvas* c) { box->PaintList(c); }))
        rows[t.Top].push_back(t);
    std::vector<std::vector<TListText>> out;
    for (auto& [top, texts] : rows)
        out.push_back(texts);
    return out;
}

TEST_P(InspectionQueryTest, TheAdvancedPagesFieldListDropsWideEnoughForEveryLabelAndColumn)
{
    StartShown();
    Query([this](TQBEForm* q) {
        user.ClickTab("ExtPageControl1", "高级设置");
        // The list dropped, then run to its end, where the audit fields with
        // their long column names stand.
        for (bool end : {false, true}) {
            SCOPED_TRACE(end ? "the end of the list" : "the top of the list");
            user.Click("cboField");
            ASSERT_TRUE(q->cboField->DroppedDown());
            if (end)
                user.Press(VK_END);
            const int width = q->cboField->DroppedListSize().cx;
            const auto rows = DroppedRows(q->cboField);
            ASSERT_FALSE(rows.empty());
            for (const auto& row : rows) {
                ASSERT_EQ(row.size(), 2u) << "a label and its column: " << row.front().Text;
                EXPECT_EQ(row[1].Left, rows.front()[1].Left) << "the columns line up: " << row[1].Text;
                EXPECT_LT(row[1].Right, width) << row[1].Text << " shows whole";
            }
            user.Press(VK_ESCAPE);
        }
        user.Click("BBCancel");
    });
}

TEST_P(InspectionQueryTest, OnASingleByteInterfaceASortItemCutByItsListShowsWholeInAHint)
{
    // A single-byte interface pads the labels wider, so the audit fields'
    // items no longer fit the sort list.
    framework_testing::WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()), "437");
    StartShown();
    Query([this](TQBEForm* q) {
        user.ClickTab("ExtPageControl1", "高级设置");
        TFCheckListBox* list = q->ListBox1;
        auto mouseTo = [q](TControl* c, int x, int y) {
            const TPoint p = q->ScreenToClient(c->ClientToScreen(Point(x, y)));
            WindowInput::MouseMove(q, {}, p.X, p.Y);
        };
        // The list run to its end, where the audit fields stand.
        user.Click("ListBox1");
        user.Press(VK_END);
        int cut = 0, whole = 0;
        for (int i = list->TopIndex(); i < list->Items()->Count(); ++i) {
            const TRect r = list->ItemRect(i);
            if (r.Bottom > list->ClientHeight())
                break;
            SCOPED_TRACE(i);
            mouseTo(list, r.Left + 4, (r.Top + r.Bottom) / 2);
            // Whether the list cuts what it paints on the item's line.
            bool cutHere = false;
            for (const TListText& t : PaintedTexts(list))
                cutHere = cutHere || (t.Top >= r.Top && t.Top < r.Bottom && t.Right > list->ClientWidth());
            const std::vector<THintWindow*> hints = THintWindow::Shown();
            ASSERT_EQ(hints.size(), cutHere ? 1u : 0u) << "a hint exactly over a cut item";
            if (!cutHere) {
                ++whole;
                continue;
            }
            ++cut;
            std::string item = Utf8Of(list->Items()->Strings(i));
            std::replace(item.begin(), item.end(), '\t', ' ');
            const auto texts = PaintedTexts(hints[0]);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].Text, item);
            EXPECT_LE(texts[0].Right, hints[0]->Width()) << "the whole text shows";
            const TPoint at = list->ClientToScreen(Point(r.Left, r.Top));
            EXPECT_EQ(hints[0]->Left(), at.X) << "over the item";
            EXPECT_EQ(hints[0]->Top(), at.Y);
            EXPECT_GE(hints[0]->Width(), r.Width());
        }
        EXPECT_GT(cut, 0);
        EXPECT_GT(whole, 0);
        // Off the list, onto its page: the hint goes.
        mouseTo(q->TabSheet2, q->TabSheet2->ClientWidth() - 4, q->TabSheet2->ClientHeight() - 4);
        EXPECT_TRUE(THintWindow::Shown().empty());
        user.Click("BBCancel");
    });
}

TEST_P(InspectionQueryTest, TheAdvancedPagesValueBoxOffersACodedFieldsTextsAndComparesItsCode)
{
    AddDocuments();
    StartShown();
    Query([this](TQBEForm* q) {
        user.ClickTab("ExtPageControl1", "高级设置");
        Choose(q->cboField, "审核码");
        // The value box drops the texts the grid shows; the user picks one.
        user.Click("cboValue");
        ASSERT_TRUE(q->cboValue->DroppedDown());
        const int target = q->cboValue->Items()->IndexOf(GB("N:未审核") + "\tN");
        ASSERT_GE(target, 0) << "the confirm code's texts";
        for (int guard = 0; q->cboValue->ItemIndex() != target && guard < 10; ++guard)
            user.Press(q->cboValue->ItemIndex() < target ? VK_DOWN : VK_UP);
        user.Press(VK_RETURN);
        EXPECT_EQ(Utf8Of(q->cboValue->Text()), "N:未审核");
        user.Click("BbAssign");
        EXPECT_EQ(q->Memo1->Lines()->Text().str(), "(QMSTA.TA014 = 'N')\r\n");
        user.Click("BBOK");
    });
    EXPECT_EQ(Shown(), (std::vector<std::string>{"20240002", "20240003"}));
}

TEST_P(InspectionQueryTest, TheAdvancedPagesValueOfACheckBoxFieldIsACheckBox)
{
    StartShown();
    Query([this](TQBEForm* q) {
        user.ClickTab("ExtPageControl1", "高级设置");
        Choose(q->cboField, "留样观察");
        EXPECT_FALSE(user.Showing("cboValue"));
        ASSERT_TRUE(user.Click("ckbValue"));
        user.Click("BbAssign");
        EXPECT_EQ(q->Memo1->Lines()->Text().str(), "(QMSTA.TA034 = 'Y')\r\n");
        // Another field brings the value box back, empty.
        Choose(q->cboField, "检验日期");
        EXPECT_TRUE(user.Showing("cboValue"));
        EXPECT_EQ(q->cboValue->Text().str(), "");
        user.Click("BBCancel");
    });
}

// The box's mask bounds the year's digits (three under layout 5), so what
// it can still be given that is no date is a month no calendar has: refused
// once, its box kept for the next try.
TEST_P(InspectionQueryTest, AnImpossibleRepublicOfChinaDateIsNoDate)
{
    SysValue("SYS001", "5");
    StartShown();
    Query([this](TQBEForm* q) {
        user.ClickTab("ExtPageControl1", "高级设置");
        Choose(q->cboField, "检验日期");
        user.Click("cboValue");
        user.Press(VK_HOME);
        user.Type("113/13/01");
        user.Answer(mbOK, "日期不正确");
        user.Click("BbAssign");
        EXPECT_EQ(user.Focused(), "cboValue") << "the refused value keeps its box";
        EXPECT_EQ(q->Memo1->Lines()->Count(), 0);
        user.TypeOver("cboValue", "113/01/10");
        user.Click("BbAssign");
        EXPECT_EQ(q->Memo1->Lines()->Text().str(), "(QMSTA.TA004 = '20240110')\r\n");
        user.Click("BBCancel");
    });
}

TEST_P(InspectionQueryTest, TheGridsRowsFollowItsKeysTheMouseAndTheWheelInTheirColours)
{
    StartShown();
    Query([this](TQBEForm* q) {
        TStringAlignGrid* g = q->sg1;
        // Odd and even data rows in their colours.
        const std::vector<std::string> painted = gridtest::PaintLines(g);
        auto paintedAs = [&painted](const std::string& line) {
            return std::find(painted.begin(), painted.end(), line) != painted.end();
        };
        EXPECT_TRUE(paintedAs("FillRect 0,25,131,49 #FBFFEC")) << "the first data row";
        EXPECT_TRUE(paintedAs("FillRect 0,50,131,74 #CEF9E7")) << "the second";
        const int rows = g->RowCount();
        // A numeric field's value takes digits and the point only.
        ClickCell(g, 0, 1);
        Pick(q, "破坏数量");
        user.Press(VK_TAB);
        user.Type("a1.5x");
        EXPECT_EQ(g->InplaceEditor()->Text().str(), "1.5");
        EXPECT_EQ(g->AlignCell(2, 1), taRightJustify);
        // Down on the last row adds one, ready for its field; Up first drops
        // the empty row again.
        ClickCell(g, 1, rows - 1);
        user.Press(VK_DOWN);
        ASSERT_EQ(g->RowCount(), rows + 1);
        EXPECT_EQ(g->Row(), rows);
        EXPECT_EQ(Utf8Of(g->Cells(1, rows)), "等于");
        EXPECT_EQ(g->Cells(3, rows).str(), "AND");
        user.Press(VK_UP);
        EXPECT_EQ(g->RowCount(), rows);
        // So does a turn of the wheel.
        user.Press(VK_DOWN);
        ASSERT_EQ(g->RowCount(), rows + 1);
        const TPoint middle = q->ScreenToClient(g->ClientToScreen(Point(g->Width() / 2, g->Height() / 2)));
        WindowInput::MouseWheel(q, -WHEEL_DELTA, {}, middle);
        EXPECT_EQ(g->RowCount(), rows);
        // Ctrl+Delete deletes the current row.
        ClickCell(g, 1, 2);
        const AnsiString third = g->Cells(0, 3);
        user.Press(VK_DELETE, {ssCtrl});
        EXPECT_EQ(g->RowCount(), rows - 1);
        EXPECT_EQ(g->Cells(0, 2), third);
        user.Press(VK_ESCAPE);
    });
}

TEST_P(InspectionQueryTest, TheSchemeNameDialogConfirmsWithEnterAndRefusesAnEmptyName)
{
    StartShown();
    Query([this](TQBEForm* q) {
        ScriptedUser().ActOnForm<TfrmDocuCondition>([this](TfrmDocuCondition* dlg) {
            EXPECT_TRUE(dlg->btnOk->Default());
            EXPECT_EQ(dlg->ActiveControl(), dlg->edConName);
            AnswerDialog("方案名不可空白");
            user.Press(VK_RETURN);
            EXPECT_EQ(dlg->ModalResult(), mrNone);
            user.Type("待审核");
            user.Press(VK_RETURN);
        });
        user.Click("btnInsert");
        ASSERT_EQ(q->lstCondition->Items()->Count(), 1);
        EXPECT_EQ(Utf8Of(q->lstCondition->Items()->Item(0)->Caption()), "待审核");
        user.Click("BBCancel");
    });
}

TEST_P(InspectionQueryTest, TheSchemeBarShowsItsCaptionsWholeAnswersTheirKeysAndDropsTheListsViews)
{
    InitDisplay();
    StartShown();
    Query([this](TQBEForm* q) {
        EXPECT_EQ(Utf8Of(q->lblCondition->Caption()), " 查询方案");
        // Each button lies inside the panel and its caption inside its face,
        // clear of the frame (and of a drop-down's arrow).
        {
            ui_testing::TPicture picture(q, "scheme bar");
            const TPoint panelAt = q->pnlCondition->ClientToScreen({0, 0});
            const TColor face = ColorToRGB(clBtnFace);
            struct Tool {
                TToolButton* button;
                const char* hint;
            };
            for (const Tool& t : {Tool{q->btnInsert, "保存"}, Tool{q->btnOpen, "开启"}, Tool{q->btnDelete, "删除"},
                     Tool{q->ToolButton1, ""}}) {
                TToolButton* b = t.button;
                SCOPED_TRACE(b->Name().str());
                const TPoint at = b->ClientToScreen({0, 0});
                EXPECT_TRUE(at.X >= panelAt.X && at.Y >= panelAt.Y
                    && at.X + b->Width() <= panelAt.X + q->pnlCondition->ClientWidth()
                    && at.Y + b->Height() <= panelAt.Y + q->pnlCondition->ClientHeight());
                const int right = b->Width() - (b->Style() == tbsDropDown ? 12 : 0);
                EXPECT_TRUE(picture.Of(b, Rect(4, 2, right - 4, b->Height() - 2)).HasText());
                for (const TRect& edge : {Rect(1, 2, 4, b->Height() - 2), Rect(right - 4, 2, right - 1, b->Height() - 2)})
                    EXPECT_EQ(picture.Of(b, edge).Unlike(face), 0) << "ink by the frame: the caption is cut";
                EXPECT_EQ(user.HintOf(b->Name().str()), t.hint);
            }
        }
        // Alt+N saves the general page under a name typed into the name
        // dialog.
        ScriptedUser().ActOnForm<TfrmDocuCondition>([this](TfrmDocuCondition*) {
            user.Type("待审核");
            user.Press(VK_RETURN);
        });
        user.Press('N', {ssAlt});
        ASSERT_EQ(q->lstCondition->Items()->Count(), 1);
        const TRect item = q->lstCondition->Items()->Item(0)->DisplayRect();
        ClickAt(q->lstCondition, Point((item.Left + item.Right) / 2, (item.Top + item.Bottom) / 2));
        ASSERT_EQ(q->lstCondition->Selected(), q->lstCondition->Items()->Item(0));
        // 开启 opens it: its page comes to the front (Alt+O is 确定's, the
        // dialog's own button taking its letter first).
        ASSERT_TRUE(user.ClickTab("ExtPageControl1", "高级设置"));
        user.Click("btnOpen");
        EXPECT_EQ(q->ExtPageControl1->ActivePage(), q->TabSheet1);

        // The arrow drops the views, the large icons checked; a pick shows
        // the list in its view and checks it.
        auto checked = [q] {
            std::string s;
            for (TMenuItem* item : {q->N7, q->N8, q->N9, q->N10})
                s += item->Checked() ? '1' : '0';
            return s;
        };
        std::vector<std::string> offered;
        ScriptedUser().ActOnForm<TPopupMenuWindow>([&](TPopupMenuWindow* w) {
            for (TMenuItem* item : {q->N7, q->N8, q->N9, q->N10})
                if (w->ItemControl(item))
                    offered.push_back(Utf8Of(item->Caption()));
            EXPECT_EQ(checked(), "1000");
            ScriptedUser().Click(w->ItemControl(q->N10));
        });
        TToolButton* view = q->ToolButton1;
        ClickAt(view, Point(view->Width() - 5, view->Height() / 2));
        EXPECT_EQ(offered, (std::vector<std::string>{"大型图标(&G)", "小型图标(&M)", "清单(&L)", "详细信息(&D)"}));
        EXPECT_EQ(q->lstCondition->ViewStyle(), vsReport);
        EXPECT_EQ(checked(), "0001");
        // A click on the button itself goes on to the next view.
        ClickAt(view, Point(5, view->Height() / 2));
        EXPECT_EQ(q->lstCondition->ViewStyle(), vsSmallIcon);
        EXPECT_EQ(checked(), "0100");

        // Alt+D deletes the scheme once the user agrees.
        AnswerDialog("待审核", "Yes");
        user.Press('D', {ssAlt});
        EXPECT_EQ(q->lstCondition->Items()->Count(), 0);
        user.Click("BBCancel");
    });
}

TEST_P(InspectionQueryTest, SavingASchemeEndsTheGridsEditFirstAndSavesNothingTheGridRefuses)
{
    StartShown();
    Query([this](TQBEForm* q) {
        // The save button takes no focus: the value still being typed is
        // part of the scheme all the same.
        ClickCell(q->sg1, 2, 2);
        user.Type("20240002");
        ScriptedUser().ActOnForm<TfrmDocuCondition>([this](TfrmDocuCondition*) {
            user.Type("单号");
            user.Press(VK_RETURN);
        });
        user.Click("btnInsert");
        ASSERT_EQ(q->lstCondition->Items()->Count(), 1);
        // An impossible date keeps its cell, and nothing is asked or saved.
        ClickCell(q->sg1, 0, 1);
        Pick(q, "检验日期");
        user.Press(VK_TAB);
        user.Type("20241345");
        AnswerDialog("日期格式错误");
        user.Click("btnInsert");
        EXPECT_EQ(q->lstCondition->Items()->Count(), 1);
        EXPECT_EQ(q->sg1->InplaceEditor()->Text().str(), "2024/13/45");
        user.Press(VK_ESCAPE);
    });
    EXPECT_NE(Stored("SELECT VCONDITION FROM DOCUS").find("20240002"), std::string::npos);
}

TEST_P(InspectionQueryTest, TheSchemeNameDialogSpeaksTheInterfacesCodePage)
{
    framework_testing::WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()), "950");
    StartShown();
    const AnsiString big5 = WideToAnsi(WideString::FromUtf8("方案名"), 950);
    Query([this, &big5](TQBEForm*) {
        ScriptedUser().ActOnForm<TfrmDocuCondition>([this, &big5](TfrmDocuCondition* dlg) {
            EXPECT_EQ(dlg->lblCondition->Caption(), big5);
            user.Click("btnCancel");
        });
        user.Click("btnInsert");
        user.Click("BBCancel");
    });
}

TEST_P(InspectionQueryTest, OnA950InterfaceTheQueryDialogShowsItsTextsAndOperatorsInBig5AndStillQueries)
{
    framework_testing::WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()), "950");
    AddDocuments();
    StartShown();
    auto big5 = [](const char* text) { return WideToAnsi(WideString::FromUtf8(text), 950); };
    // The dialog is set up more than once before it is first shown and
    // again on every query: its texts are converted once, not again.
    for (int round = 0; round < 2; ++round)
        Query([this, &big5](TQBEForm* q) {
            EXPECT_EQ(q->BBOK->Caption().str(), big5("確定(&O)").str());
            EXPECT_EQ(q->btnOpen->Caption().str(), big5("開啟(&O)").str());
            EXPECT_EQ(q->btnOpen->Hint().str(), big5("開啟").str());
            EXPECT_EQ(q->N10->Caption().str(), big5("詳細信息(&D)").str());
            EXPECT_EQ(q->sg1->Cells(1, 0).str(), big5("操作符").str());
            EXPECT_EQ(q->sg1->Font()->Charset(), CHINESEBIG5_CHARSET) << "the grid paints Big5";
            ClickCell(q->sg1, 1, 2);
            Pick(q, big5("大於或等於"));
            user.Type("20240003");
            user.Click("BBOK");
        });
    // The head's labels speak the interface's code page too.
    EXPECT_EQ(user.ColumnTexts("gdHead", "到貨單號"), (std::vector<std::string>{"20240003", "20240004"}));
}

TEST_P(InspectionQueryTest, OnA950InterfaceTheRowLimitIsAPlainDropDownBoxUnderItsBig5Caption)
{
    framework_testing::WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()), "950");
    AddDocuments();
    StartShown();
    Query([this](TQBEForm* q) {
        auto* caption = dynamic_cast<TControl*>(q->cbTopRow->FindComponent("EditLabel"));
        ASSERT_NE(caption, nullptr) << "the box has its caption";
        EXPECT_TRUE(caption->Showing());
        EXPECT_EQ(caption->Font()->Decode(caption->Caption()).ToUtf8(), "總信息筆數限制");
        EXPECT_EQ(q->cbTopRow->Style(), csDropDown) << "a box to type in, with its list";
        user.Click("cbTopRow");
        user.Press(VK_END);
        user.Press(VK_BACK);
        user.Press(VK_BACK);
        user.Press(VK_BACK);
        user.Type("3");
        user.Click("BBOK");
    });
    EXPECT_EQ(user.ColumnTexts("gdHead", "到貨單號").size(), 3u) << "the typed limit";
}

TEST_P(InspectionQueryTest, TheFindDialogFindsACodedColumnByTheTextTheGridShows)
{
    StartShown();
    // The cursor on the unconfirmed document, the confirm code's column
    // chosen in the dialog, a search from the beginning.
    user.ClickTab("pgHead", "信息浏览");
    ASSERT_TRUE(user.ClickCell("gdHead", 2, "到货单号"));
    ASSERT_EQ(user.StatusPanel("Status", 3), "2/2");
    ScriptedUser().ActOnForm<TfrmSearchDlg>([this](TfrmSearchDlg* dlg) {
        Choose(dlg->cbbFields, "审核码");
        user.Click("cbbText");
        user.Type("已审核");
        user.Click("rbBeginning");
        user.Click("btnNext");
        user.Click("btnClose");
    });
    user.Press('F', {ssCtrl});
    EXPECT_EQ(user.StatusPanel("Status", 3), "1/2") << "\"Y:已审核\" holds the text";
}

// The cells of a file the reader printed, by row and column.
std::map<std::pair<int, int>, std::string> CellTexts(const std::vector<std::string>& lines)
{
    std::map<std::pair<int, int>, std::string> cells;
    for (const std::string& line : lines) {
        const std::size_t comma = line.find(','), space = line.find(' ');
        if (line.rfind("sheet ", 0) == 0 || comma == std::string::npos || space == std::string::npos || space < comma)
            continue;
        const std::size_t kindEnd = line.find(' ', space + 1), bar = line.find(" | ");
        const std::string value = kindEnd == std::string::npos || kindEnd >= bar ? "" : line.substr(kindEnd + 1, bar - kindEnd - 1);
        cells[{std::stoi(line.substr(0, comma)), std::stoi(line.substr(comma + 1, space - comma - 1))}] = value;
    }
    return cells;
}

// The cell of the labelled column in the row of the document numbered so.
std::string CellOf(const std::map<std::pair<int, int>, std::string>& cells, const std::string& label,
    const std::string& number)
{
    int labelCol = -1, numberCol = -1;
    for (const auto& [at, value] : cells)
        if (at.first == 0) {
            if (value == label)
                labelCol = at.second;
            if (value == "到货单号")
                numberCol = at.second;
        }
    for (const auto& [at, value] : cells)
        if (at.second == numberCol && value == number) {
            const auto found = cells.find({at.first, labelCol});
            return found == cells.end() ? "(no cell)" : found->second;
        }
    return "(no row)";
}

TEST_P(InspectionQueryTest, BothExportsWriteTheCodedColumnsAsTheGridShowsThem)
{
    KW_NEED_SPREADSHEET_READER();
    RegisterSpreadsheetServer();
    StartShown();
    // "资料转Excel(含格式)" and "资料转Excel(不含格式)" by their keys.
    user.Answer(mbNo);
    user.Press(VK_F1, {ssCtrl});
    user.Answer(mbNo);
    user.Press(VK_F2, {ssCtrl});
    const std::filesystem::path folder = LocalPath(form->ProfilePath + "c_data\\admin");
    const std::vector<std::string> files = testing_sheet::FilesIn(folder);
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<std::string> lines = testing_sheet::ReadBack(folder / file);
        const auto cells = CellTexts(lines);
        EXPECT_EQ(CellOf(cells, "判定", "20240002"), "3:拒收") << testing_sheet::Joined(lines);
        EXPECT_EQ(CellOf(cells, "检验方式", "20240002"), "4:全检");
        EXPECT_EQ(CellOf(cells, "审核码", "20240002"), "N:未审核");
        EXPECT_EQ(CellOf(cells, "审核码", "20240001"), "Y:已审核");
    }
}

TEST_P(InspectionQueryTest, SwitchingTheColourRulesOffGivesTheControlsTheirOwnColoursBack)
{
    InitDisplay();
    world.Open()->Execute("INSERT INTO SVRUSERDEF (COMPANY_ID, USER_ID, SCOPE, SECTION, CONTENT) VALUES (?, ?, ?, ?, ?)",
        {"DEMO", "admin", appserver::kAllPrograms, "InputSettings003",
            "<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>"});
    StartShown();
    // The remark of the accepted document in its own colours, of the
    // rejected one in the rule's.
    auto remark = [this](const char* name) {
        ui_testing::TPicture p(form, name);
        return p.Of(form->edTA015).Background();
    };
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 1, "到货单号"));
    ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
    const TColor own = remark("accepted");
    ASSERT_TRUE(user.ClickTab("pgHead", "信息浏览"));
    ASSERT_TRUE(user.ClickCell("gdHead", 2, "到货单号"));
    ASSERT_TRUE(user.ClickTab("pgHead", "检验信息"));
    ASSERT_NE(remark("rejected"), own) << "the rule colours the remark";
    ScriptedUser().ActOnForm<TfrmOptions>([this](TfrmOptions*) {
        user.Click("chkColorManage");
        user.Click("btnOK");
    });
    ASSERT_TRUE(user.ChooseMenu("工具(T)|选项(O)"));
    EXPECT_EQ(remark("rules off"), own);
}

INSTANTIATE_TEST_SUITE_P(Ways, InspectionQueryTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

// The import mode refuses a value it could not store as it stands, naming
// its field, and stores nothing of it.
class InspectionImportValueTest : public InspectionProgramTest {
protected:
    void Import(const std::string& remark)
    {
        form->RunMode = 11;
        form->StartParam = GB("<dataimport headfields=\"TA001|TA002|TA003|TAC01|TA015\"><doc><head><row "
                              "TA001=\"3403\" TA002=\"20240002\" TA003=\"0001\" TAC01=\"100\" TA015=\""
            + remark + "\"/></head></doc></dataimport>");
        form->Show();
        form = nullptr;
        Application->ProcessMessages();
    }
    std::int64_t Imported()
    {
        return Rows("SELECT COUNT(*) FROM QMSTA WHERE TA001 = '3403' AND TA002 = '20240002'");
    }
};

TEST_P(InspectionImportValueTest, ANullCharacterReferenceRefusesTheTextNamingTheField)
{
    Start();
    user.Answer(mbOK, "TA015");
    Import("good&#0;cut off");
    EXPECT_EQ(Imported(), 0);
}

TEST_P(InspectionImportValueTest, ACharacterTheCodePageCannotHoldRefusesTheDocumentNamingTheField)
{
    Start();
    user.Answer(mbOK, "TA015");
    Import("smile &#x1F600; and &#xAC00;");
    EXPECT_EQ(Imported(), 0);
}

TEST_P(InspectionImportValueTest, AValueTheCodePageHoldsIsStoredAsItStands)
{
    Start();
    Import("阻值&#x504F;差 &amp; OK");
    EXPECT_EQ(Imported(), 1);
    EXPECT_EQ(Stored("SELECT TA015 FROM QMSTA WHERE TA001 = '3403' AND TA002 = '20240002'"), "阻值偏差 & OK");
}

INSTANTIATE_TEST_SUITE_P(Ways, InspectionImportValueTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
