// The confirm-date dialog on a real document form over the demo database,
// in-process and through the daemon: its start date and label, the template
// keying, the date checks on leaving the edit and on OK, and the picker.

#include "framework/QVConfirmDate.h"

#include "framework/DocumentFormTesting_test.h"

#include "controls/F2Button.h"
#include "host/LibStrs.h"
#include "outside/workcenter/Pickers.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace framework_testing {
namespace {

using workcenter::TfrmInputDay;

class TQVConfirmDateFormTest : public DocumentTest {
protected:
    // The dialog in layout 1 with "/", shown modeless.
    TQVConfirmDateForm* OpenDialog()
    {
        Start();
        form->Show();
        dlg = New<TQVConfirmDateForm>(form);
        dlg->SetDateKind(1);
        dlg->SetDateSeparator("/");
        dlg->Setup("0", "20240105", GB("检验日期"));
        dlg->Show();
        return dlg;
    }
    static AnsiString Today() { return DateToStrStyle(1, "/", Date()); }
    TQVConfirmDateForm* dlg = nullptr;
};

TEST_P(TQVConfirmDateFormTest, SetupTakesTodayOrTheDocumentsDateAndNamesTheLabel)
{
    OpenDialog();
    const struct {
        const char* Mode;
        const char* Label;    // UTF-8
        bool Today;           // else 2024/01/05
        const char* Caption;  // UTF-8
    } cases[] = {
        {"1", "检验日期", true, "审核检验日期"},
        {"0", "检验日期", false, "审核检验日期"},
        {"", "审核日期", false, "审核日期"},
        {"2", "再审核", false, "审核日期"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        dlg->Setup(c.Mode, "20240105", GB(c.Label));
        EXPECT_EQ(dlg->edDate01->Text(), c.Today ? Today() : AnsiString("2024/01/05"));
        EXPECT_EQ(dlg->lbl01->Caption(), GB(c.Caption));
        // The edit follows the label, the button the edit.
        EXPECT_EQ(dlg->edDate01->Left(), dlg->lbl01->Left() + dlg->lbl01->Width() + 5);
        EXPECT_EQ(dlg->edDate01->Top(), dlg->lbl01->Top() - 3);
        EXPECT_EQ(dlg->btn01->Left(), dlg->edDate01->Left() + dlg->edDate01->Width() + 2);
        EXPECT_EQ(dlg->btn01->Top(), dlg->edDate01->Top());
    }
    EXPECT_EQ(dlg->btnOK->Caption(), GB("确定"));
    EXPECT_EQ(dlg->btnCancel->Caption(), GB("取消"));
}

TEST_P(TQVConfirmDateFormTest, KeysWorkOnTheDateTemplate)
{
    OpenDialog();
    const struct {
        const char* Separator;
        const char* Text;
        int Caret;
        char Key;
        const char* After; // "today" for today's date
        int CaretAfter;    // -1: not checked
    } cases[] = {
        // An empty edit is the blank template first.
        {"/", "", 0, '2', "2   /  /  ", 1},
        {"/", "2024/01/05", 2, '3', "2034/01/05", 3},
        // A digit at a separator goes after it.
        {"/", "2024/01/05", 4, '1', "2024/11/05", 6},
        {"/", "2024/01/05", 6, '\b', "2024/ 1/05", 5},
        // Backspace over a separator only moves the caret.
        {"/", "2024/01/05", 5, '\b', "2024/01/05", 4},
        // At either end of the template nothing happens.
        {"/", "2024/01/05", 0, '\b', "2024/01/05", 0},
        {"/", "2024/01/05", 10, '7', "2024/01/05", 10},
        {"/", "12/", 2, '5', "12/", 2},
        // "$" is today; every other key is dropped.
        {"/", "2024/01/05", 3, '$', "today", -1},
        {"/", "2024/01/05", 3, 'a', "2024/01/05", 3},
        {"/", "2024/01/05", 3, ' ', "2024/01/05", 3},
        // Without a separator digits are typed as usual.
        {"", "2024", 4, '1', "20241", 5},
        {"", "2024", 4, 'x', "2024", 4},
    };
    dlg->edDate01->SetFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " @" + std::to_string(c.Caret) + " " + c.Key);
        dlg->SetDateSeparator(c.Separator);
        dlg->edDate01->SetText(c.Text);
        dlg->edDate01->SetSelStart(c.Caret);
        ScriptedUser().TypeText(AnsiString(std::string(1, c.Key)));
        EXPECT_EQ(dlg->edDate01->Text(), std::string(c.After) == "today" ? Today() : AnsiString(c.After));
        if (c.CaretAfter >= 0) {
            EXPECT_EQ(dlg->edDate01->SelStart(), c.CaretAfter);
        }
    }
    // Delete would break the template.
    dlg->SetDateSeparator("/");
    dlg->edDate01->SetText("2024/01/05");
    dlg->edDate01->SetSelStart(0);
    ScriptedUser().PressKey(VK_DELETE);
    EXPECT_EQ(dlg->edDate01->Text(), "2024/01/05");
}

