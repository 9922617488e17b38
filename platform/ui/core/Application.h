#pragma once
// The application: the main form, the message loop, error reporting and
// message boxes. One global, Application, lives as long as the process.
//
//   Application->CreateForm(frmMain);
//   Application->Run();

#include "platform/ui/core/Controls.h"

class TCustomForm;

using TExceptionEvent = TEvent<void(TObject* Sender, Exception* E)>;

// The message boxes' flags and answers.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_APPLMODAL = 0x0,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The running program: its main form, message loop and error reporting.
class TApplication : public TComponent {
    KW_CLASS(TApplication, TComponent)
public:
    void Create(TComponent* owner) override;

    // Makes a form owned by the application; the first one made this way
    // becomes the main form.
    template<typename T>
    void CreateForm(T*& reference)
    {
        reference = New<T>(this);
        if (!m_mainForm)
            m_mainForm = reference;
    }
    TCustomForm* MainForm() const { return m_mainForm; }
    void SetMainForm(TCustomForm* form) { m_mainForm = form; }

    // The message loop. ProcessMessages handles everything queued (and the
    // real input a display has); HandleMessage handles one message, waiting
    // for real input when there is none and a display can give some. Run
    // shows the main form and loops until Terminate or until nothing can
    // happen any more.
    void ProcessMessages();
    void HandleMessage();
    void Run();
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }
    // Handles one queued message; false when the queue is empty.
    bool ProcessMessage();
    // Messages waiting in the queue.
    int PendingMessages() const;

    // Called inside a catch block: OnException gets the exception when it
    // is assigned; otherwise its message is shown (ShowException). The
    // silent EAbort shows nothing.
    void HandleException(TObject* sender);
    void ShowException(const Exception* e);
    // A message box with the flags above; answers IDOK, IDYES, ...
    int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags = MB_OK);

    // The caption of message boxes; the executable's name without folder
    // and extension unless set.
    AnsiString Title() const;
    void SetTitle(const AnsiString& title) { m_title = title; }
    AnsiString ExeName() const;
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool value) { m_showHint = value; }
    // How long the mouse rests on a control before its hint shows, and how
    // long the hint then stays, in milliseconds.
    int HintPause() const { return m_hintPause; }
    void SetHintPause(int value) { m_hintPause = value; }
    int HintHidePause() const { return m_hintHidePause; }
    void SetHintHidePause(int value) { m_hintHidePause = value; }
    // The application's own window handle (a number; nothing answers it).
    HWND Handle() const { return m_handle; }

    TExceptionEvent OnException;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TCustomForm* m_mainForm = nullptr;
    AnsiString m_title;
    bool m_terminated = false;
    bool m_showHint = true;
    int m_hintPause = 500;
    int m_hintHidePause = 2500;
    HWND m_handle = 0;
};

extern TApplication* Application;
