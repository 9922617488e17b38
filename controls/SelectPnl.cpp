/*
 * Builds a panel that collects either a from/to range in two masked edits or a set of values in a
 * list. The style, and for sp_UserChoice a check box, decides which of two inner panels is in
 * front. Create makes and wires the parts; changes of size, font, words or style then lead to
 * LayoutFor, which stays idle while m_creating or m_laying is set. Leaving the panel puts the two
 * range texts in order according to the value type. The open buttons send the owner form the
 * look-up request with the inner edit or list as its control, and events of the inner controls are
 * passed on to the panel's own handlers.
 */
#include "controls/SelectPnl.h"

#include "controls/QvzEdit.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Forms.h"

#include <cstring>

// ---------------------------------------------------------------------------
// Helpers of the panel

void TOruMaskEdit::Change()
{
    // SetEditMask sets the flag while it empties and refills the edit, so handlers do not see
    // those passing texts as input.
    if (!FChangeLocked)
        inherited::Change();
}

void TOruListView::WndProc(TMessage& message)
{
    // The focus is fetched before the press is handled, so the control being left finishes its
    // exit work before the selection changes.
    if (message.Msg == WM_LBUTTONDOWN || message.Msg == WM_LBUTTONDBLCLK) {
        if (!Focused() && CanFocus())
            SetFocus();
        // When the focus did not arrive, for instance because the other control kept it, the press
        // is dropped and the selection stays.
        if (!Focused())
            return;
    }
    inherited::WndProc(message);
}

// Reads text as three numbers split by dateSign, in the order dateType gives, and returns 0 for
// what is no date. A text with a single sign counts as year and month and gets day 1. Types
// without a case of their own are read as year, month, day.
TDateTime ParseSelectDate(const AnsiString& text, TDateType dateType, const AnsiString& dateSign,
    const AnsiString& blankText)
{
    AnsiString s = Trim(text);
    // An empty dateSign has to leave here: the count below would match it at every position and
    // move on by 0 characters, without end. A text equal to the mask's blank text counts as no
    // input.
    if (s.IsEmpty() || s == Trim(blankText) || dateSign.IsEmpty())
        return 0;
    // Trail bytes of double-byte characters lie above the ASCII signs, so a
    // byte-wise count is safe.
    const int signLength = dateSign.Length();
    int signs = 0;
    // Positions start at 1. A match moves on by the whole sign, so matches never overlap.
    for (int pos = 1; pos + signLength - 1 <= s.Length();) {
        if (s.SubString(pos, signLength) == dateSign) {
            ++signs;
            pos += signLength;
        } else {
            ++pos;
        }
    }
    // With "/" as the sign, "2024/05" becomes "2024/05/01" in the default case and "05/2024"
    // becomes "01/05/2024" for dt_DDMMYYYY.
    if (signs == 1) {
        switch (dateType) {
        case dt_MMDDYYYY: s = s.SubString(1, 2) + dateSign + "01" + s.SubString(3, 5); break;
        case dt_DDMMYYYY: s = "01" + dateSign + s; break;
        default: s = s + dateSign + "01"; break;
        }
    } else if (signs != 2) {
        return 0;
    }
    int parts[3] = {};
    AnsiString rest = s;
    // Each round cuts off the text before the next sign; the last part has no sign behind it and
    // takes the rest. A part that is no number becomes 0, which as month or day makes the encoding
    // fail.
    for (int i = 0; i < 3; ++i) {
        const int at = AnsiPos(dateSign, rest);
        const AnsiString part = at > 0 ? rest.SubString(1, at - 1) : rest;
        rest = at > 0 ? rest.SubString(at + dateSign.Length(), rest.Length()) : AnsiString();
        parts[i] = StrToIntDef(Trim(part), 0);
    }
    int y = parts[0], m = parts[1], d = parts[2];
    // Puts the parts in year, month, day order. For dt_YYMMDD and dt_YYYMMDD the year is counted
    // from 1911, so "113/05/20" is 20 May 2024.
    switch (dateType) {
    case dt_MMDDYYYY: y = parts[2]; m = parts[0]; d = parts[1]; break;
    case dt_DDMMYYYY: y = parts[2]; m = parts[1]; d = parts[0]; break;
    case dt_YYMMDD:
    case dt_YYYMMDD: y = parts[0] + 1911; break;
    default: break;
    }
    TDateTime date = 0;
    // A day that does not exist, such as 30 February, gives 0 just like a blank text, so callers
    // cannot tell the two apart.
    return TryEncodeDate(y, m, d, date) ? date : TDateTime(0);
}

// ---------------------------------------------------------------------------
// Creation

