/*
 * Implements single-line and multi-line text boxes on top of a buffer that holds the text, the
 * caret and the selection. Keys, characters and clipboard commands go to the buffer, and the
 * result it hands back decides between change notifications and a mere repaint. The memo reuses
 * the edit's buffer, change path and line painter, and adds a breakdown into visual rows that is
 * computed afresh for painting, vertical caret moves and clicks. Scroll offsets are brought into
 * line with the caret while painting, so code that moves the caret just invalidates. Buffer
 * positions are zero-based, while indexing the text string is one-based.
 */
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/stdctrls/StdCtrls_p.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TCustomEdit

void TCustomEdit::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetTabStop(true);
    // Text boxes keep their window colour whatever their parent's is.
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 21);
}

void TCustomEdit::Destroy()
{
    // The canvas is released while the control still exists, before the base class tears it down.
    m_canvas.Free();
    inherited::Destroy();
}

void TCustomEdit::SetText(const AnsiString& text)
{
    // The old text is compared with what the buffer holds afterwards, not with the argument,
    // because the buffer may store a different text, for instance under a case rule. If nothing
    // changed, no notification is raised and the modified flag and scroll offset stay as they
    // were.
    AnsiString old = m_buffer.Text();
    m_buffer.SetText(text);
    if (m_buffer.Text() == old)
        return;
    // Text set by the program counts as unmodified. The flag is cleared before the notifications,
    // so an OnChange handler already sees the new state.
    m_modified = false;
    m_scrollX = 0;
    Perform(CM_TEXTCHANGED);
    Change();
}

void TCustomEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomEdit::UserChanged()
{
    // Counterpart of SetText's ending: the edit marks the text as modified. The flag comes first
    // here too, so that handlers can read it.
    m_modified = true;
    Perform(CM_TEXTCHANGED);
    Change();
}

void TCustomEdit::Apply(detail::TEditKeyResult result)
{
    // A change raises the notifications, a caret or selection move needs a repaint, and other
    // results are left without effect.
    if (result == detail::TEditKeyResult::Changed)
        UserChanged();
    else if (result == detail::TEditKeyResult::Moved)
        Invalidate();
}

void TCustomEdit::SetSelStart(int pos)
{
    m_buffer.SetSelStart(pos);
    Invalidate();
}

void TCustomEdit::SetSelLength(int length)
{
    m_buffer.SetSelLength(length);
    Invalidate();
}

void TCustomEdit::SetSelText(const AnsiString& text)
{
    // The read-only flag is not consulted here; ClearSelection tests it before calling.
    if (m_buffer.ReplaceSelection(text))
        UserChanged();
}

void TCustomEdit::SelectAll()
{
    m_buffer.SelectAll();
    Invalidate();
}

void TCustomEdit::ClearSelection()
{
    if (!m_readOnly)
        SetSelText(AnsiString());
}

void TCustomEdit::CopyToClipboard()
{
    // The clipboard commands are sent as the control characters of Ctrl+C (3), Ctrl+X (24) and
    // Ctrl+V (22), so they share one path with typed keys. The last argument is false while a
    // password character is set.
    Apply(m_buffer.Char(3, m_readOnly, m_passwordChar == 0));
}

void TCustomEdit::CutToClipboard()
{
    Apply(m_buffer.Char(24, m_readOnly, m_passwordChar == 0));
}

void TCustomEdit::PasteFromClipboard()
{
    Apply(m_buffer.Char(22, m_readOnly, m_passwordChar == 0));
}

void TCustomEdit::SetMaxLength(int value)
{
    // A negative limit is stored as 0, so -5 and 0 have the same effect.
    m_buffer.MaxLength = value < 0 ? 0 : value;
}

void TCustomEdit::SetReadOnly(bool value)
{
    if (value == m_readOnly)
        return;
    m_readOnly = value;
    Invalidate();
}

void TCustomEdit::SetCharCase(TEditCharCase value)
{
    if (value == m_buffer.CharCase)
        return;
    // The rule must be in place before the text is set again. If it alters the text, SetText
    // treats that as a change by the program: OnChange fires and the modified flag is cleared.
    m_buffer.CharCase = value;
    // The text is set again under the new rule, as the platform's control
    // does when its style changes.
    SetText(Text());
}

void TCustomEdit::SetPasswordChar(char value)
{
    if (value == m_passwordChar)
        return;
    m_passwordChar = value;
    Invalidate();
}

