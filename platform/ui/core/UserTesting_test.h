#pragma once
// The user's side of a test: it acts only through what a user has (keys,
// typed text, clicks on the controls, tool-bar buttons, menu items and grid
// cells of the form in front, answers to message boxes) and reads only what
// a user sees (texts as painted, captions, status panels, which grid
// columns show in which order and whether each is wide enough, the messages
// shown). Controls are named as the form names them; grid cells by their
// row on the screen (1 = the first data row shown) and the caption of their
// column. Texts go in and come out in UTF-8.
//
//   ui_testing::TUser user;
//   user.Press(VK_F5);                          // on the form in front
//   user.Type("3403");                          // into the focused control
//   user.Click("btnOK");                        // a control, a tool-bar button
//   user.ChooseMenu("数据|新增");               // menu captions as shown
//   user.ChooseFromTool("打印", "凭证格式|B");   // a tool button's drop-down
//   user.ChooseFromPopup("StringGrid1", "存成文字档"); // a right click's menu
//   user.Pick("cbo01", "紧急");                  // an item of a combo box
//   user.ClickItem("lstType", "金额");           // an item of a list box
//   user.ClickCell("gdBody1", 2, "检验项目");   // row 2 under that title
//   user.Answer(mbYes, "确认");                 // the next message box
//   user.OnDialog("TfrmLookup", [&] { user.Type("D01"); user.Press(VK_RETURN); });
//   EXPECT_EQ(user.Cell("gdBody1", 1, "检验项目"), "Q001");
//   EXPECT_EQ(user.ColumnCaptions("gdBody1"), (std::vector<std::string>{...}));
//   for (const ui_testing::TShownColumn& c : user.Columns("gdBody1")) EXPECT_TRUE(c.Fits()) << c.Caption;
//   EXPECT_EQ(user.LastMessage(), "...");
//
// Every act fails the test (and answers false where it answers) when a user
// could not do it: a control that is not there, not showing or greyed, a
// menu item that is hidden or disabled, a column the grid does not show.

#include "platform/rtl/InterfaceCodePage.h"
#include "platform/ui/core/Controls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/GraphicsRecording.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/Screen.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/WindowInput.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/comctrls/Tabs.h"
#include "platform/ui/grids/DBGridColumns.h"
#include "platform/ui/grids/DBGrids.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace ui_testing {

// A grid column as the user sees it: its title as painted, its width on the
// screen, and whether the title and every shown cell's text fit in it.
struct TShownColumn {
    std::string Caption;
    int Width = 0;
    bool CaptionFits = true;
    bool ContentFits = true;
    bool Fits() const { return CaptionFits && ContentFits; }
};

// A control's text as painted (its pieces joined in paint order) and
// whether all of it shows: no piece cut by the control's edge or by the
// clip it was painted under.
struct TShownText {
    std::string Text;
    bool Fits = true;
};

namespace detail {

inline std::string Utf8(const AnsiString& s) { return WideString(s).ToUtf8(); }
inline std::string Utf8(const WideString& s) { return s.ToUtf8(); }

// A caption without its accelerator marks ("&F" shows as an underlined F).
inline std::string Shown(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&')
            continue;
        if (text[i] == '&')
            ++i;
        out += text[i];
    }
    return out;
}
inline std::string Shown(const AnsiString& caption) { return Shown(Utf8(caption)); }
// A caption as a control paints it in its font: a Big5 font (a "950"
// interface) reads its bytes as Big5, whatever the system code page.
inline std::string Shown(const AnsiString& caption, const TFont* font)
{
    return font ? Shown(font->Decode(caption).ToUtf8()) : Shown(caption);
}

