/*
 * Parses an edit mask into one slot per shown character and uses the slots to format, filter and
 * edit text. A slot is either a literal or a data position with a kind and a letter case. The rule
 * object works on a text buffer handed to it, and the edit control forwards keys to it. Two forms
 * of the text exist: the shown one, with literals and blanks in place, and the value, which Format
 * turns into the shown form and TextOf reads back.
 */
#include "platform/ui/stdctrls/Mask.h"

#include "platform/rtl/CodePage.h"

#include <cctype>

// Splits off the trailing fields first, then turns the rest into slots. From "!99/99;1;_" come
// saved literals, the blank '_' and five slots: two digits, a slash, two digits. If there is just
// one field, it is the save flag and the blank stays a space.
void TEditMaskRule::SetMask(const AnsiString& mask)
{
    m_mask = mask;
    m_slots.clear();
    m_saveLiterals = true;
    m_blank = ' ';
    std::string m = mask.str();
    // The last two ';' fields, when present, are the save flag and the blank.
    std::size_t last = m.rfind(';');
    // A ';' behind a backslash is an escaped literal and does not start a field.
    if (last != std::string::npos && last > 0 && m[last - 1] != '\\') {
        std::string tail = m.substr(last + 1);
        std::string head = m.substr(0, last);
        std::size_t prev = head.rfind(';');
        if (prev != std::string::npos && (prev == 0 || head[prev - 1] != '\\')) {
            // Any text other than "0" means that literals are saved.
            m_saveLiterals = head.substr(prev + 1) != "0";
            if (!tail.empty())
                m_blank = tail[0];
            m = head.substr(0, prev);
        } else {
            m_saveLiterals = tail != "0";
            m = head;
        }
    }
    // The case mode applies to the data slots that follow, until another mark changes it; the
    // marks themselves take up no slot.
    int caseMode = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        char c = m[i];
        TSlot slot;
        switch (c) {
        case '!':
            continue;
        case '>':
            if (i + 1 < m.size() && m[i + 1] == '<') {
                caseMode = 0;
                ++i;
            } else {
                caseMode = 1;
            }
            continue;
        case '<':
            caseMode = -1;
            continue;
        case '\\':
            if (++i < m.size())
                slot.Literal = m[i];
            break;
        case '0': case '9': case '#': case 'L': case 'l': case 'A': case 'a': case 'C': case 'c':
            slot.Kind = c;
            slot.Case = caseMode;
            break;
        case '_':
            slot.Literal = ' ';
            break;
        default:
            slot.Literal = c;
            break;
        }
        m_slots.push_back(slot);
    }
}

// A slot holds one byte, so control characters and the lead bytes of double-byte characters are
// refused for every kind. The upper and lower case letters of a kind accept the same characters
// here, as do '0' and '9'; they differ in FirstEmptyRequired.
bool TEditMaskRule::Accepts(const TSlot& slot, char c) const
{
    auto u = static_cast<unsigned char>(c);
    if (u < ' ' || IsLeadByte(u))
        return false;
    switch (slot.Kind) {
    case '0': case '9': return std::isdigit(u) != 0;
    case '#': return std::isdigit(u) || c == '+' || c == '-';
    case 'L': case 'l': return std::isalpha(u) != 0;
    case 'A': case 'a': return std::isalnum(u) != 0;
    case 'C': case 'c': return true;
    default: return false;
    }
}

// The search includes pos itself. A start outside the mask yields -1, so callers may pass a
// position just before the first slot or just past the last.
int TEditMaskRule::DataSlot(int pos, bool back) const
{
    int n = static_cast<int>(m_slots.size());
    for (int i = pos; i >= 0 && i < n; i += back ? -1 : 1)
        if (m_slots[static_cast<std::size_t>(i)].Kind)
            return i;
    return -1;
}

AnsiString TEditMaskRule::Format(const AnsiString& text) const
{
    // Saved literals: the text lines up with the mask position by position;
    // else its characters fill the data positions in turn.
    std::string out;
    // Counts from 1, as AnsiString is indexed. For "99/99" both "12/34" with saved literals and
    // "1234" without them give "12/34".
    int next = 1;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const TSlot& slot = m_slots[i];
        if (!slot.Kind) {
            out += slot.Literal;
            // A saved literal takes up a character of the text, which is skipped in favour of the
            // mask's own.
            if (m_saveLiterals)
                ++next;
            continue;
        }
        // Past the end of the text a space stands in; digit and letter slots refuse it and show
        // the blank.
        char c = next <= text.Length() ? text[next] : ' ';
        ++next;
        out += Accepts(slot, c) ? Cased(slot, c) : m_blank;
    }
    return AnsiString(out);
}