void TSelectPanel::Create(TComponent* owner)
{
    // The parts are made while m_creating still holds back ReLayout and LayoutFor, because both
    // use controls that do not exist yet.
    inherited::Create(owner);
    m_hintWord = GB("区间选择");
    // Each word list holds two entries: index 0 is the label of the horizontal layout, index 1
    // that of the vertical one.
    m_beginWords = New<TStringList>();
    m_beginWords->Add(GB("起"));
    m_beginWords->Add(GB("起"));
    m_finalWords = New<TStringList>();
    m_finalWords->Add(GB("止"));
    m_finalWords->Add(GB("止"));
    m_columnCaptions = New<TStringList>();
    m_childHints = New<TStringList>();
    // The nine hints stand in the order of the control array in HintsChanged; a change to one must
    // be made in the other.
    for (const char* hint : {"用户自定输入方式", "区间选择-起始信息", "区间选择-起始信息开窗", "区间选择-截止信息",
             "区间选择-截止信息开窗", "多选-己选择的信息", "多选-信息开窗", "多选-删除一笔信息", "多选-删除己选信息"})
        m_childHints->Add(GB(hint));
    SetBounds(Left(), Top(), 353, 45);

    // Gives a new inner control its name, parent, font and hint setting. The panel is already its
    // owner through New, so Destroy need not free it.
    auto inner = [this](auto* control, const char* name, TWinControl* parent) {
        control->SetName(name);
        control->SetParent(parent);
        control->SetParentFont(true);
        control->SetShowHint(ShowHint());
        return control;
    };
    FSwitch = inner(New<TOruCheckBox>(this), "FSwitch", this);
    FSwitch->SetLeft(16);
    FSwitch->SetTop(17);
    FSwitch->SetCaption(m_hintWord);
    // Set before OnClick is attached further down, so the change of the check cannot run TypeClick
    // on a half-built panel.
    FSwitch->SetChecked(Designing());
    FRangePanel = inner(New<TPanel>(this), "FRangePanel", this);
    FFromLabel = inner(New<TLabel>(this), "FFromLabel", FRangePanel);
    FFromEdit = inner(New<TOruMaskEdit>(this), "FFromEdit", FRangePanel);
    FFromButton = inner(New<TF2Button>(this), "FFromButton", FRangePanel);
    FToLabel = inner(New<TLabel>(this), "FToLabel", FRangePanel);
    FToEdit = inner(New<TOruMaskEdit>(this), "FToEdit", FRangePanel);
    FToButton = inner(New<TF2Button>(this), "FToButton", FRangePanel);
    FListPanel = inner(New<TPanel>(this), "FListPanel", this);
    FListView = inner(New<TOruListView>(this), "FListView", FListPanel);
    FListButton = inner(New<TF2Button>(this), "FListButton", FListPanel);
    FDeleteButton = inner(New<TGSpeedButton>(this), "FDeleteButton", FListPanel);
    FClearButton = inner(New<TGSpeedButton>(this), "FClearButton", FListPanel);

    for (TPanel* panel : {FRangePanel, FListPanel}) {
        panel->SetBevelInner(bvNone);
        panel->SetBevelOuter(bvNone);
        panel->SetCaption(" ");
    }
    FFromLabel->SetAutoSize(true);
    FToLabel->SetAutoSize(true);
    for (TOruMaskEdit* edit : {FFromEdit, FToEdit}) {
        edit->SetHeight(24);
        edit->SetText("");
    }
    for (TF2Button* button : {FFromButton, FToButton, FListButton}) {
        button->SetFlat(true);
        button->SetGlyphIndex(m_glyphIndex);
        button->SetBounds(button->Left(), button->Top(), 23, 23);
        // Set after the glyph number, so that this count has the last word.
        button->SetNumGlyphs(1);
        // All three open buttons share one handler, which tells them apart by Sender.
        button->OnClick = MakeEvent(this, &TSelectPanel::OpenWinClick);
    }
    FDeleteButton->SetFlat(true);
    FDeleteButton->SetGlyphIndex(47);
    FDeleteButton->SetBounds(0, 0, 23, 23);
    FDeleteButton->SetNumGlyphs(1);
    FDeleteButton->OnClick = MakeEvent(this, &TSelectPanel::DeleteClick);
    FClearButton->SetFlat(true);
    FClearButton->SetGlyphIndex(4);
    FClearButton->SetBounds(0, 0, 23, 23);
    FClearButton->SetNumGlyphs(2);
    FClearButton->OnClick = MakeEvent(this, &TSelectPanel::ClearClick);

    FListView->SetCursor(crHandPoint);
    FListView->SetMultiSelect(true);
    FListView->SetRowSelect(true);
    FListView->SetViewStyle(vsReport);
    FListView->SetReadOnly(true);
    FListView->SetShowColumnHeaders(false);
    FListView->SetHideSelection(false);
    FListView->SetSortType(stNone);
    FListView->OnColumnClick = MakeEvent(this, &TSelectPanel::ColumnClick);
    // The kept-sorted list orders its items as the last column click did.
    FListView->OnCompare = MakeEvent(this, &TSelectPanel::ListCompare);
    FListView->OnSelectItem = MakeEvent(this, &TSelectPanel::ListSelectItem);
    FListView->OnChange = MakeEvent(this, &TSelectPanel::ListChange);
    FListView->OnChanging = MakeEvent(this, &TSelectPanel::ListChanging);

    FSwitch->OnClick = MakeEvent(this, &TSelectPanel::TypeClick);
    // FSwitch is left out because its click belongs to TypeClick; the buttons have click handlers
    // of their own.
    for (TControl* c : std::initializer_list<TControl*>{FRangePanel, FListPanel, FFromLabel, FToLabel, FFromEdit,
             FToEdit, FListView}) {
        c->OnClick = MakeEvent(this, &TSelectPanel::InnerClick);
        c->OnDblClick = MakeEvent(this, &TSelectPanel::InnerDblClick);
    }
    // Mouse, drag and dock events come from the buttons and the check box as well, so the panel
    // reacts as one surface.
    for (TControl* c : std::initializer_list<TControl*>{FSwitch, FRangePanel, FListPanel, FFromLabel, FToLabel,
             FFromEdit, FToEdit, FListView, FFromButton, FToButton, FListButton, FDeleteButton, FClearButton}) {
        c->OnMouseDown = MakeEvent(this, &TSelectPanel::InnerMouseDown);
        c->OnMouseUp = MakeEvent(this, &TSelectPanel::InnerMouseUp);
        c->OnMouseMove = MakeEvent(this, &TSelectPanel::InnerMouseMove);
        c->OnDragOver = MakeEvent(this, &TSelectPanel::InnerDragOver);
        c->OnDragDrop = MakeEvent(this, &TSelectPanel::InnerDragDrop);
        c->OnEndDrag = MakeEvent(this, &TSelectPanel::InnerEndDrag);
        c->OnStartDrag = MakeEvent(this, &TSelectPanel::InnerStartDrag);
        c->OnDockOver = MakeEvent(this, &TSelectPanel::InnerDockOver);
        c->OnDockDrop = MakeEvent(this, &TSelectPanel::InnerDockDrop);
        c->OnEndDock = MakeEvent(this, &TSelectPanel::InnerEndDock);
        c->OnStartDock = MakeEvent(this, &TSelectPanel::InnerStartDock);
    }
    for (TWinControl* c : std::initializer_list<TWinControl*>{FSwitch, FFromEdit, FToEdit, FListView}) {
        c->OnKeyDown = MakeEvent(this, &TSelectPanel::InnerKeyDown);
        c->OnKeyUp = MakeEvent(this, &TSelectPanel::InnerKeyUp);
        c->OnKeyPress = MakeEvent(this, &TSelectPanel::InnerKeyPress);
    }

    // Attached after the lists are filled, so the first words and hints cause no calls. That is
    // why HintsChanged is run once by hand.
    m_beginWords->OnChange = MakeEvent(this, &TSelectPanel::WordsChanged);
    m_finalWords->OnChange = MakeEvent(this, &TSelectPanel::WordsChanged);
    m_childHints->OnChange = MakeEvent(this, &TSelectPanel::HintsChanged);
    HintsChanged(nullptr);
    // From here on layout works; the two calls below make up for the ones held back so far.
    m_creating = false;
    ShowParts(m_style);
    ReLayout();
}

