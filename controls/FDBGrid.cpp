/*
 * Draws a data grid with striped rows, amounts laid out one digit per column, and blank rows down
 * to the bottom edge. Paint notes the current record and runs the inherited painting, for which
 * DoCalcCellColors picks the row colours and DrawDataCell hands amounts to TCurrencyStyle; the
 * blank rows follow through the same currency painter. m_lastRowColor carries the striping from
 * the records into the blank rows. MouseDown turns a click in the blank area into an appended
 * record if the grid's options and OnCanAppendRecord allow it.
 */
#include "controls/FDBGrid.h"

#include "controls/BtChkBox.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

// ---------------------------------------------------------------------------
// TFDBGridColors

void TFDBGridColors::SetColor(TColor& member, TColor value)
{
    if (value == member)
        return;
    member = value;
    if (m_grid)
        m_grid->Invalidate();
}

void TFDBGridColors::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TFDBGridColors>()
        .Integer("EvenRecColor", &TFDBGridColors::EvenRecColor, &TFDBGridColors::SetEvenRecColor)
        .Integer("OddRecColor", &TFDBGridColors::OddRecColor, &TFDBGridColors::SetOddRecColor)
        .Integer("FocusRecColor", &TFDBGridColors::FocusRecColor, &TFDBGridColors::SetFocusRecColor);
}

// ---------------------------------------------------------------------------
// TCurrencyStyle

void TCurrencyStyle::Create(TFDBGrid* grid)
{
    m_grid = grid;
    m_currencyFont = New<TFont>();
    m_negativeFont = New<TFont>();
    Measure();
}

void TCurrencyStyle::Destroy()
{
    m_currencyFont->Free();
    m_negativeFont->Free();
    inherited::Destroy();
}

void TCurrencyStyle::Assign(TPersistent* source)
{
    if (auto* other = dynamic_cast<TCurrencyStyle*>(source)) {
        SetCurrencyFont(other->m_currencyFont);
        return;
    }
    inherited::Assign(source);
}

void TCurrencyStyle::Changed()
{
    if (OnChange)
        OnChange(this);
    if (m_grid)
        m_grid->Invalidate();
}

void TCurrencyStyle::ChangedWhileNegative()
{
    if (Value() < 0)
        Changed();
}

void TCurrencyStyle::Set_Enabled(bool value)
{
    if (value == m_enabled)
        return;
    Set(m_enabled, value);
}

void TCurrencyStyle::SetCurrencyNames(const AnsiString& value)
{
    if (value == m_currencyNames)
        return;
    Set(m_currencyNames, value);
}

// Decimals stay below the number of digit columns and other values are ignored: with 10 columns, 9
// is accepted and 10 is not. To go from 10 columns and 2 decimals to 12 and 11, set DigitalNumber
// first, or the 11 is dropped.
void TCurrencyStyle::SetDecimalNumber(int value)
{
    if (value >= 0 && value < m_digitalNumber)
        Set(m_decimalNumber, value);
}

void TCurrencyStyle::SetDigitalNumber(int value)
{
    if (value >= m_decimalNumber && value <= 18)
        Set(m_digitalNumber, value);
}

void TCurrencyStyle::SetMaxLength(int value)
{
    if (value >= 0 && value <= 18)
        m_maxLength = value;
}

void TCurrencyStyle::SetCurrencyFont(TFont* value)
{
    // Null or the style's own font keeps the present face, yet the steps below still run: the font
    // styles are cleared before Measure, so the sizes match the font that paints.
    if (value && value != m_currencyFont)
        m_currencyFont->Assign(value);
    m_currencyFont->SetStyle({});
    Measure();
    Changed();
}

void TCurrencyStyle::SetNegativeFont(TFont* value)
{
    if (value && value != m_negativeFont)
        m_negativeFont->Assign(value);
    ChangedWhileNegative();
}