void TCustomEdit::SetHideSelection(bool value)
{
    if (value == m_hideSelection)
        return;
    m_hideSelection = value;
    Invalidate();
}

void TCustomEdit::SetBorderStyle(TBorderStyle value)
{
    if (value == m_borderStyle)
        return;
    m_borderStyle = value;
    Invalidate();
}

void TCustomEdit::KeyDown(WORD& key, TShiftState shift)
{
    // The inherited handling goes first and may set the key to zero, which marks it as consumed;
    // the buffer then does not see it. KeyPress follows the same rule.
    inherited::KeyDown(key, shift);
    if (key != 0)
        Apply(m_buffer.KeyDown(key, shift, m_readOnly, m_passwordChar == 0));
}

void TCustomEdit::KeyPress(char& key)
{
    inherited::KeyPress(key);
    if (key != 0)
        Apply(m_buffer.Char(key, m_readOnly, m_passwordChar == 0));
}

void TCustomEdit::DoEnter()
{
    // Entering by the keyboard selects the text; a click places the caret.
    if (m_autoSelect && !m_mouseFocusing)
        m_buffer.SelectAll();
    // The selection is made before the inherited call, so whatever that call triggers already
    // finds the text selected.
    Invalidate();
    inherited::DoEnter();
}

void TCustomEdit::WndProc(TMessage& m)
{
    // The canvas holder looks at the message first and calls Paint through the callback; when it
    // reports the message as handled, nothing else is to be done.
    if (m_canvas.Handle(m, this, [this] { Paint(); }))
        return;
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The flag is up just while the button message is being handled. Focus gained during that
        // time reaches DoEnter with the flag set, which keeps the click from selecting the whole
        // text.
        TRestore focusing(m_mouseFocusing, true);
        inherited::WndProc(m);
        return;
    }
    // Focus and the enabled state decide the caret, the selection and the text colour in
    // PaintLine, so both messages need a repaint besides the inherited handling.
    case CM_EXIT:
    case CM_ENABLEDCHANGED:
        Invalidate();
        break;
    default:
        break;
    }
    inherited::WndProc(m);
}

AnsiString TCustomEdit::Shown(int from, int to) const
{
    return detail::ShownText(m_buffer, from, to, m_passwordChar);
}

int TCustomEdit::TextX(TCanvas* c, int from, int to) const
{
    // Measures the text as displayed, so a masked password is measured by its mask characters and
    // positions agree with what is painted.
    return c->TextWidth(Shown(from, to));
}

int TCustomEdit::PositionAt(int from, int to, int x)
{
    TCanvas* c = Canvas();
    c->SetFont(Font());
    // Finds the position whose x is nearest, starting with the distance of the range's own start.
    // With characters 8 wide, x = 11 gives distances 11, 3 and 5, hence position 1. At x = 12
    // positions 1 and 2 are equally far, and the strict comparison keeps the earlier one.
    int best = from;
    int bestDistance = x < 0 ? -x : x;
    for (int p = from; p < to;) {
        p = m_buffer.NextPos(p);
        // A step may cover more than one byte; one that would pass the end is dropped, so the
        // result stays within the range.
        if (p > to)
            break;
        int d = TextX(c, from, p) - x;
        if (d < 0)
            d = -d;
        if (d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

TRect TCustomEdit::TextRect() const
{
    // Leaves two pixels for the frame and one more at the left and right. A bordered client area
    // of 121 by 21 gives Left 3, Top 2, Right 118 and Bottom 19.
    TRect r = ClientRect();
    if (m_borderStyle == bsSingle)
        InflateRect(r, -2, -2);
    InflateRect(r, -1, 0);
    return r;
}

void TCustomEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        TRect tr = TextRect();
        // Subtracting the left edge and adding the scroll offset turns the client x into a
        // distance from the start of the text.
        int pos = PositionAt(0, m_buffer.Text().Length(), x - tr.Left + m_scrollX);
        m_buffer.MoveCaret(pos, shift.Contains(ssShift));
        Invalidate();
    }
    inherited::MouseDown(button, shift, x, y);
}

void TCustomEdit::MouseMove(TShiftState shift, int x, int y)
{
    // The whole text is measured as one line here, which does not suit a multi-line buffer.
    // Passing true extends the selection instead of dropping it.
    if (ControlState().Contains(csLButtonDown) && !m_buffer.MultiLine) {
        TRect tr = TextRect();
        m_buffer.MoveCaret(PositionAt(0, m_buffer.Text().Length(), x - tr.Left + m_scrollX), true);
        Invalidate();
    }
    inherited::MouseMove(shift, x, y);
}

void TCustomEdit::PaintLine(TCanvas* c, int from, int to, int x, int y, int lineHeight)
{
    // The caret needs the focus; the selection also shows without it unless m_hideSelection is
    // set.
    detail::TEditLook look;
    look.ShowSelection = Focused() || !m_hideSelection;
    look.ShowCaret = Focused();
    look.TextColor = Enabled() ? Font()->Color() : clGrayText;
    look.PasswordChar = m_passwordChar;
    detail::PaintEditText(c, m_buffer, from, to, {x, y}, lineHeight, look);
}

void TCustomEdit::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    if (m_borderStyle == bsSingle)
        detail::DrawSunkenFrame(c, r);
    TRect tr = TextRect();
    int lineHeight = c->TextHeight("Wg");
    // The caret stays in view.
    int caretX = TextX(c, 0, m_buffer.Caret());
    // With a text area 115 wide, no scrolling and the caret at 200, the offset becomes 86 and the
    // caret lands on column 114, the last visible one. A caret left of the offset is brought to
    // column 0.
    if (caretX - m_scrollX >= tr.Width())
        m_scrollX = caretX - tr.Width() + 1;
    if (caretX < m_scrollX)
        m_scrollX = caretX;
    TCanvasSaver saver(c);
    c->IntersectClipRect(tr);
    // The whole text is drawn from a start that may lie left of the area, and the clip cuts off
    // the rest. An area 17 high with lines of 13 puts the text 2 pixels down.
    PaintLine(c, 0, m_buffer.Text().Length(), tr.Left - m_scrollX, tr.Top + (tr.Height() - lineHeight) / 2, lineHeight);
}