void TSelectPanel::Destroy()
{
    // The string lists were made without an owner, so the panel frees them itself, before the base
    // class takes the component down.
    FreeAndNil(m_childHints);
    FreeAndNil(m_columnCaptions);
    FreeAndNil(m_finalWords);
    FreeAndNil(m_beginWords);
    inherited::Destroy();
}

void TSelectPanel::Loaded()
{
    // The properties have their final values now. SetStyle and SetUseVertical do not swap sizes
    // while loading, so the stored size is kept and the parts are just arranged in it.
    inherited::Loaded();
    ShowParts(m_style);
    ReLayout();
}

// ---------------------------------------------------------------------------
// Style and parts

bool TSelectPanel::RangeActive() const
{
    // In sp_UserChoice a checked box means the range and an unchecked one the list.
    return m_style == sp_Range || (m_style == sp_UserChoice && FSwitch->Checked());
}

// Changes the style unless OnStyleChanging clears accept. m_style is assigned last, so the helpers
// get the new style as an argument, and m_style still holds the old one while OnStyleChange runs.
void TSelectPanel::SetStyle(TSelectStyle value)
{
    TSelectStyle newStyle = value;
    bool accept = true;
    if (!Designing() && OnStyleChanging)
        OnStyleChanging(this, m_style, newStyle, accept);
    if (!accept)
        return;
    ShowParts(newStyle);
    // The horizontal range has one size, the vertical range and the other styles share the second.
    // So the sizes change places when just one of the two styles is sp_Range, and not when the
    // range is already vertical.
    if (newStyle != m_style && (newStyle == sp_Range || m_style == sp_Range) && !m_useVertical && !Loading())
        SwapSize();
    // Needed after a swap too: SwapSize arranges the parts through BoundsChanged, which still
    // works with the old m_style.
    LayoutFor(newStyle);
    const TSelectStyle oldStyle = m_style;
    if (!Designing() && OnStyleChange)
        OnStyleChange(this, oldStyle, newStyle);
    m_style = newStyle;
}

// Shows the part that belongs to style. At design time nothing is hidden, and the stacking order
// set by PlaceFront decides what is seen.
void TSelectPanel::ShowParts(TSelectStyle style)
{
    if (Designing())
        return;
    FSwitch->SetVisible(style == sp_UserChoice);
    // Repeats the test of RangeActive with the argument, because SetStyle calls this before
    // m_style has changed.
    const bool range = style == sp_Range || (FSwitch->Visible() && FSwitch->Checked());
    FRangePanel->SetVisible(range);
    FListPanel->SetVisible(!range);
    if (!ComponentState().Empty())
        Realign();
}

// Has no effect unless the style is already sp_UserChoice, so the style must be set first.
void TSelectPanel::SetUserChoice(bool value)
{
    if (m_style != sp_UserChoice)
        return;
    FSwitch->SetChecked(value);
    // Called directly so that m_userChoice, the layout and the visible part are brought in line
    // even when the box already had this value.
    TypeClick(FSwitch);
}

void TSelectPanel::TypeClick(TObject*)
{
    if (m_style != sp_UserChoice)
        return;
    // Must come before LayoutFor, which picks the front panel by m_userChoice, while ShowParts
    // asks the check box itself.
    m_userChoice = FSwitch->Checked();
    LayoutFor(sp_UserChoice);
    ShowParts(m_style);
    if (!Designing() && OnTypeClick)
        OnTypeClick(this);
}

void TSelectPanel::SetUseVertical(bool value)
{
    // Only a range can stand vertically; for the other styles the call is ignored and the value is
    // not kept for later.
    if (m_style != sp_Range || value == m_useVertical)
        return;
    m_useVertical = value;
    if (!Loading())
        SwapSize();
    ReLayout();
}

void TSelectPanel::SetHintWord(const AnsiString& value)
{
    FSwitch->SetCaption(value);
    m_hintWord = value;
    ReLayout();
}

void TSelectPanel::SetCanOpenWin(bool value)
{
    if (value == m_canOpenWin)
        return;
    m_canOpenWin = value;
    for (TF2Button* button : {FFromButton, FToButton, FListButton})
        button->SetVisible(value);
    // The edits take over the room of the hidden buttons, or give it back.
    ReLayout();
}

void TSelectPanel::SetGlyphIndex(int value)
{
    if (value == m_glyphIndex)
        return;
    try {
        FFromButton->SetGlyphIndex(value);
        // The other two buttons take the number the first one reports after loading, so all three
        // agree.
        FToButton->SetGlyphIndex(FFromButton->GlyphIndex());
        FListButton->SetGlyphIndex(FFromButton->GlyphIndex());
        m_glyphIndex = value;
    } catch (const Exception&) {
        // When loading throws, the exception ends here and all three buttons go to 0, so none is
        // left with a picture the others lack.
        for (TF2Button* button : {FFromButton, FToButton, FListButton})
            button->SetGlyphIndex(0);
    }
}

// ---------------------------------------------------------------------------
// Texts

TStrings* TSelectPanel::BeginWords() const { return m_beginWords; }
TStrings* TSelectPanel::FinalWords() const { return m_finalWords; }
void TSelectPanel::SetBeginWords(TStrings* value) { SetWords(m_beginWords, FFromLabel, value); }
void TSelectPanel::SetFinalWords(TStrings* value) { SetWords(m_finalWords, FToLabel, value); }

// Takes over at most the first two lines of value. A null or empty value clears the list but
// leaves the label and the layout as they are.
void TSelectPanel::SetWords(TStringList* words, TLabel* label, TStrings* value)
{
    TNotifyEvent changed = words->OnChange;
    // Silenced while the list is rebuilt, so WordsChanged does not arrange the panel with half of
    // the words; the handler is put back below.
    words->OnChange = nullptr;
    words->Clear();
    const int lines = value ? value->Count() : 0;
    if (lines == 1) {
        words->Add(value->Strings(0));
        label->SetCaption(value->Strings(0));
    } else if (lines >= 2) {
        words->Add(value->Strings(0));
        words->Add(value->Strings(1));
        label->SetCaption(words->Strings(m_style == sp_UserChoice ? 1 : 0));
    }
    words->OnChange = changed;
    if (lines >= 1)
        ReLayout();
}