void TCurrencyStyle::SetCurrencySymbol(const AnsiString& value) { Set(m_currencySymbol, value); }
void TCurrencyStyle::SetCurrencySymbolAligned(bool value) { Set(m_symbolAligned, value); }
void TCurrencyStyle::SetColorUseGridCellColor(bool value) { Set(m_useCellColor, value); }
void TCurrencyStyle::SetGridLineColor(TColor value) { Set(m_gridLineColor, value); }
void TCurrencyStyle::SetGridLineWidth(int value) { Set(m_gridLineWidth, value); }
void TCurrencyStyle::SetKilobitSeparatorColor(TColor value) { Set(m_kilobitColor, value); }
void TCurrencyStyle::SetDecimalSeparatorColor(TColor value) { Set(m_decimalColor, value); }
void TCurrencyStyle::SetTextLayout(TTextLayout value) { Set(m_textLayout, value); }
void TCurrencyStyle::SetZeroEmpty(bool value) { Set(m_zeroEmpty, value); }

void TCurrencyStyle::SetShowNegativeSign(bool value)
{
    m_showNegativeSign = value;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetShowNegativeColor(bool value)
{
    m_showNegativeColor = value;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetShowNegativeFont(bool value)
{
    m_showNegativeFont = value;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetNegativeColor(TColor value)
{
    m_negativeColor = value;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetValue(double value)
{
    // The sign is kept apart from the size: -12.5 becomes 12.5 and -1, and zero counts as
    // positive.
    m_magnitude = std::fabs(value);
    m_sign = value < 0 ? -1 : 1;
}

void TCurrencyStyle::Measure()
{
    TCanvas* c = New<TCanvas>();
    c->Font()->Assign(m_currencyFont);
    m_engWidth = c->TextWidth("0");
    m_engHeight = c->TextHeight("09");
    const AnsiString fen = GB("分");
    // The Chinese digits are measured in a font as high as the character
    // whose average width is forced between one and one and a half digits.
    c->Font()->SetHeight(-c->TextHeight(fen));
    // A digit 8 pixels wide gives a requested average width of (8 + 4) / 2 = 6. The Chinese sizes
    // are read after both height and width are set.
    c->Font()->SetWidth((m_engWidth + m_engWidth / 2) / 2);
    m_chnWidth = c->TextWidth(fen);
    m_chnHeight = c->TextHeight(fen);
    c->Free();
}

// CurrencyNames lists fields separated by semicolons, each with an optional number of decimals.
// With "Price=3;Total", Price is painted with 3 decimals and Total with m_decimalNumber; upper and
// lower case are treated alike. A field not in the list leaves decimals at -1, and the cell stays
// as it was already drawn.
void TCurrencyStyle::PaintField(
    TCanvas* canvas, const TRect& rect, const AnsiString& fieldName, double amount, int gridLineWidth, bool blank)
{
    if (!m_enabled || fieldName.IsEmpty())
        return;
    TStringList* names = New<TStringList>();
    names->SetText(StringReplace(m_currencyNames, ";", "\r\n", {rfReplaceAll}));
    int decimals = -1;
    for (int i = 0; i < names->Count() && decimals < 0; ++i) {
        const AnsiString entry = names->Strings(i);
        const int eq = entry.Pos("=");
        if (eq > 0 && SameText(entry.SubString(1, eq - 1), fieldName))
            decimals = StrToIntDef(entry.SubString(eq + 1, entry.Length()), m_decimalNumber);
        else if (SameText(entry, fieldName))
            decimals = m_decimalNumber;
    }
    names->Free();
    if (decimals >= 0)
        PaintAmount(canvas, rect, blank, gridLineWidth, decimals, amount);
}

// Splits the cell into n digit columns, prints the amount right-aligned with one character per
// column, and leaves the decimal point to a coloured line. Brush colour and font are saved first
// and must be put back on both later ways out, because the grid goes on using the same canvas.
void TCurrencyStyle::PaintAmount(TCanvas* c, const TRect& rect, bool blank, int gridLineWidth, int decimals,
    double amount)
{
    if (!m_enabled)
        return;
    const TColor oldBrush = c->Brush()->Color();
    TFont* oldFont = New<TFont>();
    oldFont->Assign(c->Font());
    const bool negative = amount < 0;
    c->Font()->Assign(negative && m_showNegativeFont ? m_negativeFont : m_currencyFont);

    const int L = rect.Left, T = rect.Top, B = rect.Bottom;
    const int W = rect.Width(), H = rect.Height();
    const int lw = std::max(0, m_gridLineWidth);
    // The number of digit columns and their width; a cell too narrow for
    // one column, or no columns at all, paints only its background.
    int n = 0, cw = 0;
    if (m_fixColWidth) {
        cw = c->TextWidth("0") + 1;
        // With a fixed column width the cell decides the count: 100 pixels, digits 8 wide and
        // lines of 1 give 100 / (1 + 9) = 10 columns. The result overwrites m_digitalNumber, which
        // then holds the count of the last painted cell.
        n = W / (lw + cw);
        m_digitalNumber = std::clamp(n, 0, 18);
        n = m_digitalNumber;
    } else {
        n = m_digitalNumber;
        cw = n > 0 ? (W - lw * (n - 1)) / n : 0;
    }
    if (m_useCellColor)
        m_color = oldBrush;
    const TColor back = negative && m_showNegativeColor ? m_negativeColor : m_color;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(back);
    c->FillRect(rect);
    if (n <= 0 || cw <= 0) {
        c->Font()->Assign(oldFont);
        oldFont->Free();
        c->Brush()->SetColor(oldBrush);
        return;
    }
    // Decimals from CurrencyNames are not bound by the column count, so they are limited here. p
    // counts the point, which takes a character in the text but no column.
    const int d = std::clamp(decimals, 0, n);
    const int p = d != 0 ? 1 : 0;
    // Leftover pixels go to the left of column 0: 105 wide with 10 columns of 9 and lines of 1
    // leaves 105 - 9 - 90 = 6, so the last column ends flush with the right edge.
    const int extra = W - lw * (n - 1) - n * cw;
    auto colLeft = [&](int k) { return L + extra + k * (cw + lw); };
    auto fillCol = [&](int k) {
        const int left = k == 0 ? L : colLeft(k);
        c->FillRect(Rect(left, T, colLeft(k) + cw, B));
    };

    // The lines between the columns.
    {
        TPen* pen = c->Pen();
        const TColor oldColor = pen->Color();
        const int oldWidth = pen->Width();
        const TPoint oldPos = c->PenPos();
        pen->SetWidth(lw);
        for (int i = 1; i < n; ++i) {
            const int k = n - d - i;
            pen->SetColor(k == 0 ? m_decimalColor : k % 3 == 0 ? m_kilobitColor : m_gridLineColor);
            const int x = colLeft(i) - lw;
            c->MoveTo(x, T - gridLineWidth);
            c->LineTo(x, B);
        }
        pen->SetColor(oldColor);
        pen->SetWidth(oldWidth);
        c->SetPenPos(oldPos);
    }

    // DrawDataCell passes a null field as 0, so it shows empty columns when m_zeroEmpty is set and
    // a printed zero otherwise.
    if (blank || (m_zeroEmpty && amount == 0)) {
        c->FillRect(Rect(L, T, L + cw + extra - 1, B));
        for (int k = 1; k < n; ++k)
            c->FillRect(Rect(colLeft(k), T, colLeft(k) + cw - 1, B));
    } else {
        // The format has no thousands separator because the coloured lines mark the groups. 1234.5
        // with 2 decimals gives "1234.50"; a hidden minus is removed by negating the amount, and a
        // shown one takes up a column like a digit.
        AnsiString text = FormatFloat(p ? "0." + AnsiString(std::string(static_cast<std::size_t>(d), '0')) : "0",
            negative && !m_showNegativeSign ? -amount : amount);
        int len = text.Length();
        const int s = m_currencySymbol.IsEmpty() ? 0 : 1;
        // The free columns must leave room for the symbol. With 5 columns, 2 decimals and a
        // symbol, "1234.50" needs 6 columns, so the text becomes "##.##" with column 0 kept for
        // the symbol.
        if (n + p - len < s) {
            // It does not fit: as many "#" as there are columns.
            const int whole = std::max(0, n - d - s);
            text = AnsiString(std::string(static_cast<std::size_t>(whole), '#')) + (p ? "." : "")
                + AnsiString(std::string(static_cast<std::size_t>(d), '#'));
            len = text.Length();
        }
        // e is the count of empty columns before the first character: 10 columns and "1234.50"
        // give 10 + 1 - 7 = 4.
        const int e = std::max(0, n + p - len);
        const int zeroHeight = c->TextHeight("0");
        const int v = m_textLayout == tlTop ? 0 : m_textLayout == tlCenter ? (H - zeroHeight) / 2 + 1 : H - zeroHeight;

        // Column 0 is filled even when a digit will stand in it, because the digit's rectangle
        // leaves out the leftover pixels at its left.
        fillCol(0);
        if (s) {
            const int symbolWidth = c->TextWidth(m_currencySymbol);
            auto symbolIn = [&](int k, int x) {
                c->TextRect(Rect(k == 0 ? L : colLeft(k), T, colLeft(k) + cw, B), x, T + v, m_currencySymbol);
            };
            // An aligned symbol stays in column 0; otherwise it stands just before the number, in
            // column 3 when e is 4. With e at 1 both are column 0, and this branch also centres
            // over the leftover pixels.
            if (m_symbolAligned || e == 1) {
                symbolIn(0, L + (cw - symbolWidth) / 2 + extra / 2);
                for (int k = 1; k < e; ++k)
                    fillCol(k);
            } else {
                for (int k = 1; k < e - 1; ++k)
                    fillCol(k);
                if (e >= 1) {
                    fillCol(e - 1);
                    symbolIn(e - 1, colLeft(e - 1) + (cw - symbolWidth) / 2);
                }
            }
        } else {
            for (int k = 1; k < e; ++k)
                fillCol(k);
        }
        // The digits, each centred in its column; the decimal point is the
        // red line, not drawn.
        const int zeroWidth = c->TextWidth("0");
        auto digit = [&](int k, char ch) {
            if (k < 0 || k >= n)
                return;
            const TRect col = Rect(colLeft(k), T, colLeft(k) + cw, B);
            c->Rectangle(col);
            c->TextRect(col, col.Left + (cw - zeroWidth) / 2, T + v, AnsiString(ch));
        };
        // For "1234.50" whole is 7 - 2 - 1 = 4, so with e at 4 the whole digits fill columns 4 to
        // 7. The last 2 characters go to columns 8 and 9, which skips the point; AnsiString counts
        // from 1, hence the + 1.
        const int whole = len - d - p;
        for (int i = 0; i < whole; ++i)
            digit(e + i, text[i + 1]);
        for (int i = 0; i < d; ++i)
            digit(n - d + i, text[len - d + i + 1]);
    }
    c->Font()->Assign(oldFont);
    oldFont->Free();
    c->Brush()->SetColor(oldBrush);
}

// Default applies to the property declared just before it. The four measured sizes have no setter,
// since Measure works them out.
void TCurrencyStyle::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TCurrencyStyle>()
        .Boolean("_Enabled", &TCurrencyStyle::_Enabled, &TCurrencyStyle::Set_Enabled).Default(0)
        .String("CurrencyNames", &TCurrencyStyle::CurrencyNames, &TCurrencyStyle::SetCurrencyNames)
        .Integer("DecimalNumber", &TCurrencyStyle::DecimalNumber, &TCurrencyStyle::SetDecimalNumber).Default(2)
        .Integer("DigitalNumber", &TCurrencyStyle::DigitalNumber, &TCurrencyStyle::SetDigitalNumber).Default(10)
        .Boolean("FixColWidth", &TCurrencyStyle::FixColWidth, &TCurrencyStyle::SetFixColWidth).Default(1)
        .Integer("MaxLength", &TCurrencyStyle::MaxLength, &TCurrencyStyle::SetMaxLength).Default(18)
        .Class("CurrencyFont", &TCurrencyStyle::CurrencyFont, &TCurrencyStyle::SetCurrencyFont)
        .Class("NegativeFont", &TCurrencyStyle::NegativeFont, &TCurrencyStyle::SetNegativeFont)
        .String("CurrencySymbol", &TCurrencyStyle::CurrencySymbol, &TCurrencyStyle::SetCurrencySymbol)
        .Boolean("CurrencySymbolAligned", &TCurrencyStyle::CurrencySymbolAligned,
            &TCurrencyStyle::SetCurrencySymbolAligned)
        .Default(0)
        .Integer("Color", &TCurrencyStyle::Color, &TCurrencyStyle::SetColor)
        .Boolean("ColorUseGridCellColor", &TCurrencyStyle::ColorUseGridCellColor,
            &TCurrencyStyle::SetColorUseGridCellColor)
        .Default(1)
        .Integer("GridLineColor", &TCurrencyStyle::GridLineColor, &TCurrencyStyle::SetGridLineColor)
        .Integer("GridLineWidth", &TCurrencyStyle::GridLineWidth, &TCurrencyStyle::SetGridLineWidth).Default(1)
        .Integer("KilobitSeparatorColor", &TCurrencyStyle::KilobitSeparatorColor,
            &TCurrencyStyle::SetKilobitSeparatorColor)
        .Integer("DecimalSeparatorColor", &TCurrencyStyle::DecimalSeparatorColor,
            &TCurrencyStyle::SetDecimalSeparatorColor)
        .Boolean("ShowNegativeSign", &TCurrencyStyle::ShowNegativeSign, &TCurrencyStyle::SetShowNegativeSign).Default(1)
        .Boolean("ShowNegativeColor", &TCurrencyStyle::ShowNegativeColor, &TCurrencyStyle::SetShowNegativeColor)
        .Default(0)
        .Boolean("ShowNegativeFont", &TCurrencyStyle::ShowNegativeFont, &TCurrencyStyle::SetShowNegativeFont).Default(0)
        .Integer("NegativeColor", &TCurrencyStyle::NegativeColor, &TCurrencyStyle::SetNegativeColor)
        .Enum("TextLayout", TypeInfoTTextLayout(), &TCurrencyStyle::TextLayout, &TCurrencyStyle::SetTextLayout)
        .Default(tlCenter)
        .Boolean("ZeroEmpty", &TCurrencyStyle::ZeroEmpty, &TCurrencyStyle::SetZeroEmpty).Default(0)
        .Float("Value", &TCurrencyStyle::Value, &TCurrencyStyle::SetValue)
        .Integer("CHNWidth", &TCurrencyStyle::CHNWidth)
        .Integer("CHNHeight", &TCurrencyStyle::CHNHeight)
        .Integer("ENGWidth", &TCurrencyStyle::ENGWidth)
        .Integer("ENGHeight", &TCurrencyStyle::ENGHeight)
        .Event("OnChange", &TCurrencyStyle::OnChange);
}

// ---------------------------------------------------------------------------
// TFDBGrid

void TFDBGrid::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_gridColors = New<TFDBGridColors>(this);
    m_currencyFields = New<TCurrencyStyle>(this);
    m_checkedBitmap = New<TBitmap>();
    m_checkedBitmap->LoadFromResourceName(HInstance, BitCheckBoxResourceName(cbChecked));
    m_uncheckedBitmap = New<TBitmap>();
    m_uncheckedBitmap->LoadFromResourceName(HInstance, BitCheckBoxResourceName(cbUnchecked));
}

// The bitmaps, colours and currency style made in Create belong to the grid and are released
// before the inherited part goes.
void TFDBGrid::Destroy()
{
    m_checkedBitmap->Free();
    m_uncheckedBitmap->Free();
    m_gridColors->Free();
    m_currencyFields->Free();
    inherited::Destroy();
}

void TFDBGrid::SetGridColors(TFDBGridColors* value)
{
    // The values are copied, so the grid keeps its own m_gridColors; null changes nothing.
    if (!value)
        return;
    m_gridColors->SetEvenRecColor(value->EvenRecColor());
    m_gridColors->SetOddRecColor(value->OddRecColor());
    m_gridColors->SetFocusRecColor(value->FocusRecColor());
}

void TFDBGrid::SetGrawGridInBlank(bool value)
{
    if (value == m_drawInBlank)
        return;
    m_drawInBlank = value;
    Invalidate();
}

int TFDBGrid::LineWidthIf(TDBGridOption option) const { return Options().Contains(option) ? GridLineWidth() : 0; }

void TFDBGrid::DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush)
{
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (!ds) {
        inherited::DoCalcCellColors(field, state, highlight, font, brush);
        return;
    }
    if (state == TGridDrawState{gdFixed})
        return;
    const int recNo = PaintedRecNo();
    // A row being inserted (-1) counts as odd.
    const TColor rowColor = recNo % 2 == 0 ? m_gridColors->EvenRecColor() : m_gridColors->OddRecColor();
    brush->SetColor(rowColor);
    // The striping colour is remembered before the focus colour can replace it, so the blank rows
    // continue the alternation even after a focused last row.
    m_lastRowColor = rowColor;
    if (recNo == m_currentRecNo)
        brush->SetColor(m_gridColors->FocusRecColor());
    font->SetColor(Font()->Color());
    // The inherited step comes last, so whatever it sets takes precedence over the row colours.
    inherited::DoCalcCellColors(field, state, highlight, font, brush);
}

void TFDBGrid::DrawCheckBox(const TRect& rect, TField*, bool checked, TGridDrawState)
{
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(rect);
    TBitmap* image = checked ? m_checkedBitmap : m_uncheckedBitmap;
    // Both states are placed by the checked bitmap's size, so the box does not shift when toggled.
    // A 13 by 13 image in a 40 by 20 cell lands 15 from the left and 4 from the top.
    const int w = m_checkedBitmap->Width(), h = m_checkedBitmap->Height();
    const int left = rect.Left + (rect.Width() - w) / 2 + 2;
    const int top = rect.Top + (rect.Height() - h) / 2 + 1;
    c->BrushCopy(Rect(left, top, left + image->Width(), top + image->Height()), image,
        Rect(0, 0, image->Width(), image->Height()), image->TransparentColor());
}

void TFDBGrid::DrawDataCell(const TRect& rect, TField* field, TGridDrawState state)
{
    inherited::DrawDataCell(rect, field, state);
    if (!field || !m_currencyFields->_Enabled())
        return;
    // The amount is the field's value: its display text may carry
    // thousands separators or a display format that would not read back.
    double amount = 0;
    // Text fields reach this point as well, because names are checked later in PaintField. A value
    // that cannot be read as a number must not stop the painting, so it counts as 0.
    try {
        amount = field->IsNull() ? 0 : field->AsFloat();
    } catch (const Exception&) {
        amount = 0;
    }
    m_currencyFields->PaintField(Canvas(), rect, field->FieldName(), amount, GridLineWidth(), false);
}

void TFDBGrid::Paint()
{
    // DoCalcCellColors compares the row being painted with this number, so it has to be taken
    // before the inherited painting starts.
    m_currentRecNo = PaintedRecNo();
    inherited::Paint();
    if (!m_drawInBlank)
        return;
    TCanvas* c = Canvas();
    TBrush* brush = New<TBrush>();
    TPen* pen = New<TPen>();
    brush->Assign(c->Brush());
    pen->Assign(c->Pen());
    const int lw = LineWidthIf(dgRowLines);
    int y = UsedRowsHeight();
    // The division counts full rows and the + 1 adds the partly visible one. With 300 high, 200
    // used, nothing reserved, rows of 19 and lines of 1, 99 / 20 + 1 gives 5 rows, the last cut at
    // the bottom.
    const int count = (ClientHeight() - y - GridLineWidth() - ReservedBottom()) / (DefaultRowHeight() + GridLineWidth()) + 1;
    const bool hasRecords = HasRows();
    int row = hasRecords ? RowCount() : TopRow();
    for (int i = 0; i < count; ++i, ++row) {
        DrawBlankRow(0, y, row);
        y += DefaultRowHeight() + lw;
    }
    c->Brush()->Assign(brush);
    c->Pen()->Assign(pen);
    brush->Free();
    pen->Free();
}

// Rows to paint: the stored ones and the one being added, which is all an
// empty data set shows while its first row is entered.
bool TFDBGrid::HasRows() const { return DataLink()->Active() && DataLink()->RecordCount() > 0; }

// Without records only the title row counts. A title of 19 with a line of 1 gives 20, less 1 for
// the line, because DrawBlankRow adds the line's width again above its cells.
int TFDBGrid::UsedRowsHeight() const
{
    const bool hasRecords = HasRows();
    int h = TitleOffset() * (DefaultRowHeight() + LineWidthIf(dgRowLines));
    if (hasRecords)
        return RowsHeight();
    if (Options().Contains(dgRowLines) && h > 0)
        h -= GridLineWidth();
    return h;
}

// A FixedCols larger than the number of data columns is ignored as a whole. With an indicator and
// 4 data columns, 2 gives 3 fixed grid columns, while 6 gives 1, the indicator alone.
int TFDBGrid::FixedGridCols() const
{
    const int dataCols = ColCount() - IndicatorOffset();
    return IndicatorOffset() + (FixedCols() > dataCols ? 0 : FixedCols());
}

void TFDBGrid::DrawBlankCell(const TRect& cell, bool cut, TColor shadow, int col)
{
    TCanvas* c = Canvas();
    c->FillRect(cell);
    c->Pen()->SetWidth(1);
    auto line = [&](TColor color, int x1, int y1, int x2, int y2) {
        c->Pen()->SetColor(color);
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    };
    // A cut row ends at the paint limit and not at its own edge, so it gets no horizontal lines.
    if (Options().Contains(dgRowLines) && !cut) {
        line(clWhite, cell.Left, cell.Top, cell.Right, cell.Top);
        line(shadow, cell.Left - 1, cell.Bottom, cell.Right, cell.Bottom);
    }
    if (Options().Contains(dgColLines)) {
        line(clWhite, cell.Left, cell.Top, cell.Left, cell.Bottom);
        line(shadow, cell.Right, cell.Top - 1, cell.Right, cell.Bottom);
    }
    // Grid columns without a data column give a negative index and have no field. The others go
    // through PaintField with blank set, so the digit columns run on down the empty rows.
    const int dataCol = ColumnAt(col);
    if (dataCol >= 0)
        m_currencyFields->PaintField(c, cell, Columns()->Items(dataCol)->FieldName(), 0, GridLineWidth(), true);
}

// Draws the fixed columns in the title colour, then the scrolling ones in the row colour. cellAt
// reads x by reference, so a cell must be taken before x moves on.
void TFDBGrid::DrawBlankRow(int x, int y, int)
{
    TCanvas* c = Canvas();
    const int limit = ClientHeight() - ReservedBottom() - GridLineWidth();
    const int colLine = LineWidthIf(dgColLines);
    auto cellAt = [&](int col, bool& cut) {
        TRect r;
        r.Left = x;
        r.Right = x + ColWidths(col);
        r.Top = y + LineWidthIf(dgRowLines);
        r.Bottom = r.Top + DefaultRowHeight();
        cut = r.Bottom > limit;
        if (cut)
            r.Bottom = limit;
        return r;
    };
    const int fixed = FixedGridCols();
    c->Brush()->SetStyle(bsSolid);
    for (int col = 0; col < fixed && col < ColCount(); ++col) {
        // A hidden column has no width and no line in the rows above: the
        // blank cells keep to the same lines.
        if (ColWidths(col) <= 0)
            continue;
        bool cut = false;
        const TRect cell = cellAt(col, cut);
        c->Brush()->SetColor(TitleColor());
        DrawBlankCell(cell, cut, clBlack, col);
        x += ColWidths(col) + colLine;
    }
    // Takes the stripe opposite to the last one used and stores it, which makes the next call
    // switch back.
    const TColor rowColor =
        m_lastRowColor == m_gridColors->OddRecColor() ? m_gridColors->EvenRecColor() : m_gridColors->OddRecColor();
    m_lastRowColor = rowColor;
    if (fixed >= ColCount())
        return;
    // Columns scrolled out to the left are passed over without advancing x, so the first visible
    // one starts right after the fixed columns.
    for (int col = std::max(LeftCol(), fixed); col < ColCount(); ++col) {
        if (ColWidths(col) <= 0)
            continue;
        bool cut = false;
        const TRect cell = cellAt(col, cut);
        c->Brush()->SetColor(rowColor);
        DrawBlankCell(cell, cut, clBtnShadow, col);
        x += ColWidths(col) + colLine;
    }
}

void TFDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    inherited::MouseDown(button, shift, x, y);
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (!ds || !DataLink()->Active())
        return;
    const int colLine = LineWidthIf(dgColLines);
    const int fixed = FixedGridCols();
    int left = 0, right = 0;
    for (int col = 0; col < ColCount(); ++col)
        (col < fixed ? left : right) += ColWidths(col) + colLine;
    right += left;
    const int top = UsedRowsHeight();
    const int bottom = ClientHeight() - ReservedBottom() - GridLineWidth();
    if (!(left < x && x < right && top < y && y < bottom))
        return;
    auto chooseColumnAt = [&](int atY) {
        if (Options().Contains(dgRowSelect))
            return;
        const TGridCoord cell = MouseCoord(x, atY);
        if (cell.X >= fixed && ColumnAt(cell.X) >= 0)
            SetSelectedIndex(ColumnAt(cell.X));
    };
    const bool editorModified = InplaceEditor() && InplaceEditor()->Modified();
    // A new row nobody has typed in is reused when it is already being appended, and top - 1 lies
    // inside it. An untouched row inserted elsewhere is cancelled so that a fresh one can go to
    // the end.
    if (ds->State() == dsInsert && !ds->Modified() && !editorModified) {
        if (ds->Appending()) {
            chooseColumnAt(top - 1);
            return;
        }
        ds->Cancel();
    }
    if (!ds->CanModify() || !Options().Contains(dgEditing) || !KeyOptions().Contains(dgAllowInsert) || ReadOnly())
        return;
    bool allow = true;
    if (OnCanAppendRecord)
        OnCanAppendRecord(this, allow);
    if (!allow)
        return;
    // The editors still belong to the old cell, so they are hidden before Append moves to the new
    // row.
    HideEditor();
    if (TWinControl* editor = ActiveCustomEditor())
        editor->SetVisible(false);
    ds->Append();
    // The appended row is expected where the first blank one was, hence a point just below the old
    // end.
    chooseColumnAt(top + 1);
}

bool TFDBGrid::CanAppend() const
{
    bool allow = inherited::CanAppend();
    // The handler is asked only when the inherited check agrees, so it can refuse a row but not
    // allow one already refused.
    if (allow && OnCanAppendRecord)
        OnCanAppendRecord(const_cast<TFDBGrid*>(this), allow);
    return allow;
}

// CHNCurrencyFields has no setter: the grid makes that object in Create, and its properties are
// edited in place.
void TFDBGrid::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TFDBGrid>()
        .Class("GridColors", &TFDBGrid::GridColors, &TFDBGrid::SetGridColors)
        .Class("CHNCurrencyFields", &TFDBGrid::CHNCurrencyFields)
        .Boolean("GrawGridInBlank", &TFDBGrid::GrawGridInBlank, &TFDBGrid::SetGrawGridInBlank).Default(1);
}
