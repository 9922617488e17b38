#pragma once
// Private to the stock controls: the item lists of list and combo boxes, the
// memo's lines and the 3D frames they paint.

#include "platform/rtl/StringList.h"
#include "platform/ui/stdctrls/ScrollBox.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <functional>
#include <vector>

namespace detail {

// One item of a list or combo box: its text and object, and what the
// control keeps per item (the measured height of a variable owner-drawn
// item, the selection of a multi-select list, a check-list box's state).
struct TListItem {
    AnsiString Text;
    TObject* Object = nullptr;
    int Height = 0;
    bool Selected = false;
    TCheckBoxState State = cbUnchecked;
    bool Enabled = true;
};

// The Items of a list or combo box. It tells its control of every change
// through the hooks, so selection, heights and painting follow.
class TControlStrings : public TStrings {
    KW_CLASS(TControlStrings, TStrings)
public:
    struct THooks {
        std::function<bool()> Sorted;
        // The text as the control keeps it (its letter-case rule).
        std::function<AnsiString(const AnsiString&)> Convert;
        std::function<void(int)> Inserted;
        std::function<void(int)> Deleted;
        // Many items changed at once (cleared, replaced, an update ended).
        std::function<void()> Changed;
    };
    THooks Hooks;
    std::vector<TListItem> List;

    int Count() const override { return static_cast<int>(List.size()); }
    AnsiString Get(int index) const override;
    // Keeps the item's place (a sorted list is not sorted again) and object.
    void Put(int index, const AnsiString& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;
    // A sorted control puts the item at its place.
    int Add(const AnsiString& s) override;
    int AddObject(const AnsiString& s, TObject* object) override;

    // Sorts the items (letter case ignored, equal ones keep their order)
    // and answers where item keep went.
    int Sort(int keep);
    TListItem& Item(int index);

protected:
    void SetUpdateState(bool updating) override;

private:
    void CheckIndex(int index) const;
    void Changed();
};

// The Lines of a memo: its text seen line by line. Every change sets the
// memo's whole text.
class TMemoStrings : public TStrings {
    KW_CLASS(TMemoStrings, TStrings)
public:
    TCustomMemo* Memo = nullptr;

    int Count() const override;
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& s) override;
    void Insert(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;
    AnsiString Text() const override;
    void SetText(const AnsiString& text) override;

private:
    std::vector<AnsiString> Split() const;
    void Join(const std::vector<AnsiString>& lines);
};

// The lines of a text cut at CR LF, CR or LF; a last empty line is not one.
std::vector<AnsiString> SplitLines(const AnsiString& text);

// How an edit field's text is painted.
struct TEditLook {
    bool ShowSelection = false;
    bool ShowCaret = false;
    TColor TextColor = clWindowText;
    char PasswordChar = 0;
};
// Bytes [from, to) of the field as shown (one password character for each
// character of a password field).
AnsiString ShownText(const TEditBuffer& buffer, int from, int to, char passwordChar);
// Draws bytes [from, to) at `at`, with the selection highlighted and the caret.
void PaintEditText(TCanvas* c, const TEditBuffer& buffer, int from, int to, TPoint at, int lineHeight, const TEditLook& look);

// The 3D frames of the classic desktop, 2 pixels wide: sunken (edit and list
// boxes) or raised (buttons).
void DrawSunkenFrame(TCanvas* canvas, const TRect& r);
void DrawRaisedFrame(TCanvas* canvas, const TRect& r);

// Lines a notch of the mouse wheel scrolls a list: the desktop's default.
inline constexpr int WheelScrollLines = 3;

// A scroll bar in the classic look, over count lines of which page show
// from position: raised arrow buttons at both ends, the track between them
// and the raised box standing for the lines shown. The grids' bars and the
// lists' are the same bar. Lengths run along the bar, from its left (a
// horizontal bar) or its top (a vertical one).
struct TScrollBarParts {
    int Length = 0;
    int Arrow = 0;  // each arrow button
    int Track = 0;  // between the buttons
    int ThumbStart = 0;
    int ThumbLength = 0;
};
TScrollBarParts ScrollBarParts(const TRect& bar, TScrollBarKind kind, int position, int page, int count);
void DrawScrollBar(TCanvas* canvas, const TRect& bar, TScrollBarKind kind, const TScrollBarParts& parts);
enum class TScrollBarPart { LineUp, PageUp, Thumb, PageDown, LineDown };
// The part at `along` pixels from the bar's start.
TScrollBarPart ScrollBarPartAt(const TScrollBarParts& parts, int along);

// The vertical bar of a list.
void DrawVerticalScrollBar(TCanvas* canvas, const TRect& bar, int position, int page, int count);
// The part of that bar at y.
TScrollBarPart VerticalScrollBarPart(const TRect& bar, int position, int page, int count, int y);

// The rectangle of a 13 x 13 check or radio mark at the left or right edge
// of r, centred vertically.
TRect MarkRect(const TRect& r, bool atRight);
void DrawCheckMark(TCanvas* canvas, const TRect& box, TCheckBoxState state, bool enabled);
void DrawRadioMark(TCanvas* canvas, const TRect& box, bool checked, bool enabled);

// The published properties of a list box, shared by the list box classes
// that publish them (TListBox, TCheckListBox).
template<typename T>
void PublishListBox(TPropertyRegistrar::For_<T>& p)
{
    p.Enum("BorderStyle", TypeInfoTFormBorderStyle(), &T::BorderStyle, &T::SetBorderStyle).Default(bsSingle)
        .Boolean("ExtendedSelect", &T::ExtendedSelect, &T::SetExtendedSelect).Default(1)
        .Boolean("IntegralHeight", &T::IntegralHeight, &T::SetIntegralHeight).Default(0)
        .Integer("ItemHeight", &T::ItemHeight, &T::SetItemHeight)
        .Class("Items", &T::Items, &T::SetItems)
        .Boolean("MultiSelect", &T::MultiSelect, &T::SetMultiSelect).Default(0)
        .Boolean("Sorted", &T::Sorted, &T::SetSorted).Default(0)
        .Enum("Style", TypeInfoTListBoxStyle(), &T::Style, &T::SetStyle).Default(lbStandard)
        .Integer("TabWidth", &T::TabWidth, &T::SetTabWidth).Default(0)
        .Event("OnDrawItem", static_cast<TDrawItemEvent T::*>(&T::OnDrawItem))
        .Event("OnMeasureItem", static_cast<TMeasureItemEvent T::*>(&T::OnMeasureItem));
}

} // namespace detail