void TSelectPanel::WordsChanged(TObject* Sender)
{
    // Serves callers that edit the lists in place. With fewer than two words the layout waits, so
    // a list being refilled line by line counts from its second line on.
    if (auto* words = dynamic_cast<TStrings*>(Sender); words && words->Count() >= 2)
        ReLayout();
}

TStrings* TSelectPanel::ChildHints() const { return m_childHints; }
// Assign copies the lines into the panel's own list, whose OnChange then hands them to the
// controls.
void TSelectPanel::SetChildHints(TStrings* value) { m_childHints->Assign(value); }

void TSelectPanel::HintsChanged(TObject*)
{
    TControl* const controls[] = {FSwitch, FFromEdit, FFromButton, FToEdit, FToButton, FListView, FListButton,
        FDeleteButton, FClearButton};
    // The position in the list picks the control. Lines beyond the ninth are ignored, and with
    // fewer lines the remaining controls keep their hints.
    for (int i = 0; i < m_childHints->Count() && i < 9; ++i)
        controls[i]->SetHint(m_childHints->Strings(i));
}

TStrings* TSelectPanel::ColumnCaptions() const
{
    // The list is rebuilt from the columns on each call. Changing the returned list does not
    // change the columns; that takes SetColumnCaptions.
    m_columnCaptions->Clear();
    for (int i = 0; i < Columns()->Count(); ++i)
        m_columnCaptions->Add(Columns()->Items(i)->Caption());
    return m_columnCaptions;
}

void TSelectPanel::SetColumnCaptions(TStrings* value)
{
    // Replaces all columns; a null value leaves none. Width -1 makes a list view fit the column to
    // its longest item text.
    Columns()->Clear();
    for (int i = 0; value && i < value->Count(); ++i) {
        TListColumn* column = Columns()->Add();
        column->SetCaption(value->Strings(i));
        column->SetWidth(-1);
    }
}

// Finds out what an unfilled mask reads as: the from edit is emptied, gets the mask, and its text
// then becomes FBlankText. DoExit compares with it to recognise an edit without input. The former
// text is put back while Change is still locked.
void TSelectPanel::SetEditMask(const AnsiString& value)
{
    m_editMask = value;
    const AnsiString kept = FFromEdit->Text();
    FFromEdit->FChangeLocked = true;
    FFromEdit->SetText("");
    FFromEdit->SetEditMask(value);
    FToEdit->SetEditMask(value);
    FBlankText = FFromEdit->Text();
    FFromEdit->SetText(kept);
    FFromEdit->FChangeLocked = false;
}

// ---------------------------------------------------------------------------
// Layout

void TSelectPanel::SwapSize()
{
    // While the parent is being read from its stream, the sizes come from there and must not be
    // exchanged.
    if (Parent() && Parent()->ComponentState().Contains(csReading))
        return;
    // Width and height are exchanged with the stored pair. A panel of 353 x 45 with 200 x 105
    // stored becomes 200 x 105 and stores 353 x 45, so a second swap restores it.
    const int w = Width(), h = Height();
    SetBounds(Left(), Top(), m_otherWidth, m_otherHeight);
    m_otherWidth = w;
    m_otherHeight = h;
}

int TSelectPanel::CaptionHeight()
{
    // The canvas may still hold the check box's font from ReLayout or LayoutFor, so the panel's
    // own font is set before measuring.
    Canvas()->Font()->Assign(Font());
    return Canvas()->TextHeight(Caption());
}

void TSelectPanel::ReLayout()
{
    // Size and font changes can arrive before the check box exists.
    if (m_creating || !FSwitch)
        return;
    TCanvas* canvas = Canvas();
    canvas->Font()->Assign(FSwitch->Font());
    // The check box is fitted to its caption; the extra 24 pixels leave room for the box beside
    // the text.
    FSwitch->SetBounds(FSwitch->Left(), FSwitch->Top(), canvas->TextWidth(FSwitch->Caption()) + 24,
        canvas->TextHeight(FSwitch->Caption()) + 2);
    LayoutFor(m_style);
}

// Both panels get the same rectangle, so the stacking order alone decides which one covers the
// other.
void TSelectPanel::PlaceFront(TPanel* front, TPanel* back, int left, int top, int width, int height)
{
    front->BringToFront();
    front->SetBounds(left, top, width, height);
    back->SendToBack();
    back->SetBounds(left, top, width, height);
}

// Arranges all parts for style, which during SetStyle is not yet m_style. m_laying stops calls
// that come back in while controls are being moved, and the scope guard clears it on every way
// out, exceptions included.
void TSelectPanel::LayoutFor(TSelectStyle style)
{
    if (m_creating || m_laying)
        return;
    m_laying = true;
    TScopeExit done([this] { m_laying = false; });
    const int captionHeight = CaptionHeight();
    if (style == sp_Range || style == sp_Discrete) {
        const bool range = style == sp_Range;
        if (range)
            FSwitch->SetVisible(false);
        TPanel* front = range ? FRangePanel : FListPanel;
        TPanel* back = range ? FListPanel : FRangePanel;
        const int bevel = front->BevelWidth();
        const int top = captionHeight + 3;
        // In a panel of 353 x 45 with a caption 13 high and a bevel of 1, the front panel starts
        // at (2, 16) and is 353 - 2 - 1 - 2 = 348 wide and 45 - 16 - 1 - 2 = 26 high.
        PlaceFront(front, back, 2, top, Width() - 2 - bevel - 2, Height() - top - bevel - 2);
        if (!range)
            LayoutList();
        else if (m_useVertical)
            LayoutVertical();
        else
            LayoutHorizontal();
        return;
    }
    // What follows is sp_UserChoice: the check box stands under the caption and both panels below
    // it.
    FSwitch->SetVisible(true);
    FSwitch->BringToFront();
    FSwitch->SetLeft(16);
    FSwitch->SetTop(captionHeight + 1);
    // CaptionHeight left the panel's font on the canvas, but the check box is measured with its
    // own.
    Canvas()->Font()->Assign(FSwitch->Font());
    // With caption and check box text both 13 high, the box is at 14 and the panels start at 13 +
    // 14 + 2 = 29.
    const int top = Canvas()->TextHeight(FSwitch->Caption()) + FSwitch->Top() + 2;
    TPanel* front = m_userChoice ? FRangePanel : FListPanel;
    TPanel* back = m_userChoice ? FListPanel : FRangePanel;
    PlaceFront(front, back, 2, top, Width() - 2 - 2, Height() - top - 2);
    // The range always stands vertically in this style, whatever m_useVertical says. Both panels
    // are arranged, the one behind included.
    LayoutVertical();
    LayoutList();
}

