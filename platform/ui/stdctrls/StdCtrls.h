#pragma once
// The stock input controls: label, edit box, memo, push button, check box,
// radio button, combo box and list box.
//
// They behave as the desktop's native controls do for the code that uses
// them (caret and selection, typing of double-byte characters, dialog keys,
// accelerators, selection notifications), but each one is a plain control
// of this layer that paints itself through TCanvas, so all of it runs and is
// tested headless.
//
//   auto* ed = New<TEdit>(form);
//   ed->SetParent(form);
//   ed->SetMaxLength(10);          // code-page bytes, never half a character
//   ed->OnChange = MakeEvent(this, &TfrmMain::edChange);
//   ed->SetText(GB("检验"));        // OnChange fires here too
//
// Text is code-page bytes. Positions (SelStart, caret) are 0-based byte
// offsets that never fall inside a double-byte character; a double-byte
// character typed arrives as two WM_CHAR bytes, lead then trail, and is
// taken as one.
//
// TCustomX classes expose the behaviour; TX classes publish the properties
// that layouts and the property helpers reach by name.

#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Controls.h"
#include "platform/ui/core/Forms.h"

#include <functional>
#include <vector>

namespace detail {
class TControlStrings;
class TMemoStrings;
} // namespace detail

// ---------------------------------------------------------------------------
// Types

enum TTextLayout { tlTop, tlCenter, tlBottom };
KW_ENUM_TYPEINFO(TTextLayout, tlTop, tlCenter, tlBottom)

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
KW_ENUM_TYPEINFO(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase)

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
KW_ENUM_TYPEINFO(TScrollStyle, ssNone, ssHorizontal, ssVertical, ssBoth)

// What the user did on a scroll bar: an arrow (a line), the track beside the
// box (a page), the box dragged (scTrack while it moves, scPosition where it
// was let go).
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
KW_ENUM_TYPEINFO(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed)

// csDropDown: an edit field with a list that drops down; csSimple: an edit
// field with the list always shown under it; csDropDownList: no edit field,
// only a choice from the list; the two owner-drawn styles are drop-down lists
// whose items the program draws (fixed or per-item heights).
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
KW_ENUM_TYPEINFO(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable)

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
KW_ENUM_TYPEINFO(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable)

// What an owner-drawn item is: selected, focused (it gets the focus
// rectangle after it is drawn), the edit field of a combo box...
enum TOwnerDrawStateItem { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odComboBoxEdit };
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;

using TDrawItemEvent = TEvent<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = TEvent<void(TWinControl* Control, int Index, int& Height)>;

// ---------------------------------------------------------------------------
// The edit field model

namespace detail {

// What a key did to an edit field.
enum class TEditKeyResult { None, Moved, Changed };

// The text, caret and selection of an edit field: the edit box, the memo and
// the edit part of a combo box share it. The selection runs from the anchor
// to the caret; typing replaces it.
class TEditBuffer {
public:
    const AnsiString& Text() const { return m_text; }
    // Replaces the whole text (the case rule applies, MaxLength does not, as
    // for the platform's controls); the caret goes to the start.
    void SetText(const AnsiString& text);

    int SelStart() const { return m_anchor < m_caret ? m_anchor : m_caret; }
    int SelLength() const { return m_anchor < m_caret ? m_caret - m_anchor : m_anchor - m_caret; }
    int Caret() const { return m_caret; }
    void SetSelStart(int pos);
    void SetSelLength(int length);
    void SelectAll();
    AnsiString SelText() const { return m_text.SubString(SelStart() + 1, SelLength()); }
    // Replaces the selection by s, cut to what MaxLength leaves room for
    // without splitting a character (a one-line field keeps s up to its
    // first line break); answers whether the text changed.
    bool ReplaceSelection(AnsiString s);
    // Moves the caret; with extend the anchor stays (Shift).
    void MoveCaret(int pos, bool extend);

    // Key handling. Navigation and Delete come as key downs; characters
    // (typed bytes, Backspace and the clipboard's Ctrl+C, Ctrl+X, Ctrl+V)
    // as WM_CHAR bytes. readOnly refuses every change; canCopy is false for
    // a password field.
    TEditKeyResult KeyDown(WORD key, TShiftState shift, bool readOnly, bool canCopy);
    TEditKeyResult Char(char c, bool readOnly, bool canCopy);
    // A lead byte waits for its trail byte.
    bool PendingLead() const { return m_lead >= 0; }

