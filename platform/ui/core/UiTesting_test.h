#pragma once
// Private to the tests of platform/ui: small stand-ins for stock controls
// (named apart from the real ones, which the same test binary registers)
// and a fixture that leaves no form behind.

#include "platform/ui/core/Forms.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

#include <string>

namespace testdoubles {

// A trace that event handlers append to.
inline std::string& Trace()
{
    static std::string trace;
    return trace;
}

// Adds "enter Name;" and "exit Name;" to the trace.
template<typename Base>
class TTraced : public Base {
protected:
    void DoEnter() override
    {
        Trace() += "enter " + this->Name().str() + ";";
        Base::DoEnter();
    }
    void DoExit() override
    {
        Trace() += "exit " + this->Name().str() + ";";
        Base::DoExit();
    }
};

// A container: no tab stop.
class TTestPanel : public TTraced<TCustomControl> {
    KW_CLASS(TTestPanel, TCustomControl)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetColor(clBtnFace);
        SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    }
};

// An edit: a tab stop that types characters and keeps the arrows.
class TTestEdit : public TTraced<TWinControl> {
    KW_CLASS(TTestEdit, TWinControl)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetTabStop(true);
        SetBounds(0, 0, 100, 21);
    }

protected:
    unsigned DialogCode() override { return DLGC_WANTCHARS | DLGC_WANTARROWS; }
    void KeyPress(char& key) override
    {
        inherited::KeyPress(key);
        if (key >= ' ')
            SetText(Text() + AnsiString(key));
    }
};

// A label whose accelerator focuses its control.
class TTestLabel : public TGraphicControl {
    KW_CLASS(TTestLabel, TGraphicControl)
public:
    TWinControl* FocusControl = nullptr;

    void WndProc(TMessage& m) override
    {
        if (m.Msg == CM_DIALOGCHAR && FocusControl && Enabled() && IsAccel(static_cast<WORD>(m.WParam), Caption().c_str())
            && FocusControl->CanFocus()) {
            FocusControl->SetFocus();
            m.Result = 1;
            return;
        }
        inherited::WndProc(m);
    }

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetStyle(bsClear);
        Canvas()->TextOut(0, 0, Caption());
    }
};

// A push button with a modal result, default and cancel roles.
class TTestButton : public TWinControl {
    KW_CLASS(TTestButton, TWinControl)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetTabStop(true);
        SetBounds(0, 0, 75, 25);
    }
    TModalResult ModalResult = mrNone;
    bool Default = false;
    bool Cancel = false;

    void Click() override
    {
        inherited::Click();
        if (ModalResult != mrNone)
            GetParentForm(this)->SetModalResult(ModalResult);
    }
    void WndProc(TMessage& m) override
    {
        if (m.Msg == CM_DIALOGKEY) {
            WORD key = static_cast<WORD>(m.WParam);
            if ((key == VK_RETURN && (Default || Focused())) || (key == VK_ESCAPE && Cancel)) {
                Click();
                m.Result = 1;
            }
            return;
        }
        if (m.Msg == CM_DIALOGCHAR && IsAccel(static_cast<WORD>(m.WParam), Caption().c_str())) {
            Click();
            m.Result = 1;
            return;
        }
        inherited::WndProc(m);
    }
};

template<typename T>
T* Add(TWinControl* parent, const char* name, int left, int top, int width = 100, int height = 21)
{
    T* c = New<T>(parent->InheritsFrom(TCustomForm::StaticClass()) ? static_cast<TComponent*>(parent) : parent->Owner());
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

// Every test starts with an empty script and trace and must leave no form
// and no unused script behind.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Trace().clear();
        ScriptedUser().Reset();
        Application->ProcessMessages();
        m_forms = Screen->FormCount();
    }
    void TearDown() override
    {
        Application->ProcessMessages();
        EXPECT_EQ(Screen->FormCount(), m_forms) << "a form was left over";
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Pending() << " scripted answers unused";
        while (Screen->FormCount() > m_forms)
            Screen->Forms(Screen->FormCount() - 1)->Free();
        ScriptedUser().Reset();
    }

private:
    int m_forms = 0;
};

} // namespace testdoubles