void TSelectPanel::LayoutVertical()
{
    // The height the edits leave free is split into three equal gaps. A panel 78 high with two
    // edits of 24 gives 10: the from row is at 10, the to row at 10 + 10 + 24 = 44, and 10 remain
    // below.
    const int g = (FRangePanel->Height() - FFromEdit->Height() - FToEdit->Height()) / 3;
    const int panelWidth = FRangePanel->Width();
    // The caption comes before the measuring, because the auto-sized label changes its width with
    // it. A list without a second word gives an empty label.
    FFromLabel->SetCaption(m_beginWords->Count() > 1 ? m_beginWords->Strings(1) : AnsiString());
    FFromLabel->SetLeft(2);
    FFromLabel->SetTop(g);
    const int labelRight = FFromLabel->Left() + FFromLabel->Width();
    int width = panelWidth - labelRight - 2;
    // For a panel 196 wide, a label ending at 14 and a button of 23, the edit is 196 - 14 - 23 - 4
    // = 155 wide. It covers 16 to 171, the button 172 to 195, and one pixel stays free.
    if (m_canOpenWin)
        width = panelWidth - labelRight - FFromButton->Width() - 4;
    FFromEdit->SetBounds(labelRight + 2, g, width, FFromEdit->Height());
    if (m_canOpenWin)
        FFromButton->SetBounds(FFromEdit->Left() + FFromEdit->Width() + 1, g, FFromButton->Width(),
            FFromButton->Height());
    FToLabel->SetCaption(m_finalWords->Count() > 1 ? m_finalWords->Strings(1) : AnsiString());
    FToLabel->SetLeft(FFromLabel->Left());
    FToLabel->SetTop(g + g + FFromEdit->Height());
    // The to edit copies left and width from the from edit, so the two line up even when the
    // labels differ in width.
    FToEdit->SetBounds(FFromEdit->Left(), FToLabel->Top(), FFromEdit->Width(), FToEdit->Height());
    if (m_canOpenWin)
        FToButton->SetBounds(FFromButton->Left(), FToLabel->Top(), FToButton->Width(), FToButton->Height());
}

void TSelectPanel::LayoutHorizontal()
{
    const int panelWidth = FRangePanel->Width();
    const int top = (FRangePanel->Height() - FFromEdit->Height()) / 2;
    FFromLabel->SetCaption(m_beginWords->Count() > 0 ? m_beginWords->Strings(0) : AnsiString());
    FFromLabel->SetLeft(2);
    FFromLabel->SetTop(top);
    const int labelRight = FFromLabel->Left() + FFromLabel->Width();
    // The to label's width before its caption is set below.
    const int toLabelWidth = FToLabel->Width();
    // Both edits share equally what labels, buttons and gaps leave. With a panel of 348, a from
    // label ending at 14, a to label of 12 and buttons of 23, that is (348 - 14 - 12 - 46 - 8) / 2
    // - 1 = 133, and the last button ends at 347.
    const int width = m_canOpenWin
        ? (panelWidth - labelRight - toLabelWidth - FFromButton->Width() - FToButton->Width() - 8) / 2 - 1
        : (panelWidth - labelRight - toLabelWidth - 4) / 2 - 1;
    FFromEdit->SetBounds(labelRight + 1, top, width, FFromEdit->Height());
    const int fromEditRight = FFromEdit->Left() + FFromEdit->Width();
    if (m_canOpenWin)
        FFromButton->SetBounds(fromEditRight + 2, top, FFromButton->Width(), FFromButton->Height());
    FToLabel->SetCaption(m_finalWords->Count() > 0 ? m_finalWords->Strings(0) : AnsiString());
    // Without buttons the to label follows the from edit directly, 4 pixels on; otherwise it
    // follows the button.
    FToLabel->SetLeft(m_canOpenWin ? FFromButton->Left() + FFromButton->Width() + 2 : fromEditRight + 4);
    FToLabel->SetTop(top);
    FToEdit->SetBounds(FToLabel->Left() + FToLabel->Width() + 2, top, width, FToEdit->Height());
    if (m_canOpenWin)
        FToButton->SetBounds(FToEdit->Left() + FToEdit->Width() + 2, top, FToButton->Width(), FToButton->Height());
}

void TSelectPanel::LayoutList()
{
    // The list fills the height and leaves a column for the three buttons, which stand below each
    // other at its right. The column stays even when the open button is hidden, because the delete
    // and clear buttons need it.
    FListView->SetBounds(FListView->Left(), 0, FListPanel->Width() - FListView->Left() - FListButton->Width() - 3,
        FListPanel->Height());
    FListButton->SetBounds(FListView->Width() + 2, FListView->Top(), FListButton->Width(), FListButton->Height());
    FDeleteButton->SetBounds(FListButton->Left(), FListButton->Top() + FListButton->Height(), FDeleteButton->Width(),
        FDeleteButton->Height());
    FClearButton->SetBounds(FListButton->Left(), FDeleteButton->Top() + FDeleteButton->Height(),
        FClearButton->Width(), FClearButton->Height());
}

void TSelectPanel::BoundsChanged(int oldWidth, int oldHeight)
{
    inherited::BoundsChanged(oldWidth, oldHeight);
    // Each change of size arranges the parts again, which is why SwapSize needs no layout call of
    // its own.
    ReLayout();
}

void TSelectPanel::WndProc(TMessage& message)
{
    inherited::WndProc(message);
    // Comes after the base class has handled the message, since the texts are measured with the
    // fonts then in force.
    if (message.Msg == CM_FONTCHANGED)
        ReLayout();
}

// ---------------------------------------------------------------------------
// Focus and enabling

