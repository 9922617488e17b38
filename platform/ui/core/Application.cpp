/*
 * Runs the program's message loop and turns exceptions and message flags into dialogs. Run,
 * HandleMessage and ProcessMessages all draw on ProcessMessage, which hands one posted message to
 * its control and passes whatever that throws to HandleException. From there an exception goes to
 * OnException or, through ShowException, to MessageBox, which asks the dialog service. The window
 * backend is turned to for real input, and Run waits on it only when the queue is empty.
 */
#include "platform/ui/core/Application.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/core/DialogService.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/MessageQueue_p.h"


// Null until g_globals below is constructed. Static initialisers in other source files have no
// fixed order relative to it, so they may still find null here.
TApplication* Application = nullptr;

namespace {

// The globals exist from load time and live as long as the process (the
// screen is made here too, after the application).
struct TGlobals {
    TGlobals()
    {
        Application = New<TApplication>(nullptr);
        Screen = New<TScreen>(nullptr);
    }
} g_globals;

} // namespace

void TApplication::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_handle = detail::NewHandle();
}

void TApplication::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // Clears the pointer when the main form goes away, so that Run and MainForm do not use a freed
    // form.
    if (operation == opRemove && component == m_mainForm)
        m_mainForm = nullptr;
}

bool TApplication::ProcessMessage()
{
    detail::TPostedMessage m;
    if (!detail::TakePostedMessage(m))
        return false;
    TWinControl* target = FindControl(m.Handle);
    if (!target)
        return true; // its control is gone: the message goes with it
    try {
        target->Perform(m.Msg, m.WParam, m.LParam);
    } catch (...) {
        // The exception stops here, so one failing handler does not end the loop; the message
        // still counts as handled.
        HandleException(target);
    }
    return true;
}

int TApplication::PendingMessages() const
{
    return detail::PostedMessageCount();
}

void TApplication::ProcessMessages()
{
    WindowBackend().ProcessEvents(false);
    // Also handles messages that handlers post meanwhile, and does not look at m_terminated.
    while (ProcessMessage()) {
    }
}

void TApplication::HandleMessage()
{
    if (!ProcessMessage() && WindowBackend().Interactive())
        WindowBackend().ProcessEvents(true);
}

void TApplication::Run()
{
    if (m_mainForm)
        m_mainForm->Show();
    // Terminate takes effect between messages: the current one finishes and the rest stay queued.
    // The flag is not reset, so a later Run shows the main form and returns.
    while (!m_terminated) {
        if (ProcessMessage())
            continue;
        // With the queue empty, only a display can bring more work; without one the loop ends
        // instead of waiting forever.
        if (!WindowBackend().Interactive() || !WindowBackend().ProcessEvents(true))
            break;
    }
}

void TApplication::HandleException(TObject* sender)
{
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    // Rethrown to sort it by type. EAbort has to be caught ahead of Exception, whose handler would
    // report it. The wrapped exceptions below live on the stack, so OnException must not keep the
    // pointer.
    try {
        std::rethrow_exception(current);
    } catch (const EAbort&) {
        // The silent exception shows nothing.
    } catch (Exception& e) {
        if (OnException)
            OnException(sender, &e);
        else
            ShowException(&e);
    } catch (const std::exception& e) {
        Exception wrapped(e.what());
        if (OnException)
            OnException(sender, &wrapped);
        else
            ShowException(&wrapped);
    } catch (...) {
        Exception wrapped("Unknown exception");
        if (OnException)
            OnException(sender, &wrapped);
        else
            ShowException(&wrapped);
    }
}

void TApplication::ShowException(const Exception* e)
{
    AnsiString text = e->Message();
    // A message that does not end in punctuation gets a full stop, judged
    // by its last character (a double-byte one counts by its lead byte).
    if (!text.IsEmpty()) {
        int last = text.Length();
        // Positions count from 1, and last ends on the first byte of the last character. "Not
        // found" ends in 'd', which is above '.', and gets a full stop; "Done!" stays as it is,
        // since '!' is below.
        for (int i = 1; i <= text.Length(); i += CharLength(text, i))
            last = i;
        if (text.ByteAt(last) > '.')
            text += ".";
    }
    MessageBox(text, Title(), MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags)
{
    // The buttons in the box's own order, in which MB_DEFBUTTONn counts
    // (Retry comes before Cancel).
    std::vector<TMsgDlgBtn> row;
    switch (flags & 0xF) {
    case MB_OKCANCEL: row = {mbOK, mbCancel}; break;
    case MB_ABORTRETRYIGNORE: row = {mbAbort, mbRetry, mbIgnore}; break;
    case MB_YESNOCANCEL: row = {mbYes, mbNo, mbCancel}; break;
    case MB_YESNO: row = {mbYes, mbNo}; break;
    case MB_RETRYCANCEL: row = {mbRetry, mbCancel}; break;
    default: row = {mbOK}; break;
    }
    // The set keeps no order, so row is still needed to find the default button.
    TMsgDlgButtons buttons;
    for (TMsgDlgBtn b : row)
        buttons << b;
    TMsgDlgType type = mtCustom;
    switch (flags & 0xF0) {
    case MB_ICONSTOP: type = mtError; break;
    case MB_ICONQUESTION: type = mtConfirmation; break;
    case MB_ICONEXCLAMATION: type = mtWarning; break;
    case MB_ICONINFORMATION: type = mtInformation; break;
    default: break;
    }
    // The default button is the first, second or third of the row.
    std::size_t defIndex = (flags & 0xF00) >> 8;
    // MB_YESNO | MB_DEFBUTTON2 is 0x104: index 1 of Yes, No, so No. An index past the row, such as
    // MB_DEFBUTTON3 here, falls back to the first button.
    TMsgDlgBtn def = defIndex < row.size() ? row[defIndex] : row.front();
    TModalResult r = DialogService().ShowMessageBox(
        {"MessageBox", text, caption.IsEmpty() ? AnsiString("Error") : caption, type, buttons, def, {}});
    switch (r) {
    case mrOk: return IDOK;
    case mrCancel: return IDCANCEL;
    case mrAbort: return IDABORT;
    case mrRetry: return IDRETRY;
    case mrIgnore: return IDIGNORE;
    case mrYes: return IDYES;
    case mrNo: return IDNO;
    // 0 matches none of the ID answers, so callers can tell it from a pressed button.
    default: return 0;
    }
}

AnsiString TApplication::Title() const
{
    if (!m_title.IsEmpty())
        return m_title;
    AnsiString name = ExeName();
    int slash = 0;
    for (int i = 1; i <= name.Length(); ++i)
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':')
            slash = i;
    // With no separator slash is 0 and the whole name stays. "C:\run\tool.v2.exe" has its last one
    // at 7, leaving "tool.v2.exe"; the loop below cuts at the last dot and returns "tool.v2".
    name = name.SubString(slash + 1, name.Length() - slash);
    for (int i = name.Length(); i >= 1; --i)
        if (name[i] == '.')
            return name.SubString(1, i - 1);
    return name;
}

AnsiString TApplication::ExeName() const
{
    // The leading :: picks the global function; without it this method would call itself.
    return ::ExeName();
}
