#pragma once
// The clipboard: a process-local stand-in for the desktop's clipboard, so
// cut, copy and paste of the edit controls work headless and tests can put
// text there and read it back.
//
//   Clipboard()->SetAsText(GB("检验单"));
//   edit->PasteFromClipboard();
//
// It holds text only (code-page bytes, as the controls keep them).

#include "platform/rtl/Classes.h"

// Clipboard formats the controls ask for.
enum : unsigned { CF_TEXT = 1 };

class TClipboard : public TPersistent {
    KW_CLASS(TClipboard, TPersistent)
public:
    void Create() {}

    // The text on the clipboard; empty when it holds none.
    AnsiString AsText() const { return m_text; }
    void SetAsText(const AnsiString& text);
    bool HasFormat(unsigned format) const { return format == CF_TEXT && m_hasText; }
    void Clear();

private:
    AnsiString m_text;
    bool m_hasText = false;
};

// The one clipboard of the process.
TClipboard* Clipboard();