TEST_P(TQVConfirmDateFormTest, LeavingTheEditWithAnInvalidDateIsRefusedExceptForCancel)
{
    OpenDialog();
    const struct {
        const char* Text;
        bool ToCancel;
        bool Refused;
    } cases[] = {
        {"2024/13/05", false, true},
        {"1700/01/05", false, true},
        {"20  /  /  ", false, true},
        {"    /  /  ", false, false},
        {"2024/02/29", false, false},
        {"2024/13/05", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        ScriptedUser().Reset();
        dlg->edDate01->SetFocus();
        dlg->edDate01->SetText(c.Text);
        if (c.Refused)
            ScriptedUser().AnswerMessage(mbOK, GB("日期不正确"));
        TWinControl* next = c.ToCancel ? static_cast<TWinControl*>(dlg->btnCancel) : dlg->btnOK;
        if (c.Refused)
            EXPECT_THROW(next->SetFocus(), EAbort);
        else
            next->SetFocus();
        EXPECT_TRUE(ScriptedUser().Done());
        EXPECT_EQ(ScriptedUser().Shown().size(), c.Refused ? 1u : 0u);
        EXPECT_EQ(dlg->ActiveControl(), c.Refused ? static_cast<TWinControl*>(dlg->edDate01) : next);
    }
}

TEST_P(TQVConfirmDateFormTest, OkNeedsADateAndAnswersItAsYYYYMMDD)
{
    Start();
    TOwned<TQVConfirmDateForm> d = MakeOwned<TQVConfirmDateForm>(form);
    d->SetDateKind(1);
    d->SetDateSeparator("/");
    d->Setup("0", "", GB("检验日期"));
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* f) {
        // The empty date: the label names what is missing, and the dialog
        // stays open.
        EXPECT_EQ(f->edDate01->Text(), "");
        ScriptedUser().AnswerMessage(mbOK, GB("审核检验日期：不可空白"));
        f->SetModalResult(mrOk);
        EXPECT_FALSE(f->CloseQuery());
        EXPECT_EQ(f->ConfirmDate, "0");
        f->SetModalResult(mrNone);
        // A wrong date is refused as the user leaves for OK.
        f->edDate01->SetFocus();
        f->edDate01->SetSelStart(0);
        ScriptedUser().TypeText("20241305");
        ScriptedUser().AnswerMessage(mbOK, GB("日期不正确"));
        ScriptedUser().Click(f->btnOK);
        EXPECT_EQ(f->ActiveControl(), f->edDate01);
        EXPECT_EQ(f->ModalResult(), mrNone);
        f->edDate01->SetSelStart(0);
        ScriptedUser().TypeText("20240105");
        EXPECT_EQ(f->edDate01->Text(), "2024/01/05");
        ScriptedUser().Click(f->btnOK);
    });
    EXPECT_EQ(d->ShowModal(), mrOk);
    EXPECT_EQ(d->ConfirmDate, "20240105");

    // Cancel closes whatever the edit holds.
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* f) {
        f->edDate01->SetText("2024/13/99");
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(d->ShowModal(), mrCancel);
    EXPECT_EQ(ScriptedUser().Shown().size(), 4u);
}

TEST_P(TQVConfirmDateFormTest, F2AndTheButtonPickTheDate)
{
    OpenDialog();
    for (bool byButton : {false, true}) {
        SCOPED_TRACE(byButton);
        dlg->edDate01->SetText("2024/01/05");
        dlg->edDate01->SetFocus();
        ScriptedUser().ActOnForm<TfrmInputDay>([](TfrmInputDay* p) {
            EXPECT_EQ(FormatDateTime("yyyymmdd", p->Date()), "20240105");
            ScriptedUser().PressKey(VK_RIGHT);
            ScriptedUser().PressKey(VK_RETURN);
        });
        if (byButton)
            ScriptedUser().Click(dlg->btn01);
        else
            ScriptedUser().PressKey(VK_F2);
        EXPECT_EQ(dlg->edDate01->Text(), "2024/01/06");
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TQVConfirmDateFormTest, framework_testing::BothWaysOnSqlite(),
    appserver::testing::ServerParamName);

} // namespace
} // namespace framework_testing
