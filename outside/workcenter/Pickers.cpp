/*
 * Builds three small modal forms in code and holds the logic behind them. In the date picker, the
 * day grid and the keyboard both go through MoveTo, which stores the date, retitles the month and
 * repaints; the grid keeps no date of its own and reads its Owner's. The phrase picker appends
 * list entries to an edit box. The calculator feeds its edit box to a recursive-descent parser on
 * each change and again on OK, and closes only when a value comes out. A picker's answer is read
 * from the form after ShowModal, before it is freed.
 */
#include "outside/workcenter/Pickers.h"

#include "outside/workcenter/WorkCenterText_p.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/Messages.h"

#include <cctype>
#include <cmath>

namespace workcenter {

namespace {

// The form owns the button and so frees it, while parent is the control it is shown in; callers
// must not free it themselves.
TButton* MakeButton(TForm* form, TWinControl* parent, const char* name, const char* caption, int left, int top)
{
    auto* b = New<TButton>(form);
    b->SetName(name);
    b->SetParent(parent);
    b->SetBounds(left, top, 80, 24);
    b->SetCaption(GB(caption));
    return b;
}

} // namespace

// ---------------------------------------------------------------------------
// The days of a month

class TMonthView : public TCustomControl {
    KW_CLASS(TMonthView, TCustomControl)
public:
    static constexpr int kCell = 28;

    // Must be set before the grid is painted or clicked, since both read Owner->Date().
    TfrmInputDay* Owner = nullptr;
    TNotifyEvent OnPick;

