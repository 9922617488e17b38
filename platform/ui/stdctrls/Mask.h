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

class TCustomMaskEdit : public TCustomEdit {
    KW_CLASS(TCustomMaskEdit, TCustomEdit)
public:
    const AnsiString& EditMask() const { return m_mask; }
    // Keeps the text (formatted again under the new mask).
    void SetEditMask(const AnsiString& mask);
    bool IsMasked() const { return !m_slots.empty(); }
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
    // One position of the mask: a literal, or a kind of character wanted.
    struct TSlot {
        char Kind = 0; // 0 for a literal, else the mask character
        char Literal = 0;
        int Case = 0;  // 1 upper, -1 lower
    };
    void Parse(const AnsiString& mask);
    bool Accepts(const TSlot& slot, char c) const;
    // The first position at or after pos (or before, with back) that takes
    // a character; -1 when none.
    int DataSlot(int pos, bool back) const;
    // Empties the data positions in [from, to).
    bool Blank(int from, int to);
    AnsiString Format(const AnsiString& text) const;

    AnsiString m_mask;
    std::vector<TSlot> m_slots;
    bool m_saveLiterals = true;
    char m_blank = ' ';
};

class TMaskEdit : public TCustomMaskEdit {
    KW_CLASS(TMaskEdit, TCustomMaskEdit)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};
