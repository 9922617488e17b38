/*
 * Answers dialogs from a queue of scripted steps and feeds key and mouse input to forms as a user
 * would. ShowMessageBox and ShowModal each first repeat an earlier failure, then record the
 * dialog, then take the front step and store the result in the record. A step of the wrong kind,
 * or an empty script without an interactive back end, goes to Fail, whose text blocks later
 * dialogs until Reset. The input methods find a form, send events through WindowInput and check
 * between events that the form still exists.
 */
#include "platform/ui/core/ScriptedUser.h"

#include "platform/rtl/CodePage.h"
#include "platform/ui/core/Backend.h"

namespace {

std::string Quoted(const AnsiString& text)
{
    return "\"" + AnsiToUtf8(text) + "\"";
}

// Lists the buttons in the order of the enumeration, not in the order the caller named them, so
// the trace of a given set is always the same.
std::string ButtonList(TMsgDlgButtons buttons)
{
    std::string out = "[";
    for (int b = mbYes; b <= mbHelp; ++b) {
        if (!buttons.Contains(static_cast<TMsgDlgBtn>(b)))
            continue;
        // The opening bracket is already there, so a length above 1 means that a name came before
        // and a comma is due.
        if (out.size() > 1)
            out += ",";
        out += MsgDlgBtnName(static_cast<TMsgDlgBtn>(b)).str();
    }
    return out + "]";
}

std::string ResultName(TModalResult r)
{
    // Indexed by the value of the modal result, so the order of the names must match the
    // constants. A result beyond mrYesToAll, such as 100, is written as its number.
    static const char* names[] = {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore",
        "mrYes", "mrNo", "mrAll", "mrNoToAll", "mrYesToAll"};
    if (r >= 0 && r <= mrYesToAll)
        return names[r];
    return std::to_string(r);
}

bool SameText(const AnsiString& a, const AnsiString& b)
{
    return a.UpperCase() == b.UpperCase();
}

// Uses the form that holds the control, or the active form when control is nullptr. The error here
// is thrown directly and not through Fail, so it does not stick and later dialogs still work.
TCustomForm* InputForm(TControl* control)
{
    TCustomForm* form = control ? GetParentForm(control) : Screen->ActiveForm();
    if (!form)
        throw EScriptedUserError("The scripted user has no form to act on");
    return form;
}

TPoint Middle(TControl* control, TCustomForm* form)
{
    if (!control->Showing())
        throw EScriptedUserError("The scripted user cannot click " + control->Name() + ": it is not showing");
    // Goes through screen coordinates because the control may lie inside other containers, while
    // WindowInput is given points relative to the form. A client area of 80 by 25 gives the point
    // 40, 12 before conversion.
    TPoint screen = control->ClientToScreen({control->ClientWidth() / 2, control->ClientHeight() / 2});
    return form->ScreenToClient(screen);
}

} // namespace

TScriptedUser& ScriptedUser()
{
    // The initializer runs once, on the first call. If another dialog service is set afterwards,
    // calling this again does not put the scripted user back.
    static TScriptedUser* user = [] {
        static TScriptedUser one;
        SetDialogService(&one);
        return &one;
    }();
    return *user;
}

// Scripting

void TScriptedUser::AnswerMessage(TMsgDlgBtn answer, const AnsiString& expectedText)
{
    Step s;
    s.Answer = answer;
    s.Match = expectedText;
    m_script.push_back(std::move(s));
}

void TScriptedUser::ActOnForm(const AnsiString& classOrName, std::function<void(TCustomForm*)> act)
{
    Step s;
    s.IsForm = true;
    s.Match = classOrName;
    s.Act = std::move(act);
    m_script.push_back(std::move(s));
}

void TScriptedUser::Reset()
{
    m_script.clear();
    m_shown.clear();
    m_failure = AnsiString();
}

