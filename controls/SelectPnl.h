#pragma once
// TSelectPanel: a group box in which the user states one condition on one
// value: a range (a from and a to text, each with a look-up button), a list
// of discrete values (a multi-select list with look-up, delete and clear
// buttons), or both behind a switch that chooses between them. It only
// collects and tidies the texts; the form that owns it turns them into a
// query.
//
//   auto* sel = New<TSelectPanel>(form);
//   sel->SetParent(pnlQuery);
//   sel->SetCaption(GB("验收日期"));
//   sel->SetValueType(vt_Date);
//   sel->SetDateType(dt_YYYYMMDD);       // the range is put in order on exit
//
// A look-up button focuses its edit (or the list) and sends the look-up
// request (WM_F2LOOKUP) for it to the panel's owner form, as the look-up
// edits do.

#include "controls/BtChkBox.h"
#include "controls/F2Button.h"

#include "platform/rtl/DateUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/Mask.h"

class TStringList;

enum TSelectStyle { sp_Range, sp_Discrete, sp_UserChoice };
KW_ENUM_TYPEINFO(TSelectStyle, sp_Range, sp_Discrete, sp_UserChoice)
// How the two range texts compare on exit.
enum TValueType { vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask };
KW_ENUM_TYPEINFO(TValueType, vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask)
// The order of a date text's parts; dt_YYMMDD and dt_YYYMMDD count years of
// the Republic (year + 1911).
enum TDateType { dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD };
KW_ENUM_TYPEINFO(TDateType, dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD)
enum TCheckDuplicate { cd_None, cd_CheckCase, cd_CaseInsensitive };
KW_ENUM_TYPEINFO(TCheckDuplicate, cd_None, cd_CheckCase, cd_CaseInsensitive)

// The switch of the panel: a bitmap check box.
class TOruCheckBox : public TBitCheckBox {
    KW_CLASS(TOruCheckBox, TBitCheckBox)
};

// A masked edit whose change event keeps quiet while FChangeLocked is set.
class TOruMaskEdit : public TMaskEdit {
    KW_CLASS(TOruMaskEdit, TMaskEdit)
public:
    bool FChangeLocked = false;

protected:
    void Change() override;
};

// A list view that takes the focus on a left press, and handles the press
// only when it got it.
class TOruListView : public TListView {
    KW_CLASS(TOruListView, TListView)
public:
    void WndProc(TMessage& message) override;
    // A flag kept for the panel; nothing else reads it.
    bool ColumnsAutoSize = true;
};

using TStyleChangingEvent = TEvent<void(TObject* Sender, TSelectStyle NowStyle, TSelectStyle& NewStyle, bool& Accept)>;
using TStyleChangeEvent = TEvent<void(TObject* Sender, TSelectStyle OldStyle, TSelectStyle NewStyle)>;
using TOpenWinClickEvent = TEvent<void(TObject* SenderParent, TObject* Sender)>;
using TDeleteClickEvent = TEvent<void(TObject* Sender, bool& Accept)>;

// Reads a date text of the given layout: 0 for an empty text, the blank
// text, a text with neither one nor two signs, or an impossible date. With
// one sign the day is missing and taken as the first.
TDateTime ParseSelectDate(const AnsiString& text, TDateType dateType, const AnsiString& dateSign,
    const AnsiString& blankText = {});