namespace {
// Walks down through nested window controls and gives all of them the same state. Earlier
// differences are not remembered: enabling the panel also enables a part that had been disabled
// separately.
void EnableInner(TWinControl* parent, bool enabled)
{
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        c->SetEnabled(enabled);
        if (auto* w = dynamic_cast<TWinControl*>(c))
            EnableInner(w, enabled);
    }
}
} // namespace

void TSelectPanel::SetEnabled(bool enabled)
{
    inherited::SetEnabled(enabled);
    EnableInner(this, enabled);
}

void TSelectPanel::SetFocus()
{
    inherited::SetFocus();
    // In list mode the focus moves on into the list, so the arrow keys work at once. In range mode
    // it stays where the base class put it.
    if (!RangeActive() && FListView->CanFocus())
        FListView->SetFocus();
}

// ---------------------------------------------------------------------------
// Leaving the panel: the range in order

void TSelectPanel::SwapRange()
{
    const AnsiString from = FFromEdit->Text();
    FFromEdit->SetText(FToEdit->Text());
    FToEdit->SetText(from);
}

// Swaps only when from is strictly later, so equal dates stay. A readable from with an unreadable
// to is swapped, as the date is greater than 0; the reverse stays.
void TSelectPanel::SwapDates(const AnsiString& from, const AnsiString& to)
{
    // An unreadable text counts as 0, earlier than any date.
    if (ParseSelectDate(from, m_dateType, m_dateSign, FBlankText) > ParseSelectDate(to, m_dateType, m_dateSign, FBlankText))
        SwapRange();
}

// Puts the smaller value into the from edit, by rules that depend on m_valueType. OnExit is called
// at the end, so its handler reads the texts in their final order.
void TSelectPanel::DoExit()
{
    // Under a mask that starts with "!" the blanks are kept; all other texts are trimmed before
    // they are compared.
    if (FFromEdit->EditMask().SubString(1, 1) != "!") {
        FFromEdit->SetText(Trim(FFromEdit->Text()));
        FToEdit->SetText(Trim(FToEdit->Text()));
    }
    const AnsiString from = FFromEdit->Text(), to = FToEdit->Text();
    // The text in m_discard, found in either edit, keeps a date, time or string range as typed
    // when m_useDiscard is on.
    auto discarded = [&] { return m_useDiscard && (Trim(from) == m_discard || Trim(to) == m_discard); };
    auto bytewiseAfter = [&] { return std::strcmp(from.c_str(), to.c_str()) > 0; };
    // A range with one empty side is open on that side and is never turned round.
    if (!from.IsEmpty() && !to.IsEmpty()) {
        switch (m_valueType) {
        case vt_Number:
            // Compared as numbers, 10 to 9 is swapped, while a comparison of the bytes would place
            // "10" before "9". Text that is no number counts as 0.
            if (StrToIntDef(Trim(to), 0) < StrToIntDef(Trim(from), 0))
                SwapRange();
            break;
        case vt_Date:
            if (!m_autoChangeDateSite || from == FBlankText || to == FBlankText || discarded())
                break;
            // Without a date type the texts are compared byte by byte, which orders dates of the
            // form "2024/05/01" correctly since the year comes first and the fields have fixed
            // widths.
            if (m_dateType == dt_NoneCare) {
                if (bytewiseAfter())
                    SwapRange();
            } else {
                SwapDates(from, to);
            }
            break;
        case vt_Float:
            // The texts stay as typed; only their values are compared.
            if (StrToFloatDef(Trim(to), 0) < StrToFloatDef(Trim(from), 0))
                SwapRange();
            break;
        case vt_String:
        case vt_Time:
            if (from == FBlankText || to == FBlankText || discarded())
                break;
            // The comparison goes by byte values and minds case: "a" to "B" is swapped, because
            // "a" is 97 and "B" is 66.
            if (bytewiseAfter())
                SwapRange();
            break;
        case vt_OtherMask: break;
        }
    }
    if (OnExit)
        OnExit(this);
}

// ---------------------------------------------------------------------------
// Buttons and the list

void TSelectPanel::OpenWinClick(TObject* Sender)
{
    if (Designing())
        return;
    // The request names the control the answer belongs to, not the panel, so the form can tell
    // from, to and list apart.
    TWinControl* target = Sender == FListButton ? static_cast<TWinControl*>(FListView)
        : Sender == FToButton                   ? static_cast<TWinControl*>(FToEdit)
                                                : static_cast<TWinControl*>(FFromEdit);
    if (target->CanFocus())
        target->SetFocus();
    // Finds the receiver as SendLookupRequest does, the owner form before the form the panel sits
    // on. Unlike there, the request is sent even when the target could not take the focus.
    TWinControl* form = dynamic_cast<TCustomForm*>(Owner());
    if (!form)
        form = GetParentForm(this);
    if (form)
        SendMessage(form->Handle(), WM_F2LOOKUP, 0, reinterpret_cast<LPARAM>(target));
    // SendMessage returns after the form has handled the request, so this handler can already see
    // its result.
    if (OnOpenWinClick)
        OnOpenWinClick(this, target);
}

void TSelectPanel::DeleteClick(TObject*)
{
    // A handler can keep the items by clearing accept; without one the deletion goes ahead.
    bool accept = true;
    if (!Designing() && OnDeleteClick)
        OnDeleteClick(FDeleteButton, accept);
    if (!accept)
        return;
    TListItems* items = FListView->Items();
    TUpdateGuard update(*items);
    // Runs from the end, because deleting an item moves up those behind it and a forward loop
    // would skip one.
    for (int i = items->Count() - 1; i >= 0; --i)
        if (items->Item(i)->Selected())
            items->Delete(i);
}

void TSelectPanel::ClearClick(TObject*)
{
    // Unlike DeleteClick this asks nobody first; OnClearClick hears of it when the list is already
    // empty.
    FListView->Items()->Clear();
    if (FListView->CanFocus())
        FListView->SetFocus();
    if (!Designing() && OnClearClick)
        OnClearClick(FClearButton);
}

void TSelectPanel::SetSortListBox(bool value)
{
    m_sortListBox = value;
    // With stText the list view keeps itself sorted and asks ListCompare through OnCompare for the
    // order.
    FListView->SetSortType(value ? stText : stNone);
}

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate value)
{
    // Looking for duplicates switches sorting on; going back to cd_None leaves it on.
    if (value != cd_None)
        SetSortListBox(true);
    m_checkDuplicate = value;
    // While the range is in use the list is left alone. m_checkDuplicate must be set by now, as
    // RemoveDuplicates reads it.
    if (!RangeActive())
        RemoveDuplicates();
}