    // Character positions: the one after or before pos (a CR LF pair, a
    // double-byte character are one step).
    int NextPos(int pos) const;
    int PrevPos(int pos) const;
    // Snaps pos into the text and off the middle of a character.
    int Snap(int pos) const;
    // The start and end of the line that holds pos (multi-line fields).
    int LineStart(int pos) const;
    int LineEnd(int pos) const;

    int MaxLength = 0; // bytes; 0 is no limit
    TEditCharCase CharCase = ecNormal;
    bool MultiLine = false;

private:
    bool Cut(bool readOnly, bool canCopy);
    bool Copy(bool canCopy) const;
    bool Paste(bool readOnly);
    AnsiString ApplyCase(const AnsiString& s) const;

    AnsiString m_text;
    int m_anchor = 0;
    int m_caret = 0;
    int m_lead = -1; // a lead byte that waits for its trail byte
};

// The canvas of a windowed control that paints itself while keeping the
// platform's class tree (an edit box is a TWinControl, not a TCustomControl).
class TPaintedCanvas : public TControlCanvas {
public:
    // Paints through paint when m is WM_PAINT; answers whether it was.
    template<typename F>
    bool Handle(TMessage& m, const TControl* control, F&& paint)
    {
        if (m.Msg != WM_PAINT)
            return false;
        PaintWith(reinterpret_cast<TCanvas*>(m.WParam), control, paint);
        return true;
    }
};

} // namespace detail

// ---------------------------------------------------------------------------
// TCustomLabel, TLabel

// A caption on its parent. Its accelerator ("&x") focuses FocusControl; with
// AutoSize it takes the size of its text.
class TCustomLabel : public TGraphicControl {
    KW_CLASS(TCustomLabel, TGraphicControl)
public:
    void Create(TComponent* owner) override;

    // A pointer only; cleared when that control is freed.
    TWinControl* FocusControl() const { return m_focusControl; }
    void SetFocusControl(TWinControl* control);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return m_layout; }
    void SetLayout(TTextLayout value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool value);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool value);

    void WndProc(TMessage& message) override;

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;
    // Takes the size of the text (AutoSize); a right-aligned label keeps its
    // right edge.
    virtual void AdjustBounds();
    // The text drawn (override point of labels that show something else).
    virtual AnsiString GetLabelText() const { return Caption(); }
    void DoDrawText(TRect& rect, unsigned flags);

private:
    void DrawTextOn(TCanvas* canvas, TRect& rect, unsigned flags);

    TWinControl* m_focusControl = nullptr;
    bool m_autoSize = true;
    TAlignment m_alignment = taLeftJustify;
    TTextLayout m_layout = tlTop;
    bool m_transparent = false;
    bool m_wordWrap = false;
    bool m_showAccelChar = true;
};

class TLabel : public TCustomLabel {
    KW_CLASS(TLabel, TCustomLabel)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};

// ---------------------------------------------------------------------------
// TCustomEdit, TEdit

// A one-line edit box.
class TCustomEdit : public TWinControl {
    KW_CLASS(TCustomEdit, TWinControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    AnsiString GetText() const override { return m_buffer.Text(); }
    // Fires OnChange when the text differs; clears Modified.
    void SetText(const AnsiString& text) override;

    // Selection
    int SelStart() const { return m_buffer.SelStart(); }
    void SetSelStart(int pos);
    int SelLength() const { return m_buffer.SelLength(); }
    void SetSelLength(int length);
    AnsiString SelText() const { return m_buffer.SelText(); }
    // Replaces the selection (MaxLength applies, ReadOnly does not).
    void SetSelText(const AnsiString& text);
    void SelectAll();
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void Clear() { SetText(AnsiString()); }

    // Bytes of the code page; 0 is no limit. Limits what the user types
    // and pastes, not what the program sets.
    int MaxLength() const { return m_buffer.MaxLength; }
    void SetMaxLength(int value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);
    // Converts what is typed and set (double-byte characters stay whole).
    TEditCharCase CharCase() const { return m_buffer.CharCase; }
    void SetCharCase(TEditCharCase value);
    // Shown instead of each character; a password field gives nothing to
    // copy or cut.
    char PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(char value);
    // Entering by the keyboard selects all the text.
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool value) { m_autoSelect = value; }
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool value);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);
    // Set by every change the user makes; cleared when the program sets
    // the text.
    bool Modified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }

    void WndProc(TMessage& message) override;

    // Events
    TNotifyEvent OnChange;

