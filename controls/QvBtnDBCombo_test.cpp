/*
 * Tests the look-up combo against a small form that plays the host and a client data set of one
 * record. The form and the rows event append to one Trace string, so a test can check which calls
 * were made and in what order. Two combos share the rows handler, but the form knows a look-up for
 * just one of them, which gives the refusing case.
 */
#include "controls/QvBtnDBCombo.h"

#include "controls/ControlsTesting_test.h"

#include "platform/rtl/ScopeGuards.h"

namespace controlstest {
namespace {

// A form whose F2 logic knows one look-up, on the control named cboCode:
// recording hands its parameters over, playing back writes column 0 of the
// answer into CODE.
class TComboForm : public TRequestForm, public TLookupComboHost {
    KW_CLASS(TComboForm, TRequestForm)
public:
    std::string Trace;
    TDataSet* Data = nullptr;

    // Writes to Param only for cboCode. For another control F2Params stays as Clear left it, and
    // FetchRows takes that as no look-up.
    void GetBaseClassParam(TObject* Sender, TInteraParam* Param) override
    {
        auto* control = dynamic_cast<TComponent*>(Sender);
        Trace += "param:" + control->Name().str() + ";";
        if (control->Name() == "cboCode") {
            Param->F2Params = VarArrayOf({"CMSMC", "60", VarArrayOf({""})});
            Param->FormCaption = Caption();
        }
    }
    // Traces the sender and the number of rows in the answer, then puts the first column of the
    // first row into CODE. The data set is left in edit mode, not posted.
    void SetReturn(TObject* Sender, TObject* Obj) override
    {
        const OleVariant& rows = static_cast<TInteraReturn*>(Obj)->Rows;
        Trace += "return:" + static_cast<TComponent*>(Sender)->Name().str() + ":"
            + std::to_string(VarArrayHighBound(rows, 1) - VarArrayLowBound(rows, 1) + 1) + ";";
        Data->Edit();
        Data->FieldByName("CODE")->SetAsString(VarToStr(rows.GetElement({0}).GetElement({0})));
    }
};

class LookupComboTest : public ::testing::Test {
protected:
    // The form owns the data set, the source and both combos, so freeing the form in TearDown
    // frees them too.
    void SetUp() override
    {
        ScriptedUser().Reset();
        form = New<TComboForm>(nullptr);
        form->SetBounds(0, 0, 400, 200);
        form->SetCaption("Receipts");
        cds = New<TClientDataSet>(form);
        cds->FieldDefs()->Add("CODE", ftString, 8);
        cds->FieldDefs()->Add("NAME", ftString, 8);
        cds->CreateDataSet();
        cds->AppendRecord({"A1", "x"});
        form->Data = cds;
        auto* src = New<TDataSource>(form);
        src->SetDataSet(cds);
        auto make = [&](const char* name, const char* field, int top) {
            auto* cbo = New<TQvBtnDBCombo>(form);
            cbo->SetName(name);
            cbo->SetParent(form);
            cbo->SetBounds(80, top, 120, 21);
            cbo->SetDataSource(src);
            cbo->SetDataField(field);
            // The same two rows come back whichever look-up was asked for; the trace entry holds
            // its first parameter, which shows that the form's values got here.
            cbo->OnLookupRows = MakeEvent<void(TObject*, TInteraParam*, OleVariant&)>(
                [this](TObject*, TInteraParam* param, OleVariant& rows) {
                    form->Trace += "rows:" + VarToStr(param->F2Params.GetElement({0})).str() + ";";
                    rows = VarArrayOf({VarArrayOf({"W01", GB("原料仓")}), VarArrayOf({"W02", GB("成品仓")})});
                });
            return cbo;
        };
        combo = make("cboCode", "CODE", 8);
        name2 = make("cboName", "NAME", 40);
        form->Show();
    }
    void TearDown() override
    {
        form->Free();
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
    }
    TComboForm* form = nullptr;
    TClientDataSet* cds = nullptr;
    TQvBtnDBCombo* combo = nullptr;
    TQvBtnDBCombo* name2 = nullptr;
};

TEST_F(LookupComboTest, TheListHoldsTheFormsLookUpAndAChoiceGoesBackToTheForm)
{
    ScriptedUser().Click(combo->Button());
    EXPECT_TRUE(combo->Focused());
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(combo->InteraParam()->FormCaption, "Receipts");
    ASSERT_EQ(combo->Items()->Count(), 2);
    EXPECT_EQ(combo->Items()->Strings(1), "W02 " + GB("成品仓"));
    combo->SelectFromList(1);
    // One request, one fetch, one answer, in that order. The closing 1 is the row count: just the
    // chosen row goes back, not the whole list.
    EXPECT_EQ(form->Trace, "param:cboCode;rows:CMSMC;return:cboCode:1;");
    EXPECT_EQ(cds->FieldByName("CODE")->AsString(), "W02");
    // The list line was the code and the name joined by a blank; the text is the code alone
    // because the combo reads its field again after the choice.
    EXPECT_EQ(combo->Text(), "W02");
    // Nothing goes to the form's look-up request handling.
    EXPECT_EQ(form->Requests, "");
}

TEST_F(LookupComboTest, AControlWithoutLookUpOrReadOnlyGetsNoRows)
{
    combo->SetReadOnly(true);
    EXPECT_FALSE(combo->FetchRows());
    EXPECT_FALSE(name2->FetchRows());
    EXPECT_EQ(name2->Items()->Count(), 0);
    // Only cboName was traced: a read-only combo gives up before it asks the form.
    EXPECT_EQ(form->Trace, "param:cboName;");
    int dialogs = 0;
    // With OnDialog set, the button calls the handler and leaves the list closed.
    name2->OnDialog = MakeEvent<void(TObject*)>([&](TObject* s) { dialogs += s == name2; });
    ScriptedUser().Click(name2->Button());
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(name2->DroppedDown());
}

} // namespace
} // namespace controlstest
