// The dialog base: its keys and look-up requests, Enter, the date picker,
// look-ups into several controls and the code check, on a dialog owned by a
// real document form over the demo database, in-process and through the
// daemon.

#include "framework/QVDialogCF.h"

#include "framework/DocumentFormTesting_test.h"

#include "outside/workcenter/LookupWindow.h"
#include "outside/workcenter/Pickers.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace framework_testing {
namespace {

using workcenter::TfrmInputDay;
using workcenter::TfrmLookup;

// A warehouse code with its caption label and the name it looks up, a date,
// a memo and one more edit; F2 on the code opens the warehouses.
class TdlgTest : public TfrmQVDialog {
    KW_CLASS(TdlgTest, TfrmQVDialog)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetName("dlgTest");
        lblCode = Add<TLabel>("lblCode", 8);
        lblCode->SetCaption(GB("仓库"));
        edCode = Add<TEdit>("edCode", 8);
        lblCode->SetFocusControl(edCode);
        lblName = Add<TLabel>("lblName", 40);
        edDate = Add<TEdit>("edDate", 72);
        mmoNote = Add<TMemo>("mmoNote", 104);
        edOther = Add<TEdit>("edOther", 200);
    }
    void F2KeyDown(WORD& Key, TWinControl* Control) override
    {
        inherited::F2KeyDown(Key, Control);
        Trace += "F2(" + (Control ? Control->Name().str() : std::string("nil")) + ");";
        if (Control == edCode)
            OpenLookupWindowEx({edCode, lblName}, VarArrayOf({""}), "CMSMC", "60");
    }
    void F3KeyDown(WORD& Key, TWinControl* Control) override
    {
        inherited::F3KeyDown(Key, Control);
        Trace += "F3(" + (Control ? Control->Name().str() : std::string("nil")) + ");";
    }
    void F4KeyDown(WORD& Key, TWinControl* Control) override
    {
        inherited::F4KeyDown(Key, Control);
        Trace += "F4(" + (Control ? Control->Name().str() : std::string("nil")) + ");";
    }

    template <class T>
    T* Add(const char* name, int top)
    {
        auto* c = New<T>(this);
        c->SetName(name);
        c->SetParent(this);
        c->SetBounds(100, top, 120, 22);
        return c;
    }

    TLabel* lblCode = nullptr;
    TEdit* edCode = nullptr;
    TLabel* lblName = nullptr;
    TEdit* edDate = nullptr;
    TMemo* mmoNote = nullptr;
    TEdit* edOther = nullptr;
    std::string Trace;
};

class TfrmQVDialogTest : public DocumentTest {
protected:
    TdlgTest* OpenDialog()
    {
        Start();
        form->Show();
        dlg = New<TdlgTest>(form);
        dlg->Show();
        return dlg;
    }
    TdlgTest* dlg = nullptr;
    ui_testing::TUser user;
};

TEST_P(TfrmQVDialogTest, TakesTheOwnersGatewayDateLayoutAndCaption)
{
    OpenDialog();
    EXPECT_EQ(dlg->Brokers(), form->Brokers);
    EXPECT_EQ(dlg->DateKind(), form->DateType);
    EXPECT_EQ(dlg->DateSeparator(), form->DateSeparator);
    EXPECT_EQ(dlg->Caption(), form->Caption());
}

TEST_P(TfrmQVDialogTest, LookupKeysAndRequestsReachTheOverridesAndFillSeveralControls)
{
    OpenDialog();
    // F2 on the code: the warehouses open on the typed text; the chosen row
    // fills the code and the name label.
    user.TypeOver("edCode", "W0");
    ScriptedUser().ActOnForm<TfrmLookup>([](TfrmLookup* w) {
        EXPECT_EQ(w->edFilter->Text(), "W0");
        ScriptedUser().PressKey(VK_RETURN);
    });
    user.Press(VK_F2);
    EXPECT_EQ(user.TextOf("edCode"), "W01");
    EXPECT_EQ(user.TextOf("lblName"), "原料仓");

    // The look-up request of a look-up control acts as F2 on the control in
    // LParam; nothing chosen changes nothing.
    ScriptedUser().ActOnForm<TfrmLookup>([](TfrmLookup*) { ScriptedUser().PressKey(VK_ESCAPE); });
    SendMessage(dlg->Handle(), WM_F2LOOKUP, 0, reinterpret_cast<LPARAM>(dlg->edCode));
    EXPECT_EQ(dlg->edCode->Text(), "W01");

    // F3 and F4 requests focus their control; a request without a live
    // control asks for nothing in particular.
    SendMessage(dlg->Handle(), WM_F3LOOKUP, 0, reinterpret_cast<LPARAM>(dlg->edOther));
    EXPECT_EQ(dlg->ActiveControl(), dlg->edOther);
    SendMessage(dlg->Handle(), WM_F4LOOKUP, 0, 12345);
    user.Press(VK_F4);
    user.Press(VK_F3);
    EXPECT_EQ(dlg->Trace, "F2(edCode);F2(edCode);F3(edOther);F4(nil);F4(edOther);F3(edOther);");
}

TEST_P(TfrmQVDialogTest, EnterMovesToTheNextControlExceptInAMemo)
{
    OpenDialog();
    user.Click("edCode");
    user.Press(VK_RETURN);
    EXPECT_EQ(user.Focused(), "edDate");
    user.Press(VK_RETURN);
    EXPECT_EQ(user.Focused(), "mmoNote");
    user.Press(VK_RETURN);
    EXPECT_EQ(user.Focused(), "mmoNote");
}