void TEdit::DeclareProperties(TPropertyRegistrar& r)
{
    // OnChange is inherited, so its member pointer is cast to one of TEdit before it is
    // registered.
    r.For<TEdit>()
        .Boolean("AutoSelect", &TEdit::AutoSelect, &TEdit::SetAutoSelect).Default(1)
        .Enum("BorderStyle", TypeInfoTFormBorderStyle(), &TEdit::BorderStyle, &TEdit::SetBorderStyle).Default(bsSingle)
        .Enum("CharCase", TypeInfoTEditCharCase(), &TEdit::CharCase, &TEdit::SetCharCase).Default(ecNormal)
        .Boolean("HideSelection", &TEdit::HideSelection, &TEdit::SetHideSelection).Default(1)
        .Integer("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength).Default(0)
        .Ordinal("PasswordChar", TypeInfoChar(), &TEdit::PasswordChar, &TEdit::SetPasswordChar).Default(0)
        .Boolean("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly).Default(0)
        .Event("OnChange", static_cast<TNotifyEvent TEdit::*>(&TEdit::OnChange));
}

// ---------------------------------------------------------------------------
// TCustomMemo

void TCustomMemo::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Caret movement and line breaks depend on this flag, so it is set before the memo receives
    // text.
    m_buffer.MultiLine = true;
    SetAutoSelect(false);
    m_lines = New<detail::TMemoStrings>();
    // The strings object holds no lines of its own; it reads and rewrites the memo's text through
    // this pointer.
    m_lines->Memo = this;
    SetBounds(Left(), Top(), 185, 89);
}

void TCustomMemo::Destroy()
{
    // The strings object refers back to the memo, so it goes before the base class is destroyed.
    FreeAndNil(m_lines);
    inherited::Destroy();
}

TStrings* TCustomMemo::Lines() const
{
    return m_lines;
}

void TCustomMemo::SetLines(TStrings* lines)
{
    // The contents are copied; the memo keeps its own strings object and the caller keeps the
    // argument.
    m_lines->Assign(lines);
}

void TCustomMemo::SetWordWrap(bool value)
{
    if (value == m_wordWrap)
        return;
    m_wordWrap = value;
    // Visual rows are not cached, so a repaint is enough to wrap the text anew.
    Invalidate();
}

void TCustomMemo::SetScrollBars(TScrollStyle value)
{
    if (value == m_scrollBars)
        return;
    m_scrollBars = value;
    Invalidate();
}

void TCustomMemo::SetAlignment(TAlignment value)
{
    if (value == m_alignment)
        return;
    m_alignment = value;
    Invalidate();
}

unsigned TCustomMemo::DialogCode()
{
    // Characters and arrows are claimed unconditionally, Return and Tab according to the flags.
    // KeyPress tests the same flags again before a character reaches the buffer.
    unsigned code = DLGC_WANTCHARS | DLGC_WANTARROWS;
    if (m_wantReturns)
        code |= DLGC_WANTALLKEYS;
    if (m_wantTabs)
        code |= DLGC_WANTTAB;
    return code;
}

TPoint TCustomMemo::CaretPos() const
{
    const AnsiString& text = m_buffer.Text();
    int caret = m_buffer.Caret();
    int line = 0;
    for (int p = 0; p < caret;) {
        int next = m_buffer.NextPos(p);
        if (text[p + 1] == '\r' || text[p + 1] == '\n')
            ++line;
        p = next;
    }
    return {caret - m_buffer.LineStart(caret), line};
}

int TCustomMemo::LineHeight()
{
    // Key and mouse handlers call this outside painting, so the font is selected before measuring.
    Canvas()->SetFont(Font());
    return Canvas()->TextHeight("Wg");
}

std::vector<TCustomMemo::TVisualLine> TCustomMemo::VisualLines()
{
    // Rows leave out their break characters. Even an empty text gives one row, so callers can
    // clamp an index to size() - 1. Where a line wraps, the end of one row equals the start of the
    // next.
    TCanvas* c = Canvas();
    c->SetFont(Font());
    int width = TextRect().Width();
    std::vector<TVisualLine> lines;
    int n = m_buffer.Text().Length();
    int start = 0;
    for (;;) {
        int end = m_buffer.LineEnd(start);
        int from = start;
        // Greedy wrapping: as much as fits, broken after the last blank when
        // there is one.
        while (m_wordWrap && from < end && TextX(c, from, end) > width) {
            int p = from;
            int lastFit = from;
            int lastBlank = -1;
            while (p < end) {
                int next = m_buffer.NextPos(p);
                if (TextX(c, from, next) > width)
                    break;
                if (m_buffer.Text()[p + 1] == ' ')
                    lastBlank = next;
                lastFit = next;
                p = next;
            }
            // Without a blank the row ends after the last character that fits, and if none fits,
            // after one character, so that the loop moves on. "one two" at 8 pixels a character
            // and width 48 fits six characters; the blank makes the cut 4, giving rows 0 to 4 and
            // 4 to 7.
            int cut = lastBlank > from ? lastBlank : (lastFit > from ? lastFit : m_buffer.NextPos(from));
            lines.push_back({from, cut});
            from = cut;
        }
        lines.push_back({from, end});
        if (end >= n)
            break;
        // Steps over the line break to the start of the next line.
        start = m_buffer.NextPos(end);
    }
    return lines;
}

void TCustomMemo::MoveLine(int delta, bool extend)
{
    auto lines = VisualLines();
    // The search runs to the end, so a caret on a wrap point, which belongs to two rows, counts
    // for the later one.
    int caret = m_buffer.Caret();
    int current = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (caret >= lines[i].Start && caret <= lines[i].End)
            current = static_cast<int>(i);
    // Moves beyond the first or last row stop there. The caret then goes to the position in that
    // row nearest to its present x.
    int target = std::clamp(current + delta, 0, static_cast<int>(lines.size()) - 1);
    int x = TextX(Canvas(), lines[static_cast<std::size_t>(current)].Start, caret);
    const TVisualLine& t = lines[static_cast<std::size_t>(target)];
    m_buffer.MoveCaret(PositionAt(t.Start, t.End, x), extend);
    Invalidate();
}

void TCustomMemo::KeyDown(WORD& key, TShiftState shift)
{
    if (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT) {
        // Calls the window class directly: the edit's own handler would pass the key to the buffer
        // as well, and the caret would move by two rules.
        TWinControl::KeyDown(key, shift);
        if (key == 0)
            return;
        // Both lower limits matter: the inner one prevents a division by zero, the outer one keeps
        // a page move from standing still in a very low memo.
        int page = std::max(1, TextRect().Height() / std::max(1, LineHeight()));
        int delta = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -page : page;
        MoveLine(delta, shift.Contains(ssShift));
        return;
    }
    inherited::KeyDown(key, shift);
}

void TCustomMemo::KeyPress(char& key)
{
    if ((key == '\r' && !m_wantReturns) || (key == '\t' && !m_wantTabs)) {
        // An unwanted Return or Tab still gets the window's key handling but does not reach the
        // buffer.
        TWinControl::KeyPress(key);
        return;
    }
    inherited::KeyPress(key);
}

void TCustomMemo::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button != mbLeft) {
        inherited::MouseDown(button, shift, x, y);
        return;
    }
    auto lines = VisualLines();
    TRect tr = TextRect();
    // With top row 3, rows 13 high and a click 30 pixels down, the index is 3 + 2 = 5. The clamp
    // below sends clicks under the text to the last row.
    int index = m_topLine + (y - tr.Top) / std::max(1, LineHeight());
    index = std::clamp(index, 0, static_cast<int>(lines.size()) - 1);
    const TVisualLine& line = lines[static_cast<std::size_t>(index)];
    m_buffer.MoveCaret(PositionAt(line.Start, line.End, x - tr.Left), shift.Contains(ssShift));
    Invalidate();
    // Skips the edit's handler, which would place the caret again as if the text were one line.
    TWinControl::MouseDown(button, shift, x, y);
}