// The short part of a hint (before "|"), as its tip shows it.
inline std::string ShortHint(const AnsiString& hint)
{
    std::string text = Utf8(hint);
    text = text.substr(0, text.find('|'));
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Paints a control as the recording canvas does and keeps where each text
// and each fill went, in paint order, in the control's client coordinates.
class TPaintRecord : public TRecordingCanvasBackend {
public:
    struct TOp {
        bool IsText = false;
        TRect Box;        // the fill, or the text's extent from its origin
        std::string Text; // UTF-8
        TRect Clip;       // where a text could show: the device, cut by the clips
        TFontState Font;  // a text's
        TColor Fill = clWhite; // a fill's
    };
    explicit TPaintRecord(TSize size, TCanvasBackend* measure)
        : TRecordingCanvasBackend(size), m_measure(measure), m_device{0, 0, size.cx, size.cy}
    {
    }
    void SetClip(const TRect* clip) override
    {
        TRecordingCanvasBackend::SetClip(clip);
        m_clip = clip ? *clip : TRect{0, 0, m_device.Right, m_device.Bottom};
    }
    void FillRect(const TRect& r, const TBrushState& brush) override
    {
        TRecordingCanvasBackend::FillRect(r, brush);
        Ops.push_back({false, r, {}, {}, {}, brush.Color});
    }
    void Text(TPoint at, const WideString& text, const TFontState& font, const TRect* clip) override
    {
        TRecordingCanvasBackend::Text(at, text, font, clip);
        const TSize size = m_measure ? m_measure->TextExtent(text, font) : TextExtent(text, font);
        TRect shows = Cut(m_device, m_clip ? *m_clip : m_device);
        if (clip)
            shows = Cut(shows, *clip);
        Ops.push_back({true, TRect{at.X, at.Y, at.X + size.cx, at.Y + size.cy}, Utf8(text), shows, font, {}});
    }
    std::vector<TOp> Ops;

private:
    static TRect Cut(const TRect& a, const TRect& b)
    {
        return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    }
    TCanvasBackend* m_measure;
    TRect m_device;
    std::optional<TRect> m_clip;
};

inline bool Inside(TPoint p, const TRect& r) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

} // namespace detail

// What is painted in one grid cell: the texts drawn there after the last
// fill that covered it.
struct TPaintedCell {
    std::string Text;
    // The right edge of the furthest text (its full extent, before the
    // cell cut it).
    int TextRight = 0;
    // The colour and style of the last text's font, and the colour of the
    // last fill that covered the cell.
    TColor TextColor = clBlack;
    TFontStyles TextStyle;
    TColor Background = clWhite;
};

class TUser {
public:
    // The form the user has in front: the active form.
    TCustomForm* Front() const
    {
        TCustomForm* form = Screen->ActiveForm();
        if (!form)
            ADD_FAILURE() << "no form is in front of the user";
        return form;
    }
    // A control of that name on the form in front (or, for reading, on any
    // shown form); nullptr and a failure when there is none.
    TControl* Find(const std::string& name) const
    {
        std::vector<TCustomForm*> forms;
        if (TCustomForm* front = Screen->ActiveForm())
            forms.push_back(front);
        for (int i = 0; i < Screen->FormCount(); ++i)
            forms.push_back(Screen->Forms(i));
        for (TCustomForm* form : forms)
            if (TControl* c = FindIn(form, name))
                return c;
        ADD_FAILURE() << "no control " << name << " on the forms shown";
        return nullptr;
    }
    template<class T>
    T* Find(const std::string& name) const
    {
        T* c = dynamic_cast<T*>(Find(name));
        if (!c)
            ADD_FAILURE() << name << " is not a " << T::StaticClass()->ClassName().str();
        return c;
    }

    // Acting