class TSelectPanel : public TGroupBox {
    KW_CLASS(TSelectPanel, TGroupBox)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TSelectStyle Style() const { return m_style; }
    // OnStyleChanging may refuse or replace the style; a change between the
    // range layout and another swaps the panel's size with OtherWidth and
    // OtherHeight.
    void SetStyle(TSelectStyle value);
    // With sp_UserChoice: the range part is chosen.
    bool UserChoice() const { return m_userChoice; }
    void SetUserChoice(bool value);
    const AnsiString& HintWord() const { return m_hintWord; }
    void SetHintWord(const AnsiString& value);
    // Line 0 labels the horizontal range layout, line 1 the vertical one.
    TStrings* BeginWords() const;
    void SetBeginWords(TStrings* value);
    TStrings* FinalWords() const;
    void SetFinalWords(TStrings* value);
    bool UseVertical() const { return m_useVertical; }
    void SetUseVertical(bool value);
    int OtherWidth() const { return m_otherWidth; }
    void SetOtherWidth(int value) { m_otherWidth = value; }
    int OtherHeight() const { return m_otherHeight; }
    void SetOtherHeight(int value) { m_otherHeight = value; }
    bool CanOpenWin() const { return m_canOpenWin; }
    void SetCanOpenWin(bool value);
    int GlyphIndex() const { return m_glyphIndex; }
    void SetGlyphIndex(int value);
    const AnsiString& EditMask() const { return m_editMask; }
    void SetEditMask(const AnsiString& value);
    TValueType ValueType() const { return m_valueType; }
    void SetValueType(TValueType value) { m_valueType = value; }
    TDateType DateType() const { return m_dateType; }
    void SetDateType(TDateType value) { m_dateType = value; }
    const AnsiString& DateSign() const { return m_dateSign; }
    void SetDateSign(const AnsiString& value) { m_dateSign = value; }
    bool AutoChangeDateSite() const { return m_autoChangeDateSite; }
    void SetAutoChangeDateSite(bool value) { m_autoChangeDateSite = value; }
    bool UseDiscard() const { return m_useDiscard; }
    void SetUseDiscard(bool value) { m_useDiscard = value; }
    const AnsiString& Discard() const { return m_discard; }
    void SetDiscard(const AnsiString& value) { m_discard = value; }
    bool SortListBox() const { return m_sortListBox; }
    void SetSortListBox(bool value);
    TCheckDuplicate CheckDuplicate() const { return m_checkDuplicate; }
    // Any check also sorts the list, and removes the duplicates now unless
    // the range part is active.
    void SetCheckDuplicate(TCheckDuplicate value);
    TListItems* Items() const { return FListView->Items(); }
    void SetItems(TListItems* value) { FListView->Items()->Assign(value); }
    TListColumns* Columns() const { return FListView->Columns(); }
    void SetColumns(TListColumns* value) { FListView->Columns()->Assign(value); }
    // The column captions; setting makes one automatic-width column a line.
    TStrings* ColumnCaptions() const;
    void SetColumnCaptions(TStrings* value);
    bool ShowColumnHeader() const { return FListView->ShowColumnHeaders(); }
    void SetShowColumnHeader(bool value) { FListView->SetShowColumnHeaders(value); }
    bool HideSelection() const { return FListView->HideSelection(); }
    void SetHideSelection(bool value) { FListView->SetHideSelection(value); }
    bool ColumnsAutoSize() const { return FListView->ColumnsAutoSize; }
    void SetColumnsAutoSize(bool value) { FListView->ColumnsAutoSize = value; }
    // The hints of the inner controls, a line each (see ChildHintControl).
    TStrings* ChildHints() const;
    void SetChildHints(TStrings* value);

    // The range part is active: sp_Range, or sp_UserChoice with the switch
    // checked.
    bool RangeActive() const;
    // The text of an empty range edit under the current mask.
    const AnsiString& BlankText() const { return FBlankText; }

    void SetEnabled(bool enabled) override;
    // Then, when the range part is not active, the list takes the focus.
    void SetFocus() override;

    // What the inner buttons and the switch do.
    void TypeClick(TObject* Sender);
    void OpenWinClick(TObject* Sender);
    void DeleteClick(TObject* Sender);
    void ClearClick(TObject* Sender);
    // A click on a list column header: sorts by it, a second click on the
    // same column the other way round.
    void ColumnClick(TObject* Sender, TListColumn* Column);
    // The list's order: by the sort column, then caption and column 1.
    int CompareItems(TListItem* Item1, TListItem* Item2) const;
    void ListCompare(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare);
    void RemoveDuplicates();

    // Inner controls, owned by the panel.
    TOruCheckBox* FSwitch = nullptr;
    TPanel* FRangePanel = nullptr;
    TLabel* FFromLabel = nullptr;
    TOruMaskEdit* FFromEdit = nullptr;
    TF2Button* FFromButton = nullptr;
    TLabel* FToLabel = nullptr;
    TOruMaskEdit* FToEdit = nullptr;
    TF2Button* FToButton = nullptr;
    TPanel* FListPanel = nullptr;
    TOruListView* FListView = nullptr;
    TF2Button* FListButton = nullptr;
    TGSpeedButton* FDeleteButton = nullptr;
    TGSpeedButton* FClearButton = nullptr;

