#include "platform/ui/core/Clipbrd.h"

void TClipboard::SetAsText(const AnsiString& text)
{
    m_text = text;
    m_hasText = true;
}

void TClipboard::Clear()
{
    m_text = AnsiString();
    m_hasText = false;
}

TClipboard* Clipboard()
{
    // Lives as long as the process; nothing else owns it.
    static TClipboard* clipboard = New<TClipboard>();
    return clipboard;
}