    // The day in a cell, or 0 for a cell outside the month.
    int DayAt(int x, int y) const
    {
        // The top row holds the weekday names, so a y below kCell is no day. The right edge needs
        // its own check, because x / kCell would run on into the next week's cells.
        if (y < kCell || x < 0 || x >= 7 * kCell)
            return 0;
        int cell = (y / kCell - 1) * 7 + x / kCell;
        int year, month, day;
        DecodeDate(Owner->Date(), year, month, day);
        // DayOfWeek counts Sunday as 1, so subtracting 1 gives the blank cells before the first.
        // March 2024 starts on a Friday, which makes 5 blanks: the point (0, 56) is cell 7, and 7
        // - 5 + 1 is Sunday the 3rd.
        int d = cell - (DayOfWeek(EncodeDate(year, month, 1)) - 1) + 1;
        // The month's last day is the day before the next month's first, which takes care of leap
        // years.
        return d >= 1 && d <= DayOf(IncMonth(EncodeDate(year, month, 1), 1) - 1.0) ? d : 0;
    }

protected:
    // The arrows move the day (the form handles them) rather than the focus.
    unsigned DialogCode() override { return DLGC_WANTARROWS; }
    void Paint() override
    {
        TCanvas* c = Canvas();
        c->Font()->Assign(Font());
        static const char* const names[] = {"日", "一", "二", "三", "四", "五", "六"};
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(Rect(0, 0, 7 * kCell, kCell));
        // A clear brush keeps TextOut from painting a background box over the fill just made.
        c->Brush()->SetStyle(bsClear);
        for (int i = 0; i < 7; ++i)
            c->TextOut(i * kCell + 8, 6, GB(names[i]));
        int year, month, day;
        DecodeDate(Owner->Date(), year, month, day);
        const int first = DayOfWeek(EncodeDate(year, month, 1)) - 1;
        const int days = DayOf(IncMonth(EncodeDate(year, month, 1), 1) - 1.0);
        for (int d = 1; d <= days; ++d) {
            const int cell = first + d - 1;
            // The inverse of DayAt, so the two must change together. 15 March 2024 is cell 5 + 14
            // = 19: column 5, row 19 / 7 + 1 = 3, a square from (140, 84) to (168, 112). At most 6
            // blanks and 31 days reach cell 36, so six rows below the header are enough.
            const TRect r = Rect(cell % 7 * kCell, (cell / 7 + 1) * kCell, (cell % 7 + 1) * kCell,
                (cell / 7 + 2) * kCell);
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(d == day ? clHighlight : clWindow);
            c->FillRect(r);
            c->Font()->SetColor(d == day ? clHighlightText : clWindowText);
            c->Brush()->SetStyle(bsClear);
            c->TextOut(r.Left + 6, r.Top + 6, IntToStr(d));
        }
    }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override
    {
        inherited::MouseDown(button, shift, x, y);
        // A click on the header or a blank cell gives 0 and leaves the date alone.
        if (int d = DayAt(x, y)) {
            int year, month, day;
            DecodeDate(Owner->Date(), year, month, day);
            Owner->MoveTo(EncodeDate(year, month, d));
        }
    }
    void DblClick() override
    {
        inherited::DblClick();
        // The event brings no position; what is picked is the date Owner already holds, set by
        // MouseDown.
        if (OnPick)
            OnPick(this);
    }
};

void TfrmInputDay::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmInputDay");
    SetCaption(GB("选择日期"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    // Lets the form see the arrows, Enter and Escape before the focused control does.
    SetKeyPreview(true);
    SetClientWidth(7 * TMonthView::kCell + 16);
    // The grid is 196 high and starts at 30; the buttons start at 238 and end at 262, leaving a
    // margin of 10 below them.
    SetClientHeight(7 * TMonthView::kCell + 76);
    OnKeyDown = MakeEvent(this, &TfrmInputDay::FormKeyDown);

    lblMonth = New<TLabel>(this);
    lblMonth->SetName("lblMonth");
    lblMonth->SetParent(this);
    lblMonth->SetBounds(8, 8, 7 * TMonthView::kCell, 18);
    viewDays = New<TMonthView>(this);
    viewDays->Owner = this;
    viewDays->SetName("viewDays");
    viewDays->SetParent(this);
    viewDays->SetBounds(8, 30, 7 * TMonthView::kCell, 7 * TMonthView::kCell);
    viewDays->SetColor(clWindow);
    viewDays->SetTabStop(true);
    viewDays->OnPick = MakeEvent(this, &TfrmInputDay::viewDaysPick);
    const int top = 7 * TMonthView::kCell + 42;
    btnOK = MakeButton(this, this, "btnOK", "确定", ClientWidth() - 176, top);
    btnOK->SetModalResult(mrOk);
    btnCancel = MakeButton(this, this, "btnCancel", "取消", ClientWidth() - 88, top);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);
    SetActiveControl(viewDays);
    // Comes last because MoveTo uses lblMonth and viewDays. The :: is needed, as plain Date()
    // would be this form's own getter.
    SetDate(::Date(), false);
}

void TfrmInputDay::SetDate(TDateTime date, bool roc)
{
    m_roc = roc;
    MoveTo(date);
}

void TfrmInputDay::MoveTo(TDateTime date)
{
    // Drops the time of day, so Date() answers a whole day whatever was passed to SetDate.
    m_date = date.DatePart();
    lblMonth->SetCaption(MonthTitle());
    viewDays->Invalidate();
}

AnsiString TfrmInputDay::MonthTitle() const
{
    int year, month, day;
    DecodeDate(m_date, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%d%s%02d%s", m_roc ? year - 1911 : year, "年", month, "月");
    // The text is formatted in UTF-8 and converted in one go. With roc set, 2024 - 1911 gives 113
    // and the era's name goes in front.
    return (m_roc ? GB("民国") : AnsiString()) + GB(text);
}

void TfrmInputDay::FormKeyDown(TObject*, WORD& Key, TShiftState)
{
    switch (Key) {
    // Dates count in days, so plain arithmetic crosses month ends: 1 March 2024 less 1.0 is 29
    // February.
    case VK_LEFT: MoveTo(m_date - 1.0); break;
    case VK_RIGHT: MoveTo(m_date + 1.0); break;
    case VK_UP: MoveTo(m_date - 7.0); break;
    case VK_DOWN: MoveTo(m_date + 7.0); break;
    case VK_PRIOR: MoveTo(IncMonth(m_date, -1)); break;
    case VK_NEXT: MoveTo(IncMonth(m_date, 1)); break;
    case VK_RETURN: SetModalResult(mrOk); break;
    case VK_ESCAPE: SetModalResult(mrCancel); break;
    default: return;
    }
    // Marks the key as used, so the focused control does not act on it too. Other keys have
    // returned above and pass through unchanged.
    Key = 0;
}

void TfrmInputDay::viewDaysPick(TObject*) { SetModalResult(mrOk); }

// ---------------------------------------------------------------------------
// Common phrases

void TfrmPhrase::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmPhrase");
    SetCaption(GB("常用语"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);
    SetClientWidth(360);
    SetClientHeight(260);
    OnKeyDown = MakeEvent(this, &TfrmPhrase::FormKeyDown);

    edText = New<TEdit>(this);
    edText->SetName("edText");
    edText->SetParent(this);
    edText->SetBounds(8, 8, 344, 22);
    lstPhrases = New<TListBox>(this);
    lstPhrases->SetName("lstPhrases");
    lstPhrases->SetParent(this);
    lstPhrases->SetBounds(8, 38, 344, 178);
    lstPhrases->OnDblClick = MakeEvent(this, &TfrmPhrase::lstPhrasesDblClick);
    btnAdd = MakeButton(this, this, "btnAdd", "加入", 8, 226);
    btnOK = MakeButton(this, this, "btnOK", "确定", 184, 226);
    btnOK->SetModalResult(mrOk);
    btnOK->SetDefault(true);
    btnCancel = MakeButton(this, this, "btnCancel", "取消", 272, 226);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);
    SetActiveControl(edText);
}

void TfrmPhrase::UsePhrase()
{
    const int i = lstPhrases->ItemIndex();
    // ItemIndex is -1 with nothing selected. The phrase is appended directly, with no separator.
    if (i >= 0)
        edText->SetText(edText->Text() + lstPhrases->Items()->Strings(i));
}

void TfrmPhrase::lstPhrasesDblClick(TObject*) { UsePhrase(); }

void TfrmPhrase::FormKeyDown(TObject*, WORD& Key, TShiftState)
{
    // Enter on the list takes the phrase; elsewhere it is OK's.
    if (Key == VK_RETURN && ActiveControl() == lstPhrases) {
        UsePhrase();
        // Without this, Enter would go on to btnOK, the default button, and close the form.
        Key = 0;
    }
}

// ---------------------------------------------------------------------------
// The calculator

namespace {

// expr := term {(+|-) term}; term := factor {(*|/) factor};
// factor := [-|+] (number | "(" expr ")")
class TExpressionParser {
public:
    explicit TExpressionParser(const std::string& text) : m_text(text) {}