    // Events
    TStyleChangingEvent OnStyleChanging;
    TStyleChangeEvent OnStyleChange;
    TNotifyEvent OnTypeClick;
    TOpenWinClickEvent OnOpenWinClick;
    TDeleteClickEvent OnDeleteClick;
    TNotifyEvent OnClearClick;
    TLVSelectItemEvent OnItemSelect;
    TLVChangeEvent OnItemChange;
    TLVChangingEvent OnItemChanging;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Puts the range in order (ValueType), then OnExit.
    void DoExit() override;
    void BoundsChanged(int oldWidth, int oldHeight) override;
    void WndProc(TMessage& message) override;
    void Loaded() override;

private:
    bool Designing() const { return ComponentState().Contains(csDesigning); }
    bool Loading() const { return ComponentState().Contains(csLoading); }
    void ShowParts(TSelectStyle style);
    // Layout
    void SwapSize();
    void ReLayout();
    void LayoutFor(TSelectStyle style);
    void PlaceFront(TPanel* front, TPanel* back, int left, int top, int width, int height);
    void LayoutVertical();
    void LayoutHorizontal();
    void LayoutList();
    int CaptionHeight();
    void WordsChanged(TObject* Sender);
    void SetWords(TStringList* words, TLabel* label, TStrings* value);
    void HintsChanged(TObject* Sender);
    void SwapRange();
    void SwapDates(const AnsiString& from, const AnsiString& to);
    // Events of the inner controls passed on to the panel's own.
    void InnerClick(TObject* Sender);
    void InnerDblClick(TObject* Sender);
    void InnerKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void InnerKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void InnerKeyPress(TObject* Sender, char& Key);
    void InnerMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void InnerMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void InnerMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    // Drags and docks over, onto and from the inner controls reach the
    // panel's own events with the panel as sender, at its client point.
    TPoint PanelPoint(TObject* Sender, int X, int Y) const;
    void InnerDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept);
    void InnerDragDrop(TObject* Sender, TObject* Source, int X, int Y);
    void InnerEndDrag(TObject* Sender, TObject* Target, int X, int Y);
    void InnerStartDrag(TObject* Sender, TObject*& DragObject);
    void InnerDockOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept);
    void InnerDockDrop(TObject* Sender, TObject* Source, int X, int Y);
    void InnerEndDock(TObject* Sender, TObject* Target, int X, int Y);
    void InnerStartDock(TObject* Sender, TObject*& DragObject);
    // The sender an inner event is passed on with, and the point in its terms.
    TObject* ForwardSender(TObject* Sender, int& X, int& Y);
    void ListSelectItem(TObject* Sender, TListItem* Item, bool Selected);
    void ListChange(TObject* Sender, TListItem* Item, TItemChange Change);
    void ListChanging(TObject* Sender, TListItem* Item, TItemChange Change, bool& AllowChange);

    TSelectStyle m_style = sp_Range;
    bool m_userChoice = true;
    AnsiString m_hintWord;
    TStringList* m_beginWords = nullptr;
    TStringList* m_finalWords = nullptr;
    TStringList* m_childHints = nullptr;
    TStringList* m_columnCaptions = nullptr;
    bool m_useVertical = false;
    int m_otherWidth = 200;
    int m_otherHeight = 105;
    bool m_canOpenWin = true;
    int m_glyphIndex = 8;
    AnsiString m_editMask;
    TValueType m_valueType = vt_String;
    TDateType m_dateType = dt_NoneCare;
    AnsiString m_dateSign = "/";
    bool m_autoChangeDateSite = true;
    bool m_useDiscard = false;
    AnsiString m_discard;
    bool m_sortListBox = false;
    TCheckDuplicate m_checkDuplicate = cd_None;
    AnsiString FBlankText;
    int FSortColumn = 0;
    bool FSortAscending = true;
    bool m_creating = true;
    bool m_laying = false;
};