    // A key press on the form in front (VK_F2, VK_TAB, VK_RETURN,
    // VK_ESCAPE; 'S' with {ssCtrl}, 'F' with {ssAlt}).
    void Press(WORD key, TShiftState shift = {}) { ScriptedUser().PressKey(key, shift); }
    // Text typed into the focused control as the display delivers it (an
    // input method, the keys): Unicode, which reaches the control in the
    // interface's code page.
    void Type(std::string_view utf8) { ScriptedUser().TypeText(WideString::FromUtf8(utf8)); }
    // A click in the middle of the named control (a tool-bar button too):
    // false, and a failure, when the user could not click it.
    bool Click(const std::string& name) { return ClickOn(Find(name), false); }
    bool DblClick(const std::string& name) { return ClickOn(Find(name), true); }
    // A click on the tool-bar button whose hint (or caption) is the text.
    bool ClickTool(const std::string& hintOrCaption)
    {
        TCustomForm* form = Front();
        for (int i = 0; form && i < form->ComponentCount(); ++i)
            if (auto* b = dynamic_cast<TToolButton*>(form->Components(i)))
                if (detail::ShortHint(b->Hint()) == hintOrCaption || detail::Shown(b->Caption()) == hintOrCaption)
                    return ClickOn(b, false);
        ADD_FAILURE() << "no tool-bar button \"" << hintOrCaption << "\"";
        return false;
    }
    // Opens the drop-down menu of that tool-bar button (by its hint, caption
    // or, for a button that shows neither, its name) and chooses the item of
    // the path ("凭证格式|B-format": an item, then its sub-items, by their
    // shown captions).
    bool ChooseFromTool(const std::string& hintOrCaption, const std::string& path)
    {
        TCustomForm* form = Front();
        for (int i = 0; form && i < form->ComponentCount(); ++i) {
            auto* b = dynamic_cast<TToolButton*>(form->Components(i));
            if (!b || (detail::ShortHint(b->Hint()) != hintOrCaption && detail::Shown(b->Caption()) != hintOrCaption
                          && b->Name().str() != hintOrCaption))
                continue;
            if (!b->Showing() || !b->Enabled() || !b->DropdownMenu()) {
                ADD_FAILURE() << "the tool-bar button \"" << hintOrCaption << "\" offers no menu";
                return false;
            }
            return ChooseFromMenu(b->DropdownMenu(), b, path);
        }
        ADD_FAILURE() << "no tool-bar button \"" << hintOrCaption << "\"";
        return false;
    }
    // A right click on the named control opens its pop-up menu (or that of
    // the nearest parent that has one) and chooses the item of the path.
    bool ChooseFromPopup(const std::string& name, const std::string& path)
    {
        TControl* c = Find(name);
        if (!c)
            return false;
        if (!c->Showing() || !c->Enabled()) {
            ADD_FAILURE() << "the user cannot right-click " << name;
            return false;
        }
        for (TControl* p = c; p; p = p->Parent())
            if (TPopupMenu* menu = p->PopupMenu(); menu && menu->AutoPopup())
                return ChooseFromMenu(menu, p, path);
        ADD_FAILURE() << name << " offers no menu on a right click";
        return false;
    }
    // Opens the menus of the path ("数据|新增": top item, then sub-items, by
    // their shown captions) of the form in front and chooses the last one.
    bool ChooseMenu(const std::string& path)
    {
        TCustomForm* form = Front();
        TMainMenu* menu = form ? form->Menu() : nullptr;
        if (!menu) {
            ADD_FAILURE() << "the form in front has no menu";
            return false;
        }
        return ChooseItem(menu->Items(), path);
    }
    // A click on the cell at the screen row (1 = first data row shown) of
    // the column with that title, with the keys of shift held ({ssCtrl}: a
    // Ctrl+click); the grid scrolls the column into view first, as its
    // scroll bar would.
    bool ClickCell(const std::string& grid, int row, const std::string& caption, TShiftState shift = {})
    {
        return ClickCellOf(Find<TCustomDBGrid>(grid), row, caption, false, shift);
    }
    // The pointer brought over that cell, with the keys of shift held, and
    // left there (what a cell shows under the pointer: a hint, a cursor).
    bool PointAtCell(const std::string& grid, int row, const std::string& caption, TShiftState shift = {})
    {
        TCustomDBGrid* g = Find<TCustomDBGrid>(grid);
        const TRect r = CellPart(g, row, caption);
        if (r.Right <= r.Left)
            return false;
        TCustomForm* form = GetParentForm(g);
        const TPoint p = form->ScreenToClient(g->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
        WindowInput::MouseMove(form, shift, p.X, p.Y);
        return true;
    }
    bool DblClickCell(const std::string& grid, int row, const std::string& caption)
    {
        return ClickCellOf(Find<TCustomDBGrid>(grid), row, caption, true);
    }
    // A click (twice: a double click) in the middle of a part of a control,
    // in its client coordinates: an item of a list, a cell of a string grid.
    bool ClickPart(TControl* c, const TRect& r, bool twice = false) { return c && ClickAt(c, r, twice); }
    // A click on the title of the column with that caption.
    bool ClickTitle(const std::string& grid, const std::string& caption)
    {
        if (!ScrollToColumn(grid, caption))
            return false;
        TCustomDBGrid* g = ShownGrid(grid);
        return ClickAt(g, VisiblePart(g, GridColumn(g, caption), 0), false);
    }
    // The grid scrolled sideways, as its scroll bar would, until the column
    // with that title shows (the grid brings its current cell back into view
    // when the current row moves, as a sort can).
    bool ScrollToColumn(const std::string& grid, const std::string& caption)
    {
        TCustomDBGrid* g = ShownGrid(grid);
        const int col = g ? GridColumn(g, caption) : -1;
        if (col < 0)
            return false;
        if (g->CellRect(col, 0).Right <= g->CellRect(col, 0).Left)
            g->SetLeftCol(col);
        return true;
    }
    // A click on the tab with that caption of a page control or a tab set.
    bool ClickTab(const std::string& tabs, const std::string& caption)
    {
        TControl* c = Find(tabs);
        if (!c)
            return false;
        if (auto* pages = dynamic_cast<TPageControl*>(c)) {
            for (int i = 0; pages->PageForTab(i); ++i)
                if (detail::Shown(pages->PageForTab(i)->Caption()) == caption)
                    return ClickAt(pages, pages->TabRect(i), false);
        } else if (auto* set = dynamic_cast<TTabSet*>(c)) {
            for (int i = 0; i < set->Tabs()->Count(); ++i)
                if (detail::Shown(set->Tabs()->Strings(i)) == caption)
                    return ClickAt(set, set->TabRect(i), false);
        }
        ADD_FAILURE() << tabs << " shows no tab \"" << caption << "\"";
        return false;
    }
    // A click on the item showing that text in the named list box.
    bool ClickItem(const std::string& name, const std::string& item)
    {
        auto* list = Find<TCustomListBox>(name);
        for (int i = 0; list && i < list->Items()->Count(); ++i)
            if (detail::Utf8(list->Items()->Strings(i)) == item) {
                if (list->ItemRect(i).Bottom > list->ClientHeight())
                    list->SetTopIndex(i);
                return ClickAt(list, list->ItemRect(i), false);
            }
        ADD_FAILURE() << name << " lists no \"" << item << "\"";
        return false;
    }
    // The named edit's text typed over, as a user replaces it: a click in
    // it, End, Shift+Home over what it holds, then the text (Delete for no
    // text).
    bool TypeOver(const std::string& name, std::string_view utf8)
    {
        if (!Click(name))
            return false;
        Press(VK_END);
        Press(VK_HOME, {ssShift});
        if (utf8.empty())
            Press(VK_DELETE);
        else
            Type(utf8);
        return true;
    }
    // The item showing that text (an item in tabbed columns by its first
    // one, without the blanks that pad it) picked from the named combo box with the keys: a click on it
    // (which drops a list without an edit), Up to its first item, Down to
    // the item, Enter to close a dropped list.
    bool Pick(const std::string& name, const std::string& item)
    {
        auto* combo = Find<TCustomComboBox>(name);
        if (!combo)
            return false;
        int index = -1;
        for (int i = 0; i < combo->Items()->Count() && index < 0; ++i) {
            const std::string text = detail::Utf8(combo->Items()->Strings(i));
            std::string first = text.substr(0, text.find('\t'));
            first.erase(first.find_last_not_of(' ') + 1);
            if (text == item || first == item)
                index = i;
        }
        if (index < 0) {
            ADD_FAILURE() << name << " lists no \"" << item << "\"";
            return false;
        }
        if (!Click(name))
            return false;
        for (int i = 0; i < combo->Items()->Count(); ++i)
            Press(VK_UP);
        for (int i = 0; i < index; ++i)
            Press(VK_DOWN);
        if (combo->DroppedDown())
            Press(VK_RETURN);
        return true;
    }
    // The next message box is answered with the button; its text must
    // contain expected (UTF-8) when given.
    void Answer(TMsgDlgBtn button, std::string_view expected = {})
    {
        ScriptedUser().AnswerMessage(button, expected.empty() ? AnsiString() : GB(expected));
    }
    // The next modal form (of that class or name) is in front while act
    // plays the user on it; act should close it.
    void OnDialog(const std::string& classOrName, std::function<void()> act)
    {
        ScriptedUser().ActOnForm(AnsiString(classOrName.c_str()), [act = std::move(act)](TCustomForm*) { act(); });
    }

    // Reading

    // The name of the focused control ("" when none).
    std::string Focused() const
    {
        TWinControl* c = Screen->ActiveControl();
        return c ? c->Name().str() : std::string();
    }
    // The text a control shows (an edit's text, a label's or button's
    // caption).
    std::string TextOf(const std::string& name) const
    {
        TControl* c = Find(name);
        return c ? detail::Shown(c->Caption()) : std::string();
    }
    // The caption of the label shown beside a control (the label whose
    // focus control it is); "" when none shows.
    std::string LabelOf(const std::string& name) const
    {
        TControl* c = Find(name);
        TLabel* label = c ? LabelFor(c->Owner(), c) : nullptr;
        return label ? detail::Shown(label->Caption()) : std::string();
    }
    // The tip a control's hint shows (its short part).
    std::string HintOf(const std::string& name) const
    {
        TControl* c = Find(name);
        return c ? detail::ShortHint(c->Hint()) : std::string();
    }
    // Whether the control is on the screen, and whether it is not greyed.
    bool Showing(const std::string& name) const
    {
        TControl* c = Find(name);
        return c && c->Showing();
    }
    bool Enabled(const std::string& name) const
    {
        TControl* c = Find(name);
        return c && c->Showing() && c->Enabled();
    }
    // Whether the menu item of the path ("功能(F)|单据审核") on the form in
    // front shows not greyed when the user opens its menus.
    bool MenuEnabled(const std::string& path) const
    {
        TCustomForm* form = Front();
        TMainMenu* menu = form ? form->Menu() : nullptr;
        if (!menu) {
            ADD_FAILURE() << "the form in front has no menu";
            return false;
        }
        TMenuItem* item = OpenItem(menu->Items(), path);
        return item && item->Enabled();
    }
    // The caption of the form in front, as its window's title shows it: in
    // the interface's code page.
    std::string Caption() const
    {
        TCustomForm* form = Front();
        return form ? AnsiToWide(form->Caption(), InterfaceCodePage().AnsiCodePage()).ToUtf8() : std::string();
    }
    // The caption of the tab drawn as selected in a page control or a tab
    // set ("" when none is).
    std::string SelectedTab(const std::string& tabs) const
    {
        TControl* c = Find(tabs);
        if (auto* pages = dynamic_cast<TPageControl*>(c))
            return pages->ActivePage() ? detail::Shown(pages->ActivePage()->Caption()) : std::string();
        if (auto* set = dynamic_cast<TTabSet*>(c)) {
            const int i = set->TabIndex();
            return i >= 0 && i < set->Tabs()->Count() ? detail::Shown(set->Tabs()->Strings(i)) : std::string();
        }
        if (c)
            ADD_FAILURE() << tabs << " shows no tabs";
        return {};
    }
    // The text of panel index of the form's status bar.
    std::string StatusPanel(const std::string& statusBar, int index) const
    {
        auto* bar = Find<TStatusBar>(statusBar);
        if (!bar)
            return {};
        if (bar->SimplePanel())
            return detail::Utf8(bar->SimpleText());
        if (index >= bar->Panels()->Count()) {
            ADD_FAILURE() << statusBar << " has no panel " << index;
            return {};
        }
        return detail::Utf8(bar->Panels()->Items(index)->Text());
    }

    // A control's text as painted and whether it shows whole.
    TShownText PaintedText(const std::string& name) const
    {
        TShownText shown;
        TControl* c = Find(name);
        if (!c || !c->Showing()) {
            ADD_FAILURE() << name << (c ? " is not showing" : " is not there");
            shown.Fits = false;
            return shown;
        }
        const auto record = Paint(c);
        for (std::size_t i = 0; i < record.size(); ++i) {
            const auto& op = record[i];
            if (!op.IsText || op.Text.empty())
                continue;
            // A selected part is painted again over itself: it shows once.
            const bool again = std::any_of(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(i),
                [&](const auto& before) { return before.IsText && before.Text == op.Text && before.Box == op.Box; });
            if (again)
                continue;
            shown.Text += op.Text;
            if (op.Box.Left < op.Clip.Left || op.Box.Right > op.Clip.Right)
                shown.Fits = false;
        }
        return shown;
    }

    // The grid's columns shown, left to right, as painted.
    std::vector<TShownColumn> Columns(const std::string& grid) const
    {
        std::vector<TShownColumn> shown;
        auto* g = ShownGrid(grid);
        if (!g)
            return shown;
        const auto record = Paint(g);
        for (int col = g->IndicatorOffset(); col < g->ColCount(); ++col) {
            const TRect title = VisiblePart(g, col, 0);
            if (title.Right <= title.Left || g->ColumnAt(col) < 0)
                continue;
            TShownColumn c;
            c.Width = title.Right - title.Left;
            const TRect full = g->CellRect(col, 0);
            if (g->TitleOffset()) {
                const TPaintedCell t = PaintedIn(record, title);
                c.Caption = t.Text;
                c.CaptionFits = t.TextRight <= full.Right && full.Right <= g->ClientWidth();
            }
            for (int r = 0; r < ShownRows(g); ++r) {
                const TPaintedCell cell = PaintedIn(record, VisiblePart(g, col, r + g->TitleOffset()));
                if (!cell.Text.empty() && (cell.TextRight > full.Right || full.Right > g->ClientWidth()))
                    c.ContentFits = false;
            }
            shown.push_back(c);
        }
        return shown;
    }
    std::vector<std::string> ColumnCaptions(const std::string& grid) const
    {
        std::vector<std::string> captions;
        for (const TShownColumn& c : Columns(grid))
            captions.push_back(c.Caption);
        return captions;
    }
    // The data rows the grid shows.
    int ShownRows(const std::string& grid) const
    {
        auto* g = ShownGrid(grid);
        return g ? ShownRows(g) : 0;
    }
    // The text painted in the cell at the screen row under the title.
    std::string Cell(const std::string& grid, int row, const std::string& caption) const
    {
        auto* g = ShownGrid(grid);
        const int col = g ? GridColumn(g, caption) : -1;
        if (col < 0)
            return {};
        const auto record = Paint(g);
        return PaintedIn(record, VisiblePart(g, col, row - 1 + g->TitleOffset())).Text;
    }
    // The cell as painted: its text, its font's colour and style, its
    // background.
    TPaintedCell PaintedCell(const std::string& grid, int row, const std::string& caption) const
    {
        auto* g = ShownGrid(grid);
        const int col = g ? GridColumn(g, caption) : -1;
        if (col < 0)
            return {};
        const auto record = Paint(g);
        return PaintedIn(record, VisiblePart(g, col, row - 1 + g->TitleOffset()));
    }
    // The title of the column that holds the grid's current cell, the one
    // drawn as selected ("" when none).
    std::string CurrentColumn(const std::string& grid) const
    {
        auto* g = ShownGrid(grid);
        if (!g || g->SelectedIndex() < 0 || g->SelectedIndex() >= g->Columns()->Count())
            return {};
        return detail::Shown(g->Columns()->Items(g->SelectedIndex())->Title()->Caption());
    }
    // One column's painted texts, top to bottom, over the rows shown.
    std::vector<std::string> ColumnTexts(const std::string& grid, const std::string& caption) const
    {
        std::vector<std::string> texts;
        auto* g = ShownGrid(grid);
        const int col = g ? GridColumn(g, caption) : -1;
        if (col < 0)
            return texts;
        const auto record = Paint(g);
        for (int r = 0; r < ShownRows(g); ++r)
            texts.push_back(PaintedIn(record, VisiblePart(g, col, r + g->TitleOffset())).Text);
        return texts;
    }

    // The texts painted in one screen row, under the captions of
    // ColumnCaptions, left to right (one painting for the whole row).
    std::vector<std::string> RowTexts(const std::string& grid, int row) const
    {
        std::vector<std::string> texts;
        auto* g = ShownGrid(grid);
        if (!g)
            return texts;
        const auto record = Paint(g);
        for (int col = g->IndicatorOffset(); col < g->ColCount(); ++col) {
            const TRect title = VisiblePart(g, col, 0);
            if (title.Right <= title.Left || g->ColumnAt(col) < 0)
                continue;
            texts.push_back(PaintedIn(record, VisiblePart(g, col, row - 1 + g->TitleOffset())).Text);
        }
        return texts;
    }

    // The messages shown, in order, and the last one ("" when none).
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const TShownDialog& d : ScriptedUser().Shown())
            if (d.Kind != "Form")
                texts.push_back(detail::Utf8(d.Text));
        return texts;
    }
    std::string LastMessage() const
    {
        const auto texts = Messages();
        return texts.empty() ? std::string() : texts.back();
    }
    // The dialogs shown, one line each (ScriptedUser().Trace()).
    std::string Trace() const { return ScriptedUser().Trace(); }

    // The grid column (in the grid's own numbering) whose painted title is
    // the caption; -1 and a failure when the grid shows none. Titles are read
    // in the grid's font, so a Big5 title is found by its Traditional text.
    int GridColumn(TCustomDBGrid* g, const std::string& caption) const
    {
        for (int col = g->IndicatorOffset(); col < g->ColCount(); ++col) {
            const int index = g->ColumnAt(col);
            if (index < 0 || !g->Columns()->Items(index)->Visible())
                continue;
            if (detail::Shown(g->Columns()->Items(index)->Title()->Caption(), g->Font()) == caption)
                return col;
        }
        // A title in another code page than the system's (a converted
        // interface) is found as painted.
        if (g->TitleOffset()) {
            const auto record = Paint(g);
            for (int col = g->IndicatorOffset(); col < g->ColCount(); ++col)
                if (g->ColumnAt(col) >= 0 && PaintedIn(record, VisiblePart(g, col, 0)).Text == caption)
                    return col;
        }
        ADD_FAILURE() << g->Name().str() << " shows no column \"" << caption << "\"";
        return -1;
    }

