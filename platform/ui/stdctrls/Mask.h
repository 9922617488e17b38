#pragma once
// TMaskEdit: an edit box whose text follows an edit mask, such as the
// date, time and percent masks of the document fields ("9999/99/99;1; ").
//
//   ed->SetEditMask("99:99;1;_");
//   ed->EditText();                 // "__:__" while empty
//   ed->SetText("12:30");
//
// A mask has up to three fields separated by ';': the mask itself, "1" when
// Text keeps the literals (else Text holds only what was entered), and the
// character shown for an empty position (a blank by default). Mask
// characters: 0 digit, 9 optional digit, # optional digit or sign, L letter,
// l optional letter, A letter or digit, a optional one, C any character, c
// optional one; > and < turn what follows to upper or lower case, <> ends
// that; \ makes the next character a literal; ! keeps blanks where optional
// positions are empty (Text is not trimmed by its users); anything else is a
// literal. The user types over the positions (literals are skipped);
// Backspace and Delete empty them. Leaving the edit with a required
// position empty raises EDBEditError and keeps the focus.

#include "platform/ui/stdctrls/StdCtrls.h"

#include <vector>

KW_DECLARE_EXCEPTION(EDBEditError, Exception);

// The rule of an edit mask apart from any control: which positions take
// which characters, how a text is shown under it and what typing does to
// the shown text. A mask edit holds one, and so does a data-aware combo box
// whose field has an edit mask.
class TEditMaskRule {
public:
    void SetMask(const AnsiString& mask);
    const AnsiString& Mask() const { return m_mask; }
    bool IsMasked() const { return !m_slots.empty(); }
    // The number of positions: the length of every shown text.
    int Length() const { return static_cast<int>(m_slots.size()); }

    // The shown text of a text: with saved literals position by position,
    // else its characters fill the data positions in turn.
    AnsiString Format(const AnsiString& text) const;
    // The shown text of an edit text given position by position.
    AnsiString FromEditText(const AnsiString& text) const;
    // The text of a shown text: with literals saved, the shown text with
    // blanks for empty positions; without, only the positions' characters.
    AnsiString TextOf(const AnsiString& shown) const;

    // A character typed into the shown text of buffer at its caret: over
    // the selection (emptied first), into the first data position at or
    // after the caret when the character fits it, the caret going on to the
    // next one. Backspace (8) empties the position before the caret, or the
    // selection. Answers whether the text changed.
    bool Type(detail::TEditBuffer& buffer, char c) const;
    // Delete: empties the selection, or the position at the caret.
    bool Delete(detail::TEditBuffer& buffer) const;
    // The first required position left empty in a shown text; -1 when none.
    int FirstEmptyRequired(const AnsiString& shown) const;

private:
    // One position of the mask: a literal, or a kind of character wanted.
    struct TSlot {
        char Kind = 0; // 0 for a literal, else the mask character
        char Literal = 0;
        int Case = 0;  // 1 upper, -1 lower
    };
    bool Accepts(const TSlot& slot, char c) const;
    char Cased(const TSlot& slot, char c) const;
    // The first position at or after pos (or before, with back) that takes
    // a character; -1 when none.
    int DataSlot(int pos, bool back) const;
    // Empties the data positions in [from, to) of the buffer's text.
    bool Blank(detail::TEditBuffer& buffer, int from, int to) const;

    AnsiString m_mask;
    std::vector<TSlot> m_slots;
    bool m_saveLiterals = true;
    char m_blank = ' ';
};

class TCustomMaskEdit : public TCustomEdit {
    KW_CLASS(TCustomMaskEdit, TCustomEdit)
public:
    const AnsiString& EditMask() const { return m_rule.Mask(); }
    // Keeps the text (formatted again under the new mask).
    void SetEditMask(const AnsiString& mask);
    bool IsMasked() const { return m_rule.IsMasked(); }
    // The text as shown: literals in place, empty positions as the blank
    // character.
    AnsiString EditText() const { return m_buffer.Text(); }
    void SetEditText(const AnsiString& text);

    // With literals saved: the shown text with blanks for empty positions;
    // without: only the positions' characters (blanks for empty ones).
    AnsiString GetText() const override;
    void SetText(const AnsiString& text) override;

    // Raises EDBEditError when a required position is empty.
    virtual void ValidateEdit();

protected:
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoExit() override;

private:
    TEditMaskRule m_rule;
};

class TMaskEdit : public TCustomMaskEdit {
    KW_CLASS(TMaskEdit, TCustomMaskEdit)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};
