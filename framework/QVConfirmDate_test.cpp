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
#include "platform/ui/core/UserTesting_test.h"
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
    // Keys typed into the focused edit, '\b' as Backspace.
    void TypeKeys(const std::string& keys)
    {
        for (char k : keys)
            if (k == '\b')
                user.Press(VK_BACK);
            else
                user.Type(std::string(1, k));
    }
    static AnsiString Today() { return DateToStrStyle(1, "/", Date()); }
    TQVConfirmDateForm* dlg = nullptr;
    ui_testing::TUser user;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " @" + std::to_string(c.Caret) + " " + c.Key);
        dlg->SetDateSeparator(c.Separator);
        // The text the dialog starts with: the document's date, none, or
        // (without a separator) digits the user typed into an empty edit.
        // No key makes a template shorter than its layout: that one stands
        // for a text the edit was handed.
        const std::string text = c.Text;
        if (text == "12/")
            dlg->edDate01->SetText(c.Text);
        else
            dlg->Setup("0", text == "2024/01/05" ? "20240105" : "", GB("检验日期"));
        ASSERT_TRUE(user.Click("edDate01"));
        user.Press(VK_HOME);
        if (text == "2024")
            TypeKeys(text);
        ASSERT_EQ(user.TextOf("edDate01"), text);
        user.Press(VK_HOME);
        for (int i = 0; i < c.Caret; ++i)
            user.Press(VK_RIGHT);
        TypeKeys(std::string(1, c.Key));
        EXPECT_EQ(user.TextOf("edDate01"), std::string(c.After) == "today" ? Today().str() : std::string(c.After));
        if (c.CaretAfter >= 0) {
            EXPECT_EQ(dlg->edDate01->SelStart(), c.CaretAfter);
        }
    }
    // Delete would break the template.
    dlg->SetDateSeparator("/");
    dlg->Setup("0", "20240105", GB("检验日期"));
    ASSERT_TRUE(user.Click("edDate01"));
    user.Press(VK_HOME);
    user.Press(VK_DELETE);
    EXPECT_EQ(user.TextOf("edDate01"), "2024/01/05");
}

TEST_P(TQVConfirmDateFormTest, LeavingTheEditWithAnInvalidDateIsRefusedExceptForCancel)
{
    OpenDialog();
    const struct {
        const char* DocDate;
        const char* Typed; // from the start of the edit; "\b" is Backspace
        const char* Text;
        bool ToCancel;
        bool Refused;
    } cases[] = {
        {"20240105", "202413", "2024/13/05", false, true},
        {"20240105", "1700", "1700/01/05", false, true},
        {"", "20", "20  /  /  ", false, true},
        {"", "2\b", "    /  /  ", false, false},
        {"20240105", "20240229", "2024/02/29", false, false},
        {"20240105", "202413", "2024/13/05", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        ScriptedUser().Reset();
        dlg->Setup("0", c.DocDate, GB("检验日期"));
        ASSERT_TRUE(user.Click("edDate01"));
        user.Press(VK_HOME);
        TypeKeys(c.Typed);
        ASSERT_EQ(user.TextOf("edDate01"), c.Text);
        if (c.Refused)
            ScriptedUser().AnswerMessage(mbOK, GB("日期不正确"));
        // The user leaves the edit by a click on OK or on Cancel.
        const char* next = c.ToCancel ? "btnCancel" : "btnOK";
        ASSERT_TRUE(user.Click(next));
        EXPECT_TRUE(ScriptedUser().Done());
        EXPECT_EQ(ScriptedUser().Shown().size(), c.Refused ? 1u : 0u);
        EXPECT_EQ(user.Focused(), c.Refused ? "edDate01" : next);
    }
}

TEST_P(TQVConfirmDateFormTest, OkNeedsADateAndAnswersItAsYYYYMMDD)
{
    Start();
    TOwned<TQVConfirmDateForm> d = MakeOwned<TQVConfirmDateForm>(form);
    d->SetDateKind(1);
    d->SetDateSeparator("/");
    d->Setup("0", "", GB("检验日期"));
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([this](TQVConfirmDateForm* f) {
        // The empty date: OK is clicked, the label names what is missing,
        // and the dialog stays open (the modal loop's close is refused and
        // it takes back the result).
        EXPECT_EQ(user.TextOf("edDate01"), "");
        ScriptedUser().AnswerMessage(mbOK, GB("审核检验日期：不可空白"));
        ASSERT_TRUE(user.Click("btnOK"));
        EXPECT_EQ(f->ModalResult(), mrOk);
        EXPECT_FALSE(f->CloseQuery());
        EXPECT_EQ(f->ConfirmDate, "0");
        f->SetModalResult(mrNone);
        // A wrong date is refused as the user leaves for OK.
        ASSERT_TRUE(user.Click("edDate01"));
        user.Press(VK_HOME);
        user.Type("20241305");
        ScriptedUser().AnswerMessage(mbOK, GB("日期不正确"));
        ASSERT_TRUE(user.Click("btnOK"));
        EXPECT_EQ(user.Focused(), "edDate01");
        EXPECT_EQ(f->ModalResult(), mrNone);
        user.Press(VK_HOME);
        user.Type("20240105");
        EXPECT_EQ(user.TextOf("edDate01"), "2024/01/05");
        ASSERT_TRUE(user.Click("btnOK"));
    });
    EXPECT_EQ(d->ShowModal(), mrOk);
    EXPECT_EQ(d->ConfirmDate, "20240105");

    // Cancel closes whatever the edit holds.
    ScriptedUser().ActOnForm<TQVConfirmDateForm>([this](TQVConfirmDateForm*) {
        ASSERT_TRUE(user.Click("edDate01"));
        user.Press(VK_HOME);
        user.Type("20241399");
        ASSERT_EQ(user.TextOf("edDate01"), "2024/13/99");
        user.Press(VK_ESCAPE);
    });
    EXPECT_EQ(d->ShowModal(), mrCancel);
    EXPECT_EQ(ScriptedUser().Shown().size(), 4u);
}

TEST_P(TQVConfirmDateFormTest, F2AndTheButtonPickTheDate)
{
    OpenDialog();
    for (bool byButton : {false, true}) {
        SCOPED_TRACE(byButton);
        dlg->Setup("0", "20240105", GB("检验日期"));
        ASSERT_TRUE(user.Click("edDate01"));
        ScriptedUser().ActOnForm<TfrmInputDay>([](TfrmInputDay* p) {
            EXPECT_EQ(FormatDateTime("yyyymmdd", p->Date()), "20240105");
            ScriptedUser().PressKey(VK_RIGHT);
            ScriptedUser().PressKey(VK_RETURN);
        });
        if (byButton)
            ASSERT_TRUE(user.Click("btn01"));
        else
            user.Press(VK_F2);
        EXPECT_EQ(user.TextOf("edDate01"), "2024/01/06");
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TQVConfirmDateFormTest, framework_testing::BothWaysOnSqlite(),
    appserver::testing::ServerParamName);

} // namespace
} // namespace framework_testing