protected:
    // Override points
    // The text changed (by the user or the program); fires OnChange.
    virtual void Change();
    unsigned DialogCode() override { return DLGC_WANTCHARS | DLGC_WANTARROWS; }
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoEnter() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    virtual void Paint();

    // The rectangle the text is drawn in.
    TRect TextRect() const;
    // Bytes [from, to) of the text as shown (a password character for each
    // character of a password field), and their width.
    AnsiString Shown(int from, int to) const;
    int TextX(TCanvas* c, int from, int to) const;
    // The position in [from, to] whose offset from `from` is nearest to x pixels.
    int PositionAt(int from, int to, int x);
    // Draws bytes [from, to) at (x, y) with the selection and the caret.
    void PaintLine(TCanvas* c, int from, int to, int x, int y, int lineHeight);
    // A user's change: Modified, then Change.
    void UserChanged();
    void Apply(detail::TEditKeyResult result);
    TCanvas* Canvas() const { return m_canvas.Get(); }

    detail::TEditBuffer m_buffer;
    int m_scrollX = 0; // pixels the text is scrolled to the left

private:

    detail::TPaintedCanvas m_canvas;
    bool m_readOnly = false;
    char m_passwordChar = 0;
    bool m_autoSelect = true;
    bool m_hideSelection = true;
    TBorderStyle m_borderStyle = bsSingle;
    bool m_modified = false;
    bool m_mouseFocusing = false;
};

class TEdit : public TCustomEdit {
    KW_CLASS(TEdit, TCustomEdit)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};

// ---------------------------------------------------------------------------
// TCustomMemo, TMemo

// A multi-line edit box. Lines is the text seen as a list of lines.
class TCustomMemo : public TCustomEdit {
    KW_CLASS(TCustomMemo, TCustomEdit)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TStrings* Lines() const;
    void SetLines(TStrings* lines);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool value);
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle value);
    // Enter types a line break (else it serves the form's default button).
    bool WantReturns() const { return m_wantReturns; }
    void SetWantReturns(bool value) { m_wantReturns = value; }
    // Tab types a tab (else it moves the focus).
    bool WantTabs() const { return m_wantTabs; }
    void SetWantTabs(bool value) { m_wantTabs = value; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    // The caret as line (Y) and byte column (X), both 0-based.
    TPoint CaretPos() const;

protected:
    unsigned DialogCode() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void Paint() override;

private:
    // The lines as drawn: each a byte range of the text, wrapped to the
    // width when WordWrap is on.
    struct TVisualLine {
        int Start = 0;
        int End = 0;
    };
    std::vector<TVisualLine> VisualLines();
    int LineHeight();
    // Moves the caret a line up or down, keeping its pixel column.
    void MoveLine(int delta, bool extend);

    detail::TMemoStrings* m_lines = nullptr;
    bool m_wordWrap = true;
    TScrollStyle m_scrollBars = ssNone;
    bool m_wantReturns = true;
    bool m_wantTabs = false;
    TAlignment m_alignment = taLeftJustify;
    int m_topLine = 0;
};

class TMemo : public TCustomMemo {
    KW_CLASS(TMemo, TCustomMemo)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};

// ---------------------------------------------------------------------------
// TButtonControl: the base of push buttons, check boxes and radio buttons

class TButtonControl : public TWinControl {
    KW_CLASS(TButtonControl, TWinControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;
    void WndProc(TMessage& message) override;

protected:
    // Override points
    // What a click of the user does (a mouse press released on the control,
    // or the space bar): a push button clicks, a check box toggles, a radio
    // button checks itself.
    virtual void UserClick() { Click(); }
    virtual bool GetChecked() const { return false; }
    virtual void SetChecked(bool) {}
    virtual void Paint() {}
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyUp(WORD& key, TShiftState shift) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void DoEnter() override;
    void DoExit() override;

    // While set, a change of the checked state fires no click.
    bool ClicksDisabled() const { return m_clicksDisabled; }
    void SetClicksDisabled(bool value) { m_clicksDisabled = value; }
    // The left button or the space bar holds the control down.
    bool Pressed() const;
    TCanvas* Canvas() const { return m_canvas.Get(); }
    // The caption in r by the DrawText flags, embossed grey when disabled.
    void DrawCaption(TCanvas* c, TRect r, unsigned flags);
    // A check or radio mark (drawn by drawMark in its rectangle) at one
    // side and the caption beside it, with the focus rectangle round it.
    void PaintBesideMark(bool markAtRight, const std::function<void(TCanvas*, const TRect&)>& drawMark);

private:
    detail::TPaintedCanvas m_canvas;
    bool m_clicksDisabled = false;
    bool m_spaceDown = false;
    bool m_mouseInside = false;
};

// ---------------------------------------------------------------------------
// TButton

// A push button. Its ModalResult closes a modal form; Default takes Enter
// and Cancel takes Escape from the form's dialog keys.
class TButton : public TButtonControl {
    KW_CLASS(TButton, TButtonControl)
public:
    void Create(TComponent* owner) override;

