/*
 * Supplies the string lists behind list controls and memos, and draws and hit-tests the frames,
 * scroll bars and marks they show. One kind of list stores its items and reports changes through
 * optional hooks that its owner sets. The other stores nothing: reading splits the memo's text
 * into lines and editing a line joins them into a new text. Scroll bar geometry is worked out in
 * one place and used for both drawing and hit testing, so that what is seen and what is hit agree.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/StdCtrls_p.h"

#include <algorithm>

namespace detail {

// TControlStrings

void TControlStrings::CheckIndex(int index) const
{
    // The accessors index the vector right after this check, so they rely on IndexError not
    // returning.
    if (index < 0 || index >= Count())
        IndexError(index);
}

TListItem& TControlStrings::Item(int index)
{
    // The reference points into the vector; inserting, deleting or sorting may leave it dangling.
    CheckIndex(index);
    return List[static_cast<std::size_t>(index)];
}

AnsiString TControlStrings::Get(int index) const
{
    CheckIndex(index);
    return List[static_cast<std::size_t>(index)].Text;
}

void TControlStrings::Put(int index, const AnsiString& s)
{
    // Just the text is replaced; the item keeps its object, height and selection flag.
    Item(index).Text = Hooks.Convert ? Hooks.Convert(s) : s;
    Changed();
}

TObject* TControlStrings::GetObject(int index) const
{
    CheckIndex(index);
    return List[static_cast<std::size_t>(index)].Object;
}

void TControlStrings::PutObject(int index, TObject* object)
{
    Item(index).Object = object;
}

void TControlStrings::Insert(int index, const AnsiString& s)
{
    // An index equal to Count is valid and appends.
    if (index < 0 || index > Count())
        IndexError(index);
    TListItem item;
    item.Text = Hooks.Convert ? Hooks.Convert(s) : s;
    List.insert(List.begin() + index, item);
    // The hook runs once the item is in the list, so it can look it up by index. Unlike Changed,
    // it is not held back during an update.
    if (Hooks.Inserted)
        Hooks.Inserted(index);
}

int TControlStrings::Add(const AnsiString& s)
{
    int index = Count();
    if (Hooks.Sorted && Hooks.Sorted()) {
        // The converted text is needed just for the search; Insert receives the original and
        // converts it itself, so no text is converted twice. The list must already be in order for
        // the binary search. Adding "b" to "a", "B", "c" gives index 2.
        AnsiString text = Hooks.Convert ? Hooks.Convert(s) : s;
        // After the items that sort equal, as the platform's sorted lists do.
        auto it = std::upper_bound(List.begin(), List.end(), text,
            [](const AnsiString& t, const TListItem& item) { return AnsiCompareText(t, item.Text) < 0; });
        index = static_cast<int>(it - List.begin());
    }
    Insert(index, s);
    return index;
}

int TControlStrings::AddObject(const AnsiString& s, TObject* object)
{
    // In a sorted list the new item need not be last, so the object is attached at the index that
    // Add reports.
    int index = Add(s);
    PutObject(index, object);
    return index;
}

void TControlStrings::Delete(int index)
{
    CheckIndex(index);
    // The hook is told the index after the item has gone, when Count is already one less.
    List.erase(List.begin() + index);
    if (Hooks.Deleted)
        Hooks.Deleted(index);
}

void TControlStrings::Clear()
{
    List.clear();
    // Emptying the list is reported as one bulk change, not as a series of deletions.
    Changed();
}

int TControlStrings::Sort(int keep)
{
    // Sorts indexes rather than items so that the item at keep can be followed to its new place.
    // For "c", "a", "b" and keep 0 the order is 1, 2, 0 and the result is 2; a keep of -1 gives
    // -1. No hook is called, so the caller has to repaint.
    std::vector<std::size_t> order(List.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
        [this](std::size_t a, std::size_t b) { return AnsiCompareText(List[a].Text, List[b].Text) < 0; });
    std::vector<TListItem> sorted;
    sorted.reserve(List.size());
    int found = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (static_cast<int>(order[i]) == keep)
            found = static_cast<int>(i);
        sorted.push_back(List[order[i]]);
    }
    List = std::move(sorted);
    return found;
}

void TControlStrings::SetUpdateState(bool updating)
{
    if (!updating)
        Changed();
}

void TControlStrings::Changed()
{
    // Changes inside an update are swallowed here; SetUpdateState makes up for them with one
    // report at its end.
    if (UpdateCount() == 0 && Hooks.Changed)
        Hooks.Changed();
}

// TMemoStrings

std::vector<AnsiString> SplitLines(const AnsiString& text)
{
    // A carriage return, a line feed or the pair of both ends a line. A break at the very end adds
    // no empty line: "a" plus a break gives one line, while two breaks between "a" and "b" give
    // three. An empty text has no lines.
    std::vector<AnsiString> lines;
    const std::string& s = text.str();
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t end = s.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            lines.emplace_back(s.substr(pos));
            break;
        }
        lines.emplace_back(s.substr(pos, end - pos));
        pos = end + (s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::vector<AnsiString> TMemoStrings::Split() const
{
    return SplitLines(Memo->Text());
}

void TMemoStrings::Join(const std::vector<AnsiString>& lines)
{
    AnsiString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Breaks go between lines and not after the last. Whatever breaks the text had before, it
        // now has carriage return and line feed.
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    Memo->SetText(text);
}

int TMemoStrings::Count() const
{
    // The text is split again on each call, so a loop over a long memo should keep the count.
    return static_cast<int>(Split().size());
}

AnsiString TMemoStrings::Get(int index) const
{
    auto lines = Split();
    if (index < 0 || index >= static_cast<int>(lines.size()))
        IndexError(index);
    return lines[static_cast<std::size_t>(index)];
}

void TMemoStrings::Put(int index, const AnsiString& s)
{
    auto lines = Split();
    if (index < 0 || index >= static_cast<int>(lines.size()))
        IndexError(index);
    lines[static_cast<std::size_t>(index)] = s;
    Join(lines);
}

void TMemoStrings::Insert(int index, const AnsiString& s)
{
    auto lines = Split();
    if (index < 0 || index > static_cast<int>(lines.size()))
        IndexError(index);
    lines.insert(lines.begin() + index, s);
    Join(lines);
}

void TMemoStrings::Delete(int index)
{
    auto lines = Split();
    if (index < 0 || index >= static_cast<int>(lines.size()))
        IndexError(index);
    lines.erase(lines.begin() + index);
    Join(lines);
}

void TMemoStrings::Clear()
{
    Memo->SetText(AnsiString());
}

AnsiString TMemoStrings::Text() const
{
    return TStrings::Text();
}

void TMemoStrings::SetText(const AnsiString& text)
{
    // The text goes to the memo as it is, without being split and joined, so its own line breaks
    // are handed on.
    Memo->SetText(text);
}

// Frames and marks

void DrawSunkenFrame(TCanvas* canvas, const TRect& r)
{
    // Two nested one-pixel bevels take two pixels on each side, the amount by which the controls
    // shrink their client area inside the frame.
    DrawBevel(canvas, r, clBtnShadow, clBtnHighlight);
    TRect inner = r;
    InflateRect(inner, -1, -1);
    DrawBevel(canvas, inner, cl3DDkShadow, clBtnFace);
}

void DrawRaisedFrame(TCanvas* canvas, const TRect& r)
{
    // The light colour is given first here, the reverse of the sunken frame, so the face seems to
    // stand out.
    DrawBevel(canvas, r, clBtnHighlight, cl3DDkShadow);
    TRect inner = r;
    InflateRect(inner, -1, -1);
    DrawBevel(canvas, inner, cl3DLight, clBtnShadow);
}

namespace {

// A raised button face of the bar: the platform's two-line bevel.
void DrawBarButton(TCanvas* canvas, const TRect& r)
{
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(r);
    DrawBevel(canvas, r, clBtnFace, cl3DDkShadow);
    DrawBevel(canvas, Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), clBtnHighlight, clBtnShadow);
}

// The arrow of a bar's button, pointing away from the track's middle.
void DrawBarArrow(TCanvas* canvas, const TRect& r, TScrollBarKind kind, bool towardsEnd)
{
    DrawBarButton(canvas, r);
    const int cx = (r.Left + r.Right) / 2;
    const int cy = (r.Top + r.Bottom) / 2;
    // The sign mirrors the triangle. With cx = 8 in a horizontal bar, the arrow towards the end
    // has its base at 6 and its tip at 9; the other has them at 10 and 7.
    const int d = towardsEnd ? 1 : -1;
    std::vector<TPoint> points;
    if (kind == sbHorizontal)
        points = {{cx - 2 * d, cy - 3}, {cx - 2 * d, cy + 3}, {cx + d, cy}};
    else
        points = {{cx - 3, cy - 2 * d}, {cx + 3, cy - 2 * d}, {cx, cy + d}};
    canvas->Brush()->SetColor(clBlack);
    canvas->Pen()->SetColor(clBlack);
    canvas->Pen()->SetWidth(1);
    canvas->Polygon(points);
}

} // namespace

TScrollBarParts ScrollBarParts(const TRect& bar, TScrollBarKind kind, int position, int page, int count)
{
    TScrollBarParts p;
    p.Length = kind == sbHorizontal ? bar.Width() : bar.Height();
    // In a short bar the arrows shrink to half its length each: a length of 20 with a metric of 16
    // gives arrows of 10 and no track.
    p.Arrow = std::min(GetSystemMetrics(SM_CXVSCROLL), p.Length / 2);
    p.Track = p.Length - 2 * p.Arrow;
    count = std::max(count, 1);
    // The thumb takes the page's share of the track, but at least 8 pixels where the track has
    // them. A bar of 100 with arrows of 16, page 10 and count 20 has a track of 68 and a thumb of
    // 34.
    p.ThumbLength = std::clamp(p.Track * std::min(page, count) / count, std::min(8, p.Track), p.Track);
    const int maxPos = std::max(count - page, 1);
    // At position 5 in that bar the largest position is 10, so the thumb starts at 16 + 34 * 5 /
    // 10 = 33. The lower limit of 1 prevents a division by zero when everything fits.
    p.ThumbStart = p.Arrow + (p.Track - p.ThumbLength) * std::clamp(position, 0, maxPos) / maxPos;
    return p;
}

void DrawScrollBar(TCanvas* canvas, const TRect& bar, TScrollBarKind kind, const TScrollBarParts& p)
{
    const bool h = kind == sbHorizontal;
    canvas->Brush()->SetStyle(bsSolid);
    // The track: the platform's dither of the highlight and face colours,
    // seen as one.
    canvas->Brush()->SetColor(RGB(234, 232, 228));
    canvas->FillRect(bar);
    DrawBarArrow(canvas,
        h ? Rect(bar.Left, bar.Top, bar.Left + p.Arrow, bar.Bottom) : Rect(bar.Left, bar.Top, bar.Right, bar.Top + p.Arrow),
        kind, false);
    DrawBarArrow(canvas,
        h ? Rect(bar.Right - p.Arrow, bar.Top, bar.Right, bar.Bottom)
          : Rect(bar.Left, bar.Bottom - p.Arrow, bar.Right, bar.Bottom),
        kind, true);
    // The parts are offsets from the start of the bar, so they must come from the same rectangle.
    // A bar without a track has no thumb to draw.
    if (p.ThumbLength > 0)
        DrawBarButton(canvas, h ? Rect(bar.Left + p.ThumbStart, bar.Top, bar.Left + p.ThumbStart + p.ThumbLength, bar.Bottom)
                                : Rect(bar.Left, bar.Top + p.ThumbStart, bar.Right, bar.Top + p.ThumbStart + p.ThumbLength));
}

TScrollBarPart ScrollBarPartAt(const TScrollBarParts& p, int along)
{
    // The arrows are tested first, then the track is divided at the thumb. With arrows of 16,
    // length 100 and a thumb from 33 to 67, offset 20 is a page up, 40 the thumb, 70 a page down
    // and 84 the end arrow.
    if (along < p.Arrow)
        return TScrollBarPart::LineUp;
    if (along >= p.Length - p.Arrow)
        return TScrollBarPart::LineDown;
    if (along < p.ThumbStart)
        return TScrollBarPart::PageUp;
    return along < p.ThumbStart + p.ThumbLength ? TScrollBarPart::Thumb : TScrollBarPart::PageDown;
}

void DrawVerticalScrollBar(TCanvas* canvas, const TRect& bar, int position, int page, int count)
{
    DrawScrollBar(canvas, bar, sbVertical, ScrollBarParts(bar, sbVertical, position, page, count));
}

TScrollBarPart VerticalScrollBarPart(const TRect& bar, int position, int page, int count, int y)
{
    // The values must be those the bar was last drawn with, or the hit part will not match the
    // picture.
    return ScrollBarPartAt(ScrollBarParts(bar, sbVertical, position, page, count), y - bar.Top);
}

TRect MarkRect(const TRect& r, bool atRight)
{
    // The mark is a 13-pixel square centred vertically, so a row 17 high puts it 2 pixels down.
    int top = r.Top + (r.Height() - 13) / 2;
    int left = atRight ? r.Right - 13 : r.Left;
    return Bounds(left, top, 13, 13);
}

void DrawCheckMark(TCanvas* canvas, const TRect& box, TCheckBoxState state, bool enabled)
{
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(state == cbGrayed || !enabled ? clBtnFace : clWindow);
    canvas->FillRect(box);
    DrawSunkenFrame(canvas, box);
    if (state == cbUnchecked)
        return;
    // A grayed box falls through to here and gets a tick as well, in the shadow colour.
    canvas->Pen()->SetColor(state == cbGrayed || !enabled ? clBtnShadow : clWindowText);
    // The tick: down from the left, then up to the right.
    int x = box.Left + 3;
    // Three strokes, each one pixel lower, make the tick three pixels thick. In a box at 0, 0 the
    // first runs from (3, 5) through (5, 7) to (10, 2).
    int y = box.Top + 5;
    for (int i = 0; i < 3; ++i)
        canvas->Polyline({{x, y + i}, {x + 2, y + 2 + i}, {x + 7, y - 3 + i}});
}

void DrawRadioMark(TCanvas* canvas, const TRect& box, bool checked, bool enabled)
{
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(enabled ? clWindow : clBtnFace);
    canvas->Ellipse(box);
    if (!checked)
        return;
    canvas->Pen()->SetColor(enabled ? clWindowText : clBtnShadow);
    canvas->Brush()->SetColor(enabled ? clWindowText : clBtnShadow);
    // An inset of 4 leaves a dot 5 pixels across in a 13-pixel mark.
    canvas->Ellipse(box.Left + 4, box.Top + 4, box.Right - 4, box.Bottom - 4);
}

} // namespace detail
