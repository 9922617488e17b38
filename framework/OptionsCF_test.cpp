// The user options: loaded from and stored on the server per company and
// user (some for every program, some for one), only what changed, and read
// back by a new document form; in-process and through the daemon.

#include "framework/OptionsCF.h"

#include "framework/DocumentFormTesting_test.h"

#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"

#include "platform/rtl/CodePage.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace framework_testing {
namespace {

// A document form that keeps the user options, as the base document form
// does.
class TfrmOptionsDocument : public TfrmTestDocument, public TUserOptionsOwner {
    // The examples shown by the dialog depend on this: two money digits give "9,999,999.90" in the
    // tests below.
    KW_CLASS(TfrmOptionsDocument, TfrmTestDocument)
public:
    int OptionsMoneyDigits() override { return 2; }
};

// The eight box states travel as one value, so a test compares the whole dialog at once. Objects
// are filled by position, so the order here must match BoxesOf and kDefaults.
struct TBoxes {
    bool KeepOnAdd, FocusPageOne, ColorManage, FastInput, NumberThousand, NumberAutoZero, MoneyThousand,
        MoneyAutoZero;
    friend bool operator==(const TBoxes&, const TBoxes&) = default;
};

TBoxes BoxesOf(TfrmOptions* dlg)
{
    return {dlg->GetKeepOnAdd(), dlg->GetFocusPageOne(), dlg->GetColorManage(), dlg->GetFastInput(),
        dlg->GetNumberThousand(), dlg->GetNumberAutoZero(), dlg->GetMoneyThousand(), dlg->GetMoneyAutoZero()};
}

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages;
// kDefaults prints as "TTFTTTTT", in field order.
void PrintTo(const TBoxes& b, std::ostream* os)
{
    for (bool v : {b.KeepOnAdd, b.FocusPageOne, b.ColorManage, b.FastInput, b.NumberThousand, b.NumberAutoZero,
             b.MoneyThousand, b.MoneyAutoZero})
        *os << (v ? 'T' : 'F');
}

class TfrmOptionsTest : public DocumentTest {
protected:
    // Shows the options dialog of the form; Act plays the user and closes
    // it. Answers the boxes as the dialog closed.
    TBoxes RunOptions(std::function<void(TfrmOptions*)> Act)
    {
        TBoxes shown{};
        // The script is set before ShowModal, which does not return until the dialog is closed.
        ScriptedUser().ActOnForm<TfrmOptions>([&](TfrmOptions* dlg) {
            Act(dlg);
            // Act has already closed the dialog here, but the object still exists because the
            // TOwned below holds it until RunOptions returns.
            shown = BoxesOf(dlg);
        });
        TOwned<TfrmOptions> dlg = MakeOwned<TfrmOptions>(form);
        dlg->ShowModal();
        return shown;
    }
    // The stored text of a section as the form's program, or another one,
    // reads it.
    AnsiString Stored(const char* Section, const char* Program = nullptr)
    {
        // The program is part of what a section is looked up by, so ProgramID is switched just for
        // the one read and put back; otherwise later steps of the test would work as another
        // program.
        const AnsiString own = form->Brokers->ProgramID;
        if (Program)
            form->Brokers->ProgramID = Program;
        const AnsiString text = GetUserDefine(form->Brokers, Section);
        form->Brokers->ProgramID = own;
        return text;
    }
};

// The user turns to the display page and picks the money format.
void ShowMoneyFormat()
{
    ui_testing::TUser user;
    // A failed ASSERT leaves this function only; the calling script goes on with its next click.
    ASSERT_TRUE(user.ClickTab("pgMain", "显示"));
    ASSERT_TRUE(user.ClickItem("lstType", "金额"));
}

// In field order; ColorManage is the one box that starts off.
const TBoxes kDefaults{true, true, false, true, true, true, true, true};

TEST_P(TfrmOptionsTest, WithNothingStoredTheBoxesShowTheDefaultsAndAnUnchangedOKStoresNothing)
{
    Start<TfrmOptionsDocument>();
    EXPECT_EQ(RunOptions([](TfrmOptions* dlg) {
        EXPECT_EQ(dlg->Caption(), GB("选项"));
        EXPECT_TRUE(dlg->pnlNumber->Visible());
        EXPECT_FALSE(dlg->pnlMoney->Visible());
        ScriptedUser().Click(dlg->btnOK);
    }),
        kDefaults);
    // All sections are looked at, so a default written by OK without a change would show up here.
    for (const char* section :
        {"InputSettings001", "InputSettings002", "InputSettings003", "InputSettings004", "NumberFieldsSetting"})
        EXPECT_EQ(Stored(section), "") << section;
}

TEST_P(TfrmOptionsTest, ChangedOptionsAreStoredInTheirScopeAndANewFormReadsThemBack)
{
    Start<TfrmOptionsDocument>();
    // A click flips a box: KeepOnAdd goes from true to false, ColorManage from false to true and
    // MoneyThousand from true to false. The money box sits on a panel that is hidden at first, so
    // ShowMoneyFormat must come before its click.
    RunOptions([](TfrmOptions* dlg) {
        ScriptedUser().Click(dlg->chkKeepOnAdd);
        ScriptedUser().Click(dlg->chkColorManage);
        ShowMoneyFormat();
        ScriptedUser().Click(dlg->chkMoneyThousand);
        ScriptedUser().Click(dlg->btnOK);
    });
    // Keep on add and the number formats hold for every program, colour
    // rules for this one only; what was not changed was not sent.
    EXPECT_EQ(Stored("InputSettings002", "QCXI01"), "<InputSettings002><IsKeepOnAdd>False</IsKeepOnAdd></InputSettings002>");
    EXPECT_EQ(Stored("InputSettings003"), "<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>");
    EXPECT_EQ(Stored("InputSettings003", "QCXI01"), "");
    EXPECT_EQ(Stored("InputSettings001"), "");
    EXPECT_EQ(Stored("InputSettings004"), "");
    // The number formats share one section, so they are read back as values: the three untouched
    // ones must still be true beside the changed one.
    const TNumberFieldsSetting numbers = ReadNumberFieldsSetting(form->Brokers);
    EXPECT_TRUE(numbers.QuantityAutoZero && numbers.QuantityThousand && numbers.MoneyAutoZero);
    EXPECT_FALSE(numbers.MoneyThousand);

    // The options on the server are what the next form starts with.
    form->Free();
    // Free destroyed the form, so the pointer is cleared before Start opens the next one.
    form = nullptr;
    Start<TfrmOptionsDocument>();
    EXPECT_FALSE(ReadUserOption(form->Brokers, uoKeepOnAdd));
    EXPECT_TRUE(ReadUserOption(form->Brokers, uoColorManage));
    EXPECT_TRUE(ReadUserOption(form->Brokers, uoFocusPageOne));
    // Only the three clicked boxes may differ from the defaults, which also catches a value read
    // into the wrong box.
    TBoxes expected = kDefaults;
    expected.KeepOnAdd = false;
    expected.ColorManage = true;
    expected.MoneyThousand = false;
    EXPECT_EQ(RunOptions([](TfrmOptions* dlg) { ScriptedUser().Click(dlg->btnCancel); }), expected);
}

TEST_P(TfrmOptionsTest, ANumberFormatIsTrueWhenItsTextIsTrueInAnyCaseAndAnOptionOnlyWhenExactlyTrue)
{
    Start<TfrmOptionsDocument>();
    // QuantityFieldThousand is left out on purpose of the text: the expected boxes keep it at its
    // default, true. "TRUE" counts as true, while "false" and "no" both count as false.
    SetUserDefine(form->Brokers, UserOptionsAllPrograms, ".",
        "<NumberFieldsSetting><QuantityFieldAutoZero>false</QuantityFieldAutoZero>"
        "<MoneyFieldAutoZero>TRUE</MoneyFieldAutoZero><MoneyFieldThousand>no</MoneyFieldThousand></NumberFieldsSetting>");
    // In lower case this is not the exact "True" an option needs, so the expected ColorManage
    // stays false.
    SetUserDefine(form->Brokers, form->Brokers->ProgramID, "InputSettings003/IsColorManage", "true");
    SetUserDefine(form->Brokers, form->Brokers->ProgramID, "InputSettings004/FastInputEnabled", "False");
    TBoxes expected = kDefaults;
    expected.NumberAutoZero = false;
    expected.MoneyThousand = false;
    expected.FastInput = false;
    EXPECT_EQ(RunOptions([](TfrmOptions* dlg) { ScriptedUser().Click(dlg->btnCancel); }), expected);
}

TEST_P(TfrmOptionsTest, WithoutAnOptionsOwnerOnlyTheNumberFormatsAreLoaded)
{
    Start<TfrmOptionsDocument>();
    // Stored but not expected to show: the second form is no options owner, so its KeepOnAdd box
    // keeps the default true.
    WriteUserOption(form->Brokers, uoKeepOnAdd, false);
    SetUserDefine(form->Brokers, UserOptionsAllPrograms, ".",
        NumberFieldsSettingText({false, true, true, true}));
    form->Free();
    form = nullptr;
    // Without a type argument Start opens the plain test form, which lacks the TUserOptionsOwner
    // base.
    Start();
    TBoxes expected = kDefaults;
    expected.NumberAutoZero = false;
    EXPECT_EQ(RunOptions([](TfrmOptions* dlg) { ScriptedUser().Click(dlg->btnCancel); }), expected);
}

TEST_P(TfrmOptionsTest, OptionsTheServerDidNotStoreAreReportedAndTheDialogStaysOpen)
{
    Start<TfrmOptionsDocument>();
    // The server refuses calls for another company than the login's.
    form->Brokers->CompanyID = "OTHER";
    // Both variables outlive the script, so what it saw can be checked after ShowModal returns.
    TModalResult result = mrNone;
    AnsiString reported;
    ScriptedUser().ActOnForm<TfrmOptions>([&](TfrmOptions* dlg) {
        ScriptedUser().Click(dlg->chkKeepOnAdd);
        // The answer to the message box is queued before OK is clicked, because the box opens
        // during that click and must be closed for the click to return.
        ScriptedUser().ActOnForm("TForm", [&](TCustomForm* box) {
            reported = static_cast<TControl*>(box->FindComponent("Message"))->Caption();
            box->SetModalResult(mrOk);
        });
        ScriptedUser().Click(dlg->btnOK);
        // Read between the two clicks: mrNone shows that the failed OK did not end the dialog, so
        // Cancel is still needed to leave ShowModal.
        result = dlg->ModalResult();
        ScriptedUser().Click(dlg->btnCancel);
    });
    TOwned<TfrmOptions> dlg = MakeOwned<TfrmOptions>(form);
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    EXPECT_EQ(result, mrNone);
    // Pos counts from 1 and answers 0 for not found, so this accepts the word anywhere in the
    // message.
    EXPECT_GT(reported.Pos("company"), 0) << reported.str();
    // Back to the login's company, since the server would refuse this read for another one.
    form->Brokers->CompanyID = "DEMO";
    EXPECT_EQ(Stored("InputSettings002"), "");
}

TEST_P(TfrmOptionsTest, TheExamplesFollowTheFormatBoxes)
{
    Start<TfrmOptionsDocument>();
    RunOptions([](TfrmOptions* dlg) {
        EXPECT_EQ(dlg->lblNumberExample->Caption(), "9,999,999.900");
        EXPECT_EQ(dlg->lblMoneyExample->Caption(), "9,999,999.90");
        ShowMoneyFormat();
        EXPECT_TRUE(dlg->pnlMoney->Visible());
        EXPECT_FALSE(dlg->pnlNumber->Visible());
        // Without auto zero the trailing zero goes, from "9,999,999.90" to "9,999,999.9"; the next
        // click then takes the thousands separators out as well.
        ScriptedUser().Click(dlg->chkMoneyAutoZero);
        EXPECT_EQ(dlg->lblMoneyExample->Caption(), "9,999,999.9");
        ScriptedUser().Click(dlg->chkMoneyThousand);
        EXPECT_EQ(dlg->lblMoneyExample->Caption(), "9999999.9");
        ASSERT_TRUE(ui_testing::TUser().ClickItem("lstType", "数值"));
        EXPECT_TRUE(dlg->pnlNumber->Visible());
        // The quantity's own auto zero is still on, so its three decimals stay although the money
        // boxes were changed before.
        ScriptedUser().Click(dlg->chkNumberThousand);
        EXPECT_EQ(dlg->lblNumberExample->Caption(), "9999999.900");
        ScriptedUser().Click(dlg->btnCancel);
    });
    // Cancelled: nothing stored.
    EXPECT_EQ(Stored("NumberFieldsSetting"), "");
}

TEST(TfrmOptions, TheNumberFormatSettingIsOneLineWithTheFourValues)
{
    // The values are quantity auto zero, quantity thousand, money auto zero, money thousand.
    // Alternating them shows a swap within a pair. The literals join into one string, with blanks
    // and no line breaks between the elements.
    EXPECT_EQ(NumberFieldsSettingText({true, false, true, false}),
        "<NumberFieldsSetting Enabled=\"True\">"
        "  <QuantityFieldAutoZero>True</QuantityFieldAutoZero>"
        "  <QuantityFieldThousand>False</QuantityFieldThousand>"
        "  <MoneyFieldAutoZero>True</MoneyFieldAutoZero>"
        "  <MoneyFieldThousand>False</MoneyFieldThousand>"
        "</NumberFieldsSetting>");
}

// Runs each TEST_P above once per server way; the plain TEST needs no server and runs once.
INSTANTIATE_TEST_SUITE_P(Ways, TfrmOptionsTest, framework_testing::BothWaysOnSqlite(),
    appserver::testing::ServerParamName);

} // namespace
} // namespace framework_testing