void TSelectPanel::RemoveDuplicates()
{
    if (m_checkDuplicate == cd_None)
        return;
    // Every item is compared with all those before it: the list's sort
    // ignores case, so items equal with case need not be neighbours.
    TListItems* items = FListView->Items();
    TUpdateGuard update(*items);
    auto key = [this](TListItem* item) {
        return m_checkDuplicate == cd_CaseInsensitive ? AnsiUpperCase(item->Caption()) : item->Caption();
    };
    // Of equal captions the first one stays. With cd_CaseInsensitive the items "A", "b", "a" lose
    // the last, because its upper-case form equals that of the first. Sub-items are not looked at,
    // so rows that differ only there count as equal.
    for (int i = items->Count() - 1; i >= 1; --i) {
        const AnsiString caption = key(items->Item(i));
        for (int j = 0; j < i; ++j)
            if (key(items->Item(j)) == caption) {
                items->Delete(i);
                // Item i is gone, so comparing it further would read its successor or run past the
                // end.
                break;
            }
    }
}

int TSelectPanel::CompareItems(TListItem* Item1, TListItem* Item2) const
{
    // Column 0 is the item's caption and column n its sub-item n - 1. A row with too few sub-items
    // reads as empty there and needs no filling up.
    auto text = [](TListItem* item, int column) {
        if (column == 0)
            return item->Caption();
        TStrings* sub = item->SubItems();
        return column - 1 < sub->Count() ? sub->Strings(column - 1) : AnsiString();
    };
    // The clicked column decides first, and columns 0 and 1 settle ties. Sorting by column 2
    // compares 2, then 0, then 1.
    std::vector<int> order;
    if (FSortColumn == 0)
        order = {0, 1};
    else if (FSortColumn == 1)
        order = {1, 0};
    else
        order = {FSortColumn, 0, 1};
    int result = 0;
    for (int column : order) {
        result = AnsiCompareText(text(Item1, column), text(Item2, column));
        if (result != 0)
            break;
    }
    // Descending order turns the whole result round, the tie-breaking columns included.
    return FSortAscending ? result : -result;
}

void TSelectPanel::ListCompare(TObject*, TListItem* Item1, TListItem* Item2, int, int& Compare)
{
    Compare = CompareItems(Item1, Item2);
}

void TSelectPanel::ColumnClick(TObject*, TListColumn* Column)
{
    // A null column is taken as the first one.
    const int c = Column ? Column->Index() : 0;
    // A second click on the same column reverses the order; another column starts ascending.
    if (c == FSortColumn) {
        FSortAscending = !FSortAscending;
    } else {
        FSortColumn = c;
        FSortAscending = true;
    }
    // The sort calls back into ListCompare, so column and direction have to be set before it.
    FListView->AlphaSort();
}

void TSelectPanel::ListSelectItem(TObject* Sender, TListItem* Item, bool Selected)
{
    if (OnItemSelect)
        OnItemSelect(Sender, Item, Selected);
}

void TSelectPanel::ListChange(TObject* Sender, TListItem* Item, TItemChange Change)
{
    if (OnItemChange)
        OnItemChange(Sender, Item, Change);
}

void TSelectPanel::ListChanging(TObject* Sender, TListItem* Item, TItemChange Change, bool& AllowChange)
{
    // AllowChange is passed by reference, so the handler's refusal reaches the list; without a
    // handler the list's own value stands.
    if (OnItemChanging)
        OnItemChanging(Sender, Item, Change, AllowChange);
}

// ---------------------------------------------------------------------------
// Inner events passed on

TObject* TSelectPanel::ForwardSender(TObject* Sender, int& X, int& Y)
{
    // The list and the edits stay the sender; for the others the panel is,
    // and the point is given in its client coordinates.
    if (Sender == FListView || Sender == FFromEdit || Sender == FToEdit)
        return Sender;
    // The way through screen coordinates works at any depth of nesting. With the range panel at
    // (2, 16) and a button at (150, 1) in it, the point (5, 5) on the button becomes (157, 22). X
    // and Y are overwritten in the caller.
    if (auto* control = dynamic_cast<TControl*>(Sender)) {
        const TPoint p = ScreenToClient(control->ClientToScreen(TPoint{X, Y}));
        X = p.X;
        Y = p.Y;
    }
    return this;
}

// Translates for the list and the edits too, unlike ForwardSender, because drag and dock handlers
// always get the panel as sender.
TPoint TSelectPanel::PanelPoint(TObject* Sender, int X, int Y) const
{
    auto* control = dynamic_cast<TControl*>(Sender);
    return control ? ScreenToClient(control->ClientToScreen(TPoint{X, Y})) : TPoint{X, Y};
}

namespace {
// An inner control takes what the panel's handler takes; without one it
// takes nothing.
void PassOver(TSelectPanel* panel, const TDragOverEvent& event, TObject* Source, TPoint p, TDragState State,
    bool& Accept)
{
    Accept = false;
    if (event) {
        // Preset to true, so a handler that merely exists accepts and has to clear the flag to
        // refuse.
        Accept = true;
        event(panel, Source, p.X, p.Y, State, Accept);
    }
}
} // namespace

void TSelectPanel::InnerDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)
{
    PassOver(this, OnDragOver, Source, PanelPoint(Sender, X, Y), State, Accept);
}

void TSelectPanel::InnerDockOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)
{
    PassOver(this, OnDockOver, Source, PanelPoint(Sender, X, Y), State, Accept);
}

void TSelectPanel::InnerDragDrop(TObject* Sender, TObject* Source, int X, int Y)
{
    if (OnDragDrop) {
        const TPoint p = PanelPoint(Sender, X, Y);
        OnDragDrop(this, Source, p.X, p.Y);
    }
}

void TSelectPanel::InnerDockDrop(TObject* Sender, TObject* Source, int X, int Y)
{
    if (OnDockDrop) {
        const TPoint p = PanelPoint(Sender, X, Y);
        OnDockDrop(this, Source, p.X, p.Y);
    }
}

