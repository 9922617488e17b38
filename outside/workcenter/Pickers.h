#pragma once
// The look-up server's small pickers: the date picker (ShowInputDay), the
// common-phrase picker (GetPhrase2) and the calculator (GetCalcValue). Each
// is a modal form, played by the scripted user in tests like every other.
//
//   auto* dlg = New<TfrmInputDay>(nullptr);
//   dlg->SetDate(EncodeDate(2024, 3, 15), /*roc=*/false);
//   if (dlg->ShowModal() == mrOk) text = FormatDateTime("yyyymmdd", dlg->Date());
//   dlg->Free();

#include "platform/rtl/DateUtils.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <optional>

namespace workcenter {

class TMonthView;

// A month of days, seven to a week from Sunday. Arrow keys move a day or a
// week, Page Up and Page Down a month; Enter, a double click on a day or OK
// picks; Escape or Cancel gives nothing. In the Republic-of-China calendar
// the year is shown counted from 1912.
class TfrmInputDay : public TForm {
    KW_CLASS(TfrmInputDay, TForm)
public:
    void Create(TComponent* owner) override;

    TDateTime Date() const { return m_date; }
    void SetDate(TDateTime date, bool roc);
    // The month's title: "2024年03月", or "民国113年03月".
    AnsiString MonthTitle() const;

    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void viewDaysPick(TObject* Sender);

    TLabel* lblMonth = nullptr;
    TMonthView* viewDays = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

private:
    friend class TMonthView;
    void MoveTo(TDateTime date);

    TDateTime m_date;
    bool m_roc = false;
};

// The user's common phrases, kept with the user's settings on the
// application server. Choosing a phrase (Enter or a double click on the
// list) adds it to the end of the text; Add keeps the text as a new phrase;
// OK answers the text, Cancel nothing.
class TfrmPhrase : public TForm {
    KW_CLASS(TfrmPhrase, TForm)
public:
    void Create(TComponent* owner) override;

    void lstPhrasesDblClick(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

    TEdit* edText = nullptr;
    TListBox* lstPhrases = nullptr;
    TButton* btnAdd = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

private:
    void UsePhrase();
};

// An arithmetic expression (numbers, + - * /, brackets); Enter or OK
// answers its value, an expression that does not compute says so and stays.
class TfrmCalculator : public TForm {
    KW_CLASS(TfrmCalculator, TForm)
public:
    void Create(TComponent* owner) override;

    // The value of the text in edExpr, if it computes.
    std::optional<double> Value() const;

    void btnOKClick(TObject* Sender);
    void edExprChange(TObject* Sender);

    TEdit* edExpr = nullptr;
    TLabel* lblResult = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;
};

// The value of an arithmetic expression; nothing when it is malformed or
// divides by zero.
std::optional<double> EvaluateExpression(const AnsiString& text);

} // namespace workcenter
