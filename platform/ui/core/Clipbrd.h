#pragma once
// The clipboard. Headless it is process-local, so cut, copy and paste of
// the edit controls work and tests can put text there and read it back;
// with a display it is the desktop's, shared with the other programs (the
// display back end installs itself as the clipboard's back end).
//
//   Clipboard()->SetAsText(GB("检验单"));
//   edit->PasteFromClipboard();
//
// It holds text only (code-page bytes, as the controls keep them).

#include "platform/rtl/Classes.h"

// Clipboard formats the controls ask for.
enum : unsigned { CF_TEXT = 1 };

// Where the clipboard's text lives when it is not the process's own: the
// desktop's clipboard. Text is in the system code page, its lines end in
// CR LF. The methods do nothing by default.
class TClipboardBackend {
public:
    virtual ~TClipboardBackend() = default;
    // The desktop's text; false when it holds none.
    virtual bool Text(AnsiString&) { return false; }
    virtual void SetText(const AnsiString&) {}
    virtual void Clear() {}
};

class TClipboard : public TPersistent {
    KW_CLASS(TClipboard, TPersistent)
public:
    void Create() {}

    // The text on the clipboard; empty when it holds none.
    AnsiString AsText() const;
    void SetAsText(const AnsiString& text);
    bool HasFormat(unsigned format) const;
    void Clear();

    // The desktop's clipboard in place of the process's own (nullptr: the
    // process's own again). Not owned.
    void SetBackend(TClipboardBackend* backend) { m_backend = backend; }
    TClipboardBackend* Backend() const { return m_backend; }

private:
    AnsiString m_text;
    bool m_hasText = false;
    TClipboardBackend* m_backend = nullptr;
};

// The one clipboard of the process.
TClipboard* Clipboard();
