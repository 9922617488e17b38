#include "platform/ui/gridkit/wwdbcomb.h"

#include "platform/db/DBClient.h"
#include "platform/ui/core/UiTesting_test.h"
#include "platform/ui/core/WindowInput.h"

#include <gtest/gtest.h>

namespace {

// A value box over a one-row data set's text field, and an edit to leave to.
class WwComboTest : public testdoubles::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        form = New<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 300, 100);
        cds = New<TClientDataSet>(form);
        cds->FieldDefs()->Add("QBE", ftString, 40);
        cds->CreateDataSet();
        cds->Append();
        auto* src = New<TDataSource>(form);
        src->SetDataSet(cds);
        box = New<TwwDBComboBox>(form);
        box->SetParent(form);
        box->SetBounds(10, 10, 120, 21);
        box->SetDataSource(src);
        box->SetDataField("QBE");
        other = New<TEdit>(form);
        other->SetParent(form);
        other->SetBounds(10, 50, 120, 21);
        form->Show();
        other->SetFocus();
    }
    void TearDown() override
    {
        form->Free();
        UiTest::TearDown();
    }
    // A click in the box left of its first character.
    void ClickAtStart()
    {
        WindowInput::MouseDown(form, mbLeft, {}, box->Left() + 3, box->Top() + 10);
        WindowInput::MouseUp(form, mbLeft, {}, box->Left() + 3, box->Top() + 10);
    }
    TField* Qbe() { return cds->FieldByName("QBE"); }

    TForm* form = nullptr;
    TClientDataSet* cds = nullptr;
    TwwDBComboBox* box = nullptr;
    TEdit* other = nullptr;
};

TEST_F(WwComboTest, TheFieldsEditMaskMakesTypingFromTheCaretReplaceTheValue)
{
    // The value is there before the mask is given to the field, as in the
    // query dialog: the box takes the mask when it is entered.
    struct Case {
        const char* mask;
        const char* value;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"9999/99/99;1; ", "2024/01/06", "2024011199", "2024/01/11"},
        {"9999/99;1; ", "2024/01", "202403", "2024/03"},
        {"9999;1; ", "2023", "20245", "2024"},
        {"", "ab", "cd", "cdab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        Qbe()->SetEditMask("");
        Qbe()->SetAsString(c.value);
        Qbe()->SetEditMask(c.mask);
        ClickAtStart();
        ScriptedUser().TypeText(c.typed);
        other->SetFocus();
        EXPECT_EQ(Qbe()->AsString(), c.stored);
        EXPECT_EQ(box->EditMask(), c.mask);
    }
}

TEST_F(WwComboTest, DeleteAndBackspaceEmptyMaskPositionsAndKeepTheLiterals)
{
    Qbe()->SetEditMask("9999/99/99;1; ");
    Qbe()->SetAsString("2024/01/06");
    ClickAtStart();
    ScriptedUser().PressKey(VK_DELETE);
    ScriptedUser().PressKey(VK_END);
    ScriptedUser().PressKey(VK_BACK);
    EXPECT_EQ(box->Text(), " 024/01/0 ");
}

} // namespace