void TCustomMemo::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    if (BorderStyle() == bsSingle)
        detail::DrawSunkenFrame(c, r);
    TRect tr = TextRect();
    int bar = GetSystemMetrics(SM_CXVSCROLL);
    if (m_scrollBars == ssVertical || m_scrollBars == ssBoth) {
        c->Brush()->SetColor(clScrollBar);
        // The added pixel takes back the side margin of TextRect, so the bar touches the frame.
        c->FillRect(Rect(tr.Right + 1 - bar, tr.Top, tr.Right + 1, tr.Bottom));
    }
    if (m_scrollBars == ssHorizontal || m_scrollBars == ssBoth) {
        c->Brush()->SetColor(clScrollBar);
        c->FillRect(Rect(tr.Left - 1, tr.Bottom - bar, tr.Right + 1, tr.Bottom));
    }
    auto lines = VisualLines();
    int lineHeight = std::max(1, c->TextHeight("Wg"));
    int rows = std::max(1, tr.Height() / lineHeight);
    // The caret's line stays in view.
    int caret = m_buffer.Caret();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (caret >= lines[i].Start && caret <= lines[i].End) {
            int line = static_cast<int>(i);
            // With six rows in view from row 0 and the caret in row 8, the top row becomes 3, so
            // rows 3 to 8 show.
            if (line < m_topLine)
                m_topLine = line;
            if (line >= m_topLine + rows)
                m_topLine = line - rows + 1;
            break;
        }
    TCanvasSaver saver(c);
    c->IntersectClipRect(tr);
    int y = tr.Top;
    for (std::size_t i = static_cast<std::size_t>(m_topLine); i < lines.size() && y < tr.Bottom; ++i, y += lineHeight) {
        int x = tr.Left;
        if (m_alignment != taLeftJustify) {
            // The space left beside the row goes in front of it whole or by half: a row 60 wide in
            // an area of 100 starts at 40 or at 20.
            int free = tr.Width() - TextX(c, lines[i].Start, lines[i].End);
            x += m_alignment == taRightJustify ? free : free / 2;
        }
        PaintLine(c, lines[i].Start, lines[i].End, x, y, lineHeight);
    }
}