char TEditMaskRule::Cased(const TSlot& slot, char c) const
{
    auto u = static_cast<unsigned char>(c);
    return slot.Case > 0 ? static_cast<char>(std::toupper(u)) : slot.Case < 0 ? static_cast<char>(std::tolower(u)) : c;
}

// Takes text in the shown form, so position i belongs to slot i whether or not literals are saved.
// Literals come from the mask whatever the text holds, refused characters become blanks, and the
// result has one character per slot.
AnsiString TEditMaskRule::FromEditText(const AnsiString& text) const
{
    std::string shown;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const TSlot& slot = m_slots[i];
        char c = static_cast<int>(i) < text.Length() ? text[static_cast<int>(i) + 1] : m_blank;
        shown += slot.Kind ? (Accepts(slot, c) ? c : m_blank) : slot.Literal;
    }
    return AnsiString(shown);
}

// Turns blanks into spaces, so that the value does not depend on the blank character. With the
// blank '_', "12/3_" becomes "12/3 " when literals are saved and "123 " when they are not.
AnsiString TEditMaskRule::TextOf(const AnsiString& shown) const
{
    std::string out;
    for (std::size_t i = 0; i < m_slots.size() && static_cast<int>(i) < shown.Length(); ++i) {
        const TSlot& slot = m_slots[i];
        char c = shown[static_cast<int>(i) + 1];
        if (!slot.Kind) {
            if (m_saveLiterals)
                out += c;
            continue;
        }
        out += c == m_blank ? ' ' : c;
    }
    return AnsiString(out);
}

// Clears the data positions from `from` up to but not including `to` and leaves literals standing,
// so the length stays the same. The result tells whether anything changed; the caret is put back
// after SetText.
bool TEditMaskRule::Blank(detail::TEditBuffer& buffer, int from, int to) const
{
    AnsiString text = buffer.Text();
    bool changed = false;
    for (int i = from; i < to && i < text.Length() && i < Length(); ++i)
        if (m_slots[static_cast<std::size_t>(i)].Kind && text[i + 1] != m_blank) {
            text[i + 1] = m_blank;
            changed = true;
        }
    if (changed) {
        int caret = buffer.SelStart();
        buffer.SetText(text);
        buffer.SetSelStart(caret);
    }
    return changed;
}

// Returns whether the text changed, which may be true even for a refused character if a selection
// was blanked first.
bool TEditMaskRule::Type(detail::TEditBuffer& buffer, char c) const
{
    auto u = static_cast<unsigned char>(c);
    int start = buffer.SelStart();
    int length = buffer.SelLength();
    if (u == 8) {
        // Backspace without a selection steps over literals: in "12/34" with the caret at 3 it
        // passes the slash and clears the 2 at position 1. With no data position to the left it
        // does nothing.
        int from = length > 0 ? start : DataSlot(start - 1, true);
        if (from < 0)
            return false;
        buffer.SetSelStart(from);
        bool changed = Blank(buffer, from, length > 0 ? start + length : from + 1);
        buffer.SetSelStart(from);
        return changed;
    }
    if (u < ' ')
        return false;
    bool changed = length > 0 && Blank(buffer, start, start + length);
    // A caret standing on a literal moves on to the next data position before the character is
    // tested.
    int pos = DataSlot(start, false);
    if (pos >= 0 && pos < buffer.Text().Length() && Accepts(m_slots[static_cast<std::size_t>(pos)], c)) {
        AnsiString text = buffer.Text();
        text[pos + 1] = Cased(m_slots[static_cast<std::size_t>(pos)], c);
        buffer.SetText(text);
        // The caret goes on to the next position that takes a character.
        int next = DataSlot(pos + 1, false);
        // After a digit typed at position 1 of "99/99" the caret lands at 3, past the slash; after
        // the last data position it goes to the end.
        buffer.SetSelStart(next >= 0 ? next : text.Length());
        return true;
    }
    buffer.SetSelStart(start);
    return changed;
}