void TSelectPanel::InnerEndDrag(TObject* Sender, TObject* Target, int X, int Y)
{
    if (OnEndDrag) {
        const TPoint p = PanelPoint(Sender, X, Y);
        OnEndDrag(this, Target, p.X, p.Y);
    }
}

void TSelectPanel::InnerEndDock(TObject* Sender, TObject* Target, int X, int Y)
{
    if (OnEndDock) {
        const TPoint p = PanelPoint(Sender, X, Y);
        OnEndDock(this, Target, p.X, p.Y);
    }
}

void TSelectPanel::InnerStartDrag(TObject*, TObject*& DragObject)
{
    // DragObject is a reference, so an object the handler supplies goes back to the inner control
    // that starts the drag.
    if (OnStartDrag)
        OnStartDrag(this, DragObject);
}

void TSelectPanel::InnerStartDock(TObject*, TObject*& DragObject)
{
    if (OnStartDock)
        OnStartDock(this, DragObject);
}

void TSelectPanel::InnerClick(TObject* Sender)
{
    // A click carries no point; the two zeros are there because ForwardSender needs variables to
    // write to.
    int x = 0, y = 0;
    if (OnClick)
        OnClick(ForwardSender(Sender, x, y));
}

void TSelectPanel::InnerDblClick(TObject* Sender)
{
    int x = 0, y = 0;
    if (OnDblClick)
        OnDblClick(ForwardSender(Sender, x, y));
}

void TSelectPanel::InnerKeyDown(TObject* Sender, WORD& Key, TShiftState Shift)
{
    // Keys keep the inner control as sender, and Key is a reference, so a handler can change or
    // swallow the key before the control uses it.
    if (OnKeyDown)
        OnKeyDown(Sender, Key, Shift);
}

void TSelectPanel::InnerKeyUp(TObject* Sender, WORD& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(Sender, Key, Shift);
}

void TSelectPanel::InnerKeyPress(TObject* Sender, char& Key)
{
    if (OnKeyPress)
        OnKeyPress(Sender, Key);
}

void TSelectPanel::InnerMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown) {
        // A statement of its own, because ForwardSender rewrites X and Y: as an argument of the
        // call it could be evaluated after they were read.
        TObject* sender = ForwardSender(Sender, X, Y);
        OnMouseDown(sender, Button, Shift, X, Y);
    }
}

void TSelectPanel::InnerMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp) {
        TObject* sender = ForwardSender(Sender, X, Y);
        OnMouseUp(sender, Button, Shift, X, Y);
    }
}

void TSelectPanel::InnerMouseMove(TObject* Sender, TShiftState Shift, int X, int Y)
{
    if (OnMouseMove) {
        TObject* sender = ForwardSender(Sender, X, Y);
        OnMouseMove(sender, Shift, X, Y);
    }
}

// ---------------------------------------------------------------------------
// Published properties

void TSelectPanel::DeclareProperties(TPropertyRegistrar& r)
{
    using C = TSelectPanel;
    // Registers what a form file can store and set by name. The defaults must match the state of a
    // fresh panel, since a property at its default is normally not written out: 200 and 105, for
    // example, are the pair SwapSize uses first.
    r.For<C>()
        .Enum("Style", TypeInfoTSelectStyle(), &C::Style, &C::SetStyle).Default(sp_Range)
        .Boolean("UserChoice", &C::UserChoice, &C::SetUserChoice).Default(1)
        .String("HintWord", &C::HintWord, &C::SetHintWord)
        .Class("BeginWords", &C::BeginWords, &C::SetBeginWords)
        .Class("FinalWords", &C::FinalWords, &C::SetFinalWords)
        .Boolean("UseVertical", &C::UseVertical, &C::SetUseVertical).Default(0)
        .Integer("OtherWidth", &C::OtherWidth, &C::SetOtherWidth).Default(200)
        .Integer("OtherHeight", &C::OtherHeight, &C::SetOtherHeight).Default(105)
        .Boolean("CanOpenWin", &C::CanOpenWin, &C::SetCanOpenWin).Default(1)
        .Integer("GlyphIndex", &C::GlyphIndex, &C::SetGlyphIndex).Default(8)
        .String("EditMask", &C::EditMask, &C::SetEditMask)
        .Enum("ValueType", TypeInfoTValueType(), &C::ValueType, &C::SetValueType).Default(vt_String)
        .Enum("DateType", TypeInfoTDateType(), &C::DateType, &C::SetDateType).Default(dt_NoneCare)
        .String("DateSign", &C::DateSign, &C::SetDateSign)
        .Boolean("AutoChangeDateSite", &C::AutoChangeDateSite, &C::SetAutoChangeDateSite).Default(1)
        .Boolean("UseDiscard", &C::UseDiscard, &C::SetUseDiscard).Default(0)
        .String("Discard", &C::Discard, &C::SetDiscard)
        .Boolean("SortListBox", &C::SortListBox, &C::SetSortListBox).Default(0)
        .Enum("CheckDuplicate", TypeInfoTCheckDuplicate(), &C::CheckDuplicate, &C::SetCheckDuplicate).Default(cd_None)
        .Class("Items", &C::Items, &C::SetItems)
        .Class("Columns", &C::Columns, &C::SetColumns)
        .Class("ColumnCaptions", &C::ColumnCaptions, &C::SetColumnCaptions)
        .Boolean("ShowColumnHeader", &C::ShowColumnHeader, &C::SetShowColumnHeader).Default(0)
        .Boolean("HideSelection", &C::HideSelection, &C::SetHideSelection).Default(0)
        .Boolean("ColumnsAutoSize", &C::ColumnsAutoSize, &C::SetColumnsAutoSize).Default(1)
        .Class("ChildHints", &C::ChildHints, &C::SetChildHints)
        .Event("OnStyleChanging", &C::OnStyleChanging)
        .Event("OnStyleChange", &C::OnStyleChange)
        .Event("OnTypeClick", &C::OnTypeClick)
        .Event("OnOpenWinClick", &C::OnOpenWinClick)
        .Event("OnDeleteClick", &C::OnDeleteClick)
        .Event("OnClearClick", &C::OnClearClick)
        .Event("OnItemSelect", &C::OnItemSelect)
        .Event("OnItemChange", &C::OnItemChange)
        .Event("OnItemChanging", &C::OnItemChanging);
}