    // Sets the form's ModalResult to ModalResult, then fires OnClick (which
    // may put mrNone back to keep the form open).
    void Click() override;

    bool Default() const { return m_default; }
    void SetDefault(bool value);
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool value) { m_cancel = value; }
    TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(TModalResult value) { m_modalResult = value; }
    // The button Enter clicks now: the focused button, or the default one
    // while the focus is on a control that is not a button.
    bool Active() const;

    void WndProc(TMessage& message) override;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;
    // Draws the frame: a dark line round the active button, then raised
    // (sunken while pressed); answers the rectangle inside the dark line.
    TRect PaintFrame();
    // The focus rectangle inside that frame, when focused.
    void PaintFocus(const TRect& frame);

private:
    bool m_default = false;
    bool m_cancel = false;
    TModalResult m_modalResult = mrNone;
};

// ---------------------------------------------------------------------------
// TCustomCheckBox, TCheckBox

// A check box: unchecked, checked or (with AllowGrayed) grayed. Every change
// of the state fires OnClick, also one made by the program.
class TCustomCheckBox : public TButtonControl {
    KW_CLASS(TCustomCheckBox, TButtonControl)
public:
    void Create(TComponent* owner) override;

    TCheckBoxState State() const { return m_state; }
    void SetState(TCheckBoxState state);
    bool Checked() const { return m_state == cbChecked; }
    void SetChecked(bool value) override { SetState(value ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const { return m_allowGrayed; }
    void SetAllowGrayed(bool value) { m_allowGrayed = value; }
    // taRightJustify: the box at the left, the caption right of it;
    // taLeftJustify: the caption at the left, the box at the right edge.
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);

    void WndProc(TMessage& message) override;

protected:
    // The state after one click of the user: unchecked, grayed (with
    // AllowGrayed), checked, unchecked.
    virtual void Toggle();
    void UserClick() override { Toggle(); }
    bool GetChecked() const override { return Checked(); }
    void Paint() override;

private:
    TCheckBoxState m_state = cbUnchecked;
    bool m_allowGrayed = false;
    TAlignment m_alignment = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
    KW_CLASS(TCheckBox, TCustomCheckBox)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};

// ---------------------------------------------------------------------------
// TRadioButton

// A radio button. Checking one unchecks the other radio buttons of the same
// parent; becoming checked fires OnClick. It takes part in tab navigation
// only while checked, and a button that gets the focus is checked.
class TRadioButton : public TButtonControl {
    KW_CLASS(TRadioButton, TButtonControl)
public:
    void Create(TComponent* owner) override;

    bool Checked() const { return m_checked; }
    void SetChecked(bool value) override;
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);

    void WndProc(TMessage& message) override;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void UserClick() override { SetChecked(true); }
    bool GetChecked() const override { return m_checked; }
    void DoEnter() override;
    void Paint() override;

private:
    bool m_checked = false;
    TAlignment m_alignment = taRightJustify;
};

// ---------------------------------------------------------------------------
// TCustomListBox, TListBox

