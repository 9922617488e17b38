/*
 * Checks the masked edit from outside, through its text, its change events and the focus. The
 * fixture puts a masked edit and a plain edit on one form, the second being somewhere for the
 * focus to go. One test sets texts from a table, one types keys, and one tries to leave a
 * half-filled edit.
 */
#include "platform/ui/stdctrls/Mask.h"

#include "platform/ui/stdctrls/StdCtrlsTesting_test.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Trace;

class TMaskEditTest : public testdoubles::TStockFormTest {
protected:
    void SetUp() override
    {
        TStockFormTest::SetUp();
        ed = New<TMaskEdit>(form);
        ed->SetParent(form);
        other = New<TEdit>(form);
        other->SetParent(form);
        other->SetTop(50);
    }
    TMaskEdit* ed = nullptr;
    TEdit* other = nullptr;
};

TEST_F(TMaskEditTest, TextAndEditTextUnderAMask)
{
    // The masks differ in whether literals are saved and in the blank shown. "2024/3" shows as
    // "2024/3_/__", but the result has real blanks where the underscores stand.
    struct Case {
        const char* mask;
        const char* text;
        const char* editText;
        const char* result;
    } cases[] = {
        {"99:99;1; ", "", "  :  ", "  :  "},
        {"99:99;1;_", "12:30", "12:30", "12:30"},
        {"9999/99/99;1;_", "", "____/__/__", "    /  /  "},
        {"9999/99/99;1;_", "2024/3", "2024/3_/__", "2024/3 /  "},
        {"999;0;_", "12", "12_", "12 "},
        {">LL;0;_", "ab", "AB", "AB"},
        {"99:99;1;_", "1x:30", "1_:30", "1 :30"},
        {"###.##%;1; ", "-12.5", "-12.5 %", "-12.5 %"},
        {"\\A99;1;_", "A12", "A12", "A12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask + std::string(" ") + c.text);
        ed->SetEditMask(c.mask);
        ed->SetText(c.text);
        EXPECT_EQ(ed->EditText(), c.editText);
        EXPECT_EQ(ed->Text(), c.result);
    }
}

TEST_F(TMaskEditTest, TypingFillsThePositionsAndSkipsLiterals)
{
    // Emptied before the handler is attached, so the first "change;" comes from setting the mask.
    ed->SetText("");
    ed->OnChange = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "change;"; });
    ed->SetEditMask("99:99;1;_");
    EXPECT_EQ(ed->Text(), "  :  ") << "the empty text under a mask is its template";
    EXPECT_EQ(Trace(), "change;");
    form->Show();
    ed->SetSelStart(0);
    // Five characters but four changes: "a" does not fit the second position and "2" then takes
    // it. With the change from the mask that makes five in the trace.
    ScriptedUser().TypeText("1a234");
    EXPECT_EQ(ed->EditText(), "12:34");
    EXPECT_EQ(Trace(), "change;change;change;change;change;") << "the letter is refused";
    ScriptedUser().PressKey(VK_BACK);
    ScriptedUser().PressKey(VK_BACK);
    EXPECT_EQ(ed->EditText(), "12:__");
    ScriptedUser().PressKey(VK_BACK);
    EXPECT_EQ(ed->EditText(), "1_:__") << "Backspace steps over the literal";
    ScriptedUser().PressKey(VK_HOME);
    ScriptedUser().PressKey(VK_DELETE);
    EXPECT_EQ(ed->EditText(), "__:__");
}

TEST_F(TMaskEditTest, LeavingWithARequiredPositionEmptyRaisesAndKeepsTheFocus)
{
    ed->SetEditMask("00;1;_");
    form->Show();
    ed->SetFocus();
    // One character fills the first of two required positions, so the second holds the focus back.
    ed->SetText("1");
    EXPECT_THROW(other->SetFocus(), EDBEditError);
    EXPECT_TRUE(ed->Focused());
    ed->SetText("12");
    other->SetFocus();
    EXPECT_TRUE(other->Focused());
}

} // namespace