private:
    // A pop-up menu opened from the component: its OnPopup runs first, as
    // when it is shown, then the path is chosen in it.
    static bool ChooseFromMenu(TPopupMenu* menu, TComponent* from, const std::string& path)
    {
        menu->SetPopupComponent(from);
        if (menu->OnPopup)
            menu->OnPopup(menu);
        return ChooseItem(menu->Items(), path);
    }
    // The items of the path under item, each found among the visible ones by
    // its shown caption; each item on the way is opened (a click, as the
    // real menu runs on opening it) and the last one clicked.
    static bool ChooseItem(TMenuItem* item, const std::string& path)
    {
        item = OpenItem(item, path);
        if (item && !item->Enabled()) {
            ADD_FAILURE() << "the menu item \"" << path << "\" is greyed";
            return false;
        }
        if (item)
            item->Click();
        return item != nullptr;
    }
    // The last item of the path, the menus on the way opened; nullptr, and a
    // failure, when one is not shown or one on the way is greyed.
    static TMenuItem* OpenItem(TMenuItem* item, const std::string& path)
    {
        std::size_t from = 0;
        while (from <= path.size()) {
            const std::size_t bar = path.find('|', from);
            const std::string caption = path.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            TMenuItem* next = nullptr;
            for (int i = 0; i < item->Count() && !next; ++i)
                if (item->Items(i)->Visible() && detail::Shown(item->Items(i)->Caption()) == caption)
                    next = item->Items(i);
            if (!next) {
                ADD_FAILURE() << "no menu item \"" << caption << "\" shown in " << path;
                return nullptr;
            }
            item = next;
            if (bar == std::string::npos)
                break;
            if (!item->Enabled()) {
                ADD_FAILURE() << "the menu item \"" << caption << "\" is greyed";
                return nullptr;
            }
            item->Click();
            from = bar + 1;
        }
        return item;
    }
    static TLabel* LabelFor(TComponent* owner, TControl* control)
    {
        for (int i = 0; owner && i < owner->ComponentCount(); ++i) {
            TComponent* c = owner->Components(i);
            if (auto* label = dynamic_cast<TLabel*>(c); label && label->FocusControl() == control && label->Showing())
                return label;
            if (TLabel* label = LabelFor(c, control))
                return label;
        }
        return nullptr;
    }
    // The grid, when the user can see it.
    TCustomDBGrid* ShownGrid(const std::string& grid) const
    {
        auto* g = Find<TCustomDBGrid>(grid);
        if (g && !g->Showing()) {
            ADD_FAILURE() << grid << " is not showing";
            return nullptr;
        }
        return g;
    }
    static TControl* FindIn(TComponent* owner, const std::string& name)
    {
        if (!owner)
            return nullptr;
        if (auto* c = dynamic_cast<TControl*>(owner->FindComponent(AnsiString(name.c_str()))))
            return c;
        for (int i = 0; i < owner->ComponentCount(); ++i)
            if (owner->Components(i)->ComponentCount() > 0)
                if (TControl* c = FindIn(owner->Components(i), name))
                    return c;
        return nullptr;
    }
    bool ClickOn(TControl* c, bool twice)
    {
        if (!c)
            return false;
        if (!c->Showing() || !c->Enabled()) {
            ADD_FAILURE() << "the user cannot click " << c->Name().str() << ": it is "
                          << (c->Showing() ? "greyed" : "not showing");
            return false;
        }
        if (twice)
            ScriptedUser().DblClick(c);
        else
            ScriptedUser().Click(c);
        return true;
    }
    // The shown part of the cell at the screen row under the title, the
    // column scrolled into view; empty, and a failure, when the user cannot
    // reach it.
    TRect CellPart(TCustomDBGrid* g, int row, const std::string& caption)
    {
        if (!g)
            return {};
        if (!g->Showing())
            return ADD_FAILURE() << g->Name().str() << " is not showing", TRect{};
        int col = GridColumn(g, caption);
        if (col < 0)
            return {};
        if (g->CellRect(col, 0).Right <= g->CellRect(col, 0).Left)
            g->SetLeftCol(col);
        if (row < 1 || row > ShownRows(g))
            return ADD_FAILURE() << g->Name().str() << " shows no row " << row, TRect{};
        return VisiblePart(g, col, row - 1 + g->TitleOffset());
    }
    bool ClickCellOf(TCustomDBGrid* g, int row, const std::string& caption, bool twice, TShiftState shift = {})
    {
        const TRect r = CellPart(g, row, caption);
        return r.Right > r.Left && ClickAt(g, r, twice, shift);
    }
    // A click in the middle of a rectangle of the control, with the keys of
    // shift held.
    bool ClickAt(TControl* c, const TRect& r, bool twice, TShiftState shift = {})
    {
        if (!c->Showing() || !c->Enabled())
            return ADD_FAILURE() << "the user cannot click " << c->Name().str(), false;
        if (r.Right <= r.Left || r.Bottom <= r.Top)
            return ADD_FAILURE() << "that part of " << c->Name().str() << " is out of view", false;
        TCustomForm* form = GetParentForm(c);
        const TPoint p = form->ScreenToClient(c->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
        WindowInput::MouseMove(form, shift, p.X, p.Y);
        WindowInput::MouseDown(form, mbLeft, shift, p.X, p.Y);
        WindowInput::MouseUp(form, mbLeft, shift, p.X, p.Y);
        if (twice) {
            WindowInput::DblClick(form, mbLeft, shift + TShiftState{ssDouble}, p.X, p.Y);
            WindowInput::MouseUp(form, mbLeft, shift, p.X, p.Y);
        }
        return true;
    }
    static int ShownRows(TCustomDBGrid* g)
    {
        const int held = g->DataLink()->Active() ? g->DataLink()->RecordCount() : 0;
        return std::min(held, g->VisibleRowCount());
    }
    // The cell's rectangle cut to the grid's client area (empty when out of
    // view).
    static TRect VisiblePart(TCustomDBGrid* g, int col, int row)
    {
        TRect r = g->CellRect(col, row);
        r.Right = std::min(r.Right, g->ClientWidth());
        r.Bottom = std::min(r.Bottom, g->ClientHeight());
        if (r.Right < r.Left || r.Bottom < r.Top)
            return {};
        return r;
    }
    using TOps = std::vector<detail::TPaintRecord::TOp>;
    static TOps Paint(TControl* control)
    {
        auto* own = dynamic_cast<TCustomControl*>(control);
        auto backend = std::make_unique<detail::TPaintRecord>(TSize{control->Width(), control->Height()},
            own && own->Canvas() ? own->Canvas()->Backend() : nullptr);
        detail::TPaintRecord* record = backend.get();
        TCanvas* canvas = New<TCanvas>();
        canvas->SetBackend(std::move(backend));
        control->PaintTo(canvas);
        TOps ops = std::move(record->Ops);
        canvas->Free();
        return ops;
    }
    static TPaintedCell PaintedIn(const TOps& record, const TRect& cell)
    {
        TPaintedCell painted;
        if (cell.Right <= cell.Left)
            return painted;
        const TPoint middle{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2};
        for (const auto& op : record) {
            if (!op.IsText) {
                if (detail::Inside(middle, op.Box) && op.Box.Left <= cell.Left + 1 && op.Box.Right >= cell.Right - 1) {
                    painted = {};
                    painted.Background = op.Fill;
                }
                continue;
            }
            if (detail::Inside({op.Box.Left, op.Box.Top + (op.Box.Bottom - op.Box.Top) / 2}, cell)) {
                painted.Text += op.Text;
                painted.TextRight = std::max(painted.TextRight, op.Box.Right);
                painted.TextColor = op.Font.Color;
                painted.TextStyle = op.Font.Style;
            }
        }
        return painted;
    }
};

} // namespace ui_testing