void TMemo::DeclareProperties(TPropertyRegistrar& r)
{
    // Lines is registered as an object property; assigning it goes through SetLines and copies the
    // contents.
    r.For<TMemo>()
        .Enum("Alignment", TypeInfoTAlignment(), &TMemo::Alignment, &TMemo::SetAlignment).Default(taLeftJustify)
        .Enum("BorderStyle", TypeInfoTFormBorderStyle(), &TMemo::BorderStyle, &TMemo::SetBorderStyle).Default(bsSingle)
        .Boolean("HideSelection", &TMemo::HideSelection, &TMemo::SetHideSelection).Default(1)
        .Class("Lines", &TMemo::Lines, &TMemo::SetLines)
        .Integer("MaxLength", &TMemo::MaxLength, &TMemo::SetMaxLength).Default(0)
        .Boolean("ReadOnly", &TMemo::ReadOnly, &TMemo::SetReadOnly).Default(0)
        .Enum("ScrollBars", TypeInfoTScrollStyle(), &TMemo::ScrollBars, &TMemo::SetScrollBars).Default(ssNone)
        .Boolean("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns).Default(1)
        .Boolean("WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs).Default(0)
        .Boolean("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap).Default(1)
        .Event("OnChange", static_cast<TNotifyEvent TMemo::*>(&TMemo::OnChange));
}