AnsiString TScriptedUser::Describe(const Step& step)
{
    if (step.IsForm)
        return "the form " + step.Match;
    return "a message answered " + MsgDlgBtnName(step.Answer);
}

std::string TScriptedUser::Trace() const
{
    std::string out;
    for (const TShownDialog& d : m_shown) {
        if (d.Kind == "Form") {
            out += "Form " + d.Text.str() + " " + Quoted(d.Caption) + " -> " + ResultName(d.Result) + "\n";
            continue;
        }
        // Stays a question mark when none of the dialog's buttons gives the recorded result, as
        // for a message whose script failed before an answer was stored.
        std::string answer = "?";
        for (int b = mbYes; b <= mbHelp; ++b)
            if (d.Buttons.Contains(static_cast<TMsgDlgBtn>(b)) && ModalResultOf(static_cast<TMsgDlgBtn>(b)) == d.Result)
                answer = MsgDlgBtnName(static_cast<TMsgDlgBtn>(b)).str();
        out += d.Kind.str() + " " + MsgDlgTypeName(d.Type).str() + " " + Quoted(d.Caption) + " " + Quoted(d.Text) + " "
            + ButtonList(d.Buttons) + " -> " + answer + "\n";
    }
    return out;
}

// The service

void TScriptedUser::Fail(const AnsiString& text)
{
    // Stored before the throw, so that RaiseIfFailed can raise the same text again even if a
    // handler catches this exception.
    m_failure = text;
    throw EScriptedUserError(text);
}

void TScriptedUser::RaiseIfFailed() const
{
    if (!m_failure.IsEmpty())
        throw EScriptedUserError(m_failure);
}

TModalResult TScriptedUser::ShowMessageBox(const TMessageBoxRequest& box)
{
    RaiseIfFailed();
    // An index is kept, not a reference, because another dialog may be recorded before this one
    // ends, and the vector may then move its elements.
    std::size_t index = m_shown.size();
    // Recorded before the script is checked, so a dialog that fails still shows up in Trace, with
    // mrNone as its result.
    m_shown.push_back({box.Kind, box.Type, box.Caption, box.Text, box.Buttons, mrNone});
    TModalResult result = mrNone;
    if (!m_script.empty()) {
        Step step = m_script.front();
        // Checked before the step is removed, so a form step stays in the script when a message
        // arrives in its place. Past this point the step is used up, even if its text or button
        // does not fit.
        if (step.IsForm)
            Fail("Unscripted message \"" + box.Text + "\": the script expected " + Describe(step));
        m_script.pop_front();
        // Pos gives 0 when the expected text does not occur anywhere in the message; an empty
        // expectation accepts any message.
        if (!step.Match.IsEmpty() && box.Text.Pos(step.Match) == 0)
            Fail("The message \"" + box.Text + "\" is not the one scripted (\"" + step.Match + "\")");
        if (!box.Buttons.Contains(step.Answer))
            Fail("The message \"" + box.Text + "\" has no button " + MsgDlgBtnName(step.Answer));
        result = ModalResultOf(step.Answer);
    } else if (WindowBackend().Interactive()) {
        // Nobody scripted it, but a real user is there to answer.
        result = RunMessageBox(box);
    } else {
        Fail("Unscripted message: \"" + box.Text + "\"");
    }
    m_shown[index].Result = result;
    return result;
}

int TScriptedUser::ShowModal(TCustomForm* form)
{
    RaiseIfFailed();
    std::size_t index = m_shown.size();
    m_shown.push_back({"Form", mtCustom, form->Caption(), form->ClassName(), {}, mrNone});
    std::function<void(TCustomForm*)> act;
    if (!m_script.empty()) {
        // This reference is valid only until pop_front, so the action is moved out first. The step
        // must be gone before the modal loop runs, because dialogs opened by the action take their
        // answers from the steps that follow.
        Step& step = m_script.front();
        if (!step.IsForm || !(form->ClassNameIs(step.Match) || SameText(form->Name(), step.Match)))
            Fail("Unscripted modal form " + form->ClassName() + " \"" + form->Caption() + "\": the script expected "
                + Describe(step));
        act = std::move(step.Act);
        m_script.pop_front();
    } else if (!WindowBackend().Interactive()) {
        Fail("Unscripted modal form " + form->ClassName() + " \"" + form->Caption() + "\"");
    }
    // The action is empty when nothing was scripted and the back end is interactive; the loop then
    // depends on the real user to close the form.
    int result = RunModalLoop(form, act);
    m_shown[index].Result = result;
    return result;
}