// A list of items to choose from, one or (MultiSelect) several. The
// owner-drawn styles leave the drawing of each item to DrawItem (OnDrawItem)
// on Canvas, set up with the list's font and colours (the highlight colours
// for a selected item). With more items than fit, a vertical scroll bar
// shows at the right (its arrows scroll a line, its track a page) and the
// mouse wheel scrolls the list, the selection kept.
class TCustomListBox : public TWinControl {
    KW_CLASS(TCustomListBox, TWinControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TStrings* Items() const;
    void SetItems(TStrings* items);
    void Clear();
    // The selected item (-1 when none); with MultiSelect the item that has
    // the focus rectangle. Setting it by program fires no event.
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    bool Selected(int index) const;
    void SetSelected(int index, bool value);
    int SelCount() const;
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool value);
    // With MultiSelect: Shift and Ctrl extend the selection (else each
    // click toggles an item).
    bool ExtendedSelect() const { return m_extendedSelect; }
    void SetExtendedSelect(bool value) { m_extendedSelect = value; }
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool value);
    TListBoxStyle Style() const { return m_style; }
    void SetStyle(TListBoxStyle value);
    // The height of an item: the font's line for lbStandard, the value set
    // for the owner-drawn styles (the start value of each item's own height
    // with lbOwnerDrawVariable).
    int ItemHeight();
    void SetItemHeight(int value);
    // The first item shown.
    int TopIndex() const { return m_topIndex; }
    void SetTopIndex(int index);
    // Pixels between tab stops when items hold tabs (0: tabs not expanded).
    int TabWidth() const { return m_tabWidth; }
    void SetTabWidth(int value);
    bool IntegralHeight() const { return m_integralHeight; }
    void SetIntegralHeight(bool value) { m_integralHeight = value; }
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);
    // The item at a point of the control; -1 when none, or (with existing
    // false) Items->Count() for a point below the last item.
    int ItemAtPos(TPoint pos, bool existing);
    // An item's rectangle in control coordinates (outside the list for an
    // item scrolled out of view).
    TRect ItemRect(int index);
    TCanvas* Canvas() const { return m_canvas.Get(); }

    void WndProc(TMessage& message) override;

    // Events
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    // Override points
    // Draws item index in rect on Canvas (prepared); the default fires
    // OnDrawItem, or fills the rectangle and writes the text.
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
    // The height of item index with lbOwnerDrawVariable (OnMeasureItem).
    virtual void MeasureItem(int index, int& height);
    // What goes into an item's rectangle once the canvas is prepared: the
    // text for lbStandard, DrawItem for the owner-drawn styles (a check-list
    // box puts its check boxes in front).
    virtual void PaintItemContent(int index, const TRect& rect, TOwnerDrawState state);
    unsigned DialogCode() override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    virtual void Paint();
    // The area inside the border.
    TRect InnerRect() const;
    // The items' area: inside the border, left of the scroll bar.
    TRect ItemsRect();
    // The scroll bar (empty while every item fits).
    TRect ScrollBarRect();
    // Draws item index again at once (when it is in view).
    void RedrawItem(int index);
    // The text drawn for item index by the default drawing.
    void DrawItemText(int index, TRect rect);
    // A user's choice of item index (mouse or keys): the selection follows
    // the multi-select rules; answers whether it changed.
    bool UserSelect(int index, TShiftState shift, bool fromMouse);

    detail::TControlStrings* m_items = nullptr;

private:
    void ItemsChanged();
    void ItemInserted(int index);
    void ItemDeleted(int index);
    void MakeVisible(int index);
    int VisibleCount(int from);
    // The greatest TopIndex that still fills the list.
    int LastTopIndex();
    void ScrollBy(int lines);
    int ItemHeightOf(int index);
    void PaintItem(TCanvas* c, int index, const TRect& rect);

    detail::TPaintedCanvas m_canvas;
    int m_itemIndex = -1;
    int m_anchorIndex = -1; // where a Shift range starts
    bool m_multiSelect = false;
    bool m_extendedSelect = true;
    bool m_sorted = false;
    TListBoxStyle m_style = lbStandard;
    int m_itemHeight = 16;
    int m_topIndex = 0;
    int m_tabWidth = 0;
    bool m_integralHeight = false;
    TBorderStyle m_borderStyle = bsSingle;
    bool m_pressOnItem = false;
};

class TListBox : public TCustomListBox {
    KW_CLASS(TListBox, TCustomListBox)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};

// ---------------------------------------------------------------------------
// TCustomComboBox, TComboBox