TEST_P(TfrmQVDialogTest, TheDatePickerStartsOnTheEditsDateAndAnswersInTheDialogsLayout)
{
    OpenDialog();
    dlg->SetDateKind(3);
    dlg->SetDateSeparator("/");
    user.TypeOver("edDate", "06/01/2024");
    ScriptedUser().ActOnForm<TfrmInputDay>([](TfrmInputDay* d) {
        EXPECT_EQ(FormatDateTime("yyyymmdd", d->Date()), "20240106");
        ScriptedUser().PressKey(VK_RIGHT);
        ScriptedUser().PressKey(VK_RETURN);
    });
    dlg->PickDate(dlg->edDate);
    EXPECT_EQ(dlg->edDate->Text(), "07/01/2024");

    // No date in the edit: the picker starts today; cancelled, the text
    // stays.
    user.TypeOver("edDate", "xx");
    ScriptedUser().ActOnForm<TfrmInputDay>([](TfrmInputDay* d) {
        EXPECT_EQ(d->Date(), Date());
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    dlg->PickDate(dlg->edDate);
    EXPECT_EQ(dlg->edDate->Text(), "xx");
}

TEST_P(TfrmQVDialogTest, BlankDatesFollowTheLayout)
{
    OpenDialog();
    const struct {
        int Kind;
        const char* Text;
    } cases[] = {
        {1, "    /  /  "}, {2, "  /  /    "}, {3, "  /  /    "}, {4, "  /  /  "}, {5, "   /  /  "}, {0, "/  /  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        dlg->SetDateKind(c.Kind);
        dlg->SetDateSeparator("/");
        AnsiString text;
        dlg->GetBlankDate(text);
        EXPECT_EQ(text, c.Text);
    }
}

TEST_P(TfrmQVDialogTest, TheCodeCheckFillsFromTheRowOrShowsTheModesMessage)
{
    OpenDialog();
    const struct {
        const char* Code;
        const char* Mode;
        Variant Keys;
        bool Result;
        const char* Name;    // the label afterwards (UTF-8)
        const char* Message; // what is shown (UTF-8), "" for nothing
    } cases[] = {
        {"", "E", Variant(), true, "-", ""},
        {"W09", "E", Variant(), true, "留样仓", ""},
        {"ZZ", "E", Variant("W02"), true, "成品仓", ""},
        {"ZZ", "E", Variant(" "), false, "-", "仓库：代码不存在"},
        {"ZZ", "W", Variant(), false, "-", "仓库：代码不存在，是否继续？"},
        {"ZZ", "", Variant(), false, "-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Code) + "/" + c.Mode);
        ScriptedUser().Reset();
        user.TypeOver("edCode", c.Code);
        dlg->lblName->SetCaption("-");
        user.Click("edOther");
        if (*c.Message)
            ScriptedUser().AnswerMessage(mbOK);
        EXPECT_EQ(dlg->CheckCode({dlg->edCode, dlg->lblName}, c.Mode, c.Keys, "CMSMC", "60"), c.Result);
        EXPECT_EQ(dlg->lblName->Caption(), GB(c.Name));
        if (*c.Message) {
            ASSERT_EQ(ScriptedUser().Shown().size(), 1u);
            // The coded message ends with a blank.
            EXPECT_EQ(Trim(ScriptedUser().Shown()[0].Text), GB(c.Message));
        } else {
            EXPECT_EQ(ScriptedUser().Shown().size(), 0u);
        }
        // Only the error takes the user back to the code.
        EXPECT_EQ(dlg->ActiveControl() == dlg->edCode, std::string(c.Mode) == "E" && !c.Result);
    }
}

TEST_P(TfrmQVDialogTest, FindCaptionTakesTheControlsOwnCaptionOrItsLabels)
{
    OpenDialog();
    AnsiString caption = "x";
    dlg->FindCaption(dlg, dlg->edCode, caption);
    EXPECT_EQ(caption, GB("仓库"));
    dlg->FindCaption(dlg, dlg->lblName, caption);
    EXPECT_EQ(caption, dlg->lblName->Caption());
    dlg->FindCaption(dlg, dlg->edOther, caption);
    EXPECT_EQ(caption, "");
}

TEST_P(TfrmQVDialogTest, UnderACodePageConversionBoundCombosShowTheirSelectedItemsDisplayText)
{
    for (const auto& [codePage, converted] : {std::pair{"936", false}, std::pair{"950", true}}) {
        SCOPED_TRACE(codePage);
        UseInterfaceCodePage(codePage);
        Start();
        auto* d = New<TdlgTest>(form);
        auto* bound = d->Add<TwwDBComboBox>("cboBound", 240);
        auto* loose = d->Add<TwwDBComboBox>("cboLoose", 270);
        for (TwwDBComboBox* combo : {bound, loose}) {
            combo->Items()->Add(GB("乙") + "\tB");
            combo->SetItemIndex(0);
        }
        bound->SetDataSource(Dm()->dsMain);
        bound->SetDataField("TA036");
        bound->SetItemIndex(0);
        const AnsiString whole = bound->Text();
        ASSERT_GT(whole.Pos("\t"), 0);
        d->Show();
        // Only a combo bound to data, under a conversion, is put right.
        EXPECT_EQ(bound->Text(), converted ? GB("乙") : whole);
        EXPECT_EQ(loose->Text(), whole);
        form->Free();
        form = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TfrmQVDialogTest, framework_testing::BothWaysOnSqlite(),
    appserver::testing::ServerParamName);

} // namespace
} // namespace framework_testing