void TScriptedUser::ModalLoopStalled(TCustomForm* form)
{
    Fail("The modal form " + form->ClassName() + " \"" + form->Caption() + "\" was left open");
}

// Playing the user

void TScriptedUser::PressKey(WORD key, TShiftState shift)
{
    TCustomForm* form = InputForm(nullptr);
    // A key that KeyDown reports as handled gives no character. Otherwise KeyToChar supplies one,
    // or zero for a key that has none. A handler may have freed the form by then, hence the check
    // before each further event.
    if (!WindowInput::KeyDown(form, key, shift)) {
        char c = KeyToChar(key, shift);
        if (c && IsLiveComponent(form))
            WindowInput::KeyPress(form, c, shift);
    }
    if (IsLiveComponent(form))
        WindowInput::KeyUp(form, key, shift);
}

void TScriptedUser::TypeText(const AnsiString& text)
{
    TCustomForm* form = InputForm(nullptr);
    // Sends one KeyPress per byte, so "A01" makes three. AnsiString counts from 1, and typing
    // stops as soon as a key press has closed and freed the form.
    for (int i = 1; i <= text.Length() && IsLiveComponent(form); ++i)
        WindowInput::KeyPress(form, text[i]);
}

void TScriptedUser::TypeText(const WideString& text)
{
    TCustomForm* form = InputForm(nullptr);
    // The whole text goes over in one call, unlike the byte version, so one check of the form is
    // enough.
    if (IsLiveComponent(form))
        WindowInput::Text(form, text);
}

void TScriptedUser::MoveMouse(TControl* control)
{
    TCustomForm* form = InputForm(control);
    TPoint p = Middle(control, form);
    WindowInput::MouseMove(form, {}, p.X, p.Y);
}

void TScriptedUser::MoveMouseOut(TCustomForm* form)
{
    WindowInput::MouseLeave(form);
}

void TScriptedUser::Click(TControl* control)
{
    TCustomForm* form = InputForm(control);
    // The point is worked out once, before any event. The later events use only the form and this
    // point, so a handler may free or move the control in between.
    TPoint p = Middle(control, form);
    WindowInput::MouseMove(form, {}, p.X, p.Y);
    if (IsLiveComponent(form))
        WindowInput::MouseDown(form, mbLeft, {}, p.X, p.Y);
    if (IsLiveComponent(form))
        WindowInput::MouseUp(form, mbLeft, {}, p.X, p.Y);
}

void TScriptedUser::DblClick(TControl* control)
{
    TCustomForm* form = InputForm(control);
    TPoint p = Middle(control, form);
    WindowInput::MouseMove(form, {}, p.X, p.Y);
    // A full click comes first, then DblClick stands in for the second press, followed by its
    // release. Handlers thus see down, up, double click, up, and each of them may free the form.
    if (IsLiveComponent(form))
        WindowInput::MouseDown(form, mbLeft, {}, p.X, p.Y);
    if (IsLiveComponent(form))
        WindowInput::MouseUp(form, mbLeft, {}, p.X, p.Y);
    if (IsLiveComponent(form))
        WindowInput::DblClick(form, mbLeft, {ssDouble}, p.X, p.Y);
    if (IsLiveComponent(form))
        WindowInput::MouseUp(form, mbLeft, {}, p.X, p.Y);
}