// An edit field (or, for the list styles, a shown choice) with a list of
// items. A choice of the user from the list (keys, a click on an item)
// fires OnClick, OnSelect and OnChange in that order; typing in the edit
// field fires OnChange. Setting ItemIndex or Text by program fires nothing.
// Closing the list fires OnCloseUp before the choice made by the click.
class TCustomComboBox : public TWinControl {
    KW_CLASS(TCustomComboBox, TWinControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TStrings* Items() const;
    void SetItems(TStrings* items);
    void Clear();
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    // Edit styles: the edit field's text. List styles: the selected item's
    // text; setting it selects the item of that text (letter case ignored),
    // or nothing.
    AnsiString GetText() const override;
    void SetText(const AnsiString& text) override;
    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle value);
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool value);
    // Items and edit text are converted (double-byte characters stay whole).
    TEditCharCase CharCase() const { return m_buffer.CharCase; }
    void SetCharCase(TEditCharCase value);
    int MaxLength() const { return m_buffer.MaxLength; }
    void SetMaxLength(int value) { m_buffer.MaxLength = value < 0 ? 0 : value; }
    // How many items the dropped list shows.
    int DropDownCount() const { return m_dropDownCount; }
    void SetDropDownCount(int value) { m_dropDownCount = value < 1 ? 1 : value; }
    bool DroppedDown() const { return m_droppedDown; }
    // Opening fires OnDropDown first, closing OnCloseUp after.
    void SetDroppedDown(bool value);
    // The height of the items of the owner-drawn styles (the start value of
    // each item's own height with csOwnerDrawVariable).
    int ItemHeight();
    void SetItemHeight(int value);
    // The edit field's selection (edit styles).
    int SelStart() const { return m_buffer.SelStart(); }
    void SetSelStart(int pos);
    int SelLength() const { return m_buffer.SelLength(); }
    void SetSelLength(int length);
    AnsiString SelText() const { return m_buffer.SelText(); }
    void SelectAll();
    TCanvas* Canvas() const { return m_canvas.Get(); }

    // Paints the list (dropped, or the simple style's) with its top-left
    // corner at the canvas origin: the list is a window of its own outside
    // the control's bounds.
    void PaintList(TCanvas* canvas);
    // The size of the dropped list's window (its frame included): as wide
    // as the box, or as the least width CB_SETDROPPEDWIDTH gave when that is
    // more; and the item at y in that window (-1 for none). With more items
    // than DropDownCount the list has a vertical scroll bar at its right.
    TSize DroppedListSize();
    int DroppedListItemAt(int y);
    // A press at (x, y) in the dropped list's window: on its scroll bar an
    // arrow scrolls a line and the track beside the box a page. Answers
    // whether the press was on the bar (an item is then not chosen).
    bool DroppedListBarPress(int x, int y);
    // Scrolls the dropped list by lines (down when positive), the selection
    // kept, as its scroll bar and the mouse wheel over it do.
    void ScrollDroppedList(int lines);
    // The user picks item index from the list (as a click on it does): the
    // list closes, then the choice's events fire.
    void SelectFromList(int index);

    void WndProc(TMessage& message) override;

    // Events
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    // Override points
    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();
    // Draws item index (or the edit field with odComboBoxEdit) for the
    // owner-drawn styles; the default fires OnDrawItem or writes the text.
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
    virtual void MeasureItem(int index, int& height);
    unsigned DialogCode() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DoExit() override;
    // The wheel over a dropped list scrolls it, three lines a notch (the
    // desktop's default).
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    virtual void Paint();

    bool HasEdit() const { return m_style == csDropDown || m_style == csSimple; }
    bool OwnerDrawn() const { return m_style == csOwnerDrawFixed || m_style == csOwnerDrawVariable; }
    // The user chose item index: text, then OnClick, OnSelect, OnChange.
    void UserSelect(int index);
    // A key typed in the edit field: a changed text selects the item of
    // that text (or none) and fires OnChange.
    void EditKey(detail::TEditKeyResult result);

    detail::TControlStrings* m_items = nullptr;
    detail::TEditBuffer m_buffer;

private:
    void ItemsChanged();
    void ItemInserted(int index);
    void ItemDeleted(int index);
    int ItemHeightOf(int index);
    TRect EditRect() const;
    TRect ButtonRect() const;
    // The simple style's list area.
    TRect SimpleListRect() const;
    // The dropped list's scroll bar in its window (empty when all items fit).
    TRect DroppedBarRect();
    void PaintItems(TCanvas* c, const TRect& area, int first);
    void PaintItem(TCanvas* c, int index, const TRect& rect, TOwnerDrawState state);
    void PaintEdit(TCanvas* c, const TRect& r);

    detail::TPaintedCanvas m_canvas;
    TComboBoxStyle m_style = csDropDown;
    int m_itemIndex = -1;
    bool m_sorted = false;
    int m_dropDownCount = 8;
    int m_droppedWidth = 0; // the dropped list's least width (CB_SETDROPPEDWIDTH)
    bool m_droppedDown = false;
    int m_itemHeight = 16;
    int m_listTop = 0; // first item shown in the list
};

class TComboBox : public TCustomComboBox {
    KW_CLASS(TComboBox, TCustomComboBox)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};
