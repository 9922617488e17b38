#pragma once
// TFDBGrid: the document grid. It is the grid kit's data grid with four
// additions: rows coloured by the parity of their record number with a
// third colour for the current record; Boolean and check-box cells drawn
// from the "CHECKED" and "UNCHECKED" bitmaps; blank rows drawn below the
// last record, where a click appends a record; and money columns painted as
// a ledger, one cell per digit with coloured separator lines
// (CHNCurrencyFields, switched off at creation).
//
//   auto* grid = New<TFDBGrid>(form);
//   grid->SetDataSource(dsBody1);
//   grid->OnCanAppendRecord = MakeEvent(form, &TfrmX::gdBodyCanAppendRecord);   // rights and locks
//   grid->CHNCurrencyFields()->SetCurrencyNames("TB010;TB011=0");
//   grid->CHNCurrencyFields()->Set_Enabled(true);
//
// An append from a click in the blank rows is asked of OnCanAppendRecord
// first, so the form's add right and document locks hold there as they do
// for its add command.

#include "platform/ui/gridkit/wwdbgrid.h"

class TFDBGrid;

// The three row colours.
class TFDBGridColors : public TPersistent {
    KW_CLASS(TFDBGridColors, TPersistent)
public:
    void Create(TFDBGrid* grid) { m_grid = grid; }

    TColor EvenRecColor() const { return m_even; }
    void SetEvenRecColor(TColor value) { SetColor(m_even, value); }
    TColor OddRecColor() const { return m_odd; }
    void SetOddRecColor(TColor value) { SetColor(m_odd, value); }
    TColor FocusRecColor() const { return m_focus; }
    void SetFocusRecColor(TColor value) { SetColor(m_focus, value); }

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    void SetColor(TColor& member, TColor value);

    TFDBGrid* m_grid = nullptr;
    TColor m_even = 0xE7F9CE;
    TColor m_odd = 0xECFFFB;
    TColor m_focus = 0xF2DCB7;
};

// How money columns are painted: which fields, how many digit columns and
// decimals, the fonts and the colours of the lines between the digits.
class TCurrencyStyle : public TPersistent {
    KW_CLASS(TCurrencyStyle, TPersistent)
public:
    void Create(TFDBGrid* grid);
    void Destroy() override;
    // From another style only its CurrencyFont is taken.
    void Assign(TPersistent* source) override;

