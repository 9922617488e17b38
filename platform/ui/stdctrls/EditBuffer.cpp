/*
 * The editing logic behind text inputs, apart from any window: text, selection and caret, key
 * handling, clipboard and painting. Positions are byte offsets from 0, while AnsiString counts
 * from 1, so m_text[pos] is the byte before pos and m_text[pos + 1] the one after it. The
 * selection lies between m_anchor and m_caret. Keys, typed characters and the clipboard change the
 * text through ReplaceSelection, which applies the limits and reports whether anything was edited.
 * Double-byte characters are kept whole by finding their borders from a line's start and by
 * holding back a typed lead byte in m_lead.
 */
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Clipbrd.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/stdctrls/StdCtrls_p.h"

#include <algorithm>

namespace detail {

// Applies the letter case but not MaxLength, and drops a lead byte still waiting for its trail.
void TEditBuffer::SetText(const AnsiString& text)
{
    m_text = ApplyCase(text);
    m_anchor = m_caret = 0;
    m_lead = -1;
}

AnsiString TEditBuffer::ApplyCase(const AnsiString& s) const
{
    switch (CharCase) {
    case ecUpperCase: return AnsiUpperCase(s);
    case ecLowerCase: return AnsiLowerCase(s);
    default: return s;
    }
}

// Steps over a CR LF pair or a double-byte character as one, and stays at the end of the text.
int TEditBuffer::NextPos(int pos) const
{
    int n = m_text.Length();
    if (pos >= n)
        return n;
    if (m_text[pos + 1] == '\r' && pos + 1 < n && m_text[pos + 2] == '\n')
        return pos + 2;
    return pos + CharLength(m_text, pos + 1);
}

int TEditBuffer::PrevPos(int pos) const
{
    // Double-byte text cannot be walked backwards (a trail byte may look
    // like a lead byte), so the walk starts at the line's beginning.
    int p = LineStart(pos);
    if (p == pos) {
        // At the start of a line the step back goes over the break: in "ab\r\ncd" position 4 leads
        // to 2, the end of "ab".
        if (pos == 0)
            return 0;
        if (pos >= 2 && m_text[pos - 1] == '\r' && m_text[pos] == '\n')
            return pos - 2;
        return pos - 1;
    }
    int prev = p;
    // Walks on until the next step would reach pos; prev is then the start of the character before
    // it.
    while (p < pos) {
        prev = p;
        p = NextPos(p);
    }
    return prev;
}

// Clamps pos to the text and moves it back to the start of a character it would split: position 1
// within a double-byte character at 0 becomes 0.
int TEditBuffer::Snap(int pos) const
{
    pos = std::clamp(pos, 0, m_text.Length());
    int p = LineStart(pos);
    while (p < pos) {
        int next = NextPos(p);
        if (next > pos)
            return p;
        p = next;
    }
    return p;
}

// In "ab\r\ncd" the start for position 5 is 4, just after the LF, and the end for position 0 is 2,
// just before the CR. A single-line buffer is one line whatever it holds.
int TEditBuffer::LineStart(int pos) const
{
    if (!MultiLine)
        return 0;
    // Bytes of line breaks are below 0x40, so they never are trail bytes.
    int p = std::clamp(pos, 0, m_text.Length());
    while (p > 0 && m_text[p] != '\n' && m_text[p] != '\r')
        --p;
    return p;
}

int TEditBuffer::LineEnd(int pos) const
{
    int n = m_text.Length();
    if (!MultiLine)
        return n;
    int p = std::clamp(pos, 0, n);
    while (p < n && m_text[p + 1] != '\r' && m_text[p + 1] != '\n')
        ++p;
    return p;
}

void TEditBuffer::SetSelStart(int pos)
{
    m_anchor = m_caret = Snap(pos);
    m_lead = -1;
}

// Selects from the current start, leaving the caret at the end. A negative length counts as 0, and
// an end inside a character moves back to that character's start.
void TEditBuffer::SetSelLength(int length)
{
    int start = SelStart();
    m_anchor = start;
    m_caret = Snap(start + std::max(0, length));
}

void TEditBuffer::SelectAll()
{
    m_anchor = 0;
    m_caret = m_text.Length();
}

void TEditBuffer::MoveCaret(int pos, bool extend)
{
    m_caret = Snap(pos);
    if (!extend)
        m_anchor = m_caret;
    m_lead = -1;
}

// Puts s in place of the selection and the caret behind it. An empty s deletes the selection. The
// result is false only when there was nothing to delete and nothing to insert.
bool TEditBuffer::ReplaceSelection(AnsiString s)
{
    if (!MultiLine) {
        // A single-line buffer takes only what comes before the first line break, so pasted text
        // loses its other lines.
        for (int i = 1; i <= s.Length(); ++i)
            if (s[i] == '\r' || s[i] == '\n') {
                s.SetLength(i - 1);
                break;
            }
    }
    s = ApplyCase(s);
    int start = SelStart();
    int length = SelLength();
    if (MaxLength > 0) {
        // The selected bytes are about to go, so they count as free: with MaxLength 10, 8 bytes of
        // text and 3 selected, 5 may go in. Text already over the limit leaves room 0, not a
        // negative number.
        int room = std::max(0, MaxLength - (m_text.Length() - length));
        s = TruncateToBytes(s, room);
    }
    if (length == 0 && s.IsEmpty())
        return false;
    m_text.Delete(start + 1, length);
    m_text.Insert(s, start + 1);
    m_anchor = m_caret = start + s.Length();
    return true;
}

// The answer means "text changed", as for Cut and Paste, so copying gives false.
bool TEditBuffer::Copy(bool canCopy) const
{
    if (canCopy && SelLength() > 0)
        Clipboard()->SetAsText(SelText());
    return false;
}

bool TEditBuffer::Cut(bool readOnly, bool canCopy)
{
    if (readOnly || !canCopy || SelLength() == 0)
        return false;
    Clipboard()->SetAsText(SelText());
    return ReplaceSelection(AnsiString());
}

bool TEditBuffer::Paste(bool readOnly)
{
    if (readOnly || !Clipboard()->HasFormat(CF_TEXT))
        return false;
    return ReplaceSelection(Clipboard()->AsText());
}

TEditKeyResult TEditBuffer::KeyDown(WORD key, TShiftState shift, bool readOnly, bool canCopy)
{
    bool extend = shift.Contains(ssShift);
    bool ctrl = shift.Contains(ssCtrl);
    auto moved = [this](int pos, bool ext) {
        MoveCaret(pos, ext);
        return TEditKeyResult::Moved;
    };
    // Moved also stands for a key that was handled without changing the text, None for one that
    // was not handled here.
    auto changed = [](bool c) { return c ? TEditKeyResult::Changed : TEditKeyResult::Moved; };
    switch (key) {
    case VK_LEFT:
        // Without Shift, an arrow key first collapses a selection to its edge on that side instead
        // of moving by a character.
        if (!extend && SelLength() > 0)
            return moved(SelStart(), false);
        return moved(PrevPos(m_caret), extend);
    case VK_RIGHT:
        if (!extend && SelLength() > 0)
            return moved(SelStart() + SelLength(), false);
        return moved(NextPos(m_caret), extend);
    case VK_HOME:
        return moved(ctrl ? 0 : LineStart(m_caret), extend);
    case VK_END:
        return moved(ctrl ? m_text.Length() : LineEnd(m_caret), extend);
    case VK_DELETE:
        if (extend)
            return changed(Cut(readOnly, canCopy));
        if (readOnly)
            return TEditKeyResult::Moved;
        // With nothing selected, the next character is selected and then deleted. At the end of
        // the text NextPos does not move, so the result is Moved.
        if (SelLength() == 0)
            m_caret = NextPos(m_caret);
        return changed(ReplaceSelection(AnsiString()));
    case VK_INSERT:
        if (ctrl)
            return changed(Copy(canCopy));
        if (extend)
            return changed(Paste(readOnly));
        return TEditKeyResult::None;
    default:
        return TEditKeyResult::None;
    }
}

// Takes one byte at a time, so a double-byte character arrives in two calls: the first is stored
// in m_lead, the second completes it.
TEditKeyResult TEditBuffer::Char(char c, bool readOnly, bool canCopy)
{
    auto changed = [](bool c) { return c ? TEditKeyResult::Changed : TEditKeyResult::Moved; };
    auto uc = static_cast<unsigned char>(c);
    // This comes before the other tests because a trail byte may itself look like a lead byte.
    if (m_lead >= 0) {
        // The trail byte of a double-byte character: both go in as one.
        char pair[2] = {static_cast<char>(m_lead), c};
        m_lead = -1;
        if (readOnly)
            return TEditKeyResult::Moved;
        // A character that does not fit whole is refused whole.
        if (MaxLength > 0 && m_text.Length() - SelLength() + 2 > MaxLength)
            return TEditKeyResult::Moved;
        return changed(ReplaceSelection(AnsiString(pair, 2)));
    }
    switch (uc) {
    case 1: // Ctrl+A
        SelectAll();
        return TEditKeyResult::Moved;
    case 3: // Ctrl+C
        return changed(Copy(canCopy));
    case 24: // Ctrl+X
        return changed(Cut(readOnly, canCopy));
    case 22: // Ctrl+V
        return changed(Paste(readOnly));
    case 8: // Backspace
        if (readOnly)
            return TEditKeyResult::Moved;
        // As with Delete, the character is first selected, here by moving the anchor back, so a CR
        // LF or a double-byte character goes as one.
        if (SelLength() == 0)
            m_anchor = PrevPos(m_caret);
        return changed(ReplaceSelection(AnsiString()));
    default:
        break;
    }
    if (uc < ' ' && !(MultiLine && (uc == '\t' || uc == '\r' || uc == '\n')))
        return TEditKeyResult::None;
    // The lead byte is kept even when read-only; otherwise the trail byte would be taken for a
    // character of its own.
    if (IsLeadByte(uc)) {
        m_lead = uc;
        return TEditKeyResult::Moved;
    }
    if (readOnly)
        return TEditKeyResult::Moved;
    AnsiString s = uc == '\r' || uc == '\n' ? AnsiString("\r\n") : AnsiString(c);
    // Enter counts as two bytes: with MaxLength 5 and 4 bytes of text it is refused here, whereas
    // ReplaceSelection would shorten it to fit.
    if (MaxLength > 0 && m_text.Length() - SelLength() + s.Length() > MaxLength)
        return TEditKeyResult::Moved;
    return changed(ReplaceSelection(s));
}

AnsiString ShownText(const TEditBuffer& buffer, int from, int to, char passwordChar)
{
    if (passwordChar == 0)
        return buffer.Text().SubString(from + 1, to - from);
    AnsiString shown;
    // One mark for each character, not each byte: two double-byte characters show as two marks.
    for (int p = from; p < to; p = buffer.NextPos(p))
        shown += passwordChar;
    return shown;
}

// Draws one stretch of text, then paints its selected part over it. Offsets on screen are measured
// on the shown text, so selection and caret also fit a masked password.
void PaintEditText(TCanvas* c, const TEditBuffer& buffer, int from, int to, TPoint at, int lineHeight, const TEditLook& look)
{
    auto width = [&](int a, int b) { return c->TextWidth(ShownText(buffer, a, b, look.PasswordChar)); };
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(look.TextColor);
    c->TextOut(at.X, at.Y, ShownText(buffer, from, to, look.PasswordChar));
    // Cuts the selection down to this stretch: for 0 to 5 with 3 to 9 selected, 3 to 5 is
    // highlighted. A selection elsewhere leaves selFrom not below selTo, and nothing is drawn.
    int selFrom = std::max(from, buffer.SelStart());
    int selTo = std::min(to, buffer.SelStart() + buffer.SelLength());
    if (look.ShowSelection && selFrom < selTo) {
        int x1 = at.X + width(from, selFrom);
        int x2 = at.X + width(from, selTo);
        c->Brush()->SetColor(clHighlight);
        c->FillRect(Rect(x1, at.Y, x2, at.Y + lineHeight));
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(clHighlightText);
        c->TextOut(x1, at.Y, ShownText(buffer, selFrom, selTo, look.PasswordChar));
    }
    int caret = buffer.Caret();
    // Both ends count, so the caret also shows behind the last character.
    if (look.ShowCaret && caret >= from && caret <= to) {
        int cx = at.X + width(from, caret);
        c->Pen()->SetColor(clWindowText);
        c->MoveTo(cx, at.Y);
        c->LineTo(cx, at.Y + lineHeight);
    }
}

} // namespace detail
