/*
 * Routes each clipboard call to the installed back end, or else to a text and flag kept in the
 * object.
 */
#include "platform/ui/core/Clipbrd.h"

AnsiString TClipboard::AsText() const
{
    AnsiString text;
    if (m_backend)
        return m_backend->Text(text) ? text : AnsiString();
    return m_text;
}

void TClipboard::SetAsText(const AnsiString& text)
{
    if (m_backend) {
        m_backend->SetText(text);
        return;
    }
    m_text = text;
    // The flag, not the text's length, records presence, so an empty string set here still counts
    // as CF_TEXT.
    m_hasText = true;
}

bool TClipboard::HasFormat(unsigned format) const
{
    if (format != CF_TEXT)
        return false;
    AnsiString text;
    return m_backend ? m_backend->Text(text) : m_hasText;
}

void TClipboard::Clear()
{
    if (m_backend) {
        m_backend->Clear();
        return;
    }
    m_text = AnsiString();
    m_hasText = false;
}

TClipboard* Clipboard()
{
    // Lives as long as the process; nothing else owns it.
    static TClipboard* clipboard = New<TClipboard>();
    return clipboard;
}