// Without a selection just the character at the caret is cleared. On a literal or an existing
// blank nothing changes and the result is false. Characters to the right do not move up.
bool TEditMaskRule::Delete(detail::TEditBuffer& buffer) const
{
    int from = buffer.SelStart();
    int to = buffer.SelLength() > 0 ? from + buffer.SelLength() : from + 1;
    buffer.SetSelStart(from);
    return Blank(buffer, from, to);
}

// Returns a 0-based position that can serve as the caret, or -1. The kinds '0', 'L', 'A' and 'C'
// must be filled; '9', '#' and the lower case letters may stay blank.
int TEditMaskRule::FirstEmptyRequired(const AnsiString& shown) const
{
    for (std::size_t i = 0; i < m_slots.size() && static_cast<int>(i) < shown.Length(); ++i) {
        char kind = m_slots[i].Kind;
        bool required = kind == '0' || kind == 'L' || kind == 'A' || kind == 'C';
        if (required && shown[static_cast<int>(i) + 1] == m_blank)
            return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------
// TCustomMaskEdit

void TCustomMaskEdit::SetEditMask(const AnsiString& mask)
{
    if (mask == m_rule.Mask())
        return;
    // Read while the old mask is still in force, since Text depends on the rule; the value is then
    // formatted anew for the new mask.
    AnsiString text = Text();
    m_rule.SetMask(mask);
    m_buffer.MaxLength = m_rule.Length();
    SetText(text);
}

void TCustomMaskEdit::SetEditText(const AnsiString& text)
{
    // Calls the base method directly, because this class's SetText would run the finished text
    // through Format again.
    TCustomEdit::SetText(IsMasked() ? m_rule.FromEditText(text) : text);
}

AnsiString TCustomMaskEdit::GetText() const
{
    return IsMasked() ? m_rule.TextOf(m_buffer.Text()) : TCustomEdit::GetText();
}

void TCustomMaskEdit::SetText(const AnsiString& text)
{
    TCustomEdit::SetText(IsMasked() ? m_rule.Format(text) : text);
}

void TCustomMaskEdit::KeyDown(WORD& key, TShiftState shift)
{
    if (!IsMasked() || key != VK_DELETE) {
        inherited::KeyDown(key, shift);
        return;
    }
    // Skips the plain edit's handling, which knows nothing of slots, but still runs the general
    // key handling. That may set key to 0 to swallow it.
    TWinControl::KeyDown(key, shift);
    if (key == 0 || ReadOnly())
        return;
    // Even without a change of text the caret or selection may have moved, so a repaint is needed.
    if (m_rule.Delete(m_buffer))
        UserChanged();
    else
        Invalidate();
}

void TCustomMaskEdit::KeyPress(char& key)
{
    auto u = static_cast<unsigned char>(key);
    // Copying and the keys of a plain edit work as there.
    if (!IsMasked() || u == 3) {
        inherited::KeyPress(key);
        return;
    }
    // As in KeyDown, the plain edit is passed by, so the character enters the buffer through the
    // rule alone.
    TWinControl::KeyPress(key);
    if (key == 0 || ReadOnly())
        return;
    if (m_rule.Type(m_buffer, key))
        UserChanged();
    else
        Invalidate();
}

void TCustomMaskEdit::ValidateEdit()
{
    if (!IsMasked())
        return;
    int empty = m_rule.FirstEmptyRequired(m_buffer.Text());
    if (empty >= 0) {
        // The caret is placed on the gap before the exception leaves, so the user sees where input
        // is lacking.
        m_buffer.SetSelStart(empty);
        Invalidate();
        throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
    }
}

void TCustomMaskEdit::DoExit()
{
    // A failure keeps the focus here (the form takes it back) and goes on.
    ValidateEdit();
    // Not reached when ValidateEdit throws, so the inherited exit handling runs just for a
    // complete entry.
    inherited::DoExit();
}

void TMaskEdit::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TMaskEdit>()
        .String("EditMask", &TMaskEdit::EditMask, &TMaskEdit::SetEditMask)
        .String("EditText", &TMaskEdit::EditText, &TMaskEdit::SetEditText);
}