    bool _Enabled() const { return m_enabled; }
    void Set_Enabled(bool value);
    // "FIELD;FIELD=decimals;...": the money fields; ";;" lists none.
    const AnsiString& CurrencyNames() const { return m_currencyNames; }
    void SetCurrencyNames(const AnsiString& value);
    // Accepted when 0 <= value < DigitalNumber.
    int DecimalNumber() const { return m_decimalNumber; }
    void SetDecimalNumber(int value);
    // Accepted when DecimalNumber <= value <= 18; follows the cell width at
    // each paint while FixColWidth is set.
    int DigitalNumber() const { return m_digitalNumber; }
    void SetDigitalNumber(int value);
    bool FixColWidth() const { return m_fixColWidth; }
    void SetFixColWidth(bool value) { m_fixColWidth = value; }
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int value);
    // Setting copies the font (without its styles).
    TFont* CurrencyFont() const { return m_currencyFont; }
    void SetCurrencyFont(TFont* value);
    TFont* NegativeFont() const { return m_negativeFont; }
    void SetNegativeFont(TFont* value);
    const AnsiString& CurrencySymbol() const { return m_currencySymbol; }
    void SetCurrencySymbol(const AnsiString& value);
    bool CurrencySymbolAligned() const { return m_symbolAligned; }
    void SetCurrencySymbolAligned(bool value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value) { m_color = value; }
    bool ColorUseGridCellColor() const { return m_useCellColor; }
    void SetColorUseGridCellColor(bool value);
    TColor GridLineColor() const { return m_gridLineColor; }
    void SetGridLineColor(TColor value);
    int GridLineWidth() const { return m_gridLineWidth; }
    void SetGridLineWidth(int value);
    TColor KilobitSeparatorColor() const { return m_kilobitColor; }
    void SetKilobitSeparatorColor(TColor value);
    TColor DecimalSeparatorColor() const { return m_decimalColor; }
    void SetDecimalSeparatorColor(TColor value);
    bool ShowNegativeSign() const { return m_showNegativeSign; }
    void SetShowNegativeSign(bool value);
    bool ShowNegativeColor() const { return m_showNegativeColor; }
    void SetShowNegativeColor(bool value);
    bool ShowNegativeFont() const { return m_showNegativeFont; }
    void SetShowNegativeFont(bool value);
    TColor NegativeColor() const { return m_negativeColor; }
    void SetNegativeColor(TColor value);
    TTextLayout TextLayout() const { return m_textLayout; }
    void SetTextLayout(TTextLayout value);
    bool ZeroEmpty() const { return m_zeroEmpty; }
    void SetZeroEmpty(bool value);
    // A sample amount, kept as magnitude and sign.
    double Value() const { return m_sign * m_magnitude; }
    void SetValue(double value);
    int CHNWidth() const { return m_chnWidth; }
    int CHNHeight() const { return m_chnHeight; }
    int ENGWidth() const { return m_engWidth; }
    int ENGHeight() const { return m_engHeight; }

    TNotifyEvent OnChange;

    // Paints the amount when the painting is on and the field is listed
    // (its decimals from its entry, else DecimalNumber).
    void PaintField(TCanvas* canvas, const TRect& rect, const AnsiString& fieldName, double amount, int gridLineWidth,
        bool blank);
    void PaintAmount(TCanvas* canvas, const TRect& rect, bool blank, int gridLineWidth, int decimals, double amount);

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    // OnChange, then a repaint of the grid.
    void Changed();
    // While the sample amount is negative.
    void ChangedWhileNegative();
    void Measure();
    template<typename T>
    void Set(T& member, T value)
    {
        member = value;
        Changed();
    }

    TFDBGrid* m_grid = nullptr;
    bool m_enabled = false;
    AnsiString m_currencyNames = ";;";
    int m_decimalNumber = 2;
    int m_digitalNumber = 10;
    bool m_fixColWidth = true;
    int m_maxLength = 18;
    TFont* m_currencyFont = nullptr;
    TFont* m_negativeFont = nullptr;
    AnsiString m_currencySymbol;
    bool m_symbolAligned = false;
    TColor m_color = clWhite;
    bool m_useCellColor = true;
    TColor m_gridLineColor = clSilver;
    int m_gridLineWidth = 1;
    TColor m_kilobitColor = clGreen;
    TColor m_decimalColor = clRed;
    bool m_showNegativeSign = true;
    bool m_showNegativeColor = false;
    bool m_showNegativeFont = false;
    TColor m_negativeColor = clRed;
    TTextLayout m_textLayout = tlCenter;
    bool m_zeroEmpty = false;
    double m_magnitude = 0;
    int m_sign = 1;
    int m_chnWidth = 0;
    int m_chnHeight = 0;
    int m_engWidth = 0;
    int m_engHeight = 0;
};

using TCanAppendRecordEvent = TEvent<void(TObject* Sender, bool& Allow)>;

class TFDBGrid : public TwwDBGrid {
    KW_CLASS(TFDBGrid, TwwDBGrid)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TFDBGridColors* GridColors() const { return m_gridColors; }
    void SetGridColors(TFDBGridColors* value);
    TCurrencyStyle* CHNCurrencyFields() const { return m_currencyFields; }
    bool GrawGridInBlank() const { return m_drawInBlank; }
    void SetGrawGridInBlank(bool value);

    // Asked before a click in the blank rows appends a record; Allow starts
    // True.
    TCanAppendRecordEvent OnCanAppendRecord;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;
    void DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush) override;
    void DrawCheckBox(const TRect& rect, TField* field, bool checked, TGridDrawState state) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DrawDataCell(const TRect& rect, TField* field, TGridDrawState state) override;
    // The grid's own append (Down on the last row) asks OnCanAppendRecord too.
    bool CanAppend() const override;

private:
    int LineWidthIf(TDBGridOption option) const;
    bool HasRows() const;
    // The height the title rows and the shown data rows take.
    int UsedRowsHeight() const;
    int FixedGridCols() const;
    void DrawBlankRow(int x, int y, int row);
    void DrawBlankCell(const TRect& cell, bool cut, TColor shadow, int col);

    TFDBGridColors* m_gridColors = nullptr;
    TCurrencyStyle* m_currencyFields = nullptr;
    bool m_drawInBlank = true;
    TBitmap* m_checkedBitmap = nullptr;
    TBitmap* m_uncheckedBitmap = nullptr;
    TColor m_lastRowColor = clNone;
    // The record number of the current record when the paint began (-1 for
    // one being inserted): the row painted in the focus colour.
    int m_currentRecNo = 0;
};