    std::optional<double> Parse()
    {
        std::optional<double> v = Expr();
        Skip();
        // Text left over is an error: "1 2" stops at the 2. An overflow to infinity is refused as
        // well.
        if (!v || m_pos != m_text.size() || !std::isfinite(*v))
            return std::nullopt;
        return v;
    }

private:
    void Skip()
    {
        // The cast matters because isspace is undefined for negative values, which bytes above
        // 0x7F are where char is signed.
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    bool Take(char c)
    {
        Skip();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    std::optional<double> Expr()
    {
        std::optional<double> v = Term();
        // Looping rather than recursing makes equal operators group from the left: 8-3-2 is
        // (8-3)-2 = 3.
        while (v) {
            if (Take('+')) {
                std::optional<double> r = Term();
                v = r ? std::optional(*v + *r) : std::nullopt;
            } else if (Take('-')) {
                std::optional<double> r = Term();
                v = r ? std::optional(*v - *r) : std::nullopt;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> Term()
    {
        std::optional<double> v = Factor();
        while (v) {
            if (Take('*')) {
                std::optional<double> r = Factor();
                v = r ? std::optional(*v * *r) : std::nullopt;
            } else if (Take('/')) {
                std::optional<double> r = Factor();
                // A zero divisor ends the parse with no value, so the division is never carried
                // out.
                v = r && *r != 0 ? std::optional(*v / *r) : std::nullopt;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> Factor()
    {
        // Each nesting, by bracket or by sign, comes through Factor, so this one count bounds the
        // recursion. The early return skips the decrement, which does not matter because nullopt
        // ends the whole parse.
        if (++m_depth > 64)
            return std::nullopt;
        // Takes the count back on each return below, so it measures depth and not the number of
        // factors.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{m_depth};
        if (Take('-')) {
            std::optional<double> v = Factor();
            return v ? std::optional(-*v) : std::nullopt;
        }
        if (Take('+'))
            return Factor();
        if (Take('(')) {
            std::optional<double> v = Expr();
            return v && Take(')') ? v : std::nullopt;
        }
        Skip();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() &&
               (std::isdigit(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '.'))
            ++m_pos;
        if (start == m_pos)
            return std::nullopt;
        const std::string number = m_text.substr(start, m_pos - start);
        // "1.2.3" has different first and last points and is refused, as is a lone "."; "5." and
        // ".5" pass. Without a point both searches give npos and agree.
        if (number.find('.') != number.rfind('.') || number == ".")
            return std::nullopt;
        return std::stod(number);
    }

    std::string m_text;
    std::size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace

std::optional<double> EvaluateExpression(const AnsiString& text) { return TExpressionParser(text.str()).Parse(); }

void TfrmCalculator::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmCalculator");
    SetCaption(GB("计算器"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(280);
    SetClientHeight(96);
    edExpr = New<TEdit>(this);
    edExpr->SetName("edExpr");
    edExpr->SetParent(this);
    edExpr->SetBounds(8, 8, 264, 22);
    edExpr->OnChange = MakeEvent(this, &TfrmCalculator::edExprChange);
    lblResult = New<TLabel>(this);
    lblResult->SetName("lblResult");
    lblResult->SetParent(this);
    lblResult->SetBounds(8, 38, 264, 18);
    btnOK = MakeButton(this, this, "btnOK", "确定", 104, 64);
    btnOK->SetDefault(true);
    // OK gets a handler and no modal result of its own, because the text must compute before the
    // form may close.
    btnOK->OnClick = MakeEvent(this, &TfrmCalculator::btnOKClick);
    btnCancel = MakeButton(this, this, "btnCancel", "取消", 192, 64);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);
    SetActiveControl(edExpr);
}

std::optional<double> TfrmCalculator::Value() const { return EvaluateExpression(edExpr->Text()); }

void TfrmCalculator::edExprChange(TObject*)
{
    std::optional<double> v = Value();
    // Half-typed text such as "3+" just blanks the result; the error wording is kept for OK.
    lblResult->SetCaption(v ? "= " + FloatToStr(*v) : AnsiString());
}

void TfrmCalculator::btnOKClick(TObject*)
{
    if (Value()) {
        SetModalResult(mrOk);
    } else {
        lblResult->SetCaption(GB("算式有误"));
        // mrNone keeps the modal loop running, so the expression can be corrected.
        SetModalResult(mrNone);
    }
}

} // namespace workcenter
