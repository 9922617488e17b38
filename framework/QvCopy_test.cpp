// The copy-document dialog on a real document form over the demo database,
// in-process and through the daemon: the key rows it sets up, the source
// keys handed to the owner's load, the destination check, the keys and the
// look-up requests that go to the owner form.

#include "framework/QvCopy.h"

#include "framework/DocumentFormTesting_test.h"

#include "controls/F2Button.h"

#include "platform/rtl/CodePage.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <span>
#include <vector>

namespace framework_testing {
namespace {

// A document form that copies: the load finds the source head by its keys
// and starts adding the copy, or refuses a source it cannot find.
class TfrmCopyDocument : public TfrmTestDocument, public TCopySourceOwner {
    KW_CLASS(TfrmCopyDocument, TfrmTestDocument)
public:
    bool LoadCopySource(TForm* Form, const Variant& SourceKeys, Variant& HeadValues, Variant& BodyRows,
        Variant& BodyDetails) override
    {
        auto* dlg = dynamic_cast<TfrmCopy*>(Form);
        EXPECT_NE(dlg, nullptr);
        std::string keys;
        for (int i = VarArrayLowBound(SourceKeys, 1); i <= VarArrayHighBound(SourceKeys, 1); ++i)
            keys += VarToStr(SourceKeys[i]).str() + "|";
        Loads += "load(" + keys + ");";
        // The source by the dialog's key fields.
        AnsiString fields;
        std::vector<Variant> values;
        for (int i = 0; dlg && i < TfrmCopy::MaxKeys && dlg->edDest[i]->Visible(); ++i) {
            fields += (i ? ";" : "") + dlg->edDest[i]->DataField();
            values.push_back(SourceKeys[i]);
        }
        TClientDataSet* head = Dm()->cdsMain;
        if (!head->Locate(fields, VarArrayOf(std::span<const Variant>(values)), {}))
            return false;
        HeadValues = VarArrayOf({head->FieldByName("TA001")->AsString(), head->FieldByName("TA002")->AsString()});
        BodyRows = Dm()->cdsBody1->RecordCount();
        BodyDetails = "details";
        head->Append();
        return true;
    }
    void F2KeyDown(WORD& Key, TWinControl* Control) override
    {
        // The copy dialog's controls are no concern of the document's own
        // look-ups; only which control asked is recorded.
        Loads += "F2(" + (Control ? Control->Name().str() : std::string("nil")) + ");";
        (void)Key;
    }
    std::string Loads;
};

class TfrmCopyTest : public DocumentTest {
protected:
    TfrmCopyDocument* Open()
    {
        doc = Start<TfrmCopyDocument>();
        doc->Show();
        // Labels in the interface's code page, as the data module gives them.
        Head()->FieldByName("TA001")->SetDisplayLabel(VarToStr(doc->ToUI(GB("单别"))));
        Head()->FieldByName("TA002")->SetDisplayLabel(VarToStr(doc->ToUI(GB("单号"))));
        Head()->First();
        sourceType = Head()->FieldByName("TA001")->AsString();
        sourceNumber = Head()->FieldByName("TA002")->AsString();
        return doc;
    }
    TClientDataSet* Head() const { return Dm()->cdsMain; }
    // The next message is the form's error box holding Text; OK closes it.
    static void AnswerErrorBox(const AnsiString& Text)
    {
        ScriptedUser().ActOnForm("TForm", [Text](TCustomForm* box) {
            auto* message = static_cast<TControl*>(box->FindComponent("Message"));
            EXPECT_NE(message->Caption().Pos(Text), 0) << message->Caption().str();
            box->SetModalResult(mrOk);
        });
    }
    // The dialog as ShowCopyDialog runs it, played by Act.
    bool RunDialog(const char* KeyList, bool AllowBlank, std::function<void(TfrmCopy*)> Act)
    {
        ScriptedUser().ActOnForm<TfrmCopy>(std::move(Act));
        return ShowCopyDialog(doc, Head(), Dm()->dsMain, KeyList, headValues, bodyRows, bodyDetails, AllowBlank);
    }
    TfrmCopyDocument* doc = nullptr;
    AnsiString sourceType;
    AnsiString sourceNumber;
    Variant headValues = "untouched";
    Variant bodyRows = "untouched";
    Variant bodyDetails = "untouched";
    ui_testing::TUser user;
};

TEST_P(TfrmCopyTest, SetupShowsARowPerKeyWithItsLabelTextAndLookupButton)
{
    Open();
    const struct {
        const char* KeyList;
        int Rows;
        const char* Buttons; // per row shown: '1' a look-up button
    } cases[] = {
        {"TA001", 1, "1"},
        {"TA001,TA002", 2, "10"},
        {"TA001, TA002,TA003,TAC04,TA026", 5, "11110"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.KeyList);
        TOwned<TfrmCopy> dlg = MakeOwned<TfrmCopy>(doc);
        EXPECT_TRUE(dlg->SetupKeyFields(Head(), Dm()->dsMain, c.KeyList));
        EXPECT_EQ(dlg->Caption(), GB("复制"));
        EXPECT_EQ(dlg->PageControl1->ActivePage(), dlg->tbsSource);
        for (int i = 0; i < TfrmCopy::MaxKeys; ++i) {
            SCOPED_TRACE(i + 1);
            const bool shown = i < c.Rows;
            for (TControl* row : std::initializer_list<TControl*>{dlg->lblSource[i], dlg->edSource[i],
                     dlg->lblDest[i], dlg->edDest[i]})
                EXPECT_EQ(row->Visible(), shown);
            EXPECT_EQ(dlg->btnDest[i]->Visible(), shown && c.Buttons[i] == '1');
            if (!shown)
                continue;
            TField* field = Head()->FieldByName(dlg->edDest[i]->DataField());
            EXPECT_EQ(dlg->edDest[i]->DataSource(), Dm()->dsMain);
            EXPECT_EQ(dlg->lblSource[i]->Caption(), field->DisplayLabel());
            EXPECT_EQ(dlg->lblDest[i]->Caption(), field->DisplayLabel());
            EXPECT_EQ(dlg->edSource[i]->Text(), field->AsString());
        }
        EXPECT_EQ(dlg->edDest[1]->DataField(), c.Rows > 1 ? "TA002" : "");
    }
}

TEST_P(TfrmCopyTest, AKeyListItCannotSetUpIsReportedAndTheDialogNeverOpens)
{
    Open();
    // A field the head lacks stops at that row; so do more keys than rows.
    const struct {
        const char* KeyList;
        int Rows; // rows shown when set-up stops
    } cases[] = {
        {"TA001,NOSUCH,TA002", 1},
        {"TA001,TA002,TA003,TAC04,TA026,TA004,TA005,TA006,TA007", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.KeyList);
        ScriptedUser().Reset();
        AnswerErrorBox("Error happend in QvCopy");
        EXPECT_FALSE(ShowCopyDialog(doc, Head(), Dm()->dsMain, c.KeyList, headValues, bodyRows, bodyDetails, false));
        // The error box only: the dialog itself never opened.
        EXPECT_EQ(ScriptedUser().Shown().size(), 1u);
        EXPECT_EQ(headValues, Variant("untouched"));

        TOwned<TfrmCopy> dlg = MakeOwned<TfrmCopy>(doc);
        AnswerErrorBox("Error happend in QvCopy");
        EXPECT_FALSE(dlg->SetupKeyFields(Head(), Dm()->dsMain, c.KeyList));
        for (int i = 0; i < TfrmCopy::MaxKeys; ++i)
            EXPECT_EQ(dlg->edSource[i]->Visible(), i < c.Rows) << i + 1;
    }
    EXPECT_EQ(doc->Loads, "");
}

TEST_P(TfrmCopyTest, TheSourceKeysLoadTheSourceAndTheNewKeysAreTypedIntoTheNewHead)
{
    Open();
    const AnsiString type = sourceType, number = sourceNumber;
    const int bodyCount = Dm()->cdsBody1->RecordCount();
    EXPECT_TRUE(RunDialog("TA001,TA002", false, [&](TfrmCopy* dlg) {
        EXPECT_EQ(user.TextOf("edSource1"), type.str());
        EXPECT_EQ(user.TextOf("edSource2"), number.str());
        EXPECT_EQ(user.TextOf("BBOK"), "下一步(N)");
        // An empty source key: its label, and the user goes back to it.
        ASSERT_TRUE(user.TypeOver("edSource2", ""));
        ASSERT_TRUE(user.Click("edSource1"));
        AnswerErrorBox(GB("单号 不可空白 !"));
        ASSERT_TRUE(user.Click("BBOK"));
        EXPECT_EQ(user.Focused(), "edSource2");
        EXPECT_EQ(dlg->PageControl1->ActivePage(), dlg->tbsSource);
        // A source the owner cannot load keeps the source page.
        user.Type("NONE");
        ASSERT_TRUE(user.Click("BBOK"));
        EXPECT_EQ(dlg->PageControl1->ActivePage(), dlg->tbsSource);
        EXPECT_EQ(dlg->BBOK->ModalResult(), mrNone);

        ASSERT_TRUE(user.TypeOver("edSource2", number.str()));
        ASSERT_TRUE(user.Click("BBOK"));
        EXPECT_EQ(dlg->PageControl1->ActivePage(), dlg->tbsDest);
        EXPECT_EQ(dlg->BBOK->ModalResult(), mrOk);
        EXPECT_EQ(user.Focused(), "edDest1");
        EXPECT_EQ(Head()->State(), dsInsert);

        // Each destination key is needed; the first missing one is focused
        // (OK is clicked; the modal loop's close is refused and it takes
        // back the result).
        user.Type("Q1");
        AnswerErrorBox(GB("单号 不可空白 !"));
        ASSERT_TRUE(user.Click("BBOK"));
        EXPECT_EQ(dlg->ModalResult(), mrOk);
        EXPECT_FALSE(dlg->CloseQuery());
        dlg->SetModalResult(mrNone);
        EXPECT_EQ(user.Focused(), "edDest2");
        user.Type("C0001");
        ASSERT_TRUE(user.Click("BBOK"));
    }));
    EXPECT_EQ(doc->Loads, "load(" + type.str() + "|NONE||);load(" + type.str() + "|" + number.str() + "||);");
    ASSERT_TRUE(VarIsArray(headValues));
    EXPECT_EQ(VarToStr(headValues[0]), type);
    EXPECT_EQ(VarToStr(headValues[1]), number);
    EXPECT_EQ(bodyRows, Variant(bodyCount));
    EXPECT_EQ(bodyDetails, Variant("details"));
    // The new keys went into the new head.
    EXPECT_EQ(Head()->State(), dsInsert);
    EXPECT_EQ(Head()->FieldByName("TA001")->AsString(), "Q1");
    EXPECT_EQ(Head()->FieldByName("TA002")->AsString(), "C0001");
    Head()->Cancel();
}

TEST_P(TfrmCopyTest, CancelOrBlankKeysAllowedDecideTheEnd)
{
    Open();
    // Cancel on either page leaves the caller's values alone.
    EXPECT_FALSE(RunDialog("TA001,TA002", false, [](TfrmCopy*) { ScriptedUser().PressKey(VK_ESCAPE); }));
    EXPECT_FALSE(RunDialog("TA001,TA002", false, [](TfrmCopy* dlg) {
        ScriptedUser().Click(dlg->BBOK);
        ScriptedUser().Click(dlg->BBCancel);
    }));
    EXPECT_EQ(headValues, Variant("untouched"));
    Head()->Cancel();
    Head()->First();

    // Blanks allowed: the new head's empty keys pass.
    EXPECT_TRUE(RunDialog("TA001,TA002", true, [](TfrmCopy* dlg) {
        ScriptedUser().Click(dlg->BBOK);
        EXPECT_EQ(dlg->PageControl1->ActivePage(), dlg->tbsDest);
        ScriptedUser().Click(dlg->BBOK);
    }));
    EXPECT_TRUE(ScriptedUser().Shown().size() == 3u);
    EXPECT_TRUE(VarIsArray(headValues));
    Head()->Cancel();
}

TEST_P(TfrmCopyTest, ArrowsAndEnterMoveBetweenTheEditsAndF2GoesToTheOwnerForm)
{
    Open();
    EXPECT_TRUE(RunDialog("TA001,TA002,TA003", true, [this](TfrmCopy* dlg) {
        ASSERT_TRUE(user.Click("edSource1"));
        user.Press(VK_DOWN);
        EXPECT_EQ(user.Focused(), "edSource2");
        user.Press(VK_RETURN);
        EXPECT_EQ(user.Focused(), "edSource3");
        user.Press(VK_UP);
        user.Press(VK_UP);
        EXPECT_EQ(user.Focused(), "edSource1");
        user.Press(VK_F2);
        // Enter on the last key moves on; it presses no button.
        ASSERT_TRUE(user.Click("edSource3"));
        user.Press(VK_RETURN);
        EXPECT_NE(user.Focused(), "edSource3");
        EXPECT_EQ(dlg->PageControl1->ActivePage(), dlg->tbsSource);

        // On the new keys: the look-up button, then F2 in another edit.
        ASSERT_TRUE(user.Click("BBOK"));
        ASSERT_TRUE(user.Click("btnDest2"));
        EXPECT_EQ(user.Focused(), "edDest2");
        ASSERT_TRUE(user.Click("edDest1"));
        user.Press(VK_F2);
        ASSERT_TRUE(user.Click("BBOK"));
    }));
    EXPECT_EQ(doc->Loads.rfind("F2(edSource1);load(", 0), 0u) << doc->Loads;
    EXPECT_NE(doc->Loads.find(";F2(edDest2);F2(edDest1);"), std::string::npos);
    Head()->Cancel();
}

TEST_P(TfrmCopyTest, UnderABig5InterfaceTheRowsAndMessagesAreConvertedAndTheKeysGoBack)
{
    UseInterfaceCodePage("950");
    // The source document's remark as stored.
    world.Db()->Execute("UPDATE QMSTA SET TA015 = '来料' WHERE COMPANY = 'DEMO'");
    Open();
    const AnsiString type = sourceType;
    EXPECT_TRUE(RunDialog("TA001,TA015", true, [&](TfrmCopy* dlg) {
        EXPECT_EQ(dlg->lblSource[0]->Caption(), Utf8ToAnsi("單別", 950));
        EXPECT_EQ(dlg->edSource[1]->Text(), Utf8ToAnsi("來料", 950));
        EXPECT_EQ(dlg->BBOK->Caption(), Utf8ToAnsi("下一步(&N)", 950));
        ASSERT_TRUE(user.TypeOver("edSource1", ""));
        AnswerErrorBox(Utf8ToAnsi("單別 不可空白 !", 950));
        ASSERT_TRUE(user.Click("BBOK"));
        ASSERT_TRUE(user.TypeOver("edSource1", type.str()));
        ASSERT_TRUE(user.Click("BBOK"));
        ASSERT_TRUE(user.Click("BBOK"));
    }));
    // The owner reads the keys in its own code page.
    EXPECT_EQ(doc->Loads, "load(" + type.str() + "|" + GB("来料").str() + "||);");
    Head()->Cancel();
}

INSTANTIATE_TEST_SUITE_P(Ways, TfrmCopyTest, framework_testing::BothWaysOnSqlite(), appserver::testing::ServerParamName);

} // namespace
} // namespace framework_testing
